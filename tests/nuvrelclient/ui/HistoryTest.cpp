/*
 * Checks two stores of used locations and the page that lists one of them. TLastAppliedParams
 * keeps the last location per document kind and element, loaded by GlobalInit and written by
 * GlobalFree; TLastInsertedStorage keeps a dated list of insertions, read by Load and written by
 * Save. The later tests put a TfrHistory frame over that list and watch its rows change as entries
 * are inserted or deleted. Both stores are static, so the fixtures have to close them around a
 * test, and their files go to a temporary data folder.
 */
#include "nuvrelclient/ui/trees/History.h"
#include "nuvrelclient/core/SystemLog.h"
#include "platform/system/AnsiCodec.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Ends each field of a history line: location, designation, parameters, date. An empty field shows
// as two of these in a row.
const QChar c1(1);

// Each test keeps its files in a data folder of its own.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        TLastInsertedStorage::Save();
    }
    void TearDown() override {
        TLastInsertedStorage::Save();
        TSystemLog::Done();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QStringList log() { return logLines(TSystemLog::GetPath(ddAppData) + NuvrelLogFileName); }
    QTemporaryDir dir;
    // Takes its path from dir, so it must be declared after it. It is also destroyed first, before
    // the folder is removed.
    DataHomeScope home{dir.path()};
};

TEST_F(HistoryTest, LastLocationIsFoundOnlyUnderItsDocumentKind) {
    struct Case {
        const char* recordedUnder;
        const char* askedWith;
        bool found;
    };
    const Case cases[] = {
        {"3DSolid", "3DSolid", true},
        {"3DSolid", "3DAssembly", true},
        {"3DSolid", "2D", false},
        {"2D", "2D", true},
        {"2D", "3DSolid", false},
        {"2D", "3DAssembly", false},
        // Any kind other than "3DSolid" records under 2D, any kind other than "2D" looks under 3D.
        {"3DAssembly", "2D", true},
    };
    for (const Case& c : cases) {
        // GlobalFree writes the store to this file, so without the removal the entry of one case
        // would be loaded by the next and could turn an expected miss into a hit.
        QFile::remove(TLastAppliedParams::FileName());
        TLastAppliedParams::GlobalInit();
        const QString location = "PART:CLS1[1]{a=1}";
        TLastAppliedParams::SetLastLocation(location, c.recordedUnder);
        EXPECT_EQ(TLastAppliedParams::GetLastLocation(c.askedWith, "cls1"), c.found ? location : QString())
            << c.recordedUnder << " / " << c.askedWith;
        TLastAppliedParams::GlobalFree();
    }
}

TEST_F(HistoryTest, LastLocationKeepsPartAndDesignElementLocationsOnly) {
    TLastAppliedParams::GlobalInit();
    TLastAppliedParams::SetLastLocation("KTE:K7[2]", "2D");
    // This and the next location are not kept: the first lacks a PART: or KTE: prefix, the second
    // has no bracket to end the element name, which serves as the key.
    TLastAppliedParams::SetLastLocation("folder", "2D");
    TLastAppliedParams::SetLastLocation("PART:NOBRACKET", "2D");
    TLastAppliedParams::SetLastLocation("PART:P1[1]", "2D");
    TLastAppliedParams::SetLastLocation("PART:P1[2]", "2D"); // replaces the earlier one
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("2D", "K7"), "KTE:K7[2]");
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("2D", "P1"), "PART:P1[2]");
    TLastAppliedParams::GlobalFree();
    EXPECT_EQ(readAll(TLastAppliedParams::FileName()),
              QByteArray("\xFF\xFE") + utf16le("2DKTE:K7[2]\r\n2DPART:P1[2]\r\n"));
}

TEST_F(HistoryTest, LastLocFileIsWrittenByteForByteAndReadBack) {
    TLastAppliedParams::GlobalInit();
    EXPECT_FALSE(QFile::exists(TLastAppliedParams::FileName()));
    TLastAppliedParams::SetLastLocation("PART:b[1]{Ж=1}", "3DSolid");
    TLastAppliedParams::SetLastLocation("PART:A[1]", "2D");
    TLastAppliedParams::GlobalFree();
    // The 3D entry was recorded first but the file lists 2D first, so the lines do not follow the
    // order of recording.
    const QByteArray expected = QByteArray("\xFF\xFE") + utf16le("2DPART:A[1]\r\n3DPART:b[1]{Ж=1}\r\n");
    EXPECT_EQ(readAll(TLastAppliedParams::FileName()), expected);

    TLastAppliedParams::GlobalInit();
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("3DSolid", "B"), "PART:b[1]{Ж=1}");
    TLastAppliedParams::GlobalFree();
    EXPECT_EQ(readAll(TLastAppliedParams::FileName()), expected);

    // An empty store leaves no file, even where one appeared meanwhile.
    QFile::remove(TLastAppliedParams::FileName());
    TLastAppliedParams::GlobalInit();
    write(TLastAppliedParams::FileName(), expected);
    TLastAppliedParams::GlobalFree();
    EXPECT_FALSE(QFile::exists(TLastAppliedParams::FileName()));
    EXPECT_TRUE(log().join('\n').contains("LASTLOCATIONS LOAD...ok(no file)"));
}

TEST_F(HistoryTest, AnsiLastLocFileIsReadAndWrittenBackInUtf16) {
    // Short and foreign lines are skipped; the first entry of a key wins.
    const QString text = "2D\r\nxxPARTY\r\n2DPART:Б1[1]{Ш=2}\r\n2DPART:Б1[9]\r\n3DKTE:K[3]\r\n";
    // The bytes carry no FF FE mark, unlike the files the store writes itself. "2D" is too short,
    // "xxPARTY" has no known prefix, and the [9] line repeats a key already loaded. Loading keeps
    // the first entry of a key, whereas SetLastLocation replaces it.
    write(TLastAppliedParams::FileName(), platform::toAnsi(text));
    TLastAppliedParams::GlobalInit();
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("2D", "б1"), "PART:Б1[1]{Ш=2}");
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("3DSolid", "K"), "KTE:K[3]");
    TLastAppliedParams::GlobalFree();
    EXPECT_EQ(readAll(TLastAppliedParams::FileName()),
              QByteArray("\xFF\xFE") + utf16le("2DPART:Б1[1]{Ш=2}\r\n3DKTE:K[3]\r\n"));
}

TEST_F(HistoryTest, InsertionsAreCappedAndAKnownLocationOnlyGetsANewDate) {
    TLastInsertedStorage::Load();
    QList<std::pair<QString, bool>> told;
    TLastInsertedStorage::SetCallBackOnChange([&](TLastInsertedElement* e, bool existed) {
        told.append({e->Location, existed});
    });
    // One more than the limit is inserted, so the oldest, C[1], drops out. Element 0 is then C[2]
    // and the last is C[1008], which puts MaxCount at 1007.
    for (int i = 1; i <= TLastInsertedStorage::MaxCount + 1; ++i)
        TLastInsertedStorage::JustInserted(QString("PART:C[%1]").arg(i), QString("D%1").arg(i), "p");
    ASSERT_EQ(TLastInsertedStorage::Count(), TLastInsertedStorage::MaxCount);
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Location, "PART:C[2]");
    EXPECT_EQ(TLastInsertedStorage::Element(TLastInsertedStorage::MaxCount - 1)->Location, "PART:C[1008]");

    // Element 5 is C[7], because the list now starts at C[2]. The old date makes the update
    // visible.
    TLastInsertedElement* known = TLastInsertedStorage::Element(5);
    known->Date = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    told.clear();
    // Matches the stored location despite the different case. Designation and parameters keep
    // their first values, the date becomes the current time, and the callback gets the stored
    // spelling with existed set to true.
    TLastInsertedStorage::JustInserted("part:c[7]", "other", "other");
    EXPECT_EQ(TLastInsertedStorage::Count(), TLastInsertedStorage::MaxCount);
    EXPECT_EQ(known->Designation, "D7");
    EXPECT_EQ(known->Params, "p");
    EXPECT_GT(known->Date, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_EQ(told, (QList<std::pair<QString, bool>>{{"PART:C[7]", true}}));
}

TEST_F(HistoryTest, HistoryFileRoundTripWithEmptyParameters) {
    TLastInsertedStorage::Load();
    EXPECT_TRUE(log().join('\n').contains("LASTINSERTED LOAD...ok(no file)"));
    TLastInsertedStorage::JustInserted("PART:A[1]", "Болт М8", "");
    TLastInsertedStorage::JustInserted("KTE:B[2]", "", "d=8");
    TLastInsertedElement* first = TLastInsertedStorage::Element(0);
    // JustInserted stamps the current time, so fixed dates are put in before texts and bytes are
    // compared.
    first->Date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(first->AsString(),
              "PART:A[1]" + QString(c1) + "Болт М8" + c1 + c1 + "2024-03-05T14:07:09" + c1);
    TLastInsertedStorage::Element(1)->Date = QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3));
    TLastInsertedStorage::Save();
    EXPECT_EQ(readAll(TLastInsertedStorage::FileName()),
              QByteArray("\xFF\xFE") +
                  utf16le("PART:A[1]" + QString(c1) + "Болт М8" + c1 + c1 + "2024-03-05T14:07:09" + c1 +
                          "\r\nKTE:B[2]" + c1 + c1 + "d=8" + c1 + "2024-03-06T01:02:03" + c1 + "\r\n"));

    TLastInsertedStorage::Load();
    ASSERT_EQ(TLastInsertedStorage::Count(), 2);
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Params, "");
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Designation, "Болт М8");
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Date, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(TLastInsertedStorage::Element(1)->Params, "d=8");
}

TEST_F(HistoryTest, UnreadableHistoryLineIsSkippedAndTheFileKeptAside) {
    LocaleScope locale(QLocale(QLocale::Russian, QLocale::Russia));
    // Default-constructed after the locale scope, so it is the Russian locale. The order matters:
    // localeDate has to be in the format of the locale that is current during Load.
    const QLocale ru;
    const QDateTime old(QDate(2020, 12, 31), QTime(23, 59, 58));
    const QString localeDate =
        ru.toString(old, ru.dateFormat(QLocale::ShortFormat) + ' ' + ru.timeFormat(QLocale::LongFormat));
    // Of the four lines two survive. A has an ISO date; B has no readable date and is dropped; C
    // has a date in the locale's format; the last repeats A in lower case, so the first one
    // stands.
    const QString text = "PART:A[1]" + QString(c1) + "a" + c1 + c1 + "2022-01-02T03:04:05" + c1 + "\r\n" +
                         "PART:B[1]" + c1 + "b" + c1 + c1 + "not a date" + c1 + "\r\n" + "PART:C[1]" + c1 +
                         "c" + c1 + "x" + c1 + localeDate + c1 + "\r\n" + "PART:a[1]" + c1 + "dup" + c1 + c1 +
                         "2022-01-02T03:04:05" + c1 + "\r\n";
    const QByteArray original = QByteArray("\xFF\xFE") + utf16le(text);
    write(TLastInsertedStorage::FileName(), original);

    TLastInsertedStorage::Load();
    ASSERT_EQ(TLastInsertedStorage::Count(), 2);
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Designation, "a");
    EXPECT_EQ(TLastInsertedStorage::Element(1)->Location, "PART:C[1]");
    EXPECT_EQ(TLastInsertedStorage::Element(1)->Date, old);
    EXPECT_TRUE(log().join('\n').contains("Error in TLastInsertedStorage.Load: "));

    // Unchanged: the file is left as it is.
    TLastInsertedStorage::Save();
    EXPECT_EQ(readAll(TLastInsertedStorage::FileName()), original);
    EXPECT_FALSE(QFile::exists(TLastInsertedStorage::FileName() + ".bad"));

    // This time the list changes, so Save has to replace the file. As one line could not be read,
    // the original bytes are kept under .bad.
    TLastInsertedStorage::Load();
    TLastInsertedStorage::JustInserted("PART:D[1]", "d", "");
    TLastInsertedStorage::Save();
    EXPECT_EQ(readAll(TLastInsertedStorage::FileName() + ".bad"), original);
    TLastInsertedStorage::Load();
    ASSERT_EQ(TLastInsertedStorage::Count(), 3);
    EXPECT_EQ(TLastInsertedStorage::Element(1)->AsString(),
              "PART:C[1]" + QString(c1) + "c" + c1 + "x" + c1 + "2020-12-31T23:59:58" + c1);
}

TEST_F(HistoryTest, AnsiHistoryFileIsRead) {
    // A single ANSI line with neither a byte order mark nor a closing line break still loads.
    write(TLastInsertedStorage::FileName(), platform::toAnsi("PART:Ы[1]" + QString(c1) + "Шайба" + c1 +
                                                             "d=8" + c1 + "2022-01-02T03:04:05" + c1));
    TLastInsertedStorage::Load();
    ASSERT_EQ(TLastInsertedStorage::Count(), 1);
    EXPECT_EQ(TLastInsertedStorage::Element(0)->Designation, "Шайба");
    TLastInsertedStorage::DeleteElement(TLastInsertedStorage::Element(0));
    EXPECT_EQ(TLastInsertedStorage::Count(), 0);
    TLastInsertedStorage::Save();
    EXPECT_FALSE(QFile::exists(TLastInsertedStorage::FileName()));
}

} // namespace

// ---- the history page ----

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/trees/HistoryFrame.h"
#include "testsupport/nuvrelclient/QueuedClientUI.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidget>

namespace {

// Adds the page on top of the storage. The base SetUp saves what the static storage holds before
// Load reads the file, the main window has to exist before CreateFrame takes it, and TearDown
// deletes the frame while that window is still there.
class HistoryFrameTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        TLastInsertedStorage::Load();
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        // The button starts pressed, otherwise its release after a double click could not be seen.
        window()->history->setCheckable(true);
        window()->history->setChecked(true);
        frame = TfrHistory::CreateFrame(window(), session);
        frame->setWindowTitle("История");
    }
    void TearDown() override {
        delete frame;
        TGUIForms::SetMainFormFactory({});
        HistoryTest::TearDown();
    }
    TestMainForm* window() { return static_cast<TestMainForm*>(forms->MainForm.get()); }
    QStringList designations() {
        QStringList out;
        for (int i = 0; i < frame->tlHistory->topLevelItemCount(); ++i)
            out << frame->tlHistory->topLevelItem(i)->text(0);
        return out;
    }
    QueuedClientUI ui;
    TVXSystemState session;
    TGUIForms* forms = nullptr;
    TfrHistory* frame = nullptr;
};

TEST_F(HistoryFrameTest, RowsNewestFirstAndAKnownLocationMovesToTheTop) {
    TLastInsertedStorage::JustInserted("PART:A[1]", "A", "a");
    TLastInsertedStorage::JustInserted("PART:B[1]", "B", "b");
    TLastInsertedStorage::JustInserted("PART:C[1]", "C", "c");
    // Assigning Date directly does not notify the frame, so ReFillHistory is called to order the
    // rows anew. Dates a day apart fix the order as C, B, A.
    TLastInsertedStorage::Element(0)->Date = QDateTime::currentDateTime().addDays(-3);
    TLastInsertedStorage::Element(1)->Date = QDateTime::currentDateTime().addDays(-2);
    TLastInsertedStorage::Element(2)->Date = QDateTime::currentDateTime().addDays(-1);
    frame->ReFillHistory();
    EXPECT_EQ(designations(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(frame->band->text(), "Последние применённые");

    // No refill is called here: the frame follows the change in the storage. A gets the current
    // time and moves up, keeping its own designation and parameters.
    TLastInsertedStorage::JustInserted("PART:A[1]", "other", "other");
    EXPECT_EQ(designations(), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(frame->tlHistory->topLevelItem(0)->text(1), "a");
    TLastInsertedStorage::JustInserted("PART:D[1]", "D", "");
    // A and D are stamped at almost the same moment, so their mutual order is left open and the
    // check starts at row 2.
    EXPECT_EQ(designations().mid(2), (QStringList{"C", "B"})) << "a new row joins the newest";
}

TEST_F(HistoryFrameTest, DoubleClickGoesToTheLocationAndReleasesTheButton) {
    TLastInsertedStorage::JustInserted("PART:A[1]{d=8}", "A", "");
    QTreeWidgetItem* row = frame->tlHistory->topLevelItem(0);
    ASSERT_TRUE(row);
    emit frame->tlHistory->itemDoubleClicked(row, 0);
    EXPECT_EQ(window()->calls, QStringList{"GoToLocation PART:A[1]{d=8} 1"});
    EXPECT_FALSE(window()->history->isChecked());
}

TEST_F(HistoryFrameTest, DeleteAsksFirst) {
    TLastInsertedStorage::JustInserted("PART:A[1]", "A", "");
    TLastInsertedStorage::JustInserted("PART:B[1]", "B", "");
    frame->tlHistory->topLevelItem(0)->setSelected(true);
    // Answers are taken in order: the first Delete gets No and both entries stay, the second gets
    // Yes and removes the row that is still selected.
    ui.messageAnswers = {mrNo, mrYes};
    QTest::keyClick(frame->tlHistory, Qt::Key_Delete);
    EXPECT_EQ(TLastInsertedStorage::Count(), 2);
    QTest::keyClick(frame->tlHistory, Qt::Key_Delete);
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].Message, "Удалить выбранные элементы?");
    EXPECT_EQ(ui.messages[0].Caption, "История");
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(TLastInsertedStorage::Count(), 1);
    EXPECT_EQ(frame->tlHistory->topLevelItemCount(), 1);
}

TEST_F(HistoryFrameTest, DescriptionsAreFilledOneRowPerTick) {
    TContent::GlobalInit();
    TAbstractNode* node = TContent::AddNode("CLS", "Болт", 0, 1, "rxFMPack");
    node->SetDescription("Болт с шестигранной головкой");
    // CLS names the node added above, so this row gets its description; GONE has no node, and its
    // row gets a dash.
    TLastInsertedStorage::JustInserted("PART:CLS[1]", "A", "");
    TLastInsertedStorage::JustInserted("PART:GONE[1]", "B", "");
    frame->resize(400, 300);
    frame->show();
    QStringList seen;
    for (int tick = 0; tick < 2; ++tick) {
        frame->LoadPicsTimerTimer();
        QStringList now;
        for (int i = 0; i < frame->tlHistory->topLevelItemCount(); ++i)
            now << frame->tlHistory->topLevelItem(i)->text(2);
        seen << now.join('|');
    }
    // The texts were copied into seen, so the content is released before the checks and a failing
    // ASSERT cannot skip the cleanup.
    TContent::Clear();
    TContent::GlobalFree();
    ASSERT_EQ(seen.size(), 2);
    // Two rows joined give one bar. After the first tick one of the two parts is still empty;
    // which row was filled is not checked, as their dates are nearly equal.
    EXPECT_EQ(seen[0].count('|'), 1);
    EXPECT_EQ(seen[0].split('|').count(QString()), 1) << "one row per tick";
    EXPECT_TRUE(seen[1].contains("Болт с шестигранной головкой"));
    EXPECT_TRUE(seen[1].split('|').contains("-"));
}

} // namespace
