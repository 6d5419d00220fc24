#pragma once

#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QSize>
#include <QTemporaryDir>
#include <functional>

class QAction;
namespace osys {
class Object;
}

// The catalogue window of the program as a whole: every slot and service table filled as the program's
// start fills them, so the window docks its real panes (properties, related objects, typo-sizes,
// instances) and its commands open the real wizards, pickers, tools, search and analogs windows.
class ProgramWindowTest : public CatalogueWindowTest {
protected:
    void SetUp() override;
    // A copy of the demo catalogue of this test alone (what a test deletes stays in the copy); the
    // connection string to open it with OpenWindow; none, the test stopped, when the copy was not made.
    QString OwnDemoCatalogue();
    // The window on a copy of the demo catalogue of this test alone, in edit mode with its commands
    // updated, at the size (an invalid size: where its first show put it).
    // prepare, when given, first changes the copy (the catalogue file) the window then opens.
    TfrmClient* OpenEditing(const QSize& size, const std::function<void(const QString& file)>& prepare = {});
    // The window, in edit mode, on a catalogue of a Firebird server of the test's own (started here; the
    // test stops and starts it as a crash or a restart would); make: the catalogue on that server,
    // answering its connection string. Where the program would wait for a lost server it tries once
    // more at once, and its background tries stay out of the test's way. Null when it did not open.
    TfrmClient*
    OpenEditingOnOwnServer(const std::function<QString(const testsupport::FirebirdServer&)>& make);
    // The test's own server; null before OpenEditingOnOwnServer.
    testsupport::PrivateFirebirdServer* OwnServer() { return server_.get(); }
    // Starts the test's own server again once it was stopped and waits until the catalogue on it takes
    // an attachment (a server just started may answer on its port before that).
    void StartOwnServerAgain();
    // A copy of the demo catalogue (the same making as DemoCatalogue's, on a Firebird server, once per
    // executable) in a new database of the server; its connection string.
    static QString FirebirdDemoCatalogue(const testsupport::FirebirdServer& server);
    // The window's command of the name.
    QAction* A(const char* name);
    // Shows the object in its tree, as the window's look-up does, with the commands following.
    void ShowInTree(osys::Object* object);
    // Runs the window's command of the name, which must be enabled with the commands brought up to
    // date.
    void RunEnabled(const char* command);
    // Сталь 20's values made numbers as the value editor stores them, and copied to Д16 and Ст3, in one
    // saved block: the analogs the analogs window finds for it.
    void GiveSteel20Analogs();

private:
    QTemporaryDir folder_;
    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    QString ownDatabase_; // the path of the catalogue on the own server
};
