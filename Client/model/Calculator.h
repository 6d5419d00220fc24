// The formula calculator of unit conversions: one variable, "PARAM" (any letter case), stands for the
// value being converted.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <stdexcept>

namespace mu {
class Parser;
}

// A formula that cannot be read, or whose evaluation gives no number.
class TCalculatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCalculator {
public:
    TCalculator();
    ~TCalculator();
    TCalculator(const TCalculator&) = delete;
    TCalculator& operator=(const TCalculator&) = delete;

    // Takes the formula: every "." becomes ","; "PARAM " goes in front unless the text names the
    // variable. Read first with "," as decimal separator and ";" between arguments, then with every
    // "," turned back to "." and the evaluator's defaults. An assignment or more than one result is
    // no formula. False (and no current formula) when neither reading takes it; error then says why.
    bool SetFormula(const QString& text, QString* error = nullptr);
    // The current formula with PARAM = value. Raises TCalculatorError when no formula is set or the
    // result is no finite number (division by zero, overflow).
    double Calculate(double value);

private:
    struct Entry;
    // Read formulas by their text; the cache is emptied when it grows past a bound.
    QHash<QString, std::shared_ptr<Entry>> cache_;
    std::shared_ptr<Entry> current_;
    QString currentText_;
    double param_ = 0;
};
