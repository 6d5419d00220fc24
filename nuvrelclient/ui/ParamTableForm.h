#pragma once

#include "nuvrelclient/ui/ParamTableFrame.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QAction;
class IMainForm;

// The modal window "Выбор типоразмеров и параметров": the user picks one row of a size table, narrows
// the rows by filter values, enters free values, or asks the CAD system to measure a value. Results:
// 42 double click and 43 "OK" with a row selected, 17 a measure button, 2 "Отмена", -1 Esc in the
// filter row.
class TfrmParamTable : public QDialog {
    Q_OBJECT
public:
    enum { mrDoubleClick = 42, mrApply = 43, mrMeasure = 17, mrEscape = -1 };
    static constexpr int HintTime = 3500;

    TfrmParamTable(QWidget* owner, TVXSystemState* session);

    // Builds the columns as the frame does, without regenerating or filling.
    void AssignPT(TParamTable* APT, TVXSystemState* session, const TIndexSet& HiddenColumns);
    void FillTableFromPT();
    void FillFilters();
    void ClearFilters();
    // Makes a filter column unusable; always false (an index past the last column changes nothing).
    bool DisableCol(int AIndex);
    bool ShowChess();
    TParamTable* GetPT() const;
    // The column (logical index) shown at the position, -1 when none.
    int GetColByIndex(int APosition) const;
    // Ends the edit of the filter cell being edited, dropping the typed text when asked.
    void UnselectActiveFilter(bool ACancel);
    // The filter column (logical index) with that caption, -1 when none.
    int GetColByName(const QString& ACaption) const;
    void SetValueToColumn(int AColumn, const QString& AText);
    // Asks for all free values at once (the "Задать произвольные значения" button).
    void SetAllFreeValues();
    std::function<void()> OnFillTableFromPT;

    TfrParamTable* Frame() const { return fFrame; }
    QToolBar* tbParamTable = nullptr;
    QAction* tbMeasureLength = nullptr;
    QAction* tbMeasureWidth = nullptr;
    QAction* tbMeasureDiameter = nullptr;
    QAction* tbMeasureAngle = nullptr;
    QAction* tbMeasureThread = nullptr;
    QAction* tbMeasureSeparator = nullptr;
    QLineEdit* edMeasureValue = nullptr;
    QAction* edMeasureValueAction = nullptr;
    QAction* tbRecalAllFreeValue = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QTimer HintTimer;
    // The tooltip for an invalid value is shown.
    bool TipShown() const { return fTipShown; }
    QPoint TipPosition() const { return fTipPosition; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure(int kind);
    void showInvalidValueTip();
    void hideTip();
    IMainForm* mainForm() const;

    TVXSystemState* fVXSystemState = nullptr;
    TfrParamTable* fFrame = nullptr;
    bool fTipShown = false;
    QPoint fTipPosition;
};

// "Задание произвольных значений": every free value of a size table at once, each within the range its
// column's name carries.
class TfrmSetAllFreeValues : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetAllFreeValues(QWidget* owner);
    // One row per line "internal name|value" (lines ended by CR).
    void SetValues(const QString& AValues, TParamTable* APT, TVXSystemState* session);
    // Each row as "internal name|value" and CR.
    QString GetValues() const;
    // "OK": checks the ranges, asks the server for the class with these values and closes when sizes
    // remain; otherwise reports and stays open.
    void Apply();
    // The row editors, in order.
    QList<class QDoubleSpinBox*> Editors() const;

    QTreeWidget* List = nullptr;

private:
    QString freeValuesText() const;

    TParamTable* PT = nullptr;
    TVXSystemState* fVXSystemState = nullptr;
    QString fStartFreeValues;
};
