#pragma once

#include <QString>

namespace platform {

// Passwords and other secrets of the programs, kept out of their settings files: in the desktop keyring
// when one runs, otherwise in a file only the user can read (mode 0600 in a 0700 folder under the XDG
// data home). Each secret is found by a service name and a key.
namespace secrets {

enum class Backend {
    Automatic, // the keyring, or the private file when no keyring service answers
    Keyring,
    File,
};

enum class Status { Found, Missing, Failed };

// Tests and headless runs choose the file, so that no test touches the developer's keyring.
void setBackend(Backend backend);
Backend backend();

// Full path of the private file.
QString fallbackFilePath();

// Found with the value; Missing when nothing is stored under the key; Failed with error set.
Status read(const QString& service, const QString& key, QString& value, QString* error = nullptr);
bool write(const QString& service, const QString& key, const QString& value, QString* error = nullptr);
// True also when there was nothing to remove.
bool remove(const QString& service, const QString& key, QString* error = nullptr);

} // namespace secrets
} // namespace platform
