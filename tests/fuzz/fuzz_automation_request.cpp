// The automation requests as a client sends them: a request text run by the program's evaluator on a
// seeded catalogue. The oracle: a request the evaluator refuses (an error code in its reply) has
// changed nothing: no statement wrote, no object is left changed in the session, no undo step is open
// and every table of the file holds what it held. Each request runs a second time with the save refused
// by the persistence layer's fault switch: one that tried to save answers with an error, under the same
// oracle.
//
// The text: the first byte picks the request from the program's index of requests; then lines of
// "name=value" are its attributes, and a line that starts with a space is a child attribute of the
// attribute before it ("SearchConditions", "PropDef", "SortamentMaterial" read such lists). The
// requests that open a window for the user to answer are left out: a modal window waits for a user.
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/automation/CatalogueDigest.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class SilentClient : public IComRequestClient {
public:
    qint64 CallerWindow() const override { return 0; }
    void SetCallerWindow(qint64) override {}
    TAPIElements* APIElements() const override { return nullptr; }
    QWidget* CatalogueWindow() override { return nullptr; }
};

struct Catalogue {
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    QStringList statements;
    // Answers every message box as Escape would; made again now and then, as it records each box.
    std::unique_ptr<TTestDialogService> dialogs = std::make_unique<TTestDialogService>();
    int runs = 0;
    TObjectSpace space;
    SilentClient client;
    std::unique_ptr<TComRequestEvaluator> evaluator;
    std::vector<QString> topics;
};

Catalogue* catalogue = nullptr;

// A request that asks the user in a window of its own.
bool AsksInAWindow(const QString& name) {
    return name.contains(QLatin1String("Dialog")) ||
           (name.contains(QLatin1String("Select")) && name != QLatin1String("Selected") &&
            name != QLatin1String("AddToSelected")) ||
           name == QLatin1String("ObjectUpdate");
}

bool Writes(const QString& sql) {
    const QString head = sql.trimmed().left(6).toUpper();
    return head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") ||
           head == QLatin1String("DELETE");
}

[[noreturn]] void Fail(const char* what, const QString& topic) {
    std::fprintf(stderr, "refused request %s %s\n", qPrintable(topic), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: its clean-up at exit would reach the SQL module's statics, gone by then.
    new QApplication(*argc, *argv);
    RegisterQorPatchClasses();
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    RegisterComRequestTopics();
    InstallSortamentExServices();
    catalogue = new Catalogue;
    // Closed before the application goes at exit: the database connection must not outlive it.
    std::atexit([] {
        delete catalogue;
        catalogue = nullptr;
    });
    Catalogue& c = *catalogue;
    c.space.SetConnectionStringSource([&c] { return c.file.connectionString(); });
    if (!c.space.ConnectDatabase()) {
        std::fprintf(stderr, "the seeded catalogue does not open\n");
        std::abort();
    }
    c.space.SystemPersistence()->setStatementObserver([&c](const QString& sql) {
        if (Writes(sql))
            c.statements << sql;
    });
    c.evaluator = std::make_unique<TComRequestEvaluator>(&c.client, &c.space);
    for (const TComRequestCatalogueEntry& entry : ComRequestCatalogue())
        if (!AsksInAWindow(QString::fromUtf8(entry.Name)))
            c.topics.push_back(QString::fromUtf8(entry.Name));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Catalogue& c = *catalogue;
    const QString topic = c.topics[data[0] % c.topics.size()];
    TComRequestEvaluator& e = *c.evaluator;
    e.Request()->setTopic(topic);
    e.Request()->attributes()->clear();
    automation::Ptr<trelmo::IBOAttribute> last;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const bool child = line.startsWith(QLatin1Char(' '));
        const QString body = child ? line.mid(1) : line;
        const qsizetype equals = body.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? body : body.left(equals);
        const QString value = equals < 0 ? QString() : body.mid(equals + 1);
        // A window for the user would wait for an answer that never comes.
        if (name.compare(QLatin1String("ShowDialog"), Qt::CaseInsensitive) == 0)
            continue;
        if (child && last)
            last->attributes()->add(name, value);
        else
            last = e.Request()->attributes()->add(name, value);
    }

    if (++c.runs % 4096 == 0) {
        c.dialogs.reset();
        c.dialogs = std::make_unique<TTestDialogService>();
    }
    osys::ObjectSpace& system = *c.space.GetSystem();
    static const bool digests = qEnvironmentVariableIntValue("VD_FUZZ_NO_DIGEST") == 0;
    // Runs the request; answers whether it was refused (an error code in its reply), after checking
    // that a refused request changed nothing.
    const auto run = [&](const char* when) {
        c.statements.clear();
        const size_t dirty = automationtest::DirtyObjectCount(system);
        const QByteArray before =
            digests ? automationtest::CatalogueDigest(c.space.Connection()) : QByteArray();
        try {
            e.Evaluate();
        } catch (...) {
            // The caller gets the exception's text as the call's result; its reply is checked below.
            if (!e.Response()->attributes()->exists(QStringLiteral("errorcode")))
                e.Response()->setError(-1, QString());
        }
        const auto code = e.Response()->attributes()->find(QStringLiteral("errorcode"));
        if (!code || code->value().toInt() == 0)
            return false;
        const QString where = topic + QLatin1Char(' ') + QLatin1String(when);
        if (!c.statements.isEmpty())
            Fail(qPrintable(QStringLiteral("wrote: ") + c.statements.first()), where);
        if (automationtest::DirtyObjectCount(system) != dirty)
            Fail("left changed objects in the session", where);
        if (c.space.UndoManager() && c.space.UndoManager()->Level() != 0)
            Fail("left an undo step open", where);
        if (digests && automationtest::CatalogueDigest(c.space.Connection()) != before)
            Fail("changed the file", where);
        return true;
    };
    run("");
    // Once more with the database refusing its save (as a full disk would): a request that tried to
    // write must answer with an error and leave nothing written and nothing changed in the session.
    osys::persist::faults::refuseNextSave();
    const bool refused = run("with its save refused");
    const bool tried = osys::persist::faults::refused() > 0;
    osys::persist::faults::clear();
    if (tried && !refused)
        Fail("reported success with its save refused", topic);
    return 0;
}
