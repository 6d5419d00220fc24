#pragma once

#include "platform/trelmo/Trelmo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// A stand-in for the outside parts server in tests. It speaks the remote-data protocol on an ephemeral
// loopback port (its own thread), serves the small catalogue of catalogue/catalogue.json (folders, part
// classes with size tables, derived data, placements, construction method files in a private copy of
// catalogue/vault), its index as data packets (catalogue/index: folders, classes, attribute types, the
// ban list, extra parameters and values, usage and search replies), answers every call and request
// topic of the parts client (applying the pre-filters a class request sends: "[Ort][Column] = \"value\""
// pairs and a designation mask), keeps a small class model
// for the model calls (classification nodes with their classes, child nodes and parents; classes with
// their attribute definitions; every entity answers its kind), and records what it received. Its vault
// is the machine setting DATALINK when one is set (as the real server works on that data link). It can be
// told to fail, stall, drop the connection or answer with bytes that are no message, once, for a chosen call.
namespace partsfixture {

enum class Fault {
    Fail,   // answer with an error
    Stall,  // never answer (the connection stays open)
    Drop,   // close the connection instead of answering
    Garble, // answer with bytes that are no message
};

struct RecordedCall {
    qint32 dispId;
    QVariantList args; // objects recorded as the text "<object>"
};

struct RecordedRequest {
    QString topic;
    QByteArray cbor; // the request as executed
};

class FixturePartsServer {
public:
    FixturePartsServer();
    ~FixturePartsServer();
    FixturePartsServer(const FixturePartsServer&) = delete;
    FixturePartsServer& operator=(const FixturePartsServer&) = delete;

    // Starts listening (also done by the constructor); stop() closes every connection.
    void start();
    void stop();
    quint16 port() const;
    // "DisplayName=Fixture|ConnectionType=1|Host=127.0.0.1|Port=<port>"
    QString connectionString() const;
    // Makes this server the local one of the empty connection string (the machine setting "Port").
    void makeLocalServer() const;
    // The private vault folder, with a trailing "/".
    QString vaultPath() const;

    // The next call with that dispatch id (and, for ExecuteRequest, that topic when given) meets the
    // fault; Fail answers with the message.
    void injectFault(Fault fault, qint32 dispId, const QString& topic = {},
                     const QString& message = QStringLiteral("Сбой сервера"));
    void setStatus(int status);
    void setLastError(const QString& text);
    // Requests of the topic are answered with this response instead of the catalogue's.
    void setTopicReply(const QString& topic, const automation::Ptr<trelmo::IBOResponse>& reply);
    // The result (plain values only) of a server call (or of the property VaultPath), and a value it
    // writes into a by-reference argument.
    void setResult(qint32 dispId, const QVariant& value);
    void setRefResult(qint32 dispId, int argIndex, const QVariant& value);

    QList<RecordedCall> calls() const;
    QList<RecordedRequest> requests() const;
    // The last executed request (of that topic when given); empty when none.
    automation::Ptr<trelmo::IBORequest> lastRequest(const QString& topic = {}) const;
    void clearRecords();
    int connectionCount() const;
    // How many times the class model was saved.
    int modelSaves() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace partsfixture
