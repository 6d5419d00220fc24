// The panel as the wizard driver docks it (the real slot): the properties page of a material, where
// adding a value leaves the wizard's checksum as it was, and of a document proxy, which shows the
// document's values.
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/model/values/PropDefCommon.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include <QPushButton>
#include <QToolBar>

namespace {

using namespace wizardtest;

// Docks the properties panel as a page of a real wizard driver and checks it in update mode. SetUp
// saves the service slots, registers the panel and replaces the value dialog with a function that
// creates a text value at once, so no modal window opens. Start builds the form and driver and
// starts them on an object; each test then fetches the page from the driver, works on it and
// cancels. TearDown puts the saved slots back for later tests.
class WizardPageTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        if (HasFatalFailure())
            return;
        saved = ClientServices();
        RegisterPropertiesPanel();
        // The value dialog writes a new text value of a definition of the first common group.
        ClientServices().ShowPropValueEditor = [this](TObjectSpace*, const TPropValueDialogMode& mode,
                                                      TPropValue*, TPropValueEditorSettings& settings,
                                                      TPropHavingObject* owner) -> TPropValue* {
            TPropValue* value = nullptr;
            // Only mode 0 creates a value; any other mode returns null, yet OnClose is still
            // called, so the caller learns in both cases that the dialog is done.
            if (mode.Mode == 0) {
                auto* def = make<TPropDef>();
                def->SetName(QStringLiteral("Запись мастера"));
                def->SetPropType(2);
                def->SetPartOf(CommonGroup());
                TPropValueRec rec;
                rec.FormatType = 4;
                rec.Text = QStringLiteral("значение");
                value = owner->EnsurePropValue(def, nullptr, rec, true);
                if (settings.OnNewValue)
                    settings.OnNewValue(value);
            }
            if (settings.OnClose)
                settings.OnClose();
            return value;
        };
    }
    void TearDown() override {
        ClientServices() = saved;
        DriverFixture::TearDown();
    }
    TPropDefGroup* CommonGroup() {
        // Returns the first group of domain 0 in the loaded extent, or null when there is none.
        for (osys::Object* o : space.SystemPersistence()->loadExtent(cls("PropDefGroup")))
            if (static_cast<TPropDefGroup*>(o)->GetPropDefDomain() == space.GetPropDefDomain(0))
                return static_cast<TPropDefGroup*>(o);
        return nullptr;
    }
    // The order of the fields matters: members are destroyed in reverse, so the driver goes before
    // the form whose wizard and label it was given pointers to.
    struct Started {
        std::unique_ptr<TestWizardForm> form;
        std::unique_ptr<TqorWizard> driver;
    };
    Started Start(quint8 mode, osys::Object* object, const char* className, osys::Object* parent) {
        Started s;
        s.form = std::make_unique<TestWizardForm>(false);
        s.form->SetObjectSpace(&space);
        s.driver = std::make_unique<TAbsTreeLeafWizard>(
            &s.form->wizard, &space, Params(mode, parent), &TestWizardForm::staticMetaObject, wfProperties,
            cls(className), QString::fromUtf8(className), s.form->name, s.form->lblPartOf);
        s.driver->Start(object);
        return s;
    }
    TClientServices saved;
};

TEST_F(WizardPageTest, AddingAValueLeavesTheChecksumAsItWas) {
    Started s = Start(wmUpdate, steel, "Material", steels);
    auto* page = dynamic_cast<TfrmProperties*>(s.driver->GetPropertiesPage());
    ASSERT_NE(page, nullptr);
    // isVisibleTo asks about the page alone, so the answer does not depend on the wizard form
    // being on screen.
    EXPECT_TRUE(page->pnButtons->isVisibleTo(page));
    EXPECT_FALSE(page->ToolBar->isVisibleTo(page));
    s.driver->UpdateButtons();
    TkxCustomWizard& w = s.form->wizard;
    // Taken before the insertion, as the reference for the comparison after it.
    const quint64 start = w.GetWizardCheckSum();
    const int values = steel->GetPropValue().Count();
    page->UpdateActions();
    ASSERT_TRUE(page->ActionInsert2->isEnabled());
    // The click reaches the replaced dialog, which writes straight to the material. The value
    // count grows by one, say from 3 to 4, while the checksum must stay equal, so the new value
    // does not count as an edit of the wizard's own fields.
    page->btnInsert->click();
    EXPECT_EQ(steel->GetPropValue().Count(), values + 1);
    EXPECT_EQ(w.GetWizardCheckSum(), start);
    s.driver->Cancel();
}

TEST_F(WizardPageTest, DocumentProxyPageShowsTheDocumentsValues) {
    auto* document = named<TGOST>(QStringLiteral("ГОСТ мастера"));
    auto* proxy = make<TGOST_Mat>();
    proxy->SetGost(document);
    proxy->SetName(QStringLiteral("ГОСТ мастера"));
    auto* def = make<TPropDef>();
    def->SetName(QStringLiteral("Год введения"));
    def->SetPropType(2);
    def->SetPartOf(CommonGroup());
    TPropValueRec rec;
    rec.FormatType = 4;
    rec.Text = QStringLiteral("1988");
    // The value is put on the document, not on the proxy that the wizard is started with, so
    // finding it on the page shows that the panel went through to the document.
    TPropValue* value = document->EnsurePropValue(def, nullptr, rec, true);
    Started s = Start(wmUpdate, proxy, "GOST_Mat", nullptr);
    auto* page = dynamic_cast<TfrmProperties*>(s.driver->GetPropertiesPage());
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    // Lets the grid catch up with its list before the row is looked up; a value that is not shown
    // has a negative row.
    osys::displayAll();
    EXPECT_GE(page->tv->model().rowOf(value), 0);
    // Although the proxy does not hold the value, it counts as the shown object's own and not as
    // an inherited one.
    EXPECT_FALSE(page->IsInherited(value));
    s.driver->Cancel();
}

} // namespace
