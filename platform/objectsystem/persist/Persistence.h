#pragma once

#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/objectsystem/persist/Mapping.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace osys::persist {

// Keeps the objects of one space in a database mapped by Mapping: fetches what the space reads and
// does not know yet, and saves all changes in one transaction. Set as the space's persistence handler
// while it lives. Everything runs on the thread of the space; the connection is used by this object
// alone while a fetch or a save runs.
//
// Fetching never overwrites an object that is already loaded or has changes in memory. A link whose
// row is missing reads as no object and is traced.
class Persistence : public PersistenceHandler {
public:
    // Objects are fetched by id lists in blocks of this size.
    static constexpr int kBlockSize = 250;

    Persistence(ObjectSpace& space, const QSqlDatabase& connection,
                std::shared_ptr<const Mapping> mapping = {});
    ~Persistence() override;
    Persistence(const Persistence&) = delete;
    Persistence& operator=(const Persistence&) = delete;

    ObjectSpace& space() const;
    const Mapping& mapping() const;
    QSqlDatabase connection() const;

    // The write probe of opening: inserts and deletes the row -1 of BOLD_TYPE (rolled back in the
    // end). A failure makes the session read-only; returns whether the database can be written.
    bool checkWriteAccess();
    bool isReadOnly() const;
    // The write probe failed because the database file is damaged, not because it is read-only:
    // a save is refused with damagedSaveMessage().
    bool isDamaged() const;
    void setReadOnly(bool readOnly);
    // The opening found the file damaged (databaseFileDamaged): every save is refused with
    // damagedSaveMessage().
    void setDamaged(bool damaged);

    // The database may be partly upgraded (the session of an upgrade patch): a mapped table or column
    // may be missing. The columns of a table are read once, on its first use. A member without its
    // column reads as its empty value and a missing table holds no rows; a save leaves such a column
    // out where the object holds the empty value (no object, null, or the type's default) and refuses
    // otherwise (SaveError, Reason::MissingColumn, naming table and column), as it refuses every row
    // of a missing table. Conditions of fetchWhere are the caller's SQL and must name present columns.
    void setPartialSchema(bool partial);
    bool isPartialSchema() const;

    // ---- fetching ----
    // Loads the given objects that are not loaded yet, by class table and in blocks of ids; those the
    // database no longer holds leave memory.
    void fetchObjects(const std::vector<Object*>& objects);
    // The stored objects of the class (or below) with these ids, loaded, in the order of the ids;
    // ids without such an object are left out.
    ObjectList fetchIds(const ClassInfo* cls, const std::vector<qint32>& ids);
    // Loads what fetchIds answers without making the list, for a caller that finds the objects by id
    // itself: a list of 100k objects cost as much to check and make as a fifth of their loading.
    void loadIds(const ClassInfo* cls, const std::vector<qint32>& ids);
    // Loads the stored objects of the given classes whose ids the first column of a statement (with
    // `columns` columns and "?" placeholders for the values) gives: one statement per table of those
    // classes, whatever the number of rows. The statement is the caller's SQL and must not start with
    // WITH.
    void loadSelection(const std::vector<const ClassInfo*>& classes, const QString& statement,
                       const QVariantList& values, int columns);
    // For a statement that reads every row of one class table ("SELECT BOLD_ID, BOLD_TYPE FROM <table>",
    // as a list of a whole class is asked for): loads the stored objects of the given classes among
    // those rows, reading the table once with their columns (the ids do not travel on a statement of
    // their own), and answers them in the order read; deleted objects are left out. Nothing (and no
    // statement run) for any other statement.
    std::optional<std::vector<Object*>> loadWholeTable(const std::vector<const ClassInfo*>& classes,
                                                       const QString& statement);
    // The object with this id whatever its class (found through BOLD_OBJECT); null when none.
    Object* fetchId(qint32 id);
    // One link (an attribute-free member: single link, list, list of link objects) of many objects in
    // one pass: the member and the objects it leads to are loaded with a query per block of owners.
    void fetchLink(const std::vector<Object*>& objects, int member);
    // The stored objects of the class (and its subclasses) whose rows meet a condition: SQL over the
    // columns of the class's tables with "?" placeholders for the values, which are bound. New objects
    // are not looked at; deleted ones are left out.
    ObjectList fetchWhere(const ClassInfo* cls, const QString& condition, const QVariantList& values = {});
    // The ids of the objects fetchWhere would answer, without loading them: the stored rows of the class
    // (and its subclasses) meeting the condition, less the objects deleted in memory.
    std::vector<qint32> idsWhere(const ClassInfo* cls, const QString& condition,
                                 const QVariantList& values = {});
    // The objects of the class whose stored member (an attribute or a single link kept as a column)
    // equals the value: the rows that match (text compared ignoring case, as the columns do), and the
    // objects in memory whose current value matches. A loaded unchanged object whose row matches is read
    // again from it first (another session may have written the row), so the rows are judged as the
    // file holds them now. The member name is checked against the model.
    // A null or empty text matches NULL and ''. Raises osys::Error for a member that is not stored.
    ObjectList findByMember(const ClassInfo* cls, const QString& member, const Value& value);
    // The same over several members at once (every one must match; a link to an object not stored yet
    // is matched in memory only). A name within its group is one statement.
    struct MemberMatch {
        QString member;
        Value value;
    };
    ObjectList findByMembers(const ClassInfo* cls, const std::vector<MemberMatch>& match);
    // Every stored object of the class and its subclasses, loaded, with the new ones (what
    // allInstances reads). ObjectSpace::extent does the same through this handler.
    const ObjectList& loadExtent(const ClassInfo* cls);

    // ---- saving ----
    // Writes every change in one transaction: prepareUpdatePass first, then the rows of new objects
    // (BOLD_OBJECT and class table; their ids are reserved first in a short transaction of their own),
    // the changed columns of changed objects, and the deletion of both rows of deleted ones. Rows of
    // objects not in memory that still refer to a deleted object get -1; link-class rows of its pairs
    // go with it. On any failure the transaction is rolled back, every object keeps its changes and
    // SaveError is raised. A read-only session refuses to save.
    void save();
    // The same inside a transaction the caller holds on the connection: no transaction of its own.
    // On failure it raises, every object keeps its changes and the caller rolls back; on success the
    // objects count as saved, so a caller that rolls back afterwards discards the session's objects.
    void saveInTransaction();
    // Objects with changes that were not saved.
    std::vector<Object*> unsavedObjects();
    // Ends the session: traces the objects left unsaved ("Class id (new|changed|deleted)"), returns
    // that list and stops fetching for the space.
    QStringList close();

    // ---- members kept outside the database ----
    // The registry of outside stores (not owned; it must outlive this object). Members the model
    // marks external are then read through their class's handlers when first used (readMember,
    // else readObject), and a save calls createObject, updateObject (with the external members
    // that changed) and deleteObject of each object's class inside its transaction, each before
    // the object's rows are written; a handler that raises rolls the save back (SaveError, reason
    // External). What a handler already wrote outside is not taken back.
    void setExternalStorage(const ExternalStorage* storage);
    const ExternalStorage* externalStorage() const;
    // The keys the outside store holds for the class (keyList); empty without that handler.
    QStringList externalKeys(const ClassInfo* cls);
    // Whether the outside store holds the key (exists); false without that handler.
    bool externalKeyExists(const ClassInfo* cls, const QString& key);
    // The stored objects' ids by key, read by the class's internalKeySql statement; empty without it.
    QHash<QString, qint32> internalKeys(const ClassInfo* cls);

    // ---- direct SQL next to the objects ----
    // Code that wrote rows of a table with its own SQL tells the space which rows: the ids of the
    // rows inserted, updated or deleted (for the object table BOLD_OBJECT, of any class). Objects in
    // memory without changes there are read again at once (subscribers hear of what differs; those
    // whose rows are gone leave memory), rows new to memory are read (they join the extents and the
    // loaded lists they belong to). An object with unsaved changes is a conflict: it keeps its
    // changes, is traced and returned. A table the mapping does not know changes nothing.
    std::vector<Object*> directWrite(const QString& table, const std::vector<qint32>& ids);
    // The writer cannot tell the rows: every object of the table in memory is read again, an extent
    // fetched before is fetched again, and loaded lists kept in the table are read again.
    std::vector<Object*> directWrite(const QString& table);

    // ---- another writer's lock ----
    // Asked when a read outside a save meets another writer's lock (SQLite busy or locked, a Firebird
    // lock conflict), with the number of tries refused so far (1, 2, ...): it may wait (its window
    // painting) and answer true to have the read tried again, or false to let the refusal go up as it is.
    // Asked with 0 once the read it waited for is over, passed or not. Unset, a refusal goes up at once.
    void setReadLockWait(std::function<bool(int refused)> wait);

    // ---- diagnostics ----
    // Where traces go (missing rows, refused rows, unsaved objects at close); qWarning when unset.
    void setTrace(std::function<void(const QString&)> trace);
    // Told of every statement before it runs.
    void setStatementObserver(std::function<void(const QString&)> observer);
    // Direct SQL run beside the object system on its connection tells the observer of its statements
    // here, so one observer sees every statement of the session.
    void notifyStatement(const QString& sql) const;
    // The groups of rows a save writes, in this order.
    enum class WriteGroup { Inserts, Updates, Deletes };
    // Told once before each group that has objects is written, inside the save's transaction, with the
    // ids the group's rows get (new objects' ids already reserved). An observer that raises rolls the
    // save back as a failed statement would.
    void setWriteGroupObserver(std::function<void(WriteGroup, const std::vector<qint32>& ids)> observer);

    // PersistenceHandler
    void fetchObject(Object* object) override;
    void fetchMember(Object* object, int member) override;
    void fetchExtent(const ClassInfo* cls) override;

    struct Impl;

private:
    void saveWith(bool ownTransaction);
    std::unique_ptr<Impl> d;
};

// Whether a SQLite database file fails its check: the quick one (pages and records), or with thorough
// the full integrity check (indexes against their tables too), stopping at the first fault. A file
// the check cannot even read counts as damaged. Other engines answer false.
bool databaseFileDamaged(const QSqlDatabase& db, bool thorough = false);

// Names a stored text member for the user, as the field that edits it is captioned; empty when no
// field names it.
using MemberCaptionSource = std::function<QString(const MemberInfo& member)>;
// Installed by a program with windows, so that a text refused for its length is told by the caption of
// its field rather than by the model's names; none (the default) keeps the model's names.
void setMemberCaptionSource(MemberCaptionSource source);
// The Russian text of a refused save of a text longer than its column: with a caption source, the
// field's caption or, when no field names the member, the width alone; without, the class and member.
QString tooLongValueMessage(const QString& className, const MemberInfo& member, int width);

// The Russian text of a refused save of a read-only session.
QString readOnlySaveMessage();
// The Russian text of a refused save of a session whose database file is damaged.
QString damagedSaveMessage();
// The Russian text of a save that found the connection to the database broken.
QString connectionLostMessage();
// The Russian text of a save whose SQLite file was deleted while the session had it open (a
// ConnectionLost save: the file must come back before the changes can be saved).
QString missingFileSaveMessage(const QString& file);
// The Russian text of a save that met another writer's lock (a Locked save).
QString lockedSaveMessage();
// The Russian text for the user of a save a statement of which the database refused (a full disk, a
// trigger, a constraint): the error's own message is the database's text.
QString refusedSaveMessage();

} // namespace osys::persist
