/*
 * Covers an object's life in its space: creation and initial values, typed assignment, class
 * extents, tracking of what needs storing, and deletion. Most tests create objects through the
 * fixture, change them, and compare the object's state with a list kept by the space or with a
 * text log of events. StoreAccess stands in for the storage side, marking objects as saved or
 * clean and creating memory-only ones. Several tests subscribe or clear their log after the setup,
 * so the order of these steps decides what the log holds.
 */
#include "SpaceFixture.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/model/ModelLoader.h"

#include <functional>
#include <thread>

using namespace osys;
using namespace osys::test;

namespace {

class Objects : public SpaceTest {};

// Creates by class name and by class object, and expects the creation callout once for each.
// Serials grow in creation order while the provisional ids go down.
TEST_F(Objects, CreationGivesIdentityStatesAndInitialValues) {
    int completed = 0;
    callouts.completeCreate = [&](Object*) { ++completed; };
    Object* m = space->create("Material");
    Object* d = space->create(cls("Description"));
    Object* b = space->create("bookmark");
    EXPECT_EQ(completed, 3);

    // New objects count down from -2: -1 stands for "no object" in stored links.
    EXPECT_EQ(m->id(), -2);
    EXPECT_EQ(d->id(), -3);
    EXPECT_LT(m->sessionSerial(), d->sessionSerial());
    EXPECT_TRUE(m->isNew());
    EXPECT_EQ(m->existenceState(), ExistenceState::Existing);
    EXPECT_EQ(m->persistenceState(), PersistenceState::Modified);
    EXPECT_EQ(b->persistenceState(), PersistenceState::Transient);
    EXPECT_TRUE(b->isNew());
    // The bookmark is new as well but transient, so it is left out. The other two appear in
    // creation order.
    EXPECT_EQ(space->dirtyObjects(), (std::vector<Object*>{m, d}));

    EXPECT_TRUE(m->isNull(no("Material.name")));                        // null allowed, no initial value
    // Checking the type tells an empty text from a null value, which the typed read on the next
    // line could not do, since it gives an empty value for null too.
    EXPECT_EQ(m->value(no("Material.code")).type(), ValueType::String); // not null: empty text
    EXPECT_EQ(m->getString(no("Material.code")), "");
    EXPECT_EQ(m->getInteger(no("Material.options")), 0); // initial value
    EXPECT_EQ(m->getInteger(no("Material.ability")), 0);
    EXPECT_EQ(d->getString(no("Description.hashA")), "0000000000000000");
    EXPECT_FALSE(m->getBoolean(no("Material.checked"))); // held member starts false
    EXPECT_EQ(m->link(no("Material.partOf")), nullptr);
    EXPECT_TRUE(m->list(no("Material.sortament")).isEmpty());
}

// A memory-only object of a stored class: never dirty, whatever is set or linked on it, and the link
// objects pairing it with stored objects are memory-only too; deleting it leaves nothing to write.
TEST_F(Objects, TransientObjectsOfStoredClassesAreNeverDirty) {
    // This one is dirty from the start because it is new. Its presence in the dirty lists below
    // therefore says nothing about the link; what counts is that neither the scratch object nor
    // the pair joins it.
    Object* stored = space->create("Sortament");
    Object* scratch = StoreAccess::createTransient(*space, "Material");
    EXPECT_EQ(scratch->persistenceState(), PersistenceState::Transient);
    EXPECT_TRUE(scratch->isNew());
    scratch->setString(no("Material.name"), QStringLiteral("scratch"));
    // Linking creates a link object for the pair. With one end in memory only it could not be
    // stored meaningfully, so it has to be transient as well.
    scratch->links(no("Material.sortament")).add(stored);
    ASSERT_EQ(stored->list(no("Sortament.material")).count(), 1);
    const ObjectList& pairs = space->extent(cls("SortamentMaterial"));
    ASSERT_EQ(pairs.count(), 1);
    EXPECT_TRUE(pairs.at(0)->isTransient());
    EXPECT_EQ(space->dirtyObjects(), (std::vector<Object*>{stored}));
    scratch->deleteObject();
    EXPECT_TRUE(stored->list(no("Sortament.material")).isEmpty());
    EXPECT_EQ(space->dirtyObjects(), (std::vector<Object*>{stored}));
    EXPECT_THROW(StoreAccess::createTransient(*space, "Nothing"), Error);
}

// Abstract classes and unknown names must fail with different codes. ADD_FAILURE marks a row that
// created an object after all and lets the loop go on.
TEST_F(Objects, CreationErrors) {
    struct Row {
        const char* cls;
        ErrorCode code;
    } rows[] = {{"Named", ErrorCode::AbstractClass},
                {"TreeNode", ErrorCode::AbstractClass},
                {"TransientElement", ErrorCode::AbstractClass},
                {"Nothing", ErrorCode::UnknownClass}};
    for (const Row& r : rows) {
        try {
            space->create(r.cls);
            ADD_FAILURE() << r.cls;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), r.code) << r.cls;
        }
    }
    // The refused calls must not leave a half-made object behind in the extent.
    EXPECT_TRUE(space->extent(cls("Root")).isEmpty());
}

TEST_F(Objects, CodeClassesMakeTheObjects) {
    EXPECT_NE(dynamic_cast<HookedObject*>(make("Group")), nullptr); // nearest ancestor's code class
    // One message is expected for each class without code of its own, and a single class has some,
    // hence the count of classes less one.
    EXPECT_EQ(size_t(space->codeErrors().size()), testModel()->classes().size() - 1)
        << space->codeErrors().join("\n").toStdString();
    // The text before the class name keeps the filter from also matching SortamentMaterial, whose
    // name ends the same way.
    EXPECT_TRUE(space->codeErrors().filter("Generated code for Material not registered").size() == 1);

    // A checksum that doesn't match the model's turns the registered code off as a whole: the
    // mismatch is the first message, and a Group is no longer a HookedObject.
    auto stale = std::make_shared<CodeClasses>("TestModel", "12345");
    ObjectSpace other(testModel(), stale);
    EXPECT_EQ(
        other.codeErrors().front(),
        QString("Generated CRC differs from Model CRC (expected %1, found 12345). Please regenerate code.")
            .arg(testModel()->checksum()));
    EXPECT_EQ(dynamic_cast<HookedObject*>(other.create("Group")), nullptr); // plain objects

    // A model whose name no code classes were registered for: every object is plain, and the space
    // says so.
    const auto unknown = ModelLoader::loadJson(R"({"model": "Unregistered", "classes": [{"name": "Root"}]})");
    ObjectSpace bare(unknown);
    EXPECT_EQ(bare.codeErrors(), QStringList({"No code classes are registered for the model Unregistered"}));
}

// A space belongs to the thread that made it: another thread's entry is refused, not raced.
TEST_F(Objects, AnotherThreadIsRefusedAtTheEntryPoints) {
    // Made on the test's own thread, so that the other thread meets an existing object and fails
    // for its thread alone.
    Object* m = make("Material", "m");
    std::vector<ErrorCode> codes;
    // Joined at once, so the log of codes and the object are not touched by two threads at the
    // same time.
    std::thread([&] {
        const std::vector<std::function<void()>> entries = {
            [&] { space->create("Material"); },
            [&] { m->deleteObject(); },
            [&] { space->extent(cls("Material")); },
        };
        for (const auto& entry : entries) {
            try {
                entry();
                // Marks an entry that returned without an error. It differs from WrongThread, so
                // the comparison below fails for it.
                codes.push_back(ErrorCode::NoSuchObject);
            } catch (const Error& e) {
                codes.push_back(e.code());
            }
        }
    }).join();
    EXPECT_EQ(codes, std::vector<ErrorCode>(3, ErrorCode::WrongThread));
    // A refusal must come before any effect: the object is still alive, and the extent holds it
    // alone, without one from the refused create.
    EXPECT_FALSE(m->isDeleted());
    EXPECT_EQ(space->extent(cls("Material")).count(), 1);
}

// Takes one member of each value type through a change, a repeat of the same value and a reset to
// null. A real change gives four lines: changed and completed, each heard by the subscriber and
// the owner.
TEST_F(Objects, ValuesOfEveryTypeSetReadAndNullWithEventsInOrder) {
    Object* m = make("Material", "Steel");
    Object* inst = make("Instance", "I1");
    const QDateTime moment(QDate(2024, 5, 17), QTime(10, 30));
    // The blob row passes its length of 3 because its first byte is zero; without it QByteArray
    // would stop there and hold nothing.
    struct Row {
        Object* object;
        const char* member;
        Value value;
    } rows[] = {
        {m, "Material.name", Value::string("Steel 20")},
        {m, "Material.density", Value::real(7.85)},
        {m, "Material.approved", Value::boolean(true)},
        {m, "Material.certified", Value::dateTime(moment)},
        {m, "Material.options", Value::integer(-7)},
        {inst, "Instance.drawing", Value::blob(QByteArray("\x00\x01\xff", 3))},
    };
    QStringList log;
    Recorder rec(*space, log);
    logOwnerEvents(log);
    for (const Row& r : rows) {
        const int n = no(r.member);
        const QString name = r.object->memberInfo(n)->name;
        const QString who = label(r.object) + "." + name;
        // Subscriptions pile up over the rows, but each is for a member of its own, so earlier
        // ones stay silent and the count of four holds.
        rec.subscribe(r.object, n);

        log.clear();
        r.object->setValue(n, r.value);
        EXPECT_EQ(r.object->value(n), r.value) << r.member;
        // Events are labelled when they are sent, after the value is in place. For the name row
        // the log therefore says Steel 20, not Steel.
        const QString who2 = label(r.object) + "." + name; // the name itself may have changed
        EXPECT_EQ(log, QStringList({"sub changed " + who2, "owner changed " + who2, "sub completed " + who2,
                                    "owner completed " + who2}))
            << r.member;

        log.clear();
        r.object->setValue(n, r.value); // the current value: no change
        EXPECT_TRUE(log.isEmpty()) << r.member;

        r.object->setNull(n);
        EXPECT_TRUE(r.object->isNull(n)) << r.member;
        // Just the number of lines is compared, since setting the name to null changes the label
        // again.
        EXPECT_EQ(log.size(), 4) << r.member;
        (void)who;
    }
    // Typed reads of a null value give the empty value of the type.
    EXPECT_EQ(m->getDouble(no("Material.density")), 0.0);
    EXPECT_FALSE(m->getDateTime(no("Material.certified")).isValid());
}

// Each row breaks one rule and names the code it must produce. The logging starts after the object
// got its name, so a single check at the end proves that no row sent an event.
TEST_F(Objects, WrongAssignmentsChangeNothing) {
    Object* m = make("Material", "Steel");
    QStringList log;
    logOwnerEvents(log);
    struct Row {
        const char* member;
        Value value;
        ErrorCode code;
    } rows[] = {
        {"Material.ability", Value(), ErrorCode::NullNotAllowed},
        {"Material.ability", Value::string("1"), ErrorCode::TypeMismatch},
        {"Material.name", Value::integer(1), ErrorCode::TypeMismatch},
        {"Material.partOf", Value::string("x"), ErrorCode::TypeMismatch},
        {"Material.sortament", Value(), ErrorCode::WrongMemberKind},
        {"Material.SortamentMaterial", Value(), ErrorCode::WrongMemberKind},
        {"Material.locked", Value::boolean(true), ErrorCode::NotMutable},    // read-only flag
        {"Material.displayName", Value::string("x"), ErrorCode::NotMutable}, // OCL-derived
    };
    for (const Row& r : rows) {
        try {
            m->setValue(no(r.member), r.value);
            ADD_FAILURE() << r.member;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), r.code) << r.member << ": " << e.what();
        }
    }
    // The same strictness holds for direct access: a number that fits no member, a list read from
    // an attribute, and a link set on one all throw.
    EXPECT_THROW(m->value(99), Error);
    EXPECT_THROW(m->list(no("Material.name")), Error);
    EXPECT_THROW(m->setLink(no("Material.name"), nullptr), Error);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(m->getString(no("Material.name")), "Steel");
}

// An object belongs to the extent of its class and to those of the ancestors. The instance shows
// up under Named but not under TreeElement, and Root holds all six.
TEST_F(Objects, ExtentsHoldExistingObjectsOfTheClassAndBelow) {
    Object* g = make("Group", "G");
    Object* m = make("Material", "M");
    Object* s = make("Sortament", "S");
    Object* i = make("Instance", "I");
    Object* b = make("bookmark", "B");
    Object* f = make("Folder", "F");
    EXPECT_EQ(names(space->extent(cls("TreeElement"))), QStringList({"G", "M", "S"})); // creation order
    EXPECT_EQ(names(space->extent(cls("Named"))), QStringList({"G", "M", "S", "I"}));
    EXPECT_EQ(names(space->extent(cls("TransientElement"))), QStringList({"B", "F"}));
    EXPECT_EQ(space->extent(cls("Root")).count(), 6);
    EXPECT_EQ(names(space->extent(cls("Material"))), QStringList({"M"}));

    QStringList log;
    Recorder rec(*space, log);
    // Subscribing after the first six objects exist means that the log gets just the deletion and
    // the creation that follow.
    rec.subscribeExtent(cls("TreeElement"));
    m->deleteObject();
    // The new object goes to the end, not into the gap M left. Its log line shows the class name
    // because it enters the extent before `make` has named it, while the list read afterwards
    // shows M2.
    Object* m2 = make("Material", "M2");
    EXPECT_EQ(names(space->extent(cls("TreeElement"))), QStringList({"G", "S", "M2"}));
    EXPECT_EQ(log, QStringList({"sub left TreeElement M", "sub entered TreeElement Material"}));
    (void)s, (void)i, (void)b, (void)f, (void)g, (void)m2;
}

// addAll is add for each object, in one pass: nulls and (unless allowed) objects already there are
// skipped, the class is checked.
TEST_F(Objects, AddAllIsAddForEach) {
    Object* g = make("Group", "G");
    Object* m = make("Material", "M");
    Object* s = make("Sortament", "S");
    // Starts with m, so the call adds g, skips the null and m, adds s, and skips the second g: [m,
    // g, s].
    ObjectList once(cls("TreeElement"));
    once.add(m);
    once.addAll({g, nullptr, m, s, g});
    EXPECT_EQ(once.items(), (std::vector<Object*>{m, g, s}));
    ObjectList twice(cls("TreeElement"), ObjectList::Duplicates::Allow);
    twice.addAll({g, m, g});
    EXPECT_EQ(twice.items(), (std::vector<Object*>{g, m, g}));
    // There is no rollback: m is in the list before g fails the class check, and it stays there.
    ObjectList materials(cls("Material"));
    EXPECT_THROW(materials.addAll({m, g}), Error);
    EXPECT_EQ(materials.items(), std::vector<Object*>{m}); // as far as add got
}

// Deletes the cards at 0, 3, 6 up to 99, which is 34 of 100 and leaves 66. Rising serials show
// that closing the gaps did not disturb the creation order.
TEST_F(Objects, ManyDeletionsKeepExtentsInOrder) {
    std::vector<Object*> made;
    for (int k = 0; k < 100; ++k)
        made.push_back(make("Card"));
    for (int k = 0; k < 100; k += 3)
        made[size_t(k)]->deleteObject();
    const ObjectList& cards = space->extent(cls("Card"));
    ASSERT_EQ(cards.count(), 66);
    for (int k = 1; k < cards.count(); ++k)
        EXPECT_LT(cards.at(k - 1)->sessionSerial(), cards.at(k)->sessionSerial());
}

// Follows one stored object from new to saved, then through changes that need storing and changes
// that don't. The Config object is never marked saved and still doesn't appear in the dirty list.
TEST_F(Objects, ChangesMakeStoredObjectsDirtyOnly) {
    Object* m = make("Material", "M");
    Object* c = make("Config", "user");
    // Stands in for a completed save: it replaces the provisional id by 100, makes the object
    // findable under it and takes it off the dirty list.
    StoreAccess::markSaved(m, 100);
    EXPECT_EQ(m->id(), 100);
    EXPECT_EQ(space->findById(100), m);
    EXPECT_EQ(m->persistenceState(), PersistenceState::Current);
    EXPECT_TRUE(space->dirtyObjects().empty());

    m->setInteger(no("Material.tmpOptions"), 5); // transient attribute
    m->setBoolean(no("Material.checked"), true); // held member
    c->setString(no("Config.userName"), "other");
    EXPECT_TRUE(space->dirtyObjects().empty());
    EXPECT_EQ(m->persistenceState(), PersistenceState::Current);

    // The dirty mark lands on the member that holds the flag's bits, so options is the one to be
    // written, while name stays clean.
    m->setBoolean(no("Material.hidden"), true); // a flag writes its stored word
    EXPECT_EQ(space->dirtyObjects(), std::vector<Object*>{m});
    EXPECT_TRUE(StoreAccess::isMemberDirty(m, no("Material.options")));
    EXPECT_FALSE(StoreAccess::isMemberDirty(m, no("Material.name")));
    // An object already in the list isn't entered a second time, however many of its members
    // change.
    m->setString(no("Material.name"), "N");
    EXPECT_EQ(space->dirtyObjects().size(), 1u);
    // After cleaning, the next change must enter the object anew. If its old mark stayed behind,
    // that change would never reach the dirty list.
    StoreAccess::markClean(m);
    EXPECT_FALSE(m->isDirty());
    EXPECT_TRUE(space->dirtyObjects().empty());
    m->setString(no("Material.name"), "N2");
    EXPECT_EQ(space->dirtyObjects(), std::vector<Object*>{m});
}

// Writes each callback as a line of text. Labels are taken at the moment of the call, so a line
// shows the name the object has then, and a missing link partner appears as nil.
class ObserverLog : public ChangeObserver {
public:
    QStringList lines;
    void objectCreated(Object* o) override { lines << "created " + o->classInfo()->name; }
    void objectDeleting(Object* o) override { lines << "deleting " + label(o); }
    void objectDeleted(Object* o) override { lines << "deleted " + label(o); }
    void valueChanging(Object* o, int m, const Value& old) override {
        lines << QString("value %1 was '%2'").arg(o->memberInfo(m)->name, old.asString());
    }
    void linkChanging(Object* o, int m, Object* old) override {
        lines << QString("link %1.%2 was %3").arg(label(o), o->memberInfo(m)->name, label(old));
    }
    // The call with three strings fills the first three places in one pass and leaves %4 for the
    // index.
    void listInserting(Object* o, int m, int index, Object* item) override {
        lines << QString("insert %1.%2 %3@%4").arg(label(o), o->memberInfo(m)->name, label(item)).arg(index);
    }
    void listRemoving(Object* o, int m, int index, Object* item) override {
        lines << QString("remove %1.%2 %3@%4").arg(label(o), o->memberInfo(m)->name, label(item)).arg(index);
    }
};

// Replays creation, linking, renaming and deletion and compares the whole log. Value and link
// lines carry the old content, which is what an observer would need to go back.
TEST_F(Objects, ObserversHearEveryChangeWithOldValues) {
    ObserverLog obs;
    space->addChangeObserver(&obs);
    Object* g = make("Group", "G");
    Object* m = make("Material", "M");
    m->setLink(no("Material.partOf"), g);
    m->setString(no("Material.name"), "M2");
    {
        // Silence lasts until the end of the block. The rename to M3 takes effect without a line,
        // as the missing 'M2' entry and the later label M3 show, and the deletion afterwards is
        // heard again.
        StoreAccess::ObserverSilence silence(*space);
        m->setString(no("Material.name"), "M3");
    }
    m->deleteObject();
    // Deletion announces itself first, then clears the link at the element's end and in the
    // group's list, and reports completion last. The name can still be read at that point.
    EXPECT_EQ(obs.lines,
              QStringList({"created Group", "value name was ''", "created Material", "value name was ''",
                           "link M.partOf was nil", "insert G.parts M@0", "value name was 'M'", "deleting M3",
                           "link M3.partOf was G", "remove G.parts M3@0", "deleted M3"}));
    // The observer is a local variable and the space belongs to the fixture, so it has to be taken
    // off before it goes out of scope.
    space->removeChangeObserver(&obs);
}

} // namespace
