/*
 * Edits a value made of several combinations, each a sub-value holding some of the definition's
 * items. The grid lists the sub-values of the local value, so adding, changing and deleting work
 * on that scratch copy, and the caller's value is written only in StoreValue. A completed change
 * ends in Refresh, which reloads the grid, rebuilds the description and notifies the dialog
 * through UpdateActions. Loading and storing pass the combinations as format text together with
 * the definition, so SetPropDef has to come before LoadValue.
 */
#include "Client/catalogue/propvalues/EnumSetPropValueEditorImpl.h"

#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"

#include "Client/model/BusinessClasses.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

const TPropValueEditorClass TfrmEnumSetPropValueEditor::Class =
    MakeEditorClass<TfrmEnumSetPropValueEditor>("TfrmEnumSetPropValueEditor");

TfrmEnumSetPropValueEditor::TfrmEnumSetPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmEnumSetPropValueEditor"));
    auto* layout = new QVBoxLayout(this);
    actAdd = new QAction(QStringLiteral("Добавить значение"), this);
    actAdd->setObjectName(QStringLiteral("actAdd"));
    actEdit = new QAction(QStringLiteral("Изменить..."), this);
    actEdit->setObjectName(QStringLiteral("actEdit"));
    actDelete = new QAction(QStringLiteral("Удалить"), this);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    actUncheckAll = new QAction(QStringLiteral("Снять выделение со всех"), this);
    actUncheckAll->setObjectName(QStringLiteral("actUncheckAll"));
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->addActions({actAdd, actEdit, actDelete});
    layout->addWidget(ToolBar);
    tvSubValues = new TcxBoldGridTableView(this);
    tvSubValues->setObjectName(QStringLiteral("tvSubValues"));
    PopupMenu = new QMenu(this);
    PopupMenu->addActions({actAdd, actEdit, actDelete});
    tvSubValues->SetPopupMenu(PopupMenu);
    layout->addWidget(tvSubValues, 1);
    gbDescription = new QGroupBox(QStringLiteral("Описание набора значений"), this);
    gbDescription->setObjectName(QStringLiteral("gbDescription"));
    auto* descriptionLayout = new QVBoxLayout(gbDescription);
    LabelDescription = DataLabel(new QLabel(gbDescription));
    LabelDescription->setObjectName(QStringLiteral("LabelDescription"));
    LabelDescription->setWordWrap(true);
    descriptionLayout->addWidget(LabelDescription);
    layout->addWidget(gbDescription);

    // Adding and changing a combination open the set-element picker (ClientServices().ShowEnumSetEditor);
    // without it both stay disabled.
    ConnectGuarded(actAdd, &QAction::triggered, this, [this] { PickSet(false); });
    ConnectGuarded(actEdit, &QAction::triggered, this, [this] { PickSet(true); });
    ConnectGuarded(actDelete, &QAction::triggered, this, [this] { DeleteFocused(); });
    ConnectGuarded(actUncheckAll, &QAction::triggered, this, [this] { UncheckAll(); });
    // Moving the focus also reaches NotifyChange through UpdateActions, so the dialog's handler
    // runs although the value is the same.
    connect(tvSubValues, &GridTableView::focusedRecordChanged, this, [this] { UpdateActions(); });
}

void TfrmEnumSetPropValueEditor::Created() {
    // Rooted in the local value's handle, not in the caller's value, so the grid shows the scratch
    // copy.
    subValues_ = std::make_unique<osys::ListHandle>(brhLocalPropValue.get(), QStringLiteral("propSubValue"));
    tvSubValues->AddColumn(QStringLiteral("format"), QStringLiteral("Набор значений"));
}

void TfrmEnumSetPropValueEditor::SetPropDef(TPropDef* definition) {
    TfrmCustomPropValueEditor::SetPropDef(definition);
    // The grid gets its list only here, after the base call has handed the definition to the local
    // value.
    tvSubValues->SetBoldHandle(subValues_.get());
    Refresh();
}

void TfrmEnumSetPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    ToolBar->setVisible(editable);
    for (QAction* action : {actAdd, actEdit, actDelete})
        action->setVisible(editable);
    UpdateActions();
}

TPropSubValue* TfrmEnumSetPropValueEditor::FocusedSubValue() {
    return dynamic_cast<TPropSubValue*>(tvSubValues->GetFocusedObject());
}

// Edit needs both the picker and a focused row, Add only the picker, and Delete only the row, so
// deleting still works where no picker is set.
void TfrmEnumSetPropValueEditor::UpdateActions() {
    const bool focused = FocusedSubValue() != nullptr;
    const bool picker = bool(ClientServices().ShowEnumSetEditor) && GetLocalValue() && GetPropDef();
    actAdd->setEnabled(EditMode && picker);
    actEdit->setEnabled(EditMode && picker && focused);
    actDelete->setEnabled(EditMode && focused);
    actUncheckAll->setEnabled(EditMode && GetPropDef());
    // Called on each pass, also from SetEditMode, SetPropDef and LoadValue, so the handler must
    // not take a call as proof of a change. A handler that called one of those three would come
    // back here and recurse.
    NotifyChange();
}

QString TfrmEnumSetPropValueEditor::DescriptionText() {
    QStringList lines;
    TPropValue* local = GetLocalValue();
    if (!local)
        return QString();
    const TPropSubValueList subs = local->GetPropSubValue();
    for (int i = 0; i < subs.Count(); ++i) {
        QStringList values;
        for (TPropDefEnumItem* item : subs[i]->GetItem())
            values << item->GetItemValue();
        // A sub-value without items gives no line: combinations of red and blue, of nothing, and
        // of green read "[red; blue]" and "[green]" on two lines.
        if (!values.isEmpty())
            lines << QStringLiteral("[%1]").arg(values.join(QStringLiteral("; ")));
    }
    return lines.join(QLatin1Char('\n'));
}

// The grid is reloaded first because UpdateActions asks it for the focused row; the other way
// round, the actions could be set for a row that has just been deleted.
void TfrmEnumSetPropValueEditor::Refresh() {
    tvSubValues->RefreshData();
    LabelDescription->setText(DescriptionText());
    UpdateActions();
}

void TfrmEnumSetPropValueEditor::DeleteFocused() {
    if (!EditMode)
        return;
    // Without a focused row nothing is deleted and only the refresh below runs.
    if (TPropSubValue* sub = FocusedSubValue())
        sub->deleteObject();
    Refresh();
}

void TfrmEnumSetPropValueEditor::PickSet(bool change) {
    const auto& pick = ClientServices().ShowEnumSetEditor;
    TPropDef* definition = GetPropDef();
    TPropValue* local = GetLocalValue();
    TPropSubValue* edited = change ? FocusedSubValue() : nullptr;
    // A change without a focused row stops here, so past this line a null edited can only mean a
    // new combination.
    if (!EditMode || !pick || !definition || !local || (change && !edited))
        return;
    // The picker starts from the combination's items (none for a new one).
    for (TPropDefEnumItem* item : definition->GetItems())
        item->SetChecked(edited && edited->GetItem().Includes(item));
    // The marks sit on the definition's items, not on the combination, so each item was rewritten
    // above to drop marks left by an earlier pick. With items A, B and C and a combination of A
    // and C they now read true, false, true; for a new combination all are false.
    pick(local, definition, edited, false);
    Refresh();
}

// Clears only the marks on the definition's items; the combinations in the local value stay, so no
// refresh is needed.
void TfrmEnumSetPropValueEditor::UncheckAll() {
    if (TPropDef* definition = GetPropDef())
        for (TPropDefEnumItem* item : definition->GetItems())
            item->SetChecked(false);
}

bool TfrmEnumSetPropValueEditor::IsEmpty() {
    try {
        TPropValue* local = GetLocalValue();
        return !local || local->GetPropSubValue().Count() == 0;
    } catch (...) {
        // A failed read answers "not empty" and is reported later, so that the caller's check
        // neither throws nor takes an unreadable value for an empty one.
        TellLater(std::current_exception());
        return false;
    }
}

void TfrmEnumSetPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    // The combinations are built again from the value's format text against this editor's
    // definition. The last argument keeps the new sub-values in memory only, whatever Persistent
    // says.
    if (TPropValue* local = GetLocalValue(); local && value)
        local->AssignFromString(value->GetFormat(), GetPropDef(), false);
    Refresh();
}

void TfrmEnumSetPropValueEditor::StoreValue(TPropValue* value) {
    TPropValue* local = GetLocalValue();
    if (!value || !local)
        return;
    const QString text = local->GetFormat();
    value->SetFormatType(7);
    // Unlike in LoadValue, the sub-values made here belong to the caller's value, so Persistent
    // decides how they are made.
    value->AssignFromString(text, GetPropDef(), Persistent);
    // Written after the combinations, so that the text kept is the local value's format text,
    // whatever AssignFromString did to it.
    value->SetTextValue(text);
}

void TfrmEnumSetPropValueEditor::FocusFirst() {
    tvSubValues->setFocus();
    // Qt lays a scroll area out again only when a policy really changes. Turning both bars off and
    // back to "as needed" makes it work out afresh whether they are needed at the present size.
    tvSubValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvSubValues->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvSubValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tvSubValues->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
