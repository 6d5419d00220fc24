// Deleting codifier objects over the fixture's codifier content: the class table, the plain question
// when nothing depends on the object, the window with its dependency trees when something does, a code
// going with its table entry, "Подробнее..." by the chosen node, and the keys of the window.
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/base/DialogTools.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"

#include <QAction>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Runs the deletion of codifier objects in two ways: through DeleteCodificationObject, with a
// callback working the modal window, and through a TfrmCodificationDelete built directly, which
// shows the captions and trees without deleting anything. Answers to plain questions are queued in
// the dialog service before the call that asks them. Results are checked on the objects in memory
// and, after Save, by counts read from the catalogue file over a second connection. The editor and
// the information slot that a test puts in place are shared beyond it, so TearDown empties both.
class CodificationDeleteTest : public CodifierTest {
protected:
    void TearDown() override {
        // The registered callbacks capture a test's local lists by reference, so they must not
        // outlive that test.
        RegisterEditor(TEditorKind::MaterialWizard, {});
        WizardSlots().ShowCodificationObjectInfo = {};
    }

    // Runs the deletion with the act on its window; answers the result and whether the window showed.
    bool Delete(osys::Object* object, std::function<void(TfrmCodificationDelete*)> act, bool* shown) {
        *shown = false;
        // The act is arranged before the deletion starts, because the modal window keeps control
        // until it is closed and nothing after the call could work it.
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmCodificationDelete*>(d);
                // ASSERT leaves only this lambda, so for a window of another class the act is not
                // run and the test body goes on.
                ASSERT_TRUE(w);
                act(w);
            },
            shown);
        return DeleteCodificationObject(object);
    }

    // Runs a deletion that must not open the window (a window that shows anyway is closed and
    // remembered); answers the result.
    bool DeleteAsking(osys::Object* object, bool* shown) {
        *shown = false;
        // The timer is local, so it stops when the method returns. It repeats every 20 ms and
        // fires inside a modal window's own event loop, which is how it can close a window that
        // blocks the call.
        QTimer guard;
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            // Without a modal widget the cast gives null and the tick does nothing.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                *shown = true;
                d->reject();
            }
        });
        guard.start();
        return DeleteCodificationObject(object);
    }

    // The visible tree opened whole, one line per node, indented by two blanks a level.
    static QStringList Opened(TfrmCodificationDelete* w) {
        QStringList lines;
        // A std::function held by name, since the lambda has to call itself for the children.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
            // Expanding comes before childCount is read, so children added by the expansion are
            // walked too.
            item->setExpanded(true);
            lines << QString(level * 2, ' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), level + 1);
        };
        QTreeWidget* tree = w->VisibleTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return lines;
    }
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(CodificationDeleteTest, TheClassChoosesCaptionQuestionHelpAndPage) {
    using P = TCodificationDeletePage;
    // A help value of 0 means that the help context is not compared for that row.
    const struct {
        osys::Object* object;
        const char* caption;
        const char* question;
        int help;
        P page;
    } rows[] = {
        {c.metals, "Удаление группы кодификации", "Удалить группу кодификации?", 327, P::GroupOrCode},
        {c.gradeTable, "Удаление таблицы кодификации", "Удалить таблицу кодификации?", 328, P::TableBased},
        {c.grade, "Удаление атрибута кодификации", "Удалить атрибут кодификации?", 321, P::TableBased},
        {c.st3, "Удаление значения атрибута кодификации", "Удалить значение атрибута кодификации?", 324,
         P::TableBased},
        {c.rolled, "Удаление шаблона кодификации", "Удалить шаблон кодификации?", 329, P::TableBased},
        {c.gradeItem, "Удаление элемента шаблона кодификации", "Удалить элемент шаблона кодификации?", 330,
         P::TableBased},
        {c.code12, "Удаление кода", "Удалить код?", 325, P::GroupOrCode},
        {c.steel, "Удаление...", "Удалить...?", 0, P::SubObject},
    };
    for (const auto& row : rows) {
        // Each row gets a new window, so the count of bound roots below cannot include those of an
        // earlier object.
        TfrmCodificationDelete w(&space);
        w.SetDeletingObject(row.object);
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(row.caption));
        EXPECT_EQ(w.Question(), QString::fromUtf8(row.question));
        if (row.help) {
            EXPECT_EQ(w.GetHelpContext(), row.help);
        }
        EXPECT_EQ(w.Page(), row.page);
        // The page number, the stacked widget and VisibleTree must agree, as the other tests read
        // the window through VisibleTree alone.
        EXPECT_EQ(w.pcPages->currentWidget(), w.VisibleTree());
        // Only the chosen page is bound.
        int bound = 0;
        // One root in one tree and none in the other two gives 1; a second filled page would raise
        // the sum.
        for (QTreeWidget* tree : {w.tvGroupOrCode, w.tvTableBased, w.tvSubObject})
            bound += tree->topLevelItemCount();
        EXPECT_EQ(bound, 1);
    }
}

TEST_F(CodificationDeleteTest, WithoutLinksOnlyTheQuestionIsAsked) {
    bool shown = false;
    dialogs.Answer(mrNo);
    EXPECT_FALSE(DeleteAsking(c.unused, &shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(c.unused->isDeleted()) << "No deletes nothing";
    dialogs.Answer(mrYes);
    EXPECT_TRUE(DeleteAsking(c.unused, &shown));
    EXPECT_FALSE(shown);
    // The service keeps the texts of both calls, so two equal entries mean one question for the
    // refused deletion and one for the accepted one.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList(2, "Удалить значение атрибута кодификации?"));
    EXPECT_TRUE(c.unused->isDeleted());
    const QString items = "select count(*) from CODIFICATIONATTRIBUTEITEM";
    // Read while the object is already deleted in memory but not yet saved, so the file still
    // holds its row. Save then has to lower the count by exactly one.
    const int before = Stored(items).value(0).toInt();
    Save();
    EXPECT_EQ(Stored(items).value(0).toInt(), before - 1);
}

TEST_F(CodificationDeleteTest, TheLastCodeOfAnEntryGoesWithTheEntry) {
    // A second code of the steel's entry keeps the entry when the first goes; the last takes it along.
    TCodificationCode* code13 =
        testsupport::CodificationContent::Code(*space.GetSystem(), c.gradeTable, c.steel, c.st3, "13");
    // Saved before the count is taken, so the number read next is that of the stored entries with
    // both codes in place.
    Save();
    const QString entries = "select count(*) from CODIFICATIONOBJECTINTABLE";
    const QStringList before = Stored(entries);
    bool shown = false;
    // One answer is enough: code13 is deleted by the plain question, while code12 is confirmed in
    // the window.
    dialogs.Answer(mrYes);
    EXPECT_TRUE(DeleteAsking(code13, &shown)) << "no object uses the code";
    EXPECT_FALSE(shown);
    EXPECT_EQ(c.gradeTable->GetSubObject().IndexOf(c.steel) >= 0, true) << "another code is left";

    EXPECT_TRUE(Delete(
        c.code12,
        [](TfrmCodificationDelete* w) {
            // The application has a focus widget only once the window is active; without the wait
            // the key below could have no receiver.
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            EXPECT_TRUE(w->btnOK->hasFocus()) << "O&K has the focus at opening";
            // The key goes to whichever widget has the focus, here the OK button, and must confirm
            // the deletion just as a click on it would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        },
        &shown))
        << dialogs.MessageTexts().join("; ").toStdString();
    EXPECT_TRUE(shown) << "the steel is coded with 12";
    EXPECT_LT(c.gradeTable->GetSubObject().IndexOf(c.steel), 0) << "the steel is no member of the table";
    EXPECT_TRUE(c.code12->isDeleted());
    Save();
    // Of the two deletions only the second removes an entry, so N stored entries become N - 1 and
    // not N - 2.
    EXPECT_EQ(Stored(entries).value(0).toInt(), before.value(0).toInt() - 1);
}

TEST_F(CodificationDeleteTest, CancelDeletesNothing) {
    bool shown = false;
    // The window's answer becomes the result of the deletion, so Cancel must come back as false
    // with the objects untouched.
    EXPECT_FALSE(Delete(
        c.metals, [](TfrmCodificationDelete* w) { w->btnCancel->click(); }, &shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(c.metals->isDeleted());
    EXPECT_FALSE(c.code12->isDeleted());
}

TEST_F(CodificationDeleteTest, TheTreesShowWhatDependsPerPage) {
    // The leading blanks give the depth at two per level: "Металлы" is level 0, "  Листы" level 1
    // and "    Тонкие" level 2. The comparison therefore checks nesting and order as well as the
    // texts.
    const struct {
        const char* label;
        osys::Object* object;
        QStringList lines;
    } rows[] = {
        // The steel is coded in "Листы", its instance in "Тонкие": each shows under its own group only,
        // though the root stays the chosen node while the groups below are read.
        {"group",
         c.metals,
         {"Металлы", "  Листы", "    Тонкие", "      Уголок 63", "        Сталь 20",
          "          ????  " + c.instanceCoded->GetDelimitedFullCode() + "  Уголок 63 Сталь 20",
          "    Сталь 20"}},
        {"code", c.code12, {"12", "  Сталь 20"}},
        {"attribute value", c.grade20, {"20", "  Марки стали", "    Сталь 20", "      Сталь 20"}},
        {"table", c.gradeTable, {"Марки стали", "  Сталь 20", "    Сталь 20"}},
        {"template", c.rolled, {"Прокат", "  Марки стали", "    Сталь 20", "      Сталь 20", "  Профили"}},
        {"catalogue object", c.steel, {"Сталь 20", "  Марки стали", "    Сталь 20"}},
    };
    for (const auto& row : rows) {
        TfrmCodificationDelete w(&space);
        w.SetDeletingObject(row.object);
        EXPECT_EQ(Opened(&w), row.lines) << row.label;
        // With VD_SCREENSHOT_DIR set (a run under Xvfb), the group's window as shown is kept there.
        if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
            !dir.isEmpty() && row.object == c.metals) {
            w.show();
            // Lets the event loop show and paint the window before it is grabbed.
            QTest::qWait(50);
            w.grab().save(dir + "/codifier-delete-group.png");
        }
    }
}

TEST_F(CodificationDeleteTest, InfoFollowsTheChosenNodeAndF3OpensIt) {
    QList<osys::Object*> opened;
    // Stands in for the editor: it records the object and returns no window, so F3 can be checked
    // without opening anything.
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        EXPECT_EQ(params.Settings.Mode, dmInform);
        opened << object;
        return nullptr;
    });
    TfrmCodificationDelete w(&space);
    w.SetDeletingObject(c.metals);
    // Called for its effect, not its lines: the nodes must be expanded before the child chains
    // below can be followed.
    Opened(&w);
    QTreeWidget* tree = w.VisibleTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QTreeWidgetItem* sheets = root->child(0);
    // From "Листы" the steps are "Тонкие", "Уголок 63" and "Сталь 20", the material under its
    // sortament. The other "Сталь 20", directly under "Листы", is child 1.
    QTreeWidgetItem* pair = sheets->child(0)->child(0)->child(0);
    QTreeWidgetItem* instance = pair->child(0);
    QTreeWidgetItem* material = sheets->child(1);
    const struct {
        const char* node;
        QTreeWidgetItem* item;
        bool info;
    } rows[] = {{"group", root, true},
                {"material under its sortament", pair, true},
                {"instance, without the codifier window", instance, false},
                {"material", material, true}};
    for (const auto& row : rows) {
        // Choosing the node is all that is done here; the action and its button have to follow
        // from that alone.
        tree->setCurrentItem(row.item);
        EXPECT_EQ(w.actInfo->isEnabled(), row.info) << row.node;
        EXPECT_EQ(w.btnInfo->isEnabled(), row.info) << row.node;
    }
    QList<osys::Object*> instanceInfo;
    // Filled only after the loop, which needed the slot empty to see the instance's information
    // disabled.
    WizardSlots().ShowCodificationObjectInfo = [&](osys::Object* coded, bool, const QString&) {
        instanceInfo << coded;
    };
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The loop ended on the material, so this is a real change of node and the action is worked
    // out again with the slot now filled.
    tree->setCurrentItem(instance);
    EXPECT_TRUE(w.actInfo->isEnabled()) << "the codifier window gives an instance's information";
    QTest::keyClick(tree, Qt::Key_F3);
    EXPECT_EQ(instanceInfo, QList<osys::Object*>{c.instanceCoded});
    tree->setCurrentItem(material);
    QTest::keyClick(tree, Qt::Key_F3);
    // Only the steel is here: the instance went to the slot and did not reach the editor as well.
    EXPECT_EQ(opened, QList<osys::Object*>{c.steel});

    // F5 folds the tree back.
    QTest::keyClick(tree, Qt::Key_F5);
    EXPECT_FALSE(root->isExpanded());

    // A code and an attribute value have no information of their own.
    TfrmCodificationDelete code(&space);
    code.SetDeletingObject(c.code12);
    EXPECT_FALSE(code.actInfo->isEnabled());
    TfrmCodificationDelete value(&space);
    value.SetDeletingObject(c.grade20);
    EXPECT_FALSE(value.actInfo->isEnabled());
}

} // namespace
