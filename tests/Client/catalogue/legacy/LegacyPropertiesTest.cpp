// The external properties pane of a classifier leaf over the test classification library: what the
// zone shows for each kind of source object, the commands of the pane, and the pane docked on its own
// as the leaf editor docks it.
#include "Client/catalogue/legacy/LegacyProperties.h"
#include "Client/catalogue/legacy/LegacyWindows.h"
#include "Client/model/LocationKinds.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "tests/Client/catalogue/legacy/LegacyFixture.h"

#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// A zone the pane follows, with the current object the test gives it.
class TSourceZone : public TCustomZone {
public:
    osys::Object* current = nullptr;
    osys::Object* GetCurrentObject() override { return current; }
};

class LegacyPropertiesTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        pictures = std::make_unique<TdmCommonUtils>();
        // Note (V7) is inherited from the subgroup.
        testsupport::classifierExport<void (*)(int)>(c.library, "FixtureInheritNote")(1);
        pane = manager.AddZone<TLegacyPropertiesZone>();
        source = manager.AddZone<TSourceZone>();
        form = pane->Form();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        ClientServices().ShowInheritedPropValueInfo = nullptr;
        LegacyTest::TearDown();
    }
    void Follow(osys::Object* object) {
        source->current = object;
        pane->SourceChanged(source);
        QCoreApplication::processEvents();
    }
    // The names of the listed properties in grid order.
    QStringList Names() {
        QStringList names;
        for (TExternalProp* p : form->Props())
            names << p->GetExternalPropDef()->GetName();
        return names;
    }
    // Focuses the row of the property named so.
    void Focus(const char* name) {
        QAbstractItemModel* model = form->tv->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, TfrmLegacyProperties::colName).data().toString() == QLatin1String(name)) {
                form->tv->setCurrentIndex(model->index(r, TfrmLegacyProperties::colName));
                return;
            }
        ADD_FAILURE() << "no row " << name;
    }

    std::unique_ptr<TdmCommonUtils> pictures;
    TZonesManager manager{nullptr, nullptr};
    TLegacyPropertiesZone* pane = nullptr;
    TSourceZone* source = nullptr;
    TfrmLegacyProperties* form = nullptr;
};

// A leaf is shown; a node or nothing empties the pane; any other object leaves it as it is.
TEST_F(LegacyPropertiesTest, FollowsLeavesAndEmptiesOnNodes) {
    const QStringList leafProps{"Coated", "Grade", "Length", "Note"};
    const struct {
        const char* label;
        osys::Object* object;
        QStringList names;
    } cases[] = {
        {"leaf", c.material, leafProps}, {"another object keeps the leaf", c.steel45, leafProps},
        {"node", c.subgroup, {}},        {"leaf again", c.material, leafProps},
        {"nothing", nullptr, {}},        {"leaf without properties", c.sortament, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        Follow(k.object);
        EXPECT_EQ(Names(), k.names);
    }
}

// A number property's value is shown as the user reads numbers: decimal comma, exponent form only
// beyond the ordinary magnitudes.
TEST_F(LegacyPropertiesTest, NumbersAreShownWithADecimalComma) {
    Follow(c.material);
    TExternalProp* length = nullptr;
    for (TExternalProp* p : form->Props())
        if (p->GetExternalPropDef()->GetName() == QLatin1String("Length"))
            length = p;
    ASSERT_NE(length, nullptr);
    const QAbstractItemModel* model = form->tv->model();
    const auto shown = [&] {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, TfrmLegacyProperties::colName).data().toString() == QLatin1String("Length"))
                return model->index(r, TfrmLegacyProperties::colValue).data(Qt::DisplayRole).toString();
        return QStringLiteral("<no row>");
    };
    const std::pair<double, const char*> rows[] = {
        {7.85, "7,85"}, {2.5e-7, "2,5E-7"}, {1.5e9, "1,5E+9"}, {1234.56789012345, "1234,56789"}};
    for (const auto& [number, text] : rows) {
        length->SetNumberOriginal(number);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), QString::fromUtf8(text)) << number;
    }
}

// Columns and the inherited picture; "Унаследованные свойства" off hides the inherited property.
TEST_F(LegacyPropertiesTest, InheritedPropertiesShowTheirPictureAndHideOnRequest) {
    Follow(c.material);
    QAbstractItemModel* model = form->tv->model();
    QStringList headers;
    for (int col = 0; col < model->columnCount(); ++col)
        headers << model->headerData(col, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"", "Наименование", "Значение", "Ед.изм.", "Категория"}));
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString name = model->index(r, TfrmLegacyProperties::colName).data().toString();
        const bool picture =
            !model->index(r, TfrmLegacyProperties::colPicture).data(Qt::DecorationRole).isNull();
        EXPECT_EQ(picture, name == "Note") << name.toStdString();
        EXPECT_EQ(model->index(r, TfrmLegacyProperties::colCategory).data().toString(), "Main");
    }
    ASSERT_TRUE(form->ActionViewInherited->isChecked());
    form->ActionViewInherited->trigger();
    EXPECT_EQ(Names(), (QStringList{"Coated", "Grade", "Length"}));
    form->ActionViewInherited->trigger();
    EXPECT_EQ(Names(), (QStringList{"Coated", "Grade", "Length", "Note"}));

    // A refresh notification keeps the user's choice.
    form->ActionViewInherited->trigger();
    form->BeforeNotify(0);
    form->ActionViewInherited->setChecked(true);
    form->AfterNotify(0);
    EXPECT_FALSE(form->ActionViewInherited->isChecked());
    EXPECT_EQ(Names().size(), 3);
}

TEST_F(LegacyPropertiesTest, GroupingByCategoryHidesTheCategoryColumn) {
    Follow(c.material);
    form->ActionGrouping->trigger();
    EXPECT_EQ(form->tv->proxy().groupTexts(), QStringList{"Main"});
    EXPECT_TRUE(form->tv->isColumnHidden(TfrmLegacyProperties::colCategory));
    form->ActionGrouping->trigger();
    EXPECT_EQ(form->tv->proxy().groupColumn(), -1);
    EXPECT_FALSE(form->tv->isColumnHidden(TfrmLegacyProperties::colCategory));
    EXPECT_EQ(form->tv->model()->rowCount(), 4);
}

// A type-3 property toggles between "0" and "1" (anything but "0" becomes "0"); the caller is told.
TEST_F(LegacyPropertiesTest, ChangeTogglesATypeThreeProperty) {
    Follow(c.material);
    QList<TExternalProp*> told;
    form->OnValueChanged = [&](TExternalProp* prop) { told << prop; };
    EXPECT_FALSE(form->ActionChange->isEnabled()) << "nothing focused";
    Focus("Coated");
    ASSERT_TRUE(form->ActionChange->isEnabled());
    TExternalProp* coated = form->FocusedProp();
    ASSERT_EQ(coated->GetValue(), "1");
    for (const char* expected : {"0", "1", "0"}) {
        form->ActionChange->trigger();
        EXPECT_EQ(coated->GetValue(), expected);
    }
    coated->SetValue(QStringLiteral("да"));
    form->ActionChange->trigger();
    EXPECT_EQ(coated->GetValue(), "0");
    EXPECT_EQ(told.size(), 4);
    EXPECT_EQ(told.value(0), coated);
}

// Other types open the editor; the caller is told whether or not the value was accepted.
TEST_F(LegacyPropertiesTest, ChangeOpensTheEditorForOtherTypes) {
    Follow(c.material);
    int told = 0;
    form->OnValueChanged = [&](TExternalProp*) { ++told; };
    Focus("Note");
    TExternalProp* note = form->FocusedProp();
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* edit = d->findChild<QLineEdit*>("edTextValue");
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                TypeText(edit, "новое");
                d->findChild<QPushButton*>(accept ? "btnOK" : "btnCancel")->click();
            },
            &ran);
        form->ActionChange->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(note->GetValue(), accept ? "новое" : "free text");
    }
    EXPECT_EQ(told, 2);
}

// The source of an inherited property, and the mapped object told to the caller with kind 7.
TEST_F(LegacyPropertiesTest, InheritedSourceAndFindPrototype) {
    osys::Object* shownSource = nullptr;
    ClientServices().ShowInheritedPropValueInfo = [&](osys::Object* owner) { shownSource = owner; };
    QString text;
    int kind = -1;
    form->OnLocate = [&](const QString& t, int k) { text = t, kind = k; };
    Follow(c.material);
    Focus("Grade");
    EXPECT_FALSE(form->ActionInheritedSource->isEnabled()) << "not inherited";
    Focus("Note");
    ASSERT_TRUE(form->ActionInheritedSource->isEnabled());
    form->ActionInheritedSource->trigger();
    EXPECT_EQ(shownSource, c.subgroup);

    ASSERT_TRUE(form->ActionFindPrototype->isVisible());
    ASSERT_TRUE(form->ActionFindPrototype->isEnabled());
    form->ActionFindPrototype->trigger();
    EXPECT_EQ(text, GetObjectLocationText(c.steel20));
    EXPECT_EQ(kind, 7);

    Follow(c.sortament); // no prototype
    EXPECT_FALSE(form->ActionFindPrototype->isEnabled());
}

// The pane as the leaf editor docks it: the property page alone, no prototype command, a leaf listed,
// the caller told of changes; freed with its answer, or before it with its panel.
TEST_F(LegacyPropertiesTest, StandalonePaneAsTheLeafEditorDocksIt) {
    RegisterLegacyWindows();
    ASSERT_TRUE(ClientServices().LegacyPropertiesPane);
    for (const bool panelFirst : {false, true}) {
        SCOPED_TRACE(panelFirst ? "panel freed first" : "pane freed first");
        auto* panel = new QWidget;
        auto docked = ClientServices().LegacyPropertiesPane(panel);
        ASSERT_NE(docked, nullptr);
        auto* standalone = qobject_cast<TfrmLegacyProperties*>(docked->Widget());
        ASSERT_NE(standalone, nullptr);
        EXPECT_EQ(standalone->parentWidget(), panel);
        EXPECT_FALSE(standalone->pcMain->tabBar()->isVisibleTo(standalone));
        EXPECT_FALSE(standalone->ActionFindPrototype->isVisible());
        docked->SetLeaf(c.material);
        QCoreApplication::processEvents();
        EXPECT_EQ(standalone->Props().size(), 4);
        osys::Object* changed = nullptr;
        docked->SetOnValueChanged([&](osys::Object* prop) { changed = prop; });
        QAbstractItemModel* model = standalone->tv->model();
        standalone->tv->setCurrentIndex(model->index(0, TfrmLegacyProperties::colName)); // Coated
        standalone->ActionChange->trigger();
        EXPECT_NE(changed, nullptr);
        if (panelFirst) {
            delete panel;
            docked.reset();
        } else {
            docked.reset();
            delete panel;
        }
    }
    ClientServices().LegacyPropertiesPane = nullptr;
    ClientServices().ApplyLegacyFilters = nullptr;
}

// The catalogue is read again under the pane (the window's refresh, the data check): the pane lets go
// of its rows and handles before the objects go, and lists the reloaded leaf when it follows it.
TEST_F(LegacyPropertiesTest, ThePaneLetsGoWhenTheCatalogueIsReadAgain) {
    Follow(c.material);
    const QStringList listed = Names();
    ASSERT_FALSE(listed.isEmpty());
    const qint32 leafId = c.material->id(), libraryId = c.library->id();
    ASSERT_TRUE(space.Reconnect());
    EXPECT_EQ(form->Leaf(), nullptr);
    EXPECT_EQ(form->tv->model()->rowCount(), 0);
    // The fixture's objects of the closed catalogue are found again in the reloaded one.
    auto reloaded = [this](const char* className, qint32 id) -> osys::Object* {
        for (osys::Object* o : space.GetSystem()->extent(space.GetSystem()->model().findClass(className)))
            if (o->id() == id)
                return o;
        return nullptr;
    };
    c.library = dynamic_cast<TClassificationLibrary*>(reloaded("ClassificationLibrary", libraryId));
    auto* leaf = dynamic_cast<TClassificationLeaf*>(reloaded("ClassificationLeaf", leafId));
    ASSERT_NE(leaf, nullptr);
    Follow(leaf);
    EXPECT_EQ(form->Leaf(), leaf);
}

} // namespace
