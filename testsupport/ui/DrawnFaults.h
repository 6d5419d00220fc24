#pragma once
// What a user cannot reach or read in a window as it is drawn at its present size: commands pushed into
// a bar's "››" menu, labels, buttons and cells whose text is cut, push buttons that say nothing.
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/DrawnText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>
#include <functional>

namespace testsupport {

// A widget the user sees: shown, and inside its parent's visible part.
inline bool SeenByUser(const QWidget* widget) {
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    return !widget->visibleRegion().isEmpty();
}

inline QString NameOf(const QObject* object) {
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// Whether the label draws plain text (a rich-text label measures differently: left to its own layout).
inline bool PlainLabel(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// The cells of the view's rows in its viewport whose text the view draws cut. The last column, which
// stretches to the view's edge, is left out: what ends there is for the user to widen the window for.
inline QStringList CutCellsShown(const QAbstractItemView* view) {
    QStringList cut;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return cut;
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        header = tree->isHeaderHidden() ? nullptr : tree->header();
    else if (auto* table = qobject_cast<const QTableView*>(view))
        header = table->horizontalHeader()->isHidden() ? nullptr : table->horizontalHeader();
    int lastShown = -1;
    for (int column = 0; column < model->columnCount(); ++column)
        if (!(header ? header->isSectionHidden(column) : false) &&
            !(qobject_cast<const QTreeView*>(view) &&
              static_cast<const QTreeView*>(view)->isColumnHidden(column)))
            lastShown = column;
    const QRect area = view->viewport()->rect();
    bool wrap = false;
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        wrap = tree->wordWrap();
    else if (auto* table = qobject_cast<const QTableView*>(view))
        wrap = table->wordWrap();
    // Top rows and their shown children, as far as the viewport reaches.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex first = model->index(row, 0, parent);
            const QRect rowRect = view->visualRect(first);
            if (rowRect.top() > area.bottom())
                return;
            for (int column = 0; column < lastShown; ++column) {
                const QModelIndex cell = model->index(row, column, parent);
                const QRect rect = view->visualRect(cell);
                if (rect.isEmpty() || !area.intersects(rect))
                    continue;
                if (!CellShowsWholeText(view, cell, wrap))
                    cut << DrawnCellText(view, cell);
            }
            auto* tree = qobject_cast<const QTreeView*>(view);
            if (tree && tree->isExpanded(first))
                walk(first);
        }
    };
    walk(QModelIndex());
    // Column captions (the last one too: it never gets narrower than its caption needs).
    if (header)
        for (int column = 0; column < model->columnCount(); ++column) {
            if (header->isSectionHidden(column) || header->sectionSize(column) <= 0)
                continue;
            const QString caption = model->headerData(column, Qt::Horizontal).toString();
            if (caption.isEmpty())
                continue;
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            if (QFontMetrics(header->font()).horizontalAdvance(caption) + margin >
                header->sectionSize(column))
                cut << caption;
        }
    return cut;
}

// Whether a push button's caption fits where the style draws it: inside the frame (the style's contents
// rectangle of the button), beside its picture and menu arrow. A narrow button that says everything
// ("...") is whole even below the style's preferred width.
inline bool PushButtonShowsWholeText(const QPushButton* button) {
    QString text = button->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (button->autoDefault() || button->isDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QStyle* style = button->style();
    int room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (!option.icon.isNull())
        room -= option.iconSize.width() + 4;
    if (button->menu())
        room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    return button->fontMetrics().horizontalAdvance(text) <= room;
}

// Every fault of the window as drawn now, one line each ("›› Показать объекты", "cut: Наименован").
inline QStringList DrawnFaults(QWidget* window) {
    QStringList faults;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!SeenByUser(bar))
            continue;
        const TBarCommands drawn = BarCommands(bar);
        for (const QString& name : drawn.outside)
            faults << QStringLiteral("›› %1 (%2)").arg(name, NameOf(bar));
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!SeenByUser(label) || label->text().isEmpty() || !PlainLabel(label))
            continue;
        // A label that elides a long name gives the whole of it as its tool tip.
        const bool elided = label->property("vdElided").toBool() && !label->toolTip().isEmpty();
        if (!LabelShowsWholeText(label) && !elided)
            faults << QStringLiteral("cut label: %1").arg(label->text());
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!SeenByUser(button))
            continue;
        if (qobject_cast<QPushButton*>(button) && button->text().isEmpty() && button->icon().isNull())
            faults << QStringLiteral("blank button: %1").arg(NameOf(button));
        else if (qobject_cast<QPushButton*>(button) && !button->text().isEmpty() &&
                 !PushButtonShowsWholeText(static_cast<QPushButton*>(button)))
            faults << QStringLiteral("cut button: %1").arg(button->text());
        else if ((qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) &&
                 !button->text().isEmpty() && !ButtonShowsWholeText(button))
            faults << QStringLiteral("cut option: %1").arg(button->text());
    }
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!SeenByUser(view))
            continue;
        for (const QString& text : CutCellsShown(view))
            faults << QStringLiteral("cut cell: %1 (%2)").arg(text, NameOf(view));
    }
    return faults;
}

} // namespace testsupport
