#pragma once

#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/base/db/ObjectLists.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

class TCustomProgressIndicator;
namespace osys {
class Object;
class ObjectList;
struct ClassInfo;
namespace persist {
class Persistence;
}
} // namespace osys

// Loading large id lists and projecting catalogue objects onto the sortament instances or the
// vodudorud that belong to them, one join per block of ids instead of a walk over object links.

// Loads the objects of an id list in blocks of 255, one fetch per block, in the progress window
// from 10 blocks on.
class TIndicatorBoldObjectsLoader : public TIndicatorManager {
public:
    static constexpr int BlockSize = 255;

    TIndicatorBoldObjectsLoader(osys::persist::Persistence& system, const TObjectIdList& ids,
                                osys::ObjectList& target);

    QString GetCaption() override;
    int GetCount() override;
    int GetMinCountForWindow() override { return 10; }
    void SetParam(int value) override;
    void ExecuteItem(int index, bool& stop) override;

private:
    osys::persist::Persistence& system_;
    const TObjectIdList& ids_;
    osys::ObjectList& target_;
    int fullBlocks_;
    int lastBlock_;
};

// Loads the objects of the ids into the object system through the loader.
void LoadObjectsWithProgress(osys::persist::Persistence& system, const TObjectIdList& ids);

// A catalogue group's tree as the WITH clause of one recursive statement (SQLite and Firebird alike):
// SUB(ID, DEPTH) the group (bound as :ROOT) and its groups of the group class at any depth, ELEMENTS(ID)
// the elements of the element class under any of them, SCOPE(ID) both. Empty when a class's objects do
// not lie in one table. The depth stops at GroupTreeDepthLimit: a group that deep sits in a PARTOF cycle
// of a damaged database, and the caller walks the tree instead (GroupTreeTooDeep tells).
QString GroupTreeWith(const osys::persist::Persistence& system, const osys::ClassInfo* groupClass,
                      const osys::ClassInfo* elementClass);
constexpr int GroupTreeDepthLimit = 200;
// An arm to unite with a statement of the clause: one row (-1, 1) when the tree reached the limit.
QString GroupTreeTooDeep();
// The :ROOT parameter of the clause.
const QList<TADOParamDesc>& GroupTreeParams();

// Projects objects of a source class onto the target table. Ids in the statements are the program's
// own integers, 250 to a block; a condition given by a caller is the caller's own SQL text.
class TFastBoldObjectsAccess {
public:
    TFastBoldObjectsAccess(osys::persist::Persistence& system, const QSqlDatabase& connection);
    virtual ~TFastBoldObjectsAccess();

    virtual QString GetIdColumn() const { return QStringLiteral("BOLD_ID"); }
    virtual QString GetTableName() const = 0;
    // The statement joining objects of the class to the target table, with two "%s" slots (the
    // selected expression, the id list); empty when the class has no projection.
    virtual QString GetSQLTemplate(const osys::ClassInfo* sourceClass) const = 0;
    // Targets of one object; -1 when its class has no projection.
    virtual int CountFor(osys::Object* object, const QString& condition = {});
    // Adds the target ids of a group (its members at every depth), an object or a list.
    virtual void FillIds(osys::Object* source, TObjectIdList& ids, const QString& condition,
                         const osys::ClassInfo* sourceClass);
    virtual void FillIds(const osys::ObjectList& source, TObjectIdList& ids, const QString& condition,
                         const osys::ClassInfo* sourceClass);
    virtual bool HasAny(osys::Object* source, const osys::ClassInfo* sourceClass,
                        const QString& condition = {});
    virtual bool HasAny(const osys::ObjectList& source, const osys::ClassInfo* sourceClass,
                        const QString& condition = {});
    // Loads the targets of the source into the list.
    virtual void LoadObjects(osys::Object* source, osys::ObjectList& target, const QString& caption,
                             TCustomProgressIndicator* indicator, const osys::ClassInfo* sourceClass);
    virtual void LoadObjects(const osys::ObjectList& source, osys::ObjectList& target, const QString& caption,
                             TCustomProgressIndicator* indicator, const osys::ClassInfo* sourceClass);

    QString QualifiedIdColumn() const;
    TBoldADOFetcher& Fetcher() const { return *fetcher_; }
    TAbsTreeManager& TreeManager() const { return *treeManager_; }

protected:
    const osys::ClassInfo* FindClass(const QString& name) const;

private:
    // The statement for the ids, or empty.
    QString Statement(const osys::ClassInfo* cls, const QString& selected, const QString& ids,
                      const QString& condition) const;
    // The members of a group at every depth, groups left out.
    void GroupMembers(osys::Object* group, TObjectIdList& members) const;
    bool IsGroup(const osys::Object* object) const;
    bool IsLeaf(const osys::Object* object) const;
    void FillIdsOfList(const TObjectIdList& leaves, TObjectIdList& ids, const QString& condition,
                       const osys::ClassInfo* sourceClass);
    // The targets of a group's members by one recursive statement; false, with nothing added, when the
    // tree cannot be read so (a class over several tables, a PARTOF cycle).
    bool FillIdsOfTree(osys::Object* group, TObjectIdList& ids, const QString& condition);
    bool HasAnyOfList(const TObjectIdList& ids, const osys::ClassInfo* sourceClass, const QString& condition);
    // Loads the objects of the target table with these ids, reporting to the indicator.
    void LoadIds(const TObjectIdList& ids, osys::ObjectList& target, const QString& caption,
                 TCustomProgressIndicator* indicator);

    osys::persist::Persistence& system_;
    std::unique_ptr<TBoldADOFetcher> fetcher_;
    std::unique_ptr<TAbsTreeManager> treeManager_;
};

// Targets: sortament instances.
class TFastSortamentEx : public TFastBoldObjectsAccess {
public:
    using TFastBoldObjectsAccess::TFastBoldObjectsAccess;
    QString GetTableName() const override { return QStringLiteral("SORTAMENTEX"); }
    QString GetSQLTemplate(const osys::ClassInfo* sourceClass) const override;
};

// Targets: vodudorud.
class TFastMaterial : public TFastBoldObjectsAccess {
public:
    using TFastBoldObjectsAccess::TFastBoldObjectsAccess;
    QString GetTableName() const override { return QStringLiteral("MATERIAL"); }
    QString GetSQLTemplate(const osys::ClassInfo* sourceClass) const override;
};
