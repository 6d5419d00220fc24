/*
 * Keeps ordered lists of object identities and of keyed entries, and fills, combines, loads and
 * prints such lists. An identity list holds its order in ids_ and the occurrences of each identity
 * in counts_, so both have to change together. The OCL functions collect their results aside and
 * hand them over at the end; an expression's error leaves a partial result, while a read failure
 * is thrown on to the caller. Block loading goes through the persistence system and lets waiting
 * events run after each block.
 */
#include "Client/base/db/ObjectLists.h"

#include "Client/base/SaveFailure.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <algorithm>

// ---- TObjectIdList ----

int TObjectIdList::IndexOf(qint32 id) const {
    // An identity that is not held is answered without the linear search; for one held several
    // times the first position is returned.
    if (!Contains(id))
        return -1;
    return int(std::find(ids_.begin(), ids_.end(), id) - ids_.begin());
}

void TObjectIdList::Add(qint32 id) {
    ids_.push_back(id);
    ++counts_[id];
}

bool TObjectIdList::AddUnique(qint32 id) {
    if (Contains(id))
        return false;
    Add(id);
    return true;
}

void TObjectIdList::RemoveAt(int index) {
    // Read before the erase, because Forget needs the identity afterwards. Removing index 0 of
    // 5,7,5 lowers the count of 5 from 2 to 1, so 5 still counts as held.
    const qint32 id = ids_.at(size_t(index));
    ids_.erase(ids_.begin() + index);
    Forget(id);
}

void TObjectIdList::Clear() {
    ids_.clear();
    counts_.clear();
}

void TObjectIdList::Reserve(int n) {
    ids_.reserve(size_t(std::max(n, 0)));
    counts_.reserve(std::max(n, 0));
}

// Derives the counts from ids_ alone, so ids_ must be in its final state before the call.
void TObjectIdList::Recount() {
    counts_.clear();
    counts_.reserve(qsizetype(ids_.size()));
    for (qint32 id : ids_)
        ++counts_[id];
}

void TObjectIdList::Forget(qint32 id) {
    // Looked up with find, since operator[] would insert an entry for an unknown identity. An
    // entry that reaches zero is erased, so no key stays behind for an identity no longer held.
    const auto it = counts_.find(id);
    if (it != counts_.end() && --it.value() <= 0)
        counts_.erase(it);
}

// ---- set operations ----

void IntersectObjectLists(const osys::ObjectList& a, osys::ObjectList& b) {
    // Rebuilt rather than removed one by one: the same order as removing from the last to the first,
    // without a quadratic run over large lists.
    std::vector<osys::Object*> kept;
    // An empty a leaves kept empty, so b ends up empty too.
    if (!a.isEmpty()) {
        const QSet<const osys::Object*> inA(a.begin(), a.end());
        for (osys::Object* o : b)
            if (inA.contains(o))
                kept.push_back(o);
    }
    b.clear();
    b.addAll(kept);
}

void IntersectIdLists(const TObjectIdList& a, TObjectIdList& b) {
    if (a.IsEmpty())
        b.Clear();
    else
        b.Filter([&a](qint32 id) { return a.Contains(id); });
}

void AddMissingIds(const TObjectIdList& a, TObjectIdList& b) {
    // Taking over the whole list equals the loop below only under both conditions: with a holding
    // 3,3 the loop would add a single 3.
    if (b.IsEmpty() && a.IsUnique()) {
        b = a; // the table of ids is shared, not copied
        return;
    }
    for (qint32 id : a.Ids())
        b.AddUnique(id);
}

// ---- OCL ----

namespace {

// The elements of a result: the items of a collection, or the single value unless it is nil.
std::vector<osys::Value> ElementsOf(const osys::ocl::Result& result) {
    if (result.isCollection())
        return result.items();
    // A nil single value counts as no element, which makes CollectByOCL skip the object.
    if (result.value().isNull())
        return {};
    return {result.value()};
}

} // namespace

int FillStringsByOCL(osys::ocl::Evaluator& ocl, TObjectStrings& strings, osys::Object* element,
                     const QString& expression, const osys::ocl::Variables* variables, const QString& text) {
    // Filled aside and handed over at once: one update for whoever shows the strings.
    TObjectStrings filled;
    try {
        const osys::ocl::Result result = ocl.evaluate(expression, element, variables);
        for (const osys::Value& v : ElementsOf(result))
            filled.append({ocl.text(v), v.asObject()});
    } catch (const std::exception& e) {
        // A failing expression leaves what was filled before it; a read the database turned down is no
        // shorter list.
        if (IsReadFailure(e))
            throw;
    }
    // Also reached after an expression's error, so the old strings are replaced even then; a
    // rethrown read failure leaves them untouched.
    strings = std::move(filled);
    if (text.isEmpty())
        return -1;
    // The first match wins, ignoring case; -1 means no match or no text to look for.
    for (int i = 0; i < strings.size(); ++i)
        if (strings.at(i).Text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CollectByOCL(osys::persist::Persistence& system, osys::ocl::Evaluator& ocl, osys::ObjectList& list,
                  osys::Object* element, const QString& expression, const osys::ocl::Variables* variables,
                  const QString& valueText, const QString& memberExpression) {
    // Cleared before evaluating, so a read failure leaves the list empty rather than with its
    // former objects.
    list.clear();
    std::vector<osys::Object*> collected;
    try {
        const osys::ObjectList objects = ocl.evaluate(expression, element, variables).objects();
        // Loads the objects in blocks before the member expression is evaluated on each of them.
        FetchInBlocks(system, objects, osys::persist::Persistence::kBlockSize);
        for (osys::Object* o : objects) {
            const osys::ocl::Result member = ocl.evaluate(memberExpression, o, variables);
            const std::vector<osys::Value> values = ElementsOf(member);
            if (values.empty())
                continue;
            // Without a value text, one element is enough to keep the object. With one, the joined
            // texts must match in order: elements A and B match "a,b" but not "b,a".
            if (!valueText.isEmpty()) {
                QStringList texts;
                for (const osys::Value& v : values)
                    texts << ocl.text(v);
                if (texts.join(QLatin1Char(',')).compare(valueText, Qt::CaseInsensitive) != 0)
                    continue;
            }
            collected.push_back(o);
        }
    } catch (const std::exception& e) {
        // The list keeps what was collected before an expression's error; a read the database turned
        // down is no shorter list.
        if (IsReadFailure(e))
            throw;
    }
    list.addAll(collected);
}

// ---- identity text ----

QString IdListToText(const TObjectIdList& ids, int first, int count) {
    QString text;
    const int begin = std::max(first, 0);
    // Summed in 64 bits so that a very large count cannot overflow. With 10 identities, first 8
    // and count 5 give the positions 8 and 9; a first past the end gives an empty text.
    const int end = int(std::min<qint64>(qint64(begin) + std::max(count, 0), ids.Count()));
    for (int i = begin; i < end; ++i) {
        if (i > begin)
            text += QLatin1Char(',');
        text += QString::number(ids.At(i));
    }
    return text;
}

QString ObjectListToIdText(osys::persist::Persistence& system, const osys::ObjectList& list, int first,
                           int count) {
    const int begin = std::max(first, 0);
    const int end = int(std::min<qint64>(qint64(begin) + std::max(count, 0), list.count()));
    if (begin >= end)
        return {};
    // Fetched before isDeleted is asked below. Deleted objects are left out, so the text can hold
    // fewer than count identities.
    system.fetchObjects(std::vector<osys::Object*>(list.items().begin() + begin, list.items().begin() + end));
    TObjectIdList ids;
    for (int i = begin; i < end; ++i)
        if (osys::Object* o = list.at(i); o && !o->isDeleted())
            ids.Add(o->id());
    return IdListToText(ids, 0, ids.Count());
}

// ---- loading and copying ----

void FetchInBlocks(osys::persist::Persistence& system, const osys::ObjectList& list, int blockSize) {
    const std::vector<osys::Object*>& items = list.items();
    // A size below 1 means one block for the whole list. With 600 objects and a size of 250 the
    // blocks hold 250, 250 and 100.
    const size_t block = blockSize < 1 ? std::max<size_t>(items.size(), 1) : size_t(blockSize);
    for (size_t i = 0; i < items.size(); i += block) {
        const size_t end = std::min(items.size(), i + block);
        system.fetchObjects(
            std::vector<osys::Object*>(items.begin() + qsizetype(i), items.begin() + qsizetype(end)));
        // Event handlers run here, between blocks, while items still refers to the list's own
        // storage: the list must not change until the loop ends.
        QCoreApplication::processEvents();
    }
}

void CopyMemberValue(osys::Object* target, osys::Object* source, const QString& memberName) {
    if (!target || !source)
        return;
    // Looked up on each side separately, because the two objects may be of different classes with
    // different member indexes. A member missing on either side, or of another kind, copies
    // nothing.
    const osys::MemberInfo* to = target->findMember(memberName);
    const osys::MemberInfo* from = source->findMember(memberName);
    if (!to || !from || to->kind != from->kind)
        return;
    if (to->isAttribute()) {
        // Attributes are copied only between equal types; of the other kinds only single links are
        // copied.
        if (to->type == from->type)
            target->setValue(to->index, source->value(from->index));
    } else if (to->kind == osys::MemberKind::SingleLink) {
        target->setLink(to->index, source->link(from->index));
    }
}

// ---- TExBoldObjectList ----

TExBoldObject* TExBoldObjectList::Add(int key, const QString& text, osys::Object* object) {
    // The entry lives on the heap, so the returned pointer survives growth of entries_ and ends
    // when the entry is removed. Keys are not checked for duplicates.
    entries_.push_back({key, std::make_unique<TExBoldObject>(this, object, text)});
    return entries_.back().entry.get();
}

void TExBoldObjectList::Clear() {
    entries_.clear();
}

int TExBoldObjectList::IndexOfKey(int key) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key)
            return int(i);
    return -1;
}

void TExBoldObjectList::Delete(int index) {
    if (index >= 0 && index < Count())
        entries_.erase(entries_.begin() + index);
}

void TExBoldObjectList::AddAll(const TExBoldObjectList& other) {
    if (&other == this) {
        // The count is taken first because Add grows the list being read; iterating over entries_
        // directly would use invalidated iterators.
        const int n = Count();
        for (int i = 0; i < n; ++i)
            Add(GetKey(i), GetEntry(i)->Text, GetEntry(i)->Object);
        return;
    }
    // Creates new entries owned by this list, even for keys it already holds.
    for (const Item& item : other.entries_)
        Add(item.key, item.entry->Text, item.entry->Object);
}

QSet<int> TExBoldObjectList::Keys() const {
    QSet<int> keys;
    for (const Item& item : entries_)
        keys.insert(item.key);
    return keys;
}

void TExBoldObjectList::RemoveAll(const TExBoldObjectList& other) {
    // The keys are gathered before erasing, so passing the list itself is well defined and empties
    // it. Every entry with a matching key goes, duplicates included.
    const QSet<int> keys = other.Keys();
    std::erase_if(entries_, [&keys](const Item& item) { return keys.contains(item.key); });
}

void TExBoldObjectList::IntersectWith(const TExBoldObjectList& other) {
    if (other.entries_.empty()) {
        Clear();
        return;
    }
    const QSet<int> keys = other.Keys();
    // Entries keep their order, and duplicates of a shared key all stay: keys 1,2,2,3 against 2,3
    // leave 2,2,3.
    std::erase_if(entries_, [&keys](const Item& item) { return !keys.contains(item.key); });
}
