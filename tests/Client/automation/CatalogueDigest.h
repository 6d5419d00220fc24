#pragma once

// What a refused request must leave as it was, for the tests of the writing requests: every row of
// every table of the catalogue, and the session's dirty objects.
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

namespace automationtest {

// Every row of every table (but the tables named in except), hashed in a stable order.
inline QByteArray CatalogueDigest(const QSqlDatabase& db, const QStringList& except = {}) {
    QStringList tables = db.tables(QSql::Tables);
    for (const QString& table : except)
        tables.removeAll(table);
    tables.sort(Qt::CaseInsensitive);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& table : tables) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table)) << table.toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QChar(1));
        }
        rows.sort();
        hash.addData(table.toUtf8());
        hash.addData(rows.join(QChar(2)).toUtf8());
    }
    return hash.result();
}

inline size_t DirtyObjectCount(osys::ObjectSpace& system) {
    size_t n = 0;
    for (osys::Object* o : system.dirtyObjects())
        n += o != nullptr;
    return n;
}

} // namespace automationtest
