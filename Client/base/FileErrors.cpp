/*
 * Turns a file device's failure into a Russian phrase in two passes: first by matching its error
 * text against the system's text for known error numbers, then, when none matches, by the device's
 * own error category.
 */
#include "Client/base/FileErrors.h"

#include <QFileDevice>
#include <QtGlobal>

#include <cerrno>

QString FileFailureReason(const QFileDevice& file) {
    // Qt's file engine words a failure as the system's text of its error number: the number is known again
    // by that text.
    struct Known {
        int code;
        const char* words;
    };
    static const Known known[] = {
        {ENOSPC, "на диске нет места"},
        {EFBIG, "на диске нет места"},
        {EDQUOT, "на диске нет места"},
        {EACCES, "нет прав доступа к файлу"},
        {EPERM, "нет прав доступа к файлу"},
        {EROFS, "диск доступен только для чтения"},
        {ENOENT, "файл или папка не найдены"},
        {ENOTDIR, "файл или папка не найдены"},
        {EISDIR, "по этому пути находится папка"},
        {EIO, "ошибка ввода-вывода диска"},
    };
    const QString text = file.errorString();
    // The comparison is exact, so a text worded any other way falls through to the switch below.
    for (const Known& k : known)
        if (text == qt_error_string(k.code))
            return QString::fromUtf8(k.words);
    // Coarser than the table: a device that reports an open error, or no error, gets the default
    // phrase.
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет прав доступа к файлу");
    case QFileDevice::ResizeError:
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
    case QFileDevice::RemoveError:
        return QStringLiteral("файл не удалось заменить");
    default:
        return QStringLiteral("файл не открывается");
    }
}
