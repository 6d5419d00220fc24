/*
 * Reads catalogue objects' property values into replies and writes single values back, directly or
 * through the value editor. Prepare declares the parameters and keeps pointers to them that
 * Execute then reads, so Prepare has to run first. The XML reading runs the plain reading and
 * builds its text from the finished reply, not from the catalogue. The direct write fills one
 * record from parameters that depend on the property's type, and touches the object only after the
 * last check. The dialog write hands the object to the editor and saves once the editor returns.
 */
#include "Client/automation/ComRequestProperties.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/base/XMLElement.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/core/ObjectSpace.h"

using automation::Ptr;

namespace {

// Entries one "Properties" filter may list.
constexpr int kMaxFilter = 1000;

// Looks the class up in the model of the request's own system, so the result can serve as the
// expected class of an object parameter.
const osys::ClassInfo* ClassOf(TComRequestEvaluator& e, const char* name) {
    return e.BoldSystem()->model().findClass(QString::fromUtf8(name));
}

} // namespace

// ---- reading ----------------------------------------------------------------------------------------

void TComRequestProperties::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    p.Clear();
    // No base class is given here, unlike in the dialog request, which accepts only
    // property-having objects.
    TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
    object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
    p.Add(QStringLiteral("Action"), TBOParam::pfRequired, TBOParam::vtText)
        ->SetAllowedValues({QStringLiteral("get")});
    options_ = p.Add(QStringLiteral("Options"), 0, TBOParam::vtInteger);
    options_->Default = 3;
    filter_ = p.Add(QStringLiteral("Properties"), 0, TBOParam::vtText);
    TBOParam* format = p.Add(QStringLiteral("FormatType"), 0, TBOParam::vtInteger);
    format->SetAllowedValues({0});
}

void TComRequestProperties::Execute(TComRequestEvaluator& e) {
    const int options = options_->Value.toInt();
    // The object written may differ from the one the client named: ReplyRoot derives it from the
    // found object and the options.
    osys::Object* root = ReplyRoot(object_->FoundObject, options);
    QStringList filter;
    // The wanted codes are the child attributes of "Properties", not its own text. Without the
    // attribute the filter stays empty and is passed on that way.
    if (filter_->Exists()) {
        const Ptr<trelmo::IBOAttributeCollection> codes = e.Request()->attribute(filter_->Name)->attributes();
        // Checked before anything is written, so a refused request has no object in its reply:
        // 1000 codes pass, 1001 are refused, with the count reported as the bad value.
        if (codes->count() > kMaxFilter) {
            SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                            {e.Params().RequestName(), QString::number(codes->count()), filter_->Name});
            return;
        }
        for (int i = 0; i < codes->count(); ++i)
            filter << codes->item(i)->value();
    }
    WriteObject(root, e.Response()->objects(), {}, nullptr, filter, options);
}

// A null object still gives a well-formed document: the root with "Options" and no "Property"
// elements.
QString PropertiesXMLText(const Ptr<trelmo::IBOObject>& object, QChar decimalSeparator) {
    TXMLDocumentPtr document = CreateDOMDocument();
    // The append helper takes a node as parent. A libxml2 document starts with the same fields as
    // a node, so the cast lets it be the parent of the root element.
    xmlNodePtr root =
        XMLAppendElement(QStringLiteral("Properties"), reinterpret_cast<xmlNodePtr>(document.get()));
    xmlNodePtr options = XMLAppendElement(QStringLiteral("Options"), root);
    SetXMLAttribute(options, QStringLiteral("DecimalSeparator"), QString(decimalSeparator));
    if (object) {
        // These names serve twice, as the part looked up in the reply entry and as the XML
        // attribute written. A part renamed where the reply is written must be renamed here too,
        // or its attribute turns up empty.
        static const char* const names[] = {"PropName",  "PropID",      "MUnitID",   "MUnitDesignation",
                                            "ContextID", "ContextName", "Inherited", "ValueType",
                                            "Value",     "MinValue",    "MaxValue"};
        const Ptr<trelmo::IBOAttributeCollection> entries =
            object->attribute(QStringLiteral("Properties"))->attributes();
        for (int i = 0; i < entries->count(); ++i) {
            const Ptr<trelmo::IBOAttribute> entry = entries->item(i);
            xmlNodePtr property = XMLAppendElement(QStringLiteral("Property"), root);
            SetXMLAttribute(property, QStringLiteral("PropCode"), entry->value());
            // A part the writer left out is empty; the reply object itself stays as "Properties" wrote it.
            const Ptr<trelmo::IBOAttributeCollection> parts = entry->attributes();
            for (const char* name : names) {
                const Ptr<trelmo::IBOAttribute> part = parts->find(QString::fromLatin1(name));
                SetXMLAttribute(property, QString::fromLatin1(name), part ? part->value() : QString());
            }
        }
    }
    return XMLDocumentText(document.get());
}

void TComRequestPropertiesAsXML::Execute(TComRequestEvaluator& e) {
    TComRequestProperties::Execute(e);
    const Ptr<trelmo::IBOResponse>& response = e.Response();
    // The inherited Execute returns nothing, so an empty reply is the sign that it refused the
    // request. Without this test object(0) would be read from a reply that has no object.
    if (response->count() == 0)
        return;
    response->attributes()
        ->byName(QStringLiteral("xml"))
        ->setValue(PropertiesXMLText(response->object(0), GetValueDecimalSeparator()));
}

// ---- writing ----------------------------------------------------------------------------------------

void TComRequestSetProperty::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
    object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
    // The class is fixed by the model, so the client sends only the key and no class attribute for
    // it.
    definition_ = p.AddObjectOfClass(ClassOf(e, TPropDef::ClassName), QStringLiteral("PropID"));
    context_ = p.AddObjectOfClass(ClassOf(e, TContext::ClassName), QStringLiteral("ContextID"));
    // A value may be written without a context; Execute then finds no object here and passes a
    // null context on.
    context_->SetRequired(false);
}

// Works in three stages: find the object that holds the values, build the record by property type,
// then write it in one undo block. The returns before the last stage leave the catalogue as it
// was.
void TComRequestSetProperty::Execute(TComRequestEvaluator& e) {
    osys::Object* found = object_->FoundObject;
    auto* target = dynamic_cast<TPropHavingObject*>(found);
    if (!target) {
        // An outside classifier's leaf stands for its prototype; whatever else holds no values is
        // refused with the same answer, never as a success that wrote nothing.
        auto* leaf = dynamic_cast<TClassificationLeaf*>(found);
        target = leaf ? leaf->GetProtoType() : nullptr;
        if (!target) {
            SetRequestError(e, properties::NoPrototype, properties::kNoPrototype);
            return;
        }
    }
    auto* definition = definition_->As<TPropDef>();
    auto* context = context_->As<TContext>();
    if (!definition)
        return definition_->Refuse();
    // Tells an omitted context from a wrong one: with no found object the request goes on without
    // a context, while a found object that is no TContext is refused.
    if (context_->FoundObject && !context)
        return context_->Refuse();
    TPropValueRec record;
    record.PropDef = definition;
    // Stands for numbers in the basic unit; it is replaced below when the client names a unit.
    record.Factor = 1.0;
    TBOParams& p = e.Params();
    // Each further parameter is declared and checked at once; the first failure ends the request.
    // A text kept as the value's text is refused when longer than its column.
    const auto text = [&](const char* name, QVariantList allowed = {}, bool stored = false) -> TBOParam* {
        TBOParam* param = p.Add(QString::fromUtf8(name), TBOParam::pfRequired, TBOParam::vtText);
        param->SetAllowedValues(allowed);
        if (stored)
            param->SetColumn(e.BoldSystem()->model().findClass(QString::fromUtf8(TPropValue::ClassName)),
                             QStringLiteral("textValue"));
        return param->Validate() ? param : nullptr;
    };
    // Sets the output only when the parameter is valid. Callers chain the calls with ||, so the
    // first bad number stops the later ones from being declared.
    const auto number = [&](const char* name, double& out) {
        TBOParam* param = p.Add(QString::fromUtf8(name), TBOParam::pfRequired, TBOParam::vtFloat);
        if (!param->Validate())
            return false;
        out = param->Value.toDouble();
        return true;
    };
    // For values that pass the parameter's own check but do not suit this property definition.
    const auto badValue = [&](const QString& value) {
        SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                        {p.RequestName(), value, QStringLiteral("Value")});
    };
    // The property type selects the parameters and the record's format. Type 0 gives format 1, 2
    // or 3 as the client's "ValueType" says; types 1, 2, 3, 4 and 5 give formats 5, 4, 6, 7 and 8.
    // The two numberings differ, so neither can be used in place of the other.
    switch (definition->GetPropType()) {
    case 0: {
        TBOParam* type = text("ValueType", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        if (!type)
            return;
        record.FormatType = type->Value.toString().trimmed().toInt();
        double value = 0, low = 0, high = 0;
        if (record.FormatType == 1) {
            if (!number("Value", value))
                return;
            // A single number also fills both bounds: 10 gives Origin, Min and Max of 10.
            record.Origin = record.Min = record.Max = value;
        } else if (record.FormatType == 2) {
            if (!number("MinValue", low) || !number("MaxValue", high))
                return;
            // A range has no value of its own, so its lower bound serves as Origin: 5 to 8 gives
            // Origin 5, Min 5, Max 8.
            record.Origin = record.Min = low;
            record.Max = high;
        } else {
            if (!number("Value", value) || !number("MinValue", low) || !number("MaxValue", high))
                return;
            record.Origin = value;
            record.Min = low;
            record.Max = high;
            // Deviations are signed and relative to the value, while Min and Max stay absolute:
            // value 10 with bounds 9.5 and 10.2 gives Low -0.5 and High 0.2.
            record.Low = low - value;
            record.High = high - value;
        }
        // The numbers' unit, when the client names one: a unit of another quantity would convert them
        // by a factor that has nothing to do with them, and none the catalogue knows would leave them
        // read in the basic unit; both are refused. Without one the numbers are in the basic unit.
        if (p.Request()->attribute(QStringLiteral("MUnitID"))) {
            TBOParam* unitParam = p.Add(QStringLiteral("MUnitID"), 0, TBOParam::vtText);
            if (!unitParam->Validate())
                return;
            const QString id = unitParam->Value.toString().trimmed();
            TUserConfig* config = e.ObjectSpace() ? e.ObjectSpace()->GetCurrentConfig() : nullptr;
            TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
            // The unit is looked up within the quantity the definition measures. A missing space,
            // configuration or manager also ends as no unit, and so as a refusal.
            TMeasurementUnit* unit =
                manager ? manager->GetMeasurementUnitOf(id, definition->GetMeasurementEntity()) : nullptr;
            if (!unit) {
                SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                                {p.RequestName(), unitParam->Value.toString(), unitParam->Name});
                return;
            }
            // The unit goes into the record together with a factor of 0 in place of 1.0, which
            // holds only for numbers in the basic unit. The two assignments belong together.
            record.MUnit = unit;
            record.Factor = 0;
        }
        break;
    }
    case 1: {
        TBOParam* value = text("Value");
        if (!value)
            return;
        record.FormatType = 5;
        record.Text = value->Value.toString();
        // The text has to match one of the definition's own items; the record then carries both
        // the text and the item found.
        record.EnumItem = definition->GetItemByValue(record.Text);
        if (!record.EnumItem) {
            badValue(record.Text);
            return;
        }
        break;
    }
    case 2:
    case 4: {
        // Both text types share this path and its check against the column length; only the format
        // number differs.
        TBOParam* value = text("Value", {}, true);
        if (!value)
            return;
        record.FormatType = definition->GetPropType() == 2 ? 4 : 7;
        record.Text = value->Value.toString();
        break;
    }
    case 3: {
        TBOParam* value = text("Value", {QStringLiteral("0"), QStringLiteral("1")});
        if (!value)
            return;
        record.FormatType = 6;
        // A truth value is kept as the number 0 or 1 in Origin, and Text stays unset.
        record.Origin = value->Value.toString().toInt();
        break;
    }
    case 5: {
        TBOParam* value = text("Value");
        if (!value)
            return;
        // The bytes only prove that the text reads as a colour; the record stores the client's
        // text itself.
        std::array<quint8, 9> bytes{};
        if (!TextToColorBytes(value->Value.toString(), bytes)) {
            badValue(value->Value.toString());
            return;
        }
        record.FormatType = 8;
        record.Text = value->Value.toString();
        break;
    }
    default:
        // An unknown property type is refused with its number as the bad value, since the record
        // would otherwise be written without a format.
        badValue(QString::number(definition->GetPropType()));
        return;
    }
    // The last gate before the catalogue changes, covering the parameters declared in Prepare as
    // well as those added above.
    if (!p.AllValid())
        return;
    // Opened only now, so that the value and the designation update below fall into the same undo
    // block.
    TRequestChanges changes(e.UndoManager());
    TPropValue* value = target->EnsurePropValue(definition, context, record, true);
    // A typo-size's designation can show property values, so the new value is marked visible first
    // and the designation brought up to date after it; in the reverse order it would miss the new
    // value.
    if (auto* typoSize = dynamic_cast<TTypoSizeValue*>(target)) {
        if (value)
            value->SetVisibleAtDesignation(true);
        typoSize->EnsureValidDesignation();
    }
    changes.Commit();
}

void TComRequestSetPropertyDialog::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    // Only property-having objects are accepted here; a classifier leaf is not replaced by its
    // prototype as in the direct write.
    TBOParamClass* cls = p.AddClass(ClassOf(e, TPropHavingObject::ClassName), QStringLiteral("ClassID"));
    object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
    client_ = p.AddClient();
    definition_ = p.AddObjectOfClass(ClassOf(e, TPropDef::ClassName), QStringLiteral("PropID"));
    context_ = p.AddObjectOfClass(ClassOf(e, TContext::ClassName), QStringLiteral("ContextID"));
    context_->SetRequired(false);
    options_ = p.Add(QStringLiteral("Options"), 0, TBOParam::vtInteger);
    options_->SetAllowedValues({0, 1});
}

void TComRequestSetPropertyDialog::Execute(TComRequestEvaluator& e) {
    auto* owner = dynamic_cast<TPropHavingObject*>(object_->FoundObject);
    auto* definition = definition_->As<TPropDef>();
    auto* context = context_->As<TContext>();
    if (!definition)
        return definition_->Refuse();
    if (context_->FoundObject && !context)
        return context_->Refuse();
    const TClientServices& services = ClientServices();
    // The editors are hooks that may be unset. Both are required up front, because which one is
    // needed is known only after the value has been looked up.
    if (!owner || !services.ShowPropValueEditorForValue || !services.ShowPropValueEditorForPropDef) {
        SetRequestError(e, objectdialog::NotImplemented, objectdialog::kNotImplemented);
        return;
    }
    bool inherited = false;
    // Also reports whether the value found comes from another object, which decides below whether
    // it may be edited.
    TPropValue* value = owner->GetAnyPropValueWithContext2(definition, context, inherited);
    const TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(),
                                                          options_->Value.toInt() == 1 ? dmEdit : dmInform);
    TPropValueDialogMode mode{settings.Mode, nullptr};
    {
        // The caller's window is the owner only while the editor is open; the block ends the scope
        // before the changes are saved.
        TForeignOwnerScope scope(settings.OwnerWindow);
        if (value) {
            // A value the object inherits is changed where it is defined, never through the heir.
            if (inherited)
                mode.Mode = dmInform;
            services.ShowPropValueEditorForValue(e.ObjectSpace(), mode, value, owner);
        } else {
            // With no value yet, the editor gets the definition and context instead, in the mode
            // the client asked for.
            services.ShowPropValueEditorForPropDef(e.ObjectSpace(), mode, owner, context, definition);
        }
    }
    // Runs after the editor returns, whichever mode it was opened in.
    if (TUndoManager* undo = e.UndoManager())
        undo->SaveChanges(usNoWaitForm);
}

bool TComRequestSetPropertyDialog::Writes() const {
    // Before Prepare the options are unknown, so the answer is the cautious one, that the request
    // writes. Afterwards only Options 1 counts as writing.
    return !options_ || options_->Value.toInt() == 1;
}

void RegisterComRequestProperties() {
    RegisterRequestTopic<TComRequestProperties>(QStringLiteral("Properties"));
    RegisterRequestTopic<TComRequestPropertiesAsXML>(QStringLiteral("PropertiesAsXML"));
    RegisterRequestTopic<TComRequestSetProperty>(QStringLiteral("SetProperty"));
    RegisterRequestTopic<TComRequestSetPropertyDialog>(QStringLiteral("SetPropertyDialog"));
    // Only the missing-prototype row is added here; the other error codes used above come from the
    // shared and dialog sets.
    AddComRequestErrors({{properties::NoPrototype, QString::fromUtf8(properties::kNoPrototype)}});
}
