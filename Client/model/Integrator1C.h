#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>

class TBinding1C;
class TBusinessClassesRoot;
class TLibrary1C;

// Appends `name="value";` to a 1C connection string; nothing for an empty value. A double quote
// inside the value is doubled, so a value cannot end its quotes early and add parameters.
void AddConnectionParam1C(const QString& name, const QString& value, QString& connection);
// The connection string of the library's information base: "file" for a file base, else "srvr" and
// "ref"; then "usr" and "pwd".
QString BuildConnectionString1C(const TLibrary1C* library);

// A library's link to its information base: the 1C automation server and the catalog manager.
struct Library1CConnection {
    automation::Dispatch server;
    automation::Dispatch catalog;
};

// The process-wide switch of the 1C integration: off, and nothing turns it on.
bool Is1CIntegrationEnabled();
// Whether both the server and the catalog manager of the library are there.
bool IsConnected1C(TLibrary1C* library);
// Connects (the automation server by the library's ProgID, "Connect" with the connection string,
// "NewObject" of the catalog manager) or disconnects. Failures of the automation layer leave the
// library disconnected with the reason in errorMessage (passwords masked); other errors reach the
// caller.
void Connect1C(TLibrary1C* library, bool connect);
// The binding of a library or a catalogue object whose code equals the trimmed code; none when the
// object has none or no bindings at all.
TBinding1C* FindBinding1CByCode(TBusinessClassesRoot* object, const QString& code);
// The text of the object's description; empty when it has none.
QString GetDescriptionText(TBusinessClassesRoot* object);
// A non-empty text goes into the object's description (made when missing); an empty text deletes it.
void SetDescriptionText(TBusinessClassesRoot* object, const QString& text);
// Takes the name of the binding's item from the information base. False when the library is not
// connected or the base has no such item; the binding then stays as it was.
bool RefreshBinding1C(TBinding1C* binding);
