// The codifier window's tree with the incomplete groups shown over 500 groups of 40 coded materials
// each (every object incomplete: no codes assigned), against computing inComplete in a bare loop over
// the same objects and filling a QStandardItemModel with the same node texts.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "bench/CatalogueBench.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CodificationContent.h"

#include <QAction>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// The main function fills one empty catalogue through the object system, saves it, and then lets
// both measured functions read it through the shared space pointer. TreeNodes drives the real
// window by its action and counts the roots shown. BareNodes decides on the same roots itself, so
// its time is the floor the window is compared with. Connecting, filling and saving come before
// the first count and stay outside the timing.
constexpr int kGroups = 500;
constexpr int kObjects = 40;

// Not owned: it points at the session on main's stack, because a benchmark function is handed
// nothing but its State.
TObjectSpace* space = nullptr;

template <class T> T* Make(osys::ObjectSpace& s) {
    return static_cast<T*>(s.create(QString::fromUtf8(T::ClassName)));
}

void Fill(osys::ObjectSpace& s) {
    const testsupport::CodificationContent c = testsupport::CodificationContent::Build(s);
    for (int g = 0; g < kGroups; ++g) {
        auto* group = Make<TCodificationGroup>(s);
        group->SetName(QStringLiteral("Группа %1").arg(g));
        // The numbers run from 100 (g = 0) to 599 (g = 499). A code must not be empty, or
        // BareNodes would skip the group.
        group->SetCode(QStringLiteral("%1").arg(g + 100, 3, 10, QLatin1Char('0')));
        group->SetTemplate(c.rolled);
        for (int o = 0; o < kObjects; ++o) {
            auto* material = Make<TMaterial>(s);
            material->SetName(QStringLiteral("Материал %1-%2").arg(g).arg(o));
            auto* coded = Make<TCodificationObject>(s);
            coded->SetNativeObject(material);
            coded->SetCodificationGroup(group);
        }
    }
}

int TreeNodes() {
    TfrmCodification window(space);
    window.ActionShowIncompletes->trigger();
    window.TreeView->DisplayAll();
    // Called without a parent, rowCount gives the top-level rows only, which is what BareNodes
    // counts too.
    return window.TreeView->model()->rowCount();
}

int BareNodes() {
    QStandardItemModel model;
    for (TCodificationGroup* group : extentOf<TCodificationGroup>(*space->GetSystem())) {
        // Nested groups and groups without a code are no roots here. Fill makes neither kind, so
        // all 500 groups go on to the check.
        if (group->GetPartOf() || group->GetCode().isEmpty())
            continue;
        bool incomplete = false;
        // The call stands left of the ||, so all 40 objects are computed. With the operands
        // swapped, the loop would stop computing at the first incomplete object and the baseline
        // would do far less work.
        for (TCodificationObject* coded : group->GetCodificationObjects())
            incomplete = CodificationObjectIsIncomplete(coded) || incomplete;
        if (incomplete)
            model.appendRow(new QStandardItem(group->GetCode() + QStringLiteral(" - ") + group->GetName()));
    }
    return model.rowCount();
}

void TreeCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TreeNodes());
}
void BareCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(BareNodes());
}

} // namespace

int main(int argc, char** argv) {
    const auto app = bench::StartCatalogueBench(argc, argv);
    TTestDialogService dialogs;
    testsupport::CatalogueFile file(testsupport::CatalogueFile::Empty);
    TObjectSpace session;
    // The lambda holds the file by reference, so the file is declared before the session and
    // outlives it.
    session.SetConnectionStringSource([&] { return file.connectionString(); });
    if (!session.ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the catalogue: %s\n",
                     qPrintable(dialogs.MessageTexts().join('\n')));
        return 1;
    }
    space = &session;
    Fill(*session.GetSystem());
    session.SystemPersistence()->save();
    // One untimed run of each, whose counts show whether both sides found the same roots.
    const int nodes = TreeNodes(), bare = BareNodes();
    std::printf("incomplete roots in the tree: %d; bare: %d\n", nodes, bare);
    RunTimes collector;
    RunRepeated({{"tree", TreeCase}, {"tree_bare", BareCase}}, 2, collector);
    std::printf("\n");
    std::printf(
        "codifier tree with incompletes over %d groups of %d objects / bare loop and item model = %.2f "
        "(goal <= 3)\n",
        kGroups, kObjects, collector.ratio("tree", "tree_bare"));
    space = nullptr;
    return 0;
}
