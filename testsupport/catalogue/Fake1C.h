// Stand-ins for outside automation servers of the catalogue: a 1C information base reached through
// its automation server, and the outside document system's resolver. Both are registered in this
// process's class table, so automation::createObject finds them like installed servers.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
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

// Registers (or revokes) a resolver class of the outside document system.
void RegisterFakeResolver();
void RevokeFakeResolver();

} // namespace testsupport
