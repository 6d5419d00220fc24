// The search window over the search content on a SQLite catalogue, opened as the user opens it: the
// catalogue window's "Поиск..." (the window-services slot the search window fills), and the automation
// request's CreateSearchForm. Commands are driven through the window's actions and controls; the
// condition dialog and the scope dialog are the real ones; the favourites and category slots are
// recording fakes.
#include "Client/base/IndicatorFormImpl.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/model/LocationKinds.h"
#include "Client/search/windows/CustomSearchItemEditor.h"
#include "Client/search/windows/PropValueSearchItemEditor.h"
#include "Client/search/windows/qorSearchClassifier.h"
#include "Client/search/windows/qorSearchContext.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/ListDataSource.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/IdListModel.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/SearchFixture.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

namespace {

using testsupport::SearchContent;
using ObjectSet = std::set<osys::Object*>;

// A condition that runs a step of the test while it executes, as a condition that reports progress
// processes events in the middle of a run.
class TProbeItem : public TCustomSearchItem {
public:
    using TCustomSearchItem::TCustomSearchItem;
    static inline std::function<void()> OnExecute;
    static const TSearchItemClass* StaticClass() {
        static const TSearchItemClass* cls =
            RegisterSearchItemClass(QStringLiteral("TTestProbeItem"), TCustomSearchItem::StaticClass(),
                                    SearchItemFactory<TProbeItem>());
        return cls;
    }
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 1; }
    void Execute(bool) override {
        // Keeps every candidate.
        Ids() = GetSearch().Result();
        if (OnExecute)
            OnExecute();
    }
    void GetText(QString& text) const override { text = QStringLiteral("проба"); }
    void GetKindText(QString& text) const override { text = QStringLiteral("проба"); }
};

class SearchFormTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterCatalogueSearchItemClasses();
        RegisterSearchItemEditors();
        RegisterSearchForm();
        ASSERT_NE(OpenWindow(file.connectionString()), nullptr);
        c = testsupport::BuildSearchContent(*space->GetSystem());
        space->SystemPersistence()->save();
        dialogs.Clear();
    }
    void TearDown() override {
        TProbeItem::OnExecute = nullptr;
        if (form)
            form->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
        CatalogueWindowTest::TearDown();
    }

    // "Поиск..." of the catalogue window.
    TfrmQorSearch* Open() {
        form->Action(QStringLiteral("ActionSearch"))->trigger();
        QApplication::processEvents();
        return TfrmQorSearch::DesktopWindow();
    }
    static TCustomSearchItem* AddName(TfrmQorSearch* w, const char* text) {
        auto* item = static_cast<TqorSearchTextAttribute*>(
            w->Search->AddItem(TqorSearchTextAttribute::StaticClass(), 0));
        item->SetOperation(10);
        item->SetValue(QString::fromUtf8(text));
        w->RefreshConditions();
        return item;
    }
    static void Scope(TfrmQorSearch* w, int kind, osys::Object* node) {
        w->SelectKind(kind);
        w->Search->GetScopeItem()->SetObjectKind(kind);
        w->Search->GetScopeItem()->SetScopeNode(node);
        w->ShowScope();
    }
    static ObjectSet IdGrid(TfrmQorSearch* w) {
        ObjectSet objects;
        for (int r = 0; r < w->IdModel()->rowCount(); ++r)
            objects.insert(w->IdModel()->objectAt(r));
        return objects;
    }
    static ObjectSet Set(const osys::ObjectList& list) {
        return ObjectSet(list.items().begin(), list.items().end());
    }
    static void FocusRow(TfrmQorSearch* w, osys::Object* object) {
        const int row = w->IdModel()->rowOf(object);
        ASSERT_GE(row, 0);
        w->tvResultIDs->setCurrentIndex(w->IdModel()->index(row, 1));
        w->UpdateActions();
    }
    // The conditions grid as its view shows it: the text column of every row.
    static QStringList GridTexts(TfrmQorSearch* w) {
        QStringList texts;
        const QAbstractItemModel* m = w->tvConditions->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, 1).data(Qt::DisplayRole).toString();
        return texts;
    }
    static QString Text(TCustomSearchItem* item) {
        QString text;
        item->GetText(text);
        return text;
    }
    // A click on the row of the conditions grid, as the user focuses it.
    static void ClickRow(TfrmQorSearch* w, int row) {
        const QRect cell = w->tvConditions->visualRect(w->tvConditions->model()->index(row, 1));
        QTest::mouseClick(w->tvConditions->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The layouts of every window brought up to date, as the next paint would find them.
    static void LayOut() {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    static QStringList AddedDescriptions(TfrmQorSearch* w) {
        QStringList names;
        const auto& all = w->btv->GetBoldProperties()->nodeDescriptions();
        for (int i = TqorSearchClassifierTreeViewManager::FormDescriptionCount; i < all.size(); ++i)
            names << all[i].name;
        return names;
    }

    testsupport::CatalogueFile file;
    SearchContent c{};
};

// ---- opening and the one desktop window -----------------------------------------------------------

TEST_F(SearchFormTest, CatalogueCommandOpensTheOneWindowAndASecondIsRefused) {
    QAction* command = form->Action(QStringLiteral("ActionSearch"));
    ASSERT_TRUE(command->isEnabled());
    TfrmQorSearch* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(w->ObjectSpace, space);
    EXPECT_EQ(w->windowTitle(), "Поиск");
    // Six kinds: the outside objects are not offered.
    EXPECT_EQ(w->cbObjectKind->count(), 6);
    EXPECT_EQ(w->SelectedKind(), 1);
    EXPECT_TRUE(w->ConditionRows().empty()) << "the scope is the top panel, never a row";
    EXPECT_EQ(w->Search->Count(), 1);

    command->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Поиск уже используется!"});
    EXPECT_EQ(TfrmQorSearch::DesktopWindow(), w);

    w->ActionExit->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(form->isEnabled());
    // Kept hidden: the next opening shows the same window.
    EXPECT_EQ(Open(), w);
}

// The catalogue window frees the search window when it closes, keeping the conditions.
TEST_F(SearchFormTest, ConditionsAreKeptAcrossFreeSearchAndTheCatalogueWindowsClose) {
    TfrmQorSearch* w = Open();
    AddName(w, "сталь");
    w->close();
    FreeSearch();
    EXPECT_EQ(TfrmQorSearch::DesktopWindow(), nullptr);
    w = Open();
    ASSERT_EQ(w->ConditionRows().size(), 1u);
    QString text;
    w->ConditionRows()[0]->GetText(text);
    EXPECT_TRUE(text.contains("сталь")) << text.toStdString();

    form->close();
    EXPECT_EQ(TfrmQorSearch::DesktopWindow(), nullptr);
    EXPECT_FALSE(TfrmQorSearch::KeptConditions().isEmpty());
    form = nullptr;
}

// A search the user built, with its scope and four conditions, lives through the catalogue's "Обновить"
// and the window opened again even when one condition no longer reads: another session renamed the
// enumeration item it names, or it holds a control character no XML can carry. The scope and the other
// conditions come back, and the user is told which one did not.
TEST_F(SearchFormTest, KeptSearchLosesOnlyTheConditionThatNoLongerReadsAcrossARefresh) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    struct Case {
        const char* what;
        QString name;    // the name condition's pattern
        bool renameItem; // another session renames the item of the enumeration condition
        int droppedRow;  // the row that does not come back
    };
    const std::vector<Case> cases = {
        {"an enumeration item renamed by another session", QStringLiteral("сталь"), true, 1},
        {"a name condition holding a control character", QStringLiteral("ст") + QChar(0x01) + "аль", false,
         0},
    };
    // Ids: every "Обновить" reads the catalogue's objects anew.
    const qint32 scopeId = c.MG2->id(), executionId = p.execution->id(), itemId = p.itemA->id(),
                 lengthId = p.length->id(), gradeId = p.grade->id();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TfrmQorSearch* w = Open();
        ASSERT_NE(w, nullptr);
        // The scope "Материалы" under the group, chosen as the user leaves it in the top panel.
        osys::persist::Persistence& system = *w->ObjectSpace->SystemPersistence();
        osys::Object* group = system.fetchId(scopeId);
        ASSERT_NE(group, nullptr);
        Scope(w, 1, group);
        const QString scopeText = w->edContext->text();
        ASSERT_FALSE(scopeText.isEmpty());
        AddName(w, k.name.toUtf8().constData());
        const auto def = [&](qint32 id) { return static_cast<TPropDef*>(system.fetchId(id)); };
        auto* e = static_cast<TqorSearchPropValueEnum*>(
            w->Search->AddItem(TqorSearchPropValueEnum::StaticClass(), 0));
        e->SetPropDef(def(executionId));
        e->SetEnumItem(static_cast<TPropDefEnumItem*>(system.fetchId(itemId)));
        auto* n = static_cast<TqorSearchPropValueNumber*>(
            w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
        n->SetPropDef(def(lengthId));
        n->SetNumberValue(12);
        auto* t = static_cast<TqorSearchPropValueText*>(
            w->Search->AddItem(TqorSearchPropValueText::StaticClass(), 0));
        t->SetPropDef(def(gradeId));
        t->SetTextValue(QStringLiteral("Сталь 20"));
        w->RefreshConditions();
        const QStringList texts = GridTexts(w);
        ASSERT_EQ(texts.size(), 4);
        if (k.renameItem) {
            QSqlQuery q(space->Connection());
            ASSERT_TRUE(
                q.exec(QStringLiteral("UPDATE PROPDEFENUMITEM SET ITEMVALUE='Обычное' WHERE BOLD_ID=%1")
                           .arg(itemId)))
                << q.lastError().text().toStdString();
        }

        w->ActionExit->trigger();
        dialogs.Clear();
        form->Action(QStringLiteral("ActionRefreshSystem"))->trigger();
        QApplication::processEvents();
        w = Open();
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();

        QStringList kept = texts;
        kept.removeAt(k.droppedRow);
        EXPECT_EQ(GridTexts(w), kept);
        EXPECT_EQ(w->SelectedKind(), 1);
        EXPECT_EQ(w->edContext->text(), scopeText);
        EXPECT_TRUE(w->cbRangeContext->isChecked());
        ASSERT_NE(w->Search->GetScopeItem(), nullptr);
        ASSERT_NE(w->Search->GetScopeItem()->ScopeNode(), nullptr);
        EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode()->id(), scopeId);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Не восстановлены условия: " + texts[k.droppedRow]});
        // The window works on with what came back.
        w->ActionSearch->trigger();
        EXPECT_FALSE(w->pnConditionsChanged->isVisible());

        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    }
}

// The search kept for the next window names the objects of the catalogue it was made on. "Обновить"
// after config.xml names another catalogue (made alike, its objects with the same ids) opens the window
// without it, and it comes back when the first catalogue is open again; the other's kept search is
// kept likewise. Before, A's conditions were read in B, by B's objects of those ids or dropped as lost.
TEST_F(SearchFormTest, AKeptSearchBelongsToItsCatalogueAndComesBackWithIt) {
    testsupport::CatalogueFile other;
    const qint32 groupInA = c.MG2->id(); // every "Обновить" reads the objects anew
    QString open = file.connectionString();
    space->SetConnectionStringSource([&open] { return open; });
    const auto reopenOn = [&](const QString& connection) {
        open = connection;
        dialogs.Clear();
        form->Action(QStringLiteral("ActionRefreshSystem"))->trigger();
        QApplication::processEvents();
    };
    // B: the same content, so the same ids.
    reopenOn(other.connectionString());
    const SearchContent inB = testsupport::BuildSearchContent(*space->GetSystem());
    space->SystemPersistence()->save();
    ASSERT_EQ(inB.MG2->id(), groupInA);
    TfrmQorSearch* w = Open();
    ASSERT_NE(w, nullptr);
    Scope(w, 1, inB.MG3);
    AddName(w, "40Х");
    const QStringList keptInB = GridTexts(w);
    const QString scopeInB = w->edContext->text();
    w->ActionExit->trigger();

    reopenOn(file.connectionString());
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GridTexts(w), QStringList{}) << "B's search is not A's";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    Scope(w, 1, space->SystemPersistence()->fetchId(groupInA));
    AddName(w, "сталь");
    const QStringList keptInA = GridTexts(w);
    const QString scopeInA = w->edContext->text();
    w->ActionExit->trigger();

    for (int round = 0; round < 2; ++round) {
        reopenOn(other.connectionString());
        w = Open();
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(GridTexts(w), keptInB) << round;
        EXPECT_EQ(w->edContext->text(), scopeInB) << round;
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << round;
        w->ActionExit->trigger();

        reopenOn(file.connectionString());
        w = Open();
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(GridTexts(w), keptInA) << round;
        EXPECT_EQ(w->edContext->text(), scopeInA) << round;
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << round;
        w->ActionExit->trigger();
    }
}

// The group the user chose as the scope is deleted (a client, the catalogue window): with the window
// open, and with the search kept across "Обновить". The run never answers the whole kind instead: the
// user is told the scope is gone, and nothing outside it is listed. Before, the panel still showed the
// group and "Найти" listed every material; across "Обновить" the scope came back as the whole kind
// without a word.
TEST_F(SearchFormTest, ASearchWhoseScopeGroupIsDeletedNeverRunsOverTheWholeKind) {
    struct Case {
        const char* what;
        bool windowOpen; // deleted while the window is open; otherwise closed, then "Обновить"
    };
    const qint32 parentId = c.MG1->id(); // every "Обновить" reads the objects anew
    for (const Case& k : {Case{"the window open", true}, Case{"kept across the refresh", false}}) {
        SCOPED_TRACE(k.what);
        osys::ObjectSpace& system = *space->GetSystem();
        auto* group =
            static_cast<TMaterialGroup*>(system.create(QString::fromUtf8(TMaterialGroup::ClassName)));
        group->SetName(QStringLiteral("Поиск: удаляемая группа"));
        group->SetPartOf(static_cast<TMaterialGroup*>(space->SystemPersistence()->fetchId(parentId)));
        space->SystemPersistence()->save();
        const qint32 groupId = group->id();

        TfrmQorSearch* w = Open();
        ASSERT_NE(w, nullptr);
        Scope(w, 1, space->SystemPersistence()->fetchId(groupId));
        const QString scopeText = w->edContext->text();
        ASSERT_FALSE(scopeText.isEmpty());
        AddName(w, "сталь");
        w->ActionSearch->trigger();
        EXPECT_EQ(w->IdModel()->rowCount(), 0) << "an empty group holds nothing";

        dialogs.Clear();
        if (!k.windowOpen)
            w->ActionExit->trigger();
        space->SystemPersistence()->fetchId(groupId)->deleteObject();
        space->SystemPersistence()->save();
        if (!k.windowOpen) {
            form->Action(QStringLiteral("ActionRefreshSystem"))->trigger();
            QApplication::processEvents();
            w = Open();
            ASSERT_NE(w, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(dialogs.MessageTexts().join('\n').contains(QStringLiteral("Область поиска")), true)
                << dialogs.MessageTexts().join('\n').toStdString();
            dialogs.Clear();
        }
        try {
            w->ActionSearch->trigger();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the run raised to the caller: " << e.what();
        }
        QApplication::processEvents();
        EXPECT_EQ(IdGrid(w), ObjectSet{}) << "never the whole kind";
        if (k.windowOpen)
            EXPECT_EQ(dialogs.MessageTexts(),
                      QStringList{QStringLiteral("Область поиска \"%1\" удалена: поиск не выполнен. "
                                                 "Выберите область поиска заново.")
                                      .arg(scopeText)});
        // "Сохранить" is refused naming the scope as the user saw it, never by its key.
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("область.xml"));
        dialogs.Clear();
        dialogs.AnswerFile(saved);
        w->ActionSaveToFile->trigger();
        EXPECT_FALSE(QFile::exists(saved));
        const QString refusal = dialogs.MessageTexts().join('\n');
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Условия поиска не сохранены:\nОбласть поиска \"")))
            << refusal.toStdString();
        if (k.windowOpen)
            EXPECT_EQ(refusal, QStringLiteral("Условия поиска не сохранены:\nОбласть поиска \"%1\" удалена. "
                                              "Выберите область поиска заново.")
                                   .arg(scopeText));

        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    }
}

// ---- runs ------------------------------------------------------------------------------------------

TEST_F(SearchFormTest, RunsListTheAnswerAndTellWhenNothingIsFound) {
    TfrmQorSearch* w = Open();
    // A scope alone lists the scope's answer.
    Scope(w, 1, c.MG2);
    EXPECT_TRUE(w->cbRangeContext->isChecked());
    EXPECT_TRUE(w->btnContext->isEnabled());
    w->ActionSearch->trigger();
    const ObjectSet shown = IdGrid(w);
    EXPECT_TRUE(shown.count(c.M2) && shown.count(c.M3)) << shown.size();
    EXPECT_FALSE(shown.count(c.M1));
    EXPECT_EQ(int(shown.size()), w->Search->Result().Count());
    EXPECT_EQ(w->lbCount->text(), QStringLiteral("Найдено объектов: %1").arg(shown.size()));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    // Groups are rows that cannot be selected.
    for (int r = 0; r < w->IdModel()->rowCount(); ++r) {
        osys::Object* o = w->IdModel()->objectAt(r);
        EXPECT_EQ(bool(w->IdModel()->flags(w->IdModel()->index(r, 1)) & Qt::ItemIsSelectable),
                  !dynamic_cast<TAbsTreeNode*>(o))
            << r;
    }

    AddName(w, "нет такого");
    w->ActionSearch->trigger();
    EXPECT_EQ(w->IdModel()->rowCount(), 0);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Поиск не дал результатов"});

    // During a notification of the form manager nothing is told.
    dialogs.Clear();
    w->BeforeNotify(0);
    w->Search->Execute();
    w->AfterNotify(0);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(SearchFormTest, UnionChangedStripAndRestore) {
    TfrmQorSearch* w = Open();
    TCustomSearchItem* first = AddName(w, "сталь");
    EXPECT_FALSE(w->gbUnion->isEnabled()) << "one active condition";
    AddName(w, "20");
    EXPECT_TRUE(w->gbUnion->isEnabled()) << "two active conditions";
    w->rbUnionAny->click();
    EXPECT_TRUE(w->Search->Union());

    w->ActionSearch->trigger();
    EXPECT_FALSE(w->pnConditionsChanged->isVisible());
    // Unticking the first condition in the grid, as the user does.
    const QModelIndex check = w->tvConditions->model()->index(0, 0);
    w->tvConditions->model()->setData(check, false, Qt::EditRole);
    QApplication::processEvents();
    EXPECT_FALSE(first->Checked());
    EXPECT_FALSE(w->gbUnion->isEnabled());
    EXPECT_TRUE(w->pnConditionsChanged->isVisible());

    w->btnRestore->click();
    EXPECT_FALSE(w->pnConditionsChanged->isVisible());
    ASSERT_EQ(w->ConditionRows().size(), 2u);
    EXPECT_TRUE(w->ConditionRows()[0]->Checked());
    EXPECT_TRUE(w->Search->Union());
    EXPECT_TRUE(w->rbUnionAny->isChecked());
}

// Enter after an edit runs the search with the edit, whatever the strip "Условия поиска изменились"
// offers: the restore button never takes the key, so the edit just made is not undone.
TEST_F(SearchFormTest, EnterAfterAnEditRunsTheSearchAndKeepsTheEdit) {
    TfrmQorSearch* w = Open();
    AddName(w, "сталь");
    AddName(w, "полиамид");
    w->rbUnionAny->click();
    w->ActionSearch->trigger();
    ASSERT_FALSE(w->pnConditionsChanged->isVisible());
    const ObjectSet before = IdGrid(w);
    // The user unticks "сталь" in the grid, the strip shows, the grid keeps the focus.
    w->tvConditions->model()->setData(w->tvConditions->model()->index(0, 0), false, Qt::EditRole);
    QApplication::processEvents();
    ASSERT_TRUE(w->pnConditionsChanged->isVisible());
    ClickRow(w, 1);
    ASSERT_TRUE(w->tvConditions->hasFocus() || QApplication::focusWidget() == w->tvConditions);
    dialogs.Clear();

    QTest::keyClick(w->tvConditions, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_TRUE(dialogs.MessageTexts().filter("Восстановлены условия").isEmpty()) << "nothing was restored";
    ASSERT_EQ(w->ConditionRows().size(), 2u);
    EXPECT_FALSE(w->ConditionRows()[0]->Checked()) << "the edit is kept";
    EXPECT_FALSE(w->pnConditionsChanged->isVisible()) << "the edited conditions ran";
    EXPECT_EQ(IdGrid(w), ObjectSet{c.M4});
    EXPECT_NE(IdGrid(w), before);
}

// Every action that replaces the conditions frees those the grid's rows stand for: with three
// conditions shown and one focused, the grid is made again from the new conditions before anything
// reads it, and the same row keeps the focus.
TEST_F(SearchFormTest, ActionsThatReplaceTheConditionsRebuildTheGridFirst) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("three.xml");
    const QString bad = dir.filePath("bad.xml");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<conditionList version=\"2\"><oops");
    }
    struct Case {
        const char* what;
        std::function<void(TfrmQorSearch*)> act;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"Восстановить after a change",
         [](TfrmQorSearch* w) {
             w->tvConditions->model()->setData(w->tvConditions->model()->index(0, 0), false, Qt::EditRole);
             QApplication::processEvents();
             ASSERT_TRUE(w->btnRestore->isVisible());
             QTest::mouseClick(w->btnRestore, Qt::LeftButton);
         },
         {"Восстановлены условия последнего поиска: Материалы, условий: 3."}},
        {"Загрузить условия поиска... of the same conditions",
         [&](TfrmQorSearch* w) {
             dialogs.AnswerFile(saved);
             w->ActionLoadFromFile->trigger();
         },
         {}},
        {"Загрузить условия поиска... of a file that cannot be read",
         [&](TfrmQorSearch* w) {
             dialogs.AnswerFile(bad);
             w->ActionLoadFromFile->trigger();
         },
         {bad + "\nНеправильная структура файла"}},
        {"the form manager's notification",
         [](TfrmQorSearch* w) {
             w->BeforeNotify(0);
             w->AfterNotify(0);
         },
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TfrmQorSearch* w = Open();
        ASSERT_NE(w, nullptr);
        for (const char* name : {"сталь", "круг", "20"})
            AddName(w, name);
        const QStringList texts = GridTexts(w);
        ASSERT_EQ(texts.size(), 3);
        dialogs.AnswerFile(saved);
        w->ActionSaveToFile->trigger();
        w->ActionSearch->trigger();
        ClickRow(w, 1);
        ASSERT_EQ(w->FocusedCondition(), w->ConditionRows()[1]);
        dialogs.Clear();

        k.act(w);

        EXPECT_EQ(dialogs.MessageTexts(), k.messages);
        EXPECT_EQ(GridTexts(w), texts);
        for (TCustomSearchItem* item : w->ConditionRows())
            EXPECT_GE(w->Search->Items().IndexOf(item), 0);
        EXPECT_EQ(w->tvConditions->FocusedRecordIndex(), 1);
        ASSERT_NE(w->FocusedCondition(), nullptr);
        EXPECT_EQ(Text(w->FocusedCondition()), texts[1]);
        EXPECT_TRUE(w->ActionUpdateCondition->isEnabled());
        // The grid is drawn from the new conditions (the check column reads each one).
        EXPECT_FALSE(w->tvConditions->grab().isNull());
        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    }
}

// A condition cloned from a focused property condition is filled before the dialog opens: the search
// hears of it, and the grid must still take it for a condition in the making.
TEST_F(SearchFormTest, NewConditionClonedFromAPropertyConditionIsNoRowWhileItsDialogIsOpen) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    auto* n = static_cast<TqorSearchPropValueNumber*>(
        w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
    n->SetPropDef(p.length);
    n->SetNumberValue(10);
    w->RefreshConditions();
    ClickRow(w, 0);
    ASSERT_EQ(w->FocusedCondition(), n);
    const QStringList before = GridTexts(w);
    ASSERT_EQ(before, QStringList{Text(n)});
    bool ran = false;
    QStringList whileOpen;
    WhenModal(
        [&](QDialog* dialog) {
            whileOpen = GridTexts(w);
            dialog->reject();
        },
        &ran);
    w->ActionAddCondition->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(whileOpen, before);
    EXPECT_EQ(GridTexts(w), before);
    EXPECT_EQ(w->Search->Count(), 2);
}

// Number conditions are captioned in the grid as the user reads numbers (decimal comma, no exponent
// for ordinary magnitudes), also after the condition dialog changed one; the saved search keeps the
// decimal point it is read back with.
TEST_F(SearchFormTest, NumberConditionsAreCaptionedWithADecimalComma) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    const auto number = [&](double value, TMeasurementUnit* unit, bool strong) {
        auto* n = static_cast<TqorSearchPropValueNumber*>(
            w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
        n->SetPropDef(p.length);
        n->SetOperation(1);
        n->SetNumberValue(value);
        n->SetUnit(unit);
        n->SetRangeStrong(strong);
        return n;
    };
    number(7.85, p.metre, true);
    number(1.5e9, nullptr, false);
    number(0.000125, p.kilometre, true);
    w->RefreshConditions();
    const QString length = p.length->GetName(), metre = p.metre->GetDesignation();
    EXPECT_EQ(GridTexts(w),
              (QStringList{length + " = 7,85 " + metre, length + " = 1,5E+9 (частичное вхождение)",
                           length + " = 0,000125 " + p.kilometre->GetDesignation()}));

    ClickRow(w, 0);
    bool ran = false;
    WhenModal(
        [&](QDialog* dialog) {
            auto* d = qobject_cast<TfrmCustomSearchItemEditor*>(dialog);
            ASSERT_NE(d, nullptr);
            auto* e = d->findChild<TfrmPropValueSearchItemEditor*>();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->edValueNum->text(), "7,85");
            e->edValueNum->setText(QStringLiteral("12,5"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        },
        &ran);
    w->ActionUpdateCondition->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(GridTexts(w).value(0), length + " = 12,5 " + metre);

    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.xml");
    dialogs.AnswerFile(path);
    w->ActionSaveToFile->trigger();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(saved.readAll());
    for (const char* stored : {">12.5<", ">1.5E+9<", ">0.000125<"})
        EXPECT_TRUE(xml.contains(QLatin1String(stored))) << stored << "\n" << xml.toStdString();
}

// A new condition is no row while its dialog is open and leaves nothing when cancelled; confirmed, it
// is a row and focused.
TEST_F(SearchFormTest, NewConditionCancelledLeavesNoRow) {
    TfrmQorSearch* w = Open();
    bool ran = false;
    size_t rowsWhileOpen = 99;
    int itemsWhileOpen = 0;
    WhenModal(
        [&](QDialog* dialog) {
            EXPECT_NE(qobject_cast<TfrmCustomSearchItemEditor*>(dialog), nullptr);
            rowsWhileOpen = w->ConditionRows().size();
            itemsWhileOpen = w->Search->Count();
            dialog->reject();
        },
        &ran);
    w->ActionAddCondition->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(rowsWhileOpen, 0u);
    EXPECT_EQ(itemsWhileOpen, 2);
    EXPECT_EQ(w->Search->Count(), 1);
    EXPECT_TRUE(w->ConditionRows().empty());
}

// The grid's commands against the state of the focused condition and of the window.
TEST_F(SearchFormTest, UpdateActionsByState) {
    TfrmQorSearch* w = Open();
    struct Row {
        const char* what;
        std::function<void()> setUp;
        std::map<QAction*, std::pair<bool, bool>> expected; // visible, enabled
    };
    TCustomSearchItem* a = nullptr;
    TCustomSearchItem* b = nullptr;
    const std::vector<Row> rows = {
        {"nothing focused",
         [&] {},
         {{w->ActionUpdateCondition, {true, false}},
          {w->ActionViewCondition, {true, false}},
          {w->ActionDeleteCondition, {true, false}},
          {w->ActionMoveUp, {true, false}},
          {w->ActionMoveDown, {true, false}},
          {w->ActionResultsAsTree, {false, false}},
          {w->ActionSelect, {false, false}},
          {w->ActionFindAtQor, {true, false}},
          {w->ActionCategoriesManager, {false, false}},
          {w->ActionAddToFavorites, {true, false}},
          {w->ActionCollapseTree, {false, false}}}},
        {"first of two focused",
         [&] {
             a = AddName(w, "сталь");
             b = AddName(w, "20");
             w->FocusCondition(a);
             w->UpdateActions();
         },
         {{w->ActionUpdateCondition, {true, true}},
          {w->ActionViewCondition, {true, true}},
          {w->ActionDeleteCondition, {true, true}},
          {w->ActionMoveUp, {true, false}},
          {w->ActionMoveDown, {true, true}}}},
        {"second focused",
         [&] {
             w->FocusCondition(b);
             w->UpdateActions();
         },
         {{w->ActionMoveUp, {true, true}}, {w->ActionMoveDown, {true, false}}}},
        {"invalid condition",
         [&] {
             b->SetInvalid(true);
             w->FocusCondition(b);
             w->UpdateActions();
         },
         {{w->ActionUpdateCondition, {true, false}},
          {w->ActionViewCondition, {true, false}},
          {w->ActionDeleteCondition, {true, true}}}},
        {"run over vodudorud, a permitted material current, edit mode, category slots filled",
         [&] {
             ClientServices().CategoriesManager = [](const TClientServices::TWindowArgs&) { return true; };
             ClientServices().AddToFavorites = [](const QString&, int, QWidget*) {};
             w->Search->DeleteItem(b);
             w->Search->SetWindowFlag(true);
             w->ActionSearch->trigger();
             FocusRow(w, c.M1);
         },
         {{w->ActionResultsAsTree, {true, true}},
          {w->ActionInform, {true, true}},
          {w->ActionAddToFavorites, {true, true}},
          {w->ActionCategoriesManager, {true, true}},
          {w->ActionCopyDesignation, {false, false}}}},
        {"edit mode left (tracked-form notification 1)",
         [&] { w->TrackedFormNotify(1); },
         {{w->ActionCategoriesManager, {false, false}}}},
    };
    for (const Row& row : rows) {
        row.setUp();
        for (const auto& [action, state] : row.expected) {
            EXPECT_EQ(action->isVisible(), state.first)
                << row.what << ": " << action->objectName().toStdString();
            EXPECT_EQ(action->isEnabled(), state.second)
                << row.what << ": " << action->objectName().toStdString();
        }
    }
}

TEST_F(SearchFormTest, WithoutTheApplicabilityRightTheFilterIsOnAndHidden) {
    testsupport::ScopedRights rights({{240, TdmAdmin::akView}});
    TfrmQorSearch* w = Open();
    EXPECT_TRUE(w->ActionAbilityOnly->isChecked());
    EXPECT_FALSE(w->ActionAbilityOnly->isVisible());
}

// ---- files ------------------------------------------------------------------------------------------

TEST_F(SearchFormTest, SaveLoadAndABadFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("conditions.xml");
    TfrmQorSearch* w = Open();
    Scope(w, 2, c.SG1);
    AddName(w, "круг");
    dialogs.AnswerFile(path);
    w->ActionSaveToFile->trigger();
    ASSERT_TRUE(QFile::exists(path));

    w->Search->DeleteItem(w->ConditionRows()[0]);
    Scope(w, 1, nullptr);
    dialogs.AnswerFile(path);
    w->ActionLoadFromFile->trigger();
    EXPECT_EQ(w->SelectedKind(), 2);
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), c.SG1);
    EXPECT_TRUE(w->cbRangeContext->isChecked());
    ASSERT_EQ(w->ConditionRows().size(), 1u);

    const QString bad = dir.filePath("bad.xml");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<conditionList><oops");
    f.close();
    dialogs.Clear();
    dialogs.AnswerFile(bad);
    w->ActionLoadFromFile->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{bad + "\nНеправильная структура файла"});
    EXPECT_EQ(w->ConditionRows().size(), 1u);
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), c.SG1);
}

// A saved search written by hand: the scope item of materials and the conditions' elements.
static void WriteConditions(const QString& path, const QString& conditions, bool unite = false) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "<conditionList version=\"2\" union=\"%1\"><condition classId=\"TqorSearchClassifierItem\" "
                "checked=\"true\" operation=\"0\" objectKind=\"1\"/>%2</conditionList>")
                .arg(unite ? QStringLiteral("true") : QStringLiteral("false"), conditions)
                .toUtf8());
}

// The condition dialog, should "Добавить условие..." open it, confirmed as it opened (a clone of the
// focused condition); nothing when no dialog shows.
static void ConfirmConditionDialogIfShown() {
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TfrmCustomSearchItemEditor*>(QApplication::activeModalWidget()))
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
}

// A saved search of 200 conditions (the scope and 199 of the user's), loaded and then taken through
// every way the window replaces its conditions: of two more added, the one past the cap is refused as
// it is added (a file of it could not be read again), the search saves and loads again whole, a bad
// file changes nothing, "Найти" runs, "Восстановить" says what it brought back, and the conditions live
// through the form manager's notification and a refresh of the catalogue.
TEST_F(SearchFormTest, AFullSavedSearchSurvivesAddingSavingLoadingRestoringAndARefresh) {
    QTemporaryDir dir;
    const QString full = dir.filePath("full.xml"), saved = dir.filePath("saved.xml"),
                  bad = dir.filePath("bad.xml");
    QString conditions;
    // United: one condition finds Сталь 45 and Сталь 40Х, the others nothing.
    for (int i = 0; i < TCustomSearch::MaxSavedConditions - 1; ++i)
        conditions += QStringLiteral("<condition classId=\"TqorSearchTextAttribute\" checked=\"true\" "
                                     "operation=\"10\">%1</condition>")
                          .arg(i == 0 ? QStringLiteral("Сталь 4") : QStringLiteral("нет такого %1").arg(i));
    WriteConditions(full, conditions, true);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<conditionList version=\"2\"><oops");
    }
    TfrmQorSearch* w = Open();
    dialogs.AnswerFile(full);
    w->ActionLoadFromFile->trigger();
    ASSERT_EQ(GridTexts(w).size(), TCustomSearch::MaxSavedConditions - 1)
        << dialogs.MessageTexts().join('\n').toStdString();
    const QString cap = QStringLiteral("Условий поиска не может быть больше 200.");
    const ObjectSet found{c.M2, c.M3};

    ClickRow(w, 0);
    dialogs.Clear();
    for (int added = 0; added < 2; ++added) {
        ConfirmConditionDialogIfShown();
        w->ActionAddCondition->trigger();
    }
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{cap});
    const QStringList texts = GridTexts(w);
    EXPECT_EQ(texts.size(), TCustomSearch::MaxSavedConditions);
    EXPECT_EQ(texts.back(), texts.front()) << "the first added is a copy of the focused condition";

    dialogs.Clear();
    dialogs.AnswerFile(saved);
    w->ActionSaveToFile->trigger();
    dialogs.AnswerFile(saved);
    w->ActionLoadFromFile->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    EXPECT_EQ(GridTexts(w), texts);
    dialogs.AnswerFile(bad);
    w->ActionLoadFromFile->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{bad + "\nНеправильная структура файла"});
    EXPECT_EQ(GridTexts(w), texts);
    ASSERT_NE(w->Search->GetScopeItem(), nullptr);

    w->ActionSearch->trigger();
    EXPECT_EQ(IdGrid(w), found);

    dialogs.Clear();
    w->tvConditions->model()->setData(w->tvConditions->model()->index(0, 0), false, Qt::EditRole);
    QApplication::processEvents();
    ASSERT_TRUE(w->btnRestore->isVisible());
    QTest::mouseClick(w->btnRestore, Qt::LeftButton);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"Восстановлены условия последнего поиска: Материалы, условий: 200."});
    EXPECT_EQ(GridTexts(w), texts);
    EXPECT_TRUE(w->ConditionRows().front()->Checked());

    // The form manager's notification, then the catalogue's "Обновить" with the window closed.
    w->BeforeNotify(0);
    w->AfterNotify(0);
    EXPECT_EQ(GridTexts(w), texts);
    w->ActionSearch->trigger();
    EXPECT_EQ(IdGrid(w), found);
    w->ActionExit->trigger();
    form->Action(QStringLiteral("ActionRefreshSystem"))->trigger();
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GridTexts(w), texts);
    w->ActionSearch->trigger();
    EXPECT_EQ(IdGrid(w), (ObjectSet{Named<TMaterial>("Сталь 45"), Named<TMaterial>("Сталь 40Х")}));
}

// The window writes no file it would refuse to read: too many conditions (a search the automation
// request built), or conditions whose texts together pass the size a saved search may have. Nothing is
// written, and the user reads why.
TEST_F(SearchFormTest, SavingWhatCouldNotBeReadAgainIsRefused) {
    struct Case {
        const char* what;
        int conditions;
        int patternLength;
        QString message;
    };
    const std::vector<Case> cases = {
        {"over the condition cap", TCustomSearch::MaxSavedConditions + 1, 5,
         "Условия поиска не сохранены: условий больше 200."},
        {"over the size cap", 70, TCustomSearch::MaxPatternLength,
         "Условия поиска не сохранены: файл был бы больше 4 МБ."},
        {"at both caps", TCustomSearch::MaxSavedConditions, 10000, QString()},
    };
    QTemporaryDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TfrmQorSearch* w = Open();
        const QString pattern(k.patternLength, QChar(0x0436)); // "ж", two bytes in UTF-8
        for (int i = 0; i < k.conditions; ++i)
            AddName(w, pattern.toUtf8().constData());
        const QString path = dir.filePath(QStringLiteral("%1.xml").arg(k.conditions));
        dialogs.Clear();
        dialogs.AnswerFile(path);
        w->ActionSaveToFile->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), k.message.isEmpty() ? QStringList{} : QStringList{k.message});
        EXPECT_EQ(QFile::exists(path), k.message.isEmpty());
        if (QFile::exists(path)) {
            // What was written reads again whole.
            dialogs.AnswerFile(path);
            w->ActionLoadFromFile->trigger();
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
            EXPECT_EQ(int(w->ConditionRows().size()), k.conditions);
        }
        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    }
}

// Saved searches written by hand whose conditions do not fit what they name: each is refused with the
// message naming what did not fit, and the conditions on the screen stay as they were drawn.
TEST_F(SearchFormTest, SavedConditionsThatDoNotFitTheirPropertyAreRefused) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    const conditioncases::Density density = conditioncases::MakeDensity(*space->GetSystem(), p);
    space->SystemPersistence()->save();
    const auto number = [](TPropDef* def, const QString& unit) {
        return QStringLiteral(
                   "<condition classId=\"TqorSearchPropValueNumber\" checked=\"true\" operation=\"1\" "
                   "propDef=\"%1\" nativeOnly=\"false\" rangeStrong=\"true\" "
                   "measurementUnit=\"%2\">7.85</condition>")
            .arg(def->GetObjectID(), unit);
    };
    const auto property = [](const char* classId, const QString& key, const char* value) {
        return QStringLiteral("<condition classId=\"%1\" checked=\"true\" operation=\"1\" propDef=\"%2\" "
                              "nativeOnly=\"false\">%3</condition>")
            .arg(QString::fromLatin1(classId), key, QString::fromUtf8(value));
    };
    const QString propDefGroup = LocationKeyOf(p.length->GetPartOf());
    // A saved search of the older form: the scope on the root, numbered conditions below it.
    const auto older = [](const QString& scope, const QString& conditions) {
        return QStringLiteral(
                   "<conditionList objectType=\"0\" contextType=\"0\" asAnd=\"true\" %1>%2</conditionList>")
            .arg(scope, conditions);
    };
    const auto olderProperty = [](TPropDef* def, const QString& value, const QString& more = {}) {
        return QStringLiteral(
                   "<condition searchType=\"0\" operation=\"0\" enabled=\"true\" rangeStrong=\"true\" "
                   "propDef=\"%1\" %2>%3</condition>")
            .arg(def->GetObjectID(), more, value);
    };
    // A group a file names as its scope, deleted since: the whole kind would be wider than the file.
    const QString deletedGroup = [&] {
        auto* group = static_cast<TMaterialGroup*>(
            space->GetSystem()->create(QString::fromUtf8(TMaterialGroup::ClassName)));
        group->SetName(QStringLiteral("Поиск: группа файла"));
        group->SetPartOf(c.MG1);
        space->SystemPersistence()->save();
        const QString key = LocationKeyOf(group);
        group->deleteObject();
        space->SystemPersistence()->save();
        return key;
    }();
    // A property a file names, deleted since: without its condition the file would find more.
    const QString deletedProperty = [&] {
        auto* def =
            static_cast<TPropDef*>(space->GetSystem()->create(QString::fromUtf8(TPropDef::ClassName)));
        def->SetName(QStringLiteral("Поиск: свойство файла"));
        def->SetPropType(0);
        def->SetPartOf(p.length->GetPartOf());
        space->SystemPersistence()->save();
        const QString key = def->GetObjectID();
        def->deleteObject();
        space->SystemPersistence()->save();
        return key;
    }();
    struct Case {
        const char* what;
        QString conditions;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"a property deleted since", property("TqorSearchPropValueText", deletedProperty, "Сталь"),
         "Свойство \"" + deletedProperty + "\" не найдено (удалено)"},
        {"a key that names nothing", property("TqorSearchPropValueText", QStringLiteral("Vnothing"), "Сталь"),
         "Свойство \"Vnothing\" не найдено (удалено)"},
        {"a ticked row without a key that carries a value",
         QStringLiteral("<condition classId=\"TqorSearchPropValueNumber\" checked=\"true\" operation=\"1\" "
                        "nativeOnly=\"false\" rangeStrong=\"true\" measurementUnit=\"G_CM3\">99</condition>"),
         "Условие \"= 99\": не указано, с чем сравнивать его значение"},
        {"older form: a row without a key that carries a value",
         older(QString(), QStringLiteral("<condition searchType=\"0\" operation=\"0\" enabled=\"true\" "
                                         "rangeStrong=\"true\" numberValue=\"99\" mUnitID=\"G_CM3\"/>")),
         "Условие \"99 G_CM3\": не указано, с чем сравнивать его значение"},
        {"older form: a property deleted since",
         older(QString(), QStringLiteral("<condition searchType=\"0\" operation=\"0\" "
                                         "enabled=\"true\" propDef=\"%1\" numberValue=\"1\"/>")
                              .arg(deletedProperty)),
         "Свойство \"" + deletedProperty + "\" не найдено (удалено)"},
        {"a scope group deleted since",
         QStringLiteral("<conditionList version=\"2\" union=\"false\"><condition "
                        "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                        "objectKind=\"1\" contextNode=\"%1\"/></conditionList>")
             .arg(deletedGroup),
         "Область поиска: группа \"" + deletedGroup + "\" не найдена (удалена)"},
        {"older form: a scope group deleted since",
         older("rangeContext=\"true\" contextNode1=\"" + deletedGroup + "\"", QString()),
         "Область поиска: группа \"" + deletedGroup + "\" не найдена (удалена)"},
        {"an unknown unit", number(p.length, QStringLiteral("BOGUS")),
         "Свойство \"Поиск: длина\": единица измерения \"BOGUS\" не относится к его величине"},
        {"a unit of another quantity", number(density.def, QStringLiteral("SKM")),
         "Свойство \"Поиск: плотность\": единица измерения \"SKM\" не относится к его величине"},
        {"a group of property definitions as the scope",
         QString(), // the scope item alone, below
         "Область поиска: узел \"" + propDefGroup + "\" не является группой объектов поиска"},
        {"a material's key as the property",
         property("TqorSearchPropValueText", LocationObjectIdOf(c.M1), "Сталь"),
         "Свойство: ключ \"" + LocationObjectIdOf(c.M1) + "\" указывает на объект другого класса"},
        {"a material's database id as the property",
         property("TqorSearchPropValueText", QStringLiteral("P%1").arg(c.M1->id()), "Сталь"),
         QStringLiteral("Свойство: ключ \"P%1\" указывает на объект другого класса").arg(c.M1->id())},
        {"an enumeration condition on a number",
         property("TqorSearchPropValueEnum", p.length->GetObjectID(), "10"),
         "Свойство \"Поиск: длина\": условие \"TqorSearchPropValueEnum\" не подходит к типу свойства"},
        {"a Boolean condition on a number",
         property("TqorSearchPropValueBoolean", p.length->GetObjectID(), "true"),
         "Свойство \"Поиск: длина\": условие \"TqorSearchPropValueBoolean\" не подходит к типу свойства"},
        {"a colour", property("TqorSearchPropValueColor", p.colour->GetObjectID(), "синий"),
         "Условие \"TqorSearchPropValueColor\" не применяется для поиска"},
        {"a placeholder", property("TqorSearchSortamentExByDSV_Custom", p.size->GetObjectID(), ""),
         "Условие \"TqorSearchSortamentExByDSV_Custom\" не применяется для поиска"},
        {"an empty enumeration value", property("TqorSearchPropValueEnum", p.execution->GetObjectID(), ""),
         "Свойство \"Поиск: исполнение\": значение не задано"},
        {"an unknown set code", property("TqorSearchPropValueEnumSet", p.usage->GetObjectID(), "[zz]"),
         "Свойство \"Поиск: применение\": значения \"zz\" нет в перечислении"},
        {"an empty set", property("TqorSearchPropValueEnumSet", p.usage->GetObjectID(), "[]"),
         "Свойство \"Поиск: применение\": пустой набор значений"},
        {"more sets than the enumeration has items",
         property("TqorSearchPropValueEnumSet", p.usage->GetObjectID(), "[a][b][c][a,b]"),
         "Свойство \"Поиск: применение\": наборов значений больше, чем значений в перечислении (3)"},
        // The older form gets the same checks.
        {"older form: a group of property definitions as the scope",
         older("rangeContext=\"true\" contextNode1=\"" + propDefGroup + "\"", QString()),
         "Область поиска: узел \"" + propDefGroup + "\" не является группой объектов поиска"},
        {"older form: a property definition as the scope",
         older("rangeContext=\"true\" contextNode1=\"" + p.length->GetObjectID() + "\"", QString()),
         "Область поиска: ключ \"" + p.length->GetObjectID() + "\" указывает на объект другого класса"},
        {"older form: a unit of another quantity",
         older(QString(), olderProperty(density.def, QString(), "numberValue=\"7.85\" mUnitID=\"SKM\"")),
         "Свойство \"Поиск: плотность\": единица измерения \"SKM\" не относится к его величине"},
        {"older form: an unknown unit",
         older(QString(), olderProperty(density.def, QString(), "numberValue=\"7.85\" mUnitID=\"BOGUS\"")),
         "Свойство \"Поиск: плотность\": единица измерения \"BOGUS\" не относится к его величине"},
        {"older form: an unknown item", older(QString(), olderProperty(p.execution, "Нет такого")),
         "Свойство \"Поиск: исполнение\": значения \"Нет такого\" нет в перечислении"},
        {"older form: an empty item", older(QString(), olderProperty(p.execution, QString())),
         "Свойство \"Поиск: исполнение\": значение не задано"},
        {"older form: an unknown set code", older(QString(), olderProperty(p.usage, "zz")),
         "Свойство \"Поиск: применение\": значения \"zz\" нет в перечислении"},
        {"older form: an empty set", older(QString(), olderProperty(p.usage, QString())),
         "Свойство \"Поиск: применение\": пустой набор значений"},
    };
    QTemporaryDir dir;
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    AddName(w, "сталь");
    auto* n = static_cast<TqorSearchPropValueNumber*>(
        w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
    n->SetPropDef(p.length);
    n->SetNumberValue(12);
    w->RefreshConditions();
    const QStringList texts = GridTexts(w);
    const QImage drawn = w->tvConditions->grab().toImage();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString path = dir.filePath(QStringLiteral("bad.xml"));
        if (k.conditions.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("<conditionList version=\"2\" union=\"false\"><condition "
                                   "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                                   "objectKind=\"1\" contextNode=\"%1\"/></conditionList>")
                        .arg(propDefGroup)
                        .toUtf8());
        } else if (k.conditions.startsWith(QLatin1String("<conditionList"))) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.conditions.toUtf8());
        } else {
            WriteConditions(path, k.conditions);
        }
        dialogs.Clear();
        dialogs.AnswerFile(path);
        w->ActionLoadFromFile->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{path + "\nНеправильная структура файла\n" + k.refusal});
        EXPECT_EQ(GridTexts(w), texts);
        EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), c.MG1);
        EXPECT_TRUE(w->cbRangeContext->isChecked());
        EXPECT_EQ(w->tvConditions->grab().toImage(), drawn);
    }
    // A number without a unit is in the basic unit, as older files hold it.
    const QString path = dir.filePath(QStringLiteral("basic.xml"));
    WriteConditions(path,
                    number(p.length, QString()).replace(QStringLiteral(" measurementUnit=\"\""), QString()));
    dialogs.Clear();
    dialogs.AnswerFile(path);
    w->ActionLoadFromFile->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    EXPECT_EQ(GridTexts(w), QStringList{p.length->GetName() + " = 7,85"});
}

// The round trip: every file the loader takes, saved again by the window, loads again equal, and saved
// once more writes the same text. Both forms, every kind of condition, numbers at the edges of what a
// double holds, a text that needs CDATA.
TEST_F(SearchFormTest, WhatTheWindowLoadsItSavesAndLoadsAgainEqual) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    const conditioncases::Density density = conditioncases::MakeDensity(*space->GetSystem(), p);
    space->SystemPersistence()->save();
    const auto property = [](const char* classId, TPropDef* def, const QString& value,
                             const QString& more = {}) {
        return QStringLiteral("<condition classId=\"%1\" checked=\"true\" operation=\"1\" propDef=\"%2\" "
                              "nativeOnly=\"false\" %3>%4</condition>")
            .arg(QString::fromLatin1(classId), def->GetObjectID(), more, value);
    };
    const QString group = LocationKeyOf(c.MG2);
    const QString current =
        QStringLiteral(
            "<conditionList version=\"2\" union=\"true\" ability=\"false\"><condition "
            "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" objectKind=\"1\" "
            "contextNode=\"%1\"/><condition classId=\"TqorSearchTextAttribute\" checked=\"true\" "
            "operation=\"10\"><![CDATA[a<b]]]]><![CDATA[>c]]></condition>")
            .arg(group) +
        property("TqorSearchPropValueNumber", p.length, "7.85",
                 "rangeStrong=\"false\" measurementUnit=\"SKM\"") +
        property("TqorSearchPropValueNumber", density.def, "1.7976931348623157E+308",
                 "rangeStrong=\"true\"") +
        property("TqorSearchPropValueNumber", density.def, "-4.9406564584124654E-324",
                 "rangeStrong=\"true\"") +
        property("TqorSearchPropValueNumber", p.length, "0.1", "rangeStrong=\"true\"") +
        property("TqorSearchPropValueEnum", p.execution, "Повышенное") +
        property("TqorSearchPropValueEnumSet", p.usage, "[a,b][c]") +
        property("TqorSearchPropValueText", p.grade, "Сталь 20")
            .replace("operation=\"1\"", "operation=\"8\"") +
        property("TqorSearchPropValueBoolean", p.magnetic, "true") + "</conditionList>";
    const auto olderProperty = [](TPropDef* def, const QString& value, const QString& more = {}) {
        return QStringLiteral(
                   "<condition searchType=\"0\" operation=\"0\" enabled=\"true\" rangeStrong=\"true\" "
                   "propDef=\"%1\" %2>%3</condition>")
            .arg(def->GetObjectID(), more, value);
    };
    const QString older =
        QStringLiteral("<conditionList objectType=\"0\" contextType=\"0\" asAnd=\"false\"><condition "
                       "searchType=\"6\" operation=\"1\" enabled=\"true\">сталь</condition>") +
        olderProperty(p.length, QString(), "numberValue=\"12.5\" mUnitID=\"SKM\"") +
        olderProperty(p.execution, "Нормальное") + olderProperty(p.usage, "a,b") + "</conditionList>";
    struct State {
        int kind;
        QString scope;
        bool unite;
        QStringList rows;
        std::vector<bool> checked;
        bool operator==(const State&) const = default;
    };
    const auto state = [](TfrmQorSearch* w) {
        std::vector<bool> checked;
        for (TCustomSearchItem* item : w->ConditionRows())
            checked.push_back(item->Checked());
        return State{w->SelectedKind(), w->edContext->text(), w->rbUnionAny->isChecked(), GridTexts(w),
                     checked};
    };
    const auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTemporaryDir dir;
    const QString source = dir.filePath("source.xml"), first = dir.filePath("first.xml"),
                  second = dir.filePath("second.xml");
    for (const auto& [what, text] :
         {std::pair{"the current form", current}, std::pair{"the older form", older}}) {
        SCOPED_TRACE(what);
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        TfrmQorSearch* w = Open();
        dialogs.Clear();
        dialogs.AnswerFile(source);
        w->ActionLoadFromFile->trigger();
        ASSERT_EQ(dialogs.MessageTexts(), QStringList{});
        const State loaded = state(w);
        ASSERT_FALSE(loaded.rows.isEmpty());

        dialogs.AnswerFile(first);
        w->ActionSaveToFile->trigger();
        ASSERT_EQ(dialogs.MessageTexts(), QStringList{});
        // Another search on the screen, then the saved file.
        AddName(w, "другое");
        dialogs.AnswerFile(first);
        w->ActionLoadFromFile->trigger();
        ASSERT_EQ(dialogs.MessageTexts(), QStringList{}) << readAll(first).toStdString();
        const State again = state(w);
        EXPECT_EQ(again.kind, loaded.kind);
        EXPECT_EQ(again.scope, loaded.scope);
        EXPECT_EQ(again.unite, loaded.unite);
        EXPECT_EQ(again.rows, loaded.rows);
        EXPECT_EQ(again.checked, loaded.checked);
        dialogs.AnswerFile(second);
        w->ActionSaveToFile->trigger();
        EXPECT_EQ(readAll(second), readAll(first));

        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    }
}

// What a loaded file saves depends on that file alone: the older form carries no "ability", and loaded
// after a file that set it, it saves the form's default as it does in a fresh window.
TEST_F(SearchFormTest, LoadingAFileSetsWhatItsFormLeavesOutToTheDefault) {
    QTemporaryDir dir;
    const QString ability = dir.filePath("ability.xml"), older = dir.filePath("older.xml");
    const auto write = [](const QString& path, const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    write(ability, QStringLiteral("<conditionList version=\"2\" union=\"false\" ability=\"true\"><condition "
                                  "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                                  "objectKind=\"1\"/><condition classId=\"TqorSearchTextAttribute\" "
                                  "checked=\"true\" operation=\"10\">сталь</condition></conditionList>"));
    write(older, QStringLiteral("<conditionList objectType=\"0\" contextType=\"0\" asAnd=\"true\"><condition "
                                "searchType=\"6\" operation=\"1\" enabled=\"true\">сталь</condition>"
                                "</conditionList>"));
    const auto savedAfter = [&](const QStringList& loads) {
        TfrmQorSearch* w = Open();
        for (const QString& path : loads) {
            dialogs.Clear();
            dialogs.AnswerFile(path);
            w->ActionLoadFromFile->trigger();
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << path.toStdString();
        }
        const QString saved = dir.filePath("saved.xml");
        QFile::remove(saved);
        dialogs.AnswerFile(saved);
        w->ActionSaveToFile->trigger();
        QFile f(saved);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
        return text;
    };
    const QString fresh = savedAfter({older});
    EXPECT_TRUE(fresh.contains("ability=\"false\"")) << fresh.toStdString();
    EXPECT_EQ(savedAfter({ability, older}), fresh);
}

// A save that would write a file the program refuses says so and writes nothing: a condition whose
// enumeration item was deleted since it was made.
// A condition whose property or item another session or a client deletes while the window is open:
// its row stays as it showed, "Найти" is refused naming it (the answer on the screen stays the one the
// condition gave, never a wider one), and "Сохранить" does not write a row the next load would drop.
TEST_F(SearchFormTest, AConditionWhoseObjectIsDeletedRefusesFindAndSaveNamingIt) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    const struct {
        const char* what;
        std::function<void(TfrmQorSearch*)> add;
        std::function<void()> remove;
    } rows[] = {
        {"an enumeration item",
         [&](TfrmQorSearch* w) {
             auto* e = static_cast<TqorSearchPropValueEnum*>(
                 w->Search->AddItem(TqorSearchPropValueEnum::StaticClass(), 0));
             e->SetPropDef(p.execution);
             e->SetEnumItem(p.itemA);
         },
         [&] { p.itemA->deleteObject(); }},
        {"a property",
         [&](TfrmQorSearch* w) {
             auto* n = static_cast<TqorSearchPropValueNumber*>(
                 w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
             n->SetPropDef(p.length);
             n->SetNumberValue(10);
         },
         [&] { p.length->deleteObject(); }},
    };
    QTemporaryDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TfrmQorSearch* w = Open();
        ASSERT_NE(w, nullptr);
        for (TCustomSearchItem* item : std::vector<TCustomSearchItem*>(w->Search->Items().Items()))
            if (item != w->Search->GetScopeItem())
                w->Search->DeleteItem(item);
        r.add(w);
        w->RefreshConditions();
        const QStringList texts = GridTexts(w);
        ASSERT_EQ(texts.size(), 1);
        dialogs.Clear();
        w->ActionSearch->trigger();
        const ObjectSet asked = IdGrid(w);
        EXPECT_EQ(asked, ObjectSet{c.M1});

        r.remove();
        space->SystemPersistence()->save();
        QApplication::processEvents();
        EXPECT_EQ(GridTexts(w), texts) << "the row shows what the user last saw";
        dialogs.Clear();
        w->ActionSearch->trigger();
        EXPECT_EQ(
            dialogs.MessageTexts(),
            QStringList{"Поиск не выполнен:\nУсловие \"" + texts[0] +
                        "\": его свойство или значение удалено\nУдалите условие или задайте его заново."});
        EXPECT_EQ(IdGrid(w), asked) << "never wider than with the condition";

        const QString path = dir.filePath(QStringLiteral("lost.xml"));
        dialogs.Clear();
        dialogs.AnswerFile(path);
        w->ActionSaveToFile->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Условия поиска не сохранены:\nУсловие \"" + texts[0] +
                                                      "\": его свойство или значение удалено"});
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(SearchFormTest, SavingAFileTheLoaderWouldRefuseSaysSo) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    AddName(w, "сталь");
    auto* e =
        static_cast<TqorSearchPropValueEnum*>(w->Search->AddItem(TqorSearchPropValueEnum::StaticClass(), 0));
    e->SetPropDef(p.execution);
    e->SetEnumItem(p.itemB);
    w->RefreshConditions();
    const QString caption = Text(e);
    p.itemB->deleteObject();
    QApplication::processEvents();
    QTemporaryDir dir;
    const QString path = dir.filePath("refused.xml");
    dialogs.Clear();
    dialogs.AnswerFile(path);
    w->ActionSaveToFile->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Условия поиска не сохранены:\nУсловие \"" + caption +
                                                  "\": его свойство или значение удалено"});
    EXPECT_FALSE(QFile::exists(path));
}

// "Найти" stays where it was when a load shows the strip "Условия поиска изменились": a click where
// the user last clicked it runs the search again rather than bring back other conditions.
TEST_F(SearchFormTest, FindStaysWhereItWasWhenTheChangedStripShows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("one.xml");
    WriteConditions(path, QStringLiteral("<condition classId=\"TqorSearchTextAttribute\" checked=\"true\" "
                                         "operation=\"10\">Сталь 4</condition>"));
    TfrmQorSearch* w = Open();
    AddName(w, "полиамид");
    w->ActionSearch->trigger();
    ASSERT_EQ(IdGrid(w), ObjectSet{c.M4});
    LayOut();
    ASSERT_FALSE(w->pnConditionsChanged->isVisible());
    const QRect before(w->btnSearch->mapTo(w, QPoint(0, 0)), w->btnSearch->size());
    const QImage drawn = w->grab(before).toImage();

    dialogs.AnswerFile(path);
    w->ActionLoadFromFile->trigger();
    LayOut();
    ASSERT_TRUE(w->pnConditionsChanged->isVisible());
    EXPECT_EQ(QRect(w->btnSearch->mapTo(w, QPoint(0, 0)), w->btnSearch->size()), before);
    EXPECT_EQ(w->grab(before).toImage(), drawn) << "the button drawn where it was";
    // The user clicks where "Найти" was: the loaded conditions run.
    QWidget* under = w->childAt(before.center());
    ASSERT_EQ(under, w->btnSearch);
    QTest::mouseClick(under, Qt::LeftButton);
    EXPECT_EQ(IdGrid(w), (ObjectSet{c.M2, c.M3}));
}

// The file choosers get Qt's name filters, so that a saved search is listed: the chooser each command
// asked for is shown as the program shows it (Qt's own, over the folder) and its list read.
TEST_F(SearchFormTest, SavedSearchesAreListedInTheFileChoosers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("условия.xml");
    {
        QFile other(dir.filePath("заметки.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    TfrmQorSearch* w = Open();
    AddName(w, "сталь");
    dialogs.Clear();
    dialogs.AnswerFile(path);
    w->ActionSaveToFile->trigger();
    ASSERT_TRUE(QFile::exists(path));
    dialogs.AnswerFile(QString());
    w->ActionLoadFromFile->trigger();
    const std::vector<TDialogRequest> asked = dialogs.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Kind, TDialogRequest::SaveFile);
    EXPECT_EQ(asked[1].Kind, TDialogRequest::OpenFile);
    for (const TDialogRequest& request : asked) {
        SCOPED_TRACE(request.Caption.toStdString());
        QFileDialog chooser(nullptr, request.Caption, dir.path(), request.Filter);
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(chooser.nameFilters(), (QStringList{"Файлы условий поиска (*.xml)", "Все файлы (*)"}));
        chooser.show();
        auto* list = chooser.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                names << list->model()->index(r, 0, root).data(Qt::DisplayRole).toString();
            return names;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains("условия.xml"); }, 5000))
            << listed().join(", ").toStdString();
        EXPECT_FALSE(listed().contains("заметки.txt"));
        chooser.close();
    }
}

// ---- the automation request's window -------------------------------------------------------------

TEST_F(SearchFormTest, CreateSearchFormSelectsIntoTheCallersList) {
    TqorSearch search(*space, 0);
    search.SetObjectKind(1);
    search.GetScopeItem()->SetScopeNode(c.MG1);
    ASSERT_TRUE(search.Execute());
    std::unique_ptr<TfrmQorSearch> w(CreateSearchForm(&search));
    osys::ObjectList chosen;
    w->SelectionList = &chosen;
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->ActionSelect->isVisible());
    EXPECT_TRUE(w->ActionSelect->isEnabled());
    EXPECT_FALSE(w->ActionFindAtQor->isVisible());
    const int r1 = w->IdModel()->rowOf(c.M1), r2 = w->IdModel()->rowOf(c.M3);
    ASSERT_GE(r1, 0);
    ASSERT_GE(r2, 0);
    w->tvResultIDs->selectionModel()->select(w->IdModel()->index(r1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->tvResultIDs->selectionModel()->select(w->IdModel()->index(r2, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->ActionSelect->trigger();
    EXPECT_EQ(Set(chosen), (ObjectSet{c.M1, c.M3}));
    EXPECT_TRUE(w->isVisible());
    w->close();
    // The search stays the caller's.
    w.reset();
    EXPECT_EQ(search.Count(), 1);
}

// ---- a run holds the window back ------------------------------------------------------------------

TEST_F(SearchFormTest, ARunIsNotEnteredAgainAndTheWindowStaysOpen) {
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    TCustomSearchItem* probe = w->Search->AddItem(TProbeItem::StaticClass(), 0);
    w->RefreshConditions();
    w->FocusCondition(probe);
    w->UpdateActions();
    ASSERT_TRUE(w->ActionDeleteCondition->isEnabled());
    int runs = 0;
    TProbeItem::OnExecute = [&] {
        ++runs;
        EXPECT_TRUE(w->Running());
        EXPECT_FALSE(w->ActionDeleteCondition->isEnabled());
        EXPECT_FALSE(w->cbObjectKind->isEnabled());
        // The user's keys and clicks reach nothing.
        w->ActionDeleteCondition->trigger();
        w->ActionSearch->trigger();
        w->ActionLoadFromFile->trigger();
        EXPECT_FALSE(w->close());
        QTest::keyClick(w, Qt::Key_Escape);
        QApplication::processEvents();
    };
    w->ActionSearch->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->Search->Count(), 2);
    EXPECT_FALSE(w->Running());
    EXPECT_TRUE(w->cbObjectKind->isEnabled());
    EXPECT_TRUE(dialogs.Asked().empty());
    // Both work again afterwards.
    TProbeItem::OnExecute = nullptr;
    w->FocusCondition(probe);
    w->UpdateActions();
    ASSERT_TRUE(w->ActionDeleteCondition->isEnabled());
    dialogs.Answer(mrYes);
    w->ActionDeleteCondition->trigger();
    EXPECT_EQ(w->Search->Count(), 1);
    EXPECT_TRUE(w->close());
}

// ---- result commands ------------------------------------------------------------------------------

TEST_F(SearchFormTest, ResultCommandsReachTheirSlotsAndTheLocateCallback) {
    QStringList favourites;
    std::vector<osys::Object*> categorised;
    ClientServices().AddToFavorites = [&](const QString& text, int flags, QWidget*) {
        favourites << QStringLiteral("%1|%2").arg(text).arg(flags);
    };
    ClientServices().AssignCategoriesToList = [&](const std::vector<osys::Object*>& list,
                                                  const TClientServices::TWindowArgs& args) {
        EXPECT_TRUE(args.editing);
        categorised = list;
        return true;
    };
    ClientServices().CategoriesManager = [](const TClientServices::TWindowArgs&) { return true; };
    form->SetEditMode(true);
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    w->ActionSearch->trigger();
    FocusRow(w, c.M2);
    w->ActionAddToFavorites->trigger();
    EXPECT_EQ(favourites, QStringList{GetObjectLocationText(c.M2) + "|2"});

    // Two rows: the list form of the category assignment.
    for (osys::Object* o : {c.M1, c.M2})
        w->tvResultIDs->selectionModel()->select(w->IdModel()->index(w->IdModel()->rowOf(o), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->UpdateActions();
    ASSERT_TRUE(w->ActionCategoriesManager->isEnabled());
    w->ActionCategoriesManager->trigger();
    EXPECT_EQ(ObjectSet(categorised.begin(), categorised.end()), (ObjectSet{c.M1, c.M2}));

    // "Показать объект в справочнике": the catalogue window takes the location and the search closes.
    ASSERT_TRUE(w->ActionFindAtQor->isVisible());
    ASSERT_TRUE(w->ActionFindAtQor->isEnabled());
    w->ActionFindAtQor->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->TreeZone()->GetCurrentElement(), c.M2);
}

// The same commands with the program's own fillers of the slots: the focused result lands in the
// catalogue window's favourites, and two results open the category assignment over the two.
TEST_F(SearchFormTest, ResultCommandsWithTheRealFavouritesAndCategoryWindows) {
    ASSERT_TRUE(ClientServices().AddToFavorites && ClientServices().AssignCategoriesToList);
    TSelElement* root = EmptyFavouritesRoot();
    ASSERT_NE(root, nullptr);
    form->SetEditMode(true);
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    w->ActionSearch->trigger();
    FocusRow(w, c.M2);
    ASSERT_TRUE(w->ActionAddToFavorites->isEnabled());
    w->ActionAddToFavorites->trigger();
    ASSERT_EQ(root->GetParts().Count(), 1);
    auto* reference = dynamic_cast<TSelReference*>(*root->GetParts().begin());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetRefObject(), c.M2);

    for (osys::Object* o : {c.M1, c.M2})
        w->tvResultIDs->selectionModel()->select(w->IdModel()->index(w->IdModel()->rowOf(o), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->UpdateActions();
    ASSERT_TRUE(w->ActionCategoriesManager->isEnabled());
    bool shown = false;
    WhenModal(
        [&](QDialog* dialog) {
            auto* assign = qobject_cast<TfrmAdminCategoryAssign*>(dialog);
            ASSERT_NE(assign, nullptr);
            EXPECT_EQ(assign->Mode(), TfrmAdminCategoryAssign::amList);
            EXPECT_EQ(assign->List->topLevelItemCount(), 2);
            assign->btnCancel->click();
        },
        &shown);
    w->ActionCategoriesManager->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(w->isVisible());
}

// A catalogue window gone meanwhile: the locate answers false and nothing of it is touched.
TEST_F(SearchFormTest, LocateWithTheCatalogueWindowGoneAnswersFalse) {
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    w->ActionSearch->trigger();
    FocusRow(w, c.M1);
    // The window's own close frees the search window; a window destroyed without closing does not.
    delete form;
    form = nullptr;
    ASSERT_EQ(TfrmQorSearch::DesktopWindow(), w);
    w->UpdateActions();
    EXPECT_FALSE(w->ActionFindAtQor->isVisible());
    w->ActionFindAtQor->trigger();
    EXPECT_TRUE(w->isVisible());
}

// ---- the result tree ------------------------------------------------------------------------------

// Every offered pair: the objects the tree may show and the descriptions added, in the Part's order.
TEST_F(SearchFormTest, TreeOfEveryPair) {
    TfrmQorSearch* w = Open();
    struct Case {
        int kind;
        osys::Object* scope;
        QStringList descriptions;
        ObjectSet expected; // empty: not checked
    };
    const std::vector<Case> cases = {
        {1, nullptr, {"Material"}, {c.MG1, c.MG2, c.MG3, c.MGX, c.M1, c.M2, c.M3, c.M4}},
        {1, c.SG1, {"Sortament", "Material"}, {c.SG1, c.SG2, c.S1, c.S2, c.M1, c.M2, c.M3}},
        {1, c.DGT, {"Material", "Gost_Mat", "Gost_TU", "SortamentMaterial"}, {}},
        {1, c.ShG1, {"Shape", "Sortament", "SortamentMaterial"}, {}},
        {1, c.PG1, {"Processing", "Sortament", "SortamentMaterial"}, {}},
        {2, c.MG2, {"Material", "Sortament"}, {c.MG1, c.MG2, c.MG3, c.M2, c.M3, c.S1, c.S2}},
        {2, c.ShGX, {"Shape", "Sortament"}, {c.ShGX, c.Sh3, c.S3}},
        {2, c.PG1, {"Processing", "Sortament"}, {c.PG1, c.P1, c.S1}},
        {4, c.SG1, {"Sortament", "Shape"}, {}},
        {5, c.SG1, {"Sortament", "Processing"}, {}},
        {6, c.MGX, {"Material", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.SGX, {"Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.ShGX, {"Shape", "Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.PGX, {"Processing", "Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.DGM, {"Gost_Mat", "Material", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.DGS, {"Gost_Sort", "Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.DGT, {"Gost_TU", "Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {6, c.DGE, {"Gost_Sort", "Sortament", "SortamentMaterial", "SortamentEx"}, {}},
        {3, c.DGS, {"Gost_Mat", "Gost_Sort", "Gost_TU"}, {}},
    };
    for (const Case& k : cases) {
        const QString what =
            QStringLiteral("%1 <- %2").arg(k.kind).arg(k.scope ? k.scope->classInfo()->name : "none");
        Scope(w, k.kind, k.scope);
        w->ActionSearch->trigger();
        dialogs.Clear();
        if (!w->ActionResultsAsTree->isEnabled()) {
            EXPECT_TRUE(w->Search->Result().IsEmpty()) << what.toStdString();
            continue;
        }
        w->ActionResultsAsTree->trigger();
        EXPECT_EQ(w->pcResults->currentWidget(), w->btv) << what.toStdString();
        EXPECT_EQ(AddedDescriptions(w), k.descriptions) << what.toStdString();
        if (!k.expected.empty()) {
            EXPECT_EQ(Set(w->TreeObjects), k.expected) << what.toStdString();
        }
        EXPECT_TRUE(w->ActionCollapseTree->isVisible()) << what.toStdString();
    }
}

// Vodudorud within a sortament group: the roots are the groups above the sortaments of the vodudorud
// found; a sortament lists only the vodudorud found, ordered by their texts.
TEST_F(SearchFormTest, VodudorudUnderASortamentGroup) {
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.SG1);
    AddName(w, "сталь 4");
    w->ActionSearch->trigger();
    EXPECT_EQ(IdGrid(w), (ObjectSet{c.M2, c.M3}));
    w->ActionResultsAsTree->trigger();
    osys::ObjectTreeModel* model = w->btv->GetBoldProperties();
    w->btv->DisplayAll();
    const auto children = [model](const QModelIndex& parent) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        std::vector<osys::Object*> objects;
        for (int r = 0; r < model->rowCount(parent); ++r)
            objects.push_back(model->objectAt(model->index(r, 0, parent)));
        return objects;
    };
    ASSERT_EQ(children({}), (std::vector<osys::Object*>{c.SG1}));
    const QModelIndex sg1 = model->index(0, 0);
    ASSERT_EQ(children(sg1), (std::vector<osys::Object*>{c.SG2, c.S1}));
    EXPECT_EQ(children(model->index(1, 0, sg1)), (std::vector<osys::Object*>{c.M2}));
    const QModelIndex sg2 = model->index(0, 0, sg1);
    ASSERT_EQ(children(sg2), (std::vector<osys::Object*>{c.S2}));
    EXPECT_EQ(children(model->index(0, 0, sg2)), (std::vector<osys::Object*>{c.M3}));
    // Another pair than the same kinds has no node for a found object.
    EXPECT_FALSE(w->TreeManager()->LocateInTree(w->btv, c.M2));

    // The applicability filter: every node shown, at every level, stands for an applicable object.
    const std::function<void(const QModelIndex&, std::vector<osys::Object*>&)> walk =
        [&](const QModelIndex& parent, std::vector<osys::Object*>& all) {
            for (osys::Object* o : children(parent))
                all.push_back(o);
            for (int r = 0; r < model->rowCount(parent); ++r)
                walk(model->index(r, 0, parent), all);
        };
    std::vector<osys::Object*> unfiltered;
    walk({}, unfiltered);
    ASSERT_TRUE(w->ActionAbilityOnly->isVisible());
    w->ActionAbilityOnly->trigger();
    EXPECT_TRUE(w->ActionAbilityOnly->isChecked());
    w->btv->DisplayAll();
    std::vector<osys::Object*> filtered;
    walk({}, filtered);
    EXPECT_LE(filtered.size(), unfiltered.size());
    for (osys::Object* o : filtered)
        EXPECT_TRUE(space->Evaluator()->evaluate(QStringLiteral("abilited"), o).value().asBoolean())
            << o->classInfo()->name.toStdString();
}

// Sortament instances under a plain document group (none of the three kinds) give an empty tree; a
// pair node under a sortament-document scope stands for the link's material.
TEST_F(SearchFormTest, PickObjectAndAnEmptyPlainDocumentTree) {
    TfrmQorSearch* w = Open();
    TqorSearchClassifierTreeViewManager manager(*w->Search->GetScopeItem());
    osys::ObjectList source, target;
    for (osys::Object* o : {static_cast<osys::Object*>(c.E11), static_cast<osys::Object*>(c.E23)})
        source.add(o);
    manager.Configure(6, 3, -1);
    manager.Fill(source, target);
    EXPECT_TRUE(target.isEmpty());
    TSortamentMaterial* pair = c.E11->GetSortamentMaterial();
    struct Row {
        int kind, scope, doc;
        osys::Object* expected;
    };
    for (const Row& r : std::vector<Row>{{1, 2, -1, c.M1},
                                         {1, 3, -1, c.S1},
                                         {2, 1, -1, c.S1},
                                         {6, 1, -1, c.S1},
                                         {6, 4, -1, c.M1},
                                         {6, 3, 0, c.S1},
                                         {6, 3, 1, c.M1},
                                         {6, 3, 2, c.M1},
                                         {6, 3, 9, pair},
                                         {2, 2, -1, pair}}) {
        manager.Configure(r.kind, r.scope, r.doc);
        EXPECT_EQ(manager.PickObject(pair, r.doc), r.expected)
            << r.kind << "<-" << r.scope << " doc " << r.doc;
    }
    EXPECT_EQ(manager.PickObject(static_cast<osys::Object*>(c.M1), 0), c.M1);
}

// Each step that reads the answer's members fetches each member in one pass for the whole answer: a
// second session over the catalogue, where nothing of the answer's neighbourhood is loaded yet.
TEST_F(SearchFormTest, TreeFetchesEachMemberInOnePass) {
    TObjectSpace fresh;
    fresh.SetConnectionStringSource([this] { return file.connectionString(); });
    ASSERT_TRUE(fresh.ConnectDatabase());
    osys::persist::Persistence& store = *fresh.SystemPersistence();
    TqorSearch search(fresh, 0);
    search.SetObjectKind(6);
    search.GetScopeItem()->SetScopeNode(store.fetchId(c.SG1->id()));
    ASSERT_TRUE(search.Execute());
    osys::ObjectList found(nullptr, osys::ObjectList::Duplicates::Allow);
    TIndicatorBoldObjectsLoader loader(store, search.Result(), found);
    ExecuteIndicator(loader);
    ASSERT_EQ(found.count(), 3); // E11, E12, E23
    QStringList statements;
    store.setStatementObserver([&](const QString& sql) { statements << sql; });
    TqorSearchClassifierTreeViewManager manager(*search.GetScopeItem());
    manager.Configure(6, 2, -1);
    osys::ObjectList target(nullptr, osys::ObjectList::Duplicates::Allow);
    manager.Fill(found, target);
    store.setStatementObserver({});
    std::set<qint32> ids;
    for (osys::Object* o : target)
        ids.insert(o->id());
    const std::set<qint32> expected =
        SearchContent::Ids({c.SG1, c.SG2, c.S1, c.S2, c.E11, c.E12, c.E23, c.E11->GetSortamentMaterial(),
                            c.E12->GetSortamentMaterial(), c.E23->GetSortamentMaterial()});
    EXPECT_EQ(ids, expected);
    // sortamentMaterial, sortament and partOf of the first step, the groups above: a few statements
    // for the whole answer, not one per instance.
    EXPECT_LE(statements.size(), 6) << statements.join("\n").toStdString();
}

// The id grid follows the saves: a deleted object's row goes when the save writes the deletion.
TEST_F(SearchFormTest, DeletedObjectLeavesTheIdGridAtTheSave) {
    auto* extra = static_cast<TMaterial*>(space->GetSystem()->create(QStringLiteral("Material")));
    extra->SetName(QStringLiteral("Сталь 08"));
    extra->SetPartOf(c.MG1);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    Scope(w, 1, c.MG1);
    w->ActionSearch->trigger();
    const int before = w->IdModel()->rowCount();
    ASSERT_GE(w->IdModel()->rowOf(extra), 0);
    extra->deleteObject();
    EXPECT_EQ(w->IdModel()->rowCount(), before) << "nothing written yet";
    space->SystemPersistence()->save();
    EXPECT_EQ(w->IdModel()->rowCount(), before - 1);
    EXPECT_TRUE(w->IdModel()->rowOfId(c.M1->id()) >= 0);
    // The count under the grid follows once the change is over.
    QApplication::processEvents();
    EXPECT_EQ(w->lbCount->text(), QStringLiteral("Найдено объектов: %1").arg(before - 1));
}

// "Восстановить" after the property of a condition was deleted brings back what still exists, names
// what does not, and the strip goes: it cannot bring that condition back, now or later.
TEST_F(SearchFormTest, RestoreAfterAPropertyWasDeletedNamesItAndTheStripGoes) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    AddName(w, "сталь");
    auto* e =
        static_cast<TqorSearchPropValueEnum*>(w->Search->AddItem(TqorSearchPropValueEnum::StaticClass(), 0));
    e->SetPropDef(p.execution);
    e->SetEnumItem(p.itemA);
    w->RefreshConditions();
    const QStringList texts = GridTexts(w);
    ASSERT_EQ(texts.size(), 2);
    w->ActionSearch->trigger();
    ASSERT_FALSE(w->pnConditionsChanged->isVisible());

    p.itemA->deleteObject();
    p.execution->deleteObject();
    space->SystemPersistence()->save();
    QApplication::processEvents();
    w->UpdateActions();
    ASSERT_TRUE(w->pnConditionsChanged->isVisible());
    dialogs.Clear();
    QTest::mouseClick(w->btnRestore, Qt::LeftButton);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"Восстановлены условия последнего поиска: Материалы, условий: 1.\n"
                          "Не восстановлены условия: " +
                          texts[1]});
    EXPECT_EQ(GridTexts(w), QStringList{texts[0]});
    EXPECT_FALSE(w->pnConditionsChanged->isVisible());
}

// A number whose unit cannot convert it fails the run in the program's own words.
TEST_F(SearchFormTest, AConversionThatFailsIsToldInRussian) {
    const conditioncases::Properties p = conditioncases::BuildConditionContent(*space, c);
    TMeasurementUnit* zero =
        conditioncases::MakeUnit(*space->GetSystem(), p.metre->GetPartOf(), QStringLiteral("SZERO"),
                                 QStringLiteral("нуль"), 0.0, false);
    space->SystemPersistence()->save();
    TfrmQorSearch* w = Open();
    auto* n = static_cast<TqorSearchPropValueNumber*>(
        w->Search->AddItem(TqorSearchPropValueNumber::StaticClass(), 0));
    n->SetPropDef(p.length);
    n->SetNumberValue(12);
    n->SetUnit(zero);
    w->RefreshConditions();
    dialogs.Clear();
    w->ActionSearch->trigger();
    EXPECT_EQ(
        dialogs.MessageTexts(),
        QStringList{"Условие \"Поиск: длина = 12 нуль\": значение не переведено в основную единицу измерения "
                    "(единица \"нуль\" не переводит это значение)"});
}

// Pictures of the window for the closing note, taken when VD_SEARCH_SCREENSHOTS names a folder: the
// list of a run and the tree of vodudorud under a sortament group.
TEST_F(SearchFormTest, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SEARCH_SCREENSHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SEARCH_SCREENSHOTS not set";
    TfrmQorSearch* w = Open();
    w->resize(900, 700);
    Scope(w, 1, c.SG1);
    AddName(w, "сталь");
    w->ActionSearch->trigger();
    FocusRow(w, c.M1);
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/search-list.png"));
    w->ActionResultsAsTree->trigger();
    w->btv->FullExpand();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/search-tree.png"));
}

// The scope box and its dialog: a cancelled dialog leaves no node and the box unchecked; a chosen
// group becomes the scope, and a press on the scope text opens the dialog again.
TEST_F(SearchFormTest, ScopeBoxOpensTheScopeDialog) {
    TfrmQorSearch* w = Open();
    bool ran = false;
    WhenModal([](QDialog* dialog) { dialog->reject(); }, &ran);
    w->cbRangeContext->click();
    ASSERT_TRUE(ran);
    EXPECT_FALSE(w->cbRangeContext->isChecked());
    EXPECT_FALSE(w->btnContext->isEnabled());
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), nullptr);

    ran = false;
    WhenModal(
        [this](QDialog* dialog) {
            auto* scope = qobject_cast<TfrmQorSearchContext*>(dialog);
            ASSERT_NE(scope, nullptr);
            scope->ShowNode(c.MG2);
            scope->ActionSelect->trigger();
        },
        &ran);
    w->cbRangeContext->click();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(w->cbRangeContext->isChecked());
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), c.MG2);
    EXPECT_FALSE(w->edContext->text().isEmpty());
    EXPECT_FALSE(w->ImageContext->pixmap().isNull());

    ran = false;
    WhenModal(
        [this](QDialog* dialog) {
            auto* scope = qobject_cast<TfrmQorSearchContext*>(dialog);
            ASSERT_NE(scope, nullptr);
            scope->ShowNode(c.MG3);
            scope->ActionSelect->trigger();
        },
        &ran);
    QTest::mouseClick(w->edContext, Qt::LeftButton);
    ASSERT_TRUE(ran);
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), c.MG3);

    // Unchecking clears the scope.
    w->cbRangeContext->click();
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), nullptr);
    EXPECT_TRUE(w->ImageContext->pixmap().isNull());
}

// "Избранное..." is the favourites picker over the window; "Копировать обозначение" of an instance.
TEST_F(SearchFormTest, FavouritesPickerAndDesignationText) {
    std::vector<int> modes;
    ClientServices().SelectFavorite = [&](TAPIElements* allowed, int mode, QWidget* owner) {
        EXPECT_EQ(allowed, nullptr);
        EXPECT_EQ(owner, TfrmQorSearch::DesktopWindow());
        modes.push_back(mode);
        return QString();
    };
    TfrmQorSearch* w = Open();
    ASSERT_TRUE(w->ActionFavorites->isVisible());
    EXPECT_EQ(w->ActionFavorites->shortcut(), QKeySequence(Qt::Key_F6));
    w->ActionFavorites->trigger();
    EXPECT_EQ(modes, std::vector<int>{4});
    EXPECT_FALSE(w->ActionFavorites->isChecked());

    w->SelectKind(6);
    Scope(w, 6, c.SG1);
    w->ActionSearch->trigger();
    FocusRow(w, c.E11);
    ASSERT_TRUE(w->ActionCopyDesignation->isVisible());
    w->ActionCopyDesignationText->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), c.E11->GetDisplayValue());
}

} // namespace
