/*
 * Looks up stored objects by identity and counts the SQL statements this costs. The fixture saves
 * one material through a first session, then opens a second session whose observer increments a
 * counter for each statement. The tests compare that counter before and after a call to tell a
 * database fetch from an answer out of memory, or from a text rejected outright.
 */
#include "Client/base/ShellUtils.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A SQLite database of the object system's test model holding one stored material, and a fresh
// session over it in which nothing is loaded yet.
class GetObjectByIDTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = QSqlDatabase::addDatabase("QSQLITE", "get-object-by-id");
        db.setDatabaseName(dir.filePath("objects.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        mapping = osys::persist::Mapping::of(osys::test::testModel());
        osys::persist::createSchema(db, *mapping);
        {
            // This session ends with the block, so the material is afterwards known only from the
            // database and its id.
            osys::ObjectSpace space(osys::test::testModel());
            osys::persist::Persistence store(space, db, mapping);
            osys::Object* m = space.create("Material");
            store.save();
            materialId = m->id();
        }
        space = std::make_unique<osys::ObjectSpace>(osys::test::testModel());
        store = std::make_unique<osys::persist::Persistence>(*space, db, mapping);
        // Counting starts after the second store is built, so its setup does not show in the
        // tests.
        statements = 0;
        store->setStatementObserver([this](const QString&) { ++statements; });
    }
    void TearDown() override {
        // The store works on the space and goes first. The db handle is then dropped, because Qt
        // expects no open handle when a connection is removed.
        store.reset();
        space.reset();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("get-object-by-id");
    }
    // The class must exist in the model, since the result of findClass is dereferenced unchecked.
    int classIndex(const char* name) const { return space->model().findClass(name)->index; }

    QTemporaryDir dir;
    QSqlDatabase db;
    std::shared_ptr<const osys::persist::Mapping> mapping;
    std::unique_ptr<osys::ObjectSpace> space;
    std::unique_ptr<osys::persist::Persistence> store;
    qint32 materialId = 0;
    int statements = 0;
};

TEST_F(GetObjectByIDTest, TextsThatAreNoIdentityNeverReachTheDatabase) {
    // Identities are positive 32-bit numbers, and the last text exceeds 2147483647. A number
    // followed by letters is refused as a whole, not read as 12.
    for (const char* text : {"abc", "-1", "0", "", "12abc", "99999999999"})
        EXPECT_EQ(GetObjectByID(*store, text), nullptr) << text;
    EXPECT_EQ(statements, 0);
}

TEST_F(GetObjectByIDTest, FetchesOnceThenAnswersFromMemory) {
    osys::Object* o = GetObjectByID(*store, QString::number(materialId));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->classInfo()->name, "Material");
    // The number of statements in a fetch is left open; what matters is that the second lookup
    // adds none.
    const int afterFetch = statements;
    EXPECT_GT(afterFetch, 0);
    EXPECT_EQ(GetObjectByIntID(*store, materialId, classIndex("Material")), o);
    EXPECT_EQ(statements, afterFetch);
}

TEST_F(GetObjectByIDTest, ClassIndexIsExactAndUnknownIdsGiveNone) {
    // The id exists but belongs to a Material, so asking for another class gives null instead of
    // an object of the wrong class.
    EXPECT_EQ(GetObjectByIntID(*store, materialId, classIndex("Sortament")), nullptr);
    EXPECT_NE(GetObjectByIntID(*store, materialId, classIndex("Material")), nullptr);
    EXPECT_EQ(GetObjectByIntID(*store, materialId + 1000), nullptr);
    // An index far outside the model's classes is answered with null as well.
    EXPECT_EQ(GetObjectByIntID(*store, materialId, 100000), nullptr);
}

} // namespace
