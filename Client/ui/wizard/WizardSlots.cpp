/*
 * Holds the one table of wizard services and reports those left empty: the first trace of a slot
 * name goes to the tracer, or to the Qt message log when none is set, and repeats are dropped
 * until the names are reset.
 */
#include "Client/ui/wizard/WizardSlots.h"

#include "Client/base/TracerIntf.h"

#include <QSet>

namespace {

struct SlotTraces {
    ICustomTracerPtr tracer;
    QSet<QString> traced;
};

SlotTraces& traces() {
    static SlotTraces t;
    return t;
}

} // namespace

TWizardSlots& WizardSlots() {
    static TWizardSlots instance;
    return instance;
}

void SetWizardSlotsTracer(ICustomTracerPtr tracer) {
    traces().tracer = std::move(tracer);
}

void TraceEmptyWizardSlot(const char* slot) {
    const QString name = QString::fromUtf8(slot);
    if (traces().traced.contains(name))
        return;
    traces().traced.insert(name);
    const QString line = QStringLiteral("Wizard driver: the slot %1 is empty").arg(name);
    if (traces().tracer)
        traces().tracer->Trace(line);
    else
        qInfo("%s", qPrintable(line));
}

void ResetEmptyWizardSlotTraces() {
    traces().traced.clear();
}
