#pragma once

#include "nuvrelclient/ui/OGLViewer.h"

#include <QImage>
#include <QWidget>

class TOGLSceneGLWidget;

// The widget a TOGLViewer draws into: it renders the last scene it was given with OpenGL (a child
// QOpenGLWidget filling it) where the platform gives a context, else with QPainter (the projected
// triangles far to near, then the lines). Mouse input passes through to the caller's widget below,
// which turns it into viewer calls.
class TOGLViewerSurface : public QWidget {
public:
    explicit TOGLViewerSurface(QWidget* parent);

    void SetScene(TOGLScene scene);
    const TOGLScene& Scene() const { return scene_; }
    bool UsesOpenGL() const { return gl_ != nullptr; }
    // What the widget shows now (the GL frame buffer or the painted fallback).
    QImage Grab();

    // Whether this process's platform gives OpenGL contexts to widgets (not so offscreen).
    static bool OpenGLAvailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TOGLScene scene_;
    TOGLSceneGLWidget* gl_ = nullptr;
};
