#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Text operations shared by location strings, server replies and parameter values. Positions are
// 1-based. A "word" is a maximal run of characters that are not in `delimiters` (a set of characters
// written as one text); runs of delimiters never make empty words.

// One row of the table of file formats the server and the previews know.
struct TFileFormatInfo {
    const char* Name;
    const char* Code;
    const char* Extension;
};
inline constexpr int FileFormatCount = 22;
extern const TFileFormatInfo FileFormats[FileFormatCount];

// The key an automation client presents to reach the utility object: the machine setting
// "UtilsAccessKey" under "Software\Vornik\Nuvrel\RNVClient\SETTINGS", which an installation sets;
// where it is not set, the value shipped with the library (DefaultNvUtilsAccessKey).
extern const char DefaultNvUtilsAccessKey[];
QString NvUtilsAccessKey();

// False when the text holds both a double quote and an apostrophe, or a character of codes 1 to 31,
// "[", "]", "{", "|" or "}".
bool IsSafeName(const QString& text);
// The text without the characters of codes 1 to 31, '"', ':', '[', ']', '{', '|' and '}'.
QString FilterChars(const QString& text);

// A text that converts to a finite number under `locale` (blanks around it allowed, no group
// separators); names such as "inf" or "nan" are not numbers.
bool TryTextToFloat(const QString& text, double& value, const QLocale& locale = QLocale());
// "," and "." both read as the regional decimal separator; 0 when the text is not a number.
double ParseDecimalText(const QString& text);
// Numeric order (-1, 0, 1) when both texts are numbers with "," or "." as decimal separator; otherwise
// the texts compared without regard to letter case (negative, 0, positive).
int CompareNumberTexts(const QString& a, const QString& b);
// Sort callback over a string list.
int CompareNumberItems(const QStringList& list, int i, int j);

int WordPosition(int n, const QString& text, const QString& delimiters);
QString ExtractNthWord(int n, const QString& text, const QString& delimiters);
int CountWords(const QString& text, const QString& delimiters);

// Case-sensitive, left to right; replaced parts are not searched again. An empty `oldText` changes
// nothing.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);

// Whether the text holds the start marker and, at or after its end, the end marker (both at their first
// occurrence), and what lies between them. An empty start marker stands for the text's beginning, an
// empty end marker for its end.
bool ExtractBetween(const QString& startMarker, const QString& endMarker, const QString& text,
                    QString& result);
// The text after the n-th occurrence of the start marker (each searched after the previous one), up to
// the next end marker.
bool ExtractBetweenNth(const QString& startMarker, const QString& endMarker, const QString& text, int n,
                       QString& result);
// Deletes from the start marker through the end marker; false (text unchanged) when either is missing
// or the end marker does not end after the start marker.
bool DeleteBetween(const QString& startMarker, const QString& endMarker, QString& text);

// The text without the characters below code 33 at both ends.
QString TrimControls(const QString& text);

// The conversion error of a text that is not the number asked for; its message reads
// "'abc' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A decimal 32-bit integer, blanks before it and a sign allowed; EConvertError for anything else.
qint32 StrToInt(const QString& text);
