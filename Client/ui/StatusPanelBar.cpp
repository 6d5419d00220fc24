#include "Client/ui/StatusPanelBar.h"

#include "Client/ui/ElidedLabel.h"
#include "Client/ui/ImageList.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// A panel's label with its picture at the left; the text is indented past it. A name too long for the
// window is elided, whole in the tool tip.
class TPanelLabel : public TElidedLabel {
public:
    explicit TPanelLabel(QWidget* parent) : TElidedLabel(parent) {}
    void SetPicture(const QPixmap& picture) {
        picture_ = picture;
        setIndent(picture.isNull() ? -1 : picture.width() + 2 * kGap);
        update();
    }
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        TElidedLabel::paintEvent(event);
        if (picture_.isNull())
            return;
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.drawPixmap(area.left() + kGap, area.top() + (area.height() - picture_.height()) / 2,
                           picture_);
    }

private:
    static constexpr int kGap = 2;
    QPixmap picture_;
};

} // namespace

TStatusPanelBar::TStatusPanelBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
}

int TStatusPanelBar::AddPanel(int width, const QString& text, int imageIndex) {
    Panel panel;
    panel.label = new TPanelLabel(this);
    // Panel texts come from data (names, paths): never read as markup.
    panel.label->setTextFormat(Qt::PlainText);
    static_cast<TElidedLabel*>(panel.label)->SetText(text);
    panel.label->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    panel.label->installEventFilter(this);
    panel.imageIndex = imageIndex;
    panel.width = width;
    addWidget(panel.label, width > 0 ? 0 : 1);
    panels_.append(panel);
    // The picture first: the width takes the caption beside it.
    ApplyPicture(int(panels_.size()) - 1);
    return int(panels_.size()) - 1;
}

QString TStatusPanelBar::PanelText(int index) const {
    return panels_.at(index).label->text();
}

void TStatusPanelBar::SetPanelText(int index, const QString& text) {
    static_cast<TElidedLabel*>(panels_[index].label)->SetText(text);
}

int TStatusPanelBar::PanelImageIndex(int index) const {
    return panels_.at(index).imageIndex;
}

void TStatusPanelBar::SetPanelImageIndex(int index, int imageIndex) {
    panels_[index].imageIndex = imageIndex;
    ApplyPicture(index);
}

void TStatusPanelBar::SetImages(TImageList* images) {
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    if (images_)
        connect(images_, &TImageList::Changed, this, [this] {
            for (int i = 0; i < panels_.size(); ++i)
                ApplyPicture(i);
        });
    for (int i = 0; i < panels_.size(); ++i)
        ApplyPicture(i);
}

void TStatusPanelBar::ApplyPicture(int index) {
    const Panel& panel = panels_.at(index);
    const int image = panel.imageIndex;
    const bool shown = images_ && image >= 0 && image < images_->Count();
    static_cast<TPanelLabel*>(panel.label)->SetPicture(shown ? images_->Pixmap(image) : QPixmap());
    Apply(index);
}

int TStatusPanelBar::PanelWidth(int index) const {
    return panels_.at(index).width;
}

void TStatusPanelBar::SetPanelWidth(int index, int width) {
    panels_[index].width = width;
    Apply(index);
}

bool TStatusPanelBar::PanelVisible(int index) const {
    return panels_.at(index).visible;
}

void TStatusPanelBar::SetPanelVisible(int index, bool visible) {
    panels_[index].visible = visible;
    Apply(index);
}

QLabel* TStatusPanelBar::PanelLabel(int index) const {
    return panels_.at(index).label;
}

void TStatusPanelBar::Apply(int index) {
    const Panel& panel = panels_.at(index);
    // A panel's width was chosen for its caption in another font: the caption it shows (with its
    // picture) when its width or picture is set is never cut. A text set later (a name, a path) keeps
    // the width.
    if (panel.width > 0)
        panel.label->setFixedWidth(std::max(panel.width, panel.label->sizeHint().width()));
    panel.label->setVisible(panel.visible);
}

bool TStatusPanelBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < panels_.size(); ++i)
            if (panels_[i].label == watched) {
                emit panelClicked(i);
                break;
            }
    }
    return QStatusBar::eventFilter(watched, event);
}

void ShowAccessMode(TStatusPanelBar* bar, int panel, bool readOnly, bool editing) {
    if (readOnly) {
        bar->SetPanelText(panel, QStringLiteral("Только чтение"));
        bar->SetPanelImageIndex(panel, 133);
    } else if (editing) {
        bar->SetPanelText(panel, QStringLiteral("Редактирование"));
        bar->SetPanelImageIndex(panel, 78);
    } else {
        bar->SetPanelText(panel, QStringLiteral("Чтение"));
        bar->SetPanelImageIndex(panel, 77);
    }
}
