#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>
#include <functional>
#include <memory>

class TVXSystemState;
class TServerConnect;

// The progress of an indexing walk: message CR LF class count CR LF folder count.
using TCallBackProc = std::function<void(const QString& progress)>;

// What the walk takes from the server at most. A server that answers more is cut short with an error
// line: the walk never runs away on a damaged or hostile model.
struct TIndexLimits {
    int MaxCount = 100000;     // classes, child nodes, methods or attribute definitions of one entity
    int MaxDepth = 64;         // nesting of classification nodes, down and up
    int MaxTextLength = 4096;  // an identifier, name or value-type text; longer ones skip their entity
    int MaxListItems = 100000; // identifiers of the "[A][B]" form
};

// Fills the local index database (NVRL_SQL) from the parts server's class model: classification nodes
// as folders, part classes with their methods, types and attributes (each class instantiated through
// the content model to learn them). One walk per object; init, then IndexateBase in scan mode (counts
// only) and in index mode, then done.
class TIndexator {
public:
    enum TScanMode { smScan, smIndex };

    TIndexator();
    ~TIndexator();
    TIndexator(const TIndexator&) = delete;
    TIndexator& operator=(const TIndexator&) = delete;

    // Counts to 0, the content model ready, the session's server connection taken and the index file
    // "DataSets/NVIndex.mdb" under the server's vault opened. A failure only fills ErrMes.
    void init(TVXSystemState& Session, QString& ErrMes);
    // Closes the index database.
    void done();
    void SetCallBackProc(TCallBackProc CallBack) { fCallBack = std::move(CallBack); }
    // Indexes the entity RootPackCode names, or each "[identifier]" of the list form. False at once when
    // ErrMes is not empty or RootPackCode is empty. Index mode counts anew.
    bool IndexateBase(const QString& RootPackCode, QString& ErrMes, TScanMode ScanMode);

    int ClassCount() const { return fClassCount; }
    int FolderCount() const { return fFolderCount; }
    TIndexLimits Limits;

private:
    void Progress(const QString& Message);
    void IndexateEntity(const automation::Dispatch& Entity);
    // The node's ancestors below "rxFMPack", topmost first.
    void IndexateAncestors(const automation::Dispatch& Node);
    void IndexateFolder(const automation::Dispatch& Node);
    void IndexateContents(const automation::Dispatch& Node, int Depth);
    void IndexateClass(const automation::Dispatch& Class);
    void IndexateClassBody(const automation::Dispatch& Class, const QString& Name);
    void SyncUserAttributes(const automation::Dispatch& Class, const QString& Name);
    // The text of a member, refused (raises) when over the limit.
    QString Text(const automation::Dispatch& Entity, qint32 Member) const;
    // The text of a member cut to the limit (descriptions).
    QString CutText(const automation::Dispatch& Entity, qint32 Member) const;
    int Count(const automation::Dispatch& Entity, qint32 Member) const;

    TVXSystemState* fSession = nullptr;
    TServerConnect* fServer = nullptr;
    int fClassCount = 0;
    int fFolderCount = 0;
    bool fListMode = false;
    TScanMode fMode = smScan;
    TCallBackProc fCallBack;
};

// The window that shows an indexing walk; made by the library's windows when it loads.
class IIndexProgressWindow {
public:
    virtual ~IIndexProgressWindow() = default;
    virtual void progress(const QString& Text) = 0;
    virtual void SetMax(int Max) = 0;
    // Empties the text area between the scan and the index pass.
    virtual void ClearText() = 0;
};
using TIndexProgressFactory = std::function<std::unique_ptr<IIndexProgressWindow>(const QString& Caption)>;
// Answers the factory set before.
TIndexProgressFactory SetIndexProgressFactory(TIndexProgressFactory Factory);

namespace nvindex {
// The indexing run of the exported functions: the progress window (when the windows are there), the
// scan and the index pass of Element. False when it ended in "Indexation Error" (the database or the
// server unusable); classes skipped with a warning do not count.
bool IndexateRun(TVXSystemState& Session, const QString& Element, const TIndexLimits& Limits = {});
} // namespace nvindex
