/*
 * Sets up the grid that lists the lines of one typo-size row, and the filter above a typo-size
 * list. The line expression yields two kinds of object, property values and possibly the row
 * itself, so everything downstream branches on the kind: the column expressions in OCL, the
 * delegates and the status lookup by dynamic_cast. A caller binds the grid to the lines and
 * supplies the variables that the expressions name, varExtended and varAuxiliary.
 */
#include "Client/reference/typosizes/TypoSizeLines.h"

#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"

#include "platform/objectsystem/core/Subscription.h"
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

// Sorting is done before the union, as derivedOrder is asked of the values only and the row
// belongs at the end. A row with three values gives four lines when either condition holds,
// otherwise three.
const char* const kTypoSizeLinesExpression =
    "propValue->orderby(derivedOrder)->union(if varExtended or hiddenPresentAtDesignation then self else nil "
    "endif)";

namespace {

// Gives null when the index carries no object; the dynamic_casts applied to the result then fail
// quietly.
osys::Object* LineOf(const QModelIndex& index) {
    return index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>();
}

// The status column: the picture only, never the status number.
class StatusDelegate : public TOwnDrawnCellDelegate {
public:
    using TOwnDrawnCellDelegate::TOwnDrawnCellDelegate;
    // The status comes from the line object itself, not from the text of the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TOwnDrawnCellDelegate::paint(painter, option, index);
        DrawTypoSizeLineStatus(*painter, option.rect, TypoSizeLineStatus(LineOf(index)));
    }
};

// Values are drawn with their deviations; the auxiliary text as any text.
class ValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (dynamic_cast<TPropValue*>(LineOf(index))) {
            QStyleOptionViewItem look = option;
            // Only the base paint would fill the option from the index, and this branch bypasses
            // it, so the copy has to be filled here before drawing.
            initStyleOption(&look, index);
            DrawPropValueGridCell(*painter, look, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The first argument is a member path appended to the cast, the second a complete expression
// evaluated on the row. With prefix and '' the result is "if oclIsKindOf(PropValue) then
// oclAsType(PropValue).prefix else '' endif".
QString OfValueOrRow(const QString& ofValue, const QString& ofRow) {
    return QStringLiteral("if oclIsKindOf(PropValue) then oclAsType(PropValue).%1 else %2 endif")
        .arg(ofValue, ofRow);
}

} // namespace

// The group operation's caption uses the same literal on its own, so a change of wording has to be
// made in both places.
QString AuxiliaryLineName() {
    return LocalizeString(QStringLiteral("Вспомогательное"));
}

// The returned indexes follow the order of the add calls. Without affixes, Prefix and Suffix stay
// -1 and must not be used as columns.
TTypoSizeLineColumns AddTypoSizeLineColumns(TcxBoldGridTableView* grid, osys::OclVariables* variables,
                                            bool withAffixes) {
    TTypoSizeLineColumns c;
    auto add = [&](const QString& expression, const QString& caption) {
        const int column = grid->AddColumn(expression, caption);
        // Each column gets the variables, since its expression may name one, as the name column
        // does with varAuxiliary.
        grid->ColumnProperties(column).setVariables(variables);
        return column;
    };
    c.Status = add(OfValueOrRow(QStringLiteral("designationStatus"),
                                QStringLiteral("oclAsType(TypoSizeValue).hiddenDesignationStatus")),
                   QString());
    c.Name = add(OfValueOrRow(QStringLiteral("propDef.name"), QStringLiteral("varAuxiliary")),
                 LocalizeString(QStringLiteral("Размер")));
    c.Value = add(OfValueOrRow(QStringLiteral("format"), QStringLiteral("oclAsType(TypoSizeValue).hidden")),
                  LocalizeString(QStringLiteral("Значение")));
    // Values as the user reads them; a typo-size row shows its hidden text, as the expression says.
    ShowPropValuesAsRead(grid->ColumnProperties(c.Value),
                         [](osys::Object* row, osys::Subscriber& subscriber) {
                             auto* size = dynamic_cast<TTypoSizeValue*>(row);
                             if (!size)
                                 return QString();
                             // Reading the text in code registers no dependency, so the
                             // subscription is what lets the cell learn that the hidden text has
                             // changed.
                             subscriber.subscribe(size, TTypoSizeValue::M_hidden);
                             return size->GetHidden();
                         });
    c.Unit = add(
        OfValueOrRow(QStringLiteral("propDef.measurementEntity.userUnit.designation"), QStringLiteral("''")),
        LocalizeString(QStringLiteral("Ед.изм.")));
    if (withAffixes) {
        c.Prefix = add(OfValueOrRow(QStringLiteral("prefix"), QStringLiteral("''")),
                       LocalizeString(QStringLiteral("Префикс")));
        c.Suffix = add(OfValueOrRow(QStringLiteral("suffix"), QStringLiteral("''")),
                       LocalizeString(QStringLiteral("Суффикс")));
    }
    // Delegates are attached by index and so only after their columns exist; the grid is their
    // parent because the view does not own them.
    grid->setItemDelegateForColumn(c.Status, new StatusDelegate(grid));
    grid->setItemDelegateForColumn(c.Value, new ValueDelegate(grid));
    grid->setColumnWidth(c.Status, 24);
    return c;
}

// A null line ends up at -1 as well, because both casts give null for it.
int TypoSizeLineStatus(osys::Object* line) {
    if (auto* value = dynamic_cast<TPropValue*>(line))
        return value->GetDesignationStatus();
    if (auto* row = dynamic_cast<TTypoSizeValue*>(line))
        return row->GetHiddenDesignationStatus();
    return -1;
}

void DrawTypoSizeLineStatus(QPainter& painter, const QRect& rect, int status) {
    if (status != 0 && status != 1)
        return;
    // Shown: a filled green mark; hidden: a grey ring crossed out.
    const int size = std::max(6, std::min(rect.width(), rect.height()) - 6);
    // Centres the square. A 24 by 20 cell at the origin gives size 20 - 6 = 14 and centre (11, 9),
    // so the box starts at (4, 2). In very small cells the size stops at 6.
    const QRect box(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    // The painter is shared with the rest of the grid, so pen, brush and antialiasing are put back
    // at the end. The early return above comes before the save and needs no restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (status == 0) {
        painter.setPen(QPen(QColor(0, 110, 0), 1));
        painter.setBrush(QColor(60, 170, 60));
        painter.drawEllipse(box);
        QPainterPath tick;
        tick.moveTo(box.left() + size * 0.25, box.top() + size * 0.5);
        tick.lineTo(box.left() + size * 0.45, box.top() + size * 0.7);
        tick.lineTo(box.left() + size * 0.75, box.top() + size * 0.3);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(QColor(128, 128, 128), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is two pixels wide and reaches one pixel beyond the outline, so the ring is
        // drawn one pixel inside the box.
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        painter.drawLine(box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2));
    }
    painter.restore();
}

// The label and the locator are children of the parent widget and the row belongs to the given
// layout, so the caller has nothing to delete.
TkxLocator* AddTypoSizeFilter(QWidget* parent, QBoxLayout* layout, const QString& baseExpression) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(LocalizeString(QStringLiteral("Фильтр")), parent);
    auto* locator = new TkxLocator(parent);
    locator->setObjectName(QStringLiteral("Locator"));
    locator->SetMethod(lmContain);
    locator->SetAttribute(QStringLiteral("itemValue"));
    locator->SetArgument(QStringLiteral("varArgument"));
    locator->SetBaseExpression(baseExpression);
    locator->SetLocatorButton(false);
    caption->setBuddy(locator->Edit());
    row->addWidget(caption);
    row->addWidget(locator, 1);
    layout->addLayout(row);
    return locator;
}
