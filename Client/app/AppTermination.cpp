#include "Client/app/AppTermination.h"

#include "Client/base/CustomApplication.h"
#include "platform/system/TerminationSignal.h"

std::unique_ptr<QObject> InstallTerminationHandling(TCustomApplication* application) {
    auto link = std::make_unique<QObject>();
    platform::system::TerminationSignal& signal = platform::system::TerminationSignal::instance();
    if (!signal.install()) {
        if (ICustomTracerPtr tracer = application->Tracer())
            tracer->Trace(QStringLiteral("SIGTERM: the handler could not be installed"));
        return link;
    }
    QObject::connect(&signal, &platform::system::TerminationSignal::received, link.get(),
                     [application] { application->CloseOnTermination(); });
    return link;
}
