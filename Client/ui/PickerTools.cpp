#include "Client/ui/PickerTools.h"

#include "Client/core/Localization.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/core/Object.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

QAction* NamedWindowAction(const char* name, const char* caption, const QKeySequence& key, QWidget* window) {
    auto* action = new QAction(LocalizeString(QString::fromUtf8(caption)), window);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    window->addAction(action);
    return action;
}

void TTreeSelectionOrder::Update(const TcxBoldTreeView* tree) {
    std::vector<osys::Object*> now;
    for (int i = 0; i < tree->GetSelectionCount(); ++i)
        if (osys::Object* o = tree->GetSelections(i).Object())
            now.push_back(o);
    std::erase_if(order_, [&now](osys::Object* o) { return std::find(now.begin(), now.end(), o) == now.end(); });
    for (osys::Object* o : now)
        if (std::find(order_.begin(), order_.end(), o) == order_.end())
            order_.push_back(o);
}

std::vector<osys::Object*> TTreeSelectionOrder::Objects() const {
    std::vector<osys::Object*> list;
    for (osys::Object* o : order_)
        if (o && !o->isDeleted())
            list.push_back(o);
    return list;
}
