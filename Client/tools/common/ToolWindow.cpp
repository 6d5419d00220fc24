/*
 * Building blocks for tool windows: commands, the dialog's inner main window with its bars, flat
 * lists, stored check marks and rows that carry a business object. The text helpers turn objects
 * into captions and messages, and hand a failed read to TellLater instead of letting it break a
 * fill. ObjectsText goes through DisplayOfObject, which goes through ReadOrEmpty, so one
 * unreadable object costs only its own name.
 */
#include "Client/tools/common/ToolWindow.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
// MakeObjectItem writes the object's address under this role and ObjectOfItem reads it back, so
// both must keep using the same value.
constexpr int kObjectRole = Qt::UserRole + 7;
}

QAction* MakeToolAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    // This context makes the shortcut work only while the focus is in the owner or one of its
    // children, which also requires the action to be added to the owner below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

QTreeWidgetItem* MakeObjectItem(osys::Object* object, const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    // The row holds a bare address and no share in the object's life. ObjectOfItem returns it
    // unchecked, so rows must be dropped or refilled before their objects are freed.
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    return item;
}

osys::Object* ObjectOfItem(const QTreeWidgetItem* item) {
    // A row without this role yields an invalid variant, which converts to 0 and so to a null
    // object.
    return item ? reinterpret_cast<osys::Object*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

TToolWindowBody AddToolWindowBody(QDialog* dialog, const QString& name) {
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    TToolWindowBody body;
    body.main = new QMainWindow(dialog, Qt::Widget);
    body.main->setObjectName(name);
    // A main window is made a window of its own; inside the dialog it is a plain child.
    body.main->setWindowFlags(Qt::Widget);
    outer->addWidget(body.main);
    body.mainBar = body.main->addToolBar(QStringLiteral("Главная"));
    body.mainBar->setObjectName(QStringLiteral("tbMain"));
    // The tools get a row of their own: beside the main commands they were pushed out of the bar.
    body.main->addToolBarBreak();
    body.toolBar = body.main->addToolBar(QStringLiteral("Инструменты"));
    body.toolBar->setObjectName(QStringLiteral("tbTools"));
    return body;
}

TStatusPanelBar* AddToolStatusBar(QMainWindow* main) {
    auto* bar = new TStatusPanelBar(main);
    bar->setObjectName(QStringLiteral("sbStatus"));
    bar->AddPanel(60, QStringLiteral("Режим"));
    bar->AddPanel(160);
    main->setStatusBar(bar);
    // Without the common data module the bar still works, only without pictures.
    if (TdmCommonUtils* dm = dmCommonUtils())
        bar->SetImages(dm->ImageList);
    return bar;
}

void ReadCheckedCommands(TFormSettings* settings, std::initializer_list<QAction*> commands) {
    if (!settings)
        return;
    for (QAction* a : commands)
        settings->ReadBooleanProperty(a, QStringLiteral("checked"));
}

void WriteCheckedCommands(TFormSettings* settings, std::initializer_list<QAction*> commands) {
    if (!settings)
        return;
    for (QAction* a : commands)
        settings->WriteBooleanProperty(a, QStringLiteral("checked"));
}

QTreeWidget* MakeToolList(QWidget* parent, const char* name, const QStringList& headers,
                          QAbstractItemView::SelectionMode selection) {
    auto* grid = new QTreeWidget(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHeaderLabels(headers);
    grid->setRootIsDecorated(false);
    grid->setSelectionMode(selection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// The catch takes exceptions of every type, since the reader may run expressions and database
// loads. The error goes to TellLater and the caller sees only an empty string, the same as for a
// value that is really empty.
QString ReadOrEmpty(const std::function<QString()>& read) {
    try {
        return read();
    } catch (...) {
        TellLater(std::current_exception());
        return {};
    }
}

QString DisplayOfObject(osys::Object* object) {
    // The cast gives null both for a null object and for one of another class, so neither reaches
    // the read.
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? ReadOrEmpty([root] { return root->GetDisplayValue(); }) : QString();
}

QString ObjectsText(const std::vector<osys::Object*>& objects) {
    // A message lists a few; a long selection is counted, not spelt out.
    constexpr int kNamed = 3;
    QStringList names;
    int more = 0;
    for (osys::Object* o : objects) {
        // Null entries are neither named nor counted.
        if (!o)
            continue;
        if (names.size() < kNamed)
            names << QStringLiteral("«%1»").arg(DisplayOfObject(o));
        else
            ++more;
    }
    QString text = names.join(QStringLiteral(", "));
    // With five readable objects a to e, three are named and more ends at 2, giving «a», «b», «c»
    // и ещё 2. The number is put into the suffix before it is appended, so a percent sign in a
    // name is never taken for a placeholder.
    if (more > 0)
        text += LocalizeString(QStringLiteral(" и ещё %1")).arg(more);
    return text;
}

bool ToolListUnread(QWidget* window, const std::exception& e, const char* what, bool& told) {
    if (!IsReadFailure(e)) {
        qWarning("%s: %s", what, e.what());
        return false;
    }
    // A hidden window leaves the mark unset, so the first failure after it is shown can still be
    // told. The mark is set before the message opens, so a fill that runs meanwhile does not
    // repeat it.
    if (!told && window && window->isVisible()) {
        told = true;
        ShowCommandFailure(e);
    }
    return true;
}
