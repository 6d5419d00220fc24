#pragma once

#include "Client/ui/Zones.h"

#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>

class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;
class TcxBoldTreeView;
class TfrmDescriptionEditor;
class TkxSearchBoxBarManager;
class TObjectSpace;

// Zones and frame pieces several tool windows are built of.

// A tree of the window: its current object is the selected node's (none when deleted or unreadable);
// activating it gives the tree the focus. Its view updates (on activating and deactivating) call the
// window's refresh of its commands, when given.
class TToolTreeZone : public TCustomZone {
public:
    explicit TToolTreeZone(TcxBoldTreeView* tree, std::function<void()> updateView = {})
        : tree_(tree), updateView_(std::move(updateView)) {}
    osys::Object* GetCurrentObject() override;
    bool OwnsControl(QWidget* control) override;
    void Activated() override;
    void UpdateView() override;
    QWidget* GetControl() override;

private:
    TcxBoldTreeView* tree_;
    std::function<void()> updateView_;
};

// Shows in a description editor the description of the source's current object, or of the object
// the window's mapping takes it to (a share describes its component, for one).
class TToolDescriptionZone : public TCustomZone {
public:
    using TDescribed = std::function<osys::Object*(osys::Object* current)>;
    explicit TToolDescriptionZone(TfrmDescriptionEditor* editor, TDescribed described = {})
        : editor_(editor), described_(std::move(described)) {}
    void SourceChanged(TCustomZone* source) override;
    QWidget* GetControl() override;
    osys::Object* Shown() const { return shown_; }

private:
    TfrmDescriptionEditor* editor_;
    TDescribed described_;
    osys::Object* shown_ = nullptr;
};

// The catalogue window's properties zone added to the manager and docked into the site, with the
// tool's view options and without its column of the property-having object (a tool shows one holder
// at a time); none (the site left empty) while its slot is empty.
TCustomZone* AddToolPropertiesZone(TZonesManager& manager, QWidget* site, int viewOptions);
// Binds the zone's panel to the window's object space: until then it lists nothing.
void BindToolPropertiesZone(TCustomZone* zone, TObjectSpace* space);

// The dependencies of a window whose tree feeds a list of what the tree's object holds: the active one
// of the two feeds the followers (properties, description); the tree also feeds the list, the list
// its own followers. None while neither is active.
void AddTreeAndListDependencies(TZonesManager& manager, TCustomZone* tree, TCustomZone* list,
                                std::initializer_list<TCustomZone*> followers,
                                std::initializer_list<TCustomZone*> listFollowers = {});

// The frame of a tool window: a main window filling the form, its main tool bar "Главная", the tool bar
// "Инструменты" of the window's commands and the quick-search bar with its search box, each on a row of
// its own; the box's buttons call onSearch with the button. "Выход" and the "Вид" menu lead the main
// bar, which stays: the switch "Панель инструментов" hides the tool bar only, so no kept setting can
// take away the way to turn it back on or to leave the window.
struct TToolFrame {
    QMainWindow* Main = nullptr;
    QToolBar* MainBar = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolBar* SearchBar = nullptr;
    TkxSearchBoxBarManager* SearchBox = nullptr;
};
TToolFrame MakeToolFrame(QWidget* form, const char* mainName, const QString& searchCaption,
                         std::function<void(int button)> onSearch);
// The commands a tool window's main bar opens with, as every tool has them: "Выход", the edit mode and
// help (those the window has; null ones are left out), then the "Вид" menu of the view switches, which
// is answered for more entries. Without a window manager a user closes the window with "Выход" only.
QMenu* AddLeadingCommands(QWidget* form, QToolBar* bar, QAction* exit, QAction* editMode, QAction* help,
                          const QList<QAction*>& view);
// A menu of the commands that the widget opens where the user right-clicks it; answered.
QMenu* AddContextMenu(QWidget* form, QWidget* widget, const QList<QAction*>& commands);
// The quick search's button (TTreeExplorer::TSearchMode) in a tree of the window, context 0 and flags 6.
void SearchToolTree(TObjectSpace* space, TkxSearchBoxBarManager& box, TcxBoldTreeView& tree, int button);
// The tabs "Свойства" (an empty site for the properties zone) and "Описание" (a read-only description
// editor), named as the tool windows name them.
QTabWidget* MakeInfoTabs(QWidget* parent, QWidget** propertiesSite, TfrmDescriptionEditor** description);
