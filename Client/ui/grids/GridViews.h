#pragma once

#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QFlags>
#include <QIcon>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class QToolButton;
class QTreeView;

// The grid views of the UI foundation. One table view carries the grid operations; the views bound to
// object lists and the views over in-memory lists (ListDataSource.h) differ only in their models.

// The navigator's button groups.
enum TNavigatorMacro { nmNavigation = 1, nmBookMarks = 2, nmEdit = 4, nmFilter = 8, nmRefresh = 16 };
Q_DECLARE_FLAGS(TNavigatorMacros, TNavigatorMacro)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNavigatorMacros)

// A bar of 15 buttons under a grid, by index: First 0, PriorPage 1, Prior 2, Next 3, NextPage 4,
// Last 5, Insert 6, Delete 7, Edit 8, Post 9, Cancel 10, Refresh 11, SaveBookmark 12, GotoBookmark 13,
// Filter 14. The moving buttons move the grid's focus.
class GridNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonCount = 15;
    explicit GridNavigator(QWidget* parent = nullptr);
    QToolButton* button(int index) const;
    // Shows or hides the buttons of the groups in the set; buttons of other groups keep their state.
    void applyMacros(TNavigatorMacros macros);

signals:
    void buttonClicked(int index);

private:
    QToolButton* buttons_[ButtonCount] = {};
};

// ---- Column kinds the windows share ----

// The picture of a cell (a null icon: none).
using TGridPictureEvent = std::function<QIcon(const QModelIndex& index)>;

// A cell the delegate draws itself (a status picture over the status number, a check box, an object's
// picture): the view's background, selection and focus of the cell, never the model's text or picture,
// whatever they are (an unset status would show "-1"). Subclasses paint their own over it.
class TOwnDrawnCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A picture column: the event's picture for the cell, centred at the given size over the cell's
// background, no text. A failing event leaves the cell empty.
class TGridPictureDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridPictureDelegate(TGridPictureEvent picture, const QSize& size, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QIcon Picture(const QModelIndex& index) const;

private:
    TGridPictureEvent picture_;
    QSize size_;
};

// A check-box column over a flag: the box is checked when the cell's text is the checked text (or
// "true" in any letter case). A left click on the box, or Space on the focused cell, writes the other
// text through the model (the edit role), so a bound grid writes the member the column's expression
// leads to. A cell the model does not let edit is drawn disabled and never switched. A double click
// on the box switches nothing more and opens no editor.
class TGridCheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridCheckBoxDelegate(const QString& checkedText, const QString& uncheckedText,
                          QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }
    bool IsChecked(const QModelIndex& index) const;
    // Where the box of a cell is drawn.
    static QRect CheckRect(const QStyleOptionViewItem& option);

private:
    QString checked_;
    QString unchecked_;
};

// A cell with an ellipsis button at its right end, the text beside it. A left click on the button
// runs Pressed with the cell when Enabled allows (no Enabled: always); a click elsewhere in the cell
// is the view's as usual. With a view given to ShowOnCurrentRowOf only that view's current row shows
// the button; otherwise every cell of the column does.
class TGridEllipsisDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TCellHandler = std::function<void(const QModelIndex& cell)>;
    explicit TGridEllipsisDelegate(TCellHandler pressed, QObject* parent = nullptr);
    TCellHandler Pressed;
    std::function<bool(const QModelIndex& cell)> Enabled;
    void ShowOnCurrentRowOf(QAbstractItemView* view) { currentRowOf_ = view; }
    // Where the button of a cell is: at its right end, as high as the cell and at most 20 wide.
    static QRect ButtonRect(const QRect& cell);
    bool HasButton(const QModelIndex& index) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<QAbstractItemView> currentRowOf_;
};

// A table view with the grid operations the windows call. Records are the model's rows.
class GridTableView : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(QWidget* parent = nullptr);
    // Each model set gets a guarded selection (GuardSelection).
    void setModel(QAbstractItemModel* model) override;

    int GetRecordCount() const;
    // The view record (its first cell) by index; invalid outside the records.
    QModelIndex GetRecord(int index) const;
    QModelIndex GetFocusedRecord() const;
    int GetFocusedRecordIndex() const;
    // False when the index is outside the records.
    bool SetFocusedRecordIndex(int index);
    // Focuses, selects and makes visible the record (nothing outside the records).
    void FocusRecord(int index);
    // Makes the record the focused one.
    void ScrollToRecord(int index);
    int GetSelectedRecordCount() const;
    // The row of the i-th selected record, in row order (-1 out of range).
    int GetSelectedRecord(int i) const;
    void ClearSelection();
    void SelectAll();

    // The navigator bar (made on first use; the owning form places it) and its button groups.
    GridNavigator* navigator();
    void SetNavigatorMacros(TNavigatorMacros macros);
    TNavigatorMacros NavigatorMacros() const { return macros_; }

    // The context popup: a menu pops up only when it has a visible item; the event is handled either
    // way, and then the grid's own handler runs (OnContextPopup). Without a menu it is handled and
    // nothing else happens.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupHandlerInstalled(bool on) { popupHandler_ = on; }
    std::function<void(const QPoint& pos, bool& handled)> OnContextPopup;
    // Column kinds: the column shows the event's pictures (its width fits them), or a check box over
    // its flag (see TGridCheckBoxDelegate). The view owns the delegates.
    void SetColumnPicture(int column, TGridPictureEvent picture, const QSize& size = QSize(16, 16));
    void SetColumnCheckBox(int column, const QString& checkedText = QStringLiteral("1"),
                           const QString& uncheckedText = QStringLiteral("0"));

    // Whether the last context popup showed the menu (for the tests; a real popup is modal).
    bool lastPopupShown() const { return lastPopupShown_; }
    // Replaces the modal QMenu::exec (tests).
    std::function<void(QMenu*, const QPoint&)> popupExec;

signals:
    // The focused record changed (after the view's own handling).
    void focusedRecordChanged(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    GridNavigator* navigator_ = nullptr;
    TNavigatorMacros macros_;
    QPointer<QMenu> popupMenu_;
    bool popupHandler_ = true;
    bool lastPopupShown_ = false;
};

// The grid operations on a list handle: the model is an osys::ObjectListModel over the handle.
class BoldGridViewBase : public GridTableView {
    Q_OBJECT
public:
    explicit BoldGridViewBase(QWidget* parent = nullptr);

    osys::ObjectListModel& model() { return model_; }
    // A column: an expression on the row's object (BoldProperties of the column).
    int AddColumn(const QString& expression, const QString& caption = {});
    osys::StringFollower& ColumnProperties(int column) { return model_.column(column); }
    void SetColumnEnabled(int column, bool enabled) { model_.setColumnEnabled(column, enabled); }
    void SetOnGetElementValue(osys::ObjectListModel::GetElementValue hook);
    // A picture column of the program's picture of each row's object (the catalogue trees' pictures).
    void SetColumnObjectPicture(int column);

    void SetBoldHandle(osys::ListHandle* handle);
    osys::ListHandle* GetBoldHandle() const { return model_.listHandle(); }
    // The reference handle that follows the focused row, or none.
    void SetBoldReferenceHandle(osys::ReferenceHandle* handle) { reference_ = handle; }
    osys::ReferenceHandle* BoldReferenceHandle() const { return reference_; }

    // Brings the display up to date and re-reads every cell, then focuses the handle's current index.
    void RefreshData();
    osys::Object* GetFocusedObject() const;
    osys::Object* GetObject(int index) const;
    // The handle's current index becomes the object's index (-1 when absent, focusing nothing); the
    // selection is cleared and the record at that index focused, selected and made visible.
    void LocateObject(osys::Object* object);
    int GetCurrentIndex() const;
    // Focuses and selects the record at the handle's current index (the first when it is -1).
    virtual void SyncFocusedRecord();
    // The objects of the selected records, each once (appended to the list); with no selected record,
    // the focused one.
    void GetSelectedObjects(QList<osys::Object*>& list) const;
    void GetSelectedObjectList(osys::ObjectList& list) const;
    void SyncReferenceHandle();

    std::function<void(BoldGridViewBase*)> OnCurrentBoldObjectChanged;

protected:
    osys::ObjectListModel model_;
    QPointer<osys::ReferenceHandle> reference_;
};

class TcxBoldGridTableView : public BoldGridViewBase {
    Q_OBJECT
public:
    using BoldGridViewBase::BoldGridViewBase;
};

// Band captions as a header row over their columns; the reduced operation set. Its SyncFocusedRecord
// focuses without selecting; it installs no popup handler.
class TcxBoldGridBandedTableView : public BoldGridViewBase {
    Q_OBJECT
public:
    explicit TcxBoldGridBandedTableView(QWidget* parent = nullptr);
    // A band over `count` columns from `first`.
    void AddBand(const QString& caption, int first, int count);
    QStringList BandCaptions() const;
    void SyncFocusedRecord() override;

private:
    // The operations the banded view does not offer.
    using BoldGridViewBase::GetCurrentIndex;
    using BoldGridViewBase::GetObject;
    using BoldGridViewBase::GetSelectedObjectList;
    using BoldGridViewBase::GetSelectedObjects;
    using BoldGridViewBase::SyncReferenceHandle;
    using GridTableView::GetFocusedRecordIndex;
    using GridTableView::GetRecord;
    using GridTableView::ScrollToRecord;
    using GridTableView::SelectAll;
    using GridTableView::SetFocusedRecordIndex;
    struct Band {
        QString caption;
        int first;
        int count;
    };
    QList<Band> bands_;
    QWidget* bandHeader_ = nullptr;

protected:
    void updateGeometries() override;
};

// One card per record with a caption/value row per column.
class TcxBoldGridCardView : public QListView {
    Q_OBJECT
public:
    explicit TcxBoldGridCardView(QWidget* parent = nullptr);
    osys::ObjectListModel& model() { return model_; }
    int AddRow(const QString& expression, const QString& caption);
    void SetBoldHandle(osys::ListHandle* handle);
    osys::ListHandle* GetBoldHandle() const { return model_.listHandle(); }
    osys::Object* GetFocusedObject() const;

private:
    osys::ObjectListModel model_;
};

// Every column but the last (which takes the rest of the row) as wide as its widest text or caption, so
// that no cell is cut at the view's own size; the view scrolls when they are wider than it. Trees and
// tables.
void FitColumnsToTexts(QAbstractItemView* view);
// No column but the last narrower than its caption and the texts of its shown rows, now and whenever
// the view's model (set before) gets other rows while the view shows it; a column wider than that keeps
// its width (a picture column, a user's). Safe for a view destroyed with its model (a QTableWidget).
// Rows filled in after they were inserted (a QTableWidget's setItem) are not measured: a one-shot
// FitColumnsToTexts after filling serves such a table.
void KeepColumnsFitToTexts(QAbstractItemView* view);
