// The dependent-objects window over the fixture's coded material and instance: no window for nothing,
// the list and its count, OK running the operation from the last listed object to the first with the
// buttons held, a failing operation answering false, "Подробнее..." through the editor dispatch.
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/base/DialogTools.h"
#include "Client/ui/EditorDispatch.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <stdexcept>

namespace {

// Checks ShowDependentObjects from both sides: what its window lists for given groups or a root
// object, and how it runs the operation handed to it. Show arranges an act on the modal window,
// makes the call and returns its answer, while the operation callback records the objects it
// receives by display value. Two tests also use DeleteCodificationObjectOf, once as part of such
// an operation and once directly.
QString DisplayValueOf(osys::Object* object) {
    auto* o = dynamic_cast<TBusinessClassesRoot*>(object);
    return o ? o->GetDisplayValue() : QString();
}

class DependentObjectsTest : public CodifierTest {
protected:
    // The F3 test registers a callback that refers to its local list, so the registration is
    // emptied before another test runs.
    void TearDown() override { RegisterEditor(TEditorKind::MaterialWizard, {}); }

    // Shows the window for the groups' dependent objects with the act run on it; answers the result.
    bool Show(const QList<osys::Object*>& groups, osys::Object* root, TCodificationOperation operation,
              std::function<void(TfrmCodificationDependentObjects*)> act) {
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmCodificationDependentObjects*>(d);
                ASSERT_TRUE(w);
                act(w);
            },
            &ran);
        const bool answer = ShowDependentObjects(groups, QStringLiteral("dependedObjects"), root,
                                                 std::move(operation), nullptr);
        // Show requires a window to appear, so the case where none may open calls
        // ShowDependentObjects directly.
        EXPECT_TRUE(ran);
        return answer;
    }
    // Joins the first two columns of each row, the object's text and its code, as in "Сталь 20 |
    // 010712".
    static QStringList Shown(TfrmCodificationDependentObjects* w) {
        QStringList rows;
        for (int r = 0; r < w->tvObjects->model()->rowCount(); ++r)
            rows << w->tvObjects->model()->index(r, 0).data().toString() + " | " +
                        w->tvObjects->model()->index(r, 1).data().toString();
        return rows;
    }
};

TEST_F(DependentObjectsTest, OkRunsTheOperationFromTheLastObjectToTheFirst) {
    QStringList done;
    // heldCancel starts true and is and-ed on each call, so one enabled button at any step makes
    // it false. barShown starts false and is or-ed, so one sighting is enough.
    bool heldCancel = true, barShown = false;
    QStringList rows;
    QString count;
    bool barBefore = true;
    // The operation looks at the buttons through this pointer, so the act must set it before it
    // clicks OK.
    TfrmCodificationDependentObjects* window = nullptr;
    const bool answer = Show(
        {c.sheets, c.thin}, nullptr,
        [&](void*, osys::Object* object) {
            done << DisplayValueOf(object);
            heldCancel &= !window->btnCancel->isEnabled() && !window->btnOK->isEnabled();
            barShown |= window->pbProgress->isVisible();
        },
        [&](TfrmCodificationDependentObjects* w) {
            window = w;
            // The rows, the count and the bar are read before the click, because the click starts
            // the operation.
            rows = Shown(w);
            count = w->lbCount->text();
            barBefore = w->pbProgress->isVisible();
            w->btnOK->click();
        });
    EXPECT_TRUE(answer);
    EXPECT_EQ(rows,
              (QStringList{"Сталь 20 | 010712", "Уголок 63 Сталь 20 | " + c.instanceCoded->GetFullCode()}));
    EXPECT_EQ(count, "Объектов: 2");
    EXPECT_FALSE(barBefore) << "the bar shows only while the operation runs";
    // The reverse of the listed rows: the list has the steel first and the instance second, and
    // the operation gets the instance first.
    EXPECT_EQ(done, (QStringList{"Уголок 63 Сталь 20", "Сталь 20"}));
    EXPECT_TRUE(heldCancel) << "the buttons are held while it runs";
    EXPECT_TRUE(barShown);
}

TEST_F(DependentObjectsTest, NothingToShowAnswersAtOnceAndNoOperationOnlyCancels) {
    int calls = 0;
    const auto count = [&](void*, osys::Object*) { ++calls; };
    {
        // A window that shows anyway is closed and remembered; the timer goes with this block.
        bool shown = false;
        // It polls every 20 ms from within a modal loop, so an unexpected window is rejected
        // instead of holding up the test.
        QTimer guard;
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        guard.start();
        // With nothing to list the answer is true, the same as after a completed run, so a caller
        // can go on.
        EXPECT_TRUE(
            ShowDependentObjects({c.plastics}, QStringLiteral("dependedObjects"), nullptr, count, nullptr));
        EXPECT_FALSE(shown) << "no window for groups without dependent objects";
    }

    bool okEnabled = true;
    // An empty operation leaves OK disabled both as a button and as an action; Cancel is the way
    // out and answers false.
    EXPECT_FALSE(Show({c.sheets}, nullptr, {}, [&](TfrmCodificationDependentObjects* w) {
        okEnabled = w->btnOK->isEnabled() || w->actOK->isEnabled();
        w->btnCancel->click();
    }));
    EXPECT_FALSE(okEnabled);

    QStringList rows;
    EXPECT_FALSE(Show({}, c.steel, count, [&](TfrmCodificationDependentObjects* w) {
        rows = Shown(w);
        w->btnCancel->click();
    }));
    EXPECT_EQ(rows.size(), 1) << "a root object stands alone";
    // The counter is shared by the first and the last call of this test, so zero covers the call
    // without a window as well as the cancelled one.
    EXPECT_EQ(calls, 0) << "cancel runs nothing";
}

TEST_F(DependentObjectsTest, AFailingOperationStopsTheRunAndAnswersFalse) {
    QStringList done;
    const bool answer = Show(
        {c.sheets, c.thin}, nullptr,
        [&](void*, osys::Object* object) {
            done << DisplayValueOf(object);
            // Thrown after the object is recorded, so one entry out of two listed objects shows
            // that the second was not tried.
            throw std::runtime_error("Объект занят");
        },
        [](TfrmCodificationDependentObjects* w) { w->btnOK->click(); });
    EXPECT_FALSE(answer);
    EXPECT_EQ(done.size(), 1) << "the run stops at the failure";
    // The exception's text reaches the user as a message, and the exception itself does not leave
    // the window.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Объект занят"});
}

TEST_F(DependentObjectsTest, DeletingCodificationObjectsSkipsObjectsDeletedMeanwhile) {
    // The instance comes first (the last listed); the material goes meanwhile, as another window might
    // take it: it is passed over.
    QStringList done;
    const bool answer = Show(
        {c.sheets, c.thin}, nullptr,
        [&](void* data, osys::Object* object) {
            done << DisplayValueOf(object);
            DeleteCodificationObjectOf(data, object);
            // Deletes the object still waiting in the list while the run is under way. The run
            // must check each object when its turn comes, not only when the list is built.
            c.steel->deleteObject();
        },
        [](TfrmCodificationDependentObjects* w) { w->btnOK->click(); });
    // An object passed over is not a failure, so the answer stays true.
    EXPECT_TRUE(answer);
    EXPECT_EQ(done, QStringList{"Уголок 63 Сталь 20"});
}

TEST_F(DependentObjectsTest, DeletingTheCodificationObjectKeepsTheCatalogueObject) {
    DeleteCodificationObjectOf(nullptr, c.steel);
    EXPECT_EQ(c.steel->GetCodificationObject(), nullptr);
    EXPECT_FALSE(c.steel->isDeleted());
    DeleteCodificationObjectOf(nullptr, c.steel); // nothing left to delete
    DeleteCodificationObjectOf(nullptr, c.grade); // no catalogue object
    Save();
    // Counted in the file after Save: the steel's row is gone and one other coded object stays.
    EXPECT_EQ(Stored("select count(*) from CODIFICATIONOBJECT"), QStringList{"1"});
}

TEST_F(DependentObjectsTest, F3OpensTheFocusedObjectsInformation) {
    QList<osys::Object*> opened;
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        EXPECT_EQ(params.Settings.Mode, dmInform);
        opened << object;
        return nullptr;
    });
    // The answer is ignored, since the window is left by Cancel and only the opened object
    // matters.
    Show({c.sheets}, nullptr, {}, [](TfrmCodificationDependentObjects* w) {
        // The key reaches the window's shortcuts once it is active (slower builds show it later).
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // F3 acts on the list's focused object, so the list takes the focus before the key is
        // sent.
        w->tvObjects->setFocus();
        QTest::keyClick(w, Qt::Key_F3);
        w->btnCancel->click();
    });
    EXPECT_EQ(opened, QList<osys::Object*>{c.steel});
}

} // namespace
