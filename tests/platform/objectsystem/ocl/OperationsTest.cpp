// The operations the catalogue adds to the dialect, with their edge cases.
#include "OclFixture.h"
#include "platform/objectsystem/core/StoreAccess.h"

using namespace osys;
using namespace osys::test;

namespace {

// The fixture's eval turns the error types it catches into text beginning with "error: ", so a row
// that fails that way shows up as a mismatch and the table goes on.
class Operations : public OclSpaceTest {
protected:
    struct Row {
        const char* text;
        const char* expected;
    };
    void check(Object* self, std::initializer_list<Row> rows, const ocl::Variables* vars = nullptr) {
        for (const Row& r : rows)
            EXPECT_EQ(eval(QString::fromUtf8(r.text), self, vars), QString::fromUtf8(r.expected)) << r.text;
    }
};

TEST_F(Operations, IntegerTexts) {
    Object* m = make("Material");
    // A leading blank is accepted but a trailing one is not. $, x and 0x introduce hexadecimal,
    // and a sign may stand before $: '-$10' is -16. The value must fit a signed 32-bit integer, so
    // '$FFFFFFFF' gives the default 5 instead of wrapping to -1. A nil default counts as 0.
    check(m, {
                 {"'12'.strToIntDef(5)", "12"},
                 {"'12a'.strToIntDef(5)", "5"},
                 {"' 12'.strToIntDef(5)", "12"},
                 {"'12 '.strToIntDef(5)", "5"},
                 {"'$1F'.strToIntDef(5)", "31"},
                 {"''.strToIntDef(5)", "5"},
                 {"name.strToIntDef(5)", "5"}, // nil text
                 {"'x1f'.strToIntDef(5)", "31"},
                 {"'X1F'.strToIntDef(5)", "31"},
                 {"'0x1F'.strToIntDef(5)", "31"},
                 {"'0X1F'.strToIntDef(5)", "31"},
                 {"'-$10'.strToIntDef(5)", "-16"},
                 {"'+7'.strToIntDef(5)", "7"},
                 {"'2147483647'.strToIntDef(5)", "2147483647"},
                 {"'2147483648'.strToIntDef(5)", "5"},
                 {"'-2147483648'.strToIntDef(5)", "-2147483648"},
                 {"'$FFFFFFFF'.strToIntDef(5)", "5"},
                 {"'1 2'.strToIntDef(5)", "5"},
                 {"'$'.strToIntDef(5)", "5"},
                 {"'-'.strToIntDef(5)", "5"},
                 {"'12'.strToIntDef(nil)", "12"},
                 {"'z'.strToIntDef(nil)", "0"},
                 {"''.strIsInteger", "false"},
                 {"'-7'.strIsInteger", "true"},
                 {"'0x'.strIsInteger", "false"},
                 {"'7.5'.strIsInteger", "false"},
             });
}

TEST_F(Operations, TrimFlaggedAndLists) {
    Object* m = make("Material", "Steel");
    m->setNull(no("Named.options"));
    ocl::Variables vars;
    vars.set("t", Value::string("\t a b\r\n"));
    vars.set("blanks", Value::string("   "));
    // Codes 0 and 31 are the ends of the control range that trim strips along with blanks. The NUL
    // is added as a QChar because a C string literal would end there.
    vars.set("control", Value::string(QString(QChar(0)) + "x" + QChar(31)));
    vars.setValues("texts", {Value::string("x"), Value::string("abc")}, ocl::Type::of(ocl::TypeKind::String));
    // flagged tests a bit mask: 6 is binary 110, so 4 is set and 1 is not. Index look-ups count
    // from 0 and return -1 for no match; indexofString ignores case. A single object before ->
    // acts as a list of one, which puts self at 0. asCommaList quotes blank and empty items, so a
    // list holding one empty text gives "" while an empty list gives no characters.
    check(m,
          {
              {"t.trim", "'a b'"},
              {"blanks.trim", "''"},
              {"control.trim", "'x'"},
              {"options.flagged(1)", "false"}, // no value
              {"6.flagged(4)", "true"},
              {"6.flagged(1)", "false"},
              {"6.flagged(0)", "false"},
              {"texts->indexofString('ABC')", "1"},
              {"texts->indexofString('zz')", "-1"},
              {"texts->indexofString('')", "-1"},
              {"partOf.parts->indexOf(self)", "-1"},
              {"self->indexOf(self)", "0"},
              {"self->indexOf(nil)", "-1"},
              {"texts->asCommaList(1)", "'x,abc'"},
              {"blanks->asCommaList(1)", "'\"   \"'"},
              {"''->asCommaList(1)", "'\"\"'"},
              {"texts->select(false)->asCommaList(1)", "''"},
          },
          &vars);
}

TEST_F(Operations, TextConform) {
    Object* m = make("Material", "Steel");
    // Matching ignores case: mode 0 tests the start, 1 any part, 2 the whole text and 3 a pattern.
    // In a pattern % and * stand for a run of characters and ? for one, and the whole text must be
    // covered, so 'st' fails on Steel. Modes such as -1 and 7 give true whatever the text.
    check(m, {
                 {"name.textConform(0, '')", "true"},
                 {"''.textConform(2, 'x')", "true"},
                 {"name.textConform(-1, 'x')", "true"},
                 {"name.textConform(7, 'x')", "true"},
                 {"name.textConform(0, 'st')", "true"},
                 {"name.textConform(0, 'te')", "false"},
                 {"name.textConform(2, 'ste')", "false"},
                 {"name.textConform(2, 'STEEL')", "true"},
                 {"name.textConform(1, 'EE')", "true"},
                 {"name.textConform(1, 'x')", "false"},
                 {"name.textConform(3, 'st%l')", "true"},
                 {"name.textConform(3, 's?eel')", "true"},
                 {"name.textConform(3, 'st')", "false"},
                 {"'Сталь 20'.textConform(3, 'ст*20')", "true"},
                 {"name.textConform(nil, 'st')", "true"}, // mode 0
             });
}

TEST_F(Operations, TranslateGoesThroughTheLocalizer) {
    Object* m = make("Material");
    EXPECT_EQ(eval("'Материал'.translate", m), "'Материал'");
    ocl->setTranslator([](const QString& s) { return QStringLiteral("[%1]").arg(s); });
    // The same text was evaluated before the translator was installed, so this fails if the
    // earlier result is kept.
    EXPECT_EQ(eval("'Материал'.translate", m), "'[Материал]'");
    EXPECT_EQ(eval("name.translate", m), "'[]'");
}

TEST_F(Operations, IdentityAndStates) {
    Object* fresh = make("Material", "fresh");
    Object* stored = make("Material", "stored");
    // Gives the object id 10, on which the look-ups of '10' and ' $A' below rely.
    StoreAccess::markSaved(stored, 10);
    Object* changed = make("Material", "changed");
    StoreAccess::markSaved(changed, 11);
    // Must come after markSaved: a stored object changed afterwards must still not count as new.
    changed->setString(no("Named.code"), "c");
    Object* config = make("Config", "config");
    Object* gone = make("Material", "gone");
    gone->deleteObject();
    ocl::Variables vars;
    // gone still points to its object after the deletion, so its state can be asked. none has no
    // object to take a class from, so Material is passed along.
    vars.setObject("gone", gone, nullptr);
    vars.setObject("none", nullptr, cls("Material"));
    // expected is a QString because ids, session serials and class indexes are known only at run
    // time.
    const struct {
        Object* self;
        const char* text;
        QString expected;
    } rows[] = {
        {fresh, "innerBoldID", QString::number(fresh->id())},
        {fresh, "innerBoldID < 0", "true"},
        {stored, "innerBoldID", "10"},
        {stored, "innerBoldID.asString", "'10'"},
        {fresh, "addrAsInteger", QString::number(fresh->sessionSerial())},
        {fresh, "addrAsInteger = currentConfig.addrAsInteger", "false"},
        {fresh, "persistenceState", "'bvpsModified'"},
        {config, "persistenceState", "'bvpsTransient'"},
        {stored, "persistenceState", "'bvpsCurrent'"},
        {fresh, "none.persistenceState", "nil"},
        {fresh, "boldObjectIsNew", "true"},
        {config, "boldObjectIsNew", "true"},
        {stored, "boldObjectIsNew", "false"},
        {changed, "boldObjectIsNew", "false"},
        {fresh, "gone.boldObjectIsNew", "false"},
        {fresh, "gone.boldObjectIsDeleted", "true"},
        {fresh, "boldObjectIsDeleted", "false"},
        {fresh, "none.boldObjectIsDeleted", "false"},
        {fresh, "boldObjectExists", "true"},
        {fresh, "gone.boldObjectExists", "false"},
        {fresh, "none.boldObjectExists", "false"},
        {config, "innerTopSortedIndex", QString::number(cls("Config")->index)},
        {fresh, "innerTopSortedIndex", QString::number(cls("Material")->index)},
        {fresh, "'abc'.boldObjectByID", "nil"},
        {fresh, "'-1'.boldObjectByID", "nil"},
        {fresh, "'999'.boldObjectByID", "nil"},
        {fresh, "'10'.boldObjectByID", "stored"},
        {fresh, "' $A'.boldObjectByID", "stored"},
        {fresh, "name.boldObjectByID", "nil"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(eval(QString::fromUtf8(r.text), r.self, &vars), r.expected)
            << label(r.self).toStdString() << ": " << r.text;
    EXPECT_EQ(fresh->id(), eval("innerBoldID", fresh).toInt());
    EXPECT_EQ(eval("innerTopSortedIndex", space->create("Root")), "0");

    // The program's look-up loads objects it does not have; one the store turned down is no object that
    // is not there: its error ends the evaluation.
    QList<qint32> asked;
    ocl->setObjectLookup([&](qint32 id) -> Object* {
        asked << id;
        if (id == 12)
            throw std::runtime_error("store unavailable");
        return id == 11 ? changed : nullptr;
    });
    EXPECT_EQ(eval("'11'.boldObjectByID", fresh), "changed");
    // eval does not catch this exception type, so it reaches the test instead of becoming an
    // "error: " text.
    EXPECT_THROW(eval("'12'.boldObjectByID", fresh), std::runtime_error);
    EXPECT_EQ(eval("'-1'.boldObjectByID", fresh), "nil");
    // '-1' is missing from the list: it is answered with nil without asking the look-up.
    EXPECT_EQ(asked, QList<qint32>({11, 12}));
}

} // namespace
