// The catalogue window's view rules of the late commands (categories, the external-classifier
// filters, selection and "show in"), the quick search from sortament rows of the documents tree and
// the refresh of a session that may only read, over the demo catalogue.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>

namespace {

using Args = TClientServices::TWindowArgs;

class ClientFormViewRulesTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        ClientServices() = TClientServices{};
        TcxBoldTreeView::SetDefaultNodeLocator({}, nullptr);
        CatalogueWindowTest::TearDown();
    }
    osys::ObjectSpace& System() { return *space->GetSystem(); }
    QAction* A(const char* name) { return form->Action(QString::fromLatin1(name)); }
    void ShowTree(const char* tree) {
        form->PageControl()->setCurrentWidget(form->Tree(QString::fromLatin1(tree))->parentWidget());
        QCoreApplication::processEvents();
    }
    osys::Object* Current() {
        return form->CurrentTree() ? form->CurrentTree()->GetCurrentObject() : nullptr;
    }
    template <class T> T* Named(const QString& name) {
        for (T* o : extentOf<T>(System()))
            if (o->GetName() == name)
                return o;
        return nullptr;
    }
    // Shows the tree and selects the node reached through the objects of a path from a root.
    bool SelectPath(const char* treeName, const QList<osys::Object*>& path) {
        ShowTree(treeName);
        TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(treeName));
        QAbstractItemModel* model = tree->model();
        QModelIndex index;
        for (osys::Object* object : path) {
            if (model->canFetchMore(index))
                model->fetchMore(index);
            QModelIndex found;
            for (int row = 0; row < model->rowCount(index) && !found.isValid(); ++row)
                if (tree->NodeOf(model->index(row, 0, index)).Object() == object)
                    found = model->index(row, 0, index);
            if (!found.isValid())
                return false;
            index = found;
        }
        tree->setCurrentIndex(index);
        QCoreApplication::processEvents();
        return tree->GetCurrentObject() == path.last();
    }
};

// ---- Enabling of the late commands -----------------------------------------------------------------

TEST_F(ClientFormViewRulesTest, CategoriesFiltersSelectionAndShowInByTabElementAndMode) {
    ASSERT_NE(OpenWindow(), nullptr);
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_TRUE(steel && steel->GetPartOf());
    auto* steels = dynamic_cast<TMaterialGroup*>(steel->GetPartOf());
    ASSERT_TRUE(steels);
    // A group without members is not managed by categories; a material outside the applicability
    // list is not abilited.
    auto* empty = static_cast<TMaterialGroup*>(System().create(QStringLiteral("MaterialGroup")));
    empty->SetName(QStringLiteral("Пустая группа"));
    empty->SetPartOf(steels);
    auto* hidden = static_cast<TMaterial*>(System().create(QStringLiteral("Material")));
    hidden->SetName(QStringLiteral("Неприменяемый"));
    hidden->SetAbility(0);
    hidden->SetPartOf(steels);
    ASSERT_FALSE(hidden->GetAbilited());
    ASSERT_FALSE(empty->GetCategoryManaged());
    ASSERT_TRUE(steels->GetCategoryManaged());
    TSortament* sortament = Named<TSortament>(QStringLiteral("Круг горячекатаный"));
    ASSERT_TRUE(sortament);
    // Only sortaments may be chosen by the automation client of the restricted rows.
    TAPIElements sortamentsOnly;
    sortamentsOnly.SetFlagAll(1, false);
    sortamentsOnly.FindByClass(QStringLiteral("Sortament"))->SetAvailable(true);

    enum : int { V = 1, E = 2 }; // visible, enabled
    struct Row {
        const char* what;
        const char* tree;
        osys::Object* element; // none: the selection is cleared
        bool editing, selecting, active, restricted;
        int categories, legacyFilters, select, showAt; // V|E of the command each
    };
    const Row rows[] = {
        {"material, editing, selecting", "btvMaterial", steel, true, true, true, false, V | E, 0, V | E,
         V | E},
        {"material, reading", "btvMaterial", steel, false, true, true, false, 0, 0, V | E, V | E},
        {"material, not selecting", "btvMaterial", steel, true, false, true, false, V | E, 0, 0, V | E},
        {"material, zone not active", "btvMaterial", steel, true, true, false, false, V | E, 0, V, V | E},
        {"material, class not allowed", "btvMaterial", steel, true, true, true, true, V | E, 0, V, V | E},
        // The execute right on unabilited materials is granted in this system.
        {"unabilited material", "btvMaterial", hidden, true, true, true, false, V | E, 0, V | E, V | E},
        {"group with members", "btvMaterial", steels, true, true, true, false, V | E, 0, V | E, V | E},
        {"empty group", "btvMaterial", empty, true, true, true, false, V, 0, V | E, V | E},
        {"sortament", "btvSortament", sortament, true, true, true, false, V, 0, V | E, 0},
        {"sortament, class allowed", "btvSortament", sortament, true, true, true, true, V, 0, V | E, 0},
        {"no selection", "btvMaterial", nullptr, true, true, true, false, V, 0, V, 0},
        {"external classifier", "btvLegacy", nullptr, true, true, true, false, V, V | E, V, 0},
        {"external classifier, reading", "btvLegacy", nullptr, false, true, true, false, 0, V | E, V, 0},
    };
    for (const bool filled : {true, false}) {
        ClientServices() = TClientServices{};
        int opened = 0;
        if (filled) {
            TClientServices& s = ClientServices();
            s.CategoriesManager = [&](const Args&) { return ++opened, false; };
            s.ApplyLegacyFilters = [&](const Args&) { return ++opened, false; };
            s.Glue = s.PairProperties = s.Coating = s.Composites = [&](const Args&) { ++opened; };
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << (filled ? ", slots filled" : ", slots empty"));
            form->SetApiElements(row.restricted ? &sortamentsOnly : nullptr);
            if (row.element) {
                TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(row.tree));
                ShowTree(row.tree);
                tree->DisplayAll();
                ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(tree, row.element, false));
                ASSERT_EQ(Current(), row.element);
            } else {
                ShowTree(row.tree);
                if (form->CurrentTree())
                    form->CurrentTree()->setCurrentIndex({});
            }
            form->SetEditMode(row.editing);
            A("ActionSelectExt")->setVisible(row.selecting);
            form->ZonesManager()->SetActiveZone(row.active ? form->TreeZone() : nullptr);
            form->TreeZone()->UpdateView();
            auto expect = [&](const char* name, int state, bool needsSlot, const char* caption) {
                SCOPED_TRACE(name);
                EXPECT_EQ(A(name)->isVisible(), bool(state & V));
                EXPECT_EQ(A(name)->isEnabled(), bool(state & E) && (filled || !needsSlot));
                EXPECT_EQ(A(name)->text(), QString::fromUtf8(caption));
            };
            expect("ActionCategoriesManager", row.categories, true, "Назначение категорий объектам...");
            expect("ActionWithPrototype", row.legacyFilters, false, "Показать только сопоставленные объекты");
            expect("ActionWithoutPrototype", row.legacyFilters, false,
                   "Показать только несопоставленные объекты");
            expect("ActionApplyLegacyFilters", row.legacyFilters, true, "Фильтры...");
            expect("Action1CInsert", 0, false, "");
            expect("ActionSelectExt", row.select, false, "Выбрать");
            expect("ActionShowAtToolGlue", row.showAt, true, "Склеиваемые материалы");
            expect("ActionShowAtToolPair", row.showAt, true, "Свойства пар материалов");
            expect("ActionShowAtToolCoating", row.showAt, true, "Покрытия");
            expect("ActionShowAtToolComposite", row.showAt, true, "Композиционные материалы");
        }
        // Enabling opens nothing.
        EXPECT_EQ(opened, 0);
    }
    form->SetApiElements(nullptr);
}

// ---- Quick search from the documents tree ----------------------------------------------------------

// A sortament under a sortament document starts at its document, a sortament under a TU document at
// that document; the documents are searched as one kind and the hit is shown in the documents tree.
TEST_F(ClientFormViewRulesTest, QuickSearchFromSortamentRowsOfDocuments) {
    ASSERT_NE(OpenWindow(), nullptr);
    TTreeExplorer* explorer = space->TreeExplorer();
    ASSERT_TRUE(explorer);
    explorer->SetMethod(0); // the hits begin with the pattern
    auto* box = form->findChild<QLineEdit*>("SearchBox");
    ASSERT_TRUE(box);
    TSortament* round = Named<TSortament>(QStringLiteral("Круг горячекатаный"));
    TSortament* bar = Named<TSortament>(QStringLiteral("Пруток калиброванный"));
    TGOST_SORT* roundDoc = Named<TGOST_SORT>(QStringLiteral("ГОСТ 2590-2006"));
    TGOST_TU* barDoc = Named<TGOST_TU>(QStringLiteral("ОСТ 1 90173-75"));
    TGOST_TU* otherTu = Named<TGOST_TU>(QStringLiteral("ОСТ 1 92020-82"));
    // The sheet's document, the sortament document before the round bar's in the tree.
    TGOST_SORT* sheetDoc = Named<TGOST_SORT>(QStringLiteral("ГОСТ 19903-2015"));
    ASSERT_TRUE(round && bar && roundDoc && barDoc && otherTu && sheetDoc);
    ASSERT_EQ(round->GetGost_SORT(), roundDoc);
    struct Row {
        const char* what;
        QList<osys::Object*> path;
        int kind;
        osys::Object* start;
        const char* pattern;
        const char* button;
        osys::Object* hit; // the start decides it: from the sortament itself the hit differs
    } rows[] = {
        {"sortament document",
         {roundDoc->GetPartOf(), roundDoc, round},
         4,
         roundDoc,
         "ГОСТ",
         "SearchBox_dbiPrior",
         sheetDoc},
        {"TU document", {barDoc->GetPartOf(), barDoc, bar}, 5, barDoc, "ОСТ 1", "SearchBox_dbiNext", otherTu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dialogs.Clear();
        ASSERT_TRUE(SelectPath("btvGOST", row.path));
        EXPECT_EQ(form->TreeZone()->GetLocationKind(), row.kind);
        EXPECT_EQ(form->QuickSearchStart(), row.start);
        box->setText(QString::fromUtf8(row.pattern));
        QAction* button = form->findChild<QAction*>(QString::fromLatin1(row.button));
        ASSERT_TRUE(button);
        button->setEnabled(true);
        button->trigger();
        EXPECT_EQ(form->CurrentTree(), form->Tree("btvGOST"));
        EXPECT_EQ(Current(), row.hit);
        EXPECT_TRUE(dialogs.Asked().empty());
    }
}

// ---- Explaining a hidden target ----------------------------------------------------------------------

// Every category is viewable here, but a checked category turns the filter on and hides what it does
// not hold: with the applicability view on as well, the explanation names the applicability first.
TEST_F(ClientFormViewRulesTest, CategoryFilterAndApplicabilityExplainedInOrder) {
    ASSERT_NE(OpenWindow(), nullptr);
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_TRUE(steel);
    auto* category = static_cast<TAdmCategory*>(System().create(QStringLiteral("AdmCategory")));
    category->SetName(QStringLiteral("Проверочная"));
    category->SetChecked(true);
    TUserConfig* config = space->GetCurrentConfig();
    ASSERT_TRUE(config->GetCategoriesFilterOn());
    config->SetAbilityChecked(true);
    const QString applicability = QStringLiteral("применяемости");
    const QString categories = QStringLiteral("фильтр по категориям");
    struct Row {
        const char* what;
        int ability;
        QStringList reasons; // in this order, and no other of the two
    } rows[] = {
        {"not applicable, outside the category", 0, {applicability, categories}},
        {"applicable, outside the category", 1, {categories}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dialogs.Clear();
        auto* material = static_cast<TMaterial*>(System().create(QStringLiteral("Material")));
        material->SetName(QStringLiteral("Скрытый"));
        material->SetAbility(row.ability);
        material->SetPartOf(steel->GetPartOf());
        form->Tree("btvMaterial")->DisplayAll();
        EXPECT_FALSE(form->LocateInCatalogue(GetObjectLocationText(material), 1));
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        const QString text = dialogs.MessageTexts()[0];
        int at = 0;
        for (const QString& reason : row.reasons) {
            const int found = text.indexOf(reason, at);
            EXPECT_GT(found, at) << reason.toStdString();
            at = std::max(at, found);
        }
        for (const QString& other : {applicability, categories})
            if (!row.reasons.contains(other))
                EXPECT_FALSE(text.contains(other)) << other.toStdString();
        material->deleteObject();
    }
    config->SetAbilityChecked(false);
    category->deleteObject();
}

// ---- Refresh of a session that may only read -------------------------------------------------------

// Nothing is written: the object made in memory is not saved, and the window comes back in read
// mode with its commands.
TEST_F(ClientFormViewRulesTest, RefreshOfAReadOnlySessionSavesNothing) {
    testsupport::CatalogueFile file(testsupport::CatalogueFile::Seeded);
    file.refuseWrites();
    ASSERT_NE(OpenWindow(file.connectionString()), nullptr);
    ASSERT_TRUE(space->ReadOnly());
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_TRUE(steel);
    TAbsTreeNode* group = steel->GetPartOf();
    const QString groupName = group->GetName();
    auto* fresh = static_cast<TMaterial*>(System().create(QStringLiteral("Material")));
    fresh->SetName(QStringLiteral("Несохраненный"));
    fresh->SetAbility(1);
    fresh->SetPartOf(group);
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    ShowTree("btvMaterial");
    tree->DisplayAll();
    ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(tree, fresh, false));
    ASSERT_EQ(Current(), fresh);
    form->SetEditMode(true);
    ASSERT_FALSE(form->IsEditing());
    // Opening a catalogue it may not write tells the user what it cannot bring in line (the units
    // without their file here); the reopening of the refresh tells that again and nothing more.
    const QStringList opening = dialogs.MessageTexts();
    dialogs.Clear();

    A("ActionRefreshSystem")->trigger();
    ASSERT_TRUE(space->GetSystem());
    // The catalogue read again from the file does not hold it.
    EXPECT_EQ(Named<TMaterial>(QStringLiteral("Несохраненный")), nullptr);
    // The deepest node still there: the group of the object (read again, a new instance).
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current(), Named<TMaterialGroup>(groupName));
    EXPECT_EQ(dialogs.MessageTexts(), opening);
    EXPECT_FALSE(form->IsEditing());
    EXPECT_FALSE(A("ActionEditMode")->isVisible());
    EXPECT_FALSE(A("ActionNewTreeLeaf")->isVisible());
    EXPECT_TRUE(form->StatusBar()->isEnabled());
    EXPECT_EQ(form->StatusBar()->PanelText(TfrmClient::spAccess), "Только чтение");
    EXPECT_TRUE(A("ActionRefreshSystem")->isEnabled());
    form->close();
}

} // namespace
