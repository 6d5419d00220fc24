/*
 * Gives a catalogue tree node a small and a large picture, held in two shared lists that nodes
 * refer to by position. LoadNodeImages resolves the node's picture path, reads the companion
 * pictures beside it or scales the picture itself, brings the result to 24-bit RGB at exactly 16 x
 * 16 or 96 x 96 and appends it to the matching list. The lists start with six drawn default
 * pictures, so loaded ones begin at position 6. The scaling and gamma functions pass their input
 * through rgb24 first.
 */
#include "nuvrelclient/ui/NodeImages.h"

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/SystemLog.h"
#include "platform/system/SpecialFolders.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <stdexcept>

namespace {

// Integer part, plus one when the fraction is at least one half (the values here are not negative).
int roundHalfUp(double v) {
    int r = int(v);
    if (v - r >= 0.5)
        ++r;
    return r;
}

int roundHalfUpF(float v) {
    int r = int(v);
    if (v - float(r) >= 0.5f)
        ++r;
    return r;
}

// The pixel loops below index three bytes per pixel, so any other format has to be converted here
// before they run.
QImage rgb24(const QImage& image) {
    return image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
}

// Cut or extended to the size; a new area is black.
QImage sized(const QImage& image, int width, int height) {
    if (image.width() == width && image.height() == height)
        return image;
    // Nothing is scaled: a 20 x 12 picture brought to 16 x 16 loses its four right columns and
    // gets four black lines below.
    QImage out(width, height, QImage::Format_RGB888);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

void drawFrame(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2)
                image.setPixelColor(x, y, Qt::black);
}

// The default pictures: a sheet for an item, a folder, a folder marked as a favourite, a pale folder.
QImage defaultPicture(int kind, int size) {
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Shapes are given on a grid of 16 units. At size 96 a unit is 6 pixels, so the folder body
    // rect(1, 5, 14, 9) starts at (6, 30) and measures 84 x 54.
    const double u = size / 16.0;
    auto rect = [u](double x, double y, double w, double h) { return QRectF(x * u, y * u, w * u, h * u); };
    const bool folder = kind != nodeimage::Item;
    if (!folder) {
        p.setPen(QPen(QColor(80, 80, 80), std::max(1.0, u)));
        p.setBrush(QColor(235, 240, 250));
        p.drawRect(rect(3, 1, 10, 14));
        for (int line = 0; line < 4; ++line)
            p.drawLine(QPointF(5 * u, (4 + 3 * line) * u), QPointF(11 * u, (4 + 3 * line) * u));
        return image;
    }
    const QColor fill = kind == nodeimage::ObsoleteFolder ? QColor(225, 225, 225) : QColor(250, 210, 90);
    p.setPen(QPen(kind == nodeimage::ObsoleteFolder ? QColor(150, 150, 150) : QColor(150, 110, 20),
                  std::max(1.0, u)));
    p.setBrush(fill);
    p.drawRect(rect(1, 3, 6, 2));
    p.drawRect(rect(1, 5, 14, 9));
    if (kind == nodeimage::FavoriteOfFolder) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(rect(9, 8, 5, 5));
    }
    return image;
}

// The suffix follows the base name directly: for "pics/bolt.jpg" and "s96.jpg" the name searched
// for in "pics" is "bolts96.jpg". The caller takes an empty result as no such file.
QString companion(const QString& picture, const QString& suffix) {
    const QFileInfo info(picture);
    const QString base = QFileInfo(StripExtension(picture)).fileName();
    return platform::findFileIgnoringCase(info.path(), base + suffix);
}

bool readImage(const QString& file, QImage& image) {
    QImageReader reader(file);
    image = reader.read();
    return !image.isNull();
}

} // namespace

// Pictures are only appended, so a position handed to a node stays valid. The size is not checked
// against the list's, and a picture added twice takes two positions.
int TNodeImageList::Add(const QImage& image) {
    FImages.append(image);
    return int(FImages.size() - 1);
}

TNodePictureLists::TNodePictureLists() {
    // The order here must match the nodeimage constants: the fifth entry lands at position 4 and
    // the sixth at 5, so dropping the repeated item and folder would shift both.
    for (int kind : {nodeimage::Item, nodeimage::Folder, nodeimage::Item, nodeimage::Folder,
                     nodeimage::FavoriteOfFolder, nodeimage::ObsoleteFolder}) {
        ImList_Small.Add(defaultPicture(kind, ImList_Small.Width()));
        ImList_Big.Add(defaultPicture(kind, ImList_Big.Width()));
    }
}

TNodePictureLists& NodePictureLists() {
    static TNodePictureLists lists;
    return lists;
}

QString FindNodePictureFile(const QString& path) {
    if (path.isEmpty())
        return {};
    QString p = path;
    p.replace('\\', '/');
    if (QFileInfo(p).isFile())
        return p;
    // The path as written is no file, so it is walked from the root or the current directory:
    // "Img/Bolt.JPG" looks for "Img" in ".", then for "Bolt.JPG" in the folder found. One miss
    // ends the search.
    QString found = p.startsWith('/') ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString& part : p.split('/', Qt::SkipEmptyParts)) {
        found = platform::findFileIgnoringCase(found, part);
        if (found.isEmpty())
            return {};
    }
    return QFileInfo(found).isFile() ? found : QString();
}

void LoadNodeImages(TAbstractNode* node) {
    if (!node)
        return;
    // Set before any file is touched, so the mark stays even when reading a picture raises further
    // down.
    node->SetHasLoadedImage(true);
    TNodePictureLists& lists = NodePictureLists();
    const QString picture = FindNodePictureFile(node->ImageFile());
    if (picture.isEmpty()) {
        int index = nodeimage::Item;
        // A node that is itself of a folder kind is settled first; only the others reach the
        // favourite test, and a favourite pointing at an item keeps the Item picture.
        if (IsFolderKind(node->NodeType()))
            index = node->OID() == nodeid::ObsoleteParts || node->OID() == nodeid::ObsoletePartsKTE
                        ? nodeimage::ObsoleteFolder
                        : nodeimage::Folder;
        else if (const auto* fav = dynamic_cast<const TFavoriteNode*>(node);
                 fav && node->NodeType() == nodetype::Favorite && IsFolderKind(fav->FavNodeType()))
            index = nodeimage::FavoriteOfFolder;
        node->SetSImage(index);
        node->SetBImage(index);
        return;
    }
    QImage small, big;
    // The JPEG companion is looked for only when no bitmap companion exists. A bitmap that does
    // not decode leaves small null, and the picture itself is tried next.
    if (const QString bmp = companion(picture, QStringLiteral("s16.bmp")); !bmp.isEmpty())
        readImage(bmp, small);
    else if (const QString jpg = companion(picture, QStringLiteral("s16.jpg")); !jpg.isEmpty())
        LoadJPEGToBitmap(jpg, &small);
    if (const QString jpg = companion(picture, QStringLiteral("s96.jpg")); !jpg.isEmpty())
        LoadJPEGToBitmap(jpg, &big);
    // The picture itself serves only for a size whose companion gave nothing, and only when it is
    // a JPEG. The small size averages blocks of source pixels; the large one picks nearest pixels.
    if (small.isNull() && IsJPEGFileName(picture) && LoadJPEGToBitmap(picture, &small))
        ShrinkBitmapAveraged(small, 16, 16);
    if (big.isNull() && IsJPEGFileName(picture) && LoadJPEGToBitmap(picture, &big))
        StretchBitmap(big, 96, 96);
    const bool obsolete = node->IsObsolete();
    // Each size can fail on its own. Whichever stays null keeps position 0, the item picture, even
    // for a folder node.
    node->SetSImage(0);
    node->SetBImage(0);
    if (!small.isNull()) {
        small = sized(rgb24(small), 16, 16);
        if (obsolete)
            ApplyGamma(small, 3);
        node->SetSImage(lists.ImList_Small.Add(small));
    }
    if (!big.isNull()) {
        big = sized(rgb24(big), 96, 96);
        // Framed after the sizing, so the two black pixels lie on the final edge, and before the
        // gamma step, which maps 0 to 0 and so leaves the frame black.
        drawFrame(big);
        if (obsolete)
            ApplyGamma(big, 3);
        node->SetBImage(lists.ImList_Big.Add(big));
    }
}

bool LoadJPEGToBitmap(const QString& fileName, QImage* bitmap) {
    if (!bitmap)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Файл «%1» не читается: %2").arg(fileName, file.errorString()).toStdString());
    // The buffer points at data, so data must outlive the reader. The caller's bitmap is assigned
    // only after a successful decode and otherwise keeps its content.
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpg");
    const QImage image = reader.read();
    if (image.isNull()) {
        LogErrorTo(QStringLiteral("Can't load JPG file: ") + fileName + QStringLiteral(" . Info: ") +
                   reader.errorString());
        return false;
    }
    *bitmap = rgb24(image);
    return true;
}

void ShrinkBitmapAveraged(QImage& bitmap, int width, int height) {
    const QImage source = rgb24(bitmap);
    const int sw = source.width(), sh = source.height();
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return;
    QImage target(width, height, QImage::Format_RGB888);
    // Shrinking 48 columns to 16 gives a step of 3: target column 0 averages source columns 0 to
    // 3, target column 1 averages 3 to 6, so neighbours share a column. The last bound, 48, is cut
    // to 47. With both ends included a block has at least one pixel, so count is never 0.
    const float stepX = float(sw) / float(width);
    const float stepY = float(sh) / float(height);
    float fy = 0;
    for (int y = 0; y < height; ++y) {
        const float fy1 = fy + stepY;
        const int y0 = std::min(roundHalfUpF(fy), sh - 1);
        const int y1 = std::min(roundHalfUpF(fy1), sh - 1);
        float fx = 0;
        uchar* out = target.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float fx1 = fx + stepX;
            const int x0 = std::min(roundHalfUpF(fx), sw - 1);
            const int x1 = std::min(roundHalfUpF(fx1), sw - 1);
            long sum[3] = {0, 0, 0};
            long count = 0;
            for (int sy = y0; sy <= y1; ++sy) {
                const uchar* in = source.constScanLine(sy);
                for (int sx = x0; sx <= x1; ++sx) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += in[sx * 3 + c];
                    ++count;
                }
            }
            // Integer arithmetic only: a sum of 7 over 2 pixels gives (14 + 2) / 4 = 4, that is
            // 3.5 rounded up.
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = uchar((2 * sum[c] + count) / (2 * count)); // rounded average
            fx = fx1;
        }
        fy = fy1;
    }
    bitmap = target;
}

bool StretchBitmap(QImage& bitmap, int width, int height) {
    try {
        if (bitmap.isNull() || width <= 0 || height <= 0)
            return false;
        // The proportions are not kept: 200 x 100 asked to be 96 x 96 comes out squeezed sideways.
        // An exception is turned into false.
        bitmap = rgb24(bitmap).scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return !bitmap.isNull();
    } catch (...) {
        return false;
    }
}

void ResizeBitmapBilinear(QImage& bitmap, int width, int height) {
    const QImage source = rgb24(bitmap);
    const int sw = source.width(), sh = source.height();
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return;
    // A source one pixel wide (or high) has no second column (line) to weigh: it is repeated.
    const double fx = sw > 1 ? double(width) / (sw - 1) : 0;
    const double fy = sh > 1 ? double(height) / (sh - 1) : 0;
    QImage target(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const double py = fy > 0 ? y / fy : 0;
        const int iy = std::min(int(py), sh - 1);
        const int iy1 = std::min(iy + 1, sh - 1);
        const double dy = py - iy;
        const uchar* row0 = source.constScanLine(iy);
        const uchar* row1 = source.constScanLine(iy1);
        uchar* out = target.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double px = fx > 0 ? x / fx : 0;
            const int ix = std::min(int(px), sw - 1);
            const int ix1 = std::min(ix + 1, sw - 1);
            const double dx = px - ix;
            for (int c = 0; c < 3; ++c) {
                const double v = row0[ix * 3 + c] * (1 - dx) * (1 - dy) + row0[ix1 * 3 + c] * dx * (1 - dy) +
                                 row1[ix * 3 + c] * (1 - dx) * dy + row1[ix1 * 3 + c] * dx * dy;
                out[x * 3 + c] = uchar(std::clamp(roundHalfUp(v), 0, 255));
            }
        }
    }
    bitmap = target;
}

void ApplyGamma(QImage& bitmap, double gamma) {
    bitmap = rgb24(bitmap);
    // The exponent below is 1 / gamma, so 0 has to be replaced first.
    if (gamma == 0)
        gamma = 0.01;
    // One table entry per byte value spares a pow for every channel. With gamma 3, used for
    // obsolete nodes, 32 becomes 128 while 0 and 255 stay, so the picture turns paler.
    uchar table[256];
    table[0] = 0;
    for (int v = 1; v < 256; ++v)
        table[v] = uchar(std::clamp(roundHalfUp(255.0 * std::pow(v / 255.0, 1.0 / gamma)), 0, 255));
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar* line = bitmap.scanLine(y);
        // Stops at width * 3 because QImage pads its lines to a multiple of four bytes.
        for (int i = 0; i < bitmap.width() * 3; ++i)
            line[i] = table[line[i]];
    }
}

// Compares just the last three characters: "a.JPG" passes, "a.jpeg" does not.
bool IsJPEGFileName(const QString& name) {
    return name.right(3).toLower() == QLatin1String("jpg");
}

QString StripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.left(dot);
}
