// The 1C link of the model: libraries and reports as created, connecting through an automation server
// (a fake 1C base registered under a test ProgID), looking bindings up by code and refreshing them.
#include "Client/model/Integrator1C.h"
#include "Client/model/BusinessClasses.h"
#include "platform/automation/ClassRegistry.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/Fake1C.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::Catalogue;
using testsupport::Fake1CBase;

namespace {

// A library starts out with "V82.Application" as its server, so a test that wants the fake has to
// set this ProgID before activating the library.
const QString TestProgId = QStringLiteral("Test1C.Application");
const QString Password = QStringLiteral("p;w\"d=x"); // a quote and a semicolon: the quoting must hold

// Gives each test its own catalogue, fake base and a library already set up to reach that base.
// The fake is held by shared pointer and handed to the registered server, so a test changes what
// the server will answer by editing the base in place, even after SetUp has run.
class Integrator1C : public ::testing::Test {
protected:
    Catalogue catalogue;
    std::shared_ptr<Fake1CBase> base = std::make_shared<Fake1CBase>();
    TLibrary1C* library = nullptr;

    void SetUp() override {
        // These are the values the fake accepts. They must match the folder, user and password
        // given to the library below, or activation is refused as a bad connection string.
        base->parameters = {{QStringLiteral("file"), QStringLiteral("D:\\Bases\\Main")},
                            {QStringLiteral("usr"), QStringLiteral("user1")},
                            {QStringLiteral("pwd"), Password}};
        // Code and name pairs of the catalog that a new library points to by default, which is why
        // SetUp sets no catalog name.
        base->catalogs[QStringLiteral("Номенклатура")] = {
            {QStringLiteral("00123"), QStringLiteral("Болт М10")},
            {QStringLiteral("O'1"), QStringLiteral("Гайка")},
            {QStringLiteral("00555"), QStringLiteral("Шайба")},
            {QStringLiteral("00700"), QString(300, QChar(u'Ж'))}};
        // This code exists but its name cannot be read, which keeps "the code was found" apart
        // from "the name was updated".
        base->unreadableCodes << QStringLiteral("00555");
        testsupport::RegisterFake1CServer(TestProgId, base);
        // The library is configured but left inactive; tests activate it themselves, and some rely
        // on the disconnected state first.
        library = catalogue.make<TLibrary1C>();
        library->SetAutomationServer(TestProgId);
        library->SetFolderName(QStringLiteral("D:\\Bases\\Main"));
        library->SetUserName(QStringLiteral("user1"));
        library->SetPassword(Password);
    }
    void TearDown() override { testsupport::RevokeFake1CServer(); }

    // Adds a binding to the fixture library only. Texts are decoded as UTF-8 because the names are
    // Cyrillic; the name may be left out where only the code matters.
    TBinding1C* binding(const char* code, const char* name = "") {
        TBinding1C* b = library->GetBinding1C().AddNew();
        b->SetCode(QString::fromUtf8(code));
        b->SetName(QString::fromUtf8(name));
        return b;
    }
};

TEST_F(Integrator1C, NewLibraryAndReport) {
    auto* fresh = catalogue.make<TLibrary1C>();
    // The options are a bit sum: 28 = 16 + 8 + 4. Single binding adds 2, giving 30, and dropping
    // the file variant takes away 8, giving 22.
    EXPECT_EQ(fresh->GetOptions(), 28);
    EXPECT_EQ(fresh->GetAutomationServer(), "V82.Application");
    EXPECT_EQ(fresh->GetCatalogName(), "Номенклатура");
    EXPECT_EQ(fresh->GetConfiguration(), 0);
    EXPECT_TRUE(fresh->GetEnabled());
    EXPECT_FALSE(fresh->GetInited());
    EXPECT_FALSE(fresh->GetActive());
    EXPECT_TRUE(fresh->GetFileVariant());
    fresh->SetSingleBinding(true);
    EXPECT_EQ(fresh->GetOptions(), 30);
    fresh->SetFileVariant(false);
    EXPECT_EQ(fresh->GetOptions(), 22);
    EXPECT_FALSE(Is1CIntegrationEnabled());

    auto* report = catalogue.make<TReport1C>();
    EXPECT_FALSE(report->GetInited());
    EXPECT_FALSE(report->GetCreator());
    EXPECT_TRUE(report->GetFormName().isEmpty());
    EXPECT_TRUE(report->GetDefaultName().isEmpty());
}

// Each failure leaves the library disconnected with its own text; passwords never show.
TEST_F(Integrator1C, ConnectingAndItsFailures) {
    // The system supplies the code and text for an unregistered ProgID, so the expected message is
    // built from a real failure instead of being written out here.
    QString unknownServer;
    try {
        automation::createObject(QStringLiteral("No.Such.Server"));
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.code(), automation::hr::InvalidClassString);
        unknownServer = QStringLiteral("Ошибка подключения к серверу автоматизации 1С. Код ошибки %1. %2.")
                            .arg(e.code())
                            .arg(e.message());
    }
    // An empty text would turn the "unknown ProgID" row into one that expects a connection, so the
    // test stops here if nothing was thrown.
    ASSERT_FALSE(unknownServer.isEmpty());
    const struct {
        const char* label;
        std::function<void(TLibrary1C*, Fake1CBase&)> arrange;
        QString message; // exact; empty: connected
        // Compared with the start of the message, since the rest comes from the server. With both
        // texts empty the row must connect.
        const char* contains;
    } rows[] = {
        {"connects", [](TLibrary1C*, Fake1CBase&) {}, {}, ""},
        {"unknown ProgID", [](TLibrary1C* l, Fake1CBase&) { l->SetAutomationServer("No.Such.Server"); },
         unknownServer, ""},
        {"bad string",
         [](TLibrary1C*, Fake1CBase& b) {
             // The base's user is changed, not the library's, so the message still shows user1
             // while the server refuses it. The password appears there as ***.
             b.parameters[QStringLiteral("usr")] = QStringLiteral("someone else");
         },
         {},
         "Неверная строка подключения к серверу: \nfile=\"D:\\Bases\\Main\";usr=\"user1\";pwd=***;\nСтрока "
         "соединения не принята: "},
        {"unknown catalog", [](TLibrary1C* l, Fake1CBase&) { l->SetCatalogName("Склады"); },
         QStringLiteral("Ошибка обращения к справочнику 1С \"Склады\".\nСправочник не существует."), ""},
        {"catalog refused",
         [](TLibrary1C* l, Fake1CBase& b) {
             l->SetCatalogName("Закрытый");
             // A catalog listed here gives the "no access" text, where one merely absent from the
             // base gives "does not exist".
             b.failingCatalogs << QStringLiteral("Закрытый");
         },
         QStringLiteral("Ошибка обращения к справочнику 1С \"Закрытый\".\nНет доступа к справочнику."), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto* lib = catalogue.make<TLibrary1C>();
        lib->SetAutomationServer(TestProgId);
        lib->SetFolderName(QStringLiteral("D:\\Bases\\Main"));
        lib->SetUserName(QStringLiteral("user1"));
        lib->SetPassword(Password);
        // Rows edit the base that the server also holds. A copy is kept and assigned back into the
        // same object, so one row's changes do not reach the next and the server's pointer stays
        // good.
        Fake1CBase saved = *base;
        r.arrange(lib, *base);
        lib->SetActive(true);
        const bool connects = r.message.isEmpty() && !*r.contains;
        EXPECT_EQ(lib->GetActive(), connects);
        // A catalog error comes after the server has accepted the connection, so this also checks
        // that the server is let go again and no half-open link remains.
        EXPECT_EQ(lib->Connection().server.isNull(), !connects);
        EXPECT_EQ(lib->Connection().catalog.isNull(), !connects);
        if (!r.message.isEmpty())
            EXPECT_EQ(lib->errorMessage, r.message);
        if (*r.contains)
            EXPECT_TRUE(lib->errorMessage.startsWith(QString::fromUtf8(r.contains)))
                << lib->errorMessage.toStdString();
        // The searched piece ends before the quote in the password, so a leak is noticed even if
        // the quote was doubled or escaped.
        EXPECT_FALSE(lib->errorMessage.contains(QStringLiteral("p;w"))) << lib->errorMessage.toStdString();
        *base = saved;
    }
}

// The password with a quote and a semicolon reaches the server as one value: nothing was added.
TEST_F(Integrator1C, ConnectionStringReachesTheServerIntact) {
    library->SetActive(true);
    ASSERT_TRUE(library->GetActive()) << library->errorMessage.toStdString();
    EXPECT_TRUE(library->errorMessage.isEmpty());
    // The password holds the separator, a quote and an equals sign. Wrong quoting would cut it
    // short or split off an extra parameter, and the two maps would differ.
    EXPECT_EQ(base->lastParameters, base->parameters);
    EXPECT_EQ(base->lastConnectionString, library->GetConnectionString());

    // Connecting again changes nothing but the message.
    library->errorMessage = QStringLiteral("прежняя ошибка");
    // An active library keeps its connection: the count stays at 1 while the old error text is
    // cleared.
    Connect1C(library, true);
    EXPECT_EQ(base->connects, 1);
    EXPECT_TRUE(library->errorMessage.isEmpty());
    EXPECT_TRUE(library->GetActive());

    library->SetActive(false);
    EXPECT_FALSE(library->GetActive());
    EXPECT_TRUE(library->Connection().server.isNull());
    EXPECT_TRUE(library->errorMessage.isEmpty());
}

TEST_F(Integrator1C, RefreshingBindings) {
    TBinding1C* bolt = binding("00123", "старое");
    TBinding1C* quoted = binding("O'1", "старое");
    TBinding1C* missing = binding("99999", "старое");
    TBinding1C* unreadable = binding("00555", "старое");
    TBinding1C* longName = binding("00700", "старое");
    EXPECT_FALSE(RefreshBinding1C(bolt)); // not connected
    EXPECT_EQ(bolt->GetName(), "старое");

    library->SetActive(true);
    ASSERT_TRUE(library->GetActive()) << library->errorMessage.toStdString();
    const struct {
        TBinding1C* binding;
        // The return value says whether the code was found in the catalog, not whether the name
        // changed: 00555 gives true and keeps its old name.
        bool found;
        const char* name;
    } rows[] = {
        {bolt, true, "Болт М10"},
        {quoted, true, "Гайка"},
        {missing, false, "старое"},
        {unreadable, true, "старое"}, // the name cannot be read: kept
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RefreshBinding1C(r.binding), r.found) << r.binding->GetCode().toStdString();
        EXPECT_EQ(r.binding->GetName(), QString::fromUtf8(r.name)) << r.binding->GetCode().toStdString();
    }
    // A name longer than the column is cut to it.
    EXPECT_TRUE(RefreshBinding1C(longName));
    // The base holds 300 characters for this code; 255 of them are stored.
    EXPECT_EQ(longName->GetName(), QString(255, QChar(u'Ж')));
    EXPECT_FALSE(RefreshBinding1C(nullptr));
}

// Codes are compared in code: a quote is a character like any other, blanks around are trimmed.
TEST_F(Integrator1C, BindingsByCode) {
    // The library is not activated in this test: the search runs over stored bindings and needs no
    // connection.
    TBinding1C* plain = binding("00123");
    TBinding1C* quoted = binding("O'1");
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    TBinding1C* ofMaterial = material->GetBinding1C().AddNew();
    ofMaterial->SetCode(QStringLiteral("M'7"));
    // Only the owner's own bindings are searched, so "00123" is found under the library and not
    // under the material. The whole code must match, so "0012" finds nothing.
    const struct {
        TBusinessClassesRoot* owner;
        const char* code;
        TBinding1C* found;
    } rows[] = {
        {library, "00123", plain},    {library, "  00123  ", plain},
        {library, "O'1", quoted},     {library, "' or '1'='1", nullptr},
        {library, "0012", nullptr},   {material, " M'7", ofMaterial},
        {material, "00123", nullptr}, {catalogue.userConfig(), "00123", nullptr}, // no bindings at all
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindBinding1CByCode(r.owner, QString::fromUtf8(r.code)), r.found) << r.code;
    EXPECT_EQ(library->GetBindingByCode(QStringLiteral(" O'1 ")), quoted);
}

TEST_F(Integrator1C, AttributeMappingIsTheDescriptionText) {
    EXPECT_TRUE(library->GetAttributeMapping().isEmpty());
    const QString mapping = QStringLiteral("Наименование=name\nКод=\"code\"");
    library->SetAttributeMapping(mapping);
    // The first non-empty mapping creates the description object that holds the text.
    ASSERT_NE(library->GetDescription(), nullptr);
    EXPECT_EQ(library->GetAttributeMapping(), mapping);
    TDescription* description = library->GetDescription();
    library->SetAttributeMapping(QStringLiteral("другое"));
    EXPECT_EQ(library->GetDescription(), description); // the same description takes the new text
    // An empty text removes the description object itself instead of leaving one with no text.
    library->SetAttributeMapping(QString());
    EXPECT_EQ(library->GetDescription(), nullptr);
    EXPECT_TRUE(library->GetAttributeMapping().isEmpty());
    library->SetAttributeMapping(QString()); // nothing to delete
    EXPECT_EQ(library->GetDescription(), nullptr);
}

} // namespace
