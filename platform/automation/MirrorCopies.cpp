/*
 * Keeps copies of objects by dispatch id, together with the bytes last known to match the other
 * side. outgoing collects what has changed since then, delivered records that it arrived, and
 * takeBack applies changes coming the other way.
 */
#include "platform/automation/MirrorCopies.h"

#include "platform/automation/ValueCodec.h"

namespace automation::wire {

void MirrorCopies::clear() {
    members_.clear();
    copies_.clear();
}

// True only for a plain read without arguments; it does not say that a copy is already held.
bool MirrorCopies::readsMember(qint32 dispId, int kind, const QVariantList& args) const {
    return members_.contains(dispId) && (kind & (invoke::Method | invoke::PropertyGet)) && args.isEmpty();
}

DispatchPtr MirrorCopies::copy(qint32 dispId) const {
    const auto it = copies_.constFind(dispId);
    return it == copies_.constEnd() ? DispatchPtr() : it->object;
}

void MirrorCopies::keep(qint32 dispId, const DispatchPtr& object) {
    copies_[dispId] = Copy{object, objectBytes(object)};
}

MirrorCopies::Outgoing MirrorCopies::outgoing() const {
    Outgoing out;
    for (auto it = copies_.begin(); it != copies_.end(); ++it) {
        out.held.append(it.key());
        // Changes are found by encoding the object again and comparing. synced stays untouched, so
        // without a call to delivered the same changes are collected next time.
        const QByteArray bytes = objectBytes(it->object);
        if (bytes != it->synced) {
            out.changed.insert(qint64(it.key()), bytes);
            out.bytes.insert(it.key(), bytes);
        }
    }
    return out;
}

// Records the bytes that were sent, not the object's present state, so a change made in between
// still shows up in the next outgoing.
void MirrorCopies::delivered(const Outgoing& sent) {
    for (auto it = sent.bytes.begin(); it != sent.bytes.end(); ++it)
        copies_[it.key()].synced = it.value();
}

void MirrorCopies::takeBack(const QCborMap& back) {
    for (auto it = back.begin(); it != back.end(); ++it) {
        const auto copy = copies_.find(wire::int32Of(it.key(), DispIdUnknown));
        if (copy == copies_.end())
            continue;
        const QByteArray bytes = it.value().toByteArray();
        assignObject(copy->object, bytes);
        // Without this the state just received would be sent back as a local change.
        copy->synced = bytes;
    }
}

} // namespace automation::wire
