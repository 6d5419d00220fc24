#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QToolButton;

// Item data of the size-table grids.
namespace gridrole {
// Header sections of the filter row: the number of the table column the section stands for.
constexpr int Tag = Qt::UserRole + 20;
// Rows: the table row shown (a TFTRow or TPTRow pointer).
constexpr int RowData = Qt::UserRole + 21;
// Choices of a filter list: the value before translation.
constexpr int Value = Qt::UserRole + 22;
} // namespace gridrole

// The hourglass cursor for the life of the object.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A value as the size grids show it: translated as data text, and for a real column with "," and "."
// both replaced by the current locale's decimal separator.
QString ShownGridValue(const QString& value, bool isReal);

// The value type a column of that kind shows: "Float", "Boolean" or "String".
QString GridValueType(TColValueType type);

// A row of the rows list; rows compare as the catalogue trees do (sorted column first, then the
// visible columns as numbers where both are numbers).
class TGridItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// A filter row over a rows list: two tree lists that keep one column order and one set of widths. The
// filter row shows band captions over the columns of each band, and a spacer column at its right end
// that is shown while the rows list needs a vertical scroll bar, so the filter columns stay above their
// table columns. Filter cells are edited by a drop-down list or by a text field with a "√" button; the
// frames decide what an applied value does.
class TFilterGrid : public QWidget {
    Q_OBJECT
public:
    enum TEditorKind { ekNone, ekList, ekButton };
    static constexpr int RowHeight = 18;
    static constexpr int SpacerWidth = 17;

    explicit TFilterGrid(QWidget* parent = nullptr);

    QTreeWidget* tlFilters = nullptr;
    QTreeWidget* tlRows = nullptr;

    // Empties both lists and forgets the bands.
    void ClearColumns();
    // A band (captioned group of adjacent columns); its index.
    int AddBand(const QString& caption);
    // A column in both lists (logical index), in the band, with the table column number as its tag.
    int AddColumn(int band, const QString& caption, int tag, TEditorKind editor, const QString& valueType);
    // The spacer column, hidden; ends the building of the columns and makes the filter row.
    void FinishColumns();
    int ColumnCount() const { return int(fBands.size()); }
    int BandOf(int column) const { return fBands.value(column, -1); }
    QString BandCaption(int band) const { return fBandCaptions.value(band); }
    int TagOf(int column) const;
    QString ValueTypeOf(int column) const { return fValueTypes.value(column); }
    TEditorKind EditorOf(int column) const { return fEditors.value(column, ekNone); }
    // The logical column shown at the visible position, -1 past the end.
    int ColumnAt(int position) const;
    // Moves a column (logical index) of both lists to the visible position.
    void MoveColumn(int column, int position);
    void SetColumnHidden(int column, bool hidden);

    // The text a filter cell shows, and setting it (the editor follows).
    QString CellText(int column) const;
    void SetCellText(int column, const QString& text);
    // The text typed or chosen in the cell's editor.
    QString EditorText(int column) const;
    // The choices of a list cell: shown texts with their values before translation.
    void SetChoices(int column, const QStringList& shown, const QStringList& values);
    // The value of the choice shown as text; false when the text is not a choice.
    bool FindChoice(int column, const QString& text, QString& value) const;
    int ChoiceCount(int column) const;
    // A list cell without entries that cannot be edited; a button cell that cannot be edited.
    void DisableCell(int column);
    bool CellEnabled(int column) const;
    // Drops the edit of the cell: the editor shows the cell's text again.
    void DropEdit(int column);
    QWidget* Editor(int column) const;

    // Shows the spacer column when the rows need a vertical scroll bar; whether it is shown.
    bool UpdateSpacer();
    bool SpacerVisible() const;
    // Gives the rows list the filter row's widths and order.
    void SyncColumns();
    void SetBandsVisible(bool visible);
    // Sorts the rows by the column (ascending first, then alternating), as the filter row's header shows.
    void SortRows(int column);
    // Empties the rows list for a fill inside one update; EndFill shows it and sorts it again.
    void BeginFill();
    void EndFill();

signals:
    // A list closed with a choice, "√" was clicked, or Enter was pressed in a cell.
    void ValueApplied(int column);
    void EditStarted(int column);
    void MiddleClicked();
    void EscapePressed();
    void TabPressed();
    void SortRequested(int column);
    void RowsResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionMoved(int logical, int oldVisual, int newVisual);
    bool bandsInOrder() const;
    void watch(QWidget* w, int column);

    QWidget* fBandStrip = nullptr;
    QList<int> fBands;
    QStringList fBandCaptions;
    QList<int> fTags;
    QStringList fValueTypes;
    QList<TEditorKind> fEditors;
    QList<QWidget*> fEditorWidgets;
    QHash<QObject*, int> fEditorColumns;
    int fSpacer = -1;
    bool fMoving = false;
    bool fSorted = false;
    friend class TBandStrip;
};
