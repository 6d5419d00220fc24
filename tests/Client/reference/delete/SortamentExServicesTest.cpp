// The duplicate check of sortament instances by the hash of their designation values, its place as
// the clipboard's check, and the instance's deletion record.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/reference/instances/SortamentExServices.h"
#include "Client/ui/ClipBoard.h"
#include "testsupport/catalogue/TypoSizeRows.h"

using namespace deletetest;
using testsupport::Catalogue;

namespace {

// Checks how instances of one sortament-material pair are recognised as duplicates and how the
// removal of one is logged. SetUp builds a property whose values count towards designations, then
// a sortament with two typo-sizes paired with one material. Instance hangs an instance with a
// single value on that pair, so a test varies just the typo-size and the text. The check used by
// the paste is installed through a global setter, so the test that installs it also clears it.
class SortamentExServices : public DeleteFixture {
protected:
    void SetUp() override {
        DeleteFixture::SetUp();
        // A property of the designation domain, so that its values take part in designations.
        TPropDefDomain* designation = nullptr;
        // The extent holds the objects of this class, which is what makes the downcast in the loop
        // valid.
        const osys::ClassInfo* c = system().model().findClass("PropDefDomain");
        for (osys::Object* o : space.SystemPersistence()->loadExtent(c))
            if (auto* d = static_cast<TPropDefDomain*>(o); d->GetIsDesignation())
                designation = d;
        // A fatal failure here keeps the test body from running, so no test goes on with a
        // half-built fixture.
        ASSERT_TRUE(designation);
        auto* group = named<TPropDefGroup>(QStringLiteral("Обозначения"));
        group->SetPropDefDomainNative(designation);
        mark = named<TPropDef>(QStringLiteral("Марка"), group);
        mark->SetPropType(2);
        sortament = Catalogue::sortament(system(), QStringLiteral("Проволока"), 2);
        material = named<TMaterial>(QStringLiteral("Сталь проволочная"), steels);
        pair = Catalogue::pair(sortament, material);
    }
    // The row is a zero-based index into the two typo-sizes, so only 0 and 1 are valid.
    TSortamentEx* Instance(int row, const QString& value) {
        TSortamentEx* e = Catalogue::instance(system(), pair, sortament->GetTypoSizeValue()[row],
                                              QStringLiteral("Проволока %1").arg(value));
        auto* v = make<TPropValue>();
        v->SetPropDef(mark);
        v->SetFormatType(4);
        v->SetTextValue(value);
        v->SetPropHavingObject(e);
        return e;
    }

    TPropDef* mark = nullptr;
    TSortament* sortament = nullptr;
    TMaterial* material = nullptr;
    TSortamentMaterial* pair = nullptr;
};

TEST_F(SortamentExServices, Duplicates) {
    TSortamentEx* first = Instance(0, QStringLiteral("А"));
    // Shows that the value from Instance really counts as a designation value; without it the hash
    // comparisons below would prove nothing.
    EXPECT_EQ(first->GetDesignationPropValue().Count(), 1);
    EXPECT_EQ(FindSortamentExDuplicate(first), nullptr) << "alone in its pair";
    struct Case {
        const char* name;
        int row;
        const char* value;
        bool duplicate;
    };
    const Case cases[] = {
        {"same typo-size, equal values", 0, "А", true},
        {"equal values under another typo-size", 1, "А", false},
        {"a value differing only in a prefix", 0, "ТА", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSortamentEx* e = Instance(c.row, QString::fromUtf8(c.value));
        EXPECT_EQ(FindSortamentExDuplicate(e), c.duplicate ? first : nullptr);
        if (c.duplicate) {
            EXPECT_EQ(SortamentExValuesHash(e), SortamentExValuesHash(first));
        }
        // Removes the trial instance so that the next case is again compared with the first one
        // alone.
        e->deleteObject();
    }
}

// Installed as the clipboard's check, the paste of instances onto typo-size rows stops making
// duplicates.
TEST_F(SortamentExServices, ThePasteSkipsDuplicatesOnceInstalled) {
    TSortamentEx* source = Instance(0, QStringLiteral("Б"));
    testsupport::RecordingWriter paste;
    const QList<TTypoSizeValue*> rows{testsupport::FirstTypoSize(sortament),
                                      sortament->GetTypoSizeValue()[1]};
    SetFindDuplicateSortamentEx({});
    EXPECT_EQ(PasteTypoSizeValues(source, pair, rows, &paste), 2) << "nothing checks without it";
    // Takes the pasted copies away again. Left in place, the copy on the second row would count as
    // a duplicate too, and the next paste would give 0 instead of 1.
    for (TSortamentEx* e : pair->GetSortamentEx())
        if (e != source)
            e->deleteObject();
    InstallSortamentExServices();
    EXPECT_EQ(PasteTypoSizeValues(source, pair, rows, &paste), 1) << "the first row holds its duplicate";
    // The check outlives the fixture, so it is cleared for the tests that run later.
    SetFindDuplicateSortamentEx({});
}

TEST_F(SortamentExServices, DeletionEvent) {
    TSortamentEx* e = Instance(1, QStringLiteral("В"));
    WriteSortamentExEvent(e, space.JournalManager());
    // A null instance adds no record: the count below stays 1.
    WriteSortamentExEvent(nullptr, space.JournalManager());
    const QList<TEventRecord>& records = space.JournalManager()->Base().Records;
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Code, 3);
    EXPECT_EQ(records[0].Kind, GetRightsElementID(e->classInfo()));
    EXPECT_EQ(records[0].Object, e->GetDisplayValue());
    EXPECT_EQ(records[0].Details,
              QStringLiteral("Материал \"Сталь проволочная\"\nСортамент \"Проволока\"\nТипоразмер \"2\""));
}

} // namespace
