// The readings the hostile walk's oracles compare (testsupport/catalogue/app/WalkOracles.h): they see a
// change of the file where the user changed nothing, a window that draws what the file no longer holds,
// and the program's own words of a refused or a done save; and they leave out what the program writes
// on its own.
#include "testsupport/catalogue/app/WalkOracles.h"
#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/catalogue/app/ProgramHarness.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace hostile;

// Runs the statement on the file through a connection of its own, as another program does.
void Exec(const QString& file, const QString& statement) {
    const QString name = QStringLiteral("walk-oracles");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open() && platform::sql::registerSQLiteCollations(db))
            << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

using WalkOraclesTest = ProgramWindowTest;

// The catalogue's rows: an edit of a catalogue table is seen by its table and row, a reservation of ids
// is not, and a file another program holds is read through the connection that holds it.
TEST_F(WalkOraclesTest, CatalogueRowsSeeEditsNotTheIdCounter) {
    const QString file = OwnDemoCatalogue().section(QStringLiteral("Data Source="), 1);
    const TCatalogueRows before = CatalogueRows(file);
    ASSERT_TRUE(before.contains(QStringLiteral("MATERIAL")));
    EXPECT_FALSE(before.contains(QStringLiteral("BOLD_ID")));

    Exec(file, QStringLiteral("UPDATE BOLD_ID SET BOLD_ID = BOLD_ID + 10"));
    EXPECT_TRUE(RowsChanged(before, CatalogueRows(file)).isEmpty());

    Exec(file, QStringLiteral("UPDATE MATERIAL SET NAME = 'Сталь 20 изменённая' WHERE NAME = 'Сталь 20'"));
    const QStringList changed = RowsChanged(before, CatalogueRows(file));
    ASSERT_EQ(changed.size(), 2) << changed.join('\n').toStdString();
    EXPECT_TRUE(changed[0].startsWith(QStringLiteral("-MATERIAL: ")) &&
                changed[0].contains(QStringLiteral("|Сталь 20|")))
        << changed[0].toStdString();
    EXPECT_TRUE(changed[1].startsWith(QStringLiteral("+MATERIAL: ")) &&
                changed[1].contains(QStringLiteral("Сталь 20 изменённая")))
        << changed[1].toStdString();

    // Another program's transaction, read through its own connection while it holds the file.
    const TCatalogueRows edited = CatalogueRows(file);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "DELETE FROM PROPVALUE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList held = RowsChanged(edited, CatalogueRows(holder));
    EXPECT_FALSE(held.isEmpty());
    for (const QString& line : held)
        EXPECT_TRUE(line.startsWith(QStringLiteral("-PROPVALUE: ")) ||
                    line.startsWith(QStringLiteral("PROPVALUE: (")))
            << line.toStdString();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(holder);
}

// What the trees draw: a name changed in the file behind the window's back is drawn only once
// "Обновить" reads the file, so the readings before and after differ just there.
// The rule of names: a second group of one kind and one name under the same parent breaks it, letter
// case aside; the same name under another parent does not, nor two materials of one name (they differ by
// their document).
TEST_F(WalkOraclesTest, NamesTwiceUnderOneParentAreFound) {
    const QString file = OwnDemoCatalogue().section(QStringLiteral("Data Source="), 1);
    EXPECT_EQ(NamesTwiceUnderOneParent(file), QStringList{});
    const auto rename = [&](const char* table, const char* name, const char* where) {
        Exec(file, QStringLiteral(
                       "UPDATE %1 SET NAME = '%2' WHERE BOLD_ID = (SELECT m.BOLD_ID FROM %1 m, %1 s "
                       "WHERE s.NAME = '%3' AND m.BOLD_ID <> s.BOLD_ID AND m.BOLD_TYPE = s.BOLD_TYPE AND "
                       "%4 LIMIT 1)")
                       .arg(QLatin1String(table), QString::fromUtf8(name).toUpper(), QString::fromUtf8(name),
                            QLatin1String(where)));
    };
    rename("MATERIAL", "Сталь 20", "m.PARTOF = s.PARTOF");
    rename("ABSTREENODE", "Стали", "m.PARTOF <> s.PARTOF");
    EXPECT_EQ(NamesTwiceUnderOneParent(file), QStringList{});
    rename("ABSTREENODE", "Стали", "m.PARTOF = s.PARTOF");
    const QStringList twice = NamesTwiceUnderOneParent(file);
    ASSERT_EQ(twice.size(), 1) << twice.join('\n').toStdString();
    EXPECT_TRUE(twice[0].startsWith(QStringLiteral("ABSTREENODE: «стали» under ")) &&
                twice[0].endsWith(QStringLiteral("(2 rows)")))
        << twice[0].toStdString();
}

// Codification groups are siblings apart by their code: two of one name under one parent keep the rule
// while their codes differ, and break it when the codes are one, trimmed and letter case aside.
TEST_F(WalkOraclesTest, CodificationGroupsOfOneNameBreakTheRuleOnlyWithOneCode) {
    const QString file = OwnDemoCatalogue().section(QStringLiteral("Data Source="), 1);
    Exec(file, QStringLiteral(
                   "INSERT INTO CODIFICATIONGROUP (BOLD_ID, BOLD_TYPE, NAME, STATUS, CODE, TEMPLATE, PARTOF) "
                   "VALUES (990001, 73, 'Узел', 0, '9', -1, -1), "
                   "(990002, 73, 'Обход окон', 0, 'A1', -1, 990001), "
                   "(990003, 73, 'Обход окон', 0, '02', -1, 990001)"));
    const struct {
        const char* name;
        const char* code;
        bool twice;
    } cases[] = {
        {"Обход окон", "02", false},  {" обход ОКОН ", "a2", false}, {"Обход окон", "A1", true},
        {"обход окон", " a1 ", true}, {"Другая", "A1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.code);
        Exec(file,
             QStringLiteral("UPDATE CODIFICATIONGROUP SET NAME = '%1', CODE = '%2' WHERE BOLD_ID = 990003")
                 .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.code)));
        const QStringList twice = NamesTwiceUnderOneParent(file);
        if (!c.twice) {
            EXPECT_EQ(twice, QStringList{});
            continue;
        }
        ASSERT_EQ(twice.size(), 1) << twice.join('\n').toStdString();
        EXPECT_EQ(twice[0], QStringLiteral("CODIFICATIONGROUP: «обход окон» code «a1» under PARTOF 990001 "
                                           "type 73 (2 rows)"));
    }
}

TEST_F(WalkOraclesTest, DrawnTreeRowsSeeWhatTheWindowDraws) {
    QString file;
    ASSERT_TRUE(OpenEditing(QSize(1280, 800), [&file](const QString& path) { file = path; }));
    ShowInTree(Named<TMaterial>("Сталь 20"));
    const QStringList drawn = DrawnTreeRows(form);
    ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const QString& row) {
        return row.startsWith(QStringLiteral("btvMaterial: ")) && row.contains(QStringLiteral("Сталь 20"));
    })) << drawn.join('\n').toStdString();

    Exec(file,
         QStringLiteral("UPDATE MATERIAL SET NAME = 'Сталь 20 из другой программы' WHERE NAME = 'Сталь 20'"));
    EXPECT_EQ(DrawnTreeRows(form), drawn);
    form->UpdateCommands();
    A("ActionRefreshSystem")->trigger();
    QCoreApplication::processEvents();
    const QStringList changed = LinesChanged(drawn, DrawnTreeRows(form));
    ASSERT_FALSE(changed.isEmpty());
    for (const QString& line : changed)
        EXPECT_TRUE(line.contains(QStringLiteral("Сталь 20"))) << line.toStdString();
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const QString& line) {
        return line.startsWith(QLatin1Char('+')) &&
               line.contains(QStringLiteral("Сталь 20 из другой программы"));
    })) << changed.join('\n').toStdString();
}

// The program's words: a refusal of a save, and a save or a run told done.
TEST(WalkOracleTexts, RefusalsAndSuccesses) {
    struct TCase {
        const char* text;
        bool refusal;
        bool success;
    };
    const TCase cases[] = {
        {"Изменения не сохранены: база данных отказалась их записать (возможно, на диске нет места).", true,
         false},
        {"Не сохранено: имя длиннее 255 символов.", true, false},
        {"Копия не создана: база данных отказалась записать её", true, false},
        {"Единица измерения мм не удалена: на неё ссылаются значения", true, false},
        {"Обозначения экземпляров сортаментов не записаны: база данных отказалась", true, false},
        {"База данных занята другой программой: запрос не выполнен, повторите его позже.", true, false},
        {"Внесенные изменения отменены.", true, false},
        {"Соединение с базой данных восстановлено, но изменения не сохранены:\nдиск полон", true, false},
        {"Соединение с базой данных восстановлено. Изменения сохранены.", false, true},
        {"Операция выполнена успешно", false, true},
        {"Файл сохранён.", false, true},
        // A word that only holds the stem is neither.
        {"Сохранение изменений: база данных занята, ожидание...", false, false},
        {"Выберите сортамент.", false, false},
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(SaveRefusalTold(text), c.refusal) << c.text;
        EXPECT_EQ(SaveSuccessTold(text), c.success) << c.text;
    }
    // A refusal that promises the save once the file is free: what is written then was promised.
    EXPECT_TRUE(SaveLaterPromised(QStringLiteral("Изменения не сохранены: база данных занята другим "
                                                 "пользователем.\nИзменения сохранятся сами, как только база "
                                                 "данных освободится.")));
    EXPECT_FALSE(SaveLaterPromised(QStringLiteral("Внесенные изменения отменены.")));
}

// A window of a press that tells: its button, and a part of it that tells on a mouse press of its own
// and leaves the press to the window around it, which tells too (as a pane and its window both report
// one failure).
struct TTellingWindow {
    class TPart : public QWidget {
    public:
        std::function<void()> pressed;
        bool passOn = false;

    protected:
        void mousePressEvent(QMouseEvent* event) override {
            if (pressed)
                pressed();
            if (passOn)
                event->ignore();
        }
    };
    TPart window;
    TPart* part = new TPart;
    QPushButton* button = new QPushButton(QStringLiteral("Сохранить"));
    TTellingWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        part->setMinimumSize(40, 40);
        layout->addWidget(part);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The messages of one act of the user's: a text told twice in one click is found, the same text told once
// in each of two clicks, once in each of two presses the walk makes without an event, or again after the
// user's "Повторить" is not; a click that Qt hands from a part to the window around it stays one act.
TEST(WalkOracleActs, ATextToldTwiceInOneActIsFound) {
    const QString refused = QStringLiteral("Изменения не сохранены: база данных занята другой программой.");
    struct TCase {
        const char* name;
        std::function<void(TTellingWindow&, TActDialogService&)> act;
        QStringList found;
    };
    const QString twice = QStringLiteral("«%1» ×2 in one act").arg(refused);
    const std::vector<TCase> cases{
        {"one click told twice",
         [&](TTellingWindow& w, TActDialogService&) {
             QObject::connect(w.button, &QPushButton::clicked, [&] {
                 ShowError(refused);
                 ShowError(refused);
             });
             QTest::mouseClick(w.button, Qt::LeftButton);
         },
         {twice}},
        {"two clicks told once each",
         [&](TTellingWindow& w, TActDialogService&) {
             QObject::connect(w.button, &QPushButton::clicked, [&] { ShowError(refused); });
             QTest::mouseClick(w.button, Qt::LeftButton);
             QTest::mouseClick(w.button, Qt::LeftButton);
         },
         {}},
        {"two keys told once each",
         [&](TTellingWindow& w, TActDialogService&) {
             w.button->setFocus();
             QObject::connect(w.button, &QPushButton::clicked, [&] { ShowError(refused); });
             QTest::keyClick(w.button, Qt::Key_Space);
             QTest::keyClick(w.button, Qt::Key_Space);
         },
         {}},
        {"two presses without an event, each marked",
         [&](TTellingWindow& w, TActDialogService& acts) {
             QObject::connect(w.button, &QPushButton::clicked, [&] { ShowError(refused); });
             acts.NewAct();
             w.button->click();
             acts.NewAct();
             w.button->click();
         },
         {}},
        {"two presses without an event, unmarked",
         [&](TTellingWindow& w, TActDialogService&) {
             QObject::connect(w.button, &QPushButton::clicked, [&] { ShowError(refused); });
             w.button->click();
             w.button->click();
         },
         {twice}},
        {"told again after the user's Повторить",
         [&](TTellingWindow& w, TActDialogService& acts) {
             acts.Answer(mrRetry);
             QObject::connect(w.button, &QPushButton::clicked, [&] {
                 ShowError(refused);
                 TDialogRec retry;
                 retry.Buttons = mbRetry | mbCancel;
                 retry.DialogType = mtConfirmation;
                 retry.Text = QStringLiteral("Повторить сохранение?");
                 if (ExecuteDialogRec(retry) == mrRetry)
                     ShowError(refused);
             });
             QTest::mouseClick(w.button, Qt::LeftButton);
         },
         {}},
        {"one click the part passes on, told by the part and the window",
         [&](TTellingWindow& w, TActDialogService&) {
             w.part->passOn = true;
             w.part->pressed = [&] { ShowError(refused); };
             w.window.pressed = [&] { ShowError(refused); };
             QTest::mouseClick(w.part, Qt::LeftButton);
         },
         {twice}},
    };
    for (const TCase& c : cases) {
        TActDialogService acts;
        TTellingWindow w;
        c.act(w, acts);
        EXPECT_EQ(ToldTwiceInOneAct(acts.MessageTexts(), acts.MessageActs()), c.found)
            << c.name << ": told " << acts.MessageTexts().join(" | ").toStdString();
    }
    // Three times in one act, and two texts each twice: each text once, with its count.
    EXPECT_EQ(ToldTwiceInOneAct({"А", "Б", "А", "Б", "А"}, {1, 1, 1, 1, 1}),
              QStringList({"«А» ×3 in one act", "«Б» ×2 in one act"}));
    EXPECT_EQ(ToldTwiceInOneAct({"А", "А", "А"}, {1, 2, 2}), QStringList({"«А» ×2 in one act"}));
}

// The walk's set-up over a demo catalogue that could not be copied (a full disk, a folder it may not
// write, a folder in its way): the set-up says why and stops, rather than open the window over no catalogue
// and crash the part in the steps after it.
TEST_F(WalkOraclesTest, ASetUpWhoseCatalogueWasNotCopiedStopsAndSaysWhy) {
    const QString file = OwnDemoCatalogue().section(QStringLiteral("Data Source="), 1);
    ASSERT_FALSE(file.isEmpty());
    // A folder where the copy goes: nothing can be copied there, whoever runs the test.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    ::testing::TestPartResultArray failures;
    TfrmClient* opened = reinterpret_cast<TfrmClient*>(1);
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        opened = OpenEditing(QSize());
    }
    EXPECT_EQ(opened, nullptr);
    bool stopped = false;
    for (int i = 0; i < failures.size(); ++i)
        stopped = stopped || (failures.GetTestPartResult(i).fatally_failed() &&
                              QString::fromUtf8(failures.GetTestPartResult(i).message()).contains(file));
    EXPECT_TRUE(stopped) << "no fatal failure naming the copy";
}

} // namespace
