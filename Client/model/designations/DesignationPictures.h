// Pictures around designations: a property value drawn in a grid cell with its deviations in a
// smaller font (its numbers as the user reads numbers, DisplayNumberText), and a designation put on
// the system clipboard as a picture.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class TPropHavingObject;
class TPropValue;

// The point size of the deviations drawn beside a number of the given size: 8 -> 7, 10 -> 8,
// 12 -> 10, 14 -> 13, 18 -> 14, 24 -> 18, any other size unchanged.
int StoreyFontSize(int size);

// Where the texts of a value's cell go: the main text at the left, and for a tolerance whose
// deviations are not one "±" pair the upper deviation just above the middle and the lower one just
// below it, in the stepped-down font.
struct TPropValueCellLayout {
    QString Main;
    QRect MainRect;
    QFont SmallFont;
    QString Upper; // empty: not drawn
    QRect UpperRect;
    QString Lower;
    QRect LowerRect;
};
TPropValueCellLayout LayoutPropValueCell(const QFont& font, const QRect& rect, TPropValue* value);

// Fills the rectangle with the painter's brush and draws the value's texts in the painter's font and
// pen. Never raises: a failure leaves what was drawn so far.
void DrawPropValueCell(QPainter& painter, const QRect& rect, TPropValue* value);
// The same for a grid cell: the value is the row's object (the grid model's object role), the look
// the cell's (a selected row in the highlight colours).
void DrawPropValueGridCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index);

// Puts the object's designation on the system clipboard as a picture on a transparent background, in
// a copy of the font (none: the default font in the default text colour). False, with the clipboard
// unchanged, when there is no picture (no pattern) or building it fails.
bool CopyDesignationImageToClipboard(TPropHavingObject* object, const QFont* font);
