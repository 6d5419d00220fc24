/*
 * Finds objects by integer id with linear probing over two parallel arrays, one of tags and one of
 * pointers. Look-up, insertion and removal share one search, which ends at the matching slot or at
 * the first empty one. That search needs an allocated table with a free slot, so readers test the
 * size first and insertion grows the table beforehand.
 */
#include "platform/objectsystem/core/IdIndex.h"

#include "platform/objectsystem/core/Object.h"

#include <bit>

namespace osys {

size_t IdIndex::find(qint32 id, quint64 h) const {
    const size_t mask = capacity_ - 1;
    const quint8 tag = tagOf(h);
    for (size_t i = homeOf(h);; i = (i + 1) & mask)
        if (tags_[i] == 0 || (tags_[i] == tag && objects_[i]->id() == id))
            return i;
}

Object* IdIndex::value(qint32 id) const {
    // Before the first insertion there is no table to probe.
    if (size_ == 0)
        return nullptr;
    const size_t i = find(id, hash(id));
    return tags_[i] ? objects_[i] : nullptr;
}

void IdIndex::insert(qint32 id, Object* object) {
    // With 16 slots, the 12th entry still fits (60 against 64) and the 13th (65) doubles the table
    // first.
    if ((size_ + 1) * 5 > capacity_ * 4)
        grow();
    const quint64 h = hash(id);
    const size_t i = find(id, h);
    if (tags_[i] == 0) {
        tags_[i] = tagOf(h);
        ++size_;
    }
    objects_[i] = object;
}

void IdIndex::remove(qint32 id) {
    if (size_ == 0)
        return;
    size_t i = find(id, hash(id));
    if (tags_[i] == 0)
        return;
    // The entries after it in its run move up into the gap where their home slot allows, so that
    // no look-up ever stops short at an empty slot (no markers of removed entries are needed).
    const size_t mask = capacity_ - 1;
    for (size_t j = (i + 1) & mask; tags_[j] != 0; j = (j + 1) & mask) {
        const size_t k = homeOf(hash(objects_[j]->id()));
        // True when the entry's home k lies after the gap i, up to j, counted around the end. Such
        // an entry must stay, or it would sit before its home.
        const bool between = i < j ? (i < k && k <= j) : (i < k || k <= j);
        if (!between) {
            tags_[i] = tags_[j];
            objects_[i] = objects_[j];
            i = j;
        }
    }
    tags_[i] = 0;
    objects_[i] = nullptr;
    --size_;
}

void IdIndex::grow() {
    const size_t capacity = capacity_ ? capacity_ * 2 : 16;
    std::unique_ptr<quint8[]> tags = std::make_unique<quint8[]>(capacity);
    std::unique_ptr<Object*[]> objects = std::make_unique<Object*[]>(capacity);
    tags.swap(tags_);
    objects.swap(objects_);
    const size_t old = capacity_;
    capacity_ = capacity;
    // For 16 slots the shift is 60, so the top four bits of the hash pick the home.
    shift_ = 64 - std::countr_zero(capacity);
    const size_t mask = capacity_ - 1;
    for (size_t s = 0; s < old; ++s) {
        if (tags[s] == 0)
            continue;
        size_t i = homeOf(hash(objects[s]->id()));
        while (tags_[i] != 0)
            i = (i + 1) & mask;
        tags_[i] = tags[s];
        objects_[i] = objects[s];
    }
}

} // namespace osys
