/*
 * Shows one instance's designation as a picture in a scroll area, with a choice of font size and
 * italics. The instance is held by a reference handle, and a subscriber on that handle watches its
 * values. A new instance, a changed value, another font choice and a resized viewport all lead to
 * the same redraw, which measures the designation, paints it into an image and puts that on the
 * label. The handle needs a system handle as its root: the host's if one was given, otherwise one
 * made from the instance's own object space.
 */
#include "Client/reference/instances/SortamentExViewer.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22};
constexpr int kStartSize = 12;
// A designation of damaged data can measure far beyond any screen; such a picture is not made.
constexpr int kMaxSide = 32767;

} // namespace

TfrmSortamentExViewer::TfrmSortamentExViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSortamentExViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox"));
    image_ = new QLabel;
    image_->setObjectName(QStringLiteral("Image"));
    image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the label, which is why it is created without a parent.
    scrollBox_->setWidget(image_);
    // The filter sits on the viewport because its size, without the scroll bars, is what the
    // picture has to fill.
    scrollBox_->viewport()->installEventFilter(this);
    layout->addWidget(scrollBox_, 1);

    auto* bar = new QHBoxLayout;
    auto* sizeLabel = new QLabel(QStringLiteral("Размер шрифта"), this);
    fontSize_ = new QComboBox(this);
    fontSize_->setObjectName(QStringLiteral("cbFontSize"));
    for (int size : kFontSizes)
        fontSize_->addItem(QString::number(size), size);
    // The start size must be one of the listed sizes, here 12 at index 4; otherwise nothing would
    // be selected and the font would get size 0. It is chosen before the signals are connected, so
    // it triggers no redraw.
    fontSize_->setCurrentIndex(fontSize_->findData(kStartSize));
    sizeLabel->setBuddy(fontSize_);
    italic_ = new QCheckBox(QStringLiteral("Курс&ив"), this);
    italic_->setObjectName(QStringLiteral("cbItalic"));
    bar->addWidget(sizeLabel);
    bar->addWidget(fontSize_);
    bar->addWidget(italic_);
    bar->addStretch(1);
    layout->addLayout(bar);

    connect(fontSize_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(italic_, &QCheckBox::toggled, this, [this] { Redraw(); });
}

TfrmSortamentExViewer::~TfrmSortamentExViewer() {
    // The follower goes before the handle it follows, the handle before its root.
    follower_.reset();
    instance_.reset();
}

void TfrmSortamentExViewer::SetSystemHandle(osys::SystemHandle* system) {
    // Read before the reset, since the handle is the only place the instance is kept; it is then
    // bound again under the new root.
    TSortamentEx* instance = GetSortamentEx();
    follower_.reset();
    instance_.reset();
    system_ = system;
    if (instance)
        SetSortamentEx(instance);
}

TSortamentEx* TfrmSortamentExViewer::GetSortamentEx() const {
    return instance_ ? dynamic_cast<TSortamentEx*>(instance_->object()) : nullptr;
}

void TfrmSortamentExViewer::SetSortamentEx(TSortamentEx* instance) {
    // Without an evaluator to be had from the instance's space no handle is made, and the redraw
    // then finds no instance and clears the view.
    if (instance && !system_ && !ownSystem_) {
        if (TObjectSpace* space = FindObjectSpace(instance); space && space->Evaluator())
            ownSystem_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    }
    osys::SystemHandle* system = system_ ? system_ : ownSystem_.get();
    if (system && !instance_)
        instance_ = std::make_unique<osys::ReferenceHandle>(system, QStringLiteral("SortamentEx"));
    // The handle is reused for later instances, so the follower stays attached to it; null empties
    // the handle and, through the redraw, the picture.
    if (instance_)
        instance_->setValue(instance);
    Follow();
    Redraw();
}

void TfrmSortamentExViewer::Follow() {
    if (!instance_)
        return;
    if (!follower_) {
        // One follower reads the own values and their items' texts: a change of either redraws once.
        follower_ = std::make_unique<osys::PlaceableSubscriber>();
        follower_->setExpression(QStringLiteral("propValue.enumItem.itemValue"));
        follower_->setOnReceive([this] { Redraw(); });
        follower_->setHandle(instance_.get());
    }
    follower_->display();
}

QFont TfrmSortamentExViewer::DrawingFont() const {
    QFont font = this->font();
    font.setPointSize(fontSize_->currentData().toInt());
    font.setItalic(italic_->isChecked());
    return font;
}

void TfrmSortamentExViewer::Redraw() {
    TSortamentEx* instance = GetSortamentEx();
    if (!instance) {
        picture_ = QImage();
        image_->clear();
        image_->resize(0, 0);
        return;
    }
    try {
        const QFont font = DrawingFont();
        TDesignationPattern* pattern = instance->GetDerivedDesignationPattern();
        QSize size;
        try {
            // A one-pixel image is enough here: it only gives the painter a surface on which to
            // measure text in the chosen font.
            QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter measuring(&probe);
            measuring.setFont(font);
            size = MeasureDesignation(instance, pattern, measuring);
        } catch (...) {
            TellLater(std::current_exception());
            // Measured as nothing: the picture fills the visible area.
        }
        const QSize visible = scrollBox_->viewport()->size();
        // The picture covers at least the visible area. In a 500 by 200 viewport, a designation of
        // 300 by 40 gives 500 by 200, and one of 800 by 40 gives 800 by 200 and scrolls sideways.
        size = size.expandedTo(visible);
        if (size.width() > kMaxSide || size.height() > kMaxSide)
            return;
        // At least one pixel each way, as an image of zero size is null and cannot be painted on.
        // The fill is needed because a new image's pixels start uninitialized.
        QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        picture.fill(palette().color(QPalette::Base));
        {
            // The block ends the painter before the image is copied and turned into a pixmap.
            QPainter canvas(&picture);
            canvas.setFont(font);
            canvas.setPen(palette().color(QPalette::Text));
            canvas.setBrush(palette().color(QPalette::Base));
            DrawDesignation(instance, pattern, canvas, 0, picture.rect());
        }
        // Replaced only once drawing has succeeded, so an exception above leaves the old picture
        // on show.
        picture_ = picture;
        ++drawCount_;
        image_->setPixmap(QPixmap::fromImage(picture_));
        image_->resize(picture_.size());
    } catch (...) {
        TellLater(std::current_exception());
        // The picture stays as it was.
    }
}

bool TfrmSortamentExViewer::eventFilter(QObject* watched, QEvent* event) {
    // The viewport already has its new size when this event arrives. The event is not consumed, so
    // the scroll area still handles it.
    if (watched == scrollBox_->viewport() && event->type() == QEvent::Resize)
        Redraw();
    return QWidget::eventFilter(watched, event);
}
