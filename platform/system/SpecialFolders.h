#pragma once

#include <QString>

namespace platform {

// Folders the programs name by their Windows kinds. On this platform:
//   RoamingAppData, LocalAppData -> the XDG data home (~/.local/share)
//   SharedAppData                -> the data home as well: settings that the original kept in a folder
//                                   shared by all users are private to each user here
//   Documents                    -> the user's documents folder
//   Temp                         -> the temporary folder
enum class SpecialFolder { RoamingAppData, LocalAppData, SharedAppData, Documents, Temp };

// The folder of that kind, with a trailing "/"; empty when the system cannot tell.
QString specialFolderPath(SpecialFolder kind);

// Appends a sub-path written with "\" or "/" to base and resolves each component without regard to
// letter case: an existing entry of any spelling is reused; a new one takes the canonical spelling of
// the names the documents spell in several ways ("VODUDORUD" and "Vodudorud" are one folder).
// A trailing separator of sub is kept.
QString resolvePathIgnoringCase(const QString& base, const QString& sub);

// The canonical spelling of a folder name that the programs write in more than one way.
QString canonicalFolderName(const QString& name);

// Full path of `name` inside `dir`, found without regard to letter case; empty when there is none.
QString findFileIgnoringCase(const QString& dir, const QString& name);

// The folder of that kind joined with the subfolder; creates it and its parents (mode 0700 for the
// folders this call creates) and answers whether that worked. path is empty when the kind is unknown.
bool getSpecialFolder(SpecialFolder kind, const QString& subfolder, QString& path);

} // namespace platform
