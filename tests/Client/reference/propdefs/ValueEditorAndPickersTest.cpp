// The value editor (insert, update and view modes, the checks, the spare value, continuous entry) and
// the two measurement pickers, each driven through its window.
#include "tests/Client/reference/propdefs/PropDefTestSupport.h"

#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/MeasurementSelect.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

using namespace propdeftest;

namespace {

// Checks the value editor and, further down, the two pickers of measurement entities and units by
// operating them inside window handlers. The editor tests share two saved definitions: a set (type
// 4), whose values have a code and a description, and an enumeration (type 1), whose values are
// plain text. The handlers note what they see, and the tests then compare the notes with the
// stored values and with what the call handed back. The picker tests start from a loaded set of
// units instead.
class ValueEditor : public PropDefFixture {
protected:
    void SetUp() override {
        PropDefFixture::SetUp();
        set = Def(QStringLiteral("Исполнения"), 4, groups[0]);
        alpha = Item(set, QStringLiteral("Альфа"), QStringLiteral("A"));
        enumeration = Def(QStringLiteral("Материал"), 1, groups[0]);
        steel = Item(enumeration, QStringLiteral("Дюраль"));
        Item(enumeration, QStringLiteral("Медь"));
        save();
    }
    TPropDef* set = nullptr;
    TPropDefEnumItem* alpha = nullptr;
    TPropDef* enumeration = nullptr;
    TPropDefEnumItem* steel = nullptr;
};

// Runs through the checks made at OK: forbidden characters, then duplicates compared without
// regard to case. The cases share the fixture's values, so a change that was accepted is undone at
// the end of its pass.
TEST_F(ValueEditor, ChecksOnOk) {
    struct Case {
        const char* name;
        bool onSet;
        quint8 mode;
        // For a set the typed text is the code and the description is the value; for an
        // enumeration the typed text is the value itself and the description is not used.
        QString typed, description;
        QString message; // empty: stored without a message
        QStringList valuesAfter;
    };
    const QStringList setBefore{QStringLiteral("Альфа")};
    const QStringList enumBefore{QStringLiteral("Дюраль"), QStringLiteral("Медь")};
    const Case cases[] = {
        {"set code with a comma", true, wmInsert, QStringLiteral("A,B"), QStringLiteral("Новое"),
         QStringLiteral("Код не должен содержать следующие символы:\n,[]"), setBefore},
        {"set code used, other case", true, wmInsert, QStringLiteral("a"), QStringLiteral("Новое"),
         QStringLiteral("Значение \"a\" уже существует!"), setBefore},
        {"set description used, other case", true, wmInsert, QStringLiteral("Б"), QStringLiteral("АЛЬФА"),
         QStringLiteral("Описание \"АЛЬФА\" уже существует!"), setBefore},
        {"value used, Cyrillic case", false, wmInsert, QStringLiteral("дюраль"), {},
         QStringLiteral("Значение \"дюраль\" уже существует!"), enumBefore},
        {"quotes and marks are plain text", false, wmInsert, QStringLiteral("Сорт \"1\" %s"), {}, {},
         {QStringLiteral("Дюраль"), QStringLiteral("Медь"), QStringLiteral("Сорт \"1\" %s")}},
        {"update: the value itself excluded", false, wmUpdate, QStringLiteral("ДЮРАЛЬ"), {}, {},
         {QStringLiteral("ДЮРАЛЬ"), QStringLiteral("Медь")}},
        {"update: another value's text refused", false, wmUpdate, QStringLiteral("медь"), {},
         QStringLiteral("Значение \"медь\" уже существует!"), enumBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        TPropDef* def = c.onSet ? set : enumeration;
        bool visibleAfter = false;
        windows.On("TfrmEnumItemEditor", [&](QWidget* w) {
            auto* e = static_cast<TfrmEnumItemEditor*>(w);
            // Without continuous entry an accepted value closes the editor, so a window still
            // visible after OK means a refusal.
            e->cbContinue->setChecked(false);
            e->edName->setText(c.typed);
            if (c.onSet)
                e->memoDescription->setPlainText(c.description);
            e->btnOK->click();
            visibleAfter = e->isVisible();
        });
        TkxWizardLaunchParams launch;
        launch.Mode = c.mode;
        // An update names the value to edit; an insert passes null and leaves it to the editor to
        // make one.
        TPropDefEnumItem* item = c.mode == wmUpdate ? steel : nullptr;
        ShowEnumItemEditor(launch, def, item);
        EXPECT_EQ(Values(def), c.valuesAfter);
        // Compares the whole list, so a second message would fail the case too.
        EXPECT_EQ(dialogs.MessageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused new value stays on screen to be mended; an update closes either way.
        EXPECT_EQ(visibleAfter, c.mode == wmInsert && !c.message.isEmpty());
        // Restores the fixture for the next case. The text of the edited value is put back, which
        // does no harm after a refusal. The one insert that is accepted goes into the enumeration,
        // where the new value is the last item, so that one is deleted.
        if (c.mode == wmUpdate)
            steel->SetItemValue(QStringLiteral("Дюраль"));
        else if (c.message.isEmpty())
            enumeration->GetItems().GetItem(enumeration->GetItems().Count() - 1)->deleteObject();
    }
}

// With continuous entry the editor stores a value at OK and goes straight on to a blank one. That
// prepared value must disappear if the window is closed before it is filled in.
TEST_F(ValueEditor, ContinuousEntryAndTheSpareValue) {
    bool stayed = false, okAfter = true;
    QString nameAfter;
    windows.On("TfrmEnumItemEditor", [&](QWidget* w) {
        auto* e = static_cast<TfrmEnumItemEditor*>(w);
        EXPECT_TRUE(e->cbContinue->isVisible());
        EXPECT_TRUE(e->cbContinue->isChecked());
        // OK is disabled until there is text, which the later setText calls supply.
        EXPECT_FALSE(e->btnOK->isEnabled());
        EXPECT_EQ(e->btnClose->text(), QStringLiteral("&Закрыть"));
        e->edName->setText(QStringLiteral("Латунь"));
        e->btnOK->click();
        e->edName->setText(QStringLiteral("Бронза"));
        e->btnOK->click();
        // Noted after the second OK: the window is still open, with an empty name and OK disabled,
        // ready for a third value.
        stayed = e->isVisible();
        okAfter = e->btnOK->isEnabled();
        nameAfter = e->edName->text();
        e->btnClose->click();
    });
    TkxWizardLaunchParams launch;
    launch.Mode = wmInsert;
    TPropDefEnumItem* item = nullptr;
    // True because at least one value was stored; item then points to the last one entered,
    // "Бронза", not to "Латунь".
    EXPECT_TRUE(ShowEnumItemEditor(launch, enumeration, item));
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(okAfter);
    EXPECT_TRUE(nameAfter.isEmpty());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemValue(), QStringLiteral("Бронза"));
    // The spare value made for a third entry went with the window.
    EXPECT_EQ(Values(enumeration), (QStringList{QStringLiteral("Бронза"), QStringLiteral("Дюраль"),
                                                QStringLiteral("Латунь"), QStringLiteral("Медь")}));

    // Closing without entering anything leaves no value behind.
    windows.On("TfrmEnumItemEditor", [](QWidget* w) { static_cast<TfrmEnumItemEditor*>(w)->btnClose->click(); });
    item = nullptr;
    // Nothing was stored, so the answer is false, item stays null and the set keeps its single
    // value.
    EXPECT_FALSE(ShowEnumItemEditor(launch, set, item));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(set->GetItems().Count(), 1);
}

// Opens the same value for editing and for viewing and compares the caption, the buttons and the
// read-only state. Continuous entry is offered in neither.
TEST_F(ValueEditor, ModesShowTheirButtons) {
    struct Case {
        quint8 mode;
        QString caption, close;
        bool readOnly, continueShown, okEnabled;
    };
    const Case cases[] = {
        {wmUpdate, QStringLiteral("Ввод значения"), QStringLiteral("О&тмена"), false, false, true},
        {wmInform, QStringLiteral("Информация"), QStringLiteral("&Закрыть"), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Starts out empty, so if the handler did not run the caption comparison would fail.
        Case seen{};
        windows.On("TfrmEnumItemEditor", [&](QWidget* w) {
            auto* e = static_cast<TfrmEnumItemEditor*>(w);
            seen = {c.mode, e->windowTitle(), e->btnClose->text(), e->edName->isReadOnly(), e->cbContinue->isVisible(),
                    e->btnOK->isEnabled()};
            // For a set the name field shows the code and the memo shows the value's text.
            EXPECT_EQ(e->edName->text(), QStringLiteral("A"));
            EXPECT_EQ(e->memoDescription->toPlainText(), QStringLiteral("Альфа"));
            // The limit of 8 belongs to codes. Enumeration values may be longer: the 11 characters
            // of "Сорт \"1\" %s" are stored whole in the test of the checks, although setText cuts
            // at the maximum length.
            EXPECT_EQ(e->edName->maxLength(), 8);
        });
        TkxWizardLaunchParams launch;
        launch.Mode = c.mode;
        TPropDefEnumItem* item = alpha;
        ShowEnumItemEditor(launch, set, item);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.close, c.close);
        EXPECT_EQ(seen.readOnly, c.readOnly);
        EXPECT_EQ(seen.continueShown, c.continueShown);
        EXPECT_EQ(seen.okEnabled, c.okEnabled);
        EXPECT_EQ(alpha->GetCode(), QStringLiteral("A"));
    }
}

namespace {

class Pickers : public PropDefFixture {
protected:
    void SetUp() override {
        PropDefFixture::SetUp();
        UseUnits(QString::fromUtf8(kUnitsXml));
    }
    // Takes the first column of the top-level rows in display order, so comparisons cover the
    // sorting as well.
    static QStringList TopTexts(QTreeWidget* tree) {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
};

} // namespace

// Covers the saved layout in both directions: it is applied on opening and written back on
// closing.
TEST_F(Pickers, EntityPickerOrderLocateChoiceAndSettings) {
    // The settings are written before the picker opens, under the name of its window class,
    // because that is where it reads them.
    TFormSettings* settings = space.GetCurrentConfig()->EnsureFormSettings(QStringLiteral("TfrmMeasurementEntitySelect"));
    settings->WriteIntegerValue(TfrmMeasurementEntitySelect::WidthSetting(), 180);
    settings->WriteBooleanValue(TfrmMeasurementEntitySelect::MoreSetting(), true);
    QStringList roots;
    TMeasurementEntity* focused = nullptr;
    bool gridShown = false;
    int width = 0;
    windows.On("TfrmMeasurementEntitySelect", [&](QWidget* w) {
        auto* p = static_cast<TfrmMeasurementEntitySelect*>(w);
        roots = TopTexts(p->tvEntities);
        focused = p->FocusedEntity();
        gridShown = p->cxGridUnits->isVisible();
        width = p->cxGridUnits->width();
        EXPECT_EQ(p->cxGridUnits->topLevelItemCount(), 2); // a sub-entity shows its root's units: м, мм
        p->ActionMore->trigger(); // F3: the grid goes
        EXPECT_FALSE(p->cxGridUnits->isVisible());
        p->ActionSelect->trigger();
    });
    TMeasurementEntity* chosen = ShowMeasurementEntitySelect(Entity("LENGTH_SMALL"), &space);
    // The roots are sorted by caption. LENGTH_SMALL is not among them, being a sub-entity, yet it
    // is the focused one.
    EXPECT_EQ(roots, (QStringList{QStringLiteral("Безразмерные"), QStringLiteral("Длина"), QStringLiteral("Масса")}));
    EXPECT_EQ(focused, Entity("LENGTH_SMALL"));
    EXPECT_TRUE(gridShown);
    // Allows 2 pixels of difference, as the width comes from the layout and not from a plain copy
    // of the setting.
    EXPECT_NEAR(width, 180, 2);
    EXPECT_EQ(chosen, Entity("LENGTH_SMALL"));
    // The default passed here is true, so a setting that was not written would fail the check.
    EXPECT_FALSE(settings->ReadBoolean(TfrmMeasurementEntitySelect::MoreSetting(), true));
    // The width is still about 180 although the grid was hidden at closing; a default of 0 would
    // expose a lost value.
    EXPECT_NEAR(settings->ReadInteger(TfrmMeasurementEntitySelect::WidthSetting(), 0), 180, 2);

    windows.On("TfrmMeasurementEntitySelect", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // Cancelling answers null, not the entity passed in, unlike the unit picker below.
    EXPECT_EQ(ShowMeasurementEntitySelect(Entity("MASS"), &space), nullptr);
}

// Units hang under their entities in one tree, and only a unit can be chosen. The picker is
// reached through the client services, as other parts of the client would call it.
TEST_F(Pickers, UnitPickerSelectsOnlyUnits) {
    // Fills in the service entries asserted below; without them the call in the loop could not be
    // made.
    RegisterPropDefWizard();
    ASSERT_TRUE(ClientServices().SelectMeasurementUnit);
    ASSERT_TRUE(ClientServices().ShowPropDefWizard);
    struct Case {
        const char* name;
        const char* entity; // the picker's one entity; none: all
        bool select;
        QStringList tops;
        const char* answer;
    };
    const Case cases[] = {
        {"all entities, a unit chosen", nullptr, true,
         {QStringLiteral("Безразмерные"), QStringLiteral("Длина"), QStringLiteral("Масса")}, "M"},
        {"cancel answers the current unit", nullptr, false,
         {QStringLiteral("Безразмерные"), QStringLiteral("Длина"), QStringLiteral("Масса")}, "MM"},
        {"one entity", "LENGTH", true, {QStringLiteral("Длина")}, "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tops;
        QString currentText;
        // Starts as true, the wrong answer, so that the check after the call proves the handler
        // ran.
        bool selectOnEntity = true;
        windows.On("TfrmMeasurementSelect", [&](QWidget* w) {
            auto* p = static_cast<TfrmMeasurementSelect*>(w);
            tops = TopTexts(p->tvUnits);
            currentText = p->tvUnits->currentItem() ? p->tvUnits->currentItem()->text(0) : QString();
            ASSERT_TRUE(p->FocusedUnit());
            // The parent of a unit's row is its entity, which moves the focus to something that
            // cannot be chosen.
            p->tvUnits->setCurrentItem(p->tvUnits->currentItem()->parent());
            selectOnEntity = p->ActionSelect->isEnabled();
            // Triggering a disabled action does nothing, so the window must still be open
            // afterwards.
            p->ActionSelect->trigger(); // nothing on an entity
            ASSERT_TRUE(p->isVisible());
            if (c.select) {
                ASSERT_TRUE(p->Locate(Unit("M")));
                p->ActionSelect->trigger();
            } else {
                // Leaving without a choice hands back the unit passed in, MM, so a caller can
                // assign the answer without checking for a cancel.
                p->ActionExit->trigger();
            }
        });
        TMeasurementUnit* answer = ClientServices().SelectMeasurementUnit(&space, Unit("MM"),
                                                                          c.entity ? Entity(c.entity) : nullptr, nullptr);
        EXPECT_EQ(tops, c.tops);
        EXPECT_EQ(currentText, QStringLiteral("мм (Миллиметр)"));
        EXPECT_FALSE(selectOnEntity);
        EXPECT_EQ(answer, Unit(c.answer));
    }
}

} // namespace
