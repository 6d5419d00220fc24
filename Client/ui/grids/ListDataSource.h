#pragma once

#include "Client/ui/grids/GridViews.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>

// Grids over plain in-memory lists: a list of objects or a string list whose entries carry objects.
// The grid asks the data source for rows and cells; the owning form supplies every cell's value through
// one event of the data controller.

class TCustomListDataSource;

// The events of the data controller of the four list views.
struct TCustomListDataController {
    // (Sender, AObject, ARecordIndex, ABindingIndex) -> the cell's value.
    std::function<QVariant(TCustomListDataSource*, QObject*, int, int)> OnGetValueEvent;
    // (Sender, AObject, ARecordIndex, ABindingIndex, Value).
    std::function<void(TCustomListDataSource*, QObject*, int, int, const QVariant&)> OnSetValueEvent;
    // (AColumn): called for every column when the view has loaded.
    std::function<void(int)> OnPrepareColumn;
};

// Rows are record indexes; each column is bound to a binding index (its own number once loaded).
class TCustomListDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's object.
    static constexpr int ObjectRole = Qt::UserRole + 1;

    explicit TCustomListDataSource(QObject* parent = nullptr);

    TCustomListDataController& DataController() { return controller_; }
    // The object of a row (null out of range); the row of an object (-1 when absent).
    virtual QObject* GetRecordObject(int index) const = 0;
    virtual int IndexOfObject(const QObject* object) const = 0;
    // Tells the grid that the data changed: it re-reads everything.
    void DataChanged();

    int AddColumn(const QString& caption = {});
    // Binds a column to a binding index (the summary page binds its columns so).
    void BindColumn(int column, int bindingIndex);
    int BindingIndex(int column) const;
    // Every column i gets binding index i, then OnPrepareColumn(i).
    void Loaded();

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // How often the grid was told that the data changed.
    int dataChangedCount() const { return dataChanged_; }

protected:
    // Detaches the old list and tells the grid, then attaches the new one (when not none) and tells it
    // again: replacing a list by itself still refreshes twice.
    template <class List> void replaceList(const List*& slot, const List* list) {
        slot = nullptr;
        DataChanged();
        if (list) {
            slot = list;
            DataChanged();
        }
    }

private:
    TCustomListDataController controller_;
    QStringList captions_;
    QList<int> bindings_;
    int dataChanged_ = 0;
};

// A list of objects, not owned; none at creation.
class TListDataSource : public TCustomListDataSource {
    Q_OBJECT
public:
    using TCustomListDataSource::TCustomListDataSource;
    void SetList(const QList<QObject*>* list) { replaceList(list_, list); }
    const QList<QObject*>* GetList() const { return list_; }
    QObject* GetRecordObject(int index) const override;
    int IndexOfObject(const QObject* object) const override;
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    const QList<QObject*>* list_ = nullptr;
};

// A string with the object it carries.
struct TStringListItem {
    QString text;
    QPointer<QObject> object;
};
using TStringObjectList = QList<TStringListItem>;

// A string list, not owned; none at creation.
class TStringListDataSource : public TCustomListDataSource {
    Q_OBJECT
public:
    using TCustomListDataSource::TCustomListDataSource;
    void SetList(const TStringObjectList* list) { replaceList(list_, list); }
    const TStringObjectList* GetList() const { return list_; }
    QObject* GetRecordObject(int index) const override;
    int IndexOfObject(const QObject* object) const override;
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    const TStringObjectList* list_ = nullptr;
};

// The table views over in-memory lists: column filtering, moving and the group box off, cell auto
// height and column auto width on.
template <class Source> class ListTableViewOf : public GridTableView {
public:
    explicit ListTableViewOf(QWidget* parent = nullptr) : GridTableView(parent), source_(this) {
        setModel(&source_);
        horizontalHeader()->setSectionsMovable(false);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        setWordWrap(true);
    }
    Source& DataSource() { return source_; }
    void Refresh() { source_.DataChanged(); }
    void DataChanged() { source_.DataChanged(); }
    // Binds every column to its number and prepares it.
    void Loaded() { source_.Loaded(); }

protected:
    Source source_;
};

class TListTableView : public ListTableViewOf<TListDataSource> {
    Q_OBJECT
public:
    using ListTableViewOf::ListTableViewOf;
    int FocusedRecordIndex() const { return GetFocusedRecordIndex(); }
    void FocusObject(const QObject* object) { FocusRecord(source_.IndexOfObject(object)); }
    // The operations other windows call.
    const QList<QObject*>* GetList() const { return source_.GetList(); }
    void SelectIndex(int index) { FocusRecord(index); }
    void SelectItem(const QObject* object) { FocusObject(object); }
};

class TStringListTableView : public ListTableViewOf<TStringListDataSource> {
    Q_OBJECT
public:
    using ListTableViewOf::ListTableViewOf;
};

class TListBandedTableView : public ListTableViewOf<TListDataSource> {
    Q_OBJECT
public:
    using ListTableViewOf::ListTableViewOf;
};

// One card per record (cell auto height on).
class TListCardView : public QListView {
    Q_OBJECT
public:
    explicit TListCardView(QWidget* parent = nullptr);
    TListDataSource& DataSource() { return source_; }
    void Refresh() { source_.DataChanged(); }

private:
    TListDataSource source_;
};
