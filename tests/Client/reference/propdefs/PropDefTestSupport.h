/*
 * Drives windows that block their caller. A step is queued under a window class before the call
 * that opens the window; an application-wide event filter notices the show event, takes the next
 * step of that class and posts it with a zero timer, so it runs in the window's own event loop.
 * The fixture connects the space to its database file, makes one group in each of the five
 * domains, saves them, and clears the process-wide hooks afterwards. Its measurement manager
 * exists only after UseUnits, which the entity and unit lookups rely on.
 */
#pragma once

// What the property-definition and defining-size tests share: the seeded catalogue on a recording
// object space, definition groups in the five property domains, a units description with entities,
// sub-entities and "Безразмерные", the dialog service answering from a queue, and a runner of steps
// on the windows as they show (a queue per window class; a wizard's step runs once its first step
// shows). A window a step leaves open is closed as cancelled.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/ui/HelpPages.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace propdeftest {

// Entities in caption order: "Безразмерные", "Длина" (with the sub-entity "Малые длины"), "Масса".
inline const char* const kUnitsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<MNatureCol>
  <MNature ID="MASS" Name="Масса">
    <MUnitCol><BasicUnit ID="KG" Name="Килограмм" Designation="кг" FromBasicFactor="1"/></MUnitCol>
  </MNature>
  <MNature ID="LENGTH" Name="Длина">
    <MUnitCol>
      <BasicUnit ID="M" Name="Метр" Designation="м" FromBasicFactor="1"/>
      <DerivedUnit ID="MM" Name="Миллиметр" Designation="мм" FromBasicFactor="1000"/>
    </MUnitCol>
    <MSubNatureCol>
      <MSubNature ID="LENGTH_SMALL" Name="Малые длины">
        <MUnitCol><DerivedUnit ID="UM" Name="Микрометр" Designation="мкм" FromBasicFactor="1000000"/></MUnitCol>
      </MSubNature>
    </MSubNatureCol>
  </MNature>
  <MNature ID="NONE" Name="Безразмерные">
    <MUnitCol><BasicUnit ID="ONE" Name="Единица" Designation="ед" FromBasicFactor="1"/></MUnitCol>
  </MNature>
</MNatureCol>
)";

class TextUnits : public IUnitsProvider {
public:
    explicit TextUnits(QString xml) : xml_(std::move(xml)) {}
    QString UnitsXML() override { return xml_; }

private:
    QString xml_;
};

// Steps of one class are used first in, first out: two queued steps go to the first and second
// showing, and a third showing gets none.
class WindowSteps : public QObject {
public:
    // The filter sits on the application object to see the events of other objects, so the
    // application must exist before this one is built.
    WindowSteps() { qApp->installEventFilter(this); }
    ~WindowSteps() override { qApp->removeEventFilter(this); }

    // The step for the next window of the class (its class name) that shows.
    void On(const char* className, std::function<void(QWidget*)> step) {
        queue[QString::fromLatin1(className)].push_back(std::move(step));
    }
    // Zero once each queued step has been taken by a window. A step counts as taken at the show
    // event, a moment before it runs.
    int Pending() const {
        int n = 0;
        for (const auto& q : queue)
            n += int(q.size());
        return n;
    }
    // Top-level windows in the order they showed, with repeats, including those that had no step.
    QStringList shown;
    QHash<QString, std::deque<std::function<void(QWidget*)>>> queue;

    // Returns false on every path, so the event still reaches its window. Child widgets receive
    // show events too and are passed over.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // This is the run-time class, so a step queued under a base class name does not match a
        // derived window.
        const QString name = QString::fromLatin1(window->metaObject()->className());
        shown << name;
        auto it = queue.find(name);
        if (it == queue.end() || it->empty())
            return false;
        std::function<void(QWidget*)> step = it->front();
        it->pop_front();
        // Turns null when the window is deleted, which may happen before the timer fires or inside
        // the step.
        QPointer<QWidget> guarded(window);
        if (auto* form = qobject_cast<TkxWizardForm*>(window)) {
            TkxCustomWizard* w = form->Wizard();
            // The handler set earlier is kept and called first, so the step finds whatever it
            // prepares.
            TkxWizardNotifyEvent before = w->OnShow;
            w->OnShow = [before, step, guarded](TkxCustomWizard* wizard) {
                if (before)
                    before(wizard);
                // No context object is given to this timer, so the guard alone keeps the step away
                // from a deleted window.
                QTimer::singleShot(0, [step, guarded, wizard] {
                    if (!guarded)
                        return;
                    step(guarded);
                    // The step may have closed the window already. If not, cancelling lets the
                    // call that opened it return.
                    if (guarded && guarded->isVisible())
                        wizard->Cancel();
                });
            };
        } else {
            QTimer::singleShot(0, window, [guarded, step] {
                if (!guarded)
                    return;
                step(guarded);
                // Only dialogs are closed here; a window of another kind stays as the step left
                // it.
                if (auto* dialog = qobject_cast<QDialog*>(guarded.data()); dialog && dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
        }
        return false;
    }
};

// The property-definition form behind a wizard window.
inline TfrmPropDefWizard* HostOf(QWidget* window) {
    // The path goes from the window to its wizard and then to the wizard's parent. A window that
    // is no wizard form, or a wizard with a different parent, gives null.
    auto* form = qobject_cast<TkxWizardForm*>(window);
    return form ? qobject_cast<TfrmPropDefWizard*>(form->Wizard()->parent()) : nullptr;
}

class PropDefFixture : public ::testing::Test {
protected:
    // The help commands the tests trigger are enabled, as where the pages ship.
    testsupport::TScopedHelpPages helpPages;
    // The connection source has to be set before connecting. A failed connection or a missing
    // domain is fatal, and the test body is then skipped.
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        SetDeleteModuleManager(&module.manager);
        const char* names[] = {"Общая группа", "Группа сортаментов", "Группа обозначений", "Группа покрытий",
                               "Группа поставщиков"};
        // Names and domains share the index: "Группа обозначений", at 2, goes into domain 2.
        for (int k = 0; k < 5; ++k) {
            domains[k] = space.GetPropDefDomain(k);
            ASSERT_TRUE(domains[k]);
            groups[k] = make<TPropDefGroup>();
            groups[k]->SetName(QString::fromUtf8(names[k]));
            groups[k]->SetPropDefDomainNative(domains[k]);
        }
        save();
    }
    // These hooks outlive the fixture. The delete manager, for one, points into a member that is
    // destroyed soon after this.
    void TearDown() override {
        SetUnitsProvider(nullptr);
        SetPropDefWizardDpiSource({});
        SetDeleteModuleManager(nullptr);
        ClientServices().ShowPropDefWizard = nullptr;
        ClientServices().SelectMeasurementUnit = nullptr;
        RegisterEditor(TEditorKind::PropDefWizard, {});
    }

    // The configuration's measurement manager made afresh over the units description.
    void UseUnits(const QString& xml) {
        // The provider is replaced before the new manager refreshes. For an empty text the refresh
        // is skipped.
        SetUnitsProvider(std::make_shared<TextUnits>(xml));
        if (TMeasurementManager* old = space.GetCurrentConfig()->GetMeasurementManager())
            old->deleteObject();
        manager = make<TMeasurementManager>();
        space.GetCurrentConfig()->SetMeasurementManager(manager);
        if (!xml.isEmpty())
            manager->Refresh(false, false);
    }
    TMeasurementEntity* Entity(const char* id) {
        return manager->GetMeasurementEntityByID(QString::fromLatin1(id));
    }
    TMeasurementUnit* Unit(const char* id) {
        return manager->GetMeasurementUnitByID(QString::fromLatin1(id));
    }

    osys::ObjectSpace& system() { return *space.GetSystem(); }
    // The cast is unchecked and relies on ClassName naming the class of T itself.
    template <class T> T* make() { return static_cast<T*>(system().create(QString::fromUtf8(T::ClassName))); }
    TPropDef* Def(const QString& name, int type, TPropDefGroup* group) {
        auto* def = make<TPropDef>();
        def->SetName(name);
        def->SetPropType(type);
        def->SetPartOf(group);
        return def;
    }
    TPropDefEnumItem* Item(TPropDef* def, const QString& value, const QString& code = {}) {
        auto* item = make<TPropDefEnumItem>();
        item->SetPropDef(def);
        item->SetItemValue(value);
        item->SetCode(code);
        return item;
    }
    void save() { space.SystemPersistence()->save(); }
    // Initialisation comes first, so that it cannot overwrite the mode and the parent.
    static TNewObjectParams Params(quint8 mode, osys::Object* parent = nullptr) {
        TNewObjectParams p;
        InitNewObjectParams(p);
        p.Settings.Mode = mode;
        p.Parent = parent;
        return p;
    }
    // Sorted as text, so the result does not depend on item order. The values 9 and 10 come back
    // as "10", "9", and an expected list must be written that way.
    static QStringList Values(TPropDef* def) {
        QStringList list;
        for (TPropDefEnumItem* item : def->GetItems())
            list << item->GetItemValue();
        list.sort();
        return list;
    }

    // Declared before the space and so destroyed after it: the database file outlasts the
    // connection to it.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    testsupport::ModuleRecorder module;
    WindowSteps windows;
    TPropDefDomain* domains[5] = {};
    TPropDefGroup* groups[5] = {};
    TMeasurementManager* manager = nullptr;
};

} // namespace propdeftest
