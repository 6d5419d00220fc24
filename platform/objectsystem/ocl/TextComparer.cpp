#include "platform/objectsystem/ocl/TextComparer.h"

#include <QList>

namespace osys::ocl {

bool TextComparer::match(const QString& value, const QString& pattern, int operation) const {
    if (operation == None || pattern.isEmpty())
        return true;
    const QString v = value.toUpper();
    QString p = pattern.toUpper();
    switch (operation) {
    case Equal:
    case SameText:
        return v == p;
    case BeginsWith:
        return v.startsWith(p);
    case Contains:
        return v.contains(p);
    case NotContains:
        return !v.contains(p);
    case Like:
        p.replace(QLatin1Char('*'), QLatin1Char('%')).replace(QLatin1Char('?'), QLatin1Char('_'));
        return like(v, p);
    default:
        return false;
    }
}

bool TextComparer::compare(const QString& value, const QString& pattern, int mode) const {
    static const int operations[] = {BeginsWith, Contains, Equal, Like};
    return match(value, pattern, mode >= 0 && mode < 4 ? operations[mode] : None);
}

// Greedy matching with one backtracking point (the last "%"): linear in the usual case and never
// worse than value length times pattern length, whatever the pattern.
bool TextComparer::like(const QString& value, const QString& pattern) {
    // By code point, so that "_" stands for one character also outside the basic plane.
    const QList<uint> v = value.toUcs4();
    const QList<uint> p = pattern.toUcs4();
    const qsizetype n = v.size();
    const qsizetype m = p.size();
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    while (i < n) {
        if (j < m && p[j] == '%') {
            star = j++;
            mark = i;
        } else if (j < m && (p[j] == '_' || p[j] == v[i])) {
            ++i;
            ++j;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m && p[j] == '%')
        ++j;
    return j == m;
}

const TextComparer& textComparer() {
    static const TextComparer comparer;
    return comparer;
}

} // namespace osys::ocl
