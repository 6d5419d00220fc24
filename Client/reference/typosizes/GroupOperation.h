// One change of the designation settings of a size, or of the auxiliary part, over many typo-size
// rows at once: a prefix, a suffix, showing or hiding. Each row's designation is built again.
#pragma once

#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/WeakObjectList.h"

#include <QList>
#include <QString>

class TPropDef;
class TSortament;
class TTypoSizeValue;

// The kinds, as the job parameter carries them.
enum TGroupOperationKind { gokPrefix = 0, gokSuffix = 1, gokShow = 2, gokHide = 3 };

// Run with ExecuteIndicator(job, kind): the progress window shows from 10 rows on. Rows deleted
// before their turn are passed over.
class TGroupOperationIndicator : public TIndicatorManager {
public:
    // def: the size whose values change; none for the auxiliary part (show and hide only). text: the
    // prefix or suffix.
    TGroupOperationIndicator(TSortament* sortament, TPropDef* def, const QList<TTypoSizeValue*>& rows,
                             const QString& text = {});

    QString GetCaption() override;
    int GetCount() override { return rows_.Count(); }
    void ExecuteItem(int index, bool& stop) override;
    int GetMinCountForWindow() override { return 10; }

    // The rows whose designation came out too long.
    int FailedCount() const { return failed_; }
    TSortament* Sortament() const { return sortament_; }

private:
    TSortament* sortament_;
    TPropDef* def_;
    TWeakObjectList rows_;
    QString text_;
    int failed_ = 0;
};

// The message after a run with failures; empty when none failed.
QString GroupOperationFailureText(int failed);

// What a kind's sub-menu offers: the sizes of the pattern's property fields (the auxiliary field
// aside), in field order, each once; prefix and suffix leave out text sizes (property type 2).
QList<TPropDef*> GroupOperationDefinitions(TSortament* sortament, int kind);
// Show and hide also offer the auxiliary part when it takes part in the designations.
bool GroupOperationOffersAuxiliary(TSortament* sortament, int kind);
