/*
 * Edits a designation pattern: the arrangement of its fields in design mode, their sorting
 * sequence in ordering mode. Start, called once before exec, opens an undo block unless viewing,
 * hashes the pattern and fills the box control and the grid. Commands change the live objects at
 * once; a structure change reported by the control is saved by StructureChanged, which refills the
 * grid. Closing passes through done and CanClose to Finish, which commits or cancels the block.
 * The focused box is the shared selection, and loadingGrid_ keeps boxes and grid from driving each
 * other in circles.
 */
#include "Client/reference/designation/DesignationPatternEditor.h"

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/SqlDialect.h"
#include "Client/base/Tracer.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/designation/FieldDefEditor.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The field's identity is bound, never written into the text.
const char* const kUsersQuery =
    "SELECT COUNT(*) FROM ((((FIELDDEF INNER JOIN (PROPDEF INNER JOIN PROPVALUE ON "
    "PROPDEF.BOLD_ID=PROPVALUE.PROPDEF) ON FIELDDEF.PROPDEF=PROPDEF.BOLD_ID) INNER JOIN SORTAMENTEX ON "
    "PROPVALUE.PROPHAVINGOBJECT=SORTAMENTEX.BOLD_ID) INNER JOIN SORTAMENTMATERIAL ON "
    "SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID) INNER JOIN GOST_PROXY ON "
    "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID) INNER JOIN DESIGNATIONPATTERN ON "
    "(FIELDDEF.DESIGNATIONPATTERN=DESIGNATIONPATTERN.BOLD_ID) AND "
    "(GOST_PROXY.BOLD_ID=DESIGNATIONPATTERN.OWNER) WHERE FIELDDEF.BOLD_ID=:ID";

// Column 0 of a row keeps a bare field pointer under this role. Nothing clears it when the field
// is deleted, so the grid must be refilled after fields are removed or replaced.
constexpr int kFieldRole = Qt::UserRole + 1;

// Stays silent without an application or a tracer, so callers need not check for either.
void Trace(const QString& text) {
    if (TCustomApplication* app = ApplicationInstance())
        if (ICustomTracerPtr tracer = app->Tracer())
            tracer->Trace(text);
}

// Answers null for a row without an item, which includes the row -1 that the grid reports when it
// has no current cell.
TFieldDef* FieldOfRow(const QTableWidget* grid, int row) {
    QTableWidgetItem* item = grid->item(row, 0);
    return item ? static_cast<TFieldDef*>(item->data(kFieldRole).value<void*>()) : nullptr;
}

std::vector<TFieldDef*> RowFields(TkxDesignationPatternBlock* block) {
    return block->Fields();
}

} // namespace

// ---- the usage count ------------------------------------------------------------------------------

int CountFieldDefUsers(TFieldDef* field) {
    // Three kinds of answer: 0 for null, a new field or one without users, a positive number of
    // rows found, and -1 when the field has no space to ask. A database error is thrown instead.
    if (!field)
        return 0;
    // A field never saved has no rows that could refer to it.
    if (field->isNew())
        return 0;
    TObjectSpace* space = FindObjectSpace(field);
    if (!space) {
        Trace(QStringLiteral("CanDeleteFieldDef: the field belongs to no catalogue session"));
        return -1;
    }
    // A count the database turned down goes up: it is told, never taken for a field in use or a free one.
    TADOSQLDirect count(space->Connection());
    // This query runs directly on the connection, past the persistence layer, so its text is
    // handed over for the statement notifications.
    if (osys::persist::Persistence* system = space->SystemPersistence())
        count.SetStatementObserver([system](const QString& sql) { system->notifyStatement(sql); });
    count.OpenWithParams(QString::fromLatin1(kUsersQuery),
                         {TADOParamDesc{QStringLiteral("ID"), ftInteger, 0}}, {QVariant(field->id())});
    return count.RecordCount() > 0 ? count.GetInt(0, 0) : 0;
}

bool CanDeleteFieldDef(TFieldDef* field, bool showWindow) {
    // A count that could not be made blocks: keeping a field is safe, deleting a used one is not.
    const int users = CountFieldDefUsers(field);
    // With 3 users the answer is false and, if asked for, the window explains why; with -1 it is
    // false without a window; with 0 it is true.
    if (users > 0 && showWindow)
        ShowDontDeleteFieldDef(FindObjectSpace(field), field);
    return users == 0;
}

void SaveDesignationPatternLayout(TDesignationPattern* pattern, TkxDesignationPattern* control) {
    if (!pattern || !control)
        return;
    // The layout takes its rows as main, upper, lower, right, and the control's left sequence is
    // the main one. LoadControl reads them back in the same order, so the two have to change
    // together.
    SaveDesignationPatternLayout(pattern, TDesignationLayout{RowFields(control->leftSequence()),
                                                             RowFields(control->topSequence()),
                                                             RowFields(control->bottomSequence()),
                                                             RowFields(control->rightSequence())});
}

// ---- the editor -----------------------------------------------------------------------------------

TfrmDesignationPatternEditor::TfrmDesignationPatternEditor(TObjectSpace* space,
                                                           const TDesignationPatternEditorParams& params,
                                                           TDesignationPattern* pattern, int mode,
                                                           QWidget* parent)
    : TObjectSpaceForm(parent), pattern_(pattern), mode_(mode == dpmOrdering ? dpmOrdering : dpmDesign),
      viewOnly_(params.ViewOnly()), control_(std::make_unique<TkxDesignationPattern>()) {
    // By now a mode other than dpmOrdering has become dpmDesign. The constructor builds widgets
    // and actions without reading the pattern; that is left to Start.
    SetObjectSpace(space);
    setObjectName(QStringLiteral("frmDesignationPatternEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Шаблон обозначения")));
    BuildWindow();
    BuildActions();
}

TfrmDesignationPatternEditor::~TfrmDesignationPatternEditor() {
    // A window that goes without closing (its owner freed it) ends its block as a cancel does.
    if (!finished_)
        Finish();
}

void TfrmDesignationPatternEditor::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    auto* bars = new QHBoxLayout;
    designBar_ = new QToolBar(QStringLiteral("Design"), this);
    designBar_->setObjectName(QStringLiteral("Design"));
    orderingBar_ = new QToolBar(QStringLiteral("Ordering"), this);
    orderingBar_->setObjectName(QStringLiteral("Ordering"));
    bars->addWidget(designBar_);
    bars->addWidget(orderingBar_);
    bars->addStretch();
    layout->addLayout(bars);

    designPanel_ = new QScrollArea(this);
    designPanel_->setObjectName(QStringLiteral("DesignPanel"));
    designPanel_->setMinimumHeight(110);
    control_->SetDesignPanel(designPanel_);
    // The form sees the canvas's mouse events first; eventFilter uses this for a double click on
    // the area outside the boxes.
    control_->Canvas()->installEventFilter(this);
    layout->addWidget(designPanel_);

    bottomPanel_ = new QWidget(this);
    bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QHBoxLayout(bottomPanel_);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* splitter = splitter_ = new QSplitter(Qt::Horizontal, bottomPanel_);
    grid_ = new QTableWidget(0, 2, splitter);
    grid_->setObjectName(QStringLiteral("Grid"));
    grid_->setHorizontalHeaderLabels(
        {LocalizeString(QStringLiteral("Поле")), LocalizeString(QStringLiteral("Тип"))});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    description_ = new QTextEdit(splitter);
    description_->setObjectName(QStringLiteral("Description"));
    description_->setReadOnly(true);
    splitter->addWidget(grid_);
    splitter->addWidget(description_);
    bottom->addWidget(splitter);
    layout->addWidget(bottomPanel_, 1);

    cbDeleteLeadingPrefix_ =
        new QCheckBox(LocalizeString(QStringLiteral("Удалять лидирующий префикс")), this);
    cbHideEmptySizes_ = new QCheckBox(LocalizeString(QStringLiteral("Скрывать нулевые значения")), this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(cbDeleteLeadingPrefix_);
    checks->addWidget(cbHideEmptySizes_);
    checks->addStretch();
    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnCancel_ = new QPushButton(this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    checks->addWidget(btnOk_);
    checks->addWidget(btnCancel_);
    layout->addLayout(checks);

    statusBar_ = new QStatusBar(this);
    statusIcon_ = new QLabel(statusBar_);
    statusText_ = new QLabel(statusBar_);
    statusBar_->addWidget(statusIcon_);
    statusBar_->addWidget(statusText_, 1);
    layout->addWidget(statusBar_);

    // The flag is set before accept, because accept leads to done, where CanClose and Finish read
    // it to tell OK from a cancel.
    ConnectGuarded(btnOk_, &QPushButton::clicked, this, [this] {
        ok_ = true;
        accept();
    });
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // LoadControl ticks the boxes from the pattern, which fires this signal too. Comparing with
    // the stored value keeps such a load from being written back as a change.
    connect(cbDeleteLeadingPrefix_, &QCheckBox::toggled, this, [this](bool on) {
        if (pattern_ && cbDeleteLeadingPrefix_->isEnabled() && pattern_->GetDeleteLeadingPrefix() != on)
            pattern_->SetDeleteLeadingPrefix(on);
    });
    connect(cbHideEmptySizes_, &QCheckBox::toggled, this, [this](bool on) {
        if (pattern_ && cbHideEmptySizes_->isEnabled() && pattern_->GetHideEmptySizes() != on)
            pattern_->SetHideEmptySizes(on);
    });

    control_->OnGetCaption = [](TkxFieldDef* box) { return FieldDefCaption(box->FieldDef()); };
    // The grid's current row follows the box, with loadingGrid_ raised so that currentCellChanged
    // does not send the focus back again. A field that FillGrid leaves out has no row, and the
    // current row then stays where it was.
    control_->OnChange = [this](TkxFieldDef* box) {
        TFieldDef* field = box ? box->FieldDef() : nullptr;
        ShowFieldInStatus(field);
        if (!loadingGrid_)
            for (int row = 0; row < grid_->rowCount(); ++row)
                if (FieldOfRow(grid_, row) == field && grid_->currentRow() != row) {
                    loadingGrid_ = true;
                    grid_->setCurrentCell(row, 0);
                    loadingGrid_ = false;
                }
        UpdateActions();
    };
    // The status bar follows the mouse while it is over a box and returns to the focused field
    // when it leaves.
    control_->OnMouseEnter = [this](TkxFieldDef* box) { ShowFieldInStatus(box ? box->FieldDef() : nullptr); };
    control_->OnMouseLeave = [this](TkxFieldDef*) { ShowFieldInStatus(FocusedField()); };
    control_->OnStructureChange = [this](TkxFieldDef*) { StructureChanged(); };
    control_->OnDblClick = [this](TkxFieldDef*) { OpenFocusedField(); };
    // A row made current by a click or a key: what it reads (the field's property and description) may be
    // refused while another program holds the file, and must not unwind through the view's event.
    ConnectGuarded(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (loadingGrid_)
            return;
        TFieldDef* field = FieldOfRow(grid_, row);
        if (TkxFieldDef* box = control_->FindBox(field); box && !box->Focused()) {
            loadingGrid_ = true;
            // Focusing a box can call back into OnChange and may throw. The guard lowers the flag
            // in that case too; left raised, it would make the grid ignore later row changes.
            const auto loaded = qScopeGuard([this] { loadingGrid_ = false; });
            box->SetFocused(true);
        }
        // Cleared before the reading starts, so a refused read leaves an empty panel and not the
        // description of the row before.
        description_->clear();
        GuardedDisplay([&] {
            TPropDef* def = field ? field->GetPropDef() : nullptr;
            bool more = false;
            const QString text = def ? GetDescriptionShownText(def, &more) : QString();
            ShowLongPlainText(description_, text, more);
        });
        UpdateActions();
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { OpenFocusedField(); });
}

void TfrmDesignationPatternEditor::BuildActions() {
    // Makes a named action and adds it to the form, so its shortcut does not depend on a visible
    // tool bar. A null caption gives an action without text, as for the arrows, and an empty key
    // gives one without a shortcut, as for the clipboard.
    auto make = [this](const char* name, const char* caption, const QKeySequence& key) {
        auto* action = new QAction(caption ? LocalizeString(QString::fromUtf8(caption)) : QString(), this);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        addAction(action);
        return action;
    };
    ActionAddFirst =
        make("ActionAddFirst", "Новое поле в первую позицию...", QKeySequence(Qt::ALT | Qt::Key_1));
    ActionAddLast =
        make("ActionAddLast", "Новое поле в последнюю позицию...", QKeySequence(Qt::ALT | Qt::Key_N));
    ActionAddCenterRight =
        make("ActionAddCenterRight", "Новое поле справа...", QKeySequence(Qt::ALT | Qt::Key_R));
    ActionAddUp = make("ActionAddUp", "Новое поле сверху...", QKeySequence(Qt::ALT | Qt::Key_T));
    ActionAddDown = make("ActionAddDown", "Новое поле снизу...", QKeySequence(Qt::ALT | Qt::Key_B));
    ActionAddLine = make("ActionAddLine", "Новая линия", QKeySequence(Qt::ALT | Qt::Key_L));
    ActionDelete = make("ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete));
    ActionUpdate = make("ActionUpdate", "Настройка...", QKeySequence(Qt::Key_F4));
    ActionFieldDefInform = make("ActionFieldDefInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionCopy = make("ActionCopy", "Копировать шаблон обозначения в буфер обмена",
                      QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionClipBoard = make("ActionClipBoard", "Буфер обмена...", {});
    // Alt+T is also the key of ActionAddUp, and Ctrl+Up and Ctrl+Down are shared between the
    // ordering moves and the native ones. Qt fires neither of two enabled actions with the same
    // key; UpdateActions avoids this by enabling one of a pair in ordering mode and the other in
    // design mode.
    ActionOrderByDP = make("ActionOrderByDP", "По шаблону", QKeySequence(Qt::ALT | Qt::Key_T));
    ActionOrderByCustom =
        make("ActionOrderByCustom", "Определяется пользователем", QKeySequence(Qt::ALT | Qt::Key_U));
    ActionOrderUseStatus =
        make("ActionOrderUseStatus", "Использовать статус", QKeySequence(Qt::ALT | Qt::Key_S));
    ActionCtrlUp = make("ActionCtrlUp", "На позицию вверх", QKeySequence(Qt::CTRL | Qt::Key_Up));
    ActionCtrlDown = make("ActionCtrlDown", "На позицию вниз", QKeySequence(Qt::CTRL | Qt::Key_Down));
    ActionNativeCtrlUp = make("ActionNativeCtrlUp", "На позицию вверх", QKeySequence(Qt::CTRL | Qt::Key_Up));
    ActionNativeCtrlDown =
        make("ActionNativeCtrlDown", "На позицию вниз", QKeySequence(Qt::CTRL | Qt::Key_Down));
    ActionUp = make("ActionUp", nullptr, QKeySequence(Qt::Key_Up));
    ActionDown = make("ActionDown", nullptr, QKeySequence(Qt::Key_Down));
    ActionLeft = make("ActionLeft", nullptr, QKeySequence(Qt::Key_Left));
    ActionRight = make("ActionRight", nullptr, QKeySequence(Qt::Key_Right));
    // The arrows move between boxes only while the design panel has the focus, so the grid keeps its
    // own arrow keys.
    for (QAction* arrow : {ActionUp, ActionDown, ActionLeft, ActionRight}) {
        // The maker has already put the arrow on the form. Left there, its shortcut would cover
        // the form and its children, the grid among them.
        removeAction(arrow);
        designPanel_->addAction(arrow);
        arrow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    ActionOrderByDP->setCheckable(true);
    ActionOrderByCustom->setCheckable(true);
    ActionOrderUseStatus->setCheckable(true);

    // ActionCtrlUp and ActionCtrlDown go to the ordering bar and their native counterparts to the
    // design bar. Start shows at most one of the bars, and neither when a design is merely viewed.
    for (QAction* a : {ActionAddFirst, ActionAddLast, ActionAddCenterRight, ActionAddUp, ActionAddDown,
                       ActionAddLine, ActionDelete, ActionUpdate, ActionFieldDefInform, ActionNativeCtrlUp,
                       ActionNativeCtrlDown, ActionCopy, ActionClipBoard})
        designBar_->addAction(a);
    for (QAction* a :
         {ActionOrderByDP, ActionOrderByCustom, ActionOrderUseStatus, ActionCtrlUp, ActionCtrlDown})
        orderingBar_->addAction(a);

    ConnectGuarded(ActionAddFirst, &QAction::triggered, this,
                   [this] { AddField(&TkxDesignationPattern::AddFirst); });
    ConnectGuarded(ActionAddLast, &QAction::triggered, this,
                   [this] { AddField(&TkxDesignationPattern::AddLast); });
    ConnectGuarded(ActionAddCenterRight, &QAction::triggered, this,
                   [this] { AddField(&TkxDesignationPattern::AddAfterFocused); });
    ConnectGuarded(ActionAddUp, &QAction::triggered, this,
                   [this] { AddField(&TkxDesignationPattern::AddUp); });
    ConnectGuarded(ActionAddDown, &QAction::triggered, this,
                   [this] { AddField(&TkxDesignationPattern::AddDown); });
    ConnectGuarded(ActionAddLine, &QAction::triggered, this, [this] { AddLine(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { DeleteField(); });
    ConnectGuarded(ActionUpdate, &QAction::triggered, this, [this] { ConfigureField(true); });
    ConnectGuarded(ActionFieldDefInform, &QAction::triggered, this, [this] { ConfigureField(false); });
    ConnectGuarded(ActionCopy, &QAction::triggered, this, [this] { CopyToClipBoard(); });
    ConnectGuarded(ActionClipBoard, &QAction::triggered, this, [this] { PasteFromClipBoard(); });
    ConnectGuarded(ActionOrderByDP, &QAction::triggered, this, [this] { OrderByPattern(); });
    ConnectGuarded(ActionOrderByCustom, &QAction::triggered, this, [this] { OrderByCustom(); });
    // A checkable action has already switched its state when it is triggered, so the new state
    // arrives as the argument and goes straight into the pattern.
    ConnectGuarded(ActionOrderUseStatus, &QAction::triggered, this, [this](bool on) {
        if (pattern_)
            pattern_->SetOrderingUseStatus(on);
        UpdateActions();
    });
    ConnectGuarded(ActionCtrlUp, &QAction::triggered, this, [this] { SwapNumb(-1); });
    ConnectGuarded(ActionCtrlDown, &QAction::triggered, this, [this] { SwapNumb(1); });
    ConnectGuarded(ActionNativeCtrlUp, &QAction::triggered, this, [this] { MoveNative(-1); });
    ConnectGuarded(ActionNativeCtrlDown, &QAction::triggered, this, [this] { MoveNative(1); });
    ConnectGuarded(ActionUp, &QAction::triggered, this, [this] { control_->FocusUp(); });
    ConnectGuarded(ActionDown, &QAction::triggered, this, [this] { control_->FocusDown(); });
    ConnectGuarded(ActionLeft, &QAction::triggered, this, [this] { control_->FocusLeft(); });
    ConnectGuarded(ActionRight, &QAction::triggered, this, [this] { control_->FocusRight(); });
}

// The environment exists from Start until Finish; outside that span kind 0 is compared instead.
bool TfrmDesignationPatternEditor::ReportKind() const {
    const int kind = environment_ ? environment_->GetKind() : 0;
    return kind == TDesignationEnvironment::ekReportWithMaterials ||
           kind == TDesignationEnvironment::ekReport;
}

void TfrmDesignationPatternEditor::Start() {
    if (!pattern_)
        return;
    if (!viewOnly_)
        if (TUndoManager* undo = GetUndoManager()) {
            // Opened before the first possible write below, OrderDefault in ordering mode, so that
            // a cancel takes that back as well. The flag makes Finish end a block just when this
            // form began one.
            undo->BeginChanges();
            undoBegun_ = true;
        }
    // The state to compare with: CanClose, Finish and the caller recognise a real change by a hash
    // that differs from this one.
    hashOpen_ = DesignationPatternHash(pattern_);
    // The pattern's owner decides the environment, and its kind in turn decides whether storeys
    // are forbidden, which options show and which title is used.
    environment_ = TDesignationEnvironment::Create(pattern_->GetOwner());
    const int kind = environment_->GetKind();
    control_->SetStoreysForbidden(AreStoreysForbidden(kind));
    const bool design = mode_ == dpmDesign;
    control_->SetEditable(design && !viewOnly_);
    SetHelpContext(ReportKind() ? 959 : design ? 800 : 801);
    btnOk_->setVisible(!viewOnly_);
    UpdateCloseCancelButton(!viewOnly_, nullptr, btnCancel_);

    // The prefix option belongs to designs other than reports, the zero option to the ekSortament
    // and ekCoating kinds. A viewer sees the same boxes disabled.
    const bool prefixShown = design && !ReportKind();
    const bool zerosShown = design && (kind == TDesignationEnvironment::ekSortament ||
                                       kind == TDesignationEnvironment::ekCoating);
    cbDeleteLeadingPrefix_->setVisible(prefixShown);
    cbHideEmptySizes_->setVisible(zerosShown);
    cbDeleteLeadingPrefix_->setEnabled(prefixShown && !viewOnly_);
    cbHideEmptySizes_->setEnabled(zerosShown && !viewOnly_);
    designBar_->setVisible(design && !viewOnly_);
    orderingBar_->setVisible(!design);

    if (design) {
        if (ReportKind()) {
            setWindowTitle(LocalizeString(QStringLiteral("Настройка полей отчета")));
        } else {
            TBusinessClassesRoot* owner = pattern_->GetOwner();
            const QString name = owner ? owner->GetDisplayValue() : QString();
            if (!name.isEmpty())
                setWindowTitle(LocalizeString(QStringLiteral("Шаблон обозначения")) + QStringLiteral(" \"") +
                               name + QLatin1Char('"'));
        }
    } else {
        setWindowTitle(LocalizeString(QStringLiteral("Сортировка экземпляров сортамента")));
        // Unless a custom order is in force, the default order is applied anew before the grid is
        // filled.
        if (!pattern_->GetOrderingCustom())
            pattern_->OrderDefault();
        ActionOrderByCustom->setChecked(pattern_->GetOrderingCustom());
        ActionOrderByDP->setChecked(!pattern_->GetOrderingCustom());
        ActionOrderUseStatus->setChecked(pattern_->GetOrderingUseStatus());
    }
    LoadControl();
    FillGrid();
    UpdateActions();
    // The call comes from the event loop that exec starts, when the window is already running;
    // with the form as context it is dropped if the form goes first. The first box is focused
    // last, so it decides the selection even when the top grid row shows another field, as a
    // custom order can make it.
    QTimer::singleShot(100, this, [this] {
        if (grid_->rowCount() > 0)
            grid_->setCurrentCell(0, 0);
        if (TkxFieldDef* first = control_->FirstBox())
            first->SetFocused(true);
        UpdateActions();
    });
}

// Rebuilds the boxes from the pattern, dropping those there were, so box pointers kept from before
// are stale afterwards. It is used at the start, after a paste and when an empty layout was
// replaced by a blank field.
void TfrmDesignationPatternEditor::LoadControl() {
    const TDesignationLayout layout = DesignationPatternLayout(pattern_);
    control_->BeginUpdate();
    control_->Clear();
    // The position in this array is the block number: 0 main, 1 upper, 2 lower, 3 right. A new box
    // is handed to its block by the constructor and not kept here.
    const std::vector<TFieldDef*>* rows[] = {&layout.main, &layout.upper, &layout.lower, &layout.right};
    for (int kind = 0; kind < 4; ++kind)
        for (TFieldDef* field : *rows[kind])
            (new TkxFieldDef(control_->Block(kind)))->SetFieldDef(field);
    control_->EndUpdate();
    cbDeleteLeadingPrefix_->setChecked(pattern_->GetDeleteLeadingPrefix());
    cbHideEmptySizes_->setChecked(pattern_->GetHideEmptySizes());
}

void TfrmDesignationPatternEditor::FillGrid() {
    // The selection is taken from the focused box, not from the old row, so it stays with its
    // field when the order changes.
    TFieldDef* current = FocusedField();
    // Two fields with GetNumb 2 and 1 and GetNativeNumb 0 and 1 appear second first under a custom
    // order in ordering mode, and first first in the other cases.
    const bool byNumb = mode_ == dpmOrdering && pattern_->GetOrderingCustom();
    std::vector<TFieldDef*> fields;
    // Fields of type 4 get no row; code that looks a focused field up in the grid must expect not
    // to find it.
    for (TFieldDef* f : pattern_->GetFieldDef())
        if (f->GetFieldType() != 4)
            fields.push_back(f);
    // A stable sort keeps fields with equal numbers in the order the pattern holds them, so a
    // refill does not shuffle them.
    std::stable_sort(fields.begin(), fields.end(), [byNumb](TFieldDef* a, TFieldDef* b) {
        return byNumb ? a->GetNumb() < b->GetNumb() : a->GetNativeNumb() < b->GetNativeNumb();
    });
    // Changing the row count and the current cell fires currentCellChanged, which would otherwise
    // move the box focus in the middle of the refill.
    loadingGrid_ = true;
    grid_->setRowCount(int(fields.size()));
    int currentRow = -1;
    for (int row = 0; row < int(fields.size()); ++row) {
        auto* caption = new QTableWidgetItem(FieldDefCaption(fields[row]));
        caption->setData(kFieldRole, QVariant::fromValue<void*>(fields[row]));
        grid_->setItem(row, 0, caption);
        grid_->setItem(row, 1, new QTableWidgetItem(fields[row]->GetFieldTypeAsString()));
        if (fields[row] == current)
            currentRow = row;
    }
    // A field's caption (a constant text, a property's name) is read whole beside its type.
    FitColumnsToTexts(grid_);
    if (currentRow >= 0)
        grid_->setCurrentCell(currentRow, 0);
    loadingGrid_ = false;
}

// The order is the one on screen, which SwapNumb and UpdateActions rely on when they look for a
// neighbour.
std::vector<TFieldDef*> TfrmDesignationPatternEditor::GridFields() const {
    std::vector<TFieldDef*> out;
    for (int row = 0; row < grid_->rowCount(); ++row)
        out.push_back(FieldOfRow(grid_, row));
    return out;
}

TFieldDef* TfrmDesignationPatternEditor::FocusedField() const {
    TkxFieldDef* box = control_->FocusedBox();
    return box ? box->FieldDef() : nullptr;
}

// Does nothing for a field without a box.
void TfrmDesignationPatternEditor::FocusField(TFieldDef* field) {
    if (TkxFieldDef* box = control_->FindBox(field))
        box->SetFocused(true);
}

// Called from mouse and focus events as well as after commands. A read that fails is reported
// later and leaves the status and the description blank, so the error does not unwind through the
// view that raised the event.
void TfrmDesignationPatternEditor::ShowFieldInStatus(TFieldDef* field) {
    try {
        statusText_->setText(field ? field->GetFullName() : QString());
        // An image of -1, a missing data module or a missing image list all end in an empty
        // pixmap, which removes the icon of the field shown before.
        const int image = field ? FieldDefImageIndex(field) : -1;
        TdmCommonUtils* dm = dmCommonUtils();
        statusIcon_->setPixmap(image >= 0 && dm && dm->ImageListTreeView
                                   ? dm->ImageListTreeView->Icon(image).pixmap(16, 16)
                                   : QPixmap());
    } catch (...) {
        TellLater(std::current_exception());
        statusText_->clear();
        statusIcon_->setPixmap(QPixmap());
        description_->clear();
    }
}

// The control has changed already and the pattern is brought level with it. Saving comes first,
// because FillGrid reads the fields and their numbers from the pattern and not from the boxes.
void TfrmDesignationPatternEditor::StructureChanged() {
    SaveDesignationPatternLayout(pattern_, control_.get());
    // A layout saved empty got one blank field: the control shows it too.
    int boxes = 0;
    for (int kind = 0; kind < 4; ++kind)
        boxes += int(control_->Block(kind)->Fields().size());
    // No boxes while the pattern holds fields is the sign of that blank field. Reloading gives it
    // a box, and focusing it gives the commands something to work on.
    if (boxes == 0 && !pattern_->GetFieldDef().IsEmpty()) {
        LoadControl();
        if (TkxFieldDef* first = control_->FirstBox())
            first->SetFocused(true);
    }
    FillGrid();
    UpdateActions();
}

// Creates a field in the pattern's own space and joins it to the pattern before any box exists. If
// joining fails the field is dropped here, so a caller gets either a joined field or the
// exception.
TFieldDef* TfrmDesignationPatternEditor::NewField() {
    auto* field = static_cast<TFieldDef*>(pattern_->space().create(QString::fromUtf8(TFieldDef::ClassName)));
    try {
        field->SetDesignationPattern(pattern_);
    } catch (...) {
        DropNewFields({field});
        throw;
    }
    return field;
}

void TfrmDesignationPatternEditor::DropNewFields(const std::vector<TFieldDef*>& fields) {
    // The pattern reads what it holds as the field joins it: the database gone away, the field is made
    // but its box is not. The field goes too, or the pattern would keep a field the user never saw.
    for (TFieldDef* field : fields) {
        // A field that did get a box is kept, since the user can see it and the control still
        // points to it. Null is accepted because AddLine passes its lower field as null when
        // creating it failed; NewField has then cleaned up after itself.
        if (!field || field->isDeleted() || control_->FindBox(field))
            continue;
        try {
            field->deleteObject();
        } catch (...) {
            TellLater(std::current_exception());
            // The pattern's reading after the removal failed as well: the field is gone all the same,
            // and the error of the command is the one told.
        }
    }
}

// Shared by the five commands that add one field; the argument is the control's method that places
// the box. The field is made first because the box is built around it, and a failure to place it
// takes the field back before the error goes on. Saving the layout is left to StructureChanged.
void TfrmDesignationPatternEditor::AddField(TkxFieldDef* (TkxDesignationPattern::*add)(TFieldDef*)) {
    TFieldDef* field = NewField();
    TkxFieldDef* box = nullptr;
    try {
        box = (control_.get()->*add)(field);
    } catch (...) {
        DropNewFields({field});
        throw;
    }
    if (box)
        box->SetFocused(true);
    UpdateActions();
}

void TfrmDesignationPatternEditor::AddLine() {
    TFieldDef* upper = NewField();
    // Declared outside the try block so that the handler sees how far the command came: null if
    // the second field failed, set if the fraction did. Either way the upper field is dropped too,
    // unless it already has a box.
    TFieldDef* lower = nullptr;
    TkxFieldDef* box = nullptr;
    try {
        lower = NewField();
        box = control_->AddFraction(control_->FocusedBox(), upper, lower);
    } catch (...) {
        DropNewFields({upper, lower});
        throw;
    }
    if (box)
        box->SetFocused(true);
    UpdateActions();
}

void TfrmDesignationPatternEditor::DeleteField() {
    TkxFieldDef* box = control_->FocusedBox();
    if (!box || !control_->CanDelete())
        return;
    TFieldDef* field = box->FieldDef();
    // Asked before anything changes. A field in use brings up the window and stays, an unknown
    // count keeps it without one, and a database error leaves the command here with the pattern
    // untouched.
    if (field && !CanDeleteFieldDef(field, true))
        return;
    // The field goes first, so the layout saved by the box's removal no longer holds it.
    if (field)
        field->deleteObject();
    // The control answers with the box to focus next, or null when there is none.
    if (TkxFieldDef* next = control_->DeleteBox(box))
        next->SetFocused(true);
    UpdateActions();
}

bool TfrmDesignationPatternEditor::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the empty design area goes back to the start and switches the captions.
    if (event->type() == QEvent::MouseButtonDblClick && watched == control_->Canvas()) {
        // Returning true ends the event here, so the canvas does not handle the double click as
        // well.
        designPanel_->horizontalScrollBar()->setValue(0);
        control_->SetShowCaptions(!control_->ShowCaptions());
        return true;
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// At most one of the two actions is enabled: the settings when editing, the information when
// viewing. In ordering mode both are disabled, so a double click opens nothing.
void TfrmDesignationPatternEditor::OpenFocusedField() {
    QAction* action = ActionUpdate->isEnabled() ? ActionUpdate : ActionFieldDefInform;
    if (action->isEnabled())
        action->trigger();
}

void TfrmDesignationPatternEditor::ConfigureField(bool editable) {
    TFieldDef* field = FocusedField();
    if (!field)
        return;
    // The usage count runs without its window and is skipped when viewing, as the && stops at a
    // false editable. Its answer goes to the field editor as a separate permission, so a field in
    // use can still be opened.
    ShowFieldDefEditor(ObjectSpace, editable, editable && CanDeleteFieldDef(field, false), field,
                       environment_.get());
    // The field editor may have changed the caption or the type, so grid, status and boxes are all
    // refreshed. Arrange comes last, after the captions were set again, because they can alter the
    // space a box takes.
    FillGrid();
    ShowFieldInStatus(field);
    if (control_->ShowCaptions())
        control_->SetShowCaptions(true);
    control_->Arrange();
    UpdateActions();
}

void TfrmDesignationPatternEditor::CopyToClipBoard() {
    ClipBoard()->Add(pattern_);
    // ActionClipBoard depends on a pattern being in the clipboard, so it may become available
    // right after the copy.
    UpdateActions();
}

void TfrmDesignationPatternEditor::PasteFromClipBoard() {
    TfrmClipBoard* clipboard = ClipBoard();
    // An empty text means that copying is allowed; otherwise it holds the reason, which is passed
    // back to the clipboard window. A source that is null is checked with a null owner.
    auto check = [this](TDesignationPattern* source, QString& text) {
        text = CanCopyDesignationPattern(source ? source->GetOwner() : nullptr, pattern_->GetOwner());
        return text.isEmpty();
    };
    auto paste = [this](TDesignationPattern* source) {
        // The rule is applied again at the paste itself, so the pattern stays unchanged even if
        // the callback is reached without the check.
        if (!CanCopyDesignationPattern(source ? source->GetOwner() : nullptr, pattern_->GetOwner()).isEmpty())
            return;
        // The copy changes the pattern without the control knowing, so the boxes and rows, which
        // point to its fields, are built anew afterwards.
        CopyDesignationPattern(source, pattern_);
        LoadControl();
        FillGrid();
        if (TkxFieldDef* first = control_->FirstBox())
            first->SetFocused(true);
    };
    clipboard->SetPasteCallbacks(paste, check);
    clipboard->exec();
    // The callbacks hold this form, while the clipboard window can outlive it, so they are removed
    // as soon as the modal run ends. The existence test covers a clipboard that was freed during
    // that run.
    if (ClipBoardExists())
        clipboard->SetPasteCallbacks({}, {});
    UpdateActions();
}

// Leaves the custom order: the flag is cleared, the default order applied, and the grid then sorts
// by the native numbers.
void TfrmDesignationPatternEditor::OrderByPattern() {
    pattern_->SetOrderingCustom(false);
    pattern_->OrderDefault();
    // Triggering a checked action unchecks it, so both marks are set explicitly. That keeps the
    // two orders exclusive without an action group, and choosing the current order again leaves it
    // marked.
    ActionOrderByDP->setChecked(true);
    ActionOrderByCustom->setChecked(false);
    FillGrid();
    UpdateActions();
}

// No field is renumbered here. The list starts from the numbers the fields already have, and
// SwapNumb changes them from there.
void TfrmDesignationPatternEditor::OrderByCustom() {
    pattern_->SetOrderingCustom(true);
    ActionOrderByDP->setChecked(false);
    ActionOrderByCustom->setChecked(true);
    FillGrid();
    UpdateActions();
}

void TfrmDesignationPatternEditor::SwapNumb(int step) {
    TFieldDef* field = FocusedField();
    const std::vector<TFieldDef*> fields = GridFields();
    const auto at = std::find(fields.begin(), fields.end(), field);
    // A focused field without a row, one of type 4, cannot be moved; the same goes for a command
    // without a focused field.
    if (!field || at == fields.end())
        return;
    // With numbers 0, 1, 2, the middle field focused and step -1, the index is 0: the focused
    // field gets 0, its neighbour gets 1, and the refill shows them exchanged. The selection moves
    // along because FillGrid follows the focused box. A step past either end is ignored.
    const int index = int(at - fields.begin()) + step;
    if (index < 0 || index >= int(fields.size()))
        return;
    TFieldDef* other = fields[index];
    const int numb = field->GetNumb();
    field->SetNumb(other->GetNumb());
    other->SetNumb(numb);
    FillGrid();
    UpdateActions();
}

// Up in the grid is left in the row of boxes. The control carries out the move, and the native
// numbers follow when the changed layout is saved.
void TfrmDesignationPatternEditor::MoveNative(int step) {
    if (step < 0)
        control_->MoveFocusedLeft();
    else
        control_->MoveFocusedRight();
}

void TfrmDesignationPatternEditor::UpdateActions() {
    const QList<QAction*> all = {ActionAddFirst,
                                 ActionAddLast,
                                 ActionAddCenterRight,
                                 ActionAddUp,
                                 ActionAddDown,
                                 ActionAddLine,
                                 ActionDelete,
                                 ActionUpdate,
                                 ActionFieldDefInform,
                                 ActionCopy,
                                 ActionClipBoard,
                                 ActionOrderByDP,
                                 ActionOrderByCustom,
                                 ActionOrderUseStatus,
                                 ActionCtrlUp,
                                 ActionCtrlDown,
                                 ActionNativeCtrlUp,
                                 ActionNativeCtrlDown,
                                 ActionUp,
                                 ActionDown,
                                 ActionLeft,
                                 ActionRight};
    // Starts from everything disabled and then enables what mode, access and focus permit, so no
    // state is left over from the previous call. Without a pattern it stays that way. Commands
    // call this at their end, since almost any of them can change the conditions.
    for (QAction* a : all)
        a->setEnabled(false);
    if (!pattern_)
        return;
    const bool design = mode_ == dpmDesign;
    const bool editable = !viewOnly_;
    const int kind = environment_ ? environment_->GetKind() : 0;
    // Storeys are the upper and lower rows; where the kind forbids them, the commands for adding
    // above, below and as a fraction are hidden.
    const bool storeys = !AreStoreysForbidden(kind);
    TFieldDef* focused = FocusedField();

    ActionUpdate->setVisible(editable);
    ActionUpdate->setEnabled(design && editable && focused);
    ActionFieldDefInform->setVisible(!editable);
    ActionFieldDefInform->setEnabled(design && !editable && focused);

    const bool ordering = mode_ == dpmOrdering;
    for (QAction* a : {ActionOrderByDP, ActionOrderByCustom, ActionOrderUseStatus}) {
        a->setVisible(ordering);
        a->setEnabled(ordering);
    }
    const bool custom = pattern_->GetOrderingCustom();
    const std::vector<TFieldDef*> fields = GridFields();
    const int count = int(fields.size());
    ActionCtrlUp->setVisible(ordering && custom);
    ActionCtrlDown->setVisible(ordering && custom);
    if (ordering && custom && focused) {
        // For a focused field without a row, find answers the end and index equals count. With
        // three rows that is 3, so 3 < 3 and 3 < 2 both fail and neither move is enabled.
        const int index = int(std::find(fields.begin(), fields.end(), focused) - fields.begin());
        ActionCtrlUp->setEnabled(index < count && index > 0);
        ActionCtrlDown->setEnabled(index < count - 1);
    }

    ActionDelete->setVisible(design && editable);
    ActionAddFirst->setVisible(design && editable);
    ActionAddLast->setVisible(design && editable);
    ActionAddCenterRight->setVisible(design && editable);
    ActionAddUp->setVisible(design && editable && storeys);
    ActionAddDown->setVisible(design && editable && storeys);
    ActionAddLine->setVisible(design && editable && storeys);
    const bool report = ReportKind();
    // Native moves are offered for reports alone, and not before a field is focused.
    ActionNativeCtrlUp->setVisible(design && report && focused);
    ActionNativeCtrlDown->setVisible(design && report && focused);
    ActionCopy->setVisible(design && !report);
    ActionClipBoard->setVisible(design && editable && !report);
    if (design) {
        // The control decides these itself, since the answers depend on the focused box and the
        // rows around it. The calls belong to design mode; in ordering mode the actions stay
        // disabled from the start.
        ActionDelete->setEnabled(control_->CanDelete());
        ActionAddFirst->setEnabled(control_->CanAddFirst());
        ActionAddLast->setEnabled(control_->CanAddLast());
        ActionAddCenterRight->setEnabled(control_->CanAddAfterFocused());
        ActionAddUp->setEnabled(control_->CanAddUp());
        ActionAddDown->setEnabled(control_->CanAddDown());
        ActionAddLine->setEnabled(control_->CanAddFraction());
        if (report && focused && editable) {
            // With three rows, a field numbered 0 can go down but not up and one numbered 2 up but
            // not down.
            ActionNativeCtrlUp->setEnabled(focused->GetNativeNumb() > 0);
            ActionNativeCtrlDown->setEnabled(focused->GetNativeNumb() < count - 1);
        }
        ActionCopy->setEnabled(!report);
        // The existence test stands first, so a mere refresh of the actions does not call
        // ClipBoard() while there is no clipboard.
        ActionClipBoard->setEnabled(editable && !report && ClipBoardExists() &&
                                    ClipBoard()->CountOf(QString::fromUtf8(TDesignationPattern::ClassName)) >
                                        0);
        // Moving the focus changes nothing in the pattern, so the arrows work for a viewer too.
        for (QAction* a : {ActionUp, ActionDown, ActionLeft, ActionRight})
            a->setEnabled(true);
    }
}

// OK and a viewing session close without a question. A design is judged by its hash, so changes
// that were put back by hand ask nothing either. In ordering mode the undo manager is asked about
// its newest block, and without a manager there is nothing to confirm.
bool TfrmDesignationPatternEditor::CanClose() {
    if (ok_ || viewOnly_)
        return true;
    if (mode_ == dpmDesign) {
        if (DesignationPatternHash(pattern_) == hashOpen_)
            return true;
        return ConfirmDiscardDlg(LocalizeString(QStringLiteral("Отказываетесь от внесенных изменений?")));
    }
    TUndoManager* undo = GetUndoManager();
    return !undo || undo->ConfirmDiscard(cdNewestBlock);
}

// OK, Cancel and the window's own close button all arrive here, because QDialog turns them into
// done. Once Finish has run, a further call goes straight to the base class, so the block is not
// ended twice and no second question appears.
void TfrmDesignationPatternEditor::done(int result) {
    if (finished_) {
        QDialog::done(result);
        return;
    }
    if (!CanClose()) {
        // The user chose to stay: the window remains open, its undo block still running.
        ok_ = false;
        return;
    }
    // The block ends before the dialog does, so when exec returns the changes are already
    // committed or taken back. A refused commit clears ok_ here although the result passed on may
    // still say accepted.
    Finish();
    QDialog::done(result);
}

void TfrmDesignationPatternEditor::Finish() {
    // Raised first, so that neither done nor the destructor starts the ending again, even if a
    // step below throws.
    finished_ = true;
    environment_.reset();
    TUndoManager* undo = GetUndoManager();
    if (pattern_ && !pattern_->isDeleted()) {
        if (ok_) {
            if (mode_ == dpmDesign && !viewOnly_) {
                // Saving once more also makes a damaged stored chain sound.
                SaveDesignationPatternLayout(pattern_, control_.get());
                // Worked out after the last save and before the commit, against the hash from
                // opening. A cancel, and later a refused commit, set it to false, since the
                // pattern then is what it was.
                pattern_->needRecalculateDesignations = DesignationPatternHash(pattern_) != hashOpen_;
            }
        } else {
            pattern_->needRecalculateDesignations = false;
        }
    }
    // The boxes go before the block ends: cancelling removes the fields created during the visit,
    // and the boxes would be left pointing to them.
    control_->Clear();
    if (undoBegun_ && undo) {
        // Just the block that Start opened is ended here; when viewing, the undo manager is not
        // touched.
        undoBegun_ = false;
        if (!ok_) {
            undo->CancelChanges();
        } else if (!CommitDialogBlock(undo)) {
            // Saved before the block ends. Refused, the whole visit is taken back and told once: the
            // fields the editor drew were objects of it, so the editor ends as cancelled.
            if (undo->InChanges())
                undo->CancelChanges();
            ok_ = false;
            if (pattern_ && !pattern_->isDeleted())
                pattern_->needRecalculateDesignations = false;
        }
    }
}

void TfrmDesignationPatternEditor::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    const int width = settings->ReadInteger(QStringLiteral("width"), 0);
    const int height = settings->ReadInteger(QStringLiteral("height"), 0);
    // The description keeps its width beside the field list; the bottom panel its height.
    if (width > 0) {
        const QList<int> sizes = splitter_->sizes();
        const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
        // With sizes 500 and 300 and a saved width of 250, the splitter gets 550 and 250. A saved
        // width that would leave nothing for the field list is ignored, as are sizes that are not
        // known yet.
        if (total > width)
            splitter_->setSizes({total - width, width});
    }
    // The height becomes a minimum, so the panel can still grow. The cap keeps a large saved
    // value, say 900, from forcing the window higher than 600 would.
    if (height > 0)
        bottomPanel_->setMinimumHeight(std::min(height, 600));
}

void TfrmDesignationPatternEditor::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    // The same two keys and meanings as in LoadSettings: the description's width and the bottom
    // panel's height.
    settings->WriteIntegerValue(QStringLiteral("width"), description_->width());
    settings->WriteIntegerValue(QStringLiteral("height"), bottomPanel_->height());
}

bool ShowDesignationPatternEditor(TObjectSpace* objectSpace, const TDesignationPatternEditorParams& params,
                                  TDesignationPattern* pattern, int mode) {
    if (!pattern)
        return false;
    // Without a space from the caller the pattern's own is used. The form lives on the stack, so
    // it is gone when the function returns.
    TfrmDesignationPatternEditor form(objectSpace ? objectSpace : FindObjectSpace(pattern), params, pattern,
                                      mode);
    form.Start();
    form.exec();
    // True means the design was accepted and differs from its opening state. A cancel, an OK
    // without changes, a refused commit and any visit in ordering mode answer false.
    return mode == dpmDesign && form.Accepted() && form.OpeningHash() != DesignationPatternHash(pattern);
}

void RegisterDesignationPatternEditor() {
    RegisterEditor(TEditorKind::DesignationPatternEditor,
                   [](osys::Object* object, const TNewObjectParams& params) {
                       // An object of another class gives null, the same answer as an editor
                       // closed without changes, so the caller learns just whether there is a
                       // changed pattern.
                       auto* pattern = dynamic_cast<TDesignationPattern*>(object);
                       if (!pattern)
                           return static_cast<osys::Object*>(nullptr);
                       TDesignationPatternEditorParams editor;
                       // The mode dmInform becomes access 2, any other mode access 1.
                       editor.Access = params.Settings.Mode == dmInform ? 2 : 1;
                       const bool changed =
                           ShowDesignationPatternEditor(FindObjectSpace(pattern), editor, pattern, dpmDesign);
                       return changed ? static_cast<osys::Object*>(pattern) : nullptr;
                   });
    // This second way in passes on the caller's access and mode, so it can also open the ordering,
    // whereas the registered editor opens the design.
    ClientServices().ShowDesignationPatternEditor = [](TObjectSpace* space, int access,
                                                       TDesignationPattern* pattern, int mode) {
        return ShowDesignationPatternEditor(space, TDesignationPatternEditorParams{quint8(access)}, pattern,
                                            mode);
    };
}
