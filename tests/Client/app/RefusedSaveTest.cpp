// A save refused by the database (a full disk, a trigger) while the user works in the program's windows,
// driven as a user drives them over a copy of the demo catalogue with the persistence layer's fault
// switch refusing the save: the program stays alive, the user is told, the file is left as it was, the
// windows show what the file holds, and the next ordinary edit is saved.
#include "Client/app/AppTermination.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/applicability/AbilityEditorImpl.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/related/PartnersForm.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/coatings/CoatingMain.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/composites/ComponentEditor.h"
#include "Client/tools/composites/Composites.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/pairs/CoupleFilters.h"
#include "Client/tools/pairs/CoupleMain.h"
#include "Client/tools/pairs/MainGlue.h"
#include "Client/tools/suppliers/Suppliers.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/system/Registry.h"
#include "platform/system/TerminationSignal.h"
#include "tests/Client/app/BusClients.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/ValueDialogRun.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace faults = osys::persist::faults;

namespace {

void InTool(QAction* command, const std::function<void(QWidget*)>& act);

class RefusedSaveTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
        file_ = space->ConnectionString().section(QStringLiteral("Data Source="), 1);
    }
    void TearDown() override {
        faults::clear();
        delete ExistingPropDefManager();
        ProgramWindowTest::TearDown();
    }

    // "Категории...": a new group named so under the first root through its editor, then the visit
    // ended by `end` (OK, or Cancel and its question).
    void CategoryGroupInManager(const QString& name, const std::function<void(TfrmAdminCategoryAll*)>& end) {
        bool managerShown = false, editorShown = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = static_cast<TfrmAdminCategoryAll*>(d);
                ASSERT_GT(w->Tree->topLevelItemCount(), 0) << "no root group";
                w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
                w->UpdateActions();
                ASSERT_TRUE(w->ActionAddGroup->isEnabled());
                WhenModal(
                    [&](QDialog* editor) {
                        TypeText(editor->findChild<QLineEdit*>("edName"), name);
                        editor->findChild<QPushButton*>("btnOK")->click();
                    },
                    &editorShown);
                w->ActionAddGroup->trigger();
                end(w);
            },
            &managerShown);
        RunEnabled("ActionAdminCategoryAll");
        EXPECT_TRUE(managerShown);
        EXPECT_TRUE(editorShown);
    }

    // A wizard as it opens: the text typed at the end of its name field, then "Далее" to its end.
    void TypeNameAndFinish(TkxWizardForm* w, const QString& typed) {
        QWidget* field = NameField(w);
        ASSERT_NE(field, nullptr) << "no name field in "
                                  << (w->Wizard()->parent() ? w->Wizard()->parent()->metaObject()->className()
                                                            : "none");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        TypeText(field, typed);
        testsupport::FinishWizard(w, 8);
        EXPECT_NE(QApplication::activeModalWidget(), w)
            << "the wizard did not finish: " << dialogs.MessageTexts().join('|').toStdString() << " at "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "")
            << " next " << w->ActionNext->isEnabled();
    }

    // The coatings tool with its edit mode on, as the user switches it, and its coating kinds window ("Виды
    // покрытий…") driven by `act`.
    void InCoatingKinds(const std::function<void(TfrmCoatingManager*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
            auto* editing = tool->findChild<QAction*>(QStringLiteral("ActionEditMode"));
            ASSERT_NE(editing, nullptr);
            if (!editing->isChecked())
                editing->trigger();
            auto* kinds = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
            const bool shown = testsupport::WhenModalWhile(
                [](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
                [&](QDialog* d) { act(static_cast<TfrmCoatingManager*>(d)); }, [kinds] { kinds->trigger(); });
            EXPECT_TRUE(shown);
        }));
    }

    // The catalogue file's bytes with its journal beside it, as a digest.
    QByteArray FileDigest() const {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& name :
             {file_, file_ + QStringLiteral("-wal"), file_ + QStringLiteral("-journal")}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        return hash.result();
    }
    // A value read from the file through a connection of its own.
    QString Stored(const QString& sql) const {
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(file_);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    value = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return value;
    }

    // Runs the act with the next save refused; the act ends with the save tried. Checks what holds after
    // any refused save: one statement refused, the program told the user once, nothing of the file
    // changed, nothing left dirty or in an open block.
    void Refused(const std::function<void()>& act, const char* what) {
        SCOPED_TRACE(what);
        dialogs.Clear();
        const QByteArray before = FileDigest();
        faults::refuseNextSave();
        act();
        osys::displayAll();
        EXPECT_EQ(faults::refused(), 1) << "the save was never tried";
        faults::clear();
        EXPECT_EQ(FileDigest(), before) << "the file changed";
        EXPECT_EQ(space->UndoManager()->Level(), 0);
        for (osys::Object* o : space->GetSystem()->dirtyObjects())
            ADD_FAILURE() << "left changed: " << o->classInfo()->name.toStdString() << " " << o->id()
                          << (o->isDeleted() ? " deleted" : "");
        // The errors shown (a question the act answered is not one).
        QStringList shown;
        for (const TDialogRequest& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Message && r.DialogType == mtError)
                shown << r.Text;
        ASSERT_EQ(shown.size(), 1) << "the user was not told once: " << shown.join('|').toStdString();
        if (qEnvironmentVariableIsSet("VD_SHOW_MESSAGES"))
            std::fprintf(stderr, "%s: %s\n", what, qPrintable(shown.front()));
        EXPECT_TRUE(shown.front().contains(QStringLiteral("не сохран"))) << shown.front().toStdString();
        EXPECT_FALSE(shown.front().contains(QStringLiteral("disk is full"))) << shown.front().toStdString();
    }

    // The group of the class with the name.
    TAbsTreeNode* Group(const char* name) {
        for (TAbsTreeNode* g : extentOf<TAbsTreeNode>(*space->GetSystem()))
            if (g->GetName() == QString::fromUtf8(name))
                return g;
        return nullptr;
    }
    // Rows of the table with the name (the column's collation is the program's own: compared as a plain
    // text here).
    int Count(const char* table, const QString& name) const {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NAME || '' = '%2'")
                          .arg(QLatin1String(table), name))
            .toInt();
    }

    // The stored object of the model class with the name; none when there is none.
    osys::Object* ByName(const char* cls, const QString& name) {
        osys::ObjectSpace& system = *space->GetSystem();
        const osys::ClassInfo* info = system.model().findClass(QString::fromLatin1(cls));
        if (!info)
            return nullptr;
        for (osys::Object* o : system.extent(info))
            if (const osys::MemberInfo* m = o->findMember(QStringLiteral("name"));
                m && m->isAttribute() && o->value(m->index).asString() == name)
                return o;
        return nullptr;
    }

    // The group the element is in.
    static osys::Object* PartOf(osys::Object* element) {
        const osys::MemberInfo* m = element->findMember(QStringLiteral("partOf"));
        return m ? element->link(m->index) : nullptr;
    }

    // The wizard's name field, where the user types the name (the line of an editable list).
    static QWidget* NameField(TkxWizardForm* w) {
        auto* host = dynamic_cast<IWizardHostForm*>(w->Wizard()->parent());
        QWidget* field = host ? host->NameControl() : nullptr;
        // The group wizard names its field without telling it.
        if (auto* group = qobject_cast<TfrmGroupWizard*>(w->Wizard()->parent()); !field && group)
            field = group->edName;
        if (auto* combo = qobject_cast<QComboBox*>(field))
            field = combo->lineEdit();
        return field;
    }

    // The object picker the next command opens: the object located in its tree, `also` done, then
    // "Выбрать" (a picker still open after it is closed, so that a refusal of the choice ends the test's
    // act).
    static void WhenObjectPicked(osys::Object* object, bool* picked,
                                 const std::function<void(TfrmVodudoruDelect*)>& also = {}) {
        WhenModalOf<TfrmVodudoruDelect>(
            [object, also](TfrmVodudoruDelect* p) {
                const TBoldTreeNode node = p->btv->LocateObject(object, false);
                ASSERT_TRUE(node) << "no node of the object";
                p->btv->setCurrentIndex(node.Index());
                if (also)
                    also(p);
                p->ActionSelect->trigger();
                if (QApplication::activeModalWidget() == p)
                    p->reject();
            },
            picked);
    }

    // The command run on the element shown in its tree, the wizard it opens driven to its end: the
    // name typed (appended to the old one when editing), then "Готово" or OK.
    void RunWizard(osys::Object* at, const char* command, const QString& typed) {
        ASSERT_NE(at, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(at));
        bool shown = false;
        testsupport::WhenWizardShown([&](TkxWizardForm* w) { TypeNameAndFinish(w, typed); }, &shown);
        RunEnabled(command);
        EXPECT_TRUE(shown) << command;
    }

    // The texts of the rows under the row of a tree (fetched first, as the view fetches them when it
    // opens the row).
    static QStringList ChildRows(const QModelIndex& at) {
        QStringList rows;
        QAbstractItemModel* m = const_cast<QAbstractItemModel*>(at.model());
        if (!m)
            return rows;
        if (m->canFetchMore(at))
            m->fetchMore(at);
        for (int r = 0; r < m->rowCount(at); ++r)
            rows << m->index(r, 0, at).data().toString();
        return rows;
    }

    // A group of the property manager's common tab that holds definitions.
    TPropDefGroup* CommonPropDefGroup() {
        for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
            if (auto* g = dynamic_cast<TPropDefGroup*>(PartOf(d));
                g && g->GetPropDefDomain() && g->GetPropDefDomain()->GetId() == 0)
                return g;
        return nullptr;
    }
    // "Свойства..." of the catalogue window: the kept property manager, shown.
    TfrmPropDefManager* OpenPropDefManager() {
        A("ActionPropDefManager")->trigger();
        TfrmPropDefManager* manager = ExistingPropDefManager();
        EXPECT_TRUE(manager && manager->isVisible());
        return manager;
    }
    // The texts of the rows under the element in the property manager's tree (the element located, its
    // row opened).
    static QStringList RowsUnder(TfrmPropDefManager* manager, osys::Object* element) {
        manager->LocatePropDef(element);
        return ChildRows(manager->ActiveFrame()->btv->currentIndex());
    }
    // The rows under the element at the property manager's next opening, closed again.
    QStringList RowsAtNextOpening(osys::Object* element) {
        TfrmPropDefManager* manager = OpenPropDefManager();
        if (!manager)
            return {};
        const QStringList rows = RowsUnder(manager, element);
        manager->btnExit->click();
        return rows;
    }
    // The group wizard the next command opens: the name typed, then "Далее" to its end.
    static void WhenGroupWizardNamed(const QString& name, bool* made) {
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [name](TfrmGroupWizard* g, TkxWizardForm* wizard) {
                TypeText(g->edName, name);
                testsupport::FinishWizard(wizard);
            },
            made);
    }
    // The property manager's "Новая группа..." (Ctrl+Ins) at the element: the group wizard with the name.
    void NewPropertyGroup(TfrmPropDefManager* manager, osys::Object* at, const QString& name) {
        manager->LocatePropDef(at);
        ASSERT_EQ(manager->CurrentElement(), at);
        ASSERT_TRUE(manager->ActionNewPropDefGroup->isEnabled());
        bool made = false;
        WhenGroupWizardNamed(name, &made);
        manager->ActionNewPropDefGroup->trigger();
        osys::displayAll();
        EXPECT_TRUE(made);
    }
    // The property manager's "Новое свойство..." (Ins) at the element, its wizard driven as the user
    // drives it: the name typed, "Далее" to the type step, "Текст" chosen there (the type it offers first,
    // an enumeration, wants values before it goes on), "Далее" to its end.
    void NewTextProperty(TfrmPropDefManager* manager, osys::Object* at, const QString& name) {
        manager->LocatePropDef(at);
        ASSERT_EQ(manager->CurrentElement(), at);
        ASSERT_TRUE(manager->ActionNewPropDef->isEnabled());
        bool shown = false;
        WhenTextPropertyWizard(name, &shown);
        manager->ActionNewPropDef->trigger();
        osys::displayAll();
        EXPECT_TRUE(shown);
    }
    // The property wizard the next command opens, driven as in NewTextProperty.
    void WhenTextPropertyWizard(const QString& name, bool* shown) {
        testsupport::WhenWizardOf<TfrmPropDefWizard>(
            [this, name](TfrmPropDefWizard* f, TkxWizardForm* w) {
                f->edName->setFocus();
                TypeText(f->edName, name);
                w->ActionNext->trigger();
                ASSERT_TRUE(f->pnPropDefType->isVisible()) << "not on the type step";
                QRadioButton* text = f->TypeButton(2);
                ASSERT_NE(text, nullptr);
                // On its round mark, where the user clicks (the button is wider than what takes a click).
                QStyleOptionButton option;
                option.initFrom(text);
                const QRect mark =
                    text->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, text);
                QTest::mouseClick(text, Qt::LeftButton, {}, mark.center());
                ASSERT_TRUE(text->isChecked());
                testsupport::FinishWizard(w, 8);
                EXPECT_NE(QApplication::activeModalWidget(), w)
                    << "the wizard did not finish: " << dialogs.MessageTexts().join('|').toStdString();
            },
            shown);
    }

    // An instance shown in the catalogue and a typo-size row of its pair with no instance, where the
    // instance pane makes a new one: the demo's pairs have an instance on every row (a second instance on
    // a row would have the same designation, which the wizard refuses before any save), so another
    // instance of the pair is deleted first, and its row is free.
    void InstanceBesideAFreeRow(TSortamentEx*& beside, osys::Object*& freeRow) {
        beside = nullptr;
        freeRow = nullptr;
        for (TSortamentEx* e : extentOf<TSortamentEx>(*space->GetSystem())) {
            TSortamentMaterial* pair = e->GetSortamentMaterial();
            if (!e->GetTypoSizeValue() || !pair)
                continue;
            for (TSortamentEx* other : pair->GetSortamentEx())
                if (other != e && other->GetTypoSizeValue() &&
                    other->GetTypoSizeValue() != e->GetTypoSizeValue()) {
                    freeRow = other->GetTypoSizeValue();
                    other->deleteObject();
                    space->UndoManager()->SaveChanges(usNoWaitForm);
                    break;
                }
            if (freeRow) {
                beside = e;
                break;
            }
        }
        ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
        ASSERT_NE(beside, nullptr) << "no pair with a free typo-size row";
    }

    // The instance pane beside the instance shown in the catalogue, the row focused in the typo-size pane
    // (every allowed row listed) as a click does, and the pane the active zone.
    void InstancePaneAt(TSortamentEx* beside, osys::Object* row, TfrmSortamentEx*& pane) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(beside));
        mainwindow::TqorZonesManager* zones = form->ZonesManager();
        pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
        ASSERT_NE(pane, nullptr);
        auto* sizes = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
        ASSERT_NE(sizes, nullptr);
        QAction* withInstances = form->Action(QStringLiteral("ActionShowTypoSizesAbility"));
        zones->SetActiveZone(zones->TypoSizesZone);
        sizes->UpdateActions();
        if (withInstances->isChecked())
            withInstances->trigger();
        osys::displayAll();
        sizes->LocateTypoSize(row);
        QCoreApplication::processEvents();
        ASSERT_EQ(sizes->GetFocusedTypoSize(), row);
        if (pane->GetTypoSizeValue() != row)
            pane->SetTypoSizeValue(row);
        zones->SetActiveZone(zones->SortamentExZone);
        pane->UpdateActions();
    }

    // "Добавить" (Ins) of the instance pane on the free row beside the instance: the new instance's wizard
    // confirmed as it opens, or "Далее" to its end.
    void InsertInstance(TSortamentEx* beside, osys::Object* freeRow) {
        TfrmSortamentEx* pane = nullptr;
        ASSERT_NO_FATAL_FAILURE(InstancePaneAt(beside, freeRow, pane));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmSortamentExWizard>(
            [&](TfrmSortamentExWizard*, TkxWizardForm* w) {
                testsupport::ConfirmWizard(w);
                EXPECT_NE(QApplication::activeModalWidget(), w)
                    << "the wizard did not finish: " << dialogs.MessageTexts().join('|').toStdString()
                    << " at "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                    : "")
                    << " next " << w->ActionNext->isEnabled();
            },
            &shown);
        ASSERT_TRUE(pane->ActionInsert->isEnabled()) << "Добавить экземпляр is disabled";
        pane->ActionInsert->trigger();
        EXPECT_TRUE(shown);
    }

    // "Изменить" (F4) of the instance pane on the instance: the code typed over the old one in its
    // wizard's code step, then OK.
    void EditInstanceCode(TSortamentEx* instance, const QString& code) {
        TfrmSortamentEx* pane = nullptr;
        ASSERT_NO_FATAL_FAILURE(InstancePaneAt(instance, instance->GetTypoSizeValue(), pane));
        pane->LocateSortamentEx(instance);
        ASSERT_EQ(pane->GetFocusedSortamentEx(), instance);
        pane->UpdateActions();
        bool shown = false;
        testsupport::WhenWizardOf<TfrmSortamentExWizard>(
            [&](TfrmSortamentExWizard* f, TkxWizardForm* w) {
                for (int i = 0; i < 5 && !f->edCode->isVisible() && w->ActionNext->isEnabled(); ++i)
                    w->ActionNext->trigger();
                ASSERT_TRUE(f->edCode->isVisible());
                f->edCode->setFocus();
                f->edCode->selectAll();
                TypeText(f->edCode, code);
                ASSERT_TRUE(w->ActionOK->isEnabled());
                w->ActionOK->trigger();
                EXPECT_NE(QApplication::activeModalWidget(), w)
                    << "the wizard did not close: " << dialogs.MessageTexts().join('|').toStdString();
            },
            &shown);
        ASSERT_TRUE(pane->ActionUpdate->isEnabled()) << "Изменить is disabled";
        pane->ActionUpdate->trigger();
        EXPECT_TRUE(shown);
    }

    QString file_;
    // The rows a window's tree drew, as a test read them.
    QStringList drawn;
};

// A new group of the materials tree (Ctrl+Ins), a new material (Ins) and a material's rename (F4), each
// refused at "Готово": the program lives, says so, and the tree shows what the file holds; then the same
// edit saves.
TEST_F(RefusedSaveTest, AWizardOfTheTreeRefusedAtFinish) {
    TAbsTreeNode* steels = Group("Стали");
    ASSERT_NE(steels, nullptr);
    auto* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    osys::Object* document = steel20->GetGost_Mat();

    const auto newGroup = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        bool shown = false;
        WhenGroupWizardNamed(name, &shown);
        RunEnabled("ActionNewTreeNode");
        EXPECT_TRUE(shown);
    };
    const auto newMaterial = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                TypeText(f->edName, name);
                testsupport::WhenPickerOf<TfrmDocumSelect>(document);
                f->btnSelectDocum->click();
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        RunEnabled("ActionNewTreeLeaf");
        EXPECT_TRUE(shown);
    };
    const auto rename = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel20));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                f->edName->selectAll();
                TypeText(f->edName, name);
                w->ActionOK->trigger();
            },
            &shown);
        RunEnabled("ActionUpdate");
        EXPECT_TRUE(shown);
    };

    Refused([&] { newGroup(QStringLiteral("Нержавеющие")); }, "new group");
    EXPECT_EQ(Group("Нержавеющие"), nullptr);
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Стали")), 1);
    Refused([&] { newMaterial(QStringLiteral("Сталь 45")); }, "new material");
    EXPECT_EQ(Named<TMaterial>("Сталь 45"), nullptr);
    Refused([&] { rename(QStringLiteral("Сталь 20А")); }, "rename");
    EXPECT_EQ(steel20->GetName(), QStringLiteral("Сталь 20"));
    EXPECT_EQ(form->CurrentTree()->GetCurrentObject(), steel20);

    // The same edits, the database writing again.
    dialogs.Clear();
    newGroup(QStringLiteral("Нержавеющие"));
    newMaterial(QStringLiteral("Сталь 45"));
    rename(QStringLiteral("Сталь 20А"));
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 45")), 1);
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20А")), 1);
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Нержавеющие")), 1);
}

// Every wizard the catalogue window's trees open, in edit mode (F4) and for a new group (Ctrl+Ins) or a
// new element (Ins), each once with its save refused: the program lives and says so, the file is as it
// was and the catalogue in memory equal to it (no new object, the old name); then the same edit, the
// database writing again, is saved.
TEST_F(RefusedSaveTest, EveryTreeWizardRefusedThenSaved) {
    struct Case {
        const char* cls;     // the class of the element the command starts from
        const char* name;    // its name
        const char* command; // ActionUpdate, ActionNewTreeNode or ActionNewTreeLeaf
        const char* made;    // the class of what the wizard makes (none when editing)
    };
    // The new ones first: an edit renames the element it starts from.
    const Case cases[] = {
        {"MaterialGroup", "Пластмассы", "ActionNewTreeNode", "MaterialGroup"},
        {"SortamentGroup", "Прокат", "ActionNewTreeNode", "SortamentGroup"},
        {"ShapeGroup", "Профили", "ActionNewTreeNode", "ShapeGroup"},
        {"ShapeGroup", "Профили", "ActionNewTreeLeaf", "Shape"},
        {"ProcessingGroup", "Виды обработки", "ActionNewTreeNode", "ProcessingGroup"},
        {"ProcessingGroup", "Виды обработки", "ActionNewTreeLeaf", "Processing"},
        {"GostMatGroup", "Документы на материал", "ActionNewTreeNode", "GostMatGroup"},
        {"GostMatGroup", "Документы на материал", "ActionNewTreeLeaf", "GOST_Mat"},
        {"Material", "Ст3", "ActionUpdate", nullptr},
        {"MaterialGroup", "Пластмассы", "ActionUpdate", nullptr},
        {"Sortament", "Лист горячекатаный", "ActionUpdate", nullptr},
        {"SortamentGroup", "Прокат", "ActionUpdate", nullptr},
        {"Shape", "Лист", "ActionUpdate", nullptr},
        {"Processing", "Горячекатаный", "ActionUpdate", nullptr},
        {"GOST_Mat", "ГОСТ 1050-2013", "ActionUpdate", nullptr},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.cls) + " " + c.command;
        SCOPED_TRACE(label);
        const QString name = QString::fromUtf8(c.name);
        const QString typed =
            c.made ? QStringLiteral("Новый %1").arg(QLatin1String(c.made)) : QStringLiteral(" (2)");
        const QString result = c.made ? typed : name + typed;
        Refused([&] { RunWizard(ByName(c.cls, name), c.command, typed); }, label.c_str());
        if (HasFatalFailure())
            return;
        EXPECT_EQ(ByName(c.made ? c.made : c.cls, result), nullptr) << "memory holds what the file does not";
        if (!c.made)
            EXPECT_NE(ByName(c.cls, name), nullptr);

        dialogs.Clear();
        RunWizard(ByName(c.cls, name), c.command, typed);
        osys::displayAll();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_NE(ByName(c.made ? c.made : c.cls, result), nullptr) << "the edit was not made";
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "the edit was not saved";
    }
}

// The catalogue window's writing commands on the trees, each once with its save refused, then again:
// a deletion through the window that asks first, and a cut element pasted into another group.
TEST_F(RefusedSaveTest, TheCatalogueWindowsWritingCommandsRefusedThenSaved) {
    auto* bronze = (ByName("Material", QStringLiteral("бронза БрАЖ9-4")));
    auto* st10 = (ByName("Material", QStringLiteral("ст10")));
    auto* steels = (ByName("MaterialGroup", QStringLiteral("Стали")));
    ASSERT_TRUE(bronze && st10 && steels);
    osys::Object* st10Group = PartOf(st10);

    const auto remove = [&](osys::Object* object) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(object));
        // A material nothing refers to: the question alone.
        dialogs.Answer(mrYes);
        RunEnabled("ActionDelete");
    };
    const auto move = [&](osys::Object* object, osys::Object* group) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(object));
        form->CurrentTree()->setFocus();
        ASSERT_NO_FATAL_FAILURE(RunEnabled("ActionCut"));
        ASSERT_NO_FATAL_FAILURE(ShowInTree(group));
        form->CurrentTree()->setFocus();
        ASSERT_NO_FATAL_FAILURE(RunEnabled("ActionPaste"));
    };

    // "Создать копию..." of a material, OK in its window as shown ("<name> (копия)").
    const auto copy = [&](osys::Object* object) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(object));
        bool shown = false;
        WhenModalOf<TfrmCloneObject>([](TfrmCloneObject* w) { w->btnOK->click(); }, &shown);
        RunEnabled("ActionCloneObject");
        EXPECT_TRUE(shown);
    };
    const QString copied =
        st10->value(st10->findMember(QStringLiteral("name"))->index).asString() + QStringLiteral(" (копия)");

    Refused([&] { copy(st10); }, "copy");
    EXPECT_EQ(ByName("Material", copied), nullptr);
    EXPECT_EQ(Count("MATERIAL", copied), 0);
    Refused([&] { remove(bronze); }, "delete");
    EXPECT_FALSE(bronze->isDeleted());
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("бронза БрАЖ9-4")), 1);
    Refused([&] { move(st10, steels); }, "cut and paste");
    EXPECT_EQ(PartOf(st10), st10Group);

    dialogs.Clear();
    copy(st10);
    EXPECT_NE(ByName("Material", copied), nullptr);
    remove(bronze);
    move(st10, steels);
    osys::displayAll();
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("бронза БрАЖ9-4")), 0);
    EXPECT_EQ(PartOf(st10), steels);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// Runs the command of the catalogue window that opens a tool and the act on the tool's window, modal or
// not; a window that is not modal is closed after the act.
void InTool(QAction* command, const std::function<void(QWidget*)>& act) {
    QWidgetList before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    const bool modal = testsupport::WhenModalWhile([](QDialog*) { return true; }, [&](QDialog* d) { act(d); },
                                                   [command] { command->trigger(); });
    osys::displayAll();
    if (modal)
        return;
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w))
            window = w;
    ASSERT_NE(window, nullptr) << "no window opened";
    act(window);
    window->close();
    osys::displayAll();
}

// The coatings tool makes its property of operating conditions (a group, the definition, its items and
// its filter) at its first opening. That opening with the save refused: the user is told, nothing of the
// property is kept or left dirty, and with the refusal lifted the next wizard opens and saves; the tool's
// next opening makes the property.
TEST_F(RefusedSaveTest, TheCoatingsToolsFirstOpeningRefusedThenSaved) {
    const QString conditions = QStringLiteral("Условия эксплуатации");
    ASSERT_EQ(ByName("PropDef", conditions), nullptr) << "a catalogue the tool has not opened on";
    Refused([&] { InTool(A("ActionCoating"), [](QWidget*) {}); }, "the coatings tool's first opening");
    EXPECT_EQ(ByName("PropDef", conditions), nullptr);

    dialogs.Clear();
    auto* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowInTree(steel20));
    bool shown = false;
    testsupport::WhenWizardOf<TfrmMaterialWizard>(
        [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
            f->edName->selectAll();
            TypeText(f->edName, QStringLiteral("Сталь 20А"));
            w->ActionOK->trigger();
        },
        &shown);
    RunEnabled("ActionUpdate");
    EXPECT_TRUE(shown) << "the next wizard opens";
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20А")), 1);

    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [](QWidget*) {}));
    osys::Object* made = ByName("PropDef", conditions);
    ASSERT_NE(made, nullptr);
    EXPECT_GT(made->id(), 0) << "stored";
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
}

// The coating kinds window the coatings tool keeps between calls: a new group made with "Новая группа",
// then "Отмена" and "Да" drop it. The hidden window lets go of it, so the tool's next command (opening
// the window again, its rebuild) never reads the freed group; and the window's tree shows the file.
TEST_F(RefusedSaveTest, AKeptWindowLetsGoOfWhatItsCancelDropped) {
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
        auto* kinds = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
        ASSERT_NE(kinds, nullptr);
        // The tool's own edit mode, switched on as the user does.
        auto* editing = tool->findChild<QAction*>(QStringLiteral("ActionEditMode"));
        ASSERT_NE(editing, nullptr);
        if (!editing->isChecked())
            editing->trigger();
        ASSERT_TRUE(editing->isChecked());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            bool made = false;
            const bool shown = testsupport::WhenModalWhile(
                [](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
                [&](QDialog* d) {
                    auto* w = static_cast<TfrmCoatingManager*>(d);
                    WhenGroupWizardNamed(QStringLiteral("Лакокрасочные"), &made);
                    w->ActionNewGroup->trigger();
                    osys::displayAll();
                    ASSERT_NE(w->FocusedElement(), nullptr);
                    EXPECT_EQ(w->tvCoatings->currentIndex().data().toString(),
                              QStringLiteral("Лакокрасочные"));
                    dialogs.Answer(mrYes);
                    w->btnCancel->click();
                    EXPECT_FALSE(w->isVisible());
                },
                [kinds] { kinds->trigger(); });
            ASSERT_TRUE(shown);
            EXPECT_TRUE(made);
            osys::displayAll();
            TfrmCoatingManager* kept = CoatingManagerInstance();
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->FocusedElement(), nullptr);
            EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Лакокрасочные")), 0);
        }
    }));
    // The window once more, its tree as the file holds it: the cancelled group is not there.
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
        auto* kinds = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
        QStringList rows;
        testsupport::WhenModalWhile(
            [](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
            [&](QDialog* d) {
                auto* w = static_cast<TfrmCoatingManager*>(d);
                QAbstractItemModel* m = w->tvCoatings->model();
                for (int r = 0; m && r < m->rowCount(); ++r)
                    rows << m->index(r, 0).data().toString();
            },
            [kinds] { kinds->trigger(); });
        EXPECT_FALSE(rows.contains(QStringLiteral("Лакокрасочные"))) << rows.join('|').toStdString();
    }));
}

// The managers that keep one block over their visit, each with a new group and OK, the save refused,
// then again: the category manager ("Категории...") and the coating kinds window of the coatings tool.
// The window has closed at OK: the whole visit is taken back and the message says so.
TEST_F(RefusedSaveTest, AManagersOkRefusedThenSaved) {
    const auto categoryGroup = [&](const QString& name) {
        CategoryGroupInManager(name, [](TfrmAdminCategoryAll* w) { w->btnOK->click(); });
    };
    const auto coatingGroup = [&](const QString& name) {
        bool made = false;
        InCoatingKinds([&](TfrmCoatingManager* w) {
            WhenGroupWizardNamed(name, &made);
            w->ActionNewGroup->trigger();
            w->btnOK->click();
        });
        EXPECT_TRUE(made);
    };
    // A coating kind ("Новый вид покрытия") in the window's first group, the same window and block.
    const auto coatingKind = [&](const QString& name) {
        bool made = false;
        InCoatingKinds([&](TfrmCoatingManager* w) {
            QAbstractItemModel* m = w->tvCoatings->model();
            ASSERT_GT(m->rowCount(), 0) << "no group to make the kind in";
            w->tvCoatings->setCurrentIndex(m->index(0, 0));
            osys::displayAll();
            w->UpdateActions();
            ASSERT_TRUE(w->ActionNewKind->isEnabled());
            testsupport::WhenWizardShown(
                [&](TkxWizardForm* wizard) {
                    QWidget* field = NameField(wizard);
                    ASSERT_NE(field, nullptr);
                    field->setFocus();
                    TypeText(field, name);
                    testsupport::FinishWizard(wizard, 8);
                },
                &made);
            w->ActionNewKind->trigger();
            w->btnOK->click();
        });
        EXPECT_TRUE(made);
    };
    // The coatings tool makes its properties and filter at its first opening, outside any block, and
    // leaves them to the idle save: opened once first and that save run, so that the refusal below meets
    // the manager's block alone.
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [](QWidget*) {}));
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    struct Case {
        const char* what;
        std::function<void(const QString&)> run;
        const char* cls; // the class of the group it makes
    };
    const Case cases[] = {
        {"category manager", categoryGroup, "AdmCategoryGroup"},
        {"coating kinds", coatingGroup, "CoatingGroup"},
        {"coating kind", coatingKind, "Coating"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Группа %1").arg(QLatin1String(c.cls));
        Refused([&] { c.run(name); }, c.what);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(ByName(c.cls, name), nullptr);
        dialogs.Clear();
        c.run(name);
        osys::displayAll();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_NE(ByName(c.cls, name), nullptr);
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    }
}

// The contexts manager ("Контексты") saves each new group and context at its wizard's "Готово": refused,
// the manager stays open and alive with the user told, its tree as the file holds it; then the same
// edits save.
TEST_F(RefusedSaveTest, TheContextManagersWizardsRefusedThenSaved) {
    const auto make = [&](bool group, const QString& name) {
        bool shown = false, made = false;
        WhenModalOf<TfrmContextManager>(
            [&](TfrmContextManager* w) {
                QAbstractItemModel* m = w->tvContexts->model();
                if (!group) {
                    ASSERT_GT(m->rowCount(), 0) << "no group to make the context in";
                    w->tvContexts->setCurrentIndex(m->index(0, 0));
                    w->UpdateActions();
                }
                testsupport::WhenWizardShown(
                    [&](TkxWizardForm* wizard) {
                        QWidget* field = NameField(wizard);
                        ASSERT_NE(field, nullptr);
                        field->setFocus();
                        TypeText(field, name);
                        testsupport::FinishWizard(wizard, 8);
                    },
                    &made);
                QAction* command = group ? w->ActionNewGroup : w->ActionNewContext;
                ASSERT_TRUE(command->isEnabled());
                command->trigger();
                osys::displayAll();
                EXPECT_TRUE(w->isVisible());
                QStringList rows;
                for (int r = 0; r < m->rowCount(); ++r) {
                    const QModelIndex at = m->index(r, 0);
                    rows << at.data().toString();
                    if (m->canFetchMore(at))
                        m->fetchMore(at);
                    for (int c = 0; c < m->rowCount(at); ++c)
                        rows << m->index(c, 0, at).data().toString();
                }
                drawn = rows;
                w->btnClose->click();
            },
            &shown);
        RunEnabled("ActionContextManager");
        EXPECT_TRUE(shown);
        EXPECT_TRUE(made);
    };
    // The message names the new object as the user typed it.
    const auto told = [&](const QString& name) {
        const QString text = dialogs.MessageTexts().join('|');
        EXPECT_TRUE(text.contains(QStringLiteral("Не сохранено: «%1»").arg(name))) << text.toStdString();
    };
    Refused([&] { make(true, QStringLiteral("Среды")); }, "new context group");
    told(QStringLiteral("Среды"));
    EXPECT_EQ(ByName("ContextGroup", QStringLiteral("Среды")), nullptr);
    EXPECT_FALSE(drawn.contains(QStringLiteral("Среды"))) << drawn.join('|').toStdString();
    dialogs.Clear();
    make(true, QStringLiteral("Среды"));
    EXPECT_NE(ByName("ContextGroup", QStringLiteral("Среды")), nullptr);
    EXPECT_TRUE(drawn.contains(QStringLiteral("Среды"))) << drawn.join('|').toStdString();

    Refused([&] { make(false, QStringLiteral("Морская вода")); }, "new context");
    told(QStringLiteral("Морская вода"));
    EXPECT_EQ(ByName("Context", QStringLiteral("Морская вода")), nullptr);
    EXPECT_FALSE(drawn.contains(QStringLiteral("Морская вода"))) << drawn.join('|').toStdString();
    dialogs.Clear();
    make(false, QStringLiteral("Морская вода"));
    EXPECT_NE(ByName("Context", QStringLiteral("Морская вода")), nullptr);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// The property manager ("Свойства..."), kept between calls: a property definition's wizard in edit
// mode (F4, the name added to), then the manager's OK, refused, then again.
TEST_F(RefusedSaveTest, ThePropertyDefinitionsWizardRefusedThenSaved) {
    osys::Object* definition = nullptr;
    for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
        if (!d->GetName().isEmpty() && PartOf(d)) {
            definition = d;
            break;
        }
    ASSERT_NE(definition, nullptr);
    const QString name = static_cast<TPropDef*>(definition)->GetName();
    const auto run = [&](bool insert, const QString& typed) {
        A("ActionPropDefManager")->trigger();
        TfrmPropDefManager* manager = ExistingPropDefManager();
        ASSERT_NE(manager, nullptr);
        manager->LocatePropDef(definition);
        manager->UpdateActions();
        QAction* command = insert ? manager->ActionNewPropDef : manager->ActionUpdate;
        ASSERT_TRUE(command->isEnabled());
        bool shown = false;
        testsupport::WhenWizardShown([&](TkxWizardForm* w) { TypeNameAndFinish(w, typed); }, &shown);
        command->trigger();
        EXPECT_TRUE(shown);
        osys::displayAll();
        // The manager keeps one block over its visit: its OK saves it.
        manager->btnOK->click();
        osys::displayAll();
    };
    Refused([&] { run(false, QStringLiteral(" (2)")); }, "property's rename");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ByName("PropDef", name + QStringLiteral(" (2)")), nullptr);
    EXPECT_EQ(static_cast<TPropDef*>(definition)->GetName(), name);

    dialogs.Clear();
    run(false, QStringLiteral(" (2)"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(static_cast<TPropDef*>(definition)->GetName(), name + QStringLiteral(" (2)"));
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// The property manager's "Новое свойство..." (Ins) on a group of its common tab, the wizard driven as the
// user drives it, then the manager's OK, which saves its visit. Refused: the program lives and tells, the
// file is as it was, the definition is neither in memory nor in the manager's tree at its next opening;
// then the same saves.
TEST_F(RefusedSaveTest, ANewPropertyDefinitionsWizardRefusedThenSaved) {
    TPropDefGroup* group = CommonPropDefGroup();
    ASSERT_NE(group, nullptr);
    const QString name = QStringLiteral("Стойкость к истиранию");
    ASSERT_EQ(ByName("PropDef", name), nullptr);
    const auto run = [&] {
        TfrmPropDefManager* manager = OpenPropDefManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NO_FATAL_FAILURE(NewTextProperty(manager, group, name));
        // The manager keeps one block over its visit: its OK saves it.
        manager->btnOK->click();
        osys::displayAll();
        EXPECT_FALSE(manager->isVisible());
    };
    Refused(run, "new property definition");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ByName("PropDef", name), nullptr);
    EXPECT_EQ(Count("PROPDEF", name), 0);
    EXPECT_FALSE(RowsAtNextOpening(group).contains(name));

    dialogs.Clear();
    run();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    osys::Object* made = ByName("PropDef", name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<TPropDef*>(made)->GetPropType(), 2);
    EXPECT_EQ(PartOf(made), group);
    EXPECT_EQ(Count("PROPDEF", name), 1);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_TRUE(RowsAtNextOpening(group).contains(name));
}

// A group the property manager's "Новая группа..." just made holds nothing: its row offers no expand arrow
// (the tree asks its model whether the row has children), while the group it was made in still does.
TEST_F(RefusedSaveTest, ANewPropertyGroupsRowHasNoExpandArrow) {
    TPropDefGroup* parent = CommonPropDefGroup();
    ASSERT_NE(parent, nullptr);
    TfrmPropDefManager* manager = OpenPropDefManager();
    ASSERT_NE(manager, nullptr);
    const QString name = QStringLiteral("Пустая группа свойств");
    ASSERT_NO_FATAL_FAILURE(NewPropertyGroup(manager, parent, name));
    osys::Object* group = ByName("PropDefGroup", name);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isNew()) << "the visit's block keeps it unsaved";
    ASSERT_EQ(manager->CurrentElement(), group);
    QTreeView* tree = manager->ActiveFrame()->btv;
    const QModelIndex row = tree->currentIndex();
    ASSERT_TRUE(row.isValid());
    // The indentation left of the row as drawn: the arrow's place.
    const auto branch = [&] {
        osys::displayAll();
        const QRect cell = tree->visualRect(row);
        return tree->viewport()->grab(QRect(0, cell.top(), cell.left(), cell.height())).toImage();
    };
    const QImage drawn = branch();
    EXPECT_FALSE(tree->model()->hasChildren(row)) << "the model offers children of nothing";
    EXPECT_TRUE(tree->model()->hasChildren(row.parent()));
    // Laid out anew, the view asks the model again: the row drawn as it was, with no arrow.
    tree->doItemsLayout();
    EXPECT_EQ(branch(), drawn) << "an arrow over nothing";
    dialogs.Answer(mrYes);
    manager->btnExit->click();
    osys::displayAll();
}

// The property manager the catalogue window keeps between calls, its description shown: a visit makes a
// new group (Ctrl+Ins) and a new property in it (Ins), copies that property (Ctrl+C) and pastes it into
// the group above (Ctrl+V), then ends. What its wizards made joins the visit's block with the pasted
// copy: OK writes it all, "Отмена" and "Да" drop it all. The OK is tried as it goes and with its save
// refused (everything taken back and said). Afterwards
// memory holds what the file holds, the manager's next opening draws it, and its next commands run on it
// (Ins, F4, the clipboard still holding the property): under the sanitizer build no freed object reaches
// a view.
TEST_F(RefusedSaveTest, TheKeptPropertyManagerLetsGoOfWhatItsEndDropped) {
    TPropDefGroup* parent = CommonPropDefGroup();
    ASSERT_NE(parent, nullptr);
    struct Case {
        const char* what;
        bool ok;      // ended by OK, else by "Отмена" and "Да"
        bool refused; // its save refused
    };
    const Case cases[] = {
        {"OK, refused", true, true},
        {"Отмена", false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString groupName = QStringLiteral("Группа свойств %1").arg(++round);
        const QString propertyName = QStringLiteral("Свойство %1").arg(round);
        QStringList drawn, drawnAbove;
        const auto visit = [&] {
            TfrmPropDefManager* manager = OpenPropDefManager();
            ASSERT_NE(manager, nullptr);
            if (!manager->ActionViewDescription->isChecked())
                manager->ActionViewDescription->trigger();
            ASSERT_NO_FATAL_FAILURE(NewPropertyGroup(manager, parent, groupName));
            osys::Object* group = ByName("PropDefGroup", groupName);
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(manager->CurrentElement(), group) << "the new group located";
            ASSERT_NO_FATAL_FAILURE(NewTextProperty(manager, group, propertyName));
            osys::Object* property = ByName("PropDef", propertyName);
            ASSERT_NE(property, nullptr);
            ASSERT_EQ(manager->CurrentElement(), property) << "the new property located";
            manager->UpdateActions();
            ASSERT_TRUE(manager->ActionCopy->isEnabled());
            manager->ActionCopy->trigger();
            manager->LocatePropDef(parent);
            manager->UpdateActions();
            ASSERT_TRUE(manager->ActionPaste->isEnabled());
            manager->ActionPaste->trigger();
            osys::displayAll();
            drawn = RowsUnder(manager, group);
            drawnAbove = RowsUnder(manager, parent);
            dialogs.Answer(mrYes);
            (c.ok ? manager->btnOK : manager->btnExit)->click();
            osys::displayAll();
            EXPECT_FALSE(manager->isVisible());
        };
        dialogs.Clear();
        const QByteArray before = FileDigest();
        if (c.refused)
            Refused(visit, c.what);
        else
            visit();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(FileDigest(), before) << "the file changed";
        EXPECT_EQ(dialogs.MessageTexts().contains(QStringLiteral("Отказываетесь от внесенных изменений?")),
                  !c.ok)
            << "the question of the paste it drops: " << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(drawn, QStringList{propertyName}) << "the visit's tree";
        EXPECT_TRUE(drawnAbove.contains(groupName) && drawnAbove.contains(propertyName))
            << drawnAbove.join('|').toStdString();
        osys::Object* group = ByName("PropDefGroup", groupName);
        osys::Object* property = ByName("PropDef", propertyName);
        const bool kept = c.ok && !c.refused;
        EXPECT_EQ(group != nullptr, kept);
        EXPECT_EQ(Count("ABSTREENODE", groupName), kept ? 1 : 0);
        EXPECT_EQ(property != nullptr, kept);
        if (property)
            EXPECT_EQ(PartOf(property), group) << "the copy above was dropped, the property kept";
        EXPECT_EQ(Count("PROPDEF", propertyName), kept ? 1 : 0);
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
        EXPECT_EQ(space->UndoManager()->Level(), 0);

        // The next opening draws what the file holds; its next commands run on it.
        dialogs.Clear();
        TfrmPropDefManager* manager = OpenPropDefManager();
        ASSERT_NE(manager, nullptr);
        const QStringList above = RowsUnder(manager, parent);
        EXPECT_EQ(above.contains(groupName), kept) << above.join('|').toStdString();
        EXPECT_FALSE(above.contains(propertyName)) << above.join('|').toStdString();
        if (group)
            EXPECT_EQ(RowsUnder(manager, group), QStringList{propertyName});
        manager->LocatePropDef(parent);
        manager->UpdateActions();
        EXPECT_EQ(manager->ActionPaste->isEnabled(), kept)
            << "the clipboard holds the property only when kept";
        osys::Object* row = property;
        if (!row)
            for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
                if (PartOf(d) == parent)
                    row = d;
        for (QAction* command : {manager->ActionNewPropDef, manager->ActionUpdate}) {
            SCOPED_TRACE(command->text().toStdString());
            manager->LocatePropDef(command == manager->ActionUpdate ? row : (group ? group : parent));
            manager->UpdateActions();
            ASSERT_TRUE(command->isEnabled());
            bool shown = false;
            testsupport::WhenWizardShown([](TkxWizardForm* w) { w->Wizard()->Cancel(); }, &shown);
            command->trigger();
            osys::displayAll();
            EXPECT_TRUE(shown);
        }
        manager->btnExit->click();
        osys::displayAll();
        EXPECT_FALSE(manager->isVisible());
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    }
}

// A window's Cancel leaves the file as it was before the window opened, also where a picker opened from it
// made a new object through that object's own wizard (the picker's "new" commands, which once closed the
// object into the base block that the window's Cancel then wrote); the window's OK writes the object. The
// sortament wizard of a sortament (F4) with its three pickers, and the property manager's visit. The file
// is read: its bytes after a Cancel, the new row after an OK.
TEST_F(RefusedSaveTest, AWindowsCancelLeavesTheFileAsBeforeWhatItsPickersMade) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(round, nullptr);
    TPropDef* size = nullptr;
    for (TSortamentPropDef* d : round->GetSortamentPropDef())
        if (!size)
            size = d->GetPropDef();
    ASSERT_NE(size, nullptr);
    osys::Object* steels = ByName("MaterialGroup", QStringLiteral("Стали"));
    ASSERT_NE(steels, nullptr);
    TPropDefGroup* propertyGroup = CommonPropDefGroup();
    ASSERT_NE(propertyGroup, nullptr);

    using InWizard = std::function<void(TfrmSortamentWizard*, TkxWizardForm*, const QString&)>;
    // In a picker: its "new" command (at the element the picker shows current), the wizard it opens
    // named and finished, the picker closed without a choice.
    const auto newInPicker = [this](QDialog* picker, QAction* command, bool group, const QString& name) {
        ASSERT_TRUE(command->isEnabled()) << command->text().toStdString();
        bool made = false;
        if (group)
            WhenGroupWizardNamed(name, &made);
        else
            testsupport::WhenWizardShown([&](TkxWizardForm* w) { TypeNameAndFinish(w, name); }, &made);
        command->trigger();
        osys::displayAll();
        EXPECT_TRUE(made) << command->text().toStdString();
        picker->reject();
    };
    const auto inMaterialPicker = [&](TfrmVodudoruDelect* p, bool group, const QString& name) {
        const TBoldTreeNode node = p->btv->LocateObject(steels, false);
        ASSERT_TRUE(node) << "no node of the group";
        p->btv->setCurrentIndex(node.Index());
        p->UpdateActions();
        newInPicker(p, group ? p->ActionNewGroup : p->ActionNewMaterial, group, name);
    };
    struct Row {
        const char* what;
        const char* table; // the new object's row, by its name
        InWizard inWizard; // none: the property manager's visit
    };
    const Row rows[] = {
        {"the standard's picker, a new standard", "GOST",
         [&](TfrmSortamentWizard* f, TkxWizardForm*, const QString& name) {
             bool shown = false;
             WhenModalOf<TfrmDocumSelect>(
                 [&](TfrmDocumSelect* p) {
                     ASSERT_TRUE(p->Locate(round->GetGost_SORT()));
                     p->UpdateActions();
                     newInPicker(p, p->ActionNewDocument, false, name);
                 },
                 &shown);
             f->btnSelectDocument->click();
             EXPECT_TRUE(shown);
         }},
        {"the defining sizes' picker, a new property", "PROPDEF",
         [&](TfrmSortamentWizard* f, TkxWizardForm* w, const QString& name) {
             w->ActionNext->trigger();
             w->ActionNext->trigger();
             bool shown = false, made = false;
             WhenModalOf<TfrmSortamentPropDefSelect>(
                 [&](TfrmSortamentPropDefSelect* p) {
                     ASSERT_TRUE(p->Locate(size));
                     ASSERT_TRUE(p->ActionNewPropDef->isEnabled());
                     WhenTextPropertyWizard(name, &made);
                     p->ActionNewPropDef->trigger();
                     osys::displayAll();
                     p->reject();
                 },
                 &shown);
             f->btnInsertSortamentPropDef->click();
             EXPECT_TRUE(shown);
             EXPECT_TRUE(made);
         }},
        {"the material picker, a new material", "MATERIAL",
         [&](TfrmSortamentWizard* f, TkxWizardForm* w, const QString& name) {
             for (int i = 0; i < 3; ++i)
                 w->ActionNext->trigger();
             bool shown = false;
             WhenModalOf<TfrmVodudoruDelect>([&](TfrmVodudoruDelect* p) { inMaterialPicker(p, false, name); },
                                             &shown);
             f->ActionInsertSortamentMaterial->trigger();
             EXPECT_TRUE(shown);
         }},
        {"the material picker, a new group", "ABSTREENODE",
         [&](TfrmSortamentWizard* f, TkxWizardForm* w, const QString& name) {
             for (int i = 0; i < 3; ++i)
                 w->ActionNext->trigger();
             bool shown = false;
             WhenModalOf<TfrmVodudoruDelect>([&](TfrmVodudoruDelect* p) { inMaterialPicker(p, true, name); },
                                             &shown);
             f->ActionInsertSortamentMaterial->trigger();
             EXPECT_TRUE(shown);
         }},
        {"the property manager's visit, a new group", "ABSTREENODE", nullptr},
    };
    int round_ = 0;
    for (const Row& row : rows)
        for (bool ok : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (ok ? ", OK" : ", Отмена"));
            const QString name = QStringLiteral("Новый объект %1").arg(++round_);
            dialogs.Clear();
            dialogs.Answer(mrYes);
            const QByteArray before = FileDigest();
            if (row.inWizard) {
                ASSERT_NO_FATAL_FAILURE(ShowInTree(round));
                bool shown = false;
                testsupport::WhenWizardOf<TfrmSortamentWizard>(
                    [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
                        row.inWizard(f, w, name);
                        if (HasFatalFailure())
                            return;
                        if (ok)
                            w->ActionOK->trigger();
                        else
                            w->Wizard()->Cancel();
                        EXPECT_NE(QApplication::activeModalWidget(), w) << "the wizard did not close";
                    },
                    &shown);
                RunEnabled("ActionUpdate");
                EXPECT_TRUE(shown);
            } else {
                TfrmPropDefManager* manager = OpenPropDefManager();
                ASSERT_NE(manager, nullptr);
                ASSERT_NO_FATAL_FAILURE(NewPropertyGroup(manager, propertyGroup, name));
                (ok ? manager->btnOK : manager->btnExit)->click();
                EXPECT_FALSE(manager->isVisible());
            }
            osys::displayAll();
            if (HasFatalFailure())
                return;
            EXPECT_EQ(space->UndoManager()->Level(), 0);
            EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
            if (ok) {
                EXPECT_EQ(Count(row.table, name), 1) << "not written by the window's OK";
            } else {
                EXPECT_EQ(Count(row.table, name), 0) << "written by the window's Cancel";
                EXPECT_EQ(FileDigest(), before) << "the file changed";
            }
        }
}

// The property manager's visit in edit mode holds one undo block while it shows. A material renamed in
// the catalogue window meanwhile (F4 on its row, the wizard's OK) would join that block: unsaved at its own
// OK, asked about by the manager's "Отмена" as if it were the manager's, and dropped by "Да" (or taken
// back by a refusal at the manager's end). So the visit is modal: the catalogue window takes no input
// until the manager is closed, and a rename made then is saved at once.
TEST_F(RefusedSaveTest, ThePropertyManagersVisitNeverTakesAnotherWindowsEdit) {
    auto* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowInTree(steel20));
    TfrmPropDefManager* manager = OpenPropDefManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(space->UndoManager()->Level(), 1) << "the visit's block";
    EXPECT_EQ(QApplication::activeModalWidget(), manager) << "the catalogue window still takes input";
    // The user clicks into the catalogue window and presses F4 on the material's row: the key comes through
    // the window system, which keeps it from a window under a modal one.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    auto done = std::make_shared<bool>(false);
    bool opened = false;
    testsupport::WhenModalWindow(
        [](QDialog* d) { return testsupport::WizardSettled(qobject_cast<TkxWizardForm*>(d)); },
        [](QDialog* d) { static_cast<TkxWizardForm*>(d)->Wizard()->Cancel(); }, &opened, done);
    QTest::keyClick(form->windowHandle(), Qt::Key_F4);
    QCoreApplication::processEvents();
    *done = true;
    EXPECT_FALSE(opened) << "the catalogue window took F4 while the manager's visit was open";
    dialogs.Clear();
    dialogs.Answer(mrYes);
    manager->btnExit->click();
    EXPECT_FALSE(manager->isVisible());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << "a visit that changed nothing asks nothing";
    RunWizard(steel20, "ActionUpdate", QStringLiteral("А"));
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20А")), 1) << "saved at the wizard's OK";

    // Viewing only (the catalogue window out of edit mode): no block, and the window stays usable.
    form->SetEditMode(false);
    form->UpdateCommands();
    manager = OpenPropDefManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(space->UndoManager()->Level(), 0);
    EXPECT_FALSE(manager->isModal());
    manager->btnExit->click();
}

// The suppliers tool ("Производители/поставщики"), in its edit mode: a new group's wizard (Ctrl+Ins),
// then a new supplier's (Ins) in the tree's first group, each refused at its end, then again.
TEST_F(RefusedSaveTest, TheSuppliersWizardRefusedThenSaved) {
    const QString made = QStringLiteral("Новый поставщик");
    const QString inGroup = QStringLiteral("Новая группа поставщиков");
    // The demo has no supplier groups: a group first (the group wizard of the window), then a supplier
    // in it.
    bool group = false;
    const auto run = [&] {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionSuppliers"), [&](QWidget* window) {
            auto* tool = qobject_cast<TfrmSuppliers*>(window);
            if (!tool)
                tool = window->findChild<TfrmSuppliers*>();
            ASSERT_NE(tool, nullptr) << window->metaObject()->className();
            if (!tool->ActionEditMode->isChecked())
                tool->ActionEditMode->trigger();
            ASSERT_TRUE(tool->EditMode());
            QAbstractItemModel* m = tool->Tree->model();
            tool->Tree->setFocus();
            if (group) {
                ASSERT_GT(m->rowCount(), 0) << "no group to make the supplier in";
                tool->Tree->setCurrentIndex(m->index(0, 0));
            }
            QCoreApplication::processEvents();
            osys::displayAll();
            tool->UpdateActions();
            QAction* command = group ? tool->ActionAddSupplier : tool->ActionAddSupplierGroup;
            ASSERT_TRUE(command->isEnabled()) << command->objectName().toStdString();
            bool shown = false;
            testsupport::WhenWizardShown(
                [&](TkxWizardForm* w) {
                    QWidget* field = NameField(w);
                    ASSERT_NE(field, nullptr);
                    field->setFocus();
                    TypeText(field, group ? made : inGroup);
                    testsupport::FinishWizard(w, 8);
                    EXPECT_NE(QApplication::activeModalWidget(), w)
                        << "the wizard did not finish: " << dialogs.MessageTexts().join('|').toStdString()
                        << " at "
                        << (QApplication::focusWidget()
                                ? QApplication::focusWidget()->objectName().toStdString()
                                : "")
                        << " next " << w->ActionNext->isEnabled();
                },
                &shown);
            command->trigger();
            EXPECT_TRUE(shown);
        }));
    };
    Refused(run, "new supplier group");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ByName("SupplierGroup", inGroup), nullptr);
    dialogs.Clear();
    run();
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_NE(ByName("SupplierGroup", inGroup), nullptr);
    group = true;
    Refused(run, "new supplier");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ByName("Supplier", made), nullptr);
    dialogs.Clear();
    run();
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_NE(ByName("Supplier", made), nullptr);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// "Назначение категорий объектам..." on a material: a category assigned and OK, the save refused, then
// again.
TEST_F(RefusedSaveTest, TheCategoryAssignmentsOkRefusedThenSaved) {
    osys::ObjectSpace& system = *space->GetSystem();
    // A category to assign (the demo has the groups alone): made and saved first.
    TAdmCategory* category = nullptr;
    for (TAdmCategory* c : extentOf<TAdmCategory>(system))
        category = c;
    if (!category) {
        std::vector<TAdmCategoryGroup*> groups = extentOf<TAdmCategoryGroup>(system);
        ASSERT_FALSE(groups.empty());
        category = static_cast<TAdmCategory*>(system.create(QString::fromUtf8(TAdmCategory::ClassName)));
        category->SetName(QStringLiteral("Поставляемые"));
        category->SetPartOf(groups.front());
        space->UndoManager()->SaveChanges(usNoWaitForm);
    }
    ASSERT_TRUE(system.dirtyObjects().empty());
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    ASSERT_FALSE(HasAdmCategory(steel, category));
    const auto assign = [&] {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
        bool shown = false, assigned = false;
        WhenModalOf<TfrmAdminCategoryAssign>(
            [&](TfrmAdminCategoryAssign* w) {
                std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
                    if (assigned)
                        return;
                    w->Categories->setCurrentItem(item);
                    w->UpdateActions();
                    if (w->SelectedCategory() == category && w->ActionAssignCategory->isEnabled()) {
                        w->ActionAssignCategory->trigger();
                        assigned = true;
                        return;
                    }
                    // Assigning fills the tree anew: once done, no item read before is touched again.
                    for (int i = 0; !assigned && i < item->childCount(); ++i)
                        visit(item->child(i));
                };
                for (int i = 0; !assigned && i < w->Categories->topLevelItemCount(); ++i)
                    visit(w->Categories->topLevelItem(i));
                w->btnOK->click();
            },
            &shown);
        RunEnabled("ActionCategoriesManager");
        EXPECT_TRUE(shown);
        EXPECT_TRUE(assigned);
    };
    Refused(assign, "category assignment");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(HasAdmCategory(steel, category));
    dialogs.Clear();
    assign();
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(HasAdmCategory(steel, category));
    EXPECT_TRUE(system.dirtyObjects().empty());
}

// The category manager ("Категории объектов..."), kept between calls as the coating kinds window is: a
// new group, then "Отмена" and "Да" drop it; the tool's next command (the window again, its rebuild)
// never reads the freed group, and its tree shows the file.
TEST_F(RefusedSaveTest, TheKeptCategoryManagerLetsGoOfWhatItsCancelDropped) {
    const QString name = QStringLiteral("Отменённая группа");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CategoryGroupInManager(name, [&](TfrmAdminCategoryAll* w) {
            osys::displayAll();
            dialogs.Answer(mrYes);
            w->btnCancel->click();
            EXPECT_FALSE(w->isVisible());
        });
        osys::displayAll();
        EXPECT_EQ(ByName("AdmCategoryGroup", name), nullptr);
        EXPECT_EQ(space->UndoManager()->Level(), 0);
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    }
    // The window once more, its tree as the file holds it.
    QStringList rows;
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmAdminCategoryAll*>(d);
            for (QTreeWidgetItemIterator it(w->Tree); *it; ++it)
                rows << (*it)->text(0);
            w->btnCancel->click();
        },
        &shown);
    RunEnabled("ActionAdminCategoryAll");
    EXPECT_TRUE(shown);
    EXPECT_FALSE(rows.contains(name)) << rows.join('|').toStdString();
}

// The instance pane's "Добавить" beside an instance shown in the catalogue (its pair and typo-size
// focused): a new instance's wizard confirmed as it opens, the save refused, then again.
TEST_F(RefusedSaveTest, TheInstanceWizardInInsertModeRefusedThenSaved) {
    TSortamentEx* shownBeside = nullptr;
    osys::Object* freeRow = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstanceBesideAFreeRow(shownBeside, freeRow));
    const auto count = [&] { return extentOf<TSortamentEx>(*space->GetSystem()).size(); };
    const size_t before = count();
    Refused([&] { InsertInstance(shownBeside, freeRow); }, "new instance");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(count(), before);
    dialogs.Clear();
    InsertInstance(shownBeside, freeRow);
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(count(), before + 1);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "left for a later save";
}

// The instance pane's "Добавить" (Ins, the wizard to its end) and "Изменить" (F4, a code typed, OK) make the
// instance's material applicable ("Применяемость") with the wizard's own save: refused, neither the instance
// (its code) nor the applicability is in the file or in memory and the user is told once; saved, the file
// holds both at once and nothing is left for a later save, which a refusal would lose.
TEST_F(RefusedSaveTest, TheInstancePaneMarksTheMaterialApplicableWithTheWizardsSave) {
    TSortamentEx* beside = nullptr;
    osys::Object* freeRow = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstanceBesideAFreeRow(beside, freeRow));
    TSortamentMaterial* pair = beside->GetSortamentMaterial();
    TMaterial* material = pair->GetMaterial();
    ASSERT_NE(material, nullptr);
    const qint32 besideId = beside->id();
    const auto storedAbility = [&] {
        return Stored(QStringLiteral("SELECT ABILITY FROM MATERIAL WHERE BOLD_ID = %1").arg(material->id()));
    };
    const auto onFreeRow = [&] {
        int n = 0;
        for (TSortamentEx* e : pair->GetSortamentEx())
            n += !e->isDeleted() && e->GetTypoSizeValue() == freeRow;
        return QString::number(n);
    };
    const QString code = QStringLiteral("ЭК-151");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<QString()> inMemory, inFile; // what the act changes of the instance
        const char* after;
    };
    const Case cases[] = {
        {"new instance (Ins)", [&] { InsertInstance(beside, freeRow); }, onFreeRow,
         [&] {
             return Stored(QStringLiteral("SELECT COUNT(*) FROM SORTAMENTEX WHERE SORTAMENTMATERIAL = %1 AND "
                                          "TYPOSIZEVALUE = %2")
                               .arg(pair->id())
                               .arg(freeRow->id()));
         },
         "1"},
        {"instance edited (F4)", [&] { EditInstanceCode(beside, code); }, [&] { return beside->GetCode(); },
         [&] {
             return Stored(QStringLiteral("SELECT CODE FROM SORTAMENTEX WHERE BOLD_ID = %1").arg(besideId));
         },
         "ЭК-151"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The material not applicable, as the file holds it.
        material->SetAbility(0);
        space->UndoManager()->SaveChanges(usNoWaitForm);
        ASSERT_EQ(storedAbility(), QStringLiteral("0"));
        const QString before = c.inMemory();
        ASSERT_EQ(c.inFile(), before);

        Refused(c.act, c.what);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(material->GetAbility(), 0);
        EXPECT_EQ(storedAbility(), QStringLiteral("0"));
        EXPECT_EQ(c.inMemory(), before);
        EXPECT_EQ(c.inFile(), before);

        dialogs.Clear();
        c.act();
        osys::displayAll();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        for (osys::Object* o : space->GetSystem()->dirtyObjects())
            ADD_FAILURE() << "left for a later save: " << o->classInfo()->name.toStdString() << " "
                          << o->id();
        const QString after = QString::fromUtf8(c.after);
        EXPECT_EQ(material->GetAbility(), 1);
        EXPECT_EQ(storedAbility(), QStringLiteral("1"));
        EXPECT_EQ(c.inMemory(), after);
        EXPECT_EQ(c.inFile(), after);
    }
}

// "Новый сортамент..." beside a sortament: the wizard's name, standard, shape and a defining size (those
// of the sortament beside) through their pickers, then "Далее" to its end, the save refused; then again, the
// typo-size table it opens after the save closed empty.
TEST_F(RefusedSaveTest, TheSortamentWizardInInsertModeRefusedThenSaved) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(round, nullptr);
    const QString made = QStringLiteral("Новый сортамент");
    const auto insert = [&] {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(round));
        bool shown = false, standardPicked = false, shapePicked = false, sizePicked = false,
             materialPicked = false;
        testsupport::WhenWizardOf<TfrmSortamentWizard>(
            [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
                f->edName->lineEdit()->setFocus();
                TypeText(f->edName->lineEdit(), made);
                testsupport::WhenPickerOf<TfrmDocumSelect>(round->GetGost_SORT(), &standardPicked);
                f->btnSelectDocument->click();
                testsupport::WhenPickerOf<TfrmShapeSelect>(round->GetShape(), &shapePicked);
                f->btnSelectShape->click();
                w->ActionNext->trigger();
                w->ActionNext->trigger();
                // The defining size: the first of the sortament beside.
                TPropDef* size = nullptr;
                for (TSortamentPropDef* d : round->GetSortamentPropDef())
                    if (!size)
                        size = d->GetPropDef();
                ASSERT_NE(size, nullptr);
                testsupport::WhenPickerOf<TfrmSortamentPropDefSelect>(size, &sizePicked);
                f->btnInsertSortamentPropDef->click();
                w->ActionNext->trigger();
                // The material with its technical conditions: the first pair of the sortament beside.
                TSortamentMaterial* pair = nullptr;
                for (TSortamentMaterial* p : round->GetSortamentMaterial())
                    if (!pair)
                        pair = p;
                ASSERT_NE(pair, nullptr);
                WhenObjectPicked(pair->GetMaterial(), &materialPicked, [pair](TfrmVodudoruDelect* p) {
                    if (pair->GetGost_TU()) {
                        testsupport::WhenPickerOf<TfrmDocumSelect>(pair->GetGost_TU());
                        p->btnDocum->click();
                    }
                });
                f->ActionInsertSortamentMaterial->trigger();
                testsupport::FinishWizard(w, 8);
                EXPECT_NE(QApplication::activeModalWidget(), w)
                    << "the wizard did not finish: " << dialogs.MessageTexts().join('|').toStdString()
                    << " next " << w->ActionNext->isEnabled();
            },
            &shown);
        // The typo-size table a saved sortament opens with: closed as it opens.
        WhenModalOf<TfrmSortamentTypoSizes>([](TfrmSortamentTypoSizes* t) { t->reject(); });
        RunEnabled("ActionNewTreeLeaf");
        EXPECT_TRUE(shown);
        EXPECT_TRUE(standardPicked);
        EXPECT_TRUE(shapePicked);
        EXPECT_TRUE(sizePicked);
        EXPECT_TRUE(materialPicked);
    };
    Refused(insert, "new sortament");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ByName("Sortament", made), nullptr);
    EXPECT_EQ(Count("SORTAMENT", made), 0);
    dialogs.Clear();
    insert();
    osys::displayAll();
    EXPECT_NE(ByName("Sortament", made), nullptr);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// The codifier's setup ("Кодификатор" › "Настройка кодификатора..."), one block over its visit: a new
// attribute, a table of it, a template and its item (the typo-size code) through their wizards, then
// OK, the save refused; then again.
TEST_F(RefusedSaveTest, TheCodifierSetupsWizardsRefusedThenSaved) {
    const QString templateName = QStringLiteral("Шаблон кода");
    const QString attributeName = QStringLiteral("Атрибут кода");
    const QString tableName = QStringLiteral("Таблица кода");
    const auto showGrid = [](TfrmCodificationSetup* s, TfrmCodificationSetup::TGrid grid) {
        for (int i = 0; i < s->pcPages->count(); ++i)
            if (s->pcPages->widget(i)->isAncestorOf(s->Grid(grid)))
                s->pcPages->setCurrentIndex(i);
        QWidget* area = s->Grid(grid)->viewport();
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 3, area->height() - 3));
        QCoreApplication::processEvents();
    };
    const auto setUp = [&] {
        bool shown = false, setupShown = false;
        WhenModalOf<TfrmCodification>(
            [&](TfrmCodification* w) {
                WhenModalOf<TfrmCodificationSetup>(
                    [&](TfrmCodificationSetup* s) {
                        // An attribute (its topic as the wizard offers it), then a table of it.
                        const auto named = [&](QAction* command, const QString& name,
                                               const std::function<void(TkxWizardForm*)>& more) {
                            bool wizardShown = false;
                            testsupport::WhenWizardShown(
                                [&](TkxWizardForm* wizard) {
                                    auto* edit = wizard->findChild<QLineEdit*>(QStringLiteral("edName"));
                                    ASSERT_NE(edit, nullptr);
                                    RetypeText(edit, name);
                                    if (more)
                                        more(wizard);
                                    testsupport::FinishWizard(wizard, 8);
                                    EXPECT_NE(QApplication::activeModalWidget(), wizard)
                                        << "the wizard did not finish: "
                                        << dialogs.MessageTexts().join('|').toStdString() << " next "
                                        << wizard->ActionNext->isEnabled();
                                },
                                &wizardShown);
                            ASSERT_TRUE(command->isEnabled()) << command->objectName().toStdString();
                            command->trigger();
                            ASSERT_TRUE(wizardShown);
                        };
                        showGrid(s, TfrmCodificationSetup::gAttributes);
                        ASSERT_NO_FATAL_FAILURE(
                            named(s->ActionNewAttribute, attributeName, [](TkxWizardForm* wizard) {
                                // The first topic the list offers.
                                auto* topic = wizard->findChild<QComboBox*>(QStringLiteral("cbTopic"));
                                ASSERT_NE(topic, nullptr);
                                for (int i = 0; i < topic->count() && topic->currentText().isEmpty(); ++i)
                                    topic->setCurrentIndex(i);
                            }));
                        ASSERT_NE(Named<TCodificationAttribute>(attributeName), nullptr);
                        showGrid(s, TfrmCodificationSetup::gTables);
                        ASSERT_NO_FATAL_FAILURE(
                            named(s->ActionNewTable, tableName, [&](TkxWizardForm* wizard) {
                                auto* attribute =
                                    wizard->findChild<QComboBox*>(QStringLiteral("cbAttribute"));
                                ASSERT_NE(attribute, nullptr);
                                ASSERT_GT(attribute->count(), 0) << "no attribute offered";
                                const int at = attribute->findText(attributeName, Qt::MatchContains);
                                attribute->setCurrentIndex(at >= 0 ? at : 0);
                            }));
                        ASSERT_NE(Named<TCodificationTable>(tableName), nullptr);
                        showGrid(s, TfrmCodificationSetup::gTemplates);
                        bool templateShown = false, itemShown = false;
                        testsupport::WhenWizardShown(
                            [&](TkxWizardForm* wizard) {
                                auto* edit = wizard->findChild<QLineEdit*>(QStringLiteral("edName"));
                                ASSERT_NE(edit, nullptr);
                                RetypeText(edit, templateName);
                                testsupport::FinishWizard(wizard);
                            },
                            &templateShown);
                        ASSERT_TRUE(s->ActionNewTemplate->isEnabled());
                        s->ActionNewTemplate->trigger();
                        ASSERT_TRUE(templateShown);
                        auto* made = Named<TCodificationTemplate>(templateName);
                        ASSERT_NE(made, nullptr) << "no template made";
                        s->Focus(TfrmCodificationSetup::gTemplates, made);
                        showGrid(s, TfrmCodificationSetup::gItems);
                        testsupport::WhenWizardShown(
                            [&](TkxWizardForm* wizard) {
                                auto* typoSize =
                                    wizard->findChild<QRadioButton*>(QStringLiteral("rbTypoSize"));
                                ASSERT_TRUE(typoSize && typoSize->isEnabled());
                                typoSize->click();
                                testsupport::FinishWizard(wizard);
                            },
                            &itemShown);
                        ASSERT_TRUE(s->ActionNewTemplateItem->isEnabled());
                        s->ActionNewTemplateItem->trigger();
                        ASSERT_TRUE(itemShown);
                        EXPECT_EQ(made->GetItems().Count(), 1);
                        QTest::mouseClick(s->btnOK, Qt::LeftButton);
                    },
                    &setupShown);
                w->ActionSetup->trigger();
                w->ActionExit->trigger();
            },
            &shown);
        RunEnabled("ActionCodificator");
        EXPECT_TRUE(shown);
        EXPECT_TRUE(setupShown);
    };
    Refused(setUp, "codifier template and item");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Named<TCodificationTemplate>(templateName), nullptr);
    EXPECT_EQ(Named<TCodificationAttribute>(attributeName), nullptr);
    EXPECT_EQ(Named<TCodificationTable>(tableName), nullptr);
    dialogs.Clear();
    setUp();
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_NE(Named<TCodificationTemplate>(templateName), nullptr);
    EXPECT_NE(Named<TCodificationAttribute>(attributeName), nullptr);
    EXPECT_NE(Named<TCodificationTable>(tableName), nullptr);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
}

// Looks at the windows while the next error message is up, as the user sees them behind it, then lets
// the message go on to the service installed before (the test's answers and records).
class WhileTold final : public IDialogService {
public:
    explicit WhileTold(std::function<void()> look)
        : look_(std::move(look)), previous_(SetDialogService(this)) {}
    ~WhileTold() override { SetDialogService(previous_); }
    WhileTold(const WhileTold&) = delete;
    WhileTold& operator=(const WhileTold&) = delete;
    bool Looked() const { return !look_; }

    int ExecuteDialog(const TDialogRec& rec) override {
        if (rec.DialogType == mtError && look_) {
            const std::function<void()> look = std::move(look_);
            look_ = nullptr;
            look();
        }
        return previous_->ExecuteDialog(rec);
    }
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override {
        return previous_->GetOpenFileName(parent, caption, directory, filter);
    }
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override {
        return previous_->GetSaveFileName(parent, caption, directory, filter);
    }
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) override {
        return previous_->GetExistingDirectory(parent, caption, directory);
    }
    void ExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                     const QString& workDir) override {
        previous_->ExecuteFile(file, parameters, verb, workDir);
    }

private:
    std::function<void()> look_;
    IDialogService* previous_;
};

// A command of a window that ends its edit with a save, as the user drives it: once with the save
// refused, once saved.
struct WindowCommand {
    const char* what;
    // What the message names as not saved (as the user knows it).
    QString names;
    std::function<void()> run;
    // After the refusal: the windows and the catalogue in memory as the file holds them.
    std::function<void()> asBefore;
    // After the same act saved.
    std::function<void()> saved;
};

class RefusedWindowCommandTest : public RefusedSaveTest {
protected:
    // The value dialog the next command opens: the property chosen when it makes a new value (none when it
    // edits one), continuous entry off, the number typed, OK.
    static void WhenValueDialog(TPropDef* chosen, const QString& number, bool* shown) {
        WhenModalOf<TfrmPropValueEditor>(
            [chosen, number](TfrmPropValueEditor* d) {
                if (chosen)
                    d->SetPropDef(chosen);
                if (d->cbContinue->isVisible() && d->cbContinue->isChecked())
                    d->cbContinue->click();
                testsupport::TypeNumberAndOK(d, number);
            },
            shown);
    }
    // The errors the user was shown since the last Clear (a question the act answered is not one).
    QStringList Errors() const {
        QStringList shown;
        for (const TDialogRequest& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Message && r.DialogType == mtError)
                shown << r.Text;
        return shown;
    }
    // Each command refused, told in the program's words naming what was not saved, nothing of it kept;
    // then the same act saved.
    void RefusedThenSaved(const std::vector<WindowCommand>& commands) {
        for (const WindowCommand& c : commands) {
            SCOPED_TRACE(c.what);
            Refused(c.run, c.what);
            if (HasFatalFailure())
                return;
            const QString told = Errors().value(0);
            EXPECT_TRUE(told.contains(QStringLiteral("Внесенные изменения отменены"))) << told.toStdString();
            EXPECT_TRUE(told.contains(c.names)) << told.toStdString();
            if (c.asBefore)
                c.asBefore();
            dialogs.Clear();
            c.run();
            osys::displayAll();
            EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
            EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "not saved";
            if (c.saved)
                c.saved();
        }
    }
    // The own value of the property with the name on the object.
    static TPropValue* OwnValue(TPropHavingObject* owner, const QString& property) {
        for (TPropValue* v : owner->GetPropValue())
            if (v->GetPropDef() && v->GetPropDef()->GetName() == property)
                return v;
        return nullptr;
    }
    TfrmProperties* PropertiesPane() {
        return dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    }
    // The object shown in its tree and the value focused in the properties pane.
    void FocusInPropertiesPane(osys::Object* object, TPropValue* value) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(object));
        form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        TfrmProperties* pane = PropertiesPane();
        ASSERT_NE(pane, nullptr);
        osys::displayAll();
        // The pane made the active zone, as a click into it does.
        form->ZonesManager()->SetActiveZone(form->ZonesManager()->PropertiesZone);
        pane->tv->LocateObject(value);
        QCoreApplication::processEvents();
        ASSERT_EQ(pane->GetFocusedPropValue(), value);
        pane->UpdateActions();
    }
    // The pane's command, as its key runs it.
    void RunInPropertiesPane(QAction* TfrmProperties::*command) {
        QAction* a = PropertiesPane()->*command;
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    // The object shown in its tree, the value focused in the properties pane, then the pane's command.
    void InPropertiesPane(osys::Object* object, TPropValue* value, QAction* TfrmProperties::*command) {
        ASSERT_NO_FATAL_FAILURE(FocusInPropertiesPane(object, value));
        RunInPropertiesPane(command);
    }
    // The composites tool in its edit mode on the composite material, the first row of its components
    // current, then the act.
    void InComposites(TMaterial* owner, const std::function<void(TfrmComposites*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionComposites"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmComposites*>(tool);
            if (!w)
                w = tool->findChild<TfrmComposites*>();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->SetCompositesEditMode(true));
            QApplication::setActiveWindow(w->window());
            w->Tree->setFocus(Qt::MouseFocusReason);
            TAbsTreeElementTreeViewManager::LocateNode(w->Tree, owner, false);
            QCoreApplication::processEvents();
            w->GridPages->setCurrentIndex(0);
            w->Page(0)->setFocus(Qt::MouseFocusReason);
            if (w->Page(0)->topLevelItemCount() > 0)
                w->Page(0)->setCurrentItem(w->Page(0)->topLevelItem(0));
            QCoreApplication::processEvents();
            w->UpdateActions();
            act(w);
            w->SetCompositesEditMode(false);
        }));
    }
    // The share editor of the owner's first component ("Изменить"), driven by the act.
    void InShareEditor(TMaterial* owner, const std::function<void(TfrmComponentEditor*)>& act) {
        bool shown = false;
        WhenModalOf<TfrmComponentEditor>(act, &shown);
        ASSERT_NO_FATAL_FAILURE(InComposites(owner, [](TfrmComposites* w) {
            ASSERT_TRUE(w->ActionEditComponent->isEnabled());
            w->ActionEditComponent->trigger();
        }));
        EXPECT_TRUE(shown);
    }
    // The material made a component of the owner through the tool, and saved.
    void MakeComponent(TMaterial* owner, TMaterial* member) {
        bool picked = false;
        WhenObjectPicked(member, &picked);
        ASSERT_NO_FATAL_FAILURE(
            InComposites(owner, [](TfrmComposites* w) { w->ActionNewComponent->trigger(); }));
        ASSERT_TRUE(picked);
        ASSERT_EQ(owner->GetCompositeMembers().Count(), 1);
        ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    }
    // The unit with the designation, in the open catalogue.
    TMeasurementUnit* Unit(const QString& designation) {
        for (TMeasurementUnit* u : extentOf<TMeasurementUnit>(*space->GetSystem()))
            if (u->GetDesignation() == designation)
                return u;
        return nullptr;
    }
    // "Нет данных" unchecked, the number typed into the share editor and the unit picked by its button (the
    // picker answers the unit, as the user's choice there), then OK.
    static void TypeShareAndOK(TfrmComponentEditor* d, const QString& number, TMeasurementUnit* unit) {
        // A new component's share is unknown until the user says otherwise.
        if (d->cbUnknown->isChecked())
            d->cbUnknown->click();
        d->edMin->clear();
        QTest::keyClicks(d->edMin, number);
        TClientServices& services = ClientServices();
        const auto picker = services.SelectMeasurementUnit;
        services.SelectMeasurementUnit = [unit](auto&&...) { return unit; };
        d->btnUnit->click();
        services.SelectMeasurementUnit = picker;
        ASSERT_TRUE(d->btnOK->isEnabled());
        d->btnOK->click();
    }
    // The first share of the owner's first component as the file holds it: value and unit.
    QString StoredShare(TMaterial* owner) {
        return Stored(
            QStringLiteral("SELECT P.VMIN || '|' || COALESCE(P.MEASUREMENTUNIT, -1) FROM COMPOSITEPART P "
                           "JOIN COMPOSITE C ON P.COMPOSITE = C.BOLD_ID WHERE C.COMPOSITEOWNERS = %1 "
                           "AND P.KIND = 0")
                .arg(owner->id()));
    }
};

// The properties pane of the catalogue window on a material, the most used place of edits: a value
// changed through the value dialog (F4, a number typed, OK) and a value deleted (Del, "Да"). The pane's
// block ends as the dialog closes or the deletion is done.
TEST_F(RefusedWindowCommandTest, ThePropertiesPanesCommands) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    TPropValue* density = OwnValue(steel, QStringLiteral("Плотность"));
    ASSERT_NE(density, nullptr);
    const QString stored = density->GetFormat();
    TPropValue* doomed = nullptr;
    for (TPropValue* v : steel->GetPropValue())
        if (v != density && v->GetPropDef())
            doomed = v;
    ASSERT_NE(doomed, nullptr);
    const QString doomedName = doomed->GetPropDef()->GetName();
    const qint64 doomedId = doomed->id();

    const auto change = [&] {
        bool shown = false;
        std::unique_ptr<WhileTold> whileTold;
        WhenModalOf<TfrmPropValueEditor>(
            [&](TfrmPropValueEditor* d) {
                auto* numeric = dynamic_cast<TfrmNumericPropValueEditor*>(d->Editor());
                ASSERT_NE(numeric, nullptr);
                const QString unit = numeric->MUnitComboBox->currentText();
                EXPECT_FALSE(unit.isEmpty());
                // The save comes as the dialog closes: behind the message of a refusal the dialog
                // still shows what the user entered.
                whileTold = std::make_unique<WhileTold>([d, numeric, unit] {
                    EXPECT_TRUE(d->isVisible());
                    EXPECT_EQ(numeric->MUnitComboBox->currentText(), unit) << "the unit box went blank";
                    EXPECT_EQ(numeric->edNumberSimple->text(), QStringLiteral("7,9"));
                });
                testsupport::TypeNumberAndOK(d, QStringLiteral("7,9"));
            },
            &shown);
        ASSERT_NO_FATAL_FAILURE(InPropertiesPane(steel, density, &TfrmProperties::ActionUpdate));
        whileTold.reset();
        EXPECT_TRUE(shown);
    };
    const auto remove = [&] {
        dialogs.Answer(mrYes);
        ASSERT_NO_FATAL_FAILURE(InPropertiesPane(steel, doomed, &TfrmProperties::ActionDelete));
    };
    const auto valueOfDensity = [&] {
        return Stored(
            QStringLiteral("SELECT BU_ORIGIN FROM PROPVALUE WHERE BOLD_ID = %1").arg(density->id()));
    };
    const QString storedNumber = valueOfDensity();
    ASSERT_FALSE(storedNumber.isEmpty());
    RefusedThenSaved({
        {"a value changed", QStringLiteral("«Плотность»"), change,
         [&] {
             EXPECT_FALSE(density->isDeleted());
             EXPECT_EQ(density->GetFormat(), stored);
             EXPECT_EQ(valueOfDensity(), storedNumber);
         },
         [&] {
             EXPECT_NE(density->GetFormat(), stored);
             EXPECT_NE(valueOfDensity(), storedNumber);
         }},
        {"a value deleted", QStringLiteral("«%1»").arg(doomedName), remove,
         [&] {
             EXPECT_FALSE(doomed->isDeleted());
             EXPECT_EQ(PropertiesPane()->GetFocusedPropValue(), doomed);
         },
         [&] {
             EXPECT_EQ(
                 Stored(QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE BOLD_ID = %1").arg(doomedId)),
                 QStringLiteral("0"));
         }},
    });
}

// "Изменение применяемости материалов" on a material: its applicability switched, OK. The window's
// block ends as it closes.
TEST_F(RefusedWindowCommandTest, TheApplicabilityEditor) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    const qint32 before = steel->GetAbility();
    const auto flip = [&] {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
        bool shown = false;
        WhenModalOf<TfrmAbilityEditor>(
            [&](TfrmAbilityEditor* w) {
                const QList<QRadioButton*> choices = w->rgMatAbility->findChildren<QRadioButton*>();
                ASSERT_EQ(choices.size(), 2);
                choices[before == 1 ? 1 : 0]->click();
                w->btnOK->click();
            },
            &shown);
        RunEnabled("ActionAbilityEditor");
        EXPECT_TRUE(shown);
    };
    RefusedThenSaved({
        {"applicability", QStringLiteral("применяемость «Сталь 20"), flip,
         [&] { EXPECT_EQ(steel->GetAbility(), before); }, [&] { EXPECT_NE(steel->GetAbility(), before); }},
    });
}

// The contexts manager ("Контексты"): a context no value refers to deleted ("Удалить", "Да"). (Its
// wizards end through the editor dispatch, which tells a refused save itself.)
TEST_F(RefusedWindowCommandTest, TheContextManagersCommands) {
    // The catalogue has no contexts: a group with two, made and saved first.
    osys::ObjectSpace& system = *space->GetSystem();
    osys::Object* group = system.create(QStringLiteral("ContextGroup"));
    group->setValue(group->findMember(QStringLiteral("name"))->index,
                    osys::Value::string(QStringLiteral("Среды")));
    const auto make = [&](const char* name) {
        auto* c = static_cast<TContext*>(system.create(QStringLiteral("Context")));
        c->setValue(c->findMember(QStringLiteral("name"))->index,
                    osys::Value::string(QString::fromUtf8(name)));
        c->setLink(c->findMember(QStringLiteral("partOf"))->index, group);
        return c;
    };
    make("Морская вода");
    TContext* unused = make("Пустой контекст");
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    const QString unusedName = unused->GetName();
    const auto inManager = [&](TContext* context, const std::function<void(TfrmContextManager*)>& act) {
        bool shown = false;
        WhenModalOf<TfrmContextManager>(
            [&](TfrmContextManager* w) {
                ASSERT_TRUE(w->Locate(context));
                w->UpdateActions();
                act(w);
                osys::displayAll();
                EXPECT_TRUE(w->isVisible());
                w->btnClose->click();
            },
            &shown);
        RunEnabled("ActionContextManager");
        EXPECT_TRUE(shown);
    };
    const auto remove = [&] {
        inManager(unused, [&](TfrmContextManager* w) {
            ASSERT_TRUE(w->ActionDelete->isEnabled());
            dialogs.Answer(mrYes);
            w->ActionDelete->trigger();
        });
    };
    RefusedThenSaved({
        {"context deleted", QStringLiteral("«%1»").arg(unusedName), remove,
         [&] {
             EXPECT_FALSE(unused->isDeleted());
             EXPECT_EQ(Count("CONTEXT", unusedName), 1);
         },
         [&] { EXPECT_EQ(Count("CONTEXT", unusedName), 0); }},
    });
}

// The typo-size pane's "Вставить": an instance copied in the instances pane ("Копировать") pasted onto a
// typo-size row of its pair that has none, which makes a new instance there.
TEST_F(RefusedWindowCommandTest, PastingAnInstanceOntoATypoSizeRow) {
    // A pair with a row of its sortament that no instance of the pair stands on.
    TSortamentEx* copied = nullptr;
    osys::Object* freeRow = nullptr;
    for (TSortamentMaterial* pair : extentOf<TSortamentMaterial>(*space->GetSystem())) {
        QSet<osys::Object*> used;
        for (TSortamentEx* e : pair->GetSortamentEx())
            used.insert(e->GetTypoSizeValue());
        TSortamentEx* any = nullptr;
        for (TSortamentEx* e : pair->GetSortamentEx())
            if (e->GetTypoSizeValue())
                any = e;
        if (!any || !pair->GetSortament())
            continue;
        for (TTypoSizeValue* row : pair->GetSortament()->GetTypoSizeValue())
            if (!used.contains(row) && !freeRow)
                freeRow = row;
        if (freeRow) {
            copied = any;
            break;
        }
    }
    // None: a row made free by deleting (and saving) one of two instances of a pair.
    for (TSortamentMaterial* pair : extentOf<TSortamentMaterial>(*space->GetSystem())) {
        if (copied)
            break;
        TSortamentEx* first = nullptr;
        for (TSortamentEx* e : pair->GetSortamentEx()) {
            if (!e->GetTypoSizeValue())
                continue;
            if (!first) {
                first = e;
            } else if (e->GetTypoSizeValue() != first->GetTypoSizeValue()) {
                copied = first;
                freeRow = e->GetTypoSizeValue();
                e->deleteObject();
                space->UndoManager()->SaveChanges(usNoWaitForm);
                break;
            }
        }
    }
    ASSERT_NE(copied, nullptr) << "no pair with a free typo-size row";
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    const auto count = [&] { return extentOf<TSortamentEx>(*space->GetSystem()).size(); };
    const auto paste = [&] {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(copied));
        auto* instances = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
        auto* sizes = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
        ASSERT_TRUE(instances && sizes);
        // "Копировать" on the instance in its pane.
        zones->SetActiveZone(zones->SortamentExZone);
        instances->LocateSortamentEx(copied);
        QCoreApplication::processEvents();
        instances->UpdateActions();
        ASSERT_TRUE(instances->ActionCopy->isEnabled());
        instances->ActionCopy->trigger();
        // Every row listed, the free one focused, then "Вставить".
        zones->SetActiveZone(zones->TypoSizesZone);
        QAction* withInstances = form->Action(QStringLiteral("ActionShowTypoSizesAbility"));
        if (withInstances->isChecked())
            withInstances->trigger();
        osys::displayAll();
        sizes->LocateTypoSize(freeRow);
        QCoreApplication::processEvents();
        ASSERT_EQ(sizes->GetFocusedTypoSize(), freeRow);
        sizes->UpdateActions();
        ASSERT_TRUE(sizes->ActionPaste->isEnabled());
        sizes->ActionPaste->trigger();
    };
    const size_t before = count();
    RefusedThenSaved({
        {"instance pasted onto a row", QStringLiteral("экземпляр"), paste,
         [&] {
             EXPECT_EQ(count(), before);
             ClipBoard()->Remove(copied);
         },
         [&] {
             EXPECT_EQ(count(), before + 1);
             ClipBoard()->Remove(copied);
         }},
    });
}

// The instances pane beside the typo-size rows: an instance deleted ("Удалить", "Да"), its block ended
// with the deletion.
TEST_F(RefusedWindowCommandTest, DeletingInTheInstancesPane) {
    TSortamentEx* doomed = nullptr;
    osys::Object* freeRow = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstanceBesideAFreeRow(doomed, freeRow));
    const qint64 doomedId = doomed->id();
    const auto remove = [&] {
        TfrmSortamentEx* pane = nullptr;
        ASSERT_NO_FATAL_FAILURE(InstancePaneAt(doomed, doomed->GetTypoSizeValue(), pane));
        pane->LocateSortamentEx(doomed);
        ASSERT_EQ(pane->GetFocusedSortamentEx(), doomed);
        pane->UpdateActions();
        ASSERT_EQ(PropertiesPane()->PropHavingObject(), doomed) << "the properties pane shows another";
        ASSERT_TRUE(pane->ActionDelete->isEnabled());
        dialogs.Answer(mrYes);
        pane->ActionDelete->trigger();
    };
    RefusedThenSaved({
        {"an instance deleted", QStringLiteral("удаление экземпляров сортамента"), remove,
         [&] {
             EXPECT_FALSE(doomed->isDeleted());
             // The instance is back, focused, and the properties pane shows it again at once.
             auto* pane = dynamic_cast<TfrmSortamentEx*>(form->ZonesManager()->SortamentExForm);
             ASSERT_NE(pane, nullptr);
             EXPECT_EQ(pane->GetFocusedSortamentEx(), doomed);
             EXPECT_EQ(PropertiesPane()->PropHavingObject(), doomed);
             EXPECT_GT(PropertiesPane()->tv->GetRecordCount(), 0) << "the properties pane is empty";
         },
         [&] {
             // Saved, the deleted instance is released: only the file is asked.
             EXPECT_EQ(
                 Stored(QStringLiteral("SELECT COUNT(*) FROM SORTAMENTEX WHERE BOLD_ID = %1").arg(doomedId)),
                 QStringLiteral("0"));
         }},
    });
}

// "Экземпляры сортаментов...": an instance of a sortament chosen in the window's list deleted ("Удалить",
// "Да"); the window's run keeps one block, ended as the window closes.
TEST_F(RefusedWindowCommandTest, DeletingInTheAllInstancesWindow) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(round, nullptr);
    TSortamentEx* doomed = nullptr;
    qint64 doomedId = 0;
    const auto remove = [&] {
        bool shown = false;
        WhenModalOf<TfrmSortamentExAll>(
            [&](TfrmSortamentExAll* w) {
                const int at = int(w->ComboSortaments().indexOf(round));
                ASSERT_GE(at, 0);
                w->cbSortament->setCurrentIndex(at);
                emit w->cbSortament->activated(at);
                ASSERT_FALSE(w->Instances().isEmpty());
                if (!doomed) {
                    doomed = w->Instances().front();
                    doomedId = doomed->id();
                }
                const int row = int(w->Instances().indexOf(doomed));
                ASSERT_GE(row, 0);
                w->tv->FocusRecord(row);
                w->UpdateActions();
                ASSERT_TRUE(w->ActionDelete->isEnabled());
                dialogs.Answer(mrYes);
                w->ActionDelete->trigger();
                EXPECT_EQ(w->lbCount->text().toInt(), w->tv->GetRecordCount());
                // The deletions are saved as the window closes; a refusal is told while it is still
                // up, its list and count showing the instances back.
                WhileTold whileTold([&] {
                    EXPECT_TRUE(w->Instances().contains(doomed));
                    EXPECT_EQ(w->lbCount->text().toInt(), w->tv->GetRecordCount())
                        << "the count does not follow the rows";
                });
                w->btnExit->click();
            },
            &shown);
        RunEnabled("ActionSortamentExAll");
        EXPECT_TRUE(shown);
    };
    RefusedThenSaved({
        {"an instance deleted", QStringLiteral("удаление экземпляров сортамента"), remove,
         [&] {
             ASSERT_NE(doomed, nullptr);
             EXPECT_FALSE(doomed->isDeleted());
         },
         [&] {
             // Saved, the deleted instance is released: only the file is asked.
             EXPECT_EQ(
                 Stored(QStringLiteral("SELECT COUNT(*) FROM SORTAMENTEX WHERE BOLD_ID = %1").arg(doomedId)),
                 QStringLiteral("0"));
         }},
    });
}

// The gluing tool ("Склеиваемые материалы") in its edit mode on two materials: a glue chosen for them
// ("Выбрать клей для материалов...", the material picked, "O&K" in the gluing's dialog), then a value of
// the gluing added ("Добавить", the property chosen in the value dialog, a number typed, OK) and changed.
TEST_F(RefusedWindowCommandTest, TheGluingTool) {
    auto* left = Named<TMaterial>("Сталь 20");
    auto* right = Named<TMaterial>("Ст3");
    auto* glue = Named<TMaterial>("бронза БрАЖ9-4");
    ASSERT_TRUE(left && right && glue);
    TPropDef* density = OwnValue(left, QStringLiteral("Плотность"))->GetPropDef();
    const auto gluings = [&] { return extentOf<TGluing>(*space->GetSystem()); };
    const size_t before = gluings().size();
    // The tool on the two materials in its edit mode, the act, the edit mode left.
    const auto inTool = [&](const std::function<void(TfrmMainGlue*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionGlue"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmMainGlue*>(tool);
            ASSERT_NE(w, nullptr);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), left, false);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), right, false);
            QCoreApplication::processEvents();
            if (!w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
            w->UpdateActions();
            act(w);
            if (w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
        }));
    };
    const auto add = [&] {
        inTool([&](TfrmMainGlue* w) {
            ASSERT_TRUE(w->ActionAddGluing->isEnabled());
            bool picked = false, members = false;
            WhenObjectPicked(glue, &picked, [&members](TfrmVodudoruDelect*) {
                WhenModalOf<TfrmGlueMembers>([](TfrmGlueMembers* d) { d->btnOK->click(); }, &members);
            });
            w->ActionAddGluing->trigger();
            EXPECT_TRUE(picked);
            EXPECT_TRUE(members);
        });
    };
    TGluing* gluing = nullptr;
    TPropValue* value = nullptr;
    // The value dialog on the gluing: the command, the property chosen when new, the number, OK.
    const auto valueDialog = [&](QAction* TTwoTreeToolWindow::*command, const QString& number) {
        inTool([&](TfrmMainGlue* w) {
            ASSERT_NE(gluing, nullptr);
            w->GluingGrid->LocateObject(gluing);
            QCoreApplication::processEvents();
            if (value)
                w->PropGrid->LocateObject(value);
            w->UpdateActions();
            QAction* a = w->*command;
            ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
            bool shown = false;
            WhenValueDialog(value ? nullptr : density, number, &shown);
            a->trigger();
            EXPECT_TRUE(shown);
        });
    };
    const auto valuesOf = [&] { return gluing ? gluing->GetPropValue().Count() : -1; };
    RefusedThenSaved({
        {"a new gluing", QStringLiteral("«бронза БрАЖ9-4»"), add,
         [&] { EXPECT_EQ(gluings().size(), before); },
         [&] {
             ASSERT_EQ(gluings().size(), before + 1);
             gluing = gluings().back();
         }},
        {"a value of the gluing added", QStringLiteral("«Плотность»"),
         [&] { valueDialog(&TTwoTreeToolWindow::ActionAddProp, QStringLiteral("5")); },
         [&] { EXPECT_EQ(valuesOf(), 0); },
         [&] {
             ASSERT_EQ(valuesOf(), 1);
             value = gluing->GetPropValue()[0];
         }},
        {"a value of the gluing changed", QStringLiteral("«Плотность»"),
         [&] { valueDialog(&TTwoTreeToolWindow::ActionEditProp, QStringLiteral("6")); },
         [&] { EXPECT_EQ(value->GetFormat(), QStringLiteral("5")); },
         [&] { EXPECT_EQ(value->GetFormat(), QStringLiteral("6")); }},
    });
}

// The pairs tool ("Свойства пар материалов") in its edit mode on two materials, with a filter of the
// property group: a value of the pair added ("Добавить", the property chosen in the value dialog, a number
// typed, OK; the pair made with it) and changed.
TEST_F(RefusedWindowCommandTest, ThePairsTool) {
    auto* left = Named<TMaterial>("Сталь 20");
    auto* right = Named<TMaterial>("Ст3");
    ASSERT_TRUE(left && right);
    TPropDef* density = OwnValue(left, QStringLiteral("Плотность"))->GetPropDef();
    auto* group = dynamic_cast<TPropDefGroup*>(PartOf(density));
    ASSERT_NE(group, nullptr);
    // The catalogue has no filter of pairs: one of the property's group, saved first.
    auto* filter =
        static_cast<TCoupleFilter*>(space->GetSystem()->create(QString::fromUtf8(TCoupleFilter::ClassName)));
    filter->SetPropDefGroup(group);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());

    TPropValue* value = nullptr;
    const auto valueDialog = [&](QAction* TTwoTreeToolWindow::*command, const QString& number) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionPairProperties"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmCoupleMain*>(tool);
            ASSERT_NE(w, nullptr);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), left, false);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), right, false);
            QCoreApplication::processEvents();
            if (!w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
            if (value)
                w->PropGrid->LocateObject(value);
            w->UpdateActions();
            QAction* a = w->*command;
            ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
            bool shown = false;
            WhenValueDialog(value ? nullptr : density, number, &shown);
            a->trigger();
            EXPECT_TRUE(shown);
            if (w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
        }));
    };
    const auto pairs = [&] { return extentOf<TCouple>(*space->GetSystem()); };
    const size_t before = pairs().size();
    RefusedThenSaved({
        {"a value of a new pair", QStringLiteral("«Плотность»"),
         [&] { valueDialog(&TTwoTreeToolWindow::ActionAddProp, QStringLiteral("5")); },
         [&] { EXPECT_EQ(pairs().size(), before); },
         [&] {
             ASSERT_EQ(pairs().size(), before + 1);
             ASSERT_EQ(pairs().back()->GetPropValue().Count(), 1);
             value = pairs().back()->GetPropValue()[0];
         }},
        {"a value of the pair changed", QStringLiteral("«Плотность»"),
         [&] { valueDialog(&TTwoTreeToolWindow::ActionEditProp, QStringLiteral("6")); },
         [&] { EXPECT_EQ(value->GetFormat(), QStringLiteral("5")); },
         [&] { EXPECT_EQ(value->GetFormat(), QStringLiteral("6")); }},
    });
}

// The related objects pane: "Удалить связь с элементом 1С" on a material's binding (a binding of its
// own, made and saved first), "Да".
TEST_F(RefusedWindowCommandTest, TheRelatedObjectsPanesBindingDeleted) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    auto* library = static_cast<TLibrary1C*>(space->GetSystem()->create(QStringLiteral("Library1C")));
    library->SetChecked(true);
    library->SetEnabled(true);
    TBinding1C* binding = library->GetBinding1C().AddNew();
    binding->SetCode(QStringLiteral("00123"));
    binding->SetName(QStringLiteral("Болт М10"));
    binding->SetPropHavingObject(steel);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    const auto remove = [&] {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
        mainwindow::TqorZonesManager* zones = form->ZonesManager();
        auto* pane = dynamic_cast<TfrmPartners*>(zones->PartnersForm);
        ASSERT_NE(pane, nullptr);
        // The pane's tab shown and the pane made the active zone, as a click into it does.
        auto* tabs = form->findChild<QTabWidget*>("pcProperties");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(pane))
                tabs->setCurrentIndex(i);
        zones->SetActiveZone(zones->PartnersZone);
        osys::displayAll();
        pane->LocateObject(binding);
        ASSERT_EQ(pane->FocusedPartner(), binding);
        pane->UpdateActions();
        ASSERT_TRUE(pane->ActionDelete1C->isEnabled());
        dialogs.Answer(mrYes);
        pane->ActionDelete1C->trigger();
    };
    RefusedThenSaved({
        {"a binding deleted", QStringLiteral("«Болт М10»"), remove,
         [&] { EXPECT_FALSE(binding->isDeleted()); },
         [&] { EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM BINDING1C")), QStringLiteral("0")); }},
    });
}

// What the tools write at a user's act outside any window's block, each act with the save refused: the
// user is told once naming what was not saved, the file keeps what it had, the tool and the catalogue show
// what the file holds, nothing is left for a later write, and the next window (a wizard) opens although
// the database still refuses; then the same act saved. Over a gluing of two materials with a value, a
// pair of them with a value and its group's filter, a supplier with one material, made and saved first.
TEST_F(RefusedWindowCommandTest, ToolWritesAtTheActOutsideAnyWindowsBlock) {
    osys::ObjectSpace& system = *space->GetSystem();
    auto* left = Named<TMaterial>("Сталь 20");
    auto* right = Named<TMaterial>("Ст3");
    auto* glue = Named<TMaterial>("бронза БрАЖ9-4");
    auto* duralumin = Named<TMaterial>("Д16");
    ASSERT_TRUE(left && right && glue && duralumin);
    TPropValue* steelDensity = OwnValue(left, QStringLiteral("Плотность"));
    ASSERT_NE(steelDensity, nullptr);
    TPropDef* density = steelDensity->GetPropDef();
    auto* propGroup = dynamic_cast<TPropDefGroup*>(PartOf(density));
    ASSERT_NE(propGroup, nullptr);
    TPropValueRec record;
    steelDensity->SaveToRecord(record);

    auto* gluing = static_cast<TGluing*>(system.create(QString::fromUtf8(TGluing::ClassName)));
    gluing->SetLeftMember(left);
    gluing->SetRightMember(right);
    gluing->SetMaterial(glue);
    TPropValue* gluingValue = gluing->EnsurePropValue(density, nullptr, record, true);
    auto* filter = static_cast<TCoupleFilter*>(system.create(QString::fromUtf8(TCoupleFilter::ClassName)));
    filter->SetPropDefGroup(propGroup);
    TCouple* couple = space->FindCouple(left, right, true);
    ASSERT_NE(couple, nullptr);
    TPropValue* pairValue = couple->EnsurePropValue(density, nullptr, record, true);
    auto* suppliers = static_cast<TSupplierGroup*>(system.create(QStringLiteral("SupplierGroup")));
    suppliers->SetName(QStringLiteral("Поставщики"));
    auto* supplier = static_cast<TSupplier*>(system.create(QStringLiteral("Supplier")));
    supplier->SetName(QStringLiteral("Завод"));
    supplier->SetPartOf(suppliers);
    supplier->GetProduct().Add(left);
    auto* coatingFilter =
        static_cast<TCoatingFilter*>(system.create(QString::fromUtf8(TCoatingFilter::ClassName)));
    coatingFilter->SetPropDef(density);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    // The coatings tool makes its own property at its first opening.
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [](QWidget*) {}));
    ASSERT_TRUE(system.dirtyObjects().empty());
    ASSERT_TRUE(gluingValue && pairValue);
    const qint64 coatingFilterId = coatingFilter->id();
    const bool area = gluing->GetAbilityArea();
    const auto link = [&]() -> TSupplierProduct* {
        for (TSupplierProduct* l : supplier->GetProductSupplierProduct())
            return l;
        return nullptr;
    };
    ASSERT_NE(link(), nullptr);

    // With the database refusing still, the material wizard (F4) opens; closed without a change.
    const auto nextWizardOpens = [&] {
        faults::refuseNextSave();
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(ShowInTree(left));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>([](TfrmMaterialWizard*, TkxWizardForm*) {}, &shown);
        RunEnabled("ActionUpdate");
        EXPECT_TRUE(shown) << "the next window did not open: "
                           << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(faults::refused(), 0);
        faults::clear();
    };
    const auto focus = [](QWidget* widget) {
        QApplication::setActiveWindow(widget->window());
        widget->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    };
    // The gluing tool on the two materials in its edit mode, the act, the edit mode left.
    const auto inGluing = [&](const std::function<void(TfrmMainGlue*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionGlue"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmMainGlue*>(tool);
            ASSERT_NE(w, nullptr);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), left, false);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), right, false);
            QCoreApplication::processEvents();
            if (!w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
            w->GluingGrid->LocateObject(gluing);
            QCoreApplication::processEvents();
            act(w);
            if (w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
        }));
    };
    // The pairs tool the same way.
    const auto inPairs = [&](const std::function<void(TfrmCoupleMain*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionPairProperties"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmCoupleMain*>(tool);
            ASSERT_NE(w, nullptr);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), left, false);
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), right, false);
            QCoreApplication::processEvents();
            if (!w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
            act(w);
            if (w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
        }));
    };
    // The composites tool on Д16 in its edit mode, its page of components active.
    const auto inComposites = [&](const std::function<void(TfrmComposites*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionComposites"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmComposites*>(tool);
            if (!w)
                w = tool->findChild<TfrmComposites*>();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->SetCompositesEditMode(true));
            focus(w->Tree);
            TAbsTreeElementTreeViewManager::LocateNode(w->Tree, duralumin, false);
            QCoreApplication::processEvents();
            w->GridPages->setCurrentIndex(0);
            focus(w->Page(0));
            act(w);
            w->SetCompositesEditMode(false);
        }));
    };
    // The suppliers tool at the supplier's list of materials in its edit mode, the material's row current.
    const auto inSuppliers = [&](const std::function<void(TfrmSuppliers*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionSuppliers"), [&](QWidget* window) {
            auto* w = qobject_cast<TfrmSuppliers*>(window);
            if (!w)
                w = window->findChild<TfrmSuppliers*>();
            ASSERT_NE(w, nullptr);
            if (!w->ActionEditMode->isChecked())
                w->ActionEditMode->trigger();
            ASSERT_TRUE(w->EditMode());
            focus(w->Tree);
            w->Tree->ShowNode(w->Tree->LocateObject(supplier, false), false);
            QCoreApplication::processEvents();
            w->ProductPages->setCurrentIndex(0);
            w->MaterialPages->setCurrentIndex(0);
            focus(w->MaterialList);
            if (w->MaterialList->topLevelItemCount() > 0)
                w->MaterialList->setCurrentItem(w->MaterialList->topLevelItem(0));
            QCoreApplication::processEvents();
            act(w);
        }));
    };
    const auto components = [&] { return duralumin->GetCompositeMembers().Count(); };
    const auto commentOf = [&] { return link() ? GetDescriptionPlainText(link()).trimmed() : QString(); };
    QString comment = QStringLiteral("Поставка по договору");

    RefusedThenSaved({
        {"a gluing's value deleted", QStringLiteral("«Плотность»"),
         [&] {
             inGluing([&](TfrmMainGlue* w) {
                 focus(w->PropGrid);
                 w->PropGrid->LocateObject(gluingValue);
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionDeleteProp->isEnabled());
                 dialogs.Answer(mrYes);
                 w->ActionDeleteProp->trigger();
             });
         },
         [&] {
             EXPECT_FALSE(gluingValue->isDeleted());
             EXPECT_EQ(gluing->GetPropValue().Count(), 1);
             nextWizardOpens();
         },
         [&] { EXPECT_EQ(gluing->GetPropValue().Count(), 0); }},
        {"a gluing's area turned in its dialog", QStringLiteral("«бронза БрАЖ9-4»"),
         [&] {
             inGluing([&](TfrmMainGlue* w) {
                 focus(w->GluingGrid);
                 w->GluingGrid->LocateObject(gluing);
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionMembers->isEnabled());
                 bool shown = false;
                 WhenModalOf<TfrmGlueMembers>(
                     [&](TfrmGlueMembers* d) {
                         (area ? d->rbDenied : d->rbApplied)->click();
                         d->btnOK->click();
                     },
                     &shown);
                 w->ActionMembers->trigger();
                 EXPECT_TRUE(shown);
             });
         },
         [&] {
             EXPECT_EQ(gluing->GetAbilityArea(), area);
             nextWizardOpens();
         },
         [&] {
             EXPECT_EQ(gluing->GetAbilityArea(), !area);
             // Put back for the rows below, which find the gluing where the tool lists it.
             gluing->SetAbilityArea(area);
             space->UndoManager()->SaveChanges(usNoWaitForm);
         }},
        {"a gluing deleted", QStringLiteral("«бронза БрАЖ9-4»"),
         [&] {
             inGluing([&](TfrmMainGlue* w) {
                 focus(w->GluingGrid);
                 w->GluingGrid->LocateObject(gluing);
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionDeleteGluing->isEnabled());
                 dialogs.Answer(mrYes);
                 w->ActionDeleteGluing->trigger();
             });
         },
         [&] {
             EXPECT_FALSE(gluing->isDeleted());
             nextWizardOpens();
         },
         [&] { EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM GLUING")), QStringLiteral("0")); }},
        {"a pair's value copied and pasted onto a pair not made yet", QStringLiteral("«Плотность»"),
         [&] {
             inPairs([&](TfrmCoupleMain* w) {
                 focus(w->PropGrid);
                 w->PropGrid->LocateObject(pairValue);
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionCopyProps->isEnabled());
                 w->ActionCopyProps->trigger();
                 TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), duralumin, false);
                 QCoreApplication::processEvents();
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionPasteProps->isEnabled());
                 w->ActionPasteProps->trigger();
             });
         },
         [&] {
             EXPECT_EQ(space->FindCouple(left, duralumin, false), nullptr);
             nextWizardOpens();
         },
         [&] {
             TCouple* made = space->FindCouple(left, duralumin, false);
             ASSERT_NE(made, nullptr);
             EXPECT_EQ(made->GetPropValue().Count(), 1);
             EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COUPLE")), QStringLiteral("2"));
         }},
        {"a pair's value deleted", QStringLiteral("«Плотность»"),
         [&] {
             inPairs([&](TfrmCoupleMain* w) {
                 focus(w->PropGrid);
                 w->PropGrid->LocateObject(pairValue);
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionDeleteProp->isEnabled());
                 dialogs.Answer(mrYes);
                 w->ActionDeleteProp->trigger();
             });
         },
         [&] {
             EXPECT_FALSE(pairValue->isDeleted());
             EXPECT_FALSE(couple->isDeleted());
             nextWizardOpens();
         },
         // The pair left without values goes with its value.
         [&] { EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COUPLE")), QStringLiteral("1")); }},
        {"a pair filter deleted", QStringLiteral("«%1»").arg(propGroup->GetName()),
         [&] {
             inPairs([&](TfrmCoupleMain* w) {
                 bool shown = false;
                 WhenModalOf<TfrmCoupleFilters>(
                     [&](TfrmCoupleFilters* d) {
                         d->Grid->LocateObject(filter);
                         ASSERT_TRUE(d->ActionDelete->isEnabled());
                         dialogs.Answer(mrYes);
                         d->ActionDelete->trigger();
                         d->reject();
                     },
                     &shown);
                 w->ActionFilters->trigger();
                 EXPECT_TRUE(shown);
             });
         },
         [&] {
             EXPECT_FALSE(filter->isDeleted());
             nextWizardOpens();
         },
         [&] {
             EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COUPLEFILTER")), QStringLiteral("0"));
         }},
        {"a component added", QStringLiteral("«Ст3»"),
         [&] {
             inComposites([&](TfrmComposites* w) {
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionNewComponent->isEnabled());
                 bool picked = false;
                 WhenObjectPicked(right, &picked);
                 w->ActionNewComponent->trigger();
                 EXPECT_TRUE(picked);
             });
         },
         [&] {
             EXPECT_EQ(components(), 0);
             nextWizardOpens();
         },
         [&] { EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COMPOSITE")), QStringLiteral("1")); }},
        {"a component deleted", QStringLiteral("«Ст3»"),
         [&] {
             inComposites([&](TfrmComposites* w) {
                 ASSERT_GT(w->Page(0)->topLevelItemCount(), 0);
                 w->Page(0)->setCurrentItem(w->Page(0)->topLevelItem(0));
                 QCoreApplication::processEvents();
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionDeleteComponent->isEnabled());
                 dialogs.Answer(mrYes);
                 w->ActionDeleteComponent->trigger();
             });
         },
         [&] {
             EXPECT_EQ(components(), 1);
             nextWizardOpens();
         },
         [&] { EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COMPOSITE")), QStringLiteral("0")); }},
        {"a link's comment typed and left", QStringLiteral("комментарий"),
         [&] {
             inSuppliers([&](TfrmSuppliers* w) {
                 ASSERT_TRUE(w->Commentary->IsEditable());
                 focus(w->Commentary->RichEdit);
                 w->Commentary->RichEdit->selectAll();
                 w->Commentary->RichEdit->textCursor().insertText(comment);
                 // Leaving the text for the list stores it.
                 focus(w->MaterialList);
                 w->MaterialList->setCurrentItem(nullptr);
                 QCoreApplication::processEvents();
                 w->MaterialList->setCurrentItem(w->MaterialList->topLevelItem(0));
                 QCoreApplication::processEvents();
                 EXPECT_EQ(w->Commentary->RichEdit->toPlainText().trimmed(), commentOf())
                     << "the editor shows what the file holds";
             });
         },
         [&] {
             EXPECT_EQ(commentOf(), QString());
             nextWizardOpens();
         },
         [&] { EXPECT_EQ(commentOf(), comment); }},
        {"a supplier's material unlinked", QStringLiteral("«Сталь 20"),
         [&] {
             inSuppliers([&](TfrmSuppliers* w) {
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionDeleteMaterial->isEnabled());
                 dialogs.Answer(mrYes);
                 w->ActionDeleteMaterial->trigger();
                 EXPECT_EQ(w->MaterialList->topLevelItemCount(), link() ? 1 : 0) << "the list shows the file";
             });
         },
         [&] {
             EXPECT_NE(link(), nullptr);
             nextWizardOpens();
         },
         [&] {
             EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM SUPPLIERPRODUCT")), QStringLiteral("0"));
         }},
        {"a material linked to the supplier", QStringLiteral("«Ст3"),
         [&] {
             inSuppliers([&](TfrmSuppliers* w) {
                 w->UpdateActions();
                 ASSERT_TRUE(w->ActionAddMaterial->isEnabled());
                 bool picked = false;
                 WhenObjectPicked(right, &picked);
                 w->ActionAddMaterial->trigger();
                 EXPECT_TRUE(picked);
                 EXPECT_EQ(w->MaterialList->topLevelItemCount(), link() ? 1 : 0) << "the list shows the file";
             });
         },
         [&] {
             EXPECT_EQ(link(), nullptr);
             nextWizardOpens();
         },
         [&] {
             EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM SUPPLIERPRODUCT")), QStringLiteral("1"));
         }},
        {"a property taken off the coatings tool", QStringLiteral("«Плотность»"),
         [&] {
             ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
                 auto* editing = tool->findChild<QAction*>(QStringLiteral("ActionEditMode"));
                 ASSERT_NE(editing, nullptr);
                 if (!editing->isChecked())
                     editing->trigger();
                 auto* filters = tool->findChild<QAction*>(QStringLiteral("ActionFilters"));
                 ASSERT_NE(filters, nullptr);
                 ASSERT_TRUE(filters->isEnabled());
                 bool shown = false;
                 WhenModalOf<TfrmCoatingFilters>(
                     [&](TfrmCoatingFilters* d) {
                         d->Grid->LocateObject(coatingFilter);
                         d->UpdateActions();
                         ASSERT_TRUE(d->ActionDelete->isEnabled());
                         dialogs.Answer(mrYes);
                         d->ActionDelete->trigger();
                         d->reject();
                     },
                     &shown);
                 filters->trigger();
                 EXPECT_TRUE(shown);
                 editing->trigger();
             }));
         },
         [&] {
             EXPECT_FALSE(coatingFilter->isDeleted());
             nextWizardOpens();
         },
         [&] {
             EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM COATINGFILTER WHERE BOLD_ID = %1")
                                  .arg(coatingFilterId)),
                       QStringLiteral("0"));
         }},
    });
}

// Changes still waiting for their write (as the idle save leaves them when the database refuses) when
// the user opens the next window: the window does not open, and the message says that the earlier
// changes are not written yet and are kept; it names no object of the window, claims no undo and shows
// no text of the database. The changes stay and are written once the database takes them. The next
// windows: the material wizard (F4 in the tree), the value dialog of the properties pane (F4) and the
// property manager in edit mode ("Свойства...", whose visit begins its own block).
TEST_F(RefusedWindowCommandTest, EarlierChangesRefusedAtTheNextWindowsStart) {
    // The change waiting for its write is a rename of one material; the windows open on another.
    auto* changed = Named<TMaterial>("Ст3");
    auto* shown = Named<TMaterial>("Сталь 20");
    ASSERT_TRUE(changed && shown);
    TPropValue* density = OwnValue(shown, QStringLiteral("Плотность"));
    ASSERT_NE(density, nullptr);
    struct Case {
        const char* what;
        // Runs the command; whether its window opened (closed again as it shows).
        std::function<bool()> opened;
    };
    const Case cases[] = {
        {"the material wizard",
         [&] {
             EXPECT_NO_FATAL_FAILURE(ShowInTree(shown));
             return testsupport::WhenModalWhile(
                 [](QDialog* d) { return testsupport::ShownWizardOf<TfrmMaterialWizard>(d) != nullptr; },
                 [](QDialog*) {}, [&] { RunEnabled("ActionUpdate"); });
         }},
        {"the properties pane's value dialog",
         [&] {
             return testsupport::WhenModalWhile(
                 [](QDialog* d) { return qobject_cast<TfrmPropValueEditor*>(d) != nullptr; },
                 [](QDialog* d) { d->reject(); },
                 [&] {
                     EXPECT_NO_FATAL_FAILURE(InPropertiesPane(shown, density, &TfrmProperties::ActionUpdate));
                 });
         }},
        {"the property manager in edit mode",
         [&] {
             A("ActionPropDefManager")->trigger();
             osys::displayAll();
             TfrmPropDefManager* manager = ExistingPropDefManager();
             const bool opened = manager && manager->isVisible();
             // Open in edit mode, its visit holds its own block.
             EXPECT_EQ(space->UndoManager()->Level(), opened ? 1 : 0);
             if (opened)
                 manager->btnExit->click();
             osys::displayAll();
             return opened;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changed->SetName(QStringLiteral("Ст3 изм."));
        ASSERT_FALSE(space->GetSystem()->dirtyObjects().empty());
        const QByteArray before = FileDigest();
        dialogs.Clear();
        faults::refuseTables({QStringLiteral("MATERIAL")});
        bool opened = c.opened();
        osys::displayAll();
        EXPECT_FALSE(opened) << "a window opened over changes the database did not take";
        EXPECT_GE(faults::refused(), 1);
        faults::clear();
        const QStringList told = Errors();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("Ранее внесенные изменения еще не записаны")))
            << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("Сталь 20"))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("отменены"))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("refused"))) << told[0].toStdString();
        EXPECT_EQ(FileDigest(), before);
        EXPECT_EQ(changed->GetName(), QStringLiteral("Ст3 изм.")) << "the earlier change was lost";
        EXPECT_EQ(space->UndoManager()->Level(), 0);

        // The database takes writes again: the next window opens, and the earlier change is written.
        dialogs.Clear();
        opened = c.opened();
        osys::displayAll();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
        EXPECT_EQ(Count("MATERIAL", QStringLiteral("Ст3 изм.")), 1);
        // Back to the stored name for the next case.
        changed->SetName(QStringLiteral("Ст3"));
        space->UndoManager()->SaveChanges(usNoWaitForm);
    }
}

// The system ends the program (what its signal handler runs) while a wizard holds the user's new group:
// the wizard asks "Отказываетесь от внесенных изменений?" with "Нет" the default, so Enter keeps the
// edit, and "Нет" keeps the wizard open with it. Before, "Да" was the default.
TEST_F(RefusedSaveTest, AnEndingSignalAsksAWizardWithAnEditWithNoTheDefault) {
    TAbsTreeNode* steels = Group("Стали");
    ASSERT_NE(steels, nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
    bool shown = false;
    bool kept = false;
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* g, TkxWizardForm* wizard) {
            TypeText(g->edName, QStringLiteral("Нержавеющие"));
            dialogs.Clear();
            dialogs.Answer(mrNo);
            app->CloseOnTermination();
            ASSERT_EQ(dialogs.Asked().size(), 1u) << dialogs.MessageTexts().join('|').toStdString();
            EXPECT_EQ(dialogs.Asked()[0].Text, QStringLiteral("Отказываетесь от внесенных изменений?"));
            EXPECT_EQ(dialogs.Asked()[0].Default, mbNo) << "Enter throws the edit away";
            kept = wizard->isVisible() && g->edName->text() == QStringLiteral("Нержавеющие");
            dialogs.Answer(mrYes); // the test's own cancel that follows
        },
        &shown);
    RunEnabled("ActionNewTreeNode");
    osys::displayAll();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(kept) << "the wizard or its edit went";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Group("Нержавеющие"), nullptr);
}

// ---- Another program writing the catalogue file ----
// A second connection of SQLite's own holds the file in a write transaction, as another program's write
// does, while the user saves a value through the properties pane's value dialog (F4, a number typed, OK).
// The save waits for the other writer a bounded time with the wait window painting; released in that
// time, the value is written as if nothing happened. Still held, the save is told in the program's words
// as one the database did not take, never as a lost connection nor with a reconnection, and the value stays
// for the automatic save, which writes it once the other writer is done: the message says so.
class OtherWriterTest : public RefusedWindowCommandTest {
protected:
    void SetUp() override {
        RefusedWindowCommandTest::SetUp();
        ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                        .writeInteger(kSettings, QStringLiteral("SaveLockWait"), 300));
    }
    void TearDown() override {
        Release();
        platform::Registry::root(platform::RegistryRoot::LocalMachine)
            .deleteValue(kSettings, QStringLiteral("SaveLockWait"));
        RefusedWindowCommandTest::TearDown();
    }
    // The other writer: a connection of its own holding the file in an exclusive transaction.
    // `readsToo`: the other program's write has reached the file, so nobody reads it meanwhile; otherwise it
    // is under way and reads are still served (a name check reads what the file holds), writes wait.
    void Hold(bool readsToo = true) {
        ASSERT_EQ(sqlite3_open(file_.toUtf8().constData(), &other_), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(other_, readsToo ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    void Release() {
        if (!other_)
            return;
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        other_ = nullptr;
    }
    // Watches the wait window while the act runs: its caption each time it paints, and `whenShown` run
    // as it first shows (the save runs no timer while it waits, so the window is watched by its events).
    QStringList WatchWaitWindow(const std::function<void()>& act,
                                const std::function<void()>& whenShown = {}) {
        struct Watch : QObject {
            QStringList captions;
            std::function<void()> shown;
            bool eventFilter(QObject* o, QEvent* e) override {
                auto* w = qobject_cast<TfrmWait*>(o);
                if (!w)
                    return false;
                if (e->type() == QEvent::Show && shown)
                    std::exchange(shown, nullptr)();
                if (e->type() == QEvent::Paint && !captions.contains(w->CaptionText()))
                    captions << w->CaptionText();
                return false;
            }
        } watch;
        watch.shown = whenShown;
        qApp->installEventFilter(&watch);
        act();
        qApp->removeEventFilter(&watch);
        return watch.captions;
    }

    // The other program done: the loop turns idle until the automatic save has written what waited (it
    // tries again a moment after a try the lock turned down).
    void IdleSaveAfterRelease() {
        Release();
        for (int turn = 0; turn < 100 && !space->GetSystem()->dirtyObjects().empty(); ++turn) {
            space->IdleExecutor().RunJobs();
            if (!space->GetSystem()->dirtyObjects().empty())
                QTest::qWait(50);
        }
        osys::displayAll();
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "what waited was never written";
    }
    // The one error told since the last Clear, in the program's words, as a save not taken now that
    // will be made by itself, naming what waits.
    void ToldKeptForTheAutomaticSave(const QString& names) {
        EXPECT_FALSE(space->ConnectionLost()) << "taken for a lost connection";
        const QStringList told = Errors();
        ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("не сохран"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(names)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("сохранятся сами"))) << told[0].toStdString();
        for (const char* wrong : {"соединение", "Сохраните", "отменены", "locked", "busy"})
            EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
        EXPECT_EQ(space->UndoManager()->Level(), 0);
    }

    // Readies "Новая группа..." under "Стали" (the caller runs the command): the other program starts
    // its write once the wizard is open, and the wizard makes "Нержавеющие".
    void ReadyNewGroupWhileHeld(bool* shown) {
        TAbsTreeNode* steels = Group("Стали");
        ASSERT_NE(steels, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [this](TfrmGroupWizard* g, TkxWizardForm* wizard) {
                ASSERT_NO_FATAL_FAILURE(Hold(false));
                TypeText(g->edName, QStringLiteral("Нержавеющие"));
                testsupport::FinishWizard(wizard);
            },
            shown);
    }

    static inline const QString kSettings = QStringLiteral("Software\\Vornik\\Vodudorud\\Database");
    sqlite3* other_ = nullptr;
};

TEST_F(OtherWriterTest, AValueSavedWhileAnotherProgramWritesTheFile) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    TPropValue* density = OwnValue(steel, QStringLiteral("Плотность"));
    ASSERT_NE(density, nullptr);
    const auto valueOfDensity = [&] {
        return Stored(
            QStringLiteral("SELECT BU_ORIGIN FROM PROPVALUE WHERE BOLD_ID = %1").arg(density->id()));
    };
    // The other program starts its write while the dialog is open; then the number is typed, OK.
    const auto change = [&](const QString& number) {
        bool shown = false;
        WhenModalOf<TfrmPropValueEditor>(
            [&](TfrmPropValueEditor* d) {
                ASSERT_NO_FATAL_FAILURE(Hold());
                testsupport::TypeNumberAndOK(d, number);
            },
            &shown);
        ASSERT_NO_FATAL_FAILURE(InPropertiesPane(steel, density, &TfrmProperties::ActionUpdate));
        EXPECT_TRUE(shown);
    };
    const QString stored = valueOfDensity();
    ASSERT_FALSE(stored.isEmpty());

    // Let go while the save waits: written, nothing told.
    dialogs.Clear();
    QStringList waited =
        WatchWaitWindow([&] { ASSERT_NO_FATAL_FAILURE(change(QStringLiteral("7,1"))); }, [&] { Release(); });
    osys::displayAll();
    EXPECT_FALSE(waited.isEmpty()) << "no wait window painted while the other program wrote";
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_FALSE(space->ConnectionLost());
    const QString first = valueOfDensity();
    EXPECT_NE(first, stored);

    // Held past the wait: told once, as a save the database did not take yet that will be made by itself.
    dialogs.Clear();
    waited = WatchWaitWindow([&] { ASSERT_NO_FATAL_FAILURE(change(QStringLiteral("7,3"))); });
    osys::displayAll();
    EXPECT_FALSE(waited.isEmpty()) << "no wait window painted while the other program wrote";
    ASSERT_NO_FATAL_FAILURE(ToldKeptForTheAutomaticSave(QStringLiteral("«Плотность»")));
    EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "the value was not kept";
    EXPECT_NE(density->GetFormat(), QString()) << "the value was not kept";

    // The other program is done: the automatic save writes the value, and nobody is told anything more.
    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(IdleSaveAfterRelease());
    EXPECT_NE(valueOfDensity(), first);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
}

// A new group through its wizard ("Готово"), the other program writing from the moment the wizard is open
// to past the save's wait: the group stays in the catalogue window for the automatic save. A window
// opened while the other still writes does not open over it: it waits, then says the earlier changes are
// not written yet. Once the other is done, the group is written once.
TEST_F(OtherWriterTest, ANewGroupFinishedWhileAnotherProgramWritesTheFile) {
    dialogs.Clear();
    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(ReadyNewGroupWhileHeld(&shown));
    const QStringList waited = WatchWaitWindow([&] { RunEnabled("ActionNewTreeNode"); });
    osys::displayAll();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(waited.isEmpty()) << "no wait window painted while the other program wrote";
    ASSERT_NO_FATAL_FAILURE(ToldKeptForTheAutomaticSave(QStringLiteral("Не сохранено")));
    EXPECT_NE(Group("Нержавеющие"), nullptr) << "the new group was not kept";

    // Still held: the wizard of the next new group does not open over the waiting one.
    dialogs.Clear();
    // Any window that shows after all is ended, so the test never waits for a user; the watch lets go
    // of itself at its next turn.
    bool opened = false;
    auto done = std::make_shared<bool>(false);
    testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog* d) { d->reject(); }, &opened,
                                 done);
    const QStringList waitedAgain = WatchWaitWindow([&] { RunEnabled("ActionNewTreeNode"); });
    *done = true;
    QTest::qWait(5 * testsupport::kModalPollMs);
    osys::displayAll();
    EXPECT_FALSE(opened) << "a window opened over changes not written yet";
    EXPECT_FALSE(waitedAgain.isEmpty()) << "no wait window painted while the other program wrote";
    const QStringList told = Errors();
    ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Ранее внесенные изменения еще не записаны")))
        << told[0].toStdString();
    EXPECT_FALSE(space->ConnectionLost()) << "taken for a lost connection";

    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(IdleSaveAfterRelease());
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Нержавеющие")), 1);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
}

// ---- Another program holding the catalogue file while the user reads ----
// The sqlite3 shell, a process of its own, holds the file in an exclusive transaction, as a backup tool
// or an administrator's query does, while the user reads through the windows or a client asks. A read
// the database turned down is never an answer ("no such object", "nothing found", a condition dropped):
// the program stays alive, says so once in its own words, the window keeps what it showed, and the same
// step succeeds once the other program is done.
class HeldCatalogueReadTest : public OtherWriterTest {
protected:
    void SetUp() override {
        OtherWriterTest::SetUp();
        RegisterComRequestTopics();
    }
    void TearDown() override {
        LetGo();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
        OtherWriterTest::TearDown();
    }
    // The other program takes the file and keeps it until LetGo. `begin`: its write has reached the file
    // (nobody reads it meanwhile), or "BEGIN IMMEDIATE": under way, reads are still served, writes wait.
    void HoldInAnotherProcess(const char* begin = "BEGIN EXCLUSIVE") {
        holder_ = std::make_unique<QProcess>();
        holder_->setProcessChannelMode(QProcess::MergedChannels);
        holder_->start(QStringLiteral("sqlite3"), {file_});
        ASSERT_TRUE(holder_->waitForStarted()) << "no sqlite3 shell";
        holder_->write(".timeout 5000\n" + QByteArray(begin) + ";\nSELECT 'held';\n");
        QByteArray said;
        const QDeadlineTimer deadline(10000);
        while (!said.contains("held") && !deadline.hasExpired()) {
            holder_->waitForReadyRead(100);
            said += holder_->readAll();
        }
        ASSERT_TRUE(said.contains("held")) << said.toStdString();
    }
    void LetGo() {
        if (!holder_)
            return;
        holder_->write("ROLLBACK;\n.quit\n");
        holder_->closeWriteChannel();
        if (!holder_->waitForFinished(10000))
            holder_->kill();
        holder_.reset();
    }
    // The one error the user was told since the last Clear: in the program's words, about the other
    // program, never the driver's text nor an answer about the objects.
    void ToldOnceTheDatabaseIsHeld() {
        const QStringList told = Errors();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("занята другой программой"))) << told[0].toStdString();
        for (const char* wrong : {"locked", "Unable", "busy", "не существует", "Не восстановлены",
                                  "Неправильная структура", "не найден"})
            EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
        EXPECT_FALSE(space->ConnectionLost()) << "taken for a lost connection";
    }

    // The act as the program's application object dispatches it: what a handler of the event raises is
    // caught and handed to the program's handler (the test's application object catches nothing).
    void Dispatched(const std::function<void()>& act) {
        try {
            act();
        } catch (const std::exception& e) {
            HandleApplicationException(form, e);
        }
        osys::displayAll();
        QTest::qWait(20); // what the act handed on to be told after it runs
    }
    // The one message of a step under the lock: in the program's words, never the driver's.
    void ToldOnceInTheProgramsWords() {
        const QStringList told = dialogs.MessageTexts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        for (const char* wrong : {"locked", "Unable", "busy", "fetch"})
            EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
        EXPECT_FALSE(space->ConnectionLost()) << "taken for a lost connection";
    }
    // The rows of each catalogue tree: what the window shows.
    std::vector<int> TreeRows() const {
        std::vector<int> rows;
        for (const char* name : {"btvMaterial", "btvSortament", "btvShape", "btvProcessing", "btvGOST"})
            if (TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(name)))
                rows.push_back(tree->model()->rowCount());
        return rows;
    }

    struct Reply {
        int code = 0;
        QString message;
        int objects = 0;
    };
    // A client's request through the program's evaluator, as the bus hands it over.
    Reply Ask(const QString& topic, const QList<QPair<QString, QString>>& attributes,
              const QList<QPair<QString, QList<QPair<QString, QString>>>>& conditions = {}) {
        TComRequestEvaluator e(nullptr, space);
        e.Request()->setTopic(topic);
        for (const auto& [name, value] : attributes)
            e.Request()->attributes()->add(name, value);
        if (!conditions.isEmpty()) {
            const auto list = e.Request()->attributes()->add(QStringLiteral("SearchConditions"), QString());
            for (const auto& [type, arguments] : conditions) {
                const auto item = list->attributes()->add(QStringLiteral("C"), type);
                for (const auto& [name, value] : arguments)
                    item->attributes()->add(name, value);
            }
        }
        e.Evaluate();
        return Answer(e.Response());
    }
    // "GetObject": the object of a key with its properties, as the connection's call reads it.
    Reply GetObject(const QString& cls, const QString& key) {
        TComRequestEvaluator e(nullptr, space);
        const automation::Ptr<trelmo::IBOResponse> response = e.Response();
        response->clear();
        e.GetObjectProperties(cls, key, {}, response, {}, 1);
        return Answer(response);
    }
    static Reply Answer(const automation::Ptr<trelmo::IBOResponse>& response) {
        Reply r;
        if (auto code = response->attributes()->find(QStringLiteral("errorcode")))
            r.code = code->value().toInt();
        if (auto message = response->attributes()->find(QStringLiteral("errormessage")))
            r.message = message->value();
        r.objects = response->objects()->count();
        return r;
    }

    // "Поиск..." of the catalogue window.
    TfrmQorSearch* OpenSearch() {
        A("ActionSearch")->trigger();
        QCoreApplication::processEvents();
        return TfrmQorSearch::DesktopWindow();
    }
    // A search of materials under "Стали" whose density is 7850: the scope and a property condition.
    void ScopeAndDensity(TfrmQorSearch* w) {
        auto* steels = Group("Стали");
        ASSERT_NE(steels, nullptr);
        w->SelectKind(1);
        w->Search->GetScopeItem()->SetObjectKind(1);
        w->Search->GetScopeItem()->SetScopeNode(steels);
        w->ShowScope();
        TPropDef* density = Named<TPropDef>("Плотность");
        ASSERT_NE(density, nullptr);
        ASSERT_NE(w->Search->AddPropValueCondition(0, 0, QString(), true, false, 7850, QString(),
                                                   density->GetObjectID()),
                  nullptr);
        w->RefreshConditions();
    }
    // What the window shows of the search: its scope and its conditions' texts.
    static QStringList Shown(TfrmQorSearch* w) {
        QStringList shown{w->edContext->text()};
        for (TCustomSearchItem* item : w->ConditionRows()) {
            QString text;
            item->GetText(text);
            shown << text;
        }
        return shown;
    }

    std::unique_ptr<QProcess> holder_;
};

// Each step once with the file held by the other program, then the same step after it let go.
TEST_F(HeldCatalogueReadTest, AReadTurnedDownIsSaidOnceAndTheSameStepSucceedsLater) {
    auto* st3 = Named<TMaterial>("Ст3");
    ASSERT_NE(st3, nullptr);
    TPropDef* density = Named<TPropDef>("Плотность");
    ASSERT_NE(density, nullptr);
    const QString st3Key = st3->GetObjectID();
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("steels.xml"));

    // The window's state before the step, to compare with what it shows after a refused one.
    QStringList before;
    struct Step {
        const char* what;
        std::function<void()> prepare; // before the file is held
        std::function<void()> held;    // the step while it is held: checks what the user was told
        std::function<void()> free;    // the same step once it is free: checks it did what it should
    };
    // A client's request: held, answered as the database's error in the program's words, never as an
    // object that does not exist nor as a search without its condition; free, answered in full.
    struct Request {
        const char* what;
        std::function<Reply()> ask;
        int objects; // at least, once the file is free
    };
    const std::vector<Request> requests = {
        {"a client's Properties of an existing material",
         [&] {
             return Ask(QStringLiteral("Properties"),
                        {{QStringLiteral("ClassID"), QStringLiteral("Material")},
                         {QStringLiteral("ObjectID"), st3Key},
                         {QStringLiteral("Action"), QStringLiteral("get")}});
         },
         1},
        {"a client's GetObject of an existing material",
         [&] { return GetObject(QStringLiteral("Material"), st3Key); }, 1},
        {"a client's Classifier of the material groups",
         [&] {
             return Ask(QStringLiteral("Classifier"),
                        {{QStringLiteral("ClassID"), QStringLiteral("MaterialGroup")}});
         },
         1},
        {"a client's Search with a property condition",
         [&] {
             return Ask(QStringLiteral("Search"),
                        {{QStringLiteral("SearchType"), QStringLiteral("5")},
                         {QStringLiteral("SearchContext"), QStringLiteral("0")}},
                        {{QStringLiteral("2"),
                          {{QStringLiteral("PropID"), density->GetObjectID()},
                           {QStringLiteral("Condition"), QStringLiteral("0")},
                           {QStringLiteral("Value"), QStringLiteral("7850")}}}});
         },
         0},
    };
    std::vector<Step> steps;
    for (const Request& request : requests)
        steps.push_back({request.what,
                         {},
                         [&request] {
                             const Reply r = request.ask();
                             EXPECT_EQ(r.code, 1022) << r.message.toStdString();
                             EXPECT_TRUE(r.message.contains(QStringLiteral("занята другой программой")))
                                 << r.message.toStdString();
                             EXPECT_EQ(r.objects, 0);
                         },
                         [&request] {
                             const Reply r = request.ask();
                             EXPECT_EQ(r.code, 0) << r.message.toStdString();
                             EXPECT_GE(r.objects, request.objects);
                         }});
    const std::vector<Step> windowSteps = {
        {"the search window opened with the search kept from the last one",
         [&] {
             TfrmQorSearch* w = OpenSearch();
             ASSERT_NE(w, nullptr);
             ASSERT_NO_FATAL_FAILURE(ScopeAndDensity(w));
             before = Shown(w);
             w->ActionExit->trigger();
             FreeSearch();
         },
         [&] {
             TfrmQorSearch* w = OpenSearch();
             ASSERT_NE(w, nullptr);
             QTest::qWait(20); // the message is told once the window is drawn
             ToldOnceTheDatabaseIsHeld();
             w->ActionExit->trigger();
             FreeSearch();
         },
         [&] {
             TfrmQorSearch* w = OpenSearch();
             ASSERT_NE(w, nullptr);
             QTest::qWait(20);
             EXPECT_EQ(Shown(w), before) << "the kept search lost its scope or its conditions";
             w->ActionExit->trigger();
             FreeSearch();
         }},
        {"a saved search loaded into the search window",
         [&] {
             TfrmQorSearch* w = OpenSearch();
             ASSERT_NE(w, nullptr);
             ASSERT_NO_FATAL_FAILURE(ScopeAndDensity(w));
             before = Shown(w);
             dialogs.AnswerFile(saved);
             w->ActionSaveToFile->trigger();
             ASSERT_TRUE(QFile::exists(saved));
             // A fresh window with nothing chosen.
             w->ActionExit->trigger();
             FreeSearch();
             TfrmQorSearch::KeptConditions().clear();
             ASSERT_NE(OpenSearch(), nullptr);
         },
         [&] {
             TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
             ASSERT_NE(w, nullptr);
             const QStringList shown = Shown(w);
             dialogs.AnswerFile(saved);
             w->ActionLoadFromFile->trigger();
             ToldOnceTheDatabaseIsHeld();
             EXPECT_EQ(Shown(w), shown) << "the window did not keep what it showed";
         },
         [&] {
             TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
             ASSERT_NE(w, nullptr);
             dialogs.AnswerFile(saved);
             w->ActionLoadFromFile->trigger();
             EXPECT_EQ(Shown(w), before) << "the saved search lost its scope or its conditions";
             w->ActionExit->trigger();
             FreeSearch();
         }},
    };
    steps.insert(steps.end(), windowSteps.begin(), windowSteps.end());

    // The catalogue window's own steps.
    std::vector<int> rows;
    QString groupName;
    const auto newGroupHeldAtFinish = [&](const QString& name, bool hold) {
        TAbsTreeNode* steels = Group("Стали");
        ASSERT_NE(steels, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* wizard) {
                if (hold)
                    ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
                TypeText(g->edName, name);
                // Held, the name check cannot read the file: the first press is told and the user stops.
                testsupport::FinishWizard(wizard, hold ? 1 : 5);
            },
            &shown);
        Dispatched([&] { RunEnabled("ActionNewTreeNode"); });
        EXPECT_TRUE(shown);
    };
    // Looked up each time: "Обновить" reads the catalogue anew (and a rename kept for the automatic save
    // renamed it).
    const auto steel20 = [&] {
        TMaterial* m = Named<TMaterial>("Сталь 20");
        return m ? m : Named<TMaterial>("Сталь 20А");
    };
    const auto renameHeldAtOk = [&](const QString& name, bool hold, TMaterial* material = nullptr) {
        if (!material)
            material = steel20();
        ASSERT_NE(material, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(material));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                if (hold)
                    ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
                f->edName->selectAll();
                TypeText(f->edName, name);
                w->ActionOK->trigger();
                // Kept open with what was typed when its checks could not read: once the other program
                // is done, the name typed again (the refused OK stays off until the step changes), OK.
                if (hold && w->isVisible()) {
                    EXPECT_EQ(f->edName->text(), name) << "what was typed was dropped";
                    LetGo();
                    f->edName->selectAll();
                    TypeText(f->edName, name);
                    ASSERT_TRUE(w->ActionOK->isEnabled());
                    w->ActionOK->trigger();
                    EXPECT_FALSE(w->isVisible()) << dialogs.MessageTexts().join('|').toStdString();
                }
            },
            &shown);
        Dispatched([&] { RunEnabled("ActionUpdate"); });
        EXPECT_TRUE(shown);
    };
    // The data check's report of a check done ("Операция выполнена успешно"): none or one.
    const auto dataCheckReports = [&] {
        return qsizetype(dialogs.MessageTexts().contains(QStringLiteral("Операция выполнена успешно")));
    };
    // The data check's window: its first check ticked, "Начать", then closed; whether it was done.
    const auto dataCheck = [&] {
        bool ran = false, done = false;
        WhenModalOf<TfrmToolsDataDoctor>(
            [&](TfrmToolsDataDoctor* window) {
                TDataDoctorAction* check = window->Actions().Action(0);
                check->CheckBox()->click();
                QTest::mouseClick(window->btnStart, Qt::LeftButton);
                done = check->Done();
                QTest::mouseClick(window->btnClose, Qt::LeftButton);
            },
            &ran);
        Dispatched([&] { RunEnabled("ActionDataDoctor"); });
        EXPECT_TRUE(ran);
        return done;
    };
    const std::vector<Step> catalogueSteps = {
        {"\"Найти\" of the search window",
         [&] {
             TfrmQorSearch* w = OpenSearch();
             ASSERT_NE(w, nullptr);
             ASSERT_NO_FATAL_FAILURE(ScopeAndDensity(w));
             before = Shown(w);
         },
         [&] {
             TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
             ASSERT_NE(w, nullptr);
             Dispatched([&] { w->ActionSearch->trigger(); });
             ToldOnceTheDatabaseIsHeld();
             EXPECT_EQ(Shown(w), before) << "the search lost its scope or its conditions";
         },
         [&] {
             TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
             ASSERT_NE(w, nullptr);
             w->ActionSearch->trigger();
             osys::displayAll();
             EXPECT_GT(w->FoundCount(), 0);
             EXPECT_EQ(Shown(w), before);
             w->ActionExit->trigger();
             FreeSearch();
         }},
        {"\"Обновить\" of the catalogue window", [&] { rows = TreeRows(); },
         [&] {
             Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
             ToldOnceTheDatabaseIsHeld();
             EXPECT_EQ(TreeRows(), rows) << "the trees did not keep what they showed";
         },
         [&] {
             Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
             EXPECT_EQ(TreeRows(), rows);
             EXPECT_NE(Named<TMaterial>("Ст3"), nullptr);
         }},
        {"the data check's first check, started and closed", [&] { rows = TreeRows(); },
         [&] {
             dataCheck();
             // The check's own report aside, one error: the reading of the catalogue after it.
             EXPECT_EQ(dialogs.MessageTexts().size() - Errors().size(), dataCheckReports())
                 << dialogs.MessageTexts().join('|').toStdString();
             const QStringList told = Errors();
             ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
             EXPECT_TRUE(told[0].contains(QStringLiteral("занята другой программой")))
                 << told[0].toStdString();
             EXPECT_EQ(TreeRows(), rows) << "the trees did not keep what they showed";
         },
         [&] {
             EXPECT_TRUE(dataCheck());
             EXPECT_EQ(Errors(), QStringList());
             EXPECT_EQ(TreeRows(), rows);
             dialogs.Clear(); // the check's own report
         }},
        {"a new group's wizard finished as the other program takes the file",
         [&] { groupName = QStringLiteral("Нержавеющие"); },
         [&] {
             LetGo(); // taken again once the wizard is open
             ASSERT_NO_FATAL_FAILURE(newGroupHeldAtFinish(groupName, true));
             ToldOnceInTheProgramsWords();
             // Kept for its save, or told it was not made: never made and lost.
             if (!Group("Нержавеющие"))
                 EXPECT_FALSE(dialogs.MessageTexts().value(0).contains(QStringLiteral("сохранятся сами")));
         },
         [&] {
             const bool kept = Group("Нержавеющие") != nullptr;
             IdleSaveAfterRelease();
             ASSERT_NO_FATAL_FAILURE(newGroupHeldAtFinish(QStringLiteral("Жаропрочные"), false));
             IdleSaveAfterRelease();
             EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Жаропрочные")), 1);
             EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Нержавеющие")), kept ? 1 : 0);
         }},
        // F4 with the file held: the wizard cannot read what its pages show. Told once; and the run that
        // never started leaves no edit block behind, or every later change would wait in it unwritten.
        {"the material's wizard (F4) opened while the other program holds the file",
         [&] { ASSERT_NO_FATAL_FAILURE(ShowInTree(Named<TMaterial>("Д16"))); },
         [&] {
             // Cancelled should it open after all (what it reads may be loaded already).
             const bool shown = testsupport::WhenModalWhile(
                 [](QDialog* d) { return testsupport::ShownWizardOf<TfrmMaterialWizard>(d) != nullptr; },
                 [](QDialog* d) { testsupport::ShownWizardOf<TfrmMaterialWizard>(d)->Wizard()->Cancel(); },
                 [&] { Dispatched([&] { RunEnabled("ActionUpdate"); }); });
             if (!shown)
                 ToldOnceInTheProgramsWords();
         },
         [&] {
             ASSERT_NO_FATAL_FAILURE(renameHeldAtOk(QStringLiteral("Д16Т"), false, Named<TMaterial>("Д16")));
             IdleSaveAfterRelease();
             EXPECT_EQ(Count("MATERIAL", QStringLiteral("Д16Т")), 1)
                 << "the rename after it was never written";
         }},
        {"the material's wizard (F4) confirmed as the other program takes the file",
         {},
         [&] {
             LetGo();
             ASSERT_NO_FATAL_FAILURE(renameHeldAtOk(QStringLiteral("Сталь 20А"), true));
             ToldOnceInTheProgramsWords();
             EXPECT_NE(Named<TMaterial>("Сталь 20А"), nullptr) << "the rename was dropped";
         },
         [&] {
             IdleSaveAfterRelease();
             EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20А")), 1);
             ASSERT_NO_FATAL_FAILURE(renameHeldAtOk(QStringLiteral("Сталь 20Б"), false));
             IdleSaveAfterRelease();
             EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20Б")), 1);
         }},
    };
    steps.insert(steps.end(), catalogueSteps.begin(), catalogueSteps.end());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.prepare)
            ASSERT_NO_FATAL_FAILURE(step.prepare());
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
        step.held();
        LetGo();
        osys::displayAll();
        dialogs.Clear();
        step.free();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
}

// The tools' lists over a catalogue whose file holds what they list, none of it read yet ("Обновить" after
// it was saved): the pairs tool ("Свойства пар материалов") with a filter of the property group and a pair
// (Сталь 20 / Д16) with a value of density, the gluing tool with a gluing of Сталь 20 / Д16, the coatings
// tool with its properties. Each step once with the file held by the other program: the user is told once
// in the program's words and no list is shown empty of what the file holds (or the window stays as it
// was); once the other program is done, the window's next step shows them, the window not reopened.
TEST_F(HeldCatalogueReadTest, AToolsListReadWhileHeldIsNeverShownEmpty) {
    const auto left = [&] { return Named<TMaterial>("Сталь 20"); };
    const auto right = [&] { return Named<TMaterial>("Д16"); };
    const auto other = [&] { return Named<TMaterial>("Ст3"); };
    ASSERT_TRUE(left() && right() && other());
    TPropDef* density = OwnValue(left(), QStringLiteral("Плотность"))->GetPropDef();
    auto* group = dynamic_cast<TPropDefGroup*>(PartOf(density));
    ASSERT_NE(group, nullptr);
    const QStringList groupNames{group->GetName()}; // the objects are read anew below
    auto* filter =
        static_cast<TCoupleFilter*>(space->GetSystem()->create(QString::fromUtf8(TCoupleFilter::ClassName)));
    filter->SetPropDefGroup(group);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());

    const auto locate = [](TfrmCoupleMain* w, TMaterial* l, TMaterial* r) {
        if (l)
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), l, false);
        if (r)
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), r, false);
        QCoreApplication::processEvents();
    };
    const auto inPairsTool = [&](const std::function<void(TfrmCoupleMain*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionPairProperties"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmCoupleMain*>(tool);
            ASSERT_NE(w, nullptr);
            act(w);
        }));
    };
    // The pair's value, saved, then everything read again from the file.
    bool shown = false;
    inPairsTool([&](TfrmCoupleMain* w) {
        locate(w, left(), right());
        if (!w->ActionEditMode->isChecked())
            w->ActionEditMode->trigger();
        w->UpdateActions();
        ASSERT_TRUE(w->ActionAddProp->isEnabled());
        WhenValueDialog(density, QStringLiteral("5,55"), &shown);
        w->ActionAddProp->trigger();
        w->ActionEditMode->trigger();
    });
    ASSERT_TRUE(shown);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    const auto readAgain = [&] {
        Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
        ASSERT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    };
    const auto groups = [](TfrmCoupleMain* w) {
        QStringList names;
        for (int i = 0; i < w->FilterBox->count(); ++i)
            names << w->FilterBox->itemText(i);
        return names;
    };
    const auto values = [](TfrmCoupleMain* w) { return w->PropGrid->GetRecordCount(); };

    // A gluing of the pair with "бронза БрАЖ9-4" as the glue, saved.
    auto* glue = Named<TMaterial>("бронза БрАЖ9-4");
    ASSERT_NE(glue, nullptr);
    const auto inGluingTool = [&](const std::function<void(TfrmMainGlue*)>& act) {
        ASSERT_NO_FATAL_FAILURE(InTool(A("ActionGlue"), [&](QWidget* tool) {
            auto* w = qobject_cast<TfrmMainGlue*>(tool);
            ASSERT_NE(w, nullptr);
            act(w);
        }));
    };
    const auto locateGlued = [](TfrmMainGlue* w, TMaterial* l, TMaterial* r) {
        if (l)
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), l, false);
        if (r)
            TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Right(), r, false);
        QCoreApplication::processEvents();
    };
    bool picked = false, members = false;
    inGluingTool([&](TfrmMainGlue* w) {
        locateGlued(w, left(), right());
        if (!w->ActionEditMode->isChecked())
            w->ActionEditMode->trigger();
        w->UpdateActions();
        ASSERT_TRUE(w->ActionAddGluing->isEnabled());
        WhenObjectPicked(glue, &picked, [&members](TfrmVodudoruDelect*) {
            WhenModalOf<TfrmGlueMembers>([](TfrmGlueMembers* d) { d->btnOK->click(); }, &members);
        });
        w->ActionAddGluing->trigger();
        w->ActionEditMode->trigger();
    });
    ASSERT_TRUE(picked && members);
    // The coatings tool's first opening makes its property of operating conditions.
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [](QWidget*) {}));
    space->UndoManager()->SaveChanges(usNoWaitForm);
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    const auto gluings = [](TfrmMainGlue* w) { return w->GluingGrid->GetRecordCount(); };

    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"the gluing tool opened: its gluings",
         [&] {
             ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
             bool opened = false;
             inGluingTool([&](TfrmMainGlue* w) {
                 opened = true;
                 QTest::qWait(20);
                 LetGo();
                 dialogs.Clear();
                 locateGlued(w, left(), right());
                 QTest::qWait(20);
                 EXPECT_EQ(gluings(w), 1) << "the gluing is not shown";
             });
             EXPECT_TRUE(opened);
         }},
        {"the pair picked in the open gluing tool: its gluings",
         [&] {
             inGluingTool([&](TfrmMainGlue* w) {
                 locateGlued(w, left(), other());
                 const int before = gluings(w);
                 dialogs.Clear();
                 ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
                 Dispatched([&] { locateGlued(w, nullptr, right()); });
                 ToldOnceTheDatabaseIsHeld();
                 EXPECT_EQ(gluings(w), before) << "the grid did not keep what it showed";
                 LetGo();
                 dialogs.Clear();
                 locateGlued(w, nullptr, other());
                 locateGlued(w, nullptr, right());
                 QTest::qWait(20);
                 EXPECT_EQ(gluings(w), 1) << "the gluing is not shown";
             });
         }},
        {"the coatings tool opened: its combo of properties",
         [&] {
             ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
             bool opened = false;
             ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
                 auto* w = qobject_cast<TfrmCoatingMain*>(tool);
                 ASSERT_NE(w, nullptr);
                 opened = true;
                 QTest::qWait(20);
                 // Told in the program's words (the window's trees say so of their own reads as well).
                 const QStringList told = dialogs.MessageTexts();
                 ASSERT_FALSE(told.isEmpty());
                 for (const QString& text : told)
                     EXPECT_TRUE(text.contains(QStringLiteral("занята другой программой")))
                         << text.toStdString();
                 LetGo();
                 dialogs.Clear();
                 // The next step: a material picked.
                 TAbsTreeElementTreeViewManager::LocateNode(w->Trees->Left(), left(), false);
                 QCoreApplication::processEvents();
                 w->RebuildRows(); // what the window's timer runs a moment later
                 EXPECT_GT(w->PropertyBox->count(), 0) << "the combo was not filled again";
             }));
             if (!opened) {
                 ToldOnceTheDatabaseIsHeld();
                 LetGo();
             }
         }},
        {"the pairs tool opened: its combo of groups",
         [&] {
             ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
             bool opened = false;
             inPairsTool([&](TfrmCoupleMain* w) {
                 opened = true;
                 QTest::qWait(20);
                 ToldOnceTheDatabaseIsHeld();
                 LetGo();
                 dialogs.Clear();
                 // The next step: the pair picked.
                 locate(w, left(), right());
                 QTest::qWait(20);
                 EXPECT_EQ(groups(w), groupNames) << "the combo was not filled again";
                 EXPECT_EQ(values(w), 1) << "the pair's value is not shown";
             });
             if (!opened) {
                 ToldOnceTheDatabaseIsHeld();
                 LetGo();
             }
         }},
        {"the pair picked in the open tool: its values",
         [&] {
             inPairsTool([&](TfrmCoupleMain* w) {
                 locate(w, left(), other());
                 ASSERT_EQ(groups(w), groupNames);
                 dialogs.Clear();
                 ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
                 Dispatched([&] { locate(w, nullptr, right()); });
                 ToldOnceTheDatabaseIsHeld();
                 EXPECT_EQ(groups(w), groupNames);
                 LetGo();
                 dialogs.Clear();
                 // The same step once the file is free.
                 locate(w, nullptr, other());
                 locate(w, nullptr, right());
                 QTest::qWait(20);
                 EXPECT_EQ(values(w), 1) << "the pair's value is not shown";
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(readAgain());
        dialogs.Clear();
        c.run();
        LetGo();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
}

// The other program lets go while a read waits for it: the read waits as a save does, its wait window
// painting, and then answers as if nothing happened. The object system's reads and the statements run
// directly (a search's) wait alike.
TEST_F(HeldCatalogueReadTest, AReadWaitsForTheOtherProgramWithItsWindowPainting) {
    auto* st3 = Named<TMaterial>("Ст3");
    ASSERT_NE(st3, nullptr);
    TPropDef* density = Named<TPropDef>("Плотность");
    ASSERT_NE(density, nullptr);
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), 10000));
    struct Step {
        const char* what;
        std::function<void()> prepare;  // before the file is held
        std::function<void()> act;      // while it is held; the other program lets go as the wait shows
        std::function<void()> answered; // checks the step did what it should
    };
    Reply r;
    TfrmQorSearch* w = nullptr;
    const auto search = [&] {
        return Ask(QStringLiteral("Search"),
                   {{QStringLiteral("SearchType"), QStringLiteral("5")},
                    {QStringLiteral("SearchContext"), QStringLiteral("0")}},
                   {{QStringLiteral("2"),
                     {{QStringLiteral("PropID"), density->GetObjectID()},
                      {QStringLiteral("Condition"), QStringLiteral("0")},
                      {QStringLiteral("Value"), QStringLiteral("7850")}}}});
    };
    const std::vector<Step> steps = {
        {"a client's Properties of an existing material",
         {},
         [&] {
             r = Ask(QStringLiteral("Properties"), {{QStringLiteral("ClassID"), QStringLiteral("Material")},
                                                    {QStringLiteral("ObjectID"), st3->GetObjectID()},
                                                    {QStringLiteral("Action"), QStringLiteral("get")}});
         },
         [&] {
             EXPECT_EQ(r.code, 0) << r.message.toStdString();
             EXPECT_GT(r.objects, 0);
         }},
        // Asked once before, so that what it reads of the objects is read already: held, its own
        // statement meets the other program first.
        {"a client's Search with a property condition", [&] { ASSERT_EQ(search().code, 0); },
         [&] { r = search(); },
         [&] {
             EXPECT_EQ(r.code, 0) << r.message.toStdString();
             EXPECT_GT(r.objects, 0);
         }},
        {"\"Найти\" of the search window",
         [&] {
             w = OpenSearch();
             ASSERT_NE(w, nullptr);
             ASSERT_NO_FATAL_FAILURE(ScopeAndDensity(w));
         },
         [&] { Dispatched([&] { w->ActionSearch->trigger(); }); },
         [&] {
             EXPECT_GT(w->FoundCount(), 0);
             w->ActionExit->trigger();
             FreeSearch();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.prepare)
            ASSERT_NO_FATAL_FAILURE(step.prepare());
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
        const QStringList waited = WatchWaitWindow(step.act, [&] { LetGo(); });
        LetGo();
        osys::displayAll();
        EXPECT_FALSE(waited.isEmpty()) << "no wait window painted while the other program held the file";
        step.answered();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(WaitForm(), nullptr) << "the wait window stayed";
    }
}

// A window command that has begun its edit and then cannot read or lock, the other program holding the
// file, ends that edit with it: once the other program is done, the next edit of the session (a new
// group through its wizard) is in the file, not nested in a block nobody ends.
TEST_F(HeldCatalogueReadTest, AnEditCutShortByTheHeldFileLeavesTheNextEditSaved) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    TPropValue* density = OwnValue(steel, QStringLiteral("Плотность"));
    ASSERT_NE(density, nullptr);
    // Whatever window the command opens under the held file: OK, and closed if it stays.
    const auto okAndClose = [](QDialog* d) {
        if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("btnOK")); ok && ok->isEnabled())
            ok->click();
        if (d->isVisible())
            d->reject();
    };
    struct Command {
        const char* what;
        std::function<void()> prepare; // before the file is held
        std::function<void()> run;     // while it is held
    };
    // The properties pane on the material with the value focused, as the user leaves it before the command.
    const auto inPane = [&] { ASSERT_NO_FATAL_FAILURE(FocusInPropertiesPane(steel, density)); };
    // The command, and the window of the class it opens (if it opens one) driven by the act; the watch
    // ends with the command.
    const auto command = [](auto window, std::function<void(QDialog*)> act,
                            const std::function<void()>& run) {
        using TWindow = std::remove_pointer_t<decltype(window)>;
        testsupport::WhenModalWhile([](QDialog* d) { return qobject_cast<TWindow*>(d) != nullptr; },
                                    std::move(act), run);
    };
    const std::vector<Command> commands = {
        {"\"Создать копию...\" of a material", [&] { ASSERT_NO_FATAL_FAILURE(ShowInTree(steel)); },
         [&] {
             command(static_cast<TfrmCloneObject*>(nullptr), okAndClose,
                     [&] { RunEnabled("ActionCloneObject"); });
         }},
        {"F4 on a value in the properties pane", inPane,
         [&] {
             command(
                 static_cast<TfrmPropValueEditor*>(nullptr),
                 [](QDialog* d) {
                     testsupport::TypeNumberAndOK(static_cast<TfrmPropValueEditor*>(d),
                                                  QStringLiteral("7,7"));
                 },
                 [&] { RunInPropertiesPane(&TfrmProperties::ActionUpdate); });
         }},
        {"\"Добавить свойство...\" in the properties pane", inPane,
         [&] {
             command(
                 static_cast<TfrmPropValueEditor*>(nullptr), [](QDialog* d) { d->reject(); },
                 [&] { RunInPropertiesPane(&TfrmProperties::ActionInsert); });
         }},
        {"\"Изменить фильтр...\" in the properties pane", inPane,
         [&] {
             command(static_cast<QDialog*>(nullptr), okAndClose,
                     [&] { RunInPropertiesPane(&TfrmProperties::ActionChangeFilter); });
         }},
    };
    int n = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            ASSERT_NO_FATAL_FAILURE(c.prepare());
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
        Dispatched(c.run);
        // Any window still up is ended: the test never waits for a user.
        while (QWidget* modal = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                break;
        LetGo();
        IdleSaveAfterRelease();
        EXPECT_EQ(space->UndoManager()->Level(), 0) << "an edit block was left open";

        const QString group = QStringLiteral("Группа %1").arg(++n);
        TAbsTreeNode* steels = Group("Стали");
        ASSERT_NE(steels, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        dialogs.Clear();
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* wizard) {
                TypeText(g->edName, group);
                testsupport::FinishWizard(wizard);
            },
            &shown);
        RunEnabled("ActionNewTreeNode");
        osys::displayAll();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(Count("ABSTREENODE", group), 1) << "the next edit was not written to the file";
    }
}

// The composites tool's share editor ("Изменить": a number typed, a unit picked, OK) with the save
// refused: the dialog stays open in its block and says so in the program's words, the file unchanged;
// OK again saves the number with the unit chosen. Refused once more, then "Отмена": nothing of it stays.
TEST_F(RefusedWindowCommandTest, TheShareEditorKeepsItsBlockWhenRefused) {
    auto* duralumin = Named<TMaterial>("Д16");
    auto* member = Named<TMaterial>("Ст3");
    ASSERT_TRUE(duralumin && member);
    ASSERT_NO_FATAL_FAILURE(MakeComponent(duralumin, member));
    TMeasurementUnit* gram = Unit(QStringLiteral("г"));
    TMeasurementUnit* kilogram = Unit(QStringLiteral("кг"));
    ASSERT_TRUE(gram && kilogram);

    dialogs.Clear();
    const QByteArray before = FileDigest();
    bool stayed = false, closed = false;
    int level = -1;
    QStringList told;
    ASSERT_NO_FATAL_FAILURE(InShareEditor(duralumin, [&](TfrmComponentEditor* d) {
        faults::refuseNextSave();
        TypeShareAndOK(d, QStringLiteral("30"), gram);
        EXPECT_EQ(faults::refused(), 1);
        faults::clear();
        stayed = d->isVisible();
        level = space->UndoManager()->Level();
        told = Errors();
        EXPECT_EQ(FileDigest(), before) << "the file changed";
        d->btnOK->click();
        closed = !d->isVisible();
    }));
    EXPECT_TRUE(stayed) << "the refused dialog closed";
    EXPECT_EQ(level, 1) << "the refused dialog lost its block";
    ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("не сохранены"))) << told[0].toStdString();
    for (const char* wrong : {"refused", "Unable", "отменены", "сохранятся сами"})
        EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Errors().size(), 1) << "the second OK was told a failure";
    EXPECT_EQ(StoredShare(duralumin), QStringLiteral("30.0|%1").arg(gram->id()));
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(space->UndoManager()->Level(), 0);

    // Refused, then "Отмена": the file and the share as they were.
    dialogs.Clear();
    const QByteArray saved = FileDigest();
    ASSERT_NO_FATAL_FAILURE(InShareEditor(duralumin, [&](TfrmComponentEditor* d) {
        faults::refuseNextSave();
        TypeShareAndOK(d, QStringLiteral("55"), kilogram);
        faults::clear();
        EXPECT_TRUE(d->isVisible());
        d->btnCancel->click();
    }));
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_EQ(FileDigest(), saved) << "the file changed";
    for (int turn = 0; turn < 3; ++turn)
        space->IdleExecutor().RunJobs();
    EXPECT_EQ(StoredShare(duralumin), QStringLiteral("30.0|%1").arg(gram->id()));
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(space->UndoManager()->Level(), 0);
}

// The share editor's OK while another program holds the file past the wait: told in the program's words,
// the dialog open; "Отмена" then takes it back, and nothing of it is written once the other program is done.
TEST_F(OtherWriterTest, TheShareEditorsCancelAfterAHeldFileTakesItBack) {
    auto* duralumin = Named<TMaterial>("Д16");
    auto* member = Named<TMaterial>("Ст3");
    ASSERT_TRUE(duralumin && member);
    ASSERT_NO_FATAL_FAILURE(MakeComponent(duralumin, member));
    TMeasurementUnit* kilogram = Unit(QStringLiteral("кг"));
    ASSERT_NE(kilogram, nullptr);
    const QString stored = StoredShare(duralumin);
    dialogs.Clear();
    bool stayed = false;
    ASSERT_NO_FATAL_FAILURE(InShareEditor(duralumin, [&](TfrmComponentEditor* d) {
        ASSERT_NO_FATAL_FAILURE(Hold());
        TypeShareAndOK(d, QStringLiteral("55"), kilogram);
        stayed = d->isVisible();
        d->btnCancel->click();
    }));
    EXPECT_TRUE(stayed);
    const QStringList told = Errors();
    ASSERT_EQ(told.size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("не сохранены"))) << told[0].toStdString();
    for (const char* wrong : {"locked", "busy", "сохранятся сами"})
        EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
    ASSERT_NO_FATAL_FAILURE(IdleSaveAfterRelease());
    EXPECT_EQ(StoredShare(duralumin), stored);
    EXPECT_EQ(space->UndoManager()->Level(), 0);
}

// The system ends the program while a new group waits for another program's write: SIGHUP (the terminal
// closed), SIGINT (Ctrl+C) and SIGTERM, each as the program's handler receives it, ask before the work is
// thrown away, "Нет" the default; "Нет" keeps the program, the work and the window exactly as they were:
// the favourites window stays open, and once the other program is done (the group written by the
// automatic save) F4 in the tree, the properties pane's command and "Обновить" work as before. The next
// signal, nothing left to lose, ends the window without a question. Before, SIGHUP and SIGINT ended the
// program with the group unwritten, and a refused close left the window's panes dead.
TEST_F(OtherWriterTest, EachEndingSignalAsksAboutWaitingWorkAndNoLeavesTheWindowAsItWas) {
    for (const int signal : {SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL); // as a program started from a terminal has them
    const std::unique_ptr<QObject> termination = InstallTerminationHandling(app);
    const auto restored = qScopeGuard([] {
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            ::signal(signal, SIG_DFL);
    });
    ASSERT_TRUE(platform::system::TerminationSignal::instance().installed());
    form->Action(QStringLiteral("ActionFavorites"))->setChecked(false);
    RunEnabled("ActionFavorites");
    QPointer<TfrmFavorites> favourites = FavoritesOfClient(form);
    ASSERT_TRUE(favourites && favourites->isVisible());

    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(ReadyNewGroupWhileHeld(&shown));
    RunEnabled("ActionNewTreeNode");
    osys::displayAll();
    ASSERT_TRUE(shown);
    ASSERT_NE(Group("Нержавеющие"), nullptr);
    ASSERT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "no work waiting";

    // The signal as the system sends it; the handler's answer runs in the loop.
    const auto send = [&](int signal) {
        dialogs.Clear();
        dialogs.Answer(mrNo);
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        QDeadlineTimer limit(20000);
        while (dialogs.Asked().empty() && form->isVisible() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        ASSERT_NO_FATAL_FAILURE(send(signal));
        ASSERT_EQ(dialogs.Asked().size(), 1u) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(dialogs.Asked()[0].Text.contains(QStringLiteral("Закрыть программу?")))
            << dialogs.Asked()[0].Text.toStdString();
        EXPECT_EQ(dialogs.Asked()[0].Default, mbNo) << "Enter throws the work away";
        EXPECT_TRUE(form->isVisible()) << "the program ended with the work";
        EXPECT_NE(Group("Нержавеющие"), nullptr);
        EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "the work was dropped";
        EXPECT_TRUE(favourites && favourites->isVisible()) << "the favourites window was closed";
    }

    // The other program done: the waiting group is written.
    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(IdleSaveAfterRelease());
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Нержавеющие")), 1);

    // The window works as before, reached as the user reaches it: F4 in the tree opens the material's
    // wizard; a click into the properties pane makes the pane's commands usable, and F4 on a value's row
    // there opens the value dialog; again after "Обновить".
    const auto usable = [&] {
        auto* steel = Named<TMaterial>("Сталь 20");
        ASSERT_NE(steel, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QWidget* tree = form->Tree(QStringLiteral("btvMaterial"));
        tree->setFocus();
        bool opened = false;
        testsupport::WhenWizardShown([](TkxWizardForm* w) { w->Wizard()->Cancel(); }, &opened);
        QTest::keyClick(tree, Qt::Key_F4);
        osys::displayAll();
        EXPECT_TRUE(opened) << "F4 opened no wizard";
        TPropValue* density = OwnValue(steel, QStringLiteral("Плотность"));
        ASSERT_NE(density, nullptr);
        form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        osys::displayAll();
        TfrmProperties* pane = PropertiesPane();
        ASSERT_NE(pane, nullptr);
        // A click into the pane's list, then the value's row made current there.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::mouseClick(pane->tv->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        pane->tv->LocateObject(density);
        QCoreApplication::processEvents();
        ASSERT_EQ(pane->GetFocusedPropValue(), density);
        EXPECT_TRUE(pane->ActionUpdate->isEnabled()) << "the properties pane's command stays disabled";
        bool edited = false;
        WhenModalOf<TfrmPropValueEditor>([](TfrmPropValueEditor* d) { d->reject(); }, &edited);
        QTest::keyClick(pane->tv, Qt::Key_F4);
        osys::displayAll();
        EXPECT_TRUE(edited) << "F4 in the properties pane opened nothing";
    };
    ASSERT_NO_FATAL_FAILURE(usable());
    RunEnabled("ActionRefreshSystem");
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(usable());
    EXPECT_TRUE(favourites && favourites->isVisible()) << "the favourites window was closed";

    // Nothing left to lose: the next signal ends the window unasked.
    ASSERT_NO_FATAL_FAILURE(send(SIGHUP));
    EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
}

} // namespace

// "Подробнее" on an object while the other program holds the file: the information window, cut short
// while its pages read, is told once in the program's words and leaves no window behind (a hidden one
// kept for the rest of the session); once the file is free the same command shows it.
TEST_F(HeldCatalogueReadTest, AnInformationWindowTheHeldFileCutsShortIsToldAndLeavesNoWindow) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(round, nullptr);
    ASSERT_NE(round->GetShape(), nullptr);
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    // The information windows alive now, shown or not.
    const auto infoWindows = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int alive = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<TkxWizardForm*>(w); wizard && !wizard->isVisible())
                ++alive;
        return alive;
    };
    // The information window that the press opens over the window it is pressed in, closed as it shows.
    const auto whenInfoShown = [](bool* opened) {
        auto done = std::make_shared<bool>(false);
        const QPointer<QWidget> under = QApplication::activeModalWidget();
        testsupport::WhenModalWindow(
            [under](QDialog* d) {
                return d != under.data() && testsupport::WizardSettled(qobject_cast<TkxWizardForm*>(d));
            },
            [](QDialog* d) { d->reject(); }, opened, done);
        return done;
    };
    struct Case {
        const char* what;
        std::function<void(const std::function<void()>& press)> around; // runs press where it is offered
        std::function<void()> press;
    };
    TfrmSortamentWizard* page = nullptr;
    const Case cases[] = {
        {"the sortament wizard's \"?\" beside its shape",
         [&](const std::function<void()>& press) {
             ASSERT_NO_FATAL_FAILURE(ShowInTree(round));
             bool shown = false;
             testsupport::WhenWizardOf<TfrmSortamentWizard>(
                 [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
                     page = f;
                     press();
                     page = nullptr;
                     w->reject();
                 },
                 &shown);
             Dispatched([&] { RunEnabled("ActionUpdate"); });
             EXPECT_TRUE(shown);
         },
         [&] { QTest::mouseClick(page->btnInformShape, Qt::LeftButton); }},
        {"the catalogue window's \"Подробнее...\" (F3) on a material",
         [&](const std::function<void()>& press) {
             ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
             press();
         },
         [&] { Dispatched([&] { RunEnabled("ActionInform"); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = infoWindows();
        // Held: told once, and no information window left.
        c.around([&] {
            ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
            dialogs.Clear();
            bool opened = false;
            const auto done = whenInfoShown(&opened);
            c.press();
            QTest::qWait(20); // what the press handed on to be told after it
            *done = true;
            ToldOnceInTheProgramsWords();
            EXPECT_EQ(infoWindows(), before) << "an information window was left behind";
            LetGo();
        });
        // Free: the same command shows the information.
        c.around([&] {
            dialogs.Clear();
            bool opened = false;
            const auto done = whenInfoShown(&opened);
            c.press();
            *done = true;
            EXPECT_TRUE(opened) << "no information once the file is free";
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        });
        EXPECT_EQ(infoWindows(), before);
    }
}

// A client's new object and XML import given the name of one the file holds, and a client's expression,
// while the other program holds the file, nothing of them read since "Обновить": the answer is the
// database's code, never a duplicate let in nor a fault of the client's expression; once the file is free,
// the same request is refused as a duplicate (or answered), and the file holds one object of the name.
TEST_F(HeldCatalogueReadTest, AClientsRequestWhoseCheckCouldNotReadAnswersTheDatabasesCode) {
    const auto all = [&](const char* cls) {
        return space->GetSystem()
            ->extent(space->GetSystem()->model().findClass(QString::fromLatin1(cls)))
            .items();
    };
    TAbsTreeNode* group = nullptr;
    for (osys::Object* o : all("MaterialGroup"))
        if (auto* g = dynamic_cast<TAbsTreeNode*>(o); g && !g->GetPartOf() && !group)
            group = g;
    ASSERT_NE(group, nullptr);
    const QString groupName = group->GetName();
    TAbsTreeLeaf* shape = nullptr;
    for (osys::Object* o : all("Shape"))
        if (auto* s = dynamic_cast<TAbsTreeLeaf*>(o); s && s->GetPartOf())
            shape = s;
    ASSERT_NE(shape, nullptr);
    const QString shapeName = shape->GetName();
    // The group by its database id: found in memory once read, so that the request's first read under the
    // hold is the check of the name among the group's shapes.
    const QString shapeGroupKey = QStringLiteral("P%1").arg(shape->GetPartOf()->id());
    const QString xml =
        QStringLiteral("<newobject><classname>MaterialGroup</classname><name>%1</name></newobject>")
            .arg(groupName);
    const struct {
        const char* what;
        QString topic;
        QList<QPair<QString, QString>> attributes;
        int freeCode;    // once the file is free
        const char* cls; // the class whose objects of the name are counted; none for a reading request
        QString name;
    } cases[] = {
        {"a new root group",
         QStringLiteral("ObjectNew"),
         {{QStringLiteral("ClassID"), QStringLiteral("MaterialGroup")},
          {QStringLiteral("Client"), QStringLiteral("0")},
          {QStringLiteral("Name"), groupName}},
         5,
         "MaterialGroup",
         groupName},
        {"a new shape in its group",
         QStringLiteral("ObjectNew"),
         {{QStringLiteral("ClassID"), QStringLiteral("Shape")},
          {QStringLiteral("Client"), QStringLiteral("0")},
          {QStringLiteral("PartOf"), shapeGroupKey},
          {QStringLiteral("Name"), shapeName}},
         5,
         "Shape",
         shapeName},
        {"an XML import of a root group",
         QStringLiteral("CreateObjectByXML"),
         {{QStringLiteral("xml"), xml}},
         100,
         "MaterialGroup",
         groupName},
        {"an expression",
         QStringLiteral("EvaluateExpression"),
         {{QStringLiteral("Expression"), QStringLiteral("Material.allInstances->size")}},
         0,
         nullptr,
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
        (void)all("ShapeGroup"); // the groups read again while the file is free; their shapes are not
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
        const Reply held = Ask(c.topic, c.attributes);
        LetGo();
        // The root groups the window's trees show are read again by "Обновить": their check answers from
        // memory, and a duplicate is a duplicate. What the check could not read is the database's refusal.
        if (held.code != c.freeCode || c.freeCode == 0) {
            EXPECT_EQ(held.code, 1022) << held.message.toStdString();
            EXPECT_TRUE(held.message.contains(QStringLiteral("занята другой программой")))
                << held.message.toStdString();
        }
        const Reply free = Ask(c.topic, c.attributes);
        EXPECT_EQ(free.code, c.freeCode) << free.message.toStdString();
        if (c.cls) {
            // What the file holds, read anew.
            Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
            int named = 0;
            for (osys::Object* o : all(c.cls))
                if (auto* e = dynamic_cast<TAbsTreeElement*>(o); e && e->GetName() == c.name)
                    ++named;
            EXPECT_EQ(named, 1);
        }
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
}

// A client's new group with its dialog, accepted while another program holds the file: the request keeps
// nothing for the automatic save, so the client is answered the database's code, the user is told once
// that the change was taken back (never that it will be saved by itself), and the file holds no such group.
TEST_F(HeldCatalogueReadTest, ANewObjectsDialogAcceptedWhileTheFileIsHeldIsTakenBackAndSaidSo) {
    const QString name = QStringLiteral("Группа при занятом файле");
    RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object* object, const TNewObjectParams&) {
        Hold(); // the other program takes the file while the user's dialog is open
        return object;
    });
    dialogs.Clear();
    const Reply r =
        Ask(QStringLiteral("ObjectNew"), {{QStringLiteral("ClassID"), QStringLiteral("MaterialGroup")},
                                          {QStringLiteral("ShowDialog"), QStringLiteral("1")},
                                          {QStringLiteral("Client"), QStringLiteral("0")},
                                          {QStringLiteral("Name"), name}});
    RegisterEditor(TEditorKind::GroupWizard, {});
    Release();
    EXPECT_EQ(r.code, 1022) << r.message.toStdString();
    const QStringList told = dialogs.MessageTexts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("Внесенные изменения отменены."))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("сохранятся сами"))) << told[0].toStdString();
    // Nothing waits for a later write either: the file, read anew once free, has no group of the name.
    QCoreApplication::processEvents();
    Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
    const auto groups =
        space->GetSystem()->extent(space->GetSystem()->model().findClass(QStringLiteral("MaterialGroup")));
    for (osys::Object* o : groups.items())
        if (auto* g = dynamic_cast<TAbsTreeNode*>(o))
            EXPECT_NE(g->GetName(), name);
}

// A client's expression that names an object of the file by its identity, asked while the other program
// holds the file and nothing has read the object: the client is answered the database's code, never "no
// such object"; once the file is free the same expression answers the object.
TEST_F(HeldCatalogueReadTest, AnExpressionNamingAnUnreadObjectByItsIdentityAnswersTheDatabasesCode) {
    Dispatched([&] { RunEnabled("ActionRefreshSystem"); });
    // A group of the file that nothing read: "Обновить" reads the trees' first levels only.
    qint32 id = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unread"));
        db.setDatabaseName(file_);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT BOLD_ID FROM ABSTREENODE ORDER BY BOLD_ID DESC")));
        while (!id && q.next())
            if (!space->GetSystem()->findById(q.value(0).toInt()))
                id = q.value(0).toInt();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("unread"));
    ASSERT_NE(id, 0) << "every group was read";
    const QList<QPair<QString, QString>> expression{
        {QStringLiteral("Expression"), QStringLiteral("'%1'.boldObjectByID").arg(id)}};

    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess());
    const Reply held = Ask(QStringLiteral("EvaluateExpression"), expression);
    LetGo();
    EXPECT_EQ(held.code, 1022) << held.message.toStdString() << " (" << held.objects << " objects)";
    EXPECT_TRUE(held.message.contains(QStringLiteral("занята другой программой")))
        << held.message.toStdString();

    const Reply free = Ask(QStringLiteral("EvaluateExpression"), expression);
    EXPECT_EQ(free.code, 0) << free.message.toStdString();
    EXPECT_EQ(free.objects, 1);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
}

// A client's request sent while the user's save waits for the other program (a value changed, OK) waits for
// the save's end, then its own read of the held file or its own save waits: the client is answered the
// database's code within the machine's wait counted from its request, never after the save's wait and a
// whole wait of its own.
TEST_F(HeldCatalogueReadTest, AClientsRequestDuringTheUsersSaveWaitIsAnsweredWithinOneWait) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    constexpr int kWaitMs = 3000;
    // What the program, the bus and the client's own end may add to one wait.
    constexpr int kMarginMs = 1500;
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), kWaitMs));
    TBusClients clients;
    QString error;
    ASSERT_TRUE(clients.Serve(&error)) << error.toStdString();
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    TPropValue* density = OwnValue(steel, QStringLiteral("Плотность"));
    ASSERT_NE(density, nullptr);
    // Another material, whose properties the window has not shown: read from the file.
    auto* other = Named<TMaterial>("Ст3");
    ASSERT_NE(other, nullptr);
    const QString otherKey = QStringLiteral("ObjectID=P%1").arg(other->id());
    const struct {
        const char* what;
        const char* begin; // how the other program holds the file
        QString topic;
        QStringList attributes;
        const char* number; // the user's new density
    } cases[] = {
        {"a read of the held file",
         "BEGIN EXCLUSIVE",
         QStringLiteral("Properties"),
         {QStringLiteral("ClassID=Material"), otherKey, QStringLiteral("Action=get")},
         "7,3"},
        {"a save into the file another program writes",
         "BEGIN IMMEDIATE",
         QStringLiteral("SetCodeMaterialOrSortamentEx"),
         {QStringLiteral("ClassID=Material"), otherKey, QStringLiteral("Code=КЛ-ОЖИДАНИЕ")},
         "7,4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess* client = clients.Ready(c.topic, c.attributes);
        dialogs.Clear();
        bool shown = false;
        QElapsedTimer sent;
        WhenModalOf<TfrmPropValueEditor>(
            [&](TfrmPropValueEditor* d) {
                ASSERT_NO_FATAL_FAILURE(HoldInAnotherProcess(c.begin));
                testsupport::TypeNumberAndOK(d, QString::fromUtf8(c.number));
            },
            &shown);
        const QStringList waited = WatchWaitWindow(
            [&] { ASSERT_NO_FATAL_FAILURE(InPropertiesPane(steel, density, &TfrmProperties::ActionUpdate)); },
            [&] {
                // The client's request, sent as the save's wait begins.
                client->write("\n");
                EXPECT_TRUE(client->waitForBytesWritten(10000));
                sent.start();
            });
        ASSERT_TRUE(shown);
        ASSERT_TRUE(sent.isValid()) << "the save did not wait";
        EXPECT_TRUE(waited.contains(TUndoManager::SaveWaitCaption())) << waited.join('|').toStdString();
        const TBusAnswer answer = TBusClients::Answer(client);
        const qint64 took = sent.elapsed();
        LetGo();
        EXPECT_EQ(answer.code, 1022) << answer.exitCode << " " << answer.error.toStdString();
        EXPECT_LE(took, kWaitMs + kMarginMs) << "answered after " << took << " ms";
        // The user's value waits for the automatic save; written before the next case.
        ASSERT_NO_FATAL_FAILURE(IdleSaveAfterRelease());
    }
    // The refused write was kept for no later save.
    EXPECT_NE(Stored(QStringLiteral("SELECT CODE FROM MATERIAL WHERE BOLD_ID = %1").arg(other->id())),
              QStringLiteral("КЛ-ОЖИДАНИЕ"));
}
