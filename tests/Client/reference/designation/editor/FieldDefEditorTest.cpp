// The field editor and the window of the instances that hold a field: the type locked for a held
// field while prefix, mask, unit and separator stay editable; what OK writes per type; the blank
// prefix; the unit list; when OK is allowed; the docked property-definition chooser; the favourites
// folder of the holders' window, found by name whatever the name holds.
#include "tests/Client/reference/designation/editor/PatternEditorFixture.h"

#include "Client/base/DialogService.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/designation/FieldDefEditor.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/ui/ClipBoard.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/ui/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using patterntest::PatternScene;

namespace {

// Fixture that opens the field editor directly on fields of the seeded scene, without the pattern
// editor around it. Tests that need the way through the pattern editor build that window
// themselves.
class FieldEditor : public patterntest::SeededSession {
protected:
    // The editor windows receive this as a raw pointer, so it has to outlive them. As a member of
    // the fixture it does, since the tests hold their windows in local variables.
    std::unique_ptr<TDesignationEnvironment> tuEnvironment;
    TPropDef* seedDiameter = nullptr; // measured in length: м (basic), мм

    // The base class goes first, because the scene and the space used here come from it. The
    // definition is looked up by name in the loaded extent, and the ASSERTs stop a test early if
    // it is absent or has no measured entity, which the unit checks depend on.
    void SetUp() override {
        SeededSession::SetUp();
        tuEnvironment = TDesignationEnvironment::Create(scene.tu);
        const osys::ClassInfo* cls =
            space.GetSystem()->model().findClass(QString::fromUtf8(TPropDef::ClassName));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(cls).items())
            if (static_cast<TPropDef*>(o)->GetName() == QStringLiteral("Диаметр"))
                seedDiameter = static_cast<TPropDef*>(o);
        ASSERT_NE(seedDiameter, nullptr);
        ASSERT_NE(seedDiameter->GetMeasurementEntity(), nullptr);
    }
    // The chooser is cleared so that a test which registers the property-definition manager does
    // not pass it on to the next one.
    void TearDown() override {
        ClientServices().PropDefChooser = nullptr;
        SeededSession::TearDown();
    }

    // Shows the window without a modal loop, so the call returns at once and the test can work the
    // controls itself. The caller owns the window. A null environment means the one of the
    // fixture; any other must outlive the window.
    std::unique_ptr<TfrmFieldDefEditor> open(TFieldDef* field, bool editable = true, bool free = true,
                                             TDesignationEnvironment* environment = nullptr) {
        auto form = std::make_unique<TfrmFieldDefEditor>(&space, editable, free, field,
                                                         environment ? environment : tuEnvironment.get());
        form->show();
        return form;
    }
};

// Through the pattern editor's F4: a field that an instance holds opens with its type locked.
TEST_F(FieldEditor, AHeldFieldKeepsItsTypeButNotItsLooks) {
    TfrmDesignationPatternEditor editor(&space, TDesignationPatternEditorParams{1}, scene.pattern, dpmDesign);
    editor.Start();
    editor.show();
    // The editor focuses a field by itself some time after it is shown. Waiting for that first
    // keeps it from overriding the field chosen by FocusField.
    QTest::qWaitFor([&] { return editor.FocusedField() != nullptr; }, 3000);
    editor.FocusField(scene.prop);
    // Set inside the callback and checked after it. If the window never opened, the expectations
    // in the callback would not run at all, and only this flag would tell.
    bool seen = false;
    QString holderName, holderValue, context;
    // The callback has to be registered before the action is triggered, because the trigger does
    // not return until the modal window closes. The same holds for the holders' window nested
    // inside it.
    WhenModalOf<TfrmFieldDefEditor>([&](TfrmFieldDefEditor* form) {
        seen = true;
        EXPECT_FALSE(form->TypeGroup()->isEnabled());
        EXPECT_TRUE(form->PrefixGroup()->isEnabled());
        EXPECT_FALSE(form->Prefix()->isReadOnly());
        EXPECT_TRUE(form->Masked()->isEnabled());
        EXPECT_TRUE(form->UnitGroup()->isEnabled());
        EXPECT_TRUE(form->SeparatorGroup()->isEnabled());
        EXPECT_TRUE(form->DetailsButton()->isVisible());
        // The texts are copied into strings of the test, because this window is closed again
        // before they are compared. Its exit action ends the inner modal loop, and only then does
        // the click on the details button return.
        WhenModalOf<TfrmDontDeleteFieldDef>([&](TfrmDontDeleteFieldDef* holders) {
            context = holders->Context()->text();
            ASSERT_EQ(holders->List()->topLevelItemCount(), 1);
            holderName = holders->List()->topLevelItem(0)->text(0);
            holderValue = holders->List()->topLevelItem(0)->text(1);
            holders->ActionExit->trigger();
        });
        form->DetailsButton()->click();
        form->Prefix()->setText(QStringLiteral("d"));
        form->OkButton()->click();
    });
    editor.ActionUpdate->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(holderName, scene.instance->GetName());
    EXPECT_FALSE(holderValue.isEmpty());
    EXPECT_EQ(context, QStringLiteral("%1. Экземпляры сортаментов со значением свойства \"Диаметр прутка\"")
                           .arg(scene.tu->GetDisplayValue()));
    EXPECT_EQ(scene.prop->GetPrefix(), QStringLiteral("d"));
    // The type and the definition are still those of before, so OK wrote the new prefix and left
    // the locked part alone.
    EXPECT_EQ(scene.prop->GetFieldType(), 1);
    EXPECT_EQ(scene.prop->GetPropDef(), scene.diameter);
    editor.OkButton()->click();
}

// A double click on a box opens the field: for change where the window edits, for information in a
// view-only window.
TEST_F(FieldEditor, DoubleClickingABoxOpensItsField) {
    for (quint8 access : {1, 2}) {
        // Cast to int because a quint8 would be printed as a character and not as a number.
        SCOPED_TRACE(int(access));
        TfrmDesignationPatternEditor editor(&space, TDesignationPatternEditorParams{access}, scene.pattern,
                                            dpmDesign);
        editor.Start();
        editor.show();
        QTest::qWaitFor([&] { return editor.FocusedField() != nullptr; }, 3000);
        bool okShown = true;
        // Starts as null, so the comparison with the clicked field fails if the double click opens
        // no window.
        TFieldDef* opened = nullptr;
        WhenModalOf<TfrmFieldDefEditor>([&](TfrmFieldDefEditor* form) {
            okShown = !form->OkButton()->isHidden();
            opened = form->Field();
            form->reject();
        });
        QTest::mouseDClick(editor.Control()->FindBox(scene.text)->Label(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(opened, scene.text);
        EXPECT_EQ(okShown, access != 2);
        EXPECT_EQ(editor.FocusedField(), scene.text);
        // A double click beside the boxes switches the captions instead.
        const bool captions = editor.Control()->ShowCaptions();
        // The point (1, 1) is in the corner of the canvas, outside the boxes, so the click reaches
        // the canvas itself and no field opens.
        QTest::mouseDClick(editor.Control()->Canvas(), Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(editor.Control()->ShowCaptions(), !captions);
        editor.reject();
    }
}

// Every case starts from a text field that also carries a property definition. Changing the type
// must therefore write the new expression and also replace or clear what the earlier state left
// behind.
TEST_F(FieldEditor, OkWritesWhatEachTypeShows) {
    struct Case {
        const char* name;
        std::function<void(TfrmFieldDefEditor&)> act;
        int type;
        // What the field stores depends on its type: the attribute's number for 0, the object ID
        // of the definition for 1, the font name and character code joined by a colon for 2, and
        // the text itself for 3.
        QString expression;
        TPropDef* propDef;
    } cases[] = {
        {"special symbol",
         [](auto& f) {
             f.SetFieldType(2);
             f.Fonts()->setEditText(QStringLiteral("Symbol"));
             // The grid has 16 columns, so row 11 and column 0 stand for code 11 * 16 + 0 = 176,
             // which ends up in the expression "Symbol:176".
             f.PickSymbol(11, 0);
         },
         2, QStringLiteral("Symbol:176"), nullptr},
        {"attribute",
         [this](auto& f) {
             f.SetFieldType(0);
             // The row is asked from the environment because the list is not ordered by attribute
             // number; its first row, for instance, is attribute 13.
             f.Attributes()->setCurrentRow(tuEnvironment->IndexOfExpression(QStringLiteral("4")));
         },
         0, QStringLiteral("4"), nullptr},
        {"property",
         [this](auto& f) {
             f.SetFieldType(1);
             f.SetPropDef(seedDiameter);
         },
         1, seedDiameter->GetObjectID(), seedDiameter},
        {"text",
         [](auto& f) {
             f.SetFieldType(3);
             f.Text()->setText(QStringLiteral("ГОСТ"));
         },
         3, QStringLiteral("ГОСТ"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFieldDef* field = scene.field(scene.pattern, 3, QStringLiteral("старое"), scene.right);
        // A leftover definition: the cases whose expected definition is null show that OK removes
        // it.
        field->SetPropDef(scene.unused);
        auto form = open(field);
        c.act(*form);
        ASSERT_TRUE(form->OkButton()->isEnabled());
        form->OkButton()->click();
        EXPECT_EQ(field->GetFieldType(), c.type);
        EXPECT_EQ(field->GetExpression(), c.expression);
        EXPECT_EQ(field->GetPropDef(), c.propDef);
        if (!c.propDef)
            EXPECT_EQ(field->GetMeasurementUnit(), nullptr);
        // The cases share one pattern, so each field is removed before the next case adds its own.
        field->deleteObject();
    }
}

TEST_F(FieldEditor, StoredSymbolsAttributesAndTextsComeBackAsChosen) {
    // An unknown font and an out-of-range attribute open without error and keep what is stored.
    struct Case {
        int type;
        QString expression;
    } cases[] = {
        {2, QStringLiteral("Symbol:176")},
        {2, QStringLiteral("Нет такого шрифта:65")},
        {3, QStringLiteral("Текст")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        TFieldDef* field = scene.field(scene.pattern, c.type, c.expression, scene.right);
        auto form = open(field);
        // OK is pressed without any edit, so the stored expression has to survive being loaded
        // into the controls and written back. For a font the system does not have, the name must
        // come back as it was stored.
        form->OkButton()->click();
        EXPECT_EQ(field->GetExpression(), c.expression);
        field->deleteObject();
    }
    // The symbol grid shows code N as the character N of the chosen font.
    auto form = open(scene.symbol);
    EXPECT_EQ(form->SymbolCode(), 176);
    EXPECT_EQ(form->Symbols()->item(11, 0)->text(), QString(QChar(176)));
    // Row 4 and column 1 give 4 * 16 + 1 = 65, the code of "A". Code 0 has no character, so its
    // cell is empty, and picking it leaves the earlier code in place.
    EXPECT_EQ(form->Symbols()->item(4, 1)->text(), QStringLiteral("A"));
    EXPECT_EQ(form->Symbols()->item(0, 0)->text(), QString());
    form->PickSymbol(0, 0); // no symbol there
    EXPECT_EQ(form->SymbolCode(), 176);
    form->reject();

    // An attribute id outside 1..15 selects nothing, so OK waits for a choice.
    TFieldDef* bad = scene.field(scene.pattern, 0, QStringLiteral("99"), scene.right);
    auto badForm = open(bad);
    // A row of -1 means that nothing is selected, so the bad number is not silently turned into
    // some other attribute.
    EXPECT_EQ(badForm->Attributes()->currentRow(), -1);
    EXPECT_FALSE(badForm->OkButton()->isEnabled());
    badForm->Attributes()->setCurrentRow(0);
    EXPECT_TRUE(badForm->OkButton()->isEnabled());
    badForm->OkButton()->click();
    EXPECT_EQ(bad->GetExpression(), QStringLiteral("13"));
}

TEST_F(FieldEditor, BlankPrefixUnitsAndWhenOkIsAllowed) {
    auto form = open(scene.text);
    // The button works as a switch: the first click sets the prefix to a single space and locks
    // the edit, the second empties it and unlocks it again.
    form->Blank()->click();
    EXPECT_EQ(form->Prefix()->text(), QStringLiteral(" "));
    EXPECT_TRUE(form->Prefix()->isReadOnly());
    form->Blank()->click();
    EXPECT_EQ(form->Prefix()->text(), QString());
    EXPECT_FALSE(form->Prefix()->isReadOnly());

    // A property field without a definition, an attribute field without an item: OK waits.
    form->SetFieldType(1);
    form->SetPropDef(nullptr);
    EXPECT_FALSE(form->OkButton()->isEnabled());
    form->SetFieldType(0);
    form->Attributes()->setCurrentRow(-1);
    EXPECT_FALSE(form->OkButton()->isEnabled());
    // OK becomes available at once, although the property and the attribute are still unset: only
    // the type now selected decides.
    form->SetFieldType(3);
    EXPECT_TRUE(form->OkButton()->isEnabled());

    // Units: the basic one without a current unit; the current one when the field has it.
    form->SetFieldType(1);
    // This definition is measured in length and offers two units. The field has no unit yet, so
    // the basic one is preselected.
    form->SetPropDef(seedDiameter);
    EXPECT_FALSE(form->UnitGroup()->isHidden());
    EXPECT_EQ(form->Units()->currentText(), QStringLiteral("м"));
    EXPECT_EQ(form->Units()->count(), 2);
    form->Units()->setCurrentIndex(form->Units()->findText(QStringLiteral("мм")));
    form->Comma()->setChecked(true);
    form->OkButton()->click();
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(scene.text->GetMeasurementUnit(), nullptr);
    EXPECT_EQ(scene.text->GetMeasurementUnit()->GetDesignation(), QStringLiteral("мм"));
    EXPECT_FALSE(scene.text->GetDecimalSeparatorPoint());

    // A second window on the same field shows that the unit was really stored and is read back in
    // place of the basic one.
    auto again = open(scene.text);
    EXPECT_EQ(again->Units()->currentText(), QStringLiteral("мм"));
    // A definition without a measured entity clears the unit and hides the unit group.
    again->SetPropDef(scene.diameter);
    EXPECT_TRUE(again->UnitGroup()->isHidden());
    again->OkButton()->click();
    EXPECT_EQ(scene.text->GetPropDef(), scene.diameter);
    EXPECT_EQ(scene.text->GetMeasurementUnit(), nullptr);
}

TEST_F(FieldEditor, ScratchDefinitionsGoOnEveryWayOutAndCancelAsks) {
    const osys::ClassInfo* cls =
        space.GetSystem()->model().findClass(QString::fromUtf8(TFieldDef::ClassName));
    // The extent can still list objects that are already deleted, so these are left out of the
    // count.
    auto alive = [&] {
        int n = 0;
        for (osys::Object* o : space.GetSystem()->extent(cls))
            n += !o->isDeleted();
        return n;
    };
    const int before = alive();
    {
        auto form = open(scene.text);
        // The open window holds six field definitions of its own, which must be gone again
        // whichever way it is left.
        EXPECT_EQ(alive(), before + 6);
        form->Text()->setText(QStringLiteral("новое"));
        // QLineEdit::setText does not emit textEdited, which is kept for changes made by the user.
        // The signal is sent by hand so that the window takes the text as an edit and asks before
        // it closes.
        form->Text()->textEdited(QStringLiteral("новое"));
        // The answer is queued first, because reject() asks its question while it runs. No keeps
        // the window open with its edits, and Yes closes it.
        dialogs.Answer(mrNo);
        form->reject(); // refused: the window stays
        EXPECT_TRUE(form->isVisible());
        dialogs.Answer(mrYes);
        form->reject();
        EXPECT_FALSE(form->isVisible());
        // Counted while the form object still exists, so the scratch definitions go when the
        // window closes and do not wait for its destructor.
        EXPECT_EQ(alive(), before);
    }
    EXPECT_EQ(scene.text->GetExpression(), QStringLiteral("мм"));
    ASSERT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_EQ(dialogs.Asked()[0].Text, QStringLiteral("Отказываетесь от внесенных изменений?"));
    {
        auto form = open(scene.text);
        form->OkButton()->click();
    }
    {
        // Here neither OK nor cancel runs, so the destructor has to do the removal. The count
        // after the blocks covers this way out and the one through OK.
        auto form = open(scene.text); // freed without closing
    }
    EXPECT_EQ(alive(), before);
}

// The environment, made from the owner of the pattern, decides what the same window offers: its
// title and help topic, whether there is a prefix, and which types can be chosen.
TEST_F(FieldEditor, ReportAndSortamentFieldsAndCaptions) {
    auto reportEnvironment = TDesignationEnvironment::Create(scene.report);
    TFieldDef* reportField = scene.report->GetDesignationPattern()->GetFieldDef()[0];
    {
        auto form = open(reportField, true, true, reportEnvironment.get());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Поле шаблона отчета"));
        EXPECT_EQ(form->GetHelpContext(), 960);
        EXPECT_TRUE(form->PrefixGroup()->isHidden());
        EXPECT_FALSE(form->TypeButton(2)->isEnabled()); // no symbols in reports
        EXPECT_TRUE(form->TypeButton(0)->isEnabled());
        form->reject();
    }
    // Declared before the form, so that it is destroyed after it.
    auto sortamentEnvironment = TDesignationEnvironment::Create(scene.sortament);
    TFieldDef* auxiliary = scene.sortamentPattern->GetFieldDef()[0];
    auto form = open(auxiliary, true, true, sortamentEnvironment.get());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Поле шаблона обозначения"));
    EXPECT_EQ(form->GetHelpContext(), 21);
    EXPECT_EQ(form->FieldType(), 5);
    EXPECT_TRUE(form->TypeButton(5)->isEnabled());
    EXPECT_FALSE(form->TypeButton(0)->isEnabled());
    // The sortament's defining sizes stand in for the catalogue.
    ASSERT_EQ(form->Sizes()->rowCount(), 1);
    // With the sizes of the sortament listed in the table there is no docked chooser. The current
    // row of the table is the choice, so selecting row 0 makes scene.diameter the current
    // definition.
    EXPECT_EQ(form->Chooser(), nullptr);
    form->SetFieldType(1);
    form->Sizes()->setCurrentCell(0, 0);
    EXPECT_EQ(form->CurrentPropDef(), scene.diameter);
    form->OkButton()->click();
    EXPECT_EQ(auxiliary->GetPropDef(), scene.diameter);
}

// The catalogue's own chooser docked in the property page, on the definition of the field.
TEST_F(FieldEditor, ThePropertyCatalogueIsDockedAndChooses) {
    RegisterPropDefManager();
    // The field starts with an empty expression and only a definition. OK then fills in the object
    // ID of that definition, although nothing was chosen by hand.
    TFieldDef* field = scene.field(scene.pattern, 1, {}, scene.right);
    field->SetPropDef(seedDiameter);
    auto form = open(field);
    ASSERT_NE(form->Chooser(), nullptr);
    // Tests that the chooser is embedded in the panel and is not a window of its own.
    EXPECT_TRUE(form->PropertyPanel()->isAncestorOf(form->Chooser()->Widget()));
    EXPECT_EQ(form->Chooser()->CurrentPropDef(), seedDiameter);
    EXPECT_EQ(form->CurrentPropDef(), seedDiameter);
    form->OkButton()->click();
    EXPECT_EQ(field->GetExpression(), seedDiameter->GetObjectID());
}

// The folder's name is built from the owner's name, so quotes in that name end up in the text by
// which the folder is looked up. If the quotes broke that search, the second round would make
// another folder.
TEST_F(FieldEditor, HoldersGoIntoAFavouritesFolderFoundByName) {
    // A second holder, and an owner whose name holds a quote.
    auto* second = scene.make<TSortamentEx>();
    second->SetSortamentMaterial(scene.instance->GetSortamentMaterial());
    second->SetName(QStringLiteral("Пруток 10 тестовый"));
    // A value of this definition on the new instance is what makes it a second holder of the
    // field.
    auto* value = scene.make<TPropValue>();
    value->SetPropDef(scene.diameter);
    value->SetPropHavingObject(second);
    scene.tu->GetGost()->SetName(QStringLiteral("ТУ \"особые\" 5228"));
    space.SystemPersistence()->save();

    const std::vector<TFieldDefHolder> holders = FieldDefHolders(scene.prop);
    ASSERT_EQ(holders.size(), 2u);
    // The instance created last comes first, so the order does not follow creation.
    EXPECT_EQ(holders[0].Instance, second); // by name
    EXPECT_EQ(holders[1].Instance, scene.instance);

    TFavorites* root = space.GetCurrentConfig()->GetFavorites();
    ASSERT_NE(root, nullptr);
    // Reads the parts of the root anew on each call, so the result includes a folder made in
    // between. Elements that are not folders fail the cast and are skipped.
    auto folders = [&] {
        std::vector<TSelFolder*> out;
        for (TSelElement* e : root->GetParts())
            if (auto* f = dynamic_cast<TSelFolder*>(e); f && f->GetName() == FieldDefHoldersText(scene.prop))
                out.push_back(f);
        return out;
    };
    // Each round has a window of its own, so the second can know of the folder only through the
    // favourites and not through anything the first window kept.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TfrmDontDeleteFieldDef window(&space, scene.prop);
        EXPECT_TRUE(window.Context()->text().contains(QStringLiteral("ТУ \"особые\" 5228")));
        window.List()->selectAll();
        window.ActionAddToFavorites->trigger();
        ASSERT_EQ(folders().size(), 1u); // made once, found the second time
        std::vector<osys::Object*> referenced;
        // Compares the objects the folder's elements refer to, not the elements themselves. Their
        // order is left open, which is why they are searched for below.
        for (TSelElement* e : folders()[0]->GetParts())
            referenced.push_back(e->asRefObject());
        EXPECT_EQ(referenced.size(), 2u); // the second round adds nothing twice
        EXPECT_NE(std::find(referenced.begin(), referenced.end(), scene.instance), referenced.end());
        EXPECT_NE(std::find(referenced.begin(), referenced.end(), second), referenced.end());
    }
}

// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the pattern editor in design mode with storeys, the upper one focused, and the
// field editor on the symbol grid of a special-symbol field.
TEST_F(FieldEditor, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    // mkpath also creates missing parent folders and succeeds if the folder already exists.
    QDir().mkpath(dir);
    TfrmDesignationPatternEditor editor(&space, TDesignationPatternEditorParams{1}, scene.pattern, dpmDesign);
    editor.resize(720, 420);
    editor.Start();
    editor.show();
    // The fixed waits let the event loop lay out and paint the window. Another one follows the
    // change of focus, so that the picture shows the focused field.
    QTest::qWait(200);
    editor.FocusField(scene.symbol);
    QTest::qWait(100);
    EXPECT_TRUE(editor.grab().save(dir + "/designation-pattern-editor.png"));
    editor.reject();

    auto form = open(scene.symbol);
    form->resize(640, 520);
    QTest::qWait(200);
    EXPECT_TRUE(form->grab().save(dir + "/designation-field-symbols.png"));
    form->reject();
}

} // namespace
