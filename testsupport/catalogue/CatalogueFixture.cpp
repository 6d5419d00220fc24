#include "testsupport/catalogue/CatalogueFixture.h"

#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

namespace testsupport {

namespace {
int nextSerial() {
    static std::atomic<int> serial{0};
    return ++serial;
}
} // namespace

Catalogue::Catalogue(Engine engine) : engine_(engine) {
    if (engine_ == Engine::Firebird) {
        path_ = createFirebirdDatabase(
            QStringLiteral("catalogue_%1_%2").arg(QCoreApplication::applicationPid()).arg(nextSerial()));
        mapping_ = osys::persist::Mapping::of(LoadBusinessClassesModel());
        QSqlDatabase db = connect();
        osys::persist::createSchema(db, *mapping_, 1);
    } else {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder for the catalogue");
        path_ = dir_.filePath(QStringLiteral("catalogue.db"));
        mapping_ = osys::persist::Mapping::of(LoadBusinessClassesModel());
        // The schema is made once per process and copied: making it takes seconds.
        static QTemporaryDir templateDir;
        static const QString templatePath = [this] {
            const QString file = templateDir.filePath(QStringLiteral("empty-catalogue.db"));
            const QString name = QStringLiteral("catalogue_fixture_template");
            {
                QSqlDatabase db = connectSQLite(file, name);
                osys::persist::createSchema(db, *mapping_, 1);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            return file;
        }();
        if (!templateDir.isValid() || !QFile::copy(templatePath, path_))
            throw std::runtime_error("the empty catalogue cannot be copied");
    }
    open();
}

Catalogue::~Catalogue() {
    close();
    for (const QString& name : connections_) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (engine_ == Engine::Firebird)
        QFile::remove(path_);
}

const osys::Model& Catalogue::model() const {
    return space_->model();
}

QSqlDatabase Catalogue::connect() {
    const QString name = QStringLiteral("catalogue_fixture_%1").arg(nextSerial());
    connections_ << name;
    if (engine_ == Engine::Firebird) {
        openFirebirdConnection(name, path_);
        return QSqlDatabase::database(name);
    }
    return connectSQLite(path_, name);
}

QSqlDatabase Catalogue::connectSQLite(const QString& file, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    if (!platform::sql::registerSQLiteCollations(db))
        throw std::runtime_error("the SQLite collations cannot be registered");
    // A test catalogue need not survive a power failure.
    QSqlQuery(QStringLiteral("PRAGMA synchronous=OFF"), db);
    return db;
}

void Catalogue::open() {
    space_ = std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    persistence_ = std::make_unique<osys::persist::Persistence>(*space_, connect(), mapping_);
    ocl_ = std::make_unique<osys::ocl::Evaluator>(*space_);
    ConnectBusinessClasses(*ocl_, persistence_.get());
    config_ = make<TUserConfig>();
}

void Catalogue::close() {
    config_ = nullptr;
    ocl_.reset();
    persistence_.reset();
    space_.reset();
}

void Catalogue::save() {
    persistence_->save();
}

void Catalogue::reopen() {
    close();
    open();
}

} // namespace testsupport
