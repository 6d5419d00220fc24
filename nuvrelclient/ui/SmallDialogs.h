#pragma once

#include "nuvrelclient/core/ClientUI.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class QBoxLayout;

// The caption of the library's own windows.
QString NuvrelCaption();
// The row of OK (default), Cancel and, when asked, Help (translated) at the right of the layout's end.
void AddDialogButtons(QWidget* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel,
                      QPushButton** help = nullptr);

// The library's message box: caption, icon by type, the asked buttons in bit order with their
// captions; Help opens the dialog's help context and leaves the box open.
class TNuvrelMessageBox : public QDialog {
public:
    explicit TNuvrelMessageBox(const TMessageDialog& dialog, QWidget* parent = nullptr);
    // The button of a result (nullptr when the box has none), for tests and the keyboard.
    QPushButton* Button(TMsgDlgButtons button) const;
    QList<QPushButton*> Buttons() const { return FButtons; }
    QLabel* MessageLabel() const { return FMessage; }
    // The result of a button bit.
    static int ResultOf(TMsgDlgButtons button);
    // Escape and the close box answer Cancel.
    void reject() override { done(mrCancel); }

private:
    QList<QPushButton*> FButtons;
    QList<TMsgDlgButtons> FBits;
    QLabel* FMessage;
};

// The small input window: word-wrapped prompt, an edit (at most 255 characters) showing the hint.
class TInputTextWindow : public QDialog {
public:
    TInputTextWindow(const QString& caption, const QString& prompt, const QString& hint, const QString& text,
                     const QString& okCaption, const QString& cancelCaption, QWidget* parent = nullptr);
    QLineEdit* Edit() const { return FEdit; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

private:
    QLineEdit* FEdit;
    QPushButton* FOk;
    QPushButton* FCancel;
};

// The one-line text input of the form manager (names of favourites, folders and sets). Characters a
// name must not hold are removed as they are typed.
class TfrmTextInput : public QDialog {
public:
    explicit TfrmTextInput(QWidget* parent = nullptr);
    QLabel* lbMess;
    QLineEdit* teText;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // The text without control characters and '"', ':', '[', ']', '{', '|', '}'.
    static QString CleanText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
};

// One line of the credits and whether it is drawn bold (the line after a line of one blank).
struct TCreditLine {
    QString Text;
    bool Bold = false;
    bool operator==(const TCreditLine&) const = default;
};

// The About box with its scrolling credits.
class TfrmAbout : public QDialog {
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    static constexpr int LineHeight = 17;
    // The credits, lines separated by CR.
    static QString CreditsText();
    static QList<TCreditLine> CreditLines(const QString& text);

    QLabel* lbCompany;
    QLabel* lbRights;
    QWidget* PaintBox;
    QPushButton* btnOk;
    QPushButton* btnDevelopers;
    QTimer TimerDevelopers;
    QList<QLabel*> HeaderPictures;

    void btnDevelopersClick();
    void PaintBoxDblClick();
    void TimerDevelopersTimer();
    const QImage& bmDevelopersList() const { return FDevelopers; }
    int fTopDeveloperList_coord_y() const { return FTop; }

private:
    friend class TCreditsBox;
    QImage FDevelopers;
    int FTop = 0;
};

// The advice box: a message, "do not show again" and OK or Yes/No.
class TfrmAdvice : public QDialog {
public:
    explicit TfrmAdvice(QWidget* parent = nullptr);
    int InitOK(const QString& message);
    int InitYesNo(const QString& message);
    bool ShowNextTime() const { return FShowNextTime; }
    void reject() override;

    QLabel* lbMessage;
    QCheckBox* cbNeverShowAgain;
    QLabel* imInfo;
    QLabel* imQuestion;
    QPushButton* btnOk;
    QPushButton* btnYes;
    QPushButton* btnNo;

private:
    int run(const QString& message);
    void placeButtons();
    bool FShowNextTime = true;
};
