#pragma once

#include "nuvrelclient/core/NvProvider.h"

#include <memory>

class TVXSystemState;
class QWidget;

// The library's main automation object (co-class "NuvrelClient.TrelmoProvider"), the CAD system's way
// into the catalogue: connection, the modal selection window, methods of locations without a window,
// files, hot-spot tables, export attributes and the object model. Each object owns one session; the
// class-level services of the library live from the first live object to the last.
class TNuvrel final : public TTrelmoProvider {
public:
    TNuvrel();
    ~TNuvrel() override;

    // A new object, initialised; raises with the connection's text when the server cannot be reached.
    static Ptr<automation::IUnknown> Create();
    void Initialize() override;

    static const automation::DispatchTable<TNuvrel>& dispatchTable();
    HResult getIdOfName(const QString& name, qint32* dispId) override;
    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                   automation::ErrorInfo* error) override;

    TVXSystemState& Session() const { return *FVXSystemState; }
    bool OptionsWasSet() const { return FOptionsWasSet; }

    // ---- INuvrelProvider
    void SetConnectionParams(const QString& stConnectionString, bool boShowDialog);
    int Connect(QString& ErrMes);
    int Disconnect(int Result);
    void SetInstrumentOptions(const QString& InstrumentID, const QString& InstrumentVersion,
                              const QString& DocumentID, const QString& ContextID,
                              const QString& InstrumentDllPath, quint32 GUIParams);
    Ptr<trelmo::IBOResponse> SelectEx(qint32& Command, QString& Param, QString& Location, qint64 OwnerHandle);
    Ptr<trelmo::IBOResponse> GetMethod(const QString& Location, const QString& MetName);
    void SetTool(const QString& stTool, const QString& stExt);
    QVariant PutFile(const QString& stLocation, const QString& stFileName, const QVariant& vaData,
                     bool boIsAssy, bool boIsHead, qint32 inSourceFormat);
    QString GetExportAttrs();
    automation::DispatchPtr CreateCommonDataObj();
    automation::DispatchPtr nvUtils(const QString& AuthKey);
    QVariant GetMethodEx(const QString& Location, const QString& MetName, const QString& HSValues);
    QVariant GetHSValues(const QString& PartCode);
    QString SplitFXCLocation(const QString& FXCLocation);

    QString RepairBigLocation(const QString& Location) const;
    QString RepairSmallLocation(const QString& Location) const;
    // Fills a response item from the server object's XML text.
    static void CopyServerObject(const automation::Dispatch& ServerObject,
                                 const Ptr<trelmo::IBOObject>& Item);

protected:
    void VRequestExecute(const Ptr<trelmo::IBORequest>& Request,
                         const Ptr<trelmo::IBOResponse>& Response) override;
    QString VGetSourceID() override;
    void VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                    const Ptr<trelmo::IBORequest>& Request,
                    const Ptr<trelmo::IBOResponse>& Response) override;
    bool VSelectText(bool, qint32, const QString&, QString& NewLocation) override {
        NewLocation.clear();
        return false;
    }
    bool VSelect(bool Modal, QString& Location, qint32 ClientWindow) override;
    void VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) override;
    int VStatus() override;

private:
    static void InitLog();
    void GlobalInit();
    bool CreateServerAndConnect(QString& ErrMes);

    std::unique_ptr<TVXSystemState> FVXSystemState;
    bool FOptionsWasSet = false;
    std::unique_ptr<QWidget> fSplash;
};

// Whether the key is the library's access key of nvUtils (compared in constant time).
bool IsNvUtilsKey(const QString& AuthKey);
