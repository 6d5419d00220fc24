#pragma once
// The codifier tests' catalogue: an SQLite file with the codifier content of the fixture, saved, and
// dialogs answered from the test dialog service.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CodificationContent.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

// TSpace: the session class (a recording one where a test answers the locks).
template <class TSpace> class CodifierTestOf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
    }
    void SetUp() override {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = testsupport::CodificationContent::Build(*space.GetSystem());
        Save();
    }
    void Save() { space.SystemPersistence()->save(); }
    template <class T> T* Make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    // A column of the catalogue file read beside the session ("select <what> from <table> ..."): what
    // was saved, not what the objects say.
    QStringList Stored(const QString& sql) {
        QStringList rows;
        const QString name = QStringLiteral("codifier-check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file.path());
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql))
                    while (q.next())
                        rows << q.value(0).toString();
                else
                    ADD_FAILURE() << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        rows.sort();
        return rows;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TSpace space;
    testsupport::CodificationContent c;
};
using CodifierTest = CodifierTestOf<TObjectSpace>;
