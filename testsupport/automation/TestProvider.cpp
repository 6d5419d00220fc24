/*
 * Implements an automation provider with simple, predictable answers, so that tests can check what
 * passes through the interface in both directions. Calls come in by dispatch id through invoke()
 * or directly on the interface methods. Execute() works on the provider's own request and
 * response, ExecuteCall() on those of a call object, and both leave the answer to run(), which
 * chooses it by topic. A pointer shared by all providers lets one request end the event loop
 * another is waiting in.
 */
#include "testsupport/automation/TestProvider.h"

#include <QEventLoop>
#include <QPointer>
#include <stdexcept>

namespace automation::fixtures {

namespace {

using namespace trelmo;

// Counted over the whole process and never reset; the new count also becomes the client id, so the
// first provider gets 1.
int providersCreated = 0;
// Becomes null by itself when the loop is destroyed at the end of its "Dialog" request.
QPointer<QEventLoop> runningDialog;

// Calls itself for nested attributes, so the whole tree below each one is copied with its names
// and values.
void copyAttributes(const Ptr<IBOAttributeCollection>& from, const Ptr<IBOAttributeCollection>& to) {
    for (int i = 0; i < from->count(); ++i) {
        const Ptr<IBOAttribute> a = from->item(i);
        const Ptr<IBOAttribute> copy = to->add(a->name(), a->value());
        if (a->attributes()->count() > 0)
            copyAttributes(a->attributes(), copy->attributes());
    }
}

// Only adds to the response; the callers clear it before and empty the request afterwards. A topic
// can fail in two ways: by an error set in the response, or by an exception that the callers turn
// into a failing result.
void run(const Ptr<IBORequest>& request, const Ptr<IBOResponse>& response) {
    const QString topic = request->topic();
    if (topic == QLatin1String("Echo")) {
        copyAttributes(request->attributes(), response->attributes());
        response->addObject("Echo", topic, QStringLiteral("Эхо"));
    } else if (topic == QLatin1String("Deep")) {
        const Ptr<IBOAttribute> depthAttr = request->attribute("Depth");
        const int depth = depthAttr ? depthAttr->asInteger() : 0;
        // The first level is added whatever the depth: a missing Depth, 0 and 1 all give one
        // level, while 3 gives level 1 holding 2 holding 3.
        Ptr<IBOAttribute> a = response->attributes()->add("level", "1");
        Ptr<IBOObject> o = response->addObject("Level", "1", "1");
        for (int level = 2; level <= depth; ++level) {
            // Moving on to the element just added is what nests the levels instead of lining them
            // up side by side.
            a = a->attributes()->add("level", QString::number(level));
            o = o->objects()->add("Level", QString::number(level), QString::number(level));
        }
    } else if (topic == QLatin1String("Dialog")) {
        QEventLoop loop;
        runningDialog = &loop;
        // Blocks this request but keeps handling events, so a "CloseDialog" request can arrive
        // meanwhile; the answer is filled in only after the loop has quit.
        loop.exec();
        response->attributes()->add("closed", "True");
    } else if (topic == QLatin1String("CloseDialog")) {
        const bool ran = !runningDialog.isNull();
        if (ran)
            runningDialog->quit();
        response->attributes()->add("closed", ran ? "True" : "False");
    } else if (topic == QLatin1String("Error")) {
        response->setError(7, QStringLiteral("Ошибка по запросу"));
    } else if (topic == QLatin1String("Fail")) {
        throw std::runtime_error("Сбой по запросу");
    } else {
        response->setError(1, QStringLiteral("Неизвестный запрос: %1").arg(topic));
    }
}

class TestProvider final : public Object<TestProvider, ITrelmoProvider> {
public:
    TestProvider() : clientId_(++providersCreated) {}

    HResult getIdOfName(const QString& name, qint32* dispId) override {
        return providerIdOfName(name, dispId);
    }
    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result, ErrorInfo* error) override {
        return invokeProvider(*this, dispId, kind, args, result, error);
    }

    HResult GetRequest(Ptr<IBORequest>& request) override {
        request = request_;
        return hr::Ok;
    }
    HResult Noop() override { return hr::Ok; }
    HResult GetSourceID(QString& sourceId) override {
        sourceId = QStringLiteral("AutomationTest");
        return hr::Ok;
    }
    // The response is cleared first so that nothing of the previous answer remains. The request's
    // attributes and objects are emptied only on success; after an exception they are still there.
    HResult Execute() override {
        try {
            response_->clear();
            run(request_, response_);
            request_->attributes()->clear();
            request_->objects()->clear();
            return hr::Ok;
        } catch (...) {
            // Turns the exception into a result code, so that none leaves through the interface.
            return failFromException();
        }
    }
    HResult GetResponse(Ptr<IBOResponse>& response) override {
        response = response_;
        return hr::Ok;
    }
    // Puts every argument into the object, where a test can read it back: location 5 becomes the
    // object id and the display name "Объект 5".
    HResult GetObject(const QString& classId, const QString& location, qint32 options,
                      Ptr<IBOObject>& object) override {
        object = newObject();
        object->setClassId(classId);
        object->setObjectId(location);
        object->setDisplayName(QStringLiteral("Объект %1").arg(location));
        object->attribute("Options")->setAsInteger(options);
        return hr::Ok;
    }
    HResult GetProperties(const QString&, const QString&, Ptr<IBOObjectCollection>& objects) override {
        objects = newObjectCollection();
        return hr::Ok;
    }
    // The location goes both ways, "A:1" coming back as "Selected:A:1", and the result repeats the
    // modal flag.
    HResult Select(bool modal, QString& location, qint32, bool& result) override {
        location = QStringLiteral("Selected:") + location;
        result = modal;
        return hr::Ok;
    }
    // Splits at the first colon only: "Doc:12:3" gives class "Doc" and id "12:3". Without a colon
    // the whole text is the class and the id is empty.
    HResult GetObjectInfo(const QString& location, QString& classId, QString& objectId) override {
        classId = location.section(':', 0, 0);
        objectId = location.section(':', 1);
        return hr::Ok;
    }
    HResult SetClientName(const QString& name) override {
        name_ = name;
        return hr::Ok;
    }
    HResult ResetClientName() override {
        name_.clear();
        return hr::Ok;
    }
    HResult GetClientID(qint32& clientId) override {
        clientId = clientId_;
        return hr::Ok;
    }
    HResult GetStatus(qint32& status) override {
        status = 0;
        return hr::Ok;
    }
    HResult NewCall(Ptr<IBOCall>& call) override {
        call = newCall();
        return hr::Ok;
    }
    HResult ExecuteCall(IBOCall* call, qint32& errorCode, QString& errorMessage) override {
        // Set before the null check, so the caller finds defined values even when the call fails.
        errorCode = 0;
        errorMessage.clear();
        if (!call)
            return fail(hr::InvalidPointer);
        try {
            const Ptr<IBOResponse> response = call->response();
            response->clear();
            run(call->request(), response);
            const Ptr<IBOAttributeCollection> attrs = response->attributes();
            // An error found among the attributes moves to the output parameters and is taken out
            // of the response. The method still returns Ok then; a failing result is kept for a
            // null call and for exceptions.
            if (const Ptr<IBOAttribute> code = attrs->find("errorcode")) {
                errorCode = code->asInteger();
                attrs->remove("errorcode");
            }
            if (const Ptr<IBOAttribute> message = attrs->find("errormessage")) {
                errorMessage = message->value();
                attrs->remove("errormessage");
            }
            call->request()->attributes()->clear();
            call->request()->objects()->clear();
            return hr::Ok;
        } catch (...) {
            return failFromException();
        }
    }
    HResult SelectText(bool, qint32, const QString& location, QString& newLocation, bool& result) override {
        newLocation = location + QStringLiteral("!");
        result = true;
        return hr::Ok;
    }
    HResult GetObjectInfoEx(const QString& location, QString& classId, QString& objectId) override {
        return GetObjectInfo(location, classId, objectId);
    }
    HResult GetObjectEx(const QString& classId, const QString& location, qint32 options,
                        Ptr<IBOObject>& object) override {
        return GetObject(classId, location, options, object);
    }
    HResult GetPropertiesEx(const QString& classId, const QString& objectId,
                            Ptr<IBOObjectCollection>& objects) override {
        return GetProperties(classId, objectId, objects);
    }

private:
    const int clientId_;
    QString name_;
    // Request and response live as long as the provider, so the one a caller gets from
    // GetRequest() is the one Execute() reads.
    const Ptr<IBORequest> request_ = newRequest();
    const Ptr<IBOResponse> response_ = newResponse();
};

} // namespace

Ptr<IUnknown> createTestProvider() {
    const Ptr<TestProvider> p = make<TestProvider>();
    return Ptr<IUnknown>(static_cast<ITrelmoProvider*>(p.get()));
}

int testProvidersCreated() {
    return providersCreated;
}

} // namespace automation::fixtures
