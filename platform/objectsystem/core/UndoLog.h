#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QHash>
#include <QString>
#include <vector>

namespace osys {

// The undo log of an object space (ObjectSpace::undoLog()): changes are recorded in blocks, a check
// point starts the next block, and the newest block can be undone or merged into an older one.
//
// A block remembers, per object it touched (persistent and transient alike), the first old value of
// each attribute and single link changed in it, the changes of its lists, and whether the object was
// created or deleted in it. Undoing a block puts every member it remembers back, brings deleted
// objects back with both ends of their links, and removes the objects it created; an object that was
// unchanged before the block is clean again afterwards. Undoing replays nothing through the ordinary
// change path: callouts do not run, subscribers hear of the restored members as of any change.
//
//     UndoLog& log = space.undoLog();
//     log.setEnabled(true);
//     log.setCheckPoint("edit");        // changes from now on go into a new block
//     material->setString(name, "New");
//     log.undoLatest();                 // the name is back, the material clean again
//
// Outside any block (no check point since the last clear) nothing is recorded.
class UndoLog : public ChangeObserver {
public:
    explicit UndoLog(ObjectSpace& space);
    ~UndoLog() override;
    UndoLog(const UndoLog&) = delete;
    UndoLog& operator=(const UndoLog&) = delete;

    ObjectSpace& space() const { return space_; }

    // While enabled the log hears every change of the space. Disabling clears it.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Starts a new block; changes go into the newest block.
    void setCheckPoint(const QString& name = {});
    int blockCount() const { return int(blocks_.size()); }
    QString blockName(int block) const;
    // Forgets every block.
    void clear();

    // Merges the block `source` into the older block `target` and removes it; blocks between them
    // stay. Where both remember a member, the target keeps its older value.
    void merge(int source, int target);
    // Undoes the newest block and removes it. Raises osys::Error (UndoImpossible) when there is no
    // block or when the block deleted an object whose deletion was saved meanwhile; nothing is
    // changed then. A receiver that fails on the restored members raises after everything was
    // restored.
    void undoLatest();

    // The objects a block remembers, in the order it first touched them.
    std::vector<Object*> objects(int block) const;

    // ChangeObserver
    void objectCreated(Object* object) override;
    void objectDeleting(Object* object) override;
    void valueChanging(Object* object, int member, const Value& oldValue) override;
    void linkChanging(Object* object, int member, Object* oldTarget) override;
    void listInserting(Object* object, int member, int index, Object* item) override;
    void listRemoving(Object* object, int member, int index, Object* item) override;
    void listMoving(Object* object, int member, int from, int to) override;
    void objectSaved(Object* object) override;
    bool retains(const Object* object) const override;

private:
    // The first old state of one attribute or single link.
    struct Slot {
        int member;
        Value old;
        bool wasReady; // loaded (a link not read yet is read again after the undo)
        bool wasDirty; // changed since it was stored
    };
    // One change of a list, for undoing in reverse order; index -1 for a list not loaded.
    struct ListChange {
        enum Kind : quint8 { Insert, Remove, Move } kind;
        int member;
        Object* item;
        int index;
        int to;
    };
    // What a list not loaded had remembered before the block changed it.
    struct Pending {
        int member;
        std::vector<Object*> add;
        std::vector<Object*> remove;
    };
    struct State {
        Object* object = nullptr;
        bool created = false;
        bool deleted = false;
        bool wasDirty = false;
        bool savedSince = false; // a save wrote the object after the block first touched it
        std::vector<Slot> values;
        std::vector<ListChange> lists;
        std::vector<Pending> pending;
    };
    struct Block {
        QString name;
        std::vector<State> states;
        QHash<const Object*, int> index;
    };

    State* state(Object* object);
    void keep(const Object* object);
    void release(const Block& block);
    void recordSlot(Object* object, int member, const Value& old);
    void recordList(Object* object, const ListChange& change);
    // Answers the objects the block had made, gone again (their observers not told yet).
    std::vector<Object*> restore(const Block& block);

    ObjectSpace& space_;
    std::vector<Block> blocks_;
    QHash<const Object*, int> kept_; // objects the blocks refer to, with their reference counts
    bool enabled_ = false;
};

} // namespace osys
