// The property-value editor in the condition dialog: choosing the property through the definition
// catalogue's picker (a recording fake in its slot that answers through the choice callback), the
// controls per property type, the replacement of the condition by the class that suits the property,
// the refusals, and the enumeration-set picker.
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/search/windows/EnumSetEditor.h"
#include "Client/search/windows/TextSearchItemEditor.h"
#include "Client/ui/grids/GridViews.h"
#include "tests/Client/search/windows/SearchWindowsTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Drives the property-value editor inside a real condition dialog, with the definition picker
// replaced by a lambda. OpenProperty opens the dialog on a fresh condition and chooses an entry;
// Pick stores a definition in answer and clicks the ellipsis, which runs the lambda. The lambda
// records the selection kind, reports the definition through the notification and returns it, and
// the tests then check the dialog's Item, its editor and the search. A pick can replace the
// condition, so Item and the editor have to be read again after one.
class PropValueEditorsTest : public SearchWindowsTest {
protected:
    void SetUp() override {
        SearchWindowsTest::SetUp();
        ClientServices().SelectPropDef = [this](TObjectSpace*, const TClientServices::TPropDefManagerArgs& args) -> TPropDef* {
            kinds.push_back(args.selectionKind);
            // A null answer plays a picker left without a choice: the kind is still recorded, but
            // no notification goes out.
            if (answer && args.onNotify) {
                // Starts as true so that only the editor's callback can turn it false;
                // closedByAnswer therefore proves that the callback took the definition.
                bool handled = true;
                args.onNotify(0, answer, handled);
                closedByAnswer = !handled;
            }
            return answer;
        };
    }
    // The lambda captures this fixture, so it must not stay in the shared slots once the test is
    // over.
    void TearDown() override { ClientServices() = TClientServices{}; }

    // The dialog on a new condition of the kind with "значению свойства" (or the entry given) chosen.
    std::unique_ptr<TfrmCustomSearchItemEditor> OpenProperty(TqorSearch& search, const QString& entry) {
        // The 0 opens the dialog for a new condition; the existing condition further down is
        // opened with 1.
        auto dialog = OpenDialog(space, search.CreateDefaultItem(), 0);
        ChooseEntry(dialog->cbSearchType, dialog->cbSearchType->findText(entry));
        return dialog;
    }
    static TfrmPropValueSearchItemEditor* Editor(TfrmCustomSearchItemEditor& d) {
        // Null when the dialog currently holds another kind of editor.
        return dynamic_cast<TfrmPropValueSearchItemEditor*>(d.Editor);
    }
    // The user picks the definition with the ellipsis.
    void Pick(TfrmCustomSearchItemEditor& d, TPropDef* def) {
        // Set before the click, because the picker lambda reads it while the click is being
        // handled. It stays set for later clicks.
        answer = def;
        QTest::mouseClick(Editor(d)->btnPropDef, Qt::LeftButton);
    }

    const QString property = QStringLiteral("значению свойства");
    TPropDef* answer = nullptr;
    // Grows with each call of the picker, so a test that compares it clears it first.
    std::vector<int> kinds;
    bool closedByAnswer = false;
};

TEST_F(PropValueEditorsTest, ChoosingAPropertyShowsTheControlsOfItsType) {
    // Set before the dialog opens, so that the kilometre is the unit preselected for the typed
    // number.
    p.length->GetMeasurementEntity()->SetUserUnit(p.kilometre);
    auto search = Search(1);
    auto dialog = OpenProperty(*search, property);
    TfrmPropValueSearchItemEditor* e = Editor(*dialog);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pc->currentWidget(), e->tsEmpty);
    EXPECT_FALSE(dialog->btnOK->isEnabled());

    Pick(*dialog, p.length);
    // The pick has swapped the condition for a number condition, so the editor is fetched anew.
    e = Editor(*dialog);
    ASSERT_NE(dynamic_cast<TqorSearchPropValueNumber*>(dialog->Item), nullptr);
    EXPECT_TRUE(closedByAnswer);
    EXPECT_EQ(e->edPropDef->text(), p.length->GetName());
    EXPECT_EQ(e->pc->currentWidget(), e->tsNumeric);
    EXPECT_TRUE(e->pnOperation->isVisible());
    EXPECT_EQ(Entries(e->cbOperation),
              (QStringList{QStringLiteral("Равно"), QStringLiteral("Не равно"), QStringLiteral("Больше"),
                           QStringLiteral("Меньше"), QStringLiteral("Не больше"), QStringLiteral("Не меньше")}));
    EXPECT_EQ(e->cbMeasurementUnits->count(), 3);
    EXPECT_EQ(e->cbMeasurementUnits->currentText(), p.kilometre->GetUniqueDesignation());
    EXPECT_TRUE(e->cbRangeNotStrong->isVisible());

    // A number that does not parse keeps OK disabled; a comma and a Cyrillic exponent letter parse.
    e->edValueNum->clear();
    TypeText(e->edValueNum, QStringLiteral("12abc"));
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    e->edValueNum->clear();
    TypeText(e->edValueNum, QStringLiteral("1,5Е3"));
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    auto* number = dynamic_cast<TqorSearchPropValueNumber*>(dialog->Item);
    ASSERT_NE(number, nullptr);
    // The number is stored as typed, 1.5 * 10^3 = 1500, with the kilometre beside it; converted to
    // metres it would be 1500000.
    EXPECT_DOUBLE_EQ(number->NumberValue(), 1500);
    EXPECT_EQ(number->Unit(), p.kilometre);

    auto other = Search(1);
    auto textDialog = OpenProperty(*other, property);
    Pick(*textDialog, p.grade);
    e = Editor(*textDialog);
    // With the panel hidden the user cannot choose an operation, yet GetOperation must still
    // answer one that suits text.
    EXPECT_FALSE(e->pnOperation->isVisible());
    EXPECT_EQ(e->pc->currentWidget(), e->tsText);
    EXPECT_EQ(e->GetOperation(), 10); // the text condition's own "Содержит"
}

TEST_F(PropValueEditorsTest, APropertySwitchReplacesTheConditionInPlaceOnlyForANewOne) {
    auto search = Search(1);
    auto dialog = OpenProperty(*search, property);
    Pick(*dialog, p.length);
    // Good only until the next pick, which takes this condition out of the search.
    TCustomSearchItem* number = dialog->Item;
    ASSERT_NE(dynamic_cast<TqorSearchPropValueNumber*>(number), nullptr);
    Pick(*dialog, p.magnetic);
    auto* boolean = dynamic_cast<TqorSearchPropValueBoolean*>(dialog->Item);
    ASSERT_NE(boolean, nullptr);
    // The replacement takes over index 1 instead of being appended, and the count of 2 shows that
    // the number condition is gone.
    EXPECT_EQ(search->GetItem(1), boolean);
    EXPECT_EQ(search->Count(), 2);
    EXPECT_EQ(Editor(*dialog)->pc->currentWidget(), Editor(*dialog)->tsBoolean);
    // The editor must follow to the new condition, or later input would go to the replaced one.
    EXPECT_EQ(Editor(*dialog)->Item, boolean);

    // An existing condition keeps its property: the ellipsis is off and a press on the field opens
    // nothing.
    auto change = OpenDialog(space, boolean, 1);
    EXPECT_FALSE(Editor(*change)->btnPropDef->isEnabled());
    // The two picks above left their kinds here; emptied, the list shows whether this press calls
    // the picker.
    kinds.clear();
    QTest::mouseClick(Editor(*change)->edPropDef, Qt::LeftButton);
    EXPECT_TRUE(kinds.empty());
}

TEST_F(PropValueEditorsTest, SelectionKindsByConditionAndObjectKind) {
    // The selection depends on both columns: the same entry gives 1 for kind 1 but 5 for kind 6,
    // and within kind 6 the other entry gives 2.
    const struct {
        int kind;
        const char* entry;
        int selection;
    } rows[] = {{1, "значению свойства", 1}, {6, "определяемому размеру", 2}, {6, "значению свойства", 5}};
    for (const auto& r : rows) {
        auto search = Search(r.kind);
        auto dialog = OpenProperty(*search, QString::fromUtf8(r.entry));
        kinds.clear();
        Pick(*dialog, nullptr);
        // Comparing the whole list also checks that one click asks the picker exactly once.
        EXPECT_EQ(kinds, std::vector<int>{r.selection}) << r.kind << ' ' << r.entry;
    }
}

TEST_F(PropValueEditorsTest, RefusedDefinitionsAreNotTaken) {
    auto search = Search(1);
    auto dialog = OpenProperty(*search, property);
    // An accepted definition comes first, so that each refusal below has something to leave
    // unchanged.
    Pick(*dialog, p.length);
    TCustomSearchItem* kept = dialog->Item;

    // Type 5 is refused with its message; the editor keeps its definition.
    Pick(*dialog, p.colour);
    EXPECT_TRUE(dialogs.MessageTexts().contains(QStringLiteral("Данный тип свойства не применяется для поиска!")))
        << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(dialog->Item, kept);
    EXPECT_EQ(Editor(*dialog)->GetPropDef(), p.length);

    // A definition another connection holds a delete lock on only tells the space's hook (kind 1).
    osys::ObjectSpace& s = *space.GetSystem();
    // The root and the first connection share one public ID, while the lock belongs to the
    // connection with the other ID, which makes it a foreign lock.
    auto* root = conditioncases::Make<TRDRoot>(s);
    root->SetPublicID(QStringLiteral("мы"));
    auto* mine = conditioncases::Make<TConnection>(s);
    mine->SetPublicID(QStringLiteral("мы"));
    auto* theirs = conditioncases::Make<TConnection>(s);
    theirs->SetPublicID(QStringLiteral("они"));
    auto* lock = conditioncases::Make<TLock>(s);
    lock->SetConnection(theirs);
    lock->SetLockType(8);
    // The lock names the definition by its id written as text.
    lock->SetId(QString::number(p.grade->id()));
    // Without this precondition the pick below would not exercise the lock refusal.
    ASSERT_TRUE(p.grade->GetLockedDelete());
    QSignalSpy notified(&space, &TObjectSpace::Notified);
    // Drops the message of the type 5 refusal, so that the empty list below speaks for this pick
    // alone.
    dialogs.Clear();
    Pick(*dialog, p.grade);
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.value(0).value(0).toInt(), 1);
    EXPECT_EQ(dialog->Item, kept);
    EXPECT_EQ(Editor(*dialog)->GetPropDef(), p.length);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    // The lock goes before the connection it refers to.
    for (osys::Object* o : std::initializer_list<osys::Object*>{lock, theirs, mine, root})
        o->deleteObject();
}

TEST_F(PropValueEditorsTest, WithoutThePickerThePropertyCannotBeChosen) {
    // Emptied after SetUp filled it and before the dialog opens, so the editor never sees a
    // picker.
    ClientServices().SelectPropDef = nullptr;
    auto search = Search(1);
    auto dialog = OpenProperty(*search, property);
    EXPECT_FALSE(Editor(*dialog)->btnPropDef->isEnabled());
}

TEST_F(PropValueEditorsTest, EnumerationSetsAddedThroughThePicker) {
    auto search = Search(1);
    auto dialog = OpenProperty(*search, property);
    Pick(*dialog, p.usage);
    auto* set = dynamic_cast<TqorSearchPropValueEnumSet*>(dialog->Item);
    ASSERT_NE(set, nullptr);
    TfrmPropValueSearchItemEditor* e = Editor(*dialog);
    EXPECT_EQ(e->pc->currentWidget(), e->tsEnumSet);
    EXPECT_EQ(Entries(e->cbOperation), (QStringList{QStringLiteral("Равно"), QStringLiteral("Не равно"),
                                                    QStringLiteral("Содержит"), QStringLiteral("Не содержит")}));
    EXPECT_FALSE(dialog->btnOK->isEnabled()); // "[]"

    // The picker: nothing checked disables OK; "a" and "c" make one set.
    const auto addAC = [](bool expectClosed) {
        WhenModal([expectClosed](QWidget* modal) {
            auto* picker = qobject_cast<TfrmEnumSetEditor*>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->tvEnums->rowCount(), 3);
            EXPECT_FALSE(picker->btnOK->isEnabled());
            for (int row : {0, 2}) {
                // ActionInvert works on the current row, so the row is made current first. Rows 0
                // and 2 are "a" and "c"; row 1 stays unchecked.
                picker->tvEnums->setCurrentCell(row, 0);
                picker->ActionInvert->trigger();
            }
            EXPECT_TRUE(picker->btnOK->isEnabled());
            QTest::mouseClick(picker->btnOK, Qt::LeftButton);
            EXPECT_EQ(picker->isVisible(), !expectClosed);
            // After a refusal the picker is still open with OK disabled; unless it is cancelled
            // here, the click on btnAdd would never return.
            if (picker->isVisible()) {
                EXPECT_FALSE(picker->btnOK->isEnabled());
                QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
            }
        });
    };
    addAC(true);
    QTest::mouseClick(e->btnAdd, Qt::LeftButton);
    EXPECT_EQ(set->GetSetValue()->GetPropSubValue().Count(), 1);
    EXPECT_EQ(set->SetText(), QStringLiteral("[a,c]"));
    EXPECT_TRUE(dialog->btnOK->isEnabled());

    // The same set again: the warning, the window stays open, no second set.
    addAC(false);
    QTest::mouseClick(e->btnAdd, Qt::LeftButton);
    EXPECT_TRUE(dialogs.MessageTexts().contains(QStringLiteral("Набор значений \"[a,c]\" уже существует")))
        << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(set->GetSetValue()->GetPropSubValue().Count(), 1);

    // Deleting the set leaves "[]", which cannot be applied.
    e->tvSubValues->FocusRecord(0);
    // The row was focused from code, so the buttons are brought up to date explicitly before the
    // delete button is checked.
    e->UpdateSubValueButtons();
    ASSERT_TRUE(e->btnDelete->isEnabled());
    QTest::mouseClick(e->btnDelete, Qt::LeftButton);
    EXPECT_EQ(set->GetSetValue()->GetPropSubValue().Count(), 0);
    EXPECT_FALSE(dialog->btnOK->isEnabled());
}

TEST_F(PropValueEditorsTest, ThePickerShowsNothingWithoutItemsOrValue) {
    osys::ObjectSpace& s = *space.GetSystem();
    auto* empty = conditioncases::Make<TPropDef>(s);
    empty->SetName(QStringLiteral("Без значений"));
    empty->SetPropType(4);
    auto* value = conditioncases::Make<TPropValue>(s);
    value->SetPropDef(empty);
    bool shown = false;
    // Closes a window that should not have appeared, so that a failure is reported instead of
    // blocking the test.
    QTimer* watch = WhenModal([&shown](QWidget* modal) {
        shown = true;
        modal->close();
    });
    ShowEnumSetEditor(value, empty, nullptr, false);
    // The opposite case: the definition has items, but there is no value to add a set to.
    ShowEnumSetEditor(nullptr, p.usage, nullptr, false);
    // Runs the event loop for a moment, so that the watcher can still catch a window.
    QTest::qWait(50);
    // The handler refers to the local flag, so the timer must be gone before the function ends.
    delete watch;
    EXPECT_FALSE(shown);
    // The value goes before the definition it refers to.
    value->deleteObject();
    empty->deleteObject();
}

} // namespace
