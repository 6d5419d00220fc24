#pragma once

#include "platform/objectsystem/core/ObjectList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace osys {
class Object;
namespace ocl {
class Evaluator;
class Variables;
} // namespace ocl
namespace persist {
class Persistence;
}
} // namespace osys

// Object identities in the order they were added, duplicates allowed; Contains answers from a hash,
// so the set operations over large search results stay linear.
class TObjectIdList {
public:
    int Count() const { return int(ids_.size()); }
    bool IsEmpty() const { return ids_.empty(); }
    qint32 At(int index) const { return ids_.at(size_t(index)); }
    bool Contains(qint32 id) const { return counts_.contains(id); }
    // The first position of the id; -1 when absent.
    int IndexOf(qint32 id) const;
    // Appends, also when the list holds the id already.
    void Add(qint32 id);
    // Appends only when the list lacks the id; true when it was added.
    bool AddUnique(qint32 id);
    void RemoveAt(int index);
    void Clear();
    // Keeps the ids the predicate accepts, in their order.
    template <typename Keep> void Filter(Keep keep);
    const std::vector<qint32>& Ids() const { return ids_; }
    // Room for n ids, so that filling a large list does not grow it step by step.
    void Reserve(int n);
    // Whether no id is held twice.
    bool IsUnique() const { return size_t(counts_.size()) == ids_.size(); }

private:
    void Forget(qint32 id);
    // counts_ made again from ids_ alone.
    void Recount();

    std::vector<qint32> ids_;
    QHash<qint32, int> counts_;
};

template <typename Keep> void TObjectIdList::Filter(Keep keep) {
    std::vector<qint32> kept, dropped;
    kept.reserve(ids_.size());
    for (qint32 id : ids_)
        (keep(id) ? kept : dropped).push_back(id);
    if (dropped.empty())
        return;
    ids_.swap(kept);
    // A few dropped are forgotten one by one; when most go, counting what stays is cheaper.
    if (dropped.size() > ids_.size())
        Recount();
    else
        for (qint32 id : dropped)
            Forget(id);
}

// ---- set operations ----

// Removes from b every object that a lacks; an empty a clears b.
void IntersectObjectLists(const osys::ObjectList& a, osys::ObjectList& b);
// Removes from b every id that a lacks; an empty a clears b.
void IntersectIdLists(const TObjectIdList& a, TObjectIdList& b);
// Appends to b, in a's order, every id of a that b lacks.
void AddMissingIds(const TObjectIdList& a, TObjectIdList& b);

// ---- OCL ----

// One line of a string list that carries its object.
struct TObjectString {
    QString Text;
    osys::Object* Object = nullptr;
};
using TObjectStrings = QList<TObjectString>;

// Fills the strings with the text (Evaluator::text) and object of every element the expression gives
// on the element (null: no context) with the variables. Evaluation errors are swallowed: the strings
// keep what was filled before the error (nothing when the expression itself fails). Returns the index
// of the text among the strings, compared ignoring case; -1 when no text is given or it is absent.
int FillStringsByOCL(osys::ocl::Evaluator& ocl, TObjectStrings& strings, osys::Object* element,
                     const QString& expression, const osys::ocl::Variables* variables = nullptr,
                     const QString& text = {});

// Fills the list with the objects the expression gives (loaded in blocks) whose member expression
// gives something; with a value text, only those whose member result's text equals it ignoring case.
// Errors are swallowed: the list keeps what was collected before the error.
void CollectByOCL(osys::persist::Persistence& system, osys::ocl::Evaluator& ocl, osys::ObjectList& list,
                  osys::Object* element, const QString& expression, const osys::ocl::Variables* variables,
                  const QString& valueText, const QString& memberExpression);

// ---- identity text for SQL ----

// The ids from the first index, at most count of them and not past the end, as decimal numbers joined
// by ","; empty when the range is empty.
QString IdListToText(const TObjectIdList& ids, int first, int count);
// The same for the ids of the objects of a list; the objects of the range are loaded first.
QString ObjectListToIdText(osys::persist::Persistence& system, const osys::ObjectList& list, int first,
                           int count);

// ---- loading and copying ----

// Loads the objects of the list in consecutive blocks of the block size (the last one holds the rest;
// a size below 1 loads them in one block) and processes pending events after each block, so windows
// stay responsive while large lists load.
void FetchInBlocks(osys::persist::Persistence& system, const osys::ObjectList& list, int blockSize);

// Copies the member of that name (checked against both classes) from source to target: an attribute
// of the same type takes the source's value, a single link the source's linked object. Members that
// are missing on either side, of another kind (multi-links, a link against an attribute) or of another
// value type are not copied.
void CopyMemberValue(osys::Object* target, osys::Object* source, const QString& memberName);

// ---- keyed entries ----

class TExBoldObjectList;

// One entry of a TExBoldObjectList: an object (or none) with a text.
class TExBoldObject {
public:
    TExBoldObject(TExBoldObjectList* list, osys::Object* object, const QString& text)
        : Object(object), Text(text), List(list) {}
    osys::Object* Object;
    QString Text;
    TExBoldObjectList* List;
};

// Entries with integer keys, in the order they were added; a key may occur more than once and look-up
// finds the first. The list owns its entries.
class TExBoldObjectList {
public:
    TExBoldObject* Add(int key, const QString& text, osys::Object* object);
    void Clear();
    int Count() const { return int(entries_.size()); }
    TExBoldObject* GetEntry(int index) const { return entries_.at(size_t(index)).entry.get(); }
    int GetKey(int index) const { return entries_.at(size_t(index)).key; }
    int IndexOfKey(int key) const;
    // An index outside the list is ignored.
    void Delete(int index);
    // Appends a copy (key, text, object) of every entry of the other list.
    void AddAll(const TExBoldObjectList& other);
    // Removes every entry whose key the other list has.
    void RemoveAll(const TExBoldObjectList& other);
    // Keeps only entries whose key the other list has; an empty other list clears this one.
    void IntersectWith(const TExBoldObjectList& other);

private:
    struct Item {
        int key;
        std::unique_ptr<TExBoldObject> entry;
    };
    QSet<int> Keys() const;

    std::vector<Item> entries_;
};
