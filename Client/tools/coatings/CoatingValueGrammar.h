// The number texts of the coating assignment dialog's designation cells: the pattern that limits what
// the number editor takes, and the reading of an accepted text into a value record.
#pragma once

#include <QString>

class TMeasurementUnit;
struct TPropValueRec;

// A number is an optional minus, digits, an optional fraction (a point or a comma and digits) and an
// optional exponent (e or E, an optional sign, digits and an optional fraction of the same form); a
// range is two numbers joined by " - ". The pattern is anchored: it matches the whole text or nothing.
QString CoatingNumberPattern();

// Reads a non-empty text of the number grammar into rec: a single number as format type 1 (origin,
// minimum and maximum alike), a range as format type 2 (origin the minimum, the upper deviation the
// width), both in basic units through unit when there is one, factor 1. Nothing in the program's
// number formatting changes. A text outside the grammar, a part that is no finite double (an exponent
// beyond its range), a conversion that fails and a range whose minimum exceeds its maximum are refused:
// false, and rec is left as it was.
bool ReadCoatingNumber(const QString& text, TMeasurementUnit* unit, TPropValueRec& rec);

// The error text of a refused number cell: the entered text and the column caption.
QString CoatingNumberError(const QString& text, const QString& columnCaption);
