/*
 * Shows a list of database ids as table rows and loads the objects behind them block by block.
 * data and flags go through objectAt, which looks in the object space first and lets fetchBlock
 * read the surrounding block when the object is not loaded. ids_ holds the row order, rows_ the
 * way back from id to row, and fetchedBlocks_ the blocks already tried. Whatever changes the ids
 * or the block size must clear fetchedBlocks_, and a change of ids must also rebuild rows_.
 */
#include "platform/objectsystem/qtmodels/IdListModel.h"
#include "platform/objectsystem/handles/ReadFailures.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

namespace osys {

ObjectIdListModel::ObjectIdListModel(QObject* parent) : QAbstractTableModel(parent) {}

ObjectIdListModel::~ObjectIdListModel() = default;

void ObjectIdListModel::setPersistence(persist::Persistence* persistence, const ClassInfo* cls) {
    beginResetModel();
    persistence_ = persistence;
    class_ = cls;
    // Blocks tried with the former source or class have to be asked for again.
    fetchedBlocks_.clear();
    endResetModel();
}

void ObjectIdListModel::setBlockSize(int size) {
    // At least 1, because objectAt divides by the block size.
    blockSize_ = std::max(1, size);
    fetchedBlocks_.clear();
}

void ObjectIdListModel::setIds(std::vector<qint32> ids) {
    beginResetModel();
    ids_ = std::move(ids);
    fetchedBlocks_.clear();
    reindex();
    endResetModel();
}

void ObjectIdListModel::reindex() {
    rows_.clear();
    rows_.reserve(qsizetype(ids_.size()));
    // Runs backwards because insert overwrites: for ids 7, 9, 7 the entry of 7 is first 2, then 0,
    // so the first row wins.
    for (int row = int(ids_.size()) - 1; row >= 0; --row)
        rows_.insert(ids_[size_t(row)], row);
}

void ObjectIdListModel::setColumns(const QStringList& captions) {
    beginResetModel();
    captions_ = captions;
    endResetModel();
}

void ObjectIdListModel::fetchBlock(int block) const {
    if (fetchedBlocks_.contains(block))
        return;
    // Marked before the read, so ids that bring no object do not cause a fetch at each repaint.
    // The mark is set even without a source; setPersistence clears it.
    fetchedBlocks_.insert(block);
    if (!persistence_ || !class_)
        return;
    // With blocks of 64 and 150 ids, block 2 covers rows 128 to 149. Objects already loaded are
    // left out of the request.
    const size_t from = size_t(block) * size_t(blockSize_);
    const size_t to = std::min(ids_.size(), from + size_t(blockSize_));
    std::vector<qint32> missing;
    ObjectSpace& space = persistence_->space();
    for (size_t i = from; i < to; ++i) {
        Object* o = space.findById(ids_[i]);
        if (!o || !o->isLoaded())
            missing.push_back(ids_[i]);
    }
    if (missing.empty())
        return;
    // Counted before the call, so a failed fetch counts too.
    ++fetches_;
    try {
        persistence_->fetchIds(class_, missing);
    } catch (const std::exception&) {
        reportReadFailure(std::current_exception());
        // The rows stay empty; a view asking again does not retry the block.
    }
}

Object* ObjectIdListModel::objectAt(int row) const {
    if (row < 0 || row >= int(ids_.size()) || !persistence_)
        return nullptr;
    const qint32 id = ids_[size_t(row)];
    Object* o = persistence_->space().findById(id);
    if (!o || !o->isLoaded()) {
        fetchBlock(row / blockSize_);
        // Looked up again, since the fetch reports nothing back: the object may be there now, or
        // still missing.
        o = persistence_->space().findById(id);
    }
    if (!o || !o->isLoaded() || o->isDeleted())
        return nullptr;
    if (class_ && !o->isA(class_))
        return nullptr;
    return o;
}

int ObjectIdListModel::rowOfId(qint32 id) const {
    return rows_.value(id, -1);
}

int ObjectIdListModel::rowOf(const Object* object) const {
    return object ? rowOfId(object->id()) : -1;
}

QVector<int> ObjectIdListModel::rowsOf(const std::vector<qint32>& ids) const {
    // Walks ids_ instead of using rows_, so each row of a repeated id is found. The result is in
    // ascending order, which the run grouping in removeIds and refreshIds relies on.
    const QSet<qint32> wanted(ids.begin(), ids.end());
    QVector<int> rows;
    for (int row = 0; row < int(ids_.size()); ++row)
        if (wanted.contains(ids_[size_t(row)]))
            rows << row;
    return rows;
}

void ObjectIdListModel::removeIds(const std::vector<qint32>& ids) {
    const QVector<int> rows = rowsOf(ids);
    if (rows.isEmpty())
        return;
    // Bottom up, one removal per run of adjacent rows, so the rows above keep their numbers meanwhile.
    int end = rows.size() - 1;
    // For rows 2, 3 and 7 the first pass removes 7 and the second removes 2 to 3.
    while (end >= 0) {
        int start = end;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        beginRemoveRows({}, rows[start], rows[end]);
        ids_.erase(ids_.begin() + rows[start], ids_.begin() + rows[end] + 1);
        endRemoveRows();
        end = start - 1;
    }
    // Block numbers moved with the rows: what was fetched stays in memory and is found without a fetch.
    fetchedBlocks_.clear();
    reindex();
}

void ObjectIdListModel::refreshIds(const std::vector<qint32>& ids) {
    const QVector<int> rows = rowsOf(ids);
    const int last = columnCount() - 1;
    // Without columns there is no valid index to put in the signal.
    if (last < 0)
        return;
    int i = 0;
    while (i < rows.size()) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        emit dataChanged(index(rows[i], 0), index(rows[j], last));
        i = j + 1;
    }
}

int ObjectIdListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ids_.size());
}

int ObjectIdListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(captions_.size());
}

QVariant ObjectIdListModel::data(const QModelIndex& index, int role) const {
    // Rejects rows and columns out of range, so the row can index ids_ directly below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Answered before objectAt, so asking for ids never causes a fetch.
    if (role == IdRole)
        return ids_[size_t(index.row())];
    Object* o = objectAt(index.row());
    // A row without an object gives a variant holding a null Object*, not an empty variant.
    if (role == ObjectRole)
        return QVariant::fromValue(o);
    if (!o || !cellData_)
        return {};
    // The caller is usually a Qt view, which is not built to have exceptions pass through it.
    try {
        return cellData_(o, index.column(), role);
    } catch (const std::exception&) {
        reportReadFailure(std::current_exception());
        return {};
    }
}

QVariant ObjectIdListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < captions_.size())
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ObjectIdListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Asking for flags can fetch a block, just as data does. A row without an object stays enabled
    // but can be neither selected nor dragged.
    Object* o = objectAt(index.row());
    if (!o)
        return Qt::ItemIsEnabled;
    if (selectable_ && !selectable_(o))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace osys
