#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

// Buttons of the program's message box, as bits of TDialogRec::Buttons.
enum : quint16 {
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbMore = 0x080,
    mbHelp = 0x100,
    mbYesNo = mbYes | mbNo,
    mbOKCancel = mbOK | mbCancel,
};

// Modal results the message box answers. mrNone also means "the box could not be shown".
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrMore = 20,
};

// The picture of the box.
enum : quint8 { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// One message box: what it says, which buttons it offers and which picture it shows.
struct TDialogRec {
    quint16 Buttons = mbOK;
    // The button Enter presses, one bit of Buttons; none: the set's first of Yes, OK and Retry. A
    // question whose Yes throws work away names No, so that a hasty Enter keeps the work.
    quint16 Default = 0;
    quint8 DialogType = mtInformation;
    QString Caption;
    QString Text;
    int HelpContext = 0;
    // Called by the Help button with HelpContext; the box stays open.
    std::function<void(int helpContext)> OnHelp;
    // Shown with mtCustom only.
    QPixmap Picture;
};

// The program's message box. Most code calls the wrappers of DialogTools.h, which go through the
// dialog service; this class is what the real service shows.
class TfrmCustomDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCustomDialog(const TDialogRec& rec, QWidget* parent = nullptr);

    const TDialogRec& Rec() const { return rec_; }
    // Buttons in creation order (Help first ... Yes last), which is right to left on screen.
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    QPushButton* DefaultButton() const { return default_; }
    // The button Escape presses; none when the set has neither Cancel, No nor OK.
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* ImageLabel() const { return image_; }
    QLabel* TextLabel() const { return label_; }
    // The box as plain text, the way Ctrl+C puts it on the clipboard.
    QString CopyText() const;

    // The caption of each button bit (0 Yes ... 8 Help) and the result it answers (mrNone for Help).
    static QString ButtonCaption(int bit);
    static int ButtonResult(int bit);
    // The bit of the default button (OK, else Yes, else Retry) and of the button Escape presses
    // (Cancel, else No, else OK); -1 when the set lacks it.
    static int DefaultBit(quint16 buttons);
    static int CancelBit(quint16 buttons);
    // What pressing Escape or the close box answers for a button set.
    static int EscapeResult(quint16 buttons);

public slots:
    // The window's close box answers Cancel whatever buttons the box has.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void CopyToClipboard();

    TDialogRec rec_;
    QLabel* image_ = nullptr;
    QLabel* label_ = nullptr;
    QWidget* pnButtons_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the box modally and frees it; mrNone when it could not be shown. The dialog service's real
// implementation calls this; everything else goes through ExecuteDialogRec (DialogTools.h).
int RunCustomDialog(const TDialogRec& rec);
