#pragma once

#include "platform/trelmo/Trelmo.h"

#include <QString>
#include <QStringList>

namespace osys {
class Object;
} // namespace osys
class TObjectSpace;

// The extra values an automation client asks for with each object a search returns: names of members
// (checked against the model) or, failing that, the client's own expressions, evaluated within the
// bounds for outside text. One evaluation holder serves every request of the program: it remembers,
// per class and name, whether the name is a member.

// The names of "RequiredAttributes": every piece before a ";" (empty ones too), and the text after
// the last ";" when it is not empty.
QStringList SplitRequiredAttributes(const QString& text);

// For each name in order, lower-cased: the member's value as text, or the expression's result as text;
// an expression that fails or gives nothing adds no attribute.
void WriteRequiredAttributes(TObjectSpace* space, osys::Object* object, const QStringList& names,
                             const automation::Ptr<trelmo::IBOObject>& target);

// The holder is made by the registration of the search request and lives as long as the program.
void CreateRequiredAttributesHolder();
