#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

namespace osys {

class Object;
struct ClassInfo;
namespace persist {
class Persistence;
}

// A table over a list of database ids whose objects are loaded only when a view asks for their rows:
// the row asked for brings its whole block of ids in one fetch (Persistence::fetchIds), so a view that
// shows thirty rows of a hundred thousand ids reads one block. The cells are the window's: one function
// answers every role of every column for a row's object. An id whose object is gone (deleted, or no
// longer stored) gives empty cells and no object until its row is removed.
class ObjectIdListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1, // Object* (null while the row has none)
        IdRole,                        // the row's database id
    };
    static constexpr int DefaultBlockSize = 64;

    explicit ObjectIdListModel(QObject* parent = nullptr);
    ~ObjectIdListModel() override;

    // Where the objects come from; cls bounds the classes fetched (none: nothing is fetched).
    void setPersistence(persist::Persistence* persistence, const ClassInfo* cls);
    persist::Persistence* persistence() const { return persistence_; }
    void setBlockSize(int size);
    int blockSize() const { return blockSize_; }

    // The one reset: the ids shown, in their order.
    void setIds(std::vector<qint32> ids);
    void clear() { setIds({}); }
    const std::vector<qint32>& ids() const { return ids_; }

    // Columns: captions (their number is the column count).
    void setColumns(const QStringList& captions);
    // The cell of a row's object (never called without one); a throw leaves the cell empty.
    using CellData = std::function<QVariant(Object* object, int column, int role)>;
    void setCellData(CellData cellData) { cellData_ = std::move(cellData); }
    // Which rows may be selected (none: all with an object).
    void setSelectable(std::function<bool(Object* object)> selectable) {
        selectable_ = std::move(selectable);
    }

    // The object of a row, fetching its block when not loaded yet; null out of range or when gone.
    Object* objectAt(int row) const;
    // The row of an id (-1 when absent).
    int rowOfId(qint32 id) const;
    // The row of an object by its id (-1 when absent).
    int rowOf(const Object* object) const;

    // The rows of these ids leave the table (rowsRemoved per run of rows).
    void removeIds(const std::vector<qint32>& ids);
    // The rows of these ids are shown again (one dataChanged per run).
    void refreshIds(const std::vector<qint32>& ids);

    // Fetches run so far (one per block read).
    int fetchCount() const { return fetches_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void fetchBlock(int block) const;
    void reindex();
    QVector<int> rowsOf(const std::vector<qint32>& ids) const;

    persist::Persistence* persistence_ = nullptr;
    const ClassInfo* class_ = nullptr;
    int blockSize_ = DefaultBlockSize;
    std::vector<qint32> ids_;
    QHash<qint32, int> rows_; // id -> first row
    QStringList captions_;
    CellData cellData_;
    std::function<bool(Object*)> selectable_;
    mutable QSet<int> fetchedBlocks_;
    mutable int fetches_ = 0;
};

} // namespace osys
