#include "platform/objectsystem/qtmodels/ListModel.h"
#include "platform/objectsystem/handles/ReadFailures.h"

#include "platform/objectsystem/handles/Evaluation.h"
#include "platform/objectsystem/handles/WriteBack.h"

#include <QRegularExpression>
#include <algorithm>

namespace osys {

using handles_detail::contextType;
using handles_detail::failureText;

// ---- parts ----

struct ObjectListModel::Column {
    // Expression, variables, representation, nil text and renderer, as a string follower keeps them
    // for the rows of a list; it never displays on its own (it has no handle).
    StringFollower settings;
    QString caption;
    bool enabled = true;
    bool traced = false; // a failing expression is traced once per column
    // A plain member name or path ("name", "partOf.code") is read by member numbers without the
    // evaluator. Per step, the member number by the class of the object reached (-1: not a member
    // that can be read so: the evaluator reads the column for objects of that class).
    QStringList steps;
    std::vector<QHash<const ClassInfo*, int>> stepMembers;
    // The settings the cells were computed with.
    QString parsedExpression, parsedNil;
    int parsedRepresentation = 0;
    const void* parsedVariables = nullptr;
    bool parsedRenderer = false;

    // False when the settings are those the cells were computed with.
    bool settingsChanged() const {
        return parsedExpression != settings.expression() || parsedNil != settings.nilText() ||
               parsedRepresentation != settings.representation() || parsedVariables != settings.variables() ||
               parsedRenderer != settings.hasRenderer();
    }

    void parse() {
        parsedExpression = settings.expression();
        parsedNil = settings.nilText();
        parsedRepresentation = settings.representation();
        parsedVariables = settings.variables();
        parsedRenderer = settings.hasRenderer();
        static const QRegularExpression plain(
            QStringLiteral(R"(^\s*[A-Za-z_]\w*(\s*\.\s*[A-Za-z_]\w*)*\s*$)"));
        steps.clear();
        stepMembers.clear();
        traced = false;
        const QString e = settings.expression();
        // A renderer makes the text itself, so even a plain member goes through the settings.
        if (!plain.match(e).hasMatch() || settings.variables() || settings.hasRenderer())
            return;
        for (const QString& s : e.split(QLatin1Char('.')))
            steps << s.trimmed();
        if (steps.contains(QLatin1String("self"))) {
            steps.clear();
            return;
        }
        stepMembers.resize(steps.size());
    }
};

struct ObjectListModel::Row {
    Object* object = nullptr;
    int index = 0;
    bool computed = false;
    bool changed = false;
    bool unread = false; // a cell the database did not answer: empty until the user's next step
    std::vector<QVariant> cells;
    std::unique_ptr<RowWatch> watch;
};

// One subscriber per computed row: a change of anything its cells read marks the row.
class ObjectListModel::RowWatch : public Subscriber {
public:
    RowWatch(ObjectSpace& space, ObjectListModel& model, Row& row)
        : Subscriber(space), model_(model), row_(row) {}
    void receive(const Event&) override { model_.markRow(&row_); }

private:
    ObjectListModel& model_;
    Row& row_;
};

// The model's part in the display pass: it follows the list handle (the handle tells it when the
// list may have changed) and is queued when a row changed.
class ObjectListModel::Pass : public Follower {
public:
    explicit Pass(ObjectListModel& model) : model_(model) {}

protected:
    void makeUptoDate(Subscriber&) override { model_.runPass(); }
    void makeFailed() override { model_.runPass(); }

private:
    ObjectListModel& model_;
};

// Keeps deleted objects that rows still show from being freed until the display pass removed them.
class ObjectListModel::Keeper : public ChangeObserver {
public:
    Keeper(ObjectSpace& space, const QHash<const Object*, int>& shown) : space_(space), shown_(shown) {
        space_.addChangeObserver(this);
    }
    ~Keeper() override { space_.removeChangeObserver(this); }
    bool retains(const Object* object) const override { return shown_.contains(object); }

private:
    ObjectSpace& space_;
    const QHash<const Object*, int>& shown_;
};

// ---- model ----

ObjectListModel::ObjectListModel(QObject* parent)
    : QAbstractTableModel(parent), pass_(std::make_unique<Pass>(*this)) {}

ObjectListModel::~ObjectListModel() {
    pass_.reset();
    rows_.clear();
    keeper_.reset();
}

void ObjectListModel::bindSpace(SystemHandle* system) {
    if (system == system_ && (keeper_ || !system))
        return;
    if (system_)
        disconnect(system_, nullptr, this, nullptr);
    keeper_.reset();
    system_ = system;
    if (!system)
        return;
    keeper_ = std::make_unique<Keeper>(system->space(), shown_);
    // The system goes before its space: leave the space while it is still there.
    connect(system, &QObject::destroyed, this, [this] {
        keeper_.reset();
        for (auto& r : rows_)
            r->watch.reset(), r->computed = false;
    });
}

void ObjectListModel::setListHandle(ListHandle* handle) {
    beginResetModel();
    if (handle_)
        disconnect(handle_, nullptr, this, nullptr);
    handle_ = handle;
    pass_->setHandle(handle);
    listStale_ = false;
    if (handle) {
        connect(handle, &ElementHandle::changed, this, [this] { listStale_ = true; });
        connect(handle, &QObject::destroyed, this, [this] { listStale_ = true; });
    }
    bindSpace(handle ? handle->system() : nullptr);
    rows_.clear();
    changed_.clear();
    if (handle) {
        for (Object* o : handle->list()) {
            auto row = std::make_unique<Row>();
            row->object = o;
            rows_.push_back(std::move(row));
        }
    }
    rebuildIndex();
    endResetModel();
}

int ObjectListModel::addColumn(const QString& expression, const QString& caption) {
    const int c = int(columns_.size());
    beginInsertColumns({}, c, c);
    auto column = std::make_unique<Column>();
    column->caption = caption;
    column->settings.setExpression(expression);
    column->parse();
    Column* raw = column.get();
    // A change of the settings is a change of every cell of the column.
    connect(&column->settings, &Follower::afterMakeUptoDate, this, [this, raw] {
        if (!raw->settingsChanged())
            return;
        raw->parse();
        refreshAll();
    });
    columns_.push_back(std::move(column));
    for (auto& r : rows_)
        r->computed = false;
    endInsertColumns();
    return c;
}

void ObjectListModel::removeColumns() {
    if (columns_.empty())
        return;
    beginRemoveColumns({}, 0, int(columns_.size()) - 1);
    columns_.clear();
    for (auto& r : rows_)
        r->computed = false;
    endRemoveColumns();
}

StringFollower& ObjectListModel::column(int column) {
    return columns_.at(column)->settings;
}

void ObjectListModel::setColumnEnabled(int column, bool enabled) {
    columns_.at(column)->enabled = enabled;
    refreshAll();
}

bool ObjectListModel::isColumnEnabled(int column) const {
    return columns_.at(column)->enabled;
}

void ObjectListModel::setColumnCaption(int column, const QString& caption) {
    columns_.at(column)->caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ObjectListModel::setOnGetElementValue(GetElementValue hook) {
    onGetElementValue_ = std::move(hook);
    refreshAll();
}

Object* ObjectListModel::objectAt(int row) const {
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    Object* o = rows_[row]->object;
    return o && !o->isDeleted() ? o : nullptr;
}

int ObjectListModel::rowOf(const Object* object) const {
    if (!object || !shown_.contains(object))
        return -1;
    for (const auto& r : rows_)
        if (r->object == object)
            return r->index;
    return -1;
}

void ObjectListModel::refreshAll() {
    for (auto& r : rows_)
        r->computed = false;
    if (!rows_.empty() && !columns_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size()) - 1));
}

int ObjectListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ObjectListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < int(columns_.size()))
        return columns_[section]->caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ObjectListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = *columns_[index.column()];
    if (c.enabled && !c.settings.expression().trimmed().isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ObjectListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(columns_.size()))
        return {};
    Row& row = *rows_[index.row()];
    if (role == ObjectRole)
        return QVariant::fromValue<Object*>(objectAt(index.row()));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A row whose object was deleted waits for the display pass to remove it; nothing is read.
    if (!row.object || row.object->isDeleted())
        return QString();
    if (!row.computed)
        computeRow(row);
    return row.cells[index.column()];
}

void ObjectListModel::computeRow(Row& row) const {
    auto* self = const_cast<ObjectListModel*>(this);
    if (!system_) {
        row.cells.assign(columns_.size(), QString());
        row.computed = true;
        return;
    }
    if (!row.watch)
        row.watch = std::make_unique<RowWatch>(system_->space(), *self, row);
    else
        row.watch->unsubscribeAll();
    row.cells.resize(columns_.size());
    row.unread = false;
    for (int c = 0; c < int(columns_.size()); ++c)
        row.cells[c] = cellOf(row, c, *row.watch);
    row.computed = true;
    // Read again at the user's next step, not at each repaint in between (each would wait for the lock).
    if (row.unread && !rereadQueued_) {
        self->rereadQueued_ = true;
        rereadAtUsersNextStep(self, [self] {
            self->rereadQueued_ = false;
            for (auto& r : self->rows_)
                if (r->unread) {
                    r->unread = false;
                    self->markRow(r.get());
                }
        });
    }
}

QVariant ObjectListModel::cellOf(Row& row, int c, Subscriber& subscriber) const {
    Column& column = *columns_[c];
    QVariant value = QString();
    bool given = false;
    if (onGetElementValue_) {
        bool done = false;
        QVariant v = onGetElementValue_(row.object, c, done);
        if (done)
            return v;
        if (v.isValid()) {
            value = v;
            given = true;
        }
    }
    if (!column.enabled || column.settings.expression().trimmed().isEmpty())
        return value;
    const QString& nil = column.settings.nilText();
    try {
        ocl::Evaluator& ev = system_->evaluator();
        if (!column.steps.isEmpty()) {
            // Member by member, subscribing each step as the evaluator would.
            Object* o = row.object;
            bool plain = true;
            for (int s = 0; s < column.steps.size(); ++s) {
                auto& cache = column.stepMembers[s];
                auto it = cache.constFind(o->classInfo());
                if (it == cache.constEnd()) {
                    const MemberInfo* m = o->findMember(column.steps[s]);
                    const bool last = s == column.steps.size() - 1;
                    const bool readable = m && m->name == column.steps[s] && !m->isMulti() &&
                                          (last || m->kind == MemberKind::SingleLink);
                    it = cache.insert(o->classInfo(), readable ? m->index : -1);
                }
                if (*it < 0) {
                    plain = false;
                    break;
                }
                subscriber.subscribe(o, *it);
                const Value& v = o->value(*it);
                if (s == column.steps.size() - 1) {
                    if (v.isNull())
                        return given ? value : QVariant(nil);
                    return ev.text(v, column.settings.representation(), &subscriber);
                }
                o = v.asObject();
                if (!o)
                    return given ? value : QVariant(nil);
            }
            if (plain)
                return value;
        }
        const QString text = column.settings.textOf(handle_, ocl::Result::ofObject(row.object), subscriber);
        if (given && text == nil)
            return value;
        return text;
    } catch (const std::exception& e) {
        traceOnce(c, QStringLiteral("OCL \"%1\": %2").arg(column.settings.expression(), failureText(e)));
        // A read the database did not answer: the cell is empty for now, never an answer; told once.
        if (reportReadFailure(std::current_exception()))
            row.unread = true;
        return value;
    }
}

void ObjectListModel::traceOnce(int c, const QString& line) const {
    Column& column = *columns_[c];
    if (column.traced || !system_)
        return;
    column.traced = true;
    system_->trace(line);
}

bool ObjectListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= int(rows_.size()))
        return false;
    Row& row = *rows_[index.row()];
    Column& column = *columns_[index.column()];
    if (!column.enabled || !system_ || !row.object || row.object->isDeleted())
        return false;
    bool written = false;
    const QString expression = column.settings.expression();
    try {
        if (expression.trimmed().isEmpty())
            throw Error(ErrorCode::NotMutable, QStringLiteral("the column has no expression"));
        ocl::Evaluator& ev = system_->evaluator();
        const ocl::Result element = ocl::Result::ofObject(row.object);
        const ocl::Variables* vars =
            column.settings.variables() ? &column.settings.variables()->variables() : nullptr;
        const ocl::MemberTarget t =
            ev.evaluateMember(*ev.prepare(expression, contextType(handle_, element), vars), element, vars);
        if (!t)
            throw Error(ErrorCode::NotMutable, QStringLiteral("the expression leads to no member"));
        const Value v =
            value.isNull() ? Value() : valueFromText(t.object->memberInfo(t.member), value.toString());
        writeMember(t, v);
        written = true;
    } catch (const std::exception& e) {
        reportReadFailure(std::current_exception());
        system_->trace(QStringLiteral("Write-back of \"%1\" failed: %2").arg(expression, failureText(e)));
    }
    // The view re-reads the row whatever happened.
    row.computed = false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns_.size()) - 1));
    return written;
}

void ObjectListModel::markRow(Row* row) {
    if (!row->changed) {
        row->changed = true;
        changed_.push_back(row);
    }
    pass_->markOutOfDate();
}

void ObjectListModel::runPass() {
    // A pass for changed cells alone leaves the list as it is (no compare of every row).
    if (listStale_) {
        listStale_ = false;
        syncList();
    }
    flushChangedRows();
}

void ObjectListModel::rebuildIndex() {
    shown_.clear();
    for (int i = 0; i < int(rows_.size()); ++i) {
        rows_[i]->index = i;
        ++shown_[rows_[i]->object];
    }
}

void ObjectListModel::syncList() {
    static const ObjectList none;
    const ObjectList& list = handle_ ? handle_->list() : none;
    const std::vector<Object*>& want = list.items();
    const int n = int(want.size());
    if (int(rows_.size()) == n) {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = rows_[i]->object == want[i];
        if (same)
            return;
    }
    // Rows removed here are freed at the end, after changed_ no longer points at them.
    std::vector<std::unique_ptr<Row>> gone;

    // 1. Rows whose object left the list (or appears there fewer times), in runs from the back.
    QHash<const Object*, int> need;
    for (Object* o : want)
        ++need[o];
    std::vector<char> keep(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        int& k = need[rows_[i]->object];
        keep[i] = k > 0;
        if (k > 0)
            --k;
    }
    for (int last = int(rows_.size()) - 1; last >= 0;) {
        if (keep[last]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keep[first - 1])
            --first;
        beginRemoveRows({}, first, last);
        for (int i = first; i <= last; ++i)
            gone.push_back(std::move(rows_[i]));
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }

    // 2. New objects inserted and kept ones moved, position by position.
    QHash<const Object*, int> present; // kept rows not yet at their final place
    for (const auto& r : rows_)
        ++present[r->object];
    QHash<const Object*, int> wantAt;
    for (int i = n - 1; i >= 0; --i)
        wantAt[want[i]] = i;
    for (int i = 0; i < n;) {
        Object* b = want[i];
        if (i < int(rows_.size()) && rows_[i]->object == b) {
            --present[b];
            ++i;
            continue;
        }
        if (present.value(b) == 0) {
            int j = i;
            while (j < n && present.value(want[j]) == 0)
                ++j;
            beginInsertRows({}, i, j - 1);
            for (int k = i; k < j; ++k) {
                auto row = std::make_unique<Row>();
                row->object = want[k];
                rows_.insert(rows_.begin() + k, std::move(row));
            }
            endInsertRows();
            i = j;
            continue;
        }
        Object* a = rows_[i]->object;
        const int aAt = wantAt.value(a, -1);
        if (i + 1 < int(rows_.size()) && rows_[i + 1]->object == b && aAt > i) {
            // The row at i jumped further down: move it alone, before the first row that follows it.
            int q = i + 1;
            while (q < int(rows_.size()) && wantAt.value(rows_[q]->object, n) < aAt)
                ++q;
            beginMoveRows({}, i, i, {}, q);
            std::rotate(rows_.begin() + i, rows_.begin() + i + 1, rows_.begin() + q);
            endMoveRows();
            continue;
        }
        int jb = i + 1;
        while (rows_[jb]->object != b)
            ++jb;
        beginMoveRows({}, jb, jb, {}, i);
        std::rotate(rows_.begin() + i, rows_.begin() + jb, rows_.begin() + jb + 1);
        endMoveRows();
        --present[b];
        ++i;
    }
    Q_ASSERT(int(rows_.size()) == n);
    rebuildIndex();
    for (auto& r : gone)
        r->changed = false;
    changed_.erase(std::remove_if(changed_.begin(), changed_.end(), [](Row* r) { return !r->changed; }),
                   changed_.end());
}

void ObjectListModel::flushChangedRows() {
    if (changed_.empty())
        return;
    std::vector<int> at;
    at.reserve(changed_.size());
    for (Row* r : changed_) {
        r->changed = false;
        r->computed = false;
        at.push_back(r->index);
    }
    changed_.clear();
    if (columns_.empty())
        return;
    std::sort(at.begin(), at.end());
    const int last = int(columns_.size()) - 1;
    for (size_t k = 0; k < at.size();) {
        size_t e = k;
        while (e + 1 < at.size() && at[e + 1] <= at[e] + 1)
            ++e;
        int from = 0, to = last;
        if (k == e)
            changedCells(*rows_[size_t(at[k])], from, to);
        emit dataChanged(index(at[k], from), index(at[e], to));
        k = e + 1;
    }
}

// A row changed alone (an edit in a list) is read again at once, and the signal covers only the cells
// whose value changed: a view told of one cell repaints that cell, while a range of cells makes it
// repaint everything it shows. Nothing changed, or nothing to compare: the whole row, as for a run.
void ObjectListModel::changedCells(Row& row, int& from, int& to) {
    if (!system_ || !row.object || row.object->isDeleted() || row.cells.size() != columns_.size())
        return;
    const std::vector<QVariant> before = row.cells;
    computeRow(row);
    int first = -1, lastChanged = -1;
    for (int c = 0; c < int(columns_.size()); ++c)
        if (before[size_t(c)] != row.cells[size_t(c)]) {
            if (first < 0)
                first = c;
            lastChanged = c;
        }
    if (first >= 0) {
        from = first;
        to = lastChanged;
    }
}

} // namespace osys
