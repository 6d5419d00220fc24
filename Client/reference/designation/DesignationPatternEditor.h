// The designation pattern editor: the layout of a pattern's fields (design mode) or the sort order of
// the instances it names (ordering mode), with the check whether instances hold a field.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/designations/DesignationEnvironment.h"

#include <QString>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTextEdit;
class QToolBar;
class TDesignationPattern;
class TFieldDef;
class TkxDesignationPattern;
class TkxFieldDef;

// The window parameters: the first byte is the access mode (2 view only; anything else edits).
struct TDesignationPatternEditorParams {
    quint8 Access = 1;
    bool ViewOnly() const { return Access == 2; }
};

enum TDesignationPatternEditorMode { dpmDesign = 0, dpmOrdering = 1 };

// Modal. Design mode answers whether the pattern changed (accepted and its hash differs); ordering
// mode answers false.
bool ShowDesignationPatternEditor(TObjectSpace* objectSpace, const TDesignationPatternEditorParams& params,
                                  TDesignationPattern* pattern, int mode);

// How many sortament instances hold a value of the field's property definition under the technical
// conditions whose pattern holds the field; -1 when the field belongs to no catalogue session. A count the
// database turned down raises (ESQLDirectError).
int CountFieldDefUsers(TFieldDef* field);
// True when no instance holds the field (a count the database turned down raises); with showWindow a held
// field opens the list of the instances that hold it.
bool CanDeleteFieldDef(TFieldDef* field, bool showWindow);

// Writes the control's four rows into the pattern's chain.
void SaveDesignationPatternLayout(TDesignationPattern* pattern, TkxDesignationPattern* control);

class TfrmDesignationPatternEditor : public TObjectSpaceForm, public IFormSettingsClient {
    Q_OBJECT
public:
    TfrmDesignationPatternEditor(TObjectSpace* space, const TDesignationPatternEditorParams& params,
                                 TDesignationPattern* pattern, int mode, QWidget* parent = nullptr);
    ~TfrmDesignationPatternEditor() override;

    // Opening (algorithm of the window's start): the undo block unless view only, the environment,
    // the bars, the caption, the four rows; the first field is focused 100 ms after showing.
    void Start();

    TDesignationPattern* Pattern() const { return pattern_; }
    TkxDesignationPattern* Control() const { return control_.get(); }
    TDesignationEnvironment* Environment() const { return environment_.get(); }
    QTableWidget* Grid() const { return grid_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QLabel* StatusText() const { return statusText_; }
    QTextEdit* Description() const { return description_; }
    QCheckBox* DeleteLeadingPrefixBox() const { return cbDeleteLeadingPrefix_; }
    QCheckBox* HideEmptySizesBox() const { return cbHideEmptySizes_; }
    QToolBar* DesignBar() const { return designBar_; }
    QToolBar* OrderingBar() const { return orderingBar_; }
    QPushButton* OkButton() const { return btnOk_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    bool Editable() const { return !viewOnly_; }
    int Mode() const { return mode_; }
    bool Accepted() const { return ok_; }
    const QString& OpeningHash() const { return hashOpen_; }

    // The field of the focused box (none without one).
    TFieldDef* FocusedField() const;
    void FocusField(TFieldDef* field);
    // Brings every command's state up to date.
    void UpdateActions();
    // The fields of the grid rows, in order.
    std::vector<TFieldDef*> GridFields() const;

    QAction *ActionAddFirst, *ActionAddLast, *ActionAddCenterRight, *ActionAddUp, *ActionAddDown,
        *ActionAddLine, *ActionDelete, *ActionUpdate, *ActionFieldDefInform, *ActionCopy, *ActionClipBoard,
        *ActionOrderByDP, *ActionOrderByCustom, *ActionOrderUseStatus, *ActionCtrlUp, *ActionCtrlDown,
        *ActionNativeCtrlUp, *ActionNativeCtrlDown, *ActionUp, *ActionDown, *ActionLeft, *ActionRight;

    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildActions();
    void LoadControl();
    void FillGrid();
    void StructureChanged();
    void ShowFieldInStatus(TFieldDef* field);
    TFieldDef* NewField();
    // The fields just made that have no box in the control leave the pattern.
    void DropNewFields(const std::vector<TFieldDef*>& fields);
    void AddField(TkxFieldDef* (TkxDesignationPattern::*add)(TFieldDef*));
    void AddLine();
    void DeleteField();
    // A double click on a box or a grid row: "Настройка..." when enabled, else "Подробнее...".
    void OpenFocusedField();
    void ConfigureField(bool editable);
    void CopyToClipBoard();
    void PasteFromClipBoard();
    void OrderByPattern();
    void OrderByCustom();
    void SwapNumb(int step);
    void MoveNative(int step);
    bool ReportKind() const;
    bool CanClose();
    void Finish();

    TDesignationPattern* pattern_;
    int mode_;
    bool viewOnly_;
    bool ok_ = false;
    bool undoBegun_ = false;
    bool finished_ = false;
    bool loadingGrid_ = false;
    QString hashOpen_;
    std::unique_ptr<TDesignationEnvironment> environment_;
    std::unique_ptr<TkxDesignationPattern> control_;
    QScrollArea* designPanel_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QTextEdit* description_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QCheckBox* cbDeleteLeadingPrefix_ = nullptr;
    QCheckBox* cbHideEmptySizes_ = nullptr;
    QToolBar* designBar_ = nullptr;
    QToolBar* orderingBar_ = nullptr;
    QWidget* bottomPanel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

// Registers the editor's row of the editor dispatch and the coatings tool's window service.
void RegisterDesignationPatternEditor();
