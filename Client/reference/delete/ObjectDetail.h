#pragma once

#include "Client/base/WeakObjectList.h"

#include <QString>
#include <memory>
#include <vector>

namespace osys {
class Object;
}

// What a deletion with dependants tells the window that shows it, in this order: BeginDeletion, then
// per group GroupStarted, Progress after each object and GroupFinished, then EndDeletion.
// ShouldContinue is asked before every step.
class IDeleteProgress {
public:
    virtual ~IDeleteProgress() = default;
    virtual void BeginDeletion() = 0;
    virtual void EndDeletion() = 0;
    virtual void GroupStarted(const class TObjectDetailGroup& group) = 0;
    virtual void GroupFinished(const class TObjectDetailGroup& group) = 0;
    virtual void Progress(int done) = 0;
    virtual bool ShouldContinue() = 0;
};

// One kind of dependants of the object: its caption and the objects, held weakly (an object a
// cascade took away meanwhile is skipped, never deleted twice).
class TObjectDetailGroup {
public:
    explicit TObjectDetailGroup(const QString& caption) : caption_(caption) {}
    const QString& Caption() const { return caption_; }
    TWeakObjectList& Objects() { return objects_; }
    const TWeakObjectList& Objects() const { return objects_; }
    int Count() const { return objects_.Count(); }

private:
    QString caption_;
    TWeakObjectList objects_;
};

// The groups of an object in the order they were built, found by caption.
class TObjectDetailGroupList {
public:
    TObjectDetailGroup* Add(const QString& caption);
    TObjectDetailGroup* Find(const QString& caption) const;
    int Count() const { return int(groups_.size()); }
    TObjectDetailGroup* At(int index) const { return groups_.at(size_t(index)).get(); }
    void Clear() { groups_.clear(); }

private:
    std::vector<std::unique_ptr<TObjectDetailGroup>> groups_;
};

// Deletion options of TObjectDetail.
enum : int { odDeleteDependants = 1 };

// Plans and runs the deletion of one object with its dependants: the dependants that come in numbers
// (two or more of a kind) go group by group before the object, so that a long deletion can show its
// progress and stop between objects. A single dependant goes with the object itself.
class TObjectDetail {
public:
    TObjectDetail() = default;
    TObjectDetail(const TObjectDetail&) = delete;
    TObjectDetail& operator=(const TObjectDetail&) = delete;

    osys::Object* Object() const;
    // Another object forgets the groups built for the last one.
    void SetObject(osys::Object* object);
    int Options = 0;
    bool Collected() const { return collected_; }
    const TObjectDetailGroupList& Groups() const { return groups_; }

    // Builds the groups of the object's class (once per object).
    void Collect();
    // Deletes the groups' objects, each group from its last object to its first, then the object;
    // stops before the next step once the progress says so. Nothing without an object or without
    // odDeleteDependants. Errors of a deletion propagate after EndDeletion.
    void DeleteAll(IDeleteProgress& progress);

private:
    TWeakObjectList object_; // one entry at most: the object, held weakly
    bool collected_ = false;
    TObjectDetailGroupList groups_;
};

// The captions and expressions of the groups of a class, in building order (empty for a class
// without groups). Exposed for the links view and the tests.
struct TObjectDetailGroupRule {
    const char* caption;
    const char* expression;
};
std::vector<TObjectDetailGroupRule> ObjectDetailGroupRules(const osys::Object* object);
