/*
 * Asks the user before sortament instances are lost through a deletion. Both entry points hand
 * their objects to one template, which answers true for an empty list and otherwise builds a modal
 * window on the object space of the first item. The window puts the objects into the OCL variable
 * varItems, lets an expression turn them into instances sorted by name, and lists those in a grid.
 * The grid's record count then supplies the number in the bar and decides whether the window opens
 * at all. Nothing is deleted here: the caller acts on the answer.
 */
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The status column: the picture of the instance's status (options 0, 1, 2), no text.
class StatusDelegate : public TOwnDrawnCellDelegate {
public:
    using TOwnDrawnCellDelegate::TOwnDrawnCellDelegate;
    // The base call comes first, so the picture lies on top of what it paints. A cell whose data
    // is not a number gets no picture, and neither does any cell while the shared data module is
    // absent.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TOwnDrawnCellDelegate::paint(painter, option, index);
        bool ok = false;
        const int status = index.data(Qt::DisplayRole).toInt(&ok);
        TdmCommonUtils* dm = dmCommonUtils();
        if (ok && dm)
            DrawImageListBitmap(painter, option.rect, status, dm->ImageListStatus);
    }
};

// The empty check has to precede front(), which needs at least one element. The items are copied
// one by one because a QList of a derived pointer type does not convert to a QList of osys::Object
// pointers.
template <class T> bool Confirm(const QList<T*>& items, bool ofTypoSizes) {
    if (items.isEmpty())
        return true;
    TObjectSpace* space = FindObjectSpace(&items.front()->space());
    QList<osys::Object*> objects;
    for (T* item : items)
        objects << item;
    TfrmCanDeleteSortamentExList window(space, objects, ofTypoSizes);
    return window.Execute();
}

} // namespace

// Rows without instances still get a window object built; its grid stays empty, so Execute answers
// true without showing anything.
bool CanDeleteTypoSizes(const QList<TTypoSizeValue*>& rows) {
    return Confirm(rows, true);
}

bool CanDeleteSortamentExList(const QList<TSortamentEx*>& instances) {
    return Confirm(instances, false);
}

TfrmCanDeleteSortamentExList::TfrmCanDeleteSortamentExList(TObjectSpace* space,
                                                           const QList<osys::Object*>& items,
                                                           bool ofTypoSizes, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCanDeleteSortamentExList"));
    SetHelpContext(12);
    setWindowTitle(LocalizeString(ofTypoSizes ? QStringLiteral("Удаление объекта")
                                              : QStringLiteral("Удаление объектов")));
    ObjectSpace = space;

    auto* layout = new QVBoxLayout(this);
    bar_ = new QLabel(this);
    bar_->setObjectName(QStringLiteral("pnBar"));
    layout->addWidget(bar_);
    grid_ = new TcxBoldGridTableView(this);
    grid_->setObjectName(QStringLiteral("tvSortamentEx"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    const int status = grid_->AddColumn(QStringLiteral("options"), QString());
    grid_->AddColumn(QStringLiteral("name"), LocalizeString(QStringLiteral("Наименование")));
    grid_->AddColumn(QStringLiteral("persistentCode"), LocalizeString(QStringLiteral("Код")));
    // The view does not take ownership of a column delegate, so the grid is made its parent.
    grid_->setItemDelegateForColumn(status, new StatusDelegate(grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    KeepColumnsFitToTexts(grid_);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    auto* btnInform = new QPushButton(LocalizeString(QStringLiteral("Подробнее...")), this);
    btnInform->setObjectName(QStringLiteral("btnInform"));
    // The first button of the row: Enter answers the window by OK, never by opening an instance.
    btnInform->setAutoDefault(false);
    buttons->addWidget(btnInform);
    buttons->addStretch();
    btnOK_ = new QPushButton(QStringLiteral("O&K"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    ActionInform = new QAction(LocalizeString(QStringLiteral("Подробнее...")), this);
    ActionInform->setObjectName(QStringLiteral("ActionInform"));
    ActionInform->setShortcut(QKeySequence(Qt::Key_F3));
    addAction(ActionInform);
    // The button, F3 and a double click all end in this one action, so its handler and its enabled
    // state serve all three. A plain button does not follow an action by itself, hence the
    // connection that copies the enabled state.
    ConnectGuarded(btnInform, &QPushButton::clicked, ActionInform, &QAction::trigger);
    connect(ActionInform, &QAction::changed, btnInform,
            [this, btnInform] { btnInform->setEnabled(ActionInform->isEnabled()); });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        // The focus is looked up at the moment of triggering, and with no focused record nothing
        // opens.
        if (osys::Object* focused = grid_->GetFocusedObject())
            ShowObjectInfo(focused);
    });
    connect(grid_, &QAbstractItemView::doubleClicked, ActionInform, &QAction::trigger);
    connect(grid_, &GridTableView::focusedRecordChanged, this, [this](int) { UpdateActions(); });
    ConnectGuarded(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        const osys::Model& model = space->Evaluator()->space().model();
        // The list is typed by the class of what was passed in, since the expression below starts
        // from that type: from typo-size rows it navigates on to sortamentEx, while instances are
        // used as they are.
        osys::ObjectList list(
            model.findClass(ofTypoSizes ? QStringLiteral("TypoSizeValue") : QStringLiteral("SortamentEx")));
        for (osys::Object* item : items)
            list.add(item);
        variables_->setList(QStringLiteral("varItems"), list, list.elementClass());
        list_ = std::make_unique<osys::ListHandle>(system_.get(),
                                                   ofTypoSizes
                                                       ? QStringLiteral("varItems.sortamentEx->orderby(name)")
                                                       : QStringLiteral("varItems->orderby(name)"),
                                                   variables_.get());
        grid_->SetBoldHandle(list_.get());
        grid_->RefreshData();
        if (grid_->GetRecordCount() > 0)
            grid_->FocusRecord(0);
    }
    // Has to follow the filling of the grid, because Count reads its records. The number goes in
    // after localization, as the text is looked up with its %d: three records give "(3 шт)".
    bar_->setText(LocalizeString(QStringLiteral("Удаляемые экземпляры сортаментов (%d шт)"))
                      .replace(QStringLiteral("%d"), QString::number(Count())));
    // Sets the starting state explicitly, which also covers an empty list, where no record is
    // focused above.
    UpdateActions();
    resize(480, 360);
}

TfrmCanDeleteSortamentExList::~TfrmCanDeleteSortamentExList() {
    // The handles are members and die before the base class deletes the child widgets, so the grid
    // must let go of the list first or it would keep a pointer to a destroyed handle.
    grid_->SetBoldHandle(nullptr);
}

int TfrmCanDeleteSortamentExList::Count() const {
    return grid_->GetRecordCount();
}

bool TfrmCanDeleteSortamentExList::Execute() {
    if (Count() == 0)
        return true;
    return exec() == QDialog::Accepted;
}

void TfrmCanDeleteSortamentExList::UpdateActions() {
    ActionInform->setEnabled(grid_->GetFocusedObject() != nullptr);
}
