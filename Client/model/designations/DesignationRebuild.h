// The stored designations kept in step: the typo-size rows whose designation a change made stale
// are built again, and sortament instances whose name no longer matches their designation are
// renamed. Both queues are filled by the model's hooks and worked off when the changes are saved.
#pragma once

#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/WeakObjectList.h"

#include <QSqlDatabase>
#include <QString>
#include <vector>

class QSqlQuery;
class TBusinessClassesRoot;
class TSortamentEx;
namespace osys::persist {
class Persistence;
}

// Rebuilds the designations (itemValue, itemKey) of the typo-size rows of the queued sortaments,
// enumeration items and rows, in the progress window from one row on. Objects are held weakly.
class TTypoSizesDesignationBuilder : public TIndicatorManager {
public:
    // A sortament, an enumeration item or a typo-size row; none, another kind or one already
    // queued adds nothing.
    void Add(TBusinessClassesRoot* object);
    void Clear() { sources_.Clear(); }
    int Count() const { return sources_.Count(); }
    // Runs at once for the object alone; the rest of the queue stays for the save.
    void RebuildFor(TBusinessClassesRoot* object);
    // Finds the rows of the queued objects, rebuilds them and empties the queue; the rows whose
    // designation is too long are counted and reported once, in one error message.
    void Execute(int param = 0);
    // The rows that could not be built in the last run.
    int FailedCount() const { return failed_; }

    QString GetCaption() override;
    QString GetItemCaption(int index) override;
    int GetCount() override { return items_.Count(); }
    void ExecuteItem(int index, bool& stop) override;
    int GetMinCountForWindow() override { return 1; }
    bool ShowsItemCaptions() override { return true; }

private:
    void Prepare();

    TWeakObjectList sources_;
    TWeakObjectList items_;
    int failed_ = 0;
};

// The sortament instances whose stored name is to be brought in line with their designation.
// Instances are held weakly: one deleted before the run is passed over.
class TRenameSortamentExList {
public:
    TRenameSortamentExList();
    ~TRenameSortamentExList();

    // A material, a sortament or a pair queues all its instances, an instance itself; other
    // objects nothing.
    void AddAffected(TBusinessClassesRoot* object);
    // Queues the instance once; answers its position (-1 for none).
    int Add(TSortamentEx* instance);
    // Renames every queued instance whose designation differs from its name, through the object
    // (written with the next save); then empties the queue. The store may be none.
    void Execute(osys::persist::Persistence* system);
    // The same, but an instance without unsaved changes gets its name straight in its row on the
    // store's connection, and the object is read again from the row. The rows are written in one
    // transaction: a row the database refuses takes every row of the run back, and the user is told that
    // no designation was written.
    void ExecuteForced(osys::persist::Persistence& system);
    // Checks the update statement on the connection (the object space calls it on every connect);
    // false when it does not prepare there.
    bool PrepareQuery(const QSqlDatabase& connection);
    void Clear() { queue_.Clear(); }
    int Count() const { return queue_.Count(); }
    // The queued instance while it exists; none once it was deleted or its creation undone.
    TSortamentEx* Item(int index) const;
    // Rows whose name could not be written in the last run.
    int FailedCount() const { return failed_; }

    // One item of a run.
    void RenameItem(int index);

private:
    void Run(osys::persist::Persistence* system);

    TWeakObjectList queue_;
    bool forced_ = false;
    QSqlQuery* statement_ = nullptr; // only during a forced run
    bool refused_ = false;           // a row of the forced run was refused: no more are written
    std::vector<qint32> written_;
    int failed_ = 0;
    QString lastError_;
};

// One renaming run in the progress window (not shown for a single instance).
class TRenameSortamentExListIndicator : public TIndicatorManager {
public:
    explicit TRenameSortamentExListIndicator(TRenameSortamentExList& list);
    QString GetCaption() override;
    int GetCount() override { return count_; }
    void ExecuteItem(int index, bool& stop) override;

private:
    TRenameSortamentExList& list_;
    int count_;
};

// The process-wide queues, made on first use.
TTypoSizesDesignationBuilder& TypoSizesDesignationBuilder();
TRenameSortamentExList& RenameSortamentExQueue();
