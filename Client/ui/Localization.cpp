/*
 * Returns the text it is given, unchanged.
 */
#include "Client/ui/Localization.h"

QString LocalizeString(const QString& text) { return text; }
