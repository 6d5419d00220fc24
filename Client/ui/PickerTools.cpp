/*
 * Builds the common parts of picker windows and tracks the order in which tree nodes were
 * selected. A window makes its actions, passes them to the tool bar and the tree's context menu,
 * and puts the search box on a bar of its own. The widgets are created with the window as parent,
 * so Qt deletes them with it. TTreeSelectionOrder stands apart from the builders and depends on
 * Update being called at each selection change.
 */
#include "Client/ui/PickerTools.h"

#include "Client/base/Localization.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/Object.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

QAction* NamedWindowAction(const char* name, const char* caption, const QKeySequence& key, QWidget* window) {
    auto* action = new QAction(LocalizeString(QString::fromUtf8(caption)), window);
    action->setObjectName(QString::fromLatin1(name));
    // An action without a key stays free of a shortcut; with one, it answers wherever the focus is
    // within the window.
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    window->addAction(action);
    return action;
}

osys::NodeDescription TreeLevel(const char* contextClass, const char* text, QList<osys::ListPart> parts) {
    osys::NodeDescription level;
    level.name = QString::fromLatin1(contextClass);
    level.contextClass = level.name;
    level.textExpression = QString::fromUtf8(text);
    level.parts = std::move(parts);
    return level;
}

osys::ListPart TreePart(const char* expression, const char* description) {
    return {QString::fromUtf8(expression), QString::fromLatin1(description), {}, {}};
}

QToolBar* AddPickerBars(QWidget* window, QVBoxLayout* layout, std::initializer_list<QAction*> actions) {
    auto* bar = new QToolBar(window);
    bar->setObjectName(QStringLiteral("tbActions"));
    bar->addActions(QList<QAction*>(actions));
    layout->addWidget(bar);
    // This second bar gets no object name here, unlike the first.
    auto* searchBar = new QToolBar(window);
    layout->addWidget(searchBar);
    return searchBar;
}

TcxBoldTreeView* AddPickerTree(QWidget* window, QVBoxLayout* layout, std::initializer_list<QAction*> actions,
                               bool treePictures) {
    auto* tree = new TcxBoldTreeView(window);
    tree->setObjectName(QStringLiteral("btv"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->addActions(QList<QAction*>(actions));
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (treePictures) {
        // The picture list is skipped when the shared module does not exist; the image handler is
        // installed either way.
        if (TdmCommonUtils* dm = dmCommonUtils())
            tree->SetImages(dm->ImageListTreeView);
        tree->SetOnGetImageIndex(TreeNodeImageHandler(false));
    }
    layout->addWidget(tree, 1);
    return tree;
}

TkxSearchBoxBarManager* AddContainsSearchBar(QWidget* window, const QString& barName, int editWidth,
                                             std::function<void(int button)> onButton) {
    auto* bar = new TkxSearchBoxBarManager(window);
    bar->setObjectName(QStringLiteral("sbSearch"));
    bar->SetBarManager(window);
    bar->SetBarName(barName);
    bar->Controller()->Methods.SetAvailable({lmContain});
    bar->Controller()->Methods.SetCurrent(lmContain);
    // The callback is moved into the lambda, so it lives as long as the bar's handler does.
    bar->OnButtonClick = [onButton = std::move(onButton)](QObject*, TkxButtonType button) {
        onButton(int(button));
    };
    bar->Loaded();
    // The bar's parts exist once it is loaded.
    bar->SetCaption(LocalizeString(QStringLiteral("Найти")));
    bar->Controller()->SetVisibleComboBox(false);
    bar->Controller()->ButtonFirst.SetVisible(false);
    bar->Controller()->ButtonLast.SetVisible(false);
    bar->Controller()->SearchEdit.SetWidth(editWidth);
    return bar;
}

void TTreeSelectionOrder::Update(const TcxBoldTreeView* tree) {
    std::vector<osys::Object*> now;
    for (int i = 0; i < tree->GetSelectionCount(); ++i)
        if (osys::Object* o = tree->GetSelections(i).Object())
            now.push_back(o);
    // With A, B, C kept and the tree now reporting C, A, D, this step drops B and the loop below
    // appends D, giving A, C, D.
    std::erase_if(order_,
                  [&now](osys::Object* o) { return std::find(now.begin(), now.end(), o) == now.end(); });
    for (osys::Object* o : now)
        if (std::find(order_.begin(), order_.end(), o) == order_.end())
            order_.push_back(o);
}

std::vector<osys::Object*> TTreeSelectionOrder::Objects() const {
    std::vector<osys::Object*> list;
    // An object deleted since the last Update is left out of the answer but stays in order_ until
    // the next Update drops it.
    for (osys::Object* o : order_)
        if (o && !o->isDeleted())
            list.push_back(o);
    return list;
}
