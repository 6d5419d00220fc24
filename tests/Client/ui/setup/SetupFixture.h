#pragma once

// A session on a fresh catalogue file, with the units of the fixture file and the secrets in the
// private file; every message box and process start goes to the test dialog service.
#include "Client/base/ConnectionStrings.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/system/SecretStore.h"
#include "platform/system/ShellOpen.h"
#include "tests/Client/base/ui/UiTestHelpers.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Runs the step on the shown window of that type once its modal loop runs.
template <typename T> void WhenShown(std::function<void(T*)> step) {
    QTimer::singleShot(0, [step] {
        const QList<T*> shown = TopLevels<T>();
        ASSERT_EQ(shown.size(), 1);
        step(shown.front());
    });
}

class SetupSession : public ::testing::Test {
protected:
    explicit SetupSession(testsupport::CatalogueFile::Content content = testsupport::CatalogueFile::Empty)
        : file(content) {}

    void SetUp() override {
        platform::secrets::setBackend(platform::secrets::Backend::File);
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(QStringLiteral(VD_UNITS_DIR "/units.xml")));
        // Each test starts without the settings file an earlier session of the run saved.
        QDir folder(DefaultTransientFolder());
        for (const QString& name : folder.entryList(QDir::Files))
            folder.remove(name);
        RegisterPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        config = space.GetCurrentConfig();
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override {
        SetUnitsProvider(nullptr);
        platform::secrets::setBackend(platform::secrets::Backend::Automatic);
    }

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    TExternalTool* tool(const QString& caption, const QString& executable, const QString& workDir = {},
                        const QString& params = {}) {
        auto* t = make<TExternalTool>();
        t->SetConfig(config);
        t->SetCaption(caption);
        t->SetExecutable(executable);
        t->SetWorkDir(workDir);
        t->SetParams(params);
        return t;
    }
    // The user's settings file as the store holds it.
    QString settingsText() { return space.SettingsManager()->Storage().Read(config->GetId()); }

    testsupport::CatalogueFile file;
    TTestDialogService dialogs;
    TObjectSpace space;
    TUserConfig* config = nullptr;
};
