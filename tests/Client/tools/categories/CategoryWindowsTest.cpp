// The category element editor and the category filter window, driven through their controls while
// they run modally; what they change is read from the objects and, after saving, from the file.
#include "Client/core/DialogService.h"
#include "Client/core/DialogTools.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/categories/CategoryFilter.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/ui/DescriptionEditor.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CategoryContent.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using testsupport::CategoryContent;

namespace {

// Runs the act on the modal window once it shows; a window the act leaves open is rejected, so a
// failing test never hangs.
void WhenModal(std::function<void(QDialog*)> act, bool* ran) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, tries, act, ran] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*tries < 500)
                QTimer::singleShot(10, [poll] { (*poll)(); });
            else
                *poll = nullptr;
            return;
        }
        std::function<void()> keep = std::move(*poll);
        *ran = true;
        act(dialog);
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

class CategoryWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = CategoryContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        delete ExistingCategoryFilterWindow();
    }
    QStringList Warnings() const { return dialogs.MessageTexts(); }
    // The editor of an element in a mode, with the act run on it.
    bool Edit(TAdmElement* element, int mode, std::function<void(QDialog*)> act) {
        bool ran = false;
        WhenModal(std::move(act), &ran);
        const bool confirmed = EditAdminElement(element, mode);
        EXPECT_TRUE(ran);
        return confirmed;
    }
    static QLineEdit* NameEdit(QDialog* d) { return d->findChild<QLineEdit*>("edName"); }
    static QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }
    static void Retype(QDialog* d, const QString& text) {
        QLineEdit* edit = NameEdit(d);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    CategoryContent c;
};

} // namespace

// ---- Element editor -------------------------------------------------------------------------------

// Names as typed against the siblings: duplicates warn once each and keep "O&K" disabled; the other
// class, blanks, quotes and "%s" are taken as they stand.
TEST_F(CategoryWindowsTest, ElementEditorJudgesNames) {
    // A group named as a category of the same group: no clash.
    auto* twin = static_cast<TAdmCategoryGroup*>(space.GetSystem()->create("AdmCategoryGroup"));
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
        {"sibling in other case and blanks", c.tool, "  КОНСТРУКЦИОННЫЕ ", false, "Инструментальные",
         {"Категория \"КОНСТРУКЦИОННЫЕ\" уже присутствует в выбранной группе."}},
        {"group named as a category", c.stainless, "Инструментальные", true, "Инструментальные", {}},
        {"group as a sibling group", c.stainless, " конструкционные", false, "Нержавеющие",
         {"Группа категорий \"конструкционные\" уже присутствует в выбранной группе."}},
        {"quotes and %s as typed", c.tool, " Сталь \"%s\" 100% ", true, "Сталь \"%s\" 100%", {}},
        {"blank name", c.tool, "   ", false, "Инструментальные", {}},
        {"one character", c.tool, "Я", true, "Я", {}},
        {"255 characters", c.tool, QString(255, QChar(0x0416)), true, QString(255, QChar(0x0416)), {}},
        {"256 characters", c.tool, QString(256, QChar(0x0416)), false, QString(255, QChar(0x0416)), {}},
    };
    for (const auto& k : cases) {
        dialogs.Clear();
        bool okEnabled = true;
        const bool confirmed = Edit(k.element, dmEdit, [&](QDialog* d) {
            Retype(d, k.typed);
            Button(d, "btnOK")->click();
            okEnabled = Button(d, "btnOK")->isEnabled();
        });
        EXPECT_EQ(confirmed, k.confirmed) << k.label;
        EXPECT_EQ(k.element->GetName(), k.stored) << k.label;
        EXPECT_EQ(Warnings(), k.warnings) << k.label;
        if (!k.confirmed)
            EXPECT_FALSE(okEnabled) << k.label;
    }
}

// The duplicate known before the window shows warns at once, once per duplicate, and leaves "O&K"
// disabled; in information mode nothing can be changed and "O&K" is hidden.
TEST_F(CategoryWindowsTest, ElementEditorStatesOnShow) {
    auto* dup = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    dup->SetName(QStringLiteral("конструкционные "));
    dup->SetPartOf(c.metals);
    auto* dup2 = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    dup2->SetName(QStringLiteral(" КОНСТРУКЦИОННЫЕ"));
    dup2->SetPartOf(c.metals);
    bool okEnabled = true;
    QString cancel, caption, label;
    Edit(c.structural, dmEdit, [&](QDialog* d) {
        okEnabled = Button(d, "btnOK")->isEnabled();
        cancel = Button(d, "btnCancel")->text();
        caption = d->windowTitle();
        label = d->findChild<QLabel*>()->text();
    });
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(Warnings().size(), 2);
    EXPECT_EQ(cancel, "&Закрыть");
    EXPECT_EQ(caption, "Изменение");
    EXPECT_EQ(label, "Наименование категории");

    dialogs.Clear();
    bool okVisible = true, readOnly = false, textReadOnly = false;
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
    auto* added = static_cast<TAdmCategoryGroup*>(space.GetSystem()->create("AdmCategoryGroup"));
    added->SetPartOf(c.metals);
    bool okBefore = true, okAfter = false;
    QString cancelAfter;
    EXPECT_FALSE(Edit(added, dmAdd, [&](QDialog* d) {
        okBefore = Button(d, "btnOK")->isEnabled();
        QTest::keyClicks(NameEdit(d), "Новая");
        okAfter = Button(d, "btnOK")->isEnabled();
        cancelAfter = Button(d, "btnCancel")->text();
        Button(d, "btnCancel")->click();
    }));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(cancelAfter, "О&тмена");
    EXPECT_TRUE(added->isDeleted());

    auto* category = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    category->SetPartOf(c.other);
    EXPECT_TRUE(Edit(category, dmAdd, [&](QDialog* d) {
        QTest::keyClicks(NameEdit(d), " Бронзы ");
        QTest::keyClicks(d->findChild<TfrmDescriptionEditor*>()->RichEdit, "Оловянные");
        Button(d, "btnOK")->click();
    }));
    ASSERT_FALSE(category->isDeleted());
    space.SystemPersistence()->save();
    const QString objectID = category->GetObjectID();
    space.CloseSystem();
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
            for (QTreeWidgetItemIterator it(w->Tree); *it; ++it)
                shown << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
            QTreeWidgetItem* metalsItem = ItemNamed(w->Tree, "Металлы");
            EXPECT_TRUE(metalsItem->isExpanded());
            structural = w->ImageIndexOf(ItemNamed(w->Tree, "Конструкционные"));
            tool = w->ImageIndexOf(ItemNamed(w->Tree, "Инструментальные"));
            metals = w->ImageIndexOf(metalsItem);
            w->Tree->setCurrentItem(metalsItem);
            metalsSelected = w->ImageIndexOf(metalsItem);
            metalsItem->setExpanded(false);
            metalsCollapsed = w->ImageIndexOf(metalsItem);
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
    auto run = [&](std::function<void(TfrmAdminUserRights*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(static_cast<TfrmAdminUserRights*>(d)); }, &ran);
        const bool changed = ShowCategoryFilter(&space);
        EXPECT_TRUE(ran);
        return changed;
    };
    auto toggle = [](TfrmAdminUserRights* w, const char* name) {
        w->Tree->setCurrentItem(ItemNamed(w->Tree, QString::fromUtf8(name)));
        ASSERT_TRUE(w->ActionChangeSelection->isEnabled());
        w->ActionChangeSelection->trigger();
    };
    EXPECT_FALSE(run([&](TfrmAdminUserRights* w) {
        toggle(w, "Медные");
        toggle(w, "Медные");
        w->btnOK->click();
    }));
    EXPECT_FALSE(c.copper->GetChecked());

    EXPECT_TRUE(run([&](TfrmAdminUserRights* w) {
        toggle(w, "Медные");
        QTest::mouseDClick(w->Tree->viewport(), Qt::LeftButton, {},
                           w->Tree->visualItemRect(ItemNamed(w->Tree, "Конструкционные")).center());
        w->btnOK->click();
    }));
    EXPECT_TRUE(c.copper->GetChecked());
    EXPECT_FALSE(c.structural->GetChecked());

    // Cancelled: nothing changes and the working ticks are the stored ones again.
    EXPECT_FALSE(run([&](TfrmAdminUserRights* w) {
        w->ActionSelectAll->trigger();
        EXPECT_TRUE(c.tool->GetTmpChecked());
        w->btnCancel->click();
    }));
    for (TAdmCategory* k : {c.structural, c.tool, c.austenitic, c.copper})
        EXPECT_EQ(k->GetTmpChecked(), k->GetChecked()) << k->GetName().toStdString();

    EXPECT_TRUE(run([&](TfrmAdminUserRights* w) {
        w->ActionUnselectAll->trigger();
        w->btnOK->click();
    }));
    EXPECT_EQ(CheckedCategoriesFingerprint(&space), 0u);
}

// Select all ticks only the categories the user may see.
TEST_F(CategoryWindowsTest, FilterSelectAllKeepsToEnabledCategories) {
    c.copper->SetIsNew(false);
    testsupport::ScopedRights rights({{int(c.copper->GetBoldID()), TdmAdmin::akView}});
    ASSERT_FALSE(c.copper->GetEnabled());
    bool ran = false, copperShown = true;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmAdminUserRights*>(d);
            copperShown = ItemNamed(w->Tree, "Медные") != nullptr;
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
    try {
        TResourceLock lock(&space, "service.categories");
        EXPECT_TRUE(lock.Granted());
        EXPECT_EQ(space.lockedResources, QStringList{"service.categories"});
        throw std::runtime_error("window raised");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(space.lockedResources.isEmpty());
    space.lockResourceAnswer = 1;
    space.resourceCalls.clear();
    {
        TResourceLock lock(&space, "service.categories");
        EXPECT_FALSE(lock.Granted());
    }
    ASSERT_EQ(space.resourceCalls.size(), 1u);
    EXPECT_EQ(space.resourceCalls[0].what, "lock resource");
    EXPECT_EQ(space.resourceCalls[0].mode, 4);
}

// The single-instance holder hands out one window until it is destroyed, then makes a new one.
TEST(SingleInstance, MadeOnceForgottenWhenDestroyed) {
    TSingleInstance<QWidget> holder;
    int made = 0;
    auto make = [&] {
        ++made;
        return new QWidget;
    };
    QWidget* first = holder.Get(make);
    EXPECT_EQ(holder.Get(make), first);
    EXPECT_EQ(made, 1);
    delete first;
    EXPECT_EQ(holder.Existing(), nullptr);
    QWidget* second = holder.Get(make);
    EXPECT_EQ(made, 2);
    delete second;
}
