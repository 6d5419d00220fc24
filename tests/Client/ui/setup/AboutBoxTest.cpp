// The About box: the plug-in of the program's plug-in folder called with its five arguments; nothing
// without it; the plug-in the program ships shows the name, the version and the credits.
#include "Client/ui/AboutBox.h"
#include "Client/base/PluginLoader.h"
#include "Client/ui/AboutBoxAbi.h"
#include "tests/Client/base/ui/UiTestHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The record the stand-in plug-in writes, in a file of its own per test.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VD_ABOUT_RECORD", QFile::encodeName(record())); }
    void TearDown() override { qunsetenv("VD_ABOUT_RECORD"); }
    QString record() const { return dir.filePath("about.txt"); }
    QStringList recorded() const {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n');
    }

    QTemporaryDir dir;
};

// Moves a file of the plug-in folder aside for the test's scope.
class Aside {
public:
    Aside(const QString& file, const QString& replacement = {}) : file_(AboutPluginFolder() + file) {
        EXPECT_TRUE(QFile::rename(file_, file_ + ".aside"));
        if (!replacement.isEmpty())
            EXPECT_TRUE(QFile::copy(AboutPluginFolder() + replacement, file_));
    }
    ~Aside() {
        QFile::remove(file_);
        QFile::rename(file_ + ".aside", file_);
    }

private:
    QString file_;
};

QString address(const void* p) {
    return QString::number(quintptr(p), 16);
}

TEST_F(AboutBox, ThePlugInGetsItsFiveArguments) {
    QWidget owner;
    ShowAboutBox(&owner);
    const QStringList lines = recorded();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], address(QCoreApplication::instance()));
    EXPECT_EQ(lines[1], address(&owner));
    EXPECT_EQ(lines[2], "68748515");
    EXPECT_EQ(lines[3], "ABOUTLIB");
    const QString credits = lines.mid(4).join('\n');
    EXPECT_EQ(credits, AboutCredits());
    EXPECT_TRUE(credits.startsWith("%b"));
    EXPECT_TRUE(credits.contains("\n%b")) << "each heading begins with %b";
}

TEST_F(AboutBox, WithoutTheLibraryOrItsExportNothingHappens) {
    {
        Aside missing(VD_ABOUT_LIBRARY);
        ShowAboutBox(nullptr);
        EXPECT_FALSE(QFile::exists(record()));
    }
    {
        Aside other(VD_ABOUT_LIBRARY, "NoExport.so");
        ShowAboutBox(nullptr);
        EXPECT_FALSE(QFile::exists(record()));
    }
    ShowAboutBox(nullptr);
    EXPECT_TRUE(QFile::exists(record())) << "the library is back";
}

// The plug-in the program ships: a box with the program's name, its version and the credits, headings
// in bold.
TEST(ShippedAboutPlugIn, ShowsNameVersionAndCredits) {
    const int handle = LoadPlugin(QStringLiteral(VD_EXTENSIONS_DIR), QStringLiteral(VD_ABOUT_LIBRARY));
    ASSERT_NE(handle, 0);
    auto run = reinterpret_cast<TexRunAboutDlg>(PluginSymbol(handle, VD_ABOUT_EXPORT));
    ASSERT_NE(run, nullptr);
    QGuiApplication::setApplicationDisplayName("Qorvald для Teskar");
    QStringList texts;
    QTimer::singleShot(0, [&] {
        for (QDialog* box : TopLevels<QDialog>())
            if (box->objectName() == "frmAbout") {
                for (QLabel* label : box->findChildren<QLabel*>())
                    texts << label->text();
                box->accept();
            }
    });
    const QString name = "ABOUTLIB", credits = "%bРазработка\nVornik <команда>";
    QWidget owner;
    run(QCoreApplication::instance(), &owner, kAboutLanguage, reinterpret_cast<const char16_t*>(name.utf16()),
        reinterpret_cast<const char16_t*>(credits.utf16()));
    UnloadPlugin(handle);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains("Qorvald для Teskar"));
    EXPECT_TRUE(texts[1].startsWith("Версия "));
    EXPECT_EQ(texts[2], "<b>Разработка</b><br>Vornik &lt;команда&gt;");
}

} // namespace
