/*
 * Builds the body of a tree catalogue window and keeps its tree and description tied to an object
 * space. AddTreeWindowParts makes the widgets; TTreeWindowForm copies their pointers and attaches
 * the tree and description to its binding, so AddParts has to run before Bind, Release or Focused,
 * which use those pointers unchecked. The binding owns the system handle the widgets look through.
 * Binding, closing and reopening a catalogue all pass through Unbind, which detaches the widgets
 * before that handle is destroyed.
 */
#include "Client/reference/wizard/TreeWindowParts.h"

#include "Client/base/Localization.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TTreeWindowParts AddTreeWindowParts(QWidget* window, QVBoxLayout* layout, const QString& treeName,
                                    const TTreeWindowSwitches& switches,
                                    std::initializer_list<QAction*> menuOrder) {
    TTreeWindowParts parts;
    // The switches are checked before the toggled connections at the end exist, so this changes no
    // part's visibility. Each of the three actions must be given, as they are used without a null
    // test.
    for (QAction* a : {switches.description, switches.toolbar, switches.searchPanel}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    auto* menu = new QMenuBar(window);
    parts.mnView = menu->addMenu(LocalizeString(QStringLiteral("Вид")));
    parts.mnView->setObjectName(QStringLiteral("mnView"));
    parts.mnView->addActions(QList<QAction*>(menuOrder));
    layout->setMenuBar(menu);
    parts.tbMain = new QToolBar(window);
    parts.tbMain->setObjectName(QStringLiteral("tbMain"));
    layout->addWidget(parts.tbMain);
    parts.tbSearch = new QToolBar(window);
    parts.tbSearch->setObjectName(QStringLiteral("tbSearch"));
    layout->addWidget(parts.tbSearch);
    parts.splitter = new QSplitter(Qt::Horizontal, window);
    parts.splitter->setObjectName(QStringLiteral("splitter"));
    parts.splitter->setChildrenCollapsible(false);
    parts.tree = new TcxBoldTreeView(parts.splitter);
    parts.tree->setObjectName(treeName);
    parts.tree->setHeaderHidden(true);
    parts.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    parts.tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    parts.description = new TfrmDescriptionEditor(parts.splitter);
    parts.description->setObjectName(QStringLiteral("Description"));
    parts.description->SetEditable(false);
    // Index 0 is the tree and 1 the description, by their order of creation in the splitter. Equal
    // factors share extra width evenly.
    parts.splitter->setStretchFactor(0, 1);
    parts.splitter->setStretchFactor(1, 1);
    layout->addWidget(parts.splitter, 1);
    QObject::connect(switches.description, &QAction::toggled, parts.description, &QWidget::setVisible);
    QObject::connect(switches.toolbar, &QAction::toggled, parts.tbMain, &QWidget::setVisible);
    QObject::connect(switches.searchPanel, &QAction::toggled, parts.tbSearch, &QWidget::setVisible);
    return parts;
}

TTreeWindowBinding::TTreeWindowBinding(const QString& groupClass, const QString& leafClass)
    : groupClass_(groupClass), leafClass_(leafClass) {}

TTreeWindowBinding::~TTreeWindowBinding() {
    // The hooks capture this binding, but their context is the window. Without the disconnect they
    // could still fire on a destroyed binding while the window lives.
    QObject::disconnect(closing_);
    QObject::disconnect(opened_);
}

void TTreeWindowBinding::Attach(TcxBoldTreeView* tree, TfrmDescriptionEditor* description) {
    tree_ = tree;
    description_ = description;
}

void TTreeWindowBinding::Release() {
    tree_->GetBoldProperties()->setRootHandle(nullptr);
    description_->SetOwnerObject(nullptr);
}

void TTreeWindowBinding::Unbind() {
    // The order matters: the widgets first drop the objects they show, then the description drops
    // the handle, and only then is the handle destroyed.
    Release();
    description_->SetSystemHandle(nullptr);
    system_.reset();
}

void TTreeWindowBinding::BindEvaluator(TObjectSpace* space) {
    // Unbinding comes first whatever the space is, so a null space or one without an evaluator
    // leaves system_ null, which Bind reads as not bound.
    Unbind();
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        description_->SetSystemHandle(system_.get());
        BindGroupLeafTree(tree_, system_.get(), groupClass_, leafClass_);
    }
}

bool TTreeWindowBinding::Bind(TObjectSpaceForm* window, TObjectSpace* space) {
    // The space alone is not enough: after its catalogue closed, or reopened while the window was
    // hidden, the space is the same but system_ is null, and the call has to bind again.
    if (space == window->ObjectSpace && system_)
        return false;
    // The old hooks go before new ones are made, so the former space no longer drives this window
    // and binding the same space again does not hook it twice.
    QObject::disconnect(closing_);
    QObject::disconnect(opened_);
    window->SetObjectSpace(space);
    BindEvaluator(space);
    if (space) {
        // The window is the context: the hooks end with it.
        closing_ = QObject::connect(space, &TObjectSpace::ObjectSystemClosing, window, [this] { Unbind(); });
        // A window kept hidden between calls binds on its next call instead, once the catalogue is
        // open completely.
        opened_ = QObject::connect(space, &TObjectSpace::ObjectSystemOpened, window, [this, window, space] {
            if (window->isVisible())
                BindEvaluator(space);
        });
    }
    return true;
}

osys::Object* TTreeWindowBinding::Focused() const {
    osys::Object* o = tree_->GetCurrentObject();
    // The tree may still point at an element deleted meanwhile; callers get null instead of a dead
    // object.
    return o && !o->isDeleted() ? o : nullptr;
}

void TTreeWindowBinding::ShowFocused() const {
    // The cast gives null for no focus, a deleted element or an object of another class, and the
    // description is then given no owner.
    description_->SetOwnerObject(dynamic_cast<TBusinessClassesRoot*>(Focused()));
}

TTreeWindowForm::TTreeWindowForm(const QString& groupClass, const QString& leafClass, QWidget* parent)
    : TObjectSpaceForm(parent), binding_(groupClass, leafClass) {}

TcxBoldTreeView* TTreeWindowForm::AddParts(QVBoxLayout* layout, const QString& treeName,
                                           const TTreeWindowSwitches& switches,
                                           std::initializer_list<QAction*> menuOrder) {
    const TTreeWindowParts parts = AddTreeWindowParts(this, layout, treeName, switches, menuOrder);
    mnView = parts.mnView;
    tbMain = parts.tbMain;
    tbSearch = parts.tbSearch;
    splitter = parts.splitter;
    Description = parts.description;
    binding_.Attach(parts.tree, parts.description);
    return parts.tree;
}
