#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TAbstractNode;
class TVXSystemState;

enum TBanState { bsPermitted, bsHalfAllowed, bsBanned };

// The restrictions of one class: banned as a whole, or some of its orts carry banned sizes.
class TBanData {
public:
    explicit TBanData(const QString& AOID);
    virtual ~TBanData();

    const QString& OID() const { return FOID; }
    const QString& ClassDisplayName() const { return FClassName; }
    void SetClassDisplayName(const QString& v) { FClassName = v; }
    bool Banned() const { return FBanned; }
    void SetBanned(bool v) { FBanned = v; }
    const QStringList& BanOrts() const { return FBanOrts; }
    void AddBanOrt(const QString& AnOrtName);
    TBanState BanState() const;
    bool HasBanInstances() const;

private:
    QString FOID;
    QString FClassName;
    bool FBanned = false;
    QStringList FBanOrts;
    QList<bool> FHasBanInstances;
};

// The process-wide registry of the server's restrictions, keyed by class identifier (letter case
// ignored). Asking for a class makes its record (permitted) when it is missing.
class TBanner {
public:
    static void GlobalInit();
    static void GlobalFree();
    // Replaces the records with the server's ban list; a failure is logged and keeps what was read.
    static void _LoadBanClasses(TVXSystemState& AVXSystemState);
    // Raise what the server calls raise.
    static void BanClass(const QString& AOID, const QString& AName, TVXSystemState& AVXSystemState);
    static void UnBanClass(const QString& AOID, TVXSystemState& AVXSystemState);
    // The state of the loaded node with that identifier (permitted when none is loaded).
    static TBanState GetBanState(const QString& AOID);
    // The first state other than permitted on the way from the node up through its ancestors; a top
    // node is permitted. A parent that is not loaded is looked at but not walked past; a node met
    // again (a cycle in server data) ends the walk.
    static TBanState GetBanState(const TAbstractNode* AbsN);
    // The record of the class, made when missing.
    static TBanData& BanData(const QString& AOID);
    static int Count();
};
