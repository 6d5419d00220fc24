#include "nuvrelclient/core/ClientUI.h"

#include "nuvrelclient/core/AddConnectionDialog.h"
#include "nuvrelclient/core/SystemLog.h"

namespace {

// Until the user interface registers its dialogs: the connection dialog is the core's own; every other
// dialog asked for is logged as a warning naming it (so a missing window shows in the log instead of a
// silent "cancel") and answered as cancelled.
void notShown(const QString& dialog, const QString& name) {
    // simplified() folds line breaks and runs of blanks into single spaces, so a message of
    // several lines stays one log line.
    LogWarningTo(QStringLiteral("NO USER INTERFACE: %1 \"%2\" not shown, answered as cancelled")
                     .arg(dialog, name.simplified()));
}

class DefaultClientUI final : public IClientUI {
public:
    int MessageDialog(const TMessageDialog& dialog) override {
        notShown(QStringLiteral("MessageDialog"), dialog.Caption + QStringLiteral(": ") + dialog.Message);
        // The answer is mrCancel even when Buttons offers no Cancel: a Yes/No question gets 2, not
        // 6 or 7.
        return mrCancel;
    }
    bool InputTextDialog(const QString& caption, const QString& prompt, const QString&, QString&,
                         const QString&, const QString&) override {
        notShown(QStringLiteral("InputTextDialog"), caption + QStringLiteral(": ") + prompt);
        return false;
    }
    bool TextInput(TVXSystemState&, const QString& prompt, const QString& caption, QString&) override {
        notShown(QStringLiteral("TextInput"), caption + QStringLiteral(": ") + prompt);
        return false;
    }
    bool EditConnection(QString& connectionString) override {
        return EditConnectionInCoreDialog(connectionString);
    }
    void ShowHelpTopic(const QString& topic) override { notShown(QStringLiteral("ShowHelpTopic"), topic); }
    QString SaveFileName(const QString& caption, const QString&, const QString&) override {
        notShown(QStringLiteral("SaveFileName"), caption);
        return {};
    }
    QString OpenFileName(const QString& caption, const QString&, const QString&) override {
        notShown(QStringLiteral("OpenFileName"), caption);
        return {};
    }
    bool OpenAddress(const QString& address) override {
        notShown(QStringLiteral("OpenAddress"), address);
        return false;
    }
};

DefaultClientUI defaultUI;
IClientUI* currentUI = nullptr;

} // namespace

bool EditConnectionInCoreDialog(QString& connectionString) {
    TfrmAddConnection dialog;
    dialog.setStConnectionString(connectionString);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after Accepted, so a cancelled dialog leaves the caller's string as it was.
    connectionString = dialog.stConnectionString();
    return true;
}

void SetClientUI(IClientUI* ui) {
    currentUI = ui;
}

IClientUI& ClientUI() {
    return currentUI ? *currentUI : defaultUI;
}
