// The editors of the outside classifier's groups and objects over the test classification library,
// driven through their controls while they run modally; what they change is read from the objects,
// the library's record of calls and, after saving, from the catalogue file.
#include "Client/tools/classifier/ClassifierEditors.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/legacy/LegacyProperties.h"
#include "Client/catalogue/legacy/LegacySelectPrototype.h"
#include "Client/catalogue/legacy/LegacyWindows.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/access/Admin.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/SearchFixture.h"
#include "testsupport/catalogue/classifier/ClassifierContent.h"
#include "testsupport/catalogue/classifier/ClassifierFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::ClassifierContent;

namespace {

// Routine abilities: every right, and every right but the leaf's change.
constexpr int kAllRights = 127;
constexpr int kNoLeafChange = 127 & ~8;

class ClassifierEditorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
    }
    void SetUp() override {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
    }
    void TearDown() override { c.Close(); }
    void Build(const char* library = "libtest.so") {
        ASSERT_NO_FATAL_FAILURE(c.Build(space, library));
        c.routine->SetAbility(kAllRights);
    }
    void Save() { space.SystemPersistence()->save(); }
    QStringList Calls() const { return testsupport::classifierCalls(c.library); }
    void ResetCalls() { testsupport::resetClassifierCalls(c.library); }

    // The node editor in a mode (mode record: the settings) with the act run on it.
    bool EditNode(TClassificationNode* node, quint8 mode, std::function<void(QDialog*)> act) {
        bool ran = false;
        WhenModal(std::move(act), &ran);
        const TDialogSettings settings{mode, nullptr};
        const bool confirmed = ShowClassNodeEditor(&space, &settings, node);
        EXPECT_TRUE(ran);
        return confirmed;
    }
    static QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }
    static void Retype(QDialog* d, const QString& text) {
        auto* edit = d->findChild<QLineEdit*>("edName");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
    }
    // A stored category carried by the object, which the user may not see while the answer lives: the
    // object then fails the category filter.
    std::unique_ptr<testsupport::ScopedRights> HideByCategory(TSelectedAbleObject* object) {
        auto* category =
            static_cast<TAdmCategory*>(space.GetSystem()->create(QString::fromUtf8(TAdmCategory::ClassName)));
        category->SetName(QStringLiteral("Закрытая"));
        AddAdmCategory(object, category);
        category->SetIsNew(false);
        auto rights = std::make_unique<testsupport::ScopedRights>(
            std::vector<testsupport::ScopedRights::TAsk>{{category->GetBoldID(), TdmAdmin::akView}});
        EXPECT_FALSE(category->GetEnabled());
        return rights;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TObjectSpace space;
    ClassifierContent c;
};

// ---- Group editor ---------------------------------------------------------------------------------

// "O&K" by the trimmed name's length and the mode; a confirmed name reaches the library on saving.
TEST_F(ClassifierEditorsTest, NodeEditorTakesTrimmedNamesOfOneTo255Characters) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const QString before = c.subgroup->GetName();
    const struct {
        const char* label;
        quint8 mode;
        QString typed;
        bool okEnabled;
        QString stored;
    } cases[] = {
        {"blank", dmEdit, "   ", false, before},
        {"one character", dmEdit, " Я ", true, "Я"},
        {"255 characters", dmEdit, QString(255, QChar(0x0416)), true, QString(255, QChar(0x0416))},
        // The field holds what the column does: one more character typed is not taken.
        {"256 characters typed", dmEdit, QString(256, QChar(0x0416)), true, QString(255, QChar(0x0416))},
        {"quotes and %s as typed", dmAdd, "  Группа \"%s\" ", true, "Группа \"%s\""},
    };
    for (const auto& k : cases) {
        bool okEnabled = false;
        const bool confirmed = EditNode(c.subgroup, k.mode, [&](QDialog* d) {
            Retype(d, k.typed);
            okEnabled = Button(d, "btnOK")->isEnabled();
            Button(d, "btnOK")->click();
        });
        EXPECT_EQ(okEnabled, k.okEnabled) << k.label;
        EXPECT_EQ(confirmed, k.okEnabled) << k.label;
        EXPECT_EQ(c.subgroup->GetName(), k.stored) << k.label;
    }

    EXPECT_TRUE(EditNode(c.subgroup, dmEdit, [&](QDialog* d) {
        Retype(d, "  Renamed ");
        Button(d, "btnOK")->click();
    }));
    ResetCalls();
    Save();
    EXPECT_TRUE(Calls().contains("SetValue ClassificationNode 2 Renamed"))
        << Calls().join('\n').toStdString();
}

// In information mode only "В&ыход" shows, as the default button, and nothing changes.
TEST_F(ClassifierEditorsTest, NodeEditorInInformationModeOnlyShows) {
    ASSERT_NO_FATAL_FAILURE(Build());
    bool okVisible = true, nameReadOnly = false, cancelDefault = false;
    QString cancel, caption;
    const bool confirmed = EditNode(c.subgroup, dmInform, [&](QDialog* d) {
        okVisible = Button(d, "btnOK")->isVisible();
        cancel = Button(d, "btnCancel")->text();
        cancelDefault = Button(d, "btnCancel")->isDefault();
        nameReadOnly = d->findChild<QLineEdit*>("edName")->isReadOnly();
        caption = d->windowTitle();
        QTest::keyClick(d->findChild<QLineEdit*>("edName"), Qt::Key_X);
        Button(d, "btnOK")->click();
        Button(d, "btnCancel")->click();
    });
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(okVisible);
    EXPECT_EQ(cancel, "В&ыход");
    EXPECT_TRUE(cancelDefault);
    EXPECT_TRUE(nameReadOnly);
    EXPECT_EQ(caption, "Информация");
    EXPECT_EQ(c.subgroup->GetName(), "Subgroup");
    EXPECT_FALSE(c.subgroup->isDirty());
}

// "Корне&вая группа": shows whether the node has a parent; changeable only when adding and when the
// library lets a group be made without one. A node the add command marked opens in add mode, and
// "&Справка" opens the topic of adding (22) or of changing (936).
TEST_F(ClassifierEditorsTest, NodeEditorRootBox) {
    ASSERT_NO_FATAL_FAILURE(Build());
    QTemporaryDir help;
    SetHelpFolder(help.path());
    for (const char* page : {"22.html", "936.html"}) {
        QFile f(help.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* label;
        const char* library;
        bool subgroup; // else the root group
        quint8 mode;
        bool marked;
        bool checked, enabled;
        QString caption;
        const char* helpPage;
    } cases[] = {
        {"root group, adding", "libtest.so", false, dmAdd, false, true, true, "Добавление", "22.html"},
        {"subgroup, changing", "libtest.so", true, dmEdit, false, false, false, "Изменение", "936.html"},
        {"subgroup marked new, called to change", "libtest.so", true, dmEdit, true, false, true, "Добавление",
         "22.html"},
        {"library without CanCreateObject, adding", "libnocreate.so", true, dmAdd, false, false, false,
         "Добавление", "22.html"},
        {"viewing", "libtest.so", true, dmInform, false, false, false, "Информация", "936.html"},
    };
    for (const auto& k : cases) {
        TClassificationLibrary* library = c.library->GetDispatcher()->EnsureLibrary(k.library);
        if (!library->GetActive()) {
            ASSERT_TRUE(library->Open()) << k.label;
            library->Refresh();
            library->GetRoutines()[0]->SetActive(true);
            ASSERT_TRUE(library->GetActive()) << k.label;
        }
        TClassificationNode* node = k.subgroup ? c.subgroup : c.group;
        node->SetTmpOptions(k.marked ? kNewClassNodeMarker : 0);
        bool checked = false, enabled = false;
        QString caption;
        dialogs.Clear();
        EditNode(node, k.mode, [&](QDialog* d) {
            auto* box = d->findChild<QCheckBox*>("chkRoot");
            checked = box->isChecked();
            enabled = box->isEnabled();
            caption = d->windowTitle();
            Button(d, "btnHelp")->click();
        });
        ASSERT_EQ(dialogs.Asked().size(), 1u) << k.label;
        EXPECT_EQ(dialogs.Asked()[0].File, help.filePath(k.helpPage)) << k.label;
        EXPECT_EQ(checked, k.checked) << k.label;
        EXPECT_EQ(enabled, k.enabled) << k.label;
        EXPECT_EQ(caption, k.caption) << k.label;
        node->SetTmpOptions(0);
    }
    SetHelpFolder({});
}

// Ticking the box in add mode makes the group a root group when confirmed.
TEST_F(ClassifierEditorsTest, NodeEditorTickedRootBoxClearsTheParent) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(c.subgroup->GetPartOfG(), c.group);
    EXPECT_TRUE(EditNode(c.subgroup, dmAdd, [&](QDialog* d) {
        d->findChild<QCheckBox*>("chkRoot")->click();
        Button(d, "btnOK")->click();
    }));
    EXPECT_EQ(c.subgroup->GetPartOfG(), nullptr);
}

// ---- Object editor --------------------------------------------------------------------------------

// The link box's buttons after binding: "У&далить связь" needs the routine's leaf change right, a mode
// other than information, a link and a linked object the category filter lets through; choosing needs
// a material or sortament instance class instead of a link. The choose button and the code box follow
// the choice, and stay off without the catalogue's picker.
TEST_F(ClassifierEditorsTest, LeafEditorButtonsFollowRightModeLinkClassAndCategories) {
    ASSERT_NO_FATAL_FAILURE(Build());
    RegisterLegacyWindows();
    auto unregister = qScopeGuard([] { ClientServices().SelectLegacyPrototype = nullptr; });
    const struct {
        const char* label;
        int ability;
        quint8 mode;
        bool sortamentLeaf; // else the linked material leaf
        bool unlink;        // else keep the material leaf's link
        bool hidden;        // the linked material fails the category filter
        bool unlinkAllowed, chooseAllowed;
        int kind;
    } cases[] = {
        {"linked, all rights", kAllRights, dmEdit, false, false, false, true, true, 1},
        {"no leaf change right", kNoLeafChange, dmEdit, false, false, false, false, false, 1},
        {"information mode", kAllRights, dmInform, false, false, false, false, false, 1},
        {"linked object hidden by a category", kAllRights, dmEdit, false, false, true, false, false, 1},
        {"sortament leaf without link", kAllRights, dmEdit, true, false, false, false, true, 0},
        {"material leaf, link removed", kAllRights, dmEdit, false, true, false, false, true, 0},
    };
    for (const auto& k : cases) {
        c.routine->SetAbility(k.ability);
        TClassificationLeaf* leaf = k.sortamentLeaf ? c.sortament : c.material;
        if (k.unlink)
            leaf->SetProtoType(nullptr);
        std::unique_ptr<testsupport::ScopedRights> rights;
        if (k.hidden)
            rights = HideByCategory(c.steel20);
        TfrmClassLeafEditor window(nullptr, &space);
        window.Bind(leaf, k.mode);
        EXPECT_EQ(window.UnlinkAllowed(), k.unlinkAllowed) << k.label;
        EXPECT_EQ(window.btnUnlink->isEnabled(), k.unlinkAllowed) << k.label;
        EXPECT_EQ(window.ChooseAllowed(), k.chooseAllowed) << k.label;
        EXPECT_EQ(window.btnChoose->isEnabled(), k.chooseAllowed) << k.label;
        EXPECT_EQ(window.chkSyncCode->isEnabled(), k.chooseAllowed) << k.label;
        EXPECT_EQ(window.LinkKind(), k.kind) << k.label;
        EXPECT_EQ(window.imgLink->property("linkKind").toInt(), k.kind) << k.label;
        if (k.hidden || k.unlink) {
            c.material->SetProtoType(c.steel20);
            for (TAdmCategory* category : extentOf<TAdmCategory>(*space.GetSystem()))
                category->deleteObject();
        }
    }
    // A leaf that is not there: everything off.
    TfrmClassLeafEditor window(nullptr, &space);
    window.Bind(nullptr, dmEdit);
    EXPECT_FALSE(window.btnUnlink->isEnabled());
    EXPECT_FALSE(window.ChooseAllowed());
    EXPECT_EQ(window.LinkKind(), 0);
    // Without the picker there is nothing to choose from.
    ClientServices().SelectLegacyPrototype = nullptr;
    TfrmClassLeafEditor unwired(nullptr, &space);
    unwired.Bind(c.sortament, dmEdit);
    EXPECT_TRUE(unwired.ChooseAllowed());
    EXPECT_FALSE(unwired.btnChoose->isEnabled());
    EXPECT_FALSE(unwired.chkSyncCode->isEnabled());
}

// The choose button opens the catalogue's prototype picker for the leaf; the material chosen there is
// linked (and its code synchronised when asked), while leaving the picker changes nothing.
TEST_F(ClassifierEditorsTest, LeafEditorChoosesThroughThePrototypePicker) {
    ASSERT_NO_FATAL_FAILURE(Build());
    InstallTreeElementLocator();
    RegisterLegacyWindows();
    auto unregister = qScopeGuard([] {
        FreeLegacySelectPrototype();
        ClientServices().SelectLegacyPrototype = nullptr;
    });
    // The picker's tree starts at the material groups.
    auto* group = static_cast<TMaterialGroup*>(space.GetSystem()->create(QStringLiteral("MaterialGroup")));
    group->SetName(QStringLiteral("Цветные металлы"));
    c.brass->SetPartOf(group);
    c.steel20->SetPartOf(group);
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "brass chosen" : "picker left");
        TfrmClassLeafEditor window(nullptr, &space);
        window.Bind(c.material, dmEdit);
        window.chkSyncCode->setChecked(true);
        ASSERT_TRUE(window.btnChoose->isEnabled());
        bool picked = false;
        reftest::OnShow<TfrmLegacySelectPrototype> picker([&](TfrmLegacySelectPrototype* w) {
            QTRY_VERIFY_WITH_TIMEOUT(!w->TimerAfterShow->isActive(), 2000);
            EXPECT_EQ(w->Leaf(), c.material);
            EXPECT_EQ(w->btvMaterial->GetCurrentObject(), c.steel20) << "the present link is located";
            picked = true;
            if (!choose) {
                w->btnExit->click();
                return;
            }
            const TBoldTreeNode node = w->btvMaterial->LocateObject(c.brass, false);
            ASSERT_TRUE(node);
            w->btvMaterial->ShowNode(node, false);
            w->btnSelect->click();
        });
        window.btnChoose->click();
        EXPECT_TRUE(picked);
        EXPECT_EQ(c.material->GetProtoType(), choose ? c.brass : c.steel20);
        EXPECT_EQ(window.edLinked->text(),
                  choose ? c.brass->GetDisplayValue() : c.steel20->GetDisplayValue());
        EXPECT_EQ(c.brass->GetCode(), choose ? QStringLiteral("L10") : QString()) << "synchronised";
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    }
}

// The leaf's outside properties are docked in the editor, without tabs or the prototype command; a
// value changed there makes the editor check the leaf's link: a material leaf linked to a sortament
// instance moves to the instance's material and says so.
TEST_F(ClassifierEditorsTest, LeafEditorDocksThePropertiesAndChecksTheLinkAfterAChange) {
    // The keys of the library's properties are kept in the catalogue, written before the library is
    // wired as the outside storage.
    space.SystemPersistence()->setExternalStorage(nullptr);
    testsupport::AddClassifierPropertyKeys(*space.GetSystem());
    ASSERT_NO_FATAL_FAILURE(Build());
    RegisterLegacyWindows();
    auto unregister = qScopeGuard([] {
        FreeLegacySelectPrototype();
        ClientServices().SelectLegacyPrototype = nullptr;
        ClientServices().LegacyPropertiesPane = nullptr;
        ClientServices().ApplyLegacyFilters = nullptr;
    });
    const testsupport::SearchContent s = testsupport::BuildSearchContent(*space.GetSystem());
    c.material->SetProtoType(s.E23);
    TfrmClassLeafEditor window(nullptr, &space);
    window.Bind(c.material, dmEdit);
    auto* pane = window.pnProperties->findChild<TfrmLegacyProperties*>();
    ASSERT_NE(pane, nullptr) << "the pane is docked";
    EXPECT_FALSE(pane->pcMain->tabBar()->isVisibleTo(pane));
    EXPECT_FALSE(pane->ActionFindPrototype->isVisible());
    QCoreApplication::processEvents();
    ASSERT_FALSE(pane->Props().isEmpty()) << "the bound leaf's properties are listed";
    QAbstractItemModel* model = pane->tv->model();
    int coated = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, TfrmLegacyProperties::colName).data().toString() == "Coated")
            coated = row;
    ASSERT_GE(coated, 0);
    pane->tv->setCurrentIndex(model->index(coated, TfrmLegacyProperties::colName));
    ASSERT_TRUE(pane->ActionChange->isEnabled());
    pane->ActionChange->trigger();
    EXPECT_EQ(c.material->GetProtoType(), s.M3) << "the link moved to the instance's material";
    EXPECT_EQ(window.edLinked->text(), s.M3->GetDisplayValue());
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Смена типа объекта.")});
}

// The choice of a catalogue object for the leaf: taking it from another classifier object asks first;
// with synchronisation the leaf's code goes into the object, asking when it would replace another.
TEST_F(ClassifierEditorsTest, LeafEditorLinksTheChosenObject) {
    ASSERT_NO_FATAL_FAILURE(Build());
    enum { NoQuestion = -1 };
    const QString replace = "Связанный объект имеет код материала.\nЗаменить его значение кодом материала "
                            "внешнего классификатора?";
    const struct {
        const char* label;
        bool sortamentLeaf; // else the material leaf (code "L10", shown as "Leaf 10")
        TMaterial* ClassifierContent::*chosen;
        bool sync;
        int answer; // mrYes, mrNo or NoQuestion
        bool linked;
        QString code;
        bool synced; // ability 1 and flag 16
        QStringList asked;
    } cases[] = {
        {"linked elsewhere, No keeps both links",
         true,
         &ClassifierContent::steel20,
         false,
         mrNo,
         false,
         "M-20",
         false,
         {"Объект внешнего классификатора уже связан с \"Leaf 10\"\nПереназначить?"}},
        {"same code, nothing asked",
         false,
         &ClassifierContent::steel45,
         true,
         NoQuestion,
         true,
         "L10",
         true,
         {}},
        {"other code, No keeps it",
         false,
         &ClassifierContent::steel20,
         true,
         mrNo,
         true,
         "M-20",
         false,
         {replace}},
        {"other code, Yes replaces it",
         false,
         &ClassifierContent::steel20,
         true,
         mrYes,
         true,
         "L10",
         true,
         {replace}},
        {"no code, taken without asking",
         false,
         &ClassifierContent::brass,
         true,
         NoQuestion,
         true,
         "L10",
         true,
         {}},
        {"without synchronisation the code stays",
         false,
         &ClassifierContent::brass,
         false,
         NoQuestion,
         true,
         "",
         false,
         {}},
    };
    for (const auto& k : cases) {
        dialogs.Clear();
        space.UndoManager()->BeginChanges();
        TMaterial* chosen = c.*(k.chosen);
        TClassificationLeaf* leaf = k.sortamentLeaf ? c.sortament : c.material;
        if (k.answer != NoQuestion)
            dialogs.Answer(k.answer);
        TfrmClassLeafEditor window(nullptr, &space);
        window.Bind(leaf, dmEdit);
        window.chkSyncCode->setChecked(k.sync);
        EXPECT_EQ(window.LinkChosen(chosen), k.linked) << k.label;
        EXPECT_EQ(dialogs.MessageTexts(), k.asked) << k.label;
        EXPECT_EQ(leaf->GetProtoType() == chosen, k.linked) << k.label;
        if (k.sortamentLeaf)
            EXPECT_EQ(c.material->GetProtoType(), chosen) << k.label << ": the other link stays";
        EXPECT_EQ(chosen->GetCode(), k.code) << k.label;
        EXPECT_EQ(chosen->GetAbility() == 1 && chosen->GetTmpFlag(16), k.synced) << k.label;
        EXPECT_EQ(window.LinkKind(), leaf->GetProtoType() ? 1 : 0) << k.label;
        space.UndoManager()->CancelChanges();
    }

    // Yes takes the object from the other classifier object.
    dialogs.Clear();
    dialogs.Answer(mrYes);
    TfrmClassLeafEditor window(nullptr, &space);
    window.Bind(c.sortament, dmEdit);
    EXPECT_TRUE(window.LinkChosen(c.steel20));
    EXPECT_EQ(c.sortament->GetProtoType(), c.steel20);
    EXPECT_EQ(c.material->GetProtoType(), nullptr);
}

// A library code the object cannot keep, or none at all, is not copied and the user is told.
TEST_F(ClassifierEditorsTest, LeafEditorRefusesCodesItCannotCopy) {
    ASSERT_NO_FATAL_FAILURE(Build());
    auto leafCode =
        testsupport::classifierExport<void (*)(const char*, const char*)>(c.library, "FixtureLeafCode");
    ASSERT_NE(leafCode, nullptr);
    const struct {
        const char* label;
        std::string code;
        QStringList warnings;
    } cases[] = {
        {"51 characters",
         std::string(51, 'X'),
         {"Код материала внешнего классификатора длиннее 50 символов: код объекта не изменен."}},
        {"no code", "", {"Отсутствует код материала"}},
    };
    for (const auto& k : cases) {
        dialogs.Clear();
        leafCode("10", k.code.c_str());
        Save();
        ReloadClassificationElement(c.material);
        ASSERT_EQ(c.material->GetCode().toStdString(), k.code) << k.label;
        TfrmClassLeafEditor window(nullptr, &space);
        window.Bind(c.material, dmEdit);
        window.chkSyncCode->setChecked(true);
        window.LinkChosen(c.brass);
        EXPECT_EQ(dialogs.MessageTexts(), k.warnings) << k.label;
        EXPECT_EQ(c.brass->GetCode(), "") << k.label;
        EXPECT_FALSE(c.brass->GetTmpFlag(16)) << k.label;
    }
}

// "У&далить связь": asks before clearing the object's code when it is the leaf's; the link goes
// either way.
TEST_F(ClassifierEditorsTest, LeafEditorUnlinks) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const struct {
        const char* label;
        TMaterial* ClassifierContent::*linked;
        int answer; // -1: no question
        QString code;
        QStringList asked;
    } cases[] = {
        {"other code, nothing asked", &ClassifierContent::steel20, -1, "M-20", {}},
        {"leaf's code, No keeps it",
         &ClassifierContent::steel45,
         mrNo,
         "L10",
         {"Удалить код объекта \"Сталь 45\"?"}},
        {"leaf's code, Yes clears it",
         &ClassifierContent::steel45,
         mrYes,
         "",
         {"Удалить код объекта \"Сталь 45\"?"}},
    };
    for (const auto& k : cases) {
        dialogs.Clear();
        space.UndoManager()->BeginChanges();
        TMaterial* linked = c.*(k.linked);
        c.material->SetProtoType(linked);
        if (k.answer >= 0)
            dialogs.Answer(k.answer);
        TfrmClassLeafEditor window(nullptr, &space);
        window.Bind(c.material, dmEdit);
        ASSERT_TRUE(window.btnUnlink->isEnabled()) << k.label;
        window.btnUnlink->click();
        EXPECT_EQ(dialogs.MessageTexts(), k.asked) << k.label;
        EXPECT_EQ(c.material->GetProtoType(), nullptr) << k.label;
        EXPECT_EQ(linked->GetCode(), k.code) << k.label;
        EXPECT_EQ(window.LinkKind(), 0) << k.label;
        EXPECT_FALSE(window.btnUnlink->isEnabled()) << k.label;
        space.UndoManager()->CancelChanges();
    }
}

// The window opened by the editor dispatch, as the catalogue's edit command opens it: what was done in
// it is written when it closes, and the leaf is read again from the library on its next use.
TEST_F(ClassifierEditorsTest, LeafEditorCommitsAndRereadsTheLeafWhenItCloses) {
    ASSERT_NO_FATAL_FAILURE(Build());
    RegisterClassifierTools();
    ASSERT_EQ(c.material->GetCode(), "L10");
    ResetCalls();
    bool ran = false;
    QString caption;
    WhenModal(
        [&](QDialog* d) {
            caption = d->windowTitle();
            Button(d, "btnUnlink")->click();
            Button(d, "btnClose")->click();
        },
        &ran);
    EXPECT_TRUE(EditObject(c.material));
    EXPECT_TRUE(ran);
    EXPECT_EQ(caption, "Изменение");
    EXPECT_FALSE(c.material->isDirty());
    EXPECT_FALSE(c.steel20->isDirty());
    // Read again: the library is asked for the leaf once more.
    EXPECT_EQ(c.material->GetCode(), "L10");
    EXPECT_TRUE(Calls().contains("ReadObject ClassificationLeaf 10")) << Calls().join('\n').toStdString();
    // In the file: the link is gone.
    const qint32 id = c.material->id();
    c.Close();
    ASSERT_TRUE(space.Reconnect());
    osys::Object* stored = nullptr;
    for (osys::Object* o : space.SystemPersistence()->loadExtent(
             space.GetSystem()->model().findClass(QString::fromUtf8(TClassificationLeaf::ClassName))))
        if (o->id() == id)
            stored = o;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(static_cast<TClassificationLeaf*>(stored)->GetProtoType(), nullptr);
    RegisterEditor(TEditorKind::ClassificationLeafEditor, {});
    RegisterEditor(TEditorKind::ClassificationNodeEditor, {});
}

} // namespace
