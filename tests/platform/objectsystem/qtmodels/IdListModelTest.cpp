// The id grid's model over a SQLite catalogue of the test model: a hundred thousand material rows
// written with one statement, shown through a table view that reads only what it shows.
#include "platform/objectsystem/qtmodels/IdListModel.h"
#include "tests/platform/objectsystem/persist/PersistFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace osys::test {

namespace {

class IdListModelTest : public PersistTest {
protected:
    // Materials with ids 1..n named "M<id>", straight into the tables.
    void WriteMaterials(int n) {
        const QString numbers =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) ")
                .arg(n);
        exec(QStringLiteral("INSERT INTO BOLD_OBJECT (BOLD_ID,BOLD_TYPE) ") + numbers +
             QStringLiteral("SELECT i,15 FROM n"));
        exec(QStringLiteral("INSERT INTO MATERIAL (BOLD_ID,BOLD_TYPE,NAME,CODE,ABILITY,PARTOF) ") + numbers +
             QStringLiteral("SELECT i,15,'M'||i,'',0,-1 FROM n"));
    }
    static std::vector<qint32> Ids(int n) {
        std::vector<qint32> ids;
        for (int i = 1; i <= n; ++i)
            ids.push_back(i);
        return ids;
    }
    void Bind(ObjectIdListModel& model, Session& s) {
        model.setPersistence(s.store.get(), s.cls("Material"));
        model.setColumns({"Наименование"});
        model.setCellData([](Object* o, int, int role) -> QVariant {
            return role == Qt::DisplayRole ? QVariant(o->getString(o->findMember("name")->index))
                                           : QVariant();
        });
    }
};

// The grid shows all rows but reads only the block of the rows it shows; scrolling far reads one more
// block, and none of the other objects is in memory.
TEST_P(IdListModelTest, HundredThousandIdsReadOnlyTheVisibleRows) {
    WriteMaterials(100000);
    auto s = open();
    ObjectIdListModel model;
    Bind(model, *s);
    model.setIds(Ids(100000));
    QTableView view;
    view.resize(300, 200);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.setModel(&model);
    s->statements.clear();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "M1");
    EXPECT_EQ(model.fetchCount(), 1);
    EXPECT_LE(s->count("SELECT"), 2) << s->statements.join("\n").toStdString();
    EXPECT_EQ(s->space->findById(5000), nullptr);

    view.scrollTo(model.index(70000, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_EQ(model.fetchCount(), 2);
    EXPECT_EQ(model.data(model.index(70000, 0)).toString(), "M70001");
    EXPECT_EQ(s->space->findById(5000), nullptr);
    EXPECT_EQ(model.rowOfId(70001), 70000);
}

// Rows of removed ids leave in runs; a deleted object's row has no object and empty cells until then;
// ids the catalogue does not hold stay empty and are asked for once.
TEST_P(IdListModelTest, RemovalsRefreshAndMissingRows) {
    WriteMaterials(20);
    auto s = open();
    ObjectIdListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Bind(model, *s);
    model.setBlockSize(4);
    std::vector<qint32> ids = Ids(10);
    ids.push_back(999); // no such row
    model.setIds(ids);
    Object* third = model.objectAt(2);
    ASSERT_NE(third, nullptr);
    third->deleteObject();
    EXPECT_EQ(model.data(model.index(2, 0), ObjectIdListModel::ObjectRole).value<Object*>(), nullptr);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QString());
    EXPECT_EQ(model.data(model.index(2, 0), ObjectIdListModel::IdRole).toInt(), 3);
    EXPECT_EQ(model.objectAt(10), nullptr);
    const int fetches = model.fetchCount();
    EXPECT_EQ(model.objectAt(10), nullptr);
    EXPECT_EQ(model.fetchCount(), fetches);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeIds({3, 5, 6, 7});
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[0][1].toInt(), 4); // rows 4..6 first (bottom up)
    EXPECT_EQ(removed[0][2].toInt(), 6);
    EXPECT_EQ(removed[1][1].toInt(), 2);
    EXPECT_EQ(model.ids(), (std::vector<qint32>{1, 2, 4, 8, 9, 10, 999}));
    EXPECT_EQ(model.rowOfId(8), 3);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "M8");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshIds({1, 2, 9});
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 4);
}

// A row the window does not let select (its predicate) is enabled but not selectable.
TEST_P(IdListModelTest, SelectablePredicate) {
    WriteMaterials(3);
    auto s = open();
    ObjectIdListModel model;
    Bind(model, *s);
    model.setSelectable([](Object* o) { return o->getString(o->findMember("name")->index) != "M2"; });
    model.setIds(Ids(3));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsEnabled);
}

INSTANTIATE_TEST_SUITE_P(Engines, IdListModelTest, ::testing::Values(Engine::SQLite), engineName);

} // namespace

} // namespace osys::test
