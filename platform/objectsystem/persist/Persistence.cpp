/*
 * Loads objects of an object space from the tables a Mapping describes, and around that searches
 * by member values, probes write access and file damage, and words the messages of failed saves.
 * Rows pass through select and readRow, which fill attributes at once and gather loaded objects
 * and open links in a Load; finish then ties those links to objects, with unloaded shells for
 * targets not in memory, and marks the rows' objects loaded. The fetching methods differ in how
 * they choose tables, conditions and id blocks, and share one Load between their selects before a
 * single finish. A Persistence registers as the space's handler when constructed and lets go in
 * close or its destructor. For a partly upgraded database, a per-table record of the columns found
 * there adjusts both the selects and the conditions.
 */
#include "platform/objectsystem/persist/PersistenceImpl.h"
#include "platform/sql/SQLiteRows.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcPersist, "osys.persist")

namespace osys::persist {

// ---- Impl ----

Persistence::Impl::Impl(ObjectSpace& space, const QSqlDatabase& db, std::shared_ptr<const Mapping> map)
    : space(space), db(db), map(std::move(map)), engine(platform::sql::engineOf(db)) {
    // this->map is meant, as the parameter of the same name has been moved from. The texts are
    // built in table order, so selects[i] belongs to map->table(i), and the columns keep the
    // mapping's order, so that readRow can use a column's index as its position in the row.
    for (const Table& t : this->map->tables()) {
        QStringList names;
        for (const Column& c : t.columns)
            names << c.name;
        selects.push_back(QString("SELECT %1 FROM %2").arg(names.join(','), t.name));
    }
}

// Text goes to the trace callback when one is set and to the log otherwise, not to both. Loading
// reports odd rows here and carries on instead of failing the whole fetch.
void Persistence::Impl::note(const QString& text) const {
    if (trace)
        trace(text);
    else
        qCWarning(lcPersist).noquote() << text;
}

void Persistence::setReadLockWait(std::function<bool(int refused)> wait) {
    d->readLockWait = std::move(wait);
}

// The text and native code come from the query's last error, so this has to run before anything
// else is executed on q.
void Persistence::Impl::raise(const QSqlQuery& q, const QString& sql) {
    throw PersistenceError(PersistenceError::Reason::Statement, q.lastError().text(), sql,
                           q.lastError().nativeErrorCode());
}

// 3 gives "?,?,?" and 0 gives an empty text.
QString Persistence::Impl::placeholders(int n) {
    QString s;
    s.reserve(n * 2);
    for (int i = 0; i < n; ++i)
        s += i ? QLatin1String(",?") : QLatin1String("?");
    return s;
}

// One value gives "BOLD_ID=?", three give "BOLD_ID IN (?,?,?)". n must be at least 1, and the
// caller binds exactly n values at this place in the statement.
QString Persistence::Impl::inList(const QString& column, int n) {
    return n == 1 ? column + "=?" : QString("%1 IN (%2)").arg(column, placeholders(n));
}

// A slice without codes gives an empty text, so callers test for that before joining it with AND.
// The codes are integers written into the text itself: the filter takes no binds and can stand
// before or after other conditions without shifting theirs.
QString Persistence::Impl::typeFilter(const TableSlice& slice) {
    if (slice.typeCodes.empty())
        return {};
    QStringList codes;
    for (int c : slice.typeCodes)
        codes << QString::number(c);
    return codes.size() == 1 ? "BOLD_TYPE=" + codes.front()
                             : QString("BOLD_TYPE IN (%1)").arg(codes.join(','));
}

// The member's type decides the conversion, not the type the driver reports. NULL becomes the null
// value where the member allows it and the type's default elsewhere, so a member that must have a
// value gets one.
Value Persistence::Impl::fromSql(const QVariant& v, const MemberInfo* m) const {
    if (v.isNull())
        return m->allowNull ? Value() : Value::defaultOf(m->type);
    switch (m->type) {
    case AttributeType::Boolean:
        return Value::boolean(v.toLongLong() != 0);
    case AttributeType::Integer:
        return Value::integer(v.toInt());
    case AttributeType::Double:
        return Value::real(v.toDouble());
    case AttributeType::String:
        // Firebird hands text blobs over as bytes.
        return Value::string(v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                                 : v.toString());
    case AttributeType::Blob:
        return Value::blob(v.toByteArray());
    case AttributeType::DateTime:
        // SQLite has no type of its own for moments, so they may arrive as ISO text.
        if (v.typeId() == QMetaType::QString)
            return Value::dateTime(QDateTime::fromString(v.toString(), Qt::ISODateWithMs));
        // A bare time needs a day to become a moment: 08:30 reads as 1899-12-30 08:30. For a
        // "Time" column toSql writes just the time part back, so that day does not reach the
        // database.
        if (v.typeId() == QMetaType::QTime)
            return Value::dateTime(QDateTime(QDate(1899, 12, 30), v.toTime()));
        return Value::dateTime(v.toDateTime());
    }
    return {};
}

// The direct way for SQLite rows: a cell whose storage fits the member's type is read without a
// QVariant in between. Other pairings break out of the switch and take the slower conversion at
// the end. A position below 0 stands for a column the database lacks and is treated as NULL.
Value Persistence::Impl::valueAt(const platform::sql::SQLiteRows& row, int at, const MemberInfo* m) const {
    using Storage = platform::sql::SQLiteRows::Storage;
    const Storage storage = at < 0 ? Storage::Null : row.storage(at);
    switch (storage) {
    case Storage::Null:
        return m->allowNull ? Value() : Value::defaultOf(m->type);
    case Storage::Integer:
        if (m->type == AttributeType::Boolean)
            return Value::boolean(row.integer(at) != 0);
        // SQLite types cells, not columns, and may hold a whole number as an integer: 3 has to
        // become 3.0 for a Double member.
        if (m->type == AttributeType::Double)
            return Value::real(double(row.integer(at)));
        if (m->type == AttributeType::Integer) {
            const qint64 n = row.integer(at);
            // A number beyond 32 bits is not cut down here but left to the conversion at the end:
            // 2147483647 is taken, 2147483648 is not.
            if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
                return Value::integer(qint32(n));
        }
        break;
    case Storage::Float:
        if (m->type == AttributeType::Double)
            return Value::real(row.real(at));
        break;
    case Storage::Text:
        if (m->type == AttributeType::String)
            return Value::string(row.text(at));
        break;
    case Storage::Blob:
        if (m->type == AttributeType::Blob)
            return Value::blob(row.bytes(at));
        break;
    }
    // Stored otherwise than the member's type: converted as the driver's value would be.
    return fromSql(row.value(at), m);
}

// Serves ids, type codes and link columns alike. NULL and a column the database lacks (at below 0)
// both give -1, the mapping's value for no object, so callers need no separate test for them.
qint32 Persistence::Impl::linkAt(const platform::sql::SQLiteRows& row, int at) {
    using Storage = platform::sql::SQLiteRows::Storage;
    const Storage storage = at < 0 ? Storage::Null : row.storage(at);
    if (storage == Storage::Null)
        return -1;
    if (storage == Storage::Integer) {
        const qint64 n = row.integer(at);
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            return qint32(n);
    }
    return row.value(at).toInt();
}

// A link becomes the id of its object or -1 for none, so link columns are not written as NULL.
// Other values follow the column's type, and the spelling of that type decides whether a moment is
// written as a date, a time or both.
QVariant Persistence::Impl::toSql(const Value& v, const Column& c) const {
    // Only moments look at the spelling of their type: comparing it for every value of a save costs.
    const bool moment = c.type == AttributeType::DateTime && c.role != ColumnRole::Link;
    const bool date = moment && c.typeName.compare("Date", Qt::CaseInsensitive) == 0;
    const bool time = moment && c.typeName.compare("Time", Qt::CaseInsensitive) == 0;
    if (c.role == ColumnRole::Link) {
        const Object* t = v.asObject();
        return t ? t->id() : -1;
    }
    if (v.isNull()) {
        // The null still carries the column's type, so the driver can tell what kind of parameter
        // it binds although there is no value.
        switch (c.type) {
        case AttributeType::String:
            return QVariant(QMetaType::fromType<QString>());
        case AttributeType::Blob:
            return QVariant(QMetaType::fromType<QByteArray>());
        case AttributeType::Double:
            return QVariant(QMetaType::fromType<double>());
        case AttributeType::DateTime:
            return QVariant(date   ? QMetaType::fromType<QDate>()
                            : time ? QMetaType::fromType<QTime>()
                                   : QMetaType::fromType<QDateTime>());
        default:
            return QVariant(QMetaType::fromType<int>());
        }
    }
    switch (c.type) {
    case AttributeType::Boolean:
        // Written as a number, which valueAt and fromSql turn back by comparing it with 0.
        return v.asBoolean() ? 1 : 0;
    case AttributeType::Integer:
        return v.asInteger();
    case AttributeType::Double:
        return v.asDouble();
    case AttributeType::String: {
        // An empty text is stored as '', never as NULL: a null QString would be bound as NULL.
        const QString& s = v.asString();
        return s.isNull() ? QString::fromLatin1("", 0) : s;
    }
    case AttributeType::Blob: {
        // As with texts, empty bytes must stay distinct from NULL, and a null QByteArray would be
        // bound as NULL.
        const QByteArray& b = v.asBlob();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    case AttributeType::DateTime: {
        const QDateTime& dt = v.asDateTime();
        if (date)
            return dt.date();
        if (time)
            return dt.time();
        return dt;
    }
    }
    return {};
}

// ---- a partly upgraded database ----

const Persistence::Impl::Presence* Persistence::Impl::presenceOf(int table) {
    // Null means a complete schema, where the mapping's own positions and the prepared SELECT
    // texts hold.
    if (!partial)
        return nullptr;
    // The answer is kept per table until setPartialSchema resets the slots. That reset also ends
    // the life of the pointers returned here, and columns added to the database in the meantime
    // are not noticed before it.
    std::optional<Presence>& slot = presence[size_t(table)];
    if (slot)
        return &*slot;
    const Table& t = map->table(table);
    QSet<QString> names; // upper case: the engines fold unquoted names
    if (engine == platform::sql::Engine::SQLite || engine == platform::sql::Engine::Firebird) {
        const bool lite = engine == platform::sql::Engine::SQLite;
        // Firebird pads the names in its system tables with blanks and keeps unquoted names in
        // upper case, hence TRIM and toUpper. SQLite finds the table whatever the case of its
        // name.
        QSqlQuery q = run(lite ? QStringLiteral("SELECT name FROM pragma_table_info(?)")
                               : QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                "WHERE RDB$RELATION_NAME=?"),
                          {lite ? t.name : t.name.toUpper()});
        while (q.next())
            names.insert(q.value(0).toString().toUpper());
    } else {
        const QSqlRecord record = db.record(t.name);
        for (int i = 0; i < record.count(); ++i)
            names.insert(record.fieldName(i).toUpper());
    }
    Presence p;
    // Without both identity columns the table counts as absent, because readRow expects them as
    // the first two columns of a row.
    p.table = names.contains(QStringLiteral("BOLD_ID")) && names.contains(QStringLiteral("BOLD_TYPE"));
    QStringList selected;
    for (const Column& c : t.columns) {
        const bool there = p.table && names.contains(c.name.toUpper());
        // Positions count the columns actually selected. With BOLD_ID, BOLD_TYPE, A and B in the
        // mapping and A missing from the database, they are 0, 1, -1 and 2.
        p.position.push_back(there ? int(selected.size()) : -1);
        if (there)
            selected << c.name;
    }
    // For an absent table this text names no columns and must not be run; select and idsWhere look
    // at `table` first.
    p.select = QString("SELECT %1 FROM %2").arg(selected.join(','), t.name);
    slot = std::move(p);
    return &*slot;
}

// Whether a value equals what a member gets from a column the database lacks. findByMembers uses
// the answer to decide if rows of such a table can match. Null counts as empty, and so do a text
// or bytes of length 0, an invalid moment, a link to nothing and the default of the remaining
// types.
bool Persistence::Impl::isEmptyValue(const Value& v, const MemberInfo* m) {
    if (v.isNull())
        return true;
    if (m->isLink())
        return !v.asObject();
    switch (m->type) {
    case AttributeType::String:
        return v.asString().isEmpty();
    case AttributeType::Blob:
        return v.asBlob().isEmpty();
    case AttributeType::DateTime:
        return !v.asDateTime().isValid();
    default:
        return v == Value::defaultOf(m->type);
    }
}

// Forgets what presenceOf has learnt, whichever way the flag goes: calling it again with true
// makes the tables be examined afresh. The slots are sized here, one per table of the mapping, and
// presenceOf relies on that when it indexes them.
void Persistence::setPartialSchema(bool partial) {
    d->partial = partial;
    d->presence.assign(d->map->tables().size(), std::nullopt);
}

bool Persistence::isPartialSchema() const {
    return d->partial;
}

// ---- loading rows ----

std::vector<Object*> Persistence::Impl::select(int table, const QString& where, const QVariantList& binds,
                                               Load& load, const QString& with, const QString& join) {
    // Runs the table's SELECT and passes its rows to readRow. Links remain pending in `load`, so
    // the caller must hand it to finish afterwards; several selects may share one load. The result
    // also holds objects that were loaded before and were not read again. The thread is checked
    // first because rows create and change objects of the space.
    space.checkThread();
    const Presence* present = presenceOf(table);
    if (present && !present->table)
        return {}; // a partly upgraded database without the table: it holds no rows
    const QString& all = present ? present->select : selects[size_t(table)];
    // The text grows in the order with, select, join, where, and the binds have to follow the same
    // order. loadSelection's values belong to the with part.
    QString sql = with.isEmpty() ? all : with + " " + all;
    if (!join.isEmpty())
        sql += " " + join;
    if (!where.isEmpty())
        sql += " WHERE " + where;
    std::vector<Object*> out;
    // SQLite rows are read from the library's statement: the driver's cache of every cell, and the
    // copies out of it, cost as much as making the objects.
    if (engine == platform::sql::Engine::SQLite) {
        // The blocks of one fetch share the text of their statement: it is prepared once.
        if (!load.prepared || load.preparedText != sql || !load.prepared->rebind(binds)) {
            // The same text is only bound anew; another text, or a refused rebind, opens a new
            // statement. Two and a half blocks of ids from one table therefore prepare twice: once
            // for the full blocks and once for the shorter list of the rest.
            load.prepared = platform::sql::SQLiteRows::open(db, sql, binds);
            load.preparedText = load.prepared ? sql : QString();
        }
        // When the library's statement cannot be opened, the same text goes through the driver
        // below.
        if (platform::sql::SQLiteRows* rows = load.prepared.get()) {
            observe(sql);
            // Another writer's lock is met at the first row: the statement starts again from there.
            bool more = waitingForOthers([&](bool again) {
                // open has bound the values for the first try, so only a repeated one has to start
                // the statement over.
                if (again)
                    rows->rebind(binds);
                return rows->next();
            });
            // The wait has already stepped to the first row, so the body runs before the next
            // step.
            for (; more; more = rows->next())
                if (Object* o = readRow(*rows, table, present, load))
                    out.push_back(o);
            return out;
        }
    }
    QSqlQuery q = run(sql, binds);
    while (q.next())
        if (Object* o = readRow(q, table, present, load))
            out.push_back(o);
    return out;
}

// Turns one row into an object; the template serves SQLiteRows and QSqlQuery through the overloads
// of linkAt and valueAt. Attributes are set at once, while links wait in load.links, as their
// targets may come with later rows. Null means the row is skipped: its type code is not stored in
// this table, or the object is deleted in memory or known there under another class. Columns 0 and
// 1 must be BOLD_ID and BOLD_TYPE.
template <class Row>
Object* Persistence::Impl::readRow(const Row& q, int table, const Presence* present, Load& load) {
    const qint32 id = linkAt(q, 0);
    const int code = linkAt(q, 1);
    const ClassInfo* cls = map->classOfCode(code);
    const ClassMap* cm = cls ? map->of(cls) : nullptr;
    if (!cm || !cm->concrete() || cm->table != table) {
        note(QString("Row %1 of %2 has the type code %3, which no class stored there has")
                 .arg(id)
                 .arg(map->table(table).name)
                 .arg(code));
        return nullptr;
    }
    // The space may already have an object of this id, deleted or of a different class, which is
    // why the result is checked before anything is written into it.
    Object* o = StoreAccess::shell(space, cls, id);
    if (o->isDeleted())
        return nullptr;
    if (o->classInfo() != cls) {
        note(QString("Object %1 is a %2 in memory but a %3 in %4")
                 .arg(id)
                 .arg(o->classInfo()->name, cls->name, map->table(table).name));
        return nullptr;
    }
    // What memory holds wins: loaded objects are not read again, unless the rows were written
    // behind the space's back; changed objects never.
    if (o->isLoaded() && (!load.refresh || o->isDirty()))
        return o;
    const std::vector<int>& members = cm->memberOfColumn;
    // Columns 0 and 1 are the identity columns, read above.
    for (size_t j = 2; j < members.size(); ++j) {
        const int no = members[j];
        // A table shared by several classes has columns that belong to the others.
        if (no < 0)
            continue;
        const MemberInfo* mi = cls->member(no);
        // A column the database lacks reads as NULL, which gives the member its empty value.
        const int at = present ? present->position[j] : int(j);
        if (mi->isAttribute()) {
            StoreAccess::loadValue(o, no, valueAt(q, at, mi));
            continue;
        }
        const qint32 target = linkAt(q, at);
        // Stored objects have ids above 0, so -1, 0 and a NULL read as -1 all mean no object and
        // need no look-up in finish.
        if (target <= 0)
            StoreAccess::loadLink(o, no, nullptr);
        else
            load.links.push_back({o, no, target});
    }
    // Not marked as loaded yet: finish does that once the links are in place.
    load.loaded.push_back(o);
    return o;
}

// Looks up the type codes of ids in the object table. An id without a row is missing from the
// result, which finish takes as a link to an object that does not exist. Order and duplicates in
// `ids` do not matter, as a sorted copy without repeats is used.
QHash<qint32, int> Persistence::Impl::typesOf(const std::vector<qint32>& ids) {
    QHash<qint32, int> out;
    std::vector<qint32> asked(ids);
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    const auto read = [&](const QString& where, const QVariantList& binds) {
        QSqlQuery q =
            run(QString("SELECT BOLD_ID,BOLD_TYPE FROM %1 WHERE %2").arg(map->objectTable(), where), binds);
        // A range also returns rows between the ids asked for; the search in the sorted list drops
        // them.
        while (q.next())
            if (const qint32 id = q.value(0).toInt(); std::binary_search(asked.begin(), asked.end(), id))
                out.insert(id, q.value(1).toInt());
    };
    // Objects made together have identities close to each other (the groups of a tree, what one import
    // wrote): a run of at least a block of them, dense enough that it reads no more than twice the rows
    // asked for, is read as a range of the key in one statement. A list of ids costs a statement per
    // block and, on a server, a look-up per id: 1000 groups' classes took 20 times as long as a range.
    std::vector<qint32> scattered;
    for (size_t i = 0; i < asked.size();) {
        size_t end = i + 1;
        // The run grows while its span is at most twice its count. After 10, 11 and 13 the id 16
        // still joins, with a span of 7 against 2*4 = 8, while 20 would not, with 11 against 8.
        // The 64-bit arithmetic keeps the difference of two ids from overflowing.
        while (end < asked.size() && qint64(asked[end]) - asked[i] + 1 <= 2 * qint64(end + 1 - i))
            ++end;
        // Runs shorter than a block are pooled and packed into full lists below, so that many
        // small runs do not cost a statement apiece.
        if (end - i >= size_t(kBlockSize))
            read("BOLD_ID BETWEEN ? AND ?", {asked[i], asked[end - 1]});
        else
            scattered.insert(scattered.end(), asked.begin() + qsizetype(i), asked.begin() + qsizetype(end));
        i = end;
    }
    for (size_t i = 0; i < scattered.size(); i += kBlockSize) {
        const int n = int(std::min<size_t>(kBlockSize, scattered.size() - i));
        read(inList("BOLD_ID", n),
             QVariantList(scattered.begin() + qsizetype(i), scattered.begin() + qsizetype(i) + n));
    }
    return out;
}

// Ends a load. Each pending link gets its target from memory, or a new shell of the class its type
// code names; a target without a row, of a class not stored, or of the wrong class is noted and
// the link is set to no object. Afterwards `load` is empty and may be used again, but its prepared
// statement is gone too.
void Persistence::Impl::finish(Load& load) {
    // Asked for only now, when the rows are all in: a target read by the same load is found in
    // memory and needs no look-up. The rest go into one typesOf call, each id once.
    std::vector<qint32> unknown;
    QSet<qint32> seen;
    for (const PendingLink& p : load.links)
        if (!space.findById(p.target) && !seen.contains(p.target)) {
            seen.insert(p.target);
            unknown.push_back(p.target);
        }
    const QHash<qint32, int> types = typesOf(unknown);
    for (const PendingLink& p : load.links) {
        const MemberInfo* mi = p.object->classInfo()->member(p.member);
        // Searched again rather than remembered from above, because an earlier turn of this loop
        // may have made the shell that several links share.
        Object* t = space.findById(p.target);
        if (!t) {
            const auto it = types.find(p.target);
            const ClassInfo* cls = it == types.end() ? nullptr : map->classOfCode(*it);
            const ClassMap* cm = cls ? map->of(cls) : nullptr;
            if (it == types.end()) {
                note(QString("%1 %2 refers through %3 to the object %4, which has no row")
                         .arg(p.object->classInfo()->name)
                         .arg(p.object->id())
                         .arg(mi->name)
                         .arg(p.target));
            } else if (!cm || !cm->concrete()) {
                note(QString("%1 %2 refers through %3 to the object %4 of the unknown type code %5")
                         .arg(p.object->classInfo()->name)
                         .arg(p.object->id())
                         .arg(mi->name)
                         .arg(p.target)
                         .arg(*it));
            } else {
                t = StoreAccess::shell(space, cls, p.target);
                if (t->isDeleted())
                    t = nullptr; // deleted in memory: its referrers are cleared when that is saved
            }
        }
        // An object of a subclass of the link's target class passes this test.
        if (t && !t->isA(mi->target)) {
            note(QString("%1 %2 refers through %3 to the object %4, a %5 and no %6")
                     .arg(p.object->classInfo()->name)
                     .arg(p.object->id())
                     .arg(mi->name)
                     .arg(p.target)
                     .arg(t->classInfo()->name, mi->target->name));
            t = nullptr;
        }
        StoreAccess::loadLink(p.object, p.member, t);
    }
    // Comes after the links, so that no object counts as loaded while some of its links are still
    // pending.
    for (Object* o : load.loaded)
        StoreAccess::setLoaded(o);
    load = Load();
}

// Reads the rows of objects that are known by id and class only, grouped by class table and asked
// for in blocks. Null, loaded, deleted and unstored objects (id 0 or less) are passed over, so
// callers can hand in mixed lists. Objects of a class without a table stay as they are.
void Persistence::Impl::fetchShells(const std::vector<Object*>& objects) {
    std::unordered_map<int, std::vector<Object*>> byTable;
    for (Object* o : objects) {
        if (!o || o->isLoaded() || o->isDeleted() || o->id() <= 0)
            continue;
        const ClassMap* cm = map->of(o->classInfo());
        if (cm && cm->table >= 0)
            byTable[cm->table].push_back(o);
    }
    std::vector<Object*> asked;
    Load load;
    for (auto& [table, list] : byTable) {
        for (size_t i = 0; i < list.size(); i += kBlockSize) {
            const int n = int(std::min<size_t>(kBlockSize, list.size() - i));
            QVariantList binds;
            for (int k = 0; k < n; ++k)
                binds << list[i + size_t(k)]->id();
            select(table, inList("BOLD_ID", n), binds, load);
        }
        asked.insert(asked.end(), list.begin(), list.end());
    }
    finish(load);
    // The test reads the loaded mark, which finish has just set for the objects whose rows came
    // back.
    for (Object* o : asked)
        if (!o->isLoaded() && !o->isDeleted())
            StoreAccess::vanished(o); // no row (any more), or a row of another class
}

// Loads one link member for many owners with few statements. A link kept in the owners' own rows
// comes with those rows; for the others, the rows whose link column holds an owner's id are read
// and grouped by owner. withTargets also loads the objects the links lead to, and reload reads
// again members that are already loaded, leaving out the unloaded ones. Attributes and derived,
// transient or external members are ignored.
void Persistence::Impl::fetchLinks(const std::vector<Object*>& owners, const MemberInfo* mi, bool withTargets,
                                   bool reload) {
    if (mi->isAttribute() || mi->isDerived() || !mi->persistent || mi->external)
        return;
    if (mi->embedded || mi->linkPart == LinkPart::LinkEnd) {
        // Kept with the owners: their rows, then (when asked) the objects the links lead to.
        fetchShells(owners);
        if (withTargets) {
            std::vector<Object*> targets;
            for (Object* o : owners)
                if (o->isLoaded() && !o->isDeleted())
                    if (Object* t = o->link(mi->index); t && !t->isLoaded())
                        targets.push_back(t);
            fetchShells(targets);
        }
        return;
    }
    // Kept in the rows of the other end: the objects at that end (or the link objects) whose column
    // holds an owner's id.
    const MemberInfo* list = mi->linkPart == LinkPart::Role && mi->linkObjects ? mi->linkObjects : mi;
    // For a role with a link class the list of link objects is what gets loaded. `column` is then
    // the link class's end for the owner's side, linkEndMember[end], and the partner sits at
    // linkEndMember[1 - end]: with end 0 the owner is looked for in 0 and the partner is read from
    // 1.
    const bool pairs = list->linkPart == LinkPart::LinkObjects;
    const MemberInfo* column = pairs ? list->association->linkEndMember[list->end] : mi->otherEnd;
    const ClassInfo* rowClass = pairs ? list->association->linkClass : mi->target;
    std::vector<Object*> todo;
    // Comparing with `reload` picks the unloaded members on a first load and the loaded ones on a
    // reload. An owner with an id of 0 or less is not stored, so no row can refer to it.
    for (Object* o : owners)
        if (o && o->id() > 0 && !o->isDeleted() && StoreAccess::isMemberLoaded(o, list->index) == reload)
            todo.push_back(o);
    if (todo.empty())
        return;
    if (pairs && !list->isMulti()) {
        note(QString("%1.%2: a single link with a link class is not loaded").arg(mi->owner->name, mi->name));
        return;
    }
    const ClassMap* rowMap = map->of(rowClass);
    QHash<Object*, std::vector<Object*>> found;
    // Without a column to search, or with a transient row class, nothing is found and the members
    // are set empty below.
    if (column && column->embedded && rowMap) {
        const QString col = map->columnName(column);
        Load load;
        std::vector<Object*> rows;
        for (size_t i = 0; i < todo.size(); i += kBlockSize) {
            const int n = int(std::min<size_t>(kBlockSize, todo.size() - i));
            QVariantList binds;
            for (int k = 0; k < n; ++k)
                binds << todo[i + size_t(k)]->id();
            for (const TableSlice& slice : rowMap->extent) {
                // A partly upgraded table without the column: none of its rows refers to an owner.
                if (partial && !hasColumn(slice.table, map->table(slice.table).columnIndex(col)))
                    continue;
                QString where = inList(col, n);
                if (const QString f = typeFilter(slice); !f.isEmpty())
                    where = f + " AND " + where;
                const std::vector<Object*> got = select(slice.table, where, binds, load);
                rows.insert(rows.end(), got.begin(), got.end());
            }
        }
        // The grouping below follows the rows' links, and those are not set before finish has run.
        finish(load);
        // Grouped by what memory says: a row whose object now refers elsewhere is left out.
        QSet<Object*> owner(todo.begin(), todo.end());
        for (Object* r : rows)
            if (!r->isDeleted())
                if (Object* o = r->link(column->index); o && owner.contains(o))
                    found[o].push_back(r);
    }
    std::vector<Object*> partners;
    for (Object* o : todo) {
        std::vector<Object*> items = found.value(o);
        if (reload && list->isMulti()) {
            // Objects whose membership is not saved yet stay where memory has them.
            for (Object* x : o->list(list->index)) {
                // With a link class, unsaved means a link object not stored yet; without one, an
                // object whose link was changed in memory to this owner and whose row still says
                // otherwise.
                const bool unsaved = pairs ? x->isNew()
                                           : column && StoreAccess::isMemberDirty(x, column->index) &&
                                                 x->link(column->index) == o;
                if (unsaved && std::find(items.begin(), items.end(), x) == items.end())
                    items.push_back(x);
            }
        } else if (reload) {
            // A single link whose present object has unsaved changes is left alone, since the
            // change may concern this very link.
            if (Object* current = o->link(list->index); current && current->isDirty())
                continue;
        }
        // Owners for which no row was found get an empty list or no object, so that a known
        // absence is recorded as well.
        if (list->isMulti()) {
            StoreAccess::loadList(o, list->index, items);
        } else {
            if (items.size() > 1)
                note(QString("%1 %2 has %3 objects in %4, of which the first is taken")
                         .arg(o->classInfo()->name)
                         .arg(o->id())
                         .arg(items.size())
                         .arg(mi->name));
            StoreAccess::loadLink(o, list->index, items.empty() ? nullptr : items.front());
        }
        // The link objects themselves came with the rows, but their partners may still be shells.
        // Without a link class the rows read were those of the targets, and nothing is left to
        // fetch.
        if (pairs && withTargets)
            for (Object* l : items)
                if (Object* p = l->link(list->association->linkEndMember[1 - list->end]->index);
                    p && !p->isLoaded())
                    partners.push_back(p);
    }
    // Partners of the different owners are collected first and read together, in blocks per table
    // instead of owner by owner.
    fetchShells(partners);
}

// ---- Persistence ----

Persistence::Persistence(ObjectSpace& space, const QSqlDatabase& connection,
                         std::shared_ptr<const Mapping> mapping)
    : d(std::make_unique<Impl>(space, connection,
                               mapping ? std::move(mapping) : Mapping::of(space.sharedModel()))) {
    // Models are compared by address, as the mapping's class and member pointers must be the very
    // ones the space's objects use; an equal copy would not do. The test precedes the
    // registration, so a refused mapping leaves the space's handler untouched.
    if (&d->map->model() != &space.model())
        throw MappingError("the mapping belongs to another model than the object space");
    space.setPersistenceHandler(this);
}

// Another Persistence may have taken over the space in the meantime, and its registration must
// survive this one's end.
Persistence::~Persistence() {
    if (d->space.persistenceHandler() == this)
        d->space.setPersistenceHandler(nullptr);
}

ObjectSpace& Persistence::space() const {
    return d->space;
}

const Mapping& Persistence::mapping() const {
    return *d->map;
}

QSqlDatabase Persistence::connection() const {
    return d->db;
}

bool Persistence::isReadOnly() const {
    return d->readOnly;
}

void Persistence::setReadOnly(bool readOnly) {
    d->readOnly = readOnly;
}

void Persistence::setDamaged(bool damaged) {
    d->damaged = damaged;
}

void Persistence::setTrace(std::function<void(const QString&)> trace) {
    d->trace = std::move(trace);
}

void Persistence::setStatementObserver(std::function<void(const QString&)> observer) {
    d->observer = std::move(observer);
}

void Persistence::notifyStatement(const QString& sql) const {
    if (d->observer)
        d->observer(sql);
}

void Persistence::setWriteGroupObserver(
    std::function<void(WriteGroup, const std::vector<qint32>& ids)> observer) {
    d->writeGroupObserver = std::move(observer);
}

// Finds out by writing: a row with the code -1 goes into the type table and out again, inside a
// transaction that is rolled back. The outcome is kept as the read-only and damaged flags. A
// conflict with another writer is raised instead and leaves both flags as they were.
bool Persistence::checkWriteAccess() {
    // When no transaction can be begun, for instance because the caller has one open, nothing is
    // rolled back here and the DELETE alone removes the probe row.
    const bool own = d->db.transaction();
    bool ok = true;
    std::exception_ptr held;
    try {
        d->run(QString("INSERT INTO %1(BOLD_TYPE) VALUES(-1)").arg(d->map->typeTable()));
        d->run(QString("DELETE FROM %1 WHERE BOLD_TYPE=-1").arg(d->map->typeTable()));
    } catch (const PersistenceError& e) {
        // Another writer holding the file says nothing of whether this session may write it: that is no
        // read-only answer, and the refusal goes up as any statement's does.
        if (e.isConflict(d->engine))
            held = std::current_exception();
        d->note("The database cannot be written: " + e.message());
        ok = false;
    }
    // Nothing of the probe stays, even when the delete was refused after the insert went through.
    if (own)
        d->db.rollback();
    // Raised only after the rollback, so that no transaction of the probe stays open.
    if (held)
        std::rethrow_exception(held);
    // The damage check reads through the database file, so it is made only after a refused probe;
    // `&&` skips it otherwise.
    d->readOnly = !ok;
    // A damaged file refuses writes as well: the user must hear the real cause.
    d->damaged = !ok && d->fileDamaged();
    if (d->damaged)
        d->note("The database file is damaged");
    return ok;
}

bool Persistence::isDamaged() const {
    return d->damaged;
}

// isOpen can stay true after the server has gone, so a trivial statement is sent as well. Firebird
// requires a FROM clause, for which its one-row table RDB$DATABASE serves.
bool Persistence::Impl::connectionLost() const {
    if (!db.isOpen())
        return true;
    QSqlQuery q(db);
    const bool ok =
        q.exec(engine == platform::sql::Engine::Firebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                                                         : QStringLiteral("SELECT 1"));
    return !ok || !q.next();
}

// Chooses the reason and the user's text for a failed save. The order of the tests matters: a
// vanished file and a lost connection are ruled out before the code is read as a lock, and what
// remains is passed on with the driver's own message.
SaveError Persistence::Impl::databaseError(const QString& message, const QString& statement,
                                           const QString& code) const {
    // SQLite keeps writing to a file deleted under it until the statement fails as "a readonly
    // database": the user is told the file is gone (and the caller must not open it again, which
    // would make a new empty one).
    if (engine == platform::sql::Engine::SQLite) {
        const QString file = db.databaseName();
        // Databases in memory and "file:" names are no plain paths, and looking for them on disk
        // would report them as missing.
        if (!file.isEmpty() && file != QLatin1String(":memory:") &&
            !file.startsWith(QLatin1String("file:")) && !QFileInfo::exists(file))
            return SaveError(SaveError::Reason::ConnectionLost, missingFileSaveMessage(file), statement,
                             code);
    }
    if (connectionLost())
        return SaveError(SaveError::Reason::ConnectionLost,
                         connectionLostMessage() + QLatin1Char(' ') + message, statement, code);
    // Another writer's lock: the connection is sound, and nothing of the save was written.
    if (platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, message, statement, code)
            .isConflict(engine))
        return SaveError(SaveError::Reason::Locked, lockedSaveMessage(), statement, code);
    return SaveError(SaveError::Reason::Database, message, statement, code);
}

bool Persistence::Impl::fileDamaged() const {
    return engine == platform::sql::Engine::SQLite && databaseFileDamaged(db);
}

// True when SQLite's check returns anything but "ok", returns no row, or fails with one of the two
// codes below. A check that fails for another reason, such as a lock, is no proof of damage and
// gives false, as do other engines. `thorough` also compares the indexes with their tables and
// takes longer; the argument 1 ends either check at the first problem.
bool databaseFileDamaged(const QSqlDatabase& db, bool thorough) {
    if (platform::sql::engineOf(db) != platform::sql::Engine::SQLite)
        return false;
    QSqlQuery q(db);
    if (!q.exec(thorough ? QStringLiteral("PRAGMA integrity_check(1)")
                         : QStringLiteral("PRAGMA quick_check(1)"))) {
        // SQLITE_CORRUPT and SQLITE_NOTADB: the check could not even read the file.
        const QString code = q.lastError().nativeErrorCode();
        return code == QLatin1String("11") || code == QLatin1String("26");
    }
    return !q.next() || q.value(0).toString() != QLatin1String("ok");
}

// After close this does nothing, like fetchMember and fetchExtent.
void Persistence::fetchObject(Object* object) {
    if (!d->closed)
        d->fetchShells({object});
}

// External members are read by their handler, the others from the tables. Objects that a link in
// this row leads to stay shells, as no targets are asked for.
void Persistence::fetchMember(Object* object, int member) {
    if (d->closed)
        return;
    const MemberInfo* mi = object->memberInfo(member);
    if (mi->external)
        d->readExternal(object, mi);
    else
        d->fetchLinks({object}, mi, false);
}

// Reads the stored objects of the class and its subclasses, one select per slice. As the slices
// share a load, links between their objects are resolved in memory without asking for type codes.
// A transient class has no rows, but its extent is marked as loaded too.
void Persistence::fetchExtent(const ClassInfo* cls) {
    if (d->closed)
        return;
    if (const ClassMap* cm = d->map->of(cls)) {
        Impl::Load load;
        for (const TableSlice& slice : cm->extent)
            d->select(slice.table, Impl::typeFilter(slice), {}, load);
        d->finish(load);
    }
    StoreAccess::setExtentLoaded(d->space, cls);
}

void Persistence::fetchObjects(const std::vector<Object*>& objects) {
    d->fetchShells(objects);
}

// Brings objects into memory by id and returns nothing. Known shells are fetched by their own
// class, while unknown ids need a class first: from the rows of the class table when there is just
// one, from the object table otherwise. Unknown ids without a row, or of a class outside cls, are
// left out without a note.
void Persistence::loadIds(const ClassInfo* cls, const std::vector<qint32>& ids) {
    const ClassMap* cm = d->map->of(cls);
    if (!cm)
        return;
    std::vector<qint32> unknown;
    std::vector<Object*> shells;
    for (qint32 id : ids) {
        Object* o = d->space.findById(id);
        if (!o)
            unknown.push_back(id);
        else if (!o->isLoaded())
            shells.push_back(o);
    }
    Impl::Load load;
    if (cm->extent.size() == 1) {
        // One table: its rows tell the classes.
        const TableSlice& slice = cm->extent.front();
        for (size_t i = 0; i < unknown.size(); i += kBlockSize) {
            const int n = int(std::min<size_t>(kBlockSize, unknown.size() - i));
            QVariantList binds;
            for (int k = 0; k < n; ++k)
                binds << unknown[i + size_t(k)];
            QString where = Impl::inList("BOLD_ID", n);
            if (const QString f = Impl::typeFilter(slice); !f.isEmpty())
                where = f + " AND " + where;
            d->select(slice.table, where, binds, load);
        }
    } else if (!unknown.empty()) {
        // With several tables, asking the object table first tells where each id lives; otherwise
        // the blocks would have to be tried in table after table.
        const QHash<qint32, int> types = d->typesOf(unknown);
        for (auto it = types.begin(); it != types.end(); ++it)
            if (const ClassInfo* c = d->map->classOfCode(it.value());
                c && c->isA(cls) && d->map->of(c)->concrete())
                shells.push_back(StoreAccess::shell(d->space, c, it.key()));
    }
    d->finish(load);
    fetchObjects(shells);
}

// Sorts the classes' type codes by the table that holds their rows, each code once per table.
// Null, transient and abstract classes and those without a table drop out. Subclasses are not
// added, so the caller has to list the concrete classes it wants.
std::map<int, std::vector<int>>
Persistence::Impl::codesByTable(const std::vector<const ClassInfo*>& classes) const {
    std::map<int, std::vector<int>> out;
    for (const ClassInfo* cls : classes)
        if (const ClassMap* cm = cls ? map->of(cls) : nullptr; cm && cm->concrete() && cm->table >= 0) {
            std::vector<int>& codes = out[cm->table];
            if (std::find(codes.begin(), codes.end(), cm->typeCode) == codes.end())
                codes.push_back(cm->typeCode);
        }
    return out;
}

// The codes must not be empty. The lists of codesByTable meet that, as an entry is made there only
// when a code is about to be added.
QString Persistence::Impl::typesIn(const std::vector<int>& codes) {
    QStringList texts;
    for (int code : codes)
        texts << QString::number(code);
    return QString("BOLD_TYPE IN (%1)").arg(texts.join(','));
}

// Index of the class table that a bare selection of id and type reads in full, or -1. The pattern
// is anchored at both ends, so any further column, alias, join or condition fails it: "SELECT
// BOLD_ID, BOLD_TYPE FROM Person" can match, the same text with "WHERE X=1" cannot.
int Persistence::Impl::tableReadWhole(const QString& statement) const {
    static const QRegularExpression wholeTable(
        R"(^\s*SELECT\s+(?:\w+\.)?BOLD_ID\s*,\s*(?:\w+\.)?BOLD_TYPE\s+FROM\s+(\w+)\s*;?\s*$)",
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch whole = wholeTable.match(statement);
    if (!whole.hasMatch())
        return -1;
    // From 1: the object table holds a row of every object, whose columns are in the class tables.
    const auto& tables = map->tables();
    for (size_t t = 1; t < tables.size(); ++t)
        if (whole.captured(1).compare(tables[t].name, Qt::CaseInsensitive) == 0)
            return int(t);
    return -1;
}

// Loads the objects whose ids stand in the first column of the caller's statement. `columns` must
// be the number of columns it returns, since each gets a name: 2 gives "WITH VD_SELECTION
// (VD_C0,VD_C1) AS (...)", and the join uses VD_C0.
void Persistence::loadSelection(const std::vector<const ClassInfo*>& classes, const QString& statement,
                                const QVariantList& values, int columns) {
    if (d->closed || statement.trimmed().isEmpty() || columns < 1)
        return;
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << QString("VD_C%1").arg(c);
    // The caller's rows stay on the server: each table's rows are joined to them there, so the
    // number of statements does not grow with the rows (blocks of ids cost a round trip each).
    const QString with = QString("WITH VD_SELECTION (%1) AS (%2)").arg(names.join(','), statement);
    // Every row of one table needs no join: the table is read once, as a bare statement would.
    const int whole = d->tableReadWhole(statement);
    Impl::Load load;
    for (const auto& [table, codes] : d->codesByTable(classes)) {
        // A statement recognised as reading the whole table has no place for parameters, so none
        // are bound. In the joined form `values` belong to the statement inside the WITH clause.
        if (table == whole)
            d->select(table, Impl::typesIn(codes), {}, load);
        else
            d->select(table, Impl::typesIn(codes), values, load, with,
                      QStringLiteral("JOIN VD_SELECTION ON BOLD_ID=VD_C0"));
    }
    d->finish(load);
}

// nullopt says the statement is not a plain reading of one class table (or the session is closed),
// and the caller must get its rows another way. An empty vector is a real answer: none of the
// classes asked for is stored in that table.
std::optional<std::vector<Object*>> Persistence::loadWholeTable(const std::vector<const ClassInfo*>& classes,
                                                                const QString& statement) {
    const int whole = d->closed ? -1 : d->tableReadWhole(statement);
    if (whole < 0)
        return std::nullopt;
    // The table's rows carry the codes of the classes stored there only: the classes asked for that
    // live elsewhere have no row among them.
    const std::map<int, std::vector<int>> codes = d->codesByTable(classes);
    const auto ofTable = codes.find(whole);
    if (ofTable == codes.end())
        return std::vector<Object*>();
    Impl::Load load;
    std::vector<Object*> read = d->select(whole, Impl::typesIn(ofTable->second), {}, load);
    d->finish(load);
    return read;
}

// The ids are looked up in memory again after loading, so the objects are collected in the order
// of `ids`. Those that could not be loaded or are not of the class are left out.
ObjectList Persistence::fetchIds(const ClassInfo* cls, const std::vector<qint32>& ids) {
    ObjectList out(cls);
    if (!d->map->of(cls))
        return out;
    loadIds(cls, ids);
    std::vector<Object*> found;
    for (qint32 id : ids)
        if (Object* o = d->space.findById(id); o && o->isA(cls) && o->isLoaded())
            found.push_back(o);
    out.addAll(found);
    return out;
}

// Finds an object of whatever class by its id and loads it. If memory does not have it, the object
// table is asked for its class, because the class decides which table holds the rest. Null for an
// id of 0 or less that memory does not know, for one without a row or of a class not stored, and
// for a deleted object.
Object* Persistence::Impl::objectById(qint32 id) {
    Object* o = space.findById(id);
    if (!o && id > 0) {
        const QHash<qint32, int> types = typesOf({id});
        const ClassInfo* cls = types.contains(id) ? map->classOfCode(types.value(id)) : nullptr;
        const ClassMap* cm = cls ? map->of(cls) : nullptr;
        if (!cm || !cm->concrete())
            return nullptr;
        o = StoreAccess::shell(space, cls, id);
    }
    if (o && !o->isLoaded())
        fetchShells({o});
    return o && !o->isDeleted() ? o : nullptr;
}

Object* Persistence::fetchId(qint32 id) {
    return d->objectById(id);
}

// A member number has meaning only within a class: the first object, which must not be null,
// decides which member is meant, and objects where the number leads to a different member are
// passed over. Unlike fetchMember this loads the targets of links too.
void Persistence::fetchLink(const std::vector<Object*>& objects, int member) {
    if (objects.empty())
        return;
    const MemberInfo* mi = objects.front()->memberInfo(member);
    std::vector<Object*> same;
    for (Object* o : objects)
        if (o && o->memberInfo(member) == mi)
            same.push_back(o);
    if (mi->external) {
        for (Object* o : same)
            if (o->isLoaded() && !o->isDeleted() && !StoreAccess::isMemberLoaded(o, member))
                d->readExternal(o, mi);
    } else if (mi->isAttribute()) {
        d->fetchShells(same);
    } else {
        d->fetchLinks(same, mi, true);
    }
}

// The condition is SQL text with a ? for each value. Its term names no column, so the test for
// columns missing from a partly upgraded table does not apply to it.
ObjectList Persistence::fetchWhere(const ClassInfo* cls, const QString& condition,
                                   const QVariantList& values) {
    ObjectList out(cls);
    Impl::Term term;
    term.condition = condition;
    term.binds = values;
    out.addAll(d->fetchWhere(cls, {term}));
    return out;
}

// Returns ids without making objects. The condition runs once per slice, with the same values
// bound each time. Objects deleted in memory whose rows still exist are left out; ids memory does
// not know are kept.
std::vector<qint32> Persistence::idsWhere(const ClassInfo* cls, const QString& condition,
                                          const QVariantList& values) {
    d->space.checkThread();
    const ClassMap* cm = d->map->of(cls);
    if (!cm)
        return {};
    std::vector<qint32> ids;
    for (const TableSlice& slice : cm->extent) {
        const Impl::Presence* present = d->presenceOf(slice.table);
        if (present && !present->table)
            continue; // a partly upgraded database without the table: it holds no rows
        // The parentheses hold an OR together once the type filter is put in front: "A=1 OR B=2"
        // becomes "BOLD_TYPE=5 AND (A=1 OR B=2)".
        QString where = condition.isEmpty() ? QString() : "(" + condition + ")";
        if (const QString f = Impl::typeFilter(slice); !f.isEmpty())
            where = where.isEmpty() ? f : f + " AND " + where;
        QSqlQuery q =
            d->run(QString("SELECT BOLD_ID FROM %1%2")
                       .arg(d->map->table(slice.table).name, where.isEmpty() ? QString() : " WHERE " + where),
                   values);
        while (q.next()) {
            const qint32 id = q.value(0).toInt();
            const Object* known = StoreAccess::known(d->space, id);
            if (!known || !known->isDeleted())
                ids.push_back(id);
        }
    }
    return ids;
}

// Joins the terms with AND and runs them in the slices of the class. Where a partly upgraded table
// lacks a term's column, no SQL is needed for it: either the searched value is the empty one and
// the term is dropped, as all rows meet it, or the table is skipped. With `refresh`, loaded
// objects without unsaved changes take over the values of their rows.
std::vector<Object*> Persistence::Impl::fetchWhere(const ClassInfo* cls, const std::vector<Term>& terms,
                                                   bool refresh) {
    const ClassMap* cm = map->of(cls);
    if (!cm)
        return {};
    Load load;
    load.refresh = refresh;
    std::vector<Object*> rows;
    for (const TableSlice& slice : cm->extent) {
        QStringList where;
        QVariantList binds;
        bool holdsNone = false;
        for (const Term& term : terms) {
            if (partial && !term.column.isEmpty() &&
                !hasColumn(slice.table, map->table(slice.table).columnIndex(term.column))) {
                // Every row of a table without the column holds the empty value there.
                holdsNone = holdsNone || !term.readMissing;
                continue;
            }
            if (term.condition.isEmpty())
                continue;
            where << "(" + term.condition + ")";
            binds << term.binds;
        }
        if (holdsNone)
            continue;
        // The filter can go to the front although `binds` is already filled, as it has no
        // parameters.
        if (const QString f = typeFilter(slice); !f.isEmpty())
            where.prepend(f);
        const std::vector<Object*> got = select(slice.table, where.join(" AND "), binds, load);
        rows.insert(rows.end(), got.begin(), got.end());
    }
    finish(load);
    std::erase_if(rows, [](const Object* o) { return o->isDeleted(); });
    return rows;
}

namespace {

// Links match when they lead to the same object, texts when they differ in case at most ("Anna"
// and "ANNA"), and other values when they are equal.
bool sameValue(const Value& a, const Value& b, const MemberInfo* mi) {
    if (mi->isLink())
        return a.asObject() == b.asObject();
    if (mi->type == AttributeType::String)
        return a.asString().compare(b.asString(), Qt::CaseInsensitive) == 0;
    return a == b;
}

} // namespace

ObjectList Persistence::findByMember(const ClassInfo* cls, const QString& member, const Value& value) {
    return findByMembers(cls, {{member, value}});
}

// Finds objects by the values of several members, from the rows and from memory together. SQL
// narrows the rows first, then `matches` judges the objects, since one with unsaved changes may no
// longer fit its row. An unknown member, one without a column of its own, or a value of the wrong
// type raises an Error before any row is read.
ObjectList Persistence::findByMembers(const ClassInfo* cls, const std::vector<MemberMatch>& match) {
    std::vector<const MemberInfo*> members;
    std::vector<Impl::Term> terms;
    // A link to an object not stored yet: no row can hold it, only memory can.
    bool rowsCanMatch = true;
    for (const MemberMatch& m : match) {
        const MemberInfo* mi = cls->findMember(m.member);
        if (!mi)
            throw Error(ErrorCode::UnknownMember,
                        QString("Class %1 has no member %2").arg(cls->name, m.member));
        const bool column =
            mi->hasColumn() && (mi->isAttribute() || mi->embedded || mi->linkPart == LinkPart::LinkEnd);
        if (!column)
            throw Error(ErrorCode::WrongMemberKind,
                        QString("%1.%2 is not kept in a column of its own").arg(cls->name, mi->name));
        if (mi->isAttribute() && !m.value.fits(mi->type))
            throw Error(
                ErrorCode::TypeMismatch,
                QString("%1.%2 holds %3 values").arg(cls->name, mi->name, attributeTypeName(mi->type)));
        members.push_back(mi);
        Impl::Term term;
        term.column = d->map->columnName(mi);
        term.readMissing = Impl::isEmptyValue(m.value, mi);
        const QString& col = term.column;
        if (mi->isLink()) {
            const Object* t = m.value.asObject();
            if (!t) {
                // toSql writes -1 for no object, but linkAt reads NULL the same way, so the search
                // accepts both.
                term.condition = QString("%1 IS NULL OR %1=-1").arg(col);
            } else if (t->id() > 0) {
                term.condition = col + "=?";
                term.binds << t->id();
            } else {
                rowsCanMatch = false;
            }
        } else if (mi->type == AttributeType::String && m.value.asString().isEmpty()) {
            // NULL and '' count alike, as in isEmptyValue. The bound text must be empty without
            // being null, or it would be bound as NULL and equal nothing.
            term.condition = QString("%1 IS NULL OR %1=?").arg(col);
            term.binds << QString::fromLatin1("", 0);
        } else if (m.value.isNull()) {
            // In SQL a comparison with NULL by "=" is not true for any row.
            term.condition = col + " IS NULL";
        } else {
            // toSql looks at the type, its spelling and the role of a column. The role defaults to
            // Attribute, so the other two are enough for a makeshift one.
            Column c;
            c.type = mi->type;
            c.typeName = mi->typeName;
            term.condition = col + "=?";
            term.binds << d->toSql(m.value, c);
        }
        terms.push_back(std::move(term));
    }
    const auto matches = [&](Object* o) {
        for (size_t i = 0; i < members.size(); ++i)
            if (!sameValue(o->value(members[i]->index), match[i].value, members[i]))
                return false;
        return true;
    };
    ObjectList out(cls);
    if (rowsCanMatch) {
        // Loaded objects without changes of their own are read again from the rows that matched: another
        // session may have written them since (a rename, a move to another group), and what the file holds
        // now is judged (and shown), never the values read before.
        for (Object* o : d->fetchWhere(cls, terms, true))
            if (!o->isDeleted() && matches(o))
                out.add(o);
    }
    // Changes in memory that the rows do not show yet.
    const std::vector<Object*> dirty = d->space.dirtyObjects();
    // Adds new objects, which have no row yet, and changed ones whose row still holds the old
    // value. Those already found through their rows are not added twice.
    for (Object* o : dirty)
        if (!o->isDeleted() && o->isA(cls) && !out.contains(o) && matches(o))
            out.add(o);
    return out;
}

const ObjectList& Persistence::loadExtent(const ClassInfo* cls) {
    return d->space.extent(cls);
}

// Changed objects of transient classes are left out, as they have no table to be saved to.
std::vector<Object*> Persistence::unsavedObjects() {
    std::vector<Object*> out;
    for (Object* o : d->space.dirtyObjects())
        if (o->classInfo()->persistent)
            out.push_back(o);
    return out;
}

// Saves nothing: it lists the persistent objects with unsaved changes, in the form "Person -3
// (new)", notes them and hands the list back. Deletion is tested before the sign of the id, so a
// deleted object counts as "deleted" even if it was new. The space is left without this handler,
// and the fetches that test `closed` do nothing from then on.
QStringList Persistence::close() {
    QStringList out;
    for (const Object* o : unsavedObjects())
        out << QString("%1 %2 (%3)")
                   .arg(o->classInfo()->name)
                   .arg(o->id())
                   .arg(o->isDeleted() ? "deleted"
                        : o->id() < 0  ? "new"
                                       : "changed");
    if (!out.isEmpty())
        d->note(QString("%1 objects were not saved: %2").arg(out.size()).arg(out.join(", ")));
    d->closed = true;
    if (d->space.persistenceHandler() == this)
        d->space.setPersistenceHandler(nullptr);
    return out;
}

// ---- members kept outside ----

std::shared_ptr<PersistenceAdapter> Persistence::Impl::adapterOf(Object* o, AdapterUse use) {
    // The adapter gets objectById as a callback for turning ids into objects. The callback holds
    // `this`, so it must not be called after the Impl is gone. `external` has to be set when this
    // runs.
    return external->adapterFor(o, use, [this](qint32 id) { return objectById(id); });
}

// Fills members kept outside the database through the handlers of the object's class. readMember
// is preferred and loads just the member asked for; readObject may set many at once. With neither,
// the member stays unloaded.
void Persistence::Impl::readExternal(Object* o, const MemberInfo* mi) {
    const ExternalHandlers* h = handlersOf(o);
    if (!h || (!h->readMember && !h->readObject))
        return;
    const std::shared_ptr<PersistenceAdapter> adapter = adapterOf(o, AdapterUse::Load);
    if (h->readMember) {
        h->readMember(*adapter, *mi);
        return;
    }
    h->readObject(*adapter);
    // What the handler did not set is empty, and is not asked for again.
    for (const MemberInfo* m : o->classInfo()->members) {
        // What the handler has set is loaded by now and must not be overwritten with an empty
        // value.
        if (!m->external || m->isDerived() || StoreAccess::isMemberLoaded(o, m->index))
            continue;
        if (m->isAttribute())
            StoreAccess::loadValue(o, m->index, m->allowNull ? Value() : Value::defaultOf(m->type));
        else if (!m->isMulti())
            StoreAccess::loadLink(o, m->index, nullptr);
        else if (!m->linkObjects)
            StoreAccess::loadList(o, m->index, {});
    }
}

// The storage is not owned and must stay alive while it is set here. Null is allowed and leaves
// the key methods below without handlers, so they give empty results.
void Persistence::setExternalStorage(const ExternalStorage* storage) {
    d->external = storage;
}

const ExternalStorage* Persistence::externalStorage() const {
    return d->external;
}

namespace {
const ExternalHandlers* classHandlers(const ExternalStorage* storage, const ClassInfo* cls) {
    return storage && cls ? storage->findHandlers(cls) : nullptr;
}
} // namespace

QStringList Persistence::externalKeys(const ClassInfo* cls) {
    const ExternalHandlers* h = classHandlers(d->external, cls);
    return h && h->keyList ? h->keyList() : QStringList();
}

bool Persistence::externalKeyExists(const ClassInfo* cls, const QString& key) {
    const ExternalHandlers* h = classHandlers(d->external, cls);
    return h && h->exists && h->exists(key);
}

// Maps keys to ids with a statement the class's handlers supply: its first column must be the id
// and the second the key. If a key comes twice, the later row wins, since insert replaces the
// value. Without a statement the result is empty, and binds are optional.
QHash<QString, qint32> Persistence::internalKeys(const ClassInfo* cls) {
    QHash<QString, qint32> out;
    const ExternalHandlers* h = classHandlers(d->external, cls);
    if (!h || !h->internalKeySql)
        return out;
    QSqlQuery q = d->run(h->internalKeySql(), h->internalKeyBinds ? h->internalKeyBinds() : QVariantList());
    while (q.next())
        out.insert(q.value(1).toString(), q.value(0).toInt());
    return out;
}

namespace {
// Being a static inside the function, the source exists at its first use, whatever order global
// objects are set up in. It is shared by the whole process and not kept per Persistence.
MemberCaptionSource& captionSource() {
    static MemberCaptionSource source;
    return source;
}
} // namespace

void setMemberCaptionSource(MemberCaptionSource source) {
    captionSource() = std::move(source);
}

// Without a caption source the text names the member as Class.member. With one, the user sees the
// caption, or only the permitted length when the caption is empty, so internal names do not
// appear.
QString tooLongValueMessage(const QString& className, const MemberInfo& member, int width) {
    if (!captionSource())
        return QStringLiteral("Значение %1.%2 длиннее %3 символов").arg(className, member.name).arg(width);
    const QString caption = captionSource()(member);
    if (caption.isEmpty())
        return QStringLiteral("Изменения не сохранены: текст длиннее %1 символов.").arg(width);
    return QStringLiteral("Изменения не сохранены: значение поля \"%1\" длиннее %2 символов.")
        .arg(caption)
        .arg(width);
}

QString readOnlySaveMessage() {
    return QStringLiteral("Изменения не могут быть сохранены: база данных доступна только для чтения.");
}

QString damagedSaveMessage() {
    return QStringLiteral("Изменения не могут быть сохранены: файл базы данных повреждён.");
}

// Complete as a sentence, because databaseError appends a space and the driver's message to it.
QString connectionLostMessage() {
    return QStringLiteral("Изменения не сохранены: соединение с базой данных потеряно.");
}

QString lockedSaveMessage() {
    return QStringLiteral("Изменения не сохранены: база данных занята другим пользователем.");
}

QString refusedSaveMessage() {
    return QStringLiteral("Изменения не сохранены: база данных отказалась их записать (возможно, на диске "
                          "нет места или запись в неё запрещена).");
}

// databaseError passes the name as the connection has it, so a relative path is shown as relative.
QString missingFileSaveMessage(const QString& file) {
    return QStringLiteral("Изменения не сохранены: файл базы данных «%1» не найден.").arg(file);
}

} // namespace osys::persist
