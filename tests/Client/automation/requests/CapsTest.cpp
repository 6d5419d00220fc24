// The caps on what a caller may hand to the requests: lists of child attributes and descriptions too
// large for the catalogue's rich text. A request past a cap answers 4 and leaves everything as it was.
#include "Client/automation/ComRequestObjectNew.h"
#include "RequestsFixture.h"
#include "platform/richtext/Rtf.h"

using namespace requeststest;

namespace {

const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kMetals = QStringLiteral("V1A6C0E2B5D7F4C1A9E3B8D2F6A4C7E10");
const QString kRolled = QStringLiteral("V9655C7317F4711BF87ABEC594AB63D08");
const QString kGost2590Sort = QStringLiteral("V6A1C730E028CBFEB24F472539DC31385");
const QString kDiameter = QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C");
const QString kTu5228 = QStringLiteral("V93B81E504A6CB2D71F58DE40C2A67189");

// count children, each the pair (name, value).
std::vector<std::pair<QString, QString>> Children(int count, const QString& name, const QString& value) {
    return std::vector<std::pair<QString, QString>>(size_t(count), {name, value});
}

class Caps : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_caps")); }

    static std::vector<Attr> Sortament(const QString& name, int sizes, int pairs) {
        return {{"ClassID", "Sortament"},
                {"Client", "0"},
                {"PartOf", kRolled},
                {"GOST", kGost2590Sort},
                {"Name", name},
                {"PropDef", "", Children(sizes, kDiameter, QString())},
                {"SortamentMaterial", "", Children(pairs, kSteel20, kTu5228)}};
    }
};

TEST_F(Caps, AListOfChildrenPastTheCapIsRefused) {
    const int cap = objectnew::MaxListed;
    ASSERT_EQ(cap, 1000);
    const std::vector<Attr> properties{{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"Action", "get"}};
    const auto filtered = [&](int count) {
        std::vector<Attr> all = properties;
        all.push_back({"Properties", "", Children(count, QStringLiteral("PropCode"), QStringLiteral("x"))});
        return all;
    };
    const struct {
        const char* label;
        QString topic;
        std::vector<Attr> attributes;
    } refusals[] = {
        {"a properties filter", QStringLiteral("Properties"), filtered(cap + 1)},
        {"the filter of the XML form", QStringLiteral("PropertiesAsXML"), filtered(cap + 1)},
        {"defining sizes", QStringLiteral("ObjectNew"), Sortament(Q("Круг лишний"), cap + 1, 1)},
        {"vodudorud of a sortament", QStringLiteral("ObjectNew"), Sortament(Q("Круг лишний"), 1, cap + 1)},
    };
    for (const auto& c : refusals) {
        const Reply r = ExpectRefused(c.topic, c.attributes, 4, {}, c.label);
        EXPECT_TRUE(r.message.contains(QString::number(cap + 1)))
            << c.label << ": " << r.message.toStdString();
        EXPECT_EQ(r.response->count(), 0) << c.label;
    }
    EXPECT_EQ(Find<TSortament>(Q("Круг лишний")), nullptr);

    // At the cap the lists are read: the filter names no property, the sortament takes the one size
    // and the one pair however often they are named.
    const Reply read = Run(QStringLiteral("Properties"), filtered(cap));
    EXPECT_EQ(read.code, 0) << read.message.toStdString();
    EXPECT_EQ(read.response->count(), 1);
    const Reply made = Run(QStringLiteral("ObjectNew"), Sortament(Q("Круг на пределе"), cap, cap));
    ASSERT_EQ(made.code, 0) << made.message.toStdString();
    auto* sortament = ByID<TSortament>(made.attribute(QStringLiteral("ObjectID")));
    ASSERT_NE(sortament, nullptr);
    EXPECT_EQ(sortament->GetPropDef().Count(), 1);
    EXPECT_EQ(sortament->GetSortamentMaterial().Count(), 1);
}

// The rich-text writer refuses a text whose form would pass its size cap; the description is the
// caller's, so the request answers 4 and builds nothing.
TEST_F(Caps, ADescriptionTheRichTextCannotHoldIsRefused) {
    // Characters outside the code page take eight bytes each in the rich text.
    const qsizetype length = richtext::kMaxBytes / 8 + 1024;
    const QString description(length, QChar(0x4E2D));
    const Reply r = ExpectRefused(QStringLiteral("ObjectNew"),
                                  {{"ClassID", "MaterialGroup"},
                                   {"Client", "0"},
                                   {"PartOf", kMetals},
                                   {"Name", Q("Огромная")},
                                   {"Description", description}},
                                  4, {}, "description");
    EXPECT_TRUE(r.message.contains(QStringLiteral("Description"))) << r.message.left(200).toStdString();
    EXPECT_LT(r.message.size(), 400) << "the message quotes only the start of the text";
    EXPECT_EQ(Find<TMaterialGroup>(Q("Огромная")), nullptr);

    // A description within the cap is stored as rich text.
    const Reply made = Run(QStringLiteral("ObjectNew"), {{"ClassID", "MaterialGroup"},
                                                         {"Client", "0"},
                                                         {"PartOf", kMetals},
                                                         {"Name", Q("Обычная")},
                                                         {"Description", QString(64, QChar(0x4E2D))}});
    ASSERT_EQ(made.code, 0) << made.message.toStdString();
    EXPECT_EQ(Find<TMaterialGroup>(Q("Обычная"))->GetDescriptionAsText(), QString(64, QChar(0x4E2D)));
}

} // namespace
