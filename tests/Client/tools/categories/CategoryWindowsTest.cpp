// The category element editor and the category filter window, driven through their controls while
// they run modally; what they change is read from the objects and, after saving, from the file.
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/tools/categories/CategoryFilter.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/ui/DescriptionEditor.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CategoryContent.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <gtest/gtest.h>

using testsupport::CategoryContent;

namespace {

// With VD_SCREENSHOT_DIR set (a run under Xvfb), the window as shown is kept there as a picture.
void KeepPicture(QWidget* window, const char* name) {
    // With the variable unset or empty nothing is grabbed or written, so an ordinary run leaves no
    // files. The result of saving is not looked at: a picture that cannot be written does not fail
    // the test that asked for it.
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Gives each test its own seeded file, scripted message answers and connected space, so a test may
// rename, delete and save freely. The windows under test run modally and block their caller; every
// test therefore arranges an act first, and the act works the controls while the call is still
// waiting.
class CategoryWindowsTest : public ::testing::Test {
protected:
    // The patch classes and the administration module are set up before the space connects, and
    // the content is built in the system that the connection provides. The last save puts that
    // content into the file; without it a second session reading the file would not find the
    // fixture's groups and categories. A failed connection ends the setup by a fatal assertion,
    // and the test body is then not run.
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        // The string is asked of the file object through the captured fixture, so the file must
        // live as long as the space can still connect.
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = CategoryContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
    }
    // The filter window outlives a single call, so it is deleted here, while the space and the
    // objects it showed still exist. Deleting null is harmless when the test never opened it.
    void TearDown() override { delete ExistingCategoryFilterWindow(); }
    QStringList Warnings() const { return dialogs.MessageTexts(); }
    // The group or category of the fixture by its name (unique there); none for an empty name.
    TAdmElement* E(const char* name) {
        // The name must match exactly, case and blanks included. A test that has renamed an
        // element no longer finds it under the old name. A null name matches nothing and ends in
        // null, which the manager's table uses for "nothing selected".
        for (TAdmElement* e : extentOf<TAdmElement>(*space.GetSystem()))
            if (name && e->GetName() == QString::fromUtf8(name))
                return e;
        return nullptr;
    }
    // The editor of an element in a mode, with the act run on it.
    bool Edit(TAdmElement* element, int mode, std::function<void(QDialog*)> act) {
        // The act is armed before the editor opens, because EditAdminElement returns only after
        // the modal window is gone. The flag shows that the act really ran: without it, an editor
        // that never appeared would look the same as one that was cancelled.
        bool ran = false;
        WhenModal(std::move(act), &ran);
        const bool confirmed = EditAdminElement(element, mode);
        EXPECT_TRUE(ran);
        return confirmed;
    }
    // Found by object name, so renaming the control in the window yields null here, and the
    // callers use the result without a check.
    static QLineEdit* NameEdit(QDialog* d) { return d->findChild<QLineEdit*>("edName"); }
    static QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }
    // Works by selection and key strokes instead of setText, so the field's own limits and its
    // edit signals take part as they do for a user. setText would not emit textEdited.
    static void Retype(QDialog* d, const QString& text) {
        QLineEdit* edit = NameEdit(d);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
    }

    // Members are destroyed in reverse order, so the space goes before the file it is connected
    // to. Keep the file declared ahead of the space.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    CategoryContent c;
};

// ---- Element editor -------------------------------------------------------------------------------

// Names as typed against the siblings: duplicates warn once each and keep "O&K" disabled; the other
// class, blanks, quotes and "%s" are taken as they stand.
TEST_F(CategoryWindowsTest, ElementEditorJudgesNames) {
    // A group named as a category of the same group: no clash.
    auto* twin = static_cast<TAdmCategoryGroup*>(space.GetSystem()->create("AdmCategoryGroup"));
    // The twin shares its name with a category of the same group. It serves two rows: it must not
    // disturb the categories, and it is the sibling that the group row " конструкционные" runs
    // into.
    twin->SetName(QStringLiteral("Конструкционные"));
    twin->SetPartOf(c.metals);
    const struct {
        const char* label;
        TAdmElement* element;
        QString typed;
        bool confirmed;
        QString stored;
        QStringList warnings;
    } cases[] = {
        {"sibling in other case and blanks",
         c.tool,
         "  КОНСТРУКЦИОННЫЕ ",
         false,
         "Инструментальные",
         {"Категория \"КОНСТРУКЦИОННЫЕ\" уже присутствует в выбранной группе."}},
        {"group named as a category", c.stainless, "Инструментальные", true, "Инструментальные", {}},
        {"group as a sibling group",
         c.stainless,
         " конструкционные",
         false,
         "Инструментальные",
         {"Группа категорий \"конструкционные\" уже присутствует в выбранной группе."}},
        {"quotes and %s as typed", c.tool, " Сталь \"%s\" 100% ", true, "Сталь \"%s\" 100%", {}},
        {"blank name", c.tool, "   ", false, "Сталь \"%s\" 100%", {}},
        {"one character", c.tool, "Я", true, "Я", {}},
        {"255 characters", c.tool, QString(255, QChar(0x0416)), true, QString(255, QChar(0x0416)), {}},
        // The field holds what the column does: one more character typed is not taken.
        {"256 characters typed", c.tool, QString(256, QChar(0x0416)), true, QString(255, QChar(0x0416)), {}},
    };
    // The rows run in order on the same objects, and each starts from the name the one before
    // left. The blank name row expects "Сталь \"%s\" 100%" because the quotes row stored it, and
    // the refused group row expects "Инструментальные" from the confirmed row above it. Moving a
    // row means changing the expected names.
    for (const auto& k : cases) {
        // Messages add up in the dialog service. Cleared here, the warnings compared below belong
        // to this row alone.
        dialogs.Clear();
        bool okEnabled = true;
        const bool confirmed = Edit(k.element, dmEdit, [&](QDialog* d) {
            Retype(d, k.typed);
            // A click on a disabled button does nothing, so a refused name leaves the window open
            // and the element unchanged. The button's state is read after the click, when a
            // refused row must still show it disabled.
            Button(d, "btnOK")->click();
            okEnabled = Button(d, "btnOK")->isEnabled();
        });
        EXPECT_EQ(confirmed, k.confirmed) << k.label;
        EXPECT_EQ(k.element->GetName(), k.stored) << k.label;
        EXPECT_EQ(Warnings(), k.warnings) << k.label;
        // For a confirmed row the button's state after the click says nothing about the name, so
        // it is checked for refused rows only.
        if (!k.confirmed) {
            EXPECT_FALSE(okEnabled) << k.label;
        }
    }
}

// The duplicate known before the window shows warns at once, once per duplicate, and leaves "O&K"
// disabled; in information mode nothing can be changed and "O&K" is hidden.
TEST_F(CategoryWindowsTest, ElementEditorStatesOnShow) {
    // Both duplicates differ from "Конструкционные" only in case and in a blank at one end, and
    // both are in the group before the editor opens. The two warnings expected below are one for
    // each of them, raised without a key being typed.
    auto* dup = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    dup->SetName(QStringLiteral("конструкционные "));
    dup->SetPartOf(c.metals);
    auto* dup2 = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    dup2->SetName(QStringLiteral(" КОНСТРУКЦИОННЫЕ"));
    dup2->SetPartOf(c.metals);
    // The starting values are the opposite of what is expected, so a value the act never sets
    // fails its check instead of passing by chance.
    bool okEnabled = true;
    QString cancel, caption, label;
    Edit(c.structural, dmEdit, [&](QDialog* d) {
        okEnabled = Button(d, "btnOK")->isEnabled();
        cancel = Button(d, "btnCancel")->text();
        caption = d->windowTitle();
        // The label is looked up by type without a name, so this takes the first one found in the
        // window. A new label placed ahead of it would be read instead.
        label = d->findChild<QLabel*>()->text();
    });
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(Warnings().size(), 2);
    EXPECT_EQ(cancel, "&Закрыть");
    EXPECT_EQ(caption, "Изменение");
    EXPECT_EQ(label, "Наименование категории");

    // Drops the two duplicate warnings of the first half, so that the empty list at the end speaks
    // for information mode only.
    dialogs.Clear();
    bool okVisible = true, readOnly = false, textReadOnly = false;
    // The act presses nothing here, and the answer for a window left that way is false.
    EXPECT_FALSE(Edit(c.metals, dmInform, [&](QDialog* d) {
        okVisible = Button(d, "btnOK")->isVisible();
        readOnly = NameEdit(d)->isReadOnly();
        textReadOnly = d->findChild<TfrmDescriptionEditor*>()->RichEdit->isReadOnly();
        caption = d->windowTitle();
        label = d->findChild<QLabel*>()->text();
    }));
    EXPECT_FALSE(okVisible);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(textReadOnly);
    EXPECT_EQ(caption, "Информация");
    EXPECT_EQ(label, "Наименование группы категорий");
    EXPECT_TRUE(Warnings().isEmpty());
}

// Typing enables "O&K" and turns "&Закрыть" into "О&тмена"; an added element left unconfirmed is
// deleted, a confirmed one is stored with its description (read back from the file).
TEST_F(CategoryWindowsTest, ElementEditorAddsOrLeavesNothing) {
    // The element exists and has its place in the group before the editor opens; the editor is
    // handed a finished object, not a request to make one. That is why giving up in add mode has
    // to delete it, or an unnamed group would stay in "Металлы".
    auto* added = static_cast<TAdmCategoryGroup*>(space.GetSystem()->create("AdmCategoryGroup"));
    added->SetPartOf(c.metals);
    bool okBefore = true, okAfter = false;
    QString cancelAfter;
    EXPECT_FALSE(Edit(added, dmAdd, [&](QDialog* d) {
        // The button is read before and after typing, in that order. With an empty name it is
        // disabled, and the first text enables it and changes the caption of the other button.
        okBefore = Button(d, "btnOK")->isEnabled();
        TypeText(NameEdit(d), "Новая");
        okAfter = Button(d, "btnOK")->isEnabled();
        cancelAfter = Button(d, "btnCancel")->text();
        Button(d, "btnCancel")->click();
    }));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(cancelAfter, "О&тмена");
    // The pointer can still be asked after the deletion: the object is marked as deleted, and this
    // mark is what the test reads.
    EXPECT_TRUE(added->isDeleted());

    auto* category = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    category->SetPartOf(c.other);
    EXPECT_TRUE(Edit(category, dmAdd, [&](QDialog* d) {
        // The blanks around the name are typed on purpose: " Бронзы " has to come back from the
        // file as "Бронзы".
        TypeText(NameEdit(d), " Бронзы ");
        TypeText(d->findChild<TfrmDescriptionEditor*>()->RichEdit, "Оловянные");
        Button(d, "btnOK")->click();
    }));
    ASSERT_FALSE(category->isDeleted());
    // Saved by the test itself before the second session opens. Without this save the reread below
    // could not find the new category.
    space.SystemPersistence()->save();
    // The two sessions hold different objects for the same stored category, so it is matched by
    // its identifier and not by pointer or by name. A name search would hide a wrongly stored name
    // behind "not found".
    const QString objectID = category->GetObjectID();
    testsupport::RecordingSpace reread;
    reread.SetConnectionStringSource([this] { return file.connectionString(); });
    ASSERT_TRUE(reread.ConnectDatabase());
    TAdmCategory* stored = nullptr;
    for (TAdmCategory* k : extentOf<TAdmCategory>(*reread.GetSystem()))
        if (k->GetObjectID() == objectID)
            stored = k;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetName(), "Бронзы");
    ASSERT_NE(stored->GetDescription(), nullptr);
    EXPECT_EQ(stored->GetPartOf()->GetName(), "Прочие");
}

// ---- Filter window --------------------------------------------------------------------------------

namespace {
// Walks the tree in display order, parents before their children, and returns the first item whose
// first column matches exactly. Collapsed and hidden items are visited too. Null when the name is
// not in the tree, which one test uses to show that a category is left out.
QTreeWidgetItem* ItemNamed(QTreeWidget* tree, const QString& name) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}
} // namespace

// The tree: root groups without children hidden, groups then categories by name, all expanded; a
// ticked category shows picture 7, groups their expanded and selected pictures.
TEST_F(CategoryWindowsTest, FilterTreeAndPictures) {
    QStringList shown;
    int structural = 0, tool = 0, metals = 0, metalsSelected = 0, metalsCollapsed = 0;
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmAdminUserRights*>(d);
            EXPECT_EQ(w->GetHelpContext(), 44);
            // Any item below the root gets the same two blanks, however deep it lies. The list
            // therefore fixes the order of the rows and which of them is at the top, while
            // "Аустенитные" looks level with "Металлы".
            for (QTreeWidgetItemIterator it(w->Tree); *it; ++it)
                shown << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
            QTreeWidgetItem* metalsItem = ItemNamed(w->Tree, "Металлы");
            EXPECT_TRUE(metalsItem->isExpanded());
            structural = w->ImageIndexOf(ItemNamed(w->Tree, "Конструкционные"));
            tool = w->ImageIndexOf(ItemNamed(w->Tree, "Инструментальные"));
            metals = w->ImageIndexOf(metalsItem);
            // The picture follows two states, so they are changed one at a time and read after
            // each step: expanded gives 1, expanded and current gives 2, collapsed while still
            // current gives 4. Reordering the steps changes the numbers.
            w->Tree->setCurrentItem(metalsItem);
            metalsSelected = w->ImageIndexOf(metalsItem);
            metalsItem->setExpanded(false);
            metalsCollapsed = w->ImageIndexOf(metalsItem);
            // The group is still the current item here. Changing a tick is offered for categories,
            // so the action has to be disabled.
            EXPECT_FALSE(w->ActionChangeSelection->isEnabled());
        },
        &ran);
    ShowCategoryFilter(&space);
    ASSERT_TRUE(ran);
    EXPECT_EQ(shown, QStringList({"Категории", "  Металлы", "  Нержавеющие", "  Аустенитные",
                                  "  Инструментальные", "  Конструкционные", "  Прочие", "  Медные"}));
    EXPECT_EQ(structural, 7);
    EXPECT_EQ(tool, -1);
    EXPECT_EQ(metals, 1);
    EXPECT_EQ(metalsSelected, 2);
    EXPECT_EQ(metalsCollapsed, 4);
}

// What the window answers: false after ticking and unticking, true after a change; any way out but
// "O&K" copies checked back into tmpChecked.
TEST_F(CategoryWindowsTest, FilterAnswersWhetherTheTicksChanged) {
    // Opens the window, runs the act in it and hands back what the window answered. The steps of
    // this test share the ticks on the objects, so each run starts from what the previous one
    // confirmed.
    auto run = [&](std::function<void(TfrmAdminUserRights*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(static_cast<TfrmAdminUserRights*>(d)); }, &ran);
        const bool changed = ShowCategoryFilter(&space);
        EXPECT_TRUE(ran);
        return changed;
    };
    // The action works on the current item, so that is set first. The assertion leaves only this
    // helper when it fails; the act that called it goes on.
    auto toggle = [](TfrmAdminUserRights* w, const char* name) {
        w->Tree->setCurrentItem(ItemNamed(w->Tree, QString::fromUtf8(name)));
        ASSERT_TRUE(w->ActionChangeSelection->isEnabled());
        w->ActionChangeSelection->trigger();
    };
    // Two toggles bring "Медные" back to its first state. The answer is false although the user
    // did press things: it compares the ticks at the end and does not count the changes.
    EXPECT_FALSE(run([&](TfrmAdminUserRights* w) {
        toggle(w, "Медные");
        toggle(w, "Медные");
        w->btnOK->click();
    }));
    EXPECT_FALSE(c.copper->GetChecked());

    // Two ways to change a tick are used in one run: the action ticks "Медные", and a double click
    // on the row unticks "Конструкционные", which was ticked from the start. Both must be in the
    // stored ticks after the confirmation.
    EXPECT_TRUE(run([&](TfrmAdminUserRights* w) {
        toggle(w, "Медные");
        DoubleClick(w->Tree->viewport(),
                    w->Tree->visualItemRect(ItemNamed(w->Tree, "Конструкционные")).center());
        w->btnOK->click();
    }));
    EXPECT_TRUE(c.copper->GetChecked());
    EXPECT_FALSE(c.structural->GetChecked());

    // Cancelled: nothing changes and the working ticks are the stored ones again.
    EXPECT_FALSE(run([&](TfrmAdminUserRights* w) {
        // The working tick is written to the object at once, while the stored tick waits for the
        // confirmation. That is why cancelling has to copy the stored ticks back, and why the loop
        // below compares the two on each category.
        w->ActionSelectAll->trigger();
        EXPECT_TRUE(c.tool->GetTmpChecked());
        w->btnCancel->click();
    }));
    for (TAdmCategory* k : {c.structural, c.tool, c.austenitic, c.copper})
        EXPECT_EQ(k->GetTmpChecked(), k->GetChecked()) << k->GetName().toStdString();

    // "Медные" is still ticked from the second run, so removing all ticks is a real change and the
    // answer is true.
    EXPECT_TRUE(run([&](TfrmAdminUserRights* w) {
        w->ActionUnselectAll->trigger();
        w->btnOK->click();
    }));
    // With no category ticked the fingerprint is 0.
    EXPECT_EQ(CheckedCategoriesFingerprint(&space), 0u);
}

// Select all ticks only the categories the user may see.
TEST_F(CategoryWindowsTest, FilterSelectAllKeepsToEnabledCategories) {
    // Both steps prepare the refusal of the view right for this one category, which is named by
    // its BoldID. The assertion then makes sure that the category really is disabled, since the
    // rest of the test would show nothing if it were not.
    c.copper->SetIsNew(false);
    testsupport::ScopedRights rights({{int(c.copper->GetBoldID()), TdmAdmin::akView}});
    ASSERT_FALSE(c.copper->GetEnabled());
    bool ran = false, copperShown = true;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmAdminUserRights*>(d);
            copperShown = ItemNamed(w->Tree, "Медные") != nullptr;
            // "Инструментальные" and "Аустенитные" become ticked, which is why the window answers
            // true. "Медные" must stay unticked although the command says all, because a category
            // the user cannot see must not enter his filter.
            w->ActionSelectAll->trigger();
            w->btnOK->click();
        },
        &ran);
    EXPECT_TRUE(ShowCategoryFilter(&space));
    EXPECT_FALSE(copperShown);
    EXPECT_TRUE(c.tool->GetChecked());
    EXPECT_TRUE(c.austenitic->GetChecked());
    EXPECT_FALSE(c.copper->GetChecked());
}

// ---- Tool-window base -----------------------------------------------------------------------------

// The resource guard releases what it took, on every path, and nothing it was refused.
TEST_F(CategoryWindowsTest, ResourceLockReleasesOnEveryPath) {
    // The exception leaves the block while the lock is held. Unwinding destroys the guard before
    // the handler is entered, so the list of locked resources has to be empty once the handler is
    // done.
    try {
        TResourceLock lock(&space, "service.categories");
        EXPECT_TRUE(lock.Granted());
        EXPECT_EQ(space.lockedResources, QStringList{"service.categories"});
        throw std::runtime_error("window raised");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(space.lockedResources.isEmpty());
    // From here on the space refuses the lock. The calls noted so far are dropped, because the
    // granted lock above left its own entries.
    space.lockResourceAnswer = 1;
    space.resourceCalls.clear();
    {
        TResourceLock lock(&space, "service.categories");
        EXPECT_FALSE(lock.Granted());
    }
    // The one call is the attempt itself. A second entry would mean that the guard gave back a
    // resource it never got, which could free a lock held by someone else.
    ASSERT_EQ(space.resourceCalls.size(), 1u);
    EXPECT_EQ(space.resourceCalls[0].what, "lock resource");
    EXPECT_EQ(space.resourceCalls[0].mode, 4);
}

// The single-instance holder hands out one window until it is destroyed, then makes a new one.
TEST(SingleInstance, MadeOnceForgottenWhenDestroyed) {
    // The window is deleted from outside, without telling the holder, as happens when a parent or
    // a test destroys it. The holder must notice by itself: a stale pointer handed out by the next
    // Get would be used after its deletion.
    TSingleInstance<QWidget> holder;
    int made = 0;
    auto make = [&] {
        ++made;
        return new QWidget;
    };
    QWidget* first = holder.Get(make);
    // While the window exists the maker is not called, so the count stays at 1. It reaches 2 only
    // after the first window is gone.
    EXPECT_EQ(holder.Get(make), first);
    EXPECT_EQ(made, 1);
    delete first;
    EXPECT_EQ(holder.Existing(), nullptr);
    QWidget* second = holder.Get(make);
    EXPECT_EQ(made, 2);
    delete second;
}

// ---- Category manager -----------------------------------------------------------------------------

namespace {

// Adds the category manager to the fixture: a run of the window with an act in it, the choice of
// an element in its tree, and a look into the file from outside the session.
class CategoryManagerTest : public CategoryWindowsTest {
protected:
    // The manager is deleted first, then the base deletes the filter window. Both go before the
    // space and the file, which are destroyed with the fixture.
    void TearDown() override {
        delete ExistingAdminCategoryWindow();
        CategoryWindowsTest::TearDown();
    }
    // Returns what the manager answers, which is an element only when one was confirmed in select
    // mode. The locate callback is empty unless a test needs it.
    TAdmElement* Run(bool editing, bool selectMode, std::function<void(TfrmAdminCategoryAll*)> act,
                     TClientServices::TLocateCallback locate = {}) {
        bool ran = false;
        // The cast is unchecked and relies on the first modal window being the manager. Windows
        // that the manager opens itself need an arrangement of their own inside the act.
        WhenModal([&](QDialog* d) { act(static_cast<TfrmAdminCategoryAll*>(d)); }, &ran);
        TAdmElement* chosen = SelectAdminCategory(&space, editing, selectMode, std::move(locate));
        EXPECT_TRUE(ran);
        return chosen;
    }
    // The actions are refreshed here explicitly, so a test can read their state on the next line
    // without waiting for the event loop. A null element clears the current item.
    static void Select(TfrmAdminCategoryAll* w, TAdmElement* element) {
        w->Tree->setCurrentItem(element ? CategoryTreeItem(w->Tree, element) : nullptr);
        w->UpdateActions();
    }
    // The objects of a stored category read from the file in a session of its own.
    QStringList StoredNames(const char* className) {
        // A new connection reads the file, so changes that exist only in the fixture's space are
        // not seen. This tells a committed change from one that is merely held in memory.
        testsupport::RecordingSpace reread;
        reread.SetConnectionStringSource([this] { return file.connectionString(); });
        EXPECT_TRUE(reread.ConnectDatabase());
        QStringList names;
        for (osys::Object* o :
             reread.SystemPersistence()->loadExtent(reread.GetSystem()->model().findClass(className)))
            names << static_cast<TAdmElement*>(o)->GetName();
        // The load order is not part of what is tested, so the names are sorted.
        names.sort();
        return names;
    }
};

// An action that is not visible is not enabled either.
QString Flags(QAction* a) {
    // The shortcut is added for hidden actions too: "-- Del" is a hidden action that keeps its
    // key, and "--" is one that has none.
    QString f = a->isVisible() ? "V" : "-";
    f += a->isEnabled() ? "E" : "-";
    if (!a->shortcut().isEmpty())
        f += " " + a->shortcut().toString();
    return f;
}

} // namespace

// The actions by editing, select mode, the selected element's kind, the objects panel and the user's
// category filter: visible (V), enabled (E) and the shortcut they carry.
TEST_F(CategoryManagerTest, ActionsAsATable) {
    // The group and the category variants of change and delete share F4 and Del, so in each row at
    // most one of the pair may carry the key. With a category selected ActionUpdate reads "VE F4"
    // and ActionUpdateGroup "--"; with the root group it is "V- F4" on the group action. Two
    // actions holding one key would make it ambiguous in Qt, and neither would be triggered.
    const struct {
        const char* label;
        bool editing, selectMode, panel, filterOn;
        const char* selected;
        QStringList flags; // Select AddGroup Add UpdateGroup Update DeleteGroup Delete ShowObject Reassign OK
    } rows[] = {
        {"editing, unticked category",
         true,
         false,
         false,
         false,
         "Инструментальные",
         {"-- Ctrl+Return", "VE Ctrl+Ins", "VE Ins", "--", "VE F4", "--", "VE Del", "--", "-- Ctrl+Del",
          "VE"}},
        {"editing, ticked category",
         true,
         false,
         false,
         true,
         "Конструкционные",
         {"-- Ctrl+Return", "VE Ctrl+Ins", "VE Ins", "--", "VE F4", "--", "V- Del", "--", "-- Ctrl+Del",
          "VE"}},
        {"editing, root group",
         true,
         false,
         false,
         false,
         "Категории",
         {"-- Ctrl+Return", "VE Ctrl+Ins", "VE Ins", "V- F4", "--", "V- Del", "--", "--", "-- Ctrl+Del",
          "VE"}},
        {"editing, inner group, panel",
         true,
         false,
         true,
         false,
         "Прочие",
         {"-- Ctrl+Return", "VE Ctrl+Ins", "VE Ins", "VE F4", "--", "VE Del", "--", "V-", "V- Ctrl+Del",
          "VE"}},
        {"editing, panel, filter on",
         true,
         false,
         true,
         true,
         "Прочие",
         {"-- Ctrl+Return", "VE Ctrl+Ins", "VE Ins", "VE F4", "--", "VE Del", "--", "V-", "-- Ctrl+Del",
          "VE"}},
        {"editing, nothing selected",
         true,
         false,
         false,
         false,
         nullptr,
         {"-- Ctrl+Return", "V- Ctrl+Ins", "V- Ins", "--", "--", "--", "--", "--", "-- Ctrl+Del", "VE"}},
        {"select mode, category",
         false,
         true,
         true,
         false,
         "Инструментальные",
         {"VE Ctrl+Return", "-- Ctrl+Ins", "-- Ins", "--", "-- F4", "--", "-- Del", "--", "-- Ctrl+Del",
          "VE"}},
        {"select mode, group",
         false,
         true,
         false,
         false,
         "Металлы",
         {"V- Ctrl+Return", "-- Ctrl+Ins", "-- Ins", "-- F4", "--", "-- Del", "--", "--", "-- Ctrl+Del",
          "V-"}},
        {"viewing, panel",
         false,
         false,
         true,
         false,
         "Инструментальные",
         {"-- Ctrl+Return", "-- Ctrl+Ins", "-- Ins", "--", "-- F4", "--", "-- Del", "V-", "-- Ctrl+Del",
          "--"}},
    };
    for (const auto& r : rows) {
        // This category's tick alone decides whether the filter is on, and the assertion below
        // confirms it for both values. Stored and working tick are set alike, so the row does not
        // start with a change under way.
        c.structural->SetChecked(r.filterOn);
        c.structural->SetTmpChecked(r.filterOn);
        ASSERT_EQ(space.GetCurrentConfig()->GetCategoriesFilterOn(), r.filterOn) << r.label;
        QStringList flags;
        Run(r.editing, r.selectMode, [&](TfrmAdminCategoryAll* w) {
            // The panel is switched before the selection, because Select refreshes the actions and
            // some of them depend on the panel.
            w->ActionShowObjects->setChecked(r.panel);
            Select(w, E(r.selected));
            for (QAction* a :
                 {w->ActionSelect, w->ActionAddGroup, w->ActionAdd, w->ActionUpdateGroup, w->ActionUpdate,
                  w->ActionDeleteGroup, w->ActionDelete, w->ActionShowObject, w->ActionReassignCategory})
                flags << Flags(a);
            // The confirming button is no action, so its flags are put together by hand in the
            // same form and close the row.
            flags << (!w->btnOK->isVisible() ? "--" : w->btnOK->isEnabled() ? "VE" : "V-");
        });
        // Joined into one string, a failure prints both whole rows side by side.
        EXPECT_EQ(flags.join(", ").toStdString(), r.flags.join(", ").toStdString()) << r.label;
    }
}

// Refused rights disable what they guard: row 49 change ("Изменить категорию..."), row 48 create.
TEST_F(CategoryManagerTest, RefusedRightsDisableTheirActions) {
    // Each pair names one guarded right: 270 takes away the change of a category, 265 the creation
    // of a group. ActionAdd is not among them and has to stay enabled, which shows that the
    // refusals reach their own actions and do not switch off editing as a whole.
    testsupport::ScopedRights rights({{270, TdmAdmin::akChange}, {265, TdmAdmin::akCreate}});
    bool update = true, addGroup = true, add = false;
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.tool);
        update = w->ActionUpdate->isEnabled();
        addGroup = w->ActionAddGroup->isEnabled();
        add = w->ActionAdd->isEnabled();
        EXPECT_EQ(w->ActionUpdate->text(), "Изменить категорию...");
    });
    EXPECT_FALSE(update);
    EXPECT_FALSE(addGroup);
    EXPECT_TRUE(add);
    // Checks that the right was really asked for, so the disabled action is not owed to some other
    // condition.
    EXPECT_TRUE(rights.WasAsked(270, TdmAdmin::akChange));
}

// A refused lock gives no window and nothing; a granted one is released when the window closes.
TEST_F(CategoryManagerTest, LockRefusedOrReleased) {
    // No act is arranged, since no window may appear when the lock is refused. The call has to
    // return null at once and leave no manager behind.
    space.lockResourceAnswer = 1;
    EXPECT_EQ(SelectAdminCategory(&space, true, false, {}), nullptr);
    EXPECT_EQ(ExistingAdminCategoryWindow(), nullptr);
    // Refused: taken once, nothing to release.
    ASSERT_EQ(space.resourceCalls.size(), 1u);
    EXPECT_EQ(space.resourceCalls[0].mode, 4);
    space.lockedResources.clear();

    space.lockResourceAnswer = 0;
    space.resourceCalls.clear();
    QStringList during;
    // The lock is looked at while the window is open, because it is given back before the call
    // returns.
    Run(true, false, [&](TfrmAdminCategoryAll*) { during = space.lockedResources; });
    EXPECT_EQ(during.join(", ").toStdString(), "service.categories");
    EXPECT_TRUE(space.lockedResources.isEmpty());
    // Viewing takes no lock.
    space.resourceCalls.clear();
    Run(false, false, [&](TfrmAdminCategoryAll*) {});
    EXPECT_TRUE(space.resourceCalls.empty());
}

// OK commits the window's changes to the file; closing with changes asks, No keeps the window open,
// Yes closes and leaves the file as it was.
TEST_F(CategoryManagerTest, OkCommitsCancelAsksAndDrops) {
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.tool);
        bool ran = false;
        // The editor opens from within the manager's own modal run, so a second act is arranged
        // for it before the action is triggered. The trigger returns when the editor has closed,
        // and only then is the manager confirmed.
        WhenModal(
            [&](QDialog* d) {
                Retype(d, "Режущие");
                Button(d, "btnOK")->click();
            },
            &ran);
        w->ActionUpdate->trigger();
        EXPECT_TRUE(ran);
        w->btnOK->click();
    });
    // The test does not save here; the confirmation of the manager alone must have written the new
    // name.
    EXPECT_TRUE(StoredNames("AdmCategory").contains("Режущие"));

    dialogs.Clear();
    // The answers are used in the order they are given: the first attempt to close meets No, the
    // second meets Yes. Both questions must appear, so the list of messages below holds the same
    // text twice.
    dialogs.Answer(mrNo);
    dialogs.Answer(mrYes);
    bool openAfterNo = false;
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.copper);
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                Retype(d, "Бронзовые");
                Button(d, "btnOK")->click();
            },
            &ran);
        w->ActionUpdate->trigger();
        w->btnCancel->click();
        // Read between the two attempts, since after the second one the window is closed either
        // way.
        openAfterNo = w->isVisible();
        w->btnCancel->click();
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Отказываетесь от внесенных изменений?",
                                                   "Отказываетесь от внесенных изменений?"}));
    // Dropping the changes also brings the old name back on the object in memory, not only in the
    // file.
    EXPECT_EQ(c.copper->GetName(), "Медные");
    const QStringList stored = StoredNames("AdmCategory");
    EXPECT_TRUE(stored.contains("Медные"));
    EXPECT_FALSE(stored.contains("Бронзовые"));
}

// The objects panel lists the category's objects of the switched-on classes and counts them.
TEST_F(CategoryManagerTest, ObjectsPanelFollowsTheClassSwitches) {
    QStringList captions;
    std::vector<size_t> counts;
    Run(false, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.structural);
        w->ActionShowObjects->trigger();
        EXPECT_TRUE(w->pnObjects->isVisible());
        EXPECT_TRUE(w->ActionFilter->isVisible());
        // Notes the caption and the length of the list together, so the number shown to the user
        // is checked against what is listed.
        auto note = [&] {
            captions << w->Objects->headerItem()->text(0);
            counts.push_back(w->ListedObjects().size());
        };
        note();
        w->Tree->expandAll();
        KeepPicture(w, "category-manager");
        // Each trigger flips one switch. Of the 3 objects one is a property definition and two are
        // materials: definitions off leaves 2, materials off as well leaves 0, definitions on
        // again gives 1.
        w->ActionFilterPropDef->trigger();
        note();
        w->ActionFilterMaterial->trigger();
        note();
        w->ActionFilterPropDef->trigger();
        note();
    });
    EXPECT_EQ(captions, QStringList({"Объекты (3)", "Объекты (2)", "Объекты (0)", "Объекты (1)"}));
    EXPECT_EQ(counts, (std::vector<size_t>{3, 2, 0, 1}));
}

// Unlinking the selected objects removes exactly their links with the selected category.
TEST_F(CategoryManagerTest, UnlinkingRemovesExactlyTheSelectedLinks) {
    // Unlinking is not offered while the user's category filter is on, so the tick that switches
    // it on is removed first.
    c.structural->SetChecked(false);
    // A fourth object is linked, so that three can be selected and one is left to prove that it
    // keeps its link.
    AddAdmCategory(c.cutter, c.structural);
    dialogs.Answer(mrYes);
    QString question;
    std::vector<osys::Object*> left;
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.structural);
        w->ActionShowObjects->trigger();
        ASSERT_EQ(w->ListedObjects().size(), 4u);
        for (int i = 0; i < 3; ++i)
            w->Objects->topLevelItem(i)->setSelected(true);
        // NoUpdate moves the current row without touching the selection. A plain setCurrentItem
        // could reduce the three selected rows to one.
        w->Objects->setCurrentItem(w->Objects->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        w->UpdateActions();
        ASSERT_TRUE(w->ActionReassignCategory->isEnabled());
        w->ActionReassignCategory->trigger();
        left = w->ListedObjects();
        EXPECT_TRUE(w->btnCancel->isEnabled());
        w->btnOK->click();
    });
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.MessageTexts()[0],
              "Удалить связь выделенных объектов\nс категорией \"Конструкционные\"?");
    ASSERT_EQ(left.size(), 1u);
    // Counted on the category itself as well as in the window's list, so a row that merely
    // vanished from the panel would be noticed.
    EXPECT_EQ(c.structural->GetHavingObject().Count(), 1);
    // These objects also belong to other categories, and those links must survive the removal from
    // "Конструкционные".
    EXPECT_TRUE(HasAdmCategory(c.brass, c.copper));
    EXPECT_TRUE(HasAdmCategory(c.cutter, c.tool));
}

// One object: the question names it and the category, each mark filled once.
TEST_F(CategoryManagerTest, UnlinkOneNamesObjectAndCategory) {
    c.structural->SetChecked(false);
    // The name itself contains a mark. If the question were filled in two passes, the second would
    // replace the "%s" that came with the name; the text must end with "Кат %s" as it stands.
    c.structural->SetName("Кат %s");
    dialogs.Answer(mrNo);
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        Select(w, c.structural);
        w->ActionShowObjects->trigger();
        // With the definitions switched off the first row is one of the two materials, so there is
        // exactly one object to be named.
        w->ActionFilterPropDef->trigger();
        w->Objects->setCurrentItem(w->Objects->topLevelItem(0));
        w->UpdateActions();
        w->ActionReassignCategory->trigger();
    });
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Удалить связь объекта \""));
    EXPECT_TRUE(dialogs.MessageTexts()[0].endsWith("\"\nс категорией \"Кат %s\"?"));
    // The answer was No, so all three links are still there.
    EXPECT_EQ(c.structural->GetHavingObject().Count(), 3);
}

// Drops: onto a group only, never onto a dragged group or one it encloses; a refused drop changes
// nothing.
TEST_F(CategoryManagerTest, DropsAsATable) {
    // The last row drags two groups, of which only "Металлы" encloses the target. One forbidden
    // element refuses the whole drag, so "Прочие" must stay where it was too.
    const struct {
        const char* label;
        std::vector<const char*> dragged;
        const char* target;
        bool allowed;
    } rows[] = {
        {"category onto a group", {"Инструментальные"}, "Прочие", true},
        {"group onto a sibling", {"Нержавеющие"}, "Прочие", true},
        {"onto a category", {"Медные"}, "Инструментальные", false},
        {"group onto itself", {"Металлы"}, "Металлы", false},
        {"group onto its descendant", {"Металлы"}, "Нержавеющие", false},
        {"siblings, one encloses the target", {"Прочие", "Металлы"}, "Нержавеющие", false},
    };
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        for (const auto& r : rows) {
            std::vector<TAdmElement*> dragged;
            // The old parents are kept for two purposes: a refused drop is compared with them, and
            // after each row the elements are put back, so the rows do not depend on their order.
            std::vector<TAdmCategoryGroup*> before;
            for (const char* name : r.dragged) {
                dragged.push_back(E(name));
                before.push_back(E(name)->GetPartOf());
            }
            TAdmElement* target = E(r.target);
            // The rule and the drop are asked separately and must agree: a target shown as allowed
            // while dragging must also be accepted on release.
            EXPECT_EQ(TfrmAdminCategoryAll::CanDrop(dragged, target), r.allowed) << r.label;
            EXPECT_EQ(w->Drop(dragged, target), r.allowed) << r.label;
            for (size_t i = 0; i < dragged.size(); ++i)
                EXPECT_EQ(dragged[i]->GetPartOf(), r.allowed ? target : before[i]) << r.label;
            // Back where it was for the next row.
            for (size_t i = 0; i < dragged.size(); ++i)
                dragged[i]->SetPartOf(before[i]);
        }
        w->btnOK->click();
    });
}

// A new group cancelled leaves nothing; confirmed, it shows and is selected. Deleting asks first.
TEST_F(CategoryManagerTest, AddCancelledLeavesNothingDeleteAsks) {
    // The number of groups before the first attempt; a cancelled addition must bring the extent
    // back to it.
    const size_t groups = extentOf<TAdmCategoryGroup>(*space.GetSystem()).size();
    TAdmElement* selectedAfter = nullptr;
    dialogs.Answer(mrYes);
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        // With a category selected, the new group goes into the group that holds this category,
        // here "Металлы", as the check of its parent shows.
        Select(w, c.tool);
        bool ran = false;
        WhenModal([&](QDialog* d) { Button(d, "btnCancel")->click(); }, &ran);
        w->ActionAddGroup->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(extentOf<TAdmCategoryGroup>(*space.GetSystem()).size(), groups);
        // An arrangement serves one window, so the second editor needs a new one.
        WhenModal(
            [&](QDialog* d) {
                TypeText(NameEdit(d), "Быстрорежущие");
                Button(d, "btnOK")->click();
            },
            &ran);
        w->ActionAddGroup->trigger();
        selectedAfter = w->SelectedElement();
        ASSERT_TRUE(selectedAfter);
        EXPECT_EQ(selectedAfter->GetPartOf(), c.metals);
        // Once confirmed, the group must no longer carry the temporary mark.
        EXPECT_FALSE(static_cast<TAdmCategoryGroup*>(selectedAfter)->GetTemporary());
        // The tree has moved to the new group, so the category is chosen again before the
        // deletion. The answer Yes given at the start is used by this one question.
        Select(w, c.tool);
        w->ActionDelete->trigger();
        // The object is deleted in memory as soon as the question is answered; the file follows
        // with the confirmation of the manager, which is read back after the run.
        EXPECT_TRUE(c.tool->isDeleted());
        w->btnOK->click();
    });
    ASSERT_TRUE(selectedAfter);
    EXPECT_EQ(selectedAfter->GetName(), "Быстрорежущие");
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить категорию \"Инструментальные\"?"});
    EXPECT_FALSE(StoredNames("AdmCategory").contains("Инструментальные"));
    EXPECT_TRUE(StoredNames("AdmCategoryGroup").contains("Быстрорежущие"));
}

// Select mode answers the chosen category; notification code 1 withdraws editing; the panel's width
// goes to the form settings and comes back.
TEST_F(CategoryManagerTest, SelectModeNotifyAndWidth) {
    // The same choice is made twice. Confirmed, it is returned; when the window ends without
    // confirmation the answer is null, although "Медные" was the current element.
    EXPECT_EQ(Run(false, true,
                  [&](TfrmAdminCategoryAll* w) {
                      EXPECT_EQ(w->GetHelpContext(), 973);
                      Select(w, c.copper);
                      w->btnOK->click();
                  }),
              c.copper);
    EXPECT_EQ(Run(false, true, [&](TfrmAdminCategoryAll* w) { Select(w, c.copper); }), nullptr);

    auto* settings = static_cast<TFormSettings*>(space.GetSystem()->create("FormSettings"));
    Run(true, false, [&](TfrmAdminCategoryAll* w) {
        EXPECT_EQ(w->GetHelpContext(), 45);
        Select(w, c.copper);
        ASSERT_TRUE(w->ActionUpdate->isVisible());
        // The window turns to viewing while it is open: the change action, visible a line above,
        // disappears and the window no longer counts as editable.
        w->TrackedFormNotify(1);
        EXPECT_FALSE(w->ActionUpdate->isVisible());
        EXPECT_FALSE(w->Editable());
        w->ActionShowObjects->setChecked(true);
        // A splitter shares out the space it really has, so 180 is a wish and not a result. The
        // saved value is therefore compared with the panel's actual width. The panel has to be
        // shown first, since a hidden part gets no room.
        w->Splitter->setSizes({400, 180});
        w->SaveSettings(settings);
        EXPECT_EQ(settings->ReadValue("width").toInt(), w->pnObjects->width());
        // 150 differs from the width just saved, so the check after loading can only hold if
        // loading really moves the splitter.
        settings->WriteIntegerValue("width", 150);
        w->LoadSettings(settings);
        EXPECT_EQ(w->Splitter->sizes().value(1), 150);
    });
}

// ---- Assignment window ----------------------------------------------------------------------------

namespace {

// Runs the assignment window. The tests pass the opening call as a function, because the window
// can be opened for one element or for a list, and both ways need the act arranged beforehand.
class CategoryAssignTest : public CategoryWindowsTest {
protected:
    bool RunOn(std::function<bool()> open, std::function<void(TfrmAdminCategoryAssign*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(static_cast<TfrmAdminCategoryAssign*>(d)); }, &ran);
        const bool confirmed = open();
        EXPECT_TRUE(ran);
        return confirmed;
    }
    // Assigning works with the category that is current in the tree, so this step comes before any
    // look at the two actions.
    static void Choose(TfrmAdminCategoryAssign* w, TAdmCategory* category) {
        w->Categories->setCurrentItem(CategoryTreeItem(w->Categories, category));
        w->UpdateActions();
    }
    // One line for each item in display order, with the same two blanks for any item that has a
    // parent, whatever its depth.
    static QStringList Shown(QTreeWidget* tree) {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
        return out;
    }
};

} // namespace

// With the user's category filter on the window only shows: neither assign nor unassign, "O&K"
// disabled; a refused lock opens nothing.
TEST_F(CategoryAssignTest, FilterOnOnlyShowsRefusedLockOpensNothing) {
    // The fixture starts with a ticked category and thus with the filter on. Other tests of this
    // window untick it first, because otherwise assigning would not be offered.
    ASSERT_TRUE(space.GetCurrentConfig()->GetCategoriesFilterOn());
    bool assign = true, unassign = true, ok = true, status = true;
    RunOn([&] { return AssignCategoriesToElement(&space, c.steel, true); },
          [&](TfrmAdminCategoryAssign* w) {
              Choose(w, c.copper);
              assign = w->ActionAssignCategory->isVisible();
              unassign = w->ActionUnAssignCategory->isVisible();
              ok = w->btnOK->isEnabled();
              status = w->StatusSelected->isVisible();
          });
    EXPECT_FALSE(assign);
    EXPECT_FALSE(unassign);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(status);
    EXPECT_TRUE(space.lockedResources.isEmpty());

    // Both entries have to give up: creating the form returns null, assigning answers false, and
    // no modal window may be left on the screen.
    space.lockResourceAnswer = 1;
    EXPECT_EQ(CreateAdminCategoryAssignForm(&space, true), nullptr);
    EXPECT_FALSE(AssignCategoriesToElement(&space, c.steel, true));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// One object: the two switches keep the categories it carries (or not) and the groups holding one,
// and exclude each other; assigning and unassigning follow what it carries.
TEST_F(CategoryAssignTest, SingleObjectSwitchesAndAssign) {
    c.structural->SetChecked(false);
    QStringList assigned, notAssigned;
    bool bothOn = true;
    EXPECT_TRUE(RunOn([&] { return AssignCategoriesToElement(&space, c.brass, true); },
                      [&](TfrmAdminCategoryAssign* w) {
                          EXPECT_EQ(w->Mode(), TfrmAdminCategoryAssign::amSingle);
                          EXPECT_FALSE(w->Pages->isVisible());
                          // "Латунь Л63" carries "Конструкционные" and "Медные". The first switch
                          // keeps these two with their groups; the second keeps the others, and
                          // "Прочие" disappears with it because its only category is carried.
                          w->ActionOnlyAssigned->trigger();
                          assigned = Shown(w->Categories);
                          w->ActionOnlyNotAssigned->trigger();
                          bothOn = w->ActionOnlyAssigned->isChecked();
                          notAssigned = Shown(w->Categories);
                          // Triggered again to switch the filter off. "Медные" is not in the tree
                          // while only the missing categories are shown, so it could not be chosen
                          // below.
                          w->ActionOnlyNotAssigned->trigger();
                          Choose(w, c.tool);
                          EXPECT_TRUE(w->ActionAssignCategory->isEnabled());
                          EXPECT_FALSE(w->ActionUnAssignCategory->isEnabled());
                          w->ActionAssignCategory->trigger();
                          Choose(w, c.copper);
                          EXPECT_TRUE(w->ActionUnAssignCategory->isEnabled());
                          w->ActionUnAssignCategory->trigger();
                          w->btnOK->click();
                      }));
    EXPECT_FALSE(bothOn);
    EXPECT_EQ(assigned, QStringList({"Категории", "  Металлы", "  Конструкционные", "  Прочие", "  Медные"}));
    EXPECT_EQ(notAssigned, QStringList({"Категории", "  Металлы", "  Нержавеющие", "  Аустенитные",
                                        "  Инструментальные"}));
    EXPECT_TRUE(HasAdmCategory(c.brass, c.tool));
    EXPECT_FALSE(HasAdmCategory(c.brass, c.copper));
}

// A group: its members by name; with a switch on, nothing until a category is chosen, then the
// computed set of material groups and the leaves that carry (or lack) it.
TEST_F(CategoryAssignTest, GroupModeFiltersAndGroupSet) {
    c.structural->SetChecked(false);
    QStringList all, none, assigned, notAssigned;
    std::set<osys::Object*> assignedSet, notAssignedSet;
    QString status;
    RunOn([&] { return AssignCategoriesToElement(&space, c.materials, true); },
          [&](TfrmAdminCategoryAssign* w) {
              EXPECT_EQ(w->Mode(), TfrmAdminCategoryAssign::amGroup);
              all = Shown(w->Members);
              w->ActionOnlyAssigned->trigger();
              // A switch is on but no category has been chosen, so there is nothing to compare the
              // members with and the list is empty.
              none = Shown(w->Members);
              Choose(w, c.structural);
              assigned = Shown(w->Members);
              // "Сталь 20" and "Латунь Л63" carry the chosen category, so the set holds the groups
              // of both. For the opposite switch only "Р6М5" remains; the set shrinks to "Стали",
              // and "Сплавы" is no longer shown.
              assignedSet = w->GroupSet();
              w->ActionOnlyNotAssigned->trigger();
              notAssigned = Shown(w->Members);
              notAssignedSet = w->GroupSet();
              w->ActionOnlyNotAssigned->trigger();
              w->Members->setCurrentItem(w->Members->topLevelItem(0));
              w->ActionSelectAll->trigger();
              status = w->StatusSelected->text();
          });
    EXPECT_EQ(all, QStringList({"Материалы", "  Сплавы", "  Латунь Л63", "  Стали", "  Р6М5", "  Сталь 20"}));
    EXPECT_EQ(none, QStringList());
    EXPECT_EQ(assigned, QStringList({"Материалы", "  Сплавы", "  Латунь Л63", "  Стали", "  Сталь 20"}));
    EXPECT_EQ(assignedSet, (std::set<osys::Object*>{c.steels, c.alloys}));
    EXPECT_EQ(notAssigned, QStringList({"Материалы", "  Стали", "  Р6М5"}));
    EXPECT_EQ(notAssignedSet, (std::set<osys::Object*>{c.steels}));
    // With the switches off all six rows are back, but the three groups are not counted: the 3 are
    // "Латунь Л63", "Р6М5" and "Сталь 20".
    EXPECT_EQ(status, "Выбрано: 3");
}

// A list with a locked object: the category goes to the others, the locked one is skipped and the
// space is told (kind 2); the window's changes are saved on "O&K".
TEST_F(CategoryAssignTest, ListSkipsLockedObjects) {
    c.structural->SetChecked(false);
    // The lock has to be in place before the window opens. The assertion makes sure the object
    // really counts as locked, or there would be nothing to skip.
    testsupport::CategoryContent::LockByAnotherUser(*space.GetSystem(), c.cutter);
    ASSERT_TRUE(c.cutter->GetLocked());
    int skipped = -1;
    EXPECT_TRUE(RunOn(
        [&] {
            return AssignCategoriesToList(&space, {c.steel, c.brass, c.cutter}, true);
        },
        [&](TfrmAdminCategoryAssign* w) {
            EXPECT_EQ(w->Mode(), TfrmAdminCategoryAssign::amList);
            EXPECT_TRUE(w->Pages->isVisible());
            Choose(w, c.austenitic);
            w->ActionSelectAll->trigger();
            // The locked object can be selected like the others and is counted here. It is left
            // out later, when the category is assigned.
            EXPECT_EQ(w->StatusSelected->text(), "Выбрано: 3");
            // Called directly and not through the action, since the return value is the number of
            // objects skipped: 1 of the 3.
            skipped = w->Assign(true);
            w->btnOK->click();
        }));
    EXPECT_EQ(skipped, 1);
    EXPECT_TRUE(HasAdmCategory(c.steel, c.austenitic));
    EXPECT_TRUE(HasAdmCategory(c.brass, c.austenitic));
    EXPECT_FALSE(HasAdmCategory(c.cutter, c.austenitic));
    // One entry for the whole list, not one for each object.
    EXPECT_EQ(space.notified, std::vector<int>{2});
    EXPECT_TRUE(space.lockedResources.isEmpty());
    // A list of one object is that object.
    RunOn([&] { return AssignCategoriesToList(&space, {c.steel}, true); },
          [&](TfrmAdminCategoryAssign* w) { EXPECT_EQ(w->Mode(), TfrmAdminCategoryAssign::amSingle); });
}

// "Показать объект в справочнике" on a property definition opens the single property-definition manager
// at it (modal over this manager, which stays open), and is disabled while that manager is not in the
// program; on another object the locate callback is called with mode 7.
TEST_F(CategoryManagerTest, ShowObjectOpensADefinitionInItsManager) {
    // The services are shared by the whole program, so they are emptied again on any way out, a
    // failed assertion included. Left registered, the property-definition manager would change the
    // state of the action in later tests. The guard runs before TearDown, which deletes the
    // category manager.
    const auto restore = qScopeGuard([] {
        delete ExistingPropDefManager();
        ClientServices().PropDefManager = nullptr;
        ClientServices().SelectPropDef = nullptr;
        ClientServices().PropDefChooser = nullptr;
    });
    // The definition in a group of the common properties, where the manager shows it.
    auto* group = static_cast<TPropDefGroup*>(space.GetSystem()->create(QStringLiteral("PropDefGroup")));
    group->SetName(QStringLiteral("Физические"));
    group->SetPropDefDomainNative(space.GetPropDefDomain(0));
    c.density->SetPartOf(group);
    space.SystemPersistence()->save();
    std::vector<std::pair<QString, int>> located;
    bool disabledWithoutManager = false, shown = false, modal = false, stillOpen = false;
    osys::Object* current = nullptr;
    Run(
        false, false,
        [&](TfrmAdminCategoryAll* w) {
            Select(w, c.structural);
            w->ActionShowObjects->trigger();
            const std::vector<osys::Object*> listed = w->ListedObjects();
            // The position in the list is used as the row number, which relies on the panel
            // showing its rows in the order ListedObjects returns them.
            const auto focus = [&](osys::Object* object) {
                const auto at = std::find(listed.begin(), listed.end(), object);
                ASSERT_NE(at, listed.end());
                w->Objects->setCurrentItem(w->Objects->topLevelItem(int(at - listed.begin())));
                w->UpdateActions();
            };
            focus(c.density);
            // Has to be read before the registration in the next line, and the refresh after it is
            // needed for the action to notice that the manager is now available.
            disabledWithoutManager = !w->ActionShowObject->isEnabled();
            RegisterPropDefManager();
            w->UpdateActions();
            ASSERT_TRUE(w->ActionShowObject->isEnabled());
            w->ActionShowObject->trigger();
            // The trigger returns while the new window is still open, although it is modal. It can
            // therefore be examined here directly, without an arranged act.
            TfrmPropDefManager* manager = ExistingPropDefManager();
            ASSERT_NE(manager, nullptr);
            shown = manager->isVisible();
            modal = manager->isModal();
            current = manager->CurrentElement();
            stillOpen = w->isVisible();
            manager->close();
            // The definition was shown by its own manager, so the callback must not have been used
            // so far. The single entry expected at the end then comes from the other object.
            EXPECT_TRUE(located.empty());
            const auto other = std::find_if(listed.begin(), listed.end(),
                                            [](osys::Object* o) { return !dynamic_cast<TPropDef*>(o); });
            ASSERT_NE(other, listed.end());
            focus(*other);
            w->ActionShowObject->trigger();
        },
        [&](const QString& text, int mode) {
            // The callback only takes notes and answers that nothing was located.
            located.emplace_back(text, mode);
            return false;
        });
    EXPECT_TRUE(disabledWithoutManager);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(modal);
    EXPECT_EQ(current, c.density);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].second, 7);
}

} // namespace
