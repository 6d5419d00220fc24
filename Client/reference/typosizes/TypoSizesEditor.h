// The typo-size table editor of one sortament: its rows and the lines of the focused row, adding,
// changing and deleting rows, filtering them, changing one size of many rows at once and opening the
// sortament's designation pattern. Modal; an editable window holds one undo block and one journal
// level from opening to closing.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <QString>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
class TcxBoldGridTableView;
class TkxLocator;
class TPropDef;
class TSortament;
class TTypoSizeValue;

namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// Opens the editor focused on the row (none: the first). Answers the window's modal result (mrOk,
// mrCancel), or, when the lock of the sortament is refused, the negated lock code (below zero; no
// window is shown). Callers read a negative answer as "not opened".
int ShowTypoSizesEditor(TObjectSpace* objectSpace, TSortament* sortament, TTypoSizeValue* row, bool editable);

class TfrmSortamentTypoSizes : public TObjectSpaceForm, public ITrackedForm, public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmSortamentTypoSizes(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmSortamentTypoSizes() override;

    // Binds the sortament (the rows fetched, the first row and line focused); editable decides the
    // commands and whether Start opens the undo block and the journal level.
    void SetSortament(TSortament* sortament, bool editable);
    // Focuses the row when it is listed.
    void FocusTypoSize(TTypoSizeValue* row);
    // The undo block and the journal level of an editable window.
    void Start();

    TSortament* Sortament() const { return sortament_; }
    bool Editable() const { return editable_; }
    bool Accepted() const { return ok_; }
    // The rows listed and the lines of the focused row, in order.
    QList<TTypoSizeValue*> Rows() const;
    QList<osys::Object*> Lines() const;
    TTypoSizeValue* FocusedRow() const;
    // Refreshes both grids and the commands.
    void RefreshView();
    void UpdateActions();

    // ITrackedForm: 1 drops the window's changes and leaves it read-only.
    void TrackedFormNotify(quint8 code) override;
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TcxBoldGridTableView* tvTypoSizes = nullptr;
    TcxBoldGridTableView* tvPropValue = nullptr;
    TkxLocator* Locator = nullptr;
    QLabel* BandCaption = nullptr;
    QToolBar* ToolBar = nullptr;
    QSplitter* Splitter = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnExit = nullptr;
    QTimer* TimerUpdate = nullptr;
    QAction *ActionInsert, *ActionUpdate, *ActionDelete, *ActionShowField, *ActionHideField, *ActionPrefix,
        *ActionSuffix, *ActionExtended, *ActionFilter, *ActionDesignationPattern;
    // The sub-menus of the group operation, by kind (prefix, suffix, show, hide).
    QMenu* GroupMenu(int kind) const { return groupMenus_[kind]; }

    // The column of the upper grid that shows the auxiliary text.
    int HiddenColumn() const { return hiddenColumn_; }

public slots:
    void done(int result) override;

private:
    void BuildWindow();
    void BuildActions();
    void RebuildGroupMenus();
    void ApplyFilter();
    QString RowsExpression() const;
    void SyncLines();
    QList<TTypoSizeValue*> SelectedRows() const;

    void ActionInsertExecute();
    void ActionUpdateExecute();
    void ActionDeleteExecute();
    void ActionFilterExecute();
    void ActionExtendedExecute();
    void GroupOperationExecute(int kind, TPropDef* def);
    void ActionDesignationPatternExecute();
    void btnOKClick();
    void TimerUpdateTimer();
    void DeleteRows(const QList<TTypoSizeValue*>& rows, const QList<osys::Object*>& instances);
    // The close query: true when the window may close.
    bool CanClose();
    // Commits or cancels the undo block and ends or drops the journal level, once.
    void Finish();

    TSortament* sortament_ = nullptr;
    bool editable_ = false;
    bool ok_ = false;
    bool undoOpen_ = false;
    bool levelOpen_ = false;
    bool finished_ = false;
    int hiddenColumn_ = -1;
    QMenu* groupMenus_[4] = {};
    QMetaObject::Connection focusWatch_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ReferenceHandle> sortamentHandle_;
    std::unique_ptr<osys::ListHandle> rows_;
    std::unique_ptr<osys::ReferenceHandle> rowHandle_;
    std::unique_ptr<osys::ListHandle> lines_;
};

// Registers the editor's row of the editor dispatch: a typo-size row opens its sortament's editor on
// the row, editable, and the dispatch answers false.
void RegisterTypoSizesEditor();
