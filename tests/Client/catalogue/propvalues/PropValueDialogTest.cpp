// The property value dialog run modally through its openers and driven through its buttons; questions
// are answered from the test dialog service, what it wrote is read from the objects.
#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/propvalues/NumericPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/TextPropValueEditorImpl.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "tests/Client/catalogue/propvalues/PropValueFixture.h"
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "testsupport/catalogue/app/ValueDialogRun.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

const QString kOverwrite = QStringLiteral("В данном контексте уже имеется это свойство\nИзменить?");
const QString kInherited = QStringLiteral("Имеется унаследованное свойство.\nВвести собственное?");

class PropValueDialogTest : public PropValueFixture {
protected:
    // Runs the act on the dialog once it shows modally.
    void OnDialog(std::function<void(TfrmPropValueEditor*)> act) {
        ran = false;
        WhenModal(
            [act](QDialog* d) {
                auto* dialog = qobject_cast<TfrmPropValueEditor*>(d);
                ASSERT_NE(dialog, nullptr);
                act(dialog);
            },
            &ran);
    }
    // The dialog of a new value of the owner with the remembered definition (set by a first dialog
    // that showed a value of it).
    void Remember(TPropDef* def, TContext* context) {
        TfrmPropValueEditor first;
        first.SetObjectSpace(&space);
        first.ApplyMode(PropValueDialogModeView());
        first.SetPropDef(def);
        first.SetContext(context);
        first.done(QDialog::Rejected);
    }
    std::vector<TPropValue*> OwnValues(TPropHavingObject* owner, TPropDef* def) {
        std::vector<TPropValue*> out;
        for (TPropValue* v : owner->GetPropValue())
            if (v->GetPropDef() == def)
                out.push_back(v);
        return out;
    }

    bool ran = false;
};

// The modes as the buttons show them: view (and any unknown mode) offers nothing to change and turns
// the definition and context buttons into information; edit keeps the definition.
TEST_F(PropValueDialogTest, ModesShapeTheButtons) {
    TPropValue* v = Value(steel20, partLength, 1, 0.004, hot);
    const struct {
        const char* label;
        int mode;
        bool ok, cont, delContext, defButton, editable;
    } rows[] = {
        {"view", 2, false, false, false, true, false},
        {"unknown mode acts as view", 7, false, false, false, true, false},
        {"edit", 1, true, false, true, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        TPropValueEditorSettings settings;
        OnDialog([&](TfrmPropValueEditor* d) {
            EXPECT_EQ(d->btnOK->isVisible(), r.ok);
            EXPECT_EQ(d->btnOK->isEnabled(), r.ok);
            EXPECT_EQ(d->cbContinue->isVisible(), r.cont);
            EXPECT_EQ(d->btnDelContext->isVisible(), r.delContext);
            EXPECT_EQ(d->actPropDefButton->isEnabled(), r.defButton);
            EXPECT_EQ(d->actContextButton->isEnabled(), r.mode != 1); // information of the context
            EXPECT_EQ(testsupport::NumberField(d)->isReadOnly(), !r.editable);
            EXPECT_EQ(testsupport::NumberField(d)->text(),
                      QStringLiteral("4")); // millimetres, the user's unit
            EXPECT_EQ(d->edPropDef->text(), partLength->GetPath());
            EXPECT_EQ(d->edContext->text(), hot->GetPath());
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Значение свойства"));
        });
        TPropValueDialogMode mode{r.mode, nullptr};
        EXPECT_EQ(ShowPropValueEditor(&space, mode, v, settings, steel20), v);
        EXPECT_TRUE(ran);
    }
}

// A new value where the owner has its own value in the context asks, then overwrites it: no new value,
// so the answer is none. Beside an inherited value an own one is made after its own question.
TEST_F(PropValueDialogTest, NewValueOverOwnAndBesideInheritedValues) {
    ASSERT_EQ(OwnValues(steel20, meterMass).size(), 1u); // the seed's 0.62
    TPropValue* own = OwnValues(steel20, meterMass)[0];
    const struct {
        const char* label;
        TPropDef* def;
        QString question;
        int answer;
        bool created;
    } rows[] = {
        {"own value, No keeps the dialog open", meterMass, kOverwrite, mrNo, false},
        {"own value overwritten", meterMass, kOverwrite, mrYes, false},
        {"inherited value, own one made", partLength, kInherited, mrYes, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Remember(r.def, nullptr);
        dialogs.Clear();
        dialogs.Answer(r.answer);
        const size_t before = OwnValues(steel20, r.def).size();
        int newValues = 0;
        TPropValueEditorSettings settings;
        settings.OnNewValue = [&](TPropValue*) { ++newValues; };
        OnDialog([&](TfrmPropValueEditor* d) {
            EXPECT_EQ(d->GetPropDef(), r.def);
            d->cbContinue->click(); // off: OK closes
            testsupport::TypeNumberAndOK(d, QStringLiteral("7"));
            EXPECT_EQ(d->isVisible(), r.answer == mrNo);
        });
        TPropValue* answer =
            ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, steel20);
        ASSERT_EQ(dialogs.Asked().size(), 1u);
        EXPECT_EQ(dialogs.Asked()[0].Text, r.question);
        EXPECT_EQ(dialogs.Asked()[0].Buttons, mbYesNo);
        EXPECT_EQ(dialogs.Asked()[0].DialogType, mtWarning);
        EXPECT_EQ(OwnValues(steel20, r.def).size(), before + (r.created ? 1 : 0));
        EXPECT_EQ(newValues, r.answer == mrYes ? 1 : 0);
        if (r.created) {
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->GetPropHavingObject(), steel20);
            EXPECT_EQ(answer->GetFormatType(), 1);
            EXPECT_NEAR(answer->GetBu_Origin(), 0.007, 1e-12);
            EXPECT_NEAR(inheritedValue->GetBu_Origin(), 0.5, 1e-12); // the group's value stays
        } else {
            EXPECT_EQ(answer, nullptr);
            EXPECT_NEAR(own->GetBu_Origin(), r.answer == mrYes ? 7 : 0.62, 1e-12);
        }
    }
}

// Continuous input: OK writes and keeps the dialog open for the next value; clearing the context and
// OK again gives a second value.
TEST_F(PropValueDialogTest, ContinuousInputGivesOneValuePerOK) {
    Remember(note, hot);
    std::vector<TPropValue*> made;
    int closed = 0;
    TPropValueEditorSettings settings;
    settings.OnNewValue = [&](TPropValue* v) { made.push_back(v); };
    settings.OnClose = [&] { ++closed; };
    OnDialog([&](TfrmPropValueEditor* d) {
        EXPECT_TRUE(d->cbContinue->isChecked());
        EXPECT_EQ(d->GetContext(), hot);
        auto* text = dynamic_cast<TfrmTextPropValueEditor*>(d->Editor());
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(d->btnOK->isEnabled()); // empty text
        RetypeText(text->edText, QStringLiteral("Первое"));
        d->btnOK->click();
        EXPECT_TRUE(d->isVisible());
        d->btnDelContext->click();
        EXPECT_EQ(d->edContext->text(), QString());
        RetypeText(text->edText, QStringLiteral("Второе"));
        d->btnOK->click();
        EXPECT_TRUE(d->isVisible());
        d->btnExit->click();
    });
    ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, steel20);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetContext(), hot);
    EXPECT_EQ(made[0]->GetAsText(), QStringLiteral("Первое"));
    EXPECT_EQ(made[1]->GetContext(), nullptr);
    EXPECT_EQ(made[1]->GetAsText(), QStringLiteral("Второе"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(dialogs.Asked().empty());
}

// Editing a value: OnValueChanged once, OnClose once; flag 16 makes new values memory-only; without
// flag 4 there is no help button and Close stands rightmost.
TEST_F(PropValueDialogTest, CallbacksFlagsAndHelp) {
    TPropValue* v = Value(steel20, partLength, 1, 0.004);
    int changed = 0, closed = 0;
    TPropValueEditorSettings settings;
    settings.OnValueChanged = [&](TPropValue* value) {
        EXPECT_EQ(value, v);
        ++changed;
    };
    settings.OnClose = [&] { ++closed; };
    settings.Flags = pveShowPropDef | pveShowContext | pveShowDescription; // no help
    settings.Caption = QStringLiteral("Длина");
    OnDialog([&](TfrmPropValueEditor* d) {
        EXPECT_TRUE(d->btnHelp->isHidden());
        EXPECT_GT(d->btnExit->x(), d->btnOK->x());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Длина"));
        testsupport::TypeNumberAndOK(d, QStringLiteral("6"));
    });
    EXPECT_EQ(ShowPropValueEditor(&space, PropValueDialogModeEdit(), v, settings, steel20), v);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_NEAR(v->GetBu_Origin(), 0.006, 1e-12);

    for (const quint8 flags : {quint8(31), quint8(15)}) {
        SCOPED_TRACE(int(flags));
        TContext* context = flags == 31 ? hot : cold;
        Remember(note, context);
        TPropValueEditorSettings s;
        s.Flags = flags;
        OnDialog([&](TfrmPropValueEditor* d) {
            EXPECT_EQ(d->btnHelp->isHidden(), false);
            EXPECT_EQ(d->GetHelpContext(), 29);
            d->cbContinue->click();
            RetypeText(dynamic_cast<TfrmTextPropValueEditor*>(d->Editor())->edText, QStringLiteral("x"));
            d->btnOK->click();
        });
        TPropValue* made = ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, s, steel20);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isTransient(), flags == 31);
        EXPECT_EQ(made->GetContext(), context);
    }
}

// The last definition comes back for a new value only where it fits the owner's kind; a
// designation-domain definition never outside view mode.
TEST_F(PropValueDialogTest, LastChoiceRestoredOnlyWhereItFits) {
    auto* supplierGroup = dynamic_cast<TSupplierGroup*>(supplier->GetPartOf());
    auto* pairGroup = pairs;
    const struct {
        const char* label;
        TPropDef* last;
        TPropHavingObject* owner;
        TPropDefGroup* root;
        int mode;
        bool restored;
    } rows[] = {
        {"common on a material", partLength, steel20, nullptr, 0, true},
        {"designation on a material", designationDef, steel20, nullptr, 0, false},
        {"designation in view mode", designationDef, steel20, nullptr, 2, true},
        {"sortament on a material", diameter, steel20, nullptr, 0, false},
        {"sortament on a typo-size", diameter, round20, nullptr, 0, true},
        {"coating on a coating instance", coatingDef, coatingEx, nullptr, 0, true},
        {"coating on a material", coatingDef, steel20, nullptr, 0, false},
        {"supplier on a supplier", supplierDef, supplier, nullptr, 0, true},
        {"supplier on a supplier group", supplierDef, supplierGroup, nullptr, 0, true},
        {"common on a supplier", partLength, supplier, nullptr, 0, false},
        {"supplier on a material", supplierDef, steel20, nullptr, 0, false},
        {"pair under the root group", partLength, couple, pairGroup, 0, true},
        {"pair without a root group", partLength, couple, nullptr, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Remember(r.last, hot);
        TfrmPropValueEditor d;
        d.SetObjectSpace(&space);
        TPropValueEditorSettings settings;
        settings.RootGroup = r.root;
        d.ApplySettings(&settings);
        d.ApplyMode({r.mode, nullptr});
        d.SetOwner(r.owner);
        d.RestoreLastChoice();
        EXPECT_EQ(d.GetPropDef(), r.restored ? r.last : nullptr);
        EXPECT_EQ(d.GetContext(), r.restored ? hot : nullptr);
        EXPECT_EQ(TfrmPropValueEditor::LastPropDefKey().isEmpty(), !r.restored);
        EXPECT_EQ(d.Editor() != nullptr, r.restored);
    }
}

// A definition or context locked against deletion is refused with notification 1; others are taken.
// A definition of an unknown kind docks no editor and OK stays off.
TEST_F(PropValueDialogTest, LockedChoicesRefusedAndUnknownKindHasNoEditor) {
    TfrmPropValueEditor d;
    d.SetObjectSpace(&space);
    d.ApplyMode(PropValueDialogModeNew());
    d.SetOwner(steel20);
    EXPECT_FALSE(d.AcceptChosenPropDef(lockedDef));
    EXPECT_FALSE(d.AcceptChosenContext(lockedContext));
    EXPECT_EQ(space.notified, (std::vector<int>{1, 1}));
    EXPECT_EQ(d.GetPropDef(), nullptr);
    EXPECT_TRUE(d.AcceptChosenPropDef(unknownKind));
    EXPECT_EQ(d.Editor(), nullptr);
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_TRUE(d.AcceptChosenContext(cold));
    EXPECT_EQ(d.GetContext(), cold);
    // Another definition replaces the editor; its scratch value goes with it.
    const int values = Count("PropValue");
    EXPECT_TRUE(d.AcceptChosenPropDef(note));
    EXPECT_EQ(Count("PropValue"), values + 1);
    EXPECT_TRUE(d.AcceptChosenPropDef(magnetic));
    EXPECT_EQ(Count("PropValue"), values + 1);
    EXPECT_TRUE(d.btnOK->isEnabled());
}

// The automation openers show only the panels of what the caller left open.
TEST_F(PropValueDialogTest, AutomationOpenersShowWhatIsMissing) {
    TPropValue* withContext = Value(steel20, partLength, 1, 0.001, hot);
    TPropValue* withoutContext = Value(steel20, partLength, 1, 0.002);
    const struct {
        const char* label;
        TPropValue* value;
        bool contextPanel;
    } rows[] = {{"value with context", withContext, false}, {"value without context", withoutContext, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        OnDialog([&](TfrmPropValueEditor* d) {
            EXPECT_TRUE(d->pnPropDef->isHidden());
            EXPECT_EQ(d->pnContext->isHidden(), !r.contextPanel);
            EXPECT_TRUE(d->cbContinue->isHidden());
            testsupport::TypeNumberAndOK(d, QStringLiteral("3"));
        });
        ShowPropValueEditorForValue(&space, PropValueDialogModeEdit(), r.value, steel20);
        EXPECT_TRUE(ran);
        EXPECT_NEAR(r.value->GetBu_Origin(), 0.003, 1e-12);
    }
    // A definition given: a new value is made in the given context, the definition panel hidden.
    OnDialog([&](TfrmPropValueEditor* d) {
        EXPECT_EQ(d->Mode(), 0);
        EXPECT_TRUE(d->pnPropDef->isHidden());
        EXPECT_TRUE(d->pnContext->isHidden());
        RetypeText(dynamic_cast<TfrmTextPropValueEditor*>(d->Editor())->edText,
                   QStringLiteral("через запрос"));
        d->btnOK->click();
    });
    ShowPropValueEditorForPropDef(&space, PropValueDialogModeView(), steel20, cold, note);
    const auto made = OwnValues(steel20, note);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetContext(), cold);
    EXPECT_EQ(made[0]->GetAsText(), QStringLiteral("через запрос"));
}

// The information window of a value (the editor dispatch's row): view mode, flags 31, in the user's
// unit; and the window-services slots lead to the dialog.
TEST_F(PropValueDialogTest, ObjectInfoOfAValueOpensTheDialogInViewMode) {
    RegisterPropValueEditor();
    InstallEditorDispatch();
    TPropValue* v = Value(round20, diameter, 1, 0.02);
    OnDialog([&](TfrmPropValueEditor* d) {
        EXPECT_EQ(d->Mode(), 2);
        EXPECT_FALSE(d->btnOK->isVisible());
        EXPECT_FALSE(d->btnHelp->isHidden());
        EXPECT_FALSE(d->pnPropDef->isHidden());
        EXPECT_FALSE(d->pnContext->isHidden());
        EXPECT_FALSE(d->pnDescription->isHidden());
        EXPECT_EQ(testsupport::NumberField(d)->text(), QStringLiteral("20"));
        EXPECT_EQ(d->PropDefDescription->GroupBox->title(), QStringLiteral("Описание свойства"));
        EXPECT_EQ(d->btnDelContext->toolTip(), QStringLiteral("Очистить"));
    });
    ShowObjectInfo(v);
    EXPECT_TRUE(ran);
    ASSERT_TRUE(ClientServices().ShowPropValueEditor);
    ASSERT_TRUE(ClientServices().ShowPropValueEditorForValue);
    ASSERT_TRUE(ClientServices().ShowPropValueEditorForPropDef);
    OnDialog([](TfrmPropValueEditor* d) { d->btnExit->click(); });
    TPropValueEditorSettings settings;
    EXPECT_EQ(ClientServices().ShowPropValueEditor(&space, PropValueDialogModeView(), v, settings, round20),
              v);
    EXPECT_TRUE(ran);
    RegisterEditor(TEditorKind::PropValueDialog, {});
}

namespace {
// Refuses the text of a stored property value, as a failing store into the target would.
class RefuseText : public osys::ChangeObserver {
public:
    void valueChanging(osys::Object* object, int member, const osys::Value&) override {
        if (dynamic_cast<TPropValue*>(object) && member == TPropValue::M_textValue && !object->isTransient())
            throw std::runtime_error("Запись значения отклонена");
    }
};
} // namespace

// OK in new mode makes, stores and links the value as one step: when a step raises, the value made
// for it is deleted again, the error is shown and the dialog stays open.
TEST_F(PropValueDialogTest, FailedStoreLeavesNoNewValueAndTheDialogOpen) {
    const int values = Count("PropValue") + 1; // with the editor's scratch value while open
    RefuseText refuse;
    S().addChangeObserver(&refuse);
    int newValues = 0;
    OnDialog([&](TfrmPropValueEditor* d) {
        RetypeText(dynamic_cast<TfrmTextPropValueEditor*>(d->Editor())->edText,
                   QStringLiteral("не запишется"));
        d->btnOK->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Count("PropValue"), values);
        EXPECT_EQ(d->GetEditingValue(), nullptr);
    });
    TPropValueEditorSettings settings;
    settings.OnNewValue = [&](TPropValue*) { ++newValues; };
    Remember(note, nullptr);
    EXPECT_EQ(ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, steel20), nullptr);
    S().removeChangeObserver(&refuse);
    EXPECT_TRUE(ran);
    EXPECT_EQ(newValues, 0);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Запись значения отклонена")});
    EXPECT_TRUE(OwnValues(steel20, note).empty());
}

// Outside view mode the context button opens the context picker (the real window once its slot is
// filled): a choice locked against deletion is refused with notification 1, another becomes the
// value's context, and closing the picker keeps the context.
TEST_F(PropValueDialogTest, ContextButtonChoosesThroughThePicker) {
    InstallTreeElementLocator();
    RegisterContextWindows();
    TPropValue* v = Value(steel20, partLength, 1, 0.004, hot);
    const auto choose = [](TContext* context) {
        return [context](TfrmSelectContext* p) {
            if (context) {
                const TBoldTreeNode node =
                    TAbsTreeElementTreeViewManager::LocateNode(p->tvContexts, context, false);
                ASSERT_TRUE(node);
                p->tvContexts->SetSelected(node);
                p->ActionSelect->trigger();
            } else {
                p->btnClose->click();
            }
        };
    };
    TPropValueEditorSettings settings;
    OnDialog([&](TfrmPropValueEditor* d) {
        ASSERT_TRUE(d->actContextButton->isEnabled());
        {
            reftest::OnShow<TfrmSelectContext> picker(choose(cold));
            d->actContextButton->trigger();
            EXPECT_TRUE(picker.ran);
        }
        EXPECT_EQ(d->GetContext(), cold);
        EXPECT_EQ(d->edContext->text(), cold->GetPath());
        {
            reftest::OnShow<TfrmSelectContext> picker(choose(lockedContext));
            d->actContextButton->trigger();
        }
        EXPECT_EQ(d->GetContext(), cold);
        EXPECT_EQ(space.notified, std::vector<int>{1});
        {
            reftest::OnShow<TfrmSelectContext> picker(choose(nullptr));
            d->actContextButton->trigger();
        }
        EXPECT_EQ(d->GetContext(), cold);
        d->btnExit->click();
    });
    ShowPropValueEditor(&space, PropValueDialogModeEdit(), v, settings, steel20);
    EXPECT_TRUE(ran);
    ClientServices().ShowSelectContext = nullptr;
    ClientServices().ContextManager = nullptr;
    RegisterEditor(TEditorKind::ContextWizard, {});
}

// In a new value the definition button chooses in the property-definition catalogue, at its defaults:
// a modal picker over the owner's domain whose choice becomes the definition (one locked against
// deletion refused); for a material pair the single manager, modal over the dialog and rooted at the
// settings' group, which closes once a definition is chosen. Disabled while the catalogue is missing.
TEST_F(PropValueDialogTest, DefinitionButtonChoosesInTheCatalogue) {
    const auto restore = qScopeGuard([] {
        delete ExistingPropDefManager();
        ClientServices().PropDefManager = nullptr;
        ClientServices().SelectPropDef = nullptr;
        ClientServices().PropDefChooser = nullptr;
    });
    InstallTreeElementLocator();
    TPropValueEditorSettings settings;
    OnDialog([](TfrmPropValueEditor* d) {
        EXPECT_FALSE(d->actPropDefButton->isEnabled());
        d->btnExit->click();
    });
    ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, steel20);
    EXPECT_TRUE(ran);

    RegisterPropDefManager();
    const struct {
        const char* label;
        TPropHavingObject* owner;
        TPropDef* chosen;
        int tab; // the one tab shown
        bool taken;
    } rows[] = {
        {"material: common properties", steel20, note, 0, true},
        {"supplier: supplier properties", supplier, supplierDef, 4, true},
        {"a definition locked against deletion", steel20, lockedDef, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        TfrmPropValueEditor::ResetLastChoice();
        space.notified.clear();
        int tabs = 0, current = -1;
        bool select = false;
        OnDialog([&](TfrmPropValueEditor* d) {
            ASSERT_TRUE(d->actPropDefButton->isEnabled());
            reftest::OnShow<TfrmPropDefManager> picker([&](TfrmPropDefManager* m) {
                for (int i = 0; i < m->pc->count(); ++i)
                    tabs += m->pc->isTabVisible(i);
                current = m->pc->currentIndex();
                select = m->Settings().SelectMode;
                m->LocatePropDef(r.chosen);
                ASSERT_TRUE(m->ActionSelect->isEnabled());
                m->ActionSelect->trigger();
            });
            d->actPropDefButton->trigger();
            EXPECT_TRUE(picker.ran);
            EXPECT_EQ(d->GetPropDef(), r.taken ? r.chosen : nullptr);
            EXPECT_EQ(d->edPropDef->text(), r.taken ? r.chosen->GetPath() : QString());
            d->btnExit->click();
        });
        ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, r.owner);
        EXPECT_TRUE(ran);
        EXPECT_EQ(tabs, 1);
        EXPECT_EQ(current, r.tab);
        EXPECT_TRUE(select);
        EXPECT_EQ(space.notified, r.taken ? std::vector<int>{} : std::vector<int>{1});
    }

    // A material pair: the single manager under the pair's root group.
    settings.RootGroup = pairs;
    TfrmPropValueEditor::ResetLastChoice();
    OnDialog([&](TfrmPropValueEditor* d) {
        ASSERT_TRUE(d->actPropDefButton->isEnabled());
        d->actPropDefButton->trigger();
        TfrmPropDefManager* m = ExistingPropDefManager();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isVisible());
        EXPECT_TRUE(m->isModal()) << "reachable over the modal dialog";
        EXPECT_EQ(m->FrameOf(0)->GetRootGroup(), pairs);
        EXPECT_EQ(d->GetPropDef(), nullptr) << "nothing chosen yet";
        m->LocatePropDef(magnetic);
        ASSERT_TRUE(m->ActionSelect->isEnabled());
        m->ActionSelect->trigger();
        EXPECT_FALSE(m->isVisible());
        EXPECT_EQ(d->GetPropDef(), magnetic);
        EXPECT_NE(d->Editor(), nullptr) << "the yes/no editor docked";
        d->btnExit->click();
    });
    ShowPropValueEditor(&space, PropValueDialogModeNew(), nullptr, settings, couple);
    EXPECT_TRUE(ran);
}

} // namespace
