#pragma once

#include "Client/ui/ImageList.h"
#include "Client/ui/kxCommon.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QWidgetAction>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QToolBar;
class TkxSearchBoxBarManager;
class TkxSearchBoxController;

// The caption in front of the kind list. Caption and width live in the host.
class TkxCaptionPanel {
public:
    explicit TkxCaptionPanel(TkxSearchBoxController* controller) : controller_(controller) {}
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    int Width() const;
    void SetWidth(int width);

private:
    TkxSearchBoxController* controller_;
    bool autoSize_ = false;
    bool visible_ = true;
};

// The kinds offered and the current one.
class TkxMethods {
public:
    explicit TkxMethods(TkxSearchBoxController* controller) : controller_(controller) {}
    TkxLocatorMethods Available() const { return available_; }
    void SetAvailable(TkxLocatorMethods available) { available_ = available; }
    TkxLocatorMethod Current() const { return current_; }
    // Outside loading the list follows; then the buttons are updated.
    void SetCurrent(TkxLocatorMethod method);

private:
    friend class TkxSearchBoxController;
    friend class TkxSearchBoxBarManager;
    TkxSearchBoxController* controller_;
    TkxLocatorMethods available_ = TkxLocatorMethods::All();
    TkxLocatorMethod current_ = lmContain;
};

class TkxSearchButton {
public:
    TkxSearchButton(TkxSearchBoxController* controller, TkxButtonType type)
        : controller_(controller), type_(type) {}
    TkxButtonType ButtonType() const { return type_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

private:
    TkxSearchBoxController* controller_;
    TkxButtonType type_;
    bool visible_ = true;
};

class TkxSearchEdit {
public:
    explicit TkxSearchEdit(TkxSearchBoxController* controller) : controller_(controller) {}
    // The host's field; empty when there is none.
    QString Text() const;
    // Stores the text, puts it into the field and updates the buttons.
    void SetText(const QString& text);
    int Width() const { return width_; }
    // Below 30 is ignored.
    void SetWidth(int width);

private:
    friend class TkxSearchBoxBarManager;
    TkxSearchBoxController* controller_;
    QString text_;
    int width_ = 30;
};

// Commands of the form that are switched off while the search field has the focus, so that keys such
// as Delete reach the text; each gets its own earlier state back when the focus leaves.
class TkxSearchBoxActionsController : public QObject {
    Q_OBJECT
public:
    struct TkxSearchBoxAction {
        QPointer<QAction> Action;
        bool WasEnabled = true;
        QString DisplayName() const;
    };

    explicit TkxSearchBoxActionsController(QObject* parent = nullptr) : QObject(parent) {}

    // An action that is destroyed leaves the list by itself.
    void Add(QAction* action);
    const std::vector<TkxSearchBoxAction>& Actions() const { return actions_; }
    void DisableActions();
    void RestoreActions();

private:
    std::vector<TkxSearchBoxAction> actions_;
    bool disabled_ = false;
};

// Holds the box's settings and its behaviour; talks to the host only through IkxSearchBoxController.
class TkxSearchBoxController : public QObject {
    Q_OBJECT
public:
    explicit TkxSearchBoxController(TkxSearchBoxBarManager* host);
    ~TkxSearchBoxController() override;

    TkxCaptionPanel CaptionPanel;
    TkxMethods Methods;
    TkxSearchButton ButtonFirst;
    TkxSearchButton ButtonPrior;
    TkxSearchButton ButtonNext;
    TkxSearchButton ButtonLast;
    TkxSearchEdit SearchEdit;

    TkxSearchButton& Button(TkxButtonType type);
    IkxSearchBoxController* Host() const;

    TkxSearchBoxActionsController* ActionsController() const { return actionsController_; }
    void SetActionsController(TkxSearchBoxActionsController* controller) { actionsController_ = controller; }

    bool VisibleComboBox() const;
    void SetVisibleComboBox(bool visible);

    const QKeySequence& Accelerator() const { return accelerator_; }
    void SetAccelerator(const QKeySequence& shortCut);
    bool AcceleratorsEnabled() const { return acceleratorsEnabled_; }
    // Off: the form's key filter is taken away, so every key goes its usual way.
    void SetAcceleratorsEnabled(bool enabled);

    // All four buttons are enabled exactly when the trimmed text is not empty.
    void UpdateActions();
    // With a text, the buttons of the mask (1 first, 2 prior, 4 next, 8 last) are enabled or
    // disabled as asked; without one, all four are disabled.
    void EnableActions(bool enable, int mask);

    // The accelerator pressed on the form: cycles the kind when the box is shown. True when the key
    // was the accelerator and is consumed.
    bool FormKeyDown(const QKeyEvent* key);
    // Whether FormKeyDown would consume the key.
    bool WouldConsume(const QKeyEvent* key) const;
    // Finds the host's form and watches its keys (once).
    void HookForm();

    QWidget* Form() const { return form_; }

private:
    friend class TkxSearchBoxBarManager;
    friend class TkxMethods;
    class FormKeyFilter;

    void ApplyAccelerator();
    void InstallFormFilter(bool install);

    TkxSearchBoxBarManager* host_;
    QPointer<QWidget> form_;
    std::unique_ptr<FormKeyFilter> formFilter_;
    QKeySequence accelerator_ = QKeySequence(Qt::CTRL | Qt::Key_K);
    bool acceleratorsEnabled_ = true;
    bool hooked_ = false;
    QPointer<TkxSearchBoxActionsController> actionsController_;
};

// A toolbar item of the search box that shows one of the host's editors (or the caption). The editor
// stays the host's: a toolbar that lets go of the item hands the editor back instead of deleting it.
class TkxSearchBoxItem : public QWidgetAction {
    Q_OBJECT
public:
    TkxSearchBoxItem(QObject* parent, QWidget* editor);
    ~TkxSearchBoxItem() override;
    void SetEditor(QWidget* editor);
    QWidget* Editor() const { return editor_; }
    // The widget holding the editor goes away: the editor moves to another widget of the item, one on
    // a toolbar first. A toolbar too narrow for its items lends them to its overflow menu, whose
    // widgets are dropped when the toolbar widens again; the editor must not leave with them.
    void Rehome(QWidget* gone);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QPointer<QWidget> editor_;
};

// The quick-find box on a named toolbar of a form: caption, kind list, text field and the buttons
// first, previous, next and last. It does not search: it tells its owner which button was pressed.
//
//     auto* box = new TkxSearchBoxBarManager(form);
//     box->setObjectName("sbMain");                 // item names begin with it
//     box->SetBarManager(form);                     // where the items live and the bar is looked for
//     box->SetBarName("tbSearch");                  // the QToolBar's object name
//     box->OnButtonClick = [&](QObject*, TkxButtonType b) { find(b, box->GetText(), box->GetMethod()); };
//     box->Loaded();                                // settings done: the box starts working
//
// The seven items are the bar manager's children named "<name>_dbiCaption", "..._dbiComboBox",
// "..._dbiEdit", "..._dbiFirst", "..._dbiPrior", "..._dbiNext", "..._dbiLast", made only when missing.
// A missing bar or item leaves the box as it is.
class TkxSearchBoxBarManager : public QObject, public IkxSearchBoxController {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    static const std::array<const char*, 7> ItemParts;

    explicit TkxSearchBoxBarManager(QObject* owner = nullptr);
    ~TkxSearchBoxBarManager() override;

    // Ends the loading state: places the editors, hooks the events, fills the list and the form's keys.
    void Loaded();
    bool IsLoading() const { return loading_; }

    QWidget* BarManager() const { return barManager_; }
    // nullptr frees the items; a new manager receives them.
    void SetBarManager(QWidget* manager);
    const QString& BarName() const { return barName_; }
    // Moves the items to the bar of that name.
    void SetBarName(const QString& name);
    TImageList* Images() const { return images_; }
    // Images 0 to 3 become the glyphs of the four buttons.
    void SetImages(TImageList* images);
    TkxSearchBoxController* Controller() const { return controller_.get(); }

    QToolBar* Bar() const;
    bool GetBarVisible() const;
    void SetVisible(bool visible);
    void RefreshBar();
    bool GetFocused() const;
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    // "%s_dbi%s" of the host's name and the part.
    QString SearchBoxItemName(const QString& part) const;
    QAction* Item(const QString& part) const;
    QAction* ButtonItem(TkxButtonType type) const;

    TNotifyEvent OnChange;
    TNotifyEvent OnMethodChange;
    TkxButtonClickEvent OnButtonClick;
    TNotifyEvent OnFocusChanged;
    // Where a second Escape in the field sends the focus (the first clears the text): the view the box
    // searches. Unset or answering nothing, the focus goes back to where it came from into the field.
    std::function<QWidget*()> FocusBack;

    // IkxSearchBoxController
    void SetEnabled(bool enabled) override;
    bool GetVisibleComboBox() const override;
    void SetVisibleComboBox(bool visible) override;
    void SetCaptionVisible(bool visible) override;
    QString GetCaption() const override;
    void SetCaption(const QString& caption) override;
    int GetCaptionWidth() const override { return 0; }
    void SetCaptionWidth(int) override {}
    void SetButtonVisible(TkxButtonType button, bool visible) override;
    void SetButtonEnabled(TkxButtonType button, bool enabled) override;
    void SetMethod(TkxLocatorMethod method) override;
    TkxLocatorMethod GetMethod() const override;
    void SetText(const QString& text) override;
    QString GetText() const override;
    void UpdateLayout() override;
    QComboBox* GetComboBox() const override { return combo_.get(); }
    QLineEdit* GetEdit() const override { return edit_.get(); }
    void SetFocus(bool focused) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* FindOrCreateItem(int part);
    void LinkItems();
    void UnlinkItems();
    void RemoveItems();
    void FillMethods(bool onlyAvailable);
    void MethodChange(int index);
    void EditChange();
    void EditKeyDown(QKeyEvent* key);
    void EditEscape();
    void ButtonClick(TkxButtonType type);
    void FocusChanged(bool entered);
    void ApplyImages();

    std::unique_ptr<QLineEdit> edit_;
    std::unique_ptr<QComboBox> combo_;
    std::unique_ptr<TkxSearchBoxController> controller_;
    QPointer<QWidget> barManager_;
    QString barName_;
    QPointer<TImageList> images_;
    QPointer<QWidget> cameFrom_;
    bool loading_ = true;
    bool updating_ = false;
    bool locked_ = false;
};
