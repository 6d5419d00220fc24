#pragma once

#include "platform/objectsystem/core/ObjectList.h"

#include <QString>
#include <QStringList>

namespace osys {
struct ClassInfo;
class ObjectSpace;
} // namespace osys

// The views of the catalogue database that say which objects the user may apply (and which take
// part in composites, gluings and couples). Only these names ever reach the database.
const QStringList& AbilityViewNames();

// The objects of the class whose ids the view returns ("SELECT BOLD_ID FROM <view>"), fetched at once,
// in the order the view returns them. A space without persistence gives an empty list. A name outside
// AbilityViewNames() raises std::invalid_argument; a failing query raises std::runtime_error.
osys::ObjectList LoadIdListFromView(osys::ObjectSpace& space, const osys::ClassInfo* cls,
                                    const QString& viewName);
