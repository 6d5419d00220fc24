#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <stdexcept>

// The library's log: one text file per user, UTF-16LE with a byte-order mark, one line per entry:
//   prefix|date time|LEVEL|subject [identifier]|\r\n
// The file may be shared with other processes that load the library: every line is appended under an
// exclusive lock, so lines of different writers never overwrite or split each other.

// Raised to abandon an operation; a silent abort carries no message meant for the user.
class EAbort : public std::runtime_error {
public:
    explicit EAbort(const QString& message, bool silent = false)
        : std::runtime_error(message.toStdString()), message_(message), silent_(silent) {}
    const QString& Message() const { return message_; }
    bool Silent() const { return silent_; }

private:
    QString message_;
    bool silent_;
};

[[noreturn]] void RaiseAbort(const QString& text);
// The message of any exception, as the user or the log should read it.
QString ExceptionMessage(const std::exception& e);

enum TDestinationDir { ddAppData = 0, ddNearDll = 1 };

// Level codes 0 to 3; their texts are "FATAL", "ERROR", "EVENT" and "WARNG".
enum class TLogLevel { Fatal = 0, Error = 1, Event = 2, Warning = 3 };

inline const QString NuvrelLogFileName = QStringLiteral("NuvrelClient.log");

// One log file is open at a time for the whole process.
class TSystemLog {
public:
    // A file larger than this starts again from an empty file at the next line.
    static constexpr qint64 SizeLimit = 10485760;

    // Makes the file current and opens it once (creating its folder, starting it anew when asked or
    // when it is not a sound log file). Raises EAbort when the folder cannot be created.
    static void Init(const QString& aLogFileName, const QString& aPrefix, bool aNewLog);
    static void Event(const QString& Subject);
    static void Warning(const QString& Subject, const QString& WarnID);
    // With aRaise, a silent abort follows the line.
    static void Error(const QString& Subject, const QString& ErrID, bool aRaise);
    static void Fatal(const QString& Subject, const QString& ErrID);
    // Writes nothing: raises EAbort with the subject.
    [[noreturn]] static void Fatal(const QString& Subject);
    static void NoErrors();
    static void Truth(bool aCondition, const QString& aExceptionMessage);
    // The log folder of the destination, with a trailing separator; empty for an unknown destination.
    // Raises EAbort when the user's data folder cannot be obtained.
    static QString GetPath(TDestinationDir aDest);

    static QString CurrentFileName();
    // Why the last line could not be written (empty after NoErrors or a good line).
    static QString LastError();
    // Closes the file and forgets the file name and prefix (the library unloads).
    static void Done();

    // The text of one line, without the line end. Secrets in the texts are masked.
    static QString FormatLine(const QString& prefix, const QDateTime& when, TLogLevel level,
                              const QString& subject, const QString& id);
    static QString FormatDateTime(const QDateTime& when);
    // Replaces the clock (tests); an empty function restores the system clock.
    static void SetClock(std::function<QDateTime()> clock);

    // Makes FileName in the folder of Dest current; the file opens with the next line.
    static void SelectLogFile(const QString& FileName, TDestinationDir Dest);
};

// The writers the library uses; they never let a failure escape.
void LogEventTo(const QString& Subject, const QString& FileName = NuvrelLogFileName,
                TDestinationDir Dest = ddAppData);
void LogWarningTo(const QString& Subject, const QString& FileName = NuvrelLogFileName,
                  TDestinationDir Dest = ddAppData);
void LogFatalTo(const QString& Subject, const QString& FileName = NuvrelLogFileName,
                TDestinationDir Dest = ddAppData);
void LogErrorTo(const QString& Subject, const QString& FileName = NuvrelLogFileName,
                TDestinationDir Dest = ddAppData);
inline void SelectLogFile(const QString& FileName, TDestinationDir Dest) {
    TSystemLog::SelectLogFile(FileName, Dest);
}

inline void CheckTruth(bool Condition, const QString& Message) {
    TSystemLog::Truth(Condition, Message);
}
inline QString IfThenText(bool Condition, const QString& A, const QString& B) {
    return Condition ? A : B;
}
