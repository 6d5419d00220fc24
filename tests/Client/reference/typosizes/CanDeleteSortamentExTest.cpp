// The confirmation window of the instances a deletion takes along, driven through its buttons.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace typosizetest;

namespace {

// The fixture ties one sortament to one material and gives it three rows with two, one and no
// instances. A test first leaves a handler with windows.On and then calls CanDeleteTypoSizes or
// CanDeleteSortamentExList. The handler runs while that call waits, presses a button, and the
// press decides the returned answer. So the handler has to be in place before the call.
class CanDeleteSortamentEx : public TypoSizesFixture {
protected:
    void SetUp() override {
        TypoSizesFixture::SetUp();
        sortament = make<TSortament>();
        sortament->SetName(QStringLiteral("Лист"));
        auto* material = make<TMaterial>();
        material->SetName(QStringLiteral("Сталь 20"));
        // Adding the sortament creates the pair object that the next line reads at index 0, so the
        // two lines can't change places.
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        for (int i = 0; i < 3; ++i) {
            auto* row = make<TTypoSizeValue>();
            row->SetSortament(sortament);
            row->SetItemValue(QStringLiteral("Лист %1").arg(i + 1));
            rows << row;
        }
        // The first row has two instances, the second one, the third none; names out of order.
        Instance(rows[0], QStringLiteral("Лист 1 Ст20 б"));
        Instance(rows[0], QStringLiteral("Лист 1 Ст20 а"));
        Instance(rows[1], QStringLiteral("Лист 2 Ст20 %s"));
    }
    void TearDown() override {
        // The tests register editors whose lambdas hold references to their local lists. Putting
        // an empty one back here keeps such a lambda from outliving its test, also when the test
        // stopped at a failed ASSERT.
        RegisterEditor(TEditorKind::SortamentExWizard, {});
        TypoSizesFixture::TearDown();
    }
    // The link to the row is what lets a deletion of that row find the instance.
    TSortamentEx* Instance(TTypoSizeValue* row, const QString& name) {
        auto* instance = make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(row);
        instance->SetName(name);
        // The list keeps the order of creation, not of names: index 0 is "б", 1 is "а" and 2 is
        // the "%s" one. The case table and the last test count on these positions.
        instances << instance;
        return instance;
    }
    // Reads the names in record order, so comparing the result checks the sorting as well as the
    // contents. The cast relies on each record of this grid being an instance.
    static QStringList Names(TfrmCanDeleteSortamentExList* window) {
        QStringList names;
        for (int i = 0; i < window->Grid()->GetRecordCount(); ++i)
            names << static_cast<TSortamentEx*>(window->Grid()->GetObject(i))->GetName();
        return names;
    }

    TSortament* sortament = nullptr;
    TSortamentMaterial* pair = nullptr;
    QList<TTypoSizeValue*> rows;
    QList<TSortamentEx*> instances;
};

TEST_F(CanDeleteSortamentEx, ListsTheInstancesAndAnswersByTheButton) {
    // None stands for the cases in which no window opens and so there is nothing to press.
    enum Press { Ok, Cancel, None };
    struct Case {
        const char* name;
        QList<int> rows;      // of rows; empty: the instances given below
        QList<int> instances; // given directly
        Press press;
        bool answer;
        bool shown;
        QString caption;
        QStringList names;
    };
    // The caption follows the way in, not the number of records: rows give the singular even for
    // two instances, and instances given directly give the plural even for one.
    const QString one = QStringLiteral("Удаление объекта"), many = QStringLiteral("Удаление объектов");
    const QString a = QStringLiteral("Лист 1 Ст20 а"), b = QStringLiteral("Лист 1 Ст20 б"),
                  c = QStringLiteral("Лист 2 Ст20 %s");
    // For rows {2, 1, 0}, row 2 adds nothing, row 1 adds c and row 0 adds b and a. The window
    // still lists a, b, c, because it sorts by name and not by the order of the rows.
    const Case cases[] = {
        {"rows without instances: no window", {2}, {}, None, true, false, {}, {}},
        {"no rows: no window", {}, {}, None, true, false, {}, {}},
        {"rows with instances, OK", {2, 1, 0}, {}, Ok, true, true, one, {a, b, c}},
        {"rows with instances, cancelled", {0}, {}, Cancel, false, true, one, {a, b}},
        {"instances given, OK", {}, {2, 0}, Ok, true, true, many, {b, c}},
        {"instances given, cancelled", {}, {1}, Cancel, false, true, many, {a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Emptied for each case, or a window shown by an earlier one would satisfy the check on
        // shown below.
        windows.shown.clear();
        QString caption, bar;
        QStringList names;
        if (k.shown)
            windows.On("TfrmCanDeleteSortamentExList", [&](QWidget* w) {
                auto* window = qobject_cast<TfrmCanDeleteSortamentExList*>(w);
                // A failed ASSERT leaves only this lambda, not the test body, so the checks after
                // the call still run.
                ASSERT_TRUE(window);
                caption = window->windowTitle();
                bar = window->Bar()->text();
                names = Names(window);
                EXPECT_EQ(window->GetHelpContext(), 12);
                (k.press == Ok ? window->OkButton() : window->CancelButton())->click();
            });
        bool answer = false;
        // The case with both lists empty comes this way too, and so tries CanDeleteTypoSizes with
        // no rows at all.
        if (!k.rows.isEmpty() || k.instances.isEmpty()) {
            QList<TTypoSizeValue*> chosen;
            for (int i : k.rows)
                chosen << rows[i];
            answer = CanDeleteTypoSizes(chosen);
        } else {
            QList<TSortamentEx*> chosen;
            for (int i : k.instances)
                chosen << instances[i];
            answer = CanDeleteSortamentExList(chosen);
        }
        EXPECT_EQ(answer, k.answer);
        EXPECT_EQ(windows.shown.contains(QStringLiteral("TfrmCanDeleteSortamentExList")), k.shown);
        // Nothing pending means the window took its handler. Clearing the queue afterwards keeps a
        // handler left by a failed case from answering in the next one.
        EXPECT_EQ(windows.Pending(), 0);
        windows.queue.clear();
        if (!k.shown)
            continue;
        EXPECT_EQ(caption, k.caption);
        EXPECT_EQ(bar, QStringLiteral("Удаляемые экземпляры сортаментов (%1 шт)").arg(k.names.size()));
        EXPECT_EQ(names, k.names);
    }
}

// Enter answers the window as OK does: "Подробнее..." opens the instance only when pressed.
TEST_F(CanDeleteSortamentEx, EnterAnswersOk) {
    QList<osys::Object*> opened;
    RegisterEditor(TEditorKind::SortamentExWizard, [&](osys::Object* object, const TNewObjectParams&) {
        opened << object;
        return nullptr;
    });
    windows.On("TfrmCanDeleteSortamentExList", [&](QWidget* w) {
        w->activateWindow();
        // The key press goes to the focused widget, and there is one only once the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : w, Qt::Key_Return);
        // If Enter left the window open, Cancel closes it so that the call can return. The answer
        // is then false and the expectation below fails instead of the test hanging.
        if (w->isVisible())
            qobject_cast<TfrmCanDeleteSortamentExList*>(w)->CancelButton()->click();
    });
    EXPECT_TRUE(CanDeleteTypoSizes({rows[0]}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CanDeleteSortamentEx, MoreOpensTheFocusedInstance) {
    QList<osys::Object*> opened;
    RegisterEditor(TEditorKind::SortamentExWizard, [&](osys::Object* object, const TNewObjectParams&) {
        opened << object;
        return nullptr;
    });
    bool answer = false;
    windows.On("TfrmCanDeleteSortamentExList", [&](QWidget* w) {
        auto* window = qobject_cast<TfrmCanDeleteSortamentExList*>(w);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->ActionInform->isEnabled());
        window->Grid()->FocusRecord(1);
        window->findChild<QPushButton*>(QStringLiteral("btnInform"))->click();
        // A double click on a row goes the same way.
        TcxBoldGridTableView* grid = window->Grid();
        // The rectangle is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the grid itself.
        const QRect cell = grid->visualRect(grid->model().index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          cell.center()); // a real one starts with a press
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // Neither way of opening an instance closes the window. Cancel ends it and yields the
        // false answer checked below.
        window->CancelButton()->click();
    });
    answer = CanDeleteTypoSizes({rows[0]});
    EXPECT_FALSE(answer);
    // By name "а" comes before "б": the second record is the first instance made.
    EXPECT_EQ(opened, (QList<osys::Object*>{instances[0], instances[1]}));
}

} // namespace
