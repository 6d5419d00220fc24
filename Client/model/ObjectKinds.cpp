/*
 * Builds tables of object kinds from a fixed row list and answers lookups by position, class name
 * or expression name, and questions about flags and captions. A table creates its entries in its
 * constructor, and each entry puts itself into the owner's items_, which then owns it. Names are
 * resolved through the owner's type information at each call, so replacing that information
 * changes what FindByName matches without rebuilding the entries. Captions come from a separate
 * list and depend on neither a table nor its flags.
 */
#include "Client/model/ObjectKinds.h"

#include "Client/base/Localization.h"
#include "platform/objectsystem/model/Model.h"

#include <array>
#include <utility>

namespace {

// The three bits together, 1 | 2 | 4 = 7.
constexpr uint8_t kStandard = TAPIClass::afVisible | TAPIClass::afAvailable | TAPIClass::afCreatable;
// Only bit 4: such a kind can be created but is neither listed nor offered for choice.
constexpr uint8_t kCreatableOnly = TAPIClass::afCreatable;

struct KindRow {
    const char* className;
    uint8_t flags;
};

// The kinds in the order automation clients see them.
constexpr std::array<KindRow, 31> kKinds{{
    {"Material", kStandard},
    {"MaterialGroup", kStandard},
    {"Shape", kStandard},
    {"ShapeGroup", kStandard},
    {"Processing", kStandard},
    {"ProcessingGroup", kStandard},
    {"Sortament", kStandard},
    {"SortamentGroup", kStandard},
    {"SortamentEx", kStandard},
    {"GOST_Mat", kStandard},
    {"GOST_SORT", kStandard},
    {"GOST_TU", kStandard},
    {"GostMatGroup", kStandard},
    {"GostSortGroup", kStandard},
    {"GostTUGroup", kStandard},
    {"ClassificationLeaf", kStandard},
    {"ClassificationNode", kStandard},
    {"Context", kStandard},
    {"ContextGroup", kStandard},
    {"PropDef", kStandard},
    {"PropDefGroup", kStandard},
    {"CoatingEx", kStandard},
    {"CoatingGroup", kStandard},
    {"Supplier", kStandard},
    {"SupplierGroup", kStandard},
    {"GOST", kCreatableOnly},
    {"SortamentMaterial", kCreatableOnly},
    {"TypoSizeValue", kCreatableOnly},
    {"PropDefEnumItem", kCreatableOnly},
    {"PropValue", kCreatableOnly},
    {"Substitution", kCreatableOnly},
}};

// The class name is compared as Latin-1, while the caption holds Cyrillic and has to be decoded as
// UTF-8; CaptionOf does both.
struct CaptionRow {
    const char* className;
    const char* caption;
};

const CaptionRow kCaptions[] = {
    {"Material", "Материал"},
    {"MaterialGroup", "Группа материалов"},
    {"Shape", "Форма"},
    {"ShapeGroup", "Группа форм"},
    {"Processing", "Обработка"},
    {"ProcessingGroup", "Группа обработок"},
    {"Sortament", "Сортамент"},
    {"SortamentGroup", "Группа сортаментов"},
    {"SortamentEx", "Экземпляр сортамента"},
    {"GOST_Mat", "Документ на материал"},
    {"GOST_SORT", "Документ на сортамент"},
    {"GOST_TU", "Документ на обработку"},
    {"GOST_Proxy", "Документ"},
    {"GOST", "Документ"},
    {"GostMatGroup", "Группа документов"},
    {"GostSortGroup", "Группа документов"},
    {"GostTUGroup", "Группа документов"},
    {"ClassificationLeaf", "Объект внешней классификации"},
    {"ClassificationNode", "Группа внешней классификации"},
    {"Context", "Контекст"},
    {"ContextGroup", "Группа контекстов"},
    {"PropDefDomain", "Область определения свойств"},
    {"PropDef", "Свойство"},
    {"PropDefEnumItem", "Значение перечислимого свойства"},
    {"PropDefGroup", "Группа свойств"},
    {"MeasurementEntity", "Измеряемая сущность"},
    {"MeasurementUnit", "Единица измерения"},
    {"Substitution", "Заменитель"},
    {"CompositePart", "Состав композита"},
    {"Coating", "Покрытие"},
    {"CoatingEx", "Экземпляры покрытий"},
    {"CoatingGroup", "Группа покрытий"},
    {"SupplierGroup", "Группа производителей/поставщиков"},
    {"Supplier", "Производитель/поставщик"},
    {"Gluing", "Склеиваемость"},
    {"Couple", "Пары материалов"},
};

// Number 0 gives bit 1, number 1 gives 2 and number 2 gives 4. Another number gives 0, an empty
// bit that SetFlag can set or clear without effect.
uint8_t FlagBit(int number) {
    return number >= 0 && number <= 2 ? uint8_t(1u << number) : 0;
}

// The code class name of a model class: "T" and the name with its first letter upper-cased.
QString CodeClassName(const QString& className) {
    if (className.isEmpty())
        return QStringLiteral("T");
    // The rest of the name keeps its case: "tmpCoatingEx" becomes "TTmpCoatingEx".
    return QStringLiteral("T") + className.left(1).toUpper() + className.mid(1);
}

// The match is exact and case-sensitive. A class without a row falls back to codeName, which
// passes through the localizer as well.
QString CaptionOf(const QString& className, const QString& codeName) {
    for (const CaptionRow& row : kCaptions) {
        if (className == QLatin1String(row.className))
            return LocalizeString(QString::fromUtf8(row.caption));
    }
    return LocalizeString(codeName);
}

} // namespace

// The owner holds the entry in a unique_ptr from here on, so an entry with an owner must come from
// new and must not be deleted by its creator. Without an owner it stays the creator's.
TAPIClass::TAPIClass(TAPIElements* owner, const QString& className, uint8_t flags)
    : owner_(owner), className_(className), flags_(flags) {
    if (owner_)
        owner_->items_.emplace_back(this);
}

QString TAPIClass::GetName() const {
    const QString name = ClassExpressionName(owner_ ? owner_->TypeInfo() : nullptr, className_);
    return name.isEmpty() ? className_ : name;
}

// Clearing number 1 in flags 7 gives 7 & ~2 = 5; the other bits keep their state.
void TAPIClass::SetFlag(int number, bool value) {
    const uint8_t bit = FlagBit(number);
    flags_ = value ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit);
}

TAPIElements::TAPIElements(std::shared_ptr<const osys::Model> typeInfo) : typeInfo_(std::move(typeInfo)) {
    items_.reserve(kKinds.size());
    for (const KindRow& row : kKinds)
        new TAPIClass(this, QString::fromLatin1(row.className), row.flags); // held by items_
}

// Runs the constructor again, so the new table has entries of its own that can be restricted
// freely, while the type information object is shared.
std::unique_ptr<TAPIElements> TAPIElements::CreateCopy(const TAPIElements& other) {
    return std::make_unique<TAPIElements>(other.typeInfo_);
}

TAPIClass* TAPIElements::GetItem(int index) const {
    return index >= 0 && index < GetCount() ? items_[size_t(index)].get() : nullptr;
}

TAPIClass* TAPIElements::FindByClass(const osys::ClassInfo* cls) const {
    return cls ? FindByClass(cls->name) : nullptr;
}

TAPIClass* TAPIElements::FindByClass(const QString& className) const {
    for (const auto& item : items_) {
        if (item->ClassName() == className)
            return item.get();
    }
    return nullptr;
}

// Each entry's name is resolved anew during the scan. An entry whose class has no expression name
// is matched by its model name.
TAPIClass* TAPIElements::FindByName(const QString& name) const {
    for (const auto& item : items_) {
        if (item->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

void TAPIElements::SetFlagAll(int number, bool value) {
    for (const auto& item : items_)
        item->SetFlag(number, value);
}

// An entry counts only with the whole mask: for mask 3, flags 7 count and flags 4 do not. A mask
// of 0 counts the whole table.
int TAPIElements::CountWithFlags(uint8_t mask) const {
    int count = 0;
    for (const auto& item : items_) {
        if ((item->Flags() & mask) == mask)
            ++count;
    }
    return count;
}

// Clearing the flag on every entry lifts the restriction instead of forbidding everything, so a
// caller that narrows the choice must leave at least one entry set. A fresh table is already
// restricted: "Material" is available, "GOST" is not, being creatable only.
bool TAPIElements::IsAvailable(const QString& className) const {
    if (CountWithFlags(TAPIClass::afAvailable) == 0)
        return true;
    const TAPIClass* item = FindByClass(className);
    return item && item->GetAvailable();
}

// A null class is looked up as an empty name, which no standard entry has, so it passes only while
// there is no restriction.
bool TAPIElements::IsAvailable(const osys::ClassInfo* cls) const {
    return IsAvailable(cls ? cls->name : QString());
}

QString ClassExpressionName(const osys::Model* typeInfo, const QString& className) {
    if (!typeInfo)
        return {};
    const osys::ClassInfo* cls = typeInfo->findClass(className);
    return cls ? cls->expressionName() : QString();
}

QString APIClassCaption(const osys::ClassInfo* cls) {
    if (!cls)
        return {};
    // The fallback is built from the expression name here, but from the model name with a raised
    // first letter in the text overload, so the two can differ for a class without a caption.
    return CaptionOf(cls->name, QStringLiteral("T") + cls->expressionName());
}

QString APIClassCaption(const QString& className) {
    return CaptionOf(className, CodeClassName(className));
}

TAPIElements& DefaultObjectKinds() {
    static TAPIElements table;
    return table;
}
