/*
 * Cuts overlong paragraphs first and limits their number second, so the pieces made by cutting
 * count towards the limit too.
 */
#include "Client/ui/PlainText.h"

#include <QTextEdit>

QString WithShortParagraphs(const QString& text, qsizetype longest) {
    if (longest <= 0 || text.size() <= longest)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / longest + 1);
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = all.size();
        qsizetype from = start;
        // With a limit of 5, "ab cdefgh" becomes "ab ", "cdefg" and "h": the blank decides the
        // first cut, the limit the second.
        while (end - from > longest) {
            qsizetype cut = from + longest;
            // A blank within the limit keeps the words whole; the blank stays at the end of its line.
            for (qsizetype at = from + longest; at > from; --at)
                if (all[at - 1].isSpace()) {
                    cut = at;
                    break;
                }
            // A surrogate pair stays together.
            if (all[cut - 1].isHighSurrogate() && cut - 1 > from)
                --cut;
            out += all.mid(from, cut - from);
            out += QLatin1Char('\n');
            from = cut;
        }
        out += all.mid(from, end - from);
        if (!last)
            out += QLatin1Char('\n');
        start = end + 1;
    }
    return out;
}

QString ShownPlainText(const QString& text, bool more) {
    QString shown = WithShortParagraphs(text);
    qsizetype end = -1;
    // Looks for the break that ends the last allowed paragraph; a text of exactly 4096 paragraphs
    // has 4095 breaks and stays whole.
    for (int n = 0; n < kMostShownParagraphs; ++n) {
        end = shown.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            break;
    }
    if (end >= 0) {
        shown.truncate(end);
        more = true;
    }
    if (more)
        shown += QStringLiteral("\n…");
    return shown;
}

void ShowLongPlainText(QTextEdit* editor, const QString& text, bool more) {
    if (editor)
        editor->setPlainText(ShownPlainText(text, more));
}
