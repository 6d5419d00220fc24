#pragma once

#include "Client/base/db/BoldADOFetch.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/CustomSearch.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QIcon>
#include <QString>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class TcxBoldGridTableView;
class TPropDef;
namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// Where a property definition is used: a small search of six conditions, each one direct query on the
// mapped tables, and the window that shows what they found.

// The found objects of one condition as a list the grids show: the objects are a typed list variable
// (the collection the grid's list is rooted at) and the list orders them.
class TPropDefPropertiesController {
public:
    TPropDefPropertiesController(osys::SystemHandle* system, const QString& listExpression);
    ~TPropDefPropertiesController();
    void SetObjects(const osys::ObjectList& objects);
    osys::ListHandle* List() const { return list_.get(); }

private:
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> list_;
};

class TPropDefProperties;

// One condition: its query with the definition's identity bound, its found objects and their list.
class TPropDefPropertiesItem : public TCustomSearchItem {
public:
    TPropDefPropertiesItem(TCustomSearch& search, int tag, quint8 isNew);
    ~TPropDefPropertiesItem() override;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    quint16 GetOperations() const override { return 1; }
    // Runs the query and keeps the identities of its id column.
    void Execute(bool restricted) override;
    void GetText(QString& text) const override { text.clear(); }
    void GetKindText(QString& text) const override { text.clear(); }
    TBoldADOSQLDirect& GetSQLDirect() const override { return *sql_; }

    // The statement, with ":ID" for the definition's identity.
    virtual QString Query() const = 0;
    virtual int IdColumn() const { return 0; }
    // Whether the condition is asked for a definition of the domain (0..4).
    virtual bool RunsFor(int domainId) const { return true; }
    // The expression the controller orders the objects with.
    virtual QString ListExpression() const { return QStringLiteral("varObjects->orderby(searchValue)"); }

    // After the search ran: the found objects, loaded.
    const osys::ObjectList& Found() const { return found_; }
    void SetFound(const osys::ObjectList& found);
    TPropDefPropertiesController* Controller() const { return controller_.get(); }

protected:
    TPropDefProperties& Search() const;
    std::unique_ptr<TBoldADOSQLDirect> sql_;
    osys::ObjectList found_;
    std::unique_ptr<TPropDefPropertiesController> controller_;
};

// The values of the definition held by objects, by the owners' object types.
class TPropDefPropertiesSimple : public TPropDefPropertiesItem {
public:
    using TPropDefPropertiesItem::TPropDefPropertiesItem;
    QString Query() const override;
    virtual QString TypeCondition() const = 0;
};
class TPropDefPropertiesCommon : public TPropDefPropertiesSimple {
public:
    using TPropDefPropertiesSimple::TPropDefPropertiesSimple;
    QString TypeCondition() const override;
};
class TPropDefPropertiesGluings : public TPropDefPropertiesSimple {
public:
    using TPropDefPropertiesSimple::TPropDefPropertiesSimple;
    QString TypeCondition() const override;
    QString ListExpression() const override;
};
class TPropDefPropertiesCouples : public TPropDefPropertiesSimple {
public:
    using TPropDefPropertiesSimple::TPropDefPropertiesSimple;
    QString TypeCondition() const override;
    QString ListExpression() const override;
};
class TPropDefPropertiesCoatings : public TPropDefPropertiesSimple {
public:
    using TPropDefPropertiesSimple::TPropDefPropertiesSimple;
    QString TypeCondition() const override;
};
// Sortaments whose typo-sizes hold values of the definition, with the number of typo-sizes.
class TPropDefPropertiesSortamentPropDefs : public TPropDefPropertiesItem {
public:
    using TPropDefPropertiesItem::TPropDefPropertiesItem;
    QString Query() const override;
    int IdColumn() const override { return 1; }
    bool RunsFor(int domainId) const override { return domainId == 1; }
    // The number of typo-sizes of a found sortament.
    int TypoSizeCount(osys::Object* sortament) const;
};
// The owners of the designation patterns with a field of the definition.
class TPropDefPropertiesDesignationPatterns : public TPropDefPropertiesItem {
public:
    using TPropDefPropertiesItem::TPropDefPropertiesItem;
    QString Query() const override;
    bool RunsFor(int domainId) const override { return domainId >= 1 && domainId <= 3; }
};

// The search: the definition and its six conditions in the window's tab order.
class TPropDefProperties : public TCustomSearch {
public:
    enum { piCommon, piSortaments, piPatterns, piGluings, piCouples, piCoatings, piCount };
    TPropDefProperties(TObjectSpace* space, TPropDef* propDef);
    ~TPropDefProperties() override;
    // Runs the conditions the definition's domain asks for and loads what they found in blocks with
    // a progress window.
    bool Execute() override;
    TPropDef* PropDef() const { return propDef_; }
    TObjectSpace* Space() const { return space_; }
    osys::SystemHandle* Handle() const { return system_.get(); }
    TPropDefPropertiesItem* Item(int index) const;
    bool FoundAnything() const;
    // The catalogue is read again: the conditions, their lists and the handle go before the object
    // system does, and the search is bound to none (it found nothing any more).
    void LetGo();

private:
    TObjectSpace* space_;
    TPropDef* propDef_;
    std::unique_ptr<osys::SystemHandle> system_;
};

// The window over a search that ran.
class TfrmPropDefProperties : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmPropDefProperties(TPropDefProperties& search, bool deleteMode, QWidget* parent = nullptr);
    ~TfrmPropDefProperties() override;

    void UpdateActions();
    // The object the focused cell stands for, by tab and column; none on any error.
    osys::Object* FocusedObject() const;
    bool CanDelete() const;
    int OwnerCount() const { return varCount; }
    TcxBoldGridTableView* Grid(int tab) const { return grids_[tab]; }

    QTabWidget* pc = nullptr;
    TcxBoldGridTableView* gridValues = nullptr;
    QSplitter* Splitter = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel *lbPath = nullptr, *lbCount = nullptr, *lbCannotDelete = nullptr;
    QPushButton *btnHelp = nullptr, *btnDelete = nullptr, *btnClose = nullptr;
    QAction *ActionInform = nullptr, *ActionAddToFavorites = nullptr, *ActionShowValues = nullptr;

private:
    void TabChanged();
    void FocusChanged();
    void Inform();
    void AddToFavorites();
    void DeleteDefinition();
    void CatalogueClosing();

    TPropDefProperties& search_;
    bool deleteMode_;
    TcxBoldGridTableView* grids_[TPropDefProperties::piCount] = {};
    std::unique_ptr<osys::ReferenceHandle> brhPropDef;
    std::unique_ptr<osys::ReferenceHandle> brhPropHavingObject;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> values_;
    int varCount = 0;
};

// The whole use of the window: the search runs; in delete mode the window (or, when nothing was found,
// the plain delete question) may delete the definition, never one a designation pattern field uses; in
// view mode the window shows, or a message that nothing uses the definition. Help context -1 is 28.
// Answers whether the definition was deleted.
bool ShowPropDefUsage(TObjectSpace* space, TPropDef* propDef, bool deleteMode, int helpContext,
                      const QIcon& icon = {});
// The condition class in the search engine's registry (the program's start-up registration).
void RegisterPropDefPropertiesItemClass();
