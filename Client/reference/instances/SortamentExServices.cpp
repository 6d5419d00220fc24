/*
 * Judges whether two instances have the same content by hashing their designation values, and
 * writes an instance's details into the event journal. The duplicate search runs the hash over the
 * other instances of the same pair, and installing it hands that search to a program-wide hook.
 * Nothing is kept between calls, so each search hashes the values afresh.
 */
#include "Client/reference/instances/SortamentExServices.h"

#include "Client/base/DataStreams.h"
#include "Client/base/SaveFailure.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/ClipBoard.h"

uint64_t SortamentExValuesHash(TSortamentEx* instance) {
    TDataStream stream;
    if (!instance)
        return stream.GetHash();
    TPropValueRecList records;
    // Counts only the values that reach the list, so a skipped one leaves no gap. Padding to eight
    // digits makes text order match number order: 00000002 comes before 00000010, while a plain 10
    // would sort before 2.
    int position = 0;
    for (TPropValue* value : instance->GetDesignationPropValue()) {
        if (!value)
            continue;
        TPropValueRec rec;
        try {
            // The defaults go in first, so that what the value itself saves is laid over them.
            if (TPropDef* def = value->GetPropDef())
                def->PrepareDefaultRecord(rec);
            value->SaveToRecord(rec);
            PropValueToText(value, nullptr, false, rec.Text);
        } catch (const std::exception& e) {
            // The database's refusal is no answer of this kind: it goes up to be told.
            if (IsDatabaseError(e))
                throw;
            // A value whose text cannot be made does not take part.
            continue;
        }
        // The list keeps its records by key: the position keeps the values' own order.
        rec.SortKey = QStringLiteral("%1").arg(position++, 8, 10, QLatin1Char('0'));
        records.AddRec(rec);
    }
    WritePropValueRecList(records, stream);
    return stream.GetHash();
}

TSortamentEx* FindSortamentExDuplicate(TSortamentEx* instance) {
    TSortamentMaterial* pair = instance ? instance->GetSortamentMaterial() : nullptr;
    if (!pair)
        return nullptr;
    const uint64_t hash = SortamentExValuesHash(instance);
    for (TSortamentEx* other : pair->GetSortamentEx()) {
        if (!other || other == instance || other->isDeleted())
            continue;
        // The typo-size is compared first, so values are hashed only for instances on the same
        // one. Two instances without a typo-size also match here.
        if (other->GetTypoSizeValue() == instance->GetTypoSizeValue() && SortamentExValuesHash(other) == hash)
            return other;
    }
    return nullptr;
}

void WriteSortamentExEvent(TSortamentEx* instance, TEventJournalManager* journalManager) {
    if (!instance || !journalManager)
        return;
    TEventRecord record;
    record.Kind = GetRightsElementID(instance->classInfo());
    record.Code = 3;
    record.Object = instance->GetDisplayValue();
    // The same details text as the instance's change records.
    TEventJournalManager scratch(nullptr);
    // The listener is made only for its text and gets a journal of its own; the record goes to the
    // caller's journal below.
    TSortamentExUpdatesListener details(scratch, false, false);
    record.Details = details.DetailsText(instance);
    journalManager->Write(record);
}

void InstallSortamentExServices() {
    SetFindDuplicateSortamentEx([](TSortamentEx* instance) { return FindSortamentExDuplicate(instance); });
}
