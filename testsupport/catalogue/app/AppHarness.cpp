#include "testsupport/catalogue/app/AppHarness.h"

#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/LayerSlots.h"

#include <QCoreApplication>

void TTestClientForm::showEvent(QShowEvent* event) {
    TqorClientForm::showEvent(event);
    if (CloseWhenShown)
        QTimer::singleShot(0, this, [this] { close(); });
}

void AppTest::SetUp() {
    RegisterQorPatchClasses();
    // First, as scripts/run does: a program started earlier leaves a config.xml without a catalogue.
    DemoCatalogue();
    RegisterQorApplication();
    InstallLayerSlots();
    TCustomApplication::SetCommandLineComStarted(false);
    RegisterClientFormClass(nullptr);
    TTestClientForm::CloseWhenShown = false;
}

void AppTest::TearDown() {
    // A start that ended calls QCoreApplication::exit outside any event loop; the flag that leaves would
    // end every modal window of a later test at once. A loop that starts and ends clears it.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    FreeApplicationInstance();
    pictures.reset();
    TCustomApplication::SetCommandLineComStarted(false);
    TqorApplication::SetAdminLogin(nullptr);
    RegisterClientFormClass(nullptr);
}

TqorApplication* AppTest::App() {
    return dynamic_cast<TqorApplication*>(ApplicationInstance());
}

QString AppTest::DemoCatalogue() {
    // Made anew once per executable, so that the tests see the seed as it is now, and made as the demo
    // tool of scripts/run makes it (the seed with the demo's additions): the windows are tested on what
    // the demo user has.
    static const TDemoCatalogueResult made = [] {
        QFile::remove(DemoCataloguePath());
        return CreateDemoCatalogue(testsupport::CatalogueSeedFile(), testsupport::DemoAdditionsFile());
    }();
    EXPECT_TRUE(made.Ok) << made.Message.toStdString();
    return made.CataloguePath;
}

TObjectSpace* AppTest::ConnectCatalogue(TqorApplication* app, const QString& connectionString) {
    auto space = std::make_unique<TObjectSpace>();
    space->SetConnectionStringSource([connectionString] { return connectionString; });
    EXPECT_TRUE(space->ConnectDatabase());
    TObjectSpace* raw = space.get();
    app->SetObjectSpace(std::move(space));
    return raw;
}

TObjectSpace* AppTest::ConnectDemo(TqorApplication* app) {
    return ConnectCatalogue(app, QStringLiteral("Provider=SQLite;Data Source=") + DemoCatalogue());
}

void CatalogueWindowTest::SetUp() {
    AppTest::SetUp();
    // The window draws with the program's shared pictures, which the program's start makes.
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    // As the program's main block does: the catalogue window and the tools that fill its slots.
    RegisterCatalogueWindow();
    RegisterTools();
    RegisterFavorites();
    RegisterObjectAnalogs();
    app = App();
}

void CatalogueWindowTest::TearDown() {
    // The next test starts from empty slots and rows again, as a program that has not started.
    ClientServices() = TClientServices{};
    for (TEditorKind row : {TEditorKind::AdmElementEditor, TEditorKind::ClassificationNodeEditor,
                            TEditorKind::ClassificationLeafEditor})
        RegisterEditor(row, {});
    AppTest::TearDown();
}

TfrmClient* CatalogueWindowTest::OpenWindow(const QString& connectionString) {
    // The user of the program's start: the administration module grants the applicability switch.
    if (!TdmAdmin::Instance())
        TdmAdmin::Create().Login();
    space = connectionString.isEmpty() ? ConnectDemo(app) : ConnectCatalogue(app, connectionString);
    // A catalogue that did not open has no configuration to show a window over: the test stops here.
    if (!space || !space->GetCurrentConfig()) {
        ADD_FAILURE() << "the catalogue did not open: " << connectionString.toStdString();
        return nullptr;
    }
    // Each test starts from the window's design values and without the applicability view.
    if (TFormSettings* old = space->GetCurrentConfig()->GetFormSettings("TfrmClient"))
        old->deleteObject();
    space->GetCurrentConfig()->SetAbilityChecked(false);
    space->UpdateAbilityAction();
    session = new TqorClient(app, nullptr, nullptr);
    form = dynamic_cast<TfrmClient*>(session->CreateForm());
    EXPECT_NE(form, nullptr);
    if (form)
        form->show();
    QCoreApplication::processEvents();
    return form;
}

QModelIndex CatalogueWindowTest::SelectNode(const QString& treeName, const QList<int>& rows) {
    TcxBoldTreeView* tree = form->Tree(treeName);
    form->ShowSheet(tree->parentWidget());
    QAbstractItemModel* model = tree->model();
    QModelIndex index;
    for (int r : rows) {
        if (model->canFetchMore(index))
            model->fetchMore(index);
        index = model->index(r, 0, index);
    }
    tree->setCurrentIndex(index);
    QCoreApplication::processEvents();
    return index;
}

TSelElement* CatalogueWindowTest::EmptyFavouritesRoot() {
    TfrmFavorites* favorites = FavoritesOfClient(form);
    if (!favorites)
        return nullptr;
    favorites->SetObjectSpace(space);
    TSelElement* root = favorites->Root();
    while (root && root->GetParts().Count() > 0)
        (*root->GetParts().begin())->deleteObject();
    return root;
}

TSortamentMaterial* CatalogueWindowTest::SelectPairWithInstances() {
    TSortamentMaterial* pair = nullptr;
    for (TSortamentMaterial* p : extentOf<TSortamentMaterial>(*space->GetSystem()))
        if (p->GetSortamentEx().Count() > 0)
            pair = p;
    if (!pair)
        return nullptr;
    TcxBoldTreeView* tree = form->Tree("btvSortament");
    QAbstractItemModel* model = tree->model();
    auto rowsOf = [model](const QModelIndex& parent) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        return model->rowCount(parent);
    };
    QList<int> path;
    for (int i = 0; path.isEmpty() && i < rowsOf({}); ++i)
        for (int j = 0; path.isEmpty() && j < rowsOf(model->index(i, 0)); ++j)
            for (int k = 0; path.isEmpty() && k < rowsOf(model->index(j, 0, model->index(i, 0))); ++k)
                if (tree->GetBoldProperties()->objectAt(
                        model->index(k, 0, model->index(j, 0, model->index(i, 0)))) == pair)
                    path = {i, j, k};
    if (path.isEmpty())
        return nullptr;
    SelectNode("btvSortament", path);
    QCoreApplication::processEvents();
    return form->CurrentTree()->GetCurrentObject() == pair ? pair : nullptr;
}
