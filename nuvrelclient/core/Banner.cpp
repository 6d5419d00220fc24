/*
 * Keeps one process-wide map of class restrictions and answers whether a class or tree node is
 * banned. _LoadBanClasses empties the map, then turns the server's text list into records through
 * parseLine; BanClass and UnBanClass change a record first and then call the server. GetBanState
 * only reads: it looks up the node's identifier and then those of its ancestors until a
 * restriction turns up. The map has no lock, so callers must not use it from several threads at
 * once.
 */
#include "nuvrelclient/core/Banner.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"

#include <QSet>
#include <map>
#include <memory>

namespace {

const QString noClassName = QStringLiteral("NoClassName");
const QString classMark = QStringLiteral("^C^");
const QString ortMark = QStringLiteral("^O^");

// Decides key equality for the map as well as order: "ab1" and "AB1" compare as neither smaller,
// so they share one record.
struct CaseLess {
    bool operator()(const QString& a, const QString& b) const {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

using Registry = std::map<QString, std::unique_ptr<TBanData>, CaseLess>;

// The holder is created at first use, and the pointer inside it lets GlobalFree drop the map
// before the process ends.
std::unique_ptr<Registry>& registry() {
    static std::unique_ptr<Registry> r;
    return r;
}

// Rebuilds the map when there is none, so a lookup before GlobalInit or after GlobalFree finds an
// empty registry instead of a null pointer.
Registry& records() {
    if (!registry())
        registry() = std::make_unique<Registry>();
    return *registry();
}

// Unlike BanData, a miss adds nothing, so asking for a state never changes Count.
const TBanData* findRecord(const QString& oid) {
    const auto it = records().find(oid);
    return it == records().end() ? nullptr : it->second.get();
}

TBanState stateOf(const QString& oid) {
    const TBanData* d = findRecord(oid);
    return d ? d->BanState() : bsPermitted;
}

TServerConnect& serverOf(TVXSystemState& state) {
    if (!state.ServerConnect)
        throw std::runtime_error("Нет соединения с сервером изделий.");
    return *state.ServerConnect;
}

// One line of the ban list as a record; none for a blank line.
std::unique_ptr<TBanData> parseLine(QString line) {
    if (line.trimmed().isEmpty())
        return nullptr;
    QString id;
    // "A1^C^Coat^O^48^O^50^O^x" gives identifier "A1", name "Coat" and orts "48" and "50". Without
    // "^C^" the identifier stays empty.
    const qsizetype c = line.indexOf(classMark);
    if (c >= 0) {
        id = line.left(c);
        line.remove(0, c + classMark.size());
    }
    auto data = std::make_unique<TBanData>(id);
    qsizetype o = line.indexOf(ortMark);
    // No "^O^" at all means the whole class is banned; one or more means only the listed orts are
    // restricted.
    if (o < 0) {
        data->SetClassDisplayName(line);
        data->SetBanned(true);
        return data;
    }
    data->SetClassDisplayName(line.left(o));
    line.remove(0, o + ortMark.size());
    // Every further text closed by "^O^" is an ort with banned sizes; an unclosed rest is ignored.
    while ((o = line.indexOf(ortMark)) >= 0) {
        data->AddBanOrt(line.left(o));
        line.remove(0, o + ortMark.size());
    }
    return data;
}

} // namespace

TBanData::TBanData(const QString& AOID) : FOID(AOID), FClassName(noClassName) {}

TBanData::~TBanData() = default;

void TBanData::AddBanOrt(const QString& AnOrtName) {
    FBanOrts.append(AnOrtName);
    FHasBanInstances.append(true);
}

bool TBanData::HasBanInstances() const {
    return FHasBanInstances.contains(true);
}

// A ban of the whole class outranks its orts; bsHalfAllowed is reported only for a class that is
// not banned itself.
TBanState TBanData::BanState() const {
    if (FBanned)
        return bsBanned;
    return HasBanInstances() ? bsHalfAllowed : bsPermitted;
}

void TBanner::GlobalInit() {
    registry() = std::make_unique<Registry>();
}

void TBanner::GlobalFree() {
    registry().reset();
}

int TBanner::Count() {
    return int(records().size());
}

TBanData& TBanner::BanData(const QString& AOID) {
    Registry& r = records();
    auto it = r.find(AOID);
    if (it == r.end())
        it = r.emplace(AOID, std::make_unique<TBanData>(AOID)).first;
    return *it->second;
}

void TBanner::_LoadBanClasses(TVXSystemState& AVXSystemState) {
    // Emptied outside the try block, so the old records are gone even when there is no connection.
    records().clear();
    try {
        TServerConnect& server = serverOf(AVXSystemState);
        const QString text = server.GetBanClasses(true, true);
        // Splitting "a\r\nb" at the carriage return gives "a" and "\nb"; the leading line feed is
        // then cut from the second piece.
        for (QString line : text.split('\r')) {
            if (line.startsWith('\n'))
                line.remove(0, 1);
            std::unique_ptr<TBanData> data = parseLine(line);
            // The first line for an identifier wins; later ones, also those differing only in
            // letter case, are dropped.
            if (!data || records().count(data->OID()))
                continue;
            TBanData& entered = *records().emplace(data->OID(), std::move(data)).first->second;
            // parseLine sets the name in both of its branches, so this holds only when the list
            // itself carries the text "NoClassName".
            if (entered.ClassDisplayName() == noClassName) {
                entered.SetClassDisplayName(server.GetObjectName(entered.OID()));
                server.IdentClass(entered.ClassDisplayName(), entered.OID());
            }
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN LoadBanClasses: ") + ExceptionMessage(e));
    }
}

void TBanner::BanClass(const QString& AOID, const QString& AName, TVXSystemState& AVXSystemState) {
    TBanData& data = BanData(AOID);
    data.SetClassDisplayName(AName);
    data.SetBanned(true);
    TServerConnect& server = serverOf(AVXSystemState);
    QVariant code, message;
    server.BanClass(AOID, code, message);
    server.IdentClass(AName, AOID);
}

void TBanner::UnBanClass(const QString& AOID, TVXSystemState& AVXSystemState) {
    BanData(AOID).SetBanned(false);
    QVariant code, message;
    serverOf(AVXSystemState).UnBanClass(AOID, code, message);
}

TBanState TBanner::GetBanState(const QString& AOID) {
    return GetBanState(TContent::GetNodeByOID(AOID));
}

TBanState TBanner::GetBanState(const TAbstractNode* AbsN) {
    // A top node asked for directly is permitted whatever its record says, but the walk below does
    // check that record when it arrives there from a child.
    if (!AbsN || AbsN->ParentOID() == nodeid::Null)
        return bsPermitted;
    QSet<const TAbstractNode*> seen;
    const TAbstractNode* node = AbsN;
    while (true) {
        // The nearest restriction wins: a half allowed node under a banned parent reports
        // bsHalfAllowed.
        if (const TBanState s = stateOf(node->OID()); s != bsPermitted)
            return s;
        if (node->ParentOID() == nodeid::Null)
            return bsPermitted;
        seen.insert(node);
        const TAbstractNode* parent = TContent::GetNodeByOID(node->ParentOID());
        if (!parent)
            return stateOf(node->ParentOID());
        // A parent met before: server data linked the nodes in a circle; nothing further to look at.
        if (seen.contains(parent))
            return bsPermitted;
        node = parent;
    }
}
