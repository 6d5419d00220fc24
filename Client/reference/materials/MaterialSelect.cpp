/*
 * Runs the modal tree from which the user picks vodudorud, or groups standing for their vodudorud,
 * optionally together with a document. The caller's record carries the settings in and the result
 * out. Changes of selection are first cut down to siblings, then recorded in order_, and then
 * drive the state of the commands, so the order kept there decides the order of the result.
 * Choosing fills the record, calls its callback and closes the window unless continuous input is
 * on. The constructor builds the tree and its variables, and the first show event sets what
 * depends on the user's rights. The registration at the end makes the picker, the material wizard
 * and the pending applicability manager reachable from other parts of the program.
 */
#include "Client/reference/materials/MaterialSelect.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialAbility.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"
#include "platform/system/CommandReasons.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// False for null, for a deleted object and for an object of another class, because the cast then
// gives null. Callers may therefore pass the current node untested.
bool Permitted(osys::Object* object) {
    auto* s = dynamic_cast<TSelectedAbleObject*>(object);
    return s && !s->isDeleted() && s->GetCategoriesPermited();
}

// The group's own vodudorud.
std::vector<osys::Object*> VodudorudOf(TMaterialGroup* group) {
    // Reads direct parts only and does not go down into subgroups. A group that holds nothing but
    // subgroups gives an empty list and so cannot be chosen. The group must not be null.
    std::vector<osys::Object*> out;
    for (TAbsTreeElement* part : group->GetParts())
        if (auto* m = dynamic_cast<TMaterial*>(part); m && !m->isDeleted())
            out.push_back(m);
    return out;
}

// Whether a material wizard is open creating or changing a material.
bool MaterialWizardEditing() {
    // An open wizard in another mode does not count, so the commands for new objects stay visible
    // beside it.
    TqorWizard* wizard = FindWizardByFormClass(&TfrmMaterialWizard::staticMetaObject);
    return wizard && (wizard->Mode() == wmInsert || wizard->Mode() == wmUpdate);
}

// The record holds a proxy, and the text comes from the document behind it. A missing or deleted
// proxy, or one without a document, gives an empty text.
QString DocumentText(osys::Object* proxy) {
    auto* p = dynamic_cast<TGOST_Proxy*>(proxy);
    TGOST* document = p && !p->isDeleted() ? p->GetGost() : nullptr;
    return document ? document->GetNameAndTitle() : QString();
}

} // namespace

TfrmVodudoruDelect::TfrmVodudoruDelect(TObjectSpace* space, TVodudoruDelectParams& record, QWidget* parent)
    : TObjectSpaceForm(parent), record_(record) {
    setObjectName(QStringLiteral("frmVodudoruDelect"));
    SetObjectSpace(space);
    SetHelpContext(record.HelpContext);
    resize(460, 520);
    // ActionSelectExecute dereferences Result without a test, so it must exist from here on. A
    // vector supplied by the caller is kept and filled in place, which lets other holders of the
    // shared pointer see the choice.
    if (!record_.Result)
        record_.Result = std::make_shared<std::vector<osys::Object*>>();
    ActionSelect =
        NamedWindowAction("ActionSelect", "Вы&брать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionExit = NamedWindowAction("ActionExit", "О&тмена", QKeySequence(Qt::Key_Escape), this);
    ActionNewMaterial = NamedWindowAction("ActionNewMaterial", "Создать новый материал...",
                                          QKeySequence(Qt::Key_Insert), this);
    ActionNewGroup = NamedWindowAction("ActionNewGroup", "Создать новую группу...",
                                       QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionCollapse = NamedWindowAction("ActionCollapse", "Свернуть дерево", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch = AddPickerBars(this, layout, {ActionNewMaterial, ActionNewGroup, ActionInform, ActionCollapse});
    btv = AddPickerTree(this, layout,
                        {ActionSelect, ActionNewMaterial, ActionNewGroup, ActionInform, ActionCollapse});
    // With several nodes allowed, KeepSiblingsSelected still limits them to one parent.
    btv->SetMultiSelect(record_.MultiSelect);

    pnDocum = new QWidget(this);
    pnDocum->setObjectName(QStringLiteral("pnDocum"));
    auto* documLayout = new QHBoxLayout(pnDocum);
    documLayout->setContentsMargins(0, 0, 0, 0);
    documLayout->addWidget(
        new QLabel(LocalizeString(QStringLiteral("Документ на ТУ для выбранных материалов")), pnDocum));
    edDocum = new QLineEdit(pnDocum);
    edDocum->setObjectName(QStringLiteral("edDocum"));
    edDocum->setReadOnly(true);
    documLayout->addWidget(edDocum, 1);
    btnDocum = new QToolButton(pnDocum);
    btnDocum->setObjectName(QStringLiteral("btnDocum"));
    btnDocum->setText(QStringLiteral("..."));
    documLayout->addWidget(btnDocum);
    // The panel is built even when it stays hidden, so ShowDocument can write to its field without
    // asking whether it is used.
    pnDocum->setVisible(record_.DocumentPanel);
    layout->addWidget(pnDocum);

    auto* buttons = new QHBoxLayout;
    cbContinuous = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinuous->setObjectName(QStringLiteral("cbContinuous"));
    cbContinuous->setChecked(false);
    // Hidden unless the caller wants repeated choices. ActionSelectExecute tests visibility as
    // well as the check mark.
    cbContinuous->setVisible(record_.ContinuousInput);
    buttons->addWidget(cbContinuous);
    buttons->addStretch();
    btnSelect = new QPushButton(ActionSelect->text(), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("&Справка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnExit = new QPushButton(ActionExit->text(), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnSelect, btnHelp, btnExit})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Without an evaluator the tree stays empty and variables_ is not created, which is why
    // FormShow tests it.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        // The part expressions below name this variable, so it has to exist before the tree
        // evaluates them. False shows only what is marked abilited; FormShow raises it to true for
        // an administrator.
        variables_->setValue(QStringLiteral("varSwitchAbility"), osys::Value::boolean(false));
        osys::NodeDescription groupNode;
        groupNode.name = QStringLiteral("Group");
        groupNode.contextClass = QStringLiteral("MaterialGroup");
        groupNode.textExpression = QStringLiteral("name");
        // The first part lists the subgroups and refers back to "Group", which makes the tree
        // recursive; the second lists the vodudorud. Subgroups therefore stand before vodudorud,
        // each sorted by its own text.
        groupNode.parts = {{QStringLiteral("parts->filterOnType(MaterialGroup)->select(varSwitchAbility or "
                                           "abilited)->orderby(name)"),
                            QStringLiteral("Group"),
                            {},
                            {}},
                           {QStringLiteral("parts->filterOnType(Material)->select(varSwitchAbility or "
                                           "abilited)->orderby(displayValue)"),
                            QStringLiteral("Material"),
                            {},
                            {}}};
        // This description has no parts, so a material is a leaf.
        osys::NodeDescription materialNode;
        materialNode.name = QStringLiteral("Material");
        materialNode.contextClass = QStringLiteral("Material");
        materialNode.textExpression = QStringLiteral("displayValue");
        osys::ObjectTreeModel* model = btv->GetBoldProperties();
        model->setVariables(variables_);
        model->setNodeDescriptions({groupNode, materialNode});
        // The roots are the groups without a parent. They are not filtered by abilited, so a root
        // group that is switched off still appears, while the same group one level down would be
        // hidden from ordinary users.
        model->setRootParts({{QStringLiteral("MaterialGroup.allInstances->select(partOf=nil)->orderby(name)"),
                              QStringLiteral("Group"),
                              {},
                              {}}});
        // The handle is attached last, when variables, node descriptions and roots are all in
        // place.
        btv->SetBoldHandle(system_.get());
    }
    // The space is passed as a function, so the search box asks for the window's current one at
    // each use.
    sbSearch = AddTreeSearchBox(
        this, tbSearch, btv, [this] { return ObjectSpace; }, 0, 0);

    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnExit, &QPushButton::clicked, ActionExit, &QAction::trigger);
    ConnectGuarded(btnDocum, &QToolButton::clicked, this, [this] { edDocumPropertiesButtonClick(); });
    // This slot and those of the other commands look at the action's state again, so that none
    // runs while UpdateActions has it greyed or hidden.
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelectExecute();
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionNewMaterial, &QAction::triggered, this, [this] {
        if (ActionNewMaterial->isEnabled() && ActionNewMaterial->isVisible())
            ActionNewMaterialExecute();
    });
    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] {
        if (ActionNewGroup->isEnabled() && ActionNewGroup->isVisible())
            ActionNewGroupExecute();
    });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ActionInformExecute();
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    // Only a double-click on a material chooses. On a group it does not, even where groups are
    // allowed, so opening a branch cannot close the window.
    connect(btv, &QAbstractItemView::doubleClicked, this, [this] {
        if (dynamic_cast<TMaterial*>(btv->GetCurrentObject()) && ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    // Both signals are needed: the selection can change while the current node stays, and
    // "Подробнее..." depends on the current node alone.
    connect(btv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { KeepSiblingsSelected(); });
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // Shows a document the caller has already set, then gives the commands their first state.
    ShowDocument();
    UpdateActions();
}

TfrmVodudoruDelect::~TfrmVodudoruDelect() {
    // Detaches the tree model from system_, which is destroyed after this body but before the
    // tree, a child widget of the window.
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

void TfrmVodudoruDelect::KeepSiblingsSelected() {
    // Several nodes only among the siblings of the current one.
    QItemSelectionModel* selection = btv->selectionModel();
    const QModelIndex parent = btv->currentIndex().parent();
    // A snapshot of the selected rows: the loop below deselects some of them, and the old size is
    // needed for the comparison afterwards.
    const QModelIndexList rows = selection->selectedRows();
    for (const QModelIndex& row : rows)
        if (row.parent() != parent) {
            // Deselecting would emit selectionChanged and enter this function again, so the
            // model's signals are held back for the change.
            const QSignalBlocker block(selection);
            selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    // With its signals blocked the model could not tell the view about the removed rows, so the
    // view is repainted here. For example, three selected rows of which one lies under another
    // parent leave two, and the sizes differ.
    if (rows.size() != selection->selectedRows().size())
        btv->viewport()->update();
    // Follows the pruning, so rows just removed do not enter the recorded order. The commands come
    // last because they read order_.
    order_.Update(btv);
    UpdateActions();
}

std::vector<osys::Object*> TfrmVodudoruDelect::SelectedVodudorud() const {
    std::vector<osys::Object*> out;
    // Keeps the first place of an object and ignores later ones. Picking a group with A and B and
    // then its sibling C gives A, B, C.
    auto add = [&out](osys::Object* o) {
        if (std::find(out.begin(), out.end(), o) == out.end())
            out.push_back(o);
    };
    // The order comes from order_, not from the position in the tree. When nothing is recorded
    // there, the current node stands in for the selection.
    std::vector<osys::Object*> selected = order_.Objects();
    if (selected.empty())
        if (osys::Object* current = btv->GetCurrentObject())
            selected.push_back(current);
    for (osys::Object* o : selected) {
        if (!o || o->isDeleted())
            continue;
        // A group is replaced by its own vodudorud, so the result never contains a group. Where
        // groups are not allowed, a selected one is skipped without a message.
        if (auto* m = dynamic_cast<TMaterial*>(o))
            add(m);
        else if (auto* g = dynamic_cast<TMaterialGroup*>(o); g && record_.GroupsAllowed)
            for (osys::Object* m : VodudorudOf(g))
                add(m);
    }
    return out;
}

void TfrmVodudoruDelect::UpdateActions() {
    std::vector<osys::Object*> selected = order_.Objects();
    osys::Object* current = btv->GetCurrentObject();
    if (current && current->isDeleted())
        current = nullptr;
    // The same fallback as in SelectedVodudorud, so the command's state is judged on the nodes
    // that would be returned.
    if (selected.empty() && current)
        selected.push_back(current);
    // One suitable node is enough: a permitted material, or, where groups are allowed, a group
    // with at least one material of its own.
    bool selectable = false;
    for (osys::Object* o : selected) {
        if (!o || o->isDeleted())
            continue;
        if (dynamic_cast<TMaterial*>(o) && Permitted(o))
            selectable = true;
        else if (auto* g = dynamic_cast<TMaterialGroup*>(o);
                 g && record_.GroupsAllowed && !VodudorudOf(g).empty())
            selectable = true;
    }
    // A visible document panel makes the document a condition for choosing.
    const bool documentMissing = record_.DocumentPanel && !record_.Document;
    // A grey "Выбрать" says what the user has still to choose.
    QStringList missing;
    if (!selectable)
        missing << LocalizeString(record_.GroupsAllowed
                                      ? QStringLiteral("Выберите материал или группу материалов")
                                      : QStringLiteral("Выберите материал"));
    if (documentMissing)
        missing << LocalizeString(QStringLiteral("Выберите документ на ТУ для выбранных материалов"));
    // The action and its button get the same state and reason. With neither a material nor a
    // document chosen the reason has two lines; an empty list of reasons enables both.
    for (QObject* command : {static_cast<QObject*>(ActionSelect), static_cast<QObject*>(btnSelect)})
        platform::enableCommand(command, missing.isEmpty(), missing.join(QLatin1Char('\n')));
    // Looks at the current node only, however many are selected; without one Permitted answers
    // false.
    ActionInform->setEnabled(Permitted(current));
    // While the material wizard is creating or changing a material, both commands for new objects
    // disappear instead of turning grey.
    const bool hidden = MaterialWizardEditing();
    ActionNewMaterial->setVisible(!hidden);
    ActionNewGroup->setVisible(!hidden);
    const osys::ClassInfo* vodudorud = nullptr;
    const osys::ClassInfo* groups = nullptr;
    if (ObjectSpace && ObjectSpace->GetSystem()) {
        vodudorud = ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TMaterial::ClassName));
        groups = ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TMaterialGroup::ClassName));
    }
    // A new material needs a current node in the tree, while a new group can be started without
    // one. Both also need the right to create an object of their class.
    ActionNewMaterial->setEnabled(!hidden && current && TdmAdmin::Rights().CanCreateObjectOfClass(vodudorud));
    ActionNewGroup->setEnabled(!hidden && TdmAdmin::Rights().CanCreateObjectOfClass(groups));
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

void TfrmVodudoruDelect::FormShow() {
    setWindowTitle(LocalizeString(record_.GroupsAllowed ? QStringLiteral("Выбор материала или группы")
                                                        : QStringLiteral("Выбор материала")));
    // Must come before the start object is located: one that is switched off is in the tree only
    // when this variable is true.
    if (variables_)
        variables_->setValue(QStringLiteral("varSwitchAbility"),
                             osys::Value::boolean(ObjectSpace && ObjectSpace->HasAdminRight()));
    if (record_.StartObject)
        LocateTreeElement(btv, record_.StartObject);
    // Records the selection left by locating the start object, so "Выбрать" can work on it at
    // once.
    order_.Update(btv);
    UpdateActions();
}

void TfrmVodudoruDelect::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // The set-up runs at the first show only. Showing the window again must not move the user back
    // to the start object.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TfrmVodudoruDelect::ActionSelectExecute() {
    std::vector<osys::Object*>& result = *record_.Result;
    // Replaces the earlier content, so with continuous input each callback sees the latest choice
    // and not a running total.
    result = SelectedVodudorud();
    if (ObjectSpace && ObjectSpace->Evaluator() && !result.empty()) {
        // The owners are read at once, not one query per material later.
        try {
            osys::ObjectList list;
            for (osys::Object* o : result)
                list.add(o);
            // The value of the expression is dropped; only the loading it causes matters.
            ObjectSpace->Evaluator()->evaluate(QStringLiteral("owners->asSet"), list);
        } catch (const std::exception& e) {
            // A failure here costs only the early reading. The choice is already stored and goes
            // on to the callback.
            TellLater(std::current_exception());
            qWarning("material picker: %s", e.what());
        }
    }
    // Set before the callback and not taken back, so a window closed with "Отмена" after a
    // continuous choice still counts as successful.
    Chosen = true;
    // The callback runs while the window is still open, after the record has its result.
    if (record_.Callback)
        record_.Callback(record_);
    // Stays open only when the box is both shown and checked; a hidden box cannot keep the window
    // open.
    if (!(cbContinuous->isVisible() && cbContinuous->isChecked()))
        accept();
}

void TfrmVodudoruDelect::ActionNewMaterialExecute() {
    // Takes the space from the parent of the new object when there is one, otherwise the default
    // that FindObjectSpace gives without an argument.
    const TEditorOpener wizard = [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
        return ShowMaterialWizard(params.Parent ? FindObjectSpace(params.Parent) : FindObjectSpace(), object,
                                  params);
    };
    NewLeafInTree(ObjectSpace, btv, wizard, true);
    UpdateActions();
}

void TfrmVodudoruDelect::ActionNewGroupExecute() {
    NewGroupInTree(ObjectSpace, btv, TMaterialGroup::ClassName, true);
    UpdateActions();
}

void TfrmVodudoruDelect::ActionInformExecute() {
    // Repeats the test behind the command's state on the node current at this moment, which also
    // keeps null away from ShowObjectInfo.
    if (osys::Object* current = btv->GetCurrentObject(); Permitted(current))
        ShowObjectInfo(current);
}

void TfrmVodudoruDelect::ShowDocument() {
    ShowFieldText(edDocum, DocumentText(record_.Document));
}

void TfrmVodudoruDelect::edDocumPropertiesButtonClick() {
    if (!ObjectSpace || !ObjectSpace->GetSystem())
        return;
    // Limits the document window to the class TGOST_TU.
    const osys::ClassInfo* cls =
        ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGOST_TU::ClassName));
    // Closing the document window without a choice gives null and leaves the earlier document in
    // the record, so a document can be replaced here but not removed.
    if (osys::Object* chosen = ShowDocumSelect(ObjectSpace, record_.Document, cls,
                                               LocalizeString(QStringLiteral("Выбор документа"))))
        record_.Document = chosen;
    ShowDocument();
    UpdateActions();
}

// Returns false without a space, before any window is built. Otherwise it blocks until the window
// closes, and the caller reads the choice from the record.
bool SelectMaterialOrGroup(TObjectSpace* space, TVodudoruDelectParams& record) {
    if (!space)
        return false;
    TfrmVodudoruDelect form(space, record);
    form.btv->setFocus();
    form.exec();
    // The answer is Chosen and not the result of exec, because with continuous input the window
    // may be left by "Отмена" after vodudorud were already handed over.
    return form.Chosen;
}

void RegisterMaterialWindows() {
    RegisterEditor(TEditorKind::MaterialWizard,
                   [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       // An existing object determines the space; for a new one its parent does.
                       // With neither, the default space is used.
                       osys::Object* anchor = object ? object : params.Parent;
                       return ShowMaterialWizard(anchor ? FindObjectSpace(anchor) : FindObjectSpace(), object,
                                                 params);
                   });
    // Fills slots that other code calls through, so this registration has to run before the picker
    // or the pending manager is requested that way.
    ClientServices().SelectMaterialOrGroup = &SelectMaterialOrGroup;
    PendingAbilityManagerSlot() = &ShowPendingAbilityManager;
}
