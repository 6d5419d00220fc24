#pragma once

#include "Client/ui/ImageList.h"

#include <QPointer>

enum TkxImageListTransformMode { tmNone, tmGrayScale };

// An image list that follows a source list: the same pictures, or grey copies of them for the
// disabled commands of a window. Every change of the source is applied again.
class TkxImageListTransformer : public TImageList {
    Q_OBJECT
public:
    explicit TkxImageListTransformer(QObject* parent = nullptr);

    TImageList* ImageList() const { return source_; }
    // Follows the new source (nullptr: empties the list).
    void SetImageList(TImageList* source);
    TkxImageListTransformMode TransformMode() const { return mode_; }
    void SetTransformMode(TkxImageListTransformMode mode);
    // Kept for the settings that store them; no sepia picture is made.
    int SepiaDepth = 0;
    bool Execute = false;

private:
    void Apply();

    QPointer<TImageList> source_;
    TkxImageListTransformMode mode_ = tmNone;
};
