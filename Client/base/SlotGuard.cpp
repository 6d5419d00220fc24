#include "Client/base/SlotGuard.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/TracerIntf.h"
#include "Client/base/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The command whose slot failed in this turn of the loop.
thread_local const QObject* refusedCommand = nullptr;

// The selection whose move of the current row the windows could not follow, in this turn of the loop: the
// row went back, and the selection of the refused row that Qt makes next in the same event is not made.
thread_local const QItemSelectionModel* refusedMove = nullptr;

// Reads the database turned down and a display handed on to be told (TellLater), so far: a move of the
// current row learns by it that what it started to read was refused, though no slot raised.
thread_local int refusedReads = 0;

} // namespace

bool CommandRefused(const QObject* command) {
    return command && command == refusedCommand;
}

void RunGuardedCommandSlot(QObject* context, const QObject* command, const std::function<void()>& body) {
    // A command is the user's act: what an earlier act kept from being told again is told anew.
    UserActed(command);
    RunGuardedSlot(context, [&] {
        try {
            body();
        } catch (...) {
            refusedCommand = command;
            // Queued before the report, so that the command is free again while its message is shown.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { refusedCommand = nullptr; }, Qt::QueuedConnection);
            throw;
        }
    });
}

namespace {

void TraceDisplayFailure(const char* what) {
    if (TCustomApplication* app = ApplicationInstance())
        if (ICustomTracerPtr tracer = app->Tracer())
            tracer->Trace(QStringLiteral("Not shown: %1").arg(QString::fromUtf8(what)));
}

} // namespace

void TellLater(std::exception_ptr failure, QObject* sender) {
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // A read refused because it was made while a call waited for the server (a repaint meanwhile) is
        // no refusal of what the act reads: the act's own call is answered, and the display reads again.
        if (IsDatabaseError(e) && !IsRefusedInServerWait(e))
            ++refusedReads;
        // Without windows nobody is told: the trace has it. Nor is a read a display made while a call to the
        // database server waits for its answer (the window paints meanwhile): it was refused unasked, and
        // the act tells what its own call meets.
        if (!IsDatabaseError(e) || DatabaseErrorHandedOn() || IsRefusedInServerWait(e) ||
            !qobject_cast<QApplication*>(QCoreApplication::instance())) {
            TraceDisplayFailure(e.what());
            return;
        }
        // From now until the user's next act the displays stay quiet and keep what they could not read.
        NoteDatabaseErrorHandedOn(e);
    } catch (...) {
        TraceDisplayFailure("unknown error");
        return;
    }
    const int handed = DatabaseErrorsHandedOn();
    QCoreApplication* app = QCoreApplication::instance();
    auto tell = [failure, handed, from = QPointer<QObject>(sender)] {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // Told meanwhile (a command of the same act failed on the same read): not again.
            if (DatabaseErrorsHandedOn() != handed)
                TraceDisplayFailure(e.what());
            else
                HandleApplicationException(from.data(), e);
        }
    };
    QMetaObject::invokeMethod(
        app, [app, tell] { AfterServerWait(app, tell); }, Qt::QueuedConnection);
}

void RunGuardedSlot(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // A database error of an act that has told one already (a row drawn, a list read, then the row made
        // current when the focus came back after its message) is not told again until the user's next act.
        const bool toldInAct = DatabaseErrorHandedOn();
        // Reported from the loop, inside the application's catch, with the slot's caller done.
        auto tell = [failure = std::current_exception(), from = QPointer<QObject>(sender), toldInAct] {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                if (toldInAct && IsDatabaseError(e))
                    TraceDisplayFailure(e.what());
                else
                    HandleApplicationException(from.data(), e);
            } catch (...) {
                HandleApplicationException(from.data(), std::runtime_error("Unknown exception"));
            }
        };
        QMetaObject::invokeMethod(
            app, [app, tell] { AfterServerWait(app, tell); }, Qt::QueuedConnection);
    }
}

QMetaObject::Connection ConnectFocusFollower(QObject* context,
                                             std::function<void(QWidget* old, QWidget* now)> slot) {
    struct Follower {
        std::function<void(QWidget*, QWidget*)> slot;
        bool deferred = false;
        QPointer<QWidget> old;
    };
    auto follower = std::make_shared<Follower>();
    follower->slot = std::move(slot);
    return QObject::connect(
        qApp, &QApplication::focusChanged, context, [context, follower](QWidget* old, QWidget* now) {
            if (!WaitForm()) {
                RunGuardedSlot(context, [&] { follower->slot(old, now); });
                return;
            }
            if (follower->deferred)
                return;
            follower->deferred = true;
            follower->old = old;
            AfterWait(context, [context, follower] {
                follower->deferred = false;
                QWidget* was = follower->old;
                RunGuardedSlot(context, [&] { follower->slot(was, QApplication::focusWidget()); });
            });
        });
}

// A move of the current row that the windows could not follow (a read of the new row's object turned down:
// another program holds the file, the server is away), whether a slot raised it or a list handed it on to
// be told and kept what it showed before, puts the row back to the one the windows still show, with their
// slots run for it again, before the failure is told: what a window shows and what its commands act on stay
// one object, and a click on the refused row is a move again, which reads it again.
// The highlight goes back with the row: a key (an arrow, Home, a letter's search) selects the row it moves
// to before the windows hear of the move, so the way back selects the row shown again, and only then are
// the selections Qt makes next in the same event turned away.
void TGuardedSelectionModel::setCurrentIndex(const QModelIndex& index,
                                             QItemSelectionModel::SelectionFlags command) {
    const QPersistentModelIndex before = currentIndex();
    const int refusedBefore = refusedReads;
    RunGuardedSlot(parent(), [&] {
        try {
            QItemSelectionModel::setCurrentIndex(index, command);
        } catch (...) {
            PutBack(before);
            throw;
        }
        if (refusedReads != refusedBefore)
            PutBack(before);
    });
}

void TGuardedSelectionModel::PutBack(const QPersistentModelIndex& before) {
    if (currentIndex() == before)
        return;
    // Only once the way back is made (or failed): it selects the row shown again, which the mark would
    // turn away.
    const auto refuseTheRest = qScopeGuard([this] {
        refusedMove = this;
        QMetaObject::invokeMethod(
            this, [] { refusedMove = nullptr; }, Qt::QueuedConnection);
    });
    // Highlighted as the view highlights a current row of its own.
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    const SelectionFlags back =
        ClearAndSelect |
        (view && view->selectionBehavior() == QAbstractItemView::SelectRows ? Rows : NoUpdate);
    try {
        QItemSelectionModel::setCurrentIndex(before, back);
    } catch (...) {
        // The windows could not follow the way back either: the row goes back all the same, and this later
        // failure is the one told.
        const QSignalBlocker quiet(this);
        QItemSelectionModel::setCurrentIndex(before, back);
        throw;
    }
}

void TGuardedSelectionModel::select(const QItemSelection& selection,
                                    QItemSelectionModel::SelectionFlags command) {
    if (refusedMove == this)
        return;
    RunGuardedSlot(parent(), [&] { QItemSelectionModel::select(selection, command); });
}

namespace {

// Qt's item widgets (a tree, a list, a table of items) wire their signals of the current item and of the
// selection to the selection model they made at their start, and not to one given later: the guarded
// model is wired to the same private slots, found by their names in the widget's meta-object.
void WireItemWidgetSignals(QAbstractItemView* view, QItemSelectionModel* selection) {
    const QMetaObject* meta = view->metaObject();
    const QMetaObject* model = selection->metaObject();
    const auto wire = [&](const char* signal, const char* slot) {
        const int at = meta->indexOfMethod(slot);
        if (at >= 0)
            QObject::connect(selection, model->method(model->indexOfSignal(signal)), view, meta->method(at));
        return at >= 0;
    };
    wire("currentChanged(QModelIndex,QModelIndex)", "_q_emitCurrentItemChanged(QModelIndex,QModelIndex)");
    if (!wire("selectionChanged(QItemSelection,QItemSelection)",
              "_q_selectionChanged(QItemSelection,QItemSelection)"))
        wire("selectionChanged(QItemSelection,QItemSelection)", "itemSelectionChanged()");
}

} // namespace

void GuardSelection(QAbstractItemView* view) {
    QItemSelectionModel* made = view->selectionModel();
    if (!view->model() || dynamic_cast<TGuardedSelectionModel*>(made))
        return;
    auto* guarded = new TGuardedSelectionModel(view->model(), view);
    view->setSelectionModel(guarded);
    WireItemWidgetSignals(view, guarded);
    delete made;
}
