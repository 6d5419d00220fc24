#pragma once

#include "Client/core/settings/TransientSettings.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <memory>

// The object space over the object-system persistence, as the program's object space does it.
class OsysPatcherSpace : public IPatcherObjectSpace {
public:
    explicit OsysPatcherSpace(testsupport::FixtureDatabase& db)
        : db_(db), mapping_(osys::persist::Mapping::of(LoadBusinessClassesModel())) {}
    QSqlDatabase Connection() const override { return db_.connection(); }
    void OpenSystem() override {
        space = std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
        store = std::make_unique<osys::persist::Persistence>(*space, db_.connection(), mapping_);
        // The run has not brought the catalogue to the current structure yet.
        store->setPartialSchema(true);
        ocl = std::make_unique<osys::ocl::Evaluator>(*space);
        ConnectBusinessClasses(*ocl, store.get());
    }
    void SaveSystem() override { store->saveInTransaction(); }
    void DiscardSystem() override { CloseSystem(); }
    void CloseSystem() override {
        ocl.reset();
        store.reset();
        space.reset();
    }
    osys::ObjectSpace* System() const override { return space.get(); }
    osys::persist::Persistence* SystemPersistence() const override { return store.get(); }
    TCustomTransientStorage* SettingsStorage() const override { return settings.get(); }
    // The object space closes its system at the end of a connect, writing what is pending.
    void CloseAtEnd() {
        if (store)
            store->save();
        CloseSystem();
    }
    std::unique_ptr<osys::ObjectSpace> space;
    std::unique_ptr<osys::persist::Persistence> store;
    std::unique_ptr<osys::ocl::Evaluator> ocl;
    // The users' settings files the migration writes; none: the default folder.
    std::unique_ptr<TCustomTransientStorage> settings;

private:
    testsupport::FixtureDatabase& db_;
    std::shared_ptr<const osys::persist::Mapping> mapping_;
};
