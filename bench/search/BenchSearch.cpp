// The catalogue search on a large catalogue against the bare SQL a developer would write for the same
// answer: the scope of sortament instances under a top material group and the projection of the group
// onto its instances, both against one recursive statement over PARTOF joined to the instances (the
// older plan, a tree walk and the relation filtered in the program, is printed beside it). The catalogue
// (1,110 groups, 100,000 vodudorud, 5,000 sortaments with 4 vodudorud and 2 instances per pair) is written
// once by the large-catalogue generator and kept in the build tree. Prints the ratios after the benchmarks.
//
// The conditions run on the same file, with content of their own added once: codes of the vodudorud, a
// number definition with ranges on the second-level groups and single values on every tenth material,
// and a document group whose technical conditions every tenth pair follows. Each case checks first that
// the search and the bare statements (the same comparer for texts, which SQL cannot compare ignoring
// case for Cyrillic) give the same ids.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/access/Admin.h"
#include "bench/CatalogueBench.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/TextComparer.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/LargeCatalogue.h"

#include <QApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kBlock = 250;

struct Data {
    QString path;
    testsupport::LargeCatalogue content;
    std::unique_ptr<TObjectSpace> space;
    qint32 group = 0;
    int materialGroupType = 0;
    int expected = 0;
    // The conditions' content.
    qint32 deepGroup = 0; // a group of the third level
    qint32 lengthDef = 0; // the number definition
    qint32 documents = 0; // the document group
    QString code;         // a code to look for
};

Data* data = nullptr;

QString marks(int n) {
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << "?";
    return m.join(',');
}

QSqlDatabase rawDb() {
    return data->space->Connection();
}

// The ids under the group at any depth, as the tree manager asks for them: groups level by level, then
// the elements of every group found.
void treeIds(const QSqlDatabase& db, QList<qint32> parents, QList<qint32>& groups, QList<qint32>& elements) {
    while (!parents.isEmpty()) {
        QList<qint32> below;
        for (int i = 0; i < parents.size(); i += kBlock) {
            const QList<qint32> part = parents.mid(i, kBlock);
            QSqlQuery q(db);
            q.prepare(QString("SELECT BOLD_ID FROM ABSTREENODE WHERE BOLD_TYPE=%1 AND PARTOF IN (%2)")
                          .arg(data->materialGroupType)
                          .arg(marks(int(part.size()))));
            for (int k = 0; k < part.size(); ++k)
                q.bindValue(k, part[k]);
            q.exec();
            while (q.next())
                below << q.value(0).toInt();
            QSqlQuery m(db);
            m.prepare(
                QString("SELECT BOLD_ID FROM MATERIAL WHERE PARTOF IN (%1)").arg(marks(int(part.size()))));
            for (int k = 0; k < part.size(); ++k)
                m.bindValue(k, part[k]);
            m.exec();
            while (m.next())
                elements << m.value(0).toInt();
        }
        groups << below;
        parents = below;
    }
}

// The instances under the group as a developer writes it by hand: one recursive statement over PARTOF
// joined to the instances (the honest baseline of the scope and of the projection; the engine's own
// plan, a tree walk and a relation filtered in the program, is measured as treeRaw below).
int subtreeInstancesRaw() {
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.prepare(
        QString("WITH RECURSIVE SUB(ID) AS (SELECT BOLD_ID FROM ABSTREENODE WHERE BOLD_ID=? UNION ALL "
                "SELECT ABSTREENODE.BOLD_ID FROM ABSTREENODE INNER JOIN SUB ON ABSTREENODE.PARTOF=SUB.ID "
                "WHERE BOLD_TYPE=%1) SELECT DISTINCT SORTAMENTEX.BOLD_ID FROM MATERIAL INNER JOIN "
                "SORTAMENTMATERIAL ON SORTAMENTMATERIAL.MATERIAL=MATERIAL.BOLD_ID INNER JOIN SORTAMENTEX "
                "ON SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID WHERE MATERIAL.PARTOF IN "
                "(SELECT ID FROM SUB)")
            .arg(data->materialGroupType));
    q.bindValue(0, data->group);
    q.exec();
    QSet<qint32> found;
    while (q.next())
        found.insert(q.value(0).toInt());
    return int(found.size());
}

// The tree walk and the relation filtered in the program: the plan the engine followed before the
// scope became one statement, kept to show what the statement saves.
int treeWalkRaw() {
    QList<qint32> groups{data->group}, elements;
    treeIds(rawDb(), {data->group}, groups, elements);
    QSet<qint32> scope(groups.begin(), groups.end());
    for (qint32 id : elements)
        scope.insert(id);
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.exec(
        "SELECT SORTAMENTEX.BOLD_ID, MATERIAL.BOLD_ID FROM MATERIAL INNER JOIN (SORTAMENTMATERIAL INNER JOIN "
        "SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) ON "
        "MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL");
    QSet<qint32> found;
    while (q.next())
        if (scope.contains(q.value(1).toInt()))
            found.insert(q.value(0).toInt());
    return int(found.size());
}

int scopeSearch() {
    TqorSearch search(*data->space, 0);
    search.SetObjectKind(6);
    search.SetRootNode(data->space->SystemPersistence()->fetchId(data->group));
    search.Execute();
    return search.Result().Count();
}

int projectFast() {
    TFastSortamentEx access(*data->space->SystemPersistence(), data->space->Connection());
    TObjectIdList ids;
    access.FillIds(data->space->SystemPersistence()->fetchId(data->group), ids, {}, nullptr);
    QSet<qint32> found(ids.Ids().begin(), ids.Ids().end());
    return int(found.size());
}

// Raw cases read rows only; search cases get a new session (nothing loaded) outside the timing. Both
// start on a new connection, so neither finds the pages of the previous run in SQLite's cache.
void newConnection(benchmark::State& state) {
    state.PauseTiming();
    data->space->Reconnect();
    state.ResumeTiming();
}

template <int (*Work)()> void rawCase(benchmark::State& state) {
    for (auto _ : state) {
        newConnection(state);
        if (Work() != data->expected)
            state.SkipWithError("instances missing");
    }
}

template <int (*Work)()> void searchCase(benchmark::State& state) {
    for (auto _ : state) {
        newConnection(state);
        if (Work() != data->expected)
            state.SkipWithError("instances missing");
    }
}

// ---- conditions ----

using IdSet = QSet<qint32>;

IdSet idsOf(const TObjectIdList& list) {
    return IdSet(list.Ids().begin(), list.Ids().end());
}

// Every row of the statement: column 0 when the text of column 1 passes the comparer.
void matching(const QString& sql, const QString& pattern, int op, IdSet& out,
              const QVariantList& binds = {}) {
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    q.exec();
    const osys::ocl::TextComparer& comparer = osys::ocl::textComparer();
    while (q.next())
        if (comparer.match(q.value(1).toString(), pattern, op))
            out.insert(q.value(0).toInt());
}

// The groups under the given ones at any depth (them included), by one recursive statement.
QString subtree(const IdSet& groups) {
    QStringList ids;
    for (qint32 id : groups)
        ids << QString::number(id);
    return QString("WITH RECURSIVE SUB(ID) AS (SELECT BOLD_ID FROM ABSTREENODE WHERE BOLD_ID IN (%1) UNION "
                   "SELECT ABSTREENODE.BOLD_ID FROM ABSTREENODE INNER JOIN SUB ON ABSTREENODE.PARTOF=SUB.ID "
                   "WHERE BOLD_TYPE=%2) ")
        .arg(ids.isEmpty() ? QString("-1") : ids.join(','))
        .arg(data->materialGroupType);
}

const QString kName = QStringLiteral("ал 777");

IdSet nameAllRaw() {
    IdSet out;
    matching("SELECT BOLD_ID, NAME FROM MATERIAL", kName, 10, out);
    matching(QString("SELECT BOLD_ID, NAME FROM ABSTREENODE WHERE BOLD_TYPE=%1").arg(data->materialGroupType),
             kName, 10, out);
    return out;
}

IdSet nameUnderRaw() {
    IdSet out;
    const QString tree = subtree({data->deepGroup});
    matching(tree + "SELECT BOLD_ID, NAME FROM MATERIAL WHERE PARTOF IN (SELECT ID FROM SUB)", "материал", 10,
             out);
    matching(tree + "SELECT ID, NAME FROM SUB INNER JOIN ABSTREENODE ON ABSTREENODE.BOLD_ID=SUB.ID",
             "материал", 10, out);
    return out;
}

IdSet codeRaw() {
    IdSet out;
    matching("SELECT BOLD_ID, CODE FROM MATERIAL", data->code, 8, out);
    return out;
}

// The holders of a partial ">=" 90, with everything under the groups among them.
IdSet numberRaw() {
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.prepare(
        "SELECT PROPVALUE.PROPHAVINGOBJECT, BOLD_OBJECT.BOLD_TYPE FROM PROPVALUE INNER JOIN BOLD_OBJECT ON "
        "PROPVALUE.PROPHAVINGOBJECT=BOLD_OBJECT.BOLD_ID WHERE PROPDEF=? AND BU_MAX>=?");
    q.bindValue(0, data->lengthDef);
    q.bindValue(1, 90.0);
    q.exec();
    IdSet out, groups;
    while (q.next()) {
        out.insert(q.value(0).toInt());
        if (q.value(1).toInt() == data->materialGroupType)
            groups.insert(q.value(0).toInt());
    }
    QSqlQuery below(rawDb());
    below.setForwardOnly(true);
    below.exec(subtree(groups) +
               "SELECT ID FROM SUB UNION SELECT BOLD_ID FROM MATERIAL WHERE PARTOF IN (SELECT ID FROM SUB)");
    while (below.next())
        out.insert(below.value(0).toInt());
    return out;
}

IdSet bothRaw() {
    IdSet names;
    matching("SELECT BOLD_ID, NAME FROM MATERIAL", "7", 10, names);
    matching(QString("SELECT BOLD_ID, NAME FROM ABSTREENODE WHERE BOLD_TYPE=%1").arg(data->materialGroupType),
             "7", 10, names);
    return names.intersect(numberRaw());
}

IdSet documentsRaw() {
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.prepare("SELECT SORTAMENTEX.BOLD_ID FROM SORTAMENTEX INNER JOIN SORTAMENTMATERIAL ON "
              "SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID INNER JOIN GOST_PROXY ON "
              "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID WHERE GOST_PROXY.PARTOF=?");
    q.bindValue(0, data->documents);
    q.exec();
    IdSet out;
    while (q.next())
        out.insert(q.value(0).toInt());
    return out;
}

TqorSearch& freshSearch(std::unique_ptr<TqorSearch>& holder, int kind, qint32 root = 0) {
    holder = std::make_unique<TqorSearch>(*data->space, 0);
    holder->SetObjectKind(kind);
    if (root)
        holder->SetRootNode(data->space->SystemPersistence()->fetchId(root));
    return *holder;
}

void addName(TqorSearch& s, const QString& text) {
    static_cast<TqorSearchTextAttribute*>(s.AddItem(TqorSearchTextAttribute::StaticClass(), 1))
        ->SetValue(text);
}

void addNumber(TqorSearch& s) {
    auto* n = static_cast<TqorSearchPropValueNumber*>(s.AddItem(TqorSearchPropValueNumber::StaticClass(), 1));
    n->SetPropDef(static_cast<TPropDef*>(data->space->SystemPersistence()->fetchId(data->lengthDef)));
    n->SetOperation(6);
    n->SetRangeStrong(false);
    n->SetNumberValue(90);
}

IdSet runSearch(TqorSearch& s) {
    s.Execute();
    return idsOf(s.Result());
}

IdSet nameAllSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 1);
    addName(s, kName);
    return runSearch(s);
}

IdSet nameUnderSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 1, data->deepGroup);
    addName(s, "материал");
    return runSearch(s);
}

// The scope alone, for the share of the condition in the case above.
IdSet scopeUnderSearch() {
    std::unique_ptr<TqorSearch> h;
    return runSearch(freshSearch(h, 1, data->deepGroup));
}

IdSet codeSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 1);
    auto* code =
        static_cast<TqorSearchMaterialByCode*>(s.AddItem(TqorSearchMaterialByCode::StaticClass(), 1));
    code->SetOperation(8);
    code->SetValue(data->code);
    return runSearch(s);
}

IdSet numberSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 1);
    addNumber(s);
    return runSearch(s);
}

IdSet bothSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 1);
    addName(s, "7");
    addNumber(s);
    return runSearch(s);
}

IdSet documentsSearch() {
    std::unique_ptr<TqorSearch> h;
    TqorSearch& s = freshSearch(h, 6, data->documents);
    return runSearch(s);
}

struct ConditionCase {
    const char* name;
    IdSet (*raw)();
    IdSet (*search)();
    int expected = 0;
};

ConditionCase conditionCases[] = {
    {"name_all", nameAllRaw, nameAllSearch},
    {"name_under_group", nameUnderRaw, nameUnderSearch},
    {"code_equal", codeRaw, codeSearch},
    {"number_widened", numberRaw, numberSearch},
    {"two_intersected", bothRaw, bothSearch},
    {"instances_under_documents", documentsRaw, documentsSearch},
    {"scope_under_group", nameUnderRaw, scopeUnderSearch},
};

template <int I> void conditionRaw(benchmark::State& state) {
    for (auto _ : state) {
        newConnection(state);
        if (int(conditionCases[I].raw().size()) != conditionCases[I].expected)
            state.SkipWithError("ids differ");
    }
}

template <int I> void conditionSearch(benchmark::State& state) {
    for (auto _ : state) {
        newConnection(state);
        if (int(conditionCases[I].search().size()) != conditionCases[I].expected)
            state.SkipWithError("ids differ");
    }
}

// The content of the conditions, written once into the kept file.
bool addConditionContent(Data& d) {
    QSqlDatabase db = d.space->Connection();
    const auto scalar = [&](const QString& sql) {
        QSqlQuery q(db);
        q.exec(sql);
        return q.next() ? q.value(0).toInt() : 0;
    };
    if (scalar("SELECT COUNT(*) FROM PROPVALUE") == 0) {
        QSqlQuery codes(db);
        if (!codes.exec("UPDATE MATERIAL SET CODE='К-' || BOLD_ID"))
            return false;
        osys::ObjectSpace& s = *d.space->GetSystem();
        const auto make = [&](const char* cls) { return s.create(QString::fromLatin1(cls)); };
        auto* defs = static_cast<TPropDefGroup*>(make("PropDefGroup"));
        defs->SetName("Бенч: свойства");
        defs->SetPropDefDomainNative(d.space->GetPropDefDomain(0));
        auto* length = static_cast<TPropDef*>(make("PropDef"));
        length->SetName("Бенч: длина");
        length->SetPropType(0);
        length->SetPartOf(defs);
        const auto value = [&](qint32 owner, double low, double high) {
            auto* v = static_cast<TPropValue*>(make("PropValue"));
            v->SetPropDef(length);
            v->SetPropHavingObject(
                static_cast<TPropHavingObject*>(d.space->SystemPersistence()->fetchId(owner)));
            v->SetFormatType(low == high ? 1 : 2);
            v->SetBu_Origin(low);
            v->SetBu_Min(low);
            v->SetBu_Max(high);
        };
        for (int i = 10; i < 110 && i < d.content.materialGroups.Count(); ++i)
            value(d.content.materialGroups.At(i), i % 100, i % 100 + 5);
        for (int i = 0; i < d.content.materials.Count(); i += 10)
            value(d.content.materials.At(i), i / 10 % 100, i / 10 % 100);
        auto* group = static_cast<TGostTUGroup*>(make("GostTUGroup"));
        group->SetName("Бенч: технические условия");
        auto* proxy = static_cast<TGOST_TU*>(make("GOST_TU"));
        auto* gost = static_cast<TGOST*>(make("GOST"));
        gost->SetName("ТУ бенча");
        proxy->SetGost(gost);
        proxy->SetPartOf(group);
        d.space->SystemPersistence()->save();
        QSqlQuery pairs(db);
        if (!pairs.exec(QString("UPDATE SORTAMENTMATERIAL SET GOST_TU=%1 WHERE BOLD_ID %% 10 = 0")
                            .arg(proxy->id())
                            .replace("%%", "%")))
            return false;
        d.space->Reconnect();
        db = d.space->Connection(); // the reconnect dropped the connection the statements above used
    }
    d.lengthDef = scalar("SELECT MIN(PROPDEF) FROM PROPVALUE");
    d.documents = scalar("SELECT BOLD_ID FROM ABSTREENODE WHERE NAME='Бенч: технические условия'");
    d.deepGroup = d.content.materialGroups.At(d.content.materialGroups.Count() / 2);
    d.code = QString("к-%1").arg(d.content.materials.At(d.content.materials.Count() / 3));
    return d.lengthDef > 0 && d.documents > 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto app = bench::StartCatalogueBench(argc, argv);
    TTestDialogService dialogs;
    Data d;
    data = &d;
    try {
        testsupport::LargeCatalogueSizes sizes;
        sizes.sortaments = 5000;
        sizes.pairsPerSortament = 4;
        sizes.instancesPerPair = 2;
        const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
        QSqlDatabase db;
        d.content =
            testsupport::OpenLargeCatalogueFile(VD_BENCH_DATA_DIR, "bench_search_make", *mapping, sizes, &db,
                                                [](QSqlDatabase& made) { CreateCurrentStructure(made); });
        d.path = db.databaseName();
        d.materialGroupType = mapping->of(mapping->model().findClass("MaterialGroup"))->typeCode;
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", e.what());
        return 1;
    }
    QSqlDatabase::removeDatabase("bench_search_make");
    d.group = d.content.materialGroups.At(0);
    d.space = std::make_unique<TObjectSpace>();
    d.space->SetConnectionStringSource([&] { return "Provider=SQLite;Data Source=" + d.path; });
    if (!d.space->ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the catalogue: %s\n",
                     qPrintable(dialogs.MessageTexts().join('\n')));
        return 1;
    }
    d.expected = subtreeInstancesRaw();
    if (treeWalkRaw() != d.expected || scopeSearch() != d.expected || projectFast() != d.expected) {
        std::fprintf(stderr, "the search and the bare loops disagree\n");
        return 1;
    }
    if (!addConditionContent(d)) {
        std::fprintf(stderr, "cannot add the conditions' content\n");
        return 1;
    }
    for (ConditionCase& c : conditionCases) {
        if (std::string(c.name) == "scope_under_group") { // the scope holds the group besides the vodudorud
            c.expected = int(c.search().size());
            continue;
        }
        const IdSet raw = c.raw();
        if (raw.isEmpty() || c.search() != raw) {
            std::fprintf(stderr, "the search and the bare statements disagree: %s\n", c.name);
            return 1;
        }
        c.expected = int(raw.size());
    }
    RunTimes collector;
    RunRepeated({{"subtree_instances_raw", rawCase<subtreeInstancesRaw>},
                 {"tree_walk_raw", rawCase<treeWalkRaw>},
                 {"scope_search", searchCase<scopeSearch>},
                 {"project_fast", searchCase<projectFast>},
                 {"name_all_raw", conditionRaw<0>},
                 {"name_all_search", conditionSearch<0>},
                 {"name_under_group_raw", conditionRaw<1>},
                 {"name_under_group_search", conditionSearch<1>},
                 {"code_equal_raw", conditionRaw<2>},
                 {"code_equal_search", conditionSearch<2>},
                 {"number_widened_raw", conditionRaw<3>},
                 {"number_widened_search", conditionSearch<3>},
                 {"two_intersected_raw", conditionRaw<4>},
                 {"two_intersected_search", conditionSearch<4>},
                 {"instances_under_documents_raw", conditionRaw<5>},
                 {"instances_under_documents_search", conditionSearch<5>},
                 {"scope_under_group_search", conditionSearch<6>}},
                3, collector);
    std::printf("\n");
    std::printf(
        "Scope of %d instances under a top material group / one recursive statement = %.2f (goal <= 2)\n",
        d.expected, collector.ratio("scope_search", "subtree_instances_raw"));
    std::printf("Projection of a top material group onto %d instances / one recursive statement = %.2f "
                "(goal <= 2)\n",
                d.expected, collector.ratio("project_fast", "subtree_instances_raw"));
    std::printf("tree walk and relation filtered in the program / one recursive statement = %.2f\n",
                collector.ratio("tree_walk_raw", "subtree_instances_raw"));
    for (const ConditionCase& c : conditionCases)
        if (std::string(c.name) != "scope_under_group")
            std::printf("search %s = %.2f (goal <= 2)\n", c.name,
                        collector.ratio(std::string(c.name) + "_search", std::string(c.name) + "_raw"));
    // The scope alone against the same bare statements: the share of the scope in name_under_group.
    std::printf("search scope of name_under_group = %.2f\n",
                collector.ratio("scope_under_group_search", "name_under_group_raw"));
    d.space.reset();
    return 0;
}
