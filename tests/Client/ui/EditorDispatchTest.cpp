// The editor dispatch over a small catalogue: per class which registered window opens, in which mode,
// with which parent, and what the dispatch answers; rows without a window; the name look-ups.
#include "Client/ui/EditorDispatch.h"
#include "Client/base/DialogService.h"
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>
#include <vector>

using testsupport::Catalogue;

namespace {

// Recorder walks this table to register its openers and again to clear them. A kind left out here
// would not be recorded when its window opens, so a new editor kind belongs here as well.
constexpr TEditorKind kAllKinds[] = {
    TEditorKind::SortamentExWizard,
    TEditorKind::MaterialWizard,
    TEditorKind::DocumentWizard,
    TEditorKind::SortamentWizard,
    TEditorKind::SortamentMemberWizard,
    TEditorKind::ContextWizard,
    TEditorKind::PropDefWizard,
    TEditorKind::GroupWizard,
    TEditorKind::ClassificationLeafEditor,
    TEditorKind::ClassificationNodeEditor,
    TEditorKind::CoatingWizard,
    TEditorKind::TypoSizesEditor,
    TEditorKind::CodifierWindow,
    TEditorKind::CompositePartEditor,
    TEditorKind::SupplierWizard,
    TEditorKind::PropValueDialog,
    TEditorKind::DesignationPatternEditor,
    TEditorKind::CodifiedObjectInfo,
    TEditorKind::CodificationGroupWizard,
    TEditorKind::CodificationAttributeWizard,
    TEditorKind::CodificationTableWizard,
    TEditorKind::CodificationTemplateWizard,
    TEditorKind::CodificationTemplateItemWizard,
    TEditorKind::CoatingAssignment,
    TEditorKind::AdmElementEditor,
};

// What one opener call was given. The params are held by value, so they can be compared after the
// dispatch has returned and the record it passed by reference may be gone.
struct Opened {
    TEditorKind kind;
    osys::Object* object;
    TNewObjectParams params;
};

// Registers a recording opener on every row; each "saves" (gives its object back) when told to.
struct Recorder {
    // In the order the windows were opened. The tests clear it before each case, so index 0 is the
    // first call of the case at hand.
    std::vector<Opened> calls;
    // Read at the moment an opener runs, through the captured this, so flipping it changes the
    // registered openers at once without registering them again.
    bool saves = true;
    Recorder() {
        // Each opener captures its own kind by value and the recorder by address. One body thus
        // serves all rows, and the recorder has to stay where it was built as long as its openers
        // are registered.
        for (TEditorKind kind : kAllKinds)
            RegisterEditor(kind, [this, kind](osys::Object* o, const TNewObjectParams& p) {
                calls.push_back({kind, o, p});
                return saves ? o : nullptr;
            });
    }
    // The registry outlives a test, while the openers point into this object. Replacing them with
    // empty ones keeps a later dispatch from calling into a destroyed recorder, and gives the
    // tests without a recorder their rows without a window.
    ~Recorder() {
        for (TEditorKind kind : kAllKinds)
            RegisterEditor(kind, {});
    }
};

// Sets a link by the member's name, looked up at run time. The ASSERT leaves just this function:
// an unknown member marks the test as failed and the link stays unset, but the caller runs on.
void LinkTo(osys::Object* object, const char* member, osys::Object* target) {
    const osys::MemberInfo* info = object->findMember(QString::fromLatin1(member));
    ASSERT_NE(info, nullptr) << member;
    object->setLink(info->index, target);
}

// One object for nearly every class the dispatch knows, made anew for each test. The member
// initialisers create the objects and the constructor body then connects them.
struct Scene {
    // Has to stay the first member: initialisers run in the order of declaration, and those below
    // call it to make their objects.
    Catalogue c;
    TMaterialGroup* materials = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    TMaterialGroup* subgroup = c.named<TMaterialGroup>(QStringLiteral("Конструкционные"));
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 'А' 20"));
    TMaterial* other = c.named<TMaterial>(QStringLiteral("Сталь 45"));
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TShape* shape = c.named<TShape>(QStringLiteral("Плоский"));
    TGOST_Mat* docMat = c.document<TGOST_Mat>(QStringLiteral("ГОСТ 1050"));
    TContext* context = c.named<TContext>(QStringLiteral("Контекст"));
    TPropDef* propDef = c.named<TPropDef>(QStringLiteral("Твердость"));
    TPropDefGroup* propGroup = c.named<TPropDefGroup>(QStringLiteral("Механические"));
    TClassificationLeaf* leaf = c.make<TClassificationLeaf>();
    TClassificationNode* node = c.make<TClassificationNode>();
    TCoating* coating = c.named<TCoating>(QStringLiteral("Цинк"));
    TTypoSizeValue* typoSize = c.make<TTypoSizeValue>();
    TCompositePart* compositePart = c.make<TCompositePart>();
    TSupplier* supplier = c.named<TSupplier>(QStringLiteral("Завод"));
    TPropValue* value = c.make<TPropValue>();
    TDesignationPattern* pattern = c.make<TDesignationPattern>();
    TCoatingEx* coatingEx = c.make<TCoatingEx>();
    TCodificationObject* codification = c.make<TCodificationObject>();
    // Filled in the constructor body, since it is made from the pair of sortament and material.
    TSortamentEx* instance = nullptr;
    TCouple* couple = c.make<TCouple>();

    Scene() {
        // These three memberships carry many expectations: materials is the parent handed over for
        // the material and the subgroup, and its parts are what the name look-ups search.
        materials->GetParts().Add(material);
        materials->GetParts().Add(other);
        materials->GetParts().Add(subgroup);
        instance = c.instance(Catalogue::pair(sortament, material));
        // The codification stands for this material, which is why editing it is expected to open
        // the window on the material and not on the codification itself.
        LinkTo(codification, "nativeObject", material);
    }
};

// The scene is declared before the recorder, so the recorder is destroyed first and the openers
// are off the registry before the scene's objects go.
class EditorDispatch : public ::testing::Test {
protected:
    Scene s;
    Recorder r;
};

// Each row runs EditObject twice, with a window that saves and with one that is cancelled.
// Afterwards come the class handed to the group wizard, the caller's settings, and the inputs that
// open nothing.
TEST_F(EditorDispatch, EditObjectByClass) {
    const struct {
        const char* what;
        osys::Object* object;
        TEditorKind kind;
        osys::Object* opened; // the object handed to the window
        quint8 mode;
        // Null where the dispatch passes no parent. Of these rows just the material and the
        // subgroup expect one, both being parts of materials.
        osys::Object* parent;
        bool answer; // when the window saved
    } rows[] = {
        {"instance", s.instance, TEditorKind::SortamentExWizard, s.instance, dmEdit, nullptr, true},
        {"material", s.material, TEditorKind::MaterialWizard, s.material, dmEdit, s.materials, true},
        {"document", s.docMat, TEditorKind::DocumentWizard, s.docMat, dmEdit, nullptr, true},
        {"sortament", s.sortament, TEditorKind::SortamentWizard, s.sortament, dmEdit, nullptr, true},
        {"shape", s.shape, TEditorKind::SortamentMemberWizard, s.shape, dmEdit, nullptr, true},
        {"context", s.context, TEditorKind::ContextWizard, s.context, dmEdit, nullptr, true},
        {"propDef", s.propDef, TEditorKind::PropDefWizard, s.propDef, dmEdit, nullptr, true},
        {"group", s.subgroup, TEditorKind::GroupWizard, s.subgroup, dmEdit, s.materials, true},
        {"leaf", s.leaf, TEditorKind::ClassificationLeafEditor, s.leaf, dmEdit, nullptr, true},
        {"node", s.node, TEditorKind::ClassificationNodeEditor, s.node, dmEdit, nullptr, true},
        {"coating", s.coating, TEditorKind::CoatingWizard, s.coating, dmEdit, nullptr, true},
        {"typo-size", s.typoSize, TEditorKind::TypoSizesEditor, s.typoSize, dmEdit, nullptr, false},
        {"codification", s.codification, TEditorKind::CodifierWindow, s.material, dmEdit, nullptr, false},
        {"composite", s.compositePart, TEditorKind::CompositePartEditor, s.compositePart, dmEdit, nullptr,
         false},
        {"supplier", s.supplier, TEditorKind::SupplierWizard, s.supplier, dmEdit, nullptr, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Also drops the record left by the previous row's cancelled call, so calls[0] below
        // belongs to this row.
        r.calls.clear();
        r.saves = true;
        // The recorder gives back the object it was handed, yet the typo-size, codification and
        // composite rows expect false: for these three a saved window is not reported to the
        // caller.
        EXPECT_EQ(EditObject(row.object), row.answer);
        // An ASSERT because the lines below index calls[0]. A row that opens nothing ends the
        // whole test here instead of reading past the end.
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].kind, row.kind);
        EXPECT_EQ(r.calls[0].object, row.opened);
        EXPECT_EQ(r.calls[0].params.Settings.Mode, row.mode);
        EXPECT_EQ(r.calls[0].params.Parent, row.parent);
        // cancelled: false on every row
        r.saves = false;
        EXPECT_FALSE(EditObject(row.object));
    }
    // the group's class goes to the group wizard; a property group adds its domain
    r.calls.clear();
    // saves is still false from the last row, which does no harm: the answer is ignored and just
    // the recorded class is compared.
    EditObject(s.subgroup);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].params.ObjectClass, s.subgroup->classInfo());
    // The list is not cleared in between, so this call is found at index 1.
    EditObject(s.propGroup);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].params.ObjectClass, s.propGroup->classInfo());

    // the caller's settings pass on (mode and pointer); a typo-size row stays in edit mode
    int data = 0;
    // The int gives the pointer a distinct address to compare; its value is never read here.
    const TDialogSettings add{dmAdd, &data};
    r.calls.clear();
    // Needed again after the loop left it false, or the material below would answer false as if
    // cancelled.
    r.saves = true;
    EXPECT_TRUE(EditObject(s.material, &add));
    EXPECT_FALSE(EditObject(s.typoSize, &add));
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].params.Settings.Mode, dmAdd);
    EXPECT_EQ(r.calls[0].params.Settings.Data, &data);
    // The caller asked for dmAdd in both calls; the material took it over at index 0, while the
    // typo-size row ignored it.
    EXPECT_EQ(r.calls[1].params.Settings.Mode, dmEdit);

    // no editor for the class, no object, a deleted object
    r.calls.clear();
    EXPECT_FALSE(EditObject(s.couple));
    EXPECT_FALSE(EditObject(nullptr));
    // Done last, because it changes the scene. The pointer is still passed on after the deletion,
    // so the dispatch itself has to notice the object's state.
    s.other->deleteObject();
    EXPECT_FALSE(EditObject(s.other));
    EXPECT_TRUE(r.calls.empty());
}

// The information counterpart of the edit test. The same class may go to another window here: the
// codification opens CodifiedObjectInfo on itself, and a document reached by GetGost() opens the
// wizard on its proxy.
TEST_F(EditorDispatch, ShowObjectInfoByClass) {
    const struct {
        const char* what;
        osys::Object* object;
        TEditorKind kind;
        osys::Object* opened;
        // Just the material row expects a parent. The subgroup gets none here, although EditObject
        // hands over its group.
        osys::Object* parent;
    } rows[] = {
        {"instance", s.instance, TEditorKind::SortamentExWizard, s.instance, nullptr},
        {"material", s.material, TEditorKind::MaterialWizard, s.material, s.materials},
        {"proxy", s.docMat, TEditorKind::DocumentWizard, s.docMat, nullptr},
        {"document", s.docMat->GetGost(), TEditorKind::DocumentWizard, s.docMat, nullptr},
        {"sortament", s.sortament, TEditorKind::SortamentWizard, s.sortament, nullptr},
        {"group", s.subgroup, TEditorKind::GroupWizard, s.subgroup, nullptr},
        {"value", s.value, TEditorKind::PropValueDialog, s.value, nullptr},
        {"pattern", s.pattern, TEditorKind::DesignationPatternEditor, s.pattern, nullptr},
        {"codification", s.codification, TEditorKind::CodifiedObjectInfo, s.codification, nullptr},
        {"composite", s.compositePart, TEditorKind::CompositePartEditor, s.compositePart, nullptr},
        {"coatingEx", s.coatingEx, TEditorKind::CoatingAssignment, s.coatingEx, nullptr},
        {"supplier", s.supplier, TEditorKind::SupplierWizard, s.supplier, nullptr},
    };
    int data = 0;
    const TDialogSettings edit{dmEdit, &data};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        r.calls.clear();
        // Without settings each row has to come out in dmInform.
        ShowObjectInfo(row.object);
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].kind, row.kind);
        EXPECT_EQ(r.calls[0].object, row.opened);
        EXPECT_EQ(r.calls[0].params.Settings.Mode, dmInform);
        EXPECT_EQ(r.calls[0].params.Parent, row.parent);
        // the caller's settings pass on, except on the rows fixed to information or view mode
        ShowObjectInfo(row.object, &edit);
        ASSERT_EQ(r.calls.size(), 2u);
        // Four of the listed kinds disregard the caller's mode. With dmEdit passed in, the
        // supplier row records dmEdit at calls[1], while the value row stays at dmInform.
        const bool fixed =
            row.kind == TEditorKind::PropValueDialog || row.kind == TEditorKind::DesignationPatternEditor ||
            row.kind == TEditorKind::CompositePartEditor || row.kind == TEditorKind::CoatingAssignment;
        EXPECT_EQ(r.calls[1].params.Settings.Mode, fixed ? dmInform : dmEdit);
    }
    // A class without an information window and a null object are both passed over silently, so
    // the cleared list has to stay empty.
    r.calls.clear();
    ShowObjectInfo(s.couple);
    ShowObjectInfo(nullptr);
    EXPECT_TRUE(r.calls.empty());
}

// Uses no Recorder, so the registry rows are empty when the test begins. A missing window must
// give false and a trace line, and a failing window must give false and a message.
TEST(EditorDispatchRegistry, RowWithoutWindowOpensNothingAndIsTraced) {
    Scene s;
    // Made before the first dispatch, so it collects the messages of the whole test.
    TTestDialogService dialogs;
    QStringList lines;
    // The tracer writes into the local list through a reference, one entry per traced text.
    SetEditorDispatchTracer(std::make_shared<TCustomTracer>(
        true, [&lines](TCustomTracer&, const QString& text) { lines << text; }));
    EXPECT_FALSE(EditObject(s.material));
    ShowObjectInfo(s.sortament);
    // Taken off once the two calls are done, because it refers to a local variable and would
    // otherwise outlive it in the dispatch.
    SetEditorDispatchTracer(nullptr);
    // One line for each call, in the order of the calls, naming the class whose window is absent.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Material")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Sortament")));

    // an opener that raises: nothing reaches the window asking, and the user hears of the failure once
    RegisterEditor(TEditorKind::MaterialWizard, [](osys::Object*, const TNewObjectParams&) -> osys::Object* {
        throw std::runtime_error("x");
    });
    EXPECT_FALSE(EditObject(s.material));
    // The registry outlives the test, so the raising opener has to be removed before another test
    // uses this row.
    RegisterEditor(TEditorKind::MaterialWizard, {});
    // Comparing the whole list shows two things: the failure was told exactly once, and the two
    // calls without a window brought up no message.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("x")});
}

// Every field is first set to something other than its expected value, so that the checks prove a
// reset and not just the defaults.
TEST(EditorDispatchRecord, InitNewObjectParams) {
    TNewObjectParams p;
    p.Settings = DialogSettingsEdit;
    p.Flag = p.Flag2 = true;
    int x = 0;
    // Any non-null address will do, as it is merely compared with null and never followed here.
    p.Parent = reinterpret_cast<osys::Object*>(&x);
    InitNewObjectParams(p);
    EXPECT_EQ(p.Settings.Mode, dmInform);
    EXPECT_EQ(p.Settings.Data, nullptr);
    EXPECT_EQ(p.Parent, nullptr);
    EXPECT_FALSE(p.Flag || p.Flag2);
    EXPECT_EQ(DialogSettingsNew.Mode, dmAdd);
    // The record's settings were assigned from this constant above, so the check also shows that
    // resetting the record left the shared value alone.
    EXPECT_EQ(DialogSettingsEdit.Mode, dmEdit);
}

// Covers the two ways to look up a group: inside a given parent, or, when the parent is null,
// among the groups of a class in the object space.
TEST(EditorDispatchNames, LeafAndGroupLookUps) {
    Scene s;
    // case differences (Cyrillic), apostrophes; never the excluded object; empty names find nothing
    EXPECT_EQ(FindLeafByName(QStringLiteral("СТАЛЬ 'а' 20"), s.materials), s.material);
    EXPECT_EQ(FindLeafByName(QStringLiteral("сталь 45"), s.materials), s.other);
    EXPECT_EQ(FindLeafByName(QStringLiteral("Сталь 45"), s.materials, s.other), nullptr);
    EXPECT_EQ(FindLeafByName(QString(), s.materials), nullptr);
    EXPECT_EQ(FindLeafByName(QStringLiteral("Конструкционные"), s.materials), nullptr); // a group
    EXPECT_EQ(FindLeafByName(QStringLiteral("Сталь 45"), nullptr), nullptr);

    EXPECT_EQ(FindGroupByName(s.materials, nullptr, nullptr, nullptr, QStringLiteral("КОНСТРУКЦИОННЫЕ")),
              s.subgroup);
    // The counterpart of the leaf look-up above: this name exists among the parts, but it belongs
    // to a material and so is no group.
    EXPECT_EQ(FindGroupByName(s.materials, nullptr, nullptr, nullptr, QStringLiteral("Сталь 45")), nullptr);
    const osys::ClassInfo* groupClass = s.materials->classInfo();
    EXPECT_EQ(FindGroupByName(nullptr, &s.c.space(), groupClass, nullptr, QStringLiteral("стали")),
              s.materials);
    // only top groups of the class
    EXPECT_EQ(FindGroupByName(nullptr, &s.c.space(), groupClass, nullptr, QStringLiteral("Конструкционные")),
              nullptr);
    // The last argument excludes the one group that bears the name, so nothing is left to find.
    // The same call without it succeeded above.
    EXPECT_EQ(
        FindGroupByName(nullptr, &s.c.space(), groupClass, nullptr, QStringLiteral("Стали"), s.materials),
        nullptr);
}

// The children come from one expression and their names from another. There is no division into
// leaves and groups here: the same call finds a material and a subgroup.
TEST(EditorDispatchNames, ChildByMemberExpression) {
    Scene s;
    osys::ocl::Evaluator& ocl = s.c.ocl();
    const QString parts = QStringLiteral("parts");
    const QString name = QStringLiteral("name");
    EXPECT_EQ(FindChildByName(ocl, name, QStringLiteral("СТАЛЬ 45"), s.materials, nullptr, parts), s.other);
    EXPECT_EQ(FindChildByName(ocl, name, QStringLiteral("конструкционные"), s.materials, nullptr, parts),
              s.subgroup);
    // The excluded object is the single match, so the search gives null instead of the object
    // itself.
    EXPECT_EQ(FindChildByName(ocl, name, QStringLiteral("Сталь 45"), s.materials, s.other, parts), nullptr);
    // An empty name and, below, a null parent end in null, as they do in the other look-ups.
    EXPECT_EQ(FindChildByName(ocl, name, QString(), s.materials, nullptr, parts), nullptr);
    EXPECT_EQ(FindChildByName(ocl, name, QStringLiteral("Сталь 45"), nullptr, nullptr, parts), nullptr);
    // a broken expression ends the search without raising
    EXPECT_EQ(FindChildByName(ocl, name, QStringLiteral("Сталь 45"), s.materials, nullptr, "noSuchRole"),
              nullptr);
}

// Follows one record through a chain of calls: refused without a parent, accepted with one,
// refused without an opener, and refused again once the parent is locked. The running count of
// calls shows which of them reached the wizard.
TEST(EditorDispatchTree, NewObjectsNeedAnUnlockedParent) {
    Scene s;
    std::vector<TNewObjectParams> calls;
    // Stands in for a window that always saves, with the scene's material as the new object. A
    // null answer below therefore comes from the dispatch and not from the wizard.
    const TEditorOpener wizard = [&](osys::Object*, const TNewObjectParams& p) -> osys::Object* {
        calls.push_back(p);
        return s.material;
    };
    TNewObjectParams record;
    InitNewObjectParams(record);

    // no parent and no tree: nothing is opened
    EXPECT_EQ(NewObjectFromTree(nullptr, wizard, record), nullptr);
    EXPECT_TRUE(calls.empty());

    record.Parent = s.materials;
    EXPECT_EQ(NewObjectFromTree(nullptr, wizard, record), s.material);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Settings.Mode, dmAdd); // the caller's record stays as it was
    EXPECT_EQ(record.Settings.Mode, dmInform);
    EXPECT_EQ(calls[0].Parent, s.materials);
    // An empty opener gives null although the parent is fine. It adds no call either, as the count
    // of two further down confirms.
    EXPECT_EQ(NewObjectFromTree(nullptr, TEditorOpener(), record), nullptr);

    // the group wizard runs through its registered opener, none without one
    RegisterEditor(TEditorKind::GroupWizard, wizard);
    EXPECT_EQ(NewGroupFromTree(nullptr, record), s.material);
    // One call from NewObjectFromTree and one from here.
    EXPECT_EQ(calls.size(), 2u);
    RegisterEditor(TEditorKind::GroupWizard, {});
    EXPECT_EQ(NewGroupFromTree(nullptr, record), nullptr);
    EXPECT_EQ(calls.size(), 2u);

    // a delete lock of another connection on the parent refuses both
    s.c.save();
    auto* root = s.c.make<TRDRoot>();
    root->SetPublicID(QStringLiteral("мы"));
    auto* theirs = s.c.make<TConnection>();
    theirs->SetPublicID(QStringLiteral("они"));
    auto* lock = s.c.make<TLock>();
    lock->SetConnection(theirs);
    lock->SetLockType(8);
    // The lock names its object by the id written as text, not by a link.
    lock->SetId(QString::number(s.materials->id()));
    // Guards the checks below: if the lock did not take hold, both functions would run the wizard,
    // and the failure would point at the wrong place.
    ASSERT_TRUE(s.materials->GetLockedDelete());
    // Put back so that the refusal of the group is due to the lock and not to a missing opener.
    RegisterEditor(TEditorKind::GroupWizard, wizard);
    EXPECT_EQ(NewObjectFromTree(nullptr, wizard, record), nullptr);
    EXPECT_EQ(NewGroupFromTree(nullptr, record), nullptr);
    RegisterEditor(TEditorKind::GroupWizard, {});
    // Still the two calls from before the lock, so neither refusal opened the wizard first.
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
