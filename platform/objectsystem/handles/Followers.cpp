/*
 * Keeps texts and callbacks in step with the value of a handle. A change of the handle, the
 * settings or anything read in the last evaluation marks a follower out of date; it then displays
 * at once if immediate, or waits in the program-wide queue, which a timer empties from the event
 * loop. Displaying renews the subscriptions, lets the subclass evaluate, and turns a failure into
 * the subclass's failed state. The list follower borrows a string follower as the settings for its
 * rows.
 */
#include "platform/objectsystem/handles/Followers.h"

#include "platform/objectsystem/handles/Evaluation.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/handles/ReadFailures.h"
#include "platform/objectsystem/handles/WriteBack.h"

#include <QStringList>

namespace osys {

using handles_detail::contextType;
using handles_detail::failureText;
using handles_detail::traceFailure;

// ---- Follower ----

class Follower::Watch : public Subscriber {
public:
    Watch(ObjectSpace& space, Follower& owner) : Subscriber(space), owner_(owner) {}
    void receive(const Event&) override { owner_.markOutOfDate(); }

private:
    Follower& owner_;
};

Follower::Follower(QObject* parent) : QObject(parent) {}

// The queue's guarded pointers turn null only in the QObject destructor, when the follower part is
// already gone, so a queued follower takes itself out here.
Follower::~Follower() {
    if (queued_)
        DisplayQueue::instance().remove(this);
}

void Follower::setHandle(ElementHandle* handle) {
    if (handle_)
        disconnect(handle_, nullptr, this, nullptr);
    handle_ = handle;
    if (handle) {
        connect(handle, &ElementHandle::changed, this, &Follower::markOutOfDate);
        connect(handle, &QObject::destroyed, this, &Follower::markOutOfDate);
    }
    // Needs the new handle in place, because the system is found through it.
    connectSystem();
    markOutOfDate();
}

void Follower::setExpression(const QString& expression) {
    if (expression == expression_)
        return;
    expression_ = expression;
    markOutOfDate();
}

void Follower::setVariables(OclVariables* variables) {
    if (variables_)
        disconnect(variables_, nullptr, this, nullptr);
    variables_ = variables;
    if (variables)
        connect(variables, &OclVariables::changed, this, &Follower::markOutOfDate);
    markOutOfDate();
}

// Does not display by itself. A follower that is already queued stays queued and is still
// displayed from there.
void Follower::setImmediate(bool immediate) {
    immediate_ = immediate;
    connectSystem();
}

SystemHandle* Follower::system() const {
    return handle_ ? handle_->system() : nullptr;
}

// Immediate followers listen for the end of change delivery, since markOutOfDate() does not
// display them while the space is changing. The comparison with the connected system keeps a
// repeated call from connecting twice, which would run the lambda twice per delivery.
void Follower::connectSystem() {
    SystemHandle* system = immediate_ ? this->system() : nullptr;
    if (system == connectedSystem_)
        return;
    if (connectedSystem_)
        disconnect(connectedSystem_, &SystemHandle::changesDelivered, this, nullptr);
    connectedSystem_ = system;
    if (system)
        connect(system, &SystemHandle::changesDelivered, this, [this] {
            if (isOutOfDate())
                display();
        });
}

void Follower::markOutOfDate() {
    // What changes while it evaluates (variables brought up to date, objects loaded) is what the
    // evaluation under way reads anyway.
    if (displaying_)
        return;
    // Must precede display(), which returns at once for a follower that is not out of date.
    state_ = FollowerState::ValueOutOfDate;
    if (immediate_) {
        SystemHandle* s = system();
        // While the space is changing, the follower just stays out of date and the
        // changesDelivered connection displays it later. Without a system nothing can be awaited,
        // so it displays now and ends in makeFailed().
        if (!s || !s->space().isChanging())
            display();
        return;
    }
    // One entry is enough however often it is marked: three changes before the timer fires give
    // one add and one display.
    if (!queued_)
        DisplayQueue::instance().add(this);
}

ocl::Evaluator* Follower::evaluator() const {
    SystemHandle* s = system();
    return s ? &s->evaluator() : nullptr;
}

const ocl::Variables* Follower::currentVariables() {
    return variables_ ? &variables_->variables() : nullptr;
}

// Brings the follower up to date if needed; a nested call during its own evaluation does nothing.
// The state becomes Current before evaluating and stays so after a failure, so a failing
// expression is not evaluated again until something marks the follower out of date.
void Follower::display() {
    if (!isOutOfDate() || displaying_)
        return;
    displaying_ = true;
    state_ = FollowerState::Current;
    SystemHandle* s = system();
    try {
        if (!s) {
            // The watch belongs to the space of an earlier system, so it goes when there is none.
            watch_.reset();
            makeFailed();
        } else {
            // A subscriber is tied to one space, so another space needs a new watch. Otherwise the
            // old one is emptied first, leaving only what the coming evaluation reads; without
            // that, things no longer read would keep waking the follower.
            if (!watch_ || watch_->space() != &s->space())
                watch_ = std::make_unique<Watch>(s->space(), *this);
            else
                watch_->unsubscribeAll();
            // If this throws, the subscriptions made up to then remain, so a change of what was
            // read before the failure triggers another attempt.
            makeUptoDate(*watch_);
        }
    } catch (const std::exception& e) {
        traceFailure(s, expression_, e);
        makeFailed();
        // A read the database did not answer shows nothing and is no answer: the program tells it after
        // the event, and the follower reads again at the user's next step (nothing it read may change
        // meanwhile to make it stale).
        if (reportReadFailure(std::current_exception()))
            rereadAtUsersNextStep(this, [this] { markOutOfDate(); });
    }
    // Cleared before the signal, so a receiver that changes a setting marks the follower out of
    // date again instead of being ignored. The signal comes after a failure too, and an exception
    // from a receiver goes on to the caller.
    displaying_ = false;
    emit afterMakeUptoDate();
}

// ---- DisplayQueue ----

DisplayQueue::DisplayQueue() {
    // A zero interval fires when control is back in the event loop, so changes made within one
    // event are displayed together.
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &DisplayQueue::displayAll);
}

DisplayQueue& DisplayQueue::instance() {
    // Program-wide, like the event loop it runs on; never destroyed, so followers that outlive
    // main() can still leave it.
    static DisplayQueue* queue = new DisplayQueue;
    return *queue;
}

void DisplayQueue::add(Follower* follower) {
    follower->queued_ = true;
    queue_.emplace_back(follower);
    // During a run no timer is needed: the loop in displayAll() picks up new entries itself.
    if (!timer_.isActive() && !running_)
        timer_.start();
}

// Clears the entry instead of erasing it; displayAll() skips null entries.
void DisplayQueue::remove(Follower* follower) {
    follower->queued_ = false;
    for (auto& f : queue_)
        if (f == follower)
            f = nullptr;
}

// Displays in rounds until nobody is queued. With A and B queued and A's display marking C, the
// first round handles A and B, the second C, and each of the two signals is sent once. A nested
// call returns, leaving the work to the outer loop.
void DisplayQueue::displayAll() {
    if (running_)
        return;
    timer_.stop();
    if (queue_.empty())
        return;
    running_ = true;
    // Followers marked by a receiver of this signal still join the run, as the queue is taken only
    // afterwards.
    emit beforeDisplay();
    while (!queue_.empty()) {
        std::vector<QPointer<Follower>> batch;
        // Taking the entries out lets followers queue themselves during the round without
        // disturbing the iteration.
        batch.swap(queue_);
        for (const QPointer<Follower>& f : batch) {
            if (!f)
                continue;
            // Reset before displaying, so that a receiver of afterMakeUptoDate can get the same
            // follower queued again for the next round.
            f->queued_ = false;
            try {
                f->display();
            } catch (...) {
                reportReadFailure(std::current_exception());
                // A receiver of afterMakeUptoDate failed; the other followers still run.
            }
        }
    }
    // Reset before the signal, so a follower marked by its receiver starts the timer again.
    running_ = false;
    emit afterDisplay();
}

void displayAll() {
    DisplayQueue::instance().displayAll();
}

// ---- StringFollower ----

StringFollower::StringFollower(QObject* parent) : Follower(parent) {}

void StringFollower::setRepresentation(int representation) {
    if (representation == representation_)
        return;
    representation_ = representation;
    markOutOfDate();
}

void StringFollower::setNilText(const QString& text) {
    if (text == nilText_)
        return;
    nilText_ = text;
    markOutOfDate();
}

// Functions cannot be compared, so setting one always counts as a change.
void StringFollower::setRenderer(Renderer renderer) {
    renderer_ = std::move(renderer);
    markOutOfDate();
}

void StringFollower::makeUptoDate(Subscriber& subscriber) {
    text_ = textOf(handle(), handle()->value(), subscriber);
}

// A renderer takes precedence and gets the element itself, with the expression left unevaluated.
// Otherwise a blank expression shows the element and any other is evaluated on it. The handle is a
// parameter because the list follower calls this on its row settings, which have no handle; it
// must be non-null and have a system.
QString StringFollower::textOf(ElementHandle* handle, const ocl::Result& given, Subscriber& subscriber) {
    const ocl::Result element = given; // the handle may renew its value while variables update
    if (renderer_)
        return renderer_(element, subscriber);
    ocl::Evaluator& ev = handle->system()->evaluator();
    ocl::Result r = element;
    if (!expression().trimmed().isEmpty()) {
        const ocl::Type selfType = contextType(handle, element);
        if (selfType.isNil() && element.value().isNull() && !element.isCollection() &&
            handle != handle->system())
            return nilText_; // a handle without a value and without a declared type: nothing to bind
        const ocl::Variables* vars = currentVariables();
        // Passing the subscriber records what the expression reads, which is how a later change
        // finds the follower.
        r = ev.evaluate(*ev.prepare(expression(), selfType, vars), element, vars, &subscriber);
    }
    if (!r.isCollection())
        return r.value().isNull() ? nilText_ : ev.text(r.value(), representation_, &subscriber);
    if (r.items().empty())
        return nilText_;
    QStringList texts;
    // Items "a" and "b" give "a, b". The nil text stands for an empty collection, not for a null
    // item within one.
    for (const Value& v : r.items())
        texts << ev.text(v, representation_, &subscriber);
    return texts.join(QStringLiteral(", "));
}

void StringFollower::makeFailed() {
    text_ = nilText_;
}

// Evaluates the expression afresh on each call, without subscribing, to find the object and member
// it leads to. No handle, no system, a blank expression, an unknown type or a failure all give an
// empty target, which callers must test.
ocl::MemberTarget StringFollower::memberTarget() {
    ElementHandle* h = handle();
    ocl::Evaluator* ev = evaluator();
    if (!h || !ev || expression().trimmed().isEmpty())
        return {};
    try {
        const ocl::Result element = h->value();
        const ocl::Type selfType = contextType(h, element);
        if (selfType.isNil())
            return {};
        const ocl::Variables* vars = currentVariables();
        return ev->evaluateMember(*ev->prepare(expression(), selfType, vars), element, vars);
    } catch (const std::exception&) {
        reportReadFailure(std::current_exception());
        return {}; // the display traced it; a write-back traces that it has no member
    }
}

bool StringFollower::isMutable() {
    const ocl::MemberTarget t = memberTarget();
    return t && t.object->isMutable(t.member);
}

// Writes the text into the member the expression leads to. A missing member is thrown as an error
// so that it takes the same path as a failed write: reported, traced, answered with false. The
// displayed text is not touched here; it follows with the next display.
bool StringFollower::writeBack(const QString& text) {
    const ocl::MemberTarget t = memberTarget();
    try {
        if (!t)
            throw Error(ErrorCode::NotMutable, QStringLiteral("the expression leads to no member"));
        writeMember(t, valueFromText(t.object->memberInfo(t.member), text));
        return true;
    } catch (const std::exception& e) {
        reportReadFailure(std::current_exception());
        if (SystemHandle* s = system())
            s->trace(QStringLiteral("Write-back of \"%1\" failed: %2").arg(expression(), failureText(e)));
        return false;
    }
}

// ---- StringListFollower ----

StringListFollower::StringListFollower(QObject* parent) : Follower(parent) {
    // The row settings never display on their own (they have no handle); a change of them is a
    // change of every row.
    connect(&rows_, &Follower::afterMakeUptoDate, this, &Follower::markOutOfDate);
}

// Null when the handle is not a list handle; the follower then has no rows.
ListHandle* StringListFollower::listHandle() const {
    return qobject_cast<ListHandle*>(handle());
}

// Rebuilds all rows with one shared subscriber, so a change read by a single row renews the whole
// list. A changed row setting arrives indirectly: the settings follower is queued, fails for want
// of a system, sends afterMakeUptoDate, and that marks this list for the next round.
void StringListFollower::makeUptoDate(Subscriber& subscriber) {
    texts_.clear();
    ListHandle* list = listHandle();
    if (!list)
        return;
    for (Object* o : list->list()) {
        try {
            texts_ << rows_.textOf(list, ocl::Result::ofObject(o), subscriber);
        } catch (const std::exception& e) {
            // A row the database did not let be read is no empty row: the whole list fails (display).
            if (handles_detail::isDatabaseFailure(e))
                throw;
            traceFailure(system(), rows_.expression(), e);
            // A failed row still takes its place, so texts and objects keep the same index: if the
            // second of three fails, the nil text stands between the other two.
            texts_ << rows_.nilText();
        }
    }
}

// ---- PlaceableSubscriber ----

PlaceableSubscriber::PlaceableSubscriber(QObject* parent) : Follower(parent) {
    setImmediate(true);
}

// The result is dropped: the evaluation serves to subscribe to what the expression reads. If it
// throws, the callback is not run.
void PlaceableSubscriber::makeUptoDate(Subscriber& subscriber) {
    if (!expression().trimmed().isEmpty()) {
        const ocl::Result element = handle()->value();
        ocl::Evaluator& ev = *evaluator();
        const ocl::Variables* vars = currentVariables();
        ev.evaluate(*ev.prepare(expression(), contextType(handle(), element), vars), element, vars,
                    &subscriber);
    }
    // Also runs on the first display and with a blank expression, not just after a change. The
    // follower is still displaying here, so changes the callback makes do not mark it out of date.
    if (onReceive_)
        onReceive_();
}

} // namespace osys
