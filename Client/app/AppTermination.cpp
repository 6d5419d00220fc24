#include "Client/app/AppTermination.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/EndingUnasked.h"
#include "Client/base/Waiting.h"
#include "platform/system/TerminationSignal.h"

#include <QTimer>

namespace {

// The signal come while an act waits for the database (its wait window painting, or its wait just ended
// by the signal): the wait ends by itself on the signal, and the answer follows once the act is done (a
// timer: the waits paint without timers), never inside it, with no question for anyone. Until then the
// act gives up whatever it tries next, untold.
void Answer(TCustomApplication* application, QObject* context) {
    if (!WaitForm() && !platform::system::endingSignalEndedAWait()) {
        application->CloseOnTermination();
        return;
    }
    platform::system::noteEndedWait(true);
    QTimer::singleShot(1, context, [application] {
        platform::system::noteEndedWait(false);
        const TEndingUnasked unasked(true);
        application->CloseOnTermination();
    });
}

} // namespace

std::unique_ptr<QObject> InstallTerminationHandling(TCustomApplication* application) {
    auto link = std::make_unique<QObject>();
    platform::system::TerminationSignal& signal = platform::system::TerminationSignal::instance();
    if (!signal.install()) {
        if (ICustomTracerPtr tracer = application->Tracer())
            tracer->Trace(QStringLiteral("SIGTERM: the handler could not be installed"));
        return link;
    }
    QObject* context = link.get();
    QObject::connect(&signal, &platform::system::TerminationSignal::received, context,
                     [application, context] { Answer(application, context); });
    // An answer the link's end dropped is no longer waited for.
    QObject::connect(context, &QObject::destroyed, [] { platform::system::noteEndedWait(false); });
    return link;
}
