// Designations: the text by which a sortament instance, a typo-size row, a coating instance or a
// document is known, built from its designation pattern; the same text measured and drawn in two
// storeys; the captions and pictures of pattern fields.
#pragma once

#include "Client/model/values/PrefixSuffix.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

class QPainter;
class QRect;
class TBusinessClassesRoot;
class TDesignationPattern;
class TFieldDef;
class TPropHavingObject;
class TSortamentEx;
namespace osys {
class ObjectSpace;
}

// The form selector of every text operation: the low byte is the form, the high bits widen what a
// property field shows.
using TDesignationFlags = quint16;
enum : TDesignationFlags {
    dmCAD = 0,                 // markup for the CAD system: "#(font)code~" symbols, "$dupper;lower$" storeys
    dmPlain = 1,               // plain text: " upper/lower "
    dmSort = 2,                // sort key: every field exactly 12 characters, fields in numb order
    dmMeasure = 3,             // measured in place of drawn: a symbol reads "Wg"
    dfInherited = 0x100,       // a property field also takes inherited values
    dfUnmasked = 0x200,        // attribute texts keep the masks and their blanks
    dfIgnoreVisibility = 0x400 // property values show whatever their visibility
};
constexpr TDesignationFlags DesignationFlagsPlain = dmPlain;
constexpr TDesignationFlags DesignationFlagsCAD = dmCAD;
// The form the model's designations are built in; nothing changes it.
constexpr TDesignationFlags DesignationMode = dmPlain;

// The built-in attributes a pattern field of type 0 refers to by id (1..15).
class TFDAItem {
public:
    static constexpr int Count = 16; // entry 0 is empty

    explicit TFDAItem(quint8 id) : id_(id) {}
    quint8 Id() const { return id_; }
    QString GetItemCaption() const { return GetCaption(id_); }
    QString GetExpression() const { return IdToExpression(id_); }

    // The localized caption; empty for an id outside 1..15.
    static QString GetCaption(int id);
    static QString IdToExpression(int id) { return QString::number(id); }
    // The id written in decimal; 0 when the text is no number.
    static int ExpressionToId(const QString& text);
    // The picture of the attribute in the object image list; -1 for none.
    static int GetImageIndex(int id);
    // The attribute's text for a material or a sortament instance; empty for any other object, a
    // missing link or an id outside 1..15.
    static QString GetAttributeText(TBusinessClassesRoot* object, int id);
    static QString GetFieldText(TBusinessClassesRoot* object, TFieldDef* field);

private:
    quint8 id_;
};

// The picture of a field in the object image list.
int FieldDefImageIndex(TFieldDef* field);
// A special symbol's expression "font:code": the font before the first ":", the code after it kept
// in one byte (its low byte); a code that is no number is 63 ("?").
void ParseSymbolExpression(const QString& expression, QString& font, quint8& code);

// Every DesignationPatternMask value of the catalogue, sorted ignoring case.
QStringList GetDesignationPatternMasks(osys::ObjectSpace& space);

QString BuildFieldDefText(TBusinessClassesRoot* object, TFieldDef* field, TDesignationFlags flags);
QString BuildDesignationPart(TBusinessClassesRoot* object, const std::vector<TFieldDef*>& fields,
                             TDesignationFlags flags);
// The whole designation; empty without a pattern, the localized "Обозначение не сформировано" when
// it would be 256 characters or longer.
QString BuildDesignation(TPropHavingObject* object, TDesignationFlags flags);
// The mark BuildDesignation answers for a designation too long to be stored.
QString UnformedDesignation();
// The text of the one field a new pattern has until it is set up (and the hidden text of a new
// sortament's first typo-size).
QString UnsetPatternText();
// Whether a built designation may be stored over a name or a typo-size text: it is neither empty (no
// pattern, or one that gives no text), nor the unformed mark, nor the text of a pattern not set up.
bool IsFormedDesignation(const QString& designation);
// An instance's name: its designation in the model's form, however long, cut to the first characters
// its name column holds (the mark of an unformed designation never comes of its length); empty without
// a pattern.
QString BuildInstanceName(TSortamentEx* instance);
// Stores a built designation as the instance's name, cut to the column. One that is not formed never
// replaces a name (an instance without a name takes the mark, not an empty text). Answers whether a
// formed designation is the name now.
bool StoreInstanceName(TSortamentEx* instance, const QString& designation);

// Size of the designation drawn in the painter's font (a pattern of none measures 0 x 0).
QSize MeasureDesignation(TPropHavingObject* object, TDesignationPattern* pattern, QPainter& canvas);
// Draws into the rectangle's size from the painter's origin; alignment 0 left, 1 right, 2 centre.
// Answers the measured size.
QSize DrawDesignation(TPropHavingObject* object, TDesignationPattern* pattern, QPainter& canvas,
                      int alignment, const QRect& rect);
// A new picture of the designation in the object's Font (when set) on its BackGround; 0 x 0 without
// a pattern or when a side would exceed 32767 pixels. A failure while measuring or drawing leaves the
// picture as far as it got. The text is drawn in textColor (reports draw it in their page's colour).
QImage BuildDesignationBitmap(TPropHavingObject* object, const QColor& textColor = QColor(Qt::black));

// The content hash of a pattern (16 hexadecimal digits of a CRC-64): the fields of the four parts in
// order (a line field's expression and blanks around an expression do not count), then the
// leading-prefix and empty-sizes bits. Empty for no pattern.
QString DesignationPatternHash(TDesignationPattern* pattern);

QString FieldDefCaption(TFieldDef* field);
QString FieldDefFullName(TFieldDef* field);
// The schema: attribute, symbol and text fields by their expression, property fields as "<>".
QString DesignationPatternText(TDesignationPattern* pattern);
bool DesignationPatternUsesAttribute(TDesignationPattern* pattern, std::initializer_list<int> ids);
