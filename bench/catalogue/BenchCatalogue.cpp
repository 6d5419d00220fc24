// The catalogue window's material tree over 500 groups of 40 materials with two pairs each: built
// from the window's declarations (its per-element visibility filter and a colour by applicability),
// every group expanded and shown until painted, and every row's text and colour read, against a
// QStandardItemModel filled from the same objects by typed reads with the same texts, order and colours (of
// the rows shown: groups and materials) and the same view work, in the same run (offscreen). Prints the
// ratio. Then the SQL copier: CopySortament with the typo-size rows (2,000 rows of 6 values) on a SQLite
// file, and on the Firebird test server when its variables are set, against a bare QSqlQuery loop doing
// the same reads and prepared inserts in one transaction.
#include "Client/base/ShellUtils.h"
#include "Client/catalogue/copy/BoldObjectCopier.h"
#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/handles/Handles.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace {

// Sets 500 x 40 = 20,000 material rows under 500 group rows. treeObjects checks the shown tree
// against these same two constants, and the ratio line prints them.
constexpr int kGroups = 500;
constexpr int kMaterials = 40;

// Both sides take their foregrounds from these two colours, so neither model is given a colour the
// other has not.
const QColor kAbilited(0, 0, 0);
const QColor kNotAbilited(128, 128, 128);

// The handle is built over the catalogue's evaluator and is declared after it, so that it is
// destroyed first. The groups are plain pointers to objects made in that catalogue and are usable
// only while it lives.
struct World {
    std::unique_ptr<testsupport::Catalogue> catalogue;
    std::unique_ptr<osys::SystemHandle> system;
    std::vector<TMaterialGroup*> groups;
};

// Built once, on the first call, and shared by both tree benchmarks. main calls it before the run,
// so that making the 20,000 materials falls into no measured time.
World& world() {
    static World w = [] {
        World out;
        out.catalogue = std::make_unique<testsupport::Catalogue>();
        testsupport::Catalogue& c = *out.catalogue;
        // Every material is paired with both sortaments, which makes 2 x 20,000 = 40,000 pairs.
        TSortament* sortaments[2] = {c.named<TSortament>(QStringLiteral("Круг")),
                                     c.named<TSortament>(QStringLiteral("Лист"))};
        for (int g = 0; g < kGroups; ++g) {
            auto* group =
                c.named<TMaterialGroup>(QStringLiteral("Группа %1").arg(g, 3, 10, QLatin1Char('0')));
            out.groups.push_back(group);
            for (int m = 0; m < kMaterials; ++m) {
                auto* material = c.named<TMaterial>(QStringLiteral("Материал %1.%2").arg(g).arg(m));
                material->SetPartOf(group);
                // Even materials get 0 and odd ones 1, so each group holds 20 of either value.
                material->SetAbility(m % 2);
                for (TSortament* s : sortaments)
                    testsupport::Catalogue::pair(s, material);
            }
        }
        // The reference c stays good when out is handed over, because the catalogue itself lies on
        // the heap and only its unique_ptr moves.
        out.system = std::make_unique<osys::SystemHandle>(c.ocl());
        return out;
    }();
    return w;
}

// Finds the declaration by name and returns a reference into the list that CatalogueTrees gives,
// so that list has to outlive the use. A missing name throws rather than letting the benchmark
// measure some other tree.
const TCatalogueTreeDeclaration& materialTree() {
    for (const TCatalogueTreeDeclaration& d : CatalogueTrees())
        if (d.name == QLatin1String("btvMaterial"))
            return d;
    throw std::runtime_error("no material tree");
}

// The fixed size gives both views the same area to fill, so that a paint asks either model for a
// like number of rows.
void showUntilPainted(QTreeView& view) {
    view.resize(600, 800);
    view.show();
    // repaint paints at once, inside the call. An update would only queue the painting for an
    // event loop that the benchmark never enters, and its cost would be missing from the time.
    view.viewport()->repaint();
}

// Every row's text and colour, groups and materials: the standard side makes them all, so the
// measured side reads them all too, not only the rows a paint asks for.
void readAllRows(QAbstractItemModel& model, benchmark::State& state) {
    // The sum gives the reads a visible result. It also serves as a check, since a total of 0
    // means there was neither a text nor a material's colour to read. For the full tree it covers
    // 500 group texts, 20,000 material texts and 20,000 colours; rows below the materials are not
    // visited.
    qsizetype chars = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex group = model.index(r, 0);
        chars += model.data(group).toString().size();
        for (int c = 0; c < model.rowCount(group); ++c) {
            const QModelIndex material = model.index(c, 0, group);
            chars += model.data(material).toString().size();
            chars += model.data(material, Qt::ForegroundRole).isValid();
        }
    }
    if (chars == 0)
        state.SkipWithError("no texts read");
}

// Opens the first level only: the materials become visible, but their own children stay closed.
void expandRoots(QTreeView& view) {
    QAbstractItemModel* model = view.model();
    for (int r = 0; r < model->rowCount(); ++r)
        view.expand(model->index(r, 0));
}

// Each iteration builds a new view and drops it again, so the time covers setting up, expanding,
// painting, reading and tearing down. The node descriptions are copied first, because the filter
// and the renderer are written into them and the declaration is const.
void treeObjects(benchmark::State& state) {
    World& w = world();
    const TCatalogueTreeDeclaration& declaration = materialTree();
    for (auto _ : state) {
        TcxBoldTreeView view;
        QList<osys::NodeDescription> nodes = declaration.nodes;
        for (osys::NodeDescription& node : nodes) {
            // A part is known by its node's name and its index from 0: the second part of a node N
            // is filtered when the list holds "N/1". Parts not listed keep the onGetElement they
            // were declared with.
            for (int i = 0; i < node.parts.size(); ++i)
                if (declaration.filteredParts.contains(QStringLiteral("%1/%2").arg(node.name).arg(i)))
                    node.parts[i].onGetElement =
                        VisibleElementFilter(w.system.get(), node.parts[i].elementExpression);
            // Set on every node, so groups are evaluated as well, while the standard side colours
            // its materials only. The tree's subscriber is passed on into the evaluation, and any
            // result other than true gives the grey. Capturing w by reference is sound because
            // world() returns a static.
            node.renderer = [&w](osys::Object* object, osys::Subscriber& subscriber) {
                osys::NodeStyle style;
                style.color = w.system->evaluator()
                                      .evaluate(QStringLiteral("abilited"), object, nullptr, &subscriber)
                                      .isTrue()
                                  ? kAbilited
                                  : kNotAbilited;
                return style;
            };
        }
        view.GetBoldProperties()->setNodeDescriptions(nodes);
        view.GetBoldProperties()->setRootParts(declaration.roots);
        // The handle comes last, so that the node descriptions and root parts are already in place
        // when the view gets its objects.
        view.SetBoldHandle(w.system.get());
        expandRoots(view);
        showUntilPainted(view);
        // Both sides must show the same rows.
        QAbstractItemModel* model = view.model();
        readAllRows(*model, state);
        // Counts all the roots but only the first group's children. A filter or declaration that
        // hid the rows would otherwise make the measured side look fast by doing less.
        if (model->rowCount() != kGroups || model->rowCount(model->index(0, 0)) != kMaterials)
            state.SkipWithError("the declared tree does not show the groups and materials");
    }
}

// The baseline: sorts and fills by hand, then goes through the same expanding, showing and reading
// helpers as treeObjects, so that the ratio compares the models and not the view work.
void treeStandard(benchmark::State& state) {
    World& w = world();
    const auto byName = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    for (auto _ : state) {
        QStandardItemModel model;
        // Sorted in a copy, so that each iteration starts from the same order and w.groups stays
        // as it was built.
        std::vector<TMaterialGroup*> groups = w.groups;
        std::sort(groups.begin(), groups.end(),
                  [&](TMaterialGroup* a, TMaterialGroup* b) { return byName(a->GetName(), b->GetName()); });
        for (TMaterialGroup* g : groups) {
            auto* item = new QStandardItem(g->GetName());
            std::vector<TMaterial*> materials;
            // A group's parts are general tree elements; the cast keeps the materials and passes
            // over anything else.
            for (TAbsTreeElement* e : g->GetParts())
                if (auto* m = dynamic_cast<TMaterial*>(e))
                    materials.push_back(m);
            std::sort(materials.begin(), materials.end(), [&](TMaterial* a, TMaterial* b) {
                return byName(a->GetDisplayValue(), b->GetDisplayValue());
            });
            for (TMaterial* m : materials) {
                auto* child = new QStandardItem(m->GetDisplayValue());
                child->setForeground(m->GetAbilited() ? kAbilited : kNotAbilited);
                // The child now belongs to its group item, and appending that item below gives it
                // to the model, so nothing here is deleted by hand. Filling the group before it
                // joins the model also spares the model a row insertion notice per material.
                item->appendRow(child);
            }
            model.appendRow(item);
        }
        // Declared after the model, so that the view is destroyed before the model it shows.
        QTreeView view;
        // Lets the view take one row height for all rows instead of measuring each one, which
        // keeps the baseline lean.
        view.setUniformRowHeights(true);
        view.setModel(&model);
        expandRoots(view);
        showUntilPainted(view);
        readAllRows(model, state);
    }
}

// ---- the SQL copier ----

constexpr int kCopyRows = 2000;
// One copy thus writes 2,000 typo-size rows and 2,000 x 6 = 12,000 values besides the sortament
// itself.
constexpr int kCopyValues = 6;

// The space is declared after the file, so the session is gone before the file it works on. The
// file stays null for Firebird. The source is kept by id, since a pointer to it would not outlast
// the reconnection.
struct CopyWorld {
    std::unique_ptr<testsupport::CatalogueFile> file;
    std::unique_ptr<TObjectSpace> space;
    int sourceId = 0;
};

// A sortament with the rows and their values, saved; the session opened again, so that the copy starts
// from a space that holds none of them.
std::unique_ptr<CopyWorld> makeCopyWorld(bool firebird) {
    // Gives null when the database cannot be connected; the benchmarks then report an error
    // instead of timing anything.
    auto w = std::make_unique<CopyWorld>();
    QString connection;
    if (firebird) {
        connection = testsupport::CreateSeededFirebirdCatalogue(QStringLiteral("bench_copier"));
    } else {
        w->file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
        connection = w->file->connectionString();
    }
    w->space = std::make_unique<TObjectSpace>();
    // The lambda holds its own copy of the string, because the space keeps it beyond the end of
    // this function.
    w->space->SetConnectionStringSource([connection] { return connection; });
    if (!w->space->ConnectDatabase())
        return nullptr;
    osys::ObjectSpace& system = *w->space->GetSystem();
    std::vector<TPropDef*> defs;
    for (int k = 0; k < kCopyValues; ++k) {
        auto* def = testsupport::Catalogue::make<TPropDef>(system);
        def->SetName(QStringLiteral("Размер %1").arg(k));
        defs.push_back(def);
    }
    auto* group = testsupport::Catalogue::make<TSortamentGroup>(system);
    group->SetName(QStringLiteral("Листы"));
    TSortament* source = testsupport::Catalogue::sortament(system, QStringLiteral("Лист"), kCopyRows, group);
    int row = 0;
    for (TTypoSizeValue* size : source->GetTypoSizeValue()) {
        size->SetItemKey(QStringLiteral("K%1").arg(row));
        for (int k = 0; k < kCopyValues; ++k) {
            auto* v = testsupport::Catalogue::make<TPropValue>(system);
            v->SetPropDef(defs[size_t(k)]);
            v->SetPropHavingObject(size);
            v->SetFormatType(1);
            // Each value is distinct because k stays below 10: row 12 with k = 3 gives 123 and the
            // text "12.3".
            v->SetBu_Origin(row * 10 + k);
            v->SetTextValue(QStringLiteral("%1.%2").arg(row).arg(k));
        }
        ++row;
    }
    w->space->SystemPersistence()->save();
    // The id is read after the save and before the reconnection, after which source must no longer
    // be used.
    w->sourceId = source->id();
    w->space->Reconnect();
    return w;
}

// Freed before the application goes (the sessions close their windows and settings with it).
std::unique_ptr<CopyWorld> liteWorld, serverWorld;

// Opened on first use, before the caller's timed loop, then shared by the copier and the bare loop
// of the same engine. After a failure the pointer stays null, so the next call tries again.
CopyWorld* copyWorld(bool firebird) {
    std::unique_ptr<CopyWorld>& w = firebird ? serverWorld : liteWorld;
    if (!w)
        w = makeCopyWorld(firebird);
    return w.get();
}

void copySortament(benchmark::State& state, bool firebird) {
    CopyWorld* w = copyWorld(firebird);
    if (!w) {
        state.SkipWithError("no catalogue");
        return;
    }
    // Looked up once, outside the timed loop. Each iteration then copies the same source with a
    // new copier, whose construction is part of the time.
    auto* source = dynamic_cast<TSortament*>(GetObjectByIntID(*w->space->SystemPersistence(), w->sourceId));
    for (auto _ : state) {
        TBoldObjectCopier copier(w->space.get(), nullptr);
        benchmark::DoNotOptimize(copier.CopySortament(source, cfTypoSizes));
    }
}

// The same reads and prepared inserts, by hand, in one transaction.
void copyBare(benchmark::State& state, bool firebird) {
    CopyWorld* w = copyWorld(firebird);
    if (!w) {
        state.SkipWithError("no catalogue");
        return;
    }
    QSqlDatabase db = w->space->Connection();
    // Takes a block of n ids in one statement and returns its first. With the counter at 100 and n
    // = 2000, RETURNING gives 2100, so the block is 100 to 2099 and the counter stands at the next
    // free id. finish closes the statement before others run on the connection.
    const auto reserve = [&db](int n) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID+? RETURNING BOLD_ID"));
        q.addBindValue(n);
        q.exec();
        q.next();
        const int first = q.value(0).toInt() - n;
        q.finish();
        return first;
    };
    for (auto _ : state) {
        // One transaction around the whole copy; without it each of the thousands of inserts would
        // be committed on its own.
        db.transaction();
        // Prepared once and used for every new object: 1 sortament + 2,000 sizes + 12,000 values =
        // 14,001 runs. After each exec, addBindValue starts again at the first placeholder.
        QSqlQuery object(db);
        object.prepare(QStringLiteral("INSERT INTO BOLD_OBJECT(BOLD_ID,BOLD_TYPE) VALUES(?,?)"));
        const int id = reserve(1);
        object.addBindValue(id);
        object.addBindValue(18);
        object.exec();
        QSqlQuery sortament(db);
        sortament.prepare(
            QStringLiteral("INSERT INTO SORTAMENT (BOLD_ID,BOLD_TYPE,OBJECTID,NAME,PROCESSING,SHAPE,"
                           "GOST_SORT,OPTIONS,PARTOF) SELECT ?,BOLD_TYPE,?,NAME,-1,-1,-1,OPTIONS,PARTOF "
                           "FROM SORTAMENT WHERE BOLD_ID=?"));
        sortament.addBindValue(id);
        sortament.addBindValue(CreateGUIDName());
        sortament.addBindValue(w->sourceId);
        sortament.exec();
        QSqlQuery rows(db);
        // Has to be set before exec; it tells the driver that the rows are read once in order, so
        // they need not be cached for going back.
        rows.setForwardOnly(true);
        rows.prepare(
            QStringLiteral("SELECT BOLD_ID,ITEMVALUE,OPTIONS,ITEMKEY,HIDDEN FROM TYPOSIZEVALUE WHERE "
                           "SORTAMENT=? ORDER BY BOLD_ID"));
        rows.addBindValue(w->sourceId);
        rows.exec();
        std::vector<QVariantList> sizes;
        while (rows.next())
            sizes.push_back({rows.value(0), rows.value(1), rows.value(2), rows.value(3), rows.value(4)});
        // The rows are read to the end first, because their count is the size of the id block. Row
        // i then gets the id first + i, in the order of the old ids.
        const int first = reserve(int(sizes.size()));
        QSqlQuery size(db);
        size.prepare(
            QStringLiteral("INSERT INTO TYPOSIZEVALUE (BOLD_ID,BOLD_TYPE,ITEMVALUE,SORTAMENT,OPTIONS,ITEMKEY,"
                           "HIDDEN) VALUES(?,?,?,?,?,?,?)"));
        for (size_t i = 0; i < sizes.size(); ++i) {
            object.addBindValue(first + int(i));
            object.addBindValue(11);
            object.exec();
            // The order follows the column list of the insert. The old id in sizes[i][0] is not
            // written, and the new sortament's id takes the place of the source's.
            for (const QVariant& v : {QVariant(first + int(i)), QVariant(11), sizes[i][1], QVariant(id),
                                      sizes[i][2], sizes[i][3], sizes[i][4]})
                size.addBindValue(v);
            size.exec();
        }
        // Maps each old typo-size id to its new one, so that the values can be hung on the copies.
        // If the first old id is 501 and first is 9000, then 501 leads to 9000.
        QHash<int, int> owners;
        for (size_t i = 0; i < sizes.size(); ++i)
            owners.insert(sizes[i][0].toInt(), first + int(i));
        QSqlQuery values(db);
        values.setForwardOnly(true);
        values.prepare(
            QStringLiteral("SELECT PROPHAVINGOBJECT,BOLD_ID,BU_ORIGIN,BU_MIN,BU_MAX,FORMATTYPE,TEXTVALUE,"
                           "ENUMITEM,PROPDEF,OPTIONS,CONTEXT FROM PROPVALUE WHERE PROPHAVINGOBJECT IN "
                           "(SELECT BOLD_ID FROM TYPOSIZEVALUE WHERE SORTAMENT=?) ORDER BY "
                           "PROPHAVINGOBJECT,BOLD_ID"));
        values.addBindValue(w->sourceId);
        values.exec();
        std::vector<QVariantList> read;
        while (values.next()) {
            QVariantList r;
            // Column 0 is the old owner, column 1 the old id, and columns 2 to 10 are the nine
            // fields copied unchanged.
            for (int c = 0; c <= 10; ++c)
                r << values.value(c);
            read.push_back(r);
        }
        const int firstValue = reserve(int(read.size()));
        QSqlQuery value(db);
        value.prepare(
            QStringLiteral("INSERT INTO PROPVALUE (BOLD_ID,BOLD_TYPE,BU_ORIGIN,BU_MIN,BU_MAX,FORMATTYPE,"
                           "TEXTVALUE,ENUMITEM,PROPDEF,OPTIONS,CONTEXT,PROPHAVINGOBJECT) "
                           "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (size_t j = 0; j < read.size(); ++j) {
            object.addBindValue(firstValue + int(j));
            object.addBindValue(13);
            object.exec();
            value.addBindValue(firstValue + int(j));
            value.addBindValue(13);
            for (int c = 2; c <= 10; ++c)
                value.addBindValue(read[j][c]);
            // The owner is bound last, as PROPHAVINGOBJECT ends the column list: 2 + 9 + 1 = 12
            // placeholders. The lookup finds every owner, because the query chose only values of
            // this sortament's typo-size rows, all of which are in the map.
            value.addBindValue(owners.value(read[j][0].toInt()));
            value.exec();
        }
        db.commit();
    }
}

// The case table holds plain functions that take only the state, so each engine needs its own
// wrapper to fix the flag.
void copySortamentSQLite(benchmark::State& state) {
    copySortament(state, false);
}
void copyBareSQLite(benchmark::State& state) {
    copyBare(state, false);
}
void copySortamentFirebird(benchmark::State& state) {
    copySortament(state, true);
}
void copyBareFirebird(benchmark::State& state) {
    copyBare(state, true);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application is constructed, which is when Qt picks its platform. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world();
    RunTimes collector;
    // Both calls come before the run, since the copy benchmarks open their database sessions
    // during it.
    RegisterQorPatchClasses();
    TdmAdmin::Create();
    // Asked once and used twice, so that the Firebird cases and their ratio line appear together
    // or not at all.
    const bool firebird = testsupport::FirebirdServer::available();
    std::vector<std::pair<const char*, void (*)(benchmark::State&)>> cases = {
        {"tree_objects", treeObjects},
        {"tree_standard", treeStandard},
        {"copy_sortament_sqlite", copySortamentSQLite},
        {"copy_bare_sqlite", copyBareSQLite}};
    if (firebird) {
        cases.push_back({"copy_sortament_firebird", copySortamentFirebird});
        cases.push_back({"copy_bare_firebird", copyBareFirebird});
    }
    // Each case runs 3 x 3 = 9 times, and the collector keeps the fastest of the three
    // repetitions. The names given here are the keys by which the ratios below are looked up.
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(3)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n");
    // A ratio prints as 0.00 when its baseline has no time, for example when a benchmark filter
    // left it out.
    std::printf("material tree of %d groups x %d materials (two pairs each), expanded and shown / "
                "QStandardItemModel, both reading every row = %.2f (goal <= 3)\n",
                kGroups, kMaterials, collector.ratio("tree_objects", "tree_standard"));
    std::printf("CopySortament of %d typo-size rows x %d values on SQLite / bare QSqlQuery loop = %.2f (goal "
                "<= 1.5)\n",
                kCopyRows, kCopyValues, collector.ratio("copy_sortament_sqlite", "copy_bare_sqlite"));
    if (firebird)
        std::printf("CopySortament of %d typo-size rows x %d values on Firebird / bare QSqlQuery loop = %.2f "
                    "(goal <= 1.5)\n",
                    kCopyRows, kCopyValues, collector.ratio("copy_sortament_firebird", "copy_bare_firebird"));
    std::fflush(stdout);
    liteWorld.reset();
    serverWorld.reset();
    return 0;
}
