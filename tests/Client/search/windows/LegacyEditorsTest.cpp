// The property editor of the outside classifier's conditions, with the test classification library:
// each condition through its editor and back, and choosing the definition in the outside-definition
// picker.
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/search/windows/CustomSearchItemEditor.h"
#include "Client/search/windows/EnumSetEditor.h"
#include "Client/search/windows/PropValueSearchItemEditor.h"
#include "Client/ui/grids/GridViews.h"
#include "tests/Client/core/space/search/ClassifierSearchTest.h"
#include "tests/Client/search/windows/SearchWindowsTest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Takes conditions on outside definitions through the property editor and the definition picker,
// on the object space of the classifier fixture. SetUp loads four definitions and files them by
// code, Add builds a condition on one of them, and Open shows it in the dialog through the static
// helpers of SearchWindowsTest. Searches are local to each test and get object kind 7 before a
// condition is added. The condition classes and editors must be registered before the first dialog
// opens.
class LegacyEditorsTest : public ClassifierSearchTest {
protected:
    // This hides the base class's function of the same name and GoogleTest calls only this one, so
    // the base setup has to be called here, ahead of the registrations.
    static void SetUpTestSuite() {
        ClassifierSearchTest::SetUpTestSuite();
        RegisterCatalogueSearchItemClasses();
        RegisterSearchItemEditors();
    }
    void SetUp() override {
        ClassifierSearchTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the loop would look up definitions in a space that was not set up.
        if (HasFatalFailure())
            return;
        for (const char* key : {"R01P0", "R01P1", "R01P3", "R01P7"}) {
            auto* def = static_cast<TExternalPropDef*>(byKey("ExternalPropDef", key));
            ASSERT_NE(def, nullptr) << key;
            // The lookup goes by record key but the map by the definition's code, such as LEN or
            // GRD, which is what the tests pass to Add.
            defs[def->GetCode()] = def;
        }
    }
    std::unique_ptr<TfrmCustomSearchItemEditor> Open(TCustomSearchItem* item, int mode) {
        return SearchWindowsTest::OpenDialog(space, item, mode);
    }
    // The condition goes in at place 1. An unknown code makes QHash::value return null, so a
    // mistyped code would set an empty definition and not fail here.
    template <class T> T* Add(TqorSearch& search, const char* code, int op) {
        auto* item = static_cast<T*>(search.AddItem(T::StaticClass(), 1));
        item->SetPropDef(defs.value(QString::fromLatin1(code)));
        item->SetOperation(op);
        return item;
    }
    QHash<QString, TExternalPropDef*> defs;
};

TEST_F(LegacyEditorsTest, EveryOutsideConditionRoundTripsThroughItsEditor) {
    const std::vector<std::pair<const char*, std::function<TCustomSearchItem*(TqorSearch&)>>> rows = {
        {"number",
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* n = Add<TqorSearchPropValueLegacyNumber>(s, "LEN", 3);
             n->SetNumberValue(1200);
             return n;
         }},
        {"enumeration",
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* e = Add<TqorSearchPropValueLegacyEnum>(s, "GRD", 2);
             // The value is found through the definition itself, so the condition refers to one of
             // that definition's own items.
             e->SetEnumValue(defs.value(QStringLiteral("GRD"))->GetItemByValue(QStringLiteral("ABC")));
             return e;
         }},
        {"text",
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* t = Add<TqorSearchPropValueLegacyText>(s, "NTE", 9);
             t->SetTextValue(QStringLiteral("free"));
             return t;
         }},
        {"Boolean no",
         [&](TqorSearch& s) -> TCustomSearchItem* {
             auto* b = Add<TqorSearchPropValueLegacyBoolean>(s, "CTD", 1);
             b->SetBoolValue(false);
             return b;
         }},
    };
    for (const auto& [what, make] : rows) {
        SCOPED_TRACE(what);
        TqorSearch search(space, 0);
        search.SetObjectKind(7);
        TCustomSearchItem* item = make(search);
        const QString before = item->ToXML();
        auto dialog = Open(item, 1);
        ASSERT_NE(dynamic_cast<TfrmLegacyPropValueSearchItemEditor*>(dialog->Editor), nullptr);
        // This must stop the row: clicking a disabled OK does nothing, and the unchanged XML would
        // then pass without the editor having written anything back.
        ASSERT_TRUE(dialog->btnOK->isEnabled());
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        EXPECT_EQ(item->ToXML(), before);
    }
}

// An outside number condition's caption, which the search window's grid draws, writes its number as
// the user reads numbers; the saved condition keeps the decimal point.
TEST_F(LegacyEditorsTest, NumberCaptionHasADecimalCommaAndTheSavedConditionAPoint) {
    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    auto* n = Add<TqorSearchPropValueLegacyNumber>(search, "LEN", 1);
    n->SetNumberValue(7.85);
    const auto caption = [](TCustomSearchItem* item) {
        QString text;
        item->GetText(text);
        return text;
    };
    EXPECT_TRUE(caption(n).endsWith(QStringLiteral("= 7,85"))) << caption(n).toStdString();
    // The angle brackets tie the match to the element's whole text, so 7.850 or 7,85 would not
    // pass.
    EXPECT_TRUE(n->ToXML().contains(QStringLiteral(">7.85<"))) << n->ToXML().toStdString();
    // A very small number covers the exponent form, where the comma must appear in the mantissa
    // and the exponent stays E-7 without padding.
    n->SetNumberValue(2.5e-7);
    EXPECT_TRUE(caption(n).endsWith(QStringLiteral("= 2,5E-7"))) << caption(n).toStdString();
}

TEST_F(LegacyEditorsTest, TheDefinitionIsChosenInThePickerAndTheConditionFollowsItsType) {
    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    auto dialog = Open(search.CreateDefaultItem(), 0);
    // For kind 7 the entries are the name and then the property value, so position 1 switches to
    // the property editor. With no definition chosen yet, it shows its empty page.
    SearchWindowsTest::ChooseEntry(dialog->cbSearchType, 1);
    auto* editor = dynamic_cast<TfrmLegacyPropValueSearchItemEditor*>(dialog->Editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->pc->currentWidget(), editor->tsEmpty);

    TExternalPropDef* grade = defs.value(QStringLiteral("GRD"));
    // Set up before the click, because the click on the definition button opens the modal picker
    // and returns only when it closes.
    SearchWindowsTest::WhenModal([grade](QWidget* modal) {
        auto* picker = qobject_cast<TfrmSelectExternalPropDef*>(modal);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->tv->GetRecordCount(), 4);
        picker->tv->LocateObject(grade);
        QTest::mouseClick(picker->btnSelect, Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnPropDef, Qt::LeftButton);
    // GRD is an enumeration, so choosing it must leave an enumeration condition, in the dialog and
    // at the same place in the search. Item is therefore read again after the picker closes.
    auto* item = dynamic_cast<TqorSearchPropValueLegacyEnum*>(dialog->Item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(search.GetItem(1), item);
    EXPECT_EQ(item->GetPropDef(), grade);
    EXPECT_EQ(editor->pc->currentWidget(), editor->tsEnum);
    EXPECT_GE(editor->cbEnum->findText(QStringLiteral("ABC")), 0);
    EXPECT_FALSE(dialog->btnOK->isEnabled()); // no value chosen yet

    // Leaving the picker with "В&ыход" changes nothing.
    SearchWindowsTest::WhenModal([](QWidget* modal) {
        auto* picker = qobject_cast<TfrmSelectExternalPropDef*>(modal);
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->btnExit, Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnPropDef, Qt::LeftButton);
    // Comparing the pointers shows that the condition was not rebuilt, which a check of the
    // definition alone would miss.
    EXPECT_EQ(dialog->Item, item);
    EXPECT_EQ(item->GetPropDef(), grade);
}

} // namespace
