#pragma once

#include <QByteArray>
#include <QString>

class TBusinessClassesRoot;
class TDescription;

namespace osys {
class ObjectSpace;
} // namespace osys

// Descriptions of business objects: rich text (RTF) in the "strings" blob of a description object,
// linked to its owner by "description".

// A copy of the description that belongs to no object, in `space` (the description's own when null);
// none for none.
TDescription* CopyDescription(TDescription* description, osys::ObjectSpace* space = nullptr);
// The target's description becomes a copy of the source's (none when the source has none); the
// target's old description is deleted.
void ReplaceDescription(TBusinessClassesRoot* target, TBusinessClassesRoot* source);
// A description gives itself, a document proxy the description of its document, any other object its
// own description; none for none.
TDescription* GetDescriptionObject(TBusinessClassesRoot* object);
// The plain text of the object's description (GetDescriptionObject); empty when there is none or its
// rich text cannot be read. Read within kMaxDescriptionParagraphs and kMaxDescriptionBytes characters,
// what every writer stores at most: a text stored before those caps (millions of line breaks) gives its
// beginning, in the time the largest text written now takes.
QString GetDescriptionPlainText(TBusinessClassesRoot* object);
// The bytes of a description brought in from outside (a client's text, an imported text or file), as it
// comes: plain text in UTF-8 or RTF. One limit for every way in.
inline constexpr qsizetype kMaxDescriptionBytes = 4 * 1024 * 1024;
// The bytes of rich text one description stores at most, whoever writes it: a text within
// kMaxDescriptionBytes as it comes may grow when written as rich text (a letter outside the code page
// takes up to eight bytes, a line break eleven), and what is stored is what every reader reads.
inline constexpr qsizetype kMaxStoredDescriptionBytes = 4 * kMaxDescriptionBytes;
// The paragraphs one description stores at most, whoever writes it: every paragraph is a block of the
// document a reader makes of the text, and the cost of storing and reading grows with them as much as with
// the bytes (a text of a million line breaks is well within the bytes and took seconds each way).
inline constexpr int kMaxDescriptionParagraphs = 10000;
// "Превышен допустимый размер описания (<cap> байт)"
QString DescriptionTooBigText(qint64 cap = kMaxDescriptionBytes);
// "Превышено допустимое число абзацев описания (<cap>)"
QString DescriptionTooManyParagraphsText();
// The plain text of the object's description as far as a window shows it (richtext::kShownBounds);
// *cut (when given) tells whether it goes on. Empty when there is none or it cannot be read.
QString GetDescriptionShownText(TBusinessClassesRoot* object, bool* cut = nullptr);

// The rich text a description stores for text brought in from outside: with rtfAllowed, RTF (a text
// that begins "{\rtf" and reads as RTF from outside: richtext::readOutsideRtf) as it is; anything
// else as plain text in UTF-8. False when the source passes kMaxDescriptionBytes, the RTF cannot be
// read, the text holds more than kMaxDescriptionParagraphs paragraphs (counted before a document is made
// of the whole) or the result would pass kMaxStoredDescriptionBytes (a plain text whose rich text would,
// by its letters and line breaks alone, is refused before it is written); rtf is then empty and why, when
// given, says what failed.
bool DescriptionRtfOf(const QByteArray& source, QByteArray& rtf, bool rtfAllowed = true,
                      QString* why = nullptr);
