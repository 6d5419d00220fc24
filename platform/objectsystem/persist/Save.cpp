// Saving: every change of the space in one transaction.
#include "platform/objectsystem/persist/PersistenceImpl.h"

#include "platform/objectsystem/persist/FaultSwitch.h"

#include "platform/sql/IdCounter.h"

#include <QScopedValueRollback>
#include <QSqlError>
#include <algorithm>
#include <optional>
#include <unordered_map>

namespace osys::persist {

namespace {

// The statements of one save, each prepared once inside the save's transaction.
class Statements {
public:
    explicit Statements(const Persistence::Impl& impl) : impl_(impl) {}
    QSqlQuery& prepared(const QString& sql) {
        auto it = queries_.find(sql);
        if (it == queries_.end()) {
            QSqlQuery q(impl_.db);
            if (!q.prepare(sql))
                Persistence::Impl::raise(q, sql);
            it = queries_.emplace(sql, std::move(q)).first;
        }
        return it->second;
    }
    QSqlQuery& exec(const QString& sql, const QVariantList& binds) {
        QSqlQuery& q = prepared(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        return run(q, sql);
    }
    // A statement prepared before (by `prepared`), its values bound by the caller.
    QSqlQuery& run(QSqlQuery& q, const QString& sql) {
        // A statement the test switch refuses never reaches the engine, nor the observer.
        faults::check(sql);
        impl_.observe(sql);
        if (!q.exec())
            Persistence::Impl::raise(q, sql);
        return q;
    }

private:
    const Persistence::Impl& impl_;
    std::unordered_map<QString, QSqlQuery> queries_;
};

// The insert of a table's rows, made once per save: its text, its statement, and the columns after
// BOLD_ID and BOLD_TYPE that it writes (those the database has: all of them, unless the session is
// partial).
struct InsertPlan {
    QString sql;
    QSqlQuery* query = nullptr;
    std::vector<int> columns;
};

InsertPlan insertPlan(const Table& t, const Persistence::Impl::Presence* present, Statements& st) {
    InsertPlan plan;
    QStringList names;
    for (size_t j = 0; j < t.columns.size(); ++j)
        if (!present || present->has(j)) {
            names << t.columns[j].name;
            if (j >= 2)
                plan.columns.push_back(int(j));
        }
    plan.sql = QString("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(t.name, names.join(','), Persistence::Impl::placeholders(int(names.size())));
    plan.query = &st.prepared(plan.sql);
    return plan;
}

SaveError missingTable(const QString& table, const Object* o) {
    return SaveError(SaveError::Reason::MissingColumn,
                     QStringLiteral("Изменения не сохранены: в базе данных нет таблицы %1 (%2 %3)")
                         .arg(table, o->classInfo()->name)
                         .arg(o->id()),
                     {}, {}, o);
}

SaveError conflictError(const std::vector<const Object*>& objects) {
    QStringList names;
    for (const Object* o : objects)
        names << QString("%1 %2").arg(o->classInfo()->name).arg(o->id());
    SaveError e(SaveError::Reason::Conflict,
                QStringLiteral("Изменения не сохранены: другой пользователь удалил объекты (%1)")
                    .arg(names.join(QStringLiteral(", "))),
                {}, {}, objects.front());
    e.setConflicts(objects);
    return e;
}

// Settles a save whose COMMIT was never answered (Impl::unsettled) before the next one writes: were its
// rows written after all, its new objects take the ids their rows got and its deleted objects are gone,
// so that nothing is written twice. A transaction's rows are written all or none: one of them tells.
void settleUnansweredCommit(Persistence::Impl& x, std::vector<Object*>& inserts,
                            std::vector<Object*>& deletes) {
    const Persistence::Impl::UnsettledCommit was = *x.unsettled;
    const auto insertedOf = [&](const Object* o) { return was.inserted.value(o->sessionSerial(), 0); };
    const auto deletedOf = [&](const Object* o) {
        return std::find(was.deleted.begin(), was.deleted.end(), o->id()) != was.deleted.end();
    };
    // Nothing of it still waits (dropped meanwhile): nothing to settle.
    if (std::none_of(inserts.begin(), inserts.end(), insertedOf) &&
        std::none_of(deletes.begin(), deletes.end(), deletedOf)) {
        x.unsettled.reset();
        return;
    }
    const bool byInsert = !was.inserted.isEmpty();
    const qint32 probe = byInsert ? *was.inserted.cbegin() : was.deleted.front();
    bool rowThere = false;
    try {
        QSqlQuery q =
            x.run(QString("SELECT BOLD_ID FROM %1 WHERE BOLD_ID=?").arg(x.map->objectTable()), {probe});
        rowThere = q.next();
    } catch (const platform::sql::SqlError& e) {
        // Still unanswered (the connection lost again): settled by a later save.
        throw x.databaseError(e.message(), e.statement(), e.nativeCode());
    }
    x.unsettled.reset();
    if (rowThere != byInsert)
        return;
    std::erase_if(inserts, [&](Object* o) {
        const qint32 id = insertedOf(o);
        if (id > 0)
            StoreAccess::markSaved(o, id);
        return id > 0;
    });
    std::erase_if(deletes, [&](Object* o) {
        const bool gone = deletedOf(o);
        if (gone)
            StoreAccess::markSaved(o);
        return gone;
    });
}

} // namespace

void Persistence::save() {
    saveWith(true);
}

void Persistence::saveInTransaction() {
    saveWith(false);
}

void Persistence::saveWith(bool own) {
    Impl& x = *d;
    x.space.checkThread();
    const QScopedValueRollback<bool> saving(x.saving, true);
    // What the save's hooks read directly is the save's too: refused at once, the save waits itself.
    const platform::sql::NoReadWait directReads(x.db);
    if (x.damaged)
        throw SaveError(SaveError::Reason::Damaged, damagedSaveMessage());
    if (x.readOnly)
        throw SaveError(SaveError::Reason::ReadOnly, readOnlySaveMessage());
    x.space.prepareUpdatePass();

    std::vector<Object*> inserts, updates, deletes;
    for (Object* o : x.space.dirtyObjects()) {
        const ClassMap* cm = x.map->of(o->classInfo());
        if (!cm || !cm->concrete())
            continue;
        if (o->isDeleted()) {
            if (o->id() > 0)
                deletes.push_back(o);
        } else {
            (o->id() < 0 ? inserts : updates).push_back(o);
        }
    }
    if (x.unsettled)
        settleUnansweredCommit(x, inserts, deletes);
    if (inserts.empty() && updates.empty() && deletes.empty())
        return;

    // The columns each object writes: every column of a new object, the changed ones of the others;
    // handed one by one, so that checking thousands of new objects allocates nothing.
    auto forColumnsOf = [&](Object* o, bool all, auto call) {
        const ClassMap* cm = x.map->of(o->classInfo());
        for (size_t j = 2; j < cm->memberOfColumn.size(); ++j) {
            const int no = cm->memberOfColumn[j];
            if (no >= 0 && (all || StoreAccess::isMemberDirty(o, no)))
                call(int(j));
        }
    };
    auto columnsOf = [&](Object* o, bool all) {
        std::vector<int> cols;
        forColumnsOf(o, all, [&](int j) { cols.push_back(j); });
        return cols;
    };
    // Texts longer than their columns are refused before the database sees them.
    auto check = [&](Object* o, bool all) {
        const ClassMap* cm = x.map->of(o->classInfo());
        const Table& t = x.map->table(cm->table);
        forColumnsOf(o, all, [&](int j) {
            const Column& c = t.columns[size_t(j)];
            if (c.role != ColumnRole::Attribute || c.type != AttributeType::String || c.length <= 0)
                return;
            const QString& s = o->value(cm->memberOfColumn[size_t(j)]).asString();
            if (s.size() > c.length && charCount(s) > c.length)
                throw SaveError(SaveError::Reason::InvalidValue,
                                tooLongValueMessage(o->classInfo()->name,
                                                    *o->memberInfo(cm->memberOfColumn[size_t(j)]), c.length),
                                {}, {}, o);
        });
    };
    // A partly upgraded database: a column it lacks is left out where the value is empty; any other
    // value, and any row of a missing table, is refused before the database sees anything.
    auto fits = [&](Object* o, bool all) {
        const ClassMap* cm = x.map->of(o->classInfo());
        const Impl::Presence* p = x.presenceOf(cm->table);
        if (!p)
            return;
        const Table& t = x.map->table(cm->table);
        if (!p->table)
            throw missingTable(t.name, o);
        if (all && cm->table != 0 && !x.presenceOf(0)->table)
            throw missingTable(x.map->objectTable(), o);
        if (o->isDeleted())
            return;
        forColumnsOf(o, all, [&](int j) {
            const MemberInfo* mi = o->memberInfo(cm->memberOfColumn[size_t(j)]);
            if (!p->has(size_t(j)) && !Impl::isEmptyValue(o->value(mi->index), mi))
                throw SaveError(
                    SaveError::Reason::MissingColumn,
                    QStringLiteral("Изменения не сохранены: в таблице %1 нет столбца %2 для значения %3.%4")
                        .arg(t.name, t.columns[size_t(j)].name, o->classInfo()->name, mi->name),
                    {}, {}, o);
        });
    };
    for (Object* o : inserts) {
        check(o, true);
        fits(o, true);
    }
    for (Object* o : updates) {
        check(o, false);
        fits(o, false);
    }
    for (Object* o : deletes)
        fits(o, false);

    // Ids of new objects, in a short transaction of their own before the save's (in the caller's
    // transaction when it holds one).
    std::unordered_map<const Object*, qint32> newIds;
    qint32 firstNewId = 0; // inserts[i] gets firstNewId + i
    if (!inserts.empty()) {
        int first = 0;
        try {
            faults::check(QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID+?"));
            first = platform::sql::reserveIds(x.db, int(inserts.size()));
        } catch (const platform::sql::SqlError& e) {
            throw x.databaseError(e.message(), e.statement(), e.nativeCode());
        }
        firstNewId = first;
        newIds.reserve(inserts.size());
        for (Object* o : inserts)
            newIds.emplace(o, first++);
    }
    auto idOf = [&](const Object* o) {
        if (o->id() > 0)
            return o->id();
        const auto it = newIds.find(o);
        if (it == newIds.end())
            throw PersistenceError(PersistenceError::Reason::Statement,
                                   QString("%1 %2 refers to an object that is not saved with it")
                                       .arg(o->classInfo()->name)
                                       .arg(o->id()));
        return it->second;
    };
    auto valueOf = [&](Object* o, int no, const Column& c) -> QVariant {
        const Value& v = o->value(no);
        if (c.role == ColumnRole::Link)
            return v.asObject() ? QVariant(idOf(v.asObject())) : QVariant(-1);
        return x.toSql(v, c);
    };

    // The outside stores' handlers: each runs before its object's rows are written, so that what it
    // assigns (a key) is written with them.
    auto external = [&](Object* o, auto call) {
        if (const ExternalHandlers* h = x.handlersOf(o)) {
            try {
                call(*h, [&] { return x.adapterOf(o, AdapterUse::Save); });
            } catch (const PersistenceError&) {
                throw;
            } catch (const std::exception& e) {
                throw SaveError(SaveError::Reason::External,
                                QString("%1 %2: %3").arg(o->classInfo()->name).arg(o->id()).arg(e.what()), {},
                                {}, o);
            }
        }
    };

    if (own && !x.db.transaction())
        throw x.databaseError(x.db.lastError().text(), "BEGIN", x.db.lastError().nativeErrorCode());
    std::vector<const Object*> conflicts;
    bool committing = false;
    try {
        Statements st(x);
        const auto tellGroup = [&](WriteGroup group, const std::vector<Object*>& objects) {
            if (!x.writeGroupObserver || objects.empty())
                return;
            std::vector<qint32> ids;
            ids.reserve(objects.size());
            for (const Object* o : objects)
                ids.push_back(idOf(o));
            x.writeGroupObserver(group, ids);
        };
        tellGroup(WriteGroup::Inserts, inserts);
        // Each statement is prepared once and its values bound in place: thousands of new objects
        // cost the engine's work and little more.
        const QString objectRow =
            QString("INSERT INTO %1 (BOLD_ID,BOLD_TYPE) VALUES (?,?)").arg(x.map->objectTable());
        QSqlQuery* objectQuery = nullptr;
        std::vector<std::optional<InsertPlan>> plans(x.map->tables().size());
        for (size_t i = 0; i < inserts.size(); ++i) {
            Object* o = inserts[i];
            external(o, [](const ExternalHandlers& h, auto adapter) {
                if (h.createObject)
                    h.createObject(*adapter());
            });
            const ClassMap* cm = x.map->of(o->classInfo());
            const Table& t = x.map->table(cm->table);
            std::optional<InsertPlan>& plan = plans[size_t(cm->table)];
            // A column the database lacks holds the empty value (checked above): it is left out.
            if (!plan)
                plan = insertPlan(t, x.presenceOf(cm->table), st);
            const qint32 id = firstNewId + qint32(i);
            if (cm->table != 0) {
                if (!objectQuery)
                    objectQuery = &st.prepared(objectRow);
                objectQuery->bindValue(0, id);
                objectQuery->bindValue(1, cm->typeCode);
                st.run(*objectQuery, objectRow);
            }
            QSqlQuery& q = *plan->query;
            q.bindValue(0, id);
            q.bindValue(1, cm->typeCode);
            int at = 2;
            for (const int j : plan->columns) {
                const Column& c = t.columns[size_t(j)];
                const int no = cm->memberOfColumn[size_t(j)];
                // Columns of the other classes of a shared table: -1 for links, NULL otherwise.
                if (no < 0)
                    q.bindValue(at++, c.role == ColumnRole::Link ? QVariant(-1) : x.toSql(Value(), c));
                else
                    q.bindValue(at++, valueOf(o, no, c));
            }
            st.run(q, plan->sql);
        }
        tellGroup(WriteGroup::Updates, updates);
        for (Object* o : updates) {
            external(o, [o](const ExternalHandlers& h, auto adapter) {
                std::vector<const MemberInfo*> changed;
                for (const MemberInfo* m : o->classInfo()->members)
                    if (m->external && m->isStored() && StoreAccess::isMemberDirty(o, m->index))
                        changed.push_back(m);
                if (h.updateObject && !changed.empty())
                    h.updateObject(*adapter(), changed);
            });
            const ClassMap* cm = x.map->of(o->classInfo());
            const Table& t = x.map->table(cm->table);
            std::vector<int> cols = columnsOf(o, false);
            // Columns the database lacks hold the empty value (checked above): nothing to write.
            std::erase_if(cols, [&](int j) { return !x.hasColumn(cm->table, j); });
            if (cols.empty())
                continue;
            QStringList sets;
            QVariantList binds;
            for (int j : cols) {
                const Column& c = t.columns[size_t(j)];
                sets << c.name + "=?";
                binds << valueOf(o, cm->memberOfColumn[size_t(j)], c);
            }
            binds << o->id();
            QSqlQuery& q =
                st.exec(QString("UPDATE %1 SET %2 WHERE BOLD_ID=?").arg(t.name, sets.join(',')), binds);
            if (q.numRowsAffected() == 0)
                conflicts.push_back(o);
        }
        tellGroup(WriteGroup::Deletes, deletes);
        for (Object* o : deletes) {
            external(o, [](const ExternalHandlers& h, auto adapter) {
                if (h.deleteObject)
                    h.deleteObject(*adapter());
            });
            const ClassMap* cm = x.map->of(o->classInfo());
            if (cm->table != 0)
                st.exec(QString("DELETE FROM %1 WHERE BOLD_ID=?").arg(x.map->table(cm->table).name),
                        {o->id()});
            if (st.exec(QString("DELETE FROM %1 WHERE BOLD_ID=?").arg(x.map->objectTable()), {o->id()})
                    .numRowsAffected() == 0)
                conflicts.push_back(o);
        }
        // A row another connection deleted meanwhile: writing the rest would lose this user's edit
        // without a word, so nothing is written.
        if (!conflicts.empty())
            throw conflictError(conflicts);
        // Rows that memory did not hold may still refer to what was deleted: their links become -1,
        // and the pairs of link classes go with the deleted object.
        for (size_t ti = 0; ti < x.map->tables().size(); ++ti) {
            const Table& t = x.map->table(int(ti));
            for (size_t ci = 0; ci < t.columns.size(); ++ci) {
                const Column& c = t.columns[ci];
                // A table or column a partly upgraded database lacks refers to nothing.
                if (c.role != ColumnRole::Link || deletes.empty() || !x.hasColumn(int(ti), int(ci)))
                    continue;
                std::vector<qint32> ids;
                for (Object* o : deletes)
                    if (o->isA(c.target))
                        ids.push_back(o->id());
                for (size_t i = 0; i < ids.size(); i += kBlockSize) {
                    const int n = int(std::min<size_t>(kBlockSize, ids.size() - i));
                    const QVariantList binds(ids.begin() + qsizetype(i), ids.begin() + qsizetype(i) + n);
                    const QString in = Impl::inList(c.name, n);
                    if (c.pairEnd) {
                        st.exec(QString("DELETE FROM %1 WHERE BOLD_ID IN (SELECT BOLD_ID FROM %2 WHERE %3)")
                                    .arg(x.map->objectTable(), t.name, in),
                                binds);
                        st.exec(QString("DELETE FROM %1 WHERE %2").arg(t.name, in), binds);
                    } else {
                        st.exec(QString("UPDATE %1 SET %2=-1 WHERE %3").arg(t.name, c.name, in), binds);
                    }
                }
            }
        }
        if (own) {
            faults::committing();
            committing = true;
            if (!x.db.commit())
                throw PersistenceError(PersistenceError::Reason::Statement, x.db.lastError().text(), "COMMIT",
                                       x.db.lastError().nativeErrorCode());
        }
    } catch (const SaveError&) {
        if (own)
            x.db.rollback();
        throw;
    } catch (const PersistenceError& e) {
        if (own)
            x.db.rollback();
        SaveError error = x.databaseError(e.message(), e.statement(), e.nativeCode());
        // The COMMIT went out and no answer came: whether it was written is known only once the
        // connection is back.
        if (committing && error.reason() == SaveError::Reason::ConnectionLost &&
            (!inserts.empty() || !deletes.empty())) {
            Impl::UnsettledCommit unsettled;
            for (size_t i = 0; i < inserts.size(); ++i)
                unsettled.inserted.insert(inserts[i]->sessionSerial(), firstNewId + qint32(i));
            for (const Object* o : deletes)
                unsettled.deleted.push_back(o->id());
            x.unsettled = std::move(unsettled);
        }
        throw error;
    } catch (...) {
        if (own)
            x.db.rollback();
        throw;
    }
    for (size_t i = 0; i < inserts.size(); ++i)
        StoreAccess::markSaved(inserts[i], firstNewId + qint32(i));
    for (Object* o : updates)
        StoreAccess::markSaved(o);
    for (Object* o : deletes)
        StoreAccess::markSaved(o);
    // What was deleted and is written now is of no further use, unless the undo log still holds it.
    if (!x.space.isChanging())
        x.space.releaseDeleted();
}

} // namespace osys::persist
