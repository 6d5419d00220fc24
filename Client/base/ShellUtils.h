#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

// Raised when the shell cannot start a document; the text is the user's message.
class EShellExecuteError : public std::runtime_error {
public:
    EShellExecuteError(int code, const QString& text)
        : std::runtime_error(text.toStdString()), code_(code), text_(text) {}
    int Code() const { return code_; }
    const QString& Text() const { return text_; }

private:
    int code_;
    QString text_;
};

// Starts the file (or URL) with the desktop handler, or, with parameters, runs it as a program with
// those arguments. With a working folder the file is a bare name found in that folder only and
// started there (platform::shellOpenIn). Raises EShellExecuteError with the Russian text of the
// failure and the file's path (ShellFailureText); a desktop handler that fails only after the call
// returned is shown to the user with ShowError in the same words.
void ShellExecuteFile(const QString& file, const QString& parameters = {}, const QString& verb = "open",
                      const QString& workDir = {});
// The message of a shell result of 32 or below.
QString ShellErrorText(int code);
// The user's message of a file or address that could not be opened: the reason, then the path.
QString ShellFailureText(int code, const QString& file);

// Name formats of the extended user-name query.
enum { NameSamCompatible = 2, NameDisplay = 3 };
QString GetUserNameEx(int format);
// "computer\login": a local account is qualified by its machine.
QString GetUserNameText();
QString GetUserDisplayName();
// At most 16 characters.
QString GetComputerNameText();

// Folder path with the subfolder (written with "\" or "/"); created with its parents.
bool GetAppDataFolder(const QString& subfolder, QString& path);
bool GetSharedDataFolder(const QString& subfolder, QString& path);

void CopyTextToClipboard(const QString& text);

// "V" and the GUID's 32 hexadecimal digits, without braces and dashes.
QString StripGUIDName(const QString& guidText);
QString CreateGUIDName();

inline int IfThenInt(bool flag, int a, int b) {
    return flag ? a : b;
}
inline QString IfThenStr(bool flag, const QString& a, const QString& b) {
    return flag ? a : b;
}
template <typename T> T* IfThenPtr(bool flag, T* a, T* b) {
    return flag ? a : b;
}
int VarToIntDef(const QVariant& value, int defaultValue);

namespace osys {
class Object;
namespace persist {
class Persistence;
}
} // namespace osys

// The business object of a database identity written as decimal text, or none. With a class index
// (position in the model's class order) other than 0 the object must be of exactly that class. An
// object already in memory is answered from there; otherwise it is fetched. Texts that are no
// positive decimal number give none without touching the database; a read the database turned down
// raises its platform::sql::SqlError, any other failure gives none.
osys::Object* GetObjectByID(osys::persist::Persistence& system, const QString& idText, int classIndex = 0);
osys::Object* GetObjectByIntID(osys::persist::Persistence& system, qint64 id, int classIndex = 0);

// Read-only edits take their parent's colour and drop out of the tab order.
void SetEditEditable(QWidget* edit, bool editable);
// An edit with the parent's colour shows its parent's background (read-only edits); without, its own.
void SetParentColor(QWidget* edit, bool parentColor);
void ApplyToTextEdits(std::initializer_list<QWidget*> edits, bool editable);
// OK enabled exactly when something changed; the other button reads "О&тмена" or "&Закрыть".
void UpdateCloseCancelButton(bool changed, QAbstractButton* okButton, QAbstractButton* otherButton);
// True when the text without leading and trailing blanks is minimum..maximum characters long; when
// not and report is set, the error is shown through the dialog service.
bool CheckTextLength(const QString& text, int minimum, int maximum, bool report);
