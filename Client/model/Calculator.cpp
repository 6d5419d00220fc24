/*
 * Reads a unit conversion formula with muParser and evaluates it for one value at a time.
 * SetFormula must succeed before Calculate: it normalises the text, tries two number notations and
 * keeps the parser that took it, both as the current formula and in a cache keyed by the text as
 * given. The cached parsers read their variable from the same field, which Calculate fills just
 * before evaluating.
 */
#include "Client/model/Calculator.h"

#include <QRegularExpression>
#include <muParser.h>

#include <cmath>

namespace {

constexpr int kMaxFormulaLength = 4096;
constexpr int kMaxCachedFormulas = 256;

const QString& paramName() {
    static const QString name = QStringLiteral("PARAM");
    return name;
}

// The variable in any letter case becomes "PARAM": the evaluator's names are case-sensitive.
QString upperParam(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\bparam\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString s = text;
    s.replace(word, paramName());
    return s;
}

// "=" on its own (not part of "==", "<=", ">=", "!="): an assignment.
bool hasAssignment(const QString& text) {
    static const QRegularExpression assign(QStringLiteral("(?<![<>=!])=(?!=)"));
    return assign.match(text).hasMatch();
}

} // namespace

struct TCalculator::Entry {
    mu::Parser parser;
};

TCalculator::TCalculator() = default;
TCalculator::~TCalculator() = default;

bool TCalculator::SetFormula(const QString& text, QString* error) {
    // The old formula goes first, so a failed call leaves none and Calculate then throws instead
    // of using the previous one.
    current_.reset();
    currentText_.clear();
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Формула \"%1\" не распознана: %2").arg(text.left(200), why);
        return false;
    };
    if (text.size() > kMaxFormulaLength)
        return fail(QStringLiteral("слишком длинный текст"));
    if (auto it = cache_.constFind(text); it != cache_.constEnd()) {
        current_ = it.value();
        currentText_ = text;
        return true;
    }
    QString a = text;
    a.replace(QLatin1Char('.'), QLatin1Char(','));
    // For example "25.4*param" becomes "25,4*PARAM", and "*2.5" becomes "PARAM *2,5".
    if (!a.toUpper().contains(paramName()))
        a.prepend(paramName() + QLatin1Char(' '));
    a = upperParam(a);
    if (hasAssignment(a))
        return fail(QStringLiteral("присваивание не допускается"));
    QString b = a;
    b.replace(QLatin1Char(','), QLatin1Char('.'));

    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto entry = std::make_shared<Entry>();
        try {
            // The separators are shared by every parser of the process: each reading sets both.
            if (attempt == 0) {
                entry->parser.SetArgSep(';');
                entry->parser.SetDecSep(',');
            } else {
                entry->parser.SetDecSep('.');
                entry->parser.SetArgSep(',');
            }
            // The parser keeps the address of param_, not its value; this is why a calculator must
            // not be copied.
            entry->parser.DefineVar("PARAM", &param_);
            entry->parser.SetExpr((attempt == 0 ? a : b).toStdString());
            // The trial value only makes the parser read the text; the result is not looked at, so
            // a formula without a number at 1 is judged later, in Calculate.
            param_ = 1;
            entry->parser.Eval(); // reads the text: errors of reading show here
            if (entry->parser.GetNumResults() != 1) {
                why = QStringLiteral("больше одного результата");
                continue;
            }
        } catch (const mu::Parser::exception_type& e) {
            // When both readings fail, the reason of the second is the one reported.
            why = QString::fromStdString(e.GetMsg());
            continue;
        }
        // Emptying the cache does not harm the formula in use, because current_ shares ownership
        // of its entry.
        if (cache_.size() >= kMaxCachedFormulas)
            cache_.clear();
        cache_.insert(text, entry);
        current_ = entry;
        currentText_ = text;
        return true;
    }
    return fail(why);
}

double TCalculator::Calculate(double value) {
    if (!current_)
        throw TCalculatorError("no formula is set");
    double result = 0;
    param_ = value;
    try {
        result = current_->parser.Eval();
    } catch (const mu::Parser::exception_type& e) {
        throw TCalculatorError(
            QStringLiteral("\"%1\": %2").arg(currentText_, QString::fromStdString(e.GetMsg())).toStdString());
    }
    // The evaluator may return infinity or NaN without an exception, as for a division by zero, so
    // the result is tested here.
    if (!std::isfinite(result))
        throw TCalculatorError(
            QStringLiteral("\"%1\" with %2 gives no number").arg(currentText_).arg(value).toStdString());
    return result;
}
