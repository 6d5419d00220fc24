#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAdmCategory;

// The category filter window ("Фильтр по категориям"): the user ticks the categories the catalogue
// shows. The ticks are worked on in tmpChecked; "O&K" copies them into checked, any other way out
// copies checked back. One window serves every call (ShowCategoryFilter).
class TfrmAdminUserRights : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmAdminUserRights(QWidget* parent = nullptr);

    // Binds the window to the space and fills its tree anew.
    void SetObjectSpace(TObjectSpace* space) override;
    // Shows the window modally; true when the set of ticked categories changed.
    bool Execute();
    void UpdateActions();
    // The picture of an item: 1 expanded group, 3 collapsed group, 2 and 4 the same selected; 7 a
    // ticked category; -1 none.
    int ImageIndexOf(QTreeWidgetItem* item) const;

    QTreeWidget* Tree = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionUnselectAll = nullptr;
    QAction* ActionChangeSelection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TAdmCategory* SelectedCategory() const;
    void SetAllEnabledTicks(bool ticked);
    void Toggle();
    void Ok();
    void RefreshImages();

    bool confirmed_ = false;
};

// The filter window when one was made and still exists (tests).
TfrmAdminUserRights* ExistingCategoryFilterWindow();
