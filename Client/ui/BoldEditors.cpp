/*
 * Keeps small Qt controls in step with text from the object system. Each control owns a follower
 * and takes over its text when the follower emits afterMakeUptoDate. The line edit also carries
 * typed text back through its follower, after an optional check by the form. The combo box turns
 * the user's choice into the current index of its list handle, and a refresh of its rows runs with
 * signals blocked. States that a form sets on the line edit are stored apart from the widget,
 * because every refresh starts again from them.
 */
#include "Client/ui/BoldEditors.h"

#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/PlainText.h"

#include <QApplication>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

// ---- TcxBoldLabel ----

TcxBoldLabel::TcxBoldLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(21);
    connect(&follower_, &osys::Follower::afterMakeUptoDate, this, &TcxBoldLabel::ShowText);
}

// The text is fetched before the handler runs and compared with the label afterwards, so a
// different text that the handler puts on the label itself is replaced.
void TcxBoldLabel::ShowText() {
    const QString text = follower_.text();
    if (OnAfterMakeUptoDate)
        OnAfterMakeUptoDate(this);
    if (text != this->text()) {
        setText(text);
        setToolTip(PlainToolTip(text));
    }
}

// ---- TcxBoldButtonLabel ----

TcxBoldButtonLabel::TcxBoldButtonLabel(QWidget* parent) : QLineEdit(parent) {
    setFixedHeight(21);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFrame(true);
    tabStop_ = focusPolicy() & Qt::TabFocus;
    connect(&follower_, &osys::Follower::afterMakeUptoDate, this, &TcxBoldButtonLabel::ShowText);
    // editingFinished also comes when the focus leaves an untouched field. The modified flag is
    // set by typing and cleared by setText, so only a user's edit reaches Validate.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (isModified())
            Validate();
    });
}

void TcxBoldButtonLabel::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    QLineEdit::setReadOnly(readOnly);
}

void TcxBoldButtonLabel::setParentColor(bool parentColor) {
    parentColor_ = parentColor;
    SetParentColor(this, parentColor);
}

void TcxBoldButtonLabel::setTabStop(bool tabStop) {
    tabStop_ = tabStop;
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

QAction* TcxBoldButtonLabel::addButton(const QIcon& icon, const QString& text) {
    // A field button is drawn by its picture alone: without one it gets the "..." picture.
    auto* a = new QAction(icon, text, this);
    AddEllipsisButton(this, a);
    return a;
}

QList<QAction*> TcxBoldButtonLabel::buttons() const {
    return actions();
}

// The handler runs after the resets, so its changes to the widget hold until the next refresh. The
// base class setReadOnly is called by its full name because the control's own one would overwrite
// the remembered value.
void TcxBoldButtonLabel::ShowText() {
    const QString text = follower_.text();
    // Back to what the form set, then read-only where nothing can be written.
    QLineEdit::setReadOnly(readOnly_);
    SetParentColor(this, parentColor_);
    setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    if (!readOnly_ && !follower_.isMutable())
        QLineEdit::setReadOnly(true);
    if (OnAfterMakeUptoDate)
        OnAfterMakeUptoDate(this);
    if (text != this->text())
        ShowFieldText(this, text);
}

void TcxBoldButtonLabel::Validate() {
    bool error = false;
    const QString edited = text();
    if (onValidate_)
        onValidate_(this, edited, error);
    // A failed write-back is traced and changes nothing; the control shows the value again.
    if (!error && !isReadOnly() && !follower_.writeBack(edited))
        setText(follower_.text());
    // Cleared on every path, so that Enter followed by leaving the field does not validate and
    // write the same text twice.
    setModified(false);
}

// ---- TdxBoldBarStatic ----

TdxBoldBarStatic::TdxBoldBarStatic(QObject* parent) : QWidgetAction(parent) {
    connect(&follower_, &osys::Follower::afterMakeUptoDate, this, [this] {
        if (follower_.text() != text())
            setText(follower_.text());
    });
}

QWidget* TdxBoldBarStatic::createWidget(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text());
    label->setToolTip(PlainToolTip(text()));
    // Each container gets its own label. The label is the context of the connection, which
    // therefore ends when that label is destroyed.
    connect(this, &QAction::changed, label, [this, label] {
        label->setText(text());
        label->setToolTip(PlainToolTip(text()));
    });
    return label;
}

// ---- TdxBoldStatusBarTextPanelStyle ----

TdxBoldStatusBarTextPanelStyle::TdxBoldStatusBarTextPanelStyle(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    connect(&follower_, &osys::Follower::afterMakeUptoDate, this, [this] {
        if (follower_.text() != text())
            setText(follower_.text());
    });
}

// ---- TcxCustomBoldComboBox ----

TcxCustomBoldComboBox::TcxCustomBoldComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false); // a fixed list
    setMaxVisibleItems(8);
    setIconSize(QSize(16, 16));
    connect(&follower_, &osys::Follower::afterMakeUptoDate, this, &TcxCustomBoldComboBox::ShowItems);
    // activated comes from the user's choice and not from setCurrentIndex, which is why
    // SetItemIndex moves the handle itself.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (osys::ListHandle* h = listHandle())
            h->setCurrentIndex(index);
    });
}

// An equal row count is updated in place; otherwise the list is rebuilt, and since clear and
// addItems move the current row, the index is saved first. Row 4 of a list that shrinks to 3 rows
// becomes -1, and a box without a choice stays at -1 although addItems picks row 0.
void TcxCustomBoldComboBox::ShowItems() {
    const int index = currentIndex();
    const QSignalBlocker block(this);
    if (follower_.texts().size() == count()) {
        for (int i = 0; i < count(); ++i)
            if (itemText(i) != follower_.texts().at(i))
                setItemText(i, follower_.texts().at(i));
    } else {
        clear();
        addItems(follower_.texts());
    }
    setCurrentIndex(index < count() ? index : -1);
}

void TcxCustomBoldComboBox::SetItemIndex(int index) {
    osys::displayAll();
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    if (osys::ListHandle* h = listHandle())
        h->setCurrentIndex(currentIndex());
}

osys::Object* TcxCustomBoldComboBox::GetSelectedObject() {
    osys::ListHandle* h = listHandle();
    const int index = currentIndex();
    // The handle's list may have changed since the rows were last shown, so the index is checked
    // against the handle and not against the box.
    if (!h || index < 0 || index >= h->count())
        return nullptr;
    return h->list().at(index);
}

void TcxCustomBoldComboBox::SelectObject(osys::Object* object) {
    if (osys::ListHandle* h = listHandle()) {
        const int index = object ? h->list().indexOf(object) : -1;
        if (index >= 0)
            SetItemIndex(index);
    }
    update();
}

void TcxCustomBoldComboBox::SetButtonEx(bool on) {
    if (on == ButtonEx())
        return;
    if (!on) {
        delete extraButton_;
        extraButton_ = nullptr;
        return;
    }
    extraButton_ = new QToolButton(this);
    extraButton_->setText(QStringLiteral("…"));
    extraButton_->setAutoRaise(true);
    ConnectGuarded(extraButton_, &QToolButton::clicked, this, [this] { ButtonClick(1); });
    // No resize need follow the creation of the button, so it is placed here; the null event makes
    // resizeEvent skip the base class.
    resizeEvent(nullptr);
    extraButton_->show();
}

void TcxCustomBoldComboBox::ButtonClick(int index) {
    if (index == 0) {
        showPopup();
        return;
    }
    if (ButtonEx() && index == 1 && OnButtonExClick)
        OnButtonExClick(this);
}

void TcxCustomBoldComboBox::showPopup() {
    // A dynamic property that reads as false when unset. It stops ButtonClick(0) as well, which
    // opens the list through this method.
    if (property("readOnly").toBool())
        return;
    QComboBox::showPopup();
}

void TcxCustomBoldComboBox::resizeEvent(QResizeEvent* event) {
    if (event)
        QComboBox::resizeEvent(event);
    if (!extraButton_)
        return;
    // Left of the drop-down arrow, inside the frame.
    const int side = height() - 4;
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With width 120, height 21 and an arrow of 16, the side is 17 and x is 120 - 16 - 17 - 4 =
    // 83. The button ends at 100, four pixels before the arrow.
    extraButton_->setGeometry(width() - arrow - side - 4, 2, side, side);
}

// ---- TcxBoldComboBoxEx ----

TcxBoldComboBoxEx::TcxBoldComboBoxEx(QWidget* parent)
    : TcxCustomBoldComboBox(parent), list_(new osys::ListHandle(nullptr, {}, nullptr, this)) {
    setListHandle(list_);
}
