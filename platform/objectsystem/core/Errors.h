#pragma once

#include <QString>
#include <stdexcept>

namespace osys {

enum class ErrorCode {
    AbstractClass, // an abstract class cannot have objects
    UnknownClass,
    UnknownMember,        // no member of that number or name
    WrongMemberKind,      // a value asked of a list, a list of an attribute ...
    TypeMismatch,         // a value of the wrong type for an attribute
    NullNotAllowed,       // null assigned to an attribute that does not allow it
    WrongClass,           // an object of the wrong class for a link or list
    ForeignObject,        // an object of another object space
    ObjectDeleted,        // a deleted object changed or linked
    NotMutable,           // a derived member without write-back assigned, or a link object's end
    CircularDerivation,   // a derived member read while it is being computed
    DerivationTooDeep,    // derived members nested deeper than the space allows
    NoDerivation,         // a derived member that nothing can compute
    PrepareUpdateRunaway, // the callouts before saving keep making further objects dirty
    IndexOutOfRange,
    BusyNotifying,    // an operation that is not allowed while changes are being delivered
    UndoImpossible,   // no undo block, or one whose changes can no longer be taken back
    InvalidInterface, // a persistence adapter asked for a member content it does not offer
    NoSuchObject,     // an id that names no object the space knows
    WrongThread       // a space used from another thread than the one that made it
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    ErrorCode code() const { return code_; }
    const QString& message() const { return message_; }

private:
    ErrorCode code_;
    QString message_;
};

} // namespace osys
