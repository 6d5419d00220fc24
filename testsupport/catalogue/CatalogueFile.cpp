/*
 * Makes a SQLite catalogue in a temporary folder and gives tests plain SQL access to it. The
 * constructor, exec() and value() hand their work to run(), which opens the file under one fixed
 * connection name and takes that connection away again, so these calls must not be nested.
 */
#include "testsupport/catalogue/CatalogueFile.h"

#include "Client/core/upgrade/StructureViews.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
const QString kConnection = QStringLiteral("testsupport_catalogue_file");
}

CatalogueFile::CatalogueFile(Content content) {
    path_ = dir_.filePath(QStringLiteral("catalogue.db"));
    run([content](QSqlDatabase& db) {
        if (content == Seeded)
            CreateSeededCatalogue(db);
        else
            CreateCurrentStructure(db);
    });
}

QString CatalogueFile::connectionString() const {
    return QStringLiteral("Provider=SQLite;Data Source=") + path_;
}

void CatalogueFile::exec(const QString& sql) {
    run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // A failed assertion leaves only the lambda, so run() still closes and removes the
        // connection.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    });
}

void CatalogueFile::refuseWrites() {
    exec(QStringLiteral(
        "CREATE TRIGGER NO_WRITE BEFORE INSERT ON BOLD_TYPE BEGIN SELECT RAISE(ABORT, 'read only'); END"));
}

QString CatalogueFile::value(const QString& sql) {
    QString answer;
    run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            answer = q.value(0).toString();
    });
    return answer;
}

template <class F> void CatalogueFile::run(F&& body) {
    {
        // This scope ends the handle before removeDatabase(), because Qt requires that no
        // QSqlDatabase still uses a connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path_);
        ASSERT_TRUE(db.open());
        // SQLite knows added collations per connection, so each opening registers them anew.
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

} // namespace testsupport
