#pragma once

#include "Client/core/upgrade/Patches.h"

#include <QSqlDatabase>
#include <QString>

class TCustomTransientStorage;

namespace osys {
class ObjectSpace;
namespace persist {
class Persistence;
}
} // namespace osys

// The catalogue's patcher: where a catalogue keeps its structure version and its progress (the table
// VERSION), the tree of version nodes, and what happens once around a run and around each patch.

// What the patcher needs of the object space it serves. The object space implements it; a with-system
// patch works through the object system the patcher opens here.
class IPatcherObjectSpace {
public:
    virtual ~IPatcherObjectSpace() = default;
    // The connection of the catalogue.
    virtual QSqlDatabase Connection() const = 0;
    // Opens the object system over the connection with the update hooks off and the idle jobs removed;
    // its persistence must accept a partly upgraded schema (Persistence::setPartialSchema).
    virtual void OpenSystem() = 0;
    // Writes the object system's changes inside the transaction the patcher holds on the connection
    // (no transaction of its own). Raises on failure; the patcher rolls back.
    virtual void SaveSystem() = 0;
    // Discards the object system's unsaved changes.
    virtual void DiscardSystem() = 0;
    // Closes the object system (the hooks back on). Writes nothing: changes are saved or discarded before.
    virtual void CloseSystem() = 0;
    // The open object system and its persistence, for the with-system patches; null while closed or
    // where the object space offers none (such a patch then fails).
    virtual osys::ObjectSpace* System() const { return nullptr; }
    virtual osys::persist::Persistence* SystemPersistence() const { return nullptr; }
    // The store of the per-user settings files the settings migration writes; null: the store of
    // the default folder (DefaultTransientFolder).
    virtual TCustomTransientStorage* SettingsStorage() const { return nullptr; }
};

class TqorPatcher;

// The base of the catalogue's SQL patches: the editor of the mapped tables.
class TqorADOConnectionPatch : public TADOConnectionPatch {
public:
    explicit TqorADOConnectionPatch(TPatchProxy& proxy);
    IPatcherObjectSpace* GetObjectSpace() const;
    TqorPatcher* GetQorPatcher() const;
    void AddStandardColumns(const QString& table);
};

// A patch that works through the object system (besides SQL). Its objects, its statements and its
// progress rows are one transaction.
class TqorWithSystemADOConnectionPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
};

class TqorPatcher : public TADOConnectionPatcher {
public:
    TqorPatcher();
    QString ClassName() const override { return QStringLiteral("TqorPatcher"); }
    QString GetCaption() const override;

    // Keeps the object space and takes its connection. Called once, right after construction.
    void SetObjectSpace(IPatcherObjectSpace* space);
    IPatcherObjectSpace* ObjectSpace() const { return space_; }

    // The identities the 1.3.3 patches share (0 when not found).
    void LookupKnownIds();
    // The BOLD_ID of the row of table whose OBJECTID is objectId; 0 when none or not a number. The
    // table must be a plain name; the value is bound.
    int LookupBoldIdByObjectId(const QString& table, const QString& objectId);
    int GeneralDomainId() const { return generalDomainId_; }
    int SortamentDomainId() const { return sortamentDomainId_; }
    int RootNodeId() const { return rootNodeId_; }

    // The rows of VERSION: ID and DATA.
    static QString VersionTable() { return QStringLiteral("VERSION"); }
    // The extra row that keeps the position of the last entry done while a run is unfinished.
    static QString PositionId() { return QStringLiteral("POSITION"); }

    // The type tables BOLD_TYPE and BOLD_TABLES rewritten from the type registry, in one transaction.
    static void ResetTypeTables(const QSqlDatabase& connection);
    // The oldest VERSION layout (NUM, SUBNUM) turned into the current one (ID, DATA). Each step can be
    // cut off: the label stays readable and the next call finishes the work.
    static void ConvertLegacyVersion(const QSqlDatabase& connection);
    // Tables and columns the current structure no longer has.
    static void DropObsoleteSchema(const QSqlDatabase& connection);

protected:
    QString ReadHash() override;
    void StoreProgress(TCustomPatch& patch) override;
    QString ReadVersion() override;
    void BeforePatch(TCustomPatch& patch) override;
    void CommitPatch(TCustomPatch& patch) override;
    void RollbackPatch(TCustomPatch& patch) override;
    void BeforeRun() override;
    void AfterRun() override;
    void BuildTree(const QString& version, QString& hash) override;
    int ReadPosition() override;
    bool AfterRunPending() override;

private:
    void WriteRow(const QString& id, const QString& data);
    void CloseSystemQuietly();

    IPatcherObjectSpace* space_ = nullptr;
    bool systemOpen_ = false;
    int generalDomainId_ = 0;
    int sortamentDomainId_ = 0;
    int rootNodeId_ = 0;
};

// The label a legacy VERSION row gives: 13/3 is "1.3.3", 20 or 21 is "2.0", anything else "Unknown".
QString LegacyVersionLabel(int num, int subNum);

// Registers the patch classes of this unit (TDescriptionOwnerIDPatch, T40HashesTablePatch,
// T40AdminPatch) and those of the 1.3.3, 2.0, 3.0, 3.1 and 4.0 units and of the settings migration.
void RegisterQorPatchClasses();
