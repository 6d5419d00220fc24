#pragma once

#include <QString>
#include <QUuid>

// Options of the parts client; every answer is fixed here.
enum class TnvOption { nvoClearFiltersOnPartEdit, nvoPerlaxLogin, nvoPerlaxPassword };

class TnvOptionsManager {
public:
    static bool GetBoolOption(TnvOption) { return false; }
};

// The outside normative-document system: its resolver is an automation class, called late-bound.
namespace perlax {
inline constexpr QUuid ResolverClassId{0x0750E521, 0x3164, 0x44EF, 0x8D, 0x95, 0x9C,
                                       0x06,       0xBF,   0x25,   0x9C, 0x70};
// Dispatch ids of the resolver's members the lookup calls, with by-reference outputs:
// LogIn(login, password, [out] session, [out] code, [out] text), Find(designation, [out] address,
// [out] code, [out] text), LogOut([out] code, [out] text). Code 0 is success.
constexpr int DispLogIn = 1;
constexpr int DispFind = 2;
constexpr int DispLogOut = 4;
// The settings key of the login ("Perlax_Login") and the password ("Perlax_Passw"; a value
// "{secret:NAME}" is read from the secret store under the service SecretService).
inline const QString SettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");
inline const QString SecretService = QStringLiteral("Nuvrel");
// Forgets the kept availability answer (tests).
void ForgetAvailability();
} // namespace perlax

// Opens the card of the standard document in the outside system: logs in (a second time after a
// failure), finds the document's address, opens it in the browser (http and https only), logs out.
// Every failure is shown in a message box; a failed log-in is also logged (never with the password).
void OpenPerlaxDocument(const QString& designation);
// Whether the resolver can be created; asked once, the answer is kept.
bool IsPerlaxAvailable();
