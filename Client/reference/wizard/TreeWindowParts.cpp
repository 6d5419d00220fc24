#include "Client/reference/wizard/TreeWindowParts.h"

#include "Client/core/Localization.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/ImageList.h"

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
    parts.splitter->setStretchFactor(0, 1);
    parts.splitter->setStretchFactor(1, 1);
    layout->addWidget(parts.splitter, 1);
    QObject::connect(switches.description, &QAction::toggled, parts.description, &QWidget::setVisible);
    QObject::connect(switches.toolbar, &QAction::toggled, parts.tbMain, &QWidget::setVisible);
    QObject::connect(switches.searchPanel, &QAction::toggled, parts.tbSearch, &QWidget::setVisible);
    return parts;
}
