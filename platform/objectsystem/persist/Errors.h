#pragma once

#include "platform/sql/SqlEngine.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace osys {

class Object;

namespace persist {

// The model cannot be mapped to tables: a persistent class without a type code, two classes with one
// code, a name that is no SQL identifier, a class with its own table below another class table, ...
class MappingError : public std::runtime_error {
public:
    explicit MappingError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The database refused a statement while objects were fetched or saved.
using PersistenceError = platform::sql::SqlError;

// A save that wrote nothing: the database is unchanged and every object keeps its changes.
class SaveError : public PersistenceError {
public:
    enum class Reason {
        ReadOnly,       // the session cannot write the database
        InvalidValue,   // a value the database cannot hold (a text longer than its column)
        Database,       // the database refused a statement; the transaction was rolled back
        External,       // a handler of an outside store failed; the transaction was rolled back
        Conflict,       // rows to update or delete were gone (another user deleted them); rolled back
        Damaged,        // the database file is damaged (its integrity check fails)
        ConnectionLost, // the connection is broken (the server went away): reconnect and save again
        MissingColumn,  // a partly upgraded database lacks the table or column a value needs
        Locked          // another writer holds what the save needed; the same save may pass once it is done
    };
    SaveError(Reason reason, const QString& message, const QString& statement = {},
              const QString& nativeCode = {}, const Object* object = nullptr)
        : PersistenceError(PersistenceError::Reason::Statement, message, statement, nativeCode),
          reason_(reason), object_(object) {}
    Reason reason() const { return reason_; }
    // The object whose value was refused (InvalidValue), the first conflicting one (Conflict).
    const Object* object() const { return object_; }
    // Conflict: every object whose row was gone.
    const std::vector<const Object*>& conflicts() const { return conflicts_; }
    void setConflicts(std::vector<const Object*> objects) { conflicts_ = std::move(objects); }

private:
    Reason reason_;
    const Object* object_;
    std::vector<const Object*> conflicts_;
};

} // namespace persist
} // namespace osys
