#pragma once

#include "Client/base/TracerIntf.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;
class TObjectSpace;

namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// Windows and services the wizard driver calls that live in other parts of the program. Each is a
// slot: the part that builds the service fills it when its unit is linked in. An empty slot adds no
// page (description, properties) or makes its button do nothing; the driver traces that once per slot.

// The description editor of an object, docked into a wizard's description panel and used for the
// suppliers' comments. Its widget owns it: deleting the widget deletes the editor.
class IWizardDescriptionEditor {
public:
    virtual ~IWizardDescriptionEditor() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetOwnerObject(osys::Object* object) = 0;
    virtual void SetEditable(bool editable) = 0;
    // The editor's own caption over its text: off where the window names the text itself (a step
    // heading, a panel's caption, a label).
    virtual void ShowCaption(bool /*shown*/) {}
    // Stores the text on the owner object (the description is made when missing and deleted when the
    // text is empty); false when it could not be stored.
    virtual bool Apply() = 0;
    // The 64-bit checksum of the text now shown.
    virtual quint64 GetCheckSum() = 0;
    // The editor calls it when the focus leaves its text.
    std::function<void()> OnFocusLeft;
};
// Makes an editor whose widget is a child of the parent; it follows its owner object through the
// driver's system handle.
using TDescriptionEditorFactory =
    std::function<IWizardDescriptionEditor*(QWidget* parent, osys::SystemHandle* system)>;

// A standalone properties zone docked into the properties page. Its widget owns it.
class IWizardPropertiesZone {
public:
    virtual ~IWizardPropertiesZone() = default;
    virtual QWidget* Widget() = 0;
    // Bits: 1 buttons panel, 2 tool bar, 4 filters item.
    virtual void SetViewOptions(int options) = 0;
    virtual void SetObjectSpace(TObjectSpace* space) = 0;
    virtual void SetPropHavingObject(osys::Object* object) = 0;
    virtual void SetEditable(bool editable) = 0;
    virtual void SetShowInherited(bool show) = 0;
    // The 64-bit hash of the values shown.
    virtual quint64 GetValuesHash() = 0;
    // Values of these property definitions are not changed on the page ("Изменить значение..." stays
    // disabled for them): another page of the wizard sets them.
    virtual void SetNotEditablePropDefs(const std::vector<osys::Object*>& propDefs) {}
    // Kind 2 values added, 8 removed; the values are property values.
    std::function<void(int kind, const std::vector<osys::Object*>& values)> OnChanged;
};
using TPropertiesZoneFactory = std::function<IWizardPropertiesZone*(QWidget* panel)>;

// The modal supplier picker: `current` is focused when it shows; each choice goes to onChosen as a
// list of suppliers.
using TSupplierChosenProc = std::function<void(void* data, const std::vector<osys::Object*>& suppliers)>;
using TShowSupplierSelect =
    std::function<void(TObjectSpace* space, osys::Object* current, TSupplierChosenProc onChosen, void* data)>;

// The codifier window for an object; true when a code was assigned.
using TExecuteCodifierDialog =
    std::function<bool(TObjectSpace* space, int mode, osys::Object* object, const QString& text, bool flag)>;
// Information on a codified object.
using TShowCodificationObjectInfo =
    std::function<void(osys::Object* codificationObject, bool flag, const QString& text)>;

// The summary of an object's related objects, embedded into a wizard step. Its widget owns it.
class IWizardSummaryFrame {
public:
    virtual ~IWizardSummaryFrame() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetCurrentObject(osys::Object* object) = 0;
    // The related object of the focused row; none when no row is focused.
    virtual osys::Object* FocusedObject() = 0;
    // The frame calls it when the focused row changes.
    std::function<void()> OnFocusChanged;
};
// Makes a frame whose widget is a child of the parent.
using TSummaryFrameFactory = std::function<IWizardSummaryFrame*(QWidget* parent, osys::SystemHandle* system)>;

struct TWizardSlots {
    TDescriptionEditorFactory DescriptionEditor;
    TPropertiesZoneFactory PropertiesZone;
    TShowSupplierSelect ShowSupplierSelect;
    TExecuteCodifierDialog ExecuteCodifierDialog;
    TShowCodificationObjectInfo ShowCodificationObjectInfo;
    TSummaryFrameFactory SummaryFrame;
};

// The program's slots; the units that build the services assign their member.
TWizardSlots& WizardSlots();
// Where the empty-slot lines go (none: the Qt message log).
void SetWizardSlotsTracer(ICustomTracerPtr tracer);
// A trace line, once per slot name, that the slot is empty.
void TraceEmptyWizardSlot(const char* slot);
// Forgets which empty slots were traced (tests).
void ResetEmptyWizardSlotTraces();
