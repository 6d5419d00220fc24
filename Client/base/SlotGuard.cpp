#include "Client/base/SlotGuard.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The command whose slot failed in this turn of the loop.
thread_local const QObject* refusedCommand = nullptr;

} // namespace

bool CommandRefused(const QObject* command) {
    return command && command == refusedCommand;
}

void RunGuardedCommandSlot(QObject* context, const QObject* command, const std::function<void()>& body) {
    // A command is the user's act: what an earlier act kept from being told again is told anew.
    UserActed();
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

void RunGuardedSlot(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Reported from the loop, inside the application's catch, with the slot's caller done.
        QMetaObject::invokeMethod(
            app,
            [failure = std::current_exception(), from = QPointer<QObject>(sender)] {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    HandleApplicationException(from.data(), e);
                } catch (...) {
                    HandleApplicationException(from.data(), std::runtime_error("Unknown exception"));
                }
            },
            Qt::QueuedConnection);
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

void TGuardedSelectionModel::setCurrentIndex(const QModelIndex& index,
                                             QItemSelectionModel::SelectionFlags command) {
    RunGuardedSlot(parent(), [&] { QItemSelectionModel::setCurrentIndex(index, command); });
}

void TGuardedSelectionModel::select(const QItemSelection& selection,
                                    QItemSelectionModel::SelectionFlags command) {
    RunGuardedSlot(parent(), [&] { QItemSelectionModel::select(selection, command); });
}

void GuardSelection(QAbstractItemView* view) {
    QItemSelectionModel* made = view->selectionModel();
    if (!view->model() || dynamic_cast<TGuardedSelectionModel*>(made))
        return;
    view->setSelectionModel(new TGuardedSelectionModel(view->model(), view));
    delete made;
}
