#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <vector>

// Pictures of one fixed size, kept in order and reached by index: the glyphs of a window's commands,
// the pictures of object kinds. A picture of another size is scaled to the list's size when added.
// Changed() is emitted after every change, so followers (a transformer, a picker) can refresh.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr, int width = 16, int height = 16);

    int Width() const { return width_; }
    int Height() const { return height_; }
    QSize Size() const { return QSize(width_, height_); }
    // Changes the size; the list is emptied.
    void SetSize(int width, int height);

    int Count() const { return int(images_.size()); }
    // Answers the index of the new picture.
    int Add(const QImage& image);
    // Adds the picture with every pixel of the mask colour made transparent.
    int AddMasked(const QImage& image, const QColor& maskColor);
    void Replace(int index, const QImage& image);
    void Delete(int index);
    void Clear();
    // Replaces the whole content in one change.
    void Assign(const std::vector<QImage>& images);

    // An empty picture for an index outside the list.
    QImage Image(int index) const;
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

signals:
    void Changed();

private:
    QImage Fit(const QImage& image) const;

    int width_;
    int height_;
    std::vector<QImage> images_;
};
