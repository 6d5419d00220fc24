#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform {

// Settings tree in the form the programs expect of a registry: keys with sub-keys and typed values,
// key and value names compared without regard to letter case (the stored spelling is the first one
// written). Each root is one file:
//   current user:  $VD_REGISTRY_USER/registry.ini, else <XDG config>/vornik-registry/registry.ini
//   local machine: $VD_REGISTRY_MACHINE/registry.ini, else /etc/vornik-registry/registry.ini
// Key paths use "\" or "/" as separators; leading and trailing separators are ignored.
// Every change is written at once (temporary file + rename, under a lock file), and reads notice
// changes made by other processes, so two programs can share one root.
enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryValueType { None, String, Integer, Binary };

class Registry {
public:
    // The process-wide store of a root.
    static Registry& root(RegistryRoot root);
    static QString defaultFilePath(RegistryRoot root);

    explicit Registry(const QString& filePath);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    QString filePath() const;

    bool keyExists(const QString& key) const;
    bool createKey(const QString& key);
    // Deletes the key with everything below it. False when it did not exist or cannot be written.
    bool deleteKey(const QString& key);
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;

    bool valueExists(const QString& key, const QString& name) const;
    RegistryValueType valueType(const QString& key, const QString& name) const;
    // Invalid QVariant when the value does not exist.
    QVariant value(const QString& key, const QString& name) const;
    QString readString(const QString& key, const QString& name, const QString& defaultValue = {}) const;
    // A string value that holds a decimal number is read as that number.
    qint64 readInteger(const QString& key, const QString& name, qint64 defaultValue = 0) const;
    QByteArray readBinary(const QString& key, const QString& name) const;

    // Writing a value creates its key. False (with lastError) when the file cannot be written.
    bool writeString(const QString& key, const QString& name, const QString& value);
    bool writeInteger(const QString& key, const QString& name, qint64 value);
    bool writeBinary(const QString& key, const QString& name, const QByteArray& value);
    bool deleteValue(const QString& key, const QString& name);

    QString lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A key of a root, for code that reads and writes several values of one key.
class RegistryKey {
public:
    RegistryKey(RegistryRoot root, const QString& path) : reg_(&Registry::root(root)), path_(path) {}
    RegistryKey(Registry& reg, const QString& path) : reg_(&reg), path_(path) {}

    const QString& path() const { return path_; }
    bool exists() const { return reg_->keyExists(path_); }
    bool create() { return reg_->createKey(path_); }
    RegistryKey subKey(const QString& name) const { return RegistryKey(*reg_, path_ + "\\" + name); }
    QStringList subKeys() const { return reg_->subKeys(path_); }
    QStringList valueNames() const { return reg_->valueNames(path_); }
    bool valueExists(const QString& name) const { return reg_->valueExists(path_, name); }
    QString readString(const QString& name, const QString& def = {}) const {
        return reg_->readString(path_, name, def);
    }
    qint64 readInteger(const QString& name, qint64 def = 0) const {
        return reg_->readInteger(path_, name, def);
    }
    QByteArray readBinary(const QString& name) const { return reg_->readBinary(path_, name); }
    bool writeString(const QString& name, const QString& v) { return reg_->writeString(path_, name, v); }
    bool writeInteger(const QString& name, qint64 v) { return reg_->writeInteger(path_, name, v); }
    bool writeBinary(const QString& name, const QByteArray& v) { return reg_->writeBinary(path_, name, v); }
    bool deleteValue(const QString& name) { return reg_->deleteValue(path_, name); }

private:
    Registry* reg_;
    QString path_;
};

} // namespace platform
