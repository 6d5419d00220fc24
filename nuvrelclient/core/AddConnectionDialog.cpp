/*
 * Edits one connection string through a DCOM, socket or web form. setStConnectionString loads a
 * string and picks the kind; kind_ then decides which box is visible, what the read-only name
 * shows, which fields are checked and what stConnectionString builds. IsValidConnData trims the
 * fields before the dialog is accepted or a connection is tried, so the string is read after it.
 * The web kind has no radio button and is reached only by loading a string of that type.
 */
#include "nuvrelclient/core/AddConnectionDialog.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/RemoteConnection.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "platform/system/SystemInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

void trimInPlace(QLineEdit* edit) {
    edit->setText(TrimControls(edit->text()));
}

} // namespace

// The signal goes out before the base call, so the connected slot has filled the list by the time
// it is shown.
void TComputerComboBox::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

TfrmAddConnection::TfrmAddConnection(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr_("Настройка соединения"));
    setProperty("helpContext", HelpContext);

    auto* kindBox = new QGroupBox(tr_("Тип соединения"), this);
    rbDCOM = new QRadioButton(tr_("DCOM - соединение"), kindBox);
    rbSocket = new QRadioButton(tr_("Socket - соединение"), kindBox);
    auto* kindLayout = new QVBoxLayout(kindBox);
    kindLayout->addWidget(rbDCOM);
    kindLayout->addWidget(rbSocket);

    edConnection = new QLineEdit(this);
    edConnection->setReadOnly(true);

    gbDCOM = new QGroupBox(tr_("Параметры соединения"), this);
    cbComputer = new TComputerComboBox(gbDCOM);
    cbComputer->setEditable(true);
    auto* dcomLayout = new QFormLayout(gbDCOM);
    dcomLayout->addRow(tr_("Компьютер:"), cbComputer);

    gbSocket = new QGroupBox(tr_("Параметры соединения"), this);
    edAddress = new QLineEdit(gbSocket);
    edPort = new QLineEdit(gbSocket);
    auto* socketLayout = new QFormLayout(gbSocket);
    socketLayout->addRow(tr_("IP-адрес:"), edAddress);
    socketLayout->addRow(tr_("Порт:"), edPort);

    gbWeb = new QGroupBox(tr_("Параметры соединения"), this);
    edURL = new QLineEdit(gbWeb);
    edUser = new QLineEdit(gbWeb);
    edPassword = new QLineEdit(gbWeb);
    edPassword->setEchoMode(QLineEdit::Password);
    chkUseProxy = new QCheckBox(tr_("Использовать прокси-сервер"), gbWeb);
    edProxy = new QLineEdit(gbWeb);
    // Set by hand to match the unticked box: toggled comes only on a change, so the connection
    // below does not set the starting state.
    edProxy->setEnabled(false);
    auto* webLayout = new QFormLayout(gbWeb);
    webLayout->addRow(tr_("URL:"), edURL);
    webLayout->addRow(tr_("Пользователь:"), edUser);
    webLayout->addRow(tr_("Пароль:"), edPassword);
    webLayout->addRow(chkUseProxy);
    webLayout->addRow(tr_("Прокси-сервер:"), edProxy);

    btnCheck = new QPushButton(tr_("Проверить ..."), this);
    btnOK = new QPushButton(tr_("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr_("Отмена"), this);
    btnHelp = new QPushButton(tr_("Справка"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheck);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto* connectionRow = new QFormLayout;
    connectionRow->addRow(tr_("Cоединение:"), edConnection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kindBox);
    layout->addLayout(connectionRow);
    layout->addWidget(gbDCOM);
    layout->addWidget(gbSocket);
    layout->addWidget(gbWeb);
    layout->addLayout(buttons);

    // toggled also comes from the button being switched off; only the one switched on chooses the
    // kind. When both are cleared for the web form, neither handler acts.
    connect(rbDCOM, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setKind(Kind::DCOM);
    });
    connect(rbSocket, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setKind(Kind::Socket);
    });
    connect(cbComputer, &QComboBox::currentTextChanged, this, &TfrmAddConnection::updateDisplayName);
    connect(edAddress, &QLineEdit::textChanged, this, &TfrmAddConnection::updateDisplayName);
    connect(edPort, &QLineEdit::textChanged, this, &TfrmAddConnection::updateDisplayName);
    connect(chkUseProxy, &QCheckBox::toggled, edProxy, &QLineEdit::setEnabled);
    connect(cbComputer, &TComputerComboBox::aboutToShowPopup, this, &TfrmAddConnection::fillComputers);
    connect(btnCheck, &QPushButton::clicked, this, &TfrmAddConnection::CheckConnection);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAddConnection::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAddConnection::reject);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmAddConnection::ShowHelp);

    // Left until all widgets and connections exist, because setKind touches the three boxes and
    // edConnection. It also hides the two boxes not in use before the first show.
    rbDCOM->setChecked(true);
    setKind(Kind::DCOM);
}

// Hidden boxes keep their text, so switching kinds back and forth loses nothing typed.
void TfrmAddConnection::setKind(Kind kind) {
    kind_ = kind;
    gbDCOM->setVisible(kind == Kind::DCOM);
    gbSocket->setVisible(kind == Kind::Socket);
    gbWeb->setVisible(kind == Kind::Web);
    updateDisplayName();
}

// Derives the name from the visible kind only, so a change in a hidden field has no effect. Host
// srv and port 211 show as "srv:211". The web name is the one loaded with the string and does not
// follow the URL.
void TfrmAddConnection::updateDisplayName() {
    switch (kind_) {
    case Kind::DCOM:
        edConnection->setText(cbComputer->currentText());
        break;
    case Kind::Socket:
        edConnection->setText(edAddress->text() + ':' + edPort->text());
        break;
    case Kind::Web:
        edConnection->setText(webDisplayName_);
        break;
    }
}

// A DCOM string is the bare computer name, without fields; the other kinds are fields joined by
// "|", with ConnectionType telling them apart. setStConnectionString reads the same forms back, so
// the two must change together.
QString TfrmAddConnection::stConnectionString() const {
    switch (kind_) {
    case Kind::DCOM:
        return cbComputer->currentText();
    case Kind::Socket:
        return QStringList{ConnectionStringField(QStringLiteral("DisplayName"), edConnection->text()),
                           QStringLiteral("ConnectionType=1"),
                           ConnectionStringField(QStringLiteral("Host"), edAddress->text()),
                           ConnectionStringField(QStringLiteral("Port"), edPort->text())}
            .join('|');
    case Kind::Web: {
        QStringList fields{ConnectionStringField(QStringLiteral("DisplayName"), webDisplayName_),
                           QStringLiteral("ConnectionType=2"),
                           ConnectionStringField(QStringLiteral("Host"), edURL->text())};
        // The tick decides, not the text: a proxy typed and then unticked is left out. Loading
        // such a string finds no proxy and leaves the box unticked.
        if (chkUseProxy->isChecked())
            fields << ConnectionStringField(QStringLiteral("Proxy"), edProxy->text());
        if (!edUser->text().isEmpty())
            fields << ConnectionStringField(QStringLiteral("User"), edUser->text());
        if (!edPassword->text().isEmpty())
            fields << ConnectionStringField(QStringLiteral("Password"), edPassword->text());
        return fields.join('|');
    }
    }
    return {};
}

// Type 1 is a socket and 2 the web; anything else, an empty string included, goes whole into the
// computer box as DCOM. Fields of the other kinds are not cleared.
void TfrmAddConnection::setStConnectionString(const QString& value) {
    const QString kind = ConnectionStringValue(value, QStringLiteral("ConnectionType"));
    if (kind == QLatin1String("1")) {
        edAddress->setText(ConnectionStringValue(value, QStringLiteral("Host")));
        edPort->setText(ConnectionStringValue(value, QStringLiteral("Port")));
        rbSocket->setChecked(true);
        // Called directly as well, since setChecked sends no signal when the button is already
        // checked.
        setKind(Kind::Socket);
    } else if (kind == QLatin1String("2")) {
        // Has to be set before setKind below, which copies it into the displayed name.
        webDisplayName_ = ConnectionStringValue(value, QStringLiteral("DisplayName"));
        edURL->setText(ConnectionStringValue(value, QStringLiteral("Host")));
        edProxy->setText(ConnectionStringValue(value, QStringLiteral("Proxy")));
        edUser->setText(ConnectionStringValue(value, QStringLiteral("User")));
        edPassword->setText(ConnectionStringValue(value, QStringLiteral("Password")));
        chkUseProxy->setChecked(!edProxy->text().isEmpty());
        // The checked button of an exclusive group refuses to be unchecked, so rbDCOM leaves the
        // group while both are cleared and rejoins it afterwards. Otherwise a radio button would
        // stay checked beside the web form.
        rbDCOM->setAutoExclusive(false);
        rbDCOM->setChecked(false);
        rbSocket->setChecked(false);
        rbDCOM->setAutoExclusive(true);
        setKind(Kind::Web);
    } else {
        cbComputer->setEditText(value);
        rbDCOM->setChecked(true);
        setKind(Kind::DCOM);
    }
}

// Changes what it checks: the fields of all kinds, hidden ones and the password included, are
// trimmed first. Only the current kind decides the result.
bool TfrmAddConnection::IsValidConnData() {
    cbComputer->setEditText(TrimControls(cbComputer->currentText()));
    for (QLineEdit* e : {edAddress, edPort, edURL, edUser, edPassword, edProxy})
        trimInPlace(e);
    switch (kind_) {
    case Kind::DCOM:
        return !cbComputer->currentText().isEmpty();
    case Kind::Socket: {
        if (edAddress->text().isEmpty() || edPort->text().isEmpty())
            return false;
        try {
            // StrToInt throws on text that is not a number, which counts as invalid. Ports 1 and
            // 65535 pass; 0 and 65536 do not.
            const int port = StrToInt(edPort->text());
            return port > 0 && port <= 65535;
        } catch (const EConvertError&) {
            return false;
        }
    }
    case Kind::Web:
        // User and password may be empty; a proxy is required only when its box is ticked.
        return !edURL->text().isEmpty() && (!chkUseProxy->isChecked() || !edProxy->text().isEmpty());
    }
    return false;
}

// Offers only this computer's own name, and adds nothing when that is empty; the result is true
// either way.
bool TfrmAddConnection::GetComputerList(QStringList& list) const {
    const QString self = platform::computerName();
    if (!self.isEmpty())
        list.append(self);
    return true;
}

void TfrmAddConnection::fillComputers() {
    // Fills the list once. If no name was found it is still empty, and the next opening tries
    // again.
    if (cbComputer->count() > 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList names;
    GetComputerList(names);
    // Adding items to an empty combo box selects the first and replaces the typed text, so the
    // text is kept and put back.
    const QString text = cbComputer->currentText();
    cbComputer->addItems(names);
    cbComputer->setEditText(text);
    QApplication::restoreOverrideCursor();
}

// With invalid data the dialog stays open, its fields trimmed.
void TfrmAddConnection::accept() {
    if (IsValidConnData())
        QDialog::accept();
}

void TfrmAddConnection::CheckConnection() {
    if (!IsValidConnData())
        return;
    const QString title = QApplication::applicationDisplayName();
    try {
        // A local object, so each check starts afresh and ends with this block. The server's name,
        // GUID and parameters are set before SetConnected, which makes the attempt; a failure
        // arrives as an exception.
        TRemoteConnection test;
        test.SetServerName(nvserver::ServerName);
        test.SetServerGUID(nvserver::ServerGUID);
        test.SetConnectionParams(stConnectionString());
        test.SetConnected(true);
        ShowMessageDialog(title, tr_("Соединение с сервером приложений прошло успешно"),
                          TMsgDlgType::mtInformation, mb::OK, 0);
    } catch (const std::exception& e) {
        // The error text may quote the connection string with its password, so it is masked before
        // it is shown.
        ShowMessageDialog(title,
                          tr_("Ошибка соединения с сервером приложений:") + QStringLiteral("\r\n") +
                              MaskConnectionString(ExceptionMessage(e)),
                          TMsgDlgType::mtError, mb::OK, 0);
    }
}

// The web form has no topic of its own here and opens the DCOM one.
void TfrmAddConnection::ShowHelp() {
    ClientUI().ShowHelpTopic(kind_ == Kind::Socket ? QStringLiteral("CFG_Tunes_Socket")
                                                   : QStringLiteral("CFG_Tunes_DCOM"));
}
