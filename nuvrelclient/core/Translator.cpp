/*
 * Loads language files, each a name line followed by numbered texts, and swaps a source text for
 * the current language's text of the same number. A scan pairs language names with files and must
 * come first, because a language finds its file through those names. Each loaded language keeps
 * its texts sorted for finding a number by text, plus an index sorted by number for the way back.
 * Translation runs the first search in the default language and the second in the current one. The
 * scan results, the two languages and the on/off switch are process-wide state, and no lock guards
 * them here.
 */
#include "nuvrelclient/core/Translator.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextFiles.h"
#include "nuvrelclient/core/TextUtils.h"
#include "platform/system/Registry.h"
#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

// Marks an escaped control character and is itself never escaped. A file's text already written
// with escapes therefore passes through Pack unchanged and equals the packed form of a program
// text holding the real control character.
constexpr QChar escapeChar(7);

// Trimming as the file format defines it: every character up to the blank counts as space.
QString trimControls(const QString& text) {
    // The end stops at the start, so a text of nothing but blanks and control characters gives an
    // empty result.
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= ' ')
        ++start;
    while (end > start && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(start, end - start);
}

bool isAsciiDigit(QChar c) {
    return c >= '0' && c <= '9';
}

// Both arguments go in with one call of arg, so a "%2" that happens to occur inside the first text
// is not taken for a placeholder.
QString quoted(const char* format, const QString& a, const QString& b) {
    return QString::fromLatin1(format).arg(a, b);
}

QString readLanguageText(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        RaiseAbort(QStringLiteral("Can't open language file \"%1\"").arg(fileName));
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        RaiseAbort(QStringLiteral("Language file \"%1\" is empty").arg(fileName));
    return DecodeTextBytes(bytes);
}

} // namespace

QChar SectionCode(TPSection section) {
    return section == psData ? QChar('D') : QChar('I');
}

QString SectionName(TPSection section) {
    return section == psData ? QStringLiteral("Data") : QStringLiteral("Interface");
}

// ---------------------------------------------------------------------------------------------------
// TPLanguage

TPLanguage::TPLanguage(const QString& aLanguageName, bool aReadFromFile) : FName(aLanguageName) {
    // Without reading, the object has a name but no texts: its counts are 0 and every search gives
    // -1.
    if (aReadFromFile)
        SetLanguage(aLanguageName);
}

void TPLanguage::SetLanguage(const QString& aLanguageName) {
    // The name has to be set before loading, because LoadFromFile decides from it whether repeated
    // texts are allowed.
    FName = aLanguageName;
    LoadFromFile(TPLanguages::GetLanguageFileName(aLanguageName));
}

int TPLanguage::Count(TPSection section) const {
    // The section indexes a fixed array of two counts, so a value cast from some other number must
    // be stopped here.
    if (section < 0 || section >= PSectionCount)
        RaiseAbort(QStringLiteral("Can't get count for language \"%1\"").arg(FName));
    return FCounts[section];
}

// Builds the form in which texts are stored and compared. Trimming comes before escaping, so
// control characters at the ends vanish and only inner ones are escaped. For the interface
// section, a tab, "Open", a line feed and "file" become "IOpen", character 7, "10file".
QString TPLanguage::Pack(TPSection section, const QString& text) {
    if (section < 0 || section >= PSectionCount)
        RaiseAbort(
            QStringLiteral("Can't pack \"%1\" for section %2").arg(text, QString::number(int(section))));
    const QString trimmed = trimControls(text);
    QString packed(1, SectionCode(section));
    packed.reserve(trimmed.size() + 1);
    for (QChar c : trimmed) {
        if (c.unicode() < 32 && c != escapeChar)
            packed += escapeChar + QString::asprintf("%02d", c.unicode());
        else
            packed += c;
    }
    return packed;
}

// Reverses Pack except for the trimmed ends, which are lost. An empty token is refused because
// even an empty text packs to its section character.
QString TPLanguage::Unpack(const QString& token) {
    if (token.isEmpty())
        RaiseAbort(QStringLiteral("Can't unpack \"%1\"").arg(token));
    QString text;
    text.reserve(token.size());
    // Position 0 holds the section character, which is not part of the text.
    for (qsizetype i = 1; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c == escapeChar && i + 2 < token.size() && isAsciiDigit(token[i + 1]) &&
            isAsciiDigit(token[i + 2])) {
            // Character 7 followed by "1" and "0" gives 1 * 10 + 0 = 10, a line feed, and the two
            // digits are skipped. Codes that Pack never writes, 7 and those from 32 up, are not
            // decoded: character 7 followed by "45" stays as three characters.
            const int code = (token[i + 1].unicode() - '0') * 10 + (token[i + 2].unicode() - '0');
            if (code < 32 && code != 7) {
                text += QChar(code);
                i += 2;
                continue;
            }
        }
        text += c;
    }
    return text;
}

// Works in local variables until every check has passed. Since the section character starts each
// packed text, one sorted list serves both sections, and the same text may stand once in each
// section even in the source language.
void TPLanguage::LoadFromFile(const QString& aFileName) {
    const QStringList lines = SplitTextLines(readLanguageText(aFileName));
    // Translations may repeat a text; the source language may not, or its numbers would be ambiguous.
    const bool acceptDuplicates = FName != DefaultLanguageName;
    std::vector<Token> tokens;
    QSet<QString> seen;
    int counts[PSectionCount] = {0, 0};
    TPSection section = psInterface;
    const auto invalid = [&](const QString& line) {
        RaiseAbort(quoted("Invalid string \"%1\" at language file \"%2\"", line, aFileName));
    };
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.isEmpty())
            invalid(line);
        if (line.startsWith('#')) {
            if (line.size() != 2)
                invalid(line);
            if (line[1] == SectionCode(psData))
                section = psData;
            else if (line[1] == SectionCode(psInterface))
                section = psInterface;
            else
                RaiseAbort(
                    quoted("Invalid section char \"%1\" at language file \"%2\"", line.mid(1), aFileName));
            continue;
        }
        // A text line needs at least ten characters: eight for the number, the blank and one of
        // text. "00000042 Open" gives number 42 and the text "Open" from position 9.
        if (line.size() <= 9 || line[8] != ' ')
            invalid(line);
        bool ok = false;
        const int id = line.left(8).toInt(&ok, 10);
        if (!ok)
            RaiseAbort(quoted("Invalid ID for string \"%1\" at language file \"%2\"", line, aFileName));
        const QString packed = Pack(section, line.mid(9));
        if (!acceptDuplicates && (seen.contains(packed)))
            RaiseAbort(QStringLiteral("Duplicated string (\"%1\")").arg(Unpack(packed)));
        seen.insert(packed);
        tokens.push_back({packed, id});
        ++counts[section];
    }
    // IDByToken searches by halving with this same comparison, so the two must stay alike. The
    // stable sort keeps repeated translations in file order.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const Token& a, const Token& b) { return a.Packed < b.Packed; });

    // Built only after the texts are sorted, because it stores positions in the sorted list;
    // sorting the texts again would make it point at wrong ones.
    TPairList index;
    index.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
        index.push_back({tokens[i].ID, static_cast<qint32>(i)});
    std::sort(index.begin(), index.end(), [](const TPair& a, const TPair& b) { return a.ID < b.ID; });
    // Sorting has put equal numbers side by side, so comparing neighbours finds every repetition.
    for (size_t i = 1; i < index.size(); ++i)
        if (index[i].ID == index[i - 1].ID)
            RaiseAbort(QString::asprintf("Duplicated IDs (%.8d)", index[i].ID));

    // Nothing above has touched the members, so a failed check leaves the texts, index and counts
    // of the last successful load in place.
    FTokens = std::move(tokens);
    FIndexByID = std::move(index);
    std::copy(std::begin(counts), std::end(counts), FCounts);
    FGen = FIndexByID.empty() ? -1 : FIndexByID.back().ID;
}

// Packs the text as loading did, so blanks around it do not matter but letter case does. The
// search yields the first entry not less than the packed text, which may be a different one, hence
// the test for equality.
int TPLanguage::IDByToken(TPSection section, const QString& text) const {
    const QString packed = Pack(section, text);
    const auto it = std::lower_bound(FTokens.begin(), FTokens.end(), packed,
                                     [](const Token& t, const QString& p) { return t.Packed < p; });
    return it != FTokens.end() && it->Packed == packed ? it->ID : -1;
}

int TPLanguage::IndexByID(int id) const {
    const auto it = std::lower_bound(FIndexByID.begin(), FIndexByID.end(), id,
                                     [](const TPair& p, int v) { return p.ID < v; });
    return it != FIndexByID.end() && it->ID == id ? it->Idx : -1;
}

// Goes from the number to a position and from there to the packed text. The -1 for an absent
// number must be caught before it is used as a position.
QString TPLanguage::GetTokenByID(int id) const {
    const int idx = IndexByID(id);
    if (idx < 0)
        RaiseAbort(QStringLiteral("ID %1 not found!").arg(id));
    return Unpack(FTokens[idx].Packed);
}

// ---------------------------------------------------------------------------------------------------
// TPLanguages

namespace {

// The two lists run in parallel: names[i] is the first line of files[i].
struct LanguageFiles {
    bool scanned = false;
    QString path;
    QStringList files;
    QStringList names;
};

LanguageFiles& languageFiles() {
    static LanguageFiles files;
    return files;
}

} // namespace

void TPLanguages::Scan(const QString& aLanguageFilesPath) {
    LanguageFiles& lf = languageFiles();
    // Earlier results are dropped before anything can fail. After a failed scan only the path is
    // set, the lists are empty and the scanned mark is off.
    lf = LanguageFiles();
    lf.path = aLanguageFilesPath;
    if (!lf.path.isEmpty() && !lf.path.endsWith('/'))
        lf.path += '/';
    // The name filter of QDir ignores letter case: "RUSSIAN.LNG" is a language file too. An unknown
    // folder is not the current one.
    const QStringList entries =
        lf.path.isEmpty()
            ? QStringList()
            : QDir(lf.path).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden, QDir::Name);
    if (entries.isEmpty())
        RaiseAbort(QStringLiteral("Language files are not found at \"%1\"").arg(aLanguageFilesPath));
    // Collected in a copy and stored once complete, so an error in a later file does not leave a
    // partial list behind.
    LanguageFiles found = lf;
    for (const QString& entry : entries) {
        const QString file = found.path + entry;
        // Files of zero length are passed over here, since reading one would abort the whole scan.
        if (QFileInfo(file).size() == 0)
            continue;
        const QStringList lines = SplitTextLines(readLanguageText(file));
        const QString name = lines.isEmpty() ? QString() : lines.first();
        // Files are later looked up by language name, so two files with one name would make the
        // second unreachable.
        if (found.names.contains(name))
            RaiseAbort(quoted("Duplicated language \"%1\" in \"%2\"", name, file));
        found.files << file;
        found.names << name;
    }
    found.scanned = true;
    lf = found;
}

// The name must match exactly, letter case included. Before a scan the list is empty, so the
// failure then reads "not found" rather than "Call scan first".
QString TPLanguages::GetLanguageFileName(const QString& aLanguageName) {
    const LanguageFiles& lf = languageFiles();
    const qsizetype i = lf.names.indexOf(aLanguageName);
    if (i < 0)
        RaiseAbort(QStringLiteral("Language \"%1\" not found").arg(aLanguageName));
    return lf.files.at(i);
}

namespace {
// Shared guard of the two indexed getters: it checks the scan first and then the range, so both
// may use the index directly.
const LanguageFiles& scannedFiles(int index) {
    const LanguageFiles& lf = languageFiles();
    if (!lf.scanned)
        RaiseAbort(QStringLiteral("Call scan first"));
    if (index < 0 || index >= lf.files.size())
        RaiseAbort(QStringLiteral("Invalid index %1").arg(index));
    return lf;
}
} // namespace

QString TPLanguages::GetFileName(int index) {
    return scannedFiles(index).files.at(index);
}

QString TPLanguages::GetLanguageName(int index) {
    return scannedFiles(index).names.at(index);
}

int TPLanguages::Count() {
    return static_cast<int>(languageFiles().files.size());
}

QString TPLanguages::Path() {
    return languageFiles().path;
}

void TPLanguages::Clear() {
    languageFiles() = LanguageFiles();
}

// ---------------------------------------------------------------------------------------------------
// TTranslator

namespace {

struct TranslatorState {
    std::unique_ptr<TPLanguage> defaultLanguage;
    std::unique_ptr<TPLanguage> currentLanguage;
    bool switchedOn = false;
};

TranslatorState& translator() {
    static TranslatorState state;
    return state;
}

// The current language becomes a separate copy of the default one, or none if no default is
// loaded. It replaces whatever was current, so a failed switch ends in the source texts and not in
// the previous language.
void fallBackToDefault() {
    TranslatorState& t = translator();
    if (t.defaultLanguage)
        t.currentLanguage = std::make_unique<TPLanguage>(*t.defaultLanguage);
    else
        t.currentLanguage.reset();
}

} // namespace

void TTranslator::Init(const QString& aLanguageFilesPath) {
    // The old languages go first, so if the scan or the loading fails there is no language at all
    // and Translate aborts until a later Init succeeds.
    Done();
    TPLanguages::Scan(aLanguageFilesPath);
    TranslatorState& t = translator();
    t.defaultLanguage = std::make_unique<TPLanguage>(DefaultLanguageName, true);
    t.currentLanguage = std::make_unique<TPLanguage>(*t.defaultLanguage);
}

void TTranslator::SetLanguage(const QString& aLanguageName) {
    TranslatorState& t = translator();
    if (!t.defaultLanguage)
        RaiseAbort(QStringLiteral("Call TTranslator.Init first"));
    // The language already in use is not read again, so changes to its file are not picked up this
    // way.
    if (t.currentLanguage && t.currentLanguage->Name() == aLanguageName)
        return;
    try {
        auto language = std::make_unique<TPLanguage>(aLanguageName, true);
        const TPLanguage& def = *t.defaultLanguage;
        // Equal totals do not suffice: with 10 data and 20 interface texts in the default, a
        // language with 12 and 18 passes this test and fails the one per section. Only amounts are
        // compared; a number missing from the language shows up when that text is translated.
        if (language->Count() != def.Count())
            RaiseAbort(
                QStringLiteral("Language \"%1\" has %2 words (default has %3 words)")
                    .arg(aLanguageName, QString::number(language->Count()), QString::number(def.Count())));
        for (TPSection s : {psData, psInterface})
            if (language->Count(s) != def.Count(s))
                RaiseAbort(
                    QStringLiteral("Language \"%1\" has %2 words in section \"%3\" (default has %4 words)")
                        .arg(aLanguageName, QString::number(language->Count(s)), SectionName(s),
                             QString::number(def.Count(s))));
        // Takes effect only after loading and all count checks have succeeded.
        t.currentLanguage = std::move(language);
    } catch (...) {
        fallBackToDefault();
        throw;
    }
}

void TTranslator::SetLanguageByFileName(const QString& aFileName) {
    try {
        // The paths are compared exactly below, so this must yield the same spelling that Scan
        // built from folder and entry name. With no such file the name stays "_Default".
        const QString wanted = platform::findFileIgnoringCase(TPLanguages::Path(), aFileName + ".lng");
        QString name = DefaultLanguageName;
        for (int i = 0; i < TPLanguages::Count(); ++i)
            if (!wanted.isEmpty() && TPLanguages::GetFileName(i) == wanted)
                name = TPLanguages::GetLanguageName(i);
        SetLanguage(name);
    } catch (...) {
        // SetLanguage falls back by itself; this also covers a failure while the file is being
        // looked up.
        fallBackToDefault();
        throw;
    }
}

QString TTranslator::Translate(TPSection aSection, const QString& aString) {
    if (trimControls(aString).isEmpty())
        RaiseAbort(QStringLiteral("Try to translate empty string"));
    const TranslatorState& t = translator();
    if (!t.currentLanguage || !t.defaultLanguage)
        RaiseAbort(QStringLiteral("Set the language first"));
    // The default language turns the text into a number and the current one turns the number into
    // its text. A text found comes back without the blanks around it, even when the current
    // language is the default; one not found comes back exactly as given.
    const int id = t.defaultLanguage->IDByToken(aSection, aString);
    return id >= 0 ? t.currentLanguage->GetTokenByID(id) : aString;
}

QString TTranslator::CurrentLanguageName() {
    const TranslatorState& t = translator();
    return t.currentLanguage ? t.currentLanguage->Name() : QString();
}

// Releases only the two languages. The scanned file list and the on/off switch remain, and
// DoneTranslator resets those.
void TTranslator::Done() {
    TranslatorState& t = translator();
    t.currentLanguage.reset();
    t.defaultLanguage.reset();
}

// ---------------------------------------------------------------------------------------------------
// What the library calls

namespace {
// Callers show whatever comes back, so a text that cannot be translated comes back as given.
QString translateOrKeep(TPSection section, const QString& text) {
    try {
        return TTranslator::Translate(section, text);
    } catch (...) {
        return text;
    }
}
} // namespace

QString TranslateInterfaceText(const QString& aString) {
    // Translate refuses a text of blanks by raising an error, so the single blank is returned
    // before that detour. Other blank texts take it and still come back as given.
    if (!translator().switchedOn || aString == QLatin1String(" "))
        return aString;
    return translateOrKeep(psInterface, aString);
}

QString TranslateDataText(const QString& aString) {
    double number = 0;
    if (!translator().switchedOn || aString.isEmpty() || TryTextToFloat(aString, number))
        return aString;
    return translateOrKeep(psData, aString);
}

void InitTranslatorFrom(const QString& languageFilesPath) {
    TranslatorState& t = translator();
    // Off while languages are being replaced, so texts requested in the meantime, for example for
    // log messages, come back untranslated.
    t.switchedOn = false;
    const QString errorPrefix = QStringLiteral("Error in initTranslator: ");
    try {
        const platform::RegistryKey key(platform::RegistryRoot::LocalMachine,
                                        QStringLiteral("Software\\Vornik\\Nuvrel"));
        TTranslator::Init(languageFilesPath);
        const QString language = key.valueExists(QStringLiteral("Language"))
                                     ? key.readString(QStringLiteral("Language"))
                                     : DefaultLanguageName;
        try {
            TTranslator::SetLanguageByFileName(language);
        } catch (const std::exception& e) {
            // The chosen language is unusable: say why, then show the source texts.
            LogWarningTo(errorPrefix + ExceptionMessage(e));
            // The failed switch has already made the default language current, so this call
            // normally returns at once on the equal name.
            TTranslator::SetLanguage(DefaultLanguageName);
        }
        // Set last, so translation is on only when a default and a current language are both
        // loaded.
        t.switchedOn = true;
        LogEventTo(QStringLiteral("Translator: Language set to: ") + TTranslator::CurrentLanguageName());
    } catch (const std::exception& e) {
        t.switchedOn = false;
        LogWarningTo(errorPrefix + ExceptionMessage(e));
    }
}

void InitTranslator() {
    const QString library = GetLibraryFileName();
    // An unknown library path is passed on as an empty folder, which Scan rejects; the failure is
    // logged and translation stays off.
    InitTranslatorFrom(library.isEmpty() ? QString() : QFileInfo(library).absolutePath());
}

void DoneTranslator() {
    // Switched off before the languages are released, so later requests return their text without
    // reaching Translate.
    translator().switchedOn = false;
    TTranslator::Done();
    TPLanguages::Clear();
}

bool TranslationSwitchedOn() {
    return translator().switchedOn;
}
