/*
 * Keeps a list of pictures that all have the list's size and one pixel format. Each picture that
 * comes in passes through Fit, and each change to the content ends in Changed(). Reads outside the
 * range give empty results, and Replace and Delete ignore such an index without a signal.
 */
#include "Client/ui/ImageList.h"

TImageList::TImageList(QObject* parent, int width, int height)
    : QObject(parent), width_(qMax(1, width)), height_(qMax(1, height)) {}

void TImageList::SetSize(int width, int height) {
    width_ = qMax(1, width);
    height_ = qMax(1, height);
    // The stored pictures were fitted to the old size, so they cannot stay.
    images_.clear();
    emit Changed();
}

QImage TImageList::Fit(const QImage& image) const {
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32);
    // The aspect ratio is not kept: a 32x16 picture in a 16x16 list is squeezed to half its width.
    if (fitted.size() != Size())
        fitted = fitted.scaled(Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return fitted;
}

int TImageList::Add(const QImage& image) {
    images_.push_back(Fit(image));
    emit Changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& image, const QColor& maskColor) {
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison, so a pixel matches by its red, green and blue alone.
    const QRgb key = maskColor.rgb() & RGB_MASK;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
    }
    // Masking comes before the scaling in Add, because smooth scaling blends neighbouring colours
    // and edge pixels would no longer equal the key.
    return Add(masked);
}

void TImageList::Replace(int index, const QImage& image) {
    if (index < 0 || index >= Count())
        return;
    images_[size_t(index)] = Fit(image);
    emit Changed();
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    images_.erase(images_.begin() + index);
    emit Changed();
}

void TImageList::Clear() {
    if (images_.empty())
        return;
    images_.clear();
    emit Changed();
}

void TImageList::Assign(const std::vector<QImage>& images) {
    images_.clear();
    for (const QImage& image : images)
        images_.push_back(Fit(image));
    emit Changed();
}

QImage TImageList::Image(int index) const {
    return index >= 0 && index < Count() ? images_[size_t(index)] : QImage();
}

QPixmap TImageList::Pixmap(int index) const {
    return QPixmap::fromImage(Image(index));
}

QIcon TImageList::Icon(int index) const {
    const QImage image = Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
