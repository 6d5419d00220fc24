/*
 * Puts itself in place as the client's user interface for as long as it lives, so code that goes
 * through ClientUI() gets scripted answers. A test fills the answer queues first and reads the
 * record lists afterwards. Each dialog call appends what it was asked to its list and then takes
 * the front of its queue through next(), so answers must be queued in the order the dialogs come
 * up. Save and open dialogs share one queue and one list, as do the two kinds of text input.
 */
#pragma once

#include "nuvrelclient/core/ClientUI.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

// The dialogs of the parts client answered from queues; every dialog shown is recorded. A dialog
// without a queued answer fails the test and answers as cancelled. The user interface in place before
// comes back when it ends.
class QueuedClientUI : public IClientUI {
public:
    // The initialiser reads the current interface before the body replaces it; the other way round
    // this object would be stored as its own predecessor.
    QueuedClientUI() : previous_(&ClientUI()) { SetClientUI(this); }
    ~QueuedClientUI() override {
        SetClientUI(nullptr);
        if (&ClientUI() != previous_)
            SetClientUI(previous_);
    }

    struct Input {
        bool ok;
        QString text;
    };
    std::deque<int> messageAnswers;
    std::deque<Input> inputAnswers;
    std::deque<std::optional<QString>> connectionAnswers; // nullopt: cancelled
    std::deque<QString> fileAnswers;                      // empty: cancelled
    std::deque<bool> addressAnswers;
    QList<TMessageDialog> messages;
    QStringList inputs; // caption|prompt|hint|text|ok|cancel, or session|prompt|caption|text
    QStringList connections;
    QStringList helpTopics;
    QStringList files; // save|caption|file|filter or open|caption|folder|filter
    QStringList addresses;

    int MessageDialog(const TMessageDialog& dialog) override {
        messages.append(dialog);
        return next(messageAnswers, int(mrCancel), "message: " + dialog.Message);
    }
    bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint, QString& text,
                         const QString& okCaption, const QString& cancelCaption) override {
        inputs.append(QStringList{caption, prompt, hint, text, okCaption, cancelCaption}.join('|'));
        return answerInput(text);
    }
    bool TextInput(TVXSystemState&, const QString& prompt, const QString& caption, QString& text) override {
        inputs.append(QStringList{QStringLiteral("session"), prompt, caption, text}.join('|'));
        return answerInput(text);
    }
    bool EditConnection(QString& connectionString) override {
        connections.append(connectionString);
        const std::optional<QString> a =
            next(connectionAnswers, std::optional<QString>(), QStringLiteral("connection dialog"));
        if (!a)
            return false;
        connectionString = *a;
        return true;
    }
    void ShowHelpTopic(const QString& topic) override { helpTopics.append(topic); }
    QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) override {
        files.append(QStringList{QStringLiteral("save"), caption, fileName, filter}.join('|'));
        return next(fileAnswers, QString(), "save file: " + caption);
    }
    // The filter chosen with a saved file: the answer's text after "|" when it has one ("a.step|STEP...").
    QString SaveFileNameFiltered(const QString& caption, const QString& fileName, const QString& filter,
                                 QString& chosenFilter) override {
        // Going through SaveFileName records one plain "save" entry and uses up one file answer,
        // which is then split at its first bar: "a.step|STEP|*.step" gives the name "a.step" and
        // the filter "STEP|*.step". Without a bar the filter comes back empty.
        const QString answer = SaveFileName(caption, fileName, filter);
        chosenFilter = answer.section('|', 1);
        return answer.section('|', 0, 0);
    }
    QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override {
        files.append(QStringList{QStringLiteral("open"), caption, folder, filter}.join('|'));
        return next(fileAnswers, QString(), "open file: " + caption);
    }
    bool OpenAddress(const QString& address) override {
        addresses.append(address);
        return next(addressAnswers, false, "address: " + address);
    }

private:
    // ADD_FAILURE does not stop the test, so the code under test runs on with the cancelled value.
    // T is deduced from the queue and from the fallback, which is why callers spell out types such
    // as int(mrCancel).
    template <class T> static T next(std::deque<T>& queue, T cancelled, const QString& what) {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected " << what.toStdString();
            return cancelled;
        }
        T a = queue.front();
        queue.pop_front();
        return a;
    }
    bool answerInput(QString& text) {
        // With an empty queue the fallback hands the caller's own text back unchanged; a queued
        // answer overwrites the text even when its ok is false.
        const Input a = next(inputAnswers, Input{false, text}, QStringLiteral("input dialog"));
        text = a.text;
        return a.ok;
    }

    IClientUI* previous_;
};
