// A catalogue made as the program and the demo make one (the current structure, then a session that
// opens it), worked in through the windows a new user opens: each tool finds there what it needs.
#include "Client/app/AppMain.h"
#include "Client/automation/ObjectInfo.h"
#include "Client/base/RegistryXML.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/instances/SortamentExWindows.h"
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/typosizes/TypoSizeValueEditor.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationObjectForm.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/app/AppTestSupport.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/TypoSizeRows.h"
#include "testsupport/catalogue/app/ValueDialogRun.h"
#include "testsupport/catalogue/app/WizardRun.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <optional>

namespace {

class NewCatalogueTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingAdminCategoryWindow();
        // The manager outlives its window; the next test's catalogue is another.
        delete ExistingPropDefManager();
        CatalogueWindowTest::TearDown();
    }
    // A value read from the file by plain SQL.
    QString Stored(const QString& sql) { return file.value(sql); }
    template <class T> T* Make() {
        return static_cast<T*>(space->GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }

    // The demo catalogue as the demo tool of scripts/run makes it: the seed with the demo's additions.
    QString Demo() {
        const QString path = demoDir.filePath(QStringLiteral("demo.db"));
        if (!QFileInfo::exists(path)) {
            try {
                CreateDemoCatalogueFile(path, testsupport::CatalogueSeedFile(),
                                        testsupport::DemoAdditionsFile());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
        return QStringLiteral("Provider=SQLite;Data Source=") + path;
    }

    // Selects the node at the path of names (each the start of a node's text) in the materials tree, the
    // groups opened as the user opens them.
    void SelectMaterialNode(const QStringList& path) {
        SelectPath("btvMaterial", path, SelectNode("btvMaterial", {0}));
    }
    // Shows the tree's tab as a click on it does, the commands following the tree.
    void ShowTree(const char* name) {
        TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(name));
        ASSERT_TRUE(tree) << name;
        form->ShowSheet(tree->parentWidget());
        tree->setFocus();
        QCoreApplication::processEvents();
        form->TreeZone()->UpdateView();
    }
    // Selects the node at the path of names (each the start of a node's text) in the tree, the groups
    // opened as the user opens them, from the tree's top or from the node given.
    void SelectPath(const char* treeName, const QStringList& path, QModelIndex at = {}) {
        auto* tree = form->Tree(QString::fromLatin1(treeName));
        for (const QString& name : path) {
            QAbstractItemModel* model = tree->model();
            if (model->canFetchMore(at))
                model->fetchMore(at);
            QModelIndex found;
            for (int r = 0; r < model->rowCount(at) && !found.isValid(); ++r)
                if (model->index(r, 0, at).data().toString().startsWith(name))
                    found = model->index(r, 0, at);
            ASSERT_TRUE(found.isValid())
                << name.toStdString() << " in " << DrawnRows(tree).join(';').toStdString();
            at = found;
        }
        tree->setCurrentIndex(at);
        QCoreApplication::processEvents();
        form->TreeZone()->UpdateView();
    }
    // Triggers the window's command, which must be enabled, and fails the test when the window it opens
    // never showed.
    void Trigger(const char* action, const bool& shown) {
        QAction* a = form->Action(QString::fromLatin1(action));
        ASSERT_TRUE(a);
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(a->isEnabled()) << action << " (" << a->text().toStdString() << ") is disabled";
        a->trigger();
        EXPECT_TRUE(shown) << action << ": the window did not show";
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }

    // What a user's first start shows on a new catalogue: the window's six trees, of which the
    // material, sortament, shape and processing trees are empty and offer their first group, and the
    // documents tree shows a root group of each kind of document, each offering its first document.
    void ExpectTheTreesOfAFirstStart();
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The command of a window opened by the walk, which must be enabled, and the window it opens, which
    // must show.
    static void Run(QAction* command, const bool& shown) {
        ASSERT_TRUE(command->isEnabled()) << command->text().toStdString() << " is disabled";
        command->trigger();
        ASSERT_TRUE(shown) << command->text().toStdString() << ": the window did not show";
    }

    // ---- A new user's day, each step through the windows the catalogue window opens ----

    // The category manager ("Категории...") makes a group under the root group.
    void MakeCategoryGroup(const QString& name) {
        bool managerShown = false, editorShown = false, addEnabled = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = static_cast<TfrmAdminCategoryAll*>(d);
                ASSERT_GT(w->Tree->topLevelItemCount(), 0) << "no root group";
                w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
                w->UpdateActions();
                addEnabled = w->ActionAddGroup->isEnabled();
                if (!addEnabled)
                    return;
                WhenModal(
                    [&](QDialog* editor) {
                        TypeText(editor->findChild<QLineEdit*>("edName"), name);
                        editor->findChild<QPushButton*>("btnOK")->click();
                    },
                    &editorShown);
                w->ActionAddGroup->trigger();
                w->btnOK->click();
            },
            &managerShown);
        form->Action(QStringLiteral("ActionAdminCategoryAll"))->trigger();
        ASSERT_TRUE(managerShown);
        EXPECT_TRUE(addEnabled);
        EXPECT_TRUE(editorShown);
    }
    // "Новая группа ..." of the tree: the group wizard makes a group under the path (a root group
    // without one).
    void MakeGroup(const char* tree, const QStringList& under, const QString& name) {
        ShowTree(tree);
        if (under.isEmpty())
            form->Tree(QString::fromLatin1(tree))->setCurrentIndex({});
        else
            ASSERT_NO_FATAL_FAILURE(SelectPath(tree, under));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                TypeText(g->edName, name);
                testsupport::FinishWizard(w);
            },
            &shown);
        Trigger("ActionNewTreeNode", shown);
    }
    // "Новый документ..." under the document root group of the row: the document wizard makes the
    // document, of the other kinds too when they are named ("Mat", "Sort", "TU").
    void MakeDocument(int root, const QString& name, const QStringList& otherKinds = {}) {
        ShowTree("btvGOST");
        SelectNode("btvGOST", {root});
        bool shown = false;
        testsupport::WhenWizardOf<TfrmDocumWizard>(
            [&](TfrmDocumWizard* f, TkxWizardForm* w) {
                TypeText(f->edName, name);
                for (int i = 0; i < 6 && QApplication::activeModalWidget() == w; ++i) {
                    for (const QString& kind : otherKinds) {
                        QCheckBox* box = kind == "Mat" ? f->cbMat : kind == "Sort" ? f->cbSort : f->cbTU;
                        if (!box->isVisible() || !box->isEnabled() || box->isChecked())
                            continue;
                        // The proxy of the kind goes in a root group of its kind, picked in the group
                        // picker: the one the catalogue has.
                        bool picked = false;
                        WhenModalOf<TfrmGroupSelect>(
                            [](TfrmGroupSelect* p) {
                                QAbstractItemModel* groups = p->btv->model();
                                ASSERT_GT(groups->rowCount(), 0);
                                p->btv->setCurrentIndex(groups->index(0, 0));
                                p->UpdateActions();
                                QTest::mouseClick(p->btnSelect, Qt::LeftButton);
                            },
                            &picked);
                        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                        EXPECT_TRUE(picked) << kind.toStdString();
                        EXPECT_TRUE(box->isChecked()) << kind.toStdString();
                    }
                    w->ActionNext->trigger();
                }
            },
            &shown);
        Trigger("ActionNewTreeLeaf", shown);
    }
    // The property-definition manager ("Свойства..."): on the tab of the sortaments' properties a group
    // through the group wizard, in it a number definition of the nature through its wizard.
    void MakePropDef(const QString& group, const QString& name, const QString& natureId) {
        form->Action(QStringLiteral("ActionPropDefManager"))->trigger();
        TfrmPropDefManager* manager = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TfrmPropDefManager*>(w); m && m->isVisible())
                manager = m;
        ASSERT_TRUE(manager) << "the manager did not show";
        manager->pc->setCurrentIndex(1);
        QCoreApplication::processEvents();
        manager->UpdateActions();
        bool groupShown = false, defShown = false, natureShown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                TypeText(g->edName, group);
                testsupport::FinishWizard(w);
            },
            &groupShown);
        ASSERT_NO_FATAL_FAILURE(Run(manager->ActionNewPropDefGroup, groupShown));
        manager->UpdateActions();
        testsupport::WhenWizardOf<TfrmPropDefWizard>(
            [&](TfrmPropDefWizard* f, TkxWizardForm* w) {
                TypeText(f->edName, name);
                w->ActionNext->trigger();
                f->TypeButton(0)->click();
                if (!f->cbMeasurementEntity->isChecked())
                    f->cbMeasurementEntity->click();
                WhenModalOf<TfrmMeasurementEntitySelect>(
                    [&](TfrmMeasurementEntitySelect* p) {
                        TMeasurementEntity* nature = nullptr;
                        for (TMeasurementEntity* e : extentOf<TMeasurementEntity>(*space->GetSystem()))
                            if (e->GetId() == natureId)
                                nature = e;
                        ASSERT_TRUE(p->Locate(nature));
                        p->ActionSelect->trigger();
                    },
                    &natureShown);
                f->btnMeasurementEntity->click();
                testsupport::FinishWizard(w, 8);
            },
            &defShown);
        ASSERT_NO_FATAL_FAILURE(Run(manager->ActionNewPropDef, defShown));
        EXPECT_TRUE(natureShown);
        // What the manager's wizards made is the manager's edit: its OK keeps it.
        manager->btnOK->click();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
    // "Новый материал..." in the group: the material wizard with its document picked.
    void MakeMaterial(const QStringList& group, const QString& name, osys::Object* document) {
        ShowTree("btvMaterial");
        ASSERT_NO_FATAL_FAILURE(SelectPath("btvMaterial", group));
        bool shown = false, picked = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                TypeText(f->edName, name);
                testsupport::WhenPickerOf<TfrmDocumSelect>(document, &picked);
                f->btnSelectDocum->click();
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        Trigger("ActionNewTreeLeaf", shown);
        EXPECT_TRUE(picked);
    }
    // Types the name into a wizard's name field, a line edit or an editable combo box.
    static void TypeName(QWidget* field, const QString& name) {
        if (auto* combo = qobject_cast<QComboBox*>(field))
            field = combo->lineEdit();
        ASSERT_TRUE(field);
        field->setFocus();
        TypeText(field, name);
    }
    // "Новая форма..." in the group of the shapes tree: the shape wizard.
    void MakeShape(const QStringList& group, const QString& name) {
        ShowTree("btvShape");
        ASSERT_NO_FATAL_FAILURE(SelectPath("btvShape", group));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmSortamentMemberWizard>(
            [&](TfrmSortamentMemberWizard* f, TkxWizardForm* w) {
                TypeName(f->edName, name);
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        Trigger("ActionNewTreeLeaf", shown);
    }
    // A number typed into the value dialog's numeric field, then OK, when the dialog shows.
    static void WhenValueDialog(const QString& number, bool* shown) {
        WhenModalOf<TfrmPropValueEditor>(
            [number](TfrmPropValueEditor* d) { testsupport::TypeNumberAndOK(d, number); }, shown);
    }
    // The typo-size row editor: the value of its first line (the defining size) through the value
    // dialog, then OK, ending the entry.
    static void WhenRowEditor(const QString& number, bool* shown) {
        WhenModalOf<TfrmTypoSizeValueEditor>(
            [number](TfrmTypoSizeValueEditor* editor) {
                ASSERT_FALSE(editor->Lines().isEmpty());
                editor->tvLines->FocusRecord(0);
                bool valueShown = false;
                WhenValueDialog(number, &valueShown);
                ASSERT_NO_FATAL_FAILURE(Run(editor->ActionEdit, valueShown));
                if (editor->cbContinuous->isVisible() && editor->cbContinuous->isChecked())
                    editor->cbContinuous->click();
                QTest::mouseClick(editor->btnOK, Qt::LeftButton);
            },
            shown);
    }
    // The typo-size editor the sortament wizard opens for a new sortament: it opens empty, and
    // "Добавить" makes a row for each size; with no size it is closed, nothing entered.
    static void WhenTypoSizeEditor(const QStringList& sizes, bool* shown) {
        WhenModalOf<TfrmSortamentTypoSizes>(
            [sizes](TfrmSortamentTypoSizes* form) {
                EXPECT_TRUE(form->Rows().isEmpty()) << "a new sortament's table opens with a row";
                for (const QString& size : sizes) {
                    bool rowShown = false;
                    WhenRowEditor(size, &rowShown);
                    form->UpdateActions();
                    ASSERT_TRUE(form->ActionInsert->isEnabled());
                    form->ActionInsert->trigger();
                    EXPECT_TRUE(rowShown) << size.toStdString();
                }
                if (sizes.isEmpty())
                    form->btnExit->click();
                else
                    QTest::mouseClick(form->btnOK, Qt::LeftButton);
            },
            shown);
    }
    // "Новый сортамент..." in the group: the sortament wizard's steps (name, standard and shape through
    // their pickers, the defining size through its picker, the material with its technical
    // conditions through the material picker), then the typo-size editor it opens with the sizes.
    void MakeSortament(const QStringList& group, const QString& name, osys::Object* standard,
                       osys::Object* shape, TPropDef* size, TMaterial* material, osys::Object* conditions,
                       const QStringList& sizes) {
        ShowTree("btvSortament");
        ASSERT_NO_FATAL_FAILURE(SelectPath("btvSortament", group));
        bool shown = false, standardPicked = false, shapePicked = false, sizePicked = false,
             materialPicked = false, conditionsPicked = false, editorShown = false;
        testsupport::WhenWizardOf<TfrmSortamentWizard>(
            [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
                TypeName(f->edName, name);
                testsupport::WhenPickerOf<TfrmDocumSelect>(standard, &standardPicked);
                f->btnSelectDocument->click();
                testsupport::WhenPickerOf<TfrmShapeSelect>(shape, &shapePicked);
                f->btnSelectShape->click();
                w->ActionNext->trigger();
                w->ActionNext->trigger();
                testsupport::WhenPickerOf<TfrmSortamentPropDefSelect>(size, &sizePicked);
                f->btnInsertSortamentPropDef->click();
                w->ActionNext->trigger();
                WhenModalOf<TfrmVodudoruDelect>(
                    [&](TfrmVodudoruDelect* p) {
                        const TBoldTreeNode node = p->btv->LocateObject(material, false);
                        ASSERT_TRUE(node) << "no node of the material";
                        p->btv->setCurrentIndex(node.Index());
                        testsupport::WhenPickerOf<TfrmDocumSelect>(conditions, &conditionsPicked);
                        p->btnDocum->click();
                        p->ActionSelect->trigger();
                    },
                    &materialPicked);
                f->ActionInsertSortamentMaterial->trigger();
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        WhenTypoSizeEditor(sizes, &editorShown);
        Trigger("ActionNewTreeLeaf", shown);
        EXPECT_TRUE(standardPicked);
        EXPECT_TRUE(shapePicked);
        EXPECT_TRUE(sizePicked);
        EXPECT_TRUE(materialPicked);
        EXPECT_TRUE(conditionsPicked);
        EXPECT_TRUE(editorShown);
    }
    // Focuses the typo-size row whose drawn text is the size in the typo-size pane of the selected pair,
    // as a click on it does: the instance pane follows.
    void FocusTypoSize(const QString& size) {
        mainwindow::TqorZonesManager* zones = form->ZonesManager();
        auto* sizes = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
        ASSERT_TRUE(sizes);
        // The pane lists the typo-sizes with instances until the user asks for every allowed one
        // (Вид › "Показать типоразмеры с экземплярами сортамента" unchecked).
        QAction* withInstances = form->Action(QStringLiteral("ActionShowTypoSizesAbility"));
        zones->SetActiveZone(zones->TypoSizesZone);
        sizes->UpdateActions();
        if (withInstances->isChecked()) {
            ASSERT_TRUE(withInstances->isVisible());
            ASSERT_TRUE(withInstances->isEnabled());
            withInstances->trigger();
        }
        osys::displayAll();
        int record = -1;
        const QStringList rows = DrawnRows(sizes->tv);
        for (int r = 0; r < rows.size() && record < 0; ++r)
            if (rows[r].split(QLatin1Char('|')).contains(size))
                record = r;
        ASSERT_GE(record, 0) << size.toStdString() << " not in " << rows.join(';').toStdString();
        zones->SetActiveZone(zones->TypoSizesZone);
        sizes->tv->FocusRecord(record);
        QCoreApplication::processEvents();
    }
    // The instance pane's "Добавить" on the pair at the path of the sortament tree, for the typo-size
    // row of the typo-size pane whose drawn text is the size: the instance wizard, confirmed as shown.
    void MakeInstance(const QStringList& pairPath, const QString& size) {
        ShowTree("btvSortament");
        ASSERT_NO_FATAL_FAILURE(SelectPath("btvSortament", pairPath));
        mainwindow::TqorZonesManager* zones = form->ZonesManager();
        auto* sizes = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
        auto* instances = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
        ASSERT_TRUE(sizes && instances);
        ASSERT_NO_FATAL_FAILURE(FocusTypoSize(size));
        zones->SetActiveZone(zones->SortamentExZone);
        instances->UpdateActions();
        bool shown = false;
        testsupport::WhenWizardOf<TfrmSortamentExWizard>(
            [&](TfrmSortamentExWizard*, TkxWizardForm* w) { testsupport::ConfirmWizard(w); }, &shown);
        ASSERT_TRUE(instances->ActionInsert->isEnabled()) << "Добавить экземпляр is disabled";
        instances->ActionInsert->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
    // A codifier wizard (template, item, group) once it has taken its first step.
    static void WhenCodifierWizard(std::function<void(TkxWizardForm*)> act, bool* shown) {
        testsupport::WhenWizardShown(act, shown);
    }
    static void TypeField(QWidget* window, const char* name, const QString& text) {
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(edit) << name;
        RetypeText(edit, text);
    }
    // Shows the page of the setup window that holds the grid and focuses the grid.
    static void ShowGrid(TfrmCodificationSetup* s, TfrmCodificationSetup::TGrid grid) {
        for (int i = 0; i < s->pcPages->count(); ++i)
            if (s->pcPages->widget(i)->isAncestorOf(s->Grid(grid)))
                s->pcPages->setCurrentIndex(i);
        // A click in the grid's free space below its rows, as the user makes the grid the active one.
        QWidget* area = s->Grid(grid)->viewport();
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 3, area->height() - 3));
        QCoreApplication::processEvents();
    }
    // The setup window ("Настройка кодификатора..." of the codifier window): a template whose one item
    // is the typo-size code, and the code of the sortament's typo-size on the typo-size page.
    void SetUpCodes(TfrmCodificationSetup* s, const QString& templateName, const QString& sortament,
                    const QString& size, const QString& code) {
        ShowGrid(s, TfrmCodificationSetup::gTemplates);
        bool templateShown = false, itemShown = false, picked = false;
        WhenCodifierWizard(
            [&](TkxWizardForm* w) {
                TypeField(w, "edName", templateName);
                testsupport::FinishWizard(w);
            },
            &templateShown);
        ASSERT_NO_FATAL_FAILURE(Run(s->ActionNewTemplate, templateShown));
        TCodificationTemplate* made = Named<TCodificationTemplate>(templateName);
        ASSERT_TRUE(made) << "no template made";
        s->Focus(TfrmCodificationSetup::gTemplates, made);
        ShowGrid(s, TfrmCodificationSetup::gItems);
        WhenCodifierWizard(
            [&](TkxWizardForm* w) {
                auto* typoSize = w->findChild<QRadioButton*>(QStringLiteral("rbTypoSize"));
                ASSERT_TRUE(typoSize && typoSize->isEnabled());
                typoSize->click();
                testsupport::FinishWizard(w);
            },
            &itemShown);
        ASSERT_NO_FATAL_FAILURE(Run(s->ActionNewTemplateItem, itemShown));
        ASSERT_EQ(made->GetItems().Count(), 1);

        // The typo-size page: the sortament through its picker, the code size, the code in the size's cell.
        s->pcPages->setCurrentIndex(s->pcPages->count() - 1);
        QCoreApplication::processEvents();
        TframeTSVCodes* frame = s->Frame;
        WhenModalOf<TfrmSelectSortament>(
            [sortament](TfrmSelectSortament* p) {
                QTreeWidgetItem* found = nullptr;
                for (QTreeWidgetItemIterator it(p->btv); *it && !found; ++it)
                    if ((*it)->text(0).startsWith(sortament))
                        found = *it;
                ASSERT_TRUE(found) << sortament.toStdString();
                p->btv->setCurrentItem(found);
                p->ActionSelect->trigger();
            },
            &picked);
        QTest::mouseClick(frame->btnSortament, Qt::LeftButton);
        ASSERT_TRUE(picked);
        frame->seSize->setFocus();
        frame->seSize->selectAll();
        QTest::keyClick(frame->seSize, Qt::Key_Delete);
        QTest::keyClicks(frame->seSize, QString::number(code.size()));
        QTest::keyClick(frame->seSize, Qt::Key_Tab);
        osys::displayAll();
        TTypoSizeValue* row = nullptr;
        for (TTypoSizeValue* v : frame->Listed())
            if (v->GetItemValue() == size)
                row = v;
        ASSERT_TRUE(row) << size.toStdString() << " not listed";
        ASSERT_NO_FATAL_FAILURE(
            EnterCell(frame->tvCodes,
                      frame->Codes()->index(frame->Codes()->rowOf(row), TframeTSVCodes::kCodeColumn), code));
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        QTest::mouseClick(s->btnOK, Qt::LeftButton);
    }
    // "Кодификатор" of the catalogue window: the setup through its "Настройка кодификатора...", then a
    // group of the codifier with its code, given the template through the template picker.
    void SetUpCodifier(const QString& templateName, const QString& sortament, const QString& size,
                       const QString& code, const QString& group, const QString& groupCode) {
        bool shown = false;
        WhenModalOf<TfrmCodification>(
            [&](TfrmCodification* w) {
                bool setupShown = false, groupShown = false, templatePicked = false;
                WhenModalOf<TfrmCodificationSetup>(
                    [&](TfrmCodificationSetup* s) { SetUpCodes(s, templateName, sortament, size, code); },
                    &setupShown);
                ASSERT_NO_FATAL_FAILURE(Run(w->ActionSetup, setupShown));
                WhenCodifierWizard(
                    [&](TkxWizardForm* g) {
                        TypeField(g, "edName", group);
                        TypeField(g, "edCode", groupCode);
                        testsupport::FinishWizard(g);
                    },
                    &groupShown);
                ASSERT_NO_FATAL_FAILURE(Run(w->ActionNew, groupShown));
                TCodificationGroup* made = Named<TCodificationGroup>(group);
                ASSERT_TRUE(made) << "no group made";
                ASSERT_TRUE(w->LocateGroup(made));
                WhenModalOf<TfrmCodificationSelectTemplate>(
                    [&](TfrmCodificationSelectTemplate* p) {
                        for (int r = 0; r < p->Templates->rowCount(); ++r)
                            if (p->Templates->index(r, 0).data().toString() == templateName)
                                p->tvTemplates->setCurrentIndex(p->Templates->index(r, 0));
                        p->UpdateActions();
                        p->ActionSelect->trigger();
                    },
                    &templatePicked);
                ASSERT_NO_FATAL_FAILURE(Run(w->ActionSelectTemplate, templatePicked));
                EXPECT_TRUE(made->GetTemplate());
                w->ActionExit->trigger();
            },
            &shown);
        Trigger("ActionCodificator", shown);
    }
    // The instance's wizard (the instance pane's "Изменить"), its code through the code field's
    // "Кодификатор" button: the codifier window of the one instance, the group located, "Назначить код"
    // and the code form confirmed.
    void CodeInstance(const QStringList& pairPath, const QString& instanceName, const QString& group) {
        ShowTree("btvSortament");
        ASSERT_NO_FATAL_FAILURE(SelectPath("btvSortament", pairPath));
        mainwindow::TqorZonesManager* zones = form->ZonesManager();
        auto* instances = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
        ASSERT_TRUE(instances);
        TSortamentEx* instance = Named<TSortamentEx>(instanceName);
        ASSERT_TRUE(instance);
        ASSERT_NO_FATAL_FAILURE(FocusTypoSize(instance->GetTypoSizeValue()->GetItemValue()));
        zones->SetActiveZone(zones->SortamentExZone);
        instances->LocateSortamentEx(instance);
        ASSERT_EQ(instances->GetFocusedSortamentEx(), instance);
        instances->UpdateActions();
        bool shown = false, codifierShown = false, formShown = false;
        testsupport::WhenWizardOf<TfrmSortamentExWizard>(
            [&](TfrmSortamentExWizard* f, TkxWizardForm* w) {
                WhenModalOf<TfrmCodification>(
                    [&](TfrmCodification* c) {
                        TCodificationGroup* target = Named<TCodificationGroup>(group);
                        ASSERT_TRUE(target && c->LocateGroup(target));
                        WhenModalOf<TfrmCodificationObjectForm>(
                            [](TfrmCodificationObjectForm* entry) {
                                ASSERT_TRUE(entry->btnOK->isEnabled());
                                QTest::mouseClick(entry->btnOK, Qt::LeftButton);
                            },
                            &formShown);
                        ASSERT_TRUE(c->ActionEditCodeSingleObject->isEnabled());
                        c->ActionEditCodeSingleObject->trigger();
                    },
                    &codifierShown);
                // "Далее" to the step of the code and status.
                for (int i = 0; i < 5 && !f->edCode->isVisible() && w->ActionNext->isEnabled(); ++i)
                    w->ActionNext->trigger();
                ASSERT_TRUE(f->edCode->isVisible());
                QToolButton* codifier = nullptr;
                for (QToolButton* b : f->edCode->findChildren<QToolButton*>())
                    if (b->defaultAction() && b->defaultAction()->text() == QStringLiteral("Кодификатор"))
                        codifier = b;
                ASSERT_TRUE(codifier && codifier->isVisible() && codifier->isEnabled());
                QTest::mouseClick(codifier, Qt::LeftButton);
                ASSERT_TRUE(codifierShown);
                EXPECT_TRUE(formShown);
                ASSERT_TRUE(w->ActionOK->isEnabled());
                w->ActionOK->trigger();
                EXPECT_NE(QApplication::activeModalWidget(), w);
            },
            &shown);
        ASSERT_TRUE(instances->ActionUpdate->isEnabled()) << "Изменить экземпляр is disabled";
        instances->ActionUpdate->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
    // Every row of a view's model (children after their parent) as its cells' drawn texts joined by "|".
    static QStringList DrawnRows(QAbstractItemView* view) {
        QStringList rows;
        QAbstractItemModel* model = view->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(parent); ++c)
                    cells << model->index(r, c, parent).data(Qt::DisplayRole).toString();
                rows << cells.join(QLatin1Char('|'));
                walk(model->index(r, 0, parent));
            }
        };
        walk({});
        return rows;
    }
    // The value of the definition with the name, made on the owner as the value editor stores a number:
    // the basic unit's number as origin and both limits.
    TPropValue* NumberValue(TPropHavingObject* owner, const QString& definition, double basic) {
        TPropDef* def = nullptr;
        for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
            if (d->GetName() == definition)
                def = d;
        EXPECT_TRUE(def) << definition.toStdString();
        TPropValue* value = FindPropValue(owner, def);
        if (!value) {
            value = Make<TPropValue>();
            value->SetPropDef(def);
            value->SetPropHavingObject(owner);
        }
        value->SetFormatType(1);
        value->SetBu_Origin(basic);
        value->SetBu_Min(basic);
        value->SetBu_Max(basic);
        return value;
    }

    // What the data check's integrity checks report on the open catalogue, one text a finding.
    QStringList DataCheckFindings() {
        struct : IDataDoctor {
            void SetStopEnabled(bool) override {}
            void SetStartEnabled(bool) override {}
        } doctor;
        QWidget panel;
        TDataDoctorActions actions(space, &doctor, &panel);
        EXPECT_TRUE(actions.RegisterAction<TDataDoctorActionIntegrity>()->Execute());
        QStringList findings;
        for (xmlNodePtr n = actions.FindingsRoot()->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE) {
                xmlBufferPtr buffer = xmlBufferCreate();
                xmlNodeDump(buffer, n->doc, n, 0, 0);
                findings << QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
                xmlBufferFree(buffer);
            }
        return findings;
    }

    QTemporaryDir demoDir;
    testsupport::CatalogueFile file; // made by CreateCurrentStructure, as the demo makes its file
};

// The category manager offers "Новая группа категорий..." on a new catalogue: there is a root group to
// hang it on, and the group made through the editor is stored.
TEST_F(NewCatalogueTest, TheCategoryManagerMakesAGroup) {
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    MakeCategoryGroup(QStringLiteral("Металлы"));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM ADMELEMENT WHERE NAME='Металлы' AND PARTOF<>-1"), "1");
}

// A typo-size code goes in through the codifier's setup window, on a sortament made in the new
// catalogue, and is stored under the sortament's typo-size table.
TEST_F(NewCatalogueTest, ATypoSizeCodeIsEntered) {
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    auto* sortament = Make<TSortament>();
    sortament->SetName(QStringLiteral("Круг"));
    TTypoSizeValue* size = testsupport::FirstTypoSize(sortament);
    size->SetItemValue(QStringLiteral("20"));
    space->SystemPersistence()->save();
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmCodificationSetup*>(d);
            w->pcPages->setCurrentIndex(w->pcPages->count() - 1);
            w->Frame->SetSortament(sortament);
            w->Frame->seSize->setValue(2);
            auto* model = w->Frame->Codes();
            osys::displayAll();
            EnterCell(w->Frame->tvCodes, model->index(model->rowOf(size), TframeTSVCodes::kCodeColumn),
                      QStringLiteral("К1"));
            w->btnOK->click();
        },
        &shown);
    ShowCodificationSetup(space, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList());
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT CODE FROM CODIFICATIONCODE"), "К1");
}

// A sortament set up on the new catalogue as its wizard leaves it (a defining size, the pattern made from
// it) and a technical-conditions document as the document wizard leaves it: an instance made through the
// instance wizard's window is named by its designation, without a question.
TEST_F(NewCatalogueTest, AnInstanceIsNamedByItsDesignation) {
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    osys::ObjectSpace& system = *space->GetSystem();
    TMeasurementEntity* length = nullptr;
    for (TMeasurementEntity* nature : extentOf<TMeasurementEntity>(system))
        if (nature->GetId() == QLatin1String("LENGTH"))
            length = nature;
    ASSERT_TRUE(length) << "the units reference is in the catalogue";
    auto document = [&](const char* name, TGOST_Proxy* proxy) {
        auto* gost = Make<TGOST>();
        gost->SetName(QString::fromUtf8(name));
        proxy->SetGost(gost);
        return proxy;
    };
    auto* diameter = Make<TPropDef>();
    diameter->SetName(QStringLiteral("Диаметр"));
    diameter->SetPropType(0);
    diameter->SetMeasurementEntity(length);
    auto* shape = Make<TShape>();
    shape->SetName(QStringLiteral("Круг"));
    auto* sortament = Make<TSortament>();
    sortament->SetName(QStringLiteral("Круг горячекатаный"));
    sortament->SetShape(shape);
    sortament->SetGost_SORT(static_cast<TGOST_SORT*>(document("ГОСТ 2590-2006", Make<TGOST_SORT>())));
    sortament->GetPropDef().Add(diameter);
    ASSERT_TRUE(MakeDefaultDesignationPattern(sortament));
    TTypoSizeValue* size = testsupport::FirstTypoSize(sortament);
    auto* value = Make<TPropValue>();
    value->SetPropDef(diameter);
    value->SetPropHavingObject(size);
    value->SetFormatType(1);
    value->SetBu_Origin(0.02);
    ASSERT_TRUE(size->EnsureValidDesignation());
    EXPECT_EQ(size->GetItemValue(), "20");
    auto* conditions = static_cast<TGOST_TU*>(document("ГОСТ 1050-2013", Make<TGOST_TU>()));
    EnsureDesignationPattern(conditions);
    MakeDefaultDesignationPattern(conditions);
    auto* steel = Make<TMaterial>();
    steel->SetName(QStringLiteral("Сталь 20"));
    sortament->GetMaterial().Add(steel);
    TSortamentMaterial* pair = sortament->GetSortamentMaterial()[0];
    pair->SetGost_TU(conditions);
    space->SystemPersistence()->save();

    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            if (auto* w = qobject_cast<TkxWizardForm*>(d))
                w->ActionOK->trigger();
        },
        &shown);
    TSortamentEx* instance = CreateSortamentEx(space, pair, size);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(instance);
    EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT NAME FROM SORTAMENTEX"), "Круг 20 ГОСТ 2590-2006/Сталь 20 ГОСТ 1050-2013");
}

// "Шаблон обозначения" of the document wizard, while a new document of technical conditions is being
// made, shows the pattern the document gets at "Готово", not the placeholder a new pattern starts with.
TEST_F(NewCatalogueTest, TheDocumentWizardShowsThePatternTheDocumentGets) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    // The texts of the pattern editor's boxes, as it draws them, when it shows; then it is closed.
    auto whenEditor = [](QStringList* texts, bool* shown) {
        WhenModalOf<TfrmDesignationPatternEditor>(
            [texts](TfrmDesignationPatternEditor* editor) {
                for (TkxFieldDef* box : editor->Control()->Boxes())
                    if (box->Label() && box->Label()->isVisible())
                        *texts << box->Label()->text();
                editor->CancelButton()->click();
            },
            shown);
    };
    ShowTree("btvGOST");
    SelectNode("btvGOST", {2});
    QStringList inWizard;
    bool shown = false, editorShown = false;
    testsupport::WhenWizardOf<TfrmDocumWizard>(
        [&](TfrmDocumWizard* f, TkxWizardForm* w) {
            TypeText(f->edName, QStringLiteral("ГОСТ 1050-2013"));
            for (int i = 0; i < 4 && !f->btnPattern->isVisible(); ++i)
                w->ActionNext->trigger();
            ASSERT_TRUE(f->btnPattern->isVisible() && f->btnPattern->isEnabled());
            whenEditor(&inWizard, &editorShown);
            QTest::mouseClick(f->btnPattern, Qt::LeftButton);
            testsupport::FinishWizard(w, 8);
        },
        &shown);
    Trigger("ActionNewTreeLeaf", shown);
    ASSERT_TRUE(editorShown);
    EXPECT_FALSE(inWizard.isEmpty());
    EXPECT_FALSE(inWizard.join('|').contains(QStringLiteral("Не настроен шаблон")))
        << inWizard.join('|').toStdString();

    // The pattern the document got, in the same editor.
    TGOST* document = Named<TGOST>("ГОСТ 1050-2013");
    ASSERT_TRUE(document && document->GetGost_TU());
    QStringList stored;
    bool storedShown = false;
    whenEditor(&stored, &storedShown);
    ShowDesignationPatternEditor(space, TDesignationPatternEditorParams{2},
                                 document->GetGost_TU()->GetDesignationPattern(), dpmDesign);
    ASSERT_TRUE(storedShown);
    EXPECT_EQ(inWizard, stored);
}

// A sortament made through its wizard on a new catalogue, with no typo-size entered in the editor the
// wizard opens, and its copy through "Создать копию..." without "Типоразмеры (шаблон и список)": the file
// holds no typo-size row for either, and the data check finds nothing. A row left blank (as older
// catalogues stored one with every new sortament) takes no instance: the instance wizard refuses it,
// naming the row.
TEST_F(NewCatalogueTest, NewSortamentsHaveNoBlankTypoSizeRow) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvMaterial", {}, QStringLiteral("Стали")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvSortament", {}, QStringLiteral("Прокат")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvShape", {}, QStringLiteral("Формы проката")));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(0, QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("TU")}));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(1, QStringLiteral("ГОСТ 2590-2006")));
    ASSERT_NO_FATAL_FAILURE(
        MakePropDef(QStringLiteral("Размеры проката"), QStringLiteral("Диаметр"), QStringLiteral("LENGTH")));
    TGOST* steelStandard = Named<TGOST>("ГОСТ 1050-2013");
    TGOST* roundStandard = Named<TGOST>("ГОСТ 2590-2006");
    ASSERT_TRUE(steelStandard && roundStandard);
    ASSERT_NO_FATAL_FAILURE(
        MakeMaterial({QStringLiteral("Стали")}, QStringLiteral("Сталь 20"), steelStandard->GetGost_Mat()));
    ASSERT_NO_FATAL_FAILURE(MakeShape({QStringLiteral("Формы проката")}, QStringLiteral("Круг")));
    ASSERT_NO_FATAL_FAILURE(MakeSortament({QStringLiteral("Прокат")}, QStringLiteral("Круг горячекатаный"),
                                          roundStandard->GetGost_Sort(), Named<TShape>("Круг"),
                                          Named<TPropDef>("Диаметр"), Named<TMaterial>("Сталь 20"),
                                          steelStandard->GetGost_TU(), {}));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM SORTAMENT WHERE NAME='Круг горячекатаный'"), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM TYPOSIZEVALUE"), "0");

    // "Создать копию..." of the sortament, the typo-size list unticked.
    ShowTree("btvSortament");
    ASSERT_NO_FATAL_FAILURE(
        SelectPath("btvSortament", {QStringLiteral("Прокат"), QStringLiteral("Круг горячекатаный")}));
    bool copyShown = false;
    WhenModalOf<TfrmCloneObject>(
        [](TfrmCloneObject* w) {
            QCheckBox* sizes = w->Item(QStringLiteral("typoSizeValue"));
            ASSERT_TRUE(sizes);
            if (sizes->isChecked())
                sizes->click();
            w->edName->clear();
            TypeText(w->edName, QStringLiteral("Круг калиброванный"));
            w->btnOK->click();
        },
        &copyShown);
    Trigger("ActionCloneObject", copyShown);
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM SORTAMENT WHERE NAME='Круг калиброванный'"), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM TYPOSIZEVALUE"), "0");
    const QStringList findings = DataCheckFindings();
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();

    // A blank row, and the instance wizard on it.
    TSortament* sortament = Named<TSortament>("Круг горячекатаный");
    ASSERT_TRUE(sortament && sortament->GetSortamentMaterial().Count() == 1);
    TTypoSizeValue* blank = testsupport::FirstTypoSize(sortament);
    space->SystemPersistence()->save();
    bool shown = false;
    QStringList refusals;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TkxWizardForm*>(d);
            ASSERT_TRUE(w);
            w->ActionOK->trigger();
            refusals = dialogs.MessageTexts();
            EXPECT_EQ(QApplication::activeModalWidget(), w) << "the wizard closed";
        },
        &shown);
    TSortamentEx* instance = CreateSortamentEx(space, sortament->GetSortamentMaterial()[0], blank);
    ASSERT_TRUE(shown);
    EXPECT_EQ(instance, nullptr);
    ASSERT_EQ(refusals.size(), 1) << refusals.join('|').toStdString();
    EXPECT_EQ(refusals[0], QStringLiteral("Невозможно создать экземпляр сортамента.\nТипоразмер без "
                                          "обозначения не заполнен: пустое обозначение."));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM SORTAMENTEX"), "0");
}

// A material being made shows, while its wizard is open, by the name typed so far in the catalogue's
// tree and in the material picker its substitutes step opens, never as an empty row; cancelled, it
// leaves neither.
TEST_F(NewCatalogueTest, AMaterialBeingMadeShowsTheNameTypedSoFar) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvMaterial", {}, QStringLiteral("Стали")));
    ShowTree("btvMaterial");
    ASSERT_NO_FATAL_FAILURE(SelectPath("btvMaterial", {QStringLiteral("Стали")}));
    // The text a view draws for the object's node (none when it has no node).
    auto drawn = [](TcxBoldTreeView* tree, osys::Object* object) -> std::optional<QString> {
        const TBoldTreeNode node = tree->LocateObject(object, false);
        if (!node)
            return std::nullopt;
        return node.Index().data(Qt::DisplayRole).toString();
    };
    TMaterial* made = nullptr;
    bool shown = false, pickerShown = false;
    testsupport::WhenWizardOf<TfrmMaterialWizard>(
        [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
            for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
                if (m->isNew())
                    made = m;
            ASSERT_TRUE(made);
            TypeText(f->edName, QStringLiteral("Сталь 45"));
            osys::displayAll();
            const std::optional<QString> inTree = drawn(form->Tree("btvMaterial"), made);
            ASSERT_TRUE(inTree.has_value()) << "the tree does not list the new material";
            EXPECT_EQ(*inTree, QStringLiteral("Сталь 45"));
            for (int i = 0; i < 6 && !f->btnInsertSubstitution->isVisible(); ++i)
                w->ActionNext->trigger();
            ASSERT_TRUE(f->btnInsertSubstitution->isVisible() && f->btnInsertSubstitution->isEnabled());
            WhenModalOf<TfrmVodudoruDelect>(
                [&](TfrmVodudoruDelect* p) {
                    const std::optional<QString> inPicker = drawn(p->btv, made);
                    if (inPicker)
                        EXPECT_EQ(*inPicker, QStringLiteral("Сталь 45"));
                    p->reject();
                },
                &pickerShown);
            QTest::mouseClick(f->btnInsertSubstitution, Qt::LeftButton);
        },
        &shown);
    Trigger("ActionNewTreeLeaf", shown);
    EXPECT_TRUE(pickerShown);
    osys::displayAll();
    EXPECT_FALSE(DrawnRows(form->Tree("btvMaterial")).contains(QString()))
        << DrawnRows(form->Tree("btvMaterial")).join(';').toStdString();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM MATERIAL"), "0");
}

// Each tree of a new catalogue offers its first group: the material, sortament, shape and processing
// trees are empty and "Новая группа ..." is enabled on them; the documents tree shows a root group of
// each kind of document, where "Новый документ..." is enabled.
TEST_F(NewCatalogueTest, EveryTreeOffersItsFirstGroupAndDocument) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    ExpectTheTreesOfAFirstStart();
}

// The command a new user makes a first catalogue with (a SQLite file; an empty Firebird database where
// the tests run with the server), opened in the program's window as a first start opens it. The
// command run again on what it made refuses and leaves it as it was.
TEST_F(NewCatalogueTest, TheNewCatalogueCommandMakesWhatAFirstStartOpens) {
    QTemporaryDir folder;
    QString target, connectionString, password;
    if (qgetenv("VD_NEW_CATALOGUE_ENGINE") == "firebird") {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        const testsupport::FirebirdServer fb = testsupport::FirebirdServer::fromEnvironment();
        const QString path = testsupport::createFirebirdDatabase(QStringLiteral("new_catalogue_command"));
        target =
            QStringLiteral("Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
                .arg(fb.user, fb.password, fb.host)
                .arg(fb.port)
                .arg(path);
        connectionString = target;
        password = fb.password;
    } else {
        target = folder.filePath(QStringLiteral("first catalogue.db"));
        connectionString = QStringLiteral("Provider=SQLite;Data Source=") + target;
    }
    // The command's own data folder: the config.xml it writes is not the one of this program's tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    // A file of the user's beside the target, named as a half-made catalogue might be.
    const QString usersPart = QFileInfo(target).isAbsolute() ? target + QStringLiteral(".part") : QString();
    if (!usersPart.isEmpty()) {
        QFile f(usersPart);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file\n");
    }
    const auto command = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VD_NEW_CATALOGUE), {target});
        EXPECT_TRUE(p.waitForFinished(120000)) << "the command did not end";
        return std::tuple{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                          QString::fromLocal8Bit(p.readAllStandardError())};
    };
    // The config.xml a first start leaves: it names no catalogue, so the command fills it in.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/Vornik/Vodudorud")));
    {
        QFile empty(folder.filePath(QStringLiteral("data/Vornik/Vodudorud/config.xml")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.write(TRegistryXML::EmptyDocumentText().toUtf8());
    }
    const auto [code, out, err] = command();
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Пустой каталог создан: "))) << out.toStdString();
    if (!password.isEmpty()) {
        EXPECT_FALSE(out.contains(password)) << "the password is never printed";
    }
    QFile config(folder.filePath(QStringLiteral("data/Vornik/Vodudorud/config.xml")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << "config.xml names the new catalogue";
    EXPECT_TRUE(QString::fromUtf8(config.readAll()).contains(target.toHtmlEscaped()));

    const QByteArray made = QFileInfo(target).isFile() ? FileBytes(target) : QByteArray();
    const auto [again, againOut, againErr] = command();
    EXPECT_EQ(again, 1) << againOut.toStdString();
    EXPECT_TRUE(againErr.startsWith(QStringLiteral("Каталог не создан: "))) << againErr.toStdString();
    if (!made.isEmpty()) {
        EXPECT_TRUE(FileBytes(target) == made) << "the catalogue made first was changed";
    }
    // The refusal gives no advice that could cost the catalogue already there.
    EXPECT_FALSE(againErr.contains(QStringLiteral("заново"))) << againErr.toStdString();
    if (!usersPart.isEmpty()) {
        EXPECT_EQ(FileBytes(usersPart), QByteArray("the user's own file\n")) << "the user's file was deleted";
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.part")}, QDir::Files),
                  QStringList{QFileInfo(usersPart).fileName()})
            << "nothing half-made left behind";
    }

    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(connectionString));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    ExpectTheTreesOfAFirstStart();
}

void NewCatalogueTest::ExpectTheTreesOfAFirstStart() {
    for (const char* name :
         {"btvMaterial", "btvSortament", "btvProcessing", "btvShape", "btvGOST", "btvLegacy"})
        EXPECT_NE(form->Tree(QString::fromLatin1(name)), nullptr) << name;
    form->SetEditMode(true);
    QAction* newGroup = form->Action(QStringLiteral("ActionNewTreeNode"));
    QAction* newLeaf = form->Action(QStringLiteral("ActionNewTreeLeaf"));
    for (const char* name : {"btvMaterial", "btvSortament", "btvShape", "btvProcessing"}) {
        SCOPED_TRACE(name);
        ShowTree(name);
        EXPECT_EQ(form->Tree(name)->model()->rowCount(), 0);
        EXPECT_TRUE(newGroup->isVisible());
        EXPECT_TRUE(newGroup->isEnabled()) << newGroup->text().toStdString();
    }
    ShowTree("btvGOST");
    auto* documents = form->Tree("btvGOST");
    EXPECT_EQ(DrawnRows(documents), (QStringList{"Документы на материалы", "Документы на сортаменты",
                                                 "Документы на технические условия"}));
    for (int row = 0; row < documents->model()->rowCount(); ++row) {
        SelectNode("btvGOST", {row});
        form->TreeZone()->UpdateView();
        EXPECT_TRUE(newLeaf->isEnabled()) << row;
        EXPECT_EQ(newLeaf->text(), QStringLiteral("Новый документ..."));
    }
}

// A new user's day on a new catalogue, every step through the windows the catalogue window's commands
// open: a category group, the groups the tools need, the documents, a property definition, a material,
// a sortament with its typo-sizes and instances, a typo-size code and a coded instance.
TEST_F(NewCatalogueTest, ANewUserWorksThroughEveryToolOnANewCatalogue) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    ASSERT_NO_FATAL_FAILURE(MakeCategoryGroup(QStringLiteral("Металлы")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvMaterial", {}, QStringLiteral("Металлы")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvMaterial", {QStringLiteral("Металлы")}, QStringLiteral("Стали")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvSortament", {}, QStringLiteral("Прокат")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup("btvShape", {}, QStringLiteral("Формы проката")));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(0, QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("TU")}));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(1, QStringLiteral("ГОСТ 2590-2006")));
    ASSERT_NO_FATAL_FAILURE(
        MakePropDef(QStringLiteral("Размеры проката"), QStringLiteral("Диаметр"), QStringLiteral("LENGTH")));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM ADMELEMENT WHERE NAME='Металлы' AND PARTOF<>-1"), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM GOST_PROXY P JOIN GOST G ON P.GOST=G.BOLD_ID "
                     "WHERE G.NAME='ГОСТ 1050-2013'"),
              "2");
    TGOST* steelStandard = Named<TGOST>("ГОСТ 1050-2013");
    ASSERT_TRUE(steelStandard);
    ASSERT_NO_FATAL_FAILURE(MakeMaterial({QStringLiteral("Металлы"), QStringLiteral("Стали")},
                                         QStringLiteral("Сталь 20"), steelStandard->GetGost_Mat()));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM MATERIAL WHERE NAME='Сталь 20'"), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM PROPDEF WHERE NAME='Диаметр'"), "1");

    ASSERT_NO_FATAL_FAILURE(MakeShape({QStringLiteral("Формы проката")}, QStringLiteral("Круг")));
    TGOST* roundStandard = Named<TGOST>("ГОСТ 2590-2006");
    ASSERT_TRUE(roundStandard);
    ASSERT_NO_FATAL_FAILURE(MakeSortament(
        {QStringLiteral("Прокат")}, QStringLiteral("Круг горячекатаный"), roundStandard->GetGost_Sort(),
        Named<TShape>("Круг"), Named<TPropDef>("Диаметр"), Named<TMaterial>("Сталь 20"),
        steelStandard->GetGost_TU(), {QStringLiteral("20"), QStringLiteral("25")}));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM SORTAMENT WHERE NAME='Круг горячекатаный'"), "1");
    // The typo-sizes are named by the pattern the wizard made from the defining size, in millimetres.
    EXPECT_EQ(Stored("SELECT GROUP_CONCAT(ITEMVALUE, '|') FROM (SELECT ITEMVALUE FROM TYPOSIZEVALUE "
                     "ORDER BY ITEMVALUE)"),
              "20|25");

    // An instance of each size, named by its designation with no question asked.
    const QStringList pair = {QStringLiteral("Прокат"), QStringLiteral("Круг горячекатаный"),
                              QStringLiteral("Сталь 20")};
    for (const QString& size : {QStringLiteral("20"), QStringLiteral("25")})
        ASSERT_NO_FATAL_FAILURE(MakeInstance(pair, size));
    space->SystemPersistence()->save();
    EXPECT_EQ(
        Stored("SELECT GROUP_CONCAT(NAME, '|') FROM (SELECT NAME FROM SORTAMENTEX ORDER BY NAME)"),
        "Круг 20 ГОСТ 2590-2006/Сталь 20 ГОСТ 1050-2013|Круг 25 ГОСТ 2590-2006/Сталь 20 ГОСТ 1050-2013");

    // The codifier set up as a user does, and the instance of 20 coded through it.
    ASSERT_NO_FATAL_FAILURE(SetUpCodifier(
        QStringLiteral("Прокат по типоразмерам"), QStringLiteral("Круг горячекатаный"), QStringLiteral("20"),
        QStringLiteral("К1"), QStringLiteral("Круги"), QStringLiteral("01")));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT CODE FROM CODIFICATIONCODE"), "К1");
    ASSERT_NO_FATAL_FAILURE(CodeInstance(
        pair, QStringLiteral("Круг 20 ГОСТ 2590-2006/Сталь 20 ГОСТ 1050-2013"), QStringLiteral("Круги")));
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT CODE FROM SORTAMENTEX WHERE NAME LIKE 'Круг 20 %'"), "01К1");
}

// What the tools need is in the file as soon as it is made, before any session opened it, and a
// catalogue that lacks it (made before the program made it) gets it when a session opens it.
TEST_F(NewCatalogueTest, TheEssentialsAreMadeAtCreationAndAtOpen) {
    const QString rootGroups = "SELECT COUNT(*) FROM ADMELEMENT WHERE PARTOF=-1";
    const QString typoSizeAttribute = "SELECT COUNT(*) FROM CODIFICATIONATTRIBUTE A JOIN CODIFICATIONTOPIC T "
                                      "ON A.CODIFICATIONTOPIC=T.BOLD_ID "
                                      "WHERE T.TOPIC=2";
    EXPECT_EQ(Stored(rootGroups), "1");
    EXPECT_EQ(Stored(typoSizeAttribute), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM PROPDEFDOMAIN"), "5");
    const QString documentRoots = "SELECT COUNT(*) FROM ABSTREENODE WHERE PARTOF=-1 AND NAME IN "
                                  "('Документы на материалы','Документы на сортаменты',"
                                  "'Документы на технические условия')";
    EXPECT_EQ(Stored(documentRoots), "3");

    // An older catalogue without them, with a sortament whose typo-size table is filed under nothing.
    testsupport::CatalogueFile older;
    older.exec("DELETE FROM ADMELEMENT");
    older.exec("DELETE FROM CODIFICATIONATTRIBUTEITEM");
    older.exec("DELETE FROM CODIFICATIONATTRIBUTE");
    older.exec("DELETE FROM ABSTREENODE WHERE NAME LIKE 'Документы на%'");
    ASSERT_TRUE(OpenWindow(older.connectionString()));
    EXPECT_EQ(older.value(rootGroups), "1");
    EXPECT_EQ(older.value(typoSizeAttribute), "1");
    EXPECT_EQ(older.value(documentRoots), "3");
    // Opening again makes nothing twice.
    auto* sortament = Make<TSortament>();
    sortament->GetBaseCodificationTable()->SetAttribute(nullptr);
    space->SystemPersistence()->save();
    TObjectSpace again;
    again.SetConnectionStringSource([&] { return older.connectionString(); });
    ASSERT_TRUE(again.ConnectDatabase());
    EXPECT_EQ(older.value(rootGroups), "1");
    EXPECT_EQ(older.value(typoSizeAttribute), "1");
    EXPECT_EQ(older.value(documentRoots), "3");
    EXPECT_EQ(older.value("SELECT COUNT(*) FROM CODIFICATIONTABLE WHERE TABLEOWNER<>-1 AND ATTRIBUTE=-1"),
              "0");
}

// The demo catalogue as a new user gets it: one nature per id, a display text on every numeric value,
// and nothing for the data check to find.
TEST_F(NewCatalogueTest, TheDemoCatalogueIsClean) {
    ASSERT_TRUE(OpenWindow(Demo()));
    osys::ObjectSpace& system = *space->GetSystem();
    QStringList natures;
    for (TMeasurementEntity* nature : extentOf<TMeasurementEntity>(system))
        natures << nature->GetId();
    QStringList distinct = natures;
    distinct.removeDuplicates();
    EXPECT_EQ(natures, distinct);
    int numeric = 0;
    for (TPropValue* value : extentOf<TPropValue>(system))
        if (value->GetPropDef() && value->GetPropDef()->GetPropType() == 0) {
            ++numeric;
            EXPECT_FALSE(value->GetFormat().isEmpty()) << value->GetPropDef()->GetName().toStdString();
        }
    EXPECT_GT(numeric, 0);

    const QStringList findings = DataCheckFindings();
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
}

// The demo's Сталь 20 as the properties pane draws it: the density in г/см³ and the strength in МПа, the
// units a new user reads them in; the instances' statuses are drawn with pictures. A picture of each
// for a person when VD_SCREENSHOT names a file ("-instances" before the extension for the second).
TEST_F(NewCatalogueTest, TheDemoShowsValuesInEngineeringUnitsAndStatusPictures) {
    // The panes the program's start registers beside the window's own.
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(Demo()));
    for (int status = 0; status <= 2; ++status) {
        TSortamentExDrawing* drawing = space->GetCurrentConfig()->EnsureSortamentExDrawing(status);
        ASSERT_TRUE(drawing);
        EXPECT_TRUE(drawing->GetBitmap() && !drawing->GetBitmap()->isNull()) << "status " << status;
    }
    TMaterial* steel = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (m->GetName() == QStringLiteral("Сталь 20"))
            steel = m;
    ASSERT_TRUE(steel);
    // Металлы › Стали › Сталь 20, walked as the user opens the groups.
    ASSERT_NO_FATAL_FAILURE(SelectMaterialNode({QStringLiteral("Стали"), QStringLiteral("Сталь 20")}));
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The grid of the properties pane the window docks, read as the view renders it.
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_TRUE(pane);
    QAbstractItemView* grid = pane->tv;
    EXPECT_TRUE(grid->isVisible());
    QStringList rows;
    QAbstractItemModel* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    auto rowOf = [&](const QString& name) {
        for (const QString& row : rows)
            if (row.startsWith(name + QLatin1Char('|')) ||
                row.contains(QLatin1Char('|') + name + QLatin1Char('|')))
                return row;
        return QString();
    };
    const QString density = rowOf(QStringLiteral("Плотность"));
    EXPECT_TRUE(density.contains(QStringLiteral("|7,85|")) && density.contains(QStringLiteral("г/см³")))
        << density.toStdString() << "\n"
        << rows.join('\n').toStdString();
    const QString strength = rowOf(QStringLiteral("Временное сопротивление"));
    EXPECT_TRUE(strength.contains(QStringLiteral("410")) && strength.contains(QStringLiteral("МПа")))
        << strength.toStdString();
    const QString path = qEnvironmentVariable("VD_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(form->grab().save(path));
    }

    ASSERT_TRUE(SelectPairWithInstances());
    QCoreApplication::processEvents();
    if (!path.isEmpty()) {
        QString instances = path;
        instances.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("-instances"));
        EXPECT_TRUE(form->grab().save(instances));
    }
}

// Numbers as the user reads them, with a decimal comma and no exponent for ordinary magnitudes: the
// properties pane of the window and the material wizard's summary draw 980 МПа and 7,85 г/см³ so, the
// object report writes the basic units' numbers plainly. What automation clients and files read (the
// value's format texts) keeps its point and its form.
TEST_F(NewCatalogueTest, NumbersAreShownWithADecimalCommaAndStoredAsBefore) {
    RegisterProgramParts();
    ASSERT_TRUE(OpenWindow(Demo()));
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    ASSERT_TRUE(steel);
    TPropValue* strength = NumberValue(steel, QStringLiteral("Временное сопротивление"), 980e6);
    TPropValue* density = NumberValue(steel, QStringLiteral("Плотность"), 7850);
    space->SystemPersistence()->save();

    SelectMaterialNode({QStringLiteral("Стали"), QStringLiteral("Сталь 20")});
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_TRUE(pane);
    osys::displayAll();
    QStringList drawn;
    for (const QString& row : DrawnRows(pane->tv)) {
        const QStringList cells = row.split(QLatin1Char('|'));
        drawn << cells.value(TfrmProperties::colPropDef) + QLatin1Char('=') +
                     cells.value(TfrmProperties::colFormat) + QLatin1Char(' ') +
                     cells.value(TfrmProperties::colMUnit);
    }
    EXPECT_TRUE(drawn.contains(QStringLiteral("Временное сопротивление=980 МПа")))
        << drawn.join('\n').toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("Плотность=7,85 г/см³"))) << drawn.join('\n').toStdString();

    // The report: the basic units' numbers, plainly.
    const QString report = BuildObjectInfoXML(steel, nullptr, QString(), QString(), AllReportSections);
    EXPECT_TRUE(report.contains(QStringLiteral("<td>980000000</td>"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("<td>7850</td>"))) << report.toStdString();

    // The stored and spoken texts as before: automation's "DisplayValue" and the XML texts read these.
    EXPECT_EQ(density->GetFormat(), QStringLiteral("7.85"));
    EXPECT_EQ(strength->GetFormat(), QStringLiteral("980"));
    EXPECT_EQ(strength->GetFormatBasic(), QStringLiteral("9.8E+8"));
    EXPECT_EQ(density->GetFormatMeasurement().trimmed(), QStringLiteral("7.85 г/см³"));

    // A new material under Стали with both values: the wizard's summary page as its grid draws it.
    form->SetEditMode(true);
    SelectMaterialNode({QStringLiteral("Стали")});
    QStringList summary;
    bool shown = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* w) {
            auto* wizard = qobject_cast<TfrmMaterialWizard*>(w->Wizard()->parent());
            ASSERT_TRUE(wizard);
            TypeText(wizard->edName, QStringLiteral("Сталь 35"));
            wizard->Material()->SetGost_Mat(steel->GetGost_Mat());
            w->Wizard()->UpdateStep();
            NumberValue(wizard->Material(), QStringLiteral("Временное сопротивление"), 980e6);
            NumberValue(wizard->Material(), QStringLiteral("Плотность"), 7850);
            TframeSummaryPage* page = wizard->Driver()->GetSummaryPage();
            ASSERT_TRUE(page);
            // "Далее" up to the summary, the last step of a new material.
            for (int i = 0; i < 10 && page->Sections().Count() == 0; ++i)
                w->ActionNext->trigger();
            page->cxGridSummary->expandAll();
            summary = DrawnRows(page->cxGridSummary);
            w->ActionCancel->trigger();
        },
        &shown);
    QAction* newLeaf = form->Action(QStringLiteral("ActionNewTreeLeaf"));
    form->TreeZone()->UpdateView();
    ASSERT_NO_FATAL_FAILURE(Run(newLeaf, shown));
    auto summaryHas = [&](const QString& name, const QString& value) {
        return std::any_of(summary.begin(), summary.end(), [&](const QString& row) {
            const QStringList cells = row.split(QLatin1Char('|'));
            return cells.value(TframeSummaryPage::colParam) == name &&
                   cells.value(TframeSummaryPage::colValue).trimmed() == value;
        });
    };
    EXPECT_TRUE(summaryHas(QStringLiteral("Временное сопротивление"), QStringLiteral("980 МПа")))
        << summary.join('\n').toStdString();
    EXPECT_TRUE(summaryHas(QStringLiteral("Плотность"), QStringLiteral("7,85 г/см³")))
        << summary.join('\n').toStdString();
}

} // namespace
