// A classification library for the tests: a small fixed tree, every call recorded. Built in several
// variants (see CMakeLists.txt): the full one, a second library with its own routine, one without a
// required export, one whose "Open" answers false, one without CanCreateObject. Texts are Windows-1251: Latin
// but for one Cyrillic letter written as its byte.
#include "Client/model/classification/ClassificationLibraryAbi.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// C linkage keeps the plain function names, so the loaded library's functions can be found by
// name; default visibility exports them even in a build that hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One line for each recorded call, in order. Like the rest of the state here it lives as long as
// the library stays loaded.
std::string calls;
// The class is not part of the key. ReadObject prefers these texts for nodes and properties.
std::map<std::string, std::string> values;    // key -> value set by SetValue
std::map<std::string, std::string> leafCodes; // leaf key -> code given by FixtureLeafCode
// Starts above the fixed leaf keys 10 and 11, so created keys do not collide with them.
int nextKey = 100;
bool fullFields = false;
bool throwOnClose = false;
bool inheritNote = false;
int keyCount = 0;

void record(const std::string& line) {
    calls += line;
    calls += '\n';
}

// A std::string must not be built from a null pointer; a null argument shows in the log as
// "(nil)".
std::string text(const char* s) {
    return s ? s : "(nil)";
}

// Zeroes the field, then copies at most N - 1 bytes, so a terminating zero remains: "ABCDE" in a
// field of four becomes "ABC".
template <size_t N> void put(char (&field)[N], const std::string& value) {
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}

// Fills the whole field, leaving no terminating zero.
template <size_t N> void fill(char (&field)[N], char c) {
    std::memset(field, c, N);
}

struct Node {
    std::string key, name, parent;
};
struct Leaf {
    std::string key, code, designation, parent, classID;
};
struct Def {
    std::string key, name, code, category;
    int options, propType, priority;
};
struct Prop {
    std::string key, value, def, leaf, enumKey;
};

// An empty parent marks the root: ReadMember with owner "" and role "partsG" reports "1", with
// owner "1" it reports "2".
const std::vector<Node> nodes = {{"1", "Group", ""}, {"2", "Subgroup", "1"}};
// Not const, unlike the other tables: CreateObject appends to it.
std::vector<Leaf> leaves = {{"10", "L10", "Leaf 10", "2", "MATERIAL"},
                            {"11", "L11", "Leaf 11", "2", "SORTAMENTEX"}};
const std::vector<Def> defs = {{"P0", "Length", "LEN", "C1", 1, 0, 1},
                               {"P1", "Grade", "GRD", "C1", 2, 1, 2},
                               {"P3", "Coated", "CTD", "C1", 3, 3, 3},
                               {"P7", "Note", "NTE", "C1", 0, 7, 4}};
const std::vector<std::pair<std::string, std::string>> enums = {{"E1", "ABC"}, {"E2", "Other"}};
// The first value is split into two literals because a hex escape takes in every hex digit after
// it: "\xC53" would be read as one escape.
const std::vector<Prop> props = {{"V0",
                                  "1,5\xC5"
                                  "3",
                                  "P0", "10", ""}, // a Cyrillic exponent letter
                                 {"V1", "ABC", "P1", "10", "E1"},
                                 {"V3", "1", "P3", "10", ""},
                                 {"V7", "free text", "P7", "10", ""}};

// Callers pass the same record for each key, so the receiver has to take the key during the
// callback, before the next one overwrites it.
void report(TClassificationKeyRec* rec, const std::string& key) {
    put(rec->key, key);
    rec->callback();
}

} // namespace

// The pointer leads into the log itself and holds only until the next recorded call or
// FixtureReset changes it.
EXPORT const char* FixtureCalls() {
    return calls.c_str();
}

// Empties the log alone: set values, leaf codes, created leaves and the switches stay.
EXPORT void FixtureReset() {
    calls.clear();
}

// Output fields filled to the brim, without their terminating zero.
EXPORT void FixtureFullFields(int on) {
    // GetLibraryInfo is the one function that looks at this switch.
    fullFields = on != 0;
}

// The leaf's code from now on (until the library is unloaded).
EXPORT void FixtureLeafCode(const char* key, const char* code) {
    // Both ReadObject and GetDesignationAndClassID answer with this code in place of the table's.
    leafCodes[text(key)] = text(code);
}

// GetKeyList of nodes reports that many keys "k<n>" instead of the tree's (0: the tree's).
EXPORT void FixtureKeyCount(int count) {
    // A count of 3 gives "k0", "k1" and "k2"; ReadObject knows none of these keys and leaves the
    // record as it was.
    keyCount = count;
}

// Property V7 ("Note") is inherited from node 2 from now on (read afresh).
EXPORT void FixtureInheritNote(int on) {
    inheritNote = on != 0;
}

// "Close" raises, as a failing library may.
EXPORT void FixtureThrowOnClose(int on) {
    // ExecuteCommand records the call before it throws, so the log shows the attempt.
    throwOnClose = on != 0;
}

#ifndef FIXTURE_LACKS_LIBRARYINFO
// Hands over one routine and then two filters, each through a callback on a record that is reused.
EXPORT void GetLibraryInfo(TClassificationRoutineRec* routine, TClassificationFilterRec* filter) {
    record("GetLibraryInfo");
    std::memcpy(routine->code, FIXTURE_ROUTINE, 3); // three bytes, no terminating zero
    // The compiler joins the adjacent literals, so FIXTURE_ROUTINE has to be a string literal, of
    // at least three bytes for the copy above.
    put(routine->name, "Routine " FIXTURE_ROUTINE);
    if (fullFields)
        fill(routine->name, 'N');
    routine->ability = FIXTURE_ABILITY;
    routine->callback();
    for (const char* code : {"F1", "F2"}) {
        put(filter->code, code);
        put(filter->name, std::string("Filter ") + code);
        if (fullFields) {
            // Replaces what put wrote, so in this mode both filters arrive with the same code and
            // name.
            fill(filter->code, 'C');
            fill(filter->name, 'M');
        }
        filter->callback();
    }
}
#endif

// Definitions, properties and enumeration values report nothing here; their keys come from
// ReadMember through their owners.
EXPORT void GetKeyList(const char* className, TClassificationKeyRec* keys) {
    const std::string cls = text(className);
    record("GetKeyList " + cls);
    if (cls == "ClassificationNode" && keyCount > 0)
        for (int i = 0; i < keyCount; ++i)
            report(keys, "k" + std::to_string(i));
    else if (cls == "ClassificationNode")
        for (const Node& n : nodes)
            report(keys, n.key);
    else if (cls == "ClassificationLeaf")
        for (const Leaf& l : leaves)
            report(keys, l.key);
    else if (cls == "ExternalPropDefCategory")
        report(keys, "C1");
}

// Every command succeeds with 1, except "Open" in the variant built with FIXTURE_OPEN_FAILS.
EXPORT int16_t ExecuteCommand(const char* command, const char* argument, int32_t number) {
    record("ExecuteCommand " + text(command) + " " + text(argument) + " " + std::to_string(number));
    if (throwOnClose && text(command) == "Close")
        throw std::runtime_error("close failed");
#ifdef FIXTURE_OPEN_FAILS
    if (text(command) == "Open")
        return 0;
#endif
    return 1;
}

// Looks through the node keys whatever the class: "2" answers 1, a leaf key such as "10" answers
// 0.
EXPORT int16_t ExistsObject(const char* className, const char* key) {
    record("ExistsObject " + text(className) + " " + text(key));
    for (const Node& n : nodes)
        if (n.key == text(key))
            return 1;
    return 0;
}

// Reports the keys related to an owner; a class and role not handled below report nothing.
EXPORT void ReadMember(const char* className, const char* ownerKey, const char* roleName,
                       TClassificationKeyRec* keys) {
    const std::string cls = text(className), owner = text(ownerKey), role = text(roleName);
    record("ReadMember " + cls + " " + owner + " " + role);
    if (cls == "ClassificationNode" && role == "partsG") {
        for (const Node& n : nodes)
            if (n.parent == owner)
                report(keys, n.key);
    } else if (cls == "ClassificationNode" && role == "partsM") {
        for (const Leaf& l : leaves)
            if (l.parent == owner)
                report(keys, l.key);
    } else if (cls == "ClassificationLeaf") {
        // The role is not looked at for leaves: "10" reports V0, V1, V3 and V7, "11" reports none.
        for (const Prop& p : props)
            if (p.leaf == owner)
                report(keys, p.key);
    } else if (cls == "ExternalPropDefCategory") {
        for (const Def& d : defs)
            if (d.category == owner)
                report(keys, d.key);
    } else if (cls == "ExternalPropDef" && role == "externalEnum") {
        // Only the definition P1 has enumeration values, and it gets all of them.
        if (owner == "P1")
            for (const auto& e : enums)
                report(keys, e.first);
    } else if (cls == "ExternalPropDef" && role == "externalProp") {
        for (const Prop& p : props)
            if (p.def == owner)
                report(keys, p.key);
    }
}

#ifndef FIXTURE_LACKS_READOBJECT
// The class name decides which record type rec is cast to, so the caller must pass the matching
// one. Where a key is looked up and not found, the record is left untouched.
EXPORT void ReadObject(const char* className, const char* key, void* rec) {
    const std::string cls = text(className), k = text(key);
    record("ReadObject " + cls + " " + k);
    if (cls == "ClassificationNode") {
        auto* r = static_cast<TClassificationNodeRec*>(rec);
        for (const Node& n : nodes)
            if (n.key == k) {
                // The count check comes first because values[k] on a missing key would insert an
                // empty text.
                put(r->name, values.count(k) ? values[k] : n.name);
                put(r->parentKey, n.parent);
            }
    } else if (cls == "ClassificationLeaf") {
        auto* r = static_cast<TClassificationLeafRec*>(rec);
        for (const Leaf& l : leaves)
            if (l.key == k) {
                // Designation and class ID are not filled here; GetDesignationAndClassID gives
                // them.
                put(r->code, leafCodes.count(k) ? leafCodes[k] : l.code);
                put(r->parentKey, l.parent);
            }
    } else if (cls == "ExternalPropDefCategory") {
        // The key is not compared: any category reads as "Main" with priority 5.
        auto* r = static_cast<TExternalPropDefCategoryRec*>(rec);
        put(r->name, "Main");
        r->priority = 5;
    } else if (cls == "ExternalPropDef") {
        auto* r = static_cast<TExternalPropDefRec*>(rec);
        for (const Def& d : defs)
            if (d.key == k) {
                put(r->name, d.name);
                r->options = d.options;
                r->propType = d.propType;
                put(r->code, d.code);
                r->priority = d.priority;
                put(r->categoryKey, d.category);
            }
    } else if (cls == "ExternalProp") {
        auto* r = static_cast<TExternalPropRec*>(rec);
        for (const Prop& p : props)
            if (p.key == k) {
                put(r->value, values.count(k) ? values[k] : p.value);
                put(r->propDefKey, p.def);
                put(r->objectKey, p.leaf);
                put(r->enumKey, p.enumKey);
                // "2" is the node that holds leaf 10, the owner of V7; an empty key means the
                // value is not inherited.
                put(r->inhFromKey, inheritNote && p.key == "V7" ? "2" : "");
            }
    } else if (cls == "ExternalEnum") {
        auto* r = static_cast<TExternalEnumRec*>(rec);
        for (const auto& e : enums)
            if (e.first == k)
                put(r->value, e.second);
    }
}
#endif

// Leaves parentKey alone, and for an unknown key the whole record.
EXPORT void GetDesignationAndClassID(const char* key, TClassificationLeafRec* rec) {
    const std::string k = text(key);
    record("GetDesignationAndClassID " + k);
    for (const Leaf& l : leaves)
        if (l.key == k) {
            put(rec->code, leafCodes.count(k) ? leafCodes[k] : l.code);
            put(rec->designation, l.designation);
            put(rec->classID, l.classID);
        }
}

// Neither class nor key is checked. A text set for "V7" comes back from the next ReadObject of
// that property; one set for a leaf is kept but not read.
EXPORT void SetValue(const char* className, const char* key, const char* value) {
    record("SetValue " + text(className) + " " + text(key) + " " + text(value));
    values[text(key)] = text(value);
}

// newKey must have room for 256 bytes; clearing them all first also ends the copied digits with a
// zero. The first key is "100".
EXPORT void CreateObject(const char* className, const char* parentKey, char* newKey) {
    const std::string key = std::to_string(nextKey++);
    record("CreateObject " + text(className) + " " + text(parentKey) + " -> " + key);
    std::memset(newKey, 0, 256);
    std::memcpy(newKey, key.data(), key.size());
    // A new leaf joins the table, for example "100" with code "L100", and is listed and read from
    // then on. Other classes only get a key, with no entry behind it.
    if (text(className) == "ClassificationLeaf")
        leaves.push_back({key, "L" + key, "Leaf " + key, text(parentKey), "OTHER"});
}

#ifndef FIXTURE_NO_CANCREATE
// The answer depends on the class alone; the key is just recorded.
EXPORT int16_t CanCreateObject(const char* className, const char* key) {
    record("CanCreateObject " + text(className) + " " + text(key));
    return text(className) == "ClassificationNode" ? 1 : 0;
}
#endif

// Recorded only: the tables stay as they are, so a deleted leaf is still listed.
EXPORT void DeleteObject(const char* className, const char* key) {
    record("DeleteObject " + text(className) + " " + text(key));
}

#ifndef FIXTURE_NO_VALIDATE
// Refuses exactly the values "bad" and "markup". The message is set only on a refusal and points
// to a string literal, which the caller must not free.
EXPORT int16_t Validate(const char* className, const char* key, const char* value, const char** message) {
    record("Validate " + text(className) + " " + text(key) + " " + text(value));
    if (text(value) == "bad") {
        *message = "Bad value";
        return 0;
    }
    if (text(value) == "markup") { // a refusal whose text looks like markup
        *message = "<b>Bad</b> &amp; value";
        return 0;
    }
    return 1;
}
#endif
