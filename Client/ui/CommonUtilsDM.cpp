/*
 * Draws the small pictures of the user interface in code and hands them out as indexed image lists
 * and as icons. A motif function returns a drawing closure, Picture runs it on a transparent
 * image, and Pictures places the results at fixed positions of a list. The TdmCommonUtils
 * constructor fills its lists this way, and the first module constructed becomes the shared one
 * that dmCommonUtils returns. Toolbar helpers then take icons either from those lists by number or
 * straight from a motif by command kind. Code that needs the shared lists has to run while that
 * module exists; without it the lookup gives null.
 */
#include "Client/ui/CommonUtilsDM.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

#include "Client/core/settings/SettingsSections.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/kxImageListTransformer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <cmath>
#include <functional>
#include <map>

// The artwork: small pictures drawn on a 16 x 16 grid. Each motif has a plain and a stronger
// (selected) colouring; indices without a picture of their own stay transparent so the lists keep
// their numbering.

namespace {

// The one slot for the shared module, returned by reference so that the constructor and destructor
// can assign it. As a QPointer it also reads null once the object is gone, so a late caller gets
// null and no dangling pointer.
QPointer<TdmCommonUtils>& instance() {
    static QPointer<TdmCommonUtils> dm;
    return dm;
}

using Draw = std::function<void(QPainter&)>;

// Runs a drawing on a fresh image. A motif can rely on an antialiased painter with Qt's default
// pen and brush, since no state carries over from one picture to the next.
QImage Picture(const Draw& draw) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds uninitialised pixels; without this fill, whatever the
    // motif leaves undrawn would show as noise.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// Fully transparent, yet a real 16 x 16 image and not a null one, so an unused position has the
// same size as its neighbours.
QImage Blank() {
    return Picture([](QPainter&) {});
}

// The width is in grid units, which are pixels here. Round caps and joins let strokes that meet at
// a corner close without a notch.
void Pen(QPainter& p, const QColor& color, qreal width = 1) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// An outline a shade darker than the fill.
void Paint(QPainter& p, const QColor& fill, int darker) {
    // QColor::darker takes a percentage: 170 divides the brightness by 1.7, so a value of 200
    // becomes about 117. Pen and brush both stay set afterwards, and a motif that changes just the
    // brush keeps this outline for its later shapes.
    Pen(p, fill.darker(darker));
    p.setBrush(fill);
}

// ---- motifs ----

Draw Folder(bool open, bool selected) {
    // The closure captures by value because it is run after this function has returned. The other
    // motifs with parameters do the same; capturing by reference would leave dangling arguments.
    return [=](QPainter& p) {
        const QColor body = selected ? QColor(240, 180, 30) : QColor(235, 200, 100);
        Pen(p, QColor(150, 105, 20));
        p.setBrush(body.darker(110));
        // The back of the folder with its tab. Outline coordinates mostly end in .5 because a
        // stroke one pixel wide is centred on its path: at x = 1.5 it covers exactly 1 to 2 and
        // stays sharp, while at x = 1 antialiasing would smear it over two columns.
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
        p.setBrush(body);
        // The front is drawn over the back: slanted to the right when open, so that the back shows
        // above and beside it, or a straight flap when closed.
        if (open)
            p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
        else
            p.drawRect(QRectF(1.5, 6.5, 13, 7));
        // The selected folder differs by a blue dot in its upper right corner as well as by the
        // stronger yellow, so the two states don't depend on the shade alone.
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 110, 210));
            p.drawEllipse(QRectF(10, 0.5, 5, 5));
        }
    };
}

// The mark colour is used for the text lines and, when selected, also for a small block at the
// head of the sheet. Pages of different kinds therefore differ by the mark, while the sheet itself
// changes just its tint with the selection.
Draw Page(const QColor& mark, bool selected) {
    return [=](QPainter& p) {
        Pen(p, QColor(90, 90, 110));
        p.setBrush(selected ? QColor(255, 255, 230) : Qt::white);
        p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {3.5, 14.5}}));
        Pen(p, mark);
        for (qreal y : {6.5, 8.5, 10.5, 12.5})
            p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
        if (selected) {
            p.setBrush(mark);
            p.drawRect(QRectF(5.5, 3, 3, 2));
        }
    };
}

// Three visible faces sharing the corner (8, 7.5). The top takes the plain colour, the left face
// is darkened by 1.2 and the right one by 1.45, which gives the impression of light from above.
// The outline set by Paint serves all three.
Draw Cube(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        p.drawPolygon(QPolygonF({{2.5, 5}, {8, 2.5}, {13.5, 5}, {8, 7.5}}));
        p.setBrush(color.darker(120));
        p.drawPolygon(QPolygonF({{2.5, 5}, {8, 7.5}, {8, 14}, {2.5, 11.5}}));
        p.setBrush(color.darker(145));
        p.drawPolygon(QPolygonF({{8, 7.5}, {13.5, 5}, {13.5, 11.5}, {8, 14}}));
    };
}

Draw Shape(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        // The circle comes first because the triangle overlaps its upper part; the lighter fill
        // then keeps the two apart.
        p.drawEllipse(QRectF(1.5, 6.5, 8, 8));
        p.setBrush(color.lighter(130));
        p.drawPolygon(QPolygonF({{9.5, 1.5}, {14.5, 10.5}, {4.5, 10.5}}));
    };
}

Draw Gear(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        QPolygonF teeth;
        // Sixteen points, 22.5 degrees apart, alternate between radius 7 (even) and 5 (odd), which
        // makes eight teeth. For i = 0 the point is (15, 8); for i = 1 it is about (12.6, 9.9).
        // The outline reaches at most 7 from the centre (8, 8), so it stays inside the picture.
        for (int i = 0; i < 16; ++i) {
            const qreal angle = i * M_PI / 8;
            const qreal r = (i % 2) ? 5.0 : 7.0;
            teeth << QPointF(8 + r * std::cos(angle), 8 + r * std::sin(angle));
        }
        p.drawPolygon(teeth);
        // The hole is a white disc painted over the wheel, not an opening: the background of a row
        // doesn't show through it.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    };
}

Draw Beam(const QColor& color) { // an I-profile
    return [=](QPainter& p) {
        Paint(p, color, 170);
        // The twelve corners run clockwise from the top left. Both flanges are 2.5 high and the
        // web is 3 wide (6.5 to 9.5), so the profile is symmetric about x = 8 and y = 8.
        p.drawPolygon(QPolygonF({{2.5, 2.5},
                                 {13.5, 2.5},
                                 {13.5, 5},
                                 {9.5, 5},
                                 {9.5, 11},
                                 {13.5, 11},
                                 {13.5, 13.5},
                                 {2.5, 13.5},
                                 {2.5, 11},
                                 {6.5, 11},
                                 {6.5, 5},
                                 {2.5, 5}}));
    };
}

Draw Instance() { // a bar with the ticks of its size
    return [](QPainter& p) {
        Pen(p, QColor(60, 70, 90));
        p.setBrush(QColor(150, 170, 200));
        p.drawRect(QRectF(1.5, 5.5, 13, 5));
        for (qreal x : {4.5, 7.5, 10.5})
            p.drawLine(QPointF(x, 5.5), QPointF(x, 8));
        // The red line below the bar runs its full length, from 1.5 to 14.5.
        Pen(p, QColor(200, 60, 40));
        p.drawLine(QPointF(1.5, 13.5), QPointF(14.5, 13.5));
    };
}

Draw Letters(const QString& text, const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, color.darker(150));
        p.setBrush(color.lighter(170));
        p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 2, 2);
        QFont font = p.font();
        // Two characters need the smaller size to fit the frame: "1C" is set at 8 pixels, a single
        // "P" at 11. The size is in pixels rather than points, so the screen's resolution setting
        // doesn't change how the text fits.
        font.setPixelSize(text.size() > 1 ? 8 : 11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(color.darker(160));
        p.drawText(QRectF(0, 1, 16, 14), Qt::AlignCenter, text);
    };
}

// An eye: the reading mode; grey and struck through, an object hidden from the user.
Draw Eye(bool hidden) {
    return [hidden](QPainter& p) {
        Pen(p, hidden ? QColor(120, 120, 120) : QColor(40, 60, 100));
        p.setBrush(hidden ? QColor(225, 225, 225) : QColor(Qt::white));
        QPainterPath eye;
        eye.moveTo(1, 8);
        // Two curves meet at the corners (1, 8) and (15, 8). A quadratic curve goes only halfway
        // toward its control point, so with controls at y = 1 and y = 15 the lids reach y = 4.5
        // and y = 11.5.
        eye.quadTo(8, 1, 15, 8);
        eye.quadTo(8, 15, 1, 8);
        p.drawPath(eye);
        p.setBrush(hidden ? QColor(120, 120, 120) : QColor(40, 110, 200));
        p.drawEllipse(hidden ? QRectF(6, 6, 4, 4) : QRectF(5.5, 5.5, 5, 5));
        if (hidden) {
            Pen(p, QColor(200, 40, 40), 1.5);
            p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        }
    };
}

// Selection changes the two upper layers, since the top one is derived from the same green; the
// grey base is the same in both states.
Draw Coating(bool selected) { // layers over a base
    return [=](QPainter& p) {
        const QColor top = selected ? QColor(40, 160, 90) : QColor(110, 190, 140);
        Pen(p, QColor(50, 80, 60));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(1.5, 9.5, 13, 4));
        p.setBrush(top);
        p.drawRect(QRectF(1.5, 6.5, 13, 3));
        p.setBrush(top.lighter(130));
        p.drawRect(QRectF(1.5, 3.5, 13, 3));
    };
}

Draw Person(const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, color.darker(170));
        p.setBrush(color.lighter(140));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.setBrush(color);
        // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // 0 to 180 * 16 is the upper half. The ellipse box reaches down to 20.5, outside the
        // picture, but the half that is drawn ends at its middle, y = 14.5, and forms the
        // shoulders.
        p.drawPie(QRectF(2.5, 8.5, 11, 12), 0, 180 * 16);
    };
}

Draw Book(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 3.5, 7, 3));
        // The spine line is drawn last so that the white label doesn't cover it.
        Pen(p, color.darker(170));
        p.drawLine(QPointF(4.5, 1.5), QPointF(4.5, 14.5));
    };
}

Draw Tag(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        p.drawPolygon(QPolygonF({{1.5, 1.5}, {8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}}));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 3.5, 3, 3));
    };
}

Draw Padlock(const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, QColor(90, 90, 90), 1.5);
        p.setBrush(Qt::NoBrush);
        // The upper half of an ellipse whose box runs from y = 1.5 to 10.5. It ends at the middle,
        // y = 6, where the two straight legs take over and lead down to the body at 7.5.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
        Paint(p, color, 170);
        p.drawRect(QRectF(2.5, 7.5, 11, 7));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(7, 9.5, 2, 2));
    };
}

Draw Bolt(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        p.drawPolygon(QPolygonF({{9.5, 0.5}, {3.5, 9}, {7.5, 9}, {6, 15.5}, {12.5, 6.5}, {8.5, 6.5}}));
    };
}

Draw Monitor(const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, QColor(60, 60, 60));
        p.setBrush(color);
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.setBrush(QColor(90, 90, 90));
        p.drawRect(QRectF(5.5, 12.5, 5, 2));
    };
}

// With boxed set, the same tick is drawn over a white square, as in a ticked check box.
Draw Check(const QColor& color, bool boxed = false) {
    return [=](QPainter& p) {
        if (boxed) {
            Pen(p, QColor(90, 90, 90));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
        }
        Pen(p, color, 2.2);
        p.drawPolyline(QPolygonF({{3.5, 8}, {6.5, 11.5}, {12.5, 4}}));
    };
}

Draw Forbidden(const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, color, 2);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        // The bar is drawn after the disc, whose white fill would otherwise cover it.
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
    };
}

Draw Inherited() { // an arrow coming down from above
    return [](QPainter& p) {
        Pen(p, QColor(40, 90, 170), 1.6);
        p.drawPolyline(QPolygonF({{3.5, 2}, {3.5, 10.5}, {12, 10.5}}));
        p.setBrush(QColor(40, 90, 170));
        p.drawPolygon(QPolygonF({{10.5, 7.5}, {14, 10.5}, {10.5, 13.5}}));
    };
}

Draw Clipboard(bool full) {
    return [=](QPainter& p) {
        Pen(p, QColor(100, 70, 30));
        p.setBrush(QColor(200, 150, 80));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 4.5, 7, 9));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(5.5, 1, 5, 3));
        // The full and the empty clipboard differ by these three text lines alone.
        if (full) {
            Pen(p, QColor(40, 90, 170));
            for (qreal y : {7.0, 9.0, 11.0})
                p.drawLine(QPointF(6, y), QPointF(10, y));
        }
    };
}

Draw Funnel(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 170);
        p.drawPolygon(QPolygonF({{1.5, 2.5}, {14.5, 2.5}, {9.5, 8.5}, {9.5, 14}, {6.5, 12.5}, {6.5, 8.5}}));
    };
}

Draw Warning() {
    return [](QPainter& p) {
        Pen(p, QColor(150, 100, 0));
        p.setBrush(QColor(250, 205, 40));
        p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
        Pen(p, Qt::black, 1.6);
        p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
        // A point is drawn as a dot as wide as the pen, and the round cap set by Pen makes it
        // round: the lower part of the exclamation mark.
        p.drawPoint(QPointF(8, 12.5));
    };
}

Draw Network() {
    return [](QPainter& p) {
        Pen(p, QColor(60, 60, 60));
        // The connections go first, so that the three boxes cover their ends.
        p.drawLine(QPointF(8, 5), QPointF(3, 11));
        p.drawLine(QPointF(8, 5), QPointF(13, 11));
        p.setBrush(QColor(60, 150, 220));
        p.drawRect(QRectF(5.5, 1.5, 5, 4));
        p.drawRect(QRectF(0.5, 10.5, 5, 4));
        p.drawRect(QRectF(10.5, 10.5, 5, 4));
    };
}

Draw Pencil() { // editing
    return [](QPainter& p) {
        Pen(p, QColor(110, 70, 20));
        p.setBrush(QColor(245, 190, 60));
        p.drawPolygon(QPolygonF({{11, 1.5}, {14.5, 5}, {5, 14.5}, {1.5, 14.5}, {1.5, 11}}));
        p.setBrush(QColor(230, 110, 110));
        p.drawPolygon(QPolygonF({{11, 1.5}, {14.5, 5}, {13, 6.5}, {9.5, 3}}));
    };
}

Draw Circle(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 160);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    };
}

Draw Triangle(const QColor& color) {
    return [=](QPainter& p) {
        Paint(p, color, 160);
        p.drawPolygon(QPolygonF({{8, 2}, {14, 13.5}, {2, 13.5}}));
    };
}

Draw Arrow(int kind) { // 0 first, 1 previous, 2 next, 3 last
    return [kind](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 170));
        // Kinds 0 and 1 point left, the others right. The end bar is added only for 0 (x from 3 to
        // 5) and 3 (x from 11 to 13), on the side the head points to.
        const bool left = kind < 2;
        QPolygonF head =
            left ? QPolygonF({{12, 3}, {5, 8}, {12, 13}}) : QPolygonF({{4, 3}, {11, 8}, {4, 13}});
        p.drawPolygon(head);
        if (kind == 0)
            p.drawRect(QRectF(3, 3, 2, 10));
        if (kind == 3)
            p.drawRect(QRectF(11, 3, 2, 10));
    };
}

Draw Magnifier() {
    return [](QPainter& p) {
        Pen(p, QColor(50, 50, 60), 1.6);
        p.setBrush(QColor(210, 230, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        Pen(p, QColor(50, 50, 60), 2.5);
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    };
}

Draw Sign(const QColor& color, const QString& text) {
    return [=](QPainter& p) {
        Paint(p, color, 150);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // Centred in the whole picture, not in the circle's box; both have their centre at (8, 8),
        // so the character sits in the middle of the disc.
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    };
}

// ---- command motifs without a place in the lists ----

Draw Sheet() {
    return [](QPainter& p) {
        Pen(p, QColor(90, 90, 110));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{2.5, 1.5}, {8, 1.5}, {11.5, 5}, {11.5, 14.5}, {2.5, 14.5}}));
    };
}

// A green plus in the lower right corner, over a sheet: something new.
Draw NewItem() {
    return [](QPainter& p) {
        // Builds the sheet's drawing and runs it at once on the same painter. The sheet's pen and
        // brush remain set afterwards, which is why both are replaced before the plus is drawn.
        Sheet()(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 50));
        // The two bars of the plus cross at about (12.3, 11.5). The horizontal one reaches x =
        // 16.7 and is cut at the picture's edge.
        p.drawRect(QRectF(11, 7, 2.6, 9));
        p.drawRect(QRectF(7.7, 10.2, 9, 2.6));
    };
}

Draw Cross(const QColor& color) {
    return [=](QPainter& p) {
        Pen(p, color, 2.4);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    };
}

// A tree whose branches are folded into its root: the minus box.
Draw Collapse() {
    return [](QPainter& p) {
        Pen(p, QColor(120, 120, 120));
        // The grey line is the branch leading down from the box. It starts at y = 10, just below
        // the box, which ends at 9.5.
        p.drawLine(QPointF(5, 10), QPointF(5, 14.5));
        p.drawLine(QPointF(5, 14.5), QPointF(14, 14.5));
        Pen(p, QColor(60, 60, 70));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 8));
        Pen(p, QColor(30, 90, 170), 1.6);
        p.drawLine(QPointF(3.5, 5.5), QPointF(7.5, 5.5));
    };
}

Draw Copy() { // two sheets, one over the other
    return [](QPainter& p) {
        Pen(p, QColor(90, 90, 110));
        p.setBrush(QColor(225, 230, 240));
        // The rear sheet is tinted and drawn first; the white one then covers its lower right
        // part.
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
    };
}

// A sheet with an arrow leaving it (out) or coming into it.
Draw Transfer(bool out) {
    return [out](QPainter& p) {
        Sheet()(p);
        const QColor arrow(30, 90, 170);
        Pen(p, arrow, 2);
        // The shaft stops at the base of the head. Going out, it runs from 6 to 12 and the tip is
        // at x = 16, beyond the sheet's right edge; coming in, it runs from 15 back to 9 and the
        // tip is at x = 5, over the sheet.
        p.drawLine(QPointF(out ? 6 : 9, 9.5), QPointF(out ? 12 : 15, 9.5));
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(out ? QPolygonF({{12, 6}, {16, 9.5}, {12, 13}})
                          : QPolygonF({{9, 6}, {5, 9.5}, {9, 13}}));
    };
}

Draw Vertical(bool up) { // one position up or down
    return [up](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 170));
        // The two directions mirror each other about y = 8: the tip at 2 becomes 14 and the base
        // at 9 becomes 7.
        p.drawPolygon(up ? QPolygonF({{8, 2}, {14, 9}, {2, 9}}) : QPolygonF({{8, 14}, {14, 7}, {2, 7}}));
        p.drawRect(up ? QRectF(5.5, 9, 5, 5) : QRectF(5.5, 2, 5, 5));
    };
}

Draw Table() { // a grid with its head
    return [](QPainter& p) {
        Pen(p, QColor(70, 90, 120));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 160, 210));
        // The head is filled without an outline, just inside the frame, and the grid lines are
        // drawn afterwards so that they run over it.
        p.drawRect(QRectF(2, 3, 12, 3));
        Pen(p, QColor(70, 90, 120));
        for (qreal y : {6.5, 10.0})
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        for (qreal x : {6.0, 10.5})
            p.drawLine(QPointF(x, 2.5), QPointF(x, 13.5));
    };
}

// Turns a sparse numbering into a full list. The map is sorted, so its last key is the highest
// index, and the list gets one entry more than that: with 115 as the highest, 116 images. The map
// must not be empty, as the last element is read without a test, and its keys must not be
// negative.
std::vector<QImage> Pictures(const std::map<int, Draw>& drawings) {
    std::vector<QImage> images(size_t(drawings.rbegin()->first + 1), Blank());
    for (const auto& [index, draw] : drawings)
        images[size_t(index)] = Picture(draw);
    return images;
}

// Base colours of the motifs, shaded with lighter and darker where they are used. The material and
// assortment colours serve both the tree list and the legacy tree list, so a change here shows in
// both.
const QColor kMaterial(120, 140, 200);
const QColor kShape(200, 120, 170);
const QColor kProcessing(150, 150, 160);
const QColor kSortament(90, 160, 200);
const QColor kDocument(60, 110, 190);
const QColor kField(110, 160, 90);

// The key is the index that tree nodes ask for, so an entry may be redrawn but not renumbered
// without changing the code that chooses the pictures. Folders show the pattern: 0 closed, 1
// closed and selected, 2 open, 3 open and selected. The hidden object's eye is at 20 and the lock
// at 36. If a key is entered twice, the map keeps the first entry and drops the other silently.
std::vector<QImage> TreePictures() {
    return Pictures({
        {0, Folder(false, false)},
        {1, Folder(false, true)},
        {2, Folder(true, false)},
        {3, Folder(true, true)},
        {4, Instance()},
        {5, Page(kDocument.lighter(140), false)},
        {6, Page(kDocument, true)},
        {7, Shape(kShape.lighter(120))},
        {8, Shape(kShape)},
        {9, Gear(kProcessing.lighter(115))},
        {10, Gear(kProcessing.darker(115))},
        {11, Cube(kMaterial.lighter(125))},
        {12, Cube(kMaterial)},
        {13, Beam(kSortament.lighter(130))},
        {14, Beam(kSortament)},
        {17, Letters(QStringLiteral("P"), kField)},
        {20, Eye(true)},
        {22, Coating(true)},
        {23, Coating(false)},
        {24, Letters(QStringLiteral("1C"), QColor(220, 60, 60))},
        {26, Letters(QStringLiteral("#"), kField)},
        {29, Person(QColor(60, 130, 90))},
        {30, Person(QColor(110, 170, 130))},
        {31, Letters(QStringLiteral("D"), kField)},
        {34, Book(QColor(70, 110, 170))},
        {35, Tag(QColor(230, 150, 50))},
        {36, Padlock(QColor(220, 170, 40))},
        {37, Bolt(QColor(240, 190, 30))},
        {38, Monitor(QColor(120, 180, 230))},
        {72, Letters(QStringLiteral("A"), kField)},
        {73, Letters(QStringLiteral("M"), kField)},
        {85, Letters(QStringLiteral("N"), kField)},
        {94, Letters(QStringLiteral("T"), QColor(140, 140, 140))},
        {95, Letters(QStringLiteral("Ω"), QColor(140, 110, 180))},
        {115, Letters(QStringLiteral("±"), kField)},
    });
}

// Pictures of the command list, under numbers of their own: 20 is the inherited arrow here but the
// struck-out eye in the tree list. SetSharedCommandPictures relies on 20, 34 and 78.
std::vector<QImage> CommandPictures() {
    return Pictures({
        {6, Funnel(QColor(90, 150, 220))},
        {13, Check(QColor(30, 150, 50))},
        {20, Inherited()},
        {34, Clipboard(true)},
        {47, Warning()},
        {53, Network()},
        {72, Check(QColor(30, 150, 50), true)},
        {77, Eye(false)},
        {78, Pencil()},
        {107, Forbidden(QColor(200, 40, 40))},
        {115, Page(kField, true)},
        {124, Clipboard(false)},
        {133, Padlock(QColor(170, 170, 170))},
    });
}

// A separate numbering for the legacy tree. The folders agree with the tree list at 0 to 3, but
// from 4 on the same number means another picture, so an index must be used with the list it was
// chosen for.
std::vector<QImage> LegacyTreePictures() {
    const QColor proto(230, 150, 50);
    return Pictures({
        {0, Folder(false, false)},
        {1, Folder(false, true)},
        {2, Folder(true, false)},
        {3, Folder(true, true)},
        {4, Cube(proto.lighter(120))},
        {5, Cube(proto)},
        {6, Cube(kMaterial)},
        {7, Beam(proto.lighter(120))},
        {8, Beam(proto)},
        {9, Beam(kSortament.lighter(130))},
        {10, Beam(kSortament)},
        {11, Cube(kMaterial.lighter(125))},
        {12, Page(QColor(150, 150, 150), false)},
    });
}

} // namespace

// The lists are created with this object as their parent, so Qt deletes them together with it and
// they need no deletion in the destructor.
TdmCommonUtils::TdmCommonUtils(QObject* parent)
    : QObject(parent), ImageList(new TImageList(this)), ImageListTreeView(new TImageList(this)),
      kxImageListTransformer(new TkxImageListTransformer(this)), ImageListLegacyTree(new TImageList(this)),
      ImageListStatus(new TImageList(this)), ImageListSearch(new TImageList(this)),
      ImageListIcons(new TImageList(this)) {
    ImageList->Assign(CommandPictures());
    ImageListTreeView->Assign(TreePictures());
    kxImageListTransformer->SetImageList(ImageList);
    kxImageListTransformer->SetTransformMode(tmGrayScale);
    ImageListLegacyTree->Assign(LegacyTreePictures());
    // The position is the status number: 0 green circle, 1 yellow triangle, 2 red circle. The
    // callback registered below passes the status on as the index unchanged.
    ImageListStatus->Assign({Picture(Circle(QColor(40, 170, 60))), Picture(Triangle(QColor(240, 190, 30))),
                             Picture(Circle(QColor(210, 40, 40)))});
    // Positions 0 to 3 match the kinds of Arrow: first, previous, next, last. The magnifier at 4
    // is the one SetSharedCommandPictures uses.
    ImageListSearch->Assign(
        {Picture(Arrow(0)), Picture(Arrow(1)), Picture(Arrow(2)), Picture(Arrow(3)), Picture(Magnifier())});
    ImageListIcons->Assign({Picture(Book(QColor(70, 110, 170))), Picture(Sign(QColor(40, 110, 200), "i")),
                            Picture(Warning()), Picture(Sign(QColor(200, 40, 40), "×")),
                            Picture(Sign(QColor(40, 110, 200), "?"))});
    // Only the first module becomes the shared one. Another module created while it exists gets
    // full lists of its own but changes neither the shared pointer nor the status pictures.
    if (!instance()) {
        instance() = this;
        // The callback looks the module up at each call instead of capturing this, so it holds no
        // pointer to a deleted object and answers with a null image when there is none.
        SetSortamentExStatusPictures([](int status) {
            TdmCommonUtils* dm = dmCommonUtils();
            return dm ? dm->ImageListStatus->Image(status) : QImage();
        });
    }
}

TdmCommonUtils::~TdmCommonUtils() {
    // A module that isn't the shared one leaves the registration alone. When the shared one goes,
    // the status callback is replaced by an empty function, and no other existing module takes its
    // place.
    if (instance() == this) {
        instance() = nullptr;
        SetSortamentExStatusPictures({});
    }
}

// Gives an edit the button colour as its background. This is appearance alone: the widget's own
// read-only state isn't touched. The colour is read from the palette's current group and set for
// all groups, so the edit looks the same when active, inactive or disabled.
void TdmCommonUtils::StyleControllerReadOnly(QWidget* edit) {
    if (!edit)
        return;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
}

// Opens Picture to code outside this file, with the same transparent 16 x 16 image and
// antialiasing. The function given must not be empty: calling an empty std::function throws.
QImage DrawPicture(const std::function<void(QPainter&)>& draw) {
    return Picture(draw);
}

QImage FolderPicture(bool open, bool selected) {
    return Picture(Folder(open, selected));
}

namespace {

// Maps a command to its motif, with several reusing those of the lists. The colours are repeated
// here rather than read from the lists, so a recoloured list picture needs the same change here to
// keep commands alike.
Draw CommandDrawing(TCommandPicture kind) {
    switch (kind) {
    case TCommandPicture::Select:
        return Check(QColor(30, 150, 50));
    case TCommandPicture::New:
        return NewItem();
    case TCommandPicture::Change:
        return Pencil();
    case TCommandPicture::Remove:
        return Cross(QColor(200, 40, 40));
    case TCommandPicture::Information:
        return Sign(QColor(40, 110, 200), QStringLiteral("i"));
    case TCommandPicture::Collapse:
        return Collapse();
    case TCommandPicture::Copy:
        return Copy();
    case TCommandPicture::Export:
        return Transfer(true);
    case TCommandPicture::Import:
        return Transfer(false);
    case TCommandPicture::Up:
        return Vertical(true);
    case TCommandPicture::Down:
        return Vertical(false);
    case TCommandPicture::Table:
        return Table();
    case TCommandPicture::Filter:
        return Funnel(QColor(90, 150, 220));
    case TCommandPicture::Instances:
        return Instance();
    case TCommandPicture::Find:
        return Magnifier();
    case TCommandPicture::Paste:
        return Clipboard(true);
    case TCommandPicture::ClearClipboard:
        return Clipboard(false);
    }
    // Reached for a value without a case above; it draws nothing, so the command gets a
    // transparent icon of the usual size.
    return [](QPainter&) {};
}

} // namespace

// Draws a new icon at each call without needing the shared module. It goes through QPixmap, which
// requires the GUI application object to exist.
QIcon CommandPicture(TCommandPicture kind) {
    return QIcon(QPixmap::fromImage(Picture(CommandDrawing(kind))));
}

// The icon size equals the size of the drawn pictures, so they aren't scaled up to the style's own
// default. The bar must not be null.
void ShowCommandsAsPictures(QToolBar* bar) {
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(16, 16));
}

// Gives the actions of a window their icons by object name, so a form gets them just by naming its
// actions as in the two tables. Without the shared module nothing is set, not even the icons of
// the second table, which don't use its lists.
void SetSharedCommandPictures(QWidget* window) {
    TdmCommonUtils* dm = dmCommonUtils();
    if (!dm || !window)
        return;
    // Each row names the list through a pointer to member, which is resolved against the module in
    // the loop below. The index counts in that list: "ActionUpdate" takes 78 of the command list,
    // the pencil.
    const struct {
        const char* name;
        TImageList* TdmCommonUtils::*list;
        int index;
    } pictures[] = {
        {"ActionSearch", &TdmCommonUtils::ImageListSearch, 4},
        {"ActionLocate", &TdmCommonUtils::ImageListSearch, 4},
        {"ActionInform", &TdmCommonUtils::ImageListIcons, 1},
        {"ActionUpdate", &TdmCommonUtils::ImageList, 78},
        {"ActionPaste", &TdmCommonUtils::ImageList, 34},
        {"ActionClipBoard", &TdmCommonUtils::ImageList, 34},
        {"ActionViewInherited", &TdmCommonUtils::ImageList, 20},
        {"ActionNewFolder", &TdmCommonUtils::ImageListTreeView, 0},
    };
    // Actions whose icons are drawn directly by CommandPicture. No name stands in both tables; if
    // one did, this table would win, as it is applied second.
    const std::pair<const char*, TCommandPicture> drawn[] = {
        {"ActionSelect", TCommandPicture::Select},  {"ActionRename", TCommandPicture::Change},
        {"ActionExclude", TCommandPicture::Remove}, {"ActionCollapse", TCommandPicture::Collapse},
        {"ActionCopy", TCommandPicture::Copy},      {"ActionExport", TCommandPicture::Export},
        {"ActionImport", TCommandPicture::Import},
    };
    // The search is recursive, so actions owned by nested widgets are found too. Names are
    // compared exactly, including case, and an action whose name is in neither table keeps the
    // icon it has.
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const auto& p : pictures)
            if (action->objectName() == QLatin1String(p.name))
                action->setIcon((dm->*p.list)->Icon(p.index));
        for (const auto& [name, kind] : drawn)
            if (action->objectName() == QLatin1String(name))
                action->setIcon(CommandPicture(kind));
    }
}

// Null before the first module is constructed and after the shared one is destroyed, so callers
// have to test the result.
TdmCommonUtils* dmCommonUtils() {
    return instance();
}

// Only registers how to make the module; nothing is constructed here. The factory returns a module
// without a Qt parent, owned by the unique_ptr, and its constructor makes it the shared one if
// there is none yet.
void InstallCommonUtilsDataModule() {
    TqorApplication::SetCommonUtilsFactory([] { return std::make_unique<TdmCommonUtils>(); });
}
