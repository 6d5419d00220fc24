/*
 * Turns the text of an expression into a tree of nodes by recursive descent, in a single pass with
 * no separate token list. The lexer hands out one token at a time; the parser keeps the current
 * one in `tok_`, and one method for each precedence level calls the next tighter level for its
 * operands. `add` puts the nodes into flat arrays of the shared Expression, children before their
 * parent. An error leaves as a ParseError, so a caller gets either a complete tree or none. Two
 * limits keep recursion bounded: one on the nesting of the text, one on the depth of the tree.
 */
#include "platform/objectsystem/ocl/Parser.h"

#include <QHash>
#include <limits>

namespace osys::ocl {

// The lexer and its tokens have a named namespace of this file, not an anonymous one: the Parser
// class (a friend of Expression, so it has linkage) holds them, and a member of a class with linkage
// should have a type with linkage, or gcc warns where units share a batch.
namespace lexing {

enum class Tok : std::uint8_t {
    End,
    Name,
    Integer,
    Double,
    String,
    LParen,
    RParen,
    Comma,
    Dot,
    Arrow,
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    // keywords
    If,
    Then,
    Else,
    Endif,
    And,
    Or,
    Not,
    True,
    False,
    Nil,
    Self,
};

struct Token {
    Tok kind = Tok::End;
    // `pos` and `end` are offsets into the source, `end` being one past the last character. A
    // string token's range includes its quotes, while `text` does not.
    qsizetype pos = 0;
    qsizetype end = 0;
    quint64 integer = 0; // Integer: the magnitude, range checked by the parser
    double real = 0;     // Double
    QString text;        // Name: as written; String: the contents
};

} // namespace lexing

namespace {

using lexing::Tok;
using lexing::Token;

// Words a token for error messages. Names, numbers and symbols are quoted as they stand in the
// source, so `source` must be the same text that the token's offsets were counted in.
QString describe(const Token& t, const QString& source) {
    if (t.kind == Tok::End)
        return QStringLiteral("the end of the expression");
    if (t.kind == Tok::String)
        return QStringLiteral("a string");
    return QLatin1Char('\'') + source.mid(t.pos, t.end - t.pos) + QLatin1Char('\'');
}

// Other Unicode spaces, such as the no-break space, are not blanks here and end in the lexer's
// "unexpected character" error.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// Letters of other scripts count too, so names need not be ASCII.
bool isNameStart(QChar c) {
    return c == QLatin1Char('_') || c.isLetter();
}
bool isNamePart(QChar c) {
    return c == QLatin1Char('_') || c.isLetterOrNumber();
}
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

Tok keyword(const QString& name) {
    struct Entry {
        const char* text;
        Tok kind;
    };
    static const Entry keywords[] = {
        {"if", Tok::If},       {"then", Tok::Then}, {"else", Tok::Else}, {"endif", Tok::Endif},
        {"and", Tok::And},     {"or", Tok::Or},     {"not", Tok::Not},   {"true", Tok::True},
        {"false", Tok::False}, {"nil", Tok::Nil},   {"self", Tok::Self},
    };
    // The longest keywords, "endif" and "false", have five letters, so longer names skip the
    // comparisons. Adding a longer keyword means raising this bound, or it would be read as a
    // name.
    if (name.size() > 5)
        return Tok::Name;
    for (const auto& k : keywords) {
        if (name.compare(QLatin1String(k.text), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return Tok::Name;
}

} // namespace

namespace lexing {

// Reads tokens on demand. Its whole state is a reference to the text and an offset, so a copy is a
// cheap bookmark from which to read ahead.
class Lexer {
public:
    explicit Lexer(const QString& text) : s_(text) {}

    // Skips blanks, then chooses the token by its first character. At the end of the text it
    // returns an End token and leaves the offset alone, so further calls keep returning End.
    Token next() {
        const qsizetype n = s_.size();
        while (i_ < n && isBlank(s_[i_]))
            ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= n) {
            t.end = i_;
            return t;
        }
        const QChar c = s_[i_];
        if (isNameStart(c)) {
            qsizetype j = i_ + 1;
            while (j < n && isNamePart(s_[j]))
                ++j;
            t.text = s_.mid(i_, j - i_);
            t.kind = keyword(t.text);
            return finish(t, j);
        }
        if (isDigit(c))
            return number(t);
        if (c == QLatin1Char('\'')) {
            // The next quote closes the string, whatever stands before it. Thus 'it''s' gives two
            // string tokens, "it" and "s", which the parser then refuses. A missing close is
            // reported at the opening quote.
            const qsizetype close = s_.indexOf(QLatin1Char('\''), i_ + 1);
            if (close < 0)
                throw ParseError(i_, QStringLiteral("unterminated string"));
            t.kind = Tok::String;
            t.text = s_.mid(i_ + 1, close - i_ - 1);
            return finish(t, close + 1);
        }
        // A null character stands in when `c` is the last one, so a trailing "-" or "<" matches no
        // two-character operator and no read goes past the end.
        const QChar d = i_ + 1 < n ? s_[i_ + 1] : QChar();
        switch (c.unicode()) {
        case '(':
            return single(t, Tok::LParen);
        case ')':
            return single(t, Tok::RParen);
        case ',':
            return single(t, Tok::Comma);
        case '.':
            return single(t, Tok::Dot);
        case '+':
            return single(t, Tok::Plus);
        case '*':
            return single(t, Tok::Star);
        case '/':
            return single(t, Tok::Slash);
        case '=':
            return single(t, Tok::Equal);
        case '-':
            if (d == QLatin1Char('>')) {
                t.kind = Tok::Arrow;
                return finish(t, i_ + 2);
            }
            return single(t, Tok::Minus);
        case '<':
            if (d == QLatin1Char('>')) {
                t.kind = Tok::NotEqual;
                return finish(t, i_ + 2);
            }
            if (d == QLatin1Char('=')) {
                t.kind = Tok::LessOrEqual;
                return finish(t, i_ + 2);
            }
            return single(t, Tok::Less);
        case '>':
            if (d == QLatin1Char('=')) {
                t.kind = Tok::GreaterOrEqual;
                return finish(t, i_ + 2);
            }
            return single(t, Tok::Greater);
        default:
            break;
        }
        throw ParseError(i_, QStringLiteral("unexpected character '%1'").arg(c));
    }

private:
    // Sets the token's end and moves the read offset together, so the next token starts looking
    // exactly where this one stopped.
    Token finish(Token& t, qsizetype end) {
        t.end = end;
        i_ = end;
        return t;
    }
    Token single(Token& t, Tok kind) {
        t.kind = kind;
        return finish(t, i_ + 1);
    }

    // Takes the longest number starting at `i_`: digits, an optional fraction, an optional
    // exponent. A fraction or an exponent makes it a Double, so "1e3" is a Double although its
    // value is whole.
    Token number(Token& t) {
        const qsizetype n = s_.size();
        qsizetype j = i_;
        while (j < n && isDigit(s_[j]))
            ++j;
        bool real = false;
        // "1.5" is a number; "1.asString" is an integer followed by a call.
        if (j + 1 < n && s_[j] == QLatin1Char('.') && isDigit(s_[j + 1])) {
            real = true;
            j += 2;
            while (j < n && isDigit(s_[j]))
                ++j;
        }
        if (j < n && (s_[j] == QLatin1Char('e') || s_[j] == QLatin1Char('E'))) {
            qsizetype k = j + 1;
            if (k < n && (s_[k] == QLatin1Char('+') || s_[k] == QLatin1Char('-')))
                ++k;
            // The exponent is taken only if a digit follows. In "1e+" nothing is consumed after
            // the "1", and the check below then reports the "e".
            if (k < n && isDigit(s_[k])) {
                real = true;
                j = k;
                while (j < n && isDigit(s_[j]))
                    ++j;
            }
        }
        // Refuses "12abc" at the "a"; without this it would split into the number 12 and the name
        // "abc".
        if (j < n && isNameStart(s_[j]))
            throw ParseError(j, QStringLiteral("unexpected character '%1' in a number").arg(s_[j]));
        const QString digits = s_.mid(i_, j - i_);
        bool ok = false;
        if (real) {
            t.kind = Tok::Double;
            t.real = digits.toDouble(&ok);
        } else {
            t.kind = Tok::Integer;
            t.integer = digits.toULongLong(&ok);
        }
        // Fails for digits beyond 64 bits unsigned or a real too large for a double. The 32-bit
        // limit on integers is applied later, in the parser's `number`, where the sign is known.
        if (!ok)
            throw ParseError(i_, QStringLiteral("number out of range"));
        return finish(t, j);
    }

    // Not a copy: the string must outlive the lexer and the copies made of it.
    const QString& s_;
    qsizetype i_ = 0;
};

} // namespace lexing

// The grammar methods share one convention: on entry `tok_` is the first token of their construct,
// on return it is the first token they did not use. The loops that look for a further operator
// rely on it.
class Parser {
public:
    explicit Parser(const QString& text) : lexer_(text), e_(std::make_shared<Expression>()) {
        e_->text_ = text;
        // Nodes store offsets as 32-bit numbers, so this check must come before parsing for the
        // casts in `add` to lose nothing.
        if (text.size() >= std::numeric_limits<std::int32_t>::max())
            throw ParseError(0, QStringLiteral("expression too long"));
        advance();
    }

    // Meant to be called once: after a successful run the current token is End, and a second call
    // would throw "empty expression". The check after `expression()` catches leftovers, such as
    // the "b" in "a b".
    std::shared_ptr<const Expression> run() {
        if (tok_.kind == Tok::End)
            throw ParseError(tok_.pos, QStringLiteral("empty expression"));
        const NodeId root = expression();
        if (tok_.kind != Tok::End)
            throw ParseError(tok_.pos, QStringLiteral("unexpected %1 after the expression").arg(current()));
        e_->root_ = root;
        return e_;
    }

private:
    // Counts open recursion levels for as long as it lives. If the constructor throws, its
    // destructor does not run and the count stays one too high, which does not matter because the
    // exception ends the parse.
    struct Depth {
        explicit Depth(Parser& p) : p_(p) {
            if (++p_.nesting_ > MaxNestingDepth)
                throw ParseError(p_.tok_.pos, QStringLiteral("expression nested too deeply"));
        }
        ~Depth() { --p_.nesting_; }
        Parser& p_;
    };

    QString current() const { return describe(tok_, e_->text_); }

    void advance() { tok_ = lexer_.next(); }

    // Checks the current token and steps past it. A caller that needs the token's offsets has to
    // read them before the call.
    void expect(Tok kind, const char* what) {
        if (tok_.kind != kind)
            throw ParseError(tok_.pos,
                             QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), current()));
        advance();
    }

    // Lets callers write the children in braces. The list lives until the call returns, so the
    // span over it stays valid.
    NodeId add(NodeKind kind, std::uint8_t op, std::uint8_t flags, qsizetype pos, qsizetype start,
               qsizetype end, std::initializer_list<NodeId> children, std::uint32_t payload = 0) {
        return add(kind, op, flags, pos, start, end,
                   std::span<const NodeId>(children.begin(), children.size()), payload);
    }

    // Appends a node and returns its index as its id. `pos` is the place to blame in errors, such
    // as an operator, while `start` and `end` span the source text of the whole construct.
    // Children must have been added before, since their depths are looked up.
    NodeId add(NodeKind kind, std::uint8_t op, std::uint8_t flags, qsizetype pos, qsizetype start,
               qsizetype end, std::span<const NodeId> children, std::uint32_t payload = 0) {
        // A leaf has depth 1 and a parent one more than its deepest child. In "1+1+1" the inner
        // sum has depth 2 and the outer 3, so 199 chained operators reach 200 and are accepted,
        // and one more is refused.
        int depth = 1;
        for (NodeId c : children)
            depth = std::max(depth, depths_[c] + 1);
        // Binder and evaluator walk the tree recursively; a long chain of operators makes a deep tree
        // without deep nesting in the text.
        if (depth > MaxNestingDepth)
            throw ParseError(pos, QStringLiteral("expression nested too deeply"));
        Expression::Node n;
        n.kind = kind;
        n.op = op;
        n.flags = flags;
        n.pos = static_cast<std::uint32_t>(pos);
        n.start = static_cast<std::uint32_t>(start);
        n.end = static_cast<std::uint32_t>(end);
        // Must be read before the insert below: the node's children are the `childCount` entries
        // from this index on. They stay contiguous because the whole list is appended in one go.
        n.firstChild = static_cast<std::uint32_t>(e_->children_.size());
        n.childCount = static_cast<std::uint32_t>(children.size());
        n.payload = payload;
        e_->children_.insert(e_->children_.end(), children.begin(), children.end());
        e_->nodes_.push_back(n);
        // Kept in step with `nodes_`, so that a node's id also indexes its depth.
        depths_.push_back(depth);
        return static_cast<NodeId>(e_->nodes_.size() - 1);
    }

    // Gives each distinct spelling one index into `names_`. The lookup is case-sensitive, so
    // "Size" and "size" get separate entries and each keeps its spelling.
    std::uint32_t nameIndex(const QString& name) {
        const auto found = nameIds_.constFind(name);
        if (found != nameIds_.constEnd())
            return *found;
        const auto id = static_cast<std::uint32_t>(e_->names_.size());
        e_->names_.push_back(name);
        nameIds_.insert(name, id);
        return id;
    }

    qsizetype startOf(NodeId id) const { return e_->nodes_[id].start; }
    qsizetype endOf(NodeId id) const { return e_->nodes_[id].end; }

    // `pos` is the operator's offset, which callers save before advancing because `tok_` is
    // overwritten.
    NodeId binary(NodeId l, BinaryOp op, qsizetype pos, NodeId r) {
        return add(NodeKind::Binary, static_cast<std::uint8_t>(op), 0, pos, startOf(l), endOf(r), {l, r});
    }

    // Entry point for a full expression: the root, parenthesised text, arguments and the parts of
    // an `if`. Each entry counts as one nesting level, so with the outermost taking the first, 199
    // nested parentheses fit and 200 do not.
    NodeId expression() {
        Depth d(*this);
        return orExpression();
    }

    // Each operator level works alike: parse one operand, then fold further operands into the left
    // side. "a or b or c" becomes (a or b) or c.
    NodeId orExpression() {
        NodeId l = andExpression();
        while (tok_.kind == Tok::Or) {
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, BinaryOp::Or, pos, andExpression());
        }
        return l;
    }

    NodeId andExpression() {
        NodeId l = equality();
        while (tok_.kind == Tok::And) {
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, BinaryOp::And, pos, equality());
        }
        return l;
    }

    // Comparisons chain like other operators: "a = b = c" is (a = b) = c, and "a < b = c" is (a <
    // b) = c because `relational` binds tighter.
    NodeId equality() {
        NodeId l = relational();
        for (;;) {
            BinaryOp op;
            if (tok_.kind == Tok::Equal)
                op = BinaryOp::Equal;
            else if (tok_.kind == Tok::NotEqual)
                op = BinaryOp::NotEqual;
            else
                return l;
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, op, pos, relational());
        }
    }

    NodeId relational() {
        NodeId l = additive();
        for (;;) {
            BinaryOp op;
            switch (tok_.kind) {
            case Tok::Less:
                op = BinaryOp::Less;
                break;
            case Tok::LessOrEqual:
                op = BinaryOp::LessOrEqual;
                break;
            case Tok::Greater:
                op = BinaryOp::Greater;
                break;
            case Tok::GreaterOrEqual:
                op = BinaryOp::GreaterOrEqual;
                break;
            default:
                return l;
            }
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, op, pos, additive());
        }
    }

    // Folding to the left matters for minus: "10 - 4 - 3" must group as (10 - 4) - 3, not as 10 -
    // (4 - 3).
    NodeId additive() {
        NodeId l = multiplicative();
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            const BinaryOp op = tok_.kind == Tok::Plus ? BinaryOp::Plus : BinaryOp::Minus;
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, op, pos, multiplicative());
        }
        return l;
    }

    NodeId multiplicative() {
        NodeId l = unary();
        while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash) {
            const BinaryOp op = tok_.kind == Tok::Star ? BinaryOp::Times : BinaryOp::Divide;
            const qsizetype pos = tok_.pos;
            advance();
            l = binary(l, op, pos, unary());
        }
        return l;
    }

    // Binds tighter than the binary operators, so "not a = b" is (not a) = b; a comparison must be
    // parenthesised to be negated as a whole.
    NodeId unary() {
        if (tok_.kind != Tok::Not && tok_.kind != Tok::Minus)
            return postfix();
        // This method calls itself for runs such as "not not a" without passing through
        // `expression`, so it has to count its own nesting.
        Depth d(*this);
        const bool minus = tok_.kind == Tok::Minus;
        const qsizetype pos = tok_.pos;
        advance();
        // Folds the sign into the literal. This is what makes -2147483648 writable, since
        // 2147483648 alone is out of range. The literal then starts at the minus sign.
        if (minus && (tok_.kind == Tok::Integer || tok_.kind == Tok::Double) && !followedByPostfix())
            return number(pos, true);
        const NodeId operand = unary();
        return add(NodeKind::Unary, static_cast<std::uint8_t>(minus ? UnaryOp::Minus : UnaryOp::Not), 0, pos,
                   pos, endOf(operand), {operand});
    }

    // Whether the number token just read is the receiver of `.op`: then `-1.abs` means -(1.abs).
    bool followedByPostfix() {
        // `tok_` holds the number, so the lexer already stands behind it, and the copy's next
        // token is the one after the number. `lexer_` and `tok_` do not move.
        lexing::Lexer peek = lexer_;
        const Tok k = peek.next().kind;
        return k == Tok::Dot || k == Tok::Arrow;
    }

    // Adds a literal for the current number token. `start` may lie before the token, to take in a
    // minus sign.
    NodeId number(qsizetype start, bool negative) {
        const Token t = tok_;
        advance();
        if (t.kind == Tok::Double) {
            e_->doubles_.push_back(negative ? -t.real : t.real);
            return add(NodeKind::Literal, static_cast<std::uint8_t>(LiteralKind::Double), 0, start, start,
                       t.end, {}, static_cast<std::uint32_t>(e_->doubles_.size() - 1));
        }
        // The negative range reaches one further: 2147483648 passes with a minus and is refused
        // without one.
        const quint64 limit = negative ? quint64(std::numeric_limits<qint32>::max()) + 1
                                       : quint64(std::numeric_limits<qint32>::max());
        if (t.integer > limit)
            throw ParseError(t.pos, QStringLiteral("integer out of range"));
        // Negated in 64 bits, where 2147483648 still fits, and only then narrowed.
        const qint64 value = negative ? -qint64(t.integer) : qint64(t.integer);
        // Integers sit in the payload itself as their 32-bit pattern, so -1 is stored as
        // 0xFFFFFFFF and has to be cast back to signed. For doubles and strings the payload is an
        // index into a table.
        return add(NodeKind::Literal, static_cast<std::uint8_t>(LiteralKind::Integer), 0, start, start, t.end,
                   {}, static_cast<std::uint32_t>(static_cast<qint32>(value)));
    }

    // Each step makes the tree so far the receiver of the next feature: in "a.b->size" the node
    // for "size" is on top, with "b" below it and "a" at the bottom.
    NodeId postfix() {
        NodeId n = primary();
        while (tok_.kind == Tok::Dot || tok_.kind == Tok::Arrow) {
            const bool arrow = tok_.kind == Tok::Arrow;
            advance();
            n = feature(n, arrow);
        }
        return n;
    }

    // A name with its optional argument list; the current token must be the name.
    NodeId feature(NodeId receiver, bool arrow) {
        // Keywords have their own token kinds, so they cannot serve as feature names: "x.not"
        // fails here.
        if (tok_.kind != Tok::Name) {
            throw ParseError(tok_.pos, QStringLiteral("expected a name after '%1' but found %2")
                                           .arg(QLatin1String(arrow ? "->" : "."), current()));
        }
        const qsizetype pos = tok_.pos;
        const std::uint32_t name = nameIndex(tok_.text);
        qsizetype end = tok_.end;
        advance();
        std::vector<NodeId> children;
        std::uint8_t flags = arrow ? Expression::ArrowFlag : 0;
        // The receiver, if there is one, is child 0 and the arguments follow. "a->f(x)" has the
        // children a, x and "f(x)" only x; the flag tells the two layouts apart.
        if (receiver != NoNode) {
            children.push_back(receiver);
            flags |= Expression::ReceiverFlag;
        }
        if (tok_.kind == Tok::LParen) {
            // Set for empty parentheses too, so "a.b()" remains distinguishable from "a.b".
            flags |= Expression::ArgumentListFlag;
            advance();
            if (tok_.kind != Tok::RParen) {
                children.push_back(expression());
                while (tok_.kind == Tok::Comma) {
                    advance();
                    children.push_back(expression());
                }
            }
            // Taken before `expect` steps past the parenthesis, so that the node's span includes
            // it.
            end = tok_.end;
            expect(Tok::RParen, "',' or ')'");
        }
        const qsizetype start = receiver != NoNode ? startOf(receiver) : pos;
        return add(NodeKind::Feature, 0, flags, pos, start, end, children, name);
    }

    NodeId primary() {
        // A copy, because `advance` overwrites `tok_` while the offsets and text are still needed.
        const Token t = tok_;
        switch (t.kind) {
        case Tok::Integer:
        case Tok::Double:
            return number(t.pos, false);
        case Tok::String:
            advance();
            e_->strings_.push_back(t.text);
            return add(NodeKind::Literal, static_cast<std::uint8_t>(LiteralKind::String), 0, t.pos, t.pos,
                       t.end, {}, static_cast<std::uint32_t>(e_->strings_.size() - 1));
        case Tok::True:
        case Tok::False:
            advance();
            return add(NodeKind::Literal, static_cast<std::uint8_t>(LiteralKind::Boolean), 0, t.pos, t.pos,
                       t.end, {}, t.kind == Tok::True ? 1 : 0);
        case Tok::Nil:
            advance();
            return add(NodeKind::Literal, static_cast<std::uint8_t>(LiteralKind::Nil), 0, t.pos, t.pos, t.end,
                       {});
        case Tok::Self:
            advance();
            return add(NodeKind::Self, 0, 0, t.pos, t.pos, t.end, {});
        case Tok::Name:
            return feature(NoNode, false);
        // Parentheses add no node; the grouping survives only in the shape of the tree.
        case Tok::LParen: {
            advance();
            const NodeId inner = expression();
            expect(Tok::RParen, "')'");
            return inner;
        }
        case Tok::If:
            return ifExpression();
        default:
            throw ParseError(t.pos, QStringLiteral("expected an expression but found %1").arg(current()));
        }
    }

    // Each part ends by itself at `then`, `else` or `endif`, as none of these continues an
    // expression. Both `else` and `endif` are required, so nested ifs cannot be ambiguous. The
    // children are condition, then-part, else-part, in that order.
    NodeId ifExpression() {
        const qsizetype pos = tok_.pos;
        advance();
        const NodeId c = expression();
        expect(Tok::Then, "'then'");
        const NodeId a = expression();
        expect(Tok::Else, "'else'");
        const NodeId b = expression();
        const qsizetype end = tok_.end;
        expect(Tok::Endif, "'endif'");
        return add(NodeKind::If, 0, 0, pos, pos, end, {c, a, b});
    }

    lexing::Lexer lexer_;
    std::shared_ptr<Expression> e_;
    Token tok_;
    // Depth of the subtree under each node, indexed by node id; needed only while parsing.
    std::vector<int> depths_;
    QHash<QString, std::uint32_t> nameIds_;
    int nesting_ = 0;
};

// The parser refers to `text` only during this call. The returned tree has its own copy and does
// not depend on the caller's string.
std::shared_ptr<const Expression> parse(const QString& text) {
    return Parser(text).run();
}

} // namespace osys::ocl
