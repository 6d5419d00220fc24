#pragma once

// What the driver tests share: an object space whose lock and permission hooks answer set codes and
// record the calls, a recording journal writer, a small wizard form (one own step with a name combo
// box, a code edit with its buttons, a description panel and an action that opens an inner wizard),
// and the seeded catalogue with suppliers and named leaves.
#include "Client/base/DialogService.h"
#include "Client/base/IdleExecutor.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/ui/DrawnText.h"
#include "testsupport/ui/HelpPages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace wizardtest {

// Whether a widget draws anything inside its frame: a grab of its inner part (4 pixels in from each
// edge) holds more than one colour. A button without a picture or caption draws a plain face.
inline bool DrawsSomething(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return testsupport::DrawsInside(shot, shot.rect().adjusted(2, 2, -2, -2));
}

// The buttons a line edit shows inside its frame (its actions), as drawn.
inline QList<QToolButton*> FieldButtons(QLineEdit* edit) {
    QList<QToolButton*> buttons;
    for (QToolButton* b : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible())
            buttons << b;
    return buttons;
}

// The recording object space and journal writer of the wizard tests live with the catalogue fixture.
using testsupport::HookCall;
using testsupport::RecordingSpace;
using testsupport::RecordingWriter;

class CountingJob : public TIdleJob {
public:
    int runs = 0;
    void Execute() override { ++runs; }
};

// The test wizard form: one own step with the name, the code edit and the inner action.
class TestWizardForm : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    explicit TestWizardForm(bool comboName = true) : wizard(this) {
        pnGeneral = new QWidget(this);
        pnGeneral->setObjectName(QStringLiteral("pnGeneral"));
        auto* layout = new QVBoxLayout(pnGeneral);
        if (comboName) {
            auto* combo = new QComboBox(pnGeneral);
            combo->setEditable(true);
            name = combo;
        } else {
            name = new QLineEdit(pnGeneral);
        }
        layout->addWidget(name);
        lblPartOf = new QLabel(pnGeneral);
        layout->addWidget(lblPartOf);
        edCode = new QLineEdit(pnGeneral);
        layout->addWidget(edCode);
        btnUnlink = new QToolButton(pnGeneral);
        btnInfo = new QToolButton(pnGeneral);
        pnDescription = new QWidget(pnGeneral);
        layout->addWidget(pnDescription);
        actInner = new QAction(QStringLiteral("Внутренний"), this);
        TkxWizardStep* step = wizard.Steps().Add();
        step->SetPanel(pnGeneral);
        step->SetAllCaptions(QStringLiteral("Общие"));
    }

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return &wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescription; }
    QWidget* NameControl() override { return name; }
    QLabel* PartOfLabel() override { return lblPartOf; }
    void SetRootObject(osys::Object* object) override { root = object; }
    void BindDriver(TqorWizard* d) override {
        driver = d;
        if (bindCode)
            driver->BindCodeEditor(edCode, btnUnlink, btnInfo, [this] { ++codeChanged; });
        if (onBound)
            onBound(this);
    }
    QString NameText() const {
        if (auto* combo = qobject_cast<QComboBox*>(name))
            return combo->currentText();
        return static_cast<QLineEdit*>(name)->text();
    }
    void TypeName(const QString& text) {
        if (auto* combo = qobject_cast<QComboBox*>(name))
            combo->setEditText(text);
        else
            static_cast<QLineEdit*>(name)->setText(text);
    }

    TkxCustomWizard wizard;
    QWidget* pnGeneral;
    QWidget* name;
    QLabel* lblPartOf;
    QLineEdit* edCode;
    QToolButton* btnUnlink;
    QToolButton* btnInfo;
    QWidget* pnDescription;
    QAction* actInner;
    TqorWizard* driver = nullptr;
    osys::Object* root = nullptr;
    bool bindCode = false;
    int codeChanged = 0;
    std::function<void(TestWizardForm*)> onBound;
};

// A form class of its own for the inner wizard (FindWizardByFormClass tells them apart exactly).
class InnerWizardForm : public TestWizardForm {
    Q_OBJECT
public:
    using TestWizardForm::TestWizardForm;
};

// The summary page's sections, each as "names=values" with the rows joined by "|".
inline QStringList SummaryRows(TframeSummaryPage* page) {
    QStringList rows;
    for (int i = 0; i < page->Sections().Count(); ++i)
        rows << page->Sections().Section(i)->Names.join('|') + "=" +
                    page->Sections().Section(i)->Values.join('|');
    return rows;
}

// Confirms the run: "Готово" on the last step in insert mode, OK otherwise.
inline void Confirm(TkxWizardForm* w) {
    if (w->Wizard()->Mode() == wmInsert)
        w->ActionNext->trigger();
    else
        w->ActionOK->trigger();
}

// Runs `act` once the wizard window is shown; whatever it leaves open closes as cancelled.
inline void OnShown(TkxCustomWizard& wizard, std::function<void(TkxWizardForm*)> act, int* shown = nullptr) {
    auto previous = wizard.OnShow;
    wizard.OnShow = [previous, act, shown](TkxCustomWizard* w) {
        if (previous)
            previous(w);
        if (shown)
            ++*shown;
        QTimer::singleShot(0, [act, w] {
            auto* form = qobject_cast<TkxWizardForm*>(QApplication::activeModalWidget());
            if (!form || form->Wizard() != w) {
                ADD_FAILURE() << "no wizard window";
                return;
            }
            act(form);
            if (QApplication::activeModalWidget() == form && form->Wizard() == w)
                w->Cancel();
        });
    };
}

// The seeded catalogue with suppliers Bolt, Cable and ABC in one group and Bolt again in another.
class DriverFixture : public ::testing::Test {
protected:
    // The help commands the tests trigger are enabled, as where the pages ship.
    testsupport::TScopedHelpPages helpPages;
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        suppliers = named<TSupplierGroup>(QStringLiteral("Поставщики"));
        otherSuppliers = named<TSupplierGroup>(QStringLiteral("Прочие"));
        bolt = leaf<TSupplier>(QStringLiteral("Bolt"), suppliers);
        cable = leaf<TSupplier>(QStringLiteral("Cable"), suppliers);
        abc = leaf<TSupplier>(QStringLiteral("ABC"), suppliers);
        otherBolt = leaf<TSupplier>(QStringLiteral("Bolt"), otherSuppliers);
        steels = find<TMaterialGroup>(QStringLiteral("Стали"));
        ASSERT_TRUE(steels);
        steel = leaf<TMaterial>(QStringLiteral("Сталь тестовая"), steels);
        space.SystemPersistence()->save();
        space.JournalManager()->SetWriter(&writer);
        space.JournalManager()->SetEnabled(true);
        space.IdleExecutor().AddJob(1, std::unique_ptr<TIdleJob>(job = new CountingJob));
        ResetEmptyWizardSlotTraces();
    }
    void TearDown() override {
        WizardSlots() = TWizardSlots{};
        for (int k = 0; k <= int(TEditorKind::AdmElementEditor); ++k)
            RegisterEditor(TEditorKind(k), {});
    }

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    template <class T> T* named(const QString& name) {
        T* o = make<T>();
        o->SetName(name);
        return o;
    }
    template <class T> T* leaf(const QString& name, TAbsTreeNode* group) {
        T* o = named<T>(name);
        o->SetPartOf(group);
        return o;
    }
    template <class T> T* find(const QString& name) {
        const osys::ClassInfo* cls = space.GetSystem()->model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(cls))
            if (static_cast<T*>(o)->GetName() == name)
                return static_cast<T*>(o);
        return nullptr;
    }
    const osys::ClassInfo* cls(const char* name) const { return space.GetSystem()->model().findClass(name); }
    int storedCount(const char* className) {
        return int(space.SystemPersistence()->loadExtent(cls(className)).count());
    }
    // Every information opener records its object.
    void RecordInformOpeners() {
        for (int k = 0; k <= int(TEditorKind::AdmElementEditor); ++k)
            RegisterEditor(TEditorKind(k), [this](osys::Object* o, const TNewObjectParams&) {
                informed.push_back(o);
                return o;
            });
    }

    TWizardEntry Entry(int flags, const char* className, bool leafDriver = true) {
        TWizardEntry e;
        e.MakeForm = [this] {
            auto* form = new TestWizardForm(comboName);
            form->bindCode = bindCode;
            form->onBound = [this](TestWizardForm* f) {
                current = f;
                OnShown(
                    f->wizard,
                    [this, f](TkxWizardForm* w) {
                        if (act)
                            act(f, w);
                    },
                    &shown);
            };
            return form;
        };
        e.FormClass = &TestWizardForm::staticMetaObject;
        e.DriverKind = leafDriver ? TWizardEntry::Leaf : TWizardEntry::Plain;
        e.Flags = flags;
        e.ObjectClass = cls(className);
        e.ClassName = QString::fromUtf8(className);
        e.HelpContext = 924;
        return e;
    }
    static TNewObjectParams Params(quint8 mode, osys::Object* parent = nullptr) {
        TNewObjectParams p;
        InitNewObjectParams(p);
        p.Settings.Mode = mode;
        p.Parent = parent;
        return p;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    RecordingSpace space;
    RecordingWriter writer;
    CountingJob* job = nullptr;
    TSupplierGroup* suppliers = nullptr;
    TSupplierGroup* otherSuppliers = nullptr;
    TSupplier* bolt = nullptr;
    TSupplier* cable = nullptr;
    TSupplier* abc = nullptr;
    TSupplier* otherBolt = nullptr;
    TMaterialGroup* steels = nullptr;
    TMaterial* steel = nullptr;
    bool comboName = true;
    bool bindCode = false;
    int shown = 0;
    TestWizardForm* current = nullptr;
    std::function<void(TestWizardForm*, TkxWizardForm*)> act;
    std::vector<osys::Object*> informed;
};

} // namespace wizardtest
