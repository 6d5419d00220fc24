#pragma once

#include <QString>
#include <QStringList>

// The errors file of an unattended run. Its name comes from the command line, where a slip (the
// catalogue's own file, config.xml, a file the user keeps, a folder) must never cost that file: the
// program writes or deletes only a file that does not exist yet, an empty one (as a temporary-name
// tool makes it), or one an earlier run wrote. Every errors file the program writes starts with the
// line kErrorsFileMark, which is how an earlier one is known.
inline const QString kErrorsFileMark = QStringLiteral("Vodudorud: файл ошибок обновления каталога");

// The database files a connection string names on this machine: the SQLite file, or the file part of
// a Firebird location ("host/port:/path/catalogue.fdb", "/path/catalogue.fdb"). Empty for the others.
QStringList CatalogueFilesOf(const QString& connectionString);

// Why the file may not serve as the errors file, as the terminal shows it; empty when it may. The
// catalogue files of the connection string and config.xml are refused even while they do not exist.
QString ErrorsFileRefusal(const QString& fileName, const QString& connectionString = {});

// Writes the mark and the text, with a line end, as the whole content of the errors file; false when
// the file is refused or cannot be written (the exit code still tells the caller).
bool WriteErrorsFile(const QString& fileName, const QString& text);
// Deletes an earlier errors file; anything else of that name stays.
bool RemoveErrorsFile(const QString& fileName);
