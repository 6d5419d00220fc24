#pragma once

#include <QString>

// The class name and key of the last item of a location text from an automation client, read with
// the outside location parser (Client/ui/LocationObjects.h); both empty when the text does not parse.
void SplitLocationTail(const QString& text, QString& className, QString& key);
