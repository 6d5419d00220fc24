/*
 * Pins down how a connection string is read, masked and written back, and how the dialog for
 * editing one keeps its fields and the string in step. Fields of the form Key=Value, separated by
 * "|", set the kind, address and credentials of a TRemoteConnection; a plain text is taken whole
 * as a DCOM computer. The dialog tests put a string in, change the widgets and read the string out
 * again, often through a second TRemoteConnection. Messages and help requests of the dialog end up
 * in a QueuedClientUI, where the tests inspect them.
 */
#include "nuvrelclient/core/RemoteConnection.h"
#include "nuvrelclient/core/AddConnectionDialog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

TEST(ConnectionStringTest, KindsHostsPortsAndNamesAsTheGrammarReadsThem) {
    struct Case {
        const char* text;
        TConnectionType kind;
        const char* host;
        int port;
        const char* displayName;
    };
    // The second case loses the blanks and the tab around its host, still reads 212 after the
    // doubled "=", and ignores the empty fields at its end. ConnectionType=0 does not open the
    // field form: the entire text becomes both host and display name.
    const Case cases[] = {
        {"DisplayName=Srv|ConnectionType=1|Host=10.0.0.5|Port=211", ctSocket, "10.0.0.5", 211, "Srv"},
        {"ConnectionType=1|Host= 10.0.0.6 \t|Port==212||", ctSocket, "10.0.0.6", 212, ""},
        {"DisplayName=Web|ConnectionType=2|Host=https://parts.example/gate", ctWeb,
         "https://parts.example/gate", 0, "Web"},
        {"srv01", ctDCOM, "srv01", 0, "srv01"},
        {"", ctDCOM, "", 0, ""},
        {"ConnectionType=0|Host=x", ctDCOM, "ConnectionType=0|Host=x", 0, "ConnectionType=0|Host=x"},
        // Whole keys only: a display name holding "Host" is no host.
        {"DisplayName=MyHost|ConnectionType=1|Host=10.0.0.7|Port=1", ctSocket, "10.0.0.7", 1, "MyHost"},
        {"DisplayName=Port 5|ConnectionType=1|Hostname=x|Host=h|Port=6", ctSocket, "h", 6, "Port 5"},
        // Quoted values are taken as written.
        {"DisplayName=\"a|b=\"\"c\"\"\"|ConnectionType=1|Host=\" h \"|Port=7", ctSocket, " h ", 7,
         "a|b=\"c\""},
    };
    for (const Case& c : cases) {
        TRemoteConnection r;
        r.SetConnectionParams(QString::fromUtf8(c.text));
        EXPECT_EQ(r.ConnectType(), c.kind) << c.text;
        EXPECT_EQ(r.Host(), QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(r.Port(), c.port) << c.text;
        EXPECT_EQ(r.DisplayName(), QString::fromUtf8(c.displayName)) << c.text;
        // The string is handed back exactly as given, without being rebuilt from the parsed
        // values.
        EXPECT_EQ(r.ConnectionString(), QString::fromUtf8(c.text));
    }
}

TEST(ConnectionStringTest, ProxyUserAndPasswordBelongToTheWebKindOnly) {
    TRemoteConnection r;
    // The fields are present in a socket string but read as empty; the same object reports them
    // once it is given a web string.
    r.SetConnectionParams("ConnectionType=1|Host=h|Port=5|Proxy=p:8080|User=u|Password=s");
    EXPECT_EQ(r.Proxy(), "");
    EXPECT_EQ(r.User(), "");
    EXPECT_EQ(r.Password(), "");
    r.SetConnectionParams("ConnectionType=2|Host=http://h/x|Proxy=p:8080|User=u|Password=s");
    EXPECT_EQ(r.Proxy(), "p:8080");
    EXPECT_EQ(r.User(), "u");
    EXPECT_EQ(r.Password(), "s");
}

TEST(ConnectionStringTest, BadPortsAndWebAddressesAreRefused) {
    TRemoteConnection r;
    try {
        // The port is converted while the string is being set, so the error appears here and not
        // when connecting, and it quotes the faulty text.
        r.SetConnectionParams("ConnectionType=1|Host=h|Port=2x1");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'2x1' is not a valid integer value");
    }

    // A good address is stored first so that the loop can show that a refused one leaves it in
    // place. The three bad ones have a wrong scheme, no URL form and no host.
    r.SetConnectionParams("ConnectionType=2|Host=http://good/gate");
    for (const char* bad : {"ftp://h/x", "not an address", "http://"}) {
        EXPECT_THROW(r.SetHost(QString::fromUtf8(bad)), EAbort) << bad;
        EXPECT_EQ(r.Host(), "http://good/gate");
    }
    // Setting a whole string applies the same address check as SetHost.
    EXPECT_THROW(r.SetConnectionParams("ConnectionType=2|Host=file:///etc"), EAbort);
}

TEST(ConnectionStringTest, PasswordsAreMaskedForLogsAndMessages) {
    // An unquoted value ends at the next "|", so "secret" is a field of its own here. A quoted
    // value runs to its closing quote and is masked as a whole, including any "|" and "=" inside.
    EXPECT_EQ(MaskConnectionString("ConnectionType=2|Host=http://h|User=u|Password=top|secret"),
              "ConnectionType=2|Host=http://h|User=u|Password=***|secret");
    // The key is recognised in any letter case and with blanks around "=". Only the first "="
    // separates key and value, so all of "a=b" is masked.
    EXPECT_EQ(MaskConnectionString("password = a=b|Host=h"), "password = ***|Host=h");
    EXPECT_EQ(MaskConnectionString("ConnectionType=2|Password=\"a|b=c\"|Host=h"),
              "ConnectionType=2|Password=***|Host=h");
    EXPECT_EQ(MaskConnectionString("srv01"), "srv01");
}

TEST(ConnectionStringTest, ValuesWithSeparatorsAreWrittenSoThatTheyReadBackWhole) {
    // Written without quotes, "p|a=ss" would end at "p" when read back. ConnectionStringField
    // therefore has to protect separators, quotes and outer blanks so that reading returns the
    // same value.
    const QString values[] = {"p|a=ss", "=", "|", "\"quoted\"", " blank ", "", "plain", "пароль|2"};
    for (const QString& v : values) {
        const QString s = "ConnectionType=2|Host=http://h/x|" + ConnectionStringField("Password", v) + "|" +
                          ConnectionStringField("User", v + "u");
        EXPECT_EQ(ConnectionStringValue(s, "Password"), v) << s.toStdString();
        EXPECT_EQ(ConnectionStringValue(s, "User"), v + "u") << s.toStdString();
        EXPECT_EQ(ConnectionStringValue(s, "Host"), "http://h/x") << s.toStdString();
        // An empty password stays empty instead of becoming "***", and masking leaves the quoting
        // of the other fields as it was.
        EXPECT_EQ(MaskConnectionString(s),
                  "ConnectionType=2|Host=http://h/x|Password=" + QString(v.isEmpty() ? "" : "***") + "|" +
                      ConnectionStringField("User", v + "u"));
    }
    // A value that needs no protection is written without quotes.
    EXPECT_EQ(ConnectionStringField("Host", "10.0.0.5"), "Host=10.0.0.5");
}

TEST(ConnectionStringTest, TheWebKindIsRefusedWhenOpened) {
    TRemoteConnection r;
    r.SetConnectionParams("ConnectionType=2|Host=http://h/gate");
    // A web string can be parsed and stored, but opening it throws and the connection stays
    // closed.
    EXPECT_THROW(r.SetConnected(true), automation::Error);
    EXPECT_FALSE(r.Connected());
}

// The UI is declared before the dialog, so it is constructed first and destroyed last and is there
// for the dialog's whole life.
class AddConnectionDialogTest : public ::testing::Test {
protected:
    QueuedClientUI ui;
    TfrmAddConnection dialog;
};

TEST_F(AddConnectionDialogTest, StringsGoInAndComeOutPerKind) {
    dialog.setStConnectionString("DisplayName=Srv|ConnectionType=1|Host=10.0.0.5|Port=211");
    EXPECT_TRUE(dialog.rbSocket->isChecked());
    // The dialog is never shown in this test, and isVisible would be false for every group.
    // isHidden tells which groups were hidden explicitly.
    EXPECT_FALSE(dialog.gbSocket->isHidden());
    EXPECT_TRUE(dialog.gbDCOM->isHidden());
    EXPECT_EQ(dialog.edConnection->text(), "10.0.0.5:211");
    EXPECT_EQ(dialog.stConnectionString(),
              "DisplayName=10.0.0.5:211|ConnectionType=1|Host=10.0.0.5|Port=211");

    dialog.setStConnectionString("srv01");
    EXPECT_TRUE(dialog.rbDCOM->isChecked());
    EXPECT_EQ(dialog.edConnection->text(), "srv01");
    EXPECT_EQ(dialog.stConnectionString(), "srv01");

    dialog.setStConnectionString(
        "DisplayName=W|ConnectionType=2|Host=http://h/g|Proxy=p:3128|User=u|Password=s");
    EXPECT_FALSE(dialog.gbWeb->isHidden());
    EXPECT_TRUE(dialog.chkUseProxy->isChecked());
    EXPECT_TRUE(dialog.edProxy->isEnabled());
    EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.stConnectionString(),
              "DisplayName=W|ConnectionType=2|Host=http://h/g|Proxy=p:3128|User=u|Password=s");

    // What the user typed comes back whole, "|" and "=" included.
    dialog.edPassword->setText("p|a=ss\"1");
    dialog.edURL->setText("http://h/g?a=1&b=2");
    // A separate connection object reads the dialog's string, which shows that the quoting is
    // understood outside the dialog as well. Feeding the string back into the dialog then closes
    // the circle.
    TRemoteConnection read;
    read.SetConnectionParams(dialog.stConnectionString());
    EXPECT_EQ(read.Password(), "p|a=ss\"1");
    EXPECT_EQ(read.Host(), "http://h/g?a=1&b=2");
    EXPECT_EQ(read.User(), "u");
    dialog.setStConnectionString(dialog.stConnectionString());
    EXPECT_EQ(dialog.edPassword->text(), "p|a=ss\"1");

    // Switching the kind shows its group and the display name follows.
    dialog.rbSocket->setChecked(true);
    dialog.edAddress->setText("h2");
    dialog.edPort->setText("300");
    EXPECT_EQ(dialog.edConnection->text(), "h2:300");
}

TEST_F(AddConnectionDialogTest, InvalidDataKeepsTheDialogOpen) {
    struct Case {
        const char* address;
        const char* port;
        bool valid;
    };
    // Blanks and tabs around address and port are tolerated. The port "2l1" contains a letter, and
    // 70000 lies above the largest TCP port, 65535.
    const Case cases[] = {{"10.0.0.5", "211", true},  {" host\t", " 40000 ", true},
                          {"10.0.0.5", "2l1", false}, {"", "211", false},
                          {"h", "", false},           {"h", "70000", false}};
    dialog.rbSocket->setChecked(true);
    for (const Case& c : cases) {
        dialog.edAddress->setText(QString::fromUtf8(c.address));
        dialog.edPort->setText(QString::fromUtf8(c.port));
        EXPECT_EQ(dialog.IsValidConnData(), c.valid) << c.address << ":" << c.port;
    }
    EXPECT_EQ(dialog.edAddress->text(), "h"); // trimmed in place

    dialog.rbDCOM->setChecked(true);
    dialog.cbComputer->setEditText("  ");
    dialog.btnOK->click();
    // Rejected is also the initial result of a QDialog, so here it means that the click on OK did
    // not accept the blank computer name.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.cbComputer->setEditText("srv");
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AddConnectionDialogTest, CheckReportsSuccessAndFailureInMessages) {
    partsfixture::FixturePartsServer server;
    dialog.setStConnectionString(server.connectionString());
    // Each check shows one message, so one answer is queued per click. The server is stopped
    // between the two clicks to make the second one fail.
    ui.messageAnswers = {mrOk, mrOk};
    dialog.btnCheck->click();
    server.stop();
    dialog.btnCheck->click();
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(ui.messages[0].Message, "Соединение с сервером приложений прошло успешно");
    EXPECT_EQ(ui.messages[1].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(ui.messages[1].Message.startsWith("Ошибка соединения с сервером приложений:\r\n"));
    // The fixed heading must be followed by an actual reason; startsWith alone would also pass
    // without one.
    EXPECT_GT(ui.messages[1].Message.size(), QString("Ошибка соединения с сервером приложений:\r\n").size());
}

TEST_F(AddConnectionDialogTest, HelpFollowsTheKind) {
    // No kind has been chosen yet, so the first topic also shows that the dialog starts out as
    // DCOM.
    dialog.btnHelp->click();
    dialog.rbSocket->setChecked(true);
    dialog.btnHelp->click();
    EXPECT_EQ(ui.helpTopics, QStringList({"CFG_Tunes_DCOM", "CFG_Tunes_Socket"}));
    EXPECT_EQ(dialog.property("helpContext").toInt(), 10014);
}
