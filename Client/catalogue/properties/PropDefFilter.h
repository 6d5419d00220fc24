#pragma once
// Named filters of property-definition groups: the properties panel shows only values whose group the
// chosen filter checks. The window edits the user's filters over the group tree of the common domain.

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QTimer>
#include <memory>

class QAction;
class QComboBox;
class QPushButton;
class TcxBoldTreeView;
class TPropDefFilter;
class TPropDefGroup;
class TUserConfig;
namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmPropDefFilter : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmPropDefFilter(QWidget* parent = nullptr);
    ~TfrmPropDefFilter() override;

    void SetObjectSpace(TObjectSpace* space) override;
    // Binds the filter, selects it in the combo and, unless it is the "all" filter, attaches it to
    // every group of the common domain that lacks it (the new items unchecked).
    void SetCurrentFilter(TPropDefFilter* filter);
    TPropDefFilter* CurrentFilter() const;
    // The user's filters as the combo lists them: the "all" filter first, the others by name.
    QList<TPropDefFilter*> Filters() const;
    TPropDefGroup* FocusedGroup() const;
    // The group's item of the current filter; none for the "all" filter or a group without one.
    static bool GroupChecked(TPropDefGroup* group, TPropDefFilter* filter);
    void UpdateActions();

    bool Accepted = false;
    // Something was changed since the window opened.
    bool Changed = false;
    // The delayed step after a deletion runs this long after it (ms).
    static constexpr int DeleteDelayMs = 500;

    TcxBoldTreeView* btv = nullptr;
    QComboBox* cbFilters = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
    QAction *ActionExit = nullptr, *ActionNew = nullptr, *ActionRename = nullptr, *ActionDelete = nullptr,
            *ActionInform = nullptr, *ActionUnselectAll = nullptr, *ActionReverse = nullptr,
            *ActionSelectAll = nullptr, *ActionCollapse = nullptr, *ActionExpand = nullptr;
    QTimer Timer;

    void NewFilter();
    void RenameFilter();
    void DeleteFilter();
    void Reverse();
    void SetAll(bool checked);

protected:
    void done(int result) override;

private:
    void FillCombo();
    void Repaint();
    void AfterDelete();
    TPropDefFilter* FindByName(const QString& name, TPropDefFilter* except) const;

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> brhPropDefDomain_;
    std::unique_ptr<osys::ReferenceHandle> brhCurrentFilter_;
    std::unique_ptr<osys::OclVariables> variables_;
    TPropDefFilter* afterDelete_ = nullptr;
};

// The window on the given current filter, in one undo block: committed on OK, cancelled otherwise
// (closing without OK needs the undo manager's consent to discard the changes).
void ShowPropDefFilters(TObjectSpace* space, TPropDefFilter* filter);

// The name dialog, captioned by the mode (0 "Добавление", 1 "Изменение", 2 "Информация"): true when
// the user accepted a non-empty trimmed name, which is then in `name`.
bool EditFilterName(int mode, QString& name);

class TfrmPropDefFilterEditor : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmPropDefFilterEditor(QWidget* parent = nullptr);
    class QLineEdit* edName = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
};
