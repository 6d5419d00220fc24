/*
 * Checks how OCL text is bound to the test model: which static type an expression gets, which
 * errors are raised and where they point, and which types a member accepts. In the table-driven
 * tests text goes through parse, then bindExpression with a context type and the declared
 * variables, and the result type is compared by its printed name. The context and the variables
 * have to be ready before binding, because names are resolved there. The tests stop at binding and
 * never ask for an expression's value, so variables without a value are enough. Later tests use
 * one parse tree for several bindings, and call typeFromName and fitsMember directly.
 */
#include "platform/objectsystem/ocl/Binder.h"
#include "platform/objectsystem/ocl/Parser.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/objectsystem/TestModel.h"

#include <gtest/gtest.h>

using namespace osys;
using namespace osys::ocl;

namespace {

// "Material" for an object of the class, "Sequence(Material)" for a list of them, "" for none.
Type contextType(const char* context) {
    // Looks at the first character, so the context must not be null. An empty string becomes nil
    // here and is not passed on to typeFromName.
    if (!*context)
        return Type::nil();
    const auto t = typeFromName(*test::testModel(), QString::fromUtf8(context));
    // A misspelt context in a table is a mistake in the test, not a result of binding.
    // std::invalid_argument is not caught by the handlers in the loops below, so it ends the test
    // and cannot pass for an expected error.
    if (!t)
        throw std::invalid_argument(context);
    return *t;
}

// Declares the variables the tables refer to. Binding needs their types more than their values, so
// several have no value but do state a type.
Variables declaredVariables() {
    const Model& model = *test::testModel();
    Variables v;
    v.set("key", Value::string("k"));
    // The value is empty, so Integer has to be stated. With it 'limit > 0' compares two Integers
    // and binds as Boolean.
    v.set("limit", Value(), Type::of(TypeKind::Integer));
    // No object is set, yet the class is known, which is what lets 'chosen.partOf' find its
    // member.
    v.setObject("chosen", nullptr, model.findClass("Material"));
    // The list has no elements to take a class from, so it is given Material as its element class
    // for 'picks->includes(self)'.
    v.setList("picks", ObjectList(model.findClass("Material")));
    // Named like a class: a name that is not a member is a variable before it is a class.
    v.set("instance", Value::integer(3));
    return v;
}

// Returns the printed type, such as 'Set(Material)', so one string comparison covers both the
// collection kind and the element class. Errors from parsing or binding pass through to the
// caller, which decides whether they were expected.
QString typeOf(const char* context, const char* text, const Variables* vars) {
    return bindExpression(parse(QString::fromUtf8(text)), *test::testModel(), contextType(context), vars)
        ->resultType()
        .name();
}

} // namespace

// Each row binds one text in one context and compares the type's name. For example, 'if approved
// then self else Sortament.emptyList endif' joins one Material with a Sequence(Sortament): the
// single object counts as a collection and the nearest shared class is TreeElement, giving
// Sequence(TreeElement). Likewise 'partOf.parts.name' starts from a Set, but two parts may share a
// name, so the result is a Bag(String).
TEST(OclBinder, StaticTypes) {
    const struct {
        const char* context;
        const char* text;
        // Must match Type::name() exactly, including case, although names inside the text ignore
        // case. A type without a class or value kind prints as 'nil'.
        const char* type;
    } cases[] = {
        // Members; names ignore case.
        {"Material", "name", "String"},
        {"Material", "NAME.Length", "Integer"},
        {"Material", "partOf", "TreeNode"},
        {"Material", "density", "Double"},
        {"Material", "certified", "DateTime"},
        {"Description", "text", "Blob"},
        {"Root", "currentConfig.userName", "String"},
        {"Config", "favourites", "Sequence(Material)"},
        {"Material", "partOf.parts", "Set(TreeElement)"},
        // Implicit collect: members of the elements, flattened; a set gives a bag.
        {"Material", "partOf.parts.name", "Bag(String)"},
        {"Config", "favourites.partOf", "Sequence(TreeNode)"},
        {"Group", "parts->filterOnType(Group).parts", "Bag(TreeElement)"},
        {"Material", "partOf.parts->collect(code.length)->asSet->size", "Integer"},
        {"Material", "partOf.parts.code.length", "Bag(Integer)"},
        // A single object where a collection is expected; nil joins anything.
        {"Material", "self->size", "Integer"},
        {"Material", "partOf->union(partOf.partOf)", "Sequence(TreeNode)"},
        {"Material", "sortament->union(partOf)", "Set(TreeElement)"},
        {"Material", "nil->isEmpty", "Boolean"},
        {"Material", "nil", "nil"},
        {"Material", "'a' + nil", "String"},
        // If-branches unified.
        {"Material", "if approved then self else partOf endif", "TreeElement"},
        {"Material", "if approved then sortament else nil endif", "Set(Sortament)"},
        {"Material", "if approved then self else Sortament.emptyList endif", "Sequence(TreeElement)"},
        {"Material", "if approved then 1 else 2.5 endif", "Double"},
        {"Material", "if approved then 'a' else if hidden then nil else 'b' endif endif", "String"},
        // Casts narrow.
        {"TreeElement", "oclAsType(Material).density", "Double"},
        {"TreeElement", "safeCast(Material).sortament", "Set(Sortament)"},
        {"TreeElement", "partOf.parts->filterOnType(Material)->first.card.number", "Integer"},
        {"TreeElement", "oclIsKindOf(Group) and oclIsTypeOf(Material)", "Boolean"},
        // Classes: their operations, and a class wanted where an element has a member of that name.
        {"", "Material.allInstances", "Set(Material)"},
        {"", "Material->emptyList", "Sequence(Material)"},
        {"", "config.allLoadedObjects->first.userName", "String"},
        {"SortamentMaterial", "sortament", "Sortament"},
        {"SortamentMaterial", "Sortament.allInstances->select(partOf = nil)", "Set(Sortament)"},
        {"SortamentMaterial", "instances->filterOnType(Instance)", "Set(Instance)"},
        {"Material", "self.oclType", "Class(Material)"},
        {"Material", "self.oclType.typename", "String"},
        // Operations, also with implicit self and over a collection.
        {"Material", "tmpOptions.flagged(1)", "Boolean"},
        {"Material", "innerBoldID.asString", "String"},
        {"Material", "addrAsInteger + innerTopSortedIndex", "Integer"},
        {"Material", "persistenceState", "String"},
        {"Material", "boldObjectExists and not boldObjectIsNew or boldObjectIsDeleted", "Boolean"},
        {"Material", "name.subString(1, 3).toUpper.trim.translate", "String"},
        {"Material", "name.strToIntDef(0) + code.strIsInteger.asString.length", "Integer"},
        {"Material", "'12'.boldObjectByID", "Root"},
        {"Material", "partOf.parts->indexOf(self)", "Integer"},
        {"Material", "partOf.parts.name->indexofString('a')", "Integer"},
        {"Material", "partOf.parts->asCommaList(1)", "String"},
        {"Material", "partOf.parts.name->asSequence", "Sequence(String)"},
        {"Material", "partOf.parts->orderby(name)", "Sequence(TreeElement)"},
        {"Material", "partOf.parts->select(hidden)->last", "TreeElement"},
        {"Material", "sortament->intersection(partOf.parts)", "Set(Sortament)"},
        {"Material", "name.regExpMatch('^a') or name.sqlLikeCaseInsensitive('a%')", "Boolean"},
        {"Material", "partOf.parts.oclIsKindOf(Material)", "Bag(Boolean)"},
        {"Material", "partOf.parts.safeCast(Material)", "Bag(Material)"},
        // Operators.
        {"Material", "-density", "Double"},
        {"Material", "ability / 2", "Double"},
        {"Material", "ability * 2 - 1", "Integer"},
        {"Material", "density >= ability", "Boolean"},
        {"Material", "name < 'm'", "Boolean"},
        {"Material", "partOf = nil", "Boolean"},
        // A list as the context; without a receiver, a collection operation takes the context.
        {"Sequence(Material)", "self->select(density > 1)", "Sequence(Material)"},
        {"Sequence(Material)", "name", "Sequence(String)"},
        {"Sequence(Material)", "select(approved)->size", "Integer"},
        // Variables.
        {"Instance", "sortamentMaterial.instances->select(name = key)->first", "Instance"},
        {"Material", "chosen.partOf = partOf and limit > 0", "Boolean"},
        {"Material", "picks->includes(self)", "Boolean"},
        // A variable comes before a class of the same name.
        {"Card", "instance + 1", "Integer"},
        {"Card", "Instance.allInstances", "Set(Instance)"},
    };
    // Built once and passed as a pointer to const, so the rows share the same declarations.
    const Variables vars = declaredVariables();
    for (const auto& c : cases) {
        // The expectations sit on the same source line for every row, so the text is what tells
        // which row failed.
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(typeOf(c.context, c.text, &vars), QString::fromUtf8(c.type));
        } catch (const ocl::Error& e) {
            // Records a failure without leaving the loop, so the remaining rows are still checked.
            ADD_FAILURE() << e.describe().toStdString();
        }
    }
}

// The error names the name that is not known (or the types that do not fit) and points at it.
TEST(OclBinder, ErrorsNameTheProblemAndPointAtIt) {
    const struct {
        const char* context;
        const char* text;
        // Offset into the text, counted from 0. In 'partOf.nme' the receiver takes 0 to 5 and the
        // dot is 6, so the unknown member is at 7. An operand mismatch points at the operator:
        // 'density + name' gives 8. An argument of the wrong type is pointed at itself: in
        // 'level.flagged('a')' that is 14, not the operation at 6.
        qsizetype position;
        // Only a part of the message, since it is looked up with contains. Wording around it may
        // change without breaking the row.
        const char* message;
    } cases[] = {
        {"Material", "nme", 0, "unknown name 'nme'"},
        {"Material", "partOf.nme", 7, "TreeNode has no member 'nme'"},
        {"Group", "parts.parts", 6, "TreeElement has no member 'parts'"},
        {"Material", "self.bookmarks", 5, "Material has no member 'bookmarks'"}, // not navigable
        {"Material", "partOf.parts->select(name = nokey)", 28, "unknown name 'nokey'"},
        {"", "name", 0, "unknown name 'name'"},
        {"Material", "Nothing.allInstances", 0, "unknown name 'Nothing'"},
        {"Material", "partOf.parts->filterOnType(Thing)", 27, "unknown class 'Thing'"},
        {"Material", "oclIsKindOf(partOf)", 12, "unknown class 'partOf'"},
        {"Material", "name(1)", 0, "'name' is a member and takes no arguments"},
        {"Material", "partOf.parts->foo", 14, "unknown operation 'foo' on Set(TreeElement)"},
        {"Material", "name.size", 5, "operation 'size' does not apply to String"},
        {"Material", "density.trim", 8, "operation 'trim' does not apply to Double"},
        {"Material", "name.subString(1)", 5, "'subString' takes 2 arguments"},
        {"Material", "partOf.parts->first(1)", 14, "'first' takes no arguments"},
        {"Material", "level.flagged('a')", 14, "expected Integer, not String"},
        {"Material", "name.textConform('0', 'a')", 17, "expected Integer, not String"},
        {"Material", "density + name", 8, "'+' does not apply to Double and String"},
        {"Material", "name = 1", 5, "'=' cannot compare String with Integer"},
        {"Material", "partOf < partOf", 7, "'<' cannot compare TreeNode with TreeNode"},
        {"Material", "sortament = nil", 10, "'=' cannot compare Set(Sortament) with nil"},
        {"Material", "approved and name", 9, "'and' does not apply to Boolean and String"},
        {"Material", "not name", 0, "'not' needs a Boolean, not String"},
        {"Material", "-name", 0, "'-' needs a number, not String"},
        {"Material", "if name then 1 else 2 endif", 3, "the condition of 'if' must be a Boolean, not String"},
        {"Material", "if approved then name else 1 endif", 0,
         "the branches of 'if' have no common type (String and Integer)"},
        {"Material", "partOf.parts->select(name)", 21,
         "the condition of 'select' must be a Boolean, not String"},
        {"Material", "sortament->union(name)", 17, "'union' cannot join Set(Sortament) with String"},
        {"Material", "partOf.parts.name->includes(1)", 28, "a collection of String cannot hold Integer"},
        {"Material", "partOf.parts->orderby(partOf.parts)", 29, "'orderby' needs a single value to order by"},
        {"Material", "sortament.oclType", 10, "'oclType' needs a single object"},
        {"Material", "name.oclIsKindOf(Material)", 5, "'oclIsKindOf' needs an object, not String"},
        {"Material", "partOf.parts.name->filterOnType(Material)", 19,
         "'filterOnType' needs a collection of objects"},
        {"Material", "partOf.parts->indexofString('a')", 14, "'indexofString' needs a collection of Strings"},
    };
    const Variables vars = declaredVariables();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const QString t = typeOf(c.context, c.text, &vars);
            // Reached only when binding succeeded, which is the failure here. The type it got
            // shows how the text was understood.
            ADD_FAILURE() << "bound as " << t.toStdString();
        } catch (const BindError& e) {
            // Both checks are non-fatal and print the real message, so a wrong position does not
            // hide a wrong text.
            EXPECT_EQ(e.position(), c.position) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

// One parse serves several contexts; each binding keeps its own annotations.
TEST(OclBinder, OneParseBindsAgainstSeveralContexts) {
    const auto model = test::testModel();
    // The root is '+'. Its left side is 'name', its right side is the member access 'partOf.name',
    // whose receiver is 'partOf'.
    const auto e = parse("name + partOf.name");
    const auto material = bindExpression(e, *model, Type::object(model->findClass("Material")));
    const auto group = bindExpression(e, *model, Type::object(model->findClass("Group")));
    // Compares addresses: both bindings refer to the same tree, not to equal copies.
    EXPECT_EQ(&material->expression(), &group->expression());
    // The id comes from the shared tree, so it can be used to look up the node in either binding.
    const NodeId partOf = e->receiver(e->right(e->root()));
    EXPECT_EQ(material->node(partOf).member, model->findClass("Material")->findMember("partOf"));
    EXPECT_EQ(group->node(partOf).member, material->node(partOf).member); // inherited: one member
    // 'partOf' is written without a receiver, so binding marks it as read from the context object.
    EXPECT_TRUE(material->node(partOf).implicitReceiver);
    EXPECT_EQ(material->type(e->root()).name(), "String");
    // The tree itself is not tied to a class: having bound twice, it is still refused for a
    // context that does not fit.
    EXPECT_THROW(bindExpression(e, *model, Type::object(model->findClass("Card"))), BindError);
}

// Names are read and printed again, and for the listed spellings the text must come back
// unchanged.
TEST(OclBinder, TypeNames) {
    const Model& model = *test::testModel();
    for (const char* name : {"Boolean", "Integer", "Double", "String", "Blob", "DateTime", "Material",
                             "Sequence(Material)", "Set(String)", "Bag(Integer)"}) {
        const auto t = typeFromName(model, QString::fromUtf8(name));
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->name(), QString::fromUtf8(name));
    }
    // Reading is more lenient than printing: case is ignored, 'collection' becomes Sequence, and
    // the class comes back in the model's own spelling.
    EXPECT_EQ(typeFromName(model, "collection(material)")->name(), "Sequence(Material)");
    // Collections do not nest, which agrees with the flattening of implicit collects above. The
    // result is empty rather than an exception.
    EXPECT_FALSE(typeFromName(model, "Sequence(Sequence(Material))"));
    EXPECT_FALSE(typeFromName(model, "Nothing"));
}

// What a derived member may be given: the checks made when a derivation is bound.
TEST(OclBinder, WhatAMemberCanHold) {
    const Model& model = *test::testModel();
    const struct {
        const char* member; // Class.member
        const char* type;   // "" for nil
        bool fits;
    } cases[] = {
        {"Material.density", "Double", true},
        {"Material.density", "Integer", true}, // converted
        {"Material.ability", "Double", false},
        {"Material.ability", "Boolean", false},
        {"Material.name", "", true},
        {"Material.name", "Sequence(String)", false},
        {"Material.partOf", "TreeNode", true},
        {"Material.partOf", "Group", true},        // a subclass
        {"Material.partOf", "TreeElement", false}, // a base class: may be a Material
        {"Material.partOf", "Sequence(Group)", false},
        {"Material.partOf", "Card", false},
        {"Group.parts", "Set(Material)", true},
        {"Group.parts", "Material", true}, // one object is a collection of one
        {"Group.parts", "Bag(Card)", false},
        {"Group.parts", "Set(Root)", false},
        {"Group.parts", "Sequence(String)", false},
    };
    for (const auto& c : cases) {
        // 'Material.density' splits into 'Material' and 'density', so a row needs one dot and a
        // class that exists in the model.
        const QStringList at = QString::fromUtf8(c.member).split('.');
        const MemberInfo* m = model.findClass(at[0])->findMember(at[1]);
        // Fatal, so that fitsMember is not called with a null member.
        ASSERT_TRUE(m) << c.member;
        const Type t = *c.type ? *typeFromName(model, QString::fromUtf8(c.type)) : Type::nil();
        // Conversion goes one way: an Integer fits the Double member density, while a Double does
        // not fit the Integer member ability.
        EXPECT_EQ(fitsMember(t, m), c.fits) << c.member << " given " << c.type;
    }
    // An object type without a class gives nothing to compare with at binding, so it is accepted,
    // whereas the known but unrelated Set(Root) is refused above.
    EXPECT_TRUE(fitsMember(Type::object(nullptr), model.findClass("Group")->findMember("parts")))
        << "an object of any class is checked when it runs";
}
