/*
 * Opens the catalogue window for tests over data a test may change freely: a copied SQLite file,
 * or a database on a Firebird server started for that test. The opening methods first obtain a
 * connection string, then open the window, and only then switch it to edit mode and refresh its
 * commands. The helpers after them work on that open form and its space, so a window has to be
 * open before they are called. The temporary folder, the server and the path of its database are
 * kept between calls, which lets a test start the same server again.
 */
#include "testsupport/catalogue/app/ProgramHarness.h"

#include "Client/app/AppMain.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"

#include <QAction>
#include <QCoreApplication>
#include <gtest/gtest.h>

void ProgramWindowTest::SetUp() {
    CatalogueWindowTest::SetUp();
    RegisterProgramParts();
}

QString ProgramWindowTest::OwnDemoCatalogue() {
    const QString copy = folder_.filePath(QStringLiteral("catalogue.db"));
    // QFile::copy does not overwrite, so a copy left by an earlier call in the same test would
    // make the next one fail.
    QFile::remove(copy);
    const QString demo = DemoCatalogue();
    if (!QFile::copy(demo, copy)) {
        // No catalogue to open: the test stops here rather than open a window over an empty file.
        [&] {
            // FAIL returns without a value, which only a void function allows; the lambda is that
            // function, and the outer one still has to return its empty string.
            FAIL() << "the demo catalogue " << demo.toStdString() << " was not copied to "
                   << copy.toStdString();
        }();
        return {};
    }
    // The copy takes over the permissions of its source, so a read-only demo file would give a
    // catalogue that cannot be edited.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QStringLiteral("Provider=SQLite;Data Source=") + copy;
}

TfrmClient* ProgramWindowTest::OpenEditing(const QSize& size,
                                           const std::function<void(const QString&)>& prepare) {
    const QString catalogue = OwnDemoCatalogue();
    if (catalogue.isEmpty())
        return nullptr;
    if (prepare) {
        // Everything after the first "Data Source=" is the file's path: "Provider=SQLite;Data
        // Source=/tmp/t/catalogue.db" gives "/tmp/t/catalogue.db".
        prepare(catalogue.section(QStringLiteral("Data Source="), 1));
        // A fatal assertion inside prepare only leaves prepare, so it is looked for here before a
        // window opens on a half-changed file.
        if (::testing::Test::HasFatalFailure())
            return nullptr;
    }
    if (!OpenWindow(catalogue))
        return nullptr;
    form->SetEditMode(true);
    form->UpdateCommands();
    if (size.isValid())
        form->resize(size);
    QCoreApplication::processEvents();
    return form;
}

TfrmClient* ProgramWindowTest::OpenEditingOnOwnServer(
    const std::function<QString(const testsupport::FirebirdServer&)>& make) {
    server_ = std::make_unique<testsupport::PrivateFirebirdServer>(folder_.path());
    server_->start();
    const QString connection = make(server_->server());
    // Cuts the host off at the first colon and keeps any later one: "localhost:/tmp/a.fdb" gives
    // "/tmp/a.fdb".
    ownDatabase_ = ConnectionStringValue(connection, QStringLiteral("Location")).section(QLatin1Char(':'), 1);
    if (!OpenWindow(connection))
        return nullptr;
    space->ReconnectAttempts = 2;
    space->ReconnectPauseMs = 0;
    space->ReconnectIntervalMs = 600000;
    form->SetEditMode(true);
    form->UpdateCommands();
    QCoreApplication::processEvents();
    return form;
}

void ProgramWindowTest::StartOwnServerAgain() {
    ASSERT_TRUE(server_);
    if (!server_->running())
        server_->start(ownDatabase_);
}

QString ProgramWindowTest::FirebirdDemoCatalogue(const testsupport::FirebirdServer& server) {
    // Made on the shared test server, whose file each test's server takes a copy of (made once: the
    // seed through the program's session takes a while on a server).
    struct TMade {
        QString path;
        ~TMade() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    };
    // Lives until the executable exits, when its destructor removes the file. An empty path means
    // that nothing has been made yet, so a failed making is tried again by the next call.
    static TMade made;
    if (made.path.isEmpty()) {
        const testsupport::FirebirdServer shared = testsupport::FirebirdServer::fromEnvironment();
        // The process id keeps executables that use the shared server at the same time from making
        // the same file.
        const QString path = testsupport::createFirebirdDatabase(
            shared, QStringLiteral("demo_%1").arg(QCoreApplication::applicationPid()));
        try {
            CreateDemoCatalogueFile(testsupport::firebirdConnectionString(shared, path),
                                    testsupport::CatalogueSeedFile(), testsupport::DemoAdditionsFile());
        } catch (...) {
            // made.path is not set yet, so the destructor would not remove this half-filled file.
            QFile::remove(path);
            throw;
        }
        made.path = path;
    }
    return testsupport::firebirdConnectionString(
        server, testsupport::copyFirebirdDatabase(server, QStringLiteral("catalogue"), made.path));
}

QAction* ProgramWindowTest::A(const char* name) {
    return form->Action(QString::fromLatin1(name));
}

void ProgramWindowTest::ShowInTree(osys::Object* object) {
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(object), 0));
    QCoreApplication::processEvents();
    form->TreeZone()->UpdateView();
    form->UpdateCommands();
}

void ProgramWindowTest::RunEnabled(const char* command) {
    // The enabled state is refreshed first, and asserted because triggering a disabled action does
    // nothing and the test would go on unaware.
    form->UpdateCommands();
    QAction* action = A(command);
    ASSERT_TRUE(action && action->isEnabled()) << command;
    action->trigger();
}

void ProgramWindowTest::GiveSteel20Analogs() {
    auto* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    TUndoManager* undo = space->UndoManager();
    undo->BeginChanges();
    for (TPropValue* value : steel20->GetPropValue()) {
        value->SetFormatType(1);
        // Both bounds take the original value, so 410 becomes the range 410 to 410. This comes
        // before the loop below, which creates the other materials' values from these.
        value->SetBu_Min(value->GetBu_Origin());
        value->SetBu_Max(value->GetBu_Origin());
    }
    for (const char* name : {"Д16", "Ст3"}) {
        auto* other = Named<TMaterial>(name);
        ASSERT_NE(other, nullptr) << name;
        for (TPropValue* value : steel20->GetPropValue())
            if (TPropValue* copy = TPropValue::CreateFrom(value, true))
                copy->SetPropHavingObject(other);
    }
    undo->CommitChanges();
}
