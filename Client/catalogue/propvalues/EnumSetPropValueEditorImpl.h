#pragma once
// The editor of enumeration-set values: a list of combinations of the definition's items.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QToolBar;
class TcxBoldGridTableView;
class TPropSubValue;
namespace osys {
class ListHandle;
}

class TfrmEnumSetPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    static qint32 GetFormatCode() { return 7; }

    explicit TfrmEnumSetPropValueEditor(QWidget* parent = nullptr);

    void SetEditMode(bool editable) override;
    void SetPropDef(TPropDef* definition) override;
    bool IsEmpty() override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void FocusFirst() override;

    // One line per sub-value that has items: "[value; value]".
    QString DescriptionText();
    void UpdateActions();
    TPropSubValue* FocusedSubValue();

    TcxBoldGridTableView* tvSubValues = nullptr;
    QGroupBox* gbDescription = nullptr;
    QLabel* LabelDescription = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* actAdd = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
    QAction* actUncheckAll = nullptr;

protected:
    void Created() override;

private:
    void DeleteFocused();
    // Opens the set-element picker for a new combination, or for the focused one (change).
    void PickSet(bool change);
    void UncheckAll();
    void Refresh();

    std::unique_ptr<osys::ListHandle> subValues_;
};
