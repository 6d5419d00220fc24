// The code classes generated from the object system's test model: typed accessors and lists, the
// routing of code-derived members, and the checks that code and model agree.
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/model/ModelLoader.h"
#include "testsupport/objectsystem/TestModel.h"
#include "testsupport/objectsystem/generated/TestModelClasses.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace osys;
using namespace osys::test::code;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

QByteArray testModelJson() {
    QFile f(osys::test::testModelPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test model with one piece of its text replaced.
std::shared_ptr<const Model> editedModel(const char* from, const char* to) {
    QByteArray json = testModelJson();
    const qsizetype at = json.indexOf(from);
    if (at < 0)
        throw std::invalid_argument(from);
    json.replace(at, qsizetype(qstrlen(from)), to);
    return ModelLoader::loadJson(json, "edited");
}

class Generated : public ::testing::Test {
protected:
    void SetUp() override {
        space = std::make_unique<ObjectSpace>(osys::test::testModel(), TestModelClassesCodeClasses());
    }
    template <class T> T* make() { return static_cast<T*>(space->create(QString::fromUtf8(T::ClassName))); }
    std::unique_ptr<ObjectSpace> space;
};

// Whether T has a setter of the member that takes the argument.
#define SETTER_CONCEPT(Name, Member, argument)                                                               \
    template <class T>                                                                                       \
    concept Name = requires(T & t) {                                                                         \
        t.Set##Member(argument);                                                                             \
    };
SETTER_CONCEPT(SetsDisplayName, DisplayName, QString())
SETTER_CONCEPT(SetsPath, Path, QString())
SETTER_CONCEPT(SetsMassText, MassText, QString())
SETTER_CONCEPT(SetsLocked, Locked, true)
SETTER_CONCEPT(SetsHidden, Hidden, true)
SETTER_CONCEPT(SetsChecked, Checked, true)
SETTER_CONCEPT(SetsParts, Parts, nullptr)
SETTER_CONCEPT(SetsSortament, Sortament, nullptr)
SETTER_CONCEPT(SetsPartOf, PartOf, nullptr)

TEST(GeneratedCode, SettersOnlyWhereTheMemberCanBeAssigned) {
    static_assert(!SetsDisplayName<TNamed>);           // OCL-derived
    static_assert(!SetsPath<TTreeElement>);            // code-derived
    static_assert(SetsMassText<TInstance>);            // code-derived with write-back
    static_assert(!SetsLocked<TNamed>);                // read-only flag
    static_assert(SetsHidden<TNamed>);                 // flag
    static_assert(SetsChecked<TNamed>);                // held
    static_assert(!SetsParts<TTreeNode>);              // multi-link
    static_assert(!SetsSortament<TSortamentMaterial>); // end of a link object
    static_assert(SetsPartOf<TMaterial>);              // single link
    // Member numbers and class order as the model has them.
    EXPECT_EQ(TMaterial::M_density, osys::test::memberNo("Material.density"));
    EXPECT_EQ(TInstance::M_massText, osys::test::memberNo("Instance.massText"));
    EXPECT_EQ(TSortament::M_material, osys::test::memberNo("Sortament.material"));
    EXPECT_EQ(TSortament::M_SortamentMaterial, TSortament::M_material + 1);
}

// Per member kind: what the setter writes the getter reads back and the object holds under the
// member's number.
TEST_F(Generated, GetterAndSetterRoundTripPerMemberKind) {
    auto* m = make<TMaterial>();
    auto* card = make<TCard>();
    auto* d = make<TDescription>();
    auto* g = make<TGroup>();
    const QDateTime when(QDate(2024, 5, 17), QTime(8, 30));
    const struct {
        const char* kind;
        std::function<void()> set;
        std::function<bool()> readsBack;
        std::function<bool()> stored;
    } rows[] = {
        {"String", [&] { m->SetName("Сталь 20"); }, [&] { return m->GetName() == "Сталь 20"; },
         [&] { return m->getString(TMaterial::M_name) == "Сталь 20"; }},
        {"Integer", [&] { card->SetNumber(-7); }, [&] { return card->GetNumber() == -7; },
         [&] { return card->getInteger(TCard::M_number) == -7; }},
        {"Boolean", [&] { m->SetApproved(true); }, [&] { return m->GetApproved(); },
         [&] { return m->getBoolean(TMaterial::M_approved); }},
        {"Double", [&] { m->SetDensity(7.85); }, [&] { return m->GetDensity() == 7.85; },
         [&] { return m->getDouble(TMaterial::M_density) == 7.85; }},
        {"Blob", [&] { d->SetText(QByteArray("\0\1rtf", 5)); },
         [&] { return d->GetText() == QByteArray("\0\1rtf", 5); },
         [&] { return d->getBlob(TDescription::M_text).size() == 5; }},
        {"DateTime", [&] { m->SetCertified(when); }, [&] { return m->GetCertified() == when; },
         [&] { return m->getDateTime(TMaterial::M_certified) == when; }},
        {"flag", [&] { m->SetHidden(true); }, [&] { return m->GetHidden(); },
         [&] { return (m->GetOptions() & 1) != 0; }},
        {"held", [&] { m->SetChecked(true); }, [&] { return m->GetChecked(); },
         [&] { return m->getBoolean(TMaterial::M_checked); }},
        {"single link", [&] { card->SetMaterial(m); }, [&] { return card->GetMaterial() == m; },
         [&] { return m->GetCard() == card; }},
        {"multi-link", [&] { m->SetPartOf(g); }, [&] { return g->GetParts().GetItem(0) == m; },
         [&] { return g->list(TGroup::M_parts).contains(m); }},
    };
    for (const auto& r : rows) {
        r.set();
        EXPECT_TRUE(r.readsBack()) << r.kind;
        EXPECT_TRUE(r.stored()) << r.kind;
    }
    card->SetMaterial(nullptr);
    EXPECT_EQ(card->GetMaterial(), nullptr) << "an empty link gives none";
}

// The fragment of TNamed declares SetCode and completeCreate: the operation replaces the setter of
// `code` in TNamed and its subclasses, and the override runs for new objects.
TEST_F(Generated, HandWrittenDeclarationsJoinTheClass) {
    auto* m = make<TMaterial>();
    EXPECT_TRUE(m->GetShown());
    m->SetCode("  20Х13 ");
    EXPECT_EQ(m->GetCode(), "20Х13");
    m->setString(TMaterial::M_code, " x ");
    EXPECT_EQ(m->GetCode(), " x ") << "the member is still reached through its number";
}

TEST_F(Generated, TypedListsOfTheirOwnAndOfMembers) {
    auto* a = make<TMaterial>();
    auto* b = make<TMaterial>();
    TMaterialList own(*space);
    own.Add(a);
    own.Add(nullptr);
    own.Insert(0, nullptr);
    EXPECT_EQ(own.Count(), 1) << "no object adds nothing";
    EXPECT_EQ(own.IndexOf(b), -1);
    own.Insert(0, b);
    EXPECT_EQ(own.GetItem(0), b);
    own.SetItem(0, a); // already at 1: it moves here
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(own[0], a);

    // A view of a member's list changes the member, both ends kept in step.
    auto* config = make<TConfig>();
    TMaterialList favourites = config->GetFavourites();
    favourites.Add(a);
    favourites.Add(nullptr);
    favourites.Insert(0, nullptr);
    TMaterial* created = favourites.AddNew();
    ASSERT_EQ(config->GetFavourites().Count(), 2);
    EXPECT_EQ(&created->space(), space.get());
    EXPECT_TRUE(created->GetInFavourites().Includes(config));
    favourites.SetItem(0, b);
    QList<TMaterial*> seen;
    for (TMaterial* m : config->GetFavourites())
        seen << m;
    EXPECT_EQ(seen, QList<TMaterial*>({b, created}));
    EXPECT_FALSE(a->GetInFavourites().Includes(config));

    // AddNew of a composite role gives the part to the owner.
    auto* pair = make<TSortamentMaterial>();
    TInstance* part = pair->GetInstances().AddNew();
    EXPECT_EQ(part->GetSortamentMaterial(), pair);

    // The list of a derived member is read-only.
    auto* g = make<TGroup>();
    a->SetPartOf(g);
    try {
        g->GetAllMembers().Add(b);
        ADD_FAILURE() << "a derived list changed";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotMutable);
    }
    EXPECT_EQ(g->GetAllMembers().Count(), 1);
}

// Code-derived members reach the hand-written bodies; a class without code members of its own
// answers with its base's body.
TEST_F(Generated, DerivedMembersReachTheirBodies) {
    auto* top = make<TGroup>();
    top->SetName("top");
    auto* sub = make<TGroup>();
    sub->SetName("sub");
    sub->SetPartOf(top);
    auto* m = make<TMaterial>();
    m->SetName("m");
    m->SetPartOf(sub);
    EXPECT_EQ(m->GetPath(), "top\\sub\\m"); // TTreeElement's body for a TMaterial
    EXPECT_EQ(top->GetAllMembers().Count(), 2);
    sub->SetName("SUB");
    EXPECT_EQ(m->GetPath(), "top\\SUB\\m");

    auto* i = make<TInstance>();
    i->SetMassText(" 2.5 ");
    EXPECT_EQ(i->GetMass(), 2.5);
    EXPECT_EQ(i->GetMassText(), "2.5");
    i->SetMassText("");
    EXPECT_TRUE(i->isNull(TInstance::M_mass));
}

// Where model and code disagree, the check at registration records the texts of the generated
// layer; the space still opens.
TEST(GeneratedCodeCheck, ModelDifferencesAreRecorded) {
    const auto code = TestModelClassesCodeClasses();
    EXPECT_TRUE(code->check(*osys::test::testModel()).isEmpty());
    const int density = osys::test::memberNo("Material.density");
    const struct {
        const char* what;
        const char* from;
        const char* to;
        QString expected;
    } rows[] = {
        {"two members swapped",
         R"({ "name": "density", "type": "Double", "allowNull": true },
        { "name": "approved", "type": "Boolean", "allowNull": true },)",
         R"({ "name": "approved", "type": "Boolean", "allowNull": true },
        { "name": "density", "type": "Double", "allowNull": true },)",
         QString(
             "Member indexes in generated code is out of sync with model (TMaterial.density has %1 in code "
             "and %2 in model")
             .arg(density)
             .arg(density + 1)},
        {"a member renamed", R"("name": "density")", R"("name": "weight")",
         "Class TMaterial has no member density. (Generated code might be out of sync with model)"},
        {"a type changed", R"("name": "number", "type": "Integer")", R"("name": "number", "type": "String")",
         "Invalid member type for TCard.number. Expected Integer, was String (Generated code might be out of "
         "sync with model)"},
        {"a link's target changed", R"({ "role": "card", "on": "Material")",
         R"({ "role": "card", "on": "Sortament")",
         "Invalid member type for TCard.material. Expected TMaterial, was TSortament (Generated code might "
         "be "
         "out of sync with model)"},
        {"a class more", R"("name": "Card", "base": "Root",)",
         R"("name": "Extra", "base": "Root" }, { "name": "Card", "base": "Root",)",
         "Generated code for Extra not registered with framework, ensure that it is included in project"},
    };
    for (const auto& r : rows) {
        const auto model = editedModel(r.from, r.to);
        const ObjectSpace space(model, code);
        const QStringList& errors = space.codeErrors();
        EXPECT_TRUE(errors.contains(r.expected)) << r.what << ":\n" << str(errors.join('\n'));
        EXPECT_TRUE(
            errors.contains(QString("Generated CRC differs from Model CRC (expected %1, found %2). Please "
                                    "regenerate code.")
                                .arg(model->checksum(), osys::test::testModel()->checksum())))
            << r.what;
    }
}

// A link the getter cannot give as the promised class (here a model whose Card.material leads to
// Sortament, read from the store) raises the singlelink error instead of handing out a wrong object.
TEST(GeneratedCodeCheck, SingleLinkOfTheWrongClassRaises) {
    const auto model =
        editedModel(R"({ "role": "card", "on": "Material")", R"({ "role": "card", "on": "Sortament")");
    ObjectSpace space(model, TestModelClassesCodeClasses());
    auto* card = static_cast<TCard*>(space.create("Card"));
    EXPECT_EQ(card->GetMaterial(), nullptr);
    Object* sortament = space.create("Sortament");
    StoreAccess::loadLink(card, TCard::M_material, sortament);
    try {
        card->GetMaterial();
        ADD_FAILURE() << "no error";
    } catch (const SingleLinkError& e) {
        EXPECT_EQ(e.message(),
                  "Object of singlelink (TCard.material) is of wrong type (is TSortament, should be "
                  "TMaterial)");
    }
    EXPECT_EQ(card->link(TCard::M_material), sortament) << "the link is left as it is";
}

// A code-derived member marked pending has no routing yet: reading it names class and member.
TEST(GeneratedCodeCheck, PendingCodeMemberRaisesOnRead) {
    const auto model =
        editedModel(R"("derived": { "kind": "code", "subscribes": ["mass"], "reverse": true })",
                    R"("derived": { "kind": "code", "pending": true, "reverse": true })");
    EXPECT_TRUE(model->findClass("Instance")->findMember("massText")->derivation.pending);
    ObjectSpace space(model);
    Object* i = space.create("Instance");
    try {
        i->value(i->findMember("massText")->index);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NoDerivation);
        EXPECT_EQ(e.message(), "Instance.massText is derived by code not written yet");
    }
}

} // namespace
