#pragma once

#include <QString>

// The service requests: "FileVersion" (the program's version), "TaskInfo" (version, program file,
// title and the catalogue's connection, its passwords masked) and "AvClasses" (read or restrict the
// object kinds the connection's pickers offer), and the pickers "SelectCoating" (a coating
// assignment at a location, or chosen in the coatings window), "Selected" (a favourites entry chosen)
// and "AddToSelected" (a location put into the favourites). A picker whose slot of the
// window-services table is empty answers 1010 "Not implemented".

namespace misc {
inline constexpr int Duplicate = 5;
inline constexpr const char* kDuplicate = "Дубликаты недопустимы.";
inline constexpr int CoatingNotFound = 114;
inline constexpr const char* kCoatingNotFound = "Объект не найден";
} // namespace misc

// A version text split at its points: Major, Minor and Release are the texts before the first three
// points, Build the rest. Where no point is left a part stays empty and the remainder goes on whole,
// so "?" gives Build "?" and "4.2" gives Major "4" and Build "2".
struct TFileVersionParts {
    QString Major, Minor, Release, Build;
};
TFileVersionParts SplitFileVersion(const QString& version);

// The version written into the program at build time ("?" when the build wrote none).
QString ProgramFileVersion();

// Registers the six topics and their error rows (called from RegisterComRequestTopics).
void RegisterComRequestMisc();
