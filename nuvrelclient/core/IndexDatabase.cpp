/*
 * Builds and fills an SQLite index of folders, classes, attributes and the links between them.
 * CreateNVRL starts an empty database, or SetADOConnection opens one by path; both leave a single
 * named connection that the other methods share until Done closes it. Statements pass through run,
 * which binds values by name and turns any database error into EIndexDatabase. Foreign keys are
 * enforced, so class and attribute types must be added before the rows that refer to them, and
 * folders, classes and attributes before whatever looks up their IDs.
 */
#include "nuvrelclient/core/IndexDatabase.h"

#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Qt keeps connections in a registry by name, so this name is the only state the methods share. Qt
// also allows a connection to be used only in the thread that created it.
const QString connectionName = QStringLiteral("NVRL_SQL");

// The schema in SQLite's dialect: counters are autoincrement keys, a length-less text is TEXT.
const char* const schema[] = {
    "CREATE TABLE ClassTypes(ID int, ClassTypeDisplayName varchar(255), ClassTypeDescription varchar(255), "
    "PRIMARY KEY (ID))",
    "CREATE TABLE AttrTypes(ID int, AttrTypeDisplayName varchar(255), AttrTypeDescription varchar(255), "
    "PRIMARY KEY (ID))",
    "CREATE TABLE Folders(ID INTEGER PRIMARY KEY AUTOINCREMENT, FolderCode varchar(255), FolderDescription "
    "TEXT, "
    "ParentFolderCode varchar(255), FolderDisplayName varchar(255))",
    "CREATE INDEX C_Code_idx ON Folders(FolderCode )",
    "CREATE TABLE Classes(ID INTEGER PRIMARY KEY AUTOINCREMENT, ClassTypeID int REFERENCES ClassTypes (ID), "
    "ClassCode varchar(255), ClassDescription TEXT, ClassDisplayName varchar(255), ParentFolderID int "
    "REFERENCES Folders (ID) ON DELETE CASCADE, MethodCode2D varchar(255), MethodCode3D varchar(255), "
    "PicPath "
    "varchar(255), HasMaterial int, HasCovering int)",
    "CREATE TABLE Attributes(ID INTEGER PRIMARY KEY AUTOINCREMENT, AttrTypeID int REFERENCES AttrTypes (ID) "
    "ON "
    "DELETE CASCADE, AttrCode varchar(255), AttrDisplayName varchar(255), AttrValType int, IsKeyArg int)",
    "CREATE TABLE ClassAttributes(ID INTEGER PRIMARY KEY AUTOINCREMENT, ClassID int REFERENCES Classes (ID) "
    "ON "
    "DELETE CASCADE, AttrID int REFERENCES Attributes (ID) ON DELETE CASCADE)",
    "CREATE INDEX CA_Class_idx ON ClassAttributes(ClassID )",
    "CREATE INDEX CA_Attr_idx ON ClassAttributes(AttrID )",
    "CREATE TABLE Rules(ID INTEGER PRIMARY KEY AUTOINCREMENT, AttrTypeID_min int REFERENCES AttrTypes (ID), "
    "AttrTypeID_max int REFERENCES AttrTypes (ID))",
};

// The false argument stops Qt from opening a closed connection by itself. Use before
// SetADOConnection or after Done therefore raises an exception instead of silently reopening the
// file.
QSqlDatabase connection() {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        throw EIndexDatabase("The index database is not open");
    return db;
}

// Runs a statement with its values bound by name; the query, positioned before its first row.
QSqlQuery run(const QString& sql, const QList<std::pair<QString, QVariant>>& values = {}) {
    QSqlQuery q(connection());
    if (!q.prepare(sql))
        throw EIndexDatabase(q.lastError().text().toStdString());
    // An empty text is stored as one, not as NULL (a null QString binds as NULL).
    for (const auto& [name, value] : values)
        q.bindValue(name, value.typeId() == QMetaType::QString && value.toString().isNull()
                              ? QVariant(QStringLiteral(""))
                              : value);
    if (!q.exec())
        throw EIndexDatabase(q.lastError().text().toStdString());
    return q;
}

// True when the query yields at least one row. The Add methods use it to make a repeated call
// harmless, and the row stored first is kept.
bool exists(const QString& sql, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery q = run(sql, values);
    return q.next();
}

// The ID of the one row found, NULL when none.
QVariant idOf(const QString& sql, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery q = run(sql, values);
    // The null value has the type int and can be bound directly to a reference column, where SQL
    // accepts NULL without checking the foreign key.
    return q.next() ? q.value(0) : QVariant(QMetaType::fromType<int>());
}

} // namespace

// Trailing separators are cut before the fixed relative path is resolved: "/srv/data//" becomes
// "/srv/data". A lone "/" is kept, because without it the root folder would turn into an empty
// path.
QString NVRL_SQL::IndexPath(const QString& DataFolder) {
    QString folder = DataFolder;
    while (folder.endsWith('\\') || (folder.endsWith('/') && folder.size() > 1))
        folder.chop(1);
    return platform::resolvePathIgnoringCase(folder, QStringLiteral("DataSets/NVIndex.mdb"));
}

void NVRL_SQL::SetADOConnection(const QString& FilePath) {
    // The previous connection has to go first, as the new one is registered under the same name.
    Done();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        // The file is an SQLite database, whatever its extension says. SQLite creates it on
        // opening when it does not exist.
        db.setDatabaseName(FilePath);
        // When opening fails, the name stays registered but closed: Connected reports false, run
        // raises, and the next Done removes it.
        if (!db.open())
            throw EIndexDatabase(db.lastError().text().toStdString());
    }
    // SQLite leaves foreign keys off by default and remembers the setting per connection, not in
    // the file. Without this on every opening, the ON DELETE CASCADE clauses would do nothing.
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
}

// Does nothing when there is no connection, so it may be called at any time and more than once.
void NVRL_SQL::Done() {
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The block ends the life of this handle before removeDatabase runs. Qt warns that the
        // connection is still in use when a QSqlDatabase copy outlives its removal.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool NVRL_SQL::Connected() {
    return QSqlDatabase::contains(connectionName) && QSqlDatabase::database(connectionName, false).isOpen();
}

// Replaces any index at this path with an empty one and leaves it open for the Add methods. The
// content of the old file is lost.
void NVRL_SQL::CreateNVRL(const QString& ADBPath) {
    const QString path = IndexPath(ADBPath);
    // The connection may be to this same file, and Windows does not delete a file that is open.
    Done();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw EIndexDatabase(
            QStringLiteral("cannot delete %1").arg(QDir::toNativeSeparators(path)).toStdString());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EIndexDatabase(QStringLiteral("cannot create %1")
                                 .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                                 .toStdString());
    SetADOConnection(path);
    // The statements run one by one, because the SQLite driver executes a single statement per
    // query. There is no transaction around them, so an error midway leaves the tables created so
    // far, and the next CreateNVRL deletes that file.
    for (const char* statement : schema)
        run(QString::fromLatin1(statement));
}

// A folder code that already exists keeps its stored name, description and parent. The parent is
// stored as a code and not as a reference, so folders may be added in any order.
void NVRL_SQL::AddClassificationNode(const QString& CNCode, const QString& CNPCode, const QString& CNName,
                                     const QString& FolderDescription) {
    if (exists(QStringLiteral("SELECT ID FROM Folders WHERE FolderCode=:FolderCode"),
               {{":FolderCode", CNCode}}))
        return;
    run(QStringLiteral(
            "INSERT INTO Folders (FolderCode, FolderDescription, ParentFolderCode, FolderDisplayName) "
            "VALUES (:FolderCode, :FolderDescription, :ParentFolderCode, :FolderDisplayName)"),
        {{":FolderCode", CNCode},
         {":FolderDescription", FolderDescription},
         {":ParentFolderCode", CNPCode},
         {":FolderDisplayName", CNName}});
}

// Classes in the folder go with it through the cascade on ParentFolderID, and their attribute
// links follow. Subfolders stay, since they name their parent only by its code. The result tells
// whether a folder row was deleted; cascaded rows do not count.
bool NVRL_SQL::DelClassificationNode(const QString& CNCode) {
    return run(QStringLiteral("DELETE FROM Folders WHERE FolderCode=:FolderCode"), {{":FolderCode", CNCode}})
               .numRowsAffected() > 0;
}

// The class type must already be in ClassTypes, or the foreign key makes the insert fail. There is
// no check for an existing code, so each call adds a row.
void NVRL_SQL::AddGMClass(int ClassTypeID, const QString& ClassCode, const QString& ClassDisplayName,
                          const QString& ClassMethodCode2D, const QString& ClassMethodCode3D,
                          const QString& ParentFolderCode, const QString& PicPath,
                          const QString& ClassDescription, int HasMaterial, int HasCovering) {
    // The folder is referred to by ID, so it should be added first. An unknown code gives NULL,
    // and the class is then stored without a folder and outside the cascade from Folders.
    const QVariant folder = idOf(QStringLiteral("SELECT ID FROM Folders WHERE FolderCode=:FolderCode"),
                                 {{":FolderCode", ParentFolderCode}});
    run(QStringLiteral(
            "INSERT INTO Classes (ClassTypeID, ClassCode, ClassDescription, ClassDisplayName, "
            "ParentFolderID, MethodCode2D, MethodCode3D, PicPath, HasMaterial, HasCovering) VALUES "
            "(:ClassTypeID, :ClassCode, :ClassDescription, :ClassDisplayName, :ParentFolderID, "
            ":MethodCode2D, :MethodCode3D, :PicPath, :HasMaterial, :HasCovering)"),
        {{":ClassTypeID", ClassTypeID},
         {":ClassCode", ClassCode},
         {":ClassDescription", ClassDescription},
         {":ClassDisplayName", ClassDisplayName},
         {":ParentFolderID", folder},
         {":MethodCode2D", ClassMethodCode2D},
         {":MethodCode3D", ClassMethodCode3D},
         {":PicPath", PicPath},
         {":HasMaterial", HasMaterial},
         {":HasCovering", HasCovering}});
}

// Removes every class with this code together with its links, and returns false when there is
// none. The attributes themselves stay, as other classes may be linked to them.
bool NVRL_SQL::DelGMClass(const QString& ClassCode) {
    if (!exists(QStringLiteral("SELECT ID FROM Classes WHERE ClassCode=:ClassCode"),
                {{":ClassCode", ClassCode}}))
        return false;
    // The links go first, while the subquery can still find the IDs of the classes.
    run(QStringLiteral("DELETE FROM ClassAttributes WHERE ClassID IN (SELECT ID FROM Classes WHERE "
                       "ClassCode=:ClassCode)"),
        {{":ClassCode", ClassCode}});
    run(QStringLiteral("DELETE FROM Classes WHERE ClassCode=:ClassCode"), {{":ClassCode", ClassCode}});
    return true;
}

// The ID is given by the caller and not counted up, because classes refer to it by that same
// number. A known ID keeps its first name.
void NVRL_SQL::AddClassType(int ClassTypeID, const QString& ClassName) {
    if (exists(QStringLiteral("SELECT ID FROM ClassTypes WHERE ID=:ID"), {{":ID", ClassTypeID}}))
        return;
    run(QStringLiteral(
            "INSERT INTO ClassTypes (ID, ClassTypeDisplayName) VALUES (:ID, :ClassTypeDisplayName)"),
        {{":ID", ClassTypeID}, {":ClassTypeDisplayName", ClassName}});
}

// Works like AddClassType. It has to run before AddAttribute for the same type, whose insert
// otherwise fails on the foreign key.
void NVRL_SQL::AddAttrType(int AttrType, const QString& AttrName) {
    if (exists(QStringLiteral("SELECT ID FROM AttrTypes WHERE ID=:ID"), {{":ID", AttrType}}))
        return;
    run(QStringLiteral("INSERT INTO AttrTypes (ID, AttrTypeDisplayName) VALUES (:ID, :AttrTypeDisplayName)"),
        {{":ID", AttrType}, {":AttrTypeDisplayName", AttrName}});
}

// An attribute is identified by its code, type and IsKeyArg together, so the same code and type
// with IsKeyArg 0 and then 1 gives two rows. The name and the value type are not compared: a
// repeated call with a different name changes nothing. An empty code is skipped without an error.
void NVRL_SQL::AddAttribute(int AttrType, const QString& AttrCode, const QString& AttrName, int AttrValType,
                            int IsKeyArg) {
    if (AttrCode.isEmpty())
        return;
    if (exists(QStringLiteral(
                   "SELECT ID FROM Attributes WHERE AttrCode=:AttrCode AND AttrTypeID=:AttrTypeID AND "
                   "IsKeyArg=:IsKeyArg"),
               {{":AttrCode", AttrCode}, {":AttrTypeID", AttrType}, {":IsKeyArg", IsKeyArg}}))
        return;
    run(QStringLiteral(
            "INSERT INTO Attributes (AttrTypeID, AttrCode, AttrDisplayName, AttrValType, IsKeyArg) "
            "VALUES (:AttrTypeID, :AttrCode, :AttrDisplayName, :AttrValType, :IsKeyArg)"),
        {{":AttrTypeID", AttrType},
         {":AttrCode", AttrCode},
         {":AttrDisplayName", AttrName},
         {":AttrValType", AttrValType},
         {":IsKeyArg", IsKeyArg}});
}

// Call it after AddGMClass and AddAttribute, with the same three values that identify the
// attribute there. An ID that is not found goes into the link as NULL and raises no error.
// Repeated calls add repeated links.
void NVRL_SQL::AddClassAttribute(const QString& ClassCode, const QString& AttrCode, int IsKeyArg,
                                 int AttrTypeID) {
    const QVariant classId = idOf(QStringLiteral("SELECT ID FROM Classes WHERE ClassCode=:ClassCode"),
                                  {{":ClassCode", ClassCode}});
    const QVariant attrId =
        idOf(QStringLiteral("SELECT ID FROM Attributes WHERE AttrCode=:AttrCode AND "
                            "IsKeyArg=:IsKeyArg AND AttrTypeID=:AttrTypeID"),
             {{":AttrCode", AttrCode}, {":IsKeyArg", IsKeyArg}, {":AttrTypeID", AttrTypeID}});
    run(QStringLiteral("INSERT INTO ClassAttributes (ClassID, AttrID) VALUES (:ClassID, :AttrID)"),
        {{":ClassID", classId}, {":AttrID", attrId}});
}
