// The sortament requests: the sortaments of a material, the typo-sizes of a pair with their instances,
// the instances of one typo-size, attaching a document on specifications, the defining sizes, the
// instance's picture as a BMP in MIME Base64, and the definitions of a document's designation pattern.
#include "Client/automation/ComRequestSortaments.h"
#include "Client/automation/ComRequestTools.h"
#include "RequestsFixture.h"

#include <QBuffer>
#include <QImage>

using namespace requeststest;

namespace {

// Sends the sortament requests to a prepared catalogue and compares error codes, messages and
// response contents with what the catalogue holds. The suite setup runs once and adds what the
// expected numbers rest on: two instances of typo-size 20, a document with a known designation
// pattern and an instance without a pair. A test looks up its objects by name, turns their ids
// into request keys with Key and goes through the fixture's Run or ExpectRefused. The attaching
// test writes to the catalogue and saves.
class SortamentRequests : public Requests {
protected:
    // The additions are made in the callback given to OpenCatalogue. A failing ASSERT in it
    // returns from the callback alone and leaves the later additions unmade.
    static void SetUpTestSuite() {
        OpenCatalogue(QStringLiteral("requests_sortaments"), [](TObjectSpace&) {
            auto* steel = Find<TMaterial>(Q("Сталь 20"));
            auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
            TSortamentMaterial* pair = SortamentMaterialOf(bar, steel);
            ASSERT_NE(pair, nullptr);
            // A second instance of the pair shares the typo-size 20.
            TSortamentEx* first = InstanceStartingWith(Q("Круг 20"));
            ASSERT_NE(first, nullptr);
            auto* second = make<TSortamentEx>();
            second->SetSortamentMaterial(pair);
            second->SetTypoSizeValue(first->GetTypoSizeValue());
            // The name starts with the same words as the first instance's, so the listing test can
            // check both entries by one prefix without relying on their order.
            second->SetName(Q("Круг 20 калиброванный"));
            // The pair's document draws one field, a literal, and names the diameter in another.
            auto* tu = Find<TGOST_TU>(Q("ОСТ 1 92020-82"));
            ASSERT_NE(tu, nullptr);
            pair->SetGost_TU(tu);
            TDesignationPattern* pattern = tu->GetDesignationPattern();
            ASSERT_NE(pattern, nullptr);
            // Index 0 is deleted until the list reports empty, so the loop depends on the list
            // following each deletion. With old fields left in, the definitions request could name
            // more than the diameter.
            for (TFieldDefList fields = pattern->GetFieldDef(); !fields.IsEmpty();)
                fields[0]->deleteObject();
            const auto field = [&](int type, const QString& expression, TPropDef* definition) {
                auto* f = make<TFieldDef>();
                // Counted before the field joins the pattern: the emptied pattern gives 0 to the
                // first field and 1 to the second, which keeps them in the order of the calls.
                const int position = pattern->GetFieldDef().Count();
                f->SetDesignationPattern(pattern);
                f->SetFieldType(type);
                f->SetExpression(expression);
                f->SetNativeNumb(position);
                f->SetNumb(position);
                if (definition)
                    f->SetPropDef(definition);
            };
            field(3, Q("ТУ"), nullptr);
            // The only field with a definition; the literal above passes null, so the definitions
            // request is expected to answer Диаметр alone.
            field(1, QString(), Find<TPropDef>(Q("Диаметр")));
            // An instance of no pair has no designation pattern, so no picture.
            make<TSortamentEx>()->SetName(Q("Экземпляр без пары"));
        });
    }
    // An object with id 15 gets the key P15. The attaching test uses P0 as a key that names no
    // document.
    static QString Key(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }
    // Keeps the response order, so comparing with a list checks the order as well. A response
    // without objects gives an empty list.
    static QStringList Names(const Reply& r) {
        QStringList names;
        for (int i = 0; i < r.response->objects()->count(); ++i)
            names << r.response->objects()->item(i)->attribute(QStringLiteral("Name"))->value();
        return names;
    }
};

TEST_F(SortamentRequests, SortamentsOfAMaterialWithAndWithoutInstances) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    // Круг has instances and stays under Ability 1, while Лист appears under 0 only. The value 2
    // is refused with 4 and must come with no objects.
    const struct {
        const char* ability;
        int code;
        QStringList names;
    } cases[] = {{"0", 0, {Q("Круг горячекатаный"), Q("Лист горячекатаный")}},
                 {"1", 0, {Q("Круг горячекатаный")}},
                 {"2", 4, {}}};
    for (const auto& c : cases) {
        const Reply r = Run(QStringLiteral("Sortaments"),
                            {{"ClassID", "Material"}, {"ObjectID", Key(steel)}, {"Ability", c.ability}});
        EXPECT_EQ(r.code, c.code) << c.ability << ": " << r.message.toStdString();
        EXPECT_EQ(Names(r), c.names) << c.ability;
    }
    // Leaving Ability out is a different error from giving a wrong value: 3 instead of 4.
    EXPECT_EQ(Run(QStringLiteral("Sortaments"), {{"ClassID", "Material"}, {"ObjectID", Key(steel)}}).code, 3);
}

TEST_F(SortamentRequests, SortamentMaterialListsEachTypoSizeOnceWithItsInstances) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    auto* bronze = Find<TMaterial>(Q("бронза БрАЖ9-4"));
    auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
    const Reply r = Run(QStringLiteral("SortamentMaterial"),
                        {{"Material.ObjectID", Key(steel)}, {"Sortament.ObjectID", Key(bar)}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    const auto sizes = r.response->attributes();
    // The nested reply is flattened to text lines, a size as name=value and its entries indented
    // by two blanks below it, so one list shows both grouping and order.
    QStringList lines;
    for (int i = 0; i < sizes->count(); ++i) {
        const auto size = sizes->item(i);
        lines << size->name() + QLatin1Char('=') + size->value();
        for (int j = 0; j < size->attributes()->count(); ++j) {
            const auto entry = size->attributes()->item(j);
            lines << QStringLiteral("  ") + entry->name() + QLatin1Char(' ') +
                         entry->attributes()->find(QStringLiteral("Designation"))->value();
            EXPECT_FALSE(entry->attributes()->find(QStringLiteral("ObjectID"))->value().isEmpty());
        }
    }
    // Five lines are size 20 with its two instances and size 25 with its one. The check is an
    // ASSERT because the at() calls below need these indexes.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), Q("20="));
    EXPECT_TRUE(lines.at(1).startsWith(Q("  SortamentExs Круг 20"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(Q("  SortamentExs Круг 20"))) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(3), Q("25="));

    // A material for which the sortament has nothing to list answers code 0 and no sizes; leaving
    // the sortament's key out is refused with 3.
    const Reply none = Run(QStringLiteral("SortamentMaterial"),
                           {{"Material.ObjectID", Key(bronze)}, {"Sortament.ObjectID", Key(bar)}});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.response->attributes()->count(), 0);
    EXPECT_EQ(Run(QStringLiteral("SortamentMaterial"), {{"Material.ObjectID", Key(steel)}}).code, 3);
}

TEST_F(SortamentRequests, SizeInfoAnswersTheInstancesOfOneTypoSize) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    auto* bronze = Find<TMaterial>(Q("бронза БрАЖ9-4"));
    auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
    // A null material means the request carries no material key. Size 20 then gives both
    // instances, the steel keeps both, and bronze narrows them to none without an error. Size 99
    // is refused with 1006, which must come with no objects.
    const struct {
        const char* size;
        osys::Object* material;
        int code;
        int count;
    } cases[] = {{"20", nullptr, 0, 2},
                 {"20", steel, 0, 2},
                 {"20", bronze, 0, 0},
                 {"25", nullptr, 0, 1},
                 {"99", nullptr, 1006, 0}};
    for (const auto& c : cases) {
        std::vector<Attr> attributes{{"Sortament.ObjectID", Key(bar)}, {"TypoSizeValue", c.size}};
        if (c.material)
            attributes.push_back({"Material.ObjectID", Key(c.material)});
        const Reply r = Run(QStringLiteral("SizeInfo"), attributes);
        EXPECT_EQ(r.code, c.code) << c.size << ": " << r.message.toStdString();
        EXPECT_EQ(r.response->objects()->count(), c.count) << c.size;
        if (c.code == 1006) {
            EXPECT_EQ(r.message, Q("Не определен типоразмер."));
        }
        for (int i = 0; i < r.response->objects()->count(); ++i)
            EXPECT_EQ(r.response->objects()->item(i)->classId(), Q("SortamentEx"));
    }
}

// Undoes the transport step by step: the lines are checked, the breaks removed, the Base64 decoded
// and the bytes loaded as a BMP.
TEST_F(SortamentRequests, ABitmapOfAnInstanceDecodesToABmp) {
    TSortamentEx* instance = InstanceStartingWith(Q("Круг 25"));
    ASSERT_NE(instance, nullptr);
    const Reply r = Run(QStringLiteral("GetSortamentExBitMap"), {{"ObjectID", Key(instance)}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    const QString text = r.attribute(QStringLiteral("BitmapString"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2) << "a picture is more than 76 characters";
    for (int i = 0; i < lines.size(); ++i) {
        // Compares two conditions: a line before the last must have exactly 76 characters and the
        // last must not. A text that filled its last line exactly would fail here.
        EXPECT_EQ(lines[i].size() == 76, i + 1 < lines.size()) << "line " << i;
        EXPECT_FALSE(lines[i].contains(QLatin1Char('\n')));
    }
    const QByteArray bmp = QByteArray::fromBase64(QString(text).remove(QStringLiteral("\r\n")).toLatin1());
    EXPECT_TRUE(bmp.startsWith("BM"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
    EXPECT_GT(image.width(), 0);
    EXPECT_EQ(instance->Font, nullptr) << "the request's font is not kept";

    // The MIME form: 57 bytes fill one line exactly; one more starts a second.
    EXPECT_EQ(MimeBase64(QByteArray(57, 'x')).size(), 76);
    // Base64 makes 4 characters of 3 bytes, so 57 bytes give 57 / 3 * 4 = 76. As 57 is a multiple
    // of 3, the first part has no padding and the 58th byte can be encoded apart.
    EXPECT_EQ(MimeBase64(QByteArray(58, 'x')), QString::fromLatin1(QByteArray(57, 'x').toBase64()) +
                                                   QStringLiteral("\r\n") +
                                                   QString::fromLatin1(QByteArray(1, 'x').toBase64()));
}

TEST_F(SortamentRequests, AnInstanceWithoutAPictureAnswers113AndWritesNoBitmap) {
    TSortamentEx* lone = InstanceStartingWith(Q("Экземпляр без пары"));
    ASSERT_NE(lone, nullptr);
    // Settles the reason for the refusal first: with no pattern derived there is nothing to draw,
    // which the message reports as no picture.
    ASSERT_EQ(lone->GetDerivedDesignationPattern(), nullptr);
    const Reply r = ExpectRefused(QStringLiteral("GetSortamentExBitMap"), {{"ObjectID", Key(lone)}}, 113,
                                  Q("Ошибка при выгрузке Bitmap.\"no picture\""), "no pattern");
    EXPECT_FALSE(r.has(QStringLiteral("BitmapString")));
    EXPECT_EQ(lone->Font, nullptr) << "the request's font is not kept after a failure either";
}

TEST_F(SortamentRequests, DefiningSizesAndThePatternsDefinitions) {
    auto* bar = Find<TSortament>(Q("Круг горячекатаный"));
    const Reply sizes =
        Run(QStringLiteral("SortamentProperty"), {{"ClassID", "Sortament"}, {"ObjectID", Key(bar)}});
    EXPECT_EQ(sizes.code, 0) << sizes.message.toStdString();
    EXPECT_EQ(sizes.response->objects()->count(), int(bar->GetPropDef().Count()));

    auto* tu = Find<TGOST_TU>(Q("ОСТ 1 92020-82"));
    const Reply definitions =
        Run(QStringLiteral("GetGostTU_DP_PropDefs"), {{"ClassID", "GOST_TU"}, {"ObjectID", Key(tu)}});
    EXPECT_EQ(definitions.code, 0) << definitions.message.toStdString();
    EXPECT_EQ(Names(definitions), QStringList({Q("Диаметр")}));
    EXPECT_EQ(
        Run(QStringLiteral("GetGostTU_DP_PropDefs"), {{"ClassID", "Sortament"}, {"ObjectID", Key(bar)}}).code,
        109);
}

TEST_F(SortamentRequests, AttachingADocumentCreatesTheMissingPairAndSaves) {
    auto* bronze = Find<TMaterial>(Q("бронза БрАЖ9-4"));
    auto* bar = Find<TSortament>(Q("Пруток калиброванный"));
    auto* tu = Find<TGOST_TU>(Q("ОСТ 1 92020-82"));
    ASSERT_NE(tu, nullptr);
    // Baseline for the save check: a changed digest with a dirty count of 0 afterwards shows that
    // the new pair was stored and not left pending.
    const QByteArray before = Digest();
    const Reply r = Run(QStringLiteral("SetSortamentMaterialGostTU"), {{"Material.ObjectID", Key(bronze)},
                                                                       {"Sortament.ObjectID", Key(bar)},
                                                                       {"Gost_TU.ObjectID", Key(tu)}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    TSortamentMaterial* pair = nullptr;
    for (TSortamentMaterial* l : bar->GetSortamentMaterial())
        if (l->GetMaterial() == bronze)
            pair = l;
    ASSERT_NE(pair, nullptr) << "the pair is made";
    EXPECT_EQ(pair->GetGost_TU(), tu);
    EXPECT_NE(Digest(), before) << "saved";
    EXPECT_EQ(DirtyCount(), 0u);

    // An existing pair keeps its instances, whose designations are rebuilt.
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    auto* round = Find<TSortament>(Q("Круг горячекатаный"));
    auto* other = Find<TGOST_TU>(Q("ОСТ 1 90173-75"));
    const Reply again = Run(QStringLiteral("SetSortamentMaterialGostTU"), {{"Material.ObjectID", Key(steel)},
                                                                           {"Sortament.ObjectID", Key(round)},
                                                                           {"Gost_TU.ObjectID", Key(other)}});
    EXPECT_EQ(again.code, 0) << again.message.toStdString();
    EXPECT_EQ(DirtyCount(), 0u);
    ExpectRefused(
        QStringLiteral("SetSortamentMaterialGostTU"),
        {{"Material.ObjectID", Key(steel)}, {"Sortament.ObjectID", Key(round)}, {"Gost_TU.ObjectID", "P0"}},
        2, {}, "unknown document");
}

} // namespace
