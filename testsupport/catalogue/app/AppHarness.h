#pragma once

#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/CommonUtilsDM.h"
#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QModelIndex>
#include <QTimer>
#include <gtest/gtest.h>

class TfrmClient;
class TSelElement;
class TSortamentMaterial;

// A session window for the tests: closes itself once shown when asked to.
class TTestClientForm : public TqorClientForm {
    Q_OBJECT
public:
    static inline bool CloseWhenShown = false;
    QString ExecuteSelect() override { return {}; }

protected:
    void showEvent(QShowEvent* event) override;
};

// Every test starts without an application object and ends by freeing the one it made.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TqorApplication* App();

    // The demo catalogue in the test's data folder (made once per executable) and config.xml naming it.
    static QString DemoCatalogue();
    // A session on a catalogue (a connection string), handed to the application.
    TObjectSpace* ConnectCatalogue(TqorApplication* app, const QString& connectionString);
    // A session on the demo catalogue, handed to the application.
    TObjectSpace* ConnectDemo(TqorApplication* app);

    TTestDialogService dialogs;
    // The program's shared pictures for the window tests (CatalogueWindowTest), made as the program's
    // start makes them (its data modules); freed at the end of the test.
    std::unique_ptr<TdmCommonUtils> pictures;
};

// The catalogue window of a session over a catalogue (the demo catalogue by default), shown and
// started from its design values, for the window tests. The tools are registered as at the program's
// start.
class CatalogueWindowTest : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the window on the catalogue of the connection string (empty: the demo catalogue).
    TfrmClient* OpenWindow(const QString& connectionString = {});
    // Shows a tree's tab and selects the node at a path of rows (children loaded on the way).
    QModelIndex SelectNode(const QString& tree, const QList<int>& rows);
    // Selects, in the sortament tree, the last pair of the catalogue that has instances; null when no
    // pair has any or the tree does not show it three levels down.
    TSortamentMaterial* SelectPairWithInstances();
    // The root folder of the open window's favourites, bound to its space and emptied; null when the
    // window has no favourites.
    TSelElement* EmptyFavouritesRoot();
    // The object of the class with the name in the open window's catalogue; null when there is none.
    template <class T> T* Named(const QString& name) {
        for (T* o : extentOf<T>(*space->GetSystem()))
            if (o->GetName() == name)
                return o;
        return nullptr;
    }
    template <class T> T* Named(const char* name) { return Named<T>(QString::fromUtf8(name)); }

    TqorApplication* app = nullptr;
    TObjectSpace* space = nullptr;
    TqorClient* session = nullptr;
    TfrmClient* form = nullptr;
};
