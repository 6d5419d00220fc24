/*
 * Runs the data statements and queries of the patches with bound values. Describe splits the name
 * and value pairs into the two lists the connection editor takes, and Exec and Rows pass these on
 * with the statement. The overloads that take a patch forward to those that take its editor, and
 * First is built on Rows.
 */
#include "Client/core/upgrade/PatchStatements.h"

#include "Client/base/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace patchsql {

namespace {

// Both lists grow in step, so entry i of one describes entry i of the other. A value whose type
// has no case, such as a double, is described as a string but is itself passed on unchanged.
void Describe(std::initializer_list<Bound> values, QList<TADOParamDesc>& params, QVariantList& list) {
    for (const Bound& b : values) {
        int type = ftString;
        switch (b.second.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            type = ftInteger;
            break;
        case QMetaType::QByteArray:
            type = ftBlob;
            break;
        default:
            break;
        }
        params.append({QString::fromLatin1(b.first), type, 0});
        list.append(b.second);
    }
}

} // namespace

bool Exec(TADOConnectionEditor& editor, const QString& sender, const QString& statement,
          std::initializer_list<Bound> values) {
    QList<TADOParamDesc> params;
    QVariantList list;
    Describe(values, params, list);
    return editor.ExecSQLWithParams(sender, statement, params, list);
}

bool Exec(TADOConnectionPatch& patch, const QString& statement, std::initializer_list<Bound> values) {
    return Exec(patch.Editor(), patch.ClassName(), statement, values);
}

QList<QVariantList> Rows(TADOConnectionPatch& patch, const QString& statement,
                         std::initializer_list<Bound> values) {
    return Rows(patch.Editor(), statement, values);
}

QList<QVariantList> Rows(TADOConnectionEditor& editor, const QString& statement,
                         std::initializer_list<Bound> values) {
    QList<TADOParamDesc> params;
    QVariantList list;
    Describe(values, params, list);
    QSqlQuery q = editor.OpenWithParams(statement, params, list);
    QList<QVariantList> rows;
    // The count comes from the result's record, so each row gets one entry per selected column,
    // nulls included.
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        rows.append(row);
    }
    return rows;
}

QVariant First(TADOConnectionPatch& patch, const QString& statement, std::initializer_list<Bound> values) {
    const QList<QVariantList> rows = Rows(patch, statement, values);
    // Both emptiness checks come before the access, because QList::first() must not be called on
    // an empty list.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

// The text "12" gives 12 and "abc" gives 0, so a caller cannot tell a stored 0 from an unreadable
// value.
int Int(const QVariant& value) {
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : 0;
}

int Reserve(TADOConnectionPatch& patch, int n, int typeNumber) {
    return ReserveBoldIds(patch.Editor(), n, typeNumber);
}

} // namespace patchsql
