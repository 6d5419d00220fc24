/*
 * Checks that requests, responses, calls and their parts survive conversion to CBOR and back.
 * Objects are loaded through ISerializable or passed through the wire codec, then serialized
 * again, and equal bytes stand for equal content at every depth. The remaining tests cover the
 * nesting limit and input that must be refused without altering the target.
 */
#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/trelmo/Trelmo.h"

#include <QCborArray>
#include <QCborMap>
#include <gtest/gtest.h>

using namespace automation;
using namespace trelmo;

namespace {

// The object must support ISerializable, because the result of the query is used at once.
QByteArray bytesOf(const Ptr<IDispatch>& d) {
    return d.query<ISerializable>()->toCbor();
}

// Gathers the awkward cases in one tree: empty names and values, Cyrillic text, characters special
// to XML, attributes on attributes and objects inside objects.
Ptr<IBOResponse> sampleResponse() {
    const Ptr<IBOResponse> r = newResponse();
    r->setError(0, "");
    const Ptr<IBOAttribute> a = r->attributes()->add("Сортамент", "Лист 2×1000");
    a->attributes()->add("", "");
    // List mode is set on an inner collection and unit mode on the outer one, so each flag has to
    // be stored with its own collection.
    a->attributes()->setListMode(true);
    r->attributes()->setUnitMode(true);
    const Ptr<IBOObject> o = r->addObject("Material", "M&1", "Сталь <20>");
    o->attributes()->add("Density", "7.85")->attributes()->add("Unit", "г/см3");
    o->objects()->add("Doc", "D1", "ГОСТ 1050")->attributes()->add("Year", "1988");
    r->addObject("", "", "");
    return r;
}

// Builds an attribute chain and an object chain `depth` levels deep.
Ptr<IBOResponse> deepResponse(int depth) {
    const Ptr<IBOResponse> r = newResponse();
    Ptr<IBOAttribute> a = r->attributes()->add("level", "1");
    Ptr<IBOObject> o = r->addObject("L", "1", "1");
    // Level 1 already exists, so the loop starts at 2; a depth of 3 adds levels 2 and 3. Each pass
    // moves a and o down to the new child, which makes chains rather than siblings.
    for (int i = 2; i <= depth; ++i) {
        a = a->attributes()->add("level", QString::number(i));
        o = o->objects()->add("L", QString::number(i), {});
    }
    return r;
}

// Counts the given attribute itself, so one without children gives 1. Following just the first
// child is enough for a chain.
int attributeDepth(Ptr<IBOAttribute> a) {
    int depth = 1;
    while (a->attributes()->count() > 0) {
        a = a->attributes()->item(0);
        ++depth;
    }
    return depth;
}

TEST(TrelmoCbor, EveryKindRoundTrips) {
    const Ptr<IBOResponse> r = sampleResponse();
    const Ptr<IBOResponse> copy = newResponse();
    // Loading must replace this earlier object; if it were kept, the XML and the bytes would
    // differ.
    copy->addObject("old", "old", "old");
    ASSERT_EQ(copy.query<ISerializable>()->fromCbor(bytesOf(r), nullptr), hr::Ok);
    EXPECT_EQ(copy->xml(), r->xml());
    EXPECT_TRUE(copy->attributes()->unitMode());
    EXPECT_TRUE(copy->attributes()->find("Сортамент")->attributes()->listMode());
    EXPECT_EQ(bytesOf(copy), bytesOf(r));

    const Ptr<IBORequest> q = newRequest();
    q->setTopic("GetMethod");
    q->attributes()->add("Location", "PART:[1][2]");
    q->objects()->add("KeyArguments", "", "")->attributes()->add("complexattr", "a$#$1b$#$2");
    const Ptr<IBORequest> q2 = newRequest();
    ASSERT_EQ(q2.query<ISerializable>()->fromCbor(bytesOf(q), nullptr), hr::Ok);
    EXPECT_EQ(q2->topic(), "GetMethod");
    EXPECT_EQ(q2->objects()->item(0)->attributes()->item(0)->value(), "a$#$1b$#$2");
    EXPECT_EQ(bytesOf(q2), bytesOf(q));
}

// Every value that travels by value comes out of the wire codec as a new object of its own class.
TEST(TrelmoCbor, ObjectsOfEveryClassTravelByValue) {
    const Ptr<IBOCall> call = newCall();
    call->request()->setTopic("Echo");
    call->response()->addObject("C", "O", "D");
    // Wrapping each value in Dispatch brings the different interfaces to one pointer type for the
    // array.
    const DispatchPtr values[] = {
        Dispatch(newRequest()).ptr(),
        Dispatch(sampleResponse()).ptr(),
        Dispatch(call).ptr(),
        Dispatch(newObject()).ptr(),
        Dispatch(newAttributeCollection()).ptr(),
        Dispatch(newObjectCollection()).ptr(),
        Dispatch(newAttributeCollection()->add("n", "v")).ptr(),
    };
    for (const DispatchPtr& v : values) {
        const QVariant back = wire::decode(wire::encode(toVariant(v)));
        const DispatchPtr d = dispatchOf(back);
        ASSERT_TRUE(d);
        // A different address proves that the equal bytes below come from a copy and not from the
        // same object.
        EXPECT_NE(d.get(), v.get());
        EXPECT_EQ(bytesOf(d), bytesOf(v));
        EXPECT_EQ(d.query<ISerializable>()->cborClassId(), v.query<ISerializable>()->cborClassId());
    }
}

TEST(TrelmoCbor, ACallKeepsItsRequestAndResponseObjects) {
    const Ptr<IBOCall> source = newCall();
    source->request()->setTopic("Echo");
    source->response()->setError(4, "плохо");
    const Ptr<IBOCall> target = newCall();
    // Both pointers are taken before loading. The call has to fill these objects in place, so that
    // callers already holding them see the new content.
    const Ptr<IBORequest> request = target->request();
    const Ptr<IBOResponse> response = target->response();
    ASSERT_EQ(target.query<ISerializable>()->fromCbor(bytesOf(source), nullptr), hr::Ok);
    EXPECT_EQ(request->topic(), "Echo");
    EXPECT_EQ(response->attributes()->find("errormessage")->value(), "плохо");
    EXPECT_TRUE(target->request().sameObject(request));
}

TEST(TrelmoCbor, DeepTreesRoundTripUpToTheLimit) {
    // The limit is inclusive: maxNesting levels load, and one more is refused.
    const Ptr<IBOResponse> deep = deepResponse(maxNesting);
    const Ptr<IBOResponse> copy = newResponse();
    ASSERT_EQ(copy.query<ISerializable>()->fromCbor(bytesOf(deep), nullptr), hr::Ok);
    EXPECT_EQ(attributeDepth(copy->attributes()->item(0)), maxNesting);
    EXPECT_EQ(bytesOf(copy), bytesOf(deep));

    // Gives the target known content, so that a partly applied load would show.
    copy->setError(1, "до");
    ErrorInfo error;
    // Writing has no such limit here: the bytes for the tree that is too deep are produced, and it
    // is the reader that refuses them.
    EXPECT_EQ(copy.query<ISerializable>()->fromCbor(bytesOf(deepResponse(maxNesting + 1)), &error),
              hr::InvalidArgument);
    EXPECT_TRUE(error.message.contains(QString::number(maxNesting)));
    EXPECT_EQ(copy->attributes()->find("errormessage")->value(), "до"); // unchanged
}

TEST(TrelmoCbor, MalformedBytesAreRefusedAndChangeNothing) {
    const QByteArray good = bytesOf(sampleResponse());
    // This value and the next are well-formed CBOR, so their refusal has to come from checking the
    // kind of each entry, not from the parser.
    QByteArray wrongType = QCborValue(QCborMap{{"a", 5}}).toCbor();
    QByteArray wrongName =
        QCborValue(QCborMap{{"a", QCborMap{{"i", QCborArray{QCborMap{{"n", 1}}}}}}}).toCbor();
    // The rest are truncated data, invalid bytes, empty input, a bare number, and a good document
    // followed by a further value, since leftover bytes count as an error too.
    const QByteArray cases[] = {
        good.left(good.size() / 2),
        QByteArray("\xff\xff\x00", 3),
        QByteArray(),
        QCborValue(42).toCbor(),
        wrongType,
        wrongName,
        good + QCborValue(1).toCbor(),
    };
    const Ptr<IBOResponse> target = newResponse();
    target->attributes()->add("keep", "me");
    // One snapshot serves all cases because the target is never reset; damage done by any case
    // shows up right after it.
    const QByteArray before = bytesOf(target);
    for (const QByteArray& bad : cases) {
        // A new object per case keeps an earlier message from satisfying the check below.
        ErrorInfo error;
        EXPECT_EQ(target.query<ISerializable>()->fromCbor(bad, &error), hr::InvalidArgument)
            << bad.toHex().constData();
        EXPECT_FALSE(error.message.isEmpty());
        EXPECT_EQ(bytesOf(target), before);
    }
    // unknown keys are skipped (a newer writer may add some)
    const QByteArray extra = QCborValue(QCborMap{{"zz", QCborArray{1, 2}}, {"s", QCborArray{}}}).toCbor();
    EXPECT_EQ(target.query<ISerializable>()->fromCbor(extra, nullptr), hr::Ok);
}

} // namespace
