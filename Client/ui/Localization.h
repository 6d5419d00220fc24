#pragma once

#include <QString>

// Every user text passes through the global localizer. The localizer starts inactive, so the text
// comes back as written; its group in the message catalogue is what a translation would key on.
QString LocalizeString(const QString& text);
