#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class TAbstractPartNode;
class TFilteredTable;
class TfrFilteredTable;
class TfrParamTable;
class TParamTable;
class TVXSystemState;

// The modal window "Настройка ограничительного перечня": the sizes of a part class allowed for use.
// The size tables stand side by side (several rows may be selected in each; every combination of the
// selected rows is one size), the list below over a temporary copy; "ОК" sends the differences to the
// server one size at a time.
class TfrmMultiUsageAdd : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 1245;
    static constexpr int WarnCount = 1000;
    static constexpr int MaxCount = 100000;

    explicit TfrmMultiUsageAdd(QWidget* owner);
    ~TfrmMultiUsageAdd() override;

    void Init(TAbstractPartNode* ANode, TVXSystemState* session);
    int OldUsageStatus() const { return fOldUsage; }

    // The product of the numbers of selected rows of the table frames.
    qint64 CombinationCount() const;
    // The short locations of every selected combination (sorted, no duplicates); empty when the size
    // check refuses.
    QStringList Combinations();
    // Refuses 100000 sizes or more, asks from 1000 on; true when the action may go on.
    bool SizeCheck(qint64 n);
    // Sends the differences of the list to the server; false (reported, window kept) after a failure.
    bool SendList();
    // The splitter between the tables and the list: the height of the tables' group.
    int SplitterPosition() const;
    void SetSplitterPosition(int height);

    QList<TfrParamTable*> PTFrames;
    TfrFilteredTable* FTFrame = nullptr;
    QGroupBox* gbPTs = nullptr;
    QGroupBox* gbFT = nullptr;
    QWidget* pnMainPT = nullptr;
    QWidget* pnNotMainPT = nullptr;
    QWidget* pn1 = nullptr;
    QWidget* pn2 = nullptr;
    QSplitter* Splitter = nullptr;
    QLabel* lbPTsInfo = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnMultiRemove = nullptr;
    QPushButton* btnRemoveFromFT = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QProgressBar* ProgressBar = nullptr;

public slots:
    void done(int result) override;

private:
    void updateInfo();
    void updateRemoveButton();
    void setBusy(bool busy);

    TAbstractPartNode* fAbsPN = nullptr;
    TVXSystemState* fVXSystemState = nullptr;
    QList<TParamTable*> fPTs;
    std::unique_ptr<TFilteredTable> fTempFT;
    int fOldUsage = 0;
    bool fBusy = false;
    // A close asked for while busy waits for the step to end (nothing is freed under a running loop).
    int fPendingResult = -1000;
    bool fClosedWhileBusy = false;
    QWidget* pnFT = nullptr;
};
