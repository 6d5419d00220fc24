/*
 * Sets up the property columns shared by the grids of the pair tools and paints their special
 * cells. AddPropertyColumns adds the declared columns and gives the value column a delegate that
 * draws colour values itself and leaves other values to the standard painting. Errors in reading
 * or drawing a colour are caught inside the paint call, and the cell falls back to its text. A
 * second delegate shows a picture in the cells its predicate accepts.
 */
#include "Client/tools/pairs/PropertyGrid.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GridViews.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

namespace {
constexpr int kColourPropType = 5;
constexpr int kValueColumn = 1;

// Gives the value only for a live property value whose definition has the colour type; none means
// that the cell is painted as ordinary text.
TPropValue* ColourValueOf(const QModelIndex& index) {
    auto* value =
        dynamic_cast<TPropValue*>(index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
    if (!value || value->isDeleted())
        return nullptr;
    TPropDef* def = value->GetPropDef();
    return def && def->GetPropType() == kColourPropType ? value : nullptr;
}
} // namespace

void AddPropertyColumns(TcxBoldGridTableView* grid) {
    // A grid may have columns of its own before these (the pairs tool's inherited mark).
    int first = -1;
    for (const TListColumnDeclaration& column :
         ToolDeclarations(QStringLiteral("pairs")).List(QStringLiteral("GluingProperties")).columns) {
        const int added = grid->AddColumn(column.expression, column.caption);
        if (first < 0)
            first = added;
    }
    // Counted from the first column added here: in an empty grid the value column is 1, after one
    // column of the grid's own it is 2. The value must therefore stay second in the declaration.
    ShowPropValuesAsRead(grid->ColumnProperties(first + kValueColumn));
    // The view does not take ownership of a column delegate, so the grid is made its parent to
    // have it deleted.
    grid->setItemDelegateForColumn(first + kValueColumn, new TColourValueDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
}

void TColourValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    TPropValue* colour = nullptr;
    // An exception must not pass through Qt's painting code. The colour stays null here, so the
    // cell is still painted the standard way.
    try {
        colour = ColourValueOf(index);
    } catch (...) {
        TellLater(std::current_exception());
    }
    if (!colour) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const bool selected = cell.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setBrush(cell.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    bool failed = false;
    QString why;
    try {
        DrawColorValueCell(painter, cell, colour);
    } catch (const std::exception& e) {
        failed = true;
        why = QString::fromUtf8(e.what());
    } catch (...) {
        TellLater(std::current_exception());
        failed = true;
    }
    // Reached after a failure too, so the fallback below starts with the painter's own clip, font
    // and colours.
    painter->restore();
    if (!failed)
        return;
    // A cell that cannot be drawn shows its text; the grid says so once, not on every repaint.
    QStyledItemDelegate::paint(painter, option, index);
    if (!traced_) {
        // Set before the line is written and kept in the delegate, so one grid reports one
        // failure, however many cells fail.
        traced_ = true;
        const QString line = QStringLiteral("Ячейка цвета не нарисована: %1").arg(why);
        TCustomApplication* app = ApplicationInstance();
        if (app && app->Tracer())
            app->Tracer()->Trace(line);
        else
            qWarning().noquote() << line;
    }
}

void TPictureCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Without the text the style draws just the background, the selection and the focus; the
    // flag's own text must not show under the picture. Any early return below leaves such an empty
    // cell.
    cell.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter);
    TdmCommonUtils* dm = dmCommonUtils();
    if (!shows_ || !shows_(index) || !dm || !dm->ImageList)
        return;
    const QPixmap picture = dm->ImageList->Pixmap(picture_);
    if (picture.isNull())
        return;
    // Centres the picture: 16 by 16 in a cell of 40 by 20 starts 12 to the right and 2 down.
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, picture.size(), cell.rect);
    painter->drawPixmap(r.topLeft(), picture);
}

QSize TPictureCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width is fixed for a picture, but the height stays that of a text cell, so the column
    // does not change the row height.
    return QSize(22, QStyledItemDelegate::sizeHint(option, index).height());
}

TPictureCellDelegate* FlagPictureColumn(int picture, QObject* parent) {
    return new TPictureCellDelegate(
        picture,
        [](const QModelIndex& index) {
            // Compares the cell's text, so "True" and "TRUE" count as set, while "1" or an empty
            // cell does not.
            return index.data().toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        },
        parent);
}
