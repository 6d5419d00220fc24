/*
 * Uses a test provider the way a late-bound client would, calling methods by name or by numeric id
 * through IDispatch. A call fills the provider's request, executes it and then fetches the
 * response; typed interfaces serve only to inspect the outcome. The tests also cover arguments
 * that are written back and the way failures are reported.
 */
#include "platform/trelmo/Provider.h"
#include "testsupport/automation/TestProvider.h"

#include <gtest/gtest.h>

using namespace automation;
using namespace trelmo;
namespace pid = dispid::provider;

namespace {

// Builds a new provider on each call, so the tests do not share one.
Dispatch provider() {
    return Dispatch(fixtures::createTestProvider().query<IDispatch>());
}

TEST(ProviderLateBinding, GetRequestFillExecuteGetResponse) {
    const Dispatch p = provider();
    const Dispatch request = p.callObject("GetRequest");
    // Name and id must lead to the very same object, otherwise a request filled through one would
    // not be the one executed.
    EXPECT_TRUE(request.ptr().sameObject(p.callObject(pid::GetRequest).ptr()));
    request.put(dispid::request::Topic, "Echo");
    request.getObject(dispid::request::Attributes).call(dispid::attributes::Add, {"Name", "Болт"});
    p.call("execute");
    const Ptr<IBOResponse> response = p.callObject(pid::GetResponse).as<IBOResponse>();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->attributes()->find("Name")->value(), "Болт");
    EXPECT_EQ(response->object(0)->objectId(), "Echo");
    EXPECT_EQ(request.as<IBORequest>()->attributes()->count(), 0); // the request is emptied after executing
}

TEST(ProviderLateBinding, ByReferenceArgumentsComeBack) {
    const Dispatch p = provider();
    // callRef writes results back into this list, so it has to be a named variable that is read
    // again afterwards.
    QVariantList select{true, "PART:1", 0};
    EXPECT_EQ(p.callRef(pid::Select, select), QVariant(true));
    EXPECT_EQ(select[1].toString(), "Selected:PART:1");

    // The empty variants are slots for the output: "Material:42" comes back split into "Material"
    // and "42".
    QVariantList info{"Material:42", QVariant(), QVariant()};
    p.callRef("GetObjectInfoEx", info);
    EXPECT_EQ(info[1].toString(), "Material");
    EXPECT_EQ(info[2].toString(), "42");

    const Dispatch call = p.callObject(pid::NewCall);
    call.getObject(dispid::call::Request).put(dispid::request::Topic, "Error");
    QVariantList exec{toVariant(call.ptr()), QVariant(), QVariant()};
    p.callRef(pid::ExecuteCall, exec);
    EXPECT_EQ(exec[1].toInt(), 7);
    EXPECT_EQ(exec[2].toString(), "Ошибка по запросу");
    // The error travels in the two output slots and is not also stored in the response.
    EXPECT_FALSE(call.as<IBOCall>()->response()->attributes()->exists("errorcode"));
}

TEST(ProviderLateBinding, FailuresKeepTheirText) {
    const Dispatch p = provider();
    p.callObject(pid::GetRequest).put(dispid::request::Topic, "Fail");
    try {
        p.call(pid::Execute);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::Exception);
        EXPECT_EQ(e.message(), "Сбой по запросу");
    }
    QVariant result;
    ErrorInfo error;
    QVariantList one{1};
    // Calling invoke directly gives the error code as a return value, where the wrapper above
    // throws.
    EXPECT_EQ(p.ptr()->invoke(pid::GetClientID, invoke::Method, one, &result, &error), hr::BadParamCount);
    // The argument count is right this time, so the refusal is about the type of the first one.
    QVariantList notACall{"text", QVariant(), QVariant()};
    EXPECT_EQ(p.ptr()->invoke(pid::ExecuteCall, invoke::Method, notACall, &result, &error), hr::TypeMismatch);
    qint32 id = 0;
    EXPECT_EQ(p.ptr()->getIdOfName("NoSuchMethod", &id), hr::UnknownName);
}

} // namespace
