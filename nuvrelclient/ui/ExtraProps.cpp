/*
 * Reads, writes and updates the text file that lists the transferable properties. Reading runs
 * from ReadLines to ParseRecords, writing from RecordLines to WriteLines, so the four-line record
 * layout is known only to the two middle steps and NextAttrIdx. CheckExtraPropFile decides by file
 * times whether the template is copied, merged or ignored. The checking and merging calls log
 * their failures and return, while reading and writing raise to the caller.
 */
#include "nuvrelclient/ui/ExtraProps.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextFiles.h"
#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString quoted(const QString& text) {
    return '"' + text + '"';
}

// A list file is a handful of short records; anything far larger is not one.
constexpr qint64 MaxListFileSize = 4 * 1024 * 1024;

} // namespace

QString TExtraProps::GetActualFileName() {
    return GetLogFolder() + FileName;
}

QString TExtraProps::GetExamplFileName() {
    const QString folder = QFileInfo(GetLibraryFileName()).absolutePath();
    const QString found = platform::resolvePathIgnoringCase(folder, QStringLiteral("templates/") + FileName);
    // When nothing is found the plain path is returned all the same; CheckExtraPropFile then sees
    // that no such file exists and does nothing.
    return found.isEmpty() ? folder + QStringLiteral("/templates/") + FileName : found;
}

QStringList TExtraProps::ReadLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseAbort(QStringLiteral("Cannot open file ") + quoted(fileName) + QStringLiteral(". ") +
                   file.errorString());
    // Tested before readAll(), so an oversized file is not pulled into memory. A file of exactly
    // 4194304 bytes still passes.
    if (file.size() > MaxListFileSize)
        RaiseAbort(QStringLiteral("File ") + quoted(fileName) + QStringLiteral(" is too large"));
    return SplitTextLines(DecodeTextBytes(file.readAll()));
}

int TExtraProps::NextAttrIdx(const QStringList& lines, int index) {
    // For the lines "Mass", "m", "1", "" and index 0 the empty line is at 3 and the result is 4,
    // the start of the next record. The search begins at the record's own first line, so its name
    // and attribute name must not be empty.
    for (int i = std::max(0, index); i < lines.size(); ++i)
        if (lines[i].isEmpty())
            return i + 1;
    LogFatalTo(
        QStringLiteral("List index out of bounds (%1) in TfrmExtraProps.NextAttrIdx").arg(lines.size()));
    return int(lines.size());
}

void TExtraProps::ParseRecords(const QStringList& lines, QList<TExtraPropRecord>& records, bool strict) {
    int i = 0;
    while (i < lines.size()) {
        // With five lines the first record takes 0 to 3 and one line is left over: strict raises
        // here, otherwise the leftover is ignored.
        if (lines.size() - i < 4) {
            if (strict)
                RaiseAbort(QStringLiteral("Wrong extra props file structure"));
            return;
        }
        // Anything but exactly "1" counts as not ticked.
        records.append({lines[i], lines[i + 1], lines[i + 2] == QStringLiteral("1")});
        // Extra lines before the empty one are skipped. The result is always beyond i, so the loop
        // ends even when no empty line follows.
        i = NextAttrIdx(lines, i);
    }
}

QStringList TExtraProps::RecordLines(const QList<TExtraPropRecord>& records) {
    QStringList lines;
    for (const TExtraPropRecord& r : records)
        lines << r.Name << r.AttrName << (r.Checked ? QStringLiteral("1") : QStringLiteral("0")) << QString();
    return lines;
}

void TExtraProps::WriteLines(const QString& fileName, const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    // The steps run in this order and stop at the first failure; without commit() the temporary
    // file is dropped and the old list stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(Utf16LEMark, 2) != 2 ||
        file.write(EncodeUtf16LE(text)) < 0 || !file.flush() || !file.commit())
        RaiseAbort(QStringLiteral("Cannot write file ") + quoted(fileName) + QStringLiteral(". ") +
                   file.errorString());
}

void TExtraProps::CheckExtraPropFile() {
    CheckExtraPropFile(GetActualFileName(), GetExamplFileName());
}

void TExtraProps::CheckExtraPropFile(const QString& listFile, const QString& templateFile) {
    try {
        const QFileInfo templ(templateFile);
        if (!templ.isFile())
            return;
        const QFileInfo list(listFile);
        if (!list.exists()) {
            QDir().mkpath(list.absolutePath());
            if (!QFile::copy(templateFile, listFile))
                RaiseAbort(QStringLiteral("Can't copy etalon file from ") + quoted(templateFile) +
                           QStringLiteral(" to ") + quoted(listFile));
            return;
        }
        // A list as old as the template or newer is left alone, which also makes a list just
        // rewritten by the merge skip the next check.
        if (templ.lastModified() > list.lastModified())
            SyncExtraPropFiles(listFile, templateFile);
    } catch (const std::exception& e) {
        LogFatalTo(ExceptionMessage(e) + QStringLiteral(" in TExtraProps.CheckExtraPropFile"));
    }
}

void TExtraProps::SyncExtraPropFiles(const QString& listFile, const QString& templateFile) {
    try {
        // These checks raise into the catch below, so a missing file is logged and the caller
        // carries on.
        if (!QFileInfo(listFile).isFile())
            RaiseAbort(QStringLiteral("File ") + quoted(listFile) + QStringLiteral(" not found"));
        if (!QFileInfo(templateFile).isFile())
            RaiseAbort(QStringLiteral("Etalon file ") + quoted(templateFile) + QStringLiteral(" not found"));
        QStringList lines = ReadLines(listFile);
        QList<TExtraPropRecord> own, templ, added;
        ParseRecords(lines, own, false);
        ParseRecords(ReadLines(templateFile), templ, false);
        for (const TExtraPropRecord& t : std::as_const(templ)) {
            const auto same = [&](const TExtraPropRecord& r) {
                return r.Name.compare(t.Name, Qt::CaseInsensitive) == 0;
            };
            // Only the name decides. If the user has "Mass" and the template "mass" and "Length",
            // just "Length" is added, with the template's tick; the user's attribute and tick for
            // "Mass" stay.
            if (std::none_of(own.cbegin(), own.cend(), same))
                added.append(t);
        }
        // The user's lines stay as they are; the new records follow them.
        if (!added.isEmpty())
            WriteLines(listFile, lines + RecordLines(added));
    } catch (const std::exception& e) {
        LogFatalTo(ExceptionMessage(e) + QStringLiteral(" in TExtraProps.SyncExtraPropFiles"));
    }
}

void TExtraProps::GetExportAttrs(QStringList& list) {
    GetExportAttrs(list, GetActualFileName());
}

void TExtraProps::GetExportAttrs(QStringList& list, const QString& listFile) {
    QList<TExtraPropRecord> records;
    // Reading comes first, so a failure raises before the caller's list is changed.
    ParseRecords(ReadLines(listFile), records, false);
    for (const TExtraPropRecord& r : std::as_const(records))
        if (r.Checked)
            list << r.Name << r.AttrName;
}
