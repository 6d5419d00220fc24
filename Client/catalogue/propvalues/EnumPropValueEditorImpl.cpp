/*
 * Lets the user pick one item of the property definition in a combo box and shows that item's
 * description below it. The combo's list hangs on the definition's handle, so the definition has
 * to be set before LoadValue can select the stored item. A pick goes through ItemChosen to the
 * dialog's handler. StoreValue reads the choice from the combo itself, not from the local value.
 */
#include "Client/catalogue/propvalues/EnumPropValueEditorImpl.h"

#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/DescriptionEditor.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

const TPropValueEditorClass TfrmEnumPropValueEditor::Class =
    MakeEditorClass<TfrmEnumPropValueEditor>("TfrmEnumPropValueEditor");

TfrmEnumPropValueEditor::TfrmEnumPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmEnumPropValueEditor"));
    auto* layout = new QVBoxLayout(this);
    cbEnumItems = new TcxBoldComboBox(this);
    cbEnumItems->setObjectName(QStringLiteral("cbEnumItems"));
    cbEnumItems->setMaxVisibleItems(15);
    cbEnumItems->setEditable(false);
    layout->addWidget(cbEnumItems);
    EnumItemDescription = new TfrmDescriptionEditor(this);
    EnumItemDescription->setObjectName(QStringLiteral("EnumItemDescription"));
    layout->addWidget(EnumItemDescription, 1);
    // Qt emits activated only when the user picks, so the selections made in SetPropDef and
    // LoadValue do not call the handler.
    connect(cbEnumItems, QOverload<int>::of(&QComboBox::activated), this, [this] { ItemChosen(); });
}

// The base's handles are destroyed before QWidget deletes its children, so a frame left to Qt
// would outlive the system handle it was given.
TfrmEnumPropValueEditor::~TfrmEnumPropValueEditor() {
    // The description frame follows an item through the system handle: let it go first.
    delete EnumItemDescription;
    EnumItemDescription = nullptr;
}

void TfrmEnumPropValueEditor::Created() {
    EnumItemDescription->SetSystemHandle(System());
    items_ = std::make_unique<osys::ListHandle>(brhPropDef.get(), QStringLiteral("itemsOrdered"));
    cbEnumItems->setBoldHandle(items_.get());
    cbEnumItems->BoldRowProperties().setExpression(QStringLiteral("itemValue"));
}

void TfrmEnumPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    // A combo box has no read-only state: outside edit mode it is disabled.
    cbEnumItems->setEnabled(editable);
    EnumItemDescription->SetEditable(false);
    EnumItemDescription->ShowCaption(false);
    if (EnumItemDescription->GroupBox) {
        EnumItemDescription->GroupBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        EnumItemDescription->GroupBox->setTitle(LocalizeString(QStringLiteral("Описание значения")));
    }
}

void TfrmEnumPropValueEditor::SetPropDef(TPropDef* definition) {
    TfrmCustomPropValueEditor::SetPropDef(definition);
    osys::displayAll();
    // Cleared after displayAll, so that a selection made while the list is refreshed does not
    // stand: a new definition starts with nothing chosen.
    cbEnumItems->setCurrentIndex(-1);
}

TPropDefEnumItem* TfrmEnumPropValueEditor::ChosenItem() {
    // The index decides first: at -1 the answer is null, whatever object the combo would still
    // report.
    return cbEnumItems->currentIndex() < 0
               ? nullptr
               : dynamic_cast<TPropDefEnumItem*>(cbEnumItems->GetSelectedObject());
}

void TfrmEnumPropValueEditor::ItemChosen() {
    EnumItemDescription->SetOwnerObject(ChosenItem());
    NotifyChange();
}

bool TfrmEnumPropValueEditor::IsEmpty() {
    return ChosenItem() == nullptr;
}

void TfrmEnumPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    if (!value)
        return;
    osys::displayAll();
    // A value without an item does not touch the selection; right after SetPropDef that means
    // nothing is chosen.
    if (TPropDefEnumItem* item = value->GetEnumItem())
        cbEnumItems->SelectObject(item);
    EnumItemDescription->SetOwnerObject(ChosenItem());
}

void TfrmEnumPropValueEditor::StoreValue(TPropValue* value) {
    if (!value)
        return;
    value->SetFormatType(5);
    // With nothing chosen this passes null, so an item the caller's value had before is not kept
    // by mistake.
    value->SetEnumItem(ChosenItem());
}

void TfrmEnumPropValueEditor::FocusFirst() {
    // Leaves the same margin on the right as on the left: a panel 300 wide with the combo at x = 9
    // gives 300 - 18 = 282. A panel narrower than both margins gives 0 instead of a negative
    // width.
    if (QWidget* panel = cbEnumItems->parentWidget())
        cbEnumItems->setMinimumWidth(std::max(0, panel->width() - 2 * cbEnumItems->x()));
    cbEnumItems->setFocus();
}
