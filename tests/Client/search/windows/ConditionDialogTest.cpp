// The condition dialog with the text and status editors: the kinds offered per object kind, the modes,
// the switch of the kind of condition, what can be applied, and every condition's exchange with its
// editor.
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/search/windows/TextSearchItemEditor.h"
#include "tests/Client/search/windows/SearchWindowsTest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Drives the condition dialog with clicks and typing, then checks its widgets, the search's list
// of conditions and the edited condition. A test makes a search of one object kind with Search,
// puts a condition in it, opens the dialog over that condition with Open and reaches the text
// fields through TextEditor. Most tests are tables whose rows hold functions that build a
// condition, and one loop takes every row through the same steps. The mode number decides what can
// be changed: 0 leaves the kind of condition open, 1 fixes it and 2 only shows it. Changing the
// kind puts a new condition object in the old one's place, so Item and Editor must be read again
// afterwards.
class ConditionDialogTest : public SearchWindowsTest {
protected:
    std::unique_ptr<TfrmCustomSearchItemEditor> Open(TCustomSearchItem* item, int mode) {
        return OpenDialog(space, item, mode);
    }
    // Reads Editor at the time of the call, so call it again after the kind of condition changes
    // instead of keeping the earlier pointer. The cast gives null when another sort of editor is
    // showing, and callers that use the result directly rely on a text condition being open.
    static TfrmTextSearchItemEditor* TextEditor(TfrmCustomSearchItemEditor& d) {
        return dynamic_cast<TfrmTextSearchItemEditor*>(d.Editor);
    }
};

TEST_F(ConditionDialogTest, KindsOfConditionOfferedPerObjectKind) {
    const QString name = QStringLiteral("наименованию объекта"),
                  description = QStringLiteral("назначению (описанию) объекта"),
                  property = QStringLiteral("значению свойства");
    // Entries are compared as whole lists, so their order counts as well as their wording.
    // ChooseEntry takes positions in these lists: for kind 1, position 2 is the material code.
    const struct {
        int kind;
        QStringList entries;
    } rows[] = {
        {1, {name, description, QStringLiteral("коду материала"), property}},
        {2, {name, description, property}},
        {3, {QStringLiteral("обозначению"), name, description, property}},
        {4, {name, description, property}},
        {5, {name, description, property}},
        {6,
         {name, QStringLiteral("коду экземпляра сортамента"), QStringLiteral("определяемому размеру"),
          QStringLiteral("статусу"), property}},
        {7, {name, property}},
        {0, {}},
    };
    for (const auto& r : rows) {
        // The search is declared before the dialog, so the dialog is destroyed first and never
        // outlives the condition it shows. The other loops keep the same order.
        auto search = Search(r.kind);
        TCustomSearchItem* item = search->CreateDefaultItem();
        auto dialog = Open(item, 0);
        EXPECT_EQ(Entries(dialog->cbSearchType), r.entries) << r.kind;
        // Kind 0 offers no entries, so there is no name to expect. For kind 3 the name stands
        // second, which shows that the selection follows the condition and is not simply the first
        // entry.
        if (!r.entries.isEmpty()) {
            EXPECT_EQ(dialog->cbSearchType->currentText(), name) << r.kind; // the new line's own kind
        }
    }
}

// The condition dialog's behaviour by mode and by what the user does, each on a fresh search.
TEST_F(ConditionDialogTest, ModesSwitchesAndWhatCanBeApplied) {
    // The condition is made inside the row's own search, and check gets that search too, so that
    // it can look at the list as well as at the dialog.
    struct Row {
        const char* what;
        int kind;
        int mode;
        std::function<TCustomSearchItem*(TqorSearch&)> make;
        std::function<void(TfrmCustomSearchItemEditor&, TqorSearch&)> check;
    };
    // Returns a maker for a name condition with the given pattern. The inner function keeps only
    // the pointer, which stays valid because the callers pass string literals.
    const auto name = [](const char* value) {
        return [value](TqorSearch& s) -> TCustomSearchItem* {
            auto* item = conditioncases::Add<TqorSearchTextAttribute>(s);
            item->SetValue(QString::fromUtf8(value));
            return item;
        };
    };
    const std::vector<Row> rows = {
        {"view only: no OK, \"Закрыть\", nothing editable", 1, 2, name("сталь"),
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) {
             EXPECT_FALSE(d.btnOK->isVisible());
             EXPECT_EQ(d.btnCancel->text(), QStringLiteral("Закрыть"));
             EXPECT_FALSE(d.cbSearchType->isEnabled());
             auto* frame = TextEditor(d)->FrameTextSearchItem;
             // The pattern is read-only rather than disabled, while the check box beside it is
             // disabled, so the two are checked through different properties.
             EXPECT_TRUE(frame->edPattern->isReadOnly());
             EXPECT_FALSE(frame->cbSQLLike->isEnabled());
         }},
        {"change: the kind is fixed, the editor is not", 1, 1, name("сталь"),
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) {
             EXPECT_TRUE(d.btnOK->isVisible());
             EXPECT_EQ(d.btnCancel->text(), QStringLiteral("Отмена"));
             EXPECT_FALSE(d.cbSearchType->isEnabled());
             EXPECT_FALSE(TextEditor(d)->FrameTextSearchItem->edPattern->isReadOnly());
         }},
        {"name to material code keeps the pattern and its comparison", 1, 0, name(""),
         [](TfrmCustomSearchItemEditor& d, TqorSearch& s) {
             auto* frame = TextEditor(d)->FrameTextSearchItem;
             TypeText(frame->edPattern, QStringLiteral("сталь"));
             // A click on the choice's text (the button is wider than its text).
             QAbstractButton* begins = frame->textOps->button(1);
             // Choice 1 reads back as operation 9 on the next line; the SQL LIKE row below shows
             // choice 2 reading back as 10. The click is placed at half the button's height to
             // land on its line of text.
             QTest::mouseClick(begins, Qt::LeftButton, {}, QPoint(8, begins->height() / 2));
             EXPECT_EQ(TextEditor(d)->GetOperation(), 9);
             ChooseEntry(d.cbSearchType, 2);
             // A failed ASSERT leaves only this function, not the whole test, and it compiles only
             // where the function returns void. Check functions therefore return nothing.
             ASSERT_NE(dynamic_cast<TqorSearchMaterialByCode*>(d.Item), nullptr);
             EXPECT_EQ(s.GetItem(1), d.Item); // at the old condition's place
             // The count is still 2 after the switch, so the old condition was taken out and not
             // left beside its replacement.
             EXPECT_EQ(s.Count(), 2);
             // The frame pointer taken at the start belongs to the editor of the old condition, so
             // the pattern and the operation are read through a new call.
             ASSERT_NE(TextEditor(d), nullptr);
             EXPECT_EQ(TextEditor(d)->GetPattern(), QStringLiteral("сталь"));
             EXPECT_EQ(TextEditor(d)->GetOperation(), 9);
         }},
        {"blanks cannot be applied", 1, 0, name(""),
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) {
             auto* pattern = TextEditor(d)->FrameTextSearchItem->edPattern;
             // Both halves are needed: a button that was never enabled would pass the blank check
             // alone, and one that was always enabled would pass the second.
             TypeText(pattern, QStringLiteral("   "));
             EXPECT_FALSE(d.btnOK->isEnabled());
             TypeText(pattern, QStringLiteral("x"));
             EXPECT_TRUE(d.btnOK->isEnabled());
         }},
        {"SQL LIKE hides the choices and gives 7; unchecking brings back choice 2", 1, 0, name(""),
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) {
             auto* editor = TextEditor(d);
             auto* frame = editor->FrameTextSearchItem;
             // Clearing the choice first makes the result at the end meaningful: choice 2 must
             // then come from unchecking SQL LIKE and not from a choice that was already set.
             frame->SetChoice(-1);
             QTest::mouseClick(frame->cbSQLLike, Qt::LeftButton);
             EXPECT_FALSE(frame->rgTextOp->isVisible());
             EXPECT_EQ(editor->GetOperation(), 7);
             QTest::mouseClick(frame->cbSQLLike, Qt::LeftButton);
             EXPECT_TRUE(frame->rgTextOp->isVisible());
             EXPECT_EQ(frame->Choice(), 2);
             EXPECT_EQ(editor->GetOperation(), 10);
         }},
        {"a class not offered opens on its nearest base entry", 2, 1,
         [](TqorSearch& s) -> TCustomSearchItem* { return conditioncases::Add<TqorSearchMaterialByCode>(s); },
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) {
             EXPECT_EQ(d.cbSearchType->currentText(), QStringLiteral("наименованию объекта"));
         }},
        {"a class with no base entry opens on none", 1, 1,
         [](TqorSearch& s) -> TCustomSearchItem* {
             return conditioncases::Add<TqorSearchSortamentExByStatus>(s);
         },
         [](TfrmCustomSearchItemEditor& d, TqorSearch&) { EXPECT_EQ(d.cbSearchType->currentIndex(), -1); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto search = Search(r.kind);
        // The condition has to be in the search before the dialog opens, because the dialog takes
        // its starting kind and editor from it.
        auto dialog = Open(r.make(*search), r.mode);
        r.check(*dialog, *search);
    }
}

// A pasted pattern longer than a condition takes is kept whole in the field and refused with a message
// under it, never cut to fit; the name editor and the property text editor alike.
TEST_F(ConditionDialogTest, APatternOverTheCapIsRefusedNeverCut) {
    // The two editors keep their pattern field in different frames, so each row also says how to
    // find it.
    struct Row {
        const char* what;
        std::function<TCustomSearchItem*(TqorSearch&)> make;
        std::function<QLineEdit*(TfrmCustomSearchItemEditor&)> pattern;
    };
    const std::vector<Row> rows = {
        {"name", [](TqorSearch& s) -> TCustomSearchItem* { return Add<TqorSearchTextAttribute>(s); },
         [](TfrmCustomSearchItemEditor& d) { return TextEditor(d)->FrameTextSearchItem->edPattern; }},
        {"property text",
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* item = Add<TqorSearchPropValueText>(s);
             // The condition needs its definition before the dialog opens, because the row looks
             // for the text page's field in the property editor.
             item->SetPropDef(p.grade);
             return item;
         },
         [](TfrmCustomSearchItemEditor& d) {
             return dynamic_cast<TfrmPropValueSearchItemEditor*>(d.Editor)->FrameTextCondition->edPattern;
         }},
    };
    // 40000 characters are 7233 more than the cap of 32767, and the text is Cyrillic, so a limit
    // counted in characters and one counted in UTF-8 bytes would differ.
    const QString overlong(40000, QChar(0x0436)); // "ж"
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto search = Search(1);
        auto dialog = Open(r.make(*search), 1);
        QLineEdit* pattern = r.pattern(*dialog);
        ASSERT_NE(pattern, nullptr);
        // The label is looked up before the paste but checked for null only after it, just ahead
        // of its first use.
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbPatternTooLong"));
        // Selecting everything makes the paste replace the present text, so the field's length can
        // be compared with the pasted length exactly.
        pattern->selectAll();
        QApplication::clipboard()->setText(overlong);
        pattern->setFocus();
        QTest::keyClick(pattern, Qt::Key_V, Qt::ControlModifier);
        // A QLineEdit cuts input at its maximum length, which is 32767 unless raised. A field left
        // at that default would hold exactly 32767 characters here and look acceptable, so the
        // full 40000 must be found.
        EXPECT_EQ(pattern->text().size(), overlong.size()) << "the field cut the text";
        EXPECT_FALSE(dialog->btnOK->isEnabled());
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(),
                  QStringLiteral("Значение длиннее 32767 знаков: такое условие не принимается"));
        // At the cap it is taken.
        pattern->setText(overlong.left(32767));
        // The cap itself is still accepted: 32767 characters enable OK, and the message goes away
        // once the text fits.
        EXPECT_TRUE(dialog->btnOK->isEnabled());
        EXPECT_FALSE(message->isVisible());
    }
}

TEST_F(ConditionDialogTest, TheStatusEditorOffersEqualAndNotEqual) {
    auto search = Search(6);
    auto* status = Add<TqorSearchSortamentExByStatus>(*search);
    // Value and operation are both 2 but are shown in different places: the value picks the status
    // button with id 2, the operation picks the second entry of the combo box.
    status->SetValue(2);
    status->SetOperation(2);
    auto dialog = Open(status, 2);
    auto* editor = dynamic_cast<TfrmSortamentExStatusSearchItemEditor*>(dialog->Editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Entries(editor->cbOperation),
              (QStringList{QStringLiteral("Равно"), QStringLiteral("Не равно")}));
    EXPECT_EQ(editor->cbOperation->currentText(), QStringLiteral("Не равно"));
    EXPECT_TRUE(editor->statuses->button(2)->isChecked());
    EXPECT_FALSE(editor->cbOperation->isEnabled());
    // Button 0 is an unselected status, so this shows that view mode locks the alternatives too
    // and not only the operation.
    EXPECT_FALSE(editor->statuses->button(0)->isEnabled());
}

// Loading a condition into its editor and reading it back gives the same condition, for every class
// the dialog edits.
TEST_F(ConditionDialogTest, EveryConditionRoundTripsThroughItsEditor) {
    struct Row {
        const char* what;
        int kind;
        std::function<TCustomSearchItem*(TqorSearch&)> make;
    };
    // Sets value and operation on whichever condition class is passed in and returns the same
    // pointer, so one helper serves the name and the three code or designation rows.
    const auto text = [](auto* item, const char* value, int op) {
        item->SetValue(QString::fromUtf8(value));
        item->SetOperation(op);
        return item;
    };
    const std::vector<Row> rows = {
        {"name", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             return text(Add<TqorSearchTextAttribute>(s), "Ст*20", 7);
         }},
        {"material code", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             return text(Add<TqorSearchMaterialByCode>(s), "М-2", 9);
         }},
        {"instance code", 6,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             return text(Add<TqorSearchSortamentExByCode>(s), "Э", 8);
         }},
        {"designation with \"Не содержит\", which the choices cannot show", 3,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             // Operation 11 has no choice button, so an editor that rebuilt the operation from its
             // buttons alone would lose it. The comparison of the XML before and after catches
             // that.
             return text(Add<TqorSearchGost_ProxyByDesignation>(s), "ГОСТ", 11);
         }},
        {"description", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* d = Add<TqorSearchDescriptionItem>(s);
             d->SetTextValue(QStringLiteral("качественная"));
             d->SetOperation(9);
             return d;
         }},
        {"status", 6,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* st = Add<TqorSearchSortamentExByStatus>(s);
             st->SetValue(1);
             st->SetOperation(2);
             return st;
         }},
        {"outside name", 7,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* t = Add<TqorSearchTextLegacyItem>(s);
             t->SetTextValue(QStringLiteral("болт"));
             t->SetOperation(8);
             return t;
         }},
        {"number in a unit other than the user's", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* n = Add<TqorSearchPropValueNumber>(s);
             n->SetPropDef(p.length);
             n->SetOperation(5);
             n->SetNumberValue(2.5);
             // The unit is neither replaced nor converted on the way: 2.5 in this unit must come
             // back as 2.5 in this unit, although the user's unit is set to kilometres below.
             n->SetUnit(p.third);
             n->SetRangeStrong(false);
             n->SetNativeOnly(true);
             return n;
         }},
        {"enumeration", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* e = Add<TqorSearchPropValueEnum>(s);
             e->SetPropDef(p.execution);
             e->SetEnumItem(p.itemB);
             e->SetOperation(2);
             return e;
         }},
        {"text value", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* t = Add<TqorSearchPropValueText>(s);
             t->SetPropDef(p.grade);
             t->SetTextValue(QStringLiteral("Сталь"));
             t->SetOperation(9);
             return t;
         }},
        {"Boolean no", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* b = Add<TqorSearchPropValueBoolean>(s);
             b->SetPropDef(p.magnetic);
             // False is a chosen value and not a missing one: OK must be enabled for it, and it
             // must be written back as false.
             b->SetBoolValue(false);
             return b;
         }},
        {"enumeration set", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* e = Add<TqorSearchPropValueEnumSet>(s);
             e->SetPropDef(p.usage);
             // The set is parsed against its definition, and its two bracketed groups, [a,b] and
             // [c], make the round trip cover more than one flat list.
             e->GetSetValue()->AssignFromString(QStringLiteral("[a,b][c]"), p.usage, false);
             e->SetOperation(11);
             return e;
         }},
        {"colour", 1,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* col = Add<TqorSearchPropValueColor>(s);
             col->SetPropDef(p.colour);
             col->SetColorText(QStringLiteral("синий"));
             col->SetOperation(2);
             return col;
         }},
        {"defining size", 6,
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* d = Add<TqorSearchSortamentExByDSV_Number>(s);
             d->SetPropDef(p.size);
             d->SetNumberValue(20);
             d->SetOperation(6);
             return d;
         }},
    };
    // The number's definition offers its units with another one as the user's.
    p.length->GetMeasurementEntity()->SetUserUnit(p.kilometre);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto search = Search(r.kind);
        TCustomSearchItem* item = r.make(*search);
        // Taken before the dialog opens, so a change made merely by loading the condition into its
        // editor would show up as well.
        const QString before = item->ToXML();
        auto dialog = Open(item, 1);
        ASSERT_NE(dialog->Editor, nullptr);
        // A click on a disabled button does nothing and would leave the XML equal, so this check
        // and the one on Confirmed keep the comparison from passing without a write-back.
        EXPECT_TRUE(dialog->btnOK->isEnabled());
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        EXPECT_TRUE(dialog->Confirmed);
        // In mode 1 the dialog must fill the condition it was given and not swap in another
        // object, even one with equal content.
        EXPECT_EQ(dialog->Item, item);
        EXPECT_EQ(item->ToXML(), before);
    }
}

TEST_F(ConditionDialogTest, EditSearchItemHandsBackTheReplacementAndTheWindowButtonConfirmsNothing) {
    auto search = Search(1);
    TCustomSearchItem* item = search->CreateDefaultItem();
    // The steps are handed over before EditSearchItem is called, because that call returns only
    // after the modal dialog has closed.
    WhenModal([](QWidget* modal) {
        auto* d = qobject_cast<TfrmCustomSearchItemEditor*>(modal);
        ASSERT_NE(d, nullptr);
        ChooseEntry(d->cbSearchType, 1); // "назначению (описанию) объекта"
        TypeText(dynamic_cast<TfrmTextSearchItemEditor*>(d->Editor)->FrameTextSearchItem->edPattern,
                 QStringLiteral("сталь"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    // EditSearchItem changes this pointer when the kind changes. From here on only edited is used,
    // since item still points to the condition that was replaced.
    TCustomSearchItem* edited = item;
    EXPECT_TRUE(EditSearchItem(&space, 0, edited));
    auto* description = dynamic_cast<TqorSearchDescriptionItem*>(edited);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->Text(), QStringLiteral("сталь"));
    // The caller's pointer and the search's list must name the same object, or later edits would
    // go to a condition outside the search.
    EXPECT_EQ(search->GetItem(1), edited);

    WhenModal([](QWidget* modal) {
        auto* d = qobject_cast<TfrmCustomSearchItemEditor*>(modal);
        ASSERT_NE(d, nullptr);
        TypeText(dynamic_cast<TfrmTextSearchItemEditor*>(d->Editor)->FrameTextSearchItem->edPattern,
                 QStringLiteral("ь"));
        // The field already holds a changed pattern when the window closes. The unchanged text
        // afterwards shows that typing reaches the condition only through OK.
        d->close();
    });
    EXPECT_FALSE(EditSearchItem(&space, 1, edited));
    EXPECT_EQ(description->Text(), QStringLiteral("сталь"));
}

} // namespace
