#include "platform/remotedata/Framing.h"

#include "platform/automation/Result.h"
#include "platform/remotedata/Protocol.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

namespace remotedata {

namespace {

const QCborTag objectTag = QCborTag(27);
// Nesting counted from the message down through the objects it carries by value, which nest inside
// one another: an object's own reader keeps the limit of its own form.
constexpr int maxObjectNesting = 8192;
// Every object sent by value is read again from its bytes, so objects nested by value would read the
// bytes below them once per level: what is read again is bounded by a multiple of the message.
constexpr qint64 rereadFactor = 8;
constexpr qint64 rereadAllowance = 1 << 20;

// Counts the items a message decodes to, before anything of it is decoded: the items of the message
// itself and those of the objects that travel inside it by value (the byte string of tag 27, the values
// of "mirror"). Stops at the first item beyond maxMessageItems.
class ItemCounter {
public:
    // Why the message is refused; empty while it is not.
    QString error;

    bool message(const QByteArray& bytes) {
        rereadBudget_ = rereadFactor * bytes.size() + rereadAllowance;
        QCborStreamReader r(bytes);
        return item(r, 0, maxMessageNesting, Kind::Message) && sound(r);
    }

private:
    // What an item holds beyond its plain CBOR.
    enum class Kind {
        Plain,
        Message,     // the outermost map: its "mirror" value is a map of objects
        Mirror,      // a map whose values are objects' bytes
        TaggedValue, // the array after tag 27: its second item is an object's bytes
        Object,      // a byte string holding an object's CBOR
    };

    bool sound(QCborStreamReader& r) {
        if (r.lastError() == QCborError::NoError)
            return true;
        error = QStringLiteral("Повреждённое сообщение: ожидался словарь CBOR.");
        return false;
    }

    bool count() {
        if (++items_ <= maxMessageItems)
            return true;
        error = QStringLiteral("Сообщение содержит больше %1 элементов.").arg(maxMessageItems);
        return false;
    }

    // A whole text or byte string, read chunk by chunk with next().
    template <class T, class Next> static T whole(Next next) {
        T out;
        auto chunk = next();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = next();
        }
        return out;
    }

    // The object's own items, one level below the byte string that holds them; bytes that are no
    // CBOR are left to the object's reader to refuse.
    bool object(const QByteArray& bytes, int depth) {
        rereadBudget_ -= bytes.size();
        if (rereadBudget_ < 0) {
            error = QStringLiteral("Сообщение содержит слишком много вложенных объектов.");
            return false;
        }
        QCborStreamReader r(bytes);
        return item(r, depth + 1, maxObjectNesting, Kind::Plain);
    }

    // False with the error set when the message is refused. A reader fault ends the walk with true:
    // the caller's reader shows it (sound), and Qt's reader must not be moved on after one.
    bool item(QCborStreamReader& r, int depth, int maxDepth, Kind kind) {
        if (r.lastError() != QCborError::NoError)
            return true;
        if (!count())
            return false;
        if (depth > maxDepth) {
            error = QStringLiteral("Сообщение вложено глубже %1 уровней.").arg(maxDepth);
            return false;
        }
        if (r.isTag()) {
            const QCborTag tag = r.toTag();
            if (!r.next())
                return true;
            return item(r, depth + 1, maxDepth, tag == objectTag ? Kind::TaggedValue : Kind::Plain);
        }
        if (r.isByteArray() && kind == Kind::Object) {
            const QByteArray bytes = whole<QByteArray>([&r] { return r.readByteArray(); });
            return r.lastError() != QCborError::NoError || object(bytes, depth);
        }
        if (r.isArray() || r.isMap()) {
            const bool map = r.isMap();
            if (!r.enterContainer())
                return true;
            for (int i = 0; r.hasNext(); ++i) {
                Kind inner = Kind::Plain;
                if (map) {
                    QString key;
                    if (kind == Kind::Message && r.isString()) {
                        if (!count())
                            return false;
                        key = whole<QString>([&r] { return r.readString(); });
                    } else if (!item(r, depth + 1, maxDepth, Kind::Plain)) {
                        return false;
                    }
                    if (r.lastError() != QCborError::NoError)
                        return true;
                    if (!r.hasNext())
                        break;
                    inner = kind == Kind::Mirror                          ? Kind::Object
                            : kind == Kind::Message && key == key::mirror ? Kind::Mirror
                                                                          : Kind::Plain;
                } else if (kind == Kind::TaggedValue && i == 1) {
                    inner = Kind::Object;
                }
                if (!item(r, depth + 1, maxDepth, inner))
                    return false;
                if (r.lastError() != QCborError::NoError)
                    return true;
            }
            if (r.lastError() == QCborError::NoError)
                r.leaveContainer();
            return true;
        }
        r.next();
        return true;
    }

    qint64 items_ = 0;
    qint64 rereadBudget_ = 0;
};

} // namespace

QByteArray encodeFrame(const QCborMap& message) {
    const QByteArray body = message.toCborValue().toCbor();
    if (quint64(body.size()) > maxMessageSize)
        throw automation::Error(
            automation::hr::InvalidArgument,
            QStringLiteral("Сообщение длиной %1 байт превышает допустимый размер.").arg(body.size()));
    ItemCounter items;
    if (!items.message(body))
        throw automation::Error(automation::hr::InvalidArgument, items.error);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

bool FrameReader::next(QCborMap& message, QString* error) {
    if (error)
        error->clear();
    if (buffer_.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
    if (length > maxMessageSize) {
        if (error)
            *error = QStringLiteral("Сообщение длиной %1 байт превышает допустимый размер.").arg(length);
        return false;
    }
    if (quint64(buffer_.size()) < 4ull + length)
        return false;
    const QByteArray body = buffer_.mid(4, qsizetype(length));
    buffer_.remove(0, qsizetype(4 + length));
    // Counted before decoding: a small message of many tiny items would decode to many times its size.
    ItemCounter items;
    if (!items.message(body)) {
        if (error)
            *error = items.error;
        return false;
    }
    QCborParserError perr;
    const QCborValue v = QCborValue::fromCbor(body, &perr);
    if (perr.error != QCborError::NoError || !v.isMap()) {
        if (error)
            *error = QStringLiteral("Повреждённое сообщение: ожидался словарь CBOR.");
        return false;
    }
    message = v.toMap();
    return true;
}

} // namespace remotedata
