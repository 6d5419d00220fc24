// The catalogue window's material tree over 500 groups of 40 materials with two pairs each: built
// from the window's declarations (its per-element visibility filter and a colour by applicability),
// every group expanded and shown until painted, and every row's text and colour read, against a
// QStandardItemModel filled from the same objects by typed reads with the same texts, order and colours (of
// the rows shown: groups and materials) and the same view work, in the same run (offscreen). Prints the
// ratio.
#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/handles/Handles.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kGroups = 500;
constexpr int kMaterials = 40;

const QColor kAbilited(0, 0, 0);
const QColor kNotAbilited(128, 128, 128);

struct World {
    std::unique_ptr<testsupport::Catalogue> catalogue;
    std::unique_ptr<osys::SystemHandle> system;
    std::vector<TMaterialGroup*> groups;
};

World& world() {
    static World w = [] {
        World out;
        out.catalogue = std::make_unique<testsupport::Catalogue>();
        testsupport::Catalogue& c = *out.catalogue;
        TSortament* sortaments[2] = {c.named<TSortament>(QStringLiteral("Круг")),
                                     c.named<TSortament>(QStringLiteral("Лист"))};
        for (int g = 0; g < kGroups; ++g) {
            auto* group =
                c.named<TMaterialGroup>(QStringLiteral("Группа %1").arg(g, 3, 10, QLatin1Char('0')));
            out.groups.push_back(group);
            for (int m = 0; m < kMaterials; ++m) {
                auto* material = c.named<TMaterial>(QStringLiteral("Материал %1.%2").arg(g).arg(m));
                material->SetPartOf(group);
                material->SetAbility(m % 2);
                for (TSortament* s : sortaments)
                    testsupport::Catalogue::pair(s, material);
            }
        }
        out.system = std::make_unique<osys::SystemHandle>(c.ocl());
        return out;
    }();
    return w;
}

const TCatalogueTreeDeclaration& materialTree() {
    for (const TCatalogueTreeDeclaration& d : CatalogueTrees())
        if (d.name == QLatin1String("btvMaterial"))
            return d;
    throw std::runtime_error("no material tree");
}

void showUntilPainted(QTreeView& view) {
    view.resize(600, 800);
    view.show();
    view.viewport()->repaint();
}

// Every row's text and colour, groups and materials: the standard side makes them all, so the
// measured side reads them all too, not only the rows a paint asks for.
void readAllRows(QAbstractItemModel& model, benchmark::State& state) {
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

void expandRoots(QTreeView& view) {
    QAbstractItemModel* model = view.model();
    for (int r = 0; r < model->rowCount(); ++r)
        view.expand(model->index(r, 0));
}

void treeObjects(benchmark::State& state) {
    World& w = world();
    const TCatalogueTreeDeclaration& declaration = materialTree();
    for (auto _ : state) {
        TcxBoldTreeView view;
        QList<osys::NodeDescription> nodes = declaration.nodes;
        for (osys::NodeDescription& node : nodes) {
            for (int i = 0; i < node.parts.size(); ++i)
                if (declaration.filteredParts.contains(QStringLiteral("%1/%2").arg(node.name).arg(i)))
                    node.parts[i].onGetElement =
                        VisibleElementFilter(w.system.get(), node.parts[i].elementExpression);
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
        view.SetBoldHandle(w.system.get());
        expandRoots(view);
        showUntilPainted(view);
        // Both sides must show the same rows.
        QAbstractItemModel* model = view.model();
        readAllRows(*model, state);
        if (model->rowCount() != kGroups || model->rowCount(model->index(0, 0)) != kMaterials)
            state.SkipWithError("the declared tree does not show the groups and materials");
    }
}

void treeStandard(benchmark::State& state) {
    World& w = world();
    const auto byName = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    for (auto _ : state) {
        QStandardItemModel model;
        std::vector<TMaterialGroup*> groups = w.groups;
        std::sort(groups.begin(), groups.end(),
                  [&](TMaterialGroup* a, TMaterialGroup* b) { return byName(a->GetName(), b->GetName()); });
        for (TMaterialGroup* g : groups) {
            auto* item = new QStandardItem(g->GetName());
            std::vector<TMaterial*> materials;
            for (TAbsTreeElement* e : g->GetParts())
                if (auto* m = dynamic_cast<TMaterial*>(e))
                    materials.push_back(m);
            std::sort(materials.begin(), materials.end(), [&](TMaterial* a, TMaterial* b) {
                return byName(a->GetDisplayValue(), b->GetDisplayValue());
            });
            for (TMaterial* m : materials) {
                auto* child = new QStandardItem(m->GetDisplayValue());
                child->setForeground(m->GetAbilited() ? kAbilited : kNotAbilited);
                item->appendRow(child);
            }
            model.appendRow(item);
        }
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&model);
        expandRoots(view);
        showUntilPainted(view);
        readAllRows(model, state);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world();
    RunTimes collector;
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {{"tree_objects", treeObjects},
                                                                         {"tree_standard", treeStandard}};
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(3)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n");
    std::printf("material tree of %d groups x %d materials (two pairs each), expanded and shown / "
                "QStandardItemModel, both reading every row = %.2f (goal <= 3)\n",
                kGroups, kMaterials, collector.ratio("tree_objects", "tree_standard"));
    return 0;
}
