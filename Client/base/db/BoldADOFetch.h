#pragma once

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/db/ObjectLists.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QList>
#include <QString>
#include <functional>

class TCustomProgressIndicator;

namespace osys {
class Object;
struct ClassInfo;
namespace persist {
class Persistence;
}
} // namespace osys

// Object identities read with plain SQL from the tables the object system maps, and the objects of
// those identities loaded in bulk. Rows carry BOLD_ID in column 0 and, where types matter, BOLD_TYPE in
// column 1. Table and column names must be names of the object system's mapping: anything else is
// refused (ESQLDirectError naming it) before a statement runs; values are bound. What the object
// system's reads raise (the database's refusal, another program's lock) reaches the caller as it is, so
// that it is never taken for an answer.

// Direct SQL with a progress indicator (not owned; none at creation).
class TBoldADOSQLDirectWithoutSystem : public TADOSQLDirect {
public:
    using TADOSQLDirect::TADOSQLDirect;

    TCustomProgressIndicator* GetIndicator() const { return indicator_; }
    void SetIndicator(TCustomProgressIndicator* indicator) { indicator_ = indicator; }

    // The integers of the column of every row held become identities: with append each is added even
    // when the list holds it, otherwise only when missing. onRow hears each row index afterwards.
    void FillIdList(TObjectIdList& ids, int column, const std::function<void(int row)>& onRow = {},
                    bool append = false) const;
    // No type numbers: the identities of column 0 without duplicates. Otherwise, row by row and for each
    // type number in the given order, the identity of a row whose column 1 holds it (no duplicates).
    void FillIdListByTypes(TObjectIdList& ids, const QList<int>& typeNumbers) const;
    // Reserves n identities and returns the first; with insertObjects a BOLD_OBJECT row of the type is
    // written for each, and the indicator (when set) starts with n and the caption, steps after each row
    // and finishes. See ReserveObjectIds. Raises ESQLDirectError.
    int ReserveIds(int typeNumber, bool insertObjects, const QString& caption, int n);

protected:
    // The same, telling the type number of each identity added, in order.
    void FillIdListByTypes(TObjectIdList& ids, const QList<int>& typeNumbers,
                           std::vector<int>* typesAdded) const;

    TCustomProgressIndicator* indicator_ = nullptr;
};

// Direct SQL next to an object system, whose objects it answers for the identities it reads.
class TBoldADOSQLDirect : public TBoldADOSQLDirectWithoutSystem {
public:
    TBoldADOSQLDirect(osys::persist::Persistence& system, const QSqlDatabase& connection);

    osys::persist::Persistence& System() const { return system_; }

    // Appends the objects of the identities of FillIdListByTypes, in their order; identities without an
    // object (or of a class the list does not take) are skipped. Objects are fetched per block, and
    // come loaded, so fetchAll asks for nothing more.
    void FillObjectList(osys::ObjectList& list, const QList<int>& typeNumbers, bool fetchAll);
    // Runs the statement (rows as FillObjectList reads them) and appends the objects of its rows as
    // Open and FillObjectList with fetch all would; no rows are held afterwards. A statement that reads
    // every row of a class table is left to the object system, which reads that table once with the
    // objects' columns: the identities do not come from the server on a statement of their own first.
    // Raises ESQLDirectError.
    void FillObjectListOf(osys::ObjectList& list, const QList<int>& typeNumbers, const QString& statement);

private:
    osys::persist::Persistence& system_;
};

// Reads identities and loads their objects in blocks (250 at creation), with its own indicator and
// caption.
class TBoldADOFetcher : public TBoldADOSQLDirect {
public:
    using TBoldADOSQLDirect::TBoldADOSQLDirect;

    int GetBlockSize() const { return blockSize_; }
    // Sizes below 1 are taken as 1.
    void SetBlockSize(int size) { blockSize_ = size < 1 ? 1 : size; }
    TCustomProgressIndicator* GetFetchIndicator() const { return fetchIndicator_; }
    void SetFetchIndicator(TCustomProgressIndicator* indicator) { fetchIndicator_ = indicator; }
    const QString& GetCaption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }

    // Appends the identity of column 0 of every row of the statement, duplicates kept; the indicator
    // starts with the row count and "caption (count)", steps with each row index and finishes. The
    // statement is the program's own text. Raises ESQLDirectError.
    bool FetchIds(TObjectIdList& ids, const QString& statement);
    // Appends the objects of the identities that have a row in the table, block by block (one query
    // per block reads the rows and loads the objects). The indicator starts with the number of
    // identities and the caption; each block restarts it for its rows ("caption (count)", steps,
    // finish) and then steps it to the identities done; it finishes at the end.
    void FetchObjects(const QString& table, osys::ObjectList& target, const TObjectIdList& ids);

private:
    int blockSize_ = 250;
    TCustomProgressIndicator* fetchIndicator_ = nullptr;
    QString caption_;
};

// Collects the rows of a table whose column refers to any of the given objects.
class TBoldIdListFetcher {
public:
    TBoldIdListFetcher(osys::persist::Persistence& system, const QSqlDatabase& connection);

    int GetBlockSize() const { return blockSize_; }
    void SetBlockSize(int size) { blockSize_ = size < 1 ? 1 : size; }

    // For each block of source identities, the BOLD_ID of the rows of the table whose column holds one of
    // them, added to the target without duplicates. Raises ESQLDirectError.
    void FetchByColumn(const QString& table, const QString& column, TObjectIdList& target,
                       const TObjectIdList& source);

private:
    osys::persist::Persistence& system_;
    QSqlDatabase connection_;
    int blockSize_ = 250;
};

// What the tree manager collects.
enum TTreeSelectFlags : int {
    tsGroups = 1,     // the groups under the starting groups
    tsElements = 2,   // the elements under them
    tsStartGroups = 4 // the starting groups themselves
};

// Called for each object; clearing keep drops it.
using TTreeObjectFilter = std::function<void(osys::Object* object, bool& keep)>;

// Tree membership by the PARTOF column of the tree tables: which groups and elements lie under which
// groups. The conditions are built here from group identities (bound); a cycle of PARTOF rows ends.
class TAbsTreeManager {
public:
    explicit TAbsTreeManager(osys::persist::Persistence& system);

    // The groups (flag tsGroups) and elements (tsElements) whose PARTOF is one of the parents, loaded,
    // added to the result without duplicates; recursive descends into the groups found, each group
    // once. Raises ESQLDirectError for a class without a PARTOF column.
    void SelectChildIds(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                        bool recursive, const TObjectIdList& parents, TObjectIdList& result);
    // Under the group, or the top level (PARTOF -1) without one; tsStartGroups adds the group itself.
    void SelectUnderGroup(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                          bool recursive, osys::Object* group, TObjectIdList& result);
    // Under any of the groups (nothing for none); tsStartGroups adds the groups themselves.
    void SelectInGroups(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                        bool recursive, const osys::ObjectList& groups, TObjectIdList& result);
    // Everything under the group at any depth, added to the result.
    void SelectIds(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                   osys::Object* group, TObjectIdList& result);
    // The objects of SelectUnderGroup, appended to the result.
    void GetChildObjects(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                         bool recursive, osys::Object* group, osys::ObjectList& result);
    // The objects of SelectIds that the filter keeps (every one without a filter), appended.
    void SelectObjects(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                       const TTreeObjectFilter& filter, int flags, osys::Object* group,
                       osys::ObjectList& result);
    // Every object of the class, and then the parts of all of them in one go.
    void PreloadTreeParts(const osys::ClassInfo* cls);
    // The group class of an element class (Material: MaterialGroup, ...); the model's root otherwise.
    const osys::ClassInfo* GroupClassOf(const osys::ClassInfo* elementClass) const;

private:
    // SelectChildIds; with objects, the objects of the identities added are appended there too.
    void Collect(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass, int flags,
                 bool recursive, const TObjectIdList& parents, TObjectIdList& result,
                 std::vector<osys::Object*>* objects);
    // The ids of the objects of the class whose PARTOF is one of the parents, block by block. With
    // `objects`, those objects are loaded and put there, one per id; without, nothing is loaded.
    std::vector<qint32> ChildrenOf(const osys::ClassInfo* cls, const std::vector<qint32>& parents,
                                   std::vector<osys::Object*>* objects);

    osys::persist::Persistence& system_;
};

// Appends to the list the objects of the identities, in their order, fetched (one call per class) where they
// are not loaded; identities without an object, and objects of a class the list does not take, are skipped. A
// known class per identity (from BOLD_TYPE; classes[i] for ids[i], none where unknown) lets a block be read
// from its table directly.
void AppendObjectsOfIds(osys::persist::Persistence& system, const std::vector<qint32>& ids,
                        osys::ObjectList& list, const std::vector<const osys::ClassInfo*>& classes = {});
