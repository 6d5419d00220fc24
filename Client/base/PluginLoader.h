#pragma once

#include <QString>

// The program's one loader of plug-in libraries: shared libraries bound by their exported names.
// They load only from a folder of the program, by bare file name: a name holding "/", "\" or ".."
// (or a control character) is refused, so a setting or a file can never point the program at a
// library elsewhere. The name is looked up ignoring letter case, because settings written for the
// original program spell library names as they please ("LIBTEST.SO" finds "libtest.so").
//
//     const int handle = LoadPlugin(PluginFolder("Legacy_data"), fileName);  // 0: refused or failed
//     auto open = reinterpret_cast<Fn>(PluginSymbol(handle, "ExecuteCommand")); // null when missing
//     UnloadPlugin(handle);
//
// Handles are small positive numbers (the model keeps them in an Integer member), never addresses.

// The folder `name` beside the program's executable, with a trailing "/".
QString PluginFolder(const QString& name);
// The program's own plug-ins (the About box, the outside description editor) stand in this folder.
inline constexpr const char* kProgramPluginFolder = "plugins";

// Whether the text is a bare file name a plug-in may have.
bool IsBarePluginName(const QString& fileName);

// The full path of the file in `folder` whose name equals `fileName` ignoring case (the exact spelling
// first); empty when the name is not bare or no such file exists.
QString ResolvePluginFile(const QString& folder, const QString& fileName);

// Loads the library; answers its handle, 0 when the name is refused or loading fails. The reason is
// traced and, when `error` is given, put there.
int LoadPlugin(const QString& folder, const QString& fileName, QString* error = nullptr);
// The exported symbol of a loaded library; null when the handle is unknown or the symbol missing.
void* PluginSymbol(int handle, const char* name);
// Frees the library; an unknown handle (or 0) does nothing.
void UnloadPlugin(int handle);
// Whether the handle names a loaded library.
bool IsPluginLoaded(int handle);
