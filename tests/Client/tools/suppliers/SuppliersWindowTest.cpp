// The suppliers tool: the supplier tree and the product views of the current supplier, the zones'
// dependencies, the commands per view, edit mode and zone, the comment of the right product, linking
// and unlinking, the list or tree switch, edit mode and the settings.
#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/suppliers/Suppliers.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/common/ToolTestSupport.h"
#include "tests/Client/tools/suppliers/SuppliersFixture.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/BarCommands.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using tooltest::Column;
using tooltest::Focus;

namespace {

// The texts of a tree's nodes at the top level, or under the index.
QStringList Nodes(QAbstractItemModel* model, const QModelIndex& parent = {}) {
    // A model that fills its nodes on demand can report no rows before the fetch, so the children
    // are fetched first. IndexOf calls this function for that effect alone.
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    QStringList out;
    for (int row = 0; row < model->rowCount(parent); ++row)
        out << model->index(row, 0, parent).data().toString();
    return out;
}

QString CommentShown(TfrmSuppliers* w) {
    return w->Commentary->RichEdit->toPlainText();
}

// The user replaces the comment (as typing or pasting does, through the editor's cursor).
void Type(TfrmSuppliers* w, const QString& text) {
    // The cursor returned is a copy but works on the same document, so inserting over the
    // selection replaces the whole text as an ordinary edit.
    w->Commentary->RichEdit->selectAll();
    w->Commentary->RichEdit->textCursor().insertText(text);
}

// Each test gets its own seeded database file, a connected space and the content of
// SupplierContent in c. A test passes its steps to Open, which runs them inside the modal tool;
// what should hold after closing is checked on the model once Open has returned. Helpers such as
// AtSupplier and AtView bring the tool to a state and move the focus, since the active zone
// decides which commands are enabled.
class SuppliersWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        // The admin object outlives a single test, so it is created only when no earlier test has
        // done so.
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        InstallTreeElementLocator();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = SupplierContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
        // Tests replace entries of the global services with lambdas that capture their locals. The
        // copy kept here lets TearDown drop those lambdas before another test could call them.
        services = ClientServices();
    }
    void TearDown() override {
        // The hidden tool still refers to the space, so it has to go before the fixture's members
        // are destroyed.
        delete ExistingSuppliers();
        ClientServices() = services;
    }
    // Shows the tool on the fixture's space, or on the space passed as the third argument, and
    // runs act while it is open. The callback is set up before ShowSuppliers because that call
    // blocks. If no dialog appears, ran stays false and the test fails instead of passing with its
    // checks never run.
    void Open(std::function<void(TfrmSuppliers*)> act, TClientServices::TLocateCallback locate = {},
              TObjectSpace* on = nullptr) {
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmSuppliers*>(d);
                ASSERT_NE(w, nullptr);
                QCoreApplication::processEvents();
                act(w);
            },
            &ran);
        ShowSuppliers(on ? on : &space, std::move(locate));
        EXPECT_TRUE(ran);
    }
    // The supplier (or group) selected in the tree, the tree active.
    static void AtSupplier(TfrmSuppliers* w, osys::Object* element) {
        // The focus makes the tree the active zone; selecting a node alone would leave a product
        // view active. Handling the events afterwards lets the product views take over the new
        // supplier.
        Focus(w->Tree);
        w->Tree->ShowNode(w->Tree->LocateObject(element, false), false);
        QCoreApplication::processEvents();
    }
    // The product view shown and active (after choosing the supplier in the tree).
    static QWidget* AtView(TfrmSuppliers* w, int view) {
        // The arithmetic relies on the views being numbered from 0 as material list, material
        // tree, instance list, instance tree. The instance tree is 3: 3 / 2 opens page 1, the
        // instances, and 3 % 2 opens its sub-page 1, the tree. A new view inserted between them
        // would break this.
        w->ProductPages->setCurrentIndex(view / 2);
        QTabWidget* pages = view < spvInstanceList ? w->MaterialPages : w->InstancePages;
        pages->setCurrentIndex(view % 2);
        Focus(pages->currentWidget());
        return pages->currentWidget();
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the steps after it still
    // run.
    static void Enter(TfrmSuppliers* w) { ASSERT_TRUE(w->SetSuppliersEditMode(true)); }
    // The index of the node at a path of objects in a tree, the nodes on the way expanded.
    static QModelIndex IndexOf(TcxBoldTreeView* tree, const std::vector<osys::Object*>& path) {
        // Goes down one level per object, starting at the invisible root. An empty path gives the
        // invalid root index.
        QModelIndex parent;
        QAbstractItemModel* model = tree->model();
        for (osys::Object* object : path) {
            // Called only to fetch the children; the texts are not used.
            Nodes(model, parent);
            QModelIndex found;
            for (int row = 0; row < model->rowCount(parent); ++row)
                if (tree->NodeOf(model->index(row, 0, parent)).Object() == object)
                    found = model->index(row, 0, parent);
            if (!found.isValid()) {
                // The function returns a value, so ASSERT cannot be used here. The failure is
                // recorded and the invalid index goes back to the caller.
                ADD_FAILURE() << "no node " << SupplierContent::Display(object).toStdString();
                return {};
            }
            tree->expand(found);
            parent = found;
        }
        return parent;
    }
    // Selects the node at the path (the current node), and with it the nodes at the further paths.
    static void SelectInTree(TcxBoldTreeView* tree, const std::vector<osys::Object*>& path,
                             const std::vector<std::vector<osys::Object*>>& also = {}) {
        // The first path becomes the current node and the whole selection; the further paths are
        // added without moving the current node. The unlink tests need the two kept apart.
        tree->selectionModel()->setCurrentIndex(IndexOf(tree, path), QItemSelectionModel::ClearAndSelect);
        for (const auto& other : also)
            tree->selectionModel()->select(IndexOf(tree, other), QItemSelectionModel::Select);
        QCoreApplication::processEvents();
    }

    // The file is declared before the space, so the space is destroyed first and the database file
    // outlasts the connection to it.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    SupplierContent c;
    TClientServices services;
};

TEST_F(SuppliersWindowTest, ProductViewsShowTheSupplierOfTheTree) {
    Open([&](TfrmSuppliers* w) {
        EXPECT_EQ(Nodes(w->Tree->model()), (QStringList{"Поставщики"}));
        AtSupplier(w, c.works);
        EXPECT_EQ(w->CurrentSupplier(), c.works);
        // Names with "<" and "&" show as typed.
        EXPECT_EQ(w->Tree->currentIndex().data().toString(), "Завод <№1> & Ко");
        // The list is sorted by name, while the products were added as steel, brass, polyamide.
        // Other tests count on these rows: 0 is brass, 1 polyamide and 2 steel.
        EXPECT_EQ(Column(w->MaterialList, 0), (QStringList{"Латунь Л63", "Полиамид <ПА> & Ко", "Сталь 20"}));
        // Three of the four instances are supplied: round10, round20 and sheet2.
        EXPECT_EQ(Column(w->InstanceList, 1).size(), 3);
        EXPECT_EQ(Nodes(w->MaterialTree->model()), (QStringList{"Металлы", "Пластики"}));
        // Only the supplied metals under their group, bronze left out.
        EXPECT_EQ(Nodes(w->MaterialTree->model(), w->MaterialTree->model()->index(0, 0)),
                  (QStringList{"Латунь Л63", "Сталь 20"}));
        QAbstractItemModel* instances = w->InstanceTree->model();
        ASSERT_EQ(Nodes(instances), (QStringList{"Прокат"}));
        const QModelIndex rolled = instances->index(0, 0);
        ASSERT_EQ(Nodes(instances, rolled).size(), 2);
        // A sortament-material node shows its material; under it only the supplied instances.
        ASSERT_EQ(Nodes(instances, rolled), (QStringList{"Круг", "Лист"}));
        const QModelIndex sheet = instances->index(1, 0, rolled);
        ASSERT_EQ(Nodes(instances, sheet), (QStringList{"Латунь Л63"}));
        // The pair of sheet and brass has two instances, but sheet3 is not supplied, so one node
        // remains.
        EXPECT_EQ(Nodes(instances, instances->index(0, 0, sheet)).size(), 1);
        // A group clears the current supplier and empties the views.
        AtSupplier(w, c.plants);
        EXPECT_EQ(w->CurrentSupplier(), nullptr);
        EXPECT_EQ(w->MaterialList->topLevelItemCount(), 0);
        EXPECT_EQ(w->InstanceList->topLevelItemCount(), 0);
        EXPECT_TRUE(Nodes(w->MaterialTree->model()).isEmpty());
        EXPECT_TRUE(Nodes(w->InstanceTree->model()).isEmpty());
    });
}

// With the supplier tree active, the product views depend on it. Once a product view is active the
// tree has no dependants, and the description and the comment follow the product instead.
TEST_F(SuppliersWindowTest, DependenciesFollowTheActiveZone) {
    Open([&](TfrmSuppliers* w) {
        TSuppliersZonesManager* z = w->Zones();
        // The properties zone exists only when its panel has been registered, which another test
        // in this file does. The expected lists therefore take it in, at the front, just when it
        // is there.
        auto with = [z](std::vector<TCustomZone*> zones) {
            if (z->Properties)
                zones.insert(zones.begin(), z->Properties);
            return zones;
        };
        AtSupplier(w, c.works);
        EXPECT_EQ(z->ActiveZone(), z->Tree);
        EXPECT_EQ(z->Tree->Dependants(), with({z->Description, z->Product}));
        EXPECT_EQ(z->Description->Shown(), c.works);
        for (int view : {spvMaterialList, spvMaterialTree, spvInstanceList, spvInstanceTree}) {
            SCOPED_TRACE(view);
            AtView(w, view);
            EXPECT_EQ(w->ProductView(), view);
            EXPECT_EQ(z->ActiveZone(), z->Product);
            EXPECT_TRUE(z->Tree->Dependants().empty());
            EXPECT_EQ(z->Product->Dependants(), with({z->Description, z->Commentary}));
        }
    });
}

TEST_F(SuppliersWindowTest, CommandsFollowViewEditModeAndZone) {
    struct Row {
        const char* name;
        bool edit;
        // The flags after the view are the expected states in the order in which the loop below
        // checks them.
        int view; // -1: the supplier tree active
        bool newSupplier, inform, linkMaterial, unlinkMaterial, linkInstance, unlinkInstance, materialSwitch,
            productTreeCommands;
    };
    // The two tree rows come before the first call of AtView, so they see the product page the
    // window opens with, and expect the material switch there.
    const Row rows[] = {
        {"tree, view", false, -1, false, true, false, false, false, false, true, false},
        {"tree, edit", true, -1, true, true, false, false, false, false, true, false},
        {"material list, view", false, spvMaterialList, false, false, false, false, false, false, true,
         false},
        {"material list, edit", true, spvMaterialList, false, false, true, true, false, false, true, false},
        {"material tree, edit", true, spvMaterialTree, false, false, true, false, false, false, true, true},
        {"instance list, edit", true, spvInstanceList, false, false, false, false, true, true, false, false},
        {"instance tree, view", false, spvInstanceTree, false, false, false, false, false, false, false,
         true},
    };
    Open([&](TfrmSuppliers* w) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // All rows run in one window, so each sets its mode again, also back to view mode.
            w->SetSuppliersEditMode(row.edit);
            AtSupplier(w, c.works);
            if (row.view >= 0) {
                // A list gets its first product as the current row, a tree only a group. That is
                // why unlinking is enabled in the material list row and disabled in the material
                // tree row, though both are in edit mode, while linking is enabled in both.
                QWidget* view = AtView(w, row.view);
                if (auto* list = qobject_cast<QTreeWidget*>(view))
                    list->setCurrentItem(list->topLevelItem(0));
                else
                    SelectInTree(
                        static_cast<TcxBoldTreeView*>(view),
                        {row.view == spvMaterialTree ? static_cast<osys::Object*>(c.metals) : c.rolled});
            }
            // Visibility follows the edit mode alone; being enabled also needs the supplier tree
            // to be active. In the row "material list, edit" the command is thus visible but
            // disabled.
            EXPECT_EQ(w->ActionAddSupplier->isVisible(), row.edit);
            EXPECT_EQ(w->ActionAddSupplier->isEnabled(), row.newSupplier);
            EXPECT_EQ(w->ActionAddSupplierGroup->isEnabled(), row.newSupplier);
            EXPECT_EQ(w->ActionInformSupplier->isEnabled(), row.inform);
            EXPECT_EQ(w->ActionAddMaterial->isEnabled(), row.linkMaterial);
            EXPECT_EQ(w->ActionDeleteMaterial->isEnabled(), row.unlinkMaterial);
            EXPECT_EQ(w->ActionAddSortamentEx->isEnabled(), row.linkInstance);
            EXPECT_EQ(w->ActionDeleteSortamentEx->isEnabled(), row.unlinkInstance);
            // Just one of the two list or tree switches is visible at a time, the one for the
            // product page shown.
            EXPECT_EQ(w->ActionMaterialAsTreeView->isVisible(), row.materialSwitch);
            EXPECT_EQ(w->ActionSortamentExAsTreeView->isVisible(), !row.materialSwitch);
            EXPECT_EQ(w->ActionCollapseProductTreeView->isEnabled(), row.productTreeCommands);
            // This needs an active product view but neither edit mode nor a product: a group node
            // is enough.
            EXPECT_EQ(w->ActionInformProductElement->isEnabled(), row.view >= 0);
        }
    });
}

// The comment shown is that of the product's own link, though the link list runs in another order;
// an edited comment goes into that link when the product changes and when edit mode ends.
TEST_F(SuppliersWindowTest, CommentIsThatOfTheProductAndIsStoredIntoIt) {
    Open([&](TfrmSuppliers* w) {
        AtSupplier(w, c.works);
        auto* list = static_cast<QTreeWidget*>(AtView(w, spvMaterialList));
        // The fixture wrote each product's display name into its comment, so a comment taken from
        // a wrong link shows the wrong name. By position, row 0 (brass) would meet the comment of
        // steel, the first product added.
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            list->setCurrentItem(list->topLevelItem(row));
            EXPECT_EQ(CommentShown(w), "Комментарий: " + list->topLevelItem(row)->text(0));
        }
        // A material that is no product of the supplier has no comment.
        w->ProductPages->setCurrentIndex(0);
        w->MaterialPages->setCurrentIndex(1);
        Focus(w->MaterialTree);
        // The metals group stands in the tree but has no link to the supplier, so there is nothing
        // to show and nowhere to store a text.
        SelectInTree(w->MaterialTree, {c.metals});
        EXPECT_EQ(CommentShown(w), "");
        EXPECT_FALSE(w->Commentary->IsEditable());

        Enter(w);
        AtView(w, spvMaterialList);
        list->setCurrentItem(list->topLevelItem(2)); // steel
        ASSERT_TRUE(w->Commentary->IsEditable());
        Type(w, "Поставка & <сертификат>");
        // Moving to another row has to store the text typed for steel before the comment of brass
        // replaces it in the editor.
        list->setCurrentItem(list->topLevelItem(0)); // brass
        EXPECT_EQ(CommentShown(w), "Комментарий: Латунь Л63");
        Type(w, "Только листы");
        // The row does not change after the second text, so only the end of edit mode can store
        // it.
        w->ActionEditMode->trigger();
        EXPECT_FALSE(w->EditMode());
        EXPECT_FALSE(w->Commentary->IsEditable());
    });
    // Read from the model after the window has closed, so the texts must have reached the links
    // and not just the editor. The last branch shows that the four products left alone kept their
    // comments.
    for (TSupplierProduct* link : c.works->GetProductSupplierProduct()) {
        const QString text = GetDescriptionPlainText(link).trimmed();
        if (link->GetProduct() == c.steel)
            EXPECT_EQ(text, "Поставка & <сертификат>");
        else if (link->GetProduct() == c.brass)
            EXPECT_EQ(text, "Только листы");
        else
            EXPECT_EQ(text, "Комментарий: " + SupplierContent::Display(link->GetProduct()));
    }
}

// The service is replaced by a lambda that reports two choices per call, first bronze and steel,
// then bronze alone. The product shown must be that of the second report, although bronze was
// linked by then.
TEST_F(SuppliersWindowTest, LinkingMaterialsShowsTheLastOne) {
    std::vector<int> helpContexts;
    ClientServices().SelectMaterialOrGroup = [&](TObjectSpace*, TVodudoruDelectParams& record) {
        helpContexts.push_back(record.HelpContext);
        *record.Result = {c.bronze, c.steel};
        record.Callback(record);
        *record.Result = {c.bronze};
        record.Callback(record);
        return true;
    };
    Open([&](TfrmSuppliers* w) {
        Enter(w);
        AtSupplier(w, c.traders);
        for (int view : {spvMaterialList, spvMaterialTree}) {
            SCOPED_TRACE(view);
            AtView(w, view);
            ASSERT_TRUE(w->ActionAddMaterial->isEnabled());
            w->ActionAddMaterial->trigger();
            // The first report ended with steel, so finding bronze here proves that the later one
            // moved the selection.
            EXPECT_EQ(w->ProductObject(), c.bronze);
        }
        EXPECT_EQ(Column(w->MaterialList, 0), (QStringList{"Бронза", "Сталь 20"}));
    });
    // One entry per trigger: the list view and the tree view ask with the same help context.
    EXPECT_EQ(helpContexts, (std::vector<int>{40, 40}));
    // Two triggers report six objects in all, but only bronze and steel are distinct. Linking a
    // product again must not add it twice.
    EXPECT_EQ(c.traders->GetProduct().Count(), 2);
}

// The replaced service reports round10 and sheet3 through the callback and returns sheet3, the
// instance the tool must then show. The data pointer is handed back to the callback unchanged.
TEST_F(SuppliersWindowTest, LinkingInstancesShowsTheReturnedOne) {
    ClientServices().ShowSortamentExSelect =
        [&](TObjectSpace*, osys::Object*, std::function<void(void*, osys::Object*)> chosen, void* data) {
            chosen(data, c.round10);
            chosen(data, c.sheet3);
            return static_cast<osys::Object*>(c.sheet3);
        };
    Open([&](TfrmSuppliers* w) {
        Enter(w);
        AtSupplier(w, c.traders);
        for (int view : {spvInstanceList, spvInstanceTree}) {
            SCOPED_TRACE(view);
            AtView(w, view);
            ASSERT_TRUE(w->ActionAddSortamentEx->isEnabled());
            w->ActionAddSortamentEx->trigger();
            // On the second pass both instances are already linked, and sheet3 must still be found
            // and shown in the tree.
            EXPECT_EQ(w->ProductObject(), c.sheet3);
        }
        // In the tree the instance sits under its pair under its sortament.
        const TBoldTreeNode node = w->InstanceTree->GetSelected();
        EXPECT_EQ(node.Parent().Object(), c.sheetBrass);
        EXPECT_EQ(node.Parent().Parent().Object(), c.sheet);
    });
    // The callback ran four times, twice for each instance, and two links remain.
    EXPECT_EQ(c.traders->GetSortamentEx().Count(), 2);
}

// Each row opens a new window, selects nodes and unlinks. A selected group or sortament stands for
// the supplied products below it; a selected product stands for itself.
TEST_F(SuppliersWindowTest, UnlinkingTakesWhatTheSelectedNodesStandFor) {
    struct Row {
        const char* name;
        int view;
        std::vector<osys::Object*> current;             // the current node (a product)
        std::vector<std::vector<osys::Object*>> others; // further selected nodes
        std::vector<osys::Object*> gone;
        osys::Object* selectedAfter; // the node's object after (none: not checked)
    };
    // The rows build on one another, as the content is not rebuilt between them. The six products
    // shrink to 5, 3, 2 and 0. The metals in the second row stand for steel alone because the
    // first row has already unlinked brass, so changing the order means changing the expected
    // objects.
    const std::vector<Row> rows = {
        // Bronze below the group is no product: only the supplied metals go.
        {"one material", spvMaterialTree, {c.metals, c.brass}, {}, {c.brass}, c.metals},
        {"material group",
         spvMaterialTree,
         {c.plastics, c.polyamide},
         {{c.metals}},
         {c.polyamide, c.steel},
         nullptr},
        {"one instance",
         spvInstanceTree,
         {c.rolled, c.round, c.roundSteel, c.round20},
         {},
         {c.round20},
         c.roundSteel},
        // The sheet's third instance is no product.
        {"sortament",
         spvInstanceTree,
         {c.rolled, c.round, c.roundSteel, c.round10},
         {{c.rolled, c.sheet}},
         {c.round10, c.sheet2},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer has to be in place before the command asks its question inside the modal
        // window.
        dialogs.Answer(mrYes);
        const int before = c.works->GetProduct().Count();
        Open([&](TfrmSuppliers* w) {
            Enter(w);
            AtSupplier(w, c.works);
            AtView(w, row.view);
            TcxBoldTreeView* tree = row.view == spvMaterialTree ? w->MaterialTree : w->InstanceTree;
            SelectInTree(tree, row.current, row.others);
            QAction* unlink =
                row.view == spvMaterialTree ? w->ActionDeleteMaterial : w->ActionDeleteSortamentEx;
            ASSERT_TRUE(unlink->isEnabled());
            unlink->trigger();
            // In both rows that name an object, the parent still has another supplied child, so it
            // stays in the tree and takes the selection. After brass goes, for example, steel
            // keeps the metals group there.
            if (row.selectedAfter) {
                EXPECT_EQ(tree->GetCurrentObject(), row.selectedAfter);
            }
        });
        ASSERT_FALSE(dialogs.Asked().empty());
        // The questions of all rows collect in one list, so the last entry is the one of this row.
        EXPECT_EQ(dialogs.Asked().back().Text,
                  "Удалить связь производителя/поставщика с выделенными объектами?");
        for (osys::Object* o : row.gone)
            EXPECT_FALSE(c.works->GetProduct().Includes(o)) << SupplierContent::Display(o).toStdString();
        EXPECT_EQ(c.works->GetProduct().Count(), before - int(row.gone.size()));
        // Unlinking must remove the link objects too; a link left behind would make the two counts
        // differ.
        EXPECT_EQ(c.works->GetProductSupplierProduct().Count(), c.works->GetProduct().Count());
        // A tool that is only hidden would serve the next row with its old state, so it is deleted
        // here.
        delete ExistingSuppliers();
    }
}

// In a list the focused and the selected rows go, and the row after the focused one is shown.
TEST_F(SuppliersWindowTest, UnlinkingListRowsShowsTheNextRow) {
    dialogs.Answer(mrYes);
    Open([&](TfrmSuppliers* w) {
        Enter(w);
        AtSupplier(w, c.works);
        auto* list = static_cast<QTreeWidget*>(AtView(w, spvMaterialList));
        list->setCurrentItem(list->topLevelItem(0)); // brass
        // Adds polyamide to the selection while brass stays the current row.
        list->topLevelItem(1)->setSelected(true);    // polyamide
        // Ctrl+Space toggles the current row in Qt's extended selection: brass loses its selection
        // but keeps the focus. The command then meets a focused row and a different selected one,
        // and must take both.
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        w->ActionDeleteMaterial->trigger();
        EXPECT_EQ(Column(list, 0), (QStringList{"Сталь 20"}));
        // Brass and polyamide were rows 0 and 1, so the next row left is steel, and its comment
        // has to follow.
        EXPECT_EQ(w->ProductObject(), c.steel);
        EXPECT_EQ(CommentShown(w), "Комментарий: Сталь 20");
    });
    EXPECT_FALSE(c.works->GetProduct().Includes(c.brass));
    EXPECT_TRUE(c.works->GetProduct().Includes(c.steel));
}

// The command is triggered on a real product, so only the answer keeps the link. Both the list and
// the model are checked: three instances shown, six products in all.
TEST_F(SuppliersWindowTest, NoAnswerUnlinksNothing) {
    dialogs.Answer(mrNo);
    Open([&](TfrmSuppliers* w) {
        Enter(w);
        AtSupplier(w, c.works);
        auto* list = static_cast<QTreeWidget*>(AtView(w, spvInstanceList));
        list->setCurrentItem(list->topLevelItem(0));
        w->ActionDeleteSortamentEx->trigger();
        EXPECT_EQ(list->topLevelItemCount(), 3);
    });
    EXPECT_EQ(c.works->GetProduct().Count(), 6);
}

// Switching between list and tree must carry the product along, not just change the page. Each
// switch action works in both directions, as triggering the material one twice shows.
TEST_F(SuppliersWindowTest, ListOrTreeKeepsTheCurrentProduct) {
    Open([&](TfrmSuppliers* w) {
        AtSupplier(w, c.works);
        auto* list = static_cast<QTreeWidget*>(AtView(w, spvMaterialList));
        list->setCurrentItem(list->topLevelItem(2));
        w->ActionMaterialAsTreeView->trigger();
        EXPECT_EQ(w->ProductView(), spvMaterialTree);
        EXPECT_EQ(w->ProductObject(), c.steel);
        w->ActionMaterialAsTreeView->trigger();
        EXPECT_EQ(w->ProductView(), spvMaterialList);
        EXPECT_EQ(w->ProductObject(), c.steel);
        list = static_cast<QTreeWidget*>(AtView(w, spvInstanceList));
        // The row is looked up by its object, so the test does not depend on how the instance list
        // is sorted.
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (ObjectOfItem(list->topLevelItem(row)) == c.sheet2)
                list->setCurrentItem(list->topLevelItem(row));
        w->ActionSortamentExAsTreeView->trigger();
        EXPECT_EQ(w->ProductView(), spvInstanceTree);
        EXPECT_EQ(w->ProductObject(), c.sheet2);
    });
}

// Edit mode needs three things at once: a session that can write, the lock on the tool's resource
// and the right to change. Each row after the first takes away just one of them, so a failure
// names the condition that was missed.
TEST_F(SuppliersWindowTest, EditModeRows) {
    struct Row {
        const char* name;
        bool readOnly;
        // 0 grants the lock; 1 reports that it is taken.
        int resourceAnswer;
        bool right;
        bool editing;
    };
    const Row rows[] = {
        {"granted", false, 0, true, true},
        {"resource taken", false, 1, true, false},
        {"without the right", false, 0, false, false},
        {"read-only session", true, 0, true, false},
    };
    testsupport::CatalogueFile readOnlyFile(testsupport::CatalogueFile::Seeded);
    // Writes are refused before the space connects, so that the session is read-only from the
    // start.
    readOnlyFile.refuseWrites();
    testsupport::RecordingSpace readOnly;
    readOnly.SetConnectionStringSource([&] { return readOnlyFile.connectionString(); });
    ASSERT_TRUE(readOnly.ConnectDatabase());
    ASSERT_TRUE(readOnly.ReadOnly());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        space.resourceCalls.clear();
        space.lockResourceAnswer = row.resourceAnswer;
        // The dialog service keeps the questions of earlier rows, so the check below compares with
        // the count before this row.
        const size_t asked = dialogs.Asked().size();
        // The pointer lives to the end of the loop body, so the right is missing while the window
        // is open and returns before the next row.
        std::unique_ptr<testsupport::ScopedRights> rights;
        if (!row.right)
            rights = std::make_unique<testsupport::ScopedRights>(
                std::vector<testsupport::ScopedRights::TAsk>{{RightsRow(45).id, TdmAdmin::akChange}});
        Open(
            [&](TfrmSuppliers* w) {
                EXPECT_EQ(w->ActionEditMode->isVisible(), !row.readOnly);
                if (row.readOnly) {
                    EXPECT_EQ(w->StatusBar->PanelText(TfrmSuppliers::kModePanel), "Только чтение");
                }
                // In the read-only row the action is hidden, yet triggering it in code must not
                // start edit mode either.
                w->ActionEditMode->trigger();
                EXPECT_EQ(w->EditMode(), row.editing);
                // The window passes its mode on to the zones, so a zone left in the old mode shows
                // up here.
                for (TCustomZone* zone : w->Zones()->Zones().items())
                    EXPECT_EQ(zone->EditMode(), row.editing);
                EXPECT_EQ(w->ActionAddSupplierGroup->isVisible(), row.editing);
            },
            {}, row.readOnly ? &readOnly : nullptr);
        // No message of the window's own.
        EXPECT_EQ(dialogs.Asked().size(), asked);
        if (row.editing) {
            // Closing leaves edit mode and gives the resource back.
            EXPECT_FALSE(space.lockedResources.contains("tools.suppliers"));
            // The steps never leave edit mode themselves, so the second call can only come from
            // closing the window.
            ASSERT_EQ(space.resourceCalls.size(), 2u);
            EXPECT_EQ(space.resourceCalls[0].mode, 4);
            EXPECT_EQ(space.resourceCalls[1].what, "unlock resource");
        }
        if (row.readOnly) {
            // A read-only session must not even ask for the lock.
            EXPECT_TRUE(readOnly.resourceCalls.empty());
        }
        delete ExistingSuppliers();
    }
    space.lockResourceAnswer = 0;
}

// The tree's commands reach the wizard, the deletion flows and the definition catalogue through their
// slots: a new supplier in the group of the current node, selected afterwards; a group deleted in mode
// 3, a supplier with flags 15.
TEST_F(SuppliersWindowTest, TreeCommandsReachTheirSlots) {
    // Collects both kinds of deletion in one list, so that their order is checked as well. The
    // number is the mode for a group and the flags for a single object.
    std::vector<std::pair<osys::Object*, int>> deleted;
    osys::Object* wizardParent = nullptr;
    ClientServices().ShowSupplierWizard = [&](TObjectSpace*, osys::Object* supplier,
                                              const TNewObjectParams& params) {
        EXPECT_EQ(supplier, nullptr);
        EXPECT_EQ(params.Settings.Mode, dmAdd);
        wizardParent = params.Parent;
        // An existing supplier is returned as if the wizard had just created it, which lets the
        // test see that the tool selects whatever comes back.
        return static_cast<osys::Object*>(c.traders);
    };
    ClientServices().DeleteGroupWithCheck = [&](osys::Object* group, int mode, const auto&, void*) {
        deleted.emplace_back(group, mode);
        // The replaced deletion services remove nothing, so the plants group is still in the tree
        // for the later steps.
        return false;
    };
    ClientServices().DeleteObjectWithCheck = [&](osys::Object* object, int flags, const QString&) {
        deleted.emplace_back(object, flags);
        return false;
    };
    std::vector<int> domains;
    ClientServices().PropDefManager = [&](const TClientServices::TPropDefManagerArgs& args) {
        domains.push_back(args.domains);
        EXPECT_TRUE(args.editing);
    };
    Open([&](TfrmSuppliers* w) {
        Enter(w);
        AtSupplier(w, c.works);
        QTest::keyClick(w->Tree, Qt::Key_Insert);
        // The current node is a supplier, which cannot hold another one, so the new supplier goes
        // into the group of that node.
        EXPECT_EQ(wizardParent, c.plants);
        EXPECT_EQ(w->TreeObject(), c.traders);
        // The current node is now the supplier the wizard returned, so this deletion must take the
        // path for single objects, while the one on plants below takes the path for groups.
        QTest::keyClick(w->Tree, Qt::Key_Delete);
        AtSupplier(w, c.plants);
        QTest::keyClick(w->Tree, Qt::Key_Delete);
        w->ActionPropDefs->trigger();
    });
    EXPECT_EQ(deleted, (std::vector<std::pair<osys::Object*, int>>{{c.traders, 15}, {c.plants, 3}}));
    EXPECT_EQ(domains, std::vector<int>{16});
}

// "Свойства производителей/поставщиков..." opens the real catalogue on the supplier domain alone, with
// the tool's icon, the supplier help and the tool's edit mode.
TEST_F(SuppliersWindowTest, PropDefCatalogueTakesTheToolsIconAndHelp) {
    RegisterPropDefManager();
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    const QIcon icon(picture);
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        Open([&](TfrmSuppliers* w) {
            w->setWindowIcon(icon);
            if (edit)
                Enter(w);
            ASSERT_TRUE(w->ActionPropDefs->isEnabled());
            w->ActionPropDefs->trigger();
            TfrmPropDefManager* m = ExistingPropDefManager();
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->isVisible());
            // Copies of a QIcon share the cache key, so equal keys prove that the tool's own icon
            // was handed over and not one that merely looks the same.
            EXPECT_EQ(m->windowIcon().cacheKey(), icon.cacheKey());
            EXPECT_EQ(m->GetHelpContext(), 925);
            EXPECT_EQ(m->Settings().EditMode, edit);
            int tabs = 0;
            // Hidden tabs still count in count(), so the visible ones are counted singly.
            for (int i = 0; i < m->pc->count(); ++i)
                tabs += m->pc->isTabVisible(i) ? 1 : 0;
            EXPECT_EQ(tabs, 1);
            EXPECT_EQ(m->pc->currentIndex(), 4) << "the supplier domain";
            // Deleted so that the next round cannot find this catalogue again, with the edit mode
            // it was opened in.
            delete m;
        });
        delete ExistingSuppliers();
    }
}

// The catalogue window's properties panel as the tool docks it: tool bar, copy and paste and ordering
// only, no "Объект" column, supplier values pasted; showing withdraws the analog search, also when
// something offered it while the window was hidden.
TEST_F(SuppliersWindowTest, PropertiesPanelTakesTheToolsOptions) {
    RegisterPropertiesPanel();
    TfrmProperties* panel = nullptr;
    // The second round is the real test of the reset. The first ends by switching the analog
    // search on in the hidden panel, which turns the options from 50 into 114; opening the tool
    // again must bring back 50.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Open([&](TfrmSuppliers* w) {
            ASSERT_NE(w->Zones()->Properties, nullptr);
            panel = dynamic_cast<TfrmProperties*>(w->Zones()->Properties->GetControl());
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->ViewOptions, 50);
            EXPECT_TRUE(panel->tv->isColumnHidden(TfrmProperties::colPropHavingObject));
            EXPECT_EQ(panel->PasteDomains, QSet<int>{4});
            // isVisibleTo asks whether the widget would show if the panel did, so the result does
            // not depend on the panel itself being on screen.
            EXPECT_TRUE(panel->ToolBar->isVisibleTo(panel));
            EXPECT_FALSE(panel->pnButtons->isVisibleTo(panel));
            AtSupplier(w, c.works);
            EXPECT_EQ(panel->PropHavingObject(), c.works);
            EXPECT_FALSE(panel->ActionAnalogs->isVisible());
            Enter(w);
            EXPECT_TRUE(panel->ActionCopy->isVisible());
            EXPECT_TRUE(panel->ActionOrdering->isVisible());
            EXPECT_FALSE(panel->ActionChangeFilter->isVisible());
        });
        // The pointer is used after Open has returned, which works because closing hides the tool
        // and keeps its panel.
        ASSERT_NE(panel, nullptr);
        // Offered while hidden (the same window serves the next call).
        static_cast<IPropertiesPane*>(panel)->SetAnalogSearch(true);
        EXPECT_EQ(panel->ViewOptions, 50 | 64);
    }
}

// The nodes of the trees take the catalogue's pictures; a sortament-material node that of its
// material.
TEST_F(SuppliersWindowTest, PairNodesShowTheirMaterialsPicture) {
    Open([&](TfrmSuppliers* w) {
        AtSupplier(w, c.works);
        EXPECT_NE(w->Tree->GetSelected().ImageIndex(), -1);
        AtView(w, spvMaterialTree);
        // Kept to compare with the pair node in the other tree, which must show the same picture.
        const int steel = w->MaterialTree->NodeOf(IndexOf(w->MaterialTree, {c.metals, c.steel})).ImageIndex();
        EXPECT_NE(steel, -1);
        EXPECT_NE(w->MaterialTree->NodeOf(IndexOf(w->MaterialTree, {c.metals})).ImageIndex(), -1);
        AtView(w, spvInstanceTree);
        const TBoldTreeNode pair =
            w->InstanceTree->NodeOf(IndexOf(w->InstanceTree, {c.rolled, c.round, c.roundSteel}));
        EXPECT_EQ(pair.ImageIndex(), steel);
        // Asks for the picture the pair object would get by itself. It has to differ from that of
        // steel, or the equality checked before would hold even if the node ignored its material.
        TTreeNodeImage own;
        own.object = c.roundSteel;
        SetTreeNodeImage(own, false);
        EXPECT_NE(own.ImageIndex, steel) << "the pair's own picture would differ";
        EXPECT_NE(
            w->InstanceTree->NodeOf(IndexOf(w->InstanceTree, {c.rolled, c.round, c.roundSteel, c.round10}))
                .ImageIndex(),
            -1);
    });
}

// The locate callback passed to the tool receives the current product. It returns true, and the
// tool is then expected to hide by itself; the steps here do not close it.
TEST_F(SuppliersWindowTest, ShowingInTheCatalogueClosesTheTool) {
    QString located;
    // -1 marks that the callback has not run, so it cannot be mistaken for the flags expected at
    // the end.
    int flags = -1;
    Open(
        [&](TfrmSuppliers* w) {
            AtSupplier(w, c.works);
            auto* list = static_cast<QTreeWidget*>(AtView(w, spvMaterialList));
            list->setCurrentItem(list->topLevelItem(2));
            ASSERT_TRUE(w->ActionFindProductElement->isEnabled());
            w->ActionFindProductElement->trigger();
            EXPECT_FALSE(w->isVisible());
        },
        [&](const QString& text, int f) {
            located = text;
            flags = f;
            return true;
        });
    EXPECT_FALSE(located.isEmpty());
    EXPECT_EQ(flags, 7);
}

// Two switches are turned off and saved, and a new window has to take them over from the settings
// object. The tool bar switch is left alone and must stay on, which shows that loading does not
// turn everything off.
TEST_F(SuppliersWindowTest, SettingsSurviveClosingAndReopening) {
    auto* config = testsupport::Catalogue::make<TUserConfig>(*space.GetSystem());
    TFormSettings* settings = config->EnsureFormSettings(QStringLiteral("TfrmSuppliers"));
    Open([&](TfrmSuppliers* w) {
        w->ActionViewCommentary->setChecked(false);
        w->ActionShowFastSearch->setChecked(false);
        w->SaveSettings(settings);
    });
    // The default of -1 comes back when the value is missing, so a positive width proves that it
    // was written.
    EXPECT_GT(settings->ReadInteger(QStringLiteral("pnlRight.width"), -1), 0);
    // Without this the same window would open again and still hold the switches in memory.
    delete ExistingSuppliers();
    Open([&](TfrmSuppliers* w) {
        // The new window starts with the comment shown, so the change below can only come from
        // LoadSettings.
        EXPECT_TRUE(w->ActionViewCommentary->isChecked());
        w->LoadSettings(settings);
        EXPECT_FALSE(w->ActionViewCommentary->isChecked());
        EXPECT_FALSE(w->ActionShowFastSearch->isChecked());
        EXPECT_TRUE(w->ActionViewToolBar->isChecked());
        EXPECT_FALSE(w->CommentaryPanel->isVisible());
        EXPECT_FALSE(w->SearchBar->isVisible());
    });
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: the instance
// tree of a supplier with the comment of an instance.
TEST_F(SuppliersWindowTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    Open([&](TfrmSuppliers* w) {
        AtSupplier(w, c.works);
        AtView(w, spvInstanceTree);
        SelectInTree(w->InstanceTree, {c.rolled, c.round, c.roundSteel, c.round10});
        // Waiting runs the event loop, so that layout and painting are finished before the window
        // is grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(dir + "/suppliers.png"));
    });
}

// At the window's default size the quick search has a row of its own: its field and buttons are seen.
TEST_F(SuppliersWindowTest, TheSearchBarFitsTheDefaultSize) {
    Open([&](TfrmSuppliers* w) {
        QCoreApplication::processEvents();
        const testsupport::TBarCommands drawn = testsupport::BarCommands(w->SearchBar);
        // Comparing with an empty list instead of a size makes a failure print the names of the
        // commands that do not fit.
        EXPECT_EQ(drawn.outside, QStringList());
        // An empty bar would pass the check before, so one button that must be there is looked for
        // by name.
        EXPECT_TRUE(drawn.inside.contains(QStringLiteral("sbFastSearch_dbiLast")));
    });
}

} // namespace
