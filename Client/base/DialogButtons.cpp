/*
 * Builds the button rows at the foot of dialogs and lets a dialog ignore Escape. Buttons get an
 * object name, by which they can be found whatever their caption says. AddOkCancelButtons rests on
 * AddButtonRow, while DialogButton and ButtonRow let a caller make the buttons first and lay them
 * out afterwards. KeepOpenOnEscape stands apart and works through an event filter on the dialog.
 */
#include "Client/base/DialogButtons.h"

#include "Client/base/Localization.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(LocalizeString(QString::fromUtf8(caption)), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // edge.
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

std::vector<QPushButton*> AddButtonRow(QBoxLayout* layout, QWidget* owner,
                                       std::initializer_list<std::pair<const char*, QString>> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    std::vector<QPushButton*> made;
    for (const auto& [name, caption] : buttons) {
        auto* button = new QPushButton(caption, owner);
        button->setObjectName(QString::fromLatin1(name));
        // Tested before the button joins the list, so it is true for the first one alone.
        button->setDefault(made.empty());
        row->addWidget(button);
        made.push_back(button);
    }
    layout->addLayout(row);
    return made;
}

void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel) {
    const std::vector<QPushButton*> made = AddButtonRow(
        layout, owner, {{"btnOK", QStringLiteral("O&K")}, {"btnCancel", QStringLiteral("О&тмена")}});
    // The indexes follow the order of the list above.
    ok = made[0];
    cancel = made[1];
}

namespace {
// Takes a bare Escape that reaches the window itself (no child took it), before QDialog rejects on it.
class EscapeKeeper : public QObject {
public:
    explicit EscapeKeeper(QDialog* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The whole key combination is compared, so Escape with Shift or another modifier still
        // passes through.
        if (watched == window_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::Key_Escape)) {
            event->accept();
            return true;
        }
        return false;
    }

private:
    QDialog* window_;
};
} // namespace

void KeepOpenOnEscape(QDialog* window) {
    // The dialog is the filter's parent and deletes it.
    if (window)
        window->installEventFilter(new EscapeKeeper(window));
}
