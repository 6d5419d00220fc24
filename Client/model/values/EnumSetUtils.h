// The stored texts of enumeration-set values: kept in step with the codes of their items, and
// compared for the property-value conditions of the search.
#pragma once

#include "Client/base/WeakObjectList.h"

#include <QString>

class TBusinessClassesRoot;

// Collects the set values whose stored text (textValue) the user's changes made stale, and
// rewrites them when the changes are saved. The values are held weakly: one deleted meanwhile is
// passed over.
class TEnumSetManager {
public:
    // An enumeration item of a set definition (property type 4) queues every value of its
    // definition; a value of such a definition queues itself; anything else is ignored.
    void Add(TBusinessClassesRoot* object);
    // Sets the stored text of every queued value to its derived format, then empties the queue.
    void UpdateValues();
    int Count() const { return values_.Count(); }
    void Clear() { values_.Clear(); }

private:
    TWeakObjectList values_;
};

// The one manager of the program, made on first use.
TEnumSetManager& EnumSetManager();

// Compares the set text of a value (a) with that of a condition (b):
// 1  a and b have as many groups, and every group of a occurs in b as written;
// 2  not 1;
// 10 every group of a, read as a set of codes, lies within some group of b (true when a has none);
// 11 not 10;
// any other operation: false.
bool CompareEnumSetTexts(int operation, const QString& a, const QString& b);
