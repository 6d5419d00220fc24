// Importing catalogue objects from XML, as an automation client calls it: the two request names through
// the evaluator over the seeded catalogue (SQLite, or the Firebird test server with
// VD_XMLIMPORT_ENGINE=firebird), with the corpus of testsupport/catalogue/xmlimport. After every failing
// file the database and the session's dirty objects are what they were before.
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/ComRequestXMLObjectCreator.h"
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/Registry.h"
#include "tests/Client/automation/CatalogueDigest.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Cyrillic texts stand in this source as UTF-8 bytes, so they pass through here to become the
// QString that replies and objects are compared with. A plain conversion by another encoding would
// make the expected messages differ from the real ones.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// A file that cannot be opened records a test failure but does not stop the caller: readAll then
// gives nothing and the request goes out with an empty text. The open failure with the file name
// is therefore the first thing to look at when a request fails unexpectedly. The folder is fixed
// at build time by the macro, which has to be a string literal to join with the slash.
QString Corpus(const QString& name) {
    QFile f(QStringLiteral(VD_XMLIMPORT_DIR "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// The least a caller can be for the evaluator: no window and no API elements. The evaluator gets a
// raw pointer to it, so it lives in Shared beside the evaluator and outlasts it.
class Client : public IComRequestClient {
public:
    qint64 CallerWindow() const override { return 0; }
    void SetCallerWindow(qint64) override {}
    TAPIElements* APIElements() const override { return nullptr; }
};

// Plain copies of what a response held, so a Reply stays valid after the next request has filled
// the one evaluator's response anew. A code of 0 also stands for a response without an errorcode
// attribute, which is how success is recognised here.
struct Reply {
    int code = 0;
    QString message;
    QStringList objects; // "class:display name" per written object
    QString errorMessages;
    // Tells a reply without the ErrorMessages attribute from one that has it with an empty text;
    // errorMessages alone is empty in both cases.
    bool hasErrorMessages = false;
};

class XMLImport : public ::testing::Test {
protected:
    // The order of the members is the rule here, since they are destroyed from last to first: the
    // evaluator goes before the client and the space it points to, the space before the connection
    // string its source reads, and the catalogue file goes last, after the space that works on it.
    // Moving a member up or down can leave one of these pointing at something already gone.
    struct Shared {
        std::unique_ptr<testsupport::CatalogueFile> file;
        QString connection;
        TTestDialogService dialogs;
        TObjectSpace space;
        Client client;
        std::unique_ptr<TComRequestEvaluator> evaluator;
    };
    // One catalogue and one session serve the whole suite. The pointer stays empty when Firebird
    // is asked for and no server is there, and SetUp takes that as the sign to skip.
    static std::unique_ptr<Shared>& shared() {
        static std::unique_ptr<Shared> s;
        return s;
    }
    // Exactly this value chooses Firebird; another value or an unset variable gives the SQLite
    // file.
    static bool firebird() { return qgetenv("VD_XMLIMPORT_ENGINE") == "firebird"; }

    static void SetUpTestSuite() {
        // The registrations and the admin object come before the space connects and before the
        // first request. They belong to the process and not to the suite, so the admin object is
        // made only when none exists yet, and TearDownTestSuite leaves them in place.
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        RegisterComRequestTopics();
        InstallSortamentExServices();
        if (firebird() && !testsupport::FirebirdServer::available())
            return;
        // Made only after the check for a server, because a filled pointer tells SetUp that the
        // tests can run.
        shared() = std::make_unique<Shared>();
        Shared& s = *shared();
        if (firebird()) {
            s.connection = testsupport::CreateSeededFirebirdCatalogue(QStringLiteral("xml_import"));
        } else {
            s.file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
            s.connection = s.file->connectionString();
        }
        // The lambda keeps a reference into the Shared on the heap, not a copy of the string. That
        // holds because the space is itself a member of that object and is destroyed before the
        // string.
        s.space.SetConnectionStringSource([&s] { return s.connection; });
        ASSERT_TRUE(s.space.ConnectDatabase());
        s.evaluator = std::make_unique<TComRequestEvaluator>(&s.client, &s.space);
    }
    static void TearDownTestSuite() { shared().reset(); }

    // The limits and the import folder are global settings that outlive a test, and some tests
    // change them, so they are put back here before the next one whatever the previous test left.
    // The catalogue is not put back: what earlier tests imported stays in it. A new test therefore
    // needs object names of its own, or it meets a duplicate instead of what it wants to check.
    void SetUp() override {
        if (!shared())
            GTEST_SKIP() << "no Firebird test server";
        XMLImportLimits() = TXMLImportLimits();
        platform::Registry::root(platform::RegistryRoot::CurrentUser)
            .writeString(kXMLImportFolderKey, kXMLImportFolderName, QString());
    }

    // Valid only after SetUp has let the test through; on a skipped run there is no Shared to
    // refer to.
    static TObjectSpace& Space() { return shared()->space; }
    static osys::ObjectSpace& System() { return *Space().GetSystem(); }

    // "Description" of the object as the "Properties" request answers it.
    static QString DescriptionInReply(TAbsTreeElement* object) {
        TComRequestEvaluator& e = *shared()->evaluator;
        // The evaluator and its request are shared with Request below, so the topic is set again
        // and the old attributes are cleared; otherwise the xml of the previous import would
        // travel along with this query.
        e.Request()->setTopic(QStringLiteral("Properties"));
        e.Request()->attributes()->clear();
        e.Request()->attributes()->add(QStringLiteral("Action"), QStringLiteral("get"));
        e.Request()->attributes()->add(QStringLiteral("ClassID"), object->GetClassID());
        e.Request()->attributes()->add(QStringLiteral("ObjectID"), object->GetObjectID());
        e.Request()->attributes()->add(QStringLiteral("Options"), QStringLiteral("0"));
        EXPECT_TRUE(e.Evaluate());
        // The two texts in angle brackets are returned instead of failing here, so the caller's
        // comparison shows which step came up short: no single object in the reply, or an object
        // without the attribute.
        if (e.Response()->objects()->count() != 1)
            return QStringLiteral("<no object>");
        const auto description =
            e.Response()->objects()->item(0)->attributes()->find(QStringLiteral("Description"));
        return description ? description->value() : QStringLiteral("<no Description>");
    }

    static Reply Request(const QString& xml, const QString& name = QStringLiteral("CreateObjectByXML")) {
        // The way nearly every check here takes: set the topic, put the XML in as the only
        // attribute, evaluate, then copy the response out. Evaluate has to answer true for a
        // refused file as well, since a refusal is not a failed call but a reply carrying
        // errorcode and errormessage.
        TComRequestEvaluator& e = *shared()->evaluator;
        e.Request()->setTopic(name);
        e.Request()->attributes()->clear();
        e.Request()->attributes()->add(QStringLiteral("xml"), xml);
        EXPECT_TRUE(e.Evaluate());
        Reply r;
        const auto attrs = e.Response()->attributes();
        if (auto code = attrs->find(QStringLiteral("errorcode")))
            r.code = code->value().toInt();
        if (auto message = attrs->find(QStringLiteral("errormessage")))
            r.message = message->value();
        if (auto lines = attrs->find(QStringLiteral("ErrorMessages"))) {
            r.hasErrorMessages = true;
            r.errorMessages = lines->value();
        }
        // The position in this list is the order in which the reply names the objects, and the
        // batch tests compare it as it is. An entry reads like "Material:Импорт: пакет 2-1"; only
        // the first colon parts class and name, as the names contain colons too.
        const auto objects = e.Response()->objects();
        for (int i = 0; i < objects->count(); ++i)
            r.objects << objects->item(i)->classId() + QLatin1Char(':') + objects->item(i)->displayName();
        return r;
    }

    // Computed over the session's own connection, so two digests taken around a request compare
    // the same catalogue by the same route. Equal digests are the proof of "nothing was written".
    static QByteArray Digest() { return automationtest::CatalogueDigest(Space().Connection()); }
    static size_t DirtyCount() { return automationtest::DirtyObjectCount(System()); }

    // The request fails with the code and the message, and leaves the catalogue and the session as
    // they were.
    static void ExpectRefused(const QString& xml, int code, const QString& message,
                              const std::string& label) {
        // Both snapshots are taken before the request and compared after it, so the check does not
        // depend on what earlier tests put into the catalogue. Since nothing may change, a caller
        // can send the same refused text again to look closer at its message, and several tests do
        // so.
        const QByteArray before = Digest();
        const size_t dirty = DirtyCount();
        const Reply r = Request(xml);
        EXPECT_EQ(r.code, code) << label << ": " << r.message.toStdString();
        // An empty message means that the caller checks the code alone, for texts that contain
        // display names or differ from file to file.
        if (!message.isEmpty()) {
            EXPECT_EQ(r.message.toStdString(), message.toStdString()) << label;
        }
        // A refusal names no objects and has no ErrorMessages. That list belongs to a batch that
        // kept at least one child, which answers 0.
        EXPECT_TRUE(r.objects.isEmpty()) << label;
        EXPECT_FALSE(r.hasErrorMessages) << label;
        EXPECT_EQ(Digest(), before) << label;
        EXPECT_EQ(DirtyCount(), dirty) << label;
        // Level 0 means that the request closed the undo block it worked in. A block left open
        // would take the next request's changes into itself.
        EXPECT_EQ(Space().UndoManager()->Level(), 0) << label;
    }

    // Walks the whole extent of the class and returns the first object of that name which is not
    // marked deleted, or nullptr. The deleted ones have to be passed over because an object
    // dropped by a failed import could otherwise pass for one that was made. Names are compared
    // exactly, letter case included.
    template <class T> static T* Find(const QString& name) {
        const osys::ClassInfo* cls = System().model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : Space().SystemPersistence()->loadExtent(cls))
            if (auto* t = dynamic_cast<T*>(o); t && !o->isDeleted() && t->GetName() == name)
                return t;
        return nullptr;
    }
};

TEST_F(XMLImport, EveryFileOfAFailureAnswersItsErrorAndChangesNothing) {
    // A null message leaves the text open and only the code is compared. Most refusals answer 120;
    // a wrong parent answers 121, an object that exists already 100 and a material code in use
    // 102. The spelling in the expected texts, "страктура" and "ObjecID" among them, is part of
    // what the import answers and has to match letter by letter.
    const struct {
        const char* file;
        int code;
        const char* message;
    } cases[] = {
        {"err-empty.xml", 120, "Неверная страктура XML"},
        {"err-no-element.xml", 120, "Неверная страктура XML"},
        {"err-editobject.xml", 120, "Неверная команда"},
        {"err-unknown-command.xml", 120, "Неверная команда"},
        {"err-not-implemented.xml", 120, "Метод не реализован для класса: Coating."},
        {"err-not-implemented-sortamentpropdef.xml", 120,
         "Метод не реализован для класса: SortamentPropDef."},
        {"err-not-implemented-gostgroup.xml", 120, "Метод не реализован для класса: GOSTGroup."},
        {"err-required.xml", 120, "Не определено значение обязательного параметра name."},
        {"err-too-long.xml", 120, "Превышена допустимая длина значения (255) для поля \"name\" (256)."},
        {"err-bad-class.xml", 120, "Неверно определен класс объекта."},
        {"err-no-object.xml", 120, "Объект не существует: ClassID: MaterialGroup, ObjecID: VNOSUCHKEY."},
        {"err-create-failed.xml", 120, "Ошибка при создании объекта MaterialGroup"},
        {"err-no-children.xml", 120,
         "Для объекта Импорт: без материалов ГОСТ 2590-2006 должны быть созданы подчиненные объекты класса "
         "SortamentMaterial."},
        {"err-not-number.xml", 120, "Значение abc не является числом."},
        {"err-description-no-folder.xml", 120, nullptr},
        {"err-bad-domain.xml", 120,
         "Невозможно установить домен определения свойств для объекта Импорт: без домена."},
        {"err-bad-parent.xml", 121, "Неверное значение объекта-родителя"},
        {"err-no-pair-material.xml", 120, nullptr},
        {"err-no-typosize.xml", 120, nullptr},
        {"err-no-document-kind.xml", 120, "Не определен тип документа ГОСТ 0000-00."},
        {"err-document-exists.xml", 120, "Документ уже существует."},
        {"err-bad-proxy-group.xml", 120, nullptr},
        {"err-bad-proptype.xml", 120,
         "Неверное значение типа определения свойства Импорт: логический размер."},
        {"err-no-value-owner.xml", 120, "Невозможно определить объект для назначения значения свойства."},
        {"err-bad-format.xml", 120, "Неверный тип формата для значения свойства \"Масса погонного метра\"."},
        {"err-bad-unit.xml", 120, "Неверное определение единицы измерения: PARSEC."},
        {"err-no-enum-value.xml", 120,
         "Для определения свойства \"Импорт: состояние\" значение свойства \"Закаленный\" не существует."},
        {"err-value-failed-text.xml", 120, "Ошибка при создании значения свойства Импорт: примечание. "},
        {"err-value-failed-boolean.xml", 120, "Ошибка при создании значения свойства Импорт: магнитный. "},
        {"err-pair-exists.xml", 120, nullptr},
        {"err-bad-size-domain.xml", 120,
         "Неверный домен свойства \"Масса погонного метра\" при создании определяемых размеров сортамента."},
        {"err-size-exists.xml", 120, "Определяемый размер \"Диаметр\" уже существует."},
        {"err-self-substitute.xml", 120, "Нельзя использовать в качестве заменителя заменяемый материал."},
        {"err-substitute-exists.xml", 120, nullptr},
        {"err-duplicate.xml", 100, nullptr},
        {"err-code-used.xml", 102,
         "Материал или экземпляр сортамента с кодом \"20\" уже присутствует в справочнике."},
    };
    // The files run one after another on the same catalogue, which works because a refused one
    // leaves nothing for the next to stumble over. The file name goes along as the label, so a
    // failure tells which row it came from.
    for (const auto& c : cases)
        ExpectRefused(Corpus(Q(c.file)), c.code, c.message ? Q(c.message) : QString(), c.file);
    // The messages the table leaves open name the objects by their display texts.
    EXPECT_TRUE(Request(Corpus(QStringLiteral("err-no-pair-material.xml")))
                    .message.startsWith(Q("Материал Д16 отсутствует в списке материалов для сортамента")));
    // Only a part of the text is compared, because the name of the sortament stands before it and
    // comes from the catalogue.
    EXPECT_TRUE(Request(Corpus(QStringLiteral("err-no-typosize.xml")))
                    .message.contains(Q("типоразмер 99 не определен.")));
    EXPECT_TRUE(
        Request(Corpus(QStringLiteral("err-duplicate.xml"))).message.endsWith(Q("\" уже существует.")));
    EXPECT_TRUE(Request(Corpus(QStringLiteral("err-substitute-exists.xml")))
                    .message.startsWith(Q("Материал \"Ст3\" уже является заменителем материала")));
    EXPECT_TRUE(Request(Corpus(QStringLiteral("err-bad-proxy-group.xml")))
                    .message.startsWith(Q("Неверно определена родительская группа для объекта:")));
}

TEST_F(XMLImport, BothNamesGiveTheSameReplyAndTextBeforeTheFirstBracketIsDropped) {
    // Files that fail are used on purpose: both requests then meet the same catalogue and their
    // replies can be compared directly. A file that succeeds would find its own object there at
    // the second request.
    for (const char* file :
         {"err-editobject.xml", "err-no-object.xml", "err-malformed.xml", "err-required.xml"}) {
        const QString xml = Corpus(Q(file));
        const Reply a = Request(xml, QStringLiteral("CreateObjectByXML"));
        const Reply b = Request(xml, QStringLiteral("CreateOrUpdateObjectByXML"));
        EXPECT_EQ(a.code, b.code) << file;
        EXPECT_EQ(a.message, b.message) << file;
    }
    // Text that cannot be read as XML answers 1000, while the three other files of the loop are
    // readable and answer 120. The wording is left open and only has to be there.
    const Reply malformed = Request(Corpus(QStringLiteral("err-malformed.xml")));
    EXPECT_EQ(malformed.code, 1000);
    EXPECT_FALSE(malformed.message.isEmpty());

    // One template with two names, since both requests are meant to create something and a
    // repeated name would be refused. The first has the word "мусор" before its opening bracket;
    // the second writes the request name in small letters, so the name must be found in any letter
    // case.
    const QString group = Q("<newobject><classname>MaterialGroup</classname><name>%1</name></newobject>");
    const Reply a =
        Request(Q("\xEF\xBB\xBFмусор ") + group.arg(Q("Импорт: имя 1")), QStringLiteral("CreateObjectByXML"));
    const Reply b = Request(group.arg(Q("Импорт: имя 2")), QStringLiteral("createorupdateobjectbyxml"));
    EXPECT_EQ(a.code, 0) << a.message.toStdString();
    EXPECT_EQ(b.code, 0) << b.message.toStdString();
    EXPECT_EQ(a.objects, QStringList{Q("MaterialGroup:Импорт: имя 1")});
    EXPECT_EQ(b.objects, QStringList{Q("MaterialGroup:Импорт: имя 2")});
}

TEST_F(XMLImport, OneValidFilePerClassCreatesItsObjectAndSavesOnce) {
    // The files run in this order on one catalogue, so what one makes is there for those after it.
    // Keep that in mind when moving or adding a file: it may lean on an earlier one, or take a
    // name that a later one needs.
    const char* files[] = {"valid-materialgroup.xml",   "valid-material.xml",
                           "valid-sortamentgroup.xml",  "valid-shape.xml",
                           "valid-shapegroup.xml",      "valid-processing.xml",
                           "valid-processinggroup.xml", "valid-contextgroup.xml",
                           "valid-context.xml",         "valid-propdefgroup.xml",
                           "valid-propdef.xml",         "valid-propdef-enum.xml",
                           "valid-propdefenumitem.xml", "valid-gost.xml",
                           "valid-gost-mat.xml",        "valid-gost-sort.xml",
                           "valid-gost-tu.xml",         "valid-typosizevalue.xml",
                           "valid-sortamentex.xml",     "valid-sortamentmaterial.xml",
                           "valid-propvalue.xml",       "valid-substitution.xml",
                           "valid-sortament.xml",       "nested-references.xml"};
    for (const char* file : files) {
        const Reply r = Request(Corpus(Q(file)));
        EXPECT_EQ(r.code, 0) << file << ": " << r.message.toStdString();
        EXPECT_FALSE(r.objects.isEmpty()) << file;
        // Zero, and not merely the number from before: after a success nothing of the import may
        // still wait in the session to be saved.
        EXPECT_EQ(DirtyCount(), 0u) << file << ": the success was written";
        EXPECT_FALSE(r.hasErrorMessages) << file;
    }
    // What the files made, read back from the objects.
    TMaterial* steel = Find<TMaterial>(Q("Импорт: сталь 45"));
    ASSERT_TRUE(steel);
    // Without the document reference this yields an empty string, so the comparison fails with a
    // readable message and the remaining checks still run, instead of a null pointer ending the
    // test program.
    EXPECT_EQ(steel->GetGost_Mat() ? steel->GetGost_Mat()->GetObjectID() : QString(),
              Q("V8F6C6065BE1B3EDAC28942E24CC4D642"));
    EXPECT_EQ(steel->GetAbility(), 0) << "a code does not raise the ability";
    EXPECT_EQ(steel->GetCode(), Q("И45"));
    // An ASSERT because the next line takes element 0, which must exist.
    ASSERT_EQ(steel->GetPropValue().Count(), 1) << "the value is tied to the new material";
    EXPECT_DOUBLE_EQ(steel->GetPropValue()[0]->GetBu_Origin(), 0.75);

    TPropDef* accuracy = Find<TPropDef>(Q("Импорт: класс точности"));
    ASSERT_TRUE(accuracy);
    EXPECT_EQ(accuracy->GetItems().Count(), 2) << "a child of another class in the list is skipped";
    EXPECT_EQ(accuracy->GetCode(), Q("Импорт: класс точности"));
    TPropDef* length = Find<TPropDef>(Q("Импорт: длина заготовки"));
    // The pointer to the measurement entity is checked together with the object, as the next line
    // goes through it.
    ASSERT_TRUE(length && length->GetMeasurementEntity());
    EXPECT_EQ(length->GetMeasurementEntity()->GetId(), Q("LENGTH"));

    TGOST* gost = Find<TGOST>(Q("ГОСТ 1577-93"));
    ASSERT_TRUE(gost);
    // The document has its material side and no sortament side: only the proxy the file asks for
    // is made, not one of each kind.
    EXPECT_TRUE(gost->GetGost_Mat());
    EXPECT_FALSE(gost->GetGost_Sort());

    TMaterial* nested = Find<TMaterial>(Q("Импорт: вложенная сталь"));
    // One import has to build the chain upwards: the material lies in "Импорт: подгруппа", and
    // that group in "Импорт: группа". Each link is asserted before the next is followed.
    ASSERT_TRUE(nested && nested->GetPartOf());
    EXPECT_EQ(nested->GetPartOf()->GetName(), Q("Импорт: подгруппа"));
    ASSERT_TRUE(nested->GetPartOf()->GetPartOf());
    EXPECT_EQ(nested->GetPartOf()->GetPartOf()->GetName(), Q("Импорт: группа"));
    EXPECT_EQ(nested->GetSubstitutes().Count(), 1);
    EXPECT_EQ(nested->GetPropValue().Count(), 1);

    TSortament* round = Find<TSortament>(Q("Круг горячекатаный"));
    ASSERT_TRUE(round);
    TTypoSizeValue* size30 = round->GetTypoSizeValueByItemValue(Q("30"));
    ASSERT_TRUE(size30);
    // Each value adds 1 or 0 to the count, and a value without a definition stops at the first
    // condition and adds 0. The row named 30 has to hold 0.03, compared with a tolerance because
    // the converted number need not be exact in binary.
    int values = 0;
    for (TPropValue* v : size30->GetPropValue())
        values += v->GetPropDef() && v->GetPropDef()->GetName() == Q("Диаметр") &&
                  qAbs(v->GetBu_Origin() - 0.03) < 1e-9;
    EXPECT_EQ(values, 1) << "the defining size took its value; the mass, no defining size, was skipped";
    // The total is 1 as well, so the value found above is the only one of the row. The count above
    // alone would not notice an extra value of another definition.
    EXPECT_EQ(size30->GetPropValue().Count(), 1);
}

TEST_F(XMLImport, ABatchKeepsWhatSucceededAndListsEachFailedChild) {
    const QString missing = Q("Объект не существует: ClassID: MaterialGroup, ObjecID: VNOSUCHKEY.");
    {
        // The number in brackets is the child's position counted from 0, so "(1)" is the second of
        // three. Children 0 and 2 are kept and named in the reply, and the code stays 0 because
        // something was written. Every line of the list ends with a carriage return and a line
        // feed, the last one too.
        const Reply r = Request(Corpus(QStringLiteral("batch-middle-fails.xml")));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.objects, (QStringList{Q("Material:Импорт: пакет 2-1"), Q("Material:Импорт: пакет 2-3")}));
        EXPECT_EQ(r.errorMessages, Q("(1) - ") + missing + Q("\r\n"));
    }
    {
        const Reply r = Request(Corpus(QStringLiteral("batch-last-fails.xml")));
        EXPECT_EQ(r.code, 0) << "a failing last child no longer cancels the earlier ones";
        EXPECT_EQ(r.objects.size(), 2);
        EXPECT_EQ(r.errorMessages, Q("(2) - ") + missing + Q("\r\n"));
        // The reply alone does not prove that the earlier child was kept, so it is also looked up
        // in the catalogue.
        EXPECT_TRUE(Find<TMaterial>(Q("Импорт: пакет 3-2")));
    }
    {
        // A failing first child must not end the batch: the two after it are still built, and the
        // list names position 0.
        const Reply r = Request(Corpus(QStringLiteral("batch-first-fails.xml")));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.objects.size(), 2);
        EXPECT_EQ(r.errorMessages, Q("(0) - ") + missing + Q("\r\n"));
    }
    EXPECT_FALSE(Find<TMaterial>(Q("Импорт: пакет, ошибка")));
    // No child built: the last child's error, and nothing written.
    const QString bad = Q("<newobject><classname>Material</classname><name>Импорт: x</name>"
                          "<partof><objectid>V0</objectid></partof></newobject>");
    // Two children, two different errors: the first refers to the object V0, which does not exist,
    // and the second is a command that is not known. The reply carries only the second one's text
    // with code 120, and since nothing was kept there is no ErrorMessages list, which
    // ExpectRefused checks.
    ExpectRefused(Q("<objects>") + bad + Q("<editobject/></objects>"), 120, Q("Неверная команда"),
                  "no child built");
    // A failed child takes the objects made for it along (here a nested group).
    const Reply r = Request(Q("<objects>") + Corpus(QStringLiteral("err-create-failed.xml")) +
                            Q("<newobject><classname>ShapeGroup</classname><name>Импорт: пакет, "
                              "группа</name></newobject></objects>"));
    // The first child fails after a group was made for it, the second succeeds. The save that
    // keeps the second must not carry the group of the first, so the work of a failed child is
    // undone by itself and not with the whole batch.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.objects, QStringList{Q("ShapeGroup:Импорт: пакет, группа")});
    EXPECT_FALSE(Find<TShapeGroup>(Q("Импорт: лишняя группа")));
}

TEST_F(XMLImport, BuilderEdgeCases) {
    // Numbers, formats and booleans of property values on a fresh material.
    ASSERT_EQ(
        Request(Q("<newobject><classname>Material</classname><name>Импорт: образец</name>"
                  "<partof><objectid>V3C8E2A4D7F9B5E3C1A5D0F4B8C6E9A32</objectid></partof></newobject>"))
            .code,
        0);
    TMaterial* sample = Find<TMaterial>(Q("Импорт: образец"));
    ASSERT_TRUE(sample);
    // The pieces that the requests below are put together from: the owner is the material just
    // made, named by its key, and the definition is the seeded "Масса погонного метра". The
    // builder value adds the part under test in the place of body.
    const QString owner = Q("<prophavingobject><classname>Material</classname><objectid>") +
                          sample->GetObjectID() + Q("</objectid></prophavingobject>");
    const QString mass = Q("<propdef><objectid>V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76</objectid></propdef>");
    const auto value = [&](const QString& body) {
        return Q("<newobject><classname>PropValue</classname>") + owner + mass + body + Q("</newobject>");
    };
    // Format 3 gives the limits as deviations from the origin: 10 with -0.5 and 0.2 becomes 9.5 to
    // 10.2. The low one is written with a comma and the high one with a point, so both decimal
    // signs have to be read.
    ASSERT_EQ(
        Request(value(Q("<formattype>3</formattype><origin>10</origin><low>-0,5</low><high>0.2</high>")))
            .code,
        0);
    ASSERT_EQ(sample->GetPropValue().Count(), 1);
    TPropValue* v = sample->GetPropValue()[0];
    EXPECT_DOUBLE_EQ(v->GetBu_Origin(), 10);
    // The limits are sums of decimal fractions, hence a small tolerance.
    EXPECT_NEAR(v->GetBu_Min(), 9.5, 1e-12);
    EXPECT_NEAR(v->GetBu_Max(), 10.2, 1e-12);
    // The numbers on both sides of the accepted formats: 0 is below and 4 is above, and neither
    // may fall back to some default format.
    for (const char* format : {"0", "4"})
        ExpectRefused(value(Q("<formattype>%1</formattype><origin>1</origin>").arg(Q(format))), 120,
                      Q("Неверный тип формата для значения свойства \"Масса погонного метра\"."), format);

    // Boolean: "1" accepted, "true" refused; an enumeration value found in any letter case.
    const QString flag = Q("<propdef><newobject><classname>PropDef</classname><name>Импорт: флаг</name>"
                           "<partof><objectid>V6A111BAA43E84933CCA0B361ADB56315</objectid></partof>"
                           "<proptype>3</proptype></newobject></propdef>");
    // The property definition is made inside the request for the value, so this one call creates
    // both. The calls after it refer to the definition by its key, because another newobject of
    // the same name would fail as a duplicate before the boolean was even looked at.
    ASSERT_EQ(Request(Q("<newobject><classname>PropValue</classname>") + owner + flag +
                      Q("<origin>1</origin></newobject>"))
                  .code,
              0);
    TPropDef* flagDef = Find<TPropDef>(Q("Импорт: флаг"));
    ASSERT_TRUE(flagDef);
    const QString flagKey = Q("<propdef><objectid>") + flagDef->GetObjectID() + Q("</objectid></propdef>");
    // The expected text ends with a point and a space, and the comparison is exact, so the space
    // has to stay.
    ExpectRefused(Q("<newobject><classname>PropValue</classname>") + owner + flagKey +
                      Q("<origin>true</origin></newobject>"),
                  120, Q("Ошибка при создании значения свойства Импорт: флаг. "), "boolean true");
    // An enumeration with the single item "Мягкий". The value asked for is "мЯГКИЙ", different in
    // every letter's case, so the comparison has to handle Cyrillic letters and not only Latin
    // ones.
    const QString state =
        Q("<propdef><newobject><classname>PropDef</classname><name>Импорт: твердость</name>"
          "<partof><objectid>V6A111BAA43E84933CCA0B361ADB56315</objectid></partof><proptype>1</proptype>"
          "<itemlist><newobject><classname>PropDefEnumItem</classname><itemvalue>Мягкий</itemvalue>"
          "</newobject></itemlist></newobject></propdef>");
    const Reply enumValue = Request(Q("<newobject><classname>PropValue</classname>") + owner + state +
                                    Q("<value>мЯГКИЙ</value></newobject>"));
    EXPECT_EQ(enumValue.code, 0) << enumValue.message.toStdString();

    // A sortament instance whose typo-size differs in letter case finds it.
    ASSERT_EQ(Request(Q("<newobject><classname>TypoSizeValue</"
                        "classname><sortament><objectid>V5A1F8AB6E39E87358979CF65E19A3FA0"
                        "</objectid></sortament><itemvalue>40x</itemvalue></newobject>"))
                  .code,
              0);
    // The row was stored as "40x" by the request before and is asked for here as "40X". If that
    // request had failed, this one would be refused for a missing typo-size, which is why the
    // first is an ASSERT.
    const Reply instance =
        Request(Q("<newobject><classname>SortamentEx</classname><sortament><objectid>"
                  "V5A1F8AB6E39E87358979CF65E19A3FA0</objectid></sortament><material><objectid>"
                  "V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54</objectid></material><typosizevalue>40X</"
                  "typosizevalue></newobject>"));
    EXPECT_EQ(instance.code, 0) << instance.message.toStdString();

    // A GOST with only a TU proxy; a second proxy of that kind is refused.
    const Reply tu = Request(
        Q("<newobject><classname>GOST</classname><name>ТУ 14-1-1</name><gost_tu><newobject><partof><objectid>"
          "V7196FC3E284A90B5FD36BC2EA0845F67</objectid></partof></newobject></gost_tu></newobject>"));
    // The inner newobject under gost_tu has no classname; the element it stands in decides which
    // class is made. The group it gives is the group of the proxy and not of the document, and is
    // read back through the proxy below.
    EXPECT_EQ(tu.code, 0) << tu.message.toStdString();
    TGOST* document = Find<TGOST>(Q("ТУ 14-1-1"));
    ASSERT_TRUE(document && document->GetGost_TU());
    EXPECT_FALSE(document->GetGost_Mat());
    EXPECT_EQ(document->GetGost_TU()->GetPartOf()->GetName(), Q("Отраслевые стандарты"));

    // A material as its own substitute changes no substitution of it.
    TMaterial* steel20 = Find<TMaterial>(Q("Сталь 20"));
    ASSERT_TRUE(steel20);
    // The seeded material may already have substitutes, so the count is compared with its earlier
    // value and not with zero. It is read from the object in the session: the digest would not
    // show a list changed in memory only.
    const int substitutes = steel20->GetSubstitutes().Count();
    ExpectRefused(Q("<newobject><classname>Substitution</"
                    "classname><substituteby><objectid>V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54"
                    "</objectid></substituteby><substitute><objectid>V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54</"
                    "objectid></substitute></newobject>"),
                  120, Q("Нельзя использовать в качестве заменителя заменяемый материал."),
                  "self substitute");
    EXPECT_EQ(steel20->GetSubstitutes().Count(), substitutes);
}

// A value whose unit is of another quantity than its definition's is refused: converted by it, a mass
// of 7850 given in millimetres was stored as 7.85 kg and answered as done. The file stays as it was.
TEST_F(XMLImport, AValueWithAUnitOfAnotherQuantityIsRefused) {
    // The definition is the mass used in the test before. MM and M measure length and PA pressure.
    // All three are units that exist, so what is tested is the comparison of quantities and not
    // the lookup of the name, which err-bad-unit.xml covers with PARSEC.
    const auto value = [](const char* unit) {
        return Q("<newobject><classname>PropValue</classname><prophavingobject><classname>Material</"
                 "classname>"
                 "<objectid>V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65</objectid></"
                 "prophavingobject><propdef><objectid>"
                 "V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76</objectid></propdef><origin>7850</origin>"
                 "<munitreference>") +
               Q(unit) + Q("</munitreference></newobject>");
    };
    for (const char* unit : {"MM", "M", "PA"})
        ExpectRefused(value(unit), 120, Q("Неверное определение единицы измерения: %1.").arg(Q(unit)), unit);
}

// A size of a typo-size row the import cannot resolve (no such definition, a format that is none, a unit
// that is none or of another quantity, a definition that is no size of the row, an enumeration item the
// definition lacks) refuses the row, as every other list refuses such an entry: no row is stored with a
// size it was not given, and none without a size it was given.
TEST_F(XMLImport, ATypoSizeRowWithASizeItCannotResolveIsRefused) {
    // Builds a row of the seeded sortament "Круг горячекатаный"; values takes the entries of its
    // list of sizes, of which there may be several.
    const auto row = [](const QString& itemValue, const QString& values) {
        return Q("<newobject><classname>TypoSizeValue</classname><sortament><objectid>"
                 "V5A1F8AB6E39E87358979CF65E19A3FA0</objectid></sortament><itemvalue>") +
               itemValue + Q("</itemvalue><propvaluelist>") + values + Q("</propvaluelist></newobject>");
    };
    // Inside an entry of this list the definition is given by its bare key, without the objectid
    // element that the other requests wrap it in.
    const QString diameter = Q("<propdef>V0F696C6F388E211E02B1DBDAAB77A12C</propdef>");
    // Each case breaks one thing and leaves the rest of the row valid, so the message shows which
    // check refused it. Without a key the message ends in "ObjecID: ." with nothing before the
    // point. In the last case the first size is good and the second is not: the row has to be
    // refused as a whole, not kept with the one size that was found.
    const struct {
        const char* label;
        QString xml;
        const char* message;
    } cases[] = {
        {"no such definition", row(Q("77"), Q("<v><propdef>VNOSUCHDEF</propdef><origin>77</origin></v>")),
         "Объект не существует: ClassID: PropDef, ObjecID: VNOSUCHDEF."},
        {"no definition key", row(Q("77"), Q("<v><origin>77</origin></v>")),
         "Объект не существует: ClassID: PropDef, ObjecID: ."},
        {"a format that is none",
         row(Q("77"), Q("<v>") + diameter + Q("<formattype>9</formattype><origin>77</origin></v>")),
         "Неверный тип формата для значения свойства \"Диаметр\"."},
        {"a unit that is none",
         row(Q("77"),
             Q("<v>") + diameter + Q("<origin>77</origin><munitreference>PARSEC</munitreference></v>")),
         "Неверное определение единицы измерения: PARSEC."},
        {"a unit of another quantity",
         row(Q("77"), Q("<v>") + diameter + Q("<origin>10</origin><munitreference>KG</munitreference></v>")),
         "Неверное определение единицы измерения: KG."},
        {"a definition that is no defining size of the sortament",
         row(Q("77"), Q("<v><propdef>V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76</propdef><origin>7850</origin></v>")),
         "Свойство \"Масса погонного метра\" не является определяющим размером сортамента."},
        {"the second of two sizes unresolved",
         row(Q("77"), Q("<v>") + diameter + Q("<origin>77</origin></v><v><propdef>VNOSUCHDEF</propdef></v>")),
         "Объект не существует: ClassID: PropDef, ObjecID: VNOSUCHDEF."},
    };
    for (const auto& c : cases)
        ExpectRefused(c.xml, 120, Q(c.message), c.label);
    // All the cases use the item value 77, so this one look at the end shows that none of them
    // left a row behind, not even in the session's own list.
    EXPECT_EQ(Find<TSortament>(Q("Круг горячекатаный"))->GetTypoSizeValueByItemValue(Q("77")), nullptr);

    // A sortament whose defining size is an enumeration: a row with an item the definition lacks is
    // refused, one with an item it has is stored.
    const Reply sortament = Request(
        Q("<newobject><classname>Sortament</classname><name>Импорт: исполнения</name><partof><objectid>"
          "V9655C7317F4711BF87ABEC594AB63D08</objectid></partof><gost_sort><objectid>"
          "V6A1C730E028CBFEB24F472539DC31385</objectid></gost_sort><sortamentpropdeflist><newobject>"
          "<classname>SortamentPropDef</classname><propdef><newobject><classname>PropDef</classname>"
          "<name>Импорт: исполнение</name><partof><objectid>VEE3CE01198B4B9901869CFC603A099F6"
          "</objectid></partof><proptype>1</proptype><itemlist><newobject><classname>PropDefEnumItem"
          "</classname><itemvalue>А</itemvalue></newobject><newobject><classname>PropDefEnumItem"
          "</classname><itemvalue>Б</itemvalue></newobject></itemlist></newobject></propdef>"
          "</newobject></sortamentpropdeflist><sortamentmateriallist><newobject><classname>"
          "SortamentMaterial</classname><material><objectid>V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54"
          "</objectid></material><gost_tu><objectid>V93B81E504A6CB2D71F58DE40C2A67189</objectid>"
          "</gost_tu></newobject></sortamentmateriallist></newobject>"));
    // This one request makes the sortament, its defining size with the items "А" and "Б", and the
    // material pair it cannot do without. The rows below need the keys of both new objects, so
    // there is no point in going on without them.
    ASSERT_EQ(sortament.code, 0) << sortament.message.toStdString();
    TSortament* versions = Find<TSortament>(Q("Импорт: исполнения"));
    TPropDef* version = Find<TPropDef>(Q("Импорт: исполнение"));
    ASSERT_TRUE(versions && version);
    // The item stands in the row twice: in its name, as in "исп. Б", and as the value of the size.
    // The value goes into the element value, as an enumeration is given by text and not by a
    // number in origin.
    const auto versionRow = [&](const char* item) {
        return Q("<newobject><classname>TypoSizeValue</classname><sortament><objectid>") +
               versions->GetObjectID() + Q("</objectid></sortament><itemvalue>исп. ") + Q(item) +
               Q("</itemvalue><propvaluelist><v><propdef>") + version->GetObjectID() +
               Q("</propdef><value>") + Q(item) + Q("</value></v></propvaluelist></newobject>");
    };
    ExpectRefused(versionRow("В"), 120,
                  Q("Для определения свойства \"Импорт: исполнение\" значение свойства \"В\" не существует."),
                  "an enumeration item the definition lacks");
    // Asked from the session's object, which would still list a row that had been attached and
    // then only left unsaved.
    EXPECT_EQ(versions->GetTypoSizeValueByItemValue(Q("исп. В")), nullptr);
    const Reply stored = Request(versionRow("Б"));
    EXPECT_EQ(stored.code, 0) << stored.message.toStdString();
    TTypoSizeValue* b = versions->GetTypoSizeValueByItemValue(Q("исп. Б"));
    ASSERT_TRUE(b);
    // The value is looked up without a context, which is how the row's own size is stored. The
    // item is then compared by its text, so a value stored without an item fails at the ASSERT
    // before it is used.
    TPropValue* value = b->GetOwnPropValueWithContext(version, nullptr);
    ASSERT_TRUE(value && value->GetEnumItem());
    EXPECT_EQ(value->GetEnumItem()->GetItemValue(), Q("Б"));
}

TEST_F(XMLImport, AWholeSortamentReadsBackThroughTheReplyWriter) {
    const Reply r = Request(Corpus(QStringLiteral("valid-sortament-whole.xml")));
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_EQ(r.objects.size(), 1);
    TSortament* s = Find<TSortament>(Q("Импорт: круг калиброванный"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetPropDef().Count(), 2);
    EXPECT_EQ(s->GetMaterial().Count(), 2);
    QStringList rows;
    for (TTypoSizeValue* row : s->GetTypoSizeValue())
        rows << row->GetItemValue();
    // The rows the file gives, and no blank one besides.
    EXPECT_EQ(rows.join(QLatin1Char('|')).toStdString(), "10|12");
    ASSERT_TRUE(s->GetGost_SORT());
    // Followed from the sortament to its sortament proxy, from there to the document and on to the
    // document's TU proxy: all are to hang on one document, not on two of the same name.
    EXPECT_TRUE(s->GetGost_SORT()->GetGost() && s->GetGost_SORT()->GetGost()->GetGost_TU());
    EXPECT_EQ(s->GetSortamentEx().Count(), 1);
    // The reply writer's form of the sortament, as "Properties" writes it.
    auto response = trelmo::newResponse();
    // Calls the writer directly with its options, the properties and the typo-sizes, instead of
    // going through a request. The checks below look for pieces of the XML and not for the full
    // text, so an additional attribute does not break them.
    WriteObject(s, response->objects(), {}, nullptr, {}, optGetProperties | optGetTypoSizes);
    ASSERT_EQ(response->objects()->count(), 1);
    const QString xml = response->xml();
    EXPECT_TRUE(xml.contains(Q("Импорт: круг калиброванный")));
    EXPECT_TRUE(xml.contains(Q("<name>DefSizeName</name><value>Импорт: допуск круга</value>")));
    EXPECT_TRUE(xml.contains(Q("<name>DefSizeName</name><value>Диаметр</value>")));
    EXPECT_TRUE(xml.contains(Q("<name>12</name>")));
    EXPECT_TRUE(xml.contains(Q("<value>ГОСТ 7417-75</value>")));
    QStringList vodudorud;
    for (TMaterial* m : s->GetMaterial())
        vodudorud << m->GetName();
    // The order counts: the materials have to come back as the list compared here gives them, not
    // sorted by name.
    EXPECT_EQ(vodudorud, (QStringList{Q("Сталь 20"), Q("Импорт: сталь 15")}));
}

TEST_F(XMLImport, DescriptionsInlineAndOnlyFromTheImportFolder) {
    ASSERT_EQ(Request(Corpus(QStringLiteral("description-inline.xml"))).code, 0);
    // The trailing underscore is there because inline is a keyword of the language.
    TMaterialGroup* inline_ = Find<TMaterialGroup>(Q("Импорт: с текстом"));
    ASSERT_TRUE(inline_ && inline_->GetDescription());
    // Stored as the rich text every reader takes: the plain text and the reply give the text back.
    EXPECT_TRUE(inline_->GetDescription()->GetStrings().startsWith("{\\rtf"));
    EXPECT_EQ(GetDescriptionPlainText(inline_), Q("Группа для проверки описания"));
    EXPECT_EQ(DescriptionInReply(inline_), Q("Группа для проверки описания"));

    // The import folder is a subfolder of the temporary one, so that a file can lie outside of it
    // and still be removed with the rest when the test ends.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("import"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // An ASSERT leaves only the function it stands in, here the lambda, so a failed open is
    // recorded and the test runs on. Opening for writing also empties an existing file, which the
    // later rewrite of notes.rtf relies on.
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(folder + QStringLiteral("/notes.txt"), Q("Описание из файла\nвторая строка").toUtf8());
    // The word "текст" is written as character numbers: 1090 is "т", 1077 "е", 1082 "к" and 1089
    // "с". The question mark after each is the substitute for readers without Unicode and must not
    // appear in the result, which is "RTF текст".
    write(folder + QStringLiteral("/notes.rtf"),
          QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 RTF "
                     "\\u1090?\\u1077?\\u1082?\\u1089?\\u1090?}"));
    write(root.filePath(QStringLiteral("outside.txt")), QByteArray("secret"));
    // The link itself lies in the import folder and only its target does not. A check of the path
    // as written would let it through, so the import has to look at where the path really leads.
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("outside.txt")), folder + QStringLiteral("/link.txt")));
    // Set for the rest of this test only, as SetUp clears the folder again before the next one.
    platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .writeString(kXMLImportFolderKey, kXMLImportFolderName, folder);

    for (const char* file :
         {"hostile-file-outside.xml", "hostile-file-absolute.xml", "hostile-file-link.xml"})
        ExpectRefused(Corpus(Q(file)), 120, QString(), file);
    // The answer for the link is the same "not found in the import folder" that a missing name
    // would get, and it names link.txt but not the file behind it.
    EXPECT_TRUE(
        Request(Corpus(QStringLiteral("hostile-file-link.xml")))
            .message.startsWith(Q(
                "Ошибка при сохранении описания объекта.\nФайл \"link.txt\" не найден в папке импорта.\n")));

    // 8 bytes is less than the first word of either text, as a Cyrillic letter takes two bytes in
    // UTF-8. The cap has to hold for both ways in, the file and the inline text.
    XMLImportLimits().MaxDescription = 8;
    ExpectRefused(Corpus(QStringLiteral("description-file.xml")), 120,
                  Q("Ошибка при сохранении описания объекта.\nПревышен допустимый размер описания (8 байт).\n"
                    "Возможная причина - неподдерживаемый формат графического файла."),
                  "file over the cap");
    // The name is changed because the group from the start of the test still exists. With the old
    // name the request could fail as a duplicate and would say nothing about the cap.
    ExpectRefused(
        Corpus(QStringLiteral("description-inline.xml")).replace(Q("с текстом"), Q("длинный текст")), 120,
        QString(), "inline text over the cap");
    // Back to the normal limits before the same file is imported again, this time with success.
    // That the name is still free also shows that the refused attempt left no group.
    XMLImportLimits() = TXMLImportLimits();
    ASSERT_EQ(Request(Corpus(QStringLiteral("description-file.xml"))).code, 0);
    TMaterialGroup* withFile = Find<TMaterialGroup>(Q("Импорт: с файлом"));
    ASSERT_TRUE(withFile && withFile->GetDescription());
    EXPECT_EQ(GetDescriptionPlainText(withFile), Q("Описание из файла\nвторая строка"));
    EXPECT_EQ(DescriptionInReply(withFile), Q("Описание из файла\nвторая строка"));
    ASSERT_EQ(Request(Corpus(QStringLiteral("description-file-rtf.xml"))).code, 0);
    TMaterialGroup* withRtf = Find<TMaterialGroup>(Q("Импорт: с файлом RTF"));
    ASSERT_TRUE(withRtf);
    EXPECT_EQ(GetDescriptionPlainText(withRtf), Q("RTF текст"));
    EXPECT_EQ(DescriptionInReply(withRtf), Q("RTF текст"));
    // A file that claims to be RTF and is not is refused, not stored to show empty.
    write(folder + QStringLiteral("/notes.rtf"), QByteArray("{\\rtf1 {{{ broken"));
    // The replacement respects letter case: it turns "с файлом RTF" into a new name and leaves the
    // file name notes.rtf as it is. Without the new name the group made above would be in the way.
    ExpectRefused(Corpus(QStringLiteral("description-file-rtf.xml")).replace(Q("RTF"), Q("RTF 2")), 120,
                  QString(), "broken RTF");
}

// An RTF description file whose text bytes are not of the code page it declares: saved as UTF-8 it
// would read as nonsense ("Р–РёСЂРЅС‹Р№"), so it is refused with the file's name and nothing is
// made. A file written in its code page, raw bytes or escapes, still reads.
TEST_F(XMLImport, AnRtfFileNotInItsCodePageIsRefusedWithItsName) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("import"));
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .writeString(kXMLImportFolderKey, kXMLImportFolderName, folder);
    // Declares code page 1251 and is left open; each case adds its text and the closing brace.
    const QByteArray head("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 ");
    const QByteArray cp1251Word("\xC6\xE8\xF0\xED\xFB\xE9"); // "Жирный" in its code page
    // The first three hold UTF-8 bytes and are refused, also when no code page is declared or when
    // a proper escape comes first. The last one sets the limit of that rule: the bytes D2 BB are
    // "Т»" in 1251 and at the same time a well-formed UTF-8 pair, so being valid UTF-8 is not
    // enough to refuse a file.
    const struct {
        const char* label;
        QByteArray text;
        const char* plain; // nullptr: refused
    } cases[] = {
        {"UTF-8 under 1251", head + Q("Жирный шрифт").toUtf8() + "}", nullptr},
        {"UTF-8 without a declared code page", "{\\rtf1\\ansi " + Q("Сталь").toUtf8() + "}", nullptr},
        {"UTF-8 after escapes", head + "\\'c6 " + Q("ирный").toUtf8() + "}", nullptr},
        {"raw bytes of 1251", head + cp1251Word + "\\par " + cp1251Word + "}", "Жирный\nЖирный"},
        {"escapes of 1251", head + "\\'c6\\'e8\\'f0\\'ed\\'fb\\'e9}", "Жирный"},
        {"1251 bytes that form UTF-8 of no text", head + "\xD2\xBB 1}", "Т» 1"},
    };
    // Numbers the groups, as in "Импорт: кодировка 1", so that one case's group is neither a
    // duplicate for the next nor found in its place.
    int made = 0;
    for (const auto& c : cases) {
        QFile f(folder + QStringLiteral("/notes.rtf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closed before the request, so that the bytes are on the disk when the import opens the
        // file by itself. The name stays notes.rtf throughout, since the corpus file refers to it.
        f.close();
        const QString name = Q("Импорт: кодировка %1").arg(++made);
        const QString xml =
            Corpus(QStringLiteral("description-file-rtf.xml")).replace(Q("Импорт: с файлом RTF"), name);
        if (!c.plain) {
            ExpectRefused(xml, 120, QString(), c.label);
            const Reply r = Request(xml);
            EXPECT_TRUE(r.message.contains(Q("Файл \"notes.rtf\" не читается как RTF")))
                << c.label << ": " << r.message.toStdString();
            // The page is expected in every refusal, also for the case that declares none: such a
            // file is read as 1251.
            EXPECT_TRUE(r.message.contains(Q("1251"))) << c.label << ": " << r.message.toStdString();
            EXPECT_EQ(Find<TMaterialGroup>(name), nullptr) << c.label;
            continue;
        }
        const Reply r = Request(xml);
        ASSERT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
        TMaterialGroup* group = Find<TMaterialGroup>(name);
        ASSERT_TRUE(group) << c.label;
        EXPECT_EQ(GetDescriptionPlainText(group), Q(c.plain)) << c.label;
        EXPECT_EQ(DescriptionInReply(group), Q(c.plain)) << c.label;
    }
}

TEST_F(XMLImport, HostileInputIsRefusedByItsCap) {
    // The first four inputs answer 1000, the code that malformed text has as well; the limits on
    // what is being built, further down, answer 120. Where the text is left open, the code is what
    // tells the two apart.
    ExpectRefused(Corpus(QStringLiteral("hostile-doctype.xml")), 1000, QString(), "document type");
    ExpectRefused(Corpus(QStringLiteral("hostile-deep.xml")), 1000, QString(), "element depth");
    // The elements are empty and lie side by side, so neither depth nor text size can be what
    // refuses them. The next one is the reverse: few elements with a name of 5 MiB.
    ExpectRefused(Q("<objects>") + Q("<x/>").repeated(30000) + Q("</objects>"), 1000, QString(),
                  "element count");
    ExpectRefused(Q("<newobject><classname>MaterialGroup</classname><name>") +
                      QString(5 * 1024 * 1024, QChar('a')) + Q("</name></newobject>"),
                  1000, QString(), "text size");
    ExpectRefused(Corpus(QStringLiteral("hostile-nesting.xml")), 120,
                  Q("Превышена допустимая глубина вложения объектов (16)."), "nesting");

    // Three groups against a limit of two. A failing child would only be listed and the others
    // kept, but passing this limit refuses the whole request: groups 0 and 1 must not be in the
    // catalogue either, which the digest shows.
    XMLImportLimits().MaxObjects = 2;
    QString batch = Q("<objects>");
    for (int i = 0; i < 3; ++i)
        batch +=
            Q("<newobject><classname>ShapeGroup</classname><name>Импорт: лимит %1</name></newobject>").arg(i);
    ExpectRefused(batch + Q("</objects>"), 120, Q("Превышено допустимое число создаваемых объектов (2)."),
                  "objects");
    // The number of objects is put out of the way first, so that time is the only limit left to
    // trip.
    XMLImportLimits().MaxObjects = 2000;
    // With a negative limit even zero elapsed milliseconds are too many, so the refusal comes at
    // once and does not depend on how fast the machine is.
    XMLImportLimits().MaxMilliseconds = -1;
    // Given a new name, since the group of the unchanged file may already be there from an earlier
    // test and would then be refused for that reason instead.
    ExpectRefused(Corpus(QStringLiteral("valid-shapegroup.xml")).replace(Q("профили"), Q("время")), 120,
                  Q("Превышено допустимое время выполнения запроса (-1 мс)."), "time");
}

// Damaged copies of the corpus: every request ends with a reply or a numbered error, never a crash, and
// the session is left without an open block. Run under the sanitizers for the real check.
TEST_F(XMLImport, DamagedFilesEndWithAReplyOrANumberedError) {
    QStringList corpus;
    // The files left out are those that name a description file on the disk; the damage is done to
    // texts that are complete in themselves.
    for (const QString& name : QDir(QStringLiteral(VD_XMLIMPORT_DIR)).entryList({QStringLiteral("*.xml")}))
        if (!name.startsWith(QLatin1String("description-file")) &&
            !name.startsWith(QLatin1String("hostile-file")))
            corpus << Corpus(name);
    // Unset, not a number, zero and negative all come to 300 runs; a larger number is for a longer
    // search.
    const int runs = qEnvironmentVariableIntValue("VD_XMLIMPORT_MUTATIONS") > 0
                         ? qEnvironmentVariableIntValue("VD_XMLIMPORT_MUTATIONS")
                         : 300;
    // A fixed seed gives the same sequence of damaged texts on every run over the same corpus, so
    // the index printed with a failure leads back to its text. Repeat from the start and not from
    // that index alone, because damaged files that still succeed change the catalogue for those
    // after them.
    QRandomGenerator random(102);
    static const char* const pieces[] = {"<newobject>", "</newobject>",
                                         "<objectid>",  "<classname>Material</classname>",
                                         "<partof>",    "</partof>",
                                         "&amp;",       "<![CDATA[x]]>",
                                         "\"",          "<",
                                         ">",           "objects"};
    for (int i = 0; i < runs; ++i) {
        QString text = corpus[int(random.bounded(corpus.size()))];
        const int edits = 1 + int(random.bounded(4));
        // One to four edits. The loop stops when a removal has left nothing, as an empty text has
        // no position to choose.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = int(random.bounded(text.size()));
            switch (random.bounded(4)) {
            case 0:
                // Takes out 1 to 20 characters, or fewer when the text ends before that.
                text.remove(at, 1 + int(random.bounded(20)));
                break;
            case 1:
                text.insert(at, Q(pieces[random.bounded(int(std::size(pieces)))]));
                break;
            case 2:
                // Codes 32 to 126, the printable ASCII characters, so brackets, quotes and slashes
                // turn up in wrong places too.
                text[at] = QChar(ushort(32 + random.bounded(95)));
                break;
            default:
                // Copies up to 199 characters of the text itself to another place. This gives
                // repeated and wrongly nested elements that still look like real ones, and so gets
                // further into the import than random characters would.
                text.insert(at, text.mid(int(random.bounded(text.size())), int(random.bounded(200))));
                break;
            }
        }
        const Reply r = Request(text);
        // Damage does not have to lead to an error, for example when it hits only a name, so a
        // code of 0 is accepted. Only an error without a text is wrong.
        if (r.code != 0) {
            EXPECT_FALSE(r.message.isEmpty()) << i;
        }
        // An ASSERT and not an EXPECT: an open block or an unsaved object would be carried into
        // the following runs, and their failures would hide the text that caused it.
        ASSERT_EQ(Space().UndoManager()->Level(), 0) << i;
        ASSERT_EQ(DirtyCount(), 0u) << i;
    }
}

} // namespace
