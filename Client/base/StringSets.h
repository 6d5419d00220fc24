#pragma once

#include <QString>
#include <QStringList>
#include <bitset>
#include <functional>
#include <initializer_list>

// A set of delimiter characters (byte values; other characters never delimit).
class TCharSet {
public:
    TCharSet() = default;
    TCharSet(std::initializer_list<char> chars) {
        for (char c : chars)
            bits_.set(static_cast<unsigned char>(c));
    }
    bool contains(QChar c) const { return c.unicode() < 256 && bits_.test(c.unicode()); }

private:
    std::bitset<256> bits_;
};

class TStringSetParser;
// Called at every delimiter with the delimiter and the trimmed token before it (possibly empty).
using TStringSetParseEvent =
    std::function<void(TStringSetParser& parser, QChar delimiter, const QString& token)>;

class TStringSetParser {
public:
    // Characters after the last delimiter are not reported.
    void Parse(const QString& text, const TCharSet& delimiters, const TStringSetParseEvent& callback);
    const QStringList& Tokens() const { return tokens_; }

private:
    QStringList tokens_;
};

// A set of names written as one text, such as "[Material, Sortament]".
class TStringSet {
public:
    void SetText(const QString& text);
    // Every bracketed group of the text as "[group]"; text between groups is dropped.
    void ParseList(const QString& text, QStringList& result);
    bool Contains(const QString& text) const;
    bool IsSubsetOf(const TStringSet& other) const;
    const QStringList& GetList() const { return members_; }

private:
    QStringList members_;
    QStringList work_;
    bool inBrackets_ = false;
};

// A word is a maximal run of characters not in the delimiter set.
int CountWordsOfText(const QString& text, const TCharSet& delimiters);
// 1-based position of the n-th word's first character; 0 when there are fewer words.
int WordStartOfText(int n, const QString& text, const TCharSet& delimiters);
QString NthWordOfText(int n, const QString& text, const TCharSet& delimiters);
