/*
 * Finds the description that belongs to an object and hashes its strings through a data stream, so
 * an edit can be detected by comparing two short texts.
 */
#include "Client/core/journal/ObjectHashes.h"

#include "Client/base/DataStreams.h"
#include "Client/model/BusinessClasses.h"

namespace {

TDescription* DescriptionOf(osys::Object* object) {
    if (!object)
        return nullptr;
    if (auto* d = dynamic_cast<TDescription*>(object))
        return d;
    // Tested before the root class, so a proxy answers with its document's description, or with
    // none when no document is set.
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(object))
        return proxy->GetGost() ? proxy->GetGost()->GetDescription() : nullptr;
    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object))
        return root->GetDescription();
    return nullptr;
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

void UpdateObjectHashes(osys::Object*) {}
