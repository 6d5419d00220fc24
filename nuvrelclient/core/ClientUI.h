#pragma once

#include <QString>
#include <QStringList>

class TVXSystemState;

// The dialogs the core shows. They belong to the selection window's user interface, which registers
// the real implementation with SetClientUI when it is set up; tests register one that answers from a
// queue. Without one, the connection dialog is the core's own (TfrmAddConnection) and every other
// dialog answers as if cancelled, showing nothing but a WARNG line in the log that names it.

// Modal results.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message dialog: one bit per button, in this order.
using TMsgDlgButtons = quint32;
namespace mb {
constexpr TMsgDlgButtons Yes = 1u << 0;
constexpr TMsgDlgButtons No = 1u << 1;
constexpr TMsgDlgButtons OK = 1u << 2;
constexpr TMsgDlgButtons Cancel = 1u << 3;
constexpr TMsgDlgButtons Abort = 1u << 4;
constexpr TMsgDlgButtons Retry = 1u << 5;
constexpr TMsgDlgButtons Ignore = 1u << 6;
constexpr TMsgDlgButtons All = 1u << 7;
constexpr TMsgDlgButtons NoToAll = 1u << 8;
constexpr TMsgDlgButtons YesToAll = 1u << 9;
constexpr TMsgDlgButtons Help = 1u << 10;
constexpr TMsgDlgButtons Close = 1u << 11;
constexpr int Count = 12;
} // namespace mb

// One message dialog as the core asks for it.
struct TMessageDialog {
    QString Caption;
    QString Message;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = 0;
    // The translated caption of each button of Buttons, in the order of the bits.
    QStringList ButtonCaptions;
    int HelpContext = 0;
    // Buttons as wide as the widest translated caption needs, in one centred row.
    bool WidenButtons = false;
};

class IClientUI {
public:
    virtual ~IClientUI() = default;
    // The modal result.
    virtual int MessageDialog(const TMessageDialog& dialog) = 0;
    // A small modal input window: caption, word-wrapped prompt, an edit showing the hint and holding
    // text (at most 255 characters, all selected), buttons with the given captions. True on OK, which
    // copies the edit's text into text.
    virtual bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint,
                                 QString& text, const QString& okCaption, const QString& cancelCaption) = 0;
    // The text input window of the session's window manager: label = prompt, edit = text, window
    // caption = caption when not empty. text takes the edit's text whatever the outcome; true on OK.
    virtual bool TextInput(TVXSystemState& session, const QString& prompt, const QString& caption,
                           QString& text) = 0;
    // The connection dialog filled from the string; true when confirmed, with the dialog's string.
    virtual bool EditConnection(QString& connectionString) = 0;
    virtual void ShowHelpTopic(const QString& topic) = 0;
    // File choosers: the chosen file, empty when cancelled. filter as Qt spells it ("Текст (*.txt)").
    virtual QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) = 0;
    // The same with the filter the user chose (one of filter's ";;"-separated names; empty when the
    // chooser cannot tell, which this default does).
    virtual QString SaveFileNameFiltered(const QString& caption, const QString& fileName,
                                         const QString& filter, QString& chosenFilter) {
        chosenFilter.clear();
        return SaveFileName(caption, fileName, filter);
    }
    virtual QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    // Opens an address (URL or document) with the desktop's handler; true once it was handed on.
    virtual bool OpenAddress(const QString& address) = 0;
};

// The core's connection dialog filled from the string; true when confirmed, with the dialog's string.
bool EditConnectionInCoreDialog(QString& connectionString);

// The process's dialogs; not owned. nullptr restores the default (no user interface: the connection
// dialog is shown, every other dialog is logged as a warning and answers as cancelled).
void SetClientUI(IClientUI* ui);
IClientUI& ClientUI();
