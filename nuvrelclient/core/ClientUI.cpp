#include "nuvrelclient/core/ClientUI.h"

#include "nuvrelclient/core/AddConnectionDialog.h"

namespace {

// Until the user interface registers its dialogs: the connection dialog is the core's own, the rest
// answer as cancelled.
class DefaultClientUI final : public IClientUI {
public:
    int MessageDialog(const TMessageDialog&) override { return mrCancel; }
    bool InputTextDialog(const QString&, const QString&, const QString&, QString&, const QString&,
                         const QString&) override {
        return false;
    }
    bool TextInput(TVXSystemState&, const QString&, const QString&, QString&) override { return false; }
    bool EditConnection(QString& connectionString) override {
        TfrmAddConnection dialog;
        dialog.setStConnectionString(connectionString);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        connectionString = dialog.stConnectionString();
        return true;
    }
    void ShowHelpTopic(const QString&) override {}
};

DefaultClientUI defaultUI;
IClientUI* currentUI = nullptr;

} // namespace

void SetClientUI(IClientUI* ui) {
    currentUI = ui;
}

IClientUI& ClientUI() {
    return currentUI ? *currentUI : defaultUI;
}
