/*
 * Tests the index database, an SQLite file that NVRL_SQL writes through one shared connection.
 * CreateNVRL opens the connection and Done ends it, so a typical test adds or deletes rows, calls
 * Done and then reads the file back with plain SQL through the separate connection of IndexFile.
 * The expected rows show how codes are resolved to row numbers, how repeated additions are treated
 * and how deletions cascade. The last test covers a counter of client connections that is also
 * shared by the whole process.
 */
#include "nuvrelclient/core/IndexDatabase.h"
#include "nuvrelclient/core/ActiveConnections.h"
#include "tests/nuvrelclient/core/IndexFileSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IndexDatabaseTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder and a newly created, empty index in it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        NVRL_SQL::CreateNVRL(dir.path());
    }
    // Several tests have already called Done by the time this runs, so a second call must do no
    // harm. Ending the connection here also comes before the folder is removed with its member,
    // which matters where an open file cannot be deleted.
    void TearDown() override { NVRL_SQL::Done(); }
    QString indexPath() const { return dir.filePath(QStringLiteral("DataSets/NVIndex.mdb")); }

    QTemporaryDir dir;
};

TEST_F(IndexDatabaseTest, CreatesTheSchemaWithItsIndexesAndForeignKeys) {
    NVRL_SQL::Done();
    IndexFile file(indexPath());
    // Names beginning with sqlite_ belong to SQLite itself and are left out. The order is by byte
    // value, so CA_ comes before C_, as "A" sorts before the underscore.
    EXPECT_EQ(
        file.rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
        QStringList({"index|CA_Attr_idx", "index|CA_Class_idx", "index|C_Code_idx", "table|AttrTypes",
                     "table|Attributes", "table|ClassAttributes", "table|ClassTypes", "table|Classes",
                     "table|Folders", "table|Rules"}));
    // The column names are quoted because table, from and to are SQL keywords. The result says
    // that deleting a folder takes its classes along, while a class type in use does not cascade.
    EXPECT_EQ(
        file.rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('Classes') "
                  "ORDER BY \"from\""),
        QStringList({"ClassTypes|ClassTypeID|ID|NO ACTION", "Folders|ParentFolderID|ID|CASCADE"}));
    EXPECT_EQ(
        file.rows("SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list('ClassAttributes') "
                  "ORDER BY \"from\""),
        QStringList({"Attributes|AttrID|CASCADE", "Classes|ClassID|CASCADE"}));
    EXPECT_EQ(file.rows("SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list('Attributes')"),
              QStringList({"AttrTypes|AttrTypeID|CASCADE"}));
    // Rules refers to AttrTypes twice, once for each end of its range, so the same table appears
    // in two rows.
    EXPECT_EQ(file.rows("SELECT \"table\", \"from\" FROM pragma_foreign_key_list('Rules') ORDER BY \"from\""),
              QStringList({"AttrTypes|AttrTypeID_max", "AttrTypes|AttrTypeID_min"}));
    EXPECT_EQ(file.rows("SELECT name FROM pragma_index_info('C_Code_idx')"), QStringList({"FolderCode"}));
}

TEST_F(IndexDatabaseTest, CreatingAgainReplacesTheFileAndFindsTheFolderIgnoringCase) {
    // This row is a marker: the new file must not contain it.
    NVRL_SQL::AddClassificationNode("rxFMPack", "NULL", "Root", "");
    NVRL_SQL::Done();
    // The data link may end in a backslash and spell the folder otherwise.
    ASSERT_TRUE(QDir(dir.path()).rename("DataSets", "datasets"));
    NVRL_SQL::CreateNVRL(dir.path() + "\\");
    NVRL_SQL::Done();
    // On a file system that tells case apart, this shows that the existing folder was used and no
    // second one was made beside it.
    EXPECT_FALSE(QFile::exists(indexPath()));
    IndexFile file(dir.filePath("datasets/NVIndex.mdb"));
    EXPECT_TRUE(file.rows("SELECT * FROM Folders").isEmpty());
}

TEST_F(IndexDatabaseTest, FoldersClassesAndAttributes) {
    NVRL_SQL::AddClassificationNode("rxFMPack", "NULL", "Root", "root text");
    NVRL_SQL::AddClassificationNode("F1", "rxFMPack", "Bolts", "d1");
    // An existing code changes nothing.
    NVRL_SQL::AddClassificationNode("F1", "other", "Other", "d2");
    NVRL_SQL::AddClassType(3, "Болт");
    NVRL_SQL::AddClassType(3, "again");
    // The 2D method comes before the 3D one in the arguments. The folder code F1 is resolved to
    // its row number, so the stored class has 2 in ParentFolderID.
    NVRL_SQL::AddGMClass(3, "C1", "Болт М", "-", "M3", "F1", "pic.bmp", "desc", 1, 0);
    // A class whose folder is missing keeps it NULL, and is not lost.
    NVRL_SQL::AddGMClass(3, "C2", "Lost", "M2", "-", "nowhere", "", "", 0, 1);
    NVRL_SQL::AddAttrType(7, "d");
    NVRL_SQL::AddAttribute(7, "A1", "d", 2, 1);
    NVRL_SQL::AddAttribute(7, "A1", "d", 2, 1);
    // An attribute is the same only if its key flag matches too. The second call above added
    // nothing, but this one, with flag 0, makes a second row for A1.
    NVRL_SQL::AddAttribute(7, "A1", "d", 2, 0);
    // An attribute with an empty code is not stored.
    NVRL_SQL::AddAttribute(7, "", "none", 2, 0);
    // The key flag takes part in the lookup: with 1 the link goes to attribute row 1, and with 0
    // in the next call to row 2.
    NVRL_SQL::AddClassAttribute("C1", "A1", 1, 7);
    NVRL_SQL::AddClassAttribute("C1", "A1", 0, 7);
    // Missing class or attribute: NULL in its column.
    NVRL_SQL::AddClassAttribute("nope", "A1", 1, 7);
    NVRL_SQL::AddClassAttribute("C2", "A9", 1, 7);
    // A value with a quote is data, not SQL.
    NVRL_SQL::AddClassificationNode("F'2", "F1", "x'); DROP TABLE Folders;--", "");
    NVRL_SQL::Done();

    IndexFile file(indexPath());
    EXPECT_EQ(
        file.rows(
            "SELECT ID, FolderCode, FolderDescription, ParentFolderCode, FolderDisplayName FROM Folders"),
        QStringList({"1|rxFMPack|root text|NULL|Root", "2|F1|d1|rxFMPack|Bolts",
                     "3|F'2||F1|x'); DROP TABLE Folders;--"}));
    EXPECT_EQ(file.rows("SELECT ID, ClassTypeDisplayName FROM ClassTypes"), QStringList({"3|Болт"}));
    EXPECT_EQ(
        file.rows("SELECT ID, ClassTypeID, ClassCode, ClassDescription, ClassDisplayName, ParentFolderID, "
                  "MethodCode2D, MethodCode3D, PicPath, HasMaterial, HasCovering FROM Classes"),
        QStringList({"1|3|C1|desc|Болт М|2|-|M3|pic.bmp|1|0", "2|3|C2||Lost|NULL|M2|-||0|1"}));
    EXPECT_EQ(
        file.rows("SELECT ID, AttrTypeID, AttrCode, AttrDisplayName, AttrValType, IsKeyArg FROM Attributes"),
        QStringList({"1|7|A1|d|2|1", "2|7|A1|d|2|0"}));
    // The four rows follow the four calls in order: C1 with each variant of A1, then the missing
    // class, then C2 with the missing attribute.
    EXPECT_EQ(file.rows("SELECT ClassID, AttrID FROM ClassAttributes"),
              QStringList({"1|1", "1|2", "NULL|1", "2|NULL"}));
}

TEST_F(IndexDatabaseTest, DeletingClassesAndFoldersCascades) {
    NVRL_SQL::AddClassificationNode("F1", "NULL", "Bolts", "");
    NVRL_SQL::AddClassType(1, "t");
    NVRL_SQL::AddGMClass(1, "C1", "c1", "-", "-", "F1", "", "", 0, 0);
    NVRL_SQL::AddGMClass(1, "C2", "c2", "-", "-", "F1", "", "", 0, 0);
    NVRL_SQL::AddAttrType(7, "d");
    NVRL_SQL::AddAttribute(7, "A1", "d", 2, 1);
    NVRL_SQL::AddClassAttribute("C1", "A1", 1, 7);
    NVRL_SQL::AddClassAttribute("C2", "A1", 1, 7);

    // The result tells whether a row was deleted, so repeating the call gives false.
    EXPECT_TRUE(NVRL_SQL::DelGMClass("C1"));
    EXPECT_FALSE(NVRL_SQL::DelGMClass("C1"));
    // C2 is still in the folder and goes with it, and its attribute link goes with C2: the cascade
    // runs through two levels.
    EXPECT_TRUE(NVRL_SQL::DelClassificationNode("F1"));
    EXPECT_FALSE(NVRL_SQL::DelClassificationNode("F1"));
    NVRL_SQL::Done();

    IndexFile file(indexPath());
    EXPECT_TRUE(file.rows("SELECT * FROM Classes").isEmpty());
    // SQLite leaves foreign key actions off by default, so the empty tables also show that the
    // writing connection has turned them on.
    EXPECT_TRUE(file.rows("SELECT * FROM ClassAttributes").isEmpty());
    // Cascades run from the referenced row to those that refer to it, so removing the links leaves
    // the attribute in place.
    EXPECT_EQ(file.rows("SELECT AttrCode FROM Attributes"), QStringList({"A1"}));
}

TEST(IndexDatabaseErrorTest, FailuresRaise) {
    // Makes sure that no connection is open, because the next line expects an addition without one
    // to raise.
    NVRL_SQL::Done();
    EXPECT_THROW(NVRL_SQL::AddClassType(1, "t"), EIndexDatabase);
    QTemporaryDir dir;
    // A file where the folder should be.
    QFile blocker(dir.filePath("DataSets"));
    // Opening for writing creates the empty file, and its name then blocks the folder of the same
    // name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(NVRL_SQL::CreateNVRL(dir.path()), EIndexDatabase);
    // A failed creation must not leave a half-open connection behind.
    EXPECT_FALSE(NVRL_SQL::Connected());
}

TEST(ActiveConnectionsTest, CountsRemovesFirstOccurrenceAndRemembersAny) {
    int a = 0, b = 0;
    // The counter is shared by the process and other tests may have changed it, so the checks use
    // differences from this value.
    const int before = TActiveNVConnections::getConnectionCount();
    TActiveNVConnections::AddClientConnection(&a);
    TActiveNVConnections::AddClientConnection(&b);
    // The same pointer may be registered more than once, and each registration counts.
    TActiveNVConnections::AddClientConnection(&a);
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), before + 3);
    // One removal takes away one of the two entries for a; with b gone as well, one entry is left.
    TActiveNVConnections::DelClientConnection(&a);
    TActiveNVConnections::DelClientConnection(&b);
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), before + 1);
    // b is no longer registered, so removing it again must leave the count alone.
    TActiveNVConnections::DelClientConnection(&b);
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), before + 1);
    TActiveNVConnections::DelClientConnection(&a);
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), before);
    // This stays true after the entries added here have been removed: it remembers that there was
    // a connection, not that one is open.
    EXPECT_TRUE(TActiveNVConnections::WasAnyConnections());
}

} // namespace
