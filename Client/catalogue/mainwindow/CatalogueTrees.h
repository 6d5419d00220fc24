#pragma once

#include "Client/ui/TreeDeclarations.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QList>
#include <QString>
#include <functional>

namespace osys {
class SystemHandle;
namespace ocl {
class Variables;
}
} // namespace osys

// The declarations of the program's resource.
const QList<TCatalogueTreeDeclaration>& CatalogueTrees();

// The per-element filter of a list part: an element whose `visible` is false gives no element; a
// visible one gives the expression's result, evaluated with the variables the callback answers for
// that list (none: no variables).
std::function<osys::ocl::Result(osys::Object*, osys::Subscriber&)>
VisibleElementFilter(osys::SystemHandle* system, const QString& expression,
                     std::function<const osys::ocl::Variables*(osys::Subscriber& list)> variables = {});
