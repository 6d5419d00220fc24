#pragma once
// The gluing tool's test fixture: a seeded SQLite catalogue with the gluing content, a recording
// space, dialogs answered from the test dialog service, and a module manager of the test's own.
#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/common/TwoTreeToolWindow.h"
#include "Client/tools/pairs/MainGlue.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/common/ToolTestSupport.h"
#include "tests/Client/tools/pairs/GluingFixture.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/ui/BarCommands.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

namespace gluetest {

// Runs the act on the modal window of that object name once it is the active modal window (the shared
// driver ends whatever it leaves open, and fails the test when the window never shows).
inline void WhenDialog(const QString& name, std::function<void(QDialog*)> act, bool* ran) {
    testsupport::WhenModalWindow([name](QDialog* dialog) { return dialog->objectName() == name; },
                                 std::move(act), ran);
}

using tooltest::Focus;

// Escape typed into the window's quick-search field, as the user does: the first empties the field,
// the second gives the focus back to the left tree; the window stays open either way.
inline void ExpectEscapeClearsTheSearchThenLeavesIt(TTwoTreeToolWindow* w) {
    if (!w->ActionSearchBar->isChecked())
        w->ActionSearchBar->trigger();
    QLineEdit* edit = w->Trees->SearchBox()->GetEdit();
    Focus(w->Trees->Left());
    Focus(edit);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("St"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible()) << "the first Escape closed the window";
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible()) << "the second Escape closed the window";
    EXPECT_TRUE(w->Trees->Left()->hasFocus());
}

// The quick search driven as the user drives it, with the four step buttons read as the bar draws
// them: typing enables them, Return finds the first hit (nothing before it), a click on "next" moves
// on (the way back opens), a click on "last" ends there; the text must find at least three elements.
inline void ExpectSearchButtonsFollowTheSearch(TTwoTreeToolWindow* w, const QString& text,
                                               bool right = false) {
    if (!w->ActionSearchBar->isChecked())
        w->ActionSearchBar->trigger();
    TkxSearchBoxBarManager* box = w->Trees->SearchBox();
    QToolBar* bar = w->Trees->SearchBar();
    QLineEdit* edit = box->GetEdit();
    auto button = [&](TkxButtonType type) { return bar->widgetForAction(box->ButtonItem(type)); };
    // first, prior, next, last as drawn: shown in the bar and enabled.
    auto drawn = [&] {
        QString out;
        for (TkxButtonType type : {btFirst, btPrior, btNext, btLast}) {
            QWidget* b = button(type);
            out += !b || !b->isVisible() ? QLatin1Char('h')
                   : b->isEnabled()      ? QLatin1Char('1')
                                         : QLatin1Char('0');
        }
        return out;
    };
    // The search runs in the tree that had the focus last before the field.
    QCoreApplication::processEvents();
    if (right)
        Focus(w->Trees->Right());
    Focus(edit);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(drawn(), QStringLiteral("0000")) << "nothing typed";
    // The step buttons draw their arrows, with the captions as tool tips, and fit the bar.
    const testsupport::TBarCommands shown = testsupport::BarCommands(bar);
    EXPECT_EQ(shown.withoutPicture, QStringList());
    EXPECT_EQ(shown.withoutTip, QStringList());
    EXPECT_EQ(shown.outside, QStringList());
    TypeText(edit, text);
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn(), QStringLiteral("1111")) << "typed";
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    TcxBoldTreeView* tree = right ? w->Trees->Right() : w->Trees->Left();
    ASSERT_NE(tree->GetCurrentObject(), nullptr);
    EXPECT_EQ(drawn(), QStringLiteral("0011")) << "after Return";
    osys::Object* first = tree->GetCurrentObject();
    ASSERT_NE(button(btNext), nullptr);
    QTest::mouseClick(button(btNext), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(tree->GetCurrentObject(), first);
    EXPECT_EQ(drawn(), QStringLiteral("1111")) << "after a click on next";
    QTest::mouseClick(button(btLast), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn(), QStringLiteral("1100")) << "after a click on last";
}

// Selects the element's node in the tree through the program's node locator.
inline void Pick(TcxBoldTreeView* tree, osys::Object* element) {
    TAbsTreeElementTreeViewManager::LocateNode(tree, element, false);
    QCoreApplication::processEvents();
}

// The ways a user enters or leaves a pair tool's edit mode (closing only leaves).
enum class ModeWay { Command, Panel, Code1, Closing, CloseBox };
inline void UseModeWay(TTwoTreeToolWindow* w, ModeWay way) {
    switch (way) {
    case ModeWay::Command:
        w->ActionEditMode->trigger();
        break;
    case ModeWay::Panel:
        QTest::mouseClick(w->StatusBar->PanelLabel(TTwoTreeToolWindow::kModePanel), Qt::LeftButton);
        break;
    case ModeWay::Code1:
        w->TrackedFormNotify(1);
        break;
    case ModeWay::Closing:
        QTest::keyClick(w, Qt::Key_X, Qt::AltModifier);
        break;
    case ModeWay::CloseBox:
        w->close();
        break;
    }
}

class GlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        InstallTreeElementLocator();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = GluingContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
        services = ClientServices();
        // The program's pictures, made at its start.
        if (!dmCommonUtils())
            pictures = std::make_unique<TdmCommonUtils>();
        modules.manager.Active = false; // switched off: every module starts
        modules.manager.System = space.GetSystem();
    }
    void TearDown() override {
        delete ExistingMainGlue();
        ClientServices() = services;
    }

    // The tool opened on the space with the act run on it while it is shown; the module comes from
    // the test's manager.
    void Open(osys::Object* start, std::function<void(TfrmMainGlue*)> act,
              TClientServices::TLocateCallback locate = {}) {
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmMainGlue"),
            [&](QDialog* d) {
                auto* w = static_cast<TfrmMainGlue*>(d);
                UseTestModule(w);
                QCoreApplication::processEvents();
                act(w);
            },
            &ran);
        ShowMainGlue(&space, start, std::move(locate));
        EXPECT_TRUE(ran);
    }
    void UseTestModule(TfrmMainGlue* w) {
        w->EditModeControl().SetModuleFactory([this](rc::TCustomRCManager&) {
            return std::make_unique<rc::TqorRCModuleGluing>(modules.manager);
        });
    }
    // Both trees at the two elements.
    static void Choose(TfrmMainGlue* w, osys::Object* left, osys::Object* right) {
        Pick(w->Trees->Left(), left);
        Pick(w->Trees->Right(), right);
    }
    static void Enter(TfrmMainGlue* w) { ASSERT_TRUE(w->SetGluingEditMode(true)); }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::ModuleRecorder modules;
    testsupport::RecordingSpace space;
    GluingContent c;
    TClientServices services;
    std::unique_ptr<TdmCommonUtils> pictures;
};

} // namespace gluetest
