#pragma once

#include <QImage>
#include <QSize>

// Shared by the reader and the writer of the layer.
namespace richtext {

// RTF measures in twips; the document in pixels of a 96 dpi screen.
inline qreal twipsToPixels(int twips) {
    return twips / 15.0;
}
inline int pixelsToTwips(qreal pixels) {
    return qRound(pixels * 15.0);
}

// What stands in the document for an object the layer cannot show.
QImage keptPlaceholder(QSize size);

} // namespace richtext
