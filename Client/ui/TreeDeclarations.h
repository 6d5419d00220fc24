#pragma once

#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Trees of windows kept as data: each tree's root parts and node descriptions with their expressions
// as written (a "\r" is a carriage return, as in the OCL the catalogue's other declarations use). The
// catalogue window's six trees and the links view of an object are declared so.
struct TCatalogueTreeDeclaration {
    QString name;     // the tree's object name (btvMaterial, ...), or the class a tree is for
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
