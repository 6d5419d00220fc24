// Moving elements between classifier groups (CanPaste, Paste), the paths that follow, and the item
// class of each kind of group.
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Builds small classifier trees and checks what may be moved where, and what a move changes.
// CanPaste answers for a target, a member and a uniqueness flag without moving anything; Paste
// moves the member or leaves it in place. A leaf used as a target stands for its group, which is
// also what asNode returns. Path, level and root are read from the chain of groups above an
// element, so the tests change the group links and then read these again. The last test covers the
// item class that each kind of group reports.
class Trees : public ::testing::Test {
protected:
    Catalogue catalogue;
    // The group is set even when it is null, so an element named without one ends up at the top
    // level.
    template <class T> T* named(const char* name, TAbsTreeNode* group = nullptr) {
        T* o = catalogue.named<T>(QString::fromUtf8(name));
        o->SetPartOf(group);
        return o;
    }
    // Searches all domains of the catalogue by object ID and gives null when none matches, so
    // callers have to check the result.
    TPropDefDomain* domain(const char* objectID) {
        for (osys::Object* o :
             catalogue.space().extent(catalogue.model().findClass(QStringLiteral("PropDefDomain"))))
            if (static_cast<TPropDefDomain*>(o)->GetObjectID() == QLatin1String(objectID))
                return static_cast<TPropDefDomain*>(o);
        return nullptr;
    }
};

TEST_F(Trees, CanPasteCases) {
    auto* top = named<TMaterialGroup>("Металлы");
    auto* sub = named<TMaterialGroup>("Стали", top);
    auto* subsub = named<TMaterialGroup>("Нержавеющие", sub);
    auto* beside = named<TMaterialGroup>("Сплавы");
    auto* steel = named<TMaterial>("Сталь 20", sub);
    auto* loose = named<TMaterial>("Без группы");
    auto* sameName = named<TMaterial>("СТАЛЬ 20");
    auto* sortament = named<TSortament>("Сталь 20");
    auto* cyr = named<TMaterial>("Ёлка", top);
    // Ё lies outside the unbroken run from А to Я in Unicode, so a comparison that folds case for
    // that run alone would miss this pair.
    auto* cyrUpper = named<TMaterial>("ЁЛКА");
    auto* sortGroup = named<TSortamentGroup>("Прокат");

    auto* common = domain("V7780B0CAC7054642B9D9DFBC3163E88A");
    auto* sortDomain = domain("VAD24CFB1E78148D89A882554CD403D27");
    // Both domains are expected in a fresh catalogue; without them the definition groups below
    // would be set up with null.
    ASSERT_TRUE(common && sortDomain);
    auto* defsCommon = named<TPropDefGroup>("Общие");
    defsCommon->SetPropDefDomainNative(common);
    auto* defsSort = named<TPropDefGroup>("Сортаментные");
    defsSort->SetPropDefDomainNative(sortDomain);
    auto* mass = named<TPropDef>("Масса", defsCommon);

    const struct {
        const char* what;
        // A leaf may be the target too. Through steel the answer is that of its group, where the
        // name is taken; loose has no group, and the same member with the same flag is accepted.
        TAbsTreeElement* target;
        TAbsTreeElement* member;
        // When set, a leaf of the same class and name already in the group refuses the paste. The
        // member itself counts, so steel is refused by the group that holds it, and accepted there
        // once the flag is off. A sortament called "Сталь 20" does not clash with the material.
        bool unique;
        // Kinds are kept apart for property definitions: they go into definition groups of their
        // own domain, and those groups refuse a material. A material into a sortament group is
        // accepted.
        bool result;
    } rows[] = {
        {"nil member", top, nullptr, false, false},
        {"member is the target", top, top, false, false},
        {"group into its own subgroup", subsub, top, false, false},
        {"group into a leaf below it", steel, top, false, false},
        {"group into a group beside it", beside, sub, false, true},
        {"same name ignoring case, unique", sub, sameName, true, false},
        {"same name ignoring case, not unique", sub, sameName, false, true},
        {"same name, another leaf class", sub, sortament, true, true},
        {"into the group that holds it, unique", sub, steel, true, false},
        {"into the group that holds it, not unique", sub, steel, false, true},
        {"Cyrillic name differing in case", top, cyrUpper, true, false},
        {"leaf target stands for its group", steel, sameName, true, false},
        {"leaf target without group", loose, sameName, true, true},
        {"definition into its own domain", defsCommon, mass, false, true},
        {"definition into another domain", defsSort, mass, false, false},
        {"definition into a material group", top, mass, false, false},
        {"material into a definition group", defsCommon, steel, false, false},
        {"material into a group of another tree", sortGroup, steel, false, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.target->CanPaste(r.member, r.unique), r.result) << r.what;
    (void)cyr;
    // CanPaste changes nothing.
    EXPECT_EQ(steel->GetPartOf(), sub);
    EXPECT_EQ(top->GetPartOf(), nullptr);
}

TEST_F(Trees, PasteMovesIntoTheGroupOrNowhere) {
    auto* top = named<TMaterialGroup>("Металлы");
    auto* sub = named<TMaterialGroup>("Стали", top);
    auto* other = named<TMaterialGroup>("Сплавы");
    auto* steel = named<TMaterial>("Сталь 20", sub);
    auto* alloy = named<TMaterial>("Д16", other);
    auto* loose = named<TMaterial>("Без группы");

    steel->Paste(alloy, true); // onto a leaf: into its group
    EXPECT_EQ(alloy->GetPartOf(), sub);
    sub->Paste(top, false); // refused: stays
    EXPECT_EQ(top->GetPartOf(), nullptr);
    loose->Paste(alloy, true); // a leaf without group: to the top level
    EXPECT_EQ(alloy->GetPartOf(), nullptr);
    // A leaf gives its group, a group gives itself, and a leaf without a group gives null, which
    // is why the paste onto loose led to the top level.
    EXPECT_EQ(steel->asNode(), sub);
    EXPECT_EQ(sub->asNode(), sub);
    EXPECT_EQ(loose->asNode(), nullptr);
    other->Paste(sub, false);
    EXPECT_EQ(sub->GetPartOf(), other);
    // Steel itself was not moved. Its path changes because its group now lies in another one.
    EXPECT_EQ(steel->GetPath(), QString::fromUtf8("Сплавы\\Стали\\Сталь 20"));
}

TEST_F(Trees, PathsLevelsAndRoot) {
    auto* top = named<TMaterialGroup>("Металлы");
    auto* sub = named<TMaterialGroup>("Стали", top);
    auto* steel = named<TMaterial>("Сталь 20", sub);
    EXPECT_EQ(top->GetPath(), QString::fromUtf8("Металлы"));
    EXPECT_EQ(top->GetLevel(), 0);
    EXPECT_EQ(steel->GetLevel(), 2);
    EXPECT_EQ(steel->GetPath(), QString::fromUtf8("Металлы\\Стали\\Сталь 20"));
    // Differs from the plain path by one space, placed after the last backslash and before the
    // element's own name.
    EXPECT_EQ(steel->GetPathDelimited(), QString::fromUtf8("Металлы\\Стали\\ Сталь 20"));
    // A top-level element has no root and does not count as its own; the elements below it give
    // the topmost group.
    EXPECT_EQ(top->GetRootNode(), nullptr);
    EXPECT_EQ(steel->GetRootNode(), top);
    EXPECT_EQ(sub->GetRootNode(), top);
    EXPECT_EQ(steel->GetHashA(), "0000000000000000");
}

TEST_F(Trees, LeafClasses) {
    const struct {
        const char* group;
        const char* leafClass;
        // Not simply the class name: GOST_Mat has the ID Gost_Mat, and the coating, definition and
        // context groups report their own class while the ID names the item. For the supplier
        // group the ID is empty.
        const char* leafClassId;
    } rows[] = {
        {"MaterialGroup", "Material", "Material"},       {"SortamentGroup", "Sortament", "Sortament"},
        {"ProcessingGroup", "Processing", "Processing"}, {"ShapeGroup", "Shape", "Shape"},
        {"GostMatGroup", "GOST_Mat", "Gost_Mat"},        {"GostSortGroup", "GOST_SORT", "Gost_Sort"},
        {"GostTUGroup", "GOST_TU", "Gost_TU"},           {"CoatingGroup", "CoatingGroup", "Coating"},
        {"PropDefGroup", "PropDefGroup", "PropDef"},     {"ContextGroup", "ContextGroup", "Context"},
        {"SupplierGroup", "SupplierGroup", ""},
    };
    for (const auto& r : rows) {
        // The rows hold class names, so the groups are created by name. The cast relies on every
        // class in the table being a tree node, which a new row has to respect.
        auto* group = static_cast<TAbsTreeNode*>(catalogue.space().create(QString::fromLatin1(r.group)));
        // Stops the test before the next line reads the name through a null class.
        ASSERT_TRUE(group->LeafClass()) << r.group;
        EXPECT_EQ(group->LeafClass()->name, QLatin1String(r.leafClass)) << r.group;
        EXPECT_EQ(group->LeafClassID(), QLatin1String(r.leafClassId)) << r.group;
    }
}

} // namespace
