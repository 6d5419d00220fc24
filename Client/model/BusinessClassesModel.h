#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QStringList>
#include <memory>

// The catalogue's business model "BusinessClasses": classes, members, associations, derivation kinds
// and the hints that map it to the catalogue database. It is data, one JSON file per area of the
// catalogue, compiled into the program (BusinessClasses.qrc).

// The name under which the model is known to the object system and its code classes register.
inline constexpr const char* BusinessClassesModelName = "BusinessClasses";

// The resource paths of the model files in load order. The files load in the order of their names,
// and that order is the model's order of associations: member numbers depend on it, so a new
// association goes at the end of its area's file and a new area file gets the next number.
QStringList BusinessClassesModelFiles();

// The model, loaded and checked on first use, then shared. Throws osys::ModelError when the files
// do not form a valid model.
std::shared_ptr<const osys::Model> LoadBusinessClassesModel();

// The characters the column of a stored text member holds, as the model declares them (0 for a text
// without a bound). Edit fields and cut texts take their limit from here, so that nothing the user may
// enter is refused by the save for its length. Throws std::logic_error for a class or member the model
// does not have.
int StoredTextWidth(const QString& className, const QString& member);
