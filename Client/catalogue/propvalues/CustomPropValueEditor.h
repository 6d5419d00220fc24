#pragma once
// The base of the property value editors: a small form, one class per kind of value, docked into the
// property value dialog, which calls its operations in a fixed order and never touches its controls.
// An editor works on a scratch value of its own (the local value) and writes into the caller's value
// only in StoreValue.

#include "Client/base/CustomApplication.h"

#include <functional>
#include <memory>

class TMeasurementUnit;
class TObjectSpace;
class TPropDef;
class TPropHavingObject;
class TPropValue;
class TfrmCustomPropValueEditor;
namespace osys {
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// An editor class: its name, its class-level format code and its factory.
struct TPropValueEditorClass {
    const char* Name;
    qint32 (*GetFormatCode)();
    TfrmCustomPropValueEditor* (*Make)();
};

class TfrmCustomPropValueEditor : public TManagedForm {
    Q_OBJECT
public:
    using TChangeHandler = std::function<void(TfrmCustomPropValueEditor* sender)>;

    // A form of the class with its local value made in the space's object system. The local value,
    // and every sub-value the editor makes in it, is memory-only whatever `persistent` says:
    // `Persistent` decides only how StoreValue makes what it writes into the caller's value.
    static TfrmCustomPropValueEditor* CreateEditor(const TPropValueEditorClass* editorClass,
                                                   TObjectSpace* space, bool persistent);
    ~TfrmCustomPropValueEditor() override;

    bool EditMode = false;
    TChangeHandler OnChange;
    bool Persistent = false;

    virtual void SetEditMode(bool editable);
    virtual void SetPropHavingObject(TPropHavingObject* object);
    virtual void SetPropDef(TPropDef* definition);
    virtual bool IsEmpty();
    virtual void Changed() {}
    // Docks the form into the site (filled by a layout), stores the handler and shows the form.
    virtual void ShowDocked(QWidget* site, bool editable, TChangeHandler onChange);
    virtual void LoadValue(TPropValue* value);
    virtual void StoreValue(TPropValue* value) {}
    virtual void SetMeasurementSource(TMeasurementUnit* unit) {}
    virtual void FocusFirst() {}

    const TPropValueEditorClass* EditorClass() const { return class_; }
    TPropDef* GetPropDef() const;
    TPropValue* GetLocalValue() const;
    void SetLocalValue(TPropValue* value);
    TPropHavingObject* GetPropHavingObject() const;
    // Unbinds the owner and the definition and deletes the local value (with its sub-values).
    void ClearValue();
    TObjectSpace* Space() const { return space_; }

protected:
    explicit TfrmCustomPropValueEditor(QWidget* parent = nullptr);
    // Calls OnChange; what it raises is traced and swallowed, so that nothing reaches the event loop.
    void NotifyChange();
    osys::SystemHandle* System() const { return system_.get(); }
    // After CreateEditor made the handles and the local value: bindings that need them.
    virtual void Created() {}

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> brhPropHavingObject;
    std::unique_ptr<osys::ReferenceHandle> brhPropDef;
    std::unique_ptr<osys::ReferenceHandle> brhLocalPropValue;

private:
    const TPropValueEditorClass* class_ = nullptr;
    TObjectSpace* space_ = nullptr;
};

// The class entry of an editor class E (with its static GetFormatCode).
template <class E> TPropValueEditorClass MakeEditorClass(const char* name) {
    return {name, &E::GetFormatCode, [] { return static_cast<TfrmCustomPropValueEditor*>(new E); }};
}
