/*
 * Carries a failure between three forms: a result code, a thrown Error, and a record kept per
 * thread for callers that see only the code. check() turns a failing code into an exception;
 * currentExceptionInfo() turns the exception being handled back into a code with text and stores
 * it in the record, and both failFromException() overloads go through it. An empty text is filled
 * from systemMessage() in Error, fail() and report().
 */
#include "platform/automation/Result.h"

#include <exception>

namespace automation {

namespace {
// Nothing here clears it on success, so it tells something only right after a failing call on the
// same thread.
thread_local ErrorInfo threadError;
}

QString systemMessage(HResult code) {
    switch (code) {
    case hr::Ok:
        return QStringLiteral("Операция успешно завершена.");
    case hr::False:
        return QStringLiteral("Операция завершена с результатом «ложь».");
    case hr::NotImplemented:
        return QStringLiteral("Не реализовано");
    case hr::NoInterface:
        return QStringLiteral("Интерфейс не поддерживается");
    case hr::InvalidPointer:
        return QStringLiteral("Недопустимый указатель");
    case hr::Fail:
        return QStringLiteral("Неопознанная ошибка");
    case hr::Unexpected:
        return QStringLiteral("Катастрофический сбой");
    case hr::AccessDenied:
        return QStringLiteral("Отказано в доступе.");
    case hr::InvalidArgument:
        return QStringLiteral("Параметр задан неверно.");
    case hr::ModuleNotFound:
        return QStringLiteral("Не найден указанный модуль.");
    case hr::ProcedureNotFound:
        return QStringLiteral("Не найдена указанная процедура.");
    case hr::RpcServerUnavailable:
        return QStringLiteral("Сервер RPC недоступен.");
    case hr::MemberNotFound:
        return QStringLiteral("Член группы не найден.");
    case hr::TypeMismatch:
        return QStringLiteral("Несоответствие типа.");
    case hr::UnknownName:
        return QStringLiteral("Неизвестное имя.");
    case hr::Exception:
        return QStringLiteral("Исключение.");
    case hr::BadIndex:
        return QStringLiteral("Недопустимый индекс.");
    case hr::BadParamCount:
        return QStringLiteral("Недопустимое число параметров.");
    case hr::NoAggregation:
        return QStringLiteral("Класс не поддерживает статическое вложение");
    case hr::ClassNotRegistered:
        return QStringLiteral("Класс не зарегистрирован");
    case hr::InvalidClassString:
        return QStringLiteral("Недопустимая строка с указанием класса");
    case hr::ServerExecFailure:
        return QStringLiteral("Ошибка при выполнении сервера");
    default:
        // The unsigned cast gives the 32-bit pattern of a negative code, and the padding keeps
        // eight digits: 5 reads 0x00000005.
        return QStringLiteral("Ошибка 0x%1")
            .arg(QString::number(quint32(code), 16).toUpper().rightJustified(8, '0'));
    }
}

Error::Error(HResult code, const QString& message, const QString& source)
    : std::runtime_error(message.isEmpty() ? systemMessage(code).toStdString() : message.toStdString()),
      code_(code), message_(message.isEmpty() ? systemMessage(code) : message), source_(source) {}

Error::Error(const ErrorInfo& info) : Error(info.code, info.message, info.source) {}

Error::~Error() = default;

void check(HResult code, const QString& message) {
    if (failed(code))
        throw Error(code, message);
}

// info.code is ignored: the exception carries the code argument, and info gives only the text and
// source.
void check(HResult code, const ErrorInfo& info) {
    if (failed(code))
        throw Error(code, info.message, info.source);
}

ErrorInfo currentExceptionInfo() {
    ErrorInfo info;
    try {
        // Rethrowing needs an exception being handled; outside a catch block this ends the
        // program. Error is caught first because it is itself a std::exception and would otherwise
        // lose its code and source.
        throw;
    } catch (const Error& e) {
        info = e.info();
    } catch (const std::exception& e) {
        info = {hr::Exception, QString::fromUtf8(e.what()), {}};
    } catch (...) {
        info = {hr::Fail, systemMessage(hr::Fail), {}};
    }
    // An Error can be built with a success code, such as hr::False; it is reported as hr::Fail,
    // its text kept, so that a caller testing failed() does not take it for success.
    if (!failed(info.code))
        info.code = hr::Fail;
    threadError = info;
    return info;
}

HResult failFromException() {
    return currentExceptionInfo().code;
}

HResult failFromException(ErrorInfo* error) {
    const ErrorInfo info = currentExceptionInfo();
    if (error)
        *error = info;
    return info.code;
}

void setErrorInfo(const ErrorInfo& info) {
    threadError = info;
}

ErrorInfo takeErrorInfo() {
    ErrorInfo info = threadError;
    threadError = {};
    return info;
}

// Unlike fail(), this leaves the thread's record untouched.
HResult report(ErrorInfo* error, HResult code, const QString& message) {
    if (error)
        *error = {code, message.isEmpty() ? systemMessage(code) : message, {}};
    return code;
}

HResult fail(HResult code, const QString& message) {
    threadError = {code, message.isEmpty() ? systemMessage(code) : message, {}};
    return code;
}

} // namespace automation
