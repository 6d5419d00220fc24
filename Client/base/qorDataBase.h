#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One type of the persistence layer: its fixed number, its class name in upper case as BOLD_TYPE
// stores it, its own table (empty when the class has none) and the columns to index there, BOLD_ID
// (unique) and BOLD_TYPE first.
struct TqorType {
    int TypeNumber = 0;
    QString ClassName;
    QString TableName;
    QStringList IndexedColumns;
};

// The ordered list of the persistence layer's types, from which the upgrade rewrites BOLD_TYPE and
// BOLD_TABLES and the index rebuild recreates each table's indexes.
class TqorDataBase {
public:
    int Count() const { return int(types_.size()); }
    const TqorType& Get(int index) const { return types_.at(index); }
    void Add(int typeNumber, const QString& className);
    // The table is named after the class unless a table name is given.
    void AddWithTable(int typeNumber, const QString& className, const QStringList& indexedColumns,
                      const QString& tableName = {});

private:
    QList<TqorType> types_;
};

// The program's list, filled with every type of the catalogue on first use.
TqorDataBase& QorDataBase();

// The class name without its first letter ("TMaterial" gives "Material").
QString ClassNameWithoutT(const QString& className);
