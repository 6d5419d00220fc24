#include "Client/base/DialogToolsForm.h"

#include "platform/sql/SqlEngine.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QtAlgorithms>

namespace {
constexpr int kButtonBits = 9;
constexpr int kTemplateButtonWidth = 75;
constexpr int kTemplateButtonHeight = 25;
constexpr int kButtonPanelHeight = 42;
constexpr int kLabelTop = 4;
// What the window manager's frame may add on either side of the box.
constexpr int kFrameAllowance = 32;

// The text's lines as the box shows them within the width: a line too wide is wrapped at its spaces,
// and a word wider than the width by itself (a long name without spaces) loses its middle, so that
// the box and its buttons stay on the screen. Ctrl+C still copies the whole text.
QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList shown;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= width) {
            shown << line;
            continue;
        }
        QString current;
        for (QString word : line.split(QLatin1Char(' '))) {
            if (metrics.horizontalAdvance(word) > width) {
                // Shortened to the rest of the line where that leaves it readable, so that a name
                // stays beside the words that introduce it.
                const int rest =
                    current.isEmpty() ? width : width - metrics.horizontalAdvance(current + QLatin1Char(' '));
                word = metrics.elidedText(word, Qt::ElideMiddle, rest >= width / 2 ? rest : width);
            }
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(joined) > width) {
                shown << current;
                current = word;
            } else {
                current = joined;
            }
        }
        shown << current;
    }
    return shown.join(QLatin1Char('\n'));
}

QPixmap SystemPicture(QStyle* style, quint8 type) {
    QStyle::StandardPixmap sp;
    switch (type) {
    case mtWarning:
        sp = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        sp = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        sp = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        sp = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return {};
    }
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(sp).pixmap(size, size);
}

// Lines of a text the way a string list splits it: a closing line break makes no empty last line.
QStringList TextLines(const QString& text) {
    QStringList lines = text.split(QRegularExpression("\r\n|\n|\r"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

QString TfrmCustomDialog::ButtonCaption(int bit) {
    static const char* const captions[kButtonBits] = {
        "Да", "Нет", "OK", "Отмена", "Стоп", "Повторить", "Пропустить", "Подробнее", "Справка"};
    return bit >= 0 && bit < kButtonBits ? LocalizeString(QString::fromUtf8(captions[bit])) : QString();
}

int TfrmCustomDialog::ButtonResult(int bit) {
    static const int results[kButtonBits] = {mrYes,   mrNo,     mrOk,   mrCancel, mrAbort,
                                             mrRetry, mrIgnore, mrMore, mrNone};
    return bit >= 0 && bit < kButtonBits ? results[bit] : mrNone;
}

namespace {
int FirstBitOf(quint16 buttons, std::initializer_list<int> bits) {
    for (int bit : bits)
        if (buttons & (1u << bit))
            return bit;
    return -1;
}
} // namespace

int TfrmCustomDialog::DefaultBit(quint16 buttons) {
    return FirstBitOf(buttons, {2, 0, 5});
}

int TfrmCustomDialog::CancelBit(quint16 buttons) {
    return FirstBitOf(buttons, {3, 1, 2});
}

int TfrmCustomDialog::EscapeResult(quint16 buttons) {
    const int bit = CancelBit(buttons);
    return bit >= 0 ? ButtonResult(bit) : mrCancel;
}

TfrmCustomDialog::TfrmCustomDialog(const TDialogRec& rec, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      rec_(rec) {
    setObjectName("frmCustomDialog");
    Build();
}

void TfrmCustomDialog::Build() {
    const quint16 set = rec_.Buttons;
    QPushButton* byBit[kButtonBits] = {};

    image_ = new QLabel(this);
    image_->setObjectName("Image");
    image_->setAttribute(Qt::WA_TranslucentBackground);
    QPixmap picture = rec_.DialogType == mtCustom ? rec_.Picture : SystemPicture(style(), rec_.DialogType);
    if (!picture.isNull()) {
        image_->setPixmap(picture);
        image_->setGeometry(16, 8, picture.width(), picture.height());
    } else {
        image_->setGeometry(16, 8, 0, 0);
        image_->hide();
    }

    pnButtons_ = new QWidget(this);
    pnButtons_->setObjectName("pnButtons");

    // Created from Help down to Yes; the running width is what the row of buttons needs.
    int runningWidth = 8;
    for (int bit = kButtonBits - 1; bit >= 0; --bit) {
        if (!(set & (1u << bit)))
            continue;
        auto* b = new QPushButton(ButtonCaption(bit), pnButtons_);
        b->setObjectName(QString("btn%1").arg(bit));
        const int width = std::max(kTemplateButtonWidth, b->sizeHint().width());
        b->resize(width, kTemplateButtonHeight);
        b->setAutoDefault(false);
        if (bit == 8) {
            // The guarded click tells an error of the help viewer after the click, not through the box's
            // event loop.
            ConnectGuarded(b, &QPushButton::clicked, this, [this] {
                if (rec_.OnHelp)
                    rec_.OnHelp(rec_.HelpContext);
            });
        } else {
            const int result = ButtonResult(bit);
            ConnectGuarded(b, &QPushButton::clicked, this, [this, result] { done(result); });
        }
        runningWidth += width + 8;
        buttons_.push_back(b);
        byBit[bit] = b;
    }

    const quint16 chosen = rec_.Default & set;
    const int defaultBit = chosen ? qCountTrailingZeroBits(chosen) : DefaultBit(set);
    const int cancelBit = CancelBit(set);
    default_ = defaultBit >= 0 ? byBit[defaultBit] : nullptr;
    cancel_ = cancelBit >= 0 ? byBit[cancelBit] : nullptr;
    if (default_) {
        default_->setDefault(true);
        default_->setFocus();
    }

    setWindowTitle(rec_.Caption);

    label_ = new QLabel(this);
    label_->setObjectName("cxLabel");
    label_->setTextFormat(Qt::PlainText); // texts carry names from data, never markup
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int imageRight = image_->x() + image_->width();
    // The widest text the screen holds beside the picture, with the box's margins and frame.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int textWidth =
        screen ? screen->availableGeometry().width() - imageRight - 8 - 4 - 16 - kFrameAllowance
               : QWIDGETSIZE_MAX;
    label_->setText("\n" + FitToWidth(rec_.Text, label_->fontMetrics(), std::max(textWidth, 100)) + "\n");
    label_->adjustSize();
    label_->setGeometry(imageRight + 8, kLabelTop, label_->width() + 4, label_->height() + 4);

    int contentHeight = image_->height() + 16;
    if (label_->height() + 2 * kLabelTop < contentHeight)
        label_->resize(label_->width(), contentHeight - 2 * kLabelTop);
    else
        contentHeight = label_->height() + 2 * kLabelTop;
    if (image_->height() < label_->height())
        image_->move(image_->x(), label_->y() + (label_->height() - image_->height()) / 2);

    const int formWidth = std::max(label_->x() + label_->width() + 16, runningWidth);
    const int formHeight = contentHeight + kButtonPanelHeight;
    pnButtons_->setGeometry(0, contentHeight, formWidth, kButtonPanelHeight);

    int x = formWidth - 12;
    for (QPushButton* b : buttons_) {
        x -= b->width();
        b->move(x, 8);
        x -= 4;
    }
    setFixedSize(formWidth, formHeight);
}

void TfrmCustomDialog::reject() {
    done(mrCancel);
}

void TfrmCustomDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        CopyToClipboard();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; a box without one stays open.
        if (cancel_)
            cancel_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TfrmCustomDialog::CopyText() const {
    // The whole text, also where the box shows a long name shortened.
    const QStringList textLines = TextLines("\n" + rec_.Text + "\n");
    QStringList captions;
    for (QPushButton* b : buttons_)
        captions << b->text();
    const QString buttonLine = captions.join(' ');

    qsizetype width = std::max(rec_.Caption.size(), buttonLine.size());
    for (const QString& l : textLines)
        width = std::max(width, l.size());
    const QString dashes(width, '-');

    QStringList out{dashes, rec_.Caption, dashes};
    out << textLines;
    out << dashes << buttonLine << dashes;
    return out.join("\r\n");
}

void TfrmCustomDialog::CopyToClipboard() {
    QApplication::beep();
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(CopyText());
}

int RunCustomDialog(const TDialogRec& rec) {
    try {
        // Held by a guarded pointer: something inside the modal loop may free the box with its owner.
        QPointer<TfrmCustomDialog> dlg = new TfrmCustomDialog(rec, nullptr);
        const int result = dlg->exec();
        delete dlg.data();
        return result;
    } catch (const platform::sql::SqlError&) {
        throw; // what the box's loop ran and the database turned down is told by the caller's handler
    } catch (...) {
        return mrNone;
    }
}
