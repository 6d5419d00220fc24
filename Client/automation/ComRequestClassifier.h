#pragma once

#include <QString>

namespace osys {
struct ClassInfo;
} // namespace osys

// The catalogue trees for an automation client: "Classifier" (the group tree of a group class),
// "GroupMembers" (a group's members of its leaf class), and the pickers "SelectGroup", "SelectContext"
// and "SelectProperty", which open the program's own windows through the window-services table (a
// picker whose slot is empty answers 1010 "Not implemented").

// The group picker's kind of a group class (MaterialGroup 0 ... SupplierGroup 28); -1 for any other.
int GroupPickerKind(const osys::ClassInfo* groupClass);
// The domain mask of the property-definition picker for the request's "propdefdomain".
int PropDefDomainMask(int propDefDomain);

// Registers the five topics (called from RegisterComRequestTopics).
void RegisterComRequestClassifier();
