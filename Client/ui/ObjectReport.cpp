/*
 * Keeps one process-wide opener in a function-local static and forwards report requests to it; a
 * null object is dropped before the opener is consulted.
 */
#include "Client/ui/ObjectReport.h"

#include <QDebug>

namespace {
TObjectReportOpener& opener() {
    static TObjectReportOpener instance;
    return instance;
}
} // namespace

void SetObjectReportOpener(TObjectReportOpener value) {
    opener() = std::move(value);
}

void ShowObjectReport(osys::Object* object) {
    if (!object)
        return;
    if (!opener()) {
        qInfo().noquote() << QStringLiteral("ShowObjectReport: no report window installed");
        return;
    }
    opener()(object);
}
