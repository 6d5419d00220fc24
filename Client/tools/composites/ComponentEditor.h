#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TCompositePart;
class TMeasurementUnit;

// The dialog "Изменение": one share of a component in a composite material, its value or range, its
// unit and what it refers to (mass, volume, nothing), or that no data exist. Editable, it runs inside
// one undo block: values written while typing go with a cancel.
class TfrmComponentEditor : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    explicit TfrmComponentEditor(QWidget* parent = nullptr);
    ~TfrmComponentEditor() override;

    // Shows the share in the mode; the start unit is where the unit picker opens for a share without
    // one. Editable opens the undo block (closed when the dialog closes).
    void Bind(TCompositePart* part, bool editable, TMeasurementUnit* startUnit);
    bool Editable() const { return editable_; }
    // ITrackedForm: code 1 cancels the undo block and turns the dialog read-only.
    void TrackedFormNotify(quint8 code) override;
    // Enabling of the controls and of "O&K"; writes the numbers into the share when "O&K" ends enabled.
    void RefreshState();

    QLabel *lbOwner = nullptr, *lbMember = nullptr;
    QToolButton *btnOwnerInfo = nullptr, *btnMemberInfo = nullptr;
    QGroupBox *gbValue = nullptr, *gbUnit = nullptr, *rgValueType = nullptr, *rgRatio = nullptr;
    QRadioButton *rbSimple = nullptr, *rbRange = nullptr;
    QLabel *lbMin = nullptr, *lbMax = nullptr;
    QLineEdit *edMin = nullptr, *edMax = nullptr, *edUnit = nullptr;
    QToolButton* btnUnit = nullptr;
    QRadioButton *rbByMass = nullptr, *rbByObjem = nullptr, *rbByNone = nullptr;
    QCheckBox* cbUnknown = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyValueType();
    void UnknownChanged();
    void RatioChanged();
    void PickUnit();
    void ShowUnit();
    void ShowValues();
    void ApplyMode();
    int RatioIndex() const;
    // Drops the block the dialog holds (a refused drop is told).
    void CloseBlock();
    // Writes what the fields show into the share (inside the block).
    void ApplyFields();

    TCompositePart* part_ = nullptr;
    TMeasurementUnit* startUnit_ = nullptr;
    // The unit the dialog shows: kept apart from the share, whose change a refused save takes back.
    TMeasurementUnit* unit_ = nullptr;
    bool editable_ = false;
    bool blockOpen_ = false;
    bool binding_ = false;
};

// Opens the dialog modally on the share; answers the share's unit after it closed (the caller keeps it
// as the start unit of its next edit); accepted, when given, tells whether "O&K" closed it.
TMeasurementUnit* ShowComponentEditor(TObjectSpace* space, bool editable, TCompositePart* part,
                                      TMeasurementUnit* startUnit, QWidget* owner = nullptr,
                                      bool* accepted = nullptr);

// A share number as the fields accept it: digits, an optional fraction after a dot or a comma and an
// optional exponent, no sign; read as a finite double. False for anything else.
bool ReadShareNumber(const QString& text, double& value);

// The editor dispatch's row for a share: editable for a change, read-only for information.
void RegisterComponentEditor();
