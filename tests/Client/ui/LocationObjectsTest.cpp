// Location objects over a small catalogue: the chain of every tab kind written and read back, the
// two text forms, key look-ups, the outside parser, and damaged texts.
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/LoadObjects.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include "Client/core/settings/SettingsSections.h"
#include "Client/core/settings/TransientSettings.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Turns a QString into UTF-8 bytes, so that test messages and the comparisons with narrow string
// literals work on readable text.
std::string str(const QString& s) {
    return s.toStdString();
}

// Materials in a group, a sortament with its processing, shape and documents, a pair under
// technical conditions with one instance, a gluing, a context, a property definition with an
// enumeration item, a coating and a coating instance.
struct Scene {
    // Has to stay the first member: the initialisers below call it, and C++ runs them in the order
    // of declaration.
    Catalogue c;
    osys::ObjectSpace* sys = &c.space();
    TMaterialGroup* group = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TMaterial* other = c.named<TMaterial>(QStringLiteral("Сталь 45"));
    TMaterial* glue = c.named<TMaterial>(QStringLiteral("Клей БФ-2"));
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TProcessing* processing = c.named<TProcessing>(QStringLiteral("Горячекатаный"));
    TShape* shape = c.named<TShape>(QStringLiteral("Плоский"));
    TGOST_Mat* docMat = c.document<TGOST_Mat>(QStringLiteral("ГОСТ 1050"));
    TGOST_SORT* docSort = c.document<TGOST_SORT>(QStringLiteral("ГОСТ 19903"));
    TGOST_TU* docTU = c.document<TGOST_TU>(QStringLiteral("ТУ 14-1"));
    // The pair, the instance and the gluing start as null because each is made from objects that
    // the constructor has to link first.
    TSortamentMaterial* pair = nullptr;
    TSortamentEx* instance = nullptr;
    TGluing* gluing = nullptr;
    TContext* context = c.named<TContext>(QStringLiteral("Контекст"));
    TPropDef* propDef = c.named<TPropDef>(QStringLiteral("Покрытие"));
    TPropDefEnumItem* item = c.make<TPropDefEnumItem>();
    TCoating* coating = c.named<TCoating>(QStringLiteral("Цинк"));
    TCoatingEx* coatingEx = c.make<TCoatingEx>();

    // Links the loose objects in dependency order: the pair needs the sortament and the material,
    // and the instance needs the pair. The tests rely on these links to find the root of a chain,
    // for example the processing above a sortament.
    Scene() {
        group->GetParts().Add(material);
        material->SetGost_Mat(docMat);
        sortament->SetProcessing(processing);
        sortament->SetShape(shape);
        sortament->SetGost_SORT(docSort);
        pair = Catalogue::pair(sortament, material);
        // The technical conditions hang on the pair, not on the sortament. A sortament by itself
        // therefore does not say which document it is shown under, and the chain table has to pass
        // the document as the related object.
        pair->SetGost_TU(docTU);
        instance = c.instance(pair);
        // The second member is a group, not a material, so the composite keys of this gluing mix a
        // group id with two material ids.
        gluing = c.gluing(material, group, glue);
        item->SetPropDef(propDef);
        // Written with a capital letter on purpose for the tests: a later look-up uses the same
        // word in lower case and must still find the coating instance.
        item->SetItemValue(QStringLiteral("Цинковое"));
        coatingEx->SetLeftMember(material);
        coatingEx->SetRightMember(coating);
        // The item completes the coating instance. Its property definition and its value are the
        // last two parts of the composite key that CompositeKeys puts together by hand.
        coatingEx->SetEnumItem(item);
    }
    // The cast result is used without a check, so callers may pass only objects that derive from
    // TIDAbleObject.
    QString id(osys::Object* o) const { return dynamic_cast<TIDAbleObject*>(o)->GetObjectID(); }
};

using Chain = std::vector<osys::Object*>;

// Each row goes object to location, location to text, text to a second location and back to text.
// Kind and chain are checked on both locations, so a fault in building shows up apart from a fault
// in reading.
TEST(LocationObjects, EveryRowOfTheChainTableSurvivesTheTextForm) {
    Scene s;
    struct Row {
        const char* label;
        int kind;
        osys::Object* object;
        // Gives the document when the object alone does not settle it, as for a sortament under
        // technical conditions; null in the rows that need no such help.
        osys::Object* related;
        // Differs from the requested kind only for 33, which stands for any of the document kinds
        // and is settled to 3, 4 or 5 from the object: a material gives 3, a sortament 4,
        // technical conditions 5.
        int expectedKind;
        Chain chain;
    };
    // A chain runs from the root of the tab down to the object itself. The instance on kind 3
    // gives document, material, sortament, instance; on kind 4 the sortament comes before the
    // material. The pair has no entry of its own: the material and the sortament next to each
    // other stand for it.
    const std::vector<Row> rows{
        {"0 material", 0, s.material, nullptr, 0, {s.material}},
        {"0 pair", 0, s.pair, nullptr, 0, {s.material, s.sortament}},
        {"0 instance", 0, s.instance, nullptr, 0, {s.material, s.sortament, s.instance}},
        {"1 processing", 1, s.processing, nullptr, 1, {s.processing}},
        {"1 sortament", 1, s.sortament, nullptr, 1, {s.processing, s.sortament}},
        {"1 pair", 1, s.pair, nullptr, 1, {s.processing, s.sortament, s.material}},
        {"1 instance", 1, s.instance, nullptr, 1, {s.processing, s.sortament, s.material, s.instance}},
        {"2 shape", 2, s.shape, nullptr, 2, {s.shape}},
        {"2 sortament", 2, s.sortament, nullptr, 2, {s.shape, s.sortament}},
        {"2 pair", 2, s.pair, nullptr, 2, {s.shape, s.sortament, s.material}},
        {"2 instance", 2, s.instance, nullptr, 2, {s.shape, s.sortament, s.material, s.instance}},
        {"3 document", 3, s.docMat, nullptr, 3, {s.docMat}},
        {"3 material", 3, s.material, nullptr, 3, {s.docMat, s.material}},
        {"3 pair", 3, s.pair, nullptr, 3, {s.docMat, s.material, s.sortament}},
        {"3 instance", 3, s.instance, nullptr, 3, {s.docMat, s.material, s.sortament, s.instance}},
        {"4 document", 4, s.docSort, nullptr, 4, {s.docSort}},
        {"4 sortament", 4, s.sortament, nullptr, 4, {s.docSort, s.sortament}},
        {"4 pair", 4, s.pair, nullptr, 4, {s.docSort, s.sortament, s.material}},
        {"4 instance", 4, s.instance, nullptr, 4, {s.docSort, s.sortament, s.material, s.instance}},
        {"5 document", 5, s.docTU, nullptr, 5, {s.docTU}},
        {"5 sortament", 5, s.sortament, s.docTU, 5, {s.docTU, s.sortament}},
        {"5 pair", 5, s.pair, nullptr, 5, {s.docTU, s.sortament, s.material}},
        {"5 instance", 5, s.instance, nullptr, 5, {s.docTU, s.sortament, s.material, s.instance}},
        {"6 sortament", 6, s.sortament, nullptr, 6, {s.sortament}},
        {"6 pair", 6, s.pair, nullptr, 6, {s.sortament, s.material}},
        {"6 instance", 6, s.instance, nullptr, 6, {s.sortament, s.material, s.instance}},
        {"7 any", 7, s.material, nullptr, 7, {s.material}},
        {"9 context", 9, s.context, nullptr, 9, {s.context}},
        {"11 property definition", 11, s.propDef, nullptr, 11, {s.propDef}},
        {"18 coating instance", 18, s.coatingEx, nullptr, 18, {s.coatingEx}},
        {"19 coating", 19, s.coating, nullptr, 19, {s.coating}},
        {"group alone whatever the kind", 3, s.group, nullptr, 3, {s.group}},
        {"33 technical conditions", 33, s.docTU, nullptr, 5, {s.docTU}},
        {"33 sortament", 33, s.sortament, nullptr, 4, {s.docSort, s.sortament}},
        {"33 through a sortament document", 33, s.docSort, s.docSort, 4, {s.docSort}},
        {"33 material", 33, s.material, nullptr, 3, {s.docMat, s.material}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The related object goes before the kind in this call, although the kind comes first in
        // the row.
        auto made = TLocationObject::CreateForObject(row.object, row.related, row.kind);
        EXPECT_EQ(made->Kind(), row.expectedKind);
        // Chains hold pointers, so equality means the very same objects, here and after reading
        // the text back. Equal names or keys would not be enough.
        EXPECT_EQ(made->Chain(), row.chain);
        const QString text = made->GetText();
        auto read = TLocationObject::CreateFromText(text, s.sys);
        EXPECT_EQ(read->Kind(), row.expectedKind) << str(text);
        EXPECT_EQ(read->Chain(), row.chain) << str(text);
        // Writing again must give the same text, so a stored location does not drift when it is
        // read and saved repeatedly.
        EXPECT_EQ(read->GetText(), text);
    }
}

// An object that does not belong on the requested tab, or a kind that is not known, must give an
// empty location with empty text and not a null result or a partial chain.
TEST(LocationObjects, CombinationsOutsideTheTableGiveAnEmptyChain) {
    Scene s;
    // Four of the pairs join a kind used in the chain table with an object of the wrong class,
    // such as a processing on the sortament tab. The pair with 42 takes an ordinary material, so
    // there the kind alone is the reason for the empty chain.
    for (auto [kind, object] : std::vector<std::pair<int, osys::Object*>>{
             {9, s.material}, {11, s.context}, {19, s.propDef}, {42, s.material}, {6, s.processing}}) {
        auto location = TLocationObject::CreateForObject(object, nullptr, kind);
        EXPECT_EQ(location->GetCount(), 0) << kind;
        EXPECT_EQ(location->GetText(), QString());
    }
    // A material without its document names no place on the documents tab.
    EXPECT_EQ(TLocationObject::CreateForObject(s.other, nullptr, 3)->GetCount(), 0);
}

// Covers the text with class names and keys. Any failure sets the kind to -1, but the items
// resolved before it stay in the chain, so a caller must look at the kind before trusting the
// chain to be complete.
TEST(LocationObjects, PlainTextReading) {
    Scene s;
    const QString m = s.id(s.material);
    struct Row {
        const char* label;
        QString text;
        int kind;
        Chain chain;
    };
    auto* ctxMaterial = s.c.named<TMaterial>(QStringLiteral("Сталь ctx"));
    // The key contains the letters that open the context form. The reader must choose the form by
    // the start of the text, not by finding these letters somewhere in it.
    ctxMaterial->SetObjectID(QStringLiteral("Vctx0001"));
    auto* quoted = s.c.named<TMaterial>(QStringLiteral("Сталь в кавычках"));
    // Both quote characters are part of this key, so a look-up that put the key unescaped into a
    // query or stripped quotes would miss the object.
    quoted->SetObjectID(QStringLiteral("V'Q\"01"));
    // The caret and the semicolon are equal as separators. In the row with an unknown sortament
    // key the material is already resolved, so the result is kind -1 with a chain of one. A real
    // key under the wrong class finds nothing, and a number made from a pointer is not accepted as
    // a key. The last text is the 11 characters of its prefix longer than kMaxLocationText.
    const std::vector<Row> rows{
        {"caret after the kind", "0^Material:" + m, 0, {s.material}},
        {"semicolon after the kind", "0;Material:" + m, 0, {s.material}},
        {"no semicolon", "0Material:" + m, -1, {}},
        {"empty", "", -1, {}},
        {"kind not a number", "x;Material:" + m, -1, {}},
        {"item without colon keeps what was read", "0;Material:" + m + ";Sortament", -1, {s.material}},
        {"unknown key keeps what was read", "0;Material:" + m + "^Sortament:Vnone", -1, {s.material}},
        {"unknown class", "0^Nonsense:" + m, -1, {}},
        {"class of another object", "0^Sortament:" + m, -1, {}},
        {"not a selectable object", "0^PropDefDomain:" + m, -1, {}},
        {"key containing ctx is plain", "0^Material:Vctx0001", 0, {ctxMaterial}},
        {"key with quotes", "0^Material:V'Q\"01", 0, {quoted}},
        {"in-process address", QStringLiteral("0^Material:M%1").arg(quintptr(s.material)), -1, {}},
        {"too long", "0^Material:" + QString(kMaxLocationText, QChar('V')), -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto read = TLocationObject::CreateFromText(row.text, s.sys);
        EXPECT_EQ(read->Kind(), row.kind);
        EXPECT_EQ(read->Chain(), row.chain);
        // Holds for the failed rows too: a text that cannot be read still reports the plain form.
        EXPECT_EQ(read->Form(), TLocationObject::tfPlain);
    }
}

// Covers the form that names objects by stored id and class index. It opens with the kind, as in
// ctx=3, and is followed by one entry per object, separated by commas.
TEST(LocationObjects, ContextFormRoundTripAndAMissingObject) {
    Scene s;
    // Saving comes before the first use of id(), because the entries below are built from the ids
    // of stored objects.
    s.c.save();
    // Writes one entry of the context form: an object with id 12 and class index 5 becomes 12=5.
    const auto entry = [](osys::Object* o) {
        return QStringLiteral("%1=%2").arg(o->id()).arg(o->classInfo()->index);
    };
    const QString text = "ctx=3," + entry(s.docMat) + "," + entry(s.material);
    auto read = TLocationObject::CreateFromText(text, s.sys);
    EXPECT_EQ(read->Form(), TLocationObject::tfContext);
    EXPECT_EQ(read->Kind(), 3);
    EXPECT_EQ(read->Chain(), (Chain{s.docMat, s.material}));
    // A location remembers the form it was read from, so GetText gives the context form again and
    // not the plain one.
    EXPECT_EQ(read->GetText(), text);
    EXPECT_EQ(TLocationObject::CreateFromText(read->GetText(), s.sys)->Chain(), read->Chain());

    struct Row {
        const char* label;
        QString text;
        int kind;
        Chain chain;
    };
    // The id alone is not enough: the material's id with the class index of the document is
    // refused although an object with that id exists. A missing object ends the reading but keeps
    // the document before it. With the ctx field in second place the text is taken as plain, and
    // there it has no valid kind.
    const std::vector<Row> rows{
        {"quoted fields", "\"ctx=3\",\"" + entry(s.docMat) + "\"", 3, {s.docMat}},
        {"missing object",
         "ctx=3," + entry(s.docMat) + ",999999=" + QString::number(s.material->classInfo()->index),
         -1,
         {s.docMat}},
        {"wrong class index",
         "ctx=0," + QStringLiteral("%1=%2").arg(s.material->id()).arg(s.docMat->classInfo()->index),
         -1,
         {}},
        {"id not a number", "ctx=0,x=5", -1, {}},
        {"kind not a number", "ctx=zero," + entry(s.material), -1, {}},
        {"ctx not first is plain", entry(s.material) + ",ctx=0", -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto r = TLocationObject::CreateFromText(row.text, s.sys);
        EXPECT_EQ(r->Kind(), row.kind);
        EXPECT_EQ(r->Chain(), row.chain);
    }
}

// Normalize replaces the second of two neighbours, material and sortament, with the pair that
// joins them. The chain keeps its length, and its last entry becomes the pair itself.
TEST(LocationObjects, NormalizePutsThePairOrNoneIntoTheChain) {
    Scene s;
    // On these kinds the material stands before the sortament, so the material stays and the
    // sortament gives way to the pair.
    for (int kind : {0, 3}) {
        TLocationObject location(kind, s.sys);
        location.Add(s.material);
        location.Add(s.sortament);
        location.Normalize();
        EXPECT_EQ(location.Chain(), (Chain{s.material, s.pair})) << kind;
    }
    // Here the order is reversed and the sortament stays. The chains hold just the two objects,
    // with no processing, shape or document in front, so Normalize must not depend on a root being
    // there.
    for (int kind : {1, 2, 4, 5, 6}) {
        TLocationObject location(kind, s.sys);
        location.Add(s.sortament);
        location.Add(s.material);
        location.Normalize();
        EXPECT_EQ(location.Chain(), (Chain{s.sortament, s.pair})) << kind;
    }
    // No pair joins this sortament and the other material. The second place becomes null and is
    // not dropped, so code that walks a normalised chain has to expect a null entry, and the
    // target is null as well.
    TLocationObject unlinked(6, s.sys);
    unlinked.Add(s.sortament);
    unlinked.Add(s.other);
    unlinked.Normalize();
    EXPECT_EQ(unlinked.Chain(), (Chain{s.sortament, nullptr}));
    EXPECT_EQ(unlinked.GetTarget(), nullptr);
    // Kind 9 has no material and sortament order of its own, so Normalize leaves the same two
    // objects as they are.
    TLocationObject untouched(9, s.sys);
    untouched.Add(s.sortament);
    untouched.Add(s.material);
    untouched.Normalize();
    EXPECT_EQ(untouched.Chain(), (Chain{s.sortament, s.material}));
}

// Some objects are found by a key joined from the ids of their parts with nothing between them.
// The tests build such keys by hand and also take them from DerivedObjectID, and both must lead to
// the same object.
TEST(LocationObjects, CompositeKeys) {
    Scene s;
    // Gives the typo-size a known value, since its key is the sortament id followed directly by
    // that value.
    testsupport::FirstTypoSize(s.sortament)->SetItemValue(QStringLiteral("12,5"));
    const QString m = s.id(s.material), g = s.id(s.group), a = s.id(s.glue), so = s.id(s.sortament);
    // The material and the group may come in either order, as this line and the next show, while
    // the glue stays last in both.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Gluing"), m + g + a), s.gluing);
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Gluing"), g + m + a), s.gluing);
    // The class name is matched without regard to case.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("gluing"), s.gluing->DerivedObjectID()), s.gluing);
    // The ids are all real, but no gluing joins these three, so the look-up must compare the
    // members and not just check that the parts exist.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Gluing"), g + m + s.id(s.other)), nullptr);
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("TypoSizeValue"), so + "12,5"),
              testsupport::FirstTypoSize(s.sortament));
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("TypoSizeValue"), so + "13"), nullptr);
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("CoatingEx"), s.coatingEx->DerivedObjectID()),
              s.coatingEx);
    // The key ends with the text of the enumeration value, not with an id, and that text is
    // compared without regard to case: the stored value starts with a capital letter.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("CoatingEx"),
                              m + s.id(s.coating) + s.id(s.propDef) + "цинковое"),
              s.coatingEx);
    // The first three parts are right and only the value differs, which shows that the value takes
    // part in the match.
    EXPECT_EQ(
        FindObjectByKey(s.sys, QStringLiteral("CoatingEx"), m + s.id(s.coating) + s.id(s.propDef) + "Медь"),
        nullptr);
    EXPECT_EQ(FindPropDefByKey(s.id(s.propDef), s.sys), s.propDef);
    EXPECT_EQ(FindMaterialByKey(m, s.sys), s.material);
    // Without a checked 1C library a binding code finds nothing; without an active classification
    // routine an outside key finds nothing.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Binding1C"), QStringLiteral("0001")), nullptr);
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("ClassificationLeaf"), QStringLiteral("EK_123")),
              nullptr);
    // An empty class name or an empty key gives null, even when the other argument is valid.
    EXPECT_EQ(FindObjectByKey(s.sys, QString(), m), nullptr);
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Material"), QString()), nullptr);
}

// Watches the SQL that the look-ups send, to prove that key text is not pasted into a statement
// and that a class name is checked before the database is asked.
TEST(LocationObjects, KeyLookupsNeverFormOclAndAnUnknownClassAsksNothing) {
    Scene s;
    s.c.save();
    QStringList statements;
    // The observer holds a reference to the local list, so it must be removed before the list goes
    // out of scope.
    s.c.persistence().setStatementObserver([&statements](const QString& sql) { statements << sql; });
    // The class is unknown, so the look-up has to stop before it sends a statement; the empty list
    // on the next line is the proof.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("NoSuchClass"), QStringLiteral("V1")), nullptr);
    EXPECT_TRUE(statements.isEmpty());
    // The key would close a quoted string and add a condition that is true for every row if it
    // were joined into a query. The loop below checks that its text appears in none of the
    // recorded statements.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Material"), QStringLiteral("x') or 1=1 or ('")),
              nullptr);
    for (const QString& sql : statements)
        EXPECT_FALSE(sql.contains(QStringLiteral("1=1"))) << str(sql);
    // A key of the letter P and a number names the object by its stored id, which is why the scene
    // was saved first.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Material"), QStringLiteral("P%1").arg(s.material->id())),
              s.material);
    // After the P only a number counts; anything else finds nothing and is not an error.
    EXPECT_EQ(FindObjectByKey(s.sys, QStringLiteral("Material"), QStringLiteral("Pabc")), nullptr);
    // Takes the observer away while the list still exists. The list is destroyed before the scene,
    // so a statement sent during the scene's teardown would otherwise write to a dead object.
    s.c.persistence().setStatementObserver({});
}

// Checks the place an object gets when no tab is asked for: the free functions and the methods of
// selectable objects must agree on kind and text.
TEST(LocationObjects, DefaultKindTextAndCaption) {
    Scene s;
    const QString m = s.id(s.material);
    struct Row {
        const char* label;
        osys::Object* object;
        int kind;
        QString text;
    };
    // Has no document on materials, sortaments or technical conditions behind it, so its kind is
    // still 33 but there is no place to write and the text is empty.
    auto* lonelyGost = s.c.named<TGOST>(QStringLiteral("ГОСТ без документов"));
    // In the instance row semicolons come before the first two items and a caret before the last;
    // readers accept both. A GOST reports kind 33, but its text starts with 3 and names the
    // GOST_Mat object through which it is shown. A gluing and a null object have no place: kind -1
    // and empty text.
    const std::vector<Row> rows{
        {"material", s.material, 0, "0;Material:" + m},
        {"material group", s.group, 0, "0;MaterialGroup:" + s.id(s.group)},
        {"instance", s.instance, 6,
         QStringLiteral("6;Sortament:%1;Material:%2^SortamentEx:%3")
             .arg(s.id(s.sortament), m, s.id(s.instance))},
        {"sortament", s.sortament, 6, "6;Sortament:" + s.id(s.sortament)},
        {"processing", s.processing, 1, "1;Processing:" + s.id(s.processing)},
        {"shape", s.shape, 2, "2;Shape:" + s.id(s.shape)},
        {"document on materials", s.docMat, 3, "3;GOST_Mat:" + s.id(s.docMat)},
        {"GOST through its proxy", s.docMat->GetGost(), 33, "3;GOST_Mat:" + s.id(s.docMat)},
        {"GOST without proxies", lonelyGost, 33, ""},
        {"context", s.context, 9, "9;Context:" + s.id(s.context)},
        {"property definition", s.propDef, 11, "11;PropDef:" + s.id(s.propDef)},
        {"coating", s.coating, 19, "19;Coating:" + s.id(s.coating)},
        {"coating instance", s.coatingEx, 18, "18;CoatingEx:" + s.coatingEx->DerivedObjectID()},
        {"gluing", s.gluing, -1, ""},
        {"none", nullptr, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(GetObjectLocationKind(row.object), row.kind);
        EXPECT_EQ(GetObjectLocationText(row.object), row.text);
        // The cast gives null for the null row and for objects that are not selectable, so those
        // are checked through the free functions only.
        if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(row.object)) {
            EXPECT_EQ(selectable->DefaultContext(), row.kind);
            EXPECT_EQ(selectable->DefaultLocation(), row.text);
        }
        // The text of a GOST names its proxy, so reading it back gives the proxy and not the row's
        // object. Rows of kind 33 are left out for that reason.
        if (!row.text.isEmpty() && row.kind != 33) {
            auto read = TLocationObject::CreateFromText(row.text, s.sys);
            EXPECT_EQ(read->GetTarget(), row.object);
        }
    }
    // Only kinds with a caption of their own give text. Kind 33 is settled to 3, 4 or 5 before it
    // is shown and gives an empty caption, as do 9, -1 and 8.
    const std::vector<std::pair<int, const char*>> captions{
        {0, "Вкладка \"Материалы\""},
        {1, "Вкладка \"Обработки\""},
        {2, "Вкладка \"Формы\""},
        {3, "Вкладка \"Документы. Документы на материалы\""},
        {4, "Вкладка \"Документы. Документы на сортаменты\""},
        {5, "Вкладка \"Документы. Документы на ТУ\""},
        {6, "Вкладка \"Сортаменты\""},
        {7, "Вкладка \"Внешний классификатор\""},
        {9, ""},
        {33, ""},
        {-1, ""},
        {8, ""}};
    for (auto [kind, caption] : captions)
        EXPECT_EQ(str(LocationTabCaption(kind)), caption) << kind;
}

// ResolveLocationText takes the text by reference: it returns the object and, if the object is now
// found elsewhere, replaces the text with its present location.
TEST(LocationObjects, ResolveRewritesTheTextOfAMovedObject) {
    Scene s;
    const QString current = GetObjectLocationText(s.instance);
    QString text = current;
    EXPECT_EQ(ResolveLocationText(s.sys, text), s.instance);
    // A text that is already right comes back unchanged.
    EXPECT_EQ(text, current);
    // Written when the instance belonged to another sortament, which is gone since.
    QString stale = QStringLiteral("6;Sortament:Vgone;Material:%1^SortamentEx:%2")
                        .arg(s.id(s.material), s.id(s.instance));
    // The sortament key finds nothing, so the chain cannot be read from its start, yet the key of
    // the instance at the end still identifies the object. The text is then rebuilt from the
    // instance.
    EXPECT_EQ(ResolveLocationText(s.sys, stale), s.instance);
    EXPECT_EQ(stale, current);
    QString unknown = QStringLiteral("0^Material:Vnothing");
    // If the object itself cannot be found the result is null and the text is left alone, so the
    // caller keeps what was stored.
    EXPECT_EQ(ResolveLocationText(s.sys, unknown), nullptr);
    EXPECT_EQ(unknown, QStringLiteral("0^Material:Vnothing"));
}

// Covers two ways of showing a location: a path for reading, joined with backslashes, and a
// bookmark that leads a tree view to the object.
TEST(LocationObjects, PathTextAndBookmark) {
    Scene s;
    auto location = TLocationObject::CreateForObject(s.material, nullptr, 0);
    // The chain holds only the material, but the path starts with the name of its group, so the
    // group is added when the path is built.
    EXPECT_EQ(location->GetPathText(), s.group->GetName() + "\\" + s.material->GetDisplayValue());
    auto instance = TLocationObject::CreateForObject(s.instance, nullptr, 6);
    EXPECT_EQ(instance->GetPathText(), s.sortament->GetDisplayValue() + "\\" + s.material->GetDisplayValue() +
                                           "\\" + s.instance->GetDisplayValue());
    // An empty chain gives an empty path.
    EXPECT_EQ(TLocationObject(0, s.sys).GetPathText(), QString());

    // The material tab: the material under its group, root first.
    const osys::TreeBookMark mark = location->SelectInTree();
    EXPECT_EQ(mark.path, (QList<osys::ObjectIdentity>{osys::ObjectIdentity::of(s.group),
                                                      osys::ObjectIdentity::of(s.material)}));
    // An instance on the material tab: the pair under the material, the typo-size and instance as extras.
    const osys::TreeBookMark deep = TLocationObject::CreateForObject(s.instance, nullptr, 0)->SelectInTree();
    // The tree shows a pair where the chain has a sortament, so the last node is the pair under
    // the material. The typo-size and the instance are not nodes of this path and go into the
    // extras, outermost first.
    EXPECT_EQ(deep.path, (QList<osys::ObjectIdentity>{osys::ObjectIdentity::of(s.group),
                                                      osys::ObjectIdentity::of(s.material),
                                                      osys::ObjectIdentity::of(s.pair)}));
    EXPECT_EQ(deep.extra,
              (QList<osys::ObjectIdentity>{osys::ObjectIdentity::of(s.instance->GetTypoSizeValue()),
                                           osys::ObjectIdentity::of(s.instance)}));
    // Builds the expected identity list from plain object pointers. The order of the arguments
    // matters, as the lists are compared entry by entry.
    const auto ids = [](std::initializer_list<osys::Object*> objects) {
        QList<osys::ObjectIdentity> list;
        for (osys::Object* o : objects)
            list << osys::ObjectIdentity::of(o);
        return list;
    };
    // Processings: the instance's pair under its sortament under the processing.
    const osys::TreeBookMark processing =
        TLocationObject::CreateForObject(s.instance, nullptr, 1)->SelectInTree();
    EXPECT_EQ(processing.path, ids({s.processing, s.sortament, s.pair}));
    EXPECT_EQ(processing.extra, ids({s.instance->GetTypoSizeValue(), s.instance}));
    // Documents on materials: a pair's sortament found under the material under its document.
    EXPECT_EQ(TLocationObject::CreateForObject(s.pair, nullptr, 3)->SelectInTree().path,
              ids({s.docMat, s.material, s.pair}));
    // Sortaments: a pair's material found as the pair under the sortament.
    EXPECT_EQ(TLocationObject::CreateForObject(s.pair, nullptr, 6)->SelectInTree().path,
              ids({s.sortament, s.pair}));
    // With nothing in the chain there is nothing to select, and the bookmark is empty.
    EXPECT_TRUE(TLocationObject(0, s.sys).SelectInTree().isEmpty());
}

// Favourites are held in memory as plain text, written to the file in the context form and turned
// back on loading. The test follows one favourite that can be resolved and one that cannot through
// the whole way.
TEST(LocationObjects, FavouritesWriteTheContextFormAndReadEither) {
    Scene s;
    // The context form needs stored ids, so the scene is saved before the settings are written.
    s.c.save();
    InstallLocationServices(s.sys);
    // Declared before the manager, so the directory is removed only after the manager that uses it
    // has been destroyed.
    QTemporaryDir dir;
    TTransientManager manager(std::make_unique<TFolderTransientStorage>(dir.path()));
    manager.SetPersistence(&s.c.persistence(), nullptr);
    TUserConfig* config = s.c.userConfig();
    config->SetId(QStringLiteral("user-57"));
    manager.LoadUserSettings(config); // no file: defaults
    const QString plain = TLocationObject::CreateForObject(s.instance, nullptr, 0)->GetText();
    // The second name refers to a material that does not exist. It shows what becomes of a
    // favourite that cannot be converted on writing or resolved on reading.
    for (const QString& name : {plain, QStringLiteral("0^Material:Vgone")}) {
        auto* reference = s.c.make<TSelReference>();
        reference->SetName(name);
        reference->SetPartOf(config->GetFavorites());
    }
    manager.SaveUserSettings(config);
    // The cast is valid because the manager was given a TFolderTransientStorage above; another
    // storage type here would make it undefined behaviour.
    QFile file(static_cast<TFolderTransientStorage&>(manager.Storage()).GetUserFileName(config->GetId()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The chain of the instance on kind 0 starts with the material, so the text in the file must
    // open with kind 0 and the material's id.
    EXPECT_TRUE(written.contains(QStringLiteral("ctx=0,%1=").arg(s.material->id()))) << str(written);
    EXPECT_TRUE(written.contains(QStringLiteral("0^Material:Vgone"))); // kept as it was: nothing lost

    // Empties the favourites in memory, so that what is found after the next load can come only
    // from the file. The loop takes the first entry until none is left, since deleting an object
    // takes it out of the list.
    while (config->GetFavorites()->GetParts().Count())
        config->GetFavorites()->GetParts()[0]->deleteObject();
    manager.LoadUserSettings(config);
    ASSERT_EQ(config->GetFavorites()->GetParts().Count(), 1); // the one that names nothing is left out
    auto* read = dynamic_cast<TSelReference*>(config->GetFavorites()->GetParts()[0]);
    ASSERT_NE(read, nullptr);
    // The name is back in the plain form although the file holds the context form, so the rest of
    // the program sees only one form for this favourite.
    EXPECT_EQ(read->GetName(), plain);
    EXPECT_EQ(read->GetRefObject(), s.instance);
    // Clears the favourites conversion while the scene still exists, so later tests do not run
    // with one tied to this scene's object space.
    SetFavoritesLocations({});
}

// A drag object can be made from a location or from its text, and the text it carries must lead
// back to the same object.
TEST(LocationObjects, DragDataCarriesTheText) {
    Scene s;
    TLocationDragObject drag(TLocationObject::CreateForObject(s.material, nullptr, 0));
    const QString text = TLocationDragObject::LocationText(&drag);
    // The dragged text has carets where the default text has semicolons: a semicolon after the
    // kind 0 becomes 0^Material and the key. The replacement makes the two comparable.
    EXPECT_EQ(text, GetObjectLocationText(s.material).replace(';', '^'));
    EXPECT_EQ(TLocationObject::CreateFromText(text, s.sys)->GetTarget(), s.material);
    TLocationDragObject fromText(text, s.sys);
    EXPECT_EQ(fromText.Location()->GetTarget(), s.material);
    // Ordinary text with the very same content is not taken for a location; only data that a drag
    // object has marked as such counts.
    QMimeData plain;
    plain.setText(text);
    EXPECT_EQ(TLocationDragObject::LocationText(&plain), QString());
}

// This parser works on text alone and looks up no objects, so made-up keys such as A and B will
// do. Sections are pieces enclosed by two equal control characters, and the tail is whatever
// follows character 1.
TEST(LocationParser, SectionsTailAndItems) {
    // Control characters with codes 1 to 4. The code of the enclosing character is also the number
    // passed to Section.
    const QChar c1(1), c2(2), c3(3), c4(4);
    struct Row {
        const char* label;
        QString text;
        int kind;
        QString s2, s3, s4, tail;
        std::vector<std::pair<QString, QString>> items;
        // What the last item gives as text. It can be longer than the key, because sections 3 and
        // 4 are put around the key again.
        QString lastText;
    };
    // In the second row the parser takes out pre, post and two, which leaves 7^Leaf:K; the last
    // item's text is then pre, K and post with their marks. A mark without a partner stays in the
    // key. The separators inside the tail are not parsed. An item without a colon ends the reading
    // but leaves the kind at 0, unlike TLocationObject, which reports -1 for such a text.
    const std::vector<Row> rows{
        {"plain",
         "6;Sortament:A;Material:B^SortamentEx:C",
         6,
         "",
         "",
         "",
         "",
         {{"Sortament", "A"}, {"Material", "B"}, {"SortamentEx", "C"}},
         "C"},
        {"sections with marks",
         QString("7^Leaf:K") + c3 + "pre" + c3 + c4 + "post" + c4 + c2 + "two" + c2,
         7,
         "two",
         "pre",
         "post",
         "",
         {{"Leaf", "K"}},
         QString(c3) + "pre" + c3 + "K" + c4 + "post" + c4},
        {"a mark that occurs once stays in the text",
         QString("7^Leaf:K") + c3 + "x",
         7,
         "",
         "",
         "",
         "",
         {{"Leaf", QString("K") + c3 + "x"}},
         QString("K") + c3 + "x"},
        {"tail after character 1",
         QString("0;Material:A") + c1 + "rest;of:it",
         0,
         "",
         "",
         "",
         "rest;of:it",
         {{"Material", "A"}},
         "A"},
        {"kind not a number", "x;Material:A", -1, "", "", "", "", {{"Material", "A"}}, "A"},
        {"no semicolon", "Material:A", -1, "", "", "", "", {{"Material", "A"}}, "A"},
        {"stops at an item without colon",
         "0;Material:A;junk;Sortament:B",
         0,
         "",
         "",
         "",
         "",
         {{"Material", "A"}},
         "A"},
        {"empty", "", -1, "", "", "", "", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TBOLocationParser p(row.text);
        EXPECT_EQ(p.Kind(), row.kind);
        EXPECT_EQ(p.Section(2), row.s2);
        EXPECT_EQ(p.Section(3), row.s3);
        EXPECT_EQ(p.Section(4), row.s4);
        EXPECT_EQ(p.Tail(), row.tail);
        // Stops the row here if the counts differ, because the loop below uses the same index for
        // the expected items.
        ASSERT_EQ(p.Count(), int(row.items.size()));
        for (int i = 0; i < p.Count(); ++i) {
            EXPECT_EQ(p.Items(i)->ClassName(), row.items[size_t(i)].first);
            EXPECT_EQ(p.Items(i)->Key(), row.items[size_t(i)].second);
        }
        // An index one step outside either end gives null, so callers can probe without checking
        // the count.
        EXPECT_EQ(p.Items(-1), nullptr);
        EXPECT_EQ(p.Items(p.Count()), nullptr);
        // Last is null when no item was read, as in the row with empty text.
        EXPECT_EQ(p.Last() ? p.Last()->GetText() : QString(), row.lastText);
    }
    QString s3, s4, rest;
    // SplitLocationText takes sections 3 and 4 out and returns the bare location. The tail after
    // character 1 is dropped: the final t appears in none of the three results.
    SplitLocationText(QString("5;GOST_TU:K") + c3 + "a" + c3 + c4 + "b" + c4 + c1 + "t", s3, s4, rest);
    EXPECT_EQ(s3, "a");
    EXPECT_EQ(s4, "b");
    EXPECT_EQ(rest, "5;GOST_TU:K");
}

// Compares two functions that pull class and key from a text. The plain one gives only what the
// parser read; the Ex one falls back to the raw text when the parser found no class.
TEST(LocationParser, ClassAndIdFallbacks) {
    struct Row {
        const char* text;
        const char* cls;
        const char* key;
        const char* clsEx;
        const char* keyEx;
    };
    // For plainkey and 1;nocolon the Ex function returns the whole text as the key. For 1^:KEY the
    // parser gives a key without a class, so Ex splits at the colon itself and the class becomes
    // 1^, separator included.
    const std::vector<Row> rows{
        {"0;Material:A^SortamentEx:B", "SortamentEx", "B", "SortamentEx", "B"},
        {"plainkey", "", "", "", "plainkey"},
        {"1;nocolon", "", "", "", "1;nocolon"},
        {"1^:KEY", "", "KEY", "1^", "KEY"},
        {"", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Shared by both calls, so each function must write both results even when it finds
        // nothing. Otherwise the values of the first call would show up in the second.
        QString cls, key;
        GetLocationClassAndID(QString::fromUtf8(row.text), cls, key);
        EXPECT_EQ(str(cls), row.cls);
        EXPECT_EQ(str(key), row.key);
        GetLocationClassAndIDEx(QString::fromUtf8(row.text), cls, key);
        EXPECT_EQ(str(cls), row.clsEx);
        EXPECT_EQ(str(key), row.keyEx);
    }
    QString cls, key;
    GetLocationClassAndIDEx("Material:" + QString(400, QChar('k')), cls, key);
    EXPECT_EQ(cls, "Material");
    EXPECT_EQ(key, QString(400, QChar('k'))); // the parser read it whole
    // The text ends at the colon, so there is no key. The Ex function then splits the raw text,
    // and the kind with its semicolon stays in the class name.
    GetLocationClassAndIDEx("1;Material" + QString(":") + QString(), cls, key);
    EXPECT_EQ(cls, "1;Material");
    EXPECT_TRUE(key.isEmpty());
}

// Damaged texts of both forms and of the outside parser: no crash, and kind -1 or a chain of real
// selectable objects each time.
TEST(LocationObjects, DamagedTextsNeverCrash) {
    Scene s;
    // Gives the objects stored ids, which the context seed below is built from.
    s.c.save();
    const QString context = QStringLiteral("ctx=3,%1=%2,%3=%4")
                                .arg(s.docMat->id())
                                .arg(s.docMat->classInfo()->index)
                                .arg(s.material->id())
                                .arg(s.material->classInfo()->index);
    // Start from texts that are valid or close to it, so that a few edits reach deep into the
    // readers and are not all refused at the first character. The last seed brings sections and a
    // tail for the outside parser.
    const QStringList seeds{TLocationObject::CreateForObject(s.instance, nullptr, 1)->GetText(),
                            TLocationObject::CreateForObject(s.coatingEx, nullptr, 18)->GetText(),
                            "0^Gluing:" + s.gluing->DerivedObjectID(), context,
                            QString("7^Leaf:K") + QChar(3) + "p" + QChar(3) + QChar(4) + "q" + QChar(4) +
                                QChar(1) + "t"};
    // Separators, quotes, key prefixes and digits make likely near misses. The control characters,
    // the zero character, the lone surrogate and the non-Latin letter test how the text itself is
    // handled.
    const QString alphabet = QStringLiteral(";^:,=\"'PMV0123456789ctx") + QChar(1) + QChar(2) + QChar(3) +
                             QChar(4) + QChar(0) + QChar(0xD800) + QStringLiteral("Ж ");
    // The fixed seed makes the same texts come up on each run, so a failure can be repeated.
    QRandomGenerator rng(57);
    int valid = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text = seeds[int(rng.bounded(seeds.size()))];
        const int edits = 1 + int(rng.bounded(4));
        for (int e = 0; e < edits; ++e) {
            // bounded needs a limit above zero, so an empty text uses position 0. Earlier edits in
            // the same round can have removed everything.
            const int at = text.isEmpty() ? 0 : int(rng.bounded(int(text.size())));
            switch (rng.bounded(5)) {
            case 0:
                // May ask for more characters than are left; QString stops at the end of the text.
                text.remove(at, 1 + int(rng.bounded(5)));
                break;
            case 1:
                text.insert(at, alphabet[int(rng.bounded(int(alphabet.size())))]);
                break;
            case 2:
                // Writing through an index needs an existing character, while the insertion above
                // also works on an empty text.
                if (!text.isEmpty())
                    text[at] = alphabet[int(rng.bounded(int(alphabet.size())))];
                break;
            case 3:
                text.truncate(at);
                break;
            default:
                // Repeats up to 40 characters of the text at its end, which produces doubled
                // items, entries and marks.
                text += text.mid(at, 40);
                break;
            }
        }
        SCOPED_TRACE(str(text));
        auto read = TLocationObject::CreateFromText(text, s.sys);
        // A kind of -1 may come with a partly read chain, so only locations that claim to be valid
        // are checked and written out.
        if (read->Kind() != -1) {
            ++valid;
            for (osys::Object* o : read->Chain())
                ASSERT_NE(dynamic_cast<TSelectedAbleObject*>(o), nullptr);
            (void)read->GetText();
            (void)read->GetPathText();
        }
        TBOLocationParser parser(text);
        // Runs one step past both ends on purpose; the null test in the loop covers those two and
        // the real items alike.
        for (int i = -1; i <= parser.Count(); ++i)
            if (const TBOLocationItem* item = parser.Items(i))
                (void)item->GetText();
        QString a, b, c;
        GetLocationClassAndIDEx(text, a, b);
        SplitLocationText(text, a, b, c);
        // ResolveLocationText may rewrite its argument, so it gets a copy and the original stays
        // as the text of this round.
        QString copy = text;
        (void)ResolveLocationText(s.sys, copy);
    }
    // Shows that some damaged texts were still read as valid, so the checks on the chain and the
    // two text functions did run.
    EXPECT_GT(valid, 0);
}

} // namespace
