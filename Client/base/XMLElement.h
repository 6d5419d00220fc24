#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <libxml/tree.h>
#include <memory>
#include <stdexcept>

// The program's XML layer over libxml2: documents are owned through TXMLDocumentPtr, nodes are plain
// xmlNodePtr into their document. Documents are parsed without loading DTDs, without external
// entities and without network access.

struct TXMLDocumentDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TXMLDocumentPtr = std::unique_ptr<xmlDoc, TXMLDocumentDeleter>;

// Malformed XML, an unreadable file or a failed XPath query; the text is the user's message.
class EXMLError : public std::runtime_error {
public:
    explicit EXMLError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// Caps for XML that comes from outside the program (saved searches, imports, automation clients).
// Each is set by the caller for its format; 0 leaves that measure unchecked.
struct TXMLReadLimits {
    qint64 MaxTextSize = 0; // bytes of the file, or UTF-8 bytes of a text
    int MaxDepth = 0;       // element nesting; the root is depth 1
    int MaxElements = 0;    // elements in the whole document
};

// A new empty document (XML 1.0, no root).
TXMLDocumentPtr CreateDOMDocument();
// The text's own encoding declaration is ignored: the text is already decoded.
TXMLDocumentPtr LoadXMLDocument(const QString& text);
// The file's encoding declaration applies.
TXMLDocumentPtr LoadXMLDocumentFromFile(const QString& fileName);
// The checked readers of outside XML: a document over a cap, or one with a document type declaration
// (whose entities could multiply the text), is refused with EXMLError before its content is used; no
// entity of the text is expanded and nothing is fetched from the network.
TXMLDocumentPtr LoadXMLDocument(const QString& text, const TXMLReadLimits& limits);
TXMLDocumentPtr LoadXMLDocumentFromFile(const QString& fileName, const TXMLReadLimits& limits);
// The declaration with UTF-8 as encoding, directly followed by the root element, unindented.
// Text is written as characters; only markup and the characters XML cannot hold as they are become
// references.
QString XMLDocumentText(const xmlDoc* doc);
// The markup of one node and its content, unindented, text written as characters as above.
QString XMLNodeMarkup(const xmlDoc* doc, const xmlNode* node);
// Writes XMLDocumentText through a temporary file that replaces the file only when complete.
bool SaveXMLDocument(const xmlDoc* doc, const QString& fileName, QString* error = nullptr);

// The nodes the XPath expression selects from the node (a document may be passed cast to
// xmlNodePtr); raises EXMLError for an expression that cannot be evaluated.
QList<xmlNodePtr> SelectXMLNodes(xmlNodePtr node, const QString& xpath);
// The text content of the node and its descendants (CDATA included); empty for no node.
QString GetXMLNodeText(const xmlNode* node);

QString XMLBoolStr(bool value);
// Only the exact text "true" is true.
bool XMLStrToBool(const QString& text);

// Missing nodes and attributes read as the default.
bool HasXMLAttribute(const xmlNode* node, const QString& name);
QString GetXMLAttribute(const xmlNode* node, const QString& name, const QString& defaultValue = {});
int GetXMLAttributeInt(const xmlNode* node, const QString& name, int defaultValue);
bool GetXMLAttributeBool(const xmlNode* node, const QString& name, bool defaultValue);
// Both set (or add) the attribute of an element; other nodes are left alone.
void SetXMLAttribute(xmlNodePtr node, const QString& name, const QString& value);
void XMLNodeSetAttribute(xmlNodePtr node, const QString& name, const QString& value);
void RemoveXMLAttribute(xmlNodePtr node, const QString& name);

// Replaces the node's content with the text; a text that needs CDATA is kept as CDATA section(s), so
// reading the text back gives it unchanged.
void SetXMLNodeText(xmlNodePtr node, const QString& text);

// Creates an element under an element, or as the root of a document that has none, inserted before
// `before` when given (it must be a child of parent), else appended. element is null when nothing
// was created.
void AppendXMLElement(xmlNodePtr parent, const QString& name, xmlNodePtr before, xmlNodePtr& element);
void AppendXMLTextElement(xmlNodePtr parent, const QString& name, const QString& text, xmlNodePtr& element,
                          xmlNodePtr before = nullptr);
// The first node the XPath `name` selects under parent, or a new child element of that name.
void GetOrAddXMLElement(xmlNodePtr parent, const QString& name, xmlNodePtr& element);

// True when the text holds "<", ">" or "&".
bool NeedsCDATA(const QString& text);
// The text inside "<![CDATA[" and "]]>" when it needs CDATA, else the text unchanged. For XML text that
// is put together by hand; the functions above make real CDATA nodes themselves.
QString WrapCDATA(const QString& text);
// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", followed by "<root/>" when a root name is given.
QString XMLHeaderText(const QString& rootName = {});

// A document together with one of its elements.
class TXMLElement {
public:
    // An empty document; no node.
    TXMLElement();
    // Everything before the first "<" (a byte-order mark, stray text) is cut away; raises EXMLError.
    static TXMLElement CreateFromXML(const QString& text);
    // The same through the checked reader of outside XML.
    static TXMLElement CreateFromXML(const QString& text, const TXMLReadLimits& limits);
    TXMLElement(TXMLElement&&) noexcept = default;
    TXMLElement& operator=(TXMLElement&&) noexcept = default;

    // Both take the document element as the node; they raise EXMLError and keep no node on failure.
    void LoadXML(const QString& text);
    void LoadFromFile(const QString& fileName);

    xmlNodePtr Node() const { return node_; }
    void SetNode(xmlNodePtr node) { node_ = node; }
    xmlDoc* Document() const { return doc_.get(); }

    // The node's XML text; empty when there is no node.
    QString GetXML() const;
    // Raises EXMLError for a failed query or when there is no node.
    QList<xmlNodePtr> SelectNodes(const QString& xpath) const;

    bool HasAttribute(const QString& name) const;
    // A missing attribute is added, empty, and empty text is returned.
    QString ReadAttribute(const QString& name);
    void WriteAttribute(const QString& name, const QString& text);
    bool ReadBool(const QString& name);
    // 0 when the attribute is not an integer.
    int ReadInt(const QString& name);
    void WriteBool(const QString& name, bool value);
    void WriteInt(const QString& name, int value);

    // Raises EXMLError when there is no node.
    QString GetText() const;
    // A text with "<", ">" or "&" is stored as CDATA; GetText returns it unchanged.
    void SetText(const QString& text);

private:
    TXMLDocumentPtr doc_;
    xmlNodePtr node_ = nullptr;
};

// ---- DOM helpers of the reports (the object information and the data doctor's findings) ----------

// The XML text of an empty element of that name with one attribute per non-empty name; its value is
// the entry of the same index in values, or empty when values is shorter. Raises EXMLError for a
// name that is no element name.
QString XMLElementText(const QString& name, const QStringList& attributeNames = {},
                       const QStringList& attributeValues = {});
// The text parsed into a document of its own; the element is its root. No node for an empty text;
// raises EXMLError for malformed text.
TXMLElement XMLNodeFromText(const QString& text);
// AppendXMLElement and AppendXMLTextElement in the form the reports call them: the new last child of
// parent (the root when parent is a document without one), none without a parent.
xmlNodePtr XMLAppendElement(const QString& name, xmlNodePtr parent);
xmlNodePtr XMLAppendTextElement(const QString& name, xmlNodePtr parent, const QString& value);
