/*
 * Reads numbers from text, writes them back as text, builds the text of a property value from its
 * format type and finds an object's value of a definition. Two builders, one for the exponent form
 * and one for the plain form, serve both the stored number texts and those shown to the user. The
 * range, tolerance and value texts take the number writer as a function, so both kinds of text
 * share one layout. The look-ups load a list whole and then walk it, own values from the front and
 * effective values from the back.
 */
#include "Client/model/values/ValueTexts.h"
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ColorUtils.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// The text read with a point as decimal separator and nothing else: no group separators, no blanks.
bool readWithPoint(const QString& text, double& value) {
    // Built once, on the first call. Qt accepts well-placed group separators by default, so
    // without this option "1,234" would read as 1234.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double d = c.toDouble(text, &ok);
    // Qt reads "inf" and "nan" with ok set, so the finite check is what turns them down.
    if (!ok || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

} // namespace

// Up to two readings are tried, the comma one first. "1,5" becomes "1.5" and gives 1.5, while
// "1.5" skips that step and is read as it stands. The length is checked after trimming and before
// the replacements, so their cost is bounded too.
bool TryTextToFloat(const QString& text, double& value) {
    QString s = text.trimmed();
    // No number is written in so many characters; reading a text of megabytes would take seconds.
    if (s.size() > kMaxNumberTextChars)
        return false;
    // Both cases of the Cyrillic letter become a Latin E. A Latin "e" needs no change, as the
    // reader takes either case.
    s.replace(QChar(0x0415), QLatin1Char('E')).replace(QChar(0x0435), QLatin1Char('E'));
    if (s.isEmpty())
        return false;
    // A decimal comma first: then a point in the text is no separator.
    if (!s.contains(QLatin1Char('.'))) {
        // The change is made in a copy, so s keeps its commas for the last check.
        QString withPoint = s;
        withPoint.replace(QLatin1Char(','), QLatin1Char('.'));
        if (s.count(QLatin1Char(',')) <= 1 && readWithPoint(withPoint, value))
            return true;
    }
    // Reached with a point in the text or after the comma reading failed. A comma beside a point,
    // as in "1,234.5", is refused instead of being dropped as a group separator.
    return !s.contains(QLatin1Char(',')) && readWithPoint(s, value);
}

// The message quotes at most the first 64 characters, so a huge input does not make a huge
// message.
double TextToFloat(const QString& text) {
    double value = 0;
    if (!TryTextToFloat(text, value))
        throw std::invalid_argument(
            QStringLiteral("\"%1\" не является числом").arg(text.left(64)).toStdString());
    return value;
}

// ---- number texts ----

namespace {

// Default arguments are evaluated at the call, so a new separator takes effect with the next text
// made without an explicit one. Texts made earlier keep theirs.
QChar valueSeparator = QLatin1Char('.');

// Trailing zeros of a decimal fraction, then a trailing separator.
void dropTrailingZeros(QString& text, QChar separator) {
    // Without this check a whole number would lose its own zeros: "100" would become "1". With a
    // separator "1.500" becomes "1.5", and "2.000" becomes first "2." and then "2".
    if (!text.contains(separator))
        return;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(separator))
        text.chop(1);
}

} // namespace

QChar GetValueDecimalSeparator() {
    return valueSeparator;
}

void SetValueDecimalSeparator(QChar separator) {
    valueSeparator = separator;
}

namespace {

using NumberText = std::function<QString(double)>;

// Ten significant digits in exponent form, the mantissa without trailing zeros: "9.8E+8".
QString exponentText(double x, QChar separator, QString* mantissaOut = nullptr, int* exponentOut = nullptr,
                     int digits = 10) {
    // The precision of the 'E' format counts the digits after the first one, hence digits - 1.
    // With ten digits 980000000 gives "9.800000000E+08", which is split into the mantissa "9.8"
    // and the exponent 8.
    const QString exponentForm = QString::number(x, 'E', digits - 1);
    const qsizetype e = exponentForm.indexOf(QLatin1Char('E'));
    QString mantissa = exponentForm.left(e);
    mantissa.replace(QLatin1Char('.'), separator);
    dropTrailingZeros(mantissa, separator);
    const int exponent = exponentForm.mid(e + 1).toInt();
    if (mantissaOut)
        *mantissaOut = mantissa;
    if (exponentOut)
        *exponentOut = exponent;
    // The outputs are filled before this return, so the caller gets them for an exponent of 0 too;
    // 2.5 is then written as "2.5" alone.
    if (exponent == 0)
        return mantissa;
    return QStringLiteral("%1E%2%3")
        .arg(mantissa, exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(exponent));
}

// The number with the digits after the separator, trailing zeros dropped.
QString plainText(double x, int decimals, QChar separator) {
    QString plain = QString::number(x, 'f', decimals);
    plain.replace(QLatin1Char('.'), separator);
    dropTrailingZeros(plain, separator);
    return plain;
}

// Infinities and NaN as every number text writes them; empty for a finite number.
QString specialText(double x) {
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return {};
}

// A negative number brings its minus from the writer, so only the plus is added here. NaN compares
// false with 0 and passes without a sign.
QString signedText(double x, const NumberText& number) {
    if (x == 0)
        return QStringLiteral("0");
    const QString text = number(x);
    return x > 0 ? QLatin1Char('+') + text : text;
}

QString rangeText(double min, double max, const NumberText& number) {
    return QStringLiteral("%1 - %2").arg(number(min), number(max));
}

// The deviations are offsets from the origin: origin 10, minimum 9.8 and maximum 10.1 give
// "10(+0.1;-0.2)".
QString toleranceText(double origin, double min, double max, const NumberText& number) {
    const double upper = max - origin;
    const double lower = min - origin;
    const QString originText = number(origin);
    // The deviations are compared as texts because the subtraction leaves rounding noise: 10.1 -
    // 10 is not exactly 0.1, yet both sides print as "0.1" and give "10(±0.1)". Two equal
    // deviations on the same side stay out of this form: with minimum and maximum both 10.1 the
    // result is "10(+0.1;+0.1)".
    if (upper != lower && number(std::fabs(upper)) == number(std::fabs(lower))) {
        QString deviation = number(upper);
        if (deviation.startsWith(QLatin1Char('+')))
            deviation.remove(0, 1);
        return QStringLiteral("%1(±%2)").arg(originText, deviation);
    }
    return QStringLiteral("%1(%2;%3)").arg(originText, signedText(upper, number), signedText(lower, number));
}

// The writer holds its own copy of the separator, so it stays usable after this call.
NumberText storedNumbers(QChar separator) {
    return [separator](double x) { return FormatFloatValue(x, separator); };
}

} // namespace

QString FormatFloatValue(double x, QChar separator) {
    // Also catches minus zero, which would otherwise be printed with its sign.
    if (std::fabs(x) == 0)
        return QStringLiteral("0");
    if (const QString special = specialText(x); !special.isEmpty())
        return special;
    QString mantissa;
    int exponent = 0;
    // 1234.56 has the mantissa "1.23456": 7 + 1 + 3 = 11, so it is written plainly. 12345.6 comes
    // to 12 and becomes "1.23456E+4". A minus sign counts as part of the mantissa, so -1234.56
    // already takes the exponent form. Within this limit ten decimals reach the last digit of the
    // mantissa; 1E-9 needs nine.
    const QString exponentForm = exponentText(x, separator, &mantissa, &exponent);
    // Written plainly when the plain form is short: the mantissa's length (with the "E") plus the
    // exponent at most eleven characters.
    if (exponent != 0 && mantissa.size() + 1 + std::abs(exponent) <= 11)
        return plainText(x, 10, separator);
    return exponentForm;
}

QString DisplayNumberText(double x, int digits) {
    const QChar comma = QLatin1Char(',');
    if (std::fabs(x) == 0)
        return QStringLiteral("0");
    if (const QString special = specialText(x); !special.isEmpty())
        return special;
    const double magnitude = std::fabs(x);
    // The limits are tested on the number before rounding, so 999999999.99 takes the plain way and
    // is written as "1000000000" with ten digits.
    if (magnitude >= kDisplayExponentAbove || magnitude < kDisplayExponentBelow)
        return exponentText(x, comma, nullptr, nullptr, digits);
    // The significant digits: as many decimals as the leading digit's place leaves.
    const int leading = static_cast<int>(std::floor(std::log10(magnitude)));
    // With ten digits 1234.5678 has leading 3 and gets 6 decimals; 0.00025 has leading -4 and gets
    // 13. The lower bound matters when fewer digits are asked for than the whole part has, the
    // upper one at 17 digits and leading -6, where 22 would come out.
    return plainText(x, std::clamp(digits - 1 - leading, 0, 21), comma);
}

QString SignedNumberText(double x, QChar separator) {
    return signedText(x, storedNumbers(separator));
}

QString TValueFormater::FormatNumberText(double x, QChar separator) {
    return FormatFloatValue(x, separator);
}

QString TValueFormater::FormatRangeText(double min, double max, QChar separator) {
    return rangeText(min, max, storedNumbers(separator));
}

QString TValueFormater::FormatToleranceText(double origin, double min, double max, QChar separator) {
    return toleranceText(origin, min, max, storedNumbers(separator));
}

QString TValueFormater::BoolToText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The length is tested first, so at(0) is not reached for an empty text. Longer words such as
// "true" give false.
bool TValueFormater::TextToBool(const QString& text) {
    return text.size() == 1 && QStringLiteral("1TY").contains(text.at(0).toUpper());
}

// ---- the display text of a value ----

namespace {

// Common body of PropValueToText and PropValueDisplayText, which differ in the number writer they
// pass. The numeric branch knows format types 1 to 3 and the other branch 4 to 8; a type outside
// its branch leaves the text empty, apart from the frame of a size value.
void valueText(TPropValue* value, TMeasurementUnit* unit, bool basic, QString& text,
               const NumberText& number) {
    text.clear();
    if (!value)
        return;
    const qint32 formatType = value->GetFormatType();
    const bool size = value->GetIsSize();
    if (value->GetIsNumeric()) {
        double origin = value->GetBu_Origin();
        double min = value->GetBu_Min();
        double max = value->GetBu_Max();
        if (!basic && unit) {
            // A failed conversion keeps the basic number (and is traced by the unit).
            origin = unit->fromBasic(origin);
            min = unit->fromBasic(min);
            max = unit->fromBasic(max);
        } else if (!basic) {
            origin = value->GetDu_Origin();
            min = value->GetDu_Min();
            max = value->GetDu_Max();
        }
        switch (formatType) {
        case 1:
            text = number(origin);
            break;
        case 2:
            // A size value shows its origin alone, without the range; the tolerance case below
            // does the same.
            text = size ? number(origin) : rangeText(min, max, number);
            break;
        case 3:
            // Origin, minimum, maximum: the order the tolerance text takes them in.
            text = size ? number(origin) : toleranceText(origin, min, max, number);
            break;
        default:
            break;
        }
    } else {
        switch (formatType) {
        case 4:
            text = value->GetTextValue();
            break;
        case 5:
            if (const TPropDefEnumItem* item = value->GetEnumItem())
                text = item->GetItemValue();
            break;
        case 6:
            text = Localizer().BoolToText(value->GetBu_Origin() != 0);
            break;
        case 7: {
            QStringList parts;
            // The parts bring their finished format text, so the number writer passed in has no
            // effect on them.
            for (TPropSubValue* sub : value->GetPropSubValue())
                parts << sub->GetFormat();
            text = parts.isEmpty() ? QStringLiteral("[]") : parts.join(QLatin1Char(','));
            break;
        }
        case 8:
            text = ColorName(TextToColor(value->GetTextValue()));
            break;
        default:
            break;
        }
    }
    // Done for both branches and even around an empty text. SizeHintText takes this frame off
    // again and relies on it.
    if (size)
        text = value->GetPrefix() + text + value->GetSuffix();
}

} // namespace

void PropValueToText(TPropValue* value, TMeasurementUnit* unit, bool basic, QString& text, QChar separator) {
    valueText(value, unit, basic, text, storedNumbers(separator));
}

QString PropValueDisplayText(TPropValue* value, TMeasurementUnit* unit, bool basic) {
    QString text;
    // Wrapped in a lambda because default arguments are not part of a function's type:
    // DisplayNumberText itself takes two arguments and does not fit NumberText.
    valueText(value, unit, basic, text, [](double x) { return DisplayNumberText(x); });
    return text;
}

QString PropValueDisplayText(TPropValue* value) {
    return value ? PropValueDisplayText(value, value->GetUserUnit(), false) : QString();
}

QString PropValueDisplayFull(TPropValue* value) {
    if (!value)
        return {};
    QString text = PropValueDisplayText(value);
    if (const TMeasurementUnit* unit = value->GetUserUnit(); unit && !unit->GetDesignation().isEmpty())
        text += QLatin1Char(' ') + unit->GetDesignation();
    if (const TContext* context = value->GetContext())
        text += QStringLiteral(" (%1)").arg(context->GetName());
    return text;
}

// Prefix and suffix are cut by length without comparing them, so the text must still carry this
// value's frame: with prefix "M" and suffix "x1" the text "M12x1" becomes "12". A text without the
// frame would lose characters of the number.
QString SizeHintText(TPropValue* value, QString text) {
    if (!value)
        return {};
    if (value->GetIsSize()) {
        if (const QString& prefix = value->GetPrefix(); !prefix.isEmpty())
            text.remove(0, prefix.size());
        if (const QString& suffix = value->GetSuffix(); !suffix.isEmpty())
            text.chop(suffix.size());
    }
    if (value->GetDerivedFormatType().contains(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

QString PropValueDisplayHint(TPropValue* value) {
    return SizeHintText(value, PropValueDisplayText(value));
}

// ---- look-ups ----

namespace {

// Brings every object of the list into memory in one fetch before it is walked.
const osys::ObjectList& fetched(const osys::ObjectList& list) {
    // An empty list has no first object to take the space from. Where the space has no handler of
    // the type cast to below, the list comes back without a fetch.
    if (list.isEmpty())
        return list;
    if (auto* persistence =
            dynamic_cast<osys::persist::Persistence*>(list.at(0)->space().persistenceHandler()))
        persistence->fetchObjects(list.items());
    return list;
}

// A null context is itself a valid thing to look for, so anyContext is needed to tell "any
// context" from "without context".
TPropValue* firstOwn(TPropHavingObject* owner, TPropDef* def, bool anyContext, TContext* context) {
    if (!owner)
        return nullptr;
    for (osys::Object* o : fetched(owner->list(TPropHavingObject::M_propValue))) {
        auto* value = static_cast<TPropValue*>(o);
        if (value->GetPropDef() == def && (anyContext || value->GetContext() == context))
            return value;
    }
    return nullptr;
}

TPropValue* lastEffective(TPropHavingObject* owner, TPropDef* def, bool anyContext, TContext* context,
                          bool& inherited) {
    inherited = false;
    if (!owner)
        return nullptr;
    const osys::ObjectList& values = fetched(owner->list(TPropHavingObject::M_inhPropValue));
    for (auto it = values.items().rbegin(); it != values.items().rend(); ++it) {
        auto* value = static_cast<TPropValue*>(*it);
        if (value->GetPropDef() == def && (anyContext || value->GetContext() == context)) {
            // The list can hold values of other objects beside the owner's, so the owner of the
            // value found decides.
            inherited = value->GetPropHavingObject() != owner;
            return value;
        }
    }
    return nullptr;
}

} // namespace

TPropValue* FindPropValueInContext(TPropHavingObject* owner, TPropDef* def, TContext* context) {
    return firstOwn(owner, def, false, context);
}

TPropValue* FindPropValue(TPropHavingObject* owner, TPropDef* def) {
    return firstOwn(owner, def, true, nullptr);
}

TPropValue* FindEffectivePropValueInContext(TPropHavingObject* owner, TPropDef* def, TContext* context,
                                            bool& inherited) {
    return lastEffective(owner, def, false, context, inherited);
}

TPropValue* FindEffectivePropValue(TPropHavingObject* owner, TPropDef* def, bool& inherited) {
    return lastEffective(owner, def, true, nullptr, inherited);
}

// Names are compared as texts, so two definitions with the same name appear once. The order is
// that of first appearance; null pointers and objects that are no property values are skipped by
// the cast.
QString PropValuesText(const std::vector<osys::Object*>& values) {
    QStringList names;
    for (osys::Object* o : values)
        if (auto* v = dynamic_cast<TPropValue*>(o); v && !v->isDeleted() && v->GetPropDef())
            if (const QString name = QStringLiteral("«%1»").arg(v->GetPropDef()->GetName());
                !names.contains(name))
                names << name;
    if (names.isEmpty())
        return {};
    // Singular or plural follows the number of different names: three values of one property still
    // give the singular.
    return (names.size() == 1 ? LocalizeString(QStringLiteral("значение свойства %1"))
                              : LocalizeString(QStringLiteral("значения свойств %1")))
        .arg(names.join(QStringLiteral(", ")));
}
