// The SQL copier of sortaments on SQLite and on the Firebird test server: the rows it writes, the
// identities it reserves, a failure half-way, and what the object space knows afterwards.
#include "tests/Client/catalogue/copy/CopyFixture.h"

#include "Client/base/ProgressIndicator.h"
#include "Client/catalogue/copy/BoldObjectCopier.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <tuple>

using namespace copytest;

namespace {

struct Engine {
    const char* name;
    bool firebird;
};

class BoldObjectCopierTest : public ::testing::TestWithParam<Engine>, public CopyFixture {
protected:
    void SetUp() override {
        QString connection;
        if (GetParam().firebird) {
            if (!testsupport::FirebirdServer::available())
                GTEST_SKIP() << "no Firebird test server";
            connection = testsupport::CreateSeededFirebirdCatalogue(
                QStringLiteral("copier_%1")
                    .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                             .section('/', 0, 0)
                             .toLower()));
        } else {
            file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
            connection = file->connectionString();
        }
        ASSERT_TRUE(Open(connection));
    }

    // The typo-size rows of a sortament by their key: the row's own columns and its values.
    using Row = std::tuple<QString, QString, QString, int, QStringList>;
    std::vector<Row> Rows(int sortamentId) {
        std::vector<Row> rows;
        QSqlQuery q(space.Connection());
        q.prepare(QStringLiteral(
            "SELECT BOLD_ID,ITEMVALUE,ITEMKEY,HIDDEN,OPTIONS FROM TYPOSIZEVALUE WHERE SORTAMENT=? "
            "ORDER BY ITEMKEY"));
        q.addBindValue(sortamentId);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList values;
            QSqlQuery v(space.Connection());
            v.prepare(QStringLiteral(
                "SELECT PROPDEF,BU_ORIGIN,BU_MIN,BU_MAX,FORMATTYPE,TEXTVALUE,CONTEXT FROM PROPVALUE WHERE "
                "PROPHAVINGOBJECT=? ORDER BY PROPDEF"));
            v.addBindValue(q.value(0));
            EXPECT_TRUE(v.exec());
            while (v.next())
                values << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                              .arg(v.value(0).toInt())
                              .arg(v.value(1).toDouble())
                              .arg(v.value(2).toDouble())
                              .arg(v.value(3).toDouble())
                              .arg(v.value(4).toInt())
                              .arg(v.value(5).toString())
                              .arg(v.value(6).toInt());
            rows.emplace_back(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                              q.value(4).toInt(), values);
        }
        return rows;
    }
    std::vector<int> Links(int id) {
        QSqlQuery q(space.Connection());
        q.prepare(QStringLiteral(
            "SELECT GOST_SORT,SHAPE,PROCESSING,PARTOF,OPTIONS FROM SORTAMENT WHERE BOLD_ID=?"));
        q.addBindValue(id);
        EXPECT_TRUE(q.exec() && q.next());
        return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                q.value(4).toInt()};
    }

    std::unique_ptr<testsupport::CatalogueFile> file;
};

// Each flag carries its link; the sortament row, its object row and the counter follow every copy.
TEST_P(BoldObjectCopierTest, FlagsCarryTheirLinksAndRows) {
    const int doc = document->id(), shp = shape->id(), prc = rolled->id(), group = sheets->id();
    struct Case {
        const char* label;
        int flags;
        std::vector<int> links; // document, shape, processing, parent, options
        bool sizes;
    };
    const Case cases[] = {
        {"none", 0, {-1, -1, -1, group, 3}, false},
        {"typo-sizes", cfTypoSizes, {-1, -1, -1, group, 3}, true},
        {"document", cfDocument, {doc, -1, -1, group, 3}, false},
        {"shape", cfShape, {-1, shp, -1, group, 3}, false},
        {"processing", cfProcessing, {-1, -1, prc, group, 3}, false},
        {"all", 15, {doc, shp, prc, group, 3}, true},
    };
    const std::vector<Row> sourceRows = Rows(sortament->id());
    ASSERT_EQ(sourceRows.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int counter = Counter();
        const int objects = Count(QStringLiteral("BOLD_OBJECT"));
        TBoldObjectCopier copier(&space, nullptr);
        TSortament* copy = copier.CopySortament(sortament, c.flags);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->id(), counter);
        EXPECT_EQ(Links(copy->id()), c.links);
        EXPECT_EQ(
            Scalar(QStringLiteral("SELECT BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID=?"), {copy->id()}).toInt(),
            18);
        EXPECT_EQ(
            Scalar(QStringLiteral("SELECT NAME FROM SORTAMENT WHERE BOLD_ID=?"), {copy->id()}).toString(),
            QStringLiteral("Лист"));
        EXPECT_NE(
            Scalar(QStringLiteral("SELECT OBJECTID FROM SORTAMENT WHERE BOLD_ID=?"), {copy->id()}).toString(),
            Scalar(QStringLiteral("SELECT OBJECTID FROM SORTAMENT WHERE BOLD_ID=?"), {sortament->id()})
                .toString());
        // One identity for the sortament, one per row and one per value, each with its object row.
        const int written = c.sizes ? 1 + 20 + 60 : 1;
        EXPECT_EQ(Counter(), counter + written);
        EXPECT_EQ(Count(QStringLiteral("BOLD_OBJECT")), objects + written);
        if (c.sizes) {
            // Every new row holds exactly the values of its own source row.
            EXPECT_EQ(Rows(copy->id()), sourceRows);
            EXPECT_EQ(
                Scalar(QStringLiteral("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_TYPE=11 AND BOLD_ID IN "
                                      "(SELECT BOLD_ID FROM TYPOSIZEVALUE WHERE SORTAMENT=?)"),
                       {copy->id()})
                    .toInt(),
                20);
        } else {
            EXPECT_TRUE(Rows(copy->id()).empty());
        }
        space.SystemPersistence()->save();
    }
}

// A source without a parent, and one without typo-sizes: the indicator still sees the copy's run.
TEST_P(BoldObjectCopierTest, EdgeCasesOfTheSource) {
    auto* loose = named<TSortament>(QStringLiteral("Без группы"));
    while (loose->GetTypoSizeValue().Count())
        testsupport::FirstTypoSize(loose)->deleteObject();
    space.SystemPersistence()->save();
    QStringList events;
    TProgressIndicator indicator;
    indicator.SetHandler(false, [&events](int event, int value, const QString& text) {
        if (event == peStart || event == peFinish || (event == peCaption && !text.isEmpty()))
            events << QStringLiteral("%1 %2 %3").arg(event).arg(value).arg(text).trimmed();
        return true;
    });
    const int counter = Counter();
    TBoldObjectCopier copier(&space, &indicator);
    TSortament* copy = copier.CopySortament(loose, cfTypoSizes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Links(copy->id())[3], -1);
    // Each run starts with the count 0, shows its caption and finishes.
    for (const char* caption : {"Копирование типоразмеров", "Свойства типоразмеров"}) {
        const int at = int(events.indexOf(QStringLiteral("6 0 ") + QString::fromUtf8(caption)));
        ASSERT_GT(at, 0) << caption << ": " << events.join('|').toStdString();
        EXPECT_EQ(events[at - 1], QStringLiteral("0 0"));
        EXPECT_EQ(events.value(at + 1), QStringLiteral("2 0"));
    }
    EXPECT_EQ(events.count(QStringLiteral("2 0")),
              events.count(QStringLiteral("0 0")) + events.count(QStringLiteral("0 1")));
    EXPECT_EQ(Counter(), counter + 1);
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT COUNT(*) FROM TYPOSIZEVALUE WHERE SORTAMENT=?"), {copy->id()}).toInt(),
        0);
    // A source never saved has no rows to copy: refused before anything is written.
    auto* unsaved = named<TSortament>(QStringLiteral("Не сохранён"), sheets);
    EXPECT_THROW(copier.CopySortament(unsaved, cfTypoSizes), ESQLDirectError);
    EXPECT_EQ(Counter(), counter + 1);
}

// After a copy the object system has the new sortament in its extent and among the group's parts, with
// the default parts of its creation hook.
TEST_P(BoldObjectCopierTest, ObjectSpaceKnowsTheCopy) {
    TBoldObjectCopier copier(&space, nullptr);
    TSortament* copy = copier.CopySortament(sortament, 15);
    ASSERT_NE(copy, nullptr);
    const osys::ObjectList all =
        space.Evaluator()
            ->evaluate(QStringLiteral("Sortament.allInstances"), static_cast<osys::Object*>(nullptr))
            .objects();
    EXPECT_TRUE(all.contains(copy));
    EXPECT_TRUE(sheets->GetParts().Includes(copy));
    EXPECT_EQ(copy->GetTypoSizeValue().Count(), 20);
    EXPECT_EQ(testsupport::FirstTypoSize(copy)->GetPropValue().Count(), 3);
    EXPECT_NE(copy->GetDesignationPattern(), nullptr);
    EXPECT_NE(copy->GetBaseCodificationTable(), nullptr);
    EXPECT_EQ(copy->GetShape(), shape);
    EXPECT_EQ(copy->GetGost_SORT(), document);
}

// The values of one owner copied to another: the same columns under new identities; an owner without
// values reserves nothing.
TEST_P(BoldObjectCopierTest, CopyPropValueRowsOfOneOwner) {
    TBoldObjectCopier copier(&space, nullptr);
    const int counter = Counter();
    const std::vector<qint32> ids = copier.CopyPropValueRows(bareMaterial->id(), material->id());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], counter);
    for (const char* column :
         {"PROPDEF", "BU_ORIGIN", "BU_MIN", "BU_MAX", "FORMATTYPE", "TEXTVALUE", "CONTEXT"}) {
        SCOPED_TRACE(column);
        const QString name = QString::fromLatin1(column);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT %1 FROM PROPVALUE WHERE BOLD_ID=?").arg(name), {ids[0]}),
                  Scalar(QStringLiteral("SELECT %1 FROM PROPVALUE WHERE PROPHAVINGOBJECT=?").arg(name),
                         {material->id()}));
    }
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT PROPHAVINGOBJECT FROM PROPVALUE WHERE BOLD_ID=?"), {ids[0]}).toInt(),
        bareMaterial->id());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID=?"), {ids[0]}).toInt(),
              13);
    EXPECT_TRUE(copier.CopyPropValueRows(material->id(), substitute->id()).empty());
    EXPECT_EQ(Counter(), counter + 1);
}

// A failure at the third value insert leaves no new row in any table and the counter as it was.
TEST_P(BoldObjectCopierTest, FailureLeavesNothingWritten) {
    // The third insert into PROPVALUE is refused by the database itself.
    const QStringList sqlite = {
        QStringLiteral("CREATE TABLE INSERTS_SEEN (N INTEGER)"),
        QStringLiteral("INSERT INTO INSERTS_SEEN VALUES (0)"),
        QStringLiteral(
            "CREATE TRIGGER FAIL_THIRD BEFORE INSERT ON PROPVALUE BEGIN UPDATE INSERTS_SEEN SET N=N+1; "
            "SELECT RAISE(ABORT,'injected') WHERE (SELECT N FROM INSERTS_SEEN)=3; END")};
    // A generator counts outside the transaction, so the count survives the statement's failure.
    const QStringList firebird = {
        QStringLiteral("CREATE GENERATOR INSERTS_SEEN"),
        QStringLiteral("CREATE EXCEPTION INJECTED 'injected'"),
        QStringLiteral(
            "CREATE TRIGGER FAIL_THIRD FOR PROPVALUE BEFORE INSERT AS BEGIN IF (GEN_ID(INSERTS_SEEN, 1) = "
            "3) THEN EXCEPTION INJECTED; END")};
    QSqlQuery ddl(space.Connection());
    for (const QString& statement : GetParam().firebird ? firebird : sqlite)
        ASSERT_TRUE(ddl.exec(statement)) << ddl.lastError().text().toStdString();
    const int counter = Counter();
    std::map<QString, int> before;
    for (const char* table : {"SORTAMENT", "TYPOSIZEVALUE", "PROPVALUE", "BOLD_OBJECT"})
        before[QString::fromLatin1(table)] = Count(QString::fromLatin1(table));
    const int sortaments = int(space.GetSystem()->knownExtent(sortament->classInfo()).count());
    TBoldObjectCopier copier(&space, nullptr);
    EXPECT_THROW(copier.CopySortament(sortament, 15), ESQLDirectError);
    EXPECT_EQ(Counter(), counter);
    for (const auto& [table, count] : before)
        EXPECT_EQ(Count(table), count) << table.toStdString();
    EXPECT_EQ(int(space.GetSystem()->knownExtent(sortament->classInfo()).count()), sortaments);
    // The connection is usable afterwards: the session saves.
    sortament->SetName(QStringLiteral("Лист после сбоя"));
    EXPECT_NO_THROW(space.SystemPersistence()->save());
}

INSTANTIATE_TEST_SUITE_P(Engines, BoldObjectCopierTest,
                         ::testing::Values(Engine{"SQLite", false}, Engine{"Firebird", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
