#pragma once

// What the deletion tests share: the seeded catalogue on an object space whose lock hooks answer set
// codes and record the calls, the journal switched on with a recording writer, the delete module on a
// manager of the test's own, the dialog service answering from a queue, and a recorder of the windows
// shown that runs a test's step once a window of a class shows.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace deletetest {

// The lock hooks of the recording space, and whether the object was still there when it was unlocked.
class DeleteSpace : public testsupport::RecordingSpace {
public:
    std::vector<bool> unlockedWhileAlive;
    int UnlockObject(osys::Object* object) override {
        unlockedWhileAlive.push_back(object && !object->isDeleted());
        return RecordingSpace::UnlockObject(object);
    }
};

// Records the class names of the windows shown and runs the step set for a class once such a window
// shows (queued, so that the window's own show work goes first).
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList shown;
    QHash<QString, std::function<void(QWidget*)>> steps;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            auto* window = static_cast<QWidget*>(watched);
            const QString name = QString::fromLatin1(window->metaObject()->className());
            if (!name.startsWith(QLatin1String("Tfrm")))
                return false;
            shown << name;
            if (auto step = steps.value(name)) {
                QPointer<QWidget> guarded(window);
                QTimer::singleShot(0, window, [guarded, step] {
                    if (guarded)
                        step(guarded);
                });
            }
        }
        return false;
    }
};

using testsupport::ModuleRecorder;

class DeleteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        space.JournalManager()->SetWriter(&writer);
        space.JournalManager()->SetEnabled(true);
        SetDeleteModuleManager(&module.manager);
        steels = find<TMaterialGroup>(QStringLiteral("Стали"));
        ASSERT_TRUE(steels);
    }
    void TearDown() override { SetDeleteModuleManager(nullptr); }

    osys::ObjectSpace& system() { return *space.GetSystem(); }
    template <class T> T* make() { return testsupport::Catalogue::make<T>(system()); }
    template <class T> T* named(const QString& name, TAbsTreeNode* group = nullptr) {
        T* o = make<T>();
        o->SetName(name);
        if constexpr (requires { o->SetPartOf(group); }) {
            if (group)
                o->SetPartOf(group);
        }
        return o;
    }
    template <class T> T* find(const QString& name) {
        const osys::ClassInfo* c = system().model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(c))
            if (static_cast<T*>(o)->GetName() == name)
                return static_cast<T*>(o);
        return nullptr;
    }
    int stored(const char* className) {
        return int(space.SystemPersistence()->loadExtent(system().model().findClass(className)).count());
    }
    void save() { space.SystemPersistence()->save(); }
    void clearRecords() {
        writer.records.clear();
        space.calls.clear();
        space.unlockedWhileAlive.clear();
        module.codes.clear();
        dialogs.Clear();
        windows.shown.clear();
        windows.steps.clear();
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    DeleteSpace space;
    testsupport::RecordingWriter writer;
    ModuleRecorder module;
    ShownWindows windows;
    TMaterialGroup* steels = nullptr;
};

} // namespace deletetest
