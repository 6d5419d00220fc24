#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class TkxTrackBar;

// How a track bar looks and what range it covers. Every setter repaints the bar.
class TkxTrackBarProperties {
public:
    explicit TkxTrackBarProperties(TkxTrackBar* bar) : bar_(bar) {}

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int ThumbHeight() const { return thumbHeight_; }
    void SetThumbHeight(int height);
    int ThumbWidth() const { return thumbWidth_; }
    void SetThumbWidth(int width);
    // A percentage bar keeps its range at 0..100 and writes its position with "%".
    bool Percent() const { return percent_; }
    void SetPercent(bool percent);
    int Min() const { return min_; }
    void SetMin(int min);
    int Max() const { return max_; }
    void SetMax(int max);
    const QColor& ThumbColor() const { return thumbColor_; }
    void SetThumbColor(const QColor& color);
    const QColor& FillColor() const { return fillColor_; }
    void SetFillColor(const QColor& color);
    // Kept for the settings that store them; the bar draws no ticks.
    bool Ticks() const { return ticks_; }
    void SetTicks(bool ticks);
    int Frequency() const { return frequency_; }
    void SetFrequency(int frequency);

private:
    void Changed();

    TkxTrackBar* bar_;
    QString caption_;
    int thumbHeight_ = 10;
    int thumbWidth_ = 10;
    bool percent_ = true;
    int min_ = 0;
    int max_ = 100;
    QColor thumbColor_;
    QColor fillColor_ = QColor(192, 192, 192);
    bool ticks_ = false;
    int frequency_ = 0;
};

// A flat percentage bar with a caption, the value written at its right end and a pointed thumb
// underneath; the colour property editor has six of them.
class TkxTrackBar : public QWidget {
    Q_OBJECT
public:
    explicit TkxTrackBar(QWidget* parent = nullptr);

    TkxTrackBarProperties& Properties() { return properties_; }
    int Position() const { return position_; }
    // A percentage bar clamps the value to 0..100. Repaints and raises OnChange.
    void SetPosition(int position);
    // The x of the thumb's point for a position.
    int ThumbX(int position) const;

    std::function<void(TkxTrackBar* sender)> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Half() const { return properties_.ThumbWidth() / 2; }
    // The position under a mouse x.
    int PositionAt(int x) const;

    TkxTrackBarProperties properties_;
    int position_ = 0;
    bool dragging_ = false;
};
