/*
 * Splits texts at sets of delimiter characters, in two ways. The parser goes character by
 * character and reports at each delimiter, and the string set fills its members and its bracketed
 * groups from those reports. The word functions instead share one scan over runs of
 * non-delimiters, which also counts a run that ends with the text.
 */
#include "Client/base/StringSets.h"

void TStringSetParser::Parse(const QString& text, const TCharSet& delimiters,
                             const TStringSetParseEvent& callback) {
    tokens_.clear();
    QString current;
    for (QChar c : text) {
        if (!delimiters.contains(c)) {
            current += c;
            continue;
        }
        const QString token = current.trimmed();
        // Empty tokens are left out of the list but still reach the callback, which may need the
        // delimiter itself; the current token is already in Tokens() by then.
        if (!token.isEmpty())
            tokens_ << token;
        if (callback)
            callback(*this, c, token);
        current.clear();
    }
}

void TStringSet::SetText(const QString& text) {
    members_.clear();
    TStringSetParser parser;
    // In "[Material, Sortament]" the "[" reports an empty token, the comma "Material" and the "]"
    // "Sortament". The closing bracket is what delivers the last name.
    parser.Parse(text, TCharSet{',', '[', ']'}, [this](TStringSetParser&, QChar, const QString& token) {
        if (!token.isEmpty())
            members_ << token;
    });
}

void TStringSet::ParseList(const QString& text, QStringList& result) {
    work_.clear();
    inBrackets_ = false;
    TStringSetParser parser;
    parser.Parse(text, TCharSet{'[', ']'}, [this](TStringSetParser&, QChar delimiter, const QString& token) {
        if (delimiter == '[') {
            // The token that comes with "[" is the text before the group and is dropped.
            inBrackets_ = true;
        } else if (inBrackets_) {
            // Closing the group here makes a second "]" add nothing.
            inBrackets_ = false;
            work_ << QString("[%1]").arg(token);
        }
    });
    result = work_;
}

bool TStringSet::Contains(const QString& text) const {
    return members_.contains(text, Qt::CaseInsensitive);
}

bool TStringSet::IsSubsetOf(const TStringSet& other) const {
    // An empty set is a subset of any other; case is ignored through Contains.
    for (const QString& m : members_)
        if (!other.Contains(m))
            return false;
    return true;
}

namespace {
// Calls visit(start, length) for each word, 0-based; stops when visit answers false.
template <typename F> void forEachWord(const QString& text, const TCharSet& delimiters, F visit) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && delimiters.contains(text[i]))
            ++i;
        // Trailing delimiters end the scan here, or an empty word would be visited. With space and
        // comma as delimiters, "  ab,c " visits (2, 2) and (5, 1).
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !delimiters.contains(text[i]))
            ++i;
        if (!visit(start, i - start))
            return;
    }
}
} // namespace

int CountWordsOfText(const QString& text, const TCharSet& delimiters) {
    int count = 0;
    forEachWord(text, delimiters, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

int WordStartOfText(int n, const QString& text, const TCharSet& delimiters) {
    int index = 0;
    int result = 0;
    forEachWord(text, delimiters, [&](qsizetype start, qsizetype) {
        // Words count from 1, so an n below 1 matches none and leaves 0.
        if (++index == n) {
            result = static_cast<int>(start) + 1;
            return false;
        }
        return true;
    });
    return result;
}

QString NthWordOfText(int n, const QString& text, const TCharSet& delimiters) {
    int index = 0;
    QString result;
    forEachWord(text, delimiters, [&](qsizetype start, qsizetype len) {
        // An empty result means there is no such word, since a visited word has at least one
        // character.
        if (++index == n) {
            result = text.mid(start, len);
            return false;
        }
        return true;
    });
    return result;
}
