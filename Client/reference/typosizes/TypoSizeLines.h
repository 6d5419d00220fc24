// The lines of one typo-size row as both typo-size windows list them: the row's values in the order of
// the defining sizes, then the row itself as the auxiliary line when extended mode is on or the
// auxiliary part takes part in the designation.
#pragma once

#include <QString>

class QBoxLayout;
class QPainter;
class QRect;
class QWidget;
class TcxBoldGridTableView;
class TkxLocator;

namespace osys {
class Object;
class OclVariables;
} // namespace osys

// On the row; reads the Boolean variable "varExtended".
extern const char* const kTypoSizeLinesExpression;
// The text of the auxiliary line's size ("Вспомогательное", localized); passed to the name column as
// the variable "varAuxiliary", which the caller sets.
QString AuxiliaryLineName();

// The columns of a lines grid, by index.
struct TTypoSizeLineColumns {
    int Status = -1;
    int Name = -1;
    int Value = -1;
    int Unit = -1;
    int Prefix = -1;
    int Suffix = -1;
};

// Adds the status picture, "Размер", "Значение" and "Ед.изм." (and "Префикс", "Суффикс" when asked)
// to the grid, reading the variables; values are drawn as ranges and tolerances, the auxiliary text as
// it stands.
TTypoSizeLineColumns AddTypoSizeLineColumns(TcxBoldGridTableView* grid, osys::OclVariables* variables,
                                            bool withAffixes);

// The designation status of a line: -1 not in the designation, 0 shown, 1 hidden.
int TypoSizeLineStatus(osys::Object* line);
// Draws a status as a picture (nothing for -1) in the middle of the rectangle.
void DrawTypoSizeLineStatus(QPainter& painter, const QRect& rect, int status);

// The "Фильтр" row above a typo-size list: a locator named "Locator" finding the typed text inside the
// rows' `itemValue` over the rows of the base expression (the text reaches OCL only as the variable
// "varArgument"). Added to the layout; the caller connects what a change does.
TkxLocator* AddTypoSizeFilter(QWidget* parent, QBoxLayout* layout, const QString& baseExpression);
