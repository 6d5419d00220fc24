/*
 * Checks how the program's settings file is created, copied, read and protected from damage, and
 * how a connection string is taken from it or built from installation settings. Cases on the
 * fixture start with no user folder and no installation key. They call InitConfigFile to fix
 * ConfigFileName and put a file there, then read through the process-wide registry that
 * ConfigRegistry hands out. Because that registry is shared, a case that rewrites the file must
 * call FreeConfigRegistry before the next read. The last two tests need no file and cover password
 * coding alone.
 */
#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"

#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Permission bits only, without the file type. A failed stat gives -1, which no real mode can
// equal, so a missing file cannot pass a comparison with 0600.
int unixMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison can
// tell a missing file from an empty one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders first, because QFile does not. WriteOnly truncates, so the old
// contents are replaced in full, and the QFile destructor closes the file before the caller reads
// it back. ASSERT_TRUE needs a function returning void and leaves only this helper: the calling
// test goes on after a failure.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The line breaks after the declaration and at the end are deliberate data: the registry's own
// serialisation has neither, so a byte comparison with this text also notices a file that was
// merely parsed and saved again.
QByteArray configWith(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config "
           "CRC=\"{CC329F9D-3FA1-4DF2-B270-65F76544F495}\">" +
           body + "</config>\n";
}

// A clean user folder, no installation key and no process-wide registry for every case.
class ConfigFileTest : public ::testing::Test {
protected:
    // A new folder for each case, since gtest builds a new fixture object for each test. It plays
    // the program folder, where a shipped config.xml may lie.
    QTemporaryDir programDir;
    QString userFile;

    // Resets the state that outlives a fixture object: the shared registry, the global file name,
    // the user folder and the installation key. The folder removed is the one under whatever
    // generic data location the process was given, so the environment of the run decides which
    // files are deleted.
    void SetUp() override {
        FreeConfigRegistry();
        ConfigFileName.clear();
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QDir(dataHome + "/Vornik").removeRecursively();
        platform::Registry::root(platform::RegistryRoot::LocalMachine).deleteKey("Software\\Vornik");
        userFile = QDir::cleanPath(dataHome + "/Vornik/Vodudorud/config.xml");
    }
    void TearDown() override {
        FreeConfigRegistry();
        ConfigFileName.clear();
        platform::Registry::root(platform::RegistryRoot::LocalMachine).deleteKey("Software\\Vornik");
    }
    // InitConfigFile comes first because it sets ConfigFileName, the target of the write. The
    // registry is dropped last, so that the next ConfigRegistry or ReadConnectionString call loads
    // the new body and not an earlier document.
    void userConfig(const QByteArray& body) {
        InitConfigFile(programDir.path());
        writeBytes(ConfigFileName, configWith(body));
        FreeConfigRegistry();
    }
};

TEST_F(ConfigFileTest, MissingFileIsCreatedInItsExactEmptyFormAndPrivate) {
    InitConfigFile(programDir.path());
    EXPECT_EQ(QDir::cleanPath(ConfigFileName), userFile);
    EXPECT_EQ(readBytes(ConfigFileName), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config "
                                         "CRC=\"{CC329F9D-3FA1-4DF2-B270-65F76544F495}\"/>");
    // Octal: read and write for the owner, nothing for group and others. The file can hold a
    // password.
    EXPECT_EQ(unixMode(ConfigFileName), 0600);
    EXPECT_EQ(ReadConnectionString(), ""); // no connection string and no installation key
    // Reading did not touch the file.
    EXPECT_EQ(readBytes(ConfigFileName).size(), TRegistryXML::EmptyDocumentText().toUtf8().size());
}

TEST_F(ConfigFileTest, MissingFileIsCopiedFromTheProgramFolder) {
    const QByteArray shipped =
        configWith("<key name=\"ADOConnection\"><data name=\"ConnectionString\" "
                   "type=\"string\">Provider=SQLite;Data Source=/srv/c.db</data></key>");
    // The shipped file must be in place before InitConfigFile, which decides between copying and
    // creating an empty document when it finds no user file.
    writeBytes(programDir.path() + "/config.xml", shipped);
    InitConfigFile(programDir.path());
    EXPECT_EQ(readBytes(ConfigFileName), shipped);
    EXPECT_EQ(ReadConnectionString(), "Provider=SQLite;Data Source=/srv/c.db");
    // An existing file is left alone by a later start.
    writeBytes(programDir.path() + "/config.xml", configWith(""));
    // The program folder now holds a different, empty configuration, so a second copy would show
    // up as changed bytes in the user file.
    InitConfigFile(programDir.path());
    EXPECT_EQ(readBytes(ConfigFileName), shipped);
}

TEST_F(ConfigFileTest, BrokenFileGivesAClearErrorAndStaysAsItIs) {
    InitConfigFile(programDir.path());
    // The inner key element is not closed, so the document is not well formed and the parser must
    // fail.
    const QByteArray broken = "<?xml version=\"1.0\"?><config><key name=\"ADOConnection\"></config>";
    writeBytes(ConfigFileName, broken);
    FreeConfigRegistry();
    try {
        // The load error surfaces here, at the first read, as an EConfigFileError whose text
        // carries the parser's message and the path of the file.
        ReadConnectionString();
        FAIL() << "no error";
    } catch (const EConfigFileError& e) {
        EXPECT_TRUE(e.Text().startsWith("Файл настроек не прочитан:\nОшибка в XML-файле"))
            << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains(ConfigFileName));
    }
    EXPECT_EQ(readBytes(ConfigFileName), broken);
    // A damaged file still counts as an existing one: InitConfigFile must neither replace it with
    // an empty document nor copy the shipped one over it.
    InitConfigFile(programDir.path());
    EXPECT_EQ(readBytes(ConfigFileName), broken);
}

// After a failed load the registry object still works in memory: keys open and values can be
// written. Flush must then leave the source file alone, because the document in memory lacks
// whatever the unread file contained.
TEST_F(ConfigFileTest, UnreadableFileIsNeverFlushedOver) {
    // A tag mismatch, bytes that are not XML, and an empty file. The last one shows that zero
    // length is a load error too, unlike a missing file, which InitConfigFile creates.
    const QByteArray contents[] = {
        "<?xml version=\"1.0\"?><config><key name=\"ADOConnection\"></config>",
        "\x01\x02 not xml at all",
        "",
    };
    for (const QByteArray& broken : contents) {
        const QString file = programDir.filePath("config.xml");
        writeBytes(file, broken);
        TRegistryXML reg(file);
        EXPECT_FALSE(reg.LoadError().isEmpty()) << broken.toStdString();
        reg.OpenKey("\\ADOConnection");
        reg.WriteString("ConnectionString", "Provider=SQLite;Data Source=x.db");
        reg.Flush();
        EXPECT_EQ(readBytes(file), broken);
        // An explicit copy elsewhere is still written.
        reg.SaveToFile(programDir.filePath("copy/config.xml"));
        EXPECT_TRUE(readBytes(programDir.filePath("copy/config.xml")).contains("x.db"));
    }
}

// The value text decides, not the declared type: "Y" is stored as a string and still reads as
// true. The single characters 1, t and Y give true, while other non-empty text such as "yes" or
// "true" gives false even when the default is true. An empty or missing value gives the default.
TEST_F(ConfigFileTest, BooleanReadings) {
    userConfig("<key name=\"B\">"
               "<data name=\"one\" type=\"bool\">1</data><data name=\"zero\" type=\"bool\">0</data>"
               "<data name=\"t\" type=\"bool\">t</data><data name=\"Y\" type=\"string\">Y</data>"
               "<data name=\"yes\">yes</data><data name=\"empty\" type=\"bool\"></data>"
               "<data name=\"true\" type=\"whatever\">true</data></key>");
    TRegistryXML& reg = ConfigRegistry();
    // With false as the second argument OpenKey does not create the key. It must succeed here,
    // because ReadBool looks up names in the current key.
    ASSERT_TRUE(reg.OpenKey("\\B", false));
    // Where the stored text decides, the default is the opposite of the expected result, so a
    // reading that merely fell back to the default would fail. The empty and missing values are
    // tried with both defaults.
    struct Row {
        const char* name;
        bool def;
        bool result;
    } rows[] = {
        {"one", false, true},      {"zero", true, false},   {"t", false, true},    {"Y", false, true},
        {"yes", true, false},      {"empty", false, false}, {"empty", true, true}, {"missing", true, true},
        {"missing", false, false}, {"true", true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(reg.ReadBool(r.name, r.def), r.result) << r.name << " default " << r.def;
}

TEST_F(ConfigFileTest, ReadingNeverCreatesAndOpeningReusesExistingParts) {
    userConfig("<key name=\"A\"><data name=\"v\" type=\"string\">outer</data></key>");
    TRegistryXML& reg = ConfigRegistry();
    // Serialised before the reads, to prove afterwards that lookups of absent keys and values
    // added no elements.
    const QString before = XMLDocumentText(reg.Document());

    EXPECT_FALSE(reg.OpenKey("\\ADOConnection", false));
    EXPECT_EQ(reg.ReadString("ConnectionString"), "");
    EXPECT_TRUE(reg.OpenKey("\\A", false));
    EXPECT_EQ(reg.ReadString("absent"), "");
    EXPECT_FALSE(reg.KeyExists("\\A\\B"));
    EXPECT_FALSE(reg.KeyExists(""));
    EXPECT_EQ(XMLDocumentText(reg.Document()), before);

    // Without the second argument OpenKey creates what is missing: the existing A is reused and
    // only B is added inside it, as the full text below shows.
    ASSERT_TRUE(reg.OpenKey("\\A\\B"));
    // The ampersand makes the writer wrap the text in a CDATA section, whereas the plain "outer"
    // stays as ordinary text. Booleans are stored as 1 with type bool.
    reg.WriteString("inner", "x & y");
    reg.WriteBool("flag", true);
    EXPECT_TRUE(reg.KeyExists("\\A\\B"));
    EXPECT_EQ(
        XMLDocumentText(reg.Document()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config CRC=\"{CC329F9D-3FA1-4DF2-B270-65F76544F495}\">"
        "<key name=\"A\"><data name=\"v\" type=\"string\">outer</data><key name=\"B\"><data name=\"inner\" "
        "type=\"string\"><![CDATA[x & y]]></data><data name=\"flag\" "
        "type=\"bool\">1</data></key></key></config>");
    // Relative paths start at the current key; a leading "\" at the root.
    ASSERT_TRUE(reg.OpenKey("\\A"));
    ASSERT_TRUE(reg.OpenKey("B"));
    EXPECT_EQ(reg.ReadString("inner"), "x & y");
    // A backslash at the end of a path is ignored.
    EXPECT_TRUE(reg.KeyExists("\\A\\B\\"));
    // Nothing was written to the file.
    EXPECT_EQ(readBytes(ConfigFileName),
              configWith("<key name=\"A\"><data name=\"v\" type=\"string\">outer</data></key>"));

    // Deleting an absent key is harmless and must not create it on the way.
    reg.DeleteKey("\\A\\Missing");
    EXPECT_FALSE(reg.KeyExists("\\A\\Missing"));
    // B is the current key at this point. Deleting it resets CurrentKey to null, so that no
    // pointer to a removed element remains, and the parent A survives.
    reg.DeleteKey("\\A\\B");
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_FALSE(reg.KeyExists("\\A\\B"));
    EXPECT_TRUE(reg.KeyExists("\\A"));
    reg.ClearKey("\\A");
    EXPECT_EQ(reg.ReadString("v"), "");
}

TEST_F(ConfigFileTest, SplitKeyPath) {
    EXPECT_EQ(TRegistryXML::SplitKeyPath("\\A\\\\B\\"), (QStringList{"", "A", "", "B"}));
    EXPECT_EQ(TRegistryXML::SplitKeyPath("A"), QStringList{"A"});
}

// With Crypto set, the password is stored as hex digits, low half of each byte first: 162636 is
// the bytes 61 62 63, or "abc". The other items must come through unchanged, including the order
// and the key's lower-case spelling.
TEST_F(ConfigFileTest, CryptoDecodesThePasswordWhateverTheLetterCaseOfItsKey) {
    userConfig("<key name=\"ADOConnection\"><data name=\"Crypto\" type=\"bool\">1</data>"
               "<data name=\"ConnectionString\" type=\"string\">Provider=LCPI.IBProvider.3;password=162636;"
               "User ID=SYSDBA;Location=h:/db/c.fdb</data></key>");
    EXPECT_EQ(ReadConnectionString(),
              "Provider=LCPI.IBProvider.3;password=abc;User ID=SYSDBA;Location=h:/db/c.fdb");
}

// Crypto is on here as well, "Y" being a true reading. The braces mark a name to be looked up
// later, so decoding them as digits would destroy the reference.
TEST_F(ConfigFileTest, SecretReferenceIsNotHexDecoded) {
    userConfig(
        "<key name=\"ADOConnection\"><data name=\"Crypto\" type=\"bool\">Y</data>"
        "<data name=\"ConnectionString\" type=\"string\">Provider=LCPI.IBProvider.3;Password={secret:db};"
        "User ID=SYSDBA</data></key>");
    EXPECT_EQ(ReadConnectionString(), "Provider=LCPI.IBProvider.3;Password={secret:db};User ID=SYSDBA");
}

TEST_F(ConfigFileTest, InstallationKeyGivesTheFileDatabaseTemplate) {
    // CurrentVersion names the subkey that holds the settings of the installation, here "4.0". The
    // database path contains a semicolon, so the built string has to quote it, or the path would
    // end at that character.
    platform::RegistryKey key(platform::RegistryRoot::LocalMachine, InstallRegistryKey());
    ASSERT_TRUE(key.writeString("CurrentVersion", "4.0"));
    ASSERT_TRUE(key.subKey("4.0").writeString("DBFullName", "/srv/Каталог; основной.db"));
    InitConfigFile(programDir.path());
    const QString cs = ReadConnectionString();
    EXPECT_EQ(cs, "Provider=SQLite;Data Source=\"/srv/Каталог; основной.db\"");
    EXPECT_EQ(ConnectionStringValue(cs, "Data Source"), "/srv/Каталог; основной.db");

    // With those settings absent the defaults apply: mode 1, the file database and edition 2. The
    // install path falls back to the first argument, and a closing slash is added whichever source
    // it comes from.
    TInstallParams p;
    ReadInstallParams("/opt/default", p);
    EXPECT_EQ(p.ServerMode, 1u);
    EXPECT_EQ(p.DatabaseKind, TDatabaseKind::Access);
    EXPECT_EQ(p.Edition, 2);
    EXPECT_EQ(p.InstallPath, "/opt/default/");
    ASSERT_TRUE(key.subKey("4.0").writeString("InstallPath", "/opt/vd"));
    ReadInstallParams("/opt/default", p);
    EXPECT_EQ(p.InstallPath, "/opt/vd/");
}

// For kind 3 the catalogue name depends on mode and edition: mode 3 takes CatalogName from the
// parameters, otherwise the edition picks a fixed name, and an unknown edition such as 7 leaves it
// empty. Kind 5 has no template and gives an empty string.
TEST_F(ConfigFileTest, TemplatesPerKind) {
    auto params = [](int kind, quint32 mode, int edition) {
        TInstallParams p;
        p.DatabaseKind = TDatabaseKind(kind);
        p.ServerMode = mode;
        p.Edition = edition;
        p.DBFullName = "/db/c.fdb";
        p.ServerName = "srv";
        p.CatalogName = "Own";
        return p;
    };
    struct Row {
        TInstallParams p;
        QString cs;
    } rows[] = {
        {params(1, 1, 2), "Provider=SQLite;Data Source=/db/c.fdb"},
        {params(2, 1, 2),
         "Provider=LCPI.IBProvider.3;Password=quorbilex;Persist Security Info=True;User ID=sysdba;"
         "Data Source='';Location=/db/c.fdb;ctype=WIN1251;auto_commit=True"},
        {params(3, 1, 1), "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=Vodudorud;Data Source=srv"},
        {params(3, 2, 2), "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=Qorbase;Data Source=srv"},
        {params(3, 1, 3), "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=Qordemo;Data Source=srv"},
        {params(3, 1, 7), "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=;Data Source=srv"},
        {params(3, 3, 1), "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=Own;Data Source=srv"},
        {params(4, 1, 2),
         "Provider=OraOLEDB.Oracle.1;Password=wenqo;Persist Security Info=True;User ID=wenqo;"
         "Data Source=srv"},
        {params(5, 1, 2), ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BuildConnectionString(r.p), r.cs);
        if (!r.cs.isEmpty()) {
            // Reading the kind back from the provider must return the kind that chose the
            // template, so the two mappings have to be changed together.
            EXPECT_EQ(DBKindOfConnectionString(r.cs), r.p.DatabaseKind) << r.cs.toStdString();
        }
    }
    // A ready connection string wins over the template, even though the kind asks for a different
    // provider.
    TInstallParams own = params(2, 1, 2);
    own.ConnectionString = "Provider=SQLite;Data Source=x";
    EXPECT_EQ(BuildConnectionString(own), "Provider=SQLite;Data Source=x");

    // The templates' accounts are settings of the installation.
    platform::RegistryKey key(platform::RegistryRoot::LocalMachine, InstallRegistryKey());
    // BuildConnectionString reads these two values from the registry when called, so the same
    // parameters as in the table now give another account. They lie in the installation key
    // itself, not in a version subkey.
    ASSERT_TRUE(key.writeString("InterbaseUser", "catalog"));
    ASSERT_TRUE(key.writeString("InterbasePassword", "{secret:fb}"));
    EXPECT_EQ(BuildConnectionString(params(2, 1, 2)),
              "Provider=LCPI.IBProvider.3;Password={secret:fb};Persist Security Info=True;User ID=catalog;"
              "Data Source='';Location=/db/c.fdb;ctype=WIN1251;auto_commit=True");
}

// Each byte becomes two hex digits with the low half first, so "a", 0x61, is written as 16. When
// decoding, "1g" gives low half 1 and high half 0, hence 0x01, and both letter cases of the digits
// are accepted.
TEST(ConnectionPassword, HexCoding) {
    EXPECT_EQ(HexEncodePassword("abc"), "162636");
    EXPECT_EQ(HexDecodePassword("162636"), "abc");
    EXPECT_EQ(HexDecodePassword("1626363"), "ab" + QByteArray("c")); // odd last character ignored
    EXPECT_EQ(HexDecodePassword("1g"), QByteArray(1, '\x01'));       // not a digit: 0
    EXPECT_EQ(HexDecodePassword("f0F0"), QByteArray(2, '\x0f'));

    // The key's odd spelling must survive, and a password with Cyrillic letters and a space must
    // return intact after coding and decoding.
    const QString cs = "Provider=X;PassWord=Пароль 1;User ID=u";
    const QString coded = EncodeConnectionPassword(cs, true);
    EXPECT_TRUE(coded.startsWith("Provider=X;PassWord=")) << coded.toStdString();
    EXPECT_TRUE(coded.endsWith(";User ID=u"));
    EXPECT_EQ(EncodeConnectionPassword(coded, false), cs);
    EXPECT_EQ(EncodeConnectionPassword("Provider=X;Password=abc", true), "Provider=X;Password=162636");
    EXPECT_EQ(EncodeConnectionPassword("Provider=X", true), "Provider=X");

    // Letters that grow when upper-cased stand before the key: the value is still found where it is.
    struct Row {
        QString text;
        bool encode;
        QString result;
    } rows[] = {
        {"User ID=Straße;Password=abc;Location=a", true, "User ID=Straße;Password=162636;Location=a"},
        {"Data Source=\uFB01le.db;PASSWORD=abc", true, "Data Source=\uFB01le.db;PASSWORD=162636"},
        {"User ID=ßß;password=162636;x=1", false, "User ID=ßß;password=abc;x=1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EncodeConnectionPassword(r.text, r.encode), r.result) << r.text.toStdString();
}

// Decoding must undo scrambling for empty, Cyrillic and control-character texts alike, and has to
// skip the line breaks that long results contain.
TEST(StoredPassword, ScrambleRoundTripsAndWrapsLines) {
    const QString texts[] = {"", "secret", "Пароль ёЁ", QString(80, 'x'), "Z\x02"};
    for (const QString& text : texts)
        EXPECT_EQ(DecodeStoredPassword(ScramblePassword(text)), text) << text.toStdString();
    const QString longOne = ScramblePassword(QString(80, 'x'));
    const QStringList lines = longOne.split("\r\n");
    // Eighty characters do not fit on one line. Lines are parted by CR LF, and a full one holds 76
    // characters.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first().size(), 76);
    // "В" scrambles to the one byte the code page leaves without a character; it still comes back.
    const QString cyr = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ №";
    EXPECT_EQ(DecodeStoredPassword(ScramblePassword(cyr)), cyr);
    EXPECT_NE(ScramblePassword("secret"), "secret");
}

} // namespace
