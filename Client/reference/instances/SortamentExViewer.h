// A small frame that draws one sortament instance's designation at a chosen font size, redrawn when
// the instance's own values or their item texts change.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class TSortamentEx;
namespace osys {
class PlaceableSubscriber;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmSortamentExViewer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSortamentExViewer(QWidget* parent = nullptr);
    ~TfrmSortamentExViewer() override;

    // The handle root the frame follows the instance through (it must outlive the frame's binding);
    // without one the frame makes its own from the instance's object space.
    void SetSystemHandle(osys::SystemHandle* system);
    // Draws the instance (none: clears the picture).
    void SetSortamentEx(TSortamentEx* instance);
    TSortamentEx* GetSortamentEx() const;

    QScrollArea* ScrollBox() const { return scrollBox_; }
    QLabel* Image() const { return image_; }
    QComboBox* FontSizeBox() const { return fontSize_; }
    QCheckBox* ItalicBox() const { return italic_; }
    // The picture as last drawn and how many times it was drawn.
    const QImage& Picture() const { return picture_; }
    int DrawCount() const { return drawCount_; }
    // The font the designation is drawn in: the frame's, at the chosen size and slant.
    QFont DrawingFont() const;

    void Redraw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QScrollArea* scrollBox_;
    QLabel* image_;
    QComboBox* fontSize_;
    QCheckBox* italic_;
    QImage picture_;
    int drawCount_ = 0;
    osys::SystemHandle* system_ = nullptr;
    std::unique_ptr<osys::SystemHandle> ownSystem_;
    std::unique_ptr<osys::ReferenceHandle> instance_;
    std::unique_ptr<osys::PlaceableSubscriber> follower_;
};
