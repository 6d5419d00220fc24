/*
 * Builds a property value editor around three handles (owner, definition and a private local
 * value) and gives the derived editors their default behaviour. CreateEditor makes the form from
 * its class entry, then the handles, then the local value, and calls Created last, so that derived
 * classes can bind to what is already there. LoadValue fills the local value from the caller's
 * one, and changes made by the user reach the dialog through NotifyChange. ClearValue unbinds the
 * handles and deletes the local value; the destructor runs it too.
 */
#include "Client/catalogue/propvalues/CustomPropValueEditor.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QVBoxLayout>
#include <exception>

TfrmCustomPropValueEditor::TfrmCustomPropValueEditor(QWidget* parent) : TManagedForm(parent) {
    setWindowFlags(Qt::Widget);
}

TfrmCustomPropValueEditor::~TfrmCustomPropValueEditor() {
    // A scratch value must not outlive its editor, whichever way the editor goes.
    try {
        // An exception leaving a destructor would terminate the program, so whatever the clean-up
        // raises stops here.
        ClearValue();
    } catch (...) {
    }
}

TfrmCustomPropValueEditor* TfrmCustomPropValueEditor::CreateEditor(const TPropValueEditorClass* editorClass,
                                                                   TObjectSpace* space, bool persistent) {
    if (!editorClass || !space || !space->GetSystem() || !space->Evaluator())
        return nullptr;
    // Owned here until release(), so that an exception in a later step deletes the half-built
    // form. Its destructor may then run before some handles exist, which is why ClearValue and the
    // getters test each handle for null.
    std::unique_ptr<TfrmCustomPropValueEditor> editor(editorClass->Make());
    editor->class_ = editorClass;
    editor->space_ = space;
    editor->Persistent = persistent;
    editor->system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    editor->brhPropHavingObject =
        std::make_unique<osys::ReferenceHandle>(editor->system_.get(), QStringLiteral("PropHavingObject"));
    editor->brhPropDef =
        std::make_unique<osys::ReferenceHandle>(editor->system_.get(), QStringLiteral("PropDef"));
    editor->brhLocalPropValue =
        std::make_unique<osys::ReferenceHandle>(editor->system_.get(), QStringLiteral("PropValue"));
    auto* local = static_cast<TPropValue*>(
        osys::StoreAccess::createTransient(*space->GetSystem(), QStringLiteral("PropValue")));
    // Bound before anything else is done to it: if a later step throws, the destructor finds the
    // value through the handle and deletes it.
    editor->SetLocalValue(local);
    local->SetFormatType(editorClass->GetFormatCode());
    editor->Created();
    return editor.release();
}

void TfrmCustomPropValueEditor::SetEditMode(bool editable) {
    EditMode = editable;
}

void TfrmCustomPropValueEditor::SetPropHavingObject(TPropHavingObject* object) {
    brhPropHavingObject->setValue(object);
}

void TfrmCustomPropValueEditor::SetPropDef(TPropDef* definition) {
    brhPropDef->setValue(definition);
    if (TPropValue* local = GetLocalValue())
        local->SetPropDef(definition);
}

bool TfrmCustomPropValueEditor::IsEmpty() {
    return false;
}

void TfrmCustomPropValueEditor::ShowDocked(QWidget* site, bool editable, TChangeHandler onChange) {
    SetEditMode(editable);
    if (site) {
        auto* layout = site->layout();
        // A site that already has a layout keeps it, so another editor can be docked there without
        // a second layout being made.
        if (!layout) {
            layout = new QVBoxLayout(site);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        setParent(site, Qt::Widget);
        layout->addWidget(this);
    }
    // Stored after SetEditMode: a notification raised by that call goes to the former handler, or
    // nowhere on the first docking.
    OnChange = std::move(onChange);
    show();
}

void TfrmCustomPropValueEditor::LoadValue(TPropValue* value) {
    // The local value is a scratch copy: its sub-values stay memory-only too.
    if (TPropValue* local = GetLocalValue())
        local->AssignFrom(value, false);
}

TPropDef* TfrmCustomPropValueEditor::GetPropDef() const {
    return brhPropDef ? dynamic_cast<TPropDef*>(brhPropDef->object()) : nullptr;
}

TPropValue* TfrmCustomPropValueEditor::GetLocalValue() const {
    return brhLocalPropValue ? dynamic_cast<TPropValue*>(brhLocalPropValue->object()) : nullptr;
}

void TfrmCustomPropValueEditor::SetLocalValue(TPropValue* value) {
    brhLocalPropValue->setValue(value);
}

TPropHavingObject* TfrmCustomPropValueEditor::GetPropHavingObject() const {
    return brhPropHavingObject ? dynamic_cast<TPropHavingObject*>(brhPropHavingObject->object()) : nullptr;
}

void TfrmCustomPropValueEditor::ClearValue() {
    if (brhPropHavingObject)
        brhPropHavingObject->setValue(nullptr);
    if (TPropValue* local = GetLocalValue()) {
        // The handle lets go before the object is deleted, so that nothing bound to it follows a
        // value on its way out. The isDeleted test covers a value that was already deleted
        // elsewhere.
        brhLocalPropValue->setValue(nullptr);
        if (!local->isDeleted())
            local->deleteObject();
    }
    if (brhPropDef)
        brhPropDef->setValue(nullptr);
}

void TfrmCustomPropValueEditor::NotifyChange() {
    if (!OnChange)
        return;
    try {
        OnChange(this);
    } catch (...) {
        // Called as the user types or picks, from inside the control's event: the dialog goes on, and a
        // failed read is told after the event.
        TellLater(std::current_exception());
    }
}
