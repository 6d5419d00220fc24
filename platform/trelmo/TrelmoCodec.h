#pragma once

#include "platform/automation/Result.h"

#include <QByteArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QString>
#include <functional>

// The CBOR and XML writers and the CBOR reader behind the request/response objects.
namespace trelmo::codec {

class Writer {
public:
    Writer() : w_(&bytes_) {}
    void startMap() { w_.startMap(); }
    void startArray() { w_.startArray(); }
    void end();
    void key(const char* k) { w_.append(QLatin1StringView(k)); }
    void field(const char* k, const QString& v) {
        key(k);
        w_.append(QStringView(v));
    }
    void field(const char* k, qint64 v) {
        key(k);
        w_.append(v);
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    QCborStreamWriter w_;
};

// Reads what Writer wrote; every deviation throws automation::Error(hr::InvalidArgument).
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : r_(bytes), size_(bytes.size()) {}
    void enterMap();
    void enterArray();
    bool hasNext();
    void leave();
    QString text();
    qint64 integer();
    void skip();
    void checkDepth(int depth);
    // A map read key by key: field(key) reads the value of a key it knows and returns true; the values
    // of other keys are skipped.
    template <class F> void readFields(F&& field) {
        enterMap();
        while (hasNext()) {
            if (!field(text()))
                skip();
        }
        leave();
    }
    // An array read item by item: each call of item() reads one value.
    template <class F> void readItems(F&& item) {
        enterArray();
        while (hasNext())
            item();
        leave();
    }
    // Checks that nothing follows the outermost container (done when leaving it, before any object is
    // changed).
    void atEnd();

private:
    [[noreturn]] void bad(const QString& what);
    QCborStreamReader r_;
    qint64 size_;
    int level_ = 0;
};

// Reads a whole byte array with read(); any failure leaves the target as it was (read() works on a
// fresh object and swaps at the end) and gives the code and text.
automation::HResult readWhole(const QByteArray& bytes, automation::ErrorInfo* error,
                              const std::function<void(Reader&)>& read);

// Element text that any XML parser reads back: markup characters escaped, CR kept as a character
// reference, and characters XML cannot carry (other control characters, lone surrogates) replaced by
// U+FFFD.
class XmlWriter {
public:
    void open(const char* tag);
    void close(const char* tag);
    void empty(const char* tag);
    void element(const char* tag, const QString& text);
    const QString& text() const { return out_; }

private:
    QString out_;
};

} // namespace trelmo::codec
