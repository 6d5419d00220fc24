#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QString>
#include <memory>

// The object system's test model (TestModel.json beside this file): a small tree of named elements
// (groups, vodudorud, sortaments) with a link class, composites, a one-to-one association, transient
// classes and derived members of every kind.
namespace osys::test {

QString testModelPath();
// Loaded once per process; the model never changes.
std::shared_ptr<const Model> testModel();

// Member numbers by "Class.member" (ignoring case); raises when the model lacks the member.
int memberNo(const QString& classDotMember);

} // namespace osys::test
