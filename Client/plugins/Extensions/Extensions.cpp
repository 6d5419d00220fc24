// The program's About box: the program's name and version and the credits text it is given.
#include "Client/ui/AboutBoxAbi.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// No length is passed, so the text must end with a zero character.
QString fromUtf16(const char16_t* text) {
    return text ? QString::fromUtf16(text) : QString();
}

// Headings ("%b" at the start of a line) bold, other lines as they are; the text is never markup.
QString creditsHtml(const QString& credits) {
    // Each line is escaped before the bold tags go round it, so an ampersand or angle bracket in
    // the credits shows as written. The two marker characters are cut off: "%bAuthors" shows a
    // bold "Authors".
    QStringList lines;
    for (const QString& line : credits.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("%b")))
            lines << QStringLiteral("<b>%1</b>").arg(line.mid(2).toHtmlEscaped());
        else
            lines << line.toHtmlEscaped();
    }
    return lines.join(QStringLiteral("<br>"));
}

} // namespace

// Exported under its plain C name. The call blocks until the box is closed, and returns without
// showing anything when instance is not the application object of this process.
extern "C" __attribute__((visibility("default"))) void exRunAboutDlg(void* instance, void* owner,
                                                                     std::uint32_t language,
                                                                     const char16_t* name,
                                                                     const char16_t* credits) {
    (void)language;
    (void)name;
    // Only a running widget application can show the box.
    if (!instance || instance != QCoreApplication::instance() ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The pointer must have been a QWidget pointer when it became void*, since the cast back
    // adjusts nothing. The box lives on the stack and deletes its child widgets when the function
    // returns.
    QDialog box(static_cast<QWidget*>(owner));
    box.setObjectName(QStringLiteral("frmAbout"));
    box.setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(&box);
    QString program = QGuiApplication::applicationDisplayName();
    if (program.isEmpty())
        program = QCoreApplication::applicationName();
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(program.toHtmlEscaped()), &box);
    title->setObjectName(QStringLiteral("lbProgram"));
    layout->addWidget(title);
    QString version = QCoreApplication::applicationVersion();
    // An application that set no version shows the one built in at compile time.
    if (version.isEmpty())
        version = QStringLiteral(VD_PROGRAM_VERSION);
    auto* versionLabel = new QLabel(QStringLiteral("Версия %1").arg(version), &box);
    versionLabel->setObjectName(QStringLiteral("lbVersion"));
    layout->addWidget(versionLabel);
    auto* text = new QLabel(creditsHtml(fromUtf16(credits)), &box);
    text->setObjectName(QStringLiteral("lbCredits"));
    text->setTextFormat(Qt::RichText);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}
