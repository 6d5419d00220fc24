/*
 * Applies one designation change to many typo-size rows and counts the rows whose designation
 * could not be built. The two functions at the end tell which sizes, and whether the auxiliary
 * part, can be offered for a kind; the choice then goes into the indicator as a definition, or as
 * null for the auxiliary part. The kind arrives as Param, which both the caption and the work on
 * each row read. After the run the failure count can be turned into a message.
 */
#include "Client/reference/typosizes/GroupOperation.h"

#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"

#include <algorithm>
#include <vector>

TGroupOperationIndicator::TGroupOperationIndicator(TSortament* sortament, TPropDef* def,
                                                   const QList<TTypoSizeValue*>& rows, const QString& text)
    : sortament_(sortament), def_(def), text_(text) {
    for (TTypoSizeValue* row : rows)
        rows_.Add(row);
}

// Text is localized with its placeholder and the name is spliced in by position: left(at) ends
// before the "%s" and mid(at + 2) resumes after it. A name such as D%s therefore appears
// unchanged. A translation without the placeholder is shown as it is.
QString TGroupOperationIndicator::GetCaption() {
    const QString name = def_ ? def_->GetName() : LocalizeString(QStringLiteral("Вспомогательное"));
    QString pattern;
    switch (Param) {
    case gokPrefix:
        pattern = QStringLiteral("Префикс для \"%s\"");
        break;
    case gokSuffix:
        pattern = QStringLiteral("Суффикс для \"%s\"");
        break;
    case gokShow:
        pattern = QStringLiteral("Показать \"%s\"");
        break;
    default:
        pattern = QStringLiteral("Спрятать \"%s\"");
        break;
    }
    // The name goes in as typed: a "%s" in it stays text.
    const QString localized = LocalizeString(pattern);
    const qsizetype at = localized.indexOf(QStringLiteral("%s"));
    return at < 0 ? localized : localized.left(at) + name + localized.mid(at + 2);
}

// The cast holds because the constructor fills the list with typo-size rows only. A row that is
// gone is skipped and does not count as failed.
void TGroupOperationIndicator::ExecuteItem(int index, bool&) {
    auto* row = static_cast<TTypoSizeValue*>(rows_.Alive(index));
    if (!row)
        return;
    if (def_) {
        if (TPropValue* value = row->GetOwnPropValueAnyContext(def_)) {
            switch (Param) {
            case gokPrefix:
                value->SetPrefix(text_);
                break;
            case gokSuffix:
                value->SetSuffix(text_);
                break;
            case gokShow:
                value->SetVisibleAtDesignation(true);
                break;
            case gokHide:
                value->SetVisibleAtDesignation(false);
                break;
            default:
                break;
            }
        }
    } else if (Param == gokShow || Param == gokHide) {
        row->SetHiddenVisibleAtDesignation(Param == gokShow);
    }
    // Runs even when the row has no value for the definition and nothing was set, so such a row
    // can still add to the failures.
    if (!row->EnsureValidDesignation())
        ++failed_;
}

QString GroupOperationFailureText(int failed) {
    if (failed <= 0)
        return {};
    return LocalizeString(QStringLiteral("Не сформировано обозначение для %d типоразмеров.\n"
                                         "Превышена допустимая длина обозначения."))
        .replace(QStringLiteral("%d"), QString::number(failed));
}

QList<TPropDef*> GroupOperationDefinitions(TSortament* sortament, int kind) {
    QList<TPropDef*> defs;
    TDesignationPattern* pattern = sortament ? sortament->GetDesignationPattern() : nullptr;
    if (!pattern)
        return defs;
    std::vector<TFieldDef*> fields;
    for (TFieldDef* field : pattern->GetFieldDef())
        if (field->GetPropDef() && field->GetFieldType() != 5)
            fields.push_back(field);
    // Sorting before removing duplicates puts a size at its lowest field number. Fields 3, 1, 2
    // with sizes A, B, A become B, A, A and yield B, A. Fields with equal numbers keep the
    // pattern's order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](TFieldDef* a, TFieldDef* b) { return a->GetNativeNumb() < b->GetNativeNumb(); });
    const bool textual = kind == gokPrefix || kind == gokSuffix;
    for (TFieldDef* field : fields) {
        TPropDef* def = field->GetPropDef();
        if (defs.contains(def) || (textual && def->GetPropType() == 2))
            continue;
        defs << def;
    }
    return defs;
}

bool GroupOperationOffersAuxiliary(TSortament* sortament, int kind) {
    return sortament && (kind == gokShow || kind == gokHide) && sortament->GetHiddenPresentAtDesignation();
}
