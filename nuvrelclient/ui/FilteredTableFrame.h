#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTreeWidgetItem;
class TAbstractPartNode;
class TFilterGrid;
class TFilteredTable;
class TFTRow;
class TVXSystemState;

// The restrictive list of a part class in a frame: a filter row whose cells offer the values still
// possible, and the allowed sizes with their designations and part codes. Long lists load behind a
// progress panel of four steps; designations are fetched lazily, one per tick, for rows on screen.
class TfrFilteredTable : public QWidget {
    Q_OBJECT
public:
    // Lists longer than this load behind the progress panel.
    static constexpr int ProgressThreshold = 6000;

    TfrFilteredTable(QWidget* owner, TVXSystemState* session);
    ~TfrFilteredTable() override;
    static TfrFilteredTable* CreateFrame(QWidget* owner, TVXSystemState* session) {
        return new TfrFilteredTable(owner, session);
    }

    // Builds the columns, loads the restrictive list (a count of -1 is asked from the server) and fills
    // the view. Server and content errors reach the caller; the progress panel is hidden in any case.
    void Init(TAbstractPartNode* ANode, TFilteredTable* AFT, int AUsedPartsCount);
    void Clear();
    // Clears every filter, recalculates the table and fills the view again.
    void Refill();
    // Row items (location, char 2, code, char 2, each closed by char 1).
    void AddMultiLocationItems(const QString& ARows);
    // Locations; each one's part code is asked from the server.
    void AddMultiLocation(const QStringList& ALocations);
    void RemoveMultiLocation(const QStringList& ALocations);
    void RemoveSelectedRows();
    int GetItemsCount() const;
    bool SelectNodeWithLocation(const QString& ALocation);
    bool SetPartParamsFromSelectedRow();
    QTreeWidgetItem* GetRowByData(const TFTRow* ARow) const;
    void UpdatePartCode(const QString& ALocation, const QString& ACode);
    void EnableDesignationUpdate() { DesignationUpdateTimer.start(); }
    void DisableDesignationUpdate() { DesignationUpdateTimer.stop(); }
    TFilteredTable* BasisFT() const { return FT; }
    // Fills the view from the table.
    void FillView();
    // Fetches one missing designation of a row on screen (what each timer tick does).
    void UpdateOneDesignation();
    // A list is being loaded (window messages are processed meanwhile).
    bool Loading() const { return fLoading; }

    static TFTRow* RowOf(const QTreeWidgetItem* item);

    TFilterGrid* Grid() const { return fGrid; }
    QWidget* pnBot = nullptr;
    QLabel* lbTotal = nullptr;
    QWidget* pnProgress = nullptr;
    QLabel* lbGettingList = nullptr;
    QLabel* lbParseLocs = nullptr;
    QLabel* lbAddingRows = nullptr;
    QLabel* lbFillingFT = nullptr;
    QLabel* lbGettingListProgress = nullptr;
    QLabel* lbParseLocsProgress = nullptr;
    QLabel* lbAddingRowsProgress = nullptr;
    QLabel* lbFillingFtProgress = nullptr;
    QTimer DesignationUpdateTimer;
    QTimer SelectionChangeTimer;
    int LastFilterIndex = -1;
    QString prevValue;

signals:
    void SelectionChange();
    void RowDblClick();
    void LoadingChanged(bool loading);

private:
    void buildColumns();
    void loadList(int count);
    void showNoList();
    void showLists(bool show);
    void progress(QLabel* label, int done);
    void step(QLabel* caption, QLabel* label, bool running);
    void applyValue(int column);
    void editStarted(int column);
    void fillFilters();

    TVXSystemState* fVXSystemState = nullptr;
    TAbstractPartNode* fAbsPN = nullptr;
    std::unique_ptr<TAbstractPartNode> fAbsPNClone;
    TFilteredTable* FT = nullptr;
    TFilterGrid* fGrid = nullptr;
    int fMaxProgress = 1;
    int PartCodeColIndex = -1;
    bool isLoadingDesignation = false;
    bool fLoading = false;
    QString DocID;
};
