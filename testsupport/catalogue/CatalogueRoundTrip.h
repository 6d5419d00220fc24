#pragma once

#include "platform/objectsystem/model/Model.h"
#include "platform/objectsystem/persist/Mapping.h"

#include <QSqlDatabase>
#include <memory>

namespace testsupport {

// The check of a catalogue database: one new object of every concrete stored class (link classes
// through a pair of their ends), with nothing set, is saved through the object-system persistence and
// read back unchanged by a new session, without a trace line. Reports through gtest expectations.
void ExpectEveryStoredClassRoundTrip(QSqlDatabase db, const std::shared_ptr<const osys::Model>& model,
                                     const std::shared_ptr<const osys::persist::Mapping>& mapping);

} // namespace testsupport
