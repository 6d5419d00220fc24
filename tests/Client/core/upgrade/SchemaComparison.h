#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The structure of a database as facts, each a line: "table T", "view V", "column T.C type DECLARED",
// "not null T.C", "index T (C1,C2)", "key T (BOLD_ID)". Two structures compare as sets of facts, both
// ways.
QSet<QString> Schema(const QSqlDatabase& db);

// The facts in which an upgraded catalogue's structure differs from a new catalogue's that no difference
// an upgrade may leave explains, one a line ("only new: FACT", "only upgraded: FACT"); empty when none.
QString UnexplainedDifferences(const QSet<QString>& fresh, const QSet<QString>& upgraded);
