#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "platform/objectsystem/persist/Persistence.h"

void RegisterCatalogueSearchItemClasses() {
    TCustomSearchItem::StaticClass();
    THighPrioritySearchItem::StaticClass();
    TqorSearchClassifierItem::StaticClass();
}

TqorSearch::TqorSearch(TObjectSpace& objectSpace, quint8 options)
    : TCustomSearch(*objectSpace.SystemPersistence(), options, objectSpace.Connection()),
      space_(objectSpace) {
    RegisterCatalogueSearchItemClasses();
    AddItem(TqorSearchClassifierItem::StaticClass(), 1, -1);
}

TqorSearchClassifierItem* TqorSearch::GetScopeItem() const {
    TCustomSearchItem* first = GetItem(0);
    return first && first->ItemClass()->InheritsFrom(TqorSearchClassifierItem::StaticClass())
               ? static_cast<TqorSearchClassifierItem*>(first)
               : nullptr;
}

quint8 TqorSearch::GetObjectKind() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->ObjectKind() : 0;
}

void TqorSearch::SetObjectKind(int kind) {
    if (TqorSearchClassifierItem* scope = GetScopeItem())
        scope->SetObjectKind(kind);
}

osys::Object* TqorSearch::GetRootNode() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->ScopeNode() : nullptr;
}

void TqorSearch::SetRootNode(osys::Object* node) {
    if (TqorSearchClassifierItem* scope = GetScopeItem())
        scope->SetScopeNode(node);
}

quint8 TqorSearch::GetRootKind() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->GetScopeKind() : 0;
}

QString TqorSearch::StripIdPrefix(const QString& text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? text : text.mid(colon + 1, 255);
}

void TqorSearch::Stage(int stage) {
    // The classifier conditions test objects one by one: they find them loaded.
    if (stage == 2 && GetObjectKind() == skClassified)
        if (TqorSearchClassifierItem* scope = GetScopeItem())
            LoadObjectsWithProgress(System(), scope->Ids());
}

void TqorSearch::WriteXMLAttributes(QStringList& lines) const {
    TCustomSearch::WriteXMLAttributes(lines);
    lines << QStringLiteral("ability=\"%1\"").arg(XMLBoolStr(abilityOnly_));
}

void TqorSearch::ReadXMLAttributes(TXMLElement& root) {
    TCustomSearch::ReadXMLAttributes(root);
    abilityOnly_ = XMLStrToBool(GetXMLAttribute(root.Node(), QStringLiteral("ability")));
}

TCustomSearchItem* TqorSearch::CreateDefaultItem() {
    // The text conditions register themselves with their units; until then a new line has none.
    const QString name = GetObjectKind() == skClassified ? QStringLiteral("TqorSearchTextLegacyItem")
                                                         : QStringLiteral("TqorSearchTextAttribute");
    return AddItem(FindSearchItemClass(name), 1, -1);
}

void TqorSearch::PrepareItem(TCustomSearchItem& item) {
    item.SetTag(-1);
    const TSearchItemClass* description = FindSearchItemClass(QStringLiteral("TqorSearchDescriptionItem"));
    if (description && item.ItemClass()->InheritsFrom(description) && GetObjectKind() == skDocument)
        item.SetTag(0);
}

void TqorSearch::ItemsLoaded() {
    std::vector<TCustomSearchItem*> scopes;
    for (TCustomSearchItem* item : Items().Items())
        if (item->ItemClass()->InheritsFrom(TqorSearchClassifierItem::StaticClass()))
            scopes.push_back(item);
    if (scopes.size() > 1)
        RaiseBadStructure();
    TCustomSearchItem* scope =
        scopes.empty() ? AddItem(TqorSearchClassifierItem::StaticClass(), 0, -1) : scopes.front();
    MoveItem(scope, 0);
}
