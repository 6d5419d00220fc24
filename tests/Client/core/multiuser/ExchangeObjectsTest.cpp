#include "Client/core/multiuser/ExchangeObjects.h"

#include "platform/system/AnsiCodec.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QStringList linesOf(const TExchangeObject& o) {
    TListCursor c;
    c.WriteObject(o);
    return c.Lines;
}

// What a receiver that follows the line format gets back from the bytes our sender writes.
QStringList roundTrip(const QStringList& lines) {
    TExchangeMessageReader reader(1 << 20);
    reader.Append(EncodeExchangeMessage(lines));
    QStringList back;
    EXPECT_TRUE(reader.TakeMessage(back));
    return back;
}

TEST(ExchangeObject, LineForm) {
    TExchangeObject empty;
    EXPECT_EQ(linesOf(empty), (QStringList{"<EndObject>", "<EmptyList>"}));

    TExchangeObject parent;
    parent.SetCmd("event");
    parent.Children().AddNew()->SetValue("id", "1");
    EXPECT_EQ(linesOf(parent), (QStringList{"cmd=event", "<EndObject>", "<BeginList>", "id=1", "<EndObject>",
                                            "<EmptyList>", "<EndList>"}));

    TListCursor back;
    back.Lines = linesOf(parent);
    TExchangeObject read;
    back.ReadObject(read);
    EXPECT_EQ(linesOf(read), linesOf(parent));
}

TEST(ExchangeObject, ValuesAndNames) {
    TExchangeObject o;
    o.SetValue("hash", "abc");
    o.SetValue("HASH", "def"); // names ignore case: the line is replaced, not added
    EXPECT_EQ(o.Lines(), QStringList{"HASH=def"});
    o.SetValue("hash", "");
    EXPECT_FALSE(o.HasName("hash"));
    EXPECT_EQ(o.GetValue("hash"), "");
    o.SetValue("expr", "a=b"); // only the first "=" separates
    EXPECT_EQ(o.GetValue("EXPR"), "a=b");
    o.SetValue("n", "12x");
    EXPECT_EQ(o.GetInt("n"), 0);
    o.SetInt("n", -7);
    EXPECT_EQ(o.GetInt("n"), -7);
}

TEST(ExchangeObject, AssignAppendsChildren) {
    TExchangeObject source;
    source.SetCmd("a");
    int data = 0;
    source.Data = &data;
    source.Children().AddNew()->SetValue("id", "1");
    source.Children().AddNew()->SetValue("id", "2");
    TRDLockExchangeObject target;
    target.SetValue("old", "x");
    target.Children().AddNew()->SetValue("id", "0");
    source.AssignTo(target);
    EXPECT_EQ(target.Lines(), QStringList{"cmd=a"});
    EXPECT_EQ(target.Data, &data);
    EXPECT_EQ(target.Children().Count(), 3);

    const auto clone = target.Clone();
    EXPECT_NE(dynamic_cast<TRDLockExchangeObject*>(clone.get()), nullptr);
    EXPECT_EQ(clone->Children().Count(), 3);
}

TEST(ExchangeObjectList, SelectionIgnoresCase) {
    TExchangeObjectList list;
    list.AddNew()->SetCmd("event");
    list.AddNew()->SetCmd("monitor.hash");
    list.AddNew()->SetCmd("Event");
    EXPECT_EQ(list.FindByCmd("EVENT"), list.Items(0));
    EXPECT_EQ(list.SelectByCmd("EVENT")->Count(), 2);
    EXPECT_EQ(list.SelectByCmds({"MONITOR.HASH", "nothing"})->Count(), 1);
    EXPECT_EQ(list.FindByValue("cmd", "MONITOR.hash"), list.Items(1));
    EXPECT_EQ(list.FindByValue("missing", ""), nullptr);
    list.AppendCopies(list);
    EXPECT_EQ(list.Count(), 6);
}

TEST(ExchangeCursor, ReadingDamagedInput) {
    struct Case {
        const char* label;
        QStringList lines;
        int objects;    // objects read into the list
        bool completes; // read without an error
    } cases[] = {
        {"first line no marker starts the list",
         {"garbage", "id=1", "<EndObject>", "<EmptyList>", "<EndList>"},
         1,
         true},
        {"empty list", {"<EmptyList>"}, 0, true},
        {"breaks off inside the second object",
         {"<BeginList>", "id=1", "<EndObject>", "<EmptyList>", "id=2"},
         2,
         false},
        {"breaks off before the end of the list",
         {"<BeginList>", "id=1", "<EndObject>", "<EmptyList>"},
         1,
         false},
        {"nothing at all", {}, 0, false},
    };
    for (const Case& c : cases) {
        TListCursor cursor;
        cursor.Lines = c.lines;
        TExchangeObjectList list;
        bool completed = true;
        try {
            cursor.ReadList(list);
        } catch (const EExchangeFormatError&) {
            completed = false;
        }
        EXPECT_EQ(list.Count(), c.objects) << c.label;
        EXPECT_EQ(completed, c.completes) << c.label;
    }
}

// A list whose one object holds a list whose one object ... depth objects deep, every list closed.
QStringList nestedLines(int depth) {
    QStringList lines;
    for (int i = 0; i < depth; ++i)
        lines << "<BeginList>" << "x=1" << "<EndObject>";
    lines << "<EmptyList>";
    for (int i = 0; i < depth; ++i)
        lines << "<EndList>";
    return lines;
}

int depthOf(const TExchangeObjectList& list) {
    int depth = 0;
    for (const TExchangeObjectList* l = &list; l->Count() > 0; l = &l->Items(0)->Children())
        ++depth;
    return depth;
}

// Nesting is the peer's to choose; each level costs the reader (and the destructor) a call, so a
// message nested deeper than the cap is a format error instead of the end of the stack. The deepest
// case, a 1.2 MB message well inside the 4 MiB limit, ran the reader off the end of the stack.
TEST(ExchangeCursor, NestingBeyondTheCapIsAFormatError) {
    for (const int depth : {TListCursor::MaxNesting, TListCursor::MaxNesting + 1, 100000}) {
        TListCursor cursor;
        cursor.Lines = nestedLines(depth);
        TExchangeObjectList list;
        const bool deeper = depth > TListCursor::MaxNesting;
        if (deeper)
            EXPECT_THROW(cursor.ReadList(list), EExchangeFormatError) << depth;
        else
            EXPECT_NO_THROW(cursor.ReadList(list)) << depth;
        EXPECT_EQ(depthOf(list), std::min(depth, TListCursor::MaxNesting)) << depth;
    }
}

TEST(ExchangeFraming, DotsLineBreaksAndCodePage) {
    EXPECT_EQ(EncodeExchangeMessage({}), QByteArray(".\r\n"));
    EXPECT_EQ(EncodeExchangeMessage({"a=."}), QByteArray("a=.\r\n.\r\n"));
    EXPECT_EQ(EncodeExchangeMessage({"."}), QByteArray("..\r\n.\r\n"));
    EXPECT_EQ(EncodeExchangeMessage({"caption=a\r\nsender=forged"}),
              QByteArray("caption=a  sender=forged\r\n.\r\n"));
    EXPECT_EQ(EncodeExchangeMessage({"name=Сталь"}), platform::toAnsi("name=Сталь") + "\r\n.\r\n");

    for (const QStringList& lines :
         {QStringList{"."}, QStringList{".x", "..y", "a=."}, QStringList{"name=Сталь 20"}})
        EXPECT_EQ(roundTrip(lines), lines) << lines.join('|').toStdString();
}

TEST(ExchangeFraming, ReaderTakesMessagesAsTheyComplete) {
    TExchangeMessageReader reader(64);
    QStringList lines;
    reader.Append("a=1\r\nb=");
    EXPECT_FALSE(reader.TakeMessage(lines));
    reader.Append("2\n.\r\nc=3\r\n.\r\n");
    ASSERT_TRUE(reader.TakeMessage(lines));
    EXPECT_EQ(lines, (QStringList{"a=1", "b=2"}));
    ASSERT_TRUE(reader.TakeMessage(lines));
    EXPECT_EQ(lines, QStringList{"c=3"});
    EXPECT_FALSE(reader.TakeMessage(lines));

    // A peer that never ends its message is refused once the message outgrows the limit.
    reader.Append(QByteArray(100, 'x'));
    EXPECT_THROW(reader.TakeMessage(lines), EExchangeFormatError);
}

// A peer sending a great many messages without lines (a million, 3 MB): each was parsed, failed with
// an exception and was read for from the socket again, seconds of the program's read handler. They
// are passed over; the message after them arrives.
TEST(ExchangeTransport, AMillionEmptyMessagesArePassedOver) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray many = QByteArray(".\r\n").repeated(1000000);
    many += EncodeExchangeMessage({"<BeginList>", "cmd=event", "<EndObject>", "<EmptyList>", "<EndList>"});
    peer->write(many);
    while (peer->bytesToWrite() > 0)
        ASSERT_TRUE(peer->waitForBytesWritten(5000));

    TidExchangeObjectTransport transport(&client, "sender", 200);
    std::vector<std::unique_ptr<TExchangeObjectList>> lists;
    for (int round = 0; round < 100 && lists.empty(); ++round) {
        client.waitForReadyRead(100);
        ASSERT_TRUE(transport.TakeReceived(lists));
    }
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0]->Count(), 1);
    EXPECT_EQ(lists[0]->Items(0)->GetCmd(), "event");
}

} // namespace
