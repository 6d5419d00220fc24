#pragma once

#include <QComboBox>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The computer list of the connection dialog, filled the first time it drops down.
class TComputerComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void aboutToShowPopup();
};

// The dialog in which a user writes the connection string of the parts server, for the DCOM and the
// socket kinds (a loaded web string shows its own group and is given back in the same form).
class TfrmAddConnection : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 10014;

    explicit TfrmAddConnection(QWidget* parent = nullptr);

    // DCOM: the computer name; socket: "DisplayName=...|ConnectionType=1|Host=...|Port=..."; web: the
    // web fields in the same form with ConnectionType 2.
    QString stConnectionString() const;
    void setStConnectionString(const QString& value);
    // Trims every field in place (characters below code 33), then: DCOM needs a computer name; socket an
    // address and a port number (1 to 65535); web a URL, and a proxy when the proxy box is checked.
    bool IsValidConnData();
    // The computers to offer (here: this computer); always true.
    bool GetComputerList(QStringList& list) const;

    QRadioButton* rbDCOM;
    QRadioButton* rbSocket;
    QLineEdit* edConnection;
    QGroupBox* gbDCOM;
    QGroupBox* gbSocket;
    QGroupBox* gbWeb;
    TComputerComboBox* cbComputer;
    QLineEdit* edAddress;
    QLineEdit* edPort;
    QLineEdit* edURL;
    QLineEdit* edUser;
    QLineEdit* edPassword;
    QCheckBox* chkUseProxy;
    QLineEdit* edProxy;
    QPushButton* btnCheck;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

public slots:
    void accept() override;
    // Opens a connection with the dialog's string and tells the user how it went.
    void CheckConnection();
    void ShowHelp();

private:
    enum class Kind { DCOM, Socket, Web };
    void setKind(Kind kind);
    void updateDisplayName();
    void fillComputers();

    Kind kind_ = Kind::DCOM;
    QString webDisplayName_;
};
