/*
 * Gives the program's windows shared helpers for launching files, naming the user and computer,
 * converting values, finding stored objects and switching edits between editable and read-only.
 * The narrow functions lead into general ones: an integer identity is looked up as text, and a
 * list of edits is handled one by one down to the palette change. Failures come back in different
 * ways: a launch raises an exception, while conversions and lookups mostly answer with a default,
 * an empty text or null. No function here keeps state between calls.
 */
#include "Client/base/ShellUtils.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/ShellOpen.h"
#include "platform/system/SpecialFolders.h"
#include "platform/system/SystemInfo.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUuid>
#include <limits>

QString ShellErrorText(int code) {
    // The four texts of the program's own pass through the localizer; the others are system texts.
    switch (code) {
    case platform::shell::FileNotFound:
        return "Не удается найти указанный файл.";
    case platform::shell::PathNotFound:
        return "Системе не удается найти указанный путь.";
    case platform::shell::BadFormat:
        return "Была сделана попытка загрузить программу, имеющую неверный формат.";
    case platform::shell::AccessDenied:
        return LocalizeString("Отказано в доступе.");
    case platform::shell::OutOfMemory:
        return LocalizeString("Не хватает памяти для завершения операции");
    case platform::shell::NoAssociation:
        return LocalizeString("Нет приложения, ассоциированного с данным типом файлов.");
    case platform::shell::DllNotFound:
        return LocalizeString("Требуемая DLL не найдена.");
    // An unlisted code gives an empty text, so ShellFailureText then has only the path below an
    // empty first line.
    default:
        return {};
    }
}

QString ShellFailureText(int code, const QString& file) {
    return ShellErrorText(code) + QLatin1Char('\n') + QDir::toNativeSeparators(file);
}

void ShellExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                      const QString& workDir) {
    const QStringList arguments = platform::splitArguments(parameters);
    // Used in messages only; the launch gets file and workDir separately. "a.txt" with the folder
    // "C:/Docs" is shown as "C:/Docs/a.txt", with the separators made native later.
    const QString shown = workDir.isEmpty() ? file : QDir(workDir).filePath(file);
    // A desktop handler that fails after the program went on: the user hears of it all the same.
    const auto late = [shown](int result) { ShowError(ShellFailureText(result, shown)); };
    // late may run after this function has returned, so it holds its own copy of the path and
    // shows the message, there being no caller left to catch an exception.
    const int result = workDir.isEmpty() ? platform::shellOpen(file, arguments, verb, late)
                                         : platform::shellOpenIn(workDir, file, arguments, verb, late);
    // 32 still counts as a failure; 33 is the first result that passes.
    if (result <= 32)
        throw EShellExecuteError(result, ShellFailureText(result, shown));
}

QString GetUserNameEx(int format) {
    switch (format) {
    case NameSamCompatible: {
        const QString login = platform::loginName();
        // Without a login the answer is empty, not a bare "computer\".
        return login.isEmpty() ? QString() : platform::computerName() + "\\" + login;
    }
    case NameDisplay:
        return platform::userDisplayName();
    default:
        return {};
    }
}

QString GetUserNameText() {
    return GetUserNameEx(NameSamCompatible);
}
QString GetUserDisplayName() {
    return GetUserNameEx(NameDisplay);
}
// The cut applies here only; GetUserNameEx puts the uncut computer name before the login.
QString GetComputerNameText() {
    return platform::computerName().left(16);
}

bool GetAppDataFolder(const QString& subfolder, QString& path) {
    return platform::getSpecialFolder(platform::SpecialFolder::RoamingAppData, subfolder, path);
}

bool GetSharedDataFolder(const QString& subfolder, QString& path) {
    return platform::getSpecialFolder(platform::SpecialFolder::SharedAppData, subfolder, path);
}

void CopyTextToClipboard(const QString& text) {
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(text);
}

// The letter case is kept and the input is not checked: "{12ab-34}" becomes "V12ab34".
QString StripGUIDName(const QString& guidText) {
    QString s = guidText;
    s.remove('{').remove('}').remove('-');
    return "V" + s;
}

QString CreateGUIDName() {
    return StripGUIDName(QUuid::createUuid().toString().toUpper());
}

int VarToIntDef(const QVariant& value, int defaultValue) {
    if (!value.isValid() || value.isNull())
        return defaultValue;
    bool ok = false;
    int r = value.toInt(&ok);
    if (ok)
        return r;
    const QString s = value.toString().trimmed();
    r = s.toInt(&ok);
    if (ok)
        return r;
    // A whole number written as a real ("12.0") still converts; fractions do not silently truncate.
    const double d = s.toDouble(&ok);
    if (ok && d == static_cast<int>(d))
        return static_cast<int>(d);
    return defaultValue;
}

osys::Object* GetObjectByID(osys::persist::Persistence& system, const QString& idText, int classIndex) {
    bool ok = false;
    const qint64 id = idText.trimmed().toLongLong(&ok, 10);
    // Parsed as 64 bits so that a number too big for the 32-bit identity is seen and refused, not
    // wrapped: 2147483647 passes, 2147483648 gives null.
    if (!ok || id <= 0 || id > std::numeric_limits<qint32>::max())
        return nullptr;
    try {
        const auto& classes = system.space().model().classes();
        const osys::ClassInfo* exact = nullptr;
        if (classIndex != 0) {
            // With five classes the indexes 1 to 4 are accepted, and 5 or -1 gives null before any
            // lookup.
            if (classIndex < 0 || classIndex >= int(classes.size()))
                return nullptr;
            exact = classes[size_t(classIndex)];
        }
        osys::Object* o = system.space().findById(qint32(id));
        if (!o)
            o = exact ? nullptr : system.fetchId(qint32(id));
        // With a class asked for, the fetch is limited to that class. An object of another class
        // found in memory skips this fetch and is turned down below.
        if (!o && exact) {
            const osys::ObjectList found = system.fetchIds(exact, {qint32(id)});
            o = found.isEmpty() ? nullptr : found.at(0);
        }
        // Class pointers are compared for identity, so an object of a derived class does not match
        // either.
        if (!o || o->isDeleted() || (exact && o->classInfo() != exact))
            return nullptr;
        return o;
    } catch (const platform::sql::SqlError&) {
        throw; // a read the database turned down is no object that is not there
    } catch (const std::exception&) {
        return nullptr; // a class of no stored objects of its own (an abstract one)
    }
}

osys::Object* GetObjectByIntID(osys::persist::Persistence& system, qint64 id, int classIndex) {
    // Going through text applies the same range checks: -5 is parsed and then refused as not
    // positive.
    return GetObjectByID(system, QString::number(id), classIndex);
}

void SetEditEditable(QWidget* edit, bool editable) {
    if (!edit)
        return;
    if (auto* le = qobject_cast<QLineEdit*>(edit))
        le->setReadOnly(!editable);
    else if (auto* te = qobject_cast<QTextEdit*>(edit))
        te->setReadOnly(!editable);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(edit))
        pe->setReadOnly(!editable);
    SetParentColor(edit, !editable);
    // ClickFocus, not NoFocus, lets the user still click into a read-only edit to select and copy
    // its text.
    edit->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
}

void SetParentColor(QWidget* edit, bool parentColor) {
    if (!parentColor) {
        // An empty palette drops every colour set on the edit, not just the background, and the
        // inherited ones apply again.
        edit->setPalette(QPalette());
    } else if (edit->parentWidget()) {
        QPalette pal = edit->palette();
        // The colour is copied at this moment; if the parent's palette changes later, this must be
        // called again.
        pal.setColor(QPalette::Base, edit->parentWidget()->palette().color(QPalette::Window));
        edit->setPalette(pal);
    }
}

void ApplyToTextEdits(std::initializer_list<QWidget*> edits, bool editable) {
    // Null entries are allowed, since SetEditEditable skips them.
    for (QWidget* e : edits)
        SetEditEditable(e, editable);
}

void UpdateCloseCancelButton(bool changed, QAbstractButton* okButton, QAbstractButton* otherButton) {
    if (okButton)
        okButton->setEnabled(changed);
    if (otherButton)
        otherButton->setText(changed ? "О&тмена" : "&Закрыть");
}

bool CheckTextLength(const QString& text, int minimum, int maximum, bool report) {
    const qsizetype length = text.trimmed().size();
    // Both limits are inclusive: with 3 and 5, "  ab " counts as 2 and fails, while "abc" passes.
    const bool ok = length >= minimum && length <= maximum;
    if (!ok && report) {
        // The catalogue keys the text with its "%d" marks; a translation is filled in mark by mark,
        // never used as a format string.
        QString message = LocalizeString("Количество символов должно лежать в диапазоне %d - %d");
        // Each pass fills the first mark left, so a translation must keep the minimum before the
        // maximum; a missing mark is skipped. Limits 3 and 5 end the message with "3 - 5".
        for (int value : {minimum, maximum}) {
            const qsizetype at = message.indexOf("%d");
            if (at >= 0)
                message.replace(at, 2, QString::number(value));
        }
        ShowError(message);
    }
    return ok;
}
