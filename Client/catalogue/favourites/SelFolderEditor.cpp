// The folder editor of the favourites.
#include "Client/catalogue/favourites/SelFolderEditor.h"
#include "Client/base/SlotGuard.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmSelFolderEditor::TfrmSelFolderEditor(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmSelFolderEditor"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Наименование"), this);
    edName_ = new QLineEdit(this);
    edName_->setObjectName(QStringLiteral("edName"));
    label->setBuddy(edName_);
    cbRoot_ = new QCheckBox(QStringLiteral("Корневая группа"), this);
    cbRoot_->setObjectName(QStringLiteral("cbRoot"));
    layout->addWidget(label);
    layout->addWidget(edName_);
    layout->addWidget(cbRoot_);
    AddOkCancelButtons(layout, this, ok_, cancel_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // OK follows the name while it is typed; the warning about the range waits until the focus
    // leaves the field.
    connect(edName_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(NameFits(edName_->text())); });
    ConnectGuarded(ok_, &QPushButton::clicked, this, [this] {
        if (NameFits(edName_->text()))
            accept();
    });
    ConnectGuarded(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter below see the focus leave the name.
    edName_->installEventFilter(this);
    // The field is still empty and no textChanged has come yet, so the state is set by hand. A
    // name given later switches OK through the signal.
    ok_->setEnabled(false);
}

// The length counts without outer blanks: "  ab " has 2 and fits, a name of blanks has 0 and
// fails, 256 characters fail.
bool TfrmSelFolderEditor::NameFits(const QString& name) {
    const int length = int(name.trimmed().size());
    return length >= MinNameLength && length <= MaxNameLength;
}

// Leaving the name with a length out of range explains the range and returns to the name, unless the
// user goes for "Отмена".
bool TfrmSelFolderEditor::eventFilter(QObject* watched, QEvent* event) {
    // Focus is null when the whole application loses it, so switching to another program raises no
    // warning; the visibility test does the same for a dialog being hidden.
    if (watched == edName_ && event->type() == QEvent::FocusOut && isVisible() &&
        QApplication::focusWidget() != cancel_ && QApplication::focusWidget() != nullptr &&
        !NameFits(edName_->text())) {
        ShowWarning(QStringLiteral("Количество символов должно лежать в диапазоне %1 - %2")
                        .arg(MinNameLength)
                        .arg(MaxNameLength));
        QPointer<QLineEdit> edit(edName_);
        // The focus change is still under way in this handler, so the return to the name waits for
        // the event loop. The edit is the timer's context too, and the call is dropped if the edit
        // is gone by then.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    }
    return TManagedForm::eventFilter(watched, event);
}

bool EditFavoritesFolder(int kind, bool rootEnabled, QString& name, bool& root) {
    TfrmSelFolderEditor editor;
    QString caption;
    GetEditModeCaption(kind, caption);
    editor.setWindowTitle(caption);
    editor.NameEdit()->setText(name);
    editor.NameEdit()->selectAll();
    editor.RootBox()->setChecked(root);
    // A disabled box keeps the check set above, so the caller gets its own root value back on OK.
    editor.RootBox()->setEnabled(rootEnabled);
    if (editor.exec() != QDialog::Accepted)
        return false;
    name = editor.NameEdit()->text().trimmed();
    root = editor.RootBox()->isChecked();
    return true;
}
