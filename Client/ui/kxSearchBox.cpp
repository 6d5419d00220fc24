/*
 * Puts a search box on a toolbar: a caption, a method list, a text field and four step buttons,
 * each an action looked up by name under the bar manager. TkxSearchBoxBarManager owns the field,
 * the list and the controller; the controller's settings objects keep values and pass changes to
 * the host. Typed text runs through EditChange into SearchEdit.SetText and on to UpdateActions,
 * while keys run through the event filter to EditKeyDown and OnButtonClick. The search itself is
 * left to the owner's callbacks. Loaded makes the signal connections and ends the loading state,
 * so the box reacts to typing only after it.
 */
#include "Client/ui/kxSearchBox.h"

#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/base/SlotGuard.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolBar>

namespace {

constexpr std::array<TkxButtonType, 4> ButtonTypes{btFirst, btPrior, btNext, btLast};
constexpr int CaptionPart = 0;
constexpr int ComboBoxPart = 1;
constexpr int EditPart = 2;
// A button's part number is this plus its TkxButtonType, so the enum values must run from 0 in the
// order of the last four ItemParts: value 2 gives part 5, "Next".
constexpr int FirstButtonPart = 3;

// Holds a host's editor on a toolbar; when the toolbar lets go of it (or goes away), the editor is
// handed back unparented instead of being deleted with the holder.
class EditorHolder : public QWidget {
public:
    EditorHolder(QWidget* parent, TkxSearchBoxItem* item) : QWidget(parent), item_(item) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~EditorHolder() override {
        // Noted before Release, which clears editor_. Release has to come before the base
        // destructor, because Qt would delete the field along with its parent; only then can the
        // item offer it to another holder.
        const bool held = Holds();
        Release();
        if (held && item_)
            item_->Rehome(this);
    }
    // Another holder takes the field simply by reparenting it, so editor_ can still be set here
    // while the field lives elsewhere. The parent tells who really has it.
    bool Holds() const { return editor_ && editor_->parentWidget() == this; }
    // The item is going: the holders it leaves behind are deleted with it and look for no other.
    void ForgetItem() { item_ = nullptr; }
    void Hold(QWidget* editor) {
        // The same field is taken again if another holder has it meanwhile; only a field still in
        // place, or null over null, ends the call here.
        if (editor_ == editor && (!editor || Holds()))
            return;
        Release();
        editor_ = editor;
        if (editor) {
            layout()->addWidget(editor);
            editor->show();
        }
    }
    void Release() {
        // A field that has already moved to another holder is neither hidden nor unparented, only
        // forgotten.
        if (Holds()) {
            editor_->hide();
            editor_->setParent(nullptr);
        }
        editor_ = nullptr;
    }

protected:
    // A bar too narrow for the field when it was first laid out lends it to its "››" menu, whose holder
    // takes the field and stays alive hidden: the bar's holder that shows again once the bar has room
    // takes the field back, else the bar shows an empty gap where the field belongs.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Only a holder sitting directly on a toolbar reclaims the field; one inside a menu has a
        // different parent and leaves it alone.
        if (item_ && item_->Editor() && !Holds() && qobject_cast<QToolBar*>(parentWidget()))
            Hold(item_->Editor());
    }

private:
    // Guarded pointers, because the host owns the field and the item can go before its holders do.
    QPointer<QWidget> editor_;
    QPointer<TkxSearchBoxItem> item_;
};

QKeyCombination Combination(const QKeyEvent* key) {
    return key->keyCombination();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Settings objects

void TkxCaptionPanel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
}

// The text lives in the toolbar item, not in this object, so without a host it reads as empty.
QString TkxCaptionPanel::Caption() const {
    return controller_->Host() ? controller_->Host()->GetCaption() : QString();
}

void TkxCaptionPanel::SetCaption(const QString& caption) {
    if (auto* host = controller_->Host()) {
        host->SetCaption(caption);
        host->UpdateLayout();
    }
}

// The flag is kept even when there is no toolbar item to change yet; FindOrCreateItem reads it
// when it makes the caption. The step buttons work the same way.
void TkxCaptionPanel::SetVisible(bool visible) {
    visible_ = visible;
    if (auto* host = controller_->Host()) {
        host->SetCaptionVisible(visible);
        host->UpdateLayout();
    }
}

int TkxCaptionPanel::Width() const {
    return controller_->Host() ? controller_->Host()->GetCaptionWidth() : 0;
}

void TkxCaptionPanel::SetWidth(int width) {
    if (auto* host = controller_->Host()) {
        host->SetCaptionWidth(width);
        host->UpdateLayout();
    }
}

// While the host is loading only current_ is stored; Loaded sends it to the list afterwards by
// calling this again with the stored value.
void TkxMethods::SetCurrent(TkxLocatorMethod method) {
    current_ = method;
    auto* host = controller_->host_;
    if (host && !host->IsLoading())
        host->SetMethod(method);
    controller_->UpdateActions();
}

void TkxSearchButton::SetVisible(bool visible) {
    visible_ = visible;
    if (auto* host = controller_->Host()) {
        host->SetButtonVisible(type_, visible);
        host->UpdateLayout();
    }
}

QString TkxSearchEdit::Text() const {
    return controller_->Host() ? controller_->Host()->GetText() : QString();
}

// This and the field's textChanged signal call each other: a new text goes to the field, comes
// back through EditChange, and stops because the host does not write a text the field already
// shows.
void TkxSearchEdit::SetText(const QString& text) {
    text_ = text;
    if (auto* host = controller_->Host())
        host->SetText(text);
    controller_->UpdateActions();
}

void TkxSearchEdit::SetWidth(int width) {
    // A width below 30 is ignored and the earlier one stays: after 120, a call with 29 leaves 120.
    if (width < 30)
        return;
    width_ = width;
    if (auto* host = controller_->Host())
        host->UpdateLayout();
}

QString TkxSearchBoxActionsController::TkxSearchBoxAction::DisplayName() const {
    return Action ? Action->objectName() : QString();
}

void TkxSearchBoxActionsController::Add(QAction* action) {
    if (!action)
        return;
    actions_.push_back({action, action->isEnabled()});
    // The entry leaves the list together with its action, so the disable and restore loops do not
    // gather dead entries.
    connect(action, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(actions_,
                      [gone](const TkxSearchBoxAction& a) { return !a.Action || a.Action == gone; });
    });
}

void TkxSearchBoxActionsController::DisableActions() {
    // A second focus-in before a focus-out must not take the disabled state for the earlier one.
    if (disabled_)
        return;
    disabled_ = true;
    for (TkxSearchBoxAction& item : actions_) {
        if (!item.Action)
            continue;
        // The state is read afresh at each focus-in, replacing the one recorded by Add, since the
        // action may have been switched in between.
        item.WasEnabled = item.Action->isEnabled();
        item.Action->setEnabled(false);
    }
}

// Puts back the states seen by DisableActions, so an action that was disabled before the focus
// came stays disabled. Changes made to an action in the meantime are overwritten. Without a
// preceding disable nothing happens.
void TkxSearchBoxActionsController::RestoreActions() {
    if (!disabled_)
        return;
    disabled_ = false;
    for (const TkxSearchBoxAction& item : actions_)
        if (item.Action)
            item.Action->setEnabled(item.WasEnabled);
}

// ---------------------------------------------------------------------------------------------------
// Controller

// Watches the form's keys for the accelerator. A key the form's children leave alone travels up to
// the form; the filter takes the accelerator (and claims it before any shortcut of the form) and lets
// every other key go on.
class TkxSearchBoxController::FormKeyFilter : public QObject {
public:
    explicit FormKeyFilter(TkxSearchBoxController* controller) : controller_(controller) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes Qt send the key again as an ordinary KeyPress instead
            // of firing a shortcut. The method list is stepped only in that second phase.
            if (event->type() == QEvent::ShortcutOverride) {
                if (controller_->WouldConsume(key)) {
                    key->accept();
                    return true;
                }
                return false;
            }
            return controller_->FormKeyDown(key);
        }
        return false;
    }

private:
    // The controller owns this filter through formFilter_, so the plain pointer holds for the
    // filter's whole life.
    TkxSearchBoxController* controller_;
};

// No Qt parent is given because the host owns the controller through a unique_ptr; a parent would
// delete it a second time. The settings objects get a pointer back to the controller and reach the
// host through it.
TkxSearchBoxController::TkxSearchBoxController(TkxSearchBoxBarManager* host)
    : QObject(nullptr), CaptionPanel(this), Methods(this), ButtonFirst(this, btFirst),
      ButtonPrior(this, btPrior), ButtonNext(this, btNext), ButtonLast(this, btLast), SearchEdit(this),
      host_(host) {}

TkxSearchBoxController::~TkxSearchBoxController() {
    InstallFormFilter(false);
}

TkxSearchButton& TkxSearchBoxController::Button(TkxButtonType type) {
    switch (type) {
    case btFirst:
        return ButtonFirst;
    case btPrior:
        return ButtonPrior;
    case btNext:
        return ButtonNext;
    case btLast:
        break;
    }
    // Serves btLast, and gives the compiler a return for a value outside the four.
    return ButtonLast;
}

IkxSearchBoxController* TkxSearchBoxController::Host() const {
    return host_;
}

bool TkxSearchBoxController::VisibleComboBox() const {
    return host_ && host_->GetVisibleComboBox();
}

void TkxSearchBoxController::SetVisibleComboBox(bool visible) {
    if (!host_)
        return;
    host_->SetVisibleComboBox(visible);
    host_->UpdateLayout();
}

void TkxSearchBoxController::SetAccelerator(const QKeySequence& shortCut) {
    accelerator_ = shortCut;
    ApplyAccelerator();
}

void TkxSearchBoxController::SetAcceleratorsEnabled(bool enabled) {
    acceleratorsEnabled_ = enabled;
    ApplyAccelerator();
}

// Refreshes the list's tooltip and the form filter together. With F4 as accelerator the
// untranslated tooltip is "Вид поиска (F4)"; without one, or with accelerators off, it is the bare
// text. Before HookForm has found a form the filter stays out, which is why Loaded calls this
// again right after hooking.
void TkxSearchBoxController::ApplyAccelerator() {
    QString hint = LocalizeString(QStringLiteral("Вид поиска"));
    if (acceleratorsEnabled_ && !accelerator_.isEmpty())
        hint = QStringLiteral("%1 (%2)").arg(hint, accelerator_.toString(QKeySequence::PortableText));
    if (host_ && host_->GetComboBox())
        host_->GetComboBox()->setToolTip(hint);
    InstallFormFilter(acceleratorsEnabled_ && hooked_);
}

void TkxSearchBoxController::InstallFormFilter(bool install) {
    // The filter comes off first in either case, so one path serves both removing and installing.
    // The filter object itself is made on first use and kept for the next time.
    if (formFilter_ && form_)
        form_->removeEventFilter(formFilter_.get());
    if (!install || !form_)
        return;
    if (!formFilter_)
        formFilter_ = std::make_unique<FormKeyFilter>(this);
    form_->installEventFilter(formFilter_.get());
}

void TkxSearchBoxController::HookForm() {
    if (hooked_ || !host_)
        return;
    // The nearest widget among the host's owners decides the form; a host owned by no widget falls
    // back on the bar manager's window. If neither exists, hooked_ stays false and a later call
    // can try again.
    for (QObject* o = host_->parent(); o; o = o->parent())
        if (auto* widget = qobject_cast<QWidget*>(o)) {
            form_ = widget->window();
            break;
        }
    if (!form_ && host_->BarManager())
        form_ = host_->BarManager()->window();
    hooked_ = form_ != nullptr;
}

void TkxSearchBoxController::UpdateActions() {
    if (!host_)
        return;
    // Text made of blanks alone counts as empty and disables the buttons.
    const bool any = !SearchEdit.Text().trimmed().isEmpty();
    for (TkxButtonType type : ButtonTypes)
        host_->SetButtonEnabled(type, any);
}

// Bit n of the mask stands for the button type with value n: mask 6 has bits 1 and 2 set and so
// reaches "Prior" and "Next". Buttons outside the mask keep their state, but blank text disables
// all four whatever the mask and enable say.
void TkxSearchBoxController::EnableActions(bool enable, int mask) {
    if (!host_)
        return;
    const bool any = !SearchEdit.Text().trimmed().isEmpty();
    for (TkxButtonType type : ButtonTypes) {
        if (!any)
            host_->SetButtonEnabled(type, false);
        else if (mask & (1 << int(type)))
            host_->SetButtonEnabled(type, enable);
    }
}

// A test without side effects, shared by the override phase and the key press so that both agree
// on the same key. The emptiness check must stand before accelerator_[0], and only that first
// chord is compared.
bool TkxSearchBoxController::WouldConsume(const QKeyEvent* key) const {
    return acceleratorsEnabled_ && host_ && host_->GetBarVisible() && host_->GetComboBox() &&
           !accelerator_.isEmpty() && Combination(key) == accelerator_[0];
}

bool TkxSearchBoxController::FormKeyDown(const QKeyEvent* key) {
    if (!WouldConsume(key))
        return false;
    QComboBox* list = host_->GetComboBox();
    // The step wraps round: with three methods, index 2 goes to (2 + 1) % 3 = 0, and an unselected
    // list at -1 goes to 0 as well. A hidden or single-entry list does not move, yet the key still
    // counts as used.
    if (host_->GetVisibleComboBox() && list->count() > 1)
        list->setCurrentIndex((list->currentIndex() + 1) % list->count());
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Toolbar items

TkxSearchBoxItem::TkxSearchBoxItem(QObject* parent, QWidget* editor)
    : QWidgetAction(parent), editor_(editor) {}

void TkxSearchBoxItem::SetEditor(QWidget* editor) {
    editor_ = editor;
    // An item can have several holders, such as one on the bar and one in its overflow menu. Each
    // takes the field in turn, so the last one listed ends up with it; a null editor makes them
    // all let go.
    for (QWidget* w : createdWidgets())
        if (auto* holder = dynamic_cast<EditorHolder*>(w))
            holder->Hold(editor);
}

TkxSearchBoxItem::~TkxSearchBoxItem() {
    // The base destructor deletes the created widgets while the holders' guarded pointers to this
    // item are not yet null. Forgetting the item here keeps a dying holder from calling Rehome on
    // a half-destroyed object.
    for (QWidget* w : createdWidgets())
        if (auto* holder = dynamic_cast<EditorHolder*>(w))
            holder->ForgetItem();
}

void TkxSearchBoxItem::Rehome(QWidget* gone) {
    if (!editor_)
        return;
    EditorHolder* target = nullptr;
    for (QWidget* w : createdWidgets()) {
        auto* holder = dynamic_cast<EditorHolder*>(w);
        if (!holder || w == gone)
            continue;
        // Any other holder will do at first, but one directly on a toolbar replaces it, so the
        // field prefers a bar to a menu. The holder being destroyed is skipped, though it may
        // still be listed.
        if (!target || qobject_cast<QToolBar*>(w->parentWidget()))
            target = holder;
    }
    if (target)
        target->Hold(editor_);
}

QWidget* TkxSearchBoxItem::createWidget(QWidget* parent) {
    if (!editor_) {
        // The caption: a label that follows the item's text.
        auto* label = new QLabel(text(), parent);
        label->setContentsMargins(4, 0, 4, 0);
        // The label is the context object, so the connection ends with it even if the item lives
        // on.
        connect(this, &QAction::changed, label, [this, label] { label->setText(text()); });
        return label;
    }
    // One field cannot sit in two places: the newest holder takes it from whichever holder had it,
    // and showEvent or Rehome brings it back later.
    auto* holder = new EditorHolder(parent, this);
    holder->Hold(editor_);
    return holder;
}

// ---------------------------------------------------------------------------------------------------
// Host

const std::array<const char*, 7> TkxSearchBoxBarManager::ItemParts{"Caption", "ComboBox", "Edit", "First",
                                                                   "Prior",   "Next",     "Last"};

// The field and the list are made without a parent because the unique_ptrs own them and the
// toolbar holders merely borrow them. The controller comes last, and its constructor only stores
// the host pointer.
TkxSearchBoxBarManager::TkxSearchBoxBarManager(QObject* owner)
    : QObject(owner), edit_(std::make_unique<QLineEdit>()), combo_(std::make_unique<QComboBox>()),
      controller_(std::make_unique<TkxSearchBoxController>(this)) {
    edit_->setObjectName(QStringLiteral("SearchEdit"));
    combo_->setObjectName(QStringLiteral("SearchMethods"));
    combo_->setFixedWidth(142);
    combo_->setIconSize(QSize(16, 16));
    controller_->CaptionPanel.SetCaption(LocalizeString(QStringLiteral("Вид поиска")));
}

TkxSearchBoxBarManager::~TkxSearchBoxBarManager() {
    // The controller unhooks the form before the editors go.
    controller_.reset();
}

// A box named "Box" has its field under "Box_dbiEdit". The items are found again by this name, so
// the object name must not change once they exist, and two boxes under one manager need different
// names.
QString TkxSearchBoxBarManager::SearchBoxItemName(const QString& part) const {
    return QStringLiteral("%1_dbi%2").arg(objectName(), part);
}

// Looks the item up on each call instead of caching it, so an item deleted elsewhere yields
// nullptr rather than a stale pointer. Callers have to allow for that.
QAction* TkxSearchBoxBarManager::Item(const QString& part) const {
    return barManager_ ? barManager_->findChild<QAction*>(SearchBoxItemName(part), Qt::FindDirectChildrenOnly)
                       : nullptr;
}

QAction* TkxSearchBoxBarManager::ButtonItem(TkxButtonType type) const {
    return Item(QLatin1String(ItemParts[size_t(FirstButtonPart + int(type))]));
}

QAction* TkxSearchBoxBarManager::FindOrCreateItem(int part) {
    if (!barManager_)
        return nullptr;
    const QString partName = QLatin1String(ItemParts[size_t(part)]);
    // An item already present under the name is reused with its own text and visibility; only a
    // new one takes the kept settings.
    if (QAction* found = Item(partName))
        return found;
    QAction* item = nullptr;
    if (part == CaptionPart) {
        item = new TkxSearchBoxItem(barManager_, nullptr);
        item->setText(LocalizeString(QStringLiteral("Вид поиска")));
        item->setVisible(controller_->CaptionPanel.Visible());
    } else if (part == ComboBoxPart) {
        item = new TkxSearchBoxItem(barManager_, combo_.get());
    } else if (part == EditPart) {
        item = new TkxSearchBoxItem(barManager_, edit_.get());
    } else {
        // Part 4 gives type 4 - 3 = 1, the inverse of the sum in ButtonItem.
        const auto type = TkxButtonType(part - FirstButtonPart);
        item = new QAction(barManager_);
        item->setData(int(type));
        item->setText(SearchButtonCaption(type));
        item->setVisible(controller_->Button(type).Visible());
    }
    item->setObjectName(SearchBoxItemName(partName));
    return item;
}

QToolBar* TkxSearchBoxBarManager::Bar() const {
    if (!barManager_ || barName_.isEmpty())
        return nullptr;
    return barManager_->findChild<QToolBar*>(barName_);
}

void TkxSearchBoxBarManager::LinkItems() {
    QToolBar* bar = Bar();
    // Items are made even while there is no bar and are appended in part order. One that is
    // already on the bar is not added again, since that would move it to the end.
    for (int part = 0; part < int(ItemParts.size()); ++part) {
        QAction* item = FindOrCreateItem(part);
        if (item && bar && !bar->actions().contains(item))
            bar->addAction(item);
    }
}

void TkxSearchBoxBarManager::UnlinkItems() {
    if (!barManager_)
        return;
    // The items leave every bar under the manager, because SetBarName has already replaced the
    // name of the bar they were on. They are detached, not deleted, and LinkItems can use them
    // again.
    const QList<QToolBar*> bars = barManager_->findChildren<QToolBar*>();
    for (const char* part : ItemParts)
        if (QAction* item = Item(QLatin1String(part)))
            for (QToolBar* bar : bars)
                bar->removeAction(item);
}

void TkxSearchBoxBarManager::RemoveItems() {
    for (const char* part : ItemParts)
        delete Item(QLatin1String(part));
}

void TkxSearchBoxBarManager::SetBarManager(QWidget* manager) {
    if (manager == barManager_)
        return;
    // This has to run before barManager_ changes, because Item searches under the current manager.
    if (!loading_ && !manager)
        RemoveItems();
    if (barManager_)
        disconnect(barManager_, &QObject::destroyed, this, nullptr);
    barManager_ = manager;
    // A bar manager that goes away takes its items and bars along; the box forgets both.
    if (manager)
        connect(manager, &QObject::destroyed, this, [this] { barName_.clear(); });
    if (!loading_ && manager)
        LinkItems();
}

void TkxSearchBoxBarManager::SetBarName(const QString& name) {
    barName_ = name;
    // During loading the name is only stored; the LinkItems call in Loaded then places the items.
    if (loading_)
        return;
    UnlinkItems();
    if (Bar())
        LinkItems();
}

void TkxSearchBoxBarManager::SetImages(TImageList* images) {
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    if (images) {
        connect(images, &QObject::destroyed, this, [this] { ApplyImages(); });
        connect(images, &TImageList::Changed, this, [this] { ApplyImages(); });
    }
    ApplyImages();
}

void TkxSearchBoxBarManager::ApplyImages() {
    for (TkxButtonType type : ButtonTypes)
        if (QAction* item = ButtonItem(type))
            item->setIcon(images_ ? images_->Icon(int(type)) : QIcon());
}

// Brings the box to life once; a second call returns at the check. Items come first because the
// steps below look them up, and the list is filled before the stored method is selected in it.
void TkxSearchBoxBarManager::Loaded() {
    if (!loading_)
        return;
    LinkItems();
    // An item that already existed under this name may have no field yet, as FindOrCreateItem
    // gives one only to items it creates.
    if (auto* item = qobject_cast<TkxSearchBoxItem*>(Item(QStringLiteral("Edit"))))
        item->SetEditor(edit_.get());
    connect(edit_.get(), &QLineEdit::textChanged, this, [this] { EditChange(); });
    edit_->installEventFilter(this);
    // Where the focus came into the field from, for a second Escape to send it back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A widget in another window is not remembered. On activation of the window itself the old
        // widget is null, which leaves the earlier one in place.
        if (now == edit_.get() && old && old != now && old->window() == now->window())
            cameFrom_ = old;
    });
    if (auto* item = qobject_cast<TkxSearchBoxItem*>(Item(QStringLiteral("ComboBox"))))
        item->SetEditor(combo_.get());
    // Indexed by the button type's value, in the same order as the last four ItemParts.
    const QStringList shortCuts{QStringLiteral("Ctrl+Home"), QStringLiteral("Ctrl+Up"),
                                QStringLiteral("Ctrl+Down"), QStringLiteral("Ctrl+End")};
    for (TkxButtonType type : ButtonTypes) {
        QAction* item = ButtonItem(type);
        if (!item)
            continue;
        ConnectGuarded(item, &QAction::triggered, this, [this, type] { ButtonClick(type); });
        item->setToolTip(SearchButtonCaption(type));
        item->setShortcut(QKeySequence(shortCuts[int(type)], QKeySequence::PortableText));
    }
    // Without glyphs of its own the box takes the program's step arrows: captions alone would not
    // fit a window's bar beside the field.
    if (!images_)
        if (TdmCommonUtils* dm = dmCommonUtils())
            SetImages(dm->ImageListSearch);
    ApplyImages();
    FillMethods(true);
    // Cleared before the two calls below, because SetCurrent does not pass the method to the host,
    // and EditChange does nothing, while loading.
    loading_ = false;
    controller_->Methods.SetCurrent(controller_->Methods.Current());
    controller_->SearchEdit.SetText(controller_->SearchEdit.text_);
    // Connected only now, so that filling the list and selecting the stored method do not reach
    // MethodChange.
    connect(combo_.get(), &QComboBox::currentIndexChanged, this, [this](int index) { MethodChange(index); });
    controller_->HookForm();
    controller_->ApplyAccelerator();
}

void TkxSearchBoxBarManager::FillMethods(bool onlyAvailable) {
    // Filling the list moves its index; with this flag set MethodChange does not raise
    // OnMethodChange for it.
    updating_ = true;
    FillLocatorMethods(combo_.get(),
                       onlyAvailable ? controller_->Methods.Available() : TkxLocatorMethods::All());
    updating_ = false;
}

void TkxSearchBoxBarManager::MethodChange(int index) {
    // The index is -1 when the list is emptied or when SetMethod clears the selection, and no
    // method belongs to it.
    if (index < 0)
        return;
    // The method comes from the entry's data, since a list cut down to the available methods has
    // indexes that differ from the method values. current_ is written directly because SetCurrent
    // would set the list again.
    controller_->Methods.current_ = TkxLocatorMethod(combo_->itemData(index).toInt());
    if (!updating_ && OnMethodChange)
        OnMethodChange(this);
    for (TkxButtonType type : ButtonTypes)
        SetButtonEnabled(type, true);
    RefreshBar();
}

void TkxSearchBoxBarManager::EditChange() {
    if (loading_)
        return;
    // The field already shows this text, so the call only stores it and updates the buttons,
    // before the owner hears of the change.
    controller_->SearchEdit.SetText(edit_->text());
    if (OnChange)
        OnChange(this);
}

void TkxSearchBoxBarManager::ButtonClick(TkxButtonType type) {
    if (OnButtonClick)
        OnButtonClick(this, type);
}

void TkxSearchBoxBarManager::EditKeyDown(QKeyEvent* key) {
    if (!OnButtonClick || edit_->text().trimmed().isEmpty())
        return;
    const QKeyCombination pressed = Combination(key);
    auto click = [&](TkxButtonType type) {
        // A step button hidden in the settings loses its key here too.
        if (controller_->Button(type).Visible())
            OnButtonClick(this, type);
    };
    // Modifiers are not compared, so Shift+Enter searches as well. Enter steps to the first match
    // if that button is shown, otherwise to the next, and with both hidden it raises nothing.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (controller_->ButtonFirst.Visible())
            OnButtonClick(this, btFirst);
        else if (controller_->ButtonNext.Visible())
            OnButtonClick(this, btNext);
    } else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Home)) {
        click(btFirst);
    } else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Up)) {
        click(btPrior);
    } else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Down)) {
        click(btNext);
    } else if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_End)) {
        click(btLast);
    }
}

// Works in two steps: with text in the field Escape clears it, which also raises OnChange through
// textChanged; in an empty field it gives the focus back. The widget from FocusBack goes before
// the remembered one, and a hidden or disabled target leaves the focus where it is.
void TkxSearchBoxBarManager::EditEscape() {
    if (!edit_->text().isEmpty()) {
        edit_->clear();
        return;
    }
    QWidget* back = FocusBack ? FocusBack() : nullptr;
    if (!back)
        back = cameFrom_;
    if (back && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
}

void TkxSearchBoxBarManager::FocusChanged(bool entered) {
    // A disabled action does not fire its shortcut, so while the field has the focus those keys
    // are left for typing. The actions are switched before OnFocusChanged, whose handler sees the
    // new state.
    if (auto* actions = controller_->ActionsController()) {
        if (entered)
            actions->DisableActions();
        else
            actions->RestoreActions();
    }
    if (OnFocusChanged)
        OnFocusChanged(this);
}

bool TkxSearchBoxBarManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_.get())
        return QObject::eventFilter(watched, event);
    // The type check guards the cast, as only key events may be read as QKeyEvent. The combination
    // must be bare: Shift+Escape is not an escape here.
    const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::Key_Escape);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (escape) {
            // Escape belongs to the field: it never reaches the window, which would close on it.
            EditEscape();
            return true;
        }
        // Taking the accelerator here ends the event, so it does not climb to the form's filter
        // and step the list twice for one press.
        if (controller_->AcceleratorsEnabled() && controller_->FormKeyDown(key))
            return true;
        EditKeyDown(key);
        // Enter searches; it never goes on to press the window's default button (which would close a
        // dialog with the search text half used).
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
        break;
    }
    // An accepted override comes back as a KeyPress, where the case above acts on it.
    case QEvent::ShortcutOverride:
        // The accelerator belongs to the box even where the field has a meaning of its own for it, and
        // so does Escape, before any command of the window bound to it.
        if (escape || controller_->WouldConsume(static_cast<QKeyEvent*>(event)))
            event->accept();
        break;
    case QEvent::FocusIn:
        FocusChanged(true);
        break;
    case QEvent::FocusOut:
        FocusChanged(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TkxSearchBoxBarManager::GetBarVisible() const {
    QToolBar* bar = Bar();
    // isHidden looks at the bar's own flag, so the bar counts as visible even while its window is
    // not on screen yet. RefreshBar asks isVisible instead, since repainting matters only on
    // screen.
    return bar && !bar->isHidden();
}

void TkxSearchBoxBarManager::SetVisible(bool visible) {
    if (QToolBar* bar = Bar())
        bar->setVisible(visible);
}

void TkxSearchBoxBarManager::RefreshBar() {
    if (QToolBar* bar = Bar(); bar && bar->isVisible())
        bar->update();
}

bool TkxSearchBoxBarManager::GetFocused() const {
    return edit_->hasFocus();
}

void TkxSearchBoxBarManager::SetLocked(bool locked) {
    if (locked == locked_)
        return;
    locked_ = locked;
    edit_->setEnabled(!locked);
    combo_->setEnabled(!locked);
    if (locked)
        for (TkxButtonType type : ButtonTypes)
            SetButtonEnabled(type, false);
    RefreshBar();
}

void TkxSearchBoxBarManager::SetEnabled(bool enabled) {
    // A call made while locked is dropped, not remembered: unlocking enables the field and the
    // list regardless.
    if (locked_)
        return;
    edit_->setEnabled(enabled);
    combo_->setEnabled(enabled);
}

bool TkxSearchBoxBarManager::GetVisibleComboBox() const {
    QAction* item = Item(QStringLiteral("ComboBox"));
    return item && item->isVisible();
}

void TkxSearchBoxBarManager::SetVisibleComboBox(bool visible) {
    if (QAction* item = Item(QStringLiteral("ComboBox")))
        item->setVisible(visible);
}

void TkxSearchBoxBarManager::SetCaptionVisible(bool visible) {
    if (QAction* item = Item(QStringLiteral("Caption")))
        item->setVisible(visible);
}

QString TkxSearchBoxBarManager::GetCaption() const {
    QAction* item = Item(QStringLiteral("Caption"));
    return item ? item->text() : QString();
}

void TkxSearchBoxBarManager::SetCaption(const QString& caption) {
    if (QAction* item = Item(QStringLiteral("Caption")))
        item->setText(caption);
}

void TkxSearchBoxBarManager::SetButtonVisible(TkxButtonType button, bool visible) {
    if (QAction* item = ButtonItem(button))
        item->setVisible(visible);
}

void TkxSearchBoxBarManager::SetButtonEnabled(TkxButtonType button, bool enabled) {
    if (QAction* item = ButtonItem(button))
        item->setEnabled(enabled);
}

void TkxSearchBoxBarManager::SetMethod(TkxLocatorMethod method) {
    updating_ = true;
    // Clearing the selection first means a method missing from the list leaves nothing selected
    // instead of the previous entry; GetMethod then answers lmContain. updating_ keeps the changes
    // from raising OnMethodChange.
    combo_->setCurrentIndex(-1);
    for (int i = 0; i < combo_->count(); ++i)
        if (combo_->itemData(i).toInt() == int(method)) {
            combo_->setCurrentIndex(i);
            break;
        }
    updating_ = false;
}

TkxLocatorMethod TkxSearchBoxBarManager::GetMethod() const {
    const int index = combo_->currentIndex();
    return index < 0 ? lmContain : TkxLocatorMethod(combo_->itemData(index).toInt());
}

void TkxSearchBoxBarManager::SetText(const QString& text) {
    // The comparison ends the round trip between the field and SearchEdit.SetText, and spares the
    // cursor, which setText would move to the end while the user types in the middle.
    if (edit_->text() != text)
        edit_->setText(text);
}

QString TkxSearchBoxBarManager::GetText() const {
    return edit_->text();
}

// The settings objects call this after a change. The width kept in SearchEdit is only a lower
// limit for the field, which the bar may stretch further.
void TkxSearchBoxBarManager::UpdateLayout() {
    controller_->CaptionPanel.SetAutoSize(true);
    edit_->setMinimumWidth(controller_->SearchEdit.Width());
    RefreshBar();
}

void TkxSearchBoxBarManager::SetFocus(bool focused) {
    // False does nothing: the box never pushes the focus away by itself here.
    if (focused)
        edit_->setFocus();
}
