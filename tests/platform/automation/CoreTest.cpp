/*
 * Exercises reference counting, interface queries and late-bound calls on one object, Counter,
 * which offers two interfaces and a table of members. The tests first use the raw calls, where
 * failures come back as codes with an ErrorInfo, and then the Dispatch wrapper, which turns them
 * into thrown Errors. Conversions between variants and plain values are checked last, since the
 * members rely on them for their arguments.
 */
#include "platform/automation/Dispatch.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace automation;

namespace {

// Derives from IDispatch, so one pointer gives both the typed value() and calls by id or name.
class ICounter : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr QUuid iid = uuid("{E9CF6133-A18C-41ED-8652-1FBBFF207F7C}");
    virtual int value() const = 0;
};

// Derives from IUnknown directly, not through ICounter. Counter therefore reaches IUnknown along
// two branches, which gives the identity checks below something to decide.
class ITagged : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr QUuid iid = uuid("{0FA719A5-591D-444D-BE7B-F79BAA809C35}");
    virtual QString tag() const = 0;
};

// Counts destructor runs across the whole file; a test that reads it must set it to 0 first.
int destroyed = 0;

class Counter final : public DispatchObject<Counter, ICounter, ITagged> {
public:
    ~Counter() override { ++destroyed; }
    int value() const override { return value_; }
    QString tag() const override { return QStringLiteral("counter"); }

    static const DispatchTable<Counter>& dispatchTable() {
        // Ids and names here are what the tests call. Doubled and Item have no setter, so a put to
        // Doubled finds no member. The two numbers after a method's name are its least and
        // greatest argument counts.
        static const auto t =
            DispatchTable<Counter>()
                .property(
                    1, "Value", 0, [](Counter& c, QVariantList&) { return QVariant(c.value_); },
                    [](Counter& c, QVariantList&, const QVariant& v) { c.value_ = variantToInt(v); })
                .property(2, "Doubled", 0, [](Counter& c, QVariantList&) { return QVariant(2 * c.value_); })
                .method(3, "Add", 1, 2,
                        [](Counter& c, QVariantList& a) {
                            // Reading argument 0 unchecked relies on the bounds 1 and 2 being
                            // enforced before the call. The second argument is optional and counts
                            // as 0 when left out.
                            c.value_ += argInt(a, 0) + (a.size() > 1 ? argInt(a, 1) : 0);
                            return QVariant(c.value_);
                        })
                .method(4, "Swap", 2, 2,
                        [](Counter&, QVariantList& a) {
                            // Changes the caller's list in place, which is how callRef gets its
                            // arguments back.
                            std::swap(a[0], a[1]);
                            return QVariant();
                        })
                .method(5, "Refuse", 0, 0,
                        [](Counter&, QVariantList&) -> QVariant { throw Error(hr::AccessDenied, "нельзя"); })
                .method(6, "Crash", 0, 0,
                        [](Counter&, QVariantList&) -> QVariant { throw std::runtime_error("сломалось"); })
                .property(7, "Item", 1,
                          [](Counter& c, QVariantList& a) { return QVariant(c.value_ + argInt(a, 0)); });
        return t;
    }

private:
    int value_ = 0;
};

TEST(AutomationObjects, LiveWhileReferencedAndCountedInTheirModule) {
    destroyed = 0;
    // Other live objects may be counted too, so the test compares with the count at its start
    // rather than with 0.
    const long before = moduleObjectCount();
    {
        Ptr<ICounter> a = make<Counter>()->as<ICounter>();
        EXPECT_EQ(moduleObjectCount(), before + 1);
        Ptr<ITagged> b = a.query<ITagged>();
        // Gives up the first reference while b still holds the object through its other interface:
        // both pointers must share one count.
        a.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(b->tag(), "counter");
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(moduleObjectCount(), before);
}

TEST(AutomationObjects, QueryInterfaceByIdWithBasesAndIdentity) {
    const Ptr<Counter> c = make<Counter>();
    const Ptr<ICounter> counter = c->as<ICounter>();
    EXPECT_TRUE(counter.query<ITagged>());
    EXPECT_TRUE(counter.query<IDispatch>());
    // one object, one identity, whichever interface asks
    EXPECT_EQ(counter.query<IUnknown>().get(), c->as<ITagged>().query<IUnknown>().get());
    EXPECT_TRUE(counter.sameObject(c->as<ITagged>()));
    // A second Counter with equal content is still another object.
    EXPECT_FALSE(counter.sameObject(make<Counter>()->as<ICounter>()));

    // Starts as a non-null value, so the null check after the failed query proves that the call
    // cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(counter->queryInterface(uuid("{448ACDB6-F510-4305-B37D-8A36B70816CA}"), &out), hr::NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(counter->queryInterface(ICounter::iid, nullptr), hr::InvalidPointer);
}

TEST(AutomationDispatch, MembersByIdAndNameWithTheirCodes) {
    struct Case {
        const char* what;
        qint32 id;
        int kind;
        QVariantList args;
        HResult code;
        QVariant result;
    };
    // The rows run in order on one object and build on each other: the put of "40" gives 40,
    // adding 1 gives 41, adding 1 and "2" gives 44, and Item 6 reads 44 + 6 = 50. The failing rows
    // come last.
    const Case cases[] = {
        {"put", 1, invoke::PropertyPut, {"40"}, hr::Ok, {}},
        {"get", 1, invoke::PropertyGet, {}, hr::Ok, 40},
        {"method called as get", 3, invoke::PropertyGet, {1}, hr::Ok, 41},
        {"optional argument", 3, invoke::Method, {1, "2"}, hr::Ok, 44},
        {"indexed get", 7, invoke::PropertyGet, {6}, hr::Ok, 50},
        {"read-only put", 2, invoke::PropertyPut, {1}, hr::MemberNotFound, {}},
        {"unknown id", 99, invoke::Method, {}, hr::MemberNotFound, {}},
        {"too many", 3, invoke::Method, {1, 2, 3}, hr::BadParamCount, {}},
        {"too few", 3, invoke::Method, {}, hr::BadParamCount, {}},
        {"not a number", 3, invoke::Method, {"пять"}, hr::TypeMismatch, {}},
        {"object where a number goes", 3, invoke::Method, {toVariant(DispatchPtr())}, hr::TypeMismatch, {}},
        {"own code", 5, invoke::Method, {}, hr::AccessDenied, {}},
        {"other exception", 6, invoke::Method, {}, hr::Exception, {}},
    };
    const Ptr<IDispatch> d = make<Counter>()->as<ICounter>().query<IDispatch>();
    // Copied because the cases are const while a member may change its arguments in place, as Swap
    // does.
    for (Case c : cases) {
        QVariant result;
        ErrorInfo error;
        EXPECT_EQ(d->invoke(c.id, c.kind, c.args, &result, &error), c.code) << c.what;
        if (c.code == hr::Ok)
            EXPECT_EQ(result, c.result) << c.what;
        else
            EXPECT_FALSE(error.message.isEmpty()) << c.what;
    }

    qint32 id = 0;
    EXPECT_EQ(d->getIdOfName("dOuBlEd", &id), hr::Ok);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(d->getIdOfName("Tripled", &id), hr::UnknownName);
    // id still held 2 from the lookup before, so this shows that a failed lookup resets it.
    EXPECT_EQ(id, DispIdUnknown);
}

TEST(AutomationDispatch, LateBoundCallsThrowWithTheCalleesText) {
    const Dispatch d(make<Counter>()->as<ICounter>());
    d.put("Value", 5);
    EXPECT_EQ(d.get("doubled").toInt(), 10);
    QVariantList swap{"a", 2};
    // Unlike call, callRef lets the caller see what the member did to the arguments.
    d.callRef("Swap", swap);
    EXPECT_EQ(swap, (QVariantList{2, "a"}));
    try {
        d.call("Crash");
        FAIL() << "no error";
    } catch (const Error& e) {
        // A foreign C++ exception is reported under the general code with its what() text, while
        // an Error thrown by the member keeps its own code, as the next block checks.
        EXPECT_EQ(e.code(), hr::Exception);
        EXPECT_EQ(e.message(), "сломалось");
    }
    try {
        d.call("Refuse");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::AccessDenied);
        EXPECT_EQ(e.message(), "нельзя");
    }
    EXPECT_THROW(d.call("Missing"), Error);
    // A wrapper without an object throws instead of following a null pointer.
    EXPECT_THROW(Dispatch().get(1), Error);
}

TEST(AutomationDispatch, VariantConversionsOfAutomationClients) {
    EXPECT_EQ(variantToInt(QString(" 12 ")), 12);
    // Automation's true has all bits set, which is -1 as a signed integer; "-1" below is accepted
    // as true for the same reason.
    EXPECT_EQ(variantToInt(true), -1);
    // Rounds rather than cuts off. A double outside the 32-bit range, such as 5e10 against a
    // maximum of 2147483647, throws, and so does text with a fraction.
    EXPECT_EQ(variantToInt(2.6), 3);
    EXPECT_THROW(variantToInt(5e10), Error);
    EXPECT_THROW(variantToInt(QString("12.5")), Error);
    // Text may have a comma as its decimal separator.
    EXPECT_DOUBLE_EQ(variantToDouble(QString("12,5")), 12.5);
    EXPECT_TRUE(variantToBool(QString("TRUE")));
    EXPECT_TRUE(variantToBool(QString("-1")));
    EXPECT_FALSE(variantToBool(0));
    EXPECT_THROW(variantToBool(QString("да")), Error);
    // Booleans become the English word and numbers get a point; an empty variant becomes empty
    // text, not an error.
    EXPECT_EQ(variantToString(true), "True");
    EXPECT_EQ(variantToString(0.1), "0.1");
    EXPECT_EQ(variantToString(QVariant()), "");
}

} // namespace
