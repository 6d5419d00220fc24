// The material wizard, the material picker, the duplicate-name look-up and the applicability manager
// with its questions, over the seeded catalogue of the driver tests; modal runs are driven through the
// windows' actions with queued dialog answers, and the object space's save runs the manager and the
// reload through its undo manager.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialAbility.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace wizardtest;
using testsupport::Catalogue;

namespace {

// Two documents on vodudorud; "Сталь 45" under each and once without a document; "Сталь 20" with
// allowed and restricted instances, "Сталь 10" whose instances are all forbidden, "Сталь 08" without
// instances; an empty group.
class MaterialWindows : public DriverFixture {
protected:
    // Seeds the data after the base fixture has made the space: the install and register calls
    // come first so the windows have their hooks, and the save near the end gives every test a
    // stored starting state.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        InstallWizardDescriptionEditor();
        RegisterDocumWindows();
        RegisterMaterialWindows();
        docA = document(QStringLiteral("ГОСТ 1050-88"));
        docB = document(QStringLiteral("ГОСТ 4543-71"));
        // Three materials share one name and differ just in their document (docA, docB, none). The
        // duplicate look-up tests rest on this, because a name counts as taken per document and
        // not for the whole catalogue.
        underA = material(QStringLiteral("Сталь 45"), docA);
        underB = material(QStringLiteral("Сталь 45"), docB);
        loose = material(QStringLiteral("Сталь 45"), nullptr);
        mixed = material(QStringLiteral("Сталь 20"), nullptr);
        forbidden = material(QStringLiteral("Сталь 10"), nullptr);
        bare = material(QStringLiteral("Сталь 08"), nullptr);
        empty = leaf<TMaterialGroup>(QStringLiteral("Пустая"), steels);
        sortament = Catalogue::sortament(*space.GetSystem(), QStringLiteral("Лист"), 3);
        // The numbers are instance statuses: 0 is allowed, 1 is restricted and 2 is forbidden.
        // Here "Сталь 20" gets one allowed and one restricted, and the next line gives "Сталь 10"
        // two forbidden ones.
        instances(mixed, {0, 1});
        instances(forbidden, {2, 2});
        // All six start applicable, since a material whose applicability is already off is not
        // proposed by the manager. The tests that need it off switch it off themselves.
        for (TMaterial* m : {underA, underB, loose, mixed, forbidden, bare})
            m->SetAbility(1);
        space.SystemPersistence()->save();
        // Empties the queue of materials to propose after the seeding, so that a later check of
        // the queue or of the questions sees just what the test itself put there.
        ClearValidateMaterialList();
    }
    // The DPI source, the client services and the pending manager slot are shared by the whole
    // program and may hold lambdas over a test's locals. They are reset before the base fixture
    // takes the space down, so nothing carries over to the next test.
    void TearDown() override {
        SetLeafWizardDpiSource({});
        ClientServices() = TClientServices{};
        PendingAbilityManagerSlot() = nullptr;
        ClearValidateMaterialList();
        DriverFixture::TearDown();
    }

    // Makes a document and returns its proxy, not the TGOST itself, because materials refer to the
    // proxy. The group holding the proxies is made at the first call and shared by the later ones.
    TGOST_Mat* document(const QString& name) {
        if (!documents)
            documents = named<TGostMatGroup>(QStringLiteral("Документы на материалы"));
        auto* proxy = make<TGOST_Mat>();
        proxy->SetGost(named<TGOST>(name));
        proxy->SetPartOf(documents);
        return proxy;
    }
    // Makes a material in the steels group. A null document is allowed and stands for a material
    // without one, which the duplicate look-up treats as a case of its own.
    TMaterial* material(const QString& name, TGOST_Mat* doc) {
        TMaterial* m = leaf<TMaterial>(name, steels);
        m->SetGost_Mat(doc);
        return m;
    }
    // Instances of the material on the sortament's rows with the statuses.
    void instances(TMaterial* m, std::vector<int> statuses) {
        // The first status goes to the sortament's first row, the second to the next, and so on.
        // There is no bounds check, so a list must not be longer than the rows the sortament was
        // made with.
        TSortamentMaterial* pair = Catalogue::pair(sortament, m);
        int row = 0;
        for (int status : statuses) {
            TTypoSizeValue* size = sortament->GetTypoSizeValue()[row++];
            // The row has already been advanced by the line above, so the names count from 1: the
            // first instance of "Сталь 20" is called "Сталь 20 1".
            TSortamentEx* e = Catalogue::instance(*space.GetSystem(), pair, size,
                                                  QStringLiteral("%1 %2").arg(m->GetName()).arg(row));
            e->SetOptions(status);
        }
    }
    // Flattens the statuses over all sortaments of the material into one list. The seeded
    // materials have at most one sortament, so the result lines up with the list given to
    // instances(), such as {0, 1} for "Сталь 20".
    std::vector<int> statuses(TMaterial* m) {
        std::vector<int> out;
        for (TSortamentMaterial* pair : m->GetSortamentMaterial())
            for (TSortamentEx* e : pair->GetSortamentEx())
                out.push_back(e->GetOptions());
        return out;
    }
    osys::ObjectList list(std::initializer_list<osys::Object*> objects) {
        osys::ObjectList l;
        for (osys::Object* o : objects)
            l.add(o);
        return l;
    }

    // Opens the wizard modally and runs the step inside it. The hook has to be in place before
    // ShowMaterialWizard, which does not return until the window is done. The result is the
    // accepted material, or null when the run was not accepted, and the check on the hook catches
    // a wizard that did not open at all.
    osys::Object* Run(osys::Object* m, quint8 mode, osys::Object* parent,
                      std::function<void(TfrmMaterialWizard*, TkxWizardForm*)> step) {
        reftest::OnWizard<TfrmMaterialWizard> on(std::move(step));
        osys::Object* result = ShowMaterialWizard(&space, m, Params(mode, parent));
        EXPECT_TRUE(on.ran);
        return result;
    }
    // Selects the objects' nodes (siblings) in the picker's tree, in order.
    static void Select(TfrmVodudoruDelect* p, std::initializer_list<osys::Object*> objects) {
        // Locating moves the selection: every node is found first, then they are selected.
        QList<QPersistentModelIndex> indexes;
        for (osys::Object* o : objects) {
            const TBoldTreeNode node = p->btv->LocateObject(o, false);
            // An ASSERT leaves just this function, not the calling test. A missing node therefore
            // records a failure and leaves the picker's selection incomplete, and the caller's
            // remaining steps still run.
            ASSERT_TRUE(node) << "no node";
            // Persistent indexes follow their nodes while the tree changes. Locating a later
            // object may load or expand nodes, which would leave plain indexes pointing at the
            // wrong place.
            indexes << QPersistentModelIndex(node.Index());
        }
        QItemSelectionModel* selection = p->btv->selectionModel();
        bool first = true;
        for (const QPersistentModelIndex& index : indexes) {
            // The first index replaces whatever was selected and the rest are added to it. A
            // second Select call in the same window thus starts afresh, and the objects enter the
            // selection in the order the caller listed them.
            if (first)
                selection->setCurrentIndex(index,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            else
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }

    // Stays null until document() is first called, which then creates the group and keeps it for
    // the following documents.
    TGostMatGroup* documents = nullptr;
    TGOST_Mat* docA = nullptr;
    TGOST_Mat* docB = nullptr;
    TMaterial* underA = nullptr;
    TMaterial* underB = nullptr;
    TMaterial* loose = nullptr;
    TMaterial* mixed = nullptr;
    TMaterial* forbidden = nullptr;
    TMaterial* bare = nullptr;
    // A group with no materials in it. The picker tests use it to show that such a group cannot be
    // chosen.
    TMaterialGroup* empty = nullptr;
    // The one sortament that all seeded instances hang on. The save tests also rename it when they
    // need a change that has nothing to do with applicability.
    TSortament* sortament = nullptr;
};

// ---- The duplicate look-up ----

TEST_F(MaterialWindows, FindMaterialByNameByDocumentLetterCaseAndQuotes) {
    // The name mixes double quotes, single quotes and a percent mark, so the look-up fails here if
    // it pastes the typed text into a query or a format string without care.
    TMaterial* quoted = material(QStringLiteral("Лента \"Ф-1\" %s 'x'"), docA);
    TMaterial* unsaved = material(QStringLiteral("Пруток"), nullptr);
    space.SystemPersistence()->save();
    TMaterial* fresh = material(QStringLiteral("Проволока"), docB); // only in memory
    Q_UNUSED(unsaved);
    osys::ObjectSpace* system = space.GetSystem();
    // A null expected value means that the look-up must find nothing. The excluded object is the
    // material being edited, which must not count as a duplicate of itself.
    struct Case {
        const char* name;
        osys::Object* document;
        osys::Object* excluded;
        QString text;
        TMaterial* expected;
    };
    // Blanks around the typed name are ignored, so "  Сталь 45 " finds underB while a name of
    // blanks alone finds nothing. With underA excluded the result is null although underB and
    // loose carry the same name, because they belong to another document or to none.
    const std::vector<Case> cases = {
        {"same name, same document", docA, nullptr, "Сталь 45", underA},
        {"same name, the other document", docB, nullptr, "  Сталь 45 ", underB},
        {"same name, no document", nullptr, nullptr, "Сталь 45", loose},
        {"the only one of the document excluded", docA, underA, "Сталь 45", nullptr},
        {"a document without it", docB, nullptr, "Сталь 20", nullptr},
        {"letter case (Cyrillic)", nullptr, nullptr, "сТАЛЬ 45", loose},
        {"quotes and a mark as typed", docA, nullptr, "Лента \"Ф-1\" %s 'x'", quoted},
        {"a quote alone finds nothing", docA, nullptr, "'", nullptr},
        {"new in memory", docB, nullptr, "ПРОВОЛОКА", fresh},
        {"empty name", nullptr, nullptr, "   ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindMaterialByName(system, c.document, c.excluded, c.text), c.expected);
    }
}

// ---- The applicability questions and the manager ----

TEST_F(MaterialWindows, ConfirmQuestionsWithTheirCountsAndEffects) {
    // Re-allowing: all forbidden asks with the count.
    dialogs.Answer(mrNo);
    // A No gives false and leaves both statuses at 2. The Yes that follows gives true and turns
    // {2, 2} into {0, 0}, so re-allowing makes instances allowed, not restricted.
    EXPECT_FALSE(ConfirmReallowInstances(forbidden));
    EXPECT_EQ(statuses(forbidden), (std::vector<int>{2, 2}));
    dialogs.Answer(mrYes);
    EXPECT_TRUE(ConfirmReallowInstances(forbidden));
    EXPECT_EQ(statuses(forbidden), (std::vector<int>{0, 0}));
    // Stops the test if the number of questions is wrong, since the next statement reads the first
    // text by index.
    ASSERT_EQ(dialogs.MessageTexts().size(), 2);
    EXPECT_EQ(
        dialogs.MessageTexts()[0],
        QStringLiteral("Все экземпляры сортаментов материала Сталь 10 (2 шт)\nимеют статус \"Запрещен к "
                       "применению\".\n\nПоменять их статус на \"Разрешен к применению\"?"));
    dialogs.Clear();
    // No instances, or not all forbidden: true without a question.
    EXPECT_TRUE(ConfirmReallowInstances(bare));
    // This one has the statuses {0, 1}. A single instance that is not forbidden is enough for the
    // question to be skipped.
    EXPECT_TRUE(ConfirmReallowInstances(mixed));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());

    // Forbidding: allowed or restricted ones ask with their count.
    dialogs.Answer(mrNo);
    // The count of 2 in the question covers both statuses that are not forbidden: one allowed and
    // one restricted instance. As with re-allowing, No changes nothing and Yes sets them all at
    // once.
    EXPECT_FALSE(ConfirmForbidInstances(mixed));
    EXPECT_EQ(statuses(mixed), (std::vector<int>{0, 1}));
    dialogs.Answer(mrYes);
    EXPECT_TRUE(ConfirmForbidInstances(mixed));
    EXPECT_EQ(statuses(mixed), (std::vector<int>{2, 2}));
    ASSERT_EQ(dialogs.MessageTexts().size(), 2);
    EXPECT_EQ(dialogs.MessageTexts()[0],
              QStringLiteral("Материал \"Сталь 20\" имеет экземпляры сортаментов со статусом\n\"Разрешен к "
                             "применению\" или \"Ограниченно разрешен\" (2 шт)\n\nВ результате отключения у "
                             "материала признака \"Применяемость\"\nих статус поменяется на \"Запрещен к "
                             "применению\".\n\nПродолжить?"));
    dialogs.Clear();
    EXPECT_TRUE(ConfirmForbidInstances(bare));
    EXPECT_TRUE(ConfirmForbidInstances(mixed)); // all forbidden now
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());

    // The counts, with the program's own path only.
    EXPECT_EQ(CountInstancesForbidden(mixed), 2);
    // By now the two materials have swapped roles: the questions above left "Сталь 20" at {2, 2}
    // and "Сталь 10" at {0, 0}. The expected counts follow these states and not the field names.
    EXPECT_EQ(CountInstancesNotForbidden(forbidden), 2);
    // The counting also accepts a single sortament link of the material as its starting point.
    // Both instances below this one are forbidden, so none is left to count.
    EXPECT_EQ(CountInstancesNotForbidden(mixed->GetSortamentMaterial()[0]), 0);
    // Starting from one instance, the path "material" leads up to its material and counts all the
    // instances there. That is why the answer is 2 and not 1.
    EXPECT_EQ(CountInstancesForbidden(mixed->GetSortamentMaterial()[0]->GetSortamentEx()[0], "material"), 2);
    // A path that holds anything beyond the accepted form is refused with an exception, and no
    // count is attempted.
    EXPECT_THROW(CountInstancesForbidden(mixed, QStringLiteral("material; delete")), std::invalid_argument);
}

// With exactly one material left to propose, the manager asks in a message box and does not open
// its window. The steps build on each other: "Сталь 10" is switched off early on and has to stay
// off for the last check.
TEST_F(MaterialWindows, ManagerEdgeCases) {
    // One material (no instances) is asked about; Yes switches it off, No keeps it.
    dialogs.Answer(mrNo);
    // Two materials go in, but "Сталь 20" still has an allowed and a restricted instance and drops
    // out. That leaves one, hence the message box.
    ShowMaterialAbilityManager(list({bare, mixed}));
    EXPECT_EQ(bare->GetAbility(), 1);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(
        dialogs.MessageTexts()[0],
        QStringLiteral("Все экземпляры сортаментов материала Сталь 08 удалены\nлибо имеют статус "
                       "\"Запрещен к применению\".\n\nОтключить у материала признак \"Применяемость\"?"));
    dialogs.Answer(mrYes);
    // Having instances that are all forbidden counts the same as having none, so this material is
    // proposed too and the Yes switches it off.
    ShowMaterialAbilityManager(list({forbidden}));
    EXPECT_EQ(forbidden->GetAbility(), 0);
    dialogs.Clear();

    // A name holding a mark shows as typed.
    bare->SetName(QStringLiteral("Сталь %s"));
    dialogs.Answer(mrNo);
    ShowMaterialAbilityManager(list({bare}));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("материала Сталь %s удалены")));
    dialogs.Clear();

    // Marked by a wizard: not proposed once (the mark goes), proposed the next time.
    bare->SetTmpOptions(bare->GetTmpOptions() | tmpChangedInWizard);
    ShowMaterialAbilityManager(list({bare}));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    // Just the wizard's mark is tested, by its bit, because the other temporary options of the
    // object are no concern of this check.
    EXPECT_EQ(bare->GetTmpOptions() & tmpChangedInWizard, 0);
    dialogs.Answer(mrNo);
    ShowMaterialAbilityManager(list({bare}));
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    dialogs.Clear();

    // None: nothing.
    ShowMaterialAbilityManager(list({mixed, forbidden})); // allowed instances; switched off above
    // An empty list must pass through without a window or a question.
    ShowMaterialAbilityManager(osys::ObjectList{});
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// Two or more proposed materials open the manager's window. The handler runs while the window is
// modal, so what it sees goes into locals and is checked after the window has closed.
TEST_F(MaterialWindows, ManagerWindowForTwoOrMoreWithItsBulkButtons) {
    forbidden->SetAbility(1);
    QStringList hints;
    bool informEnabled = false;
    int rows = 0;
    std::vector<qint32> afterDisable;
    {
        reftest::OnShow<TfrmMaterialAbilityManager> on([&](TfrmMaterialAbilityManager* m) {
            hints << m->btnEnableAll->toolTip() << m->btnDisableAll->toolTip();
            rows = m->tvAbility->GetRecordCount();
            informEnabled = m->ActionInform->isEnabled();
            // Disabling goes through the button and enabling through the action, so both ways in
            // are exercised.
            m->btnDisableAll->click();
            // The applicability has to be read here, between the two bulk commands, because
            // enabling everything puts the values back to 1.
            for (osys::Object* o : m->Vodudorud().items())
                afterDisable.push_back(static_cast<TMaterial*>(o)->GetAbility());
            m->ActionEnableAll->trigger();
            m->btnClose->click();
        });
        ShowMaterialAbilityManager(list({bare, forbidden, mixed}));
        EXPECT_TRUE(on.ran);
    }
    EXPECT_EQ(hints, (QStringList{"Включить все", "Отключить все"}));
    // Three materials were passed in, but "Сталь 20" has instances that are not forbidden, so the
    // grid holds the other two.
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(informEnabled);
    EXPECT_EQ(afterDisable, (std::vector<qint32>{0, 0}));
    // Ability 1 after closing shows that the second command reached both materials and that
    // closing the window did not undo it.
    EXPECT_EQ(bare->GetAbility(), 1);
    EXPECT_EQ(forbidden->GetAbility(), 1);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());

    // Favourites and the information of the focused one.
    QStringList favourites;
    // The service is replaced by a lambda that refers to a local of this test. TearDown resets all
    // client services, so the lambda does not outlive the test for long.
    ClientServices().AddToFavorites = [&](const QString& text, int, QWidget*) { favourites << text; };
    RecordInformOpeners();
    {
        reftest::OnShow<TfrmMaterialAbilityManager> on([&](TfrmMaterialAbilityManager* m) {
            // Both commands act on the focused record. Focusing the second row and not the first
            // shows that they do not simply take whatever comes first.
            m->tvAbility->FocusRecord(1);
            m->ActionAddToFavorites->trigger();
            m->ActionInform->trigger();
        });
        // The same two materials are proposed again because the bulk enabling above left both
        // applicable.
        ShowMaterialAbilityManager(list({bare, forbidden}));
    }
    EXPECT_EQ(favourites.size(), 1);
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0], forbidden); // "Сталь 10" after "Сталь 08"
}

// The manager's grid as the user works it: each material's picture in the first column, and
// "Применяемость" a check box that a click on it or Space on its cell switches for that material only.
TEST_F(MaterialWindows, ManagerGridShowsPicturesAndSwitchesApplicabilityByItsCheckBox) {
    // Kept as a local of the whole test, so it exists before the window opens and is still there
    // after it closes.
    TdmCommonUtils pictures;
    forbidden->SetAbility(1);
    // Gathered inside the modal run and checked after it. The flags start out false, so an input
    // or a delegate that does nothing fails the test.
    struct Seen {
        bool pictured[2] = {false, false};
        std::vector<std::pair<qint32, qint32>> abilities; // bare, forbidden after each input
        bool checkedAtEnd = false;
    } seen;
    {
        reftest::OnShow<TfrmMaterialAbilityManager> on([&](TfrmMaterialAbilityManager* m) {
            TcxBoldGridTableView* grid = m->tvAbility;
            // The grid needs a real size and a finished layout before cell rectangles can be asked
            // for. Without the two steps the click below could land outside the check box.
            grid->resize(480, 200);
            QApplication::processEvents();
            // The cast gives null if the column has some other delegate. The loop then does not
            // run, the flags stay false and the test fails without a crash.
            auto* picture = qobject_cast<TGridPictureDelegate*>(
                grid->itemDelegateForColumn(TfrmMaterialAbilityManager::colPicture));
            for (int row = 0; row < 2 && picture; ++row)
                seen.pictured[row] = !picture->Picture(grid->model().index(row, 0)).isNull();
            const auto record = [&] {
                seen.abilities.push_back({bare->GetAbility(), forbidden->GetAbility()});
            };
            // Rows by name: "Сталь 08" (bare), then "Сталь 10" (forbidden).
            const QModelIndex box0 = grid->model().index(0, TfrmMaterialAbilityManager::colAbility);
            const QModelIndex box1 = grid->model().index(1, TfrmMaterialAbilityManager::colAbility);
            // Qt item views take mouse input on their viewport, while the key presses below go to
            // the grid itself. The cell's rectangle is in viewport coordinates, so its centre can
            // be used as it is.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(box0).center());
            record();
            // Space acts on the current cell, so the second row's check box has to be made current
            // first. The preceding click had left the first row current.
            grid->setCurrentIndex(box1);
            QTest::keyClick(grid, Qt::Key_Space);
            record();
            QTest::keyClick(grid, Qt::Key_Space);
            record();
            auto* check = qobject_cast<TGridCheckBoxDelegate*>(
                grid->itemDelegateForColumn(TfrmMaterialAbilityManager::colAbility));
            // Asks the delegate what it draws, not the object, so the test would notice a box that
            // no longer follows the member.
            seen.checkedAtEnd = check && check->IsChecked(box1) && !check->IsChecked(box0);
            m->btnClose->click();
        });
        ShowMaterialAbilityManager(list({bare, forbidden}));
        EXPECT_TRUE(on.ran);
    }
    EXPECT_TRUE(seen.pictured[0]);
    EXPECT_TRUE(seen.pictured[1]);
    // Both start at 1. The click switches "Сталь 08" off, giving {0, 1}; the first Space switches
    // "Сталь 10" off, giving {0, 0}; the second Space switches it on again. In no step does the
    // other row change.
    EXPECT_EQ(seen.abilities, (std::vector<std::pair<qint32, qint32>>{{0, 1}, {0, 0}, {0, 1}}));
    EXPECT_TRUE(seen.checkedAtEnd) << "the boxes show the members";
}

// Saving through the undo manager first runs the applicability manager over the queued materials,
// then writes, then reloads the lists. The checks below follow that order.
TEST_F(MaterialWindows, TheSaveProposesTheQueuedOnesAndReloadsTheLists) {
    TAbilityPMUpdateHook* hook = space.AbilityHook();
    ASSERT_TRUE(hook);
    TUndoManager* undo = space.UndoManager();
    // A queued applicable material without instances: asked before the write; Yes is written at once.
    ValidateMaterialList().Include(bare);
    // An unrelated change, so that the save has something to write besides what the answer to the
    // question brings.
    sortament->SetName(QStringLiteral("Лист тонкий"));
    // Read before the save because the reload inverts the value. Just the change is meaningful,
    // not whether it is true or false.
    const bool triggered = space.GetCurrentConfig()->GetAbilityTriggered();
    dialogs.Answer(mrYes);
    undo->SaveChanges(0);
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(bare->GetAbility(), 0);
    // A material that is not dirty shows that the Yes was given before the write and went into the
    // same save, with no second save needed.
    EXPECT_FALSE(bare->isDirty());
    EXPECT_TRUE(ValidatedVodudorud().IsEmpty());
    // The save flagged the applicability lists and the reload after it inverted the trigger.
    EXPECT_EQ(space.GetCurrentConfig()->GetAbilityTriggered(), !triggered);
    // The reload also takes down the flags that the save had raised, so the next save does not
    // reload for the same reason again.
    EXPECT_FALSE(hook->AnyFlag());

    // A document whose last proxy was deleted goes at the next update.
    TGOST* gost = docB->GetGost();
    // The material lets go of the document proxy before the proxy is deleted, so no stored
    // material is left referring to it.
    underB->SetGost_Mat(nullptr);
    docB->deleteObject();
    undo->SaveChanges(0);
    EXPECT_TRUE(gost->isDeleted());
    // The first save marks the document itself as deleted, and this second one brings that to the
    // database. The stored counts are therefore compared after it and not before.
    undo->SaveChanges(0);
    EXPECT_EQ(storedCount("GOST"), storedCount("GOST_Proxy"));

    // An inactive hook proposes nothing and leaves the queue alone.
    hook->SetActive(false);
    // Queued by hand while the hook is inactive. The call below gets no queued answer, and the
    // queue still holding the material shows that it was left alone.
    ValidateMaterialList().Include(loose);
    loose->SetAbility(1);
    ShowPendingAbilityManager(*hook);
    EXPECT_FALSE(ValidatedVodudorud().IsEmpty());
    // Puts the hook back into its usual state. The material is still queued at this point, and
    // TearDown empties the queue.
    hook->SetActive(true);
}

// An applicability change whose save the database refused ("Выключить" for one material, its instances
// deleted and another switched off) is taken back, and with it what it queued for the save: once the
// database takes writes again, the save of another change asks about none of those materials and writes
// none of the refused change.
TEST_F(MaterialWindows, ARefusedApplicabilityChangeLeavesNothingForTheNextSave) {
    TUndoManager* undo = space.UndoManager();
    // Arranged before the changes begin, so the refusal meets the commit below and the whole set
    // of changes fails together.
    osys::persist::faults::refuseNextSave();
    undo->BeginChanges();
    bare->SetAbility(0);
    mixed->SetAbility(0);
    // The instances are copied into a vector first, because deleting one can alter the very list
    // being walked and upset the iteration.
    for (TSortamentMaterial* pair : mixed->GetSortamentMaterial())
        for (TSortamentEx* e :
             std::vector<TSortamentEx*>(pair->GetSortamentEx().begin(), pair->GetSortamentEx().end()))
            e->deleteObject();
    // The manager the save runs first may ask about them: every question is turned down.
    for (int i = 0; i < 4; ++i)
        dialogs.Answer(mrNo);
    // The refusal comes out of CommitChanges as an exception. By then the undo manager has to have
    // put the objects in memory back, which the assertions below verify.
    EXPECT_ANY_THROW(undo->CommitChanges());
    // One counted refusal shows that the exception came from the arranged fault and not from some
    // earlier failure.
    EXPECT_EQ(osys::persist::faults::refused(), 1);
    osys::persist::faults::clear();
    ASSERT_EQ(bare->GetAbility(), 1);
    ASSERT_EQ(mixed->GetAbility(), 1);
    // The deleted instances are back too, with their old statuses 0 and 1, so the undo covers
    // deletions as well as changed members.
    ASSERT_EQ(statuses(mixed), (std::vector<int>{0, 1}));

    dialogs.Clear();
    undo->BeginChanges();
    sortament->SetName(QStringLiteral("Лист тонкий"));
    undo->CommitChanges();
    // Comparing the joined text with an empty string, and not just a count, makes a failure print
    // the question that should not have been asked.
    EXPECT_EQ(dialogs.MessageTexts().join('\n').toStdString(), "");
    EXPECT_FALSE(sortament->isDirty());
    for (TMaterial* m : {bare, mixed}) {
        EXPECT_EQ(m->GetAbility(), 1);
        // A material still marked dirty would be written by some later save, which would bring the
        // refused change back. Checking the value alone would not show that.
        EXPECT_FALSE(m->isDirty());
    }
    EXPECT_EQ(statuses(mixed), (std::vector<int>{0, 1}));
    EXPECT_TRUE(ValidatedVodudorud().IsEmpty());
}

// ---- The wizard ----

TEST_F(MaterialWindows, NewMaterialCaptionsHelpSummaryAndCode) {
    std::vector<int> help;
    QStringList captions, summary;
    bool ticked = false;
    QString status;
    // Passing no material in insert mode makes the wizard create one in the steels group. The step
    // then walks all the pages as a user would and confirms on the summary.
    osys::Object* made = Run(nullptr, wmInsert, steels, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        wizard->OnShowHelp = [&help](int context) { help.push_back(context); };
        captions << wizard->Caption();
        for (int i = 0; i < wizard->Steps().Count(); ++i)
            captions << wizard->Steps().GetItem(i)->Caption();
        // The blanks around the name are deliberate: the finished material must be called "Сталь
        // 35" without them.
        f->edName->setText(QStringLiteral(" Сталь 35 "));
        EXPECT_FALSE(f->cbAbility->isChecked());
        f->edCode->setFocus();
        // The code is typed key by key because the typing is what ticks the applicability box.
        // Merely showing a stored code must not do so, which
        // OpeningShowsTheCodeWithoutChangingApplicability verifies.
        QTest::keyClicks(f->edCode, QStringLiteral("1234"));
        ticked = f->cbAbility->isChecked() && f->Material()->GetAbility() == 1;
        f->Material()->SetGost_Mat(docA);
        // The document was set on the object behind the wizard's back, so the step has to be
        // refreshed before the status text can be read with the document in it.
        wizard->UpdateStep();
        status = w->StatusText();
        // Asks for help on each page and moves on from all but the last. The run therefore ends on
        // the summary page, which the code below needs, and gives one help context per page: five
        // in all.
        for (int i = 0; i < wizard->Steps().Count(); ++i) {
            w->ActionHelp->trigger();
            if (i + 1 < wizard->Steps().Count())
                w->ActionNext->trigger();
        }
        TframeSummaryPage* page = f->Driver()->GetSummaryPage();
        // A failure here leaves just the lambda. The wizard is then not confirmed, so the check on
        // the returned material below stops the test as well.
        ASSERT_TRUE(page);
        summary << SummaryRows(page);
        Confirm(w);
    });
    ASSERT_TRUE(made);
    auto* m = dynamic_cast<TMaterial*>(made);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetName(), QStringLiteral("Сталь 35"));
    EXPECT_EQ(m->GetCode(), QStringLiteral("1234"));
    EXPECT_EQ(m->GetAbility(), 1);
    EXPECT_EQ(m->GetPartOf(), steels);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(help, (std::vector<int>{721, 722, 724, 726, 727}));
    // Six captions are the wizard's own and those of its five steps. The size is checked before
    // the first six are taken.
    ASSERT_GE(captions.size(), 6);
    EXPECT_EQ(
        captions.mid(0, 6),
        (QStringList{"Добавление материала", "Введите основные сведения о материале",
                     "Введите описание материала", "Добавьте материалы-заменители",
                     "Добавьте информацию о производителях и поставщиках материала", captions.value(5)}));
    EXPECT_TRUE(status.contains(QStringLiteral(": Сталь 35 "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(DisplayValueOrEmpty(docA))) << status.toStdString();
    ASSERT_GE(summary.size(), 2);
    // A summary row is written as the headings joined by bars, an equals sign, and the values
    // joined the same way. The applicability shows as "Да" and not as 1.
    EXPECT_EQ(summary[0], QStringLiteral("Наименование|Документ|Код|Применяемость=Сталь 35|") +
                              DisplayValueOrEmpty(docA) + QStringLiteral("|1234|Да"));
    EXPECT_EQ(summary[1], QStringLiteral("=")) << "no substitutes";
}

// Filling the code field while the wizard opens must not act like typing a code, which would tick
// the applicability and change the material just by looking at it.
TEST_F(MaterialWindows, OpeningShowsTheCodeWithoutChangingApplicability) {
    mixed->SetCode(QStringLiteral("777"));
    mixed->SetAbility(0);
    // Saved first, so that the check for a dirty material at the end speaks for the wizard and not
    // for this preparation.
    space.SystemPersistence()->save();
    bool unticked = false;
    QString code;
    Run(mixed, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm*) {
        unticked = !f->cbAbility->isChecked();
        code = f->edCode->text();
    });
    EXPECT_TRUE(unticked);
    EXPECT_EQ(code, QStringLiteral("777"));
    EXPECT_EQ(mixed->GetAbility(), 0);
    EXPECT_FALSE(mixed->isDirty());
}

// The name is checked when the first step is left. A duplicate keeps the wizard at step 0 with one
// question, and a free name moves it to step 1 with none.
TEST_F(MaterialWindows, DuplicateNamesPerDocumentKeepTheWizardOnItsStep) {
    struct Case {
        const char* name;
        TGOST_Mat* doc;
        const char* typed;
        bool duplicate;
    };
    // "Сталь 20" exists without a document, so under docA the name is free. The lower-case "сталь
    // 45" is a duplicate all the same, because letter case does not count.
    const std::vector<Case> cases = {
        {"same document", docA, "сталь 45", true},
        {"no document among those without one", nullptr, "Сталь 45", true},
        {"another document", docA, "Сталь 20", false},
        {"quotes and a mark", docB, "Сталь \"%s\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        dialogs.Answer(mrNo);
        int step = -1;
        Run(nullptr, wmInsert, steels, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
            // The document has to be set before Next is triggered, as the look-up searches among
            // the materials of that document.
            f->Material()->SetGost_Mat(c.doc);
            f->edName->setText(QString::fromUtf8(c.typed));
            w->ActionNext->trigger();
            step = w->Wizard()->Steps().CurrentIndex();
        });
        EXPECT_EQ(step, c.duplicate ? 0 : 1);
        EXPECT_EQ(dialogs.MessageTexts().size(), c.duplicate ? 1u : 0u);
        // The message shows the name of the material that was found, "Сталь 45", even where "сталь
        // 45" was typed.
        if (c.duplicate)
            EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(QStringLiteral(
                "Материал уже присутствует в справочнике.\n  Наименование: Сталь 45\nДокумент: ")));
    }
    // Yes shows the found material's information.
    RecordInformOpeners();
    dialogs.Clear();
    dialogs.Answer(mrYes);
    Run(nullptr, wmInsert, steels, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        f->Material()->SetGost_Mat(docB);
        f->edName->setText(QStringLiteral("Сталь 45"));
        w->ActionNext->trigger();
    });
    ASSERT_FALSE(informed.empty());
    // Three materials bear this name. Getting underB shows that the information opens on the one
    // under the chosen document.
    EXPECT_EQ(informed.back(), underB);
}

// Another session on the same file renames a material this session has loaded to the name typed in a
// new material's dialog: OK is refused by what the file holds now, not by the name read before.
TEST_F(MaterialWindows, ANameAnotherSessionGaveALoadedMaterialIsADuplicateAtOK) {
    const QString name = QStringLiteral("Сталь 103");
    // Reading the name here makes sure this session holds the object with its old value. Otherwise
    // it might first be loaded after the rename, and the stale case would not arise.
    ASSERT_EQ(bare->GetName(), QStringLiteral("Сталь 08")); // loaded here before the other session writes
    // A second object space on the same database file stands for the other session. It has its own
    // copies of the objects, so its rename does not touch the ones in this session.
    TObjectSpace other;
    other.SetConnectionStringSource([this] { return file.connectionString(); });
    ASSERT_TRUE(other.ConnectDatabase());
    TMaterial* renamed = nullptr;
    // The material has to be looked up again by name, because the pointers of the fixture belong
    // to the first session's space.
    for (TMaterial* m : extentOf<TMaterial>(*other.GetSystem()))
        if (m->GetName() == QStringLiteral("Сталь 08"))
            renamed = m;
    ASSERT_NE(renamed, nullptr);
    renamed->SetName(name);
    other.SystemPersistence()->save();

    // As a client's new-object request with its dialog: the material is made with the name and its dialog
    // opens on it.
    TMaterial* fresh = material(name, nullptr);
    // The No declines to see the material that was found. The refusal of OK does not depend on
    // this answer.
    dialogs.Answer(mrNo);
    bool openOnItsFirstStep = false;
    // Update mode is used although the material is new, because it already exists as an object
    // when its dialog opens.
    osys::Object* accepted = Run(fresh, wmUpdate, steels, [&](TfrmMaterialWizard*, TkxWizardForm* w) {
        w->ActionOK->trigger();
        // Being visible and on the first step means that OK neither closed the window nor moved it
        // away from the name.
        openOnItsFirstStep = w->isVisible() && w->Wizard()->Steps().CurrentIndex() == 0;
    });
    EXPECT_EQ(accepted, nullptr);
    EXPECT_TRUE(openOnItsFirstStep);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(
        QStringLiteral("Материал уже присутствует в справочнике.\n  Наименование: Сталь 103\nДокумент: ")))
        << dialogs.MessageTexts()[0].toStdString();
}

// The two directions differ. Declining to forbid the instances stops OK, since an inapplicable
// material must not keep allowed ones, whereas declining to re-allow them lets OK go through.
TEST_F(MaterialWindows, SwitchingApplicabilityInUpdateModeAsksAboutTheInstances) {
    // Off with allowed instances: No re-ticks and keeps the wizard open.
    dialogs.Answer(mrNo);
    bool retickedAndOpen = false;
    Run(mixed, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        // Starting from the third step makes the jump visible: after the No the wizard must be
        // back on the first step, where the check box is.
        w->Wizard()->Steps().SetCurrentIndex(2);
        f->cbAbility->setChecked(false);
        w->ActionOK->trigger();
        retickedAndOpen =
            f->cbAbility->isChecked() && w->isVisible() && w->Wizard()->Steps().CurrentIndex() == 0;
    });
    EXPECT_TRUE(retickedAndOpen);
    // The No must leave the instances as they were, so the question comes before any status is
    // changed.
    EXPECT_EQ(statuses(mixed), (std::vector<int>{0, 1}));
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    // Yes forbids them and applies.
    dialogs.Clear();
    dialogs.Answer(mrYes);
    EXPECT_EQ(Run(mixed, wmUpdate, nullptr,
                  [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                      f->cbAbility->setChecked(false);
                      w->ActionOK->trigger();
                  }),
              mixed);
    EXPECT_EQ(mixed->GetAbility(), 0);
    EXPECT_EQ(statuses(mixed), (std::vector<int>{2, 2}));
    // On with all forbidden: the question does not block.
    forbidden->SetAbility(0);
    // Stored before the wizard opens, so that ticking the box there is a real change from off to
    // on.
    space.SystemPersistence()->save();
    dialogs.Clear();
    dialogs.Answer(mrNo);
    EXPECT_EQ(Run(forbidden, wmUpdate, nullptr,
                  [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                      f->cbAbility->setChecked(true);
                      w->ActionOK->trigger();
                  }),
              forbidden);
    EXPECT_EQ(forbidden->GetAbility(), 1);
    // The material is applicable while its instances stay forbidden, which is the outcome of the
    // No and a permitted state.
    EXPECT_EQ(statuses(forbidden), (std::vector<int>{2, 2}));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(
        QStringLiteral("Все экземпляры сортаментов материала Сталь 10 (2 шт)")));
}

// Runs the third step through adding, deleting one and deleting several, and takes the checksum
// along the way to see which of these the wizard counts as a change.
TEST_F(MaterialWindows, SubstitutesAddedRefusedAndDeleted) {
    quint64 before = 0, afterAdd = 0, afterCode = 0;
    QStringList afterPick, afterOne, questions;
    bool selfRefused = false, createHidden = false;
    int pickerHelp = 0;
    Run(mixed, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        wizard->Steps().SetCurrentIndex(2);
        before = wizard->GetWizardCheckSum();
        {
            reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
                pickerHelp = p->GetHelpContext();
                createHidden = !p->ActionNewMaterial->isVisible() && !p->ActionNewGroup->isVisible();
                // The material being edited is put among the chosen ones on purpose. It is refused
                // with a message, while the other three are still added.
                Select(p, {forbidden, mixed, bare, underA});
                p->ActionSelect->trigger();
            });
            f->ActionInsertSubstitution->trigger();
        }
        selfRefused = dialogs.MessageTexts().contains(
            QStringLiteral("Нельзя использовать в качестве заменителя заменяемый материал."));
        for (TMaterial* s : mixed->GetSubstitutes())
            afterPick << s->GetName();
        afterAdd = wizard->GetWizardCheckSum();
        // One selected: its own question.
        dialogs.Clear();
        dialogs.Answer(mrYes);
        // Selection and focus are set separately, so the deletion has exactly one selected row to
        // work on, whatever adding the substitutes left selected.
        f->tvSubstitutions->ClearSelection();
        f->tvSubstitutions->FocusRecord(0);
        f->tvSubstitutions->selectionModel()->select(f->tvSubstitutions->model().index(0, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f->ActionDeleteSubstitution->trigger();
        // The first row is "Сталь 08" although "Сталь 10" was added before it, so rows in the grid
        // do not follow the order of GetSubstitutes(). The question names the row's material.
        questions << dialogs.MessageTexts();
        for (TMaterial* s : mixed->GetSubstitutes())
            afterOne << s->GetName();
        // Several: the count.
        f->tvSubstitutions->RefreshData();
        dialogs.Clear();
        dialogs.Answer(mrYes);
        f->tvSubstitutions->SelectAll();
        f->ActionDeleteSubstitution->trigger();
        questions << dialogs.MessageTexts();
        // The counter-check to the substitutes: changing a field of the material itself must alter
        // the checksum.
        f->edCode->setText(QStringLiteral("99"));
        afterCode = wizard->GetWizardCheckSum();
        Confirm(w);
    });
    EXPECT_EQ(pickerHelp, 40);
    EXPECT_TRUE(createHidden);
    EXPECT_TRUE(selfRefused);
    // The substitutes keep the order in which they were selected in the picker, with the refused
    // material left out.
    EXPECT_EQ(afterPick, (QStringList{"Сталь 10", "Сталь 08", "Сталь 45"}));
    EXPECT_EQ(before, afterAdd) << "the substitutes are not part of the checksum";
    EXPECT_NE(afterAdd, afterCode);
    EXPECT_EQ(afterOne, (QStringList{"Сталь 10", "Сталь 45"}));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("Удалить материал-заменитель \"Сталь 08\"?"));
    EXPECT_EQ(questions[1], QStringLiteral("Удалить выбранные материалы-заменители (2 шт.)?"));
    EXPECT_TRUE(mixed->GetSubstitutes().IsEmpty());
}

// Each substitute added through "Добавить" is claimed with the material through the object space's
// list lock. A refusal still adds the substitute and tells the session once (notice 2), however many
// were refused; an accepted lock tells nothing.
TEST_F(MaterialWindows, RefusedSubstituteLockIsNoticedOnce) {
    struct Case {
        bool granted;
        std::vector<int> notices;
    } cases[] = {{true, {}}, {false, {2}}};
    for (const Case& c : cases) {
        // Clears what the previous case has added, so both cases start without substitutes. The
        // links are collected first because deleting them alters the list they come from.
        std::vector<TSubstitution*> links;
        for (TSubstitution* link : mixed->GetSubstitutesSubstitution())
            links.push_back(link);
        for (TSubstitution* link : links)
            link->deleteObject();
        space.SystemPersistence()->save();
        // Emptied after the save, so that just the notices of the wizard run are compared.
        space.notified.clear();
        std::vector<std::vector<osys::Object*>> claims;
        QStringList added;
        Run(mixed, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
            w->Wizard()->Steps().SetCurrentIndex(2);
            // Emptied once the wizard is open, which keeps any locks taken by the opening itself
            // out of the claims.
            space.lockedLists.clear();
            space.lockListAnswer = c.granted;
            {
                reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
                    Select(p, {forbidden, bare});
                    p->ActionSelect->trigger();
                });
                f->ActionInsertSubstitution->trigger();
            }
            // Locks are granted again, and the claims copied, before the wizard is confirmed.
            // Confirming is thus not refused and cannot add to the recorded claims.
            space.lockListAnswer = true;
            claims = space.lockedLists;
            for (TMaterial* s : mixed->GetSubstitutes())
                added << s->GetName();
            Confirm(w);
        });
        using Claims = std::vector<std::vector<osys::Object*>>;
        // Each substitute is claimed by a call of its own, so the expected value is two lists of
        // one object and not one list of two.
        EXPECT_EQ(claims, (Claims{{forbidden}, {bare}})) << c.granted << ": each added substitute claimed";
        EXPECT_EQ(added, (QStringList{"Сталь 10", "Сталь 08"})) << c.granted << ": added either way";
        // Two refusals in the second case still give the single notice 2, so the notice goes out
        // per insertion and not per substitute.
        EXPECT_EQ(space.notified, c.notices) << c.granted;
    }
}

// Follows the document field from empty to chosen to cleared in one wizard run. The details and
// clear buttons must be enabled exactly while a document is there.
TEST_F(MaterialWindows, DocumentFieldPickerClearDetailsAndReport) {
    std::vector<osys::Object*> reported;
    // The opener is shared and refers to a local vector, so it is taken back right after the run.
    SetObjectReportOpener([&reported](osys::Object* o) { reported.push_back(o); });
    bool emptyButtons = false, chosenButtons = false, clearedButtons = false;
    QString shown, pickerCaption;
    TkxWizardMode detailsMode = wmInsert;
    osys::Object* detailsProxy = nullptr;
    Run(bare, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        emptyButtons = !f->btnDeleteDocum->isEnabled() && !f->btnInformDocum->isEnabled();
        {
            reftest::OnShow<TfrmDocumSelect> pick([&](TfrmDocumSelect* p) {
                pickerCaption = p->windowTitle();
                p->Locate(docB);
                p->ActionSelect->trigger();
            });
            f->btnSelectDocum->click();
        }
        shown = f->edDocum->text();
        chosenButtons = f->btnDeleteDocum->isEnabled() && f->btnInformDocum->isEnabled();
        {
            // The details open as a second wizard on top of the first. Its hook sits in a scope of
            // its own, so it is gone before the next button is pressed.
            reftest::OnWizard<TfrmDocumWizard> details([&](TfrmDocumWizard* d, TkxWizardForm* dw) {
                detailsMode = dw->Wizard()->Mode();
                detailsProxy = d->Proxy();
            });
            f->btnInformDocum->click();
        }
        w->Buttons[0]->click(); // "Показать отчет", the additional button
        f->btnDeleteDocum->click();
        clearedButtons = !f->btnDeleteDocum->isEnabled() && !f->btnInformDocum->isEnabled();
        Confirm(w);
    });
    SetObjectReportOpener({});
    EXPECT_TRUE(emptyButtons);
    EXPECT_EQ(pickerCaption, QStringLiteral("Выбор документа"));
    EXPECT_EQ(shown, docB->GetGost()->GetNameAndTitle());
    EXPECT_TRUE(chosenButtons);
    // The variable started out as insert mode, so this also shows that the inner step ran. Details
    // are for reading, not for editing.
    EXPECT_EQ(detailsMode, wmInform);
    EXPECT_EQ(detailsProxy, docB);
    EXPECT_EQ(reported, (std::vector<osys::Object*>{bare}));
    EXPECT_TRUE(clearedButtons);
    EXPECT_EQ(bare->GetGost_Mat(), nullptr);
    // The chosen document went to the lock hook, the cleared one to the selection hook.
    bool locked = false, released = false;
    // Searches all recorded lists for the document, because other objects may have been locked or
    // prepared during the same run.
    for (const auto& l : space.lockedLists)
        locked = locked || std::find(l.begin(), l.end(), docB) != l.end();
    for (const auto& l : space.preparedLists)
        released = released || std::find(l.begin(), l.end(), docB) != l.end();
    EXPECT_TRUE(locked);
    EXPECT_TRUE(released);
}

// The smallest window size depends on the resolution and, at the higher one, on the mode as well.
TEST_F(MaterialWindows, ConstraintsAtTwoResolutions) {
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        SetLeafWizardDpiSource([dpi] { return dpi; });
        QSize insertSize, editSize;
        Run(nullptr, wmInsert, steels,
            [&](TfrmMaterialWizard*, TkxWizardForm* w) { insertSize = w->minimumSize(); });
        Run(mixed, wmUpdate, nullptr,
            [&](TfrmMaterialWizard*, TkxWizardForm* w) { editSize = w->minimumSize(); });
        // The sizes are not simply scaled: 500 by 400 at 96 dpi would give 625 by 500 at 120, but
        // 550 by 465 is expected. Inserting also needs 25 more in height there than editing.
        EXPECT_EQ(insertSize, dpi == 96 ? QSize(500, 400) : QSize(550, 465));
        EXPECT_EQ(editSize, dpi == 96 ? QSize(500, 400) : QSize(550, 440));
    }
    std::vector<int> help;
    Run(mixed, wmInform, nullptr, [&](TfrmMaterialWizard*, TkxWizardForm* w) {
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        w->ActionHelp->trigger();
    });
    // In inform mode the first page gives the help context 24, where inserting gives 721 for its
    // first page.
    EXPECT_EQ(help, (std::vector<int>{24}));
}

// ---- The picker ----

TEST_F(MaterialWindows, PickerCaptionGroupsSelectRuleDocumentAndContinuousInput) {
    struct Seen {
        QString caption;
        bool emptyGroup = true, group = false, material = false, withDocument = false;
        std::vector<osys::Object*> result;
    };
    // Opens the picker on the given record and returns what was seen. The record goes in by
    // reference, as the same one is changed and used again for the next run, and every run first
    // tries the empty group.
    auto pick = [&](TVodudoruDelectParams& record, std::function<void(TfrmVodudoruDelect*, Seen&)> more) {
        Seen seen;
        reftest::OnShow<TfrmVodudoruDelect> on([&](TfrmVodudoruDelect* p) {
            seen.caption = p->windowTitle();
            Select(p, {empty});
            seen.emptyGroup = p->ActionSelect->isEnabled();
            if (more)
                more(p, seen);
        });
        SelectMaterialOrGroup(&space, record);
        EXPECT_TRUE(on.ran);
        // The result is copied out, because the record is used again and a later choice replaces
        // what it points to.
        seen.result = *record.Result;
        return seen;
    };
    int calls = 0;
    TVodudoruDelectParams record;
    // The callback counts completed choices. It is called once per choice, however many materials
    // that choice brings.
    InitVodudoruDelectParams(record, [&calls](TVodudoruDelectParams&) { ++calls; });
    EXPECT_EQ(record.HelpContext, 39);
    Seen all = pick(record, [&](TfrmVodudoruDelect* p, Seen& s) {
        EXPECT_TRUE(p->ActionNewMaterial->isVisible());
        Select(p, {steels});
        s.group = p->ActionSelect->isEnabled();
        p->ActionSelect->trigger();
    });
    EXPECT_EQ(all.caption, QStringLiteral("Выбор материала или группы"));
    EXPECT_FALSE(all.emptyGroup);
    EXPECT_TRUE(all.group);
    EXPECT_EQ(calls, 1);
    // Choosing a group brings its contents along: selecting the steels gives a result that holds
    // the materials found there.
    EXPECT_TRUE(std::find(all.result.begin(), all.result.end(), mixed) != all.result.end());
    EXPECT_TRUE(std::find(all.result.begin(), all.result.end(), steel) != all.result.end());

    // Without groups: a group stands for nothing; the document panel needs a document.
    auto* tu = make<TGOST_TU>();
    tu->SetGost(named<TGOST>(QStringLiteral("ТУ 14-1-1")));
    // From here on a group alone cannot be chosen, which also changes the window's caption. The
    // setting stays in force for the continuous run at the end.
    record.GroupsAllowed = false;
    record.DocumentPanel = true;
    Seen materials = pick(record, [&](TfrmVodudoruDelect* p, Seen& s) {
        Select(p, {steels});
        s.group = p->ActionSelect->isEnabled();
        Select(p, {mixed});
        s.material = p->ActionSelect->isEnabled();
        // A document chosen (as the document picker stores it) allows the choice.
        record.Document = tu;
        // The document was written straight into the record, so the window does not know about it
        // until its actions are updated. The same selected material then becomes choosable.
        p->UpdateActions();
        s.withDocument = p->ActionSelect->isEnabled();
    });
    EXPECT_EQ(materials.caption, QStringLiteral("Выбор материала"));
    EXPECT_FALSE(materials.group);
    EXPECT_FALSE(materials.material) << "no document chosen";
    EXPECT_TRUE(materials.withDocument);

    // Continuous input keeps the window open for the next choice.
    record.DocumentPanel = false;
    calls = 0;
    bool open = false;
    pick(record, [&](TfrmVodudoruDelect* p, Seen&) {
        // With the box ticked the first choice does not close the window, so a second one can be
        // made in the same run. Both reach the callback.
        p->cbContinuous->setChecked(true);
        Select(p, {mixed});
        p->ActionSelect->trigger();
        Select(p, {bare});
        p->ActionSelect->trigger();
        open = p->isVisible();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(calls, 2);
    // The result holds the latest choice alone: it is replaced each time and not added to, so the
    // receiver has to take each choice in the callback.
    EXPECT_EQ(*record.Result, (std::vector<osys::Object*>{bare}));
    // The window services reach the same picker.
    EXPECT_TRUE(bool(ClientServices().SelectMaterialOrGroup));
}

// Both materials are tried in one picker run, so the refusal is seen to hit just the one in the
// closed category and not the selecting as a whole.
TEST_F(MaterialWindows, PickerRefusesAMaterialTheCategoriesDoNotPermit) {
    // The category's view right is refused from before it is saved, as the administration module
    // would answer for it.
    TAdmCategory* category = nullptr;
    // The lambda refers to the variable and not to its value. While the category is still null
    // nothing is refused, and from its creation on just the right to view it is.
    TdmAdmin::TRightsSource previous = TdmAdmin::Instance()->SetRightsSource([&category](int id, int kind) {
        return !(category && id == category->id() && kind == TdmAdmin::akView);
    });
    category = make<TAdmCategory>();
    category->SetName(QStringLiteral("Закрытые"));
    category->GetHavingObject().Add(bare);
    space.SystemPersistence()->save();
    // As one read back from the database (only a category made in this session counts as new).
    category->SetIsNew(false);
    // Restores the previous rights source when the test is left in any way, including by one of
    // the assertions below. Otherwise the refusal would reach into later tests through a lambda
    // over a dead local.
    struct Restore {
        TdmAdmin::TRightsSource& previous;
        ~Restore() { TdmAdmin::Instance()->SetRightsSource(std::move(previous)); }
    } restore{previous};
    // These two make sure that the refusal really arrives at the category and its material.
    // Without them a picker that ignores categories could not be told from a test set up wrongly.
    ASSERT_FALSE(category->GetEnabled());
    ASSERT_FALSE(bare->GetCategoriesPermited());
    TVodudoruDelectParams record;
    InitVodudoruDelectParams(record, {});
    // Both flags start with the value that fails, so a handler that does not run cannot pass. Each
    // holds whether the choice was enabled, so "hidden" must end up false.
    bool hidden = true, shown = false;
    reftest::OnShow<TfrmVodudoruDelect> on([&](TfrmVodudoruDelect* p) {
        Select(p, {bare});
        hidden = p->ActionSelect->isEnabled();
        Select(p, {mixed});
        shown = p->ActionSelect->isEnabled();
    });
    SelectMaterialOrGroup(&space, record);
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(shown);
}

// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder.
TEST_F(MaterialWindows, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    // The test is reported as skipped and not as passed, so a usual run shows that no pictures
    // were taken.
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    TMaterialList substitutes = mixed->GetSubstitutes();
    substitutes.Add(forbidden);
    substitutes.Add(bare);
    bool wizardTaken = false, managerTaken = false;
    Run(mixed, wmUpdate, nullptr, [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
        w->resize(620, 480);
        w->Wizard()->Steps().SetCurrentIndex(2);
        f->tvSubstitutions->FocusRecord(0);
        // Lets the pending layout and painting happen first, so the picture shows the resized
        // window on its new step.
        QApplication::processEvents();
        // Saving gives false if the folder does not exist or cannot be written, which fails the
        // check at the end. The folder is not created here.
        wizardTaken = w->grab().save(dir + "/material-wizard-substitutions.png");
    });
    forbidden->SetAbility(1);
    {
        reftest::OnShow<TfrmMaterialAbilityManager> on([&](TfrmMaterialAbilityManager* m) {
            m->tvAbility->FocusRecord(0);
            QApplication::processEvents();
            managerTaken = m->grab().save(dir + "/material-ability-manager.png");
        });
        // All three are applicable and have no instance that is not forbidden, so the manager
        // opens its window with three rows.
        ShowMaterialAbilityManager(list({bare, forbidden, loose}));
    }
    EXPECT_TRUE(wizardTaken);
    EXPECT_TRUE(managerTaken);
}

} // namespace
