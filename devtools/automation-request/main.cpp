// automation-request: sends one request to a request provider and prints the response's XML text.
//
//   automation-request [--unlock MASK] [--hold] CLASS TOPIC [NAME=VALUE ...]
//
// CLASS is the provider's ProgID or "{class id}" as registered (in-process library or bus server).
// --unlock MASK first opens the connection for the call kinds of MASK (8 for requests): the access key
// is read from the user's registry (Software\Vornik\Vodudorud\Automation, AccessKey, written by
// `vodudorud --register`) and passed to Select; it is never printed.
// --hold readies the call (the connection made and unlocked, the request filled), prints "ready" and
// sends it when a line arrives on standard input: tests send several clients' calls at a moment of
// their choosing.
// Exit status: 0 when the response carries no error, 1 when it carries one (code and text go to
// stderr), 2 when the call itself fails.
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "platform/trelmo/Provider.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

// Where the catalogue program's registration keeps the key of its automation connections.
const QString accessKeyPath = QStringLiteral("Software\\Vornik\\Vodudorud\\Automation");
const QString accessKeyName = QStringLiteral("AccessKey");

int run(QStringList args) {
    using namespace automation;
    namespace pid = trelmo::dispid::provider;
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool unlock = false;
    qint32 mask = 0;
    if (!args.isEmpty() && args.first() == QLatin1String("--unlock")) {
        bool ok = false;
        mask = args.value(1).toInt(&ok);
        if (!ok) {
            err << "--unlock needs a number (the call kinds to open)\n";
            return 2;
        }
        unlock = true;
        args = args.mid(2);
    }
    const bool hold = !args.isEmpty() && args.first() == QLatin1String("--hold");
    if (hold)
        args = args.mid(1);
    if (args.size() < 2) {
        err << "usage: automation-request [--unlock MASK] [--hold] CLASS TOPIC [NAME=VALUE ...]\n";
        return 2;
    }
    try {
        const Dispatch provider(createObject<IDispatch>(args[0]));
        if (unlock) {
            const QString key = platform::Registry::root(platform::RegistryRoot::CurrentUser)
                                    .readString(accessKeyPath, accessKeyName);
            if (key.isEmpty()) {
                err << "no access key registered (run the program with --register)\n";
                return 2;
            }
            QVariantList selectArgs{false, key, mask};
            provider.callRef(pid::Select, selectArgs);
        }
        const Dispatch request = provider.callObject(pid::GetRequest);
        request.put(trelmo::dispid::request::Topic, args[1]);
        const Dispatch attributes = request.getObject(trelmo::dispid::request::Attributes);
        for (const QString& pair : args.mid(2)) {
            const qsizetype eq = pair.indexOf('=');
            if (eq <= 0) {
                err << "not NAME=VALUE: " << pair << "\n";
                return 2;
            }
            attributes.call(trelmo::dispid::attributes::Add, {pair.left(eq), pair.mid(eq + 1)});
        }
        if (hold) {
            out << "ready\n";
            out.flush();
            QTextStream(stdin).readLine();
        }
        provider.call(pid::Execute);
        const Dispatch response = provider.callObject(pid::GetResponse);
        out << response.get(trelmo::dispid::response::XML).toString() << "\n";
        out.flush();

        const Dispatch responseAttributes = response.getObject(trelmo::dispid::response::Attributes);
        const Dispatch code = responseAttributes.getObject(trelmo::dispid::attributes::Find, {"errorcode"});
        if (!code.isNull() && code.get(trelmo::dispid::attribute::AsInteger).toInt() != 0) {
            const Dispatch message =
                responseAttributes.getObject(trelmo::dispid::attributes::Find, {"errormessage"});
            err << code.get(trelmo::dispid::attribute::Value).toString() << ": "
                << (message.isNull() ? QString() : message.get(trelmo::dispid::attribute::Value).toString())
                << "\n";
            return 1;
        }
        return 0;
    } catch (const Error& e) {
        err << QStringLiteral("0x%1: ").arg(QString::number(quint32(e.code()), 16).toUpper()) << e.message()
            << "\n";
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
