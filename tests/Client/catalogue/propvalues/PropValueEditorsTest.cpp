// The value editors driven in the dialog's calling order (create, owner, definition, dock, focus; for a
// value also unit, load, focus), through their controls as a user works them.
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propvalues/BooleanPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/ColorPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/EnumPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/EnumSetPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/NumericPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/TextPropValueEditorImpl.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxTrackBar.h"
#include "tests/Client/catalogue/propvalues/PropValueFixture.h"
#include "testsupport/ui/ShownText.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// With VD_SCREENSHOT_DIR set (a run under Xvfb), the window as shown is kept there as a picture.
void KeepPicture(QWidget* window, const char* name) {
    // An unset variable reads as an empty string, so an ordinary run saves nothing. The directory
    // has to exist already, since saving a pixmap does not create one, and a save that fails does
    // not fail the test.
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Each test opens editors through Open, which keeps one host widget at a time. Opening the next
// editor destroys the previous host and the editor docked in it, so a pointer from an earlier Open
// must not be used after a later one.
class PropValueEditorsTest : public PropValueFixture {
protected:
    // The docked editor holds a local value made in the fixture's object space, so the host and
    // its editor go first, before the base class takes its own state down.
    void TearDown() override {
        site.reset();
        PropValueFixture::TearDown();
    }
    // The editor of the definition docked as the dialog docks it; with a value also loaded.
    template <class E = TfrmCustomPropValueEditor>
    E* Open(TPropDef* def, TPropHavingObject* owner, bool editable = true, TPropValue* value = nullptr) {
        // The assignment deletes the previous host, and the editor docked in it, before the new
        // editor is created. Value counts taken after a second Open therefore include the scratch
        // value of one editor, not two.
        site = std::make_unique<QWidget>();
        site->resize(420, 360);
        // Qt reports a child as visible only while all its parents are shown. Without this the
        // isVisible checks on the editor's panels and pictures would be false whatever the editor
        // did.
        site->show();
        TfrmCustomPropValueEditor* editor =
            TfrmCustomPropValueEditor::CreateEditor(EditorClassForPropDef(def), &space, true);
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(editor, nullptr);
        editor->SetPropHavingObject(owner);
        editor->SetPropDef(def);
        // The callback stands in for the dialog's own and only counts. Open never zeroes the
        // counter, so a test that wants the effect of one action sets it to 0 just before that
        // action.
        editor->ShowDocked(site.get(), editable, [this](TfrmCustomPropValueEditor*) { ++changes; });
        editor->FocusFirst();
        // The unit source comes before the load because the numbers are shown in the display unit.
        // With a null source a stored length of 0.02 m shows as 20 in the user's millimetres.
        if (value) {
            editor->SetMeasurementSource(nullptr);
            editor->LoadValue(value);
            editor->FocusFirst();
        }
        QCoreApplication::processEvents();
        // Null when the definition's kind leads to an editor class other than the requested one.
        return dynamic_cast<E*>(editor);
    }
    // The order here is the order of the typed and expected columns in the tables below: the
    // single number, the two range ends, then the base number with its lower and upper deviation.
    static QStringList Texts(TfrmNumericPropValueEditor* e) {
        return {e->edNumberSimple->text(), e->edMin->text(), e->edMax->text(),
                e->edNumberBase->text(),   e->edLow->text(), e->edHigh->text()};
    }

    // Owns the docked editor through Qt parenthood; resetting it is how a test closes the editor.
    std::unique_ptr<QWidget> site;
    int changes = 0;
};

// ---- Numeric editor ------------------------------------------------------------------------------

// A format switch by the radio group carries the texts over as the user had them.
TEST_F(PropValueEditorsTest, NumericFormatSwitchCarriesTheTextsOver) {
    // The formats are 1 for a number, 2 for a range and 3 for a tolerance, while buttons and pages
    // count from 0, hence the "- 1" below. A tolerance 10 (-0.1; 0.2) becomes the range 10 - 0.1 =
    // 9,9 to 10 + 0.2 = 10,2. The range 2 to 5 becomes base 2 with deviations 0 and 5 - 2 = 3, or
    // the plain number 2.
    const struct {
        const char* label;
        int from;
        QStringList typed; // simple, min, max, base, low, high as typed on the from page
        int to;
        // Fields outside the target format's page are expected exactly as typed, so a switch that
        // cleared or reformatted the page it leaves would fail here: "-0.1" keeps its point while
        // the carried limits get a comma.
        QStringList expected;
    } rows[] = {
        {"5 to range", 1, {"5", "0", "0", "0", "0", "0"}, 2, {"5", "5", "5", "0", "0", "0"}},
        {"tolerance to range",
         3,
         {"0", "0", "0", "10", "-0.1", "0.2"},
         2,
         {"0", "9,9", "10,2", "10", "-0.1", "0.2"}}, // the carried limits as the user reads numbers
        {"range to tolerance", 2, {"0", "2", "5", "0", "0", "0"}, 3, {"0", "2", "5", "2", "0", "3"}},
        {"range to number", 2, {"0", "2", "5", "0", "0", "0"}, 1, {"2", "2", "5", "0", "0", "0"}},
        {"number to tolerance", 1, {"7", "0", "0", "1", "1", "1"}, 3, {"7", "0", "0", "7", "0", "0"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto* e = Open<TfrmNumericPropValueEditor>(partLength, steel20);
        ASSERT_NE(e, nullptr);
        // The starting format is chosen before typing, because a switch rewrites the fields of the
        // page it opens and would overwrite texts typed earlier.
        e->rbFormat[r.from - 1]->click();
        QLineEdit* fields[6] = {e->edNumberSimple, e->edMin, e->edMax, e->edNumberBase, e->edLow, e->edHigh};
        for (int i = 0; i < 6; ++i)
            RetypeText(fields[i], r.typed[i]);
        e->rbFormat[r.to - 1]->click();
        EXPECT_EQ(Texts(e), r.expected);
        EXPECT_EQ(e->GetLocalValue()->GetFormatType(), r.to);
        EXPECT_EQ(e->PageControl->currentIndex(), r.to - 1);
        // The format left by the last switch, which tells the editor which page the texts are
        // carried from.
        EXPECT_EQ(e->PrevFormat, r.from);
        EXPECT_FALSE(e->IsEmpty());
    }
}

// Every field must read as a number, the hidden ones too; a range needs max >= min and a tolerance
// high >= low. An invalid editor shows the error picture and locks the format, prefix and unit.
TEST_F(PropValueEditorsTest, NumericValidationKeepsBadInputOut) {
    // Both fields are typed in the given order and the result is checked after the second, so the
    // state in between does not matter. With high at -1 and low at 0 the tolerance is refused
    // since -1 < 0, while a range from 4 to 4 passes because equal ends are allowed.
    const struct {
        const char* label;
        int format;
        const char* field;
        QString text;
        const char* field2;
        QString text2;
        bool valid;
    } rows[] = {
        {"high below low", 3, "edHigh", "-1", "edLow", "0", false},
        {"equal range ends", 2, "edMin", "4", "edMax", "4", true},
        {"max below min", 2, "edMin", "5", "edMax", "4", false},
        {"hidden field with letters", 1, "edMax", "abc", "edNumberSimple", "3", false},
        {"letters", 1, "edNumberSimple", "abc", "edMin", "0", false},
        {"two points", 1, "edNumberSimple", "1.2.3", "edMin", "0", false},
        {"infinity", 1, "edNumberSimple", "INF", "edMin", "0", false},
        {"empty", 1, "edNumberSimple", "", "edMin", "0", false},
        {"decimal comma", 1, "edNumberSimple", "2,5", "edMin", "0", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto* e = Open<TfrmNumericPropValueEditor>(partLength, steel20);
        e->rbFormat[r.format - 1]->click();
        // Docking and the format click may already have counted, and only the typing below is to
        // be measured.
        changes = 0;
        // The fields are found by object name, so the names in the table must match the names the
        // editor gives its widgets.
        RetypeText(e->findChild<QLineEdit*>(QLatin1String(r.field)), r.text);
        RetypeText(e->findChild<QLineEdit*>(QLatin1String(r.field2)), r.text2);
        // IsEmpty means that there is nothing fit to store, not that the fields are blank: "abc"
        // or a range from 5 to 4 also counts as empty.
        EXPECT_EQ(e->IsEmpty(), !r.valid);
        EXPECT_EQ(e->imageError->isVisible(), !r.valid);
        EXPECT_EQ(e->rgFormatType->isEnabled(), r.valid);
        EXPECT_EQ(e->MUnitComboBox->isEnabled(), r.valid);
        EXPECT_GT(changes, 0); // OnChange after every edit, valid or not
    }
}

// The tolerance item is off for a coating property; without a measurement entity the unit combo is.
TEST_F(PropValueEditorsTest, NumericFormatItemsFollowTheDefinition) {
    auto* coating = Open<TfrmNumericPropValueEditor>(coatingDef, coatingEx);
    // The buttons are indexed by format code minus one: 2 is the tolerance, 1 the range. These
    // checks have to come before the next Open, which destroys this editor.
    EXPECT_FALSE(coating->rbFormat[2]->isEnabled());
    EXPECT_TRUE(coating->rbFormat[1]->isEnabled());
    EXPECT_FALSE(coating->MUnitComboBox->isEnabled());
    auto* common = Open<TfrmNumericPropValueEditor>(partLength, steel20);
    EXPECT_TRUE(common->rbFormat[2]->isEnabled());
    EXPECT_EQ(common->MUnitComboBox->currentText(), QStringLiteral("мм"));
    EXPECT_EQ(common->DisplayUnit, mm);
    // View mode: nothing editable.
    auto* view = Open<TfrmNumericPropValueEditor>(partLength, steel20, false);
    EXPECT_TRUE(view->edNumberSimple->isReadOnly());
    EXPECT_FALSE(view->rbFormat[1]->isEnabled());
}

// A value stored in metres shows in the user's millimetres; choosing centimetres converts all six.
TEST_F(PropValueEditorsTest, NumericUnitsConvertLoadedAndChosenNumbers) {
    // The limits are stored as absolute values and shown as deviations from the base. In
    // millimetres 0.02, 0.0199 and 0.0202 are 20, 19.9 and 20.2, so the tolerance page reads 20,
    // -0,1 and 0,2 while the other pages stay at 0.
    TPropValue* v = Value(steel20, partLength, 3, 0.02);
    v->SetBu_Min(0.0199);
    v->SetBu_Max(0.0202);
    auto* e = Open<TfrmNumericPropValueEditor>(partLength, steel20, true, v);
    EXPECT_EQ(e->rbFormat[2]->isChecked(), true);
    EXPECT_EQ(Texts(e), (QStringList{"0", "0", "0", "20", "-0,1", "0,2"}));
    // This field is on a hidden page; giving it a number shows that a unit change converts the
    // hidden fields too: 5 mm becomes 0,5 cm, as 20 mm becomes 2.
    RetypeText(e->edNumberSimple, QStringLiteral("5"));
    e->MUnitComboBox->setFocus();
    // A real key press sends the signals of a user's choice; setting the index from code would not
    // emit the combo's activated signal.
    QTest::keyClick(e->MUnitComboBox, Qt::Key_Down); // "мм" -> "см"
    ASSERT_EQ(e->MUnitComboBox->currentText(), QStringLiteral("см"));
    EXPECT_EQ(Texts(e), (QStringList{"0,5", "0", "0", "2", "-0,01", "0,02"}));
    EXPECT_EQ(e->DisplayUnit, cm);
}

// StoreValue writes basic numbers and the format by the chosen unit.
TEST_F(PropValueEditorsTest, NumericStoreWritesBasicNumbersPerFormat) {
    // All three basic numbers are written for every format. A plain number fills origin, minimum
    // and maximum alike, a range takes its lower end as the origin, and a tolerance stores base
    // plus deviation: 20 - 0.1 = 19.9 mm gives 0.0199 m.
    const struct {
        const char* label;
        int format;
        QStringList typed; // the fields of the format's page
        double origin, min, max;
    } rows[] = {
        {"number", 1, {"20"}, 0.02, 0.02, 0.02},
        {"range", 2, {"10", "30"}, 0.01, 0.01, 0.03},
        {"tolerance", 3, {"20", "-0.1", "0.2"}, 0.02, 0.0199, 0.0202},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto* e = Open<TfrmNumericPropValueEditor>(partLength, steel20);
        e->rbFormat[r.format - 1]->click();
        // The typed list is as long as the fields of the chosen page, so the two are walked
        // together; fields on the other pages keep their initial texts.
        const std::vector<QLineEdit*> page =
            r.format == 1   ? std::vector<QLineEdit*>{e->edNumberSimple}
            : r.format == 2 ? std::vector<QLineEdit*>{e->edMin, e->edMax}
                            : std::vector<QLineEdit*>{e->edNumberBase, e->edLow, e->edHigh};
        for (size_t i = 0; i < page.size(); ++i)
            RetypeText(page[i], r.typed[int(i)]);
        TPropValue* target = Make<TPropValue>();
        target->SetPropDef(partLength);
        e->StoreValue(target);
        EXPECT_EQ(target->GetFormatType(), r.format);
        EXPECT_NEAR(target->GetBu_Origin(), r.origin, 1e-12);
        EXPECT_NEAR(target->GetBu_Min(), r.min, 1e-12);
        EXPECT_NEAR(target->GetBu_Max(), r.max, 1e-12);
        // Without a prefix or suffix the stored text stays empty; a numeric value uses it for
        // nothing else in these tests.
        EXPECT_EQ(target->GetTextValue(), QString());
    }
}

// A tolerance in a unit with an offset: the limits are converted as values, so 20 (-1; +1) °C is
// stored as 292.15 .. 294.15 K and reads back as it was typed.
TEST_F(PropValueEditorsTest, NumericToleranceInAUnitWithAnOffset) {
    auto* e = Open<TfrmNumericPropValueEditor>(tempering, steel20);
    ASSERT_EQ(e->MUnitComboBox->currentText(), QStringLiteral("°C"));
    e->rbFormat[2]->click();
    RetypeText(e->edNumberBase, QStringLiteral("20"));
    RetypeText(e->edLow, QStringLiteral("-1"));
    RetypeText(e->edHigh, QStringLiteral("1"));
    TPropValue* target = Value(steel20, tempering, 3, 0);
    e->StoreValue(target);
    // The lower limit is 20 - 1 = 19 °C, converted as a whole to 19 + 273.15 = 292.15 K.
    // Converting the deviation by itself would bring the offset in twice, since -1 °C alone reads
    // as 272.15 K.
    EXPECT_NEAR(target->GetBu_Origin(), 293.15, 1e-9);
    EXPECT_NEAR(target->GetBu_Min(), 292.15, 1e-9);
    EXPECT_NEAR(target->GetBu_Max(), 294.15, 1e-9);
    auto* loaded = Open<TfrmNumericPropValueEditor>(tempering, steel20, true, target);
    EXPECT_EQ(Texts(loaded), (QStringList{"0", "0", "0", "20", "-1", "1"}));
}

// A typo-size's value shows its prefix and suffix and writes them back in the stored text.
TEST_F(PropValueEditorsTest, NumericPrefixAndSuffixOfATypoSize) {
    // Both parts share the value's one text field, each behind its own marker, while the number
    // itself stays in the numeric members.
    TPropValue* v = Value(round20, diameter, 1, 0.02);
    v->SetTextValue(QStringLiteral("Prefix:⌀Suffix:h9"));
    auto* e = Open<TfrmNumericPropValueEditor>(diameter, round20, true, v);
    EXPECT_TRUE(e->pnSuffix->isVisible());
    EXPECT_EQ(e->edPrefix->text(), QStringLiteral("⌀"));
    EXPECT_EQ(e->edSuffix->text(), QStringLiteral("h9"));
    EXPECT_EQ(e->edNumberSimple->text(), QStringLiteral("20"));
    // A fresh target with no text of its own, so the text compared below must have been put
    // together by the editor from its two fields.
    TPropValue* target = Make<TPropValue>();
    e->StoreValue(target);
    EXPECT_EQ(target->GetTextValue(), QStringLiteral("Prefix:⌀Suffix:h9"));
    // Not a typo-size: no panel.
    auto* plain =
        Open<TfrmNumericPropValueEditor>(partLength, steel20, true, Value(steel20, partLength, 1, 1));
    EXPECT_FALSE(plain->pnSuffix->isVisible());
}

// ---- Enumeration, text, yes/no ---------------------------------------------------------------------

TEST_F(PropValueEditorsTest, EnumerationChoiceShowsTheItemsDescriptionAndIsStored) {
    auto* e = Open<TfrmEnumPropValueEditor>(execution, steel20);
    EXPECT_TRUE(e->IsEmpty());
    ASSERT_EQ(e->cbEnumItems->count(), 2);
    EXPECT_EQ(e->cbEnumItems->itemText(0), QStringLiteral("Нормальное"));
    EXPECT_EQ(e->EnumItemDescription->GroupBox->title(), QStringLiteral("Описание значения"));
    e->cbEnumItems->setFocus();
    // Nothing is chosen at first, so the first press selects item 0 and the second moves on to
    // item 1, which is the precise one.
    QTest::keyClick(e->cbEnumItems, Qt::Key_Down);
    QTest::keyClick(e->cbEnumItems, Qt::Key_Down);
    ASSERT_EQ(e->ChosenItem(), precise);
    // The description follows the choice through deferred display updates, so these and the
    // pending events are run before its text is read.
    osys::displayAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(e->EnumItemDescription->RichEdit->toPlainText().trimmed(),
              QStringLiteral("Повышенная точность"));
    EXPECT_FALSE(e->IsEmpty());
    EXPECT_GT(changes, 0);
    TPropValue* target = Make<TPropValue>();
    e->StoreValue(target);
    EXPECT_EQ(target->GetFormatType(), 5);
    EXPECT_EQ(target->GetEnumItem(), precise);
    // Loading a value selects its item and shows its description.
    TPropValue* v = Value(steel20, execution, 5, 0);
    v->SetEnumItem(normal);
    auto* loaded = Open<TfrmEnumPropValueEditor>(execution, steel20, false, v);
    EXPECT_EQ(loaded->ChosenItem(), normal);
    osys::displayAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded->EnumItemDescription->RichEdit->toPlainText().trimmed(),
              QStringLiteral("Обычная точность"));
    // A combo box has no read-only state for its choice, so view mode disables it, where the text
    // fields are made read-only instead.
    EXPECT_FALSE(loaded->cbEnumItems->isEnabled());
}

TEST_F(PropValueEditorsTest, TextAndYesNoEditors) {
    auto* text = Open<TfrmTextPropValueEditor>(note, steel20);
    // Spaces alone count as empty, yet they are kept around real text: the stored value below
    // still has its leading and trailing space. The non-empty row must stay last, because
    // StoreValue writes what the loop leaves in the field.
    const struct {
        QString typed;
        bool empty;
    } texts[] = {{"", true}, {"   ", true}, {" Полировать ", false}};
    for (const auto& t : texts) {
        RetypeText(text->edText, t.typed);
        EXPECT_EQ(text->IsEmpty(), t.empty) << t.typed.toStdString();
    }
    TPropValue* target = Make<TPropValue>();
    text->StoreValue(target);
    EXPECT_EQ(target->GetFormatType(), 4);
    EXPECT_EQ(target->GetAsText(), QStringLiteral(" Полировать "));
    auto* view = Open<TfrmTextPropValueEditor>(note, steel20, false, target);
    EXPECT_EQ(view->edText->text(), QStringLiteral(" Полировать "));
    EXPECT_TRUE(view->edText->isReadOnly());

    auto* yesNo = Open<TfrmBooleanPropValueEditor>(magnetic, steel20);
    yesNo->rbYes->click();
    TPropValue* flag = Make<TPropValue>();
    yesNo->StoreValue(flag);
    EXPECT_EQ(flag->GetFormatType(), 6);
    EXPECT_TRUE(flag->GetAsBoolean());
    // The same value is stored into again, so the second answer has to replace the first rather
    // than be ignored as already set.
    yesNo->rbNo->click();
    yesNo->StoreValue(flag);
    EXPECT_FALSE(flag->GetAsBoolean());
    // The value was last stored as false; turning it to true here makes the checked "yes" below a
    // result of loading.
    flag->SetAsBoolean(true);
    auto* loaded = Open<TfrmBooleanPropValueEditor>(magnetic, steel20, false, flag);
    EXPECT_TRUE(loaded->rbYes->isChecked());
    EXPECT_FALSE(loaded->rbYes->isEnabled());
}

// ---- Enumeration set ---------------------------------------------------------------------------------

// The set's description shows the items' texts as typed, markup included.
TEST_F(PropValueEditorsTest, EnumerationSetDescriptionShowsTextsAsTyped) {
    const QString text = QStringLiteral("Область <b>A</b>");
    // The item's text is changed before the value is loaded, because the description is put
    // together from the items' texts.
    usageItems[0]->SetItemValue(text);
    TPropValue* v = Value(steel20, usage, 7, 0);
    v->AssignFromString(QStringLiteral("[A,B]"), usage, true);
    auto* e = Open<TfrmEnumSetPropValueEditor>(usage, steel20, true, v);
    ASSERT_TRUE(e->LabelDescription->text().contains(text));
    // A Qt label left to detect the format by itself would take the tags for rich text and show a
    // bold A. The list of texts shown as markup must therefore be empty.
    const testsupport::TShownText shown = testsupport::ShownText(e, text);
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(',').toStdString();
}

TEST_F(PropValueEditorsTest, EnumerationSetListsDescribesAndDeletesCombinations) {
    auto* empty = Open<TfrmEnumSetPropValueEditor>(usage, steel20);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->tvSubValues->GetRecordCount(), 0);

    TPropValue* v = Value(steel20, usage, 7, 0);
    // Semicolons separate combinations and commas the items within one, so this text gives two
    // records. The description puts each combination on its own line and uses the items' display
    // texts instead of their codes.
    v->AssignFromString(QStringLiteral("[A,B];[C]"), usage, true);
    auto* e = Open<TfrmEnumSetPropValueEditor>(usage, steel20, true, v);
    EXPECT_FALSE(e->IsEmpty());
    ASSERT_EQ(e->tvSubValues->GetRecordCount(), 2);
    EXPECT_EQ(e->LabelDescription->text(), QStringLiteral("[Область A; Область B]\n[Область C]"));
    // Without the set-element picker adding and changing are off.
    EXPECT_FALSE(e->actAdd->isEnabled());
    EXPECT_FALSE(e->actEdit->isEnabled());
    // Deleting acts on the focused record. Record 1 is [C], so what remains is the line with A and
    // B.
    e->tvSubValues->FocusRecord(1);
    EXPECT_TRUE(e->actDelete->isEnabled());
    changes = 0;
    e->actDelete->trigger();
    EXPECT_EQ(e->tvSubValues->GetRecordCount(), 1);
    EXPECT_EQ(e->LabelDescription->text(), QStringLiteral("[Область A; Область B]"));
    EXPECT_GT(changes, 0);
    // The caller's value is written only by StoreValue.
    EXPECT_EQ(v->GetPropSubValue().Count(), 2);
    TPropValue* target = Make<TPropValue>();
    target->SetPropDef(usage);
    e->StoreValue(target);
    EXPECT_EQ(target->GetFormatType(), 7);
    EXPECT_EQ(target->GetPropSubValue().Count(), 1);
    EXPECT_EQ(target->GetTextValue(), e->GetLocalValue()->GetFormat());
    // The editor's working combinations are memory-only, so the ones given to the stored value
    // have to be ordinary objects, or a save would lose them.
    EXPECT_FALSE(target->GetPropSubValue()[0]->isTransient());

    // The check marks live on the definition's items, not in the editor, so marks left behind
    // would turn up in the next picker opened for the same definition.
    usageItems[0]->SetChecked(true);
    e->actUncheckAll->trigger();
    EXPECT_FALSE(usageItems[0]->GetChecked());

    // With the picker (a recording fake here): "Добавить значение" opens it for a new combination of the
    // working value, "Изменить..." for the focused one with its items checked.
    struct Call {
        TPropValue* value;
        TPropDef* def;
        TPropSubValue* sub;
        bool persistent;
        // A copy taken at the moment of the call, because the next opening marks the same shared
        // items anew.
        QList<bool> checked;
    };
    std::vector<Call> calls;
    // The slot is filled before the editor is opened, since adding and changing are enabled only
    // when a picker is available.
    ClientServices().ShowEnumSetEditor = [&](TPropValue* value, TPropDef* def, TPropSubValue* sub,
                                             bool persistent) {
        QList<bool> checked;
        for (TPropDefEnumItem* item : usageItems)
            checked << item->GetChecked();
        calls.push_back({value, def, sub, persistent, checked});
    };
    auto* picking = Open<TfrmEnumSetPropValueEditor>(usage, steel20, true, v);
    EXPECT_TRUE(picking->actAdd->isEnabled());
    picking->actAdd->trigger();
    picking->tvSubValues->FocusRecord(0);
    picking->UpdateActions();
    ASSERT_TRUE(picking->actEdit->isEnabled());
    picking->actEdit->trigger();
    ASSERT_EQ(calls.size(), 2u);
    // The picker gets the working value and is told not to persist, so a combination chosen there
    // stays out of the caller's value until StoreValue.
    EXPECT_EQ(calls[0].value, picking->GetLocalValue());
    EXPECT_EQ(calls[0].def, usage);
    EXPECT_EQ(calls[0].sub, nullptr);
    EXPECT_FALSE(calls[0].persistent);
    EXPECT_FALSE(calls[0].checked.contains(true));
    ASSERT_NE(calls[1].sub, nullptr);
    // Each item must be checked exactly when the focused combination contains it; this covers both
    // missing marks and marks left from another combination.
    for (int i = 0; i < int(usageItems.size()); ++i)
        EXPECT_EQ(calls[1].checked[i], calls[1].sub->GetItem().Includes(usageItems[i])) << i;
    // The slot is global and the lambda refers to this test's local variables, so it must not
    // outlive the test.
    ClientServices().ShowEnumSetEditor = nullptr;

    auto* view = Open<TfrmEnumSetPropValueEditor>(usage, steel20, false, v);
    view->tvSubValues->FocusRecord(0);
    EXPECT_FALSE(view->actDelete->isEnabled());
    EXPECT_FALSE(view->ToolBar->isVisible());
}

// ---- Colour --------------------------------------------------------------------------------------------

TEST_F(PropValueEditorsTest, ColourTextsSetTheColourAndTheSliders) {
    // Three readable numbers keep their colour and get the six defaults appended; nine are kept as
    // they are. One unreadable part discards the whole text: "255.0.x.1.2.3.4.5.6" does not keep
    // its 255 but falls back to silver with all defaults.
    const QString silver = QStringLiteral("192.192.192");
    const struct {
        const char* label;
        QString stored;
        QString expected; // the text StoreValue writes
    } rows[] = {
        {"three numbers", "255.0.0", "255.0.0.50.80.100.50.0.0"},
        {"nine numbers", "255.0.0.10.20.30.40.50.60", "255.0.0.10.20.30.40.50.60"},
        {"letters", "красный", silver + ".50.80.100.50.0.0"},
        {"letters among numbers", "255.0.x.1.2.3.4.5.6", silver + ".50.80.100.50.0.0"},
        {"empty", "", silver + ".50.80.100.50.0.0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        TPropValue* v = Value(steel20, colour, 8, 0);
        v->SetAsColor(r.stored);
        auto* e = Open<TfrmColorPropValueEditor>(colour, steel20, true, v);
        EXPECT_EQ(e->PageControl->currentIndex(), 0);
        TPropValue* target = Make<TPropValue>();
        e->StoreValue(target);
        EXPECT_EQ(target->GetFormatType(), 8);
        EXPECT_EQ(target->GetAsColor(), r.expected);
    }
}

// The preview draws without a GL context: the sphere's middle shows the colour, a corner the board or
// the panel.
TEST_F(PropValueEditorsTest, ColourPreviewRendersWithoutOpenGL) {
    TPropValue* v = Value(steel20, colour, 8, 0);
    v->SetAsColor(QStringLiteral("255.0.0.50.80.0.50.0.0"));
    auto* e = Open<TfrmColorPropValueEditor>(colour, steel20, true, v);
    // Only this platform is asserted to go without OpenGL; elsewhere the preview may use it, and
    // the checks on the drawn frame below apply either way.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(e->Preview->UsesOpenGL());
    }
    e->PageControl->setCurrentIndex(1);
    // The size is fixed so that pixel (80, 80) is the middle, and the frame is drawn directly
    // instead of waiting for a paint event.
    e->Preview->resize(160, 160);
    e->Preview->DrawFrame();
    const QImage frame = e->Preview->Frame();
    ASSERT_EQ(frame.size(), QSize(160, 160));
    const QColor middle = frame.pixelColor(80, 80);
    // Lighting changes the shade, so the test asks only for a clear red and not for the exact
    // stored colour.
    EXPECT_GT(middle.red(), 100);
    EXPECT_LT(middle.green(), 30);
    EXPECT_LT(middle.blue(), 30);
    KeepPicture(site.get(), "colour-editor");
    // Full transparency shows the board through the sphere.
    e->kxTrackBarTransp->SetPosition(100);
    // A copy of the material after the slider moved; it is compared with the loaded numbers
    // written out by hand with full transparency, both rendered over white at the same size.
    TColorMaterial clear = e->Preview->Material();
    EXPECT_EQ(clear.Transparency, 100);
    const QImage see = RenderColorPreview(clear, QSize(160, 160), Qt::white);
    const QImage none = RenderColorPreview(TColorMaterial{RGBToColor(255, 0, 0), 50, 80, 0, 50, 100, 0},
                                           QSize(160, 160), Qt::white);
    EXPECT_EQ(see.pixelColor(80, 80), none.pixelColor(80, 80));
}

// ---- Scratch values --------------------------------------------------------------------------------

namespace {
// An editor whose LoadValue fails after the base step (which fills the local value).
class TRaisingSetEditor : public TfrmEnumSetPropValueEditor {
public:
    static const TPropValueEditorClass Class;
    void LoadValue(TPropValue* value) override {
        // The base step runs first so that the local value and its sub-values already exist when
        // the exception leaves; a failure before it would leave nothing to clean up.
        TfrmEnumSetPropValueEditor::LoadValue(value);
        throw std::runtime_error("load failed");
    }
};
const TPropValueEditorClass TRaisingSetEditor::Class =
    MakeEditorClass<TRaisingSetEditor>("TRaisingSetEditor");
} // namespace

// The local value and its sub-values live in memory only and go with ClearValue, with the editor, and
// with an editor whose LoadValue raised; none of them reaches a save even with Persistent on.
TEST_F(PropValueEditorsTest, ScratchValuesNeverOutliveTheEditorNorReachASave) {
    TPropValue* v = Value(steel20, usage, 7, 0);
    v->AssignFromString(QStringLiteral("[A,B];[C]"), usage, true);
    // Everything pending is saved before observing starts. Otherwise the insert of this test's own
    // value would show up among the statements and be taken for a leak from the editor.
    space.SystemPersistence()->save();
    // The baseline already includes the stored value and its two combinations; every later count
    // is this plus what an open editor holds.
    const int values = Count("PropValue"), subValues = Count("PropSubValue");

    QStringList statements;
    space.SystemPersistence()->setStatementObserver([&](const QString& sql) { statements << sql; });
    auto* e = Open<TfrmEnumSetPropValueEditor>(usage, steel20, true, v);
    ASSERT_TRUE(e->Persistent);
    EXPECT_TRUE(e->GetLocalValue()->isTransient());
    // Loading copies both combinations, [A,B] and [C], into the local value instead of sharing the
    // stored ones.
    EXPECT_EQ(Count("PropSubValue"), subValues + 2);
    space.SystemPersistence()->save(); // an idle save while the dialog is open
    // Reads of the table are harmless and skipped; any other statement naming it would mean that
    // the scratch value reached the database.
    for (const QString& sql : statements) {
        if (!sql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)) {
            EXPECT_FALSE(sql.contains(QStringLiteral("PROPVALUE"), Qt::CaseInsensitive)) << sql.toStdString();
        }
    }
    // The observer refers to the local list of statements, so it is removed before that list goes
    // out of scope.
    space.SystemPersistence()->setStatementObserver({});

    // Clearing must free the local value and its sub-values while the editor is still alive,
    // without waiting for its destructor.
    e->ClearValue();
    EXPECT_EQ(e->GetLocalValue(), nullptr);
    EXPECT_EQ(Count("PropValue"), values);
    EXPECT_EQ(Count("PropSubValue"), subValues);

    Open(usage, steel20, true, v);
    EXPECT_EQ(Count("PropValue"), values + 1);
    site.reset(); // the editor goes with its site
    EXPECT_EQ(Count("PropValue"), values);
    EXPECT_EQ(Count("PropSubValue"), subValues);

    {
        // This editor is never docked, so no host widget owns it and the pointer has to delete it
        // at the end of the block.
        std::unique_ptr<TfrmCustomPropValueEditor> raising(
            TfrmCustomPropValueEditor::CreateEditor(&TRaisingSetEditor::Class, &space, true));
        raising->SetPropDef(usage);
        EXPECT_THROW(raising->LoadValue(v), std::runtime_error);
        // The two copied combinations still exist right after the exception. The counts after the
        // block show that the editor's destructor removes them, although its load never finished.
        EXPECT_EQ(Count("PropSubValue"), subValues + 2);
    }
    EXPECT_EQ(Count("PropValue"), values);
    EXPECT_EQ(Count("PropSubValue"), subValues);
}

// A definition of a kind without an editor gets none.
TEST_F(PropValueEditorsTest, UnknownKindHasNoEditor) {
    EXPECT_EQ(EditorClassForPropDef(unknownKind), nullptr);
    EXPECT_EQ(EditorClassForPropDef(nullptr), nullptr);
    // A null class is accepted and gives a null editor, so the result for an unknown kind can be
    // passed straight on.
    EXPECT_EQ(TfrmCustomPropValueEditor::CreateEditor(nullptr, &space, true), nullptr);
    const std::pair<TPropDef*, const char*> kinds[] = {
        {partLength, "TfrmNumericPropValueEditor"}, {execution, "TfrmEnumPropValueEditor"},
        {note, "TfrmTextPropValueEditor"},          {magnetic, "TfrmBooleanPropValueEditor"},
        {usage, "TfrmEnumSetPropValueEditor"},      {colour, "TfrmColorPropValueEditor"}};
    // Runs parallel to the table above. The numeric editor reports 1 as its code although the
    // values it stores may also have format 2 or 3.
    const int codes[] = {1, 5, 4, 6, 7, 8};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(EditorClassForPropDef(kinds[i].first), nullptr);
        EXPECT_STREQ(EditorClassForPropDef(kinds[i].first)->Name, kinds[i].second);
        EXPECT_EQ(EditorClassForPropDef(kinds[i].first)->GetFormatCode(), codes[i]);
    }
}

// With VD_SCREENSHOT_DIR set: the numeric editor in tolerance format.
TEST_F(PropValueEditorsTest, NumericToleranceLooks) {
    TPropValue* v = Value(steel20, partLength, 3, 0.02);
    v->SetBu_Min(0.0199);
    v->SetBu_Max(0.0202);
    // The returned editor is not needed, since the picture is taken of the host widget with the
    // editor in it.
    Open<TfrmNumericPropValueEditor>(partLength, steel20, true, v);
    KeepPicture(site.get(), "numeric-tolerance");
    SUCCEED();
}

} // namespace
