#pragma once

#include <QStyledItemDelegate>

#include <functional>

class TcxBoldGridTableView;
namespace osys {
class OclVariables;
}

// The grid of property values the pair tools show (a gluing's values, a clipboard's): the columns
// "Свойство", "Значение", "Ед.изм" and "Контекст" as the tools declare them, a colour value drawn as a
// swatch, after any columns the grid already has. A colour cell that cannot be drawn shows its plain text;
// the first such failure of a grid is traced, later ones are not.
void AddPropertyColumns(TcxBoldGridTableView* grid);

class TColourValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TColourValueDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Whether a drawing failure was traced for this grid.
    bool FailureTraced() const { return traced_; }

private:
    mutable bool traced_ = false;
};

// A narrow mark column of the pair tools' grids: one of the command pictures, centred and without
// text, on the rows where shows() holds; an empty cell elsewhere and while the pictures are missing.
class TPictureCellDelegate : public QStyledItemDelegate {
public:
    TPictureCellDelegate(int picture, std::function<bool(const QModelIndex&)> shows, QObject* parent)
        : QStyledItemDelegate(parent), picture_(picture), shows_(std::move(shows)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int picture_;
    std::function<bool(const QModelIndex&)> shows_;
};

// A flag column: the picture on the rows whose cell reads "true" (a Boolean expression's text).
TPictureCellDelegate* FlagPictureColumn(int picture, QObject* parent);
