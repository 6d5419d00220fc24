#include "Client/tools/common/ToolWindow.h"

#include "Client/core/UndoManager.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
constexpr int kObjectRole = Qt::UserRole + 7;
}

QAction* MakeToolAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

void ExecInUndoBlock(QDialog& dialog, TUndoManager* undo, const std::function<bool()>& committed) {
    if (undo) {
        // Closing with changes asks whether to drop them: that needs an explorer of the changes.
        if (!undo->Explorer())
            undo->SetExplorer(std::make_unique<TDefaultDirtyObjectsExplorer>(undo));
        undo->BeginChanges();
    }
    try {
        dialog.exec();
    } catch (...) {
        if (undo)
            undo->CancelChanges();
        throw;
    }
    if (!undo)
        return;
    if (committed())
        undo->CommitChanges();
    else
        undo->CancelChanges();
}

bool MayCloseDiscarding(TUndoManager* undo) {
    return !undo || !undo->InChanges() || undo->ConfirmDiscard(cdNewestBlock);
}

QTreeWidgetItem* MakeObjectItem(osys::Object* object, const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    return item;
}

osys::Object* ObjectOfItem(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<osys::Object*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

void TFlagPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter);
    const QString value = index.data().toString();
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        return;
    TdmCommonUtils* dm = dmCommonUtils();
    if (!dm || !dm->ImageList)
        return;
    const QPixmap picture = dm->ImageList->Pixmap(picture_);
    if (picture.isNull())
        return;
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, picture.size(), cell.rect);
    painter->drawPixmap(r.topLeft(), picture);
}

QSize TFlagPictureDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(22, QStyledItemDelegate::sizeHint(option, index).height());
}
