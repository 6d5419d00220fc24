#pragma once

// "EvaluateExpression": an automation client's own expression, evaluated on an object or on the
// object system within the bounds for outside text (ClientOcl.h); an evaluator has no operation that
// changes data.
namespace comocl {
inline constexpr int ExpressionError = 1001;
inline constexpr const char* kExpressionError = "Ошибка OCL Expression \"%s\"";
// Longer texts are refused before they are read.
inline constexpr int MaxExpressionLength = 8000;
} // namespace comocl

// Registers the topic and its error row (called from RegisterComRequestTopics).
void RegisterComRequestOCL();
