// What each condition hands to its editor and reads back from it. The editors are widgets of the
// windows layer, reached through the entries and interfaces of SearchItemEditor.h.
#include "Client/core/space/search/SearchItemEditor.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"

namespace {

// The editors are named by text, not by type, so this layer asks SearchItemEditorClass for them
// without including any widget header.
const QString TextEditorName = QStringLiteral("TfrmTextSearchItemEditor");
const QString StatusEditorName = QStringLiteral("TfrmSortamentExStatusSearchItemEditor");
const QString PropValueEditorName = QStringLiteral("TfrmPropValueSearchItemEditor");
const QString LegacyPropValueEditorName = QStringLiteral("TfrmLegacyPropValueSearchItemEditor");

// The cast goes sideways, from the common editor base to an interface the concrete widget may
// implement. It gives null for an editor without the interface, so the result is tested before
// use.
ITextSearchItemEditor* TextEditor(TCustomSearchItemEditor& editor) {
    return dynamic_cast<ITextSearchItemEditor*>(&editor);
}
// Serves both the catalogue's and the outside classification's conditions: their two editors
// differ in name but are driven through this one interface.
IPropValueSearchItemEditor* PropEditor(TCustomSearchItemEditor& editor) {
    return dynamic_cast<IPropValueSearchItemEditor*>(&editor);
}

// The pattern and its comparison into the text editor.
void InitText(TCustomSearchItemEditor& editor, const QString& pattern, int operation) {
    // An editor without the text interface is left as it is, operation included. The status and
    // property conditions differ here: they set the operation whatever the cast gives.
    if (ITextSearchItemEditor* text = TextEditor(editor)) {
        text->SetPattern(pattern);
        editor.SetOperation(operation);
        // The focus moves last, when pattern and operation are already in place.
        text->FocusPattern();
    }
}

} // namespace

// ---- names, codes, designations, descriptions and statuses ----

const TSearchItemEditorClass* TqorSearchTextAttribute::GetEditorClass() const {
    return SearchItemEditorClass(TextEditorName);
}

// The base part runs first, then the stored value goes in as text, whatever type Value() holds.
void TqorSearchTextAttribute::InitEditor(TCustomSearchItemEditor& editor) {
    TBoldSearchAttributeItem::InitEditor(editor);
    InitText(editor, Value().toString(), Operation());
}

// Pattern and operation are taken together or not at all: without the text interface the condition
// keeps both of its old settings.
void TqorSearchTextAttribute::ReadEditor(TCustomSearchItemEditor& editor) {
    if (ITextSearchItemEditor* text = TextEditor(editor)) {
        SetValue(text->GetPattern());
        SetOperation(editor.GetOperation());
    }
}

const TSearchItemEditorClass* TqorSearchDescriptionItem::GetEditorClass() const {
    return SearchItemEditorClass(TextEditorName);
}

// Starts from TCustomSearchItem and not from TBoldSearchAttributeItem, and exchanges its pattern
// through Text() and SetTextValue() instead of Value() and SetValue().
void TqorSearchDescriptionItem::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchItem::InitEditor(editor);
    InitText(editor, Text(), Operation());
}

void TqorSearchDescriptionItem::ReadEditor(TCustomSearchItemEditor& editor) {
    if (ITextSearchItemEditor* text = TextEditor(editor)) {
        SetTextValue(text->GetPattern());
        SetOperation(editor.GetOperation());
    }
}

const TSearchItemEditorClass* TqorSearchSortamentExByStatus::GetEditorClass() const {
    return SearchItemEditorClass(StatusEditorName);
}

// The status travels as a whole number, not as its caption: Value() is converted with toInt()
// here, and ReadEditor stores the number the editor returns.
void TqorSearchSortamentExByStatus::InitEditor(TCustomSearchItemEditor& editor) {
    TBoldSearchAttributeItem::InitEditor(editor);
    editor.SetOperation(Operation());
    if (auto* status = dynamic_cast<IStatusSearchItemEditor*>(&editor))
        status->SetValue(Value().toInt());
}

// The operation is read even when the editor has no status interface; only the value then stays as
// it was.
void TqorSearchSortamentExByStatus::ReadEditor(TCustomSearchItemEditor& editor) {
    if (auto* status = dynamic_cast<IStatusSearchItemEditor*>(&editor))
        SetValue(status->GetValue());
    SetOperation(editor.GetOperation());
}

const TSearchItemEditorClass* TqorSearchTextLegacyItem::GetEditorClass() const {
    return SearchItemEditorClass(TextEditorName);
}

// Same exchange as the description condition, on top of the base part that conditions of an
// outside classification share.
void TqorSearchTextLegacyItem::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchLegacyItem::InitEditor(editor);
    InitText(editor, Text(), Operation());
}

void TqorSearchTextLegacyItem::ReadEditor(TCustomSearchItemEditor& editor) {
    if (ITextSearchItemEditor* text = TextEditor(editor)) {
        SetTextValue(text->GetPattern());
        SetOperation(editor.GetOperation());
    }
}

// ---- property values of the catalogue ----

const TSearchItemEditorClass* TCustomSearchPropValueItem::GetEditorClass() const {
    return SearchItemEditorClass(PropValueEditorName);
}

// Derived conditions call this before they hand over their value, so the editor knows the property
// definition by the time a number, an item or a text arrives. Keep that order in new overrides.
void TCustomSearchPropValueItem::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        e->SetPropDef(GetPropDef());
        e->ShowInheritedChoice(ShowInherited());
        e->SetNativeOnly(NativeOnly());
    }
    // Stands outside the test, so an editor without the property interface still gets the
    // operation.
    editor.SetOperation(Operation());
}

// Only the native flag and the operation come back. The definition and the inherited choice go one
// way, from condition to editor, so editing cannot move a condition to another property here.
void TCustomSearchPropValueItem::ReadEditor(TCustomSearchItemEditor& editor) {
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetNativeOnly(e->GetNativeOnly());
    SetOperation(editor.GetOperation());
}

// The base call supplies the definition first; then come the range flag, the number and its unit,
// and the focus at the end.
void TqorSearchPropValueNumber::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        e->SetRangeStrong(RangeStrong());
        e->SetValue(NumberValue());
        // The list starts on the user's unit; a condition in another unit shows its own, or reading it
        // back would read the number in the wrong unit.
        e->SetUnit(Unit());
        e->FocusValue();
    }
}

// Number and unit belong together: 5 read with the wrong unit would be another quantity, so both
// are taken from the same editor in one pass.
void TqorSearchPropValueNumber::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        SetRangeStrong(e->GetRangeStrong());
        SetNumberValue(e->GetValue().toDouble());
        // No unit in the editor means "leave it", not "clear it": the condition keeps the unit it
        // had.
        if (TMeasurementUnit* unit = e->GetUnit())
            SetUnit(unit);
    }
}

void TqorSearchPropValueEnum::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetEnumItem(GetEnumItem());
}

// The editor returns its item under a more general type. The cast lets through only an item of the
// catalogue's enumerations; null or anything else clears the condition's item.
void TqorSearchPropValueEnum::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetEnumItem(dynamic_cast<TPropDefEnumItem*>(e->GetEnumItem()));
}

// The editor works on the condition's own value and not on a copy, so its changes are in the
// condition before ReadEditor runs.
void TqorSearchPropValueEnumSet::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetTmpPropValue(GetSetValue());
}

void TqorSearchPropValueEnumSet::ReadEditor(TCustomSearchItemEditor& editor) {
    // The editor changed the working value in place.
    TCustomSearchPropValueItem::ReadEditor(editor);
    // No setter has carried the new set into the condition, so the change has to be announced
    // explicitly.
    Changed();
}

// The text goes through the general SetValue(), but the focus is put on the pattern field, where
// the number condition uses FocusValue().
void TqorSearchPropValueText::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        e->SetValue(TextValue());
        e->FocusPattern();
    }
}

void TqorSearchPropValueText::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetTextValue(e->GetValue().toString());
}

// The base ReadEditor is not called, because it would also take over the editor's operation; here
// the condition's operation stays untouched.
void TqorSearchPropValueColor::ReadEditor(TCustomSearchItemEditor& editor) {
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetNativeOnly(e->GetNativeOnly());
}

void TqorSearchPropValueBoolean::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetValue(GetBoolValue());
}

// The base call takes the native flag and the operation first, then the Boolean is set from the
// editor's value.
void TqorSearchPropValueBoolean::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetBoolValue(e->GetValue().toBool());
}

// ---- property values of an outside classification ----

const TSearchItemEditorClass* TCustomSearchPropValueLegacyItem::GetEditorClass() const {
    return SearchItemEditorClass(LegacyPropValueEditorName);
}

// Unlike the catalogue's property conditions, these hand over no native flag and no inherited
// choice, only the definition and the operation.
void TCustomSearchPropValueLegacyItem::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchLegacyItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetPropDef(GetPropDef());
    editor.SetOperation(Operation());
}

// The operation is all the legacy conditions have in common to read back; each derived ReadEditor
// calls this and then takes its own value.
void TCustomSearchPropValueLegacyItem::ReadEditor(TCustomSearchItemEditor& editor) {
    SetOperation(editor.GetOperation());
}

// There is no range flag in this exchange, which is the difference from the catalogue's number
// condition.
void TqorSearchPropValueLegacyNumber::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        e->SetValue(NumberValue());
        e->SetUnit(GetUnit());
        e->FocusValue();
    }
}

void TqorSearchPropValueLegacyNumber::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        SetNumberValue(e->GetValue().toDouble());
        // As with the catalogue's numbers, a null unit keeps the former one.
        if (TMeasurementUnit* unit = e->GetUnit())
            SetUnit(unit);
    }
}

void TqorSearchPropValueLegacyEnum::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetEnumItem(GetEnumValue());
}

// Outside enumerations have their own item type, so an item of the catalogue's enumerations fails
// this cast and clears the value.
void TqorSearchPropValueLegacyEnum::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetEnumValue(dynamic_cast<TExternalEnum*>(e->GetEnumItem()));
}

void TqorSearchPropValueLegacyText::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor)) {
        e->SetValue(Text());
        e->FocusPattern();
    }
}

// The operation arrives through the base call, the pattern through the value.
void TqorSearchPropValueLegacyText::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetTextValue(e->GetValue().toString());
}

// The Boolean shown is derived from the operation code: 1 is shown as true, any other code as
// false.
void TqorSearchPropValueLegacyBoolean::InitEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::InitEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        e->SetValue(Operation() == 1);
}

// The order matters. The base call copies the editor's operation, and InitEditor derives the
// Boolean from that same operation, so SetBoolValue comes afterwards to give the user's choice the
// last word.
void TqorSearchPropValueLegacyBoolean::ReadEditor(TCustomSearchItemEditor& editor) {
    TCustomSearchPropValueLegacyItem::ReadEditor(editor);
    if (IPropValueSearchItemEditor* e = PropEditor(editor))
        SetBoolValue(e->GetValue().toBool());
}
