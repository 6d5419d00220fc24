#pragma once

#include <QImage>
#include <QList>
#include <QString>

class TAbstractNode;

// A list of node pictures of one size; a node keeps its positions (SImage, BImage).
class TNodeImageList {
public:
    TNodeImageList(int width, int height) : FWidth(width), FHeight(height) {}
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    // The position of the added picture.
    int Add(const QImage& image);
    // A null image out of range.
    QImage Image(int index) const { return index >= 0 && index < Count() ? FImages[index] : QImage(); }

private:
    int FWidth;
    int FHeight;
    QList<QImage> FImages;
};

// The node pictures of the catalogue trees: 16 x 16 and 96 x 96, made on first use with the default
// pictures at the fixed positions 0 item, 1 folder, 4 favourite pointing at a folder, 5 folder of
// obsolete items (2 and 3 repeat the item and the folder). The trees data module holds them.
struct TNodePictureLists {
    TNodePictureLists();
    TNodeImageList ImList_Small{16, 16};
    TNodeImageList ImList_Big{96, 96};
};
TNodePictureLists& NodePictureLists();

namespace nodeimage {
constexpr int Item = 0;
constexpr int Folder = 1;
constexpr int FavoriteOfFolder = 4;
constexpr int ObsoleteFolder = 5;
} // namespace nodeimage

// The existing file a picture path names: backslashes read as "/", each component found without
// regard to letter case. Empty when there is none (or the path names a folder).
QString FindNodePictureFile(const QString& path);

// Loads the node's small and large pictures into the lists (from the picture file and its companions
// "s16.bmp", "s16.jpg", "s96.jpg"), or gives it the default positions. Raises what reading a file
// raises; a JPEG that does not decode counts as missing.
void LoadNodeImages(TAbstractNode* node);
// Decodes a JPEG file into a 24-bit bitmap. False without a bitmap, and for a file that does not
// decode (logged "Can't load JPG file: "); a file that cannot be read raises.
bool LoadJPEGToBitmap(const QString& fileName, QImage* bitmap);
// Each target pixel is the rounded per-channel average of the source block it covers (block bounds
// accumulated in single precision, both ends included).
void ShrinkBitmapAveraged(QImage& bitmap, int width, int height);
bool StretchBitmap(QImage& bitmap, int width, int height);
// Bilinear; a source one pixel wide or high repeats its column or line.
void ResizeBitmapBilinear(QImage& bitmap, int width, int height);
// Every channel through round(255 * (v / 255) ^ (1 / g)); g = 0 counts as 0.01.
void ApplyGamma(QImage& bitmap, double gamma);
bool IsJPEGFileName(const QString& name);
// The name up to its last "."; empty without ".".
QString StripExtension(const QString& name);
