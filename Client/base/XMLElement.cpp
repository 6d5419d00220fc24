/*
 * Parses, queries, edits and writes XML trees through libxml2, passing text as UTF-8 and reporting
 * failed parses and queries as EXMLError. Text and file loads end in one parse routine; those
 * given limits check the size before it, and have it refuse a document type and measure the tree.
 * The free functions work on raw nodes, which belong to the document they hang in. TXMLElement
 * keeps a document with its root element and hands its calls to those functions, so a node taken
 * from it must not be used once that document is replaced or freed.
 */
#include "Client/base/XMLElement.h"

#include "Client/base/FileErrors.h"
#include "Client/base/Localization.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <vector>

namespace {

// Owns the converted bytes, so the pointer from get() dies with the object. A temporary lasts
// until the end of the full call it is written in, which is enough for an argument but not for a
// pointer kept longer.
struct Utf8 {
    explicit Utf8(const QString& s) : bytes(s.toUtf8()) {}
    const xmlChar* get() const { return reinterpret_cast<const xmlChar*>(bytes.constData()); }
    QByteArray bytes;
};

// Copies and frees nothing, for strings that still belong to libxml2; a null pointer gives a null
// string.
QString fromXml(const xmlChar* s) {
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// Takes ownership of a string libxml2 allocated.
QString takeXml(xmlChar* s) {
    QString r = fromXml(s);
    xmlFree(s);
    return r;
}

// Accepts null, so callers that got no node need no test of their own. Documents, attributes and
// text nodes all answer false.
bool isElement(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE;
}

// Given to the XPath context so that a malformed query is not printed to stderr; SelectXMLNodes
// judges by the result instead.
void ignoreError(void*, xmlErrorPtr) {}

// Frees the parser context on every way out of parse, the throws included. The document it built
// is not freed with it and needs its own owner.
struct ParserCtxt {
    ParserCtxt() : ctxt(xmlNewParserCtxt()) {}
    ~ParserCtxt() { xmlFreeParserCtxt(ctxt); }
    xmlParserCtxtPtr ctxt;
};

// Entities are not substituted and no DTD is loaded; blank text between elements is dropped, as the
// program's documents carry no meaningful blanks there.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

// The checked reader stops at a document type declaration, before any of its declarations is read.
void refuseDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // libxml2 passes the parser context itself here, and its _private field carries the address of
    // a flag local to parse.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

QString refusedDocumentTypeText() {
    return LocalizeString("XML-документ с объявлением типа документа (DOCTYPE) не принимается.");
}

// Depth and element count of the tree, walked without recursion; stops at the first cap passed.
void checkTree(const xmlDoc* doc, const TXMLReadLimits& limits) {
    // The explicit stack puts the cost of deep nesting on the heap, so a hostile depth cannot
    // exhaust the call stack before the cap is met.
    struct Level {
        const xmlNode* node;
        int depth;
    };
    std::vector<Level> stack;
    for (const xmlNode* n = doc->children; n; n = n->next)
        if (isElement(n))
            stack.push_back({n, 1});
    qint64 elements = 0;
    while (!stack.empty()) {
        const Level at = stack.back();
        stack.pop_back();
        // Elements are counted as they are taken off the stack. With MaxElements 2, a root with
        // two children throws at the third. The root has depth 1, so with MaxDepth 2 a grandchild
        // of the root throws. A cap of zero or less is off.
        ++elements;
        if (limits.MaxElements > 0 && elements > limits.MaxElements)
            throw EXMLError(LocalizeString("В XML-документе больше %1 элементов.").arg(limits.MaxElements));
        if (limits.MaxDepth > 0 && at.depth > limits.MaxDepth)
            throw EXMLError(
                LocalizeString("Вложенность элементов XML-документа больше %1.").arg(limits.MaxDepth));
        for (const xmlNode* c = at.node->children; c; c = c->next)
            if (isElement(c))
                stack.push_back({c, at.depth + 1});
    }
}

// The size is in bytes, not characters. A size equal to the limit passes, and a limit of zero or
// less switches the check off.
void checkSize(qint64 size, const TXMLReadLimits& limits) {
    if (limits.MaxTextSize > 0 && size > limits.MaxTextSize)
        throw EXMLError(LocalizeString("XML-документ больше допустимого размера (%1 байт).")
                            .arg(QString::number(limits.MaxTextSize)));
}

// A given encoding overrides the one the document declares; null leaves the parser to find it from
// the data. Without limits, neither the document type nor the tree is checked.
TXMLDocumentPtr parse(const QByteArray& data, const QString& source, const char* encoding,
                      const TXMLReadLimits* limits = nullptr) {
    ParserCtxt p;
    if (!p.ctxt)
        throw EXMLError(LocalizeString("Недостаточно памяти для разбора XML."));
    bool documentType = false;
    if (limits) {
        p.ctxt->_private = &documentType;
        p.ctxt->sax->internalSubset = refuseDocumentType;
    }
    const QByteArray url = QFile::encodeName(source);
    xmlDocPtr doc = xmlCtxtReadMemory(p.ctxt, data.constData(), static_cast<int>(data.size()),
                                      url.isEmpty() ? nullptr : url.constData(), encoding, kParseOptions);
    // Tested before well-formedness: the stopped parser also leaves a failed parse, which would
    // otherwise be reported as a syntax error.
    if (documentType) {
        xmlFreeDoc(doc);
        throw EXMLError(refusedDocumentTypeText());
    }
    if (!doc || !p.ctxt->wellFormed) {
        xmlFreeDoc(doc);
        // The error belongs to the parser context, so its message is copied while the context
        // still lives.
        const xmlError* err = xmlCtxtGetLastError(p.ctxt);
        const QString message = err && err->message ? QString::fromUtf8(err->message).trimmed() : QString();
        const int line = err ? err->line : 0;
        if (source.isEmpty())
            throw EXMLError(
                LocalizeString("Ошибка в XML (строка %1): %2").arg(QString::number(line), message));
        throw EXMLError(LocalizeString("Ошибка в XML-файле «%1» (строка %2): %3")
                            .arg(source)
                            .arg(QString::number(line), message));
    }
    // Owned from here on, so the throws below free the document.
    TXMLDocumentPtr owned(doc);
    if (limits) {
        // An external subset named without an internal one never reaches the hook above.
        if (doc->intSubset || doc->extSubset)
            throw EXMLError(refusedDocumentTypeText());
        checkTree(doc, *limits);
    }
    return owned;
}

void removeChildren(xmlNodePtr node) {
    xmlNodePtr child = node->children;
    while (child) {
        // Read before the child is freed, since its links go with it.
        xmlNodePtr next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
}

// "]]>" cannot stand inside one CDATA section: it is split between two.
QStringList cdataParts(const QString& text) {
    // For "a]]>b" the marker is found at 1, so the first part is "a]]" and the search goes on from
    // 3, leaving ">b". Joined, the parts give the text back. An empty text gives one empty part.
    QStringList parts;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(QLatin1String("]]>"), from);
        if (at < 0) {
            parts << text.mid(from);
            return parts;
        }
        parts << text.mid(from, at + 2 - from);
        from = at + 2;
    }
}

} // namespace

TXMLDocumentPtr CreateDOMDocument() {
    return TXMLDocumentPtr(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
}

// The text has just been encoded as UTF-8, so that encoding is forced whatever its declaration
// names.
TXMLDocumentPtr LoadXMLDocument(const QString& text) {
    return parse(text.toUtf8(), QString(), "UTF-8");
}

namespace {
// A pipe would keep the reader waiting for a writer that never comes, a device would never end, a
// folder holds no text: only a regular file is opened.
void RequireRegularFile(const QString& fileName) {
    // A missing file passes here, so that the failed open that follows can give the system's
    // reason.
    if (const QFileInfo info(fileName); info.exists() && !info.isFile())
        throw EXMLError(LocalizeString("«%1» не является обычным файлом.").arg(fileName));
}
} // namespace

TXMLDocumentPtr LoadXMLDocumentFromFile(const QString& fileName) {
    RequireRegularFile(fileName);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EXMLError(
            LocalizeString("Не удается прочитать файл «%1»: %2").arg(fileName, FileFailureReason(f)));
    return parse(f.readAll(), fileName, nullptr);
}

TXMLDocumentPtr LoadXMLDocument(const QString& text, const TXMLReadLimits& limits) {
    const QByteArray data = text.toUtf8();
    checkSize(data.size(), limits);
    return parse(data, QString(), "UTF-8", &limits);
}

TXMLDocumentPtr LoadXMLDocumentFromFile(const QString& fileName, const TXMLReadLimits& limits) {
    RequireRegularFile(fileName);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EXMLError(
            LocalizeString("Не удается прочитать файл «%1»: %2").arg(fileName, FileFailureReason(f)));
    // The size is checked before anything is read, so an oversized file costs no memory.
    checkSize(f.size(), limits);
    // One byte more than allowed is asked for: if the file grew after its size was taken, a limit
    // of 100 reads at most 101 bytes, and the second check refuses them.
    const QByteArray data = f.read(limits.MaxTextSize > 0 ? limits.MaxTextSize + 1 : f.size());
    checkSize(data.size(), limits);
    return parse(data, fileName, nullptr, &limits);
}

namespace {

// The serializer writes every character outside ASCII as a reference when the document names no
// encoding (a document made in memory); the text here is UTF-8 whatever the document came from, so
// the dump runs with UTF-8 named and the document's own name put back afterwards.
QString DumpNodes(const xmlDoc* doc, const xmlNode* first, bool siblings) {
    // The document is changed for the length of the dump despite the const, so no other thread may
    // use it meanwhile.
    auto* d = const_cast<xmlDoc*>(doc);
    const xmlChar* kept = d ? d->encoding : nullptr;
    if (d)
        d->encoding = reinterpret_cast<const xmlChar*>("UTF-8");
    xmlBufferPtr buf = xmlBufferCreate();
    for (const xmlNode* n = first; n; n = siblings ? n->next : nullptr)
        xmlNodeDump(buf, d, const_cast<xmlNode*>(n), 0, 0);
    // Must be undone before the document is freed: libxml2 would try to free the literal as its
    // own string.
    if (d)
        d->encoding = kept;
    QString text = fromXml(xmlBufferContent(buf));
    xmlBufferFree(buf);
    return text;
}

} // namespace

QString XMLNodeMarkup(const xmlDoc* doc, const xmlNode* node) {
    return node ? DumpNodes(doc, node, false) : QString();
}

// The declaration is written anew rather than taken from the document, and names UTF-8, the
// encoding SaveXMLDocument writes.
QString XMLDocumentText(const xmlDoc* doc) {
    QString text = XMLHeaderText();
    if (!doc)
        return text;
    // Everything after the declaration: a document type, comments and instructions stay with the root.
    return text + DumpNodes(doc, doc->children, true);
}

// The target is replaced only by commit(), so a failure at any step leaves an earlier file as it
// was. The first failing step ends the chain, and its reason is the one reported.
bool SaveXMLDocument(const xmlDoc* doc, const QString& fileName, QString* error) {
    QSaveFile f(fileName);
    // A full disk shows only when the buffered text goes out: unchecked, commit() would put the short
    // temporary file in place of the earlier one.
    if (!f.open(QIODevice::WriteOnly) || f.write(XMLDocumentText(doc).toUtf8()) < 0 || !f.flush() ||
        !f.commit()) {
        if (error)
            *error = FileFailureReason(f);
        return false;
    }
    return true;
}

// No match gives an empty list. A null node, a malformed query and one whose result is not a node
// set, such as count(a), throw.
QList<xmlNodePtr> SelectXMLNodes(xmlNodePtr node, const QString& xpath) {
    if (!node)
        throw EXMLError(LocalizeString("Запрос XPath «%1» не к чему применить.").arg(xpath));
    xmlDocPtr doc = node->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(node) : node->doc;
    xmlXPathContextPtr ctxt = xmlXPathNewContext(doc);
    if (!ctxt)
        throw EXMLError(LocalizeString("Недостаточно памяти для разбора XML."));
    ctxt->error = ignoreError;
    // Relative paths start from this node; a path beginning with a slash still starts from the
    // document.
    ctxt->node = node;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(Utf8(xpath).get(), ctxt);
    QList<xmlNodePtr> nodes;
    const bool ok = result && result->type == XPATH_NODESET;
    if (ok && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            nodes << result->nodesetval->nodeTab[i];
    }
    // Both are released before the check below, so a bad query leaks nothing.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctxt);
    if (!ok)
        throw EXMLError(LocalizeString("Неверный запрос XPath «%1».").arg(xpath));
    return nodes;
}

// Joins the text of all descendants, so a value split over several CDATA sections reads back
// whole.
QString GetXMLNodeText(const xmlNode* node) {
    return node ? takeXml(xmlNodeGetContent(node)) : QString();
}

QString XMLBoolStr(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only this exact spelling counts: "True", "1" and " true" are all false.
bool XMLStrToBool(const QString& text) {
    return text == QLatin1String("true");
}

bool HasXMLAttribute(const xmlNode* node, const QString& name) {
    return isElement(node) && xmlHasProp(node, Utf8(name).get()) != nullptr;
}

// The default stands in for an absent attribute only; one present with an empty value gives the
// empty string.
QString GetXMLAttribute(const xmlNode* node, const QString& name, const QString& defaultValue) {
    if (!HasXMLAttribute(node, name))
        return defaultValue;
    return takeXml(xmlGetProp(node, Utf8(name).get()));
}

// The default also replaces a value that is no number or does not fit an int: " 12 " gives 12,
// "12a" the default.
int GetXMLAttributeInt(const xmlNode* node, const QString& name, int defaultValue) {
    bool ok = false;
    const int v = GetXMLAttribute(node, name, QString::number(defaultValue)).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// A present value other than "true" gives false, even when the default is true.
bool GetXMLAttributeBool(const xmlNode* node, const QString& name, bool defaultValue) {
    return XMLStrToBool(GetXMLAttribute(node, name, XMLBoolStr(defaultValue)));
}

void SetXMLAttribute(xmlNodePtr node, const QString& name, const QString& value) {
    if (isElement(node))
        xmlSetProp(node, Utf8(name).get(), Utf8(value).get());
}

void XMLNodeSetAttribute(xmlNodePtr node, const QString& name, const QString& value) {
    SetXMLAttribute(node, name, value);
}

void RemoveXMLAttribute(xmlNodePtr node, const QString& name) {
    if (isElement(node))
        xmlUnsetProp(node, Utf8(name).get());
}

// On an element this removes every child, nested elements included, so pointers to them are dead
// afterwards.
void SetXMLNodeText(xmlNodePtr node, const QString& text) {
    if (!node)
        return;
    if (!isElement(node)) {
        // Text-like nodes keep their kind; the value is taken as it stands, never as markup.
        xmlNodeSetContent(node, nullptr);
        // This call appends, hence the clearing before it.
        xmlNodeAddContent(node, Utf8(text).get());
        return;
    }
    removeChildren(node);
    if (text.isEmpty())
        return;
    if (!NeedsCDATA(text)) {
        xmlAddChild(node, xmlNewDocText(node->doc, Utf8(text).get()));
        return;
    }
    for (const QString& part : cdataParts(text)) {
        const Utf8 u(part);
        xmlAddChild(node, xmlNewCDataBlock(node->doc, u.get(), static_cast<int>(u.bytes.size())));
    }
}

// A null `element` afterwards tells the caller that nothing was added.
void AppendXMLElement(xmlNodePtr parent, const QString& name, xmlNodePtr before, xmlNodePtr& element) {
    element = nullptr;
    if (!parent)
        return;
    if (parent->type == XML_DOCUMENT_NODE) {
        // A document holds one element.
        auto* doc = reinterpret_cast<xmlDocPtr>(parent);
        if (xmlDocGetRootElement(doc))
            return;
        element = xmlNewDocNode(doc, nullptr, Utf8(name).get(), nullptr);
        xmlDocSetRootElement(doc, element);
        return;
    }
    if (!isElement(parent))
        return;
    element = xmlNewDocNode(parent->doc, nullptr, Utf8(name).get(), nullptr);
    // A `before` that is not a child of this parent is ignored and the element goes last.
    if (before && before->parent == parent)
        xmlAddPrevSibling(before, element);
    else
        xmlAddChild(parent, element);
}

void AppendXMLTextElement(xmlNodePtr parent, const QString& name, const QString& text, xmlNodePtr& element,
                          xmlNodePtr before) {
    AppendXMLElement(parent, name, before, element);
    SetXMLNodeText(element, text);
}

// The name serves both as an XPath query and as the new element's name, so it must be a plain
// name. A null parent throws in the query.
void GetOrAddXMLElement(xmlNodePtr parent, const QString& name, xmlNodePtr& element) {
    const QList<xmlNodePtr> found = SelectXMLNodes(parent, name);
    if (!found.isEmpty())
        element = found.first();
    else
        AppendXMLElement(parent, name, nullptr, element);
}

bool NeedsCDATA(const QString& text) {
    return text.contains('<') || text.contains('>') || text.contains('&');
}

// Returns finished markup for text built by hand. SetXMLNodeText makes its own sections and takes
// the plain text.
QString WrapCDATA(const QString& text) {
    if (!NeedsCDATA(text))
        return text;
    return QStringLiteral("<![CDATA[") + cdataParts(text).join(QLatin1String("]]><![CDATA[")) +
           QStringLiteral("]]>");
}

QString XMLHeaderText(const QString& rootName) {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (!rootName.isEmpty())
        text += QStringLiteral("<%1/>").arg(rootName);
    return text;
}

// ---- TXMLElement ----

TXMLElement::TXMLElement() : doc_(CreateDOMDocument()) {}

// Whatever stands before the first "<" is dropped. Text without one becomes empty, which the
// parser refuses with an EXMLError.
TXMLElement TXMLElement::CreateFromXML(const QString& text) {
    TXMLElement e;
    const int lt = text.indexOf('<');
    e.LoadXML(lt < 0 ? QString() : text.mid(lt));
    return e;
}

TXMLElement TXMLElement::CreateFromXML(const QString& text, const TXMLReadLimits& limits) {
    TXMLElement e;
    const int lt = text.indexOf('<');
    e.doc_ = LoadXMLDocument(lt < 0 ? QString() : text.mid(lt), limits);
    e.node_ = xmlDocGetRootElement(e.doc_.get());
    return e;
}

void TXMLElement::LoadXML(const QString& text) {
    // Cleared first because the assignment below frees the document the node points into; if the
    // parse throws, the element is left with no node.
    node_ = nullptr;
    doc_ = LoadXMLDocument(text);
    node_ = xmlDocGetRootElement(doc_.get());
}

void TXMLElement::LoadFromFile(const QString& fileName) {
    node_ = nullptr;
    doc_ = LoadXMLDocumentFromFile(fileName);
    node_ = xmlDocGetRootElement(doc_.get());
}

QString TXMLElement::GetXML() const {
    if (!node_)
        return {};
    return XMLNodeMarkup(doc_.get(), node_);
}

QList<xmlNodePtr> TXMLElement::SelectNodes(const QString& xpath) const {
    return SelectXMLNodes(node_, xpath);
}

bool TXMLElement::HasAttribute(const QString& name) const {
    return HasXMLAttribute(node_, name);
}

// Reading changes the document: an absent attribute is added with an empty value. ReadBool and
// ReadInt do the same through this call.
QString TXMLElement::ReadAttribute(const QString& name) {
    if (!isElement(node_))
        return {};
    if (!HasXMLAttribute(node_, name)) {
        SetXMLAttribute(node_, name, QString());
        return {};
    }
    return GetXMLAttribute(node_, name);
}

void TXMLElement::WriteAttribute(const QString& name, const QString& text) {
    XMLNodeSetAttribute(node_, name, text);
}

bool TXMLElement::ReadBool(const QString& name) {
    return XMLStrToBool(ReadAttribute(name));
}

int TXMLElement::ReadInt(const QString& name) {
    bool ok = false;
    const int v = ReadAttribute(name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TXMLElement::WriteBool(const QString& name, bool value) {
    WriteAttribute(name, XMLBoolStr(value));
}

void TXMLElement::WriteInt(const QString& name, int value) {
    WriteAttribute(name, QString::number(value));
}

// Throws without a node, while SetText then quietly does nothing.
QString TXMLElement::GetText() const {
    if (!node_)
        throw EXMLError(LocalizeString("Нет элемента XML, из которого читается текст."));
    return GetXMLNodeText(node_);
}

void TXMLElement::SetText(const QString& text) {
    SetXMLNodeText(node_, text);
}

// The name goes into markup as it stands and must be a valid element name; values are escaped on
// output. Names "a", "", "b" with values "1", "2" give a="1" and an empty b: the unnamed pair is
// skipped and the missing value is empty.
QString XMLElementText(const QString& name, const QStringList& attributeNames,
                       const QStringList& attributeValues) {
    TXMLElement element;
    element.LoadXML(QStringLiteral("<%1></%1>").arg(name));
    for (int i = 0; i < attributeNames.size(); ++i)
        if (!attributeNames[i].isEmpty())
            element.WriteAttribute(attributeNames[i],
                                   i < attributeValues.size() ? attributeValues[i] : QString());
    return element.GetXML();
}

// Empty text gives an element without a node, whose GetXML is empty. Unlike CreateFromXML, nothing
// before the first "<" is dropped.
TXMLElement XMLNodeFromText(const QString& text) {
    TXMLElement element;
    if (!text.isEmpty())
        element.LoadXML(text);
    return element;
}

xmlNodePtr XMLAppendElement(const QString& name, xmlNodePtr parent) {
    xmlNodePtr element = nullptr;
    AppendXMLElement(parent, name, nullptr, element);
    return element;
}

xmlNodePtr XMLAppendTextElement(const QString& name, xmlNodePtr parent, const QString& value) {
    xmlNodePtr element = nullptr;
    AppendXMLTextElement(parent, name, value, element);
    return element;
}
