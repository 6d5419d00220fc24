/*
 * Runs the modal window in which the sizes allowed for a sortament and material pair are ticked,
 * and the window that lists a pair's instances before a deletion. The ticks are temporary flags on
 * the size rows themselves: SetSortamentMaterial sets them from the pair, the grid and the bulk
 * actions change them, and btnOKClick turns them back into stored links. A hash of the flags taken
 * at binding tells whether there is anything to save or to ask about on closing. The pair feeds
 * the upper list through a chain of handles, and the focused row of that list feeds the lower one.
 * ShowAllowedTSV wraps an editable session in one undo step, committed only after OK.
 */
#include "Client/reference/typosizes/AllowedTypoSizes.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/reference/typosizes/TypoSizeLines.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const char* const kSection = "AllowedTSV";
// varOnlyAllowed switches the restriction: true leaves only the rows with tmpSelected, false makes
// the condition true for every row. The same text is the base of the locator, so a text search
// keeps to this restriction.
const char* const kBaseExpression = "sortament.typoSizeValue->select(not varOnlyAllowed or tmpSelected)";
// Kept apart from the base expression because ApplyFilter has to append it after whichever
// expression is in force, the base one or the locator's.
const char* const kOrder = "->orderby(itemOrder)";

QString Translate(const char* text) {
    return Localizer().Translate(QString::fromUtf8(text), QString::fromLatin1(kSection));
}

// A null row counts as unmarked, so callers can pass the result of a failed cast or an instance's
// missing row without testing it first.
bool Marked(TTypoSizeValue* row) {
    return row && row->GetTmpFlag(tmpAllowedMark);
}

// The mark cell: a check box in an editable window, a read-only picture of the state otherwise.
class MarkDelegate : public QStyledItemDelegate {
public:
    // The parent must be the grid itself: paint casts parent() back to TcxBoldGridTableView,
    // unchecked, to find the row's object.
    MarkDelegate(TfrmAllowedTSV* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    // The cell shows a mark, never its value as text ("true"): what the view measures and reads is empty.
    QString displayText(const QVariant&, const QLocale&) const override { return {}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the background under the mark: the cell's own value is not shown as text.
        const bool selected = option.state & QStyle::State_Selected;
        // The base class is not called, so the background, the highlight of a selected row
        // included, has to be filled here before the mark is drawn.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        // The state is read from the object's flag at each paint and not from the model's value,
        // so a repaint of the viewport is enough to show a changed mark.
        auto* row = dynamic_cast<TTypoSizeValue*>(
            static_cast<const TcxBoldGridTableView*>(parent())->GetObject(index.row()));
        const bool on = Marked(row);
        if (form_->Editable()) {
            QStyleOptionButton box;
            const QSize size =
                QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &box, QSize(), nullptr);
            // Centres the box in the cell: with a cell from x 0 to 27 the centre is 13, and a box
            // 16 wide starts at 13 - 8 = 5.
            box.rect = QRect(option.rect.center().x() - size.width() / 2,
                             option.rect.center().y() - size.height() / 2, size.width(), size.height());
            box.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
        } else {
            // The picture of the state: a tick for an allowed row, a dash for another.
            painter->save();
            painter->setPen(on ? QColor(0, 128, 0) : QColor(160, 0, 0));
            painter->drawText(option.rect, Qt::AlignCenter, on ? QStringLiteral("✔") : QStringLiteral("–"));
            painter->restore();
        }
    }

private:
    TfrmAllowedTSV* form_;
};

} // namespace

// ---- Hashes ----

quint64 AllowedTSVHash(TSortamentMaterial* pair) {
    if (!pair || pair->isDeleted())
        return 0;
    TDataStream stream;
    int index = 0;
    for (TTypoSizeValue* row : pair->GetAllowedTSV()) {
        stream.WriteInteger(index++);
        stream.WriteString(row->GetItemValue());
    }
    return stream.GetHash();
}

// ---- The window ----

// The program's progress object reports to the window's bar while the binding lives, so the bar is
// released on every way out of a run (an error too).
class TfrmAllowedTSV::TBarBinding {
public:
    explicit TBarBinding(TfrmAllowedTSV* form) {
        // The handler is kept by the program's progress object, not by the window, so it holds a
        // guarded pointer and does nothing once the window is destroyed.
        QPointer<TfrmAllowedTSV> guarded(form);
        ProgressIndicator().SetHandler(false, [guarded](int event, int value, const QString&) {
            if (!guarded)
                return true;
            switch (event) {
            case peStart:
                // The runs number their steps from 1, so the range starts at 1 too: three rows
                // give 1 to 3. An empty run passes 0 and is raised to the range 1 to 1.
                guarded->ProgressBar->setRange(1, std::max(1, value));
                guarded->ProgressBar->setValue(1);
                guarded->ProgressBar->setVisible(true);
                break;
            case peStep:
                guarded->ProgressBar->setValue(value);
                // Lets the bar repaint in the middle of a loop. User input is held back, since a
                // click handled here could change marks or close the window while the loop is
                // still walking its rows; timers and paint events still run.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                break;
            case peFinish:
                guarded->ProgressBar->setVisible(false);
                break;
            default:
                break;
            }
            return true;
        });
    }
    ~TBarBinding() { ProgressIndicator().SetHandler(false); }
    TBarBinding(const TBarBinding&) = delete;
    TBarBinding& operator=(const TBarBinding&) = delete;
};

// The handles are created before BuildWindow because the grids are bound to them there. Without a
// space or an evaluator they stay null and the window opens with unbound grids, which is why later
// methods test the handles before using them.
TfrmAllowedTSV::TfrmAllowedTSV(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    ObjectSpace = space;
    setObjectName(QStringLiteral("frmAllowedTSV"));
    SetHelpContext(917);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // Must agree with the initial checked state of ActionOnlyAllowed in BuildWindow, or the
        // list and the check box would disagree until the first click.
        variables_->setValue(QStringLiteral("varOnlyAllowed"), osys::Value::boolean(true));
        variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(QString()));
        // Never set here: the auxiliary line shows only when it takes part in the designation.
        variables_->setValue(QStringLiteral("varExtended"), osys::Value::boolean(false));
        variables_->setValue(QStringLiteral("varAuxiliary"), osys::Value::string(AuxiliaryLineName()));
        // First link of the upper chain: the handle holds the pair, and rows_ evaluates its
        // expression from it. Changing the pair therefore changes the list without touching the
        // expression.
        pairHandle_ = std::make_unique<osys::ReferenceHandle>(
            system_.get(), QString::fromUtf8(TSortamentMaterial::ClassName));
        rows_ = std::make_unique<osys::ListHandle>(
            pairHandle_.get(), QString::fromLatin1(kBaseExpression) + QString::fromLatin1(kOrder),
            variables_.get());
        // Second chain, for the lower grid: SyncLines puts the focused size into this handle and
        // lines_ yields that size's lines.
        rowHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(),
                                                             QString::fromUtf8(TTypoSizeValue::ClassName));
        lines_ = std::make_unique<osys::ListHandle>(
            rowHandle_.get(), QString::fromLatin1(kTypoSizeLinesExpression), variables_.get());
    }
    BuildWindow();
}

// The members, handles and variables among them, die before the base class deletes the child
// widgets. The grids must therefore let go of them here; the columns of tvPropValue go too, as
// they were made with variables_.
TfrmAllowedTSV::~TfrmAllowedTSV() {
    Detach();
    tvPropValue->SetBoldHandle(nullptr);
    tvPropValue->model().removeColumns();
}

void TfrmAllowedTSV::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    Locator = AddTypoSizeFilter(this, layout, QString::fromLatin1(kBaseExpression));
    Locator->setEnabled(false);
    // Typing and an explicit search both lead to ApplyFilter, so the list is filtered by the same
    // path in either case.
    Locator->OnValueChange = [this](TkxLocator*) { ShowErrorsOf([this] { ApplyFilter(); }); };
    Locator->OnSearch = Locator->OnValueChange;

    auto* splitter = new QSplitter(Qt::Vertical, this);
    tvTypoSizes = new TcxBoldGridTableView(splitter);
    tvTypoSizes->setObjectName(QStringLiteral("tvTypoSizes"));
    tvTypoSizes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvTypoSizes->setSelectionMode(QAbstractItemView::SingleSelection);
    tvTypoSizes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTypoSizes->verticalHeader()->hide();
    colMark = tvTypoSizes->AddColumn(QStringLiteral("tmpSelected"), QString());
    colItemValue = tvTypoSizes->AddColumn(QStringLiteral("itemValue"), Translate("Типоразмеры"));
    tvTypoSizes->setItemDelegateForColumn(colMark, new MarkDelegate(this, tvTypoSizes));
    tvTypoSizes->setColumnWidth(colMark, 28);
    tvTypoSizes->horizontalHeader()->setStretchLastSection(true);
    tvTypoSizes->SetBoldHandle(rows_.get());
    tvPropValue = new TcxBoldGridTableView(splitter);
    tvPropValue->setObjectName(QStringLiteral("tvPropValue"));
    tvPropValue->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvPropValue->setSelectionMode(QAbstractItemView::SingleSelection);
    tvPropValue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPropValue->verticalHeader()->hide();
    const TTypoSizeLineColumns columns = AddTypoSizeLineColumns(tvPropValue, variables_.get(), false);
    tvPropValue->setColumnWidth(columns.Name, 140);
    tvPropValue->setColumnWidth(columns.Value, 130);
    tvPropValue->horizontalHeader()->setStretchLastSection(true);
    colPVValue = columns.Value;
    // The value cell's hint is the value as a size reads it (the event filter shows it).
    tvPropValue->viewport()->installEventFilter(this);
    tvPropValue->SetBoldHandle(lines_.get());
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* marks = new QHBoxLayout;
    // The action is also added to the window itself, so it belongs to the window and not only to
    // the button that triggers it.
    auto makeAction = [this](const char* name, const char* caption) {
        auto* action = new QAction(LocalizeString(QString::fromUtf8(caption)), this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        return action;
    };
    ActionSelectAll = makeAction("ActionSelectAll", "Выделить все");
    ActionUnselectAll = makeAction("ActionUnselectAll", "Отменить выделение");
    ActionInvertSelection = makeAction("ActionInvertSelection", "Изменить выделение");
    ActionOnlyAllowed = makeAction("ActionOnlyAllowed", "Показать ограниченный список ");
    ActionOnlyAllowed->setCheckable(true);
    ActionOnlyAllowed->setChecked(true);
    // The button has no logic of its own: a click triggers the action, and each change of the
    // action copies its visibility and enabled state to the button. Code that wants to hide or
    // disable such a button has to change the action; the caption is copied once, at creation.
    auto button = [this](QAction* action, const char* name) {
        auto* b = new QPushButton(action->text(), this);
        b->setObjectName(QString::fromLatin1(name));
        ConnectGuarded(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b, action] {
            b->setVisible(action->isVisible());
            b->setEnabled(action->isEnabled());
        });
        return b;
    };
    btnSelectAll = button(ActionSelectAll, "btnSelectAll");
    btnUnselectAll = button(ActionUnselectAll, "btnUnselectAll");
    btnInvertSelection = button(ActionInvertSelection, "btnInvertSelection");
    cbOnlyAllowed = new QCheckBox(ActionOnlyAllowed->text(), this);
    cbOnlyAllowed->setObjectName(QStringLiteral("cbOnlyAllowed"));
    cbOnlyAllowed->setChecked(true);
    // Keeps box and action in step without a loop. A click on the box triggers the action only if
    // the two differ; the action then sets the box to the state it already has, which emits
    // nothing more.
    connect(cbOnlyAllowed, &QCheckBox::toggled, ActionOnlyAllowed, [this](bool on) {
        if (ActionOnlyAllowed->isChecked() != on)
            ActionOnlyAllowed->trigger();
    });
    connect(ActionOnlyAllowed, &QAction::toggled, cbOnlyAllowed, &QCheckBox::setChecked);
    marks->addWidget(btnSelectAll);
    marks->addWidget(btnUnselectAll);
    marks->addWidget(btnInvertSelection);
    marks->addStretch();
    marks->addWidget(cbOnlyAllowed);
    layout->addLayout(marks);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* buttons = new QHBoxLayout(pnButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    ProgressBar = new QProgressBar(pnButtons);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    buttons->addWidget(ProgressBar, 1);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("O&K"), pnButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), pnButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnButtons);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setTextFormat(Qt::PlainText);
    StatusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar);

    TimerCheck = new QTimer(this);
    TimerCheck->setObjectName(QStringLiteral("TimerCheck"));
    // One shot per tick: the delay of 100 ms lets the changed mark be seen before the row may
    // leave the list.
    TimerCheck->setSingleShot(true);
    TimerCheck->setInterval(100);

    // The enabled state is tested again in the slot, and errors are shown to the user inside it
    // instead of travelling up through the Qt event loop.
    ConnectGuarded(ActionSelectAll, &QAction::triggered, this, [this] {
        if (ActionSelectAll->isEnabled())
            ShowErrorsOf([this] { ActionSelectAllExecute(); });
    });
    ConnectGuarded(ActionUnselectAll, &QAction::triggered, this, [this] {
        if (ActionUnselectAll->isEnabled())
            ShowErrorsOf([this] { ActionUnselectAllExecute(); });
    });
    ConnectGuarded(ActionInvertSelection, &QAction::triggered, this, [this] {
        if (ActionInvertSelection->isEnabled())
            ShowErrorsOf([this] { ActionInvertSelectionExecute(); });
    });
    ConnectGuarded(ActionOnlyAllowed, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionOnlyAllowedExecute(); }); });
    connect(TimerCheck, &QTimer::timeout, this, [this] { ShowErrorsOf([this] { TimerCheckTimer(); }); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { ShowErrorsOf([this] { btnOKClick(); }); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only a click in the mark column changes a mark; a click elsewhere in the row just moves the
    // focus.
    connect(tvTypoSizes, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == colMark && editable_)
            ShowErrorsOf([this] { erCheckBoxPropertiesChange(); });
    });
    connect(tvTypoSizes, &GridTableView::focusedRecordChanged, this, [this](int) { SyncLines(); });
    // The caption follows the list's size.
    QAbstractItemModel* model = &tvTypoSizes->model();
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateCaption(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { UpdateCaption(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateCaption(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateCaption(); });
    // Runs after the actions are connected to their buttons, so hiding the actions hides the
    // buttons too. The window is read-only until SetEditable(true) is called.
    SetEditable(false);
    resize(420, 520);
}

// The text of the lower grid's hint; empty for a record that is no property value or whose value
// is deleted, which makes the event filter hide the hint.
QString TfrmAllowedTSV::colPVValueGetDisplayText(int record) const {
    auto* value = dynamic_cast<TPropValue*>(tvPropValue->GetObject(record));
    return value && !value->isDeleted() ? PropValueDisplayHint(value) : QString();
}

bool TfrmAllowedTSV::eventFilter(QObject* watched, QEvent* event) {
    // Tooltip events of an item view arrive at its viewport, and their position is in viewport
    // coordinates, as indexAt expects. Over the value column the event is consumed even when there
    // is no text, so an old hint is taken down and the default one does not appear.
    if (event->type() == QEvent::ToolTip && watched == tvPropValue->viewport()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = tvPropValue->indexAt(help->pos());
        if (index.isValid() && index.column() == colPVValue) {
            const QString hint = colPVValueGetDisplayText(index.row());
            if (!hint.isEmpty())
                QToolTip::showText(help->globalPos(), hint, tvPropValue->viewport());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// Switches between editing and viewing. In view mode the bulk actions and OK vanish, and Cancel
// becomes the default button with an exit caption. The viewport is repainted because MarkDelegate
// draws a check box in one mode and a tick or dash in the other.
void TfrmAllowedTSV::SetEditable(bool editable) {
    editable_ = editable;
    for (QAction* action : {ActionSelectAll, ActionUnselectAll, ActionInvertSelection}) {
        action->setVisible(editable);
        action->setEnabled(editable);
    }
    btnOK->setVisible(editable);
    btnOK->setEnabled(editable);
    btnOK->setDefault(editable);
    btnCancel->setDefault(!editable);
    btnCancel->setText(editable ? LocalizeString(QStringLiteral("О&тмена"))
                                : LocalizeString(QStringLiteral("В&ыход")));
    tvTypoSizes->viewport()->update();
}

// Every size of the pair's sortament, whether or not the grid shows it; empty without a live pair.
// Marks, hashes and saving work on this list and not on Rows(), so neither the text filter nor the
// restricted view can hide a row from them.
QList<TTypoSizeValue*> TfrmAllowedTSV::AllRows() const {
    QList<TTypoSizeValue*> rows;
    TSortament* sortament = pair_ && !pair_->isDeleted() ? pair_->GetSortament() : nullptr;
    if (sortament)
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
            rows << row;
    return rows;
}

// Binds the window to a pair: marks first, then the hash, then the list. A null or deleted pair
// leaves the window empty with the locator disabled.
void TfrmAllowedTSV::SetSortamentMaterial(TSortamentMaterial* pair) {
    pair_ = pair && !pair->isDeleted() ? pair : nullptr;
    const QList<TTypoSizeValue*> all = AllRows();
    // The flags live on the rows and are not tied to one pair, so marks left from an earlier
    // binding of the same sortament must be cleared before this pair's sizes are marked.
    for (TTypoSizeValue* row : all)
        row->TmpFlagOff(tmpAllowedMark);
    if (pair_)
        for (TTypoSizeValue* row : pair_->GetAllowedTSV())
            row->TmpFlagOn(tmpAllowedMark);
    // Taken after the marks are set and before the user can touch them; btnOKClick and CanClose
    // compare against it.
    boundHash_ = SelectionHash();
    if (variables_)
        variables_->setValue(QStringLiteral("varOnlyAllowed"), osys::Value::boolean(true));
    {
        // The action is set silently and before the box. When the box then reports its change, its
        // handler finds the two equal and does not trigger the action, which would refresh the
        // list before the new pair is in the handle.
        const QSignalBlocker block(ActionOnlyAllowed);
        ActionOnlyAllowed->setChecked(true);
        cbOnlyAllowed->setChecked(true);
    }
    if (pairHandle_)
        pairHandle_->setValue(pair_);
    // With no row to look for, position 0 puts the focus on the first size, if there is one, and
    // the lower grid follows.
    RefreshList(nullptr, 0);
    Locator->setEnabled(pair_ != nullptr);
    TMaterial* material = pair_ ? pair_->GetMaterial() : nullptr;
    TGOST_TU* document = pair_ ? pair_->GetGost_TU() : nullptr;
    setWindowTitle(FillMarks(Translate("Типоразмеры для \"%s\" по \"%s\""),
                             {DisplayValueOrEmpty(material), DisplayValueOrEmpty(document)}));
    TSortament* sortament = pair_ ? pair_->GetSortament() : nullptr;
    StatusBar->setText(FillMarks(Translate("%s: %s"), {sortament ? sortament->GetDisplayName() : QString(),
                                                       DisplayValueOrEmpty(sortament)}));
}

// One boolean per row in the order of AllRows. Marking a row and unmarking it again brings back
// the bound hash, so that counts as no change.
quint64 TfrmAllowedTSV::SelectionHash() const {
    TDataStream stream;
    for (TTypoSizeValue* row : AllRows())
        stream.WriteBoolean(Marked(row));
    return stream.GetHash();
}

// Only the rows now shown in the grid, after the text filter and the restriction; compare AllRows.
QList<TTypoSizeValue*> TfrmAllowedTSV::Rows() const {
    QList<TTypoSizeValue*> rows;
    for (int i = 0; i < tvTypoSizes->GetRecordCount(); ++i)
        if (auto* row = dynamic_cast<TTypoSizeValue*>(tvTypoSizes->GetObject(i)))
            rows << row;
    return rows;
}

TTypoSizeValue* TfrmAllowedTSV::FocusedRow() const {
    return dynamic_cast<TTypoSizeValue*>(tvTypoSizes->GetFocusedObject());
}

QString TfrmAllowedTSV::ListCaption() const {
    return tvTypoSizes->model().headerData(colItemValue, Qt::Horizontal).toString();
}

void TfrmAllowedTSV::UpdateCaption() {
    if (detached_)
        return;
    const QString caption =
        Translate("Типоразмеры") + QStringLiteral(" (%1)").arg(tvTypoSizes->GetRecordCount());
    tvTypoSizes->model().setColumnCaption(colItemValue, caption);
}

// Re-reads the list and restores the focus: first to the given row, or if that is null or gone, to
// the position cut to the list. With position 4 and 4 rows left, min(4, 3) focuses index 3, the
// last row. A negative position or an empty list moves no focus.
void TfrmAllowedTSV::RefreshList(TTypoSizeValue* focus, int position) {
    tvTypoSizes->RefreshData();
    int index = focus ? tvTypoSizes->model().rowOf(focus) : -1;
    const int count = tvTypoSizes->GetRecordCount();
    if (index < 0 && position >= 0 && count > 0)
        index = std::min(position, count - 1);
    if (index >= 0)
        tvTypoSizes->FocusRecord(index);
    UpdateCaption();
    SyncLines();
}

// Moves the focused row into the handle of the lower chain. It also runs with nothing focused,
// passing null so that the lines of the former row do not stay. After Detach it does nothing,
// since focus changes can still arrive then.
void TfrmAllowedTSV::SyncLines() {
    if (detached_)
        return;
    if (rowHandle_)
        rowHandle_->setValue(FocusedRow());
    tvPropValue->RefreshData();
}

void TfrmAllowedTSV::ApplyFilter() {
    if (!rows_ || detached_)
        return;
    // Read before the expression changes, as the new list may no longer contain the row. If it
    // does not, RefreshList falls back to the first row.
    TTypoSizeValue* focused = FocusedRow();
    const QString text = Locator->Value();
    Locator->Active = pair_ && !text.isEmpty();
    // The text reaches the expression only as a variable.
    variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(text.toUpper()));
    // An empty text or a missing pair returns to the base expression; the order is appended in
    // both cases, so filtering does not change the sequence of the sizes.
    rows_->setExpression((Locator->Active ? Locator->Expression() : QString::fromLatin1(kBaseExpression)) +
                         QString::fromLatin1(kOrder));
    RefreshList(focused, 0);
}

// Changes the marks of all sizes of the sortament, those hidden by the filter included. With
// invert set, the value of `on` is not used.
void TfrmAllowedTSV::MarkAll(bool on, bool invert) {
    const QList<TTypoSizeValue*> all = AllRows();
    TTypoSizeValue* focused = FocusedRow();
    const int position = tvTypoSizes->GetFocusedRecordIndex();
    // The progress handler processes events during the loop, so the whole window is disabled until
    // the marks are done. The inner block ends the bar's binding before the window is enabled
    // again.
    setEnabled(false);
    {
        TBarBinding bar(this);
        TProgressIndicator& progress = ProgressIndicator();
        progress.Start(int(all.size()));
        int step = 0;
        for (TTypoSizeValue* row : all) {
            if (invert)
                row->InvertTmpFlag(tmpAllowedMark);
            else
                row->SetTmpFlag(tmpAllowedMark, on);
            progress.Step(++step);
        }
        progress.Finish();
    }
    setEnabled(true);
    // In the restricted view unmarked rows leave the list now: the focus stays on its row if that
    // is still there, otherwise at the same position.
    RefreshList(focused, position);
}

void TfrmAllowedTSV::ActionSelectAllExecute() {
    MarkAll(true, false);
}

void TfrmAllowedTSV::ActionUnselectAllExecute() {
    MarkAll(false, false);
}

void TfrmAllowedTSV::ActionInvertSelectionExecute() {
    MarkAll(false, true);
}

void TfrmAllowedTSV::ActionOnlyAllowedExecute() {
    if (!variables_)
        return;
    // The variable has to change before the refresh, since the list's condition reads it. Marks
    // are untouched: this switches only what is shown.
    variables_->setValue(QStringLiteral("varOnlyAllowed"),
                         osys::Value::boolean(ActionOnlyAllowed->isChecked()));
    RefreshList(FocusedRow(), tvTypoSizes->GetFocusedRecordIndex());
}

void TfrmAllowedTSV::erCheckBoxPropertiesChange() {
    // A tick while the previous one waits for its timer is ignored.
    if (tickPending_ || !editable_)
        return;
    TTypoSizeValue* row = FocusedRow();
    if (!row)
        return;
    // The flag changes at once, so OK pressed before the timer fires already counts this tick;
    // only the refresh of the list waits. The position is kept because the row itself may be gone
    // from the list by then.
    tickPending_ = true;
    tickPosition_ = tvTypoSizes->GetFocusedRecordIndex();
    row->InvertTmpFlag(tmpAllowedMark);
    tvTypoSizes->viewport()->update();
    TimerCheck->start();
}

void TfrmAllowedTSV::TimerCheckTimer() {
    // Cleared before the early return, or no further tick would be accepted while the full list is
    // shown. That list needs no refresh, as a row stays in it with or without a mark.
    tickPending_ = false;
    if (detached_ || !ActionOnlyAllowed->isChecked())
        return;
    // A row that lost its mark leaves the list; the focus stays at the position, or the last row.
    RefreshList(nullptr, tickPosition_);
}

// Stores the marks: first the instances on unmarked rows are deleted after consent, then the links
// of the pair are brought in line. A refusal returns before anything is changed and leaves the
// window open with its marks.
void TfrmAllowedTSV::btnOKClick() {
    if (!editable_ || !pair_ || pair_->isDeleted())
        return;
    // Unchanged marks are accepted straight away: no instance is examined and no link is written.
    if (SelectionHash() == boundHash_) {
        ok_ = true;
        done(QDialog::Accepted);
        return;
    }
    TBarBinding bar(this);
    TProgressIndicator& progress = ProgressIndicator();
    // The pair's instances on rows that are no longer allowed go, once the user agrees.
    QList<TSortamentEx*> doomed;
    {
        const TSortamentExList instances = pair_->GetSortamentEx();
        progress.Start(instances.Count());
        int step = 0;
        for (TSortamentEx* instance : instances) {
            // An instance without a size row counts as unmarked and is listed too.
            if (!instance->isDeleted() && !Marked(instance->GetTypoSizeValue()))
                doomed << instance;
            progress.Step(++step);
        }
        progress.Finish();
    }
    if (!doomed.isEmpty()) {
        if (!CanDeleteSortamentExList(doomed))
            return;
        progress.Start(int(doomed.size()));
        int step = 0;
        // Deletes from the last to the first and tests each again, since an instance may already
        // be gone when its turn comes.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            if (!(*it)->isDeleted())
                (*it)->deleteObject();
            progress.Step(++step);
        }
        progress.Finish();
    }
    const QList<TTypoSizeValue*> all = AllRows();
    // The next loop processes events at each step, so the controls and actions that could alter
    // marks or the list are disabled while the links are written.
    for (QWidget* w : {static_cast<QWidget*>(pnButtons), static_cast<QWidget*>(Locator),
                       static_cast<QWidget*>(tvTypoSizes), static_cast<QWidget*>(tvPropValue)})
        w->setEnabled(false);
    for (QAction* a : {ActionSelectAll, ActionUnselectAll, ActionInvertSelection, ActionOnlyAllowed})
        a->setEnabled(false);
    ProgressBar->setEnabled(true);
    {
        progress.Start(int(all.size()));
        int step = 0;
        // The pair stores the sizes that are not allowed, the reverse of the marks. A marked size
        // in this list loses its link, an unmarked size outside it is added, and the two other
        // combinations are already right. So marking "10" and unmarking "20" removes the link of
        // "10" and adds "20".
        TTypoSizeValueList notAllowed = pair_->GetTypoSizeValue();
        for (TTypoSizeValue* row : all) {
            const bool listed = notAllowed.Includes(row);
            if (Marked(row) && listed) {
                for (TSortamentMaterialTypoSizeValue* link : pair_->GetSortamentMaterialTypoSizeValue())
                    if (link->GetTypoSizeValue() == row) {
                        // The loop is left right after the deletion, so the collection is not
                        // walked further once one of its members is gone.
                        link->deleteObject();
                        break;
                    }
            } else if (!Marked(row) && !listed) {
                notAllowed.Add(row);
            }
            progress.Step(++step);
        }
        progress.Finish();
    }
    for (QWidget* w : {static_cast<QWidget*>(pnButtons), static_cast<QWidget*>(Locator),
                       static_cast<QWidget*>(tvTypoSizes), static_cast<QWidget*>(tvPropValue)})
        w->setEnabled(true);
    // Gives the three bulk actions and OK the state that belongs to the mode; ActionOnlyAllowed is
    // not covered by SetEditable and is enabled separately.
    SetEditable(editable_);
    ActionOnlyAllowed->setEnabled(true);
    // Set before done, so CanClose lets the window go without a question although the marks still
    // differ from the bound hash.
    ok_ = true;
    done(QDialog::Accepted);
}

// Asks only when an editable window has marks that differ from those at binding and OK has not
// gone through; otherwise it agrees silently.
bool TfrmAllowedTSV::CanClose() {
    if (ok_ || !editable_ || SelectionHash() == boundHash_)
        return true;
    return ConfirmDiscardDlg(LocalizeString(QStringLiteral("Отказываетесь от внесенных изменений?")));
}

// Cuts the window off from the data, once; a second call returns at once, so both done and the
// destructor can call it. detached_ is set first because unbinding the grid can still send
// signals, and the methods that would answer them test it. The timer is stopped so that a pending
// tick does not refresh an unbound list.
void TfrmAllowedTSV::Detach() {
    if (detached_)
        return;
    detached_ = true;
    TimerCheck->stop();
    disconnect(&tvTypoSizes->model(), nullptr, this, nullptr);
    tvTypoSizes->SetBoldHandle(nullptr);
    if (rows_)
        rows_->setEnabled(false);
}

// OK, Cancel and Escape end here. Any result but Accepted must pass CanClose, and a refusal keeps
// the window open. closing_ turns away a nested call made while the dialog is being finished.
void TfrmAllowedTSV::done(int result) {
    if (closing_)
        return;
    if (result != QDialog::Accepted && !CanClose())
        return;
    closing_ = true;
    Detach();
    QDialog::done(result);
    closing_ = false;
}

void TfrmAllowedTSV::closeEvent(QCloseEvent* event) {
    if (!ok_ && !CanClose()) {
        event->ignore();
        return;
    }
    TObjectSpaceForm::closeEvent(event);
}

// A null or deleted pair answers Rejected without a window. In view mode, or when no space is
// found, no undo step is opened and the window simply runs.
int ShowAllowedTSV(TSortamentMaterial* pair, bool editable) {
    if (!pair || pair->isDeleted())
        return QDialog::Rejected;
    TObjectSpace* space = FindObjectSpace(&pair->space());
    TUndoManager* undo = editable && space ? space->UndoManager() : nullptr;
    // Opened before the window exists, so everything btnOKClick deletes or adds falls into one
    // step that can be taken back as a whole.
    if (undo)
        undo->BeginChanges();
    int result = QDialog::Rejected;
    try {
        TfrmAllowedTSV form(space);
        form.SetSortamentMaterial(pair);
        form.SetEditable(editable);
        result = form.exec();
    } catch (...) {
        // An error while the window is built or runs must not leave the step open; it is cancelled
        // and the error goes on to the caller.
        if (undo)
            undo->CancelChanges();
        throw;
    }
    // The window is already destroyed here, as its scope ended with the try block, so no grid is
    // bound while the changes are committed or taken back.
    if (undo) {
        if (result == QDialog::Accepted)
            undo->CommitChanges();
        else
            undo->CancelChanges();
    }
    return result;
}

// ---- The instances of a pair ----

TfrmCanDeleteSortamentMaterial::TfrmCanDeleteSortamentMaterial(TObjectSpace* space, TSortamentMaterial* pair,
                                                               QWidget* parent)
    : TObjectSpaceForm(parent) {
    ObjectSpace = space;
    setObjectName(QStringLiteral("frmCanDeleteSortamentMaterial"));
    SetHelpContext(37);
    setWindowTitle(LocalizeString(QStringLiteral("Удаление объекта")));
    auto* layout = new QVBoxLayout(this);
    pnBar = new QLabel(LocalizeString(QStringLiteral("Удаляемые экземпляры сортаментов")), this);
    pnBar->setObjectName(QStringLiteral("pnBar"));
    layout->addWidget(pnBar);
    tvSortamentEx = new TcxBoldGridTableView(this);
    tvSortamentEx->setObjectName(QStringLiteral("tvSortamentEx"));
    tvSortamentEx->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSortamentEx->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSortamentEx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSortamentEx->AddColumn(QStringLiteral("name"), LocalizeString(QStringLiteral("Наименование")));
    tvSortamentEx->AddColumn(QStringLiteral("persistentCode"), LocalizeString(QStringLiteral("Код")));
    tvSortamentEx->horizontalHeader()->setStretchLastSection(true);
    KeepColumnsFitToTexts(tvSortamentEx);
    layout->addWidget(tvSortamentEx, 1);
    auto* buttons = new QHBoxLayout;
    auto* btnInform = new QPushButton(LocalizeString(QStringLiteral("Подробнее...")), this);
    btnInform->setObjectName(QStringLiteral("btnInform"));
    buttons->addWidget(btnInform);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    ActionInform = new QAction(LocalizeString(QStringLiteral("Подробнее...")), this);
    ActionInform->setObjectName(QStringLiteral("ActionInform"));
    addAction(ActionInform);
    ConnectGuarded(btnInform, &QPushButton::clicked, ActionInform, &QAction::trigger);
    // Button and double click both go through this action, which shows the details of the focused
    // instance and does nothing when none is focused.
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* focused = tvSortamentEx->GetFocusedObject())
            ShowObjectInfo(focused);
    });
    connect(tvSortamentEx, &QAbstractItemView::doubleClicked, ActionInform, &QAction::trigger);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        pairHandle_ = std::make_unique<osys::ReferenceHandle>(
            system_.get(), QString::fromUtf8(TSortamentMaterial::ClassName));
        pairHandle_->setValue(pair);
        list_ = std::make_unique<osys::ListHandle>(pairHandle_.get(),
                                                   QStringLiteral("sortamentEx->orderby(name)"));
        tvSortamentEx->SetBoldHandle(list_.get());
        // The grid is filled before its record count is read, so that the first instance can be
        // focused; an empty list gets no focus.
        tvSortamentEx->RefreshData();
        if (tvSortamentEx->GetRecordCount() > 0)
            tvSortamentEx->FocusRecord(0);
    }
    resize(420, 320);
}

TfrmCanDeleteSortamentMaterial::~TfrmCanDeleteSortamentMaterial() {
    // The list handle is a member and dies before the grid, which the base class deletes, so the
    // grid has to release it here.
    tvSortamentEx->SetBoldHandle(nullptr);
}

// True only when the user confirms with OK; the deletion itself is left to the caller. A null or
// deleted pair gives false without a question, while a pair with no instances still opens the
// window, with an empty list.
bool CanDeleteSortamentMaterial(TSortamentMaterial* pair) {
    if (!pair || pair->isDeleted())
        return false;
    TfrmCanDeleteSortamentMaterial form(FindObjectSpace(&pair->space()), pair);
    return form.exec() == QDialog::Accepted;
}
