// The load question of the favourites import.
#include "Client/catalogue/favourites/MsgLoadFavorites.h"
#include "Client/base/SlotGuard.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

// The widgets are built and filled before a signal is connected, so UpdateState can't run on a
// half-built form. The last call in here then sets the first state: replace is checked, the folder
// name is disabled and OK is enabled.
TfrmMsgLoadFavorites::TfrmMsgLoadFavorites(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmMsgLoadFavorites"));
    setWindowTitle(GetDialogCaption());
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWarning"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* header =
        new QLabel(QStringLiteral("Пользовательский классификатор Избранное уже содержит информацию."), this);
    header->setObjectName(QStringLiteral("lbHeader"));
    header->setWordWrap(true);
    top->addWidget(picture);
    top->addWidget(header, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Выберите нужное действие:"), this));
    rbReplace_ = new QRadioButton(QStringLiteral("Заменить имеющуюся информацию новой"), this);
    rbReplace_->setObjectName(QStringLiteral("rbReplace"));
    rbAdd_ = new QRadioButton(QStringLiteral("Добавить новую информацию к имеющейся"), this);
    rbAdd_->setObjectName(QStringLiteral("rbAdd"));
    rbReplace_->setChecked(true);
    layout->addWidget(rbReplace_);
    layout->addWidget(rbAdd_);
    layout->addWidget(new QLabel(QStringLiteral("Будет создана папка с именем"), this));
    edName_ = new QLineEdit(this);
    edName_->setObjectName(QStringLiteral("edFolderName"));
    edName_->setMaxLength(MaxNameLength);
    layout->addWidget(edName_);
    AddOkCancelButtons(layout, this, ok_, cancel_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(rbReplace_, &QRadioButton::toggled, this, &TfrmMsgLoadFavorites::UpdateState);
    connect(rbAdd_, &QRadioButton::toggled, this, &TfrmMsgLoadFavorites::UpdateState);
    connect(edName_, &QLineEdit::textChanged, this, &TfrmMsgLoadFavorites::UpdateState);
    // The enabled state is tested again at the click, so the dialog can't be accepted for adding
    // while the name is blank.
    ConnectGuarded(ok_, &QPushButton::clicked, this, [this] {
        if (ok_->isEnabled())
            accept();
    });
    ConnectGuarded(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    UpdateState();
}

// The two buttons share a parent and so exclude each other; testing one of them is enough.
int TfrmMsgLoadFavorites::Choice() const {
    return rbAdd_->isChecked() ? 1 : 0;
}

// The name is judged trimmed; the field keeps what the user types (a trim on every key press would
// swallow the blank between two words as it is typed).
QString TfrmMsgLoadFavorites::FolderName() const {
    return edName_->text().trimmed();
}

// Derives both states from the widgets alone, so it may run in any order and as often as needed; a
// switch of the choice raises toggled on both buttons and runs it twice. Replacing needs no name.
// Adding needs one that isn't blank: "   " trims to nothing and disables OK, " a " enables it.
void TfrmMsgLoadFavorites::UpdateState() {
    edName_->setEnabled(Choice() == 1);
    ok_->setEnabled(Choice() == 0 || !FolderName().isEmpty());
}

int AskFavoritesLoadMode(QString& name) {
    TfrmMsgLoadFavorites form;
    // The line edit cuts a default longer than MaxNameLength.
    form.NameEdit()->setText(name);
    if (form.exec() != QDialog::Accepted)
        return -1;
    // The caller's text changes only here; after a cancel or a replace it is what it was.
    if (form.Choice() == 1)
        name = form.FolderName();
    return form.Choice();
}
