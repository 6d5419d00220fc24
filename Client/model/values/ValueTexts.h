// The texts of property values: numbers as users read and type them, the display text of a value of
// each kind, and the look-ups of an object's value of a definition.
#pragma once

#include <QChar>
#include <QString>
#include <vector>

namespace osys {
class Object;
}

class TContext;
class TMeasurementUnit;
class TPropDef;
class TPropHavingObject;
class TPropValue;

// Reads a number written with a decimal comma or a decimal point; the Cyrillic letter "Е" (either
// case) serves as the exponent letter. Infinities and NaN are no numbers. On failure the output keeps
// what it held.
// A text longer than kMaxNumberTextChars (blanks around it left out) does not read.
inline constexpr qsizetype kMaxNumberTextChars = 256;
bool TryTextToFloat(const QString& text, double& value);
// The same; raises std::invalid_argument naming the text when it does not read.
double TextToFloat(const QString& text);

// The program-wide separator of value numbers, "." unless set otherwise. The formatting functions
// take the separator to use, so a caller with its own (a designation field) never switches this one.
QChar GetValueDecimalSeparator();
void SetValueDecimalSeparator(QChar separator);

// "0" for 0; otherwise at most ten significant digits, plainly written when that is short enough,
// else in exponent form ("1E-12", "1.23456789E+15"), without trailing zeros.
QString FormatFloatValue(double x, QChar separator = GetValueDecimalSeparator());
// What the user reads (grids, summaries, reports, value editors) and what is stored or sent to peers
// (saved searches, automation texts, XML, designations) are written by different functions: the stored
// texts keep FormatFloatValue's form, which files and clients read.
//
// The one number text for the user: a decimal comma, at most ten significant digits, written plainly for
// magnitudes from 1E-6 up to (not including) 1E9 in the unit shown, in exponent form beyond ("1,5E+9",
// "2,5E-7"); "0" for 0. The value editors read it back (TryTextToFloat takes either separator); where
// they convert a number the user typed into another unit they keep more digits (digits: significant
// digits, 1 to 17).
inline constexpr double kDisplayExponentAbove = 1e9;
inline constexpr double kDisplayExponentBelow = 1e-6;
QString DisplayNumberText(double x, int digits = 10);

// "0" for 0; else FormatFloatValue with "+" in front of a positive number.
QString SignedNumberText(double x, QChar separator = GetValueDecimalSeparator());

// The number texts of the value editors and grids.
class TValueFormater {
public:
    static QString FormatNumberText(double x, QChar separator = GetValueDecimalSeparator());
    // "min - max".
    static QString FormatRangeText(double min, double max, QChar separator = GetValueDecimalSeparator());
    // "origin(±dev)" for a symmetric tolerance, else "origin(+upper;-lower)".
    static QString FormatToleranceText(double origin, double min, double max,
                                       QChar separator = GetValueDecimalSeparator());
    // "1" or "0".
    static QString BoolToText(bool value);
    // True only for a one-character text "1", "T" or "Y" in any case.
    static bool TextToBool(const QString& text);
};

// The display text of a value: with basic on, the numbers in the basic unit; else converted into the
// unit when one is given (a failed conversion shows the basic number), else the value's du_ numbers.
// A size value is framed by its prefix and suffix. No value gives an empty text.
void PropValueToText(TPropValue* value, TMeasurementUnit* unit, bool basic, QString& text,
                     QChar separator = GetValueDecimalSeparator());

// The display text of a value as PropValueToText makes it, its numbers written by DisplayNumberText.
QString PropValueDisplayText(TPropValue* value, TMeasurementUnit* unit, bool basic);
// The same in the value's own unit (its user unit): what format holds, as the user reads it.
QString PropValueDisplayText(TPropValue* value);
// The display text in the value's unit with the unit's designation and the context's name in brackets:
// "7,85 г/см³ (при 20 °C)". Empty for no value.
QString PropValueDisplayFull(TPropValue* value);

// The text of a typo size's value without its prefix and suffix (a size value's number alone), a line
// break after it when the value shows in two storeys: the stored hintOfSize from the value's format,
// or, for display, from PropValueDisplayText.
QString SizeHintText(TPropValue* value, QString text);
QString PropValueDisplayHint(TPropValue* value);

// Own values (the owner's propValue list, fetched whole first, walked from its start): the first of
// the definition in exactly that context (none matches only a value without context), or in any.
TPropValue* FindPropValueInContext(TPropHavingObject* owner, TPropDef* def, TContext* context);
TPropValue* FindPropValue(TPropHavingObject* owner, TPropDef* def);
// Effective values (the owner's inhPropValue list, fetched whole first, walked from its end, so the
// nearest owner wins); inherited tells whether the value belongs to another object. None and false
// when there is none.
TPropValue* FindEffectivePropValueInContext(TPropHavingObject* owner, TPropDef* def, TContext* context,
                                            bool& inherited);
TPropValue* FindEffectivePropValue(TPropHavingObject* owner, TPropDef* def, bool& inherited);

// The values as the user knows them where a save of them was refused: "значение свойства «Плотность»",
// "значения свойств «Плотность», «Масса»" (each property once, deleted values left out); empty for none.
QString PropValuesText(const std::vector<osys::Object*>& values);
