#pragma once

#include "Client/base/CustomApplication.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class TCustomEventJournalWriter;
class TDesignationPattern;
class TObjectSpace;
class TSortamentEx;
class TSortamentMaterial;
class TTypoSizeValue;
namespace osys {
class ListHandle;
class ObjectListModel;
class OclVariables;
class SystemHandle;
struct ClassInfo;
namespace ocl {
class Evaluator;
}
} // namespace osys

// The program clipboard: references to property values, sortament instances, property definitions and
// designation patterns copied in other windows, to be pasted elsewhere. It owns none of them: a
// deleted object leaves the list (and the views) when it is deleted. After every change each managed
// form implementing IClipboardListener is told.
//
//     ClipBoard()->Add(value);                       // shows the value's tab
//     int n = ClipBoard()->CountOf(TPropValue::ClassName);
//     ClipBoard()->SetPasteCallbacks(paste, check);  // designation pattern editor: pick one, modally
class TfrmClipBoard : public TManagedForm {
    Q_OBJECT
public:
    // The tabs, one per kind of object held.
    enum TTab { tsPropValue = 0, tsSortamentEx, tsPropDef, tsDesignationPattern, TabCount };
    // Called for every object with the flag preset to true; objects whose flag stays true are counted.
    using TCheckProc = std::function<void(osys::Object* object, bool& accept)>;
    using TPasteProc = std::function<void(TDesignationPattern* pattern)>;
    // Whether the pattern may be pasted; the text goes to the status bar.
    using TPasteCheckProc = std::function<bool(TDesignationPattern* pattern, QString& text)>;

    explicit TfrmClipBoard(QWidget* parent = nullptr);
    ~TfrmClipBoard() override;

    // The object system the clipboard refers into. Add binds the system of the program's object space
    // that holds the object when none is bound; binding another system empties the list.
    void Bind(osys::ocl::Evaluator* evaluator);
    // The program's object space whose catalogue the clipboard holds objects of (Add follows the space
    // of the first object). When that catalogue closes (a refresh, the data check) the clipboard lets go
    // of it and notes what it held by identity; once the catalogue is open again it holds the same
    // objects read again, and tells the user when some of them were not found.
    void Follow(TObjectSpace* space);

    // Appends the object (once) and shows the tab of its class; objects of another system than the
    // bound one, and none, are not taken.
    void Add(osys::Object* object);
    // Takes the object out of the list; false when it was not there.
    bool Remove(osys::Object* object);
    int GetCount() const;
    // The objects of the class or its descendants (by model class name).
    int CountOf(const QString& className) const;
    void GetObjectsOf(const QString& className, osys::ObjectList& list) const;
    // A property value, property definition, sortament instance or designation pattern; a favourites
    // reference when enabled and its object can be held.
    static bool CanHold(osys::Object* object);
    // Without a check, the number of objects; with one, the number of objects it accepts.
    int Iterate(const TCheckProc& check = {}) const;

    // Paste mode for designation patterns; both empty ends it.
    void SetPasteCallbacks(TPasteProc paste, TPasteCheckProc check);

    // The window.
    QTabWidget* Tabs() const { return tabs_; }
    bool IsTabVisible(TTab tab) const;
    TTab ActiveTab() const;
    QAbstractItemView* Grid(TTab tab) const;
    // The object of the focused data row of the active grid (none on a group row).
    osys::Object* FocusedObject() const;
    // Focuses the record of the object in the active grid.
    bool FocusObject(osys::Object* object);
    QAction* ActionDelete() const { return actionDelete_; }
    QAction* ActionInform() const { return actionInform_; }
    QAction* ActionPaste() const { return actionPaste_; }
    QAction* ActionDeleteAll() const { return actionDeleteAll_; }
    QMenu* PopupMenu() const { return popup_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    // The paste check's text in the status bar.
    QString StatusText() const;
    // The group texts of a grouped tab's grid (empty for the others or when not grouped).
    QStringList GroupTexts(TTab tab) const;
    // Brings the command state up to date (after every change of list, tab or focus).
    void UpdateCommands();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TabView;
    void BuildTabs();
    void BuildCommands();
    void ArrangeColumns(TabView& view);
    void Changed();
    void SetGrouping(bool on);
    void FocusFirstRecord(TTab tab, bool onlyWithoutCurrent);
    int RecordCount(TTab tab) const;
    bool FocusedIsDataRow(TTab tab) const;
    void DeleteExecute();
    void DeleteAllExecute();
    void InformExecute();
    void PasteExecute();
    void ReleaseHandles();
    bool SpaceGone() const;
    void CatalogueClosing();
    void CatalogueOpened();

    class SpaceWatch;
    osys::ObjectList list_;
    TPasteProc paste_;
    TPasteCheckProc pasteCheck_;
    osys::ocl::Evaluator* evaluator_ = nullptr;
    std::unique_ptr<SpaceWatch> watch_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::vector<std::unique_ptr<TabView>> views_;
    bool deletedPending_ = false;
    // The space followed and what the clipboard held of its catalogue while it was closed: the
    // identities of the stored objects and the number of those never stored (which cannot be found).
    QPointer<TObjectSpace> followed_;
    QMetaObject::Connection closing_;
    QMetaObject::Connection opened_;
    std::vector<qint32> heldIds_;
    int heldUnstored_ = 0;

    QTabWidget* tabs_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusText_ = nullptr;
    QMenu* popup_ = nullptr;
    QAction* actionDelete_ = nullptr;
    QAction* actionInform_ = nullptr;
    QAction* actionPaste_ = nullptr;
    QAction* actionDeleteAll_ = nullptr;
};

// The clipboard window, made on first use; after it was destroyed a fresh, empty one.
TfrmClipBoard* ClipBoard();
// Whether the clipboard window exists (asking does not make it).
bool ClipBoardExists();

// The duplicate check of sortament instances: another instance of the same pair with the same
// typo-size row and the same designation property values, or none. The reference objects install
// theirs; until then none is found.
using TFindDuplicateSortamentEx = std::function<TSortamentEx*(TSortamentEx* instance)>;
void SetFindDuplicateSortamentEx(TFindDuplicateSortamentEx finder);
TSortamentEx* FindDuplicateSortamentEx(TSortamentEx* instance);

// Copies the source instance onto each typo-size row of the target pair (only when the source belongs
// to that pair): a new instance per row with the source's status and a copy of each of its property
// values, named by its designation; a duplicate is deleted again and the row skipped. Each created
// instance makes the pair's material applicable (unless forbidden) and goes to the writer's journal
// as one batch (the administration module's when none is given). Answers the count created.
int PasteTypoSizeValues(TSortamentEx* source, TSortamentMaterial* pair, const QList<TTypoSizeValue*>& rows,
                        TCustomEventJournalWriter* writer = nullptr);
