#pragma once
// The elements a catalogue must hold for the program's tools to work in it: the property domains, the
// codification topics with the typo-size attribute that every sortament's typo-size code table is
// filed under, a root group of the object categories and a root group of each kind of document. A new
// catalogue gets them when it is created, an older one that lacks any of them when it is opened; what exists
// is left as it is.

#include <QString>

namespace osys {
class ObjectSpace;
}
class TCodificationAttribute;
class TCodificationAttributeItem;
class TMeasurementEntity;
class TMeasurementUnit;

// The five property domains by kind (0 general .. 4 suppliers): their fixed object ids and names.
struct TPropDefDomainRow {
    const char* ObjectId;
    const char* Name;
};
inline constexpr int kPropDefDomainCount = 5;
const TPropDefDomainRow& PropDefDomainRow(int kind);

// Makes what is missing of the elements above in the space (saving is the caller's): the domains
// (their names as the program spells them), the topics, the typo-size attribute with its value, the
// link of every sortament's typo-size table that has no attribute to it, the root category group and
// the document root groups.
void EnsureCatalogueEssentials(osys::ObjectSpace& space);

// The attribute of the typo-size topic that the sortaments' typo-size tables are filed under; null
// when the catalogue has none.
TCodificationAttribute* TypoSizeCodeAttribute(osys::ObjectSpace& space);
// A new typo-size attribute as the upgrade of older catalogues makes it: private (status 1), named and
// valued "Типоразмер", in the typo-size topic (the topics made first when missing).
TCodificationAttribute* MakeTypoSizeCodeAttribute(osys::ObjectSpace& space);

// The value a typo-size code is filed under: the attribute's first value with a text (a new attribute
// starts with an empty value of its own, which stands for "no value"), else its first value; null
// when it has none.
TCodificationAttributeItem* TypoSizeCodeItem(TCodificationAttribute* attribute);

// The name of the root category group a new catalogue gets.
QString RootCategoryGroupName();

// The unit a quantity is shown in until the user picks another: the one an engineer expects for the
// natures of the shipped units file (length in мм, mass in кг, density in г/см³, stress in МПа,
// temperature in °C ...), looked up by the nature's id, or its parent's; the basic unit of the
// nature (or its parent's) for any other; null without units.
TMeasurementUnit* DefaultDisplayUnit(TMeasurementEntity* entity);
