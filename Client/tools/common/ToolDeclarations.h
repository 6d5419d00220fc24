#pragma once

#include "Client/ui/TreeDeclarations.h"

#include <QStringList>
#include <vector>

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// The OCL of the tool windows' trees, lists and columns, kept as data: one resource per tool
// (":/tools/<tool>.json", the format of ReadCatalogueTrees), read once.
struct TToolDeclarations {
    QList<TCatalogueTreeDeclaration> trees;
    QList<TListDeclaration> lists;

    // The tree or list of that name; throws std::runtime_error when the resource lacks it.
    const TCatalogueTreeDeclaration& Tree(const QString& name) const;
    const TListDeclaration& List(const QString& name) const;
};

// The tools that keep declarations (each tool adds its name and resource in ToolDeclarations.cpp).
const QStringList& DeclaredTools();
// A tool's declarations; throws std::runtime_error for a tool without them or a broken resource.
const TToolDeclarations& ToolDeclarations(const QString& tool);

// The objects an expression of the declarations gives on the object (none: without context) in the
// space's evaluator; deleted ones left out. Empty when the space has no evaluator.
std::vector<osys::Object*> DeclaredObjects(osys::ObjectSpace& system, const QString& expression,
                                           osys::Object* self = nullptr);
