/*
 * Fills an object space with the elements the tools rely on and chooses the codification value and
 * the display unit used by default. EnsureCatalogueEssentials runs the steps in order: domains,
 * codification topics, the typo-size attribute with its value, the tables that lack an attribute,
 * then the root groups. Each step looks for what is there before it creates anything, so a
 * repeated run does not double the elements it finds. Nothing is saved here.
 */
#include "Client/model/CatalogueEssentials.h"

#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"

namespace {

// The position in the table is the domain's kind, so rows must not be reordered: PropDefDomainRow
// indexes by it.
constexpr TPropDefDomainRow kDomains[kPropDefDomainCount] = {
    {"V7780B0CAC7054642B9D9DFBC3163E88A", "Общие свойства"},
    {"VAD24CFB1E78148D89A882554CD403D27", "Свойства сортаментов"},
    {"V5BC78DC2703949E7A672CD1E9E908A2A", "Свойства для обозначений"},
    {"V31CB3203BEE142E3895FF5A5B5A50396", "Свойства покрытий"},
    {"V6B14AAD8DAD942A4BFF80B06E878CDD7", "Свойства производителей/поставщиков"},
};

// The root category group's fixed object id, so that two new catalogues hold the same rows.
const QString kRootCategoryGroupId = QStringLiteral("V2A9C6E1F4B7D803A5E2C9F6B1D4A7E08");

// The unchecked cast holds only while the space makes objects of T::ClassName with the code class
// T.
template <class T> T* Create(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

// Domains are matched by their fixed object id, not by name. A domain found under another name
// therefore gets the table's name back, and one that already has it is not written.
void EnsureDomains(osys::ObjectSpace& space) {
    const std::vector<TPropDefDomain*> existing = extentOf<TPropDefDomain>(space);
    for (const TPropDefDomainRow& row : kDomains) {
        const QString id = QString::fromLatin1(row.ObjectId);
        const auto found = std::find_if(existing.begin(), existing.end(),
                                        [&](TPropDefDomain* d) { return d->GetObjectID() == id; });
        TPropDefDomain* domain = found != existing.end() ? *found : Create<TPropDefDomain>(space);
        if (found == existing.end())
            domain->SetObjectID(id);
        const QString name = QString::fromUtf8(row.Name);
        if (domain->GetName() != name)
            domain->SetName(name);
    }
}

// The typo-size topic is recognised by its number 2; the first such topic in the extent is taken.
TCodificationTopic* TypoSizeTopic(osys::ObjectSpace& space) {
    for (TCodificationTopic* topic : extentOf<TCodificationTopic>(space))
        if (topic->GetTopic() == 2)
            return topic;
    return nullptr;
}

// Any group without a parent counts as the root, whatever its id or name, so a catalogue with a
// root of its own does not get a second one.
void EnsureRootCategoryGroup(osys::ObjectSpace& space) {
    for (TAdmCategoryGroup* group : extentOf<TAdmCategoryGroup>(space))
        if (!group->GetPartOf())
            return;
    auto* root = Create<TAdmCategoryGroup>(space);
    root->SetObjectID(kRootCategoryGroupId);
    root->SetName(RootCategoryGroupName());
    root->SetTemporary(false);
}

// The root group of each kind of document, under which the documents tree offers new documents; the
// names are those the upgrade of older catalogues gives them; the object ids are fixed (those of the
// demo catalogue's groups, which its content fills and names in place of making a second set).
struct TDocumentRootRow {
    const char* ClassName;
    const char* ObjectId;
    const char* Name;
};
constexpr TDocumentRootRow kDocumentRoots[] = {
    {"GostMatGroup", "V6280BC1D74AC523C57FABF848C462956", "Документы на материалы"},
    {"GostSortGroup", "VB6C42875CCED6A723A9E50A2B7C545EB", "Документы на сортаменты"},
    {"GostTUGroup", "V7196FC3E284A90B5FD36BC2EA0845F67", "Документы на технические условия"},
};

void EnsureDocumentRoots(osys::ObjectSpace& space) {
    const std::vector<TGostGroup*> groups = extentOf<TGostGroup>(space);
    for (const TDocumentRootRow& row : kDocumentRoots) {
        const QString className = QString::fromLatin1(row.ClassName);
        // The extent also holds groups of the subclasses, so the class name is compared exactly: a
        // parentless GostSortGroup does not stand in for a missing GostMatGroup.
        if (std::any_of(groups.begin(), groups.end(),
                        [&](TGostGroup* g) { return !g->GetPartOf() && g->classInfo()->name == className; }))
            continue;
        // The object is created by the row's class name and handled through the common base, which
        // has the setters needed here.
        auto* root = static_cast<TGostGroup*>(space.create(className));
        root->SetObjectID(QString::fromLatin1(row.ObjectId));
        root->SetName(QString::fromUtf8(row.Name));
    }
}

// Nature id and the id of the unit an engineer reads its values in.
constexpr std::pair<const char*, const char*> kDisplayUnits[] = {
    {"LENGTH", "MM"},     {"AREA", "MM2"},      {"MASS", "KG"}, {"FORCE", "KN"},  {"PRESSURE", "MPA"},
    {"TEMPERATURE", "C"}, {"DENSITY", "G_CM3"}, {"TIME", "S"},  {"ANGLE", "DEG"}, {"HARDNESS", "HB"},
};

// Searches the entity's own units first, then those of its parents, so the nearest unit with the
// id wins; letter case does not matter. A null entity gives null.
TMeasurementUnit* UnitWithId(TMeasurementEntity* entity, const QString& id) {
    for (; entity; entity = entity->GetPartOf())
        for (TMeasurementUnit* unit : entity->GetUnits())
            if (unit->GetId().compare(id, Qt::CaseInsensitive) == 0)
                return unit;
    return nullptr;
}

} // namespace

// Walks up from the entity until an id stands in kDisplayUnits. For an entity below LENGTH whose
// own id is not listed, the second step matches LENGTH and asks for MM, and that search starts
// again at the entity itself. If the unit is not found, the walk goes on.
TMeasurementUnit* DefaultDisplayUnit(TMeasurementEntity* entity) {
    for (TMeasurementEntity* nature = entity; nature; nature = nature->GetPartOf())
        for (const auto& [natureId, unitId] : kDisplayUnits)
            if (nature->GetId().compare(QLatin1String(natureId), Qt::CaseInsensitive) == 0)
                if (TMeasurementUnit* unit = UnitWithId(entity, QLatin1String(unitId)))
                    return unit;
    // With no listed unit, the parent's basic unit comes before the entity's own, which is used
    // only when there is no parent or the parent has none.
    TMeasurementEntity* parent = entity ? entity->GetPartOf() : nullptr;
    if (parent && parent->GetBasicUnit())
        return parent->GetBasicUnit();
    return entity ? entity->GetBasicUnit() : nullptr;
}

// A kind out of range takes the nearest row: -1 gives row 0 and 7 gives row 4, so the returned
// reference is always valid.
const TPropDefDomainRow& PropDefDomainRow(int kind) {
    return kDomains[std::clamp(kind, 0, kPropDefDomainCount - 1)];
}

QString RootCategoryGroupName() {
    return QStringLiteral("Категории объектов");
}

TCodificationAttribute* TypoSizeCodeAttribute(osys::ObjectSpace& space) {
    TCodificationTopic* topic = TypoSizeTopic(space);
    if (!topic)
        return nullptr;
    const TCodificationAttributeList attributes = topic->GetAttributes();
    return attributes.Count() ? attributes[0] : nullptr;
}

// An attribute whose values all have empty texts still gives its first one, so null means that
// there is no attribute or no value at all.
TCodificationAttributeItem* TypoSizeCodeItem(TCodificationAttribute* attribute) {
    if (!attribute)
        return nullptr;
    const TCodificationAttributeItemList items = attribute->GetItems();
    for (TCodificationAttributeItem* item : items)
        if (!item->GetItemValue().isEmpty())
            return item;
    return items.Count() ? items[0] : nullptr;
}

TCodificationAttribute* MakeTypoSizeCodeAttribute(osys::ObjectSpace& space) {
    // The topic has to be there before the attribute is linked to it below; a null link would
    // leave the attribute where TypoSizeCodeAttribute does not look.
    if (!TypoSizeTopic(space))
        InitCodificationTopics(space);
    auto* attribute = Create<TCodificationAttribute>(space);
    attribute->SetStatus(1);
    attribute->SetName(QStringLiteral("Типоразмер"));
    attribute->SetCodificationTopic(TypoSizeTopic(space));
    auto* item = Create<TCodificationAttributeItem>(space);
    item->SetStatus(1);
    item->SetItemValue(QStringLiteral("Типоразмер"));
    item->SetAttribute(attribute);
    return attribute;
}

// The order matters: the attribute needs its topic, and the tables below are linked to the
// attribute, so it must be known before they are visited. Tables that already have an attribute,
// or have no owner, are left alone.
void EnsureCatalogueEssentials(osys::ObjectSpace& space) {
    EnsureDomains(space);
    InitCodificationTopics(space);
    TCodificationAttribute* attribute = TypoSizeCodeAttribute(space);
    if (!attribute)
        attribute = MakeTypoSizeCodeAttribute(space);
    else if (!TypoSizeCodeItem(attribute)) {
        // An attribute without any value files no code: it gets the value the upgrade gives it.
        auto* item = Create<TCodificationAttributeItem>(space);
        item->SetStatus(1);
        item->SetItemValue(QStringLiteral("Типоразмер"));
        item->SetAttribute(attribute);
    }
    // A sortament made while the catalogue had no typo-size attribute got a table filed under nothing,
    // where no code can be entered.
    for (TCodificationTable* table : extentOf<TCodificationTable>(space))
        if (table->GetTableOwner() && !table->GetAttribute())
            table->SetAttribute(attribute);
    EnsureRootCategoryGroup(space);
    EnsureDocumentRoots(space);
}
