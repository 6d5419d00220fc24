#include "Client/catalogue/ValueTexts.h"

#include <QLocale>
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
