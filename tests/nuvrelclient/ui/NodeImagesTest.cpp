/*
 * Checks how node pictures are found, scaled and put into the shared small and big picture lists.
 * The scaling tests run bare image functions on one-row grey images whose results can be worked
 * out by hand. The fixture tests write picture files to a temporary folder, add nodes to the
 * global content, call LoadNodeImages and read the pictures back through the indexes stored on the
 * node. Content and log are global state, so the fixture resets them around each test.
 */
#include "nuvrelclient/ui/NodeImages.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a one-pixel-high grey image, one column per level, so an expected average can be computed
// from a plain list of numbers.
QImage row(std::initializer_list<int> levels) {
    QImage image(int(levels.size()), 1, QImage::Format_RGB888);
    int x = 0;
    for (int v : levels)
        image.setPixelColor(x++, 0, QColor(v, v, v));
    return image;
}

// Reads the red channel only, which is enough for grey images. Pixels come out row by row, so a 2
// x 4 image gives two values per row.
QList<int> levels(const QImage& image) {
    QList<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out << image.pixelColor(x, y).red();
    return out;
}

// Creates missing parent folders first. Quality 100 keeps JPEG loss small enough for the colour
// tolerances below. A failed assertion leaves only this helper; the calling test goes on.
void save(const QImage& image, const QString& path, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, format, 100)) << path.toStdString();
}

QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(c);
    return image;
}

// Pictures and nodes of one test; the content holds the nodes the obsolete test walks.
class NodeImagesTest : public ::testing::Test {
protected:
    // The log is ended before its file is removed, so the lines a test reads later were written
    // during that test.
    void SetUp() override {
        TContent::GlobalInit();
        TSystemLog::Done();
        QFile::remove(logPath());
    }
    void TearDown() override {
        TContent::Clear();
        TContent::GlobalFree();
        TSystemLog::Done();
    }
    static QString logPath() { return TSystemLog::GetPath(ddAppData) + NuvrelLogFileName; }
    // Adds a node of type 1 and gives it a picture path without loading it. The test calls
    // LoadNodeImages itself, after the files and parent nodes it needs exist.
    TAbstractNode* node(const QString& id, const QString& picture, const QString& parent = "rxFMPack") {
        TAbstractNode* n = TContent::AddNode(id, id, 1, 1, parent);
        n->SetImageFile(picture);
        return n;
    }
    // The node holds only an index; the pixels are in the global list, so this is valid only after
    // LoadNodeImages.
    QImage small(const TAbstractNode* n) const { return NodePictureLists().ImList_Small.Image(n->SImage()); }
    QImage big(const TAbstractNode* n) const { return NodePictureLists().ImList_Big.Image(n->BImage()); }

    // A new folder for each test, deleted with the fixture, so companion files of one test can't
    // be picked up by another.
    QTemporaryDir dir;
};

// Four columns to two: pixel 0 averages columns 0 to 2, (0+10+20)/3 = 10, and pixel 1 takes
// columns 2 and 3, (20+31)/2 = 25.5, giving 26. Three to two: columns 0 to 2 give 91/3, so 30, and
// the last pixel has only column 2, 61. Because the end column is included, even an unchanged size
// alters the image: 0 and 100 become 50 and 100.
TEST(BitmapScalingTest, ShrinkAveragesBlocksWithBothEndsIncluded) {
    const struct {
        const char* label;
        QImage source;
        int width;
        QList<int> expected;
    } cases[] = {
        {"halves overlap at the shared column, 25.5 rounds up", row({0, 10, 20, 31}), 2, {10, 26}},
        {"one and a half columns per pixel", row({0, 30, 61}), 2, {30, 61}},
        {"same size keeps overlapping neighbours", row({0, 100}), 2, {50, 100}},
    };
    for (const auto& c : cases) {
        QImage image = c.source;
        ShrinkBitmapAveraged(image, c.width, 1);
        EXPECT_EQ(image.size(), QSize(c.width, 1)) << c.label;
        EXPECT_EQ(levels(image), c.expected) << c.label;
    }
}

// The expected values step through the source by (source size - 1) / target size. For two columns
// to four that is 1/4, giving 0, 25, 50, 75, so the last source value is approached but not
// reached. A source one pixel wide or high has no neighbour to blend with and is repeated along
// that axis.
TEST(BitmapScalingTest, BilinearWeightsAndOnePixelSources) {
    const struct {
        const char* label;
        QImage source;
        QSize size;
        QList<int> expected;
    } cases[] = {
        {"two columns to four", row({0, 100}), {4, 1}, {0, 25, 50, 75}},
        {"one pixel", row({77}), {3, 2}, {77, 77, 77, 77, 77, 77}},
        {"one column repeated",
         row({0, 100}).transformed(QTransform().rotate(90)),
         {2, 4},
         {0, 0, 25, 25, 50, 50, 75, 75}},
    };
    for (const auto& c : cases) {
        QImage image = c.source;
        ResizeBitmapBilinear(image, c.size.width(), c.size.height());
        EXPECT_EQ(image.size(), c.size) << c.label;
        EXPECT_EQ(levels(image), c.expected) << c.label;
    }
}

// The level becomes 255 * (in/255)^(1/gamma), rounded: 64 at gamma 3 gives 255 * 0.631 = 161, and
// 128 at 0.5 gives 64. Gamma 0 must not divide by zero; 172 for 254 is what an exponent of 100
// yields.
TEST(BitmapScalingTest, GammaTable) {
    const struct {
        double gamma;
        int in;
        int out;
    } cases[] = {{3, 64, 161}, {3, 0, 0}, {3, 255, 255}, {1, 64, 64}, {0.5, 128, 64}, {0, 254, 172}};
    for (const auto& c : cases) {
        QImage image = row({c.in});
        ApplyGamma(image, c.gamma);
        EXPECT_EQ(levels(image), QList<int>{c.out}) << c.gamma << " " << c.in;
    }
}

// Only the extension .jpg counts as JPEG, in either letter case. A name without a dot strips to an
// empty string, not to itself.
TEST(BitmapScalingTest, NamesAndStretch) {
    EXPECT_TRUE(IsJPEGFileName("a/B.JPG"));
    EXPECT_FALSE(IsJPEGFileName("a/b.jpeg"));
    EXPECT_FALSE(IsJPEGFileName("a/b.png"));
    EXPECT_EQ(StripExtension("a/b.png"), "a/b");
    EXPECT_EQ(StripExtension("a.b.c"), "a.b");
    EXPECT_EQ(StripExtension("noext"), "");
    QImage image = filled(2, 3, Qt::red);
    EXPECT_TRUE(StretchBitmap(image, 96, 96));
    EXPECT_EQ(image.size(), QSize(96, 96));
    QImage none;
    EXPECT_FALSE(StretchBitmap(none, 96, 96));
    // A null target is answered with false, while a missing file with a real target throws, so
    // callers have to handle both.
    EXPECT_FALSE(LoadJPEGToBitmap("/nonexistent.jpg", nullptr));
    QImage target;
    EXPECT_THROW(LoadJPEGToBitmap("/nonexistent/x.jpg", &target), std::exception);
}

TEST_F(NodeImagesTest, DefaultPicturesByKind) {
    const struct {
        const char* id;
        int type;
        int favTarget;
        int expected;
    } cases[] = {{"C", 1, 0, 0},
                 {"F", 2, 0, 1},
                 {"K", 4, 0, 1},
                 {"ObsoletePartsPack", 2, 0, 5},
                 {"ObsoletePartsPackKTE", 4, 0, 5},
                 {"V", 11, 6, 4},
                 {"W", 11, 1, 0},
                 {"S", 8, 0, 0}};
    for (const auto& c : cases) {
        TAbstractNode* n = TContent::AddNode(c.id, c.id, 1, c.type, "NULL");
        // The target kind has to be set before loading because it picks the default picture:
        // target 6 gives index 4, target 1 gives index 0.
        if (auto* fav = dynamic_cast<TFavoriteNode*>(n))
            fav->SetFavNodeType(quint8(c.favTarget));
        n->SetImageFile(dir.filePath("missing.jpg"));
        LoadNodeImages(n);
        // A node whose file is missing still counts as loaded once it has its default picture.
        EXPECT_TRUE(n->HasLoadedImage());
        EXPECT_EQ(n->SImage(), c.expected) << c.id;
        EXPECT_EQ(n->BImage(), c.expected) << c.id;
    }
    for (int i : {0, 1, 4, 5}) {
        EXPECT_EQ(NodePictureLists().ImList_Small.Image(i).size(), QSize(16, 16));
        EXPECT_EQ(NodePictureLists().ImList_Big.Image(i).size(), QSize(96, 96));
    }
}

TEST_F(NodeImagesTest, SmallCompanionOnly) {
    save(filled(20, 10, QColor(0, 200, 0)), dir.filePath("a/bs16.bmp"), "BMP");
    save(filled(4, 4, Qt::red), dir.filePath("a/b.png"), "PNG");
    TAbstractNode* n = node("N", dir.filePath("a/b.png"));
    LoadNodeImages(n);
    // Indexes 0 to 5 belong to the built-in pictures, so a picture loaded from a file starts at 6
    // or above.
    EXPECT_GE(n->SImage(), 6);
    // The big picture stays at the default although b.png exists: it is not a .jpg and has no big
    // companion.
    EXPECT_EQ(n->BImage(), 0);
    const QImage s = small(n);
    EXPECT_EQ(s.size(), QSize(16, 16)) << "cut to 16 x 16";
    EXPECT_EQ(s.pixelColor(3, 3), QColor(0, 200, 0));
    // The companion is cropped, not scaled: its 20 columns are cut to 16, and rows 10 to 15, which
    // it lacks, are black.
    EXPECT_EQ(s.pixelColor(3, 12), QColor(Qt::black)) << "extended";
}

TEST_F(NodeImagesTest, JpegAloneIsShrunkAndStretchedWithAFrame) {
    save(filled(32, 32, QColor(40, 120, 200)), dir.filePath("pics/Part.JPG"), "JPG");
    // Backslashes and letter case of a server path.
    TAbstractNode* n = node("N", QDir::toNativeSeparators(dir.path()) + "\\PICS\\part.jpg");
    LoadNodeImages(n);
    const QImage s = small(n);
    const QImage b = big(n);
    ASSERT_EQ(s.size(), QSize(16, 16));
    ASSERT_EQ(b.size(), QSize(96, 96));
    const QColor inside = s.pixelColor(8, 8);
    EXPECT_NEAR(inside.red(), 40, 3);
    EXPECT_NEAR(inside.blue(), 200, 3);
    // The frame is two pixels wide on every side: 0, 1, 94 and 95 are black, and the picture shows
    // from pixel 2 on.
    for (const QPoint p : {QPoint(0, 50), QPoint(1, 50), QPoint(94, 50), QPoint(95, 50), QPoint(50, 0),
                           QPoint(50, 1), QPoint(50, 94), QPoint(50, 95)})
        EXPECT_EQ(b.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    EXPECT_NEAR(b.pixelColor(2, 50).blue(), 200, 3);
}

TEST_F(NodeImagesTest, BigCompanionAndObsoleteIsLighter) {
    save(filled(32, 32, QColor(60, 60, 60)), dir.filePath("p.jpg"), "JPG");
    // The big companion is named after the picture without its extension plus s96.jpg. There is no
    // s16 file, so the small picture comes from p.jpg itself.
    save(filled(96, 96, QColor(60, 60, 60)), dir.filePath("ps96.jpg"), "JPG");
    TContent::AddNode("ObsoletePartsPack", "Устаревшие", 1, 2, "rxFMPack");
    TContent::AddNode("F", "Папка", 2, 2, "ObsoletePartsPack");
    TAbstractNode* current = node("C", dir.filePath("p.jpg"));
    // The obsolete folder is the grandparent here, so the ancestors have to be searched beyond the
    // direct parent. Both nodes name the same file yet must end up with different pictures.
    TAbstractNode* old = node("O", dir.filePath("p.jpg"), "F");
    LoadNodeImages(current);
    LoadNodeImages(old);
    EXPECT_GT(small(old).pixelColor(8, 8).lightness(), small(current).pixelColor(8, 8).lightness() + 50);
    EXPECT_GT(big(old).pixelColor(50, 50).lightness(), big(current).pixelColor(50, 50).lightness() + 50);
    EXPECT_EQ(big(old).pixelColor(0, 0), QColor(Qt::black)) << "the frame stays black";
}

TEST_F(NodeImagesTest, JpegThatDoesNotDecodeCountsAsMissing) {
    QFile f(dir.filePath("bad.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture at all");
    // Closing flushes the text to disk before the loader opens the file.
    f.close();
    TAbstractNode* n = node("N", dir.filePath("bad.jpg"));
    LoadNodeImages(n);
    EXPECT_EQ(n->SImage(), 0);
    EXPECT_EQ(n->BImage(), 0);
    const QStringList lines = logLines(logPath());
    ASSERT_GE(lines.size(), 2);
    // The failure is not thrown to the caller: the node gets the default pictures and the error is
    // the last line logged.
    EXPECT_TRUE(lines.last().contains("|ERROR|Can't load JPG file: " + dir.filePath("bad.jpg") + " . Info: "))
        << lines.last().toStdString();
}

TEST_F(NodeImagesTest, PictureFileFoundIgnoringCase) {
    save(filled(2, 2, Qt::red), dir.filePath("Vault/Pics/Bolt.JPG"), "JPG");
    // The result carries the spelling found on disk, not the one asked for, and forward slashes in
    // place of backslashes.
    EXPECT_EQ(FindNodePictureFile(dir.path() + "\\vault\\pics\\bolt.jpg"),
              dir.filePath("Vault/Pics/Bolt.JPG"));
    EXPECT_EQ(FindNodePictureFile(dir.path() + "/vault/pics"), "") << "a folder is no picture";
    EXPECT_EQ(FindNodePictureFile(dir.path() + "/vault/pics/none.jpg"), "");
    EXPECT_EQ(FindNodePictureFile(""), "");
}

} // namespace
