#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Translation of the library's texts through language files ("*.lng" in the library's folder). The
// language "_Default" holds the source texts; every other language holds its translations under the
// same numbers. A text is translated by finding its number in "_Default" and taking the current
// language's text of that number; texts that are not found stay as they are.
//
// Language file: UTF-16LE with the mark FF FE (read as Windows-1251 without a mark), lines ended by
// "\r\n". Line 1 is the language name. Then, in any order, section lines "#D" (data texts) or "#I"
// (interface texts, the section before the first section line) and text lines: 8 decimal digits of the
// number, a blank, the text. Characters below 32 other than 7 are written as the character 7 followed
// by their code in two digits.
//
// Every failure is an EAbort with its message.

enum TPSection { psData = 0, psInterface = 1 };
inline constexpr int PSectionCount = 2;
QChar SectionCode(TPSection section);
QString SectionName(TPSection section);

inline const QString DefaultLanguageName = QStringLiteral("_Default");

struct TPair {
    qint32 ID;
    qint32 Idx;
};
using TPairList = std::vector<TPair>;

// One loaded language.
class TPLanguage {
public:
    TPLanguage(const QString& aLanguageName, bool aReadFromFile);

    // Takes the name and loads the file that TPLanguages names for it.
    void SetLanguage(const QString& aLanguageName);
    // Replaces the texts by those of the file; on failure the language keeps what it had.
    void LoadFromFile(const QString& aFileName);

    // The number of the text in the section; -1 when absent.
    int IDByToken(TPSection section, const QString& text) const;
    // The position of the number's text in the sorted texts; -1 when absent.
    int IndexByID(int id) const;
    QString GetTokenByID(int id) const;

    const QString& Name() const { return FName; }
    int Count() const { return static_cast<int>(FTokens.size()); }
    int Count(TPSection section) const;
    // The largest number in use; -1 when the language is empty.
    int Gen() const { return FGen; }

    // The section's code character, the trimmed text, control characters written as escapes.
    static QString Pack(TPSection section, const QString& text);
    static QString Unpack(const QString& token);

private:
    struct Token {
        QString Packed;
        qint32 ID;
    };
    int FGen = -1;
    int FCounts[PSectionCount] = {0, 0};
    QString FName;
    std::vector<Token> FTokens; // sorted by the packed text, case-sensitively
    TPairList FIndexByID;       // sorted by number
};

// The language files of one folder.
class TPLanguages {
public:
    static void Scan(const QString& aLanguageFilesPath);
    static QString GetLanguageFileName(const QString& aLanguageName);
    static QString GetFileName(int index);
    static QString GetLanguageName(int index);
    static int Count();
    // The scanned folder, with a trailing separator.
    static QString Path();
    static void Clear();
};

class TTranslator {
public:
    // Scans the folder and loads "_Default" as the default and as the current language.
    static void Init(const QString& aLanguageFilesPath);
    static void SetLanguage(const QString& aLanguageName);
    // The language of the scanned file aFileName + ".lng" (its name compared without regard to letter
    // case); "_Default" when there is none.
    static void SetLanguageByFileName(const QString& aFileName);
    static QString Translate(TPSection aSection, const QString& aString);
    static QString CurrentLanguageName();
    static void Done();
};

// What the library calls for every text it shows. They never fail: without translation, or when the
// text cannot be translated, the text comes back as given.
QString TranslateInterfaceText(const QString& aString);
// Numbers (under the user's regional settings) are never translated.
QString TranslateDataText(const QString& aString);

// Start-up of translation when the library loads: the language files of the library's own folder, the
// language of the machine registry value "Language" of "Software\Vornik\Nuvrel" (else "_Default").
// Failures are logged and leave translation off.
void InitTranslator();
void InitTranslatorFrom(const QString& languageFilesPath);
void DoneTranslator();
bool TranslationSwitchedOn();
