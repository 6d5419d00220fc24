#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

namespace remotedata {

// One message as it goes on the wire: its length, then its CBOR bytes.
QByteArray encodeFrame(const QCborMap& message);

// Collects the bytes of a stream and cuts them into messages.
class FrameReader {
public:
    void append(const QByteArray& bytes) { buffer_.append(bytes); }
    bool hasPendingBytes() const { return !buffer_.isEmpty(); }
    void clear() { buffer_.clear(); }

    // The next whole message. False when more bytes are needed, or on a fault: then *error says why
    // (a length beyond maxMessageSize, bytes that are no CBOR map) and the stream cannot go on.
    bool next(QCborMap& message, QString* error);

private:
    QByteArray buffer_;
};

} // namespace remotedata
