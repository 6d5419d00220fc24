/*
 * Builds a modal dialog that asks for one line of text and keeps the texts entered during the run.
 * The base constructor creates the field and buttons, and the derived one then calls Arrange with
 * its own rows. ExecuteEditString fills the dialog from the list EditStringHistory returns, runs
 * it and adds a new text to that same list.
 */
#include "Client/ui/EditString.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

TOneLineDialog::TOneLineDialog(QWidget* parent)
    : TManagedForm(parent), Field(new QLineEdit(this)), btnOk(new QPushButton(this)),
      btnCancel(new QPushButton(this)), btnHelp(new QPushButton(this)) {
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setText(LocalizeString(QStringLiteral("O&K")));
    btnOk->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(LocalizeString(QStringLiteral("О&тмена")));
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(LocalizeString(QStringLiteral("С&правка")));
    ConnectGuarded(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TOneLineDialog::Arrange(const QList<QWidget*>& rowsAboveField) {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* row : rowsAboveField)
        layout->addWidget(row);
    layout->addWidget(Field);
    // Extra height goes between the field and the buttons, which stay at the bottom edge.
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    Field->setFocus();
}

// edtName is the base's Field under another name, not a second widget.
TfrmEditString::TfrmEditString(QWidget* parent)
    : TOneLineDialog(parent), edtName(Field), ComboBox(new QComboBox(this)) {
    setObjectName(QStringLiteral("frmEditString"));
    setWindowTitle(LocalizeString(QStringLiteral("Изменение")));
    edtName->setObjectName(QStringLiteral("edtName"));
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    SetHelpContext(706);
    // The history first, the text under it: picking an entry fills the field.
    Arrange({ComboBox});
    setMinimumSize(350, 118);
    // activated comes only from the user's choice, so the setCurrentIndex in ExecuteEditString
    // does not run this.
    connect(ComboBox, &QComboBox::activated, this, [this](int index) {
        edtName->setText(ComboBox->itemText(index));
        edtName->setFocus();
    });
}

QStringList* EditStringHistory(int number) {
    // Static, so the returned pointers stay valid and added texts last until the program ends.
    static std::array<QStringList, 2> histories = [] {
        const QStringList start{QStringLiteral("0"), QStringLiteral(",0"), QStringLiteral(",00")};
        return std::array<QStringList, 2>{start, start};
    }();
    if (number < 0 || number >= int(histories.size()))
        return nullptr;
    return &histories[size_t(number)];
}

bool ExecuteEditString(const QString& caption, int historyNumber, QString& text, int maxLength) {
    TfrmEditString dialog;
    dialog.setWindowTitle(caption);
    // Set before the text, so that a longer text is cut too; zero or less keeps the field's
    // default limit.
    if (maxLength > 0)
        dialog.edtName->setMaxLength(maxLength);
    dialog.edtName->setText(text);
    QStringList* history = EditStringHistory(historyNumber);
    if (history && !history->isEmpty()) {
        dialog.ComboBox->addItems(*history);
        // With the three starting texts this selects index 2, ",00".
        dialog.ComboBox->setCurrentIndex(int(history->size()) - 1);
        dialog.edtName->setText(history->last());
    }
    const bool ok = dialog.exec() == QDialog::Accepted;
    text = dialog.edtName->text().trimmed();
    // A repeated text keeps its place: after "0" is entered again, ",00" is still last and is
    // offered next time.
    if (history && !text.isEmpty() && !history->contains(text, Qt::CaseInsensitive))
        history->append(text);
    return ok;
}
