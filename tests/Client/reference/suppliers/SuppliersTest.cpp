// The supplier wizard and picker driven through their windows: sizes, help, summary and status line; the
// duplicate check over every group; "Выбрать" as a table of selections; the actions by rights row 45; a
// supplier created from the picker inside a cancelled run; the search over the supplier tree.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/reference/suppliers/SupplierWindows.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "testsupport/QtPrinting.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

using namespace wizardtest;

namespace {

// Keeps the order of the list, so tests compare order as well as content. The cast is unchecked:
// the list must hold tree elements only.
QStringList Names(const std::vector<osys::Object*>& list) {
    QStringList names;
    for (osys::Object* o : list)
        names << static_cast<TAbsTreeElement*>(o)->GetName();
    return names;
}

// The driver fixture's suppliers (Bolt, Cable, ABC in "Поставщики", Bolt again in "Прочие") with two
// levels of sub-groups, Cyrillic names and an empty group:
//   Поставщики / Отечественные: "Альфа", "Бета"; Отечественные / Уральские: "Гамма"; "Пустая" (empty).
class Suppliers : public DriverFixture {
protected:
    // The base runs first because the group and the space used below come from it. The windows are
    // registered before a test opens one, through the dispatch or through the services.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterSupplierWindows();
        domestic = leaf<TSupplierGroup>(QStringLiteral("Отечественные"), suppliers);
        // A second level under the first one, so that "every supplier at any depth" is tested
        // deeper than direct children.
        ural = leaf<TSupplierGroup>(QStringLiteral("Уральские"), domestic);
        empty = named<TSupplierGroup>(QStringLiteral("Пустая"));
        alpha = leaf<TSupplier>(QStringLiteral("Альфа"), domestic);
        beta = leaf<TSupplier>(QStringLiteral("Бета"), domestic);
        gamma = leaf<TSupplier>(QStringLiteral("Гамма"), ural);
        // Saved so that a test starts with nothing dirty; the cancelled-run test ends by expecting
        // an empty dirty list, which unsaved fixture objects would break.
        space.SystemPersistence()->save();
    }
    // Tests here replace the DPI source and the rights source, and registration fills the wizard
    // service. These are undone before the base fixture takes the space down.
    void TearDown() override {
        SetLeafWizardDpiSource({});
        TdmAdmin::Create();
        ClientServices().ShowSupplierWizard = nullptr;
        DriverFixture::TearDown();
    }

    // Runs the supplier wizard with the step on its window; answers what it answered.
    TSupplier* RunWizard(TSupplier* supplier, quint8 mode, TSupplierGroup* parent,
                         std::function<void(TfrmSupplierWizard*, TkxWizardForm*)> step) {
        // Must exist before the wizard is opened: its constructor installs the application event
        // filter that notices the window, and its destructor removes it on return.
        reftest::OnWizard<TfrmSupplierWizard> on(std::move(step));
        TSupplier* result = ShowSupplierWizard(&space, supplier, Params(mode, parent));
        // Without this check a wizard that never showed would skip the expectations of the step
        // and the test could still pass.
        EXPECT_TRUE(on.ran);
        return result;
    }

    // Runs the picker with the step on its window.
    void RunPicker(osys::Object* current, bool withCallback, std::function<void(TfrmSupplierSelect*)> step) {
        // A test may run the picker many times, so each run starts with no recorded calls.
        chosen.clear();
        reftest::OnShow<TfrmSupplierSelect> on(std::move(step));
        TSupplierChosenProc callback;
        // Left empty, the callback also changes the window: the picker then allows a single
        // selection and hides the continued input box.
        if (withCallback)
            callback = [this](void* data, const std::vector<osys::Object*>& list) {
                // The fixture passes itself as the data argument below and expects the same
                // pointer back with each call.
                EXPECT_EQ(data, this);
                chosen.push_back(list);
            };
        ShowSupplierSelect(&space, current, callback, this);
        EXPECT_TRUE(on.ran);
        // Copied out because the filter object dies with this method. False means that the window
        // was still open when the step returned and the helper had to close it.
        pickerClosedByItself = on.closedByStep;
    }
    // Selects the elements' nodes in their order, as ctrl-clicks would.
    static void SelectInOrder(TfrmSupplierSelect* w, const std::vector<osys::Object*>& elements) {
        QModelIndexList indexes;
        for (osys::Object* element : elements) {
            // The assertion after it leaves this helper only, not the calling test, so a missing
            // node means that nothing gets selected.
            const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(w->btv, element, false);
            ASSERT_TRUE(node);
            indexes << QPersistentModelIndex(node.Index());
        }
        // Clearing drops what the picker selected on opening. The others are then added without
        // moving the current index, so the first element stays current and the order of selection
        // is the order of the list.
        w->btv->selectionModel()->setCurrentIndex(indexes.first(), QItemSelectionModel::ClearAndSelect);
        for (int i = 1; i < indexes.size(); ++i)
            w->btv->selectionModel()->select(indexes[i], QItemSelectionModel::Select);
    }

    TSupplierGroup* domestic = nullptr;
    TSupplierGroup* ural = nullptr;
    TSupplierGroup* empty = nullptr;
    TSupplier* alpha = nullptr;
    TSupplier* beta = nullptr;
    TSupplier* gamma = nullptr;
    // One entry for each call of the callback, not for each supplier: size 1 means one call that
    // handed over the whole list.
    std::vector<std::vector<osys::Object*>> chosen;
    bool pickerClosedByItself = false;
};

// ---- The wizard ----

TEST_F(Suppliers, WizardSizesAtTwoResolutions) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // Set before the windows are created. The value is captured by copy because the source
        // stays installed after this iteration, until it is replaced or TearDown clears it.
        SetLeafWizardDpiSource([dpi] { return dpi; });
        QSize insertSize, editSize;
        // The step only reads the size and leaves the window open, so the helper cancels the
        // wizard and no supplier is made.
        RunWizard(nullptr, wmInsert, suppliers,
                  [&](TfrmSupplierWizard*, TkxWizardForm* w) { insertSize = w->minimumSize(); });
        RunWizard(alpha, wmUpdate, nullptr,
                  [&](TfrmSupplierWizard*, TkxWizardForm* w) { editSize = w->minimumSize(); });
        // The insert window is the taller one: by 15 at 96 dpi (345 against 330) and by 25 at 144
        // dpi (425 against 400). The width stays 450.
        EXPECT_EQ(insertSize, dpi == 96 ? QSize(450, 345) : QSize(450, 425));
        EXPECT_EQ(editSize, dpi == 96 ? QSize(450, 330) : QSize(450, 400));
    }
}

TEST_F(Suppliers, WizardInsertsWithHelpSummaryAndStatusLine) {
    std::vector<int> help;
    QStringList summary, captions;
    QString status, report;
    std::vector<osys::Object*> reported;
    // Records the object instead of opening a report. It holds a reference to a local list, so it
    // is taken off again once the count is checked.
    SetObjectReportOpener([&reported](osys::Object* o) { reported.push_back(o); });
    TSupplier* made = RunWizard(nullptr, wmInsert, domestic, [&](TfrmSupplierWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        wizard->OnShowHelp = [&help](int context) { help.push_back(context); };
        captions << wizard->Caption() << wizard->Steps().GetItem(0)->Caption();
        EXPECT_EQ(f->edPartOf->text(), QStringLiteral("Поставщики\\Отечественные"));
        // Outer spaces must be trimmed, while the inner quotes and %s must come through unchanged
        // in the name, the summary and the status line.
        static_cast<QLineEdit*>(f->edName)->setText(QStringLiteral("  Дельта \"Урал\" %s  "));
        // Help is asked once on each page: here on the first one, which gives 920, and after Next
        // on the summary, which gives 921.
        w->ActionHelp->trigger();
        // Read on the first page, before any move, so the status line has to follow the text of
        // the field and not a stored name.
        status = w->StatusText();
        wizard->OnAdditionalClick(wizard);
        w->ActionNext->trigger(); // the summary (no properties zone in this program)
        w->ActionHelp->trigger();
        TframeSummaryPage* page = f->LeafDriver()->GetSummaryPage();
        // Leaves only this lambda. The window is then cancelled by the helper, no supplier comes
        // back, and the check after the run stops the test.
        ASSERT_TRUE(page);
        summary << SummaryRows(page);
        w->ActionOK->trigger();
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("Дельта \"Урал\" %s"));
    EXPECT_EQ(made->GetPartOf(), domestic);
    // The order matters: 920 belongs to the first page, 921 to the summary.
    EXPECT_EQ(help, (std::vector<int>{920, 921}));
    EXPECT_EQ(captions, (QStringList{"Добавление производителя/поставщика",
                                     "Введите наименование и описание производителя/поставщика"}));
    // The main section, then the properties section (empty here).
    ASSERT_EQ(summary.size(), 2);
    EXPECT_EQ(summary[0], QStringLiteral("Наименование=Дельта \"Урал\" %s"));
    EXPECT_TRUE(status.endsWith(QStringLiteral(": Дельта \"Урал\" %s")));
    EXPECT_EQ(reported.size(), 1u);
    SetObjectReportOpener({});

    // Other modes keep the default topic and the other caption.
    help.clear();
    captions.clear();
    RunWizard(alpha, wmUpdate, nullptr, [&](TfrmSupplierWizard*, TkxWizardForm* w) {
        // The handler belongs to one wizard object, so the second window needs its own; the one
        // set in the first run is not carried over.
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        captions << w->Wizard()->Steps().GetItem(0)->Caption();
        w->ActionHelp->trigger();
    });
    EXPECT_EQ(help, std::vector<int>{924});
    EXPECT_EQ(captions, QStringList{"Основные сведения"});
    // Asked directly, without a window: 922 follows the 920 and 921 seen when inserting. The next
    // line gives the same 924 that the edit window gave.
    EXPECT_EQ(SupplierWizardHelpContext(true, 2), 922);
    EXPECT_EQ(SupplierWizardHelpContext(false, 0), 924);
}

TEST_F(Suppliers, DuplicateNamesOverEveryGroupIgnoringCase) {
    struct Case {
        const char* name;
        const char* typed;
        TSupplier* edited; // none: a new supplier in "Пустая"
        bool refused;
    };
    const Case cases[] = {
        {"same name in another group", "Альфа", nullptr, true},
        {"Cyrillic letter case", "гАММА", nullptr, true},
        {"Latin letter case, trimmed", "  bolt ", nullptr, true},
        {"quotes and %s are plain text", "Альфа \"%s\"", nullptr, false},
        {"an edited supplier keeps its own name", "АЛЬФА", alpha, false},
        {"an edited supplier may not take another's", "бета", alpha, true},
    };
    // The cases share one space and their order counts. The fourth leaves a new supplier in
    // "Пустая", and the fifth renames alpha to "АЛЬФА" before the sixth edits it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case must go, since the text count below is checked for each
        // case. The answer No declines the offer to show the supplier found.
        dialogs.Clear();
        dialogs.Answer(mrNo);
        bool stayed = false;
        TSupplier* result =
            RunWizard(c.edited, c.edited ? wmUpdate : wmInsert, c.edited ? nullptr : empty,
                      [&](TfrmSupplierWizard* f, TkxWizardForm* w) {
                          static_cast<QLineEdit*>(f->edName)->setText(QString::fromUtf8(c.typed));
                          w->ActionOK->trigger();
                          // After a refusal the window is still up and the helper cancels it, so
                          // the result is null. After an accepted OK the window is gone and a
                          // supplier is returned.
                          stayed = w->isVisible();
                      });
        EXPECT_EQ(stayed, c.refused);
        EXPECT_EQ(result == nullptr, c.refused);
        if (c.refused) {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1);
            // The message quotes the typed name after trimming, not the stored one: "  bolt " is
            // reported as "bolt" although the supplier found is "Bolt".
            EXPECT_EQ(dialogs.MessageTexts().first(),
                      QStringLiteral("Производитель/поставщик \"%1\" уже присутствует в справочнике.\n"
                                     "Показать указанного производителя/поставщика?")
                          .arg(QString::fromUtf8(c.typed).trimmed()));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
    }
    // The fifth case changed the letter case of the name, and the refused sixth one did not
    // replace it with "бета".
    EXPECT_EQ(alpha->GetName(), QStringLiteral("АЛЬФА"));

    // Yes opens the found supplier's information and the name keeps the focus; Next stays too.
    std::vector<osys::Object*> informedHere;
    // Replaces the supplier editor with a recorder, so answering Yes notes the object instead of
    // opening another wizard on top of this one.
    RegisterEditor(TEditorKind::SupplierWizard, [&informedHere](osys::Object* o, const TNewObjectParams&) {
        informedHere.push_back(o);
        return o;
    });
    dialogs.Clear();
    dialogs.Answer(mrYes);
    RunWizard(nullptr, wmInsert, empty, [&](TfrmSupplierWizard* f, TkxWizardForm* w) {
        static_cast<QLineEdit*>(f->edName)->setText(QStringLiteral("ГАММА"));
        // The cases above used OK; this shows that the duplicate check also guards leaving the
        // page, so the step index must remain 0.
        w->ActionNext->trigger();
        EXPECT_EQ(w->Wizard()->Steps().CurrentIndex(), 0);
    });
    // Exactly one opening, for gamma: it is found by "ГАММА" although it lies in "Уральские" and
    // the new supplier was meant for "Пустая".
    EXPECT_EQ(informedHere, std::vector<osys::Object*>{gamma});
    // A supplier whose name contains %s was made by the fourth case, so null here shows that the
    // whole name is compared and not a part of it.
    EXPECT_EQ(FindSupplierByName(&space, QStringLiteral("%s"), nullptr), nullptr);
}

TEST_F(Suppliers, WizardOpensFromTheEditorDispatchAndTheWindowServices) {
    // Filled by the registration in SetUp. Asserted because the service is called further down.
    ASSERT_TRUE(ClientServices().ShowSupplierWizard);
    QString seen;
    const auto look = [&seen](TfrmSupplierWizard* f, TkxWizardForm*) {
        seen = static_cast<QLineEdit*>(f->edName)->text();
    };
    {
        // Each filter lives in its own block, so the first is removed before the second window
        // opens.
        reftest::OnWizard<TfrmSupplierWizard> on(look);
        EditObject(beta);
    }
    // The two openings use different suppliers, so a value left from the first could not satisfy
    // the second check.
    EXPECT_EQ(seen, QStringLiteral("Бета"));
    {
        reftest::OnWizard<TfrmSupplierWizard> on(look);
        ClientServices().ShowSupplierWizard(&space, gamma, Params(wmInform));
    }
    EXPECT_EQ(seen, QStringLiteral("Гамма"));
}

// ---- The picker ----

TEST_F(Suppliers, SelectHandsTheSuppliersOfTheSelection) {
    struct Case {
        const char* name;
        std::vector<osys::Object*> selection;
        QStringList handed; // empty: the callback is not called
    };
    const std::vector<Case> cases = {
        {"a supplier", {beta}, {"Бета"}},
        {"a group: every supplier at any depth", {domestic}, {"Альфа", "Бета", "Гамма"}},
        {"a nested group", {ural}, {"Гамма"}},
        {"an empty group", {empty}, {}},
        {"a supplier with the group that holds it: once each", {gamma, domestic}, {"Гамма", "Альфа", "Бета"}},
    };
    // Every case runs with and without continued input: the suppliers handed over must be the
    // same, and only the fate of the window differs.
    for (bool continued : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (continued ? " (continued)" : ""));
            bool stillOpen = false;
            RunPicker(c.selection.front(), true, [&](TfrmSupplierSelect* w) {
                // Asks about visibility relative to the window, so the answer does not depend on
                // whether the window itself is on screen.
                EXPECT_TRUE(w->cbContinuedSelect->isVisibleTo(w));
                EXPECT_EQ(w->btv->selectionMode(), QAbstractItemView::ExtendedSelection);
                w->cbContinuedSelect->setChecked(continued);
                SelectInOrder(w, c.selection);
                w->ActionSelect->trigger();
                stillOpen = w->isVisible();
            });
            // Holds for the empty group too: without continued input the window closes even though
            // there is nothing to hand over.
            EXPECT_EQ(stillOpen, continued);
            if (c.handed.isEmpty()) {
                EXPECT_TRUE(chosen.empty());
            } else {
                ASSERT_EQ(chosen.size(), 1u);
                // Order is checked. A group gives its own suppliers before those of its
                // sub-groups. With gamma selected before its outer group, "Гамма" comes first and
                // is not repeated when the group is expanded: "Гамма", "Альфа", "Бета".
                EXPECT_EQ(Names(chosen[0]), c.handed);
            }
        }

    // Nothing focused: "Выбрать" is disabled and the window stays.
    RunPicker(nullptr, true, [&](TfrmSupplierSelect* w) {
        // The current index and the selection are separate states of the view, so both are
        // emptied.
        w->btv->setCurrentIndex({});
        w->btv->clearSelection();
        // Called here so that the checks read states computed after the selection was emptied.
        w->UpdateActions();
        EXPECT_FALSE(w->ActionSelect->isEnabled());
        EXPECT_FALSE(w->btnSelect->isEnabled());
        w->ActionSelect->trigger();
        EXPECT_TRUE(w->isVisible());
    });
    EXPECT_TRUE(chosen.empty());
    // The helper closed the window, not the action.
    EXPECT_FALSE(pickerClosedByItself);
}

TEST_F(Suppliers, WithoutCallbackOneElementAndNoContinuedInput) {
    RunPicker(gamma, false, [&](TfrmSupplierSelect* w) {
        EXPECT_FALSE(w->cbContinuedSelect->isVisibleTo(w));
        EXPECT_EQ(w->btv->selectionMode(), QAbstractItemView::SingleSelection);
        // The picker opens on the element it was given, here a supplier two groups below the top
        // one.
        EXPECT_EQ(w->FocusedElement(), gamma);
        EXPECT_EQ(w->GetHelpContext(), 926);
        w->btnSelect->click();
    });
    // The button still closes the window as a choice would, though there is no callback to receive
    // it.
    EXPECT_TRUE(pickerClosedByItself);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(Suppliers, ActionStatesFollowRightsRow45) {
    // Rights are asked by id, not by row number, so the row is translated first.
    const int row45 = RightsRow(45).id;
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        // Refuses a single pair, the change right of row 45, and grants the rest. A disabled
        // action in the second pass can therefore come from that right alone.
        TdmAdmin::Create().SetRightsSource([granted, row45](int id, int kind) {
            return granted || !(id == row45 && kind == TdmAdmin::akChange);
        });
        RunPicker(alpha, true, [&](TfrmSupplierSelect* w) {
            EXPECT_TRUE(w->ActionSelect->isEnabled());
            EXPECT_TRUE(w->ActionInform->isEnabled());
            EXPECT_EQ(w->ActionAddSupplier->isEnabled(), granted);
            EXPECT_EQ(w->ActionAddGroup->isEnabled(), granted);
            // Without focus, adding a supplier is off even when the right is granted, while adding
            // a group depends on the right alone.
            w->btv->setCurrentIndex({});
            w->UpdateActions();
            EXPECT_FALSE(w->ActionAddSupplier->isEnabled());
            EXPECT_EQ(w->ActionAddGroup->isEnabled(), granted);
            EXPECT_FALSE(w->ActionInform->isEnabled());
        });
    }
}

TEST_F(Suppliers, SearchStepsThroughTheHitsOfKind28) {
    RunPicker(suppliers, true, [&](TfrmSupplierSelect* w) {
        w->sbSearch->SetText(QStringLiteral("а"));
        QStringList hits;
        for (int i = 0; i < 4; ++i) {
            w->sbSearch->ButtonItem(btNext)->trigger();
            // A step that focuses nothing adds no name, so a missed hit shows up as a shorter
            // list.
            if (osys::Object* o = w->FocusedElement())
                hits << static_cast<TAbsTreeElement*>(o)->GetName();
        }
        // From "Поставщики", the names holding "а" in tree order: a group's sub-groups before its suppliers.
        EXPECT_EQ(hits, (QStringList{"Уральские", "Гамма", "Альфа", "Бета"}));
        EXPECT_EQ(space.TreeExplorer()->GetContext(), 28);
        // At least four and not exactly four, because "Поставщики" and "Пустая" hold the letter
        // too. "Отечественные" does not, which is why the first stop is "Уральские".
        EXPECT_GE(space.TreeExplorer()->Count(), 4);
    });
}

TEST_F(Suppliers, CreatedFromThePickerInACancelledRunGoesWithTheRun) {
    // A material's suppliers page: "Добавить" opens the picker, which makes a supplier through its
    // wizard, chooses it, and the material's run is then cancelled: the supplier was made inside the
    // run's edit and goes with it, as its link does (nothing of the cancelled run is left to be written).
    RegisterGroupWizard();
    act = [&](TestWizardForm*, TkxWizardForm* w) {
        TqorWizard* driver = current->driver;
        TkxWizardStep* suppliersStep = driver->FindStep(wkSuppliers);
        ASSERT_TRUE(suppliersStep);
        // Goes straight to the suppliers step instead of pressing Next through the pages before
        // it.
        w->Wizard()->Steps().SetCurrentIndex(suppliersStep->Index());
        // Set up before the insert action at the end of this step, because that action returns
        // only after the picker has closed.
        reftest::OnShow<TfrmSupplierSelect> picker([&](TfrmSupplierSelect* p) {
            // Matches by the form that owns the wizard, so the material wizard already open
            // underneath is not taken for the supplier one.
            reftest::OnWizard<TfrmSupplierWizard> inner([](TfrmSupplierWizard* f, TkxWizardForm* iw) {
                static_cast<QLineEdit*>(f->edName)->setText(QStringLiteral("Новый с выбора"));
                iw->ActionOK->trigger();
            });
            // Adding a supplier needs a focused element, as the rights test shows, so an existing
            // supplier is focused first.
            p->Locate(bolt);
            p->ActionAddSupplier->trigger();
            EXPECT_TRUE(inner.ran);
            // Back in the picker: the new supplier is focused, and it is chosen.
            ASSERT_TRUE(p->FocusedElement());
            EXPECT_EQ(static_cast<TAbsTreeElement*>(p->FocusedElement())->GetName(),
                      QStringLiteral("Новый с выбора"));
            p->ActionSelect->trigger();
        });
        driver->CommonPages()->ActionInsertSupplier->trigger();
        EXPECT_TRUE(picker.ran);
        // The link does exist while the run is open; the zero expected after the run is therefore
        // the effect of cancelling.
        EXPECT_EQ(steel->GetSupplier().Count(), 1);
    };
    ShowObjectWizard(&space, steel, Params(wmUpdate, steels), Entry(wfSuppliers, "Material"));
    TSupplier* made = nullptr;
    // Looks through the extent by name, and checks the state of existence first so that a deleted
    // object does not count as found.
    for (osys::Object* o : space.GetSystem()->knownExtent(cls("Supplier")))
        if (o->existenceState() == osys::ExistenceState::Existing &&
            static_cast<TSupplier*>(o)->GetName() == QStringLiteral("Новый с выбора"))
            made = static_cast<TSupplier*>(o);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(steel->GetSupplier().Count(), 0);
    // Neither the supplier nor its link is left for a later save to write.
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

} // namespace
