#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/ui/OGLViewerSurface.h"
#include "nuvrelclient/ui/PreviewGetter.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const float Pi = 3.14159265f;

QString model(const QString& name) {
    return QStringLiteral(VD_PREVIEW_MODELS "/") + name;
}

QVector3D q(const TSingleVector& v) {
    return {v.x, v.y, v.z};
}

// Where the view puts a model point (the rotation only).
QVector3D viewOf(const TOGLViewer& viewer, const QVector3D& p) {
    return q(MatrixTimesVector(GLToRows(viewer.ModelRotation()), MakeVector(p.x(), p.y(), p.z())));
}

void expectNear(const QVector3D& actual, const QVector3D& expected, const char* what) {
    EXPECT_LT((actual - expected).length(), 1e-5f)
        << what << ": (" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") instead of ("
        << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

void expectMatrix(const TMatrix4f& actual, const TMatrix4f& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

template <typename T> std::vector<T> items(const TDynamicArray<T>& a) {
    return std::vector<T>(a.Memory(), a.Memory() + a.Count());
}

std::vector<QVector3D> vectors(const TDynamicArray<TSingleVector>& a) {
    std::vector<QVector3D> out;
    for (int i = 0; i < a.Count(); ++i)
        out.push_back(q(a[i]));
    return out;
}

QStringList warnings() {
    TSystemLog::Done();
    return LogSubjects("WARNG");
}

class OGLViewerTest : public LibraryLogTest {};

TEST(OGLGeometryTest, RotationsTurnRightHandedAndInvert) {
    // Stored as an OpenGL matrix, an axis rotation turns x towards y about z.
    const TMatrix4f aboutZ = GLToRows(RotationAboutAxis(0, 0, 1, Pi / 2));
    expectNear(q(MatrixTimesVector(aboutZ, MakeVector(1, 0, 0))), {0, 1, 0}, "x about z");
    // The angle rotation is the product of the axis rotations, x first.
    const TMatrix4f angles = RotationFromAngles(0.3f, -0.7f, 1.1f);
    expectMatrix(angles, MultiplyRotations(MultiplyRotations(RotationAboutAxis(0, 0, 1, 1.1f),
                                                             RotationAboutAxis(0, 1, 0, -0.7f)),
                                           RotationAboutAxis(1, 0, 0, 0.3f)));
    expectMatrix(MultiplyRotations(InvertRotation(angles), angles), IdentityMatrix());
    const TSingleVector axis = Normalize(MakeVector(1, 2, 3));
    expectMatrix(MultiplyRotations(RotationAboutAxis(axis.x, axis.y, axis.z, 0.4f),
                                   RotationAboutAxis(axis.x, axis.y, axis.z, -0.4f)),
                 IdentityMatrix());
    // Kept apart: the vector's t and a zero vector's normalisation.
    EXPECT_EQ(VectorScale(MakeVector(1, 2, 3), 2).t, 1);
    EXPECT_EQ(CrossProduct(TSingleVector{}, TSingleVector{}).t, 1);
    const TSingleVector zero = Normalize(TSingleVector{});
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
    EXPECT_FALSE(std::isnan(zero.x));
}

TEST(OGLGeometryTest, DynamicArrayGrowsBy256AndClearingKeepsTheBlock) {
    TDynamicArray<qint32> a;
    EXPECT_EQ(a.ArraySize(), 256);
    for (int i = 0; i < 257; ++i)
        a.Add(i);
    EXPECT_EQ(a.ArraySize(), 512);
    EXPECT_EQ(a[256], 256);
    EXPECT_EQ(a[0], 0);
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.ArraySize(), 512);
    a.Free();
    EXPECT_EQ(a.Memory(), nullptr);
    EXPECT_EQ(a.ArraySize(), 0);
    EXPECT_EQ(a.ElementSize(), 0);
    EXPECT_EQ(TDynamicArray<qint32>(0).ArraySize(), 4);
}

// A face set then line sets, and the first line set moved before the face set: the same five arrays.
TEST_F(OGLViewerTest, FaceAndLineSetsInEitherOrderFillTheSameArrays) {
    const float k = 0.95f / std::sqrt(2.0f); // square 2 x 2 centred on (1, 1, 0)
    for (const char* file : {"faces_then_lines.wrl", "lines_then_faces.wrl"}) {
        SCOPED_TRACE(file);
        TOGLViewer viewer;
        viewer.LoadVRMLFromFile(model(file));
        EXPECT_EQ(vectors(viewer.Points()),
                  (std::vector<QVector3D>{{-k, -k, 0}, {k, -k, 0}, {k, k, 0}, {-k, k, 0}}));
        const std::vector<TTriangleIndexes> triangles = items(viewer.PointIndexes());
        ASSERT_EQ(triangles.size(), 2u);
        EXPECT_EQ(QList<qint32>({triangles[0].a, triangles[0].b, triangles[0].c, triangles[1].a,
                                 triangles[1].b, triangles[1].c}),
                  QList<qint32>({0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(vectors(viewer.Normals()), std::vector<QVector3D>(4, QVector3D(0, 0, 1)));
        EXPECT_EQ(viewer.Normals()[0].t, 0);
        EXPECT_EQ(viewer.Points()[0].t, 1);
        EXPECT_EQ(vectors(viewer.LinePoints()),
                  (std::vector<QVector3D>{{-k, -k, k}, {k, -k, k}, {k, k, k}, {-k, -k, -k}, {k, k, -k}}));
        EXPECT_EQ(items(viewer.LineIndexes()), (std::vector<qint32>{0, 1, 2, 0, -1, 3, 4}));
    }
    EXPECT_EQ(warnings(), QStringList());
}

TEST_F(OGLViewerTest, PointLinesWithoutCommaKeepTheirLastNumberWhole) {
    // Under a locale whose decimal separator is ",", too: the model's numbers always use ".".
    const LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(model("no_trailing_comma.wrl"));
    const float k = 0.95f / std::sqrt(3.0f);
    ASSERT_EQ(viewer.Points().Count(), 2);
    EXPECT_FLOAT_EQ(viewer.Points()[1].z, k);
    ASSERT_EQ(viewer.LinePoints().Count(), 1);
    EXPECT_FLOAT_EQ(viewer.LinePoints()[0].z, 0.123456f * k);
    EXPECT_EQ(items(viewer.LineIndexes()), std::vector<qint32>{0});
}

TEST_F(OGLViewerTest, FitPutsTheFarthestFacePointAt095) {
    for (const char* file : {"cylinder.wrl", "faces_then_lines.wrl", "no_trailing_comma.wrl"}) {
        SCOPED_TRACE(file);
        TOGLViewer viewer;
        viewer.LoadVRMLFromFile(model(file));
        float farthest = 0;
        QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (const QVector3D& p : vectors(viewer.Points())) {
            farthest = std::max(farthest, p.length());
            low = QVector3D(std::min(low.x(), p.x()), std::min(low.y(), p.y()), std::min(low.z(), p.z()));
            high = QVector3D(std::max(high.x(), p.x()), std::max(high.y(), p.y()), std::max(high.z(), p.z()));
        }
        EXPECT_NEAR(farthest, 0.95f, 1e-6f);
        expectNear((low + high) / 2, {0, 0, 0}, "box centre");
    }
}

TEST_F(OGLViewerTest, VariantLoadsAsTheFileAndAnEmptyOneKeepsTheModel) {
    QFile f(model("faces_then_lines.wrl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TOGLViewer fromFile, fromVariant;
    fromFile.LoadVRMLFromFile(f.fileName());
    fromVariant.LoadVRMLFromVariant(QVariant(f.readAll()));
    EXPECT_EQ(vectors(fromVariant.Points()), vectors(fromFile.Points()));
    EXPECT_EQ(vectors(fromVariant.LinePoints()), vectors(fromFile.LinePoints()));
    EXPECT_EQ(items(fromVariant.LineIndexes()), items(fromFile.LineIndexes()));

    fromVariant.LoadVRMLFromVariant(QVariant(QByteArray()));
    EXPECT_EQ(fromVariant.Points().Count(), 4);
    EXPECT_EQ(fromVariant.LineIndexes().Count(), 7);
    fromVariant.Clear();
    EXPECT_EQ(fromVariant.Points().Count() + fromVariant.PointIndexes().Count() +
                  fromVariant.Normals().Count() + fromVariant.LinePoints().Count() +
                  fromVariant.LineIndexes().Count(),
              0);
}

// What the server sends may be wrong: nothing is read past the arrays, the caller gets the error.
TEST_F(OGLViewerTest, BadModels) {
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(model("bad_indexes.wrl"));
    // Indexes out of range stay in the arrays as read, are skipped when drawn and logged once.
    EXPECT_EQ(viewer.PointIndexes().Count(), 3);
    const TOGLScene scene = viewer.BuildScene();
    EXPECT_EQ(scene.Triangles.size(), 1u);
    ASSERT_EQ(scene.Edges.size(), 1u);
    EXPECT_EQ(scene.Edges[0].Points.size(), 4u);
    EXPECT_EQ(warnings(),
              QStringList({"Model indexes out of range skipped: 2 triangle(s), 2 line index(es)"}));

    // A number that does not read ends the load; what was read before it stays (unfitted).
    try {
        viewer.LoadVRMLFromFile(model("bad_number.wrl"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'4,5' is not a valid floating point value");
    }
    EXPECT_EQ(vectors(viewer.Points()), (std::vector<QVector3D>{{0, 0, 0}, {4, 0, 0}}));
    EXPECT_EQ(viewer.PointIndexes().Count(), 0);

    // A missing file, and a model over the size cap, are refused before the model is touched.
    EXPECT_THROW(viewer.LoadVRMLFromFile(model("missing.wrl")), EModelFileError);
    EXPECT_THROW(viewer.LoadVRMLFromVariant(QVariant(QByteArray(TOGLViewer::MaxModelBytes + 1, ' '))),
                 EModelFileError);
    QTemporaryDir dir;
    QFile big(dir.filePath("big.wrl"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(TOGLViewer::MaxModelBytes + 10));
    big.close();
    try {
        viewer.LoadVRMLFromFile(big.fileName());
        ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Модель слишком велика")) << e.what();
    }
    EXPECT_EQ(viewer.Points().Count(), 2);
}

TEST_F(OGLViewerTest, RotateFollowsTheMouse) {
    TOGLViewer viewer;
    viewer.Resize(200, 100);
    viewer.BeginRotate(100, 50);
    viewer.Rotate(100, 50);
    expectMatrix(viewer.ModelRotation(), IdentityMatrix());

    // From the centre to the right edge: a quarter turn about the view's y axis.
    viewer.Rotate(200, 50);
    expectMatrix(viewer.ModelRotation(), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    expectNear(viewOf(viewer, {0, 0, 1}), {1, 0, 0}, "front point after a drag to the right");

    // A new drag starts from the turned model: down to the bottom edge turns about the view's x axis,
    // the point in front moves down.
    viewer.BeginRotate(100, 50);
    viewer.Rotate(100, 100);
    expectNear(viewOf(viewer, {-1, 0, 0}), {0, -1, 0}, "front point after a drag down");
    expectNear(viewOf(viewer, {0, 1, 0}), {0, 0, 1}, "top point after a drag down");

    // A quarter turn about the model's own z axis.
    TOGLViewer turned;
    turned.RotateVec(MakeVector(0, 0, 1), Pi / 2);
    expectNear(viewOf(turned, {1, 0, 0}), {0, 1, 0}, "x about z");
}

TEST_F(OGLViewerTest, SetAnglesShowsTheModelsZUp) {
    TOGLViewer viewer;
    viewer.SetAngles(-Pi / 2, 0, 0);
    expectNear(viewOf(viewer, {0, 0, 1}), {0, 1, 0}, "model z");
    expectNear(viewOf(viewer, {0, 1, 0}), {0, 0, -1}, "model y");
}

TEST_F(OGLViewerTest, MoveZoomAndProjectionFollowTheAspect) {
    struct Case {
        const char* name;
        int w, h;
        float panX, panY;
        QVector2D halfView; // half width and half height of the orthographic view
    };
    // A drag of 20 pixels right and 10 down at zoom 2.
    const Case cases[] = {
        {"wide", 200, 100, 20.0f / 200 * 2 * 2 / 2, -10.0f / 100 * 2 / 2, {2, 1}},
        {"tall", 100, 200, 20.0f / 100 * 2 / 2, -10.0f / 200 * 2 / 0.5f / 2, {1, 2}},
        {"square", 100, 100, 20.0f / 100 * 2 / 2, -10.0f / 100 * 2 / 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOGLViewer viewer;
        viewer.Resize(c.w, c.h);
        viewer.Zoom(2);
        EXPECT_EQ(viewer.GetScale(), 2);
        viewer.Move(50, 50, 50, 50);
        EXPECT_EQ(viewer.PanX(), 0);
        viewer.Move(50, 50, 70, 60);
        EXPECT_FLOAT_EQ(viewer.PanX(), c.panX);
        EXPECT_FLOAT_EQ(viewer.PanY(), c.panY);

        const TOGLScene scene = viewer.BuildScene();
        QMatrix4x4 ortho;
        ortho.ortho(-c.halfView.x(), c.halfView.x(), -c.halfView.y(), c.halfView.y(), 1, 100);
        EXPECT_EQ(scene.Projection, ortho);
        // Scale, then the pan and 20 into the view, then the rotation.
        expectNear(scene.ModelView.map({0, 0, 0}), QVector3D(c.panX, c.panY, -20) * 2, "model origin");
        // The pan moves the picture by the mouse's way in pixels.
        const QVector3D ndc = (scene.Projection * scene.ModelView).map({0, 0, 0});
        EXPECT_NEAR(ndc.x() * c.w / 2, 20, 1e-3f);
        EXPECT_NEAR(-ndc.y() * c.h / 2, 10, 1e-3f);

        viewer.Centralize();
        EXPECT_EQ(viewer.PanX(), 0);
        EXPECT_EQ(viewer.PanY(), 0);
        EXPECT_EQ(viewer.GetScale(), 2);
        viewer.Move(50, 50, 70, 60);
        viewer.ZoomToFit();
        EXPECT_EQ(viewer.PanX(), 0);
        EXPECT_EQ(viewer.PanY(), 0);
        EXPECT_EQ(viewer.GetScale(), 1);
    }
    TOGLViewer unsized;
    unsized.Resize(100, 0);
    EXPECT_EQ(unsized.GetAspect(), 1);
}

// Two circles about the y axis: each passes the depth of its centre twice; the second one closes the
// outline of the cylinder between them as it is seen.
TEST_F(OGLViewerTest, SilhouetteOfTwoClosedCurves) {
    const float k = 0.95f / std::sqrt(2.0f);
    const float r = 0.980785f * k; // the chord across the depth plane
    struct Case {
        const char* name;
        float turn; // about the model's y axis
        QVector3D first, second;
    };
    const Case cases[] = {
        {"front view", 0, {-r, -k, 0}, {r, -k, 0}},
        {"quarter turn", Pi / 2, {0, -k, r}, {0, -k, -r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOGLViewer viewer;
        viewer.LoadVRMLFromFile(model("cylinder.wrl"));
        if (c.turn != 0)
            viewer.RotateVec(MakeVector(0, 1, 0), c.turn);
        const TOGLScene scene = viewer.BuildScene();
        EXPECT_EQ(scene.Triangles.size(), 32u);
        ASSERT_EQ(scene.Edges.size(), 3u);
        EXPECT_EQ(scene.Edges[0].Kind, TOGLScene::EdgeKind::LineStrip);
        EXPECT_EQ(scene.Edges[0].Points.size(), 17u);
        EXPECT_EQ(scene.Edges[2].Kind, TOGLScene::EdgeKind::LineStrip);
        const TOGLScene::Edge& outline = scene.Edges[1];
        EXPECT_EQ(outline.Kind, TOGLScene::EdgeKind::Lines);
        EXPECT_EQ(outline.Colour, TOGLViewer::EdgeColour);
        ASSERT_EQ(outline.Points.size(), 4u);
        const QVector3D top(0, 2 * k, 0);
        expectNear(outline.Points[0], c.first, "first crossing of the first curve");
        expectNear(outline.Points[1], c.first + top, "first crossing of the second curve");
        expectNear(outline.Points[2], c.second, "second crossing of the first curve");
        expectNear(outline.Points[3], c.second + top, "second crossing of the second curve");
    }
}

TEST_F(OGLViewerTest, OnlyClosedCurvesAreDrawnAndTheColourChangesAfterTheFourth) {
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(model("curves.wrl"));
    const TOGLScene scene = viewer.BuildScene();
    QList<QPair<size_t, QVector3D>> drawn;
    for (const TOGLScene::Edge& e : scene.Edges) {
        EXPECT_EQ(e.Kind, TOGLScene::EdgeKind::LineStrip);
        drawn.append({e.Points.size(), e.Colour});
    }
    const QVector3D a = TOGLViewer::EdgeColour, b = TOGLViewer::LaterEdgeColour;
    EXPECT_EQ(drawn, (QList<QPair<size_t, QVector3D>>{{5, a}, {4, a}, {4, a}, {5, a}, {4, b}, {4, b}}));

    // A line of one point is no curve.
    viewer.LoadVRMLFromFile(model("no_trailing_comma.wrl"));
    EXPECT_TRUE(viewer.BuildScene().Edges.empty());
}

TEST_F(OGLViewerTest, FacesCarryTheirNormalsOrTheirOwn) {
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(model("cylinder.wrl"));
    const TOGLScene withNormals = viewer.BuildScene();
    // Radial normals as the file gives them.
    const TOGLScene::Triangle& t = withNormals.Triangles[0];
    for (int i = 0; i < 3; ++i)
        expectNear(t.Normals[i], QVector3D(t.Points[i].x(), 0, t.Points[i].z()).normalized(),
                   "radial normal");
    // Without normals each triangle takes its own.
    viewer.LoadVRMLFromFile(model("curves.wrl"));
    const TOGLScene scene = viewer.BuildScene();
    ASSERT_EQ(scene.Triangles.size(), 1u);
    for (int i = 0; i < 3; ++i)
        expectNear(scene.Triangles[0].Normals[i], {0, 0, 1}, "own normal");
    // Lit as the fixed pipeline lights it: facing the light, ambient + diffuse + specular, clamped.
    expectNear(scene.LitColour({0, 0, 1}), {1, 1, 1}, "facing the light");
    expectNear(scene.LitColour({0, 0, -1}), QVector3D(0.12f, 0.12f, 0.14f), "facing away");
}

TEST_F(OGLViewerTest, DrawsOnlyAfterInitAndFallsBackToThePainterOffscreen) {
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(model("cylinder.wrl"));
    viewer.DrawScene(); // no widget yet: nothing happens
    EXPECT_EQ(viewer.Surface(), nullptr);
    EXPECT_FALSE(viewer.Init(nullptr, 100, 100));

    QWidget box;
    box.resize(160, 120);
    ASSERT_TRUE(viewer.Init(&box, 160, 120));
    auto* surface = static_cast<TOGLViewerSurface*>(viewer.Surface());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), &box);
    EXPECT_EQ(surface->size(), QSize(160, 120));
    EXPECT_FALSE(surface->UsesOpenGL()) << "offscreen has no OpenGL";
    EXPECT_TRUE(surface->testAttribute(Qt::WA_TransparentForMouseEvents)); // the box gets the mouse
    box.show();
    viewer.DrawScene();
    const QImage picture = surface->Grab();
    ASSERT_EQ(picture.size(), QSize(160, 120));
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::black));
    const QColor middle = picture.pixelColor(80, 60);
    EXPECT_GT(middle.blue(), 60) << "the lit cylinder in the middle";
    EXPECT_GE(middle.blue(), middle.red());
    // The outline's orange somewhere along the cylinder's upper rim.
    int orange = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const QColor c = picture.pixelColor(x, y);
            orange += c.red() > 200 && c.green() > 140 && c.green() < 200 && c.blue() < 120;
        }
    EXPECT_GT(orange, 20);

    viewer.Resize(100, 80);
    EXPECT_EQ(surface->size(), QSize(100, 80));
    viewer.Zoom(2);
    EXPECT_EQ(surface->Scene().ModelView(0, 0), 2); // a redraw with the new zoom
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb, where Mesa gives the OpenGL context): the served nut model, upright and
// turned by a drag.
TEST_F(OGLViewerTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QWidget box;
    box.resize(320, 240);
    box.setWindowTitle("Модель");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    TOGLViewer viewer;
    ASSERT_TRUE(viewer.Init(&box, 320, 240));
    viewer.LoadVRMLFromFile(QStringLiteral(VD_PREVIEW_VAULT "/methods/Nut_5915.wrl"));
    viewer.SetAngles(-Pi / 2, 0, 0);
    viewer.BeginRotate(160, 120);
    viewer.Rotate(200, 150);
    viewer.DrawScene();
    auto* surface = static_cast<TOGLViewerSurface*>(viewer.Surface());
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        EXPECT_TRUE(surface->UsesOpenGL());
    QTest::qWait(200);
    const QImage picture = surface->Grab();
    ASSERT_TRUE(picture.save(dir + "/preview-viewer.png"));
    EXPECT_GT(picture.pixelColor(160, 120).blue(), 60) << "the lit nut in the middle";
}

class PreviewGetterTest : public ContentTest {};

TEST_F(PreviewGetterTest, CallsBackWithTheModelFileOfTheClass) {
    const QString id = QStringLiteral("C_PREVIEWNUT5915");
    auto* node = dynamic_cast<TAbstractPartNode*>(
        TContent::AddNode(id, "Гайка ГОСТ 5915-70", 20, nodetype::PartClass, "rxFMPack"));
    ASSERT_NE(node, nullptr);
    node->SetMethodCode3D("M3D_PREVIEWNUT5915");

    TPreviewGetter getter;
    QStringList paths;
    bool workedDuringCallBack = false;
    getter.GetFilePath(id, "WRL", session, [&](const QString& path) {
        paths.append(path);
        workedDuringCallBack = getter.StillWorks();
    });
    EXPECT_FALSE(getter.StillWorks());
    EXPECT_TRUE(workedDuringCallBack);
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0], getter.PreviewFilePath());
    EXPECT_EQ(QFileInfo(paths[0]).canonicalFilePath(),
              QFileInfo(server.vaultPath() + "methods/Nut_5915.wrl").canonicalFilePath());
    const automation::Ptr<trelmo::IBORequest> request = server.lastRequest(nvserver::topic::GetMethod);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->attributes()->find(nvserver::ComplexAttrName)->value().contains("FORMAT$#$1WRL"));

    // The file it names is the model the viewer shows.
    TOGLViewer viewer;
    viewer.LoadVRMLFromFile(paths[0]);
    viewer.SetAngles(-Pi / 2, 0, 0); // as the configurator shows it, seen from the side
    EXPECT_EQ(viewer.PointIndexes().Count(), 24);
    EXPECT_EQ(viewer.BuildScene().Edges.size(), 6u); // four outlines and two silhouettes

    // A class the server does not know: an empty path (the content model logs why), nothing raised.
    paths.clear();
    getter.GetFilePath("C_UNKNOWN", "WRL", session, [&](const QString& path) { paths.append(path); });
    EXPECT_EQ(paths, QStringList({""}));
    EXPECT_FALSE(getter.StillWorks());
    // Without a callback the path is only kept.
    getter.GetFilePath(id, "WRL", session, {});
    EXPECT_TRUE(getter.PreviewFilePath().endsWith("Nut_5915.wrl"));
}

} // namespace
