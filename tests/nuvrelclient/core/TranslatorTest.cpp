/*
 * These tests run the translator against small language files written to a temporary folder, from
 * packing single texts up to startup with a registry setting. A language file holds its name on
 * the first line, then numbered texts in a data and an interface section; a source text is found
 * in _Default, and its number leads to the translation. The low-level classes report errors by
 * throwing EAbort, while startup turns them into a log warning and falls back to the source texts
 * or switches translation off. Translator, language list and log are static state, so the fixture
 * resets them around each test.
 */
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "platform/system/AnsiCodec.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts an escape in stored texts: this character and two decimal digits stand for one control
// character, so 13 and 10 after it give a carriage return and a line feed.
const QChar esc(7);

// Values written through this key outlive the test unless TearDown deletes them.
platform::RegistryKey machineKey() {
    return platform::RegistryKey(platform::RegistryRoot::LocalMachine, "Software\\Vornik\\Nuvrel");
}

// Source texts: one before any section line (an interface text), data texts, interface texts, one of
// them with a line break written as escapes, one text in both sections.
const QStringList defaultLines{
    "_Default",       "00000000 Отмена", "#D", "00000001 Болт",
    "00000002 Гайка", "00000003 9,5",    "#I", "00000004 Строка 1" + QString(esc) + "13" + esc + "10Строка 2",
    "00000005 Гайка",
};
// The sections stand in the other order than in the source file, and number 0 sits under an
// explicit #I. Texts are matched by number and section, not by line position.
const QStringList englishLines{
    "English",
    "#I",
    "00000000 Cancel",
    "00000004 Line 1" + QString(esc) + "13" + esc + "10Line 2",
    "00000005 Nut (caption)",
    "#D",
    "00000001 Bolt",
    "00000002 Nut",
    "00000003 nine and a half",
};

// Gives each test a fresh folder with a source file and a matching English file, and no language
// loaded. A test that adds or changes files must do so before the folder is scanned.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test in the same process may have loaded, so that tests expecting
        // an uninitialised translator hold in any order.
        DoneTranslator();
        TSystemLog::Done();
        // QFile doesn't create missing folders, so this has to come before the files are written.
        QDir().mkpath(langDir());
        writeLng("_Default.lng", defaultLines);
        writeLng("English.lng", englishLines);
    }
    void TearDown() override {
        DoneTranslator();
        TSystemLog::Done();
        // A leftover language would break the test that starts without one, and a leftover path
        // would change the install folder.
        machineKey().deleteValue("Language");
        machineKey().deleteValue("path");
    }

    QString langDir() const { return dir.path() + "/lang/"; }
    // Every line, the last included, ends in a carriage return and line feed; the test of the
    // damaged file counts on that.
    void writeLng(const QString& name, const QStringList& lines, bool withMark = true) {
        const QString text = lines.join("\r\n") + "\r\n";
        // The two bytes FF FE mark the file as UTF-16 with the low byte first. Without the mark
        // the text is written in the ANSI code page.
        writeBytes(name, withMark ? QByteArray("\xFF\xFE") + utf16le(text) : platform::toAnsi(text));
    }
    void writeBytes(const QString& name, const QByteArray& bytes) {
        QFile f(langDir() + name);
        // A failed assertion leaves only this helper; the calling test continues but is marked as
        // failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList log() const { return logLines(TSystemLog::GetPath(ddAppData) + NuvrelLogFileName); }
    void startWithLanguage(const QString& language) {
        // A null string means that no registry value is written at all, which differs from writing
        // an empty one.
        if (!language.isNull()) {
            ASSERT_TRUE(machineKey().writeString("Language", language));
        }
        InitTranslatorFrom(langDir());
    }

    QTemporaryDir dir;
    // Must stay below dir, because members are built in order of declaration and this one uses its
    // path. In reverse order the scope ends before the folder is deleted.
    DataHomeScope dataHome{dir.path() + "/data"};
};

// Returns the message of the EAbort thrown by the call. If nothing is thrown, the fixed answer
// makes the comparison fail with a readable text; other exceptions pass through to the test
// framework.
QString abortMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const EAbort& e) {
        return e.Message();
    }
    return "no abort";
}

TEST_F(TranslatorTest, BothSectionsTranslatedAndMissingTextsKept) {
    startWithLanguage("english"); // the file is "English.lng"
    ASSERT_TRUE(TranslationSwitchedOn());
    // The name comes from the first line of the file, so it has the spelling used there and not
    // that of the registry value.
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "English");
    EXPECT_TRUE(log().last().endsWith("|EVENT|Translator: Language set to: English|"));

    // Lookup ignores white space around a text and stays within one section, so Гайка has a
    // translation for each. A text without an entry comes back exactly as given, even a single
    // blank.
    struct Row {
        bool data;
        QString text, translated;
    } rows[] = {
        {false, "Отмена", "Cancel"},
        {false, "  Отмена\t", "Cancel"},
        {false, "Строка 1\r\nСтрока 2", "Line 1\r\nLine 2"},
        {false, "Гайка", "Nut (caption)"},
        {true, "Гайка", "Nut"},
        {true, "Болт", "Bolt"},
        {false, "Болт", "Болт"}, // a data text only
        {true, "Отмена", "Отмена"},
        {false, "Шайба", "Шайба"},
        {true, "Шайба", "Шайба"},
        {false, " ", " "},
        {false, "", ""},
        {true, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((QString(r.data ? "data: " : "interface: ") + r.text).toStdString());
        EXPECT_EQ(r.data ? TranslateDataText(r.text) : TranslateInterfaceText(r.text), r.translated);
    }
}

TEST_F(TranslatorTest, NumbersUnderTheRegionalSettingsAreNotTranslated) {
    startWithLanguage("English");
    {
        // Here 9,5 reads as a number and comes back unchanged, although the data section has an
        // entry for it.
        LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
        EXPECT_EQ(TranslateDataText("9,5"), "9,5");
    }
    {
        // Under this setting the same text is no number and entry 3 is used. The language was
        // loaded before both scopes, so the check happens at each translation and not at startup.
        LocaleScope scope(QLocale::c());
        EXPECT_EQ(TranslateDataText("9,5"), "nine and a half");
    }
}

TEST_F(TranslatorTest, WithoutARegistryValueTheSourceTextsShow) {
    // The source language goes through the same lookup, so the escaped line break must come back
    // as real characters.
    startWithLanguage(QString());
    ASSERT_TRUE(TranslationSwitchedOn());
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "_Default");
    EXPECT_EQ(TranslateInterfaceText("Отмена"), "Отмена");
    EXPECT_EQ(TranslateInterfaceText("Строка 1\r\nСтрока 2"), "Строка 1\r\nСтрока 2");
}

TEST_F(TranslatorTest, AFileWithoutMarkIsReadAsWindows1251) {
    // File name and language name differ here, and the registry value is matched to the file name
    // without regard to case. The texts before #D belong to the interface section. Text 4 has a
    // line feed only, so a translation need not repeat the line break of its source.
    writeLng("Cyr.lng",
             {"Кириллица", "00000000 Отменить", "00000004 Первая" + QString(esc) + "10Вторая",
              "00000005 Гаечка", "#D", "00000001 Болтик", "00000002 Гаечка", "00000003 девять с половиной"},
             false);
    startWithLanguage("CYR");
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "Кириллица");
    EXPECT_EQ(TranslateDataText("Болт"), "Болтик");
    EXPECT_EQ(TranslateInterfaceText("Отмена"), "Отменить");
    EXPECT_EQ(TranslateInterfaceText("Строка 1\r\nСтрока 2"), "Первая\nВторая");
}

TEST_F(TranslatorTest, ALanguageThatDoesNotMatchTheSourceFallsBackWithAWarning) {
    QStringList shortOfOne = englishLines;
    shortOfOne[0] = "Deutsch";
    // Drops number 3, which leaves five texts against the six of the source.
    shortOfOne.removeLast();
    writeLng("Deutsch.lng", shortOfOne);
    startWithLanguage("Deutsch");
    EXPECT_TRUE(TranslationSwitchedOn());
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "_Default");
    const QStringList lines = log();
    // Stops the test before the index below could go out of range. The warning comes first, then
    // the event naming the language used instead.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(
        "|WARNG|Error in initTranslator: Language \"Deutsch\" has 5 words (default has 6 words)|"));
    EXPECT_TRUE(lines.last().endsWith("|EVENT|Translator: Language set to: _Default|"));
    EXPECT_EQ(TranslateDataText("Болт"), "Болт");

    // Same total, one text moved to the other section.
    QStringList moved = englishLines;
    moved[0] = "Moved";
    moved.move(moved.indexOf("00000001 Bolt"), 2);
    writeLng("Moved.lng", moved);
    // Moved.lng was written after startup, so the folder has to be read again before the language
    // can be selected.
    TTranslator::Init(langDir());
    // Called directly, SetLanguage throws; the log warning seen above belongs to startup.
    EXPECT_EQ(abortMessage([] { TTranslator::SetLanguage("Moved"); }),
              "Language \"Moved\" has 2 words in section \"Data\" (default has 3 words)");
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "_Default");
    EXPECT_EQ(TTranslator::Translate(psInterface, "Отмена"), "Отмена");
}

TEST_F(TranslatorTest, ADamagedSourceFileSwitchesTranslationOffWithAWarning) {
    const QString path = langDir() + "_Default.lng";
    // The last line has 16 characters, so 32 bytes. Removing 32 - 10 - 1 = 21 of them leaves 11:
    // the five zeros quoted in the message and half a character.
    QByteArray bytes = readAll(path);
    // Cut inside the number of the last line "00000005 Гайка\r\n", and inside one of its characters.
    bytes.chop(2 * 16 - 2 * 5 - 1);
    writeBytes("_Default.lng", bytes);
    startWithLanguage("English");
    // English.lng is intact, but without source texts there are no numbers to look up. Translation
    // is switched off and both functions return their input.
    EXPECT_FALSE(TranslationSwitchedOn());
    EXPECT_TRUE(log().last().endsWith(
        "|WARNG|Error in initTranslator: Invalid string \"00000\" at language file \"" + path + "\"|"));
    EXPECT_EQ(TranslateInterfaceText("Отмена"), "Отмена");
    EXPECT_EQ(TranslateDataText("Болт"), "Болт");
}

TEST_F(TranslatorTest, LanguageFileErrors) {
    const QString head = "_Default";
    // Each row breaks one rule of the file format. Numbers must be unique over the whole file,
    // while a text must be unique only within its section.
    struct Row {
        const char* what;
        QStringList lines;
        QString message; // %1 stands for the file
    } rows[] = {
        {"number not an integer",
         {head, "00000x01 Болт"},
         "Invalid ID for string \"00000x01 Болт\" at language file \"%1\""},
        {"unknown section", {head, "#X"}, "Invalid section char \"X\" at language file \"%1\""},
        {"section line too long", {head, "#DD"}, "Invalid string \"#DD\" at language file \"%1\""},
        {"empty line",
         {head, "00000001 Болт", "", "00000002 Гайка"},
         "Invalid string \"\" at language file \"%1\""},
        {"no blank after the number",
         {head, "00000001_Болт"},
         "Invalid string \"00000001_Болт\" at language file \"%1\""},
        {"no text", {head, "00000001 "}, "Invalid string \"00000001 \" at language file \"%1\""},
        {"same text twice in a section",
         {head, "#D", "00000001 Болт", "00000002 Болт"},
         "Duplicated string (\"Болт\")"},
        {"same number twice",
         {head, "#D", "00000001 Болт", "#I", "00000001 Болт"},
         "Duplicated IDs (00000001)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeLng("bad.lng", r.lines);
        // Passing false creates the object without loading, so a file can be given by path. The
        // name matters too: repeated texts are refused for _Default, because there a text has to
        // lead to one number.
        TPLanguage language("_Default", false);
        EXPECT_EQ(abortMessage([&] { language.LoadFromFile(langDir() + "bad.lng"); }),
                  r.message.contains("%1") ? r.message.arg(langDir() + "bad.lng") : r.message);
        // A failed load leaves no texts behind, even when valid lines came before the bad one.
        EXPECT_EQ(language.Count(), 0);
    }
    writeBytes("empty.lng", {});
    TPLanguage language("_Default", false);
    EXPECT_EQ(abortMessage([&] { language.LoadFromFile(langDir() + "empty.lng"); }),
              "Language file \"" + langDir() + "empty.lng\" is empty");

    // A translation may repeat a text.
    writeLng("repeat.lng", {"Repeat", "#D", "00000001 Nut", "00000002 Nut"});
    // Only the name and the file differ from the duplicate row above, and here the repeated text
    // is accepted.
    TPLanguage repeat("Repeat", false);
    EXPECT_NO_THROW(repeat.LoadFromFile(langDir() + "repeat.lng"));
    EXPECT_EQ(repeat.Count(psData), 2);
    EXPECT_EQ(repeat.Gen(), 2);
}

TEST_F(TranslatorTest, LookupsOfALoadedLanguage) {
    // The constructor below gets only a language name, so the scan has to supply the file that
    // belongs to it.
    TPLanguages::Scan(langDir());
    TPLanguage language("_Default", true);
    EXPECT_EQ(language.Count(), 6);
    EXPECT_EQ(language.Count(psData), 3);
    EXPECT_EQ(language.Count(psInterface), 3);
    // Gen gives the highest number in use, not the count: six texts are numbered 0 to 5.
    EXPECT_EQ(language.Gen(), 5);
    EXPECT_EQ(language.IDByToken(psData, "Гайка"), 2);
    EXPECT_EQ(language.IDByToken(psInterface, "Гайка"), 5);
    EXPECT_EQ(language.IDByToken(psInterface, "Отмена"), 0);
    // Missing is -1 because 0 is a valid number, the one of Отмена.
    EXPECT_EQ(language.IDByToken(psData, "Отмена"), -1);
    EXPECT_EQ(language.IndexByID(7), -1);
    EXPECT_EQ(language.GetTokenByID(4), "Строка 1\r\nСтрока 2");
    // Asking for the text of an unknown number throws, whereas IndexByID answers -1 for the same
    // number.
    EXPECT_EQ(abortMessage([&] { language.GetTokenByID(7); }), "ID 7 not found!");
}

TEST(TranslatorPacking, EscapesAndTrimming) {
    struct Row {
        TPSection section;
        // The packed form is the section letter, then the trimmed text with control characters as
        // escapes. A tab has code 9 and is stored as 09, while the line break at the end of that
        // row is trimmed away and never escaped.
        QString text, packed;
    } rows[] = {
        {psData, "Болт", "DБолт"},
        {psInterface, "  a\tb\r\n", QString("Ia") + esc + "09b"},
        {psInterface, "a\r\nb", QString("Ia") + esc + "13" + esc + "10b"},
        {psData, QString("x") + esc + "y", QString("Dx") + esc + "y"}, // the escape character itself stays
        {psData, QString("x") + QChar(0) + "y", QString("Dx") + esc + "00y"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(TPLanguage::Pack(r.section, r.text), r.packed);
        // The surrounding white space is lost in packing, so the round trip gives the trimmed
        // text.
        EXPECT_EQ(TPLanguage::Unpack(r.packed), r.text.trimmed());
    }
    // Code 7 written as an escape and codes of 32 and more are not escapes.
    EXPECT_EQ(TPLanguage::Unpack(QString("I") + esc + "07" + esc + "32" + esc + "1"),
              QString(esc) + "07" + esc + "32" + esc + "1");
    // An empty string lacks even the section letter.
    EXPECT_EQ(abortMessage([] { TPLanguage::Unpack(""); }), "Can't unpack \"\"");
}

TEST_F(TranslatorTest, ScanningTheFolder) {
    writeBytes("Empty.lng", {});
    writeLng("UPPER.LNG", {"Upper", "00000000 Up"});
    writeLng("notes.txt", {"Notes"});
    // Has to come before the first scan; the reset in SetUp makes sure that no list is left from
    // another test.
    EXPECT_EQ(abortMessage([] { TPLanguages::GetFileName(0); }), "Call scan first");
    TPLanguages::Scan(langDir());
    QStringList names;
    for (int i = 0; i < TPLanguages::Count(); ++i)
        names << TPLanguages::GetLanguageName(i);
    // The order in which a folder lists its files isn't fixed. After sorting by character code the
    // underscore comes behind the capital letters.
    names.sort();
    // The empty file and the .txt file are passed over, while the extension in capitals is
    // accepted.
    EXPECT_EQ(names, (QStringList{"English", "Upper", "_Default"}));
    EXPECT_EQ(TPLanguages::GetLanguageFileName("Upper"), langDir() + "UPPER.LNG");
    // Language names are compared with case, unlike the file names used to select a language at
    // startup.
    EXPECT_EQ(abortMessage([] { TPLanguages::GetLanguageFileName("upper"); }),
              "Language \"upper\" not found");
    EXPECT_EQ(abortMessage([] { TPLanguages::GetLanguageName(3); }), "Invalid index 3");

    // The file name is new, but its first line says English again, and that name is what must be
    // unique.
    writeLng("English2.lng", englishLines);
    EXPECT_EQ(abortMessage([&] { TPLanguages::Scan(langDir()); }),
              "Duplicated language \"English\" in \"" + langDir() + "English2.lng\"");

    const QString empty = dir.path() + "/none";
    EXPECT_EQ(abortMessage([&] { TPLanguages::Scan(empty); }),
              "Language files are not found at \"" + empty + "\"");
    // The folder still holds both English files, so its scan fails again and startup leaves
    // translation off.
    startWithLanguage(QString());
    EXPECT_FALSE(TranslationSwitchedOn());
}

TEST_F(TranslatorTest, TranslatorNeedsInitAndText) {
    // The first two checks rely on the state SetUp leaves behind: nothing initialised and no
    // language set.
    EXPECT_EQ(abortMessage([] { TTranslator::SetLanguage("English"); }), "Call TTranslator.Init first");
    EXPECT_EQ(abortMessage([] { TTranslator::Translate(psData, "Болт"); }), "Set the language first");
    TTranslator::Init(langDir());
    // TTranslator throws on blank text, while TranslateInterfaceText hands a blank back unchanged.
    EXPECT_EQ(abortMessage([] { TTranslator::Translate(psData, " \t"); }), "Try to translate empty string");
    // Takes the file name without its extension and ignores case.
    TTranslator::SetLanguageByFileName("ENGLISH");
    EXPECT_EQ(TTranslator::Translate(psData, "Болт"), "Bolt");
    // A file name that is no scanned language selects the source texts.
    TTranslator::SetLanguageByFileName("../lang/English");
    EXPECT_EQ(TTranslator::CurrentLanguageName(), "_Default");
}

TEST_F(TranslatorTest, LibraryFileAndInstallFolder) {
    const QString library = GetLibraryFileName();
    // The module that holds the library's code: this test program links it (the host test loads the .so).
    EXPECT_EQ(QFileInfo(library).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(library).isAbsolute());
    EXPECT_TRUE(QFileInfo::exists(library));

    // The install folder ends in exactly one slash, whether or not the registry value has one.
    ASSERT_TRUE(machineKey().writeString("path", "/opt/nuvrel"));
    EXPECT_EQ(GetInstallDir(), "/opt/nuvrel/");
    ASSERT_TRUE(machineKey().writeString("path", "/opt/nuvrel/"));
    EXPECT_EQ(GetInstallDir(), "/opt/nuvrel/");
    // Without the registry entry (a build tree, a copied folder): the library's own folder, said in
    // the log as an event, not a fatal error.
    ASSERT_TRUE(machineKey().deleteValue("path"));
    // absolutePath gives the folder without a closing slash, so the expected value adds it.
    EXPECT_EQ(GetInstallDir(), QFileInfo(library).absolutePath() + "/");
    // Calling last on an empty list is not allowed, so the test must stop here if nothing was
    // logged.
    ASSERT_FALSE(log().isEmpty());
    EXPECT_FALSE(log().last().contains("|FATAL|")) << log().last().toStdString();
    EXPECT_TRUE(log().last().contains("|EVENT|")) << log().last().toStdString();
}

} // namespace
