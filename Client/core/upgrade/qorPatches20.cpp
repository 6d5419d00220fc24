/*
 * Upgrades a catalogue in separate steps: structure first, then external classifier keys, the
 * numbering of property definitions, the codifier and the designation patterns. Each step is a
 * patch class whose Execute works by SQL on the connection, through objects of the object space,
 * or both. The codifier steps build on one another: coding tables are made per sortament, filled
 * with typo-size codes, and then coded objects are tied to those codes. The steps share no
 * variables, only what earlier ones left behind in the catalogue. The registration function at the
 * end lists them in that order of dependence.
 */
#include "Client/core/upgrade/qorPatches20.h"

#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/SchemaProcedures.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/classification/CodificationCommon.h"

#include <QHash>
#include <algorithm>

using patchsql::Exec;
using patchsql::Int;
using patchsql::Rows;
using patchsystem::ForEach;
using patchsystem::SystemOf;

namespace {

// The cast is unchecked, so T::ClassName must be the name under which the object space builds
// exactly a T.
template <class T> T* Create(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

// Changes structure only: the work is named here and carried out by RunSchemaProcedures on the
// connection's editor. The data steps below expect the new structure, so this class is registered
// ahead of them.
class T20UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // The procedures are picked by name, so one that is renamed has to be renamed in this list
        // too. EnsureDescriptionOwnerId is also called directly by T30UpdateStructurePatch, so it
        // must cope with a database where it has already run.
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
    // Rewrites the rows one by one by BOLD_ID. ROOTKEY stays in place and nothing marks a row as
    // converted, so this is for one run per catalogue: ROOTKEY A with EXTKEY 12 gives A12, and
    // another run would give AA12.
    bool Execute() override {
        // The order matters: the first two entries are the ones that lose PARTOF, and they are
        // told apart by index. A new table goes at the end, and the loop bound 6 has to grow with
        // it.
        const char* tables[] = {"CLASSIFICATIONLEAF", "CLASSIFICATIONNODE", "EXTERNALPROPDEFCATEGORY",
                                "EXTERNALENUM",       "EXTERNALPROP",       "EXTERNALPROPDEF"};
        for (int t = 0; t < 6; ++t) {
            const QString table = QString::fromLatin1(tables[t]);
            if (t < 2)
                Editor().DropColumn(table, QStringLiteral("PARTOF"));
            // The whole result is held in a list before the first UPDATE, so the loop does not
            // read from the table while changing it, and the progress total is known.
            const QList<QVariantList> rows =
                Rows(*this, QStringLiteral("SELECT BOLD_ID,EXTKEY,ROOTKEY FROM %1").arg(table));
            ProgressStart(int(rows.size()));
            int n = 0;
            for (const QVariantList& row : rows) {
                // Column 2 is ROOTKEY and column 1 is EXTKEY. A null root key reads as an empty
                // string, so such a row keeps its key.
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
    // The maximum covers the whole table, so a single link with a number above 0 is enough to skip
    // the step, and numbers already given are not overwritten.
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
            // Only the copied pointers are sorted; the link list keeps its own order. Links with
            // identities 40, 12 and 31 come out as 12, 31, 40 and get OPTIONS 1, 2 and 3.
            std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->id() < b->id(); });
            // Numbering restarts for each sortament and begins at 1, so that 0 keeps meaning "not
            // numbered", which IsNeeded relies on.
            int options = 0;
            for (TSortamentPropDef* link : ordered)
                link->SetOptions(++options);
        });
        return true;
    }
};

// The codifier: obsolete records removed, a typo-size code table per sortament, the typo-size codes
// of the old table, the instances' objects tied to them, an empty item per attribute.
class T20Codificator0Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    // Works in two halves: obsolete groups and attributes are deleted as objects, so that a
    // group's subgroups go with it, and leftover object codes are then deleted as plain rows.
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        // The candidates are gathered first, because deleting during the walk through an extent
        // would change the collection under the loop.
        std::vector<osys::Object*> doomed;
        // A non-zero status or a missing name condemns a group; for the attributes below, the
        // status alone decides.
        for (TCodificationGroup* g : patchsystem::Extent<TCodificationGroup>(space))
            if (g->GetStatus() != 0 || g->GetName().isEmpty())
                doomed.push_back(g);
        for (TCodificationAttribute* a : patchsystem::Extent<TCodificationAttribute>(space))
            if (a->GetStatus() != 0)
                doomed.push_back(a);
        ProgressStart(int(doomed.size()));
        int n = 0;
        for (osys::Object* o : doomed) {
            if (!o->isDeleted()) // a subgroup goes with its group
                space.deleteObject(o);
            ProgressStep(++n);
        }
        ProgressEnd();
        // Finds the object codes whose template item has -1 as its coding table, the value these
        // tables use for a reference to nothing. Codes without any template item are not matched
        // by the join and stay.
        const QList<QVariantList> rows = Rows(
            *this,
            QStringLiteral(
                "SELECT CODIFICATIONOBJECTCODE.BOLD_ID FROM CODIFICATIONOBJECTCODE, "
                "CODIFICATIONTEMPLATEITEM WHERE (CODIFICATIONOBJECTCODE.TEMPLATEITEM = "
                "CODIFICATIONTEMPLATEITEM.BOLD_ID) AND (CODIFICATIONTEMPLATEITEM.CODIFICATIONTABLE=-1)"));
        ProgressStart(int(rows.size()));
        n = 0;
        for (const QVariantList& row : rows) {
            // A stored object is two rows with the same BOLD_ID, its identity in BOLD_OBJECT and
            // its data in its own table. Both have to go, or the remaining one would have no
            // counterpart.
            Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=:BOLD_ID"),
                 {{"BOLD_ID", Int(row.at(0))}});
            Exec(*this, QStringLiteral("DELETE FROM CODIFICATIONOBJECTCODE WHERE BOLD_ID=:BOLD_ID"),
                 {{"BOLD_ID", Int(row.at(0))}});
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Gives each sortament a coding table of its own. T20Codificator2Patch expects to find one through
// GetBaseCodificationTable and fails with an error where it is missing, so this step has to come
// before it.
class T20Codificator1Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        // Made once, outside the loop, so that all the tables share one attribute.
        TCodificationAttribute* attribute = MakeTypoSizeCodeAttribute(space);
        ForEach<TSortament>(*this, space, [&](TSortament* s) {
            // No search is made for an existing table, so the step is meant for a catalogue whose
            // sortaments have none of these yet.
            auto* table = Create<TCodificationTable>(space);
            table->SetTableOwner(s);
            table->SetCodeSize(2);
            table->SetAttribute(attribute);
            table->SetStatus(1);
        });
        return true;
    }
};

// The item the typo-size codes are filed under: the one T20Codificator1Patch gave the attribute. A new
// attribute is made with an empty item of its own before it, which means "no value", so the first
// item is not it: the first item with a value is.
TCodificationAttributeItem* TypoSizeItem(TCodificationAttribute* attribute) {
    // Null is accepted so that callers can pass the end of a lookup chain unchecked. The answer is
    // null both for a missing attribute and for one whose items are all empty. With an empty item
    // followed by X and Y, the item X is returned.
    if (!attribute)
        return nullptr;
    for (TCodificationAttributeItem* item : attribute->GetItems())
        if (!item->GetItemValue().isEmpty())
            return item;
    return nullptr;
}

// The row of a sub-object in a table, none when it has none.
TSubObjectInTable* RowOf(TCodificationTable* table, TPropHavingObject* sub) {
    // The two lists run in parallel: the row at index i belongs to the sub-object at index i, so
    // an IndexOf of 2 gives the third row. The table itself must not be null; both callers make
    // sure of that.
    const TPropHavingObjectList subs = table->GetSubObject();
    const int i = subs.IndexOf(sub);
    return i < 0 ? nullptr : table->GetSubObjectInTable()[i];
}

// Carries each code of CODIFICATIONTSV into the coding table of the typo-size's sortament: the
// typo-size becomes a sub-object of the table, its row gets the typo-size item, and the text goes
// into the code that belongs to that pair. T20CodificatorPribambas1Patch later finds the code by
// the same path.
class T20Codificator2Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        const QList<QVariantList> rows =
            Rows(*this, QStringLiteral("SELECT TYPOSIZEVALUE,CODE FROM CODIFICATIONTSV"));
        // Indexed by identity once, so that each row costs a hash lookup and not a walk through
        // the extent.
        QHash<qint32, TTypoSizeValue*> sizes;
        for (TTypoSizeValue* size : patchsystem::Extent<TTypoSizeValue>(space))
            sizes.insert(size->id(), size);
        ProgressStart(int(rows.size()));
        int n = 0;
        for (const QVariantList& row : rows) {
            // Any link of this chain may be missing, and null is handed on to its end; an unknown
            // identity already gives null here. A non-null item therefore proves that the
            // typo-size, the sortament and the table exist as well, and one check covers them all.
            TTypoSizeValue* size = sizes.value(Int(row.at(0)));
            TSortament* sortament = size ? size->GetSortament() : nullptr;
            TCodificationTable* table = sortament ? sortament->GetBaseCodificationTable() : nullptr;
            TCodificationAttributeItem* item = TypoSizeItem(table ? table->GetAttribute() : nullptr);
            // A code that cannot be placed stops the whole patch and is not skipped. The message
            // carries the typo-size identity taken from the row.
            if (!item)
                throw EPatchError(QStringLiteral("%1: у типоразмера %2 нет таблицы кодификации")
                                      .arg(ClassName(), row.at(0).toString()));
            // The order is fixed: the row comes into being when the typo-size is added to the
            // table, and only then can RowOf find it.
            table->GetSubObject().Add(size);
            TSubObjectInTable* sub = RowOf(table, size);
            sub->GetAttributeItem().Add(item);
            // Read after the item was added, because the step relies on that addition to append a
            // code, which is then the last in the list. Only the first 50 characters are stored,
            // so a text of 60 loses its last 10.
            const TCodificationCodeList codes = sub->GetCodificationCode();
            codes[codes.Count() - 1]->SetCode(row.at(1).toString().left(50));
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Ties coded objects that are sortament instances to the code of their typo-size. It needs the
// codes written by T20Codificator2Patch: without them CodeOf answers null and the object is passed
// over silently.
class T20CodificatorPribambas1Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        // Collected beforehand so that the progress total is known and no codes are added while
        // the extent is being walked.
        std::vector<TCodificationObject*> objects;
        for (TCodificationObject* o : patchsystem::Extent<TCodificationObject>(space)) {
            TCodificationTemplate* t = o->GetTemplate();
            if (!t)
                continue;
            for (TCodificationTemplateItem* item : t->GetItems())
                if (item->GetTopic() == 2) {
                    // One item with topic 2 is enough. Leaving the loop here keeps an object with
                    // several such items from being listed, and later coded, more than once.
                    objects.push_back(o);
                    break;
                }
        }
        ProgressStart(int(objects.size()));
        int n = 0, errors = 0;
        for (TCodificationObject* o : objects) {
            if (auto* instance = osys::codeCast<TSortamentEx>(o->GetNativeObject())) {
                // An instance without a typo-size counts as an error. One whose typo-size has no
                // code does not, so the traced number covers the first case only.
                TTypoSizeValue* size = instance->GetTypoSizeValue();
                if (!size)
                    ++errors;
                else if (TCodificationCode* code = CodeOf(size))
                    AddTypoSizeCodeToObject(o, code);
            }
            ProgressStep(++n);
        }
        ProgressEnd();
        // Errors do not fail the patch: the total is traced and the result is still true.
        if (errors)
            Trace(QStringLiteral("T20CodificatorPribambas1Patch.Ошибок: %1").arg(errors));
        return true;
    }

private:
    // The code of the typo-size in its sortament's table for the table's typo-size item.
    static TCodificationCode* CodeOf(TTypoSizeValue* size) {
        // A gap anywhere on the path ends in null. The items and codes of a row are parallel
        // lists, so the index of the typo-size item is also the index of its code.
        TSortament* sortament = size->GetSortament();
        TCodificationTable* table = sortament ? sortament->GetBaseCodificationTable() : nullptr;
        TSubObjectInTable* sub = table ? RowOf(table, size) : nullptr;
        TCodificationAttributeItem* item = TypoSizeItem(table ? table->GetAttribute() : nullptr);
        if (!sub || !item)
            return nullptr;
        const int i = sub->GetAttributeItem().IndexOf(item);
        return i < 0 ? nullptr : sub->GetCodificationCode()[i];
    }
    // Without a patcher there is nowhere to write, and the text is dropped.
    void Trace(const QString& text) {
        if (TCustomPatcher* patcher = GetPatcher())
            patcher->Trace(text);
    }
};

// Compares the exact value, spaces included, and returns the first match. In Qt a null string
// equals an empty one, so QString() finds an item stored as either.
TCodificationAttributeItem* ItemWithValue(TCodificationAttribute* a, const QString& value) {
    for (TCodificationAttributeItem* item : a->GetItems())
        if (item->GetItemValue() == value)
            return item;
    return nullptr;
}

// Adds an empty item where an attribute has none, which gives T20CodificatorPribambas3Patch a
// target for the codes it moves. Attributes that already have one are left alone, so a repeated
// run adds nothing.
class T20CodificatorPribambas2Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        for (TCodificationAttribute* a : patchsystem::Extent<TCodificationAttribute>(SystemOf(*this)))
            if (!ItemWithValue(a, QString())) {
                TCodificationAttributeItem* item = a->GetItems().AddNew();
                item->SetItemValue(QString());
                item->SetStatus(0);
            }
        return true;
    }
};

// Merges the item " PRIVATE", with its leading space, into the empty item of the same attribute.
// An attribute lacking either of them is skipped, which is why T20CodificatorPribambas2Patch
// belongs before this step.
class T20CodificatorPribambas3Patch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        for (TCodificationAttribute* a : patchsystem::Extent<TCodificationAttribute>(SystemOf(*this))) {
            TCodificationAttributeItem* privateItem = ItemWithValue(a, QStringLiteral(" PRIVATE"));
            TCodificationAttributeItem* empty = ItemWithValue(a, QString());
            if (!privateItem || !empty)
                continue;
            // The codes are moved before the item is deleted, so that at no point do they refer to
            // an item that is gone.
            Exec(*this,
                 QStringLiteral(
                     "UPDATE CODIFICATIONCODE SET ATTRIBUTEITEM=:EMPTY WHERE ATTRIBUTEITEM=:PRIVATE"),
                 {{"EMPTY", empty->id()}, {"PRIVATE", privateItem->id()}});
            Exec(*this, QStringLiteral("DELETE FROM CODIFICATIONATTRIBUTEITEM WHERE BOLD_ID=:BOLD_ID"),
                 {{"BOLD_ID", privateItem->id()}});
            // Its identity row goes with it: left behind, it names an object that no longer reads.
            Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=:BOLD_ID"),
                 {{"BOLD_ID", privateItem->id()}});
        }
        return true;
    }
};

class T20UpdateGostTUPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        ForEach<TGOST_TU>(*this, SystemOf(*this), [](TGOST_TU* d) {
            // The OR sets bit 3 and keeps the others: options 5 become 13, and options that
            // already contain 8 do not change. Documents without a pattern are passed over.
            if (TDesignationPattern* p = d->GetDesignationPattern())
                p->SetOptions(p->GetOptions() | 8);
        });
        return true;
    }
};

// Makes a designation pattern for each sortament without looking for an existing one, so it is
// meant for sortaments that have none yet.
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
            // A new pattern may have no fields, so the count is checked. Only the first field is
            // reset, to type 5 with no property definition and an empty expression; the others
            // stay as they were created.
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

// Renumbers identities of type 12 to 13 in BOLD_OBJECT. T31DiscardHiddenPropValuePatch later
// compares the type 13 identities with PROPVALUE, and rows left at 12 would escape that
// comparison.
class T20_12to13_Patch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=13 WHERE BOLD_TYPE=12"));
        return true;
    }
};

} // namespace

// The calls follow what the steps need from one another: structure before data, coding tables
// before codes, codes before the objects tied to them, empty items before the private ones are
// merged. A new step belongs after those whose results it reads.
void RegisterQorPatches20() {
    RegisterPatchClass(MakePatchClass<T20UpdateStructurePatch>(QStringLiteral("T20UpdateStructurePatch"),
                                                               QStringLiteral("Изменение структуры 3.0"), 0));
    RegisterPatchClass(MakePatchClass<T20LegacyPatch>(
        QStringLiteral("T20LegacyPatch"), QStringLiteral("Изменения во внешнем классификаторе"), 3));
    RegisterPatchClass(MakePatchClass<T20SortProfDef>(QStringLiteral("T20SortProfDef"),
                                                      QStringLiteral("Сортировка определяемых размеров"), 0));
    RegisterPatchClass(MakePatchClass<T20Codificator0Patch>(
        QStringLiteral("T20Codificator0Patch"), QStringLiteral("Удаление устаревших записей"), 2));
    RegisterPatchClass(
        MakePatchClass<T20Codificator1Patch>(QStringLiteral("T20Codificator1Patch"),
                                             QStringLiteral("Создание таблиц кодификации типоразмеров"), 2));
    RegisterPatchClass(MakePatchClass<T20Codificator2Patch>(
        QStringLiteral("T20Codificator2Patch"), QStringLiteral("Добавление кодов типоразмеров"), 2));
    RegisterPatchClass(MakePatchClass<T20CodificatorPribambas1Patch>(
        QStringLiteral("T20CodificatorPribambas1Patch"),
        QStringLiteral("Связывание экземпляров сортаментов с кодификатором"), 2));
    RegisterPatchClass(MakePatchClass<T20CodificatorPribambas2Patch>(
        QStringLiteral("T20CodificatorPribambas2Patch"), QStringLiteral("Pribambas2"), 1));
    RegisterPatchClass(MakePatchClass<T20CodificatorPribambas3Patch>(
        QStringLiteral("T20CodificatorPribambas3Patch"), QStringLiteral("Pribambas3"), 1));
    RegisterPatchClass(MakePatchClass<T20UpdateGostTUPatch>(
        QStringLiteral("T20UpdateGostTUPatch"),
        QStringLiteral("Обновление документов на технические условия"), 2));
    RegisterPatchClass(MakePatchClass<T20SortamentDesignationPatternPatch>(
        QStringLiteral("T20SortamentDesignationPatternPatch"),
        QStringLiteral("Заполнение шаблонов обозначения типоразмеров"), 2));
    RegisterPatchClass(MakePatchClass<T20_12to13_Patch>(QStringLiteral("T20_12to13_Patch"), {}, 1));
}
