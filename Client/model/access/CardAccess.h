// The outside normative-document system: its resolver is an automation class of its own.
#pragma once

#include "platform/automation/Dispatch.h"

#include <QUuid>

// The resolver class of the outside document system.
inline constexpr QUuid CoResolverClassId{0x0750E521, 0x3164, 0x44EF, 0x8D, 0x95, 0x9C,
                                         0x06,       0xBF,   0x25,   0x9C, 0x70};

// Creates the resolver; its card access (search) is reached by late binding. Raises automation::Error
// when the class cannot be created (not registered, its server not available).
automation::Dispatch CreateCardAccess();
