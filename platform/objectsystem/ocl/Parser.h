#pragma once

#include "platform/objectsystem/ocl/Error.h"
#include "platform/objectsystem/ocl/Expression.h"

#include <QString>
#include <memory>

namespace osys::ocl {

// The dialect: names and keywords ignore letter case; string literals are written in single quotes
// and have no escapes; blanks, TAB, CR and LF separate tokens; `if c then a else b endif` is a
// primary and may be followed by `.op` or `->op`. Precedence, loosest first: `or`; `and`; `=` `<>`;
// `<` `<=` `>` `>=`; `+` `-`; `*` `/`; unary `not` and `-`; `.` and `->`. Binary operators group
// from the left. Integers are 32-bit signed.
//
// Throws ParseError with the position of the offending character.
std::shared_ptr<const Expression> parse(const QString& text);

// Deeper nesting of parentheses, operands or arguments is refused rather than risking the stack.
inline constexpr int MaxNestingDepth = 200;

} // namespace osys::ocl
