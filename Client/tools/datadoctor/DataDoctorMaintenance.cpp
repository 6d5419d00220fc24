#include "Client/tools/datadoctor/DataDoctorMaintenance.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/ADOSQLDirect.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/TracerIntf.h"
#include "Client/base/XMLElement.h"
#include "Client/base/qorDataBase.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/automation/BusServer.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

void NotifyForms() {
    if (TCustomApplication* app = ApplicationInstance())
        app->NotifyForms(0);
}

void Trace(TObjectSpace* space, const QString& text) {
    if (space && space->Tracer())
        space->Tracer()->Trace(text);
    else
        qInfo().noquote() << text;
}

// A statement of the rebuild was refused: the run ends with it, the schema as before.
class EIndexRebuildError : public std::runtime_error {
public:
    explicit EIndexRebuildError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The instances of the ids, in their order (none where an id has no instance). Those the session holds
// are taken as they are; only the others are read, in blocks.
std::vector<TSortamentEx*> InstancesOf(TObjectSpace* space, const std::vector<qint32>& ids) {
    osys::ObjectSpace& system = *space->GetSystem();
    const osys::ClassInfo* cls = system.model().findClass(QString::fromUtf8(TSortamentEx::ClassName));
    auto held = [&](qint32 id) -> TSortamentEx* {
        osys::Object* o = system.findById(id);
        return o && o->isLoaded() && !o->isDeleted() && o->isA(cls) ? static_cast<TSortamentEx*>(o) : nullptr;
    };
    std::vector<TSortamentEx*> objects(ids.size());
    std::vector<qint32> missing;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!(objects[i] = held(ids[i])))
            missing.push_back(ids[i]);
    if (missing.empty())
        return objects;
    space->SystemPersistence()->fetchIds(cls, missing);
    for (size_t i = 0; i < ids.size(); ++i)
        if (!objects[i])
            objects[i] = held(ids[i]);
    return objects;
}

// The findings section of the instances whose designation could not be formed: their names are kept,
// and each is listed with the reason.
class UnformedNames {
public:
    explicit UnformedNames(xmlNodePtr root) : root_(root) {}
    void Add(TSortamentEx* instance, const QString& designation) {
        if (!root_)
            return;
        if (!element_) {
            element_ = XMLAppendElement(QStringLiteral("TSortamentExUnformedDesignation"), root_);
            xmlNodePtr head =
                XMLAppendElement(QStringLiteral("tr"), XMLAppendElement(QStringLiteral("thead"), element_));
            for (const char* caption : {"Экземпляр сортамента", "Причина"})
                XMLAppendTextElement(QStringLiteral("th"), head, LocalizeString(QString::fromUtf8(caption)));
        }
        const char* reason = !instance->GetDerivedDesignationPattern() ? "Не задан шаблон обозначения"
                             : designation.isEmpty() ? "Шаблон обозначения не дает текста"
                             : designation == UnsetPatternText() ? "Шаблон обозначения не настроен"
                                                                 : "Превышена допустимая длина обозначения";
        xmlNodePtr row = XMLAppendElement(QStringLiteral("tr"), element_);
        XMLAppendTextElement(QStringLiteral("td"), row, instance->GetName());
        XMLAppendTextElement(QStringLiteral("td"), row, LocalizeString(QString::fromUtf8(reason)));
    }

private:
    xmlNodePtr root_;
    xmlNodePtr element_ = nullptr;
};

} // namespace

bool TDataDoctorActionCategories::Execute() {
    if (List().Doctor())
        List().Doctor()->SetStopEnabled(false);
    return true;
}

bool TDataDoctorActionSortamentExNames::Execute() {
    TDataDoctorActions& list = List();
    TObjectSpace* space = list.Space();
    if (list.Doctor())
        list.Doctor()->SetStopEnabled(false);
    std::vector<qint32> ids;
    TADOSQLDirect(space->Connection())
        .ReadInts(QStringLiteral("SELECT BOLD_ID FROM SORTAMENTEX"), [&](qint32 id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    list.SetThinned(false);
    if (list.Doctor())
        list.Doctor()->SetStopEnabled(true);
    TCustomProgressIndicator& indicator = list.Indicator();
    UnformedNames unformed(list.FindingsRoot());
    indicator.Start(int(ids.size()), LocalizeString(QStringLiteral("Формирование обозначений")));
    bool goOn = true;
    try {
        RunRepairUnit(space, [&] {
            const std::vector<TSortamentEx*> objects = InstancesOf(space, ids);
            for (int i = 0; i < int(ids.size()); ++i) {
                if (TSortamentEx* instance = objects[size_t(i)]) {
                    try {
                        const QString designation = BuildInstanceName(instance);
                        if (!StoreInstanceName(instance, designation))
                            unformed.Add(instance, designation);
                    } catch (const std::exception& e) {
                        if (IsReadFailure(e))
                            throw; // the repair unit takes every change back and the run tells it
                        Trace(space, QStringLiteral("Проверка данных: SortamentEx %1: %2")
                                         .arg(ids[size_t(i)])
                                         .arg(QString::fromUtf8(e.what())));
                    }
                }
                goOn = indicator.Step(i + 1);
                if (!goOn)
                    break;
            }
            return goOn;
        });
    } catch (...) {
        indicator.Finish();
        throw;
    }
    indicator.Finish();
    // The forms read the catalogue again once the unit is written: the refresh reconnects the object
    // space, which frees the objects and the undo block the loop holds, so none is sent during it.
    NotifyForms();
    return goOn;
}

bool TDataDoctorActionIndexes::Execute() {
    TDataDoctorActions& list = List();
    TObjectSpace* space = list.Space();
    QSqlDatabase connection = space->Connection();
    TADOConnectionEditor editor(connection);
    QString failure;
    editor.SetErrorSink([&](const QString& text) {
        if (failure.isEmpty())
            failure = text;
    });
    // Every change runs here, inside the rebuild's transaction, and is not committed on its own.
    auto run = [&](const QString& statement) {
        QSqlQuery q(connection);
        if (q.exec(statement))
            return true;
        if (failure.isEmpty())
            failure = QStringLiteral("%1\n%2").arg(statement, q.lastError().text());
        return false;
    };
    editor.SetSchemaChangeRouter(
        [&](TSchemaChangeKind, const QString& statement, const QString&) { return run(statement); });
    // SQLite keeps indexes and views in one namespace: where a view has the index's name (the catalogue's
    // views of link tables), the index is made under the name with "_I" appended, as the upgrade did.
    const bool sqlite = connection.driverName() == QLatin1String("QSQLITE");
    auto createIndex = [&](const QString& table, const QString& column, int kind) {
        const QString name = editor.Dialect().IndexName(table, column);
        if (sqlite) {
            QSqlQuery q(connection);
            q.prepare(
                QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type <> 'index' AND name = ?"));
            q.addBindValue(name);
            if (q.exec() && q.next() && q.value(0).toInt() > 0)
                return run(editor.Dialect()
                               .CreateIndexStatement(table, column, kind)
                               .replace(QStringLiteral("INDEX %1 ON").arg(name),
                                        QStringLiteral("INDEX %1_I ON").arg(name)));
        }
        return editor.CreateIndex(table, column, kind);
    };
    const TqorDataBase& registry = QorDataBase();
    TCustomProgressIndicator& indicator = list.Indicator();
    indicator.Start(registry.Count());
    if (list.Doctor())
        list.Doctor()->SetStopEnabled(true);
    // The rebuild's transaction is a save like any other: a client's call waits for its end rather than
    // running inside it (the progress it shows turns the event loop).
    const automation::CallHold calls;
    if (!connection.transaction())
        throw EIndexRebuildError(connection.lastError().text());
    auto fail = [&](const QString& text) {
        connection.rollback();
        indicator.Finish();
        throw EIndexRebuildError(text);
    };
    bool goOn = true;
    try {
        for (int i = 0; i < registry.Count() && goOn; ++i) {
            const TqorType& type = registry.Get(i);
            if (!type.TableName.isEmpty() && !editor.TableExists(type.TableName)) {
                Trace(space, QStringLiteral("Индексация базы данных: нет таблицы %1, индексы пропущены")
                                 .arg(type.TableName));
            } else if (!type.TableName.isEmpty()) {
                if (!editor.DropIndexes(type.TableName))
                    fail(failure);
                for (int c = 0; c < type.IndexedColumns.size(); ++c) {
                    const QString& column = type.IndexedColumns[c];
                    if (!editor.ColumnExists(type.TableName, column)) {
                        Trace(space,
                              QStringLiteral("Индексация базы данных: нет столбца %1.%2, индекс пропущен")
                                  .arg(type.TableName, column));
                        continue;
                    }
                    if (!createIndex(type.TableName, column, c == 0 ? ikUnique : ikIndex))
                        fail(failure);
                }
            }
            goOn = indicator.Step(i + 1);
        }
    } catch (const EIndexRebuildError&) {
        throw;
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    if (!goOn)
        connection.rollback();
    else if (!connection.commit())
        fail(connection.lastError().text());
    indicator.Finish();
    return goOn;
}
