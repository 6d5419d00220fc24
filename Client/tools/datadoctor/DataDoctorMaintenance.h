#pragma once
// The data doctor's maintenance actions: the category check, the designations of the sortament
// instances and the database indexes.

#include "Client/tools/datadoctor/DataDoctor.h"

class TDataDoctorActionCategories : public TDataDoctorAction {
public:
    using TDataDoctorAction::TDataDoctorAction;
    static bool IsAvailable(TObjectSpace*) { return true; }
    QString GetCaption() const override { return QStringLiteral("Проверка категорий"); }
    // Reads and changes nothing.
    bool Execute() override;
};

// Every sortament instance's name set to its designation, as one repair: a stop, an error or a refused
// write leaves every name as it was. Thinning of the progress is off from here to the next run.
class TDataDoctorActionSortamentExNames : public TDataDoctorAction {
public:
    using TDataDoctorAction::TDataDoctorAction;
    static bool IsAvailable(TObjectSpace*) { return true; }
    QString GetCaption() const override { return QStringLiteral("Синхронизация обозначений экземпляров сортаментов"); }
    bool Execute() override;
};

// Every registered table's indexes dropped and made again from the registry, in one transaction: a
// stop or a failing statement leaves the schema as it was. A registered column the table lacks is
// skipped and traced.
class TDataDoctorActionIndexes : public TDataDoctorAction {
public:
    using TDataDoctorAction::TDataDoctorAction;
    static bool IsAvailable(TObjectSpace*) { return true; }
    QString GetCaption() const override { return QStringLiteral("Индексация базы данных"); }
    bool Execute() override;
};
