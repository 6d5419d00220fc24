/*
 * Checks that stored objects survive saving and loading for the whole model. The first phase
 * creates and saves objects covering each concrete stored class except the root, and notes their
 * column values and links by object id. The second phase fetches the same ids into a fresh object
 * space and compares. The two phases share only the database, the model, the mapping and the two
 * hashes.
 */
#include "testsupport/catalogue/CatalogueRoundTrip.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QHash>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The first concrete stored class at or below the class, in model order.
const osys::ClassInfo* concreteBelow(const osys::Model& model, const osys::ClassInfo* cls) {
    // A class that is itself concrete and stored can be the answer, since isA() includes the
    // class; null means there is none, which the caller asserts against.
    for (const osys::ClassInfo* c : model.classes())
        if (c->isA(cls) && c->persistent && !c->abstract)
            return c;
    return nullptr;
}

// What a stored member held when it was saved: the value, or the id of the linked object (-1: none).
struct Stored {
    const osys::MemberInfo* member;
    osys::Value value;
    qint32 target = -1;
};

} // namespace

void ExpectEveryStoredClassRoundTrip(QSqlDatabase db, const std::shared_ptr<const osys::Model>& model,
                                     const std::shared_ptr<const osys::persist::Mapping>& mapping) {
    using namespace osys;
    QHash<qint32, std::vector<Stored>> saved;
    QHash<qint32, const ClassInfo*> classOf;
    {
        ObjectSpace space(model);
        persist::Persistence store(space, db, mapping);
        for (const ClassInfo* c : model->classes()) {
            if (!c->persistent || c->abstract || c == model->root())
                continue;
            if (const AssociationInfo* a = c->linkOf) {
                // Objects of a link class come from linking two others. The end that has a member
                // is used: if ends[0] has none, k is 1, so an object for ends[1].on gets one for
                // ends[0].on added.
                const int k = a->ends[0].member ? 0 : 1;
                const ClassInfo* on = concreteBelow(*model, a->ends[k].on);
                const ClassInfo* to = concreteBelow(*model, a->ends[1 - k].on);
                ASSERT_TRUE(on && to) << str(c->name);
                space.create(on)->links(a->ends[k].member->index).add(space.create(to));
            } else {
                space.create(c);
            }
        }
        ASSERT_NO_THROW(store.save());
        EXPECT_TRUE(space.dirtyObjects().empty());
        QSet<const ClassInfo*> classes;
        for (Object* o : space.extent(model->root())) {
            classes.insert(o->classInfo());
            classOf.insert(o->id(), o->classInfo());
            // Multi-links are left out, as they have no value of their own to compare. An
            // attribute keeps its value and target -1; a link keeps an empty value and the
            // target's id.
            for (const MemberInfo* m : o->classInfo()->members)
                if (m->hasColumn() && m->kind != MemberKind::MultiLink)
                    saved[o->id()].push_back(
                        {m, m->isAttribute() ? o->value(m->index) : Value(),
                         m->isLink() && o->link(m->index) ? o->link(m->index)->id() : -1});
        }
        // Link objects were made only indirectly, so this confirms that they too exist.
        for (const ClassInfo* c : model->classes())
            if (c->persistent && !c->abstract && c != model->root())
                EXPECT_TRUE(classes.contains(c)) << str(c->name) << " has no object";
    }

    // The first space is gone by now, so the values compared below have to come from the database.
    ObjectSpace space(model);
    persist::Persistence store(space, db, mapping);
    QStringList traces;
    store.setTrace([&](const QString& line) { traces << line; });
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        Object* o = store.fetchId(it.key());
        ASSERT_NE(o, nullptr) << it.key();
        EXPECT_EQ(o->classInfo(), classOf[it.key()]);
        for (const Stored& s : *it) {
            const std::string what = str(o->classInfo()->name + "." + s.member->name);
            if (s.member->isAttribute()) {
                EXPECT_TRUE(o->value(s.member->index) == s.value) << what;
            } else {
                Object* t = o->link(s.member->index);
                EXPECT_EQ(t ? t->id() : -1, s.target) << what;
            }
        }
    }
    // Loading must neither mark an object as changed nor make the store trace a line.
    EXPECT_TRUE(space.dirtyObjects().empty());
    EXPECT_TRUE(traces.isEmpty()) << str(traces.join('\n'));
}

} // namespace testsupport
