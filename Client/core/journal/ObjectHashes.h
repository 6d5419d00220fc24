#pragma once

#include <QString>

namespace osys {
class Object;
}
class TDesignationPattern;

// Hash texts (16 hexadecimal digits of a CRC-64 over a data stream) that tell whether a description
// or a designation pattern changed during an edit.

// The description's content: a description itself, a document proxy's document's, any other object's
// own. Empty without one; an empty content gives the hash of an empty stream.
QString DescriptionHash(osys::Object* object);
// The fields of the four parts in order (a line field's expression and blanks around an expression do
// not count), then the leading-prefix and empty-sizes bits. Empty for no pattern.
QString DesignationPatternHash(TDesignationPattern* pattern);
// The business classes call this when they ensure their hash attributes; no attribute is kept.
void UpdateObjectHashes(osys::Object* object);
