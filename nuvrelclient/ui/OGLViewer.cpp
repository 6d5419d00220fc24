/*
 * Reads a VRML-like model text into point, normal and index arrays, then turns those arrays and
 * the current view into a TOGLScene for the drawing widget. Loading runs Clear, ReadLines,
 * LogBadIndexes and Fit in that order and leaves the redraw to the caller. The view state (t_m,
 * SX, SY, Scale, Aspect) is kept apart from the model, so a load does not reset it. Rotate, Move
 * and Zoom change that state and then call DrawScene, which builds the whole scene anew. A drag
 * has to start with BeginRotate, because Rotate measures from the position and rotation stored
 * there.
 */
#include "nuvrelclient/ui/OGLViewer.h"

#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/ui/OGLViewerSurface.h"

#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

const QVector3D TOGLViewer::EdgeColour{1, 0.6784314f, 0.35686275f};
const QVector3D TOGLViewer::LaterEdgeColour{0.33333334f, 0.6784314f, 0.11895425f};

namespace {

// Closed curves: first and last point nearer than this.
constexpr float ClosedCurveGap = 0.0001f;

QVector3D toQt(const TSingleVector& v) {
    return {v.x, v.y, v.z};
}

QString tooLarge(qint64 size) {
    return QStringLiteral("Модель слишком велика: %1 байт, допустимо не более %2.")
        .arg(size)
        .arg(TOGLViewer::MaxModelBytes);
}

// Numbers of the model always read with "." as decimal separator, whatever the locale.
float readFloat(const QString& text) {
    double v = 0;
    // Text that does not read raises instead of passing as 0, which would put a vertex at the
    // origin unnoticed.
    if (!TryTextToFloat(text, v, QLocale::c()))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return float(v);
}

// "x y z" with an optional "," after z.
TSingleVector readPoint(const QString& line) {
    QString text = line;
    // "1.5 0 -2," loses its comma and splits into 1.5, 0 and -2. Runs of spaces count as one
    // separator, and the error text quotes the line as it was read.
    if (text.endsWith(','))
        text.chop(1);
    const QStringList numbers = text.split(' ', Qt::SkipEmptyParts);
    if (numbers.size() != 3)
        throw EConvertError(QStringLiteral("'%1' is not a valid point").arg(line));
    return MakeVector(readFloat(numbers[0]), readFloat(numbers[1]), readFloat(numbers[2]));
}

// A read index plus the base of its set; a negative read index, or a sum beyond 32 bits, gives -1,
// which no array holds (a negative one must not fall into the set before).
qint32 based(qint32 index, int base) {
    // Summed in 64 bits so that the overflow can be seen. Index 2 on a base of 8 gives 10; index
    // -1 would give 7, the last point of the set before.
    const qint64 sum = qint64(index) + base;
    return index < 0 || sum > std::numeric_limits<qint32>::max() ? -1 : qint32(sum);
}

} // namespace

QVector3D TOGLScene::AmbientTerm() const {
    return (LightModelAmbient.toVector3D() + LightAmbient.toVector3D()) * FaceColour;
}

QVector3D TOGLScene::DiffuseTerm() const {
    return LightDiffuse.toVector3D() * FaceColour;
}

QVector3D TOGLScene::SpecularTerm() const {
    return LightSpecular.toVector3D() * MaterialSpecular.toVector3D();
}

QVector3D TOGLScene::HalfVector() const {
    return (LightDirection.normalized() + QVector3D(0, 0, 1)).normalized();
}

QVector3D TOGLScene::LitColour(const QVector3D& eyeNormal) const {
    QVector3D c = AmbientTerm();
    // With the default light and face colour, a normal at 60 degrees to the light has d = 0.5. The
    // highlight is then practically 0 and red is 0.12 + 0.5 * 0.6 = 0.42. A normal facing the
    // light sums to about 1.49 in red, which the clamp brings to 1. A normal turned away keeps the
    // ambient term alone.
    const float d = QVector3D::dotProduct(eyeNormal, LightDirection);
    if (d > 0)
        c += d * DiffuseTerm() +
             std::pow(std::max(QVector3D::dotProduct(eyeNormal, HalfVector()), 0.0f), MaterialShininess) *
                 SpecularTerm();
    return {std::clamp(c.x(), 0.0f, 1.0f), std::clamp(c.y(), 0.0f, 1.0f), std::clamp(c.z(), 0.0f, 1.0f)};
}

TOGLViewer::TOGLViewer() : t_m(IdentityMatrix()), r_m(IdentityMatrix()) {}

TOGLViewer::~TOGLViewer() {
    // The parent window may already have deleted the widget. The QPointer is null in that case and
    // the delete does nothing.
    delete RC.data();
}

bool TOGLViewer::Init(QWidget* window, int Width, int Height) {
    if (!window)
        return false;
    // A second Init replaces the earlier widget. The rotation starts afresh below, while pan and
    // scale keep their values.
    delete RC.data();
    RC = new TOGLViewerSurface(window);
    RC->setGeometry(0, 0, Width, Height);
    // A child added to a window that is already visible stays hidden until it is shown.
    RC->show();
    t_m = IdentityMatrix();
    Resize(Width, Height);
    return true;
}

QWidget* TOGLViewer::Surface() const {
    return RC.data();
}

void TOGLViewer::Resize(int Width, int Height) {
    W = Width;
    H = Height;
    // A page not laid out yet has no height; the aspect then stays square instead of infinite.
    Aspect = H > 0 ? float(W) / float(H) : 1;
    if (RC)
        RC->resize(W, H);
}

QMatrix4x4 TOGLViewer::ProjectionMatrix() const {
    // The shorter side of the window spans -1 to 1 and the longer one is widened by the aspect, so
    // the model is not stretched. A 400 x 200 window has aspect 2 and shows x from -2 to 2 and y
    // from -1 to 1.
    QMatrix4x4 m;
    if (Aspect >= 1)
        m.ortho(-Aspect, Aspect, -1, 1, 1, 100);
    else
        m.ortho(-1, 1, -1 / Aspect, 1 / Aspect, 1, 100);
    return m;
}

void TOGLViewer::DrawScene() {
    if (RC)
        RC->SetScene(BuildScene());
}

TOGLScene TOGLViewer::BuildScene() const {
    TOGLScene s;
    s.Projection = ProjectionMatrix();
    // QMatrix4x4 multiplies on the right, so a vertex is rotated first, then panned and moved back
    // by 20, then scaled. Pan is therefore in unscaled units, which is why Move divides by Scale.
    // At scale 1 a fitted model lies between depths 19.05 and 20.95, inside the 1 to 100 range of
    // the projection.
    s.ModelView.scale(Scale);
    s.ModelView.translate(SX, SY, -20);
    // t_m is stored in the GL's column order, while this QMatrix4x4 constructor and the vector
    // functions below take rows.
    const TMatrix4f rows = GLToRows(t_m);
    s.ModelView *= QMatrix4x4(rows.data());

    for (int i = 0; i < point_indexes.Count(); ++i) {
        const TTriangleIndexes& t = point_indexes[i];
        const qint32 index[3] = {t.a, t.b, t.c};
        // One bad index drops the whole triangle. This runs for each draw, so it stays silent;
        // LogBadIndexes has reported the count at load.
        if (!points.IsValidIndex(t.a) || !points.IsValidIndex(t.b) || !points.IsValidIndex(t.c))
            continue;
        TOGLScene::Triangle triangle;
        for (int k = 0; k < 3; ++k)
            triangle.Points[k] = toQt(points[index[k]]);
        // The triangle's own normal follows from the order of its corners and stands in for a
        // corner whose normal is absent or zero. Normals are looked up with the same index as the
        // points.
        const QVector3D own = QVector3D::normal(triangle.Points[1] - triangle.Points[0],
                                                triangle.Points[2] - triangle.Points[0]);
        for (int k = 0; k < 3; ++k) {
            const QVector3D n = normals.IsValidIndex(index[k]) ? toQt(normals[index[k]]) : QVector3D();
            triangle.Normals[k] = n.isNull() ? own : n.normalized();
        }
        s.Triangles.push_back(triangle);
    }

    if (line_points.Count() == 0)
        return s;
    const TMatrix4f inverse = InvertRotation(rows);
    QVector3D colour = EdgeColour;
    int closedCurves = 0;
    std::vector<TSingleVector> crossings;
    for (int i = 0; i < line_indexes.Count();) {
        std::vector<TSingleVector> curve;
        // Collects one curve up to the next -1. An index outside the array is left out, and its
        // neighbours are then joined directly.
        for (; i < line_indexes.Count() && line_indexes[i] != -1; ++i)
            if (line_points.IsValidIndex(line_indexes[i]))
                curve.push_back(line_points[line_indexes[i]]);
        ++i;
        // Open curves and those with fewer than three points are not drawn. The size test comes
        // first because front and back need a non-empty curve, and it keeps the division by size -
        // 1 below away from zero.
        if (curve.size() < 3 || VectorLength(VectorSub(curve.front(), curve.back())) >= ClosedCurveGap)
            continue;

        if (crossings.size() < 4) {
            // Where the curve passes the depth of its own centre: with the same points of the next curve,
            // the outline of the surface between them as it is seen now. The centre leaves out the last
            // point, which closes the curve on the first: counted twice, the first would pull the centre
            // towards it and the outline off the surface.
            TSingleVector mean = MakeVector(0, 0, 0);
            for (size_t k = 0; k + 1 < curve.size(); ++k)
                mean = VectorAdd(mean, curve[k]);
            const TSingleVector centroid =
                MatrixTimesVector(rows, VectorScale(mean, 1.0f / float(curve.size() - 1)));
            for (size_t k = 0; k + 1 < curve.size() && crossings.size() < 4; ++k) {
                const TSingleVector a = VectorSub(MatrixTimesVector(rows, curve[k]), centroid);
                const TSingleVector b = VectorSub(MatrixTimesVector(rows, curve[k + 1]), centroid);
                // Both ends lie on the same side of the centre's depth, so this segment does not
                // cross it. Past this test the two depths differ, and the division below cannot be
                // by zero.
                if ((a.z < 0) == (b.z < 0))
                    continue;
                // Linear interpolation to relative depth 0: with a.z = 1 and b.z = -3 the share is
                // 1 / 4, and 1 + (-4) / 4 = 0. Setting z afterwards removes the rounding rest, and
                // the inverse rotation brings the point back to model coordinates, which edges are
                // given in.
                TSingleVector q = VectorAdd(a, VectorScale(VectorSub(b, a), a.z / (a.z - b.z)));
                q.z = 0;
                crossings.push_back(MatrixTimesVector(inverse, VectorAdd(q, centroid)));
            }
        }
        // Two curves that cross twice each fill the four places: 0 and 1 from the first, 2 and 3
        // from the second. Pairing 0 with 2 and 1 with 3 draws lines from curve to curve, not
        // across one of them. Clearing the list lets the next pair of curves start again.
        if (crossings.size() == 4) {
            s.Edges.push_back(
                {TOGLScene::EdgeKind::Lines,
                 colour,
                 {toQt(crossings[0]), toQt(crossings[2]), toQt(crossings[1]), toQt(crossings[3])}});
            crossings.clear();
        }
        TOGLScene::Edge strip{TOGLScene::EdgeKind::LineStrip, colour, {}};
        for (const TSingleVector& p : curve)
            strip.Points.push_back(toQt(p));
        s.Edges.push_back(std::move(strip));
        // Changed after the fourth strip is stored, so the fifth closed curve is the first in the
        // later colour. Skipped curves do not count.
        if (++closedCurves == 4)
            colour = LaterEdgeColour;
    }
    return s;
}

void TOGLViewer::LoadVRMLFromFile(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EModelFileError(
            QStringLiteral("Не удалось открыть файл модели «%1»: %2").arg(FileName, f.errorString()));
    // One byte more than the cap is enough to tell a file at the limit from one above it, without
    // reading the rest. Both size checks come before LoadVRML clears the arrays, so a refused
    // model leaves the present one in place.
    const QByteArray text = f.read(MaxModelBytes + 1);
    if (text.size() > MaxModelBytes)
        throw EModelFileError(tooLarge(std::max(f.size(), qint64(text.size()))));
    LoadVRML(text);
}

void TOGLViewer::LoadVRMLFromVariant(const QVariant& Data) {
    const QByteArray text = Data.toByteArray();
    if (text.isEmpty())
        return;
    if (text.size() > MaxModelBytes)
        throw EModelFileError(tooLarge(text.size()));
    LoadVRML(text);
}

void TOGLViewer::LoadVRML(const QByteArray& text) {
    Clear();
    try {
        ReadLines(text);
    } catch (...) {
        // Logged on the failing path too, since the arrays keep what was read so far. Fit is
        // skipped there, and those points stay in the file's own units.
        LogBadIndexes();
        throw;
    }
    LogBadIndexes();
    Fit();
}

void TOGLViewer::ReadLines(const QByteArray& text) {
    enum class Mode { None, Faces, Lines } mode = Mode::None;
    enum class Block { None, FacePoints, Normals, FaceIndexes, LinePoints, LineIndexes } block = Block::None;
    // Each set of the text counts its indexes from 0, while all sets share one array. The bases
    // hold the array size at the start of the current set: after a first set of 8 points, the face
    // "0, 1, 2" is stored as 8, 9, 10.
    int pointBase = 0;
    int lineBase = 0;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = TrimControls(QString::fromUtf8(raw));
        if (block != Block::None) {
            // Inside a block only "]" ends it; any other non-empty line is read as data, so a
            // heading there would raise as a bad number.
            if (line == QLatin1String("]")) {
                block = Block::None;
                continue;
            }
            if (line.isEmpty())
                continue;
            switch (block) {
            case Block::FacePoints:
                points.Add(readPoint(line));
                break;
            case Block::Normals: {
                TSingleVector n = readPoint(line);
                n.t = 0;
                normals.Add(n);
                break;
            }
            case Block::FaceIndexes: {
                // Three numbers are used and further ones, such as a closing -1, are ignored.
                // value() gives an empty text for a missing number instead of reading past the
                // list.
                const QStringList numbers = line.split(',');
                point_indexes.Add({based(StrToInt(numbers.value(0).trimmed()), pointBase),
                                   based(StrToInt(numbers.value(1).trimmed()), pointBase),
                                   based(StrToInt(numbers.value(2).trimmed()), pointBase)});
                break;
            }
            case Block::LinePoints:
                line_points.Add(readPoint(line));
                break;
            case Block::LineIndexes: {
                const qint32 index = StrToInt(line.section(',', 0, 0).trimmed());
                // Negative values stay as read, because -1 ends a curve in BuildScene and must not
                // be moved by the base.
                line_indexes.Add(index < 0 ? index : based(index, lineBase));
                break;
            }
            case Block::None:
                break;
            }
            continue;
        }
        if (line == QLatin1String("geometry IndexedFaceSet {")) {
            mode = Mode::Faces;
        } else if (line == QLatin1String("geometry IndexedLineSet {")) {
            mode = Mode::Lines;
        } else if (line == QLatin1String("point [")) {
            if (mode == Mode::Faces) {
                pointBase = points.Count();
                block = Block::FacePoints;
            } else if (mode == Mode::Lines) {
                lineBase = line_points.Count();
                block = Block::LinePoints;
            }
        } else if (line == QLatin1String("vector [") && mode == Mode::Faces) {
            block = Block::Normals;
        } else if (line == QLatin1String("coordIndex [")) {
            if (mode == Mode::Faces) {
                block = Block::FaceIndexes;
            } else if (mode == Mode::Lines) {
                // Separates the sets even if the last curve of the one before had no closing -1;
                // otherwise it would run on into the first curve of this set. A doubled -1 gives
                // an empty curve, which BuildScene skips.
                if (line_indexes.Count() > 0)
                    line_indexes.Add(-1);
                block = Block::LineIndexes;
            }
        }
    }
}

void TOGLViewer::LogBadIndexes() const {
    int faces = 0;
    for (int i = 0; i < point_indexes.Count(); ++i) {
        const TTriangleIndexes& t = point_indexes[i];
        faces += !points.IsValidIndex(t.a) || !points.IsValidIndex(t.b) || !points.IsValidIndex(t.c);
    }
    int lines = 0;
    // A -1 is a separator and not a bad index.
    for (int i = 0; i < line_indexes.Count(); ++i)
        lines += line_indexes[i] != -1 && !line_points.IsValidIndex(line_indexes[i]);
    if (faces > 0 || lines > 0)
        LogWarningTo(QStringLiteral("Model indexes out of range skipped: %1 triangle(s), %2 line index(es)")
                         .arg(faces)
                         .arg(lines));
}

void TOGLViewer::Fit() {
    if (points.Count() == 0)
        return; // nothing to centre on (and no size to divide by)
    TSingleVector low = points[0], high = points[0];
    for (int i = 1; i < points.Count(); ++i) {
        // The braces fill the fields in the order t, z, y, x, not x, y, z.
        low = {1, std::min(low.z, points[i].z), std::min(low.y, points[i].y), std::min(low.x, points[i].x)};
        high = {1, std::max(high.z, points[i].z), std::max(high.y, points[i].y),
                std::max(high.x, points[i].x)};
    }
    // The middle of the bounding box, not the mean of the points, so densely meshed parts do not
    // pull the model aside. Line points take the same shift and factor, or the curves would leave
    // the faces.
    const TSingleVector centre = VectorScale(VectorAdd(low, high), 0.5f);
    float farthest = 0;
    for (int i = 0; i < points.Count(); ++i) {
        points[i] = VectorSub(points[i], centre);
        farthest = std::max(farthest, VectorLength(points[i]));
    }
    for (int i = 0; i < line_points.Count(); ++i)
        line_points[i] = VectorSub(line_points[i], centre);
    // All points coincide: the model is centred but has no size to scale by.
    if (farthest == 0)
        return;
    // The farthest point ends 0.95 from the origin, so no rotation carries a face out of the -1 to
    // 1 view at scale 1 without pan. Points at 0 and 10 on one axis are centred to -5 and 5, and
    // the factor 0.19 makes them -0.95 and 0.95.
    const float factor = 0.95f / farthest;
    for (int i = 0; i < points.Count(); ++i)
        points[i] = VectorScale(points[i], factor);
    for (int i = 0; i < line_points.Count(); ++i)
        line_points[i] = VectorScale(line_points[i], factor);
}

void TOGLViewer::Clear() {
    points.Clear();
    point_indexes.Clear();
    normals.Clear();
    line_points.Clear();
    line_indexes.Clear();
}

TSingleVector TOGLViewer::TrackballPoint(int X, int Y) const {
    // The window's Y grows downwards, the view's y upwards: measured so, the model follows the mouse
    // in both directions.
    const float x = W > 0 ? float(X) / float(W) * 2 - 1 : 0;
    const float y = H > 0 ? 1 - float(Y) / float(H) * 2 : 0;
    // Points within the unit circle are lifted onto a sphere, those outside are drawn in to its
    // rim. In a 200 x 200 window the centre gives (0, 0, 1) and the top right corner about (0.707,
    // 0.707, 0). Either way the length is 1, as the acos in Rotate needs.
    if (x * x + y * y > 1)
        return Normalize(MakeVector(x, y, 0));
    return MakeVector(x, y, std::sqrt(1 - x * x - y * y));
}

void TOGLViewer::BeginRotate(int X, int Y) {
    RX = X;
    RY = Y;
    r_m = t_m;
}

void TOGLViewer::Rotate(int X, int Y) {
    if (X == RX && Y == RY)
        return;
    const TSingleVector p1 = TrackballPoint(RX, RY);
    const TSingleVector p2 = TrackballPoint(X, Y);
    // Rounding can carry the product of two unit vectors just past 1, for which acos gives no
    // number.
    const float angle = std::acos(std::clamp(DotProduct(p1, p2), -1.0f, 1.0f));
    const TSingleVector axis = Normalize(CrossProduct(p1, p2));
    const TMatrix4f start = GLToRows(r_m);
    if (VectorLength(axis) == 0) {
        t_m = r_m; // both points on one line through the centre: no axis to turn about
    } else {
        // The axis comes from the mouse in view coordinates, but the new rotation is combined with
        // the start as one about a model axis. Working from r_m each time, not from the last t_m,
        // keeps rounding errors from adding up over a drag.
        const TSingleVector modelAxis = MatrixTimesVector(InvertRotation(start), axis);
        t_m = RowsToGL(MultiplyRotations(
            start, GLToRows(RotationAboutAxis(modelAxis.x, modelAxis.y, modelAxis.z, angle))));
    }
    DrawScene();
}

void TOGLViewer::RotateVec(const TSingleVector& v, float angle) {
    // Here v is already a model axis, and the turn is added to the current rotation, so repeated
    // calls accumulate.
    t_m = RowsToGL(MultiplyRotations(GLToRows(t_m), GLToRows(RotationAboutAxis(v.x, v.y, v.z, angle))));
    DrawScene();
}

void TOGLViewer::Move(int X1, int Y1, int X2, int Y2) {
    if (X1 == X2 && Y1 == Y2)
        return;
    // Pixels become view units, so the model stays under the mouse. In a 400 x 200 window at scale
    // 1, a move of 100 pixels to the right gives dx = -0.5 and SX grows by 0.5 * 2 = 1, a quarter
    // of the 4 units shown.
    const float dx = float(X1 - X2) / float(std::max(W, 1)) * 2;
    const float dy = float(Y1 - Y2) / float(std::max(H, 1)) * 2;
    if (H < W) {
        SX -= dx * Aspect / Scale;
        SY += dy / Scale;
    } else {
        SX -= dx / Scale;
        SY += dy / Aspect / Scale;
    }
    DrawScene();
}

void TOGLViewer::Zoom(float aScale) {
    Scale = aScale;
    DrawScene();
}

void TOGLViewer::ZoomToFit() {
    Scale = 1;
    SX = SY = 0;
    DrawScene();
}

void TOGLViewer::Centralize() {
    SX = SY = 0;
    DrawScene();
}

void TOGLViewer::SetAngles(float a, float b, float g) {
    // Stored as it stands: read column-wise by the GL, it turns the model by the angles.
    t_m = RotationFromAngles(a, b, g);
}
