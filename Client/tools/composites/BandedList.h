#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <vector>

class QHeaderView;
class QStandardItemModel;

// A flat list whose columns are grouped under bands: a header row of band captions over the column
// header, each band as wide as its columns and scrolled with them.
class TBandedList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TBandedList(QWidget* parent = nullptr);
    ~TBandedList() override;
    // A band over `count` columns from `first`; bands are added left to right.
    void AddBand(const QString& caption, int first, int count);
    QHeaderView* Bands() const { return bands_; }

protected:
    void updateGeometries() override;

private:
    void FitBands();

    struct Span {
        int first;
        int count;
    };
    QHeaderView* bands_;
    QStandardItemModel* bandModel_; // the band captions, owned by the band row
    std::vector<Span> spans_;
};

// Cells with an ellipsis button at their right end; a left click on the button calls the handler with
// the cell, a click elsewhere in the cell is the list's as usual.
class TEllipsisDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using THandler = std::function<void(const QModelIndex& cell)>;
    TEllipsisDelegate(THandler handler, QObject* parent)
        : QStyledItemDelegate(parent), handler_(std::move(handler)) {}
    static QRect ButtonRect(const QRect& cell);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    THandler handler_;
};
