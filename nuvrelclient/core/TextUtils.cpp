/*
 * Text helpers for checking names, reading and comparing numbers, picking words and cutting text
 * between markers, together with the file format table. Positions inside the word and marker
 * functions count from 1, which leaves 0 free to mean "not found"; they are turned back to 0-based
 * indexes just before the text is cut. Unreadable input is reported by a false result, a zero or,
 * in StrToInt, an exception.
 */
#include "nuvrelclient/core/TextUtils.h"

#include "platform/system/Registry.h"

#include <cmath>

// Extensions are not unique here: ".gif" belongs to both "GIF" and "PREVGIF", so an extension
// alone does not identify an entry.
const TFileFormatInfo FileFormats[FileFormatCount] = {
    {"SAT", "1", ".sat"},        {"XT", "2", ".x_t"},         {"STEP", "3", ".step"},
    {"IGES", "4", ".igs"},       {"WRL", "5", ".wrl"},        {"STL", "6", ".stl"},
    {"BMP", "100", ".bmp"},      {"GIF", "101", ".gif"},      {"JPG", "102", ".jpg"},
    {"PNG", "103", ".png"},      {"TIF", "104", ".tif"},      {"TGA", "105", ".tga"},
    {"PCX", "106", ".pcx"},      {"WMF", "116", ".wmf"},      {"EMF", "117", ".emf"},
    {"DXF", "201", ".dxf"},      {"PREVGIF", "1001", ".gif"}, {"PREVJPG", "1002", ".jpg"},
    {"PREVPNG", "1003", ".png"}, {"FRW", "2001", ".frw"},     {"M3D", "2002", ".m3d"},
    {"A3D", "2003", ".a3d"},
};

const char DefaultNvUtilsAccessKey[] = "Nv#Utils-2024";

QString NvUtilsAccessKey() {
    const QString key = platform::RegistryKey(platform::RegistryRoot::LocalMachine,
                                              "Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS")
                            .readString("UtilsAccessKey");
    return key.isEmpty() ? QString::fromLatin1(DefaultNvUtilsAccessKey) : key;
}

namespace {

bool isControl(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 31;
}

// indexOf gives -1 for a missing marker, which becomes 0 here; the callers test for that.
int markerPos(const QString& text, const QString& marker) {
    return text.indexOf(marker) + 1;
}

} // namespace

// One kind of quote may occur, but not both in the same text. Empty text passes.
bool IsSafeName(const QString& text) {
    if (text.contains('"') && text.contains('\''))
        return false;
    for (QChar c : text)
        if (isControl(c) || QStringView(u"[]{|}").contains(c))
            return false;
    return true;
}

// Whatever is left passes IsSafeName: without double quotes the two kinds cannot meet. Colons go
// too, although IsSafeName accepts them.
QString FilterChars(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!isControl(c) && !QStringView(u"\":[]{|}").contains(c))
            result += c;
    return result;
}

// On failure value keeps what it held, so callers can preset a default.
bool TryTextToFloat(const QString& text, double& value, const QLocale& locale) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QLocale loc = locale;
    // Without this, a locale grouping by commas would read "1,234" as 1234 instead of refusing it.
    loc.setNumberOptions(loc.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = loc.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double ParseDecimalText(const QString& text) {
    const QLocale loc;
    const QString separator = loc.decimalPoint();
    QString t = text;
    // Either sign may serve as the decimal point in any locale. A text with both, such as
    // "1,234.5", ends up with two separators and yields 0, just like other unreadable text.
    t.replace(',', separator).replace('.', separator);
    double v = 0;
    return TryTextToFloat(t, v, loc) ? v : 0;
}

int CompareNumberTexts(const QString& a, const QString& b) {
    QString x = a, y = b;
    x.replace(',', '.');
    y.replace(',', '.');
    double dx = 0, dy = 0;
    // Numbers are compared by value only when both texts are numbers: "2,5" comes before "10",
    // though as text it would come after. Otherwise only the sign of the result has meaning.
    if (TryTextToFloat(x, dx, QLocale::c()) && TryTextToFloat(y, dy, QLocale::c()))
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    return x.compare(y, Qt::CaseInsensitive);
}

int CompareNumberItems(const QStringList& list, int i, int j) {
    return i == j ? 0 : CompareNumberTexts(list.at(i), list.at(j));
}

// Runs of delimiters count as one: for n = 2 in ";;ab;cd" with ";", the words start at 3 and 6, so
// 6 is returned. An n below 1 or beyond the last word gives 0.
int WordPosition(int n, const QString& text, const QString& delimiters) {
    const int len = text.size();
    int count = 0;
    int i = 0;
    while (i < len) {
        while (i < len && delimiters.contains(text[i]))
            ++i;
        if (i >= len)
            break;
        if (++count == n)
            return i + 1;
        while (i < len && !delimiters.contains(text[i]))
            ++i;
    }
    return 0;
}

QString ExtractNthWord(int n, const QString& text, const QString& delimiters) {
    const int pos = WordPosition(n, text, delimiters);
    if (pos == 0)
        return {};
    int end = pos - 1;
    while (end < text.size() && !delimiters.contains(text[end]))
        ++end;
    return text.mid(pos - 1, end - (pos - 1));
}

int CountWords(const QString& text, const QString& delimiters) {
    int count = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool delimiter = delimiters.contains(c);
        // A word is counted at its first character, which keeps the total in step with
        // WordPosition.
        if (!delimiter && !inWord)
            ++count;
        inWord = !delimiter;
    }
    return count;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
    // QString::replace with an empty search text would insert newText around every character.
    if (oldText.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldText, newText, Qt::CaseSensitive);
}

// Both markers are searched from the beginning of the text. For "a<b>c" with "<" and ">", startPos
// is 2, endPos 4 and inner 3, so one character, "b", is taken. Adjacent markers succeed with an
// empty result.
bool ExtractBetween(const QString& startMarker, const QString& endMarker, const QString& text,
                    QString& result) {
    result.clear();
    const int startPos = startMarker.isEmpty() ? 1 : markerPos(text, startMarker);
    // A missing start marker is a miss, whatever follows.
    if (startPos == 0)
        return false;
    // An empty end marker stands just past the last character, so the rest of the text is taken.
    const int endPos = endMarker.isEmpty() ? text.size() + 1 : markerPos(text, endMarker);
    const int inner = startPos + startMarker.size();
    if (inner == endPos)
        return true;
    // Also catches a missing end marker, whose position is 0.
    if (inner > endPos)
        return false;
    result = text.mid(inner - 1, endPos - inner);
    return true;
}

// Each round drops everything through the next start marker, so the end marker is looked for only
// after the nth one: n = 2 in "<a><b>" leaves "b>" and gives "b". With n = 0 or an empty start
// marker the search begins at the start of the text.
bool ExtractBetweenNth(const QString& startMarker, const QString& endMarker, const QString& text, int n,
                       QString& result) {
    result.clear();
    QString work = text;
    for (int i = 0; i < n && !startMarker.isEmpty(); ++i) {
        const int p = work.indexOf(startMarker);
        if (p < 0)
            return false;
        work = work.mid(p + startMarker.size());
    }
    if (endMarker.isEmpty()) {
        result = work;
        return true;
    }
    const int e = work.indexOf(endMarker);
    if (e < 0)
        return false;
    result = work.left(e);
    return true;
}

bool DeleteBetween(const QString& startMarker, const QString& endMarker, QString& text) {
    const int startPos = startMarker.isEmpty() ? 1 : markerPos(text, startMarker);
    const int endPos = endMarker.isEmpty() ? text.size() + 1 : markerPos(text, endMarker);
    if (startPos == 0 || endPos == 0)
        return false;
    // Position of the end marker's last character, because the markers are removed too: "x<ab>y"
    // has startPos 2 and endOfEnd 5, so four characters go and "xy" remains.
    const int endOfEnd = endPos + endMarker.size() - 1;
    if (endOfEnd <= startPos)
        return false;
    text.remove(startPos - 1, endOfEnd - startPos + 1);
    return true;
}

qint32 StrToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const QString number = text.mid(i);
    bool ok = false;
    // toInt also reports failure for a value outside the 32-bit range, so overflow raises as well.
    const qint32 v = number.toInt(&ok, 10);
    // toInt takes blanks around the number; only leading ones are allowed here.
    if (!ok || number.isEmpty() || number.back().isSpace() || number.front().isSpace())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QString TrimControls(const QString& text) {
    qsizetype b = 0, e = text.size();
    // Everything up to and including the blank (code 32) is trimmed at both ends; such characters
    // inside the text stay. Text made only of them becomes empty.
    while (b < e && text[b].unicode() < 33)
        ++b;
    while (e > b && text[e - 1].unicode() < 33)
        --e;
    return text.mid(b, e - b);
}
