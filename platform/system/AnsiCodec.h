#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The "ANSI" code page of the programs' stored and exchanged bytes: Windows-1251.
// Characters that code page cannot hold become '?'.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

} // namespace platform
