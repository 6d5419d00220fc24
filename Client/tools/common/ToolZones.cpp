/*
 * Zones and frame pieces from which tool windows are assembled. The tree zone supplies a current
 * object, the description zone follows whichever zone feeds it, and AddTreeAndListDependencies
 * decides who feeds whom from the zone active at that moment. The remaining functions build the
 * bars, tabs and menus and pass a quick search on to the space's tree explorer.
 */
#include "Client/tools/common/ToolZones.h"

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"

#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

osys::Object* TToolTreeZone::GetCurrentObject() {
    // ElementOf filters out deleted objects and swallows read errors, so followers of this zone
    // get either a live object or null.
    return TTwoTreeFrame::ElementOf(tree_);
}

bool TToolTreeZone::OwnsControl(QWidget* control) {
    // Only the tree widget itself matches, not its children. The null test comes first so that a
    // missing control is never taken for the tree.
    return control && control == tree_;
}

void TToolTreeZone::Activated() {
    // The focus is moved only when it is elsewhere, so activation that was itself caused by the
    // tree gaining focus does not request it again.
    if (!tree_->hasFocus())
        tree_->setFocus();
    TCustomZone::Activated();
}

void TToolTreeZone::UpdateView() {
    if (updateView_)
        updateView_();
}

QWidget* TToolTreeZone::GetControl() {
    return tree_;
}

void TToolDescriptionZone::SourceChanged(TCustomZone* source) {
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    // The mapping is called even when there is no source or no current object, so it must accept
    // null.
    if (described_)
        object = described_(object);
    // Shown() reports the mapped object whatever its class, while the editor gets null for one
    // that is not a TBusinessClassesRoot.
    shown_ = object;
    editor_->SetOwnerObject(dynamic_cast<TBusinessClassesRoot*>(object));
}

QWidget* TToolDescriptionZone::GetControl() {
    return editor_;
}

TCustomZone* AddToolPropertiesZone(TZonesManager& manager, QWidget* site, int viewOptions) {
    // The slot is read on each call, so the properties zone has to be registered before the tool
    // window is built; otherwise the result is null and the caller must cope with that.
    const auto& factory = ClientServices().PropertiesZone;
    TCustomZone* zone = factory ? factory(manager) : nullptr;
    if (zone && site)
        zone->DockInto(site);
    if (auto* pane = PaneOf<IPropertiesPane>(zone)) {
        pane->SetViewOptions(viewOptions);
        pane->SetHolderColumnVisible(false);
    }
    return zone;
}

void BindToolPropertiesZone(TCustomZone* zone, TObjectSpace* space) {
    if (auto* pane = PaneOf<IPropertiesPane>(zone))
        pane->SetObjectSpace(space);
}

TToolFrame MakeToolFrame(QWidget* form, const char* mainName, const QString& searchCaption,
                         std::function<void(int button)> onSearch) {
    TToolFrame frame;
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    frame.Main = new QMainWindow(form, Qt::Widget);
    frame.Main->setObjectName(QLatin1String(mainName));
    frame.Main->setWindowFlags(Qt::Widget);
    outer->addWidget(frame.Main);
    frame.MainBar = frame.Main->addToolBar(QStringLiteral("Главная"));
    frame.MainBar->setObjectName(QStringLiteral("tbMain"));
    frame.Main->addToolBarBreak();
    frame.ToolBar = frame.Main->addToolBar(QStringLiteral("Инструменты"));
    frame.ToolBar->setObjectName(QStringLiteral("tbTools"));
    // The quick search gets a row of its own: beside the main commands its field was pushed out.
    frame.Main->addToolBarBreak();
    frame.SearchBar = frame.Main->addToolBar(searchCaption);
    frame.SearchBar->setObjectName(QStringLiteral("tbSearch"));
    frame.SearchBox = new TkxSearchBoxBarManager(form);
    frame.SearchBox->setObjectName(QStringLiteral("sbFastSearch"));
    frame.SearchBox->SetBarManager(form);
    // The search box is tied to its bar by object name, so the bar must be named before this line
    // and not renamed without telling the box. Loaded() comes last, once the bar and the click
    // handler are set.
    frame.SearchBox->SetBarName(frame.SearchBar->objectName());
    frame.SearchBox->OnButtonClick = [onSearch = std::move(onSearch)](QObject*, TkxButtonType button) {
        // The callback is called without a test for emptiness, so the window must supply one.
        onSearch(int(button));
    };
    frame.SearchBox->Loaded();
    return frame;
}

void SearchToolTree(TObjectSpace* space, TkxSearchBoxBarManager& box, TcxBoldTreeView& tree, int button) {
    TTreeExplorer* explorer = space ? space->TreeExplorer() : nullptr;
    if (!explorer)
        return;
    // Both adapters are locals that wrap the caller's box and tree, so they serve this one search
    // and are gone when the function returns.
    TkxSearchBoxExplorerAdapter boxAdapter(box);
    TBoldTreeViewExplorerAdapter view(tree);
    explorer->FindWithCallback(0, 6, nullptr, &view, button, &boxAdapter);
}

// Both out parameters are written unconditionally and must not be null. The tab widget becomes the
// parent of the two pages, so the caller keeps the pointers without owning them.
QTabWidget* MakeInfoTabs(QWidget* parent, QWidget** propertiesSite, TfrmDescriptionEditor** description) {
    auto* pages = new QTabWidget(parent);
    pages->setObjectName(QStringLiteral("pcProperties"));
    *propertiesSite = new QWidget(pages);
    (*propertiesSite)->setObjectName(QStringLiteral("tsProperties"));
    // The site gets its layout here, before a properties zone is docked into it.
    new QVBoxLayout(*propertiesSite);
    pages->addTab(*propertiesSite, QStringLiteral("Свойства"));
    *description = new TfrmDescriptionEditor(pages);
    (*description)->setObjectName(QStringLiteral("frDescription"));
    (*description)->SetEditable(false);
    // The tab names it.
    (*description)->ShowCaption(false);
    pages->addTab(*description, QStringLiteral("Описание"));
    return pages;
}

void AddTreeAndListDependencies(TZonesManager& manager, TCustomZone* tree, TCustomZone* list,
                                std::initializer_list<TCustomZone*> followers,
                                std::initializer_list<TCustomZone*> listFollowers) {
    // Rows of the dependency table for one state. With the tree active, the followers and the list
    // depend on the tree and listFollowers get nothing. With the list active, followers and
    // listFollowers depend on the list and the tree feeds no one. The manager therefore has to ask
    // again whenever the active zone changes.
    TCustomZone* active = manager.ActiveZone();
    if (!active || (active != tree && active != list))
        return;
    for (TCustomZone* follower : followers)
        manager.AddDependant(active, follower);
    if (active == tree) {
        manager.AddDependant(tree, list);
        return;
    }
    for (TCustomZone* follower : listFollowers)
        manager.AddDependant(list, follower);
}

QMenu* AddLeadingCommands(QWidget* form, QToolBar* bar, QAction* exit, QAction* editMode, QAction* help,
                          const QList<QAction*>& view) {
    for (QAction* command : {exit, editMode, help})
        if (command)
            bar->addAction(command);
    auto* menu = new QMenu(QStringLiteral("Вид"), form);
    menu->setObjectName(QStringLiteral("miView"));
    menu->addActions(view);
    bar->addAction(menu->menuAction());
    return menu;
}

QMenu* AddContextMenu(QWidget* form, QWidget* widget, const QList<QAction*>& commands) {
    auto* menu = new QMenu(form);
    menu->addActions(commands);
    // Qt emits customContextMenuRequested only under this policy. The menu is the connection's
    // context object, so deleting the menu also ends the connection and the captured pointer is
    // not used afterwards.
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                     [menu, widget](const QPoint& at) { menu->popup(widget->mapToGlobal(at)); });
    return menu;
}
