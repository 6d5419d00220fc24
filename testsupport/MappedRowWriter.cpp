/*
 * Inserts test rows of one class through two prepared statements, one for the mapping's object
 * table and one for the class's own table. The constructor fixes the column order and write()
 * binds by the same order, through a pointer into the mapping, so the mapping must outlive the
 * writer unchanged.
 */
#include "testsupport/MappedRowWriter.h"

#include "platform/objectsystem/model/Model.h"
#include "platform/objectsystem/persist/Mapping.h"

#include <QSqlError>
#include <QStringList>
#include <stdexcept>

namespace testsupport {

MappedRowWriter::MappedRowWriter(const QSqlDatabase& db, const osys::persist::Mapping& mapping,
                                 const char* className)
    : object_(db), row_(db) {
    const osys::ClassInfo* cls = mapping.model().findClass(QString::fromUtf8(className));
    const osys::persist::ClassMap* map = cls ? mapping.of(cls) : nullptr;
    // An unknown class and a class without a table of its own end in the same error.
    if (!map || map->table < 0)
        throw std::runtime_error(std::string("no table for ") + className);
    table_ = &mapping.table(map->table);
    type_ = map->typeCode;
    QStringList names, marks;
    for (const osys::persist::Column& c : table_->columns) {
        names << c.name;
        marks << "?";
    }
    object_.prepare(QString("INSERT INTO %1 (BOLD_ID, BOLD_TYPE) VALUES (?, ?)").arg(mapping.objectTable()));
    row_.prepare(
        QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table_->name, names.join(','), marks.join(',')));
}

void MappedRowWriter::write(int id, const QHash<QString, QVariant>& values) {
    object_.bindValue(0, id);
    object_.bindValue(1, type_);
    for (int k = 0; k < int(table_->columns.size()); ++k) {
        const osys::persist::Column& c = table_->columns[size_t(k)];
        QVariant v;
        // The order of the branches matters: id and type cannot be overridden by values, and a
        // given value beats the defaults. A nullable column without a value keeps the invalid
        // QVariant, which is bound as NULL.
        if (c.role == osys::persist::ColumnRole::Id)
            v = id;
        else if (c.role == osys::persist::ColumnRole::Type)
            v = type_;
        else if (values.contains(c.name))
            v = values.value(c.name);
        else if (c.role == osys::persist::ColumnRole::Link)
            v = -1;
        else if (!c.allowNull)
            v = c.type == osys::AttributeType::String   ? QVariant(QString(""))
                : c.type == osys::AttributeType::Double ? QVariant(0.0)
                : c.type == osys::AttributeType::Blob   ? QVariant(QByteArray(""))
                                                        : QVariant(0);
        row_.bindValue(k, v);
    }
    // No transaction is opened here: if the second insert fails, undoing the object row is up to
    // the caller.
    if (!object_.exec())
        throw std::runtime_error(object_.lastError().text().toStdString());
    if (!row_.exec())
        throw std::runtime_error(row_.lastError().text().toStdString());
}

} // namespace testsupport
