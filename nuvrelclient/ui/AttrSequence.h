#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class TFilterGrid;
class TParamTable;

// One stored column order: the column names, each followed by "$$&".
class TSwap {
public:
    explicit TSwap(const QString& ANames = {});
    const QString& commatext() const { return FParameters; }
    // The number of names (the number of delimiters).
    int Count() const;
    QString GetParam(int AIndex) const;
    // The 1-based place of the name (compared exactly), -1 when it is not there.
    int ParamPosIndex(const QString& AName) const;

private:
    QString FParameters;
    QString FDelimiter = QStringLiteral("$$&");
};

// The column orders the user set by moving the columns of the size tables, per class and size table,
// kept between runs in "swapfile.swp" of the log folder. Class-level; lives from GlobalInit to
// GlobalFree (changes reach the file at GlobalFree). UI thread only.
class TAttributeSequenceManager {
public:
    TAttributeSequenceManager() = delete;

    static QString FileName() { return QStringLiteral("swapfile.swp"); }
    // Creates the list and loads the user's file, replaced by the template beside the library when that
    // is newer (or the user has none).
    static void GlobalInit();
    // Puts the template in the user's file's place when it is newer (or the user has none); a copy that
    // fails is logged and leaves the user's file as it was.
    static void TakeTemplate(const QString& TemplateFile, const QString& UserFile);
    // Saves the list when it holds anything, then frees it; failures are logged and swallowed.
    static void GlobalFree();

    static bool PTHasCustomAttrSequence(const QString& AOID, const QString& AOrtName);
    static int GetColPosIndex(const QString& AOID, const QString& AOrtName, const QString& AColName);
    // Stores the order in which the filter row shows its visible columns now.
    static void ChangeAttrSequence(const QString& AOrtName, const QString& AOID, const TFilterGrid& AFilters,
                                   const TParamTable& APT);
    // Moves the columns of the grid (both lists) to the stored order; false when none is stored.
    static bool SetColAttrSequence(const QString& AOID, const QString& AOrtName, TFilterGrid& AGrid,
                                   const TParamTable& APT);
    // Reorders the rows of the selection window's parameter tree (a top row per size table, its name in
    // column 1) to the stored orders; a broken order is logged ("Can't swap params") and dropped.
    static void SetAttrSequence(const QString& AOID, QTreeWidget* ATree);
    // The same below one node whose children stand for the Orts (an element of a fastener set).
    static void SetAttrSequence(const QString& AOID, QTreeWidgetItem* ARoot);

    // Stored entries as written to the file, for checks.
    static QStringList Entries();
};
