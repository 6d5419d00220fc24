/*
 * Keeps copies of value records in key order and writes them to a stream field by field.
 */
#include "Client/model/values/PropDefCommon.h"
#include "Client/base/DataStreams.h"
#include "Client/model/BusinessClasses.h"

#include <algorithm>

TPropValueRec* TPropValueRecList::AddRec(const TPropValueRec& rec) {
    // Each copy has its own heap block, so the returned pointer stays valid when later insertions
    // move the entries, until the list is cleared or destroyed. With keys "A" and "C" present, "b"
    // goes between them.
    auto copy = std::make_unique<TPropValueRec>(rec);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), rec.SortKey,
                                     [](const std::unique_ptr<TPropValueRec>& e, const QString& key) {
                                         return QString::compare(e->SortKey, key, Qt::CaseInsensitive) < 0;
                                     });
    return entries_.insert(at, std::move(copy))->get();
}

void WritePropValueRec(const TPropValueRec& rec, TDataStream& stream) {
    // A record without a definition writes nothing in its place and starts with the options.
    if (rec.PropDef)
        stream.WriteString(rec.PropDef->GetObjectID());
    stream.WriteInteger(rec.Options);
    stream.WriteInteger(rec.FormatType);
    // A format type outside 1 to 8, such as the initial 0, adds nothing after the type itself.
    // High, Low, Factor, the unit and the sort key are not written for any type.
    switch (rec.FormatType) {
    case 1:
    case 6:
        stream.WriteFloat(rec.Origin);
        break;
    case 2:
        stream.WriteFloat(rec.Min);
        stream.WriteFloat(rec.Max);
        break;
    case 3:
        stream.WriteFloat(rec.Origin);
        stream.WriteFloat(rec.Min);
        stream.WriteFloat(rec.Max);
        break;
    case 4:
    case 5:
    case 7:
    case 8:
        stream.WriteString(rec.Text);
        break;
    default:
        break;
    }
}

void WritePropValueRecList(const TPropValueRecList& list, TDataStream& stream) {
    // No count or separator is written, so an empty list leaves the stream untouched.
    for (int i = 0; i < list.Count(); ++i)
        WritePropValueRec(*list.GetRec(i), stream);
}
