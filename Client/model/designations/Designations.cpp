/*
 * Turns a designation pattern into text or a picture. BuildFieldDefText makes the text of one
 * field, BuildDesignationPart joins fields in order with their prefixes, and buildAreas does this
 * for the left, top, bottom and right sequences. wholeDesignation then joins the four areas into
 * one string, while MeasureDesignation and DrawDesignation lay them out on a painter. The low byte
 * of the flags picks the form, and a picture needs two of them: dmMeasure for the sizes and dmCAD
 * for the marks drawn. The painter's font must be set before measuring, as all spacing comes from
 * it.
 */
#include "Client/model/designations/Designations.h"

#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/sql/SqlEngine.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <climits>

namespace {

// Indexed by attribute id, so the order has to agree with attributeImages and with the cases of
// materialText and sortamentExText. Entry 0 only fills the place of "no attribute".
const char* const attributeCaptions[TFDAItem::Count] = {
    "",
    "Материал.Наименование",
    "Материал.Наименование и документ",
    "Материал.Код",
    "Материал.Документ",
    "Материал.Применяемость",
    "Сортамент.Наименование",
    "Сортамент.Наименование и документ",
    "Сортамент.Документ",
    "Сортамент.Форма",
    "Сортамент.Обработка",
    "Экземпляр сортамента.Обозначение",
    "Экземпляр сортамента.Статус",
    "Экземпляр сортамента.Типоразмер",
    "ТУ.Документ",
    "Экземпляр сортамента.Код",
};

// The largest side of a designation picture, in pixels.
constexpr int MaxBitmapSide = 32767;

// Runs parallel to attributeCaptions: id 4, a material's document, has image 85. A new attribute
// needs an entry at the same position in both tables.
const int attributeImages[TFDAItem::Count] = {-1, 72, 72, 72,  85,  72,  31, 31,
                                              85, 73, 26, 115, 115, 115, 85, 115};

// Id 0 is refused because ExpressionToId answers it for text that is no number; such a field then
// has no caption, no image and no text.
bool validId(int id) {
    return id >= 1 && id < TFDAItem::Count;
}

QString documentName(TGOST_Proxy* proxy) {
    TGOST* gost = proxy ? proxy->GetGost() : nullptr;
    return gost ? gost->GetName() : QString();
}

// A material knows ids 1 to 5 only. The higher ids belong to a sortament or an instance and come
// out empty here.
QString materialText(TMaterial* m, int id) {
    if (!m)
        return {};
    switch (id) {
    case 1:
        return m->GetName();
    case 2:
        return m->GetNameAndDocument();
    case 3:
        return m->GetCode();
    case 4:
        return documentName(m->GetGost_Mat());
    case 5:
        return m->GetAbilityAsString();
    default:
        return {};
    }
}

// Ids 1 to 5 are answered by the instance's material, 6 to 10 by its sortament and 11 to 15 by the
// instance itself. GetAttributeText has already checked the id, so the inner default means 10 and
// the outer one 15; an attribute added to the tables would fall into the outer default until it
// gets its own case.
QString sortamentExText(TSortamentEx* s, int id) {
    if (id <= 5)
        return materialText(s->GetMaterial(), id);
    if (id <= 10) {
        TSortament* sortament = s->GetSortament();
        if (!sortament)
            return {};
        switch (id) {
        case 6:
            return sortament->GetName();
        case 7:
            return sortament->GetNameAndDocument();
        case 8:
            return documentName(sortament->GetGost_SORT());
        case 9:
            return sortament->GetShape() ? sortament->GetShape()->GetName() : QString();
        default:
            return sortament->GetProcessing() ? sortament->GetProcessing()->GetName() : QString();
        }
    }
    switch (id) {
    case 11:
        return s->GetName();
    case 12:
        return s->GetStatusAsString();
    case 13:
        return s->GetTypoSizeValue() ? s->GetTypoSizeValue()->GetItemValue() : QString();
    case 14: {
        TSortamentMaterial* pair = s->GetSortamentMaterial();
        return documentName(pair ? pair->GetGost_TU() : nullptr);
    }
    default:
        return s->GetCode();
    }
}

// Every occurrence of each mask, ignoring letter case, one mask after the other.
QString removeMasks(QString text, const QStringList& masks) {
    // The order of the masks can change the result, since removing one may join the letters around
    // it into another. "AXB1" with the masks AB, X becomes "AB1", but with X, AB it becomes "1".
    for (const QString& mask : masks)
        if (!mask.isEmpty())
            text.remove(mask, Qt::CaseInsensitive);
    return text.trimmed();
}

// Zero, by the builder's test: a number of origin 0 or a range of both bounds 0; a tolerance never.
bool emptyValued(TPropValue* value) {
    // A value of format type 1 that is not numeric is never empty, whatever its origin holds. The
    // comparison with 0.0 is exact, so a tiny size still counts as a size.
    const qint32 formatType = value->GetFormatType();
    if (formatType == 1)
        return value->GetIsNumeric() && value->GetBu_Origin() == 0.0;
    if (formatType == 2)
        return value->GetBu_Min() == 0.0 && value->GetBu_Max() == 0.0;
    return false;
}

// Looks for the object's own value first and for an inherited one only under dfInherited.
// Visibility is settled before the text is built, and a hidden value gives an empty text, which
// BuildDesignationPart drops together with its prefix.
QString propertyText(TBusinessClassesRoot* object, TFieldDef* field, TDesignationFlags flags) {
    auto* owner = dynamic_cast<TPropHavingObject*>(object);
    TPropDef* def = field->GetPropDef();
    if (!owner || !def)
        return {};
    TPropValue* value = FindPropValue(owner, def);
    if (!value && (flags & dfInherited)) {
        bool inherited = false;
        value = FindEffectivePropValue(owner, def, inherited);
    }
    if (!value)
        return {};
    bool shown = (flags & dfIgnoreVisibility) || value->GetVisibleAtDesignation();
    // A zero value can overrule the visibility just found. In a typo-size row it is hidden when
    // the pattern hides empty sizes, even under dfIgnoreVisibility; in a TCoatingEx the pattern
    // alone decides, so a zero shows there even if the value itself is marked invisible.
    if (emptyValued(value)) {
        TDesignationPattern* pattern = field->GetDesignationPattern();
        const bool hide = pattern && pattern->GetHideEmptySizes();
        if (dynamic_cast<TTypoSizeValue*>(object) && hide)
            shown = false;
        else if (dynamic_cast<TCoatingEx*>(object))
            shown = !hide;
    }
    if (!shown)
        return {};
    // Only the first character of the field's separator is used, and a comma stands in when the
    // field has none.
    const QString& separator = field->GetDecimalSeparator();
    QString text;
    PropValueToText(value, field->GetMeasurementUnit(), false, text,
                    separator.isEmpty() ? QLatin1Char(',') : separator.at(0));
    return text;
}

std::vector<TFieldDef*> fieldsOf(const TFieldDefList& list) {
    std::vector<TFieldDef*> out;
    out.reserve(size_t(list.Count()));
    for (TFieldDef* f : list)
        out.push_back(f);
    return out;
}

// nil first, as the object language orders.
qint64 orderKey(TFieldDef* field, int member) {
    const osys::Value& v = field->value(member);
    // The subtraction is done in 64 bits: one below INT_MIN does not fit 32 bits, and it has to
    // stay smaller than any number a field can hold.
    return v.isNull() ? qint64(INT_MIN) - 1 : qint64(v.asInteger());
}

struct Areas {
    QString main, upper, lower, right;
    // One text is enough for a storey: with an upper text alone the fraction line is still drawn,
    // and the plain form still gets its slash.
    bool storeys() const { return !upper.isEmpty() || !lower.isEmpty(); }
};

// A typo-size row is described by the left sequence alone. Its other areas stay empty, so it has
// neither storeys nor a right part in any form.
Areas buildAreas(TPropHavingObject* object, TDesignationPattern* pattern, TDesignationFlags flags) {
    Areas a;
    a.main = BuildDesignationPart(object, fieldsOf(pattern->GetLeftSequence()), flags);
    if (!dynamic_cast<TTypoSizeValue*>(object)) {
        a.upper = BuildDesignationPart(object, fieldsOf(pattern->GetTopSequence()), flags);
        a.lower = BuildDesignationPart(object, fieldsOf(pattern->GetBottomSequence()), flags);
        a.right = BuildDesignationPart(object, fieldsOf(pattern->GetRightSequence()), flags);
    }
    return a;
}

// The spacing units of a picture, read from the painter's font at construction. The quarter is a
// whole number: a font height of 18 gives q = 4, so measureAreas makes a picture 24 high without
// storeys and 48 with them.
struct Metrics {
    int w = 0; // width of "-"
    int q = 0; // a quarter of the height of "Wg"
    bool italic = false;
    explicit Metrics(QPainter& canvas) {
        const QFontMetrics fm = canvas.fontMetrics();
        w = fm.horizontalAdvance(QLatin1Char('-'));
        q = fm.height() / 4;
        italic = canvas.font().italic();
    }
};

struct Extent {
    int width = 0;
    int height = 0;
};

// An empty text has height 0 as well as width 0; measureAreas relies on this to tell whether a
// storey is present.
Extent textExtent(QPainter& canvas, const QString& text) {
    if (text.isEmpty())
        return {};
    const QFontMetrics fm = canvas.fontMetrics();
    return {fm.horizontalAdvance(text), fm.height()};
}

struct Measured {
    Extent main, upper, lower, right;
    QSize size;
};

Measured measureAreas(QPainter& canvas, const Areas& texts) {
    const Metrics m(canvas);
    Measured r;
    r.main = textExtent(canvas, texts.main);
    r.upper = textExtent(canvas, texts.upper);
    r.lower = textExtent(canvas, texts.lower);
    r.right = textExtent(canvas, texts.right);
    // With w = 5, main 40, upper 20, lower 15 and right 10 wide, the width grows from 50 to 75
    // with the storeys and to 95 with the right part; an italic font adds 15 more. The gaps must
    // cover the offsets used in DrawDesignation, or the right part would run out of the picture.
    int width = 2 * m.w + r.main.width;
    if (texts.storeys())
        width += m.w + std::max(r.upper.width, r.lower.width);
    if (!texts.right.isEmpty())
        width += 2 * m.w + r.right.width;
    if (m.italic)
        width += 3 * m.w;
    const bool storeyHeight = r.upper.height > 0 || r.lower.height > 0;
    r.size = QSize(width, storeyHeight ? 12 * m.q : 6 * m.q);
    return r;
}

// Takes the top edge of the line, while drawText wants the baseline, hence the added ascent. The
// answer is the advance, by which drawMarkup moves on to the next run.
int drawRun(QPainter& canvas, int x, int top, const QString& run) {
    if (run.isEmpty())
        return 0;
    const QFontMetrics fm = canvas.fontMetrics();
    canvas.drawText(QPoint(x, top + fm.ascent()), run);
    return fm.horizontalAdvance(run);
}

// Draws a text in CAD markup: plain runs in the painter's font, each "#(font)code~" group as the one
// character of that code in that font. A group without its "~" ends the markup: the rest is drawn as
// plain text.
void drawMarkup(QPainter& canvas, int x, int top, const QString& text) {
    // In "A#(Symbol)65~B" the first pass draws A, then character 65 in the font Symbol, and goes
    // on after the "~"; the second finds no further group and draws B as the rest.
    int at = 0;
    while (at < text.size()) {
        const int open = text.indexOf(QStringLiteral("#("), at);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('~'), open + 2);
        if (open < 0 || close < 0) {
            drawRun(canvas, x, top, text.mid(at));
            return;
        }
        x += drawRun(canvas, x, top, text.mid(at, open - at));
        // The code is read backwards from the "~", so digits or brackets inside the font name stay
        // part of the name.
        int digits = close;
        while (digits > open + 2 && text.at(digits - 1).isDigit())
            --digits;
        // Cutting to eight bits at each step keeps a long number from overflowing: 321 ends as 65.
        // A group without digits shows a question mark.
        int code = 0;
        for (int i = digits; i < close; ++i)
            code = (code * 10 + text.at(i).digitValue()) & 0xFF;
        if (digits == close)
            code = '?';
        QString fontName = text.mid(open + 2, digits - open - 2);
        fontName.chop(1); // the ")" before the code
        // The copy changes the family only, so size and slant stay those of the text around it.
        // The saved font has to go back before the next run, and DrawDesignation draws its further
        // areas with the same painter.
        const QFont saved = canvas.font();
        QFont symbolFont = saved;
        symbolFont.setFamily(fontName);
        canvas.setFont(symbolFont);
        x += drawRun(canvas, x, top, QString(QChar(code)));
        canvas.setFont(saved);
        at = close + 1;
    }
}

} // namespace

QString TFDAItem::GetCaption(int id) {
    if (!validId(id))
        return {};
    return Localizer().Translate(QString::fromUtf8(attributeCaptions[id]), QStringLiteral("Designations"));
}

// A number outside the table is passed on as it is; validId refuses it in the functions that take
// the id.
int TFDAItem::ExpressionToId(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok ? id : 0;
}

int TFDAItem::GetImageIndex(int id) {
    return validId(id) ? attributeImages[id] : -1;
}

// No object fails both casts and gives an empty text, like an object of any other kind.
QString TFDAItem::GetAttributeText(TBusinessClassesRoot* object, int id) {
    if (!validId(id))
        return {};
    if (auto* m = dynamic_cast<TMaterial*>(object))
        return materialText(m, id);
    if (auto* s = dynamic_cast<TSortamentEx*>(object))
        return sortamentExText(s, id);
    return {};
}

QString TFDAItem::GetFieldText(TBusinessClassesRoot* object, TFieldDef* field) {
    return field ? GetAttributeText(object, ExpressionToId(field->GetExpression())) : QString();
}

int FieldDefImageIndex(TFieldDef* field) {
    if (!field)
        return -1;
    switch (field->GetFieldType()) {
    case 0:
        return TFDAItem::GetImageIndex(TFDAItem::ExpressionToId(field->GetExpression()));
    case 1:
        return 17;
    case 2:
        return 95;
    case 3:
    case 5:
        return 94;
    default:
        return -1;
    }
}

void ParseSymbolExpression(const QString& expression, QString& font, quint8& code) {
    // "Symbol:65" gives the font Symbol and code 65, and "Symbol:321" also gives 65, as only the
    // low eight bits are kept. Without a colon the whole text is the font and the code is a
    // question mark; the same code is used when the part after the colon is no number.
    const int colon = expression.indexOf(QLatin1Char(':'));
    font = colon < 0 ? expression : expression.left(colon);
    bool ok = false;
    const qlonglong number = colon < 0 ? 0 : expression.mid(colon + 1).trimmed().toLongLong(&ok);
    code = ok ? quint8(number & 0xFF) : quint8('?');
}

QStringList GetDesignationPatternMasks(osys::ObjectSpace& space) {
    // The masks are collected from the object space on each call, and BuildFieldDefText calls this
    // for each masked attribute with a text. Sorting them gives removeMasks a steady order, on
    // which its result can depend.
    QStringList masks;
    for (osys::Object* o :
         space.extent(space.model().findClass(QString::fromUtf8(TDesignationPatternMask::ClassName))))
        masks << static_cast<TDesignationPatternMask*>(o)->GetValue();
    std::stable_sort(masks.begin(), masks.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return masks;
}

QString BuildFieldDefText(TBusinessClassesRoot* object, TFieldDef* field, TDesignationFlags flags) {
    if (!object || !field)
        return {};
    // The low byte holds one form, to be compared as a whole; the higher bits are switches tested
    // one by one.
    const int form = flags & 0xFF;
    QString text;
    // The type decides how the expression is read: 0 an attribute id, 2 a font with a character
    // code, 3 literal text. Type 1 takes its text from a property value and type 5 from the hidden
    // text of a typo-size row; other types give nothing.
    switch (field->GetFieldType()) {
    case 0:
        text = TFDAItem::GetFieldText(object, field);
        if (!(flags & dfUnmasked) && field->GetMasked() && !text.isEmpty())
            text = removeMasks(text, GetDesignationPatternMasks(object->space()));
        break;
    case 1:
        text = propertyText(object, field, flags);
        break;
    case 2:
        // A symbol has text only in the drawn and the measured form. For measuring, "Wg" stands in
        // for the one character, since the markup itself would count as many letters; in plain
        // text the symbol is left out.
        if (form == dmCAD) {
            QString font;
            quint8 code = 0;
            ParseSymbolExpression(field->GetExpression(), font, code);
            text = QStringLiteral("#(%1)%2~").arg(font).arg(code);
        } else if (form == dmMeasure) {
            text = QStringLiteral("Wg");
        }
        break;
    case 3:
        text = field->GetExpression();
        break;
    case 5:
        if (auto* row = dynamic_cast<TTypoSizeValue*>(object); row && row->GetHiddenVisibleAtDesignation())
            text = row->GetHidden();
        break;
    default:
        break;
    }
    // Each sort text is exactly 12 characters, so that joined keys line up field by field: "M8"
    // gets ten spaces and a longer text is cut. An empty one is filled too, otherwise
    // BuildDesignationPart would skip it and shift the fields after it.
    if (form == dmSort) {
        if (text.isEmpty())
            text = QString(12, QChar(0xFF));
        else
            text = text.leftJustified(12, QLatin1Char(' '), true);
    }
    return text;
}

QString BuildDesignationPart(TBusinessClassesRoot* object, const std::vector<TFieldDef*>& fields,
                             TDesignationFlags flags) {
    // Sorts a copy, leaving the caller's list alone; fields with equal numbers keep their order.
    // Sort keys go by M_numb, the other forms by M_nativeNumb.
    std::vector<TFieldDef*> ordered = fields;
    const int member = (flags & 0xFF) == dmSort ? TFieldDef::M_numb : TFieldDef::M_nativeNumb;
    std::stable_sort(ordered.begin(), ordered.end(), [member](TFieldDef* a, TFieldDef* b) {
        return orderKey(a, member) < orderKey(b, member);
    });
    QString out;
    for (TFieldDef* field : ordered) {
        const QString text = BuildFieldDefText(object, field, flags);
        if (text.isEmpty())
            continue;
        TDesignationPattern* pattern = field->GetDesignationPattern();
        // The leading prefix belongs to the first field that has a text, not to the first in the
        // list. With texts "", "M8", "20" and the prefix "x" on each, the result is "M8x20" if the
        // pattern deletes the leading prefix and "xM8x20" if not.
        if (!(out.isEmpty() && pattern && pattern->GetDeleteLeadingPrefix()))
            out += field->GetPrefix();
        out += text;
    }
    return out;
}

namespace {

// The designation whatever its length.
QString wholeDesignation(TPropHavingObject* object, TDesignationFlags flags) {
    TDesignationPattern* pattern = object ? object->GetDerivedDesignationPattern() : nullptr;
    if (!pattern)
        return {};
    const Areas a = buildAreas(object, pattern, flags);
    QString out = a.main;
    // With main "P", upper "A", lower "B" and right "C" the plain form is "P A/B C" and the CAD
    // form "P$dA;B$C". Any other form leaves the storeys out. The final trim removes the blank
    // after the fraction when no right part follows.
    if (a.storeys()) {
        if ((flags & 0xFF) == dmCAD)
            out += QStringLiteral("$d") + a.upper + QLatin1Char(';') + a.lower + QLatin1Char('$');
        else if ((flags & 0xFF) == dmPlain)
            out += QLatin1Char(' ') + a.upper + QLatin1Char('/') + a.lower + QLatin1Char(' ');
    }
    return (out + a.right).trimmed();
}

} // namespace

QString BuildDesignation(TPropHavingObject* object, TDesignationFlags flags) {
    QString out = wholeDesignation(object, flags);
    // Exactly 255 characters still pass; from 256 on the placeholder is returned instead of a cut
    // text, and IsFormedDesignation tells callers the difference.
    if (out.size() > 255)
        return UnformedDesignation();
    return out;
}

namespace {

// The first characters of a text that the instance's name column holds, counted as the column counts
// them: a letter outside the basic plane is one, and never halved.
QString cutToNameColumn(QString text) {
    // The column width is asked for once and kept for the whole run of the program. A width of 0
    // or less leaves the text uncut.
    static const int width =
        StoredTextWidth(QString::fromUtf8(TSortamentEx::ClassName), QStringLiteral("name"));
    if (width > 0 && osys::charCount(text) > width) {
        // Counts characters but moves in UTF-16 units. With a width of 3 and a text of one letter,
        // one surrogate pair and two more letters, the end goes 1, 3, 4, so the pair stays whole.
        qsizetype end = 0;
        for (int n = 0; n < width && end < text.size(); ++n)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        text.truncate(end);
    }
    return text;
}

} // namespace

// Goes past the limit of BuildDesignation: an overlong designation becomes a shortened name here,
// not the placeholder.
QString BuildInstanceName(TSortamentEx* instance) {
    return cutToNameColumn(wholeDesignation(instance, DesignationMode));
}

QString UnformedDesignation() {
    return LocalizeString(QStringLiteral("Обозначение не сформировано"));
}

QString UnsetPatternText() {
    return LocalizeString(QStringLiteral("Не настроен шаблон"));
}

// Both placeholders are recognised by their exact text, so code that reports an unformed
// designation has to take it from the two functions above.
bool IsFormedDesignation(const QString& designation) {
    return !designation.isEmpty() && designation != UnformedDesignation() &&
           designation != UnsetPatternText();
}

bool StoreInstanceName(TSortamentEx* instance, const QString& designation) {
    if (!instance)
        return false;
    // A placeholder is stored only in an instance that has no name yet, and the answer is false
    // even then. An empty designation is never stored.
    const bool formed = IsFormedDesignation(designation);
    if ((!formed && !instance->GetName().isEmpty()) || designation.isEmpty())
        return false;
    // The cut comes before the comparison: an overlong designation would otherwise differ from its
    // stored, shortened name each time and set it again.
    const QString name = cutToNameColumn(designation);
    if (name != instance->GetName())
        instance->SetName(name);
    return formed;
}

QSize MeasureDesignation(TPropHavingObject* object, TDesignationPattern* pattern, QPainter& canvas) {
    if (!object || !pattern)
        return {0, 0};
    return measureAreas(canvas, buildAreas(object, pattern, dmMeasure)).size;
}

QSize DrawDesignation(TPropHavingObject* object, TDesignationPattern* pattern, QPainter& canvas,
                      int alignment, const QRect& rect) {
    if (!object || !pattern)
        return {0, 0};
    // Built twice, because the CAD texts contain markup that is not drawn as letters. Sizes and
    // positions come from the measured form, the strokes from the drawn one.
    const Areas drawn = buildAreas(object, pattern, dmCAD);
    const Measured r = measureAreas(canvas, buildAreas(object, pattern, dmMeasure));
    const Metrics m(canvas);
    const int width = r.size.width();
    const int height = r.size.height();
    int dx = 0;
    int dy = 0;
    // The picture is shifted only when the rectangle is larger in both directions; otherwise it
    // starts at the painter's origin. Only the rectangle's size counts, not its position. A
    // picture of 95 by 48 in 200 by 100 with alignment 2 is moved by 52 and 26.
    if (rect.width() > width && rect.height() > height) {
        if (alignment == 0)
            dx = 4 * m.w;
        else if (alignment == 1)
            dx = rect.width() - width - 4 * m.w;
        else if (alignment == 2)
            dx = (rect.width() - width) / 2;
        dy = (rect.height() - height) / 2;
    }
    if (r.main.width > 0)
        drawMarkup(canvas, m.w + dx, (height - r.main.height) / 2 + dy, drawn.main);
    // Follows the sum in measureAreas. With w = 5, a main text 40 wide and storeys 20 wide, x0
    // goes from 45 to 50, the line runs from 50 to 70 and the right part starts at 75. Without
    // storeys the right part stands one w after the main text.
    int x0 = m.w + r.main.width;
    int storeyWidth = 0;
    if (drawn.storeys()) {
        if (m.italic)
            x0 += 2 * m.w;
        if (!drawn.main.isEmpty())
            x0 += m.w;
        storeyWidth = std::max(r.upper.width, r.lower.width);
        // The storeys keep a distance of q from the line. For height 48, q = 4 and texts 18 high,
        // the line is at 24, the upper text fills 2 to 20 and the lower one 28 to 46.
        const int middle = height / 2 + dy;
        canvas.drawLine(x0 + dx, middle, x0 + dx + storeyWidth, middle);
        drawMarkup(canvas, x0 + dx, middle - r.upper.height - m.q, drawn.upper);
        drawMarkup(canvas, x0 + dx, middle + m.q, drawn.lower);
    }
    if (!drawn.right.isEmpty())
        drawMarkup(canvas, x0 + dx + storeyWidth + m.w, (height - r.right.height) / 2 + dy, drawn.right);
    return r.size;
}

QImage BuildDesignationBitmap(TPropHavingObject* object, const QColor& textColor) {
    QImage image;
    if (!object)
        return image;
    // The object's own background and font win over the defaults, white and the application font.
    // A null image is returned when there is no object, no pattern or no usable size.
    const QColor background = object->BackGround.isValid() ? object->BackGround : QColor(Qt::white);
    const QFont font = object->Font ? *object->Font : QFont();
    try {
        TDesignationPattern* pattern = object->GetDerivedDesignationPattern();
        if (!pattern)
            return image;
        QSize size;
        {
            // Measured on a picture of the kind it is drawn on, so both see the same resolution.
            QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
            // Declared after its image, so the painter ends before the image goes; the same order
            // holds for the canvas below, which is finished before the picture is returned.
            QPainter measuring(&probe);
            measuring.setFont(font);
            size = MeasureDesignation(object, pattern, measuring);
        }
        // A pattern of damaged data can measure far beyond any screen; such a picture is not made.
        if (size.isEmpty() || size.width() > MaxBitmapSide || size.height() > MaxBitmapSide)
            return image;
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be filled before the text is drawn.
        image.fill(background);
        QPainter canvas(&image);
        canvas.setFont(font);
        canvas.setBrush(background);
        canvas.setPen(textColor);
        // The rectangle is exactly the measured size, so no shift is applied and the alignment has
        // no effect here.
        DrawDesignation(object, pattern, canvas, 2, image.rect());
    } catch (const platform::sql::SqlError&) {
        // A pattern or a value the catalogue did not let be read: no picture of its own, told by the
        // display (after the event) or the command that asked for it.
        throw;
    } catch (...) {
        // A pattern of damaged data: the picture stays as far as it was drawn.
    }
    return image;
}

QString FieldDefCaption(TFieldDef* field) {
    if (!field)
        return {};
    switch (field->GetFieldType()) {
    case 0:
        return TFDAItem::GetCaption(TFDAItem::ExpressionToId(field->GetExpression()));
    case 1:
        return field->GetPropDef() ? field->GetPropDef()->GetName() : QString();
    // The expression "Symbol:65" is shown as the word for a special symbol followed by
    // "(Symbol)#65", with the code already reduced to eight bits.
    case 2: {
        QString font;
        quint8 code = 0;
        ParseSymbolExpression(field->GetExpression(), font, code);
        return QStringLiteral("%1 (%2)#%3").arg(LocalizeString(QStringLiteral("Спецсимвол")), font).arg(code);
    }
    case 3:
        return field->GetExpression();
    case 5:
        return LocalizeString(QStringLiteral("Вспомогательное"));
    default:
        return {};
    }
}

QString FieldDefFullName(TFieldDef* field) {
    if (!field)
        return {};
    // A property is shown as its name, a full stop and the name of its group; a missing definition
    // or group leaves its place empty. Other fields use their short name.
    if (field->GetFieldType() == 1) {
        TPropDef* def = field->GetPropDef();
        TAbsTreeNode* group = def ? def->GetPartOf() : nullptr;
        return QStringLiteral("%1. %2").arg(def ? def->GetName() : QString(),
                                            group ? group->GetName() : QString());
    }
    return field->GetShortName();
}

QString DesignationPatternText(TDesignationPattern* pattern) {
    if (!pattern)
        return {};
    try {
        // Gives an outline without any object's values: a property stands as "<>", prefixes are
        // left out and a field of type 5 adds nothing. Fields come in the order of the list, not
        // sorted by number.
        const auto part = [](const TFieldDefList& fields) {
            QString out;
            for (TFieldDef* f : fields) {
                const qint32 type = f->GetFieldType();
                if (type == 0 || type == 2 || type == 3)
                    out += f->GetExpression();
                else if (type == 1)
                    out += QStringLiteral("<>");
            }
            return out;
        };
        QString out = part(pattern->GetLeftSequence());
        TPropHavingObject* owner = pattern->GetOwner();
        // For a typo-size row or a TCoating the left sequence is the whole outline. A pattern
        // without an owner fails both casts and shows all four parts.
        if (!dynamic_cast<TTypoSizeValue*>(owner) && !dynamic_cast<TCoating*>(owner)) {
            const QString upper = part(pattern->GetTopSequence());
            const QString lower = part(pattern->GetBottomSequence());
            if (!upper.isEmpty() || !lower.isEmpty())
                out += QLatin1Char(' ') + upper + QLatin1Char('/') + lower + QLatin1Char(' ');
            out += part(pattern->GetRightSequence());
        }
        return out.trimmed();
    } catch (const std::exception& e) {
        // A pattern the catalogue did not let be read is no empty pattern.
        if (IsReadFailure(e))
            throw;
        return {};
    }
}

bool DesignationPatternUsesAttribute(TDesignationPattern* pattern, std::initializer_list<int> ids) {
    if (!pattern)
        return false;
    for (TFieldDef* f : pattern->GetFieldDef()) {
        // The type is tested first, since a literal text could happen to equal the expression of
        // an attribute id.
        if (f->GetFieldType() != 0)
            continue;
        for (int id : ids)
            if (f->GetExpression() == TFDAItem::IdToExpression(id))
                return true;
    }
    return false;
}
