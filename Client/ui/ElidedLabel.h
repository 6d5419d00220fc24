#pragma once

#include <QLabel>

// A label for a text of data (an object's name, a status line built of names) that may be longer than
// any window has room for: it asks its window for no more width than an ellipsis, draws the text
// elided ("Сталь конструкционная…") where the text does not fit, and gives the whole text as its tool
// tip. Its text() stays the whole text.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    // The text, shown plain, with the whole of it as the tool tip.
    void SetText(const QString& text);
    QSize minimumSizeHint() const override;
    // Whether the text is drawn elided at the label's present width.
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
};
