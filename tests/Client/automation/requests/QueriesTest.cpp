// The read-only requests on the catalogue: the group trees ("Classifier", "GroupMembers"), a client's
// expression ("EvaluateExpression"), a material group down to the sortament instances
// ("GroupVodudorud"), substitutes and categories. None of them writes to the catalogue.
#include "Client/automation/ComRequestOCL.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/ComRequestVodudorud.h"
#include "Client/core/space/ClientOcl.h"
#include "RequestsFixture.h"
#include "platform/objectsystem/ocl/Evaluator.h"

using namespace requeststest;

namespace {

class Queries : public Requests {
protected:
    static void SetUpTestSuite() {
        OpenCatalogue(QStringLiteral("requests_queries"), [](TObjectSpace&) {
            // Steel 20 and D16 are allowed for use, so their links and sortaments are too; a third
            // instance of the round bar in steel 35 shares the typo-size 20 with one of steel 20.
            Find<TMaterial>(Q("Сталь 20"))->SetAbility(1);
            Find<TMaterial>(Q("Д16"))->SetAbility(1);
            auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
            auto* st3 = Find<TMaterial>(Q("Ст3"));
            bar->GetMaterial().Add(st3);
            TSortamentMaterial* link = SortamentMaterialOf(bar, st3);
            ASSERT_NE(link, nullptr);
            TSortamentEx* round20 = InstanceStartingWith(Q("Круг 20"));
            ASSERT_NE(round20, nullptr);
            auto* instance = make<TSortamentEx>();
            instance->SetSortamentMaterial(link);
            instance->SetTypoSizeValue(round20->GetTypoSizeValue());
            instance->SetName(Q("Круг 20 / Ст3"));
            instance->SetCode(Q("ST3-20"));
            link->SetGost_TU(Find<TGOST_TU>(Q("ОСТ 1 92020-82")));
            // Two categories of steel 20, in the order they were given.
            for (const char* name : {"Ответственные", "Для сварки"}) {
                auto* category = make<TAdmCategory>();
                category->SetName(Q(name));
                Find<TMaterial>(Q("Сталь 20"))->GetAdmCategory().Add(category);
            }
        });
    }
    static QString Key(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }
    static QStringList Unnamed(const Reply& r) {
        QStringList values;
        const auto attributes = r.response->attributes();
        for (int i = 0; i < attributes->count(); ++i)
            if (attributes->item(i)->name().isEmpty())
                values << attributes->item(i)->value();
        return values;
    }
    // Runs a read-only request and checks that nothing reached the catalogue or the session.
    static Reply Read(const QString& topic, const std::vector<Attr>& attributes) {
        const QByteArray before = Digest();
        TakeWrites();
        const Reply r = Run(topic, attributes);
        EXPECT_TRUE(TakeWrites().isEmpty()) << topic.toStdString();
        EXPECT_EQ(Digest(), before) << topic.toStdString();
        EXPECT_EQ(DirtyCount(), 0u) << topic.toStdString();
        return r;
    }
};

TEST_F(Queries, ClassifierAnswersTheWholeGroupTreeOfAGroupClass) {
    const Reply r = Read(QStringLiteral("Classifier"), {{"ClassID", "MaterialGroup"}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    QStringList lines = r.outline();
    EXPECT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(Q("MaterialGroup: Металлы"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(Q("  MaterialGroup: Стали")));
    EXPECT_TRUE(lines.contains(Q("  MaterialGroup: Цветные сплавы")));
    EXPECT_TRUE(lines.contains(Q("MaterialGroup: Пластмассы")));
    EXPECT_FALSE(r.response->objects()->item(0)->objectId().isEmpty());

    const struct {
        const char* classId;
        int code;
        const char* message;
    } refused[] = {{"Material", 109, "\"Material\" недопустимое имя класса."},
                   {"NoSuchClass", 109, "Класс \"NoSuchClass\" не существует."}};
    for (const auto& c : refused) {
        const Reply bad = Read(QStringLiteral("classifier"), {{"ClassID", c.classId}});
        EXPECT_EQ(bad.code, c.code) << c.classId;
        EXPECT_EQ(bad.message, Q(c.message));
        EXPECT_EQ(bad.response->objects()->count(), 0) << c.classId;
    }
}

TEST_F(Queries, GroupMembersListsTheLeavesOfTheGroupInDisplayOrder) {
    auto* alloys = Find<TMaterialGroup>(Q("Цветные сплавы"));
    const Reply r =
        Read(QStringLiteral("GroupMembers"), {{"ClassID", "MaterialGroup"}, {"ObjectID", Key(alloys)}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    QStringList names;
    QString previous;
    for (int i = 0; i < r.response->objects()->count(); ++i) {
        const auto o = r.response->objects()->item(i);
        EXPECT_EQ(o->classId(), Q("Material"));
        EXPECT_LE(previous.compare(o->displayName(), Qt::CaseInsensitive), 0) << "display order";
        previous = o->displayName();
        names << o->displayName().section(QLatin1Char(' '), 0, 0);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({Q("Д16"), Q("Ст3"), Q("бронза"), Q("ст10")}));
    // A group of sub-groups only: none of them is a member.
    auto* metals = Find<TMaterialGroup>(Q("Металлы"));
    EXPECT_EQ(Read(QStringLiteral("GroupMembers"), {{"ClassID", "MaterialGroup"}, {"ObjectID", Key(metals)}})
                  .response->objects()
                  ->count(),
              0);
    EXPECT_EQ(
        Read(QStringLiteral("GroupMembers"), {{"ClassID", "MaterialGroup"}, {"ObjectID", "P999999"}}).code,
        2);
}

TEST_F(Queries, EvaluateExpressionAnswersObjectsOrValuesByTheResultsKind) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    const int materials =
        int(System().extent(System().model().findClass(QStringLiteral("Material"))).count());
    const struct {
        const char* expression;
        bool onSteel;
        QStringList values;
        int objects;
    } cases[] = {
        {"1 + 2", false, {Q("3")}, 0},
        {"name", true, {Q("Сталь 20")}, 0},
        {"Material.allInstances->size", false, {QString::number(materials)}, 0},
        // A quote of the client's text is the expression's own: evaluated as written.
        {"Material.allInstances->select(name = 'Сталь 20')->size", false, {Q("1")}, 0},
        {"Material.allInstances->select(name = 'Сталь 20')", false, {}, 1},
        {"self", true, {}, 1},
        {"partOf", true, {}, 1},
        {"substitutes->orderby(name).name", true, {Q("ст10"), Q("Ст3")}, 0},
    };
    for (const auto& c : cases) {
        std::vector<Attr> attributes{{"Expression", Q(c.expression)}};
        if (c.onSteel) {
            attributes.push_back({"ClassID", "Material"});
            attributes.push_back({"ObjectID", Key(steel)});
        }
        const Reply r = Read(QStringLiteral("EvaluateExpression"), attributes);
        EXPECT_EQ(r.code, 0) << c.expression << ": " << r.message.toStdString();
        EXPECT_EQ(Unnamed(r), c.values) << c.expression;
        EXPECT_EQ(r.response->objects()->count(), c.objects) << c.expression;
    }
    // Options reach the writer: with the properties bit the steel carries its property values.
    const Reply withProperties =
        Read(QStringLiteral("EvaluateExpression"),
             {{"ClassID", "Material"}, {"ObjectID", Key(steel)}, {"Options", "1"}, {"Expression", "self"}});
    ASSERT_EQ(withProperties.response->objects()->count(), 1);
    EXPECT_TRUE(
        withProperties.response->objects()->item(0)->attributes()->exists(QStringLiteral("Properties")));
}

TEST_F(Queries, AnExpressionThatFailsOrRunsPastTheLimitsAnswers1001AndNothingElse) {
    osys::ocl::Evaluator* ocl = Space().Evaluator();
    const osys::ocl::Limits before = ocl->limits();
    // Each level multiplies the collection by the number of materials: far past the bounds for a
    // client's text, which end it.
    QString runaway = QStringLiteral("Material.allInstances");
    for (int i = 0; i < 10; ++i)
        runaway = QStringLiteral("Material.allInstances->collect(%1)").arg(runaway);
    const QString tooLong =
        QStringLiteral("1") + QStringLiteral(" + 1").repeated(comocl::MaxExpressionLength / 4);
    const struct {
        QString expression;
        const char* label;
    } cases[] = {{Q("1 +"), "syntax error"},
                 {Q("noSuchMember"), "unknown member"},
                 {Q("name := 'x'"), "no operation changes data"},
                 {runaway, "past the limits"},
                 {tooLong, "too long"}};
    for (const auto& c : cases) {
        const Reply r = Read(QStringLiteral("EvaluateExpression"), {{"Expression", c.expression}});
        EXPECT_EQ(r.code, 1001) << c.label;
        if (c.expression.size() < 200) {
            EXPECT_EQ(r.message, Q("Ошибка OCL Expression \"%1\"").arg(c.expression)) << c.label;
        }
        EXPECT_EQ(r.response->objects()->count(), 0) << c.label;
        EXPECT_TRUE(Unnamed(r).isEmpty()) << c.label;
        EXPECT_EQ(ocl->limits().maxSteps, before.maxSteps) << c.label << ": the program's bounds come back";
        EXPECT_EQ(ocl->limits().maxItems, before.maxItems) << c.label;
    }
    EXPECT_EQ(Read(QStringLiteral("EvaluateExpression"), {}).code, 3);
}

TEST_F(Queries, GroupVodudorudFollowsItsOptionBits) {
    auto* metals = Find<TMaterialGroup>(Q("Металлы"));
    const auto outline = [&](int options) {
        const Reply r = Read(
            QStringLiteral("GroupVodudorud"),
            {{"ClassID", "MaterialGroup"}, {"ObjectID", Key(metals)}, {"Options", QString::number(options)}});
        EXPECT_EQ(r.code, 0) << options << ": " << r.message.toStdString();
        return r.outline().join('\n');
    };
    const QString all = outline(0);
    // Every part, every usable sortament of a material with its typo-sizes and instances, no documents.
    EXPECT_TRUE(all.contains(Q("MaterialGroup: Металлы\n  MaterialGroup: Стали\n    Material: Сталь 20\n"
                               "      Sortament: Круг горячекатаный\n        TypoSizeValue: 20\n"
                               "          SortamentEx: Круг 20")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(Q("        TypoSizeValue: 25\n          SortamentEx: Круг 25")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(Q("    Material: бронза БрАЖ9-4"))) << all.toStdString();
    EXPECT_FALSE(all.contains(Q("GOST"))) << all.toStdString();
    // The instance of Ст3 shares the typo-size, and is listed under its own material only.
    EXPECT_TRUE(
        all.contains(Q("    Material: Ст3\n      Sortament: Круг горячекатаный\n        TypoSizeValue: 20\n"
                       "          SortamentEx: Круг 20 / Ст3")))
        << all.toStdString();
    EXPECT_EQ(all.count(Q("Круг 20 / Ст3")), 1);

    const struct {
        int options;
        const char* present;
        const char* absent;
    } bits[] = {
        {1, "    Material: Сталь 20", "Sortament:"},
        {4, "      GOST_Mat: ГОСТ 1050-2013", "GOST_SORT"},
        {8, "        GOST_SORT: ГОСТ 2590-2006", "GOST_Mat"},
        {16, "          SortamentEx: Круг 20 / Ст3\n            GOST_TU: ОСТ 1 92020-82", "GOST_Mat"},
        {255, "      GOST_Mat: ГОСТ 1050-2013", "Sortament:"},
    };
    for (const auto& b : bits) {
        const QString text = outline(b.options);
        EXPECT_TRUE(text.contains(Q(b.present))) << b.options << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(Q(b.absent))) << b.options << "\n" << text.toStdString();
    }
    // Bit 2 keeps only the parts allowed for use.
    const QString allowed = outline(2);
    EXPECT_TRUE(allowed.contains(Q("Material: Сталь 20"))) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains(Q("бронза"))) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains(Q("ст10"))) << allowed.toStdString();
    EXPECT_EQ(
        Read(QStringLiteral("GroupVodudorud"), {{"ClassID", "Material"}, {"ObjectID", Key(metals)}}).code,
        109);
}

TEST_F(Queries, SubstitutesOfAMaterialAndOfAnInstance) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    const Reply materials =
        Read(QStringLiteral("Substitutes"), {{"ClassID", "Material"}, {"ObjectID", Key(steel)}});
    ASSERT_EQ(materials.code, 0) << materials.message.toStdString();
    const QStringList lines = materials.outline(true);
    ASSERT_EQ(materials.response->objects()->count(), 2) << lines.join('\n').toStdString();
    // Ordered by the substitute's name ignoring case; each with the link's description and the
    // substitute's default location.
    EXPECT_TRUE(lines.at(0).startsWith(Q("Material: ст10"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(materials.response->objects()
                    ->item(1)
                    ->attribute(QStringLiteral("Description"))
                    ->value()
                    .startsWith(Q("Замена допускается")));
    for (int i = 0; i < 2; ++i) {
        const auto o = materials.response->objects()->item(i);
        EXPECT_TRUE(o->attributes()->exists(QStringLiteral("Description")));
        EXPECT_FALSE(o->attribute(QStringLiteral("Location"))->value().isEmpty());
    }

    // An instance: the other instances of its link and typo-size first (none here), then those of
    // the substitutes in its sortament and typo-size, each under its material.
    TSortamentEx* round20 = InstanceStartingWith(Q("Круг 20 ГОСТ"));
    ASSERT_NE(round20, nullptr);
    const Reply instances =
        Read(QStringLiteral("Substitutes"), {{"ClassID", "SortamentEx"}, {"ObjectID", Key(round20)}});
    ASSERT_EQ(instances.code, 0) << instances.message.toStdString();
    const QStringList found = instances.outline(true);
    ASSERT_EQ(instances.response->objects()->count(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(found.at(0).startsWith(Q("Material: Ст3"))) << found.join('\n').toStdString();
    const auto y = instances.response->objects()->item(0)->objects()->item(
        instances.response->objects()->item(0)->objects()->count() - 1);
    EXPECT_EQ(y->classId(), Q("SortamentEx"));
    EXPECT_EQ(y->displayName(), Q("Круг 20 / Ст3"));
    EXPECT_EQ(y->attribute(QStringLiteral("Code"))->value(), Q("ST3-20"));
    EXPECT_EQ(y->attribute(QStringLiteral("Status"))->value(), Q("0"));
    EXPECT_FALSE(y->attribute(QStringLiteral("Location"))->value().isEmpty());

    // The instance of a material without substitutes: only the other instance of its pair and size.
    TSortamentEx* st3 = InstanceStartingWith(Q("Круг 20 / Ст3"));
    ASSERT_NE(st3, nullptr);
    const Reply alone =
        Read(QStringLiteral("Substitutes"), {{"ClassID", "SortamentEx"}, {"ObjectID", Key(st3)}});
    EXPECT_EQ(alone.response->objects()->count(), 0) << alone.outline(true).join('\n').toStdString();

    EXPECT_EQ(Read(QStringLiteral("Substitutes"), {{"ClassID", "Sortament"}, {"ObjectID", Key(steel)}}).code,
              109);
}

// A document the user's wizard made and gave to a material, the wizard still open: the file holds neither
// the document nor the material's link to it, so the requests that write the materials they list with
// their documents name neither the document's key nor its name (the material's caption shows it): they are
// refused as busy and write nothing. The wizard cancelled, they answer as before.
TEST_F(Queries, ADocumentNotSavedYetIsNamedInNoReply) {
    auto* metals = Find<TMaterialGroup>(Q("Металлы"));
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    auto* st3 = Find<TMaterial>(Q("Ст3"));
    ASSERT_EQ(st3->GetGost_Mat(), nullptr);
    const struct {
        const char* label;
        const char* topic;
        std::vector<Attr> attributes;
    } cases[] = {
        {"a group's materials with their documents",
         "GroupVodudorud",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", Key(metals)}, {"Options", "5"}}},
        {"the substitutes with their documents",
         "Substitutes",
         {{"ClassID", "Material"}, {"ObjectID", Key(steel)}}},
    };
    std::vector<QStringList> before;
    for (const auto& c : cases)
        before.push_back(Read(QString::fromUtf8(c.topic), c.attributes).outline(true));

    TUndoManager* undo = Space().UndoManager();
    undo->BeginChanges();
    auto* document = make<TGOST>();
    document->SetName(Q("Документ в мастере"));
    auto* proxy = make<TGOST_Mat>();
    proxy->SetGost(document);
    st3->SetGost_Mat(proxy);
    std::vector<std::pair<int, QStringList>> meanwhile;
    for (const auto& c : cases) {
        const Reply r = Run(QString::fromUtf8(c.topic), c.attributes);
        meanwhile.emplace_back(r.code, r.outline(true));
    }
    undo->CancelChanges();
    ASSERT_EQ(DirtyCount(), 0u);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_TRUE(before[i].join('|').contains(Q("Material: Ст3"))) << before[i].join('\n').toStdString();
        EXPECT_EQ(meanwhile[i].first, 1021);
        EXPECT_TRUE(meanwhile[i].second.isEmpty()) << meanwhile[i].second.join('\n').toStdString();
        EXPECT_EQ(Read(QString::fromUtf8(cases[i].topic), cases[i].attributes).outline(true), before[i]);
    }
}

// The user's wizards still open on what they made: a new pair of a saved material and a saved sortament, and
// a new instance of a saved pair in a saved typo-size no saved instance of that pair has. The file links
// none of them, so a group's reply lists neither the sortament under the material nor the typo-size under
// the pair, while the wizards are open or after they are cancelled: the reply is the one the file gives.
TEST_F(Queries, WhatIsReachedOnlyThroughUnsavedObjectsIsListedInNoReply) {
    auto* metals = Find<TMaterialGroup>(Q("Металлы"));
    auto* d16 = Find<TMaterial>(Q("Д16"));
    auto* st3 = Find<TMaterial>(Q("Ст3"));
    auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
    ASSERT_EQ(SortamentMaterialOf(bar, d16), nullptr);
    TSortamentMaterial* st3Bar = SortamentMaterialOf(bar, st3);
    ASSERT_NE(st3Bar, nullptr);
    TSortamentEx* round25 = InstanceStartingWith(Q("Круг 25"));
    ASSERT_NE(round25, nullptr);
    const std::vector<Attr> group = {
        {"ClassID", "MaterialGroup"}, {"ObjectID", Key(metals)}, {"Options", "0"}};
    const Reply before = Read(QStringLiteral("GroupVodudorud"), group);
    ASSERT_EQ(before.code, 0) << before.message.toStdString();
    const QString file = before.outline().join('\n');
    ASSERT_TRUE(file.contains(Q("    Material: Д16\n"))) << file.toStdString();
    ASSERT_TRUE(
        file.contains(Q("    Material: Ст3\n      Sortament: Круг горячекатаный\n        TypoSizeValue: 20\n"
                        "          SortamentEx: Круг 20 / Ст3")))
        << file.toStdString();

    TUndoManager* undo = Space().UndoManager();
    undo->BeginChanges();
    bar->GetMaterial().Add(d16);
    TSortamentMaterial* pair = SortamentMaterialOf(bar, d16);
    ASSERT_NE(pair, nullptr);
    ASSERT_TRUE(pair->isNew());
    auto* instance = make<TSortamentEx>();
    instance->SetSortamentMaterial(st3Bar);
    instance->SetTypoSizeValue(round25->GetTypoSizeValue());
    instance->SetName(Q("Круг 25 / Ст3"));
    const Reply meanwhile = Run(QStringLiteral("GroupVodudorud"), group);
    undo->CancelChanges();
    ASSERT_EQ(DirtyCount(), 0u);

    EXPECT_EQ(meanwhile.code, 0) << meanwhile.message.toStdString();
    EXPECT_EQ(meanwhile.outline().join('\n'), file);
    EXPECT_EQ(Read(QStringLiteral("GroupVodudorud"), group).outline().join('\n'), file);
}

TEST_F(Queries, CategoriesOfAnObjectInTheirOrder) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    const Reply r =
        Read(QStringLiteral("GetAdmCategoriesByObject"), {{"ClassID", "Material"}, {"ObjectID", Key(steel)}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    QStringList names;
    for (int i = 0; i < r.response->objects()->count(); ++i) {
        EXPECT_EQ(r.response->objects()->item(i)->classId(), Q("AdmCategory"));
        names << r.response->objects()->item(i)->displayName();
    }
    EXPECT_EQ(names, QStringList({Q("Ответственные"), Q("Для сварки")}));
    const Reply none = Read(QStringLiteral("GetAdmCategoriesByObject"),
                            {{"ClassID", "Material"}, {"ObjectID", Key(Find<TMaterial>(Q("Д16")))}});
    EXPECT_EQ(none.response->objects()->count(), 0);
    EXPECT_EQ(Read(QStringLiteral("GetAdmCategoriesByObject"),
                   {{"ClassID", "MaterialGroup"}, {"ObjectID", Key(steel)}})
                  .code,
              109);
}

} // namespace
