/*
 * Checks the OCL parser through its tree, its printed form and its errors. The grouping and
 * lexical tables compare a parenthesised dump, so the shape of a tree shows as text, while other
 * tests walk the nodes from the root through their accessors. The corpus test does both for the
 * whole catalogue: expectWellFormed checks each tree, then its dump is parsed again. The error
 * tests pin messages and positions, and the last one makes sure that trees too deep for a
 * recursive walk are refused.
 */
#include "platform/objectsystem/ocl/Parser.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace osys::ocl;

namespace {

// The dump puts parentheses around each operator with its operands, so the text shows how they
// were grouped. A ParseError passes through to the calling test.
QString dumpOf(const QString& text) {
    return parse(text)->dump();
}

// Holds one expression per line. An unreadable file gives an empty list, which the caller turns
// into a failure.
QStringList corpus() {
    QFile f(QStringLiteral(VD_OCL_CORPUS));
    // Opened without QIODevice::Text, which would turn CR LF into LF while reading; carriage
    // returns must reach the parser.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves an empty entry after the split, and an empty text is a parse error.
    // Just that one entry is removed; a blank line elsewhere stays and fails.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Checks what a binder and an evaluator rely on: children come before their parents, and every
// node's text and token lie inside the expression (the token inside the node's own text).
void expectWellFormed(const Expression& e) {
    const auto n = static_cast<NodeId>(e.nodeCount());
    ASSERT_LT(e.root(), n);
    // With children stored before their parents, the root has to be the last node.
    EXPECT_EQ(e.root(), n - 1);
    for (NodeId id = 0; id < n; ++id) {
        EXPECT_LE(0, e.start(id));
        EXPECT_LE(e.start(id), e.position(id));
        EXPECT_LT(e.position(id), e.end(id));
        EXPECT_LE(e.end(id), e.text().size());
        std::vector<NodeId> children;
        switch (e.kind(id)) {
        case NodeKind::Feature:
            if (e.receiver(id) != NoNode)
                children.push_back(e.receiver(id));
            for (NodeId a : e.arguments(id))
                children.push_back(a);
            // Without an argument list the node's text ends with its name, as in a.b. With one it
            // ends with the closing parenthesis, so the name is not looked for.
            EXPECT_TRUE(e.source(id).endsWith(e.name(id)) || e.hasArgumentList(id))
                << e.source(id).toString().toStdString();
            break;
        case NodeKind::Unary:
            children = {e.operand(id)};
            break;
        case NodeKind::Binary:
            children = {e.left(id), e.right(id)};
            break;
        case NodeKind::If:
            children = {e.condition(id), e.thenBranch(id), e.elseBranch(id)};
            break;
        default:
            break;
        }
        // A smaller id for each child rules out cycles and lets one pass in id order meet children
        // first. A child's text must also lie inside its parent's: in a + b both operands fall
        // within the range of the sum.
        for (NodeId c : children) {
            EXPECT_LT(c, id);
            EXPECT_LE(e.start(id), e.start(c));
            EXPECT_LE(e.end(c), e.end(id));
        }
    }
}

} // namespace

// Every expression the catalogue uses must parse; the printed form must parse back to the same tree.
TEST(OclCorpus, EveryCatalogueExpressionParses) {
    const QStringList lines = corpus();
    ASSERT_FALSE(lines.isEmpty()) << "cannot read " << VD_OCL_CORPUS;
    bool sawLineBreakInside = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& text = lines[i];
        sawLineBreakInside = sawLineBreakInside || text.contains(QLatin1Char('\r'));
        SCOPED_TRACE(QStringLiteral("line %1: %2").arg(i + 1).arg(text).toStdString());
        try {
            const auto e = parse(text);
            expectWellFormed(*e);
            const QString printed = e->dump();
            // Printing must reach a fixed point: a + b * c prints as (a + (b * c)), and parsing
            // that has to print the same text again.
            EXPECT_EQ(parse(printed)->dump(), printed);
        } catch (const ParseError& err) {
            // Records the failure and goes on, so one run lists each expression that does not
            // parse.
            ADD_FAILURE() << err.describe().toStdString();
        }
    }
    // The documents break long expressions with carriage returns; the file must keep them.
    EXPECT_TRUE(sawLineBreakInside);
}

TEST(OclParser, PrecedenceAndGrouping) {
    // From loosest to tightest the rows put or, and, equality, then ordering; * and / bind before
    // + and -. A prefix not takes in a member chain but stops before =. A minus joins a number
    // only when no member is applied to it: "- 5" is the literal -5, while -1.asString negates
    // 1.asString. This joining also admits -2147483648, whose digits alone are out of range.
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a or b and c", "(a or (b and c))"},
        {"a and b or c and d", "((a and b) or (c and d))"},
        {"not a and b", "((not a) and b)"},
        {"not a.b = c", "((not a.b) = c)"},
        {"a = b and c <> d", "((a = b) and (c <> d))"},
        {"a < b = c >= d", "((a < b) = (c >= d))"},
        {"1 + 2 * 3 - 4 / 2", "((1 + (2 * 3)) - (4 / 2))"},
        {"a - b - c", "((a - b) - c)"},
        {"(a or b) and c", "((a or b) and c)"},
        {"-x.y", "(- x.y)"},
        {"- 5", "-5"},
        {"a - -1", "(a - -1)"},
        {"-2147483648", "-2147483648"},
        {"-1.asString", "(- 1.asString)"},
        {"not not a", "(not (not a))"},
        {"self->size.asString", "self->size.asString"},
        {"'a' + b.c->d(e, f).g", "('a' + b.c->d(e, f).g)"},
        {"format+ if u <> '' then ' '+u else '' endif",
         "(format + if (u <> '') then (' ' + u) else '' endif)"},
        {"if a then b else c endif.translate", "if a then b else c endif.translate"},
        {"if a then b else c endif\r->orderby(x)", "if a then b else c endif->orderby(x)"},
        {"if a then 1 else if b then 2 else 3 endif endif",
         "if a then 1 else if b then 2 else 3 endif endif"},
        {"Material.allInstances->select(partOf=nil)->first",
         "Material.allInstances->select((partOf = nil))->first"},
        {"Sortament->emptyList", "Sortament->emptyList"},
        {"oclIsTypeOf(Shape)", "oclIsTypeOf(Shape)"},
        {"f()", "f()"},
        {"if a then b else c endif. translate", "if a then b else c endif.translate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dumpOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.tree));
    }
}

TEST(OclParser, LexicalRules) {
    // Numbers are printed by value, so 1.5e3 comes back as 1500. A parenthesis is enough to set
    // off a keyword: in flagged(8)and(y) the middle word is the operator, not a call.
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        // Keywords ignore case; names keep their spelling for the binder, which ignores case too.
        {"IF A Then 'x' ELSE Nil EndIf", "if A then 'x' else nil endif"},
        {"SELF.Name and TRUE or False", "((self.Name and true) or false)"},
        // String literals have no escapes; a backslash is an ordinary character.
        {"'\\ '.subString(1,1)", "'\\ '.subString(1, 1)"},
        {"'a\\'", "'a\\'"},
        // CR, LF and TAB are blanks.
        {"a\r.\tb\n->\r\nc", "a.b->c"},
        {"gost_MAT.Library1C", "gost_MAT.Library1C"},
        {"2.25 + 1.5e3 + 1E-2", "((2.25 + 1500) + 0.01)"},
        {"x.flagged(8)and(y)", "(x.flagged(8) and y)"},
        {"if oclIsTypeOf(X)then 1 else 2 endif", "if oclIsTypeOf(X) then 1 else 2 endif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dumpOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.tree));
    }
}

TEST(OclParser, NodesCarryWhatBinderAndEvaluatorNeed) {
    const QString text = QStringLiteral("parts->filterOnType(Material).displayValue");
    const auto e = parse(text);
    const NodeId root = e->root();
    ASSERT_EQ(e->kind(root), NodeKind::Feature);
    EXPECT_EQ(e->name(root), "displayValue");
    EXPECT_FALSE(e->isArrow(root));
    EXPECT_FALSE(e->hasArgumentList(root));
    // A feature's position is that of its name, while its source starts with the receiver; for the
    // outermost feature the source is the whole text.
    EXPECT_EQ(e->position(root), text.indexOf("displayValue"));
    EXPECT_EQ(e->source(root), text);

    const NodeId filter = e->receiver(root);
    ASSERT_EQ(e->kind(filter), NodeKind::Feature);
    EXPECT_EQ(e->name(filter), "filterOnType");
    EXPECT_TRUE(e->isArrow(filter));
    EXPECT_TRUE(e->hasArgumentList(filter));
    EXPECT_EQ(e->source(filter), QStringLiteral("parts->filterOnType(Material)"));
    ASSERT_EQ(e->arguments(filter).size(), 1u);
    const NodeId cls = e->arguments(filter)[0];
    EXPECT_EQ(e->name(cls), "Material");
    EXPECT_EQ(e->receiver(cls), NoNode);

    const NodeId parts = e->receiver(filter);
    EXPECT_EQ(e->name(parts), "parts");
    EXPECT_EQ(e->receiver(parts), NoNode);
    EXPECT_TRUE(e->arguments(parts).empty());
    EXPECT_EQ(e->position(parts), 0);

    // An empty argument list is kept apart from no list at all.
    const auto call = parse("oclType()");
    EXPECT_TRUE(call->hasArgumentList(call->root()));
    EXPECT_TRUE(call->arguments(call->root()).empty());
}

TEST(OclParser, LiteralsOperatorsAndConditionals) {
    const auto e = parse("if x.y >= -3 then 'Сталь' else 2.5 endif");
    const NodeId root = e->root();
    ASSERT_EQ(e->kind(root), NodeKind::If);
    EXPECT_EQ(e->position(root), 0);
    EXPECT_EQ(e->end(root), e->text().size());

    const NodeId cond = e->condition(root);
    ASSERT_EQ(e->kind(cond), NodeKind::Binary);
    EXPECT_EQ(e->binaryOp(cond), BinaryOp::GreaterOrEqual);
    // A binary node's position is its operator, not the start of its left operand.
    EXPECT_EQ(e->position(cond), e->text().indexOf(">="));
    const NodeId minus3 = e->right(cond);
    ASSERT_EQ(e->kind(minus3), NodeKind::Literal);
    EXPECT_EQ(e->literalKind(minus3), LiteralKind::Integer);
    EXPECT_EQ(e->integerValue(minus3), -3);
    // The minus belongs to the literal, so it is part of the source text as well as of the value.
    EXPECT_EQ(e->source(minus3), QStringLiteral("-3"));

    EXPECT_EQ(e->literalKind(e->thenBranch(root)), LiteralKind::String);
    EXPECT_EQ(e->stringValue(e->thenBranch(root)), QStringLiteral("Сталь"));
    EXPECT_EQ(e->literalKind(e->elseBranch(root)), LiteralKind::Double);
    EXPECT_DOUBLE_EQ(e->doubleValue(e->elseBranch(root)), 2.5);

    const auto b = parse("not nil = true");
    const NodeId eq = b->root();
    // The prefix not binds tighter than =, so the root is the comparison (not nil) = true.
    EXPECT_EQ(b->binaryOp(eq), BinaryOp::Equal);
    EXPECT_EQ(b->kind(b->left(eq)), NodeKind::Unary);
    EXPECT_EQ(b->unaryOp(b->left(eq)), UnaryOp::Not);
    EXPECT_EQ(b->literalKind(b->operand(b->left(eq))), LiteralKind::Nil);
    EXPECT_TRUE(b->booleanValue(b->right(eq)));

    const auto s = parse("self");
    EXPECT_EQ(s->kind(s->root()), NodeKind::Self);
}

TEST(OclParser, ErrorsPointAtTheOffendingCharacter) {
    // Positions count from 0 and messages are matched as fragments. Input that stops early is
    // reported at the end of the text, an unterminated string at its opening quote and a number
    // out of range at its first digit, so -2147483649 gives 1. Doubling a quote does not escape
    // it: 'it''s' is the string 'it' followed by another at 4. Line breaks count too: in the last
    // row a, CR and LF take 0 to 2, and the stray parenthesis lands at 19.
    const struct {
        const char* text;
        qsizetype position;
        const char* message;
    } cases[] = {
        {"", 0, "empty expression"},
        {" \r\n", 3, "empty expression"},
        {"a.", 2, "expected a name after '.' but found the end of the expression"},
        {"a->", 3, "expected a name after '->'"},
        {"a.then", 2, "expected a name after '.' but found 'then'"},
        {"a->select(b", 11, "expected ',' or ')' but found the end"},
        {"a->select(b c)", 12, "expected ',' or ')' but found 'c'"},
        {"f(a,)", 4, "expected an expression but found ')'"},
        {"(a", 2, "expected ')'"},
        {"a)", 1, "unexpected ')' after the expression"},
        {"a b", 2, "unexpected 'b' after the expression"},
        {"'it''s'", 4, "unexpected a string after the expression"},
        {"a + ", 4, "expected an expression but found the end"},
        {"a = = b", 4, "expected an expression but found '='"},
        {"if a then b endif", 12, "expected 'else' but found 'endif'"},
        {"if a then b else c", 18, "expected 'endif'"},
        {"if a b else c endif", 5, "expected 'then' but found 'b'"},
        {"if a then b else c endif endif", 25, "unexpected 'endif' after the expression"},
        {"name = 'abc", 7, "unterminated string"},
        {"a # b", 2, "unexpected character '#'"},
        {"x->select(y | y.z)", 12, "unexpected character '|'"},
        {"12abc", 2, "unexpected character 'a' in a number"},
        {"2147483648", 0, "integer out of range"},
        {"-2147483649", 1, "integer out of range"},
        {"99999999999999999999999", 0, "number out of range"},
        {"a\r\n->select(\r\n  b =)", 19, "expected an expression but found ')'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(QString::fromUtf8(c.text));
            // Reached only when parse did not throw; the loop still goes on to the next case.
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), c.position) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

TEST(OclParser, ErrorTextCountsPositionsFromOne) {
    try {
        parse("a b");
        FAIL();
    } catch (const ParseError& e) {
        // position() is 2 for this text; describe and what add one for the reader.
        EXPECT_EQ(e.describe(), QStringLiteral("position 3: unexpected 'b' after the expression"));
        EXPECT_STREQ(e.what(), "position 3: unexpected 'b' after the expression");
    }
}

// Binder and evaluator recurse over the tree, so neither deep nesting in the text nor a long chain
// of operators may produce an arbitrarily deep tree.
TEST(OclParser, RefusesTreesTooDeepToWalk) {
    const auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + QStringLiteral("a") + QString(depth, QLatin1Char(')'));
    };
    // Half the limit must parse; the exact depth at which parsing stops is not pinned here.
    EXPECT_NO_THROW(parse(nested(MaxNestingDepth / 2)));
    // Each text builds depth in another way. Plain chains count as well, since + and . group to
    // the left: a + a + a is ((a + a) + a), so 5000 operators would make a tree about 5000 levels
    // deep without a single parenthesis.
    const QStringList tooDeep = {
        nested(100000),
        QStringLiteral("a") + QStringLiteral(" + a").repeated(5000),
        QStringLiteral("not ").repeated(5000) + QStringLiteral("a"),
        QStringLiteral("f(").repeated(5000) + QStringLiteral("a") + QString(5000, QLatin1Char(')')),
        QStringLiteral("a") + QStringLiteral(".b").repeated(5000),
    };
    for (const QString& text : tooDeep) {
        try {
            parse(text);
            ADD_FAILURE() << text.left(20).toStdString();
        } catch (const ParseError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("expression nested too deeply"));
            EXPECT_GT(e.position(), 0);
        }
    }
}
