#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAbsTreeLeafWizard;
class TcxBoldGridTableView;
class TPropDef;
class TSortament;
class TSortamentPropDef;

namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The defining sizes of a sortament: the property definitions whose values make up its typo-size rows,
// kept as links with an order number (`options`, 1-based).

// The sortament's links in their order: by order number, stable, so that equal or missing numbers
// (older data) keep the list's order; links without a number come last.
std::vector<TSortamentPropDef*> OrderedDefiningSizes(TSortament* sortament);
// Numbers the links 1..n in the given order.
void RenumberDefiningSizes(const std::vector<TSortamentPropDef*>& links);

// The frame that lists and edits the defining sizes of one sortament (the sortament wizard embeds it,
// the ordering window shows it alone). Its grid shows the links by order with the definition's name.
class TfrmSortamentPropDef : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSortamentPropDef(QWidget* parent = nullptr);
    ~TfrmSortamentPropDef() override;

    // Binds the sortament (none: nothing), refreshes and focuses the first row.
    void SetSortament(TSortament* sortament);
    TSortament* Sortament() const;
    void SetEditable(bool editable);
    bool IsEditable() const { return editable_; }
    // The owning wizard; the frame takes its object space from it.
    void SetOwnerWizard(TAbsTreeLeafWizard* wizard);
    // Without an owning wizard (the ordering window).
    void SetObjectSpace(TObjectSpace* space);
    TObjectSpace* ObjectSpace() const;
    // The owner's popup menu over the grid.
    void SetPopupMenu(QMenu* menu);

    // Opens the select window with the frame's adding operation as its callback.
    void AddDefiningSize(TPropDef* start = nullptr);
    // The select window's callback: adds the definition unless the sortament has it (reported) or the
    // object space refuses the edit. True when it was added.
    bool AddPropDef(TPropDef* def);
    void DeleteDefiningSize();
    void ShowDefiningSizeInfo();
    void MoveDefiningSizeUp();
    void MoveDefiningSizeDown();
    void SortDefiningSizesByName();

    bool CanDeleteDefiningSize() const;
    bool HasFocused() const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanSortByName() const;

    TSortamentPropDef* FocusedLink() const;
    TPropDef* FocusedPropDef() const;
    TcxBoldGridTableView* Grid() const { return tvPropDefs; }

    // After every change the frame made (the owner updates its commands).
    std::function<void()> OnChanged;

signals:
    void focusChanged();

private:
    void Refresh(TSortamentPropDef* focus);
    void Changed();

    TcxBoldGridTableView* tvPropDefs;
    QPointer<QMenu> popup_;
    TAbsTreeLeafWizard* wizard_ = nullptr;
    TObjectSpace* space_ = nullptr;
    bool editable_ = false;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> sortament_;
    std::unique_ptr<osys::ListHandle> links_;
    // The definition being deleted (cleared when it goes).
    std::unique_ptr<osys::ReferenceHandle> deleting_;
};

// The select window's callback: called with the focused tree element and the caller's data.
using TSortamentPropDefSelectCallback = std::function<void(TPropDef* def, void* data)>;

// Picks property definitions of the sortament property domain; with a callback, "Непрерывный ввод"
// keeps the window open for several picks.
class TfrmSortamentPropDefSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmSortamentPropDefSelect(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmSortamentPropDefSelect() override;

    void SetCallback(TSortamentPropDefSelectCallback callback, void* data);
    // Refills the tree from the domain's top groups.
    void FillTree();
    // Focuses the element (a definition or a group) in the tree; false when it is not there.
    bool Locate(osys::Object* element);
    osys::Object* FocusedElement() const;
    // The element search: text matched, ignoring case, against the names of the groups and definitions
    // of a sortament domain; steps through the hits.
    bool Find(const QString& text, int step);

    QTreeWidget* tree;
    QCheckBox* cbContinue;
    QAction* ActionSelect;
    QAction* ActionCollapse;
    QAction* ActionNewPropDef;
    QAction* ActionNewGroup;
    QAction* ActionInfo;
    QAction* ActionFindFirst;
    QAction* ActionFindPrior;
    QAction* ActionFindNext;
    QAction* ActionFindLast;
    QLineEdit* edFind;
    // The last definition chosen.
    TPropDef* chosen = nullptr;

private:
    void UpdateActions();
    void Select();
    void NewPropDef();
    void NewGroup();
    void Info();
    void AddChildren(QTreeWidgetItem* parent, osys::Object* group);
    std::vector<osys::Object*> Hits(const QString& text) const;

    TSortamentPropDefSelectCallback callback_;
    void* data_ = nullptr;
    std::vector<osys::Object*> hits_;
    int hit_ = -1;
    QString hitText_;
};

// The select window (modal). `focus` is focused at start; with a callback the window stays open for
// several picks when "Непрерывный ввод" is ticked. Answers the last definition chosen, or none.
TPropDef* ShowSortamentPropDefSelect(TObjectSpace* space, TPropDef* focus,
                                      const TSortamentPropDefSelectCallback& callback = {}, void* data = nullptr);

// The window that only reorders the defining sizes of a sortament (the instance pane opens it).
class TfrmSortamentDefSizesOrdering : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmSortamentDefSizesOrdering(TObjectSpace* space, QWidget* parent = nullptr);

    TfrmSortamentPropDef* frame;
    QAction* ActionSortByName;
    QAction* ActionMoveUp;
    QAction* ActionMoveDown;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void UpdateActions();

protected:
    void reject() override;
};

// Locks the sortament for editing (a refusal notifies the object space and opens nothing), then runs
// the ordering window inside an undo block that OK commits and every other way out cancels. True
// when the new order was committed.
bool ShowSortamentDefSizesOrdering(TObjectSpace* space, TSortament* sortament);
