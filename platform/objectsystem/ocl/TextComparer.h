#pragma once

#include <QString>

namespace osys::ocl {

// Decides whether a text value satisfies a text condition: equal, begins with, contains, does not
// contain, or matches a pattern in the manner of SQL LIKE. Both sides are upper-cased first, so
// letter case never matters. Used by the OCL operation textConform and by the search's text
// conditions; it keeps no state, so one instance serves everybody.
class TextComparer {
public:
    // The operation codes of the search's conditions.
    enum Operation {
        None = 0,         // every value matches
        Equal = 1,        // both texts equal
        Like = 7,         // "%" any run, "_" one character; "*" and "?" stand for them too
        SameText = 8,     // both texts equal
        BeginsWith = 9,   // the value begins with the pattern
        Contains = 10,    // the pattern occurs in the value
        NotContains = 11, // the pattern does not occur in the value
    };

    // An empty pattern and the code None match every value (NotContains included); codes without a
    // text meaning (the ordering comparisons 2 to 6, 12 and above) match none.
    bool match(const QString& value, const QString& pattern, int operation) const;
    // The same by a match mode: 0 begins with, 1 contains, 2 equal, 3 pattern; any other mode
    // matches every value.
    bool compare(const QString& value, const QString& pattern, int mode) const;

    // SQL LIKE over the whole value, case-sensitive: "%" any run of characters (the empty one
    // included), "_" exactly one character, no escape; every other character stands for itself.
    static bool like(const QString& value, const QString& pattern);
};

// The comparer shared by the whole program.
const TextComparer& textComparer();

} // namespace osys::ocl
