/*
 * Runs the dialog that enters, changes or shows one value of a property definition. The
 * constructor builds both layouts, a code with a plain description for a set and a value with an
 * optional rich-text description otherwise, and shows the one that set_ chooses. In insert mode
 * item_ is a spare object created ahead of the typing: OKClick checks the texts, stores them into
 * it, remembers it as stored_ and makes the next spare. Closing goes through done, which deletes a
 * spare that is still empty. Callers learn the outcome from stored_, not from the dialog's result
 * code.
 */
#include "Client/reference/propdefs/EnumItemEditor.h"

#include "Client/base/ComponentStyles.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The GetPropType value that switches the editor to the set layout and to the stricter checks in
// Check.
constexpr int kSetType = 4;

} // namespace

// Answers the first clash in GetItems order, or null when there is none or no definition. Only
// case is ignored, so "KG" clashes with "kg", but spaces count: Check trims the typed text before
// it calls this.
TPropDefEnumItem* FindEnumItemDuplicate(TPropDef* def, int member, const QString& text,
                                        TPropDefEnumItem* except) {
    if (!def)
        return nullptr;
    for (TPropDefEnumItem* item : def->GetItems())
        if (item != except && item->getString(member).compare(text, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

TfrmEnumItemEditor::TfrmEnumItemEditor(TkxWizardMode mode, TPropDef* def, TPropDefEnumItem* item,
                                       QWidget* parent)
    : TObjectSpaceForm(parent), mode_(mode), def_(def), item_(item) {
    setObjectName(QStringLiteral("frmEnumItemEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Ввод значения")));
    SetHelpContext(826);
    // Fixed once here, because field names, length limits, the visible description and the members
    // written by Store all follow from it.
    set_ = def && def->GetPropType() == kSetType;
    // Must come before the description editor is made below, which needs ObjectSpace and its
    // evaluator.
    SetObjectSpace(def ? FindObjectSpace(def) : nullptr);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(set_ ? QStringLiteral("edCode") : QStringLiteral("edValue"));
    // The limit is taken from the member the field is stored in: code for a set, itemValue
    // otherwise.
    LimitToStoredText(edName, {TPropDefEnumItem::ClassName, set_ ? "code" : "itemValue"});
    form->addRow(LocalizeString(set_ ? QStringLiteral("Код") : QStringLiteral("Значение")), edName);
    layout->addLayout(form);
    memoDescription = new QPlainTextEdit(this);
    memoDescription->setObjectName(QStringLiteral("memoDescription"));
    pnDescription = new QWidget(this);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    auto* descriptionLayout = new QVBoxLayout(pnDescription);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(LocalizeString(QStringLiteral("Описание")), this));
    layout->addWidget(memoDescription, 1);
    layout->addWidget(pnDescription, 1);
    // Both description areas exist in either layout, so the other methods can use memoDescription
    // without a null test; just one of the two is shown.
    memoDescription->setVisible(set_);
    pnDescription->setVisible(!set_);
    cbContinue = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    layout->addWidget(cbContinue);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(LocalizeString(QStringLiteral("Закрыть")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("С&правка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);

    // The rich-text description of a value other than a set's, when the program has the editor.
    if (!set_ && WizardSlots().DescriptionEditor && ObjectSpace && ObjectSpace->Evaluator()) {
        // The handle is kept as a member because the editor is given a bare pointer to it.
        system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
        DescriptionEditor = WizardSlots().DescriptionEditor(pnDescription, system_.get());
        if (DescriptionEditor) {
            descriptionLayout->addWidget(DescriptionEditor->Widget());
            // The window's own label "Описание" names it.
            DescriptionEditor->ShowCaption(false);
        }
    }

    // Connected for both fields, since a set needs its code and its description before OK may be
    // pressed.
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(memoDescription, &QPlainTextEdit::textChanged, this, [this] { UpdateOK(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { OKClick(); });
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(826); });

    // Showing.
    const bool insert = mode_ == wmInsert;
    // Any mode other than insert and update counts as viewing.
    const bool inform = mode_ != wmInsert && mode_ != wmUpdate;
    if (!item_)
        NewItem();
    // Load blocks the change signals, so UpdateOK does not run here and the state of OK is set by
    // hand further down.
    Load();
    cbContinue->setVisible(insert);
    cbContinue->setChecked(insert);
    if (DescriptionEditor)
        DescriptionEditor->SetEditable(!inform);
    if (inform) {
        edName->setReadOnly(true);
        memoDescription->setReadOnly(true);
        TcxComponentStyleManager::ApplyEditable(edName, false);
        TcxComponentStyleManager::ApplyEditable(memoDescription, false);
        setWindowTitle(LocalizeString(QStringLiteral("Информация")));
        btnClose->setText(LocalizeString(QStringLiteral("&Закрыть")));
        btnClose->setDefault(true);
        btnOK->setEnabled(false);
    } else {
        btnClose->setText(LocalizeString(insert ? QStringLiteral("&Закрыть") : QStringLiteral("О&тмена")));
        // An update starts with OK enabled because its fields are already filled; an insert starts
        // empty and waits for UpdateOK.
        btnOK->setEnabled(!insert);
        btnOK->setDefault(true);
    }
    edName->setFocus();
}

TfrmEnumItemEditor::~TfrmEnumItemEditor() {
    // The body runs before the members are destroyed, so the editor lets go of the value while
    // system_ still exists.
    if (DescriptionEditor)
        DescriptionEditor->SetOwnerObject(nullptr);
}

// Replaces item_ with a new empty value attached to def_. It does not delete the previous one: the
// caller has either stored it or deleted it. Without a definition item_ stays null, and Load then
// shows empty fields.
void TfrmEnumItemEditor::NewItem() {
    item_ = nullptr;
    if (!def_)
        return;
    auto* item =
        static_cast<TPropDefEnumItem*>(def_->space().create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
    item->SetPropDef(def_);
    item_ = item;
}

void TfrmEnumItemEditor::Load() {
    // Without the blockers each text set here would fire textChanged and so UpdateOK, halfway
    // through the loading.
    const QSignalBlocker blockName(edName);
    const QSignalBlocker blockMemo(memoDescription);
    if (set_) {
        LoadFieldText(edName, item_ ? item_->GetCode() : QString());
        // For a set the plain description is what itemValue holds; the code lives in its own
        // member.
        memoDescription->setPlainText(item_ ? item_->GetItemValue() : QString());
    } else {
        LoadFieldText(edName, item_ ? item_->GetItemValue() : QString());
    }
    if (DescriptionEditor)
        DescriptionEditor->SetOwnerObject(item_);
}

void TfrmEnumItemEditor::UpdateOK() {
    if (mode_ != wmInsert && mode_ != wmUpdate) {
        btnOK->setEnabled(false);
        return;
    }
    // Blank text counts as empty, since Store trims it: "  " leaves OK disabled.
    bool enabled = !edName->text().trimmed().isEmpty();
    if (set_)
        enabled = enabled && !memoDescription->toPlainText().trimmed().isEmpty();
    btnOK->setEnabled(enabled);
}

// Tells the first problem found and stops. For a set the order is duplicate code, forbidden
// characters, duplicate description, so a unique code "a,b" gets the message about characters.
// Passing item_ as the exception keeps a value from clashing with itself when it is saved
// unchanged.
bool TfrmEnumItemEditor::Check() {
    const QString name = edName->text().trimmed();
    if (set_) {
        const QString description = memoDescription->toPlainText().trimmed();
        if (FindEnumItemDuplicate(def_, TPropDefEnumItem::M_code, name, item_)) {
            ShowError(LocalizeString(QStringLiteral("Значение \"%1\" уже существует!")).arg(name));
            return false;
        }
        if (name.contains(QLatin1Char(',')) || name.contains(QLatin1Char('[')) ||
            name.contains(QLatin1Char(']'))) {
            ShowError(LocalizeString(QStringLiteral("Код не должен содержать следующие символы:\n,[]")));
            return false;
        }
        if (FindEnumItemDuplicate(def_, TPropDefEnumItem::M_itemValue, description, item_)) {
            ShowError(LocalizeString(QStringLiteral("Описание \"%1\" уже существует!")).arg(description));
            return false;
        }
        return true;
    }
    if (FindEnumItemDuplicate(def_, TPropDefEnumItem::M_itemValue, name, item_)) {
        ShowError(LocalizeString(QStringLiteral("Значение \"%1\" уже существует!")).arg(name));
        return false;
    }
    return true;
}

// Needs a non-null item_, which OKClick makes sure of. The texts are trimmed the same way as in
// Check, so what was compared is what is written.
void TfrmEnumItemEditor::Store() {
    if (set_) {
        item_->SetCode(edName->text().trimmed());
        item_->SetItemValue(memoDescription->toPlainText().trimmed());
    } else {
        item_->SetItemValue(edName->text().trimmed());
        if (DescriptionEditor)
            DescriptionEditor->Apply();
    }
    // Has to be remembered before OKClick calls NewItem, which points item_ at the next spare.
    stored_ = item_;
}

void TfrmEnumItemEditor::OKClick() {
    // The method is public and can be called without the button, so the button's state is tested
    // again here.
    if (!btnOK->isEnabled() || !item_)
        return;
    if (mode_ == wmUpdate) {
        if (Check())
            Store();
        accept();
        return;
    }
    if (mode_ != wmInsert)
        return;
    if (!Check()) {
        // The refused value goes at once; what was typed stays in the fields to be mended.
        item_->deleteObject();
        NewItem();
        if (DescriptionEditor)
            DescriptionEditor->SetOwnerObject(item_);
        edName->setFocus();
        return;
    }
    Store();
    // The new spare is made even when the window is about to close; done then deletes it, as its
    // value is empty.
    NewItem();
    if (cbContinue->isChecked()) {
        Load();
        // Load emptied the fields with signals blocked, so OK would otherwise stay enabled over
        // empty texts.
        btnOK->setEnabled(false);
        edName->setFocus();
    } else {
        accept();
    }
}

// Both accept and reject end here, so the spare is cleared on OK, Close and Escape alike. An empty
// itemValue marks it as unused, because OK cannot be pressed with a blank value. The editor is
// detached before the object it shows is deleted.
void TfrmEnumItemEditor::done(int result) {
    // The spare value of insert mode goes when nothing was entered into it.
    if (mode_ == wmInsert && item_ && !item_->isDeleted() && item_->GetItemValue().isEmpty()) {
        if (DescriptionEditor)
            DescriptionEditor->SetOwnerObject(nullptr);
        item_->deleteObject();
        item_ = nullptr;
    }
    TObjectSpaceForm::done(result);
}

// In insert mode the incoming item is not edited, only replaced on return. Entering "A", then "B",
// then pressing Close gives true with item at "B", although the dialog was rejected. Without a
// definition the answer is false and item is left untouched.
bool ShowEnumItemEditor(const TkxWizardLaunchParams& launch, TPropDef* def, TPropDefEnumItem*& item) {
    if (!def)
        return false;
    const TkxWizardMode mode = WizardModeOrdinal(launch.Mode);
    TfrmEnumItemEditor form(mode, def, mode == wmInsert ? nullptr : item, launch.OwnerWindow);
    form.exec();
    item = mode == wmInsert ? form.Stored() : form.Item();
    return form.Stored() != nullptr;
}
