// The per-user settings store over the catalogue fixture: the file and "users.ini", the sections'
// loads, saves and defaults, passwords in the secret store, and the refresh of the classification
// libraries from the plug-in folder.
#include "Client/core/settings/TransientSettings.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/DataStreams.h"
#include "Client/base/PluginLoader.h"
#include "Client/base/Tracer.h"
#include "Client/base/XMLElement.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/system/SecretStore.h"
#include "testsupport/FullDisk.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using testsupport::Catalogue;
namespace secrets = platform::secrets;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Settings : public ::testing::Test {
protected:
    Settings() {
        secrets::setBackend(secrets::Backend::File);
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(QStringLiteral(VD_UNITS_DIR "/units.xml")));
        catalogue = std::make_unique<Catalogue>();
        user = QStringLiteral("HOST\\user-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        manager = makeManager();
    }
    ~Settings() override {
        SetFavoritesLocations({});
        for (TClassificationLibrary* library : config()->GetClassificationDispatcher()->GetLibraries())
            library->Close();
        manager.reset();
        catalogue.reset();
        SetUnitsProvider(nullptr);
        secrets::setBackend(secrets::Backend::Automatic);
    }

    std::unique_ptr<TTransientManager> makeManager() {
        auto m = std::make_unique<TTransientManager>(std::make_unique<TFolderTransientStorage>(folder()));
        m->SetReporter([this](const QString& text) { reported << text; });
        m->SetTracer(tracer);
        m->SetPersistence(&catalogue->persistence(), nullptr);
        return m;
    }
    QString folder() const { return dir.filePath(QStringLiteral("store")); }
    TUserConfig* config() const {
        TUserConfig* c = catalogue->userConfig();
        c->SetId(user);
        return c;
    }
    TFolderTransientStorage& storage() const {
        return static_cast<TFolderTransientStorage&>(manager->Storage());
    }
    QString file() const { return storage().GetUserFileName(user); }
    // A settings file holding these sections, loaded into the configuration.
    void load(const QString& sections) {
        storage().Write(user, QStringLiteral("<settings user=\"x\">%1</settings>").arg(sections));
        manager->LoadUserSettings(config());
    }
    QByteArray save() {
        manager->SaveUserSettings(config());
        return readAll(file());
    }
    // The configuration of a new space over the same database, filled from the file.
    void reopenAndLoad() {
        for (TClassificationLibrary* library : config()->GetClassificationDispatcher()->GetLibraries())
            library->Close();
        catalogue->reopen();
        manager->SetPersistence(&catalogue->persistence(), nullptr);
        manager->LoadUserSettings(config());
    }

    QTemporaryDir dir;
    std::unique_ptr<Catalogue> catalogue;
    QString user;
    std::shared_ptr<TMemoTracer> tracer = std::make_shared<TMemoTracer>(true);
    QStringList reported;
    std::unique_ptr<TTransientManager> manager;
};

QStringList sectionNames(const QByteArray& xml) {
    QStringList names;
    const TXMLElement doc = TXMLElement::CreateFromXML(QString::fromUtf8(xml));
    for (xmlNodePtr n = doc.Node()->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            names << QString::fromUtf8(reinterpret_cast<const char*>(n->name));
    return names;
}

TPropDefFilter* userFilter(TUserConfig* config) {
    for (TPropDefFilter* filter : config->GetPropDefFilter())
        if (!filter->GetIsAll())
            return filter;
    return nullptr;
}

TEST(UsersIni, NumbersUsersFromZeroIgnoringCaseAndSkipsNonNumbers) {
    QTemporaryDir dir;
    auto tracer = std::make_shared<TMemoTracer>(true);
    TFolderTransientStorage storage(dir.filePath("s"));
    storage.tracer = tracer;
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("HOST\\Anna")).fileName(), "0.xml");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("HOST\\Boris")).fileName(), "1.xml");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("host\\anna")).fileName(), "0.xml");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("HOST\\Anna")).fileName(), "0.xml");
    const QString ini = QString::fromUtf8(readAll(storage.Folder() + "users.ini"));
    EXPECT_EQ(ini, "[files]\nHOST\\Anna=0\nHOST\\Boris=1\n");
    EXPECT_EQ(QFileInfo(storage.Folder() + "users.ini").permissions() & 0x0077, 0);

    // A value that is no number is skipped when the next number is sought, and traced.
    writeAll(storage.Folder() + "users.ini", "[other]\nz=99\n[files]\nX=abc\nY=3\n[more]\n");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("New")).fileName(), "4.xml");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("x")).fileName(), "0.xml");
    EXPECT_TRUE(tracer->Lines.join('\n').contains("abc"));
    EXPECT_EQ(QString::fromUtf8(readAll(storage.Folder() + "users.ini")),
              "[other]\nz=99\n[files]\nX=abc\nY=3\nNew=4\n[more]\n");

    // The largest number the file can hold has no next one (it overflowed): the smallest free one.
    writeAll(storage.Folder() + "users.ini", "[files]\nA=0\nB=2147483647\nC=1\n");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("D")).fileName(), "2.xml");
    EXPECT_EQ(QFileInfo(storage.GetUserFileName("E")).fileName(), "3.xml");
}

// Everything a user can set survives save, load into a new space and save again, byte for byte.
TEST_F(Settings, SaveLoadSaveGivesTheSameFileInRegistrationOrder) {
    SetFavoritesLocations({[](const QString& plain) { return "ctx:" + plain; },
                           [](const QString& text) {
                               TFavoriteLocation l;
                               l.parsed = text.startsWith("ctx:");
                               l.plainText = text.mid(4);
                               return l;
                           }});
    manager->LoadUserSettings(config()); // no file: defaults
    TUserConfig* c = config();
    c->SetSortProperties("NAME+");
    c->SetAbilityChecked(true);
    auto* folder = catalogue->make<TSelFolder>();
    folder->SetName("Папка \"1\"");
    folder->SetPartOf(c->GetFavorites());
    auto* reference = catalogue->make<TSelReference>();
    reference->SetName("Материалы/Сталь");
    reference->SetPartOf(folder);
    auto* tool = manager->CreateTransientElement<TExternalTool>();
    tool->SetCaption("Калькулятор");
    tool->SetExecutable("/usr/bin/calc");
    tool->SetParams("-x <&>");
    c->EnsureFormSettings("TfrmMain")->EnsureItem("grid.width")->SetValue("120");
    auto* group = catalogue->make<TPropDefGroup>();
    auto* library = catalogue->make<TLibrary1C>();
    library->SetName("Склад 'главный' {1} ");
    library->SetUserName("Иванов");
    library->SetPassword("пароль1С");
    library->SetChecked(true);
    auto* report = catalogue->make<TReport1C>();
    report->SetLibrary1C(library);
    report->SetName("Остатки");
    report->SetPath("/r/остатки.ert");
    catalogue->save();
    auto* filter = manager->CreateTransientElement<TPropDefFilter>();
    filter->SetName("Мой");
    filter->SetOptions(6); // bit 1 would make it the all-properties filter
    group->GetPropDefFilter().Add(filter);
    filter->GetPropDefFilterItem()[0]->SetChecked(true);
    c->EnsureFontManagedPage(4)->GetFont().setBold(true);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    c->EnsureSortamentExDrawing(1)->SetBitmap(&picture);
    c->EnsureSortamentExDrawing(1)->SetColor(255);
    c->GetMeasurementManager()->GetMeasurementEntityByID("LENGTH")->SetUserUnit(
        c->GetMeasurementManager()->GetMeasurementUnitByID("MM"));
    c->GetPerlaxIntegrator()->SetLogin("doc");
    c->GetPerlaxIntegrator()->SetPassword(ScramblePassword("докпароль"));
    catalogue->save();

    const QByteArray first = save();
    EXPECT_EQ(sectionNames(first),
              QStringList({"self", "drawSortamentEx", "lib1C", "legacy", "favorites", "externalTools",
                           "formSettings", "filters", "drawPages", "measurement", "perlaxIntegrator"}));
    // No password in any form: only references to the secret store.
    for (const QString& secret : {QStringLiteral("пароль1С"), ScramblePassword("пароль1С"),
                                  QStringLiteral("докпароль"), ScramblePassword("докпароль")})
        EXPECT_FALSE(QString::fromUtf8(first).contains(secret)) << secret.toStdString();
    EXPECT_TRUE(first.contains("{secret:settings/"));
    QString stored;
    EXPECT_EQ(
        secrets::read(SecretStoreService(), SettingsSecretName(user, "lib1C", library->GetName()), stored),
        secrets::Status::Found);
    EXPECT_EQ(stored, "пароль1С");
    EXPECT_EQ(QFileInfo(secrets::fallbackFilePath()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x0077, 0);

    reopenAndLoad();
    c = config();
    EXPECT_EQ(c->GetSortProperties(), "NAME+");
    EXPECT_EQ(c->GetLibrary1C()[0]->GetPassword(), "пароль1С");
    EXPECT_EQ(c->GetLibrary1C()[0]->GetReports().Count(), 1);
    EXPECT_EQ(c->GetPerlaxIntegrator()->GetPassword(), ScramblePassword("докпароль"));
    ASSERT_EQ(c->GetFavorites()->GetParts().Count(), 1);
    EXPECT_EQ(c->GetFavorites()->GetParts()[0]->GetParts()[0]->GetName(), "Материалы/Сталь");
    ASSERT_NE(c->EnsureSortamentExDrawing(1)->GetBitmap(), nullptr);
    EXPECT_EQ(*c->EnsureSortamentExDrawing(1)->GetBitmap(), picture);
    ASSERT_NE(userFilter(c), nullptr);
    EXPECT_TRUE(userFilter(c)->GetPropDefFilterItem()[0]->GetChecked());
    EXPECT_EQ(c->GetMeasurementManager()->GetMeasurementEntityByID("LENGTH")->GetUserUnit()->GetId(), "MM");
    EXPECT_EQ(save(), first);
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

// The settings written at the program's end read nothing the session does not hold: a session that never
// listed the 1C libraries (its user's file named none when it started) writes its settings while another
// program holds the catalogue, without a refusal, and the libraries' entries the file holds by then (another
// session of the same user wrote them) stay as they are. Before, the save listed every library from the
// catalogue: held, the section was refused (and the program's end waited for it).
TEST_F(Settings, TheLibrariesASessionNeverListedAreNotReadAndKeepTheirEntries) {
    catalogue->named<TLibrary1C>(QStringLiteral("Склад"));
    catalogue->named<TLibrary1C>(QStringLiteral("Цех"));
    catalogue->save();
    catalogue->reopen();
    manager->SetPersistence(&catalogue->persistence(), nullptr);
    load(QString());
    const QString entries =
        QStringLiteral("<library name=\"Склад\"><param name=\"userName\">Петров</param></library>"
                       "<library name=\"Цех\"><param name=\"userName\">Сидоров</param>"
                       "<report><name>Остатки</name><path>/r/o.ert</path></report></library>");
    storage().Write(user, QStringLiteral("<settings user=\"x\"><lib1C>%1</lib1C></settings>").arg(entries));
    QSqlDatabase other = catalogue->connect();
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_NO_THROW(manager->SaveUserSettings(config())) << tracer->Lines.join('\n').toStdString();
    hold.exec(QStringLiteral("ROLLBACK"));
    const TXMLElement written = TXMLElement::CreateFromXML(QString::fromUtf8(readAll(file())));
    const TXMLElement before =
        TXMLElement::CreateFromXML(QStringLiteral("<settings><lib1C>%1</lib1C></settings>").arg(entries));
    xmlNodePtr section = written.Node()->children;
    while (section && QString::fromUtf8(reinterpret_cast<const char*>(section->name)) != "lib1C")
        section = section->next;
    ASSERT_NE(section, nullptr) << readAll(file()).toStdString();
    EXPECT_EQ(XMLNodeMarkup(written.Document(), section),
              XMLNodeMarkup(before.Document(), before.Node()->children));
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

// An older file kept the passwords scrambled in the file: they are understood and move to the store.
TEST_F(Settings, ScrambledPasswordsOfAnOlderFileMoveToTheSecretStore) {
    auto* library = catalogue->make<TLibrary1C>();
    library->SetName("L");
    load(QStringLiteral("<lib1C><library name=\"L\"><param name=\"password\">%1</param></library></lib1C>"
                        "<perlaxIntegrator login=\"u\" password=\"%2\"/>")
             .arg(ScramblePassword("старый"), ScramblePassword("док")));
    EXPECT_EQ(library->GetPassword(), "старый");
    EXPECT_EQ(config()->GetPerlaxIntegrator()->GetPassword(), ScramblePassword("док"));
    const QString saved = QString::fromUtf8(save());
    EXPECT_FALSE(saved.contains(ScramblePassword("старый")));
    EXPECT_FALSE(saved.contains(ScramblePassword("док")));
    QString stored;
    secrets::read(SecretStoreService(), SettingsSecretName(user, "perlaxIntegrator"), stored);
    EXPECT_EQ(stored, ScramblePassword("док"));
}

TEST_F(Settings, ABrokenFileIsKeptAsideReportedOnceAndDefaultsTaken) {
    const QByteArray broken = "<?xml version=\"1.0\"?><settings user=\"x\"><self sortProperties=\"N\"";
    writeAll(file(), broken);
    manager->LoadUserSettings(config());
    EXPECT_EQ(readAll(file() + ".bad"), broken);
    EXPECT_FALSE(QFile::exists(file()));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(".bad"));
    EXPECT_EQ(config()->GetSortProperties(), "AIOD+");
    EXPECT_EQ(config()->GetDrawPages()->GetElement().Count(), 13);
    // The defaults show each quantity in the unit an engineer reads it in, not in the SI base unit.
    TMeasurementManager* units = config()->GetMeasurementManager();
    for (const auto& [entity, unit] :
         {std::pair{"LENGTH", "MM"}, {"LENGTH_SMALL", "MM"}, {"TEMPERATURE", "C"}})
        EXPECT_EQ(units->GetMeasurementEntityByID(entity)->GetUserUnit()->GetId(), unit) << entity;

    save();
    reported.clear();
    manager->LoadUserSettings(config());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(readAll(file() + ".bad"), broken);
}

namespace {
class RaisingSection : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    static inline int defaults = 0;
    QString GetSectionName() const override { return "raising"; }
    void Save(xmlNodePtr element) override { WriteBool(element, "x", true); }
    void Load(xmlNodePtr) override { throw std::runtime_error("broken section"); }
    void SetDefaults(TUserConfig*) override { ++defaults; }
};
} // namespace

TEST_F(Settings, ASectionWhoseLoadRaisesGetsItsDefaultsAndTheOthersStillLoad) {
    RegisterTransientSettings<RaisingSection>();
    struct Unregister {
        ~Unregister() { TransientSettingsClasses().pop_back(); }
    } unregister;
    config()->SetSortProperties("N+");
    config()->GetPerlaxIntegrator()->SetLogin("u");
    save();
    RaisingSection::defaults = 0;
    config()->SetSortProperties("");
    config()->GetPerlaxIntegrator()->SetLogin("");
    manager->LoadUserSettings(config());
    EXPECT_EQ(RaisingSection::defaults, 1);
    EXPECT_EQ(config()->GetSortProperties(), "N+");
    EXPECT_EQ(config()->GetPerlaxIntegrator()->GetLogin(), "u");
    EXPECT_TRUE(tracer->Lines.join('\n').contains("broken section"));
}

TEST_F(Settings, EdgeCasesOfTheSections) {
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x0077, 0);
    {
        SCOPED_TRACE("empty sortProperties");
        load("<self sortProperties=\"\" abilityChecked=\"1\"/>");
        EXPECT_EQ(config()->GetSortProperties(), "AIOD+");
        EXPECT_TRUE(config()->GetAbilityChecked());
    }
    {
        SCOPED_TRACE("no drawPages, no drawSortamentEx");
        QStringList ids;
        for (TFontManagedPage* page : config()->GetDrawPages()->GetElement()) {
            ids << QString::number(page->GetId());
            EXPECT_TRUE(page->GetChecked());
            EXPECT_EQ(page->GetColorAbilited(), 0);
            EXPECT_EQ(page->GetColorNotAbilited(), 8421504);
        }
        EXPECT_EQ(ids.join(','), "1,2,3,4,5,6,7,8,9,10,11,12,13");
        EXPECT_TRUE(config()->GetDrawSortamentEx()->GetEnabled());
        QStringList statuses;
        for (TSortamentExDrawing* drawing : config()->GetDrawSortamentEx()->GetElement())
            statuses << QString::number(drawing->GetOptions());
        EXPECT_EQ(statuses.join(','), "0,1,2");
    }
    {
        SCOPED_TRACE("the all-properties filter");
        load("<filters><filter name=\"F\" options=\"2\"/></filters>");
        int all = 0;
        for (TPropDefFilter* filter : config()->GetPropDefFilter())
            all += filter->GetIsAll();
        EXPECT_EQ(all, 1);
        EXPECT_EQ(config()->GetPropDefFilter().Count(), 2);
        const QByteArray saved = save();
        EXPECT_FALSE(QString::fromUtf8(saved).contains("Все свойства"));
        EXPECT_TRUE(saved.contains("<filter name=\"F\" options=\"2\"/>"));
    }
    {
        SCOPED_TRACE("a favourites reference this catalogue cannot resolve");
        SetFavoritesLocations({[](const QString& plain) { return plain; },
                               [](const QString& text) {
                                   TFavoriteLocation l;
                                   l.parsed = text != "bad";
                                   l.plainText = text;
                                   return l;
                               }});
        load("<favorites><element location=\"bad\"><element folder=\"inner\"/></element>"
             "<element location=\"good\"/><element/></favorites>");
        QStringList names;
        for (TSelElement* e : config()->GetFavorites()->GetPartsAll())
            names << e->GetName();
        EXPECT_EQ(names, QStringList{"good"});
        // Not this catalogue's (another catalogue the user opens, or an object gone): not shown, but
        // written back as it was read, with what it holds; the element that is neither is dropped.
        // Attributes, not bare words: the user's id in the file is a random hexadecimal identity
        // that holds "bad" now and then.
        const QByteArray saved = save();
        EXPECT_TRUE(saved.contains("location=\"good\""));
        EXPECT_TRUE(saved.contains("<element location=\"bad\"><element folder=\"inner\"/></element>"))
            << saved.toStdString();
        EXPECT_FALSE(saved.contains("<element/>")) << saved.toStdString();
        SetFavoritesLocations({});
    }
    auto* quoted = catalogue->make<TLibrary1C>();
    quoted->SetName("Склад 'A' \"Б\"");
    {
        SCOPED_TRACE("a 1C library element naming no library");
        quoted->SetUserName("kept");
        load("<lib1C><library name=\"нет такой\"><param name=\"userName\">x</param>"
             "<report><name>r</name><path>p</path></report></library></lib1C>");
        EXPECT_EQ(quoted->GetUserName(), "kept");
        EXPECT_EQ(quoted->GetReports().Count(), 0);
        EXPECT_FALSE(quoted->GetEnabled()); // the integration switch is off
    }
    {
        SCOPED_TRACE("a library name holding quotes");
        load("<lib1C><library name=\"Склад 'A' &quot;Б&quot;\"><param name=\"userName\">Петров</param>"
             "<param name=\"checked\">1</param></library></lib1C>");
        EXPECT_EQ(quoted->GetUserName(), "Петров");
        EXPECT_TRUE(quoted->GetChecked());
    }
    {
        SCOPED_TRACE("a measurement entity naming a missing unit");
        load("<measurement><entity id=\"LENGTH\" userunit=\"NONE\"/><entity id=\"TEMPERATURE\" "
             "userunit=\"C\"/></measurement>");
        TMeasurementManager* m = config()->GetMeasurementManager();
        // A unit the file names but the catalogue lacks counts as none chosen: the default unit.
        EXPECT_EQ(m->GetMeasurementEntityByID("LENGTH")->GetUserUnit()->GetId(), "MM");
        EXPECT_EQ(m->GetMeasurementEntityByID("LENGTH_SMALL")->GetUserUnit()->GetId(), "MM");
        EXPECT_EQ(m->GetMeasurementEntityByID("TEMPERATURE")->GetUserUnit()->GetId(), "C");
    }
    {
        SCOPED_TRACE("drawSortamentEx: the bitmap comes back");
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(qRgb(1, 2, 3));
        load(QStringLiteral(
                 "<drawSortamentEx enabled=\"0\"><element options=\"2\" color=\"7\"><bitmap>%1</bitmap>"
                 "</element></drawSortamentEx>")
                 .arg(BitmapToText(picture)));
        EXPECT_FALSE(config()->GetDrawSortamentEx()->GetEnabled());
        TSortamentExDrawing* drawing = config()->GetDrawSortamentEx()->GetElement().Count()
                                           ? config()->GetDrawSortamentEx()->GetElement()[3]
                                           : nullptr;
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(drawing->GetColor(), 7);
        ASSERT_NE(drawing->GetBitmap(), nullptr);
        EXPECT_EQ(*drawing->GetBitmap(), picture);
    }
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

// The settings file is the user's, whatever catalogue is open; the favourites are the catalogue's. The
// user's favourites on catalogue A, then a session on catalogue B (which lacks their objects) that loads
// and saves the settings, then A again: every favourite of A is there, in its folder, on its object.
// Before, B's session dropped every reference it could not resolve and saved what it kept.
TEST_F(Settings, FavouritesOfOneCatalogueOutliveASessionOnAnother) {
    // A reference finds its object as in the program's spaces.
    InstallSpaceModelSlots();
    InstallLocationServices(&catalogue->space());
    auto* steel = catalogue->named<TMaterial>(QStringLiteral("Сталь 20"));
    ASSERT_NE(steel, nullptr);
    catalogue->save();
    const auto locationOf = [](osys::Object* object, osys::ObjectSpace& system) {
        return TLocationObject::CreateForObject(object, nullptr, lkMaterials, &system)->GetText();
    };
    TFavorites* favourites = config()->GetFavorites();
    TSelFolder* steels = favourites->AddFolder(QStringLiteral("Стали"));
    ASSERT_NE(steels, nullptr);
    ASSERT_NE(steels->AddReference(locationOf(steel, catalogue->space())), nullptr);
    favourites->AddFolder(QStringLiteral("Пустая"));
    const auto treeText = [](TSelElement* root) {
        QStringList lines;
        std::function<void(TSelElement*, const QString&)> walk = [&](TSelElement* e, const QString& indent) {
            for (TSelElement* part : e->GetParts()) {
                const auto* reference = dynamic_cast<TSelReference*>(part);
                const auto* material =
                    reference ? dynamic_cast<TMaterial*>(reference->GetRefObject()) : nullptr;
                lines << indent + (reference ? QStringLiteral("R:") +
                                                   (material ? material->GetName() : QStringLiteral("?"))
                                             : QStringLiteral("F:") + part->GetName());
                walk(part, indent + QStringLiteral("  "));
            }
        };
        walk(root, QString());
        return lines.join(QLatin1Char('\n'));
    };
    const QString onA = treeText(favourites);
    ASSERT_EQ(onA, QStringLiteral("F:Стали\n  R:Сталь 20\nF:Пустая"));
    save();

    {
        // Catalogue B: the same user, another catalogue without that material.
        testsupport::Catalogue other;
        other.named<TMaterial>(QStringLiteral("Сталь 20"))->deleteObject();
        other.save();
        InstallLocationServices(&other.space());
        TTransientManager onB(std::make_unique<TFolderTransientStorage>(folder()));
        onB.SetPersistence(&other.persistence(), nullptr);
        TUserConfig* configB = other.userConfig();
        configB->SetId(user);
        onB.LoadUserSettings(configB);
        EXPECT_EQ(treeText(configB->GetFavorites()), QStringLiteral("F:Стали\nF:Пустая"))
            << "B shows only what it holds";
        onB.SaveUserSettings(configB);
    }

    // A again, in a session of its own.
    const auto sessionOnA = [&] {
        for (TClassificationLibrary* library : config()->GetClassificationDispatcher()->GetLibraries())
            library->Close();
        catalogue->reopen();
        InstallLocationServices(&catalogue->space());
        manager->SetPersistence(&catalogue->persistence(), nullptr);
        manager->LoadUserSettings(config());
    };
    sessionOnA();
    EXPECT_EQ(treeText(config()->GetFavorites()), onA);
    // And once more after a save on A: nothing doubled, nothing lost.
    save();
    sessionOnA();
    EXPECT_EQ(treeText(config()->GetFavorites()), onA);
}

TEST_F(Settings, AFullDiskLeavesTheEarlierFileAsItWasAndSaysSo) {
    TFavorites* favourites = config()->GetFavorites();
    ASSERT_NE(favourites->AddFolder(QStringLiteral("Стали")), nullptr);
    const QByteArray earlier = save();
    ASSERT_TRUE(earlier.contains("Стали"));
    favourites->AddFolder(QStringLiteral("Пластмассы"));
    {
        const TFullDisk disk(64);
        EXPECT_THROW(manager->SaveUserSettings(config()), std::runtime_error)
            << "a settings file that could not be written is no success";
    }
    EXPECT_EQ(readAll(file()), earlier) << "the user's settings stay as the last good save left them";
    const QStringList leftovers = QDir(QFileInfo(file()).path()).entryList(QDir::Files);
    EXPECT_FALSE(leftovers.join(' ').contains(QStringLiteral(".xml."))) << leftovers.join(' ').toStdString();
    // Room again: the next save writes the folder the full disk held back.
    EXPECT_TRUE(save().contains("Пластмассы"));
}

// One session of the program over two catalogues made as `new-catalogue` makes them (the current
// structure: the user's first objects of each have the same ids), opened in turn as "Обновить" opens
// the catalogue config.xml names.
struct TwoNewCatalogues {
    TwoNewCatalogues() {
        session.SetConnectionStringSource([this] { return open; });
        InstallLocationServices();
    }
    ~TwoNewCatalogues() { session.Close(); }
    bool Open(const testsupport::CatalogueFile& file) {
        open = file.connectionString();
        return session.IsOpen() ? session.Reconnect() : session.ConnectDatabase();
    }
    template <class T> T* Make(const char* name) {
        auto* made = static_cast<T*>(session.GetSystem()->create(QString::fromUtf8(T::ClassName)));
        made->SetName(QString::fromUtf8(name));
        return made;
    }
    void Save() { session.SystemPersistence()->save(); }

    testsupport::CatalogueFile fileA, fileB;
    QString open;
    TObjectSpace session;
};

// Two catalogues made as `new-catalogue` makes them number the user's objects alike: the first group
// and material of each have the same ids. The user's favourites name the objects of the catalogue they
// were made on: each catalogue, opened in turn in one session ("Обновить" after config.xml names the
// other), shows only its own; removing one on a catalogue leaves the other's as it was. Before, A's
// favourite showed in B as B's material of that id, and removing it there removed A's.
TEST_F(Settings, TwoNewCataloguesWhoseObjectsShareIdsKeepEachItsOwnFavourites) {
    TwoNewCatalogues two;
    TObjectSpace& session = two.session;
    const auto openCatalogue = [&](const testsupport::CatalogueFile& file) { return two.Open(file); };
    // The catalogue's first group and material, as the user makes them.
    const auto firstMaterial = [&](const char* group, const char* name) {
        auto* g = two.Make<TMaterialGroup>(group);
        auto* m = two.Make<TMaterial>(name);
        m->SetPartOf(g);
        two.Save();
        return m;
    };
    const auto addFavourite = [&](TMaterial* material) {
        const QString text =
            TLocationObject::CreateForObject(material, nullptr, lkMaterials, session.GetSystem())->GetText();
        ASSERT_NE(session.GetCurrentConfig()->GetFavorites()->AddReference(text), nullptr);
    };
    // The favourites as the favourites window lists them: the name of each reference's object.
    const auto favourites = [&] {
        QStringList names;
        for (TSelElement* part : session.GetCurrentConfig()->GetFavorites()->GetParts()) {
            auto* reference = dynamic_cast<TSelReference*>(part);
            auto* material = reference ? dynamic_cast<TMaterial*>(reference->GetRefObject()) : nullptr;
            names << (material ? material->GetName() : QStringLiteral("?") + part->GetName());
        }
        return names;
    };

    ASSERT_TRUE(openCatalogue(two.fileA));
    TMaterial* steel = firstMaterial("Стали", "Сталь 20");
    const qint32 sharedId = steel->id();
    addFavourite(steel);
    EXPECT_EQ(favourites(), QStringList{"Сталь 20"});

    ASSERT_TRUE(openCatalogue(two.fileB));
    TMaterial* screw = firstMaterial("Крепёж", "М6");
    ASSERT_EQ(screw->id(), sharedId) << "new catalogues number their objects alike";
    EXPECT_EQ(favourites(), QStringList{}) << "A's favourite is not B's material of that id";
    addFavourite(screw);
    EXPECT_EQ(favourites(), QStringList{"М6"});

    ASSERT_TRUE(openCatalogue(two.fileA));
    EXPECT_EQ(favourites(), QStringList{"Сталь 20"});
    // Removed on A: B's stays.
    session.GetCurrentConfig()->GetFavorites()->GetParts()[0]->deleteObject();
    EXPECT_EQ(favourites(), QStringList{});

    ASSERT_TRUE(openCatalogue(two.fileB));
    EXPECT_EQ(favourites(), QStringList{"М6"});
    ASSERT_TRUE(openCatalogue(two.fileA));
    EXPECT_EQ(favourites(), QStringList{});
    ASSERT_TRUE(openCatalogue(two.fileB));
    EXPECT_EQ(favourites(), QStringList{"М6"});
}

// A property filter is the user's, on every catalogue; the groups it checks are each catalogue's. The
// filter deleted or renamed on one catalogue: the other's groups stay with it and come back when that
// catalogue opens, and the deletion holds on the catalogue where it was made. Before, a save on the
// first dropped the other's groups for good.
TEST_F(Settings, APropertyFilterChangedOnOneCatalogueKeepsTheGroupsOfTheOther) {
    struct Row {
        const char* change;
        std::function<void(TPropDefFilter*)> make;
        QString onA; // the filters of A after the change, with the groups each checks
        QString onB;
    };
    const Row rows[] = {
        {"deleted on A", [](TPropDefFilter* f) { f->deleteObject(); }, "", "Мой: Резьба"},
        {"renamed on A", [](TPropDefFilter* f) { f->SetName(QStringLiteral("Прочность")); },
         "Прочность: Механические", "Прочность: Резьба"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        TwoNewCatalogues two;
        const auto filters = [&] {
            QStringList lines;
            for (TPropDefFilter* filter : two.session.GetCurrentConfig()->GetPropDefFilter()) {
                if (filter->GetIsAll())
                    continue;
                QStringList groups;
                for (TPropDefFilterItem* item : filter->GetPropDefFilterItem())
                    if (item->GetChecked() && item->GetPropDefGroup())
                        groups << item->GetPropDefGroup()->GetName();
                lines << filter->GetName() + QStringLiteral(": ") + groups.join(QLatin1Char(','));
            }
            return lines.join(QLatin1Char('\n'));
        };
        const auto ownFilter = [&] {
            for (TPropDefFilter* filter : two.session.GetCurrentConfig()->GetPropDefFilter())
                if (!filter->GetIsAll())
                    return filter;
            return static_cast<TPropDefFilter*>(nullptr);
        };
        // The catalogue's first property group, checked in the filter (made on the first catalogue).
        const auto checkNewGroup = [&](const char* name) {
            auto* group = two.Make<TPropDefGroup>(name);
            two.Save();
            TPropDefFilter* filter = ownFilter();
            if (!filter) {
                filter = two.session.SettingsManager()->CreateTransientElement<TPropDefFilter>();
                filter->SetName(QStringLiteral("Мой"));
            }
            group->GetPropDefFilter().Add(filter);
            filter->GetPropDefFilterItem()[group->GetPropDefFilter().IndexOf(filter)]->SetChecked(true);
            return group->id();
        };

        ASSERT_TRUE(two.Open(two.fileA));
        const qint32 sharedId = checkNewGroup("Механические");
        ASSERT_TRUE(two.Open(two.fileB));
        EXPECT_EQ(filters(), "Мой: ");
        ASSERT_EQ(checkNewGroup("Резьба"), sharedId) << "new catalogues number their objects alike";
        ASSERT_TRUE(two.Open(two.fileA));
        EXPECT_EQ(filters(), "Мой: Механические");
        row.make(ownFilter());
        EXPECT_EQ(filters(), row.onA);
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(two.Open(two.fileB));
            EXPECT_EQ(filters(), row.onB);
            ASSERT_TRUE(two.Open(two.fileA));
            EXPECT_EQ(filters(), row.onA);
        }
    }
}

// A file written before catalogues had an identity: its favourites are taken for the catalogue open
// when it is first read, and from the next save on they carry that catalogue's identity.
TEST_F(Settings, FavouritesOfAnOlderFileAreTakenForTheCatalogueOpenWhenFirstRead) {
    manager->SetCatalogueIdentity(QStringLiteral("A"));
    load(QStringLiteral("<favorites><element location=\"plain\"/></favorites>"));
    ASSERT_EQ(config()->GetFavorites()->GetParts().Count(), 1);
    EXPECT_TRUE(save().contains("location=\"plain\" catalogue=\"A\""));
    // On another catalogue the entry is kept aside as read, and written back.
    manager->SetCatalogueIdentity(QStringLiteral("B"));
    reopenAndLoad();
    EXPECT_EQ(config()->GetFavorites()->GetParts().Count(), 0);
    EXPECT_TRUE(save().contains("location=\"plain\" catalogue=\"A\""));
}

// Read-only, a database whose units are not those of the units file is reported once.
TEST_F(Settings, AReadOnlyStoreOutOfLineWithTheUnitsReports) {
    manager->ReadOnly = true;
    load("<measurement/>");
    EXPECT_EQ(reported, QStringList{"Нарушена синхронизация со Справочником Единицы измерения."});
}

// The plug-in folder holds libtest, libtest2, libnocreate (classification libraries), libnoexport,
// libnoopen (do not open) and libnoinfo (no "GetLibraryInfo").
TEST_F(Settings, LegacyRefreshKeepsTheClassificationLibrariesOfThePluginFolder) {
    load("<legacy currentLibrary=\"libtest2.so\" currentRoutine=\"R02\"/>");
    TClassificationDispatcher* dispatcher = config()->GetClassificationDispatcher();
    ASSERT_TRUE(dispatcher->engine);
    QStringList files;
    for (TClassificationLibrary* library : dispatcher->GetLibraries())
        files << library->GetFileName();
    files.sort();
    EXPECT_EQ(files, QStringList({"libnocreate.so", "libtest.so", "libtest2.so"}));
    ASSERT_NE(dispatcher->GetActiveRoutine(), nullptr);
    EXPECT_EQ(dispatcher->GetActiveRoutine()->GetCode(), "R02");
    EXPECT_TRUE(save().contains("<legacy currentLibrary=\"libtest2.so\" currentRoutine=\"R02\"/>"));
}

TEST_F(Settings, LegacyRefreshOutsideThePluginFolderLoadsNothing) {
    TClassificationDispatcher* dispatcher = config()->GetClassificationDispatcher();
    dispatcher->engine = std::make_shared<TClassificationEngine>(dispatcher);
    const QString outside = dir.filePath("outside");
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::copy(PluginFolder("Legacy_data") + "libtest.so", outside + "/libtest.so"));
    dispatcher->SetPath(outside + "/");
    load("<legacy currentLibrary=\"libtest.so\" currentRoutine=\"R01\"/>");
    EXPECT_EQ(dispatcher->GetLibraries().Count(), 0);
    EXPECT_EQ(dispatcher->GetActiveRoutine(), nullptr);
    EXPECT_TRUE(tracer->Lines.join('\n').contains(outside));
}

// The configuration made at login carries the user and the read-only state and is filled from the
// user's file.
TEST_F(Settings, CreateUserConfigFillsANewConfigurationFromTheUsersFile) {
    storage().Write(
        user,
        QStringLiteral("<settings><self sortProperties=\"CODE-\"/>"
                       "<externalTools><element caption=\"a\" workdir=\"/w\"/></externalTools></settings>"));
    TUserConfig* made =
        manager->CreateUserConfig(catalogue->space(), &catalogue->persistence(), nullptr, true, user);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, catalogue->userConfig());
    EXPECT_EQ(manager->UserConfig(), made);
    EXPECT_EQ(made->GetId(), user);
    EXPECT_TRUE(made->GetIsReadOnly());
    EXPECT_EQ(made->GetSortProperties(), "CODE-");
    ASSERT_EQ(made->GetExternalTools().Count(), 1);
    EXPECT_EQ(made->GetExternalTools()[0]->GetWorkDir(), "/w");
    EXPECT_EQ(made->GetDrawPages()->GetElement().Count(), 13);
}

namespace {

// The files the upgrade writes from the old settings rows load as if the program had written them:
// no message, and the sections take what they hold.
TEST_F(Settings, TheFilesOfTheSettingsMigrationLoadWithoutAMessage) {
    for (const char* name : {"anna", "boris"}) {
        SCOPED_TRACE(name);
        storage().Write(user, testsupport::goldenSettings(QString::fromLatin1(name)));
        manager->LoadUserSettings(config());
        EXPECT_EQ(reported, QStringList{});
    }
}

} // namespace

} // namespace
