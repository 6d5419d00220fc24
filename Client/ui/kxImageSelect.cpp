/*
 * Picks a picture through a combo box with two contents: the current picture as its one item, or
 * the images of a list while it is open. showsPicture_ tells which is in place, and every refill
 * of the combo must keep it right. A popup runs BeforePopup, which swaps in the images, then
 * CanPopup, and AfterPopup on closing. A drop-down choice, an accepted file and clearing each go
 * through SetPicture, which stores a copy and puts the picture back in the combo.
 */
#include "Client/ui/kxImageSelect.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

void TkxImageSelectCombo::showPopup() {
    // Must run before CanPopup, which refuses while the picture is shown; BeforePopup is what
    // swaps the images in.
    if (BeforePopup)
        BeforePopup();
    if (CanPopup && !CanPopup())
        return;
    QComboBox::showPopup();
}

void TkxImageSelectCombo::hidePopup() {
    QComboBox::hidePopup();
    if (AfterPopup)
        AfterPopup();
}

void TkxImageSelectCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Changes only the drawing; whether the list opens is up to CanPopup.
    if (!ArrowVisible)
        option.subControls &= ~QStyle::SC_ComboBoxArrow;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString TkxImageSelect::FileFilter() {
    // The file dialog takes the patterns from the last brackets.
    return QStringLiteral("Bitmaps (*.bmp) (16x16) (*.bmp)");
}

TkxImageSelect::TkxImageSelect(QWidget* parent)
    : QWidget(parent), internal_(this, 16, 16), combo_(new TkxImageSelectCombo(this)),
      select_(new QToolButton(this)), clear_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(combo_, 1);
    layout->addWidget(select_);
    layout->addWidget(clear_);
    combo_->setObjectName(QStringLiteral("ButtonComboBox"));
    combo_->setIconSize(QSize(16, 16));
    select_->setObjectName(QStringLiteral("ButtonSelect"));
    select_->setText(QStringLiteral("…"));
    clear_->setObjectName(QStringLiteral("ButtonClear"));
    clear_->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    resize(100, sizeHint().height());

    combo_->CanPopup = [this] {
        return options_.testFlag(soComboBox) && !showsPicture_ && combo_->isEnabled();
    };
    combo_->BeforePopup = [this] {
        chosen_ = false;
        if (showsPicture_ && combo_->ArrowVisible)
            ShowImageItems();
    };
    combo_->AfterPopup = [this] {
        // Closed without a choice: the picture comes back.
        if (!chosen_ && !picture_.isNull())
            ShowPictureItems();
    };
    // Item data is a number in images_ only while the images are shown, so an activation of the
    // picture's own item is ignored.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (showsPicture_ || !images_)
            return;
        chosen_ = true;
        const QImage image = images_->Image(combo_->itemData(index).toInt());
        SetPicture(&image);
    });
    ConnectGuarded(select_, &QToolButton::clicked, this, [this] { Select(); });
    ConnectGuarded(clear_, &QToolButton::clicked, this, [this] { Clear(); });
    // The order matters: the default options lack soComboBox, so SetOptions ends in ShowImageItems
    // with showsPicture_ false, and SetPicture then restores the picture state.
    SetOptions(options_);
    SetPicture(nullptr);
}

void TkxImageSelect::SetOptions(TkxImageSelectOptions options) {
    options_ = options;
    combo_->ArrowVisible = options.testFlag(soComboBox);
    combo_->update();
    select_->setVisible(options.testFlag(soSelect));
    clear_->setVisible(options.testFlag(soClear));
    // The image list is let go with the drop-down, so turning soComboBox on again needs a new
    // SetImages.
    if (!options.testFlag(soComboBox))
        SetImages(nullptr);
}

void TkxImageSelect::SetImages(TImageList* images) {
    if (images_)
        disconnect(images_, &QObject::destroyed, this, nullptr);
    images_ = images;
    if (images)
        connect(images, &QObject::destroyed, this, [this] { SetImages(nullptr); });
    ShowImageItems();
}

void TkxImageSelect::ShowImageItems() {
    showsPicture_ = false;
    combo_->clear();
    const int count = images_ ? images_->Count() : 0;
    for (int i = 0; i < count; ++i)
        combo_->addItem(images_->Icon(i), QString(), i);
    // A combo box makes the first added item current by itself; -1 leaves none chosen.
    combo_->setCurrentIndex(-1);
    combo_->setEnabled(count > 0);
}

void TkxImageSelect::ShowPictureItems() {
    showsPicture_ = true;
    combo_->clear();
    if (internal_.Count() > 0)
        combo_->addItem(internal_.Icon(0), QString(), 0);
    // internal_ keeps its last image when the picture is emptied, so an item may still be there;
    // index -1 shows the box blank.
    combo_->setCurrentIndex(picture_.isNull() ? -1 : 0);
    // Depends on the images, not on the picture: without images the picture is only displayed.
    combo_->setEnabled(images_ && images_->Count() > 0);
}

void TkxImageSelect::SetPicture(const QImage* picture) {
    picture_ = picture ? *picture : QImage();
    if (picture && !picture->isNull()) {
        // Delphi-style bitmaps take the colour of their bottom-left pixel as transparent.
        const QColor transparent = picture->pixelColor(0, picture->height() - 1);
        // Emptied first so that the new picture is number 0, the one ShowPictureItems reads. Only
        // this display copy is masked; picture_ keeps the pixels as given.
        internal_.Assign({});
        internal_.AddMasked(*picture, transparent);
    }
    ShowPictureItems();
    clear_->setEnabled(!picture_.isNull() && picture_.height() > 0);
}

// Sets error only on failure and never clears it, so callers pass an empty one.
QImage TkxImageSelect::ReadPicture(const QString& path, QString& error, bool headerOnly) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        error = QStringLiteral("Файл \"%1\" не найден или недоступен для чтения").arg(path);
        return {};
    }
    // The limit is 1048576 bytes; a file of exactly that size is still read.
    if (info.size() > MaxFileSize) {
        error = QStringLiteral("Файл \"%1\" слишком велик для рисунка 16x16").arg(path);
        return {};
    }
    QImageReader reader(path);
    if (!reader.canRead()) {
        error = reader.errorString();
        return {};
    }
    if (headerOnly) {
        // The size from the header: a picture of another size is refused without decoding it.
        const QSize size = reader.size();
        QImage probe;
        // Only the width and height of this image mean anything, as its pixels are not
        // initialised. A format whose header tells no size is decoded in full below.
        if (size.isValid())
            return QImage(size, QImage::Format_ARGB32);
        probe = reader.read();
        if (probe.isNull())
            error = reader.errorString();
        return probe;
    }
    QImage image = reader.read();
    if (image.isNull())
        error = reader.errorString();
    return image;
}

// Asks until a file is accepted; cancelling or a read error leaves the picture as it was and does
// not call OnSelect.
void TkxImageSelect::Select() {
    QString path;
    for (;;) {
        path = DialogService().GetOpenFileName(this, QString(), QString(), FileFilter());
        if (path.isEmpty())
            return;
        QString error;
        const QImage probe = ReadPicture(path, error, true);
        if (!error.isEmpty()) {
            ShowError(QStringLiteral("Error loading file.\n\n%1").arg(error));
            return;
        }
        // A 16 by 16 file starts as true, a 32 by 16 one as false; OnCanSelect may turn either
        // round.
        bool canClose = probe.width() == 16 && probe.height() == 16;
        if (OnCanSelect)
            OnCanSelect(this, canClose);
        if (canClose)
            break;
        // Refused: the chooser stays open for another file.
    }
    QString error;
    // The probe may hold no real pixels, so the file is now decoded, and that can still fail after
    // a good header.
    const QImage picture = ReadPicture(path, error, false);
    if (!error.isEmpty() || picture.isNull()) {
        ShowError(QStringLiteral("Error loading file.\n\n%1").arg(error));
        return;
    }
    // Set before OnSelect, so the handler already finds the new picture in Picture().
    SetPicture(&picture);
    if (OnSelect)
        OnSelect(this);
}

void TkxImageSelect::Clear() {
    SetPicture(nullptr);
    if (OnClear)
        OnClear(this);
}
