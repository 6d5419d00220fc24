// The prefix and suffix that frame the number of a size value, kept together in one text
// "Prefix:<prefix>Suffix:<suffix>".
#pragma once

#include <QString>

// Both empty unless the text holds both markers; each at most 255 characters.
void ParsePrefixSuffix(const QString& text, QString& prefix, QString& suffix);
// Both trimmed of blanks and control characters and cut to 255 characters; an empty text when both
// are then empty.
void FormatPrefixSuffix(const QString& prefix, const QString& suffix, QString& text);
