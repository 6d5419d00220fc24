/*
 * Shows the property groups and definitions of one domain as a tree driven by OCL expressions: the
 * code builds handles and expressions, and the tree model evaluates them. Bind makes the handles
 * on the space's evaluator; SetDomain and SetRootGroup then change what a handle refers to and
 * which handle is the tree's root. The node descriptions follow condition_ and conditionBinds_,
 * which SetPropDefCondition sets and ApplyNodes turns into an expression. The space has to be set
 * before the domain or the root group, because without handles both setters return and do nothing.
 */
#include "Client/catalogue/propdefs/DomainPropDefs.h"

#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/TracerIntf.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Evaluated on the domain held by brhDomain: the groups without a parent make the top level.
const char* const kGroupsExpression = "propDefGroup->select(partOf=nil)->orderby(name)";
const char* const kSubgroupsExpression = "parts->filterOnType(PropDefGroup)->orderby(name)";
// The name varDomain must match the variable that Bind ties to brhDomain. Outside a common domain
// the inner condition is plain true, so no definition is filtered out there.
const char* const kPropDefsExpression =
    "parts->filterOnType(PropDef)->\rselect(\rif varDomain.isCommon then\r  "
    "categoriesPermited\relse\r  true\rendif\r)->orderby(name)";
// The caller's condition takes the place of %1; it is program text (never user input) and is checked
// to bind before it is used.
const char* const kConditionExpression = "parts->filterOnType(PropDef)->select(if varDomain.isCommon then "
                                         "categoriesPermited else true endif)->select(%1)->orderby(name)";
// Stands in for a condition that does not bind: still a list of definitions for the model, but an
// empty one.
const char* const kNoPropDefsExpression = "parts->filterOnType(PropDef)->select(false)";

// Describes the two kinds of node. The order of group.parts matters twice: it puts subgroups
// before definitions, and ApplyNodes reads the definitions' expression back from index 1.
QList<osys::NodeDescription> Nodes(const QString& propDefs) {
    osys::NodeDescription group;
    group.name = QString::fromLatin1(TPropDefGroup::ClassName);
    group.contextClass = group.name;
    group.textExpression = QStringLiteral("name");
    group.parts = {{QString::fromLatin1(kSubgroupsExpression), group.name, {}, {}},
                   {propDefs, QString::fromLatin1(TPropDef::ClassName), {}, {}}};
    osys::NodeDescription def;
    def.name = QString::fromLatin1(TPropDef::ClassName);
    def.contextClass = def.name;
    def.textExpression = QStringLiteral("name");
    return {group, def};
}

} // namespace

TfrmDomainPropDefs::TfrmDomainPropDefs(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmDomainPropDefs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnRootGroup = new QLabel(this);
    pnRootGroup->setObjectName(QStringLiteral("pnRootGroup"));
    pnRootGroup->setTextFormat(Qt::PlainText);
    pnRootGroup->hide();
    layout->addWidget(pnRootGroup);
    btv = new TcxBoldTreeView(this);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    btv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Children are fetched on demand, which is why LocateElement has to fetch them itself on its
    // way down.
    btv->SetNodeExpansion(osys::NodeExpansion::neDemand);
    // A double click is reported to the owner through ElementDoubleClicked, so it must not open
    // the node as well.
    btv->SetExpandOnDblClick(false);
    layout->addWidget(btv, 1);
    if (TdmCommonUtils* dm = dmCommonUtils())
        btv->SetImages(dm->ImageListTreeView);
    btv->SetOnGetImageIndex(TreeNodeImageHandler(false));
    connect(btv, &QAbstractItemView::doubleClicked, this, &TfrmDomainPropDefs::ElementDoubleClicked);
}

TfrmDomainPropDefs::~TfrmDomainPropDefs() {
    // The model lets go of the handles before they go with this form.
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

// Returns early for a space that is already bound. The check on system_ lets the same space bind
// later when an earlier call found no evaluator.
void TfrmDomainPropDefs::SetObjectSpace(TObjectSpace* space) {
    if (space == ObjectSpace && system_)
        return;
    TObjectSpaceForm::SetObjectSpace(space);
    Bind();
}

// Rebuilds the handles from nothing. The tree lets go of its root first, as it would otherwise
// keep a handle that is deleted next. The new brhDomain and brhRootGroup are empty, so SetDomain
// has to follow; condition_ survives and ApplyNodes uses it again.
void TfrmDomainPropDefs::Bind() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
    delete variables_;
    delete brhDomain;
    delete behGroups;
    delete brhRootGroup;
    variables_ = nullptr;
    brhDomain = nullptr;
    behGroups = nullptr;
    brhRootGroup = nullptr;
    system_.reset();
    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    brhDomain =
        new osys::ReferenceHandle(system_.get(), QString::fromLatin1(TPropDefDomain::ClassName), this);
    brhRootGroup =
        new osys::ReferenceHandle(system_.get(), QString::fromLatin1(TPropDefGroup::ClassName), this);
    variables_ = new osys::OclVariables(system_.get(), this);
    variables_->setHandle(QStringLiteral("varDomain"), brhDomain);
    behGroups =
        new osys::ExpressionHandle(brhDomain, QString::fromLatin1(kGroupsExpression), variables_, this);
    osys::ObjectTreeModel* model = btv->GetBoldProperties();
    // Each element of the root handle is a root node itself, so one description serves both
    // behGroups with several groups and brhRootGroup with a single one.
    model->setRootParts({{QStringLiteral("self"), QString::fromLatin1(TPropDefGroup::ClassName), {}, {}}});
    btv->SetVariables(variables_);
    ApplyNodes();
    btv->SetBoldHandle(behGroups);
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmDomainPropDefs::TreeChanged);
}

void TfrmDomainPropDefs::SetDomain(TPropDefDomain* domain) {
    if (!brhDomain)
        return;
    brhDomain->setValue(domain);
    // The roots follow at once, not at the next display pass.
    btv->DisplayAll();
}

TPropDefDomain* TfrmDomainPropDefs::GetDomain() const {
    return brhDomain ? dynamic_cast<TPropDefDomain*>(brhDomain->object()) : nullptr;
}

void TfrmDomainPropDefs::SetRootGroup(TPropDefGroup* group) {
    if (!brhRootGroup)
        return;
    brhRootGroup->setValue(group);
    pnRootGroup->setVisible(group != nullptr);
    pnRootGroup->setText(group ? group->GetPath() : QString());
    // The cast gives both branches of the conditional one pointer type. The domain handle is left
    // alone, so a null group brings back the same domain's top groups.
    btv->SetBoldHandle(group ? static_cast<osys::ElementHandle*>(brhRootGroup) : behGroups);
    btv->DisplayAll();
}

TPropDefGroup* TfrmDomainPropDefs::GetRootGroup() const {
    return brhRootGroup ? dynamic_cast<TPropDefGroup*>(brhRootGroup->object()) : nullptr;
}

// Tries the condition by preparing it for the definition class with this frame's variables, so
// varDomain may appear in it. A blank text, or a frame without an evaluator, skips the trial and
// counts as accepted. A refused text stays in condition_, and the tree then lists no definitions
// instead of silently dropping the filter.
bool TfrmDomainPropDefs::SetPropDefCondition(const QString& condition) {
    condition_ = condition;
    conditionBinds_ = true;
    if (!condition_.trimmed().isEmpty() && ObjectSpace && ObjectSpace->Evaluator() && variables_) {
        try {
            osys::ocl::Evaluator& ocl = *ObjectSpace->Evaluator();
            const osys::ClassInfo* cls =
                ocl.space().model().findClass(QString::fromLatin1(TPropDef::ClassName));
            ocl.prepare(condition_, osys::ocl::Type::object(cls), &variables_->variables());
        } catch (const std::exception& e) {
            // The database's refusal is no answer of this kind: it goes up to be told.
            if (IsDatabaseError(e))
                throw;
            conditionBinds_ = false;
            if (ICustomTracerPtr tracer = GetTracer())
                tracer->Trace(QStringLiteral("Условие на свойства \"%1\" не принято: %2")
                                  .arg(condition_, QString::fromUtf8(e.what())));
        }
    }
    ApplyNodes();
    return conditionBinds_;
}

// Chooses among the empty list, the caller's filter and the standard expression for a blank
// condition. With the condition "a = 1" the filter ends in ->select(a = 1)->orderby(name).
void TfrmDomainPropDefs::ApplyNodes() {
    QString propDefs = QString::fromLatin1(kPropDefsExpression);
    if (!conditionBinds_)
        propDefs = QString::fromLatin1(kNoPropDefsExpression);
    else if (!condition_.trimmed().isEmpty())
        propDefs = QString::fromLatin1(kConditionExpression).arg(condition_);
    osys::ObjectTreeModel* model = btv->GetBoldProperties();
    const QList<osys::NodeDescription>& current = model->nodeDescriptions();
    if (!current.isEmpty() && current.front().parts.value(1).elementExpression == propDefs)
        return;
    model->setNodeDescriptions(Nodes(propDefs));
    btv->DisplayAll();
}

void TfrmDomainPropDefs::SetPopupMenu(QMenu* menu) {
    btv->SetPopupMenu(menu);
}

// A failure while reading the node goes to TellLater and is answered as no element, so callers
// need no handler of their own.
osys::Object* TfrmDomainPropDefs::CurrentElement() const {
    try {
        return btv->GetCurrentObject();
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

bool TfrmDomainPropDefs::LocateElement(osys::Object* element) {
    if (!element)
        return false;
    // The groups from the top down to the element, each expanded on the way.
    std::vector<osys::Object*> chain;
    // Parents go in at the front: a definition D in group B of group A gives A, B, D.
    for (auto* e = dynamic_cast<TAbsTreeElement*>(element); e; e = e->GetPartOf())
        chain.insert(chain.begin(), e);
    btv->DisplayAll();
    osys::ObjectTreeModel* model = btv->GetBoldProperties();
    QModelIndex parent;
    QModelIndex found;
    for (osys::Object* step : chain) {
        if (parent.isValid()) {
            // Without the fetch, rowCount below would not count children that have not been loaded
            // yet.
            if (model->canFetchMore(parent))
                model->fetchMore(parent);
            btv->expand(parent);
        }
        QModelIndex hit;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (model->objectAt(index) == step) {
                hit = index;
                break;
            }
        }
        // Above the root group or outside the tree: keep looking from the next step down.
        if (!hit.isValid()) {
            // After a first hit a miss means the tree does not list the step, for instance a
            // definition the condition filters out. Before it the step may lie above the root: for
            // A, B, D with B as root group, A is skipped and B is then found at the top level.
            if (found.isValid())
                return false;
            continue;
        }
        found = hit;
        parent = hit;
    }
    if (!found.isValid() || model->objectAt(found) != element)
        return false;
    btv->ShowNode(btv->NodeOf(found), false);
    return true;
}

void TfrmDomainPropDefs::Collapse() {
    btv->FullCollapse();
    btv->scrollToTop();
}

// The space goes in before the domain, since SetDomain ignores a frame without handles. Without a
// dock site the frame has no parent and is returned unshown.
TfrmDomainPropDefs* CreateDomainPropDefs(TObjectSpace* space, TPropDefDomain* domain, QWidget* dockSite) {
    auto* frame = new TfrmDomainPropDefs(dockSite);
    frame->SetObjectSpace(space);
    frame->SetDomain(domain);
    if (dockSite) {
        // The form would otherwise stay a window of its own. Changing the flags hides a widget in
        // Qt, so show has to come after this.
        frame->setWindowFlags(Qt::Widget);
        if (!dockSite->layout()) {
            auto* layout = new QVBoxLayout(dockSite);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        dockSite->layout()->addWidget(frame);
        frame->show();
    }
    return frame;
}
