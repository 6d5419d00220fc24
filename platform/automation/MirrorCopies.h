#pragma once

#include "platform/automation/Dispatch.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>

namespace automation::wire {

// A client's local copies of a server object's mirrored members (those whose objects the server named
// for mirroring), each with the serialised form both sides last agreed on. The same copies serve the
// bus proxies and the remote-data connection.
class MirrorCopies {
public:
    void setMembers(const QList<qint32>& members) { members_ = members; }
    // Forgets the members and the copies.
    void clear();

    // Whether a call reads a mirrored member, so that its object can be kept as a copy.
    bool readsMember(qint32 dispId, int kind, const QVariantList& args) const;
    bool isEmpty() const { return copies_.isEmpty(); }
    // The copy kept of a member, or an empty reference.
    DispatchPtr copy(qint32 dispId) const;
    // Keeps a member's object as the copy, agreed as it is now (it must travel by value).
    void keep(qint32 dispId, const DispatchPtr& object);

    // What goes with a call: every member held, and the copies changed since the last agreement.
    struct Outgoing {
        QCborArray held;
        QCborMap changed;
        QHash<qint32, QByteArray> bytes; // the changed ones, for delivered()
    };
    Outgoing outgoing() const;
    // The server has received the changes: they are the agreed state now.
    void delivered(const Outgoing& sent);
    // The server's state of members the client holds, as the call left them, written into the copies.
    void takeBack(const QCborMap& back);

private:
    struct Copy {
        DispatchPtr object;
        QByteArray synced;
    };
    QList<qint32> members_;
    QHash<qint32, Copy> copies_;
};

} // namespace automation::wire
