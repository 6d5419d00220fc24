#pragma once

#include <QString>

// The service requests: "FileVersion" (the program's version), "TaskInfo" (version, program file,
// title and the catalogue's connection, its passwords masked) and "AvClasses" (read or restrict the
// object kinds the connection's pickers offer).

// A version text split at its points: Major, Minor and Release are the texts before the first three
// points, Build the rest. Where no point is left a part stays empty and the remainder goes on whole,
// so "?" gives Build "?" and "4.2" gives Major "4" and Build "2".
struct TFileVersionParts {
    QString Major, Minor, Release, Build;
};
TFileVersionParts SplitFileVersion(const QString& version);

// The version written into the program at build time ("?" when the build wrote none).
QString ProgramFileVersion();

// Registers the three topics (called from RegisterComRequestTopics).
void RegisterComRequestMisc();
