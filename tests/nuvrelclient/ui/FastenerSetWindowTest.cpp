// The selection window as a CAD host shows it, over the fixture server's whole catalogue: a bolt set is
// made on the set tab with the user's clicks, previewed and picked.
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/ui/OGLViewerSurface.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "tests/nuvrelclient/ui/FXCTestParts.h"
#include "tests/nuvrelclient/ui/MainFormTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace fxcparts;

class FastenerSetWindowTest : public MainFormTest {
protected:
    template <class T> T* named(const char* name) const {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QTreeWidgetItem* rowOf(QTreeWidget* tree, const std::function<bool(QTreeWidgetItem*)>& match) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (match(*it))
                return *it;
        return nullptr;
    }
    // What the event loop does between the user's steps (layouts, pending updates).
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    static QPoint centreOf(QTreeWidget* tree, QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        return tree->visualItemRect(item).center();
    }
    // On the sets' tab the user selects the folder and clicks "create" on the sets' tool bar.
    void createSetIn(const QString& folderText) {
        QTabBar* tabs = window->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        ASSERT_EQ(window->tcCurrentTree(), 2);
        auto* tree = named<QTreeWidget>("Tree");
        ASSERT_TRUE(tree);
        QTreeWidgetItem* folder = rowOf(tree, [&](QTreeWidgetItem* i) { return i->text(0) == folderText; });
        ASSERT_TRUE(folder) << folderText.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, folder));
        ASSERT_EQ(tree->currentItem(), folder);
        QAction* create = window->CommandAction("tbCreateFXC");
        ASSERT_TRUE(create);
        ASSERT_TRUE(create->isEnabled());
        QToolButton* createButton = nullptr;
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(create)))
                createButton = b;
        ASSERT_TRUE(createButton);
        QTest::mouseClick(createButton, Qt::LeftButton);
        settle();
    }
    // The preview's pixels that show the model lit (grey-blue faces) and its orange rims.
    struct PreviewPixels {
        int lit = 0;
        int rims = 0;
        QRect litBounds;
    };
    static PreviewPixels previewPixels(const QImage& picture) {
        PreviewPixels p;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() > 60 && c.blue() >= c.red() && c.green() >= c.red() - 10 &&
                    std::abs(c.red() - c.green()) < 30) {
                    ++p.lit;
                    p.litBounds |= QRect(x, y, 1, 1);
                }
                p.rims += c.red() > 200 && c.green() > 140 && c.green() < 200 && c.blue() < 120;
            }
        return p;
    }
};

TEST_F(FastenerSetWindowTest, ABoltSetIsMadeInItsFolderPreviewedAndPicked) {
    openOnTheServersCatalogue();

    // The sets' tab, its folder of bolt sets, "create" on the sets' tool bar.
    createSetIn("Болтовые соединения");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().Message.toStdString();
    ASSERT_TRUE(window->FXCConfigPage()->isVisible()) << "the set page opens";
    TfrFXCConfig* frame = forms->frFXCConfig;
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->JoiningType(), jtBolt);

    // A bolt, a washer and a nut, each by a double click in the parts the set type offers.
    auto* parts = named<QTreeWidget>("tlFXCElements");
    auto* content = named<QTreeWidget>("tlFXCContent");
    ASSERT_TRUE(parts && content);
    for (const char* id : {Bolt, Washer, Nut}) {
        QTreeWidgetItem* part = rowOf(parts, [id](QTreeWidgetItem* i) {
            const TAbstractNode* n = TDMnvTrees::NodeOf(i);
            return n && n->OID() == QLatin1String(id);
        });
        ASSERT_TRUE(part) << id << " is offered";
        const QPoint at = centreOf(parts, part);
        QTest::mouseClick(parts->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(parts->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    // The fixture's bolts are too short for the default thickness of 50: the fastened parts are 30 thick.
    frame->beFXCPackLength->setFocus();
    frame->beFXCPackLength->selectAll();
    QTest::keyClicks(frame->beFXCPackLength, "30");
    QTest::keyClick(frame->beFXCPackLength, Qt::Key_Return);
    settle();
    EXPECT_EQ(frame->Manager()->FXCPackWidth(), 30);
    QTreeWidgetItem* root = content->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), "Болтовые соединения");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->childCount(), 2) << "the bolt and the washer above the fastened parts";
    EXPECT_EQ(root->child(1)->childCount(), 1) << "the nut below them";
    EXPECT_TRUE(frame->ReadyConfig()) << frame->mmWarnings->text().toStdString();

    // The model of the set, lit, drawn with OpenGL where the platform gives it.
    frame->btnRepaintPreview->click();
    TOGLViewer* viewer = frame->Viewer();
    ASSERT_TRUE(viewer);
    auto* surface = static_cast<TOGLViewerSurface*>(viewer->Surface());
    ASSERT_TRUE(surface);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        EXPECT_FALSE(surface->UsesOpenGL());
    if (qEnvironmentVariableIsSet("VD_EXPECT_OPENGL"))
        EXPECT_TRUE(surface->UsesOpenGL())
            << "the preview draws with OpenGL on " << QGuiApplication::platformName().toStdString();
    QTest::qWait(100);
    const QImage picture = surface->Grab();
    ASSERT_FALSE(picture.isNull());
    const PreviewPixels pixels = previewPixels(picture);
    EXPECT_GT(pixels.lit, picture.width() * picture.height() / 50) << "lit faces of the set";
    EXPECT_GT(pixels.litBounds.height(), pixels.litBounds.width()) << "the set stands along its bolt";
    EXPECT_GT(pixels.rims, 20) << "the rims of the parts";
    const QString shots = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(window->grab().save(shots + "/fastener-set.png"));
    }

    // Reference objects: the window goes back to the CAD system with the set's command and location; the
    // CAD system measures them (30 thick, a clearance hole of 11 for M10, no thread) and calls again with
    // the measured values in the location's block.
    ASSERT_TRUE(frame->btnPositioning->isVisible());
    QTest::mouseClick(frame->btnPositioning, Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->Command(), 1024);
    QString measured = window->Location();
    ASSERT_TRUE(measured.contains("[H][width]")) << measured.toStdString();
    measured.replace("[width]", "[30]").replace("[scrLength]", "[0]").replace("[diameter]", "[11]");
    measured.replace("[scrPitch]", "[0]");
    ASSERT_TRUE(select(measured, 1024, ""));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    ASSERT_TRUE(window->FXCConfigPage()->isVisible()) << "back on the set";
    EXPECT_TRUE(frame->WasPositioning());

    // "Применить": the set's location and the method response go to the CAD system.
    auto* pick = named<QPushButton>("btnPick");
    ASSERT_TRUE(pick);
    ASSERT_TRUE(pick->isEnabled()) << frame->mmWarnings->text().toStdString();
    const QString location = frame->FXCLocation();
    QTest::mouseClick(pick, Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->Command(), 0);
    EXPECT_TRUE(window->Location().startsWith("FXC:A259_9F066DC33FC24FFC["))
        << window->Location().toStdString();
    EXPECT_EQ(window->Location(), TfrFXCConfig::UnAttachLocation(location));
    for (const char* id : {Bolt, Washer, Nut})
        EXPECT_TRUE(window->Location().contains(QLatin1String(id))) << id;

    const automation::Ptr<trelmo::IBOResponse> response = window->RetResponse();
    ASSERT_TRUE(response);
    const auto object = [&](const char* classId) -> automation::Ptr<trelmo::IBOObject> {
        for (int i = 0; i < response->objects()->count(); ++i)
            if (response->objects()->item(i)->classId() == QLatin1String(classId))
                return response->objects()->item(i);
        return {};
    };
    const auto method = object("Method");
    ASSERT_TRUE(method);
    EXPECT_EQ(method->attributes()->find("NV_IID")->value(), location);
    const auto partMethods = object("AssyPartsMethods");
    ASSERT_TRUE(partMethods);
    QStringList picked;
    for (int i = 0; i < partMethods->objects()->count(); ++i)
        picked << partMethods->objects()->item(i)->objectId();
    EXPECT_EQ(picked, (QStringList{Bolt, Washer, Nut}));
    ASSERT_EQ(method->objects()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(method->objects()->item(i)->classId(), "PartAttrs");
    EXPECT_EQ(object("BaseRoles")->attributes()->find("Designation")->value(), "Болтовые соединения");
    EXPECT_EQ(object("MethodParameters")->attributes()->find("PackLength")->value(), "30");
    EXPECT_FALSE(object("AdditionalMethodParameters")) << "a 3D set names no view";
}

// A folder of sets that is no set type (a folder below one) cannot start a set: the user is told, and the
// window stays on its lists instead of opening an empty set.
TEST_F(FastenerSetWindowTest, AFolderThatIsNoSetTypeIsRefusedAndThePageStaysClosed) {
    openOnTheServersCatalogue();
    TContent::AddNode("F_MYBOLTSETS", "Мои болтовые наборы", 0, nodetype::FXCFolder, "A259_9F066DC33FC24FFC");
    ui.messageAnswers.push_back(mrOk);
    createSetIn("Мои болтовые наборы");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.front().Message, "Неизвестный тип соединения");
    EXPECT_FALSE(window->FXCConfigPage()->isVisible());
    EXPECT_TRUE(window->pnTree()->isVisible());
    EXPECT_TRUE(window->ListPage()->isVisible());
}

} // namespace
