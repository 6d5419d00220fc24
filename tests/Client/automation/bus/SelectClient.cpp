// A client that opens the catalogue program's picker and waits in it: it unlocks its connection with
// the registered key, prints "selecting" and calls Select (modal); when the call returns it prints the
// result. Tests kill it while it waits, or read how quickly it was answered.
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "platform/trelmo/Provider.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        const automation::Dispatch provider(automation::createObject("Vodudorud.TrelmoProvider"));
        const QString key = platform::Registry::root(platform::RegistryRoot::CurrentUser)
                                .readString(QStringLiteral("Software\\Vornik\\Vodudorud\\Automation"),
                                            QStringLiteral("AccessKey"));
        QVariantList unlock{false, key, 1};
        provider.callRef(trelmo::dispid::provider::Select, unlock);
        out << "selecting\n";
        out.flush();
        QVariantList select{true, QString(), 0};
        const bool chosen = provider.callRef(trelmo::dispid::provider::Select, select).toBool();
        out << (chosen ? "chosen\n" : "false\n");
        return 0;
    } catch (const automation::Error& e) {
        out << "error: " << e.message() << "\n";
        return 2;
    }
}
