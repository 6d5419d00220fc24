#pragma once

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QSplitter;
class QWidget;
class TAbsCouple;
class TcxBoldGridTableView;
class TfrmPropClipboard;
class TTwoTreeToolWindow;
class TPropValue;
namespace osys {
class ListHandle;
class Object;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// What differs between the gluing search and the pair search: the queries that name the members, the
// result list over the owners, the member columns and the message when nothing is found.
struct TPairSearchSetup {
    QString objectName;
    QString caption;
    // Fixed SQL: column 0 a member's id, column 1 its type number.
    QStringList queries;
    // OCL over the owner list (the variable varOwners).
    QString resultExpression;
    QString resultClass;
    // Captions of the member columns: left, right and, for gluings, the glue.
    QStringList columns;
    // The information shown when nothing is found; %1 takes the start element's display value.
    QString emptyMessage;

    static TPairSearchSetup Gluings();
    static TPairSearchSetup Couples();
};

// The tool that opened the search: it locates the chosen pair in its trees, shows an object in the
// catalogue, and lends its clipboard. The tool is held by a guarded pointer: a tool window destroyed
// meanwhile is not touched.
struct TPairSearchOwner {
    QPointer<QWidget> tool;
    std::function<void(osys::Object* left, osys::Object* right)> select;
    TClientServices::TLocateCallback locate;
    QPointer<TfrmPropClipboard> clipboard;
};

// The materials and material groups at or below the start element that are named by the queries: the
// candidates are the start element (a material) or the group with every group and material below it;
// the queries' ids are kept when their type is that of a material or a material group (by the
// persistence mapping) and they are candidates. Raises what the queries raise.
osys::ObjectList FindPairOwners(TObjectSpace* space, osys::Object* start, const QStringList& queries);

// The search window: the pairs (gluings or material pairs) in which the owners take part, the property
// values of the focused one, and the commands that take the user to it in the owning tool.
class TfrmPartOfPairs : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmPartOfPairs(QWidget* parent, TPairSearchSetup setup, TPairSearchOwner owner);
    ~TfrmPartOfPairs() override;

    const TPairSearchSetup& Setup() const { return setup_; }
    // Finds the owners of the start element and lists their pairs; true when any pair is listed.
    bool Search(TObjectSpace* space, osys::Object* start);
    osys::Object* Start() const { return start_; }
    const osys::ObjectList& Owners() const { return owners_; }

    // Reading never fails: none when there is none or it cannot be read.
    TAbsCouple* FocusedResult() const;
    // The object of the focused column of the focused row: its left member, its right member or its glue.
    osys::Object* ColumnObject() const;
    bool ColumnObjectPermitted() const;
    // The member of the result's column (0 left, 1 right, 2 glue), none on any error.
    static osys::Object* MemberOf(TAbsCouple* pair, int column);
    // Whether the cell holds the start element (drawn in bold).
    bool StartCell(int row, int column) const;
    std::vector<TAbsCouple*> Results() const;
    std::vector<TPropValue*> ShownValues() const;
    void UpdateActions();

    TcxBoldGridTableView* ResultGrid = nullptr;
    TcxBoldGridTableView* PropGrid = nullptr;
    QSplitter* Splitter = nullptr;
    QAction *ActionExit, *ActionSelect, *ActionShowInCatalogue, *ActionPropPanel, *ActionCopyProps,
        *ActionShowClipboard;
    // Opens the information dialog of a cell's object (the ellipsis button); tests replace it.
    std::function<void(osys::Object*)> ShowInformation;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void BuildCommands();
    void Bind();
    void RebindProperties();
    void FocusMoved(QWidget* now);
    void Select();
    void ShowInCatalogue();
    void CopyProperties();
    void ShowClipboard();
    void ApplyPanel();

    TPairSearchSetup setup_;
    TPairSearchOwner owner_;
    osys::Object* start_ = nullptr;
    osys::ObjectList owners_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> results_;
    std::unique_ptr<osys::ReferenceHandle> current_;
    std::unique_ptr<osys::ListHandle> values_;
    bool propGridFocused_ = false;
};

class TfrmPartOfGluing : public TfrmPartOfPairs {
    Q_OBJECT
public:
    TfrmPartOfGluing(QWidget* parent, TPairSearchOwner owner);
};

class TfrmPartOfCouple : public TfrmPartOfPairs {
    Q_OBJECT
public:
    TfrmPartOfCouple(QWidget* parent, TPairSearchOwner owner);
};

// The owner a pair tool window gives its search: the tool selects the pair's members in its trees,
// shows objects through its locate callback and lends its clipboard. None without a tool.
TPairSearchOwner SearchOwnerOf(TTwoTreeToolWindow* tool, TfrmPropClipboard* clipboard);

// Runs the search and shows the window modally, or the information that nothing was found (false).
// The gluing search belongs to the single gluing tool window; the pair search to the pairs window that
// passes itself as the owner.
bool ShowGluingsOfObject(TObjectSpace* space, osys::Object* start);
bool ShowCouplesOfObject(TObjectSpace* space, osys::Object* start, TPairSearchOwner owner);
// Runs the search window of the setup (both functions above).
bool ShowPairsOfObject(TfrmPartOfPairs& window, TObjectSpace* space, osys::Object* start);
