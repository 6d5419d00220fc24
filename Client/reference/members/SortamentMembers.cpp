/*
 * Provides the windows for two kinds of catalogue member, shapes and processings: an add/edit
 * wizard, a tree picker for each kind, and a tree of what depends on a shape. One wizard form
 * serves both kinds; ShowSortamentMemberWizard decides which from the parent group or the given
 * member, then hands ShowObjectWizard a record of factories that build the form and the driver
 * with its locks. The pickers share one form driven by a TSortamentMemberKind record, and adding a
 * member there runs the same wizard. The dependents window feeds OCL variables into a tree whose
 * expressions use them, so variables and node descriptions are set before the tree gets its system
 * handle. Both tree forms detach the tree from that handle in their destructors.
 */
#include "Client/reference/members/SortamentMembers.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/Waiting.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The literal is UTF-8 with a %s mark; the wizard constructor decodes and localizes it but leaves
// the mark unfilled, passing the whole pattern on to the driver's CheckDuplicate.
const char* const kDuplicate =
    "Объект \"%s\" уже присутствует в выбранной группе.\nПоказать указанный объект в справочнике?";
// Summary, properties, description, name list, duplicate check.
constexpr int kMemberFlags = wfSummary | wfProperties | wfDescription | wfNameList | wfDuplicateCheck;

// The leaf driver with the member's summary.
class TSortamentMemberDriver : public TAbsTreeLeafWizard {
public:
    using TAbsTreeLeafWizard::TAbsTreeLeafWizard;
    // Rebuilds the page from scratch: the name goes into a section of its own, then
    // FillSummaryProperties() adds the properties, and Refresh() comes last so that it sees the
    // finished content.
    void FillSummary() override {
        // No summary page means there is nothing to fill, which is not an error.
        TframeSummaryPage* page = GetSummaryPage();
        if (!page)
            return;
        // Without clearing first, a second fill would append the same sections again.
        page->Clear();
        TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
        main->Add(LocalizeString(QStringLiteral("Наименование")), GetName());
        FillSummaryProperties();
        page->Refresh();
    }
};

// Judges a group by the class of leaf it holds, not by the group's own class. A null group, an
// object that is not a tree node or a node without a leaf class gives false, and an insert then
// creates a processing.
bool IsShapeGroup(osys::Object* group) {
    auto* node = dynamic_cast<TAbsTreeNode*>(group);
    const osys::ClassInfo* leaf = node ? node->LeafClass() : nullptr;
    return leaf && leaf->name == QLatin1String(TShape::ClassName);
}

// A null object falls back to the overload without arguments, so a caller with no object at hand
// can still get a space.
TObjectSpace* SpaceOf(osys::Object* object) {
    return object ? FindObjectSpace(object) : FindObjectSpace();
}

} // namespace

// ---- The wizard ----

int SortamentMemberHelpContext(bool shape, int stepIndex, int stepKind) {
    // The index is tested before the kind, so the first step gets its own topic whatever kind it
    // has: a shape at index 0 gives 31 even for wkSummary, while a processing on a later
    // wkProperties step gives 928.
    if (stepIndex == 0)
        return shape ? 31 : 25;
    if (stepKind == wkSummary)
        return shape ? 931 : 929;
    if (stepKind == wkProperties)
        return shape ? 930 : 928;
    // Zero means there is no topic of its own for this step; the OnGetHelpContext handler then
    // leaves the value it was given untouched.
    return 0;
}

// One form class covers both kinds: shape_ picks the captions here and the help topics later. The
// wizard callbacks capture this and look up the member or the current step when they run, since no
// driver is bound yet during construction.
TfrmSortamentMemberWizard::TfrmSortamentMemberWizard(bool shape, QWidget* parent)
    : TfrmTreeLeafWizard(QStringLiteral("frmSortamentMemberWizard"), QStringLiteral("SortamentMember"), true,
                         TWizardSizeLimits{}, parent),
      shape_(shape) {
    SetStepCaptions(LocalizeString(shape ? QStringLiteral("Введите наименование и описание формы")
                                         : QStringLiteral("Введите наименование и описание обработки")),
                    LocalizeString(QStringLiteral("Основные сведения")));
    Wizard->Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));
    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) { ShowObjectReport(Member()); };
    Wizard->OnGetHelpContext = [this](TkxCustomWizard* w, QVariant& value) {
        // Outside insert mode the value is left as it came, so the step topics apply to adding a
        // member and not to editing or viewing one.
        if (w->Mode() != wmInsert)
            return;
        TkxWizardStep* step = w->Steps().GetCurrent();
        // A missing current step is passed as kind 0, which at any index but 0 matches a topic
        // only if a step kind has that value.
        const int context =
            SortamentMemberHelpContext(shape_, w->Steps().CurrentIndex(), step ? step->Key : 0);
        if (context)
            value = context;
    };
    DuplicateQuestion = LocalizeString(QString::fromUtf8(kDuplicate));
}

// The base class binds first; the handler set afterwards asks LeafDriver() on each call instead of
// keeping the driver pointer.
void TfrmSortamentMemberWizard::BindDriver(TqorWizard* driver) {
    TfrmTreeLeafWizard::BindDriver(driver);
    // A duplicate keeps the user on the step going back too.
    Wizard->OnCanPrior = [this](TkxCustomWizard*, QVariant& value) {
        TAbsTreeLeafWizard* leaf = LeafDriver();
        // CheckDuplicate returning true blocks the move, hence the negation. The order of the
        // tests matters: without a leaf driver, or when it is not editable, the check is not run,
        // no question can appear and going back is allowed.
        value = !(leaf && leaf->Editable() && leaf->CheckDuplicate(DuplicateQuestion));
    };
}

// Once a leaf driver is bound its object is the one to use, because in insert mode the driver
// works on a new object; before that the form's Root stands in.
osys::Object* TfrmSortamentMemberWizard::Member() const {
    return LeafDriver() ? LeafDriver()->Object() : Root;
}

// Returns null at once without a space or system, and also when a mode other than insert comes
// without a member. Otherwise the result is whatever ShowObjectWizard returns.
osys::Object* ShowSortamentMemberWizard(TObjectSpace* space, osys::Object* member,
                                        const TNewObjectParams& params) {
    if (!space || !space->GetSystem())
        return nullptr;
    // A copy, because the caller's parameters are const and Parent may have to be filled in below.
    TNewObjectParams record = params;
    const bool inserting = params.Settings.Mode == wmInsert;
    if (!inserting && !member)
        return nullptr;
    // A caller that names no group gets the member's own. This also works in insert mode: passing
    // an existing shape as member with no Parent makes its group the parent, so the new object
    // becomes a shape too.
    if (member && !record.Parent)
        if (auto* element = dynamic_cast<TAbsTreeElement*>(member))
            record.Parent = element->GetPartOf();
    // The class follows the group: a shape only under a shape group.
    const bool shape = inserting ? IsShapeGroup(record.Parent) : dynamic_cast<TShape*>(member) != nullptr;
    // The class name, its model class and the shape flag must agree, as they are handed separately
    // to the entry, the driver and the lock module choice below.
    const QString className = QString::fromUtf8(shape ? TShape::ClassName : TProcessing::ClassName);
    const osys::ClassInfo* cls = space->GetSystem()->model().findClass(className);

    TWizardEntry e;
    // The factories capture by value, so they do not depend on this function's locals staying
    // alive.
    e.MakeForm = [shape] { return new TfrmSortamentMemberWizard(shape); };
    e.FormClass = &TfrmSortamentMemberWizard::staticMetaObject;
    e.ClassName = className;
    e.ObjectClass = cls;
    // The driver built in MakeDriver receives the same constant, which keeps the entry and the
    // driver agreed on the set of pages.
    e.Flags = kMemberFlags;
    e.HelpContext = shape ? 713 : 712;
    e.InsertCaption =
        LocalizeString(shape ? QStringLiteral("Добавление формы") : QStringLiteral("Добавление обработки"));
    e.InsertStepCaptions = {
        {wkProperties, LocalizeString(shape ? QStringLiteral("Добавьте свойства формы")
                                            : QStringLiteral("Добавьте свойства обработки"))}};
    // Builds the driver, gives it a lock module matching the kind and registers the locks before
    // returning it; ownership passes to the caller through the unique_ptr.
    e.MakeDriver = [shape, cls, className, member](IWizardHostForm* form, TObjectSpace* s,
                                                   const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        auto driver = std::make_unique<TSortamentMemberDriver>(
            form->WizardControl(), s, p, &TfrmSortamentMemberWizard::staticMetaObject, kMemberFlags, cls,
            className, form->NameControl(), form->PartOfLabel());
        if (shape)
            driver->SetLockModuleClass(
                [](rc::TCustomRCManager& m) { return std::make_unique<rc::TqorRCModuleShape>(m); });
        else
            driver->SetLockModuleClass(
                [](rc::TCustomRCManager& m) { return std::make_unique<rc::TqorRCModuleProcessing>(m); });
        // The module class is set above and the mode here, both before LockModule() is asked for
        // the module that the locks are added to.
        driver->SetLockMode(WizardModeToLockMode(p.Settings.Mode));
        if (auto* module = dynamic_cast<rc::TqorRCModule*>(driver->LockModule())) {
            // The group is locked for editing in every mode when there is one, not just when a
            // member is added to it.
            if (p.Parent)
                rc::LockObjectForEdit(*module, p.Parent);
            // An insert has no existing member to lock; the captured member may then be a mere
            // hint for finding the group.
            if (member && p.Settings.Mode != wmInsert)
                rc::LockTreeNodeModule(*module, member);
        }
        return driver;
    };
    // In insert mode the member is withheld, so the wizard starts a new object instead of opening
    // the one that helped to find the group.
    return ShowObjectWizard(space, inserting ? nullptr : member, record, e);
}

// ---- The pickers ----

const TSortamentMemberKind ShapeKind{
    "Shape", "ShapeGroup", "Выбор формы", "Создать новую форму...", "ActionAddShape", 701, 2};
// The picker reads its class names, captions, add action, help context and search kind from such a
// record, so the two pickers differ in data and not in code. The class names go into OCL and model
// look-ups and must match the model exactly.
const TSortamentMemberKind ProcessingKind{"Processing",
                                          "ProcessingGroup",
                                          "Выбор обработки",
                                          "Создать новую обработку...",
                                          "ActionAddProcessing",
                                          702,
                                          1};

// Builds the actions first, because the bars and the tree take them, then binds the tree, then
// adds the search box that works on it. The start element is only remembered here; showEvent
// locates it. Without a space or evaluator the dialog still opens, with an unbound tree.
TfrmSortamentMemberSelect::TfrmSortamentMemberSelect(TObjectSpace* space, const TSortamentMemberKind& kind,
                                                     osys::Object* start, QWidget* parent)
    : TObjectSpaceForm(parent), kind_(kind), start_(start) {
    setObjectName(QStringLiteral("frm%1Select").arg(QLatin1String(kind.memberClass)));
    setWindowTitle(LocalizeString(QString::fromUtf8(kind.caption)));
    SetHelpContext(kind.helpContext);
    SetObjectSpace(space);
    resize(400, 460);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionExit = NamedWindowAction("ActionExit", "Отмена", QKeySequence(), this);
    ActionAddMember =
        NamedWindowAction(kind.addActionName, kind.addCaption, QKeySequence(Qt::Key_Insert), this);
    ActionAddGroup = NamedWindowAction("ActionAddGroup", "Создать новую группу...",
                                       QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch = AddPickerBars(this, layout, {ActionAddMember, ActionAddGroup, ActionFullCollapse});
    btv = AddPickerTree(this, layout, {ActionSelect, ActionAddMember, ActionAddGroup, ActionFullCollapse});
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    btnCancel = DialogButton(this, "btnCancel", "О&тмена");
    layout->addLayout(ButtonRow({btnSelect, btnHelp, btnCancel}));

    if (space && space->Evaluator()) {
        // Every member is read at once: the tree opens its groups without a query per group.
        try {
            // The result is dropped on purpose: the call is made for its side effect of loading
            // the members.
            space->Evaluator()->evaluate(
                QStringLiteral("%1.allInstances").arg(QLatin1String(kind.memberClass)),
                static_cast<osys::Object*>(nullptr));
        } catch (const std::exception& e) {
            // A failed preload is reported later and logged, but does not stop the dialog; the
            // tree is bound all the same.
            TellLater(std::current_exception());
            qWarning("member picker: %s", e.what());
        }
        // The form owns this handle and the tree refers to it, which is why the destructor has to
        // unbind the tree.
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        BindGroupLeafTree(btv, system_.get(), QString::fromLatin1(kind.groupClass),
                          QString::fromLatin1(kind.memberClass));
    }
    // The space is passed as a function, so the search box reads the form's current ObjectSpace
    // when it needs it.
    sbSearch = AddTreeSearchBox(
        this, tbSearch, btv, [this] { return ObjectSpace; }, kind.searchKind, 0);
    // Contains, stepping to the next and previous hit only.
    sbSearch->Controller()->ButtonFirst.SetVisible(false);
    sbSearch->Controller()->ButtonLast.SetVisible(false);

    // The buttons trigger the actions instead of closing the dialog themselves, so button,
    // shortcut and menu share one path and one enabled state.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, ActionExit, &QAction::trigger);
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (ActionSelect->isEnabled())
            accept();
    });
    ConnectGuarded(ActionAddMember, &QAction::triggered, this, [this] {
        if (!ActionAddMember->isEnabled())
            return;
        const TEditorOpener wizard = [](osys::Object* object,
                                        const TNewObjectParams& params) -> osys::Object* {
            return ShowSortamentMemberWizard(SpaceOf(object), object, params);
        };
        NewLeafInTree(ObjectSpace, btv, wizard, false);
        UpdateActions();
    });
    ConnectGuarded(ActionAddGroup, &QAction::triggered, this, [this] {
        if (!ActionAddGroup->isEnabled())
            return;
        // The action's group class comes from the record, so the shape picker creates a ShapeGroup
        // and the processing picker a ProcessingGroup.
        NewGroupInTree(ObjectSpace, btv, kind_.groupClass, false);
        UpdateActions();
    });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    // Double-clicking a group does not close the dialog, because ActionSelect is enabled for
    // members only.
    connect(btv, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    // Qt gives a view a new selection model when its model is replaced, so this connection has to
    // be made after the tree is set up and would be lost if the model were swapped later.
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Members such as system_ are destroyed before the QWidget base deletes the child widgets. The
// tree would thus outlive its handle, so it is detached first.
TfrmSortamentMemberSelect::~TfrmSortamentMemberSelect() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

// Gives null for no selection, a deleted object or a group; a non-null result is what allows the
// dialog to be accepted.
osys::Object* TfrmSortamentMemberSelect::SelectedMember() const {
    osys::Object* o = btv->GetCurrentObject();
    if (!o || o->isDeleted())
        return nullptr;
    return o->isA(QString::fromLatin1(kind_.memberClass)) ? o : nullptr;
}

// The actions are refreshed whether or not the element was found, since the enabled states must
// match the selection in both cases.
bool TfrmSortamentMemberSelect::Locate(osys::Object* element) {
    const bool found = LocateTreeElement(btv, element);
    UpdateActions();
    return found;
}

// Selecting needs a member. Adding a member needs some current node as well as the right to create
// the class, while adding a group needs the right alone, so a first group can be made in an empty
// tree.
void TfrmSortamentMemberSelect::UpdateActions() {
    const bool member = SelectedMember() != nullptr;
    ActionSelect->setEnabled(member);
    btnSelect->setEnabled(member);
    const osys::ClassInfo* memberClass = nullptr;
    const osys::ClassInfo* groupClass = nullptr;
    if (ObjectSpace && ObjectSpace->GetSystem()) {
        memberClass = ObjectSpace->GetSystem()->model().findClass(QString::fromLatin1(kind_.memberClass));
        groupClass = ObjectSpace->GetSystem()->model().findClass(QString::fromLatin1(kind_.groupClass));
    }
    const bool node = btv->GetCurrentObject() != nullptr;
    ActionAddMember->setEnabled(node && TdmAdmin::Rights().CanCreateObjectOfClass(memberClass));
    ActionAddGroup->setEnabled(TdmAdmin::Rights().CanCreateObjectOfClass(groupClass));
    // The constructor creates the search box late, so the pointer is tested before use.
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

// The start element is located on the first show only; showing the form again keeps the selection
// the user has made since.
void TfrmSortamentMemberSelect::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    Locate(start_);
}

namespace {

// The selection is read after exec() while the form, and so the tree, still exists. Cancelling
// gives null, and so does a selected object that has been deleted by then.
osys::Object* RunMemberSelect(TfrmSortamentMemberSelect& form) {
    form.btv->setFocus();
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    return form.SelectedMember();
}

} // namespace

// A null space returns null before any window is built. The start object is what the picker tries
// to locate when first shown; the result is null on cancel.
osys::Object* SelectShape(TObjectSpace* space, osys::Object* start) {
    if (!space)
        return nullptr;
    TfrmShapeSelect form(space, start);
    return RunMemberSelect(form);
}

osys::Object* SelectProcessing(TObjectSpace* space, osys::Object* start) {
    if (!space)
        return nullptr;
    TfrmProcessingSelect form(space, start);
    return RunMemberSelect(form);
}

// ---- The shape's dependents ----

namespace {

// The affected instances' pairs under a technical-conditions document, and under the codification header.
const char* const kDocumentPairs =
    "varSortamentExList->select(gost_TU=self).sortamentMaterial->asSet->orderby(material.displayValue)";
// Evaluated on a pair node: the intersection cuts the pair's instances down to those the window
// was opened for. The asSet in the pair expressions merges repeats, so three instances of which
// two share a pair give two pair nodes, one holding two instances.
const char* const kPairInstances = "sortamentEx->intersection(varSortamentExList)->orderby(name)";
// Starts from the shape's dependents rather than from a document, keeps instances that are in the
// given list and have a codification object, then gathers their pairs without repeats.
const char* const kCodifiedPairs =
    "dependedObjects->filterOnType(SortamentEx)->intersection(varSortamentExList)"
    "->select(codificationObject<>nil).sortamentMaterial->asSet"
    "->orderby(material.displayValue)";
// The codification test is repeated here because a pair can also hold listed instances without a
// codification object, which would otherwise show up under this header.
const char* const kCodifiedInstances =
    "sortamentEx->intersection(varSortamentExList)->select(codificationObject<>nil)->orderby(name)";
// Has no leading variable, so it is evaluated relative to the shape in both of its uses: as the
// children of the header node and inside the select that decides whether the header appears.
const char* const kDocuments =
    "memberOfDesignationPattern.owner->filterOnType(Gost_TU)->orderby(gost.nameAndTitle)";

// The name is how TreePart and the root parts refer to a description. Both strings are read as
// Latin-1, so localized text cannot go in here and reaches the tree through variables.
osys::NodeDescription Node(const char* name, const char* text, QList<osys::ListPart> parts = {}) {
    osys::NodeDescription d;
    d.name = QString::fromLatin1(name);
    d.textExpression = QString::fromLatin1(text);
    d.parts = std::move(parts);
    return d;
}

// Recognizes a node by the ending of its description name, so DesignationHeader and
// CodificationHeader both match; a renamed or added header must keep the ending. An empty node
// gives false.
bool IsHeader(const TBoldTreeNode& node) {
    return node && node.DescriptionName().endsWith(QLatin1String("Header"));
}

// Relies on the ending in the same way, covering DesignationPair and CodificationPair.
bool IsPair(const TBoldTreeNode& node) {
    return node && node.DescriptionName().endsWith(QLatin1String("Pair"));
}

} // namespace

QString TfrmShapeDependents::DesignationHeader() {
    return LocalizeString(QStringLiteral("Участвует в обозначениях экземпляров сортаментов"));
}

QString TfrmShapeDependents::CodificationHeader() {
    return LocalizeString(QStringLiteral("Участвует в кодификации объектов"));
}

// Keeps its own list of the instances for later fetching. A null shape gives an empty name in the
// title and no space, so the window opens with an unbound tree.
TfrmShapeDependents::TfrmShapeDependents(osys::Object* shape, osys::Object* sortament,
                                         const osys::ObjectList& instances, QWidget* parent)
    : TObjectSpaceForm(parent), instances_(instances.items()) {
    setObjectName(QStringLiteral("frmShapeDependents"));
    auto* named = dynamic_cast<TNameAbleObject*>(shape);
    setWindowTitle(FillMarks(LocalizeString(QStringLiteral("Связи объекта \"%s\"")),
                             {named ? named->GetName() : QString()}));
    SetHelpContext(10000);
    resize(460, 420);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionCollapseAll = NamedWindowAction("ActionCollapseAll", "Свернуть дерево", QKeySequence(), this);
    ActionExpandAll = NamedWindowAction("ActionExpandAll", "Развернуть дерево", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbActions"));
    bar->addActions({ActionInform, ActionCollapseAll, ActionExpandAll});
    layout->addWidget(bar);
    btv = new TcxBoldTreeView(this);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    btv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btv->addActions({ActionInform, ActionCollapseAll, ActionExpandAll});
    btv->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (TdmCommonUtils* dm = dmCommonUtils())
        btv->SetImages(dm->ImageListTreeView);
    // The top level shows the group picture, a pair its material's, the rest their class's.
    btv->SetOnGetImageIndex([](TcxBoldTreeView*, const TBoldTreeNode& node, int& image, int& selected) {
        osys::Object* material = nullptr;
        // For a pair the material is handed over as the picture's source; for other nodes it stays
        // null.
        if (IsPair(node))
            if (auto* pair = dynamic_cast<TSortamentMaterial*>(node.Object()))
                material = pair->GetMaterial();
        TTreeNodeImage picture(node, material);
        // A top node's object is the shape itself, as the root expressions select from varShape,
        // so its own class would give a shape's picture; the group class is named explicitly
        // instead.
        if (node.Level() == 0 && node.Object())
            SetNodeImageByClass(
                picture,
                node.Object()->space().model().findClass(QString::fromLatin1(TShapeGroup::ClassName)), false);
        else
            SetTreeNodeImage(picture, false);
        image = picture.ImageIndex;
        selected = picture.SelectedIndex;
    });
    layout->addWidget(btv, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* btnHelp = new QPushButton(LocalizeString(QStringLiteral("&Справка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnExit = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    TObjectSpace* space = shape ? FindObjectSpace(shape) : nullptr;
    if (space && space->Evaluator()) {
        SetObjectSpace(space);
        ShowWaitForm(LocalizeString(QStringLiteral("Анализ связей...")), this);
        // Loads the links before the tree is bound, since its expressions test codificationObject
        // on the instances. Standard exceptions are caught inside, so the wait form is hidden
        // again after such a failure.
        FetchCodificationObjects();
        HideWaitForm();
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        const osys::Model& model = space->GetSystem()->model();
        // These variable names are written out in the expressions above and in the root parts;
        // renaming one means changing both places.
        variables_->setObject(QStringLiteral("varShape"), shape, model.findClass(QStringLiteral("Shape")));
        variables_->setObject(QStringLiteral("varSortament"), sortament,
                              model.findClass(QStringLiteral("Sortament")));
        variables_->setList(QStringLiteral("varSortamentExList"), instances,
                            model.findClass(QStringLiteral("SortamentEx")));
        // The header texts are the program's own, passed as values.
        variables_->setValue(QStringLiteral("varDesignationHeader"),
                             osys::Value::string(DesignationHeader()));
        variables_->setValue(QStringLiteral("varCodificationHeader"),
                             osys::Value::string(CodificationHeader()));
        osys::ObjectTreeModel* tree = btv->GetBoldProperties();
        // The second argument of each TreePart names the description its children use, giving
        // header, document, pair, instance on one branch and header, pair, instance on the other.
        // Both branches end in the same Instance description.
        tree->setNodeDescriptions({
            Node("DesignationHeader", "varDesignationHeader", {TreePart(kDocuments, "Document")}),
            Node("Document", "gost.nameAndTitle", {TreePart(kDocumentPairs, "DesignationPair")}),
            Node("DesignationPair", "material.displayValue", {TreePart(kPairInstances, "Instance")}),
            Node("CodificationHeader", "varCodificationHeader",
                 {TreePart(kCodifiedPairs, "CodificationPair")}),
            Node("CodificationPair", "material.displayValue", {TreePart(kCodifiedInstances, "Instance")}),
            Node("Instance", "name"),
        });
        // Each header only with children; the codification one only with codification links.
        tree->setRootParts({
            {QStringLiteral("varShape->select(%1->notEmpty)").arg(QString::fromUtf8(kDocuments)),
             QStringLiteral("DesignationHeader"),
             {},
             {}},
            {QStringLiteral("varShape->select(hasCodificationLinks and %1->notEmpty)")
                 .arg(QString::fromUtf8(kCodifiedPairs)),
             QStringLiteral("CodificationHeader"),
             {},
             {}},
        });
        // The variables go in before the handle, so they are available when the tree has a system
        // to evaluate against.
        btv->SetVariables(variables_);
        btv->SetBoldHandle(system_.get());
    }
    // Runs before each refresh of the tree: the wait form appears and the links are fetched again
    // ahead of the evaluation. The flag turns repeated signals into a single show, to be matched
    // by a single hide.
    connect(btv, &TcxBoldTreeView::AdaptedBeforeMakeUptoDate, this, [this] {
        if (waiting_)
            return;
        waiting_ = true;
        ShowWaitForm(LocalizeString(QStringLiteral("Анализ связей...")), this);
        FetchCodificationObjects();
    });
    connect(btv, &TcxBoldTreeView::AdaptedAfterMakeUptoDate, this, [this] {
        if (!waiting_)
            return;
        // Cleared together with hiding, so the next refresh can show the wait form anew.
        waiting_ = false;
        HideWaitForm();
    });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(InformObject());
    });
    ConnectGuarded(ActionCollapseAll, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(ActionExpandAll, &QAction::triggered, btv, &TcxBoldTreeView::FullExpand);
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// If the form goes away between the two refresh signals, the closing one no longer arrives, so the
// wait form is hidden here. The tree is then detached because it outlives system_.
TfrmShapeDependents::~TfrmShapeDependents() {
    if (waiting_)
        HideWaitForm();
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

// Loads the codification link for all live instances in one call instead of one at a time. It
// quietly does nothing without a persistence layer or instances.
void TfrmShapeDependents::FetchCodificationObjects() {
    if (!ObjectSpace || !ObjectSpace->SystemPersistence() || instances_.empty())
        return;
    std::vector<osys::Object*> alive;
    // Instances may have been deleted since the window was opened, as this also runs on later
    // refreshes; those are left out, and if none remain there is nothing to fetch.
    for (osys::Object* o : instances_)
        if (o && !o->isDeleted())
            alive.push_back(o);
    if (alive.empty())
        return;
    // The index is taken from the first object's class and used for the whole list, so the list
    // must hold objects for which that index means the same member.
    const int member = alive.front()->classInfo()->memberIndex(QStringLiteral("codificationObject"));
    if (member < 0)
        return;
    try {
        ObjectSpace->SystemPersistence()->fetchLink(alive, member);
    } catch (const std::exception& e) {
        // A failed fetch is reported later and logged; the tree update goes on regardless.
        TellLater(std::current_exception());
        qWarning("shape dependents: %s", e.what());
    }
}

// Translates the selected node into the object whose details can be shown, or null. It serves both
// the enabled state and the action itself, so the two cannot disagree on the rules.
osys::Object* TfrmShapeDependents::InformObject() const {
    const TBoldTreeNode node = btv->GetSelected();
    // A header carries the shape as its object, so without this test the caption line would offer
    // the shape's details.
    if (!node || IsHeader(node))
        return nullptr;
    osys::Object* object = node.Object();
    // A pair is replaced by its material; a pair without one ends up as null in the next test.
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        object = pair->GetMaterial();
    if (!object || object->isDeleted())
        return nullptr;
    if (dynamic_cast<TAbsTreeElement*>(object) || dynamic_cast<TSortamentEx*>(object))
        return object;
    return nullptr;
}

void TfrmShapeDependents::UpdateActions() {
    ActionInform->setEnabled(InformObject() != nullptr);
}

// Runs modally and returns when the window closes; a null or deleted shape opens nothing.
void ShowShapeDependents(osys::Object* shape, osys::Object* sortament, const osys::ObjectList& instances) {
    if (!shape || shape->isDeleted())
        return;
    TfrmShapeDependents form(shape, sortament, instances);
    form.exec();
}

void RegisterSortamentMemberWindows() {
    RegisterEditor(TEditorKind::SortamentMemberWizard,
                   [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       // A new member has no object yet, so the space is then found through the
                       // parent group, and with neither through the fallback in SpaceOf.
                       return ShowSortamentMemberWizard(SpaceOf(object ? object : params.Parent), object,
                                                        params);
                   });
}
