// The dialog of one typo-size row, opened from the table editor's "Добавить..." and "Изменить...":
// the visibility cells, the value dialog and the string editor of a line, OK's duplicate check and
// the repeated entry.
#include "tests/Client/reference/typosizes/editor/TypoSizesEditorFixture.h"

#include "Client/ui/StringEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace typosizetest;

namespace {

// Drives the dialog of one typo-size row from inside the table editor that opens it. A test queues
// a step for the row window with EditRow or OnRowEditor, then Run shows the table modally; the
// table's action opens the row window, whose step runs within that nested call. Checks placed
// after Run therefore see what the closed windows left in the rows. The sortament, its pattern and
// the rows come from the fixture's SetUp and are shared by the passes of a loop, so a looping test
// clears the window queue and restores the values it relies on first.
class TypoSizeValueEditor : public EditorFixture {
protected:
    // Opens the row editor on the row through the table editor's "Изменить..."; the step acts on it.
    void EditRow(TTypoSizeValue* row, const std::function<void(TfrmTypoSizeValueEditor*)>& step,
                 bool ok = true) {
        // Queued before Run because the trigger below opens the row window while the table's own
        // step is still running; a step queued afterwards would come too late.
        OnRowEditor(step);
        Run([&](TfrmSortamentTypoSizes* form) {
            // "Изменить..." acts on the focused row and is enabled only while the grid has the
            // keyboard focus, so both are set before the trigger.
            form->FocusTypoSize(row);
            form->tvTypoSizes->setFocus();
            form->ActionUpdate->trigger();
            EXPECT_EQ(form->FocusedRow(), row);
            // The table's OK keeps what the row dialog accepted. Without it the Close in Run
            // rejects the table, and the accepted edits go with it.
            if (ok)
                form->btnOK->click();
        });
    }
    // Clicks the line's cell in the column.
    static void Click(TfrmTypoSizeValueEditor* editor, osys::Object* line, int column) {
        // A line is either a property value or the row itself, which stands for the auxiliary
        // line. A line not shown gives -1; the assertion then leaves this helper only, not the
        // calling test.
        const int record = editor->Lines().indexOf(line);
        ASSERT_GE(record, 0);
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the view around it.
        const QRect cell = editor->tvLines->visualRect(editor->tvLines->model().index(record, column));
        QTest::mouseClick(editor->tvLines->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Moves the focused line without a mouse event, so no check box or button cell reacts. The
    // line must be among those shown.
    static void Focus(TfrmTypoSizeValueEditor* editor, osys::Object* line) {
        editor->tvLines->FocusRecord(editor->Lines().indexOf(line));
    }
    TPropValue* Value(TTypoSizeValue* row, TPropDef* def) { return row->GetOwnPropValueAnyContext(def); }
};

// Runs the same clicks with empty sizes shown and hidden. Row 0 has thickness 0 and width 100, so
// hiding empty sizes locks the thickness cell while the width cell still toggles.
TEST_F(TypoSizeValueEditor, VisibilityCellsFollowTheLinesAndThePattern) {
    struct Case {
        const char* name;
        bool hideEmpty;
        bool zeroReadOnly;
    };
    for (const Case c : {Case{"zeros shown", false, false}, Case{"zeros hidden", true, true}}) {
        SCOPED_TRACE(c.name);
        // A step left over from the previous pass would otherwise answer this pass's windows.
        windows.queue.clear();
        pattern->SetHideEmptySizes(c.hideEmpty);
        // The first pass ends with the width and the auxiliary text hidden, so both are shown
        // again and the designation rebuilt before the second one starts.
        Value(rows[0], width)->SetVisibleAtDesignation(true);
        rows[0]->SetHiddenVisibleAtDesignation(true);
        rows[0]->EnsureValidDesignation();
        save();
        EditRow(rows[0], [&](TfrmTypoSizeValueEditor* editor) {
            TPropValue* zero = Value(rows[0], thickness);
            TPropValue* other = Value(rows[0], width);
            // Having a check box and being allowed to change it are separate answers: a locked
            // zero still has its box.
            EXPECT_TRUE(TfrmTypoSizeValueEditor::HasVisibilityCheck(zero));
            EXPECT_TRUE(TfrmTypoSizeValueEditor::HasVisibilityCheck(rows[0]));
            EXPECT_EQ(editor->VisibilityReadOnly(zero), c.zeroReadOnly);
            EXPECT_FALSE(editor->VisibilityReadOnly(other));
            const bool zeroBefore = zero->GetVisibleAtDesignation();
            Click(editor, zero, editor->VisibleColumn);
            EXPECT_EQ(zero->GetVisibleAtDesignation(), c.zeroReadOnly ? zeroBefore : !zeroBefore);
            // Hiding the width is written at once and the designation shown follows.
            const QString before = editor->edtDesignation->text();
            Click(editor, other, editor->VisibleColumn);
            EXPECT_FALSE(other->GetVisibleAtDesignation());
            EXPECT_NE(editor->edtDesignation->text(), before);
            EXPECT_EQ(editor->edtDesignation->text(), rows[0]->GetItemValue());
            Click(editor, rows[0], editor->VisibleColumn);
            EXPECT_FALSE(rows[0]->GetHiddenVisibleAtDesignation());
            // Both flags were just switched off by clicks, so this shows that the action sets them
            // again; the next action has to clear the same two.
            editor->ActionSelectAll->trigger();
            EXPECT_TRUE(other->GetVisibleAtDesignation());
            EXPECT_TRUE(rows[0]->GetHiddenVisibleAtDesignation());
            editor->ActionSelectNone->trigger();
            EXPECT_FALSE(other->GetVisibleAtDesignation());
            EXPECT_FALSE(rows[0]->GetHiddenVisibleAtDesignation());
            editor->btnOK->click();
        });
        // Read after both windows closed with OK, so it proves that the state left by "select
        // none" was kept.
        EXPECT_FALSE(Value(rows[0], width)->GetVisibleAtDesignation());
    }
}

// The pattern's fields count from 0 as thickness, "x", width, grade, auxiliary, so field 3 is the
// grade's. With it gone the value keeps its line, but a click in the visibility column changes
// nothing.
TEST_F(TypoSizeValueEditor, ALineWithoutAFieldHasNoCheckBox) {
    // The pattern without the grade's field: the grade's value takes no part in the designation.
    pattern->GetFieldDef()[3]->deleteObject();
    save();
    EditRow(rows[1], [&](TfrmTypoSizeValueEditor* editor) {
        TPropValue* value = Value(rows[1], grade);
        EXPECT_FALSE(TfrmTypoSizeValueEditor::HasVisibilityCheck(value));
        const bool before = value->GetVisibleAtDesignation();
        Click(editor, value, editor->VisibleColumn);
        EXPECT_EQ(value->GetVisibleAtDesignation(), before);
    });
}

// After the value dialog, a non-zero value becomes visible and a zero gets back the visibility it
// had before. The thickness starts hidden and the dialog switches it on: with 7.5 it ends visible,
// with 0 hidden again.
TEST_F(TypoSizeValueEditor, TheValueDialogDecidesTheVisibilityByTheNewValue) {
    struct Case {
        const char* name;
        double newValue;
        bool answered; // the dialog answers the value
        bool visibleAfter;
    };
    const Case cases[] = {
        {"a number", 7.5, true, true},
        {"a zero keeps the previous options", 0, true, false},
        {"cancelled", 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.queue.clear();
        TPropValue* value = Value(rows[3], thickness);
        // Starting hidden is what separates the two answered cases; from a visible start both
        // would end visible.
        value->SetVisibleAtDesignation(false);
        save();
        TPropValueEditorSettings seen;
        TPropHavingObject* owner = nullptr;
        int mode = -1;
        // Takes the place of the value dialog: it records the request, changes the row and returns
        // the value for OK or null for cancel. It captures this pass's locals by reference; the
        // next pass replaces it and TearDown removes it.
        ClientServices().ShowPropValueEditor = [&](TObjectSpace*, const TPropValueDialogMode& m,
                                                   TPropValue* v, TPropValueEditorSettings& settings,
                                                   TPropHavingObject* o) {
            seen = settings;
            owner = o;
            mode = m.Mode;
            // The dialog touched the options on its way.
            v->SetVisibleAtDesignation(true);
            Size(rows[3], thickness, c.newValue);
            // Width 150 keeps the sizes apart from the rows of width 100. Thickness 0 with width
            // 100 would repeat row 0, and the row dialog refuses a duplicate designation.
            Size(rows[3], width, 150);
            return c.answered ? v : nullptr;
        };
        EditRow(rows[3], [&](TfrmTypoSizeValueEditor* editor) {
            Focus(editor, value);
            ASSERT_TRUE(editor->ActionEdit->isEnabled());
            editor->ActionEdit->trigger();
            // Holds for the cancelled case too: the text shown has to match the row whichever way
            // the value dialog ended.
            EXPECT_EQ(editor->edtDesignation->text(), rows[3]->GetItemValue());
            editor->btnOK->click();
        });
        EXPECT_EQ(seen.Flags, pveShowHelp);
        EXPECT_EQ(seen.Caption, QStringLiteral("Значение размера"));
        EXPECT_EQ(seen.HelpContext, 20);
        EXPECT_EQ(owner, rows[3]);
        EXPECT_EQ(mode, 1);
        if (c.answered) {
            EXPECT_EQ(value->GetVisibleAtDesignation(), c.visibleAfter);
        }
    }
}

// Sizes are edited through a service that may be absent, and then their edit action is off. The
// auxiliary text uses the string editor and needs no such service.
TEST_F(TypoSizeValueEditor, WithoutTheValueDialogOnlyTheAuxiliaryLineIsEdited) {
    ClientServices().ShowPropValueEditor = nullptr;
    windows.On("TfrmStringEditor", [](QWidget* w) {
        auto* d = static_cast<TfrmStringEditor*>(w);
        EXPECT_EQ(d->LabelParam->text(), QStringLiteral("Вспомогательное"));
        // The outer spaces must be trimmed, while the quotes and "%s" must reach the stored text
        // and the designation unchanged, not be taken as a quoted string or a placeholder.
        d->edValue->setText(QStringLiteral("  доп 'а' %s "));
        d->btnOk->click();
    });
    EditRow(rows[2], [&](TfrmTypoSizeValueEditor* editor) {
        Focus(editor, Value(rows[2], width));
        EXPECT_FALSE(editor->ActionEdit->isEnabled());
        Focus(editor, rows[2]);
        ASSERT_TRUE(editor->ActionEdit->isEnabled());
        // The button cell at the end of the line.
        Click(editor, rows[2], editor->EditColumn);
        editor->btnOK->click();
    });
    EXPECT_EQ(rows[2]->GetHidden(), QStringLiteral("доп 'а' %s"));
    EXPECT_TRUE(rows[2]->GetItemValue().contains(QStringLiteral("доп 'а' %s")))
        << rows[2]->GetItemValue().toStdString();
}

TEST_F(TypoSizeValueEditor, ADuplicateDesignationIsRefused) {
    // Rows 10 and 11 both have thickness 20 and width 100. If they differed, the first OK would be
    // accepted and the refusal never tried.
    ASSERT_EQ(rows[10]->GetItemValue(), rows[11]->GetItemValue());
    bool stayed = false;
    EditRow(rows[10], [&](TfrmTypoSizeValueEditor* editor) {
        editor->btnOK->click();
        stayed = editor->isVisible();
        // A different width makes it unique.
        Size(rows[10], width, 120);
        // Size writes the numbers past the dialog. Switching the width off and on leaves its
        // visibility as it was, but makes the dialog rebuild the designation from 120.
        Click(editor, Value(rows[10], width), editor->VisibleColumn);
        Click(editor, Value(rows[10], width), editor->VisibleColumn);
        editor->btnOK->click();
        EXPECT_FALSE(editor->isVisible());
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Типоразмер с таким обозначением уже присутствует в списке")});
    EXPECT_NE(rows[10]->GetItemValue(), rows[11]->GetItemValue());
}

// A new row with no size given is not taken: OK names it and keeps the dialog; with a size it is taken.
TEST_F(TypoSizeValueEditor, ARowWithoutAnySizeIsRefused) {
    QString named;
    bool stayed = false, closed = false;
    OnRowEditor([&](TfrmTypoSizeValueEditor* editor) {
        ASSERT_TRUE(editor->Row());
        // Unchecked so that the accepted row ends the entry; otherwise another row window would
        // open with no step to answer it.
        editor->cbContinuous->setChecked(false);
        editor->btnOK->click();
        stayed = editor->isVisible();
        // Read at the moment of refusal, because the message quotes this text and the size set
        // next changes it.
        named = editor->Row()->GetItemValue();
        Size(editor->Row(), width, 250);
        editor->ActionSelectAll->trigger();
        editor->btnOK->click();
        closed = !editor->isVisible();
    });
    Run([&](TfrmSortamentTypoSizes* form) {
        form->ActionInsert->trigger();
        form->btnOK->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(closed);
    // Whether a new row without sizes already has some designation depends on the pattern, so the
    // expected message is put together from the text found: unnamed and empty, or quoted and
    // without a size.
    const QString row = named.trimmed().isEmpty() ? QStringLiteral("без обозначения")
                                                  : QStringLiteral("\"%1\"").arg(named.trimmed());
    const QString why = named.trimmed().isEmpty() ? QStringLiteral("пустое обозначение.")
                                                  : QStringLiteral("не задано значение ни одного размера.");
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Типоразмер %1 не заполнен: %2").arg(row, why)});
    EXPECT_EQ(LiveRows().size(), 13);
}

// Hiding the width counts as a change, so cancel asks once. After the answer yes the width is
// visible again, even though the table itself is then closed with OK.
TEST_F(TypoSizeValueEditor, ClosingAnEditWithChangesAsksAndCancelUndoes) {
    dialogs.Answer(mrYes);
    EditRow(rows[4], [&](TfrmTypoSizeValueEditor* editor) {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Редактирование типоразмера"));
        EXPECT_FALSE(editor->cbContinuous->isVisible());
        EXPECT_EQ(editor->GetHelpContext(), 709);
        Click(editor, Value(rows[4], width), editor->VisibleColumn);
        editor->btnCancel->click();
        EXPECT_FALSE(editor->isVisible());
    });
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Отказываетесь от внесенных изменений?")});
    EXPECT_TRUE(Value(rows[4], width)->GetVisibleAtDesignation());
}

TEST_F(TypoSizeValueEditor, RepeatedEntryGoesOnWhileCheckedAndACancelledRowLeavesNothing) {
    int editors = 0;
    QStringList captions;
    // One queued step serves one window, so this function is queued twice for the two accepted
    // rows. They get widths 201 and 202, apart from each other and from the existing 100.
    std::function<void(TfrmTypoSizeValueEditor*)> accept = [&](TfrmTypoSizeValueEditor* editor) {
        ++editors;
        captions << editor->windowTitle();
        EXPECT_TRUE(editor->cbContinuous->isVisible());
        EXPECT_TRUE(editor->cbContinuous->isChecked());
        EXPECT_EQ(editor->btnCancel->text(), QStringLiteral("&Закрыть"));
        ASSERT_TRUE(editor->Row());
        // Each new row gets its own width, so no designation repeats.
        Size(editor->Row(), width, 200 + editors);
        editor->ActionSelectAll->trigger();
        editor->btnOK->click();
    };
    TTypoSizeValue* cancelled = nullptr;
    OnRowEditor(accept);
    OnRowEditor(accept);
    OnRowEditor([&](TfrmTypoSizeValueEditor* editor) {
        ++editors;
        // Kept only to be compared with the live rows later; the row is gone once the entry is
        // cancelled, so the pointer must not be followed.
        cancelled = editor->Row();
        editor->btnCancel->click(); // no question for a new row
        EXPECT_FALSE(editor->isVisible());
    });
    // A fourth window would be a fault: the cancel ended the entry.
    TTypoSizeValue* focused = nullptr;
    Run([&](TfrmSortamentTypoSizes* form) {
        // The whole chain of three row windows runs inside this call. The focus read next is thus
        // the final one, on the last accepted row, and the count is 12 + 2 = 14.
        form->ActionInsert->trigger();
        focused = form->FocusedRow();
        EXPECT_EQ(form->Rows().size(), 14);
        form->btnOK->click();
    });
    EXPECT_EQ(editors, 3);
    EXPECT_EQ(captions.value(0), QStringLiteral("Ввод типоразмера"));
    EXPECT_EQ(LiveRows().size(), 14);
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(LiveRows().contains(cancelled));
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, LiveRows().last());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());

    // Unchecking "Непрерывный ввод" ends the entry after the accepted row.
    windows.queue.clear();
    editors = 0;
    OnRowEditor([&](TfrmTypoSizeValueEditor* editor) {
        ++editors;
        Size(editor->Row(), width, 300);
        editor->cbContinuous->setChecked(false);
        editor->btnOK->click();
    });
    Run([&](TfrmSortamentTypoSizes* form) {
        form->ActionInsert->trigger();
        form->btnOK->click();
    });
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(LiveRows().size(), 15);
}

TEST_F(TypoSizeValueEditor, ASortamentWithoutDefiningSizesMakesRowsFromThePatternAlone) {
    // Replaces the fixture's sortament and pattern with ones that have no rows; the list in rows
    // still belongs to the former sortament and is not used here.
    UseBareSortament();
    Field(pattern, 5, nullptr);
    save();
    OnRowEditor([&](TfrmTypoSizeValueEditor* editor) {
        ASSERT_TRUE(editor->Row());
        EXPECT_TRUE(editor->Row()->GetPropValue().IsEmpty());
        // Only the auxiliary line.
        EXPECT_EQ(editor->Lines(), QList<osys::Object*>{editor->Row()});
        // The pattern's text field alone gives the designation, and OK accepts the row: a missing
        // size is no reason to refuse where the sortament defines none.
        EXPECT_FALSE(editor->edtDesignation->text().isEmpty());
        editor->cbContinuous->setChecked(false);
        editor->btnOK->click();
    });
    Run([&](TfrmSortamentTypoSizes* form) {
        form->ActionInsert->trigger();
        form->btnOK->click();
    });
    EXPECT_EQ(LiveRows().size(), 1);
}

TEST_F(TypoSizeValueEditor, ADoubleClickOnARowEditsItAfterTheTimer) {
    bool opened = false;
    OnRowEditor([&](TfrmTypoSizeValueEditor* editor) {
        opened = editor->Row() == rows[8];
        editor->btnCancel->click();
    });
    Run([&](TfrmSortamentTypoSizes* form) {
        form->FocusTypoSize(rows[8]);
        form->tvTypoSizes->setFocus();
        // No filter is set, so record 8 of the grid is rows[8].
        const QRect cell = form->tvTypoSizes->visualRect(form->tvTypoSizes->model().index(8, 0));
        DoubleClick(form->tvTypoSizes->viewport(), cell.center());
        EXPECT_TRUE(form->TimerUpdate->isActive());
        EXPECT_EQ(form->TimerUpdate->interval(), 300);
        // Longer than the 300 ms interval and with events running, so the timer fires here, and
        // the row dialog opens and closes before the table's OK is pressed.
        QTest::qWait(500);
        form->btnOK->click();
    });
    EXPECT_TRUE(opened);
}

} // namespace
