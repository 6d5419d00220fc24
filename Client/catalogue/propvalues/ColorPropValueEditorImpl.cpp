/*
 * Edits a colour with six optical percentages, kept in the property value as one dot-separated
 * text. TextToColorValue spreads the text over the combo box and sliders, and ColorValueText
 * builds it again from them, so the controls hold the state being edited. UpdatePreview gathers
 * that state into a material for the preview, and a timer running while the editor is visible
 * draws the frames. The picture is computed on the CPU, then shown through an OpenGL child widget
 * where contexts can be created, or else by plain painting.
 */
#include "Client/catalogue/propvalues/ColorPropValueEditorImpl.h"

#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/kxTrackBar.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector3D>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Whether this process's platform gives OpenGL contexts to widgets (not so offscreen).
bool OpenGLAvailable() {
    // Worked out once, at the first call, by creating a trial context; later calls reuse the
    // answer. The application object must exist by then, as the platform name comes from it.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        return context.create();
    }();
    return available;
}

// The GL surface shows the frame the preview drew.
class TColorPreviewGL : public QOpenGLWidget {
public:
    explicit TColorPreviewGL(TColorPreview* preview) : QOpenGLWidget(preview), preview_(preview) {
        // Mouse events pass through to the preview beneath, as if this child were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintGL() override {
        QPainter painter(this);
        // Drawing into rect() scales the frame, so after a resize the old picture is stretched
        // until the next frame is drawn.
        painter.drawImage(rect(), preview_->Frame());
    }

private:
    TColorPreview* preview_;
};

// Red sits in the lowest byte and blue in the third: 0x0000FF gives (1, 0, 0).
QVector3D channels(TColor color) {
    return QVector3D((color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                     ((color >> 16) & 0xFF) / 255.0f);
}

} // namespace

// Casts one ray per pixel from an eye at the origin looking along -z. The chequered board or the
// background gives the pixel first, then the sphere is blended over it. The size is raised to at
// least 1 by 1, which keeps the divisions by width and height valid.
QImage RenderColorPreview(const TColorMaterial& m, const QSize& size, const QColor& background) {
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    QImage image(w, h, QImage::Format_RGB32);
    const QVector3D bg(background.redF(), background.greenF(), background.blueF());
    const QVector3D colour = channels(m.Color);
    const QVector3D diffuse = colour * (m.Diffuse / 100.0f);
    const QVector3D ambient = colour * (m.Ambient / 100.0f);
    const QVector3D specular(m.Specular / 100.0f, m.Specular / 100.0f, m.Specular / 100.0f);
    const QVector3D emission(m.Emission / 100.0f, m.Emission / 100.0f, m.Emission / 100.0f);
    // Scales the percentage to an exponent of 0 to 128, so 50 gives 64.
    const float shininess = m.Shininess * 128.0f / 100.0f;
    const float alpha = 1.0f - m.Transparency / 100.0f;
    const QVector3D light = QVector3D(-1, 1, 1).normalized();
    const QVector3D centre(0, 0, -4);
    const float radius = 1.3f;
    // Half of a 45 degree vertical field of view, about 0.414.
    const float tanHalf = float(std::tan(22.5 * kPi / 180.0));
    const float aspect = float(w) / float(h);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Half a pixel is added to aim at the pixel's centre: with a width of 120, x = 0 gives
            // -0.9917 before scaling. The next line is flipped, because image rows run downwards
            // while y runs up.
            const float nx = (2.0f * (x + 0.5f) / w - 1.0f) * tanHalf * aspect;
            const float ny = (1.0f - 2.0f * (y + 0.5f) / h) * tanHalf;
            const QVector3D ray = QVector3D(nx, ny, -1).normalized();
            // The board lies in the plane z = -4.
            QVector3D pixel = bg;
            // The ray's z is below zero by construction, so this never divides by zero and t is
            // positive.
            const float t = -4.0f / ray.z();
            const QVector3D onBoard = ray * t;
            if (std::fabs(onBoard.x()) < 1.75f && std::fabs(onBoard.y()) < 1.75f) {
                // The board is 3.5 units wide, which makes seven cells of 0.5. At x = 1.7 the
                // column is floor(3.45 / 0.5) = 6. Cells whose row and column have equal parity
                // are black, so the corners and the middle cell are; the others keep the
                // background.
                const int col = int(std::floor((onBoard.x() + 1.75f) / 0.5f));
                const int row = int(std::floor((onBoard.y() + 1.75f) / 0.5f));
                if ((row % 2) == (col % 2))
                    pixel = QVector3D(0, 0, 0);
            }
            // The sphere: its near half stands in front of the board.
            const float b = QVector3D::dotProduct(ray, centre);
            // Solves the ray and sphere equation, which has this short form only because the ray
            // has unit length. Straight ahead b is 4 and disc is 16 - (16 - 1.69) = 1.69, so the
            // near hit lies at 4 - 1.3 = 2.7.
            const float disc = b * b - (centre.lengthSquared() - radius * radius);
            if (disc >= 0) {
                const QVector3D hit = ray * (b - std::sqrt(disc));
                const QVector3D n = (hit - centre).normalized();
                const float lambert = std::max(0.0f, QVector3D::dotProduct(n, light));
                // The fixed pipeline's default scene ambient of 0.2 and a white light.
                QVector3D c = emission + ambient * 0.2f + diffuse * lambert;
                // The highlight is added only on the side facing the light. The direction to the
                // eye is -ray, hence light - ray for the half vector.
                if (lambert > 0) {
                    const QVector3D half = (light - ray).normalized();
                    c += specular * std::pow(std::max(0.0f, QVector3D::dotProduct(n, half)), shininess);
                }
                // The summed light can exceed 1, and qRgb keeps only the low byte of a channel, so
                // without this limit bright spots would wrap round to dark.
                c = QVector3D(std::min(1.0f, c.x()), std::min(1.0f, c.y()), std::min(1.0f, c.z()));
                pixel = c * alpha + pixel * (1.0f - alpha);
            }
            line[x] =
                qRgb(int(pixel.x() * 255 + 0.5f), int(pixel.y() * 255 + 0.5f), int(pixel.z() * 255 + 0.5f));
        }
    }
    return image;
}

TColorPreview::TColorPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnPreview"));
    setMinimumSize(120, 120);
    if (OpenGLAvailable()) {
        gl_ = new TColorPreviewGL(this);
        gl_->setGeometry(rect());
    }
}

// Only stores the material; DrawFrame turns it into a picture.
void TColorPreview::SetMaterial(const TColorMaterial& material) {
    material_ = material;
}

// Renders at the current widget size, then asks whichever surface shows the picture to repaint:
// the GL child if there is one, otherwise this widget.
void TColorPreview::DrawFrame() {
    frame_ = RenderColorPreview(material_, size(), palette().color(QPalette::Window));
    if (gl_)
        gl_->update();
    else
        update();
}

void TColorPreview::paintEvent(QPaintEvent*) {
    if (gl_)
        return;
    // Covers the first paint and a resize, when the frame at hand does not fit; it is rendered
    // here without waiting for the timer.
    if (frame_.size() != size())
        frame_ = RenderColorPreview(material_, size(), palette().color(QPalette::Window));
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
}

void TColorPreview::resizeEvent(QResizeEvent*) {
    // The child is in no layout, so its geometry has to follow by hand.
    if (gl_)
        gl_->setGeometry(rect());
}

const TPropValueEditorClass TfrmColorPropValueEditor::Class =
    MakeEditorClass<TfrmColorPropValueEditor>("TfrmColorPropValueEditor");

TfrmColorPropValueEditor::TfrmColorPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmColorPropValueEditor"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* main = new QWidget(PageControl);
    auto* mainLayout = new QVBoxLayout(main);
    ColorComboBox = new QComboBox(main);
    ColorComboBox->setObjectName(QStringLiteral("ColorComboBox"));
    FillColorComboItems(ColorComboBox);
    ColorComboBox->setPlaceholderText(LocalizeString(QStringLiteral("Цвет не выбран")));
    // Nothing is chosen at first, so the placeholder shows and CurrentColor answers black.
    ColorComboBox->setCurrentIndex(-1);
    mainLayout->addWidget(ColorComboBox);
    mainLayout->addStretch(1);
    PageControl->addTab(main, QStringLiteral("Основной цвет"));

    auto* optics = new QWidget(PageControl);
    auto* opticsLayout = new QHBoxLayout(optics);
    Preview = new TColorPreview(optics);
    opticsLayout->addWidget(Preview, 1);
    auto* slidersLayout = new QVBoxLayout;
    // The row order is also the order of sliders_, and so of the numbers four to nine in the
    // stored text. Reordering the rows would change the meaning of saved values.
    const struct {
        TkxTrackBar** bar;
        const char* name;
        const char* caption;
        int start;
    } rows[6] = {{&kxTrackBarAmbient, "kxTrackBarAmbient", "Общий цвет", 50},
                 {&kxTrackBarDiffuse, "kxTrackBarDiffuse", "Диффузия", 80},
                 {&kxTrackBarSpecular, "kxTrackBarSpecular", "Зеркальность", 100},
                 {&kxTrackBarShininess, "kxTrackBarShininess", "Блеск", 50},
                 {&kxTrackBarTransp, "kxTrackBarTransp", "Прозрачность", 0},
                 {&kxTrackBarEmission, "kxTrackBarEmission", "Излучение", 0}};
    for (int i = 0; i < 6; ++i) {
        auto* bar = new TkxTrackBar(optics);
        bar->setObjectName(QLatin1String(rows[i].name));
        bar->Properties().SetPercent(true);
        bar->Properties().SetCaption(LocalizeString(QString::fromUtf8(rows[i].caption)));
        bar->Properties().SetFillColor(QColor(224, 224, 224));
        bar->SetPosition(rows[i].start);
        // Attached after the start position is set: UpdatePreview reads all six bars, and the
        // later ones do not exist yet during this loop.
        bar->OnChange = [this](TkxTrackBar*) {
            UpdatePreview();
            NotifyChange();
        };
        *rows[i].bar = bar;
        sliders_[i] = bar;
        slidersLayout->addWidget(bar);
    }
    opticsLayout->addLayout(slidersLayout, 1);
    PageControl->addTab(optics, QStringLiteral("Оптические свойства"));
    layout->addWidget(PageControl);

    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, [this] { Preview->DrawFrame(); });
    // The activated signal comes only from a user's choice, so SetCurrentColor can change the
    // index without reporting an edit.
    connect(ColorComboBox, QOverload<int>::of(&QComboBox::activated), this, [this] {
        UpdatePreview();
        NotifyChange();
    });
    UpdatePreview();
}

void TfrmColorPropValueEditor::showEvent(QShowEvent* event) {
    TfrmCustomPropValueEditor::showEvent(event);
    Timer->start();
}

void TfrmColorPropValueEditor::hideEvent(QHideEvent* event) {
    // No frames while nobody sees them.
    Timer->stop();
    TfrmCustomPropValueEditor::hideEvent(event);
}

TColor TfrmColorPropValueEditor::CurrentColor() const {
    const QVariant data = ColorComboBox->currentData();
    return data.isValid() ? TColor(data.toUInt()) : RGBToColor(0, 0, 0);
}

// A colour missing from the list is appended under its name and stays there, so setting it again
// finds the same item. The data is stored and searched as uint on both sides to make the lookup
// match.
void TfrmColorPropValueEditor::SetCurrentColor(TColor color) {
    int index = ColorComboBox->findData(QVariant::fromValue(uint(color)));
    if (index < 0) {
        ColorComboBox->addItem(ColorName(color), QVariant::fromValue(uint(color)));
        index = ColorComboBox->count() - 1;
    }
    ColorComboBox->setCurrentIndex(index);
    UpdatePreview();
}

void TfrmColorPropValueEditor::UpdatePreview() {
    TColorMaterial m;
    m.Color = CurrentColor();
    m.Ambient = kxTrackBarAmbient->Position();
    m.Diffuse = kxTrackBarDiffuse->Position();
    m.Specular = kxTrackBarSpecular->Position();
    m.Shininess = kxTrackBarShininess->Position();
    m.Transparency = kxTrackBarTransp->Position();
    m.Emission = kxTrackBarEmission->Position();
    Preview->SetMaterial(m);
    Preview->update();
}

// The six positions follow the colour in sliders_ order; with the start positions the text ends in
// ".50.80.100.50.0.0".
QString TfrmColorPropValueEditor::ColorValueText() const {
    QString text = ColorToText(CurrentColor());
    for (TkxTrackBar* bar : sliders_)
        text += QStringLiteral(".%1").arg(bar->Position());
    return text;
}

// Reads three colour numbers and up to six slider positions. Text with fewer than three parts,
// over 1000 characters or with a part that is no integer selects silver and leaves the sliders
// alone.
void TfrmColorPropValueEditor::TextToColorValue(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    const TColor silver = RGBToColor(192, 192, 192);
    int numbers[9] = {};
    bool ok = parts.size() >= 3 && text.size() <= 1000;
    // Numbers one to eight stand alone; the ninth is the rest of the text.
    const int count = std::min<int>(int(parts.size()), 9);
    for (int i = 0; ok && i < count; ++i) {
        // Joining the rest makes a tenth part spoil the ninth: "0.5" is no integer, so the whole
        // text is refused.
        const QString part = i == 8 ? parts.mid(8).join(QLatin1Char('.')) : parts[i];
        numbers[i] = part.trimmed().toInt(&ok);
    }
    if (!ok) {
        SetCurrentColor(silver);
        return;
    }
    SetCurrentColor(RGBToColor(numbers[0], numbers[1], numbers[2]));
    if (parts.size() > 3)
        for (int i = 0; i < 6; ++i)
            sliders_[i]->SetPosition(numbers[3 + i]);
    UpdatePreview();
}

void TfrmColorPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    // A combo box has no read-only state: outside edit mode it is disabled, as are the sliders.
    ColorComboBox->setEnabled(editable);
    for (TkxTrackBar* bar : sliders_)
        bar->setEnabled(editable);
}

void TfrmColorPropValueEditor::ShowDocked(QWidget* site, bool editable, TChangeHandler onChange) {
    TfrmCustomPropValueEditor::ShowDocked(site, editable, std::move(onChange));
    // Each docking starts on the main colour tab, whichever tab was open before; FocusFirst relies
    // on a control of that tab.
    PageControl->setCurrentIndex(0);
}

void TfrmColorPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    // Without a value the controls keep what they show.
    if (value)
        TextToColorValue(value->GetAsColor());
}

void TfrmColorPropValueEditor::StoreValue(TPropValue* value) {
    if (!value)
        return;
    // Marks the value as a colour before the text of colour and slider positions is written.
    value->SetFormatType(8);
    value->SetAsColor(ColorValueText());
}

void TfrmColorPropValueEditor::FocusFirst() {
    ColorComboBox->setFocus();
}
