/*
 * Plays a line-based server on loopback, driven by socket signals, so the event loop has to run
 * before a test checks the records. Incoming bytes collect in a buffer and are cut into messages
 * at a line holding a single dot. Each message is recorded raw and decoded, and a ping may draw
 * the next scripted reply.
 */
#include "testsupport/multiuser/RemoteDataFixture.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString decode(const QByteArray& bytes) {
    QStringDecoder d("windows-1251");
    return d.decode(bytes);
}

// A line starting with a dot gets a second one so it cannot pass for the terminator: ".a" goes out
// as "..a".
QByteArray encode(const QStringList& lines) {
    QStringEncoder e("windows-1251");
    QByteArray out;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('.')))
            out += '.';
        out += QByteArray(e.encode(line)) + "\r\n";
    }
    return out + ".\r\n";
}

} // namespace

RemoteDataFixture::RemoteDataFixture() {
    connect(&server_, &QTcpServer::newConnection, this, &RemoteDataFixture::onConnection);
    server_.listen(QHostAddress::LocalHost, 0);
}

void RemoteDataFixture::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++accepted_;
        sockets_.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    }
}

void RemoteDataFixture::onData(QTcpSocket* socket) {
    pending_ += socket->readAll();
    for (;;) {
        const qsizetype end = pending_.indexOf("\r\n.\r\n");
        const bool onlyDot = pending_.startsWith(".\r\n");
        if (end < 0 && !onlyDot)
            return;
        // Keeps the last line's CRLF and drops the closing dot line: for "a\r\n.\r\n" end is 1,
        // length is 3 and 6 bytes leave the buffer. An empty message has no CRLF before its dot,
        // hence onlyDot.
        const qsizetype length = onlyDot ? 0 : end + 2;
        const QByteArray message = pending_.left(length);
        pending_.remove(0, length + 3);
        raw_.append(message);
        QStringList lines;
        for (QByteArray line : message.split('\n')) {
            // With CRLF endings only the piece after the final newline is empty; a blank line
            // still holds its CR and is kept.
            if (line.isEmpty())
                continue;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith(".."))
                line.remove(0, 1);
            lines.append(decode(line));
        }
        messages_.append(lines);
        if (answering_ && lines.contains(QStringLiteral("cmd=ping")))
            socket->write(encode(replies_.isEmpty() ? QStringList{QStringLiteral("<EmptyList>")}
                                                    : replies_.takeFirst()));
    }
}

void RemoteDataFixture::dropConnections() {
    for (const QPointer<QTcpSocket>& s : sockets_)
        if (s)
            s->abort();
    sockets_.clear();
}

void RemoteDataFixture::sendRaw(const QByteArray& bytes) {
    for (const QPointer<QTcpSocket>& s : sockets_)
        if (s)
            s->write(bytes);
}

int RemoteDataFixture::openConnections() const {
    int n = 0;
    // A closed socket may still be in the list, so its state is checked too.
    for (const QPointer<QTcpSocket>& s : sockets_)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

int RemoteDataFixture::pingCount() const {
    int n = 0;
    for (const QStringList& m : messages_)
        if (m.contains(QStringLiteral("cmd=ping")))
            ++n;
    return n;
}
