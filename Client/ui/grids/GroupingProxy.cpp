/*
 * Presents a flat table model as a two-level tree: a top row for each distinct text of the group
 * column, with the source rows holding that text beneath it. Two tables computed together carry
 * the structure, one from group to source rows and one from source row to its place in a group.
 * Setters and structural source signals recompute both and swap them inside a model reset, while
 * reads are translated to a source index and forwarded. With a negative group column the source's
 * rows pass through flat. The tree view on top owns its proxy and can reopen the groups after each
 * reset.
 */
#include "Client/ui/grids/GroupingProxy.h"

#include <QHash>
#include <algorithm>
#include <utility>

GroupingProxyModel::GroupingProxyModel(QObject* parent) : QAbstractItemModel(parent) {}

void GroupingProxyModel::setSourceModel(QAbstractItemModel* source) {
    // The null signal and slot act as wildcards, dropping every connection from the old source so
    // that its changes no longer rebuild this model.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source) {
        // These two signals share one signature, so one list can hold them; rowsMoved has other
        // parameters and is connected apart.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(source, signal, this, &GroupingProxyModel::rebuild);
        connect(source, &QAbstractItemModel::rowsMoved, this, &GroupingProxyModel::rebuild);
        connect(source, &QAbstractItemModel::modelReset, this, &GroupingProxyModel::rebuild);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GroupingProxyModel::rebuild);
        connect(source, &QAbstractItemModel::columnsInserted, this, &GroupingProxyModel::rebuild);
        connect(source, &QAbstractItemModel::columnsRemoved, this, &GroupingProxyModel::rebuild);
        // Value changes have their own handler because most need no reset, which would cost the
        // view its expansion and selection.
        connect(source, &QAbstractItemModel::dataChanged, this, &GroupingProxyModel::sourceDataChanged);
    }
    rebuild();
}

void GroupingProxyModel::setGroupColumn(int column) {
    groupColumn_ = column;
    rebuild();
}

void GroupingProxyModel::setGroupOrder(const QStringList& order) {
    order_ = order;
    rebuild();
}

void GroupingProxyModel::rebuild() {
    // The source's values are read before the reset: a read may wait for the database server, the window
    // painting meanwhile through the rows shown so far, which must still name what they named.
    TGrouping grouping = build();
    beginResetModel();
    groups_ = std::move(grouping.groups);
    where_ = std::move(grouping.where);
    endResetModel();
}

GroupingProxyModel::TGrouping GroupingProxyModel::build() const {
    TGrouping grouping;
    std::vector<Group>& groups = grouping.groups;
    // Ungrouped, both tables stay empty, and the accessors must test groupColumn_ before indexing
    // them.
    if (!source_ || groupColumn_ < 0)
        return grouping;
    const int rows = source_->rowCount();
    QHash<QString, int> at;
    // Seeding the listed texts first fixes their positions; texts not listed follow in order of
    // first appearance. A repeated entry counts once.
    for (const QString& g : order_) {
        if (!at.contains(g)) {
            at.insert(g, int(groups.size()));
            groups.push_back({g, {}});
        }
    }
    for (int r = 0; r < rows; ++r) {
        const QString key = source_->index(r, groupColumn_).data().toString();
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            it = at.insert(key, int(groups.size()));
            groups.push_back({key, {}});
        }
        groups[*it].rows.push_back(r);
    }
    // Groups of the given order without rows are not shown.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const Group& g) { return g.rows.empty(); }),
                 groups.end());
    // Filled only after the empty groups are erased, since erasing shifts the numbers held in the
    // hash. With order A, C and source texts B, A, B, the groups become A {1} and B {0, 2}, and
    // where is {1,0}, {0,0}, {1,1}.
    grouping.where.assign(rows, {-1, -1});
    for (int g = 0; g < int(groups.size()); ++g)
        for (int i = 0; i < int(groups[g].rows.size()); ++i)
            grouping.where[groups[g].rows[i]] = {g, i};
    return grouping;
}

void GroupingProxyModel::sourceDataChanged(const QModelIndex& from, const QModelIndex& to,
                                           const QList<int>&) {
    // Both ends of the changed column range are inclusive.
    if (groupColumn_ >= 0 && from.column() <= groupColumn_ && groupColumn_ <= to.column()) {
        rebuild(); // a row may change its group
        return;
    }
    for (int r = from.row(); r <= to.row(); ++r) {
        if (groupColumn_ < 0) {
            emit dataChanged(index(r, from.column()), index(r, to.column()));
            continue;
        }
        if (r < 0 || r >= int(where_.size()))
            continue;
        const auto [g, i] = where_[r];
        // The group row must be the parent here, as i counts within the group and not within the
        // source.
        const QModelIndex parent = index(g, 0);
        emit dataChanged(index(i, from.column(), parent), index(i, to.column(), parent));
    }
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& index) const {
    if (!index.isValid() || !source_)
        return {};
    if (groupColumn_ < 0)
        return source_->index(index.row(), index.column());
    // Id 0 is a group's own row, which has no source row behind it.
    if (index.internalId() == 0)
        return {};
    const Group& g = groups_[index.internalId() - 1];
    return source_->index(g.rows[index.row()], index.column());
}

bool GroupingProxyModel::isGroupRow(const QModelIndex& index) const {
    return index.isValid() && groupColumn_ >= 0 && index.internalId() == 0;
}

QStringList GroupingProxyModel::groupTexts() const {
    QStringList out;
    for (const Group& g : groups_)
        out << g.text;
    return out;
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return {};
    // Group rows carry id 0; a group's rows carry the group's number + 1.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Undoes the + 1 of index(): id 2 gives group row 1, itself a top row with id 0.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const {
    if (!source_)
        return 0;
    if (groupColumn_ < 0)
        return parent.isValid() ? 0 : source_->rowCount();
    if (!parent.isValid())
        return int(groups_.size());
    // Only column 0 of a group row has children, so the tree ends at the second level.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(groups_[parent.row()].rows.size());
}

int GroupingProxyModel::columnCount(const QModelIndex&) const {
    return source_ ? source_->columnCount() : 0;
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const {
    if (isGroupRow(index))
        return index.column() == 0 && role == Qt::DisplayRole ? QVariant(groups_[index.row()].text)
                                                              : QVariant();
    const QModelIndex s = mapToSource(index);
    return s.isValid() ? s.data(role) : QVariant();
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return source_ ? source_->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex& index) const {
    // Enabled but not selectable, so a selection holds source rows only.
    if (isGroupRow(index))
        return Qt::ItemIsEnabled;
    const QModelIndex s = mapToSource(index);
    return s.isValid() ? source_->flags(s) : Qt::NoItemFlags;
}

// ---- TGroupedGridView ----

TGroupedGridView::TGroupedGridView(QWidget* parent) : QTreeView(parent) {
    setModel(&proxy_);
    setUniformRowHeights(false);
    // Connected after setModel, so the tree's own reset handling, which forgets the expanded rows,
    // runs before this reopens them.
    connect(&proxy_, &QAbstractItemModel::modelReset, this, [this] {
        if (allExpanded_)
            expandAll();
    });
}

void TGroupedGridView::ExpandAll() {
    // The flag outlives this call: groups collapsed later by hand open again at the next rebuild.
    allExpanded_ = true;
    expandAll();
}
