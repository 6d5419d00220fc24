#include "platform/remotedata/Framing.h"

#include "platform/remotedata/Protocol.h"

#include <QCborValue>
#include <QtEndian>

namespace remotedata {

QByteArray encodeFrame(const QCborMap& message) {
    const QByteArray body = message.toCborValue().toCbor();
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
