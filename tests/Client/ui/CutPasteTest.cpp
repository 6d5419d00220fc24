// Cut and paste of tree elements over a small catalogue: which moves the manager allows per tree
// kind, the move as one undo step with one journal level, and forgetting a deleted cut element.
#include "Client/ui/CutPaste.h"
#include "Client/base/UndoManager.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Keeps a copy of every record handed over, so a test can look at the events after the journal
// level that produced them has ended. The begin and end calls need no work, since nothing is
// buffered.
struct Records : TCustomEventJournalWriter {
    QList<TEventRecord> written;
    void WriteEvent(const TEventRecord& r) override { written.append(r); }
    void BeginWriteEvents() override {}
    void EndWriteEvents() override {}
};

// A null parent leaves the new group at the top of its tree.
template <class G> G* groupUnder(Catalogue& c, TAbsTreeNode* parent, const QString& name) {
    G* g = c.named<G>(name);
    if (parent)
        g->SetPartOf(parent);
    return g;
}

// The order of the members matters: they are initialised from top to bottom, and the tree below is
// built by initialisers that use the catalogue. The records stand before the journal that points
// to them, so they also outlive it.
class CutPaste : public ::testing::Test {
protected:
    Catalogue c;
    TUndoManager undo{QStringLiteral("CustomDummy")};
    Records records;
    TEventJournalManager journal{&records};
    TAbsTreeElementCutPasteManager manager;

    // Materials: Стали > {Конструкционные > {Сталь 20, Сталь 'А'}, Инструментальные > {Сталь 45}}
    TMaterialGroup* steels = groupUnder<TMaterialGroup>(c, nullptr, "Стали");
    TMaterialGroup* structural = groupUnder<TMaterialGroup>(c, steels, "Конструкционные");
    TMaterialGroup* tool = groupUnder<TMaterialGroup>(c, steels, "Инструментальные");
    TMaterial* steel20 = leafIn<TMaterial>(structural, "Сталь 20");
    TMaterial* quoted = leafIn<TMaterial>(structural, "Сталь 'А'");
    TMaterial* steel45 = leafIn<TMaterial>(tool, "Сталь 45");

    template <class L> L* leafIn(TAbsTreeNode* group, const QString& name) {
        L* leaf = c.named<L>(name);
        leaf->SetPartOf(group);
        return leaf;
    }

    struct PasteCase {
        const char* what;
        osys::Object* cut;
        osys::Object* target;
        bool can;
    };
    // The cut must succeed before the paste is asked about; otherwise a false answer could come
    // from an empty manager and not from the target. A failed assertion leaves this helper only,
    // and the rows after it are then skipped.
    void ExpectPaste(std::initializer_list<PasteCase> rows) {
        for (const PasteCase& row : rows) {
            SCOPED_TRACE(row.what);
            manager.ClearCut();
            ASSERT_TRUE(manager.Cut(row.cut));
            EXPECT_EQ(manager.CanPaste(row.target), row.can);
        }
    }

    // The undo manager gets the space it watches and the action that saves it. The manager under
    // test borrows the catalogue's evaluator, the undo manager and the journal, all members of
    // this fixture. Tests for other trees call SetKind again.
    void SetUp() override {
        undo.SetSystemHandle(&c.space(), [this] { c.save(); });
        manager.Attach(TCutPasteSpace{&c.ocl(), &undo, &journal});
        manager.SetKind(lkMaterials);
    }
};

// CanCut and Cut must agree in each row, and a refused Cut must leave nothing cut. The same
// document proxy is accepted under two kinds, while a material is refused under a kind that has no
// place for it or when no kind is set.
TEST_F(CutPaste, KindDecidesWhatMayBeCut) {
    auto* shape = c.named<TShape>("Круг");
    auto* coating = c.named<TCoating>("Цинк");
    auto* propDef = c.named<TPropDef>("Твердость");
    auto* proxy = c.document<TGOST_Mat>("ГОСТ 1050");
    auto* context = c.named<TContext>("Контекст");
    auto* value = c.make<TPropValue>();
    const struct {
        const char* what;
        int kind;
        osys::Object* object;
        bool cut;
    } rows[] = {
        {"material, materials", lkMaterials, steel20, true},
        {"material group, materials", lkMaterials, structural, true},
        {"shape, materials", lkMaterials, shape, false},
        {"shape, shapes", lkShapes, shape, true},
        {"document proxy, documents of materials", lkGostMat, proxy, true},
        {"document proxy, documents of tech. conditions", lkGostTU, proxy, true},
        {"coating, coatings", lkCoatings, coating, true},
        {"definition, definitions", lkPropDefs, propDef, true},
        {"context, contexts", lkContexts, context, true},
        {"material, kind not set", -1, steel20, false},
        {"material, kind without classes", lkSuppliers, steel20, false},
        {"property value (no tree element)", lkMaterials, value, false},
        {"none", lkMaterials, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Empties the manager before the kind changes, so an element left from the previous row
        // cannot pass for the result of this one.
        manager.ClearCut();
        manager.SetKind(row.kind);
        EXPECT_EQ(manager.CanCut(row.object), row.cut);
        EXPECT_EQ(manager.Cut(row.object), row.cut);
        EXPECT_EQ(manager.GetCutElement(), row.cut ? row.object : nullptr);
    }
}

TEST_F(CutPaste, PasteRulesOfTheMaterialTree) {
    // These extra nodes exist to collide by name. Names are compared without regard to case, in
    // Cyrillic too, so "сталь 20" in the tool group blocks "Сталь 20" from moving there. The
    // apostrophes in the other names show that a quote inside a name does not upset the
    // comparison.
    auto* otherTool = leafIn<TMaterial>(tool, "сталь 20"); // same display value as steel20, other case
    auto* namedLikeTool = groupUnder<TMaterialGroup>(c, structural, "инструментальные");
    auto* quotedTwin = groupUnder<TMaterialGroup>(c, tool, "СТАЛЬ 'Б'");
    auto* quotedGroup = groupUnder<TMaterialGroup>(c, steels, "Сталь 'б'");
    auto* shapes = c.named<TShapeGroup>("Формы");
    ExpectPaste({
        {"material into another group", steel45, structural, true},
        {"material onto a leaf: its group", steel45, steel20, true},
        {"material into its own group", steel20, structural, false},
        {"material where the same name stands in another case", steel20, tool, false},
        {"material with an apostrophe", quoted, tool, true},
        {"group into its own subgroup", steels, structural, false},
        {"group into itself", structural, structural, false},
        {"group into a group holding one of its name in another case", tool, structural, false},
        {"group named with an apostrophe where the same name stands in another case", quotedGroup, tool,
         false},
        {"group into a group of another tree", structural, shapes, false},
        {"no target", steel20, nullptr, false},
    });
    // The rows above leave their last element cut, so it is cleared to see the answer with nothing
    // cut, for a target that accepts other elements.
    manager.ClearCut();
    EXPECT_FALSE(manager.CanPaste(structural)) << "nothing cut";
    (void)otherTool;
    (void)namedLikeTool;
    (void)quotedTwin;
}

// A document group accepts proxies and groups of its own class family, and a proxy that stands in
// no group cannot be pasted at all. The clashing group differs from the moved one by case alone.
TEST_F(CutPaste, DocumentsStayWithTheirKind) {
    manager.SetKind(lkGostMat);
    auto* matRoot = c.named<TGostMatGroup>("Документы материалов");
    auto* matOther = groupUnder<TGostMatGroup>(c, matRoot, "Стали");
    auto* matSub = groupUnder<TGostMatGroup>(c, matRoot, "Чугуны");
    auto* sortRoot = c.named<TGostSortGroup>("Документы сортаментов");
    auto* proxy = c.document<TGOST_Mat>("ГОСТ 1050");
    proxy->SetPartOf(matSub);
    auto* loose = c.document<TGOST_Mat>("ГОСТ 380");
    auto* clash = groupUnder<TGostMatGroup>(c, matOther, "ЧУГУНЫ");
    ExpectPaste({
        {"proxy into a group of its kind", proxy, matOther, true},
        {"proxy into a group of another kind", proxy, sortRoot, false},
        {"proxy without a group", loose, matOther, false},
        {"group into a group of its kind", matSub, matRoot, false}, // already there
        {"group into a group of another kind", matSub, sortRoot, false},
        {"group where a group of its name stands (case ignored)", matSub, matOther, false},
    });
    // Once the other group has a new name, the same move is allowed. The refusal therefore came
    // from the name, and the answer is worked out from the current tree.
    clash->SetName("Бронзы");
    manager.ClearCut();
    manager.Cut(matSub);
    EXPECT_TRUE(manager.CanPaste(matOther)) << "after the clash was renamed";
}

TEST_F(CutPaste, CoatingsAndDefinitions) {
    manager.SetKind(lkCoatings);
    auto* metallic = c.named<TCoatingGroup>("Металлические");
    auto* paints = c.named<TCoatingGroup>("Краски");
    auto* zinc = leafIn<TCoating>(metallic, "Цинк");
    leafIn<TCoating>(paints, "ЦИНК");
    auto* lacquers = c.named<TCoatingGroup>("Лаки");
    ExpectPaste({
        {"a coating of the same name, other case", zinc, paints, false},
        {"an empty coating group", zinc, lacquers, true},
    });

    manager.SetKind(lkPropDefs);
    // Makes a domain and a top group tied to it under the same name, so each call gives a separate
    // domain.
    const auto domainGroup = [&](const char* name) {
        auto* domain = c.make<TPropDefDomain>();
        domain->SetName(QString::fromUtf8(name));
        auto* group = c.named<TPropDefGroup>(QString::fromUtf8(name));
        group->SetPropDefDomainNative(domain);
        return group;
    };
    TPropDefGroup* common = domainGroup("Общие");
    TPropDefGroup* sizes = domainGroup("Размеры");
    auto* mechanical = c.named<TPropDefGroup>("Механические");
    // This group gets no domain of its own; it is tied to one only through its parent. The
    // definition may move into it but not into a group of the second domain.
    mechanical->SetPartOf(common);
    auto* hardness = leafIn<TPropDef>(common, "Твердость");
    ExpectPaste({
        {"definition into a group of its domain", hardness, mechanical, true},
        {"definition into a group of another domain", hardness, sizes, false},
        {"definition into a coating group", hardness, lacquers, false},
    });
}

// The paste opens its own undo block and journal level and closes both. Inside the enclosing edit
// the undo level is therefore back at 1 and no journal level is left, while one record with code 4
// and the element's display name has already been written.
TEST_F(CutPaste, PasteIsOneUndoStepWithOneJournalLevel) {
    ASSERT_TRUE(manager.Cut(steel45));
    ASSERT_TRUE(manager.CanPaste(structural));
    undo.BeginChanges(); // an enclosing edit, so the move can be taken back
    EXPECT_TRUE(manager.Paste(structural));
    EXPECT_EQ(steel45->GetPartOf(), structural);
    EXPECT_EQ(undo.Level(), 1) << "the paste's own block is closed";
    EXPECT_EQ(journal.Levels().Count(), 0) << "the paste's level ended";
    ASSERT_EQ(records.written.size(), 1) << "the move is written at once";
    EXPECT_EQ(records.written[0].Code, 4);
    EXPECT_EQ(records.written[0].Object, steel45->GetDisplayValue());
    undo.CancelChanges();
    EXPECT_EQ(steel45->GetPartOf(), tool) << "one undo step takes the move back";

    // Outside an enclosing edit the move is written at once.
    EXPECT_TRUE(manager.Paste(steel20)); // onto a leaf: into its group
    EXPECT_EQ(steel45->GetPartOf(), structural);
    EXPECT_EQ(undo.Level(), 0);
}

TEST_F(CutPaste, RefusedPasteChangesNothing) {
    ASSERT_TRUE(manager.Cut(steel20));
    // True here does not mean that something moved. The call went ahead with a cut element, the
    // element refused its own group, and the undo and journal levels still had to be closed. With
    // nothing cut the result is false.
    EXPECT_TRUE(manager.Paste(structural)); // its own group: the element's rule refuses
    EXPECT_EQ(steel20->GetPartOf(), structural);
    EXPECT_EQ(undo.Level(), 0);
    EXPECT_EQ(journal.Levels().Count(), 0);
    manager.ClearCut();
    EXPECT_FALSE(manager.Paste(structural)) << "nothing cut";
}

TEST_F(CutPaste, DeletingTheCutElementForgetsIt) {
    ASSERT_TRUE(manager.Cut(steel45));
    // The manager must drop its pointer when the object is deleted, or the later calls would work
    // on a dead element.
    steel45->deleteObject();
    EXPECT_EQ(manager.GetCutElement(), nullptr);
    // The casts give the list one element type; a group and a material pointer together would not
    // let the compiler deduce it.
    for (osys::Object* target : {static_cast<osys::Object*>(structural), static_cast<osys::Object*>(tool),
                                 static_cast<osys::Object*>(steel20)})
        EXPECT_FALSE(manager.CanPaste(target));
    EXPECT_FALSE(manager.Paste(structural));
}

} // namespace
