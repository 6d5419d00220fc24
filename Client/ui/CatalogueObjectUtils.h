#pragma once

#include <QString>
#include <stdexcept>

// A text that should hold a number does not; the message is the user's.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// The sort key of a number: fourteen digits (a "-" in front for a negative number) that sort as the
// numbers do for positive values. 0 gives fourteen zeros; otherwise the decimal exponent plus 1000 in
// four digits, then the first ten significant digits: 12.5 gives 10011250000000. Independent of the
// process locale. Raises EConvertError for an infinite or undefined number.
QString FormatSizeValue(double value);

// The sort key of a typo-size text: the key of every number in the text, in order, then the text
// itself, cut to 255 characters. Numbers are the runs of digits, "," and "."; either mark is the
// decimal separator. Raises EConvertError for a run that is no number ("1.2.3") or that a double
// cannot hold; the callers catch it and use an empty key.
QString NormalizeNumberText(const QString& text);
