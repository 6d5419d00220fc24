// The property-definition wizard driven through its window: forbidden types, the type and values rules,
// the measured entity, the code and the units of designation fields at OK, help, size, summary, checksum.
#include "tests/Client/reference/propdefs/PropDefTestSupport.h"

#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/wizard/SummaryPage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace propdeftest;

namespace {

// Checks the wizard by operating its real window. A test hands Run a step, which is called once
// the wizard window appears; the step clicks, types and copies what it sees into local variables,
// and the test compares those after Run returns. Handlers for nested windows and answers to
// questions have to be set up before the action that brings them up, because that action carries
// on only once they are dealt with. Steps are addressed by a fixed index whether or not they are
// skipped: 0 name, 1 type, 2 measured entity, 3 values, 4 description.
class PropDefWizard : public PropDefFixture {
protected:
    // Runs the wizard with the step on its window; answers what the wizard answered.
    TPropDef* Run(TPropDef* def, quint8 mode, TPropDefGroup* parent, const QSet<int>& forbidden,
                  std::function<void(TfrmPropDefWizard*, TkxWizardForm*)> step) {
        // Most expectations sit inside the step, so a wizard that did not open would skip them
        // silently; this flag turns that into a failure.
        bool ran = false;
        windows.On("TqorWizardForm", [&](QWidget* window) {
            ran = true;
            step(HostOf(window), qobject_cast<TkxWizardForm*>(window));
        });
        TPropDef* result = ShowPropDefWizard(&space, Params(mode, parent), def, forbidden);
        EXPECT_TRUE(ran);
        return result;
    }
    // Collects the types in ascending order, so callers can compare with a plain sorted list.
    static QList<int> EnabledTypes(TfrmPropDefWizard* f) {
        QList<int> types;
        for (int t = 0; t < kPropTypeCount; ++t)
            if (f->TypeButton(t)->isEnabled())
                types << t;
        return types;
    }
    // Enters one value through "Добавить" and the value editor.
    void AddValue(TfrmPropDefWizard* f, const QString& value) {
        // Registered before the trigger because the action opens the editor. The text is captured
        // by copy, so the handler does not depend on the caller's string.
        windows.On("TfrmEnumItemEditor", [value](QWidget* w) {
            auto* editor = static_cast<TfrmEnumItemEditor*>(w);
            // With the box ticked the editor stays open after OK and waits for another value;
            // unticked, OK stores the value and closes it.
            editor->cbContinue->setChecked(false);
            editor->edName->setText(value);
            editor->btnOK->click();
        });
        f->ActionAdd->trigger();
    }
};

// A new definition obeys the caller's forbidden set, while an existing one is limited by the
// domain of its group.
TEST_F(PropDefWizard, ForbiddenTypesFollowTheCallerOrTheDomain) {
    struct Case {
        const char* name;
        // Doubles as the index into groups that picks the home of the existing definition.
        int domain; // -1: a new definition
        QList<int> enabled;
    };
    const Case cases[] = {
        {"new, caller forbids 3 4 5", -1, {0, 1, 2}},
        {"common", 0, {0, 1, 2, 3, 4, 5}},
        {"designation", 2, {1}},
        {"sortament", 1, {0, 1, 2}},
        {"coating", 3, {0, 1, 2}},
        {"another domain", 4, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The existing definitions are of type 2 whatever the domain, so the designation case also
        // shows that the current type need not be among the enabled ones.
        TPropDef* def = c.domain < 0 ? nullptr : Def(QStringLiteral("Свойство"), 2, groups[c.domain]);
        QList<int> enabled;
        bool typeOne = false;
        // The same set {3, 4, 5} goes in for all the cases. Domains 0 and 4 still enable all six
        // types, which proves that an edit does not take its limits from the caller.
        Run(def, def ? wmUpdate : wmInsert, groups[0], {3, 4, 5}, [&](TfrmPropDefWizard* f, TkxWizardForm*) {
            enabled = EnabledTypes(f);
            typeOne = f->TypeButton(1)->isChecked();
        });
        EXPECT_EQ(enabled, c.enabled);
        if (!def) {
            EXPECT_TRUE(typeOne); // a new definition starts as an enumeration
        }
    }
}

// Values are dropped when the type step is left with another type, not at the click on the type.
// The first half follows a new definition, the second an edit that is cancelled.
TEST_F(PropDefWizard, TypeChangeClearsTheValuesOnLeavingTheTypeStep) {
    TPropDef* made = Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        f->edName->setText(QStringLiteral("Исполнение"));
        w->ActionNext->trigger(); // type step
        w->ActionNext->trigger(); // values step (an enumeration)
        // Going on from step 1 lands on 3 because the entity step is skipped for an enumeration.
        // ASSERT here leaves only the lambda, so the code after Run still executes.
        ASSERT_EQ(w->Wizard()->Steps().CurrentIndex(), 3);
        EXPECT_FALSE(w->ActionNext->isEnabled()); // no value yet
        AddValue(f, QStringLiteral("Первое"));
        AddValue(f, QStringLiteral("Второе"));
        // The values come back in alphabetical order, not in the order of entry.
        EXPECT_EQ(Values(f->PropDef()), (QStringList{QStringLiteral("Второе"), QStringLiteral("Первое")}));
        // To the type step and back without a change keeps them.
        w->ActionPrior->trigger();
        w->ActionNext->trigger();
        EXPECT_EQ(f->PropDef()->GetItems().Count(), 2);
        // Text, then on: the values go.
        w->ActionPrior->trigger();
        f->TypeButton(2)->click();
        w->ActionNext->trigger();
        // Text has neither an entity nor values, so the wizard passes from step 1 straight to 4.
        EXPECT_EQ(w->Wizard()->Steps().CurrentIndex(), 4);
        EXPECT_EQ(f->PropDef()->GetItems().Count(), 0);
        // Back to an enumeration restores nothing.
        w->ActionPrior->trigger();
        f->TypeButton(1)->click();
        w->ActionNext->trigger();
        // The values step is back in the path but empty, so a new value is needed before Next
        // works again.
        EXPECT_EQ(w->Wizard()->Steps().CurrentIndex(), 3);
        EXPECT_EQ(f->PropDef()->GetItems().Count(), 0);
        AddValue(f, QStringLiteral("Третье"));
        // Next on the last step finishes the wizard and closes the window, hence the visibility
        // test ahead of the enabled test.
        while (w->isVisible() && w->ActionNext->isEnabled())
            w->ActionNext->trigger();
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPropType(), 1);
    EXPECT_EQ(Values(made), QStringList{QStringLiteral("Третье")});
    // The test has not called save, so a clean object means that the wizard stored the definition
    // itself.
    EXPECT_FALSE(made->isDirty());

    // Cancelling an edit that dropped the values brings them back.
    TPropDef* kept = Def(QStringLiteral("Покрытие"), 1, groups[0]);
    Item(kept, QStringLiteral("Цинк"));
    Item(kept, QStringLiteral("Хром"));
    // Saved first, so that the cancelled edit has a stored state with both values to return to.
    save();
    dialogs.Answer(mrYes); // "Отказываетесь от внесенных изменений?"
    Run(kept, wmUpdate, nullptr, {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        // Jumps by index instead of pressing Next; leaving the type step this way clears the
        // values as well.
        w->Wizard()->Steps().SetCurrentIndex(1);
        f->TypeButton(2)->click();
        w->Wizard()->Steps().SetCurrentIndex(4);
        // The wizard works on the definition itself, not on a copy: the values are already gone
        // from it while the window is open, so cancelling has to restore them.
        EXPECT_EQ(kept->GetItems().Count(), 0);
        w->ActionCancel->trigger();
    });
    EXPECT_EQ(kept->GetPropType(), 1);
    EXPECT_EQ(Values(kept), (QStringList{QStringLiteral("Хром"), QStringLiteral("Цинк")}));
}

// An empty code is filled from the name, a typed one is trimmed, and a name longer than 50
// characters is cut with a message.
TEST_F(PropDefWizard, CodeAtOkComesFromTheNameWhenEmpty) {
    // 30 letters, the 4 characters of the quoted %s and 26 letters make 60. The first 50 are then
    // 30 + 4 + 16, so the quotes and the percent sign lie inside the part that is kept and must
    // survive unchanged.
    const QString sixty = QStringLiteral("Д").repeated(30) + QStringLiteral("\"%s\"") + QStringLiteral("ж").repeated(26);
    ASSERT_EQ(sixty.size(), 60);
    struct Case {
        const char* name;
        QString typedName, typedCode, code;
        // Whether the message about the cut code is expected; the other cases require its absence.
        bool informed;
    };
    const Case cases[] = {
        {"empty code: the name", QStringLiteral("Марка \"А\" %s"), QString(), QStringLiteral("Марка \"А\" %s"), false},
        {"typed code, trimmed", QStringLiteral("Класс"), QStringLiteral("  K-1 "), QStringLiteral("K-1"), false},
        {"60 characters: the first 50", sixty, QString(), sixty.left(50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        TPropDef* def = Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
            f->edName->setText(c.typedName);
            // Key presses make the field emit textEdited as real typing does, which setText would
            // not. An empty typedCode sends no keys and leaves the field untouched.
            QTest::keyClicks(f->edCode, c.typedCode);
            w->ActionNext->trigger();
            // Type 2 needs no value, so the loop can run to the end without further input.
            f->TypeButton(2)->click();
            while (w->isVisible() && w->ActionNext->isEnabled())
                w->ActionNext->trigger();
        });
        ASSERT_TRUE(def);
        EXPECT_EQ(def->GetCode(), c.code);
        const QString info = QStringLiteral("Длина поля \"Код\" не может превышать 50 символов!\n"
                                            "Значение по умолчанию сохранено в виде:\n\n\"%1\"")
                                 .arg(c.code);
        // The message quotes the code already cut to 50 characters. On failure the messages that
        // did appear are printed, joined by a bar.
        EXPECT_EQ(dialogs.MessageTexts().contains(info), c.informed) << dialogs.MessageTexts().join("|").toStdString();
    }
}

// The name check ignores case, for Cyrillic too, and runs on leaving the name step: Next does not
// move on and no definition results.
TEST_F(PropDefWizard, DuplicateNameIsAskedAndRefused) {
    Def(QStringLiteral("Твердость"), 2, groups[0]);
    save();
    dialogs.Answer(mrNo); // do not show the other one
    bool stayed = false;
    TPropDef* def = Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        f->edName->setText(QStringLiteral("ТВЕРДОСТЬ"));
        w->ActionNext->trigger();
        stayed = w->Wizard()->Steps().CurrentIndex() == 0;
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(def, nullptr);
    // Stops the test here on an empty list, since first() below needs at least one entry.
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    // The question quotes the name as it was typed, not as the existing definition spells it.
    EXPECT_EQ(dialogs.MessageTexts().first(),
              QStringLiteral("Свойство \"ТВЕРДОСТЬ\" уже присутствует в выбранной группе.\n"
                             "Показать указанное свойство в справочнике?"));
}

// Here the wizard is opened by EditObject instead of Run, with no group passed in, so the
// duplicate check has to find the group from the definition being edited.
TEST_F(PropDefWizard, OpenedFromTheEditorDispatchChecksItsOwnGroup) {
    RegisterPropDefWizard();
    Def(QStringLiteral("Твердость"), 2, groups[2]);
    TPropDef* other = Def(QStringLiteral("Прочность"), 1, groups[2]);
    save();
    // The answers are used up in this order: the duplicate question comes first, the one about
    // dropping the change follows when the window closes.
    dialogs.Answer(mrNo);  // do not show the other one
    dialogs.Answer(mrYes); // then drop the change
    QList<int> enabled;
    bool refused = false;
    windows.On("TqorWizardForm", [&](QWidget* w) {
        auto* form = qobject_cast<TkxWizardForm*>(w);
        TfrmPropDefWizard* f = HostOf(w);
        enabled = EnabledTypes(f);
        f->edName->setText(QStringLiteral("твердость"));
        // An edit can be confirmed from the first step, so the name check must also run at OK and
        // keep the window open.
        form->ActionOK->trigger();
        refused = form->isVisible();
    });
    // False because the change was dropped; the old name below confirms that nothing of the edit
    // remained.
    EXPECT_FALSE(EditObject(other, &DialogSettingsEdit));
    EXPECT_EQ(enabled, QList<int>{1}); // a designation definition stays an enumeration
    EXPECT_TRUE(refused);
    EXPECT_EQ(other->GetName(), QStringLiteral("Прочность"));
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().first().startsWith(QStringLiteral("Свойство \"твердость\" уже присутствует")));
}

// Ticking the measured box preselects the dimensionless entity if the units have one; without
// units the box is disabled and a panel explains why.
TEST_F(PropDefWizard, MeasuredTickAndTheUnitsWarning) {
    struct Case {
        const char* name;
        bool units;
        bool dimensionless;
        const char* entity; // expected caption; empty: none
    };
    const Case cases[] = {
        {"ticking selects Безразмерные", true, true, "Безразмерные"},
        {"no Безразмерные: no entity, no error", true, false, ""},
        {"no units server: warning, box disabled", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        QString xml = QString::fromUtf8(kUnitsXml);
        // Renames the entity in the XML and leaves the rest alone. The preselection then finds
        // nothing, which shows that it looks for this caption.
        if (!c.dimensionless)
            xml.replace(QStringLiteral("Безразмерные"), QStringLiteral("Безразмерность"));
        UseUnits(c.units ? xml : QString());
        QString shownEntity;
        bool warning = false, boxEnabled = false, entityStep = false;
        Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
            f->edName->setText(QStringLiteral("Длина реза"));
            w->ActionNext->trigger();
            f->TypeButton(0)->click();
            // isVisibleTo asks whether the panel would show if its ancestor did, so the answer
            // does not depend on the ancestor being on screen.
            warning = f->pnWarning->isVisibleTo(f->pnMeasurementEntity);
            boxEnabled = f->cbMeasurementEntity->isEnabled();
            if (boxEnabled)
                f->cbMeasurementEntity->click();
            shownEntity = f->edMeasurementEntity->text();
            entityStep = w->Wizard()->Steps().GetItem(2)->Visible();
        });
        EXPECT_EQ(warning, !c.units);
        EXPECT_EQ(boxEnabled, c.units);
        EXPECT_EQ(shownEntity, QString::fromUtf8(c.entity));
        // In the second case the entity step is offered although no entity is set: it depends on
        // the tick, not on a selected entity.
        EXPECT_EQ(entityStep, c.units);
        // Neither a missing entity nor missing units may raise a message box.
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    }
}

// Changing the entity of a definition reaches into the designation fields that use it: at OK their
// units are kept, replaced or removed. All the cases start from LENGTH with fields in MM.
TEST_F(PropDefWizard, UnitsOfDesignationFieldsAfterAnEntityChange) {
    UseUnits(QString::fromUtf8(kUnitsXml));
    struct Case {
        const char* name;
        const char* newEntity; // none: "Измеряемое" unticked
        const char* valueField; // the unit of the property-value field afterwards; none: no unit
    };
    const Case cases[] = {
        {"a unit of the new entity kept", "LENGTH_SMALL", "MM"},
        {"an incompatible unit: the basic unit", "MASS", "KG"},
        {"no entity: no units", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the definition's name, which keeps the three definitions in the
        // same group from clashing as duplicates.
        TPropDef* def = Def(QString::fromUtf8(c.name), 0, groups[2]);
        def->SetMeasurementEntity(Entity("LENGTH"));
        auto* sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        TDesignationPattern* pattern = sortament->GetDesignationPattern();
        // A new sortament may already carry a pattern, so one is made only when it is missing.
        if (!pattern) {
            pattern = make<TDesignationPattern>();
            sortament->SetDesignationPattern(pattern);
        }
        // Both fields get the same definition and the same unit, so a different outcome can come
        // only from the field type.
        auto field = [&](int type) {
            auto* f = make<TFieldDef>();
            f->SetDesignationPattern(pattern);
            f->SetFieldType(type);
            f->SetPropDef(def);
            f->SetMeasurementUnit(Unit("MM"));
            return f;
        };
        TFieldDef* valueField = field(1);
        TFieldDef* textField = field(3);
        save();
        Run(def, wmUpdate, nullptr, {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
            if (c.newEntity) {
                // The picker opens from within the wizard, so its handler is registered here, just
                // before the button is clicked.
                windows.On("TfrmMeasurementEntitySelect", [&](QWidget* picker) {
                    auto* p = static_cast<TfrmMeasurementEntitySelect*>(picker);
                    ASSERT_TRUE(p->Locate(Entity(c.newEntity)));
                    p->ActionSelect->trigger();
                });
                f->btnMeasurementEntity->click();
            } else {
                // The definition already has an entity, so the box starts ticked and a single
                // click removes the entity.
                f->cbMeasurementEntity->click();
            }
            w->ActionOK->trigger();
        });
        EXPECT_EQ(valueField->GetMeasurementUnit(), c.valueField ? Unit(c.valueField) : nullptr);
        // The field of type 3 also started with MM, yet it ends without a unit in all three cases,
        // even where the value field keeps its own.
        EXPECT_EQ(textField->GetMeasurementUnit(), nullptr);
    }
}

TEST_F(PropDefWizard, HelpSizeSummaryAndChecksum) {
    UseUnits(QString::fromUtf8(kUnitsXml));
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        // Set before the wizard opens, because the step reads the minimum size straight away. The
        // lambda copies dpi, so it stays valid after this pass of the loop.
        SetPropDefWizardDpiSource([dpi] { return dpi; });
        QSize insertSize, editSize;
        Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard*, TkxWizardForm* w) { insertSize = w->minimumSize(); });
        TPropDef* def = Def(QStringLiteral("Размер %1").arg(dpi), 2, groups[0]);
        Run(def, wmUpdate, nullptr, {}, [&](TfrmPropDefWizard*, TkxWizardForm* w) { editSize = w->minimumSize(); });
        // A new definition gets a slightly taller window than an edit: 345 against 330 at 96 dpi,
        // 430 against 420 at 120.
        EXPECT_EQ(insertSize, dpi == 96 ? QSize(450, 345) : QSize(500, 430));
        EXPECT_EQ(editSize, dpi == 96 ? QSize(450, 330) : QSize(500, 420));
    }

    std::vector<int> help;
    QList<QStringList> summary;
    Run(nullptr, wmInsert, groups[0], {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        // Records the topic numbers in the order in which help is asked for.
        wizard->OnShowHelp = [&help](int context) { help.push_back(context); };
        f->edName->setText(QStringLiteral("Плотность"));
        w->ActionHelp->trigger(); // name
        // Taken after the name is entered, so later differences cannot come from the name. From
        // here on one thing is changed before a new sum is compared: the type, then the measured
        // tick, then the code.
        const quint64 start = wizard->GetWizardCheckSum();
        w->ActionNext->trigger();
        w->ActionHelp->trigger(); // type (enumeration)
        EXPECT_EQ(wizard->GetWizardCheckSum(), start); // moving on changes nothing it covers
        f->TypeButton(0)->click();
        const quint64 numeric = wizard->GetWizardCheckSum();
        EXPECT_NE(numeric, start);
        f->cbMeasurementEntity->click(); // "Безразмерные"
        const quint64 measured = wizard->GetWizardCheckSum();
        EXPECT_NE(measured, numeric);
        QTest::keyClicks(f->edCode, QStringLiteral("P"));
        EXPECT_NE(wizard->GetWizardCheckSum(), measured);
        w->ActionNext->trigger();
        w->ActionHelp->trigger(); // entity
        w->ActionNext->trigger();
        w->ActionHelp->trigger(); // description
        w->ActionNext->trigger();
        w->ActionHelp->trigger(); // summary
        // Read after the summary step has been reached, so the sections reflect the type, entity
        // and code entered above.
        TframeSummaryPage* page = f->Driver()->GetSummaryPage();
        ASSERT_TRUE(page);
        for (int i = 0; i < page->Sections().Count(); ++i) {
            TSummarySection* s = page->Sections().Section(i);
            // A section becomes two strings, its names and its values, joined in the same order so
            // that the positions match.
            QStringList rows{s->Names.join('|')};
            rows << s->Values.join('|');
            summary << rows;
        }
    });
    // Topics 743 and 744 are absent because a numeric definition skips the values step.
    EXPECT_EQ(help, (std::vector<int>{741, 742, 745, 746, 747}));
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary[0][0], QStringLiteral("Наименование|Код|Тип свойства|Измеряемая сущность"));
    EXPECT_EQ(summary[0][1], QStringLiteral("Плотность|P|Числовое Измеряемое|Безразмерные"));

    // The values step's topic follows the type; the values section lists code and value of a set.
    TPropDef* set = Def(QStringLiteral("Опции"), 4, groups[0]);
    Item(set, QStringLiteral("Оцинкованный"), QStringLiteral("Ц"));
    help.clear();
    Run(set, wmUpdate, nullptr, {}, [&](TfrmPropDefWizard*, TkxWizardForm* w) {
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        w->Wizard()->Steps().SetCurrentIndex(3);
        w->ActionHelp->trigger(); // update mode keeps the default topic
    });
    EXPECT_EQ(help, std::vector<int>{26});
    // The mapping is called directly, since the update wizard above reported 26 on this step. For
    // step 3 it depends on the type: 1 gives 743, 4 gives 744.
    EXPECT_EQ(PropDefWizardHelpContext(3, 1), 743);
    EXPECT_EQ(PropDefWizardHelpContext(3, 4), 744);
}

// Deleting asks first and then keeps the focus on the same row number, or moves it to the new last
// row. The second half checks the read-only view.
TEST_F(PropDefWizard, ValuesStepDeletesWithTheQuestionAndKeepsTheRow) {
    TPropDef* def = Def(QStringLiteral("Сорт"), 1, groups[0]);
    Item(def, QStringLiteral("А"));
    Item(def, QStringLiteral("Б"));
    Item(def, QStringLiteral("В"));
    save();
    QString status;
    Run(def, wmUpdate, nullptr, {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        w->Wizard()->Steps().SetCurrentIndex(3);
        // Record indexes start at 0 and the values are sorted, so 1 is "Б".
        f->tvEnums->FocusRecord(1);
        // One answer is queued per deletion, since each of the two asks its own question.
        dialogs.Answer(mrYes);
        f->ActionDelete->trigger();
        EXPECT_EQ(f->tvEnums->GetFocusedRecordIndex(), 1); // "В" now stands where "Б" was
        f->tvEnums->FocusRecord(1);
        dialogs.Answer(mrYes);
        f->ActionDelete->trigger();
        EXPECT_EQ(f->tvEnums->GetFocusedRecordIndex(), 0); // the last row
        EXPECT_FALSE(f->barEnums->isHidden());
        status = f->Driver()->GetStatusText(QStringLiteral("Свойство"));
        w->ActionOK->trigger();
    });
    EXPECT_EQ(Values(def), QStringList{QStringLiteral("А")});
    EXPECT_TRUE(dialogs.MessageTexts().contains(QStringLiteral("Удалить значение свойства: Б?")));
    EXPECT_EQ(status, QStringLiteral("Свойство: Сорт"));

    // View mode: the value buttons are hidden and the managed controls read-only; "Показать отчет" opens
    // the object report of the definition.
    std::vector<osys::Object*> reported;
    // Replaces the real report window with a recorder. It refers to a local vector, so it has to
    // be taken out again before the test ends.
    SetObjectReportOpener([&reported](osys::Object* o) { reported.push_back(o); });
    bool hidden = false, readOnly = false;
    Run(def, wmInform, nullptr, {}, [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
        hidden = f->barEnums->isHidden();
        // Either way of blocking input counts: a read-only field or a disabled one.
        readOnly = f->edName->isReadOnly() || !f->edName->isEnabled();
        // The button is located by its caption, and only a visible one is pressed, so a hidden
        // button would leave the list empty.
        for (QPushButton* button : w->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Показать отчет") && button->isVisible())
                button->click();
    });
    SetObjectReportOpener({});
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(readOnly);
    // Exactly one report, for this very object.
    EXPECT_EQ(reported, std::vector<osys::Object*>{def});
}

} // namespace
