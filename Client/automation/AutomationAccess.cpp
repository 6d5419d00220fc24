/*
 * Makes, reads, compares and removes the access key of automation connections, kept as one text
 * value in the current user's registry. IsAccessKeyForm decides what counts as a key: a stored
 * value that fails it reads as no key, matches nothing and is overwritten by the next
 * EnsureAutomationAccessKey. Nothing is cached here, so a read sees what the registry holds at
 * that moment.
 */
#include "Client/automation/AutomationAccess.h"

#include "platform/system/Registry.h"

#include <QUuid>

bool IsAccessKeyForm(const QString& text) {
    if (text.size() != 38 || text.front() != QLatin1Char('{') || text.back() != QLatin1Char('}'))
        return false;
    for (int i = 1; i < 37; ++i) {
        const char16_t u = text[i].unicode();
        // The dashes close groups of 8, 4, 4 and 4 digits: the first group fills 1 to 8, so its
        // dash is at 9, and the last fills 25 to 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (dash ? u != u'-' : !hex)
            return false;
    }
    return true;
}

QString ReadAutomationAccessKey() {
    const QString key = platform::Registry::root(platform::RegistryRoot::CurrentUser)
                            .readString(kAutomationAccessKeyPath, kAutomationAccessKeyName);
    return IsAccessKeyForm(key) ? key : QString();
}

bool AccessKeyMatches(const QString& text, const QString& key) {
    if (!IsAccessKeyForm(key) || text.size() != key.size())
        return false;
    // Every character is looked at, so the time tells nothing about the first difference.
    char16_t difference = 0;
    // The comparison respects letter case, although the form check accepts both cases; new keys
    // are written in upper case.
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= char16_t(text[i].unicode() ^ key[i].unicode());
    return difference == 0;
}

bool EnsureAutomationAccessKey(QString* error) {
    platform::Registry& registry = platform::Registry::root(platform::RegistryRoot::CurrentUser);
    if (IsAccessKeyForm(registry.readString(kAutomationAccessKeyPath, kAutomationAccessKeyName)))
        return true;
    // QUuid draws a version-4 id from the system's secure random source.
    const QString key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    if (registry.writeString(kAutomationAccessKeyPath, kAutomationAccessKeyName, key))
        return true;
    if (error)
        *error = registry.lastError();
    return false;
}

bool RemoveAutomationAccessKey(QString* error) {
    platform::Registry& registry = platform::Registry::root(platform::RegistryRoot::CurrentUser);
    if (registry.keyExists(kAutomationAccessKeyPath) && !registry.deleteKey(kAutomationAccessKeyPath)) {
        if (error)
            *error = registry.lastError();
        return false;
    }
    // The keys above it go too when registration made them and nothing else lives there.
    QString parent = kAutomationAccessKeyPath;
    // Two levels go at most: "Software\Vornik\Vodudorud", then "Software\Vornik"; "Software"
    // itself is never reached.
    for (int level = 0; level < 2; ++level) {
        parent = parent.left(parent.lastIndexOf(QLatin1Char('\\')));
        if (!registry.keyExists(parent) || !registry.subKeys(parent).isEmpty() ||
            !registry.valueNames(parent).isEmpty())
            break;
        registry.deleteKey(parent);
    }
    return true;
}
