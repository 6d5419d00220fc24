#pragma once

#include "platform/automation/Dispatch.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>

class QTcpServer;

namespace remotedata {

// The server end of the remote-data protocol (Protocol.h). Lives on the thread that runs its event loop;
// each accepted connection asks for the object of one registered class with its hello and gets an
// object of its own. Objects without a CBOR form that calls return stay here and are reached by handle
// until the client drops them or the connection ends.
class Server : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<automation::DispatchPtr()>;

    // What to do with a call before it runs (fixtures use it to play a faulty server).
    enum class Action {
        Run,
        Fail,   // answer with the verdict's code and message
        Stall,  // never answer; the connection stays open
        Drop,   // close the connection without answering
        Garble, // answer with bytes that are no message
    };
    struct Verdict {
        Action action = Action::Run;
        automation::HResult code = automation::hr::Fail;
        QString message;
    };
    struct Call {
        automation::DispatchPtr server; // the connection's server object
        qint64 object = 0;              // 0: the server object itself
        qint32 dispId = 0;
        int kind = 0;
        QVariantList args;
    };
    // Runs after the mirrored objects took the client's changes.
    using Gate = std::function<Verdict(const Call&)>;

    explicit Server(QObject* parent = nullptr);
    ~Server() override;

    // mirrored: members of the server object whose objects the client keeps as copies (Protocol.h).
    void addClass(const QUuid& clsid, Factory factory, QList<qint32> mirrored = {});
    void setGate(Gate gate);

    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 port() const;
    int connectionCount() const;
    // Objects of all connections that clients reach by handle.
    int handleCount() const;
    // Closes the listener and every connection.
    void close();

private:
    struct Session;
    struct ClassEntry {
        Factory factory;
        QList<qint32> mirrored;
    };
    void accept();
    void receive(Session* session);
    void handle(Session* session, const QCborMap& message);
    void end(Session* session);

    QTcpServer* listener_;
    QHash<QUuid, ClassEntry> classes_;
    Gate gate_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

} // namespace remotedata
