/*
 * Keeps a converted copy of another image list: a new source, a new mode or a change in the source
 * runs Apply, which rebuilds every picture.
 */
#include "Client/ui/kxImageListTransformer.h"

#include "Client/model/values/ColorUtils.h"

TkxImageListTransformer::TkxImageListTransformer(QObject* parent) : TImageList(parent) {}

void TkxImageListTransformer::SetImageList(TImageList* source) {
    // Drops both connections, so setting the same source twice does not run Apply twice per
    // change.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source) {
        connect(source, &TImageList::Changed, this, &TkxImageListTransformer::Apply);
        connect(source, &QObject::destroyed, this, [this] { SetImageList(nullptr); });
    }
    Apply();
}

void TkxImageListTransformer::SetTransformMode(TkxImageListTransformMode mode) {
    mode_ = mode;
    Apply();
}

void TkxImageListTransformer::Apply() {
    if (!source_) {
        Clear();
        return;
    }
    std::vector<QImage> images;
    images.reserve(size_t(source_->Count()));
    for (int i = 0; i < source_->Count(); ++i) {
        // A copy, so greying leaves the source's picture as it is.
        QImage image = source_->Image(i);
        if (mode_ == tmGrayScale)
            GrayBitmap(image);
        images.push_back(image);
    }
    // The size is matched before the pictures are assigned.
    if (Size() != source_->Size())
        SetSize(source_->Width(), source_->Height());
    Assign(images);
}
