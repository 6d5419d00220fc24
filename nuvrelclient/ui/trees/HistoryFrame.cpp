/*
 * Shows the stored insertions as rows of a tree widget. A row holds a plain pointer to its
 * element, which the static store owns, so rows and store must change together. The store's
 * listener adds or refreshes a row and then drops rows whose element has left the store. A 100 ms
 * timer completes the rows in view one at a time, and the hidden description column tells it which
 * are done. Building the frame adds no rows; ReFillHistory brings in what the store already holds.
 */
#include "nuvrelclient/ui/trees/HistoryFrame.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "nuvrelclient/ui/trees/History.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The column numbers must follow the order of the header labels set in the constructor.
constexpr int colDesignation = 0;
constexpr int colParams = 1;
constexpr int colDescription = 2;
constexpr int colDate = 3;
constexpr int ElementRole = Qt::UserRole + 10;

// Rows sort by the date itself, not by its text.
class HistoryRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // A row outside a tree has no sort column and compares by date. Both elements are read without
    // a null check, so a row needs its pointer before it joins the tree.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : colDate;
        if (column != colDate)
            return QTreeWidgetItem::operator<(other);
        return TfrHistory::ElementOf(this)->Date < TfrHistory::ElementOf(&other)->Date;
    }
};

} // namespace

TfrHistory* TfrHistory::CreateFrame(QWidget* owner, TVXSystemState& session) {
    return new TfrHistory(owner, session);
}

TfrHistory::TfrHistory(QWidget* owner, TVXSystemState& session) : QWidget(owner), fVXSystemState(session) {
    band = new QLabel(TranslateInterfaceText(QStringLiteral("Последние применённые")), this);
    band->setAlignment(Qt::AlignCenter);
    tlHistory = new QTreeWidget(this);
    tlHistory->setColumnCount(4);
    tlHistory->setHeaderLabels({TranslateInterfaceText(QStringLiteral("Обозначение")),
                                TranslateInterfaceText(QStringLiteral("Параметры")),
                                TranslateInterfaceText(QStringLiteral("Описание")),
                                TranslateInterfaceText(QStringLiteral("Дата"))});
    // Though hidden, this column is still written: an empty text there means that the timer has
    // not handled the row yet.
    tlHistory->setColumnHidden(colDescription, true);
    tlHistory->setRootIsDecorated(false);
    tlHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlHistory->setSortingEnabled(true);
    // Newest rows stand on top, which is where changed() scrolls after adding one.
    tlHistory->sortByColumn(colDate, Qt::DescendingOrder);
    LoadPicsTimer = new QTimer(this);
    LoadPicsTimer->setInterval(100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(band);
    layout->addWidget(tlHistory);

    connect(tlHistory, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { GoToRow(item); });
    connect(LoadPicsTimer, &QTimer::timeout, this, [this] { LoadPicsTimerTimer(); });
    TLastInsertedStorage::SetCallBackOnChange(
        [this](TLastInsertedElement* element, bool existed) { changed(element, existed); });
    LoadPicsTimer->start();
}

TfrHistory::~TfrHistory() {
    // The store must not call a frame that is gone.
    TLastInsertedStorage::SetCallBackOnChange({});
}

TLastInsertedElement* TfrHistory::ElementOf(const QTreeWidgetItem* item) {
    return item ? static_cast<TLastInsertedElement*>(item->data(0, ElementRole).value<void*>()) : nullptr;
}

// Needs a row whose element pointer is set. The description is left alone, as the timer supplies
// it.
void TfrHistory::showElement(QTreeWidgetItem* item) {
    const TLastInsertedElement* element = ElementOf(item);
    item->setText(colDesignation, element->Designation);
    item->setText(colParams, element->Params);
    item->setText(colDate, QLocale().toString(element->Date, QLocale::ShortFormat));
}

// The pointer and the texts go in before the row joins the tree, because the sorted tree compares
// it with its neighbours at that moment.
QTreeWidgetItem* TfrHistory::addRow(TLastInsertedElement* element) {
    auto* item = new HistoryRow;
    item->setData(0, ElementRole, QVariant::fromValue<void*>(element));
    showElement(item);
    tlHistory->addTopLevelItem(item);
    return item;
}

// Finds the row by the element's address, not its content; null when no row shows it.
QTreeWidgetItem* TfrHistory::rowOf(const TLastInsertedElement* element) const {
    for (int i = 0; i < tlHistory->topLevelItemCount(); ++i)
        if (ElementOf(tlHistory->topLevelItem(i)) == element)
            return tlHistory->topLevelItem(i);
    return nullptr;
}

// Clearing deletes the rows but not the elements. The new rows start without a description, so the
// timer completes them again.
void TfrHistory::ReFillHistory() {
    tlHistory->clear();
    for (int i = 0; i < TLastInsertedStorage::Count(); ++i)
        addRow(TLastInsertedStorage::Element(i));
}

void TfrHistory::changed(TLastInsertedElement* element, bool existed) {
    // An element the store already knew may still have no row, for instance before ReFillHistory
    // ran; it is then added like a new one.
    QTreeWidgetItem* item = existed ? rowOf(element) : nullptr;
    if (item) {
        showElement(item);
    } else {
        item = addRow(element);
        tlHistory->scrollToTop();
    }
    // The store drops its oldest element past its cap: its row must go with it.
    for (int i = tlHistory->topLevelItemCount() - 1; i >= 0; --i) {
        // Going backwards keeps the remaining indexes right after a removal. The pointer is
        // compared and not followed, since its element may no longer exist.
        const TLastInsertedElement* shown = ElementOf(tlHistory->topLevelItem(i));
        bool kept = false;
        for (int k = 0; k < TLastInsertedStorage::Count() && !kept; ++k)
            kept = TLastInsertedStorage::Element(k) == shown;
        if (!kept)
            delete tlHistory->takeTopLevelItem(i);
    }
}

void TfrHistory::LoadPicsTimerTimer() {
    // The processEvents call below can deliver the next timer tick while this one is still at
    // work; the flag makes that inner call return at once.
    if (fLoading)
        return;
    fLoading = true;
    QTreeWidgetItem* item = tlHistory->itemAt(0, 0);
    if (!item && tlHistory->topLevelItemCount() > 0)
        item = tlHistory->topLevelItem(0);
    // The height is at least 1, so the division below cannot be by zero. With a viewport of 300
    // and rows of 18 pixels, 300 / 18 + 1 gives 17 rows to look at, the last one partly visible.
    const int rowHeight = item ? qMax(1, tlHistory->visualItemRect(item).height()) : 1;
    const int visible = tlHistory->viewport()->height() / rowHeight + 1;
    for (int n = 0; item && n < visible; ++n, item = tlHistory->itemBelow(item)) {
        QApplication::processEvents();
        if (!item->text(colDescription).isEmpty())
            continue;
        TLastInsertedElement* element = ElementOf(item);
        if (TAbstractNode* node = TContent::GetNodeByLocation(element->Location)) {
            try {
                LoadNodeImages(node);
            } catch (...) {
                // The row keeps its picture; its description is still worth showing.
            }
            item->setIcon(0, DMnvTrees().SmallIcon(node->SImage()));
            element->Description = TranslateDataText(node->Description());
            item->setText(colDescription, element->Description);
        } else {
            // The dash marks a location without a node as handled, so later ticks pass over it.
            item->setText(colDescription, QStringLiteral("-"));
        }
        // One row per tick ends the walk, which keeps the window responsive.
        break;
    }
    fLoading = false;
}

void TfrHistory::GoToRow(QTreeWidgetItem* item) {
    const TLastInsertedElement* element = ElementOf(item);
    TGUIForms* forms = TGUIForms::Of(fVXSystemState);
    if (!element || !forms || !forms->MainForm)
        return;
    // The element is read here, before anything else can change the store.
    forms->MainForm->GoToLocation(element->Location, true);
    if (QAbstractButton* button = forms->MainForm->tbLastInserted())
        button->setChecked(false);
}

void TfrHistory::DeleteSelected() {
    const QList<QTreeWidgetItem*> selected = tlHistory->selectedItems();
    if (selected.isEmpty())
        return;
    if (ShowMessageDialogEx(windowTitle(),
                            TranslateInterfaceText(QStringLiteral("Удалить выбранные элементы?")),
                            TMsgDlgType::mtConfirmation, mb::Yes | mb::No) != mrYes)
        return;
    // The store is told first, while the row can still supply the element pointer; deleting the
    // item then takes it out of the tree.
    for (QTreeWidgetItem* item : selected) {
        TLastInsertedStorage::DeleteElement(ElementOf(item));
        delete item;
    }
}

void TfrHistory::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        DeleteSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}
