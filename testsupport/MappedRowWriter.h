#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace osys::persist {
class Mapping;
struct Table;
} // namespace osys::persist

namespace testsupport {

// Inserts rows of one class of a mapping with bound statements, for tests and benchmarks that need
// many rows fast: the object row and the class row, every column with a value its constraints take;
// links are -1 unless given. Raises std::runtime_error naming what the database refused.
class MappedRowWriter {
public:
    MappedRowWriter(const QSqlDatabase& db, const osys::persist::Mapping& mapping, const char* className);
    void write(int id, const QHash<QString, QVariant>& values);

private:
    const osys::persist::Table* table_ = nullptr;
    int type_ = -1;
    QSqlQuery object_, row_;
};

} // namespace testsupport
