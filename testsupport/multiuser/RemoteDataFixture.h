#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A stand-in for the outside remote-data service on an ephemeral loopback port. It reads
// dot-terminated messages (its own reading of the line format, so the client's codec is checked
// against it), records them, answers each ping with the next scripted reply (an empty list when
// none is scripted) and stays silent on every other message. It can stop answering and drop its
// connections.
class RemoteDataFixture : public QObject {
    Q_OBJECT
public:
    RemoteDataFixture();
    quint16 port() const { return server_.serverPort(); }

    // Reply lines of one message, without the closing ".": e.g. {"<BeginList>", "cmd=event", ...}.
    void scriptPingReply(const QStringList& lines) { replies_.append(lines); }
    void setAnswering(bool on) { answering_ = on; }
    void dropConnections();
    // Bytes written as they are to every connection.
    void sendRaw(const QByteArray& bytes);

    int connectionsAccepted() const { return accepted_; }
    int openConnections() const;
    // Every message received, as its lines (dots restored), in order.
    QList<QStringList> messages() const { return messages_; }
    QList<QByteArray> rawMessages() const { return raw_; }
    int pingCount() const;

private:
    void onConnection();
    void onData(QTcpSocket* socket);

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QList<QStringList> replies_;
    QList<QStringList> messages_;
    QList<QByteArray> raw_;
    QByteArray pending_;
    bool answering_ = true;
    int accepted_ = 0;
};
