#pragma once

#include "Client/model/BusinessClasses.h"

class TObjectSpace;
namespace osys {
class ObjectSpace;
}

namespace testsupport {

// Elements of the outside classifier over the test library (ClassifierFixture.cpp, libtest.so unless
// another is named) in a catalogue space: the catalogue keeps the elements' keys, the library the rest.
// The keys and the materials are saved, the space is connected again, and the library is opened with
// its routine in use. The test target needs vd_classifier_fixtures().
//
//   Group (node 1)                      root node
//     Subgroup (node 2)
//       Leaf 10  code "L10", MATERIAL   linked to "Сталь 20" (code "M-20")
//       Leaf 11  code "L11", SORTAMENTEX, no link
//   "Сталь 45" (code "L10"), "Латунь" (no code): materials without a link
struct ClassifierContent {
    TClassificationLibrary* library = nullptr;
    TClassificationRoutine* routine = nullptr;
    TClassificationNode* group = nullptr;
    TClassificationNode* subgroup = nullptr;
    TClassificationLeaf* material = nullptr;  // leaf 10
    TClassificationLeaf* sortament = nullptr; // leaf 11
    TMaterial* steel20 = nullptr;
    TMaterial* steel45 = nullptr;
    TMaterial* brass = nullptr;

    // Call with ASSERT_NO_FATAL_FAILURE: it asserts that every step worked.
    void Build(TObjectSpace& space, const char* libraryFile = "libtest.so");
    // Closes the libraries of the dispatcher (the next test loads them afresh).
    void Close();
};

// Rows with the keys of the library's property elements (the category, the four definitions, the
// four properties of leaf 10 and the two enumeration values), as a catalogue that met the library
// keeps them; the caller writes them while nothing outside is wired and saves them.
void AddClassifierPropertyKeys(osys::ObjectSpace& system);

} // namespace testsupport
