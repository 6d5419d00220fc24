/*
 * Drives the wizard through real modal runs and checks its modes, step changes, ways of closing,
 * captions and help, then the program's own wizard window and the summary page. WizardFixture
 * builds the steps from panels, and RunWizard calls Execute, which blocks until the window closes.
 * The actions of a case therefore run inside Execute, from a timer started in OnShow, and may use
 * the locals of the test by reference. Handlers, options and queued dialog answers must be in
 * place before the run; the return value and ExecuteResult are read after it.
 */
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/kxIndicator.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "Client/ui/wizard/qorWizardFormImpl.h"
#include "platform/objectsystem/handles/Handles.h"
#include "tests/platform/objectsystem/ocl/OclFixture.h"
#include "testsupport/ui/HelpPages.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Used as plain indexes into the form's Buttons, so the order must stay that of the form's own
// list.
enum { btAdditional, btPrior, btNext, btOK, btCancel, btHelp };

// A wizard with one panel per step, owned by a host widget as a form would hold them.
struct WizardFixture {
    // Declared first and so destroyed last: the panels it owns are still there while the wizard
    // and its steps go away.
    QWidget host;
    TkxCustomWizard wizard;
    QList<QWidget*> panels;
    // The list gives both the number of steps and which of them are visible; {true, false, true}
    // makes three steps with the middle one hidden.
    explicit WizardFixture(TkxWizardMode mode, QList<bool> visible = {true, true, true}) {
        wizard.SetMode(mode);
        for (int i = 0; i < visible.size(); ++i) {
            auto* panel = new QWidget(&host);
            // Names run pnA, pnB and so on. The markers of the extras list contain them.
            panel->setObjectName(QStringLiteral("pn%1").arg(QChar('A' + i)));
            new QLineEdit(panel);
            TkxWizardStep* step = wizard.Steps().Add();
            step->SetPanel(panel);
            step->SetVisible(visible[i]);
            panels << panel;
        }
    }
};

// Runs the wizard modally; `act` runs once the window is shown and its first step is current.
bool RunWizard(
    TkxCustomWizard& wizard, std::function<void(TkxWizardForm*)> act,
    TkxWizardFormFactory factory = [] { return new TkxWizardForm; }) {
    // Kept so that a handler of the test still runs, and put back afterwards so that several runs
    // on one wizard do not stack their handlers.
    auto previous = wizard.OnShow;
    wizard.OnShow = [&, act](TkxCustomWizard* w) {
        if (previous)
            previous(w);
        // A zero timer fires only when the event loop runs again, after OnShow has returned. The
        // action is copied into it because the timer outlasts this handler.
        QTimer::singleShot(0, [act] {
            auto* form = qobject_cast<TkxWizardForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(form);
            // Whatever the case left open closes as cancelled so the run always ends.
            if (QApplication::activeModalWidget() == form && form->Wizard())
                form->Wizard()->Cancel();
        });
    };
    // Blocks in the modal loop; the action runs during this call.
    const bool result = wizard.Execute(factory);
    wizard.OnShow = previous;
    return result;
}

} // namespace

// Insert mode over A, B (hidden), C: Next skips B; on C the button applies and reads "Готово", or
// "OK" with woOneStepOnly.
TEST(Wizard, InsertModeSkipsHiddenStepsAndAppliesOnTheLast) {
    for (bool oneStep : {false, true}) {
        SCOPED_TRACE(oneStep);
        // The hidden step keeps its index, so Next goes from 0 straight to 2.
        WizardFixture f(wmInsert, {true, false, true});
        if (oneStep)
            f.wizard.Options |= woOneStepOnly;
        int applied = 0;
        // The value arrives as true, and leaving it alone accepts the apply. Setting it to false
        // refuses.
        f.wizard.OnApply = [&](TkxCustomWizard*, QVariant& value) {
            ++applied;
            EXPECT_TRUE(value.toBool());
        };
        QStringList seen;
        // Records index, Next text, Prior, top panel and tab bar on the first step, then index,
        // Next text, Prior and top caption on the last. Visibility is written as 0 or 1.
        const bool result = RunWizard(f.wizard, [&](TkxWizardForm* form) {
            seen << QString::number(f.wizard.Steps().CurrentIndex()) << form->Buttons[btNext]->text()
                 << QString::number(form->Buttons[btPrior]->isVisible())
                 << QString::number(form->gbTop->isVisible())
                 << QString::number(form->PageControl->tabBar()->isVisible());
            form->ActionNext->trigger();
            seen << QString::number(f.wizard.Steps().CurrentIndex()) << form->Buttons[btNext]->text()
                 << QString::number(form->Buttons[btPrior]->isVisible()) << form->LabTopCaption->text();
            form->ActionNext->trigger(); // applies
        });
        const QString last = oneStep ? "OK" : "Готово";
        // No caption was set, so the top panel shows the default one of insert mode.
        EXPECT_EQ(seen, QStringList({"0", "Далее >", "0", "1", "0", "2", last, "1", "Добавление"}));
        EXPECT_TRUE(result);
        EXPECT_EQ(applied, 1);
        // 0 stands for a confirmed run, 1 for a window closed without confirming, 2 for Cancel.
        EXPECT_EQ(f.wizard.ExecuteResult, 0);
        // The panels went back where they were.
        for (QWidget* panel : f.panels)
            EXPECT_EQ(panel->parentWidget(), &f.host);
    }
}

// Inform mode: Help and "Закрыть" (plus the additional button when visible); closed by any means it
// counts as confirmed, unless Cancel was called.
TEST(Wizard, InformModeIsConfirmedHoweverClosedUnlessCancelled) {
    struct Case {
        const char* how;
        bool additional;
        bool result;
        int executeResult;
    };
    // Only the wizard's own Cancel gives false. The cancel action of the form, the one behind an
    // ordinary close, still confirms in this mode.
    for (const Case& c : {Case{"close", true, true, 0}, Case{"escape", false, true, 0},
                          Case{"cancel action", false, true, 0}, Case{"Cancel", true, false, 2}}) {
        SCOPED_TRACE(c.how);
        WizardFixture f(wmInform, {true});
        f.wizard.Additional().SetCaption("Показать отчет");
        f.wizard.Additional().SetVisible(c.additional);
        int clicked = 0;
        f.wizard.OnAdditionalClick = [&](TkxCustomWizard*) { ++clicked; };
        QStringList visible;
        const bool result = RunWizard(f.wizard, [&](TkxWizardForm* form) {
            for (QPushButton* b : form->Buttons)
                if (b->isVisible())
                    visible << b->text();
            if (c.additional) {
                // The additional button leaves the window open, so the row still closes it in its
                // own way afterwards.
                form->Buttons[btAdditional]->click();
                EXPECT_EQ(form->Buttons[btAdditional]->width(), f.wizard.Additional().GetWidth());
            }
            const QString how = c.how;
            if (how == "close")
                form->close();
            else if (how == "escape")
                form->reject();
            else if (how == "cancel action")
                form->ActionCancel->trigger();
            else
                f.wizard.Cancel();
        });
        // Collected in the order of Buttons, so the additional button comes first and Help last.
        QStringList expected{"Закрыть", "Справка"};
        if (c.additional)
            expected.prepend("Показать отчет");
        EXPECT_EQ(visible, expected);
        EXPECT_EQ(clicked, c.additional ? 1 : 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(f.wizard.ExecuteResult, c.executeResult);
    }
}

// Closing without confirming: unchanged watched state closes silently; a change asks the question
// with woUseStdCloseQuery (yes closes, no keeps the window) and closes silently without it.
TEST(Wizard, CloseComparesCheckSumsAndAsksTheStandardQuestion) {
    // The answer is queued for the question; 0 queues none and expects none to be asked.
    struct Case {
        const char* name;
        bool change;
        bool stdQuery;
        int answer; // 0: nothing asked
        bool closed;
    };
    for (const Case& c :
         {Case{"unchanged", false, true, 0, true}, Case{"changed, yes", true, true, mrYes, true},
          Case{"changed, no", true, true, mrNo, false}, Case{"changed, no question", true, false, 0, true}}) {
        SCOPED_TRACE(c.name);
        TTestDialogService dialogs;
        if (c.answer)
            dialogs.Answer(c.answer);
        WizardFixture f(wmUpdate, {true});
        if (!c.stdQuery)
            f.wizard.Options &= ~woUseStdCloseQuery;
        QString state = "Сталь 20";
        // The handler writes the watched state into the stream. The wizard compares what it gave
        // at the start with what it gives on closing, so editing the string in between counts as a
        // change.
        f.wizard.OnGetCheckSum = [&](TkxCustomWizard* w) { w->CheckSumStream.WriteString(state); };
        bool stillOpen = false;
        const bool result = RunWizard(f.wizard, [&](TkxWizardForm* form) {
            if (c.change)
                state = "Сталь 45";
            form->ActionCancel->trigger();
            // Read inside the run, because RunWizard cancels a window that is still open once this
            // action returns.
            stillOpen = form->isVisible();
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(stillOpen, !c.closed);
        // After "no" the window stays, and the Cancel of RunWizard ends the run with 2 instead of
        // the 1 of an ordinary close.
        EXPECT_EQ(f.wizard.ExecuteResult, c.closed ? 1 : 2);
        // Fatal, because the checks below read question 0.
        ASSERT_EQ(dialogs.Asked().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(dialogs.Asked()[0].Text, "Отказываетесь от внесенных изменений?");
            EXPECT_EQ(dialogs.Asked()[0].Default, mbNo) << "Enter drops the edits";
        }
    }
}

// Update mode with three steps: tabs shown, no top panel and so no indicator, a tab choice changes
// the step; OK applies.
TEST(Wizard, UpdateModeShowsTabsAndATabChoiceChangesTheStep) {
    WizardFixture f(wmUpdate);
    // In update mode the step's caption becomes the text of its tab.
    f.wizard.Steps().GetItem(1)->SetModeCaption(wmUpdate, "Свойства");
    QStringList changes;
    f.wizard.OnStepChange = [&](TkxCustomWizard* w) {
        changes << QString::number(w->Steps().CurrentIndex());
    };
    const bool result = RunWizard(f.wizard, [&](TkxWizardForm* form) {
        EXPECT_TRUE(form->PageControl->tabBar()->isVisible());
        EXPECT_FALSE(form->gbTop->isVisible());
        EXPECT_FALSE(form->Indicator->isVisible());
        EXPECT_EQ(form->PageControl->tabText(1), "Свойства");
        EXPECT_TRUE(form->Buttons[btOK]->isVisible());
        EXPECT_FALSE(form->Buttons[btNext]->isVisible());
        // Sends the signal of a user's click on a tab. Changing the index by code would not emit
        // it.
        emit form->PageControl->tabBarClicked(1);
        EXPECT_EQ(f.wizard.Steps().CurrentIndex(), 1);
        EXPECT_EQ(form->PageControl->currentIndex(), 1);
        // Step 1 is not the last of the three: in update mode OK applies from whichever step is
        // current here, without a visit to the rest.
        form->ActionOK->trigger();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(f.wizard.ExecuteResult, 0);
    // The first entry comes from the initial step becoming current, the second from the tab.
    // Pressing OK adds none.
    EXPECT_EQ(changes, QStringList({"0", "1"}));
}

// OnApply answering false keeps the window open and OK disabled until the step is refreshed;
// OnBeforeApply is asked first.
TEST(Wizard, RefusedApplyKeepsTheWindowOpenAndOkDisabledUntilRefresh) {
    WizardFixture f(wmUpdate, {true});
    bool allow = false;
    QStringList calls;
    f.wizard.OnBeforeApply = [&](TkxCustomWizard*, QVariant&) { calls << "before"; };
    f.wizard.OnApply = [&](TkxCustomWizard*, QVariant& value) {
        calls << "apply";
        // False on the first try, true on the second, after the action has changed the flag.
        value = allow;
    };
    const bool result = RunWizard(f.wizard, [&](TkxWizardForm* form) {
        form->ActionOK->trigger();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->ActionOK->isEnabled());
        // The refusal disabled OK; refreshing the step enables it again, and only then is the
        // second try made.
        f.wizard.UpdateStep(true);
        EXPECT_TRUE(form->ActionOK->isEnabled());
        allow = true;
        form->ActionOK->trigger();
    });
    EXPECT_TRUE(result);
    // The second try goes through both handlers again, so OnBeforeApply must cope with being
    // called more than once in a run.
    EXPECT_EQ(calls, QStringList({"before", "apply", "before", "apply"}));
}

// Cancel gives false and 2, the close box false and 1; a run after a cancelled one can succeed.
TEST(Wizard, ExecuteResultsAndARunAfterACancel) {
    // All three runs use one wizard, with a new window from the factory for each. State left by
    // one run must not leak into the next.
    WizardFixture f(wmUpdate, {true});
    EXPECT_FALSE(RunWizard(f.wizard, [&](TkxWizardForm*) { f.wizard.Cancel(); }));
    EXPECT_EQ(f.wizard.ExecuteResult, 2);
    EXPECT_TRUE(f.wizard.Cancelled());
    EXPECT_TRUE(RunWizard(f.wizard, [&](TkxWizardForm* form) { form->ActionOK->trigger(); }));
    EXPECT_EQ(f.wizard.ExecuteResult, 0);
    // Execute clears the cancelled state of the earlier run; otherwise a successful run would
    // still report it.
    EXPECT_FALSE(f.wizard.Cancelled());
    EXPECT_FALSE(RunWizard(f.wizard, [&](TkxWizardForm* form) { form->close(); }));
    EXPECT_EQ(f.wizard.ExecuteResult, 1);
}

// Help goes to OnShowHelp with the context OnGetHelpContext gives; F1 is its short cut.
TEST(Wizard, HelpRequestCarriesTheHelpContext) {
    const testsupport::TScopedHelpPages helpPages;
    WizardFixture f(wmUpdate, {true});
    f.wizard.HelpContext = 120;
    QList<int> asked;
    f.wizard.OnShowHelp = [&](int context) { asked << context; };
    f.wizard.ShowHelp();
    // The handler receives the wizard's own HelpContext and may change it: 120 becomes 125. The
    // request above was made without it and passes 120 unchanged.
    f.wizard.OnGetHelpContext = [](TkxCustomWizard*, QVariant& v) { v = v.toInt() + 5; };
    // The result is ignored. The action leaves the window open, and RunWizard cancels it.
    RunWizard(f.wizard, [&](TkxWizardForm* form) {
        EXPECT_EQ(form->ActionHelp->shortcut(), QKeySequence(Qt::Key_F1));
        form->ActionHelp->trigger();
    });
    EXPECT_EQ(asked, QList<int>({120, 125}));
}

// Step captions: one set only for update shows in the other modes unless they have their own;
// setting Caption fills the empty ones; the defaults name the mode.
TEST(Wizard, StepCaptionFallbacksAndDefaults) {
    WizardFixture f(wmUpdate, {true, true});
    TkxWizardStep* a = f.wizard.Steps().GetItem(0);
    a->SetModeCaption(wmUpdate, "Свойства");
    a->SetModeCaption(wmInform, "Сводка");
    QStringList captions;
    // Insert has no caption of its own and falls back to the update one, while inform keeps its
    // own.
    for (TkxWizardMode m : {wmInsert, wmUpdate, wmInform}) {
        f.wizard.SetMode(m);
        captions << a->Caption();
    }
    EXPECT_EQ(captions, QStringList({"Свойства", "Свойства", "Сводка"}));
    TkxWizardStep* b = f.wizard.Steps().GetItem(1);
    b->SetModeCaption(wmInform, "Итог");
    f.wizard.SetMode(wmUpdate);
    // The fallback also works the other way: the inform caption serves update mode when it is the
    // only one set.
    EXPECT_EQ(b->Caption(), "Итог");
    b->SetModeCaption(wmInform, "");
    // With the last own caption gone nothing is left to fall back to, so the default of the
    // current mode appears.
    EXPECT_EQ(b->Caption(), "Изменение");
    EXPECT_EQ(b->GetModeCaption(wmInsert), "Добавление");
    b->SetCaption("Общие");
    // RawModeCaption gives the stored text without fallback or default, which shows that
    // SetCaption really filled the empty entries.
    EXPECT_EQ(b->RawModeCaption(wmInsert), "Общие");
    EXPECT_EQ(b->RawModeCaption(wmInform), "Общие");
}

// Only steps 1 and 3 are visible, so First lands on 1 and both directions must skip step 2.
TEST(Wizard, StepsNavigationAndStepControls) {
    WizardFixture f(wmInsert, {false, true, false, true});
    TkxWizardSteps& steps = f.wizard.Steps();
    EXPECT_TRUE(steps.First());
    EXPECT_EQ(steps.CurrentIndex(), 1);
    EXPECT_TRUE(steps.HasNext());
    EXPECT_FALSE(steps.HasPrior());
    // HasNext and HasPrior only look; the current step has not moved.
    EXPECT_EQ(steps.CurrentIndex(), 1);
    EXPECT_TRUE(steps.Next());
    EXPECT_EQ(steps.CurrentIndex(), 3);
    EXPECT_FALSE(steps.Next());
    // A failed Next leaves no current step, so GetCurrent is null and the index has to be set
    // again before going on.
    EXPECT_EQ(steps.CurrentIndex(), -1);
    EXPECT_EQ(steps.GetCurrent(), nullptr);
    steps.SetCurrentIndex(3);
    EXPECT_TRUE(steps.Prior());
    EXPECT_EQ(steps.CurrentIndex(), 1);
    EXPECT_EQ(WizardModeOrdinal(0), wmInsert);
    EXPECT_EQ(WizardModeOrdinal(1), wmUpdate);
    // A number that names no mode, here 7, reads as inform.
    EXPECT_EQ(WizardModeOrdinal(7), wmInform);

    QLineEdit edit;
    f.wizard.BindStepControl(steps.GetItem(1), 5, &edit);
    // Binding stores the key in the step, and FindStepControl looks the control up by that key.
    // Unbinding resets the key to -1, and the lookup then gives null.
    EXPECT_EQ(steps.GetItem(1)->Key, 5);
    EXPECT_EQ(f.wizard.FindStepControl(5), &edit);
    f.wizard.UnbindStepControl(steps.GetItem(1), 5);
    EXPECT_EQ(steps.GetItem(1)->Key, -1);
    EXPECT_EQ(f.wizard.FindStepControl(5), nullptr);

    // Managed controls are read-only in inform mode only.
    f.wizard.ManagedControls().Add(&edit);
    // A change of mode reaches the managed controls at once, with no window shown.
    f.wizard.SetMode(wmInform);
    EXPECT_TRUE(edit.isReadOnly());
    f.wizard.SetMode(wmUpdate);
    EXPECT_FALSE(edit.isReadOnly());
}

// The "Extras" list: markers, the wizard's captions, then each step's; read back in the same order.
TEST(Wizard, ExtrasWrittenAndReadInOrder) {
    WizardFixture f(wmInsert, {true, true});
    f.wizard.SetModeCaption(wmInsert, "Новый материал");
    f.wizard.Steps().GetItem(1)->SetModeCaption(wmUpdate, "Свойства");
    // One marker and three captions in the order insert, update, inform for the wizard, then the
    // same four lines per step: 4 + 2 * 4 = 12. Unset captions are written empty, not as their
    // fallback or default, so reading them back does not turn a default into a stored text.
    const QStringList extras = f.wizard.WriteExtras();
    EXPECT_EQ(extras, QStringList({"{ self.Captions }", "Новый материал", "", "", "{ Step[0] pnA }", "", "",
                                   "", "{ Step[1] pnB }", "", "Свойства", ""}));
    // Has the same number of steps and the same panel names, so that each block finds its step.
    WizardFixture g(wmInsert, {true, true});
    g.wizard.ReadExtras(extras);
    EXPECT_EQ(g.wizard.WriteExtras(), extras);
}

// Steps are localized once per run of the program until the driver forgets them.
TEST(Wizard, StepsAreLocalizedOncePerRun) {
    WizardFixture f(wmInsert, {true});
    f.wizard.WizardClass = "Material";
    TkxWizardStep* step = f.wizard.Steps().GetItem(0);
    LocalizeWizard(&f.wizard);
    EXPECT_EQ(step->RawModeCaption(wmInsert), "Добавление");
    // Emptying the caption shows whether the next call does any work: it would be filled again if
    // the step were not remembered as done.
    step->SetModeCaption(wmInsert, "");
    LocalizeWizard(&f.wizard);
    EXPECT_EQ(step->RawModeCaption(wmInsert), "");
    // Drops the memory of the localized steps, so the following call fills the caption once more.
    ForgetWizardSteps(&f.wizard);
    LocalizeWizard(&f.wizard);
    EXPECT_EQ(step->RawModeCaption(wmInsert), "Добавление");
    // The memory lasts as long as the program, not the wizard, so it is cleared here to keep this
    // test from affecting later ones.
    ForgetWizardSteps(&f.wizard);
}

namespace osys::test {

// The program's window: its status text "name: value" follows the wizard object; a failing
// expression shows nothing and the wizard keeps working.
class QorWizardFormTest : public OclSpaceTest {
protected:
    void SetUp() override {
        OclSpaceTest::SetUp();
        // Comes after the base SetUp, as the handle is built on the ocl object of the base
        // fixture.
        system = std::make_unique<SystemHandle>(*ocl);
    }
    void TearDown() override {
        // Released before the base fixture is torn down, in reverse order of creation, so the
        // handle does not outlive what it refers to.
        system.reset();
        OclSpaceTest::TearDown();
    }
    std::unique_ptr<SystemHandle> system;
};

TEST_F(QorWizardFormTest, StatusTextFollowsTheWizardObject) {
    Object* steel = make("Material", "Сталь 20");
    steel->setString(no("Named.code"), "45");
    for (const char* expression : {"code", "nosuchmember"}) {
        SCOPED_TRACE(expression);
        // Strings are compared through QString, since == on two char pointers would compare
        // addresses.
        const bool fails = QString(expression) == "nosuchmember";
        WizardFixture f(wmUpdate, {true});
        f.wizard.WizardObject = steel;
        f.wizard.WizardSystem = system.get();
        QStringList texts;
        const bool result = RunWizard(
            f.wizard,
            [&](TkxWizardForm* form) {
                // The cast holds because the factory passed below creates exactly this type of
                // form.
                auto* qor = static_cast<TqorWizardForm*>(form);
                texts << qor->StatusText();
                // The window is not told of the change; the next read of the status text must
                // already show the new name.
                steel->setString(name, "Сталь 45");
                texts << qor->StatusText() << qor->dxStatusBar->toolTip();
                // Both passes share this object, so the name is put back for the second one.
                steel->setString(name, "Сталь 20");
                form->ActionOK->trigger();
            },
            [&] {
                auto* form = new TqorWizardForm;
                form->SetStatusNameMember("name");
                form->SetStatusExpression(expression);
                return form;
            });
        // Also true for the failing expression: it blanks the whole text, the name included, but
        // does not stop OK from applying.
        EXPECT_TRUE(result);
        if (fails)
            EXPECT_EQ(texts, QStringList({"", "", ""}));
        else
            EXPECT_EQ(texts, QStringList({"Сталь 20: 45", "Сталь 45: 45", "Сталь 45: 45"}));
    }
}

TEST_F(QorWizardFormTest, CaptionIsTheDialogCaptionOrTheCaptionFormat) {
    Object* steel = make("Material", "Сталь 20");
    WizardFixture f(wmUpdate, {true});
    f.wizard.WizardObject = steel;
    f.wizard.WizardSystem = system.get();
    TqorWizardForm form;
    // The form is never run here; its caption is set up as soon as it has a wizard.
    form.SetWizard(&f.wizard);
    EXPECT_EQ(form.windowTitle(), GetDialogCaption());
    // The format is evaluated on the wizard object, so "name" yields the object's name, and the
    // caption follows when that name changes.
    form.SetCaptionFormat("name");
    EXPECT_EQ(form.windowTitle(), "Сталь 20");
    steel->setString(name, "Сталь 45");
    EXPECT_EQ(form.windowTitle(), "Сталь 45");
    // The flag works in reverse: true removes the standard close question from the wizard's
    // options, false puts it back.
    TqorWizardForm::SetWizardStdCloseQuery(&form, true);
    EXPECT_FALSE(f.wizard.HasOption(woUseStdCloseQuery));
    TqorWizardForm::SetWizardStdCloseQuery(&form, false);
    EXPECT_TRUE(f.wizard.HasOption(woUseStdCloseQuery));
    form.SetWizard(nullptr);
}

} // namespace osys::test

// The summary page: an empty section shows "..." with an empty value, values are cut at 255, and
// sections keep the order of adding also past nine, each group showing its name alone.
TEST(SummaryPage, GroupsRowsAndCells) {
    TframeSummaryPage page;
    TSummarySections& sections = page.Sections();
    sections.Add("Свойства")->Add("Плотность", "7850");
    // Left without rows on purpose, to get the "..." placeholder.
    sections.Add("Производители/поставщики");
    // The names run from Z down to Q, against the alphabet, so a grid sorted by name alone would
    // show them in the wrong order. With the two above they make twelve sections, enough for
    // two-digit positions.
    for (int i = 0; i < 10; ++i)
        sections.Add(QStringLiteral("Раздел %1").arg(QChar('Z' - i)))->Add("п", QString(300, QChar('x')));
    page.UpdateSummary();
    // Groups are the top-level rows of this model, and the rows of a section are their children.
    const QAbstractItemModel& m = page.cxGridSummary->proxy();
    ASSERT_EQ(m.rowCount(), 12);
    EXPECT_TRUE(page.cxGridSummary->isColumnHidden(TframeSummaryPage::colSection));
    QStringList groups;
    for (int g = 0; g < 12; ++g) {
        groups << page.GroupCaption(g);
        EXPECT_TRUE(page.cxGridSummary->isExpanded(m.index(g, 0)));
    }
    EXPECT_EQ(groups.mid(0, 3), QStringList({"Свойства", "Производители/поставщики", "Раздел Z"}));
    EXPECT_EQ(groups[11], "Раздел Q");
    // Reads the first row of a group. Column 0 is the hidden section column, 1 the name, 2 the
    // value.
    auto cell = [&](int g, int col) { return m.index(0, col, m.index(g, 0)).data().toString(); };
    EXPECT_EQ(cell(0, 1), "Плотность");
    EXPECT_EQ(cell(0, 2), "7850");
    EXPECT_EQ(cell(1, 1), "...");
    EXPECT_EQ(cell(1, 2), "");
    EXPECT_EQ(cell(11, 2), QString(255, QChar('x')));
    // The hidden column carries the position in front of the name; GroupCaption leaves it out, as
    // the check of group 11 above shows.
    EXPECT_EQ(cell(11, 0), "11Раздел Q");
    page.ClearSections();
    // Clearing the sections is followed by an update, which carries their current state into the
    // grid.
    page.UpdateSummary();
    EXPECT_EQ(m.rowCount(), 0);
}

// Pictures for a person to look at (VD_SCREENSHOT_DIR set, under Xvfb): insert mode with the top panel
// and indicator, update mode with tabs.
TEST(Screenshots, WizardInsertAndUpdateModes) {
    // Without the variable the test is skipped and writes no files.
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    for (TkxWizardMode mode : {wmInsert, wmUpdate}) {
        WizardFixture f(mode);
        f.wizard.SetModeCaption(mode, "Материал");
        const char* steps[] = {"Общие сведения", "Свойства", "Итог"};
        for (int i = 0; i < 3; ++i)
            f.wizard.Steps().GetItem(i)->SetAllCaptions(steps[i]);
        f.wizard.MinSize = QSize(480, 320);
        // No answers are queued in this test, so a close question would wait for a person.
        f.wizard.Options &= ~woUseStdCloseQuery;
        RunWizard(f.wizard, [&](TkxWizardForm* form) {
            form->ActionNext->trigger();
            // Taken while the window is still open. RunWizard cancels it afterwards, which ends
            // the run for this mode.
            form->grab().save(dir + (mode == wmInsert ? "/wizard-insert.png" : "/wizard-update.png"));
        });
    }
}
