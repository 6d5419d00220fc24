/*
 * Turns edits of a dialog row into changes of the assignment behind it, and supplies the captions
 * and texts of the designation columns. The three store functions share one path: an empty input
 * goes to clearValue, any other input becomes a TPropValueRec that goes to store, and number text
 * can also be refused on the way. Both helpers pass through EnsureOwnCoatingEx before they touch a
 * value, so the choice between changing an existing assignment and making a new one is taken
 * there. Nothing is kept between calls; each one asks the row again for its nearest assignment.
 */
#include "Client/tools/coatings/CoatingCells.h"

#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/tools/coatings/CoatingValueGrammar.h"
#include "Client/ui/TypoSizeRoutines.h"

#include <algorithm>

namespace {

// Clearing a cell on a row that only inherits would change the group's assignment for every
// material under it; the row's material takes its own copy first and the value goes from there.
void clearValue(TTmpCoatingEx* row, TFieldDef* field) {
    TCoatingEx* nearest = row->GetNearest();
    // With no assignment in reach there is no value to clear, and going on would create an empty
    // assignment as a side effect.
    if (!nearest)
        return;
    EnsureOwnCoatingEx(row)->DeletePropValue(field->GetPropDef(), nullptr);
}

void store(TTmpCoatingEx* row, TPropDef* propDef, const TPropValueRec& rec) {
    EnsureOwnCoatingEx(row)->EnsurePropValue(propDef, nullptr, rec, true);
}

} // namespace

TCoatingEx* EnsureOwnCoatingEx(TTmpCoatingEx* row) {
    TCoatingEx* nearest = row->GetNearest();
    if (nearest && !row->GetIsInherited())
        return nearest;
    auto* own = static_cast<TCoatingEx*>(row->space().create(QString::fromUtf8(TCoatingEx::ClassName)));
    own->SetEnumItem(row->GetEnumItem());
    own->SetLeftMember(row->GetLeftMember());
    // The two ends of the new assignment are the row's material on the left and the coating kind
    // on the right.
    own->SetRightMember(row->GetCoating());
    if (nearest)
        CopyPropValues(own, nearest->GetPropValue());
    return own;
}

void SetCoatingRowChecked(TTmpCoatingEx* row, bool checked) {
    if (checked) {
        EnsureOwnCoatingEx(row);
        return;
    }
    TCoatingEx* nearest = row->GetNearest();
    if (nearest && !row->GetIsInherited())
        nearest->deleteObject();
}

std::vector<TFieldDef*> CoatingDesignationColumns(TCoating* kind) {
    std::vector<TFieldDef*> columns;
    TDesignationPattern* pattern = kind ? kind->GetDesignationPattern() : nullptr;
    if (!pattern)
        return columns;
    std::vector<TPropDef*> seen;
    for (TFieldDef* field : pattern->GetFieldDefNativeOrdered()) {
        TPropDef* propDef = field->GetPropDef();
        // A pattern may use one property in several fields: fields with properties A, B, A give
        // two columns, and the first field of A supplies its unit and text.
        if (!propDef || std::find(seen.begin(), seen.end(), propDef) != seen.end())
            continue;
        seen.push_back(propDef);
        columns.push_back(field);
    }
    return columns;
}

QString CoatingColumnCaption(TFieldDef* field) {
    const QString name = field->GetPropDef()->GetName();
    TMeasurementUnit* unit = field->GetMeasurementUnit();
    if (unit && !unit->GetDesignation().isEmpty())
        return QStringLiteral("%1 (%2)").arg(name, unit->GetDesignation());
    return name;
}

QString CoatingCellText(TTmpCoatingEx* row, TFieldDef* field) {
    TCoatingEx* nearest = row->GetNearest();
    return nearest ? BuildFieldDefText(nearest, field, DesignationMode) : QString();
}

bool StoreCoatingNumber(TTmpCoatingEx* row, TFieldDef* field, const QString& text) {
    if (text.isEmpty()) {
        clearValue(row, field);
        return true;
    }
    TPropValueRec rec;
    // The text is read before store is called, so a refused text cannot leave a newly made
    // assignment behind.
    if (!ReadCoatingNumber(text, field->GetMeasurementUnit(), rec))
        return false;
    store(row, field->GetPropDef(), rec);
    return true;
}

void StoreCoatingText(TTmpCoatingEx* row, TFieldDef* field, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        clearValue(row, field);
        return;
    }
    TPropValueRec rec;
    rec.FormatType = 4;
    rec.Text = trimmed;
    store(row, field->GetPropDef(), rec);
}

void StoreCoatingItem(TTmpCoatingEx* row, TFieldDef* field, TPropDefEnumItem* item) {
    if (!item) {
        clearValue(row, field);
        return;
    }
    TPropValueRec rec;
    rec.FormatType = 5;
    rec.EnumItem = item;
    // The value goes under the item's own property, while clearing above uses the field's property
    // because there is no item to ask.
    store(row, item->GetPropDef(), rec);
}
