// The deletion of a group without its window (DeleteGroupWithCheck, flags 0): 2,000 shapes in 20
// sub-groups, against deleting the same objects in a bare loop inside one undo block that is then
// committed, in the same run, on a SQLite catalogue. Each run deletes a tree built and saved anew
// (not timed). Prints the ratio of the fastest runs.
// The sortament-instance pane over 2,000 instances of one pair on one typo-size, scrolled from the
// first row to the last with a paint at each page (its pictures forgotten before each run, not timed),
// against drawing the same designation pictures into an image in a bare loop.
#include "Client/base/UndoManager.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/ui/grids/GridViews.h"
#include "bench/CatalogueBench.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QWindow>
#include <cstdio>

namespace {

constexpr int kGroups = 20;
constexpr int kShapes = 100;

struct World {
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TObjectSpace space;
    rc::TCustomRCManager modules;
    World() {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        if (!space.ConnectDatabase())
            throw std::runtime_error("the catalogue does not open");
        modules.Active = true;
        SetDeleteModuleManager(&modules);
    }
};

// Never destroyed: the object space must not outlive the application object at exit.
World& world() {
    static World* w = new World;
    return *w;
}

// The root group and everything under it, built and saved; the objects in the order the bare loop
// deletes them (the shapes, the sub-groups, the root).
TShapeGroup* build(std::vector<osys::Object*>& objects) {
    osys::ObjectSpace& s = *world().space.GetSystem();
    auto* root = testsupport::Catalogue::make<TShapeGroup>(s);
    root->SetName(QStringLiteral("Профили"));
    for (int g = 0; g < kGroups; ++g) {
        auto* group = testsupport::Catalogue::make<TShapeGroup>(s);
        group->SetName(QStringLiteral("Группа %1").arg(g));
        group->SetPartOf(root);
        for (int i = 0; i < kShapes; ++i) {
            auto* shape = testsupport::Catalogue::make<TShape>(s);
            shape->SetName(QStringLiteral("Профиль %1.%2").arg(g).arg(i));
            shape->SetPartOf(group);
            objects.push_back(shape);
        }
        objects.push_back(group);
    }
    objects.push_back(root);
    world().space.SystemPersistence()->save();
    return root;
}

void deleteGroupWithCheck(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<osys::Object*> objects;
        TShapeGroup* root = build(objects);
        state.ResumeTiming();
        if (!DeleteGroupWithCheck(root, 0))
            state.SkipWithError("the group was not deleted");
    }
}

void bareLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<osys::Object*> objects;
        build(objects);
        state.ResumeTiming();
        TUndoManager* undo = world().space.UndoManager();
        undo->BeginChanges();
        for (osys::Object* o : objects)
            if (!o->isDeleted())
                o->deleteObject();
        undo->CommitChanges();
    }
}

constexpr int kInstances = 2000;

// One pair with 2,000 instances on one typo-size, each designated by the sortament's name and its own
// item of an enumeration; the pane docked in a shown host, bound to the pair and the typo-size.
struct PaneWorld {
    QWidget host;
    TZonesManager manager{&host, nullptr};
    TfrmSortamentEx* pane = nullptr;
    QList<TSortamentEx*> instances;
    QFont font{QStringLiteral("DejaVu Sans"), 10};
    PaneWorld() {
        osys::ObjectSpace& s = *world().space.GetSystem();
        world().space.GetCurrentConfig()->SetAbilityChecked(false);
        auto* sortament = testsupport::Catalogue::make<TSortament>(s);
        sortament->SetName(QStringLiteral("Полоса"));
        auto* material = testsupport::Catalogue::make<TMaterial>(s);
        material->SetName(QStringLiteral("Сталь 20"));
        TSortamentMaterial* pair = testsupport::Catalogue::pair(sortament, material);
        auto* tu = testsupport::Catalogue::make<TGOST_TU>(s);
        auto* gost = testsupport::Catalogue::make<TGOST>(s);
        gost->SetName(QStringLiteral("ТУ 1"));
        tu->SetGost(gost);
        pair->SetGost_TU(tu);
        TDesignationPattern* pattern = EnsureDesignationPattern(tu);
        testsupport::Catalogue::clearFieldDefs(pattern);
        auto* def = testsupport::Catalogue::make<TPropDef>(s);
        def->SetName(QStringLiteral("Номер"));
        def->SetPropType(1);
        auto field = [&](int type, const QString& expression, TFieldDef* basedOn, int alignment) {
            auto* f = testsupport::Catalogue::make<TFieldDef>(s);
            const int position = pattern->GetFieldDef().Count();
            f->SetDesignationPattern(pattern);
            f->SetFieldType(type);
            f->SetExpression(expression);
            f->SetBasedOn(basedOn);
            f->SetAlignment(basedOn ? alignment : 0);
            f->SetNativeNumb(position);
            f->SetNumb(position);
            return f;
        };
        TFieldDef* name = field(0, QStringLiteral("6"), nullptr, 0);
        TFieldDef* line = field(4, {}, name, 1);
        field(1, {}, line, 2)->SetPropDef(def);
        field(3, QStringLiteral("ГОСТ"), line, 3);
        TTypoSizeValue* row = testsupport::FirstTypoSize(sortament);
        for (int i = 0; i < kInstances; ++i) {
            auto* item = testsupport::Catalogue::make<TPropDefEnumItem>(s);
            item->SetPropDef(def);
            item->SetItemValue(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
            auto* e = testsupport::Catalogue::make<TSortamentEx>(s);
            e->SetSortamentMaterial(pair);
            e->SetTypoSizeValue(row);
            e->SetOptions(i % 3);
            e->AddEnumPropValue(item);
            e->EnsureValidDesignation();
        }
        world().space.SystemPersistence()->save();
        RegisterSortamentExPane();
        auto* zone = dynamic_cast<TSortamentExZone*>(ClientServices().SortamentExZone(manager));
        pane = zone->Form();
        pane->SetObjectSpace(&world().space);
        host.resize(400, 600);
        zone->DockInto(&host);
        host.show();
        // Laid out and exposed before the first timed page: a window that was never exposed paints
        // nothing, and a run of the pane's cases alone (no other case turning the event loop first)
        // found no row painted.
        for (int i = 0; i < 200 && !(host.windowHandle() && host.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        pane->SetGridFont(font);
        pane->SetSortamentMaterial(pair);
        pane->SetTypoSizeValue(row);
        for (osys::Object* o : pane->SortamentExs())
            instances << static_cast<TSortamentEx*>(o);
        if (instances.size() != kInstances)
            throw std::runtime_error("the pane does not list the instances");
    }
};

PaneWorld& paneWorld() {
    static PaneWorld* w = new PaneWorld;
    return *w;
}

void paneScroll(benchmark::State& state) {
    PaneWorld& w = paneWorld();
    TcxBoldGridTableView* tv = w.pane->tv;
    for (auto _ : state) {
        state.PauseTiming();
        const int built = w.pane->PicturesBuilt();
        w.pane->SetGridFont(w.font); // forgets the pictures
        tv->scrollToTop();
        state.ResumeTiming();
        const int page =
            std::max(1, tv->viewport()->height() / std::max(1, tv->verticalHeader()->defaultSectionSize()));
        // Page by page, each page painted at once.
        for (int first = 0; first < tv->GetRecordCount(); first += page) {
            tv->scrollTo(tv->model().index(first, TfrmSortamentEx::colName),
                         QAbstractItemView::PositionAtTop);
            tv->viewport()->repaint();
        }
        state.PauseTiming();
        const bool everyRow = w.pane->PicturesBuilt() - built >= kInstances;
        state.ResumeTiming();
        if (!everyRow) {
            state.SkipWithError("not every row was painted");
            break;
        }
    }
}

void barePictures(benchmark::State& state) {
    PaneWorld& w = paneWorld();
    QImage page(w.pane->tv->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int height = w.pane->tv->verticalHeader()->defaultSectionSize();
    for (auto _ : state) {
        QPainter painter(&page);
        int y = 0;
        for (TSortamentEx* e : w.instances) {
            e->BackGround = Qt::white;
            e->Font = &w.font;
            const QImage picture = BuildDesignationBitmap(e, Qt::black);
            e->Font = nullptr;
            if (y + height > page.height())
                y = 0;
            painter.drawImage(QPoint(4, y), picture);
            y += height;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto app = bench::StartCatalogueBench(argc, argv);
    world();
    paneWorld();
    RunTimes collector;
    // One run each is short (about 0.1 s) next to the machine's changes of load: five rounds in turn.
    RunRepeated({{"delete_group_with_check", deleteGroupWithCheck},
                 {"bare_loop", bareLoop},
                 {"instance_pane_scroll", paneScroll},
                 {"bare_designation_pictures", barePictures}},
                1, collector, 5);
    std::printf("\n");
    std::printf(
        "group deletion of %d shapes in %d sub-groups without its window / bare loop in one undo block = "
        "%.2f (goal <= 2)\n",
        kGroups * kShapes, kGroups, collector.ratio("delete_group_with_check", "bare_loop"));
    std::printf(
        "instance pane over %d instances scrolled first to last, a paint per page / bare loop drawing the "
        "same designation pictures = %.2f (goal <= 2)\n",
        kInstances, collector.ratio("instance_pane_scroll", "bare_designation_pictures"));
    std::fflush(stdout);
    return 0;
}
