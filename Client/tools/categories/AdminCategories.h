#pragma once

#include <QString>
#include <functional>

class QWidget;
class TObjectSpace;
class TAdmElement;
class TAdmCategory;
class TAdmCategoryGroup;

// Object categories: the labels an administrator keeps in a tree of category groups and attaches to
// catalogue objects, and the filter by which a user restricts the catalogue to some of them.

// The editor of a category group or a category: mode 0 add ("Добавление"), 1 change ("Изменение"),
// 2 information ("Информация"). True when the user confirmed; an added element left unconfirmed is
// deleted.
bool EditAdminElement(TAdmElement* element, int mode, QWidget* owner = nullptr);

// Whether a name may be given to the element: no other element of the same class in its group bears
// it, compared without surrounding blanks and ignoring case. Warns once for each element that does.
bool AdminElementNameIsUnique(TAdmElement* element, const QString& trimmedName);

// The filter window: the user ticks the categories the catalogue shows. True when the set of ticked
// categories changed.
bool ShowCategoryFilter(TObjectSpace* space, QWidget* owner = nullptr);

// The fingerprint of the ticked categories: the CRC-64 of the objectIDs of the categories whose
// checked is true, in the order of all categories; 0 when none is ticked.
quint64 CheckedCategoriesFingerprint(TObjectSpace* space);

// Fills the catalogue window's category slots and registers the element editor; start-up.
void RegisterCategoryTools();
