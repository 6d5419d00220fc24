#include "Client/model/values/ValueTexts.h"
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ColorUtils.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <stdexcept>

namespace {

// The text read with a point as decimal separator and nothing else: no group separators, no blanks.
bool readWithPoint(const QString& text, double& value) {
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double d = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

} // namespace

bool TryTextToFloat(const QString& text, double& value) {
    QString s = text.trimmed();
    s.replace(QChar(0x0415), QLatin1Char('E')).replace(QChar(0x0435), QLatin1Char('E'));
    if (s.isEmpty())
        return false;
    // A decimal comma first: then a point in the text is no separator.
    if (!s.contains(QLatin1Char('.'))) {
        QString withPoint = s;
        withPoint.replace(QLatin1Char(','), QLatin1Char('.'));
        if (s.count(QLatin1Char(',')) <= 1 && readWithPoint(withPoint, value))
            return true;
    }
    return !s.contains(QLatin1Char(',')) && readWithPoint(s, value);
}

double TextToFloat(const QString& text) {
    double value = 0;
    if (!TryTextToFloat(text, value))
        throw std::invalid_argument(QStringLiteral("\"%1\" не является числом").arg(text).toStdString());
    return value;
}

// ---- number texts ----

namespace {

QChar valueSeparator = QLatin1Char('.');

// Trailing zeros of a decimal fraction, then a trailing separator.
void dropTrailingZeros(QString& text, QChar separator) {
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

QString FormatFloatValue(double x, QChar separator) {
    if (std::fabs(x) == 0)
        return QStringLiteral("0");
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Ten significant digits in exponent form, the mantissa without trailing zeros.
    const QString exponentForm = QString::number(x, 'E', 9);
    const qsizetype e = exponentForm.indexOf(QLatin1Char('E'));
    QString mantissa = exponentForm.left(e);
    mantissa.replace(QLatin1Char('.'), separator);
    dropTrailingZeros(mantissa, separator);
    const int exponent = exponentForm.mid(e + 1).toInt();
    if (exponent == 0)
        return mantissa;
    // Written plainly when the plain form is short: the mantissa's length (with the "E") plus the
    // exponent at most eleven characters.
    if (mantissa.size() + 1 + std::abs(exponent) <= 11) {
        QString plain = QString::number(x, 'f', 10);
        plain.replace(QLatin1Char('.'), separator);
        dropTrailingZeros(plain, separator);
        return plain;
    }
    return QStringLiteral("%1E%2%3")
        .arg(mantissa, exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(exponent));
}

QString SignedNumberText(double x, QChar separator) {
    if (x == 0)
        return QStringLiteral("0");
    const QString text = FormatFloatValue(x, separator);
    return x > 0 ? QLatin1Char('+') + text : text;
}

QString TValueFormater::FormatNumberText(double x, QChar separator) {
    return FormatFloatValue(x, separator);
}

QString TValueFormater::FormatRangeText(double min, double max, QChar separator) {
    return QStringLiteral("%1 - %2").arg(FormatFloatValue(min, separator), FormatFloatValue(max, separator));
}

QString TValueFormater::FormatToleranceText(double origin, double min, double max, QChar separator) {
    const double upper = max - origin;
    const double lower = min - origin;
    const QString originText = FormatFloatValue(origin, separator);
    if (upper != lower &&
        FormatFloatValue(std::fabs(upper), separator) == FormatFloatValue(std::fabs(lower), separator)) {
        QString deviation = FormatFloatValue(upper, separator);
        if (deviation.startsWith(QLatin1Char('+')))
            deviation.remove(0, 1);
        return QStringLiteral("%1(±%2)").arg(originText, deviation);
    }
    return QStringLiteral("%1(%2;%3)")
        .arg(originText, SignedNumberText(upper, separator), SignedNumberText(lower, separator));
}

QString TValueFormater::BoolToText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool TValueFormater::TextToBool(const QString& text) {
    return text.size() == 1 && QStringLiteral("1TY").contains(text.at(0).toUpper());
}

// ---- the display text of a value ----

void PropValueToText(TPropValue* value, TMeasurementUnit* unit, bool basic, QString& text, QChar separator) {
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
            text = FormatFloatValue(origin, separator);
            break;
        case 2:
            text = size ? FormatFloatValue(origin, separator)
                        : TValueFormater::FormatRangeText(min, max, separator);
            break;
        case 3:
            // Origin, minimum, maximum: the order the tolerance text takes them in.
            text = size ? FormatFloatValue(origin, separator)
                        : TValueFormater::FormatToleranceText(origin, min, max, separator);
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
    if (size)
        text = value->GetPrefix() + text + value->GetSuffix();
}

// ---- look-ups ----

namespace {

// Brings every object of the list into memory in one fetch before it is walked.
const osys::ObjectList& fetched(const osys::ObjectList& list) {
    if (list.isEmpty())
        return list;
    if (auto* persistence =
            dynamic_cast<osys::persist::Persistence*>(list.at(0)->space().persistenceHandler()))
        persistence->fetchObjects(list.items());
    return list;
}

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
