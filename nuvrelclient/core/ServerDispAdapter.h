#pragma once

#include "nuvrelclient/core/SystemLog.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <QVariant>

// The parts server's object reached late-bound: every method is one call by dispatch identifier on the
// server object (nvserver::dispid), or a short chain of calls on its request and response objects and on
// the objects of its class model. Nothing checks that the server object is there (but ServerIsAssigned):
// calls without it, and failures of the server, raise automation::Error to the caller. Variant results
// are read as texts, a null one as empty text.
class TServerDispAdapter {
public:
    virtual ~TServerDispAdapter();

    bool ServerIsAssigned() const { return bool(fNuvrelServer); }

    // Request plumbing.
    automation::Dispatch Request() const;
    automation::Dispatch Response() const;
    void ExecuteRequest() const;
    void SetTopic(const QString& stTopicName) const;
    // Starts a named request: the request's attributes and objects cleared first (a request the server
    // refused keeps what it carried, and the next one must not send it again), then the topic set.
    void NewRequest(const QString& stTopicName) const;
    automation::Dispatch AddRequestAttribute(const QString& stAttrName, const QString& stAttrValue) const;
    automation::Dispatch AddRequestObject(const QString& ClassID, const QString& ObjectID,
                                          const QString& DispName) const;
    automation::Dispatch AddObjectAttribute(const automation::Dispatch& AIBOObject, const QString& attrName,
                                            const QString& attrValue) const;
    int GetResponseObjCount() const;
    int GetResponseObjCount(const automation::Dispatch& aResp) const;
    // Empty when the response has no objects.
    automation::Dispatch GetResponseObject(int inObj) const;
    automation::Dispatch GetResponseObject(const automation::Dispatch& aResp, int inObj) const;
    int GetResponseAttrCount(int inObj) const;
    automation::Dispatch GetResponseAttribute(int inObj, int inAttr) const;
    // The second attribute of the first child of object inObj1 (inObj2 and inAttr are not used).
    automation::Dispatch GetResponseObjectObjectAttribute(int inObj1, int inObj2, int inAttr) const;

    // Server operations.
    int Status() const;
    QString GetLastError() const;
    QString GetDBOptions() const;
    QString VaultPath() const;
    automation::Dispatch GetObject(const QString& ClassID, const QString& ObjectID, int Options) const;
    void GetObjectInfo(const QString& SmallLoc, QString& ClassID, QString& ObjectID) const;
    void SetTool(const QString& stTool, const QString& stExt) const;
    QVariant PutFile(const QString& stLocation, const QString& stFileName, const QVariant& vaData,
                     bool boIsAssy, bool boIsHead, int inSourceFormat) const;
    void BanClass(const QString& AOID, QVariant& RetCode, QVariant& RetMess) const;
    void UnBanClass(const QString& AOID, QVariant& RetCode, QVariant& RetMess) const;
    QString GetBanClasses(bool boGetClasses, bool GetOrtClasses) const;
    void IdentClass(const QString& AName, const QString& AOID) const;
    QString GetIndexAttrTypes(const QString& AClassTypeIDs) const;
    QString GetIndexFolders() const;
    int AddIndexClass(const QString& ClassCode, const QString& ClassName, const QString& ClassDescription,
                      const QString& ParentCode, const QString& PicPah) const;
    void DelIndexClass(int IndexID) const;
    QString GetIndexClassesForAttrTypes(int APartType, const QString& AttrTypesList) const;
    QString GetIndexClassTypesForFolders(const QString& FoldersCommonIDs) const;
    void SetIndexParentFolder(int NodeIndexID, const QString& AParentOID) const;
    void SetIndexParentFolderForClass(int NodeIndexID, int ParentIndexID) const;
    void UpdateIndexClass(int NodeIndexID, int APartType, const QString& NodeOID, const QString& NodeName,
                          const QString& NodeDescription, const QString& ParentOID,
                          const QString& NodeImage) const;
    void UpdateIndexFolder(int AnIndexID, const QString& AOID, const QString& AParentOID,
                           const QString& AName, const QString& ADescription) const;
    QString GetIndexNVClasses() const;
    QString GetIndexUserClasses() const;
    void ClearUsage() const;
    int GetUsedPartsCount(const QString& AOID) const;
    void SetUsed(const QString& ALocation, int AUsage) const;
    void SetPartCode(const QString& APartShortLocation, const QString& ANewCode) const;
    QString GetPartCode(const QString& APartShortLocation) const;
    QString GetPartUsed(const QString& AShortLocation) const;
    QString GetUsedParts(const QString& AOID) const;
    QString FindPartsByCode(const QString& AMask) const;
    QString GetPartsByIDs(const QString& AUsageListIDs) const;
    QString FindClassesByCode(const QString& CodeMask) const;
    QString FindPartsByCodeAndClass(const QString& CodeMask, const QString& ClassOID) const;
    QVariant GetFXCPrew2(const QString& AFXCMethodResponseXML) const;
    void SaveModelChanges() const;

    // The server's class model. A lookup that finds nothing gives an empty object.
    automation::Dispatch EntityByID(const QString& ID) const;
    automation::Dispatch PackageByID(const QString& ID) const { return EntityByID(ID); }
    automation::Dispatch GMClassByID(const QString& ID) const { return EntityByID(ID); }
    automation::Dispatch MethodByID(const QString& ID) const { return EntityByID(ID); }
    automation::Dispatch ClassificationNodeByID(const QString& ID) const { return EntityByID(ID); }
    automation::Dispatch ForcePackage(const QString& PackID, const QString& PackName,
                                      const automation::Dispatch& RootPackage) const;
    automation::Dispatch ForceMethod(const QString& MethID, const QString& MethName,
                                     const QString& MethPathToBody, const automation::Dispatch& AGMClass,
                                     const QString& BaseMethodID, bool isAbstract,
                                     const automation::Dispatch& PMethPackage) const;
    automation::Dispatch CreateGMClass(const QString& ClassCode, const QString& ClassName,
                                       const QString& ImagePAth, const automation::Dispatch& RootClassif,
                                       const automation::Dispatch& RootPackage,
                                       const automation::Dispatch& ParentClass) const;
    // True when there is no such class; otherwise the result of deleting it (its two non-abstract CAD
    // methods first).
    bool DeleteFXCGMClass(const QString& ClassID) const;
    // The values of all attributes of the first object of the "GetHotSpotAttrCodes" reply, each
    // followed by ", ".
    QString GetHotSpotAttrs(const QString& aNodeOID) const;

    // A variant result as text; null or empty gives empty text.
    static QString VarText(const QVariant& v);

protected:
    // The log line of one request: written when it goes out of scope, whatever happened meanwhile.
    class TRequestLine {
    public:
        explicit TRequestLine(QString text) : text_(std::move(text)) {}
        ~TRequestLine();
        TRequestLine(const TRequestLine&) = delete;
        TRequestLine& operator=(const TRequestLine&) = delete;
        void Ok() { text_ += QStringLiteral("...ok"); }
        void Append(const QString& text) { text_ += text; }
        void SetLevel(TLogLevel level) { level_ = level; }
        const QString& Text() const { return text_; }

    private:
        QString text_;
        TLogLevel level_ = TLogLevel::Event;
    };

    // Object inObj of the server's response; raises when the response has no such object.
    automation::Dispatch RequireResponseObject(int inObj) const;

    automation::Dispatch Server() const { return automation::Dispatch(fNuvrelServer); }
    QVariant ServerGet(qint32 id, QVariantList args = {}) const;
    QVariant ServerCall(qint32 id, QVariantList args = {}) const;
    void BanCall(qint32 id, const QString& AOID, QVariant& RetCode, QVariant& RetMess) const;

    automation::DispatchPtr fNuvrelServer;
};
