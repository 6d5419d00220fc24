#pragma once

#include <QString>

class TLibrary1C;

// Appends `name="value";` to a 1C connection string; nothing for an empty value. A double quote
// inside the value is doubled, so a value cannot end its quotes early and add parameters.
void AddConnectionParam1C(const QString& name, const QString& value, QString& connection);
// The connection string of the library's information base: "file" for a file base, else "srvr" and
// "ref"; then "usr" and "pwd".
QString BuildConnectionString1C(const TLibrary1C* library);
