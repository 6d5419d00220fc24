// Designation patterns and their fields: the members the designation builder computes, the pattern's
// upkeep (numbering, deletion, copies of fields) and an object's designation and its picture.
#include "Client/base/DataStreams.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QFont>
#include <QImage>

namespace {

// The "has" members follow the type and expression of every field of the pattern.
bool usesAttribute(TDesignationPattern* pattern, osys::DeriveContext& ctx, int id) {
    // Both paths are subscribed before the answer is worked out, so a change of type or expression
    // in one of the pattern's fields makes the calling "has" member derive again.
    ctx.subscribePath(QStringLiteral("fieldDef.fieldType"));
    ctx.subscribePath(QStringLiteral("fieldDef.expression"));
    return DesignationPatternUsesAttribute(pattern, {id});
}

// Numbers the fields of one part from counter on; answers the counter after it.
int numberPart(const TFieldDefList& part, int counter) {
    // With counter 3 and a part of two fields, the fields get 3 and 4 and the answer is 5; an
    // empty part gives the counter back unchanged, so the parts can be chained.
    int i = 0;
    for (TFieldDef* f : part) {
        f->SetNumb(counter + i);
        f->SetNativeNumb(counter + i);
        ++i;
    }
    return counter + i;
}

// Feeds the hash with what each field contributes, in list order, so reordering differing fields
// changes the hash as well. What is written depends on the field type: a member left out here can
// change without the pattern's hash noticing.
void WriteSequence(TDataStream& stream, const osys::ObjectList& fields) {
    for (osys::Object* o : fields) {
        auto* field = dynamic_cast<TFieldDef*>(o);
        // An entry that is null or not a field adds nothing to the stream.
        if (!field)
            continue;
        const int type = field->GetFieldType();
        stream.WriteInteger(type);
        // The expression counts without its outer spaces, so " x " and "x" hash alike. Type 5
        // writes a fixed word instead, and its expression has no effect on the hash.
        if (type == 0 || type == 2 || type == 3)
            stream.WriteString(field->GetExpression().trimmed());
        else if (type == 5)
            stream.WriteString(QStringLiteral("hidden"));
        // A field of type 4 contributes its type number alone; its prefix and options are ignored.
        if (type != 4) {
            stream.WriteString(field->GetPrefix());
            stream.WriteInteger(field->GetOptions());
        }
        // The unit and the property definition enter by their identifiers, not their contents; one
        // that is not set writes nothing.
        if (type == 1) {
            if (TMeasurementUnit* unit = field->GetMeasurementUnit())
                stream.WriteString(unit->DerivedObjectID());
            if (TPropDef* def = field->GetPropDef())
                stream.WriteString(def->DerivedObjectID());
        }
    }
}

} // namespace

QString DesignationPatternHash(TDesignationPattern* pattern) {
    if (!pattern)
        return {};
    // The fields are fetched in blocks before the four sequences are walked one by one. A space
    // with another kind of persistence handler, or none, goes straight to the walk.
    if (auto* persistence = dynamic_cast<osys::persist::Persistence*>(pattern->space().persistenceHandler()))
        FetchInBlocks(*persistence, pattern->GetFieldDef().items(), osys::persist::Persistence::kBlockSize);
    TDataStream stream;
    WriteSequence(stream, pattern->GetLeftSequence().items());
    WriteSequence(stream, pattern->GetTopSequence().items());
    WriteSequence(stream, pattern->GetBottomSequence().items());
    WriteSequence(stream, pattern->GetRightSequence().items());
    // Of the pattern's options only the bits 8 and 16 count: options 24 write true and true,
    // options 4 write false and false. A change of another bit leaves the hash as it was.
    stream.WriteBoolean((pattern->GetOptions() & 8) != 0);
    stream.WriteBoolean((pattern->GetOptions() & 16) != 0);
    return Int64ToHex16(stream.GetHash());
}

void TDesignationPattern::EnsureHashes() {
    // hashA follows the content, so that a change of a field or of the pattern's flags reaches the
    // designations built from it (the model's hooks watch hashA).
    if (isDeleted())
        return;
    // The member is set only when the hash differs, so calling this on an unchanged pattern gives
    // the hooks nothing to react to.
    const QString hash = DesignationPatternHash(this);
    if (hash != GetHashA())
        SetHashA(hash);
}

// This and the seven "has" members after it differ only in the attribute id they pass;
// usesAttribute does the subscribing for all of them.
void TDesignationPattern::DeriveHasSortamentDocument(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 8)));
}

void TDesignationPattern::DeriveHasMaterialDocument(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 4)));
}

void TDesignationPattern::DeriveHasShape(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 9)));
}

void TDesignationPattern::DeriveHasMaterial(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 1)));
}

void TDesignationPattern::DeriveHasSortament(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 6)));
}

void TDesignationPattern::DeriveHasGostTUName(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 14)));
}

void TDesignationPattern::DeriveHasSortamentEx(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 15)));
}

void TDesignationPattern::DeriveHasTypoSizeValue(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::boolean(usesAttribute(this, ctx, 13)));
}

// Numbers run through left, top, bottom and right without a gap. With 2, 0, 1 and 3 fields the
// left ones get 0 and 1, the bottom one 2 and the right ones 3 to 5. DesignationPatternHash walks
// the parts in the same order.
void TDesignationPattern::OrderDefault() {
    int counter = numberPart(GetLeftSequence(), 0);
    counter = numberPart(GetTopSequence(), counter);
    counter = numberPart(GetBottomSequence(), counter);
    numberPart(GetRightSequence(), counter);
}

QString TDesignationPattern::GetShema() {
    return DesignationPatternText(this);
}

void TDesignationPattern::prepareDelete() {
    TSelectedAbleObject::prepareDelete();
    // The loop ends because deleting a field takes it out of the list, so the first entry is taken
    // anew each time; stepping an index over the shrinking list would skip fields.
    for (TFieldDefList fields = GetFieldDef(); !fields.IsEmpty();)
        fields[0]->deleteObject();
}

void TFieldDef::DeriveFullName(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_expression);
    ctx.subscribe(this, M_fieldType);
    ctx.setValue(osys::Value::string(FieldDefFullName(this)));
}

void TFieldDef::DeriveShortName(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_expression);
    ctx.subscribe(this, M_fieldType);
    ctx.setValue(osys::Value::string(FieldDefCaption(this)));
}

// The text depends on the owning object, its property value, the unit and the separator, so each
// is subscribed before BuildFieldDefText runs.
void TFieldDef::DerivePropHavingObjectPresentation(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_propHavingObject);
    ctx.subscribe(this, M_measurementUnit);
    ctx.subscribePath(QStringLiteral("propHavingObject.propValue"));
    ctx.subscribe(this, M_decimalSeparator);
    ctx.setValue(osys::Value::string(BuildFieldDefText(GetPropHavingObject(), this, DesignationMode)));
}

// The copy is made in the source's space and shares its property definition and measurement unit.
// Its numbers, its pattern and its property-having object are not set here: the caller links it to
// a pattern and has it numbered, for example by OrderDefault.
TFieldDef* TFieldDef::CreateFrom(TFieldDef* Source) {
    if (!Source)
        return nullptr;
    auto* field = static_cast<TFieldDef*>(Source->space().create(QString::fromUtf8(ClassName)));
    field->SetAlignment(Source->GetAlignment());
    field->SetExpression(Source->GetExpression());
    field->SetFieldType(Source->GetFieldType());
    field->SetOptions(Source->GetOptions());
    field->SetPrefix(Source->GetPrefix());
    field->SetPropDef(Source->GetPropDef());
    field->SetDecimalSeparatorPoint(Source->GetDecimalSeparatorPoint());
    field->SetMeasurementUnit(Source->GetMeasurementUnit());
    return field;
}

// These are the pattern, field and property value members whose change must rebuild the
// designation. When BuildDesignation comes to depend on another member, its path belongs in this
// list, or the derived text stays stale after a change.
void TPropHavingObject::SubscribeDesignation(osys::DeriveContext& ctx) {
    for (const char* path :
         {"derivedDesignationPattern.fieldDef.nativeNumb", "derivedDesignationPattern.fieldDef.expression",
          "derivedDesignationPattern.fieldDef.alignment", "derivedDesignationPattern.fieldDef.prefix",
          "derivedDesignationPattern.deleteLeadingPrefix",
          "derivedDesignationPattern.fieldDef.decimalSeparatorPoint",
          "derivedDesignationPattern.fieldDef.measurementUnit", "propValue.textValue", "propValue.format",
          "propValue.options"})
        ctx.subscribePath(QString::fromUtf8(path));
}

void TPropHavingObject::DeriveDesignation(osys::DeriveContext& ctx) {
    SubscribeDesignation(ctx);
    ctx.setValue(osys::Value::string(BuildDesignation(this, DesignationMode)));
}

QImage TPropHavingObject::GetBitMap() {
    return BuildDesignationBitmap(this);
}
