#include "OclFixture.h"
#include "platform/objectsystem/core/StoreAccess.h"

using namespace osys;
using namespace osys::test;

namespace {

// A small catalogue: top > sub > {Steel, alu}, top > Pipe (a sortament of Steel), an instance of the
// pair Steel/Pipe, a bare instance, and the user's configuration with two favourites.
class Evaluation : public OclSpaceTest {
protected:
    void SetUp() override {
        OclSpaceTest::SetUp();
        top = make("Group", "top");
        sub = make("Group", "sub", top);
        steel = make("Material", "Steel", sub);
        alu = make("Material", "alu", sub);
        pipe = make("Sortament", "Pipe", top);
        steel->setDouble(no("Material.density"), 7.8);
        steel->setInteger(no("Material.ability"), 6);
        steel->setString(no("Named.code"), "S1");
        steel->setBoolean(no("Material.approved"), true);
        steel->links(no("Material.sortament")).add(pipe);
        pair = steel->list(no("Material.SortamentMaterial")).at(0);
        i1 = make("Instance", "I1");
        i1->setLink(no("Instance.sortamentMaterial"), pair);
        i2 = make("Instance", "I2");
        config = make("Config", "user");
        config->links(no("Config.favourites")).add(alu);
        config->links(no("Config.favourites")).add(steel);
    }

    struct Row {
        Object* self;
        const char* text;
        const char* expected;
    };
    void check(std::initializer_list<Row> rows, const ocl::Variables* vars = nullptr) {
        for (const Row& r : rows)
            EXPECT_EQ(eval(QString::fromUtf8(r.text), r.self, vars), QString::fromUtf8(r.expected))
                << label(r.self).toStdString() << ": " << r.text;
    }

    Object* top = nullptr;
    Object* sub = nullptr;
    Object* steel = nullptr;
    Object* alu = nullptr;
    Object* pipe = nullptr;
    Object* pair = nullptr;
    Object* i1 = nullptr;
    Object* i2 = nullptr;
    Object* config = nullptr;
};

TEST_F(Evaluation, Navigation) {
    check({
        {steel, "name", "'Steel'"},
        {steel, "partOf.name", "'sub'"},
        {steel, "partOf.partOf.partOf.name", "nil"},
        {top, "partOf.parts", "{}"},
        {sub, "parts.name", "{'Steel', 'alu'}"},
        {sub, "parts->filterOnType(Material).density", "{7.8, nil}"}, // values keep their nils
        {top, "parts.partOf", "{top, top}"},
        {top, "parts->filterOnType(Group).parts.name", "{'Steel', 'alu'}"},
        {steel, "sortament.name", "{'Pipe'}"},
        {pipe, "material", "{Steel}"},
        {i1, "sortamentMaterial.material.partOf", "sub"},
        {config, "favourites.partOf.name", "{'sub', 'sub'}"},
        {config, "favourites.sortament", "{Pipe}"}, // alu has none: nothing is collected for it
        {steel, "self", "Steel"},
        {nullptr, "self", "nil"},
        {steel, "currentConfig.userName", "'user'"},
    });
}

// Nil rules of the dialect, one row each.
TEST_F(Evaluation, NilRules) {
    const QString unit =
        "name + if sortamentMaterial.note <> '' then ' ' + sortamentMaterial.note + ' ' else '' endif";
    Object* unnamed = make("Material");
    check({
        // A missing unit adds nothing; a nil String counts as '' in comparisons and in +.
        {i1, unit.toUtf8().constData(), "'I1'"},
        {i2, unit.toUtf8().constData(), "'I2'"},
        {unnamed, "if name <> '' then 'named' else 'unnamed' endif", "'unnamed'"},
        {unnamed, "name = ''", "true"},
        {unnamed, "name + '!'", "'!'"},
        {unnamed, "name.length", "0"},
        {unnamed, "name = nil", "true"},
        // A nil number equals only nil and is neither smaller nor greater; arithmetic gives nil.
        {alu, "density = 0", "false"},
        {alu, "density <> 0", "true"},
        {alu, "density < 1", "false"},
        {alu, "density >= 1", "false"},
        {alu, "density = nil", "true"},
        {alu, "density + 1", "nil"},
        {alu, "-density", "nil"},
        // A nil Boolean is false for and, or, not, if and comparisons.
        {alu, "approved", "nil"},
        {alu, "not approved", "true"},
        {alu, "approved and true", "false"},
        {alu, "approved or true", "true"},
        {alu, "if approved then 1 else 2 endif", "2"},
        {alu, "approved = false", "true"},
        // Objects compare by identity; nil = nil.
        {top, "partOf = nil", "true"},
        {top, "partOf = partOf.partOf", "true"},
        {steel, "partOf = partOf.partOf", "false"},
        {steel, "currentConfig = currentConfig", "true"},
        // Collection operations take nil as empty and a single object as a collection of one.
        {top, "partOf->isEmpty", "true"},
        {top, "partOf->size", "0"},
        {top, "partOf.parts->size", "0"},
        {steel, "self->size", "1"},
        {steel, "self->union(partOf)", "{Steel, sub}"},
        {steel, "partOf->union(nil)", "{sub}"},
        {top, "nil->union(parts)->size", "2"},
        {steel, "safeCast(Sortament)->isEmpty", "true"},
    });
    pair->setString(no("SortamentMaterial.note"), "mm");
    check({{i1, unit.toUtf8().constData(), "'I1 mm '"}});
}

TEST_F(Evaluation, Operators) {
    check({
        {steel, "1 + 2 * 3", "7"},
        {steel, "7 / 2", "3.5"},
        {steel, "-ability", "-6"},
        {steel, "ability - 10", "-4"},
        {steel, "density >= 7", "true"},
        {steel, "ability = 6.0", "true"},
        {steel, "'a' + 'b' = 'ab'", "true"},
        {steel, "'Steel' = 'steel'", "false"},
        {steel, "'a' < 'b' and 'b' <= 'b'", "true"},
        {steel, "not (approved and false)", "true"},
        {steel, "if ability > 5 then 'big' else 'small' endif.toUpper", "'BIG'"},
        {steel, "2147483647 + 1", "error: integer overflow"},
        {steel, "-2147483647 - 2", "error: integer overflow"},
        {steel, "ability / 0", "error: division by zero"},
        {steel, "if approved then self else partOf endif.name", "'Steel'"},
    });
}

TEST_F(Evaluation, CollectionOperations) {
    Object* beta = make("Material", "beta", sub);
    beta->setDouble(no("Material.density"), 2.5);
    check({
        {sub, "parts->filterOnType(Material)->select(density > 1).name", "{'Steel', 'beta'}"},
        {sub, "parts->select(false)", "{}"},
        {sub, "parts->collect(name)", "{'Steel', 'alu', 'beta'}"},
        {top, "parts->collect(partOf)", "{top, top}"},
        {top, "parts->collect(partOf.partOf)", "{}"}, // nil objects are dropped
        {top, "parts->collect(self)", "{top, top}"},  // self stays the context inside iterators
        {sub, "parts->orderby(name).name", "{'alu', 'beta', 'Steel'}"},
        {sub, "parts->filterOnType(Material)->orderby(density).name",
         "{'alu', 'beta', 'Steel'}"},                                     // nil first
        {sub, "parts->orderby(hidden).name", "{'Steel', 'alu', 'beta'}"}, // stable
        {sub, "parts->orderBy(code).name", "{'alu', 'beta', 'Steel'}"},
        {sub, "parts->first", "Steel"},
        {sub, "parts->last", "beta"},
        {top, "partOf.parts->first", "nil"},
        {sub, "parts->size", "3"},
        {sub, "parts->notEmpty and not parts->isEmpty", "true"},
        {steel, "partOf.parts->includes(self)", "true"},
        {steel, "partOf.parts->indexOf(partOf)", "-1"},
        {steel, "partOf.parts->indexOf(self)", "0"},
        {sub, "parts->union(parts)->size", "3"},
        {sub, "parts->select(code = '')->union(parts->select(name <> 'alu')).name",
         "{'alu', 'beta', 'Steel'}"},
        {sub, "parts->intersection(parts->select(name <> 'alu')).name", "{'Steel', 'beta'}"},
        {sub, "parts->difference(parts->select(name <> 'alu')).name", "{'alu'}"},
        {sub, "parts->select(name = 'alu')->intersection(parts->select(name <> 'alu'))", "{}"},
        {top, "parts.partOf", "{top, top}"},
        {top, "parts.partOf->asSet", "{top}"},
        {top, "parts.partOf->asSequence", "{top, top}"},
        {top, "parts->filterOnType(Sortament)", "{Pipe}"},
        {top, "parts->filterOnType(TreeElement)->size", "2"},
        {sub, "parts->filterOnType(Material).density->asSet->size", "3"},
        {sub, "parts->collect(code.length)->asSet->size", "2"},
        {nullptr, "Material.allInstances.name", "{'Steel', 'alu', 'beta'}"},
        {nullptr, "TreeNode.allInstances->size", "2"},
        {nullptr, "Material.allLoadedObjects->size", "3"},
        {steel, "SortamentMaterial.allInstances", "{SortamentMaterial}"},
        {nullptr, "Material->emptyList", "{}"},
        {nullptr, "Material.emptyList->size", "0"},
    });
}

TEST_F(Evaluation, TypesAndCasts) {
    check({
        {steel, "self.oclType", "Class(Material)"},
        {steel, "self.oclType.typename", "'Material'"},
        {steel, "partOf.oclType.typename", "'Group'"},
        {steel, "oclIsTypeOf(Material)", "true"},
        {steel, "oclIsTypeOf(TreeElement)", "false"},
        {steel, "oclIsKindOf(treeelement)", "true"},
        {steel, "oclIsKindOf(Sortament)", "false"},
        {steel, "partOf.oclIsKindOf(Group)", "true"},
        {top, "partOf.oclIsKindOf(Group)", "false"},
        {top, "parts.oclIsKindOf(Material)", "{false, false}"},
        {steel, "safeCast(Sortament)", "nil"},
        {steel, "safeCast(Named).name", "'Steel'"},
        {top, "parts.safeCast(Sortament)", "{Pipe}"},
        {top, "parts->first.oclAsType(Group).parts->size", "2"},
        {top, "parts->last.oclAsType(Group)", "nil"},
        {steel, "oclIsKindOf(self.oclType)", "true"},
        {steel, "partOf.parts->filterOnType(partOf.oclType)", "{}"},
    });
}

TEST_F(Evaluation, TextOperations) {
    check({
        {steel, "name.subString(1, 3)", "'Ste'"},
        {steel, "name.subString(4, 255)", "'el'"},
        {steel, "name.subString(0, 2)", "'St'"},
        {steel, "name.subString(3, 2)", "''"},
        {steel, "'\\ '.subString(1,1)", "'\\'"},
        {steel, "name.length", "5"},
        {steel, "name.toUpper", "'STEEL'"},
        {steel, "'Сталь'.toUpper", "'СТАЛЬ'"},
        {steel, "' a b '.trim", "'a b'"},
        {steel, "ability.asString + density.asString", "'67.8'"},
        {steel, "approved.asString", "'true'"},
        {alu, "density.asString", "''"},
        {steel, "(1/4).asString", "'0.25'"},
        {steel, "name.regExpMatch('^st.+l$')", "true"},
        {steel, "name.regExpMatch('x|e{3}')", "false"},
        {steel, "name.regExpMatch('(')", "false"}, // a broken pattern matches nothing
        {steel, "name.sqlLikeCaseInsensitive('ST%')", "true"},
        {steel, "name.sqlLikeCaseInsensitive('s_eel')", "true"},
        {steel, "name.sqlLikeCaseInsensitive('s*')", "false"},
        {steel, "name.translate", "'Steel'"},
    });
}

// Values from data go in as variables, never into the text: a quote in a key is just a character.
TEST_F(Evaluation, VariablesCarryValues) {
    Object* quoted = make("Material", "O'Brien", sub);
    ocl::Variables vars;
    vars.set("key", Value::string("O'Brien"));
    vars.set("minimum", Value::real(5));
    vars.setObject("chosen", alu, nullptr);
    vars.setList("picks", ObjectList(cls("Material")));
    const char* find = "Material.allInstances->select(name = key)->first";
    check(
        {
            {nullptr, find, "O'Brien"},
            {sub, "parts->filterOnType(Material)->select(density > minimum).name", "{'Steel'}"},
            {steel, "chosen.partOf = partOf", "true"},
            {steel, "picks->isEmpty", "true"},
            {steel, "Key.length", "7"},
        },
        &vars);
    EXPECT_EQ(ocl->evaluate(find, nullptr, &vars).object(), quoted);

    // Another value of the same type reuses the binding.
    const auto bound = ocl->prepare(find, ocl::Type::nil(), &vars);
    vars.set("key", Value::string("alu"));
    EXPECT_EQ(ocl->prepare(find, ocl::Type::nil(), &vars), bound);
    EXPECT_EQ(ocl->evaluate(find, nullptr, &vars).object(), alu);
    ObjectList picks(cls("Material"));
    picks.add(steel);
    vars.setList("picks", picks);
    check({{steel, "picks->includes(self)", "true"}}, &vars);

    // A variable the binding knew but the evaluation lacks is an error, not a nil.
    ocl::Variables none;
    none.set("other", Value::integer(1));
    none.setObject("chosen", nullptr, cls("Material"));
    none.setList("picks", ObjectList(cls("Material")));
    none.set("minimum", Value(), ocl::Type::of(ocl::TypeKind::Double));
    EXPECT_EQ(eval(find, nullptr, &none), "error: unknown name 'key'");
    EXPECT_THROW(ocl->evaluate(*bound, ocl::Result(), &none), ocl::EvaluationError);
}

// Names that come from outside never change what an expression means: a variable cannot hide
// behind a member, a class is a typed parameter, and a name spliced into text is checked first.
TEST_F(Evaluation, NamesFromOutsideAreCheckedOrTyped) {
    ocl::Variables vars;
    vars.set("code", Value::string("S1"));
    // The member would win and compare with itself: every object would pass.
    EXPECT_EQ(eval("Material.allInstances->select(code = code)", nullptr, &vars),
              "error: the variable 'code' has the name of the member Named.code");
    EXPECT_EQ(eval("code", steel, &vars), "error: the variable 'code' has the name of the member Named.code");
    // With a receiver written out there is no doubt: the member of it.
    EXPECT_EQ(eval("self.code", steel, &vars), "'S1'");

    ocl::Variables typed;
    typed.setClass("cls", cls("Material"));
    typed.set("key", Value::string("S1"));
    check(
        {
            {nullptr, "cls.allInstances->select(code = key).name", "{'Steel'}"},
            {sub, "parts->filterOnType(cls)->size", "2"},
            {top, "parts->filterOnType(cls)->size", "0"},
            {steel, "oclIsKindOf(cls)", "true"},
        },
        &typed);
    typed.setClass("cls", cls("Sortament"));
    check({{nullptr, "cls.allInstances.name", "{'Pipe'}"}}, &typed);

    const Model& model = *testModel();
    EXPECT_EQ(ocl::checkedIdent(model, "material"), "Material");
    EXPECT_EQ(ocl::checkedIdent(model, "DENSITY"), "density");
    for (const char* bad : {"", "Material.allInstances", "name = 'x' or true", "Nothing"})
        EXPECT_THROW(ocl::checkedIdent(model, QString::fromUtf8(bad)), ocl::BindError) << bad;
}

TEST_F(Evaluation, ContextCanBeAList) {
    ObjectList list(cls("Material"));
    list.add(alu);
    list.add(steel);
    EXPECT_EQ(show(ocl->evaluate("self->orderby(name).name", list)), "{'alu', 'Steel'}");
    EXPECT_EQ(show(ocl->evaluate("select(approved)", list)), "{Steel}");
    EXPECT_EQ(show(ocl->evaluate("self->size.asString", list)), "'2'");
    EXPECT_EQ(show(ocl->evaluate("name", list)), "{'alu', 'Steel'}");
}

// Navigation that reaches only the objects a caller accepts (an automation reply names only what the file
// holds): a single link to another is nil, a list leaves it out, and nothing behind it is walked; the extent
// leaves it out too. Here the pair of Steel and Pipe and the material alu are out of reach.
TEST_F(Evaluation, NavigationReachesOnlyTheAcceptedObjects) {
    const ocl::Reachable reachable = [this](const Object* o) { return o != pair && o != alu; };
    const struct {
        Object* self;
        const char* text;
        const char* expected;
    } rows[] = {
        {i1, "sortamentMaterial", "nil"},
        {i1, "sortamentMaterial.material.name", "nil"},
        {steel, "SortamentMaterial.sortament.name", "{}"},
        {sub, "parts.name", "{'Steel'}"},
        {top, "parts->filterOnType(Group).parts", "{Steel}"},
        {nullptr, "Material.allInstances->orderby(name).name", "{'Steel'}"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(show(ocl->evaluateReaching(QString::fromUtf8(r.text), r.self, reachable)),
                  QString::fromUtf8(r.expected))
            << r.text;
        // The same text without the bound walks everything.
        EXPECT_NE(eval(QString::fromUtf8(r.text), r.self), QString::fromUtf8(r.expected)) << r.text;
    }
}

TEST_F(Evaluation, NothingChanges) {
    StoreAccess::markSaved(steel, 10);
    StoreAccess::markSaved(sub, 11);
    const size_t dirty = space->dirtyObjects().size();
    for (const char* text :
         {"partOf.parts->orderby(name)->first.name", "self.innerBoldID", "currentConfig.userName",
          "Material.allInstances->select(hidden)->size", "tmpNew", "displayName"})
        eval(text, steel);
    EXPECT_FALSE(steel->isDirty());
    EXPECT_FALSE(sub->isDirty());
    EXPECT_EQ(space->dirtyObjects().size(), dirty);
}

} // namespace
