/*
 * Builds a small tree of category groups, categories, materials and material groups in an object
 * space for tests, and can make an object look locked by someone else. Build works from the top
 * down, since a parent must exist before a child is put into it, and assigns categories once both
 * sides are there. Nothing is saved, and the struct returned only points to objects of the space.
 */
#include "testsupport/catalogue/CategoryContent.h"

#include "Client/model/CatalogueObjectUtils.h"

namespace testsupport {

namespace {

// Serves groups and categories alike, as both go into a TAdmCategoryGroup. A null partOf leaves
// the object at the top level. The cast relies on create returning the class that T::ClassName
// names.
template <class T> T* Named(osys::ObjectSpace& space, const char* name, TAdmCategoryGroup* partOf) {
    auto* o = static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
    o->SetName(QString::fromUtf8(name));
    if (partOf)
        o->SetPartOf(partOf);
    return o;
}

// Takes no parent: materials go into a TMaterialGroup and not a category group, so Build places
// them itself.
template <class T> T* Leaf(osys::ObjectSpace& space, const char* name) {
    auto* o = static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
    o->SetName(QString::fromUtf8(name));
    return o;
}

} // namespace

CategoryContent CategoryContent::Build(osys::ObjectSpace& space) {
    CategoryContent c;
    c.root = Named<TAdmCategoryGroup>(space, "Категории", nullptr);
    c.metals = Named<TAdmCategoryGroup>(space, "Металлы", c.root);
    c.stainless = Named<TAdmCategoryGroup>(space, "Нержавеющие", c.metals);
    c.other = Named<TAdmCategoryGroup>(space, "Прочие", c.root);
    c.empty = Named<TAdmCategoryGroup>(space, "Пустая", nullptr);
    c.structural = Named<TAdmCategory>(space, "Конструкционные", c.metals);
    c.tool = Named<TAdmCategory>(space, "Инструментальные", c.metals);
    c.austenitic = Named<TAdmCategory>(space, "Аустенитные", c.stainless);
    c.copper = Named<TAdmCategory>(space, "Медные", c.other);
    c.structural->SetChecked(true);
    c.steel = Leaf<TMaterial>(space, "Сталь 20");
    c.brass = Leaf<TMaterial>(space, "Латунь Л63");
    c.cutter = Leaf<TMaterial>(space, "Р6М5");
    c.density = Leaf<TPropDef>(space, "Плотность");
    c.materials = Leaf<TMaterialGroup>(space, "Материалы");
    c.steels = Leaf<TMaterialGroup>(space, "Стали");
    c.alloys = Leaf<TMaterialGroup>(space, "Сплавы");
    c.steels->SetPartOf(c.materials);
    c.alloys->SetPartOf(c.materials);
    c.steel->SetPartOf(c.steels);
    c.cutter->SetPartOf(c.steels);
    c.brass->SetPartOf(c.alloys);
    // Brass gets two categories from different branches, the structural one has three carriers,
    // and the austenitic one is left without any.
    AddAdmCategory(c.steel, c.structural);
    AddAdmCategory(c.brass, c.structural);
    AddAdmCategory(c.brass, c.copper);
    AddAdmCategory(c.cutter, c.tool);
    AddAdmCategory(c.density, c.structural);
    return c;
}

void CategoryContent::LockByAnotherUser(osys::ObjectSpace& space, TSelectedAbleObject* object) {
    auto* root = extentOf<TRDRoot>(space).empty()
                     ? static_cast<TRDRoot*>(space.create(QString::fromUtf8(TRDRoot::ClassName)))
                     : extentOf<TRDRoot>(space).front();
    // An id that the session has already is kept; only an empty one is filled in, so that the two
    // connections below can be told apart.
    if (root->GetPublicID().isEmpty())
        root->SetPublicID(QStringLiteral("session"));
    // The session's own connection is made too, carrying the root's id, so the lock's holder is a
    // different connection beside a present one.
    auto* own = static_cast<TConnection*>(space.create(QString::fromUtf8(TConnection::ClassName)));
    own->SetPublicID(root->GetPublicID());
    auto* other = static_cast<TConnection*>(space.create(QString::fromUtf8(TConnection::ClassName)));
    other->SetPublicID(QStringLiteral("another user"));
    auto* lock = static_cast<TLock*>(space.create(QString::fromUtf8(TLock::ClassName)));
    lock->SetLockType(4);
    // The lock names its object by the id as text and not by a link, so the object must have its
    // final id before this call.
    lock->SetId(QString::number(object->id()));
    lock->SetConnection(other);
}

} // namespace testsupport
