// The context windows driven through their actions: the wizard (sizes, help, name list, duplicates in
// the group), the picker, the manager (action states by rights rows 37 and 38, edit with its lock,
// deletion through the checks, cut and paste, view mode), the deletion check and the values window.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/ModelSlots.h"
#include "Client/reference/contexts/ContextObjects.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "testsupport/QtPrinting.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace wizardtest;

namespace {

// Context groups: "Условия" with "Вода", "Воздух" and the sub-group "Температурные" with "Нагрев" and
// "Охлаждение"; "Пустая" (no parts); "Прочие" with "Закрытый", locked against deletion by another
// connection. Values: "Вода" on Сталь 20 (text and colour), on a pair and on a gluing; "Нагрев" only on
// the pair; "Охлаждение" only on the gluing; "Воздух" unused.
class Contexts : public DriverFixture {
protected:
    // The base fixture comes first because everything below builds elements in its space. The
    // windows are registered on each SetUp, since TearDown empties the service slots again. Tests
    // count on the exact set of values made here: another value on "Вода", "Нагрев" or
    // "Охлаждение" changes the tabs and rows they expect.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterContextWindows();
        // The deletion code gets the address of a fixture member, so TearDown has to take it back
        // before the fixture is destroyed.
        SetDeleteModuleManager(&modules.manager);
        conditions = named<TContextGroup>(QStringLiteral("Условия"));
        thermal = leaf<TContextGroup>(QStringLiteral("Температурные"), conditions);
        emptyGroup = named<TContextGroup>(QStringLiteral("Пустая"));
        others = named<TContextGroup>(QStringLiteral("Прочие"));
        water = leaf<TContext>(QStringLiteral("Вода"), conditions);
        air = leaf<TContext>(QStringLiteral("Воздух"), conditions);
        heat = leaf<TContext>(QStringLiteral("Нагрев"), thermal);
        cool = leaf<TContext>(QStringLiteral("Охлаждение"), thermal);
        closed = leaf<TContext>(QStringLiteral("Закрытый"), others);

        steel20 = find<TMaterial>(QStringLiteral("Сталь 20"));
        d16 = find<TMaterial>(QStringLiteral("Д16"));
        bronze = find<TMaterial>(QStringLiteral("бронза БрАЖ9-4"));
        // The domain is set on the group and not on its definitions. Two groups in different
        // domains are needed because the values window refuses favourites for a definition of the
        // supplier domain.
        auto* defs = make<TPropDefGroup>();
        defs->SetName(QStringLiteral("Свойства контекстов"));
        defs->SetPropDefDomainNative(space.GetPropDefDomain(0));
        auto* supplierDefs = make<TPropDefGroup>();
        supplierDefs->SetName(QStringLiteral("Свойства поставщиков"));
        supplierDefs->SetPropDefDomainNative(space.GetPropDefDomain(4));
        note = Def(QStringLiteral("Примечание"), 2, defs);
        colour = Def(QStringLiteral("Цвет"), 5, defs);
        // No value uses this definition here. ValuesWindowEditAndFavourites adds one itself, so
        // the objects grid of "Вода" has exactly two rows in the other tests.
        supplierNote = Def(QStringLiteral("Условия поставки"), 2, supplierDefs);
        // The pair and the gluing join the same two materials, and the gluing adds the glue. A
        // window that sorts values into tabs therefore has to tell them apart by the kind of
        // owner, not by the members.
        couple = make<TCouple>();
        couple->SetLeftMember(steel20);
        couple->SetRightMember(d16);
        gluing = make<TGluing>();
        gluing->SetLeftMember(steel20);
        gluing->SetRightMember(d16);
        gluing->SetMaterial(bronze);
        onSteel = Value(note, steel20, water, QStringLiteral("в воде"));
        colourOnSteel = Value(colour, steel20, water, QStringLiteral("clRed"), 8);
        onCouple = Value(note, couple, water, QStringLiteral("пара в воде"));
        onGluing = Value(note, gluing, water, QStringLiteral("клей в воде"));
        heatOnCouple = Value(note, couple, heat, QStringLiteral("пара при нагреве"));
        coolOnGluing = Value(note, gluing, cool, QStringLiteral("клей при охлаждении"));
        // Two saves: first the elements, then the lock, which refers to its element by id.
        space.SystemPersistence()->save();
        LockAgainstDeletion(closed);
        space.SystemPersistence()->save();
    }
    // The manager window outlives the call that showed it, so it is deleted while its space still
    // exists. Deleting is harmless when no manager was opened, as the instance is then null.
    void TearDown() override {
        delete ContextManagerInstance();
        SetLeafWizardDpiSource({});
        SetDeleteModuleManager(nullptr);
        TdmAdmin::Create();
        // The slots outlast a single test, and some tests fill them with lambdas that refer to
        // their own local variables. Emptying them here keeps a later test from calling into a
        // finished one.
        ClientServices().ContextManager = nullptr;
        ClientServices().ShowSelectContext = nullptr;
        ClientServices().ShowPropValueEditor = nullptr;
        ClientServices().AddToFavorites = nullptr;
        DriverFixture::TearDown();
    }

    // The definition gets no domain of its own; the group passed in is what places it in one.
    TPropDef* Def(const QString& name, int type, TPropDefGroup* group) {
        auto* def = make<TPropDef>();
        def->SetName(name);
        def->SetPropType(type);
        def->SetPartOf(group);
        return def;
    }
    // The format is not checked against the definition's type. A caller with a colour definition
    // has to pass 8 itself, as the default of 4 is meant for the text values.
    TPropValue* Value(TPropDef* def, TPropHavingObject* owner, TContext* context, const QString& text,
                      int format = 4) {
        auto* v = make<TPropValue>();
        v->SetPropDef(def);
        v->SetPropHavingObject(owner);
        v->SetContext(context);
        v->SetTextValue(text);
        v->SetFormatType(format);
        return v;
    }
    // A lock held by another connection makes the element's lockedDelete true.
    void LockAgainstDeletion(osys::Object* object) {
        // The root and the first connection share the public id "мы", while the lock belongs to
        // "они"; that difference makes the lock a foreign one. Lock type 8 equals the mode the
        // manager asks for when it deletes. Each call adds another root and two more connections,
        // and the fixture calls it once.
        auto* root = make<TRDRoot>();
        root->SetPublicID(QStringLiteral("мы"));
        auto* mine = make<TConnection>();
        mine->SetPublicID(QStringLiteral("мы"));
        auto* theirs = make<TConnection>();
        theirs->SetPublicID(QStringLiteral("они"));
        auto* lock = make<TLock>();
        lock->SetConnection(theirs);
        lock->SetLockType(8);
        lock->SetId(QString::number(object->id()));
    }
    // A failed assertion leaves this helper alone, not the test that called it: the caller goes on
    // with the previous selection, so the failures reported after it may be mere consequences.
    void SelectNode(TcxBoldTreeView* tree, osys::Object* element) {
        const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(tree, element, false);
        ASSERT_TRUE(node);
        tree->SetSelected(node);
    }
    // Runs the manager with the step on its window.
    void RunManager(bool editable, std::function<void(TfrmContextManager*)> step) {
        // The hook has to exist before the window is shown. Checking that it ran matters because a
        // window that never opened would skip every expectation inside the step and the test would
        // still pass.
        reftest::OnShow<TfrmContextManager> on(std::move(step));
        ShowContextManager(&space, editable);
        EXPECT_TRUE(on.ran);
    }
    // Returns the picker's own answer: the context chosen with ActionSelect, or the current one
    // passed in when the window is closed without choosing.
    TContext* RunPicker(TContext* current, bool withCreation, std::function<void(TfrmSelectContext*)> step) {
        reftest::OnShow<TfrmSelectContext> on(std::move(step));
        TContext* result = ShowSelectContext(&space, current, withCreation);
        EXPECT_TRUE(on.ran);
        return result;
    }
    // Whether the space holds a live element of the class with the name.
    bool Exists(const char* className, const QString& name) {
        // Searches by name instead of looking at a stored pointer, because an element whose
        // deletion has been saved is gone from the space. The cast requires a class derived from
        // TAbsTreeElement, so pass no other class name.
        for (osys::Object* o : space.GetSystem()->extent(cls(className)))
            if (!o->isDeleted() && static_cast<TAbsTreeElement*>(o)->GetName() == name)
                return true;
        return false;
    }
    // What the undo manager told its callback while the action ran.
    std::vector<int> UndoKinds(const std::function<void()>& action) {
        // The callback writes into this local vector, so it is removed before the function
        // returns. Any callback set earlier is replaced and not put back.
        std::vector<int> kinds;
        space.UndoManager()->SetCallback([&kinds](void*, TUndoManager*, int kind) { kinds.push_back(kind); },
                                         nullptr);
        action();
        space.UndoManager()->SetCallback({}, nullptr);
        return kinds;
    }
    // Captions come in tab order, so comparing the whole list checks the order of the tabs as well
    // as their presence.
    static QStringList Tabs(QTabWidget* tabs) {
        QStringList list;
        for (int i = 0; i < tabs->count(); ++i)
            list << tabs->tabText(i);
        return list;
    }
    // Reads top-level rows in the order shown and ignores nested ones. Comparisons with a list
    // thus depend on the row order too.
    static QStringList Column(QTreeWidget* grid, int column) {
        QStringList list;
        for (int i = 0; i < grid->topLevelItemCount(); ++i)
            list << grid->topLevelItem(i)->text(column);
        return list;
    }

    testsupport::ModuleRecorder modules;
    TContextGroup *conditions = nullptr, *thermal = nullptr, *emptyGroup = nullptr, *others = nullptr;
    TContext *water = nullptr, *air = nullptr, *heat = nullptr, *cool = nullptr, *closed = nullptr;
    TMaterial *steel20 = nullptr, *d16 = nullptr, *bronze = nullptr;
    TPropDef *note = nullptr, *colour = nullptr, *supplierNote = nullptr;
    TCouple* couple = nullptr;
    TGluing* gluing = nullptr;
    TPropValue *onSteel = nullptr, *colourOnSteel = nullptr, *onCouple = nullptr, *onGluing = nullptr,
               *heatOnCouple = nullptr, *coolOnGluing = nullptr;
};

// ---- The wizard ----

TEST_F(Contexts, WizardSizesHelpAndNameList) {
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        // The number is captured by value because the source stays installed after the loop. The
        // name list part below therefore runs at 120, and TearDown removes the source.
        SetLeafWizardDpiSource([dpi] { return dpi; });
        QSize insertSize, editSize;
        std::vector<int> help;
        {
            // The enclosing block ends this hook's life before the second wizard opens, so the
            // insert step cannot run on the edit wizard.
            reftest::OnWizard<TfrmContextWizard> on([&](TfrmContextWizard*, TkxWizardForm* w) {
                insertSize = w->minimumSize();
                w->Wizard()->OnShowHelp = [&help](int c) { help.push_back(c); };
                w->ActionHelp->trigger();
            });
            ShowContextWizard(&space, nullptr, Params(wmInsert, conditions));
        }
        {
            reftest::OnWizard<TfrmContextWizard> on([&](TfrmContextWizard*, TkxWizardForm* w) {
                editSize = w->minimumSize();
                w->Wizard()->OnShowHelp = [&help](int c) { help.push_back(c); };
                w->ActionHelp->trigger();
            });
            ShowContextWizard(&space, water, Params(wmUpdate));
        }
        // The minimum sizes are chosen per DPI, not scaled: multiplying the insert width 450 by
        // 120/96 would give about 562, yet 400 is expected. Insert and edit also differ in height,
        // 400 against 330 at 96 DPI and 400 against 365 at 120.
        EXPECT_EQ(insertSize, dpi == 96 ? QSize(450, 400) : QSize(400, 400));
        EXPECT_EQ(editSize, dpi == 96 ? QSize(450, 330) : QSize(400, 365));
        // The insert wizard asks for help 14 and the edit wizard for 714. The list is new on each
        // pass, so its length also proves that each trigger asked once.
        EXPECT_EQ(help, (std::vector<int>{14, 714}));
    }
    // The name list offers the contexts' names; a new name is stored under the chosen group.
    QStringList offered;
    QString title;
    reftest::OnWizard<TfrmContextWizard> on([&](TfrmContextWizard* f, TkxWizardForm* w) {
        // The step relies on the name field being a combo box and stops here otherwise, before the
        // list is read or a name typed.
        auto* combo = qobject_cast<QComboBox*>(f->edName);
        ASSERT_TRUE(combo);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        // Caption and list are copied out while the wizard is open, since OK ends it on success.
        title = w->Wizard()->Caption();
        combo->setEditText(QStringLiteral("Масло"));
        w->ActionOK->trigger();
    });
    TContext* made = ShowContextWizard(&space, nullptr, Params(wmInsert, thermal));
    ASSERT_TRUE(made);
    // The wizard was given no element, only the group in its parameters, so the parent has to come
    // from there.
    EXPECT_EQ(made->GetPartOf(), thermal);
    EXPECT_EQ(title, QStringLiteral("Добавление контекста"));
    // The target group holds just "Нагрев" and "Охлаждение", so finding all five names shows that
    // the list is drawn from every group of the fixture.
    for (const char* name : {"Вода", "Воздух", "Нагрев", "Охлаждение", "Закрытый"})
        EXPECT_TRUE(offered.contains(QString::fromUtf8(name))) << name;
}

TEST_F(Contexts, DuplicateNamesInTheChosenGroupIgnoringCase) {
    // A refused name is one the chosen group already holds once spaces are trimmed and letter case
    // ignored. The same name in another group is accepted.
    struct Case {
        const char* name;
        const char* typed;
        TContextGroup* group;
        bool refused;
    };
    // The accepted cases leave their contexts in the space for the cases after them. The third one
    // puts a second "Вода" under "Температурные", which does not clash with the last case in
    // "Условия".
    const Case cases[] = {
        {"same group, Cyrillic letter case", "вОДА", conditions, true},
        {"trimmed", "  Воздух ", conditions, true},
        {"another group takes the name", "Вода", thermal, false},
        {"quotes and %s are plain text", "Вода \"%s\"", conditions, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorded messages on each pass lets the check below demand exactly one
        // message per refusal.
        dialogs.Clear();
        // No declines the offer to show the existing context, which leaves the wizard open on the
        // refused name. Cases that are accepted do not depend on this answer.
        dialogs.Answer(mrNo);
        bool stayed = false;
        reftest::OnWizard<TfrmContextWizard> on([&](TfrmContextWizard* f, TkxWizardForm* w) {
            qobject_cast<QComboBox*>(f->edName)->setEditText(QString::fromUtf8(c.typed));
            w->ActionOK->trigger();
            // Read straight after OK: an accepted name has closed the window by then, a refused
            // one has not.
            stayed = w->isVisible();
        });
        TContext* made = ShowContextWizard(&space, nullptr, Params(wmInsert, c.group));
        EXPECT_EQ(stayed, c.refused);
        EXPECT_EQ(made == nullptr, c.refused);
        if (c.refused) {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1);
            // The question quotes what was typed, trimmed but in its own letter case: "вОДА" stays
            // "вОДА" although the existing context is "Вода", and "  Воздух " appears as "Воздух".
            EXPECT_EQ(dialogs.MessageTexts().first(),
                      QStringLiteral("Контекст \"%1\" уже присутствует в выбранной группе.\n"
                                     "Показать указанный контекст в справочнике?")
                          .arg(QString::fromUtf8(c.typed).trimmed()));
        }
    }
}

// ---- The picker ----

TEST_F(Contexts, PickerChoosesAContextOrAnswersTheCurrentOne) {
    TContext* chosen = RunPicker(water, false, [&](TfrmSelectContext* w) {
        // The picker opens with the passed context focused, so the tests can tell a real choice
        // from the starting one.
        EXPECT_EQ(w->FocusedContext(), water);
        EXPECT_FALSE(w->ActionNewGroup->isVisible());
        EXPECT_FALSE(w->ActionNewContext->isVisible());
        EXPECT_EQ(w->GetHelpContext(), 15);
        // A group: nothing to choose, its objects cannot be listed.
        SelectNode(w->tvContexts, thermal);
        EXPECT_FALSE(w->ActionSelect->isEnabled());
        EXPECT_FALSE(w->ActionObjects->isEnabled());
        EXPECT_TRUE(w->ActionInform->isEnabled());
        SelectNode(w->tvContexts, heat);
        EXPECT_TRUE(w->ActionSelect->isEnabled());
        EXPECT_TRUE(w->ActionObjects->isEnabled());
        w->ActionSelect->trigger();
    });
    // "Нагрев" differs from the current "Вода", so this answer can come only from the selection
    // made in the step.
    EXPECT_EQ(chosen, heat);
    // Closed without choosing: the current one.
    EXPECT_EQ(RunPicker(water, true,
                        [&](TfrmSelectContext* w) {
                            EXPECT_TRUE(w->ActionNewGroup->isVisible());
                            EXPECT_TRUE(w->ActionNewContext->isVisible());
                            // Focus is moved away from the current context before closing, which
                            // shows that focusing an element is not yet choosing it.
                            SelectNode(w->tvContexts, air);
                            w->btnClose->click();
                        }),
              water);
}

TEST_F(Contexts, PickerCreatesAContextAndListsItsValues) {
    // "Новый контекст..." under the focused group through the wizard; the new context is focused.
    TContext* chosen = RunPicker(water, true, [&](TfrmSelectContext* w) {
        SelectNode(w->tvContexts, thermal);
        // The wizard opens from inside the picker's step, so its hook has to be set up here,
        // before the action is triggered.
        reftest::OnWizard<TfrmContextWizard> wizard([](TfrmContextWizard* f, TkxWizardForm* ww) {
            qobject_cast<QComboBox*>(f->edName)->setEditText(QStringLiteral("Пар"));
            ww->ActionOK->trigger();
        });
        w->ActionNewContext->trigger();
        EXPECT_TRUE(wizard.ran);
        ASSERT_TRUE(w->FocusedContext());
        EXPECT_EQ(w->FocusedContext()->GetName(), QStringLiteral("Пар"));
        // Nobody told the wizard the group; the picker took it from the focused node
        // "Температурные".
        EXPECT_EQ(w->FocusedContext()->GetPartOf(), thermal);
        w->ActionSelect->trigger();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetName(), QStringLiteral("Пар"));
    // "Объекты с указанным контекстом" opens the values window, editable only with creation.
    for (bool withCreation : {true, false}) {
        SCOPED_TRACE(withCreation);
        // The flag starts with the opposite of the expected value, so the comparison fails if the
        // values window never opens to set it.
        bool shown = false, editable = !withCreation;
        RunPicker(water, withCreation, [&](TfrmSelectContext* w) {
            reftest::OnShow<TfrmContextProperties> values([&](TfrmContextProperties* v) {
                shown = true;
                // The move action stands in for editability: ValuesWindowEditAndFavourites checks
                // that it is hidden when the window is opened without editing.
                editable = v->ActionMove->isVisible();
            });
            w->ActionObjects->trigger();
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(editable, withCreation);
    }
}

TEST_F(Contexts, PickerViewSwitchesAndSearchOfKind9) {
    RunPicker(water, true, [&](TfrmSelectContext* w) {
        // The description panel starts visible and follows the focused context. isVisibleTo asks
        // about the panel itself relative to the window, so hiding by the action is what gets
        // measured.
        EXPECT_TRUE(w->Description->isVisibleTo(w));
        EXPECT_EQ(w->Description->GetOwnerObject(), water);
        w->ActionShowDescription->trigger();
        EXPECT_FALSE(w->Description->isVisibleTo(w));
        w->ActionShowToolbar->trigger();
        EXPECT_FALSE(w->tbMain->isVisibleTo(w));
        SelectNode(w->tvContexts, conditions);
        // Upper case and only the start of the word: the search has to ignore case and accept part
        // of a name. It begins at "Условия" and has to descend into the sub-group to reach
        // "Охлаждение".
        w->sbSearch->SetText(QStringLiteral("ОХЛАЖ"));
        w->sbSearch->ButtonItem(btNext)->trigger();
        EXPECT_EQ(w->FocusedContext(), cool);
        // The search leaves its settings in the explorer of the space, where they are read back
        // after the step to the next match.
        EXPECT_EQ(space.TreeExplorer()->GetContext(), 9);
        EXPECT_EQ(space.TreeExplorer()->Flags(), 16);
    });
}

// ---- The manager ----

TEST_F(Contexts, ManagerActionStatesByElementAndRights) {
    // Rows are turned into their ids because the rights source is asked by id, not by row number.
    const int row37 = RightsRow(37).id, row38 = RightsRow(38).id;
    struct Case {
        const char* name;
        int refusedRow; // -1: every right
    };
    for (const Case& r :
         {Case{"all rights", -1}, Case{"row 37 refused", row37}, Case{"row 38 refused", row38}}) {
        SCOPED_TRACE(r.name);
        // Refuses a single id and grants the rest; -1 stands for no refusal. The id is copied into
        // the lambda, as the source stays installed after the pass that set it.
        TdmAdmin::Create().SetRightsSource([refused = r.refusedRow](int id, int) { return id != refused; });
        // Row 37 governs groups and row 38 contexts. With row 37 refused, "Пустая" can be neither
        // edited nor deleted while "Вода" still allows both.
        const bool groups = r.refusedRow != row37, contexts = r.refusedRow != row38;
        RunManager(true, [&](TfrmContextManager* w) {
            struct Row {
                osys::Object* element;
                bool edit, del;
            };
            // "Условия" has parts, so deletion is off for it whatever the rights, while "Пустая"
            // follows the group right. The two creation actions depend on the rights and not on
            // the selected element.
            for (const Row& row : {Row{conditions, groups, false}, Row{emptyGroup, groups, groups},
                                   Row{water, contexts, contexts}}) {
                SelectNode(w->tvContexts, row.element);
                SCOPED_TRACE(static_cast<TAbsTreeElement*>(row.element)->GetName().toStdString());
                EXPECT_EQ(w->ActionEdit->isEnabled(), row.edit);
                EXPECT_EQ(w->ActionCut->isEnabled(), row.edit);
                EXPECT_EQ(w->ActionDelete->isEnabled(), row.del);
                EXPECT_EQ(w->ActionNewGroup->isEnabled(), groups);
                EXPECT_EQ(w->ActionNewContext->isEnabled(), contexts);
            }
        });
    }
}

TEST_F(Contexts, ManagerEditLocksAndAlwaysUnlocks) {
    // The edit dialog as the business objects reach it: the second one raises.
    std::vector<osys::Object*> edited;
    // The slot is shared beyond this test and the replacement refers to a local vector, so the
    // previous function is kept and put back after the run.
    const auto previous = ModelSlots().EditObject;
    ModelSlots().EditObject = [&edited](osys::Object* o, const TDialogSettings*) -> bool {
        edited.push_back(o);
        if (edited.size() == 2)
            throw std::runtime_error("the edit dialog failed");
        return true;
    };
    RunManager(true, [&](TfrmContextManager* w) {
        SelectNode(w->tvContexts, water);
        // Drops what opening and selecting may have recorded, so the list checked below holds the
        // calls of the three edit attempts alone.
        space.calls.clear();
        w->ActionEdit->trigger(); // edited
        w->ActionEdit->trigger(); // the dialog raises: shown, not raised into the window
        // Any answer but 0 is used here as a refused lock; it is set back to 0 once the attempt is
        // over.
        space.lockAnswer = 5;
        w->ActionEdit->trigger(); // refused: nothing opens
        space.lockAnswer = 0;
        EXPECT_EQ(w->FocusedContext(), water);
    });
    ModelSlots().EditObject = previous;
    EXPECT_EQ(edited.size(), 2u);
    // The first two pairs are the edit that succeeded and the one that raised: the lock is
    // released either way. The last lock was refused, so nothing is held and no unlock follows.
    EXPECT_EQ(space.CallNames(), (QStringList{"lock", "unlock", "lock", "unlock", "lock"}));
    // Editing locks with mode 4, deletion with mode 8; the deletion test checks the other one.
    EXPECT_EQ(space.calls[0].mode, 4);
    // The exception's text is the single message, so the refused lock raised no dialog here.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"the edit dialog failed"});
}

TEST_F(Contexts, ManagerDeletesThroughTheChecks) {
    // A context asked through the check: No keeps it, Yes deletes it in one undo step.
    RunManager(true, [&](TfrmContextManager* w) {
        SelectNode(w->tvContexts, air);
        dialogs.Answer(mrNo);
        // Reset after the selection so that the first recorded call is the deletion's own lock.
        space.calls.clear();
        w->ActionDelete->trigger();
        EXPECT_FALSE(air->isDeleted());
        // Answering No still releases the lock taken for the deletion.
        EXPECT_EQ(space.CallNames(), (QStringList{"lock", "unlock"}));
        EXPECT_EQ(space.calls[0].mode, 8);
        dialogs.Answer(mrYes);
        // The action is wrapped to count undo blocks: exactly one begin and one update are
        // expected, and level 0 afterwards means that no block was left open.
        const std::vector<int> kinds = UndoKinds([&] { w->ActionDelete->trigger(); });
        // Written at once: the deleted object is gone from the space.
        EXPECT_FALSE(Exists("Context", QStringLiteral("Воздух")));
        // One block of its own, written at once.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(unBeginChanges)), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(unAfterUpdate)), 1);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        // An empty group goes through the group check.
        SelectNode(w->tvContexts, emptyGroup);
        dialogs.Answer(mrYes);
        w->ActionDelete->trigger();
        EXPECT_FALSE(Exists("ContextGroup", QStringLiteral("Пустая")));
    });
    // Looks for the text among all messages, because the refused question, the repeated one and
    // the group's question were recorded in the same run.
    EXPECT_TRUE(dialogs.MessageTexts().contains(QStringLiteral("Удалить объект\n\n\"Воздух\"?")));
}

TEST_F(Contexts, ManagerCutAndPasteMovesAContext) {
    RunManager(true, [&](TfrmContextManager* w) {
        SelectNode(w->tvContexts, air);
        // Cutting only marks the context; it is the paste that changes the parent from "Условия"
        // to "Пустая".
        w->ActionCut->trigger();
        SelectNode(w->tvContexts, emptyGroup);
        ASSERT_TRUE(w->ActionPaste->isEnabled());
        w->ActionPaste->trigger();
        EXPECT_EQ(air->GetPartOf(), emptyGroup);
        EXPECT_EQ(w->FocusedContext(), air);
        // The cut is used up by one paste, so the same context cannot be pasted a second time
        // without cutting again.
        EXPECT_FALSE(w->ActionPaste->isEnabled());
    });
}

TEST_F(Contexts, ManagerViewModeAndTheSingleInstance) {
    TfrmContextManager* first = nullptr;
    RunManager(false, [&](TfrmContextManager* w) {
        // Kept to compare addresses in the second run, where the same window has to come back.
        first = w;
        // View mode hides the changing actions instead of greying them out, while the information
        // action stays.
        for (QAction* a : {w->ActionEdit, w->ActionDelete, w->ActionCut, w->ActionPaste, w->ActionNewGroup,
                           w->ActionNewContext})
            EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_TRUE(w->ActionInform->isVisible());
    });
    // Opening for editing has to switch the existing view-mode window over, not build a second
    // one.
    RunManager(true, [&](TfrmContextManager* w) {
        EXPECT_EQ(w, first); // reused
        SelectNode(w->tvContexts, water);
        EXPECT_TRUE(w->ActionEdit->isVisible());
        EXPECT_TRUE(w->ActionEdit->isEnabled());
        // The request turns editing off and leaves the window in place, and the selected context's
        // edit action goes both invisible and disabled.
        w->TrackedFormNotify(1); // a close request: view mode
        EXPECT_FALSE(w->Editable());
        EXPECT_FALSE(w->ActionEdit->isVisible());
        EXPECT_FALSE(w->ActionEdit->isEnabled());
    });
    // Deleting the window has to reset the stored instance, otherwise the next call would reuse a
    // destroyed one.
    delete ContextManagerInstance();
    EXPECT_EQ(ContextManagerInstance(), nullptr);
    RunManager(true, [&](TfrmContextManager* w) { EXPECT_TRUE(w->Editable()); });
    // Checked for presence, not against the old address, which a new window may happen to get
    // again. The instance remaining after the run is why TearDown deletes it.
    EXPECT_NE(ContextManagerInstance(), nullptr);
}

TEST_F(Contexts, CatalogueWindowSlotsOpenTheRealWindows) {
    // Nothing in this test fills the slots; the fixture's SetUp did. Without these assertions an
    // empty slot would be called below.
    ASSERT_TRUE(ClientServices().ContextManager);
    ASSERT_TRUE(ClientServices().ShowSelectContext);
    {
        reftest::OnShow<TfrmContextManager> on([](TfrmContextManager* w) { EXPECT_TRUE(w->Editable()); });
        TClientServices::TWindowArgs args;
        args.editing = true;
        ClientServices().ContextManager(args);
        EXPECT_TRUE(on.ran);
    }
    reftest::OnShow<TfrmSelectContext> on([&](TfrmSelectContext* w) {
        SelectNode(w->tvContexts, cool);
        w->ActionSelect->trigger();
    });
    // "Вода" is passed as the current context, so getting "Охлаждение" back proves that the slot
    // hands on the picker's answer.
    EXPECT_EQ(ClientServices().ShowSelectContext(&space, water, false), cool);
}

// ---- The deletion check ----

TEST_F(Contexts, CanDeleteContextShowsWhatUsesIt) {
    struct Case {
        const char* name;
        TContext* context;
        QStringList tabs; // the visible tab: "" when the question is asked instead
        bool tabBar;
        QStringList properties;
    };
    // Gluing values count as pair values in this check: "Охлаждение" has its only value on the
    // gluing and still lands on the pairs tab. The tab bar shows only if both tabs have rows, as
    // for "Вода"; its objects tab is in front and gives the two properties.
    const std::vector<Case> cases = {
        {"used by objects and pairs", water, {"Свойства объектов"}, true, {"Примечание", "Цвет"}},
        {"used only by pair values", heat, {"Свойства пар объектов"}, false, {"Примечание"}},
        {"used only by gluing values (pairs too)", cool, {"Свойства пар объектов"}, false, {"Примечание"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString current;
        bool tabBar = false;
        QStringList properties;
        reftest::OnShow<TfrmCanDeleteContext> on([&](TfrmCanDeleteContext* w) {
            current = w->pcValues->tabText(w->pcValues->currentIndex());
            tabBar = w->pcValues->tabBar()->isVisibleTo(w);
            // The grid is the current tab's page itself, so the properties compared belong to the
            // tab in front.
            auto* grid = qobject_cast<QTreeWidget*>(w->pcValues->currentWidget());
            properties = Column(grid, 2);
            EXPECT_EQ(w->GetHelpContext(), 1);
            w->btnOK->click();
        });
        // Being in use does not forbid deletion: the window lists the uses, and OK answers yes.
        EXPECT_TRUE(CanDeleteContext(c.context));
        EXPECT_EQ(current, c.tabs.first());
        EXPECT_EQ(tabBar, c.tabBar);
        EXPECT_EQ(properties, c.properties);
    }
    // Cancel answers no; an unused context asks the standard question; none or deleted: false.
    {
        reftest::OnShow<TfrmCanDeleteContext> on([](TfrmCanDeleteContext* w) { w->btnCancel->click(); });
        EXPECT_FALSE(CanDeleteContext(water));
    }
    dialogs.Answer(mrYes);
    // With no values to list, the window is skipped and the answer comes from the message box.
    EXPECT_TRUE(CanDeleteContext(air));
    EXPECT_EQ(dialogs.MessageTexts().last(), QStringLiteral("Удалить объект\n\n\"Воздух\"?"));
    EXPECT_FALSE(CanDeleteContext(nullptr));
    // Deleted without a save, so the pointer still leads to an element marked as deleted, which is
    // the case the next line needs.
    air->deleteObject();
    EXPECT_FALSE(CanDeleteContext(air));
}

// ---- The values window ----

TEST_F(Contexts, ValuesWindowTabsPerData) {
    struct Case {
        const char* name;
        TContext* context;
        QStringList tabs;
    };
    // Unlike the deletion check, this window gives gluings a tab of their own. Tabs without values
    // are left out, and the first one present is active: for "Охлаждение" that is the gluings tab.
    const std::vector<Case> cases = {
        {"all three", water, {"Свойства объектов", "Свойства клеевых соединений", "Свойства пар объектов"}},
        {"pairs only", heat, {"Свойства пар объектов"}},
        {"gluings only", cool, {"Свойства клеевых соединений"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tabs;
        QString active;
        reftest::OnShow<TfrmContextProperties> on([&](TfrmContextProperties* w) {
            tabs = Tabs(w->pcValues);
            active = w->pcValues->tabText(w->pcValues->currentIndex());
            EXPECT_EQ(w->GetHelpContext(), 16);
        });
        ShowContextObjects(&space, true, c.context);
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(active, c.tabs.first());
    }
    // The objects grid: the value's text, a colour as a swatch; the gluings grid names the glue.
    reftest::OnShow<TfrmContextProperties> on([&](TfrmContextProperties* w) {
        // Column 2 means different things per grid: the definition's name for objects, the glue
        // for gluings.
        EXPECT_EQ(Column(w->tvObjects, 2), (QStringList{"Примечание", "Цвет"}));
        EXPECT_EQ(w->tvObjects->topLevelItem(0)->text(3), QStringLiteral("в воде"));
        // Row 1 is the colour value, shown through the decoration role and not judged by its text.
        EXPECT_TRUE(w->tvObjects->topLevelItem(1)->data(3, Qt::DecorationRole).isValid());
        EXPECT_EQ(Column(w->tvGluings, 2), QStringList{"бронза БрАЖ9-4"});
        EXPECT_EQ(TfrmContextProperties::CellObject(w->tvGluings, 0, 2), bronze);
    });
    ShowContextObjects(&space, true, water);
}

TEST_F(Contexts, ValuesMoveToAnotherContext) {
    // To another context: every selected value of the grid; to the same one and to a locked one: nothing.
    struct Case {
        const char* name;
        TContext* target;
        bool moved;
        std::vector<int> notified;
    };
    const std::vector<Case> cases = {
        {"another context", air, true, {}},
        {"the same context", water, false, {}},
        {"a context locked against deletion", closed, false, {1}},
    };
    // Guards the third case: were the fixture's lock not effective, "Закрытый" would be just
    // another target and the refusal would go untested.
    ASSERT_TRUE(closed->GetLockedDelete());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case moves both values to "Воздух", so each pass puts them back before the
        // window opens.
        onSteel->SetContext(water);
        colourOnSteel->SetContext(water);
        space.notified.clear();
        reftest::OnShow<TfrmContextProperties> on([&](TfrmContextProperties* w) {
            // Selects both object values, the text and the colour; they have to move together.
            w->tvObjects->selectAll();
            // The move opens the picker from within this window's step, so the picker's hook is
            // nested here and has to be set before the action.
            reftest::OnShow<TfrmSelectContext> picker([&](TfrmSelectContext* p) {
                EXPECT_EQ(p->FocusedContext(), water);
                EXPECT_FALSE(p->ActionNewContext->isVisible());
                SelectNode(p->tvContexts, c.target);
                p->ActionSelect->trigger();
            });
            ASSERT_TRUE(w->ActionMove->isEnabled());
            w->ActionMove->trigger();
            EXPECT_TRUE(picker.ran);
            // "Вода" starts with three tabs. Moving both object values empties the objects tab,
            // which leaves gluings and pairs, hence 2; a move that did not happen keeps 3.
            EXPECT_EQ(Tabs(w->pcValues).size(), c.moved ? 2 : 3);
        });
        // The whole life of the window is watched, so a block opened by merely showing it would be
        // counted too.
        const std::vector<int> kinds = UndoKinds([&] { ShowContextObjects(&space, true, water); });
        // A move is one block of its own, written at once; nothing moved opens none.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(unBeginChanges)), c.moved ? 1 : 0);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(unAfterUpdate)), c.moved ? 1 : 0);
        EXPECT_EQ(onSteel->GetContext(), c.moved ? c.target : water);
        EXPECT_EQ(colourOnSteel->GetContext(), c.moved ? c.target : water);
        // This value sits in another grid, so the selection in the objects grid must not carry it
        // along.
        EXPECT_EQ(onCouple->GetContext(), water);
        // The locked target is reported to the user's side once, whereas choosing the same context
        // passes without notice.
        EXPECT_EQ(space.notified, c.notified);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
}

TEST_F(Contexts, ValuesWindowEditAndFavourites) {
    std::vector<std::pair<TPropValue*, quint8>> opened;
    QStringList favourites;
    // Adds a third row to the objects grid, the one whose definition belongs to the supplier
    // domain.
    Value(supplierNote, steel20, water, QStringLiteral("по заказу"));
    reftest::OnShow<TfrmContextProperties> empty([&](TfrmContextProperties* w) {
        EXPECT_FALSE(w->ActionEdit->isEnabled());
        EXPECT_FALSE(w->ActionFavorites->isEnabled());
    });
    // Shown before this test fills the editor and favourites slots, when both actions are expected
    // to be disabled.
    ShowContextObjects(&space, true, water);
    // Records what the window asks for and returns the value as if the editor had been confirmed.
    // The flags are checked after the run.
    ClientServices().ShowPropValueEditor = [&opened](TObjectSpace*, const TPropValueDialogMode& mode,
                                                     TPropValue* value, TPropValueEditorSettings& settings,
                                                     TPropHavingObject*) {
        EXPECT_EQ(mode.Mode, 1);
        opened.push_back({value, settings.Flags});
        return value;
    };
    ClientServices().AddToFavorites = [&favourites](const QString& text, int, QWidget* owner) {
        EXPECT_NE(owner, nullptr); // the favourites of the window's own session
        favourites << text;
    };
    reftest::OnShow<TfrmContextProperties> on([&](TfrmContextProperties* w) {
        // One current row serves both actions, so each of them is expected to call its slot once.
        w->tvObjects->setCurrentItem(w->tvObjects->topLevelItem(0));
        w->ActionEdit->trigger();
        w->ActionFavorites->trigger();
        // The supplier-domain definition's value: no favourites.
        for (int i = 0; i < w->tvObjects->topLevelItemCount(); ++i)
            if (w->tvObjects->topLevelItem(i)->text(2) == QStringLiteral("Условия поставки"))
                w->tvObjects->setCurrentItem(w->tvObjects->topLevelItem(i));
        EXPECT_FALSE(w->ActionFavorites->isEnabled());
        // Elsewhere than the objects tab: no favourites either.
        w->pcValues->setCurrentWidget(w->tvPairs);
        EXPECT_FALSE(w->ActionFavorites->isEnabled());
    });
    ShowContextObjects(&space, true, water);
    // Stops the test if the editor was not called exactly once, as the next line reads the first
    // entry.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, pveShowPropDef);
    EXPECT_EQ(favourites.size(), 1);
    // Without editing, neither "Изменить..." nor the move shows.
    reftest::OnShow<TfrmContextProperties> view([&](TfrmContextProperties* w) {
        EXPECT_FALSE(w->ActionEdit->isVisible());
        EXPECT_FALSE(w->ActionMove->isVisible());
    });
    ShowContextObjects(&space, false, water);
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the manager on a described context.
TEST_F(Contexts, ManagerScreenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    // Skips before anything is created, so an ordinary run does none of the work below.
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // The text is kept in plain ASCII: each Cyrillic letter is its decimal code followed by a
    // question mark as the fallback, so 1047 gives "З", the first letter.
    auto* description = make<TDescription>();
    // "Значения в пресной воде при 20 °C." as the editor stores it.
    description->SetStrings(
        QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\f0\\fs20 "
                   "\\u1047?\\u1085?\\u1072?\\u1095?\\u1077?\\u1085?\\u1080?\\u1103? "
                   "\\u1074? \\u1087?\\u1088?\\u1077?\\u1089?\\u1085?\\u1086?\\u1081? "
                   "\\u1074?\\u1086?\\u1076?\\u1077? \\u1087?\\u1088?\\u1080? 20 \\u176?C.\\par}"));
    description->SetOwner(water);
    // Saved before the manager opens, so the description is already stored when the context is
    // selected.
    space.SystemPersistence()->save();
    bool taken = false;
    RunManager(true, [&](TfrmContextManager* w) {
        w->resize(640, 420);
        w->tvContexts->expandAll();
        SelectNode(w->tvContexts, water);
        // Lets pending events run so that the tree and the description are laid out and painted
        // before the picture is grabbed.
        QTest::qWait(300);
        // Saving answers false when the file cannot be written, and the check after the run turns
        // that into a failure.
        taken = w->grab().save(dir + "/context-manager.png");
    });
    EXPECT_TRUE(taken);
}

} // namespace
