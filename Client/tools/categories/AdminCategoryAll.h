#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QStringList>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TAdmCategory;
class TAdmCategoryGroup;
class TAdmElement;
namespace osys {
class Object;
}

// The category manager ("Категории объектов"): the tree of category groups and categories, edited
// when the window is editable, the objects of the selected category in the objects panel, and in
// select mode the choice of one category for a caller. One window serves every call
// (SelectAdminCategory).
class TfrmAdminCategoryAll : public TObjectSpaceForm, public ITrackedForm, public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmAdminCategoryAll(QWidget* parent = nullptr);

    // Binds the window to the space and fills its tree anew.
    void SetObjectSpace(TObjectSpace* space) override;
    // What the next run shows: editing, selecting, and how an object is shown in the catalogue.
    void Prepare(bool editable, bool selectMode, TClientServices::TLocateCallback locate);
    // Runs the window modally inside one undo block when editable; answers the chosen element.
    TAdmElement* Execute();
    bool Editable() const { return editable_; }
    bool SelectMode() const { return selectMode_; }
    bool Committed() const { return committed_; }

    void UpdateActions();
    // Fills the tree anew and selects the element (when it shows).
    void RefreshTree(TAdmElement* locate = nullptr);
    TAdmElement* SelectedElement() const;
    // The objects the panel lists, in order.
    std::vector<osys::Object*> ListedObjects() const;
    // Whether the dragged elements may be dropped on the target: it must be a group, and neither a
    // dragged group nor one enclosing the target.
    static bool CanDrop(const std::vector<TAdmElement*>& dragged, TAdmElement* target);
    // Moves the dragged elements into the target group; false (nothing moved) when refused.
    bool Drop(const std::vector<TAdmElement*>& dragged, TAdmElement* target);

    // Code 1: editing is withdrawn.
    void TrackedFormNotify(quint8 code) override;
    // The objects panel's width under "width".
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    QTreeWidget* Tree = nullptr;
    QWidget* pnObjects = nullptr;
    QTreeWidget* Objects = nullptr;
    QSplitter* Splitter = nullptr;
    QProgressBar* Progress = nullptr;
    QMenu* FilterMenu = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction *ActionSelect, *ActionAddGroup, *ActionAdd, *ActionUpdateGroup, *ActionUpdate, *ActionDeleteGroup,
        *ActionDelete, *ActionInform, *ActionShowObjects, *ActionFilter, *ActionShowObject,
        *ActionReassignCategory, *ActionCollapse;
    // The class switches of the objects panel: materials, sortament instances, property definitions.
    QAction *ActionFilterMaterial, *ActionFilterSortamentEx, *ActionFilterPropDef;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAdmCategory* SelectedCategory() const;
    TAdmCategoryGroup* SelectedGroupOrParent() const;
    osys::Object* FocusedObject() const;
    void AddElement(bool group);
    void UpdateElement();
    void DeleteElement();
    void Inform();
    void ShowObjects(bool shown);
    void FillObjects();
    void ShowObject();
    void Unlink();
    void ChooseSelected();
    void Ok();

    TClientServices::TLocateCallback locate_;
    bool editable_ = false;
    bool selectMode_ = false;
    bool committed_ = false;
    bool busy_ = false;
    TAdmElement* result_ = nullptr;
    QStringList classIds_;
    QObject* lastFocused_ = nullptr;
};

// The manager window: takes "service.categories" in mode 4 when editing (a refusal gives none and
// shows nothing), runs the window and answers the category chosen in select mode.
TAdmElement* SelectAdminCategory(TObjectSpace* space, bool editing, bool selectMode,
                                 TClientServices::TLocateCallback locate, QWidget* owner = nullptr);
// The manager window when one was made and still exists (tests).
TfrmAdminCategoryAll* ExistingAdminCategoryWindow();
