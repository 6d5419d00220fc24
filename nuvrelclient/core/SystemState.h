#pragma once

#include <QString>
#include <memory>

class TServerConnect;

// What the session owns of the selection window's window manager; the window manager of the user
// interface descends from it.
class TGUIFormsBase {
public:
    virtual ~TGUIFormsBase() = default;
};

// Option bit of the caller's window options that hides the insert command.
constexpr quint32 gspHideInsertButton = 64;

// The session of one caller of the library: which CAD instrument calls, its document kind and context,
// the window options it asked for, the selection window's manager (owned) and the server connection
// (not owned: its creator frees it).
class TVXSystemState {
public:
    TVXSystemState();
    ~TVXSystemState();
    TVXSystemState(const TVXSystemState&) = delete;
    TVXSystemState& operator=(const TVXSystemState&) = delete;

    // Marks the context changed when the kind or the context differs from the current one.
    void SetDocContext(const QString& aDocId, const QString& aContext);
    void SetGUIShowParams(quint32 aParams);
    bool CanInsert() const { return (FShowParams & gspHideInsertButton) == 0; }
    // The server's vault folder, asked of the server at every call; raises what the call raises.
    QString GetVault() const;
    // key=value lines of the server's database options: "version" and "ForceUDUniqueNames" (compared
    // case-sensitively; later lines win). A ForceUDUniqueNames value that is no integer raises
    // EConvertError; the lines before it stay applied.
    void SetDBOptions(const QString& stOptions);

    const QString& DBVersion() const { return fDBVersion; }
    const QString& InstrumentID() const { return FInstrumentID; }
    void SetInstrumentID(const QString& v) { FInstrumentID = v; }
    const QString& InstrumentVersion() const { return FInstrumentVersion; }
    void SetInstrumentVersion(const QString& v) { FInstrumentVersion = v; }
    const QString& DocumentID() const { return FDocumentID; }
    const QString& ContextID() const { return FContextID; }
    const QString& InstrumentDllPath() const { return FInstrumentDllPath; }
    void SetInstrumentDllPath(const QString& v) { FInstrumentDllPath = v; }
    quint32 ShowParams() const { return FShowParams; }
    bool DocContextChanged() const { return fDocContextChanged; }
    void SetDocContextChanged(bool v) { fDocContextChanged = v; }
    bool GUIShowParamChanged() const { return fGUIShowParamsChanged; }
    void SetGUIShowParamChanged(bool v) { fGUIShowParamsChanged = v; }
    bool SimpleSelect() const { return FSimpleSelect; }
    void SetSimpleSelect(bool v) { FSimpleSelect = v; }
    bool SPCMode() const { return fSPCMode; }
    void SetSPCMode(bool v) { fSPCMode = v; }
    bool TestMode() const { return FTestMode; }
    void SetTestMode(bool v) { FTestMode = v; }
    bool AutoTestMode() const { return FAutoTestMode; }
    void SetAutoTestMode(bool v) { FAutoTestMode = v; }
    qint32 ForceUDUniqueNames() const { return fForceUDUniqueNames; }
    void SetForceUDUniqueNames(qint32 v) { fForceUDUniqueNames = v; }
    bool bShowBanned() const { return fBannedClassesVisible; }
    void SetbShowBanned(bool v) { fBannedClassesVisible = v; }
    bool PureClient() const { return fPureClient; }
    void SetPureClient(bool v) { fPureClient = v; }

    std::unique_ptr<TGUIFormsBase> GUI;
    TServerConnect* ServerConnect = nullptr;

private:
    QString fDBVersion;
    QString FInstrumentID = QStringLiteral("Teskar");
    QString FInstrumentVersion = QStringLiteral("99997");
    QString FDocumentID = QStringLiteral("3DSolid");
    QString FContextID = QStringLiteral("3");
    QString FInstrumentDllPath;
    quint32 FShowParams = 0;
    bool fDocContextChanged = false;
    bool fGUIShowParamsChanged = false;
    bool FSimpleSelect = false;
    bool fSPCMode = false;
    bool FTestMode = false;
    bool FAutoTestMode = false;
    qint32 fForceUDUniqueNames = 1;
    bool fBannedClassesVisible = false;
    bool fPureClient = false;
};
