#pragma once

#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace testsupport {

// How the labels and status lines of a window show a data text (a name, a path): those showing it, and
// those of them that would read it as markup (a rich-text label draws "<i>и</i>" as a slanted "и").
struct TShownText {
    QStringList labels;
    QStringList asMarkup;
};

inline TShownText ShownText(QWidget* window, const QString& text) {
    TShownText shown;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->text().contains(text))
            continue;
        const QString name =
            label->objectName().isEmpty() ? label->metaObject()->className() : label->objectName();
        shown.labels << name;
        const Qt::TextFormat format = label->textFormat();
        if (format == Qt::RichText || (format != Qt::PlainText && Qt::mightBeRichText(label->text())))
            shown.asMarkup << name;
    }
    return shown;
}

} // namespace testsupport
