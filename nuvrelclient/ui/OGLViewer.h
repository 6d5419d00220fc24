#pragma once

#include "nuvrelclient/ui/OGLGeometry.h"

#include <QMatrix4x4>
#include <QPointer>
#include <QVariant>
#include <QVector3D>
#include <QVector4D>
#include <stdexcept>
#include <vector>

class QWidget;
class TOGLViewerSurface;

// A model file that cannot be read (missing, unreadable or over the size cap); the message is the
// user's.
class EModelFileError : public std::runtime_error {
public:
    explicit EModelFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct TTriangleIndexes {
    qint32 a = 0;
    qint32 b = 0;
    qint32 c = 0;
};

// What one DrawScene shows, computed apart from the drawing: the drawing widget only renders it.
struct TOGLScene {
    struct Triangle {
        QVector3D Points[3];
        QVector3D Normals[3]; // unit length, in model coordinates
    };
    enum class EdgeKind { LineStrip, Lines };
    struct Edge {
        EdgeKind Kind;
        QVector3D Colour;
        std::vector<QVector3D> Points; // model coordinates; Lines takes them in pairs
    };

    QMatrix4x4 Projection;
    QMatrix4x4 ModelView;
    QVector4D ClearColour{0, 0, 0, 1};
    // The fixed lighting: light 0 as OpenGL starts it (a white directional light along the view axis),
    // the light model's ambient, and the front material whose ambient and diffuse colour follow
    // FaceColour.
    QVector4D LightModelAmbient{0.2f, 0.2f, 0.2f, 1};
    QVector4D LightAmbient{0, 0, 0, 1};
    QVector4D LightDiffuse{1, 1, 1, 1};
    QVector4D LightSpecular{1, 1, 1, 1};
    QVector3D LightDirection{0, 0, 1}; // eye coordinates, towards the light
    QVector4D MaterialAmbient{0.25f, 0.25f, 0.25f, 1};
    QVector4D MaterialDiffuse{0.4f, 0.4f, 0.4f, 1};
    QVector4D MaterialSpecular{0.774597f, 0.774597f, 0.774597f, 1};
    float MaterialShininess = 76.8f;
    QVector3D FaceColour{0.6f, 0.6f, 0.7f};

    std::vector<Triangle> Triangles; // drawn first, depth-tested and lit
    std::vector<Edge> Edges;         // then, in this order, neither depth-tested nor lit

    // The terms of the lighting sum with the face colour as ambient and diffuse material colour, and the
    // half vector of the light and a viewer at infinity.
    QVector3D AmbientTerm() const;
    QVector3D DiffuseTerm() const;
    QVector3D SpecularTerm() const;
    QVector3D HalfVector() const;
    // The lit colour of a vertex with this eye-space unit normal, as the fixed pipeline computes it
    // (each channel clamped to 0..1).
    QVector3D LitColour(const QVector3D& eyeNormal) const;
};

// The 3D preview: reads a small VRML-like model text (a face set and a line set; one point or index per
// line), centres and scales it, and keeps the view (rotation, pan, zoom) that the owning window changes
// from the mouse. DrawScene computes a TOGLScene and hands it to the drawing widget made by Init on the
// caller's widget: OpenGL where the platform gives a context, a QPainter drawing of the projected
// scene where it does not (offscreen). UI thread only.
class TOGLViewer {
public:
    // Line colours: the first four closed curves, then every further one.
    static const QVector3D EdgeColour;
    static const QVector3D LaterEdgeColour;
    // A model text larger than this is refused unread.
    static constexpr qint64 MaxModelBytes = 32 * 1024 * 1024;

    TOGLViewer();
    ~TOGLViewer();
    TOGLViewer(const TOGLViewer&) = delete;
    TOGLViewer& operator=(const TOGLViewer&) = delete;

    // Makes the drawing widget on `window` (0, 0, Width x Height); false without a window. Until it
    // succeeds (and after the widget is gone) every drawing call does nothing.
    bool Init(QWidget* window, int Width, int Height);
    void Resize(int Width, int Height);
    void DrawScene();
    // Read the model; the arrays hold it, centred and scaled, after a good load. A number that does not
    // read raises EConvertError and the arrays keep what was read before it; a missing or oversized file
    // raises EModelFileError. An empty array loads nothing and keeps the model shown.
    void LoadVRMLFromFile(const QString& FileName);
    void LoadVRMLFromVariant(const QVariant& Data);
    void Clear();
    void BeginRotate(int X, int Y);
    void Rotate(int X, int Y);
    void RotateVec(const TSingleVector& v, float angle);
    void Move(int X1, int Y1, int X2, int Y2);
    void Zoom(float aScale);
    void ZoomToFit();
    float GetScale() const { return Scale; }
    void Centralize();
    // No redraw.
    void SetAngles(float a, float b, float g);

    // The scene of the current model and view, whether or not a widget shows it.
    TOGLScene BuildScene() const;
    // The drawing widget; null before Init.
    QWidget* Surface() const;

    const TDynamicArray<TSingleVector>& Points() const { return points; }
    const TDynamicArray<TTriangleIndexes>& PointIndexes() const { return point_indexes; }
    const TDynamicArray<TSingleVector>& Normals() const { return normals; }
    const TDynamicArray<TSingleVector>& LinePoints() const { return line_points; }
    const TDynamicArray<qint32>& LineIndexes() const { return line_indexes; }
    const TMatrix4f& ModelRotation() const { return t_m; }
    float PanX() const { return SX; }
    float PanY() const { return SY; }
    float GetAspect() const { return Aspect; }

private:
    void LoadVRML(const QByteArray& text);
    void ReadLines(const QByteArray& text);
    void Fit();
    void LogBadIndexes() const;
    QMatrix4x4 ProjectionMatrix() const;
    TSingleVector TrackballPoint(int X, int Y) const;

    QPointer<TOGLViewerSurface> RC;
    TDynamicArray<TSingleVector> points;
    TDynamicArray<TTriangleIndexes> point_indexes;
    TDynamicArray<TSingleVector> normals;
    TDynamicArray<TSingleVector> line_points;
    TDynamicArray<qint32> line_indexes;
    TMatrix4f t_m;
    TMatrix4f r_m;
    int W = 0;
    int H = 0;
    int RX = 0;
    int RY = 0;
    float SX = 0;
    float SY = 0;
    float Aspect = 1;
    float Scale = 1;
};
