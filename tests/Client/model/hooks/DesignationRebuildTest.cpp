// The runs of the queues: typo-size designations, instance names (also written straight into the
// rows), and the stored texts of set values.
#include "tests/Client/model/hooks/ForcedRename.h"

#include "Client/base/DialogService.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

const QString TooLong = QStringLiteral(
    "Не сформировано обозначение для 1 типоразмеров.\nПревышена допустимая длина обозначения.");

// The sortament's typo-size designation is one text field.
void sizesRead(HookScene& s, const QString& text) {
    TDesignationPattern* p = s.sortament->GetDesignationPattern();
    Catalogue::clearFieldDefs(p);
    s.c.fieldDef(p, 3, text);
}

} // namespace

// A row queued through its sortament twice and through itself is built once in the run; a row too
// long to build is told once, with the number of such rows.
TEST(DesignationRebuild, TypoSizeRowsBuiltOnceAndFailuresToldOnce) {
    HookScene s;
    TTestDialogService dialogs;
    sizesRead(s, QString(300, QLatin1Char('x')));
    TTypoSizesDesignationBuilder& builder = TypoSizesDesignationBuilder();
    builder.Add(s.sortament);
    builder.Add(s.sortament);
    builder.Add(s.size);
    builder.Add(s.material); // no source of rows
    builder.Add(nullptr);
    EXPECT_EQ(builder.Count(), 2);
    builder.Execute();
    EXPECT_EQ(builder.FailedCount(), 1);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{TooLong});
    EXPECT_EQ(builder.Count(), 0);

    dialogs.Clear();
    sizesRead(s, QStringLiteral("10"));
    builder.RebuildFor(s.size);
    EXPECT_EQ(s.size->GetItemValue(), QStringLiteral("10"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// An enumeration item rebuilds the rows that have a value with it, and those only.
TEST(DesignationRebuild, ItemRebuildsTheRowsUsingIt) {
    HookScene s;
    auto* def = s.c.named<TPropDef>(QStringLiteral("Марка"));
    def->SetPropType(1);
    auto* item = s.c.make<TPropDefEnumItem>();
    item->SetPropDef(def);
    auto* other = s.c.named<TSortament>(QStringLiteral("Лента"));
    for (TPropHavingObject* owner :
         {static_cast<TPropHavingObject*>(s.size), static_cast<TPropHavingObject*>(s.material)}) {
        auto* v = s.c.make<TPropValue>();
        v->SetPropDef(def);
        v->SetPropHavingObject(owner);
        v->SetEnumItem(item);
    }
    sizesRead(s, QStringLiteral("A"));
    TDesignationPattern* p = other->GetDesignationPattern();
    Catalogue::clearFieldDefs(p);
    s.c.fieldDef(p, 3, QStringLiteral("B"));
    TTypoSizeValue* otherSize = testsupport::FirstTypoSize(other);
    const QString before = otherSize->GetItemValue();
    TypoSizesDesignationBuilder().RebuildFor(item);
    EXPECT_EQ(s.size->GetItemValue(), QStringLiteral("A"));
    EXPECT_EQ(otherSize->GetItemValue(), before);
}

TEST(DesignationRebuild, RenameRunSetsNamesThatDiffer) {
    HookScene s;
    s.NameInstancesBySortamentAndCode();
    s.first->SetCode(QStringLiteral("1"));
    RenameSortamentExQueue().AddAffected(s.sortament);
    RenameSortamentExQueue().AddAffected(s.material);
    RenameSortamentExQueue().AddAffected(s.shape); // not a source of instances
    EXPECT_EQ(RenameSortamentExQueue().Count(), 2);
    RenameSortamentExQueue().Execute(nullptr);
    EXPECT_EQ(s.first->GetName(), QStringLiteral("Лист 1"));
    EXPECT_EQ(s.second->GetName(), QStringLiteral("Лист"));
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);

    // A designation longer than the name column gives the name its first 255 characters, a letter
    // outside the basic plane counting one and never halved.
    TDesignationPattern* p = s.tu->GetDesignationPattern();
    TFieldDef* text = s.c.fieldDef(p, 3, QString(300, QLatin1Char('x')), p->GetFieldDef()[1]);
    RenameSortamentExQueue().Add(s.first);
    RenameSortamentExQueue().Execute(nullptr);
    EXPECT_EQ(s.first->GetName(), (QStringLiteral("Лист 1") + QString(300, QLatin1Char('x'))).left(255));
    const QString wide = QString::fromUcs4(U"\U0001D400");
    QString letters;
    for (int i = 0; i < 260; ++i)
        letters += wide;
    text->SetExpression(letters);
    RenameSortamentExQueue().Add(s.first);
    RenameSortamentExQueue().Execute(nullptr);
    EXPECT_EQ(s.first->GetName(), QStringLiteral("Лист 1") + letters.left(2 * (255 - 6)));
}

TEST(DesignationRebuild, ForcedRenameOnSQLite) {
    CheckForcedRename(Catalogue::Engine::SQLite);
}

// At the commit, a changed item code rewrites the stored texts of its definition's values only; a
// changed item value rewrites none.
// The forced rename (the synchronisation the user confirms after the masks changed) with the database
// refusing the update of one instance's row, each row in turn (a trigger, as a constraint or another
// program's rule refuses): no row renamed (the file holds the names it held), the objects keep them, and
// the user is told once, in the program's words, that no designation was written. Unrefused, every row
// is renamed.
TEST(DesignationRebuild, AForcedRenameRefusedAtAnyRowWritesNone) {
    HookScene s;
    TTestDialogService dialogs;
    s.NameInstancesBySortamentAndCode();
    s.first->SetCode(QStringLiteral("1"));
    s.second->SetCode(QStringLiteral("2"));
    RenameSortamentExQueue().Execute(&s.c.persistence());
    s.c.save();
    s.sortament->SetName(QStringLiteral("Лента"));
    s.c.save();
    const auto exec = [&](const QString& sql) {
        QSqlQuery q(s.c.connect());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    };
    const auto rows = [&] {
        QStringList out;
        QSqlQuery q(s.c.connect());
        if (q.exec(QStringLiteral("SELECT BOLD_ID, NAME FROM SORTAMENTEX ORDER BY BOLD_ID")))
            while (q.next())
                out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        return out;
    };
    const QStringList before = rows();
    ASSERT_TRUE(before.join(' ').contains(QStringLiteral("Лист 2"))) << before.join(' ').toStdString();
    for (TSortamentEx* refusedRow : {s.first, s.second}) {
        SCOPED_TRACE(refusedRow->id());
        dialogs.Clear();
        exec(QStringLiteral("CREATE TRIGGER REFUSE_RENAME BEFORE UPDATE ON SORTAMENTEX WHEN OLD.BOLD_ID = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'refused for a test'); END")
                 .arg(refusedRow->id()));
        RenameSortamentExQueue().AddAffected(s.sortament);
        RenameSortamentExQueue().ExecuteForced(s.c.persistence());
        exec(QStringLiteral("DROP TRIGGER REFUSE_RENAME"));
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(s.first->GetName(), QStringLiteral("Лист 1"));
        EXPECT_EQ(s.second->GetName(), QStringLiteral("Лист 2"));
        EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
        const QStringList told = dialogs.MessageTexts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Обозначения экземпляров сортаментов не записаны")))
            << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("refused"))) << told[0].toStdString();
    }
    dialogs.Clear();
    RenameSortamentExQueue().AddAffected(s.sortament);
    RenameSortamentExQueue().ExecuteForced(s.c.persistence());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(rows().join(' ').contains(QStringLiteral("Лента 1"))) << rows().join(' ').toStdString();
    EXPECT_TRUE(rows().join(' ').contains(QStringLiteral("Лента 2"))) << rows().join(' ').toStdString();
    EXPECT_EQ(s.second->GetName(), QStringLiteral("Лента 2"));
}

TEST(DesignationRebuild, SetTextsFollowItemCodes) {
    HookScene s;
    SetValues set = makeSetValues(s);
    TPropDef* d = set.def;
    TPropDef* otherDef = set.other->GetPropDef();
    TPropValue* v1 = set.onMaterial;
    TPropValue* v2 = set.onInstance;
    TPropValue* other = set.other;

    d->GetItems()[0]->SetItemValue(QStringLiteral("Первое"));
    EXPECT_EQ(EnumSetManager().Count(), 0);
    d->GetItems()[0]->SetCode(QStringLiteral("z"));
    otherDef->GetItems()[0]->deleteObject(); // taken off the set: its value is rewritten too
    EnumSetManager().Add(s.material);        // not a value: ignored
    EnumSetManager().UpdateValues();
    EXPECT_EQ(v1->GetTextValue(), QStringLiteral("[b,z]"));
    EXPECT_EQ(v2->GetTextValue(), QStringLiteral("[b,z]"));
    EXPECT_EQ(other->GetTextValue(), QStringLiteral("[b]"));
    EXPECT_EQ(EnumSetManager().Count(), 0);

    otherDef->GetItems()[0]->SetCode(QStringLiteral("c"));
    other->deleteObject(); // deleted before the commit: passed over
    EXPECT_NO_THROW(EnumSetManager().UpdateValues());
    EXPECT_EQ(v1->GetTextValue(), QStringLiteral("[b,z]"));
}

TEST(DesignationRebuild, CompareEnumSetTexts) {
    const struct {
        int operation;
        const char* a;
        const char* b;
        bool result;
    } cases[] = {
        {1, "[a,b]", "[a,b]", true},
        {1, "[b,a]", "[a,b]", false}, // groups compare as written
        {1, "[a]", "[a],[c]", false}, // another number of groups
        {1, "[c],[a]", "[a],[c]", true},
        {2, "[b,a]", "[a,b]", true},
        {10, "", "[a]", true},
        {10, "[a]", "[a,b],[c]", true},
        {10, "[a,c]", "[a,b],[c]", false},
        {10, "[A]", "[a,b]", true}, // codes ignore letter case
        {11, "[a,c]", "[a,b],[c]", true},
        {11, "", "[a]", false},
        {3, "[a]", "[a]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareEnumSetTexts(c.operation, QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result)
            << c.operation << " " << c.a << " " << c.b;
}
