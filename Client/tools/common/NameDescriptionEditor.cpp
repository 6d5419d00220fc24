/*
 * Lays out a name field, room for a subclass's own controls, a description editor and the buttons,
 * then carries text between them and one bound object. Bind loads both fields and records the mode
 * and object, and user edits reach the subclass through Edited. Ok runs Validate, StoreName and
 * the description's Apply in that order; a failed check or a failed Apply leaves the window open
 * with its OK button disabled.
 */
#include "Client/tools/common/NameDescriptionEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/FieldButtons.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int kNameMaximum = 255;
}

TfrmNameDescriptionEditor::TfrmNameDescriptionEditor(QWidget* owner, TObjectSpace* space, TStoredText name)
    : TManagedForm(owner) {
    setObjectName(QStringLiteral("frmNameDescriptionEditor"));
    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, name);
    lblName->setBuddy(edName);
    layout->addWidget(lblName);
    layout->addWidget(edName);
    extra_ = new QVBoxLayout;
    layout->addLayout(extra_);
    Description = new TfrmDescriptionEditor(this);
    Description->setObjectName(QStringLiteral("Description"));
    // Without a space or its evaluator the description editor simply gets no system handle. The
    // handle is owned here and lent out as a raw pointer.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        Description->SetSystemHandle(system_.get());
    }
    layout->addWidget(Description, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    // The managed form binds the button by its name to the window's help topic when it shows.
    btnHelp = new QPushButton(QStringLiteral("&Справка"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->hide();
    // The button row is found as the last item of the layout, so nothing may be added between
    // AddOkCancelButtons and this lookup.
    if (auto* row = qobject_cast<QBoxLayout*>(layout->itemAt(layout->count() - 1)->layout()))
        row->addWidget(btnHelp);
    Description->EscapeButton = btnCancel;
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmNameDescriptionEditor::Ok);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TfrmNameDescriptionEditor::Cancel);
    // textEdited fires for the user's typing but not for setText, so a name set by code is not
    // reported as an edit.
    connect(edName, &QLineEdit::textEdited, this, [this] { Edited(true); });
    // Loading the object's text is no change.
    connect(Description->RichEdit, &QTextEdit::textChanged, this, [this] {
        // object_ is null until the first Bind ends, and loading_ covers later ones, when object_
        // still points to the previous object.
        if (object_ && !loading_)
            Edited(false);
    });
    resize(480, 360);
}

// The description frame follows the system handle: it goes before the handle does.
TfrmNameDescriptionEditor::~TfrmNameDescriptionEditor() {
    // Members are destroyed before QWidget deletes its children, so without this explicit delete
    // system_ would be freed while the description editor still held its pointer.
    delete Description;
    Description = nullptr;
}

void TfrmNameDescriptionEditor::Bind(TBusinessClassesRoot* object, const QString& name, int mode) {
    mode_ = mode;
    QString caption;
    GetEditModeCaption(mode, caption);
    setWindowTitle(caption);
    const bool inform = mode == dmInform;
    LoadFieldText(edName, name);
    edName->setReadOnly(inform);
    SetEditEditable(edName, !inform);
    loading_ = true;
    Description->SetOwnerObject(object);
    loading_ = false;
    Description->SetEditable(!inform);
    btnOK->setVisible(!inform);
    // Enter must reach a visible button: OK while editing, the cancel button in information mode,
    // where OK is hidden.
    btnOK->setDefault(!inform);
    btnCancel->setDefault(inform);
    object_ = object;
}

void TfrmNameDescriptionEditor::ShowHelpButton(int context) {
    SetHelpContext(context);
    btnHelp->show();
}

QString TfrmNameDescriptionEditor::TrimmedName() const {
    return edName->text().trimmed();
}

bool TfrmNameDescriptionEditor::NameLengthHolds() const {
    // The length is taken after trimming: three blanks count as 0, below the minimum of 1, while "
    // ab  " counts as 2.
    return CheckTextLength(TrimmedName(), 1, kNameMaximum, false);
}

bool TfrmNameDescriptionEditor::Validate() {
    return mode_ != dmInform && NameLengthHolds();
}

// The name is written before the description is tried, so after a failed Apply the next OK calls
// StoreName again, and an override must bear repeated calls. Nothing here enables the button
// again; that is left to the subclass's Edited.
void TfrmNameDescriptionEditor::Ok() {
    if (!Validate()) {
        btnOK->setEnabled(false);
        return;
    }
    StoreName(TrimmedName());
    if (!Description->Apply()) {
        Description->RichEdit->setFocus();
        btnOK->setEnabled(false);
        return;
    }
    confirmed_ = true;
    accept();
}

void TfrmNameDescriptionEditor::Cancel() {
    Description->Clear();
    reject();
}
