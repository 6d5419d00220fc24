/*
 * Turns a server reply in XML into a list of rows and gives typed access to their columns.
 * ReadDataPacket checks the size, parses the text, skips the first element under the root and
 * reads rows from the second. Attributes named "c" plus a number become columns, which callers
 * then fetch with Text or Int. Malformed packets, missing columns and non-integer values all end
 * in EDataPacket.
 */
#include "nuvrelclient/core/DataPacket.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {

[[noreturn]] void bad(const QString& what) {
    throw EDataPacket(QStringLiteral("Ответ сервера не является пакетом данных: ") + what);
}

// Returns the given node itself if it is an element, so finding the following one needs a start at
// its next pointer. Whitespace text between elements is skipped this way.
const xmlNode* nextElement(const xmlNode* n) {
    while (n && n->type != XML_ELEMENT_NODE)
        n = n->next;
    return n;
}

// A failed dump yields an empty string instead of an exception, so the row's columns remain
// usable.
QString rowXml(xmlDocPtr doc, xmlNodePtr row) {
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer || xmlNodeDump(buffer.get(), doc, row, 0, 0) < 0)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())));
}

} // namespace

// Number counts from 0 while the message counts from 1. A column present but empty returns an
// empty string; only an absent one throws.
QString TDataRow::Text(int column) const {
    const auto it = Columns.constFind(column);
    if (it == Columns.constEnd())
        throw EDataPacket(
            QStringLiteral("в строке %1 пакета данных нет столбца c%2.").arg(Number + 1).arg(column));
    return *it;
}

// Surrounding blanks are accepted, so " 12 " gives 12, but an empty text, "1.5" or a number too
// large for int throws.
int TDataRow::Int(int column) const {
    const QString text = Text(column);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EDataPacket(
            QStringLiteral("в строке %1 пакета данных столбец c%2 («%3») не является целым числом.")
                .arg(Number + 1)
                .arg(column)
                .arg(text.left(64)));
    return value;
}

QList<TDataRow> ReadDataPacket(const QString& xml, const TDataPacketLimits& limits) {
    // A blank reply means no rows, not an error.
    if (xml.trimmed().isEmpty())
        return {};
    if (xml.size() > limits.MaxChars)
        bad(QStringLiteral("ответ длиннее %1 знаков.").arg(limits.MaxChars));
    // The text is re-encoded here, so the parser is told UTF-8 explicitly, which overrides any
    // encoding the XML declaration names.
    const QByteArray bytes = xml.toUtf8();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context)
        bad(QStringLiteral("нет памяти."));
    // No network, no DTD loading, no entity substitution and libxml2's own depth and size limits (no
    // XML_PARSE_HUGE): a reply is data, never a pointer elsewhere.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlCtxtReadMemory(context.get(), bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(context.get());
        bad(e && e->message ? QString::fromUtf8(e->message).trimmed()
                            : QStringLiteral("ошибка разбора XML."));
    }
    // A packet declares nothing: a document type could only bring entities from elsewhere.
    if (doc->intSubset || doc->extSubset)
        bad(QStringLiteral("объявление типа документа (DTD) не допускается."));
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* first = root ? nextElement(root->children) : nullptr;
    const xmlNode* rows = first ? nextElement(first->next) : nullptr;
    if (!rows)
        bad(QStringLiteral("в нём нет раздела строк."));
    QList<TDataRow> out;
    for (xmlNode* r = rows->children; r; r = r->next) {
        if (r->type != XML_ELEMENT_NODE)
            continue;
        // Checked before adding: exactly MaxRows rows pass, and one more rejects the whole packet.
        if (out.size() >= limits.MaxRows)
            bad(QStringLiteral("в нём больше %1 строк.").arg(limits.MaxRows));
        TDataRow row;
        row.Number = int(out.size());
        for (const xmlAttr* a = r->properties; a; a = a->next) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(a->name));
            if (!name.startsWith('c'))
                continue;
            // "c12" gives column 12; names such as "code" or "c-1" are ignored.
            bool ok = false;
            const int column = name.mid(1).toInt(&ok);
            if (!ok || column < 0)
                continue;
            // The returned string belongs to the caller, hence xmlFree below. A null result is
            // stored as an empty value, so the column still counts as present.
            xmlChar* value = xmlNodeListGetString(doc.get(), a->children, 1);
            row.Columns.insert(column,
                               value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString());
            xmlFree(value);
        }
        row.Xml = rowXml(doc.get(), r);
        out.append(std::move(row));
    }
    return out;
}
