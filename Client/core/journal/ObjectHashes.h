#pragma once

#include <QString>

namespace osys {
class Object;
}

// Hash texts (16 hexadecimal digits of a CRC-64 over a data stream) that tell whether a description
// changed during an edit; the designation pattern's is the domain's (Designations.h), kept by the
// pattern itself in its hashA.

// The description's content: a description itself, a document proxy's document's, any other object's
// own. Empty without one; an empty content gives the hash of an empty stream.
QString DescriptionHash(osys::Object* object);
// The business classes call this when they ensure their hash attributes; no attribute is kept.
void UpdateObjectHashes(osys::Object* object);
