/*
 * Implements the catalogue provider object that a CAD host drives through interfaces or by late
 * binding. Creating it sets up the log, a session state and a server connection, and the first
 * live object in the process also sets up the shared managers, which the last one frees. Calls
 * that take a location first bring older forms up to date where needed, then ask the server or the
 * content tree, and replies travel back as XML copied into local response objects. The session
 * state is shared by nearly all calls and owns the windows, while the server connection it points
 * at belongs to this object. Failures are reported in different ways: some calls throw, others log
 * and return null, an empty text or 1.
 */
#include "nuvrelclient/core/Nuvrel.h"

#include "nuvrelclient/core/ActiveConnections.h"
#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/IndexExports.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/LocationRepair.h"
#include "nuvrelclient/core/ObjectModel.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/ExtraProps.h"
#include "nuvrelclient/ui/FXCLocations.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "nuvrelclient/ui/trees/History.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QToolTip>
#include <QWindow>

using automation::Dispatch;
using automation::HResult;
using automation::Ptr;
namespace hr = automation::hr;

namespace {

// The dispatch id of a server object's XML text.
constexpr qint32 ServerObjectXml = 1610743808;

void Event(const QString& text) {
    TSystemLog::Event(text);
}
void Fatal(const QString& text) {
    TSystemLog::Fatal(text, QString());
}

QString NotInstalledText() {
    return TranslateInterfaceText(QStringLiteral("Не установлен Справочник Nuvrel."));
}

// Turns the exception being handled into text by throwing it again. It may only be called from
// inside a catch block: with no active exception, the bare throw ends the process.
QString ExceptionText() {
    try {
        throw;
    } catch (const automation::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

// The one place that turns a missing connection into an error, so callers can use the reference
// without testing it. The pointer is null when creating the connection failed.
TServerConnect& Server(TVXSystemState& s) {
    if (!s.ServerConnect)
        throw automation::Error(hr::Fail, QStringLiteral("Нет соединения с сервером каталога."));
    return *s.ServerConnect;
}

// Handed to SilentGetMethod as its test for whether a class is in the content tree.
bool NodeKnown(const QString& oid) {
    return TContent::GetNodeByOID(oid) != nullptr;
}

// The window the CAD system passed as owner: one of this process's windows, or a foreign one; null
// (logged) when the handle names none.
QWindow* OwnerWindow(qint64 handle) {
    // Own windows are tried first, so a handle of this process yields its existing QWindow and not
    // a second wrapper. winId creates the native window if there is none yet.
    for (QWindow* w : QGuiApplication::allWindows())
        if (qint64(w->winId()) == handle)
            return w;
    QWindow* foreign = QWindow::fromWinId(WId(handle));
    if (!foreign)
        TSystemLog::Warning(QStringLiteral("Owner window not found: ") + QString::number(handle), QString());
    return foreign;
}

} // namespace

// The length difference goes into the same accumulator as the byte differences: lengths 3 and 5
// give 6, so the answer is false whatever the bytes are. The loop runs over the length of the key,
// and missing given bytes count as 0.
bool IsNvUtilsKey(const QString& AuthKey) {
    const QByteArray given = AuthKey.toUtf8();
    const QByteArray key = NvUtilsAccessKey().toUtf8();
    // Every byte is looked at whatever the answer, so the time of a refusal tells nothing of the key.
    unsigned diff = unsigned(given.size() ^ key.size());
    for (qsizetype i = 0; i < key.size(); ++i)
        diff |= unsigned(quint8(key[i]) ^ quint8(i < given.size() ? given[i] : 0));
    // An empty key matches nothing, not even an empty argument.
    return diff == 0 && !key.isEmpty();
}

TNuvrel::TNuvrel() = default;

// Creation has two stages because Initialize can throw, for example when the server cannot be
// reached; the caller then gets the exception and no object. The cast goes through INuvrelProvider
// to fix which base the IUnknown pointer is taken from.
Ptr<automation::IUnknown> TNuvrel::Create() {
    Ptr<TNuvrel> object(new TNuvrel);
    object->Initialize();
    return Ptr<automation::IUnknown>(
        static_cast<automation::IUnknown*>(static_cast<nvtlb::INuvrelProvider*>(object.get())));
}

void TNuvrel::InitLog() {
    try {
        TSystemLog::Init(QDir(GetLogFolder()).filePath(NuvrelLogFileName), QStringLiteral("L"), false);
    } catch (...) {
        // The object works without its log.
    }
}

// The order matters. The log must be open before the first event, and the session state must exist
// before connecting, which stores the connection in it. A failed connection throws before the
// object is registered, so it never counts as a client.
void TNuvrel::Initialize() {
    TTrelmoProvider::Initialize();
    InitLog();
    Event(QStringLiteral("INITIALIZATION x86(") + QStringLiteral("Ru") + QStringLiteral(")..."));
    FOptionsWasSet = false;
    FVXSystemState = std::make_unique<TVXSystemState>();
    QString error;
    if (!CreateServerAndConnect(error))
        throw automation::Error(hr::Fail, error);
    TActiveNVConnections::AddClientConnection(this);
    // The count already includes this object, so 1 means it is the first live one and the shared
    // managers have to be set up.
    if (TActiveNVConnections::getConnectionCount() == 1)
        GlobalInit();
    FVXSystemState->GUI = std::make_unique<TGUIForms>();
    TExtraProps::CheckExtraPropFile();
}

// Sets up what all provider objects in the process share; the destructor of the last one frees the
// same four managers. The session state must be connected by now because loading the banned
// classes takes it.
void TNuvrel::GlobalInit() {
    // The application's hints show at the mouse (the hint handler of the library's windows).
    TBanner::GlobalInit();
    TAttributeSequenceManager::GlobalInit();
    TLastAppliedParams::GlobalInit();
    TContent::GlobalInit();
    TBanner::_LoadBanClasses(*FVXSystemState);
}

// A failed creation is only logged here: the pointer stays null, Connect then answers 5 with its
// own message, and the failure leaves through the same path as a refused connection. An existing
// connection object is reused.
bool TNuvrel::CreateServerAndConnect(QString& ErrMes) {
    if (!FVXSystemState->ServerConnect) {
        Event(QStringLiteral("Creating server object..."));
        try {
            FVXSystemState->ServerConnect = new TServerConnect;
        } catch (...) {
            Fatal(QStringLiteral("Error in TServerConnect.Create. Exception: ") + ExceptionText());
            FVXSystemState->ServerConnect = nullptr;
        }
    }
    const int code = Connect(ErrMes);
    if (code != 0) {
        Fatal(ErrMes + QStringLiteral(" Code=") + QString::number(code) + QStringLiteral(" (INITIALIZE)"));
        return false;
    }
    // Read only after a successful connection, so a failed start leaves the session without
    // options from the database.
    FVXSystemState->SetDBOptions(FVXSystemState->ServerConnect->GetDBOptions());
    return true;
}

TNuvrel::~TNuvrel() {
    Event(QStringLiteral("--- End of Session start ---"));
    // Nothing may leave a destructor, as an escaping exception would end the process, so failures
    // are only logged.
    try {
        TActiveNVConnections::DelClientConnection(this);
        // This object was removed just before, so a count of 0 means it was the last. The shared
        // managers are freed while its session state still exists.
        if (TActiveNVConnections::WasAnyConnections() && TActiveNVConnections::getConnectionCount() == 0) {
            Event(QStringLiteral("--- No Clients. GlobalFree ---"));
            TBanner::GlobalFree();
            TAttributeSequenceManager::GlobalFree();
            TLastAppliedParams::GlobalFree();
            TContent::GlobalFree();
        }
        // The state is null when Initialize failed before creating it.
        if (FVXSystemState) {
            // The connection object lives as long as this object: the session only pointed at it.
            std::unique_ptr<TServerConnect> connection(FVXSystemState->ServerConnect);
            // The local owner is declared first in this block and therefore destroyed last: the
            // splash and the session state go while the connection object still exists, and the
            // session no longer points at it.
            FVXSystemState->ServerConnect = nullptr;
            fSplash.reset();
            FVXSystemState.reset();
        }
    } catch (...) {
        TSystemLog::Error(QStringLiteral("End of Session ERROR: ") + ExceptionText(), QString(), false);
    }
}

// ---- INuvrelProvider

void TNuvrel::SetConnectionParams(const QString& stConnectionString, bool boShowDialog) {
    Server(*FVXSystemState).SetConnectionParams(stConnectionString, boShowDialog);
}

// Answers 0 for success, otherwise a code with the reason in ErrMes. Several callers here test the
// text and ignore the code, so they pass in a fresh, empty string.
int TNuvrel::Connect(QString& ErrMes) {
    Event(QStringLiteral("Entering Connect..."));
    // This value is kept only when there is no connection object; otherwise the server's answer
    // replaces it.
    int result = 5;
    if (TServerConnect* server = FVXSystemState->ServerConnect) {
        result = server->Connect(ErrMes);
        if (server->ServerIsAssigned()) {
            try {
                // A connection that reports success can still have a server in a bad state, so a
                // non-zero status overrides the result and brings its own message.
                const int status = server->Status();
                if (status != 0) {
                    result = status;
                    ErrMes = server->GetLastError();
                }
            } catch (...) {
                // When asking for the status throws, the server is marked for reloading and
                // connected once more. That second attempt decides both the code and the text.
                server->SetNeedReload(true);
                result = server->reConnect(ErrMes);
            }
        }
    } else {
        ErrMes = QStringLiteral("Нет соединения с сервером каталога.");
    }
    Event(QStringLiteral("Connect done. Result= ") + QString::number(result));
    return result;
}

// Closes nothing: it logs and hands back its argument. The connection is kept until this object is
// destroyed.
int TNuvrel::Disconnect(int Result) {
    Event(QStringLiteral("DisConnect enter"));
    Event(QStringLiteral("DisConnect done. Result= ") + QString::number(Result));
    return Result;
}

void TNuvrel::SetInstrumentOptions(const QString& InstrumentID, const QString& InstrumentVersion,
                                   const QString& DocumentID, const QString& ContextID,
                                   const QString& InstrumentDllPath, quint32 GUIParams) {
    // Only stores values on the session; no connection is needed, so this works whatever state the
    // server is in.
    FVXSystemState->SetInstrumentID(InstrumentID);
    FVXSystemState->SetInstrumentVersion(InstrumentVersion);
    FVXSystemState->SetInstrumentDllPath(InstrumentDllPath);
    FVXSystemState->SetDocContext(DocumentID, ContextID);
    Event(QStringLiteral("GUIParams=") + QString::number(GUIParams));
    FVXSystemState->SetGUIShowParams(GUIParams);
    FOptionsWasSet = true;
}

// Runs the selection window and reports through its in-out arguments. On acceptance Location and
// Command come from the window and the response is returned. On cancelling, Command is -1,
// Location is empty, Param holds the window's text and the result is null. If connecting fails,
// null is returned and the arguments stay untouched. Exceptions after that point are logged and
// not passed on, so the caller has to check the result.
Ptr<trelmo::IBOResponse> TNuvrel::SelectEx(qint32& Command, QString& Param, QString& Location,
                                           qint64 OwnerHandle) {
    Ptr<trelmo::IBOResponse> result;
    Event(QStringLiteral("Entering SelectEx, ClientWindow= ") + QString::number(OwnerHandle));
    QString error;
    Connect(error);
    if (!error.isEmpty()) {
        Fatal(error);
        return result;
    }
    // Written back to the argument, so the caller sees the repaired text even when the window is
    // not shown.
    Location = RepairBigLocation(Location);
    try {
        TVXSystemState& s = *FVXSystemState;
        QString cadType;
        ExtractBetween(QStringLiteral("<CADTYPE>"), QStringLiteral("</CADTYPE>"), Param, cadType);
        // Without an owner handle, or for a pure client, the window stands alone as a main window.
        const bool asMainForm = OwnerHandle == 0 || cadType == QLatin1String("PURE");
        s.SetPureClient(cadType == QLatin1String("PURE"));
        QString slave;
        // The mode depends on ExtractBetween's answer alone; the text found between the tags is
        // not used.
        s.SetSPCMode(
            ExtractBetween(QStringLiteral("<SLAVESPC>"), QStringLiteral("</SLAVESPC>"), Param, slave));
        s.SetSimpleSelect(false);
        // Negative commands are raised to 0 on the way in, because -1 is what this method gives
        // back for a cancelled or failed selection.
        if (Command < 0)
            Command = 0;
        Event(QStringLiteral("Initializing GUI..."));
        // The windows need an application object; a host without one gets it made on its thread.
        nvindex::EnsureApplication();
        TGUIForms* forms = TGUIForms::Of(s);
        if (!forms)
            throw automation::Error(hr::Fail, QStringLiteral("Нет менеджера окон сеанса."));
        bool isNew = false;
        // The window is created on the first call and reused for the rest of the session, so
        // initForm runs only once. The changed-context flag is set before creation, so it already
        // holds when the window is built.
        if (!forms->MainForm) {
            s.SetDocContextChanged(true);
            forms->CreateMainForm();
            isNew = true;
        }
        IMainForm* form = forms->MainForm.get();
        QWidget* window = form->Widget();
        if (isNew)
            form->initForm(s);
        // A main window has no owner; otherwise the CAD window owns it (except in automatic tests).
        if (!s.AutoTestMode() && !asMainForm) {
            // Asking for the id forces the native window into being; before that windowHandle may
            // be null and there would be nothing to attach the owner to.
            window->winId();
            if (QWindow* owner = OwnerWindow(OwnerHandle); owner && window->windowHandle())
                window->windowHandle()->setTransientParent(owner);
        }
        // Location, command and parameter have to be in place before initEx, which starts the
        // window's work and takes none of them as arguments.
        form->SetLocation(Location);
        form->SetCommand(Command);
        form->SetParametr(Param);
        form->StartAfterMeasureRecovery();
        // A failed start leaves Location as repaired above, unlike cancelling, which clears it.
        if (!form->initEx()) {
            result = {};
            Command = -1;
            Fatal(QStringLiteral("initEx  error (SelectEx)"));
            return result;
        }
        // Read back from the window after initEx. With "NoInstances" the window is not shown, the
        // result is null, and Command and Location keep their present values.
        if (form->Parametr() != QLatin1String("NoInstances")) {
            auto* dialog = qobject_cast<QDialog*>(window);
            // A window that is not a QDialog cannot be run modally here and counts as cancelled.
            const int modal = dialog ? dialog->exec() : QDialog::Rejected;
            if (modal == QDialog::Accepted) {
                Location = form->Location();
                Command = form->Command();
                result = form->RetResponse();
                Event(QStringLiteral("SelectEx Out_Location = ") + Location);
            } else {
                Param = form->Parametr();
                Command = -1;
                Location.clear();
                result = {};
            }
        }
        // Reached after accepting, cancelling and "NoInstances" alike, but not after a failed
        // initEx or an exception.
        form->SetIsAfterMeasure(true);
    } catch (...) {
        Fatal(QStringLiteral("Unexpected error: ") + ExceptionText());
    }
    return result;
}

// The server's reply is late bound, so it is copied through XML into a response object created
// here, and that copy is what the caller gets. Errors, including a null reply, are logged and
// turned into a null result. The request uses the repaired location, while the log shows the one
// passed in.
Ptr<trelmo::IBOResponse> TNuvrel::GetMethod(const QString& Location, const QString& MetName) {
    Ptr<trelmo::IBOResponse> result;
    const QString location = RepairBigLocation(Location);
    try {
        QString oid;
        const Dispatch reply =
            Server(*FVXSystemState).SilentGetMethod(location, MetName, *FVXSystemState, NodeKnown, oid);
        if (reply.isNull())
            throw automation::Error(hr::Fail, QStringLiteral("Сервер не вернул метод местоположения."));
        const Ptr<trelmo::IBOResponse> response =
            automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
        CopyResponseThroughXML(reply, Dispatch(response));
        result = response;
        if (!result)
            TSystemLog::Warning(QStringLiteral("GetMethod returns nil"), QString());
    } catch (...) {
        Fatal(ExceptionText() + QStringLiteral("\r\n") + QStringLiteral(" Location(") + Location +
              QStringLiteral(") GetMethod"));
        result = {};
    }
    return result;
}

void TNuvrel::SetTool(const QString& stTool, const QString& stExt) {
    Server(*FVXSystemState).SetTool(stTool, stExt);
}

QVariant TNuvrel::PutFile(const QString& stLocation, const QString& stFileName, const QVariant& vaData,
                          bool boIsAssy, bool boIsHead, qint32 inSourceFormat) {
    // Failures do not reach the caller as exceptions: they are logged with the file, location and
    // format, and 1 is returned. On success the server's own answer is passed through.
    try {
        return Server(*FVXSystemState)
            .PutFile(stLocation, stFileName, vaData, boIsAssy, boIsHead, inSourceFormat);
    } catch (...) {
        Fatal(QStringLiteral("PutFile Error(FileName = ") + stFileName + QStringLiteral(" )") +
              QStringLiteral("\r\n") + QStringLiteral("Location= ") + stLocation + QStringLiteral("\r\n") +
              QStringLiteral("SourceFormat= ") + QString::number(inSourceFormat) + QStringLiteral("\r\n") +
              QStringLiteral("ErrMessage= ") + ExceptionText());
        return QVariant(1);
    }
}

// Each attribute becomes one record: translated display name, character 1, internal name,
// character 7, value, character 13. The part is the one the last method call worked on, so the
// answer depends on earlier calls and is empty when there is none.
QString TNuvrel::GetExportAttrs() {
    QString result;
    try {
        TAbstractPartNode* part = TContent::GetPartOfLastMethod();
        if (!part || !part->InstanceHolder())
            return result;
        QStringList pairs;
        TExtraProps::GetExportAttrs(pairs);
        TDerivedData* derived = part->InstanceHolder()->DerivedData();
        // The list is flat, with display and internal names alternating; the bound drops a last
        // name without a partner.
        for (qsizetype k = 0; k + 1 < pairs.size(); k += 2) {
            const QString& display = pairs[k];
            const QString& internal = pairs[k + 1];
            for (int i = 0; derived && i < derived->AttrCount(); ++i) {
                const TAttribute* a = derived->GetAttribute(i);
                const QString delims = QStringLiteral("[]");
                // The last word between brackets is the one compared, so an internal name such as
                // "Group[Size]" is matched by "Size".
                const QString last =
                    ExtractNthWord(CountWords(a->InternalName(), delims), a->InternalName(), delims);
                // An attribute without a value does not end the search, so a later one with the
                // same name can still supply it. The first one with a value is taken.
                if (last != internal || a->Value() == QLatin1String("NULL_VALUE"))
                    continue;
                result +=
                    TranslateDataText(display) + QChar(1) + internal + QChar(7) + a->Value() + QChar(13);
                break;
            }
        }
    } catch (...) {
        // The export list is optional: what was built so far is the answer.
    }
    return result;
}

automation::DispatchPtr TNuvrel::CreateCommonDataObj() {
    // Set on the session itself, so it stays in force for later calls on this object, not just for
    // the data object.
    FVXSystemState->SetbShowBanned(true);
    Event(QStringLiteral("Initializing common API..."));
    const Ptr<nvtlb::ICommonData> common =
        automation::createObject<nvtlb::ICommonData>(nvtlb::CommonDataProgId);
    if (!common)
        throw automation::Error(hr::NoInterface, QStringLiteral("Нет объекта CommonData."));
    // The cast is not checked at run time: it relies on the program id being served by this
    // library's own TCommonData. Init hands it this object's session.
    static_cast<TCommonData*>(common.get())->Init(*FVXSystemState);
    return common.query<automation::IDispatch>();
}

automation::DispatchPtr TNuvrel::nvUtils(const QString& AuthKey) {
    if (!IsNvUtilsKey(AuthKey))
        throw automation::Error(hr::Fail, QStringLiteral("UnKnown Key"));
    // The session pointer remains owned by this object, so the helper can use it only as long as
    // this object lives.
    return Ptr<automation::IDispatch>(new TnvUtils(FVXSystemState.get()));
}

// Differs from GetMethod in several ways: the location is not repaired, the node must already have
// an instance holder in the content tree, and the reply is returned as XML text. An unknown node
// or a null reply gives an empty string, while a missing connection throws.
QVariant TNuvrel::GetMethodEx(const QString& Location, const QString& MetName, const QString& HSValues) {
    Event(QStringLiteral("GetMethodEx Location = ") + Location);
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByLocation(Location));
    if (!node || !node->InstanceHolder())
        return QString();
    TInstanceHolder* holder = node->InstanceHolder();
    // The hot-spot values must be applied before BigLocation is read below, because the request is
    // made with the holder's location and not with the argument.
    holder->ApplyHotSpotsValues(Location, HSValues, FVXSystemState.get());
    QString oid;
    const Dispatch reply =
        Server(*FVXSystemState)
            .SilentGetMethod(holder->BigLocation(), MetName, *FVXSystemState, NodeKnown, oid);
    if (reply.isNull())
        return QString();
    return automation::variantToString(reply.get(trelmo::dispid::response::XML));
}

// Two kinds of failure: 1 is returned when connecting fails, the code is unknown or the node gets
// no instance holder, and an exception is thrown when building the table yields a message.
QVariant TNuvrel::GetHSValues(const QString& PartCode) {
    QString error;
    Connect(error);
    if (!error.isEmpty()) {
        Fatal(error);
        return QVariant(1);
    }
    TContent::InitContent(*FVXSystemState);
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID(PartCode));
    if (!node)
        return QVariant(1);
    // The holder exists only after the node has been instantiated, so this has to come before the
    // test below.
    TContent::InstantizeNode(node, *FVXSystemState, false);
    if (!node->InstanceHolder())
        return QVariant(1);
    QString message;
    const QString table = node->InstanceHolder()->GetHotSpotsTable(message);
    if (!message.isEmpty())
        throw automation::Error(hr::Fail, message);
    Event(QStringLiteral("GetHSValues length=") + QString::number(table.size()));
    return table;
}

// Returns the big locations of the parts one after another, each ended by a carriage return and
// line feed. A part whose class is unknown is logged and skipped, so the output can have fewer
// lines than there are parts. After an exception, the lines collected so far are returned.
QString TNuvrel::SplitFXCLocation(const QString& FXCLocation) {
    QString result;
    QString error;
    Connect(error);
    if (!error.isEmpty()) {
        Fatal(error);
        return result;
    }
    try {
        TContent::InitContent(*FVXSystemState);
        TFXCLocations locations;
        locations.SetFXCLocation(FXCLocation);
        for (int i = 0; i < locations.PartCount(); ++i) {
            const QString oid = locations.GetPartOIDs(i);
            auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID(oid));
            if (!node) {
                TSystemLog::Error(QStringLiteral("SplitFXCLocation Error: Can't GetNodeByOID, oid= : ") + oid,
                                  QString(), false);
                continue;
            }
            if (TContent::InstantizeNode(node, *FVXSystemState, false) && node->InstanceHolder()) {
                // The node's parameters are filled from this part's location first; read earlier,
                // BigLocation would not reflect them.
                TContent::FillParamsFromLocation(node, *FVXSystemState, locations.GetPartLocations(i));
                result += node->InstanceHolder()->BigLocation() + QStringLiteral("\r\n");
            }
        }
    } catch (...) {
        Fatal(QStringLiteral("SplitFXCLocation Error: ") + ExceptionText());
    }
    return result;
}

// The class rule runs only for "3DSolid" documents, while spelling and riveting run for all of
// them, on the text the rule left behind.
QString TNuvrel::RepairBigLocation(const QString& Location) const {
    QString result = Location;
    if (FVXSystemState->DocumentID() == QLatin1String("3DSolid"))
        locrepair::RepairBigByRule(result);
    locrepair::RepairBigValues(result);
    // The comparison decides only about the log entry. A change in letter case alone is returned
    // but not logged.
    if (result.compare(Location, Qt::CaseInsensitive) != 0)
        Event(QStringLiteral("LocationBig Repaired. Old: ") + Location + QStringLiteral("   New: ") + result);
    return result;
}

QString TNuvrel::RepairSmallLocation(const QString& Location) const {
    QString result = Location;
    // The repair can answer true without changing the text, so the comparison keeps needless
    // entries out of the log.
    if (locrepair::RepairSmall(result) && result.compare(Location, Qt::CaseInsensitive) != 0)
        Event(QStringLiteral("LocationSmall Repaired. Old: ") + Location + QStringLiteral("   New: ") +
              result);
    return result;
}

void TNuvrel::CopyServerObject(const Dispatch& ServerObject, const Ptr<trelmo::IBOObject>& Item) {
    Event(QStringLiteral("CBOO Begin"));
    // Everything goes over as one XML text, so the late-bound server object and the local item
    // need no common interface.
    CopyObjectThroughXML(automation::variantToString(ServerObject.get(ServerObjectXml)), Item);
    Event(QStringLiteral("CBOO End"));
}

// ---- provider operations

void TNuvrel::VRequestExecute(const Ptr<trelmo::IBORequest>& Request,
                              const Ptr<trelmo::IBOResponse>& Response) {
    // These two topics are left alone: the response stays as the caller passed it and the server
    // is not asked.
    const QString topic = Request->topic();
    if (topic == QLatin1String("GetPartClass") || topic == QLatin1String("GetMethod"))
        return;
    Event(QStringLiteral("Incoming Topic: ") + topic);
    TServerConnect& server = Server(*FVXSystemState);
    server.SetTopic(topic);
    // The request object belongs to the connection, so topic and attributes must be set before
    // executing, and the response is read only afterwards.
    CopyRequestAttributes(Request->attributes(),
                          server.Request().getObject(trelmo::dispid::request::Attributes));
    server.ExecuteRequest();
    CopyResponseThroughXML(server.Response(), Dispatch(Response));
}

QString TNuvrel::VGetSourceID() {
    return QStringLiteral("Nuvrel");
}

void TNuvrel::VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                         const Ptr<trelmo::IBORequest>&, const Ptr<trelmo::IBOResponse>& Response) {
    Event(QStringLiteral("GetObject Begin"));
    TServerConnect& server = Server(*FVXSystemState);
    QString error;
    // Asks the connection directly, without the status check and reconnecting that Connect of this
    // class adds; any non-zero code throws.
    if (server.Connect(error) != 0)
        throw automation::Error(hr::Fail, error);
    const Dispatch object = server.GetObject(ClassID, ObjectID, Options);
    // The item is added to the response first, under the server's display name, and then filled
    // with the object's contents.
    const Ptr<trelmo::IBOObject> item = Response->addObject(
        ClassID, ObjectID, automation::variantToString(object.get(trelmo::dispid::object::DisplayName)));
    CopyServerObject(object, item);
    Event(QStringLiteral("GetObject End"));
}

bool TNuvrel::VSelect(bool, QString& Location, qint32 ClientWindow) {
    Event(QStringLiteral("Entering Select, ClientWindow= ") + QString::number(ClientWindow));
    // The repaired text is overwritten below, so the only lasting effect of this line is the log
    // entry about the repair.
    Location = RepairSmallLocation(Location);
    Fatal(QStringLiteral("Не установлен Справочник Nuvrel."));
    Location = TranslateInterfaceText(QStringLiteral(
        "Не установлен Справочник Nuvrel.\r\nУстаноленная на вашем компьютере Библиотека Nuvrel\r\n"
        "не поддерживает данную функцию вызова."));
    Event(QStringLiteral("Leaving Select"));
    // Every path ends here, so the declared result is never returned. Location holds the
    // explanation by then, and the exception carries a shorter text.
    throw automation::Error(hr::Fail, NotInstalledText());
}

void TNuvrel::VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) {
    Event(QStringLiteral("GetObjectInfo Begin(") + Location + QStringLiteral(")"));
    TServerConnect& server = Server(*FVXSystemState);
    // ObjectID doubles as the buffer for the connection's message; GetObjectInfo then receives it
    // as the place for the real id.
    if (server.Connect(ObjectID) != 0)
        throw automation::Error(hr::Fail, ObjectID);
    server.GetObjectInfo(RepairSmallLocation(Location), ClassID, ObjectID);
    Event(QStringLiteral("GetObjectInfo End(") + ClassID + QStringLiteral(")"));
}

int TNuvrel::VStatus() {
    TServerConnect& server = Server(*FVXSystemState);
    QString error;
    // -1 stands for a failed connection. With no connection object at all, the call throws
    // instead.
    if (server.Connect(error) != 0)
        return -1;
    return server.Status();
}

// ---- late binding

const automation::DispatchTable<TNuvrel>& TNuvrel::dispatchTable() {
    namespace id = nvtlb::dispid::NuvrelProvider;
    using T = TNuvrel;
    using automation::argBool;
    using automation::argInt;
    using automation::argString;
    // Built once and shared by all objects. The two counts in each row are equal and match the
    // arguments its function reads, so a new parameter means changing both.
    static const auto t =
        automation::DispatchTable<T>()
            .method(id::SetConnectionParams, "SetConnectionParams", 2, 2,
                    [](T& o, QVariantList& a) {
                        o.SetConnectionParams(argString(a, 0), argBool(a, 1));
                        return QVariant();
                    })
            .method(id::Connect, "Connect", 1, 1,
                    [](T& o, QVariantList& a) {
                        QString error = argString(a, 0);
                        const int r = o.Connect(error);
                        // An in-out argument is changed only by storing it back into its slot; the
                        // local copy alone would not reach the caller.
                        a[0] = error;
                        return QVariant(r);
                    })
            .method(id::Disconnect, "Disconnect", 0, 0,
                    [](T& o, QVariantList&) { return QVariant(o.Disconnect(0)); })
            .method(id::SetInstrumentOptions, "SetInstrumentOptions", 6, 6,
                    [](T& o, QVariantList& a) {
                        o.SetInstrumentOptions(argString(a, 0), argString(a, 1), argString(a, 2),
                                               argString(a, 3), argString(a, 4),
                                               quint32(automation::variantToDouble(a[5])));
                        return QVariant();
                    })
            .method(id::SelectEx, "SelectEx", 4, 4,
                    [](T& o, QVariantList& a) {
                        qint32 command = argInt(a, 0);
                        QString param = argString(a, 1), location = argString(a, 2);
                        // The handle travels as a double, which is exact for whole numbers up to 2
                        // to the power of 53.
                        const qint64 owner = qint64(automation::variantToDouble(a[3]));
                        const Ptr<trelmo::IBOResponse> r = o.SelectEx(command, param, location, owner);
                        // The slots must match those read above: command, parameter and location
                        // return in 0, 1 and 2, and the owner is input only.
                        a[0] = command;
                        a[1] = param;
                        a[2] = location;
                        return automation::toVariant(r);
                    })
            .method(id::GetMethod, "GetMethod", 2, 2,
                    [](T& o, QVariantList& a) {
                        return automation::toVariant(o.GetMethod(argString(a, 0), argString(a, 1)));
                    })
            .method(id::SetTool, "SetTool", 2, 2,
                    [](T& o, QVariantList& a) {
                        o.SetTool(argString(a, 0), argString(a, 1));
                        return QVariant();
                    })
            .method(id::PutFile, "PutFile", 6, 6,
                    [](T& o, QVariantList& a) {
                        return o.PutFile(argString(a, 0), argString(a, 1), a[2], argBool(a, 3), argBool(a, 4),
                                         argInt(a, 5));
                    })
            .method(id::GetExportAttrs, "GetExportAttrs", 0, 0,
                    [](T& o, QVariantList&) { return QVariant(o.GetExportAttrs()); })
            .method(id::CreateCommonDataObj, "CreateCommonDataObj", 0, 0,
                    [](T& o, QVariantList&) { return automation::toVariant(o.CreateCommonDataObj()); })
            .method(id::nvUtils, "nvUtils", 1, 1,
                    [](T& o, QVariantList& a) { return automation::toVariant(o.nvUtils(argString(a, 0))); })
            .method(id::GetMethodEx, "GetMethodEx", 3, 3,
                    [](T& o, QVariantList& a) {
                        return o.GetMethodEx(argString(a, 0), argString(a, 1), argString(a, 2));
                    })
            .method(id::GetHSValues, "GetHSValues", 1, 1,
                    [](T& o, QVariantList& a) { return o.GetHSValues(argString(a, 0)); })
            .method(id::SplitFXCLocation, "SplitFXCLocation", 1, 1,
                    [](T& o, QVariantList& a) { return QVariant(o.SplitFXCLocation(argString(a, 0))); });
    return t;
}

HResult TNuvrel::getIdOfName(const QString& name, qint32* dispId) {
    // Names of this class are tried first, so the base class is asked only for names the table
    // does not have.
    if (automation::succeeded(dispatchTable().idOfName(name, dispId)))
        return hr::Ok;
    return TTrelmoProvider::getIdOfName(name, dispId);
}

HResult TNuvrel::invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                        automation::ErrorInfo* error) {
    if (dispatchTable().has(dispId)) {
        automation::ErrorInfo local;
        // The caller may pass no error record, yet the table needs one to fill and setErrorInfo
        // needs its content, so a local one stands in.
        automation::ErrorInfo* e = error ? error : &local;
        const HResult r = dispatchTable().invoke(*this, dispId, kind, args, result, e);
        // Failures of the table's own methods are also published through setErrorInfo; ids that
        // are not in the table go to the base class with the caller's pointer unchanged.
        if (automation::failed(r))
            automation::setErrorInfo(*e);
        return r;
    }
    return TTrelmoProvider::invoke(dispId, kind, args, result, error);
}
