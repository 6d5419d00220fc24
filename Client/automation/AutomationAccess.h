#pragma once

#include <QString>

// The key that unlocks an automation connection. It is not built into the program: registration
// writes a new random key into the user's registry, where the user's automation clients read it, and
// a connection compares what its client sends against it. The key is never traced, shown or echoed.
//
//   Software\Vornik\Vodudorud\Automation   AccessKey = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
inline const QString kAutomationAccessKeyPath = QStringLiteral("Software\\Vornik\\Vodudorud\\Automation");
inline const QString kAutomationAccessKeyName = QStringLiteral("AccessKey");

// A 38-character text in the form of a GUID: "{", 32 hexadecimal digits in groups of 8, 4, 4, 4 and
// 12 joined by "-", "}".
bool IsAccessKeyForm(const QString& text);
// The registered key; empty when there is none or the value is not in the key's form (then nothing
// unlocks a connection).
QString ReadAutomationAccessKey();
// Whether text is the key, compared in a time that does not depend on where they differ. An empty or
// malformed key matches nothing.
bool AccessKeyMatches(const QString& text, const QString& key);
// Registration: writes a new key when there is none in the key's form; an existing one is kept, so
// clients set up earlier keep working. False with *error when the registry cannot be written.
bool EnsureAutomationAccessKey(QString* error = nullptr);
// Unregistration: removes the key and its registry key.
bool RemoveAutomationAccessKey(QString* error = nullptr);
