#pragma once

#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/ReadWait.h"
#include "platform/sql/SQLiteRows.h"
#include "platform/sql/SqlEngine.h"

#include <QHash>
#include <QSqlQuery>
#include <map>
#include <optional>

namespace osys::persist {

// Shared by the fetching and the saving half of Persistence.
struct Persistence::Impl {
    Impl(ObjectSpace& space, const QSqlDatabase& db, std::shared_ptr<const Mapping> map);

    ObjectSpace& space;
    QSqlDatabase db;
    std::shared_ptr<const Mapping> map;
    platform::sql::Engine engine;
    bool readOnly = false;
    bool damaged = false; // the write probe failed and the file's integrity check did too
    bool closed = false;
    const ExternalStorage* external = nullptr;
    std::function<void(const QString&)> trace;
    std::function<void(const QString&)> observer;
    std::function<bool(int)> readLockWait;
    bool saving = false; // a save's statements: its refusal is the save's, waited for by its caller
    std::function<void(Persistence::WriteGroup, const std::vector<qint32>&)> writeGroupObserver;
    std::vector<QString> selects; // by table: "SELECT <every column> FROM <table>"
    // A save whose COMMIT went out and whose answer never came (its connection lost on the way): the
    // server may have written it all the same (a server stopped and let go on reads the COMMIT still
    // waiting on its side of the connection). Until the next save looks, its new objects (by session
    // serial) with the ids their rows got, and the ids of the rows it deleted.
    struct UnsettledCommit {
        QHash<qint32, qint32> inserted;
        std::vector<qint32> deleted;
    };
    std::optional<UnsettledCommit> unsettled;

    // ---- a partly upgraded database ----
    // What the database has of a mapped table; read once, on the table's first use.
    struct Presence {
        bool table = false;        // the table is there, with BOLD_ID and BOLD_TYPE
        std::vector<int> position; // by column of the mapping: its place in `select`, -1 when missing
        QString select;            // "SELECT <the present columns> FROM <table>"
        bool has(size_t column) const { return table && position[column] >= 0; }
    };
    bool partial = false;
    std::vector<std::optional<Presence>> presence; // by table
    // Null for a session over a complete schema.
    const Presence* presenceOf(int table);
    // Whether the column of the table is there (always in a complete schema).
    bool hasColumn(int table, int column) {
        const Presence* p = presenceOf(table);
        return !p || (column >= 0 && p->has(size_t(column)));
    }
    // No object, null, an empty text, blob or moment, or the type's default: what a member without
    // its column reads as, so a save may leave the column out.
    static bool isEmptyValue(const Value& v, const MemberInfo* m);

    void note(const QString& text) const;
    void observe(const QString& sql) const {
        if (observer)
            observer(sql);
    }
    // A fresh query for each statement: a Firebird query keeps the transaction of its first run.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {}) const {
        observe(sql);
        return waitingForOthers([&](bool) { return platform::sql::exec(db, sql, binds); });
    }
    // The try (told whether it is a second or later one) again while it meets another writer's lock and
    // readLockWait says to wait, as every read of the connection waits; a save's statements are tried
    // once (its caller waits for the save).
    template <class Try> auto waitingForOthers(Try&& attempt) const -> decltype(attempt(false)) {
        const std::function<bool(int)> wait = saving ? nullptr : readLockWait;
        return platform::sql::waitingForOthers(db, engine, wait, std::forward<Try>(attempt));
    }
    [[noreturn]] static void raise(const QSqlQuery& q, const QString& sql);
    // After a failure: whether the connection still answers a trivial query.
    bool connectionLost() const;
    // Whether the SQLite file fails its integrity check (false for other engines).
    bool fileDamaged() const;
    // A refused statement of a save: ConnectionLost when the connection no longer answers, so the
    // caller can reconnect; Locked when another writer held what it needed; Database otherwise.
    SaveError databaseError(const QString& message, const QString& statement, const QString& code) const;
    static QString placeholders(int n);
    static QString typeFilter(const TableSlice& slice);
    // "<column> IN (?,...)" or "<column>=?" for one value.
    static QString inList(const QString& column, int n);

    // ---- loading ----
    struct PendingLink {
        Object* object;
        int member;
        qint32 target;
    };
    // What one fetch has read: shells whose values were loaded, and links waiting for their targets.
    struct Load {
        std::vector<Object*> loaded;
        std::vector<PendingLink> links;
        // Rows of loaded objects without changes are read again (direct SQL wrote them).
        bool refresh = false;
        // The SQLite statement of the last block, kept for the next block of the same text: a fetch of
        // many blocks prepares its statement once.
        QString preparedText;
        std::unique_ptr<platform::sql::SQLiteRows> prepared;
    };
    // The concrete classes among those given, by table: the type codes of each table's rows to read.
    std::map<int, std::vector<int>> codesByTable(const std::vector<const ClassInfo*>& classes) const;
    // "BOLD_TYPE IN (<codes>)".
    static QString typesIn(const std::vector<int>& codes);
    // The class table a statement reads every row of ("SELECT BOLD_ID, BOLD_TYPE FROM <table>", as a
    // list of a whole class is asked for); -1 for any other statement.
    int tableReadWhole(const QString& statement) const;
    // Reads the rows of a table that meet the condition (empty: all rows); returns their objects.
    // `with`, when given, is a WITH clause put before the statement and `join` a join after the table
    // (its columns named apart from the table's), which the condition may read.
    std::vector<Object*> select(int table, const QString& where, const QVariantList& binds, Load& load,
                                const QString& with = {}, const QString& join = {});
    // One condition of a fetch, over one column. `column`: the column the condition reads (empty: the
    // caller's SQL, which must name present columns); in a partial session a table without it drops
    // the condition when `readMissing` (the empty value is sought: every row holds it) and is left out
    // otherwise.
    struct Term {
        QString condition;
        QVariantList binds;
        QString column;
        bool readMissing = false;
    };
    // The stored objects of the class whose rows meet every condition. With `refresh`, loaded objects
    // without changes are read again from the rows found (another session may have written them).
    std::vector<Object*> fetchWhere(const ClassInfo* cls, const std::vector<Term>& terms,
                                    bool refresh = false);
    // `present`: the places of the columns in a partial session (null: every column, in order).
    // `Row`: a QSqlQuery or platform::sql::SQLiteRows.
    template <class Row> Object* readRow(const Row& q, int table, const Presence* present, Load& load);
    // Links find their targets (classes through BOLD_OBJECT); the loaded shells become Current.
    void finish(Load& load);
    // Type codes of ids from BOLD_OBJECT, a dense run of ids as a range of the key and the rest in
    // blocks; ids without a row are missing.
    QHash<qint32, int> typesOf(const std::vector<qint32>& ids);
    Value fromSql(const QVariant& v, const MemberInfo* m) const;
    // The value of a member from a column of the current row (a column the database lacks: at < 0).
    Value valueAt(const QSqlQuery& q, int at, const MemberInfo* m) const {
        return fromSql(at < 0 ? QVariant() : q.value(at), m);
    }
    // The same as fromSql gives, without a QVariant where the column is stored as the member's type.
    Value valueAt(const platform::sql::SQLiteRows& row, int at, const MemberInfo* m) const;
    // The identity a link column holds; -1 for none.
    static qint32 linkAt(const QSqlQuery& q, int at) {
        const QVariant v = at < 0 ? QVariant() : q.value(at);
        return v.isNull() ? -1 : v.toInt();
    }
    static qint32 linkAt(const platform::sql::SQLiteRows& row, int at);
    QVariant toSql(const Value& v, const Column& c) const;

    void fetchShells(const std::vector<Object*>& objects);
    // The object of the id whatever its class, loaded; null when there is none.
    Object* objectById(qint32 id);
    // Loads a link member of the owners (which share the member); with targets, the objects it leads to
    // are loaded as well. Reloading reads the member again where it is loaded (and only there); the
    // unsaved objects in it stay.
    void fetchLinks(const std::vector<Object*>& owners, const MemberInfo* mi, bool withTargets,
                    bool reload = false);

    // ---- outside stores ----
    const ExternalHandlers* handlersOf(const Object* o) const {
        return external ? external->findHandlers(o->classInfo()) : nullptr;
    }
    std::shared_ptr<PersistenceAdapter> adapterOf(Object* o, AdapterUse use);
    void readExternal(Object* o, const MemberInfo* mi);

    // ---- direct SQL ----
    int tableNamed(const QString& name) const;
    // Reads the rows of the ids again; returns the conflicts.
    std::vector<Object*> refreshRows(int table, const std::vector<qint32>& ids);
    // The role members whose lists (or link objects) are rows of the table.
    std::vector<const MemberInfo*> listsKeptIn(int table) const;
};

} // namespace osys::persist
