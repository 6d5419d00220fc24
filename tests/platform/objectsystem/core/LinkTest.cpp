/*
 * Checks that a change made at one end of a link shows up at the other end, for one-to-many,
 * one-to-one and many-to-many links, with and without link objects. The tests build objects with
 * the fixture's helpers, change a link through the single end or through the list a `links` call
 * returns, then read both ends back. Later tests follow deletion through owned objects and link
 * objects, and check which targets are refused. Event order is compared as text lines gathered in
 * a shared log, so links set up before subscribing leave no trace in it.
 */
#include "SpaceFixture.h"

using namespace osys;
using namespace osys::test;

namespace {

class Links : public SpaceTest {};

// Runs the list operations in sequence on one group, so each expectation depends on the steps
// before it. The first three steps give [m1], then [m1, m2], then [s, m1, m2].
TEST_F(Links, OneToManyKeepsBothEndsInStep) {
    Object* a = make("Group", "A");
    Object* b = make("Group", "B");
    Object* m1 = make("Material", "m1");
    Object* m2 = make("Material", "m2");
    Object* s = make("Sortament", "s");

    m1->setLink(partOf, a);       // through the single end
    a->links(parts).add(m2);      // through the list
    a->links(parts).insert(0, s); // at a position
    EXPECT_EQ(names(a->list(parts)), QStringList({"s", "m1", "m2"}));
    EXPECT_EQ(m2->link(partOf), a);
    EXPECT_EQ(s->link(partOf), a);

    a->links(parts).add(m1); // already there: nothing changes
    EXPECT_EQ(names(a->list(parts)), QStringList({"s", "m1", "m2"}));

    // The arguments are the old index and the new one: m2 leaves index 2 and lands at 0, and the
    // others shift down by one.
    a->links(parts).move(2, 0);
    EXPECT_EQ(names(a->list(parts)), QStringList({"m2", "s", "m1"}));

    a->links(parts).remove(s);
    EXPECT_EQ(s->link(partOf), nullptr);
    // With s gone the list is [m2, m1], so index 0 is m2. Removal by position must reset the
    // single end just as removal by object does.
    a->links(parts).removeAt(0);
    EXPECT_EQ(m2->link(partOf), nullptr);
    EXPECT_EQ(names(a->list(parts)), QStringList({"m1"}));

    // Both were unlinked from A above, so B gains them without a change of owner. Clearing must
    // then reset the element's own end too, not just empty the list.
    b->links(parts).add(s);
    b->links(parts).add(m2);
    b->links(parts).clear();
    EXPECT_TRUE(b->list(parts).isEmpty());
    EXPECT_EQ(m2->link(partOf), nullptr);
    // A holds one element here, so position 5 lies past the end and 3 is no valid destination.
    // Both calls throw.
    EXPECT_THROW(a->links(parts).insert(5, s), Error);
    EXPECT_THROW(a->links(parts).move(0, 3), Error);
}

// Fixes the order of events for a change of owner: the element's own end comes first, then the old
// owner's list, then the new owner's. Each member finishes its changed and completed pair before
// the next one starts.
TEST_F(Links, MovingAnElementBetweenOwnersTellsEveryMemberOnce) {
    Object* a = make("Group", "A");
    Object* b = make("Group", "B");
    Object* m = make("Material", "m");
    Object* other = make("Material", "x");
    m->setLink(partOf, a);
    other->setLink(partOf, b);

    QStringList log;
    Recorder rec(*space, log);
    rec.subscribe(a, parts);
    rec.subscribe(b, parts);
    rec.subscribe(m, partOf);
    logOwnerEvents(log);

    m->setLink(partOf, b);
    // Three members with four lines each: the subscriber and the owner both hear the change, then
    // both hear its completion. The element arrives at index 1 because x already holds 0 in B.
    EXPECT_EQ(log,
              QStringList({"sub changed m.partOf", "owner changed m.partOf", "sub completed m.partOf",
                           "owner completed m.partOf", "sub removed A.parts m@0", "owner removed A.parts",
                           "sub completed A.parts", "owner completed A.parts", "sub added B.parts m@1",
                           "owner added B.parts", "sub completed B.parts", "owner completed B.parts"}));
    EXPECT_TRUE(a->list(parts).isEmpty());
    EXPECT_EQ(names(b->list(parts)), QStringList({"x", "m"}));

    // The same move made through the other group's list.
    log.clear();
    // Adding to a list takes the element from its present owner, so no explicit removal from B is
    // needed. Three members complete, each heard by subscriber and owner, which gives the six
    // lines counted below.
    a->links(parts).add(m);
    EXPECT_EQ(m->link(partOf), a);
    EXPECT_EQ(names(b->list(parts)), QStringList({"x"}));
    EXPECT_EQ(log.filter("completed").size(), 6);
}

// With one object allowed at each end, a new link has to break the old link of either side. The
// steps approach this from both ends, and after each one the object that lost its partner must
// read null.
TEST_F(Links, OneToOneTakesOverThePartner) {
    const int card = no("Material.card");
    const int cardMaterial = no("Card.material");
    Object* m1 = make("Material", "m1");
    Object* m2 = make("Material", "m2");
    Object* c1 = make("Card");
    Object* c2 = make("Card");
    c1->setLink(cardMaterial, m1);
    EXPECT_EQ(m1->link(card), c1);
    m1->setLink(card, c2); // c1 loses m1
    EXPECT_EQ(c1->link(cardMaterial), nullptr);
    EXPECT_EQ(c2->link(cardMaterial), m1);
    c1->setLink(cardMaterial, m1); // c2 loses it again
    EXPECT_EQ(c2->link(cardMaterial), nullptr);
    EXPECT_EQ(m1->link(card), c1);
    // Here the card moves rather than the material: c1 leaves m1 for m2, so the end to be cleared
    // is the one on m1.
    c1->setLink(cardMaterial, m2); // m1 is left without a card
    EXPECT_EQ(m1->link(card), nullptr);
    EXPECT_EQ(m2->link(card), c1);
    c1->setLink(cardMaterial, nullptr);
    EXPECT_EQ(m2->link(card), nullptr);
}

// Both ends are lists with their own order. The insert at 0 puts m2 first in u1's list, while m1
// lists its users in the order they were linked: u1, then u2.
TEST_F(Links, ManyToManyWithoutLinkClass) {
    const int fav = no("Config.favourites");
    const int inFav = no("Material.inFavourites");
    Object* u1 = make("Config", "u1");
    Object* u2 = make("Config", "u2");
    Object* m1 = make("Material", "m1");
    Object* m2 = make("Material", "m2");
    u1->links(fav).add(m1);
    u1->links(fav).insert(0, m2);
    u2->links(fav).add(m1);
    EXPECT_EQ(names(u1->list(fav)), QStringList({"m2", "m1"}));
    EXPECT_EQ(names(m1->list(inFav)), QStringList({"u1", "u2"}));
    m1->links(inFav).remove(u1);
    EXPECT_EQ(names(u1->list(fav)), QStringList({"m2"}));
    EXPECT_EQ(names(m1->list(inFav)), QStringList({"u2"}));
}

// Each linked pair here is represented by an object of its own, reachable from both sides. The
// test follows these objects from linking through reordering to both ways of ending the link.
TEST_F(Links, LinkObjectsExistExactlyWhileTheirPairIsLinked) {
    const int material = no("Sortament.material");
    const int sLinks = no("Sortament.SortamentMaterial");
    const int sortament = no("Material.sortament");
    const int mLinks = no("Material.SortamentMaterial");
    const int endS = no("SortamentMaterial.sortament");
    const int endM = no("SortamentMaterial.material");
    QStringList created;
    // The callout also runs for link objects that nobody creates by hand. The log is emptied after
    // the three `make` calls so that it holds just those.
    callouts.completeCreate = [&](Object* o) { created << o->classInfo()->name; };
    Object* s = make("Sortament", "s");
    Object* m1 = make("Material", "m1");
    Object* m2 = make("Material", "m2");
    created.clear();

    s->links(material).add(m1);
    // The pair goes in at 0 in both lists, so the second link object made comes first. That is why
    // l2 is read at index 0 and l1 at index 1.
    s->links(material).insert(0, m2);
    EXPECT_EQ(created, QStringList({"SortamentMaterial", "SortamentMaterial"}));
    ASSERT_EQ(s->list(sLinks).count(), 2);
    Object* l2 = s->list(sLinks).at(0); // parallel to the role list
    Object* l1 = s->list(sLinks).at(1);
    EXPECT_EQ(l1->link(endS), s);
    EXPECT_EQ(l1->link(endM), m1);
    EXPECT_EQ(l2->link(endM), m2);
    EXPECT_EQ(m1->list(mLinks).at(0), l1);
    EXPECT_EQ(names(m1->list(sortament)), QStringList({"s"}));
    EXPECT_EQ(names(space->extent(cls("SortamentMaterial"))),
              QStringList({"SortamentMaterial", "SortamentMaterial"}));
    // A link object's ends can't be pointed elsewhere, and it can't be added to a list by hand.
    // Otherwise it could disagree with the pair it stands for.
    EXPECT_THROW(l1->setLink(endM, m2), Error); // the pair decides the ends
    EXPECT_THROW(m1->links(mLinks).add(l2), Error);

    // Reordering the role list must carry the link objects along, or an index would no longer
    // match a material with its own link object.
    s->links(material).move(0, 1);
    EXPECT_EQ(s->list(sLinks).at(1), l2);
    EXPECT_EQ(s->list(material).at(1), m2);

    m1->links(sortament).remove(s); // unlinking the pair deletes its link object
    EXPECT_TRUE(l1->isDeleted());
    EXPECT_EQ(s->list(sLinks).count(), 1);
    EXPECT_TRUE(m1->list(mLinks).isEmpty());

    l2->deleteObject(); // deleting the link object unlinks the pair
    EXPECT_TRUE(s->list(material).isEmpty());
    EXPECT_TRUE(m2->list(sortament).isEmpty());
    EXPECT_TRUE(space->extent(cls("SortamentMaterial")).isEmpty());
}

// The list on the material's side is read here by its number from the model. Deleting the target
// clears the bookmark's link but leaves the bookmark alive, since it isn't owned by the target.
TEST_F(Links, NonNavigableEndIsKeptInStep) {
    const int target = no("bookmark.target");
    const int bookmarks = no("Root.bookmarks");
    Object* m = make("Material", "m");
    Object* b1 = make("bookmark", "b1");
    Object* b2 = make("bookmark", "b2");
    b1->setLink(target, m);
    b2->setLink(target, m);
    EXPECT_EQ(names(m->list(bookmarks)), QStringList({"b1", "b2"}));
    m->deleteObject();
    EXPECT_EQ(b1->link(target), nullptr);
    EXPECT_FALSE(b1->isDeleted());
}

// The tree is top with d, sub and m2, and m1 under sub. The link object between m1 and s goes with
// m1, and takes the instance attached to it along.
TEST_F(Links, DeletingAGroupDeletesItsCompositeSubtree) {
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub");
    Object* m1 = make("Material", "m1");
    Object* m2 = make("Material", "m2");
    Object* s = make("Sortament", "s");
    Object* outside = make("Group", "outside");
    Object* d = make("Description");
    sub->setLink(partOf, top);
    m1->setLink(partOf, sub);
    m2->setLink(partOf, top);
    // s has another owner, so it must outlive the tree even though it is paired with m1 inside it.
    // It loses the pair and keeps its place in outside.
    s->setLink(partOf, outside);
    top->setLink(no("Group.description"), d);
    EXPECT_EQ(d->link(no("Description.owner")), top);
    s->links(no("Sortament.material")).add(m1);
    Object* link = s->list(no("Sortament.SortamentMaterial")).at(0);
    Object* inst = make("Instance", "i");
    inst->setLink(no("Instance.sortamentMaterial"), link);
    Object* fav = make("Config", "u");
    fav->links(no("Config.favourites")).add(m2);

    QStringList order;
    callouts.prepareDelete = [&](Object* o) { order << label(o); };
    top->deleteObject();
    // Each object is prepared before its members are cleared and before what it owns goes.
    EXPECT_EQ(order, QStringList({"top", "Description", "sub", "m1", "SortamentMaterial", "i", "m2"}));
    for (Object* o : {top, sub, m1, m2, d, link, inst})
        EXPECT_TRUE(o->isDeleted()) << label(o).toStdString();
    EXPECT_FALSE(s->isDeleted());
    EXPECT_TRUE(s->list(no("Sortament.material")).isEmpty());
    EXPECT_TRUE(fav->list(no("Config.favourites")).isEmpty());
    EXPECT_EQ(names(space->extent(cls("Named"))), QStringList({"s", "outside"}));
    EXPECT_EQ(names(outside->list(parts)), QStringList({"s"}));

    // Deleted objects refuse changes and links.
    EXPECT_THROW(m1->setString(no("Material.name"), "x"), Error);
    EXPECT_THROW(s->setLink(partOf, top), Error);
    // The list's owner is still alive here; the call is refused because the object being added is
    // deleted.
    EXPECT_THROW(fav->links(no("Config.favourites")).add(m2), Error);
    top->deleteObject(); // twice is harmless
}

// Starts the deletion at the material. The sortament survives with an empty list of link objects,
// while the instance goes because the link object owned it.
TEST_F(Links, DeletingOneEndDeletesTheLinkObjectsAndWhatTheyOwn) {
    Object* s = make("Sortament", "s");
    Object* m = make("Material", "m");
    s->links(no("Sortament.material")).add(m);
    Object* link = m->list(no("Material.SortamentMaterial")).at(0);
    Object* inst = make("Instance", "i");
    link->links(no("SortamentMaterial.instances")).add(inst);
    m->deleteObject();
    EXPECT_TRUE(link->isDeleted());
    EXPECT_TRUE(inst->isDeleted());
    EXPECT_TRUE(s->list(no("Sortament.SortamentMaterial")).isEmpty());
}

// Each group is owned by the other, so following ownership from a leads back to a. Deletion has to
// recognise an object already being deleted, or it would not end; the count of 2 is one
// preparation for each group.
TEST_F(Links, ACycleOfCompositesIsDeletedOnce) {
    Object* a = make("Group", "a");
    Object* b = make("Group", "b");
    a->setLink(partOf, b);
    b->setLink(partOf, a);
    int prepared = 0;
    callouts.prepareDelete = [&](Object*) { ++prepared; };
    a->deleteObject();
    EXPECT_EQ(prepared, 2);
    EXPECT_TRUE(b->isDeleted());
}

TEST_F(Links, TargetsAreChecked) {
    Object* m = make("Material", "m");
    Object* i = make("Instance", "i");
    // The second space shares the model, so its Group would be a fitting class for the link.
    // Belonging to another space is then the sole reason to refuse it.
    ObjectSpace other(testModel());
    Object* foreign = other.create("Group");
    struct Row {
        std::function<void()> action;
        ErrorCode code;
    } rows[] = {
        {[&] { m->setLink(partOf, i); }, ErrorCode::WrongClass},
        {[&] { m->setLink(partOf, foreign); }, ErrorCode::ForeignObject},
        {[&] { m->links(no("Material.inFavourites")).add(i); }, ErrorCode::WrongClass},
        {[&] { m->setLink(no("Material.rootNode"), nullptr); }, ErrorCode::NotMutable},
        {[&] { m->links(no("Material.name")); }, ErrorCode::WrongMemberKind},
    };
    // An action that doesn't throw reaches ADD_FAILURE, which records the failure and lets the
    // remaining rows run. The last row's error comes from asking for the list itself, before
    // anything is added.
    for (const Row& r : rows) {
        try {
            r.action();
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), r.code) << e.what();
        }
    }
    // The two refused owners must not have been set in part before the check threw.
    EXPECT_EQ(m->link(partOf), nullptr);
}

} // namespace
