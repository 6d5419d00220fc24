#pragma once
// The editor of numeric values: a number, a range or a number with tolerance, in a unit of the
// definition's measurement entity, with the prefix and suffix of a typo-size's value.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class TcxBoldComboBox;
namespace osys {
class ListHandle;
}

class TfrmNumericPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    static qint32 GetFormatCode() { return 1; }

    explicit TfrmNumericPropValueEditor(QWidget* parent = nullptr);

    void SetEditMode(bool editable) override;
    void SetPropDef(TPropDef* definition) override;
    bool IsEmpty() override;
    void ShowDocked(QWidget* site, bool editable, TChangeHandler onChange) override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void SetMeasurementSource(TMeasurementUnit* unit) override;
    void FocusFirst() override;

    // The format switch the radio group makes (1 number, 2 range, 3 tolerance).
    void SwitchFormat(int format);
    // The unit chosen in the combo: the six fields are converted into it.
    void UnitChosen();

    QGroupBox* rgFormatType = nullptr;
    QRadioButton* rbFormat[3] = {};
    QButtonGroup* formatButtons = nullptr;
    QStackedWidget* PageControl = nullptr;
    QLineEdit* edNumberSimple = nullptr;
    QLineEdit* edMin = nullptr;
    QLineEdit* edMax = nullptr;
    QLineEdit* edNumberBase = nullptr;
    QLineEdit* edLow = nullptr;
    QLineEdit* edHigh = nullptr;
    TcxBoldComboBox* MUnitComboBox = nullptr;
    QLabel* imageError = nullptr;
    QWidget* pnSuffix = nullptr;
    QLineEdit* edPrefix = nullptr;
    QLineEdit* edSuffix = nullptr;

    TMeasurementUnit* DisplayUnit = nullptr;
    TMeasurementUnit* LoadUnit = nullptr;
    int PrevFormat = 0;
    bool ValidationArmed = false;

protected:
    void Created() override;

private:
    int CurrentFormat() const;
    void UpdateFormatItems();
    void CarryOver(int from, int to);
    void Validate();
    QLineEdit* FirstField(int format) const;
    TMeasurementUnit* ChosenUnit();

    std::unique_ptr<osys::ListHandle> units_;
    bool coating_ = false;
};
