#pragma once

#include <QString>
#include <functional>

class TUndoManager;
struct TDialogSettings;

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// What members of the business classes call in the layers above the domain. Each is a slot filled at
// start-up by the layer that builds the service; an empty slot answers as if there were no such
// service (no editor, no object, no undo block).
struct TModelSlots {
    // RunUpdate and RunInform: the editor dispatch of the windows (Client/ui/EditorDispatch.h).
    std::function<bool(osys::Object* object, const TDialogSettings* settings)> EditObject;
    std::function<void(osys::Object* object, const TDialogSettings* settings)> ShowObjectInfo;
    // The object a location text names (a favourites reference); none for a text that names nothing.
    std::function<osys::Object*(const QString& location, osys::ObjectSpace* system)> LocationTarget;
    // The undo manager of the program's object space holding the object.
    std::function<TUndoManager*(const osys::Object* object)> UndoManagerOf;
};

TModelSlots& ModelSlots();
