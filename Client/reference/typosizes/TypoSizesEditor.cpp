/*
 * Runs the modal table editor of a sortament's rows: a filtered grid of rows on the left and the
 * lines of the focused row on the right. SyncLines carries the focused row from the first grid to
 * the second, and RowsExpression turns the filter box and the difference filter into the
 * expression the row list evaluates. The caller must use SetSortament, then Start, which opens an
 * undo block and a journal level, and then exec. Commands change the model inside that block, and
 * the row dialog nests a block of its own. Closing goes through done, CanClose and Finish, where
 * the block and the level are either completed or taken back.
 */
#include "Client/reference/typosizes/TypoSizesEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/WeakObjectList.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/TypoSizeEntry.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/reference/typosizes/GroupOperation.h"
#include "Client/reference/typosizes/TypoSizeLines.h"
#include "Client/reference/typosizes/TypoSizeValueEditor.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditString.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The second text is appended to the first, or to the filter's own expression, so it has to begin
// with the arrow. Together they read "typoSizeValue->orderby(itemOrder)->select(hidden <>
// itemValue)".
const char* const kRowsExpression = "typoSizeValue->orderby(itemOrder)";
const char* const kDifferentRows = "->select(hidden <> itemValue)";

// The pattern's "%s" replaced by the value once; a "%s" inside the value stays text.
QString Substitute(const QString& pattern, const QString& value) {
    // In "a %s b" the mark is at 2, so the result is "a ", the value, and the text from position 4
    // on. A pattern without the mark comes back unchanged.
    const qsizetype at = pattern.indexOf(QStringLiteral("%s"));
    return at < 0 ? pattern : pattern.left(at) + value + pattern.mid(at + 2);
}

// A menu entry shows a name as typed: "&" is no mnemonic there.
QString MenuText(const QString& name) {
    // Works on a copy because replace() changes the string in place. "R&D" becomes "R&&D", which
    // the menu shows as "R&D".
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// Two chains of handles feed the two grids: the sortament handle drives the row list and the row
// handle drives the line list, so setting the root of a chain moves its list. BuildWindow must
// come before BuildActions, which connects the buttons, the timer and the grids made there.
TfrmSortamentTypoSizes::TfrmSortamentTypoSizes(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    ObjectSpace = space;
    setObjectName(QStringLiteral("frmSortamentTypoSizes"));
    setWindowTitle(LocalizeString(QStringLiteral("Редактор типоразмеров")));
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // The filter variable is given a value at once, so it is defined before ApplyFilter first
        // sets it.
        variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(QString()));
        variables_->setValue(QStringLiteral("varExtended"), osys::Value::boolean(false));
        variables_->setValue(QStringLiteral("varAuxiliary"), osys::Value::string(AuxiliaryLineName()));
        sortamentHandle_ =
            std::make_unique<osys::ReferenceHandle>(system_.get(), QString::fromUtf8(TSortament::ClassName));
        rows_ = std::make_unique<osys::ListHandle>(sortamentHandle_.get(),
                                                   QString::fromLatin1(kRowsExpression), variables_.get());
        rowHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(),
                                                             QString::fromUtf8(TTypoSizeValue::ClassName));
        lines_ = std::make_unique<osys::ListHandle>(
            rowHandle_.get(), QString::fromLatin1(kTypoSizeLinesExpression), variables_.get());
    }
    BuildWindow();
    BuildActions();
}

// As members, the handles and variables die before the child widgets do, so the grids are detached
// here. The focus connection is cut first, because its slot runs UpdateActions, which reads
// widgets and actions that are about to go.
TfrmSortamentTypoSizes::~TfrmSortamentTypoSizes() {
    // A window that goes without closing (an error on the way) ends its block as a cancel does.
    if (!finished_)
        Finish();
    // The focus moves while the widgets go; the handles and variables the columns read go first.
    disconnect(focusWatch_);
    tvTypoSizes->SetBoldHandle(nullptr);
    tvPropValue->SetBoldHandle(nullptr);
    // This grid's columns were built with variables_, so they have to be removed while it still
    // exists. The columns of the row grid were added without it.
    tvPropValue->model().removeColumns();
}

void TfrmSortamentTypoSizes::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    auto* rowsPanel = new QWidget(Splitter);
    rowsPanel->setObjectName(QStringLiteral("pnTypoSizes"));
    auto* rowsLayout = new QVBoxLayout(rowsPanel);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    Locator = AddTypoSizeFilter(rowsPanel, rowsLayout, QString::fromLatin1(kRowsExpression));
    // Typing and an explicit search lead to the same handler. It reads ActionFilter through
    // RowsExpression, so it must not fire before BuildActions has run.
    Locator->OnValueChange = [this](TkxLocator*) { ShowErrorsOf([this] { ApplyFilter(); }); };
    Locator->OnSearch = Locator->OnValueChange;
    BandCaption = new QLabel(LocalizeString(QStringLiteral("Типоразмеры")), rowsPanel);
    BandCaption->setObjectName(QStringLiteral("BandCaption"));
    BandCaption->setAlignment(Qt::AlignCenter);
    BandCaption->setFrameShape(QFrame::StyledPanel);
    rowsLayout->addWidget(BandCaption);
    tvTypoSizes = new TcxBoldGridTableView(rowsPanel);
    tvTypoSizes->setObjectName(QStringLiteral("tvTypoSizes"));
    tvTypoSizes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvTypoSizes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvTypoSizes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTypoSizes->verticalHeader()->hide();
    const int designation = tvTypoSizes->AddColumn(QStringLiteral("itemValue"),
                                                   LocalizeString(QStringLiteral("Обозначение по шаблону")));
    hiddenColumn_ = tvTypoSizes->AddColumn(QStringLiteral("hidden"),
                                           LocalizeString(QStringLiteral("Унаследованное обозначение")));
    tvTypoSizes->SetBoldHandle(rows_.get());
    // The second column and the header belong to the extended mode; ActionExtendedExecute shows
    // and hides them together.
    tvTypoSizes->setColumnHidden(hiddenColumn_, true);
    tvTypoSizes->horizontalHeader()->setVisible(false);
    tvTypoSizes->horizontalHeader()->setStretchLastSection(true);
    tvTypoSizes->setColumnWidth(designation, 170);
    // Focusing a row keeps the designations in view rather than scrolling sideways.
    tvTypoSizes->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tvTypoSizes->setAutoScroll(false);
    rowsLayout->addWidget(tvTypoSizes, 1);

    tvPropValue = new TcxBoldGridTableView(Splitter);
    tvPropValue->setObjectName(QStringLiteral("tvPropValue"));
    tvPropValue->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvPropValue->setSelectionMode(QAbstractItemView::SingleSelection);
    tvPropValue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPropValue->verticalHeader()->hide();
    const TTypoSizeLineColumns columns = AddTypoSizeLineColumns(tvPropValue, variables_.get(), false);
    tvPropValue->setColumnWidth(columns.Name, 160);
    tvPropValue->setColumnWidth(columns.Value, 150);
    tvPropValue->horizontalHeader()->setStretchLastSection(true);
    tvPropValue->SetBoldHandle(lines_.get());
    Splitter->addWidget(rowsPanel);
    Splitter->addWidget(tvPropValue);
    // Extra width goes to the lines when the window grows, and the row list keeps its size.
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    auto* buttons = new QHBoxLayout;
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    buttons->addWidget(ProgressBar, 1);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnExit = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    // Puts a delay of 300 ms between a double click and the edit it asks for. Being single-shot,
    // it opens one dialog per start, and another double click within that time just starts it
    // again.
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setSingleShot(true);
    TimerUpdate->setInterval(300);

    // Each grid takes the font of its own configuration page. Without a space or a configuration
    // both keep the default.
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        TFontManagedPage* rows = config->EnsureFontManagedPage(10);
        SetGridViewFont(tvTypoSizes, rows->GetFont(), ColorToQColor(TColor(rows->GetFontColor())));
        TFontManagedPage* lines = config->EnsureFontManagedPage(11);
        SetGridViewFont(tvPropValue, lines->GetFont(), ColorToQColor(TColor(lines->GetFontColor())));
    }
    resize(820, 480);
    // The two panes add up to 820, the window width set just above.
    Splitter->setSizes({360, 460});
}

void TfrmSortamentTypoSizes::BuildActions() {
    auto make = [this](const char* name, const QString& caption) {
        auto* action = new QAction(LocalizeString(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        return action;
    };
    ActionInsert = make("ActionInsert", QStringLiteral("Добавить..."));
    ActionInsert->setShortcut(QKeySequence(Qt::Key_Insert));
    ActionUpdate = make("ActionUpdate", QStringLiteral("Изменить..."));
    ActionUpdate->setShortcut(QKeySequence(Qt::Key_F4));
    ActionDelete = make("ActionDelete", QStringLiteral("Удалить"));
    ActionDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionShowField = make("ActionShowField", QStringLiteral("Показать поле"));
    ActionHideField = make("ActionHideField", QStringLiteral("Скрыть поле"));
    ActionPrefix = make("ActionPrefix", QStringLiteral("Префикс..."));
    ActionSuffix = make("ActionSuffix", QStringLiteral("Суффикс..."));
    ActionExtended = make("ActionExtended", QStringLiteral("Расширенный режим"));
    ActionExtended->setCheckable(true);
    ActionFilter = make("ActionFilter", QStringLiteral("Показать отличающиеся"));
    ActionFilter->setCheckable(true);
    ActionDesignationPattern = make("ActionDesignationPattern", QStringLiteral("Шаблон обозначения"));

    // The array must follow the order of the gok constants, because kind indexes both it and
    // groupMenus_. UpdateActions holds the same array and has to change together with this one.
    QAction* groupActions[4] = {ActionPrefix, ActionSuffix, ActionShowField, ActionHideField};
    for (int kind = gokPrefix; kind <= gokHide; ++kind) {
        groupMenus_[kind] = new QMenu(this);
        groupMenus_[kind]->setObjectName(groupActions[kind]->objectName() + QStringLiteral("Menu"));
        groupActions[kind]->setMenu(groupMenus_[kind]);
    }

    ToolBar->addAction(ActionInsert);
    ToolBar->addAction(ActionUpdate);
    ToolBar->addAction(ActionDelete);
    ToolBar->addSeparator();
    for (QAction* action : {ActionShowField, ActionHideField, ActionPrefix, ActionSuffix}) {
        ToolBar->addAction(action);
        // These four actions have no handler of their own; the work hangs on their menu entries,
        // so a click has to open the menu at once.
        if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    ToolBar->addSeparator();
    ToolBar->addAction(ActionExtended);
    ToolBar->addAction(ActionFilter);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionDesignationPattern);

    ConnectGuarded(ActionInsert, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionInsertExecute(); }); });
    ConnectGuarded(ActionUpdate, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionUpdateExecute(); }); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionDeleteExecute(); }); });
    ConnectGuarded(ActionFilter, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionFilterExecute(); }); });
    ConnectGuarded(ActionExtended, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionExtendedExecute(); }); });
    ConnectGuarded(ActionDesignationPattern, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { ActionDesignationPatternExecute(); }); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { ShowErrorsOf([this] { btnOKClick(); }); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(TimerUpdate, &QTimer::timeout, this, &TfrmSortamentTypoSizes::TimerUpdateTimer);
    // A double click edits the row once the click has settled, so the row it hit is the focused one.
    connect(tvTypoSizes, &QAbstractItemView::doubleClicked, TimerUpdate, qOverload<>(&QTimer::start));
    // A double click on a line edits the whole focused row, just as one in the row list does.
    connect(tvPropValue, &QAbstractItemView::doubleClicked, TimerUpdate, qOverload<>(&QTimer::start));
    // Covers focus moves made by the user in the grid. Methods that move the focus themselves also
    // call SyncLines and UpdateActions, so they do not depend on this signal.
    connect(tvTypoSizes, &GridTableView::focusedRecordChanged, this, [this](int) {
        SyncLines();
        UpdateActions();
    });
    // "Удалить" follows whether the filter box has the focus.
    focusWatch_ = ConnectFocusFollower(this, [this](QWidget*, QWidget*) { UpdateActions(); });
}

// Loads a sortament into the window and must run before Start, which reads sortament_ and
// editable_. It may be null, in which case the filter box is disabled and the filter is inactive.
void TfrmSortamentTypoSizes::SetSortament(TSortament* sortament, bool editable) {
    sortament_ = sortament;
    editable_ = editable;
    ok_ = false;
    CursorManager().PushSQLWait();
    // The destructor restores the cursor however the method ends, also when a query throws.
    struct Pop {
        ~Pop() { CursorManager().Pop(); }
    } pop;
    Locator->setEnabled(sortament != nullptr);
    // The root handle is set before ApplyFilter, which refreshes the row list hanging on it.
    if (sortamentHandle_)
        sortamentHandle_->setValue(sortament);
    ApplyFilter();
    if (tvTypoSizes->GetRecordCount() > 0) {
        tvTypoSizes->FocusRecord(0);
        SyncLines();
    }
    // The menu entries come from the sortament's own definitions, so they are made anew for each
    // one.
    RebuildGroupMenus();
    UpdateActions();
}

// A null row, or one the current filter leaves out, changes nothing. The old selection is cleared
// first, because deletion and the group operations work on the selected rows and would otherwise
// include rows picked earlier.
void TfrmSortamentTypoSizes::FocusTypoSize(TTypoSizeValue* row) {
    const int index = row ? tvTypoSizes->model().rowOf(row) : -1;
    if (index < 0)
        return;
    tvTypoSizes->ClearSelection();
    tvTypoSizes->FocusRecord(index);
    SyncLines();
    UpdateActions();
}

// A read-only window opens neither the block nor the level; its flags stay false and Finish then
// has nothing to close.
void TfrmSortamentTypoSizes::Start() {
    if (!editable_ || !ObjectSpace || !sortament_)
        return;
    TUndoManager* undo = ObjectSpace->UndoManager();
    undo->BeginChanges();
    // Each flag is set right after its own step succeeded. If the journal throws below, the
    // destructor still sees an open undo block and cancels it.
    undoOpen_ = true;
    TEventJournalManager* journal = ObjectSpace->JournalManager();
    // A sortament class with a listener of its own gets a level that carries it; other classes get
    // a plain level.
    if (const TUpdatesListenerClass* listener = UpdatesListenerClassFor(sortament_->classInfo()))
        journal->PushWithListener(listener, sortament_, true, false);
    else
        journal->PushLevel();
    levelOpen_ = true;
    journal->ActivateLevel();
}

// Answers the rows the grid shows, so a filter shortens the list. Use the sortament itself where
// all rows matter, as btnOKClick does.
QList<TTypoSizeValue*> TfrmSortamentTypoSizes::Rows() const {
    QList<TTypoSizeValue*> rows;
    for (int i = 0; i < tvTypoSizes->GetRecordCount(); ++i)
        if (auto* row = dynamic_cast<TTypoSizeValue*>(tvTypoSizes->GetObject(i)))
            rows << row;
    return rows;
}

QList<osys::Object*> TfrmSortamentTypoSizes::Lines() const {
    QList<osys::Object*> lines;
    for (int i = 0; i < tvPropValue->GetRecordCount(); ++i)
        lines << tvPropValue->GetObject(i);
    return lines;
}

TTypoSizeValue* TfrmSortamentTypoSizes::FocusedRow() const {
    return dynamic_cast<TTypoSizeValue*>(tvTypoSizes->GetFocusedObject());
}

// The selection can hold several rows, while FocusedRow answers one. Deletion and the group
// operations use this list; the row dialog uses the focused row.
QList<TTypoSizeValue*> TfrmSortamentTypoSizes::SelectedRows() const {
    QList<osys::Object*> objects;
    tvTypoSizes->GetSelectedObjects(objects);
    QList<TTypoSizeValue*> rows;
    for (osys::Object* object : objects)
        if (auto* row = dynamic_cast<TTypoSizeValue*>(object))
            rows << row;
    return rows;
}

// The two filters combine: the filter box chooses the base expression and the difference filter
// narrows it further. Locator->Active has to be up to date before the call, which ApplyFilter sees
// to.
QString TfrmSortamentTypoSizes::RowsExpression() const {
    QString expression = Locator->Active ? Locator->Expression() : QString::fromLatin1(kRowsExpression);
    if (ActionFilter->isChecked())
        expression += QString::fromLatin1(kDifferentRows);
    return expression;
}

// The order matters: the focused row is remembered, the variable and the filter state are set, and
// the expression is replaced before the refresh reads the rows again. The focus then returns to
// the same row if it is still listed and otherwise goes to the first one.
void TfrmSortamentTypoSizes::ApplyFilter() {
    TTypoSizeValue* focused = FocusedRow();
    const QString text = Locator->Value();
    Locator->Active = sortament_ && !text.isEmpty();
    // The text reaches the expression only as a variable.
    if (variables_)
        variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(text.toUpper()));
    if (rows_)
        rows_->setExpression(RowsExpression());
    tvTypoSizes->RefreshData();
    const int index = focused ? tvTypoSizes->model().rowOf(focused) : -1;
    tvTypoSizes->ClearSelection();
    if (index >= 0)
        tvTypoSizes->FocusRecord(index);
    else if (tvTypoSizes->GetRecordCount() > 0)
        tvTypoSizes->FocusRecord(0);
    SyncLines();
    UpdateActions();
}

// Makes the right grid follow the left one. With no focused row the handle gets null and the lines
// have no row to come from. The first line is focused when no line is selected.
void TfrmSortamentTypoSizes::SyncLines() {
    if (rowHandle_)
        rowHandle_->setValue(FocusedRow());
    tvPropValue->RefreshData();
    if (tvPropValue->GetRecordCount() > 0 && tvPropValue->GetSelectedRecordCount() == 0)
        tvPropValue->FocusRecord(0);
}

// Reads the rows again after a change to the model, keeping the expression as it is. Unlike
// ApplyFilter it does not clear the selection, and it goes to the first row just when no row has
// the focus after the refresh.
void TfrmSortamentTypoSizes::RefreshView() {
    TTypoSizeValue* focused = FocusedRow();
    tvTypoSizes->RefreshData();
    const int index = focused ? tvTypoSizes->model().rowOf(focused) : -1;
    if (index >= 0)
        tvTypoSizes->FocusRecord(index);
    else if (tvTypoSizes->GetRecordCount() > 0 && !FocusedRow())
        tvTypoSizes->FocusRecord(0);
    SyncLines();
    tvTypoSizes->viewport()->update();
    tvPropValue->viewport()->update();
    UpdateActions();
}

void TfrmSortamentTypoSizes::UpdateActions() {
    const bool extended = ActionExtended->isChecked();
    const bool rowFocused = FocusedRow() != nullptr;
    // While the filter box has the focus, Ctrl+Delete belongs to the text being typed and must not
    // delete rows. The edit command follows the same condition; inserting does not.
    const bool canDelete = editable_ && rowFocused && !Locator->Focused();
    ActionInsert->setVisible(editable_);
    ActionInsert->setEnabled(editable_ && sortament_);
    ActionUpdate->setVisible(editable_);
    ActionUpdate->setEnabled(canDelete);
    ActionDelete->setVisible(editable_);
    ActionDelete->setEnabled(canDelete);
    QAction* groupActions[4] = {ActionPrefix, ActionSuffix, ActionShowField, ActionHideField};
    for (int kind = gokPrefix; kind <= gokHide; ++kind) {
        groupActions[kind]->setVisible(editable_ && extended);
        // A group command without menu entries would open an empty menu, so it is disabled. For
        // this reason RebuildGroupMenus ends by calling UpdateActions.
        groupActions[kind]->setEnabled(editable_ && !groupMenus_[kind]->actions().isEmpty());
    }
    ActionFilter->setVisible(extended);
    btnOK->setVisible(editable_);
    // Counts the records shown, so a filter that matches no row disables OK as well.
    btnOK->setEnabled(tvTypoSizes->GetRecordCount() > 0);
    // With changes at stake the button offers to cancel; in a read-only window it just closes.
    btnExit->setText(LocalizeString(editable_ ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть")));
}

void TfrmSortamentTypoSizes::RebuildGroupMenus() {
    for (int kind = gokPrefix; kind <= gokHide; ++kind) {
        QMenu* menu = groupMenus_[kind];
        // Clearing deletes the entries the menu owns, and with them the connections that hold the
        // old definition pointers. The menus are rebuilt after the pattern changed, too.
        menu->clear();
        for (TPropDef* def : GroupOperationDefinitions(sortament_, kind)) {
            QAction* entry = menu->addAction(MenuText(def->GetName()));
            ConnectGuarded(entry, &QAction::triggered, this, [this, kind, def] {
                ShowErrorsOf([this, kind, def] { GroupOperationExecute(kind, def); });
            });
        }
        // The auxiliary text has no definition, so its entry passes null, which
        // GroupOperationExecute takes to mean that line.
        if (GroupOperationOffersAuxiliary(sortament_, kind)) {
            menu->addSeparator();
            QAction* entry = menu->addAction(MenuText(AuxiliaryLineName()));
            ConnectGuarded(entry, &QAction::triggered, this, [this, kind] {
                ShowErrorsOf([this, kind] { GroupOperationExecute(kind, nullptr); });
            });
        }
    }
    UpdateActions();
}

void TfrmSortamentTypoSizes::ActionInsertExecute() {
    if (!editable_ || !sortament_)
        return;
    bool continuous = true;
    TTypoSizeValue* row = nullptr;
    // A new dialog is made for each row, since one dialog object serves a single run. If two rows
    // are accepted with the box checked and the third dialog is closed, that dialog drops its row
    // and unchecks the box, so the loop ends after three dialogs with two rows added.
    do {
        std::unique_ptr<TfrmTypoSizeValueEditor> editor =
            CreateTypoSizeValueEditor(ObjectSpace, sortament_, ActionExtended->isChecked());
        row = editor->EnterTypoSizes(continuous);
        if (row) {
            RefreshView();
            // Brings the new row into focus before the next dialog opens; it does nothing if the
            // current filter leaves that row out.
            FocusTypoSize(row);
        }
    } while (row && continuous);
    tvTypoSizes->setFocus();
    RefreshView();
}

void TfrmSortamentTypoSizes::ActionUpdateExecute() {
    TTypoSizeValue* row = FocusedRow();
    if (!ActionUpdate->isEnabled() || !row)
        return;
    std::unique_ptr<TfrmTypoSizeValueEditor> editor =
        CreateTypoSizeValueEditor(ObjectSpace, sortament_, ActionExtended->isChecked());
    editor->EditTypoSize(row);
    // The dialog goes before the refresh, so its handles no longer follow the row when the grids
    // are read again. The result of the edit is not needed: the view is refreshed after a cancel
    // as well.
    editor.reset();
    RefreshView();
    // The row is looked at again because it may have been deleted in the meantime.
    if (!row->isDeleted())
        FocusTypoSize(row);
}

void TfrmSortamentTypoSizes::ActionDeleteExecute() {
    if (!ActionDelete->isEnabled())
        return;
    const QList<TTypoSizeValue*> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // Instances that would go with the rows are gathered first, since they decide the wording of
    // the question. An instance reached from two rows is listed once.
    QList<osys::Object*> instances;
    ShowWaitForm(LocalizeString(QStringLiteral("Получение данных...")), this);
    try {
        for (TTypoSizeValue* row : rows)
            for (TSortamentEx* instance : row->GetSortamentEx())
                if (!instances.contains(instance))
                    instances << instance;
    } catch (...) {
        // The wait window has to go on the error path as well, before the exception travels on.
        HideWaitForm();
        throw;
    }
    HideWaitForm();
    QString question;
    // There are four wordings: one row or several, with or without instances. One row is named by
    // its designation, put in by Substitute so that a "%s" in it stays text; three rows read "(3
    // шт.)".
    if (rows.size() == 1) {
        question = Substitute(
            LocalizeString(instances.isEmpty()
                               ? QStringLiteral("Удалить типоразмер: \"%s\"?")
                               : QStringLiteral("Удаление типоразмера приведет к удалению "
                                                "экземпляров сортамента.\nУдалить типоразмер: \"%s\"?")),
            rows.front()->GetItemValue());
    } else {
        question =
            LocalizeString(instances.isEmpty()
                               ? QStringLiteral("Удалить выбранные типоразмеры (%d шт.)?")
                               : QStringLiteral("Удаление типоразмеров приведет к удалению экземпляров "
                                                "сортамента.\nУдалить выбранные типоразмеры (%d шт.)?"))
                .replace(QStringLiteral("%d"), QString::number(rows.size()));
    }
    // The user is asked first, and CanDeleteTypoSizes runs after a yes. Nothing has been changed
    // up to this point.
    if (!ConfirmDlg(question) || !CanDeleteTypoSizes(rows))
        return;
    DeleteRows(rows, instances);
    RefreshView();
    tvTypoSizes->ClearSelection();
    tvTypoSizes->setFocus();
}

// Deletes the instances before the rows they were collected from, each list from its end. The
// deletions happen inside the window's undo block, so cancelling the window takes them back.
void TfrmSortamentTypoSizes::DeleteRows(const QList<TTypoSizeValue*>& rows,
                                        const QList<osys::Object*>& instances) {
    // Held weakly: an object an earlier deletion of this run took along is passed over.
    TWeakObjectList doomed;
    for (osys::Object* instance : instances)
        doomed.Add(instance);
    const int instanceCount = doomed.Count();
    TWeakObjectList doomedRows;
    for (TTypoSizeValue* row : rows)
        doomedRows.Add(row);
    // One step for each object: four instances and two rows give a range of 0 to 6. Objects found
    // already gone are counted too, so the bar reaches its end.
    ProgressBar->setRange(0, instanceCount + doomedRows.Count());
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    // Hides the bar on leaving the method, also when a deletion throws.
    struct Hide {
        QProgressBar* bar;
        ~Hide() { bar->setVisible(false); }
    } hide{ProgressBar};
    int done = 0;
    auto step = [&] {
        ProgressBar->setValue(++done);
        // Lets the bar repaint while user input is held back, so no click or key can start another
        // command in the middle of the deletion.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    for (int i = instanceCount - 1; i >= 0; --i) {
        if (osys::Object* instance = doomed.Alive(i))
            instance->deleteObject();
        step();
    }
    for (int i = doomedRows.Count() - 1; i >= 0; --i) {
        if (osys::Object* row = doomedRows.Alive(i))
            row->deleteObject();
        step();
    }
}

// The action is checkable and has already changed state when this runs; RowsExpression reads the
// new state.
void TfrmSortamentTypoSizes::ActionFilterExecute() {
    ApplyFilter();
}

void TfrmSortamentTypoSizes::ActionExtendedExecute() {
    const bool extended = ActionExtended->isChecked();
    if (variables_)
        variables_->setValue(QStringLiteral("varExtended"), osys::Value::boolean(extended));
    tvTypoSizes->horizontalHeader()->setVisible(extended);
    tvTypoSizes->setColumnHidden(hiddenColumn_, !extended);
    // The difference filter's action is visible in extended mode alone, so leaving the mode
    // switches it off; otherwise rows would stay hidden with no button to bring them back.
    // setChecked() does not emit triggered, hence the direct call to ApplyFilter.
    if (!extended && ActionFilter->isChecked()) {
        ActionFilter->setChecked(false);
        ApplyFilter();
    }
    // The lines are read again under the new value of varExtended, also when the filter did not
    // change.
    SyncLines();
    UpdateActions();
}

// Applies one operation to the selected rows, with a null def standing for the auxiliary text. The
// range check on kind matters because the value travels through the menu connections as a plain
// int.
void TfrmSortamentTypoSizes::GroupOperationExecute(int kind, TPropDef* def) {
    if (!editable_ || !sortament_ || kind < gokPrefix || kind > gokHide)
        return;
    const QList<TTypoSizeValue*> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QString text;
    // Prefix and suffix need a text, and a cancelled input ends the command before any row is
    // touched. Show and hide go on with an empty text.
    if (kind == gokPrefix || kind == gokSuffix) {
        const QString name = def ? def->GetName() : AuxiliaryLineName();
        const QString caption =
            Substitute(LocalizeString(kind == gokPrefix ? QStringLiteral("Префикс для \"%s\"")
                                                        : QStringLiteral("Суффикс для \"%s\"")),
                       name);
        if (!ExecuteEditString(caption, kind, text, 50))
            return;
    }
    TGroupOperationIndicator job(sortament_, def, rows, text);
    ExecuteIndicator(job, kind);
    // The view is refreshed before the failures are reported, so the user reads the message with
    // the new state of the rows behind it.
    RefreshView();
    if (job.FailedCount() > 0)
        ShowError(GroupOperationFailureText(job.FailedCount()));
    tvTypoSizes->ClearSelection();
}

// Opens the pattern dialog and brings the rows in line with the result. A sortament without a
// pattern gets one in an editable window; a read-only window then does nothing.
void TfrmSortamentTypoSizes::ActionDesignationPatternExecute() {
    if (!sortament_)
        return;
    // A read-only window changes nothing, so it makes no pattern either.
    TDesignationPattern* pattern =
        editable_ ? EnsureDesignationPattern(sortament_) : sortament_->GetDesignationPattern();
    if (!pattern)
        return;
    const auto& show = ClientServices().ShowDesignationPatternEditor;
    bool changed = false;
    tvTypoSizes->setEnabled(false);
    // Gives the row list back on leaving the method, whether by return or by exception.
    struct Enable {
        QWidget* grid;
        ~Enable() { grid->setEnabled(true); }
    } enable{tvTypoSizes};
    if (show)
        changed = show(ObjectSpace, editable_ ? 1 : 2, pattern, 0);
    // The rebuild follows the pattern's own flag, not the dialog's answer. The flag is cleared
    // after the rebuild, so one that throws leaves it set and the next call tries again.
    if (pattern->needRecalculateDesignations)
        TypoSizesDesignationBuilder().RebuildFor(sortament_);
    pattern->needRecalculateDesignations = false;
    RefreshView();
    // Which definitions a group operation offers may follow from the pattern, so the menus are
    // renewed after a change.
    if (changed)
        RebuildGroupMenus();
}

// Runs two checks before the window may close: no designation may equal the "not built" text, and
// no row may have an entry fault. A refusal returns with the window open, and the undo block and
// journal level go on.
void TfrmSortamentTypoSizes::btnOKClick() {
    if (!sortament_ || !ObjectSpace || !ObjectSpace->Evaluator())
        return;
    // The failure text goes in as a variable: a quote in a translation is text.
    osys::ocl::Variables variables;
    variables.set(QStringLiteral("varNotBuilt"),
                  osys::Value::string(LocalizeString(QStringLiteral("Обозначение не сформировано"))));
    bool clean = false;
    CursorManager().PushHourGlass();
    try {
        // True when no row carries the failure text as its designation. An evaluation that fails
        // for a reason other than reading counts as not clean, so saving is refused.
        clean = ObjectSpace->Evaluator()
                    ->evaluate(QStringLiteral("typoSizeValue->select(itemValue=varNotBuilt)->isEmpty"),
                               sortament_, &variables)
                    .isTrue();
    } catch (const std::exception& e) {
        if (IsReadFailure(e)) {
            // The cursor is restored by hand here, because the rethrow skips the Pop below.
            CursorManager().Pop();
            throw; // a check that could not read is told as such, not as designations not built
        }
        clean = false;
    }
    CursorManager().Pop();
    if (!clean) {
        ShowError(
            LocalizeString(QStringLiteral("Невозможно сохранить изменения.\n"
                                          "Не сформировано обозначение для одного или более типоразмеров.")));
        return;
    }
    // A row left without a designation or without any size is not stored: the user is shown which.
    osys::ObjectList ordered;
    try {
        // The rows are taken from the sortament, not from the grid, so rows hidden by a filter are
        // checked as well.
        ordered = ObjectSpace->Evaluator()
                      ->evaluate(QStringLiteral("typoSizeValue->orderby(itemOrder)"), sortament_)
                      .objects();
    } catch (const std::exception& e) {
        // Rows that could not be read are not rows without fault: nothing is stored unchecked.
        if (IsReadFailure(e))
            throw;
        ordered = osys::ObjectList();
    }
    for (int i = 0; i < ordered.count(); ++i) {
        auto* row = dynamic_cast<TTypoSizeValue*>(ordered.at(i));
        // The number passed along counts from one: the row at index 0 is row 1. The first faulty
        // row ends the check.
        const QString fault = TypoSizeEntryFault(row, i + 1);
        if (fault.isEmpty())
            continue;
        // Does nothing when the filter hides the row; the message is shown all the same.
        FocusTypoSize(row);
        ShowError(fault);
        return;
    }
    // Must be set before accept(), which runs done(): CanClose then skips the question and Finish
    // commits instead of cancelling.
    ok_ = true;
    accept();
}

// The state is tested again when the timer fires, because the focus may have moved to the filter
// box since the double click. A read-only window stops here as well.
void TfrmSortamentTypoSizes::TimerUpdateTimer() {
    TimerUpdate->stop();
    if (ActionUpdate->isEnabled())
        ActionUpdate->trigger();
}

// Nothing is asked after OK, or when no undo block is open, as in a read-only window. Otherwise
// ConfirmDiscard decides for the newest block, which is this window's own once the row dialog has
// ended its block.
bool TfrmSortamentTypoSizes::CanClose() {
    if (ok_ || !undoOpen_)
        return true;
    TUndoManager* undo = GetUndoManager();
    if (!undo)
        return true;
    if (!undo->Explorer())
        undo->SetExplorer(std::make_unique<TDefaultDirtyObjectsExplorer>(undo));
    return undo->ConfirmDiscard(cdNewestBlock);
}

// Every way of closing the dialog leads here. A declined question leaves it open with its block
// intact; otherwise Finish ends the block and the level before exec() returns.
void TfrmSortamentTypoSizes::done(int result) {
    if (finished_) {
        QDialog::done(result);
        return;
    }
    if (!CanClose()) {
        ok_ = false;
        return;
    }
    Finish();
    QDialog::done(result);
}

// Closes what Start opened, in the same order: the undo block, then the journal level. The flags
// are cleared before each call, so an error on the way does not lead to closing anything twice.
void TfrmSortamentTypoSizes::Finish() {
    finished_ = true;
    // A double click may still be waiting in the timer and must not open a row dialog on a closing
    // window.
    TimerUpdate->stop();
    TUndoManager* undo = GetUndoManager();
    TEventJournalManager* journal = ObjectSpace ? ObjectSpace->JournalManager() : nullptr;
    if (ok_) {
        // The window takes no input while the changes are saved and analysed.
        setEnabled(false);
        bool saved = true;
        if (undoOpen_ && undo) {
            undoOpen_ = false;
            // The block is closed whatever the save says; a refused save took the changes back.
            ShowErrorsOf([undo, &saved] {
                // The flag drops before the commit and rises after it, so an exception caught by
                // ShowErrorsOf leaves it false. With no block open it stays true from its
                // declaration.
                saved = false;
                undo->CommitChanges();
                saved = true;
            });
        }
        if (levelOpen_ && journal) {
            levelOpen_ = false;
            // A successful save completes the level with EndLevel; after a refused one the level
            // is popped just as on a cancel.
            if (saved) {
                ShowWaitForm(LocalizeString(QStringLiteral("Анализ изменений...")), this);
                ShowErrorsOf([journal] { journal->EndLevel(true); });
                HideWaitForm();
            } else {
                // Nothing was applied: no record, and nothing taken back is read again.
                journal->PopLevel();
            }
        }
        setEnabled(true);
        return;
    }
    if (undoOpen_ && undo) {
        undoOpen_ = false;
        ShowErrorsOf([undo] { undo->CancelChanges(); });
    }
    if (levelOpen_ && journal) {
        levelOpen_ = false;
        journal->PopLevel();
    }
}

// Reacts to code 1 alone. Changes are cancelled while the window stays open, and from then on it
// is read-only.
void TfrmSortamentTypoSizes::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    if (editable_) {
        // The window's changes go; the journal level goes with them, so none is left open.
        if (undoOpen_) {
            // With both flags cleared, CanClose no longer asks and Finish finds nothing left to
            // close.
            undoOpen_ = false;
            if (TUndoManager* undo = GetUndoManager())
                ShowErrorsOf([undo] { undo->CancelChanges(); });
        }
        if (levelOpen_) {
            levelOpen_ = false;
            if (TEventJournalManager* journal = ObjectSpace ? ObjectSpace->JournalManager() : nullptr)
                journal->PopLevel();
        }
    }
    // Set before RefreshView, whose call to UpdateActions then hides the editing commands and OK.
    editable_ = false;
    RefreshView();
}

void TfrmSortamentTypoSizes::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    const int width = settings->ReadInteger(QStringLiteral("width"), 0);
    const QList<int> sizes = Splitter->sizes();
    // The stored width is that of the left pane, and the right one gets the rest: 300 out of 820
    // gives 300 and 520. A width of 0, or one not below the total, is ignored and the panes stay
    // as they are.
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    if (width > 0 && total > width)
        Splitter->setSizes({width, total - width});
}

// With no panes the value written is 0, which LoadSettings passes over.
void TfrmSortamentTypoSizes::SaveSettings(TFormSettings* settings) {
    if (settings)
        settings->WriteIntegerValue(QStringLiteral("width"), Splitter->sizes().value(0));
}

// Answers mrOk or mrCancel from the dialog, mrCancel when there is no sortament, no space or Start
// failed, and a negative code when the lock was refused.
int ShowTypoSizesEditor(TObjectSpace* objectSpace, TSortament* sortament, TTypoSizeValue* row,
                        bool editable) {
    if (!sortament)
        return mrCancel;
    TObjectSpace* space = objectSpace ? objectSpace : FindObjectSpace(sortament);
    if (!space)
        return mrCancel;
    // The lock is taken before the window is built and for a read-only window too. Codes 0 and 15
    // let the editor open; a refusal of 5 is answered as -5, and -3 stays -3.
    const int access = space->LockObject(sortament, 4, true);
    // A refusal answers below zero: no refusal code can pass for a modal result.
    if (access != 0 && access != 15)
        return access > 0 ? -access : access;
    TfrmSortamentTypoSizes form(space);
    form.SetSortament(sortament, editable);
    // The row can be focused now that SetSortament has filled the grid, which had put the focus on
    // the first row.
    if (row)
        form.FocusTypoSize(row);
    try {
        form.Start();
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
        // Leaving here destroys the form, and its destructor calls Finish, which cancels whatever
        // Start had managed to open.
        return mrCancel;
    }
    form.exec();
    return form.Accepted() ? mrOk : mrCancel;
}

// Hooks the editor into the dispatcher, opening it as editable. Given a row, it opens that row's
// sortament with the row focused; an object of neither type opens nothing. The answer is null in
// each case, because the editor returns no object.
void RegisterTypoSizesEditor() {
    // On a row, or on a sortament that has none yet.
    RegisterEditor(TEditorKind::TypoSizesEditor, [](osys::Object* object, const TNewObjectParams&) {
        auto* row = dynamic_cast<TTypoSizeValue*>(object);
        TSortament* sortament = row ? row->GetSortament() : dynamic_cast<TSortament*>(object);
        if (sortament)
            ShowTypoSizesEditor(FindObjectSpace(sortament), sortament, row, true);
        return static_cast<osys::Object*>(nullptr);
    });
}
