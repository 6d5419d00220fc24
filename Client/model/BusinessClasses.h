#pragma once

#include "Client/model/generated/BusinessClasses.h"

#include <QString>
#include <vector>

namespace osys {
class Model;
namespace ocl {
class Evaluator;
}
namespace persist {
class Persistence;
}
} // namespace osys

// The typed business classes of the model "BusinessClasses" (generated at build time, see
// Client/model/README.md), and what binds them to an object space.
//
// InstallBusinessClasses() registers the code classes with the object system under the model's name
// (the program does so once at start, UninstallBusinessClasses() at its end); a space opened on the
// model then makes its objects with them and records in codeErrors() where model and code differ.

// A derived member that nothing computes yet.
struct UnboundDerivation {
    QString member; // "Class.member"
    QString reason;
};

// Every derivation of the model that is not bound: OCL ones still pending or not binding in their
// class (or giving what the member cannot hold), code-derived ones pending or without routing in the
// generated classes. In the model's class order, each class's own members by number.
std::vector<UnboundDerivation> CheckBusinessClassesBinding(const osys::Model& model);

// What the OCL of a space of the catalogue calls outside the object system: `translate` through the
// localizer (section "OCLadds") and `boldObjectByID` through GetObjectByID (without persistence only
// objects in memory are found).
void ConnectBusinessClasses(osys::ocl::Evaluator& evaluator, osys::persist::Persistence* persistence);

// The objects of a business class (T::ClassName) and its subclasses in the space, the stored ones
// fetched, deleted ones left out.
template <class T> std::vector<T*> extentOf(osys::ObjectSpace& space) {
    std::vector<T*> out;
    for (osys::Object* o : space.extent(space.model().findClass(QString::fromUtf8(T::ClassName))))
        if (!o->isDeleted())
            out.push_back(static_cast<T*>(o));
    return out;
}
