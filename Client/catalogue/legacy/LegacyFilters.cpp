/*
 * Shows the filters of the active classification routine in a grid whose check boxes write
 * straight into the filter objects. Because a click takes effect at once, cancelling has to undo
 * it: ShowLegacyFilters saves the active flags and a fingerprint of the list before the dialog
 * opens, and puts the flags back unless the user applied a real change. The form reaches the
 * filters through a chain of three handles, and the grid and Filters both read the last of them.
 */
#include "Client/catalogue/legacy/LegacyFilters.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogButtons.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Null when the row holds no object or one of another class; the callers check for it.
TClassificationFilter* FilterOf(const QModelIndex& index) {
    return dynamic_cast<TClassificationFilter*>(
        index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
}

// The "active" column as a check box that writes the filter as soon as it is clicked (or switched
// with the space bar); the grid follows the member, so the box shows what the filter holds.
class TActiveCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell shows a box, never its value as text ("false"): what the view measures and reads is empty.
    QString displayText(const QVariant&, const QLocale&) const override { return {}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The style draws the background and selection of the cell without text, and the box is
        // then drawn on top.
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        QStyleOptionButton box;
        box.rect = CheckRect(option);
        box.state = QStyle::State_Enabled;
        TClassificationFilter* filter = FilterOf(index);
        // The state comes from the filter itself and not from the cell's value; a row without a
        // filter shows an unchecked box.
        box.state |= filter && filter->GetActive() ? QStyle::State_On : QStyle::State_Off;
        style->drawControl(QStyle::CE_CheckBox, &box, painter, widget);
    }

    // Returning true tells the view that the event is used up, false leaves it to the view's own
    // handling. The whole cell reacts to the left button, not just the box, and only on release.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        TClassificationFilter* filter = FilterOf(index);
        if (!filter)
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            return true; // the release already switched it
        } else if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
                return false;
        } else {
            return false;
        }
        filter->SetActive(!filter->GetActive());
        return true;
    }

    // Centres an indicator of the style's own size in the cell: 14 pixels in a cell 24 wide leave
    // 5 on either side.
    static QRect CheckRect(const QStyleOptionViewItem& option) {
        QStyleOptionButton box;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect r = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, r.size(), option.rect);
    }
};

} // namespace

TfrmLegacyFilters::TfrmLegacyFilters(TObjectSpace* space, QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmLegacyFilters"));
    setWindowTitle(QStringLiteral("Внешний классификатор. Фильтры"));
    SetHelpContext(311);
    setMinimumSize(330, 200);
    resize(318, 177);
    auto* root = new QVBoxLayout(this);
    tvFilters = new TcxBoldGridTableView(this);
    tvFilters->setObjectName(QStringLiteral("tvFilters"));
    // The columns are added in the order of the col constants used below; a new one in between
    // shifts them.
    tvFilters->AddColumn(QStringLiteral("selfObj"));
    tvFilters->AddColumn(QStringLiteral("active"));
    tvFilters->AddColumn(QStringLiteral("name"), QStringLiteral("Наименование"));
    tvFilters->setColumnHidden(colSelfObj, true);
    // The view doesn't take ownership of a delegate, so the grid is made its parent.
    tvFilters->setItemDelegateForColumn(colActive, new TActiveCheckDelegate(tvFilters));
    // The check boxes work all the same, since the view offers an event to the delegate's
    // editorEvent before it looks at the edit triggers.
    tvFilters->setEditTriggers(QAbstractItemView::NoEditTriggers); // the name is read-only
    tvFilters->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tvFilters->horizontalHeader()->setSectionResizeMode(colActive, QHeaderView::Fixed);
    tvFilters->horizontalHeader()->resizeSection(colActive, 24);
    tvFilters->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(tvFilters, 1);
    const std::vector<QPushButton*> buttons = AddButtonRow(root, this,
                                                           {{"btnOK", QStringLiteral("При&менить")},
                                                            {"btnExit", QStringLiteral("О&тмена")},
                                                            {"btnHelp", QStringLiteral("С&правка")}});
    btnOK = buttons[0];
    btnExit = buttons[1];
    btnHelp = buttons[2];
    // Applied is set nowhere else in this form, so closing it by any other way counts as a cancel.
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        Applied = true;
        accept();
    });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });

    // Without a space, an evaluator or a current configuration the handles stay null, the grid
    // stays empty and Filters returns an empty list.
    if (space && space->Evaluator() && space->GetCurrentConfig()) {
        // Each handle is built on a pointer to the one before, so the order is fixed: the system
        // handle, the configuration with its value, then the list of filters by name.
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        config_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("UserConfig"));
        config_->setValue(space->GetCurrentConfig());
        blhFilters_ = std::make_unique<osys::ListHandle>(
            config_.get(), QStringLiteral("classificationDispatcher.activeRoutine.filters->orderby(name)"));
        tvFilters->SetBoldHandle(blhFilters_.get());
    }
}

TfrmLegacyFilters::~TfrmLegacyFilters() {
    // The handles are members and go before the base class deletes its child widgets, so the grid
    // has to let go of the list handle first.
    tvFilters->SetBoldHandle(nullptr);
}

QList<TClassificationFilter*> TfrmLegacyFilters::Filters() const {
    QList<TClassificationFilter*> filters;
    if (blhFilters_)
        for (osys::Object* o : blhFilters_->list())
            if (auto* filter = dynamic_cast<TClassificationFilter*>(o))
                filters << filter;
    return filters;
}

// Hashes code and active flag of each filter in list order. The result depends on the current
// state alone: a filter switched on and off again gives the same value as before.
uint64_t LegacyFiltersFingerprint(const QList<TClassificationFilter*>& filters) {
    TDataStream stream;
    for (TClassificationFilter* filter : filters) {
        stream.WriteString(filter->GetCode());
        stream.WriteBoolean(filter->GetActive());
    }
    return stream.GetHash();
}

bool ShowLegacyFilters(TObjectSpace* space) {
    TfrmLegacyFilters form(space);
    const QList<TClassificationFilter*> filters = form.Filters();
    const uint64_t before = LegacyFiltersFingerprint(filters);
    // Saved before the dialog opens, as the first click already changes the filter.
    for (TClassificationFilter* filter : filters)
        filter->SetPrevActive(filter->GetActive());
    form.ShowModal();
    // Both are needed: applying without a net change counts as unchanged, and so does a change
    // that was cancelled. The form still exists here, so its list can be read again after closing.
    const bool changed = form.Applied && LegacyFiltersFingerprint(form.Filters()) != before;
    // Puts back the flags saved above, which undoes the clicks of a cancelled dialog; after an
    // apply without a net change it writes the values the filters already have.
    if (!changed)
        for (TClassificationFilter* filter : form.Filters())
            filter->SetActive(filter->GetPrevActive());
    return changed;
}
