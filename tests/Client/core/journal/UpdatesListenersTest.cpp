// Update listeners on catalogue objects with recording on: what one edit writes to the journal.
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/base/DataStreams.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/journal/ObjectHashes.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Keeps the records in the order they arrive, in one list for the life of the writer; only
// Journal::edit empties it. The two batch calls do nothing, so a test can't tell from here how the
// records were grouped.
struct Writer : TCustomEventJournalWriter {
    QList<TEventRecord> records;
    void WriteEvent(const TEventRecord& r) override { records << r; }
    void BeginWriteEvents() override {}
    void EndWriteEvents() override {}
};

// One edit of an object in a level with the listener of its class; the records the writer got.
struct Journal {
    // Declared before the manager, which is given its address: members are built in this order and
    // destroyed in reverse, so the writer exists for as long as the manager does.
    Writer writer;
    TEventJournalManager manager{&writer};

    // Runs one whole level around the change and returns a copy of the records, so a result kept
    // by a test is not touched when the next edit clears the list. What the test built before the
    // call is the starting state and is not reported; only what the change callback does counts.
    QList<TEventRecord> edit(osys::Object* object, const std::function<void()>& change, bool isNew = false) {
        writer.records.clear();
        // The listener is looked up by the object's runtime class, as the table in
        // ListenerClassByObjectClass lists it. A class without one fails the check below, but the
        // edit still runs: gtest's fatal assertions can't be used in a function that returns a
        // value.
        const TUpdatesListenerClass* cls = UpdatesListenerClassFor(object->classInfo());
        EXPECT_TRUE(cls) << object->classInfo()->name.toStdString();
        manager.PushWithListener(cls, object, true, isNew);
        manager.ActivateLevel();
        change();
        // The records are read straight after this call and nothing here calls WriteJournal, so
        // ending the level has to be enough to bring them to the writer.
        manager.EndLevel(false);
        return writer.records;
    }
};

// Keeps the order and the number of records, so comparing the result with a list checks both at
// once along with the texts.
QStringList DetailsOf(const QList<TEventRecord>& records) {
    QStringList details;
    for (const TEventRecord& r : records)
        details << r.Details;
    return details;
}

// Fills the description before attaching it. Called inside an edit it gives the owner a new
// description object; called before one, the returned pointer lets the test change the content
// alone.
TDescription* Describe(Catalogue& c, TBusinessClassesRoot* owner, const QByteArray& content) {
    auto* d = c.make<TDescription>();
    d->SetStrings(content);
    owner->SetDescription(d);
    return d;
}

// Of the types used here, 0 is the one the journal calls "Числовое" and 2 the one it calls
// "Текст", as the "definition type" row shows when it goes from 0 to 2.
TPropDef* Definition(Catalogue& c, const QString& name, int type) {
    auto* d = c.named<TPropDef>(name);
    d->SetPropType(type);
    return d;
}

// The value joins its owner before its text is set, yet the "property value added" row expects the
// text "20Л" in the record. The record therefore has to be put together after the whole change has
// run, not at the moment of attaching.
TPropValue* TextValue(Catalogue& c, TPropHavingObject* owner, TPropDef* def, const QString& text) {
    auto* v = c.make<TPropValue>();
    v->SetPropDef(def);
    v->SetPropHavingObject(owner);
    v->SetFormatType(4); // text
    v->SetTextValue(text);
    return v;
}

} // namespace

TEST(UpdatesListeners, OnlyTheDescriptionChanged) {
    Catalogue c;
    Journal j;
    auto* m = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TDescription* d = Describe(c, m, "{\\rtf1 старое}");
    // Only the description object is touched; no setter of the material is called. The record must
    // still come out under the material, because the material is the object the level watches.
    const auto records = j.edit(m, [&] { d->SetStrings("{\\rtf1 новое}"); });
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Kind, 20);
    // Compare NewObjectGivesOneAddedRecord: a material edited with isNew set keeps Kind 20 but
    // gets Code 2 instead of 4.
    EXPECT_EQ(records[0].Code, 4);
    EXPECT_EQ(records[0].Object, m->GetDisplayValue());
    EXPECT_EQ(records[0].Details, QStringLiteral("Изменено описание.\n"));
}

TEST(UpdatesListeners, TypoSizesAreCounted) {
    Catalogue c;
    Journal j;
    auto* s = c.named<TSortament>(QStringLiteral("Лист"));
    TTypoSizeValue* first = testsupport::FirstTypoSize(s);
    // Set outside the level, so the later step from "10" to "11" is a change of a size that was
    // already there.
    first->SetItemValue(QStringLiteral("10"));
    // Three sizes are added and one existing size is changed. The added ones also get their value
    // through SetItemValue, but they must not count as changed as well: the expected counts are 3
    // and 1, not 3 and 4.
    const auto records = j.edit(s, [&] {
        for (const char* v : {"12", "14", "16"})
            s->GetTypoSizeValue().AddNew()->SetItemValue(QString::fromUtf8(v));
        first->SetItemValue(QStringLiteral("11"));
    });
    // Sizes are reported as totals, one record for the added and one for the changed, in this
    // order, without naming the values.
    EXPECT_EQ(DetailsOf(records), (QStringList{"Добавлен типоразмеров: 3", "Изменено типоразмеров: 1"}));
    for (const TEventRecord& r : records) {
        EXPECT_EQ(r.Code, 4);
        EXPECT_EQ(r.Kind, 100);
        // The records belong to the sortament whose sizes were edited, not to the single sizes.
        EXPECT_EQ(r.Object, s->GetDisplayValue());
    }
}

TEST(UpdatesListeners, NewObjectGivesOneAddedRecord) {
    Catalogue c;
    Journal j;
    auto* group = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* m = c.named<TMaterial>(QStringLiteral("Новый"));
    // The material already exists when the level opens, so it is the last argument, isNew, that
    // makes it count as new. Name, applicability, property value and description all change inside
    // the level, and none of them may add a record or a line of its own.
    const auto records = j.edit(
        m,
        [&] {
            m->SetPartOf(group);
            m->SetName(QStringLiteral("Сталь 45"));
            m->SetAbility(1);
            TextValue(c, m, Definition(c, QStringLiteral("Марка"), 2), QStringLiteral("45"));
            Describe(c, m, "{\\rtf1 x}");
        },
        true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Code, 2);
    EXPECT_EQ(records[0].Kind, 20);
    // Evaluated after the edit, so the record has to carry the display value from the end of the
    // level, after the renaming from "Новый" to "Сталь 45". The parent path in the details is
    // likewise the one set during the edit.
    EXPECT_EQ(records[0].Object, m->GetDisplayValue());
    EXPECT_EQ(records[0].Details, QStringLiteral("Родительская группа \"%1\"").arg(m->GetPartOfPath()));
}

TEST(UpdatesListeners, WhatLooksTheSameGivesNoRecord) {
    Catalogue c;
    Journal j;
    auto* m = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TPropValue* v = TextValue(c, m, Definition(c, QStringLiteral("Марка"), 2), QStringLiteral("20"));
    const QString format = v->GetFormat();

    // Another attribute of a value whose formatted text stays.
    EXPECT_TRUE(j.edit(m, [&] { v->SetOptions(v->GetOptions() + 1); }).isEmpty());
    // Guards the premise of the check above: if the options did alter the formatted text, a
    // missing record would no longer be the right answer.
    EXPECT_EQ(v->GetFormat(), format);
    // A change undone within the level.
    EXPECT_TRUE(j.edit(m, [&] {
                     // Name and text go from 20 to 30 and back to 20. Four setters run, but the
                     // start and the end of the level are equal, so a listener that noted each
                     // call instead of comparing the two states would fail here.
                     m->SetName(QStringLiteral("Сталь 30"));
                     v->SetTextValue(QStringLiteral("30"));
                     m->SetName(QStringLiteral("Сталь 20"));
                     v->SetTextValue(QStringLiteral("20"));
                 }).isEmpty());
    // A cancelled level writes nothing either.
    j.manager.PushWithListener(UpdatesListenerClassFor(m->classInfo()), m, true, false);
    j.manager.ActivateLevel();
    m->SetName(QStringLiteral("Сталь 40"));
    // PopLevel drops the level where edit would call EndLevel. The material keeps the name "Сталь
    // 40", so there is a real difference that must stay unreported.
    j.manager.PopLevel();
    // Asks for the writing explicitly, so the empty list below can't be explained by records still
    // waiting in the manager. The list was last cleared by the edit before, which wrote nothing.
    j.manager.WriteJournal();
    EXPECT_TRUE(j.writer.records.isEmpty());
}

// Each row changes one watched thing of an object made by the scene and names the one line expected.
TEST(UpdatesListeners, ChangeTextsByListenerAndIndex) {
    Catalogue c;
    Journal j;
    auto* groupA = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* groupB = c.named<TMaterialGroup>(QStringLiteral("Сплавы"));
    auto* m = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    // Parent, code and applicability get known values before any level opens; the rows quote them
    // as the old values, for example "101" for the code and "Нет" for applicability 0.
    m->SetPartOf(groupA);
    m->SetCode(QStringLiteral("101"));
    m->SetAbility(0);
    // Made and given its document up front, so the "material document" row changes nothing but the
    // link from the material.
    auto* gostMat = c.make<TGOST_Mat>();
    gostMat->SetGost(c.named<TGOST>(QStringLiteral("ГОСТ 1050")));
    auto* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    auto* shape = c.named<TShape>(QStringLiteral("Плоская"));
    auto* processing = c.named<TProcessing>(QStringLiteral("Горячекатаный"));
    auto* gostSort = c.make<TGOST_SORT>();
    gostSort->SetGost(c.named<TGOST>(QStringLiteral("ГОСТ 19903")));
    auto* tu = c.make<TGOST_TU>();
    // Kept in its own variable because the document rows edit this object while the level watches
    // the proxy tu that points to it. Changes of the document have to be reported through the
    // proxy.
    auto* gost = c.named<TGOST>(QStringLiteral("ТУ 14-1"));
    tu->SetGost(gost);
    gost->SetTitle(QStringLiteral("Прокат"));
    m->GetSortament().Add(sortament);
    // The pair object comes into being when the sortament is added to the material, so the Add
    // above must run first. Index 0 is right because the material has just this one sortament.
    TSortamentMaterial* pair = m->GetSortamentMaterial()[0];
    pair->SetGost_TU(tu);
    auto* instance = c.make<TSortamentEx>();
    instance->SetSortamentMaterial(pair);
    instance->SetTypoSizeValue(testsupport::FirstTypoSize(sortament));
    instance->SetCode(QStringLiteral("1"));
    auto* coating = c.named<TCoating>(QStringLiteral("Цинк"));
    // Created and attached here so that the "coating pattern" row changes a field inside an
    // existing pattern and doesn't swap the pattern.
    auto* coatingPattern = c.make<TDesignationPattern>();
    coating->SetDesignationPattern(coatingPattern);
    auto* def = Definition(c, QStringLiteral("Толщина"), 0);
    auto* entity = c.make<TMeasurementEntity>();
    entity->SetCaption(QStringLiteral("Длина"));
    auto* context = c.named<TContext>(QStringLiteral("Сварка"));
    auto* supplier = c.named<TSupplier>(QStringLiteral("Завод"));
    auto* text = Definition(c, QStringLiteral("Марка"), 2);

    // A change of the first field of a pattern.
    const auto touch = [](TDesignationPattern* p) {
        // Appending to the current prefix makes it differ from whatever it was, so touching a
        // pattern is a change without knowing its initial fields. If there is no field, the
        // assertion leaves only this lambda, and the row then fails for want of a record.
        TFieldDef* f = p->GetBaseFieldDef();
        ASSERT_TRUE(f);
        f->SetPrefix(f->GetPrefix() + "-");
    };

    QString before; // a path read before the change, where the row needs it
    // The rows share one set of objects and run from top to bottom, so each starts from what the
    // earlier ones left: "material not applicable" needs the 1 set by the row before it. Moving or
    // removing a row can change the old value another one expects. Texts are functions so that
    // paths and display values are read when the row runs, not when the table is built.
    const struct {
        const char* label;
        osys::Object* object;
        std::function<void()> change;
        std::function<QString()> expected;
    } rows[] = {
        {"material name", m, [&] { m->SetName(QStringLiteral("Сталь 30")); },
         [] { return QStringLiteral("Наименование: было \"Сталь 20\" стало \"Сталь 30\"."); }},
        {"material description", m, [&] { Describe(c, m, "{\\rtf1 a}"); },
         [] { return QStringLiteral("Изменено описание."); }},
        {"material parent", m,
         [&] {
             before = m->GetPartOfPath();
             m->SetPartOf(groupB);
         },
         [&] {
             return QStringLiteral("Родительская группа: была \"%1\" стала \"%2\".")
                 .arg(before, m->GetPartOfPath());
         }},
        {"material code", m, [&] { m->SetCode(QStringLiteral("102")); },
         [] { return QStringLiteral("Код: был \"101\" стал \"102\"."); }},
        {"material document", m, [&] { m->SetGost_Mat(gostMat); },
         [&] {
             return QStringLiteral("Документ: был \"\" стал \"%1\".").arg(gostMat->GetPathDisplayValue());
         }},
        {"material applicable", m, [&] { m->SetAbility(1); },
         [] { return QStringLiteral("Применяемость: была \"Нет\" стала \"Да\"."); }},
        {"material not applicable", m, [&] { m->SetAbility(0); },
         [] { return QStringLiteral("Применяемость: была \"Да\" стала \"Нет\"."); }},
        {"material substitute", m,
         [&] { m->GetSubstitutes().Add(c.named<TMaterial>(QStringLiteral("Сталь 10"))); },
         [] { return QStringLiteral("Добавлен заменитель \"Сталь 10\""); }},
        {"material supplier", m, [&] { m->GetSupplier().Add(supplier); },
         [&] {
             return QStringLiteral("Добавлен производитель/поставщик \"%1\"")
                 .arg(supplier->GetDisplayValue());
         }},
        {"property value added", m, [&] { TextValue(c, m, text, QStringLiteral("20Л")); },
         [] { return QStringLiteral("Добавлено значение свойства \"Марка\"\n20Л"); }},
        {"sortament document", sortament, [&] { sortament->SetGost_SORT(gostSort); },
         [&] {
             return QStringLiteral("Документ: был \"\" стал \"%1\".").arg(gostSort->GetPathDisplayValue());
         }},
        {"sortament shape", sortament, [&] { sortament->SetShape(shape); },
         [&] { return QStringLiteral("Форма: была \"\" стала \"%1\".").arg(shape->GetPathDisplayValue()); }},
        {"sortament processing", sortament, [&] { sortament->SetProcessing(processing); },
         [&] {
             return QStringLiteral("Обработка: была \"\" стала \"%1\".")
                 .arg(processing->GetPathDisplayValue());
         }},
        {"sortament pattern", sortament, [&] { touch(sortament->GetDesignationPattern()); },
         [] { return QStringLiteral("Есть изменения в шаблоне обозначения."); }},
        {"sortament sizes defined", sortament, [&] { sortament->GetPropDef().Add(def); },
         [&] { return QStringLiteral("Добавлен определяемый размер \"%1\"").arg(def->GetDisplayValue()); }},
        {"sortament made of", sortament,
         [&] { c.named<TMaterial>(QStringLiteral("Сталь 45"))->GetSortament().Add(sortament); },
         [] { return QStringLiteral("Изготавливается.Добавлено \"Сталь 45\""); }},
        {"instance code", instance, [&] { instance->SetCode(QStringLiteral("2")); },
         [] { return QStringLiteral("Код: был \"1\" стал \"2\"."); }},
        {"instance status", instance, [&] { instance->SetOptions(2); },
         [] {
             // The instance's options are not set by the scene, so the old status is what a newly
             // made instance shows; the row's SetOptions(2) leads to the second text.
             return QStringLiteral("Статус: был \"Разрешен к применению\" стал \"Запрещен к применению\".");
         }},
        {"document designation", tu, [&] { gost->SetName(QStringLiteral("ТУ 14-2")); },
         [] { return QStringLiteral("Обозначение: было \"ТУ 14-1\" стало \"ТУ 14-2\"."); }},
        {"document title", tu, [&] { gost->SetTitle(QStringLiteral("Лента")); },
         [] { return QStringLiteral("Наименование: было \"Прокат\" стало \"Лента\"."); }},
        {"document location", tu, [&] { gost->SetUrl(QStringLiteral("docs/tu.pdf")); },
         [] { return QStringLiteral("Местоположение: было \"\" стало \"docs/tu.pdf\"."); }},
        {"document pattern", tu, [&] { touch(tu->GetDesignationPattern()); },
         [] { return QStringLiteral("Есть изменения в шаблоне обозначения."); }},
        {"coating pattern", coating, [&] { touch(coatingPattern); },
         [] { return QStringLiteral("Есть изменения в шаблоне обозначения."); }},
        {"definition code", def, [&] { def->setString(TPropDef::M_code, QStringLiteral("T")); },
         [] { return QStringLiteral("Код: был \"\" стал \"T\"."); }},
        {"definition type", def, [&] { def->SetPropType(2); },
         [] { return QStringLiteral("Тип свойства: был \"Числовое\" стал \"Текст\"."); }},
        {"definition entity", def, [&] { def->SetMeasurementEntity(entity); },
         [] { return QStringLiteral("Измеряемая сущность: была \"\" стала \"Длина\"."); }},
        {"definition item", text,
         [&] {
             auto* item = c.make<TPropDefEnumItem>();
             item->SetItemValue(QStringLiteral("Ст3"));
             // This link makes the item one of the definition's values. Without it the watched
             // object, text, would have gained nothing to report.
             item->SetPropDef(text);
         },
         [] { return QStringLiteral("Добавлено значение \"Ст3\""); }},
        {"context name", context, [&] { context->SetName(QStringLiteral("Пайка")); },
         [] { return QStringLiteral("Наименование: было \"Сварка\" стало \"Пайка\"."); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const QStringList details = DetailsOf(j.edit(row.object, row.change));
        // Must follow the edit: the "material parent" row fills before inside its change, and
        // several texts read the state after it.
        const QString expected = row.expected();
        // A listener's own lines end with a line break; a member's record is one text.
        EXPECT_TRUE(details == QStringList{expected + "\n"} || details == QStringList{expected})
            << details.join("|").toStdString() << " expected " << expected.toStdString();
    }
}

// Looks listeners up by class alone, without making objects. Both document proxies share one
// listener while GOST itself has none, which is why document edits are watched through a proxy.
// Five different tree classes share TAbsTreeElementUpdatesListener.
TEST(UpdatesListeners, ListenerClassByObjectClass) {
    Catalogue c;
    const struct {
        const char* cls;
        const char* listener; // none: a plain level
    } rows[] = {
        {"Material", "TMaterialUpdatesListener"},
        {"Sortament", "TSortamentUpdatesListener"},
        {"SortamentEx", "TSortamentExUpdatesListener"},
        {"Coating", "TCoatingUpdatesListener"},
        {"PropDef", "TPropDefUpdatesListener"},
        {"GOST_TU", "TGost_ProxyUpdatesListener"},
        {"GOST_Mat", "TGost_ProxyUpdatesListener"},
        {"MaterialGroup", "TAbsTreeElementUpdatesListener"},
        {"CoatingGroup", "TAbsTreeElementUpdatesListener"},
        {"Context", "TAbsTreeElementUpdatesListener"},
        {"Shape", "TAbsTreeElementUpdatesListener"},
        {"Processing", "TAbsTreeElementUpdatesListener"},
        {"GOST", nullptr},
        {"Supplier", nullptr},
        {"PropValue", nullptr},
        {"TypoSizeValue", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cls);
        const osys::ClassInfo* cls = c.model().findClass(QString::fromUtf8(row.cls));
        // A misspelt class name has to stop the test here: a null class also gives no listener, so
        // the rows that expect none would pass for the wrong reason.
        ASSERT_TRUE(cls);
        const TUpdatesListenerClass* listener = UpdatesListenerClassFor(cls);
        // Both sides turn a missing listener into "none" and compare as strings, by content and
        // not by pointer.
        EXPECT_EQ(listener ? listener->Name : "none", std::string(row.listener ? row.listener : "none"));
    }
    EXPECT_EQ(UpdatesListenerClassFor(nullptr), nullptr);
}

TEST(ObjectHashes, DescriptionHashes) {
    Catalogue c;
    auto* plain = c.named<TMaterial>(QStringLiteral("Без описания"));
    auto* empty = c.named<TMaterial>(QStringLiteral("Пустое"));
    // A description that exists but has no content is a case apart from a material with no
    // description object; the table expects different results for the two.
    Describe(c, empty, {});
    auto* filled = c.named<TMaterial>(QStringLiteral("С описанием"));
    Describe(c, filled, "{\\rtf1 x}");
    auto* proxy = c.make<TGOST_Mat>();
    auto* gost = c.named<TGOST>(QStringLiteral("ГОСТ 1"));
    proxy->SetGost(gost);
    Describe(c, gost, "{\\rtf1 x}");
    TDataStream content;
    // The length 9 covers exactly the characters of the text and leaves out the terminating zero,
    // which would otherwise enter the hash and make it differ from that of the stored description.
    content.Write("{\\rtf1 x}", 9);
    const QString filledHash = Int64ToHex16(content.GetHash());

    const struct {
        const char* label;
        osys::Object* object;
        QString expected;
    } rows[] = {
        {"no object", nullptr, QString()},
        {"no description", plain, QString()},
        {"empty description", empty, QStringLiteral("0000000000000000")},
        {"with content", filled, filledHash},
        {"the description itself", filled->GetDescription(), filledHash},
        {"a proxy: its document's", proxy, filledHash},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(DescriptionHash(row.object), row.expected);
    }
}

TEST(ObjectHashes, DesignationPatternHashes) {
    Catalogue c;
    // A main part a, b; a line field after them; a right part r.
    const auto pattern = [&](const QString& a, const QString& b, const QString& line, const QString& r) {
        auto* p = c.make<TDesignationPattern>();
        // Removes the fields the pattern may have from its creation, so the hash depends on
        // nothing but the four added below.
        Catalogue::clearFieldDefs(p);
        TFieldDef* first = c.fieldDef(p, 0, a);
        TFieldDef* second = c.fieldDef(p, 2, b, first);
        TFieldDef* lineField = c.fieldDef(p, 4, line, second);
        // The first field and this one are both made with 0, so what puts this one in the right
        // part is its place after the line field, not its own number.
        c.fieldDef(p, 0, r, lineField);
        // Each call builds a separate pattern, so equal hashes have to come from equal content and
        // can't depend on the identity of the objects.
        return DesignationPatternHash(p);
    };
    const QString base = pattern("name", "code", "x", "gost");
    EXPECT_EQ(base.size(), 16);
    EXPECT_NE(pattern("code", "name", "x", "gost"), base) << "the order within a part counts";
    EXPECT_NE(pattern("name", "code", "x", "title"), base) << "the right part counts";
    EXPECT_EQ(pattern("name", "code", "y", "gost"), base) << "a line field's expression does not";
    EXPECT_EQ(pattern("  name ", "code\t", "x", " gost"), base) << "blanks around an expression do not";

    auto* flagged = c.make<TDesignationPattern>();
    const QString unflagged = DesignationPatternHash(flagged);
    for (const int bit : {8, 16}) {
        // Flipping works whatever the bit was at first, and the second flip restores it. Each bit
        // is thus compared on its own with the same starting hash: from options 0 the values would
        // be 8, 0, 16, 0.
        flagged->SetOptions(flagged->GetOptions() ^ bit);
        EXPECT_NE(DesignationPatternHash(flagged), unflagged) << bit;
        flagged->SetOptions(flagged->GetOptions() ^ bit);
    }
    EXPECT_EQ(DesignationPatternHash(nullptr), QString());
}
