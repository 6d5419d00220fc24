#pragma once

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"

namespace osys {

// Writes a value into the member an expression led to. Null written to a String member writes ''.
// Throws the object system's errors (NotMutable, TypeMismatch, ObjectDeleted ...); a failed write
// changes nothing.
void writeMember(const ocl::MemberTarget& target, const Value& value);

// An edited text as a value of the member's type: an empty text is null; a text that does not read as
// the type raises Error TypeMismatch (never a silent null). Links take no text.
Value valueFromText(const MemberInfo* member, const QString& text);

} // namespace osys
