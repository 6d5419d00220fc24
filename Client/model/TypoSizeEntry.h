#pragma once

#include <QString>

class TTypoSizeValue;

// Why the typo-size row cannot stand as the user entered it, in words that name it (by its
// designation, or, for a row without one, by its line `position` in the list the user sees when above
// 0); empty when it can. A row stands when it has a designation and, for a sortament with defining
// sizes, a value in at least one of them (a zero number, an empty text or no item chosen is none).
QString TypoSizeEntryFault(TTypoSizeValue* row, int position = 0);
