/*
 * Shows the objects linked to a given object as a tree, in a modal window or docked into another
 * one. The tree declarations are read from the program's JSON resource, and the first one whose
 * class name fits the object supplies nodes and roots. SetObject drops the previous binding, then
 * builds a system handle and an OCL variable for the object and gives both to the tree; Detach
 * takes them away again, the tree's model first. The flag attached_ says whether a binding stands,
 * and the actions, Object and IsEmpty follow it.
 */
#include "Client/reference/delete/ObjectLinks.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

// Q_INIT_RESOURCE has to be used in a function outside any namespace. The call registers the
// resource even when it is linked from a static library, where it could otherwise be left out.
static void InitObjectLinksResources() {
    Q_INIT_RESOURCE(ObjectLinks);
}

// Read on the first call and kept until the program ends, so pointers into the list stay valid. If
// reading throws, the static is not initialised and the next call tries again.
const QList<TCatalogueTreeDeclaration>& ObjectLinksTrees() {
    static const QList<TCatalogueTreeDeclaration> trees = [] {
        InitObjectLinksResources();
        QFile file(QStringLiteral(":/reference/delete/ObjectLinks.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Описание связей объектов не найдено").toStdString());
        return ReadCatalogueTrees(file.readAll());
    }();
    return trees;
}

// The first match in the list's order wins: when an object fits two declarations, the earlier one
// supplies its tree.
const TCatalogueTreeDeclaration* ObjectLinksTreeFor(const osys::Object* object) {
    if (!object)
        return nullptr;
    for (const TCatalogueTreeDeclaration& tree : ObjectLinksTrees())
        if (object->isA(tree.name))
            return &tree;
    return nullptr;
}

namespace {

// The declarations mark header nodes by this name prefix; the choice of picture and InfoTarget
// both depend on it.
bool IsHeader(const QString& description) {
    return description.startsWith(QLatin1String("Hdr"));
}

} // namespace

TfrmObjectExInfo::TfrmObjectExInfo(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmObjectExInfo"));
    setWindowTitle(QStringLiteral("Связи объекта"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new TcxBoldTreeView(this);
    tree_->setObjectName(QStringLiteral("tvLinks"));
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose_ = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose_);
    layout->addLayout(buttons);
    ConnectGuarded(btnClose_, &QPushButton::clicked, this, &QDialog::accept);

    actInfo_ = new QAction(QStringLiteral("Подробнее..."), this);
    actInfo_->setObjectName(QStringLiteral("actInfo"));
    actInfo_->setShortcut(QKeySequence(Qt::Key_F3));
    actCollapse_ = new QAction(QStringLiteral("Свернуть дерево"), this);
    actCollapse_->setObjectName(QStringLiteral("actCollapse"));
    actCollapse_->setShortcut(QKeySequence(Qt::Key_F5));
    actExpand_ = new QAction(QStringLiteral("Развернуть дерево"), this);
    actExpand_->setObjectName(QStringLiteral("actExpand"));
    actExpand_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    for (QAction* a : {actInfo_, actCollapse_, actExpand_}) {
        // The keys work while the focus is inside this form, so a docked view does not take F3 or
        // F5 from the window around it.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    popup_ = new QMenu(this);
    popup_->addActions({actInfo_, actCollapse_, actExpand_});
    tree_->SetPopupMenu(popup_);
    // The target is worked out and checked again at the moment of the command, as the object may
    // have been deleted since UpdateActions last ran.
    ConnectGuarded(actInfo_, &QAction::triggered, this, [this] {
        osys::Object* target = InfoTarget(tree_->GetSelected());
        if (CanShowInfo(target))
            ShowObjectInfo(target);
    });
    ConnectGuarded(actCollapse_, &QAction::triggered, tree_, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(actExpand_, &QAction::triggered, tree_, &TcxBoldTreeView::FullExpand);
    // Triggering a disabled action does nothing, so a double click on a header or a forbidden
    // object opens no window.
    connect(tree_, &QAbstractItemView::doubleClicked, actInfo_, &QAction::trigger);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });

    if (TdmCommonUtils* dm = dmCommonUtils())
        tree_->SetImages(dm->ImageListTreeView);
    tree_->SetOnGetImageIndex([](TcxBoldTreeView*, const TBoldTreeNode& node, int& image, int& selected) {
        TTreeNodeImage pictures(node);
        osys::Object* object = node.Object();
        if (!object)
            return;
        // Headers show the group picture, other nodes their class's.
        const osys::ClassInfo* cls = object->classInfo();
        // A header node carries an object as well, whose class picture would make it look like an
        // ordinary entry. Without a space or a system the object's own class is kept.
        if (IsHeader(node.DescriptionName()))
            if (TObjectSpace* space = FindObjectSpace(object); space && space->GetSystem())
                cls = space->GetSystem()->model().findClass(QStringLiteral("AbsTreeNode"));
        SetNodeImageByClass(pictures, cls, false);
        image = pictures.ImageIndex;
        selected = pictures.SelectedIndex;
    });
}

// Members such as system_ are destroyed before the base class deletes the child tree, so the tree
// has to let go of them here.
TfrmObjectExInfo::~TfrmObjectExInfo() {
    Detach();
}

// The old binding goes first, whatever follows. For null or for a class without a declaration the
// form stays detached with an empty tree, though the caption is still set.
void TfrmObjectExInfo::SetObject(osys::Object* object) {
    Detach();
    const TCatalogueTreeDeclaration* declaration = ObjectLinksTreeFor(object);
    TObjectSpace* space = object ? FindObjectSpace(object) : nullptr;
    setWindowTitle(
        QStringLiteral("Связи объекта \"%1\"").arg(object ? DisplayValueOrEmpty(object) : QString()));
    if (!declaration || !space || !space->Evaluator())
        return;
    treeName_ = declaration->name;
    object_.Clear();
    object_.Add(object);
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    // The variable works on system_, so Detach deletes it before resetting the handle; the form as
    // parent is the fallback owner.
    variables_ = new osys::OclVariables(system_.get(), this);
    // The object reaches the expressions as a typed variable, never as text.
    variables_->setObject(declaration->variable, object);
    osys::ObjectTreeModel* model = tree_->GetBoldProperties();
    model->setNodeDescriptions(declaration->nodes);
    model->setRootParts(declaration->roots);
    tree_->SetVariables(variables_);
    tree_->SetBoldHandle(system_.get());
    // Set before UpdateActions, which keeps the three actions disabled while the flag is false.
    attached_ = true;
    UpdateActions();
}

osys::Object* TfrmObjectExInfo::Object() const {
    return attached_ ? object_.Alive(0) : nullptr;
}

// The flag falls first: emptying the model can change the current node, which calls UpdateActions,
// and that must already see a detached form. The model then loses its root before the variable and
// the system handle it used are freed. A second call returns at once.
void TfrmObjectExInfo::Detach() {
    if (!attached_)
        return;
    attached_ = false;
    osys::ObjectTreeModel* model = tree_->GetBoldProperties();
    model->setRootHandle(nullptr);
    model->setRootParts({});
    model->setNodeDescriptions({});
    tree_->SetVariables(nullptr);
    if (variables_)
        delete variables_.data();
    system_.reset();
    tree_->viewport()->update();
    UpdateActions();
}

bool TfrmObjectExInfo::IsEmpty() const {
    if (!attached_)
        return true;
    osys::ObjectTreeModel* model = tree_->GetBoldProperties();
    model->displayAll();
    return model->rowCount() == 0;
}

osys::Object* TfrmObjectExInfo::InfoTarget(const TBoldTreeNode& node) const {
    osys::Object* object = node.Object();
    const QString description = node.DescriptionName();
    if (!object || IsHeader(description))
        return nullptr;
    // A pair shows one of its two members. Under the node name PairMaterial that is the material,
    // under another name the sortament.
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object)) {
        if (description == QLatin1String("PairMaterial"))
            return pair->GetMaterial();
        return pair->GetSortament();
    }
    if (auto* pattern = dynamic_cast<TDesignationPattern*>(object))
        return pattern->GetOwner();
    return object;
}

// Accepts null, so UpdateActions can pass InfoTarget's answer straight in.
bool TfrmObjectExInfo::CanShowInfo(osys::Object* object) {
    if (!object || object->isDeleted())
        return false;
    if (!dynamic_cast<TAbsTreeElement*>(object) && !dynamic_cast<TSortamentEx*>(object))
        return false;
    if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(object))
        return selectable->GetCategoriesPermited();
    return true;
}

void TfrmObjectExInfo::UpdateActions() {
    actInfo_->setEnabled(attached_ && CanShowInfo(InfoTarget(tree_->GetSelected())));
    actCollapse_->setEnabled(attached_);
    actExpand_->setEnabled(attached_);
}

TfrmObjectExInfo* ShowObjectLinks(osys::Object* object, QWidget* dockSite) {
    if (!object || object->isDeleted())
        return nullptr;
    if (!dockSite) {
        // The form lives on the stack, so its destructor detaches the tree as soon as the modal
        // run is over.
        TfrmObjectExInfo form;
        form.SetObject(object);
        form.ShowModal();
        return nullptr;
    }
    auto* form = new TfrmObjectExInfo(dockSite);
    // A dialog is a window of its own even with a parent; the plain widget flag makes it an
    // embedded child that the layout can place.
    form->setWindowFlags(Qt::Widget);
    form->CloseButton()->hide();
    if (!dockSite->layout()) {
        auto* layout = new QVBoxLayout(dockSite);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    dockSite->layout()->addWidget(form);
    form->SetObject(object);
    form->show();
    return form;
}
