#include "Client/base/SlotGuard.h"

#include "Client/base/CustomApplication.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPointer>
#include <exception>
#include <stdexcept>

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
