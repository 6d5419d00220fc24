#pragma once

#include <QString>

class QFileDevice;

// Why a file could not be opened, read or written, in the program's words: the system's reason comes in
// English, so the cases a user meets are named (no room left on the disk, no right to the file, a disk
// that may only be read, a file or folder that is not there), the rest by what failed (opening, reading,
// writing). For the message that names the file.
QString FileFailureReason(const QFileDevice& file);
