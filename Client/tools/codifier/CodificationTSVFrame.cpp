/*
 * Lists a sortament's typo-sizes with their codes and lets the user filter them, enter or delete
 * codes and set the code length. SetSortament, reached from the picker or from
 * SetCodificationObject, takes the table from the sortament, moves the reference handle and calls
 * Rebuild, which composes the list expression from the two filter actions and the locator. Edits
 * arrive from the grid's delegate in EnterCode, change the model objects directly and end in
 * Changed, which tells the owner. UpdateActions derives the state of the commands from editable_,
 * sortament_ and the focused row. Without an evaluator in the space no list is made and the grid
 * stays empty.
 */
#include "Client/tools/codifier/CodificationTSVFrame.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/TracerIntf.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/kxLocator.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace {

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

} // namespace

// Composes the expression evaluated from the sortament. With both flags off and the condition
// "true" it gives typoSizeValue->select((true)and(true))->orderby(itemOrder). The parentheses keep
// an "or" inside the condition from binding across the "and".
QString TframeTSVCodes::ListExpression(bool withInstances, bool onlyAssigned, const QString& condition) {
    // The way through the materials can reach one typo-size several times; asSet leaves it in the
    // list once.
    const QString source = withInstances
                               ? QStringLiteral("sortamentMaterial.sortamentEx.typoSizeValue->asSet")
                               : QStringLiteral("typoSizeValue");
    const QString assigned =
        onlyAssigned ? QStringLiteral("(subObjectInTable->notEmpty)and(codificationCode.code <> '')")
                     : QStringLiteral("true");
    // The three texts go into one arg call, so a percent sign followed by a digit in the condition
    // isn't taken for a place to fill.
    return QStringLiteral("%1->select((%2)and(%3))->orderby(itemOrder)").arg(source, assigned, condition);
}

TframeTSVCodes::TframeTSVCodes(TObjectSpace* space, const QKeySequence& deleteShortcut, QWidget* parent)
    : QWidget(parent), space_(space) {
    setObjectName(QStringLiteral("frameTSVCodes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Text("Сортамент"), this));
    edSortament = new QLineEdit(this);
    edSortament->setObjectName(QStringLiteral("edSortament"));
    edSortament->setReadOnly(true);
    edSortament->installEventFilter(this);
    top->addWidget(edSortament, 1);
    btnSortament = new QToolButton(this);
    btnSortament->setObjectName(QStringLiteral("btnSortament"));
    btnSortament->setText(QStringLiteral("..."));
    top->addWidget(btnSortament);
    top->addWidget(new QLabel(Text("Кол-во"), this));
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    top->addWidget(lbCount);
    top->addWidget(new QLabel(Text("Разм."), this));
    seSize = new QSpinBox(this);
    seSize->setObjectName(QStringLiteral("seSize"));
    seSize->setRange(1, 10);
    top->addWidget(seSize);
    layout->addLayout(top);
    Locator = new TkxLocator(this);
    Locator->setObjectName(QStringLiteral("Locator"));
    Locator->SetMethod(lmContain);
    Locator->SetAttribute(QStringLiteral("itemValue"));
    Locator->SetArgument(QStringLiteral("varArgument"));
    Locator->SetBaseExpression(QStringLiteral("typoSizeValue->orderby(itemOrder)"));
    Locator->SetLocatorButton(false);
    Locator->setVisible(false);
    layout->addWidget(Locator);
    tvCodes = new QTreeView(this);
    tvCodes->setObjectName(QStringLiteral("tvCodes"));
    tvCodes->setRootIsDecorated(false);
    tvCodes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvCodes->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    layout->addWidget(tvCodes, 1);

    actOnlyAssigned =
        MakeToolAction(this, "ActionTSVOnlyAssigned", "Показать только типоразмеры с назначенными кодами",
                       QKeySequence(Qt::CTRL | Qt::Key_F));
    actAbility = MakeToolAction(this, "ActionTSVAbility", "Показать типоразмеры с экземплярами сортамента");
    actLocator =
        MakeToolAction(this, "ActionTSVLocator", "Показать фильтр", QKeySequence(Qt::ALT | Qt::Key_F));
    actDeleteCode = MakeToolAction(this, "ActionTSVDeleteCode", "Удалить код", deleteShortcut);
    for (QAction* a : {actOnlyAssigned, actAbility, actLocator})
        a->setCheckable(true);
    connect(actOnlyAssigned, &QAction::toggled, this, [this] { Guarded([this] { Rebuild(); }); });
    connect(actAbility, &QAction::toggled, this, [this] { Guarded([this] { Rebuild(); }); });
    connect(actLocator, &QAction::toggled, this, [this] { Guarded([this] { LocatorToggled(); }); });
    ConnectGuarded(actDeleteCode, &QAction::triggered, this,
                   [this] { Guarded([this] { DeleteFocusedCode(); }); });
    ConnectGuarded(btnSortament, &QToolButton::clicked, this,
                   [this] { Guarded([this] { ChooseSortament(); }); });
    connect(seSize, &QSpinBox::valueChanged, this, [this](int size) { SizeChanged(size); });
    Locator->OnValueChange = [this](TkxLocator*) {
        Guarded([this] {
            // The text is a variable of the condition, never part of its text.
            argument_ = Locator->Value().toUpper();
            if (variables_)
                variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(argument_));
            Rebuild();
        });
    };
    Locator->OnMethodChange = [this](TkxLocator*) { Guarded([this] { Rebuild(); }); };

    // The chain is system handle, variables, sortament reference, list, model. Each is built on
    // those before it, and the destructor takes them down from the other end. The variable gets an
    // empty value before the list is made, so that it is defined whenever a condition names it.
    if (space_ && space_->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space_->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        variables_->setValue(QStringLiteral("varArgument"), osys::Value::string(QString()));
        sortamentHandle_ = new osys::ReferenceHandle(system_.get(), QStringLiteral("Sortament"), this);
        list_ = new osys::ListHandle(sortamentHandle_, ListExpression(false, false, QStringLiteral("true")),
                                     variables_, this);
        model_ = new osys::ObjectListModel(this);
        model_->addColumn(QStringLiteral("itemValue"), Text("Типоразмер"));
        model_->addColumn(QStringLiteral("codificationCode.code"), Text("Код"));
        model_->setListHandle(list_);
        tvCodes->setModel(model_);
        auto* code = new TCodificationCodeDelegate(kCodeColumn, this);
        code->Editable = [this](const QModelIndex&) { return editable_; };
        code->Enter = [this](const QModelIndex& index, const QString& text) {
            Guarded([&] { EnterCode(osys::codeCast<TTypoSizeValue>(model_->objectAt(index.row())), text); });
        };
        // A code is red when its length differs from the table's present code size: with size 4,
        // "012" is red and "0123" is not. An empty cell is never red.
        code->Red = [this](const QModelIndex& index) {
            const QString text = index.data().toString();
            return table_ && !text.isEmpty() && text.size() != table_->GetCodeSize();
        };
        tvCodes->setItemDelegateForColumn(kCodeColumn, code);
        // The view gets its selection model from setModel, so this connection must come after it;
        // a later setModel would bring a new selection model without the connection.
        connect(tvCodes->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateActions(); });
        connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
        connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    }
    // Puts the frame into its state without a sortament. It comes last because it uses the fields,
    // the actions and the handles made above.
    SetSortament(nullptr);
}

// Left to the parent, the children would go only after the members, system_ among them, and in the
// order they were added. So the view lets go of the model first, then each object is deleted
// before the ones it was built on.
TframeTSVCodes::~TframeTSVCodes() {
    tvCodes->setModel(nullptr);
    delete model_;
    delete list_;
    delete sortamentHandle_;
    delete variables_;
    system_.reset();
}

// Common way in for the slots: the act runs through ShowErrorsOf, and the commands are then
// brought into line with whatever it left behind.
void TframeTSVCodes::Guarded(const std::function<void()>& act) {
    ShowErrorsOf(act);
    UpdateActions();
}

void TframeTSVCodes::Trace(const QString& text) const {
    if (space_ && space_->Tracer())
        space_->Tracer()->Trace(text);
}

bool TframeTSVCodes::eventFilter(QObject* watched, QEvent* event) {
    // A press on the field opens the picker as the button does, while the button may be used.
    if (watched == edSortament && event->type() == QEvent::MouseButtonPress && btnSortament->isEnabled()) {
        Guarded([this] { ChooseSortament(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TframeTSVCodes::SetEditable(bool editable) {
    editable_ = editable;
    UpdateActions();
}

void TframeTSVCodes::ChooseSortament() {
    // The picker is a service that may not be set. The button's state is checked here as well,
    // because it marks whether the sortament is fixed. An answer that is no TSortament leaves the
    // present one in place.
    if (!ClientServices().ShowSelectSortament || !btnSortament->isEnabled())
        return;
    osys::Object* chosen = ClientServices().ShowSelectSortament(space_, sortament_, false);
    if (auto* sortament = osys::codeCast<TSortament>(chosen))
        SetSortament(sortament);
}

void TframeTSVCodes::SetSortament(TSortament* sortament) {
    sortament_ = sortament;
    // table_ is set only together with a sortament, so code that has checked table_ may use
    // sortament_ without a check of its own.
    table_ = sortament ? sortament->GetBaseCodificationTable() : nullptr;
    ShowFieldText(edSortament, sortament ? sortament->GetNameAndDocument() : QString());
    // While this is set, SizeChanged ignores the spin. Otherwise showing a sortament's size would
    // write it back to the table, and a size of 12, shown as 10, would be stored as 10.
    settingSize_ = true;
    if (sortament) {
        seSize->setSpecialValueText(QString());
        seSize->setValue(qBound(1, int(sortament->GetCodeSize()), 10));
    } else {
        // No sortament: the spin shows nothing.
        seSize->setSpecialValueText(QStringLiteral(" "));
        // The minimum has to drop first, or the spin would raise 0 to 1. The blank special text
        // shows only while the value equals the minimum.
        seSize->setMinimum(0);
        seSize->setValue(0);
    }
    seSize->setMinimum(sortament ? 1 : 0);
    settingSize_ = false;
    // The list is evaluated from this handle's value, so it moves before Rebuild reads the rows
    // and their count.
    if (sortamentHandle_)
        sortamentHandle_->setValue(sortament);
    Rebuild();
    if (model_ && model_->rowCount() > 0 && !tvCodes->currentIndex().isValid())
        tvCodes->setCurrentIndex(model_->index(0, 0));
    UpdateActions();
}

// With an object the sortament is fixed and the picker is disabled, even when the object's native
// object is no TSortamentEx and the frame stays empty. With none, the list is cleared and the
// picker is enabled.
void TframeTSVCodes::SetCodificationObject(TCodificationObject* object) {
    object_ = object;
    auto* instance = object ? osys::codeCast<TSortamentEx>(object->GetNativeObject()) : nullptr;
    TTypoSizeValue* value = instance ? instance->GetTypoSizeValue() : nullptr;
    btnSortament->setEnabled(!object_);
    SetSortament(value ? value->GetSortament() : nullptr);
    if (value && model_) {
        // The row is looked up after SetSortament has rebuilt the list. A value hidden by a filter
        // gives a negative row, and the current row stays as SetSortament left it.
        const int row = model_->rowOf(value);
        if (row >= 0)
            tvCodes->setCurrentIndex(model_->index(row, 0));
        tvCodes->setFocus();
    }
    UpdateActions();
}

void TframeTSVCodes::Rebuild() {
    if (!list_)
        return;
    TWaitCursor wait;
    // The focused object is remembered, not its row number, since the new expression may move it
    // or drop it from the list.
    TTypoSizeValue* focused = Focused();
    Locator->Active = actLocator->isChecked();
    list_->setExpression(
        ListExpression(actAbility->isChecked(), actOnlyAssigned->isChecked(), Locator->Condition()));
    // The row lookup and the count below must see the new list, so the pending display is carried
    // out first.
    osys::displayAll();
    if (focused) {
        const int row = model_->rowOf(focused);
        if (row >= 0)
            tvCodes->setCurrentIndex(model_->index(row, 0));
    }
    // Counts the rows left by the filters, not all typo-sizes of the sortament. Without a
    // sortament the label is blank instead of 0.
    lbCount->setText(sortament_ ? QString::number(model_->rowCount()) : QString());
    UpdateActions();
}

// UpdateActions calls this from the model's own signals, so a failure is handed to TellLater and
// answered as no focus instead of being thrown through them.
TTypoSizeValue* TframeTSVCodes::Focused() const {
    try {
        return model_ ? osys::codeCast<TTypoSizeValue>(model_->objectAt(tvCodes->currentIndex().row()))
                      : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Gives the typo-sizes in grid order as filtered now, so the result changes with the filter
// actions and the locator.
QList<TTypoSizeValue*> TframeTSVCodes::Listed() const {
    QList<TTypoSizeValue*> values;
    if (model_)
        for (int row = 0; row < model_->rowCount(); ++row)
            if (auto* value = osys::codeCast<TTypoSizeValue>(model_->objectAt(row)))
                values << value;
    return values;
}

void TframeTSVCodes::SizeChanged(int size) {
    if (settingSize_ || !table_ || !editable_)
        return;
    // A size the table refuses is left alone, as the codes are: the grid still shows the truth.
    try {
        table_->SetCodeSize(size);
    } catch (const std::exception& e) {
        // The user's change refused: said once, in the program's words for a database's refusal.
        ShowCommandFailure(e);
    }
    if (model_)
        model_->refreshAll();
    // Whether a code is red depends on the table's size and not on the cell's text, so the view is
    // repainted even where the text stays the same.
    tvCodes->viewport()->update();
    Changed();
}

// Takes the text typed in the grid. Spaces around it are dropped, so " 012 " counts as "012". An
// unchanged code ends here without OnChange, and so does an empty entry in a row that has no code.
void TframeTSVCodes::EnterCode(TTypoSizeValue* value, const QString& entered) {
    if (!value || !table_ || !editable_)
        return;
    const QString text = entered.trimmed();
    TCodificationCode* code = value->GetCodificationCode();
    const QString old = code ? code->GetCode() : QString();
    if (text == old)
        return;
    if (text.isEmpty()) {
        // With the filter for assigned codes on, emptying a cell deletes nothing and the refresh
        // shows the kept code again.
        if (code && !actOnlyAssigned->isChecked())
            DeleteCodificationObject(code);
        model_->refreshAll();
        Changed();
        return;
    }
    if (text.size() != table_->GetCodeSize()) {
        ShowError(Text("Недопустимая размерность кода!"));
        return;
    }
    // Compares with all typo-sizes of the sortament, not only the listed ones, so a duplicate
    // hidden by a filter is found too. The value itself is skipped.
    for (TTypoSizeValue* other : sortament_->GetTypoSizeValue()) {
        TCodificationCode* otherCode = other != value ? other->GetCodificationCode() : nullptr;
        if (otherCode && SameCodificationCode(otherCode->GetCode(), text)) {
            ShowError(Text("Дубликаты кода недопустимы!"));
            return;
        }
    }
    if (!code) {
        // Looked up before anything is added, so a refusal leaves the table without a half-made
        // entry.
        TCodificationAttributeItem* item = TypoSizeCodeItem(table_->GetAttribute());
        if (!item) {
            // The code is the link of the entry to that value: without it there is nowhere to keep it.
            ShowError(Text("Для таблицы типоразмеров не задано значение атрибута!"));
            return;
        }
        table_->GetSubObject().Add(value);
        // Adding the value makes its entry in the table, and adding the attribute item makes the
        // code in that entry. Each list is therefore read after its Add, and the last element is
        // taken as the new one; the order of these steps can't change.
        TSubObjectInTableList entries = table_->GetSubObjectInTable();
        TSubObjectInTable* entry = entries[entries.Count() - 1];
        entry->GetAttributeItem().Add(item);
        TCodificationCodeList codes = entry->GetCodificationCode();
        code = codes[codes.Count() - 1];
        code->SetCode(text);
        ApplyTypoSizeCodes(*space_->GetSystem(), 1, value);
    } else
        code->SetCode(text);
    model_->refreshAll();
    Changed();
}

void TframeTSVCodes::DeleteFocusedCode() {
    // The action's enabled state already holds the conditions for deleting: the right to edit, a
    // focused typo-size with a code, and no focus in the locator or the size field.
    if (!actDeleteCode->isEnabled())
        return;
    TTypoSizeValue* value = Focused();
    TCodificationCode* code = value ? value->GetCodificationCode() : nullptr;
    if (code && DeleteCodificationObject(code)) {
        // Rebuild is needed besides the refresh: with only assigned codes shown, the row leaves
        // the list and the count drops. When the deletion answers false, nothing is refreshed or
        // reported.
        model_->refreshAll();
        Rebuild();
        Changed();
    }
}

void TframeTSVCodes::LocatorToggled() {
    const bool shown = actLocator->isChecked();
    Locator->setVisible(shown);
    if (shown)
        Locator->SetFocus();
    // The locator's condition takes part only while it is shown, so hiding it brings back the rows
    // it had filtered out.
    Rebuild();
}

void TframeTSVCodes::Changed() {
    if (OnChange)
        OnChange();
}

void TframeTSVCodes::UpdateActions() {
    actOnlyAssigned->setEnabled(list_ != nullptr);
    actAbility->setEnabled(sortament_ != nullptr);
    actLocator->setEnabled(sortament_ != nullptr);
    actDeleteCode->setVisible(editable_);
    TTypoSizeValue* value = Focused();
    // The owner may give this action the plain Delete key. Disabled while the locator or the size
    // field has the focus, it leaves that key to the text being edited.
    actDeleteCode->setEnabled(editable_ && value && value->GetCodificationCode() && !Locator->Focused() &&
                              !seSize->hasFocus());
    seSize->setEnabled(editable_ && sortament_);
}
