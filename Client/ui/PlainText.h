#pragma once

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
