// "Обновить" of the catalogue window while work the program keeps is not saved and the catalogue
// refuses writes: the work is never dropped unasked, and a refusal at the moment of the re-read does not
// leave the user read-only. The program's catalogue window over a copy of the demo catalogue.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/app/ProgramHarness.h"

#include <QAction>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace faults = osys::persist::faults;

namespace {

class RefreshUnsavedWorkTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
    }
    void TearDown() override {
        faults::clear();
        ProgramWindowTest::TearDown();
    }

    // A value of the file, read through the session's connection.
    QString Stored(const QString& sql) {
        QSqlQuery q(space->Connection());
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).toString();
    }
    QString StoredName(qint32 id) {
        return Stored(QStringLiteral("SELECT NAME FROM ABSTREENODE WHERE BOLD_ID=%1").arg(id));
    }

    // A stored material group renamed as an edit outside any block is: the value waits for the idle
    // save, which the refused table turns down, so the work stays in memory only.
    TMaterialGroup* PendingRename(const QString& name) {
        TMaterialGroup* group = nullptr;
        for (TMaterialGroup* g : extentOf<TMaterialGroup>(*space->GetSystem()))
            if (!g->isNew())
                group = g;
        if (!group)
            return nullptr;
        faults::refuseTables({QStringLiteral("AbsTreeNode")});
        group->SetName(name);
        space->IdleExecutor().RunJobs();
        return group;
    }

    void Refresh() {
        QAction* refresh = A("ActionRefreshSystem");
        ASSERT_TRUE(refresh->isEnabled());
        refresh->trigger();
        osys::displayAll();
    }

    // The questions shown (kind, text, default).
    std::vector<TDialogRequest> Questions() const {
        std::vector<TDialogRequest> asked;
        for (const TDialogRequest& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Message && r.Buttons != mbOK)
                asked.push_back(r);
        return asked;
    }
};

// The work's save refused at "Обновить": the user is asked in the program's words with No the default.
// No keeps the work and the session as they are, and the next "Обновить" with writes allowed saves it
// before reading; Yes drops it and shows the catalogue as the file holds it.
TEST_F(RefreshUnsavedWorkTest, ARefusedSaveAtRefreshAsksAndNoKeepsTheWork) {
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "Yes" : "No");
        const QString renamed = drop ? QStringLiteral("Отброшенное имя") : QStringLiteral("Сохраняемое имя");
        TMaterialGroup* group = PendingRename(renamed);
        ASSERT_NE(group, nullptr);
        const qint32 id = group->id();
        const QString before = StoredName(id);
        ASSERT_NE(before, renamed);
        ASSERT_TRUE(group->isDirty()) << "the idle save wrote past the refusal";
        osys::ObjectSpace* system = space->GetSystem();

        dialogs.Clear();
        dialogs.Answer(drop ? mrYes : mrNo);
        ASSERT_NO_FATAL_FAILURE(Refresh());
        const auto asked = Questions();
        ASSERT_EQ(asked.size(), 1u) << "not asked: " << dialogs.MessageTexts().join('|').toStdString();
        const QString& text = asked.front().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Изменения не сохранены:"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Обновить каталог?"))) << text.toStdString();
        // The driver's own words and the line of a taken-back edit are not what the user reads here.
        EXPECT_FALSE(text.contains(QStringLiteral("disk is full"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("отменены"))) << text.toStdString();
        EXPECT_EQ(asked.front().Default, mbNo) << "Enter would drop the work";
        EXPECT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(StoredName(id), before);

        if (!drop) {
            EXPECT_EQ(space->GetSystem(), system) << "the catalogue was read anew";
            EXPECT_EQ(group->GetName(), renamed);
            EXPECT_TRUE(group->isDirty());
            faults::clear();
            dialogs.Clear();
            ASSERT_NO_FATAL_FAILURE(Refresh());
            EXPECT_TRUE(Questions().empty()) << dialogs.MessageTexts().join('|').toStdString();
            EXPECT_EQ(StoredName(id), renamed);
        } else {
            faults::clear();
            EXPECT_NE(Named<TMaterialGroup>(before), nullptr) << "not read anew from the file";
            EXPECT_EQ(Named<TMaterialGroup>(renamed), nullptr);
            EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
        }
        EXPECT_FALSE(space->ReadOnly());
        EXPECT_TRUE(form->IsEditing());
    }
}

// With nobody to ask (automation clients alone, no window shown) a re-read refuses itself rather than
// drop the work; the program's end asks with the reason in the program's words, and No keeps the work.
TEST_F(RefreshUnsavedWorkTest, NobodyToAskRefusesTheReReadAndTheEndAsksInTheProgramsWords) {
    TMaterialGroup* group = PendingRename(QStringLiteral("Имя без вопроса"));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isDirty());
    osys::ObjectSpace* system = space->GetSystem();

    dialogs.Clear();
    app->SetComStarted(true);
    form->hide();
    ASSERT_FALSE(app->CanShowMessages());
    QString why;
    EXPECT_FALSE(app->FormManager()->Notify(0, &why));
    app->SetComStarted(false);
    form->show();
    EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("Каталог не обновлён"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("disk is full"))) << why.toStdString();
    EXPECT_EQ(space->GetSystem(), system);
    EXPECT_TRUE(group->isDirty());

    dialogs.Clear();
    dialogs.Answer(mrNo);
    form->close();
    const auto asked = Questions();
    ASSERT_EQ(asked.size(), 1u) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(
        asked.front().Text.startsWith(QStringLiteral("Изменения не сохранены: база данных отказалась")))
        << asked.front().Text.toStdString();
    EXPECT_TRUE(asked.front().Text.contains(QStringLiteral("Закрыть программу?")));
    EXPECT_FALSE(asked.front().Text.contains(QStringLiteral("disk is full")))
        << asked.front().Text.toStdString();
    EXPECT_EQ(asked.front().Default, mbNo);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(group->isDirty());
    faults::clear();
}

// The catalogue file refusing every write while "Обновить" reads it (as a full disk or a test's triggers
// make it): the session keeps the edit mode the user had, and once writes are allowed again an edit is
// saved without another "Обновить".
TEST_F(RefreshUnsavedWorkTest, WritesRefusedAtTheRefreshKeepTheEditMode) {
    const QStringList tables = [this] {
        QStringList names;
        QSqlQuery q(space->Connection());
        q.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }();
    ASSERT_FALSE(tables.isEmpty());
    auto triggers = [&](bool on) {
        QSqlQuery q(space->Connection());
        for (const QString& t : tables)
            for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
                const QString name = QStringLiteral("refuse_for_test_%1_%2").arg(t, QLatin1String(op));
                ASSERT_TRUE(q.exec(on ? QStringLiteral("CREATE TRIGGER \"%1\" BEFORE %2 ON \"%3\" BEGIN "
                                                       "SELECT RAISE(ABORT, 'refused for a test'); END")
                                            .arg(name, QLatin1String(op), t)
                                      : QStringLiteral("DROP TRIGGER \"%1\"").arg(name)));
            }
    };
    ASSERT_NO_FATAL_FAILURE(triggers(true));
    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(Refresh());
    EXPECT_FALSE(space->ReadOnly()) << "the re-read turned the session read-only";
    EXPECT_TRUE(form->IsEditing());
    ASSERT_NO_FATAL_FAILURE(triggers(false));

    TMaterialGroup* group = nullptr;
    for (TMaterialGroup* g : extentOf<TMaterialGroup>(*space->GetSystem()))
        if (!g->isNew())
            group = g;
    ASSERT_NE(group, nullptr);
    TUndoManager* undo = space->UndoManager();
    undo->BeginChanges();
    group->SetName(QStringLiteral("После снятия запрета"));
    undo->CommitChanges();
    EXPECT_EQ(StoredName(group->id()), QStringLiteral("После снятия запрета"));
}

} // namespace
