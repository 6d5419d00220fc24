/*
 * Stores a session's document context, window options and database options. The two setters note
 * whether a call changed anything, while the vault path is fetched through the connection, not
 * stored.
 */
#include "nuvrelclient/core/SystemState.h"

#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/TextUtils.h"

#include <QRegularExpression>

TVXSystemState::TVXSystemState() = default;

TVXSystemState::~TVXSystemState() {
    // GUI is declared first and would be destroyed last; resetting it here lets it go while the
    // other members still exist.
    GUI.reset();
}

void TVXSystemState::SetDocContext(const QString& aDocId, const QString& aContext) {
    // Must precede the assignments; a repeated call with equal values clears the flag again.
    fDocContextChanged = aContext != FContextID || aDocId != FDocumentID;
    FDocumentID = aDocId;
    FContextID = aContext;
}

void TVXSystemState::SetGUIShowParams(quint32 aParams) {
    fGUIShowParamsChanged = aParams != FShowParams;
    FShowParams = aParams;
}

QString TVXSystemState::GetVault() const {
    if (!ServerConnect)
        throw automation::Error(automation::hr::RpcServerUnavailable,
                                QStringLiteral("Нет соединения с сервером приложений."));
    return ServerConnect->VaultPath();
}

void TVXSystemState::SetDBOptions(const QString& stOptions) {
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    for (const QString& line : stOptions.split(lineEnds, Qt::SkipEmptyParts)) {
        if (!line.contains('='))
            continue;
        // Empty parts are dropped: "version=" gives an empty value, "version=1=2" gives "1".
        const QStringList pieces = line.split('=', Qt::SkipEmptyParts);
        const QString key = pieces.value(0);
        const QString value = pieces.value(1);
        if (key == QLatin1String("version"))
            fDBVersion = value;
        else if (key == QLatin1String("ForceUDUniqueNames"))
            fForceUDUniqueNames = StrToInt(value);
    }
}
