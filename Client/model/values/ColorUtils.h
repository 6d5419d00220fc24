#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

class QColor;
class QComboBox;

// Colours travel through the catalogue as text: a colour property value stores red, green and blue
// separated by full stops; the colour-and-optics kind stores nine such numbers.

// The platform's colour number: red in the lowest byte, green in the second, blue in the third.
using TColor = quint32;

constexpr TColor RGBToColor(int red, int green, int blue) {
    return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}
QColor ColorToQColor(TColor color);

// "%d.%d.%d" of red, green and blue.
QString ColorToText(TColor color);
// Three decimal components separated by "."; anything after the third is ignored and each component
// keeps its low byte. Any failure, a missing "." after the first or second component included, gives
// silver (192, 192, 192).
TColor TextToColor(const QString& text);
// Up to nine components separated by ".": the first three must each be an integer followed by a ".",
// any later component followed by a "." must be an integer, and the last one (the rest of the text)
// gives 0 when it is empty or no number, as does every component after it. False when a required
// component fails; the bytes read so far are kept and the rest are 0.
bool TextToColorBytes(const QString& text, std::array<quint8, 9>& bytes);

struct TNamedColor {
    QString Name; // localized
    TColor Color;
};
// The sixteen basic colours in their fixed order, each name passed through the localizer once, on
// first use.
const std::vector<TNamedColor>& ColorNames();
// The name of the first named colour equal to the colour, else ColorToText of it.
QString ColorName(TColor color);
// Empties the combo box and adds the named colours in table order: a swatch, the name as text and the
// colour number as item data.
void FillColorComboItems(QComboBox* combo);

// Turns every pixel grey in place: red, green and blue all take (red + green + blue) div 3; alpha is
// kept. Greyed icons of disabled commands and tree columns are made with it.
void GrayBitmap(QImage& bitmap);
