/*
 * Builds the library's small modal windows in code: a message box, two text inputs, the About box
 * and the advice box. Each one creates its widgets in the constructor and turns a button click
 * into a dialog result through done, accept or reject. The message box takes all it shows from the
 * TMessageDialog it is given, while the advice box is filled anew by InitOK or InitYesNo, which
 * also run it. The About box additionally drives a timer that moves a picture of the credits,
 * drawn once in advance, through its paint box.
 */
#include "nuvrelclient/ui/SmallDialogs.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/HelpRouter.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QString NuvrelCaption() {
    return TranslateInterfaceText(QStringLiteral("Библиотека Nuvrel"));
}

// Only creates and places the buttons; connecting their clicks is left to the caller, as
// TfrmTextInput does. The dialog is their parent and deletes them. The stretch added first takes
// the free width and so pushes the buttons to the right.
void AddDialogButtons(QWidget* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel,
                      QPushButton** help) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(TranslateInterfaceText(QStringLiteral("OK")), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(TranslateInterfaceText(QStringLiteral("Отмена")), dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    if (help) {
        *help = new QPushButton(TranslateInterfaceText(QStringLiteral("Справка")), dialog);
        row->addWidget(*help);
    }
    layout->addLayout(row);
}

namespace {

constexpr int DefaultButtonWidth = 75;

// The style supplies the icon, so it follows the look of the platform. A custom type gives a null
// pixmap, which the message box takes as a sign to leave the picture out.
QPixmap typeIcon(TMsgDlgType type, QWidget* w) {
    QStyle::StandardPixmap p = QStyle::SP_MessageBoxInformation;
    switch (type) {
    case TMsgDlgType::mtWarning:
        p = QStyle::SP_MessageBoxWarning;
        break;
    case TMsgDlgType::mtError:
        p = QStyle::SP_MessageBoxCritical;
        break;
    case TMsgDlgType::mtConfirmation:
        p = QStyle::SP_MessageBoxQuestion;
        break;
    case TMsgDlgType::mtInformation:
        break;
    case TMsgDlgType::mtCustom:
        return {};
    }
    return w->style()->standardIcon(p).pixmap(32, 32);
}

} // namespace

// ---- Message box ------------------------------------------------------------------------------------

int TNuvrelMessageBox::ResultOf(TMsgDlgButtons button) {
    // The position in this table is the bit number, so its order has to match the bits of the
    // button constants: 1u << 3, for example, gives mrCancel. A value that is not exactly one of
    // these single bits, such as 0 or a combination of two, gives mrNone.
    static const int results[mb::Count] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                           mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrClose};
    for (int i = 0; i < mb::Count; ++i)
        if (button == (1u << i))
            return results[i];
    return mrNone;
}

TNuvrelMessageBox::TNuvrelMessageBox(const TMessageDialog& dialog, QWidget* parent) : QDialog(parent) {
    setWindowTitle(dialog.Caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const QPixmap icon = typeIcon(dialog.Type, this);
    if (!icon.isNull()) {
        auto* picture = new QLabel(this);
        picture->setPixmap(icon);
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    FMessage = new QLabel(dialog.Message, this);
    FMessage->setWordWrap(true);
    // QLabel would otherwise guess the format and could read a message containing markup
    // characters as rich text; plain text shows them as they are.
    FMessage->setTextFormat(Qt::PlainText);
    top->addWidget(FMessage, 1);
    layout->addLayout(top);

    auto* row = new QHBoxLayout;
    row->addStretch();
    // Counts the buttons made so far, not the bits. Captions belong to the asked buttons in order:
    // with bits 0 and 3 asked, the first caption goes to bit 0 and the second to bit 3. When the
    // list is too short, the remaining buttons get an empty text.
    int caption = 0;
    for (int i = 0; i < mb::Count; ++i) {
        const TMsgDlgButtons bit = 1u << i;
        if (!(dialog.Buttons & bit))
            continue;
        const QString text =
            caption < dialog.ButtonCaptions.size() ? dialog.ButtonCaptions[caption] : QString();
        ++caption;
        auto* b = new QPushButton(text, this);
        // Push buttons in a QDialog are auto-default unless told otherwise and would take over the
        // Enter key on getting the focus. Turning this off keeps Enter on the one default button
        // chosen at the end.
        b->setAutoDefault(false);
        // FButtons and FBits grow together; Button relies on the same index meaning the same
        // button in both.
        FButtons.append(b);
        FBits.append(bit);
        row->addWidget(b);
        if (bit == mb::Help) {
            // The number is copied because the lambda runs later, when the TMessageDialog passed
            // by reference may no longer exist.
            const int context = dialog.HelpContext;
            connect(b, &QPushButton::clicked, this,
                    [context] { HelpRouter().DisplayHelpByContext(context); });
            MarkHelpCommand(b);
        } else {
            const int result = ResultOf(bit);
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        }
    }
    row->addStretch();
    layout->addLayout(row);

    // Either all buttons share one width or each has its own, and none is narrower than 75. When
    // widening, the longest caption decides: 90 pixels of text give 106 for every button, while 50
    // would give 66 and so stay at 75. The '&' is removed before measuring because it marks the
    // shortcut letter and is not drawn. Otherwise each button grows to its own size hint when that
    // is larger.
    int width = DefaultButtonWidth;
    if (dialog.WidenButtons)
        for (QPushButton* b : std::as_const(FButtons))
            width = std::max(width, b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) + 16);
    for (QPushButton* b : std::as_const(FButtons))
        b->setFixedWidth(dialog.WidenButtons ? width : std::max(width, b->sizeHint().width()));
    if (!FButtons.isEmpty())
        FButtons.first()->setDefault(true);
}

QPushButton* TNuvrelMessageBox::Button(TMsgDlgButtons button) const {
    const qsizetype i = FBits.indexOf(button);
    return i < 0 ? nullptr : FButtons[i];
}

// ---- Input window -----------------------------------------------------------------------------------

TInputTextWindow::TInputTextWindow(const QString& caption, const QString& prompt, const QString& hint,
                                   const QString& text, const QString& okCaption,
                                   const QString& cancelCaption, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    FEdit = new QLineEdit(this);
    // Set before the text, so that a longer initial text is cut to the limit as well.
    FEdit->setMaxLength(255);
    FEdit->setPlaceholderText(hint);
    FEdit->setText(text);
    // The initial text is selected, so typing replaces it at once.
    FEdit->selectAll();
    layout->addWidget(FEdit);
    auto* row = new QHBoxLayout;
    row->addStretch();
    FOk = new QPushButton(okCaption, this);
    FOk->setDefault(true);
    FCancel = new QPushButton(cancelCaption, this);
    row->addWidget(FOk);
    row->addWidget(FCancel);
    layout->addLayout(row);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Text input -------------------------------------------------------------------------------------

QString TfrmTextInput::CleanText(const QString& text) {
    static const QString refused = QStringLiteral("\":[]{|}");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!(c.unicode() >= 1 && c.unicode() <= 31) && !refused.contains(c))
            out.append(c);
    return out;
}

TfrmTextInput::TfrmTextInput(QWidget* parent) : QDialog(parent) {
    setWindowTitle(NuvrelCaption());
    auto* layout = new QVBoxLayout(this);
    lbMess = new QLabel(this);
    lbMess->setWordWrap(true);
    layout->addWidget(lbMess);
    teText = new QLineEdit(this);
    teText->setMaxLength(128);
    layout->addWidget(teText);
    AddDialogButtons(this, layout, btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // setText below emits textChanged again; the nested call finds nothing to remove and returns
    // at the comparison, which ends the recursion.
    connect(teText, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString clean = CleanText(text);
        if (clean == text)
            return;
        // Read before setText, which moves the cursor to the end. The cursor goes back by the
        // number of removed characters: typing ':' between the letters of "ab" gives "a:b" with
        // the cursor at 2, and after cleaning it stands at 1, again between the letters.
        const int cursor = teText->cursorPosition() - int(text.size() - clean.size());
        teText->setText(clean);
        teText->setCursorPosition(std::max(0, cursor));
    });
}

void TfrmTextInput::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    teText->setFocus();
}

// ---- About box --------------------------------------------------------------------------------------

// The paint box of the credits: draws the credits picture at its offset; a double click stops them.
class TCreditsBox : public QWidget {
public:
    // The About box is both the parent and the source of the picture and offset, so it outlives
    // this widget.
    explicit TCreditsBox(TfrmAbout* about) : QWidget(about), FAbout(about) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The background is painted over the whole box first, because the moving picture covers
        // only a part of it at the start and end of each round.
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.drawImage(0, FAbout->FTop, FAbout->FDevelopers);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { FAbout->PaintBoxDblClick(); }

private:
    TfrmAbout* FAbout;
};

QString TfrmAbout::CreditsText() {
    return QStringList({QStringLiteral(" "), QStringLiteral("Библиотека Nuvrel"), QStringLiteral("Vornik"),
                        QStringLiteral(" "), QStringLiteral("Разработка"),
                        QStringLiteral("Команда разработчиков Vornik"), QStringLiteral(" "),
                        QStringLiteral("Справочные данные"),
                        QStringLiteral("Отдел нормативных данных Vornik"), QStringLiteral(" "),
                        QStringLiteral("Тестирование"), QStringLiteral("Отдел качества Vornik")})
        .join('\r');
}

// The first line has no predecessor and is therefore never bold; testing i > 0 first also keeps
// lines[i - 1] within the list. "A\r \rB" gives A plain, the blank plain and B bold.
QList<TCreditLine> TfrmAbout::CreditLines(const QString& text) {
    QList<TCreditLine> out;
    const QStringList lines = text.split('\r');
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append({lines[i], i > 0 && lines[i - 1] == QStringLiteral(" ")});
    return out;
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(NuvrelCaption());
    auto* layout = new QVBoxLayout(this);
    // Three header pictures, of which the second is the one shown.
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QLabel(this);
        QPixmap header(360, 48);
        header.fill(i == 1 ? QColor(0x2f, 0x55, 0x8c) : Qt::gray);
        QPainter p(&header);
        p.setPen(Qt::white);
        QFont f = font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 6);
        p.setFont(f);
        p.drawText(header.rect(), Qt::AlignCenter, QStringLiteral("Nuvrel"));
        // Drawing is finished before the label takes its copy of the picture.
        p.end();
        picture->setPixmap(header);
        picture->setVisible(i == 1);
        HeaderPictures.append(picture);
        layout->addWidget(picture);
    }
    lbCompany = new QLabel(QStringLiteral("Vornik"), this);
    lbCompany->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbCompany);
    lbRights = new QLabel(this);
    lbRights->setWordWrap(true);
    lbRights->setText(TranslateInterfaceText(QStringLiteral(
                          "Библиотека стандартных изделий. Все права на программу принадлежат Vornik.")) +
                      QStringLiteral("\n\r\n\r\n\r") + TranslateInterfaceText(QStringLiteral("Версия: ")) +
                      GetFileVersionText(GetLibraryFileName()) + QStringLiteral("\n\r") +
                      TranslateInterfaceText(QStringLiteral("Пакет обновления 1")));
    layout->addWidget(lbRights);
    PaintBox = new TCreditsBox(this);
    PaintBox->setMinimumHeight(120);
    PaintBox->hide();
    layout->addWidget(PaintBox, 1);
    auto* row = new QHBoxLayout;
    btnDevelopers = new QPushButton(TranslateInterfaceText(QStringLiteral("О разработчиках")), this);
    btnOk = new QPushButton(TranslateInterfaceText(QStringLiteral("OK")), this);
    btnOk->setDefault(true);
    row->addWidget(btnDevelopers);
    row->addStretch();
    row->addWidget(btnOk);
    layout->addLayout(row);
    // One pixel every 40 ms, which is at most 25 pixels a second.
    TimerDevelopers.setInterval(40);
    connect(&TimerDevelopers, &QTimer::timeout, this, [this] { TimerDevelopersTimer(); });
    connect(btnDevelopers, &QPushButton::clicked, this, [this] { btnDevelopersClick(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Starts the credits from the beginning. The button stays disabled until PaintBoxDblClick enables
// it again, so a running display cannot be restarted halfway.
void TfrmAbout::btnDevelopersClick() {
    btnDevelopers->setEnabled(false);
    lbCompany->hide();
    lbRights->hide();
    // The box takes the place of the two labels before its width and height are read below, since
    // the picture is made to fit the box as shown.
    PaintBox->show();
    const QList<TCreditLine> lines = CreditLines(CreditsText());
    // One line height more than the text needs leaves an empty strip on top: the 12 credit lines
    // make a picture 13 * 17 = 221 pixels high, with the first line at 17. The width is at least 1
    // because a QImage without width is null and cannot be painted on.
    FDevelopers = QImage(std::max(1, PaintBox->width()), int(lines.size() + 1) * LineHeight,
                         QImage::Format_ARGB32_Premultiplied);
    FDevelopers.fill(palette().color(QPalette::Button));
    QPainter p(&FDevelopers);
    p.setPen(palette().color(QPalette::ButtonText));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QFont f = font();
        f.setBold(lines[n].Bold);
        p.setFont(f);
        p.drawText(QRect(0, int(n + 1) * LineHeight, FDevelopers.width(), LineHeight), Qt::AlignHCenter,
                   TranslateInterfaceText(lines[n].Text));
    }
    p.end();
    // Only the empty top strip is visible at first, so the text then enters from the bottom edge.
    FTop = PaintBox->height() - LineHeight;
    TimerDevelopers.start();
}

void TfrmAbout::TimerDevelopersTimer() {
    // update only schedules the painting, which happens after this method returns and so already
    // uses the new offset.
    PaintBox->update();
    --FTop;
    // The picture has left the box at the top and starts again just below the bottom. With a
    // picture of 221 pixels and a box of 120, FTop runs down to -220, and the next step puts it at
    // 120.
    if (FTop <= -FDevelopers.height())
        FTop = PaintBox->height();
}

// Undoes what btnDevelopersClick changed in the window. The picture and the offset may stay, as
// the next click makes both anew.
void TfrmAbout::PaintBoxDblClick() {
    TimerDevelopers.stop();
    btnDevelopers->setEnabled(true);
    lbCompany->show();
    lbRights->show();
    PaintBox->hide();
}

// ---- Advice -----------------------------------------------------------------------------------------

TfrmAdvice::TfrmAdvice(QWidget* parent) : QDialog(parent) {
    setWindowTitle(NuvrelCaption());
    lbMessage = new QLabel(this);
    lbMessage->setWordWrap(true);
    cbNeverShowAgain =
        new QCheckBox(TranslateInterfaceText(QStringLiteral("Больше не показывать это сообщение")), this);
    cbNeverShowAgain->setChecked(false);
    imInfo = new QLabel(this);
    imInfo->setPixmap(typeIcon(TMsgDlgType::mtInformation, this));
    imQuestion = new QLabel(this);
    imQuestion->setPixmap(typeIcon(TMsgDlgType::mtConfirmation, this));
    btnOk = new QPushButton(TranslateInterfaceText(QStringLiteral("OK")), this);
    btnYes = new QPushButton(TranslateInterfaceText(QStringLiteral("Да")), this);
    btnNo = new QPushButton(TranslateInterfaceText(QStringLiteral("Нет")), this);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    // The tick is followed as it changes, so ShowNextTime is right whichever way the box is
    // closed. Neither InitOK nor InitYesNo resets it: a box used for a second message keeps the
    // earlier choice.
    connect(cbNeverShowAgain, &QCheckBox::toggled, this, [this](bool on) { FShowNextTime = !on; });
    placeButtons();
}

// Places the widgets by hand, since this window has no layout. It depends on the current width and
// message text, so both have to be set before the call. At a width of 385 the message is 329 wide,
// OK starts at 155, Yes at 113 and No at 196, which leaves 8 pixels between Yes and No.
void TfrmAdvice::placeButtons() {
    const int w = width();
    imInfo->setGeometry(8, 8, 32, 32);
    imQuestion->setGeometry(8, 8, 32, 32);
    lbMessage->setGeometry(48, 8, std::max(10, w - 56), lbMessage->heightForWidth(std::max(10, w - 56)));
    // A short message still reserves the 32 pixels of the icon and some space below it, so the
    // check box does not run into the icon.
    const int messageHeight = std::max(40, lbMessage->height());
    cbNeverShowAgain->setGeometry(8, 8 + messageHeight, w - 16, cbNeverShowAgain->sizeHint().height());
    const int buttonsTop = cbNeverShowAgain->geometry().bottom() + 4;
    const int bw = DefaultButtonWidth, bh = btnOk->sizeHint().height();
    btnOk->setGeometry((w - bw) / 2, buttonsTop, bw, bh);
    btnYes->setGeometry(w / 2 - bw - 4, buttonsTop, bw, bh);
    btnNo->setGeometry(w / 2 + 4, buttonsTop, bw, bh);
}

// The text comes first because the label's height for the given width follows from it.
int TfrmAdvice::run(const QString& message) {
    lbMessage->setText(message);
    placeButtons();
    return exec();
}

void TfrmAdvice::reject() {
    // Closing counts as "No" in the Yes/No form and as OK in the OK form.
    done(btnNo->isHidden() ? mrOk : mrNo);
}

// Showing and hiding the buttons also selects the form for reject, which looks at btnNo. The size
// is set before run, since placeButtons reads the width.
int TfrmAdvice::InitOK(const QString& message) {
    imInfo->show();
    imQuestion->hide();
    btnOk->show();
    btnYes->hide();
    btnNo->hide();
    resize(385, 210);
    return run(message);
}

int TfrmAdvice::InitYesNo(const QString& message) {
    imInfo->hide();
    imQuestion->show();
    btnOk->hide();
    btnYes->show();
    btnNo->show();
    resize(385, 130);
    return run(message);
}
