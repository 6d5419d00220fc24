#include "Client/core/journal/ObjectHashes.h"

#include "Client/base/DataStreams.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/persist/Persistence.h"

namespace {

TDescription* DescriptionOf(osys::Object* object) {
    if (!object)
        return nullptr;
    if (auto* d = dynamic_cast<TDescription*>(object))
        return d;
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(object))
        return proxy->GetGost() ? proxy->GetGost()->GetDescription() : nullptr;
    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object))
        return root->GetDescription();
    return nullptr;
}

void WriteSequence(TDataStream& stream, const osys::ObjectList& fields) {
    for (osys::Object* o : fields) {
        auto* field = dynamic_cast<TFieldDef*>(o);
        if (!field)
            continue;
        const int type = field->GetFieldType();
        stream.WriteInteger(type);
        if (type == 0 || type == 2 || type == 3)
            stream.WriteString(field->GetExpression().trimmed());
        else if (type == 5)
            stream.WriteString(QStringLiteral("hidden"));
        if (type != 4) {
            stream.WriteString(field->GetPrefix());
            stream.WriteInteger(field->GetOptions());
        }
        if (type == 1) {
            if (TMeasurementUnit* unit = field->GetMeasurementUnit())
                stream.WriteString(unit->DerivedObjectID());
            if (TPropDef* def = field->GetPropDef())
                stream.WriteString(def->DerivedObjectID());
        }
    }
}

} // namespace

QString DescriptionHash(osys::Object* object) {
    TDescription* description = DescriptionOf(object);
    if (!description)
        return {};
    TDataStream stream;
    const QByteArray& content = description->GetStrings();
    stream.Write(content.constData(), content.size());
    return Int64ToHex16(stream.GetHash());
}

QString DesignationPatternHash(TDesignationPattern* pattern) {
    if (!pattern)
        return {};
    if (auto* persistence = dynamic_cast<osys::persist::Persistence*>(pattern->space().persistenceHandler()))
        FetchInBlocks(*persistence, pattern->GetFieldDef().items(), osys::persist::Persistence::kBlockSize);
    TDataStream stream;
    WriteSequence(stream, pattern->GetLeftSequence().items());
    WriteSequence(stream, pattern->GetTopSequence().items());
    WriteSequence(stream, pattern->GetBottomSequence().items());
    WriteSequence(stream, pattern->GetRightSequence().items());
    stream.WriteBoolean((pattern->GetOptions() & 8) != 0);
    stream.WriteBoolean((pattern->GetOptions() & 16) != 0);
    return Int64ToHex16(stream.GetHash());
}

void UpdateObjectHashes(osys::Object*) {}
