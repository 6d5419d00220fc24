// The related-objects pane and the summary frame over the demo catalogue: the rows of an object (a pair
// by the tab it was chosen on), the command states as a table, the commands through their actions and
// keys, the related documents read in one pass, deleting a 1C binding, and the pane in the catalogue
// window (showing a row on its tab, a bookmark that ends on a 1C binding).
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/related/PartnersForm.h"
#include "Client/catalogue/related/UframeSummary.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ModelSlots.h"
#include "Client/model/access/CardAccess.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/Fake1C.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

namespace {

// A source zone that answers a chosen object and tab kind, and records what it is asked to locate.
class TRecordingZone : public TCustomZone {
public:
    osys::Object* current = nullptr;
    int kind = lkMaterials;
    QStringList located;
    QList<int> flags;
    QList<TCustomZone*> sources; // as a dependant: who told it

    osys::Object* GetCurrentObject() override { return current; }
    int GetLocationKind() override { return kind; }
    bool LocateText(const QString& text, int f) override {
        located << text;
        flags << f;
        return true;
    }
    void SourceChanged(TCustomZone* source) override { sources << source; }
};

class RelatedTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterPartnersPane();
        RegisterSummaryFrame();
        savedModelSlots = ModelSlots();
        ASSERT_NE(OpenWindow(), nullptr);
        // The information and edit dialogs as the user's windows would open them: recorded.
        ModelSlots().ShowObjectInfo = [this](osys::Object* o, const TDialogSettings*) { informed << o; };
        ModelSlots().EditObject = [this](osys::Object* o, const TDialogSettings*) {
            edited << o;
            return true;
        };
        ClientServices().AddToFavorites = [this](const QString& text, int f, QWidget* owner) {
            favorites << text;
            favoriteFlags << f;
            favoriteOwners << owner;
        };
        osys::ObjectSpace& s = *space->GetSystem();
        steel20 = Named<TMaterial>("Сталь 20");
        roundBar = Named<TSortament>("Круг горячекатаный");
        for (TSortamentEx* i : extentOf<TSortamentEx>(s))
            if (i->GetCode() == QStringLiteral("КР20-20"))
                instance = i;
        ASSERT_TRUE(steel20 && roundBar && instance);
        pair = instance->GetSortamentMaterial();
        gostMat = steel20->GetGost_Mat();
        gostSort = roundBar->GetGost_SORT();
        round20 = instance->GetTypoSizeValue();
        ASSERT_TRUE(pair && gostMat && gostSort && round20 && pair->GetGost_TU());

        manager = std::make_unique<TZonesManager>(nullptr, ApplicationInstance()->Tracer());
        source = manager->AddZone<TRecordingZone>();
        zone = dynamic_cast<TPartnersZone*>(ClientServices().PartnersZone(*manager));
        ASSERT_NE(zone, nullptr);
        ASSERT_EQ(zone->BackLink(), source);
        pane = zone->Form();
        manager->AddDependant(source, zone);
        pane->resize(400, 300);
        pane->show();
        // The keys of the pane's commands reach it while its window is the active one.
        QApplication::setActiveWindow(pane);
    }
    void TearDown() override {
        manager.reset();
        ModelSlots() = savedModelSlots;
        testsupport::RevokeFakeResolver();
        perlax::FreePerlaxIntegrator();
        CatalogueWindowTest::TearDown();
    }

    template <class T> T* Named(const char* name) {
        for (T* o : extentOf<T>(*space->GetSystem()))
            if (o->GetName() == QString::fromUtf8(name))
                return o;
        return nullptr;
    }
    // The source selects the object on a tab; the pane follows.
    void Select(osys::Object* object, int kind = lkMaterials) {
        source->current = object;
        source->kind = kind;
        // Every activation rebuilds the manager's links: the pane follows the source again.
        manager->AddDependant(source, zone);
        source->NotifyDependants();
    }
    QSet<osys::Object*> Rows() {
        const QList<osys::Object*> rows = pane->Partners();
        return QSet<osys::Object*>(rows.begin(), rows.end());
    }
    void Focus(osys::Object* object) {
        pane->LocateObject(object);
        ASSERT_EQ(pane->FocusedPartner(), object);
    }
    QString Cell(osys::Object* object, int column) {
        const int row = pane->Partners().indexOf(object);
        return pane->tv->model().index(row, column).data().toString();
    }
    QStringList VisibleShowItems() {
        QStringList items;
        for (QAction* a : pane->mnShowOnTab->actions())
            if (a->isVisible())
                items << a->text();
        return items;
    }
    TBinding1C* MakeBinding(TPropHavingObject* owner) {
        auto* library = static_cast<TLibrary1C*>(space->GetSystem()->create(QStringLiteral("Library1C")));
        library->SetChecked(true);
        library->SetEnabled(true);
        TBinding1C* binding = library->GetBinding1C().AddNew();
        binding->SetCode(QStringLiteral("00123"));
        binding->SetName(QStringLiteral("Болт М10"));
        binding->SetPropHavingObject(owner);
        return binding;
    }

    TModelSlots savedModelSlots;
    QList<osys::Object*> informed, edited;
    QStringList favorites;
    QList<int> favoriteFlags;
    QList<QWidget*> favoriteOwners;
    std::unique_ptr<TZonesManager> manager;
    TRecordingZone* source = nullptr;
    TPartnersZone* zone = nullptr;
    TfrmPartners* pane = nullptr;
    TMaterial* steel20 = nullptr;
    TSortament* roundBar = nullptr;
    TSortamentEx* instance = nullptr;
    TSortamentMaterial* pair = nullptr;
    TGOST_Mat* gostMat = nullptr;
    TGOST_SORT* gostSort = nullptr;
    TTypoSizeValue* round20 = nullptr;
};

// The rows of what the source selects: a pair stands for its sortament under a material (kinds 0 and 3)
// and for its material elsewhere; an object without properties, and none, list nothing.
TEST_F(RelatedTest, RowsFollowTheSource) {
    const QSet<osys::Object*> ofSteel{steel20, gostMat};
    const QSet<osys::Object*> ofRoundBar{roundBar, gostSort, roundBar->GetProcessing(), roundBar->GetShape()};
    struct Case {
        const char* label;
        osys::Object* object;
        int kind;
        QSet<osys::Object*> rows;
    } cases[] = {
        {"material", steel20, lkMaterials, ofSteel},
        {"sortament", roundBar, lkSortaments, ofRoundBar},
        {"pair under a material", pair, lkMaterials, ofRoundBar},
        {"pair under a material document", pair, lkGostMat, ofRoundBar},
        {"pair under a sortament", pair, lkSortaments, ofSteel},
        {"pair under a sortament document", pair, lkGostSort, ofSteel},
        {"instance",
         instance,
         lkSortaments,
         {instance, steel20, gostMat, roundBar, gostSort, roundBar->GetProcessing(), roundBar->GetShape(),
          round20, pair->GetGost_TU()}},
        {"no properties", space->GetCurrentConfig(), lkMaterials, {}},
        {"none", nullptr, lkMaterials, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Select(c.object, c.kind);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(pane->tv->GetRecordCount(), c.rows.size());
    }
    // The columns: an instance by its code, a document proxy by its document's name and title.
    Select(instance, lkSortaments);
    EXPECT_EQ(Cell(instance, 1), QStringLiteral("Код"));
    EXPECT_EQ(Cell(instance, 2), QStringLiteral("КР20-20"));
    EXPECT_TRUE(Cell(gostMat, 2).startsWith(QStringLiteral("ГОСТ 1050-2013")))
        << Cell(gostMat, 2).toStdString();
    EXPECT_EQ(Cell(steel20, 1), QStringLiteral("Материал"));
    // Switched off, the pane lets go of its object.
    zone->SetEnabled(false);
    EXPECT_EQ(pane->GetRoot(), nullptr);
    EXPECT_TRUE(Rows().isEmpty());
}

// The related documents of the rows are read while the pane binds: drawing the rows afterwards reads
// no document from the database.
TEST_F(RelatedTest, DocumentsAreReadWhileBinding) {
    osys::persist::Persistence* persistence = space->SystemPersistence();
    ASSERT_NE(persistence, nullptr);
    QStringList statements;
    persistence->setStatementObserver([&statements](const QString& sql) { statements << sql; });
    Select(instance, lkSortaments);
    const int whileBinding = statements.size();
    for (int row = 0; row < pane->tv->GetRecordCount(); ++row)
        for (int column = 0; column < 3; ++column)
            pane->tv->model().index(row, column).data();
    persistence->setStatementObserver({});
    const QStringList drawing = statements.mid(whileBinding);
    EXPECT_TRUE(drawing.filter(QStringLiteral("GOST"), Qt::CaseInsensitive).isEmpty())
        << drawing.join('\n').toStdString();
    EXPECT_FALSE(
        statements.mid(0, whileBinding).filter(QStringLiteral("GOST"), Qt::CaseInsensitive).isEmpty())
        << "the documents were read while binding";
}

// The command states over the focused row, edit mode, the zone being active and the back-link.
TEST_F(RelatedTest, CommandStates) {
    TBinding1C* binding = MakeBinding(steel20);
    TMaterialGroup* group = dynamic_cast<TMaterialGroup*>(steel20->GetPartOf());
    ASSERT_NE(group, nullptr);
    const QString all =
        QStringLiteral("Материалы,Сортаменты,Обработки,Формы,Документы на материалы,Документы на сортаменты,"
                       "Документы на технические условия");
    struct Case {
        const char* label;
        osys::Object* root;
        osys::Object* row;
        bool editing, active, backLink, refuseRights;
        bool change, details, delete1C, delete1CEnabled;
        QString showItems;
    } cases[] = {
        {"instance, editing", instance, instance, true, true, true, false, true, true, false, false, all},
        {"instance, no right", instance, instance, true, true, true, true, false, true, false, false, all},
        {"instance, not editing", instance, instance, false, true, true, false, false, true, false, false,
         all},
        {"instance, inactive", instance, instance, true, false, true, false, false, false, false, false, all},
        {"instance, no back-link",
         instance,
         instance,
         true,
         true,
         false,
         false,
         true,
         true,
         false,
         false,
         {}},
        {"typo-size, editing",
         instance,
         round20,
         true,
         true,
         true,
         false,
         true,
         round20->CanRunInform(),
         false,
         false,
         {}},
        {"typo-size, no right",
         instance,
         round20,
         true,
         true,
         true,
         true,
         false,
         round20->CanRunInform(),
         false,
         false,
         {}},
        // The demo's ГОСТ 1050-2013 is also the technical conditions of its steel pairs.
        {"document proxy", steel20, gostMat, true, true, true, false, false, true, false, false,
         QStringLiteral("Документы на материалы,Документы на технические условия")},
        {"1C binding, editing", steel20, binding, true, true, true, false, false, true, true, true, {}},
        {"1C binding, no right", steel20, binding, true, true, true, true, false, true, true, false, {}},
        {"1C binding, not editing",
         steel20,
         binding,
         false,
         true,
         true,
         false,
         false,
         true,
         false,
         false,
         {}},
        {"group", group, group, true, true, true, false, false, true, false, false,
         QStringLiteral("Материалы")},
        {"material", steel20, steel20, true, true, false, false, false, true, false, false,
         QStringLiteral("Материалы")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<testsupport::ScopedRights> rights;
        if (c.refuseRights)
            rights = std::make_unique<testsupport::ScopedRights>(
                std::vector<testsupport::ScopedRights::TAsk>{}, true);
        Select(c.root, lkSortaments);
        zone->SetBackLink(c.backLink ? source : nullptr);
        manager->SetEditMode(c.editing);
        manager->SetActiveZone(c.active ? static_cast<TCustomZone*>(zone) : source);
        Focus(c.row);
        pane->UpdateActions();
        EXPECT_EQ(pane->ActionChange->isVisible(), c.change);
        EXPECT_EQ(pane->ActionChange->isEnabled(), c.change);
        EXPECT_EQ(pane->ActionDetails->isVisible(), c.details);
        EXPECT_EQ(pane->ActionAddToFavorites->isVisible(), c.details) << "follows the details";
        EXPECT_FALSE(pane->ActionPerlax->isVisible()) << "no outside system registered";
        EXPECT_EQ(pane->ActionDelete1C->isVisible(), c.delete1C);
        EXPECT_EQ(pane->ActionDelete1C->isEnabled(), c.delete1CEnabled);
        EXPECT_EQ(VisibleShowItems().join(','), c.showItems);
        EXPECT_EQ(pane->mnShowOnTab->menuAction()->isVisible(), !c.showItems.isEmpty());
    }
}

// Show on tab: the target of each item, as location text with flags 7, to the back-link; a document
// proxy shows its document's proxy of the kind.
TEST_F(RelatedTest, ShowOnTabHandsTheTargetToTheBackLink) {
    Select(instance, lkSortaments);
    manager->SetActiveZone(zone);
    Focus(instance);
    pane->UpdateActions();
    struct Case {
        QAction* action;
        int kind;
    } cases[] = {{pane->ActionShowMaterials, lkMaterials},     {pane->ActionShowSortaments, lkSortaments},
                 {pane->ActionShowProcessings, lkProcessings}, {pane->ActionShowShapes, lkShapes},
                 {pane->ActionShowGostMat, lkGostMat},         {pane->ActionShowGostSort, lkGostSort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        source->located.clear();
        source->flags.clear();
        c.action->trigger();
        ASSERT_EQ(source->located.size(), 1);
        EXPECT_EQ(source->flags, QList<int>{7});
        std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(source->located[0]);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->Kind(), c.kind);
        EXPECT_EQ(location->GetTarget(), instance);
    }
    // A document proxy: the proxy of its document for the kind.
    Select(steel20, lkMaterials);
    Focus(gostMat);
    pane->UpdateActions();
    source->located.clear();
    pane->ActionShowGostMat->trigger();
    ASSERT_EQ(source->located.size(), 1);
    EXPECT_EQ(TLocationObject::CreateFromText(source->located[0])->GetTarget(), gostMat);
}

// Adding to the favourites: a 1C binding at the end of its object's location on the back-link's tab, an
// instance on that tab, anything else in its default location; through Shift+Ins too.
TEST_F(RelatedTest, AddToFavorites) {
    TBinding1C* binding = MakeBinding(steel20);
    manager->SetActiveZone(zone);
    Select(steel20, lkMaterials);
    Focus(binding);
    pane->UpdateActions();
    pane->ActionAddToFavorites->trigger();
    ASSERT_EQ(favorites.size(), 1);
    std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(favorites[0]);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetTarget(), binding);
    EXPECT_EQ(location->Kind(), lkMaterials);
    EXPECT_NE(location->FindObjectOfClass(QStringLiteral("Material")), nullptr);
    EXPECT_EQ(favoriteFlags[0], 2);
    EXPECT_EQ(favoriteOwners[0], pane->window());

    Select(instance, lkSortaments);
    Focus(instance);
    pane->UpdateActions();
    pane->ActionAddToFavorites->trigger();
    location = TLocationObject::CreateFromText(favorites.value(1));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->Kind(), lkSortaments);
    EXPECT_EQ(location->GetTarget(), instance);

    Focus(roundBar);
    pane->UpdateActions();
    pane->tv->setFocus();
    QTest::keyClick(pane->tv, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(favorites.value(2), GetObjectLocationText(roundBar));
}

// Details (F3), change (F4) and the double click: change when it is enabled, else details.
TEST_F(RelatedTest, DetailsChangeAndDoubleClick) {
    manager->SetActiveZone(zone);
    Select(instance, lkSortaments);
    Focus(instance);
    pane->tv->setFocus();
    QTest::keyClick(pane->tv, Qt::Key_F3);
    EXPECT_EQ(informed, QList<osys::Object*>{instance});
    QTest::keyClick(pane->tv, Qt::Key_F4);
    EXPECT_TRUE(edited.isEmpty()) << "not in edit mode";
    auto doubleClick = [this](osys::Object* object) {
        const int row = pane->Partners().indexOf(object);
        DoubleClick(pane->tv->viewport(), pane->tv->visualRect(pane->tv->model().index(row, 1)).center());
    };
    doubleClick(instance);
    EXPECT_EQ(informed.size(), 2);
    EXPECT_TRUE(edited.isEmpty());
    manager->SetEditMode(true);
    doubleClick(instance);
    EXPECT_EQ(edited, QList<osys::Object*>{instance});
    EXPECT_EQ(informed.size(), 2);
    pane->tv->setFocus();
    QTest::keyClick(pane->tv, Qt::Key_F4);
    EXPECT_EQ(edited.size(), 2);
}

// A row is dragged as its object's default location; a change of the focused row tells the pane's
// dependants.
TEST_F(RelatedTest, DragAndFocusChange) {
    Select(steel20, lkMaterials);
    Focus(gostMat);
    std::unique_ptr<QMimeData> data(pane->tv->CreateDragData());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(TLocationDragObject::MimeType()));
    std::unique_ptr<TLocationObject> dragged =
        TLocationObject::CreateFromText(TLocationDragObject::LocationText(data.get()));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->GetTarget(), gostMat);
    EXPECT_EQ(dragged->Kind(), GetObjectLocationKind(gostMat));

    auto* follower = manager->AddZone<TRecordingZone>();
    manager->AddDependant(zone, follower);
    Focus(steel20);
    EXPECT_FALSE(follower->sources.isEmpty());
    EXPECT_EQ(follower->sources.last(), zone);
    EXPECT_EQ(zone->GetCurrentObject(), steel20);
}

// "Удалить связь с элементом 1С": No keeps the binding; Yes deletes it in one undo block, written at
// once.
TEST_F(RelatedTest, DeleteBinding) {
    TBinding1C* binding = MakeBinding(steel20);
    manager->SetActiveZone(zone);
    manager->SetEditMode(true);
    Select(steel20, lkMaterials);
    Focus(binding);
    pane->UpdateActions();
    ASSERT_TRUE(pane->ActionDelete1C->isEnabled());
    dialogs.Answer(mrNo);
    pane->ActionDelete1C->trigger();
    EXPECT_FALSE(binding->isDeleted());
    EXPECT_TRUE(Rows().contains(binding));

    QStringList statements;
    space->SystemPersistence()->setStatementObserver(
        [&statements](const QString& sql) { statements << sql; });
    dialogs.Answer(mrYes);
    pane->ActionDelete1C->trigger();
    space->SystemPersistence()->setStatementObserver({});
    EXPECT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_FALSE(Rows().contains(binding));
    EXPECT_EQ(space->UndoManager()->Level(), 0);
    EXPECT_FALSE(statements.filter(QStringLiteral("DELETE"), Qt::CaseInsensitive).isEmpty())
        << statements.join('\n').toStdString();
}

// The outside system's command: hidden without its resolver; with it, a document proxy's row opens the
// document's card.
TEST_F(RelatedTest, OpenInTheOutsideSystem) {
    RegisterDocumentSystem();
    manager->SetActiveZone(zone);
    Select(steel20, lkMaterials);
    Focus(gostMat);
    pane->UpdateActions();
    EXPECT_FALSE(pane->ActionPerlax->isVisible());

    auto system = std::make_shared<testsupport::FakeDocumentSystem>();
    QFile page(QStringLiteral(VD_CARD_PAGES "/one-with-file.xml"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    system->pages[QStringLiteral("ГОСТ 1050-2013")] = {QString::fromUtf8(page.readAll())};
    testsupport::RegisterFakeResolver(system);
    perlax::FreePerlaxIntegrator();
    pane->UpdateActions();
    ASSERT_TRUE(pane->ActionPerlax->isVisible());
    pane->ActionPerlax->trigger();
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Kind, TDialogRequest::Execute);
    EXPECT_EQ(dialogs.Asked()[0].File, QStringLiteral("https://docs.example.org/files/1050.pdf"));
    // Not for a material.
    Focus(steel20);
    pane->UpdateActions();
    EXPECT_FALSE(pane->ActionPerlax->isVisible());
}

// The pane in the catalogue window: it follows the tree, shows a row on its tab, and focuses a 1C
// binding the window locates.
TEST_F(RelatedTest, InTheCatalogueWindow) {
    auto* docked = form->findChild<TfrmPartners*>();
    ASSERT_NE(docked, nullptr);
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(steel20), 0));
    EXPECT_EQ(docked->GetRoot(), steel20);
    docked->LocateObject(gostMat);
    docked->UpdateActions();
    ASSERT_TRUE(docked->ActionShowGostMat->isVisible());
    docked->ActionShowGostMat->trigger();
    EXPECT_EQ(form->PageControl()->currentWidget()->objectName(), QStringLiteral("tsGOST"));
    EXPECT_EQ(form->TreeZone()->GetCurrentObject(), gostMat);

    // What the window calls for a located bookmark that names a 1C binding: the pane lists the bound
    // object and focuses the binding's row, also when it showed something else.
    TBinding1C* binding = MakeBinding(steel20);
    IPartnersPane* asPane = docked;
    asPane->SetRoot(roundBar);
    asPane->LocateObject(binding);
    EXPECT_EQ(docked->GetRoot(), steel20);
    EXPECT_EQ(docked->FocusedPartner(), binding);
    // Bound again (after the settings dialog), the focused row stays.
    asPane->SetRoot(asPane->GetRoot());
    EXPECT_EQ(docked->FocusedPartner(), binding);
}

// The summary frame: the rows of a property-carrying object, none for another; a double click opens the
// information of another row's object, never of the frame's own.
TEST_F(RelatedTest, SummaryFrame) {
    osys::SystemHandle system(*space->Evaluator());
    QWidget host;
    IWizardSummaryFrame* slot = WizardSlots().SummaryFrame(&host, &system);
    auto* frame = dynamic_cast<TframeSummary*>(slot);
    ASSERT_NE(frame, nullptr);
    host.resize(400, 300);
    frame->resize(400, 300);
    host.show();
    int focusChanges = 0;
    frame->OnFocusChanged = [&focusChanges] { ++focusChanges; };
    frame->SetCurrentObject(space->GetCurrentConfig());
    EXPECT_EQ(frame->tvSummary->GetRecordCount(), 0);
    frame->SetCurrentObject(instance);
    ASSERT_EQ(frame->tvSummary->GetRecordCount(), 9); // with the pair's technical conditions
    auto rowOf = [&](osys::Object* object) {
        for (int r = 0; r < frame->tvSummary->GetRecordCount(); ++r)
            if (frame->tvSummary->GetObject(r) == object)
                return r;
        return -1;
    };
    auto doubleClick = [&](osys::Object* object) {
        const int row = rowOf(object);
        frame->tvSummary->FocusRecord(row);
        DoubleClick(frame->tvSummary->viewport(),
                    frame->tvSummary->visualRect(frame->tvSummary->model().index(row, 1)).center());
    };
    EXPECT_EQ(frame->tvSummary->model().index(rowOf(instance), 1).data().toString(), QStringLiteral("Код"));
    doubleClick(instance);
    EXPECT_FALSE(frame->HasOtherObject());
    EXPECT_TRUE(informed.isEmpty()) << "the frame's own object does not open";
    doubleClick(steel20);
    EXPECT_TRUE(frame->HasOtherObject());
    EXPECT_EQ(frame->FocusedObject(), steel20);
    EXPECT_EQ(informed, QList<osys::Object*>{steel20});
    EXPECT_GT(focusChanges, 0);
}

// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: the catalogue
// window with the pane filled for a sortament instance, and the outside system's search window.
TEST_F(RelatedTest, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    form->resize(1100, 760);
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(steel20), 0));
    auto* docked = form->findChild<TfrmPartners*>();
    ASSERT_NE(docked, nullptr);
    docked->SetRoot(instance);
    docked->LocateObject(gostMat);
    QTest::qWait(200);
    EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/catalogue-related-pane.png")));

    auto system = std::make_shared<testsupport::FakeDocumentSystem>();
    QFile page(QStringLiteral(VD_CARD_PAGES "/two-of-one-name.xml"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    system->pages[QStringLiteral("ГОСТ 8732-78")] = {QString::fromUtf8(page.readAll())};
    testsupport::RegisterFakeResolver(system);
    perlax::FreePerlaxIntegrator();
    perlax::TfrmPerlaxSelect window(CreateCardAccess());
    window.show();
    window.edtFintText->setText(QStringLiteral("ГОСТ 8732-78"));
    window.btnSearch->click();
    QTest::qWait(200);
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/document-search-window.png")));
}

} // namespace
