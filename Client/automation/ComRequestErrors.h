#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The numbered errors that automation requests answer with: one table of (code, message) for the
// whole program. Each unit of request topics enters its rows from its registration function
// (RegisterComRequestTopics); the messages are resource texts of the group "API", so the localizer
// translates them like every other message of the program.
struct TComRequestError {
    int Code = 0;
    QString Message;    // the text with "%s" where the arguments go
    bool Fixed = false; // written as it stands, not a resource text
};

// The messages of the request frame itself.
namespace comerr {
inline constexpr int ObjectNotFound = 2;
inline constexpr int AttributeMissing = 3;
inline constexpr int BadValue = 4;
// A request name that no topic serves: nothing ran, and the caller must not read an older answer.
inline constexpr int UnknownRequest = 7;
inline constexpr int BadClass = 109;
// A call the connection has no permission for (the application itself is in order): refused with a
// code of its own, never as code 0 that a client would read as success.
inline constexpr int CallNotPermitted = 1020;
// A writing request while another session (the window's editor, another client's dialog) holds the
// catalogue's edit block: its changes would join that block and go with its Cancel, so nothing is
// done and the client may ask again.
inline constexpr int CatalogueBusy = 1021;
// The database did not answer a read of the request (another program holds the file, a refused
// statement): nothing is known of the objects asked for, so no "does not exist" is answered, and the
// client may ask again. A lost connection answers the connection's state error 1 instead.
inline constexpr int DatabaseUnavailable = 1022;
inline constexpr int ConnectionFailed = 1;
inline constexpr int BadType = 333;

inline constexpr const char* kObjectNotFound = "Объект класса \"%s\" с идентификатором \"%s\" не существует";
inline constexpr const char* kAttributeMissing = "%s. Отсутствует атрибут \"%s\"";
inline constexpr const char* kBadValue = "%s. \"%s\" - недопустимое значение атрибута \"%s\"";
inline constexpr const char* kUnknownRequest = "Запрос \"%s\" не поддерживается.";
inline constexpr const char* kClassNotAllowed = "\"%s\" недопустимое имя класса.";
inline constexpr const char* kClassUnknown = "Класс \"%s\" не существует.";
inline constexpr const char* kCallNotPermitted =
    "Вызов не разрешен: подключение не открыто ключом доступа для вызовов этого вида.";
inline constexpr const char* kCatalogueBusy =
    "Каталог редактируется в другом сеансе: запрос не выполнен, повторите его позже.";
inline constexpr const char* kDatabaseLocked =
    "База данных занята другой программой: запрос не выполнен, повторите его позже.";
inline constexpr const char* kDatabaseRefused = "База данных не выполнила запрос: данные не прочитаны.";
inline constexpr const char* kConnectionFailed = "Ошибка соединения с базой данных.";
// A fixed text: never translated.
inline constexpr const char* kBadType = "Недопустимый тип!";
} // namespace comerr

// Adds rows to the table and registers their messages (unless Fixed) as resource texts of the group
// "API". A row
// whose code and message are already there is not added again, so registering twice is harmless.
void AddComRequestErrors(const std::vector<TComRequestError>& rows);
// The rows of the frame (codes 2, 3, 4, 7, 109, 333, the gate's 1020, the busy catalogue's 1021, the
// database's 1022 and 1).
void RegisterComRequestFrameErrors();
// Every row in the order of adding.
const std::vector<TComRequestError>& ComRequestErrors();

// The most characters of a caller's text that an error message repeats.
inline constexpr int kMaxEchoed = 200;
// The text as a message repeats it: at most kMaxEchoed characters, a longer one cut and ended with "…".
QString EchoedText(const QString& text);

// The message translated by the localizer, each "%s" replaced by the next argument in order
// (FillPercentS); arguments are inserted as they stand (cut by EchoedText, so that a huge value sent
// by a caller does not come back in the answer) and never read as formats themselves.
QString FormatComRequestError(const QString& message, const QStringList& args = {});
