#pragma once

#include <QString>

// Where the library is installed. Folder texts end with a separator.

// The full path of the library file itself.
QString GetLibraryFileName();
// The machine registry value "path" of "Software\Vornik\Nuvrel". When it is missing a FATAL line
// "Can't get install dir!" is logged and the answer is the root folder "/".
QString GetInstallDir();
