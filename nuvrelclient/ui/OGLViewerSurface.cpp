/*
 * Shows a finished TOGLScene in one of two ways, chosen once in the constructor: a child
 * QOpenGLWidget, or QPainter when no context can be had. SetScene stores the scene and schedules a
 * repaint; the GL child keeps no copy but reads the scene back from the surface when it paints.
 * Both ways draw the faces first and the lines over them without a depth test, and both take their
 * lighting from the terms of TOGLScene. A change to the look of one has to be made in the other as
 * well.
 */
#include "nuvrelclient/ui/OGLViewerSurface.h"

#include <QGuiApplication>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

namespace {

// The fixed pipeline's lighting per vertex (smooth shading), or one colour for the lines.
const char* const VertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
uniform mat4 projection;
uniform mat4 modelView;
uniform mat3 normalMatrix;
uniform bool lit;
uniform vec3 colour;
uniform vec3 ambientTerm;
uniform vec3 diffuseTerm;
uniform vec3 specularTerm;
uniform vec3 lightDirection;
uniform vec3 halfVector;
uniform float shininess;
varying vec3 vertexColour;
void main() {
    gl_Position = projection * modelView * vec4(position, 1.0);
    if (lit) {
        vec3 n = normalize(normalMatrix * normal);
        float d = dot(n, lightDirection);
        vec3 c = ambientTerm;
        if (d > 0.0)
            c += d * diffuseTerm + pow(max(dot(n, halfVector), 0.0), shininess) * specularTerm;
        vertexColour = clamp(c, 0.0, 1.0);
    } else {
        vertexColour = colour;
    }
}
)";

// OpenGL ES gives floats in a fragment shader no default precision, so it has to be declared
// there; desktop OpenGL skips the line.
const char* const FragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec3 vertexColour;
void main() {
    gl_FragColor = vec4(vertexColour, 1.0);
}
)";

// Channels have to be within 0 to 1, which LitColour ensures by clamping; the mean of three such
// colours stays in range too.
QColor toColour(const QVector3D& c) {
    return QColor::fromRgbF(c.x(), c.y(), c.z());
}

} // namespace

// Renders the surface's scene with OpenGL: the triangles depth-tested and lit, then the lines.
class TOGLSceneGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit TOGLSceneGLWidget(TOGLViewerSurface* surface) : QOpenGLWidget(surface), surface_(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ~TOGLSceneGLWidget() override {
        // The buffer belongs to the GL context, which has to be current while it is freed.
        makeCurrent();
        buffer_.destroy();
        doneCurrent();
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        // Stops at the first step that fails. ready_ then stays false and paintGL shows just the
        // background.
        ready_ = program_.addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader) &&
                 program_.addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) &&
                 program_.link() && buffer_.create();
    }

    void paintGL() override {
        const TOGLScene& scene = surface_->Scene();
        glClearColor(scene.ClearColour.x(), scene.ClearColour.y(), scene.ClearColour.z(),
                     scene.ClearColour.w());
        glClearDepthf(1);
        // Set anew for each paint, because the line pass below switches it off and GL state
        // outlasts the call.
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!ready_)
            return;
        program_.bind();
        program_.setUniformValue("projection", scene.Projection);
        program_.setUniformValue("modelView", scene.ModelView);
        // The normal matrix is the inverse transpose of the model-view, so at scale 2 the normals
        // arrive at half length. The shader normalizes them before lighting.
        program_.setUniformValue("normalMatrix", scene.ModelView.normalMatrix());
        program_.setUniformValue("ambientTerm", scene.AmbientTerm());
        program_.setUniformValue("diffuseTerm", scene.DiffuseTerm());
        program_.setUniformValue("specularTerm", scene.SpecularTerm());
        program_.setUniformValue("lightDirection", scene.LightDirection);
        program_.setUniformValue("halfVector", scene.HalfVector());
        program_.setUniformValue("shininess", scene.MaterialShininess);

        std::vector<float> data;
        // Three corners of six floats each make 18 for a triangle.
        data.reserve(scene.Triangles.size() * 18);
        for (const TOGLScene::Triangle& t : scene.Triangles)
            for (int i = 0; i < 3; ++i)
                data.insert(data.end(), {t.Points[i].x(), t.Points[i].y(), t.Points[i].z(), t.Normals[i].x(),
                                         t.Normals[i].y(), t.Normals[i].z()});
        program_.setUniformValue("lit", true);
        draw(GL_TRIANGLES, data);

        // Without the depth test the lines stay visible where a face lies in front of them.
        glDisable(GL_DEPTH_TEST);
        program_.setUniformValue("lit", false);
        for (const TOGLScene::Edge& e : scene.Edges) {
            data.clear();
            // Lines have no normal; the fixed one merely keeps the six-float layout that draw
            // expects, and the shader does not use it while lit is false.
            for (const QVector3D& p : e.Points)
                data.insert(data.end(), {p.x(), p.y(), p.z(), 0, 0, 1});
            program_.setUniformValue("colour", e.Colour);
            draw(e.Kind == TOGLScene::EdgeKind::Lines ? GL_LINES : GL_LINE_STRIP, data);
        }
        program_.release();
    }

private:
    // Six floats a vertex: position, then normal.
    void draw(GLenum mode, const std::vector<float>& data) {
        if (data.empty())
            return;
        // Expects the program to be bound by the caller. The buffer is filled again for each call,
        // and 36 floats, for instance, are drawn as 6 vertices.
        buffer_.bind();
        buffer_.allocate(data.data(), int(data.size() * sizeof(float)));
        program_.enableAttributeArray("position");
        program_.enableAttributeArray("normal");
        // A vertex takes 24 bytes: the position starts at byte 0 and the normal at byte 12.
        program_.setAttributeBuffer("position", GL_FLOAT, 0, 3, 6 * sizeof(float));
        program_.setAttributeBuffer("normal", GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
        glDrawArrays(mode, 0, GLsizei(data.size() / 6));
        program_.disableAttributeArray("position");
        program_.disableAttributeArray("normal");
        buffer_.release();
    }

    TOGLViewerSurface* surface_;
    QOpenGLShaderProgram program_;
    QOpenGLBuffer buffer_{QOpenGLBuffer::VertexBuffer};
    bool ready_ = false;
};

TOGLViewerSurface::TOGLViewerSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (OpenGLAvailable()) {
        // Owned by this widget as its parent. A null gl_ is what sends all the other methods down
        // the QPainter path.
        gl_ = new TOGLSceneGLWidget(this);
        gl_->setGeometry(rect());
    }
}

bool TOGLViewerSurface::OpenGLAvailable() {
    // Tested once and kept for the life of the process, so the first call must come after the
    // application object exists. The two platforms named here are ruled out before a context is
    // tried.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        return context.create();
    }();
    return available;
}

void TOGLViewerSurface::SetScene(TOGLScene scene) {
    scene_ = std::move(scene);
    // update() only schedules a paint, so of several scenes set in a row the last one is shown.
    if (gl_)
        gl_->update();
    else
        update();
}

QImage TOGLViewerSurface::Grab() {
    return gl_ ? gl_->grabFramebuffer() : grab().toImage();
}

void TOGLViewerSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the child, so it has to follow the size by hand.
    if (gl_)
        gl_->setGeometry(rect());
}

void TOGLViewerSurface::paintEvent(QPaintEvent*) {
    if (gl_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), toColour(scene_.ClearColour.toVector3D()));
    // The same product the vertex shader applies, giving coordinates from -1 to 1 across the view.
    const QMatrix4x4 transform = scene_.Projection * scene_.ModelView;
    const float w = float(width()), h = float(height());
    auto toPixel = [&](const QVector3D& ndc) {
        // Pixel y grows downwards, hence the flip: in a 400 x 200 widget (0, 0.5) lands on (200,
        // 50).
        return QPointF((ndc.x() + 1) / 2 * w, (1 - ndc.y()) / 2 * h);
    };

    struct Flat {
        float depth;
        QPolygonF polygon;
        QColor colour;
    };
    std::vector<Flat> faces;
    faces.reserve(scene_.Triangles.size());
    for (const TOGLScene::Triangle& t : scene_.Triangles) {
        Flat f{0, {}, {}};
        QVector3D colour;
        for (int i = 0; i < 3; ++i) {
            const QVector3D ndc = transform.map(t.Points[i]);
            // The sum of three depths sorts just as their mean would, so it is not divided.
            f.depth += ndc.z();
            f.polygon << toPixel(ndc);
            // The model-view is a rotation with a uniform scale: it turns normals as it turns directions.
            colour += scene_.LitColour(scene_.ModelView.mapVector(t.Normals[i]).normalized());
        }
        // One colour for the whole face, the mean of its corners, where the GL path blends between
        // them.
        f.colour = toColour(colour / 3);
        faces.push_back(std::move(f));
    }
    // Far to near: a larger depth is farther away.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Flat& a, const Flat& b) { return a.depth > b.depth; });
    painter.setPen(Qt::NoPen);
    for (const Flat& f : faces) {
        painter.setBrush(f.colour);
        painter.drawPolygon(f.polygon);
    }

    painter.setBrush(Qt::NoBrush);
    for (const TOGLScene::Edge& e : scene_.Edges) {
        // A pen of width 0 is cosmetic: one pixel wide under any transform.
        painter.setPen(QPen(toColour(e.Colour), 0));
        QPolygonF line;
        for (const QVector3D& p : e.Points)
            line << toPixel(transform.map(p));
        // drawLines takes a count of lines, not points: four points make two separate lines.
        if (e.Kind == TOGLScene::EdgeKind::Lines)
            painter.drawLines(line.data(), int(line.size() / 2));
        else
            painter.drawPolyline(line);
    }
}
