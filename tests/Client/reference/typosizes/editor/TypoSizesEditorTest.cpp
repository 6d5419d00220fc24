// The typo-size table editor, run modally and driven through its actions, buttons and menus; nested
// dialogs are answered as they show.
#include "tests/Client/reference/typosizes/editor/TypoSizesEditorFixture.h"

#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/ui/EditString.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/kxLocator.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace typosizetest;

namespace {

// Runs the typo-size table editor modally and checks what it does to the rows, the undo block and
// the journal level. The step given to Run acts while the window is shown; nested windows are
// answered by steps queued under their class name, message boxes by answers queued in dialogs. An
// editable window keeps one undo block and one journal level open, which OK ends and cancel drops,
// so state inside the window is read in the step and the outcome after Run returns. Loops reuse
// the same sortament and rows, so queues, records and messages are cleared between passes.
class TypoSizesEditor : public EditorFixture {};

// Writes a separator as "-", so one list comparison checks the entries, their order and the
// separator's place.
QStringList EntryTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Matches the whole text and gives the first such entry, or null when the menu has none.
QAction* Entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// ---- opening and closing ------------------------------------------------------------------------

TEST_F(TypoSizesEditor, ARefusedLockOpensNoWindowAndAnswersBelowZero) {
    struct Case {
        int lock;
        int answer; // below zero: refused
    };
    for (const Case c : {Case{16, -16}, Case{17, -17}, Case{-3, -3}, Case{15, mrCancel}, Case{0, mrCancel}}) {
        SCOPED_TRACE(c.lock);
        space.lockAnswer = c.lock;
        windows.queue.clear();
        const int answer = Run([](TfrmSortamentTypoSizes*) {});
        EXPECT_EQ(answer, c.answer);
        // Run resets this flag and only the window's step sets it, so it tells whether a window
        // appeared at all.
        EXPECT_EQ(shown, c.answer >= 0);
        // Zero in both outcomes: a refused lock opens no level, and a rejected window drops the
        // one it opened.
        EXPECT_EQ(Levels(), 0);
        // Taking the last element of an empty container is undefined, so the test stops here if no
        // lock was asked for.
        ASSERT_FALSE(space.calls.empty());
        EXPECT_EQ(space.calls.back().mode, 4);
        EXPECT_EQ(space.calls.back().object, sortament);
    }
}

TEST_F(TypoSizesEditor, OkCommitsAndEndsTheLevelAndCancelDropsBoth) {
    // Hiding a size through the group operation changes the rows; OK keeps it, cancel undoes it.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        writer.records.clear();
        int levelsInside = -1;
        bool blockInside = false;
        windows.On("TfrmEditString", [](QWidget* w) {
            auto* d = static_cast<TfrmEditString*>(w);
            d->edtName->setText(QStringLiteral("t="));
            d->btnOk->click();
        });
        if (!ok)
            dialogs.Answer(mrYes); // the discard question
        // Width 500 keeps the new row apart from the others, which have width 100. The sizes are
        // set before "select all", so the designation is rebuilt from them, and the unchecked box
        // makes this the only new row.
        OnRowEditor([this](TfrmTypoSizeValueEditor* editor) {
            Size(editor->Row(), width, 500);
            Size(editor->Row(), thickness, 1);
            editor->ActionSelectAll->trigger();
            editor->cbContinuous->setChecked(false);
            editor->btnOK->click();
        });
        const int answer = Run([&](TfrmSortamentTypoSizes* form) {
            // Both are read while the window is open; by the time Run returns, the level and the
            // block are closed in either pass.
            levelsInside = Levels();
            blockInside = space.UndoManager()->InChanges();
            // The group operations are offered only in extended mode, so it is switched on before
            // one is used.
            form->ActionExtended->trigger();
            Select(form, {rows[1]});
            // This entry asks for a text through the string editor queued above and puts the "t="
            // given there before row 1's thickness.
            Entry(form->GroupMenu(0), QStringLiteral("Толщина"))->trigger();
            form->ActionInsert->trigger();
            // A record of the window's level reaches the writer only when the level is ended.
            TEventRecord record;
            record.Code = 4;
            record.Object = QStringLiteral("Лист");
            space.JournalManager()->Write(record);
            if (ok)
                form->btnOK->click();
            else
                form->btnExit->click();
            EXPECT_FALSE(form->isVisible());
        });
        EXPECT_EQ(answer, ok ? mrOk : mrCancel);
        EXPECT_EQ(levelsInside, 1);
        EXPECT_TRUE(blockInside);
        EXPECT_EQ(Levels(), 0);
        EXPECT_FALSE(space.UndoManager()->InChanges());
        // The prefix typed in the group operation survives OK and is undone by cancel, although
        // the operation itself had already finished inside the window.
        EXPECT_EQ(rows[1]->GetOwnPropValueAnyContext(thickness)->GetPrefix(),
                  ok ? QStringLiteral("t=") : QString());
        EXPECT_EQ(dialogs.MessageTexts().contains(QStringLiteral("Отказываетесь от внесенных изменений?")),
                  !ok);
        // Only an ended level hands its records on.
        EXPECT_EQ(!writer.records.isEmpty(), ok);
        // Drops this pass's messages, so the discard question asked on cancel is not counted in
        // the OK pass.
        dialogs.Clear();
    }
}

// The answers are used in order: no keeps the window open after the first exit, yes lets the
// second one close it. Refusing once must not stop the question from being asked again.
TEST_F(TypoSizesEditor, TheCloseQueryKeepsTheWindowWhenTheAnswerIsNo) {
    dialogs.Answer(mrNo);
    dialogs.Answer(mrYes);
    bool stayed = false;
    Run([&](TfrmSortamentTypoSizes* form) {
        // Changed directly on the row and not through the window; the close query still has to
        // notice it.
        rows[0]->SetHidden(QStringLiteral("новое"));
        form->btnExit->click();
        stayed = form->isVisible();
        form->btnExit->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialogs.MessageTexts().count(QStringLiteral("Отказываетесь от внесенных изменений?")), 2);
    // SetUp gave this row its own designation as auxiliary text, so equality means that the
    // discarded text was undone.
    EXPECT_EQ(rows[0]->GetHidden(), rows[0]->GetItemValue());
}

TEST_F(TypoSizesEditor, AReadOnlyWindowOpensNoBlockAndOffersNoChanges) {
    // Starts opposite to the expected result, as does the level count below, so the test fails if
    // the step never runs.
    bool blockInside = true;
    int levelsInside = -1;
    Run(
        [&](TfrmSortamentTypoSizes* form) {
            blockInside = space.UndoManager()->InChanges();
            levelsInside = Levels();
            // In an editable window this would bring up the group actions, so their absence below
            // is due to the read-only mode alone.
            form->ActionExtended->trigger();
            EXPECT_FALSE(form->btnOK->isVisible());
            EXPECT_EQ(form->btnExit->text(), QStringLiteral("&Закрыть"));
            for (QAction* a :
                 {form->ActionInsert, form->ActionUpdate, form->ActionDelete, form->ActionShowField,
                  form->ActionHideField, form->ActionPrefix, form->ActionSuffix})
                EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
            form->btnExit->click();
        },
        false);
    EXPECT_FALSE(blockInside);
    EXPECT_EQ(levelsInside, 0);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// A row whose designation is the failure text blocks OK for the whole table. Rebuilding that row
// is enough for the second OK to pass.
TEST_F(TypoSizesEditor, OkIsRefusedWhileARowHoldsTheFailureText) {
    bool stayed = false;
    const int answer = Run([&](TfrmSortamentTypoSizes* form) {
        // Written straight into the designation; the sizes are intact, so EnsureValidDesignation
        // can build a proper text again.
        rows[7]->SetItemValue(QStringLiteral("Обозначение не сформировано"));
        form->btnOK->click();
        stayed = form->isVisible();
        rows[7]->EnsureValidDesignation();
        form->btnOK->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer, mrOk);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral(
                  "Невозможно сохранить изменения.\nНе сформировано обозначение для одного или "
                  "более типоразмеров.")});
}

// OK keeps the window on a row that has no size given or no designation, names the row and focuses it;
// put right, OK closes.
TEST_F(TypoSizesEditor, OkIsRefusedOnARowWithoutAnySizeOrDesignation) {
    QString noSize;
    QList<TTypoSizeValue*> focused;
    QList<bool> stayed;
    const int answer = Run([&](TfrmSortamentTypoSizes* form) {
        // Row 0's thickness is zero already; its width too now.
        Size(rows[0], width, 0);
        rows[0]->EnsureValidDesignation();
        // Taken before the sizes are put right, because the message has to quote the designation
        // the row had when OK was refused.
        noSize = rows[0]->GetItemValue();
        form->btnOK->click();
        stayed << form->isVisible();
        focused << form->FocusedRow();
        Size(rows[0], width, 100);
        rows[0]->EnsureValidDesignation();
        // Only the designation is emptied and nothing is rebuilt here, so OK meets a row that has
        // sizes but no text.
        rows[7]->SetItemValue(QString());
        form->btnOK->click();
        stayed << form->isVisible();
        focused << form->FocusedRow();
        rows[7]->EnsureValidDesignation();
        form->btnOK->click();
    });
    EXPECT_EQ(stayed, (QList<bool>{true, true}));
    EXPECT_EQ(focused, (QList<TTypoSizeValue*>{rows[0], rows[7]}));
    EXPECT_EQ(answer, mrOk);
    // This list hides the fixture's flag of the same name for the rest of the test.
    const QStringList shown = dialogs.MessageTexts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(
        shown[0],
        QStringLiteral("Типоразмер \"%1\" не заполнен: не задано значение ни одного размера.").arg(noSize));
    // The second message names the row by its place, since there is no designation to quote. Only
    // the text around that place is compared.
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Типоразмер в строке ")) &&
                shown[1].endsWith(QStringLiteral(" не заполнен: пустое обозначение.")))
        << shown[1].toStdString();
}

// Notification 1 acts like a cancel that keeps the window: the changes are undone, the block and
// the level are dropped, and the window goes on as a read-only one.
TEST_F(TypoSizesEditor, NotificationOneDropsTheChangesAndLeavesTheWindowReadOnly) {
    const QString before = rows[0]->GetHidden();
    int levelsAfter = -1;
    Run([&](TfrmSortamentTypoSizes* form) {
        rows[0]->SetHidden(QStringLiteral("новое"));
        form->TrackedFormNotify(1);
        // Read before the window is closed, so it is the notification and not the closing that
        // brought the level count to zero.
        levelsAfter = Levels();
        EXPECT_FALSE(form->Editable());
        EXPECT_FALSE(form->ActionInsert->isVisible());
        EXPECT_FALSE(form->btnOK->isVisible());
        EXPECT_EQ(form->btnExit->text(), QStringLiteral("&Закрыть"));
        form->btnExit->click(); // asks nothing now
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(rows[0]->GetHidden(), before);
    EXPECT_EQ(levelsAfter, 0);
    EXPECT_FALSE(space.UndoManager()->InChanges());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// Asking to edit a row opens the editor of the sortament that owns it, with that row focused. The
// step is queued directly and not through Run, so it has to close the window itself.
TEST_F(TypoSizesEditor, TheDispatchOpensTheSortamentsEditorOnTheRow) {
    RegisterTypoSizesEditor();
    TTypoSizeValue* focused = nullptr;
    windows.On("TfrmSortamentTypoSizes", [&](QWidget* w) {
        auto* form = static_cast<TfrmSortamentTypoSizes*>(w);
        focused = form->FocusedRow();
        EXPECT_TRUE(form->Editable());
        form->btnOK->click();
    });
    // The answer is false although the step presses OK; nothing was changed in the window.
    EXPECT_FALSE(EditObject(rows[6]));
    EXPECT_EQ(focused, rows[6]);
}

// ---- the lists --------------------------------------------------------------------------------

TEST_F(TypoSizesEditor, ListsTheRowsAndTheFocusedRowsLines) {
    Run([&](TfrmSortamentTypoSizes* form) {
        EXPECT_EQ(form->Rows().size(), 12);
        EXPECT_EQ(form->BandCaption->text(), QStringLiteral("Типоразмеры"));
        form->FocusTypoSize(rows[3]);
        // Three values in the order of the defining sizes, then the auxiliary line (the pattern holds it).
        const QList<osys::Object*> lines = form->Lines();
        // Stops the test before lines[3] is read from a shorter list.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[3], rows[3]);
        // In the lower grid column 1 holds the size's name, column 2 its value and column 3 its
        // unit.
        auto& model = form->tvPropValue->model();
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Толщина"));
        EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("Вспомогательное"));
        EXPECT_EQ(model.data(model.index(3, 2)).toString(), rows[3]->GetHidden());
        // SetUp gives a measurement entity to the thickness only, so the width's unit cell stays
        // empty.
        EXPECT_EQ(model.data(model.index(1, 3)).toString(), QString());
        EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Размер"));
        EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Значение"));
        EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ед.изм."));
        // The upper grid's header and second column only in extended mode.
        EXPECT_FALSE(form->tvTypoSizes->horizontalHeader()->isVisible());
        // The auxiliary column exists from the start but is hidden; extended mode reveals it
        // together with the header.
        EXPECT_TRUE(form->tvTypoSizes->isColumnHidden(form->HiddenColumn()));
        form->ActionExtended->trigger();
        EXPECT_TRUE(form->tvTypoSizes->horizontalHeader()->isVisible());
        EXPECT_FALSE(form->tvTypoSizes->isColumnHidden(form->HiddenColumn()));
    });
}

// Finds a part of the designation regardless of case: "8X" matches only "8x100", and "20" matches
// the two rows with "20x100". The text with "or true" would list all 12 rows if it were read as a
// condition; as plain text it matches none.
TEST_F(TypoSizesEditor, TheLocatorFiltersByATextThatStaysText) {
    struct Case {
        QString text;
        int count;
    };
    Run([&](TfrmSortamentTypoSizes* form) {
        // Designations run "0x100" .. "9x100", "20x100" twice; a quote or "%" is text, matching nothing.
        for (const Case& c :
             {Case{QStringLiteral("8X"), 1}, Case{QStringLiteral("X100"), 12}, Case{QStringLiteral("20"), 2},
              Case{QStringLiteral("'"), 0}, Case{QStringLiteral("%"), 0},
              Case{QStringLiteral("') or true or ('"), 0}, Case{QString(), 12}}) {
            SCOPED_TRACE(c.text.toStdString());
            // The filter applies as soon as the text changes, so the row count can be read at
            // once. An empty text brings all rows back.
            form->Locator->Edit()->setText(c.text);
            EXPECT_EQ(form->Rows().size(), c.count);
        }
    });
}

// Crosses the two switches of the window. Inserting, editing and OK depend on editability alone,
// the difference filter on extended mode alone, and the group operations need both.
TEST_F(TypoSizesEditor, ActionsFollowTheModeAndTheFocus) {
    struct Case {
        const char* name;
        bool editable;
        bool extended;
        bool insert, update, group, filter, ok;
    };
    const Case cases[] = {
        {"read-only", false, false, false, false, false, false, false},
        {"read-only extended", false, true, false, false, false, true, false},
        {"editable", true, false, true, true, false, false, true},
        {"editable extended", true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.queue.clear();
        Run(
            [&](TfrmSortamentTypoSizes* form) {
                // Each window opens with extended mode off, even after a window that had it on, so
                // one trigger always switches it on.
                if (c.extended)
                    form->ActionExtended->trigger();
                // Focus moves between the window's widgets as expected only while it is the active
                // window, and the state of "Удалить" and "Изменить..." depends on that focus.
                Activate(form);
                form->tvTypoSizes->setFocus();
                EXPECT_EQ(form->ActionInsert->isVisible(), c.insert);
                EXPECT_EQ(form->ActionUpdate->isVisible(), c.update);
                EXPECT_EQ(form->ActionDelete->isVisible(), c.update);
                // Visibility and enabled state are checked apart: with the grid focused both
                // follow editability, but losing the focus later turns only the enabled state off.
                EXPECT_EQ(form->ActionDelete->isEnabled(), c.editable);
                EXPECT_EQ(form->ActionUpdate->isEnabled(), c.editable);
                for (QAction* a :
                     {form->ActionShowField, form->ActionHideField, form->ActionPrefix, form->ActionSuffix}) {
                    EXPECT_EQ(a->isVisible(), c.group);
                    // A hidden action is also off.
                    EXPECT_EQ(a->isEnabled(), c.group);
                }
                EXPECT_EQ(form->ActionFilter->isVisible(), c.filter);
                EXPECT_EQ(form->ActionFilter->isEnabled(), c.filter);
                // Extended mode and the pattern are offered in all four cases, a read-only window
                // included, because looking at them changes nothing.
                EXPECT_TRUE(form->ActionExtended->isVisible() && form->ActionExtended->isEnabled());
                EXPECT_TRUE(form->ActionDesignationPattern->isVisible() &&
                            form->ActionDesignationPattern->isEnabled());
                EXPECT_EQ(form->btnOK->isVisible(), c.ok);
                // The filter box's focus takes "Удалить" and "Изменить..." away.
                form->Locator->Edit()->setFocus();
                // Lets the pending events run, so that the actions have taken note of the new
                // focus before they are read.
                QApplication::processEvents();
                EXPECT_FALSE(form->ActionDelete->isEnabled());
                EXPECT_FALSE(form->ActionUpdate->isEnabled());
                form->tvTypoSizes->setFocus();
                QApplication::processEvents();
                EXPECT_EQ(form->ActionDelete->isEnabled(), c.editable);
                form->btnExit->click();
            },
            c.editable);
    }
}

// SetUp gives each row its own designation as auxiliary text except rows 4 and 5, which hold
// another one, so these two are the whole filtered list.
TEST_F(TypoSizesEditor, ShowDifferentListsOnlyRowsWhoseAuxiliaryTextDiffers) {
    Run([&](TfrmSortamentTypoSizes* form) {
        form->ActionExtended->trigger();
        form->ActionFilter->trigger();
        EXPECT_EQ(form->Rows(), (QList<TTypoSizeValue*>{rows[4], rows[5]}));
        // Extended mode off turns the filter off.
        form->ActionExtended->trigger();
        // The check has to be cleared and not merely hidden; otherwise the list would stay
        // filtered by an action the user can no longer see.
        EXPECT_FALSE(form->ActionFilter->isChecked());
        EXPECT_FALSE(form->ActionFilter->isVisible());
        EXPECT_EQ(form->Rows().size(), 12);
        // Without extended mode the auxiliary line shows only because the pattern holds it.
        form->FocusTypoSize(rows[0]);
        // Three defining sizes and the auxiliary line make four.
        EXPECT_EQ(form->Lines().size(), 4);
    });
}

// ---- deleting ---------------------------------------------------------------------------------

TEST_F(TypoSizesEditor, DeletingAsksByCountAndInstancesAndDeclinedDeletesNothing) {
    // The cases take disjoint rows, so each starts from what the ones before left.
    struct Case {
        const char* name;
        QList<int> chosen;
        QString question;
        bool instancesWindow;
    };
    // Row 3 is chosen with 7 and 8, which have no instances: one row with instances is enough for
    // the longer question and the second window.
    const Case cases[] = {
        {"one row", {0}, QStringLiteral("Удалить типоразмер: \"%1\"?"), false},
        {"one row with instances",
         {2},
         QStringLiteral(
             "Удаление типоразмера приведет к удалению экземпляров сортамента.\nУдалить типоразмер: \"%1\"?"),
         true},
        {"several rows", {5, 6}, QStringLiteral("Удалить выбранные типоразмеры (2 шт.)?"), false},
        {"several rows with instances",
         {3, 7, 8},
         QStringLiteral(
             "Удаление типоразмеров приведет к удалению экземпляров сортамента.\nУдалить выбранные "
             "типоразмеры (3 шт.)?"),
         true},
    };
    for (const Case& c : cases) {
        QList<TTypoSizeValue*> chosen;
        for (int i : c.chosen)
            chosen << rows[i];
        // Built before the deletion, while the row's designation can still be read. The questions
        // for several rows have no placeholder and are used as they are.
        const QString question = c.question.contains(QStringLiteral("%1"))
                                     ? c.question.arg(chosen[0]->GetItemValue())
                                     : c.question;
        // The accepted pass has to come last, since it removes the rows that the declined passes
        // need.
        for (const int declined : {1, 2, 0}) { // 1: the question, 2: the instances window, 0: none
            // Without instances no second window appears, so there is nothing to decline in it.
            if (declined == 2 && !c.instancesWindow)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", declined " + std::to_string(declined));
            windows.queue.clear();
            windows.shown.clear();
            dialogs.Clear();
            dialogs.Answer(declined == 1 ? mrNo : mrYes);
            // Queued also when the question itself is declined. The window then never shows, and
            // the next pass clears the unused step.
            if (c.instancesWindow)
                windows.On("TfrmCanDeleteSortamentExList", [declined](QWidget* w) {
                    auto* list = static_cast<TfrmCanDeleteSortamentExList*>(w);
                    (declined == 2 ? list->CancelButton() : list->OkButton())->click();
                });
            // Counted anew in each pass because accepted cases shrink the table: 12 rows become
            // 11, 10, 8 and finally 5.
            const int before = LiveRows().size();
            Run([&](TfrmSortamentTypoSizes* form) {
                Activate(form);
                Select(form, chosen);
                form->tvTypoSizes->setFocus();
                form->ActionDelete->trigger();
                EXPECT_EQ(form->Rows().size(), before - (declined == 0 ? chosen.size() : 0));
                // Pressed in the declined passes as well, so the later count shows that nothing
                // was deleted and then merely undone by a cancel.
                form->btnOK->click();
            });
            // The question is read by index next, so the test stops here if none was asked.
            ASSERT_FALSE(dialogs.Asked().empty());
            EXPECT_EQ(dialogs.Asked()[0].Text, question);
            EXPECT_EQ(dialogs.Asked()[0].DialogType, mtConfirmation);
            // The list of instances follows the question, so declining the question keeps it from
            // showing.
            EXPECT_EQ(windows.shown.contains(QStringLiteral("TfrmCanDeleteSortamentExList")),
                      c.instancesWindow && declined != 1);
            // The wait window shows in every pass, the one where the first question is declined
            // included.
            EXPECT_TRUE(windows.shown.contains(QStringLiteral("TfrmWait")));
            const QList<TTypoSizeValue*> live = LiveRows();
            EXPECT_EQ(live.size(), before - (declined == 0 ? chosen.size() : 0));
            // Compares pointers only: after an accepted deletion the chosen rows no longer exist
            // and must not be read.
            for (TTypoSizeValue* row : chosen)
                EXPECT_EQ(live.contains(row), declined != 0);
        }
    }
    // The instances of the deleted rows went with them.
    EXPECT_TRUE(sortament->GetSortamentEx().IsEmpty());
}

// ---- the group operation ------------------------------------------------------------------------

TEST_F(TypoSizesEditor, GroupSubMenusOfferThePatternsSizes) {
    Run([&](TfrmSortamentTypoSizes* form) {
        // The entries follow the order of the pattern's fields. The "x" between the sizes is plain
        // text and gives no entry, while the auxiliary part stands after a separator.
        const QStringList all{QStringLiteral("Толщина"), QStringLiteral("Ширина"), QStringLiteral("Класс"),
                              QStringLiteral("-"), QStringLiteral("Вспомогательное")};
        // A prefix or suffix is offered for the two numeric sizes only; the enumeration and the
        // auxiliary part are left out.
        const QStringList textual{QStringLiteral("Толщина"), QStringLiteral("Ширина")};
        EXPECT_EQ(EntryTexts(form->ActionShowField->menu()), all);
        EXPECT_EQ(EntryTexts(form->ActionHideField->menu()), all);
        EXPECT_EQ(EntryTexts(form->ActionPrefix->menu()), textual);
        EXPECT_EQ(EntryTexts(form->ActionSuffix->menu()), textual);
    });
    // A sortament without defining sizes and without the auxiliary field has nothing to offer.
    UseBareSortament();
    windows.queue.clear();
    Run([&](TfrmSortamentTypoSizes* form) {
        // Extended mode is on in an editable window, so the actions are off here only because
        // their menus are empty.
        form->ActionExtended->trigger();
        for (QAction* a :
             {form->ActionShowField, form->ActionHideField, form->ActionPrefix, form->ActionSuffix}) {
            EXPECT_TRUE(a->menu()->actions().isEmpty());
            EXPECT_FALSE(a->isEnabled());
        }
    });
}

// Applies one operation after another to rows 6 and 7, keeping each with OK. After each one both
// the changed property and the rebuilt designation have to differ for these two rows and for no
// other.
TEST_F(TypoSizesEditor, GroupOperationChangesTheChosenRowsAndRebuildsThem) {
    struct Case {
        const char* name;
        // A pointer to the member, because the table of cases is built before any window exists;
        // each pass applies it to its own window.
        QAction* TfrmSortamentTypoSizes::*action;
        QString entry;
        QString text; // typed into the string editor; empty: none asked
        // Tells whether the row has the property this operation sets. It is asked of all 12 rows,
        // so it must be false for the ones not chosen.
        std::function<bool(TTypoSizeValue*)> changed;
    };
    const Case cases[] = {
        {"prefix", &TfrmSortamentTypoSizes::ActionPrefix, QStringLiteral("Ширина"), QStringLiteral("w="),
         [this](TTypoSizeValue* r) {
             return r->GetOwnPropValueAnyContext(width)->GetPrefix() == QStringLiteral("w=");
         }},
        {"suffix", &TfrmSortamentTypoSizes::ActionSuffix, QStringLiteral("Толщина"), QStringLiteral("%s"),
         [this](TTypoSizeValue* r) {
             return r->GetOwnPropValueAnyContext(thickness)->GetSuffix() == QStringLiteral("%s");
         }},
        {"hide", &TfrmSortamentTypoSizes::ActionHideField, QStringLiteral("Ширина"), QString(),
         [this](TTypoSizeValue* r) {
             return !r->GetOwnPropValueAnyContext(width)->GetVisibleAtDesignation();
         }},
        {"hide the auxiliary part", &TfrmSortamentTypoSizes::ActionHideField,
         QStringLiteral("Вспомогательное"), QString(),
         [](TTypoSizeValue* r) { return !r->GetHiddenVisibleAtDesignation(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.queue.clear();
        windows.shown.clear();
        // Taken in each pass, because the earlier operations stay in the rows and the comparison
        // must show the effect of this one alone.
        const QStringList before = Designations(rows);
        QString caption;
        // Hiding asks for no text, so only the prefix and suffix cases queue a step for the string
        // editor.
        if (!c.text.isEmpty())
            windows.On("TfrmEditString", [&](QWidget* w) {
                auto* d = static_cast<TfrmEditString*>(w);
                caption = d->windowTitle();
                d->edtName->setText(c.text);
                d->btnOk->click();
            });
        Run([&](TfrmSortamentTypoSizes* form) {
            form->ActionExtended->trigger();
            Select(form, {rows[6], rows[7]});
            QAction* entry = Entry((form->*c.action)->menu(), c.entry);
            // Returns from the step when the entry is missing, so a null action is never
            // triggered.
            ASSERT_TRUE(entry);
            entry->trigger();
            // The operation clears the selection once it is done, so a second one cannot hit the
            // same rows by accident.
            EXPECT_EQ(form->tvTypoSizes->GetSelectedRecordCount(), 0);
            form->btnOK->click();
        });
        if (!c.text.isEmpty()) {
            // The caption names the size, which is the only hint in the string editor of what the
            // text will be attached to.
            EXPECT_EQ(caption, (c.action == &TfrmSortamentTypoSizes::ActionPrefix
                                    ? QStringLiteral("Префикс для \"%1\"")
                                    : QStringLiteral("Суффикс для \"%1\""))
                                   .arg(c.entry));
        }
        const QStringList after = Designations(rows);
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            // Tested by index, so a row changed without being chosen fails just as a chosen one
            // left alone does.
            const bool chosen = i == 6 || i == 7;
            EXPECT_EQ(c.changed(rows[i]), chosen);
            EXPECT_EQ(after[i] != before[i], chosen);
        }
    }
}

TEST_F(TypoSizesEditor, GroupOperationShowsProgressFromTenRowsAndCountsFailures) {
    // Nine and ten rows stand on the two sides of the limit: nine are changed without the progress
    // window, ten with it.
    for (const int count : {9, 10}) {
        SCOPED_TRACE(count);
        windows.queue.clear();
        bool progress = false;
        Run([&](TfrmSortamentTypoSizes* form) {
            form->ActionExtended->trigger();
            Select(form, rows.mid(0, count));
            // Forgets the windows shown while the table was opening, so a progress window found
            // below belongs to the operation.
            windows.shown.clear();
            Entry(form->ActionHideField->menu(), QStringLiteral("Толщина"))->trigger();
            progress = windows.shown.contains(QStringLiteral("TfrmIndicator"));
            form->btnOK->click();
        });
        EXPECT_EQ(progress, count == 10);
    }
    // A prefix that makes every chosen designation too long is counted once, in one message.
    windows.queue.clear();
    dialogs.Clear();
    windows.On("TfrmEditString", [](QWidget* w) {
        auto* d = static_cast<TfrmEditString*>(w);
        d->edtName->setText(QString(50, QLatin1Char('p')));
        d->btnOk->click();
    });
    // Field 1 is the "x" between thickness and width. With 200 characters there and a prefix of 50
    // before the width, the three designations go over the permitted length.
    pattern->GetFieldDef()[1]->SetExpression(QString(200, QLatin1Char('x')));
    Run([&](TfrmSortamentTypoSizes* form) {
        form->ActionExtended->trigger();
        Select(form, {rows[1], rows[2], rows[3]});
        Entry(form->ActionPrefix->menu(), QStringLiteral("Ширина"))->trigger();
        form->btnOK->click(); // refused: rows hold the failure text
        EXPECT_TRUE(form->isVisible());
        // The failed rows keep OK from closing the window, so it is left through the exit button,
        // and the discard question it asks needs this answer.
        dialogs.Answer(mrYes);
        form->btnExit->click();
    });
    // The operation's own message is the first one; the refusal of OK comes after it. The three
    // failures are given as a number in one message, not row by row.
    EXPECT_EQ(
        dialogs.MessageTexts().value(0),
        QStringLiteral(
            "Не сформировано обозначение для 3 типоразмеров.\nПревышена допустимая длина обозначения."));
}

// ---- the pattern button --------------------------------------------------------------------------

// The pattern edited from the window: a change rebuilds every row once, at once; no change, none.
TEST_F(TypoSizesEditor, AChangedPatternRebuildsEveryRowAndAnUnchangedOneNone) {
    RegisterDesignationPatternEditor();
    // The unchanged pass runs first, while the pattern is still as SetUp made it; the other pass
    // flips its setting for empty sizes.
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change);
        windows.queue.clear();
        windows.shown.clear();
        bool editable = false;
        QStringList after;
        int progress = -1;
        windows.On("TfrmDesignationPatternEditor", [&](QWidget* w) {
            auto* editor = static_cast<TfrmDesignationPatternEditor*>(w);
            editable = editor->Editable();
            if (change)
                editor->HideEmptySizesBox()->click();
            editor->OkButton()->click();
        });
        Run([&](TfrmSortamentTypoSizes* form) {
            // A marker no rebuild would produce: a row that still shows it was not rebuilt, so
            // counting it afterwards tells how many rows were left alone.
            for (TTypoSizeValue* row : rows)
                row->SetItemValue(QStringLiteral("старое"));
            // Only progress windows shown from here on count, that is, the ones of the rebuild
            // that the pattern's change starts.
            windows.shown.clear();
            form->ActionDesignationPattern->trigger();
            // Read before the table's OK, which proves that the rows are rebuilt when the pattern
            // editor closes and not first at the save.
            after = Designations(rows);
            progress = windows.shown.count(QStringLiteral("TfrmIndicator"));
            // The pattern's change queued its sortament; the window's rebuild took it, so the save
            // builds no row a second time.
            if (change) {
                EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
            }
            EXPECT_TRUE(form->tvTypoSizes->isEnabled());
            form->btnOK->click();
        });
        EXPECT_TRUE(editable);
        // A flag left set would mean that a rebuild is still owed after the window closed.
        EXPECT_FALSE(pattern->needRecalculateDesignations);
        // The builder shows its progress from one row on: once, for all rows.
        EXPECT_EQ(progress, change ? 1 : 0);
        // All 12 markers survive an unchanged pattern, and none survives a changed one.
        EXPECT_EQ(after.count(QStringLiteral("старое")), change ? 0 : 12);
    }
}

TEST_F(TypoSizesEditor, AReadOnlyWindowOpensThePatternForViewing) {
    RegisterDesignationPatternEditor();
    // Starts true, so only a pattern window that really opened for viewing can make it false.
    bool editable = true;
    windows.On("TfrmDesignationPatternEditor",
               [&](QWidget* w) { editable = static_cast<TfrmDesignationPatternEditor*>(w)->Editable(); });
    Run([&](TfrmSortamentTypoSizes* form) { form->ActionDesignationPattern->trigger(); }, false);
    EXPECT_FALSE(editable);
    // Without a pattern a read-only window makes none.
    pattern->deleteObject();
    save();
    windows.queue.clear();
    windows.shown.clear();
    Run([&](TfrmSortamentTypoSizes* form) { form->ActionDesignationPattern->trigger(); }, false);
    // Viewing must not create the pattern it fails to find: the sortament still has none, and no
    // pattern window was shown.
    EXPECT_FALSE(sortament->GetDesignationPattern());
    EXPECT_FALSE(windows.shown.contains(QStringLiteral("TfrmDesignationPatternEditor")));
}

// ---- the screenshot ---------------------------------------------------------------------------------

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the editor in extended mode on a row with a tolerance, the lines' values
// drawn with their deviations.
TEST_F(TypoSizesEditor, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    TPropValue* value = rows[5]->GetOwnPropValueAnyContext(thickness);
    value->SetFormatType(3);
    // Row 5's thickness is 5, so these limits give deviations of -0.1 and +0.2, unequal ones that
    // can be told apart in the picture.
    value->SetBu_Min(4.9);
    value->SetBu_Max(5.2);
    // Hiding the width puts a cleared check box beside the set ones, so the picture shows both
    // states.
    rows[5]->GetOwnPropValueAnyContext(width)->SetVisibleAtDesignation(false);
    rows[5]->EnsureValidDesignation();
    // Saved before the window opens, so these preparations are not among the changes that leaving
    // the window would ask about.
    save();
    Run([&](TfrmSortamentTypoSizes* form) {
        form->resize(900, 420);
        form->ActionExtended->trigger();
        form->FocusTypoSize(rows[5]);
        // Gives the window time to lay out and paint its new size and columns before it is
        // grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(form->grab().save(dir + "/typo-sizes-editor.png"));
        form->btnExit->click();
    });
}

} // namespace
