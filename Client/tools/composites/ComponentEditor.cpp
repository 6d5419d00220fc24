/*
 * Runs the modal dialog that shows or edits one component's share in a composite material.
 * ShowComponentEditor builds the form, and Bind copies the share into the controls and, for an
 * edit, begins an undo block. From then on the control handlers write into the share while the
 * user works, and RefreshState decides after each change whether OK is available. Closing passes
 * through done, which writes the fields once more and commits the block, or cancels it through
 * CloseBlock. The handlers stay quiet while binding_ is raised, so code that fills controls
 * without meaning an edit has to raise it first.
 */
#include "Client/tools/composites/ComponentEditor.h"

#include "Client/base/SlotGuard.h"
#include "Client/tools/common/ToolWindow.h"

#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/UndoBlock.h"
#include "platform/sql/SqlEngine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kHelpContext = 829;

// Digits, an optional fraction after a dot or a comma, an optional exponent; no sign in front.
const QRegularExpression& NumberMask() {
    // The pattern is compiled once and shared by the field validators and ReadShareNumber, so
    // typing and reading follow the same rule. "12", "1,5" and "1.5e-3" match; "-1", ".5" and "5."
    // do not.
    static const QRegularExpression mask(QStringLiteral("^[0-9]+([.,][0-9]+)?([Ee][-+]?[0-9]+)?$"));
    return mask;
}

// Answers whether the info button of this material may be used. A null or deleted material and a
// failed read all count as no; the error is handed to TellLater, so showEvent can finish.
bool Permitted(TMaterial* material) {
    try {
        return material && !material->isDeleted() && material->GetCategoriesPermited();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

// Either step may be missing: a null share or a share without its link gives null, which the
// callers test or pass on to Permitted and DisplayOfObject.
TMaterial* OwnerOf(TCompositePart* part) {
    TComposite* link = part ? part->GetComposite() : nullptr;
    return link ? link->GetCompositeOwners() : nullptr;
}

TMaterial* MemberOf(TCompositePart* part) {
    TComposite* link = part ? part->GetComposite() : nullptr;
    return link ? link->GetCompositeMembers() : nullptr;
}

QToolButton* Ellipsis(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    return button;
}

} // namespace

// The value is written on success alone. ApplyFields relies on this: it loads the share's own
// numbers first and lets unreadable text leave them as they are. The finite check matters because
// a text such as "1e999" fits the mask although no finite double can hold it.
bool ReadShareNumber(const QString& text, double& value) {
    if (!NumberMask().match(text).hasMatch())
        return false;
    double read = 0;
    if (!TryTextToFloat(text, read) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

TfrmComponentEditor::TfrmComponentEditor(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmComponentEditor"));
    setWindowTitle(QStringLiteral("Изменение"));
    SetHelpContext(kHelpContext);
    auto* layout = new QVBoxLayout(this);

    auto* heads = new QGridLayout;
    // Builds one heading row and hands the label and the button back through the reference
    // parameters, so the two calls below fill the form's members.
    auto head = [&](int row, const char* caption, QLabel*& label, QToolButton*& button, const char* labelName,
                    const char* buttonName) {
        heads->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        label = new QLabel(this);
        label->setObjectName(QLatin1String(labelName));
        // Names are shown as typed, markup characters included.
        label->setTextFormat(Qt::PlainText);
        heads->addWidget(label, row, 1);
        button = Ellipsis(this, buttonName);
        heads->addWidget(button, row, 2);
    };
    head(0, "Композиционный материал", lbOwner, btnOwnerInfo, "lbOwner", "btnOwnerInfo");
    head(1, "Компонент", lbMember, btnMemberInfo, "lbMember", "btnMemberInfo");
    heads->setColumnStretch(1, 1);
    layout->addLayout(heads);

    gbValue = new QGroupBox(QStringLiteral("Значение"), this);
    gbValue->setObjectName(QStringLiteral("gbValue"));
    auto* valueLayout = new QHBoxLayout(gbValue);
    rgValueType = new QGroupBox(QStringLiteral("Тип значения"), gbValue);
    rgValueType->setObjectName(QStringLiteral("rgValueType"));
    // The value type and the ratio buttons sit in separate group boxes on purpose: Qt makes radio
    // buttons exclusive among those with the same parent, so the two choices do not switch each
    // other off.
    auto* typeLayout = new QVBoxLayout(rgValueType);
    rbSimple = new QRadioButton(QStringLiteral("Пр&остое"), rgValueType);
    rbSimple->setObjectName(QStringLiteral("rbSimple"));
    rbRange = new QRadioButton(QStringLiteral("&Диапазон"), rgValueType);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    typeLayout->addWidget(rbSimple);
    typeLayout->addWidget(rbRange);
    valueLayout->addWidget(rgValueType);
    auto* numbers = new QGridLayout;
    lbMin = new QLabel(QStringLiteral("Значение"), gbValue);
    lbMin->setObjectName(QStringLiteral("lbMin"));
    lbMax = new QLabel(QStringLiteral("Макс.значение"), gbValue);
    lbMax->setObjectName(QStringLiteral("lbMax"));
    edMin = new QLineEdit(gbValue);
    edMin->setObjectName(QStringLiteral("edMin"));
    edMax = new QLineEdit(gbValue);
    edMax->setObjectName(QStringLiteral("edMax"));
    // The validator lets unfinished input stand while it can still become a number, for example
    // "1e". That is why RefreshState reads the text again before it enables OK.
    for (QLineEdit* field : {edMin, edMax})
        field->setValidator(new QRegularExpressionValidator(NumberMask(), field));
    numbers->addWidget(lbMin, 0, 0);
    numbers->addWidget(edMin, 0, 1);
    numbers->addWidget(lbMax, 1, 0);
    numbers->addWidget(edMax, 1, 1);
    valueLayout->addLayout(numbers, 1);
    layout->addWidget(gbValue);

    gbUnit = new QGroupBox(QStringLiteral("Единица измерения"), this);
    gbUnit->setObjectName(QStringLiteral("gbUnit"));
    auto* unitLayout = new QVBoxLayout(gbUnit);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("Ед.измерения"), gbUnit));
    edUnit = new QLineEdit(gbUnit);
    edUnit->setObjectName(QStringLiteral("edUnit"));
    edUnit->setReadOnly(true);
    unitRow->addWidget(edUnit, 1);
    btnUnit = Ellipsis(gbUnit, "btnUnit");
    unitRow->addWidget(btnUnit);
    unitLayout->addLayout(unitRow);
    rgRatio = new QGroupBox(QStringLiteral("Соотношение"), gbUnit);
    rgRatio->setObjectName(QStringLiteral("rgRatio"));
    auto* ratioLayout = new QHBoxLayout(rgRatio);
    rbByMass = new QRadioButton(QStringLiteral("По массе"), rgRatio);
    rbByMass->setObjectName(QStringLiteral("rbByMass"));
    rbByObjem = new QRadioButton(QStringLiteral("По объему"), rgRatio);
    rbByObjem->setObjectName(QStringLiteral("rbByObjem"));
    rbByNone = new QRadioButton(QStringLiteral("Без контекста"), rgRatio);
    rbByNone->setObjectName(QStringLiteral("rbByNone"));
    for (QRadioButton* b : {rbByMass, rbByObjem, rbByNone})
        ratioLayout->addWidget(b);
    unitLayout->addWidget(rgRatio);
    layout->addWidget(gbUnit);

    cbUnknown = new QCheckBox(QStringLiteral("Нет данных"), this);
    cbUnknown->setObjectName(QStringLiteral("cbUnknown"));
    layout->addWidget(cbUnknown);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("О&тмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("С&правка"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);

    // Both accept and reject end in done, where the undo block is committed or dropped, so the
    // buttons need no handling of their own.
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(kHelpContext); });
    ConnectGuarded(btnOwnerInfo, &QToolButton::clicked, this, [this] {
        if (TMaterial* m = OwnerOf(part_))
            ShowObjectInfo(m);
    });
    ConnectGuarded(btnMemberInfo, &QToolButton::clicked, this, [this] {
        if (TMaterial* m = MemberOf(part_))
            ShowObjectInfo(m);
    });
    // One connection covers both value types: choosing the simple button switches rbRange off,
    // which toggles it as well.
    connect(rbRange, &QRadioButton::toggled, this, [this] {
        if (!binding_)
            ApplyValueType();
    });
    // A change of ratio toggles two buttons, the one going off and the one coming on. Reacting to
    // the latter alone makes RatioChanged run once per choice, after the new button is checked.
    for (QRadioButton* b : {rbByMass, rbByObjem, rbByNone})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !binding_)
                RatioChanged();
        });
    connect(cbUnknown, &QCheckBox::toggled, this, [this] {
        if (!binding_)
            UnknownChanged();
    });
    ConnectGuarded(btnUnit, &QToolButton::clicked, this, &TfrmComponentEditor::PickUnit);
    for (QLineEdit* field : {edMin, edMax})
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!binding_)
                RefreshState();
        });
}

TfrmComponentEditor::~TfrmComponentEditor() {
    // A dialog that goes without closing (its owner went) still drops what it wrote.
    CloseBlock();
}

// The flag is lowered before the cancel, so a second call, such as the destructor after done,
// finds nothing left to cancel.
void TfrmComponentEditor::CloseBlock() {
    if (!blockOpen_)
        return;
    TUndoManager* undo = GetUndoManager();
    blockOpen_ = false;
    if (undo) {
        try {
            undo->CancelChanges();
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
        }
    }
}

// Loads the share into the controls. The undo block is begun before anything can be written, and
// not again if one is already held; without an undo manager blockOpen_ stays false, and the edits
// are plain writes that a cancel does not take back.
void TfrmComponentEditor::Bind(TCompositePart* part, bool editable, TMeasurementUnit* startUnit) {
    part_ = part;
    editable_ = editable;
    startUnit_ = startUnit;
    if (editable_ && !blockOpen_)
        if (TUndoManager* undo = GetUndoManager()) {
            undo->BeginChanges();
            blockOpen_ = true;
        }
    // Setting the controls fires their toggled and textChanged signals. Without the flag the
    // handlers would write half-loaded state back into the share.
    binding_ = true;
    lbOwner->setText(DisplayOfObject(OwnerOf(part_)));
    lbMember->setText(DisplayOfObject(MemberOf(part_)));
    unit_ = nullptr;
    if (part_) {
        try {
            unit_ = part_->GetMeasurementUnit();
        } catch (const std::exception& e) {
            // A unit the model cannot give is none, as the field shows it; one the database did not read
            // is no "none" (OK would write it): it goes up to be told.
            if (IsDatabaseError(e))
                throw;
        }
        // If the share carries both ratio flags, mass wins over volume; with neither, the "no
        // context" button is checked.
        cbUnknown->setChecked(part_->GetIsUnknown());
        (part_->GetIsByMass() ? rbByMass : part_->GetIsByObjem() ? rbByObjem : rbByNone)->setChecked(true);
        (part_->GetIsRange() ? rbRange : rbSimple)->setChecked(true);
    }
    binding_ = false;
    // Has to run before ShowValues, because for a range it copies the minimum's text over the
    // maximum. The other way round, a share of 2 to 5 would appear as 2 to 2.
    ApplyValueType();
    binding_ = true;
    ShowValues();
    ShowUnit();
    binding_ = false;
    ApplyMode();
}

// Call this with binding_ raised. Otherwise setting edMin would run RefreshState, which could
// write the old text of edMax into the share before the maximum is read from it here.
void TfrmComponentEditor::ShowValues() {
    if (!part_)
        return;
    edMin->setText(DisplayNumberText(part_->GetVMin()));
    edMax->setText(DisplayNumberText(part_->GetVMax()));
}

void TfrmComponentEditor::ShowUnit() {
    // A unit that cannot be read leaves the field empty.
    try {
        // The unit is asked of the share, not taken from unit_, so a caller that changes the unit
        // sets it on the share before calling this.
        TMeasurementUnit* unit = part_ ? part_->GetMeasurementUnit() : nullptr;
        ShowFieldText(edUnit, unit ? unit->GetDesignation() : QString());
    } catch (...) {
        TellLater(std::current_exception());
        edUnit->clear();
    }
}

void TfrmComponentEditor::ApplyMode() {
    btnOK->setVisible(editable_);
    btnOK->setEnabled(editable_);
    btnCancel->setText(editable_ ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"));
    if (editable_)
        setWindowTitle(part_ && part_->GetKind() == 1 ? QStringLiteral("Изменение в рецептуре")
                                                      : QStringLiteral("Изменение в составе"));
    else
        setWindowTitle(part_ ? part_->GetKindStr() : QStringLiteral("Изменение"));
    // Has the last word on the OK button: the enabling above holds just until the fields have been
    // checked here.
    RefreshState();
}

void TfrmComponentEditor::ApplyValueType() {
    const bool range = rbRange->isChecked();
    if (range) {
        lbMin->setText(QStringLiteral("Мин.значение"));
        // A new range starts with both ends equal, so 5 becomes 5 to 5, which RefreshState
        // accepts. A zero becomes 0 to 0, and OK waits for a maximum above zero.
        edMax->setText(edMin->text());
    } else {
        lbMin->setText(QStringLiteral("Значение"));
    }
    lbMax->setVisible(range);
    edMax->setVisible(range);
    if (part_ && editable_ && !binding_)
        part_->SetIsRange(range);
    RefreshState();
}

// Ticking the box empties the share: zero values, no unit, simple type, no context. Unticking
// shows what the share then holds, so values wiped in this dialog do not come back, and OK stays
// off until a unit is picked again.
void TfrmComponentEditor::UnknownChanged() {
    if (!part_ || !editable_)
        return;
    const bool unknown = cbUnknown->isChecked();
    part_->SetIsUnknown(unknown);
    // The controls are set silently here and each matching property is written by hand, because
    // the handlers that would normally do it are held back.
    binding_ = true;
    if (unknown) {
        edMin->setText(QStringLiteral("0"));
        edMax->setText(QStringLiteral("0"));
        edUnit->clear();
        part_->SetVMin(0);
        part_->SetVMax(0);
        rbSimple->setChecked(true);
        rbByNone->setChecked(true);
        unit_ = nullptr;
        part_->SetMeasurementUnit(nullptr);
        part_->SetIsRange(false);
        part_->SetIsByMass(false);
        part_->SetIsByObjem(false);
        part_->SetIsByNone(true);
    } else {
        ShowValues();
        ShowUnit();
    }
    binding_ = false;
    ApplyValueType();
}

int TfrmComponentEditor::RatioIndex() const {
    return rbByMass->isChecked() ? 0 : rbByObjem->isChecked() ? 1 : 2;
}

// The three flags are written together so that exactly one of them is true: index 1 gives false,
// true, false for mass, volume and none.
void TfrmComponentEditor::RatioChanged() {
    if (!part_ || !editable_)
        return;
    const int index = RatioIndex();
    part_->SetIsByMass(index == 0);
    part_->SetIsByObjem(index == 1);
    part_->SetIsByNone(index == 2);
    RefreshState();
}

// Opens the picker at the share's unit or, without one, at the start unit. A null answer or the
// same unit changes nothing. A new unit goes both to the share and to unit_, from which
// ApplyFields can set it again after a refused save.
void TfrmComponentEditor::PickUnit() {
    const auto& select = ClientServices().SelectMeasurementUnit;
    if (!part_ || !editable_ || !select)
        return;
    TMeasurementUnit* current = part_->GetMeasurementUnit();
    TMeasurementUnit* chosen = select(ObjectSpace, current ? current : startUnit_, nullptr, this);
    if (chosen && chosen != current) {
        unit_ = chosen;
        part_->SetMeasurementUnit(chosen);
    }
    ShowUnit();
    RefreshState();
}

// Besides enabling the controls, this writes the numbers into the share as soon as they form a
// complete value. While the input is incomplete, the share keeps the last numbers written.
void TfrmComponentEditor::RefreshState() {
    const bool known = !cbUnknown->isChecked();
    cbUnknown->setEnabled(editable_);
    for (QWidget* w :
         std::initializer_list<QWidget*>{edMin, edMax, edUnit, rgValueType, rgRatio, gbValue, gbUnit})
        w->setEnabled(editable_ && known);
    btnUnit->setEnabled(editable_ && known && bool(ClientServices().SelectMeasurementUnit));
    // Off first, so that each early return below leaves OK disabled.
    btnOK->setEnabled(false);
    if (!part_)
        return;
    // A share without data is complete as it stands; it needs neither numbers nor a unit.
    if (!known) {
        btnOK->setEnabled(editable_);
        return;
    }
    // A read-only dialog writes nothing; a share without a unit is never complete.
    if (!editable_ || !part_->GetMeasurementUnit())
        return;
    double low = 0, high = 0;
    if (!ReadShareNumber(edMin->text(), low) || low < 0)
        return;
    // For a range the maximum has to read, be non-zero and not lie below the minimum: 2 to 5
    // passes, 5 to 2 and 0 to 0 do not. For a simple value the maximum does not hold back OK.
    const bool range = rbRange->isChecked();
    const bool highRead = ReadShareNumber(edMax->text(), high);
    if (range && !(highRead && high != 0 && low <= high))
        return;
    btnOK->setEnabled(true);
    part_->SetVMin(low);
    // A simple value's hidden maximum keeps what it held when it does not read.
    if (highRead)
        part_->SetVMax(high);
}

void TfrmComponentEditor::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    if (editable_)
        CloseBlock();
    // Lowered before ApplyMode, so that RefreshState greys the fields and returns before it writes
    // anything outside the cancelled block.
    editable_ = false;
    ApplyMode();
}

void TfrmComponentEditor::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    btnOwnerInfo->setEnabled(Permitted(OwnerOf(part_)));
    btnMemberInfo->setEnabled(Permitted(MemberOf(part_)));
    // With "no data" ticked the number fields are disabled and could not take the focus, so the
    // check box gets it instead.
    if (editable_)
        (cbUnknown->isChecked() ? static_cast<QWidget*>(cbUnknown) : edMin)->setFocus();
}

void TfrmComponentEditor::done(int result) {
    // An accept counts only for an editable dialog whose OK is enabled and which has a share; in
    // any other case the close is treated as a cancel.
    bool accepted = result == QDialog::Accepted && editable_ && btnOK->isEnabled() && part_;
    if (accepted) {
        ApplyFields();
        if (blockOpen_) {
            // Saved before the block ends.
            TUndoManager* undo = GetUndoManager();
            // Lowered before the commit, because the block ends there; otherwise CloseBlock below
            // would try to cancel a block that is already finished.
            blockOpen_ = false;
            if (!CommitDialogBlock(undo)) {
                if (undo && undo->InChanges()) {
                    // Refused: the dialog stays, its share holding what the fields show in the new block.
                    blockOpen_ = true;
                    ApplyFields();
                    RefreshState();
                    return;
                }
                // Taken back wholly and told: the dialog closes as cancelled.
                accepted = false;
            }
        }
    }
    CloseBlock();
    TObjectSpaceForm::done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

// Needs a share, which done has checked. It runs before the commit and again after a refused one,
// when the share's changes were taken back and have to be rebuilt from the controls.
void TfrmComponentEditor::ApplyFields() {
    // The share's own numbers are the fallback: a text that does not read leaves them in place, as
    // with the hidden maximum of a simple value.
    double low = part_->GetVMin(), high = part_->GetVMax();
    const bool unknown = cbUnknown->isChecked();
    if (!unknown) {
        ReadShareNumber(edMin->text(), low);
        if (!rbRange->isChecked() && !ReadShareNumber(edMax->text(), high))
            high = part_->GetVMax();
        else
            ReadShareNumber(edMax->text(), high);
    }
    part_->SetVMin(low);
    part_->SetVMax(high);
    const int index = RatioIndex();
    part_->SetIsByMass(index == 0);
    part_->SetIsByObjem(index == 1);
    part_->SetIsByNone(index == 2);
    part_->SetIsRange(rbRange->isChecked());
    part_->SetIsUnknown(unknown);
    TMeasurementUnit* unit = unknown ? nullptr : unit_;
    if (part_->GetMeasurementUnit() != unit)
        part_->SetMeasurementUnit(unit);
}

// Without a share the start unit is returned unchanged, so a caller that keeps the answer for its
// next edit does not lose it.
TMeasurementUnit* ShowComponentEditor(TObjectSpace* space, bool editable, TCompositePart* part,
                                      TMeasurementUnit* startUnit, QWidget* owner, bool* accepted) {
    if (accepted)
        *accepted = false;
    if (!part)
        return startUnit;
    {
        // The inner scope destroys the dialog, and with it any block it still holds, before the
        // share is asked for its unit below.
        TfrmComponentEditor dialog(owner);
        dialog.SetObjectSpace(space);
        // Whatever way the run ends, also by an error, the block is closed by the dialog going.
        dialog.Bind(part, editable, startUnit);
        const int result = dialog.exec();
        if (accepted)
            *accepted = result == QDialog::Accepted;
    }
    try {
        return part->isDeleted() ? nullptr : part->GetMeasurementUnit();
    } catch (const platform::sql::SqlError&) {
        throw; // a unit that could not be read is no component without one
    } catch (...) {
        return nullptr;
    }
}

void RegisterComponentEditor() {
    // An object that is not a share gives null, and so does a dialog closed without OK. In
    // information mode the answer is therefore null every time, since done accepts nothing from a
    // read-only dialog.
    RegisterEditor(
        TEditorKind::CompositePartEditor, [](osys::Object* object, const TNewObjectParams& params) {
            auto* part = dynamic_cast<TCompositePart*>(object);
            if (!part)
                return static_cast<osys::Object*>(nullptr);
            const bool editable = params.Settings.Mode != dmInform;
            bool accepted = false;
            ShowComponentEditor(FindObjectSpace(part), editable, part, nullptr, nullptr, &accepted);
            return accepted ? static_cast<osys::Object*>(part) : nullptr;
        });
}
