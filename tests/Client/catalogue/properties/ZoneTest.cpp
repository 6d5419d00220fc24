// The properties zone in a zone manager: what each kind of source object shows, its initialisation,
// the edit mode moving the details button, and the standalone zone as the wizards dock it.
#include "tests/Client/catalogue/properties/PropertiesFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolBar>

namespace {

// A source zone whose current object and element the test sets.
class SourceZone : public TCustomZone {
public:
    osys::Object* current = nullptr;
    osys::Object* element = nullptr;
    osys::Object* GetCurrentObject() override { return current; }
    osys::Object* GetCurrentElement() override { return element; }
    SourceZone() = default;
};

class ZoneTest : public PropertiesFixture {
protected:
    void SetUp() override {
        PropertiesFixture::SetUp();
        manager = std::make_unique<TZonesManager>(nullptr, ICustomTracerPtr());
        source = manager->AddZone<SourceZone>();
        zone = static_cast<TPropertiesZone*>(ClientServicesZone());
        zone->Form()->SetObjectSpace(&space);
    }
    void TearDown() override {
        manager.reset();
        PropertiesFixture::TearDown();
    }
    TCustomZone* ClientServicesZone() {
        RegisterPropertiesPanel();
        return ClientServices().PropertiesZone(*manager);
    }
    std::unique_ptr<TZonesManager> manager;
    SourceZone* source = nullptr;
    TPropertiesZone* zone = nullptr;
};

// Initialisation as the catalogue window's pane: options 126 and the holder column hidden.
TEST_F(ZoneTest, InitializeSetsTheWindowsOptions) {
    TfrmProperties* form = zone->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(zone->GetControl(), form);
    EXPECT_EQ(form->ViewOptions, 126);
    EXPECT_TRUE(form->tv->isColumnHidden(TfrmProperties::colPropHavingObject));
    EXPECT_TRUE(form->tv->isColumnHidden(TfrmProperties::colSelfObj));
    EXPECT_EQ(form->tv->model().headerData(TfrmProperties::colPropHavingObject, Qt::Horizontal).toString(),
              QStringLiteral("Объект"));
    EXPECT_TRUE(zone->OwnsControl(form->tv));
    EXPECT_TRUE(zone->OwnsControl(form->cbFilters));
    EXPECT_FALSE(zone->OwnsControl(form->ToolBar));
}

// What each kind of source object shows.
TEST_F(ZoneTest, SourceChangedByKindOfSourceObject) {
    osys::Object* pair =
        S().extent(S().model().findClass(QStringLiteral("SortamentMaterial"))).items().front();
    auto* leaf = Make<TClassificationLeaf>();
    leaf->SetProtoType(steel20);
    auto* node = Make<TClassificationNode>();
    TMaterial* d16 = Find<TMaterial>("Д16");
    steel20->GetCompositeMembers().Add(d16);
    TComposite* composite = nullptr;
    for (osys::Object* o : S().extent(S().model().findClass(QStringLiteral("Composite"))))
        composite = static_cast<TComposite*>(o);
    ASSERT_NE(composite, nullptr);
    auto* part = Make<TCompositePart>();
    part->SetComposite(composite);
    osys::Object* instance = S().extent(S().model().findClass(QStringLiteral("SortamentEx"))).items().front();

    struct {
        const char* label;
        osys::Object *current, *element, *before, *shown;
    } rows[] = {
        {"a property-carrying object", steel20, nullptr, nullptr, steel20},
        {"a sortament-material pair shows the source's element", pair, instance, steel20, instance},
        {"a classification leaf shows its prototype", leaf, nullptr, nullptr, steel20},
        {"a composite part shows the composite's member", part, nullptr, nullptr, d16},
        {"a classification node shows nothing", node, nullptr, steel20, nullptr},
        {"nothing shows nothing", nullptr, nullptr, steel20, nullptr},
        {"another kind leaves the panel as it was", inheritedValue, nullptr, steel20, steel20},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        zone->Form()->SetPropHavingObject(r.before);
        source->current = r.current;
        source->element = r.element;
        zone->SourceChanged(source);
        EXPECT_EQ(zone->Form()->PropHavingObject(), r.shown);
    }
}

// Edit mode: the details button moves down below the editing buttons, and back up.
TEST_F(ZoneTest, EditModeMovesTheDetailsButton) {
    zone->SetEditMode(true);
    EXPECT_EQ(zone->Form()->btnInform->y(), 102);
    zone->SetEditMode(false);
    EXPECT_EQ(zone->Form()->btnInform->y(), 0);
}

// Deactivation puts the grid's focus on the second column.
TEST_F(ZoneTest, DeactivatedFocusesTheNameColumn) {
    zone->Form()->SetPropHavingObject(steel20);
    osys::displayAll();
    ASSERT_GT(zone->Form()->tv->model().rowCount(), 0);
    zone->Deactivated();
    EXPECT_EQ(zone->Form()->tv->currentIndex().column(), int(TfrmProperties::colPropDef));
}

// The wizards' slot: a standalone zone in the panel, its widget owning it; the change callback hears
// kinds 2 and 8 with their lists.
TEST_F(ZoneTest, WizardSlotDocksAStandaloneZone) {
    RegisterPropertiesPanel();
    RecordDialog();
    QWidget page;
    page.resize(600, 300);
    new QVBoxLayout(&page);
    IWizardPropertiesZone* slot = WizardSlots().PropertiesZone(&page);
    ASSERT_NE(slot, nullptr);
    page.layout()->addWidget(slot->Widget());
    slot->SetViewOptions(1);
    std::vector<std::pair<int, size_t>> told;
    slot->OnChanged = [&](int kind, const std::vector<osys::Object*>& values) {
        told.push_back({kind, values.size()});
    };
    slot->SetObjectSpace(&space);
    slot->SetPropHavingObject(proxy);
    slot->SetEditable(true);
    slot->SetShowInherited(true);
    page.show();
    auto* form = dynamic_cast<TfrmProperties*>(slot);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->pnButtons->isVisible());
    EXPECT_FALSE(form->ToolBar->isVisible());
    osys::displayAll();
    EXPECT_GE(form->tv->model().rowOf(documentValue), 0);
    form->btnInsert->click();
    form->tv->ClearSelection();
    form->tv->FocusRecord(form->tv->model().rowOf(documentValue));
    form->UpdateActions();
    dialogs.Answer(mrYes);
    form->btnDelete->click();
    EXPECT_EQ(told, (std::vector<std::pair<int, size_t>>{{2, 1}, {8, 1}}));
    EXPECT_EQ(slot->GetValuesHash(), 0u);
    // As the supplier window sets it up through the pane interface.
    auto* pane = dynamic_cast<IPropertiesPane*>(slot);
    ASSERT_NE(pane, nullptr);
    int focusChanges = 0;
    pane->OnFocusChanged = [&] { ++focusChanges; };
    pane->SetViewOptions(54);
    pane->SetHolderColumnVisible(true);
    pane->SetPasteDomains({4});
    EXPECT_EQ(form->ViewOptions, 54);
    EXPECT_FALSE(form->tv->isColumnHidden(TfrmProperties::colPropHavingObject));
    EXPECT_EQ(form->PasteDomains, QSet<int>{4});
    EXPECT_EQ(pane->InheritedInfoAction(), form->ActionInheritedInfo);
    slot->SetPropHavingObject(supplier);
    osys::displayAll();
    form->tv->ClearSelection();
    form->tv->FocusRecord(form->tv->model().rowOf(supplierValue));
    EXPECT_EQ(pane->FocusedPropValue(), supplierValue);
    EXPECT_GT(focusChanges, 0);
    pane->SetViewOptions(1);
    // Not editable: the buttons of editing are gone.
    slot->SetEditable(false);
    EXPECT_FALSE(form->btnInsert->isVisible());
    EXPECT_TRUE(form->btnInform->isVisible());
}

} // namespace
