#pragma once

namespace osys {
class Object;
} // namespace osys

// Pictures of the catalogue's objects in trees and grids. The indices are those of the tree
// picture list: 1 a group, 4 an instance, 6 a document, 12 a material, 20 an object hidden by the
// user's categories, and so on. The model's imageIndex answers with the same rows.

// The picture of an object; -1 for none and for a class without a picture. An object hidden by the
// user's categories gets 20. Never raises.
int GetObjectImageIndex(osys::Object* object);
