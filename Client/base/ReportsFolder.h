#pragma once

#include <QByteArray>
#include <QString>

// The folder the program's reports (the object information, the data doctor's findings) are written
// to before the desktop opens them: "VodudorudReports" in the user's private runtime folder, or in the
// user's cache folder where there is none. The folder is this user's alone (0700) and every report is
// a new file of its own (0600) under a new GUID name, so no other user can plant or replace a report.

// The folder's path with a trailing "/", made when missing; empty when it cannot be made or is not a
// folder of this user (a link, another owner).
QString ReportsFolder();

// Writes the bytes to a new file "TMP<GUID name><suffix>" in the folder (suffix like ".html"). The file
// is created exclusively (an existing entry or link of that name is never followed nor overwritten);
// on any failure nothing is left behind and error holds the user's message. Answers the path, empty
// on failure.
QString WriteReportFile(const QString& suffix, const QByteArray& data, QString* error = nullptr);

// The same under the given bare name: fails, leaving the entry alone, when anything of that name (a
// file, a folder, a link) is already there.
QString WriteReportFileAs(const QString& name, const QByteArray& data, QString* error = nullptr);

// Whether the name is one WriteReportFile gives.
bool IsReportFileName(const QString& name);

// Removes the reports this program wrote (regular files named as WriteReportFile names them), then
// the folder when it is empty. Links and other entries stay; failures are ignored.
void ClearReportsFolder();
