#pragma once

#include <QString>

namespace osys {
class Object;
} // namespace osys

// Which tab of the catalogue window shows an object, and the plain location text of an object. These
// need nothing but the business classes; reading location texts back into objects needs the object
// space (Client/core/space/LocationObjects.h).

// Tab kinds; the first eight are the tabs of the catalogue window.
enum TLocationKind : int {
    lkInvalid = -1,
    lkMaterials = 0,
    lkProcessings = 1,
    lkShapes = 2,
    lkGostMat = 3,
    lkGostSort = 4,
    lkGostTU = 5,
    lkSortaments = 6,
    lkClassifier = 7,
    lkContexts = 9,
    lkPropDefs = 11,
    lkCoatingEx = 18,
    lkCoatings = 19,
    lkSuppliers = 28,
    lkDocuments = 33, // a document whose exact tab is decided from the classes
};

constexpr int kMaxLocationText = 16384;
constexpr int kMaxLocationItems = 64;

// The caption of a tab kind ("Вкладка \"Материалы\"", ...); empty for kinds without a tab caption.
QString LocationTabCaption(int kind);
// The tab that shows the object by default; -1 for none. The model's defaultContext answers with it.
int GetObjectLocationKind(osys::Object* object);
// The object's default location text; empty for none. The model's defaultLocation answers with it.
QString GetObjectLocationText(osys::Object* object);

// The key of an object in location texts: its DerivedObjectID; empty for none.
QString LocationKeyOf(osys::Object* object);
// Its objectID where it has one, else its key.
QString LocationObjectIdOf(osys::Object* object);
