/*
 * Writes the fields of the request/response objects as CBOR and XML and reads the CBOR back with a
 * check at every step. Reader counts the containers it has entered; leaving the outermost one
 * triggers atEnd(), so surplus bytes are found before the caller's read function goes on to change
 * its target. Deviations throw from bad(), and readWhole() turns whatever was thrown into a result
 * code and error info.
 */
#include "platform/trelmo/TrelmoCodec.h"

#include "platform/trelmo/Trelmo.h"

namespace trelmo::codec {

using automation::Error;
namespace hr = automation::hr;

void Writer::end() {
    // QCborStreamWriter needs to know which kind of container it closes; both end the same way here.
    w_.endMap();
}

void Reader::bad(const QString& what) {
    throw Error(hr::InvalidArgument, QStringLiteral("Повреждённые данные запроса или ответа: %1.").arg(what));
}

void Reader::enterMap() {
    if (!r_.isMap())
        bad(QStringLiteral("ожидался словарь"));
    if (!r_.enterContainer())
        bad(QStringLiteral("словарь не читается"));
    ++level_;
}

void Reader::enterArray() {
    if (!r_.isArray())
        bad(QStringLiteral("ожидался список"));
    if (!r_.enterContainer())
        bad(QStringLiteral("список не читается"));
    ++level_;
}

// The stream reader answers false both at the end of a container and after a parse error, so the
// error is checked here; otherwise damaged data would pass for a shorter list.
bool Reader::hasNext() {
    const bool more = r_.hasNext();
    if (!more && r_.lastError() != QCborError::NoError)
        bad(r_.lastError().toString());
    return more;
}

void Reader::leave() {
    if (!r_.leaveContainer())
        bad(QStringLiteral("незаконченный список или словарь"));
    // For a call object the outer map is level 1 and the request inside it level 2: leaving the
    // request brings the count back to 1, and only leaving the outer map reaches 0.
    if (--level_ == 0)
        atEnd();
}

QString Reader::text() {
    if (!r_.isString())
        bad(QStringLiteral("ожидался текст"));
    // A CBOR text may arrive in several chunks, which are joined until the status is no longer Ok.
    // Reading up to the end-of-string status also moves the reader past the text.
    QString s;
    auto chunk = r_.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        s += chunk.data;
        chunk = r_.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        bad(QStringLiteral("текст не читается"));
    return s;
}

qint64 Reader::integer() {
    if (!r_.isInteger())
        bad(QStringLiteral("ожидалось целое число"));
    const qint64 v = qint64(r_.toInteger());
    r_.next();
    return v;
}

void Reader::skip() {
    if (!r_.next())
        bad(QStringLiteral("значение не читается"));
}

void Reader::checkDepth(int depth) {
    if (depth > maxNesting)
        bad(QStringLiteral("вложенность глубже %1 уровней").arg(maxNesting));
}

void Reader::atEnd() {
    if (r_.lastError() != QCborError::NoError)
        bad(r_.lastError().toString());
    if (r_.currentOffset() != size_)
        bad(QStringLiteral("лишние данные в конце"));
}

automation::HResult readWhole(const QByteArray& bytes, automation::ErrorInfo* error,
                              const std::function<void(Reader&)>& read) {
    try {
        Reader r(bytes);
        read(r);
        r.atEnd();
        return hr::Ok;
    } catch (...) {
        return automation::failFromException(error);
    }
}

void XmlWriter::open(const char* tag) {
    out_ += '<';
    out_ += QLatin1StringView(tag);
    out_ += '>';
}

void XmlWriter::close(const char* tag) {
    out_ += QLatin1String("</");
    out_ += QLatin1StringView(tag);
    out_ += '>';
}

void XmlWriter::empty(const char* tag) {
    open(tag);
    close(tag);
}

void XmlWriter::element(const char* tag, const QString& text) {
    open(tag);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied whole and i skips its second half; a lone half falls through to
        // the replacement below.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out_ += c;
            out_ += text[++i];
        } else if (u == '&') {
            out_ += QLatin1String("&amp;");
        } else if (u == '<') {
            out_ += QLatin1String("&lt;");
        } else if (u == '>') {
            out_ += QLatin1String("&gt;");
        } else if (u == '\r') {
            // A parser would turn a bare CR into LF; the reference keeps it.
            out_ += QLatin1String("&#13;");
        } else if (u == '\t' || u == '\n') {
            out_ += c;
        } else if (u < 0x20 || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out_ += QChar(0xFFFD);
        } else {
            out_ += c;
        }
    }
    close(tag);
}

} // namespace trelmo::codec
