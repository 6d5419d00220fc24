// The sortament picker (its element list, the match routine of its search, the modal window driven
// through its buttons) and the all-instances window (its sortament list, actions, deletion with the
// undo block of the run, the stop on a close request or a notification, showing an instance in the
// catalogue, copying designations) over the instance fixture.
#include "tests/Client/reference/instances/pane/InstancePaneFixture.h"

#include "Client/base/DialogToolsForm.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/HelpPages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

using namespace instancetest;

namespace {

class SortamentPickersTest : public InstanceFixture {
protected:
    void TearDown() override {
        ClientServices().ShowSelectSortament = nullptr;
        ClientServices().AssignCategoriesToList = nullptr;
        InstanceFixture::TearDown();
    }
    QSet<osys::Object*> Elements(bool limited) {
        const QList<osys::Object*> list = ReadSortamentElements(&space, limited);
        return QSet<osys::Object*>(list.begin(), list.end());
    }
    // Runs the step once the modal window of the class shows, then closes whatever is left.
    template <class W> void WhenShown(std::function<void(W*)> step) {
        auto* timer = new QTimer(&timers);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            W* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<W*>(w); candidate && candidate->isVisible())
                    window = candidate;
            if (!window)
                return;
            timer->stop();
            timer->deleteLater();
            step(window);
            if (window->isVisible())
                window->close();
        });
        timer->start();
    }
    QObject timers;
    void SelectRows(TfrmSortamentExAll* window, std::initializer_list<int> indexes) {
        window->tv->ClearSelection();
        for (int i : indexes)
            window->tv->selectionModel()->select(window->tv->model().index(i, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->UpdateActions();
    }
};

// Limited to sortaments with instances the list holds S and the three groups above it; unlimited it
// holds every sortament; a row whose type code is not the sortament class's is skipped.
TEST_F(SortamentPickersTest, PickerElementsAndTheGroupsAboveThem) {
    const QSet<osys::Object*> limited = Elements(true);
    EXPECT_TRUE(limited.contains(S));
    for (osys::Object* group : {static_cast<osys::Object*>(top), static_cast<osys::Object*>(middle),
                                static_cast<osys::Object*>(bottom)})
        EXPECT_TRUE(limited.contains(group));
    EXPECT_FALSE(limited.contains(Lonely));
    EXPECT_FALSE(limited.contains(Other));
    const QSet<osys::Object*> all = Elements(false);
    EXPECT_TRUE(all.contains(Lonely));
    EXPECT_TRUE(all.contains(Other));
    EXPECT_TRUE(all.contains(S));

    // Lonely's row gets the type code of another class: it is no sortament row any more.
    QSqlQuery query(space.Connection());
    ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE SORTAMENT SET BOLD_TYPE = 6 WHERE BOLD_ID = :ID")));
    query.bindValue(QStringLiteral(":ID"), qint32(Lonely->id()));
    ASSERT_TRUE(query.exec());
    EXPECT_FALSE(Elements(false).contains(Lonely));
    EXPECT_TRUE(Elements(false).contains(Other));
}

TEST_F(SortamentPickersTest, SearchMatchRoutine) {
    struct Case {
        osys::Object* object;
        bool limited;
        bool matches;
    } cases[] = {{S, false, true},      {S, true, true},      {Lonely, false, true},
                 {Lonely, true, false}, {bottom, true, true}, {top, false, true},
                 {M, true, false},      {M, false, true},     {nullptr, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SortamentSearchMatches(c.object, c.limited), c.matches)
            << (c.object ? c.object->classInfo()->name.toStdString() : "none") << " " << c.limited;
}

// The modal picker: the start located, "Выбрать" only on a sortament, the search stepping to the
// matching sortament, OK answering it, cancel answering none, help context 901.
TEST_F(SortamentPickersTest, PickerWindow) {
    WhenShown<TfrmSelectSortament>([this](TfrmSelectSortament* w) {
        EXPECT_EQ(w->GetHelpContext(), 901);
        EXPECT_EQ(w->Selected(), S) << "the start is located";
        EXPECT_TRUE(w->btnSelect->isEnabled());
        w->btv->setCurrentItem(w->btv->topLevelItem(0));
        EXPECT_FALSE(w->btnSelect->isEnabled()) << "a group is not chosen";
        w->sbSearch->SetText(QStringLiteral("полоса"));
        w->ActionSearchNext->trigger();
        EXPECT_EQ(w->Selected(), S);
        w->sbSearch->SetText(QStringLiteral("лента"));
        EXPECT_FALSE(w->Search(btNext)) << "limited: Lonely has no instances";
        QTest::mouseClick(w->btnSelect, Qt::LeftButton);
    });
    EXPECT_EQ(ShowSelectSortament(&space, S, true), S);
    WhenShown<TfrmSelectSortament>([](TfrmSelectSortament* w) {
        w->sbSearch->SetText(QStringLiteral("лента"));
        EXPECT_TRUE(w->Search(btNext));
        QTest::mouseClick(w->btnExit, Qt::LeftButton);
    });
    EXPECT_EQ(ShowSelectSortament(&space, nullptr, false), nullptr);
}

// The search goes through the tree explorer (tree kind 6, flags 2 limited, 18 not): the hits in tree
// order from the current node (no wrapping past the last), F3 to the next, Shift+F3 to the previous,
// the search box's buttons and Enter in its text; groups are hits too; only listed nodes are hits;
// nothing found says so and leaves the current node.
TEST_F(SortamentPickersTest, PickerSearchStepsThroughTheExplorersHits) {
    EXPECT_EQ(SortamentSearchFlags(true), 2);
    EXPECT_EQ(SortamentSearchFlags(false), 18);
    enum Step { F3, ShiftF3, NextButton, PriorButton, Enter };
    struct Case {
        const char* name;
        bool limited;
        const char* text;
        osys::Object* start;
        std::vector<std::pair<Step, osys::Object*>> steps; // a step and the node current after it
        bool notFound;
    };
    const Case cases[] = {
        {"group then sortament", true, "пол", nullptr, {{F3, bottom}, {F3, S}, {ShiftF3, bottom}}, false},
        {"past the last hit", true, "пол", S, {{F3, S}, {PriorButton, bottom}, {NextButton, S}}, false},
        {"a group always matches", true, "сортов", nullptr, {{Enter, middle}}, false},
        {"quotes and %s as typed", true, "\"г\" %s", nullptr, {{F3, S}}, false},
        {"limited: no instances", true, "лента", S, {{F3, S}}, true},
        {"unlimited: every sortament", false, "лента", S, {{F3, S}, {ShiftF3, Lonely}}, false},
        {"limited: unlisted sortament", true, "уголок", S, {{F3, S}}, true},
        {"unlimited: the other group's sortament", false, "уголок", nullptr, {{F3, Other}}, false},
    };
    const QString notFound = QStringLiteral("Не найдено ни одного объекта, удовлетворяющего условию поиска.");
    for (const Case& c : cases) {
        dialogs.Clear();
        TfrmSelectSortament w(&space, c.start, c.limited);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << c.name;
        if (!c.start)
            w.btv->setCurrentItem(nullptr);
        w.sbSearch->SetText(QString::fromUtf8(c.text));
        for (const auto& [step, expected] : c.steps) {
            switch (step) {
            case F3:
                QTest::keyClick(w.btv, Qt::Key_F3);
                break;
            case ShiftF3:
                QTest::keyClick(w.btv, Qt::Key_F3, Qt::ShiftModifier);
                break;
            case NextButton:
                w.sbSearch->ButtonItem(btNext)->trigger();
                break;
            case PriorButton:
                w.sbSearch->ButtonItem(btPrior)->trigger();
                break;
            case Enter:
                QTest::keyClick(w.sbSearch->GetEdit(), Qt::Key_Return);
                break;
            }
            EXPECT_EQ(ItemObject(w.btv->currentItem()), expected)
                << c.name << ", step " << int(step) << ": at \""
                << (w.btv->currentItem() ? w.btv->currentItem()->text(0).toStdString() : "none") << "\"";
        }
        EXPECT_EQ(dialogs.MessageTexts().contains(notFound), c.notFound) << c.name;
        EXPECT_EQ(w.btnSelect->isEnabled(),
                  dynamic_cast<TSortament*>(ItemObject(w.btv->currentItem())) != nullptr)
            << c.name;
        w.close();
    }
}

// The sortament combo holds the sortaments with instances; choosing S lists its visible instances of
// every pair with their count; the hidden one is left out; a sortament deleted after the combo was
// filled is dropped on choosing.
TEST_F(SortamentPickersTest, AllInstancesListsTheChosenSortament) {
    TfrmSortamentExAll window(&space);
    EXPECT_EQ(window.GetHelpContext(), 323);
    EXPECT_EQ(window.cbSortament->maxVisibleItems(), 15);
    EXPECT_TRUE(window.ComboSortaments().contains(S));
    EXPECT_FALSE(window.ComboSortaments().contains(Lonely));
    EXPECT_EQ(window.Sortament(), nullptr) << "no sortament at start";
    const int at = int(window.ComboSortaments().indexOf(S));
    emit window.cbSortament->activated(at);
    EXPECT_EQ(window.Sortament(), S);
    EXPECT_EQ(window.Instances().size(), 5) << "E0..E3 of P and the one of P2";
    EXPECT_FALSE(window.Instances().contains(E[4]));
    EXPECT_EQ(window.lbCount->text(), "5");
    // Typing a listed name chooses it too, and sets the hint.
    window.cbSortament->lineEdit()->setText(QString());
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, window.cbSortament->itemText(at));
    QApplication::sendEvent(window.cbSortament->lineEdit(), &typed);
    EXPECT_EQ(window.cbSortament->toolTip(), window.cbSortament->itemText(at));
    // Every instance hidden by the categories: an empty list with the count 0.
    for (TSortamentEx* e : E)
        RemoveAdmCategory(e, category);
    RemoveAdmCategory(one, category);
    window.SetSortament(S);
    EXPECT_EQ(window.Instances().size(), 0);
    EXPECT_EQ(window.lbCount->text(), "0");
    // A sortament deleted after the combo was filled.
    Other->deleteObject();
    window.SetSortament(Other);
    EXPECT_EQ(window.Sortament(), nullptr);
    // The extra button opens the picker limited to sortaments with instances at the current one.
    std::vector<std::pair<osys::Object*, bool>> asked;
    ClientServices().ShowSelectSortament = [&](TObjectSpace*, osys::Object* start,
                                               bool limited) -> osys::Object* {
        asked.push_back({start, limited});
        return S;
    };
    window.cbSortamentButton->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].second);
    EXPECT_EQ(window.Sortament(), S);
}

// "Справка" follows the help pages alone: without pages it stays disabled, with the tool tip that says
// why, when a sortament is chosen and the window's commands are enabled again; with pages it is enabled.
TEST_F(SortamentPickersTest, HelpFollowsThePagesWhenASortamentIsChosen) {
    for (bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "help pages shipped" : "no help pages");
        std::optional<testsupport::TScopedHelpPages> pages;
        if (shipped)
            pages.emplace();
        TfrmSortamentExAll window(&space);
        window.show();
        EXPECT_EQ(window.btnHelp->isEnabled(), shipped);
        emit window.cbSortament->activated(int(window.ComboSortaments().indexOf(S)));
        ASSERT_EQ(window.Sortament(), S);
        EXPECT_EQ(window.btnHelp->isEnabled(), shipped);
        EXPECT_EQ(window.btnHelp->toolTip() == QStringLiteral("Справка не установлена"), !shipped);
    }
}

// Actions over edit mode, busy and the selection; the code column shows the codifier's code in red
// when it differs from the own one is drawn; "Показать объект в справочнике" needs the callback.
TEST_F(SortamentPickersTest, AllInstancesActions) {
    ClientServices().AssignCategoriesToList = [](const std::vector<osys::Object*>&,
                                                 const TClientServices::TWindowArgs&) { return true; };
    struct Case {
        bool editable;
        std::initializer_list<int> selected;
        bool callback;
        // Delete, Update, Category, ShowObject, Inform, SelectAll visible
        bool remove, update, categories, show, inform, selectAllShown;
    } cases[] = {{true, {0}, true, true, true, true, true, true, true},
                 {true, {0, 1}, true, true, false, true, false, false, true},
                 {false, {0}, true, false, false, false, true, true, false},
                 {false, {0}, false, false, false, false, false, true, false}};
    for (const Case& c : cases) {
        TfrmSortamentExAll window(&space);
        window.SetEditable(c.editable);
        if (c.callback)
            window.SetCallback([](const QString&, int) { return false; });
        window.SetSortament(S);
        SelectRows(&window, c.selected);
        EXPECT_EQ(window.ActionDelete->isEnabled(), c.remove) << c.editable << c.selected.size();
        EXPECT_EQ(window.ActionUpdate->isEnabled(), c.update) << c.editable << c.selected.size();
        EXPECT_EQ(window.ActionCategory->isEnabled(), c.categories) << c.editable << c.selected.size();
        EXPECT_EQ(window.ActionShowObject->isEnabled(), c.show) << c.editable << c.callback;
        EXPECT_EQ(window.ActionInform->isEnabled(), c.inform) << c.editable << c.selected.size();
        EXPECT_EQ(window.ActionSelectAll->isVisible(), c.selectAllShown) << c.editable;
    }
    // The change right refused: no edit, no categories; row 50 refused: no categories.
    for (int refusedRow : {-1, 50}) {
        const int id = refusedRow < 0 ? GetRightsElementID(E[0]->classInfo()) : RightsRow(refusedRow).id;
        testsupport::ScopedRights rights({{id, TdmAdmin::akChange}});
        TfrmSortamentExAll window(&space);
        window.SetEditable(true);
        window.SetSortament(S);
        SelectRows(&window, {0});
        EXPECT_EQ(window.ActionUpdate->isEnabled(), refusedRow >= 0) << refusedRow;
        EXPECT_FALSE(window.ActionCategory->isEnabled()) << refusedRow;
    }
}

// "Показать объект в справочнике" hands the default location with mode 7 and closes the window when
// the callback answers true; copying the designation as picture and text.
TEST_F(SortamentPickersTest, ShowInCatalogueAndCopy) {
    for (bool answer : {false, true}) {
        TfrmSortamentExAll window(&space);
        QList<std::pair<QString, int>> calls;
        window.SetCallback([&](const QString& text, int mode) {
            calls << std::make_pair(text, mode);
            return answer;
        });
        window.show();
        window.SetSortament(S);
        window.tv->FocusRecord(0);
        auto* current = window.Current();
        ASSERT_NE(current, nullptr);
        window.ActionShowObject->trigger();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].first, current->DefaultLocation());
        EXPECT_EQ(calls[0].second, 7);
        EXPECT_EQ(window.isVisible(), !answer);
        window.show();
        window.ActionCopyDesignationText->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), current->GetDisplayValue());
        QGuiApplication::clipboard()->clear();
        window.ActionCopyDesignationImage->trigger();
        EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
        window.close();
    }
}

// Deleting several: the records and the module wait for the run's block; committed at close, the
// records are written and the module committed. Declining rolls the module back and writes nothing.
TEST_F(SortamentPickersTest, AllInstancesDeletionFollowsTheRunsBlock) {
    const int before = stored("SortamentEx");
    {
        TfrmSortamentExAll window(&space);
        window.SetEditable(true);
        window.BeginRun();
        window.SetSortament(S);
        SelectRows(&window, {0, 1});
        dialogs.Answer(mrNo);
        window.ActionDelete->trigger();
        EXPECT_EQ(window.Instances().size(), 5);
        EXPECT_EQ(module.codes.back(), rc::rcnRollback);
        window.EndRun();
        EXPECT_TRUE(writer.records.isEmpty());
    }
    clearRecords();
    {
        TfrmSortamentExAll window(&space);
        window.SetEditable(true);
        window.BeginRun();
        window.SetSortament(S);
        SelectRows(&window, {0, 1});
        dialogs.Answer(mrYes);
        window.ActionDelete->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить выделенные объекты?"});
        EXPECT_EQ(window.Instances().size(), 3);
        EXPECT_TRUE(writer.records.isEmpty()) << "nothing written before the block is committed";
        EXPECT_TRUE(space.UndoManager()->InChanges());
        window.EndRun();
        EXPECT_FALSE(space.UndoManager()->InChanges());
        EXPECT_EQ(writer.records.size(), 2);
        EXPECT_EQ(module.codes.back(), rc::rcnCommit);
    }
    EXPECT_EQ(stored("SortamentEx"), before - 2) << "two were deleted and saved";
}

// A close request during the deletion stops it after the current instance; at close the block is
// cancelled, the module rolled back and no record written: every instance is back.
TEST_F(SortamentPickersTest, CloseRequestDuringTheDeletionStopsTheRun) {
    TfrmSortamentExAll window(&space);
    window.SetEditable(true);
    window.show();
    window.BeginRun();
    window.SetSortament(S);
    SelectRows(&window, {0, 1, 2});
    int deleted = 0;
    window.OnDeleted = [&](TSortamentEx*) {
        ++deleted;
        window.close(); // refused while busy: the run stops
        EXPECT_TRUE(window.isVisible());
    };
    dialogs.Answer(mrYes);
    window.ActionDelete->trigger();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(window.Stopped());
    EXPECT_FALSE(window.isVisible()) << "the window closes once the run stopped";
    EXPECT_EQ(module.codes.back(), rc::rcnRollback);
    EXPECT_TRUE(writer.records.isEmpty());
    EXPECT_FALSE(space.UndoManager()->InChanges());
    int alive = 0;
    for (TSortamentEx* e : E)
        alive += e->isDeleted() ? 0 : 1;
    EXPECT_EQ(alive, 5);

    // A notification with code 1 leaves edit mode and stops the run as well.
    TfrmSortamentExAll other(&space);
    other.SetEditable(true);
    other.BeginRun();
    other.SetSortament(S);
    SelectRows(&other, {0});
    other.TrackedFormNotify(1);
    EXPECT_FALSE(other.ActionDelete->isVisible());
    EXPECT_TRUE(other.Stopped());
    other.EndRun();
    EXPECT_FALSE(space.UndoManager()->InChanges());
}

// The codifier's code of a codified instance is drawn in red where it differs from the instance's own
// code; an instance without one shows nothing in that column.
TEST_F(SortamentPickersTest, CodifierCodeInRedWhenItDiffers) {
    auto* group = make<TCodificationGroup>();
    group->SetName(QStringLiteral("Круги"));
    group->SetCode(QStringLiteral("77"));
    auto* coded = make<TCodificationObject>();
    coded->SetCodificationGroup(group);
    coded->SetNativeObject(E[1]);
    ASSERT_FALSE(E[1]->GetCodificationCode().isEmpty());
    ASSERT_NE(E[1]->GetCodificationCode(), E[1]->GetCode());
    TfrmSortamentExAll window(&space);
    window.resize(640, 400);
    window.show();
    window.SetSortament(S);
    window.tv->ClearSelection();
    window.tv->setCurrentIndex({});
    const QImage shot = window.tv->viewport()->grab().toImage();
    auto redIn = [&](TSortamentEx* e) {
        const int row = int(window.Instances().indexOf(e));
        const QRect cell =
            window.tv->visualRect(window.tv->model().index(row, TfrmSortamentExAll::colCodeByCodificator));
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(redIn(E[1]));
    EXPECT_FALSE(redIn(E[0]));
}

} // namespace
