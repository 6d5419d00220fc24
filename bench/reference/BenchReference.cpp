// The deletion of a group without its window (DeleteGroupWithCheck, flags 0): 2,000 shapes in 20
// sub-groups, against deleting the same objects in a bare loop inside one undo block that is then
// committed, in the same run, on a SQLite catalogue. Each run deletes a tree built and saved anew
// (not timed). Prints the ratio of the fastest runs.
#include "Client/core/UndoManager.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "bench/CatalogueBench.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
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

} // namespace

int main(int argc, char** argv) {
    const auto app = bench::StartCatalogueBench(argc, argv);
    world();
    RunTimes collector;
    // One run each is short (about 0.1 s) next to the machine's changes of load: five rounds in turn.
    RunRepeated({{"delete_group_with_check", deleteGroupWithCheck}, {"bare_loop", bareLoop}}, 1, collector, 5);
    std::printf("\n");
    std::printf(
        "group deletion of %d shapes in %d sub-groups without its window / bare loop in one undo block = "
        "%.2f (goal <= 2)\n",
        kGroups * kShapes, kGroups, collector.ratio("delete_group_with_check", "bare_loop"));
    std::fflush(stdout);
    return 0;
}
