// The external property editor over the test classification library's properties of leaf 10: the page
// by type, OK by type, the library's validation on every change, and a number in another unit.
#include "Client/catalogue/legacy/ExternalPropEditor.h"
#include "tests/Client/catalogue/legacy/LegacyFixture.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

class ExternalPropEditorTest : public LegacyTest {
protected:
    // The editor on the property with the act run on it; answers what ShowExternalPropEditor answered.
    bool Edit(TExternalProp* prop, std::function<void(TfrmExternalPropEditor*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(qobject_cast<TfrmExternalPropEditor*>(d)); }, &ran);
        const bool accepted = ShowExternalPropEditor(prop);
        EXPECT_TRUE(ran);
        return accepted;
    }
    template <class T> T* Make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    TMeasurementUnit* Unit(TMeasurementEntity* entity, const char* id, const char* designation,
                           double factor) {
        auto* unit = Make<TMeasurementUnit>();
        unit->SetId(QString::fromUtf8(id));
        unit->SetDesignation(QString::fromUtf8(designation));
        unit->SetIsBasic(factor == 1);
        unit->SetFromBasicFactor(factor);
        unit->SetPartOf(entity);
        return unit;
    }
};

// The page by type, what it shows, and what OK stores from it.
TEST_F(ExternalPropEditorTest, EditsByTypeAndStoresOnOk) {
    const struct {
        const char* label;
        const char* key;
        int page;
        QString shown; // the text field, or the enumeration's current text
        QString typed; // typed into the text field (none: nothing typed)
        QString stored;
    } cases[] = {
        {"enumeration (type 1)", "V1", TfrmExternalPropEditor::pageEnum, "ABC", {}, "ABC"},
        {"type 3 as text, shown as displayed", "V3", TfrmExternalPropEditor::pageText, "Да", "0", "0"},
        {"unknown type 7 as text", "V7", TfrmExternalPropEditor::pageText, "free text", "другой текст",
         "другой текст"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        TExternalProp* prop = Prop(c.material, k.key);
        ASSERT_NE(prop, nullptr);
        int page = -1;
        QString shown, property, caption;
        bool unitEnabled = true;
        const bool accepted = Edit(prop, [&](TfrmExternalPropEditor* d) {
            ASSERT_NE(d, nullptr);
            caption = d->windowTitle();
            page = d->pcValue->currentIndex();
            property = d->edEPD->text();
            unitEnabled = d->MUnitComboBox->isEnabled();
            shown =
                page == TfrmExternalPropEditor::pageEnum ? d->cbEnum->currentText() : d->edTextValue->text();
            if (!k.typed.isNull())
                RetypeText(d->edTextValue, k.typed);
            d->btnOK->click();
        });
        EXPECT_EQ(caption, "Редактирование значения");
        EXPECT_EQ(page, k.page);
        EXPECT_EQ(property, prop->GetExternalPropDef()->GetName());
        EXPECT_FALSE(unitEnabled) << "no definition unit";
        EXPECT_EQ(shown, k.shown);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(prop->GetValue(), k.stored);
    }
}

// Another enumeration item, or none after "О&чистить", goes into the property; Cancel changes nothing.
TEST_F(ExternalPropEditorTest, EnumerationChoiceClearAndCancel) {
    TExternalProp* prop = Prop(c.material, "V1");
    ASSERT_NE(prop, nullptr);
    QStringList items;
    EXPECT_TRUE(Edit(prop, [&](TfrmExternalPropEditor* d) {
        for (int i = 0; i < d->cbEnum->count(); ++i)
            items << d->cbEnum->itemText(i);
        d->cbEnum->setCurrentIndex(d->cbEnum->findText("Other"));
        d->btnOK->click();
    }));
    EXPECT_EQ(items, (QStringList{"ABC", "Other"})) << "ordered by value";
    EXPECT_EQ(prop->GetValue(), "Other");
    ASSERT_NE(prop->GetEnumValue(), nullptr);
    EXPECT_EQ(prop->GetEnumValue()->GetValue(), "Other");

    EXPECT_FALSE(Edit(prop, [&](TfrmExternalPropEditor* d) {
        d->btnClear->click();
        d->btnCancel->click();
    }));
    EXPECT_EQ(prop->GetValue(), "Other");

    EXPECT_TRUE(Edit(prop, [&](TfrmExternalPropEditor* d) {
        d->btnClear->click();
        d->btnOK->click();
    }));
    EXPECT_EQ(prop->GetValue(), "");
    EXPECT_EQ(prop->GetEnumValue(), nullptr);
}

// A validatable definition: the library refuses "bad" and a text that looks like markup, keeping OK
// disabled and "О&шибка" showing the library's text as it stands; an accepted text enables OK again.
TEST_F(ExternalPropEditorTest, RefusedTextKeepsOkDisabledAndShowsTheLibrarysText) {
    TExternalProp* prop = Prop(c.material, "V3");
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(prop->GetExternalPropDef()->GetValidateable());
    const QString before = prop->GetValue();
    const struct {
        const char* typed;
        bool accepted;
        QString message;
    } cases[] = {
        {"bad", false, "Bad value"},
        {"markup", false, "<b>Bad</b> &amp; value"},
        {"good", true, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        dialogs.Clear();
        ResetCalls();
        bool okEnabled = !k.accepted, errorShown = k.accepted;
        const bool accepted = Edit(prop, [&](TfrmExternalPropEditor* d) {
            RetypeText(d->edTextValue, QString::fromUtf8(k.typed));
            okEnabled = d->btnOK->isEnabled();
            errorShown = d->btnError->isVisible();
            if (errorShown) {
                dialogs.Answer(QDialog::Accepted);
                d->btnError->click();
            }
            d->btnOK->click(); // refused: nothing happens
        });
        EXPECT_EQ(okEnabled, k.accepted);
        EXPECT_EQ(errorShown, !k.accepted);
        EXPECT_EQ(accepted, k.accepted);
        EXPECT_EQ(prop->GetValue(), k.accepted ? QString::fromUtf8(k.typed) : before);
        EXPECT_EQ(dialogs.MessageTexts(), k.message.isNull() ? QStringList() : QStringList{k.message});
        EXPECT_TRUE(Calls().filter("Validate").join('\n').endsWith(QString::fromUtf8(k.typed)))
            << Calls().join('\n').toStdString();
    }
}

// Without an active routine nothing is asked and every text is accepted.
TEST_F(ExternalPropEditorTest, WithoutAnActiveRoutineEveryTextIsAccepted) {
    TExternalProp* prop = Prop(c.material, "V3");
    ASSERT_NE(prop, nullptr);
    prop->GetExternalPropDef()->GetName(); // read while the library is open
    c.Close();
    bool okEnabled = false;
    EXPECT_TRUE(Edit(prop, [&](TfrmExternalPropEditor* d) {
        RetypeText(d->edTextValue, "bad");
        okEnabled = d->btnOK->isEnabled();
        d->btnOK->click();
    }));
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(prop->GetValue(), "bad");
}

// A number entered in millimetres for a definition in metres is stored in metres; the shown number
// follows the chosen unit.
TEST_F(ExternalPropEditorTest, NumberInAnotherUnitIsStoredInTheDefinitionUnit) {
    TExternalProp* prop = Prop(c.material, "V0");
    ASSERT_NE(prop, nullptr);
    auto* length = Make<TMeasurementEntity>();
    length->SetId(QStringLiteral("LENGTH"));
    TMeasurementUnit* m = Unit(length, "M", "м", 1);
    Unit(length, "MM", "мм", 1000);
    prop->GetExternalPropDef()->SetMeasurementUnit(m);
    prop->SetNumberOriginal(2.5);
    int page = -1;
    QStringList units;
    QString shownUnit, shownNumber, inMillimetres;
    bool unitEnabled = false;
    EXPECT_TRUE(Edit(prop, [&](TfrmExternalPropEditor* d) {
        page = d->pcValue->currentIndex();
        unitEnabled = d->MUnitComboBox->isEnabled();
        for (int i = 0; i < d->MUnitComboBox->count(); ++i)
            units << d->MUnitComboBox->itemText(i);
        shownUnit = d->MUnitComboBox->currentText();
        shownNumber = d->edNumeric->text();
        d->MUnitComboBox->setFocus();
        // The user picks "мм" from the list.
        QTest::keyClick(d->MUnitComboBox, Qt::Key_Down);
        inMillimetres = d->edNumeric->text();
        RetypeText(d->edNumeric->findChild<QLineEdit*>(), "1500");
        d->btnOK->click();
    }));
    EXPECT_EQ(page, TfrmExternalPropEditor::pageNumeric);
    EXPECT_TRUE(unitEnabled);
    EXPECT_EQ(units, (QStringList{"м", "мм"}));
    EXPECT_EQ(shownUnit, "м");
    EXPECT_EQ(shownNumber, "2,5"); // as the user reads numbers
    EXPECT_EQ(inMillimetres, "2500");
    EXPECT_DOUBLE_EQ(prop->GetNumberOriginal(), 1.5);
}

} // namespace
