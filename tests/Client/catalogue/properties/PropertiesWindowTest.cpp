// The catalogue window's "Свойства" pane over the demo catalogue: it follows the tree's current
// element, keeps it across a refresh, opens the source of an inherited value, and shows an inherited
// row, a colour swatch, a description mark and the unit drop-down (the screenshot under Xvfb).
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/properties/InheritedPropValueInfo.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

// Runs the real catalogue window with its properties pane and checks what the pane shows and does.
// SetUp fills the pane's service slot, opens the window and keeps pointers to the zone and its
// form, which every test then uses. A test puts data on catalogue objects, moves the tree with
// Select, which makes the pane follow, and reads the result through Rows. Data goes in before the
// selection, so the pane is filled with it already there. ClientServices outlives a test, so
// TearDown empties the slots again.
class PropertiesWindowTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        // Must come before OpenWindow: the zone and its form are expected to exist as soon as the
        // window is open.
        RegisterPropertiesPanel();
        ASSERT_NE(OpenWindow(), nullptr);
        zones = form->ZonesManager();
        ASSERT_NE(zones->PropertiesZone, nullptr);
        pane = dynamic_cast<TfrmProperties*>(zones->PropertiesForm);
        ASSERT_NE(pane, nullptr);
    }
    void TearDown() override {
        ClientServices().PropertiesZone = nullptr;
        ClientServices().ShowInheritedPropValueInfo = nullptr;
        CatalogueWindowTest::TearDown();
    }
    // Scans the whole extent and returns the first object with exactly this name, or null when
    // there is none, so callers assert on the result before using it.
    template <class T> T* Named(const QString& name) {
        for (T* o : extentOf<T>(*space->GetSystem()))
            if (o->GetName() == name)
                return o;
        return nullptr;
    }
    // Brings the sheet holding the tree to the front first, because the final check asks the
    // window's current tree, not the named one. True means that the node was found and is now
    // current; a null object gives false, though the sheet has been switched by then.
    bool Select(const QString& tree, osys::Object* object) {
        form->ShowSheet(form->Tree(tree)->parentWidget());
        QCoreApplication::processEvents();
        return object && TAbsTreeElementTreeViewManager::LocateNode(form->Tree(tree), object, false) &&
               form->CurrentTree()->GetCurrentObject() == object;
    }
    std::vector<osys::Object*> Rows() {
        // The grid follows its list in a display pass, so without this the rows read could be
        // those from before the last change.
        osys::displayAll();
        std::vector<osys::Object*> rows;
        for (int r = 0; r < pane->tv->model().rowCount(); ++r)
            rows.push_back(pane->tv->model().objectAt(r));
        return rows;
    }
    // A value of a new definition of the first common group, on the owner.
    TPropValue* AddValue(TPropHavingObject* owner, const QString& name, int type, const TPropValueRec& rec,
                         TMeasurementEntity* entity = nullptr) {
        // The loop has no break: with several groups in domain 0 the last one of the extent is
        // taken, and with none the group stays null.
        TPropDefGroup* group = nullptr;
        for (TPropDefGroup* g : extentOf<TPropDefGroup>(*space->GetSystem()))
            if (g->GetPropDefDomain() == space->GetPropDefDomain(0))
                group = g;
        auto* def = static_cast<TPropDef*>(space->GetSystem()->create(QStringLiteral("PropDef")));
        def->SetName(name);
        // The definition's type and the record's FormatType have to agree. The pairs used here are
        // 2 with 4 for text, 5 with 8 for a colour, 1 with 5 for an enumeration item and 0 with 1
        // for a number.
        def->SetPropType(type);
        def->SetPartOf(group);
        def->SetMeasurementEntity(entity);
        return owner->EnsurePropValue(def, nullptr, rec, true);
    }

    mainwindow::TqorZonesManager* zones = nullptr;
    TfrmProperties* pane = nullptr;
};

// The pane follows the material tree's current element and keeps showing it (found again by its
// identity) across the window's refresh.
TEST_F(PropertiesWindowTest, FollowsTheTreeAndSurvivesARefresh) {
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_NE(steel, nullptr);
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), steel));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->PropHavingObject(), steel);
    EXPECT_EQ(pane->ViewOptions, 126);
    // The identity is kept instead of relying on the pointer, since the refresh may put another
    // instance in the object's place; steel is not touched after the trigger.
    const qint32 id = steel->id();
    const size_t rows = Rows().size();
    form->Action("ActionRefreshSystem")->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(pane->PropHavingObject(), nullptr);
    EXPECT_EQ(pane->PropHavingObject()->id(), id);
    EXPECT_EQ(Rows().size(), rows);
}

// Alt+F3 on an inherited row of the window's pane opens the source window of the value's owner.
TEST_F(PropertiesWindowTest, InheritedRowOpensItsSource) {
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_NE(steel, nullptr);
    auto* group = dynamic_cast<TPropHavingObject*>(steel->GetPartOf());
    ASSERT_NE(group, nullptr);
    TPropValueRec rec;
    rec.FormatType = 4;
    rec.Text = QStringLiteral("Общая для группы");
    // The value belongs to the material's parent, so on the material's own page it can only appear
    // as an inherited row.
    TPropValue* inherited = AddValue(group, QStringLiteral("Групповая запись"), 2, rec);
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), steel));
    const std::vector<osys::Object*> rows = Rows();
    // A missing value makes find return end, so row equals the row count: with 5 rows it would be
    // 5, and the check below stops the test before a wrong row is focused.
    const int row = int(std::find(rows.begin(), rows.end(), inherited) - rows.begin());
    ASSERT_LT(row, int(rows.size()));
    // Keyboard focus needs a visible widget, so the tab is switched before the grid asks for it.
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    pane->tv->setFocus();
    QCoreApplication::processEvents();
    pane->tv->ClearSelection();
    pane->tv->FocusRecord(row);
    ASSERT_TRUE(pane->ActionInheritedInfo->isEnabled());
    bool ran = false;
    // Set up before the key press, because a modal dialog keeps keyClick from returning until it
    // closes. The ran flag then proves that a dialog did open.
    WhenModal(
        [&](QDialog* d) {
            auto* info = qobject_cast<TfrmInheritedPropValueInfo*>(d);
            ASSERT_NE(info, nullptr);
            // Qt reads a single ampersand in a button's text as a shortcut mark, so a name such as
            // "A&B" is expected as "A&&B".
            EXPECT_EQ(info->btnObject->text(),
                      QString(group->GetDisplayValue()).replace(QStringLiteral("&"), QStringLiteral("&&")));
        },
        &ran);
    QTest::keyClick(pane->tv, Qt::Key_F3, Qt::AltModifier);
    EXPECT_TRUE(ran);
}

// The pane with an inherited row, a colour swatch, a description mark and the unit drop-down open,
// written to VD_SCREENSHOT when it is set (looked at under Xvfb).
TEST_F(PropertiesWindowTest, Screenshot) {
    TMaterial* steel = Named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_NE(steel, nullptr);
    auto* group = dynamic_cast<TPropHavingObject*>(steel->GetPartOf());
    TPropValueRec text;
    text.FormatType = 4;
    text.Text = QStringLiteral("Общая для группы");
    AddValue(group, QStringLiteral("Групповая запись"), 2, text);
    TPropValueRec colour;
    colour.FormatType = 8;
    colour.Text = ColorToText(RGBToColor(200, 30, 30));
    AddValue(steel, QStringLiteral("Цвет маркировки"), 5, colour);
    // An enumeration value whose item has a description: the corner mark.
    auto* def = static_cast<TPropDef*>(space->GetSystem()->create(QStringLiteral("PropDef")));
    def->SetName(QStringLiteral("Точность"));
    def->SetPropType(1);
    def->SetPartOf(dynamic_cast<TPropDefGroup*>(extentOf<TPropDefGroup>(*space->GetSystem()).front()));
    auto* item =
        static_cast<TPropDefEnumItem*>(space->GetSystem()->create(QStringLiteral("PropDefEnumItem")));
    item->SetItemValue(QStringLiteral("Повышенная"));
    item->SetCode(QStringLiteral("P"));
    item->SetPropDef(def);
    auto* description = static_cast<TDescription*>(space->GetSystem()->create(QStringLiteral("Description")));
    description->SetStrings("{\\rtf1\\ansi Tolerance}");
    item->SetDescription(description);
    TPropValueRec enumRec;
    enumRec.FormatType = 5;
    enumRec.EnumItem = item;
    steel->EnsurePropValue(def, nullptr, enumRec, true);
    TMeasurementEntity* length = nullptr;
    // Only an entity with at least two units gives the drop-down a real choice, which the count
    // check on the combo relies on.
    for (TMeasurementEntity* e : extentOf<TMeasurementEntity>(*space->GetSystem()))
        if (e->GetUnits().Count() >= 2)
            length = e;
    ASSERT_NE(length, nullptr);
    TPropValueRec number;
    number.FormatType = 1;
    number.Origin = 0.25;
    TPropValue* sized = AddValue(steel, QStringLiteral("Толщина"), 0, number, length);

    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), steel));
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    form->resize(1100, 800);
    QCoreApplication::processEvents();
    const std::vector<osys::Object*> rows = Rows();
    const int row = int(std::find(rows.begin(), rows.end(), sized) - rows.begin());
    ASSERT_LT(row, int(rows.size()));
    const QModelIndex unitCell = pane->tv->model().index(row, TfrmProperties::colMUnit);
    pane->tv->setCurrentIndex(unitCell);
    // Opening the cell's editor comes before the search for the combo, which is looked up by name
    // among the grid's children.
    pane->tv->edit(unitCell);
    auto* combo = pane->tv->findChild<QComboBox*>(QStringLiteral("cbMUnit"));
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->count(), 2);
    const QString path = qEnvironmentVariable("VD_SCREENSHOT");
    if (!path.isEmpty()) {
        combo->showPopup();
        // Gives the popup time to be painted before the screen is read.
        QTest::qWait(300);
        // Grabs the screen area and not the form, because an open popup is a window of its own and
        // would be absent from a grab of the widget.
        QPixmap shot = form->screen()->grabWindow(0, form->x(), form->y(), form->frameGeometry().width(),
                                                  form->frameGeometry().height());
        EXPECT_TRUE(shot.save(path));
        combo->hidePopup();
    }
}

// At the window's default size the pane's filter combo is on its tool bar where the user reaches it
// (a bar's overflow menu cannot hold a combo), and a filter chosen there with the keyboard applies.
TEST_F(PropertiesWindowTest, TheFilterComboIsReachableAtTheDefaultSize) {
    TMaterial* material = nullptr;
    // Takes the first material that has a parent and at least one value of its own, so the row
    // count compared later is not zero.
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (!material && m->GetPartOf() && m->GetPropValue().Count() > 0)
            material = m;
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), material));
    zones->SetActiveZone(zones->TreeZone);
    QCoreApplication::processEvents();
    // A second filter, made as "Изменить фильтр..." makes one (the combo then offers a choice).
    bool ran = false;
    // Acts while the filter dialog is open: the second filter is created and attached, then the
    // dialog is accepted. Without an OK button it is rejected, so the modal loop still ends.
    WhenModal(
        [&](QDialog* d) {
            auto* empty =
                static_cast<TPropDefFilter*>(space->GetSystem()->create(QStringLiteral("PropDefFilter")));
            empty->SetName(QStringLiteral("Пустой фильтр"));
            empty->SetIsAll(false);
            empty->SetConfig(space->GetCurrentConfig());
            AttachPropDefFilter(space->GetPropDefDomain(0), empty);
            if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("btnOK")))
                ok->click();
            else
                d->reject();
        },
        &ran);
    zones->SetActiveZone(zones->PropertiesZone);
    // Recomputes the enabled state after the zone change; triggering a disabled action would do
    // nothing and no dialog would open.
    pane->UpdateActions();
    ASSERT_TRUE(pane->ActionChangeFilter->isEnabled());
    pane->ActionChangeFilter->trigger();
    ASSERT_TRUE(ran);
    const size_t all = Rows().size();
    ASSERT_GT(all, 0u);

    QComboBox* combo = pane->cbFilters;
    ASSERT_TRUE(pane->isVisible());
    EXPECT_TRUE(combo->isVisible()) << "pushed out of the bar at " << pane->width() << " pixels";
    // Visibility alone is not enough, as a clipped widget still counts as visible. The combo's
    // rectangle is therefore put into the bar's coordinates: at x 590 and 120 wide it would end at
    // 709, outside a bar 700 wide.
    const QRect onBar(combo->mapTo(pane->ToolBar, QPoint(0, 0)), combo->size());
    EXPECT_TRUE(pane->ToolBar->rect().contains(onBar));
    if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(form->grab().save(dir + "/properties-filter-combo.png"));
    }
    ASSERT_TRUE(combo->isEnabled()) << "the catalogue has one filter only";
    ASSERT_EQ(combo->currentIndex(), 0);
    combo->setFocus();
    // End jumps to the last entry, so the index leaves 0 only if the new filter has reached the
    // combo.
    QTest::keyClick(combo, Qt::Key_End);
    ASSERT_GT(combo->currentIndex(), 0);
    ASSERT_NE(pane->CurrentFilter(), nullptr);
    EXPECT_EQ(pane->CurrentFilter()->GetName(), combo->currentText()) << "the chosen filter applies";
    // Not strictly less, since a filter may let through the same rows as the first one.
    EXPECT_LE(Rows().size(), all);
}

} // namespace
