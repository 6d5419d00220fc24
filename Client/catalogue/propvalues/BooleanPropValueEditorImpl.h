/*
 * Declares the yes/no editor, a pair of radio buttons behind the common load, store and edit mode
 * calls of the property value editors.
 */
#pragma once
// The editor of yes/no values.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;

class TfrmBooleanPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    // StoreValue writes this same number as the value's format type, so change both together.
    static qint32 GetFormatCode() { return 6; }

    explicit TfrmBooleanPropValueEditor(QWidget* parent = nullptr);

    void SetEditMode(bool editable) override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void FocusFirst() override;

    QGroupBox* rgBooleanValue = nullptr;
    QRadioButton* rbYes = nullptr; // index 0
    QRadioButton* rbNo = nullptr;  // index 1
    QButtonGroup* buttons = nullptr;
};
