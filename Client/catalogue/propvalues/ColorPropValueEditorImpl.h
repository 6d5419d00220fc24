#pragma once
// The editor of colour values: a colour and six optical settings, shown on a sphere over a
// checkerboard.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"
#include "Client/model/values/ColorUtils.h"

#include <QImage>
#include <QWidget>

class QComboBox;
class QTabWidget;
class QTimer;
class TkxTrackBar;

// The optical settings of the preview, each 0..100 (percent of the slider).
struct TColorMaterial {
    TColor Color = RGBToColor(192, 192, 192);
    int Ambient = 50, Diffuse = 80, Specular = 100, Shininess = 50, Transparency = 0, Emission = 0;
};

// The scene of the preview drawn into an image: a 7 x 7 checkerboard of half-unit squares at four
// units' distance and a sphere of radius 1.3 lit by one directional light from (-1, 1, 1), in a 45°
// perspective; the sphere blends over the board by its transparency. Cosmetic, so it is drawn in
// software the same way whether or not the platform gives an OpenGL context.
QImage RenderColorPreview(const TColorMaterial& material, const QSize& size, const QColor& background);

// Shows the scene: through a QOpenGLWidget where the platform gives OpenGL contexts, else painted
// directly (offscreen).
class TColorPreview : public QWidget {
    Q_OBJECT
public:
    explicit TColorPreview(QWidget* parent = nullptr);
    void SetMaterial(const TColorMaterial& material);
    const TColorMaterial& Material() const { return material_; }
    bool UsesOpenGL() const { return gl_ != nullptr; }
    // The last frame drawn; null before the first.
    const QImage& Frame() const { return frame_; }
    // Draws one frame now (the timer's tick).
    void DrawFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TColorMaterial material_;
    QImage frame_;
    QWidget* gl_ = nullptr;
};

class TfrmColorPropValueEditor : public TfrmCustomPropValueEditor {
    Q_OBJECT
public:
    static const TPropValueEditorClass Class;
    static qint32 GetFormatCode() { return 8; }

    explicit TfrmColorPropValueEditor(QWidget* parent = nullptr);

    void SetEditMode(bool editable) override;
    void ShowDocked(QWidget* site, bool editable, TChangeHandler onChange) override;
    void LoadValue(TPropValue* value) override;
    void StoreValue(TPropValue* value) override;
    void FocusFirst() override;

    // The colour and the six positions as nine integers joined by ".".
    QString ColorValueText() const;
    // Three numbers set the colour; four to nine set the sliders too; any error gives silver.
    void TextToColorValue(const QString& text);
    TColor CurrentColor() const;
    void SetCurrentColor(TColor color);

    QTabWidget* PageControl = nullptr;
    QComboBox* ColorComboBox = nullptr;
    TColorPreview* Preview = nullptr;
    TkxTrackBar* kxTrackBarAmbient = nullptr;
    TkxTrackBar* kxTrackBarDiffuse = nullptr;
    TkxTrackBar* kxTrackBarSpecular = nullptr;
    TkxTrackBar* kxTrackBarShininess = nullptr;
    TkxTrackBar* kxTrackBarTransp = nullptr;
    TkxTrackBar* kxTrackBarEmission = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdatePreview();
    TkxTrackBar* sliders_[6] = {};
};
