#pragma once

#include <QString>
#include <stdexcept>

namespace osys::ocl {

// An OCL expression that cannot be used. The position is the offset (0-based, in UTF-16 code units of
// the expression text) of the character the message is about.
class Error : public std::runtime_error {
public:
    Error(qsizetype position, const QString& message);

    qsizetype position() const { return position_; }
    const QString& message() const { return message_; }
    // "position N: message" with N counted from 1, as editors count columns.
    QString describe() const;

private:
    qsizetype position_;
    QString message_;
};

class ParseError : public Error {
public:
    using Error::Error;
};

// A name the model, the operations and the variables do not know, or operand types that do not fit.
class BindError : public Error {
public:
    using Error::Error;
};

// Evaluation stopped: a limit was reached (steps, size, nesting) or an operation cannot be done
// (division by zero, integer overflow).
class EvaluationError : public Error {
public:
    using Error::Error;
};

} // namespace osys::ocl
