#include "testsupport/catalogue/CategoryContent.h"

#include "Client/model/CatalogueObjectUtils.h"

namespace testsupport {

namespace {

template <class T> T* Named(osys::ObjectSpace& space, const char* name, TAdmCategoryGroup* partOf) {
    auto* o = static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
    o->SetName(QString::fromUtf8(name));
    if (partOf)
        o->SetPartOf(partOf);
    return o;
}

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
    AddAdmCategory(c.steel, c.structural);
    AddAdmCategory(c.brass, c.structural);
    AddAdmCategory(c.brass, c.copper);
    AddAdmCategory(c.cutter, c.tool);
    AddAdmCategory(c.density, c.structural);
    return c;
}

} // namespace testsupport
