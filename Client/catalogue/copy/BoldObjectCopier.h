#pragma once

#include "Client/base/db/BoldADOFetch.h"

#include <QSqlQuery>
#include <functional>
#include <memory>
#include <vector>

class TCustomProgressIndicator;
class TObjectSpace;
class TSortament;

// Copy flags of CopySortament: what goes along besides the sortament row and its parent.
enum : int {
    cfTypoSizes = 1,  // the typo-size rows, each with its property values
    cfDocument = 2,   // the link to the sortament's document
    cfShape = 4,      // the link to the shape
    cfProcessing = 8, // the link to the processing
};

// The rows one sortament copy wrote, by table (each with its object row).
struct TCopiedRows {
    std::vector<qint32> sortament, sizes, values;
    bool empty() const { return sortament.empty(); }
};

// Copies a sortament with its typo-size list by plain SQL on the mapped tables, so that thousands of
// rows and their values never become business objects one at a time. All rows of one copy, the
// advance of the identity counter included, are written in one transaction: a failure leaves the
// database as it was and the object space hears of nothing. Values reach SQL as bound parameters.
class TBoldObjectCopier : public TBoldADOSQLDirect {
public:
    // Platform type numbers of the rows written.
    static constexpr int kSortamentType = 18;
    static constexpr int kTypoSizeValueType = 11;
    static constexpr int kPropValueType = 13;

    // Works on the object space's object system and connection; the indicator (none, or not owned)
    // hears the reservations and the copy loops.
    TBoldObjectCopier(TObjectSpace* space, TCustomProgressIndicator* indicator);
    ~TBoldObjectCopier() override;

    // A new sortament under the source's parent with the source's name, options and the links the
    // flags ask for (-1 otherwise); with cfTypoSizes the source's saved typo-size rows, each with
    // exactly its own property values, under new identities. The new sortament is loaded, its
    // creation hook has run and it is in the sortament extent. Raises ESQLDirectError (nothing
    // written then).
    TSortament* CopySortament(TSortament* source, int flags);
    // Every property-value row of the source owner copied to the new owner (new identities), inside
    // the caller's transaction. Answers the identities written.
    std::vector<qint32> CopyPropValueRows(int newOwner, int sourceOwner);
    // The rows the last CopySortament wrote (none before one succeeded).
    const TCopiedRows& Written() const { return written_; }
    // Removes the rows of a copy again, their object rows with them, in one transaction, and the object
    // space lets go of their objects: for a copy whose confirming save was refused. The objects must
    // hold no unsaved change. Raises ESQLDirectError (nothing removed then).
    void TakeBack(const TCopiedRows& rows);

    TObjectSpace* Space() const { return space_; }

private:
    // Inserts the value rows held (the identity in the column given, the copied columns after it):
    // row i under a new identity (all reserved at once) and the owner ownerOf(i); afterRow hears
    // each row index once it is in.
    std::vector<qint32> InsertPropValues(int column, const std::function<int(int row)>& ownerOf,
                                         const std::function<void(int row)>& afterRow = {});
    // The statement prepared once on the copier's connection; raises what the database refused.
    QSqlQuery& Prepared(std::unique_ptr<QSqlQuery>& slot, const QString& statement);
    void Execute(QSqlQuery& query);

    // Asks the persistence fault switch first (tests refuse any statement of a copy as a save's).
    int Reserve(int typeNumber, const QString& caption, int n);

    TObjectSpace* space_;
    std::unique_ptr<QSqlQuery> propValueInsert_;
    TCopiedRows written_;
};
