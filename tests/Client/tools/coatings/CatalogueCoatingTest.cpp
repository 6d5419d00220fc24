// The catalogue window reaches the coatings tool: "Покрытия" from the tools menu without a start,
// "Показать в" at the current material, a favourite location of an assignment opening the tool at it,
// and the picker for automation clients whose "Выбрать" the catalogue window takes.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/ObjectKinds.h"
#include "Client/tools/coatings/CoatingMain.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QTest>

using gluetest::Focus;
using gluetest::WhenDialog;

namespace {

// An assignment of a new kind on the material under the built-in property's first item.
TCoatingEx* AssignCoating(TObjectSpace* space, TMaterial* material) {
    osys::ObjectSpace& system = *space->GetSystem();
    TPropDef* conditions = EnsureCoatingPropDefs(space);
    auto* kind = static_cast<TCoating*>(system.create(QString::fromUtf8(TCoating::ClassName)));
    kind->SetName(QStringLiteral("Оксидное"));
    auto* group = static_cast<TCoatingGroup*>(system.create(QString::fromUtf8(TCoatingGroup::ClassName)));
    group->SetName(QStringLiteral("Химические"));
    kind->SetPartOf(group);
    auto* assignment = static_cast<TCoatingEx*>(system.create(QString::fromUtf8(TCoatingEx::ClassName)));
    assignment->SetLeftMember(material);
    assignment->SetRightMember(kind);
    assignment->SetEnumItem(conditions->GetItemsOrdered()[0]);
    return assignment;
}

// A material of the catalogue selected in the catalogue window's material tree.
TMaterial* SelectMaterial(TfrmClient* form, TObjectSpace* space) {
    auto* tree = form->findChild<TcxBoldTreeView*>(QStringLiteral("btvMaterial"));
    if (!tree)
        return nullptr;
    osys::ObjectSpace& system = *space->GetSystem();
    for (osys::Object* o : system.extent(system.model().findClass(QStringLiteral("Material")))) {
        auto* material = dynamic_cast<TMaterial*>(o);
        if (material && material->GetPartOf() &&
            TAbsTreeElementTreeViewManager::LocateNode(tree, material, false).Object() == material) {
            QCoreApplication::processEvents();
            return material;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(CatalogueWindowTest, CatalogueCommandsOpenTheCoatingsTool) {
    ASSERT_NE(OpenWindow(), nullptr);
    SelectNode(QStringLiteral("btvMaterial"), {0});
    auto* tree = form->findChild<TcxBoldTreeView*>(QStringLiteral("btvMaterial"));
    ASSERT_TRUE(tree);
    TMaterial* material = SelectMaterial(form, space);
    ASSERT_TRUE(material);
    ASSERT_EQ(tree->GetCurrentObject(), material);
    for (const char* command : {"ActionCoating", "ActionShowAtToolCoating"}) {
        SCOPED_TRACE(command);
        const bool withStart = QByteArray(command) == "ActionShowAtToolCoating";
        QAction* action = form->Action(QString::fromLatin1(command));
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled());
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmCoatingMain"),
            [&](QDialog* d) {
                auto* w = static_cast<TfrmCoatingMain*>(d);
                EXPECT_FALSE(w->ActionSelect->isVisible()) << "the catalogue window is not selecting";
                EXPECT_EQ(w->Property() ? w->Property()->GetObjectID() : QString(),
                          QString::fromLatin1(kCoatingConditionsPropDefID));
                if (!withStart) {
                    d->reject();
                    return;
                }
                EXPECT_EQ(w->Material(), material);
                // Showing the material in the catalogue closes the tool.
                Focus(w->Trees->Left());
                ASSERT_TRUE(w->ActionShowInCatalogue->isEnabled());
                w->ActionShowInCatalogue->trigger();
                EXPECT_FALSE(w->isVisible());
            },
            &ran);
        action->trigger();
        EXPECT_TRUE(ran);
        delete ExistingCoatingMain();
    }
    EXPECT_EQ(tree->GetCurrentObject(), material);
}

// A favourite's location of an assignment (kind 18) opens the tool at the assignment: its material,
// kind and row. The picker for automation clients answers the assignment of "Выбрать", whose location
// the catalogue window takes from the form manager.
TEST_F(CatalogueWindowTest, AssignmentLocationsReachTheCoatingsTool) {
    ASSERT_NE(OpenWindow(), nullptr);
    SelectNode(QStringLiteral("btvMaterial"), {0});
    TMaterial* material = SelectMaterial(form, space);
    ASSERT_TRUE(material);
    TCoatingEx* assignment = AssignCoating(space, material);
    const QString text = TLocationObject::CreateForObject(assignment, nullptr, lkCoatingEx)->GetText();
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmCoatingMain"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmCoatingMain*>(d);
            EXPECT_EQ(w->Material(), material);
            EXPECT_EQ(w->CoatingKind(), assignment->GetCoating());
            ASSERT_NE(w->FocusedRow(), nullptr);
            EXPECT_EQ(w->FocusedRow()->GetNearest(), assignment);
            d->reject();
        },
        &ran);
    EXPECT_TRUE(form->LocateFavourite(text));
    EXPECT_TRUE(ran);

    ASSERT_TRUE(ClientServices().SelectCoating);
    TAPIElements kinds;
    kinds.SetFlagAll(1, false);
    kinds.FindByClass(QStringLiteral("CoatingEx"))->SetAvailable(true);
    TClientServices::TWindowArgs args;
    args.start = assignment;
    args.apiElements = &kinds;
    ran = false;
    WhenDialog(
        QStringLiteral("frmCoatingMain"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmCoatingMain*>(d);
            EXPECT_FALSE(w->ActionShowInCatalogue->isEnabled()) << "no locating for automation clients";
            ASSERT_TRUE(w->ActionSelect->isEnabled());
            w->ActionSelect->trigger();
            EXPECT_FALSE(w->isVisible()) << "the catalogue window took the location";
        },
        &ran);
    EXPECT_EQ(ClientServices().SelectCoating(args), assignment);
    EXPECT_TRUE(ran);
    delete ExistingCoatingMain();
}
