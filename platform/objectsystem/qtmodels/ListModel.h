#pragma once

#include "platform/objectsystem/handles/Followers.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace osys {

// A table over the elements of a list handle: one row per element, one column per expression on the
// row's object. Cells are computed only for the rows a view asks for and kept per row; each computed
// row has one subscriber for what its cells read, so a change marks that row alone, and the display
// pass then tells the view with one dataChanged per changed row (adjacent rows together); a row
// changed alone is read again in the pass, and its signal covers only the cells that show something
// else, so a view repaints those cells rather than all it shows. A change of
// the list is diffed by identity into row inserts, removals and moves; only binding another handle
// resets the model.
class ObjectListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's object (an osys::Object*, null once it is deleted).
    static constexpr int ObjectRole = Qt::UserRole + 1;

    // A cell value given by the program; it stands when the column gives none (no expression, the
    // column disabled, nil or a failure). Setting done skips the column's expression.
    using GetElementValue = std::function<QVariant(Object* element, int column, bool& done)>;

    explicit ObjectListModel(QObject* parent = nullptr);
    ~ObjectListModel() override;

    // Binds a list handle (none: no rows); resets the model.
    void setListHandle(ListHandle* handle);
    ListHandle* listHandle() const { return handle_; }

    // Columns: the settings of a string follower (expression, variables, representation, nil text,
    // renderer) per column, plus its caption and whether it is enabled. A disabled column or one
    // without an expression shows empty cells (or what OnGetElementValue gives) and writes nothing.
    int addColumn(const QString& expression, const QString& caption = {});
    void removeColumns();
    StringFollower& column(int column);
    void setColumnEnabled(int column, bool enabled);
    bool isColumnEnabled(int column) const;
    void setColumnCaption(int column, const QString& caption);

    void setOnGetElementValue(GetElementValue hook);

    // The object of a row (null out of range or deleted) and the row of an object (-1 when absent).
    Object* objectAt(int row) const;
    int rowOf(const Object* object) const;
    // Forgets every computed cell and tells the view to re-read them all.
    void refreshAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes through the member the column's expression leads to on the row's object: nothing for a
    // disabled column, '' for Null into a String; a member that is not writable, or a value it cannot
    // take, changes nothing and is traced. The row is re-read in every case.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Column;
    struct Row;
    class RowWatch;
    class Pass;
    class Keeper;

    void computeRow(Row& row) const;
    QVariant cellOf(Row& row, int column, Subscriber& subscriber) const;
    void traceOnce(int column, const QString& line) const;
    void markRow(Row* row);
    void runPass();
    void syncList();
    void flushChangedRows();
    // The first and last column whose cell a lone changed row shows differently now.
    void changedCells(Row& row, int& from, int& to);
    void rebuildIndex();
    void bindSpace(SystemHandle* system);

    QPointer<ListHandle> handle_;
    QPointer<SystemHandle> system_;
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<std::unique_ptr<Row>> rows_;
    QHash<const Object*, int> shown_; // objects of the rows (with how often they appear)
    std::vector<Row*> changed_;
    std::unique_ptr<Pass> pass_;
    std::unique_ptr<Keeper> keeper_;
    GetElementValue onGetElementValue_;
    bool listStale_ = false;    // the handle told of a change since the last pass
    bool rereadQueued_ = false; // rows the database did not answer are read at the user's next step
};

} // namespace osys

Q_DECLARE_METATYPE(osys::Object*)
