// The allowed typo-sizes of a sortament-material pair: the window driven through its mark cells, actions
// and buttons (nested windows answered as they show), the hash callers compare and the confirmation
// window of a pair's instances.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/reference/typosizes/AllowedTypoSizes.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/ui/grids/GridViews.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace typosizetest;

namespace {

// A sortament "Лист" with one defining size and 5 rows "1" ... "5"; the pair "Сталь 20" under "ТУ 14-1"
// may not use rows 4 and 5 and has instances on rows 1 and 2; the pair "Сталь 45" allows all and has
// none.
class AllowedTSV : public TypoSizesFixture {
protected:
    // The order of the steps matters: rows and materials come first, then the pairs that link
    // them, then the pair's restrictions and instances, and the save at the end.
    void SetUp() override {
        TypoSizesFixture::SetUp();
        thickness = Def(QStringLiteral("Толщина"), 0, groups[1]);
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        sortament->GetPropDef().Add(thickness);
        // Tops the sortament up to five rows by its count, so rows already there would be included
        // instead of added to.
        while (sortament->GetTypoSizeValue().Count() < 5)
            make<TTypoSizeValue>()->SetSortament(sortament);
        int n = 0;
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue()) {
            // Row n gets the designation "n" and the thickness n, so an expected list can be read
            // directly as row numbers.
            row->SetItemValue(QString::number(++n));
            auto* value = make<TPropValue>();
            value->SetPropDef(thickness);
            value->SetPropHavingObject(row);
            value->SetFormatType(1);
            // Origin, minimum and maximum are equal, which makes the size a single value and not a
            // range.
            value->SetBu_Origin(n);
            value->SetBu_Min(n);
            value->SetBu_Max(n);
            // Indexes start at 0 and designations at 1: rows[3] is the row "4".
            rows << row;
        }
        auto* tu = make<TGOST_TU>();
        auto* gost = make<TGOST>();
        gost->SetName(QStringLiteral("ТУ 14-1"));
        tu->SetGost(gost);
        steel20 = make<TMaterial>();
        steel20->SetName(QStringLiteral("Сталь 20"));
        steel45 = make<TMaterial>();
        steel45->SetName(QStringLiteral("Сталь 45"));
        // Adding the sortament to a material creates the pair object between them; the loop below
        // picks up the two pairs made this way.
        steel20->GetSortament().Add(sortament);
        steel45->GetSortament().Add(sortament);
        // The pairs are told apart by material, so their order in the list does not matter.
        for (TSortamentMaterial* p : sortament->GetSortamentMaterial())
            (p->GetMaterial() == steel20 ? restricted : open) = p;
        restricted->SetGost_TU(tu);
        // The list kept by a pair is inverted: it holds the rows that may not be used. Adding "4"
        // and "5" leaves "1", "2" and "3" allowed.
        restricted->GetTypoSizeValue().Add(rows[3]);
        restricted->GetTypoSizeValue().Add(rows[4]);
        for (int i : {0, 1}) {
            // The instances stand on rows that are allowed, so forbidding one of these rows later
            // puts its instance at stake.
            auto* e = make<TSortamentEx>();
            e->SetSortamentMaterial(restricted);
            e->SetTypoSizeValue(rows[i]);
            e->SetName(QStringLiteral("Лист %1 Ст20").arg(i + 1));
            instances << e;
        }
        // Tests check that a pair is not dirty after the window closes, which means something only
        // if the fixture starts out saved.
        save();
    }

    // Runs the window on the pair; the step acts once it shows.
    int Run(TSortamentMaterial* pair, bool editable, const std::function<void(TfrmAllowedTSV*)>& step) {
        shown = false;
        // Registered before the window opens, since the call below returns only after the window
        // has closed.
        windows.On("TfrmAllowedTSV", [this, step](QWidget* w) {
            shown = true;
            step(static_cast<TfrmAllowedTSV*>(w));
        });
        // Passes on the dialog result, so a test can tell accepting from rejecting.
        return ShowAllowedTSV(pair, editable);
    }
    // Keeps the order of the window, and so checks the sorting of the list along with its content.
    static QStringList Listed(TfrmAllowedTSV* w) {
        QStringList texts;
        for (TTypoSizeValue* row : w->Rows())
            texts << row->GetItemValue();
        return texts;
    }
    // Reads the inverted list of the pair itself, not the marks of the window. It is sorted as
    // text, which suits the one-digit designations used here.
    static QStringList NotAllowed(TSortamentMaterial* pair) {
        QStringList texts;
        for (TTypoSizeValue* row : pair->GetTypoSizeValue())
            texts << row->GetItemValue();
        texts.sort();
        return texts;
    }
    // A click on the mark cell of the listed row, as the user ticks it.
    static void Tick(TfrmAllowedTSV* w, int record) {
        // The record is a position in the list as shown, not a row number. While only allowed rows
        // are listed, rows "4" and "5" have no record, so tests that tick them first switch the
        // filter off.
        TcxBoldGridTableView* grid = w->tvTypoSizes;
        const QRect cell = grid->visualRect(grid->model().index(record, w->colMark));
        // Sent to the viewport because the cell rectangle is in viewport coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Waits for the tick's timer to fire.
    static void Settle(TfrmAllowedTSV* w) {
        // Returns at once when the timer is not running and gives up after two seconds. Until the
        // timer fires, an unticked row is still listed.
        QTest::qWaitFor([w] { return !w->TimerCheck->isActive(); }, 2000);
    }

    TPropDef* thickness = nullptr;
    TSortament* sortament = nullptr;
    // In order of designation, so the index is one less than the number in the row.
    QList<TTypoSizeValue*> rows;
    TMaterial* steel20 = nullptr;
    TMaterial* steel45 = nullptr;
    TSortamentMaterial* restricted = nullptr;
    TSortamentMaterial* open = nullptr;
    QList<TSortamentEx*> instances;
    bool shown = false;
};

TEST_F(AllowedTSV, BindingListsTheAllowedRowsWithCaptionsAndTheCountFollowingTheList) {
    QString title, status, caption, allCaption, lines;
    QStringList listed, all;
    int help = 0;
    // Row 3's thickness a fraction: its hint is read as the user reads numbers.
    TPropValue* third = rows[2]->GetPropValue()[0];
    // All three setters get the same number, so the size stays a single value: 2.5 and not a
    // range.
    for (auto set : {&TPropValue::SetBu_Origin, &TPropValue::SetBu_Min, &TPropValue::SetBu_Max})
        (third->*set)(2.5);
    Run(restricted, true, [&](TfrmAllowedTSV* w) {
        title = w->windowTitle();
        status = w->StatusBar->text();
        help = w->GetHelpContext();
        listed = Listed(w);
        caption = w->ListCaption();
        // Off: every row of the sortament, with its mark.
        w->cbOnlyAllowed->click();
        all = Listed(w);
        allCaption = w->ListCaption();
        // The lower grid follows the focused row; the value's hint is its text as a size.
        w->tvTypoSizes->FocusRecord(2);
        // Row "3" is focused and has one property value, so record 0 of the lower grid is its
        // thickness.
        lines = w->colPVValueGetDisplayText(0);
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, QStringLiteral("Типоразмеры для \"Сталь 20\" по \"") +
                         restricted->GetGost_TU()->GetDisplayValue() + QStringLiteral("\""));
    EXPECT_EQ(status, sortament->GetDisplayName() + QStringLiteral(": ") + sortament->GetDisplayValue());
    EXPECT_EQ(help, 917);
    EXPECT_EQ(listed, (QStringList{"1", "2", "3"}));
    // The number in the caption follows the list shown: 3 with the filter on, 5 once it is off.
    EXPECT_EQ(caption, QStringLiteral("Типоразмеры (3)"));
    EXPECT_EQ(all, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(allCaption, QStringLiteral("Типоразмеры (5)"));
    // The user reads a decimal comma here, while the stored hint checked below has a point.
    EXPECT_EQ(lines, "2,5");
    EXPECT_EQ(third->GetHintOfSize(), "2.5"); // the stored form keeps its point
}

TEST_F(AllowedTSV, TickingARowTwiceLeavesTheHashAndOkWritesNothing) {
    // The stored state before any window is opened, compared at the end after both runs.
    const quint64 before = AllowedTSVHash(restricted);
    quint64 bound = 0, afterTwo = 0, afterOne = 0;
    int questions = -1;
    const int result = Run(restricted, true, [&](TfrmAllowedTSV* w) {
        bound = w->BoundSelectionHash();
        // Row "4" is not allowed and therefore not listed at first. With the filter off it is
        // record 3.
        w->cbOnlyAllowed->click();
        Tick(w, 3);
        // Taken before the timer fires: the selection changes with the click itself, and only the
        // list waits.
        afterOne = w->SelectionHash();
        Settle(w);
        Tick(w, 3);
        Settle(w);
        afterTwo = w->SelectionHash();
        // Closing asks nothing: the selection is as it was.
        w->btnCancel->click();
        questions = int(dialogs.MessageTexts().size());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_NE(afterOne, bound);
    // The hash depends on which rows are marked, not on how many clicks led there.
    EXPECT_EQ(afterTwo, bound);
    EXPECT_EQ(questions, 0);
    // OK with the same two ticks writes nothing.
    EXPECT_EQ(Run(restricted, true,
                  [&](TfrmAllowedTSV* w) {
                      w->cbOnlyAllowed->click();
                      // Row "1" carries an instance. Unticked and ticked again it ends as it
                      // began, so OK has nothing to ask about and nothing to delete.
                      Tick(w, 0);
                      Settle(w);
                      Tick(w, 0);
                      Settle(w);
                      w->btnOK->click();
                  }),
              QDialog::Accepted);
    EXPECT_EQ(AllowedTSVHash(restricted), before);
    EXPECT_EQ(NotAllowed(restricted), (QStringList{"4", "5"}));
    EXPECT_EQ(instances[0]->isDeleted(), false);
    // OK did not even assign an equal list, which would have left the pair changed.
    EXPECT_FALSE(restricted->isDirty());
}

TEST_F(AllowedTSV, UntickedRowLeavesTheRestrictedListAndTheFocusKeepsItsPosition) {
    struct Case {
        const char* name;
        int tick;           // the listed row unticked
        QStringList listed; // afterwards
        QString focused;
    };
    const Case cases[] = {
        {"a middle row: the next one takes its place", 1, {"1", "3"}, "3"},
        {"the last row: the new last one", 2, {"1", "2"}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList listed, beforeTimer;
        QString focused;
        // Both cases open the same pair, which works only because the first one leaves its stored
        // list untouched.
        Run(restricted, true, [&](TfrmAllowedTSV* w) {
            Tick(w, c.tick);
            // Read between the click and the timer, when the row is unmarked but still in place.
            beforeTimer = Listed(w);
            Settle(w);
            listed = Listed(w);
            focused = w->FocusedRow() ? w->FocusedRow()->GetItemValue() : QString();
            // The selection differs from the stored one, so closing the window asks about
            // discarding. Yes drops the marks, and the next case starts from "1", "2", "3" again.
            dialogs.Answer(mrYes);
        });
        EXPECT_EQ(beforeTimer, (QStringList{"1", "2", "3"})) << "the row stays until the timer fires";
        EXPECT_EQ(listed, c.listed);
        // The focus keeps its position. Without record 1, position 1 holds "3"; without record 2
        // there is no position 2 any more, so the focus falls back to the last row, "2".
        EXPECT_EQ(focused, c.focused);
    }
}

TEST_F(AllowedTSV, OkWithUnmarkedRowsInUseAsksThroughTheInstanceWindow) {
    // Row 2 carries an instance: unticking it asks; declining keeps the window with the marks.
    bool stillOpen = false;
    QStringList listedAfterDecline;
    int instanceWindows = 0;
    // The first answer is to decline, which must bring the user back to the open window and not
    // lose the marks.
    windows.On("TfrmCanDeleteSortamentExList", [&](QWidget* w) {
        ++instanceWindows;
        static_cast<TfrmCanDeleteSortamentExList*>(w)->CancelButton()->click();
    });
    Run(restricted, true, [&](TfrmAllowedTSV* w) {
        Tick(w, 1);
        Settle(w);
        w->btnOK->click();
        // Taken right after the declined question, before the second OK closes the window.
        stillOpen = w->isVisible();

        listedAfterDecline = Listed(w);
        // Confirming deletes the instance and writes the inverted list.
        windows.On("TfrmCanDeleteSortamentExList", [&](QWidget* d) {
            ++instanceWindows;
            static_cast<TfrmCanDeleteSortamentExList*>(d)->OkButton()->click();
        });
        // Row 5 becomes allowed.
        w->cbOnlyAllowed->click();
        // With every row listed, record 4 is row "5". Row "2" is still unmarked from the first
        // attempt, so the second OK carries both changes.
        Tick(w, 4);
        Settle(w);
        w->btnOK->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(listedAfterDecline, (QStringList{"1", "3"}));
    // One window for the declined OK and one for the confirmed OK.
    EXPECT_EQ(instanceWindows, 2);
    // Asserted because the next line reads the first element.
    ASSERT_EQ(restricted->GetSortamentEx().Count(), 1);
    EXPECT_EQ(restricted->GetSortamentEx()[0], instances[0]);
    // The stored list began as "4" and "5". Row "2" was forbidden and row "5" allowed, which
    // leaves "2" and "4". Only the instance on row "2" went; the one on row "1" stayed.
    EXPECT_EQ(NotAllowed(restricted), (QStringList{"2", "4"}));
    // The block was committed: the change is in the database.
    EXPECT_FALSE(restricted->isDirty());
}

TEST_F(AllowedTSV, AllowedRowsOfInstancesChangeWithoutTheInstanceWindow) {
    Run(restricted, true, [&](TfrmAllowedTSV* w) {
        // Also marks rows "4" and "5", which the filter hides. The list shows all five straight
        // away, with no timer to wait for.
        w->ActionSelectAll->trigger();
        EXPECT_EQ(Listed(w), (QStringList{"1", "2", "3", "4", "5"}));
        EXPECT_FALSE(w->ProgressBar->isVisible());
        w->btnOK->click();
    });
    EXPECT_EQ(NotAllowed(restricted), QStringList{});
    // Allowing more rows takes nothing away from the instances on "1" and "2", so there is nothing
    // to confirm.
    EXPECT_FALSE(windows.shown.contains(QStringLiteral("TfrmCanDeleteSortamentExList")));
    // Invert and unselect act on every row, listed or not.
    Run(open, true, [&](TfrmAllowedTSV* w) {
        // All five rows of this pair are allowed, so inverting leaves none and the filtered list
        // becomes empty.
        w->ActionInvertSelection->trigger();
        EXPECT_EQ(Listed(w), QStringList{});
        EXPECT_EQ(w->ListCaption(), QStringLiteral("Типоразмеры (0)"));
        // Selecting all first gives the unselect action something to clear; after the two no row
        // is marked.
        w->ActionSelectAll->trigger();
        w->ActionUnselectAll->trigger();
        // With nothing marked the filtered list has no cell to click, so the filter is switched
        // off before one row is ticked.
        w->cbOnlyAllowed->click();
        EXPECT_EQ(Listed(w).size(), 5);
        Tick(w, 2);
        Settle(w);
        w->btnOK->click();
    });
    // Only row "3" was ticked, so the other four are written as not allowed. This pair has no
    // instances, so OK closes without a question.
    EXPECT_EQ(NotAllowed(open), (QStringList{"1", "2", "4", "5"}));
}

TEST_F(AllowedTSV, ViewModeOffersOnlyTheExitAndWritesNothing) {
    QString exitText;
    bool okHidden = false, selectionHidden = false, exitDefault = false;
    QStringList listed;
    const int result = Run(restricted, false, [&](TfrmAllowedTSV* w) {
        exitText = w->btnCancel->text();
        exitDefault = w->btnCancel->isDefault();
        okHidden = !w->btnOK->isVisible() && !w->btnOK->isEnabled();
        // The actions are checked as well as the button, because an action can be triggered
        // without the button being visible.
        selectionHidden = !w->btnSelectAll->isVisible() && !w->ActionSelectAll->isEnabled() &&
                          !w->ActionInvertSelection->isEnabled() && !w->ActionUnselectAll->isEnabled();
        // A click on the mark cell changes nothing.
        Tick(w, 0);
        listed = Listed(w);
        // The hash would show a changed mark at once, before the timer, so there is no need to
        // wait here.
        EXPECT_EQ(w->SelectionHash(), w->BoundSelectionHash());
        w->btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(exitText, QStringLiteral("В&ыход"));
    EXPECT_TRUE(exitDefault);
    EXPECT_TRUE(okHidden);
    EXPECT_TRUE(selectionHidden);
    EXPECT_EQ(listed, (QStringList{"1", "2", "3"}));
    // Nothing could be changed, so leaving must not ask about discarding.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    EXPECT_EQ(NotAllowed(restricted), (QStringList{"4", "5"}));
}

TEST_F(AllowedTSV, DiscardingAChangedSelectionAsksFirst) {
    bool openAfterNo = false;
    QStringList asked;
    Run(restricted, true, [&](TfrmAllowedTSV* w) {
        Tick(w, 0);
        Settle(w);
        // No means the changes are kept, so the window has to stay open; the second attempt,
        // answered Yes, closes it.
        dialogs.Answer(mrNo);
        w->btnCancel->click();
        openAfterNo = w->isVisible();
        dialogs.Answer(mrYes);
        w->btnCancel->click();
        // Read inside the step, so it holds only the questions caused by the two clicks.
        asked = dialogs.MessageTexts();
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(asked, (QStringList{"Отказываетесь от внесенных изменений?",
                                  "Отказываетесь от внесенных изменений?"}));
    EXPECT_EQ(NotAllowed(restricted), (QStringList{"4", "5"}));
    // The marks mean nothing after the window: the allowed list is as stored.
    EXPECT_EQ(restricted->GetAllowedTSV().Count(), 3);
}

TEST_F(AllowedTSV, HashFollowsTheAllowedListOnly) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool changes;
    };
    const Case cases[] = {
        {"a row no longer allowed", [&] { restricted->GetTypoSizeValue().Add(rows[2]); }, true},
        {"a row allowed again",
         [&] {
             // Deletes the link between the pair and row "5", not the row: the row stays in the
             // sortament and becomes allowed again.
             for (TSortamentMaterialTypoSizeValue* link : restricted->GetSortamentMaterialTypoSizeValue())
                 if (link->GetTypoSizeValue() == rows[4])
                     link->deleteObject();
         },
         true},
        {"an allowed row's designation", [&] { rows[0]->SetItemValue(QStringLiteral("1а")); }, true},
        {"a row's auxiliary text", [&] { rows[0]->SetHidden(QStringLiteral("вспомогательное")); }, false},
        {"an instance removed", [&] { instances[0]->deleteObject(); }, false},
        {"another pair's list", [&] { open->GetTypoSizeValue().Add(rows[0]); }, false},
        {"the window's marks", [&] { rows[1]->TmpFlagOff(tmpAllowedMark); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case because the changes add up on one pair: row "3" is already
        // forbidden when row "5" is allowed again. Only the effect of the case's own change is
        // compared.
        const quint64 before = AllowedTSVHash(restricted);
        c.change();
        EXPECT_EQ(AllowedTSVHash(restricted) != before, c.changes);
    }
    // No pair is a valid argument and gives zero.
    EXPECT_EQ(AllowedTSVHash(nullptr), 0u);
}

TEST_F(AllowedTSV, CanDeleteSortamentMaterialListsThePairsInstances) {
    // No handler is set up yet, so a missing pair must be answered without opening a window.
    EXPECT_FALSE(CanDeleteSortamentMaterial(nullptr));
    QStringList names;
    QString caption, bar;
    int help = 0;
    windows.On("TfrmCanDeleteSortamentMaterial", [&](QWidget* w) {
        auto* form = static_cast<TfrmCanDeleteSortamentMaterial*>(w);
        caption = form->windowTitle();
        bar = form->pnBar->text();
        help = form->GetHelpContext();
        // Read from the grid in its own order, so the expected names also fix the order of the
        // rows.
        for (int i = 0; i < form->tvSortamentEx->GetRecordCount(); ++i)
            names << static_cast<TSortamentEx*>(form->tvSortamentEx->GetObject(i))->GetName();
        form->btnOK->click();
    });
    // The answer is that of the user: OK gives true here, and Cancel gives false in the second
    // run.
    EXPECT_TRUE(CanDeleteSortamentMaterial(restricted));
    EXPECT_EQ(caption, QStringLiteral("Удаление объекта"));
    EXPECT_EQ(bar, QStringLiteral("Удаляемые экземпляры сортаментов"));
    EXPECT_EQ(help, 37);
    EXPECT_EQ(names, (QStringList{"Лист 1 Ст20", "Лист 2 Ст20"}));
    windows.On("TfrmCanDeleteSortamentMaterial",
               [](QWidget* w) { static_cast<TfrmCanDeleteSortamentMaterial*>(w)->btnCancel->click(); });
    EXPECT_FALSE(CanDeleteSortamentMaterial(restricted));
    // A deleted pair answers false without a window.
    const int before = int(windows.shown.size());
    // The other pair is used because the checks above still need the first one to exist.
    open->deleteObject();
    EXPECT_FALSE(CanDeleteSortamentMaterial(open));
    // The count of windows shown has not grown, so the refusal came from the state of the pair and
    // not from a window that was closed.
    EXPECT_EQ(int(windows.shown.size()), before);
}

} // namespace
