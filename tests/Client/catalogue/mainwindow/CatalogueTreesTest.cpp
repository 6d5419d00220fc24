// The six trees over the seeded catalogue: what each shows under the view flags, the pairs under
// technical-conditions documents, the order of names and the work done when a node expands.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QSignalSpy>
#include <QTabWidget>

namespace {

class CatalogueTreesTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        ASSERT_NE(OpenWindow(), nullptr);
    }
    // The node at a path of rows (children loaded on the way), as the tree expanding would.
    QModelIndex At(const QString& tree, const QList<int>& rows) {
        TcxBoldTreeView* view = form->Tree(tree);
        QAbstractItemModel* model = view->model();
        QModelIndex index;
        for (int r : rows) {
            if (index.isValid())
                view->expand(index);
            if (model->canFetchMore(index))
                model->fetchMore(index);
            index = model->index(r, 0, index);
        }
        return index;
    }
    // The texts of the children of a node (the roots for no rows).
    QStringList Children(const QString& tree, const QList<int>& rows = {}) {
        TcxBoldTreeView* view = form->Tree(tree);
        QAbstractItemModel* model = view->model();
        const QModelIndex parent = rows.isEmpty() ? QModelIndex() : At(tree, rows);
        if (parent.isValid())
            view->expand(parent);
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QStringList texts;
        for (int r = 0; r < model->rowCount(parent); ++r)
            texts << model->index(r, 0, parent).data().toString();
        return texts;
    }
    QStringList Descriptions(const QString& tree, const QList<int>& rows) {
        QAbstractItemModel* model = form->Tree(tree)->model();
        const QModelIndex parent = At(tree, rows);
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QStringList names;
        for (int r = 0; r < model->rowCount(parent); ++r)
            names << model->index(r, 0, parent).data(osys::ObjectTreeModel::DescriptionRole).toString();
        names.removeDuplicates();
        return names;
    }
    void Show(const QString& tree) { form->ShowSheet(form->Tree(tree)->parentWidget()); }
};

// Node texts, roots and order: one row per tree path.
TEST_F(CatalogueTreesTest, TextsAndOrder) {
    struct Case {
        const char* what;
        const char* tree;
        QList<int> rows;
        QStringList children;
    } cases[] = {
        {"documents tree roots in order",
         "btvGOST",
         {},
         {"Документы на материал", "Документы на сортамент", "Отраслевые стандарты"}},
        {"letter case ignored (Cyrillic)", "btvMaterial", {0, 1}, {"бронза БрАЖ9-4", "Д16", "ст10", "Ст3"}},
        {"a material's pairs name the sortament",
         "btvMaterial",
         {0, 0, 0},
         {"Круг горячекатаный ГОСТ 2590-2006", "Лист горячекатаный ГОСТ 19903-2015"}},
        {"a sortament's pairs name the material",
         "btvSortament",
         {0, 1},
         {"бронза БрАЖ9-4", "Д16", "Сталь 20 ГОСТ 1050-2013"}},
        {"processing: sortament's pairs name the material",
         "btvProcessing",
         {0, 0, 0},
         {"Сталь 20 ГОСТ 1050-2013"}},
        {"shape: sortament's pairs name the material",
         "btvShape",
         {0, 1, 0},
         {"бронза БрАЖ9-4", "Д16", "Сталь 20 ГОСТ 1050-2013"}},
        {"a material document lists materials", "btvGOST", {0, 0}, {"Сталь 20 ГОСТ 1050-2013"}},
        {"a material document's material names the sortament",
         "btvGOST",
         {0, 0, 0},
         {"Круг горячекатаный ГОСТ 2590-2006", "Лист горячекатаный ГОСТ 19903-2015"}},
        // ГОСТ 19903-2015 (the sheet's document) sorts before ГОСТ 2590-2006.
        {"a sortament document's sortament names the material",
         "btvGOST",
         {1, 0, 0},
         {"бронза БрАЖ9-4", "Д16", "Сталь 20 ГОСТ 1050-2013"}},
        // ГОСТ 1050-2013, the technical conditions of the demo's steel pairs, sorts first.
        {"the pairs' technical conditions list their sortaments",
         "btvGOST",
         {2, 0},
         {"Круг горячекатаный ГОСТ 2590-2006", "Лист горячекатаный ГОСТ 19903-2015"}},
        {"a TU document lists each sortament once",
         "btvGOST",
         {2, 1},
         {"Лист горячекатаный ГОСТ 19903-2015", "Пруток калиброванный ГОСТ 7417-75"}},
        {"under it only its own pairs", "btvGOST", {2, 1, 0}, {"бронза БрАЖ9-4", "Д16"}},
        {"its pair of another sortament", "btvGOST", {2, 1, 1}, {"Д16"}},
        {"the other TU document's pair", "btvGOST", {2, 2, 0}, {"Ст3"}},
        {"the external classifier shows nothing", "btvLegacy", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.tree);
        EXPECT_EQ(Children(c.tree, c.rows).join(" | ").toStdString(), c.children.join(" | ").toStdString());
    }
    // The first TU document's pairs stay its own after the other document's sortament expanded.
    form->Tree("btvGOST")->DisplayAll();
    EXPECT_EQ(Children("btvGOST", {2, 1, 1}), QStringList{"Д16"});
    EXPECT_EQ(Children("btvGOST", {2, 2, 0}), QStringList{"Ст3"});
}

// A material-document proxy lists materials only, a sortament-document proxy sortaments only.
TEST_F(CatalogueTreesTest, DocumentProxiesListTheirOwnKind) {
    Show("btvGOST");
    EXPECT_EQ(Descriptions("btvGOST", {0, 0}), QStringList{"Material"});
    EXPECT_EQ(Descriptions("btvGOST", {1, 0}), QStringList{"Sortament"});
    EXPECT_EQ(Descriptions("btvGOST", {2, 0}), QStringList{"SortamentTU"});
}

// The view flags: a group the applicability view hides takes its subtree along; a material shows
// only its visible pairs. (The demo's user has Сталь 20 with its round bar pair applicable.)
TEST_F(CatalogueTreesTest, ApplicabilityViewHidesGroupsAndPairs) {
    TUserConfig* config = space->GetCurrentConfig();
    struct Case {
        bool view;
        QList<int> rows;
        QStringList children;
    } cases[] = {
        {false, {}, {"Металлы", "Пластмассы"}},
        {false, {0}, {"Стали", "Цветные сплавы"}},
        {false, {0, 0, 0}, {"Круг горячекатаный ГОСТ 2590-2006", "Лист горячекатаный ГОСТ 19903-2015"}},
        {true, {}, {"Металлы"}},
        {true, {0}, {"Стали"}},
        {true, {0, 0}, {"Сталь 20 ГОСТ 1050-2013"}},
        {true, {0, 0, 0}, {"Круг горячекатаный ГОСТ 2590-2006"}},
        {false, {0, 0, 0}, {"Круг горячекатаный ГОСТ 2590-2006", "Лист горячекатаный ГОСТ 19903-2015"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        config->SetAbilityChecked(c.view);
        form->Tree("btvMaterial")->DisplayAll();
        EXPECT_EQ(Children("btvMaterial", c.rows).join(" | ").toStdString(),
                  c.children.join(" | ").toStdString());
    }
}

// Expanding in the documents tree sets the TU variable: the document itself, the document above a
// sortament, none outside the TU group.
TEST_F(CatalogueTreesTest, ExpandingSetsTheTechnicalConditionsVariable) {
    Show("btvGOST");
    osys::ReferenceHandle* tu = form->Gost_TUHandle();
    ASSERT_NE(tu, nullptr);
    TcxBoldTreeView* tree = form->Tree("btvGOST");
    const QModelIndex document = At("btvGOST", {2, 0});
    osys::Object* documentObject = tree->GetBoldProperties()->objectAt(document);
    tree->expand(document);
    EXPECT_EQ(tu->object(), documentObject);
    const QModelIndex sortament = At("btvGOST", {2, 0, 0});
    tree->expand(sortament);
    EXPECT_EQ(tu->object(), tree->GetBoldProperties()->objectAt(sortament.parent()));
    tree->expand(At("btvGOST", {0, 0}));
    EXPECT_EQ(tu->object(), nullptr);
}

// Expanding a material fetches its pairs and their sortaments in a number of statements that does
// not grow with the pairs.
TEST_F(CatalogueTreesTest, ExpandingAMaterialFetchesItsPairsInOnePass) {
    osys::persist::Persistence* persistence = space->SystemPersistence();
    ASSERT_NE(persistence, nullptr);
    int statements = 0;
    persistence->setStatementObserver([&](const QString&) { ++statements; });
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    auto expand = [&](const QList<int>& rows) {
        statements = 0;
        const QModelIndex material = At("btvMaterial", rows);
        tree->expand(material);
        for (int r = 0; r < tree->model()->rowCount(material); ++r)
            tree->model()->index(r, 0, material).data();
        return std::make_pair(tree->model()->rowCount(material), statements);
    };
    const auto one = expand({0, 1, 3});  // Ст3: one pair
    const auto two = expand({0, 1, 1});  // Д16: two pairs
    const auto more = expand({0, 0, 0}); // Сталь 20: two pairs, one of another sortament
    persistence->setStatementObserver({});
    EXPECT_EQ(one.first, 1);
    EXPECT_EQ(two.first, 2);
    EXPECT_LE(two.second, one.second);
    EXPECT_LE(more.second, one.second);
}

// The tree zone's location: in the documents tree under a TU document it carries the document.
TEST_F(CatalogueTreesTest, LocationUnderATechnicalConditionsDocument) {
    Show("btvGOST");
    TcxBoldTreeView* tree = form->Tree("btvGOST");
    mainwindow::TTreeViewZone* zone = form->TreeZone();
    struct Case {
        QList<int> rows;
        int kind;
        bool related;
    } cases[] = {{{0, 0, 0}, 3, false}, {{1, 0, 0}, 4, false}, {{2, 0, 0}, 5, true}, {{2, 0, 0, 0}, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringList([&] {
                         QStringList s;
                         for (int r : c.rows)
                             s << QString::number(r);
                         return s;
                     }())
                         .join('/')
                         .toStdString());
        tree->setCurrentIndex(At("btvGOST", c.rows));
        EXPECT_EQ(zone->GetLocationKind(), c.kind);
        std::unique_ptr<TLocationObject> location = zone->GetLocation();
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(location->Kind(), c.kind);
        osys::Object* document = tree->GetBoldProperties()->objectAt(At("btvGOST", {2, 0}));
        const auto& chain = location->Chain();
        EXPECT_EQ(std::find(chain.begin(), chain.end(), document) != chain.end(), c.related);
        EXPECT_FALSE(form->CurrentObjectBar()->PanelText(1).isEmpty());
    }
    tree->clearSelection();
    tree->setCurrentIndex({});
    EXPECT_EQ(zone->GetLocation(), nullptr);
}

} // namespace
