/*
 * Registers the catalogue model's classes and a fixed set of interface identifiers with an
 * external storage, and looks up one of these identifiers by name. Both functions read the same
 * table, so a looked-up identifier equals the registered one.
 */
#include "Client/model/PersistenceAdapters.h"

#include "Client/model/BusinessClassesModel.h"

namespace {

// The id is in the braced form that QUuid::fromString parses; a malformed text would give a null
// identifier without an error.
struct InterfaceId {
    const char* name;
    const char* id;
};

// The interfaces the classification engine asks for, and those above them.
constexpr InterfaceId kInterfaceIds[] = {
    {"IPersistentBusinessClassesRoot", "{3F9DDEB9-307A-4700-8661-29B23EF96B79}"},
    {"IPersistentSelectedAbleObject", "{80EFEA2C-D9DA-4E9E-A303-49B7093DF126}"},
    {"IPersistentClassificationElement", "{63A6E29F-EFC0-4834-ADF1-6ED32077DBED}"},
    {"IPersistentClassificationNode", "{A3112D4A-DB5D-4D42-9164-AAF8244607FB}"},
    {"IPersistentClassificationLeaf", "{B7977C47-64E9-4FB2-9CAE-18C4F43D5AE5}"},
    {"IPersistentExternalPropDefCategory", "{0D107DE0-B6F1-45CF-A1AC-356CC48EA69E}"},
    {"IPersistentExternalPropDef", "{F6931685-59F6-4F9A-A345-52F5BAEB213F}"},
    {"IPersistentExternalProp", "{D1818E9A-B20C-4970-916D-4A7F70E870DD}"},
    {"IPersistentExternalEnum", "{DFDD03E0-893A-483C-AF47-A5DBA79A66AB}"},
};

} // namespace

// Names are compared exactly, case included, so "ipersistentexternalprop" finds nothing.
QUuid BusinessClassesAdapterInterfaceId(const QString& interfaceName) {
    for (const InterfaceId& i : kInterfaceIds)
        if (interfaceName == QLatin1String(i.name))
            return QUuid::fromString(QLatin1String(i.id));
    return {};
}

void RegisterBusinessClassesPersistenceAdapters(osys::ExternalStorage& storage) {
    // Names are passed on as the model spells them, with the one exception chosen here; a class
    // added to the model is registered without a change in this loop.
    for (const osys::ClassInfo* cls : LoadBusinessClassesModel()->classes())
        storage.registerAdapter(cls->name == QLatin1String("tmpCoatingEx") ? QStringLiteral("TmpCoatingEx")
                                                                           : cls->name);
    for (const InterfaceId& i : kInterfaceIds)
        storage.registerInterface(QLatin1String(i.name), QUuid::fromString(QLatin1String(i.id)));
}
