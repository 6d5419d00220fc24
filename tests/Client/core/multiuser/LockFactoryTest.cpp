// Lock messages for the remote-data service, built on action proxies of the catalogue model.
#include "Client/core/multiuser/LockFactory.h"
#include "Client/model/access/Admin.h"
#include "tests/Client/core/multiuser/CompetitionTestSupport.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Builds lock messages for an action proxy placed inside the inner group of a small material tree
// and compares them with the expected text, line for line. SetUp creates the proxy and two
// materials that all the fixture's tests share. A factory is made through a static maker or filled
// by a Create call, and its message lines are joined with "|", so the order of lines counts too.
// entries() flattens the dependents of a real factory, and entry() writes the expected text in the
// same form, which lets the two be compared directly. The last test needs no catalogue and checks
// how factory makers are registered by class name.
struct LockFactoryTest : ::testing::Test {
    Catalogue c;
    MaterialTree tree{c};
    TMaterialGroup* top = tree.top;
    TMaterialGroup* group = tree.group;
    TActionProxy* proxy = nullptr;
    TMaterial* a = nullptr;
    TMaterial* b = nullptr;

    void SetUp() override {
        proxy = c.named<TActionProxy>(QStringLiteral("Правка материалов"));
        proxy->SetObjectID(QStringLiteral("act:edit"));
        proxy->SetPartOf(group);
        a = c.named<TMaterial>(QStringLiteral("Сталь 10"));
        b = c.named<TMaterial>(QStringLiteral("Сталь 20"));
        c.save();
    }

    // Gives an empty list both when the factory has no dependents and when its dependents have no
    // children. The tests therefore check the pointer separately.
    static QStringList entries(const TCustomRDLockFactory& f) {
        QStringList out;
        if (TExchangeObject* d = f.Dependents())
            for (int i = 0; i < d->Children().Count(); ++i)
                out << d->Children().Items(i)->Lines().join(QLatin1Char('|'));
        return out;
    }
    // The parameters run options first, then lock type, while the text prints lock.type first:
    // entry(group, 32, 1) ends in "lock.type=1|options=32". The object must be a
    // TBusinessClassesRoot, because the cast result is used without a check.
    QString entry(osys::Object* o, int options, int lockType) {
        const QString name = dynamic_cast<TBusinessClassesRoot*>(o)->GetDisplayValue();
        return QStringList{"id=" + QString::number(o->id()), "name=" + name,
                           "lock.type=" + QString::number(lockType), "options=" + QString::number(options)}
            .join(QLatin1Char('|'));
    }
};

TEST_F(LockFactoryTest, ConstructorsOnAnActionProxy) {
    // For a proxy both id and action.id carry its object ID; a plain object gets numbers there
    // instead.
    const QString proxyLines = "name=Правка материалов|id=act:edit|action.id=act:edit";
    const struct {
        const char* what;
        // Run only inside the loop below, so each case gets a fresh factory. The lambdas capture
        // by reference and rely on the fixture objects still being alive.
        std::function<std::unique_ptr<TqorLockFactory>()> make;
        QString lines;
        // Tells a missing list from an empty one: the type 8 lock has dependents but no entries in
        // them.
        bool dependents;
        QStringList entries;
    } cases[] = {
        {"add lock",
         [&] { return TqorLockFactory::AddLock(c.space(), "act:edit", 4, 0); },
         "cmd=add lock|" + proxyLines + "|lock.type=4|options=0",
         true,
         {entry(group, 32, 1), entry(top, 32, 1)}},
        {"add lock, type 8",
         [&] { return TqorLockFactory::AddLock(c.space(), "act:edit", 8, 3); },
         "cmd=add lock|" + proxyLines + "|lock.type=8|options=3",
         true,
         {}},
        {"add lock without object",
         [&] {
             // With no object given, the message is the command line alone: the 4 and the 1 passed
             // here do not appear as lock.type and options.
             auto f = std::make_unique<TqorLockFactory>();
             f->CreateAddLock(4, 1);
             return f;
         },
         "cmd=add lock",
         false,
         {}},
        {"delete lock",
         [&] { return TqorLockFactory::DeleteLock(c.space(), "act:edit"); },
         "cmd=delete lock|" + proxyLines + "|lock.type=0|options=0",
         false,
         {}},
        {"delete sublock",
         [&] {
             // Both the message and its entries carry zeros for lock type and options; the
             // materials must come out in the order given.
             return TqorLockFactory::DeleteSubLock(c.space(), "act:edit", {a, b});
         },
         "cmd=delete sublock|" + proxyLines + "|lock.type=0|options=0",
         true,
         {entry(a, 0, 0), entry(b, 0, 0)}},
        {"add sublock",
         [&] {
             return TqorLockFactory::AddSubLock(c.space(), "act:edit", {a, b});
         },
         "cmd=add sublock|" + proxyLines + "|lock.type=32|options=1",
         true,
         // "options" takes the lock type and "lock.type" the options: the service reads them so.
         {entry(a, 32, 1), entry(b, 32, 1)}},
        {"add sublock without object",
         [&] {
             // Unlike an add lock without an object, this one still has a dependents list, though
             // an empty one.
             auto f = std::make_unique<TqorLockFactory>();
             f->CreateAddSubLock();
             return f;
         },
         "cmd=add sublock",
         true,
         {}},
    };
    for (const auto& k : cases) {
        const auto f = k.make();
        EXPECT_EQ(f->Message().Lines().join(QLatin1Char('|')), k.lines) << k.what;
        EXPECT_EQ(f->Dependents() != nullptr, k.dependents) << k.what;
        const QStringList got = entries(*f);
        // The two ancestor groups may come in either order, so this case is compared as sets; the
        // others must match in sequence. A set would also hide a repeated entry.
        if (QString(k.what) == "add lock")
            EXPECT_EQ(QSet<QString>(got.begin(), got.end()),
                      QSet<QString>(k.entries.begin(), k.entries.end()));
        else
            EXPECT_EQ(got, k.entries) << k.what;
    }
}

TEST_F(LockFactoryTest, ProxyLookUpTakesTheIdAsAValue) {
    auto* quoted = c.named<TActionProxy>(QStringLiteral("Кавычка"));
    // The ID contains a quote and expression text. It has to be matched as a plain value, so that
    // it finds this proxy and nothing else.
    quoted->SetObjectID(QStringLiteral("o'id')->union(ActionProxy.allInstances"));
    const struct {
        QString id;
        QString name;
    } cases[] = {
        {"act:edit", "Правка материалов"},
        {quoted->GetObjectID(), "Кавычка"},
        {"missing", ""},
        {"act:edit'", ""},
        {"", ""},
    };
    for (const auto& k : cases) {
        const auto f = TqorLockFactory::AddLock(c.space(), k.id, 4, 0);
        EXPECT_EQ(f->Message().GetValue("name"), k.name) << k.id.toStdString();
        // A failed lookup still returns a factory, but one without an object. GetValue gives an
        // empty string for an absent name as well, so HasName is needed to show that the lines
        // were left out and not written empty.
        if (k.name.isEmpty()) {
            EXPECT_EQ(f->Object(), nullptr);
            for (const char* key : {"name", "id", "action.id"})
                EXPECT_FALSE(f->Message().HasName(key)) << key;
        }
    }
}

TEST_F(LockFactoryTest, ClassLocksAndPlainObjects) {
    TqorLockFactory f;
    f.CreateAddLock(a, 2, 0);
    // The expected name is a fixed text, not the name given to this material in SetUp.
    EXPECT_EQ(f.Message().GetValue("name"), "Новый материал...");
    EXPECT_EQ(f.Message().GetValue("id"), QString::number(a->id()));
    EXPECT_EQ(f.Message().GetValue("action.id"), QString::number(GetRightsElementID(a->classInfo())));
    // Rules out that the comparison above passed only because both sides were -1.
    EXPECT_NE(GetRightsElementID(a->classInfo()), -1);
    // The same factory is filled a second time; the name must now be the group's, with nothing
    // left of the material's.
    f.CreateDeleteLock(group);
    EXPECT_EQ(f.Message().GetValue("name"), group->GetDisplayValue());
}

TEST(LockFactoryRegistry, AClassIsEnteredOnce) {
    RegisterQorLockFactoryClasses();
    // Registering again must do no harm; the checks below run after both calls.
    RegisterQorLockFactoryClasses();
    // The lookup returns a maker, not a factory: each call of root() builds a new object.
    const auto root = FindLockFactoryClass(QString::fromUtf8(TBusinessClassesRoot::ClassName));
    ASSERT_TRUE(root);
    EXPECT_EQ(typeid(*root()), typeid(TqorLockFactory));
    // A second maker for a class name already entered is refused with false, and the first one
    // stays in force, as the next check shows.
    EXPECT_FALSE(RegisterLockFactoryClass(QString::fromUtf8(TBusinessClassesRoot::ClassName),
                                          [] { return std::make_unique<TqorActionProxyAddLockFactory>(); }));
    EXPECT_EQ(typeid(*FindLockFactoryClass(QString::fromUtf8(TBusinessClassesRoot::ClassName))()),
              typeid(TqorLockFactory));
    // An unknown class name gives an empty maker, so a caller has to test it before calling.
    EXPECT_FALSE(FindLockFactoryClass("Unknown"));
}

} // namespace
