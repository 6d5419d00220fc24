// The requests on elements of an outside classifier (the test classification library): a node is
// deleted only when it holds nothing, and a leaf's property values go to its prototype.
#include "Client/automation/ComRequestDeleteObject.h"
#include "Client/automation/ComRequestProperties.h"
#include "Client/model/values/PropDefCommon.h"
#include "RequestsFixture.h"
#include "testsupport/catalogue/classifier/ClassifierContent.h"

using namespace requeststest;

namespace {

// Runs ObjectDelete and SetProperty against nodes and leaves of an outside classifier and checks
// both the replies and what is left in the object space. One ClassifierContent, created on first
// use, serves the whole suite: SetUpTestSuite builds it into the opened catalogue, the tests take
// their nodes and leaves from it, and TearDownTestSuite closes it ahead of the base teardown. The
// tests change this shared state, one by deleting a node and the other by storing a value, but
// they work on different objects.
testsupport::ClassifierContent& Content() {
    static testsupport::ClassifierContent content;
    return content;
}

const QString kMeterMass = QStringLiteral("V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76");

class RequestClassification : public Requests {
protected:
    static void SetUpTestSuite() {
        OpenCatalogue(QStringLiteral("requests_legacy"), [](TObjectSpace& space) {
            // A node of a key the library does not know, so it holds nothing; written, as the content's
            // keys are, while nothing outside is wired.
            space.SystemPersistence()->setExternalStorage(nullptr);
            // The node gets a key and no children; the key is what the deletion test later finds
            // it by.
            System()
                .create(QStringLiteral("ClassificationNode"))
                ->setString(TClassificationElement::M_extKey, QStringLiteral("R0199"));
            ASSERT_NO_FATAL_FAILURE(Content().Build(space));
        });
    }
    static void TearDownTestSuite() {
        // The content is closed before the base class tears down the catalogue it was built into,
        // and not at all when nothing is shared.
        if (shared())
            Content().Close();
        Requests::TearDownTestSuite();
    }
    // Makes an object id from the number of the object, so number 42 becomes "P42".
    static QString Key(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }
};

TEST_F(RequestClassification, ANodeIsDeletedOnlyWhenEmpty) {
    ExpectRefused(QStringLiteral("ObjectDelete"),
                  {{"ClassID", "ClassificationNode"}, {"ObjectID", Key(Content().group)}}, 106,
                  Q("Невозможно удалить объект."), "with a sub-node");
    ExpectRefused(QStringLiteral("ObjectDelete"),
                  {{"ClassID", "ClassificationNode"}, {"ObjectID", Key(Content().subgroup)}}, 106, {},
                  "with leaves");
    osys::Object* empty = nullptr;
    // The id is not known in advance, so the node is searched for by its key; without a match the
    // pointer stays null and the test stops below.
    for (osys::Object* o : Space().SystemPersistence()->loadExtent(
             System().model().findClass(QStringLiteral("ClassificationNode"))))
        if (o->getString(TClassificationElement::M_extKey) == QLatin1String("R0199"))
            empty = o;
    ASSERT_NE(empty, nullptr);
    // Taken before the request, because the object must not be read once it is deleted.
    const qint32 id = empty->id();
    // Drops the writes recorded so far, so that the later check sees those of the request.
    TakeWrites();
    const Reply r =
        Run(QStringLiteral("ObjectDelete"), {{"ClassID", "ClassificationNode"}, {"ObjectID", Key(empty)}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_FALSE(TakeWrites().isEmpty());
    EXPECT_EQ(DirtyCount(), 0u);
    EXPECT_EQ(System().findById(id), nullptr);
}

TEST_F(RequestClassification, ALeafsValueGoesToItsPrototype) {
    const auto set = [](osys::Object* leaf) {
        return std::vector<Attr>{{"ClassID", "ClassificationLeaf"},
                                 {"ObjectID", Key(leaf)},
                                 {"PropID", kMeterMass},
                                 {"ValueType", "1"},
                                 {"Value", "7.5"}};
    };
    // This leaf is matched to no catalogue object, so the value has nowhere to go and code 8 is
    // expected.
    ExpectRefused(QStringLiteral("SetProperty"), set(Content().sortament), 8,
                  Q("Отсутствует сопоставленный объект"), "no prototype");
    const Reply r = Run(QStringLiteral("SetProperty"), set(Content().material));
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    // The request named the leaf, but the value is looked for on steel20 itself, with the property
    // found by its name instead of its id.
    TPropValue* value =
        Content().steel20->GetOwnPropValueWithContext(Find<TPropDef>(Q("Масса погонного метра")), nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->GetBu_Origin(), 7.5);
    EXPECT_EQ(DirtyCount(), 0u);
}

} // namespace
