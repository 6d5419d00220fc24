#pragma once

#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Trees of windows kept as data: each tree's root parts and node descriptions with their expressions
// as written (a "\r" is a carriage return, as in the OCL the catalogue's other declarations use). The
// catalogue window's six trees, the links view of an object and the tool windows' trees and lists are
// declared so.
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

// A list of a window kept as data: its expression gives the rows from an object of the context class
// (none: evaluated without an object); each column's expression gives a row's text in the rows' class.
struct TListColumnDeclaration {
    QString caption;
    QString expression;
};
struct TListDeclaration {
    QString name;
    QString context;
    QString expression;
    QString elementClass;
    QList<TListColumnDeclaration> columns;
};

// Reads a declaration file: its trees, and its lists into `lists` when given; throws
// std::runtime_error with a Russian message for a broken file.
QList<TCatalogueTreeDeclaration> ReadCatalogueTrees(const QByteArray& json,
                                                    QList<TListDeclaration>* lists = nullptr);
