#include "testsupport/catalogue/app/WindowTable.h"

#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <memory>

bool WindowTableTest::OverFirebird() {
    return qEnvironmentVariableIntValue("VD_WINDOW_TABLE_FIREBIRD") != 0;
}

void WindowTableTest::SetUp() {
    ProgramWindowTest::SetUp();
    if (OverFirebird()) {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        ASSERT_NE(OpenEditingOnOwnServer(FirebirdDemoCatalogue), nullptr);
    } else {
        // The catalogue window where its first show with fresh settings puts it.
        ASSERT_NE(OpenEditing(QSize()), nullptr);
    }
    AddCodifierObjects();
}

void WindowTableTest::TearDown() {
    delete CoatingManagerInstance();
    delete ExistingPropDefManager();
    ProgramWindowTest::TearDown();
}

void WindowTableTest::Show(osys::Object* object) {
    ASSERT_NE(object, nullptr);
    bool shown = false;
    Reaching([&] {
        shown = form->LocateInCatalogue(GetObjectLocationText(object), 0);
        form->TreeZone()->UpdateView();
        form->UpdateCommands();
    });
    ASSERT_TRUE(shown);
}

void WindowTableTest::Go(const char* command) {
    form->UpdateCommands();
    QAction* action = A(command);
    ASSERT_TRUE(action && action->isEnabled()) << command;
    action->trigger();
}

bool WindowTableTest::InCaseWindow(const TWindowCase& c, const std::function<void(QDialog*)>& act,
                                   QStringList* seen) {
    const QString name = CaseWindowName(c);
    bool ran = false;
    auto done = std::make_shared<bool>(false);
    testsupport::WhenModalWindow(
        [name, seen](QDialog* dialog) {
            auto* wizard = qobject_cast<TkxWizardForm*>(dialog);
            const bool match = IsWindow(dialog, name) && (!wizard || testsupport::WizardSettled(wizard));
            if (!match && seen)
                *seen << WindowName(dialog);
            return match;
        },
        act, &ran, done);
    {
        // The wait ends with the opening however it ends: an opening that throws must not leave it
        // polling with this frame's flags and the caller's act.
        const auto end = qScopeGuard([&] { *done = true; });
        c.open(this);
    }
    if (!ran)
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QDialog*>(top);
            if (!window || !window->isVisible() || !IsWindow(window, name))
                continue;
            ran = true;
            act(window);
            if (window->isVisible())
                window->close();
        }
    return ran;
}

TCoatingGroup* WindowTableTest::NewCoatingGroup() {
    auto* group = Make<TCoatingGroup>();
    group->SetName(QStringLiteral("Металлические"));
    space->SystemPersistence()->save();
    return group;
}

void WindowTableTest::AddCodifierObjects() {
    auto* table = Any<TCodificationTable>();
    ASSERT_NE(table, nullptr);
    auto* pattern = Make<TCodificationTemplate>();
    pattern->SetName(QStringLiteral("Прокат круглый"));
    auto* item = Make<TCodificationTemplateItem>();
    item->SetTemplate(pattern);
    item->SetNum(0);
    item->SetCodificationTable(table);
    auto* group = Make<TCodificationGroup>();
    group->SetName(QStringLiteral("Прокат"));
    group->SetCode(QStringLiteral("01"));
    group->SetTemplate(pattern);
    space->SystemPersistence()->save();
}

TWindowOpen FromTool(const char* tool, const char* command, bool edit) {
    return [tool, command, edit](WindowTableTest* test) {
        // Only the tool is driven (the window its command shows is modal too), and only while this
        // opening runs: a tool that does not show (refused while the server is away) leaves no wait
        // behind to act on the next opening's windows.
        auto done = std::make_shared<bool>(false);
        testsupport::WhenModalWindow(
            [command](QDialog* window) {
                return window->findChild<QAction*>(QLatin1String(command)) != nullptr;
            },
            [command, edit](QDialog* window) {
                if (edit)
                    if (auto* mode = window->findChild<QAction*>(QStringLiteral("ActionEditMode"));
                        mode && !mode->isChecked())
                        mode->trigger();
                auto* action = window->findChild<QAction*>(QLatin1String(command));
                ASSERT_TRUE(action && action->isEnabled()) << command;
                action->trigger();
                // A window the command shows without a run of its own stays over the tool, modal while it
                // shows: the tool's run ends here, and the walk finds that window open after it.
                if (QApplication::activeModalWidget() != window)
                    window->reject();
            },
            nullptr, done);
        test->Go(tool);
        *done = true;
    };
}

TWindowOpen Command(const char* command) {
    return [command](WindowTableTest* test) { test->Go(command); };
}

// A new object's record, in insert mode under the parent.
TNewObjectParams InsertUnder(osys::Object* parent) {
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings.Mode = wmInsert;
    params.Parent = parent;
    return params;
}

// The windows whose opening this table does not drive yet; each is opened by the tests of its own folder.
constexpr const char* kNotDriven =
    "needs a set-up of its own (objects, an owner window) this table does not make yet";

const std::vector<TWindowCase>& CatalogueWindows() {
    static const std::vector<TWindowCase> windows = {
        {"TfrmAdminCategoryAll", Command("ActionAdminCategoryAll")},
        {"TfrmAdminCategoryAssign", On<TMaterial>("Сталь 20", "ActionCategoriesManager")},
        {"TfrmCodification", Command("ActionCodificator")},
        {"TfrmCodification2", Command("ActionCodification2")},
        {"TfrmPropDefManager", Command("ActionPropDefManager")},
        {"TfrmToolsDataDoctor", Command("ActionDataDoctor")},
        {"TfrmMainGlue", Command("ActionGlue")},
        {"TfrmCoupleMain", Command("ActionPairProperties")},
        {"TfrmCoatingMain", Command("ActionCoating")},
        {"TfrmComposites", Command("ActionComposites")},
        {"TfrmSuppliers", Command("ActionSuppliers")},
        {"TfrmSetup", Command("ActionSetup")},
        {"TfrmCoatingManager", FromTool("ActionCoating", "ActionCoatingKinds", true)},
        {"TfrmCoatingFilters", FromTool("ActionCoating", "ActionFilters", true)},
        {"TfrmPropDefManager (coating properties)", FromTool("ActionCoating", "ActionCoatingProps", false)},
        // The picker "Настройка свойств…" of the coatings opens with "Добавить…": coating definitions.
        {"Выбор свойства",
         [](WindowTableTest* test) {
             TClientServices::TPropDefManagerArgs args;
             args.owner = test->Form();
             args.selectMode = true;
             args.domains = kCoatingPropDefDomains;
             args.condition = QStringLiteral("propType=1");
             ASSERT_TRUE(ClientServices().SelectPropDef);
             (void)ClientServices().SelectPropDef(test->Space(), args);
         }},
        {"TfrmCodificationSelectTemplate",
         [](WindowTableTest* test) { SelectCodificationTemplate(test->Space(), nullptr); }},
        {"Выбор значения атрибута",
         [](WindowTableTest* test) {
             auto* run = test;
             ShowCodificationTable(run->Space(), true, run->Any<TCodificationTable>(), nullptr,
                                   run->ByName<TMaterial>("Сталь 20"));
         }},
        {"TfrmCodificationTemplateWizard",
         Entry<TCodificationTemplate>(
             [](TObjectSpace* s, TCodificationTemplate* o) { EditCodificationTemplate(s, 2, o); })},
        {"TfrmCodificationAttributeWizard",
         Entry<TCodificationAttribute>(
             [](TObjectSpace* s, TCodificationAttribute* o) { EditCodificationAttribute(s, 2, o); })},
        {"TfrmCodificationAttributeWizard (new)",
         [](WindowTableTest* test) { (void)EditCodificationAttribute(test->Space(), 0, nullptr); }},
        {"TfrmCodificationTemplateItemWizard (new)",
         Entry<TCodificationTemplate>([](TObjectSpace* s, TCodificationTemplate* o) {
             (void)EditCodificationTemplateItem(s, 0, o, nullptr);
         })},
        {"TfrmCodificationTableWizard", Entry<TCodificationTable>([](TObjectSpace* s, TCodificationTable* o) {
             EditCodificationTable(s, 2, o);
         })},
        {"TfrmCodificationGroupWizard", Entry<TCodificationGroup>([](TObjectSpace* s, TCodificationGroup* o) {
             EditCodificationGroup(s, 2, o, nullptr);
         })},
        {"TfrmCodificationTemplateItemWizard",
         Entry<TCodificationTemplateItem>([](TObjectSpace* s, TCodificationTemplateItem* o) {
             EditCodificationTemplateItem(s, 2, o->GetTemplate(), o);
         })},
        {"TfrmMaterialWizard", On<TMaterial>("Сталь 20", "ActionInform")},
        {"TfrmGroupWizard", On<TMaterialGroup>(nullptr, "ActionInform")},
        {"TfrmSortamentWizard", On<TSortament>("Круг горячекатаный", "ActionInform")},
        {"TfrmSortamentMemberWizard", On<TShape>(nullptr, "ActionInform")},
        {"TfrmDocumWizard", On<TGOST_Mat>(nullptr, "ActionInform")},
        // The instances a deletion takes along: those of the demo's round bar.
        {"TfrmCanDeleteSortamentExList",
         [](WindowTableTest* test) {
             QList<TSortamentEx*> instances;
             for (TSortamentEx* instance : extentOf<TSortamentEx>(*test->Space()->GetSystem()))
                 instances << instance;
             ASSERT_FALSE(instances.isEmpty());
             (void)CanDeleteSortamentExList(instances);
         }},
        // The demo's round bar's pattern, as its sortament's wizard opens it, with a text field after its
        // diameter whose caption is wider than a column's default width.
        {"TfrmDesignationPatternEditor",
         [](WindowTableTest* test) {
             auto* round = test->ByName<TSortament>("Круг горячекатаный");
             ASSERT_TRUE(round && round->GetDesignationPattern());
             testsupport::Catalogue::fieldDef(round->GetDesignationPattern(), 3,
                                              QStringLiteral(" повышенной точности прокатки"));
             (void)ShowDesignationPatternEditor(test->Space(), TDesignationPatternEditorParams{1},
                                                round->GetDesignationPattern(), dpmDesign);
         }},
        // "Сталь 20" given a new zinc kind on the operating conditions, as the coatings tool's edit opens it.
        {"TfrmSetCoating",
         [](WindowTableTest* test) {
             using C = testsupport::Catalogue;
             osys::ObjectSpace& system = *test->Space()->GetSystem();
             TPropDef* conditions = EnsureCoatingPropDefs(test->Space());
             // Inside another session's edit the tool makes its property at a later opening, in a block
             // of its own: the window is not opened then.
             if (!conditions && test->Space()->UndoManager() && test->Space()->UndoManager()->InChanges())
                 return;
             ASSERT_NE(conditions, nullptr);
             auto* kind = C::make<TCoating>(system);
             kind->SetName(QStringLiteral("Цинковое"));
             kind->SetPartOf(test->NewCoatingGroup());
             auto* steel = test->ByName<TMaterial>("Сталь 20");
             std::vector<TTmpCoatingEx*> rows;
             for (TPropDefEnumItem* item : conditions->GetItemsOrdered()) {
                 auto* row = C::make<TTmpCoatingEx>(system);
                 row->SetLeftMember(steel);
                 row->SetCoating(kind);
                 row->SetEnumItem(item);
                 rows.push_back(row);
             }
             EditCoatingList(test->Space(), steel, kind, conditions, rows);
         }},
        {"TfrmAbilityEditor", {}, kNotDriven},
        {"TfrmAdminElementEditor", {}, kNotDriven},
        {"TfrmAdminUserRights", {}, kNotDriven},
        {"TfrmAllowedTSV", {}, kNotDriven},
        {"TfrmBooleanPropValueEditor", {}, kNotDriven},
        {"TfrmCanDeleteContext", {}, kNotDriven},
        {"TfrmCanDeleteGroup", {}, kNotDriven},
        {"TfrmCanDeleteObjectEx", {}, kNotDriven},
        {"TfrmCanDeleteSortamentMaterial", {}, kNotDriven},
        {"TfrmClassLeafEditor", {}, kNotDriven},
        {"TfrmClassNodeEditor", {}, kNotDriven},
        {"TfrmClient", {}, kNotDriven},
        {"TfrmClipBoard", {}, kNotDriven},
        {"TfrmClipBoardGlue", {}, kNotDriven},
        {"TfrmCloneObject", {}, kNotDriven},
        {"TfrmCoatingAssignedToObjects", {}, kNotDriven},
        {"TfrmCoatingWizard", {}, kNotDriven},
        {"TfrmCodificationDelete", {}, kNotDriven},
        {"TfrmCodificationDependentObjects", {}, kNotDriven},
        {"TfrmCodificationObjectForm", {}, kNotDriven},
        {"TfrmCodificationObjectInfo", {}, kNotDriven},
        {"TfrmCodificationSetup", {}, kNotDriven},
        {"TfrmCodificationTSV", {}, kNotDriven},
        {"TfrmColorPropValueEditor", {}, kNotDriven},
        {"TfrmComponentEditor", {}, kNotDriven},
        {"TfrmContextProperties", {}, kNotDriven},
        {"TfrmContextTree", {}, kNotDriven},
        {"TfrmContextWizard", {}, kNotDriven},
        {"TfrmCoupleClipboard", {}, kNotDriven},
        {"TfrmCoupleFilters", {}, kNotDriven},
        {"TfrmCustomSearchItemEditor", {}, kNotDriven},
        {"TfrmDeleteObject", {}, kNotDriven},
        {"TfrmDocumSelect", {}, kNotDriven},
        {"TfrmDomainPropDefs", {}, kNotDriven},
        {"TfrmDontDeleteFieldDef", {}, kNotDriven},
        {"TfrmEnumItemEditor", {}, kNotDriven},
        {"TfrmEnumPropValueEditor", {}, kNotDriven},
        {"TfrmEnumSetEditor", {}, kNotDriven},
        {"TfrmEnumSetPropValueEditor", {}, kNotDriven},
        {"TfrmExternalPropEditor", {}, kNotDriven},
        {"TfrmFavorites", {}, kNotDriven},
        {"TfrmFieldDefEditor", {}, kNotDriven},
        {"TfrmGlueMembers", {}, kNotDriven},
        {"TfrmGroupSelect", {}, kNotDriven},
        {"TfrmHtmlReport", {}, kNotDriven},
        {"TfrmIndicator", {}, kNotDriven},
        {"TfrmInheritedPropValueInfo", {}, kNotDriven},
        {"TfrmLegacyFilters", {}, kNotDriven},
        {"TfrmLegacySelectPrototype", {}, kNotDriven},
        {"TfrmLoadObjects", {}, kNotDriven},
        {"TfrmLostServer", {}, kNotDriven},
        {"TfrmMaterialAbilityManager", {}, kNotDriven},
        {"TfrmMeasurementEntitySelect", {}, kNotDriven},
        {"TfrmMeasurementSelect", {}, kNotDriven},
        {"TfrmMsgLoadFavorites", {}, kNotDriven},
        {"TfrmNumericPropValueEditor", {}, kNotDriven},
        {"TfrmObjectAnalogs", {}, kNotDriven},
        {"TfrmObjectExInfo", {}, kNotDriven},
        {"TfrmOrderingProperties", {}, kNotDriven},
        {"TfrmPartOfCouple", {}, kNotDriven},
        {"TfrmPartOfGluing", {}, kNotDriven},
        {"TfrmPatcherTreeListController", {}, kNotDriven},
        {"TfrmPerlaxSelect", {}, kNotDriven},
        {"TfrmPropDefFilter", {}, kNotDriven},
        {"TfrmPropDefFilterEditor", {}, kNotDriven},
        {"TfrmPropDefProperties", {}, kNotDriven},
        {"TfrmPropDefWizard", {}, kNotDriven},
        {"TfrmPropValueEditor", {}, kNotDriven},
        {"TfrmQorSearch", {}, kNotDriven},
        {"TfrmQorSearchContext", {}, kNotDriven},
        {"TfrmRCFailStart", {}, kNotDriven},
        {"TfrmRCManagerViewer", {}, kNotDriven},
        {"TfrmSelFolderEditor", {}, kNotDriven},
        {"TfrmSelectExternalPropDef", {}, kNotDriven},
        {"TfrmSelectSortament", {}, kNotDriven},
        {"TfrmSelectSortamentEx", {}, kNotDriven},
        {"TfrmSetupTools", {}, kNotDriven},
        {"TfrmShapeDependents", {}, kNotDriven},
        {"TfrmSortamentDefSizesOrdering", {}, kNotDriven},
        {"TfrmSortamentExAll", {}, kNotDriven},
        {"TfrmSortamentExSelect", {}, kNotDriven},
        {"TfrmSortamentExWizard", {}, kNotDriven},
        {"TfrmSortamentMemberSelect", {}, kNotDriven},
        {"TfrmSortamentPropDefSelect", {}, kNotDriven},
        {"TfrmSortamentTypoSizes", {}, kNotDriven},
        {"TfrmSupplierSelect", {}, kNotDriven},
        {"TfrmSupplierWizard", {}, kNotDriven},
        {"TfrmTextPropValueEditor", {}, kNotDriven},
        {"TfrmTypoSizeValueEditor", {}, kNotDriven},
        {"TfrmVodudoruDelect", {}, kNotDriven},
        {"TfrmWait", {}, kNotDriven},
    };
    return windows;
}

// A window's class, object name and caption, for the report of what showed instead.
QString WindowName(const QDialog* dialog) {
    QString name = QStringLiteral("%1 %2 \"%3\"")
                       .arg(QLatin1String(dialog->metaObject()->className()), dialog->objectName(),
                            dialog->windowTitle());
    if (auto* wizard = qobject_cast<const TkxWizardForm*>(dialog))
        if (TkxCustomWizard* w = wizard->Wizard(); w && w->parent())
            name += QStringLiteral(" of %1").arg(QLatin1String(w->parent()->metaObject()->className()));
    return name;
}

// The class or caption the case names the window by.
bool IsWindow(const QDialog* dialog, const QString& name) {
    if (dialog->windowTitle() == name || QLatin1String(dialog->metaObject()->className()) == name)
        return true;
    // A wizard is known by the class of the form its steps sit on.
    if (auto* wizard = qobject_cast<const TkxWizardForm*>(dialog))
        if (TkxCustomWizard* w = wizard->Wizard(); w && w->parent())
            return QLatin1String(w->parent()->metaObject()->className()) == name;
    return false;
}

QString CaseWindowName(const TWindowCase& c) {
    return QString::fromUtf8(c.window).section(QStringLiteral(" ("), 0, 0);
}
