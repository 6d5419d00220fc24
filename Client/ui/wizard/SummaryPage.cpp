#include "Client/ui/wizard/SummaryPage.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

const QString SummaryRowSeparator = QStringLiteral("{800005B6-5AC0-4E1B-A64E-F4D2F9207C15}");

TSummarySection* TSummarySections::Add(const QString& name) {
    names_ << name;
    sections_.push_back(std::make_unique<TSummarySection>());
    return sections_.back().get();
}

void TSummarySections::Clear() {
    names_.clear();
    sections_.clear();
}

namespace {
// How far below a section row's top its caption is drawn, and kept above its bottom.
constexpr int kSectionCaptionMargin = 2;

// A section row's cells are empty, so the plain row height would follow the regular font: the row
// grows to hold the bold caption the view draws over it, with its margins.
class SectionRowDelegate : public QStyledItemDelegate {
public:
    SectionRowDelegate(TGroupedGridView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (view_->proxy().isGroupRow(index)) {
            QFont bold = option.font;
            bold.setBold(true);
            size.setHeight(std::max(size.height(), QFontMetrics(bold).height() + 2 * kSectionCaptionMargin));
        }
        return size;
    }

private:
    TGroupedGridView* view_;
};

// Group rows drawn by the page: the cell filled, the section name in bold, 4 pixels right and
// kSectionCaptionMargin down.
class SummaryGridView : public TGroupedGridView {
public:
    SummaryGridView(TframeSummaryPage* page, QWidget* parent) : TGroupedGridView(parent), page_(page) {
        setItemDelegate(new SectionRowDelegate(this));
    }

    // Every row shows its whole text: the parameter column takes what its longest text needs (a row
    // without a value, such as a substitute's or a supplier's name, holds its text there alone), up to
    // half the grid; longer texts of either column wrap and their rows grow.
    void FitColumns() {
        const QAbstractItemModel* shown = model();
        if (!shown)
            return;
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        const QFontMetrics metrics(font());
        const QString heading = shown->headerData(TframeSummaryPage::colParam, Qt::Horizontal).toString();
        int need = QFontMetrics(header()->font()).horizontalAdvance(heading) + 2 * margins;
        // The rows of a section stand one level in: the parameter column, the first shown, draws that
        // indentation before their text.
        const int indent = indentation();
        for (int group = 0; group < shown->rowCount(); ++group) {
            const QModelIndex parent = shown->index(group, 0);
            for (int row = 0; row < shown->rowCount(parent); ++row) {
                const QString text = shown->index(row, TframeSummaryPage::colParam, parent).data().toString();
                need = std::max(need, indent + metrics.horizontalAdvance(text) + margins);
            }
        }
        const int half = viewport()->width() / 2;
        header()->resizeSection(TframeSummaryPage::colParam, std::min(need, std::max(half, 1)));
        // Row heights follow the wrapped texts of the new widths.
        scheduleDelayedItemsLayout();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        TGroupedGridView::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            FitColumns();
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (!const_cast<SummaryGridView*>(this)->proxy().isGroupRow(index)) {
            TGroupedGridView::drawRow(painter, option, index);
            return;
        }
        painter->save();
        const QRect cell = option.rect;
        painter->fillRect(cell, option.palette.button());
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::ButtonText));
        const QRect text = cell.adjusted(4 + indentation(), kSectionCaptionMargin, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, page_->GroupCaption(index.row()));
        painter->restore();
    }

private:
    TframeSummaryPage* page_;
};
} // namespace

TframeSummaryPage::TframeSummaryPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameSummaryPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table view holds the rows and their cells; the grouped grid shows them.
    tvSummary = new TStringListTableView(this);
    tvSummary->setObjectName(QStringLiteral("tvSummary"));
    tvSummary->hide();
    TStringListDataSource& source = tvSummary->DataSource();
    source.AddColumn(QStringLiteral("Раздел"));
    source.AddColumn(QStringLiteral("Параметр"));
    source.AddColumn(QStringLiteral("Значение"));
    for (int c = 0; c < 3; ++c)
        source.BindColumn(c, c);
    source.DataController().OnGetValueEvent = [this](TCustomListDataSource*, QObject*, int record,
                                                     int binding) { return CellValue(record, binding); };
    source.SetList(&rows_);

    cxGridSummary = new SummaryGridView(this, this);
    cxGridSummary->setObjectName(QStringLiteral("cxGridSummary"));
    cxGridSummary->proxy().setSourceModel(&source);
    cxGridSummary->setModel(&cxGridSummary->proxy());
    cxGridSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridSummary->setSelectionMode(QAbstractItemView::NoSelection);
    cxGridSummary->setSortingEnabled(false);
    cxGridSummary->setWordWrap(true);
    cxGridSummary->header()->setSectionsMovable(false);
    cxGridSummary->header()->setStretchLastSection(true);
    cxGridSummary->setColumnHidden(colSection, true);
    layout->addWidget(cxGridSummary);
}

TframeSummaryPage::~TframeSummaryPage() {
    tvSummary->DataSource().SetList(nullptr);
}

void TframeSummaryPage::ClearSections() {
    sections_.Clear();
}

QVariant TframeSummaryPage::CellValue(int record, int binding) const {
    if (record < 0 || record >= rows_.size())
        return {};
    const QString& row = rows_[record].text;
    const int at = row.indexOf(SummaryRowSeparator);
    switch (binding) {
    case colSection: {
        // The number keeps the groups in the order of adding (and sections of one name apart).
        const int section = rowSections_[record];
        return QStringLiteral("%1%2").arg(section).arg(sections_.Name(section));
    }
    case colParam:
        return at < 0 ? row : row.left(at);
    case colValue:
        return at < 0 ? QString() : row.mid(at + SummaryRowSeparator.size()).left(SummaryValueMaxLength);
    default:
        return {};
    }
}

QString TframeSummaryPage::GroupCaption(int groupRow) const {
    // Every section gives at least one row, so group i is section i.
    return groupRow >= 0 && groupRow < sections_.Count() ? sections_.Name(groupRow) : QString();
}

void TframeSummaryPage::UpdateSummary() {
    rows_.clear();
    rowSections_.clear();
    for (int i = 0; i < sections_.Count(); ++i) {
        const TSummarySection* section = sections_.Section(i);
        if (section->Count() == 0) {
            rows_.append({QStringLiteral("...") + SummaryRowSeparator, nullptr});
            rowSections_.push_back(i);
            continue;
        }
        for (int j = 0; j < section->Count(); ++j) {
            rows_.append({section->Names[j] + SummaryRowSeparator + section->Values[j], nullptr});
            rowSections_.push_back(i);
        }
    }
    tvSummary->Refresh();
    cxGridSummary->proxy().setGroupColumn(colSection);
    cxGridSummary->setColumnHidden(colSection, true);
    cxGridSummary->ExpandAll();
    static_cast<SummaryGridView*>(cxGridSummary)->FitColumns();
}
