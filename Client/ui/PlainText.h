#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// Data (names, designations, paths) is shown as plain text. Labels are told so (Qt::PlainText); a
// tool tip has no such switch and is read as rich text whenever Qt guesses markup, so such a text
// is handed over escaped, keeping its line breaks and blanks.
inline QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

// A label that shows data (a name, a path, a text made of names) reads it as plain text, whatever Qt
// would guess from it; answers the label.
inline QLabel* DataLabel(QLabel* label) {
    if (label)
        label->setTextFormat(Qt::PlainText);
    return label;
}
