#pragma once

// The automation requests as a client runs them: the program's evaluator over a seeded catalogue
// (SQLite, or the Firebird test server with VD_REQUESTS_ENGINE=firebird), a connection double that
// records the caller windows the topics store, and the checks every writing request shares: what
// reached the database (a digest of every table), the session's dirty objects and the statements run.
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/automation/CatalogueDigest.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace requeststest {

inline QString Q(const char* s) {
    return QString::fromUtf8(s);
}

class RecordingClient : public IComRequestClient {
public:
    qint64 CallerWindow() const override { return window; }
    void SetCallerWindow(qint64 value) override {
        window = value;
        stored.push_back(value);
    }
    TAPIElements* APIElements() const override { return nullptr; }
    QWidget* CatalogueWindow() override { return catalogueWindow; }

    qint64 window = 0;
    QWidget* catalogueWindow = nullptr;
    std::vector<qint64> stored;
};

// One request attribute, with child attributes where a topic reads a list.
struct Attr {
    QString name, value;
    std::vector<std::pair<QString, QString>> children = {};
};

// The reply objects as an indented outline, one "class: caption" line each, children below their
// parent; with attributes, each object's attributes follow it as "  name=value".
inline void OutlineOf(const automation::Ptr<trelmo::IBOObjectCollection>& objects, int depth, bool attributes,
                      QStringList& lines) {
    for (int i = 0; i < objects->count(); ++i) {
        const auto o = objects->item(i);
        const QString indent(depth * 2, QLatin1Char(' '));
        lines << indent + o->classId() + QStringLiteral(": ") + o->displayName();
        if (attributes)
            for (int a = 0; a < o->attributes()->count(); ++a)
                lines << indent + QStringLiteral("  ") + o->attributes()->item(a)->name() + QLatin1Char('=') +
                             o->attributes()->item(a)->value();
        OutlineOf(o->objects(), depth + 1, attributes, lines);
    }
}

struct Reply {
    int code = 0;
    QString message;
    automation::Ptr<trelmo::IBOResponse> response;
    QString attribute(const QString& name) const {
        const auto a = response->attributes()->find(name);
        return a ? a->value() : QString();
    }
    bool has(const QString& name) const { return response->attributes()->exists(name); }
    QStringList outline(bool attributes = false) const {
        QStringList lines;
        OutlineOf(response->objects(), 0, attributes, lines);
        return lines;
    }
};

// One request run by the evaluator as a client's call runs it: the topic and attributes set, the reply
// with its error read back.
inline Reply RunRequest(TComRequestEvaluator& e, const QString& topic, const std::vector<Attr>& attributes) {
    e.Request()->setTopic(topic);
    e.Request()->attributes()->clear();
    for (const Attr& a : attributes) {
        const auto added = e.Request()->attributes()->add(a.name, a.value);
        for (const auto& [name, value] : a.children)
            added->attributes()->add(name, value);
    }
    e.Evaluate();
    Reply r;
    r.response = e.Response();
    if (auto code = r.response->attributes()->find(QStringLiteral("errorcode")))
        r.code = code->value().toInt();
    if (auto message = r.response->attributes()->find(QStringLiteral("errormessage")))
        r.message = message->value();
    return r;
}

class Requests : public ::testing::Test {
protected:
    struct Shared {
        std::unique_ptr<testsupport::CatalogueFile> file;
        QString connection;
        // Before the space: the space's closing statements still reach the observer.
        QStringList statements;
        TTestDialogService dialogs;
        TObjectSpace space;
        RecordingClient client;
        std::unique_ptr<TComRequestEvaluator> evaluator;
    };
    static std::unique_ptr<Shared>& shared() {
        static std::unique_ptr<Shared> s;
        return s;
    }
    static bool firebird() { return qgetenv("VD_REQUESTS_ENGINE") == "firebird"; }

    // The seeded catalogue; extend adds the suite's content, which is saved before the tests run.
    static void OpenCatalogue(const QString& name, const std::function<void(TObjectSpace&)>& extend = {}) {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        RegisterComRequestTopics();
        InstallSortamentExServices();
        if (firebird() && !testsupport::FirebirdServer::available())
            return;
        shared() = std::make_unique<Shared>();
        Shared& s = *shared();
        if (firebird()) {
            s.connection = testsupport::CreateSeededFirebirdCatalogue(name);
        } else {
            s.file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
            s.connection = s.file->connectionString();
        }
        s.space.SetConnectionStringSource([&s] { return s.connection; });
        ASSERT_TRUE(s.space.ConnectDatabase());
        if (extend) {
            extend(s.space);
            testsupport::SaveAsMade(*s.space.SystemPersistence());
        }
        s.space.SystemPersistence()->setStatementObserver([&s](const QString& sql) { s.statements << sql; });
        s.evaluator = std::make_unique<TComRequestEvaluator>(&s.client, &s.space);
    }
    static void TearDownTestSuite() { shared().reset(); }

    void SetUp() override {
        if (!shared())
            GTEST_SKIP() << "no Firebird test server";
        shared()->client.stored.clear();
        shared()->client.window = 0;
    }

    static TObjectSpace& Space() { return shared()->space; }
    static osys::ObjectSpace& System() { return *Space().GetSystem(); }
    static RecordingClient& Client() { return shared()->client; }

    static Reply Run(const QString& topic, const std::vector<Attr>& attributes) {
        return RunRequest(*shared()->evaluator, topic, attributes);
    }

    static QByteArray Digest() { return automationtest::CatalogueDigest(Space().Connection()); }
    static size_t DirtyCount() { return automationtest::DirtyObjectCount(System()); }
    // The statements that wrote since the last call.
    static QStringList TakeWrites() {
        QStringList writes;
        for (const QString& sql : shared()->statements) {
            const QString head = sql.trimmed().left(6).toUpper();
            if (head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") ||
                head == QLatin1String("DELETE"))
                writes << sql;
        }
        shared()->statements.clear();
        return writes;
    }

    // The request answers the code (and the message when given) and leaves the catalogue and the
    // session as they were: nothing written, nothing dirty, no block open.
    static Reply ExpectRefused(const QString& topic, const std::vector<Attr>& attributes, int code,
                               const QString& message, const std::string& label) {
        return ExpectRefusedCall([&] { return Run(topic, attributes); }, code, message, label);
    }
    // The same checks around any call that answers through a response.
    static Reply ExpectRefusedCall(const std::function<Reply()>& call, int code, const QString& message,
                                   const std::string& label) {
        const QByteArray before = Digest();
        const size_t dirty = DirtyCount();
        TakeWrites();
        const Reply r = call();
        EXPECT_EQ(r.code, code) << label << ": " << r.message.toStdString();
        if (!message.isEmpty()) {
            EXPECT_EQ(r.message.toStdString(), message.toStdString()) << label;
        }
        EXPECT_TRUE(TakeWrites().isEmpty()) << label;
        EXPECT_EQ(Digest(), before) << label;
        EXPECT_EQ(DirtyCount(), dirty) << label;
        EXPECT_EQ(Space().UndoManager()->Level(), 0) << label;
        return r;
    }

    template <class T> static T* make() {
        return static_cast<T*>(System().create(QString::fromUtf8(T::ClassName)));
    }
    template <class T> static T* Find(const QString& name) {
        const osys::ClassInfo* cls = System().model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : Space().SystemPersistence()->loadExtent(cls))
            if (auto* t = dynamic_cast<T*>(o); t && !o->isDeleted() && t->GetName() == name)
                return t;
        return nullptr;
    }
    // The first sortament instance whose name starts so; none without one.
    static TSortamentEx* InstanceStartingWith(const QString& prefix) {
        for (osys::Object* o : System().extent(System().model().findClass(QStringLiteral("SortamentEx"))))
            if (auto* i = dynamic_cast<TSortamentEx*>(o);
                i && !o->isDeleted() && i->GetName().startsWith(prefix))
                return i;
        return nullptr;
    }
    template <class T> static T* ByID(const QString& objectId) {
        const osys::ClassInfo* cls = System().model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : Space().SystemPersistence()->loadExtent(cls))
            if (auto* t = dynamic_cast<T*>(o); t && !o->isDeleted() && t->GetObjectID() == objectId)
                return t;
        return nullptr;
    }
};

} // namespace requeststest
