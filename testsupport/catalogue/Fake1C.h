// Stand-ins for outside automation servers of the catalogue: a 1C information base reached through
// its automation server, and the outside document system's resolver. Both are registered in this
// process's class table, so automation::createObject finds them like installed servers.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// What the fake 1C base holds and what it saw.
struct Fake1CBase {
    // "Connect" accepts exactly these connection-string parameters (names as written, values
    // unquoted); any other string fails with a message that quotes the string back.
    QHash<QString, QString> parameters;
    // Catalogs by name, each with its items: code -> name. "NewObject" of another catalog answers no
    // object, of a name in failingCatalogs raises.
    QHash<QString, QHash<QString, QString>> catalogs;
    QSet<QString> failingCatalogs;
    // Items whose "Наименование" cannot be read.
    QSet<QString> unreadableCodes;

    // The last connection string "Connect" got and the parameters it read from it.
    QString lastConnectionString;
    QHash<QString, QString> lastParameters;
    int connects = 0;
};

// Registers the fake 1C automation server under progId; every server created serves `base`.
void RegisterFake1CServer(const QString& progId, std::shared_ptr<Fake1CBase> base);
void RevokeFake1CServer();

// What the fake outside document system answers and what it saw. Its resolver serves four members by
// name: "LogIn" (login, password, [out] info, [out] message), "CardAddressByName" (name, [out] address,
// [out] message), "LogOut" ([out] message) and "SearchCards" (query, page, [out] xml, [out] message);
// each answers its result code (0: success).
struct FakeDocumentSystem {
    // Log-in codes by login name (another login: 0) and the message that goes with a non-zero code.
    QHash<QString, int> loginCodes;
    QString loginMessage = QStringLiteral("Отказано во входе.");
    // The XML pages of a search by query text, page 1 first; a page past the list answers code 4.
    // A query not listed answers one page without cards.
    QHash<QString, QStringList> pages;
    // Addresses the card-address member answers by name; another name answers code 2.
    QHash<QString, QString> cardAddresses;
    // Without the search member (a resolver of an older version).
    bool withCardAccess = true;
    // A log-out that fails.
    bool failLogOut = false;

    // What was called, in order: "LogIn <login>", "SearchCards <query> <page>",
    // "CardAddressByName <name>", "LogOut".
    QStringList calls;
    // The password the last log-in got (to check it was decoded).
    QString lastPassword;
};

// Registers (or revokes) a resolver class of the outside document system; every resolver created
// serves `system` (none: an empty one).
void RegisterFakeResolver(std::shared_ptr<FakeDocumentSystem> system = {});
void RevokeFakeResolver();

} // namespace testsupport
