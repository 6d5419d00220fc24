/*
 * Declares the single-line editor for text values, which moves text between a value and its field.
 */
#pragma once
// The editor of text values.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

class QLineEdit;

class TfrmTextPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    // The same 4 that StoreValue sets as the value's format type.
    static qint32 GetFormatCode() { return 4; }

    explicit TfrmTextPropValueEditor(QWidget* parent = nullptr);

    void SetEditMode(bool editable) override;
    bool IsEmpty() override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void FocusFirst() override;

    QLineEdit* edText = nullptr;
};
