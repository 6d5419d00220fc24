/*
 * Checks a typed designation number against one anchored pattern and turns it into a value record
 * in basic units. The cell editor's validator is built from the same pattern, so editor and reader
 * agree on every non-empty text. The reading fills a local record that is copied out only at the
 * end, which is how a refusal leaves the caller's record alone.
 */
#include "Client/tools/coatings/CoatingValueGrammar.h"

#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"

#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace {

const QString kRangeSeparator = QStringLiteral(" - ");

QString numberPattern() {
    const QString fraction = QStringLiteral("([.,][0-9]+)?");
    return QStringLiteral("-?[0-9]+") + fraction + QStringLiteral("([eE][-+]?[0-9]+") + fraction +
           QStringLiteral(")?");
}

const QRegularExpression& grammar() {
    static const QRegularExpression re(CoatingNumberPattern());
    return re;
}

// One part in basic units; throws when it is no finite number or the unit cannot convert it.
double readPart(const QString& text, TMeasurementUnit* unit) {
    double value = TextToFloat(text);
    if (unit)
        value = unit->toBasic(value);
    // Tested after the conversion, so an overflow in either step is caught; ReadCoatingNumber
    // turns the exception into false.
    if (!std::isfinite(value))
        throw std::invalid_argument("not a finite number");
    return value;
}

} // namespace

QString CoatingNumberPattern() {
    const QString number = numberPattern();
    return QStringLiteral("^(") + number + QStringLiteral(")(") +
           QRegularExpression::escape(kRangeSeparator) + QStringLiteral("(") + number +
           QStringLiteral("))?$");
}

bool ReadCoatingNumber(const QString& text, TMeasurementUnit* unit, TPropValueRec& rec) {
    if (!grammar().match(text).hasMatch())
        return false;
    TPropValueRec out;
    out.Factor = 1.0;
    try {
        // The spaces in the separator keep a sign from being taken for it: "-5 - -2" splits at 2
        // into "-5" and "-2", and "-5" alone has no separator.
        const int at = text.indexOf(kRangeSeparator);
        if (at < 0) {
            out.FormatType = 1;
            out.Origin = out.Min = out.Max = readPart(text, unit);
        } else {
            const double min = readPart(text.left(at), unit);
            const double max = readPart(text.mid(at + kRangeSeparator.size()), unit);
            if (min > max)
                return false;
            out.FormatType = 2;
            out.Min = min;
            out.Max = max;
            out.Origin = min;
            // For "10 - 25" without a unit, Origin and Min are 10, Max 25 and High 15. Equal ends
            // pass as a range of width 0.
            out.High = max - min;
            out.Low = 0;
        }
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        return false;
    }
    rec.FormatType = out.FormatType;
    rec.Origin = out.Origin;
    rec.Min = out.Min;
    rec.Max = out.Max;
    rec.High = out.High;
    rec.Low = out.Low;
    rec.Factor = out.Factor;
    return true;
}

QString CoatingNumberError(const QString& text, const QString& columnCaption) {
    return QStringLiteral("\"%1\" - Недопустимое значение свойства %2").arg(text, columnCaption);
}
