#pragma once

#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace osys {

class DisplayQueue;

// Follower states, numbered as the views know them (ValueOutOfDate is 3).
enum class FollowerState : quint8 { Current = 0, ValueOutOfDate = 3 };

// Shows what an expression on a handle gives and keeps it current. It holds one Subscriber for what
// its last evaluation read. A change only marks it out of date and queues it once in the display
// queue, which makes it up to date on the next turn of the event loop or at displayAll(). An
// immediate follower is made up to date as soon as the change that touched it has been delivered
// completely (at once when nothing is being changed), never in the middle of it. Nothing is ever
// evaluated inside Subscriber::receive.
class Follower : public QObject {
    Q_OBJECT
public:
    explicit Follower(QObject* parent = nullptr);
    ~Follower() override;

    void setHandle(ElementHandle* handle);
    ElementHandle* handle() const { return handle_; }
    void setExpression(const QString& expression);
    const QString& expression() const { return expression_; }
    void setVariables(OclVariables* variables);
    OclVariables* variables() const { return variables_; }
    void setImmediate(bool immediate);
    bool isImmediate() const { return immediate_; }

    FollowerState state() const { return state_; }
    bool isOutOfDate() const { return state_ == FollowerState::ValueOutOfDate; }
    // Marks the follower out of date and queues it (once). Safe anywhere, also inside a delivery.
    void markOutOfDate();
    // Makes it up to date now (when out of date).
    void display();

    // The handle's system (null without a handle).
    SystemHandle* system() const;

signals:
    void afterMakeUptoDate();

protected:
    // Evaluates and keeps the result; reads are subscribed through `subscriber`. Errors are caught
    // by the caller and traced; makeFailed() then sets the result shown for a failure.
    virtual void makeUptoDate(Subscriber& subscriber) = 0;
    virtual void makeFailed() = 0;
    // The evaluator and variables of the current handle, for makeUptoDate.
    ocl::Evaluator* evaluator() const;
    const ocl::Variables* currentVariables();

private:
    friend class DisplayQueue;
    class Watch;
    void connectSystem();

    QPointer<ElementHandle> handle_;
    QPointer<OclVariables> variables_;
    QPointer<SystemHandle> connectedSystem_;
    QString expression_;
    std::unique_ptr<Watch> watch_;
    FollowerState state_ = FollowerState::ValueOutOfDate;
    bool queued_ = false;
    bool displaying_ = false;
    bool immediate_ = false;
};

// The followers waiting to be made up to date. One per program (the main thread's event loop): a
// zero-timer runs it on the next turn of the loop; displayAll() runs it at once (a combo box does so
// before it sets its index, so that its items are current).
class DisplayQueue : public QObject {
    Q_OBJECT
public:
    static DisplayQueue& instance();

    void add(Follower* follower);
    void remove(Follower* follower);
    int count() const { return int(queue_.size()); }
    // Makes every queued follower up to date, also those queued meanwhile. Not re-entered: called
    // from a follower's display, it leaves the work to the run under way.
    void displayAll();

signals:
    void beforeDisplay();
    void afterDisplay();

private:
    DisplayQueue();
    std::vector<QPointer<Follower>> queue_;
    QTimer timer_;
    bool running_ = false;
};

// Runs the program's whole display queue (the views call it before they read their lists).
void displayAll();

// Shows a text: the expression on the handle's value in a representation (1 by default, through
// Evaluator::text), or the nil text when there is nothing to show or the expression fails. A
// renderer replaces the default text and may subscribe to more through the subscriber it is given.
class StringFollower : public Follower {
    Q_OBJECT
public:
    using Renderer = std::function<QString(const ocl::Result& element, Subscriber& subscriber)>;

    explicit StringFollower(QObject* parent = nullptr);

    void setRepresentation(int representation);
    int representation() const { return representation_; }
    void setNilText(const QString& text);
    const QString& nilText() const { return nilText_; }
    void setRenderer(Renderer renderer);
    bool hasRenderer() const { return bool(renderer_); }

    // The text of the last make-up-to-date.
    const QString& text() const { return text_; }
    // The text these settings give for an element (a row of a list), subscribing what it reads.
    // Throws the evaluator's errors.
    QString textOf(ElementHandle* handle, const ocl::Result& element, Subscriber& subscriber);

    // The object and member the expression leads to on the handle's value (none when it leads to
    // no member of one object, or fails; the failure is traced by the display and the write-back).
    ocl::MemberTarget memberTarget();
    // Whether a value can be written back: the expression leads to a mutable member of an existing
    // object.
    bool isMutable();
    // Writes an edited text back into that member. A failure changes nothing, is traced and gives
    // false; nothing is raised.
    bool writeBack(const QString& text);

protected:
    void makeUptoDate(Subscriber& subscriber) override;
    void makeFailed() override;

private:
    int representation_ = 1;
    QString nilText_;
    Renderer renderer_;
    QString text_;
};

// The texts of the elements of a list handle, one per element, in the row settings of a string
// follower (expression, representation, nil text, variables, renderer). One subscriber serves all rows;
// a row that fails shows the nil text and is traced.
class StringListFollower : public Follower {
    Q_OBJECT
public:
    explicit StringListFollower(QObject* parent = nullptr);

    void setListHandle(ListHandle* handle) { setHandle(handle); }
    ListHandle* listHandle() const;
    // The row settings; changing them refreshes the texts.
    StringFollower& rowProperties() { return rows_; }
    const QStringList& texts() const { return texts_; }

protected:
    void makeUptoDate(Subscriber& subscriber) override;
    void makeFailed() override { texts_.clear(); }

private:
    StringFollower rows_;
    QStringList texts_;
};

// A follower that only tells: after what its expression reads (or its handle) changed, as soon as
// the change is delivered, it calls its receive function. An empty expression watches the handle's
// value alone.
class PlaceableSubscriber : public Follower {
    Q_OBJECT
public:
    explicit PlaceableSubscriber(QObject* parent = nullptr);
    void setOnReceive(std::function<void()> onReceive) { onReceive_ = std::move(onReceive); }

protected:
    void makeUptoDate(Subscriber& subscriber) override;
    void makeFailed() override {}

private:
    std::function<void()> onReceive_;
};

} // namespace osys
