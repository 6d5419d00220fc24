// The catalogue window on a seeded catalogue of the Firebird test server.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QSqlDatabase>

using namespace testsupport;

// Each visible tab shows its trees' roots and its first group expands.
TEST_F(CatalogueWindowTest, OpensEachTabOnFirebird) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path = createFirebirdDatabase(QStringLiteral("catalogue_window"));
    {
        // The inner block ends the life of db before removeDatabase runs below. Qt warns and
        // leaves a connection's queries unusable if it is removed while a QSqlDatabase copy still
        // refers to it.
        openFirebirdConnection(QStringLiteral("catalogue_window_make"), path);
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("catalogue_window_make"));
        CreateSeededCatalogue(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("catalogue_window_make"));
    // The call with three strings fills %1 to %3 in one pass. Each later arg call takes the lowest
    // marker left, so the port must come before the path.
    ASSERT_NE(OpenWindow(QStringLiteral(
                             "Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
                             .arg(server.user, server.password, server.host)
                             .arg(server.port)
                             .arg(path)),
              nullptr);
    for (const char* name : {"btvMaterial", "btvSortament", "btvProcessing", "btvShape", "btvGOST"}) {
        SCOPED_TRACE(name);
        TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(name));
        form->ShowSheet(tree->parentWidget());
        QAbstractItemModel* model = tree->model();
        // Children are loaded on demand, so the roots here, and the first group's children below,
        // are fetched before they are counted. An unfetched parent could report 0 rows and fail
        // the test although the database holds data.
        if (model->canFetchMore({}))
            model->fetchMore({});
        ASSERT_GT(model->rowCount(), 0);
        const QModelIndex first = model->index(0, 0);
        tree->expand(first);
        if (model->canFetchMore(first))
            model->fetchMore(first);
        EXPECT_GT(model->rowCount(first), 0);
        EXPECT_FALSE(first.data().toString().isEmpty());
    }
    form->close();
}
