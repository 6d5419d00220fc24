/*
 * Builds and runs the modal dialog in which a user narrows a search to one group of a catalogue
 * tree or to a whole object kind. One tree view serves all tabs: a tab switch stores the current
 * row's object, swaps the tree's root part and restores the row last current on the new tab. Tabs,
 * root parts and object kinds are matched by index alone, so their orders must agree. The form
 * also follows the current row to notice when the picked group is deleted, and then refuses to
 * select until the user acts in the tree again. The function at the end drives the sequence:
 * object space, object kind, tab, node, modal run, and writing the result back.
 */
#include "Client/search/windows/qorSearchContext.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Must equal the number of tab captions, root parts and kinds in TabKind, and the length of
// remembered_, which the header gives as a literal 6.
constexpr int TabCount = 6;
constexpr int ClassifierTab = 5;

// The six root parts, one per tab in tab order: the top groups of each tree.
QList<osys::ListPart> RootParts() {
    // tcChange picks from this list by tab index, so the order has to follow TabKind: index 2 is
    // GostGroup here and skDocument there.
    QList<osys::ListPart> parts;
    for (const char* cls : {"MaterialGroup", "SortamentGroup", "GostGroup", "ShapeGroup", "ProcessingGroup"})
        parts.append(
            {QStringLiteral("%1.allInstances->select(partOf=nil)->orderby(name)").arg(QLatin1String(cls)),
             QStringLiteral("AbsTreeNode"),
             {},
             {}});
    // Kept out of the loop because this class links to its parent by partOfG and sorts by
    // displayValue, not by partOf and name.
    parts.append(
        {QStringLiteral("ClassificationNode.allInstances->select(partOfG=nil)->orderby(displayValue)"),
         QStringLiteral("ClassificationNode"),
         {},
         {}});
    return parts;
}

// Groups only: a catalogue group lists its sub-groups, a classifier node its sub-nodes.
QList<osys::NodeDescription> NodeDescriptions() {
    osys::NodeDescription group;
    group.name = QStringLiteral("AbsTreeNode");
    group.contextClass = QStringLiteral("AbsTreeNode");
    group.textExpression = QStringLiteral("name");
    group.iconExpression = QStringLiteral("-1");
    // The part names the description it belongs to, so a sub-group is shown by the same rules as
    // its parent and one description covers any depth.
    group.parts = {{QStringLiteral("parts->filterOnType(AbsTreeNode)->orderby(name)"),
                    QStringLiteral("AbsTreeNode"),
                    {},
                    {}}};
    osys::NodeDescription node;
    node.name = QStringLiteral("ClassificationNode");
    node.contextClass = QStringLiteral("ClassificationNode");
    node.textExpression = QStringLiteral("displayValue");
    node.iconExpression = QStringLiteral("-1");
    node.parts = {
        {QStringLiteral("partsg->orderby(displayValue)"), QStringLiteral("ClassificationNode"), {}, {}}};
    return {group, node};
}

// Tells of every press of a mouse button or a key in the watched widget: the user's own acts, as against
// the moves of the tree's current row that a deletion makes.
class TUserActWatch : public QObject {
public:
    TUserActWatch(QObject* parent, std::function<void()> acted) : QObject(parent), acted_(std::move(acted)) {}

protected:
    // Runs before the tree handles the event, so the current row is still the old one when acted_
    // is called. The event is passed on through the base class and the tree reacts to it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            acted_();
        // A key that moves in the tree; not one that chooses or leaves (Enter, Escape, a shortcut).
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // If Enter or Ctrl+Enter counted as an act, the press would clear the lost pick just
            // before the select action tests it, and the refusal would not appear. The Down key,
            // by contrast, does count.
            const bool choosing = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                  key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab ||
                                  key->key() == Qt::Key_Backtab ||
                                  (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (!choosing)
                acted_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> acted_;
};

} // namespace

int TfrmQorSearchContext::TabKind(int tab) {
    static const int kinds[TabCount] = {skMaterial, skSortament,  skDocument,
                                        skShape,    skProcessing, skClassified};
    return tab >= 0 && tab < TabCount ? kinds[tab] : 0;
}

// Inverts TabKind by trying the tabs in order: skDocument fails at tabs 0 and 1 and matches at 2,
// so the answer is 2.
int TfrmQorSearchContext::KindTab(int kind) {
    for (int tab = 0; tab < TabCount; ++tab)
        if (TabKind(tab) == kind)
            return tab;
    return -1;
}

TfrmQorSearchContext::TfrmQorSearchContext(QWidget* parent)
    : TObjectSpaceForm(parent), tc(new QTabBar(this)), btv(new TcxBoldTreeView(this)),
      ActionSelect(new QAction(this)), ActionCollapse(new QAction(this)), toolBar(new QToolBar(this)),
      popup(new QMenu(this)), btnSelect(DialogButton(this, "btnSelect", "Вы&брать")),
      btnCancel(DialogButton(this, "btnCancel", "О&тмена")),
      btnHelp(DialogButton(this, "btnHelp", "С&правка")) {
    setObjectName(QStringLiteral("frmQorSearchContext"));
    setWindowTitle(LocalizeString(QStringLiteral("Область поиска")));
    SetHelpContext(303);
    tc->setObjectName(QStringLiteral("tc"));
    for (const char* caption :
         {"Материалы", "Сортаменты", "Документы", "Формы", "Обработки", "Объекты внешнего классификатора"})
        tc->addTab(LocalizeString(QString::fromUtf8(caption)));
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    btv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btv->SetNodeExpansion(osys::NodeExpansion::neDemand);
    if (TdmCommonUtils* dm = dmCommonUtils())
        btv->SetImages(dm->ImageListTreeView);
    btv->SetOnGetImageIndex(TreeNodeImageHandler(false));
    btv->GetBoldProperties()->setNodeDescriptions(NodeDescriptions());

    ActionSelect->setObjectName(QStringLiteral("ActionSelect"));
    ActionSelect->setText(LocalizeString(QStringLiteral("Вы&брать")));
    ActionSelect->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    ActionCollapse->setObjectName(QStringLiteral("ActionCollapse"));
    ActionCollapse->setText(LocalizeString(QStringLiteral("Свернуть дерево")));
    ActionCollapse->setShortcut(QKeySequence(Qt::Key_F5));
    // Adding the actions to the form itself lets their shortcuts work wherever the focus is in the
    // dialog, not just on the toolbar.
    addAction(ActionSelect);
    addAction(ActionCollapse);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->addAction(ActionSelect);
    toolBar->addAction(ActionCollapse);
    popup->addAction(ActionSelect);
    popup->addAction(ActionCollapse);
    btv->SetPopupMenu(popup);

    btnSelect->setDefault(true);
    btnSelect->setIcon(QIcon()); // the OK button shows no picture
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(tc);
    layout->addWidget(btv, 1);
    layout->addLayout(ButtonRow({btnSelect, btnCancel, btnHelp}));
    resize(560, 460); // the six tab captions fit

    // The dialog button, the toolbar, the popup menu and the shortcuts all end in this handler, so
    // the lost-pick test needs to stand here alone. On refusal the dialog stays open and Chosen
    // stays false.
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        // The group picked was deleted: the row the tree moved to (its parent, or none: the whole kind)
        // is a wider scope than the user chose.
        if (!lostPick_.isEmpty()) {
            ShowError(LocalizeString(QStringLiteral("Группа \"%1\" удалена. Выберите область поиска заново."))
                          .arg(lostPick_));
            return;
        }
        Chosen = true;
        accept();
    });
    // One filter serves two widgets because key presses reach the tree itself while mouse presses
    // reach its viewport.
    auto* watch = new TUserActWatch(this, [this] { UserActed(); });
    btv->installEventFilter(watch);
    // The tabs are not watched: a tab switch is no new pick of a row, and coming back to the tab would
    // show the row the tree moved to after the loss as if the user had picked it.
    btv->viewport()->installEventFilter(watch);
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentChanged(); });
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        // Dropping the current row matters as much as the selection: SelectedObject reads the
        // current index, and with none the scope becomes the tab's whole kind.
        btv->setCurrentIndex({});
        btv->clearSelection();
        btv->FullCollapse();
    });
    // Connected after the tabs are added, since adding the first one changes the current index.
    // The signal carries just the new index, so the tab being left is taken from current_, which
    // tcChange then overwrites; the two calls can't be swapped.
    connect(tc, &QTabBar::currentChanged, this, [this](int) {
        tcChanging(current_);
        tcChange();
    });
}

TfrmQorSearchContext::~TfrmQorSearchContext() {
    // The system handle is a member and dies before the child widgets do, so the tree has to let
    // go of it first.
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

void TfrmQorSearchContext::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    // The tree must release the old handle before it is destroyed. With no space or no evaluator
    // the method stops after this, leaving the tree without a handle.
    btv->GetBoldProperties()->setRootHandle(nullptr);
    system_.reset();
    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
        // A deleted object must not stay in a slot: tcChange would later cast and locate a
        // dangling pointer.
        for (auto& slot : remembered_)
            if (slot == object)
                slot = nullptr;
        // Detects the loss only while picked_ still holds the deleted object, that is, before
        // CurrentChanged records the row the tree moves to. With no row picked there is nothing to
        // lose, as the scope is then the whole kind.
        if (object && object == picked_) {
            picked_ = nullptr;
            lostPick_ = pickedText_;
        }
    });
    btv->SetBoldHandle(system_.get());
}

void TfrmQorSearchContext::CurrentChanged() {
    // Followed while nothing picked was lost: after a loss the moves are the tree's, not the user's.
    if (!lostPick_.isEmpty())
        return;
    const QModelIndex current = btv->currentIndex();
    picked_ = current.isValid() ? btv->GetCurrentObject() : nullptr;
    // The caption is saved while the object exists, because the refusal message needs it after the
    // deletion.
    pickedText_ = current.isValid() ? current.data(Qt::DisplayRole).toString() : QString();
}

void TfrmQorSearchContext::UserActed() {
    if (lostPick_.isEmpty())
        return;
    // Has to be emptied before CurrentChanged runs, as that returns at once while a loss is
    // recorded. The call is deferred to the event loop so that the tree has handled the press and
    // moved its row first. It also covers a press on the row already current, which emits no
    // change signal.
    lostPick_.clear();
    // The user's act picks again, whatever row it lands on.
    QTimer::singleShot(0, this, [this] { CurrentChanged(); });
}

osys::Object* TfrmQorSearchContext::SelectedObject() const {
    return btv->currentIndex().isValid() ? btv->GetCurrentObject() : nullptr;
}

void TfrmQorSearchContext::tcChanging(int leaving) {
    // current_ is -1 until the first tcChange, so there is no tab to store for then.
    if (leaving >= 0 && leaving < TabCount)
        remembered_[size_t(leaving)] = SelectedObject();
}

void TfrmQorSearchContext::tcChange() {
    const int tab = tc->currentIndex();
    current_ = tab;
    // Only the tab's own root part is shown, and never the classifier's: its tab offers no node.
    enabledPart_ = tab >= 0 && tab != ClassifierTab ? tab : -1;
    const QList<osys::ListPart> parts = RootParts();
    btv->GetBoldProperties()->setRootParts(enabledPart_ >= 0 ? QList<osys::ListPart>{parts.at(enabledPart_)}
                                                             : QList<osys::ListPart>{});
    // The nodes of the new root part must be built before the remembered row can be looked up in
    // them.
    btv->DisplayAll();
    osys::Object* object = tab >= 0 ? remembered_[size_t(tab)] : nullptr;
    if (object && dynamic_cast<TAbsTreeNode*>(object)) {
        ShowNode(object);
    } else {
        // Without a remembered group the tab opens with no current row, which stands for its whole
        // kind.
        btv->setCurrentIndex({});
        btv->clearSelection();
    }
}

void TfrmQorSearchContext::ShowKind(int kind) {
    // The object kind sought decides which tabs appear: for skClassified just tab 5, for other
    // kinds tabs 0 to 4. ObjectKind must therefore be set before this call.
    const bool classifier = ObjectKind == skClassified;
    for (int tab = 0; tab < TabCount; ++tab)
        tc->setTabVisible(tab, (tab == ClassifierTab) == classifier);
    // Zero means no scope kind is set yet, so the dialog opens on the tab of the kind being
    // sought.
    if (kind == 0)
        kind = ObjectKind;
    const int tab = KindTab(kind);
    {
        // Signals are blocked so that the switch doesn't run tcChange a second time. The explicit
        // call below is needed anyway, because no signal comes when the wanted tab is already
        // current. A kind without a tab leaves the current one in place.
        const QSignalBlocker block(tc);
        if (tab >= 0)
            tc->setCurrentIndex(tab);
    }
    tcChange();
}

void TfrmQorSearchContext::ShowNode(osys::Object* node) {
    if (!node || tc->currentIndex() == ClassifierTab)
        return;
    const TBoldTreeNode found = btv->LocateObject(node, false);
    // The row moves only if the node found stands for this very object; otherwise the current row
    // is left alone.
    if (found && found.Object() == node) {
        btv->SetSelected(found);
        btv->scrollTo(found.Index());
    }
}

// Node and kind are put into the dialog in that dependence: ShowKind resets the current row, so
// ShowNode has to follow it. The scope condition is left untouched unless the user confirmed.
bool SelectSearchScope(TqorSearchClassifierItem& scopeItem, TObjectSpace* space) {
    TfrmQorSearchContext dialog;
    dialog.SetObjectSpace(space ? space : &scopeItem.GetObjectSpace());
    dialog.btv->DisplayAll();
    dialog.ObjectKind = scopeItem.ObjectKind();
    dialog.ShowKind(scopeItem.GetScopeKind());
    dialog.ShowNode(scopeItem.ScopeNode());
    dialog.ShowModal();
    if (dialog.Chosen) {
        // No current row, or an object that is not a TSelectedAbleObject, falls to the branch that
        // takes the whole kind: on tab 1 with nothing current, the node is cleared and the kind
        // becomes skSortament.
        auto* object = dynamic_cast<TSelectedAbleObject*>(dialog.SelectedObject());
        if (object) {
            scopeItem.SetScopeNode(object);
        } else {
            scopeItem.SetScopeNode(nullptr);
            scopeItem.SetScopeKind(quint8(TfrmQorSearchContext::TabKind(dialog.tc->currentIndex())));
        }
    }
    return dialog.Chosen;
}
