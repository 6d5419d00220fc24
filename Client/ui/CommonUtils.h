#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace osys {
class Object;
}

// Pictures of the catalogue's objects in trees and grids. The indices are those of the tree
// picture list: 1 a group, 4 an instance, 6 a document, 12 a material, 20 an object hidden by the
// user's categories, and so on.

// The picture of an object; -1 for none and for a class without a picture. An object hidden by the
// user's categories gets 20. Never raises.
int GetObjectImageIndex(osys::Object* object);

// Where a graphic goes inside a rectangle to be centred: half of the free space each way, rounded
// toward zero; a graphic larger than the rectangle goes to its top-left corner (offset 0).
QPoint CenterOffsets(const QRect& rect, const QSize& graphic);
