/*
 * Joins a list of search kinds and a text field into one strip and turns what the user enters into
 * callbacks and an OCL filter expression. Typing goes through TextChanged, which enables the
 * search actions and may notify the owner, while the button, the shortcut and a caught key press
 * meet in Search. The chosen kind is kept in method_, apart from the list, and Value and Condition
 * both read it. The strip evaluates nothing itself.
 */
#include "Client/ui/kxLocator.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

TkxLocator::TkxLocator(QWidget* parent)
    : QFrame(parent), methods_(new QComboBox(this)), edit_(new QLineEdit(this)),
      searchButton_(new QAction(this)), searchAction_(new QAction(this)) {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(24);
    setMinimumWidth(235);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 3, 0);
    layout->setSpacing(1);
    methods_->setObjectName(QStringLiteral("cbMethod"));
    methods_->setFixedWidth(145);
    edit_->setObjectName(QStringLiteral("edValue"));
    layout->addWidget(methods_);
    layout->addWidget(edit_, 1);
    setTabOrder(methods_, edit_);

    const QString hint = LocalizeString(QStringLiteral("Условие фильтра"));
    methods_->setToolTip(hint);
    edit_->setToolTip(hint);

    searchButton_->setIcon(QIcon::fromTheme(QStringLiteral("edit-find"),
                                            style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    searchButton_->setEnabled(false);
    edit_->addAction(searchButton_, QLineEdit::TrailingPosition);
    ConnectGuarded(searchButton_, &QAction::triggered, this, [this] { Search(); });

    searchAction_->setObjectName(QStringLiteral("SearchAction"));
    searchAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    searchAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    searchAction_->setEnabled(false);
    addAction(searchAction_);
    ConnectGuarded(searchAction_, &QAction::triggered, this, [this] { Search(); });

    FillLocatorMethods(methods_);
    // The list index doubles as the TkxLocatorMethod value here, in SetMethod and in the activated
    // handler, so the entries must stay in enum order without gaps.
    methods_->setCurrentIndex(int(lmContain));
    // activated fires only for a choice made by the user, so setting the index from SetMethod
    // raises no OnMethodChange.
    connect(methods_, &QComboBox::activated, this, [this](int index) {
        method_ = TkxLocatorMethod(index);
        Raise(OnMethodChange, this);
    });
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    methods_->installEventFilter(this);
    edit_->installEventFilter(this);
}

void TkxLocator::SetMethod(TkxLocatorMethod method) {
    if (method == method_)
        return;
    method_ = method;
    methods_->setCurrentIndex(int(method));
}

QString TkxLocator::Condition() const {
    if (!Active)
        return QStringLiteral("true");
    // A method outside the lmBeginFrom to lmSQLLike range is sent as 255: attribute "name" and
    // argument "locatorText" then give name.textConform(255,locatorText).
    const int kind = method_ >= lmBeginFrom && method_ <= lmSQLLike ? int(method_) : 255;
    return QStringLiteral("%1.textConform(%2,%3)").arg(attribute_).arg(kind).arg(argument_);
}

QString TkxLocator::Expression() const {
    return QStringLiteral("%1->select(%2)").arg(baseExpression_, Condition());
}

QString TkxLocator::Value() const {
    QString text = edit_->text();
    // Blanks at the ends count only for the LIKE kind: " a*b? " becomes " a%b_ " there, but "a*b?"
    // for the others, wildcards untouched.
    if (method_ != lmSQLLike)
        return text.trimmed();
    text.replace(QLatin1Char('*'), QLatin1Char('%'));
    text.replace(QLatin1Char('?'), QLatin1Char('_'));
    return text;
}

void TkxLocator::SetValue(const QString& value) {
    edit_->setText(value);
}

bool TkxLocator::Focused() const {
    return methods_->hasFocus() || edit_->hasFocus();
}

void TkxLocator::SetFocus() {
    setFocus();
    edit_->setFocus();
}

void TkxLocator::SetLocatorButton(bool visible) {
    locatorButton_ = visible;
    searchButton_->setVisible(visible);
}

void TkxLocator::TextChanged() {
    const bool any = !edit_->text().trimmed().isEmpty();
    searchAction_->setEnabled(any);
    searchButton_->setEnabled(any);
    if (!locatorButton_)
        Raise(OnValueChange, this);
}

void TkxLocator::Search() {
    Raise(OnSearch, this);
}

void TkxLocator::Raise(const TNotifyEvent& event, TkxLocator* sender) {
    if (event)
        event(sender);
}

bool TkxLocator::eventFilter(QObject* watched, QEvent* event) {
    // The selection waits for the next turn of the event loop, because a mouse press that brings
    // the focus would place the cursor afterwards and drop it. With edit_ as context the call
    // lapses if the field is destroyed first.
    if (watched == edit_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, edit_, [edit = edit_] { edit->selectAll(); });
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination pressed = key->keyCombination();
    if (pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_S) && !Value().isEmpty()) {
        Search();
        return true;
    }
    // Only the first chord of the sequence is compared, and the key still travels on after the
    // callback.
    if (!cancelShortCut_.isEmpty() && pressed == cancelShortCut_[0])
        Raise(OnCancelShortCut, this);
    return QFrame::eventFilter(watched, event);
}
