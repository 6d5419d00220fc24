/*
 * Lays out and paints property values in grid cells, and puts an object's designation picture on
 * the clipboard. LayoutPropValueCell works out texts, rectangles and the small font, and
 * DrawPropValueCell paints the result with the painter's current font, brush and pen, which the
 * caller sets first. Shown numbers come from the du_ values, while the bu_ values decide whether a
 * raised or lowered deviation appears. The clipboard path lends the object a font and background
 * and then puts its former ones back.
 */
#include "Client/model/designations/DesignationPictures.h"

#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "platform/sql/SqlEngine.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QModelIndex>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionViewItem>
#include <cmath>

namespace {

// A deviation as the user reads numbers, "+" before a positive one.
QString SignedCellNumber(double x) {
    const QString text = DisplayNumberText(x);
    return x > 0 ? QLatin1Char('+') + text : text;
}

} // namespace

// Sizes outside the table come back unchanged, so 11 stays 11.
int StoreyFontSize(int size) {
    switch (size) {
    case 8:
        return 7;
    case 10:
        return 8;
    case 12:
        return 10;
    case 14:
        return 13;
    case 18:
        return 14;
    case 24:
        return 18;
    default:
        return size;
    }
}

TPropValueCellLayout LayoutPropValueCell(const QFont& font, const QRect& rect, TPropValue* value) {
    TPropValueCellLayout cell;
    if (!value)
        return cell;
    const bool numeric = value->GetIsNumeric();
    const int formatType = value->GetFormatType();
    bool deviationsDrawn = false;
    if (!numeric) {
        cell.Main = value->GetFormat();
    } else if (formatType == 2) {
        // A minimum of 10 and a maximum of 12 give "10 - 12".
        cell.Main = DisplayNumberText(value->GetDu_Min()) + QStringLiteral(" - ") +
                    DisplayNumberText(value->GetDu_Max());
    } else if (formatType == 3) {
        const double lower = value->GetDu_Min() - value->GetDu_Origin();
        const double upper = value->GetDu_Max() - value->GetDu_Origin();
        // Compares the deviations as displayed, so a rounding difference too small to show does
        // not prevent the ± form. Origin 20 with limits 18 and 22 gives -2 and 2, hence "20 ±2".
        // Two equal deviations, such as both zero, are left out.
        if (lower != upper && DisplayNumberText(std::fabs(lower)) == DisplayNumberText(std::fabs(upper))) {
            QString deviation = SignedCellNumber(upper);
            if (deviation.startsWith(QLatin1Char('+')))
                deviation.remove(0, 1);
            cell.Main = DisplayNumberText(value->GetDu_Origin()) + QStringLiteral(" ±") + deviation;
            deviationsDrawn = true;
        } else {
            cell.Main = DisplayNumberText(value->GetDu_Origin());
        }
    } else {
        cell.Main = DisplayNumberText(value->GetDu_Origin());
    }
    const QFontMetrics fm(font);
    const int middle = rect.top() + rect.height() / 2;
    const int mainWidth = fm.horizontalAdvance(cell.Main);
    // Centred on the middle of the cell: with top 0, height 20 and a font height of 14 the text
    // starts at 3.
    cell.MainRect = QRect(rect.left() + 2, middle - fm.height() / 2, mainWidth, fm.height());
    if (!numeric || deviationsDrawn || value->GetDerivedFormatType() == value->GetFormat())
        return cell;

    cell.SmallFont = font;
    // Qt reports -1 for a font sized in pixels; such a font keeps its size for the deviations.
    if (font.pointSize() > 0)
        cell.SmallFont.setPointSize(StoreyFontSize(font.pointSize()));
    const QFontMetrics small(cell.SmallFont);
    // The main text's inset of 2 plus a gap of 4 pixels.
    const int x = rect.left() + 6 + mainWidth;
    // Existence is tested in basic units, the text is taken from display units. The upper text
    // ends above the middle and the lower one starts below it, so they never overlap.
    if (value->GetBu_Max() != value->GetBu_Origin()) {
        cell.Upper = SignedCellNumber(value->GetDu_Max() - value->GetDu_Origin());
        cell.UpperRect =
            QRect(x, middle - 1 - small.height(), small.horizontalAdvance(cell.Upper), small.height());
    }
    if (value->GetBu_Min() != value->GetBu_Origin()) {
        cell.Lower = SignedCellNumber(value->GetDu_Min() - value->GetDu_Origin());
        cell.LowerRect = QRect(x, middle + 1, small.horizontalAdvance(cell.Lower), small.height());
    }
    return cell;
}

void DrawPropValueCell(QPainter& painter, const QRect& rect, TPropValue* value) {
    // A cell's paint: a value the catalogue did not let be read leaves the cell as far as it was drawn
    // (blank), and is told after the event.
    GuardedDisplay([&] {
        // Filled before the value is read, so a failed read or a null value still leaves a clean
        // background.
        painter.fillRect(rect, painter.brush());
        const TPropValueCellLayout cell = LayoutPropValueCell(painter.font(), rect, value);
        // Plain texts: a value typed with "&" or "%s" shows as typed.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        painter.drawText(cell.MainRect, flags, cell.Main);
        // Past this point SmallFont has been set, since the layout fills in a deviation text only
        // after choosing that font.
        if (cell.Upper.isEmpty() && cell.Lower.isEmpty())
            return;
        const QFont font = painter.font();
        painter.setFont(cell.SmallFont);
        if (!cell.Upper.isEmpty())
            painter.drawText(cell.UpperRect, flags, cell.Upper);
        if (!cell.Lower.isEmpty())
            painter.drawText(cell.LowerRect, flags, cell.Lower);
        painter.setFont(font);
    });
}

void DrawPropValueGridCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    // An index without an object, or with one of another class, gives null, and the cell shows
    // only its background.
    auto* value =
        dynamic_cast<TPropValue*>(index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
    const bool selected = option.state & QStyle::State_Selected;
    painter.save();
    // Must be set before drawing, because the layout measures its texts with the painter's font.
    painter.setFont(option.font);
    painter.setBrush(option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    DrawPropValueCell(painter, option.rect, value);
    painter.restore();
}

bool CopyDesignationImageToClipboard(TPropHavingObject* object, const QFont* font) {
    if (!object)
        return false;
    // The copy lives as long as the picture is built; the object never keeps it.
    const QFont copy = font ? *font : QFont();
    // Puts the object's font and background back on every way out, the rethrow included. Being
    // declared after copy, it is destroyed first, so object->Font never points to a dead font.
    struct Restore {
        TPropHavingObject* object;
        const QFont* font;
        QColor background;
        ~Restore() {
            object->Font = font;
            object->BackGround = background;
        }
    } restore{object, object->Font, object->BackGround};
    QImage image;
    try {
        object->Font = &copy;
        object->BackGround = QPalette().color(QPalette::Window);
        image = BuildDesignationBitmap(object, QPalette().color(QPalette::WindowText));
    } catch (const platform::sql::SqlError&) {
        throw; // a designation the catalogue did not let be read is told by the command that copies it
    } catch (...) {
        return false;
    }
    // An object without a pattern yields a 0 x 0 picture; the clipboard then keeps its content.
    if (image.isNull() || image.size().isEmpty())
        return false;
    // The colour of the lower left corner becomes transparent wherever it stands.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Taken before the loop, which overwrites this very pixel. Only exact matches turn
    // transparent, so blended edge pixels of the letters keep their colour.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setImage(image);
    return true;
}
