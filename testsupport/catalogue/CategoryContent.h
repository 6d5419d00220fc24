#pragma once

#include "Client/model/BusinessClasses.h"

namespace testsupport {

// Object categories for the category windows' tests: two levels of category groups, categories (one
// ticked in the user's filter), and objects carrying them. Built in the space, not saved.
//
//   Категории                         root group
//     Металлы                         group
//       Нержавеющие                   group (level 2), holds "Аустенитные"
//       Конструкционные   (ticked)    carried by steel and brass
//       Инструментальные              carried by cutter
//     Прочие                          group, holds "Медные" (carried by brass)
//   Пустая                            root group without children
struct CategoryContent {
    TAdmCategoryGroup* root = nullptr;
    TAdmCategoryGroup* metals = nullptr;
    TAdmCategoryGroup* stainless = nullptr;
    TAdmCategoryGroup* other = nullptr;
    TAdmCategoryGroup* empty = nullptr;
    TAdmCategory* structural = nullptr;
    TAdmCategory* tool = nullptr;
    TAdmCategory* austenitic = nullptr;
    TAdmCategory* copper = nullptr;
    TMaterial* steel = nullptr;
    TMaterial* brass = nullptr;
    TMaterial* cutter = nullptr;
    TPropDef* density = nullptr; // carries "Конструкционные"
    // Material groups: "Материалы" holds "Стали" (steel, cutter) and "Сплавы" (brass).
    TMaterialGroup* materials = nullptr;
    TMaterialGroup* steels = nullptr;
    TMaterialGroup* alloys = nullptr;

    static CategoryContent Build(osys::ObjectSpace& space);
    // Makes the object locked: a lock on it held by another connection than the session's.
    static void LockByAnotherUser(osys::ObjectSpace& space, TSelectedAbleObject* object);
};

} // namespace testsupport
