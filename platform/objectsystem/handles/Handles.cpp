/*
 * Computes the values handles give to views and keeps each until something it depended on changes.
 * A read goes from a handle to its Evaluation, which takes the root handle's value, runs the
 * expression on it and subscribes to what was read. A change runs the other way: it marks the
 * evaluation stale and emits changed() on its owner, and nothing is computed until the next read.
 * When the database does not answer, the evaluation keeps giving its earlier result and waits for
 * the user's next key or mouse press. List handles keep a second cache built from that result.
 */
#include "platform/objectsystem/handles/Handles.h"

#include "platform/objectsystem/handles/Evaluation.h"
#include "platform/objectsystem/handles/ReadFailures.h"
#include "platform/sql/SqlEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <vector>

namespace osys {

namespace {

// Built on first use, so it can be set or asked for at any point of start-up. It is empty until
// set, so test it before calling.
std::function<void(const std::exception_ptr&)>& readFailureReporter() {
    static std::function<void(const std::exception_ptr&)> reporter;
    return reporter;
}

// The user's acts so far (userActed).
int& userActs() {
    static int acts = 0;
    return acts;
}

} // namespace

void setReadFailureReporter(std::function<void(const std::exception_ptr&)> reporter) {
    readFailureReporter() = std::move(reporter);
}

// True only for an SqlError that a reporter was there to hear. The exception is rethrown because
// an exception_ptr does not show its type until it is caught.
bool reportReadFailure(const std::exception_ptr& failure) {
    if (!failure || !readFailureReporter())
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::sql::SqlError&) {
        readFailureReporter()(failure);
        return true;
    } catch (...) {
        return false;
    }
}

void userActed() {
    ++userActs();
}

namespace handles_detail {

namespace {

// The evaluations left with what they gave before a read the database did not answer: read again at
// the user's next step in any window of the program (a key, a click), which then meets the other
// program's lock at most once, rather than at each paint of a view asking for the list. Watched by a
// filter of the application's events while any waits.
class Rereads : public QObject {
public:
    static Rereads& instance() {
        // Program-wide, like the event loop it watches; never destroyed.
        static auto* rereads = new Rereads;
        return *rereads;
    }
    // An evaluation may wait here twice, after two failed reads with a change between them. The
    // second retry() finds it already stale and emits nothing more.
    void add(Evaluation* evaluation) {
        waiting_.emplace_back(evaluation);
        watch();
    }
    void add(QObject* context, std::function<void()> reread) {
        others_.push_back({context, std::move(reread)});
        watch();
    }

protected:
    // The filter comes off and the lists are emptied before anything runs, so whatever fails again
    // and is added meanwhile waits in a fresh list for the next step. Returning false lets the key
    // or click go on to its target.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = nullptr;
        // Marked stale only: the views read when they next display, after the event.
        for (const QPointer<Evaluation>& e : std::exchange(waiting_, {}))
            if (e)
                e->retry();
        for (const auto& [context, reread] : std::exchange(others_, {}))
            if (context)
                reread();
        return false;
    }

private:
    // Without an application nothing is installed and the next add() tries again. The pointer
    // clears itself when the application goes, so a later one gets the filter too.
    void watch() {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && watched_ != app) {
            app->installEventFilter(this);
            watched_ = app;
        }
    }

    std::vector<QPointer<Evaluation>> waiting_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> others_;
    QPointer<QCoreApplication> watched_; // the application whose events it watches now
};

} // namespace

// Looks at a single object as well as at the items of a collection, since either kind of result
// can keep a pointer to the deleted object.
bool holds(const ocl::Result& result, const Object* object) {
    if (result.object() == object)
        return true;
    for (const Value& v : result.items())
        if (v.asObject() == object)
            return true;
    return false;
}

QString failureText(const std::exception& e) {
    if (const auto* o = dynamic_cast<const ocl::Error*>(&e))
        return o->describe();
    if (const auto* s = dynamic_cast<const Error*>(&e))
        return s->message();
    return QString::fromUtf8(e.what());
}

bool isDatabaseFailure(const std::exception& e) {
    return dynamic_cast<const platform::sql::SqlError*>(&e) != nullptr;
}

void traceFailure(SystemHandle* system, const QString& expression, const std::exception& e) {
    if (system)
        system->trace(QStringLiteral("OCL \"%1\": %2").arg(expression, failureText(e)));
}

// The declared type wins, so binding does not depend on which subclass the value happens to be;
// the value's own type serves only when nothing is declared.
ocl::Type contextType(ElementHandle* handle, const ocl::Result& element) {
    const ocl::Type t = handle->staticType();
    return t.isNil() ? element.type() : t;
}

// Events that arrive while the evaluation runs are ignored, so that it does not make its own
// result stale.
class Evaluation::Watch : public Subscriber {
public:
    Watch(ObjectSpace& space, Evaluation& owner) : Subscriber(space), owner_(owner) {}
    void receive(const Event&) override {
        if (!owner_.evaluating_)
            owner_.invalidate();
    }

private:
    Evaluation& owner_;
};

Evaluation::Evaluation(ElementHandle* owner) : owner_(owner) {}

// Defined here, where Watch is a complete type and can be deleted.
Evaluation::~Evaluation() = default;

// The watch is dropped because it is bound to the space of the old root's system; get() makes a
// new one in the new space.
void Evaluation::setRoot(ElementHandle* root) {
    if (root == root_)
        return;
    disconnect(rootChanged_);
    disconnect(rootGone_);
    disconnect(deleted_);
    root_ = root;
    system_ = root ? root->system() : nullptr;
    watch_.reset();
    if (root) {
        rootChanged_ = connect(root, &ElementHandle::changed, this, &Evaluation::restart);
        rootGone_ = connect(root, &QObject::destroyed, this, &Evaluation::restart);
    }
    // The set-aside result is searched too: it could be shown again after a failed read and must
    // not bring back a deleted object.
    if (system_)
        deleted_ = connect(system_, &SystemHandle::objectDeleted, this, [this](Object* o) {
            if (holds(result_, o) || holds(previous_, o))
                restart();
        });
    restart();
}

void Evaluation::setExpression(const QString& expression) {
    if (expression == expression_)
        return;
    expression_ = expression;
    restart();
}

void Evaluation::setVariables(OclVariables* variables) {
    if (variables == variables_)
        return;
    disconnect(variablesChanged_);
    variables_ = variables;
    if (variables)
        variablesChanged_ = connect(variables, &OclVariables::changed, this, &Evaluation::restart);
    restart();
}

// Sets the result aside only when it is a fresh one. When stale, result_ is already none and would
// overwrite the good value; after a failed read, previous_ already holds it. Three changes after
// one read emit changed() once, because the second and third find stale_ set.
void Evaluation::invalidate() {
    // The kept result goes at once: it may hold an object that is being deleted. What it gave stays
    // aside for a read the database does not answer (a deletion of one of its objects drops it).
    if (!stale_ && !failed_)
        previous_ = std::move(result_);
    result_ = ocl::Result();
    if (stale_)
        return;
    stale_ = true;
    emit owner_->changed();
}

// For a new root value, expression or variables the earlier result answers another question, so it
// is dropped and cannot stand in if the next read fails.
void Evaluation::restart() {
    invalidate();
    previous_ = ocl::Result();
}

// Does nothing when a read has succeeded since the evaluation was queued.
void Evaluation::retry() {
    if (failed_)
        invalidate();
}

// Returns a reference to the kept result, which the next invalidation empties; copy it to hold it
// longer. Evaluator errors end as none with error() set, and do not leave this method.
const ocl::Result& Evaluation::get() {
    if (!stale_)
        return result_;
    // Cleared before the work starts, so a change of the root or the variables during it marks the
    // result stale again and the next read starts over.
    stale_ = false;
    failed_ = false;
    error_.clear();
    result_ = ocl::Result();
    // Otherwise things that only the last evaluation read would go on invalidating this one.
    if (watch_)
        watch_->unsubscribeAll();
    SystemHandle* system = root_ ? root_->system() : nullptr;
    if (!system)
        return result_;
    try {
        const ocl::Variables* vars = variables_ ? &variables_->variables() : nullptr;
        // A copy: evaluating may not, but bringing variables up to date may, renew the root's value.
        const ocl::Result context = root_->value();
        // Needs no subscription: the root's own changed() already restarts this evaluation.
        if (expression_.trimmed().isEmpty()) {
            result_ = context;
        } else {
            ocl::Evaluator& ev = system->evaluator();
            const auto bound = ev.prepare(expression_, contextType(root_, context), vars);
            if (!watch_)
                watch_ = std::make_unique<Watch>(system->space(), *this);
            evaluating_ = true;
            // Clears the flag on a throw as well; left set, it would make the watch ignore every
            // later change.
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{evaluating_};
            result_ = ev.evaluate(*bound, context, vars, watch_.get());
        }
    } catch (const std::exception& e) {
        result_ = ocl::Result();
        error_ = failureText(e);
        traceFailure(system, expression_, e);
        if (isDatabaseFailure(e)) {
            // Unknown, never none: what it gave before stays until a read succeeds.
            result_ = previous_;
            failed_ = true;
            Rereads::instance().add(this);
            // Tells the user at most once per act for each evaluation. If it fails twice during
            // act 4, toldIn_ is 4 the second time and the reporter stays silent; once the counter
            // is 5 it speaks again.
            if (toldIn_ != userActs() && readFailureReporter()) {
                toldIn_ = userActs();
                readFailureReporter()(std::current_exception());
            }
            return result_;
        }
    }
    // Reached after a good read and after an expression error alike. With toldIn_ at -1, which the
    // counter does not start from, the next database failure is reported even within the same act.
    previous_ = ocl::Result();
    toldIn_ = -1;
    return result_;
}

// Binds the expression without evaluating it and goes by the root's declared type alone, whereas
// get() can fall back on the type of the value.
ocl::Type Evaluation::resultType() {
    SystemHandle* system = root_ ? root_->system() : nullptr;
    if (!root_ || !system)
        return ocl::Type::nil();
    ocl::Type selfType = root_->staticType();
    if (expression_.trimmed().isEmpty())
        return selfType;
    try {
        const ocl::Variables* vars = variables_ ? &variables_->variables() : nullptr;
        return system->evaluator().prepare(expression_, selfType, vars)->resultType();
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (isDatabaseFailure(e))
            throw;
        return ocl::Type::nil();
    }
}

} // namespace handles_detail

using handles_detail::Evaluation;

// ---- ElementHandle ----

Object* ElementHandle::object() {
    // A collection gives null even when it holds exactly one object.
    const ocl::Result& r = value();
    return r.isCollection() ? nullptr : r.object();
}

// ---- SystemHandle ----

class SystemHandle::Observer : public ChangeObserver {
public:
    explicit Observer(SystemHandle& owner) : owner_(owner) {}
    void objectDeleted(Object* object) override { emit owner_.objectDeleted(object); }
    void changesDelivered() override { emit owner_.changesDelivered(); }

private:
    SystemHandle& owner_;
};

SystemHandle::SystemHandle(ocl::Evaluator& evaluator, QObject* parent)
    : ElementHandle(parent), evaluator_(evaluator), observer_(std::make_unique<Observer>(*this)) {
    evaluator_.space().addChangeObserver(observer_.get());
}

// The space keeps a bare pointer to the observer, so it is taken off before the observer is freed.
SystemHandle::~SystemHandle() {
    evaluator_.space().removeChangeObserver(observer_.get());
}

void SystemHandle::trace(const QString& line) const {
    if (trace_)
        trace_(line);
    else
        qWarning().noquote() << line;
}

// ---- ReferenceHandle ----

ReferenceHandle::ReferenceHandle(SystemHandle* system, const QString& valueTypeName, QObject* parent)
    : ElementHandle(parent), system_(system) {
    if (system)
        connect(system, &SystemHandle::objectDeleted, this, &ReferenceHandle::dropDeleted);
    setValueTypeName(valueTypeName);
}

// An unknown class leaves valueType_ null, so objects of any class are accepted. The held object
// is then checked against the new type and dropped, with changed(), if it does not fit.
void ReferenceHandle::setValueTypeName(const QString& className) {
    valueType_ = nullptr;
    if (!className.isEmpty() && system_) {
        valueType_ = system_->space().model().findClass(className);
        if (!valueType_)
            system_->trace(QStringLiteral("Reference handle: no class \"%1\"").arg(className));
    }
    setValue(value_.object());
}

// A deleted object is refused because its objectDeleted signal has already passed and nothing
// would clear it later. Setting the same object again emits nothing.
void ReferenceHandle::setValue(Object* object) {
    if (object && (object->isDeleted() || (valueType_ && !object->isA(valueType_))))
        object = nullptr;
    if (object == value_.object())
        return;
    value_ = object ? ocl::Result::ofObject(object) : ocl::Result();
    emit changed();
}

ocl::Type ReferenceHandle::staticType() {
    if (valueType_)
        return ocl::Type::object(valueType_);
    return value_.type();
}

void ReferenceHandle::dropDeleted(Object* object) {
    if (object == value_.object()) {
        value_ = ocl::Result();
        emit changed();
    }
}

// ---- RootedHandle ----

RootedHandle::RootedHandle(ElementHandle* root, const QString& expression, OclVariables* variables,
                           QObject* parent)
    : ElementHandle(parent), eval_(std::make_unique<Evaluation>(this)) {
    eval_->setRoot(root);
    eval_->setExpression(expression);
    eval_->setVariables(variables);
}

// Defined here because the header only declares Evaluation, and the unique_ptr needs the whole
// type to delete it.
RootedHandle::~RootedHandle() = default;

void RootedHandle::setRoot(ElementHandle* root) {
    eval_->setRoot(root);
}
ElementHandle* RootedHandle::root() const {
    return eval_->root();
}
void RootedHandle::setExpression(const QString& expression) {
    eval_->setExpression(expression);
}
const QString& RootedHandle::expression() const {
    return eval_->expression();
}
void RootedHandle::setVariables(OclVariables* variables) {
    eval_->setVariables(variables);
}
OclVariables* RootedHandle::variables() const {
    return eval_->variables();
}
SystemHandle* RootedHandle::system() const {
    return eval_->root() ? eval_->root()->system() : nullptr;
}
bool RootedHandle::isStale() const {
    return eval_->isStale();
}
const QString& RootedHandle::lastError() const {
    return eval_->error();
}

// ---- ExpressionHandle ----

ExpressionHandle::ExpressionHandle(ElementHandle* root, const QString& expression, OclVariables* variables,
                                   QObject* parent)
    : RootedHandle(root, expression, variables, parent) {}

const ocl::Result& ExpressionHandle::value() {
    return eval_->get();
}
ocl::Type ExpressionHandle::staticType() {
    return eval_->resultType();
}

// ---- ListHandle ----

ListHandle::ListHandle(ElementHandle* root, const QString& expression, OclVariables* variables,
                       QObject* parent)
    : RootedHandle(root, expression, variables, parent) {
    // The list and the current element are taken again on the next read.
    connect(this, &ElementHandle::changed, this, [this] {
        // Tells the two sources of changed() apart: a stale evaluation empties the list, while a
        // move of the current index leaves it standing. Connected in the constructor, this runs
        // before outside listeners, so they do not find the old list.
        if (eval_->isStale()) {
            listValid_ = false;
            list_.clear();
            current_ = ocl::Result();
        }
    });
}

bool ListHandle::isStale() const {
    return eval_->isStale() || !listValid_;
}

// The index stays until the next read. Disabling with index 2 gives an empty list there, so
// refresh() turns it into -1 and signals it.
void ListHandle::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    listValid_ = false;
    list_.clear();
    current_ = ocl::Result();
    emit changed();
}

// Every reader comes through here first, so list, index and current element always belong
// together.
void ListHandle::refresh() {
    if (listValid_ && !eval_->mustRead())
        return;
    // Set before reading, so that a change arriving during get() can clear it again and force
    // another build.
    listValid_ = true;
    // Duplicates keep their places, and values that are not objects are skipped: a result of A, 5,
    // A gives two rows, both A.
    list_ = ObjectList(nullptr, ObjectList::Duplicates::Allow);
    if (enabled_) {
        const ocl::Result& r = eval_->get();
        if (r.isCollection()) {
            for (const Value& v : r.items())
                if (Object* o = v.asObject())
                    list_.add(o);
        } else if (Object* o = r.object()) {
            list_.add(o);
        }
    }
    // The index follows the position, not the object. With index 3, a list shrunk to 3 elements
    // gives -1, while one of 4 shows whatever now stands at 3. The signal waits until current_ is
    // set, so a listener reads a settled state.
    const bool lost = index_ >= list_.count();
    if (lost)
        index_ = -1;
    current_ = index_ >= 0 ? ocl::Result::ofObject(list_.at(index_)) : ocl::Result();
    if (lost)
        emit currentIndexChanged(-1);
}

const ObjectList& ListHandle::list() {
    refresh();
    return list_;
}

int ListHandle::currentIndex() {
    refresh();
    return index_;
}

// Refreshes first, so the index is checked against the list as it is now; in a list of 3, index 3
// becomes -1.
void ListHandle::setCurrentIndex(int index) {
    refresh();
    if (index < 0 || index >= list_.count())
        index = -1;
    if (index == index_)
        return;
    index_ = index;
    current_ = index_ >= 0 ? ocl::Result::ofObject(list_.at(index_)) : ocl::Result();
    emit currentIndexChanged(index_);
    // The handle's value is the current element, so handles rooted here must be told to evaluate
    // again.
    emit changed();
}

Object* ListHandle::currentElement() {
    refresh();
    return current_.object();
}

const ocl::Result& ListHandle::value() {
    refresh();
    return current_;
}

ocl::Type ListHandle::staticType() {
    return eval_->resultType().element();
}

// The function runs once, and not at all if the context has been destroyed by then; a reread that
// fails must be added again.
void rereadAtUsersNextStep(QObject* context, std::function<void()> reread) {
    handles_detail::Rereads::instance().add(context, std::move(reread));
}

} // namespace osys
