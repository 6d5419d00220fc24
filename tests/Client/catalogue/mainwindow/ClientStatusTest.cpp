// The window's status over the panes it calls: recording pane forms in the service slots, the status
// after a selection, the caption tables, the fonts, the edit mode, the substitutes and the settings.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/richtext/Rtf.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include "testsupport/richtext/LargeDescriptions.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QGroupBox>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// A pane form that records what the window calls of it.
class TRecordingPane : public QWidget,
                       public ITypoSizesPane,
                       public ISortamentExPane,
                       public IPropertiesPane,
                       public IPartnersPane {
public:
    explicit TRecordingPane(QString name, QStringList* log) : name_(std::move(name)), log_(log) {
        ability_.setCheckable(true);
    }
    void Log(const QString& what) { log_->append(name_ + "." + what); }
    // Common
    void SetObjectSpace(TObjectSpace* space) override {
        Log(space ? "SetObjectSpace" : "SetObjectSpace(nil)");
    }
    void SetGridFont(const QFont& font) override {
        Log(QStringLiteral("SetGridFont(%1)").arg(font.pointSize()));
    }
    void SetClientForm(TApplicationClientForm*) override { Log("SetClientForm"); }
    void SetLocateInCatalogue(TLocateInCatalogue) override { Log("SetLocateInCatalogue"); }
    void SetSortamentMaterial(osys::Object*) override { Log("SetSortamentMaterial"); }
    void LocateSortamentEx(osys::Object*) override {}
    void LocateObject(osys::Object*) override {}
    // Typo-sizes
    QAction* ActionAbility() override { return &ability_; }
    osys::Object* GetSortamentMaterial() override { return nullptr; }
    osys::Object* GetFocusedTypoSize() override { return nullptr; }
    void LocateTypoSize(osys::Object*) override {}
    // Sortament instances
    void SetSelectAction(QAction*) override {}
    void ShowFirstPage() override {}
    void SetTypoSizeValue(osys::Object*) override {}
    osys::Object* GetFocusedSortamentEx() override { return nullptr; }
    void SetAPIElements(TAPIElements*) override {}
    void UpdateActions() override { Log("UpdateActions"); }
    void SetSingleLine(bool on) override { Log(QStringLiteral("SetSingleLine(%1)").arg(on)); }
    bool GetSingleLine() const override { return true; }
    void SetDimensionsFont(const QFont& font) override {
        const_cast<TRecordingPane*>(this)->Log(QStringLiteral("SetDimensionsFont(%1)").arg(font.pointSize()));
    }
    // Properties
    void SetPropHavingObject(osys::Object*) override {}
    void SetShowInherited(bool) override {}
    // Related objects
    void SetRoot(osys::Object*) override {}
    osys::Object* GetRoot() override { return nullptr; }
    void ApplySplitter() override { Log("ApplySplitter"); }

    QAction ability_;

private:
    QString name_;
    QStringList* log_;
};

class TPaneZone : public TCustomZone {
public:
    TPaneZone(QString name, QStringList* log) : pane_(new TRecordingPane(name, log)) {}
    QWidget* GetControl() override { return pane_; }
    TRecordingPane* pane_;
};

class ClientStatusTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        auto factory = [this](const char* name) {
            return [this, name](TZonesManager& manager) -> TCustomZone* {
                auto* zone = manager.AddZone<TPaneZone>(QString::fromLatin1(name), &log);
                panes[QString::fromLatin1(name)] = zone->pane_;
                return zone;
            };
        };
        ClientServices().PropertiesZone = factory("properties");
        ClientServices().PartnersZone = factory("partners");
        ClientServices().TypoSizesZone = factory("typosizes");
        ClientServices().SortamentExZone = factory("sortamentex");
        ASSERT_NE(OpenWindow(), nullptr);
    }
    void TearDown() override {
        ClientServices() = {};
        CatalogueWindowTest::TearDown();
    }
    QModelIndex Select(const QString& tree, const QList<int>& rows) { return SelectNode(tree, rows); }
    QStringList log;
    QHash<QString, TRecordingPane*> panes;
};

// The panes take the object space when the session binds; the fonts go by page to their grids.
TEST_F(ClientStatusTest, PanesTakeTheSpaceAndTheirFonts) {
    for (const char* call :
         {"properties.SetObjectSpace", "sortamentex.SetObjectSpace", "typosizes.SetObjectSpace"})
        EXPECT_TRUE(log.contains(call)) << call;
    TUserConfig* config = space->GetCurrentConfig();
    for (int page = 1; page <= 11; ++page)
        config->EnsureFontManagedPage(page)->GetFont().setPointSize(20 + page);
    log.clear();
    form->ApplyFonts();
    const QStringList expected = {"partners.SetGridFont(29)",    "properties.SetGridFont(28)",
                                  "typosizes.SetGridFont(30)",   "sortamentex.SetDimensionsFont(31)",
                                  "sortamentex.SetGridFont(26)", "sortamentex.SetSingleLine(1)"};
    EXPECT_EQ(log.filter("Font").join(",").toStdString() + "," +
                  log.filter("SingleLine").join(",").toStdString(),
              (expected.mid(0, 5).join(",") + "," + expected[5]).toStdString());
    const std::pair<const char*, int> trees[] = {
        {"btvMaterial", 21}, {"btvSortament", 22}, {"btvGOST", 23}, {"btvProcessing", 24}, {"btvShape", 25}};
    for (const auto& [tree, size] : trees)
        EXPECT_EQ(form->Tree(tree)->font().pointSize(), size) << tree;
    EXPECT_EQ(app->Font.pointSize(), 27) << "page 7 is the program's font";
}

// "Показать типоразмеры с экземплярами сортамента" shows the typo-size pane's own command.
TEST_F(ClientStatusTest, TypoSizeAbilityCommandFollowsThePane) {
    QAction* shown = form->Action("ActionShowTypoSizesAbility");
    QAction& ability = panes["typosizes"]->ability_;
    EXPECT_EQ(shown->text(), "Показать типоразмеры с экземплярами сортамента");
    ability.setEnabled(true);
    EXPECT_TRUE(shown->isEnabled());
    ability.setEnabled(false);
    EXPECT_FALSE(shown->isEnabled());
    ability.setEnabled(true);
    QSignalSpy triggered(&ability, &QAction::triggered);
    shown->trigger();
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(shown->isChecked()) << "checked as the pane's command is";
}

// The status after a selection: the path, the substitutes box, the captions by class, the commands.
TEST_F(ClientStatusTest, StatusFollowsTheSelection) {
    struct Case {
        const char* tree;
        QList<int> rows;
        const char* update;
        const char* remove;
        const char* inform;
        bool substitutes;
    } cases[] = {
        {"btvMaterial",
         {0},
         "Изменить группу материалов...",
         "Удалить группу материалов",
         "Подробнее о группе материалов...",
         false},
        {"btvMaterial",
         {0, 0, 0},
         "Изменить материал...",
         "Удалить материал",
         "Подробнее о материале...",
         true},
        {"btvMaterial",
         {0, 1, 1},
         "Изменить материал...",
         "Удалить материал",
         "Подробнее о материале...",
         false},
        {"btvMaterial",
         {0, 0, 0, 0},
         "Изменить сортамент...",
         "Удалить сортамент",
         "Подробнее о сортаменте...",
         false},
        {"btvSortament",
         {0},
         "Изменить группу сортаментов...",
         "Удалить группу сортаментов",
         "Подробнее о группе сортаментов...",
         false},
        {"btvSortament",
         {0, 0, 0},
         "Изменить материал...",
         "Удалить материал",
         "Подробнее о материале...",
         true},
        {"btvProcessing",
         {0},
         "Изменить группу обработок...",
         "Удалить группу обработок",
         "Подробнее о группе обработок...",
         false},
        {"btvProcessing",
         {0, 0},
         "Изменить обработку...",
         "Удалить обработку",
         "Подробнее об обработке...",
         false},
        {"btvShape",
         {0},
         "Изменить группу форм...",
         "Удалить группу форм",
         "Подробнее о группе форм...",
         false},
        {"btvShape", {0, 0}, "Изменить форму...", "Удалить форму", "Подробнее о форме...", false},
        {"btvGOST",
         {0},
         "Изменить группу документов...",
         "Удалить группу документов",
         "Подробнее о группе документов...",
         false},
        {"btvGOST", {2, 0}, "Изменить документ...", "Удалить документ", "Подробнее о документе...", false},
    };
    QWidget* box = form->findChild<QGroupBox*>("gbSubstitutions");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " " + std::to_string(c.rows.size()));
        log.clear();
        const QModelIndex index = Select(c.tree, c.rows);
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(form->Action("ActionUpdate")->text(), QString::fromUtf8(c.update));
        EXPECT_EQ(form->Action("ActionDelete")->text(), QString::fromUtf8(c.remove));
        EXPECT_EQ(form->Action("ActionInform")->text(), QString::fromUtf8(c.inform));
        EXPECT_EQ(!box->isHidden(), c.substitutes);
        EXPECT_FALSE(form->CurrentObjectBar()->PanelText(1).isEmpty());
        EXPECT_TRUE(log.contains("sortamentex.UpdateActions")) << "the commands are updated";
    }
    // A document proxy is described by its document.
    osys::Object* proxy = form->TreeZone()->GetCurrentElement();
    ASSERT_NE(dynamic_cast<TGOST_Proxy*>(proxy), nullptr);
    EXPECT_EQ(form->DescribedElement(), dynamic_cast<TGOST_Proxy*>(proxy)->GetGost());
    form->Tree("btvGOST")->setCurrentIndex({});
    form->UpdateStatus();
    EXPECT_EQ(form->DescribedElement(), nullptr);
    EXPECT_TRUE(form->CurrentObjectBar()->PanelText(1).isEmpty());
    EXPECT_TRUE(box->isHidden());
}

// The substitutes of a material, ordered by name ignoring case; the description follows the focus.
TEST_F(ClientStatusTest, SubstitutesOrderedByNameAndDescribedByFocus) {
    Select("btvMaterial", {0, 0, 0}); // Сталь 20
    auto* grid = form->findChild<TcxBoldGridTableView*>("tvSubs");
    ASSERT_NE(grid, nullptr);
    grid->RefreshData();
    QStringList names;
    for (int r = 0; r < grid->model().rowCount(); ++r)
        names << grid->model().index(r, 0).data().toString();
    EXPECT_EQ(names.join(" | ").toStdString(), "ст10 | Ст3");
    for (int r : {1, 0}) {
        grid->FocusRecord(r);
        EXPECT_EQ(form->DescribedSubstitution(), grid->GetObject(r));
    }
    // The demo catalogue describes the material and its substitution by Ст3 (RTF read back).
    auto* subDescription = form->findChild<QTextEdit*>("SubDescription");
    auto* description = form->findChild<QTextEdit*>("frameAdditionalDescription");
    ASSERT_TRUE(subDescription && description);
    EXPECT_TRUE(description->toPlainText().contains(QStringLiteral("углеродистая качественная")))
        << description->toPlainText().toStdString();
    grid->FocusRecord(1);
    EXPECT_TRUE(subDescription->toPlainText().contains(QStringLiteral("неответственных")))
        << subDescription->toPlainText().toStdString();
    grid->FocusRecord(0);
    EXPECT_TRUE(subDescription->toPlainText().isEmpty()) << "ст10 is not described";
    auto* substitution = dynamic_cast<TSubstitution*>(grid->GetObject(0));
    ASSERT_NE(substitution, nullptr);
    EXPECT_EQ(form->Action("ActionSubsInform")->isEnabled(),
              substitution->GetSubstitutes()->GetCategoriesPermited());
    EXPECT_EQ(form->Action("ActionSubsFind")->isEnabled(),
              substitution->GetSubstitutes()->GetCategoriesPermited());
    EXPECT_EQ(form->Action("ActionSubsAddToFavorites")->isEnabled(),
              substitution->GetSubstitutes()->GetCategoriesPermited())
        << "the favourites are registered as at the program's start";
    // Escape in the grid leaves the window open.
    form->ShowSheet(form->Tree("btvMaterial")->parentWidget());
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(1);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

// SetEditMode: the zones are told, the commands updated; read mode from the tracked-form notice.
// A description of any length is shown whole, in paragraphs no editor takes long to lay out: a text with
// no place to break a line (a client's ObjectNew may send one) held the window for minutes.
TEST_F(ClientStatusTest, ALongDescriptionIsShownWholeInShortParagraphs) {
    const QString words = QStringLiteral("слово ").repeated(3 * int(kLongestShownParagraph) / 6);
    const QString unbroken = QString(3 * kLongestShownParagraph + 17, QLatin1Char('x'));
    const QString text = QStringLiteral("Начало\n") + unbroken + QLatin1Char('\n') + words;
    Select("btvMaterial", {0, 0, 0}); // Сталь 20
    auto* steel = dynamic_cast<TMaterial*>(form->DescribedElement());
    ASSERT_TRUE(steel && steel->GetDescription());
    QByteArray rtf;
    ASSERT_TRUE(DescriptionRtfOf(text.toUtf8(), rtf, false));
    steel->GetDescription()->SetStrings(rtf);
    Select("btvMaterial", {0, 0, 1});
    Select("btvMaterial", {0, 0, 0});
    ASSERT_EQ(form->DescribedElement(), steel);
    auto* box = form->findChild<QTextEdit*>("frameAdditionalDescription");
    ASSERT_NE(box, nullptr);
    const QTextDocument* shown = box->document();
    EXPECT_GT(shown->blockCount(), 6);
    for (QTextBlock b = shown->begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.length() - 1, kLongestShownParagraph) << "paragraph " << b.blockNumber();
    EXPECT_EQ(box->toPlainText().remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    // Words stay whole: the paragraphs of words are cut after a blank.
    EXPECT_TRUE(shown->findBlockByNumber(shown->blockCount() - 2).text().endsWith(QLatin1Char(' ')));
}

// A description larger than the pane lays out at once (4 MiB in one paragraph with no place to break a
// line; 4 MiB of line breaks, as a client's text was stored) is shown in part, ended by "…": the pane's
// document holds a bounded text, and the stored text stays as it was.
TEST_F(ClientStatusTest, ALargeDescriptionIsShownInPart) {
    Select("btvMaterial", {0, 0, 0}); // Сталь 20
    auto* steel = dynamic_cast<TMaterial*>(form->DescribedElement());
    ASSERT_TRUE(steel && steel->GetDescription());
    auto* box = form->findChild<QTextEdit*>("frameAdditionalDescription");
    ASSERT_NE(box, nullptr);
    for (const QByteArray& rtf : {testsupport::OneParagraphRtf(), testsupport::LineBreaksRtf()}) {
        steel->GetDescription()->SetStrings(rtf);
        Select("btvMaterial", {0, 0, 1});
        Select("btvMaterial", {0, 0, 0});
        ASSERT_EQ(form->DescribedElement(), steel);
        const QTextDocument* shown = box->document();
        EXPECT_LE(shown->blockCount(), kMostShownParagraphs + 1);
        EXPECT_LE(shown->characterCount(), richtext::kShownBounds.chars + 2 * kMostShownParagraphs);
        EXPECT_EQ(shown->lastBlock().text(), QStringLiteral("…"));
        EXPECT_TRUE(steel->GetDescription()->GetStrings() == rtf);
    }
}

TEST_F(ClientStatusTest, EditModeCases) {
    struct Case {
        bool from;
        bool to;
        bool editing;
        bool commandsUpdated;
    } cases[] = {
        {false, true, true, true},
        {true, true, true, false},
        {true, false, false, true},
    };
    for (const Case& c : cases) {
        form->SetEditMode(c.from);
        log.clear();
        form->SetEditMode(c.to);
        EXPECT_EQ(form->IsEditing(), c.editing);
        for (mainwindow::TqorZonesManager* zones = form->ZonesManager();
             TCustomZone * zone : zones->Zones().items())
            EXPECT_EQ(zone->EditMode(), c.editing);
        EXPECT_EQ(log.contains("sortamentex.UpdateActions"), c.commandsUpdated) << c.from << c.to;
    }
    form->SetEditMode(true);
    form->TrackedFormNotify(1);
    EXPECT_FALSE(form->IsEditing());
}

// Refused rights hide what they guard, asked as edit mode turns on or the user refreshes: the data
// check (row 52, execute), the applicability filter (right 240, view: "Неприменяемые материалы").
TEST_F(ClientStatusTest, RefusedRightsHideTheirCommands) {
    QAction* doctor = form->Action("ActionDataDoctor");
    QAction* refresh = form->Action("ActionRefreshSystem");
    ASSERT_TRUE(doctor && refresh);
    ASSERT_TRUE(space->ActionAbilityOnly());
    {
        testsupport::ScopedRights rights;
        form->SetEditMode(false);
        form->SetEditMode(true);
        ASSERT_TRUE(form->IsEditing());
        EXPECT_TRUE(doctor->isVisible());
        EXPECT_TRUE(rights.WasAsked(430, TdmAdmin::akExecute));
        refresh->trigger();
        EXPECT_TRUE(space->ActionAbilityOnly()->isVisible());
        EXPECT_TRUE(rights.WasAsked(240, TdmAdmin::akView));
    }
    {
        testsupport::ScopedRights rights({{430, TdmAdmin::akExecute}, {240, TdmAdmin::akView}});
        form->SetEditMode(false);
        form->SetEditMode(true);
        ASSERT_TRUE(form->IsEditing());
        EXPECT_FALSE(doctor->isVisible());
        refresh->trigger();
        EXPECT_FALSE(space->ActionAbilityOnly()->isVisible());
    }
    // Another right of the same id or kind refuses nothing here.
    {
        testsupport::ScopedRights rights({{430, TdmAdmin::akView}, {1, TdmAdmin::akView}});
        form->SetEditMode(false);
        form->SetEditMode(true);
        EXPECT_TRUE(doctor->isVisible());
        refresh->trigger();
        EXPECT_TRUE(space->ActionAbilityOnly()->isVisible());
    }
}

// The category filter panel: 240 wide while the configuration filters, else 0.
TEST_F(ClientStatusTest, CategoryFilterPanel) {
    TStatusPanelBar* status = form->StatusBar();
    form->UpdateCategoryFilterPanel();
    EXPECT_EQ(status->PanelWidth(TfrmClient::spCategoryFilter), 0);
    EXPECT_FALSE(status->PanelVisible(TfrmClient::spCategoryFilter));
}

// The prototype filters are stored in the configuration; checking one clears the other.
TEST_F(ClientStatusTest, PrototypeFiltersStoredInTheConfiguration) {
    TUserConfig* config = space->GetCurrentConfig();
    QAction* with = form->Action("ActionWithPrototype");
    QAction* without = form->Action("ActionWithoutPrototype");
    // The filters belong to the external classifier's tab: elsewhere they are disabled.
    form->ShowSheet(form->Tree("btvLegacy")->parentWidget());
    with->trigger();
    EXPECT_TRUE(config->GetLegacyConnectedChecked());
    EXPECT_FALSE(config->GetLegacyNotConnectedChecked());
    without->trigger();
    EXPECT_FALSE(with->isChecked());
    EXPECT_FALSE(config->GetLegacyConnectedChecked());
    EXPECT_TRUE(config->GetLegacyNotConnectedChecked());
    without->trigger();
    EXPECT_FALSE(config->GetLegacyNotConnectedChecked());
}

// Fonts and colours: one material's applicability changes one row; the trigger repaints the trees.
TEST_F(ClientStatusTest, AbilityChangesRepaint) {
    space->GetCurrentConfig()->EnsureFontManagedPage(1)->SetChecked(true);
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    const QModelIndex material = Select("btvMaterial", {0, 1, 2}); // ст10
    auto* object = dynamic_cast<TMaterial*>(tree->GetBoldProperties()->objectAt(material));
    ASSERT_NE(object, nullptr);
    material.data(Qt::ForegroundRole);
    QSignalSpy changed(tree->model(), &QAbstractItemModel::dataChanged);
    object->SetAbility(object->GetAbility() ? 0 : 1);
    tree->DisplayAll();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), material);
    object->SetAbility(object->GetAbility() ? 0 : 1);
    tree->DisplayAll();

    // Flipping the trigger repaints the visible tree.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    // What the changes above left to paint is painted now: only the trigger can ask for a paint after.
    QCoreApplication::processEvents();
    tree->viewport()->repaint();
    tree->viewport()->installEventFilter(&counter);
    TUserConfig* config = space->GetCurrentConfig();
    config->SetAbilityTriggered(!config->GetAbilityTriggered());
    // The repaint comes when the loop gets to it, which a loaded machine delays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, testsupport::kModalWaitMs));
    tree->viewport()->removeEventFilter(&counter);
}

// Resizing the window lays the related-objects pane out again.
TEST_F(ClientStatusTest, ResizingReappliesTheRelatedObjectsSplitter) {
    log.clear();
    form->resize(form->width() + 40, form->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.contains("partners.ApplySplitter"));
}

// A read-only catalogue: no edit-mode command, the read-only text and picture, a click on the panel
// changes nothing.
TEST_F(CatalogueWindowTest, ReadOnlyCatalogueStaysInReadMode) {
    testsupport::CatalogueFile file(testsupport::CatalogueFile::Seeded);
    file.refuseWrites();
    ASSERT_NE(OpenWindow(file.connectionString()), nullptr);
    ASSERT_TRUE(space->ReadOnly());
    TStatusPanelBar* status = form->StatusBar();
    EXPECT_FALSE(form->Action("ActionEditMode")->isVisible());
    EXPECT_EQ(status->PanelText(TfrmClient::spAccess), "Только чтение");
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spAccess), 133);
    emit status->panelClicked(TfrmClient::spAccess);
    form->SetEditMode(true);
    EXPECT_FALSE(form->IsEditing());
    EXPECT_EQ(status->PanelText(TfrmClient::spAccess), "Только чтение");
    EXPECT_FALSE(form->Action("ActionEditMode")->isVisible());
    form->close();
}

} // namespace
