// The content model's half that turns a class node into a chosen instance: its size tables, derived
// data, attribute types and methods, the location strings read back, and the moves and usage marks
// that follow an instance.

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TypesManager.h"

#include <QSet>
#include <algorithm>

namespace ent = nvserver::entity;

namespace {

// Closes each item of the free-value text, which FillParamsFromLocation writes as ort number,
// column number and value. Value 50 for column 2 of ort 0 gives "0^%&2^%&50^%&". The last item is
// closed too, so a split leaves an empty tail that ReGetWholePartClass has to allow for.
const QString freeValueEnd = QStringLiteral("^%&");

TRequestNode requestNode(const TAbstractPartNode& node) {
    return {node.OID(), node.MethodCode2D(), node.MethodCode3D()};
}

// Index and value pairs in the holder's own attribute order; without a holder the list is empty,
// so callers need no null check.
TIndexedValues holderValues(const TInstanceHolder* holder) {
    TIndexedValues values;
    if (holder)
        for (int i = 0; i < holder->AttrCount(); ++i)
            values.append({holder->GetAttribute(i)->Index(), holder->GetAttribute(i)->Value()});
    return values;
}

// The part of the holder a request needs, copied by value. GetDerived passes the copy to the
// server call and reads the designation back from it, so the holder itself changes only when
// GetDerived writes the answer back.
TRequestHolder requestHolder(const TInstanceHolder* holder) {
    TRequestHolder request;
    request.Attributes = holderValues(holder);
    if (holder) {
        request.BigLocation = holder->BigLocation();
        request.Designation = holder->Designation();
    }
    return request;
}

// Every ort and column of the key arguments whose column takes a free value.
template <class F> void forEachFreeColumn(const TKeyArguments* keys, F&& f) {
    // A node without key arguments has no free columns: nothing is visited and no error is raised.
    if (!keys)
        return;
    for (int i = 0; i < keys->Ortcount(); ++i) {
        const TOrt* ort = keys->GetOrt(i);
        // The type code is a set of bits, so a column that is also of another kind still counts as
        // free; comparing for equality would lose it.
        for (int j = 0; j < ort->ColCount(); ++j)
            if (ort->GetTypeCode(j) & colkind::FreeValue)
                f(i, j, *ort);
    }
}

// The free value of a column as the location gives it; "C_VALUE_MISSED" when it gives none.
QString freeValueFromLocation(const TLocationParser& parser, const TKeyArguments& keys, const TOrt& ort,
                              int column) {
    // How a column is looked up depends on the location's form: by position, by ort and column
    // name, or by column identifier. The result is compared with the missed mark by
    // FillParamsFromLocation, so every branch must answer with a text.
    switch (parser.LocType()) {
    case loctype::Big:
    case loctype::KTE:
        return parser.AttrValueByInLocIndex(ort.GetColIndex(column).toInt());
    case loctype::Favorite:
        return parser.FavValue(ort.Name(), ort.GetColName(column));
    case loctype::New:
        return parser.AttrValueByID(ort.GetColID(column));
    case loctype::Short: {
        // The short form leaves the presentation columns out: a position counts only the others.
        const int k = ort.GetColIndex(column).toInt();
        // Counts the presentation columns that stand before position k, across all orts and not
        // just the column's own. For k = 5 with presentation columns at 2 and 4, two are left out
        // and the value is the third field, 5 - 2 = 3.
        int before = 0;
        for (int i = 0; i < keys.Ortcount(); ++i)
            for (int j = 0; j < keys.GetOrt(i)->ColCount(); ++j)
                if ((keys.GetOrt(i)->GetTypeCode(j) & colkind::Presentation) &&
                    keys.GetOrt(i)->GetColIndex(j).toInt() < k)
                    ++before;
        return parser.AttrValueByInLocIndex(k - before);
    }
    // An unknown form is logged and treated as a missing value, so the column drops out of the
    // free-value text instead of stopping the whole fill.
    default:
        LogWarningTo(QStringLiteral("GetAllFreeValuesFromLocation: UnknownLocType(%1) Ignored.")
                         .arg(parser.LocType()));
        return locmark::ValueMissed;
    }
}

// Copies the location's values into the holder's attributes but selects no table row;
// SetPTSelectedRowFromAttrs does that afterwards from these values. Except for favourites, an
// attribute for which the location has an empty field keeps the value it had.
void setAttributeValues(TInstanceHolder& holder, const TLocationParser& parser, const TKeyArguments* keys) {
    switch (parser.LocType()) {
    case loctype::Big:
    case loctype::KTE:
        // Positions are 1-based, hence the start at 1 and the inclusive end. An empty field or a
        // positioning mark is passed over, yet its position still counts, so the later fields stay
        // matched to their attributes.
        for (int k = 1; k <= parser.Fields().size(); ++k) {
            const QString field = parser.AttrValueByInLocIndex(k);
            if (field.isEmpty() || field == locmark::PositioningParam)
                continue;
            // The first position without an attribute ends the loop; fields after it are not used.
            TAttribute* a = holder.GetAttributeI(k);
            if (!a)
                break;
            a->SetValue(field);
        }
        break;
    case loctype::Favorite:
        if (keys)
            for (int i = 0; i < keys->Ortcount(); ++i) {
                // Favourites name their values, so an attribute must match in both ort name and
                // column name; the same column name may occur in two orts. The first match ends
                // the search for that column.
                const TOrt* ort = keys->GetOrt(i);
                for (int j = 0; j < ort->ColCount(); ++j)
                    for (int n = 0; n < holder.AttrCount(); ++n) {
                        TAttribute* a = holder.GetAttribute(n);
                        if (a->OrtName() == ort->Name() && a->InternalName() == ort->GetColName(j)) {
                            a->SetValue(parser.FavValue(ort->Name(), ort->GetColName(j)));
                            break;
                        }
                    }
            }
        break;
    case loctype::New:
        for (int n = 0; n < holder.AttrCount(); ++n) {
            TAttribute* a = holder.GetAttribute(n);
            // Matching is by attribute code, so neither the order of the attributes nor that of
            // the values in the location matters here.
            const QString value = parser.AttrValueByID(a->AttrCode());
            if (!value.isEmpty())
                a->SetValue(value);
        }
        break;
    case loctype::Short: {
        // The short form is purely positional and leaves presentation attributes out, so the
        // fields are matched to the remaining attributes in index order. With indexes 1, 2
        // (presentation) and 4, the first field goes to 1 and the second to 4. An index that is
        // not a number reads as 0 and is left out by the lower bound.
        QList<TAttribute*> ordered;
        for (int n = 0; n < holder.AttrCount(); ++n)
            if (!holder.GetAttribute(n)->IsPresentation() && holder.GetAttribute(n)->Index().toInt() >= 1)
                ordered.append(holder.GetAttribute(n));
        // Sorted as numbers, since as texts "10" would come before "2". Attributes with equal
        // indexes stay in holder order.
        std::stable_sort(ordered.begin(), ordered.end(), [](const TAttribute* a, const TAttribute* b) {
            return a->Index().toInt() < b->Index().toInt();
        });
        int next = 0;
        for (const QString& field : parser.Fields()) {
            if (next >= ordered.size())
                break;
            if (!field.isEmpty() && field != locmark::PositioningParam)
                ordered[next]->SetValue(field);
            // Advances for a skipped field as well: an empty field still takes up its attribute's
            // place.
            ++next;
        }
        break;
    }
    default:
        break;
    }
}

// The standard's designation written in a class name: from "ГОСТ" (else "ОСТ", else the start) up to a
// blank or "(", the first blank after a copied character taken along.
QString designationFromName(const QString& name) {
    // "ГОСТ" has to be looked for first, because it contains "ОСТ": the other way round, "ГОСТ
    // 7798" would be cut to start at its second letter.
    qsizetype start = name.indexOf(QStringLiteral("ГОСТ"));
    if (start < 0)
        start = name.indexOf(QStringLiteral("ОСТ"));
    if (start < 0)
        start = 0;
    QString out;
    bool blankTaken = false;
    for (qsizetype i = start; i < name.size(); ++i) {
        if (name[i] == ' ' || name[i] == '(')
            break;
        out += name[i];
        // One blank is let through so that the standard's number stays with its prefix. "Болт ГОСТ
        // 7798-70 (исп. 2)" starts at "ГОСТ", takes the blank after it, and stops at the blank
        // before the bracket, giving "ГОСТ 7798-70".
        if (!blankTaken && i + 1 < name.size() && name[i + 1] == ' ') {
            out += ' ';
            blankTaken = true;
            // Steps over the blank just copied; otherwise the next round would meet it and end the
            // text after the prefix.
            ++i;
        }
    }
    return out;
}

} // namespace

// Works in two stages with different outcomes on failure. While the reply is fetched and its
// tables are parsed, a failure leaves the node's contents alone; once the new key arguments are in
// place, a failure to build the holder clears the node's instances instead. Callers must therefore
// fetch the holder again after a false result.
bool TContent::GetPartClass(TAbstractPartNode* absN, TVXSystemState& State) {
    if (!absN)
        return false;
    try {
        TPartClassData data;
        if (!ServerOf(State).GetPartClass(CategoriesFilter(), PreFilter(), State.DocumentID(),
                                          requestNode(*absN), data))
            return false;
        // Every ort is read before the node changes: a refused table leaves the node as it was.
        std::unique_ptr<TKeyArguments> keys;
        // A reply may come without key arguments. That is not an error: the pointer stays empty
        // and no new tables are set on the node.
        if (data.KeyArguments) {
            keys = std::make_unique<TKeyArguments>();
            for (const TOrtText& ort : std::as_const(*data.KeyArguments))
                keys->AddOrt(ort.NameText, ort.TableText);
        }
        absN->FreeFT();
        if (keys)
            absN->SetKeyArguments(std::move(keys));
        if (data.ResetDerivedData)
            absN->SetDerivedData(std::make_unique<TDerivedData>());
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetPartClass(%1): %2").arg(absN->OID(), ExceptionMessage(e)));
        return false;
    }
    try {
        // Both paths hand over the current prefilter, the value InstantizeNode later compares to
        // decide whether the tables are still good.
        if (TInstanceHolder* holder = absN->InstanceHolder())
            holder->ReInit(absN, &State, PreFilter());
        else
            absN->SetInstanceHolder(std::make_unique<TInstanceHolder>(absN, &State, PreFilter()));
    } catch (const std::exception& e) {
        // No holder is better than one that does not match the key arguments; the too large tables
        // are dropped with it.
        absN->ClearInstances();
        LogWarningTo(QStringLiteral("ERROR IN CreateInstHolder: %1  Prefilter: %2  %3")
                         .arg(absN->OID(), PreFilter(), ExceptionMessage(e)));
        return false;
    }
    return true;
}

// The usual entry before a node's holder is used. When the holder still fits the document and
// prefilter, it answers true without asking the server, so calling it repeatedly is cheap.
bool TContent::InstantizeNode(TAbstractPartNode* absN, TVXSystemState& State, bool Force) {
    if (!absN)
        return false;
    const TInstanceHolder* holder = absN->InstanceHolder();
    const bool needsLoading = !holder || holder->DocID() != State.DocumentID() ||
                              (absN->NodeType() != nodetype::KTEClass && holder->Prefilter() != PreFilter());
    if (!Force && !needsLoading)
        return true;
    LogEventTo(QStringLiteral("Instantation: %1   Prefilter=%2").arg(absN->InternalName(), PreFilter()));
    if (!GetPartClass(absN, State))
        return false;
    // These steps need the holder that GetPartClass has just built and return false without one.
    // They run in this order and the first failure skips the rest.
    return GetDerived(absN, State) && GetExtraValuedParams(absN, State) && GetAttrTypes(absN, State);
}

bool TContent::GetDerived(TAbstractPartNode* absN, TVXSystemState& State) {
    if (!absN || !absN->InstanceHolder())
        return false;
    try {
        TInstanceHolder* holder = absN->InstanceHolder();
        // The node may have no derived data yet; an empty object is made so that the reply has
        // somewhere to go, and the request then carries no attributes.
        if (!absN->DerivedData())
            absN->SetDerivedData(std::make_unique<TDerivedData>());
        TDerivedData* derived = absN->DerivedData();
        // Used in both directions: it takes the present derived values to the server and brings
        // the new ones back.
        TDerivedValues values;
        values.DerLocation = derived->DerLocation();
        for (int i = 0; i < derived->AttrCount(); ++i) {
            const TAttribute* a = derived->GetAttribute(i);
            values.Attributes.append({a->InternalName(), a->AttrCode(), a->Value()});
        }
        TRequestHolder request = requestHolder(holder);
        bool finished = false;
        // The reply must be read whole; the request's finished flag is set after a failure too.
        if (!ServerOf(State).GetDerivedData(absN->OID(), requestNode(*absN).MethodCodeFor(State.DocumentID()),
                                            PreFilter(), request, values, finished))
            return false;
        // Stored by position, so the attributes must be taken in the order of the reply. Nothing
        // of the derived data changes before the reply is known to be whole.
        for (int i = 0; i < values.Attributes.size(); ++i)
            derived->SetIndexAttrProps(i, values.Attributes[i].Name, values.Attributes[i].Value,
                                       values.Attributes[i].Code);
        derived->SetDerLocation(values.DerLocation);
        holder->SetDesignation(request.Designation);
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN -getDerivedData: ") + ExceptionMessage(e));
        return false;
    }
}

bool TContent::GetAttrTypes(TAbstractPartNode* absN, TVXSystemState& State) {
    if (!absN || !absN->InstanceHolder())
        return false;
    try {
        TInstanceHolder* holder = absN->InstanceHolder();
        THookParameters parameters;
        if (!ServerOf(State).GetAttrTypes(requestNode(*absN).MethodCodeFor(State.DocumentID()), absN->OID(),
                                          requestHolder(holder), State.DocumentID(), PreFilter(), parameters))
            return false;
        // The reply may name several product types and several attribute-type texts; they are
        // handed to the holder one after another, in reply order.
        for (const QString& type : std::as_const(parameters.ProductTypes))
            holder->SetPartType(type);
        for (const QString& types : std::as_const(parameters.AttrTypes))
            holder->SetAttrTypes(types);
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetAttrTypes: ") + ExceptionMessage(e));
        return false;
    }
}

bool TContent::GetAttrTypes(const QString& AOID, TVXSystemState& State) {
    // An unknown identifier and a node that is not a part both become null in the cast, which the
    // other overload answers with false.
    return GetAttrTypes(dynamic_cast<TAbstractPartNode*>(GetNodeByOID(AOID)), State);
}

bool TContent::GetExtraValuedParams(TAbstractPartNode* absN, TVXSystemState& State) {
    if (!absN || !absN->InstanceHolder())
        return false;
    try {
        TInstanceHolder* holder = absN->InstanceHolder();
        // Read once and used for both the request and the stored parameters, so the parameters
        // record the very instance they were fetched for.
        const QString location = holder->SmallLocation();
        // Filled apart from the holder and handed over last: if the request or Fill raises, the
        // holder keeps the parameters it had.
        auto params = std::make_unique<TExtraValuedParams>();
        params->Fill(ServerOf(State).GetExtraValuedParams(location));
        params->Location = location;
        holder->SetExtraValuedParams(std::move(params));
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetExtraValuedParams: ") + ExceptionMessage(e));
        return false;
    }
}

bool TContent::ReGetOrt(TAbstractPartNode* absN, TParamTable* APT, TVXSystemState& State, int AnOrtNumber) {
    try {
        TKeyArguments* keys = absN ? absN->KeyArguments() : nullptr;
        // Wrong arguments are raised inside the try block, so they end like a server failure:
        // logged and answered with false. The number is 0-based and must be below the ort count.
        if (!keys || !APT || AnOrtNumber < 0 || AnOrtNumber >= keys->Ortcount())
            throw std::runtime_error(
                QStringLiteral("нет таблицы с номером %1").arg(AnOrtNumber).toStdString());
        TOrt* ort = keys->GetOrt(AnOrtNumber);
        TIndexedValues freeValues;
        // Pairs the column's identifier, which the server is given, with the value in the
        // parameter table's filter, which is found by the column's name.
        for (int j = 0; j < ort->ColCount(); ++j)
            if (ort->GetTypeCode(j) & colkind::FreeValue)
                freeValues.append({ort->GetColID(j), APT->GetFilterByName(ort->GetColName(j))});
        const std::optional<QString> table =
            ServerOf(State).ReGetPartClass(QString::number(AnOrtNumber), CategoriesFilter(),
                                           requestNode(*absN), freeValues, State.DocumentID(), PreFilter());
        // Checked before the ort is touched, so an unanswered request leaves the old table in
        // place.
        if (!table)
            throw std::runtime_error("сервер не ответил таблицей");
        ort->ReSetTableString(QString(*table).remove('\n'));
        // The table now belongs to the current prefilter. Without this mark the next
        // InstantizeNode could find the prefilter changed and load the whole class again over the
        // new table.
        if (absN->InstanceHolder())
            absN->InstanceHolder()->SetPrefilter(PreFilter());
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN ReGetOrt: ") + ExceptionMessage(e));
        return false;
    }
}

// The server call works through two callbacks: one translates an ort and column number into the
// column's identifier, the other stores a table that came back. The orts stored are remembered and
// checked against the request text at the end, since the call itself returns no result here.
bool TContent::ReGetWholePartClass(TAbstractPartNode* absPN, TVXSystemState& State,
                                   const QString& AFreeValsCommaText) {
    try {
        TKeyArguments* keys = absPN ? absPN->KeyArguments() : nullptr;
        if (!keys)
            throw std::runtime_error("класс не загружен");
        // Both callbacks reach the orts through this check, so a number outside the key arguments
        // raises instead of reading past the list.
        const auto ortOf = [keys](int ort) {
            if (ort < 0 || ort >= keys->Ortcount())
                throw std::runtime_error(QStringLiteral("нет таблицы с номером %1").arg(ort).toStdString());
            return keys->GetOrt(ort);
        };
        QSet<int> answered;
        TOrtAccess access;
        access.ColumnIndexCode = [&](int ort, int column) {
            const TOrt* o = ortOf(ort);
            if (column < 0 || column >= o->ColCount())
                throw std::runtime_error(
                    QStringLiteral("нет столбца с номером %1").arg(column).toStdString());
            return o->GetColID(column);
        };
        access.SetTableText = [&](int ort, const QString& tableText) {
            ortOf(ort)->ReSetTableString(QString(tableText).remove('\n'));
            // The parameter table is built over the ort's text and must be regenerated after it
            // changes, or it would go on showing the old rows. There may be no holder or no table
            // for this ort; the new text is then stored alone.
            if (absPN->InstanceHolder())
                if (TParamTable* pt = absPN->InstanceHolder()->GetPTbyOrtIndex(ort))
                    pt->FullReGenerateTable();
            // Noted last, so an ort counts as answered only after its text is stored and its table
            // rebuilt.
            answered.insert(ort);
        };
        ServerOf(State).ReGetWholePartClass(requestNode(*absPN), AFreeValsCommaText, State, PreFilter(),
                                            access);
        if (absPN->InstanceHolder())
            absPN->InstanceHolder()->SetPrefilter(PreFilter());
        // The request logs its own failures: an ort named in the text and not answered is one.
        const QStringList items = AFreeValsCommaText.split(freeValueEnd);
        // Steps from ort number to ort number, three items at a time. "0^%&2^%&50^%&" splits into
        // "0", "2", "50" and an empty tail: ort 0 is checked at i = 0, and at i = 3 the bound
        // stops the loop before the tail. An empty text names no ort and passes.
        for (qsizetype i = 0; i + 1 < items.size(); i += 3) {
            bool ok = false;
            const int ort = items[i].toInt(&ok);
            if (!ok || !answered.contains(ort))
                throw std::runtime_error(
                    QStringLiteral("таблица %1 не получена").arg(items[i]).toStdString());
        }
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN ReGetWholePartClass: ") + ExceptionMessage(e));
        return false;
    }
}

// The constraint is tried on a copy, so a class without matching instances leaves the caller's
// node as it was. The prefilter is shared by the whole content and serves as the carrier of the
// constraint: it is empty on return, whatever it held before the call.
bool TContent::ClassHasInstancesWithConstraint(TAbstractPartNode* AbsN, const QString& AConstraint,
                                               TVXSystemState& State, QString& ALoc) {
    if (!AbsN)
        return false;
    bool result = false;
    const std::unique_ptr<TAbstractPartNode> copy = AbsN->CreateSimpleCopy(State);
    SetPreFilter(AConstraint);
    try {
        const TInstanceHolder* holder = GetPartClass(copy.get(), State) ? copy->InstanceHolder() : nullptr;
        // A class answered with tables that hold no rows has no instance under the constraint.
        bool hasRows = holder && holder->PTCount() > 0;
        // One table without rows is enough for a no, because an instance needs a row from each
        // table. A holder without tables does not count as a match either.
        for (int i = 0; hasRows && i < holder->PTCount(); ++i)
            hasRows = holder->GetPTI(i)->RowCount() > 0;
        if (hasRows) {
            // Taken from the copy, whose tables were loaded under the constraint.
            ALoc = holder->NewLocation();
            // Must come before the caller's node is loaded, or that node would receive tables
            // narrowed to the constraint. The location then picks the found instance out of the
            // full tables.
            ClearPrefilter();
            InstantizeNode(AbsN, State, false);
            FillParamsFromLocation(AbsN, State, ALoc);
            result = true;
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN ClassHasInstancesWithConstraint: ") + ExceptionMessage(e));
        result = false;
    }
    // Reached after success, after a refusal and after a caught exception, so the constraint does
    // not leak into later requests.
    ClearPrefilter();
    return result;
}

automation::Dispatch TContent::GetMethod(TInstanceHolder* AIH, TVXSystemState& State,
                                         const QString& AFileFormat, QString& ErrMe) {
    try {
        if (!AIH || !AIH->AbsNode())
            throw std::runtime_error("Нет выбранного экземпляра.");
        TAbstractPartNode* node = AIH->AbsNode();
        // Set before the request, so the node is on record even when the server then fails.
        SetPartOfLastMethod(node);
        return ServerOf(State).GetMethod(requestNode(*node).MethodCodeFor(State.DocumentID()), node->OID(),
                                         PreFilter(), AFileFormat, State, holderValues(AIH));
    } catch (const std::exception& e) {
        // The error text is written only on failure; a successful call leaves the caller's text
        // unchanged.
        ErrMe = ExceptionMessage(e);
        LogFatalTo(QStringLiteral("ERROR IN GetMethod: ") + ErrMe);
        return {};
    }
}

automation::Dispatch TContent::GetMethod(const QString& AOID, const QString& AFileFormat,
                                         TVXSystemState& State, QString& ErrMe) {
    try {
        auto* node = dynamic_cast<TAbstractPartNode*>(GetNodeByOID(AOID));
        if (!node)
            throw std::runtime_error(QStringLiteral("Нет класса «%1».").arg(AOID).toStdString());
        // The class has to be loaded before its holder is passed on, as the other overload takes
        // its attribute values from there.
        if (!InstantizeNode(node, State, false))
            throw std::runtime_error(QStringLiteral("Класс «%1» не загружен.").arg(AOID).toStdString());
        // This overload catches its own exceptions, so a failure inside it arrives as an empty
        // object with the error text already filled in and does not reach the handler below.
        return GetMethod(node->InstanceHolder(), State, AFileFormat, ErrMe);
    } catch (const std::exception& e) {
        ErrMe = ExceptionMessage(e);
        LogFatalTo(QStringLiteral("ERROR IN GetMethod1: ") + ErrMe);
        return {};
    }
}

QString TContent::GetMethodFile(const QString& AOID, TVXSystemState& State, const QString& AFileFormat) {
    try {
        QString error;
        const automation::Dispatch response = GetMethod(AOID, AFileFormat, State, error);
        // GetMethod reports failure by an empty object; turning it into an exception brings it to
        // the same log line and empty result as a failure to read the path.
        if (response.isNull())
            throw std::runtime_error(error.toStdString());
        return MethodFilePathFromResponseDisp(response);
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetMethodFile: ") + ExceptionMessage(e));
        return {};
    }
}

TAbstractNode* TContent::GetNodeByLocation(const QString& ALoc) {
    const TLocationParser parser(ALoc);
    return parser.PartCode().isEmpty() ? nullptr : GetNodeByOID(parser.PartCode());
}

QString TContent::GetDesignationForLocation(const QString& ALocation, TVXSystemState& State) {
    // The identifier stands between the first colon and the next bracket. In "NEWLOC:AB12[" the
    // colon is at 6 and the bracket at 11, so 11 - 6 - 1 = 4 characters from position 7 give
    // "AB12". If either mark is absent the answer is empty.
    const qsizetype colon = ALocation.indexOf(':');
    const qsizetype open = ALocation.indexOf('[', colon + 1);
    if (colon < 0 || open < 0)
        return {};
    auto* node = dynamic_cast<TAbstractPartNode*>(GetNodeByOID(ALocation.mid(colon + 1, open - colon - 1)));
    return node ? GetDesignationForNode(node, ALocation, State) : QString();
}

QString TContent::GetDesignationForNode(TAbstractPartNode* AbsPN, const QString& ALocation,
                                        TVXSystemState& State) {
    // The designation depends on the selected instance, so the order is fixed: load the class,
    // select the instance, then derive. The node is left standing on that instance, which a caller
    // showing the node must expect.
    if (!InstantizeNode(AbsPN, State, false) || !FillParamsFromLocation(AbsPN, State, ALocation))
        return {};
    GetDerived(AbsPN, State);
    return AbsPN->InstanceHolder() ? AbsPN->InstanceHolder()->Designation() : QString();
}

bool TContent::GetDocDesignation(TAbstractPartNode* AbsN, TVXSystemState& State, QString& SearchingGost) {
    SearchingGost.clear();
    if (!AbsN)
        return false;
    if (InstantizeNode(AbsN, State, false) && AbsN->DerivedData()) {
        const TDerivedData* derived = AbsN->DerivedData();
        for (int i = 0; i < derived->AttrCount(); ++i) {
            const TAttribute* a = derived->GetAttribute(i);
            // The marker "NULL_VALUE" means no value and is passed over, so it never comes out as
            // a designation. An attribute with an empty value ends the search, and the class name
            // is then used.
            if (a->AttrCode() == QLatin1String("DocDesignation") &&
                a->Value() != QLatin1String("NULL_VALUE")) {
                SearchingGost = a->Value();
                break;
            }
        }
    }
    // The fallback also covers a class that could not be loaded, so a designation can be found
    // from the name without server data.
    if (SearchingGost.isEmpty())
        SearchingGost = designationFromName(AbsN->InternalName());
    return !SearchingGost.isEmpty();
}

// Changes the parent in the model, links the objects on the server and updates the server's index.
// An unknown node, an unknown target or a target that is not a folder ends the call without a log
// entry. Whether a folder is being moved into its own subtree is not tested here; CanMoveNode
// answers that.
void TContent::MoveNode(const QString& ANodeOID, const QString& AParentOID, TVXSystemState& State) {
    try {
        TServerConnect& server = ServerOf(State);
        const automation::Dispatch nodeEntity = server.EntityByID(ANodeOID);
        const automation::Dispatch parentEntity = server.EntityByID(AParentOID);
        TAbstractNode* node = GetNodeByOID(ANodeOID);
        const TAbstractNode* parent = GetNodeByOID(AParentOID);
        if (!node || !parent || !IsFolderKind(parent->NodeType()))
            return;
        if (nodeEntity.isNull() || parentEntity.isNull())
            throw std::runtime_error("нет объекта сервера");
        node->SetParentOID(AParentOID);
        const QVariant handle = parentEntity.get(ent::Handle);
        // Items and folders use different links and index calls: for an item the index takes the
        // parent's index number, for a folder the parent's identifier.
        if (IsItemKind(node->NodeType())) {
            nodeEntity.call(ent::LinkClassification, {handle});
            server.SetIndexParentFolderForClass(node->IndexID(), parent->IndexID());
            if (auto* part = dynamic_cast<TAbstractPartNode*>(node)) {
                // The extra parameters are filed under the instance's location, which comes from
                // the holder, so the class is loaded first. Without a holder an empty location is
                // sent.
                InstantizeNode(part, State, false);
                server.SetParentFolderForExtraParams(
                    part->ParentOID(),
                    part->InstanceHolder() ? part->InstanceHolder()->SmallLocation() : QString());
            }
        } else if (IsFolderKind(node->NodeType())) {
            nodeEntity.call(ent::LinkPackage, {handle});
            server.SetIndexParentFolder(node->IndexID(), AParentOID);
        }
    } catch (const std::exception&) {
        LogFatalTo(QStringLiteral("Error in Cut/Paste"));
    }
}

bool TContent::SetInstanceUsage(TAbstractPartNode* AbsPN, const QString& ALocation, int AUsage,
                                TVXSystemState& State) {
    try {
        QString location = ALocation;
        // An explicit location takes precedence; the holder is asked only when the caller gave
        // none.
        if (location.isEmpty() && AbsPN && AbsPN->InstanceHolder())
            location = AbsPN->InstanceHolder()->ShortLocation();
        ServerOf(State).SetUsed(location, AUsage);
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN SetInstanceUsage: ") + ExceptionMessage(e));
        return false;
    }
}

int TContent::GetLocType(const QString& ALocation) {
    return TLocationParser::TypeOf(ALocation);
}

// Runs in a fixed order: collect the free values, have the server rebuild the tables that depend
// on them, set the attributes, then select the rows. Selecting earlier would work on tables about
// to be replaced.
bool TContent::FillParamsFromLocation(TAbstractPartNode* AbsPN, TVXSystemState& State, const QString& ALoc) {
    LogEventTo(QStringLiteral("Filling Params From Location: ") + ALoc);
    bool result = false;
    try {
        if (!AbsPN || !AbsPN->InstanceHolder())
            throw std::runtime_error("класс не загружен");
        const TLocationParser parser(ALoc);
        QString freeValues;
        forEachFreeColumn(AbsPN->KeyArguments(), [&](int i, int j, const TOrt& ort) {
            const QString value = freeValueFromLocation(parser, *AbsPN->KeyArguments(), ort, j);
            // A column the location says nothing about is left out, so an ort with no free values
            // given is not requested again. Two values, 50 for column 2 of ort 0 and 8 for column
            // 1 of ort 1, give "0^%&2^%&50^%&1^%&1^%&8^%&".
            if (value != locmark::ValueMissed)
                freeValues += QString::number(i) + freeValueEnd + QString::number(j) + freeValueEnd + value +
                              freeValueEnd;
        });
        if (!freeValues.isEmpty() && !ReGetWholePartClass(AbsPN, State, freeValues)) {
            // Some tables may already have been replaced when the request fails, so the class is
            // loaded afresh by force. The result stays false and the location's values are not
            // applied.
            InstantizeNode(AbsPN, State, true);
            LogWarningTo(QStringLiteral("INCORRECT location (freevals error) (%1)").arg(ALoc));
        } else {
            setAttributeValues(*AbsPN->InstanceHolder(), parser, AbsPN->KeyArguments());
            result = AbsPN->InstanceHolder()->SetPTSelectedRowFromAttrs();
            // A favourite counts as filled even when its values select no row; the row selection
            // is still attempted first.
            if (parser.LocType() == loctype::Favorite)
                result = true;
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("FPFL FAILED: ") + ExceptionMessage(e));
        result = false;
    }
    LogEventTo(QStringLiteral("FPFL result: ") + (result ? QStringLiteral("True") : QStringLiteral("False")));
    return result;
}
