#pragma once

#include <QString>

namespace platform {

// The login name of the process owner; empty when the system cannot tell.
QString loginName();
// The full name from the account's description, or the login name when there is none.
QString userDisplayName();
// The computer's host name (without a domain part).
QString computerName();

} // namespace platform
