#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <stdexcept>

namespace automation {

// Result codes in the form automation clients test for: 0 is success, negative numbers are failures.
// The numbers are those the callers' error paths already know (an absent class, an unknown member...).
using HResult = qint32;

namespace hr {
constexpr HResult Ok = 0;
constexpr HResult False = 1;
constexpr HResult NotImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult NoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult InvalidPointer = static_cast<HResult>(0x80004003u);
constexpr HResult Fail = static_cast<HResult>(0x80004005u);
constexpr HResult Unexpected = static_cast<HResult>(0x8000FFFFu);
constexpr HResult AccessDenied = static_cast<HResult>(0x80070005u);
constexpr HResult InvalidArgument = static_cast<HResult>(0x80070057u);
constexpr HResult ModuleNotFound = static_cast<HResult>(0x8007007Eu);
constexpr HResult ProcedureNotFound = static_cast<HResult>(0x8007007Fu);
constexpr HResult RpcServerUnavailable = static_cast<HResult>(0x800706BAu);
constexpr HResult MemberNotFound = static_cast<HResult>(0x80020003u);
constexpr HResult TypeMismatch = static_cast<HResult>(0x80020005u);
constexpr HResult UnknownName = static_cast<HResult>(0x80020006u);
constexpr HResult Exception = static_cast<HResult>(0x80020009u);
constexpr HResult BadIndex = static_cast<HResult>(0x8002000Bu);
constexpr HResult BadParamCount = static_cast<HResult>(0x8002000Eu);
constexpr HResult NoAggregation = static_cast<HResult>(0x80040110u);
constexpr HResult ClassNotRegistered = static_cast<HResult>(0x80040154u);
constexpr HResult InvalidClassString = static_cast<HResult>(0x800401F3u);
constexpr HResult ServerExecFailure = static_cast<HResult>(0x80080005u);
} // namespace hr

inline bool succeeded(HResult r) {
    return r >= 0;
}
inline bool failed(HResult r) {
    return r < 0;
}

// The system's text for a code, as a user would read it; "Ошибка 0x...." for codes it does not know.
QString systemMessage(HResult code);

// A failure with its code and text, as a call reports it.
struct ErrorInfo {
    HResult code = hr::Ok;
    QString message;
    QString source;
};

// The exception that carries a result code inside a deliverable; at the automation boundary it becomes
// the call's code and message again.
class Error : public std::runtime_error {
public:
    explicit Error(HResult code, const QString& message = {}, const QString& source = {});
    explicit Error(const ErrorInfo& info);
    ~Error() override;

    HResult code() const { return code_; }
    const QString& message() const { return message_; }
    const QString& source() const { return source_; }
    ErrorInfo info() const { return {code_, message_, source_}; }

private:
    HResult code_;
    QString message_;
    QString source_;
};

// Throws Error(code, message) when code is a failure; message defaults to systemMessage(code).
void check(HResult code, const QString& message = {});
void check(HResult code, const ErrorInfo& info);

// Inside a catch block: the code and text of the exception being handled (Error keeps its code,
// other exceptions become hr::Exception with their text). Also stored as the thread's error info.
ErrorInfo currentExceptionInfo();
// Inside a catch block: records currentExceptionInfo() as the thread's error info and returns its code,
// so early-bound methods can end with `catch (...) { return automation::failFromException(); }`.
HResult failFromException();
// The same for calls that report through an ErrorInfo: also fills *error (when given) with it.
HResult failFromException(ErrorInfo* error);

// The thread's last error info (set by methods that return a failure code), for callers that want the
// text behind a code. take... clears it.
void setErrorInfo(const ErrorInfo& info);
ErrorInfo takeErrorInfo();
// Sets the thread's error info and returns its code.
HResult fail(HResult code, const QString& message = {});
// Fills *error (when given) with the code and the text (systemMessage(code) when empty); returns the code.
HResult report(ErrorInfo* error, HResult code, const QString& message = {});

} // namespace automation
