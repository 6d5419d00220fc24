// The quick-find box on a form's toolbar: buttons, keys, the kind accelerator, the form's actions.
#include "Client/ui/kxSearchBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A form with keys of its own: what reaches its key handler is written down.
class Form : public QMainWindow {
public:
    QStringList ownKeys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QTest sends a press of Ctrl itself before a Ctrl combination. Leaving it out keeps one
        // entry per combination in ownKeys.
        if (event->key() == Qt::Key_Control)
            return;
        // The portable form gives "Ctrl+K" on every platform and in every language, so tests can
        // compare plain strings.
        ownKeys << QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
    }
};

class SearchBox : public ::testing::Test {
protected:
    // Puts one loaded box on a toolbar and a focusable widget beside it, so tests can move the
    // focus into and out of the field. Focus changes need an active window, hence the wait at the
    // end.
    void SetUp() override {
        form = std::make_unique<Form>();
        bar = form->addToolBar("Поиск");
        bar->setObjectName("tbSearch");
        other = new QWidget(form.get());
        other->setFocusPolicy(Qt::StrongFocus);
        form->setCentralWidget(other);
        box = MakeBox("sbMain");
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Makes a box in the order it needs: object name, form and bar name first, then Loaded(). The
    // object name becomes the prefix of its toolbar items. The form is the parent, and all boxes
    // made here write to the same clicks list.
    TkxSearchBoxBarManager* MakeBox(const QString& name) {
        auto* b = new TkxSearchBoxBarManager(form.get());
        b->setObjectName(name);
        b->SetBarManager(form.get());
        b->SetBarName("tbSearch");
        b->OnButtonClick = [this, b](QObject* sender, TkxButtonType type) {
            EXPECT_EQ(sender, b);
            clicks << type;
        };
        b->Loaded();
        return b;
    }

    // The order is first, prior, next, last, the same as in the expected lists.
    QList<bool> Enabled(TkxSearchBoxBarManager* b) const {
        QList<bool> out;
        for (TkxButtonType t : {btFirst, btPrior, btNext, btLast})
            out << b->ButtonItem(t)->isEnabled();
        return out;
    }
    // Replaces the whole text at once instead of sending keys. Setting the text that is already
    // there makes no change, so rows that depend on a change must set a different one.
    void Type(const QString& text) {
        box->GetEdit()->setFocus();
        box->GetEdit()->setText(text);
    }

    // Owns the form and, through Qt parentage, the bar, the central widget and the boxes; the raw
    // pointers below are valid while it lives.
    std::unique_ptr<Form> form;
    QToolBar* bar = nullptr;
    QWidget* other = nullptr;
    TkxSearchBoxBarManager* box = nullptr;
    QList<TkxButtonType> clicks;
    const QList<bool> none{false, false, false, false};
    const QList<bool> all{true, true, true, true};
};

TEST_F(SearchBox, PlacesItsSevenNamedItemsOnTheBar) {
    QStringList names;
    for (QAction* a : bar->actions())
        names << a->objectName();
    // An item's name is the box's object name, then "_dbi", then the item's own name, which keeps
    // the items of several boxes on one bar apart.
    EXPECT_EQ(names, QStringList({"sbMain_dbiCaption", "sbMain_dbiComboBox", "sbMain_dbiEdit",
                                  "sbMain_dbiFirst", "sbMain_dbiPrior", "sbMain_dbiNext", "sbMain_dbiLast"}));
    EXPECT_EQ(box->GetCaption(), "Вид поиска");
    EXPECT_EQ(box->ButtonItem(btPrior)->toolTip(), "Найти предыдущий");
    EXPECT_EQ(box->ButtonItem(btNext)->shortcut(), QKeySequence("Ctrl+Down"));
    // The action carries its button kind as data, so a handler can tell the four apart without
    // comparing pointers.
    EXPECT_EQ(box->ButtonItem(btLast)->data().toInt(), int(btLast));
    QStringList kinds;
    for (int i = 0; i < box->GetComboBox()->count(); ++i)
        kinds << box->GetComboBox()->itemText(i);
    EXPECT_EQ(kinds, QStringList({"Начинается с...", "...содержится...", "Полностью совпадает", "SQL Like"}));
    EXPECT_EQ(box->GetMethod(), lmContain);
    EXPECT_EQ(box->GetComboBox()->toolTip(), "Вид поиска (Ctrl+K)");
    // The editors sit on the bar.
    EXPECT_TRUE(bar->isAncestorOf(box->GetEdit()));
    EXPECT_TRUE(bar->isAncestorOf(box->GetComboBox()));
}

TEST_F(SearchBox, ButtonsAndKeys) {
    // The rows run in order on one box, and each starts from the text, kind and button states the
    // row before left behind. The act functions run inside the loop, not when the table is built.
    struct Row {
        const char* name;
        std::function<void()> act;
        QList<bool> enabled;
        QList<TkxButtonType> reported;
    };
    const Row rows[] = {
        {"blank text: buttons off, Enter and Ctrl+Down report nothing",
         [&] {
             Type("   ");
             QTest::keyClick(box->GetEdit(), Qt::Key_Return);
             QTest::keyClick(box->GetEdit(), Qt::Key_Down, Qt::ControlModifier);
         },
         none,
         {}},
        {"a picked kind enables all four with no text",
         [&] {
             // The kind is still at row 1 here, so choosing row 2 is a real change; that alone
             // switches the buttons on, even with an empty field.
             Type("");
             box->GetComboBox()->setCurrentIndex(2);
         },
         all,
         {}},
        {"until the text changes",
         [&] {
             // Choosing a kind switches the buttons on once more; the blank text set next differs
             // from the empty field, so it counts as a change and switches them off.
             box->GetComboBox()->setCurrentIndex(0);
             Type(" ");
         },
         none,
         {}},
        {"text: Enter finds first, the Ctrl keys their buttons",
         [&] {
             Type("сталь");
             QTest::keyClick(box->GetEdit(), Qt::Key_Return);
             QTest::keyClick(box->GetEdit(), Qt::Key_Up, Qt::ControlModifier);
             QTest::keyClick(box->GetEdit(), Qt::Key_Down, Qt::ControlModifier);
         },
         all,
         {btFirst, btPrior, btNext}},
        {"First hidden: Enter asks for next",
         [&] {
             // Enter goes to the first button when that is visible and to the next button
             // otherwise. The button is shown again at the end, because the later rows use the
             // same box.
             box->Controller()->ButtonFirst.SetVisible(false);
             Type("сталь");
             QTest::keyClick(box->GetEdit(), Qt::Key_Return);
             box->Controller()->ButtonFirst.SetVisible(true);
         },
         all,
         {btNext}},
        {"a button pressed reports its kind",
         [&] {
             Type("x");
             box->ButtonItem(btLast)->trigger();
         },
         all,
         {btLast}},
        {"EnableActions follows the mask only with a text",
         [&] {
             Type("x");
             // The mask has one bit per button: 1 first, 2 prior, 4 next, 8 last. With false, 1 |
             // 8 switches off first and last and leaves prior and next as they were, on.
             box->Controller()->EnableActions(false, 1 | 8);
         },
         {false, true, true, false},
         {}},
        {"EnableActions without a text disables all",
         [&] {
             Type("");
             // 15 covers all four bits and asks for them to be on, yet with an empty field they
             // stay off.
             box->Controller()->EnableActions(true, 15);
         },
         none,
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Drops the clicks of earlier rows, so the list compared below holds this row's reports
        // alone.
        clicks.clear();
        r.act();
        EXPECT_EQ(Enabled(box), r.enabled);
        EXPECT_EQ(clicks, r.reported);
    }
}

TEST_F(SearchBox, AcceleratorCyclesTheKindsOnlyWhileTheBarIsShown) {
    QList<TkxLocatorMethod> seen;
    int methodChanges = 0;
    box->OnMethodChange = [&](QObject*) { ++methodChanges; };
    other->setFocus();
    // The box starts at contains, so four presses go through full hit and SQL LIKE, wrap round to
    // begins-from and end at contains again.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
        seen << box->GetMethod();
    }
    EXPECT_EQ(seen, (QList<TkxLocatorMethod>{lmFullHit, lmSQLLike, lmBeginFrom, lmContain}));
    EXPECT_EQ(box->Controller()->Methods.Current(), lmContain);
    EXPECT_EQ(methodChanges, 4);
    // The box uses up the key, so the form's handler sees none of the four presses.
    EXPECT_TRUE(form->ownKeys.isEmpty());

    // In the text field too, where Ctrl+K would otherwise delete to the end of the line.
    Type("abc");
    // With the cursor at the start, a delete to the end of the line would empty the field; at the
    // end of the text it would remove nothing and the check would prove nothing.
    box->GetEdit()->setCursorPosition(0);
    QTest::keyClick(box->GetEdit(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(box->GetMethod(), lmFullHit);
    EXPECT_EQ(box->GetText(), "abc");

    // Other keys go on to the form's own handler.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F5);
    EXPECT_EQ(form->ownKeys, QStringList({"F5"}));

    // With the bar hidden the accelerator is the form's again.
    box->SetVisible(false);
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(form->ownKeys, QStringList({"F5", "Ctrl+K"}));
    // The kind stays where the press in the text field left it: the form got the key and the box
    // did not act on it.
    EXPECT_EQ(box->GetMethod(), lmFullHit);

    // Accelerators off: the filter is gone and the hint loses the key.
    box->SetVisible(true);
    box->Controller()->SetAcceleratorsEnabled(false);
    EXPECT_EQ(box->GetComboBox()->toolTip(), "Вид поиска");
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    // The third entry is this Ctrl+K, after F5 and the press made while the bar was hidden.
    EXPECT_EQ(form->ownKeys.size(), 3);
    EXPECT_EQ(box->GetMethod(), lmFullHit);
    box->Controller()->SetAcceleratorsEnabled(true);
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    // Switched on again, the accelerator goes on from the kept kind, full hit to SQL LIKE, and the
    // form's list stays at three.
    EXPECT_EQ(box->GetMethod(), lmSQLLike);
    EXPECT_EQ(form->ownKeys.size(), 3);
}

TEST_F(SearchBox, FocusInTheFieldSwitchesTheFormsActionsOffAndBack) {
    auto* deleteAction = new QAction("Удалить", form.get());
    deleteAction->setObjectName("actDelete");
    auto* copyAction = new QAction("Копировать", form.get());
    // Disabled before the box takes over. The controller has to remember this state, or leaving
    // the field would switch on an action the form had turned off.
    copyAction->setEnabled(false);
    auto* actions = new TkxSearchBoxActionsController(form.get());
    actions->Add(deleteAction);
    actions->Add(copyAction);
    box->Controller()->SetActionsController(actions);
    EXPECT_EQ(actions->Actions().front().DisplayName(), "actDelete");
    int focusChanges = 0;
    box->OnFocusChanged = [&](QObject*) { ++focusChanges; };

    // Focus is placed outside the field first, so that entering and leaving it make exactly the
    // two changes counted below.
    other->setFocus();
    box->GetEdit()->setFocus();
    EXPECT_FALSE(deleteAction->isEnabled());
    EXPECT_FALSE(copyAction->isEnabled());
    other->setFocus();
    EXPECT_TRUE(deleteAction->isEnabled());
    EXPECT_FALSE(copyAction->isEnabled()); // disabled before: stays so
    EXPECT_EQ(focusChanges, 2);

    delete copyAction; // a destroyed action leaves the list
    EXPECT_EQ(actions->Actions().size(), 1u);
    // Goes in and out of the field once more, so the controller works through its shortened list
    // after copyAction has gone.
    box->GetEdit()->setFocus();
    other->setFocus();
}

TEST_F(SearchBox, TwoBoxesOnOneBarKeepSeparateItems) {
    TkxSearchBoxBarManager* second = MakeBox("sbSecond");
    // Seven items for each box. They are separate actions, so text typed in the first box leaves
    // the second one's buttons off.
    EXPECT_EQ(bar->actions().size(), 14);
    EXPECT_NE(second->ButtonItem(btNext), box->ButtonItem(btNext));
    Type("x");
    EXPECT_EQ(Enabled(box), all);
    EXPECT_EQ(Enabled(second), none);
    EXPECT_TRUE(bar->isAncestorOf(second->GetEdit()));
}

TEST_F(SearchBox, MissingBarOrItemsLeaveTheBoxAsItWas) {
    auto* lost = new TkxSearchBoxBarManager(form.get());
    lost->setObjectName("sbLost");
    lost->SetBarManager(form.get());
    // No toolbar has this name, so the box finds nothing to link to. Hiding and refreshing it then
    // change nothing, and the first bar still holds just the seven items of the fixture's box.
    lost->SetBarName("noSuchBar");
    lost->Loaded();
    EXPECT_FALSE(lost->GetBarVisible());
    lost->SetVisible(false);
    lost->RefreshBar();
    EXPECT_EQ(bar->actions().size(), 7);

    // Moving the box to an existing bar links its items there.
    auto* second = form->addToolBar("Второй");
    second->setObjectName("tbSecond");
    // A new bar name takes effect at once, with no second call to Loaded().
    lost->SetBarName("tbSecond");
    EXPECT_EQ(second->actions().size(), 7);

    // Without a bar manager nothing is there to change, and nothing breaks.
    lost->SetBarManager(nullptr);
    // Taking the bar manager away also removes the seven items from the bar they were on.
    EXPECT_EQ(second->actions().size(), 0);
    lost->SetCaption("x");
    // The caption just set is not kept while there are no items, so it reads back empty.
    EXPECT_EQ(lost->GetCaption(), "");
    lost->SetButtonEnabled(btNext, true);
    lost->Controller()->UpdateActions();
    EXPECT_NE(lost->GetEdit(), nullptr); // the editors stay the box's

    // Locking disables the editors and the buttons.
    Type("x");
    box->SetLocked(true);
    EXPECT_FALSE(box->GetEdit()->isEnabled());
    EXPECT_EQ(Enabled(box), none);
    // The lock outranks the enabled state: enabling a locked box leaves its field off until
    // SetLocked(false).
    box->SetEnabled(true);
    EXPECT_FALSE(box->GetEdit()->isEnabled());
    box->SetLocked(false);
    EXPECT_TRUE(box->GetEdit()->isEnabled());
}

TEST_F(SearchBox, TheEditorsSurviveTheirToolbar) {
    // A guarded pointer turns null if the field is destroyed, so the check below can tell whether
    // deleting the bar took the field along. It is an ASSERT because the later lines use the
    // field.
    QPointer<QLineEdit> edit = box->GetEdit();
    delete bar;
    ASSERT_TRUE(edit);
    EXPECT_EQ(box->GetText(), "");
    box->SetText("abc");
    // Text set after the bar is gone still reaches the controller, as it goes through the field
    // the box has kept.
    EXPECT_EQ(box->Controller()->SearchEdit.Text(), "abc");
}

// A toolbar too narrow for its items lends them to its overflow menu, which asks the items for widgets
// of its own and drops them when the bar widens: the field and the kind list come back to the bar.
TEST_F(SearchBox, TheEditorsComeBackFromAMenuThatBorrowedThem) {
    // These are the toolbar actions that carry the editors. An editor is a single widget, so
    // adding its action to the menu moves it there instead of making a copy.
    auto* edit = box->Item("Edit");
    auto* combo = box->Item("ComboBox");
    ASSERT_TRUE(edit && combo);
    auto* menu = new QMenu(form.get());
    menu->addAction(edit);
    menu->addAction(combo);
    EXPECT_FALSE(bar->isAncestorOf(box->GetEdit())); // the menu holds them now
    delete menu;
    // The widgets come back through deferred deletion, which needs an event loop to run. None is
    // running here, so the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar->isAncestorOf(box->GetEdit()));
    EXPECT_TRUE(bar->isAncestorOf(box->GetComboBox()));
    // Qt hides a widget when it gets a new parent, so being back on the bar is not enough; the
    // field must also have been shown again.
    EXPECT_TRUE(box->GetEdit()->isVisibleTo(bar));
    // The same when the menu only lets go of them.
    auto* other = new QMenu(form.get());
    other->addAction(edit);
    // Removes the action while the menu itself lives on, so the return cannot depend on the menu
    // being destroyed. The name other means this menu here, not the fixture's widget.
    other->removeAction(edit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar->isAncestorOf(box->GetEdit()));
    delete other;
}

} // namespace
