/*
 * Tests how favourites travel between TContent's nodes and the favourites file. A node takes one
 * line of six fields joined by character 1: name, location, flags, own number, parent's number and
 * picture path. Saving numbers the nodes and writes parents ahead of their children; loading
 * relies on that order to attach each line to a node already read. Damaged or oversized files are
 * copied aside with the suffix .bad before a later save can overwrite them.
 */
#include "nuvrelclient/core/TextFiles.h"
#include "platform/system/AnsiCodec.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Separates the fields of a line.
const QChar c1(1);
// Replaces character 1 inside a location while it is in the file, so that a location cannot be
// split into extra fields.
const QChar c2(2);

// The base fixture's SetUp removes the favourites file and its .bad copy, so each test starts
// without either.
class FavoritesTest : public ContentTest {
protected:
    // Meant for types 11 and 12 only: the static_cast relies on AddNode creating a TFavoriteNode
    // for them. The index number is -1, as for favourites read from the file.
    TFavoriteNode* add(const QString& id, const QString& name, int type, const QString& parent,
                       const QString& location = {}) {
        auto* n = static_cast<TFavoriteNode*>(TContent::AddNode(id, name, -1, type, parent));
        // A folder's location is the fixed word folder; the location argument is ignored for it.
        n->SetLocation(type == 12 ? QStringLiteral("folder") : location);
        return n;
    }
    static QString line(const QStringList& fields) { return fields.join(c1) + "\r\n"; }
    // Takes raw bytes so that a test chooses the encoding itself. A failed ASSERT leaves just this
    // helper, and the calling test runs on.
    static void writeFile(const QByteArray& bytes) {
        QFile f(TContent::FavoriteFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QString fileText() {
        const QByteArray bytes = readAll(TContent::FavoriteFileName());
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
        return DecodeTextBytes(bytes);
    }
    // The favourites read, by name.
    static TFavoriteNode* byName(const QString& name) {
        // Identifiers are generated anew on loading, so the name is the handle by which tests find
        // a node again. The first match wins.
        for (int i = 0; i < TContent::FavInstances().Count(); ++i)
            if (TContent::FavInstances().GetNode(i)->InternalName() == name)
                return TContent::FavInstances().GetNode(i);
        return nullptr;
    }
};

TEST_F(FavoritesTest, WriteAndReadBack) {
    ASSERT_TRUE(TContent::InitContent(session));
    const QString picture = server.vaultPath() + "pics/fav.jpg";
    makePicture(picture, 8, 8, Qt::blue, "JPG");
    // Added out of order: the folder's favourite first, then the folder.
    TFavoriteNode* bolt = add("G2", "Болт М10", 11, "G1", "PART:C_BOLT7798[10;40]" + QString(c1) + "x");
    // Stands for the class type that the favourite points at, not for the node's own type, which
    // is 11.
    bolt->SetFavNodeType(1);
    bolt->SetImageFile(picture);
    add("G1", "Крепёж", 12, "FAVORITE_ROOT");
    TFavoriteNode* pin = add("G3", "Штифт", 11, "FAVORITE_ROOT", "PART:C_PIN3128[6;10]");
    pin->SetFavNodeType(1);
    pin->SetImageFile(server.vaultPath() + "pics/none.jpg");
    ASSERT_TRUE(TContent::SaveFavorite());

    const QString text = fileText();
    // The bolt was added first but comes after the folder, whose number 1 its fifth field repeats;
    // 0 there means the root. The third field is 1 for the folder, 2 for the bolt, whose picture
    // file exists, and 0 for the pin, whose file does not.
    EXPECT_EQ(
        text,
        line({"Крепёж", "folder", "1", "1", "0", ""}) +
            line({"Штифт", "PART:C_PIN3128[6;10]", "0", "2", "0", server.vaultPath() + "pics/none.jpg"}) +
            line({"Болт М10", "PART:C_BOLT7798[10;40]" + QString(c2) + "x", "2", "3", "1", picture}));

    // Empties the model so that what is checked next can come from the file alone. InitContent
    // also brings back the classes, which the pin needs to regain its picture.
    TContent::Clear();
    ASSERT_TRUE(TContent::InitContent(session));
    ASSERT_EQ(TContent::FavInstances().Count(), 4) << "the root and three";
    TFavoriteNode* folder = byName("Крепёж");
    TFavoriteNode* readBolt = byName("Болт М10");
    TFavoriteNode* readPin = byName("Штифт");
    ASSERT_TRUE(folder && readBolt && readPin);
    EXPECT_EQ(folder->NodeType(), 12);
    EXPECT_TRUE(folder->HasLoadedImage());
    EXPECT_EQ(folder->ParentOID(), "FAVORITE_ROOT");
    EXPECT_EQ(readBolt->ParentOID(), folder->OID());
    EXPECT_EQ(readBolt->Location(), "PART:C_BOLT7798[10;40]" + QString(c1) + "x") << "char 1 survives";
    EXPECT_EQ(readBolt->FavNodeType(), 1);
    EXPECT_EQ(readBolt->ImageFile(), picture);
    EXPECT_EQ(readBolt->FavNumber(), 3);
    EXPECT_EQ(readBolt->IndexID(), -1);
    EXPECT_EQ(readBolt->Description(), "-");
    EXPECT_EQ(readBolt->OID().size(), 36) << "a fresh GUID without braces";
    // Its picture was missing: type and picture come from the class.
    EXPECT_EQ(readPin->FavNodeType(), 1);
    EXPECT_EQ(readPin->ImageFile(), TContent::GetNodeByOID("C_PIN3128")->ImageFile());
    const TFavoriteNode* root = dynamic_cast<TFavoriteNode*>(TContent::GetNodeByOID("FAVORITE_ROOT"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->InternalName(), "Избранное");
    // Number 0 is reserved for the root, which has no line of its own in the file.
    EXPECT_EQ(root->FavNumber(), 0);
    EXPECT_EQ(root->FavNodeType(), 12);
    EXPECT_TRUE(root->Expanded());
    EXPECT_TRUE(root->HasLoadedImage());
}

// Added deliberately so that B precedes its parent C. On writing, a node's number equals its line,
// counted from 1, and its parent's number is smaller, so the file can be read in one pass. B ends
// up last, as number 5.
TEST_F(FavoritesTest, NumbersFollowTheFileAndParentsComeFirst) {
    TContent::LoadFavorite();
    add("A", "a", 12, "FAVORITE_ROOT");
    add("B", "b", 11, "C", "PART:X[1]");
    add("C", "c", 12, "A");
    add("D", "d", 11, "FAVORITE_ROOT", "PART:Y[1]");
    add("E", "e", 12, "C");
    ASSERT_TRUE(TContent::SaveFavorite());
    const QStringList lines = SplitTextLines(fileText());
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(c1);
        EXPECT_EQ(f[3].toInt(), i + 1) << lines[i].toStdString();
        EXPECT_LT(f[4].toInt(), i + 1) << lines[i].toStdString();
    }
    EXPECT_EQ(TContent::FavInstances().FindNodeByNum(5)->OID(), "B") << "numbers written back to the nodes";
}

TEST_F(FavoritesTest, DeletedFolderDropsItsFavourites) {
    // Creates the favourites root that the nodes added below hang on.
    TContent::LoadFavorite();
    TFavoriteNode* folder = add("A", "Папка", 12, "FAVORITE_ROOT");
    add("B", "В папке", 11, "A", "PART:X[1]");
    add("C", "Вне папки", 11, "FAVORITE_ROOT", "PART:Y[1]");
    // A favourite added to the folder after it was deleted is not written either.
    ASSERT_TRUE(TContent::DelNode(folder, session));
    // DelNode marked the children present at that time, and this node came later, so the writer
    // has to notice the deleted parent.
    add("D", "Поздний", 11, "A", "PART:Z[1]");
    ASSERT_TRUE(TContent::SaveFavorite());
    const QStringList lines = SplitTextLines(fileText());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Вне папки" + QString(c1)));
}

// A file without a byte order mark is read in the ANSI code page. On writing, the parent -1
// becomes 0, and the bolt's flags go from 2 to 0 because it has no picture.
TEST_F(FavoritesTest, Windows1251FileIsReadAndWrittenBackAsUtf16) {
    const QString text = "Болты" + QString(c1) + "folder" + QString(c1) + "1" + QString(c1) + "1" +
                         QString(c1) + "-1" + QString(c1) + "\r\n" + "Болт" + QString(c1) + "PART:C[1]" +
                         QString(c1) + "2" + QString(c1) + "2" + QString(c1) + "1" + QString(c1) + "\r\n";
    writeFile(platform::toAnsi(text));
    TContent::LoadFavorite();
    ASSERT_NE(byName("Болты"), nullptr);
    ASSERT_NE(byName("Болт"), nullptr);
    EXPECT_EQ(byName("Болты")->ParentOID(), "FAVORITE_ROOT") << "a negative parent is the root";
    EXPECT_EQ(byName("Болт")->ParentOID(), byName("Болты")->OID());
    ASSERT_TRUE(TContent::SaveFavorite());
    const QByteArray bytes = readAll(TContent::FavoriteFileName());
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(SplitTextLines(DecodeTextBytes(bytes)),
              (QStringList{"Болты" + QString(c1) + "folder" + QString(c1) + "1" + QString(c1) + "1" +
                               QString(c1) + "0" + QString(c1),
                           "Болт" + QString(c1) + "PART:C[1]" + QString(c1) + "0" + QString(c1) + "2" +
                               QString(c1) + "1" + QString(c1)}));
}

TEST_F(FavoritesTest, DamagedLineStopsReadingAndKeepsTheFileAside) {
    // Each bad line is placed between two good ones. Reading ends there: the line before it stays
    // loaded and the one after it is not tried.
    const struct {
        const char* label;
        QString badLine;
        const char* message;
    } cases[] = {
        {"flags not a number",
         "Плохой" + QString(c1) + "PART:Y[1]" + QString(c1) + "x" + QString(c1) + "2" + QString(c1) + "0" +
             QString(c1),
         "'x' is not a valid integer value"},
        {"parent not read before",
         "Плохой" + QString(c1) + "PART:Y[1]" + QString(c1) + "2" + QString(c1) + "2" + QString(c1) + "7" +
             QString(c1),
         "родитель 7 не прочитан раньше"},
        {"too few fields", "Плохой" + QString(c1) + "PART:Y[1]", "меньше шести полей"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the copy of the previous case, so that the one compared below was made in this
        // round.
        QFile::remove(TContent::FavoriteFileName() + ".bad");
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
        const QString good = line({"Хороший", "PART:X[1]", "2", "1", "0", ""});
        const QString after = line({"После", "PART:Z[1]", "2", "3", "0", ""});
        const QByteArray bytes = QByteArray("\xFF\xFE", 2) + EncodeUtf16LE(good + c.badLine + "\r\n" + after);
        writeFile(bytes);
        // No Clear is needed between the cases, since loading starts the favourites anew.
        TContent::LoadFavorite();
        EXPECT_NE(byName("Хороший"), nullptr) << "what was read stays";
        EXPECT_EQ(byName("Плохой"), nullptr);
        EXPECT_EQ(byName("После"), nullptr);
        const QStringList fatal = LogSubjects("FATAL");
        ASSERT_EQ(fatal.size(), 1);
        EXPECT_TRUE(fatal[0].startsWith("ERROR IN LOAD FAVORITE: ")) << fatal[0].toStdString();
        EXPECT_TRUE(fatal[0].contains(QString::fromUtf8(c.message))) << fatal[0].toStdString();
        EXPECT_EQ(readAll(TContent::FavoriteFileName() + ".bad"), bytes);
        // The next write keeps what was read; the copy aside keeps the rest.
        ASSERT_TRUE(TContent::SaveFavorite());
        EXPECT_EQ(readAll(TContent::FavoriteFileName() + ".bad"), bytes);
    }
}

// A missing file is logged as an event and is not an error.
TEST_F(FavoritesTest, MissingFileGivesTheRootOnly) {
    TContent::LoadFavorite();
    EXPECT_EQ(TContent::FavInstances().Count(), 1);
    EXPECT_TRUE(LogSubjects("EVENT").contains("LOAD FAVORITE: FILE DOES NOT EXISTS"));
    TContent::LoadFavorite();
    EXPECT_EQ(TContent::FavInstances().Count(), 1) << "read anew, not added twice";
}

TEST_F(FavoritesTest, GlobalFreeWritesAndAFailedWriteIsLogged) {
    TContent::LoadFavorite();
    add("A", "Папка", 12, "FAVORITE_ROOT");
    // Called directly while the nodes still exist, which is what makes it write. The reset after
    // it runs the scope's own Clear and GlobalFree on the emptied model, and the file must come
    // through that unchanged.
    TContent::GlobalFree();
    content.reset();
    // trimmed takes off the line end but leaves the closing character 1, which is not white space.
    EXPECT_EQ(SplitTextLines(fileText()),
              (QStringList{line({"Папка", "folder", "1", "1", "0", ""}).trimmed()}));

    content = std::make_unique<ContentScope>();
    TContent::LoadFavorite();
    // A folder in place of the file: the write cannot succeed.
    QFile::remove(TContent::FavoriteFileName());
    QDir().mkpath(TContent::FavoriteFileName());
    EXPECT_FALSE(TContent::SaveFavorite());
    EXPECT_TRUE(LogSubjects("ERROR").last().startsWith("ERROR IN SAVE FAVORITE: "));
    // The fixture's SetUp removes this path as a file, which does not work for a folder, so it
    // must not be left for the next test.
    QDir(TContent::FavoriteFileName()).removeRecursively();
}

// The file opens with a valid line, yet not even that is loaded: size alone refuses the whole
// file. The copy aside is compared by size.
TEST_F(FavoritesTest, OversizedFileIsNotReadAndKeptAside) {
    const QString good = line({"Хороший", "PART:X[1]", "2", "1", "0", ""});
    QByteArray bytes = QByteArray("\xFF\xFE", 2) + EncodeUtf16LE(good);
    bytes.append(QByteArray(16 * 1024 * 1024, ' '));
    writeFile(bytes);
    TContent::LoadFavorite();
    EXPECT_EQ(TContent::FavInstances().Count(), 1) << "the root only";
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("ERROR IN LOAD FAVORITE: "));
    EXPECT_EQ(QFileInfo(TContent::FavoriteFileName() + ".bad").size(), bytes.size());
}

} // namespace
