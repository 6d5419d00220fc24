#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/NvTypeLibrary.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class TVXSystemState;
class TAttribute;

// What a search condition compares.
enum TSearchAttrType {
    satName = 0,        // the class name
    satIndexAttr = 1,   // a key attribute of the sizes
    satUserAttr = 2,    // not supported: never matches
    satDesignation = 3, // the designation of the sizes
    satConstraint = 4,  // a constraint text the server evaluates
    satCode = 5,        // the part code
};

// Attribute types the callers search by: 1 to 99 are key attributes of sizes.
namespace searchattr {
constexpr int ClassName = 101;
constexpr int Designation = 102;
constexpr int PartCode = 110;
constexpr int Constraint = 255;
} // namespace searchattr

// A search refused before anything was sent (bad input of the user or an automation caller).
class ESearchInput : public std::runtime_error {
public:
    explicit ESearchInput(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TSearchAttribute {
public:
    TSearchAttribute(int APartType, TSearchAttrType AKind, int AnAttrType);
    ~TSearchAttribute();
    TSearchAttrType SearchAttrType() const { return fSearchAttrType; }
    int PartType() const { return fPartType; }
    TAttribute* Attribute() const { return fAttribute.get(); }
    // The attribute's type for names, key attributes, designations and constraints; else 0.
    int GetAttrType() const;

private:
    TSearchAttrType fSearchAttrType;
    int fPartType;
    std::unique_ptr<TAttribute> fAttribute;
};

class TFindCondition {
public:
    TFindCondition(std::unique_ptr<TSearchAttribute> ASearchAttr, int ABoolCondition,
                   const QString& AArgument);
    TSearchAttribute* SearchAttr() const { return fSearchAttr.get(); }
    int BoolCondition() const { return fBoolCondition; }
    const QString& Argument() const { return fArgument; }

private:
    std::unique_ptr<TSearchAttribute> fSearchAttr;
    int fBoolCondition;
    QString fArgument;
};

// Progress (classes in all, classes scanned; set StopSearch to end the search), a found class (its
// name, the found location, the node) and, for searches by code, a found class with its sizes.
using OnSearchProgress = std::function<void(int MaxClasses, int ClassesScanned, bool& StopSearch)>;
using OnSearchFindClass =
    std::function<void(const QString& DisplayName, const QString& Location, TAbstractPartNode* absN)>;
using OnSearchFindClassByCode = std::function<void(const QString& ClassCode, const QString& LocationIDs)>;

// Searches the loaded catalogue for part classes (and their sizes) that satisfy every condition.
// Server and content errors, and a number test on a text that is no number (EConvertError), end the
// search with their exception.
class TFinder {
public:
    explicit TFinder(TVXSystemState& AVXSystemState);
    void SetSCallBack(OnSearchProgress AOnProgress, OnSearchFindClass AOnFind);
    void SetFindByCodeCallBack(OnSearchFindClassByCode AOnFindByCode);
    // The conditions are not owned: their maker frees them.
    void AddCondition(TFindCondition* ACondition) { fFindConditions.append(ACondition); }
    int ConditionCount() const { return int(fFindConditions.size()); }
    void ClearConditions() { fFindConditions.clear(); }
    // Raises ESearchInput for a designation mask that could break out of the server's constraint.
    void StartScan(const QString& AParentFolderOID, bool ARecursive, bool AShowHiddenClasses);

    // The text test of a value against a comparison code and an argument.
    static bool TextPasses(const QString& AValue, int ABoolCondition, const QString& AArgument);
    // The mask test: "*" any run, "?" one character, "[...]" one character of the set; case ignored.
    static bool MatchesMask(const QString& AValue, const QString& AMask);

private:
    QList<TAbstractPartNode*> CandidateClasses(const QString& AParentFolderOID, bool ARecursive,
                                               bool AShowHiddenClasses) const;
    bool ClassSatisfies(TAbstractPartNode* absN, QString& ALocation) const;
    bool IndexAttrMatches(TAbstractPartNode* absN, const TFindCondition& ACondition,
                          QString& ALocation) const;
    // Reports progress; true when the receiver asks to stop.
    bool StopRequested(int AMaxClasses, int AClassesScanned) const;
    void ScanClasses(const QString& AParentFolderOID, bool ARecursive, bool AShowHiddenClasses);
    void ScanByCode(const QString& AParentFolderOID);

    QList<TFindCondition*> fFindConditions;
    OnSearchProgress fOnProgress;
    OnSearchFindClass fOnFind;
    OnSearchFindClassByCode fOnFindByCode;
    TVXSystemState& fVXSystemState;
};

// A ready-made receiver: "name char1 location-or-OID CR" per found class, and the found nodes.
class TFindListner {
public:
    void ClearResults();
    void SearchFindCallBack(const QString& DisplayName, const QString& Location, TAbstractPartNode* absN);
    // The find event bound to this listener.
    OnSearchFindClass FindCallBack();
    QString SearchResults;
    QList<TAbstractPartNode*> FindedNodes;
};
