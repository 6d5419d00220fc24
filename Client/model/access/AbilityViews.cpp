/*
 * Turns a database view that lists object ids into the loaded objects. The view name is checked
 * first against the fixed names, then the ids are read in one query through the lock-waiting read,
 * and the space's persistence fetches the objects for them. No ids are kept between calls, so each
 * call reads the view afresh.
 */
#include "Client/model/access/AbilityViews.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/ReadWait.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

// The list is built once, on the first call. The check against it is case-sensitive:
// "abilited_shape" is refused although "ABILITED_SHAPE" is accepted.
const QStringList& AbilityViewNames() {
    static const QStringList names{
        QStringLiteral("ABILITED_SHAPE"),
        QStringLiteral("ABILITED_GOST_SORT"),
        QStringLiteral("ABILITED_SORTAMENT"),
        QStringLiteral("ABILITED_ENDSORTAMENTGROUP"),
        QStringLiteral("ABILITED_ENDGOSTGROUP"),
        QStringLiteral("GLUING_ENDMATERIALGROUP"),
        QStringLiteral("ABILITED_SORTAMENTMATERIAL"),
        QStringLiteral("COMPOSITES_MATERIAL2"),
        QStringLiteral("ABILITED_ENDMATERIALGROUP"),
        QStringLiteral("ABILITED_ENDPROCESSINGGROUP"),
        QStringLiteral("ABILITED_PROCESSING"),
        QStringLiteral("COUPLE_ENDMATERIALGROUP"),
        QStringLiteral("GLUING_MATERIAL"),
        QStringLiteral("ABILITED_GOST_MAT"),
        QStringLiteral("ABILITED_ENDSHAPEGROUP"),
        QStringLiteral("ABILITED_GOST_TU"),
        QStringLiteral("ABILITED_MATERIAL"),
        QStringLiteral("COUPLE_MATERIAL"),
        QStringLiteral("COMPOSITES_ENDMATERIALGROUP2"),
    };
    return names;
}

osys::ObjectList LoadIdListFromView(osys::ObjectSpace& space, const osys::ClassInfo* cls,
                                    const QString& viewName) {
    // The name goes into the statement text, so it must be one of the fixed names and nothing else.
    if (!AbilityViewNames().contains(viewName))
        throw std::invalid_argument(QStringLiteral("Неизвестное представление списка применяемости: \"%1\"")
                                        .arg(viewName)
                                        .toStdString());
    // The name check stands before this, so an unknown name raises even in a space without
    // persistence.
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(space.persistenceHandler());
    if (!persistence)
        return osys::ObjectList(cls);
    const QSqlDatabase db = persistence->connection();
    std::vector<qint32> ids;
    // Another program's lock is waited for as every read waits for it; still held, the read goes up as
    // the one the database turned down it is.
    try {
        platform::sql::readWaiting(db, [&](bool) {
            // Ids of a broken-off attempt are dropped here; without this a repeated run would list
            // them twice.
            ids.clear();
            QSqlQuery query = platform::sql::exec(db, QStringLiteral("SELECT BOLD_ID FROM %1").arg(viewName));
            while (query.next())
                ids.push_back(query.value(0).toInt());
        });
    } catch (const platform::sql::SqlError& e) {
        if (e.isConflict(platform::sql::engineOf(db)))
            throw;
        // Other SQL failures, such as a view that does not exist, change type here and gain the
        // view name; a conflict keeps its SqlError type so that callers can tell it apart.
        throw std::runtime_error(QStringLiteral("Не удалось прочитать представление %1: %2")
                                     .arg(viewName, e.message())
                                     .toStdString());
    }
    return persistence->fetchIds(cls, ids);
}
