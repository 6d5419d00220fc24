#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

class QTextEdit;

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

// The longest paragraph ShowLongPlainText leaves whole, in characters.
inline constexpr qsizetype kLongestShownParagraph = 4096;
// The text with every paragraph longer than `longest` characters cut into paragraphs of at most that
// many: after the last blank within the limit, or at the limit where the paragraph has none there.
// Nothing else changes: without the line breaks it is the text without them.
QString WithShortParagraphs(const QString& text, qsizetype longest = kLongestShownParagraph);
// Shows a text of any length (a description, which may hold megabytes) so that the window stays
// responsive: an editor lays a document out a paragraph at a time, the paragraphs in sight first and the
// others while the program waits for input; one paragraph is laid out at once, and one without a place to
// break a line takes time with the square of its length (a million such characters: minutes). So the
// paragraphs are cut to at most kLongestShownParagraph characters, and at most kMostShownParagraphs of
// them are shown. `more` (the text is the start of a longer one, or was cut here) ends it with "…".
inline constexpr int kMostShownParagraphs = 4096;
void ShowLongPlainText(QTextEdit* editor, const QString& text, bool more = false);
// The text ShowLongPlainText shows, for an editor of another kind.
QString ShownPlainText(const QString& text, bool more = false);
