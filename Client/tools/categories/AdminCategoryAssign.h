#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <memory>
#include <set>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TAbsTreeNode;
class TAdmCategory;
class TResourceLock;
class TSelectedAbleObject;
namespace osys {
class Object;
}

// The assignment window ("Назначение категорий объектам"): attaches the selected category to the
// selected objects, or detaches it, for one object, the members of a tree group or a list of objects.
// A new window each time (CreateAdminCategoryAssignForm), freed when it closes.
class TfrmAdminCategoryAssign : public TObjectSpaceForm {
    Q_OBJECT
public:
    enum TMode { amSingle, amGroup, amList };

    explicit TfrmAdminCategoryAssign(QWidget* parent = nullptr);
    ~TfrmAdminCategoryAssign() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void SetEditFlag(bool edit) { edit_ = edit; }
    // Keeps the resource the window was opened under until it goes.
    void HoldLock(std::unique_ptr<TResourceLock> lock);
    void SetGroup(TAbsTreeNode* group);
    void SetObject(TSelectedAbleObject* object);
    // A list of exactly one object is taken as that object.
    void SetList(const std::vector<TSelectedAbleObject*>& objects);
    // Runs the window modally inside one undo block: saved when confirmed, dropped otherwise.
    // True when the user confirmed.
    bool Execute();

    TMode Mode() const { return mode_; }
    std::vector<TSelectedAbleObject*> SelectedObjects() const;
    osys::Object* CurrentObject() const;
    TAdmCategory* SelectedCategory() const;
    // The material groups under the root group that hold a material carrying the selected category
    // (with only the unassigned shown: one lacking it).
    const std::set<osys::Object*>& GroupSet() const { return groupSet_; }
    void UpdateActions();
    // Attaches (or detaches) the selected category to the selected objects as a progress job; answers
    // how many were skipped as locked.
    int Assign(bool assign);

    QTreeWidget* Categories = nullptr;
    QStackedWidget* Pages = nullptr;
    QTreeWidget* Members = nullptr;
    QTreeWidget* List = nullptr;
    QLabel* StatusSelected = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction *ActionAssignCategory, *ActionUnAssignCategory, *ActionSelectAll, *ActionUnSelectAll,
        *ActionOnlyAssigned, *ActionOnlyNotAssigned, *ActionInform, *ActionCollapse, *ActionExpand;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FilterOn() const;
    int Switch() const; // 0 none, 1 only assigned, 2 only not assigned
    void FillCategories();
    void FillMembers();
    void FillList();
    void ComputeGroupSet();
    void Refilter();
    void SelectAll(bool select);
    QTreeWidget* FocusedTree() const;

    TMode mode_ = amSingle;
    bool edit_ = false;
    bool confirmed_ = false;
    TAbsTreeNode* root_ = nullptr;
    std::vector<TSelectedAbleObject*> objects_;
    std::set<osys::Object*> groupSet_;
    std::unique_ptr<TResourceLock> lock_;
    QObject* lastFocused_ = nullptr;
};

// The shared first step: takes "service.categories" in mode 4 when editing (a refusal gives none),
// makes the window bound to the space.
std::unique_ptr<TfrmAdminCategoryAssign> CreateAdminCategoryAssignForm(TObjectSpace* space, bool edit,
                                                                       QWidget* owner = nullptr);
// The window for a tree group (all its members) or one object; for a list of objects.
// Each answers whether the user confirmed what the window did.
bool AssignCategoriesToElement(TObjectSpace* space, osys::Object* element, bool edit,
                               QWidget* owner = nullptr);
bool AssignCategoriesToList(TObjectSpace* space, const std::vector<TSelectedAbleObject*>& objects, bool edit,
                            QWidget* owner = nullptr);
