#pragma once

#include <QList>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidgetItem;

// The self-test of the selection window (test mode): what can be told apart from the window.
namespace selftest {
// The rows (0-based) the batch test tries of a table of rowCount rows: from startRow in steps of step,
// passing over the hidden ones in the same steps.
QList<int> TestedRows(int rowCount, int startRow, int step, const std::function<bool(int)>& hidden = {});
// The next combination of table rows: the last table whose row is below its last row advances and every
// later one returns to row 0. False after the last combination (or when a table has no rows).
bool NextCombination(QList<int>& rows, const QList<int>& counts);
// The product of the counts, capped at limit (0 when a count is 0 or below).
qint64 CombinationCount(const QList<int>& counts, qint64 limit);
// The tree's check column (column 1): "True", "False" or "Gray". Setting a row copies the value to all
// its descendants (unless its first child is the placeholder of a folder not yet read) and recomputes
// its visible ancestors.
void SetTestCheck(QTreeWidgetItem* item, bool checked);
// "...ОК" (Cyrillic О and К) becomes "...FAILED" on failure.
QString LocationCheckLine(const QString& successText, bool ok);
} // namespace selftest

// The controls of the test pages, kept by the selection window.
struct TSelfTestControls {
    QLabel* lbElement = nullptr; // "Элемент не выбран"; a click copies its text into the memo
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbSelected = nullptr;
    QSpinBox* SEStep = nullptr;
    QSpinBox* SEBeginFrom = nullptr;
    QListWidget* clbTestParams = nullptr;
    QCheckBox* CBChangeViews = nullptr;
    QCheckBox* CBCheckMIP = nullptr;
    QCheckBox* CBAddStandart = nullptr;
    QCheckBox* CBOverwriteStandart = nullptr;
    QCheckBox* CBCheckBuild = nullptr;
    QCheckBox* CBCheckGeometry = nullptr;
    QCheckBox* cbSaveToOtherFormats = nullptr;
    QCheckBox* CBDeleteFromCashModels = nullptr;
    QCheckBox* CBCheckMass = nullptr;
    QLineEdit* MassFrom = nullptr;
    QLineEdit* MassTo = nullptr;
    QCheckBox* CBShowPTRowCount = nullptr;
    QCheckBox* CBInsertToCad = nullptr;
    QCheckBox* CBShowSucc = nullptr;
    QCheckBox* cbCheckFileNames = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnHalt = nullptr;
    QLabel* lbTested = nullptr;
    QPlainTextEdit* Memo = nullptr;
    // The diagnostics page.
    QLineEdit* edClassID = nullptr;
    QPushButton* btnFindClass = nullptr;
    QLineEdit* edLocation = nullptr;
    QPushButton* btnFindLocation = nullptr;
    QPushButton* btnCheckLocations = nullptr;
    QPushButton* btnGenerateLocation = nullptr;
    // The run.
    bool StOOOOp = false;
    bool Running = false;
};
