#pragma once

// The seeded catalogue opened in an object space, a connection double, and a response that records
// every error set on it: what the request frame's tests share.
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/automation/Unknown.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace automationtest {

class TestClient : public IComRequestClient {
public:
    qint64 CallerWindow() const override { return window; }
    void SetCallerWindow(qint64 value) override { window = value; }
    qint64 window = 4242;
    TAPIElements* APIElements() const override { return nullptr; }
};

// A response of the library that records the errors set on it, in order.
class RecordingResponse : public automation::Object<RecordingResponse, trelmo::IBOResponse> {
public:
    std::vector<std::pair<int, QString>> errors;
    automation::Ptr<trelmo::IBOResponse> inner = trelmo::newResponse();

    automation::HResult getIdOfName(const QString&, qint32*) override {
        return automation::hr::NotImplemented;
    }
    automation::HResult invoke(qint32, int, QVariantList&, QVariant*, automation::ErrorInfo*) override {
        return automation::hr::NotImplemented;
    }
    void clear() override { inner->clear(); }
    int count() const override { return inner->count(); }
    automation::Ptr<trelmo::IBOObject> object(int index) override { return inner->object(index); }
    automation::Ptr<trelmo::IBOAttributeCollection> attributes() override { return inner->attributes(); }
    void setError(qint32 code, const QString& message) override {
        errors.emplace_back(code, message);
        inner->setError(code, message);
    }
    automation::Ptr<trelmo::IBOObjectCollection> objects() override { return inner->objects(); }
    automation::Ptr<trelmo::IBOObject> addObject(const QString& c, const QString& o,
                                                 const QString& d) override {
        return inner->addObject(c, o, d);
    }
    QString xml() const override { return inner->xml(); }
};

// The error the response holds: (code, message); (0, "") without one.
inline std::pair<int, QString> ErrorOf(const automation::Ptr<trelmo::IBOResponse>& response) {
    const auto attrs = response->attributes();
    const auto code = attrs->find(QStringLiteral("errorcode"));
    const auto message = attrs->find(QStringLiteral("errormessage"));
    return {code ? code->value().toInt() : 0, message ? message->value() : QString()};
}

// The response's XML text laid out one element a line, indented, for golden comparisons.
inline QString Indented(const QString& xml) {
    QString out;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isWhitespace() || reader.isStartDocument() || reader.isEndDocument())
            continue;
        writer.writeCurrentToken(reader);
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out.trimmed();
}

// The seeded catalogue, extended by the suite before it is saved and opened again, so what the tests
// read comes from the store. One catalogue serves a whole suite: making it costs seconds, and the
// tests only read it.
class CatalogueSpace : public ::testing::Test {
protected:
    struct Shared {
        testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
        TTestDialogService dialogs;
        TObjectSpace space;
    };
    static std::unique_ptr<Shared>& shared() {
        static std::unique_ptr<Shared> s;
        return s;
    }
    static void OpenSpace(void (*extend)() = nullptr) {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        shared() = std::make_unique<Shared>();
        Shared& s = *shared();
        s.space.SetConnectionStringSource([&s] { return s.file.connectionString(); });
        ASSERT_TRUE(s.space.ConnectDatabase());
        if (extend)
            extend();
        s.space.SystemPersistence()->save();
        ASSERT_TRUE(s.space.Reconnect());
    }
    static void SetUpTestSuite() { OpenSpace(); }
    static void TearDownTestSuite() { shared().reset(); }

    static TObjectSpace& Space() { return shared()->space; }
    template <class T> static T* make() {
        return static_cast<T*>(Space().GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    template <class T, class P> static T* findIf(P pred) {
        const osys::ClassInfo* cls = Space().GetSystem()->model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : Space().SystemPersistence()->loadExtent(cls))
            if (auto* t = dynamic_cast<T*>(o); t && pred(t))
                return t;
        return nullptr;
    }
    // The stored object of a named class by its name.
    template <class T> static T* find(const QString& name) {
        return findIf<T>([&](T* t) { return t->GetName() == name; });
    }
    static const osys::ClassInfo* classOf(const char* name) {
        return Space().GetSystem()->model().findClass(QString::fromUtf8(name));
    }

    TObjectSpace& space = Space();
    TestClient client;
};

} // namespace automationtest
