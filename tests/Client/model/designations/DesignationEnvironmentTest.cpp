// What patterns of each owner may hold, and the upkeep of a pattern's stored chain: a layout written
// back (the derived rows read back equal what was written, one start, one marker), damaged chains
// made sound, copies of patterns and when copying is refused.
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Keeps the order of GetItem, so comparing the result with a vector checks the sequence of the
// items as well as their presence.
std::vector<int> ItemIds(const TDesignationEnvironment& environment) {
    std::vector<int> ids;
    for (int i = 0; i < environment.Count(); ++i)
        ids.push_back(environment.GetItem(i)->Id());
    return ids;
}

// Works on a sorted copy and leaves the pattern's own list as it is. The sort is not stable, so
// fields sharing a nativeNumb would come out in an unspecified order; comparisons of rows rely on
// distinct numbers.
std::vector<TFieldDef*> Row(const TFieldDefList& list) {
    std::vector<TFieldDef*> out(list.begin(), list.end());
    std::sort(out.begin(), out.end(),
              [](TFieldDef* a, TFieldDef* b) { return a->GetNativeNumb() < b->GetNativeNumb(); });
    return out;
}

// Looks through the pattern's whole field list rather than its derived rows, so a marker that no
// row shows is counted as well. The comparison adds 0 or 1 to the sum.
int CountOfType(TDesignationPattern* pattern, int type) {
    int n = 0;
    for (TFieldDef* f : pattern->GetFieldDef())
        n += f->GetFieldType() == type;
    return n;
}

// A start is a field with no basedOn. A sound chain has exactly one; a higher count means that
// some fields hang apart from the rest.
int Starts(TDesignationPattern* pattern) {
    int n = 0;
    for (TFieldDef* f : pattern->GetFieldDef())
        n += f->GetBasedOn() == nullptr;
    return n;
}

// A field's content, to compare a copy with its source.
std::string Content(TFieldDef* f) {
    // Leaves out numbers, alignment, basedOn and the measurement unit, so two fields can be equal
    // here while holding different places. A text field "ТУ" without a prefix gives "3|ТУ||". The
    // three strings go into one arg call, which replaces their places in a single pass, so a
    // percent sign inside an expression is not taken for a place marker.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(f->GetFieldType())
        .arg(f->GetExpression(), f->GetPrefix(), f->GetPropDef() ? f->GetPropDef()->GetName() : QString())
        .toStdString();
}
// Goes through Row first, so two lists compare equal when their contents agree in display order,
// whatever order the lists themselves are in.
std::vector<std::string> Contents(const TFieldDefList& list) {
    std::vector<std::string> out;
    for (TFieldDef* f : Row(list))
        out.push_back(Content(f));
    return out;
}

// The members depend on each other in the order of declaration: the document is made in the
// catalogue and the pattern is ensured for that document. Moving one above what it uses would read
// an object that is not constructed yet.
class DesignationUpkeep : public ::testing::Test {
protected:
    Catalogue catalogue;
    TGOST_TU* tu = catalogue.document<TGOST_TU>(QStringLiteral("ТУ 14-1"));
    TDesignationPattern* pattern = EnsureDesignationPattern(tu);

    // Makes a field of type 3 and passes no basedOn, so the caller or the code under test has to
    // give it a place in the chain.
    TFieldDef* text(const char* t) { return catalogue.fieldDef(pattern, 3, QString::fromUtf8(t)); }
};

TEST(DesignationEnvironment, ItemsTypesAndStoreysPerOwnerKind) {
    Catalogue catalogue;
    auto* withMaterials = catalogue.make<TReportTemplate>();
    withMaterials->SetIncludeVodudorud(true);
    auto* sortamentsOnly = catalogue.make<TReportTemplate>();
    sortamentsOnly->SetIncludeVodudorud(false);
    // Shared by both kinds of report. It holds each id from 1 to 15 once, but not in ascending
    // order, so the comparison also fixes the order in which the items are offered.
    const std::vector<int> reportItems{2, 1, 3, 4, 5, 11, 15, 13, 12, 7, 6, 8, 9, 10, 14};
    struct Case {
        const char* owner;
        osys::Object* object;
        int kind;
        std::vector<int> items;
        // The position in the string is the field type and "X" means allowed: "-X-X-X" allows
        // types 1, 3 and 5.
        const char* allowedTypes; // field types 0..5
        bool storeysForbidden;
    } cases[] = {
        {"material", catalogue.named<TMaterial>(QStringLiteral("Сталь")), 0, {}, "------", true},
        {"technical conditions",
         catalogue.document<TGOST_TU>(QStringLiteral("ТУ")),
         1,
         {13, 15, 14, 6, 8, 9, 1, 4},
         "XXXX--",
         false},
        {"sortament", catalogue.named<TSortament>(QStringLiteral("Круг")), 2, {}, "-X-X-X", true},
        {"coating", catalogue.named<TCoating>(QStringLiteral("Цинк")), 3, {}, "-X-X--", true},
        {"report with materials", withMaterials, 4, reportItems, "XX-X--", true},
        {"report of sortaments", sortamentsOnly, 5, reportItems, "XX-X--", true},
        {"nothing", nullptr, 0, {}, "------", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        auto environment = TDesignationEnvironment::Create(c.object);
        EXPECT_EQ(environment->GetKind(), c.kind);
        EXPECT_EQ(ItemIds(*environment), c.items);
        // The list must be the same when just the kind number is given, so it may depend on the
        // kind but not on the particular owner. A null owner and a material both come out as kind
        // 0, with no items.
        EXPECT_EQ(ItemIds(*TDesignationEnvironment::CreateForKind(c.kind)), c.items);
        for (int type = 0; type < 6; ++type)
            EXPECT_EQ(IsFieldTypeAllowed(c.kind, type), c.allowedTypes[type] == 'X') << "type " << type;
        EXPECT_EQ(AreStoreysForbidden(c.kind), c.storeysForbidden);
    }
}

TEST(DesignationEnvironment, ListsFindsAndAddsItems) {
    auto environment = TDesignationEnvironment::CreateForKind(1);
    // The list starts with an entry of its own. FillStrings has to replace it: appending would
    // give 9 entries instead of 8.
    std::vector<std::pair<QString, TFDAItem*>> list{{QStringLiteral("stale"), nullptr}};
    environment->FillStrings(list);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0].first, QStringLiteral("Экземпляр сортамента.Типоразмер"));
    EXPECT_EQ(list[0].second, environment->GetItem(0));
    EXPECT_EQ(list[7].first, QStringLiteral("Материал.Документ"));

    // Kind 1 offers the ids 13, 15, 14, 6, 8, 9, 1, 4 in that order, so the expression "14" is
    // found at index 2. An expression that is not in the list, or an empty one, gives -1.
    EXPECT_EQ(environment->IndexOfExpression(QStringLiteral("14")), 2);
    EXPECT_EQ(environment->IndexOfExpression(QStringLiteral("2")), -1); // a report item, not offered here
    EXPECT_EQ(environment->IndexOfExpression(QString()), -1);
    // With 8 items the valid indexes are 0 to 7. The index on either side of that range gives
    // null, so a result of -1 from IndexOfExpression can be passed straight to GetItem.
    EXPECT_EQ(environment->GetItem(-1), nullptr);
    EXPECT_EQ(environment->GetItem(8), nullptr);

    auto empty = TDesignationEnvironment::CreateForKind(2);
    // Kind 2 offers no items of its own, so the added one lands at index 0. The unique_ptr hands
    // its ownership to the environment.
    empty->AddItem(std::make_unique<TFDAItem>(quint8(11)));
    EXPECT_EQ(empty->IndexOfExpression(QStringLiteral("11")), 0);
    EXPECT_EQ(empty->GetItem(0)->GetItemCaption(), QStringLiteral("Экземпляр сортамента.Обозначение"));
}

TEST_F(DesignationUpkeep, EnsureGivesAPatternOnceMarkedForRebuilding) {
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь"));
    ASSERT_EQ(material->GetDesignationPattern(), nullptr);
    TDesignationPattern* made = EnsureDesignationPattern(material);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(material->GetDesignationPattern(), made);
    EXPECT_TRUE(made->needRecalculateDesignations);
    // Cleared by hand so that the second call can be told from the first: it must return the
    // existing pattern and leave the flag down. Setting it again would ask for a rebuild although
    // nothing had changed.
    made->needRecalculateDesignations = false;
    EXPECT_EQ(EnsureDesignationPattern(material), made);
    EXPECT_FALSE(made->needRecalculateDesignations);
}

// Each case lays out fields a..g (texts) in rows and saves; the derived rows must read back the same,
// nativeNumb must run over main, upper, lower, right, and the chain must have one start.
TEST_F(DesignationUpkeep, LayoutSaveWritesTheRowsBack) {
    struct Case {
        const char* name;
        // The numbers are indexes into the seven fields made for the case: 0 is "a" and 6 is "g".
        std::vector<int> main, upper, lower, right;
        std::vector<int> firstAlignments; // of the first field of main, upper, lower, right (-1 none)
    } cases[] = {
        {"main only", {0, 1, 2}, {}, {}, {}, {0, -1, -1, -1}},
        {"main, upper, lower and right", {0, 1}, {2, 3}, {4}, {5, 6}, {0, 2, 3, 1}},
        {"storeys without a main line", {}, {0}, {1, 2}, {3}, {-1, 2, 3, 1}},
        {"upper storey only", {0}, {1}, {}, {}, {0, 2, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's one pattern serves all the cases, so the fields of the previous case are
        // removed before new ones are laid out.
        Catalogue::clearFieldDefs(pattern);
        std::vector<TFieldDef*> f;
        for (const char* t : {"a", "b", "c", "d", "e", "f", "g"})
            f.push_back(text(t));
        // Start from a stored chain that has nothing to do with the layout: a fraction marker in it.
        TFieldDef* oldMarker = catalogue.fieldDef(pattern, 4, {}, f[0]);
        auto pick = [&f](const std::vector<int>& ids) {
            std::vector<TFieldDef*> out;
            for (int i : ids)
                out.push_back(f[i]);
            return out;
        };
        TDesignationLayout layout{pick(c.main), pick(c.upper), pick(c.lower), pick(c.right)};
        // Fields the case leaves out are deleted by the editor before it saves.
        for (TFieldDef* field : f) {
            // A field left in the pattern but absent from the layout would be kept and put at the
            // end of the main line, which would make the rows below differ from the layout. That
            // is why the unused fields go before the save.
            bool used = false;
            for (const auto* row : {&layout.main, &layout.upper, &layout.lower, &layout.right})
                used |= std::find(row->begin(), row->end(), field) != row->end();
            if (!used)
                field->deleteObject();
        }
        SaveDesignationPatternLayout(pattern, layout);

        // The stored marker goes even when the layout has storeys. The count of markers below then
        // expects one made by the save, not the old one carried over.
        EXPECT_TRUE(oldMarker->isDeleted());
        EXPECT_EQ(Row(pattern->GetLeftSequence()), layout.main);
        EXPECT_EQ(Row(pattern->GetTopSequence()), layout.upper);
        EXPECT_EQ(Row(pattern->GetBottomSequence()), layout.lower);
        EXPECT_EQ(Row(pattern->GetRightSequence()), layout.right);
        // A right part alone does not call for a marker; an upper or a lower storey does. "main
        // only" therefore expects none, and the other three cases expect one.
        const bool storeys = !layout.upper.empty() || !layout.lower.empty();
        EXPECT_EQ(CountOfType(pattern, 4), storeys ? 1 : 0);
        EXPECT_EQ(Starts(pattern), 1);
        // One counter runs through all four rows without restarting. In the second case main gets
        // 0 and 1, upper 2 and 3, lower 4, right 5 and 6.
        int n = 0;
        for (const auto* row : {&layout.main, &layout.upper, &layout.lower, &layout.right})
            for (TFieldDef* field : *row)
                EXPECT_EQ(field->GetNativeNumb(), n++);
        const std::vector<TFieldDef*>* rows[] = {&layout.main, &layout.upper, &layout.lower, &layout.right};
        // The index r picks the row and its expected alignment together. An empty row is skipped
        // before the comparison, so the -1 entries are placeholders. After the first field of a
        // row the others have alignment 1, in the storeys too.
        for (int r = 0; r < 4; ++r) {
            if (rows[r]->empty())
                continue;
            EXPECT_EQ(rows[r]->front()->GetAlignment(), c.firstAlignments[r]) << "row " << r;
            for (size_t i = 1; i < rows[r]->size(); ++i)
                EXPECT_EQ((*rows[r])[i]->GetAlignment(), 1);
        }
        if (storeys) {
            TFieldDef* marker = pattern->GetLineFieldDef();
            ASSERT_NE(marker, nullptr);
            // The marker follows the last field of the main line. Without a main line it is itself
            // the start of the chain and takes alignment 0, which is how the case "storeys without
            // a main line" still has a single start.
            EXPECT_EQ(marker->GetBasedOn(), layout.main.empty() ? nullptr : layout.main.back());
            EXPECT_EQ(marker->GetAlignment(), layout.main.empty() ? 0 : 1);
        }
    }
}

TEST_F(DesignationUpkeep, LayoutSaveOfNothingLeavesOneBlankField) {
    Catalogue::clearFieldDefs(pattern);
    catalogue.fieldDef(pattern, 4, {}); // only a marker is left
    SaveDesignationPatternLayout(pattern, {});
    ASSERT_EQ(pattern->GetFieldDef().Count(), 1);
    TFieldDef* field = pattern->GetFieldDef()[0];
    // A marker needs storeys to carry, so it does not survive an empty layout. A pattern is not
    // left without fields either: one field that is not a marker stands in as the start, numbered
    // 0 in both orders.
    EXPECT_NE(field->GetFieldType(), 4);
    EXPECT_EQ(field->GetNativeNumb(), 0);
    EXPECT_EQ(field->GetNumb(), 0);
    EXPECT_EQ(field->GetBasedOn(), nullptr);
    EXPECT_EQ(Row(pattern->GetLeftSequence()), std::vector<TFieldDef*>{field});
}

// A stored chain with two starts and a marker without storeys, and a right part passed without
// storeys: read as the editor reads it and saved, every field is on one sound main line.
TEST_F(DesignationUpkeep, DamagedChainsComeOutSound) {
    Catalogue::clearFieldDefs(pattern);
    TFieldDef* a = text("a");
    TFieldDef* b = text("b");
    catalogue.fieldDef(pattern, 3, QStringLiteral("second start")); // no basedOn: a second start
    TFieldDef* marker = catalogue.fieldDef(pattern, 4, {}, b);
    catalogue.fieldDef(pattern, 3, QStringLiteral("right"), marker, 1);
    catalogue.fieldDef(pattern, 4, {}); // a second marker, hanging nowhere
    (void)a;

    const TDesignationLayout read = DesignationPatternLayout(pattern);
    // The four are "a", "b", "second start" and "right". Both markers drop out of the layout, and
    // "right" moves to the main line because there are no storeys to set it apart from.
    EXPECT_EQ(read.main.size(), 4u);
    EXPECT_TRUE(read.upper.empty() && read.lower.empty() && read.right.empty());
    SaveDesignationPatternLayout(pattern, read);
    EXPECT_EQ(CountOfType(pattern, 4), 0);
    EXPECT_EQ(Starts(pattern), 1);
    EXPECT_EQ(Row(pattern->GetLeftSequence()), read.main);
    EXPECT_EQ(pattern->GetFieldDef().Count(), 4);

    // A layout missing a field of the pattern keeps the field at the end of the main line.
    SaveDesignationPatternLayout(pattern, TDesignationLayout{{read.main[1]}, {}, {}, {read.main[0]}});
    // The main row gives field 1. The right row, having no storeys before it, follows with field
    // 0. Fields 2 and 3 are in no row and are added behind them in their existing order, so the
    // line reads 1, 0, 2, 3.
    const std::vector<TFieldDef*> expected{read.main[1], read.main[0], read.main[2], read.main[3]};
    EXPECT_EQ(Row(pattern->GetLeftSequence()), expected);
    EXPECT_EQ(Starts(pattern), 1);
}

TEST_F(DesignationUpkeep, CopyTakesTheRowsAndTheFlags) {
    Catalogue::clearFieldDefs(pattern);
    auto* thickness = catalogue.named<TPropDef>(QStringLiteral("Толщина"));
    TFieldDef* name = catalogue.fieldDef(pattern, 0, QStringLiteral("1"));
    TFieldDef* thick = catalogue.fieldDef(pattern, 1, {}, name, 1, QStringLiteral(" s="));
    thick->SetPropDef(thickness);
    // The marker hangs on the last main field, and the two storeys and the right part hang on the
    // marker, told apart by alignments 2, 3 and 1. The field "14" continues the right part.
    // Together with the marker this makes the seven fields counted below.
    TFieldDef* line = catalogue.fieldDef(pattern, 4, {}, thick);
    catalogue.fieldDef(pattern, 0, QStringLiteral("6"), line, 2);
    catalogue.fieldDef(pattern, 2, QStringLiteral("Symbol:176"), line, 3);
    TFieldDef* right = catalogue.fieldDef(pattern, 3, QStringLiteral("ТУ"), line, 1);
    catalogue.fieldDef(pattern, 0, QStringLiteral("14"), right, 1, QStringLiteral(" "));
    // Both flags are set against the true values that a new pattern has, so finding false in the
    // target shows that they were copied.
    pattern->SetDeleteLeadingPrefix(false);
    pattern->SetHideEmptySizes(false);

    TDesignationPattern* target =
        EnsureDesignationPattern(catalogue.document<TGOST_TU>(QStringLiteral("ТУ 2")));
    ASSERT_TRUE(target->GetDeleteLeadingPrefix() && target->GetHideEmptySizes());
    // The field that the target had before. Copying replaces the target's content: this field must
    // be deleted, and the count must be 7 and not 8.
    TFieldDef* old = target->GetFieldDef()[0];
    CopyDesignationPattern(pattern, target);

    EXPECT_TRUE(old->isDeleted());
    // The copies are separate objects, so the rows are compared by content. The unchanged count in
    // the source and the owner checked on the target's fields show that fields were copied, not
    // moved.
    EXPECT_EQ(Contents(target->GetLeftSequence()), Contents(pattern->GetLeftSequence()));
    EXPECT_EQ(Contents(target->GetTopSequence()), Contents(pattern->GetTopSequence()));
    EXPECT_EQ(Contents(target->GetBottomSequence()), Contents(pattern->GetBottomSequence()));
    EXPECT_EQ(Contents(target->GetRightSequence()), Contents(pattern->GetRightSequence()));
    EXPECT_EQ(target->GetFieldDef().Count(), 7);
    EXPECT_EQ(pattern->GetFieldDef().Count(), 7);
    for (TFieldDef* f : target->GetFieldDef())
        EXPECT_EQ(f->GetDesignationPattern(), target);
    EXPECT_FALSE(target->GetDeleteLeadingPrefix());
    EXPECT_FALSE(target->GetHideEmptySizes());

    // Onto itself nothing happens.
    CopyDesignationPattern(pattern, pattern);
    // Copying deletes the fields that the target had, so with one pattern as both source and
    // target it would destroy what it is reading.
    EXPECT_EQ(pattern->GetFieldDef().Count(), 7);
}

TEST(DesignationCopyCheck, RefusalsAndAnAllowedCopy) {
    Catalogue catalogue;
    auto* diameter = catalogue.named<TPropDef>(QStringLiteral("Диаметр"));
    auto* mass = catalogue.named<TPropDef>(QStringLiteral("Масса"));
    auto* round = catalogue.named<TSortament>(QStringLiteral("Круг"));
    auto* bar = catalogue.named<TSortament>(QStringLiteral("Пруток"));
    auto* sheet = catalogue.named<TSortament>(QStringLiteral("Лист"));
    round->GetPropDef().Add(diameter);
    bar->GetPropDef().Add(diameter);
    bar->GetPropDef().Add(mass);
    sheet->GetPropDef().Add(mass);
    TDesignationPattern* roundPattern = EnsureDesignationPattern(round);
    EnsureDesignationPattern(bar);
    EnsureDesignationPattern(sheet);
    // Makes the diameter a definition that this pattern requires. The bar has it and can take a
    // copy; the sheet has just the mass and is refused. The sheet's own pattern shows no property,
    // so it can go to the round although the round lacks the mass.
    catalogue.fieldDef(roundPattern, 1, {}, roundPattern->GetFieldDef()[0])->SetPropDef(diameter);
    auto* tu = catalogue.document<TGOST_TU>(QStringLiteral("ТУ"));
    EnsureDesignationPattern(tu);

    struct Case {
        const char* name;
        osys::Object* source;
        osys::Object* target;
        // An empty message means that the copy is allowed; otherwise it is the text of the
        // refusal.
        QString message;
    } cases[] = {
        {"different classes", round, tu, QStringLiteral("Несовместимые типы шаблонов обозначений!")},
        {"nothing to copy from", nullptr, round, QStringLiteral("Несовместимые типы шаблонов обозначений!")},
        {"itself", round, round, QStringLiteral("Нельзя копировать шаблон обозначения сам в себя!")},
        {"a definition the target lacks", round, sheet,
         QStringLiteral("Отсутствует требуемый набор свойств!")},
        {"allowed", round, bar, QString()},
        {"allowed, no definitions needed", sheet, round, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanCopyDesignationPattern(c.source, c.target).toStdString(), c.message.toStdString());
    }
}

// Owners whose pattern nobody set up get one that forms real designations: a sortament's typo-sizes by
// its defining sizes in the units an engineer reads them in, a technical-conditions document's
// instances by shape, size and documents; a pattern somebody set up is left as it is.
TEST(DefaultDesignationPattern, SortamentSizesAndTechnicalConditions) {
    Catalogue catalogue;
    auto* length = catalogue.make<TMeasurementEntity>();
    length->SetId(QStringLiteral("LENGTH"));
    // The factor turns a value in the basic unit into this unit: 0.002 m times 1000 gives 2 mm.
    for (const auto& [id, factor, basic] : {std::tuple{"M", 1.0, true}, {"MM", 1000.0, false}}) {
        auto* unit = catalogue.make<TMeasurementUnit>();
        unit->SetId(QString::fromLatin1(id));
        unit->SetDesignation(QString::fromLatin1(id).toLower());
        unit->SetFromBasicFactor(factor);
        unit->SetIsBasic(basic);
        unit->SetPartOf(length);
    }
    auto size = [&](const char* name) {
        auto* def = catalogue.named<TPropDef>(QString::fromUtf8(name));
        def->SetPropType(0);
        def->SetMeasurementEntity(length);
        return def;
    };
    TPropDef* thickness = size("Толщина");
    TPropDef* width = size("Ширина");

    TSortament* sheet = Catalogue::sortament(catalogue.space(), QStringLiteral("Лист"), 1);
    TTypoSizeValue* row = testsupport::FirstTypoSize(sheet);
    // The placeholder row older catalogues stored with every new sortament.
    row->SetHidden(QStringLiteral("Не настроен шаблон"));
    EXPECT_TRUE(IsUnsetDesignationPattern(sheet->GetDesignationPattern())) << "as a new sortament has it";
    // A refusal must leave the row's text alone, since without defining sizes there is nothing to
    // form a new one from.
    EXPECT_FALSE(MakeDefaultDesignationPattern(sheet)) << "no defining sizes: the rows keep their own text";
    EXPECT_EQ(row->GetHidden(), "Не настроен шаблон");

    sheet->GetPropDef().Add(thickness);
    sheet->GetPropDef().Add(width);
    ASSERT_TRUE(MakeDefaultDesignationPattern(sheet));
    EXPECT_FALSE(IsUnsetDesignationPattern(sheet->GetDesignationPattern()));
    EXPECT_EQ(row->GetHidden(), "") << "the placeholder no longer names the row";
    // The values are given in metres, the basic unit, while the expected text is in millimetres:
    // 0.002 becomes 2 and 1.25 becomes 1250. Thickness stands before width, the order in which the
    // definitions were added to the sortament.
    for (const auto& [def, metres] : {std::pair{thickness, 0.002}, {width, 1.25}}) {
        auto* value = catalogue.make<TPropValue>();
        value->SetPropDef(def);
        value->SetPropHavingObject(row);
        value->SetFormatType(1);
        value->SetBu_Origin(metres);
    }
    // The text is brought up to date first, because the next line reads it back from the row's
    // itemValue.
    row->EnsureValidDesignation();
    EXPECT_EQ(row->GetItemValue(), "2х1250");
    EXPECT_FALSE(MakeDefaultDesignationPattern(sheet)) << "a pattern that is set up stays";

    auto* conditions = catalogue.document<TGOST_TU>(QStringLiteral("ГОСТ 1050-2013"));
    EnsureDesignationPattern(conditions);
    ASSERT_TRUE(MakeDefaultDesignationPattern(conditions));
    auto* shape = catalogue.named<TShape>(QStringLiteral("Лист"));
    sheet->SetShape(shape);
    sheet->SetGost_SORT(catalogue.document<TGOST_SORT>(QStringLiteral("ГОСТ 19903-2015")));
    auto* steel = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    TSortamentMaterial* pair = Catalogue::pair(sheet, steel);
    pair->SetGost_TU(conditions);
    TSortamentEx* instance = catalogue.instance(pair);
    instance->SetTypoSizeValue(row);
    // The words come from linked objects in turn: the shape "Лист", the typo-size, the sortament's
    // document, then after the slash the material and the technical conditions' document. The
    // pattern is found through the pair's SetGost_TU link.
    EXPECT_EQ(BuildDesignation(instance, DesignationMode),
              "Лист 2х1250 ГОСТ 19903-2015/Сталь 20 ГОСТ 1050-2013");
}

} // namespace
