/*
 * Checks a remote object protocol at two levels: the framing and size limits on raw bytes, and
 * whole calls between a Connection and a Server over the local TCP interface. ServerThread runs
 * the server on its own thread, so it can answer while the test thread waits in a call.
 * RemoteDataTest opens a connection to it for each test, and TestServerObject offers members by
 * dispatch id, among them an echo, a failing method and a mirrored document. ServerThread::fault
 * arms one failure for one dispatch id; the server's gate takes it under a mutex and disarms it.
 */
#include "platform/automation/Serializable.h"
#include "platform/remotedata/Connection.h"
#include "platform/remotedata/Framing.h"
#include "platform/remotedata/Protocol.h"
#include "platform/remotedata/Server.h"
#include "platform/trelmo/Trelmo.h"

#include <QCborArray>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>

using automation::Dispatch;
using automation::DispatchPtr;
using automation::DispatchTable;
using automation::Error;
using automation::HResult;
using automation::Ptr;
namespace hr = automation::hr;

namespace {

// The id under which the server registers its object and the one the connections ask for; the two
// must agree.
const QUuid testClass = automation::uuid("{5B0F3C1E-8A7D-4C21-9E44-2F6B8D1A7C30}");

// An object that stays on the server: reached by handle.
class Child final : public automation::DispatchObject<Child, automation::IDispatch> {
public:
    explicit Child(QString name) : name_(std::move(name)) {}
    QString name() const { return name_; }
    static const DispatchTable<Child>& dispatchTable() {
        static const auto t = DispatchTable<Child>().property(
            1, "Name", 0, [](Child& c, QVariantList&) { return QVariant(c.name_); },
            [](Child& c, QVariantList&, const QVariant& v) { c.name_ = automation::variantToString(v); });
        return t;
    }

private:
    QString name_;
};

// Ids 6 and 10 are registered as mirrored members where the server is set up, so their numbers
// here and there must stay the same.
class TestServerObject final : public automation::DispatchObject<TestServerObject, automation::IDispatch> {
public:
    static const DispatchTable<TestServerObject>& dispatchTable() {
        static const auto t =
            DispatchTable<TestServerObject>()
                .property(
                    1, "Value", 0, [](TestServerObject& s, QVariantList&) { return QVariant(s.value_); },
                    [](TestServerObject& s, QVariantList&, const QVariant& v) {
                        s.value_ = automation::variantToInt(v);
                    })
                .method(2, "Echo", 1, 1, [](TestServerObject&, QVariantList& a) { return a[0]; })
                .method(3, "Swap", 2, 2,
                        [](TestServerObject&, QVariantList& a) {
                            // Changes the argument list in place, which is how values get back to
                            // a caller that passed them by reference.
                            std::swap(a[0], a[1]);
                            return QVariant(true);
                        })
                .method(4, "Child", 1, 1,
                        [](TestServerObject&, QVariantList& a) {
                            // Makes a new object for each call and keeps no reference to it here,
                            // so it lives on through whoever holds the result.
                            return automation::toVariant(
                                automation::make<Child>(automation::argString(a, 0)));
                        })
                .method(5, "Fail", 0, 0,
                        [](TestServerObject&, QVariantList&) -> QVariant {
                            throw Error(hr::InvalidArgument, QStringLiteral("Так нельзя"));
                        })
                .property(6, "Doc", 0,
                          [](TestServerObject& s, QVariantList&) { return automation::toVariant(s.doc_); })
                .method(7, "Process", 0, 0,
                        [](TestServerObject& s, QVariantList&) {
                            // Counts before adding, so the result tells how many attributes the
                            // server saw on arrival, and the added one is visible evidence of the
                            // server's own change.
                            const int seen = s.doc_->attributes()->count();
                            s.doc_->attributes()->add(QStringLiteral("seen"), QString::number(seen));
                            return QVariant(seen);
                        })
                .method(8, "Children", 0, 0,
                        [](TestServerObject& s, QVariantList&) {
                            // The same object stands in the list twice, which lets a test check
                            // that it takes up one handle and not two.
                            return QVariant(QVariantList{automation::toVariant(s.first_),
                                                         automation::toVariant(s.first_),
                                                         QStringLiteral("x")});
                        })
                .method(9, "NameOf", 1, 1,
                        [](TestServerObject&, QVariantList& a) {
                            // The cast succeeds only for the server's own Child, so a name other
                            // than "?" shows that a handle sent back was resolved to the real
                            // object.
                            const DispatchPtr d = automation::argObject(a, 0);
                            const auto* c = dynamic_cast<const Child*>(d.get());
                            return QVariant(c ? c->name() : QStringLiteral("?"));
                        })
                // A mirrored member whose object has no CBOR form: it could only go by reference.
                .property(10, "Ref", 0,
                          [](TestServerObject& s, QVariantList&) { return automation::toVariant(s.first_); })
                .method(11, "Many", 1, 1, [](TestServerObject&, QVariantList& a) {
                    // Round brackets give a list of the asked length filled with ones, so a tiny
                    // request can cause an answer of any size.
                    return QVariant(QVariantList(automation::variantToInt(a[0]), QVariant(1)));
                });
        return t;
    }

private:
    // Tests read this 7 after a failure to see that the connection still works.
    int value_ = 7;
    Ptr<trelmo::IBOResponse> doc_ = trelmo::newResponse();
    Ptr<Child> first_ = automation::make<Child>(QStringLiteral("первый"));
};

// The server on a thread of its own, as a real one would be in another process.
class ServerThread {
public:
    // The context object is moved before the thread starts, and everything after that runs on the
    // thread through it. The server must be made there, because Qt sockets belong to the thread
    // that creates them.
    ServerThread() {
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
        run([this] {
            server_ = new remotedata::Server;
            server_->addClass(
                testClass, [] { return automation::make<TestServerObject>()->as<automation::IDispatch>(); },
                {6, 10});
            // Runs on the server's thread for each call. A fault is used up by the first call with
            // its dispatch id, so the calls after it are answered normally.
            server_->setGate([this](const remotedata::Server::Call& c) {
                std::lock_guard lock(mutex_);
                if (c.dispId == faultId_) {
                    faultId_ = -1;
                    return fault_;
                }
                return remotedata::Server::Verdict{};
            });
            // Port 0 lets the system choose a free port, which is then read back for the clients.
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->port();
        });
    }
    // The server is deleted on its own thread while the event loop still runs. The context object
    // can go from this thread once wait has returned, since nothing runs on the other one any
    // more.
    ~ServerThread() {
        run([this] { delete server_; });
        thread_.quit();
        thread_.wait();
        delete context_;
    }
    quint16 port() const { return port_; }
    // Called from the test thread, and replaces a fault armed before and not yet used. The gate
    // looks at the dispatch id alone, so any object's member with that number can take it.
    void fault(qint32 dispId, remotedata::Server::Action action) {
        std::lock_guard lock(mutex_);
        faultId_ = dispId;
        fault_ = {action, hr::Fail, QStringLiteral("сбой")};
    }
    // The count is read on the server's thread, so it cannot be caught halfway through a call
    // being handled.
    int handles() {
        int n = 0;
        run([&] { n = server_->handleCount(); });
        return n;
    }
    int connections() {
        int n = 0;
        run([&] { n = server_->connectionCount(); });
        return n;
    }
    void closeAll() {
        run([this] { server_->close(); });
    }

private:
    // Waits until f has run on the server's thread. It must not be called from that thread, which
    // would then wait for itself forever.
    void run(const std::function<void()>& f) {
        QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject* context_ = nullptr;
    remotedata::Server* server_ = nullptr;
    quint16 port_ = 0;
    // Guards the two fields below, written by the test thread and read by the gate on the server's
    // thread.
    std::mutex mutex_;
    // -1 means no fault is armed, so no member may use that id.
    qint32 faultId_ = -1;
    remotedata::Server::Verdict fault_;
};

class RemoteDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection.setCallTimeout(5000);
        connection.open(QStringLiteral("127.0.0.1"), server.port(), testClass);
    }
    // Asks the connection each time, so after a reopening it gives the new connection's object,
    // while a Dispatch kept from before still belongs to the old one.
    Dispatch remote() const { return Dispatch(connection.server()); }

    // Declared before the connection and so destroyed after it: the client closes while the server
    // is still running.
    ServerThread server;
    remotedata::Connection connection;
};

// Gives hr::Ok when f returns normally. Exceptions of other types pass through and fail the test.
HResult codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return hr::Ok;
}

TEST(FrameReaderTest, CutsMessagesWhateverTheChunksAndRefusesWhatIsNoMessage) {
    QCborMap a, b;
    a.insert(QStringLiteral("op"), QStringLiteral("eins"));
    b.insert(QStringLiteral("n"), 2);
    const QByteArray stream = remotedata::encodeFrame(a) + remotedata::encodeFrame(b);

    // One byte at a time cuts inside the length prefix, three bytes cut at shifting places, and
    // the whole stream delivers two messages at once.
    for (int chunk : {1, 3, int(stream.size())}) {
        remotedata::FrameReader reader;
        QList<QCborMap> got;
        QString error;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            reader.append(stream.mid(i, chunk));
            QCborMap m;
            // A loop, because one chunk may complete more than one message.
            while (reader.next(m, &error))
                got.append(m);
            // next also returns false when it merely needs more bytes; what marks a refusal is a
            // text in error.
            EXPECT_TRUE(error.isEmpty());
        }
        ASSERT_EQ(got.size(), 2) << "chunk " << chunk;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_FALSE(reader.hasPendingBytes());
    }

    struct Bad {
        QByteArray bytes;
        const char* what;
    };
    // The list [1, 2] takes three bytes, so the length prefix built from its size below is 00 00
    // 00 03 and the frame is complete; only the kind of its content is wrong.
    const QByteArray array = QCborValue(QCborArray{1, 2}).toCbor();
    const Bad bad[] = {
        {QByteArray("\x7F\xFF\xFF\xFF", 4), "a length beyond the limit"},
        {QByteArray("\x00\x00\x00\x02\xFF\xFF", 6), "bytes that are no CBOR"},
        {QByteArray("\x00\x00\x00", 3) + char(array.size()) + array, "CBOR that is no map"},
    };
    for (const Bad& b : bad) {
        // The first row has no body at all, so it must be refused from its length prefix alone
        // instead of waiting for more bytes.
        remotedata::FrameReader reader;
        reader.append(b.bytes);
        QCborMap m;
        QString error;
        EXPECT_FALSE(reader.next(m, &error)) << b.what;
        EXPECT_FALSE(error.isEmpty()) << b.what;
    }
}

TEST(FrameReaderTest, AMessageDecodingToTooManyItemsIsRefusedBeforeDecoding) {
    using remotedata::maxMessageItems;
    // Many small items: each costs far more decoded than its byte on the wire.
    const auto items = [](qint64 n) {
        QCborArray a;
        for (qint64 i = 0; i < n; ++i)
            a.append(1);
        return a;
    };
    // Holds exactly the limit, so with the map, key and list around it the message goes beyond it.
    const QCborArray many = items(maxMessageItems);
    // As a byte string this is a single item on the wire. The limit has to count the items inside
    // it too, or an object sent by value or mirrored would slip past.
    const QByteArray objectBytes = QCborValue(many).toCbor();
    const QCborValue byValue(
        QCborTag(27),
        QCborArray{QStringLiteral("{00000000-0000-0000-0000-000000000001}"), QCborValue(objectBytes)});
    struct Row {
        QCborMap message;
        const char* what;
    } rows[] = {
        {QCborMap{{QStringLiteral("args"), many}}, "a long list"},
        {QCborMap{{QStringLiteral("args"), QCborArray{byValue}}}, "an object sent by value"},
        {QCborMap{{QStringLiteral("mirror"), QCborMap{{6, QCborValue(objectBytes)}}}}, "a mirrored object"},
    };
    for (const Row& r : rows) {
        const QByteArray body = r.message.toCborValue().toCbor();
        // The frame is put together by hand because encodeFrame refuses these messages, as the
        // check further down expects.
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), frame.data());
        remotedata::FrameReader reader;
        reader.append(frame + body);
        QCborMap m;
        QString error;
        EXPECT_FALSE(reader.next(m, &error)) << r.what;
        // The exact text shows that the item limit refused the message and not the one on its
        // length.
        EXPECT_EQ(error, QStringLiteral("Сообщение содержит больше %1 элементов.").arg(maxMessageItems))
            << r.what;
        // Neither side sends one.
        EXPECT_THROW(remotedata::encodeFrame(r.message), Error) << r.what;
    }
    // Below the limit the same forms pass.
    const QCborArray fewer = items(maxMessageItems / 2);
    // Half the limit in the list and 1000 items in the mirrored object stay below it together.
    const QCborMap fine{
        {QStringLiteral("args"), fewer},
        {QStringLiteral("mirror"), QCborMap{{6, QCborValue(QCborValue(items(1000)).toCbor())}}}};
    remotedata::FrameReader reader;
    reader.append(remotedata::encodeFrame(fine));
    QCborMap m;
    QString error;
    EXPECT_TRUE(reader.next(m, &error)) << error.toStdString();
}

namespace {

// Puts the right length in front of any bytes without looking at them, so damaged content gets
// past the framing and reaches the CBOR checks.
QByteArray frameOf(const QByteArray& body) {
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

// The CBOR head of a major type with its argument.
QByteArray cborHead(quint8 major, quint64 n) {
    QByteArray out;
    // The first byte has the major type in its top three bits and extra in the lower five; the
    // argument follows with the highest byte first. cborHead(2, 300) gives 59 01 2C: 2 << 5 is 40,
    // plus 25 is 59, and 300 is 012C.
    const auto put = [&](quint8 extra, int bytes) {
        out += char(major << 5 | extra);
        for (int i = bytes - 1; i >= 0; --i)
            out += char((n >> (8 * i)) & 0xFF);
    };
    if (n < 24)
        put(quint8(n), 0);
    else if (n <= 0xFF)
        put(24, 1);
    else if (n <= 0xFFFF)
        put(25, 2);
    else
        put(26, 4);
    // The longest form written has four bytes, so n must fit in 32 bits.
    return out;
}

// {"args": [o]} where o is an object sent by value whose bytes hold an object sent by value, and so on
// levels deep: tag 27 ["", bytes]. Built outside in, each level's length known beforehand.
QByteArray nestedByValue(int levels) {
    // The map {1: 2} takes 3 bytes, A1 01 02. Each level adds the four fixed bytes and the head of
    // its byte string, so the lengths go 3, 8, 13, 18 for the first three levels.
    const QByteArray innermost = QCborValue(QCborMap{{1, 2}}).toCbor();
    std::vector<qint64> length(size_t(levels) + 1);
    length[0] = innermost.size();
    for (int k = 1; k <= levels; ++k)
        length[size_t(k)] = 4 + cborHead(2, quint64(length[size_t(k) - 1])).size() + length[size_t(k) - 1];
    // The opening is a map of one pair, the key "args" and a list of one element.
    QByteArray out = QCborValue(QStringLiteral("args")).toCbor();
    out.prepend(cborHead(5, 1));
    out += cborHead(4, 1);
    out.reserve(out.size() + length[size_t(levels)]);
    // The outermost level is written first, with a length that covers all the levels inside it.
    // The four bytes are the tag, a list of two and the empty text, the 4 in the length sum above.
    for (int k = levels; k >= 1; --k) {
        out += QByteArray("\xD8\x1B\x82\x60", 4);
        out += cborHead(2, quint64(length[size_t(k) - 1]));
    }
    // Each head states its length or count, so nothing has to be closed after the innermost map.
    return out + innermost;
}

} // namespace

// Objects nested by value are each read again from their own bytes: a small message nested deep must
// be refused at once instead of re-reading the bytes below every level (minutes for 20,000 levels).
// A few levels, as the services send, pass.
TEST(FrameReaderTest, ObjectsNestedByValueAreBoundedAcrossTheirLevels) {
    // Both messages are well formed and differ in depth alone, so a refusal of the second can come
    // only from a bound on the nesting or on the work it causes.
    for (const int levels : {3, 20000}) {
        const QByteArray body = nestedByValue(levels);
        remotedata::FrameReader reader;
        reader.append(frameOf(body));
        QCborMap m;
        QString error;
        if (levels == 3) {
            EXPECT_TRUE(reader.next(m, &error)) << error.toStdString();
        } else {
            EXPECT_FALSE(reader.next(m, &error));
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

// Every byte of a message with maps nested in maps (keys of every kind) replaced in turn, and every
// prefix cut off: each is refused or read, never a crash of the CBOR reader (it crashed on a map whose
// key went wrong, the walk moving the reader on after the fault).
TEST(FrameReaderTest, DamagedNestedMapsAreRefusedWithoutACrash) {
    // The keys are a text, a number, a byte string and a list; below, this map is itself a key as
    // well and is repeated inside a mirrored object's bytes.
    const QCborMap inner{{QStringLiteral("key"), QCborMap{{1, QCborArray{1, QStringLiteral("ab")}}}},
                         {QCborValue(QByteArray("xy")), QCborMap{{QCborArray{2}, 3}}}};
    const QCborMap sound{{QStringLiteral("op"), QStringLiteral("invoke")},
                         {QStringLiteral("args"), QCborArray{inner, QCborMap{{inner.toCborValue(), 4}}}},
                         {QStringLiteral("mirror"), QCborMap{{6, QCborValue(inner.toCborValue().toCbor())}}}};
    const QByteArray body = sound.toCborValue().toCbor();
    int refused = 0;
    // Uses a new reader each time, so no state is carried from one damaged message to the next. A
    // message that still reads is accepted; one that does not must come with a text.
    const auto readOnce = [&](const QByteArray& bytes) {
        remotedata::FrameReader reader;
        reader.append(frameOf(bytes));
        QCborMap m;
        QString error;
        if (!reader.next(m, &error)) {
            EXPECT_FALSE(error.isEmpty());
            ++refused;
        }
    };
    // Eight of the ten values have all lower five bits set, which in CBOR means an open length or
    // a break, and is invalid for some major types. Of the other two, 00 is a plain zero and FB
    // announces eight more bytes.
    for (qsizetype at = 0; at < body.size(); ++at)
        for (const char b : {'\x00', '\x1F', '\x3F', '\x5F', '\x7F', '\x9F', '\xBF', '\xDF', '\xFF', '\xFB'}) {
            QByteArray damaged = body;
            damaged[at] = b;
            readOnce(damaged);
        }
    // Starts with an empty body and ends one byte short of the whole.
    for (qsizetype n = 0; n < body.size(); ++n)
        readOnce(body.left(n));
    // The prefixes can account for at most body.size() refusals, so a higher count shows that
    // replaced bytes were refused too and the reader does not take everything.
    EXPECT_GT(refused, int(body.size()));

    // Keys in chunks (indefinite-length strings), in maps of the message and of a mirrored object,
    // damaged at random: a chunk of the wrong type, a cut chunk, a break too many.
    const QByteArray chunked = QByteArray::fromHex("a3"
                                                   "7f616f6170ff" "66696e766f6b65"            // op: "invoke"
                                                   "6461726773" "81a17f6161ff" "a17f6162ff01" // args: [{a: {b: 1}}]
                                                   "666d6972726f72" "a106" "46a17f6163ff02"); // mirror: {6: h'..'}
    // The fixed seed gives the same 20000 messages on every run, so a failure can be repeated.
    QRandomGenerator random(77);
    for (int round = 0; round < 20000; ++round) {
        QByteArray damaged = chunked;
        // Makes one to three edits, each replacing a byte or inserting one. The edits build on
        // each other, and an inserted byte shifts all that follows it.
        for (int edits = 1 + int(random.bounded(3)); edits > 0; --edits) {
            const int at = int(random.bounded(int(damaged.size())));
            if (random.bounded(2))
                damaged[at] = char(random.bounded(256));
            else
                damaged.insert(at, char(random.bounded(256)));
        }
        readOnce(damaged);
    }
}

TEST_F(RemoteDataTest, TooManyItemsFailTheCallClearlyInEitherDirectionAndKeepTheConnection) {
    const QVariantList many(remotedata::maxMessageItems, QVariant(1));
    const QString expected =
        QStringLiteral("Сообщение содержит больше %1 элементов.").arg(remotedata::maxMessageItems);
    try {
        // The list alone reaches the limit, so the request is refused by the sending side.
        remote().call(2, {QVariant(many)});
        ADD_FAILURE() << "sent";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), expected);
    }
    try {
        // Here the request is a single number and the answer is what grows too large, yet the
        // caller must get the same text.
        remote().call(11, {int(remotedata::maxMessageItems)});
        ADD_FAILURE() << "received";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), expected);
    }
    // Both failures must leave the connection usable, for another member and for the same method
    // with a small count.
    EXPECT_EQ(remote().get(1).toInt(), 7);
    EXPECT_EQ(remote().call(11, {3}).toList().size(), 3);
}

// Member 10 is registered as mirrored but returns a Child, which can travel only as a handle.
// Taking it would give the client a mirrored member without a local copy, so the client reports a
// type mismatch.
TEST_F(RemoteDataTest, AMirroredObjectHandedOutByReferenceIsRefused) {
    try {
        remote().get(10);
        ADD_FAILURE() << "a mirrored member came by reference and was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::TypeMismatch);
        EXPECT_TRUE(e.message().contains(QStringLiteral("ссылкой"))) << e.message().toStdString();
    }
    EXPECT_EQ(remote().get(1).toInt(), 7);
    // Member 6, whose object does have a CBOR form, can still be fetched after the refusal.
    EXPECT_FALSE(remote().getObject(6).isNull());
}

TEST_F(RemoteDataTest, ValuesTravelWithTheirKinds) {
    Ptr<trelmo::IBOResponse> doc = trelmo::newResponse();
    doc->addObject(QStringLiteral("Болт"), QStringLiteral("B1"), QStringLiteral("М10"))
        ->attributes()
        ->add(QStringLiteral("d"), QStringLiteral("10"));
    // Among them are a number beyond 32 bits, bytes with a zero in front, which need the explicit
    // length 3, and a list inside a list.
    const QVariant values[] = {
        QVariant(42),
        QVariant(qint64(1) << 40),
        QVariant(2.5),
        QVariant(QStringLiteral("Болт М10 ГОСТ 7798-70")),
        QVariant(QByteArray("\x00\x01\xFF", 3)),
        QVariant(true),
        QVariant(QVariantList{1, QStringLiteral("два"), QVariantList{3.0}}),
        QVariant(QVariantMap{{QStringLiteral("к"), 1}}),
    };
    for (const QVariant& v : values)
        EXPECT_EQ(remote().call(2, {v}), v) << v.typeName();

    const Ptr<trelmo::IBOResponse> back =
        automation::objectOf<trelmo::IBOResponse>(remote().call(2, {automation::toVariant(doc)}));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back.sameObject(doc)); // a copy, by value
    // The copy is a different object, so the whole content is compared, with the nested object and
    // its attribute.
    EXPECT_EQ(back->xml(), doc->xml());
    // A null object has to come back as null and not as an error or an empty object.
    EXPECT_FALSE(automation::dispatchOf(remote().call(2, {automation::toVariant(DispatchPtr())})));
}

TEST_F(RemoteDataTest, PropertiesAndByReferenceArgumentsComeBack) {
    EXPECT_EQ(remote().get(1).toInt(), 7);
    remote().put(1, 12);
    EXPECT_EQ(remote().get(1).toInt(), 12);
    // The member is registered as "Value", so names are looked up without regard to case.
    EXPECT_EQ(remote().idOf(QStringLiteral("value")), 1);

    QVariantList args{QStringLiteral("a"), 5};
    // The two arguments have different types, so after the swap each position has to take back a
    // type other than the one it sent.
    EXPECT_TRUE(remote().callRef(3, args).toBool());
    EXPECT_EQ(args, (QVariantList{5, QStringLiteral("a")}));
}

TEST_F(RemoteDataTest, ServerErrorsKeepTheirCodeAndTextAndTheConnection) {
    try {
        remote().call(5);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::InvalidArgument);
        EXPECT_EQ(e.message(), QStringLiteral("Так нельзя"));
    }
    // 99 is in no dispatch table. This error and the unknown name come from the lookup, while the
    // one above was thrown by the method itself; none of them closes the connection.
    EXPECT_EQ(codeOf([&] { remote().call(99); }), hr::MemberNotFound);
    EXPECT_EQ(codeOf([&] { remote().idOf(QStringLiteral("nope")); }), hr::UnknownName);
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(remote().get(1).toInt(), 7);
}

TEST_F(RemoteDataTest, ObjectsWithoutCborFormStayOnTheServerAndAreReleased) {
    {
        // The block limits how long the client holds its objects: at its end all of them are let
        // go, which the handle count after it relies on.
        const Dispatch child = remote().callObject(4, {QStringLiteral("болт")});
        ASSERT_FALSE(child.isNull());
        EXPECT_EQ(child.get(1).toString(), QStringLiteral("болт"));
        // The new name is set through the handle and read back by the server from its own object,
        // so a copy on either side would still say "болт".
        child.put(1, QStringLiteral("гайка"));
        // Handed back, the handle reaches the very object on the server.
        EXPECT_EQ(remote().call(9, {automation::toVariant(child.ptr())}).toString(), QStringLiteral("гайка"));

        const QVariantList two = remote().call(8).toList();
        ASSERT_EQ(two.size(), 3);
        EXPECT_EQ(Dispatch(two[0]).get(1).toString(), QStringLiteral("первый"));
        EXPECT_EQ(two[2].toString(), QStringLiteral("x"));
        // One handle is for the child and one for the object that came twice in the list; the text
        // takes none.
        EXPECT_EQ(server.handles(), 2);
    }
    // Releases travel with the next message.
    remote().get(1);
    EXPECT_EQ(server.handles(), 0);
}

TEST_F(RemoteDataTest, MirroredObjectsAreLocalCopiesKeptInStepWithTheServer) {
    const Dispatch doc = remote().getObject(6);
    EXPECT_TRUE(doc.ptr().sameObject(remote().getObject(6).ptr())); // held, not fetched again
    // Changes the client's copy without a call to the server, which learns of it with the next
    // call.
    Dispatch(doc.getObject(trelmo::dispid::response::Attributes))
        .call(trelmo::dispid::attributes::Add, {QStringLiteral("a"), QStringLiteral("1")});

    // The method returns the count it found, so 1 means that the attribute added on the client had
    // arrived before the method ran.
    EXPECT_EQ(remote().call(7).toInt(), 1); // the server saw the local change
    const Ptr<trelmo::IBOResponse> local = doc.as<trelmo::IBOResponse>();
    // doc was fetched before the call, so the second attribute shows that the copy already held is
    // brought up to date rather than replaced by another.
    ASSERT_EQ(local->attributes()->count(), 2); // and the local copy sees the server's
    EXPECT_EQ(local->attributes()->item(1)->name(), QStringLiteral("seen"));
}

TEST_F(RemoteDataTest, AStalledServerTimesOutAndTheConnectionIsClosed) {
    const Dispatch child = remote().callObject(4, {QStringLiteral("c")});
    // Shortened so that the wait for an answer that does not come takes a fifth of a second.
    connection.setCallTimeout(200);
    // The gate matches the number alone, and Child's name also has id 1, so the very next call
    // must be the one meant to stall.
    server.fault(1, remotedata::Server::Action::Stall);
    EXPECT_EQ(codeOf([&] { remote().get(1); }), remotedata::hrTimeout);
    EXPECT_FALSE(connection.isOpen());
    // After a timeout the connection closes itself, and its server object is gone too.
    EXPECT_FALSE(connection.server());
    connection.setCallTimeout(5000); // a loaded machine must not fail the calls below
    // Objects of the closed connection fail, also after a new one opened.
    connection.open(QStringLiteral("127.0.0.1"), server.port(), testClass);
    // The child's handle belonged to the closed connection. It must not be sent over the new one,
    // where the same number could mean another object.
    EXPECT_EQ(codeOf([&] { child.get(1); }), hr::RpcServerUnavailable);
    EXPECT_EQ(remote().get(1).toInt(), 7);
}

TEST_F(RemoteDataTest, DroppedAndGarbledAnswersFailTheCallAndCloseTheConnection) {
    for (auto action : {remotedata::Server::Action::Drop, remotedata::Server::Action::Garble}) {
        // Kept across the failure so that the second call below uses an object of the closed
        // connection.
        const Dispatch serverObject = remote();
        server.fault(1, action);
        EXPECT_EQ(codeOf([&] { serverObject.get(1); }), hr::RpcServerUnavailable);
        EXPECT_FALSE(connection.isOpen());
        // The fault was used up by the first call, so this failure comes from the closed
        // connection itself.
        EXPECT_EQ(codeOf([&] { serverObject.get(1); }), hr::RpcServerUnavailable);
        // The same Connection object can be opened again, and the next action starts from a
        // working one.
        connection.open(QStringLiteral("127.0.0.1"), server.port(), testClass);
        EXPECT_EQ(remote().get(1).toInt(), 7);
    }
}

TEST_F(RemoteDataTest, AServerThatClosedTheConnectionIsNoticed) {
    ASSERT_TRUE(connection.isOpen());
    // Returns when the server has closed on its own thread; the client has not been told anything
    // yet.
    server.closeAll();
    // The peer's close arrives asynchronously; isOpen polls the socket without waiting for it.
    QDeadlineTimer patience(5000);
    while (connection.isOpen() && !patience.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(RemoteDataTest, OpeningFailsClearlyForNoServerAndForAClassItDoesNotServe) {
    // Listening for a moment gets a port number from the system, and closing leaves it with nobody
    // behind it.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = unused.serverPort();
    unused.close();
    remotedata::Connection other;
    try {
        other.open(QStringLiteral("127.0.0.1"), closedPort, testClass);
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::RpcServerUnavailable);
        EXPECT_TRUE(e.message().contains(QString::number(closedPort))) << e.message().toStdString();
    }
    // Here the server is reached and answers, but a newly created id is not among its classes, so
    // the error differs from the one for an absent server.
    EXPECT_EQ(codeOf([&] { other.open(QStringLiteral("127.0.0.1"), server.port(), QUuid::createUuid()); }),
              hr::ClassNotRegistered);
    EXPECT_FALSE(other.isOpen());
}

TEST_F(RemoteDataTest, CallsFromAnotherThreadAreRefused) {
    HResult code = hr::Ok;
    // The error is caught inside the thread, because an exception leaving a thread's function ends
    // the program. Writing to code by reference is sound because join comes before it is read.
    std::thread t([&] { code = codeOf([&] { remote().get(1); }); });
    t.join();
    EXPECT_EQ(code, hr::Unexpected);
    // The refused call must leave nothing behind that disturbs the thread the connection belongs
    // to.
    EXPECT_EQ(remote().get(1).toInt(), 7);
}

} // namespace
