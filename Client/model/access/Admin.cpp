/*
 * Decides whether the user may act on a table row, a class or an object. Row checks turn the row
 * into a right id through the rights table, class and object checks find the id in a list of class
 * names, and both end in HasRight, which asks the installed source. The process shares one module,
 * owned here; the class lookups are free functions and need no module.
 */
#include "Client/model/access/Admin.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/model/Model.h"
#include "platform/system/SystemInfo.h"

#include <memory>

namespace {

// Owns the process's module. It is a function-local static, so it exists from first use and holds
// null until Create fills it.
std::unique_ptr<TdmAdmin>& published() {
    static std::unique_ptr<TdmAdmin> admin;
    return admin;
}

// What value means depends on the table: a right id in RightIds, a row index in PropertiesRows.
struct ClassRight {
    const char* className;
    bool withDescendants;
    int value;
};

// Whether the class is the named one, or (withDescendants) one of its descendants.
bool matches(const osys::ClassInfo* cls, const ClassRight& row) {
    const QString name = QString::fromUtf8(row.className);
    // Without withDescendants the step sets c to null after the first pass, so only the class
    // itself is compared; with it the walk climbs the base classes to the root.
    for (const osys::ClassInfo* c = cls; c; c = row.withDescendants ? c->base : nullptr)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A null class matches no row and ends in -1 like a class that is not listed.
template <size_t N> int lookUp(const osys::ClassInfo* cls, const ClassRight (&rows)[N]) {
    for (const ClassRight& row : rows)
        if (cls && matches(cls, row))
            return row.value;
    return -1;
}

// In the order they are tested; the first match wins.
const ClassRight RightIds[] = {
    {"MaterialGroup", false, 15}, {"Material", false, 20},
    {"GostMatGroup", false, 45},  {"GostSortGroup", false, 45},
    {"GostTUGroup", false, 45},   {"GOST", false, 50},
    {"GOST_Proxy", true, 50},     {"SortamentGroup", false, 95},
    {"Sortament", false, 100},    {"ShapeGroup", false, 115},
    {"Shape", false, 120},        {"ProcessingGroup", false, 135},
    {"Processing", false, 140},   {"ClassificationElement", true, 210},
    {"SortamentEx", false, 170},  {"CodificationObject", false, 170},
    {"ContextGroup", false, 320}, {"Context", false, 330},
    {"PropDefGroup", false, 225}, {"PropDef", false, 226},
    {"AdmCategory", false, 270},  {"AdmCategoryGroup", false, 265},
    {"Coating", false, 380},      {"CoatingGroup", false, 380},
    {"Supplier", false, 391},     {"SupplierGroup", false, 391},
};

// These values are row indexes, not right ids: Material gives 3 here but 20 in RightIds. They
// belong in the calls that take a row, such as CanChange(3).
const ClassRight PropertiesRows[] = {
    {"MaterialGroup", false, 3},  {"Material", false, 3},        {"GostMatGroup", false, 6},
    {"GostSortGroup", false, 6},  {"GostTUGroup", false, 6},     {"GOST_Proxy", true, 6},
    {"GOST", false, 6},           {"SortamentGroup", false, 11}, {"Sortament", false, 11},
    {"ShapeGroup", false, 15},    {"Shape", false, 15},          {"ProcessingGroup", false, 19},
    {"Processing", false, 19},    {"SortamentEx", false, 25},    {"Supplier", false, 45},
    {"SupplierGroup", false, 45}, {"Couple", false, 42},         {"Gluing", false, 41},
    {"Coating", false, 43},       {"CoatingGroup", false, 43},
};

} // namespace

// The reset destroys the earlier module, so references and pointers to it end here, and its user
// name and rights source are not carried over.
TdmAdmin& TdmAdmin::Create(ICustomTracerPtr tracer) {
    published().reset(new TdmAdmin(std::move(tracer)));
    return *published();
}

TdmAdmin* TdmAdmin::Instance() {
    return published().get();
}

// The fallback is const and never gets a source. Ask again for each check instead of keeping the
// reference, since Create changes the answer.
const TdmAdmin& TdmAdmin::Rights() {
    static const TdmAdmin unpublished{ICustomTracerPtr()};
    const TdmAdmin* admin = Instance();
    return admin ? *admin : unpublished;
}

bool TdmAdmin::Login() {
    userName_ = platform::loginName();
    return true;
}

// An installed source is also asked about id -1, so it decides for classes that have no right of
// their own.
bool TdmAdmin::HasRight(int rightId, int accessKind) const {
    return !source_ || source_(rightId, accessKind);
}

// After the swap the parameter holds the former source, which is what goes back to the caller.
TdmAdmin::TRightsSource TdmAdmin::SetRightsSource(TRightsSource source) {
    std::swap(source_, source);
    return source;
}

// RightsRow runs before the decision, so a row outside the table raises even when no source is
// installed.
bool TdmAdmin::RowRight(int row, int accessKind) const {
    return HasRight(RightsRow(row).id, accessKind);
}

bool TdmAdmin::CanCreate(int row) const {
    return RowRight(row, akCreate);
}

bool TdmAdmin::CanDelete(int row) const {
    return RowRight(row, akDelete);
}

bool TdmAdmin::CanChange(int row) const {
    return RowRight(row, akChange);
}

bool TdmAdmin::CanExecute(int row) const {
    return RowRight(row, akExecute);
}

bool TdmAdmin::CanCreateObjectOfClass(const osys::ClassInfo* cls) const {
    return HasRight(GetRightsElementID(cls), akCreate);
}

// A null object is not refused by itself: it asks for id -1 like an unlisted class.
bool TdmAdmin::CanDeleteObject(const osys::Object* object) const {
    return HasRight(GetObjectRightsElementID(object), akDelete);
}

bool TdmAdmin::CanChangeObject(const osys::Object* object) const {
    return HasRight(GetObjectRightsElementID(object), akChange);
}

int GetRightsElementID(const osys::ClassInfo* cls) {
    return lookUp(cls, RightIds);
}

int GetObjectRightsElementID(const osys::Object* object) {
    return object ? GetRightsElementID(object->classInfo()) : -1;
}

int GetPropertiesRightsElementIDByClass(const osys::ClassInfo* cls) {
    return lookUp(cls, PropertiesRows);
}

int GetPropertiesRightsElementID(const osys::Object* object) {
    return object ? GetPropertiesRightsElementIDByClass(object->classInfo()) : -1;
}
