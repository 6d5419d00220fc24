// The codification requests over the codifier's fixture content (groups "Металлы" 01 > "Листы" 07 >
// "Тонкие" 1 and "Пластики" 02; the root "Пластики" and the sub-group "Листы" marked with status 1).
#include "Client/automation/ComRequestCodification.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "RequestsFixture.h"
#include "platform/system/Registry.h"
#include "testsupport/catalogue/CodificationContent.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace requeststest;

namespace {

// Sends the codification requests to a catalogue holding a small codifier and compares the replies
// with the objects themselves, the recorded writes and, on Firebird, the stored row. AddCodifier
// fills the catalogue while SetUpTestSuite opens it, so the tests share one set of groups,
// materials and codes. The tree tests flatten a reply with Tree and look up saved groups with
// Group. The classifier dialog is reached through a slot of ClientServices(), which one test needs
// empty and another fills with a lambda and empties again.
const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kD16 = QStringLiteral("V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65");
const QString kRoundBar20 = QStringLiteral("VDB2DC8EF5F465CDD984D80853C2A7454");

void AddCodifier(TObjectSpace& space) {
    testsupport::CodificationContent c = testsupport::CodificationContent::Build(*space.GetSystem());
    // One marked group is a root and the other lies under a root. This lets the tree test tell a
    // filter on the roots from a filter on all levels.
    c.plastics->SetStatus(1);
    c.sheets->SetStatus(1);
}

class Codification : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_codes"), AddCodifier); }

    // Writes a reply as one line of "name/code" entries, calling itself for the children and
    // putting them in brackets: a root 01 with a child 07 gives "Металлы/01[Листы/07]". Siblings
    // are parted by a space and keep the order of the reply. The objects are expected to carry a
    // "Code" attribute.
    static QString Tree(const automation::Ptr<trelmo::IBOObjectCollection>& objects) {
        QStringList out;
        for (int i = 0; i < objects->count(); ++i) {
            const auto o = objects->item(i);
            QString text =
                o->displayName() + QLatin1Char('/') + o->attributes()->find(QStringLiteral("Code"))->value();
            if (o->objects()->count())
                text += QLatin1Char('[') + Tree(o->objects()) + QLatin1Char(']');
            out << text;
        }
        return out.join(QLatin1Char(' '));
    }
    // Goes through the stored groups and returns the first with this name, or null. The tests use
    // the result at once, so the name must be one the fixture content holds.
    static TCodificationGroup* Group(const char* name) {
        for (osys::Object* o : Space().SystemPersistence()->loadExtent(
                 System().model().findClass(QStringLiteral("CodificationGroup"))))
            if (static_cast<TCodificationGroup*>(o)->GetName() == Q(name))
                return static_cast<TCodificationGroup*>(o);
        return nullptr;
    }
};

TEST_F(Codification, TheTreeFiltersItsRootsByStatusOnly) {
    // The spelling of the order's name does not matter: "NAME" and "Name" are both accepted.
    for (const char* order : {"NAME", "code", "Name"}) {
        const Reply r = Run(QStringLiteral("CodificationTree"), {{"orderby", order}});
        ASSERT_EQ(r.code, 0) << order;
        // "Пластики" is missing because it is a root with status 1, while "Листы" has the same
        // status and stays, being a sub-group.
        EXPECT_EQ(Tree(r.response->objects()), Q("Металлы/01[Листы/07[Тонкие/1]]")) << order;
        EXPECT_EQ(r.response->object(0)->classId(), QStringLiteral("CodificationGroup"));
        EXPECT_EQ(r.response->object(0)->objectId(), Group("Металлы")->DerivedObjectID());
        EXPECT_TRUE(r.response->object(0)->attributes()->exists(QStringLiteral("Description")));
    }
    // An order the request does not know gives 4, and a missing one gives 3.
    EXPECT_EQ(Run(QStringLiteral("CodificationTree"), {{"orderby", "Date"}}).code, 4);
    EXPECT_EQ(Run(QStringLiteral("CodificationTree"), {}).code, 3);
}

// A codification group the user's codifier wizard made under a saved group, the wizard still open: the
// file does not hold it, so the tree a client reads lists neither its key nor its name; the wizard
// cancelled, the tree is as before.
TEST_F(Codification, AGroupNotSavedYetIsNotInTheTree) {
    // The lambda returns a string, so it has to use EXPECT_EQ: a failing ASSERT_EQ would need a
    // plain return, which does not compile here.
    const auto tree = [] {
        const Reply r = Run(QStringLiteral("CodificationTree"), {{"orderby", "code"}});
        EXPECT_EQ(r.code, 0) << r.message.toStdString();
        return Tree(r.response->objects());
    };
    const QString before = tree();
    TUndoManager* undo = Space().UndoManager();
    // What is made from here on belongs to an open block of changes, which is the state a wizard
    // leaves while the user is still working in it.
    undo->BeginChanges();
    auto* group = make<TCodificationGroup>();
    group->SetName(Q("Группа в мастере"));
    group->SetCode(Q("09"));
    // The parent is a group the tree does show. If the new one were listed, "Группа в мастере/09"
    // would appear within the brackets of "Листы".
    group->SetPartOf(Group("Листы"));
    // Read while the block is still open and compared after the cancel, when the space should be
    // back in its earlier state.
    const QString meanwhile = tree();
    undo->CancelChanges();
    ASSERT_EQ(DirtyCount(), 0u);
    EXPECT_EQ(meanwhile, before);
    EXPECT_EQ(tree(), before);
}

TEST_F(Codification, AGroupListsItsCodedObjects) {
    // This is the sub-group marked with status 1; its objects are listed all the same.
    TCodificationGroup* sheets = Group("Листы");
    const Reply r =
        Run(QStringLiteral("CodificationObjects"), {{"ObjectID", QStringLiteral("P%1").arg(sheets->id())}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_EQ(r.response->count(), 1);
    // The group holds codification objects, and the material is the native object behind the
    // first. The expected values below are read from that material, so they follow the fixture
    // content if it changes.
    const auto steel = static_cast<TMaterial*>(sheets->GetCodificationObjects()[0]->GetNativeObject());
    const auto o = r.response->object(0);
    EXPECT_EQ(o->classId(), QStringLiteral("Material"));
    EXPECT_EQ(o->objectId(), steel->GetObjectID());
    EXPECT_EQ(o->displayName(), steel->GetDisplayValue());
    EXPECT_EQ(o->attributes()->find(QStringLiteral("Code"))->value(), steel->GetPersistentCode());
    EXPECT_EQ(o->attributes()->find(QStringLiteral("Location"))->value(), steel->DefaultLocation());
    // An id that matches no object gives 2.
    EXPECT_EQ(Run(QStringLiteral("CodificationObjects"), {{"ObjectID", "P999999"}}).code, 2);
}

TEST_F(Codification, TheClassifierIsNotOpenedUntilItsSlotExists) {
    // Relies on the slot for the classifier being empty, which is why a complete request ends in
    // 1010.
    ExpectRefused(QStringLiteral("CodificationDialog"), {{"Client", "3"}, {"Code", "01"}}, 1010,
                  QStringLiteral("Not implemented"), "dialog");
    // The slot is empty here too, yet the answer is 3: the missing "Client" is noticed before the
    // slot matters.
    ExpectRefused(QStringLiteral("CodificationDialog"), {{"Code", "01"}}, 3, {}, "no Client");
}

TEST_F(Codification, ACodeIsSetOnceAndNeverTwice) {
    const auto set = [](const char* cls, const QString& id, const char* code) {
        return std::vector<Attr>{{"ClassID", Q(cls)}, {"ObjectID", id}, {"Code", Q(code)}};
    };
    // The same code again: nothing to write.
    const QByteArray before = Digest();
    // Clears the record of writes, so that an empty record after the request shows that the
    // request itself wrote nothing.
    TakeWrites();
    EXPECT_EQ(Run(QStringLiteral("SetCodeMaterialOrSortamentEx"), set("Material", kSteel20, "20")).code, 0);
    EXPECT_TRUE(TakeWrites().isEmpty());
    EXPECT_EQ(Digest(), before);

    // Materials and sortament instances share one set of codes, so the first two rows try a code
    // across the two classes, in both directions, and expect 102. The last two rows keep a blank
    // code (4) apart from an absent one (3). A null message means the row gives no text to expect.
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        int code;
        const char* message;
    } refusals[] = {
        {"an instance's code", set("Material", kD16, "КР20-20"), 102,
         "Материал или экземпляр сортамента с кодом \"КР20-20\" уже присутствует в справочнике."},
        {"a material's code on an instance", set("SortamentEx", kRoundBar20, "Д16"), 102, nullptr},
        {"a sortament", set("Sortament", "V5A1F8AB6E39E87358979CF65E19A3FA0", "1"), 109, nullptr},
        {"a blank code", set("Material", kD16, " "), 4, nullptr},
        {"no code", {{"ClassID", "Material"}, {"ObjectID", kD16}}, 3, nullptr},
    };
    for (const auto& c : refusals)
        ExpectRefused(QStringLiteral("SetCodeMaterialOrSortamentEx"), c.attributes, c.code,
                      c.message ? Q(c.message) : QString(), c.label);

    // The spaces around the code are cut off: " Д16Т " is stored as "Д16Т". The material is found
    // again by its name, which the request leaves as it was.
    const Reply r = Run(QStringLiteral("SetCodeMaterialOrSortamentEx"), set("Material", kD16, " Д16Т "));
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_FALSE(TakeWrites().isEmpty());
    EXPECT_EQ(DirtyCount(), 0u);
    EXPECT_EQ(Find<TMaterial>(Q("Д16"))->GetCode(), Q("Д16Т"));
}

// The request opens the classifier through its slot, positioned by the code before the location, and
// writes every object the classifier's list holds, in its order.
TEST_F(Codification, TheDialogWritesEveryChosenObject) {
    std::vector<osys::Object*> coded;
    for (osys::Object* o : Space().SystemPersistence()->loadExtent(
             System().model().findClass(QStringLiteral("CodificationObject"))))
        coded.push_back(static_cast<TCodificationObject*>(o)->GetNativeObject());
    // The first case below uses the objects at 0 and 1, so fewer than two would make it read past
    // the end.
    ASSERT_GE(coded.size(), 2u);
    std::vector<std::pair<QString, bool>> calls;
    std::vector<osys::Object*> answer;
    // The lambda holds references to calls and answer: it records how it was called and returns
    // whatever the loop has put into answer for the current case.
    ClientServices().SelectByCodeClassifier = [&](TObjectSpace* space, bool selecting, const QString& start,
                                                  quintptr) {
        EXPECT_EQ(space, &Space());
        calls.push_back({start, selecting});
        return answer;
    };
    // The start text is a letter and the value: Code "0107" gives "C0107" and Location "M1" gives
    // "LM1". With both present the location is left out, and with neither the text is empty.
    const struct {
        const char* name;
        std::vector<Attr> attributes;
        const char* start;
        std::vector<osys::Object*> chosen;
    } cases[] = {
        {"code and location",
         {{"Client", "3"}, {"Code", "0107"}, {"Location", "x"}},
         "C0107",
         {coded[1], coded[0]}},
        {"location only", {{"Client", "3"}, {"Location", "M1"}}, "LM1", {coded[0]}},
        {"neither, nothing chosen", {{"Client", "3"}}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Has to be set before the request runs, as the slot reads it during the call.
        answer = c.chosen;
        const Reply r = Run(QStringLiteral("CodificationDialog"), c.attributes);
        ASSERT_EQ(r.code, 0) << r.message.toStdString();
        // Checked with ASSERT because the next lines read the first record.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, Q(c.start));
        EXPECT_TRUE(calls[0].second);
        ASSERT_EQ(r.response->objects()->count(), int(c.chosen.size()));
        // The first case hands the objects over as 1, then 0, so a reply put back into the order
        // of the extent would fail here.
        for (size_t i = 0; i < c.chosen.size(); ++i)
            EXPECT_EQ(r.response->object(int(i))->displayName(),
                      static_cast<TSelectedAbleObject*>(c.chosen[i])->GetDisplayValue());
    }
    // The lambda refers to locals of this test and must not outlive them; the test of the missing
    // slot also needs it empty.
    ClientServices().SelectByCodeClassifier = {};
}

// Another user's transaction on the server holds the material's row (an administrator's UPDATE left
// uncommitted) while a client sets its code: the client is answered "held" (1022) within the machine's
// wait for other writers, and nothing it was told was not written reaches the database once the other
// transaction ends. Then the same call writes. The hold lets go by itself after a while, so that a client
// kept waiting without end fails here instead of hanging.
TEST_F(Codification, ACodeOnARowAnotherTransactionHoldsIsAnsweredHeldAndNeverWrittenLater) {
    if (!firebird())
        GTEST_SKIP() << "rows are held by another transaction on the server";
    constexpr int kWaitMs = 1000;
    platform::RegistryKey machine(platform::RegistryRoot::LocalMachine, TUndoManager::OtherWriterSettingsKey);
    // The wait is shortened to 1000 ms before the request runs, which lets the time limit below be
    // tight.
    ASSERT_TRUE(machine.writeInteger(QStringLiteral("SaveLockWait"), kWaitMs));
    // Removes the setting however the test ends, a failed ASSERT included, so that the short wait
    // does not stay on the machine.
    const auto restore = qScopeGuard([&] { machine.deleteValue(QStringLiteral("SaveLockWait")); });
    // Reads the code with a query on the table instead of asking the material object, which could
    // hold a value that was never stored. A failed query or a missing row gives "<no row>", which
    // cannot be taken for a code.
    const auto storedCode = [] {
        QSqlQuery q(Space().Connection());
        if (!q.exec(QStringLiteral("SELECT CODE FROM MATERIAL WHERE NAME='Сталь 20'")) || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).toString();
    };
    const std::vector<Attr> setCode{{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"Code", "20Х"}};
    const QString before = storedCode();
    ASSERT_EQ(before, Q("20"));
    {
        // Setting CODE to itself locks the row without changing its value, so the stored code and
        // the digest can be compared across the hold. The hold ends with this block, when the
        // object is destroyed.
        testsupport::FirebirdRowHold other(
            Space().Connection(), {QStringLiteral("UPDATE MATERIAL SET CODE=CODE WHERE NAME='Сталь 20'")},
            30000);
        QString refusal;
        ASSERT_TRUE(other.holds(&refusal)) << refusal.toStdString();
        // Taken once the row is held and before the request, so a difference afterwards comes from
        // the request.
        const QByteArray digest = Digest();
        QElapsedTimer took;
        took.start();
        const Reply held = Run(QStringLiteral("SetCodeMaterialOrSortamentEx"), setCode);
        // The limit is the configured wait plus some slack, 1000 + 3000 = 4000 ms.
        EXPECT_LT(took.elapsed(), kWaitMs + 3000) << "the client waited for the other transaction";
        EXPECT_EQ(held.code, 1022) << held.message.toStdString();
        EXPECT_EQ(held.message,
                  Q("База данных занята другой программой: запрос не выполнен, повторите его позже."));
        // The write was tried and taken back: nothing in the database, nothing kept for later.
        EXPECT_EQ(Digest(), digest);
        EXPECT_EQ(DirtyCount(), 0u);
        // Level 0 means the refused request left no block of changes open; an open one would take
        // in the changes that follow.
        EXPECT_EQ(Space().UndoManager()->Level(), 0);
        EXPECT_FALSE(other.ranOut()) << "the client was answered only once the other transaction ended";
    }
    // The other transaction is over: what the client was told was not written stays unwritten.
    QCoreApplication::processEvents();
    // Pending events and idle jobs are run now, so that a write put off until later would show in
    // the stored code just below instead of after the test.
    Space().IdleExecutor().RunJobs();
    EXPECT_EQ(storedCode(), before);
    EXPECT_EQ(DirtyCount(), 0u);

    // The same attributes as in the refused call; with the row free they are accepted, and the
    // query finds the new code in the table.
    const Reply r = Run(QStringLiteral("SetCodeMaterialOrSortamentEx"), setCode);
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_EQ(storedCode(), Q("20Х"));
    // Puts the code "20" back: this test starts by asserting it, and the test that sets the same
    // code again counts on it.
    EXPECT_EQ(Run(QStringLiteral("SetCodeMaterialOrSortamentEx"),
                  {{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"Code", "20"}})
                  .code,
              0);
}

} // namespace
