#pragma once
// The value of one external property of the outside classifier: a number in a chosen unit, an
// enumeration value or a text. A definition marked validatable has every typed value checked by the
// classification library; OK waits for its acceptance.

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QDoubleSpinBox>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TExternalEnum;
class TExternalProp;
class TMeasurementUnit;

// A float spin edit that shows numbers as the program writes them (no trailing zeros) and reads
// either decimal separator.
class TFloatSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TFloatSpinEdit(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

class TfrmExternalPropEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmExternalPropEditor(QWidget* parent = nullptr);

    // Binds the dialog to the property's object space and to the property, and fills it by type.
    void SetExternalProp(TExternalProp* prop);
    TExternalProp* ExternalProp() const { return prop_; }

    // The page of a property type: 0 numeric, 1 enumeration, anything else text.
    enum { pageNumeric, pageEnum, pageText };
    static int PageOfType(int propType);

    // The unit the number is shown in (none without a definition unit).
    TMeasurementUnit* ShownUnit() const { return shownUnit_; }
    // The text of the last refusal of the library.
    QString LastError() const { return lastError_; }

    bool Accepted = false;

    QLineEdit* edEPD = nullptr;
    QStackedWidget* pcValue = nullptr;
    TFloatSpinEdit* edNumeric = nullptr;
    QLabel* labMUnit = nullptr;
    QComboBox* MUnitComboBox = nullptr;
    QComboBox* cbEnum = nullptr;
    QPushButton* btnClear = nullptr;
    QLineEdit* edTextValue = nullptr;
    QPushButton *btnOK = nullptr, *btnHelp = nullptr, *btnCancel = nullptr, *btnError = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Validate();
    void UnitChosen(int index);
    void Ok();
    QString TypedText() const;
    TMeasurementUnit* ChosenUnit() const;
    TExternalEnum* ChosenEnum() const;

    TExternalProp* prop_ = nullptr;
    TMeasurementUnit* definitionUnit_ = nullptr;
    TMeasurementUnit* shownUnit_ = nullptr;
    QList<TMeasurementUnit*> units_;
    QList<TExternalEnum*> enums_;
    QString lastError_;
    bool filling_ = false;
};

// The editor, modal: true when the user accepted a value (the property then holds it).
bool ShowExternalPropEditor(TExternalProp* prop);
