/*
 * Decides by owner kind which attribute items and field types a designation pattern offers, and
 * rebuilds the chain in which the pattern's fields are stored. The chain lives in each field's
 * basedOn, alignment and nativeNumb: reading turns it into four rows, and writing drops the old
 * links and markers before ChainLayout links the rows again. Default patterns and copies end in
 * the same chaining, so they get the shape of an edited layout. Fields must be attached to the
 * pattern before a save, which ignores fields the pattern does not hold.
 */
#include "Client/model/designations/DesignationEnvironment.h"

#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/designations/Designations.h"

#include <algorithm>
#include <set>

namespace {

// The attribute items of each kind, in the order the field editor lists them.
const std::vector<int>& KindItems(int kind) {
    // The lists are function statics, so the returned reference stays valid after the call.
    // Sortaments, coatings and unknown kinds share the empty one.
    static const std::vector<int> none;
    static const std::vector<int> technicalConditions{13, 15, 14, 6, 8, 9, 1, 4};
    static const std::vector<int> reports{2, 1, 3, 4, 5, 11, 15, 13, 12, 7, 6, 8, 9, 10, 14};
    switch (kind) {
    case TDesignationEnvironment::ekTechnicalConditions:
        return technicalConditions;
    case TDesignationEnvironment::ekReportWithMaterials:
    case TDesignationEnvironment::ekReport:
        return reports;
    default:
        return none;
    }
}

// Field type of the fraction marker, on which both storeys hang. Saving a layout deletes and
// remakes it, so no caller should keep a pointer to one.
constexpr int kMarker = 4;

std::vector<TFieldDef*> ByNativeNumb(const TFieldDefList& list) {
    std::vector<TFieldDef*> out(list.begin(), list.end());
    // Stable, so fields with equal numbers, as a damaged chain may have, keep the order of the
    // list.
    std::stable_sort(out.begin(), out.end(),
                     [](TFieldDef* a, TFieldDef* b) { return a->GetNativeNumb() < b->GetNativeNumb(); });
    return out;
}

// Chains the rows of fields already attached to the pattern (their basedOn cleared, no marker left):
// each row hangs on the one before it, the storeys on a new marker after the main line.
void ChainLayout(TDesignationPattern* pattern, const TDesignationLayout& layout) {
    // One counter runs over all the rows: main A and B, upper C and lower D get 0, 1, 2 and 3. The
    // marker takes no number.
    int n = 0;
    TFieldDef* previous = nullptr;
    auto place = [&n](TFieldDef* field, TFieldDef* basedOn, int alignment) {
        field->SetBasedOn(basedOn);
        field->SetAlignment(alignment);
        field->SetNativeNumb(n++);
    };
    for (TFieldDef* field : layout.main) {
        // Alignment 0 marks the start of the chain, 1 a field that follows its basedOn in the same
        // line.
        place(field, previous, previous ? 1 : 0);
        previous = field;
    }
    TFieldDef* marker = nullptr;
    if (!layout.upper.empty() || !layout.lower.empty()) {
        marker = static_cast<TFieldDef*>(pattern->space().create(QString::fromUtf8(TFieldDef::ClassName)));
        marker->SetFieldType(kMarker);
        marker->SetDesignationPattern(pattern);
        // With an empty main line previous is null, and the marker itself starts the chain with
        // alignment 0.
        marker->SetBasedOn(previous);
        marker->SetAlignment(previous ? 1 : 0);
        // Both storeys begin at the same marker, so only the alignment of their first field tells
        // them apart: 2 for upper, 3 for lower. Later fields follow their neighbour with 1.
        for (auto [row, first] : {std::pair{&layout.upper, 2}, std::pair{&layout.lower, 3}}) {
            TFieldDef* last = marker;
            for (TFieldDef* field : *row) {
                place(field, last, last == marker ? first : 1);
                last = field;
            }
        }
    }
    // Without a marker the right part continues the main line: a second field without basedOn would
    // make a second start the pattern's main line could not tell from the first.
    TFieldDef* last = marker ? marker : previous;
    // The first right field also hangs on the marker, but with alignment 1, which keeps it apart
    // from the storeys.
    for (TFieldDef* field : layout.right) {
        place(field, last, last ? 1 : 0);
        last = field;
    }
}

// The one field of a pattern whose layout came out empty.
void BlankField(TDesignationPattern* pattern) {
    auto* field = static_cast<TFieldDef*>(pattern->space().create(QString::fromUtf8(TFieldDef::ClassName)));
    field->SetDesignationPattern(pattern);
    field->SetAlignment(0);
    field->SetNativeNumb(0);
    field->SetNumb(0);
}

// A right part exists only beside storeys; without them its fields end the main line.
void FoldRightPart(TDesignationLayout& layout) {
    // Main [a] with right [b, c] and no storeys becomes main [a, b, c]. The right row is cleared
    // so its fields are not chained twice.
    if (layout.upper.empty() && layout.lower.empty()) {
        layout.main.insert(layout.main.end(), layout.right.begin(), layout.right.end());
        layout.right.clear();
    }
}

} // namespace

// ---- environment ----------------------------------------------------------------------------------

TDesignationEnvironment::~TDesignationEnvironment() = default;

// A null owner passes no cast and ends as ekOther. The kind of a report template follows its
// current flag, so an environment made earlier keeps the old kind when the flag changes.
int TDesignationEnvironment::KindOf(osys::Object* owner) {
    if (dynamic_cast<TGOST_TU*>(owner))
        return ekTechnicalConditions;
    if (dynamic_cast<TSortament*>(owner))
        return ekSortament;
    if (dynamic_cast<TCoating*>(owner))
        return ekCoating;
    if (auto* report = dynamic_cast<TReportTemplate*>(owner))
        return report->GetIncludeVodudorud() ? ekReportWithMaterials : ekReport;
    return ekOther;
}

std::unique_ptr<TDesignationEnvironment> TDesignationEnvironment::Create(osys::Object* owner) {
    return CreateForKind(KindOf(owner));
}

// An unknown kind still gives an environment, which keeps that number but has no items.
std::unique_ptr<TDesignationEnvironment> TDesignationEnvironment::CreateForKind(int kind) {
    auto environment = std::make_unique<TDesignationEnvironment>(kind);
    for (int id : KindItems(kind))
        environment->AddItem(std::make_unique<TFDAItem>(quint8(id)));
    return environment;
}

// The item stays owned by the environment; the pointer must not outlive it.
TFDAItem* TDesignationEnvironment::GetItem(int index) const {
    return index >= 0 && index < Count() ? items_[index].get() : nullptr;
}

// Nulls are dropped here, the only place that fills items_, so the loops over it need no check.
void TDesignationEnvironment::AddItem(std::unique_ptr<TFDAItem> item) {
    if (item)
        items_.push_back(std::move(item));
}

void TDesignationEnvironment::FillStrings(std::vector<std::pair<QString, TFDAItem*>>& list) const {
    list.clear();
    for (const auto& item : items_)
        list.emplace_back(item->GetItemCaption(), item.get());
}

int TDesignationEnvironment::IndexOfExpression(const QString& expression) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i]->GetExpression().compare(expression, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Type 0, the attribute field, is allowed for just the kinds whose KindItems list is not empty.
// Types 1 and 3 are open to every kind but ekOther.
bool IsFieldTypeAllowed(int kind, int fieldType) {
    switch (fieldType) {
    case 0:
        return kind == 1 || kind == 4 || kind == 5;
    case 1:
    case 3:
        return kind >= 1 && kind <= 5;
    case 2:
        return kind == 1;
    case 5:
        return kind == 2;
    default:
        return false;
    }
}

bool AreStoreysForbidden(int kind) {
    return kind != TDesignationEnvironment::ekTechnicalConditions;
}

// ---- upkeep ---------------------------------------------------------------------------------------

TDesignationPattern* EnsureDesignationPattern(TPropHavingObject* object) {
    if (!object)
        return nullptr;
    // An existing pattern is returned untouched; only a new one is marked for recalculation.
    if (TDesignationPattern* pattern = object->GetDesignationPattern())
        return pattern;
    auto* pattern = static_cast<TDesignationPattern*>(
        object->space().create(QString::fromUtf8(TDesignationPattern::ClassName)));
    pattern->SetOwner(object);
    pattern->needRecalculateDesignations = true;
    return pattern;
}

bool IsUnsetDesignationPattern(TDesignationPattern* pattern) {
    if (!pattern)
        return true;
    const QString placeholder = LocalizeString(QStringLiteral("Не настроен шаблон"));
    // A single field that is not skipped makes the pattern count as set up; a pattern without
    // fields counts as unset.
    for (TFieldDef* field : pattern->GetFieldDef()) {
        const int type = field->GetFieldType();
        if (type == kMarker || type == 5)
            continue;
        // Blanks are trimmed only for the empty test; the placeholder has to match exactly.
        if (type == 3 &&
            (field->GetExpression().trimmed().isEmpty() || field->GetExpression() == placeholder))
            continue;
        return false;
    }
    return true;
}

// Both ways out on an unsuitable owner or an empty sortament come before any field is made or
// deleted, so an answer of false leaves the pattern as it was.
bool MakeDefaultDesignationPattern(TPropHavingObject* owner) {
    TDesignationPattern* pattern = owner ? owner->GetDesignationPattern() : nullptr;
    if (!pattern || !IsUnsetDesignationPattern(pattern))
        return false;
    TDesignationLayout layout;
    std::vector<TFieldDef*> made;
    auto field = [&](int type, const QString& expression, const QString& prefix) {
        auto* f = static_cast<TFieldDef*>(owner->space().create(QString::fromUtf8(TFieldDef::ClassName)));
        // Attached at once, because the save at the end keeps only fields that the pattern holds.
        f->SetDesignationPattern(pattern);
        f->SetFieldType(type);
        f->SetExpression(expression);
        f->SetPrefix(prefix);
        made.push_back(f);
        return f;
    };
    auto attribute = [&](int id, const char* prefix) {
        return field(0, QString::number(id), QString::fromUtf8(prefix));
    };
    if (auto* sortament = dynamic_cast<TSortament*>(owner)) {
        for (TPropDef* def : sortament->GetPropDef()) {
            // The first field has no prefix, each later one "х", so sizes 20 and 30 read 20х30.
            TFieldDef* f = field(1, QString(), layout.main.empty() ? QString() : QStringLiteral("х"));
            f->SetPropDef(def);
            if (def->GetPropType() == 0)
                f->SetMeasurementUnit(DefaultDisplayUnit(def->GetMeasurementEntity()));
            layout.main.push_back(f);
        }
        if (layout.main.empty())
            return false;
        const QString placeholder = LocalizeString(QStringLiteral("Не настроен шаблон"));
        // Only rows still holding the placeholder are cleared; a row with other text keeps it.
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
            if (row->GetHidden() == placeholder)
                row->SetHidden(QString());
    } else if (dynamic_cast<TGOST_TU*>(owner)) {
        // "Круг 20 ГОСТ 2590-2006" over "Сталь 20 ГОСТ 1050-2013".
        layout.upper = {attribute(9, ""), attribute(13, " "), attribute(8, " ")};
        layout.lower = {attribute(1, ""), attribute(14, " ")};
    } else {
        return false;
    }
    // Walks a copy of the list, so the deletions cannot disturb the loop. The old fields must go
    // before the save, which would otherwise append them to the main line as fields the layout
    // misses.
    for (TFieldDef* old : TFieldDefList(pattern->GetFieldDef()))
        if (std::find(made.begin(), made.end(), old) == made.end())
            old->deleteObject();
    SaveDesignationPatternLayout(pattern, layout);
    pattern->needRecalculateDesignations = true;
    return true;
}

TDesignationLayout DesignationPatternLayout(TDesignationPattern* pattern) {
    TDesignationLayout layout;
    if (!pattern)
        return layout;
    layout.main = ByNativeNumb(pattern->GetLeftSequence());
    layout.upper = ByNativeNumb(pattern->GetTopSequence());
    layout.lower = ByNativeNumb(pattern->GetBottomSequence());
    layout.right = ByNativeNumb(pattern->GetRightSequence());
    FoldRightPart(layout);
    // Collects what the four rows already show, so that the loop below adds just the fields a
    // damaged chain has lost.
    std::set<TFieldDef*> shown;
    for (const auto* row : {&layout.main, &layout.upper, &layout.lower, &layout.right})
        shown.insert(row->begin(), row->end());
    for (TFieldDef* field : ByNativeNumb(pattern->GetFieldDef()))
        if (field->GetFieldType() != kMarker && !shown.count(field))
            layout.main.push_back(field);
    return layout;
}

void SaveDesignationPatternLayout(TDesignationPattern* pattern, const TDesignationLayout& given) {
    if (!pattern)
        return;
    // Every marker goes, not only the last: a damaged chain with two would keep a second start.
    for (TFieldDef* field : TFieldDefList(pattern->GetFieldDef()))
        if (field->GetFieldType() == kMarker)
            field->deleteObject();
    TDesignationLayout layout;
    std::set<TFieldDef*> placed;
    // Read after the markers are deleted, so none can slip into the rows as a leftover field.
    const TFieldDefList fields = pattern->GetFieldDef();
    // Skips nulls, fields of other patterns and repeats. A field given twice stays where it is met
    // first, in the order main, upper, lower, right.
    auto keep = [&](const std::vector<TFieldDef*>& from, std::vector<TFieldDef*>& to) {
        for (TFieldDef* field : from)
            if (field && fields.Includes(field) && placed.insert(field).second)
                to.push_back(field);
    };
    keep(given.main, layout.main);
    keep(given.upper, layout.upper);
    keep(given.lower, layout.lower);
    keep(given.right, layout.right);
    // Has to follow the filtering, which may itself have emptied the storeys.
    FoldRightPart(layout);
    for (TFieldDef* field : ByNativeNumb(fields))
        if (!placed.count(field))
            layout.main.push_back(field);
    // ChainLayout expects unlinked fields; otherwise an old successor could hang beside a new one
    // while the rows are being linked.
    for (TFieldDef* field : fields)
        field->SetBasedOn(nullptr);
    if (fields.IsEmpty()) {
        BlankField(pattern);
        return;
    }
    ChainLayout(pattern, layout);
}

void CopyDesignationPattern(TDesignationPattern* source, TDesignationPattern* target) {
    if (!source || !target || source == target)
        return;
    // The list is read anew after each deletion, so no stale list or index is used.
    for (TFieldDefList fields = target->GetFieldDef(); !fields.IsEmpty(); fields = target->GetFieldDef())
        fields[0]->deleteObject();
    // The source's rows as the editor reads them, so a damaged source is copied sound.
    TDesignationLayout layout = DesignationPatternLayout(source);
    bool any = false;
    // Each row entry is replaced, by reference, with its copy, so the chaining below links the
    // target's fields and leaves the source's alone.
    for (auto* row : {&layout.main, &layout.upper, &layout.lower, &layout.right})
        for (TFieldDef*& field : *row) {
            TFieldDef* copy = TFieldDef::CreateFrom(field);
            copy->SetDesignationPattern(target);
            // A copy must not stay hung on a field of the source pattern.
            copy->SetBasedOn(nullptr);
            field = copy;
            any = true;
        }
    // Stays false when the source has no fields besides markers; the target then still gets its
    // one blank field.
    if (any)
        ChainLayout(target, layout);
    else
        BlankField(target);
    target->SetDeleteLeadingPrefix(source->GetDeleteLeadingPrefix());
    target->SetHideEmptySizes(source->GetHideEmptySizes());
}

QString CanCopyDesignationPattern(osys::Object* source, osys::Object* target) {
    auto* from = dynamic_cast<TPropHavingObject*>(source);
    auto* to = dynamic_cast<TPropHavingObject*>(target);
    // The exact classes must match: typeid refuses even a class derived from the other.
    if (!from || !to || typeid(*from) != typeid(*to))
        return LocalizeString(QStringLiteral("Несовместимые типы шаблонов обозначений!"));
    // The first test for a pattern matters: without it two owners that both lack one would compare
    // equal and be refused as the same.
    if (from == to ||
        (from->GetDesignationPattern() && from->GetDesignationPattern() == to->GetDesignationPattern()))
        return LocalizeString(QStringLiteral("Нельзя копировать шаблон обозначения сам в себя!"));
    if (auto* sortament = dynamic_cast<TSortament*>(to)) {
        TDesignationPattern* pattern = from->GetDesignationPattern();
        const TPropDefList available = sortament->GetPropDef();
        // Every property a source field refers to must be among the target sortament's own
        // definitions. Fields without a property pass, as does a source without a pattern.
        if (pattern)
            for (TFieldDef* field : pattern->GetFieldDef())
                if (TPropDef* def = field->GetPropDef(); def && !available.Includes(def))
                    return LocalizeString(QStringLiteral("Отсутствует требуемый набор свойств!"));
    }
    return {};
}
