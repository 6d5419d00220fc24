#include "platform/system/SecretMask.h"

namespace platform {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// Whether the key that ends before position end (blanks before the "=" already skipped) names a
// password.
bool endsWithPasswordKey(QStringView text, qsizetype end) {
    for (const QStringView key : {QStringView(u"password"), QStringView(u"passwd"), QStringView(u"pwd")}) {
        if (end >= key.size() &&
            text.mid(end - key.size(), key.size()).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The end of a quoted value starting at its opening quote: after the closing quote, or the text's end.
qsizetype quotedEnd(QStringView text, qsizetype i) {
    const QChar quote = text[i++];
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

} // namespace

QString maskSecrets(QStringView text, QStringView separators) {
    static const QString mask = QStringLiteral("***");
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0; // text before this position is in out
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'=') {
            ++i;
            continue;
        }
        qsizetype keyEnd = i;
        while (keyEnd > copied && isBlank(text[keyEnd - 1]))
            --keyEnd;
        ++i;
        if (!endsWithPasswordKey(text, keyEnd))
            continue;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        qsizetype end = i;
        if (i < text.size() && isQuote(text[i])) {
            end = quotedEnd(text, i);
        } else {
            while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' &&
                   !separators.contains(text[end]))
                ++end;
            while (end > i && isBlank(text[end - 1]))
                --end;
        }
        if (end == i)
            continue;
        out += text.mid(copied, i - copied);
        out += mask;
        copied = i = end;
    }
    out += text.mid(copied);
    return out;
}

} // namespace platform
