/*
 * Converts colours between the packed number, QColor and dotted decimal text, names the basic
 * ones, fills a colour picker and greys images. Both text readers split at full stops and pass
 * each piece through one strict integer reader; they differ on failure, one falling back to
 * silver, the other reporting false. A single table of named colours, built once, serves both the
 * name lookup and the picker, so the two agree. The code keeps no other state.
 */
#include "Client/model/values/ColorUtils.h"

#include "Client/base/Localization.h"

#include <QColor>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <optional>

namespace {

// A decimal integer with an optional sign, in the range of a 32-bit integer.
std::optional<int> ReadInteger(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    // QString::toInt accepts blanks around the digits; the stored colour texts never carry them.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return value;
}

constexpr TColor Silver = RGBToColor(192, 192, 192);

} // namespace

QColor ColorToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Only the low three bytes are written, so the top byte of the number is lost. RGBToColor(255,
// 128, 0) gives "255.128.0", which TextToColor reads back to the same number.
QString ColorToText(TColor color) {
    return QStringLiteral("%1.%2.%3").arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
}

TColor TextToColor(const QString& text) {
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    if (first < 0)
        return Silver;
    const qsizetype second = text.indexOf(QLatin1Char('.'), first + 1);
    if (second < 0)
        return Silver;
    qsizetype third = text.indexOf(QLatin1Char('.'), second + 1);
    if (third < 0)
        third = text.size();
    const QStringView view(text);
    const auto red = ReadInteger(view.mid(0, first));
    const auto green = ReadInteger(view.mid(first + 1, second - first - 1));
    const auto blue = ReadInteger(view.mid(second + 1, third - second - 1));
    if (!red || !green || !blue)
        return Silver;
    // Out-of-range components wrap instead of failing: 256 becomes 0 and -1 becomes 255.
    return RGBToColor(*red, *green, *blue);
}

bool TextToColorBytes(const QString& text, std::array<quint8, 9>& bytes) {
    bytes.fill(0);
    QStringView rest(text);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        // The piece without a following full stop ends the text, which is allowed only from the
        // fourth component on. "1.2.3" therefore fails at i = 2 with 1 and 2 already stored, while
        // "1.2.3." succeeds with the remaining six bytes 0.
        if (dot < 0) {
            if (i < 3)
                return false;
            // The last component: no number reads as 0, and so does everything after it.
            bytes[i] = quint8(ReadInteger(rest).value_or(0) & 0xFF);
            return true;
        }
        const auto value = ReadInteger(rest.left(dot));
        if (!value)
            return false;
        bytes[i] = quint8(*value & 0xFF);
        rest = rest.mid(dot + 1);
    }
    // Reached when nine components each had a full stop after them; whatever follows the ninth is
    // not looked at.
    return true;
}

const std::vector<TNamedColor>& ColorNames() {
    // The list keeps the names it got on the first call, so the localizer must be ready by then; a
    // later change of language does not reach them.
    static const std::vector<TNamedColor> names = [] {
        const struct {
            const char* name;
            TColor color;
        } table[] = {
            {"Черный", RGBToColor(0, 0, 0)},
            {"Малиновый", RGBToColor(128, 0, 0)},
            {"Зеленый", RGBToColor(0, 128, 0)},
            {"Оливковый", RGBToColor(128, 128, 0)},
            {"Темно-синий", RGBToColor(0, 0, 128)},
            {"Сиреневый", RGBToColor(128, 0, 128)},
            {"Бирюзовый", RGBToColor(0, 128, 128)},
            {"Серый", RGBToColor(128, 128, 128)},
            {"Серебристый", RGBToColor(192, 192, 192)},
            {"Красный", RGBToColor(255, 0, 0)},
            {"Травяной", RGBToColor(0, 255, 0)},
            {"Желтый", RGBToColor(255, 255, 0)},
            {"Синий", RGBToColor(0, 0, 255)},
            {"Розовый", RGBToColor(255, 0, 255)},
            {"Голубой", RGBToColor(0, 255, 255)},
            {"Белый", RGBToColor(255, 255, 255)},
        };
        std::vector<TNamedColor> out;
        for (const auto& row : table)
            out.push_back({LocalizeString(QString::fromUtf8(row.name)), row.color});
        return out;
    }();
    return names;
}

QString ColorName(TColor color) {
    // The mask drops the top byte, which is 0 in every table entry, so 0x01FF0000 still finds the
    // entry for pure blue.
    for (const TNamedColor& named : ColorNames())
        if (named.Color == (color & 0xFFFFFF))
            return named.Name;
    return ColorToText(color);
}

void FillColorComboItems(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    for (const TNamedColor& named : ColorNames()) {
        QPixmap swatch(combo->iconSize());
        // A new pixmap has undefined content, so it is filled before the frame is drawn over it.
        swatch.fill(ColorToQColor(named.Color));
        {
            // The inner block ends the painter before the swatch is handed to the icon.
            QPainter painter(&swatch);
            painter.setPen(Qt::darkGray);
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height.
            // Shrinking by 1 keeps the right and bottom edges inside: a 16 x 16 swatch is framed
            // on pixels 0 to 15.
            painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        }
        combo->addItem(QIcon(swatch), named.Name, QVariant::fromValue<uint>(named.Color));
    }
}

void GrayBitmap(QImage& bitmap) {
    if (bitmap.isNull())
        return;
    // The loop below reads each pixel as one 32-bit QRgb, so any other format is converted first.
    // The caller's image then stays in the new format.
    switch (bitmap.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        bitmap.convertTo(bitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = line[x];
            // Pure red (255, 0, 0) gives 85. In the premultiplied format no channel exceeds alpha,
            // so their mean does not either and the pixel stays valid.
            const int mean = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
            line[x] = qRgba(mean, mean, mean, qAlpha(p));
        }
    }
}
