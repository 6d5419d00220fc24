#pragma once

#include "Client/base/CustomApplication.h"

#include <memory>

class QAction;
class QPushButton;
class QTableWidget;
class TcxBoldGridTableView;
class TExternalPropDef;
class TObjectSpace;
class TPropDef;
class TPropSubValue;
class TPropValue;
namespace osys {
class ListHandle;
class SystemHandle;
} // namespace osys

// One set of enumeration items of a set value: the definition's items with check marks (a check is
// written to the item at once); OK makes the set (new) or changes it (existing) unless the value
// already holds an equal set.
class TfrmEnumSetEditor : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmEnumSetEditor(QWidget* parent = nullptr);

    QTableWidget* tvEnums;
    QAction *ActionCheckAll, *ActionUncheckAll, *ActionInvert;
    QPushButton *btnOK, *btnCancel, *btnHelp;

    TPropDef* PropDef = nullptr;
    TPropValue* PropValue = nullptr;
    TPropSubValue* SubValue = nullptr; // none: a new set
    bool IsNewSet = true;
    bool Persistent = false;

    // Lists the definition's items by their value text.
    void Refresh();
    void UpdateCommands();
    int CheckedCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OK();
    void CheckAll(bool checked);
    void InvertFocused();
    // A set of the value other than the candidate and the edited one with the candidate's text.
    bool IsDuplicate(TPropSubValue* candidate);
    bool filling_ = false;
};

// Shows the picker modally only with a value and a definition that has at least one item.
void ShowEnumSetEditor(TPropValue* value, TPropDef* propDef, TPropSubValue* subValue, bool persistent);

// The outside classifier's property definitions by name with their unit, type and category.
class TfrmSelectExternalPropDef : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmSelectExternalPropDef(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmSelectExternalPropDef() override;

    TcxBoldGridTableView* tv;
    QAction *ActionSelect, *ActionExit;
    QPushButton *btnSelect, *btnExit, *btnHelp;
    TExternalPropDef* Current = nullptr;
    bool Chosen = false;

    void UpdateCommands();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ListHandle> list_;
};

// The chosen definition, or none when the user left without choosing.
TExternalPropDef* SelectExternalPropDef(TExternalPropDef* current, TObjectSpace* space);
