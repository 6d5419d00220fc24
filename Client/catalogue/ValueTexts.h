// Reading the number texts users type.
#pragma once

#include <QString>

// Reads a number written with a decimal comma or a decimal point; the Cyrillic letter "Е" (either
// case) serves as the exponent letter. Infinities and NaN are no numbers. On failure the output keeps
// what it held.
bool TryTextToFloat(const QString& text, double& value);
// The same; raises std::invalid_argument naming the text when it does not read.
double TextToFloat(const QString& text);
