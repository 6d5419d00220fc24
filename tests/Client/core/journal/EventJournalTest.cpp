// The event journal's levels with a writer that records what reaches it.
#include "Client/core/journal/EventJournal.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/access/Admin.h"
#include "tests/Client/base/ui/UiTestHelpers.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Keeps batch marks and record names in one list, so a single comparison checks both the order of
// records and where batches begin and end.
struct RecordingWriter : TCustomEventJournalWriter {
    QStringList calls;
    int windowsSeen = 0;
    int failAt = -1;
    void WriteEvent(const TEventRecord& r) override {
        // "begin" is already in the list, so size minus one is the number of records taken so far
        // in the first batch. With failAt = 1 the first record passes (1 - 1 = 0) and the second
        // throws before it is listed. The default of -1 matches only an empty list, that is, a
        // record arriving before BeginWriteEvents.
        if (calls.size() - 1 == failAt)
            throw std::runtime_error("writer failed");
        // Sampled during the write, because the progress window is gone again once WriteJournal
        // returns.
        windowsSeen = std::max<int>(windowsSeen, TopLevels<TfrmIndicator>().size());
        calls << r.Object;
    }
    void BeginWriteEvents() override { calls << "begin"; }
    void EndWriteEvents() override { calls << "end"; }
};

TEventRecord Record(const QString& object) {
    return {20, 4, object, QStringLiteral("Изменено описание.\n")};
}

// An outer level with one record and an inner one with another.
void PushNested(TEventJournalManager& journal, const QString& outer, const QString& inner) {
    // Both levels are left open; the caller decides how each one ends.
    journal.PushLevel();
    journal.Write(Record(outer));
    journal.PushLevel();
    journal.Write(Record(inner));
}

} // namespace

TEST(EventJournal, DisabledDropsRecordsAndWritesNothing) {
    RecordingWriter writer;
    TEventJournalManager journal(&writer);
    journal.SetEnabled(false);
    // With no level open, a record goes straight to Base.
    journal.Write(Record("в базу"));
    // Levels are still opened while the journal is disabled, so paired push and end calls stay
    // balanced.
    journal.PushLevel();
    journal.PushLevel();
    journal.Write(Record("внутри"));
    EXPECT_TRUE(journal.Levels().Items(0)->Records.isEmpty());
    EXPECT_TRUE(journal.Levels().Items(1)->Records.isEmpty());
    // An index past the last level gives null instead of raising.
    EXPECT_EQ(journal.Levels().Items(2), nullptr);
    EXPECT_TRUE(journal.Base().Records.isEmpty());

    // Enabled just long enough to put one record in the inner level, so the ends below have
    // something to discard.
    journal.SetEnabled(true);
    journal.Write(Record("потом"));
    journal.SetEnabled(false);
    journal.EndLevel(false);
    journal.EndLevel(false); // the last level: WriteJournal empties Base
    EXPECT_TRUE(journal.Base().Records.isEmpty());
    // Not even an empty begin/end pair reaches the writer.
    EXPECT_TRUE(writer.calls.isEmpty());
}

TEST(EventJournal, NestedLevelsReachTheWriterWhenTheOuterOneEnds) {
    RecordingWriter writer;
    TEventJournalManager journal(&writer);
    PushNested(journal, "внешний", "внутренний");
    journal.EndLevel(false);
    EXPECT_TRUE(writer.calls.isEmpty());
    ASSERT_EQ(journal.Levels().Count(), 1);
    // Ending the inner level without writing moved its record up behind the outer one: 1 + 1 = 2.
    EXPECT_EQ(journal.Levels().Top()->Records.size(), 2);

    journal.EndLevel(false);
    // Closing the last level sends everything as one batch, in the order the records were made.
    EXPECT_EQ(writer.calls, (QStringList{"begin", "внешний", "внутренний", "end"}));
    EXPECT_TRUE(journal.Base().Records.isEmpty());
    EXPECT_EQ(journal.Levels().Count(), 0);
}

TEST(EventJournal, InnerLevelWrittenNowWhileTheOuterIsOpen) {
    RecordingWriter writer;
    TEventJournalManager journal(&writer);
    PushNested(journal, "внешний", "внутренний");
    // True writes the ending level at once as its own batch; the outer record stays behind and
    // isn't pulled along.
    journal.EndLevel(true);
    EXPECT_EQ(writer.calls, (QStringList{"begin", "внутренний", "end"}));
    ASSERT_EQ(journal.Levels().Count(), 1);
    EXPECT_EQ(journal.Levels().Top()->Records.size(), 1);
    EXPECT_TRUE(journal.Base().Records.isEmpty());
}

TEST(EventJournal, PoppedLevelLosesItsRecords) {
    RecordingWriter writer;
    TEventJournalManager journal(&writer);
    PushNested(journal, "оставлен", "отменен");
    // PopLevel drops the inner level instead of merging it, so the following EndLevel closes the
    // outer one.
    journal.PopLevel();
    journal.EndLevel(false);
    EXPECT_EQ(writer.calls, (QStringList{"begin", "оставлен", "end"}));
}

TEST(EventJournal, ProgressWindowFromTenRecordsOn) {
    // The two counts sit on either side of the threshold: 9 shows no window, 10 shows one.
    for (const int count : {9, 10}) {
        SCOPED_TRACE(count);
        RecordingWriter writer;
        TEventJournalManager journal(&writer);
        for (int i = 0; i < count; ++i)
            journal.Write(Record(QString::number(i)));
        journal.WriteJournal();
        // The two extra calls are "begin" and "end".
        EXPECT_EQ(writer.calls.size(), count + 2);
        EXPECT_EQ(writer.windowsSeen, count >= 10 ? 1 : 0);
        EXPECT_TRUE(journal.Base().Records.isEmpty());
        EXPECT_TRUE(TopLevels<TfrmIndicator>(false).isEmpty());
    }
}

TEST(EventJournal, FailingWriterLeavesBaseAsItWas) {
    RecordingWriter writer;
    writer.failAt = 1;
    TEventJournalManager journal(&writer);
    for (const char* o : {"первый", "второй", "третий"})
        journal.Write(Record(o));
    EXPECT_THROW(journal.WriteJournal(), std::runtime_error);
    EXPECT_EQ(writer.calls, (QStringList{"begin", "первый"})); // the batch is not closed
    // All three stay, including the one the writer already took: Base is emptied only after the
    // whole batch succeeds.
    EXPECT_EQ(journal.Base().Records.size(), 3);
}

TEST(EventJournal, LevelOperationsWithoutALevelRaiseAndChangeNothing) {
    RecordingWriter writer;
    TEventJournalManager journal(&writer);
    journal.Write(Record("в базе"));
    // All four run against the same journal, so a change made by one of them would also show in
    // the checks after the next.
    const std::function<void()> operations[] = {[&] { journal.EndLevel(false); },
                                                [&] { journal.EndLevel(true); }, [&] { journal.PopLevel(); },
                                                [&] { journal.ActivateLevel(); }};
    for (const auto& operation : operations) {
        try {
            operation();
            // Reached only if the operation didn't raise. It records a failure without throwing,
            // so the state checks below still run.
            ADD_FAILURE() << "no error";
        } catch (const EEventJournalError& e) {
            EXPECT_TRUE(e.Message().startsWith("Журнал событий: нет открытого уровня")) << e.what();
        }
        EXPECT_EQ(journal.Levels().Count(), 0);
        EXPECT_EQ(journal.Base().Records.size(), 1);
        EXPECT_TRUE(writer.calls.isEmpty());
    }
}

TEST(EventJournal, AdministrationModuleTakesABatchAndKeepsNothing) {
    TdmAdmin& admin = TdmAdmin::Create();
    admin.Login();
    const QString user = admin.UserName();
    TEventJournalManager journal(&admin);
    // Twelve records take the path with the progress window, this time with the real module as the
    // writer.
    for (int i = 0; i < 12; ++i)
        journal.Write(Record(QString::number(i)));
    EXPECT_NO_THROW(journal.WriteJournal());
    EXPECT_TRUE(journal.Base().Records.isEmpty());
    // Taking the batch must leave the logged-in user as it was.
    EXPECT_EQ(admin.UserName(), user);
}

TEST(EventJournal, ObjectSpaceKeepsItsJournalOff) {
    // Created before the space, which isn't given it but ends up with this same object as its
    // journal's writer.
    TdmAdmin& admin = TdmAdmin::Create();
    TObjectSpace space;
    TEventJournalManager* journal = space.JournalManager();
    ASSERT_TRUE(journal);
    EXPECT_FALSE(journal->Enabled());
    EXPECT_EQ(journal->Writer(), &admin);
    // Levels work as ever; nothing is kept.
    journal->PushLevel();
    journal->Write(Record("объект"));
    EXPECT_TRUE(journal->Levels().Top()->Records.isEmpty());
    // Asks for an immediate write of an empty level; the level must still be closed.
    journal->EndLevel(true);
    EXPECT_EQ(journal->Levels().Count(), 0);
}
