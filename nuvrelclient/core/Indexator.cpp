/*
 * Walks the server's class model from the requested identifiers and copies it into the SQLite
 * index, in a first pass that only counts and a second that writes. IndexateRun drives both: init
 * opens the database, then IndexateBase splits the request into codes and gives each entity to
 * IndexateEntity, which handles the folders above it before the entity itself. Errors stay as
 * local as they can: an ESkipEntity drops one entity, a failing class is logged and passed over,
 * and other exceptions end the run. The writing pass also changes the server's model and the
 * shared content model, so it is more than a reader.
 */
#include "nuvrelclient/core/Indexator.h"

#include "nuvrelclient/core/ActiveConnections.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/IndexDatabase.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/TypesManager.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>
#include <utility>

namespace ent = nvserver::entity;
using automation::Dispatch;

namespace {

const QString method3D = QStringLiteral("Teskar 3D");
const QString method2D = QStringLiteral("Teskar 2D");
// Stands in the index for a method code the class does not have, and serves as the progress
// message where no name is shown.
const QString noMethod = QStringLiteral("-");
constexpr int maxClassDescription = 254;

// An entity the walk leaves out (its texts are over the limit, or it lies too deep).
class ESkipEntity : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString quoted(const QString& text) {
    return '\'' + text + '\'';
}

// A function-local static is made on first use, so a factory can be registered while the library
// is still loading, whatever the order of its static objects.
TIndexProgressFactory& progressFactory() {
    static TIndexProgressFactory factory;
    return factory;
}

} // namespace

TIndexProgressFactory SetIndexProgressFactory(TIndexProgressFactory Factory) {
    return std::exchange(progressFactory(), std::move(Factory));
}

TIndexator::TIndexator() = default;

TIndexator::~TIndexator() {
    done();
}

// Must succeed before IndexateBase can do anything. Exceptions do not leave it: their text goes to
// ErrMes, and the database may then still be closed.
void TIndexator::init(TVXSystemState& Session, QString& ErrMes) {
    fClassCount = 0;
    fFolderCount = 0;
    fSession = &Session;
    try {
        // The index is built for an installer, without automation objects: it gets a content model of
        // its own. With live objects the walk adds its nodes to theirs.
        if (TActiveNVConnections::getConnectionCount() == 0)
            TContent::GlobalInit();
        // Drops a connection left from earlier work before the server's vault decides which file
        // is opened.
        NVRL_SQL::Done();
        Progress(QStringLiteral("Подключение..."));
        fServer = &TContent::ServerOf(Session);
        Progress(QStringLiteral("Открытие..."));
        const QString path = NVRL_SQL::IndexPath(fServer->VaultPath());
        // Opening a missing file would make an empty database without tables.
        if (!QFileInfo::exists(path))
            throw EIndexDatabase(QStringLiteral("no index database %1").arg(path).toStdString());
        NVRL_SQL::SetADOConnection(path);
    } catch (const std::exception& e) {
        ErrMes = ExceptionMessage(e);
    }
}

// May be called repeatedly: IndexateRun calls it and the destructor does so again. It must not
// report progress, because the window behind the callback is already gone when the destructor
// runs.
void TIndexator::done() {
    NVRL_SQL::Done();
}

// Logs the message and, if a callback is set, sends it with both counts on lines of their own:
// "Gear" with 12 classes and 3 folders goes out as "Gear\r\n12\r\n3".
void TIndexator::Progress(const QString& Message) {
    LogEventTo(QStringLiteral("indexating _call: ") + Message);
    if (fCallBack)
        fCallBack(Message + QStringLiteral("\r\n") + QString::number(fClassCount) + QStringLiteral("\r\n") +
                  QString::number(fFolderCount));
}

QString TIndexator::CutText(const Dispatch& Entity, qint32 Member) const {
    return TServerDispAdapter::VarText(Entity.get(Member)).left(Limits.MaxTextLength);
}

// With the default limit a text of 4096 characters passes and one of 4097 raises ESkipEntity.
// Identifiers and names are refused rather than cut, since a shortened identifier would name
// something else. IndexateClass, IndexateContents or IndexateBase catches the exception, whichever
// is nearest.
QString TIndexator::Text(const Dispatch& Entity, qint32 Member) const {
    const QString text = TServerDispAdapter::VarText(Entity.get(Member));
    if (text.size() > Limits.MaxTextLength)
        throw ESkipEntity(QStringLiteral("A text of %1 characters (member %2) is over the limit of %3.")
                              .arg(text.size())
                              .arg(Member)
                              .arg(Limits.MaxTextLength)
                              .toStdString());
    return text;
}

// Brings the server's number into 0..MaxCount, so callers can loop on it directly: -1 gives 0, and
// 100001 gives 100000 with an error line under the default limits.
int TIndexator::Count(const Dispatch& Entity, qint32 Member) const {
    const int count = Entity.call(Member).toInt();
    if (count > Limits.MaxCount) {
        LogErrorTo(QStringLiteral("The server gives %1 items (member %2); only the first %3 are indexed.")
                       .arg(count)
                       .arg(Member)
                       .arg(Limits.MaxCount));
        return Limits.MaxCount;
    }
    return std::max(count, 0);
}

// Runs one pass over the request. True means the pass was made, not that each identifier was
// found: unknown or skipped ones are only logged.
bool TIndexator::IndexateBase(const QString& RootPackCode, QString& ErrMes, TScanMode ScanMode) {
    if (!ErrMes.isEmpty() || RootPackCode.isEmpty())
        return false;
    if (!fServer || !NVRL_SQL::Connected()) {
        ErrMes = QStringLiteral("The index database is not open");
        return false;
    }
    fMode = ScanMode;
    // Without this the index pass would add to the counts of the scan and report each entity
    // twice. The scan itself relies on init for its zeros.
    if (ScanMode == smIndex) {
        fClassCount = 0;
        fFolderCount = 0;
    }
    Progress(QStringLiteral("Загрузка элементной базы..."));
    fListMode = RootPackCode.contains('[');
    Progress(ScanMode == smScan ? QStringLiteral("Сканирование...") : QStringLiteral("Индексирование..."));
    QStringList codes;
    if (fListMode) {
        // Takes the text between each pair of brackets: "[A][B]" gives A and B. Anything outside
        // the brackets is ignored, and an opening bracket without its closing one gives no code.
        static const QRegularExpression bracketed(QStringLiteral("\\[([^\\]]*)\\]"));
        for (auto it = bracketed.globalMatch(RootPackCode); it.hasNext();) {
            if (codes.size() >= Limits.MaxListItems) {
                LogErrorTo(QStringLiteral("More than %1 identifiers to indexate; the rest is skipped.")
                               .arg(Limits.MaxListItems));
                break;
            }
            codes.append(it.next().captured(1));
        }
    } else {
        codes.append(RootPackCode);
    }
    for (const QString& code : std::as_const(codes)) {
        const Dispatch entity = fServer->EntityByID(code);
        if (entity.isNull()) {
            LogErrorTo(QStringLiteral("Trying to indexate unknown OID: ") + code +
                       QStringLiteral(". Skipped."));
            continue;
        }
        // One try per code, so an entity over a limit costs only itself and the rest of the list
        // is still indexed. Other exceptions pass through to IndexateRun and end the run.
        try {
            IndexateEntity(entity);
        } catch (const ESkipEntity& e) {
            LogErrorTo(QString::fromUtf8(e.what()) + QStringLiteral(" Skipped: ") + code);
        }
    }
    return true;
}

// Ancestors go first so that a parent folder is in place before what hangs below it. A folder
// starts from its parent, so that it is not handled twice; a class brings only its own line of
// folders, not its neighbours. Other kinds of entity are ignored.
void TIndexator::IndexateEntity(const Dispatch& Entity) {
    const int kind = Entity.get(ent::EntityKind).toInt();
    if (kind == nvserver::entitykind::PartClass) {
        IndexateAncestors(Entity.getObject(ent::ClassificationNode));
        IndexateClass(Entity);
    } else if (kind == nvserver::entitykind::ClassificationNode) {
        IndexateAncestors(Entity.getObject(ent::Parent));
        IndexateFolder(Entity);
        IndexateContents(Entity, 1);
    }
}

// Climbs from Node to the root, or to a node without a parent, and prepends each step so that the
// list ends up topmost first. The root itself is left out. A null Node gives an empty list and
// nothing happens.
void TIndexator::IndexateAncestors(const Dispatch& Node) {
    QList<Dispatch> lineage;
    for (Dispatch n = Node; !n.isNull(); n = n.getObject(ent::Parent)) {
        if (Text(n, ent::Identifier) == nodeid::Root)
            break;
        // Deeper than any catalogue, or a cycle in the parents.
        if (lineage.size() >= Limits.MaxDepth)
            throw ESkipEntity(QStringLiteral("More than %1 levels of classification above.")
                                  .arg(Limits.MaxDepth)
                                  .toStdString());
        lineage.prepend(n);
    }
    for (const Dispatch& n : std::as_const(lineage))
        IndexateFolder(n);
}

// Handles the classes directly in Node, then each child folder with everything below it. Depth is
// the level of Node counted from the requested folder, which is 1.
void TIndexator::IndexateContents(const Dispatch& Node, int Depth) {
    const int classes = Count(Node, ent::NodeClassCount);
    for (int i = 0; i < classes; ++i)
        IndexateClass(Node.getObject(ent::NodeClassAt, {i}));
    const int children = Count(Node, ent::NodeChildCount);
    for (int i = 0; i < children; ++i) {
        const Dispatch child = Node.getObject(ent::NodeChildAt, {i});
        if (child.isNull())
            continue;
        // The try sits inside the loop, so a refused child is left out together with its subtree
        // while its siblings go on. At the default limit the children of a node at Depth 64 are
        // refused here.
        try {
            if (Depth >= Limits.MaxDepth)
                throw ESkipEntity(QStringLiteral("More than %1 levels of classification below.")
                                      .arg(Limits.MaxDepth)
                                      .toStdString());
            IndexateFolder(child);
            IndexateContents(child, Depth + 1);
        } catch (const ESkipEntity& e) {
            // Names the parent, read with VarText rather than Text, so that an overlong identifier
            // cannot raise again inside the handler.
            LogErrorTo(QString::fromUtf8(e.what()) + QStringLiteral(" Skipped a node of ") +
                       TServerDispAdapter::VarText(Node.get(ent::Identifier)));
        }
    }
}

// Both texts are read before the count goes up, so a folder refused for its name or identifier is
// missing from the totals of both passes. Scan mode leaves before anything is written.
void TIndexator::IndexateFolder(const Dispatch& Node) {
    QString name = Text(Node, ent::Name);
    const QString code = Text(Node, ent::Identifier);
    LogEventTo(QStringLiteral("Indexating CLASSIFICATIONNODE: ") + name);
    Progress(noMethod);
    ++fFolderCount;
    if (fMode == smScan)
        return;
    // A single identifier replaces the folder's old row. In list mode the row is left: for
    // "[A][B]" under one folder that folder is visited twice, and the second visit must not remove
    // what was stored under it for A.
    if (!fListMode) {
        try {
            NVRL_SQL::DelClassificationNode(code);
        } catch (const EIndexDatabase& e) {
            Progress(QStringLiteral("DelClassificationNode ") + QString::fromUtf8(e.what()));
        }
    }
    const QString description = CutText(Node, ent::Description);
    // The root has no parent to look up: it is stored under nodeid::Null with a fixed type, and
    // its name is not filtered.
    if (code == nodeid::Root) {
        NVRL_SQL::AddClassificationNode(code, nodeid::Null, name, description);
        TContent::AddNode(code, name, -1, nodetype::PartFolder, nodeid::Null);
        return;
    }
    const Dispatch parent = Node.getObject(ent::Parent);
    const QString parentCode = parent.isNull() ? nodeid::Null : Text(parent, ent::Identifier);
    // A name with illegal symbols is changed on the server as well and saved at once, so that the
    // model, the index and the content tree agree on it.
    if (!IsSafeName(name)) {
        const QString newName = FilterChars(name);
        Node.put(ent::Name, newName);
        LogWarningTo(QStringLiteral("Folder ") + quoted(name) + QStringLiteral(" was renamed to ") +
                     quoted(newName) + QStringLiteral(" due to illegal symbols"));
        fServer->SaveModelChanges();
        name = newName;
    }
    NVRL_SQL::AddClassificationNode(code, parentCode, name, description);
    TContent::AddNode(code, name, -1, TContent::GetTypeByOID(code, parentCode, false), parentCode);
}

// Keeps a failing class from ending the walk: what it raises, ESkipEntity included, becomes a log
// line. The count goes up before the body runs, so classes dropped later, such as abstract ones,
// are still part of the totals and the progress.
void TIndexator::IndexateClass(const Dispatch& Class) {
    try {
        const QString name = Text(Class, ent::Name);
        LogEventTo(QStringLiteral("Indexating GMClass: ") + name);
        ++fClassCount;
        if (fMode == smScan) {
            Progress(noMethod);
            return;
        }
        Progress(name);
        IndexateClassBody(Class, name);
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Indexating GM class failed! Error: ") + ExceptionMessage(e));
    }
}

// Collects the method codes, instantiates the class in the content model and only then replaces
// its rows. A class that cannot be instantiated returns before DelGMClass, so this method leaves
// its earlier rows alone.
void TIndexator::IndexateClassBody(const Dispatch& Class, const QString& Name) {
    if (Class.get(ent::IsAbstract).toBool())
        return;
    QString code3D = noMethod;
    QString code2D = noMethod;
    const int methods = Count(Class, ent::MethodCount);
    for (int i = 0; i < methods; ++i) {
        const Dispatch entry = Class.getObject(ent::MethodAt, {i});
        if (entry.isNull())
            continue;
        const QString methodName = Text(entry, ent::Name);
        if (methodName != method3D && methodName != method2D)
            continue;
        // A method entry without a target, or with an abstract one, counts as no method, and the
        // code stays "-".
        const Dispatch method = entry.getObject(ent::Target);
        if (method.isNull() || method.get(ent::IsAbstract).toBool())
            continue;
        (methodName == method3D ? code3D : code2D) = Text(method, ent::Identifier);
    }
    // The class is instantiated in a document it has a method for.
    TVXSystemState& session = *fSession;
    // The two tests run in sequence and the choice stays in the session for the next class. With
    // only a 2D method, "3DSolid" becomes "2D" and stays so. With neither method, "3DSolid"
    // becomes "2D" here and the next test turns it back.
    if (code3D == noMethod && session.DocumentID() == QLatin1String("3DSolid"))
        session.SetDocContext(QStringLiteral("2D"), QStringLiteral("1"));
    if (code2D == noMethod && session.DocumentID() == QLatin1String("2D"))
        session.SetDocContext(QStringLiteral("3DSolid"), QStringLiteral("3"));

    const QString code = Text(Class, ent::Identifier);
    const Dispatch folder = Class.getObject(ent::ClassificationNode);
    const QString parentCode = folder.isNull() ? QString() : Text(folder, ent::Identifier);
    QString description = CutText(Class, ent::Description);
    const QString picture = Text(Class, ent::PictureOrText9);

    // The type is worked out from the parent when the content model knows that folder. Otherwise a
    // class directly under the root is a plain PartClass, and anything else gets 0.
    const int nodeType = TContent::GetNodeByOID(parentCode) ? TContent::GetTypeByOID(code, parentCode, true)
                         : parentCode == nodeid::Root       ? nodetype::PartClass
                                                            : 0;
    // The cast gives null when the added node is no part node; the chain below then stops at its
    // first test and the class is skipped.
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::AddNode(code, Name, -1, nodeType, parentCode));
    bool instantiated = false;
    try {
        instantiated = node && TContent::InstantizeNode(node, session, false) && node->InstanceHolder();
    } catch (const std::exception&) {
        Progress(Name + QStringLiteral(": Instantation error. Class skipped"));
        LogWarningTo(QStringLiteral("Class ") + quoted(Name) +
                     QStringLiteral(" was skipped due to Instantation error 2"));
        return;
    }
    if (!instantiated) {
        Progress(Name + QStringLiteral(": instantation error"));
        LogWarningTo(QStringLiteral("Class ") + quoted(Name) +
                     QStringLiteral(" was skipped due to Instantation error 1"));
        return;
    }

    try {
        // A failed delete is only reported, and the class is still added below.
        NVRL_SQL::DelGMClass(code);
    } catch (const EIndexDatabase& e) {
        Progress(QStringLiteral("DelGMClass ") + QString::fromUtf8(e.what()));
    }
    QString name = Name;
    if (!IsSafeName(name)) {
        const QString newName = FilterChars(name);
        LogWarningTo(QStringLiteral("Class ") + quoted(name) + QStringLiteral(" was renamed to ") +
                     quoted(newName) + QStringLiteral(" due to illegal symbols"));
        // A fastener-connection set keeps the name its own rules give it.
        if (node->NodeType() != nodetype::FXCSet)
            Class.put(ent::Name, newName);
        fServer->SaveModelChanges();
        // The index takes the filtered name in either case, even where the server keeps the old
        // one.
        name = newName;
    }
    TInstanceHolder* holder = node->InstanceHolder();
    const int partType = holder->PartType();
    NVRL_SQL::AddClassType(partType, partType == 0 ? QString() : name);
    if (description.size() > maxClassDescription) {
        description.truncate(maxClassDescription);
        LogWarningTo(QStringLiteral("Class Description has been cutted to 255 symbols: ") + name);
    }
    NVRL_SQL::AddGMClass(partType, code, name, code2D, code3D, parentCode, picture, description,
                         holder->HasMaterial(), holder->HasCovering());

    // The order matters: AddClassAttribute finds class and attribute by their codes and stores
    // NULL for a missing one, so AddGMClass and AddAttribute must have run before it. Null
    // attributes and those of type 0 are left out.
    const auto addAttribute = [&code](const TAttribute* a, int isKeyArg) {
        if (!a || a->AttrType() == 0)
            return;
        NVRL_SQL::AddAttrType(a->AttrType(), a->InternalName());
        NVRL_SQL::AddAttribute(a->AttrType(), a->AttrCode(), a->InternalName(), int(a->ValueType()),
                               isKeyArg);
        NVRL_SQL::AddClassAttribute(code, a->AttrCode(), isKeyArg, a->AttrType());
    };
    // Attributes of the instance holder are stored as key arguments (1), those of the derived data
    // below as ordinary ones (0).
    for (int i = 0; i < holder->AttrCount(); ++i)
        addAttribute(holder->GetAttribute(i), 1);
    if (const TDerivedData* derived = node->DerivedData())
        for (int i = 0; i < derived->AttrCount(); ++i)
            addAttribute(derived->GetAttribute(i), 0);
    SyncUserAttributes(Class, name);
}

// Registers the class's user attributes as extra parameters of the server. A known identifier
// needs nothing; a known name under another identifier is only warned about, so the existing
// parameter is not overwritten.
void TIndexator::SyncUserAttributes(const Dispatch& Class, const QString& Name) {
    const int count = Count(Class, ent::AttrDefCount);
    for (int i = 0; i < count; ++i) {
        const Dispatch def = Class.getObject(ent::AttrDefAt, {i});
        if (def.isNull() || Text(def, ent::AttrKind) != QLatin1String("UserAttribute"))
            continue;
        const QString attrCode = Text(def, ent::Identifier);
        const QString attrName = Text(def, ent::Name);
        // Fetched anew in each round, because ClearExtraParams at the end of a round may leave an
        // earlier reference stale.
        const TExtraParams& params = TContent::ExtraParams(*fSession);
        if (std::any_of(params.Params.begin(), params.Params.end(),
                        [&](const std::shared_ptr<TExtraParam>& p) { return p->ID == attrCode; }))
            continue;
        if (params.ParamByName(attrName)) {
            LogWarningTo(Name + QStringLiteral(": Sync error. Attr with name [") + attrName +
                         QStringLiteral("] Already exists, but has different code. Potential data loss!"));
            continue;
        }
        // The case of the type text does not matter: "Real" and "real" both lead to 3, any other
        // type to 4.
        const bool real =
            Text(def, ent::AttrValueType).compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
        fServer->AddExtraParamDesc(attrName, attrCode, QString(), 0, real ? 3 : 4);
        TContent::ClearExtraParams();
    }
}

namespace nvindex {

// Opens the window if a factory is set, then scans and indexes Element through one TIndexator.
// Only an exception makes the answer false.
bool IndexateRun(TVXSystemState& Session, const QString& Element, const TIndexLimits& Limits) {
    LogEventTo(QStringLiteral("UpdateIndexation [") + Element + ']');
    std::unique_ptr<IIndexProgressWindow> window;
    if (progressFactory())
        window = progressFactory()(TranslateInterfaceText(QStringLiteral("Индексирование")));
    TIndexator indexator;
    indexator.Limits = Limits;
    // The callback holds a bare pointer, so no progress may be sent after window.reset() below.
    if (window)
        indexator.SetCallBackProc([w = window.get()](const QString& text) { w->progress(text); });
    bool ok = true;
    try {
        QString error;
        indexator.init(Session, error);
        // init reports by text; raising it here sends that failure through the same handler as the
        // errors of the walk.
        if (!error.isEmpty())
            throw EIndexDatabase(error.toStdString());
        indexator.IndexateBase(Element, error, TIndexator::smScan);
        LogEventTo(QStringLiteral("Indexation Scan ok. Classes: %1  Folders: %2")
                       .arg(indexator.ClassCount())
                       .arg(indexator.FolderCount()));
        // The scan's totals become the range of the progress bar, for example 12 classes and 3
        // folders give 15. They must be read now, since the index pass starts its counts from 0.
        if (window) {
            window->ClearText();
            window->SetMax(indexator.ClassCount() + indexator.FolderCount());
        }
        indexator.IndexateBase(Element, error, TIndexator::smIndex);
        indexator.done();
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Indexation Error: ") + ExceptionMessage(e));
        indexator.done();
        ok = false;
    }
    window.reset();
    LogEventTo(QStringLiteral("Indexation DONE"));
    return ok;
}

} // namespace nvindex
