/*
 * Carries out the integrity action as a numbered sequence of steps: two delete broken objects, the
 * others look for inconsistent data and write one table each, and an optional last one refreshes
 * the 1C bindings. RunIntegritySteps creates each step through its factory right before running
 * it, and the step appends its own element to the findings tree. Every step works on two parallel
 * lists, ids in items_ and objects in objects_, and passes their common index to ProcessItem.
 * Expression steps fill both lists in PrepareItems; query steps fill the ids from the result rows
 * and then fetch the objects. An element without findings, or of a stopped step, is taken out
 * again.
 */
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/DatabaseKind.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/TracerIntf.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Integrator1C.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <set>

namespace {

// Traces a repair: the class and id of each object it deleted.
void TraceDeleted(TObjectSpace* space, const QString& cls, qint32 id) {
    const QString text = QStringLiteral("Проверка данных: удален объект %1 %2").arg(cls).arg(id);
    // Without a tracer the line goes to the Qt log, so a deletion leaves a trace either way.
    if (space && space->Tracer())
        space->Tracer()->Trace(text);
    else
        qInfo().noquote() << text;
}

// Deletes from the last to the first; an object that cannot be deleted is passed over.
void DeleteFromLast(TObjectSpace* space, const std::vector<osys::Object*>& objects) {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        osys::Object* object = *it;
        // Tested at each object's turn, because deleting one object may already have deleted
        // another further down the list. The list may also hold nulls.
        if (!object || object->isDeleted())
            continue;
        // Class and id are read before the deletion, since the object is not to be asked for them
        // afterwards.
        const QString cls = object->classInfo()->name;
        const qint32 id = object->id();
        try {
            object->deleteObject();
            TraceDeleted(space, cls, id);
        } catch (const std::exception& e) {
            if (IsReadFailure(e))
                throw; // the repair unit takes every change back and the run tells it
            // Any other failure concerns this object alone: it is logged and the loop goes on with
            // the next one.
            qWarning().noquote() << QStringLiteral("Проверка данных: %1 %2 не удален: %3")
                                        .arg(cls)
                                        .arg(id)
                                        .arg(QString::fromUtf8(e.what()));
        }
    }
}

// The ids of the query's rows whose type is the class's own type number in the mapping.
std::vector<osys::Object*> RowsOfClass(TObjectSpace* space, const QString& sql, const char* className) {
    osys::persist::Persistence* persistence = space->SystemPersistence();
    const osys::ClassInfo* cls = space->GetSystem()->model().findClass(QString::fromUtf8(className));
    // A class missing from the model or the mapping gives an empty list, so the callers delete
    // nothing.
    const osys::persist::ClassMap* map = cls ? persistence->mapping().of(cls) : nullptr;
    if (!map)
        return {};
    TADOSQLDirect query(space->Connection());
    query.Open(sql);
    std::vector<qint32> ids;
    // Compares with the exact type number, so rows of other classes, derived ones included, are
    // left out. With type number 5, the rows (17,5) and (18,6) give only 17.
    for (int r = 0; r < query.RecordCount(); ++r)
        if (query.GetInt(r, 1) == map->typeCode)
            ids.push_back(query.GetInt(r, 0));
    // Sorted first because std::unique removes only neighbours that are equal: 7, 3, 7 becomes 3,
    // 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const osys::ObjectList found = persistence->fetchIds(cls, ids);
    return found.items();
}

// A tree element gives its full path, any other business object its plain display value. A null or
// foreign object gives an empty text, so callers need no test of their own.
QString PathDisplayValue(osys::Object* object) {
    if (auto* element = dynamic_cast<TAbsTreeElement*>(object))
        return element->GetPathDisplayValue();
    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object))
        return root->GetDisplayValue();
    return QString();
}

// Empty for null and for objects that are not tree elements.
QString PartOfPath(osys::Object* object) {
    auto* element = dynamic_cast<TAbsTreeElement*>(object);
    return element ? element->GetPartOfPath() : QString();
}

// ---- 1, 2: the repairs ------------------------------------------------------------------------------

class TDeleteSortamentExWithoutTypoSizeValue : public TDataDoctorActionIntegrityStep {
public:
    using TDataDoctorActionIntegrityStep::TDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TDeleteSortamentExWithoutTypoSizeValue"); }
    QString GetCaption() const override {
        return QStringLiteral("Удаление экз.сортаментов без типоразмеров");
    }
    // Turns the stop button off for this step, since it deletes inside the repair unit that it
    // shares with the next one.
    bool CanStop() const override { return false; }
    // Nothing is reported, so Create makes no element for this step.
    bool HasReport() const override { return false; }
    // Not reached: Run is overridden below and does not go through ProcessItems.
    bool ProcessItem(int) override { return false; }
    // Collects all matching objects first and deletes them afterwards. It answers true even when
    // single objects could not be deleted, so the second deleting step still follows.
    bool Run(int, int) override {
        DeleteFromLast(
            space_,
            RowsOfClass(space_,
                        QStringLiteral("SELECT BOLD_ID,BOLD_TYPE FROM SORTAMENTEX WHERE TYPOSIZEVALUE=-1"),
                        TSortamentEx::ClassName));
        return true;
    }
};

// Deletes property values in two passes: first those whose format does not fit their property's
// type, found by expression, then those whose owner no longer exists, found by query. Like the
// step before it, it has no report and cannot be stopped.
class TDeleteIncorrectPropValues : public TDataDoctorActionIntegrityStep {
public:
    using TDataDoctorActionIntegrityStep::TDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TDeleteIncorrectPropValues"); }
    QString GetCaption() const override { return QStringLiteral("Удаление некорректных значений свойств"); }
    bool CanStop() const override { return false; }
    bool HasReport() const override { return false; }
    bool ProcessItem(int) override { return false; }
    bool Run(int, int) override {
        DeleteFromLast(
            space_,
            Evaluate(QStringLiteral("PropValue.allInstances->select((propDef.propType=1)and(formatType<>5))"))
                .items());
        // The outer join keeps values whose owner id finds no row in BOLD_OBJECT; values without
        // an owner id, NULL or -1, are left alone. Should the query still return an object that
        // the first pass deleted, DeleteFromLast passes over it.
        DeleteFromLast(
            space_,
            RowsOfClass(
                space_,
                QStringLiteral(
                    "SELECT BOLD_ID,BOLD_TYPE FROM PROPVALUE WHERE ((PROPVALUE.BOLD_ID IN (SELECT "
                    "PROPVALUE.BOLD_ID FROM PROPVALUE LEFT JOIN BOLD_OBJECT ON "
                    "(PROPVALUE.PROPHAVINGOBJECT=BOLD_OBJECT.BOLD_ID) WHERE (PROPVALUE.PROPHAVINGOBJECT<>- "
                    "1) "
                    "AND (NOT (PROPVALUE.PROPHAVINGOBJECT IS NULL)) AND (BOLD_OBJECT.BOLD_ID IS NULL))))"),
                TPropValue::ClassName));
        return true;
    }
};

// ---- 3 .. 5: the measurement checks over the object system --------------------------------------------

class TOCLStep : public TDataDoctorActionIntegrityStep {
public:
    using TDataDoctorActionIntegrityStep::TDataDoctorActionIntegrityStep;
    virtual QString Expression() const = 0;
    // The expression yields the objects themselves, so both lists are filled here in the same
    // order and no fetch by id is needed.
    void PrepareItems() override {
        const osys::ObjectList found = Evaluate(Expression());
        objects_ = found.items();
        for (osys::Object* o : objects_)
            items_.push_back(o->id());
    }
};

// Lists property definitions whose measurement entity is marked deprecated, each with the part of
// the path that shows its group.
class TMeasurementSyncPropDef : public TOCLStep {
public:
    using TOCLStep::TOCLStep;
    QString ClassName() const override { return QStringLiteral("TMeasurementSyncPropDef"); }
    QString GetCaption() const override {
        return QStringLiteral("Определения свойств, ссылающиеся на несуществующие измеряемые сущности");
    }
    QString Expression() const override {
        return QStringLiteral("PropDef.allInstances->select(measurementEntity.deprecated)");
    }
    void WriteHeader() override {
        Header({QStringLiteral("Определение свойства"), QStringLiteral("Группа")});
    }
    bool ProcessItem(int index) override {
        auto* def = dynamic_cast<TPropDef*>(Candidate(index));
        // A candidate of another class writes no row and does not count as a finding.
        if (!def)
            return false;
        Row({def->GetName(), def->GetPartOfPath()});
        return true;
    }
};

class TMeasurementSyncFieldDef : public TOCLStep {
public:
    using TOCLStep::TOCLStep;
    QString ClassName() const override { return QStringLiteral("TMeasurementSyncFieldDef"); }
    QString GetCaption() const override {
        return QStringLiteral("Шаблоны обозначений, имеющие ссылки на несуществующие ед.измерения");
    }
    // Starts at the fields and moves on to their patterns. asSet keeps a pattern with two affected
    // fields from appearing twice.
    QString Expression() const override {
        return QStringLiteral(
            "FieldDef.allInstances->select(measurementUnit.deprecated).designationPattern->asSet");
    }
    void WriteHeader() override { Header({QStringLiteral("Тип"), QStringLiteral("Объект")}); }
    // A pattern without an owner is still a finding; its row then has empty cells.
    bool ProcessItem(int index) override {
        auto* pattern = dynamic_cast<TDesignationPattern*>(Candidate(index));
        TPropHavingObject* owner = pattern ? pattern->GetOwner() : nullptr;
        Row({owner ? owner->GetDisplayName() : QString(), owner ? owner->GetDisplayValue() : QString()});
        return true;
    }
};

class TMeasurementSyncComposites : public TOCLStep {
public:
    using TOCLStep::TOCLStep;
    QString ClassName() const override { return QStringLiteral("TMeasurementSyncComposites"); }
    QString GetCaption() const override {
        return QStringLiteral("Композиционные материалы, имеющие ссылки на несуществующие ед.измерения");
    }
    // Goes from the composite's parts to the owners of the composite. A material with three
    // affected parts is listed once because of asSet.
    QString Expression() const override {
        return QStringLiteral("CompositePart.allInstances->select(measurementUnit.deprecated).composite."
                              "compositeOwners->asSet");
    }
    void WriteHeader() override { Header({QStringLiteral("Материал"), QStringLiteral("Группа")}); }
    bool ProcessItem(int index) override {
        osys::Object* object = Candidate(index);
        Row({PathlessDisplay(object), PartOfPath(object)});
        return true;
    }

private:
    // Gives the name without its path, since the path has a column of its own in this table.
    static QString PathlessDisplay(osys::Object* object) {
        auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
        return root ? root->GetDisplayValue() : QString();
    }
};

// ---- 6 .. 14: the checks by query ---------------------------------------------------------------------

class TTypoSizeValuesWithEmptyPropValues : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TTypoSizeValuesWithEmptyPropValues"); }
    QString GetCaption() const override { return QStringLiteral("Типоразмеры с нулевыми значениями"); }
    const char* GetClassIndex() const override { return TTypoSizeValue::ClassName; }
    // The candidates are typo-sizes with at least one value of origin 0. This alone is not enough
    // for a finding, see PrepareItems.
    QString GetSQL() const override { return Query(QStringLiteral("(PROPVALUE.BU_ORIGIN=0)")); }
    // Runs the same query for origins other than 0 and notes those typo-sizes as excluded. What
    // remains has matching values of origin 0 only: a size with origins 0 and 0 is reported, one
    // with 0 and 3 is not.
    void PrepareItems() override {
        TADOSQLDirect other(space_->Connection());
        other.Open(Query(QStringLiteral("(PROPVALUE.BU_ORIGIN<>0)")));
        for (int r = 0; r < other.RecordCount(); ++r)
            excluded_.insert(other.GetInt(r, 0));
    }
    void WriteHeader() override { Header({QStringLiteral("Сортамент"), QStringLiteral("Типоразмер")}); }
    bool ProcessItem(int index) override {
        // Looks the id up before the object is touched, so excluded sizes cost nothing more.
        if (excluded_.contains(items_[size_t(index)]))
            return false;
        auto* size = dynamic_cast<TTypoSizeValue*>(Candidate(index));
        if (!size)
            return false;
        Row({PathDisplayValue(size->GetSortament()), size->GetItemValue()});
        return true;
    }

private:
    // Both queries must differ in nothing but the origin, or the exclusion would compare different
    // sets. The joins admit only values whose property definition belongs to the size's own
    // sortament, and formats 4 and 5 are left out.
    QString Query(const QString& origin) const {
        return QStringLiteral(
                   "SELECT DISTINCT TYPOSIZEVALUE.BOLD_ID FROM ((TYPOSIZEVALUE INNER JOIN PROPVALUE ON "
                   "TYPOSIZEVALUE.BOLD_ID=PROPVALUE.PROPHAVINGOBJECT) INNER JOIN SORTAMENT ON "
                   "TYPOSIZEVALUE.SORTAMENT=SORTAMENT.BOLD_ID) INNER JOIN SORTAMENTPROPDEF ON "
                   "(PROPVALUE.PROPDEF=SORTAMENTPROPDEF.PROPDEF%1) AND "
                   "(SORTAMENT.BOLD_ID=SORTAMENTPROPDEF.SORTAMENT) "
                   "WHERE (TYPOSIZEVALUE.BOLD_ID=PROPVALUE.PROPHAVINGOBJECT) AND "
                   "(SORTAMENT.BOLD_ID=TYPOSIZEVALUE.SORTAMENT) AND %2 AND (PROPVALUE.FORMATTYPE<>4 AND "
                   "(PROPVALUE.FORMATTYPE)<>5)")
            .arg(LastHint(), origin);
    }
    // Ids of the typo-sizes that have a matching value with an origin other than 0; filled once
    // per run, before the candidates are processed.
    QSet<qint32> excluded_;
};

// Steps whose finding row is the candidate sortament's path display value.
class TSortamentRowStep : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    const char* GetClassIndex() const override { return TSortament::ClassName; }
    // An id whose object could not be fetched arrives as null and is no finding.
    bool ProcessItem(int index) override {
        osys::Object* sortament = Candidate(index);
        if (!sortament)
            return false;
        Row({PathDisplayValue(sortament)});
        return true;
    }
};

class TSortamentWithEmptyTypoSizeValue : public TSortamentRowStep {
public:
    using TSortamentRowStep::TSortamentRowStep;
    QString ClassName() const override { return QStringLiteral("TSortamentWithEmptyTypoSizeValue"); }
    QString GetCaption() const override {
        return QStringLiteral("Сортаменты, содержащие типоразмеры с пустым обозначением");
    }
    // The sortament is selected directly, so the first column holds the id of the class named by
    // GetClassIndex. Both NULL and '' are tested because Oracle treats an empty text as NULL while
    // other databases keep the two apart.
    QString GetSQL() const override {
        return QStringLiteral("SELECT DISTINCT TYPOSIZEVALUE.SORTAMENT AS BOLD_ID FROM TYPOSIZEVALUE WHERE "
                              "(TYPOSIZEVALUE.ITEMVALUE IS NULL) OR (TYPOSIZEVALUE.ITEMVALUE='')");
    }
};

class TSortamentWithoutDocument : public TSortamentRowStep {
public:
    using TSortamentRowStep::TSortamentRowStep;
    QString ClassName() const override { return QStringLiteral("TSortamentWithoutDocument"); }
    QString GetCaption() const override { return QStringLiteral("Сортаменты без указания документа"); }
    QString GetSQL() const override {
        return QStringLiteral("SELECT SORTAMENT.BOLD_ID FROM SORTAMENT WHERE SORTAMENT.GOST_SORT=-1");
    }
};

class TSortamentWithoutVodudorud : public TSortamentRowStep {
public:
    using TSortamentRowStep::TSortamentRowStep;
    QString ClassName() const override { return QStringLiteral("TSortamentWithoutVodudorud"); }
    QString GetCaption() const override {
        return QStringLiteral("Сортаменты, для которых не указан список материалов");
    }
    // A sortament without any link comes out of the outer join once, with NULL on the link's side,
    // and the WHERE clause keeps just those rows.
    QString GetSQL() const override {
        return QStringLiteral(
            "SELECT SORTAMENT.BOLD_ID FROM SORTAMENT LEFT JOIN SORTAMENTMATERIAL ON "
            "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT WHERE (SORTAMENTMATERIAL.SORTAMENT IS "
            "NULL)");
    }
};

class TSortamentMaterialWithoutDocument : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TSortamentMaterialWithoutDocument"); }
    QString GetCaption() const override {
        return QStringLiteral("Сортаменты с материалами без указания документа на ТУ");
    }
    QString GetSQL() const override {
        return QStringLiteral("SELECT BOLD_ID FROM SORTAMENTMATERIAL WHERE GOST_TU=-1");
    }
    // The candidates are the links between sortament and material, not the sortaments, so one
    // sortament can appear in several rows, once per material.
    const char* GetClassIndex() const override { return TSortamentMaterial::ClassName; }
    void WriteHeader() override { Header({QStringLiteral("Сортамент"), QStringLiteral("Материал")}); }
    bool ProcessItem(int index) override {
        auto* link = dynamic_cast<TSortamentMaterial*>(Candidate(index));
        if (!link)
            return false;
        Row({PathDisplayValue(link->GetSortament()), PathDisplayValue(link->GetMaterial())});
        return true;
    }
};

// One candidate per result row: the row's typo-size and material.
class TSortamentExDuplicates : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TSortamentExDuplicates"); }
    QString GetCaption() const override { return QStringLiteral("Дубликаты экземпляров сортаментов"); }
    // A coarse selection: pairs of typo-size and material with more than one instance. Whether
    // these are duplicates is decided in Duplicates by comparing names, so a pair found here may
    // still give no row.
    QString GetSQL() const override {
        return QStringLiteral(
            "SELECT TYPOSIZEVALUE.BOLD_ID, MATERIAL.BOLD_ID FROM SORTAMENTEX, TYPOSIZEVALUE, MATERIAL, "
            "SORTAMENTMATERIAL WHERE (SORTAMENTEX.TYPOSIZEVALUE=TYPOSIZEVALUE.BOLD_ID) AND "
            "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID) AND "
            "(SORTAMENTMATERIAL.MATERIAL=MATERIAL.BOLD_ID) GROUP BY TYPOSIZEVALUE.BOLD_ID, MATERIAL.BOLD_ID "
            "HAVING (COUNT(SORTAMENTEX.BOLD_ID)>1)");
    }
    const char* GetClassIndex() const override { return TTypoSizeValue::ClassName; }
    void WriteHeader() override {
        Header({QStringLiteral("Сортамент"), QStringLiteral("Материал"), QStringLiteral("Типоразмер"),
                QStringLiteral("Экземпляр сортамента"), QStringLiteral("Кол-во")});
    }
    bool ProcessItem(int index) override {
        // An object that does not fit the check makes the candidate no finding; a read the database
        // turned down is no clean result and ends the run.
        try {
            return Duplicates(index);
        } catch (const std::exception& e) {
            if (IsReadFailure(e))
                throw;
            qWarning().noquote() << QStringLiteral("Проверка данных: %1").arg(QString::fromUtf8(e.what()));
            return false;
        }
    }

private:
    // Resolves the pair at this index to its objects, finds the link between the sortament and the
    // material, and looks for repeated names among the link's instances on this typo-size. A
    // missing object on the way means no finding.
    bool Duplicates(int index) {
        auto* size = dynamic_cast<TTypoSizeValue*>(Candidate(index));
        // materialIds_ has the same index as the candidates. An id that was not fetched gives null
        // here.
        auto* material = dynamic_cast<TMaterial*>(materials_.value(materialIds_[size_t(index)]));
        TSortament* sortament = size ? size->GetSortament() : nullptr;
        if (!size || !material || !sortament)
            return false;
        TSortamentMaterial* link = nullptr;
        // The first link with this material is taken and the search ends there.
        for (TSortamentMaterial* m : sortament->GetSortamentMaterial())
            if (m && m->GetMaterial() == material) {
                link = m;
                break;
            }
        if (!link)
            return false;
        // The link's instances on this typo-size, compared as objects (no id is ever put into a text).
        std::vector<TSortamentEx*> instances;
        for (TSortamentEx* instance : link->GetSortamentEx())
            if (instance && instance->GetTypoSizeValue() == size)
                instances.push_back(instance);
        std::set<QString> names;
        std::set<QString> derived;
        for (TSortamentEx* instance : instances) {
            // insert reports false when the name was already there, so derived collects the
            // derived names of repeats only. Instances named A and B leave it empty and give no
            // finding; A and A put one entry into it, and the row shows 2.
            if (!names.insert(instance->GetName()).second)
                derived.insert(instance->GetDerivedName());
        }
        if (derived.empty())
            return false;
        // The set is ordered, so begin() is the first derived name in string order, whatever order
        // the instances came in.
        Row({PathDisplayValue(sortament), PathDisplayValue(material), size->GetItemValue(), *derived.begin(),
             QString::number(derived.size() + 1)});
        return true;
    }

protected:
    // Replaces the base version, which drops repeated ids. A typo-size may occur with several
    // materials, and dropping one row would shift every later material to the wrong candidate.
    void FillItems() override {
        std::vector<qint32> materials;
        for (int r = 0; r < query_->RecordCount(); ++r) {
            items_.push_back(query_->GetInt(r, 0));
            materialIds_.push_back(query_->GetInt(r, 1));
        }
        // A copy is sorted and thinned for the fetch, while materialIds_ keeps the row order. The
        // rows (5,30), (5,12), (8,30) give the items 5, 5, 8, the material ids 30, 12, 30 and a
        // fetch of 12 and 30.
        materials = materialIds_;
        std::sort(materials.begin(), materials.end());
        materials.erase(std::unique(materials.begin(), materials.end()), materials.end());
        // All materials are fetched in one call before the candidates are processed, rather than
        // one for each row.
        const osys::ObjectList found =
            space_->SystemPersistence()->fetchIds(Class(TMaterial::ClassName), materials);
        for (osys::Object* o : found)
            materials_.insert(o->id(), o);
    }

private:
    // Parallel to items_: the material of each result row.
    std::vector<qint32> materialIds_;
    // The fetched materials by id; the objects belong to the space, not to this step.
    QHash<qint32, osys::Object*> materials_;
};

class TTypoSizeValueDuplicates : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TTypoSizeValueDuplicates"); }
    QString GetCaption() const override { return QStringLiteral("Дубликаты типоразмеров"); }
    // The first column is the sortament, matching GetClassIndex. The text and the count of a row
    // are read later, in ProcessItem.
    QString GetSQL() const override {
        return QStringLiteral(
            "SELECT SORTAMENT, ITEMVALUE, COUNT(ITEMVALUE) AS ITEMVALUECOUNT FROM TYPOSIZEVALUE "
            "GROUP BY SORTAMENT, ITEMVALUE HAVING (COUNT(ITEMVALUE)>1) AND (COUNT(SORTAMENT)>1) "
            "ORDER BY ITEMVALUE");
    }
    const char* GetClassIndex() const override { return TSortament::ClassName; }
    void WriteHeader() override {
        Header({QStringLiteral("Сортамент"), QStringLiteral("Типоразмер"), QStringLiteral("Кол-во")});
    }
    // Uses the index as a row number of the still open query. This holds only because FillItems
    // adds exactly one item for each row and Run closes the query after the last candidate.
    bool ProcessItem(int index) override {
        Row({PathDisplayValue(Candidate(index)), query_->GetString(index, 1),
             QString::number(query_->GetInt(index, 2))});
        return true;
    }

protected:
    // Repeated ids are kept on purpose: a sortament with two designations that each occur twice
    // yields two rows and needs two items.
    void FillItems() override {
        for (int r = 0; r < query_->RecordCount(); ++r)
            items_.push_back(query_->GetInt(r, 0));
    }
};

class TPropDefWhithoutEnumItem : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TPropDefWhithoutEnumItem"); }
    QString GetCaption() const override {
        return QStringLiteral("Свойства перечислимого или множественного типа без значений");
    }
    // The outer join with the NULL test keeps definitions of types 1 and 4 that have no
    // enumeration item at all.
    QString GetSQL() const override {
        return QStringLiteral(
            "SELECT PROPDEF.BOLD_ID FROM PROPDEF LEFT JOIN PROPDEFENUMITEM ON PROPDEF.BOLD_ID = "
            "PROPDEFENUMITEM.PROPDEF WHERE (PROPDEFENUMITEM.PROPDEF IS NULL) AND "
            "(PROPDEF.PROPTYPE IN (1,4))");
    }
    const char* GetClassIndex() const override { return TPropDef::ClassName; }
    // A definition whose text cannot be built is logged and the check goes on with the next one.
    bool ProcessItem(int index) override {
        try {
            if (osys::Object* def = Candidate(index))
                Row({PathDisplayValue(def)});
        } catch (const std::exception& e) {
            if (IsReadFailure(e))
                throw; // no clean result: the run ends and tells it
            qWarning().noquote() << QStringLiteral("Проверка данных: %1").arg(QString::fromUtf8(e.what()));
        }
        return true;
    }
};

// Holds the query and the class shared by checks of numeric values; the derived step adds the
// name, the columns and the rows.
class TIncorrectNumberPropValue : public TSQLDataDoctorActionIntegrityStep {
public:
    using TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep;
    QString GetCaption() const override { return QStringLiteral("Некорректные значения числовых свойств"); }
    // A value is a candidate when its lower bound lies above its upper one, for instance 10 and 5,
    // and its format is 2 or 3.
    QString GetSQL() const override {
        return QStringLiteral(
            "SELECT PROPVALUE.BOLD_ID FROM PROPVALUE, PROPDEF WHERE "
            "(PROPVALUE.BU_MIN>PROPVALUE.BU_MAX) AND (PROPDEF.BOLD_ID=PROPVALUE.PROPDEF) AND "
            "(PROPVALUE.FORMATTYPE IN (2,3))");
    }
    const char* GetClassIndex() const override { return TPropValue::ClassName; }
};

class TIncorrectNumberPropValueSimple : public TIncorrectNumberPropValue {
public:
    using TIncorrectNumberPropValue::TIncorrectNumberPropValue;
    QString ClassName() const override { return QStringLiteral("TIncorrectNumberPropValueSimple"); }
    void WriteHeader() override {
        Header({QStringLiteral("Объект"), QStringLiteral("Свойство"), QStringLiteral("Значение")});
    }
    bool ProcessItem(int index) override {
        auto* value = dynamic_cast<TPropValue*>(Candidate(index));
        // Only values owned by a tree element are reported, as the row begins with the owner's
        // path. A null candidate also ends up here with a null owner.
        auto* owner = value ? dynamic_cast<TAbsTreeElement*>(value->GetPropHavingObject()) : nullptr;
        if (!owner)
            return false;
        TPropDef* def = value->GetPropDef();
        // The definition may be missing; its cell is then empty, but the row is still written.
        Row({owner->GetPathDisplayValue(), def ? def->GetName() : QString(), PropValueDisplayText(value)});
        return true;
    }
};

// Only with the 1C integration on and a library in the catalogue: the bindings read again.
class TRefreshBindings1C : public TDataDoctorActionIntegrityStep {
public:
    using TDataDoctorActionIntegrityStep::TDataDoctorActionIntegrityStep;
    QString ClassName() const override { return QStringLiteral("TRefreshBindings1C"); }
    // This step changes bindings and has no table, so no element is made for it.
    bool HasReport() const override { return false; }
    // Fills both lists in parallel, as the expression steps do, so Candidate finds the objects
    // without a fetch.
    void PrepareItems() override {
        for (osys::Object* o : Evaluate(QStringLiteral("Library1C.allInstances.binding1C")))
            objects_.push_back(o), items_.push_back(o->id());
    }
    bool ProcessItem(int index) override {
        if (auto* binding = dynamic_cast<TBinding1C*>(Candidate(index)))
            RefreshBinding1C(binding);
        // A refreshed binding is no finding. These changes run outside the repair unit; what stays
        // unsaved is written by RunAll after the action.
        return false;
    }
};

// Create is called after construction and not from the constructor, because it uses the virtual
// HasReport, ClassName and WriteHeader, which would not reach the derived class while the base is
// being built.
template <class S> TIntegrityStepFactory Factory() {
    return [](TObjectSpace* space, TCustomProgressIndicator& indicator, xmlNodePtr root) {
        std::unique_ptr<TDataDoctorActionIntegrityStep> step = std::make_unique<S>(space, indicator, root);
        step->Create();
        return step;
    };
}

} // namespace

// ---- Steps ----------------------------------------------------------------------------------------

TDataDoctorActionIntegrityStep::TDataDoctorActionIntegrityStep(TObjectSpace* space,
                                                               TCustomProgressIndicator& indicator,
                                                               xmlNodePtr root)
    : space_(space), indicator_(indicator), root_(root) {}

TDataDoctorActionIntegrityStep::~TDataDoctorActionIntegrityStep() = default;

void TDataDoctorActionIntegrityStep::Create() {
    if (!HasReport())
        return;
    // The element must exist before WriteHeader, since Header appends to it.
    element_ = XMLAppendElement(ClassName(), root_);
    WriteHeader();
}

// May be called twice for one step, by ProcessItems without findings and by RunIntegritySteps
// after a stop; the reset pointer makes the second call do nothing.
void TDataDoctorActionIntegrityStep::RemoveElement() {
    if (!element_)
        return;
    // xmlFreeNode does not take the node out of its parent, so it is unlinked first; otherwise the
    // tree would keep a pointer to freed memory.
    xmlUnlinkNode(element_);
    xmlFreeNode(element_);
    element_ = nullptr;
}

// Builds one head row: a thead holding a tr with a th for each caption.
void TDataDoctorActionIntegrityStep::Header(const QStringList& captions) {
    xmlNodePtr row =
        XMLAppendElement(QStringLiteral("tr"), XMLAppendElement(QStringLiteral("thead"), element_));
    for (const QString& caption : captions)
        XMLAppendTextElement(QStringLiteral("th"), row, caption);
}

// The row goes straight under the step's element, beside the thead. The values must come in the
// order of the captions, as nothing here compares the two.
void TDataDoctorActionIntegrityStep::Row(const QStringList& values) {
    xmlNodePtr row = XMLAppendElement(QStringLiteral("tr"), element_);
    for (const QString& value : values)
        XMLAppendTextElement(QStringLiteral("td"), row, value);
}

const osys::ClassInfo* TDataDoctorActionIntegrityStep::Class(const char* name) const {
    return space_->GetSystem()->model().findClass(QString::fromUtf8(name));
}

osys::ObjectList TDataDoctorActionIntegrityStep::Evaluate(const QString& expression) const {
    // There is no context object, so an expression has to start from a class, as those with
    // allInstances do.
    return space_->Evaluator()->evaluate(expression, static_cast<osys::Object*>(nullptr)).objects();
}

// Turns items_ into objects_ of the same length and order. With the items 9, 4, 9, 7 and no object
// for 7, the fetch asks for 4, 7, 9 and objects_ becomes 9, 4, 9, null.
void TDataDoctorActionIntegrityStep::FetchCandidates(const osys::ClassInfo* cls) {
    std::vector<qint32> unique = items_;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    QHash<qint32, osys::Object*> byId;
    // Fetched in blocks by id; the rows keep the query's order.
    const osys::ObjectList found = space_->SystemPersistence()->fetchIds(cls, unique);
    for (osys::Object* o : found)
        byId.insert(o->id(), o);
    objects_.clear();
    // value() gives null for an unknown id. The gap is kept, since leaving it out would shift the
    // index of all later candidates.
    for (qint32 id : items_)
        objects_.push_back(byId.value(id));
}

osys::Object* TDataDoctorActionIntegrityStep::Candidate(int index) const {
    // The cast turns a negative index into a very large one, so it fails the same test as an index
    // past the end.
    return size_t(index) < objects_.size() ? objects_[size_t(index)] : nullptr;
}

// Passes every index to ProcessItem and reports a step after each. The answer tells whether to go
// on and not whether something was found; the findings decide only about the element.
bool TDataDoctorActionIntegrityStep::ProcessItems() {
    indicator_.Start(int(items_.size()));
    bool goOn = true;
    bool found = false;
    for (int i = 0; i < int(items_.size()) && goOn; ++i) {
        // ProcessItem stands on the left of the ||, so it is still called once found is true. The
        // other way round, the table would end after its first row.
        found = ProcessItem(i) || found;
        // Steps are counted from 1, as the progress bar's range is. A false answer is a confirmed
        // stop.
        goOn = indicator_.Step(i + 1);
    }
    indicator_.Finish();
    if (!found)
        RemoveElement();
    return goOn;
}

// The plain sequence for steps without a query: PrepareItems has to fill both lists, as nothing is
// fetched here.
bool TDataDoctorActionIntegrityStep::Run(int, int) {
    items_.clear();
    objects_.clear();
    PrepareItems();
    return ProcessItems();
}

TSQLDataDoctorActionIntegrityStep::TSQLDataDoctorActionIntegrityStep(TObjectSpace* space,
                                                                     TCustomProgressIndicator& indicator,
                                                                     xmlNodePtr root)
    : TDataDoctorActionIntegrityStep(space, indicator, root),
      query_(std::make_unique<TADOSQLDirect>(space->Connection())) {}

TSQLDataDoctorActionIntegrityStep::~TSQLDataDoctorActionIntegrityStep() = default;

// The hint has the form of an SQL comment, so a server that gives it no meaning passes over it. It
// is also added when the kind of database is unknown.
QString TSQLDataDoctorActionIntegrityStep::LastHint() const {
    const TDatabaseKind kind = DBKindOfConnection(space_->Connection());
    return kind == TDatabaseKind::Unknown || kind == TDatabaseKind::Linter ? QStringLiteral("/*+LAST*/")
                                                                           : QString();
}

// Keeps the first occurrence of each id in the query's order: 7, 3, 7 becomes 7, 3. Steps that
// read further columns by index must override this to keep one item per row.
void TSQLDataDoctorActionIntegrityStep::FillItems() {
    QSet<qint32> seen;
    for (int r = 0; r < query_->RecordCount(); ++r) {
        const qint32 id = query_->GetInt(r, 0);
        if (!seen.contains(id)) {
            seen.insert(id);
            items_.push_back(id);
        }
    }
}

// The order is fixed: FillItems needs the open query, and FetchCandidates needs the final ids, so
// PrepareItems may still change items_ but not objects_, which the fetch fills anew.
bool TSQLDataDoctorActionIntegrityStep::Run(int, int) {
    query_->Open(GetSQL());
    items_.clear();
    FillItems();
    PrepareItems();
    FetchCandidates(Class(GetClassIndex()));
    const bool goOn = ProcessItems();
    // Closed only now because ProcessItem may read columns of the current row.
    query_->Close();
    return goOn;
}

// ---- The action -----------------------------------------------------------------------------------

std::vector<TIntegrityStepFactory> IntegritySteps(TObjectSpace* space) {
    // Positions matter: RunIntegritySteps runs numbers 1 and 2 as the deleting pair inside one
    // repair unit. A new check belongs after them.
    std::vector<TIntegrityStepFactory> steps = {
        Factory<TDeleteSortamentExWithoutTypoSizeValue>(),
        Factory<TDeleteIncorrectPropValues>(),
        Factory<TMeasurementSyncPropDef>(),
        Factory<TMeasurementSyncFieldDef>(),
        Factory<TMeasurementSyncComposites>(),
        Factory<TTypoSizeValuesWithEmptyPropValues>(),
        Factory<TSortamentWithEmptyTypoSizeValue>(),
        Factory<TSortamentWithoutDocument>(),
        Factory<TSortamentWithoutVodudorud>(),
        Factory<TSortamentMaterialWithoutDocument>(),
        Factory<TSortamentExDuplicates>(),
        Factory<TTypoSizeValueDuplicates>(),
        Factory<TPropDefWhithoutEnumItem>(),
        Factory<TIncorrectNumberPropValueSimple>(),
    };
    // The space is tested before it is asked, and the expression is evaluated only with the
    // integration on. The step is added at the end, so the numbers of the 14 others do not change.
    if (Is1CIntegrationEnabled() && space &&
        !space->Evaluator()
             ->evaluate(QStringLiteral("Library1C.allInstances"), static_cast<osys::Object*>(nullptr))
             .objects()
             .isEmpty())
        steps.push_back(Factory<TRefreshBindings1C>());
    return steps;
}

// Runs all steps in order, the first two as one unit, and answers false when the user stopped one
// of them.
bool TDataDoctorActionIntegrity::RunIntegritySteps() {
    TDataDoctorActions& list = List();
    TObjectSpace* space = list.Space();
    const std::vector<TIntegrityStepFactory> factories = IntegritySteps(space);
    const int count = int(factories.size());
    bool goOn = true;
    // k counts from 1, as the caption shows it, hence k - 1 for the list. The step lives only for
    // this call.
    auto runStep = [&](int k) {
        // Creating the step appends its element to the findings, so a step that is never reached
        // leaves no empty table in the report.
        std::unique_ptr<TDataDoctorActionIntegrityStep> step =
            factories[size_t(k - 1)](space, list.Indicator(), list.FindingsRoot());
        list.Indicator().SetCaption(
            QStringLiteral("Шаг %1/%2. %3").arg(k).arg(count).arg(step->GetCaption()));
        // Set anew for each step, as the deleting ones do not allow a stop.
        if (list.Doctor())
            list.Doctor()->SetStopEnabled(step->CanStop());
        // Lets the caption and the state of the button appear before a step that may work for a
        // long time without reporting progress.
        QCoreApplication::processEvents();
        goOn = step->Run(k, count);
        // HandleProgress clears the flag when the user declines, so it is still set after a
        // confirmed stop. The half-filled table is then dropped, while the tables of earlier steps
        // stay.
        if (list.Stopped)
            step->RemoveElement();
    };
    // The two deleting steps are one repair: both written together, or neither.
    RunRepairUnit(space, [&] {
        runStep(1);
        if (goOn)
            runStep(2);
        // Always true, so the unit writes what the two steps deleted. It is taken back only when a
        // step throws or the write is refused.
        return true;
    });
    // Starts after the deleting pair and ends with the first step that answers false.
    for (int k = 3; k <= count && goOn; ++k)
        runStep(k);
    return goOn;
}
