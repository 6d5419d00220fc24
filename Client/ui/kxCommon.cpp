/*
 * Gives search kinds their localized captions and fills a combo box with the available ones.
 */
#include "Client/ui/kxCommon.h"

#include "Client/base/Localization.h"

#include <QComboBox>

QString LocatorMethodCaption(TkxLocatorMethod method) {
    switch (method) {
    case lmBeginFrom:
        return LocalizeString(QStringLiteral("Начинается с..."));
    case lmContain:
        return LocalizeString(QStringLiteral("...содержится..."));
    case lmFullHit:
        return LocalizeString(QStringLiteral("Полностью совпадает"));
    case lmSQLLike:
        return LocalizeString(QStringLiteral("SQL Like"));
    }
    // Reached by a number outside the four kinds.
    return {};
}

void FillLocatorMethods(QComboBox* combo, TkxLocatorMethods available) {
    combo->clear();
    // Item position and kind can differ: with only lmContain and lmSQLLike, items 0 and 1 carry 1
    // and 3.
    for (TkxLocatorMethod m : {lmBeginFrom, lmContain, lmFullHit, lmSQLLike})
        if (available.Contains(m))
            combo->addItem(LocatorMethodCaption(m), int(m));
}
