#include "Client/tools/composites/BandedList.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

TBandedList::TBandedList(QWidget* parent) : QTreeWidget(parent) {
    bands_ = new QHeaderView(Qt::Horizontal, this);
    bands_->setObjectName(QStringLiteral("hdrBands"));
    bandModel_ = new QStandardItemModel(0, 0, bands_);
    bands_->setModel(bandModel_);
    bands_->setSectionsClickable(false);
    bands_->setSectionResizeMode(QHeaderView::Fixed);
    bands_->hide();
    // The bands follow the columns: their widths, their order and the horizontal scrolling.
    connect(header(), &QHeaderView::sectionResized, this, [this] { FitBands(); });
    connect(header(), &QHeaderView::geometriesChanged, this, [this] { FitBands(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitBands(); });
}

// The column header and the scroll bar outlive the bands' spans while the list's children go.
TBandedList::~TBandedList() {
    disconnect(header(), nullptr, this, nullptr);
    disconnect(horizontalScrollBar(), nullptr, this, nullptr);
}

void TBandedList::AddBand(const QString& caption, int first, int count) {
    spans_.push_back({first, count});
    bandModel_->setColumnCount(int(spans_.size()));
    bandModel_->setHeaderData(int(spans_.size()) - 1, Qt::Horizontal, caption);
    bands_->show();
    updateGeometries();
}

void TBandedList::FitBands() {
    for (int b = 0; b < int(spans_.size()); ++b) {
        int width = 0;
        for (int c = spans_[b].first; c < spans_[b].first + spans_[b].count; ++c)
            width += header()->sectionSize(c);
        bands_->resizeSection(b, width);
    }
    bands_->setOffset(header()->offset());
}

// The column header keeps its place on the viewport's top; the band row goes above it.
void TBandedList::updateGeometries() {
    QTreeWidget::updateGeometries();
    if (!bands_ || spans_.empty())
        return;
    const int headerHeight = header()->isHidden() ? 0 : header()->height();
    const int bandHeight = bands_->sizeHint().height();
    setViewportMargins(0, headerHeight + bandHeight, 0, 0);
    const QRect area = viewport()->geometry();
    bands_->setGeometry(area.left(), area.top() - headerHeight - bandHeight, area.width(), bandHeight);
    header()->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    FitBands();
}
