#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The transferable properties: derived attributes of a part that the CAD system copies into properties
// of the inserted component. The list is a per-user text file (UTF-16LE with FF FE, CR LF) of records
// of four lines: the property's name, the attribute name, "1" when ticked else "0", an empty line.
struct TExtraPropRecord {
    QString Name;
    QString AttrName;
    bool Checked = false;
};

class TExtraProps {
public:
    static inline const QString FileName = QStringLiteral("extraprops.swp");

    // The user's list in the log folder.
    static QString GetActualFileName();
    // The template in the library folder's "templates" (folder and file found ignoring case).
    static QString GetExamplFileName();

    // Brings the list file up to date with the template: copies it when the list is missing, appends
    // the template's new records when the template is newer. Failures are logged.
    static void CheckExtraPropFile();
    static void CheckExtraPropFile(const QString& listFile, const QString& templateFile);
    // Appends the template's records whose names the list lacks (ignoring case); raises EAbort when
    // either file is missing or cannot be written.
    static void SyncExtraPropFiles(const QString& listFile, const QString& templateFile);
    // Appends name and attribute name of every ticked complete record, in file order. A missing or
    // unreadable file raises EAbort.
    static void GetExportAttrs(QStringList& list);
    static void GetExportAttrs(QStringList& list, const QString& listFile);

    // The index of the line after the first empty line from index on; the line count when there is
    // none (logged as fatal), so a reader never runs past the last line.
    static int NextAttrIdx(const QStringList& lines, int index);

    // The lines of a list file; raises EAbort when it cannot be read.
    static QStringList ReadLines(const QString& fileName);
    // The records of the lines. With complete set, a record without its empty fourth line raises
    // "Wrong extra props file structure" after the records before it were added; otherwise such a
    // record ends the reading quietly.
    static void ParseRecords(const QStringList& lines, QList<TExtraPropRecord>& records, bool strict);
    static QStringList RecordLines(const QList<TExtraPropRecord>& records);
    // Writes the lines (each ended by CR LF, after FF FE) through a temporary file that replaces the
    // file; raises EAbort on failure.
    static void WriteLines(const QString& fileName, const QStringList& lines);
};
