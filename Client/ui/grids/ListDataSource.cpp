/*
 * Serves the rows and cells of a borrowed in-memory list to a Qt view. A cell's column is turned
 * into its binding index, and the controller's events get it with the row's object and number to
 * supply or take the value. The list itself gives no signals, so whoever changes it must call
 * DataChanged before the view reads the new rows. Columns are added first; Loaded then binds and
 * prepares them.
 */
#include "Client/ui/grids/ListDataSource.h"

#include "Client/base/SlotGuard.h"

TCustomListDataSource::TCustomListDataSource(QObject* parent) : QAbstractTableModel(parent) {}

// A full reset, as nothing here knows which rows changed; attached views drop their selection and
// current row with it.
void TCustomListDataSource::DataChanged() {
    ++dataChanged_;
    beginResetModel();
    endResetModel();
}

int TCustomListDataSource::AddColumn(const QString& caption) {
    const int c = int(captions_.size());
    beginInsertColumns({}, c, c);
    captions_ << caption;
    // Both lists grow together, so one column number indexes both; -1 marks a column not bound
    // yet.
    bindings_ << -1;
    endInsertColumns();
    return c;
}

void TCustomListDataSource::BindColumn(int column, int bindingIndex) {
    if (column < 0 || column >= bindings_.size())
        return;
    bindings_[column] = bindingIndex;
    // Without rows the last index would be row -1, so nothing is emitted.
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, column), index(rows - 1, column));
}

int TCustomListDataSource::BindingIndex(int column) const {
    return column >= 0 && column < bindings_.size() ? bindings_[column] : -1;
}

void TCustomListDataSource::Loaded() {
    for (int c = 0; c < bindings_.size(); ++c) {
        // Bound before the event, so a handler may rebind: column 2 gets 2, and BindColumn(2, 5)
        // in the handler leaves 5. Calling Loaded again overwrites earlier bindings.
        BindColumn(c, c);
        if (controller_.OnPrepareColumn)
            controller_.OnPrepareColumn(c);
    }
}

int TCustomListDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(captions_.size());
}

QVariant TCustomListDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Answered without the value event, so it works before a handler is set.
    if (role == ObjectRole)
        return QVariant::fromValue(GetRecordObject(index.row()));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!controller_.OnGetValueEvent)
        return QString();
    // Asked by the view while it paints: what the value's reading raises shows nothing and is told after
    // the event.
    return GuardedDisplay(
        [&] {
            return controller_.OnGetValueEvent(const_cast<TCustomListDataSource*>(this),
                                               GetRecordObject(index.row()), index.row(),
                                               BindingIndex(index.column()));
        },
        QVariant());
}

bool TCustomListDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !controller_.OnSetValueEvent)
        return false;
    // Nothing is stored here: the handler writes the value, and dataChanged makes the view ask for
    // it again.
    controller_.OnSetValueEvent(this, GetRecordObject(index.row()), index.row(), BindingIndex(index.column()),
                                value);
    emit dataChanged(index, index);
    return true;
}

QVariant TCustomListDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < captions_.size())
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TCustomListDataSource::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (controller_.OnSetValueEvent)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- TListDataSource ----

QObject* TListDataSource::GetRecordObject(int index) const {
    return list_ && index >= 0 && index < list_->size() ? list_->at(index) : nullptr;
}

// Compares pointers; the first match wins when an object is listed twice.
int TListDataSource::IndexOfObject(const QObject* object) const {
    return list_ ? int(list_->indexOf(const_cast<QObject*>(object))) : -1;
}

int TListDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !list_ ? 0 : int(list_->size());
}

// ---- TStringListDataSource ----

QObject* TStringListDataSource::GetRecordObject(int index) const {
    // The QPointer turns null once its object is destroyed, while the row itself stays.
    return list_ && index >= 0 && index < list_->size() ? list_->at(index).object.data() : nullptr;
}

int TStringListDataSource::IndexOfObject(const QObject* object) const {
    // A null object must stop here: it would equal the first entry that carries none or whose
    // object is gone.
    if (!list_ || !object)
        return -1;
    for (int i = 0; i < list_->size(); ++i)
        if (list_->at(i).object == object)
            return i;
    return -1;
}

int TStringListDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !list_ ? 0 : int(list_->size());
}

// ---- TListCardView ----

TListCardView::TListCardView(QWidget* parent) : QListView(parent), source_(this) {
    // Cards run left to right, wrap into lines and are laid out again when the view is resized.
    setModel(&source_);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
}
