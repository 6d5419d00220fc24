/*
 * Shared ground of the automation topics: it turns catalogue objects into reply entries, evaluates
 * expressions for them, and guards the session while a request reads or writes. WriteObject is the
 * centre: it writes identity and caption, then properties, then attributes by kind, then related
 * objects, for which it is called again with the same options. Objects new or deleted in the
 * session are left out of replies, and one with unsaved values refuses the request as busy.
 * Changes go through TRequestChanges, which undoes whatever was not committed. Dialog windows get
 * the caller's window as owner through an application-wide event filter.
 */
#include "Client/automation/ComRequestTools.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/UTrelmo.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

using automation::Ptr;
using namespace trelmo;

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Gives null for a null object and for a space whose handler is of another kind; Fetch then does
// nothing.
osys::persist::Persistence* PersistenceOf(const osys::Object* object) {
    return object ? dynamic_cast<osys::persist::Persistence*>(object->space().persistenceHandler()) : nullptr;
}

// Loads the objects of a list, and the given links of all of them, in one pass each.
void Fetch(const std::vector<osys::Object*>& objects, std::initializer_list<int> links = {}) {
    if (objects.empty())
        return;
    // The handler is taken from the first object, so all objects of one list must belong to the
    // same space.
    osys::persist::Persistence* persistence = PersistenceOf(objects.front());
    if (!persistence)
        return;
    persistence->fetchObjects(objects);
    for (int member : links)
        persistence->fetchLink(objects, member);
}

// The definitions with their measurement entities and the entities' units, for the "MUnitID" and
// "MUnitDesignation" of every entry.
void FetchUnits(const std::vector<osys::Object*>& defs) {
    // The order matters: the definitions' entities are loaded in one pass, so the loop below can
    // follow the links without a query for each definition, and the units then follow for all
    // entities.
    Fetch(defs, {TPropDef::M_measurementEntity});
    std::vector<osys::Object*> entities;
    // Many definitions share an entity, for example several lengths; each entity is collected
    // once. The cast requires that the list holds nothing but TPropDef objects.
    for (osys::Object* d : defs)
        if (TMeasurementEntity* e = static_cast<TPropDef*>(d)->GetMeasurementEntity();
            e && std::find(entities.begin(), entities.end(), e) == entities.end())
            entities.push_back(e);
    Fetch(entities, {TMeasurementEntity::M_parts});
}

template <class List> std::vector<osys::Object*> Items(const List& list) {
    std::vector<osys::Object*> out;
    for (auto* o : list)
        out.push_back(o);
    return out;
}

// Null, or an object outside the business classes, gives an empty text, so callers can pass a link
// without testing it.
QString ClassIdOf(osys::Object* x) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(x);
    return root ? root->GetClassID() : QString();
}

QString DerivedIdOf(osys::Object* x) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(x);
    return root ? root->DerivedObjectID() : QString();
}

void Set(const Ptr<IBOAttribute>& parent, const char* name, const QString& value) {
    parent->attribute(S(name))->setValue(value);
}

// An empty filter lets everything through. With a filter of "D", the codes "d" and "D" pass and
// "D1" does not, since whole codes are compared.
bool InFilter(const QStringList& filter, const QString& code) {
    return filter.isEmpty() || filter.contains(code, Qt::CaseInsensitive);
}

// Stable, ignoring case: the order of the catalogue's "orderby" on texts.
template <class T, class Key> std::vector<T*> OrderedBy(std::vector<T*> items, Key key) {
    std::stable_sort(items.begin(), items.end(),
                     [&](T* a, T* b) { return key(a).compare(key(b), Qt::CaseInsensitive) < 0; });
    return items;
}

} // namespace

// A leaf is answered by its prototype unless the legacy option is set. A leaf without a prototype,
// like any other object, stands for itself.
osys::Object* ReplyRoot(osys::Object* x, int options) {
    if (auto* leaf = dynamic_cast<TClassificationLeaf*>(x); leaf && !(options & optLegacyObjectAsRoot))
        if (TPropHavingObject* proto = leaf->GetProtoType())
            return proto;
    return x;
}

// Seen from a material's leaf, a pair stands for its sortament, and from a sortament's leaf for
// its material. With any other leaf, or none, the pair stays itself.
osys::Object* PairElement(osys::Object* x, osys::Object* leaf) {
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(x)) {
        if (dynamic_cast<TMaterial*>(leaf))
            return pair->GetSortament();
        if (dynamic_cast<TSortament*>(leaf))
            return pair->GetMaterial();
    }
    return x;
}

void WriteObject(osys::Object* x, const Ptr<IBOObjectCollection>& objects, const Ptr<IBOObject>& target,
                 TAbsTreeLeaf* leaf, const QStringList& propertyFilter, int options) {
    // These two checks differ on purpose: an object the file does not hold is passed over
    // silently, while a saved object with pending changes ends the whole request as busy.
    if (!HeldByTheFile(x))
        return;
    RequireSavedValues(x);
    const QString classId = ClassIdOf(x);
    const QString objectId = DerivedIdOf(x);
    const QString caption = GetPairDisplayName(x, leaf);
    Ptr<IBOObject> object;
    // With a target the caller's object is filled in and the collection is not touched; without
    // one a new entry is added to the collection.
    if (target) {
        target->setClassId(classId);
        target->setObjectId(objectId);
        SetCaptionMarked(target, caption);
        object = target;
    } else {
        object = objects->add(classId, objectId, caption);
    }
    // A negative "options" leaves out names, kind attributes and related objects. WriteProperties
    // does not test the sign but the bits, and -1 has every bit set, so it still lists properties,
    // without inherited ones.
    if (options >= 0)
        WriteNameDescription(x, object);
    // The properties come from the other side of a pair, while the identity, caption and
    // everything else in the entry describe x itself.
    WriteProperties(PairElement(x, leaf), object, options, propertyFilter);
    if (options >= 0) {
        WriteKindAttributes(x, object, options);
        WriteRelatedObjects(x, object->objects(), options, propertyFilter);
    }
}

void WriteNameDescription(osys::Object* x, const Ptr<IBOObject>& object) {
    osys::Object* named = x;
    // A proxy is described by the document it stands for. If that link is empty the cast below
    // gives null and neither attribute is written.
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(x))
        named = proxy->GetGost();
    auto* nameAble = dynamic_cast<TNameAbleObject*>(named);
    if (!nameAble)
        return;
    object->attribute(QStringLiteral("Name"))->setValue(nameAble->GetReallyName());
    object->attribute(QStringLiteral("Description"))->setValue(nameAble->GetDescriptionAsText());
}

void WriteProperties(osys::Object* y, const Ptr<IBOObject>& object, int options,
                     const QStringList& propertyFilter) {
    if (!(options & optGetProperties))
        return;
    const Ptr<IBOAttributeCollection> entries = object->attribute(QStringLiteral("Properties"))->attributes();
    auto* owner = dynamic_cast<TPropHavingObject*>(y);
    auto* leaf = dynamic_cast<TClassificationLeaf*>(y);
    // The object whose own values take precedence: y itself, or the prototype when y is a leaf
    // without values of its own.
    TPropHavingObject* hider = owner ? owner : leaf ? leaf->GetProtoType() : nullptr;
    std::vector<osys::Object*> values;
    if (owner)
        values = Items(owner->GetInhPropValue());
    else if (leaf)
        values = Items(leaf->GetInhProp());
    // The loops below follow these four links for every value, so they are loaded for the whole
    // list beforehand.
    Fetch(values, {TPropValue::M_propDef, TPropValue::M_context, TPropValue::M_propHavingObject,
                   TPropValue::M_enumItem});
    std::vector<osys::Object*> defs;
    for (osys::Object* o : values)
        if (TPropDef* def = static_cast<TPropValue*>(o)->GetPropDef())
            defs.push_back(def);
    FetchUnits(defs);
    for (osys::Object* o : values) {
        auto* value = static_cast<TPropValue*>(o);
        TPropDef* def = value->GetPropDef();
        // A value without a definition counts as having an empty code, so a non-empty filter
        // normally drops it.
        if (!InFilter(propertyFilter, def ? def->GetCode() : QString()))
            continue;
        // For a leaf that is not itself a property owner this is true of every value, because the
        // owner cannot be the leaf; excluding inherited values then leaves none of them.
        const bool inherited = value->GetPropHavingObject() != y;
        // An own value of the same definition and context hides what the groups above give. A leaf
        // lists its prototype's values: there the prototype's own values hide its groups' ones, or
        // the leaf would report a value its prototype overrides.
        if (hider && value->GetPropHavingObject() != hider &&
            hider->GetOwnPropValueWithContext(def, value->GetContext()))
            continue;
        if (inherited && (options & optExcludeInherited))
            continue;
        WritePropValueEntry(value, y, entries);
    }
    // External properties belong to leaves alone and follow the ordinary values in the same
    // collection. One with a GetInhFrom node counts as inherited.
    if (leaf) {
        const std::vector<osys::Object*> props = Items(leaf->GetExternalProp());
        for (osys::Object* o : props) {
            auto* prop = static_cast<TExternalProp*>(o);
            if (prop->GetInhFrom() && (options & optExcludeInherited))
                continue;
            WriteExternalPropEntry(prop, leaf, entries);
        }
    }
}

// Missing links become empty texts, so every entry has the same set of attributes apart from the
// value fields, which depend on the format type.
void WritePropValueEntry(TPropValue* value, osys::Object* y, const Ptr<IBOAttributeCollection>& entries) {
    TPropDef* def = value->GetPropDef();
    const Ptr<IBOAttribute> entry =
        entries->add(QStringLiteral("PropCode"), def ? def->GetCode() : QString());
    Set(entry, "PropName", def ? def->GetName() : QString());
    Set(entry, "PropID", DerivedIdOf(def));
    WriteEntityUnit(def ? def->GetMeasurementEntity() : nullptr, entry);
    TContext* context = value->GetContext();
    Set(entry, "ContextID", context ? context->DerivedObjectID() : QString());
    Set(entry, "ContextName", context ? context->GetName() : QString());
    TPropHavingObject* from = value->GetPropHavingObject();
    const bool inherited = from && from != y;
    // Names the source as class and identifier joined by a colon, for example "Class:12". An empty
    // text means the value is y's own or has no owner.
    Set(entry, "Inherited", inherited ? from->GetClassID() + u':' + from->DerivedObjectID() : QString());
    // The client reads the value by this number: it is the same one WritePropValue uses to choose
    // which of Value, MinValue and MaxValue to write.
    entry->attribute(QStringLiteral("ValueType"))->setAsInteger(value->GetFormatType());
    WritePropValue(value, entry);
    Set(entry, "DisplayValue", value->GetFormat());
    Set(entry, "InheritedName", inherited ? from->GetDisplayValue() : QString());
}

// Gives an external property the same shape as an ordinary one, so a client can read both alike.
// Identifiers are built from external keys with the prefix "EK_", and there is no context, so both
// context fields are empty.
void WriteExternalPropEntry(TExternalProp* prop, osys::Object* leaf,
                            const Ptr<IBOAttributeCollection>& entries) {
    TExternalPropDef* def = prop->GetExternalPropDef();
    const Ptr<IBOAttribute> entry =
        entries->add(QStringLiteral("PropCode"), def ? def->GetCode() : QString());
    Set(entry, "PropName", def ? def->GetName() : QString());
    Set(entry, "PropID", def ? QStringLiteral("EK_") + def->GetExtKey() : QString());
    WriteUnit(def ? def->GetMeasurementUnit() : nullptr, entry);
    Set(entry, "ContextID", QString());
    Set(entry, "ContextName", QString());
    TClassificationNode* from = prop->GetInhFrom();
    Set(entry, "Inherited",
        from && from != leaf ? from->GetClassID() + QStringLiteral(":EK_") + from->GetExtKey() : QString());
    // The external type selects the value below, but the client is told the translated type, in
    // the numbering of ordinary values.
    const int type = prop->GetPropType();
    entry->attribute(QStringLiteral("ValueType"))->setAsInteger(ExternalValueType(type));
    switch (type) {
    case 0:
        entry->attribute(QStringLiteral("Value"))->setAsFloat(prop->GetNumberOriginal());
        break;
    case 1:
        // Without a chosen item no Value is set, whereas WritePropValue sets an empty one for an
        // ordinary enumeration.
        if (TExternalEnum* item = prop->GetEnumValue())
            Set(entry, "Value", item->GetValue());
        break;
    case 2:
        Set(entry, "Value", prop->GetValue());
        break;
    case 3:
        // Any text but "0" counts as true, an empty one included.
        entry->attribute(QStringLiteral("Value"))->setAsBoolean(prop->GetValue() != QLatin1String("0"));
        break;
    default:
        break;
    }
}

// Translates to the format types handled by WritePropValue: number 0 to 1, enumeration 1 to 5,
// text 2 to 4, boolean 3 to 6. For example, an external enumeration is reported as 5, the type
// under which ordinary values write an enumeration item. Unknown types become 0, for which no
// value is written.
int ExternalValueType(int propType) {
    switch (propType) {
    case 0:
        return 1;
    case 1:
        return 5;
    case 2:
        return 4;
    case 3:
        return 6;
    default:
        return 0;
    }
}

void WritePropValue(TPropValue* value, const Ptr<IBOAttribute>& entry) {
    const auto number = [&](const char* name, double v) { entry->attribute(S(name))->setAsFloat(v); };
    // Type 1 has one number, 2 a range, 3 a number with its range; 4 and 8 are text, 5 an
    // enumeration item, 6 a boolean kept as a number, 7 the formatted text. Other types write
    // nothing. A new type also needs a matching case in ExternalValueType if external properties
    // can have it.
    switch (value->GetFormatType()) {
    case 1:
        number("Value", value->GetBu_Origin());
        break;
    case 2:
        number("MinValue", value->GetBu_Min());
        number("MaxValue", value->GetBu_Max());
        break;
    case 3:
        number("Value", value->GetBu_Origin());
        number("MinValue", value->GetBu_Min());
        number("MaxValue", value->GetBu_Max());
        break;
    case 4:
    case 8:
        Set(entry, "Value", value->GetTextValue());
        break;
    case 5: {
        TPropDefEnumItem* item = value->GetEnumItem();
        Set(entry, "Value", item ? item->GetItemValue() : QString());
        break;
    }
    case 6:
        entry->attribute(QStringLiteral("Value"))->setAsBoolean(value->GetBu_Origin() != 0);
        break;
    case 7:
        Set(entry, "Value", value->GetFormat());
        break;
    default:
        break;
    }
}

void WriteEntityUnit(TMeasurementEntity* entity, const Ptr<IBOAttribute>& entry) {
    TMeasurementUnit* unit = nullptr;
    // Finding the basic unit can itself fail, before there is a unit to hand on, so it needs a
    // guard apart from the one in WriteUnit.
    try {
        unit = entity ? entity->GetBasicUnit() : nullptr;
    } catch (const std::exception& e) {
        // A broken formula gives no unit; a read the database turned down fails the reply.
        if (IsReadFailure(e))
            throw;
        unit = nullptr;
    }
    WriteUnit(unit, entry);
}

void WriteUnit(TMeasurementUnit* unit, const Ptr<IBOAttribute>& entry) {
    // A unit that cannot be read (a broken formula, a lost link) leaves both texts empty rather than
    // ending the reply; a read the database turned down ends it, answered as the database's refusal.
    QString id, designation;
    // Both texts are read before either is written. If the identifier is read and the designation
    // then fails, both are cleared, so an entry never has one without the other.
    try {
        if (unit) {
            id = unit->GetId();
            designation = unit->GetDesignation();
        }
    } catch (const std::exception& e) {
        if (IsReadFailure(e))
            throw;
        id.clear();
        designation.clear();
    }
    Set(entry, "MUnitID", id);
    Set(entry, "MUnitDesignation", designation);
}

// Adds what is particular to the object's kind. The first matching class decides, and a kind not
// named here gets nothing.
void WriteKindAttributes(osys::Object* x, const Ptr<IBOObject>& object, int options) {
    if (options < 0)
        return;
    const auto text = [&](const char* name, const QString& value) {
        object->attribute(S(name))->setValue(value);
    };
    const auto integer = [&](const char* name, int value) {
        object->attribute(S(name))->setAsInteger(value);
    };
    if (auto* material = dynamic_cast<TMaterial*>(x)) {
        TGOST_Mat* doc = material->GetGost_Mat();
        text("Document", doc ? doc->GetDisplayValue() : QString());
        text("Code", material->GetCode());
        integer("Ability", material->GetAbility());
        integer("Status", material->GetOptions());
        if (options & optComposites)
            WriteComposites(material, object);
    } else if (auto* sortament = dynamic_cast<TSortament*>(x)) {
        TGOST_SORT* doc = sortament->GetGost_SORT();
        text("Document", doc ? doc->GetReallyName() : QString());
        if (options & optGetTypoSizes) {
            const Ptr<IBOAttributeCollection> defSizes =
                object->attribute(QStringLiteral("DefSizes"))->attributes();
            std::vector<osys::Object*> defs = Items(sortament->GetPropDef());
            // Units are loaded for the whole list before the loop, which reads one for each
            // definition.
            FetchUnits(defs);
            std::vector<TPropDef*> byCode;
            for (osys::Object* d : defs)
                byCode.push_back(static_cast<TPropDef*>(d));
            for (TPropDef* def : OrderedBy(byCode, [](TPropDef* d) { return d->GetCode(); })) {
                const Ptr<IBOAttribute> entry = defSizes->add(QStringLiteral("DefSize"), def->GetCode());
                Set(entry, "DefSizeName", def->GetName());
                WriteEntityUnit(def->GetMeasurementEntity(), entry);
                Set(entry, "ObjectID", def->DerivedObjectID());
                Set(entry, "Description", def->GetDescriptionAsText());
            }
            const Ptr<IBOAttributeCollection> sizes =
                object->attribute(QStringLiteral("TypoSizes"))->attributes();
            std::vector<osys::Object*> typoSizes = Items(sortament->GetTypoSizeValue());
            // The links to property values are needed just for the test in the loop below, so they
            // are loaded when that test applies.
            if (options & optAbility)
                Fetch(typoSizes, {TTypoSizeValue::M_propValue});
            else
                Fetch(typoSizes);
            std::vector<TTypoSizeValue*> ordered;
            for (osys::Object* o : typoSizes)
                ordered.push_back(static_cast<TTypoSizeValue*>(o));
            // Ordered by the stored key and not by the text shown, so the order of the sizes may
            // differ from that of their texts.
            ordered =
                OrderedBy(ordered, [](TTypoSizeValue* t) { return t->getString(TTypoSizeValue::M_itemKey); });
            SetNumberAttribute(sizes, 0);
            for (TTypoSizeValue* t : ordered) {
                // With the ability option, a size that has no property values is left out of the
                // list.
                if ((options & optAbility) && t->GetPropValue().Count() == 0)
                    continue;
                sizes->add(t->GetItemValue(), QString());
            }
            SetNumberAttribute(sizes, 1);
        }
    } else if (auto* instance = dynamic_cast<TSortamentEx*>(x)) {
        // The document hangs on the pair and not on the instance, so an instance without a pair,
        // or a pair without a document, gives an empty text.
        TSortamentMaterial* pair = instance->GetSortamentMaterial();
        TGOST_TU* doc = pair ? pair->GetGost_TU() : nullptr;
        text("Document", doc ? doc->GetReallyName() : QString());
        text("Code", instance->GetCode());
        WriteTypoSize(instance, object, options);
        WriteDesignation(instance, object);
        integer("Status", instance->GetOptions());
    } else if (auto* proxy = dynamic_cast<TGOST_Proxy*>(x)) {
        TGOST* doc = proxy->GetGost();
        text("URL", doc ? doc->GetUrl() : QString());
    } else if (auto* reference = dynamic_cast<TSelReference*>(x)) {
        text("Location", reference->GetName());
    }
}

// The size's text is written in any case, empty if there is no size. Its single dimensions are
// nested below it when the option asks for them.
void WriteTypoSize(TSortamentEx* instance, const Ptr<IBOObject>& object, int options) {
    TTypoSizeValue* typoSize = instance->GetTypoSizeValue();
    const Ptr<IBOAttribute> entry = object->attribute(QStringLiteral("TypoSize"));
    entry->setValue(typoSize ? typoSize->GetItemValue() : QString());
    if (!(options & optGetSizes) || !typoSize)
        return;
    const std::vector<osys::Object*> values = Items(typoSize->GetPropValue());
    Fetch(values, {TPropValue::M_propDef, TPropValue::M_enumItem});
    std::vector<osys::Object*> defs;
    for (osys::Object* o : values)
        if (TPropDef* def = static_cast<TPropValue*>(o)->GetPropDef())
            defs.push_back(def);
    FetchUnits(defs);
    const Ptr<IBOAttributeCollection> sizes = entry->attributes();
    for (osys::Object* o : values) {
        auto* value = static_cast<TPropValue*>(o);
        // Type 0 has no value to write, so the dimension is left out rather than listed empty.
        if (value->GetFormatType() == 0)
            continue;
        TPropDef* def = value->GetPropDef();
        const Ptr<IBOAttribute> size =
            sizes->add(QStringLiteral("DefSize"), def ? def->GetCode() : QString());
        Set(size, "DefSizeName", def ? def->GetName() : QString());
        WriteEntityUnit(def ? def->GetMeasurementEntity() : nullptr, size);
        WritePropValue(value, size);
    }
}

void WriteDesignation(TSortamentEx* instance, const Ptr<IBOObject>& object) {
    object->attribute(QStringLiteral("Designation"))
        ->setValue(BuildDesignation(instance, DesignationFlagsCAD));
}

void WriteComposites(TMaterial* material, const Ptr<IBOObject>& object) {
    const Ptr<IBOAttributeCollection> entries = object->attribute(QStringLiteral("composites"))->attributes();
    entries->setListMode(true);
    // The entry's own value is the identifier of the material at the other end, empty if there is
    // none; the two parts of the composite are nested under it.
    const auto write = [&](const QString& name, TComposite* composite, TMaterial* other) {
        const Ptr<IBOAttribute> entry = entries->add(name, other ? other->DerivedObjectID() : QString());
        WriteCompositePart(composite->GetPartSostav(), QStringLiteral("sostav"), entry);
        WriteCompositePart(composite->GetPartRecept(), QStringLiteral("recept"), entry);
    };
    // Composites the material is a member of, then those it owns.
    for (TComposite* c : material->GetCompositeOwnersComposite())
        write(QStringLiteral("partOf"), c, c->GetCompositeOwners());
    for (TComposite* c : material->GetCompositeMembersComposite())
        write(QStringLiteral("parts"), c, c->GetCompositeMembers());
}

void WriteCompositePart(TCompositePart* part, const QString& name, const Ptr<IBOAttribute>& entry) {
    // A missing part adds no attribute at all, so the client can tell it from a part whose limits
    // are zero.
    if (!part)
        return;
    const Ptr<IBOAttribute> a = entry->attribute(name);
    Set(a, "format", part->GetFormat());
    a->attribute(QStringLiteral("options"))->setAsInteger(part->GetOptions());
    a->attribute(QStringLiteral("min"))->setAsFloat(part->GetVMin());
    a->attribute(QStringLiteral("max"))->setAsFloat(part->GetVMax());
    // Both unit attributes are left out together when the part has no unit.
    if (TMeasurementUnit* unit = part->GetMeasurementUnit()) {
        Set(a, "measurementUnit", unit->GetId());
        Set(a, "derivedMUnitDesignation", part->GetDerivedMUnitDesignation());
    }
}

void WriteRelatedObjects(osys::Object* x, const Ptr<IBOObjectCollection>& children, int options,
                         const QStringList& propertyFilter) {
    if (options < 0)
        return;
    // Null links are skipped here, so the branches below can pass them unchecked. The empty target
    // makes each related object a new child entry, and the same options and filter apply all the
    // way down.
    const auto write = [&](osys::Object* related) {
        if (related)
            WriteObject(related, children, Ptr<IBOObject>(), nullptr, propertyFilter, options);
    };
    // Links upwards in the trees are followed on request. Since the option is passed on, each
    // parent writes its own parent in turn, up to the root.
    const bool parents = options & optGetParentObject;
    // The first matching class decides, so a class derived from another in this chain has to be
    // tested before it. Nothing records what was already written: a link added here must not lead
    // back to an object still being written.
    if (auto* material = dynamic_cast<TMaterial*>(x)) {
        write(material->GetGost_Mat());
    } else if (auto* instance = dynamic_cast<TSortamentEx*>(x)) {
        if (TSortamentMaterial* pair = instance->GetSortamentMaterial()) {
            write(pair->GetSortament());
            write(pair->GetMaterial());
            write(pair->GetGost_TU());
        }
    } else if (auto* sortament = dynamic_cast<TSortament*>(x)) {
        write(sortament->GetShape());
        write(sortament->GetProcessing());
        write(sortament->GetGost_SORT());
    } else if (auto* value = dynamic_cast<TPropValue*>(x)) {
        write(value->GetPropDef());
        write(value->GetContext());
    } else if (auto* reference = dynamic_cast<TSelReference*>(x)) {
        write(reference->GetRefObject());
    } else if (auto* leaf = dynamic_cast<TClassificationLeaf*>(x)) {
        if (parents)
            write(leaf->GetPartOfM());
    } else if (auto* node = dynamic_cast<TClassificationNode*>(x)) {
        if (parents)
            write(node->GetPartOfG());
    } else if (auto* binding = dynamic_cast<TBinding1C*>(x)) {
        write(binding->GetPropHavingObject());
    } else if (auto* coating = dynamic_cast<TCoatingEx*>(x)) {
        write(coating->GetCoating());
    }
    // The last two tests stand outside the chain because an object handled above may also be a
    // tree element or a property owner.
    if (auto* element = dynamic_cast<TAbsTreeElement*>(x); element && parents)
        write(element->GetPartOf());
    if (auto* owner = dynamic_cast<TPropHavingObject*>(x))
        write(owner->GetActiveClassificationLeaf());
}

// ---- What the topics that write or open dialogs share ------------------------------------------------

namespace {

// Ends the request by an exception, so the checks below need no result for their callers to test.
[[noreturn]] void RefuseAsBusy() {
    throw EComRequestRefused(comerr::CatalogueBusy,
                             FormatComRequestError(QString::fromUtf8(comerr::kCatalogueBusy)));
}

} // namespace

void RequireCatalogueFree(TUndoManager* undo) {
    // A request starts with no block of its own: every open block belongs to another session, whose
    // dialog runs the event loop this request was called from.
    if (undo && undo->InChanges())
        RefuseAsBusy();
}

// Stricter than RequireCatalogueFree: besides open blocks it refuses any unsaved object in the
// whole space, for a request whose answer must agree with the file.
void RequireSessionAsTheFile(TComRequestEvaluator& evaluator) {
    RequireCatalogueFree(evaluator.UndoManager());
    osys::ObjectSpace* space = evaluator.BoldSystem();
    if (space && !space->dirtyObjects().empty())
        RefuseAsBusy();
}

// Accepts null and answers false for it. An object with changed values still counts as held;
// RequireSavedValues is the check for those.
bool HeldByTheFile(const osys::Object* x) {
    return x && !x->isNew() && !x->isDeleted();
}

void RequireSavedValues(const osys::Object* x) {
    if (x && x->isDirty())
        RefuseAsBusy();
}

// The check comes before the setting is touched. If it throws, the destructor does not run, and
// there is nothing to restore.
TWritingRequest::TWritingRequest(TUndoManager* undo) : undo_(undo) {
    RequireCatalogueFree(undo_);
    if (undo_) {
        keptWork_ = undo_->KeepsWorkOnLostConnection();
        undo_->SetKeepsWorkOnLostConnection(false);
    }
}

// Puts back the value found at the start, not a fixed one, so an enclosing setting survives.
TWritingRequest::~TWritingRequest() {
    if (undo_)
        undo_->SetKeepsWorkOnLostConnection(keptWork_);
}

// Opens a block that Commit closes; if Commit was not reached, the destructor cancels it. Without
// an undo manager the object does nothing, and both Commit and Cancel return at once.
TRequestChanges::TRequestChanges(TUndoManager* undo) : undo_(undo) {
    RequireCatalogueFree(undo_);
    if (undo_) {
        undo_->BeginChanges();
        open_ = true;
    }
}

TRequestChanges::~TRequestChanges() {
    try {
        // After a Commit this does nothing. An exception must not leave a destructor, which may
        // already be running because of another one.
        Cancel();
    } catch (...) {
        // A failed undo is the undo log's report; the block is closed either way.
    }
}

void TRequestChanges::Commit() {
    if (!open_)
        return;
    // Cleared before the call, so if CommitChanges throws, the destructor does not try to cancel
    // the same block afterwards.
    open_ = false;
    undo_->CommitChanges();
}

void TRequestChanges::Cancel() {
    if (!open_)
        return;
    // Cleared first for the same reason as in Commit: a Cancel that throws is not repeated by the
    // destructor.
    open_ = false;
    undo_->CancelChanges();
}

// Prefers the object's own identifier and falls back to the derived one. WriteObject uses the
// derived one for every class, so the two kinds of entry may carry different identifiers.
QString ObjectIDOf(osys::Object* object) {
    if (auto* id = dynamic_cast<TIDAbleObject*>(object))
        return id->GetObjectID();
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->DerivedObjectID() : QString();
}

// The arguments fill the placeholders of the message; the error is stored with the parameters and
// nothing is thrown, so the caller must return by itself.
void SetRequestError(TComRequestEvaluator& evaluator, int code, const char* message,
                     const QStringList& args) {
    evaluator.Params().SetError(code, FormatComRequestError(QString::fromUtf8(message), args));
}

// The window goes two ways: to the client object, if there is one, and into the settings as the
// owner of the dialog to be opened.
TDialogSettings CallerDialogSettings(TComRequestEvaluator& evaluator, qint64 window, quint8 mode) {
    if (IComRequestClient* client = evaluator.Client())
        client->SetCallerWindow(window);
    TDialogSettings settings;
    settings.Mode = mode;
    settings.OwnerWindow = quintptr(window);
    return settings;
}

// Watches the whole application for top-level windows being shown and gives each the foreign owner
// once. It observes and never swallows an event.
class TForeignOwnerScope::TFilter : public QObject {
public:
    explicit TFilter(quintptr owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Child widgets and windows with a parent already have their place. The list stops a
        // window that is hidden and shown again from being handled twice; its QPointer entries
        // turn null when a window is destroyed, so a new one at the same address is not mistaken
        // for it.
        if (!widget || !widget->isWindow() || done_.contains(widget) || widget->parentWidget())
            return false;
        const Qt::WindowType type = widget->windowType();
        // Menus, tips and splash screens are passing windows that keep their own stacking, so they
        // get no foreign owner.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            return false;
        // Noted before the attempt, so a failure is traced once for a window and not at each
        // showing.
        done_.append(widget);
        QString reason;
        if (!SetWindowOwner(widget, owner_, &reason)) {
            TCustomApplication* app = ApplicationInstance();
            if (app && app->Tracer())
                app->Tracer()->Trace(QStringLiteral("SetWindowOwner(%1): %2; окно показано без владельца.")
                                         .arg(owner_)
                                         .arg(reason));
        }
        // The window is shown whether or not the owner could be set.
        return false;
    }

private:
    quintptr owner_;
    QList<QPointer<QWidget>> done_;
};

TForeignOwnerScope::TForeignOwnerScope(quintptr ownerHandle) {
    // Without an owner handle or an application no filter is made, and the scope has no effect.
    if (ownerHandle == 0 || !qApp)
        return;
    filter_ = std::make_unique<TFilter>(ownerHandle);
    qApp->installEventFilter(filter_.get());
}

// The filter is taken off while it still exists; filter_ is destroyed after this body.
TForeignOwnerScope::~TForeignOwnerScope() {
    if (filter_ && qApp)
        qApp->removeEventFilter(filter_.get());
}

// The short form of a reply entry: identity and the caller's caption, without properties or
// related objects. It applies the same two checks as WriteObject and returns an empty pointer for
// an object the file does not hold, so callers must test the result before using it.
Ptr<IBOObject> AddReplyObject(const Ptr<IBOObjectCollection>& objects, osys::Object* x,
                              const QString& caption) {
    if (!HeldByTheFile(x))
        return {};
    RequireSavedValues(x);
    return objects->add(ClassIdOf(x), ObjectIDOf(x), caption);
}

QString DisplayValueOf(osys::Object* x) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(x);
    return root ? root->GetDisplayValue() : QString();
}

osys::ObjectList EvaluateObjects(TComRequestEvaluator& evaluator, const QString& expression,
                                 osys::Object* self, const osys::ocl::Variables* variables) {
    // A missing evaluator or starting object gives an empty list and no error, so a topic may pass
    // a FoundObject that is null.
    osys::ocl::Evaluator* ocl = evaluator.ObjectSpace() ? evaluator.ObjectSpace()->Evaluator() : nullptr;
    if (!ocl || !self)
        return osys::ObjectList();
    // Clients see what the file holds: objects not saved yet (another client's dialog, the user's
    // wizard still open on them) are left out, and so is what is reached only through them (a saved
    // sortament behind a new pair of the wizard).
    osys::ObjectList list = ocl->evaluateReaching(expression, self, HeldByTheFile, variables).objects();
    // Runs from the end so that a removal does not shift the entries still to be tested. Null
    // entries stay in the list, and callers have to allow for them.
    for (int i = list.count() - 1; i >= 0; --i)
        if (const osys::Object* o = list.at(i); o && !HeldByTheFile(o))
            list.removeAt(i);
    // The results are loaded together, because callers go on to read each of them.
    Fetch(list.items());
    return list;
}

// Searches the pairs of the sortament and returns the first with this material; null if there is
// none or either argument is null.
TSortamentMaterial* SortamentMaterialOf(TSortament* sortament, osys::Object* material) {
    if (!sortament || !material)
        return nullptr;
    for (TSortamentMaterial* link : sortament->GetSortamentMaterial())
        if (link->GetMaterial() == material)
            return link;
    return nullptr;
}

// Declares the class and object parameters shared by topics that work on one object. A derived
// Prepare calls this first and then adds its own parameters.
void TObjectTopic::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParamClass* cls = e.Params().AddClass(nullptr, QStringLiteral("ClassID"));
    for (const char* name : classNames_)
        cls->AddAllowedClass(ModelClassOf(e, name));
    // The object parameter is tied to the class parameter, whose allowed classes were set just
    // before, so the topic's constructor decides which kinds of object it takes.
    object_ = e.Params().AddObject(cls, QStringLiteral("ObjectID"));
}

const osys::ClassInfo* ModelClassOf(TComRequestEvaluator& evaluator, const char* name) {
    return evaluator.BoldSystem()->model().findClass(QString::fromUtf8(name));
}

// Null, or an object of neither branch, gives an empty text.
QString NameOf(osys::Object* x) {
    if (auto* named = dynamic_cast<TNameAbleObject*>(x))
        return named->GetName();
    // Object categories and their groups are named outside the name-able branch of the model.
    if (auto* element = dynamic_cast<TAdmElement*>(x))
        return element->GetName();
    return {};
}

void SetNotImplemented(TComRequestEvaluator& evaluator) {
    SetRequestError(evaluator, objectdialog::NotImplemented, objectdialog::kNotImplemented);
}
