/*
 * Exercises the layer between an object space and what a program displays: handles that name an
 * element or a list, variables that expressions read, and followers that turn an expression into
 * text. A test builds objects, reads them through handles rooted at the fixture's system handle,
 * changes them and checks staleness, texts and notification counts. A change marks followers out
 * of date at once, but their texts are made when the shared display queue runs, through
 * displayAll() or the event loop. Write-back goes the other way, from a text into the member the
 * expression ends in. Failing reads are provoked by swapping the fixture's derivation callout.
 */
#include "platform/objectsystem/core/UndoLog.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/handles/ReadFailures.h"
#include "platform/objectsystem/handles/WriteBack.h"
#include "platform/sql/SqlEngine.h"
#include "tests/platform/objectsystem/ocl/OclFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QSignalSpy>

namespace osys::test {

namespace {

// A space of the test model with a system handle whose traces are kept.
class HandlesTest : public OclSpaceTest {
protected:
    // The base class has to run first, because the system handle is built on its evaluator. The
    // display queue is one instance shared by the whole process, so it is drained at the end;
    // otherwise followers queued earlier could disturb the exact display counts checked below.
    void SetUp() override {
        OclSpaceTest::SetUp();
        // Write-back for the reverse-derived massText: the text is parsed and stored in
        // Instance.mass, so writing "2.5" leaves mass at 2.5. Returning false for another member
        // says that this callout did not handle it.
        callouts.reverse = [](Object* o, int member, const Value& v) {
            if (o->memberInfo(member)->name != QLatin1String("massText"))
                return false;
            o->setDouble(memberNo("Instance.mass"), v.asString().toDouble());
            return true;
        };
        system = std::make_unique<SystemHandle>(*ocl);
        system->setTrace([this](const QString& line) { traces << line; });
        displayAll(); // nothing left over from another test
    }
    // The system handle was constructed from a reference to the evaluator, so it is destroyed
    // before the base class takes its own state down.
    void TearDown() override {
        system.reset();
        OclSpaceTest::TearDown();
    }

    // A string follower on the handle that counts its displays.
    std::unique_ptr<StringFollower> follow(ElementHandle* h, const QString& expression,
                                           int* displays = nullptr) {
        // The nil text differs from an empty string, so a test can tell "no value" from "an empty
        // name". The counter is connected with the follower as sender, which ends the connection
        // when the follower dies; the int behind the pointer has to live at least as long, so the
        // tests declare it before the follower.
        auto f = std::make_unique<StringFollower>();
        f->setNilText("<нет>");
        f->setExpression(expression);
        f->setHandle(h);
        if (displays)
            QObject::connect(f.get(), &Follower::afterMakeUptoDate, [displays] { ++*displays; });
        return f;
    }

    // Root of the handles made in the tests. Its trace callback appends to traces, which lets a
    // test count the complaints made while expressions were evaluated.
    std::unique_ptr<SystemHandle> system;
    QStringList traces;
};

TEST_F(HandlesTest, AVariableChangeDisplaysOnceAtDisplayAllAndNotBefore) {
    Object* a = make("Material", "Сталь");
    Object* b = make("Material", "Медь");
    OclVariables vars(system.get());
    vars.setObject("chosen", a, cls("Material"));
    int displays = 0;
    auto f = follow(system.get(), "chosen.name", &displays);
    // The expression names "chosen", which the system handle alone does not know; the follower can
    // bind it once it has these variables. Nothing is evaluated until the displayAll() that
    // follows, hence a single display.
    f->setVariables(&vars);
    displayAll();
    ASSERT_EQ(f->text(), "Сталь");
    ASSERT_EQ(displays, 1);

    // Replacing the variable's object marks the follower out of date immediately, while text()
    // goes on returning the last displayed value. Reading the text does not force an evaluation.
    vars.setObject("chosen", b, cls("Material"));
    EXPECT_TRUE(f->isOutOfDate());
    EXPECT_EQ(f->text(), "Сталь") << "evaluated before the display queue ran";
    EXPECT_EQ(displays, 1);
    displayAll();
    EXPECT_EQ(f->text(), "Медь");
    EXPECT_EQ(displays, 2);
    EXPECT_EQ(f->state(), FollowerState::Current);
}

TEST_F(HandlesTest, TwentyChangesInOneTurnGiveOneDisplay) {
    Object* a = make("Material", "x");
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(a);
    int displays = 0;
    auto f = follow(&ref, "name + code", &displays);
    QCoreApplication::processEvents(); // the zero-timer runs the queue
    ASSERT_EQ(displays, 1);
    QSignalSpy before(&DisplayQueue::instance(), &DisplayQueue::beforeDisplay);
    QSignalSpy after(&DisplayQueue::instance(), &DisplayQueue::afterDisplay);
    // Forty writes, two per round, land in one turn of the event loop. The first makes the
    // follower out of date and the rest find it so already; one display then shows the final
    // state, name "20" and code "c20", giving "20c20".
    for (int i = 1; i <= 20; ++i) {
        a->setString(name, QString::number(i));
        a->setString(no("Named.code"), "c" + QString::number(i));
    }
    EXPECT_EQ(displays, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(displays, 2);
    EXPECT_EQ(f->text(), "20c20");
    // The two signals frame a run of the whole queue, not the display of one follower, so a single
    // run gives one of each.
    EXPECT_EQ(before.count(), 1);
    EXPECT_EQ(after.count(), 1);
}

TEST_F(HandlesTest, ReferenceHandleKeepsOnlyObjectsOfItsDeclaredClass) {
    struct Case {
        const char* declared;
        const char* given;
        bool kept;
    };
    const Case cases[] = {
        {"Material", "Material", true},
        {"TreeElement", "Material", true}, // a subclass
        {"Material", "Sortament", false},
        {"Material", "Group", false}, // unrelated classes
        {"", "Card", true},           // nothing declared
    };
    // setValue() takes any object without throwing; an object that is not of the declared class or
    // a subclass leaves the handle empty. A Material therefore stays in a handle declared for
    // TreeElement, whereas a Sortament given to a Material handle reads back as null.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 <- %2").arg(c.declared, c.given).toStdString());
        ReferenceHandle ref(system.get(), c.declared);
        Object* o = make(c.given);
        ref.setValue(o);
        EXPECT_EQ(ref.object(), c.kept ? o : nullptr);
    }
    ReferenceHandle ref(system.get(), "Material");
    // The static type comes from the declared class name alone, so it is known while the handle
    // holds no object.
    EXPECT_EQ(ref.staticType(), ocl::Type::object(cls("Material")));
    ReferenceHandle unknown(system.get(), "NoSuchClass");
    EXPECT_EQ(unknown.valueType(), nullptr);
    // One trace for the whole test. Two objects were refused in the loop above, so a refusal
    // cannot be what leaves a trace; the class name that does not exist is.
    EXPECT_EQ(traces.size(), 1);
}

TEST_F(HandlesTest, DeletingTheReferencedObjectClearsHandlesFollowersAndVariables) {
    Object* a = make("Material", "Сталь");
    Object* g = make("Group", "Группа");
    a->setLink(partOf, g);
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(a);
    // Three kinds of dependants hang on the same object: an expression evaluated from the handle's
    // element, a list of all instances, and variables holding the object singly and inside a list.
    // All are read once before the deletion, so that they have something remembered to let go of.
    ExpressionHandle group(&ref, "partOf");
    ListHandle members(system.get(), "Material.allInstances");
    OclVariables vars(system.get());
    vars.setObject("one", a);
    ObjectList list;
    list.add(a);
    vars.setList("many", list);
    auto f = follow(&ref, "name");
    auto viaVar = follow(system.get(), "one.name");
    viaVar->setVariables(&vars);
    displayAll();
    ASSERT_EQ(group.object(), g);
    ASSERT_EQ(members.count(), 1);
    ASSERT_EQ(f->text(), "Сталь");
    ASSERT_EQ(viaVar->text(), "Сталь");

    QSignalSpy cleared(&ref, &ElementHandle::changed);
    // The reference handle reacts within deleteObject() itself: the signal has been sent once and
    // the object is null before any display and before the memory is released.
    a->deleteObject();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(ref.object(), nullptr);
    space->releaseDeleted(); // nothing may touch the object from here on (ASan shows it)
    // These handles are read again after the object's memory is gone. They must evaluate anew from
    // the cleared root and the current instances, not hand out what they remembered.
    EXPECT_EQ(group.object(), nullptr);
    EXPECT_EQ(members.count(), 0);
    displayAll();
    EXPECT_EQ(f->text(), "<нет>");
    EXPECT_EQ(viaVar->text(), "<нет>");
    // A list variable keeps its name when a member is deleted; its live list just loses the
    // element, here going from one to none.
    EXPECT_EQ(vars.variables().find("many")->live->list().count(), 0);
}

// An undo that takes a creation back tells the handles as a deletion does: what held the new object lets
// go of it at once, before the space frees it.
TEST_F(HandlesTest, UndoingACreationClearsWhatHoldsTheObject) {
    Object* g = make("Group", "Группа");
    UndoLog& log = space->undoLog();
    log.setEnabled(true);
    // The checkpoint lies between the two creations. The group was made before logging began, so
    // undoLatest() takes back the material and its link while the group remains.
    log.setCheckPoint();
    Object* a = make("Material", "Новый");
    a->setLink(partOf, g);
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(a);
    auto f = follow(&ref, "name");
    displayAll();
    ASSERT_EQ(f->text(), "Новый");

    QSignalSpy cleared(&ref, &ElementHandle::changed);
    log.undoLatest();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(ref.object(), nullptr);
    log.clear();
    log.setEnabled(false);
    space->releaseDeleted(); // nothing may touch the object from here on (ASan shows it)
    displayAll();
    EXPECT_EQ(f->text(), "<нет>");
}

// A list whose reading fails as its members change (its derived member computed by code that raises
// here). A statement the database did not answer (another program's lock) is no answer: the list keeps
// what it listed, the failure is reported once, and it is not read again at each read in between (a view
// painting) but at the user's next step (a key in any window), when it lists what is there. An error of
// the expression lists none, as ever, and reports nothing.
TEST_F(HandlesTest, AListTheDatabaseDidNotAnswerKeepsWhatItListedUntilTheNextStep) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        bool database;
    };
    const Case cases[] = {
        {"another program's lock",
         [] {
             throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                           QStringLiteral("database is locked"), QStringLiteral("SELECT 1"),
                                           QStringLiteral("5"));
         },
         true},
        {"an error of the expression",
         [] { throw Error(ErrorCode::NoDerivation, QStringLiteral("nothing derives it")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first reading happens with the ordinary derivation in place, so that the list has
        // {"a"} to keep when the next one fails. Each case uses a group of its own, which keeps
        // the members of one case out of the other.
        Object* g = make("Group", "g");
        make("Material", "a", g);
        ReferenceHandle root(system.get(), "Group");
        root.setValue(g);
        ListHandle list(&root, "allMembers");
        ASSERT_EQ(names(list.list()), QStringList{"a"});

        int reads = 0;
        bool failing = true;
        // Counts and fails the derivation of allMembers alone; other members pass straight on to
        // the fixture's function. The count starts after the first successful reading, so a value
        // of 1 below means one failed attempt.
        callouts.derive = [&](Object* o, int member, DeriveContext& ctx) {
            if (o->memberInfo(member)->name == QLatin1String("allMembers")) {
                ++reads;
                if (failing)
                    c.fail();
            }
            return deriveCodeMember(o, member, ctx);
        };
        int reported = 0;
        setReadFailureReporter([&](const std::exception_ptr&) { ++reported; });
        // The reporter is installed for the whole program and refers to a local counter. The guard
        // is declared after that counter and thus removes the reporter first, also when the round
        // is left early.
        const auto reset = qScopeGuard([] { setReadFailureReporter({}); });

        // A new member changes what allMembers was derived from, which makes the list stale; the
        // next list() call runs the failing callout.
        make("Material", "b", g);
        EXPECT_EQ(names(list.list()), c.database ? QStringList{"a"} : QStringList{});
        EXPECT_FALSE(list.lastError().isEmpty());
        EXPECT_EQ(reported, c.database ? 1 : 0);
        // Three more reads must not reach the derivation in either case: a kept list waits for the
        // user's next step, and a failed expression waits for a change in what it read.
        for (int paint = 0; paint < 3; ++paint)
            list.list();
        EXPECT_EQ(reads, 1) << "read again before the user's next step";
        if (c.database) {
            EXPECT_TRUE(list.isStale());
            // Still refused at the next step: kept, and not reported again.
            QObject window;
            // A plain key press sent to an ordinary QObject is enough to count as the user's next
            // step; no real window is needed. It allows one new attempt, which raises reads from 1
            // to 2, while reported stays at 1 because the same failure is still going on.
            QEvent key(QEvent::KeyPress);
            QCoreApplication::sendEvent(&window, &key);
            EXPECT_EQ(names(list.list()), QStringList{"a"});
            EXPECT_EQ(reads, 2);
            EXPECT_EQ(reported, 1);
        }

        // From here the derivation would succeed for both cases, but the key press revives just
        // the list that the database left unanswered, which now shows a and b. The expression
        // error stays in force with its empty list and its message, as nothing the expression
        // depends on has changed.
        failing = false;
        QObject window;
        QEvent key(QEvent::KeyPress);
        QCoreApplication::sendEvent(&window, &key);
        EXPECT_EQ(names(list.list()), c.database ? (QStringList{"a", "b"}) : QStringList{});
        EXPECT_EQ(list.lastError().isEmpty(), c.database);
        // The callout refers to locals of this loop round and has to be replaced before they go
        // out of scope.
        callouts.derive = deriveCodeMember;
    }
}

// A follower (one text, or one text per row of a list) whose expression reads what the database does not
// answer: it shows nothing rather than a row of "none", hands the failure to the program to be told, is
// not read again at each display before the user's next step, and reads again at that step.
TEST_F(HandlesTest, AFollowerTheDatabaseDidNotAnswerShowsNothingAndReadsAgainAtTheNextStep) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(m);
    ReferenceHandle group(system.get(), "Group");
    group.setValue(g);
    ListHandle members(&group, "allMembers");

    int reads = 0;
    bool failing = true;
    callouts.derive = [&](Object* o, int member, DeriveContext& ctx) {
        if (o->memberInfo(member)->name == QLatin1String("path")) {
            ++reads;
            if (failing)
                throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                              QStringLiteral("database is locked"),
                                              QStringLiteral("SELECT 1"), QStringLiteral("5"));
        }
        return deriveCodeMember(o, member, ctx);
    };
    // Both guards are declared before the followers, so the followers are destroyed first and the
    // callout and reporter are reset afterwards, while the locals they refer to still exist.
    const auto restore = qScopeGuard([this] { callouts.derive = deriveCodeMember; });
    int reported = 0;
    setReadFailureReporter([&](const std::exception_ptr&) { ++reported; });
    const auto reset = qScopeGuard([] { setReadFailureReporter({}); });

    auto single = follow(&ref, "path");
    StringListFollower rows;
    rows.rowProperties().setNilText("<нет>");
    rows.rowProperties().setExpression("path");
    rows.setListHandle(&members);
    displayAll();
    // The single follower falls back to its nil text, but the list follower shows no rows at all,
    // although a nil text is set for its rows too. Two reports: one for each follower.
    EXPECT_EQ(single->text(), "<нет>");
    EXPECT_EQ(rows.texts(), QStringList{}) << rows.texts().join('|').toStdString();
    EXPECT_EQ(reported, 2);
    // The number of derivations one display needs is not fixed here; what matters is that a second
    // displayAll() adds none.
    const int readsWhileHeld = reads;
    displayAll();
    EXPECT_EQ(reads, readsWhileHeld) << "read again before the user's next step";

    failing = false;
    QObject window;
    QEvent key(QEvent::KeyPress);
    QCoreApplication::sendEvent(&window, &key);
    displayAll();
    // A path is the owner's path, a backslash and the object's own name, so m inside g reads g\m.
    // The successful reading adds nothing to the two earlier reports.
    EXPECT_EQ(single->text(), "g\\m");
    EXPECT_EQ(rows.texts(), QStringList{"g\\m"});
    EXPECT_EQ(reported, 2);
}

TEST_F(HandlesTest, ListHandleCurrentElementIsAlwaysElementCurrentIndex) {
    Object* g = make("Group", "g");
    QList<Object*> items;
    for (const char* n : {"a", "b", "c", "d"})
        items << make("Material", n, g);
    ReferenceHandle root(system.get(), "Group");
    root.setValue(g);
    ListHandle list(&root, "parts");
    ExpressionHandle currentName(&list, "name");
    QSignalSpy indexChanges(&list, &ListHandle::currentIndexChanged);

    // Checks the index, the element and a dependent handle together. The handle on "name" takes
    // the list's current element as its context, so it has to turn nil whenever the index is -1.
    // The list is indexed just for index 0 and up, since at(-1) is out of range.
    const auto check = [&](int index, const char* element) {
        EXPECT_EQ(list.currentIndex(), index);
        EXPECT_EQ(label(list.currentElement()), element);
        if (index >= 0) {
            EXPECT_EQ(list.currentElement(), list.list().at(index));
        }
        EXPECT_EQ(show(currentName.value()), index >= 0 ? QString("'%1'").arg(element) : "nil");
    };
    check(-1, "nil");
    list.setCurrentIndex(2);
    check(2, "c");
    list.setCurrentIndex(7); // beyond the list
    check(-1, "nil");
    list.setCurrentIndex(3);
    check(3, "d");
    items[0]->setLink(partOf, nullptr); // the list shifts: index 3 is beyond it now
    check(-1, "nil");
    // Without "a" the list is b, c, d, so index 1 is c. Moving position 2 to the front makes it d,
    // b, c: the index stays 1 and the current element becomes b. The index is what persists, not
    // the element.
    list.setCurrentIndex(1);
    check(1, "c");
    g->links(parts).move(2, 0); // index 1 now holds another element
    check(1, "b");
    // A disabled list reads as empty and drops its current index. Enabling it again brings the
    // three elements back.
    list.setEnabled(false);
    check(-1, "nil");
    EXPECT_EQ(list.count(), 0);
    list.setEnabled(true);
    EXPECT_EQ(list.count(), 3);
    root.setValue(nullptr);
    EXPECT_EQ(list.count(), 0);
    check(-1, "nil");
    // The index passed through 2, -1, 3, -1, 1 and -1; the check sets a lower bound and does not
    // fix how many signals are sent.
    EXPECT_GE(indexChanges.count(), 5);
    // The element type comes from the expression and the root's declared class, so it is
    // TreeElement although the members were materials and the root is now null.
    EXPECT_EQ(list.staticType(), ocl::Type::object(cls("TreeElement")));
    {
        ReferenceHandle shortLived(system.get());
        shortLived.setValue(g);
        // The list outlives this root. When the scope ends, the root's destructor has to detach
        // the list, or the count() after it would read through a dangling pointer.
        list.setRoot(&shortLived);
        EXPECT_EQ(list.count(), 3);
    }
    EXPECT_EQ(list.count(), 0) << "a root that is gone gives an empty list";
}

TEST_F(HandlesTest, EvaluateInDatabaseIsKeptAndGivesTheResultsOfMemory) {
    make("Material", "a");
    make("Material", "b");
    // The explicit ordering matters because the two results are compared as string lists, where
    // the same names in another order would count as a difference.
    ListHandle list(system.get(), "Material.allInstances->orderby(name)");
    const QStringList inMemory = names(list.list());
    list.setEvaluateInDatabase(true);
    EXPECT_TRUE(list.evaluateInDatabase());
    EXPECT_EQ(names(list.list()), inMemory);
}

TEST_F(HandlesTest, MutabilityOfMembers) {
    Object* m = make("Material", "m");
    Object* s = make("Sortament", "s");
    // Adding to the many-to-many link creates the link object that the next line fetches, so the
    // table can also ask about a link object's own ends.
    m->links(no("Material.sortament")).add(s);
    Object* link = m->list(no("Material.SortamentMaterial")).at(0);
    Object* inst = make("Instance", "i");
    Object* gone = make("Material", "gone");
    // Deleted but not yet released: the pointer still works and the object can answer. Named.name
    // is mutable on m and not on this one, so the answer depends on the object's state as well as
    // on the member.
    gone->deleteObject();
    struct Case {
        const char* what;
        Object* object;
        const char* member;
        bool mutableMember;
    };
    const Case cases[] = {
        {"stored attribute", m, "Named.name", true},
        {"transient attribute", m, "Root.tmpOptions", true},
        {"single link", m, "TreeElement.partOf", true},
        {"flag", m, "Named.hidden", true},
        {"read-only flag", m, "Named.locked", false},
        {"held", m, "Named.checked", true},
        {"reverse-derived", inst, "Instance.massText", true},
        {"code-derived without write-back", m, "TreeElement.path", false},
        {"OCL-derived", m, "Named.displayName", false},
        {"multi-link", m, "Material.sortament", false},
        {"link objects", m, "Material.SortamentMaterial", false},
        {"link-object end", link, "SortamentMaterial.material", false},
        {"deleted object", gone, "Named.name", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->isMutable(no(c.member)), c.mutableMember) << c.what;
}

TEST_F(HandlesTest, MemberTargetOfAnExpressionsLastStep) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    ocl::Variables vars;
    vars.setObject("other", g, cls("Group"));
    struct Case {
        const char* expression;
        const char* object; // label, or "none"
        const char* member;
    };
    // A target exists when the last step is a member read from one object. From m, partOf.name
    // goes to g and ends at its name; self.partOf.parts->first.code goes up to g and comes back to
    // m, its sole part. An operation, a list, a bare object or a nil on the way leaves nothing
    // that could be written.
    const Case cases[] = {
        {"name", "m", "name"},
        {"partOf.name", "g", "name"},
        {"partOf", "m", "partOf"},
        {"self.partOf.parts->first.code", "m", "code"},
        {"other.name", "g", "name"},
        {"displayName", "m", "displayName"},
        {"partOf.partOf.name", "none", ""}, // nil on the way
        {"name.toUpper", "none", ""},       // an operation
        {"partOf.parts.name", "none", ""},  // collected over a list
        {"self", "none", ""},
        {"other", "none", ""},
        {"'text'", "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const ocl::MemberTarget t = ocl->evaluateMember(c.expression, m, &vars);
        EXPECT_EQ(t ? label(t.object) : QString("none"), c.object);
        if (t) {
            EXPECT_EQ(t.object->memberInfo(t.member)->name, c.member);
        }
    }
}

TEST_F(HandlesTest, WriteBackThroughAFollower) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    Object* inst = make("Instance", "i");
    ReferenceHandle ref(system.get());
    ref.setValue(m);
    struct Case {
        const char* expression;
        const char* text;
        bool mutableMember;
        bool written;
        const char* after; // the expression's value afterwards
    };
    // The rows run in order on the same objects, so later ones see earlier writes. After "G2" and
    // the empty name, displayName reads ' ()' and path reads 'G2\'. Mutable and written are
    // separate answers: density accepts writing but not the word given, and partOf is mutable yet
    // takes no text.
    const Case cases[] = {
        {"partOf.name", "G2", true, true, "'G2'"},
        {"name", "", true, true, "''"}, // Null into a String member writes ''
        {"density", "7.8", true, true, "7.8"},
        {"density", "", true, true, "nil"},
        {"density", "много", true, false, "nil"}, // no number: nothing changes
        {"approved", "true", true, true, "true"},
        {"hidden", "true", true, true, "true"},
        {"displayName", "x", false, false, "' ()'"},
        {"path", "x", false, false, "'G2\\'"},
        {"partOf", "x", true, false, "G2"}, // a link takes no text
        {"name.toUpper", "x", false, false, "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        auto f = follow(&ref, c.expression);
        traces.clear();
        EXPECT_EQ(f->isMutable(), c.mutableMember);
        EXPECT_EQ(f->writeBack(c.text), c.written);
        // A refused write returns false and leaves a trace instead of throwing; a successful one
        // leaves none.
        EXPECT_EQ(traces.isEmpty(), c.written) << traces.join('\n').toStdString();
        EXPECT_EQ(eval(c.expression, m), c.after);
    }
    // The handle moves on to an Instance, where massText is written through the reverse callout
    // set in SetUp() and arrives as a number in mass.
    ref.setValue(inst);
    auto f = follow(&ref, "massText");
    EXPECT_TRUE(f->writeBack("2.5"));
    EXPECT_EQ(inst->getDouble(no("Instance.mass")), 2.5);

    Object* gone = make("Material", "x");
    gone->deleteObject();
    // Called directly with a deleted object, writeMember() throws, unlike a follower's
    // writeBack(), which reports a refusal by its result.
    EXPECT_THROW(writeMember({gone, name}, Value::string("y")), Error);
}

TEST_F(HandlesTest, InvalidatedDerivedMembersReachTheirFollowers) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(m);
    auto ocl = follow(&ref, "displayName"); // OCL-derived from name and code
    auto code = follow(&ref, "path");       // code-derived from name and partOf.path
    displayAll();
    ASSERT_EQ(ocl->text(), "m ()");
    ASSERT_EQ(code->text(), "g\\m");
    // Renaming the group touches the path of its part through partOf.path, but not displayName,
    // which reads the material's own name and code. Setting the code afterwards invalidates the
    // other follower.
    g->setString(name, "G");
    EXPECT_FALSE(ocl->isOutOfDate());
    EXPECT_TRUE(code->isOutOfDate());
    m->setString(no("Named.code"), "7");
    EXPECT_TRUE(ocl->isOutOfDate());
    displayAll();
    EXPECT_EQ(ocl->text(), "m (7)");
    EXPECT_EQ(code->text(), "G\\m");
}

TEST_F(HandlesTest, ExpressionsThatDoNotParseOrBindGiveTheNilTextAndATrace) {
    Object* m = make("Material", "m");
    ReferenceHandle ref(system.get(), "Material");
    ref.setValue(m);
    // The samples fail in different ways: broken syntax, an unknown member, a String compared with
    // a number, and a division that is well formed but has no value. Followers and handles treat
    // them alike.
    for (const char* bad : {"name +", "noSuchMember", "name = 1", "(((", "1 / 0"}) {
        SCOPED_TRACE(bad);
        traces.clear();
        auto f = follow(&ref, bad);
        EXPECT_NO_THROW(displayAll());
        EXPECT_EQ(f->text(), "<нет>");
        // Counted before the ExpressionHandle below is created, so this is the follower's trace
        // alone. It has to quote the expression, or a reader of the trace could not tell which one
        // failed.
        EXPECT_EQ(traces.size(), 1);
        EXPECT_TRUE(traces.value(0).contains(bad)) << traces.value(0).toStdString();
        ExpressionHandle h(&ref, bad);
        EXPECT_TRUE(h.value().value().isNull());
        EXPECT_FALSE(h.lastError().isEmpty());
    }
}

TEST_F(HandlesTest, ExpressionHandleIsStaleOnlyAfterAChangeOfWhatItRead) {
    Object* g = make("Group", "g");
    Object* a = make("Material", "a", g);
    make("Material", "b", g);
    ReferenceHandle root(system.get(), "Group");
    root.setValue(g);
    // The result depends on the root, its parts, their names and the variable. With parts a and b
    // and skip "a", one part remains, so the size is 1.
    ExpressionHandle h(&root, "parts->select(name <> skip)->size");
    OclVariables vars(system.get());
    vars.setValue("skip", Value::string("a"));
    h.setVariables(&vars);
    EXPECT_EQ(show(h.value()), "1");
    EXPECT_FALSE(h.isStale());
    make("Card"); // not read
    EXPECT_FALSE(h.isStale());
    QSignalSpy changed(&h, &ElementHandle::changed);
    a->setString(name, "c");
    a->setString(name, "d");
    EXPECT_TRUE(h.isStale());
    EXPECT_EQ(changed.count(), 1); // told once until it is read again
    // The names are now d and b, neither equal to "a", hence 2. This read also arms the handle
    // again: the change of skip to "b" leaves d alone, gives 1 and brings the second signal.
    EXPECT_EQ(show(h.value()), "2");
    vars.setValue("skip", Value::string("b"));
    EXPECT_EQ(show(h.value()), "1");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(HandlesTest, HandleValuedVariableFollowsItsHandle) {
    Object* a = make("Material", "a");
    Object* b = make("Material", "b");
    ReferenceHandle selected(system.get(), "Material");
    selected.setValue(a);
    OclVariables vars(system.get());
    // The variable is bound to the handle, not to the object it holds now. Both a new object in
    // the handle and a new name on that object therefore reach the follower: a, b and bb, three
    // displays.
    vars.setHandle("sel", &selected);
    int displays = 0;
    auto f = follow(system.get(), "sel.name", &displays);
    f->setVariables(&vars);
    displayAll();
    ASSERT_EQ(f->text(), "a");
    selected.setValue(b);
    EXPECT_TRUE(f->isOutOfDate());
    displayAll();
    EXPECT_EQ(f->text(), "b");
    b->setString(name, "bb");
    displayAll();
    EXPECT_EQ(f->text(), "bb");
    EXPECT_EQ(displays, 3);
}

TEST_F(HandlesTest, StringFollowerRepresentationsAndRenderer) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    m->setString(no("Named.code"), "M1");
    ocl->setTextRepresentation(cls("Named"), "name");
    // A second representation under number 2 beside the default one. The follower shows objects
    // through the representation chosen, so the same part m appears as "m" and then as "M1 m".
    ocl->setTextRepresentation(cls("Named"), "code + ' ' + name", 2);
    ReferenceHandle ref(system.get(), "Group");
    ref.setValue(g);
    auto f = follow(&ref, "parts");
    displayAll();
    EXPECT_EQ(f->text(), "m");
    f->setRepresentation(2);
    displayAll();
    EXPECT_EQ(f->text(), "M1 m");
    m->setString(name, "n"); // read through the representation
    displayAll();
    EXPECT_EQ(f->text(), "M1 n");
    // A renderer replaces the text made from the expression. It is given the handle's element,
    // here the group, which is why the label is "g" though the expression is "parts". Its direct
    // read of density is covered by the explicit subscription, which makes the later write of 7.8
    // mark the follower out of date.
    f->setRenderer([&](const ocl::Result& element, Subscriber& subscriber) {
        subscriber.subscribe(m, no("Material.density")); // a subscription of its own
        return QString("%1: %2").arg(label(element.object())).arg(m->getDouble(no("Material.density")));
    });
    displayAll();
    EXPECT_EQ(f->text(), "g: 0");
    m->setDouble(no("Material.density"), 7.8);
    EXPECT_TRUE(f->isOutOfDate());
    displayAll();
    EXPECT_EQ(f->text(), "g: 7.8");
}

TEST_F(HandlesTest, ImmediateFollowerIsToldWhenTheChangeHasCompleted) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m", g);
    ReferenceHandle ref(system.get(), "Material");
    PlaceableSubscriber sub;
    int told = 0;
    bool inTheMiddle = false;
    // Collects over all calls whether the space was still in the middle of a change. A callback
    // that reads objects then could see a link with one end set and the other not.
    sub.setOnReceive([&] {
        ++told;
        inTheMiddle |= space->isChanging();
    });
    sub.setExpression("partOf.name");
    sub.setHandle(&ref);
    EXPECT_EQ(told, 1); // at once: nothing was being changed
    ref.setValue(m);
    EXPECT_EQ(told, 2);
    Object* g2 = make("Group", "g2");
    m->setLink(partOf, g2); // both ends and the name read: one change, one call
    EXPECT_EQ(told, 3);
    g2->setString(name, "x");
    EXPECT_EQ(told, 4);
    // The expression was read again after the move to g2, and that reading replaced the old
    // subscriptions; the former group no longer triggers a call.
    g->setString(name, "not read any more");
    EXPECT_EQ(told, 4);
    m->deleteObject();
    EXPECT_EQ(told, 5);
    EXPECT_FALSE(inTheMiddle);
    // The immediate subscriber does not pass through the display queue, so nothing is waiting
    // there although displayAll() was not called in this test.
    EXPECT_EQ(DisplayQueue::instance().count(), 0);
}

} // namespace

} // namespace osys::test
