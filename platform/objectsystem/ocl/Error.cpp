/*
 * Builds the one text that both the exception's what() and describe() give, so a stored offset of
 * 0 reads as position 1 in either.
 */
#include "platform/objectsystem/ocl/Error.h"

namespace osys::ocl {

namespace {
QString describeAt(qsizetype position, const QString& message) {
    return QStringLiteral("position %1: %2").arg(position + 1).arg(message);
}
} // namespace

Error::Error(qsizetype position, const QString& message)
    : std::runtime_error(describeAt(position, message).toStdString()), position_(position),
      message_(message) {}

QString Error::describe() const {
    return describeAt(position_, message_);
}

} // namespace osys::ocl
