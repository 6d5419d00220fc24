#pragma once

#include "nuvrelclient/core/ClientUI.h"

// The library's dialogs behind ClientUI(), registered when the library loads.
class TClientDialogs final : public IClientUI {
public:
    int MessageDialog(const TMessageDialog& dialog) override;
    bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint, QString& text,
                         const QString& okCaption, const QString& cancelCaption) override;
    // Through the text input of the session's form manager.
    bool TextInput(TVXSystemState& session, const QString& prompt, const QString& caption,
                   QString& text) override;
    bool EditConnection(QString& connectionString) override;
    void ShowHelpTopic(const QString& topic) override;
    QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) override;
    QString SaveFileNameFiltered(const QString& caption, const QString& fileName, const QString& filter,
                                 QString& chosenFilter) override;
    QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    bool OpenAddress(const QString& address) override;
};

// The instance the library registers.
TClientDialogs& ClientDialogs();
