#pragma once

#include "Client/model/BusinessClasses.h"

namespace testsupport {

// Codifier content for the codifier's tests, built in the space (not saved):
//
//   topics 0 "Материал", 1 "Профиль", 2 "Типоразмер"     through InitCodificationTopics
//   attribute "Марка" (topic 0): values "Ст3", "" (not used), "20"
//     table "Марки стали" (code size 2)
//   attribute "Форма" (topic 1): value "Уголок"
//     table "Профили" (code size 3)
//   sortament "Уголок 63" (two typo-sizes) with its hidden typo-size table, the material "Сталь 20"
//   template "Прокат": items 0 "Марки стали", 1 "Профили", 2 typo-size (no table)
//   template "Марочный": item 0 "Марки стали"
//   groups  "Металлы" 01 (template "Прокат")
//             "Листы" 07
//               "Тонкие" 1
//           "Пластики" 02 ("2" with unequalRoots)
//   coded: "Сталь 20" in "Листы" with the grade code "12" (complete); its instance on typo-size "1"
//   in "Тонкие" without a typo-size code (incomplete)
struct CodificationContent {
    TCodificationTopic* topics[3] = {};
    TCodificationAttribute* grade = nullptr;
    TCodificationAttributeItem* st3 = nullptr;
    TCodificationAttributeItem* unused = nullptr; // the empty value
    TCodificationAttributeItem* grade20 = nullptr;
    TCodificationAttribute* shape = nullptr;
    TCodificationAttributeItem* angle = nullptr;
    TCodificationTable* gradeTable = nullptr;   // code size 2
    TCodificationTable* profileTable = nullptr; // code size 3
    TSortament* sortament = nullptr;
    TCodificationTable* typoSizeTable = nullptr; // the sortament's, hidden
    TMaterial* steel = nullptr;
    TSortamentEx* instance = nullptr;
    TCodificationTemplate* rolled = nullptr;
    TCodificationTemplateItem* gradeItem = nullptr;
    TCodificationTemplateItem* profileItem = nullptr;
    TCodificationTemplateItem* typoSizeItem = nullptr;
    TCodificationTemplate* gradeOnly = nullptr;
    TCodificationTemplateItem* gradeOnlyItem = nullptr;
    TCodificationGroup* metals = nullptr;
    TCodificationGroup* sheets = nullptr;
    TCodificationGroup* thin = nullptr;
    TCodificationGroup* plastics = nullptr;
    TCodificationCode* code12 = nullptr;
    TCodificationObject* steelCoded = nullptr;
    TCodificationObject* instanceCoded = nullptr;

    static CodificationContent Build(osys::ObjectSpace& space, bool unequalRoots = false);
    // The code of an object in a table for one attribute value: the object's entry (made when
    // missing) linked to the value, with the text.
    static TCodificationCode* Code(osys::ObjectSpace& space, TCodificationTable* table,
                                   TPropHavingObject* object, TCodificationAttributeItem* value,
                                   const QString& text);
};

} // namespace testsupport
