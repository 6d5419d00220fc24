#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <vector>

// Rows of a flat model grouped by one column's value: a group row per value, the rows under it.
// Groups come in the order of the given group list, then in the order in which their first row comes
// (never sorted by text, so "10" stays after "9"). It follows every change of the source: rows
// inserted, removed or moved and values of the group column regroup; other cell changes pass through.
class GroupingProxyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GroupingProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return source_; }
    // -1: no grouping (one row per source row at the top).
    void setGroupColumn(int column);
    int groupColumn() const { return groupColumn_; }
    void setGroupOrder(const QStringList& order);

    QModelIndex mapToSource(const QModelIndex& index) const;
    bool isGroupRow(const QModelIndex& index) const;
    QStringList groupTexts() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Group {
        QString text;
        std::vector<int> rows; // source rows
    };
    struct TGrouping {
        std::vector<Group> groups;
        std::vector<std::pair<int, int>> where;
    };
    void rebuild();
    TGrouping build() const;
    void sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    QPointer<QAbstractItemModel> source_;
    int groupColumn_ = -1;
    QStringList order_;
    std::vector<Group> groups_;
    std::vector<std::pair<int, int>> where_; // source row -> (group, row in group)
};

// A grid of grouped rows: expandable group rows; all expanded on request (and again after the rows
// were regrouped).
class TGroupedGridView : public QTreeView {
    Q_OBJECT
public:
    explicit TGroupedGridView(QWidget* parent = nullptr);
    GroupingProxyModel& proxy() { return proxy_; }
    void ExpandAll();

private:
    GroupingProxyModel proxy_;
    bool allExpanded_ = false;
};
