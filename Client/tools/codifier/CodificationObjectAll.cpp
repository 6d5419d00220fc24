/*
 * Shows one codification table in a modal window, either as a grid of all its codes or, for one
 * sub-object, as a grid of attribute values with that sub-object's code beside each. The
 * constructor builds the widgets, actions and OCL lists but leaves the lists off. Setup then
 * stores the table, fills the OCL variables and turns on the list its mode needs, so it has to run
 * before exec. An edited cell goes from the delegate through its callbacks to EnterCode, which
 * checks the text before a code object takes it. Most commands run through Guarded, which
 * recomputes the actions afterwards.
 */
#include "Client/tools/codifier/CodificationObjectAll.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOption>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace {

// Evaluated from the table. The rows are code objects, so a sub-object appears once for each of
// its codes.
const char kAllCodesExpression[] =
    "subObjectInTable.codificationCode->orderby(code)->orderby(attributeItem.itemValue)"
    "->orderby(inTable.subObject.displayValue)";
// Starts from the values of the table's attribute rather than from codes, so a value without a
// code is listed too and can be given one.
const char kObjectCodesExpression[] = "attribute.items->orderby(itemValue)";
// Evaluated for one attribute value. The two variables pick the sub-object's entry in this table,
// the same code ItemCode finds by walking the entry.
const char kItemCodeExpression[] =
    "codificationCode->select((inTable.codificationTable=varTable)and(inTable.subObject=varSubObject))"
    "->first.code";
// Keeps just the values that have a code in the entry for varTable and varSubObject. The variables
// must be set for it to find any.
const char kAssignedCodesExpression[] =
    "attribute.items->select(inTable->select((codificationTable=varTable)and(subObject=varSubObject))"
    ".codificationCode->notEmpty)->orderby(itemValue)";

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

} // namespace

// Outer spaces and letter case do not count: " ab1" and "AB1" are the same code. EnterCode uses
// this for duplicates, while its test for an unchanged text is exact, so turning a code's own
// "ab1" into "AB1" still counts as a change.
bool SameCodificationCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// ---- the code cell ----

TCodificationCodeDelegate::TCodificationCodeDelegate(int codeColumn, QObject* parent)
    : QStyledItemDelegate(parent), codeColumn_(codeColumn) {}

QWidget* TCodificationCodeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const {
    // A null editor keeps the view from opening the cell. A delegate whose Editable was not set
    // therefore refuses editing altogether.
    if (index.column() != codeColumn_ || !Editable || !Editable(index))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// The model is deliberately left alone: the text goes to Enter, whose checks may refuse it, and
// the cell changes only when the code object behind it does.
void TCodificationCodeDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                             const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && Enter)
        Enter(index, edit->text());
}

void TCodificationCodeDelegate::initStyleOption(QStyleOptionViewItem* option,
                                                const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the colour of unselected text changes; a selected cell is drawn with the palette's
    // highlighted text colour.
    if (index.column() == codeColumn_ && Red && Red(index))
        option->palette.setColor(QPalette::Text, Qt::red);
}

// ---- the window ----

TfrmCodificationObjectAll::TfrmCodificationObjectAll(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCodificationObjectAll"));
    SetObjectSpace(space);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    layout->addWidget(toolbar);

    auto* labels = new QHBoxLayout;
    lbTableCaption = DataLabel(new QLabel(this));
    lbTable = DataLabel(new QLabel(this));
    lbTable->setObjectName(QStringLiteral("lbTable"));
    lbAttribute = DataLabel(new QLabel(this));
    lbAttribute->setObjectName(QStringLiteral("lbAttribute"));
    lbSize = new QLabel(this);
    lbSize->setObjectName(QStringLiteral("lbSize"));
    labels->addWidget(lbTableCaption);
    labels->addWidget(lbTable, 1);
    labels->addWidget(lbAttribute, 1);
    labels->addWidget(lbSize);
    layout->addLayout(labels);

    pcPages = new QStackedWidget(this);
    tvAllCodes = new TGroupedGridView(pcPages);
    tvAllCodes->setObjectName(QStringLiteral("tvAllCodes"));
    tvObjectCodes = new QTreeView(pcPages);
    tvObjectCodes->setObjectName(QStringLiteral("tvObjectCodes"));
    tvObjectCodes->setRootIsDecorated(false);
    // AnyKeyPressed lets typing over a cell start the editor. The delegates still decide per cell
    // whether one opens.
    for (QTreeView* grid : {static_cast<QTreeView*>(tvAllCodes), tvObjectCodes}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    }
    pcPages->addWidget(tvAllCodes);
    pcPages->addWidget(tvObjectCodes);
    layout->addWidget(pcPages, 1);

    cbGrouping = new QComboBox(this);
    cbGrouping->setObjectName(QStringLiteral("cbGrouping"));
    cbGrouping->setVisible(false);

    actSelect = MakeToolAction(this, "ActionSelect", "Вы&брать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    actDelete = MakeToolAction(this, "ActionDelete", "Удалить код", QKeySequence(Qt::Key_Delete));
    actAddItem =
        MakeToolAction(this, "ActionAddItem", "Добавить значение атрибута...", QKeySequence(Qt::Key_Insert));
    actOnlyAssigned = MakeToolAction(this, "ActionOnlyAssigned", "Показать только с назначенными кодами",
                                     QKeySequence(Qt::CTRL | Qt::Key_F));
    actOnlyAssigned->setCheckable(true);
    actGrouping = MakeToolAction(this, "ActionGrouping", "Группировка", QKeySequence(Qt::ALT | Qt::Key_G));
    actGrouping->setCheckable(true);
    actClose = MakeToolAction(this, "ActionClose", "Закрыть", QKeySequence(Qt::Key_Escape));
    for (QAction* a : {actSelect, actDelete, actAddItem, actOnlyAssigned, actGrouping, actClose})
        toolbar->addAction(a);
    toolbar->addWidget(cbGrouping);
    ConnectGuarded(actSelect, &QAction::triggered, this, [this] { Guarded([this] { Choose(); }); });
    ConnectGuarded(actDelete, &QAction::triggered, this, [this] { Guarded([this] { DeleteFocused(); }); });
    ConnectGuarded(actAddItem, &QAction::triggered, this, [this] { Guarded([this] { AddItem(); }); });
    connect(actOnlyAssigned, &QAction::toggled, this, [this] { Guarded([this] { OnlyAssignedChanged(); }); });
    connect(actGrouping, &QAction::toggled, this, [this] { Guarded([this] { GroupingChanged(); }); });
    ConnectGuarded(actClose, &QAction::triggered, this, [this] { reject(); });
    // activated comes only from the user's choice, so the setCurrentIndex(-1) in GroupingChanged
    // does not lead back into GroupBy.
    connect(cbGrouping, &QComboBox::activated, this, [this](int entry) { GroupBy(entry); });
    // A double click on the code column is left to the cell editor; on the value column it chooses
    // the row, provided the action would allow it.
    connect(tvObjectCodes, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != kObjectCodeColumn && actSelect->isVisible() && actSelect->isEnabled())
            actSelect->trigger();
    });

    // Without an evaluator no handles or models are made, and Setup returns early on the empty
    // system_.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        const osys::Model& model = space->GetSystem()->model();
        variables_ = new osys::OclVariables(system_.get(), this);
        // Both variables are declared with their class while still null; Setup puts the real
        // objects in under the same names.
        variables_->setObject(QStringLiteral("varTable"), nullptr,
                              model.findClass(QStringLiteral("CodificationTable")));
        variables_->setObject(QStringLiteral("varSubObject"), nullptr,
                              model.findClass(QStringLiteral("PropHavingObject")));
        tableHandle_ = new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationTable"), this);
        blhAllCodes_ =
            new osys::ListHandle(tableHandle_, QString::fromUtf8(kAllCodesExpression), variables_, this);
        blhObjectCodes_ =
            new osys::ListHandle(tableHandle_, QString::fromUtf8(kObjectCodesExpression), variables_, this);
        // Both lists stay off until the table and the variables are set, so neither is worked out
        // for a null table.
        blhAllCodes_->setEnabled(false);
        blhObjectCodes_->setEnabled(false);

        allModel_ = new osys::ObjectListModel(this);
        // The order matters: the first two columns match the entries of cbGrouping, and Setup
        // assigns the captions by the same numbers.
        allModel_->addColumn(QStringLiteral("inTable.subObject.displayValue"));
        allModel_->addColumn(QStringLiteral("attributeItem.itemValue"));
        allModel_->addColumn(QStringLiteral("code"));
        allModel_->setListHandle(blhAllCodes_);
        // This grid shows a proxy over the model, so its indexes must pass through SourceIndex
        // before their row is used with objectAt. The other grid shows its model directly.
        tvAllCodes->proxy().setSourceModel(allModel_);

        objectModel_ = new osys::ObjectListModel(this);
        objectModel_->addColumn(QStringLiteral("itemValue"));
        // The sub-object's code for the value: the code linking the value to the sub-object's entry.
        objectModel_->addColumn(QString::fromUtf8(kItemCodeExpression));
        // This column's own expression names varTable and varSubObject, so it needs the variables
        // as well as the list handle does.
        objectModel_->column(kObjectCodeColumn).setVariables(variables_);
        objectModel_->setListHandle(blhObjectCodes_);
        tvObjectCodes->setModel(objectModel_);

        // The sub-object's button: its information, under the same condition as deleting the code
        // apart from the editing right.
        auto* subObject = new TGridEllipsisDelegate({}, tvAllCodes);
        subObject->ShowOnCurrentRowOf(tvAllCodes);
        subObject->Enabled = [this](const QModelIndex& index) {
            return SubObjectPermits(allModel_->objectAt(SourceIndex(index).row()));
        };
        subObject->Pressed = [this](const QModelIndex& index) {
            Guarded([&] { InformSubObject(allModel_->objectAt(SourceIndex(index).row())); });
        };
        tvAllCodes->setItemDelegateForColumn(0, subObject);
        // An empty attribute value is not used: drawn as such in both grids.
        tvAllCodes->setItemDelegateForColumn(1, new TNotUsedValueDelegate(tvAllCodes));
        tvObjectCodes->setItemDelegateForColumn(0, new TNotUsedValueDelegate(tvObjectCodes));
        auto* allCode = new TCodificationCodeDelegate(kAllCodeColumn, this);
        // Two conditions here: the window's editing right and the permission of the row's
        // sub-object. Editing in the other grid asks for the editing right alone.
        allCode->Editable = [this](const QModelIndex& index) {
            return editable_ && SubObjectPermits(allModel_->objectAt(SourceIndex(index).row()));
        };
        allCode->Enter = [this](const QModelIndex& index, const QString& text) {
            Guarded([&] { EnterCode(allModel_->objectAt(SourceIndex(index).row()), text); });
        };
        // Works from the displayed text rather than from a row object, which is why the other grid
        // can share the same callback.
        allCode->Red = [this](const QModelIndex& index) { return IsOtherSize(index.data().toString()); };
        tvAllCodes->setItemDelegateForColumn(kAllCodeColumn, allCode);
        auto* objectCode = new TCodificationCodeDelegate(kObjectCodeColumn, this);
        objectCode->Editable = [this](const QModelIndex&) { return editable_; };
        objectCode->Enter = [this](const QModelIndex& index, const QString& text) {
            Guarded([&] { EnterCode(objectModel_->objectAt(index.row()), text); });
        };
        objectCode->Red = allCode->Red;
        tvObjectCodes->setItemDelegateForColumn(kObjectCodeColumn, objectCode);

        // This must follow setModel, since giving a view a model replaces its selection model and
        // a connection to the earlier one would no longer hear the cursor move.
        for (QTreeView* grid : {static_cast<QTreeView*>(tvAllCodes), tvObjectCodes}) {
            connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this] { UpdateActions(); });
            KeepColumnsFitToTexts(grid);
        }
    }
    resize(560, 420);
}

// The teardown order is fixed: the views let go of the models, then the models go, then the lists
// they show, then the table handle and variables the lists were built on, and the system last.
// Left to Qt, the child objects would be deleted after system_, which is a member and is destroyed
// before the base class deletes its children.
TfrmCodificationObjectAll::~TfrmCodificationObjectAll() {
    tvAllCodes->proxy().setSourceModel(nullptr);
    tvObjectCodes->setModel(nullptr);
    delete allModel_;
    delete objectModel_;
    delete blhAllCodes_;
    delete blhObjectCodes_;
    delete tableHandle_;
    delete variables_;
    system_.reset();
}

// The actions are recomputed after the command because it may have changed the focused row, its
// code or the grouping.
void TfrmCodificationObjectAll::Guarded(const std::function<void()>& act) {
    ShowErrorsOf(act);
    UpdateActions();
}

// Fills the window for one table. The arguments are stored before the early return, so even an
// unfilled window has a known state and no chosen code.
void TfrmCodificationObjectAll::Setup(bool editable, TCodificationTable* table,
                                      TCodificationAttributeItem* focus, TPropHavingObject* subObject) {
    editable_ = editable;
    table_ = table;
    subObject_ = subObject;
    chosen_ = nullptr;
    if (!table_ || !system_)
        return;
    TWaitCursor wait;
    TCodificationAttribute* attribute = table_->GetAttribute();
    TCodificationTopic* topic = attribute ? attribute->GetCodificationTopic() : nullptr;
    lbTableCaption->setText(topic ? topic->GetTableCaption() : QString());
    lbTable->setText(table_->GetName());
    lbAttribute->setText(attribute ? attribute->GetFullName() : QString());
    lbSize->setText(QString::number(table_->GetCodeSize()));
    // Every code and entry of the table read now: the lists then need no further reads.
    (void)extentOf<TCodificationCode>(*ObjectSpace->GetSystem());
    (void)extentOf<TSubObjectInTable>(*ObjectSpace->GetSystem());
    for (TSubObjectInTable* entry : table_->GetSubObjectInTable())
        (void)entry->GetCodificationCode().Count();

    const QString topicCaption = topic ? topic->GetCaption() : QString();
    const QString attributeName = attribute ? attribute->GetName() : QString();
    const QString codeCaption = topic ? topic->GetCodeCaption() : QString();
    allModel_->setColumnCaption(0, topicCaption);
    allModel_->setColumnCaption(1, attributeName);
    allModel_->setColumnCaption(2, codeCaption);
    objectModel_->setColumnCaption(0, attributeName);
    objectModel_->setColumnCaption(1, codeCaption);
    cbGrouping->clear();
    // The position of an entry is also its column number in the grid of all codes; GroupBy relies
    // on that.
    cbGrouping->addItems({topicCaption, attributeName});

    // A sub-object not yet in the table is linked to it before the lists are turned on, because
    // its codes are held by its entry and Entry would otherwise find none.
    if (subObject_ && !Entry())
        table_->GetSubObject().Add(subObject_);
    // The variables are set before the table handle gets its value and before a list is turned on,
    // so the first evaluation already sees the right table and sub-object.
    variables_->setObject(QStringLiteral("varTable"), table_);
    variables_->setObject(QStringLiteral("varSubObject"), subObject_);
    tableHandle_->setValue(table_);

    pcPages->setCurrentWidget(ObjectMode() ? static_cast<QWidget*>(tvObjectCodes) : tvAllCodes);
    // Just one list is on at a time, so nothing is computed for the hidden page.
    blhAllCodes_->setEnabled(!ObjectMode());
    blhObjectCodes_->setEnabled(ObjectMode());
    // Brings the lists up to date now, since rowOf and rowCount below need the rows to be there.
    osys::displayAll();
    setWindowTitle(Text(ObjectMode() ? "Выбор значения атрибута" : "Таблица кодификации"));
    SetHelpContext(ObjectMode() ? 903 : 315);
    if (ObjectMode()) {
        // Without a value to focus the first row is taken. A value missing from the list gives a
        // negative row, and the cursor is then not set.
        const int row = focus ? objectModel_->rowOf(focus) : 0;
        if (row >= 0 && objectModel_->rowCount() > 0)
            tvObjectCodes->setCurrentIndex(objectModel_->index(row, 0));
        tvObjectCodes->setFocus();
    } else {
        if (allModel_->rowCount() > 0)
            tvAllCodes->setCurrentIndex(tvAllCodes->model()->index(0, 0));
        tvAllCodes->setFocus();
    }
    UpdateActions();
}

// Finds the link between the table and the sub-object by a plain walk. Null means there is no
// table, no sub-object or no link yet.
TSubObjectInTable* TfrmCodificationObjectAll::Entry() const {
    if (!table_ || !subObject_)
        return nullptr;
    for (TSubObjectInTable* entry : table_->GetSubObjectInTable())
        if (entry->GetSubObject() == subObject_)
            return entry;
    return nullptr;
}

// Searches the sub-object's entry and not the value's own codes, so the code another sub-object
// has for the same value is not returned.
TCodificationCode* TfrmCodificationObjectAll::ItemCode(TCodificationAttributeItem* item) const {
    TSubObjectInTable* entry = item ? Entry() : nullptr;
    if (!entry)
        return nullptr;
    for (TCodificationCode* code : entry->GetCodificationCode())
        if (code->GetAttributeItem() == item)
            return code;
    return nullptr;
}

// With a code size of 3, "12" and "1234" are marked and "123" is not. An empty code is not marked,
// as it stands for a value without a code.
bool TfrmCodificationObjectAll::IsOtherSize(const QString& code) const {
    return table_ && !code.isEmpty() && code.size() != table_->GetCodeSize();
}

// Accepts indexes of either grid: those of the proxy are mapped, others pass through unchanged.
// The result may be invalid, which Focused tests for.
QModelIndex TfrmCodificationObjectAll::SourceIndex(const QModelIndex& index) const {
    return index.model() == &tvAllCodes->proxy() ? tvAllCodes->proxy().mapToSource(index) : index;
}

// UpdateActions calls this whenever the cursor moves, so an exception is not let out: it is handed
// to TellLater, and the caller sees null, as if no row had the focus.
osys::Object* TfrmCodificationObjectAll::Focused() const {
    try {
        if (ObjectMode())
            return objectModel_ ? objectModel_->objectAt(tvObjectCodes->currentIndex().row()) : nullptr;
        const QModelIndex index = SourceIndex(tvAllCodes->currentIndex());
        return allModel_ && index.isValid() ? allModel_->objectAt(index.row()) : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// A row that is not a code is refused. A code whose sub-object is missing or is not a
// TSelectedAbleObject is permitted, because there are no categories to ask about.
bool TfrmCodificationObjectAll::SubObjectPermits(osys::Object* row) const {
    auto* code = osys::codeCast<TCodificationCode>(row);
    TSubObjectInTable* entry = code ? code->GetInTable() : nullptr;
    auto* sub = entry ? osys::codeCast<TSelectedAbleObject>(entry->GetSubObject()) : nullptr;
    return code && (!sub || sub->GetCategoriesPermited());
}

// The row is an attribute value in object mode, possibly still without a code, and a code
// otherwise. Text equal to the stored code returns before the other checks, so with a size of 4 an
// existing "123" can be confirmed unchanged without a size message.
void TfrmCodificationObjectAll::EnterCode(osys::Object* row, const QString& entered) {
    if (!table_ || !row)
        return;
    const QString text = entered.trimmed();
    if (ObjectMode()) {
        auto* item = osys::codeCast<TCodificationAttributeItem>(row);
        if (!item)
            return;
        // No code yet counts as an empty old text, so leaving such a cell empty does nothing.
        // Empty text gets past the comparison below only when a code exists.
        TCodificationCode* code = ItemCode(item);
        const QString old = code ? code->GetCode() : QString();
        if (text == old)
            return;
        if (text.isEmpty()) {
            ShowError(Text("Удаление кода недопустимо!"));
            return;
        }
        if (text.size() != table_->GetCodeSize()) {
            ShowError(Text("Недопустимая размерность кода!"));
            return;
        }
        TSubObjectInTable* entry = Entry();
        if (!entry) {
            table_->GetSubObject().Add(subObject_);
            entry = Entry();
        }
        // A code made for the entry goes again on any refusal, whether a duplicate or a failure.
        TCodificationCode* created = nullptr;
        try {
            // Linking the value to the entry is what brings the code object into being; ItemCode
            // then fetches it so that the text can be set.
            if (!code) {
                entry->GetAttributeItem().Add(item);
                code = ItemCode(item);
                created = code;
            }
            // Only the codes of this sub-object's entry are compared, so two sub-objects may use
            // the same code. If another value here has "a01", entering "A01" is refused.
            for (TCodificationCode* other : entry->GetCodificationCode())
                if (other != code && SameCodificationCode(other->GetCode(), text)) {
                    if (created)
                        created->deleteObject();
                    // Cleared so that an exception from the message or the refresh does not make
                    // the handler below delete the same code again.
                    created = nullptr;
                    ShowError(Text("Дубликаты кода недопустимы!"));
                    objectModel_->refreshAll();
                    return;
                }
            code->SetCode(text);
        } catch (...) {
            if (created && !created->isDeleted())
                created->deleteObject();
            objectModel_->refreshAll();
            // Passed on after the clean-up, so that Guarded deals with the error.
            throw;
        }
        objectModel_->refreshAll();
        return;
    }
    auto* code = osys::codeCast<TCodificationCode>(row);
    if (!code)
        return;
    const QString old = code->GetCode();
    if (text == old)
        return;
    if (text.isEmpty()) {
        // The code goes only through the deletion with its checks; a refusal keeps it.
        if (!old.isEmpty() && !actOnlyAssigned->isChecked())
            DeleteCodificationObject(code);
        // Needed after a refusal too: the code keeps its old text, and the refresh puts that text
        // back in the cell.
        allModel_->refreshAll();
        return;
    }
    if (text.size() != table_->GetCodeSize()) {
        ShowError(Text("Недопустимая размерность кода!"));
        return;
    }
    // Nothing has been created or changed yet, so a refusal here has nothing to undo, unlike in
    // object mode. A code without an entry has no others to be compared with.
    if (TSubObjectInTable* entry = code->GetInTable())
        for (TCodificationCode* other : entry->GetCodificationCode())
            if (other != code && SameCodificationCode(other->GetCode(), text)) {
                ShowError(Text("Дубликаты кода недопустимы!"));
                return;
            }
    code->SetCode(text);
}

// The mode and the editing right decide which actions are seen; the focused row decides whether
// choosing and deleting are enabled.
void TfrmCodificationObjectAll::UpdateActions() {
    osys::Object* focused = Focused();
    const bool objectMode = ObjectMode();
    actSelect->setVisible(editable_ && objectMode);
    // A value without a code cannot be chosen, since the window's result is a code and not a
    // value.
    actSelect->setEnabled(editable_ && objectMode &&
                          ItemCode(osys::codeCast<TCodificationAttributeItem>(focused)) != nullptr);
    actDelete->setVisible(editable_ && !objectMode);
    // Off while the cursor is in the code column, so the Delete key pressed there does not remove
    // the whole code object.
    actDelete->setEnabled(editable_ && !objectMode && osys::codeCast<TCodificationCode>(focused) &&
                          tvAllCodes->currentIndex().column() != kAllCodeColumn && SubObjectPermits(focused));
    actAddItem->setVisible(editable_ && objectMode);
    actAddItem->setEnabled(editable_ && objectMode);
    actOnlyAssigned->setVisible(objectMode);
    actGrouping->setVisible(!objectMode);
}

// The window is accepted only with a code in hand; otherwise it stays open and chosen_ is null.
void TfrmCodificationObjectAll::Choose() {
    if (!actSelect->isVisible() || !actSelect->isEnabled())
        return;
    chosen_ = ItemCode(osys::codeCast<TCodificationAttributeItem>(Focused()));
    if (chosen_)
        accept();
}

void TfrmCodificationObjectAll::DeleteFocused() {
    auto* code = osys::codeCast<TCodificationCode>(Focused());
    if (!code || !actDelete->isEnabled())
        return;
    if (DeleteCodificationObject(code))
        allModel_->refreshAll();
}

void TfrmCodificationObjectAll::InformSubObject(osys::Object* row) {
    auto* code = osys::codeCast<TCodificationCode>(row);
    TSubObjectInTable* entry = code ? code->GetInTable() : nullptr;
    if (auto* sub = entry ? dynamic_cast<TBusinessClassesRoot*>(entry->GetSubObject()) : nullptr)
        sub->RunInform();
}

void TfrmCodificationObjectAll::AddItem() {
    if (!editable_ || !ObjectMode() || !table_)
        return;
    TCodificationAttributeItemEditor editor(ObjectSpace->GetSystem(), 0, nullptr, table_->GetAttribute(), 0);
    if (TCodificationAttributeItem* item = editor.Execute()) {
        // The new value must be in the list before its row is looked up. While only values with
        // codes are shown, one without a code is not listed, its row is negative and the cursor
        // stays where it was.
        osys::displayAll();
        const int row = objectModel_->rowOf(item);
        if (row >= 0)
            tvObjectCodes->setCurrentIndex(objectModel_->index(row, 0));
    }
}

void TfrmCodificationObjectAll::OnlyAssignedChanged() {
    if (!blhObjectCodes_)
        return;
    // Only the expression is exchanged; the table and the variables stay as Setup left them.
    blhObjectCodes_->setExpression(
        QString::fromUtf8(actOnlyAssigned->isChecked() ? kAssignedCodesExpression : kObjectCodesExpression));
    osys::displayAll();
}

// Turning grouping on or off first returns the grid to ungrouped with both columns visible.
// Turning it on only offers the box: rows are grouped once the user picks an entry.
void TfrmCodificationObjectAll::GroupingChanged() {
    const bool on = actGrouping->isChecked();
    cbGrouping->setVisible(on);
    tvAllCodes->proxy().setGroupColumn(-1);
    tvAllCodes->setColumnHidden(0, false);
    tvAllCodes->setColumnHidden(1, false);
    tvAllCodes->setRootIsDecorated(on);
    cbGrouping->setCurrentIndex(-1);
}

void TfrmCodificationObjectAll::GroupBy(int entry) {
    // An entry of -1, meaning nothing picked, is ignored. Past this test the entry is 0 or 1 and
    // serves directly as the column number.
    if (!actGrouping->isChecked() || entry < 0 || entry > 1)
        return;
    tvAllCodes->proxy().setGroupColumn(entry);
    tvAllCodes->setColumnHidden(entry, false);
    tvAllCodes->setColumnHidden(1 - entry, true);
    tvAllCodes->ExpandAll();
    UpdateActions();
}

void TfrmCodificationObjectAll::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    // Code 1 withdraws the editing right while the window is open. The delegates read editable_
    // each time an editor is asked for, so no new one opens after this.
    editable_ = false;
    UpdateActions();
}

// Accepting and rejecting both end here. The lists are turned off before the window closes, so
// they do not go on following changes in the model; chosen_ is left for the caller.
void TfrmCodificationObjectAll::done(int result) {
    if (blhAllCodes_)
        blhAllCodes_->setEnabled(false);
    if (blhObjectCodes_)
        blhObjectCodes_->setEnabled(false);
    TObjectSpaceForm::done(result);
}

// Returns after the window is closed. Null covers a missing table, a failed Setup and a window
// closed without a choice, so the caller cannot tell these apart by the result.
TCodificationCode* ShowCodificationTable(TObjectSpace* space, bool editable, TCodificationTable* table,
                                         TCodificationAttributeItem* focus, TPropHavingObject* subObject) {
    if (!table)
        return nullptr;
    if (!space)
        space = FindObjectSpace(table);
    TfrmCodificationObjectAll form(space);
    try {
        // A failure while filling is reported and the window is not opened, so the user does not
        // see a half-filled grid.
        form.Setup(editable, table, focus, subObject);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return nullptr;
    }
    form.exec();
    return form.Chosen();
}
