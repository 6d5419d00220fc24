// "ObjectDialog"/"ObjectUpdate" through the editor dispatch, and "ObjectDelete" through the delete
// flows of the window-services table (recording stand-ins answering as the flows do, and the real
// group flow) or directly for objects outside the trees.
#include "Client/automation/ComRequestDeleteObject.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/ui/EditorDispatch.h"
#include "RequestsFixture.h"

using namespace requeststest;

namespace {

// Opens and deletes objects by request, with lambdas standing where the client would show an
// editor or run a delete flow. A test registers an editor or fills the delete slots of
// ClientServices(), sends the request, and compares what the lambda was given with what is left in
// the space and the database. These registrations outlive a test, so TearDown empties them, and
// the tests of a missing flow or editor build on that. The catalogue is shared by the suite;
// "Сталь 20" is used by several tests and deleted by none.
const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kPlastics = QStringLiteral("V4D9F3B5E8A0C6F4D2B6E1A5C9D7F0B43");

class DialogDelete : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_dialog")); }
    // Runs after a failed ASSERT as well. The lambdas refer to locals of their test and would
    // point to dead variables if they stayed registered.
    void TearDown() override {
        RegisterEditor(TEditorKind::MaterialWizard, {});
        ClientServices().DeleteObjectWithCheck = {};
        ClientServices().DeleteGroupWithCheck = {};
    }
    static QString IdOf(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }
};

TEST_F(DialogDelete, BothNamesOpenTheEditorOrTheInformationOwnedByTheCaller) {
    // Keeps the settings by value, because the parameters are passed by reference and may not
    // outlive the call to the editor.
    struct Opened {
        osys::Object* object;
        TDialogSettings settings;
    };
    std::vector<Opened> opened;
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        opened.push_back({object, params.Settings});
        // No window is made, and the request is still expected to answer 0.
        return nullptr;
    });
    TMaterial* steel = Find<TMaterial>(Q("Сталь 20"));
    // Leaving "ReadOnly" out means the same as "0", editing; "1" asks for the information. The
    // last row shows that the case of the topic does not matter.
    const struct {
        const char* topic;
        const char* readOnly; // none: left out
        quint8 mode;
    } cases[] = {{"ObjectDialog", nullptr, dmEdit},
                 {"ObjectUpdate", nullptr, dmEdit},
                 {"ObjectDialog", "0", dmEdit},
                 {"ObjectDialog", "1", dmInform},
                 {"objectupdate", "1", dmInform}};
    for (const auto& c : cases) {
        opened.clear();
        // Without this the second case would find 31337 twice in the list.
        Client().stored.clear();
        std::vector<Attr> attributes{{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"Client", "31337"}};
        if (c.readOnly)
            attributes.push_back({"ReadOnly", c.readOnly});
        const Reply r = Run(Q(c.topic), attributes);
        const std::string label = std::string(c.topic) + " " + (c.readOnly ? c.readOnly : "-");
        EXPECT_EQ(r.code, 0) << label << r.message.toStdString();
        ASSERT_EQ(opened.size(), 1u) << label;
        EXPECT_EQ(opened[0].object, steel) << label;
        EXPECT_EQ(opened[0].settings.Mode, c.mode) << label;
        // The text "31337" from "Client" arrives at the editor as the number of the owner window.
        EXPECT_EQ(opened[0].settings.OwnerWindow, quintptr(31337)) << label;
        EXPECT_EQ(Client().stored, std::vector<qint64>{31337}) << label;
    }
}

TEST_F(DialogDelete, AnObjectWithoutAnInformationDialogIsNotImplemented) {
    const osys::ClassInfo* cls = System().model().findClass(QStringLiteral("MeasurementUnit"));
    osys::Object* unit = Space().SystemPersistence()->loadExtent(cls).at(0);
    // Neither the editing form nor the information exists for a unit, so both values of "ReadOnly"
    // end in the same refusal.
    for (const char* readOnly : {"0", "1"})
        ExpectRefused(QStringLiteral("ObjectDialog"),
                      {{"ClassID", "MeasurementUnit"},
                       {"ObjectID", IdOf(unit)},
                       {"Client", "1"},
                       {"ReadOnly", readOnly}},
                      1010, QStringLiteral("Not implemented"), readOnly);
    EXPECT_TRUE(Client().stored.empty()) << "no dialog, no caller window";
    ExpectRefused(QStringLiteral("ObjectDialog"), {{"ClassID", "Material"}, {"ObjectID", kSteel20}}, 3, {},
                  "no Client");
}

// The flows answer as the real ones do; the request checks what stayed.
TEST_F(DialogDelete, TheDeleteFlowsDecideAndARefusalIsReported) {
    std::vector<std::pair<osys::Object*, int>> asked;
    // The ways a flow can end. ClaimsButKeeps returns true and leaves the object in place, so a
    // request that believed the result would report a deletion that never happened.
    enum Answer { Deletes, Refuses, ClaimsButKeeps, Raises } answer = Deletes;
    const auto flow = [&](osys::Object* object, int flags) {
        asked.emplace_back(object, flags);
        switch (answer) {
        case Deletes: {
            // The deletion runs in its own block of changes, committed before the flow returns, so
            // the object is gone when the request looks for it.
            Space().UndoManager()->BeginChanges();
            object->deleteObject();
            Space().UndoManager()->CommitChanges();
            return true;
        }
        case Refuses:
            return false;
        case ClaimsButKeeps:
            return true;
        case Raises:
            // The exception must not leave the request: the client gets the same 106 as for a
            // plain refusal.
            throw std::runtime_error("lock failed");
        }
        return false;
    };
    ClientServices().DeleteObjectWithCheck = [&](osys::Object* o, int flags, const QString& question) {
        EXPECT_TRUE(question.isEmpty());
        return flow(o, flags);
    };
    // The group slot takes a mode where the leaf slot takes flags. Both numbers go into one list,
    // which the checks below read in order of the calls: the leaf first, then the group.
    ClientServices().DeleteGroupWithCheck = [&](osys::Object* o, int mode, const auto& before, void* data) {
        EXPECT_FALSE(before);
        EXPECT_EQ(data, nullptr);
        return flow(o, mode);
    };
    TMaterial* steel = Find<TMaterial>(Q("Сталь 20"));
    TMaterialGroup* plastics = Find<TMaterialGroup>(Q("Пластмассы"));
    for (Answer a : {Refuses, ClaimsButKeeps, Raises}) {
        answer = a;
        asked.clear();
        ExpectRefused(QStringLiteral("ObjectDelete"), {{"ClassID", "Material"}, {"ObjectID", kSteel20}}, 106,
                      Q("Невозможно удалить объект."), "leaf " + std::to_string(a));
        ExpectRefused(QStringLiteral("ObjectDelete"), {{"ClassID", "MaterialGroup"}, {"ObjectID", kPlastics}},
                      106, {}, "group " + std::to_string(a));
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], std::make_pair(static_cast<osys::Object*>(steel), 1)) << "a leaf asks the user";
        EXPECT_EQ(asked[1], std::make_pair(static_cast<osys::Object*>(plastics), 0)) << "a group does not";
    }
    // Comes last, because the refusals above need the group to be still there.
    answer = Deletes;
    // Read now, since the pointer is of no use after the deletion.
    const qint32 id = plastics->id();
    const Reply r =
        Run(QStringLiteral("ObjectDelete"), {{"ClassID", "MaterialGroup"}, {"ObjectID", kPlastics}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_EQ(Find<TMaterialGroup>(Q("Пластмассы")), nullptr);
    EXPECT_EQ(System().findById(id), nullptr);
}

TEST_F(DialogDelete, WithoutTheFlowsNothingIsDeleted) {
    // Counts on TearDown having emptied the slots: a material is not deleted directly when its
    // flow is absent.
    ExpectRefused(QStringLiteral("ObjectDelete"), {{"ClassID", "Material"}, {"ObjectID", kSteel20}}, 1010,
                  QStringLiteral("Not implemented"), "no flow");
}

TEST_F(DialogDelete, TheRealGroupFlowDeletesAnEmptyGroup) {
    // Puts the real flows in place of the recording ones; TearDown takes them out again.
    RegisterDeleteChecks();
    TMaterialGroup* group = make<TMaterialGroup>();
    group->SetName(Q("Пустая"));
    // Saved first, so that the request meets a stored group and the zero count of unsaved objects
    // at the end speaks for the deletion alone.
    Space().SystemPersistence()->save();
    // The key is kept for the lookup after the deletion, when the group can no longer be asked.
    const QString key = group->GetObjectID();
    const Reply r = Run(QStringLiteral("ObjectDelete"), {{"ClassID", "MaterialGroup"}, {"ObjectID", key}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_EQ(ByID<TMaterialGroup>(key), nullptr);
    EXPECT_EQ(DirtyCount(), 0u);
}

TEST_F(DialogDelete, APropertyValueIsDeletedAndSavedAtOnce) {
    TMaterial* steel = Find<TMaterial>(Q("Сталь 20"));
    // Makes sure that the element at 0 exists and is the single value the steel has.
    ASSERT_EQ(steel->GetPropValue().Count(), 1);
    TPropValue* value = steel->GetPropValue()[0];
    const qint32 id = value->id();
    TakeWrites();
    // The delete slots are empty in this test, so success shows that a property value is deleted
    // directly, without a flow.
    const Reply r =
        Run(QStringLiteral("ObjectDelete"), {{"ClassID", "PropValue"}, {"ObjectID", IdOf(value)}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_FALSE(TakeWrites().isEmpty());
    EXPECT_EQ(DirtyCount(), 0u);
    // Asks the table itself: no row may be left under the id, which a look at the objects in
    // memory would not prove.
    QSqlQuery q(Space().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_ID = %1").arg(id)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

} // namespace
