// The designation pattern editor over a seeded SQLite catalogue: the command states per mode and
// owner, every structure change written into the pattern at once, what OK and cancelling leave, the
// closing question, deleting through the usage count, ordering by keys, pasting through the program
// clipboard, damaged chains, and the usage count itself (its statement binds the field).
#include "tests/Client/reference/designation/editor/PatternEditorFixture.h"

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/journal/ObjectHashes.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/designation/FieldDefEditor.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/EditorDispatch.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/ui/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using patterntest::PatternScene;

namespace {

std::vector<TFieldDef*> Row(const TFieldDefList& list) {
    std::vector<TFieldDef*> out(list.begin(), list.end());
    std::sort(out.begin(), out.end(),
              [](TFieldDef* a, TFieldDef* b) { return a->GetNativeNumb() < b->GetNativeNumb(); });
    return out;
}

// Every field of the pattern with its place in the stored chain, in id order.
QString Chain(TDesignationPattern* p) {
    std::vector<TFieldDef*> fields(p->GetFieldDef().begin(), p->GetFieldDef().end());
    std::sort(fields.begin(), fields.end(), [](TFieldDef* a, TFieldDef* b) { return a->id() < b->id(); });
    QStringList out;
    for (TFieldDef* f : fields)
        out << QStringLiteral("%1:%2:%3<-%4/%5#%6")
                   .arg(f->id())
                   .arg(f->GetFieldType())
                   .arg(f->GetExpression())
                   .arg(f->GetBasedOn() ? f->GetBasedOn()->id() : 0)
                   .arg(f->GetAlignment())
                   .arg(f->GetNativeNumb());
    return out.join(QLatin1Char(' '));
}

class PatternEditor : public patterntest::SeededSession {
protected:
    std::unique_ptr<TfrmDesignationPatternEditor> open(TDesignationPattern* p, int mode = dpmDesign,
                                                       quint8 access = 1) {
        auto form = std::make_unique<TfrmDesignationPatternEditor>(
            &space, TDesignationPatternEditorParams{access}, p, mode);
        form->Start();
        form->show();
        // The first field is focused 100 ms after showing.
        (void)QTest::qWaitFor([&] { return form->FocusedField() != nullptr; }, 3000);
        return form;
    }

    // The instance's name as the catalogue file holds it.
    QString StoredName() {
        QSqlQuery q(space.Connection());
        q.prepare(QStringLiteral("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?"));
        q.addBindValue(scene.instance->id());
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("(no row)");
    }

    // The item renamed in the value editor of its definition, in a block of its own that the program
    // then saves; answers whether the editor took the text.
    bool RenameInTheValueEditor(TPropDef* def, TPropDefEnumItem* item, const QString& text) {
        bool edited = false;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TfrmEnumItemEditor*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            editor->edName->setText(text);
            QTest::mouseClick(editor->btnOK, Qt::LeftButton);
            edited = true;
        });
        space.UndoManager()->BeginChanges();
        TkxWizardLaunchParams launch;
        launch.Mode = wmUpdate;
        ShowEnumItemEditor(launch, def, item);
        space.UndoManager()->CommitChanges();
        space.UndoManager()->SaveChanges(0);
        return edited;
    }

    // The control's four rows equal the pattern's derived rows.
    static void expectInStep(TfrmDesignationPatternEditor& form) {
        TkxDesignationPattern* c = form.Control();
        TDesignationPattern* p = form.Pattern();
        EXPECT_EQ(c->leftSequence()->Fields(), Row(p->GetLeftSequence()));
        EXPECT_EQ(c->topSequence()->Fields(), Row(p->GetTopSequence()));
        EXPECT_EQ(c->bottomSequence()->Fields(), Row(p->GetBottomSequence()));
        EXPECT_EQ(c->rightSequence()->Fields(), Row(p->GetRightSequence()));
        int starts = 0;
        for (TFieldDef* f : p->GetFieldDef())
            starts += f->GetBasedOn() == nullptr;
        EXPECT_EQ(starts, 1);
    }
};

// Visible and enabled of the commands, one character each: '-' hidden, 'o' shown but disabled, 'X'
// shown and enabled. Order: first, last, right, up, down, line, delete, configure, details, copy,
// clipboard, by pattern, custom, status, ctrl up, ctrl down, native up, native down.
QString States(TfrmDesignationPatternEditor& f) {
    QString s;
    for (QAction* a :
         {f.ActionAddFirst, f.ActionAddLast, f.ActionAddCenterRight, f.ActionAddUp, f.ActionAddDown,
          f.ActionAddLine, f.ActionDelete, f.ActionUpdate, f.ActionFieldDefInform, f.ActionCopy,
          f.ActionClipBoard, f.ActionOrderByDP, f.ActionOrderByCustom, f.ActionOrderUseStatus, f.ActionCtrlUp,
          f.ActionCtrlDown, f.ActionNativeCtrlUp, f.ActionNativeCtrlDown})
        s += !a->isVisible() ? QLatin1Char('-') : a->isEnabled() ? QLatin1Char('X') : QLatin1Char('o');
    return s;
}

TEST_F(PatternEditor, CommandStatesPerModeOwnerAndFocus) {
    struct Case {
        const char* name;
        std::function<TDesignationPattern*()> pattern;
        int mode;
        quint8 access;
        std::function<void(TfrmDesignationPatternEditor&)> focus; // none: the first field stays focused
        const char* states;
    } cases[] = {
        {"design, storeys, main focused",
         [&] { return scene.pattern; },
         dpmDesign,
         1,
         {},
         "XXXoooXX-Xo-------"},
        {"design, storeys, lower focused", [&] { return scene.pattern; }, dpmDesign, 1,
         [&](auto& f) { f.FocusField(scene.lower); }, "XXXXooXX-Xo-------"},
        {"design, storeys, upper focused", [&] { return scene.pattern; }, dpmDesign, 1,
         [&](auto& f) { f.FocusField(scene.symbol); }, "XXXoXoXX-Xo-------"},
        {"design, nothing focused", [&] { return scene.pattern; }, dpmDesign, 1,
         [](auto& f) { f.Control()->ClearFocus(); }, "XXoooooo-Xo-------"},
        {"design, view only", [&] { return scene.pattern; }, dpmDesign, 2, {}, "--------XX--------"},
        {"ordering, custom on, first",
         [&] {
             scene.pattern->SetOrderingCustom(true);
             return scene.pattern;
         },
         dpmOrdering,
         1,
         {},
         "-------o---XXXoX--"},
        {"ordering, custom on, last",
         [&] {
             scene.pattern->SetOrderingCustom(true);
             return scene.pattern;
         },
         dpmOrdering, 1, [&](auto& f) { f.FocusField(scene.right); }, "-------o---XXXXo--"},
        {"ordering, custom off",
         [&] {
             scene.pattern->SetOrderingCustom(false);
             return scene.pattern;
         },
         dpmOrdering,
         1,
         {},
         "-------o---XXX----"},
        {"report with materials, first",
         [&] { return scene.reportWithMaterials->GetDesignationPattern(); },
         dpmDesign,
         1,
         {},
         "XXX---XX--------oX"},
        {"report of sortaments, last", [&] { return scene.report->GetDesignationPattern(); }, dpmDesign, 1,
         [](auto& f) { f.FocusField(f.GridFields().back()); }, "XXX---XX--------Xo"},
        {"sortament: storeys forbidden",
         [&] { return scene.sortamentPattern; },
         dpmDesign,
         1,
         {},
         "XXX---XX-Xo-------"},
        // Last: it replaces the fields of the technical conditions' pattern.
        {"design, no storeys yet",
         [&] {
             scene.threeTexts(scene.pattern);
             return scene.pattern;
         },
         dpmDesign,
         1,
         {},
         "XXXooXXX-Xo-------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = open(c.pattern(), c.mode, c.access);
        if (c.focus)
            c.focus(*form);
        form->UpdateActions();
        EXPECT_EQ(States(*form), QString::fromLatin1(c.states));
        form->reject();
    }
}

TEST_F(PatternEditor, OpeningSetsCaptionBarsChecksAndHelp) {
    struct Case {
        const char* name;
        std::function<TDesignationPattern*()> pattern;
        int mode;
        quint8 access;
        QString caption;
        int help;
        bool designBar, orderingBar, prefixBox, zerosBox, okShown;
        QString cancelText;
    } cases[] = {
        {"technical conditions", [&] { return scene.pattern; }, dpmDesign, 1,
         QStringLiteral("Шаблон обозначения \"%1\"").arg(scene.tu->GetDisplayValue()), 800, true, false, true,
         false, true, QStringLiteral("О&тмена")},
        {"view only", [&] { return scene.pattern; }, dpmDesign, 2,
         QStringLiteral("Шаблон обозначения \"%1\"").arg(scene.tu->GetDisplayValue()), 800, false, false,
         true, false, false, QStringLiteral("&Закрыть")},
        {"ordering", [&] { return scene.pattern; }, dpmOrdering, 1,
         QStringLiteral("Сортировка экземпляров сортамента"), 801, false, true, false, false, true,
         QStringLiteral("О&тмена")},
        {"sortament", [&] { return scene.sortamentPattern; }, dpmDesign, 1,
         QStringLiteral("Шаблон обозначения \"%1\"").arg(scene.sortament->GetDisplayValue()), 800, true,
         false, true, true, true, QStringLiteral("О&тмена")},
        {"coating", [&] { return scene.coatingPattern; }, dpmDesign, 1,
         QStringLiteral("Шаблон обозначения \"%1\"").arg(scene.coating->GetDisplayValue()), 800, true, false,
         true, true, true, QStringLiteral("О&тмена")},
        {"report", [&] { return scene.report->GetDesignationPattern(); }, dpmDesign, 1,
         QStringLiteral("Настройка полей отчета"), 959, true, false, false, false, true,
         QStringLiteral("О&тмена")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = open(c.pattern(), c.mode, c.access);
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->GetHelpContext(), c.help);
        EXPECT_EQ(form->DesignBar()->isVisible(), c.designBar);
        EXPECT_EQ(form->OrderingBar()->isVisible(), c.orderingBar);
        EXPECT_EQ(form->DeleteLeadingPrefixBox()->isVisible(), c.prefixBox);
        EXPECT_EQ(form->HideEmptySizesBox()->isVisible(), c.zerosBox);
        EXPECT_EQ(form->DeleteLeadingPrefixBox()->isEnabled(), c.prefixBox && c.access != 2);
        EXPECT_EQ(form->OkButton()->isVisible(), c.okShown);
        EXPECT_EQ(form->CancelButton()->text(), c.cancelText);
        form->reject();
    }
}

// Each change goes through its command (a key where it has one) and is in the pattern at once; the
// derived rows read back equal the control's rows.
TEST_F(PatternEditor, EveryStructureChangeIsInThePatternAtOnce) {
    auto form = open(scene.pattern);
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TkxDesignationPattern* c = form->Control();
    const int before = scene.pattern->GetFieldDef().Count();

    QTest::keyClick(form.get(), Qt::Key_1, Qt::AltModifier); // a new first field
    EXPECT_EQ(scene.pattern->GetFieldDef().Count(), before + 1);
    EXPECT_EQ(c->leftSequence()->Count(), 4);
    expectInStep(*form);

    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier); // last: into the right part (storeys exist)
    EXPECT_EQ(c->rightSequence()->Count(), 2);
    expectInStep(*form);

    form->FocusField(scene.attr);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier); // right of the focused field
    EXPECT_EQ(c->leftSequence()->Count(), 5);
    expectInStep(*form);

    form->FocusField(scene.lower);
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier); // up, from the lower storey
    EXPECT_EQ(c->topSequence()->Count(), 2);
    expectInStep(*form);

    form->FocusField(scene.symbol);
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier); // down, from the upper storey
    EXPECT_EQ(c->bottomSequence()->Count(), 2);
    expectInStep(*form);

    form->FocusField(scene.text);
    QTest::keyClick(form.get(), Qt::Key_Delete); // the text field is free
    EXPECT_TRUE(scene.text->isDeleted());
    expectInStep(*form);

    // Moving a box by dragging it onto another one.
    QLabel* source = c->FindBox(scene.attr)->Label();
    QLabel* target = c->leftSequence()->Last()->Label();
    const QPoint drop(target->width() - 5, 12);
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(10, 12));
    QTest::mouseMove(source, QPoint(20, 12));
    QTest::mouseMove(target, drop);
    QTest::mouseRelease(target, Qt::LeftButton, {}, drop);
    EXPECT_EQ(c->leftSequence()->Last()->FieldDef(), scene.attr);
    expectInStep(*form);

    // Deleting every storey field brings the right part back to the main line.
    for (TkxDesignationPatternBlock* storey : {c->topSequence(), c->bottomSequence()})
        while (storey->Count() > 0) {
            storey->First()->SetFocused(true);
            form->ActionDelete->trigger();
        }
    EXPECT_EQ(c->rightSequence()->Count(), 0);
    EXPECT_EQ(scene.pattern->GetLineFieldDef(), nullptr);
    expectInStep(*form);

    // A new line after the focused field starts both storeys and takes the rest of the main line.
    form->FocusField(c->leftSequence()->First()->FieldDef());
    ASSERT_TRUE(form->ActionAddLine->isEnabled());
    QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(c->leftSequence()->Count(), 1);
    EXPECT_EQ(c->topSequence()->Count(), 1);
    EXPECT_EQ(c->bottomSequence()->Count(), 1);
    EXPECT_FALSE(form->ActionAddLine->isEnabled());
    expectInStep(*form);
    // The grid lists the fields in layout order.
    EXPECT_EQ(form->GridFields(), Row(scene.pattern->GetFieldDefNativeOrdered()));
    form->reject();
}

TEST_F(PatternEditor, DeletingEveryFieldLeavesOneBlankField) {
    auto form = open(scene.coatingPattern);
    form->ActionDelete->trigger();
    ASSERT_EQ(scene.coatingPattern->GetFieldDef().Count(), 1);
    TFieldDef* blank = scene.coatingPattern->GetFieldDef()[0];
    EXPECT_EQ(blank->GetNativeNumb(), 0);
    EXPECT_EQ(blank->GetNumb(), 0);
    EXPECT_EQ(form->Control()->leftSequence()->Fields(), std::vector<TFieldDef*>{blank});
    form->reject();
}

TEST_F(PatternEditor, CancelRestoresTheChainAndOkFlagsTheRebuild) {
    const QString stored = Chain(scene.pattern);
    {
        auto form = open(scene.pattern);
        form->ActionAddFirst->trigger();
        form->FocusField(scene.text);
        form->ActionDelete->trigger();
        ASSERT_NE(Chain(scene.pattern), stored);
        dialogs.Answer(mrYes); // "Отказываетесь от внесенных изменений?"
        form->CancelButton()->click();
        ASSERT_EQ(dialogs.Asked().size(), 1u);
        EXPECT_EQ(dialogs.Asked()[0].Text, QStringLiteral("Отказываетесь от внесенных изменений?"));
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_EQ(Chain(scene.pattern), stored);
    EXPECT_FALSE(scene.pattern->needRecalculateDesignations);
    EXPECT_FALSE(space.UndoManager()->InChanges());

    // Refusing to discard keeps the window and the change.
    {
        auto form = open(scene.pattern);
        form->ActionAddFirst->trigger();
        dialogs.Answer(mrNo);
        form->CancelButton()->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(Chain(scene.pattern), stored);
        dialogs.Answer(mrYes);
        form->reject();
        EXPECT_EQ(Chain(scene.pattern), stored);
    }

    // OK without a change: nothing to rebuild; with one: rebuild.
    dialogs.Clear();
    for (bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "unchanged");
        scene.pattern->needRecalculateDesignations = !change;
        auto form = open(scene.pattern);
        if (change)
            form->ActionAddLast->trigger();
        form->OkButton()->click();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(scene.pattern->needRecalculateDesignations, change);
        EXPECT_FALSE(space.UndoManager()->InChanges());
    }
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(PatternEditor, ViewOnlyNeitherBeginsABlockNorAsks) {
    auto form = open(scene.pattern, dpmDesign, 2);
    EXPECT_FALSE(space.UndoManager()->InChanges());
    EXPECT_FALSE(form->Control()->Editable());
    form->CancelButton()->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_FALSE(space.UndoManager()->InChanges());
}

TEST_F(PatternEditor, AFieldInstancesHoldIsNotDeleted) {
    auto form = open(scene.pattern);
    form->FocusField(scene.prop);
    const QString stored = Chain(scene.pattern);
    // "Удалить" opens the list of the instances that hold the field instead.
    QStringList listed;
    WhenModalOf<TfrmDontDeleteFieldDef>([&](TfrmDontDeleteFieldDef* holders) {
        for (int i = 0; i < holders->List()->topLevelItemCount(); ++i)
            listed << holders->List()->topLevelItem(i)->text(0);
        holders->ActionExit->trigger();
    });
    form->ActionDelete->trigger();
    EXPECT_EQ(listed, QStringList{scene.instance->GetName()});
    EXPECT_FALSE(scene.prop->isDeleted());
    EXPECT_EQ(Chain(scene.pattern), stored);
    EXPECT_NE(form->Control()->FindBox(scene.prop), nullptr);
    form->reject();
}

TEST_F(PatternEditor, UsageCountBindsTheFieldAndBlocksOnFailure) {
    QStringList statements;
    space.SystemPersistence()->setStatementObserver([&](const QString& sql) { statements << sql; });
    EXPECT_EQ(CountFieldDefUsers(scene.prop), 1);
    EXPECT_FALSE(CanDeleteFieldDef(scene.prop, false));
    EXPECT_EQ(CountFieldDefUsers(scene.text), 0);
    EXPECT_TRUE(CanDeleteFieldDef(scene.text, false));
    ASSERT_FALSE(statements.isEmpty());
    for (const QString& sql : statements) {
        EXPECT_TRUE(sql.contains(QStringLiteral("FIELDDEF.BOLD_ID=:ID"))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QString::number(scene.prop->id()))) << sql.toStdString();
    }
    space.SystemPersistence()->setStatementObserver({});

    // A statement that fails is no count: it goes up, and the delete command keeps the field and says so.
    QSqlQuery rename(space.Connection());
    ASSERT_TRUE(rename.exec(QStringLiteral("ALTER TABLE SORTAMENTEX RENAME TO SORTAMENTEX_AWAY")));
    EXPECT_THROW(CountFieldDefUsers(scene.text), ESQLDirectError);
    EXPECT_THROW(CanDeleteFieldDef(scene.text, false), ESQLDirectError);
    auto form = open(scene.pattern);
    form->FocusField(scene.text);
    dialogs.Clear();
    form->ActionDelete->trigger();
    QTest::qWait(20); // the failure is told after the press
    EXPECT_FALSE(scene.text->isDeleted());
    EXPECT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    form->reject();
    ASSERT_TRUE(rename.exec(QStringLiteral("ALTER TABLE SORTAMENTEX_AWAY RENAME TO SORTAMENTEX")));
}

TEST_F(PatternEditor, OrderingSwapsNumbersByKeysAndRenumbersTheNativeOrder) {
    // Custom off: the native order is renumbered on opening.
    scene.pattern->SetOrderingCustom(false);
    scene.attr->SetNumb(7);
    scene.right->SetNumb(-3);
    {
        auto form = open(scene.pattern, dpmOrdering);
        int n = 0;
        for (TFieldDef* f : Row(scene.pattern->GetFieldDefNativeOrdered()))
            EXPECT_EQ(f->GetNumb(), n++);
        // "Определяется пользователем" switches the custom order on.
        form->ActionOrderByCustom->trigger();
        EXPECT_TRUE(scene.pattern->GetOrderingCustom());
        EXPECT_TRUE(form->ActionCtrlDown->isVisible());
        form->OkButton()->click();
    }

    auto form = open(scene.pattern, dpmOrdering);
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->FocusField(scene.attr);
    EXPECT_FALSE(form->ActionCtrlUp->isEnabled()); // at the top
    QTest::keyClick(form.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(scene.attr->GetNumb(), 1);
    EXPECT_EQ(scene.prop->GetNumb(), 0);
    EXPECT_EQ(form->GridFields()[1], scene.attr);
    QTest::keyClick(form.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(scene.attr->GetNumb(), 0);
    EXPECT_EQ(scene.prop->GetNumb(), 1);
    form->FocusField(scene.right);
    EXPECT_FALSE(form->ActionCtrlDown->isEnabled()); // at the bottom
    EXPECT_TRUE(form->ActionCtrlUp->isEnabled());
    // The layout does not change in ordering mode.
    EXPECT_FALSE(form->Control()->Editable());
    form->OkButton()->click();
}

TEST_F(PatternEditor, PastingThroughTheProgramClipboard) {
    // Another technical-conditions pattern to paste from, and a sortament's pattern that does not fit.
    auto* other = scene.make<TGOST_TU>();
    other->SetGost(scene.named<TGOST>(QStringLiteral("ТУ 2")));
    TDesignationPattern* source = EnsureDesignationPattern(other);
    scene.threeTexts(source);
    source->SetDeleteLeadingPrefix(false);
    ClipBoard()->Add(scene.sortamentPattern);
    ClipBoard()->Add(source);

    auto form = open(scene.pattern);
    ASSERT_TRUE(form->ActionClipBoard->isEnabled());
    QString refused;
    WhenModalOf<TfrmClipBoard>([&](TfrmClipBoard* clipboard) {
        EXPECT_EQ(clipboard, ClipBoard());
        clipboard->FocusObject(scene.sortamentPattern);
        clipboard->UpdateCommands();
        refused = clipboard->StatusText();
        EXPECT_FALSE(clipboard->ActionPaste()->isEnabled());
        clipboard->FocusObject(source);
        clipboard->UpdateCommands();
        EXPECT_TRUE(clipboard->ActionPaste()->isEnabled());
        clipboard->ActionPaste()->trigger();
    });
    form->ActionClipBoard->trigger();
    EXPECT_EQ(refused, QStringLiteral("Несовместимые типы шаблонов обозначений!"));
    QStringList texts;
    for (TFieldDef* f : Row(scene.pattern->GetLeftSequence()))
        texts << f->GetExpression();
    EXPECT_EQ(texts, (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(scene.pattern->GetTopSequence().IsEmpty());
    EXPECT_FALSE(scene.pattern->GetDeleteLeadingPrefix());
    EXPECT_FALSE(form->DeleteLeadingPrefixBox()->isChecked());
    expectInStep(*form);
    dialogs.Answer(mrYes);
    form->reject();
}

// A stored chain with a second start, a marker without storeys, an attribute id out of range and a
// symbol code that is no number: the editor opens it, shows every field, and the first change saves a
// sound chain.
TEST_F(PatternEditor, DamagedPatternsOpenAndSaveSound) {
    TDesignationPattern* p = scene.coatingPattern;
    PatternScene::clear(p);
    TFieldDef* a = scene.field(p, 0, QStringLiteral("99"));
    TFieldDef* marker = scene.field(p, 4, {}, a);
    scene.field(p, 3, QStringLiteral("справа"), marker, 1);
    scene.field(p, 2, QStringLiteral("Symbol:abc")); // a second start
    space.SystemPersistence()->save();

    auto form = open(p);
    EXPECT_EQ(form->Control()->leftSequence()->Count(), 3);
    EXPECT_EQ(form->GridFields().size(), 3u);
    ASSERT_NE(form->FocusedField(), nullptr);
    EXPECT_EQ(form->StatusText()->text(), form->FocusedField()->GetFullName());
    form->ActionAddLast->trigger();
    expectInStep(*form);
    EXPECT_EQ(p->GetLineFieldDef(), nullptr);
    form->OkButton()->click();
    EXPECT_EQ(p->GetFieldDef().Count(), 4);
    EXPECT_TRUE(p->needRecalculateDesignations);
    EXPECT_FALSE(BuildDesignation(scene.coating, DesignationFlagsPlain).isNull());
}

TEST_F(PatternEditor, OkAloneMakesADamagedChainSound) {
    TDesignationPattern* p = scene.coatingPattern;
    PatternScene::clear(p);
    TFieldDef* a = scene.field(p, 3, QStringLiteral("а"));
    scene.field(p, 3, QStringLiteral("б")); // a second start
    (void)a;
    auto form = open(p);
    form->OkButton()->click();
    int starts = 0;
    for (TFieldDef* f : p->GetFieldDef())
        starts += f->GetBasedOn() == nullptr;
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Row(p->GetLeftSequence()).size(), 2u);
}

TEST_F(PatternEditor, FocusKeepsControlGridAndStatusInStep) {
    auto form = open(scene.pattern);
    // Every box stands where the design panel shows it.
    QWidget* canvas = form->Control()->Canvas();
    for (TkxFieldDef* box : form->Control()->Boxes())
        EXPECT_TRUE(canvas->rect().contains(box->Label()->geometry()) && box->Label()->isVisible());
    EXPECT_EQ(form->FocusedField(), scene.attr);
    EXPECT_EQ(form->Grid()->currentRow(), 0);
    EXPECT_EQ(form->StatusText()->text(), scene.attr->GetFullName());

    form->FocusField(scene.lower);
    EXPECT_EQ(form->GridFields()[form->Grid()->currentRow()], scene.lower);
    EXPECT_EQ(form->StatusText()->text(), scene.lower->GetFullName());

    const std::vector<TFieldDef*> rows = form->GridFields();
    const int propRow = int(std::find(rows.begin(), rows.end(), scene.prop) - rows.begin());
    form->Grid()->setCurrentCell(propRow, 0);
    EXPECT_EQ(form->FocusedField(), scene.prop);

    // The arrow keys walk the boxes while the design panel has the focus.
    form->FocusField(scene.text);
    form->Control()->DesignPanel()->setFocus();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->Control()->DesignPanel(), Qt::Key_Right);
    EXPECT_EQ(form->FocusedField(), scene.symbol);
    QTest::keyClick(form->Control()->DesignPanel(), Qt::Key_Down);
    EXPECT_EQ(form->FocusedField(), scene.lower);
    form->reject();
}

// The editor dispatch opens a pattern's information in a view-only editor; the window services'
// slot opens it as asked.
TEST_F(PatternEditor, OpenedByTheDispatchAndTheWindowServices) {
    RegisterDesignationPatternEditor();
    InstallEditorDispatch();
    struct Seen {
        bool shown = false, editable = false;
        int mode = -1;
    };
    auto watch = [](Seen& seen) {
        WhenModalOf<TfrmDesignationPatternEditor>([&seen](TfrmDesignationPatternEditor* form) {
            seen = {true, form->Editable(), form->Mode()};
            form->reject();
        });
    };
    Seen info;
    watch(info);
    ShowObjectInfo(scene.pattern);
    EXPECT_TRUE(info.shown);
    EXPECT_FALSE(info.editable);
    EXPECT_EQ(info.mode, dpmDesign);

    Seen ordering;
    watch(ordering);
    ASSERT_TRUE(ClientServices().ShowDesignationPatternEditor);
    EXPECT_FALSE(ClientServices().ShowDesignationPatternEditor(&space, 1, scene.pattern, dpmOrdering));
    EXPECT_TRUE(ordering.shown);
    EXPECT_TRUE(ordering.editable);
    EXPECT_EQ(ordering.mode, dpmOrdering);
    RegisterEditor(TEditorKind::DesignationPatternEditor, {});
    ClientServices().ShowDesignationPatternEditor = nullptr;
}

// The stored instance name follows the changes its designation is built from, each made through its
// editor and saved as the program saves: a value of an enumeration renamed in the value editor, a
// field of the technical conditions' pattern deleted in the pattern editor, a text field added to the
// sortament's own pattern in the pattern editor (its typo-size row built again first, in the same save).
// The names are read back from the catalogue.
TEST_F(PatternEditor, StoredInstanceNamesFollowTheEnumerationAndThePattern) {
    // The conditions' pattern ends with the instance's delivery kind.
    auto* kind = scene.named<TPropDef>(QStringLiteral("Вид поставки"));
    kind->SetPropType(1);
    auto* item = scene.make<TPropDefEnumItem>();
    item->SetPropDef(kind);
    item->SetItemValue(QStringLiteral("В"));
    TFieldDef* kindField = scene.field(scene.pattern, 1, {}, scene.right, 1);
    kindField->SetPropDef(kind);
    kindField->SetPrefix(QStringLiteral(" "));
    auto* value = scene.make<TPropValue>();
    value->SetPropDef(kind);
    value->SetPropHavingObject(scene.instance);
    value->SetFormatType(5);
    value->SetEnumItem(item);
    // The instance's typo-size shows the same value (its text opens the name).
    scene.sortament->GetPropDef().Add(kind);
    scene.field(scene.sortamentPattern, 1, {}, scene.sortamentPattern->GetFieldDef()[0])->SetPropDef(kind);
    auto* row = scene.make<TTypoSizeValue>();
    row->SetSortament(scene.sortament);
    auto* size = scene.make<TPropValue>();
    size->SetPropDef(kind);
    size->SetPropHavingObject(row);
    size->SetFormatType(5);
    size->SetEnumItem(item);
    row->EnsureValidDesignation();
    ASSERT_EQ(row->GetItemValue(), QStringLiteral("В"));
    scene.instance->SetTypoSizeValue(row);
    scene.instance->SetName(scene.instance->GetDerivedName());
    space.SystemPersistence()->save();
    const QString before = StoredName();
    ASSERT_TRUE(before.startsWith(QStringLiteral("В")) && before.endsWith(QStringLiteral(" В")))
        << before.toStdString();
    ASSERT_TRUE(before.contains(QStringLiteral("мм"))) << before.toStdString();

    ASSERT_TRUE(RenameInTheValueEditor(kind, item, QStringLiteral("ВП")));
    EXPECT_EQ(item->GetItemValue(), QStringLiteral("ВП"));
    const QString renamed = StoredName();
    EXPECT_TRUE(renamed.startsWith(QStringLiteral("ВП")) && renamed.endsWith(QStringLiteral(" ВП")))
        << renamed.toStdString();
    EXPECT_EQ(renamed, scene.instance->GetDerivedName());

    {
        auto form = open(scene.pattern);
        form->FocusField(scene.text);
        form->ActionDelete->trigger();
        form->OkButton()->click();
    }
    space.UndoManager()->SaveChanges(0);
    const QString edited2 = StoredName();
    EXPECT_FALSE(edited2.contains(QStringLiteral("мм"))) << edited2.toStdString();
    EXPECT_TRUE(edited2.endsWith(QStringLiteral(" ВП"))) << edited2.toStdString();
    EXPECT_EQ(edited2, scene.instance->GetDerivedName());
    EXPECT_EQ(scene.pattern->GetHashA(), DesignationPatternHash(scene.pattern));

    // The sortament's own pattern, edited in the pattern editor outside the typo-size editor: a text
    // field "-т" added after the delivery kind's field.
    const auto storedRow = [&] {
        QSqlQuery q(space.Connection());
        q.prepare(QStringLiteral("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID=?"));
        q.addBindValue(row->id());
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("(no row)");
    };
    ASSERT_EQ(storedRow(), QStringLiteral("ВП"));
    TFieldDef* kindOfRow = nullptr;
    for (TFieldDef* f : scene.sortamentPattern->GetFieldDef())
        if (f->GetPropDef() == kind)
            kindOfRow = f;
    ASSERT_NE(kindOfRow, nullptr);
    {
        auto form = open(scene.sortamentPattern);
        form->FocusField(kindOfRow);
        form->ActionAddLast->trigger();
        ASSERT_NE(form->FocusedField(), kindOfRow);
        bool typed = false;
        WhenModalOf<TfrmFieldDefEditor>(
            [](TfrmFieldDefEditor* editor) {
                editor->SetFieldType(3);
                editor->Text()->setText(QStringLiteral("-т"));
                editor->OkButton()->click();
            },
            &typed);
        form->ActionUpdate->trigger();
        EXPECT_TRUE(typed);
        form->OkButton()->click();
    }
    space.UndoManager()->SaveChanges(0);
    EXPECT_EQ(storedRow(), QStringLiteral("ВП-т"));
    const QString renamedBySize = StoredName();
    EXPECT_TRUE(renamedBySize.startsWith(QStringLiteral("ВП-т"))) << renamedBySize.toStdString();
    EXPECT_EQ(renamedBySize, scene.instance->GetDerivedName());
}

} // namespace

namespace {

// The catalogue file's bytes.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The editor opened on its own (as the instances pane's "Порядок сортировки" opens it), a field added and
// OK with the save refused: the whole visit is taken back (the fields the editor draws are objects of
// it) and told once in the program's words, the editor ends as cancelled with no rebuild asked, the file
// as it was and nothing left for a later save; the same change then saves.
TEST_F(PatternEditor, ARefusedOkTakesTheVisitBackAndSaysSo) {
    space.UndoManager()->SaveChanges(0);
    ASSERT_TRUE(space.GetSystem()->dirtyObjects().empty());
    const QByteArray before = FileBytes(file.path());
    const QString opening = Chain(scene.pattern);
    scene.pattern->needRecalculateDesignations = false;
    dialogs.Clear();
    {
        auto form = open(scene.pattern);
        form->ActionAddLast->trigger();
        ASSERT_NE(Chain(scene.pattern), opening);
        osys::persist::faults::refuseNextSave();
        form->OkButton()->click();
        osys::persist::faults::clear();
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Accepted());
    }
    const QStringList told = dialogs.MessageTexts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("не сохранены"))) << told[0].toStdString();
    for (const char* wrong : {"disk is full", "refused", "Unable", "сохранятся сами"})
        EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
    EXPECT_FALSE(space.UndoManager()->InChanges());
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty()) << "something is left for a later save";
    EXPECT_EQ(Chain(scene.pattern), opening);
    EXPECT_FALSE(scene.pattern->needRecalculateDesignations);
    EXPECT_EQ(FileBytes(file.path()), before) << "the file changed";

    {
        auto form = open(scene.pattern);
        form->ActionAddLast->trigger();
        form->OkButton()->click();
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_NE(Chain(scene.pattern), opening);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    EXPECT_NE(FileBytes(file.path()), before) << "OK saved nothing";
}

} // namespace
