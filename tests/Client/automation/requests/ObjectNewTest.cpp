// "ObjectNew": each builder's successes as the catalogue stores them, and every refusal leaving the
// database, the session and the undo levels as they were.
#include "Client/automation/ComRequestObjectNew.h"
#include "Client/automation/ComRequestXMLObjectCreator.h"
#include "Client/model/DescriptionServices.h"
#include "Client/ui/EditorDispatch.h"
#include "RequestsFixture.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/objectsystem/persist/FaultSwitch.h"

using namespace requeststest;

namespace {

const QString kMetals = QStringLiteral("V1A6C0E2B5D7F4C1A9E3B8D2F6A4C7E10");
const QString kSteels = QStringLiteral("V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21");
const QString kGost1050Mat = QStringLiteral("V8F6C6065BE1B3EDAC28942E24CC4D642");
const QString kMatDocs = QStringLiteral("V6280BC1D74AC523C57FABF848C462956");
const QString kSortDocs = QStringLiteral("VB6C42875CCED6A723A9E50A2B7C545EB");
const QString kTuDocs = QStringLiteral("V7196FC3E284A90B5FD36BC2EA0845F67");
const QString kGost2590Sort = QStringLiteral("V6A1C730E028CBFEB24F472539DC31385");
const QString kShapes = QStringLiteral("V397A3E5F803826844679253C1398DEA0");
const QString kRound = QStringLiteral("V1D9D3397B0E0F7D3B502B8F84EA01F39");
const QString kHotRolled = QStringLiteral("VD73DD613C79FA79C56CBF1FDFA92DB44");
const QString kRolled = QStringLiteral("V9655C7317F4711BF87ABEC594AB63D08");
const QString kRoundBar = QStringLiteral("V5A1F8AB6E39E87358979CF65E19A3FA0");
const QString kBar = QStringLiteral("VC6EB41837D9FE50A428C0173F5D9A4BC");
const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kD16 = QStringLiteral("V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65");
const QString kTu5228 = QStringLiteral("V93B81E504A6CB2D71F58DE40C2A67189");
const QString kDiameter = QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C");
const QString kMeterMass = QStringLiteral("V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76");

std::vector<Attr> New(const char* cls, std::vector<Attr> fields) {
    std::vector<Attr> all{{QStringLiteral("ClassID"), QString::fromUtf8(cls)},
                          {QStringLiteral("Client"), "0"}};
    all.insert(all.end(), fields.begin(), fields.end());
    return all;
}

class ObjectNew : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_objectnew")); }

    // The new object's identifier; the request succeeded and wrote what it made.
    static QString Created(const std::vector<Attr>& attributes, const std::string& label) {
        TakeWrites();
        const Reply r = Run(QStringLiteral("ObjectNew"), attributes);
        EXPECT_EQ(r.code, 0) << label << ": " << r.message.toStdString();
        EXPECT_FALSE(TakeWrites().isEmpty()) << label;
        EXPECT_EQ(DirtyCount(), 0u) << label;
        EXPECT_EQ(Space().UndoManager()->Level(), 0) << label;
        return r.attribute(QStringLiteral("ObjectID"));
    }
};

TEST_F(ObjectNew, RefusalsAnswerTheirErrorAndLeaveTheCatalogueAsItWas) {
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        int code;
        const char* message;
    } cases[] = {
        {"a class the kinds do not create", New("MeasurementUnit", {{"Name", "x"}}), 109,
         "\"MeasurementUnit\" недопустимое имя класса."},
        {"a creatable class without a builder", New("Context", {{"Name", "x"}}), 109,
         "\"Context\" недопустимое имя класса."},
        {"an unknown class", New("NoSuchClass", {}), 109, "Класс \"NoSuchClass\" не существует."},
        {"no Client",
         {{"ClassID", "MaterialGroup"}, {"Name", "x"}},
         3,
         "ObjectNew. Отсутствует атрибут \"Client\""},
        {"a second root material group of a name", New("MaterialGroup", {{"Name", "металлы"}}), 5,
         "\"Металлы\". Дубликаты недопустимы."},
        {"a child group of a name", New("MaterialGroup", {{"PartOf", kMetals}, {"Name", "Стали"}}), 5,
         "\"Металлы\\Стали\". Дубликаты недопустимы."},
        {"property domain 4", New("PropDefGroup", {{"Name", "x"}, {"propdefdomain", "4"}}), 4, nullptr},
        {"a group without a name", New("MaterialGroup", {{"PartOf", kMetals}}), 3, nullptr},
        {"a material of a name in its document",
         New("Material", {{"PartOf", kSteels}, {"GOST", kGost1050Mat}, {"Name", "сталь 20"}}), 5,
         "\"Металлы\\Стали\\Сталь 20\". Дубликаты недопустимы."},
        {"a material code in use",
         New("Material", {{"PartOf", kSteels}, {"Name", "Сталь 99"}, {"Code", "КР20-20"}}), 1004,
         "Дубликаты кодов недопустимы."},
        {"ability 2", New("Material", {{"PartOf", kSteels}, {"Name", "Сталь 98"}, {"Ability", "2"}}), 4,
         nullptr},
        {"a shape of a name", New("Shape", {{"PartOf", kShapes}, {"Name", "круг"}}), 5,
         "\"Профили\\Круг\". Дубликаты недопустимы."},
        {"a processing under a shape group", New("Processing", {{"PartOf", kShapes}, {"Name", "x"}}), 2,
         nullptr},
        {"a document on vodudorud under sortament documents",
         New("GOST_Mat", {{"PartOf", kSortDocs}, {"Name", "ГОСТ 1"}}), 1003,
         "Несовместимый тип родительской группы."},
        {"a document that has its proxy", New("GOST_Mat", {{"PartOf", kMatDocs}, {"Name", "гост 1050-2013"}}),
         100, "\"гост 1050-2013\" уже существует."},
        {"a sortament of a name, document and processing",
         New("Sortament", {{"PartOf", kRolled},
                           {"GOST", kGost2590Sort},
                           {"Processing", kHotRolled},
                           {"Name", "Круг горячекатаный"},
                           {"SortamentMaterial", "", {{kSteel20, kTu5228}}}}),
         5, "\"Прокат\\Круг горячекатаный\". Дубликаты недопустимы."},
        {"a sortament naming no existing material",
         New("Sortament", {{"PartOf", kRolled},
                           {"GOST", kGost2590Sort},
                           {"Name", "Круг новый"},
                           {"PropDef", "", {{kDiameter, ""}}},
                           {"SortamentMaterial", "", {{"V000", kTu5228}}}}),
         2, "Объект класса \"Material\" с идентификатором \"V000\" не существует"},
        {"a sortament whose material names no document",
         New("Sortament", {{"PartOf", kRolled},
                           {"GOST", kGost2590Sort},
                           {"Name", "Круг новый"},
                           {"SortamentMaterial", "", {{kSteel20, "V000"}}}}),
         2, "Объект класса \"GOST_TU\" с идентификатором \"V000\" не существует"},
        {"a sortament whose size is a definition of no sortament",
         New("Sortament", {{"PartOf", kRolled},
                           {"GOST", kGost2590Sort},
                           {"Name", "Круг новый"},
                           {"PropDef", "", {{kDiameter, ""}, {kMeterMass, ""}}},
                           {"SortamentMaterial", "", {{kSteel20, kTu5228}}}}),
         2, nullptr},
        {"a sortament without the list",
         New("Sortament", {{"PartOf", kRolled}, {"GOST", kGost2590Sort}, {"Name", "Круг новый"}}), 1005,
         nullptr},
        {"an instance code in use",
         New("SortamentEx", {{"Sortament", kRoundBar},
                             {"Material", kD16},
                             {"GOST", kTu5228},
                             {"Code", "20"},
                             {"TypoSizeValue", "25"}}),
         1004, nullptr},
        {"an instance of a new pair without a document",
         New("SortamentEx", {{"Sortament", kBar}, {"Material", kSteel20}, {"TypoSizeValue", "1"}}), 6,
         "Отсутствует документ на ТУ."},
        {"an instance of a new pair without its typo-size",
         New("SortamentEx",
             {{"Sortament", kRoundBar}, {"Material", kD16}, {"GOST", kTu5228}, {"TypoSizeValue", "99"}}),
         1006, "Не определен типоразмер."},
        // Named by the new instance's derived name, which the fixture's catalogue (without designation
        // patterns) leaves empty.
        {"an instance that exists",
         New("SortamentEx", {{"Sortament", kRoundBar}, {"Material", kSteel20}, {"TypoSizeValue", "20"}}), 5,
         nullptr},
    };
    for (const auto& c : cases) {
        const TMaterial* d16 = Find<TMaterial>(Q("Д16"));
        const int ability = d16 ? d16->GetAbility() : -1;
        ExpectRefused(QStringLiteral("ObjectNew"), c.attributes, c.code, c.message ? Q(c.message) : QString(),
                      c.label);
        // The builders' side effects went with the block: the material's ability, the new pair.
        EXPECT_EQ(Find<TMaterial>(Q("Д16"))->GetAbility(), ability) << c.label;
    }
    EXPECT_EQ(Find<TSortament>(Q("Круг новый")), nullptr);
}

TEST_F(ObjectNew, GroupsGoUnderTheirParentOrIntoTheirPropertyDomain) {
    const QString root =
        Created(New("MaterialGroup", {{"Name", "Композиты"}, {"Description", "Слоистые"}}), "root");
    auto* group = ByID<TMaterialGroup>(root);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetPartOf(), nullptr);
    EXPECT_EQ(group->GetDescriptionAsText(), Q("Слоистые"));

    const QString child =
        Created(New("MaterialGroup", {{"PartOf", root}, {"Name", "Углепластики"}}), "child");
    EXPECT_EQ(ByID<TMaterialGroup>(child)->GetPartOf(), group);

    const QString defs =
        Created(New("PropDefGroup", {{"Name", "Габариты"}, {"propdefdomain", "2"}}), "domain 2");
    auto* defGroup = ByID<TPropDefGroup>(defs);
    ASSERT_NE(defGroup, nullptr);
    EXPECT_EQ(defGroup->GetPropDefDomainNative(), Space().GetPropDefDomain(2));
    // The same name again in that domain is a duplicate.
    ExpectRefused(QStringLiteral("ObjectNew"),
                  New("PropDefGroup", {{"Name", "габариты"}, {"propdefdomain", "2"}}), 5, {},
                  "domain duplicate");
}

TEST_F(ObjectNew, AMaterialWithACodeIsApplicableWhateverAbilitySays) {
    const QString id = Created(New("Material", {{"PartOf", kSteels},
                                                {"GOST", kGost1050Mat},
                                                {"Name", "Сталь 45"},
                                                {"Code", " 45 "},
                                                {"Ability", "0"}}),
                               "material");
    auto* material = ByID<TMaterial>(id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetAbility(), 1);
    EXPECT_EQ(material->GetCode(), Q("45"));
    EXPECT_EQ(material->GetGost_Mat(), ByID<TGOST_Mat>(kGost1050Mat));

    const QString plain = Created(New("Material", {{"PartOf", kSteels}, {"Name", "Сталь 50"}}), "no code");
    EXPECT_EQ(ByID<TMaterial>(plain)->GetAbility(), 0);
}

// Every builder takes a description up to the catalogue's one limit of a description from outside
// (the XML import's too) and refuses a longer one with error 4, nothing written; so too a text within
// that limit whose rich text would pass the stored limit (eleven bytes a line break), and one of more
// paragraphs than a description stores, however few its bytes.
TEST_F(ObjectNew, EveryBuilderRefusesADescriptionOverTheLimit) {
    const QString over(kMaxDescriptionBytes + 1, QLatin1Char('x'));
    // In UTF-8 a Cyrillic letter is two bytes: half as many letters pass the limit.
    const QString overCyrillic(kMaxDescriptionBytes / 2 + 1, QChar(0x0436));
    const QString lineBreaks(kMaxDescriptionBytes, QLatin1Char('\n'));
    // One paragraph more than stored: the last line break starts an empty one.
    const QString manyLines = QStringLiteral("x\n").repeated(kMaxDescriptionParagraphs);
    const struct {
        const char* label;
        std::vector<Attr> attributes;
    } cases[] = {
        {"group", New("MaterialGroup", {{"Name", "Группа с описанием"}})},
        {"shape", New("Shape", {{"PartOf", kShapes}, {"Name", "Форма с описанием"}})},
        {"material", New("Material", {{"PartOf", kSteels}, {"Name", "Материал с описанием"}})},
        {"document", New("GOST_Mat", {{"PartOf", kMatDocs}, {"Name", "ГОСТ с описанием"}})},
        {"sortament",
         New("Sortament", {{"PartOf", kRolled}, {"GOST", kGost2590Sort}, {"Name", "Сортамент с описанием"}})},
    };
    for (const auto& c : cases)
        for (const QString& text : {over, overCyrillic, lineBreaks, manyLines}) {
            std::vector<Attr> attributes = c.attributes;
            attributes.push_back({QStringLiteral("Description"), text});
            ExpectRefused(QStringLiteral("ObjectNew"), attributes, 4,
                          QStringLiteral("ObjectNew. \"%1\" - недопустимое значение атрибута \"Description\"")
                              .arg(text.left(64)),
                          c.label);
        }
    const QString id =
        Created(New("Material", {{"PartOf", kSteels},
                                 {"Name", "Материал с длинным описанием"},
                                 {"Description", QString(kMaxDescriptionBytes, QLatin1Char('x'))}}),
                "at the limit");
    auto* material = ByID<TMaterial>(id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetDescriptionAsText().size(), kMaxDescriptionBytes);
    QString why;
    QByteArray rtf;
    EXPECT_FALSE(DescriptionRtfOf(over.toUtf8(), rtf, false, &why));
    EXPECT_EQ(why, Q("Превышен допустимый размер описания (4194304 байт)"));
    // Paragraphs count before a document is made of the text, for the plain text of a request and of an
    // import alike.
    for (const bool rtfAllowed : {false, true}) {
        for (const QString& text : {lineBreaks, manyLines}) {
            EXPECT_FALSE(DescriptionRtfOf(text.toUtf8(), rtf, rtfAllowed, &why));
            EXPECT_EQ(why, Q("Превышено допустимое число абзацев описания (10000)"));
            EXPECT_TRUE(rtf.isEmpty());
        }
    }
    // An RTF text (the import's, a client's file) of more paragraphs than stored, each a "\\par", and one
    // at the cap.
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\n";
    EXPECT_FALSE(DescriptionRtfOf(head + QByteArray("x\\par\n").repeated(kMaxDescriptionParagraphs) + "}",
                                  rtf, true, &why));
    EXPECT_EQ(why, Q("Превышено допустимое число абзацев описания (10000)"));
    EXPECT_TRUE(DescriptionRtfOf(head + QByteArray("x\\par\n").repeated(kMaxDescriptionParagraphs - 1) + "x}",
                                 rtf, true, &why))
        << why.toStdString();
    EXPECT_TRUE(DescriptionRtfOf(
        (QStringLiteral("x\n").repeated(kMaxDescriptionParagraphs - 1) + "x").toUtf8(), rtf, false, &why))
        << why.toStdString();
    // A text stored before the caps, of more paragraphs than any writer stores now, is read as far as a
    // writer stores: its first paragraphs, never a document of the whole.
    auto* before = make<TDescription>();
    before->SetStrings(head + QByteArray("x\\par\n").repeated(3 * kMaxDescriptionParagraphs) + "x}");
    EXPECT_EQ(GetDescriptionPlainText(before),
              (QStringLiteral("x\n").repeated(kMaxDescriptionParagraphs - 1) + "x"));
    before->deleteObject();
    // Cyrillic up to the limit as it comes is stored (four bytes a letter).
    EXPECT_TRUE(DescriptionRtfOf(QString(kMaxDescriptionBytes / 2, QChar(0x0436)).toUtf8(), rtf, false, &why))
        << why.toStdString();
    EXPECT_LE(rtf.size(), kMaxStoredDescriptionBytes);
    EXPECT_EQ(XMLImportLimits().MaxDescription, kMaxDescriptionBytes) << "one limit for every way in";
}

TEST_F(ObjectNew, AReusedDocumentKeepsWhatTheRequestLeavesEmpty) {
    TGOST* document = Find<TGOST>(Q("ГОСТ 2590-2006"));
    ASSERT_NE(document, nullptr);
    const QString title = document->GetTitle();
    ASSERT_FALSE(title.isEmpty());
    const QString id =
        Created(New("GOST_Mat", {{"PartOf", kMatDocs}, {"Name", "ГОСТ 2590-2006"}, {"URL", ""}}), "reuse");
    auto* proxy = ByID<TGOST_Mat>(id);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetGost(), document);
    EXPECT_EQ(document->GetTitle(), title);
    // Proxies carry their document's designation as their name, a reused document's and a new one's.
    EXPECT_EQ(proxy->GetName(), Q("ГОСТ 2590-2006"));

    const QString fresh = Created(New("GOST_TU", {{"PartOf", kTuDocs},
                                                  {"Name", "ТУ 14-1-1"},
                                                  {"Designation", "Прутки"},
                                                  {"URL", "http://example.org/tu"}}),
                                  "new document");
    TGOST* made = ByID<TGOST_TU>(fresh)->GetGost();
    EXPECT_EQ(made->GetTitle(), Q("Прутки"));
    EXPECT_EQ(made->GetUrl(), Q("http://example.org/tu"));
    EXPECT_EQ(ByID<TGOST_TU>(fresh)->GetName(), Q("ТУ 14-1-1"));
}

TEST_F(ObjectNew, ASortamentTakesItsDefiningSizesAndVodudorud) {
    const QString id =
        Created(New("Sortament", {{"PartOf", kRolled},
                                  {"GOST", kGost2590Sort},
                                  {"Shape", kRound},
                                  {"Name", "Круг калиброванный"},
                                  // a size or a material listed twice is taken once
                                  {"PropDef", "", {{kDiameter, ""}, {kDiameter, ""}}},
                                  {"SortamentMaterial", "", {{kD16, kTu5228}, {kD16, kTu5228}}}}),
                "sortament");
    auto* sortament = ByID<TSortament>(id);
    ASSERT_NE(sortament, nullptr);
    ASSERT_EQ(sortament->GetPropDef().Count(), 1);
    EXPECT_EQ(sortament->GetPropDef()[0]->GetObjectID(), kDiameter);
    EXPECT_EQ(sortament->GetSortamentPropDef()[0]->GetOptions(), 0);
    ASSERT_EQ(sortament->GetSortamentMaterial().Count(), 1);
    EXPECT_EQ(sortament->GetSortamentMaterial()[0]->GetMaterial()->GetObjectID(), kD16);
    EXPECT_EQ(sortament->GetSortamentMaterial()[0]->GetGost_TU()->GetObjectID(), kTu5228);
}

TEST_F(ObjectNew, AnInstanceOfANewPairMakesThePairAndTheMaterialApplicable) {
    const QString id = Created(New("SortamentEx", {{"Sortament", kRoundBar},
                                                   {"Material", kD16},
                                                   {"GOST", kTu5228},
                                                   {"Code", " Д16-25 "},
                                                   {"TypoSizeValue", "25"}}),
                               "instance");
    auto* instance = ByID<TSortamentEx>(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetCode(), Q("Д16-25"));
    EXPECT_EQ(instance->GetName(), instance->GetDerivedName());
    EXPECT_EQ(instance->GetSortamentMaterial()->GetGost_TU()->GetObjectID(), kTu5228);
    EXPECT_EQ(Find<TMaterial>(Q("Д16"))->GetAbility(), 1);
}

// The edit dialog opens on the new object through the editor dispatch, owned by the caller, before
// anything of the request is written: a Cancel leaves the file as before the request, an OK writes the
// object. A write refused while the dialog is open takes back the whole request: the user is told once,
// the client gets an error, never the identifier of an object the file does not hold.
TEST_F(ObjectNew, TheDialogDecidesWhetherTheObjectIsWritten) {
    const struct {
        const char* label;
        const char* name;
        bool accept;
        bool refuse;
    } cases[] = {
        {"cancelled", "Отменённая", false, false},
        {"accepted", "Принятая", true, false},
        {"cancelled while writes are refused", "Отменённая при отказе", false, true},
        {"accepted while writes are refused", "Принятая при отказе", true, true},
    };
    for (const auto& c : cases) {
        std::vector<TDialogSettings> seen;
        RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object* object, const TNewObjectParams& params) {
            seen.push_back(params.Settings);
            EXPECT_TRUE(object->isNew()) << c.label << ": written before the dialog's answer";
            EXPECT_TRUE(TakeWrites().isEmpty()) << c.label;
            if (c.refuse)
                osys::persist::faults::refuseTables({QStringLiteral("AbsTreeNode")});
            return c.accept ? object : nullptr;
        });
        // The id counter is no content: a refused save may have taken ids in its own transaction.
        const auto rows = [] {
            return automationtest::CatalogueDigest(Space().Connection(), {Q("BOLD_ID")});
        };
        const QByteArray before = rows();
        shared()->dialogs.Clear();
        Client().stored.clear();
        TakeWrites();
        Reply r;
        QString raised;
        try {
            r = Run(
                QStringLiteral("ObjectNew"),
                {{"ClassID", "MaterialGroup"}, {"ShowDialog", "1"}, {"Client", "777"}, {"Name", Q(c.name)}});
        } catch (const osys::persist::SaveError& refused) {
            raised = refused.message();
        }
        const int refusedStatements = osys::persist::faults::refused();
        osys::persist::faults::clear();
        RegisterEditor(TEditorKind::GroupWizard, {});

        ASSERT_EQ(seen.size(), 1u) << c.label;
        EXPECT_EQ(seen[0].Mode, dmEdit) << c.label;
        EXPECT_EQ(seen[0].OwnerWindow, quintptr(777)) << c.label;
        EXPECT_EQ(Client().stored, std::vector<qint64>{777}) << c.label;
        EXPECT_EQ(DirtyCount(), 0u) << c.label;
        EXPECT_EQ(Space().UndoManager()->Level(), 0) << c.label;
        if (c.accept && !c.refuse) {
            if (!raised.isEmpty()) {
                ADD_FAILURE() << c.label << ": " << raised.toStdString();
                continue;
            }
            EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
            ASSERT_NE(Find<TMaterialGroup>(Q(c.name)), nullptr) << c.label;
            EXPECT_EQ(r.attribute(QStringLiteral("ObjectID")), Find<TMaterialGroup>(Q(c.name))->GetObjectID())
                << c.label;
            EXPECT_TRUE(shared()->dialogs.MessageTexts().isEmpty()) << c.label;
            continue;
        }
        EXPECT_EQ(Find<TMaterialGroup>(Q(c.name)), nullptr) << c.label;
        EXPECT_EQ(rows(), before) << c.label << ": the file as before the request";
        if (c.accept) {
            // The refused write is the client's error, and the user's one message says it was taken back.
            EXPECT_GT(refusedStatements, 0) << c.label;
            EXPECT_FALSE(raised.isEmpty()) << c.label << ": answered code " << r.code;
            const QStringList told = shared()->dialogs.MessageTexts();
            ASSERT_EQ(told.size(), 1) << c.label;
            EXPECT_TRUE(told[0].endsWith(Q("Внесенные изменения отменены."))) << told[0].toStdString();
        } else {
            // Nothing was written, so nothing was refused: a cancelled dialog as any other.
            EXPECT_TRUE(TakeWrites().isEmpty()) << c.label;
            if (!raised.isEmpty()) {
                ADD_FAILURE() << c.label << ": " << raised.toStdString();
                continue;
            }
            EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
            EXPECT_FALSE(r.has(QStringLiteral("ObjectID"))) << c.label;
            EXPECT_TRUE(shared()->dialogs.MessageTexts().isEmpty()) << c.label;
        }
    }
}

// While a client's new material waits in its dialog, another client lists the group's members, asks the
// material's properties by the key it was given and evaluates expressions of its own over the materials:
// the file does not hold the material yet, so the other client neither sees it listed nor finds it by its
// key, and an expression whose answer could hold it (a name, a count, a selection) is refused as busy
// rather than answered with what the file does not hold. Once the dialog is answered, every request
// answers what the file then holds.
TEST_F(ObjectNew, AnObjectWaitingInItsDialogIsHandedToNoOtherClient) {
    RecordingClient secondClient;
    TComRequestEvaluator second(&secondClient, &Space());
    const auto members = [&] {
        const Reply r = RunRequest(second, QStringLiteral("GroupMembers"),
                                   {{"ClassID", "MaterialGroup"}, {"ObjectID", kSteels}});
        EXPECT_EQ(r.code, 0) << r.message.toStdString();
        return r.outline();
    };
    const auto properties = [&](const QString& key) {
        return RunRequest(second, QStringLiteral("Properties"),
                          {{"ClassID", "Material"}, {"ObjectID", key}, {"Action", "get"}});
    };
    // An expression's answer as the client reads it: the error code, the values, the objects' outline.
    struct Evaluated {
        int code = 0;
        QStringList values;
        QStringList objects;
    };
    const auto evaluate = [&](const QString& expression) {
        const Reply r =
            RunRequest(second, QStringLiteral("EvaluateExpression"), {{"Expression", expression}});
        Evaluated answer{r.code, {}, r.outline()};
        const auto attributes = r.response->attributes();
        for (int i = 0; i < attributes->count(); ++i)
            if (attributes->item(i)->name().isEmpty())
                answer.values << attributes->item(i)->value();
        return answer;
    };
    // The client's own texts, each selecting the case's material by its name.
    const struct {
        const char* label;
        const char* name;
        bool accept;
        const char* selected;
    } cases[] = {
        {"cancelled", "Сталь в диалоге 1", false,
         "Material.allInstances->select(name = 'Сталь в диалоге 1')"},
        {"accepted", "Сталь в диалоге 2", true, "Material.allInstances->select(name = 'Сталь в диалоге 2')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = members();
        ASSERT_FALSE(before.isEmpty());
        const QStringList expressions = {Q("Material.allInstances.name"), Q("Material.allInstances->size"),
                                         Q(c.selected) + Q("->size"), Q(c.selected)};
        const Evaluated countBefore = evaluate(expressions[1]);
        ASSERT_EQ(countBefore.code, 0);
        ASSERT_EQ(countBefore.values.size(), 1);
        QString key;
        QStringList listedMeanwhile;
        Reply askedMeanwhile;
        std::vector<Evaluated> evaluatedMeanwhile;
        RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams&) {
            key = static_cast<TMaterial*>(object)->GetObjectID();
            listedMeanwhile = members();
            askedMeanwhile = properties(key);
            for (const QString& expression : expressions)
                evaluatedMeanwhile.push_back(evaluate(expression));
            return c.accept ? object : nullptr;
        });
        const Reply r = Run(QStringLiteral("ObjectNew"),
                            New("Material", {{"PartOf", kSteels}, {"ShowDialog", "1"}, {"Name", Q(c.name)}}));
        RegisterEditor(TEditorKind::MaterialWizard, {});
        ASSERT_EQ(r.code, 0) << r.message.toStdString();
        ASSERT_FALSE(key.isEmpty()) << "the dialog did not open";

        EXPECT_EQ(listedMeanwhile, before);
        EXPECT_EQ(askedMeanwhile.code, 2) << askedMeanwhile.outline().join('|').toStdString();
        EXPECT_TRUE(askedMeanwhile.outline().isEmpty()) << askedMeanwhile.outline().join('|').toStdString();
        ASSERT_EQ(evaluatedMeanwhile.size(), size_t(expressions.size()));
        for (int i = 0; i < expressions.size(); ++i) {
            const Evaluated& meanwhile = evaluatedMeanwhile[size_t(i)];
            EXPECT_EQ(meanwhile.code, 1021) << expressions[i].toStdString();
            EXPECT_TRUE(meanwhile.values.isEmpty())
                << expressions[i].toStdString() << ": " << meanwhile.values.join('|').toStdString();
            EXPECT_TRUE(meanwhile.objects.isEmpty()) << expressions[i].toStdString();
        }
        const Evaluated names = evaluate(expressions[0]);
        const Evaluated count = evaluate(expressions[1]);
        const Evaluated selectedCount = evaluate(expressions[2]);
        const Evaluated selectedObjects = evaluate(expressions[3]);
        EXPECT_EQ(names.code, 0);
        EXPECT_EQ(names.values.contains(Q(c.name)), c.accept) << names.values.join('|').toStdString();
        EXPECT_EQ(count.values,
                  QStringList{QString::number(countBefore.values[0].toInt() + (c.accept ? 1 : 0))});
        EXPECT_EQ(selectedCount.values, QStringList{c.accept ? Q("1") : Q("0")});
        EXPECT_EQ(selectedObjects.objects.size(), c.accept ? 1 : 0)
            << selectedObjects.objects.join('|').toStdString();

        const QStringList after = members();
        const Reply asked = properties(key);
        EXPECT_EQ(after.size(), before.size() + (c.accept ? 1 : 0)) << after.join('|').toStdString();
        EXPECT_EQ(after.join('|').contains(Q(c.name)), c.accept) << after.join('|').toStdString();
        EXPECT_EQ(asked.code, c.accept ? 0 : 2) << asked.message.toStdString();
        EXPECT_EQ(Find<TMaterial>(Q(c.name)) != nullptr, c.accept);
    }
}

} // namespace
