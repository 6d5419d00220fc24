/*
 * Runs a modal dialog in which the user picks a group from a tree, or creates one, and hands the
 * chosen object back to the caller. The two entry points differ in where the search kind and
 * domain come from; both end in RunGroupSelect, which configures a stack-allocated form, runs it
 * and reads Result. The roots are an expression evaluated through roots_, so changing that text
 * and rebinding changes what the tree shows. Class, kind, domain, roots and start object must be
 * set before the form is shown, because the first show event locates the start object in the tree.
 * Current-node changes lead back to UpdateActions, which decides whether selecting and inserting
 * are possible.
 */
#include "Client/reference/materials/GroupSelect.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Whether the class is the named model class or below it.
bool ClassIsKindOf(const osys::ClassInfo* cls, const char* name) {
    // Walks from the class up through its bases, comparing names without regard to case. A null
    // class never enters the loop and gives false.
    for (; cls; cls = cls->base)
        if (cls->name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsDocumentGroupClass(const osys::ClassInfo* cls) {
    return ClassIsKindOf(cls, "GostGroup");
}

} // namespace

// Derives the search kind from the group class: PropDefGroup or a subclass gives 11, the kind for
// which AcceptFound filters by domain; MaterialGroup or a subclass gives 0; a null or other class
// gives -1.
int GroupSearchKindOfClass(const osys::ClassInfo* groupClass) {
    if (!groupClass)
        return -1;
    if (ClassIsKindOf(groupClass, "PropDefGroup"))
        return 11;
    if (ClassIsKindOf(groupClass, "MaterialGroup"))
        return 0;
    return -1;
}

// Builds the root expression by putting the class name in place of every %s. For example,
// "%s.allInstances" with class MaterialGroup becomes "MaterialGroup.allInstances". A format
// without %s is returned as it is, even when the space or class is null; one that needs a class
// gives an empty text if the class can't be resolved.
QString GroupRootsExpression(TObjectSpace* space, const QString& format, const osys::ClassInfo* groupClass) {
    if (!format.contains(QLatin1String("%s")))
        return format;
    if (!groupClass || !space || !space->GetSystem())
        return {};
    // Only a class of the model, in the model's own spelling, is written into the text.
    if (space->GetSystem()->model().findClass(groupClass->name) != groupClass)
        return {};
    QString text = format;
    text.replace(QLatin1String("%s"), groupClass->name);
    return text;
}

TfrmGroupSelect::TfrmGroupSelect(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmGroupSelect"));
    SetObjectSpace(space);
    SetHelpContext(703);
    resize(400, 460);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionExit = NamedWindowAction("ActionExit", "Отмена", QKeySequence(), this);
    ActionInsert = NamedWindowAction("ActionInsert", "Создать новую группу...",
                                     QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch = AddPickerBars(this, layout, {ActionInsert, ActionFullCollapse});
    btv = AddPickerTree(this, layout, {ActionSelect, ActionInsert, ActionFullCollapse});
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    btnCancel = DialogButton(this, "btnCancel", "О&тмена");
    layout->addLayout(ButtonRow({btnSelect, btnHelp, btnCancel}));

    // Without a space or its evaluator roots_ stays null: the form still opens, but
    // SetRootExpression does nothing and RootExpression returns an empty text.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        roots_ = new osys::ExpressionHandle(system_.get(), {}, nullptr, this);
        osys::NodeDescription group;
        group.name = QStringLiteral("Group");
        group.contextClass = QStringLiteral("AbsTreeNode");
        group.textExpression = QStringLiteral("name");
        // The part names the "Group" description again, so one description serves every level:
        // each node lists its AbsTreeNode parts by name, and these expand in the same way.
        group.parts = {{QStringLiteral("parts->filterOnType(AbsTreeNode)->orderby(name)"),
                        QStringLiteral("Group"),
                        {},
                        {}}};
        osys::ObjectTreeModel* model = btv->GetBoldProperties();
        model->setNodeDescriptions({group});
        model->setRootParts({{QStringLiteral("self->orderby(name)"), QStringLiteral("Group"), {}, {}}});
        SetRootExpression(QString::fromLatin1(DefaultRoots));
    }
    sbSearch = AddTreeSearchBox(
        this, tbSearch, btv, [this] { return ObjectSpace; }, -1, 0);
    // The kind and the domain are the caller's, set after the window is made: read when a search runs.
    sbSearch->OnButtonClick = [this](QObject*, TkxButtonType button) {
        // Looked up at each click rather than captured, since the form's object space may be null
        // or have changed by then.
        TTreeExplorer* explorer = ObjectSpace ? ObjectSpace->TreeExplorer() : nullptr;
        if (!explorer)
            return;
        TkxSearchBoxExplorerAdapter adapter(*sbSearch);
        TBoldTreeViewExplorerAdapter view(*btv);
        // The lambda passes each candidate through AcceptFound. Both adapters are locals, so they
        // are valid just for the duration of this call.
        explorer->FindForForm(
            searchKind_, 0, [this](osys::Object* object, bool& accept) { accept = AcceptFound(object); },
            &view, int(button), &adapter);
    };

    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, ActionExit, &QAction::trigger);
    ConnectGuarded(ActionExit, &QAction::triggered, this, [this] {
        // Cleared before the dialog ends, so that a cancelled form holds no chosen group.
        Result = nullptr;
        reject();
    });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionInsert, &QAction::triggered, this, [this] { Insert(); });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Unbinds the tree while its handles still exist: system_ is destroyed after this body, and
// roots_, a child object of the form, later still in the base destructor.
TfrmGroupSelect::~TfrmGroupSelect() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

void TfrmGroupSelect::SetRootExpression(const QString& expression) {
    if (!roots_)
        return;
    // The tree is bound again: it shows the new roots at once, not at the next display pass.
    btv->SetBoldHandle(nullptr);
    roots_->setExpression(expression);
    btv->SetBoldHandle(roots_);
}

QString TfrmGroupSelect::RootExpression() const {
    return roots_ ? roots_->expression() : QString();
}

// Limits hits by domain for kind 11 alone; other kinds accept everything. Domains are compared by
// identity, so with a null domain_ a property definition or its group passes only if it has no
// domain either. Objects of other types are accepted.
bool TfrmGroupSelect::AcceptFound(osys::Object* object) const {
    if (searchKind_ != 11)
        return true;
    if (auto* group = dynamic_cast<TPropDefGroup*>(object))
        return group->GetPropDefDomain() == domain_;
    if (auto* definition = dynamic_cast<TPropDef*>(object))
        return definition->GetPropDefDomain() == domain_;
    return true;
}

// Gives null when nothing is current, when the current object has been deleted, or when it is not
// a TAbsTreeNode, so callers need no checks of their own.
osys::Object* TfrmGroupSelect::SelectedGroup() const {
    osys::Object* o = btv->GetCurrentObject();
    return o && !o->isDeleted() && dynamic_cast<TAbsTreeNode*>(o) ? o : nullptr;
}

// The actions are refreshed here even if the element isn't found, as the current node may not have
// changed and then no signal would do it.
bool TfrmGroupSelect::Locate(osys::Object* element) {
    const bool found = LocateTreeElement(btv, element);
    UpdateActions();
    return found;
}

void TfrmGroupSelect::UpdateActions() {
    const bool selected = SelectedGroup() != nullptr;
    ActionSelect->setEnabled(selected);
    btnSelect->setEnabled(selected);
    // Inserting is blocked in one case: a GostGroup class, or one below it, with no group
    // selected. Other classes, and a null one, can be inserted with nothing selected.
    ActionInsert->setEnabled(!(IsDocumentGroupClass(groupClass_) && !selected));
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

// Only the first show locates the start object. A window can be shown again later, and repeating
// the search then would move the user off the node they had reached.
void TfrmGroupSelect::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    Locate(start_);
    ForceForegroundWindow(this);
}

void TfrmGroupSelect::Select() {
    if (!ActionSelect->isEnabled())
        return;
    // Result is stored before accept, because accept ends the modal loop and the caller reads it
    // next.
    Result = SelectedGroup();
    accept();
}

// Passes the form's class, domain and tree to NewGroupFromTree, then refreshes the actions because
// the current node may differ afterwards.
void TfrmGroupSelect::Insert() {
    if (!ActionInsert->isEnabled() || !ObjectSpace)
        return;
    TNewObjectParams record;
    InitNewObjectParams(record);
    record.ObjectClass = groupClass_;
    record.PropDefDomain = domain_;
    record.Tree = btv;
    NewGroupFromTree(ObjectSpace, record);
    UpdateActions();
}

namespace {

// Returns the picked group, or null when there is no space, the dialog was not accepted, or the
// group has been deleted. A help context of 0 means the form's own 703; any other value replaces
// it.
osys::Object* RunGroupSelect(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                             int helpContext, int kind, osys::Object* propDefDomain, const QString& roots,
                             const QString& caption) {
    if (!space)
        return nullptr;
    TfrmGroupSelect form(space);
    form.setWindowTitle(caption);
    form.SetHelpContext(helpContext == 0 ? 703 : helpContext);
    form.SetGroupClass(groupClass);
    form.SetSearchKind(kind);
    form.SetPropDefDomain(propDefDomain);
    // Replaces the default roots set by the constructor. This has to precede exec, whose show
    // event looks for the start object among these roots.
    form.SetRootExpression(GroupRootsExpression(space, roots, groupClass));
    form.SetStartObject(start);
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    osys::Object* result = form.Result;
    return result && !result->isDeleted() ? result : nullptr;
}

} // namespace

// The caller gives the kind and no domain is passed, so a search with kind 11 finds just property
// groups and definitions without a domain. The dialog settings are ignored.
osys::Object* SelectGroup(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                          const TDialogSettings*, int helpContext, int kind, const QString& roots,
                          const QString& caption) {
    return RunGroupSelect(space, start, groupClass, helpContext, kind, nullptr, roots, caption);
}

// Works the kind out from the class and takes a domain, which matters when that class is a
// PropDefGroup. The dialog settings are ignored here too.
osys::Object* SelectGroupOfClass(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                                 const TDialogSettings*, int helpContext, osys::Object* propDefDomain,
                                 const QString& roots, const QString& caption) {
    return RunGroupSelect(space, start, groupClass, helpContext, GroupSearchKindOfClass(groupClass),
                          propDefDomain, roots, caption);
}

// Publishes both pickers as service callbacks, so code that opens them through ClientServices
// needs this call to have run first.
void RegisterGroupSelect() {
    ClientServices().SelectGroup = &SelectGroup;
    ClientServices().SelectGroupOfClass = &SelectGroupOfClass;
}
