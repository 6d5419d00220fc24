#pragma once
// The editor of enumeration values: one item of the definition, with that item's description.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

class TPropDefEnumItem;
class TcxBoldComboBox;
class TfrmDescriptionEditor;
namespace osys {
class ListHandle;
}

class TfrmEnumPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    static qint32 GetFormatCode() { return 5; }

    explicit TfrmEnumPropValueEditor(QWidget* parent = nullptr);
    ~TfrmEnumPropValueEditor() override;

    void SetEditMode(bool editable) override;
    void SetPropDef(TPropDef* definition) override;
    bool IsEmpty() override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void FocusFirst() override;

    // The item the combo shows; none when nothing is chosen.
    TPropDefEnumItem* ChosenItem();
    // What a choice in the combo does: the item's description is shown, then OnChange.
    void ItemChosen();

    TcxBoldComboBox* cbEnumItems = nullptr;
    TfrmDescriptionEditor* EnumItemDescription = nullptr;

protected:
    void Created() override;

private:
    std::unique_ptr<osys::ListHandle> items_;
};
