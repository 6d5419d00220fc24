/*
 * Builds a search index from the fixture's classification tree and checks the result in three
 * places: the index database, the log and the calls the test server recorded. The helper index()
 * takes one TIndexator through a scan pass and then an index pass, and keeps the class and folder
 * counts after both. The queries then read the database file back from the test's temporary
 * folder. A bare identifier such as "rxFMPack" names one root to walk, while "[A][B]" is a list of
 * identifiers to add. The last two tests also call nvindex::IndexateRun, which reports by its
 * return value, log lines and a progress window.
 */
#include "nuvrelclient/core/Indexator.h"
#include "nuvrelclient/core/IndexDatabase.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/IndexFileSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

namespace ids = nvserver::dispid;

// The fixture's classification under rxFMPack (catalogue/parts/index.json), walked into an index
// database in the test's folder (the server's vault points there).
class IndexatorTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        server.setResult(ids::VaultPath, dir.path());
        NVRL_SQL::CreateNVRL(dir.path());
        NVRL_SQL::Done();
    }
    void TearDown() override {
        NVRL_SQL::Done();
        ContentTest::TearDown();
    }

    // The scan and the index pass of Element.
    void index(const QString& element, const TIndexLimits& limits = {}) {
        // One indexator serves both passes, with its limits in place before init(). The counters
        // start again with the second pass: a root of 6 classes and 4 folders gives (6, 4) twice,
        // not (12, 8). A failed ASSERT here leaves only index(), and the calling test goes on with
        // its own checks.
        TIndexator indexator;
        indexator.Limits = limits;
        QString error;
        indexator.init(session, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(indexator.IndexateBase(element, error, TIndexator::smScan));
        scanned = {indexator.ClassCount(), indexator.FolderCount()};
        ASSERT_TRUE(indexator.IndexateBase(element, error, TIndexator::smIndex));
        indexed = {indexator.ClassCount(), indexator.FolderCount()};
        indexator.done();
    }

    QStringList rows(const QString& sql) const {
        // A row comes back as its columns joined by "|". A database null reads as "NULL", while an
        // empty text leaves nothing between the bars, so the two can be told apart in the expected
        // lists.
        return IndexFile(NVRL_SQL::IndexPath(dir.path())).rows(sql);
    }
    QStringList folders() {
        // Upper-case codes sort ahead of "rxFMPack", so the root comes last in the expected lists.
        return rows("SELECT FolderCode, ParentFolderCode, FolderDisplayName, FolderDescription FROM Folders "
                    "WHERE FolderCode = 'rxFMPack' OR FolderCode LIKE 'IX%' ORDER BY FolderCode");
    }
    QStringList classCodes() {
        return rows("SELECT ClassCode FROM Classes WHERE ClassCode LIKE 'IX%' ORDER BY ClassCode");
    }
    QString serverName(const QString& id) {
        // Asks the server's model for the name rather than the database, so that a rename can be
        // checked on both sides.
        return TServerDispAdapter::VarText(link.EntityByID(id).get(nvserver::entity::Name));
    }
    QList<QVariantList> extraParamCalls() { return callsOf(ids::AddExtraParamDesc); }

    QTemporaryDir dir;
    // Class count first, folder count second, as taken after each pass.
    std::pair<int, int> scanned, indexed;
};

TEST_F(IndexatorTest, TheRootGivesFoldersClassesTypesAndAttributes) {
    // The root itself counts as a folder, so the 4 is rxFMPack plus the three IX folders under it.
    index("rxFMPack");
    EXPECT_EQ(scanned, std::make_pair(6, 4)); // the abstract class counts, it is skipped later
    EXPECT_EQ(indexed, scanned);
    EXPECT_EQ(folders(), QStringList({"IX_BAD|rxFMPack|Гайки старые|Со скобками",
                                      "IX_BOLTS|rxFMPack|Болты|Болты крепёжные", "IX_SUB|IX_BOLTS|Шайбы|",
                                      "rxFMPack|NULL|Стандартные изделия|Корень каталога"}));
    // Type, folder, 2D and 3D methods ("-" for none; an abstract method does not count), picture,
    // flags, name and the length of the description.
    EXPECT_EQ(
        rows("SELECT c.ClassCode, c.ClassTypeID, f.FolderCode, c.MethodCode2D, c.MethodCode3D, c.PicPath, "
             "c.HasMaterial, c.HasCovering, c.ClassDisplayName, length(c.ClassDescription) FROM Classes c "
             "LEFT JOIN Folders f ON f.ID = c.ParentFolderID WHERE c.ClassCode LIKE 'IX%' ORDER BY "
             "c.ClassCode"),
        QStringList({"IX_C_BOLT|12|IX_BOLTS|M2D_IX_BOLT|M3D_IX_BOLT|bolt.bmp|1|0|Болт|28",
                     "IX_C_FLAT|12|IX_SUB|M2D_IX_FLAT|-||0|0|Прокладка|0",
                     "IX_C_NUT|12|IX_BAD|M2D_IX_NUT|M3D_IX_NUT||0|0|Гайка M6|0",
                     "IX_C_TOP|12|rxFMPack|M2D_IX_TOP|M3D_IX_TOP||0|0|Заклёпка|0",
                     "IX_C_WASHER|12|IX_SUB|-|M3D_IX_WASHER||0|0|Шайба|254"}));
    // Five indexed classes share type 12, yet the type gets a single row. Its name is the one
    // IX_C_TOP carries.
    EXPECT_EQ(rows("SELECT ID, ClassTypeDisplayName FROM ClassTypes"), QStringList({"12|Заклёпка"}));
    EXPECT_EQ(rows("SELECT ID, AttrTypeDisplayName FROM AttrTypes ORDER BY ID"),
              QStringList({"5|Диаметр", "7|Масса"}));
    // The diameter is a key argument and the mass is not. The link table repeats that flag for the
    // class, which the next query checks.
    EXPECT_EQ(rows("SELECT AttrTypeID, AttrCode, AttrDisplayName, AttrValType, IsKeyArg FROM Attributes"),
              QStringList({"5|d|Диаметр|0|1", "7|mass|Масса|2|0"}));
    EXPECT_EQ(rows("SELECT c.ClassCode, a.AttrCode, a.IsKeyArg FROM ClassAttributes ca JOIN Classes c ON "
                   "c.ID = ca.ClassID JOIN Attributes a ON a.ID = ca.AttrID WHERE c.ClassCode = 'IX_C_BOLT'"),
              QStringList({"IX_C_BOLT|d|1", "IX_C_BOLT|mass|0"}));

    const QStringList warnings = LogSubjects("WARNG");
    EXPECT_TRUE(warnings.contains("Class Description has been cutted to 255 symbols: Шайба"));
    // Illegal symbols: renamed on the server, the model saved.
    EXPECT_TRUE(
        warnings.contains("Folder 'Гайки [старые]' was renamed to 'Гайки старые' due to illegal symbols"));
    EXPECT_TRUE(warnings.contains("Class 'Гайка {M6}' was renamed to 'Гайка M6' due to illegal symbols"));
    EXPECT_EQ(serverName("IX_BAD"), "Гайки старые");
    EXPECT_EQ(serverName("IX_C_NUT"), "Гайка M6");
    // Two nodes were renamed, the folder IX_BAD and the class IX_C_NUT, hence at least two saves.
    EXPECT_GE(server.modelSaves(), 2);

    // User attributes: a new code becomes an extra parameter (3 for "real" in any case, else 4); a
    // known code changes nothing; a known name under another code is a sync error.
    EXPECT_EQ(extraParamCalls(),
              QList<QVariantList>({{"Твёрдость", "HARDNESS", 3, "", 0}, {"Примечание", "NOTE", 4, "", 0}}));
    EXPECT_TRUE(warnings.contains("Болт: Sync error. Attr with name [Поставщик] Already exists, but has "
                                  "different code. Potential data loss!"));
}

TEST_F(IndexatorTest, TheListFormAddsWithoutDeletingAndSkipsUnknownIdentifiers) {
    // The folder is put in by hand under an old name, so the test can see whether a run keeps the
    // row or writes it anew.
    NVRL_SQL::SetADOConnection(NVRL_SQL::IndexPath(dir.path()));
    NVRL_SQL::AddClassificationNode("IX_BOLTS", "rxFMPack", "Старое имя", "");
    NVRL_SQL::Done();
    index("[IX_C_WASHER][NOPE]");
    // An existing folder code is kept as it was; the class's missing folders come first.
    EXPECT_EQ(folders(), QStringList({"IX_BOLTS|rxFMPack|Старое имя|", "IX_SUB|IX_BOLTS|Шайбы|"}));
    // The unknown identifier costs only an ERROR line: index() has already asserted that both
    // passes returned true, and the washer next to it was indexed.
    EXPECT_EQ(classCodes(), QStringList({"IX_C_WASHER"}));
    EXPECT_TRUE(LogSubjects("ERROR").contains("Trying to indexate unknown OID: NOPE. Skipped."));

    // One root replaces its own folder row.
    index("IX_BOLTS");
    EXPECT_EQ(folders(), QStringList({"IX_BOLTS|rxFMPack|Болты|Болты крепёжные", "IX_SUB|IX_BOLTS|Шайбы|"}));
    // The washer was already there from the list run and still has one row after its folder is
    // walked again.
    EXPECT_EQ(classCodes(), QStringList({"IX_C_BOLT", "IX_C_FLAT", "IX_C_WASHER"}));
}

TEST_F(IndexatorTest, AClassWithoutItsFolderHasANullFolder) {
    // IX_C_TOP lies directly under rxFMPack. The list form does not add that root as a folder row,
    // so the class has no folder to refer to and gets a null.
    index("[IX_C_TOP]");
    EXPECT_EQ(rows("SELECT ClassCode, ParentFolderID FROM Classes"), QStringList({"IX_C_TOP|NULL"}));
    EXPECT_TRUE(folders().isEmpty());
}

TEST_F(IndexatorTest, TheSessionFollowsTheMethodsOfTheClass) {
    // No 3D method: the 2D document; then no 2D method: back to the solid.
    index("[IX_C_FLAT]");
    EXPECT_EQ(session.DocumentID() + '/' + session.ContextID(), "2D/1");
    // The order of the two runs matters: this one starts from the 2D document the first run left,
    // which is what makes the way back to the solid visible.
    index("[IX_C_WASHER]");
    EXPECT_EQ(session.DocumentID() + '/' + session.ContextID(), "3DSolid/3");
    EXPECT_EQ(classCodes(), QStringList({"IX_C_FLAT", "IX_C_WASHER"}));
}

// Each case tightens one limit and leaves the others at their defaults. Reaching a limit shortens
// the walk and leaves an ERROR line, but both passes still return true, as index() asserts.
TEST_F(IndexatorTest, TheWalkStaysWithinItsLimits) {
    struct Case {
        const char* name;
        const char* element;
        TIndexLimits limits;
        QStringList folders, classes;
    };
    TIndexLimits count, depth, text, list;
    // Bounds the children of one kind in each folder, not the total. With 1, the root keeps
    // IX_BOLTS and IX_C_TOP, IX_BOLTS keeps IX_SUB and IX_C_BOLT, and IX_SUB keeps IX_C_WASHER but
    // loses IX_C_FLAT: three folders and three classes in all.
    count.MaxCount = 1;
    // The root is level 1, so IX_BOLTS and IX_BAD are level 2 and keep their classes, while IX_SUB
    // on level 3 is left out with everything in it.
    depth.MaxDepth = 2;
    // "Стандартные изделия" has 19 characters. The walk begins at the root, so refusing it leaves
    // both tables without rows.
    text.MaxTextLength = 12; // the root's name is longer
    // The list is cut after its first entry: IX_C_TOP is indexed and IX_C_FLAT is not reached.
    list.MaxListItems = 1;
    const Case cases[] = {
        {"count",
         "rxFMPack",
         count,
         {"IX_BOLTS", "IX_SUB", "rxFMPack"},
         {"IX_C_BOLT", "IX_C_TOP", "IX_C_WASHER"}},
        {"depth",
         "rxFMPack",
         depth,
         {"IX_BAD", "IX_BOLTS", "rxFMPack"},
         {"IX_C_BOLT", "IX_C_NUT", "IX_C_TOP"}},
        {"text", "rxFMPack", text, {}, {}},
        {"list", "[IX_C_TOP][IX_C_FLAT]", list, {}, {"IX_C_TOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Database and log start afresh for each case. Rows left by the case before would spoil
        // the exact lists, and an old ERROR line would satisfy the last check by itself.
        NVRL_SQL::CreateNVRL(dir.path());
        NVRL_SQL::Done();
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
        index(c.element, c.limits);
        EXPECT_EQ(rows("SELECT FolderCode FROM Folders ORDER BY FolderCode"), c.folders);
        EXPECT_EQ(classCodes(), c.classes);
        EXPECT_FALSE(LogSubjects("ERROR").isEmpty());
    }
}

TEST_F(IndexatorTest, WithoutItsDatabaseTheRunIsAnIndexationError) {
    QFile::remove(NVRL_SQL::IndexPath(dir.path()));
    TIndexator indexator;
    QString error;
    indexator.init(session, error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(indexator.IndexateBase("rxFMPack", error, TIndexator::smIndex));
    // A run without its database must not leave a new file in its place.
    EXPECT_FALSE(QFile::exists(NVRL_SQL::IndexPath(dir.path())));

    EXPECT_FALSE(nvindex::IndexateRun(session, "rxFMPack"));
    const QStringList fatal = LogSubjects("FATAL");
    EXPECT_TRUE(std::any_of(fatal.begin(), fatal.end(),
                            [](const QString& s) { return s.startsWith("Indexation Error: "); }));
    // The closing event is written for a failed run too, so "Indexation DONE" marks the end of a
    // run and not its success.
    EXPECT_TRUE(LogSubjects("EVENT").contains("Indexation DONE"));
}

// The run shows its walk in the progress window: the stages with both counts, the maximum after the
// scan, the text emptied between the passes.
TEST_F(IndexatorTest, TheRunReportsItsProgressToTheWindow) {
    // Writes into a list owned by the test, because the window itself belongs to the run through
    // the unique_ptr and cannot be relied on afterwards.
    struct Window : IIndexProgressWindow {
        QStringList* seen;
        explicit Window(QStringList* s) : seen(s) {}
        void progress(const QString& text) override { seen->append(text); }
        void SetMax(int max) override { seen->append("max " + QString::number(max)); }
        void ClearText() override { seen->append("clear"); }
    };
    QStringList seen;
    QString caption;
    // The setter returns the factory used before. The new one holds references to this test's
    // locals, so the old one is put back as soon as the run is over and before the checks.
    const TIndexProgressFactory before =
        SetIndexProgressFactory([&](const QString& c) -> std::unique_ptr<IIndexProgressWindow> {
            caption = c;
            return std::make_unique<Window>(&seen);
        });
    const bool ok = nvindex::IndexateRun(session, "[IX_C_TOP]");
    SetIndexProgressFactory(before);
    EXPECT_TRUE(ok);
    EXPECT_EQ(caption, "Индексирование");
    // Each text is a title, the class count and the folder count on separate lines. The scan shows
    // the class it found as "-", the index pass shows it by name, and the counts are back at 0
    // when the second pass starts.
    EXPECT_EQ(seen, QStringList({"Подключение...\r\n0\r\n0", "Открытие...\r\n0\r\n0",
                                 "Загрузка элементной базы...\r\n0\r\n0", "Сканирование...\r\n0\r\n0",
                                 "-\r\n1\r\n0", "clear", "max 1", "Загрузка элементной базы...\r\n0\r\n0",
                                 "Индексирование...\r\n0\r\n0", "Заклёпка\r\n1\r\n0"}));
    EXPECT_TRUE(LogSubjects("EVENT").contains("Indexation Scan ok. Classes: 1  Folders: 0"));
}

} // namespace
