// The save pass of the object space: what the hooks queued while the user worked is worked off just
// before the changes are written, typo-size designations first, then instance names, then set texts.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/values/EnumSetUtils.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// A session on a fresh catalogue file with a material, a sortament whose typo-size designation is
// its enumeration value "Марка", their pair under "ТУ 1" with one instance named by its typo-size,
// and a set value on the material; all saved.
class SavePass : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());

        material = make<TMaterial>();
        material->SetName(QStringLiteral("Сталь 20"));
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        auto* tu = make<TGOST_TU>();
        auto* doc = make<TGOST>();
        doc->SetName(QStringLiteral("ТУ 1"));
        tu->SetGost(doc);
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        size = testsupport::FirstTypoSize(sortament);
        instance = make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(size);

        // The typo-size shows its grade; the instance shows the material's name and its typo-size.
        auto* grade = make<TPropDef>();
        grade->SetName(QStringLiteral("Марка"));
        grade->SetPropType(1);
        item = make<TPropDefEnumItem>();
        item->SetPropDef(grade);
        item->SetCode(QStringLiteral("A"));
        item->SetItemValue(QStringLiteral("10"));
        auto* value = make<TPropValue>();
        value->SetPropDef(grade);
        value->SetPropHavingObject(size);
        value->SetFormatType(5);
        value->SetEnumItem(item);
        value->SetVisibleAtDesignation(true);
        pattern(sortament->GetDesignationPattern(), {{1, QString(), grade}});
        pattern(tu->GetDesignationPattern(),
                {{0, QStringLiteral("1"), nullptr}, {0, QStringLiteral("13"), nullptr}});

        auto* kinds = make<TPropDef>();
        kinds->SetName(QStringLiteral("Исполнение"));
        kinds->SetPropType(4);
        for (const char* code : {"a", "b"}) {
            auto* i = make<TPropDefEnumItem>();
            i->SetPropDef(kinds);
            i->SetCode(QString::fromUtf8(code));
        }
        setItem = kinds->GetItems()[0];
        setValue = make<TPropValue>();
        setValue->SetPropDef(kinds);
        setValue->SetPropHavingObject(material);
        setValue->SetFormatType(7);
        setValue->AssignFromString(QStringLiteral("[a,b]"), nullptr, true);
        setValue->SetTextValue(setValue->GetFormat());

        TypoSizesDesignationBuilder().RebuildFor(size);
        save();
        ClearValidateMaterialList();
    }

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    struct Field {
        int type;
        QString expression;
        TPropDef* def;
    };
    void pattern(TDesignationPattern* p, std::initializer_list<Field> fields) {
        while (p->GetFieldDef().Count() > 0)
            p->GetFieldDef()[0]->deleteObject();
        TFieldDef* last = nullptr;
        int n = 0;
        for (const Field& f : fields) {
            auto* field = make<TFieldDef>();
            field->SetFieldType(f.type);
            field->SetExpression(f.expression);
            field->SetPropDef(f.def);
            field->SetNumb(n);
            field->SetNativeNumb(n++);
            field->SetBasedOn(last);
            field->SetAlignment(last ? 1 : 0);
            field->SetPrefix(last ? QStringLiteral(" ") : QString());
            field->SetDesignationPattern(p);
            last = field;
        }
    }
    void save() { space.UndoManager()->SaveChanges(0); }
    QString row(const char* sql, osys::Object* object) { return row(sql, object->id()); }
    // By id, for an object the save has freed.
    QString row(const char* sql, qint32 id) {
        QSqlQuery q(space.Connection());
        q.prepare(QString::fromUtf8(sql));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    testsupport::CatalogueFile file;
    TTestDialogService dialogs;
    TObjectSpace space;
    TMaterial* material = nullptr;
    TSortament* sortament = nullptr;
    TSortamentMaterial* pair = nullptr;
    TTypoSizeValue* size = nullptr;
    TSortamentEx* instance = nullptr;
    TPropDefEnumItem* item = nullptr;
    TPropDefEnumItem* setItem = nullptr;
    TPropValue* setValue = nullptr;
};

// A new value of the typo-size's grade reaches the instance's stored name in the same save: the
// typo-size is rebuilt before the instances are renamed.
TEST_F(SavePass, TypoSizesBeforeNamesInOneSave) {
    ASSERT_EQ(instance->GetName(), QStringLiteral("Сталь 20 10"));
    item->SetItemValue(QStringLiteral("12"));
    material->SetName(QStringLiteral("Сталь 45"));
    save();
    EXPECT_EQ(row("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID=?", size), QStringLiteral("12"));
    EXPECT_EQ(row("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?", instance), QStringLiteral("Сталь 45 12"));
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// The sortament's own pattern edited outside the typo-size editor (a text field after the grade): the
// save builds the row again from it, and the instance is renamed from the new text in the same save.
TEST_F(SavePass, ASortamentPatternEditRebuildsItsRowsAndRenamesInOneSave) {
    TDesignationPattern* own = sortament->GetDesignationPattern();
    ASSERT_EQ(own->GetFieldDef().Count(), 1);
    TFieldDef* grade = own->GetFieldDef()[0];
    auto* text = make<TFieldDef>();
    text->SetFieldType(3);
    text->SetExpression(QStringLiteral("-т"));
    text->SetNumb(1);
    text->SetNativeNumb(1);
    text->SetBasedOn(grade);
    text->SetAlignment(1);
    text->SetDesignationPattern(own);
    save();
    EXPECT_EQ(row("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID=?", size), QStringLiteral("10-т"));
    EXPECT_EQ(row("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?", instance), QStringLiteral("Сталь 20 10-т"));
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

// What the hooks queued for a save that never came goes with the catalogue read again: the first save
// after it writes nothing of it, and the queued objects of the old catalogue are never touched.
TEST_F(SavePass, QueuesEndWithTheCatalogueTheyWereFilledIn) {
    const qint32 sizeId = size->id();
    const qint32 instanceId = instance->id();
    item->SetItemValue(QStringLiteral("12"));
    material->SetName(QStringLiteral("Сталь 45"));
    setItem->SetCode(QStringLiteral("z"));
    ASSERT_GT(TypoSizesDesignationBuilder().Count(), 0);
    ASSERT_GT(RenameSortamentExQueue().Count(), 0);
    ASSERT_GT(EnumSetManager().Count(), 0);
    ASSERT_TRUE(space.Reconnect());
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
    EXPECT_EQ(EnumSetManager().Count(), 0);
    auto* reread =
        static_cast<TMaterial*>(space.GetSystem()->create(QString::fromUtf8(TMaterial::ClassName)));
    reread->SetName(QStringLiteral("Сталь 10"));
    EXPECT_NO_THROW(save());
    EXPECT_EQ(row("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID=?", sizeId), QStringLiteral("10"));
    EXPECT_EQ(row("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?", instanceId), QStringLiteral("Сталь 20 10"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// A rebuild run at once for one sortament (the typo-size editor's, after its pattern editor) leaves
// what else was queued to the save: here the rows of a renamed enumeration value.
TEST_F(SavePass, ARebuildAtOnceLeavesTheRestOfTheQueueToTheSave) {
    item->SetItemValue(QStringLiteral("12"));
    auto* other = make<TSortament>();
    other->SetName(QStringLiteral("Круг"));
    TypoSizesDesignationBuilder().RebuildFor(other);
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 1);
    save();
    EXPECT_EQ(row("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID=?", size), QStringLiteral("12"));
    EXPECT_EQ(row("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?", instance), QStringLiteral("Сталь 20 12"));
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
}

TEST_F(SavePass, SetTextsAndValidationList) {
    setItem->SetCode(QStringLiteral("z"));
    material->SetAbility(1);
    material->SetAbility(0);
    save();
    EXPECT_EQ(row("SELECT TEXTVALUE FROM PROPVALUE WHERE BOLD_ID=?", setValue), QStringLiteral("[b,z]"));
    EXPECT_EQ(EnumSetManager().Count(), 0);
    // Read and cleared by the applicability check; until that is wired the material stays listed.
    EXPECT_EQ(ValidateMaterialList().Count(), 1);
    EXPECT_TRUE(InValidateMaterialList(material));

    ClearValidateMaterialList();
    pair->deleteObject();
    save();
    EXPECT_TRUE(InValidateMaterialList(material));
    EXPECT_EQ(ValidateMaterialList().Count(), 1);
}

// An instance queued and deleted before the save is passed over.
TEST_F(SavePass, QueuedInstanceDeletedBeforeTheSave) {
    material->SetName(QStringLiteral("Сталь 45"));
    ASSERT_EQ(RenameSortamentExQueue().Count(), 1);
    const qint32 id = instance->id();
    ASSERT_GT(id, 0);
    instance->deleteObject();
    EXPECT_NO_THROW(save());
    // The save wrote the deletion and freed the object, so it is looked up by its id.
    EXPECT_EQ(row("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?", id), QStringLiteral("<none>"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

} // namespace
