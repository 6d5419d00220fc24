#pragma once

#include <QtGlobal>
#include <cstddef>
#include <memory>

namespace osys {

class Object;

// The space's objects by database id. A loaded catalogue holds hundreds of thousands of them, so an
// entry is one pointer and one tag byte: open addressing over a power-of-two table filled to at most
// 80 %, linear probing, the tag (never 0, which marks an empty slot) sparing most visits to objects
// of other ids. An entry's key is its object's id, which must not change while the entry is there.
class IdIndex {
public:
    IdIndex() = default;
    IdIndex(const IdIndex&) = delete;
    IdIndex& operator=(const IdIndex&) = delete;

    // The object of the id; null when none.
    Object* value(qint32 id) const;
    bool contains(qint32 id) const { return value(id) != nullptr; }
    // Adds the object under its id, in place of another object of that id.
    void insert(qint32 id, Object* object);
    void remove(qint32 id);
    int size() const { return int(size_); }

private:
    static quint64 hash(qint32 id) { return quint64(quint32(id)) * 0x9E3779B97F4A7C15ull; }
    static quint8 tagOf(quint64 h) { return quint8(h >> 20) | 0x80; }
    size_t homeOf(quint64 h) const { return size_t(h >> shift_); }
    // The slot holding the id, or the empty slot where it would go.
    size_t find(qint32 id, quint64 h) const;
    void grow();

    std::unique_ptr<quint8[]> tags_;
    std::unique_ptr<Object*[]> objects_;
    size_t capacity_ = 0; // a power of two, or 0
    size_t size_ = 0;
    int shift_ = 64;
};

} // namespace osys
