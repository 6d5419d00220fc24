#include "Client/core/upgrade/qorPatches20.h"

#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/SchemaProcedures.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "Client/model/BusinessClasses.h"

#include <algorithm>

using patchsql::Exec;
using patchsql::Int;
using patchsql::Rows;
using patchsystem::ForEach;
using patchsystem::SystemOf;

namespace {

class T20UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        RunSchemaProcedures(*this, Editor(),
                            {"EnsureTypoSizeValueColumns", "EnsureCodificationTableOwner",
                             "DropCodificationCodeGroupingItem", "EnsureConfigTables",
                             "CreateStructure20Tables", "EnsureCustomTreeLeafTable",
                             "EnsureDescriptionOwnerId"});
        return true;
    }
};

// The keys of the external classifier become absolute: the root key goes in front of each key.
class T20LegacyPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        const char* tables[] = {"CLASSIFICATIONLEAF", "CLASSIFICATIONNODE", "EXTERNALPROPDEFCATEGORY",
                                "EXTERNALENUM",       "EXTERNALPROP",       "EXTERNALPROPDEF"};
        for (int t = 0; t < 6; ++t) {
            const QString table = QString::fromLatin1(tables[t]);
            if (t < 2)
                Editor().DropColumn(table, QStringLiteral("PARTOF"));
            const QList<QVariantList> rows =
                Rows(*this, QStringLiteral("SELECT BOLD_ID,EXTKEY,ROOTKEY FROM %1").arg(table));
            ProgressStart(int(rows.size()));
            int n = 0;
            for (const QVariantList& row : rows) {
                Exec(*this, QStringLiteral("UPDATE %1 SET EXTKEY=:EXTKEY WHERE BOLD_ID=:BOLD_ID").arg(table),
                     {{"EXTKEY", row.at(2).toString() + row.at(1).toString()}, {"BOLD_ID", Int(row.at(0))}});
                ProgressStep(++n);
            }
            ProgressEnd();
        }
        return true;
    }
};

// The property definitions of each sortament are numbered in the order of their identities. Needed
// only while every link still has 0: an empty table (null) or a numbered one needs nothing.
class T20SortProfDef : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool IsNeeded() override {
        const QVariant max =
            patchsql::First(*this, QStringLiteral("SELECT MAX(OPTIONS) FROM SORTAMENTPROPDEF"));
        return !max.isNull() && Int(max) == 0;
    }
    bool Execute() override {
        ForEach<TSortament>(*this, SystemOf(*this), [](TSortament* s) {
            const TSortamentPropDefList links = s->GetSortamentPropDef();
            std::vector<TSortamentPropDef*> ordered;
            for (int i = 0; i < links.Count(); ++i)
                ordered.push_back(links.GetItem(i));
            std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->id() < b->id(); });
            int options = 0;
            for (TSortamentPropDef* link : ordered)
                link->SetOptions(++options);
        });
        return true;
    }
};

// The codifier patches work through the codification model's operations (codification tables of
// sortaments, sub-objects in a table, object codes), which the model does not offer yet: until it
// does they stop the run rather than count as done without their work.
class TCodificationModelPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        SystemOf(*this);
        throw EPatchError(QStringLiteral("%1: операции модели кодификации недоступны в этой версии программы")
                              .arg(ClassName()));
    }
};

class T20UpdateGostTUPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        ForEach<TGOST_TU>(*this, SystemOf(*this), [](TGOST_TU* d) {
            if (TDesignationPattern* p = d->GetDesignationPattern())
                p->SetOptions(p->GetOptions() | 8);
        });
        return true;
    }
};

class T20SortamentDesignationPatternPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        ForEach<TSortament>(*this, space, [&space](TSortament* s) {
            auto* p = static_cast<TDesignationPattern*>(
                space.create(QString::fromUtf8(TDesignationPattern::ClassName)));
            p->SetOwner(s);
            p->SetDeleteLeadingPrefix(true);
            p->SetHideEmptySizes(true);
            const TFieldDefList fields = p->GetFieldDef();
            if (fields.Count() > 0) {
                TFieldDef* f = fields.GetItem(0);
                f->SetFieldType(5);
                f->SetPropDef(nullptr);
                f->SetAlignment(0);
                f->SetExpression({});
            }
        });
        return true;
    }
};

class T20_12to13_Patch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=13 WHERE BOLD_TYPE=12"));
        return true;
    }
};

} // namespace

void RegisterQorPatches20() {
    RegisterPatchClass(MakePatchClass<T20UpdateStructurePatch>(QStringLiteral("T20UpdateStructurePatch"),
                                                               QStringLiteral("Изменение структуры 3.0"), 0));
    RegisterPatchClass(MakePatchClass<T20LegacyPatch>(
        QStringLiteral("T20LegacyPatch"), QStringLiteral("Изменения во внешнем классификаторе"), 3));
    RegisterPatchClass(MakePatchClass<T20SortProfDef>(QStringLiteral("T20SortProfDef"),
                                                      QStringLiteral("Сортировка определяемых размеров"), 0));
    static const std::tuple<const char*, const char*, int> codifier[] = {
        {"T20Codificator0Patch", "Удаление устаревших записей", 2},
        {"T20Codificator1Patch", "Создание таблиц кодификации типоразмеров", 2},
        {"T20Codificator2Patch", "Добавление кодов типоразмеров", 2},
        {"T20CodificatorPribambas1Patch", "Связывание экземпляров сортаментов с кодификатором", 2},
        {"T20CodificatorPribambas2Patch", "Pribambas2", 1},
        {"T20CodificatorPribambas3Patch", "Pribambas3", 1}};
    for (const auto& [name, caption, options] : codifier)
        RegisterPatchClass(MakePatchClass<TCodificationModelPatch>(QString::fromLatin1(name),
                                                                   QString::fromUtf8(caption), options));
    RegisterPatchClass(MakePatchClass<T20UpdateGostTUPatch>(
        QStringLiteral("T20UpdateGostTUPatch"),
        QStringLiteral("Обновление документов на технические условия"), 2));
    RegisterPatchClass(MakePatchClass<T20SortamentDesignationPatternPatch>(
        QStringLiteral("T20SortamentDesignationPatternPatch"),
        QStringLiteral("Заполнение шаблонов обозначения типоразмеров"), 2));
    RegisterPatchClass(MakePatchClass<T20_12to13_Patch>(QStringLiteral("T20_12to13_Patch"), {}, 1));
}
