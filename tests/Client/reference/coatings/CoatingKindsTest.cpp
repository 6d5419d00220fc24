// The coating kinds driven through their windows' actions: the wizard (steps, captions, help per step,
// the duplicate question, "Настроить", the summary), the list of the objects a kind is assigned to (list
// and delete modes, an unassigned kind), and the catalogue window (commands per mode and node, the undo
// block of a visit read back from the file, cut and paste, the single instance behind its slot).
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"
#include "tests/Client/tools/coatings/CoatingFixture.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"

#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/wizard/SummaryPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace wizardtest;

namespace {

// The coating catalogue of CoatingContent ("Металлические" with "Цинковое", assigned to the group
// "Стали", to "Сталь 20" and here also to "Медь", and "Без шаблона", unassigned), an empty group
// "Пустая" and a group "Прочие" with the kind "Хромовое".
class CoatingKinds : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterGroupWizard();
        RegisterCoatingWindows();
        SetDeleteModuleManager(&modules.manager);
        c = CoatingContent::Build(*space.GetSystem());
        auto* onCopper = make<TCoatingEx>();
        onCopper->SetLeftMember(c.copper);
        onCopper->SetRightMember(c.zinc);
        onCopper->SetEnumItem(c.ue3);
        emptyGroup = named<TCoatingGroup>(QStringLiteral("Пустая"));
        others = named<TCoatingGroup>(QStringLiteral("Прочие"));
        chrome = leaf<TCoating>(QStringLiteral("Хромовое"), others);
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        delete CoatingManagerInstance();
        SetDeleteModuleManager(nullptr);
        ClientServices().CoatingManager = nullptr;
        ClientServices().ShowDesignationPatternEditor = nullptr;
        DriverFixture::TearDown();
    }

    void SelectNode(TcxBoldTreeView* tree, osys::Object* element) {
        const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(tree, element, false);
        ASSERT_TRUE(node) << static_cast<TAbsTreeElement*>(element)->GetName().toStdString();
        tree->SetSelected(node);
    }
    void RunManager(bool editable, std::function<void(TfrmCoatingManager*)> step) {
        reftest::OnShow<TfrmCoatingManager> on(std::move(step));
        ShowCoatingManager(&space, editable);
        EXPECT_TRUE(on.ran);
    }
    // The names of the live elements of the class, as a fresh space reads them from the file.
    QStringList StoredNames(const char* className) {
        testsupport::RecordingSpace fresh;
        fresh.SetConnectionStringSource([this] { return file.connectionString(); });
        EXPECT_TRUE(fresh.ConnectDatabase());
        QStringList names;
        const osys::ClassInfo* k = fresh.GetSystem()->model().findClass(QString::fromUtf8(className));
        for (osys::Object* o : fresh.SystemPersistence()->loadExtent(k))
            names << static_cast<TAbsTreeElement*>(o)->GetName();
        names.sort();
        return names;
    }
    // The group each stored kind is in, as "kind/group".
    QStringList StoredPlaces() {
        testsupport::RecordingSpace fresh;
        fresh.SetConnectionStringSource([this] { return file.connectionString(); });
        EXPECT_TRUE(fresh.ConnectDatabase());
        QStringList places;
        for (osys::Object* o : fresh.SystemPersistence()->loadExtent(cls(TCoating::ClassName))) {
            auto* kind = static_cast<TCoating*>(o);
            places << kind->GetName() + "/" + (kind->GetPartOf() ? kind->GetPartOf()->GetName() : QString());
        }
        places.sort();
        return places;
    }
    // The key pressed in the widget of the active window, as the user does.
    static void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        gluetest::Focus(widget);
        QTest::keyClick(widget, key, modifiers);
    }
    // Types the name into the wizard's first step.
    static void TypeName(TfrmCoatingWizard* f, const QString& name) {
        qobject_cast<QComboBox*>(f->edName)->setEditText(name);
    }

    testsupport::ModuleRecorder modules;
    CoatingContent c;
    TCoatingGroup *emptyGroup = nullptr, *others = nullptr;
    TCoating* chrome = nullptr;
};

// ---- The wizard ----

// A new kind: the caption, the three steps and the summary with their help topics, the name and the
// group on the first step's tab "Общие атрибуты", the summary of the name and the schema; "Готово"
// stores the kind in the group with a pattern of its own.
TEST_F(CoatingKinds, WizardStepsHelpAndSummary) {
    QStringList captions, summary, tabs;
    std::vector<int> help;
    QString title;
    reftest::OnWizard<TfrmCoatingWizard> on([&](TfrmCoatingWizard* f, TkxWizardForm* w) {
        title = w->Wizard()->Caption();
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        TypeName(f, QStringLiteral("  Никелевое "));
        for (int i = 0; i < 4; ++i) {
            captions << w->Wizard()->Steps().GetCurrent()->Caption();
            // The tab shown on this step with the fields it holds: "caption:name,group".
            QTabWidget* tab = f->pcMain;
            QString shown = tab && tab->isVisible() ? tab->tabText(tab->currentIndex()) + ":" : QString();
            for (QWidget* field : {f->edName, static_cast<QWidget*>(f->edPartOf)})
                if (tab && tab->currentWidget()->isAncestorOf(field) && field->isVisible())
                    shown += field->objectName() + ",";
            tabs << shown;
            w->ActionHelp->trigger();
            if (i < 3)
                w->ActionNext->trigger();
        }
        if (TframeSummaryPage* page = f->LeafDriver()->GetSummaryPage())
            summary = SummaryRows(page);
        w->ActionNext->trigger();
    });
    TCoating* made = NewCoatingKind(&space, c.group, Params(wmInsert, c.group));
    ASSERT_TRUE(made);
    EXPECT_EQ(title, QStringLiteral("Добавление вида покрытия"));
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"Введите наименование вида покрытия",
                                               "Введите назначение вида покрытия и дополнительные указания",
                                               "Настройте шаблон обозначения"}));
    EXPECT_EQ(help, (std::vector<int>{814, 815, 816, 817}));
    EXPECT_EQ(tabs, (QStringList{"Общие атрибуты:edName,edPartOf,", "", "", ""}));
    ASSERT_TRUE(made->GetDesignationPattern());
    EXPECT_EQ(summary, QStringList{QStringLiteral("Наименование|Шаблон обозначения=Никелевое|") +
                                   made->GetDesignationPattern()->GetShema()});
    EXPECT_EQ(made->GetName(), QStringLiteral("Никелевое"));
    EXPECT_EQ(made->GetPartOf(), c.group);
}

// Editing and the information: the other captions, help 819 on every step, the kind's schema shown.
TEST_F(CoatingKinds, WizardEditAndInformationThroughTheDispatch) {
    for (bool edit : {true, false}) {
        SCOPED_TRACE(edit);
        QStringList captions;
        std::vector<int> help;
        QString schema;
        reftest::OnWizard<TfrmCoatingWizard> on([&](TfrmCoatingWizard* f, TkxWizardForm* w) {
            w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
            for (int i = 0; i < 3; ++i) {
                w->Wizard()->Steps().SetCurrentIndex(i);
                captions << w->Wizard()->Steps().GetCurrent()->Caption();
                w->ActionHelp->trigger();
            }
            schema = f->edSchema->text();
        });
        if (edit)
            EditObject(c.zinc);
        else
            ShowObjectInfo(c.zinc);
        EXPECT_TRUE(on.ran);
        EXPECT_EQ(captions, (QStringList{"Основные сведения", "Описание", "Шаблон обозначения"}));
        EXPECT_EQ(help, (std::vector<int>{819, 819, 819}));
        EXPECT_EQ(schema, c.zinc->GetDesignationPattern()->GetShema());
    }
}

// A name another kind of the group has keeps the wizard on its first step after the question; a name
// only another group has passes.
TEST_F(CoatingKinds, WizardDuplicateNameKeepsTheFirstStep) {
    struct Case {
        const char* name;
        const char* typed;
        TCoatingGroup* group;
        bool refused;
    };
    const Case cases[] = {
        {"same group, letter case and blanks", " цинковое ", c.group, true},
        {"another group's kind", "Хромовое", c.group, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dialogs.Clear();
        dialogs.Answer(mrNo);
        int step = -1;
        reftest::OnWizard<TfrmCoatingWizard> on([&](TfrmCoatingWizard* f, TkxWizardForm* w) {
            TypeName(f, QString::fromUtf8(k.typed));
            w->ActionNext->trigger();
            step = w->Wizard()->Steps().CurrentIndex();
        });
        NewCoatingKind(&space, k.group, Params(wmInsert, k.group));
        EXPECT_EQ(step, k.refused ? 0 : 1);
        if (k.refused) {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1);
            EXPECT_EQ(dialogs.MessageTexts().first(),
                      QStringLiteral("Вид покрытия уже присутствует в справочнике.\n  Наименование: %1\n "
                                     "Показать указанное покрытие в справочнике?")
                          .arg(QString::fromUtf8(k.typed).trimmed()));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
    }
}

// "Настроить" opens the pattern editor on the kind's pattern in design mode (view only for the
// information) and shows the schema the editor left.
TEST_F(CoatingKinds, WizardSetupOpensThePatternEditor) {
    struct Call {
        int access;
        TDesignationPattern* pattern;
        int mode;
    };
    std::vector<Call> calls;
    ClientServices().ShowDesignationPatternEditor = [&](TObjectSpace*, int access,
                                                        TDesignationPattern* pattern, int mode) {
        calls.push_back({access, pattern, mode});
        if (access != 2)
            CoatingContent::C::clearFieldDefs(pattern);
        return true;
    };
    TDesignationPattern* pattern = c.zinc->GetDesignationPattern();
    const QString before = pattern->GetShema();
    QString shown, after;
    reftest::OnWizard<TfrmCoatingWizard> view(
        [&](TfrmCoatingWizard* f, TkxWizardForm*) { f->btnSetup->click(); });
    ShowObjectInfo(c.zinc);
    reftest::OnWizard<TfrmCoatingWizard> edit([&](TfrmCoatingWizard* f, TkxWizardForm* w) {
        w->Wizard()->Steps().SetCurrentIndex(2);
        f->btnSetup->click();
        shown = f->edSchema->text();
        after = pattern->GetShema();
    });
    EditObject(c.zinc);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].access, 2);
    EXPECT_EQ(calls[1].access, 1);
    for (const Call& call : calls) {
        EXPECT_EQ(call.pattern, pattern);
        EXPECT_EQ(call.mode, 0);
    }
    // The schema the editor left shows at once.
    EXPECT_NE(after, before);
    EXPECT_EQ(shown, after);
}

// ---- The list of the objects with a kind ----

// List mode: the caption, the objects by name with the first focused, the status bar with the kind's
// path and the count, no "O&K", "&Закрыть"; "Подробнее..." opens the focused object's information.
TEST_F(CoatingKinds, AssignedObjectsListMode) {
    RecordInformOpeners();
    QStringList names;
    reftest::OnShow<TfrmCoatingAssignedToObjects> on([&](TfrmCoatingAssignedToObjects* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Объекты с указанным покрытием"));
        EXPECT_EQ(w->GetHelpContext(), 823);
        for (int i = 0; i < w->tvObjects->topLevelItemCount(); ++i)
            names << w->tvObjects->topLevelItem(i)->text(0);
        EXPECT_EQ(w->tvObjects->currentItem(), w->tvObjects->topLevelItem(0));
        EXPECT_FALSE(w->btnOK->isVisible());
        EXPECT_EQ(w->btnCancel->text(), QStringLiteral("&Закрыть"));
        EXPECT_TRUE(w->StatusBar->isVisible());
        EXPECT_EQ(w->StatusBar->findChild<QLabel*>(QStringLiteral("lbKind"))->text(),
                  QStringLiteral("Вид покрытия: ") + c.zinc->GetPath());
        EXPECT_EQ(w->StatusBar->findChild<QLabel*>(QStringLiteral("lbCount"))->text(),
                  QStringLiteral("Объектов: 3"));
        Press(w->tvObjects, Qt::Key_F3);
        w->btnCancel->click();
    });
    EXPECT_FALSE(ShowCoatingAssignedObjects(c.zinc, false));
    EXPECT_TRUE(on.ran);
    QStringList expected{c.copper->GetDisplayValue(), c.steels->GetDisplayValue(),
                         c.steel20->GetDisplayValue()};
    expected.sort();
    EXPECT_EQ(names, expected);
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(static_cast<TBusinessClassesRoot*>(informed[0])->GetDisplayValue(), expected.first());
    EXPECT_FALSE(c.zinc->isDeleted());
}

// Delete mode on an assigned kind: "О&тмена" keeps everything, "O&K" deletes the kind and its three
// assignments. An unassigned kind: no window, the plain question; the list mode shows the message.
TEST_F(CoatingKinds, AssignedObjectsDeleteModeAndUnassignedKinds) {
    {
        reftest::OnShow<TfrmCoatingAssignedToObjects> on([&](TfrmCoatingAssignedToObjects* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Удаление объекта"));
            EXPECT_EQ(w->GetHelpContext(), 818);
            EXPECT_EQ(w->tvObjects->topLevelItemCount(), 3);
            EXPECT_FALSE(w->StatusBar->isVisible());
            EXPECT_TRUE(w->btnOK->isDefault());
            EXPECT_EQ(w->btnCancel->text(), QStringLiteral("О&тмена"));
            w->btnCancel->click();
        });
        EXPECT_FALSE(ShowCoatingAssignedObjects(c.zinc, true));
        EXPECT_TRUE(on.ran);
        EXPECT_FALSE(c.zinc->isDeleted());
        EXPECT_EQ(c.zinc->GetCoatingLeftMember().Count(), 3);
    }
    {
        reftest::OnShow<TfrmCoatingAssignedToObjects> on(
            [](TfrmCoatingAssignedToObjects* w) { w->btnOK->click(); });
        EXPECT_TRUE(ShowCoatingAssignedObjects(c.zinc, true));
        EXPECT_TRUE(on.ran);
    }
    space.SystemPersistence()->save();
    EXPECT_EQ(StoredNames(TCoating::ClassName), (QStringList{"Без шаблона", "Хромовое"}));
    EXPECT_EQ(storedCount(TCoatingEx::ClassName), 0);
    EXPECT_TRUE(dialogs.Asked().empty());

    struct Case {
        const char* name;
        bool deleteMode;
        int answer;
        const char* message;
        bool deleted;
    };
    const Case cases[] = {
        {"list mode", false, mrNone, "Нет объектов с указанным покрытием.", false},
        {"delete, No", true, mrNo, "Удалить объект\n\n\"Без шаблона\"?", false},
        {"delete, Yes", true, mrYes, "Удалить объект\n\n\"Без шаблона\"?", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dialogs.Clear();
        if (k.answer != mrNone)
            dialogs.Answer(k.answer);
        reftest::OnShow<TfrmCoatingAssignedToObjects> on([](TfrmCoatingAssignedToObjects*) {});
        EXPECT_EQ(ShowCoatingAssignedObjects(c.bare, k.deleteMode), k.deleted);
        EXPECT_FALSE(on.ran);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(k.message)});
        EXPECT_EQ(c.bare->isDeleted(), k.deleted);
    }
}

// ---- The catalogue window ----

// The commands by mode and current node: hidden without editing; "Удалить" for a kind or an empty group;
// "Объекты с указанным покрытием..." for a kind; the buttons by mode.
TEST_F(CoatingKinds, ManagerCommandsByModeAndNode) {
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        RunManager(editable, [&](TfrmCoatingManager* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Виды покрытий"));
            EXPECT_EQ(w->GetHelpContext(), 820);
            EXPECT_EQ(w->btnOK->isEnabled(), editable);
            EXPECT_EQ(w->btnCancel->text(),
                      editable ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"));
            for (QAction* a : {w->ActionNewGroup, w->ActionNewKind, w->ActionEdit, w->ActionDelete,
                               w->ActionCut, w->ActionPaste})
                EXPECT_EQ(a->isVisible(), editable) << a->objectName().toStdString();
            struct Row {
                osys::Object* node;
                bool remove, objects;
            };
            for (const Row& r :
                 {Row{c.group, false, false}, Row{emptyGroup, true, false}, Row{c.zinc, true, true}}) {
                SelectNode(w->tvCoatings, r.node);
                SCOPED_TRACE(static_cast<TAbsTreeElement*>(r.node)->GetName().toStdString());
                EXPECT_EQ(w->ActionNewGroup->isEnabled(), editable);
                EXPECT_EQ(w->ActionNewKind->isEnabled(), editable);
                EXPECT_EQ(w->ActionEdit->isEnabled(), editable);
                EXPECT_EQ(w->ActionCut->isEnabled(), editable);
                EXPECT_EQ(w->ActionDelete->isEnabled(), editable && r.remove);
                EXPECT_FALSE(w->ActionPaste->isEnabled());
                EXPECT_TRUE(w->ActionInform->isEnabled());
                EXPECT_EQ(w->ActionObjects->isEnabled(), r.objects);
                EXPECT_EQ(w->Description->GetOwnerObject(), r.node);
            }
            // The view switches follow their bars.
            w->ActionShowToolbar->trigger();
            EXPECT_FALSE(w->tbMain->isVisibleTo(w));
            w->ActionShowDescription->trigger();
            EXPECT_FALSE(w->Description->isVisibleTo(w));
            w->ActionShowToolbar->trigger();
            w->ActionShowDescription->trigger();
        });
    }
}

// Cancelling an editable visit after a new kind, a new group and a cut and paste asks, and drops all of
// it: the file holds what it held. "O&K" keeps all of it.
TEST_F(CoatingKinds, ManagerVisitIsOneUndoBlock) {
    const QStringList kindsBefore = StoredPlaces();
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        dialogs.Clear();
        RunManager(true, [&](TfrmCoatingManager* w) {
            SelectNode(w->tvCoatings, c.zinc);
            reftest::OnWizard<TfrmCoatingWizard> wizard([](TfrmCoatingWizard* f, TkxWizardForm* ww) {
                qobject_cast<QComboBox*>(f->edName)->setEditText(QStringLiteral("Оловянное"));
                for (int i = 0; i < 4 && ww->isVisible(); ++i)
                    ww->ActionNext->trigger();
            });
            Press(w->tvCoatings, Qt::Key_Insert);
            ASSERT_TRUE(wizard.ran);
            ASSERT_TRUE(w->FocusedKind());
            EXPECT_EQ(w->FocusedKind()->GetName(), QStringLiteral("Оловянное"));
            SelectNode(w->tvCoatings, chrome);
            Press(w->tvCoatings, Qt::Key_X, Qt::ControlModifier);
            SelectNode(w->tvCoatings, emptyGroup);
            ASSERT_TRUE(w->ActionPaste->isEnabled());
            Press(w->tvCoatings, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(chrome->GetPartOf(), emptyGroup);
            EXPECT_EQ(w->FocusedKind(), chrome);
            EXPECT_FALSE(w->ActionPaste->isEnabled());
            if (keep) {
                w->btnOK->click();
                return;
            }
            // "No" keeps the window open with everything; "Yes" drops it.
            dialogs.Answer(mrNo);
            w->btnCancel->click();
            EXPECT_TRUE(w->isVisible());
            dialogs.Answer(mrYes);
            w->btnCancel->click();
            EXPECT_FALSE(w->isVisible());
        });
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        if (keep) {
            EXPECT_TRUE(dialogs.Asked().empty());
            EXPECT_EQ(StoredPlaces(), (QStringList{"Без шаблона/Металлические", "Оловянное/Металлические",
                                                   "Хромовое/Пустая", "Цинковое/Металлические"}));
        } else {
            EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Отказываетесь от внесенных изменений?",
                                                           "Отказываетесь от внесенных изменений?"}));
            EXPECT_EQ(StoredPlaces(), kindsBefore);
            EXPECT_EQ(chrome->GetPartOf(), others);
        }
    }
}

// "Удалить" on a kind goes through the list of its objects; on an empty group through the group delete
// flow; "Объекты с указанным покрытием..." lists without deleting.
TEST_F(CoatingKinds, ManagerDeleteAndObjects) {
    RunManager(true, [&](TfrmCoatingManager* w) {
        SelectNode(w->tvCoatings, c.zinc);
        reftest::OnShow<TfrmCoatingAssignedToObjects> list([](TfrmCoatingAssignedToObjects* l) {
            EXPECT_FALSE(l->btnOK->isVisible());
            l->btnCancel->click();
        });
        w->ActionObjects->trigger();
        EXPECT_TRUE(list.ran);
        reftest::OnShow<TfrmCoatingAssignedToObjects> confirm([](TfrmCoatingAssignedToObjects* l) {
            EXPECT_TRUE(l->btnOK->isVisible());
            l->btnOK->click();
        });
        Press(w->tvCoatings, Qt::Key_Delete);
        EXPECT_TRUE(confirm.ran);
        EXPECT_TRUE(c.zinc->isDeleted());
        SelectNode(w->tvCoatings, emptyGroup);
        dialogs.Answer(mrYes);
        Press(w->tvCoatings, Qt::Key_Delete);
        EXPECT_TRUE(emptyGroup->isDeleted());
        w->btnOK->click();
    });
    EXPECT_EQ(StoredNames(TCoatingGroup::ClassName), (QStringList{"Металлические", "Прочие"}));
    EXPECT_EQ(storedCount(TCoatingEx::ClassName), 0);
}

// One window, reused; the window services' slot opens it; a new group from the window goes under the
// current group through the group wizard.
TEST_F(CoatingKinds, ManagerSingleInstanceSlotAndNewGroup) {
    TfrmCoatingManager* first = nullptr;
    RunManager(false, [&](TfrmCoatingManager* w) { first = w; });
    ASSERT_TRUE(ClientServices().CoatingManager);
    reftest::OnShow<TfrmCoatingManager> on([&](TfrmCoatingManager* w) {
        EXPECT_EQ(w, first);
        EXPECT_TRUE(w->Editable());
        SelectNode(w->tvCoatings, c.group);
        reftest::OnWizard<TfrmGroupWizard> group([](TfrmGroupWizard* g, TkxWizardForm* ww) {
            g->edName->setText(QStringLiteral("Неметаллические"));
            for (int i = 0; i < 4 && ww->isVisible(); ++i)
                ww->ActionNext->trigger();
        });
        Press(w->tvCoatings, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_TRUE(group.ran);
        auto* made = dynamic_cast<TCoatingGroup*>(w->FocusedElement());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetName(), QStringLiteral("Неметаллические"));
        EXPECT_EQ(made->GetPartOf(), c.group);
        w->btnOK->click();
    });
    TClientServices::TWindowArgs args;
    args.editing = true;
    ClientServices().CoatingManager(args);
    EXPECT_TRUE(on.ran);
    EXPECT_TRUE(StoredNames(TCoatingGroup::ClassName).contains(QStringLiteral("Неметаллические")));
    delete CoatingManagerInstance();
    EXPECT_EQ(CoatingManagerInstance(), nullptr);
}

} // namespace
