// New typo-size rows and the copy routines of the clone window and the coating tool.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/ui/TypoSizeRoutines.h"
#include "platform/objectsystem/model/Model.h"

using namespace typosizetest;

namespace {

// The text for a single row, as AddTypoSizeValue puts it in a message box. The group operation has
// another wording, with the number of rows in it.
const QString kTooLong = QStringLiteral("Не сформировано обозначение типоразмера.\nПревышена допустимая длина обозначения.");

// The fixture supplies four property definitions and small builders for sortaments, materials,
// documents and values. Most tests build a source and a target, give the target something of its
// own, run one copy routine, and then check three things: the target's own entry stays first, the
// copies follow in source order, and the source is unchanged. The other tests cover new rows and
// the lookup of a role's class.
class TypoSizeRoutines : public TypoSizesFixture {
protected:
    void SetUp() override {
        TypoSizesFixture::SetUp();
        thickness = Def(QStringLiteral("Толщина"), 0, groups[1]);
        width = Def(QStringLiteral("Ширина"), 0, groups[1]);
        grade = Def(QStringLiteral("Класс точности"), 2, groups[1]);
        note = Def(QStringLiteral("Примечание %s"), 1, groups[1]);
        save();
    }
    // The definitions are linked in the order given, and the tests rely on that order when they
    // compare lists.
    TSortament* Sortament(const QString& name, std::initializer_list<TPropDef*> defs) {
        auto* s = make<TSortament>();
        s->SetName(name);
        for (TPropDef* def : defs)
            s->GetPropDef().Add(def);
        return s;
    }
    // The sortament's pattern made of text fields alone.
    void Texts(TSortament* s, std::initializer_list<QString> texts) {
        // Starting from an empty pattern leaves the text fields as the only source of the
        // designation, so its length doesn't depend on the values.
        TDesignationPattern* p = EmptyPattern(s);
        for (const QString& text : texts)
            Field(p, 3, nullptr, text);
    }
    TMaterial* Material(const QString& name) {
        auto* m = make<TMaterial>();
        m->SetName(name);
        return m;
    }
    // The name belongs to the TGOST object, while pairs refer to the TGOST_TU, so both are made
    // and the second is returned.
    TGOST_TU* Document(const QString& name) {
        auto* document = make<TGOST>();
        document->SetName(name);
        auto* tu = make<TGOST_TU>();
        tu->SetGost(document);
        return tu;
    }
    TPropValue* Value(TPropHavingObject* owner, TPropDef* def, double origin) {
        auto* v = make<TPropValue>();
        v->SetPropDef(def);
        // Setting the owner is what puts the value into the owner's list; nothing is added to that
        // list by hand.
        v->SetPropHavingObject(owner);
        // Format 1 is what a new row gives its numeric values too, as the first test's table
        // shows.
        v->SetFormatType(1);
        v->SetBu_Origin(origin);
        v->SetBu_Min(origin);
        v->SetBu_Max(origin);
        return v;
    }
    // Keeps the order and any duplicates, so one comparison covers which values an owner has, how
    // many and in what sequence.
    static QList<TPropDef*> DefsOf(TPropHavingObject* owner) {
        QList<TPropDef*> defs;
        for (TPropValue* v : owner->GetPropValue())
            defs << v->GetPropDef();
        return defs;
    }

    TPropDef* thickness = nullptr;
    TPropDef* width = nullptr;
    TPropDef* grade = nullptr;
    TPropDef* note = nullptr;
};

TEST_F(TypoSizeRoutines, NewRowHasOneEmptyValuePerDefiningSizeAndItsDesignation) {
    // A fresh value's format type: what a definition of another property type keeps.
    auto* fresh = make<TPropValue>();
    const int defaultFormat = fresh->GetFormatType();
    // The sample value has no owner and served only to read the default, so it goes before the
    // cases start.
    fresh->deleteObject();

    struct Case {
        const char* name;
        QList<TPropDef*> defs;
        QList<int> formats;
    };
    // A number gets format 1 and the grade gets 4. The note has a type for which no format is set,
    // so its expected value is the one read from the fresh object above.
    const Case cases[] = {
        {"numbers and a text, in the definitions' order", {thickness, width, grade}, {1, 1, 4}},
        {"another type keeps the default", {note, thickness}, {defaultFormat, 1}},
        {"no defining sizes: no values", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // The sortament is made without definitions because the helper takes an initializer list,
        // while the case holds a QList. The loop adds them before the first row is made.
        TSortament* s = Sortament(QStringLiteral("Лист"), {});
        for (TPropDef* def : c.defs)
            s->GetPropDef().Add(def);
        Texts(s, {QStringLiteral("Лист"), QStringLiteral("ГОСТ")});
        // A new sortament starts with a row of its own.
        const int before = s->GetTypoSizeValue().Count();
        TTypoSizeValue* first = AddTypoSizeValue(s, true);
        TTypoSizeValue* row = AddTypoSizeValue(s, true);
        ASSERT_TRUE(row);
        EXPECT_NE(row, first);
        ASSERT_EQ(s->GetTypoSizeValue().Count(), before + 2);
        // New rows go to the end. With one row before, first lands at index 1 and row at index 2,
        // which is before + 1.
        EXPECT_EQ(s->GetTypoSizeValue()[before + 1], row);
        // Values follow the definitions one for one, in the same order, and a sortament without
        // definitions gives a row without values.
        EXPECT_EQ(DefsOf(row), c.defs);
        QList<int> formats;
        for (TPropValue* v : row->GetPropValue()) {
            formats << v->GetFormatType();
            EXPECT_EQ(v->GetBu_Origin(), 0.0);
            EXPECT_TRUE(v->GetTextValue().isEmpty());
            EXPECT_FALSE(v->GetEnumItem());
        }
        EXPECT_EQ(formats, c.formats);
        // The designation comes from the pattern alone while the values are empty.
        EXPECT_TRUE(row->GetItemValue().startsWith(QStringLiteral("Лист"))) << row->GetItemValue().toStdString();
        // Two rows with equal values get equal designations: nothing is appended to make them
        // differ.
        EXPECT_EQ(row->GetItemValue(), first->GetItemValue());
        // Warnings were asked for in both calls, so silence here means that the designation was
        // formed, not that the box was held back.
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    }
}

TEST_F(TypoSizeRoutines, TooLongDesignationKeepsTheRowAndWarnsOnlyWhenAsked) {
    TSortament* s = Sortament(QStringLiteral("Лента"), {thickness});
    // One text field of 300 characters is over the limit by itself, whatever the values are.
    Texts(s, {QString(300, QLatin1Char('x'))});
    for (const bool warn : {true, false}) {
        SCOPED_TRACE(warn ? "warn" : "quiet");
        dialogs.Clear();
        // The flag decides only about the message box. In both passes the row is kept, has its
        // value and shows the fixed text instead of a designation.
        TTypoSizeValue* row = AddTypoSizeValue(s, warn);
        ASSERT_TRUE(row);
        EXPECT_TRUE(s->GetTypoSizeValue().Includes(row));
        EXPECT_EQ(row->GetItemValue(), QStringLiteral("Обозначение не сформировано"));
        EXPECT_EQ(DefsOf(row), QList<TPropDef*>{thickness});
        EXPECT_EQ(dialogs.MessageTexts(), warn ? QStringList{kTooLong} : QStringList{});
    }
    // Without a sortament no row is made and the result is null, so a caller has to check it.
    EXPECT_FALSE(AddTypoSizeValue(nullptr, true));
}

TEST_F(TypoSizeRoutines, CopiedValuesBelongToTheTargetAndLeaveTheSource) {
    TSortament* source = Sortament(QStringLiteral("Лист"), {thickness, grade});
    TSortament* target = Sortament(QStringLiteral("Лист копия"), {});
    // The target has a value before the copy. It must survive as the same object at index 0, with
    // the copies after it at 1 and 2.
    TPropValue* own = Value(target, width, 0.5);
    TPropValue* a = Value(source, thickness, 0.002);
    auto* item = make<TPropDefEnumItem>();
    item->SetPropDef(grade);
    item->SetItemValue(QStringLiteral("Б"));
    // Built by hand because the Value helper writes numbers, while this one holds an enumeration
    // item and format 4.
    TPropValue* b = make<TPropValue>();
    b->SetPropDef(grade);
    b->SetPropHavingObject(source);
    b->SetFormatType(4);
    b->SetEnumItem(item);

    CopyPropValues(target, source->GetPropValue());

    EXPECT_EQ(DefsOf(target), (QList<TPropDef*>{width, thickness, grade}));
    EXPECT_EQ(target->GetPropValue()[0], own);
    TPropValue* copyA = target->GetPropValue()[1];
    TPropValue* copyB = target->GetPropValue()[2];
    EXPECT_NE(copyA, a);
    EXPECT_NE(copyB, b);
    EXPECT_EQ(copyA->GetBu_Origin(), 0.002);
    EXPECT_EQ(copyA->GetFormatType(), 1);
    // The copy points to the same item as the source. The item belongs to the definition, which
    // both values share, so only the value is duplicated.
    EXPECT_EQ(copyB->GetEnumItem(), item);
    EXPECT_EQ(copyB->GetFormatType(), 4);
    // The source still lists both its values and still owns them: the routine copies and does not
    // move.
    EXPECT_EQ(DefsOf(source), (QList<TPropDef*>{thickness, grade}));
    EXPECT_EQ(a->GetPropHavingObject(), source);
}

TEST_F(TypoSizeRoutines, CopiedPairsTakeTheirDocumentsOnlyWhenAsked) {
    TMaterial* steel = Material(QStringLiteral("Сталь 20"));
    TMaterial* brass = Material(QStringLiteral("Латунь Л63"));
    TMaterial* copper = Material(QStringLiteral("Медь М1"));
    TGOST_TU* tu = Document(QStringLiteral("ТУ 14-1-1"));
    TSortament* source = Sortament(QStringLiteral("Лист"), {});
    source->GetMaterial().Add(steel);
    source->GetMaterial().Add(brass);
    // Only the steel pair gets a document, so the brass pair shows that a missing one stays
    // missing.
    source->GetSortamentMaterial()[0]->SetGost_TU(tu);

    for (const bool withDocuments : {true, false}) {
        SCOPED_TRACE(withDocuments ? "with documents" : "without");
        // The target already holds another pair, so the new pairs sit at other positions than in the
        // source.
        TSortament* target = Sortament(QStringLiteral("Лист копия"), {});
        // Copper takes index 0, so steel is pair 0 in the source but pair 1 in the target.
        // Matching documents by equal index would put steel's document on copper, which the checks
        // on pairs 0 and 1 would catch.
        target->GetMaterial().Add(copper);
        CopySortamentVodudorud(target, source->GetSortamentMaterial(), withDocuments);
        const TSortamentMaterialList pairs = target->GetSortamentMaterial();
        ASSERT_EQ(pairs.Count(), 3);
        EXPECT_EQ(pairs[0]->GetMaterial(), copper);
        EXPECT_EQ(pairs[1]->GetMaterial(), steel);
        EXPECT_EQ(pairs[2]->GetMaterial(), brass);
        EXPECT_FALSE(pairs[0]->GetGost_TU());
        // The document object itself is shared by both pairs, not copied.
        EXPECT_EQ(pairs[1]->GetGost_TU(), withDocuments ? tu : nullptr);
        EXPECT_FALSE(pairs[2]->GetGost_TU());
        // The pair is a new object, so a later change to the target's pair leaves the source's
        // pair alone.
        EXPECT_NE(pairs[1], source->GetSortamentMaterial()[0]);
    }
}

TEST_F(TypoSizeRoutines, CopiedDefiningSizesKeepTheirOrders) {
    TSortament* source = Sortament(QStringLiteral("Лист"), {thickness, width});
    // The numbers run against the order of the links, 2 before 1, so a routine that numbered the
    // copies afresh would be found out.
    source->GetSortamentPropDef()[0]->SetOptions(2);
    source->GetSortamentPropDef()[1]->SetOptions(1);
    TSortament* target = Sortament(QStringLiteral("Лист копия"), {grade});
    target->GetSortamentPropDef()[0]->SetOptions(7);

    CopyDefiningSizes(target, source->GetSortamentPropDef());

    QList<TPropDef*> defs;
    QList<int> orders;
    for (TSortamentPropDef* link : target->GetSortamentPropDef()) {
        defs << link->GetPropDef();
        orders << link->GetOptions();
    }
    EXPECT_EQ(defs, (QList<TPropDef*>{grade, thickness, width}));
    // The target's 7 is untouched, and 2 and 1 arrive as they were. The copies are not renumbered
    // to follow the 7, and the list stays in the order of linking.
    EXPECT_EQ(orders, (QList<int>{7, 2, 1}));
}

TEST_F(TypoSizeRoutines, CopiedSubstitutesGetTheirOwnDescriptions) {
    TMaterial* steel = Material(QStringLiteral("Сталь 20"));
    TMaterial* a = Material(QStringLiteral("Сталь 25"));
    TMaterial* b = Material(QStringLiteral("Сталь 15"));
    TMaterial* other = Material(QStringLiteral("Сталь 10"));
    steel->GetSubstitutes().Add(a);
    steel->GetSubstitutes().Add(b);
    auto* description = make<TDescription>();
    const QByteArray text = QByteArrayLiteral("{\\rtf1 Только для поковок}");
    description->SetStrings(text);
    TSubstitution* described = steel->GetSubstitutesSubstitution()[1];
    // Makes sure that the second link is the one to b before the description goes on it, since the
    // checks below expect it there.
    ASSERT_EQ(described->GetSubstitutes(), b);
    described->SetDescription(description);

    TMaterial* target = Material(QStringLiteral("Сталь 20 копия"));
    // The target's own substitute takes index 0, so the copied links to a and b are found at 1 and
    // 2.
    target->GetSubstitutes().Add(other);
    CopySubstitutes(target, steel->GetSubstitutesSubstitution());

    EXPECT_EQ(target->GetSubstitutes().Count(), 3);
    const TSubstitutionList links = target->GetSubstitutesSubstitution();
    ASSERT_EQ(links.Count(), 3);
    EXPECT_EQ(links[1]->GetSubstitutes(), a);
    EXPECT_EQ(links[2]->GetSubstitutes(), b);
    // A link without a description stays without one; no empty description is made for it.
    EXPECT_FALSE(links[1]->GetDescription());
    TDescription* copy = links[2]->GetDescription();
    ASSERT_TRUE(copy);
    // The copy is a separate object with the same bytes. If both links shared one, editing the
    // target's description would change the source's as well.
    EXPECT_NE(copy, description);
    EXPECT_EQ(copy->GetStrings(), text);
    // The source keeps its own.
    EXPECT_EQ(described->GetDescription(), description);
    EXPECT_EQ(steel->GetSubstitutes().Count(), 2);
}

TEST_F(TypoSizeRoutines, ClassOfARoleByName) {
    TSortament* s = Sortament(QStringLiteral("Лист"), {});
    TMaterial* m = Material(QStringLiteral("Сталь 20"));
    struct Case {
        const osys::Object* object;
        const char* member;
        const char* className; // none: no class
    };
    // A role is looked up in the class of the given object, so "substitutes" answers for a
    // material and not for a sortament. The class returned is that of the objects at the other
    // end, hence Material. Attributes, the empty name, a name with a quote in it and a null object
    // all give no class.
    const Case cases[] = {
        {s, "typoSizeValue", "TypoSizeValue"},
        {s, "propDef", "PropDef"},
        {s, "sortamentMaterial", "SortamentMaterial"},
        {m, "substitutes", "Material"},
        {m, "description", "Description"},
        {s, "name", nullptr},          // an attribute
        {s, "substitutes", nullptr},   // a member of another class
        {s, "", nullptr},
        {s, "%s' or 1=1", nullptr},
        {nullptr, "typoSizeValue", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The result is null when nothing matches, which is why the check below tests the pointer
        // before it reads the name.
        const osys::ClassInfo* cls = ObjectClassOfRole(c.object, QString::fromUtf8(c.member));
        if (!c.className)
            EXPECT_FALSE(cls);
        else
            EXPECT_TRUE(cls && cls->name == QString::fromUtf8(c.className));
    }
}

} // namespace
