// The typo-sizes a sortament-material pair may be made in. The pair stores the ones it may NOT use (an
// empty list allows all); the window lets the user tick the allowed ones and writes the inverse back.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <QPointer>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TcxBoldGridTableView;
class TkxLocator;
class TSortamentEx;
class TSortamentMaterial;
class TTypoSizeValue;
namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The tmpOptions bit that marks a typo-size as allowed while the window is open.
constexpr qint32 tmpAllowedMark = 8;

// A hash of the pair's allowed typo-sizes (position and designation of each, in order): callers compare
// it before and after the window to learn whether the list changed.
quint64 AllowedTSVHash(TSortamentMaterial* pair);

// Runs the window modally on the pair; an editable run is one undo block that OK commits and every
// other way out cancels. Answers the modal result.
int ShowAllowedTSV(TSortamentMaterial* pair, bool editable);

// True when the user confirms deleting the pair's instances; false for no pair or a deleted one.
// Callers ask only when the pair has instances.
bool CanDeleteSortamentMaterial(TSortamentMaterial* pair);

class TfrmAllowedTSV : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmAllowedTSV(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmAllowedTSV() override;

    // Marks the pair's allowed typo-sizes, keeps the selection hash and lists the allowed ones.
    void SetSortamentMaterial(TSortamentMaterial* pair);
    TSortamentMaterial* SortamentMaterial() const { return pair_; }
    void SetEditable(bool editable);
    bool Editable() const { return editable_; }

    // The hash of the marks of every typo-size of the sortament, in the sortament's order.
    quint64 SelectionHash() const;
    quint64 BoundSelectionHash() const { return boundHash_; }
    // The rows listed, in order.
    QList<TTypoSizeValue*> Rows() const;
    TTypoSizeValue* FocusedRow() const;
    // The upper grid's value-column caption ("Типоразмеры (n)").
    QString ListCaption() const;

    // The published handlers.
    void btnOKClick();
    void ActionSelectAllExecute();
    void ActionUnselectAllExecute();
    void ActionInvertSelectionExecute();
    void ActionOnlyAllowedExecute();
    void erCheckBoxPropertiesChange();
    void TimerCheckTimer();
    // The hint of a line of the lower grid: a value's text as a size; empty for the auxiliary line.
    QString colPVValueGetDisplayText(int record) const;

    TkxLocator* Locator = nullptr;
    TcxBoldGridTableView* tvTypoSizes = nullptr;
    TcxBoldGridTableView* tvPropValue = nullptr;
    QLabel* StatusBar = nullptr;
    QWidget* pnButtons = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnselectAll = nullptr;
    QPushButton* btnInvertSelection = nullptr;
    QCheckBox* cbOnlyAllowed = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* TimerCheck = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionUnselectAll = nullptr;
    QAction* ActionInvertSelection = nullptr;
    QAction* ActionOnlyAllowed = nullptr;
    int colMark = -1;
    int colItemValue = -1;
    int colPVValue = -1;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    QList<TTypoSizeValue*> AllRows() const;
    // Refreshes the list and the caption, focusing the row or the position given.
    void RefreshList(TTypoSizeValue* focus, int position = -1);
    void UpdateCaption();
    void SyncLines();
    void ApplyFilter();
    // Sets, clears (on false) or, with invert, flips the mark of every row under the progress bar.
    void MarkAll(bool on, bool invert);
    // Binds the program's progress object to the window's bar for the life of the guard.
    class TBarBinding;
    // True when the window may close now (the close query).
    bool CanClose();
    void Detach();

    TSortamentMaterial* pair_ = nullptr;
    bool editable_ = false;
    bool ok_ = false;
    bool closing_ = false;
    bool detached_ = false;
    bool tickPending_ = false;
    int tickPosition_ = -1;
    quint64 boundHash_ = 0;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ReferenceHandle> pairHandle_;
    std::unique_ptr<osys::ListHandle> rows_;
    std::unique_ptr<osys::ReferenceHandle> rowHandle_;
    std::unique_ptr<osys::ListHandle> lines_;
};

// The instances a change of the pair would remove, listed for confirmation.
class TfrmCanDeleteSortamentMaterial : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmCanDeleteSortamentMaterial(TObjectSpace* space, TSortamentMaterial* pair, QWidget* parent = nullptr);
    ~TfrmCanDeleteSortamentMaterial() override;

    TcxBoldGridTableView* tvSortamentEx = nullptr;
    QLabel* pnBar = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* ActionInform = nullptr;

private:
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> pairHandle_;
    std::unique_ptr<osys::ListHandle> list_;
};
