/*
 * Answers the core's requests for user interaction with this library's windows, Qt's file dialogs
 * and the system shell. A static object at the end registers the single instance while the library
 * loads, so the core can call through its interface without knowing any window class. Apart from
 * that instance the calls share no state: each one builds or borrows its window, runs it and hands
 * the result back.
 */
#include "nuvrelclient/ui/ClientDialogs.h"

#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "platform/system/ShellOpen.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

int TClientDialogs::MessageDialog(const TMessageDialog& dialog) {
    TNuvrelMessageBox box(dialog);
    return box.exec();
}

bool TClientDialogs::InputTextDialog(const QString& caption, const QString& prompt, const QString& hint,
                                     QString& text, const QString& okCaption, const QString& cancelCaption) {
    TInputTextWindow window(caption, prompt, hint, text, okCaption, cancelCaption);
    if (window.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so a cancelled dialog leaves the caller's text untouched.
    text = window.Edit()->text();
    return true;
}

bool TClientDialogs::TextInput(TVXSystemState& session, const QString& prompt, const QString& caption,
                               QString& text) {
    TGUIForms* forms = TGUIForms::Of(session);
    // A session without a form manager counts as a cancelled input, with text unchanged.
    if (!forms)
        return false;
    forms->CreateTextInputForm();
    TfrmTextInput* form = forms->TextInputForm;
    form->lbMess->setText(prompt);
    form->teText->setText(text);
    if (!caption.isEmpty())
        form->setWindowTitle(caption);
    const bool ok = form->exec() == QDialog::Accepted;
    // Read before FreeTextInputForm, after which the form must not be used. It is copied back
    // after a cancel too, so callers have to go by the returned value.
    text = form->teText->text();
    forms->FreeTextInputForm();
    return ok;
}

bool TClientDialogs::EditConnection(QString& connectionString) {
    return EditConnectionInCoreDialog(connectionString);
}

void TClientDialogs::ShowHelpTopic(const QString& topic) {
    HelpRouter().DisplayTopic(topic);
}

QString TClientDialogs::SaveFileName(const QString& caption, const QString& fileName, const QString& filter) {
    return QFileDialog::getSaveFileName(nullptr, caption, fileName, filter);
}

QString TClientDialogs::SaveFileNameFiltered(const QString& caption, const QString& fileName,
                                             const QString& filter, QString& chosenFilter) {
    // Qt preselects the filter passed in here, so a value left from an earlier call would
    // otherwise steer the dialog.
    chosenFilter.clear();
    return QFileDialog::getSaveFileName(nullptr, caption, fileName, filter, &chosenFilter);
}

QString TClientDialogs::OpenFileName(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

bool TClientDialogs::OpenAddress(const QString& address) {
    // Follows the ShellExecute convention, where results up to 32 are error codes: 2 gives false,
    // 33 gives true.
    return platform::shellOpen(address) > 32;
}

TClientDialogs& ClientDialogs() {
    static TClientDialogs dialogs;
    return dialogs;
}

namespace {

// The library's windows answer the core's dialogs from the library's load to its unload.
struct Registration {
    // Calling ClientDialogs() here finishes its static instance before this object is complete.
    // Statics are destroyed in reverse order, so the instance still exists when the destructor
    // below compares addresses.
    Registration() { SetClientUI(&ClientDialogs()); }
    ~Registration() {
        // Withdraws only its own registration; another UI set in the meantime stays in place.
        if (&ClientUI() == &ClientDialogs())
            SetClientUI(nullptr);
    }
};

const Registration registration;

} // namespace
