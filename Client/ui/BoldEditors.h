#pragma once

#include "platform/objectsystem/handles/Followers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidgetAction>
#include <functional>

class QToolButton;

// Small controls that show one value of a business object and keep it current: each owns a string
// follower (`BoldProperties`: expression, representation, nil text, variables, renderer) over its
// handle (`BoldHandle`) and shows the follower's text once the display queue made it up to date.

// What the element-following controls share: the string follower over the handle.
class BoldStringControl {
public:
    void setBoldHandle(osys::ElementHandle* handle) { follower_.setHandle(handle); }
    osys::ElementHandle* boldHandle() const { return follower_.handle(); }
    osys::StringFollower& BoldProperties() { return follower_; }

protected:
    osys::StringFollower follower_;
};

// A label. Text and tool tip (the hint) are set only when the text changed.
class TcxBoldLabel : public QLabel, public BoldStringControl {
    Q_OBJECT
public:
    explicit TcxBoldLabel(QWidget* parent = nullptr);

    // OnAfterMakeUptoDate (sender).
    std::function<void(TcxBoldLabel*)> OnAfterMakeUptoDate;

private:
    void ShowText();
};

// A line edit with buttons whose edited text is written back into the member the expression leads to.
// It remembers the ReadOnly, ParentColor and TabStop it was given; at every refresh it goes back to
// them and becomes read-only when the member is not mutable, or when the handle has no value (there is
// nothing to write to). Buttons are actions at the trailing edge; a form adds those it wants.
class TcxBoldButtonLabel : public QLineEdit, public BoldStringControl {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool parentColor READ parentColor WRITE setParentColor)
public:
    // The form's validation handler: it sets the error flag to refuse the edited text.
    using ValidateHandler = std::function<void(TcxBoldButtonLabel* sender, const QString& text, bool& error)>;

    explicit TcxBoldButtonLabel(QWidget* parent = nullptr);

    std::function<void(TcxBoldButtonLabel*)> OnAfterMakeUptoDate;

    // The published ReadOnly and ParentColor: they also become the remembered values.
    void setReadOnly(bool readOnly);
    void setParentColor(bool parentColor);
    bool parentColor() const { return parentColor_; }
    // TabStop: whether Tab reaches the control; remembered like ReadOnly.
    void setTabStop(bool tabStop);
    // The form's validation handler; it runs before the write-back.
    void setOnValidate(ValidateHandler handler) { onValidate_ = std::move(handler); }

    QAction* addButton(const QIcon& icon, const QString& text = {});
    QList<QAction*> buttons() const;

    // Validates the edited text and writes it back (Enter and leaving the control do this).
    void Validate();

private:
    void ShowText();
    ValidateHandler onValidate_;
    bool readOnly_ = false;
    bool parentColor_ = false;
    bool tabStop_ = true;
};

// A text item of a tool bar. The caption is set only when the text changed.
class TdxBoldBarStatic : public QWidgetAction, public BoldStringControl {
    Q_OBJECT
public:
    explicit TdxBoldBarStatic(QObject* parent = nullptr);

protected:
    QWidget* createWidget(QWidget* parent) override;
};

// A text panel of a status bar (QStatusBar::addWidget). The text is set only when it changed.
class TdxBoldStatusBarTextPanelStyle : public QLabel, public BoldStringControl {
    Q_OBJECT
public:
    explicit TdxBoldStatusBarTextPanelStyle(QWidget* parent = nullptr);
};

// A drop-down list over a list handle: one row per element, its text from `BoldRowProperties`.
// Choosing a row moves the handle's current index. With ButtonEx an ellipsis button (index 1; the
// drop-down is index 0) follows the list.
class TcxCustomBoldComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TcxCustomBoldComboBox(QWidget* parent = nullptr);

    osys::StringFollower& BoldRowProperties() { return follower_.rowProperties(); }
    osys::StringListFollower* GetFollower() { return &follower_; }

    // ItemIndex: setting it runs the whole display queue first, so that the rows are current, then
    // moves the handle's current index with it.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // The element at ItemIndex; none when ItemIndex is negative.
    osys::Object* GetSelectedObject();
    // ItemIndex becomes the object's index when the list holds it (unchanged otherwise).
    void SelectObject(osys::Object* object);

    void SetButtonEx(bool on);
    bool ButtonEx() const { return extraButton_ != nullptr; }
    std::function<void(TcxCustomBoldComboBox*)> OnButtonExClick;
    // A click on button `index`: 0 opens the list, 1 is the extra button.
    void ButtonClick(int index);

    void showPopup() override;

protected:
    void setListHandle(osys::ListHandle* handle) { follower_.setListHandle(handle); }
    osys::ListHandle* listHandle() const { return follower_.listHandle(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowItems();
    osys::StringListFollower follower_;
    QToolButton* extraButton_ = nullptr;
};

// The combo box over a list handle the form gives.
class TcxBoldComboBox : public TcxCustomBoldComboBox {
    Q_OBJECT
public:
    using TcxCustomBoldComboBox::TcxCustomBoldComboBox;
    void setBoldHandle(osys::ListHandle* handle) { setListHandle(handle); }
    osys::ListHandle* boldHandle() const { return listHandle(); }
};

// The combo box with a list handle of its own: a list expression on a reference handle.
class TcxBoldComboBoxEx : public TcxCustomBoldComboBox {
    Q_OBJECT
public:
    explicit TcxBoldComboBoxEx(QWidget* parent = nullptr);

    void setBoldListExpression(const QString& expression) { list_->setExpression(expression); }
    QString boldListExpression() const { return list_->expression(); }
    // The list handle's root.
    void setBoldReferenceHandle(osys::ElementHandle* handle) { list_->setRoot(handle); }
    osys::ElementHandle* boldReferenceHandle() const { return list_->root(); }
    osys::ListHandle* listHandleEx() const { return list_; }

private:
    osys::ListHandle* list_;
};
