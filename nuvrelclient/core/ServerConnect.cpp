/*
 * Wraps the parts server in one client class: it opens the connection, builds each request, sends
 * it and turns the reply into the client's own structures. The request methods share one request
 * and one response held by the object, so each runs the same order: NewRequest, then the
 * attributes and objects, then ExecuteRequest, then reading Response. Starting another request in
 * the middle of that order would disturb the one being built. Simple calls go straight through
 * ServerCall or an entity lookup instead. Some methods catch errors and report them by their
 * return value or the log, while others let them reach the caller, so check which kind a method is
 * before using it.
 */
#include "nuvrelclient/core/ServerConnect.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/trelmo/Trelmo.h"

using automation::Dispatch;
using automation::Ptr;
namespace tr = trelmo::dispid;
namespace topic = nvserver::topic;

namespace {

// The position in this table is the meaning: PlacementTypeOfName returns the index plus one, so
// Face_Hole is 1, Dowel_All is 6 and ThreadOuter is 23. Inserting or reordering names renumbers
// the ones after them; a new name belongs at the end.
const QString placementNames[] = {
    QStringLiteral("Face_Hole"),
    QStringLiteral("Face_BlindHole"),
    QStringLiteral("TwoParallelFacesAndSketch"),
    QStringLiteral("TwoParallelFacesWithHole"),
    QStringLiteral("TwoParallelFacesWithBlindHole"),
    QStringLiteral("Dowel_All"),
    QStringLiteral("Dowel_NoAngle"),
    QStringLiteral("Dowel_NoDist"),
    QStringLiteral("Dowel_NoDistNoAngle"),
    QStringLiteral("DowelInner_All"),
    QStringLiteral("DowelInner_NoAngle"),
    QStringLiteral("DowelInner_NoDist"),
    QStringLiteral("DowelInner_NoDistNoAngle"),
    QStringLiteral("DowelOuter_All"),
    QStringLiteral("DowelOuter_NoAngle"),
    QStringLiteral("DowelOuter_NoDist"),
    QStringLiteral("DowelOuter_NoDistNoAngle"),
    QStringLiteral("RoundEdge"),
    QStringLiteral("RoundEdgeInner"),
    QStringLiteral("RoundEdgeOuter"),
    QStringLiteral("Thread"),
    QStringLiteral("ThreadInner"),
    QStringLiteral("ThreadOuter"),
};

// Stands twice in each line of a derived data reply and cuts it into three pieces.
const QString derivedSeparator = QStringLiteral("{|}");
// Ends an item in the free-value text that ReGetWholePartClass takes apart; the last item may come
// without it.
const QString freeValueEnd = QStringLiteral("^%&");
const QString placementPrefix = QStringLiteral("[Teskar 3D][Placement] ");
// Control characters 1 and 2 mark up the placement prefilter in SilentGetMethod: the first closes
// each name and value, the second closes the whole text.
const QChar char1(1);
const QChar char2(2);

QString messageOf(const std::exception& e) {
    return ExceptionMessage(e);
}

// A copy of the server's response, made through its XML text.
Ptr<trelmo::IBOResponse> copyOfResponse(const Dispatch& response) {
    // Callers walk the copy through the typed trelmo interfaces instead of looking members up by
    // dispatch id.
    const Ptr<trelmo::IBOResponse> copy =
        automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
    CopyResponseThroughXML(response, Dispatch(copy));
    return copy;
}

// The next item of a free-value text: up to its "^%&" (removed with it), else the rest.
QString takeItem(QString& text) {
    const qsizetype end = text.indexOf(freeValueEnd);
    // With no mark left the whole text is handed over and the source becomes empty, which is what
    // ends the loop in ReGetWholePartClass.
    if (end < 0)
        return std::exchange(text, QString());
    const QString item = text.left(end);
    // The mark goes together with the item, so "3^%&2^%&M8" gives "3" and leaves "2^%&M8".
    text.remove(0, end + freeValueEnd.size());
    return item;
}

// Same item as takeItem would return, but the text stays whole, so a loop can look at the next
// table number before deciding to consume it.
QString peekItem(const QString& text) {
    const qsizetype end = text.indexOf(freeValueEnd);
    return end < 0 ? text : text.left(end);
}

} // namespace

// The match is exact and case-sensitive. An unknown name gives 0xFFFFFF, which stays apart from
// the table's 1 to 23 and from the 0 and -1 that GetPlacementForClass sets itself.
int PlacementTypeOfName(const QString& name) {
    for (int i = 0; i < int(std::size(placementNames)); ++i)
        if (placementNames[i] == name)
            return i + 1;
    return 0xFFFFFF;
}

// Joins the pairs in list order, each as key, KeyValueMark and value, with PairEndMark between
// them. With closing set the last pair gets the end mark too; without it the text ends at the last
// value. An empty list gives an empty text either way. Keys and values are written as they stand,
// with no escaping of the marks.
QString KeyValueText(const QList<TIndexedValue>& pairs, bool closing) {
    QString text;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        text += pairs[i].Index + nvserver::KeyValueMark + pairs[i].Value;
        if (closing || i + 1 < pairs.size())
            text += nvserver::PairEndMark;
    }
    return text;
}

// Name and GUID identify the server and stay the same for all connection kinds; the empty
// parameters then put the connection into its default DCOM state until SetConnectionParams is
// called.
TServerConnect::TServerConnect() {
    FRemoteConnection.SetServerName(nvserver::ServerName);
    FRemoteConnection.SetServerGUID(nvserver::ServerGUID);
    FRemoteConnection.SetConnectionParams(QString());
}

TServerConnect::~TServerConnect() {
    // Released here in the body, so the server object is gone before any member, the connection
    // included, is destroyed.
    fNuvrelServer.reset();
}

void TServerConnect::SetConnectionParams(const QString& stConnectionString, bool boShowDialog) {
    if (boShowDialog) {
        QString chosen = stConnectionString;
        if (ClientUI().EditConnection(chosen)) {
            FRemoteConnection.SetConnectionParams(chosen);
            return;
        }
    }
    FRemoteConnection.SetConnectionParams(QString());
}

// Returns 0 on success, 4 when something raised, 5 when the transport opened but gave no server
// object, and otherwise the non-zero status the server reported. ErrMes is written only on the
// failing paths, so a caller must go by the return value and not by whether ErrMes is empty.
int TServerConnect::Connect(QString& ErrMes) {
    // Both are needed: an open transport without the server pointer, or a pointer whose transport
    // has dropped, leads to a new connection attempt.
    if (FRemoteConnection.Connected() && fNuvrelServer) {
        LogEventTo(QStringLiteral("CONNECT RESULT= 0"));
        return 0;
    }
    try {
        // The old pointer is dropped before opening, so a failed attempt cannot leave an object
        // from the previous connection behind.
        fNuvrelServer.reset();
        LogEventTo(QStringLiteral("CONNECTING TO \"%1\"")
                       .arg(MaskConnectionString(FRemoteConnection.ConnectionString())));
        FRemoteConnection.SetConnected(true);
        fNuvrelServer = FRemoteConnection.AppServer();
        if (!fNuvrelServer) {
            ErrMes = QStringLiteral("CONNECTION FAILED");
            LogFatalTo(QStringLiteral("CONNECTION RESULT: ") + ErrMes);
            return 5;
        }
        const int status = Status();
        if (status != 0) {
            ErrMes = QStringLiteral("CONNECTION FAILED. SERVER STATUS= %1").arg(status);
            LogFatalTo(QStringLiteral("CONNECTION RESULT: ") + ErrMes);
            return status;
        }
        LogEventTo(QStringLiteral("CONNECT RESULT= 0"));
        return 0;
    } catch (const std::exception& e) {
        // The transport's error text may repeat connection fields, so it is masked before it
        // reaches the log or the user.
        const QString message = MaskConnectionString(messageOf(e));
        LogFatalTo(QStringLiteral("ERROR IN SERVERCONNECT: ") + message);
        ErrMes =
            message +
            QStringLiteral("\n\rHost: \"%1\"").arg(MaskConnectionString(FRemoteConnection.DisplayName()));
        LogEventTo(QStringLiteral("CONNECT RESULT= 4"));
        return 4;
    }
}

// The result is 0 in all cases that return. If closing raises, the exception reaches the caller
// and the server pointer is still held.
int TServerConnect::DisConnect() {
    FRemoteConnection.SetConnected(false);
    fNuvrelServer.reset();
    return 0;
}

int TServerConnect::reConnect(QString& ErrMes) {
    // Without this Connect would take its early exit on a connection that still counts as open and
    // nothing would be renewed.
    DisConnect();
    LogEventTo(QStringLiteral("Trying to reconnect... ") +
               MaskConnectionString(FRemoteConnection.ConnectionString()));
    return Connect(ErrMes);
}

// Asks for a method with all its settings packed into one complex attribute, and the holder's
// values packed the same way under the key arguments object. Nothing is caught here: an error from
// the request passes to the caller, and line.Ok() is then not reached.
Dispatch TServerConnect::GetMethod(const QString& AMethodCode, const QString& AobjectCode,
                                   const QString& PreFilters, const QString& AFormat,
                                   const TVXSystemState& session, const TIndexedValues& holderAttributes) {
    TRequestLine line(
        QStringLiteral("REQUEST GetMethod(Format=\"%1\"; ObjectCode=\"%2\")").arg(AFormat, AobjectCode));
    NewRequest(topic::GetMethod);
    AddRequestAttribute(nvserver::ComplexAttrName,
                        KeyValueText({{QStringLiteral("Document"), session.DocumentID()},
                                      {QStringLiteral("ContextID"), session.ContextID()},
                                      {QStringLiteral("objectCode"), AobjectCode},
                                      {QStringLiteral("MethodCode"), AMethodCode},
                                      {QStringLiteral("Version"), session.InstrumentVersion()},
                                      {QStringLiteral("PreFilters"), PreFilters},
                                      {QStringLiteral("FORMAT"), AFormat}},
                                     false));
    const Dispatch keys = AddRequestObject(nvserver::KeyArgumentsID, QString(), QString());
    AddObjectAttribute(keys, nvserver::ComplexAttrName, KeyValueText(holderAttributes));
    ExecuteRequest();
    line.Ok();
    return Response();
}

// Runs GetMethod from a location text alone, without the user choosing anything. The text has the
// form PART:id[p1;p2]{placement}, or KTE: in place of PART:, with the braces optional. An
// unsupported location or one without parameters gives a null Dispatch and sends no request;
// errors of the request itself pass to the caller.
Dispatch TServerConnect::SilentGetMethod(const QString& ALocation, const QString& AMethodName,
                                         const TVXSystemState& session,
                                         const std::function<bool(const QString&)>& findNode,
                                         QString& nodeOID) {
    LogEventTo(QStringLiteral("SilentInLocation=") + ALocation);
    TRequestLine line(QStringLiteral("REQUEST GetMethod(Silent)"));
    nodeOID.clear();
    QString partId;
    // KTE: is tried only when PART: does not match, so PART: wins in a text that holds both.
    if (!ExtractBetween(QStringLiteral("PART:"), QStringLiteral("["), ALocation, partId) &&
        !ExtractBetween(QStringLiteral("KTE:"), QStringLiteral("["), ALocation, partId)) {
        line.Append(QStringLiteral("...UnSupported Location: ") + ALocation);
        return {};
    }
    // Set before the later checks, so the caller has the id even when the parameters turn out to
    // be missing.
    nodeOID = partId;
    // A node that is not found, or no findNode at all, is only noted in the request line; the
    // request still goes out.
    if (!findNode || !findNode(partId))
        line.Append(QStringLiteral("...can't find node"));

    QString preFilter;
    QString placement;
    if (ALocation.endsWith('}') &&
        ExtractBetween(QStringLiteral("{"), QStringLiteral("}"), ALocation, placement)) {
        // Rewrites the "[name][value]\r" form that GetPlacementForClass builds. "[A][1]\r[B][2]\r"
        // first becomes "[A]=1]\r[B]=2]\r", then each "]\r" turns into character 1, leaving
        // "[A]=1" and "[B]=2", each closed by that character.
        placement.replace(QStringLiteral("]["), QStringLiteral("]="));
        placement.replace(QStringLiteral("]\r"), QString(char1));
        // The prefix goes on only after the replacements above, because it holds "][" itself and
        // would be rewritten with the rest.
        preFilter = placementPrefix + placement;
        // Gives the second and later entries their own prefix; the first got it in the line above.
        // The character 1 at the very end has no bracket after it and stays alone.
        preFilter.replace(QString(char1) + '[', QString(char1) + placementPrefix + '[');
        preFilter += char2;
        LogEventTo(QStringLiteral("Silent Setting Prefilter=") + preFilter);
    }

    QString parameters;
    ExtractBetween(QStringLiteral("["), QStringLiteral("]"), ALocation, parameters);
    // Empty pieces are dropped before numbering, so "10;;20" gives two parameters, numbered 1 and
    // 2.
    const QStringList pieces = parameters.split(';', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        line.Append(QStringLiteral("...UnSupported Location (no params)"));
        return {};
    }
    // The location carries the method by name while the request needs its identifier. An unknown
    // name gives an empty identifier, which is sent as it is.
    const QString methodId = GetMethodID(partId, AMethodName);

    NewRequest(topic::GetMethod);
    AddRequestAttribute(QStringLiteral("Document"), session.DocumentID());
    AddRequestAttribute(QStringLiteral("ContextID"), session.ContextID());
    AddRequestAttribute(QStringLiteral("objectCode"), partId);
    AddRequestAttribute(QStringLiteral("MethodCode"), methodId);
    AddRequestAttribute(QStringLiteral("Version"), session.InstrumentVersion());
    AddRequestAttribute(QStringLiteral("PreFilters"), preFilter);
    const Dispatch keys = AddRequestObject(nvserver::KeyArgumentsID, QString(), QString());
    // Attribute names are positions counted from 1. A _PositioningParam piece is left out but
    // keeps its number, so "10;_PositioningParam;20" sends attributes 1 and 3.
    for (int i = 0; i < pieces.size(); ++i)
        if (pieces[i] != QLatin1String("_PositioningParam"))
            AddObjectAttribute(keys, QString::number(i + 1), pieces[i]);
    ExecuteRequest();
    line.Ok();
    return Response();
}

// Reads the key argument tables of a class into data. Errors are caught and logged, not raised;
// the result is true once a key arguments object has been read, even if it holds no tables.
bool TServerConnect::GetPartClass(const QString& ASelectedCategories, const QString& APreFilters,
                                  const QString& DocID, const TRequestNode& node, TPartClassData& data) {
    bool result = false;
    {
        // The inner block ends the life of this request line before the "Empty partclass" message
        // below is logged.
        TRequestLine line(QStringLiteral("REQUEST GetPartClass"));
        try {
            NewRequest(topic::GetPartClass);
            AddRequestAttribute(nvserver::ComplexAttrName,
                                KeyValueText({{QStringLiteral("ClassID"), node.OID},
                                              {QStringLiteral("MethodCode"), node.MethodCodeFor(DocID)},
                                              {QStringLiteral("SelectedCategories"), ASelectedCategories},
                                              {QStringLiteral("PreFilters"), APreFilters}}));
            ExecuteRequest();
            const Ptr<trelmo::IBOResponse> reply = copyOfResponse(Response());
            line.Ok();
            for (int i = 0; i < reply->count(); ++i) {
                const Ptr<trelmo::IBOObject> o = reply->object(i);
                if (o->classId() == nvserver::KeyArgumentsID) {
                    QList<TOrtText> orts;
                    const Ptr<trelmo::IBOObjectCollection> children = o->objects();
                    for (int k = 0; k < children->count(); ++k) {
                        const Ptr<trelmo::IBOAttributeCollection> a = children->item(k)->attributes();
                        // The first attribute keeps a bare CR as its line break, the second loses
                        // every LF; what follows expects CR alone.
                        orts.append(
                            {a->item(0)->value().replace(QStringLiteral("\r\n"), QStringLiteral("\r")),
                             a->item(1)->value().remove('\n')});
                    }
                    // Assigned only when the whole object has been read, so an error halfway
                    // through leaves the previous list. If the reply holds several such objects,
                    // the last one stays.
                    data.KeyArguments = orts;
                    result = true;
                } else if (o->classId() == QLatin1String("DerivedNames")) {
                    // Only ever raised here, never cleared; resetting the flag is up to the owner
                    // of data.
                    data.ResetDerivedData = true;
                }
            }
        } catch (const std::exception& e) {
            line.SetLevel(TLogLevel::Fatal);
            line.Append(QStringLiteral(" ErrorMessage: ") + messageOf(e));
        }
    }
    if (!result)
        LogFatalTo(QStringLiteral("Empty partclass. ID: %1    Prefilter: %2").arg(node.OID, APreFilters));
    return result;
}

// Fetches the derived attributes for the holder's values and writes them into derived, and the
// designation into holder. The result tells whether the reply was read; on an error both keep
// their old content.
bool TServerConnect::GetDerivedData(const QString& AobjectCode, const QString& AmethodCode,
                                    const QString& APreFilters, TRequestHolder& holder,
                                    TDerivedValues& derived, bool& finished) {
    TRequestLine line(QStringLiteral("REQUEST GetDerivedData"));
    bool read = false;
    try {
        NewRequest(topic::GetDerivedData);
        AddRequestAttribute(nvserver::ComplexAttrName,
                            KeyValueText({{QStringLiteral("objectCode"), AobjectCode},
                                          {QStringLiteral("MethodCode"), AmethodCode},
                                          {QStringLiteral("PreFilters"), APreFilters}}));
        const Dispatch keys =
            AddRequestObject(nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, nvserver::KeyArgumentsID);
        AddObjectAttribute(keys, nvserver::ComplexAttrName, KeyValueText(holder.Attributes));
        ExecuteRequest();
        line.Ok();

        const QString text = VarText(RequireResponseObject(0)
                                         .getObject(tr::object::Attributes)
                                         .getObject(tr::collection::Item, {0})
                                         .get(tr::attribute::Value));
        // The whole reply is read before anything changes: a bad line leaves the data as it was.
        // An empty text holds no lines.
        QStringList lines = text.isEmpty() ? QStringList() : text.split('\r');
        // A closing CR leaves one empty piece after the split, which is no line. An empty line
        // elsewhere has no separator and raises below.
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        QList<TDerivedAttribute> values;
        for (const QString& l : std::as_const(lines)) {
            const qsizetype first = l.indexOf(derivedSeparator);
            const qsizetype second =
                first < 0 ? -1 : l.indexOf(derivedSeparator, first + derivedSeparator.size());
            if (second < 0)
                throw automation::Error(
                    automation::hr::InvalidArgument,
                    QStringLiteral("Строка производных данных без разделителя \"{|}\": \"%1\"").arg(l));
            // The middle piece is stored first, as the name, then the text before the first
            // separator, then the rest. "5{|}D{|}10" is stored as D, 5, 10; a third separator
            // would stay inside the last piece.
            values.append({l.mid(first + derivedSeparator.size(), second - first - derivedSeparator.size()),
                           l.left(first), l.mid(second + derivedSeparator.size())});
        }
        derived.DerLocation = holder.BigLocation;
        // Overwrites by position and grows the list where needed. Entries beyond the length of the
        // reply are not removed.
        for (int k = 0; k < values.size(); ++k) {
            if (k >= derived.Attributes.size())
                derived.Attributes.append({values[k].Name, {}, {}});
            derived.Attributes[k] = values[k];
            if (values[k].Name == QStringLiteral("Обозначение"))
                holder.Designation = values[k].Value;
        }
        read = true;
    } catch (const std::exception& e) {
        line.Append(QStringLiteral(" ErrorMessage: ") + messageOf(e));
    }
    // Set on failure as well: it means the request is over, and only the return value tells
    // whether it worked.
    finished = true;
    return read;
}

// Shared by the single-table and whole-class requests. With asComplexAttr the key arguments go as
// one packed text; without it each pair becomes its own attribute, named by its Index. It catches
// nothing, so both callers wrap it in their own try block.
QString TServerConnect::SendReGetPartClass(const TRequestNode& node, const QString& methodCode,
                                           const QString& selectedCategories, const QString& ortNumber,
                                           const QString& preFilter, const TIndexedValues& keyArguments,
                                           bool asComplexAttr) {
    NewRequest(topic::ReGetPartClass);
    AddRequestAttribute(nvserver::ComplexAttrName,
                        KeyValueText({{QStringLiteral("ClassID"), node.OID},
                                      {QStringLiteral("MethodCode"), methodCode},
                                      {QStringLiteral("SelectedCategories"), selectedCategories},
                                      {QStringLiteral("OrtNumber"), ortNumber},
                                      {QStringLiteral("PreFilters"), preFilter}}));
    const Dispatch keys =
        AddRequestObject(nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, nvserver::KeyArgumentsID);
    if (asComplexAttr) {
        AddObjectAttribute(keys, nvserver::ComplexAttrName, KeyValueText(keyArguments));
    } else {
        for (const TIndexedValue& v : keyArguments)
            AddObjectAttribute(keys, v.Index, v.Value);
    }
    ExecuteRequest();
    RequireResponseObject(0);
    return VarText(GetResponseObjectObjectAttribute(0, 0, 1).get(tr::attribute::Value));
}

std::optional<QString> TServerConnect::ReGetPartClass(const QString& OrtNuber,
                                                      const QString& SelectedCategories,
                                                      const TRequestNode& node,
                                                      const TIndexedValues& freeValueFilters,
                                                      const QString& DocID, const QString& PreFilter) {
    TRequestLine line(QStringLiteral("REQUEST ReGetPartClass"));
    try {
        // The number itself is not used; the call is there to raise on a text that is no integer,
        // before a request is built.
        StrToInt(OrtNuber);
        const QString table = SendReGetPartClass(node, node.MethodCodeFor(DocID), SelectedCategories,
                                                 OrtNuber, PreFilter, freeValueFilters, true);
        line.Ok();
        return table;
    } catch (const std::exception& e) {
        line.Append(QStringLiteral(" ErrorMessage: ") + messageOf(e));
        // No value means failure, so a caller can tell it from a table that came back empty.
        return std::nullopt;
    }
}

// The text is a run of triples: table number, column number, value. Each call gathers the triples
// of the first table, requests that table, stores it and then calls itself with what is left. With
// "1^%&2^%&M8^%&1^%&3^%&20^%&2^%&1^%&5" the first request carries two values for table 1 and the
// second carries one for table 2. Triples of one table must stand together, or that table is
// requested more than once.
void TServerConnect::ReGetWholePartClass(const TRequestNode& node, const QString& FreeValsCommaText,
                                         const TVXSystemState& session, const QString& APreFilter,
                                         const TOrtAccess& orts) {
    TRequestLine line(QStringLiteral("REQUEST ReGetWholePartClass"));
    try {
        QString text = FreeValsCommaText;
        QString current;
        TIndexedValues values;
        do {
            current = takeItem(text);
            const QString column = takeItem(text);
            const QString value = takeItem(text);
            // The column number is turned into the code the server knows, and that depends on the
            // table it belongs to.
            values.append({orts.ColumnIndexCode(StrToInt(current), StrToInt(column)), value});
        } while (!text.isEmpty() && (peekItem(text) == current || !text.contains(freeValueEnd)));
        const QString table = SendReGetPartClass(node, node.MethodCodeFor(session.DocumentID()), QString(),
                                                 current, APreFilter, values, false);
        // Stored before the recursion, so this table keeps its new text even if a later one fails.
        orts.SetTableText(StrToInt(current), table);
        // The nested call has its own try block and request line: its errors do not come back
        // here, and this level still reports Ok. An error at this level, however, ends the run,
        // and the tables after it are not requested.
        if (!text.isEmpty())
            ReGetWholePartClass(node, text, session, APreFilter, orts);
        line.Ok();
    } catch (const std::exception& e) {
        line.SetLevel(TLogLevel::Warning);
        line.Append(QStringLiteral(" ErrorMessage: ") + messageOf(e));
    }
}

// Collects product types and attribute types from the SpecialHookParameters objects of the reply;
// objects of other classes are passed over. An error gives false and leaves parameters as they
// were.
bool TServerConnect::GetAttrTypes(const QString& AMethodCode, const QString& AobjectCode,
                                  const TRequestHolder& holder, const QString& ADocID,
                                  const QString& PreFilters, THookParameters& parameters) {
    TRequestLine line(QStringLiteral("REQUEST GetSpecialHookParameters"));
    try {
        NewRequest(topic::GetSpecialHookParameters);
        AddRequestAttribute(
            nvserver::ComplexAttrName,
            KeyValueText({{QStringLiteral("Document"), ADocID},
                          {QStringLiteral("ContextID"),
                           ADocID == QLatin1String("3DSolid") ? QStringLiteral("3") : QStringLiteral("0")},
                          {QStringLiteral("objectCode"), AobjectCode},
                          {QStringLiteral("MethodCode"), AMethodCode},
                          {QStringLiteral("Version"), QStringLiteral("99997")},
                          {QStringLiteral("PreFilters"), PreFilters},
                          {QStringLiteral("FORMAT"), QString()}},
                         false));
        const Dispatch keys = AddRequestObject(nvserver::KeyArgumentsID, QString(), QString());
        AddObjectAttribute(keys, nvserver::ComplexAttrName, KeyValueText(holder.Attributes));
        ExecuteRequest();
        line.Ok();
        const Ptr<trelmo::IBOResponse> reply = copyOfResponse(Response());
        // Gathered in a local first, so the caller's parameters are replaced as a whole or not at
        // all.
        THookParameters found;
        for (int i = 0; i < reply->count(); ++i) {
            const Ptr<trelmo::IBOObject> o = reply->object(i);
            if (o->classId() != QLatin1String("SpecialHookParameters"))
                continue;
            const Ptr<trelmo::IBOAttributeCollection> attrs = o->attributes();
            for (int k = 0; k < attrs->count(); ++k) {
                const Ptr<trelmo::IBOAttribute> a = attrs->item(k);
                // ProductType must be the whole name, while ATTR may stand anywhere in it; both
                // are case-sensitive. Attributes with other names are ignored.
                if (a->name() == QLatin1String("ProductType"))
                    found.ProductTypes.append(a->value());
                else if (a->name().contains(QLatin1String("ATTR")))
                    found.AttrTypes.append(a->value());
            }
        }
        parameters = found;
        return true;
    } catch (const std::exception&) {
        line.Append(QStringLiteral("...failed!"));
        return false;
    }
}

// PlacementType shows how far the call came: -1 until a reply is there, 0 for a reply without
// objects, otherwise the number from PlacementTypeOfName. Errors pass to the caller and leave the
// -1.
void TServerConnect::GetPlacementForClass(const TRequestNode& node, TPlacementData& placement) {
    TRequestLine line(QStringLiteral("REQUEST GetPlacementForClass"));
    placement.PlacementType = -1;
    NewRequest(topic::GetPlacementForClass);
    AddRequestAttribute(QStringLiteral("ClassID"), node.OID);
    AddRequestAttribute(QStringLiteral("MethodCode"), node.MethodCode3D);
    ExecuteRequest();
    line.Ok();
    const Dispatch first = GetResponseObject(0);
    placement.PlacementParams.clear();
    if (first.isNull()) {
        placement.PlacementType = 0;
        return;
    }
    placement.PlacementName = VarText(first.get(tr::object::ObjectID));
    placement.PlacementType = PlacementTypeOfName(placement.PlacementName);
    const Dispatch attrs = first.getObject(tr::object::Attributes);
    const int n = automation::variantToInt(attrs.get(tr::collection::Count));
    QString params;
    for (int i = 0; i < n; ++i) {
        const Dispatch a = attrs.getObject(tr::collection::Item, {i});
        // Each attribute becomes "[name][value]\r", the same form SilentGetMethod expects between
        // braces; changing the brackets or the CR here would break its replacements.
        params +=
            '[' + VarText(a.get(tr::attribute::Name)) + "][" + VarText(a.get(tr::attribute::Value)) + "]\r";
    }
    placement.PlacementParams = params;
}

// Walks the methods of the class and returns the identifier of the first whose name matches
// exactly. An unknown class and an unknown method both give an empty string.
QString TServerConnect::GetMethodID(const QString& ObjectID, const QString& MethodName) {
    const Dispatch cls = GMClassByID(ObjectID);
    if (cls.isNull())
        return {};
    const int count = automation::variantToInt(cls.get(nvserver::entity::MethodCount));
    for (int i = 0; i < count; ++i) {
        const Dispatch entry = cls.getObject(nvserver::entity::MethodAt, {i});
        if (VarText(entry.get(nvserver::entity::Name)) == MethodName)
            return VarText(entry.get(nvserver::entity::Identifier));
    }
    return {};
}

QString TServerConnect::GetObjectName(const QString& AObjectID) {
    const Dispatch entity = EntityByID(AObjectID);
    return entity.isNull() ? QString() : VarText(entity.get(nvserver::entity::Name));
}

// The log entries stand on both sides of the call, so a "begin" without an "end" shows that the
// call raised.
void TServerConnect::AddExtraParamDesc(const QString& AttrName, const QString& AttrCode,
                                       const QString& AttrData, int AttrSys, int AttrType) {
    LogEventTo(QStringLiteral("AddExtraParamDesc begin AttrName: %1  AttrCode: %2  AttrData: %3")
                   .arg(AttrName, AttrCode, AttrData));
    // The server takes the arguments in another order than this method: the type comes before the
    // data, and AttrSys comes last.
    ServerCall(nvserver::dispid::AddExtraParamDesc, {AttrName, AttrCode, AttrType, AttrData, AttrSys});
    LogEventTo(QStringLiteral("AddExtraParamDesc end"));
}

// Errors of the call pass to the caller, as they do in GetExtraParams and
// SetParentFolderForExtraParams.
void TServerConnect::SetExtraValue(int ParValInd, const QString& ParValue) {
    ServerCall(nvserver::dispid::SetExtraValue, {ParValInd, ParValue});
}

QString TServerConnect::GetExtraParams() {
    return VarText(ServerCall(nvserver::dispid::GetExtraParams));
}

// Unlike its neighbours it catches errors: a failed call is logged and gives an empty string,
// which the caller cannot tell from an empty answer.
QString TServerConnect::GetExtraValuedParams(const QString& LIID) {
    try {
        return VarText(ServerCall(nvserver::dispid::GetExtraValuedParams, {LIID}));
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("GetUserAttributes(%1): %2").arg(LIID, messageOf(e)));
        return {};
    }
}

void TServerConnect::SetParentFolderForExtraParams(const QString& ParentOID, const QString& SmallLocation) {
    ServerCall(nvserver::dispid::SetParentFolderForExtraParams, {ParentOID, SmallLocation});
}
