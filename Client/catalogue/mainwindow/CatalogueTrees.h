#pragma once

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

// The declarations of the six catalogue trees, kept as data in one resource: each tree's root parts
// and node descriptions with their expressions as written (a "\r" is a carriage return, as in the
// OCL the catalogue's other declarations use).
struct TCatalogueTreeDeclaration {
    QString name;     // the tree's object name (btvMaterial, ...)
    int kind = -1;    // the tab kind (location kind)
    QString renderer; // bsrMaterial, ...; empty: none
    QString variable; // the OCL variable the tree's expressions use; empty: none
    QList<osys::ListPart> roots;
    QList<osys::NodeDescription> nodes;
    // Names "<node>/<part index>" of the list parts the window filters per element.
    QStringList filteredParts;
};

// Reads a declaration file; throws std::runtime_error with a Russian message for a broken file.
QList<TCatalogueTreeDeclaration> ReadCatalogueTrees(const QByteArray& json);
// The declarations of the program's resource.
const QList<TCatalogueTreeDeclaration>& CatalogueTrees();

// The per-element filter of a list part: an element whose `visible` is false gives no element; a
// visible one gives the expression's result, evaluated with the variables the callback answers for
// that list (none: no variables).
std::function<osys::ocl::Result(osys::Object*, osys::Subscriber&)>
VisibleElementFilter(osys::SystemHandle* system, const QString& expression,
                     std::function<const osys::ocl::Variables*(osys::Subscriber& list)> variables = {});
