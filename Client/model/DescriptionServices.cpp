#include "Client/model/DescriptionServices.h"

#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "platform/richtext/Rtf.h"

#include <QTextDocument>

TDescription* CopyDescription(TDescription* description, osys::ObjectSpace* space) {
    if (!description)
        return nullptr;
    osys::ObjectSpace& target = space ? *space : description->space();
    auto* copy = static_cast<TDescription*>(target.create(QString::fromUtf8(TDescription::ClassName)));
    copy->SetStrings(description->GetStrings());
    return copy;
}

void ReplaceDescription(TBusinessClassesRoot* target, TBusinessClassesRoot* source) {
    if (!target)
        return;
    // The copy is taken first: a target that is its own source keeps its text.
    TDescription* copy = CopyDescription(source ? source->GetDescription() : nullptr, &target->space());
    if (TDescription* old = target->GetDescription())
        old->deleteObject();
    target->SetDescription(copy);
}

TDescription* GetDescriptionObject(TBusinessClassesRoot* object) {
    if (!object)
        return nullptr;
    if (auto* description = dynamic_cast<TDescription*>(object))
        return description;
    // A document proxy shows its document's description; one without a document has none.
    auto* owner = dynamic_cast<TBusinessClassesRoot*>(ResolveGostProxy(object));
    return owner && !dynamic_cast<TGOST_Proxy*>(owner) ? owner->GetDescription() : nullptr;
}

namespace {
// As much of a stored description as any writer stores, paragraphs left whole.
constexpr richtext::ShownBounds kDescriptionReadBounds{kMaxDescriptionBytes, kMaxDescriptionParagraphs,
                                                       kMaxDescriptionBytes};
} // namespace

QString GetDescriptionPlainText(TBusinessClassesRoot* object) {
    TDescription* description = GetDescriptionObject(object);
    if (!description)
        return {};
    try {
        return richtext::plainText(description->GetStrings(), kDescriptionReadBounds);
    } catch (const richtext::RtfError&) {
        return {};
    }
}

QString GetDescriptionShownText(TBusinessClassesRoot* object, bool* cut) {
    if (cut)
        *cut = false;
    TDescription* description = GetDescriptionObject(object);
    if (!description)
        return {};
    try {
        // Paragraphs are left whole: the viewers cut them where a line may break (ShowLongPlainText).
        const richtext::ShownBounds bounds{richtext::kShownBounds.chars, richtext::kShownBounds.paragraphs,
                                           richtext::kShownBounds.chars};
        return richtext::plainText(description->GetStrings(), bounds, cut);
    } catch (const richtext::RtfError&) {
        return {};
    }
}

namespace {
// The fewest bytes the rich text of a plain text takes: a line break ends one paragraph and starts the
// next (eleven bytes), a letter outside ASCII is at least an escaped byte (four). Counted before a document
// is made of it, which for millions of lines would take the main thread for seconds.
qint64 LeastRtfBytes(const QString& text) {
    qint64 bytes = 0;
    for (const QChar c : text)
        bytes += c == QLatin1Char('\n') ? 11 : c.unicode() < 0x80 ? 1 : 4;
    return bytes;
}
} // namespace

QString DescriptionTooBigText(qint64 cap) {
    return QStringLiteral("Превышен допустимый размер описания (%1 байт)").arg(cap);
}

QString DescriptionTooManyParagraphsText() {
    return QStringLiteral("Превышено допустимое число абзацев описания (%1)").arg(kMaxDescriptionParagraphs);
}

namespace {
// Whether the plain text holds more paragraphs than a description stores (a line break or a paragraph
// separator starts the next one, as the document made of it has them).
bool TooManyParagraphs(const QString& text) {
    qsizetype paragraphs = 1;
    for (const QChar c : text)
        if ((c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) &&
            ++paragraphs > kMaxDescriptionParagraphs)
            return true;
    return false;
}

// Whether the RTF text holds more paragraphs than a description stores: read only as far as one more.
bool TooManyParagraphs(const QByteArray& rtf) {
    QTextDocument probe;
    return richtext::readRtf(
        rtf, probe,
        richtext::ShownBounds{richtext::kMaxBytes, kMaxDescriptionParagraphs, richtext::kMaxBytes});
}
} // namespace

bool DescriptionRtfOf(const QByteArray& source, QByteArray& rtf, bool rtfAllowed, QString* why) {
    rtf.clear();
    if (source.size() > kMaxDescriptionBytes) {
        if (why)
            *why = DescriptionTooBigText();
        return false;
    }
    try {
        QTextDocument document;
        if (rtfAllowed && source.startsWith("{\\rtf")) {
            if (TooManyParagraphs(source)) {
                if (why)
                    *why = DescriptionTooManyParagraphsText();
                return false;
            }
            // Read once so that a broken RTF text is refused here rather than shown empty later.
            richtext::readOutsideRtf(source, document);
            rtf = source;
            return true;
        }
        const QString text = QString::fromUtf8(source);
        if (TooManyParagraphs(text)) {
            if (why)
                *why = DescriptionTooManyParagraphsText();
            return false;
        }
        if (LeastRtfBytes(text) > kMaxStoredDescriptionBytes) {
            if (why)
                *why = DescriptionTooBigText(kMaxStoredDescriptionBytes);
            return false;
        }
        document.setPlainText(text);
        rtf = richtext::writeRtf(document);
        if (rtf.size() > kMaxStoredDescriptionBytes) {
            rtf.clear();
            if (why)
                *why = DescriptionTooBigText(kMaxStoredDescriptionBytes);
            return false;
        }
        return true;
    } catch (const richtext::RtfError& e) {
        rtf.clear();
        if (why)
            *why = e.message();
        return false;
    } catch (const std::exception& e) {
        rtf.clear();
        if (why)
            *why = QString::fromUtf8(e.what());
        return false;
    }
}
