/*
 * Keeps registry-like keys and values in an XML tree and moves a current key through it. OpenKey
 * resolves a path to an element, and the value methods then work on the "data" children of that
 * element. Changes stay in memory until Flush or SaveToFile writes them, except that ResetDocument
 * flushes by itself. The current key is a plain pointer into the tree the document owns, so it has
 * to be set again whenever the document is replaced or the key's element is freed. A failed load
 * leaves its reason in loadError_, which also blocks Flush.
 */
#include "Client/base/RegistryXML.h"

#include "Client/base/Localization.h"

#include <QDir>
#include <QFileInfo>

namespace {

const xmlChar* xc(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// An element with no name attribute never matches, not even when the wanted name is empty.
bool isNamedElement(const xmlNode* node, const char* tag, const QString& name) {
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, xc(tag)) &&
           HasXMLAttribute(node, QStringLiteral("name")) &&
           GetXMLAttribute(node, QStringLiteral("name")) == name;
}

xmlNodePtr firstChild(xmlNodePtr parent, const char* tag, const QString& name) {
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (isNamedElement(c, tag, name))
            return c;
    return nullptr;
}

xmlNodePtr appendNamed(xmlNodePtr parent, const char* tag, const QString& name) {
    xmlNodePtr e = nullptr;
    AppendXMLElement(parent, QLatin1String(tag), nullptr, e);
    SetXMLAttribute(e, QStringLiteral("name"), name);
    return e;
}

} // namespace

// The order of the names follows TRegistryXMLType: 5 gives "bool", while -1 or 10 falls back to
// "unknown".
QString RegistryXMLTypeName(int typeIndex) {
    static const char* const names[] = {"unknown", "string", "integer", "float",    "text",
                                        "bool",    "date",   "time",    "datetime", "refobject"};
    if (typeIndex < 0 || typeIndex >= static_cast<int>(std::size(names)))
        typeIndex = 0;
    return QLatin1String(names[typeIndex]);
}

QString TRegistryXML::EmptyDocumentText() {
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config CRC=\"{CC329F9D-3FA1-4DF2-B270-65F76544F495}\"/>");
}

TRegistryXML::TRegistryXML(const QString& fileName) {
    LoadFromFile(fileName);
}

// The old tree goes with the old document, so the current key must move to the new root at once.
void TRegistryXML::setEmptyDocument() {
    doc_ = LoadXMLDocument(EmptyDocumentText());
    current_ = root();
}

xmlNodePtr TRegistryXML::root() const {
    return doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr;
}

void TRegistryXML::LoadFromFile(const QString& fileName) {
    fileName_ = fileName;
    // Cleared before the missing-file branch, because Flush writes nothing while an error is set
    // and the new file would not be made.
    loadError_.clear();
    if (!QFileInfo::exists(fileName)) {
        ResetDocument();
        return;
    }
    try {
        // The file comes from outside (an installer, a configuration tool, a user's editor): bounded,
        // and no document type, so no entity can expand or loop.
        TXMLReadLimits limits;
        limits.MaxTextSize = MaxFileSize;
        limits.MaxDepth = 64;
        limits.MaxElements = 100000;
        doc_ = LoadXMLDocumentFromFile(fileName, limits);
        current_ = root();
    } catch (const EXMLError& e) {
        // The file is someone else's to repair; it is never replaced behind their back.
        loadError_ = e.Text();
        setEmptyDocument();
    }
}

void TRegistryXML::ResetDocument() {
    setEmptyDocument();
    Flush();
}

void TRegistryXML::LoadFromText(const QString& text) {
    loadError_.clear();
    try {
        doc_ = LoadXMLDocument(text);
        current_ = root();
    } catch (const EXMLError& e) {
        loadError_ = e.Text();
        setEmptyDocument();
    }
}

void TRegistryXML::Flush() {
    // The file that could not be read is the user's: the empty document never goes over it.
    if (!fileName_.isEmpty() && loadError_.isEmpty())
        SaveXMLDocument(doc_.get(), fileName_);
}

void TRegistryXML::SaveToFile(const QString& fileName) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    SaveXMLDocument(doc_.get(), fileName);
}

// "A\B\" gives A, B; "\A" gives an empty part and A; an empty path gives no parts.
QStringList TRegistryXML::SplitKeyPath(const QString& path) {
    QStringList parts = path.split('\\');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Strips the empty first part that marks an absolute path. It fails for a relative path when there
// is no current key, so after DeleteKey the next path must begin with "\". The path "\" alone
// leaves no parts and means the root itself.
bool TRegistryXML::resolveStart(const QString& path, xmlNodePtr& start, QStringList& parts) const {
    parts = SplitKeyPath(path);
    start = current_;
    if (!parts.isEmpty() && parts.first().isEmpty()) {
        parts.removeFirst();
        start = root();
    }
    return start != nullptr;
}

// Keys of the same name may stand side by side, so a dead end goes back to the next sibling: with
// two keys A of which only the second holds B, "A\B" is found in the second.
xmlNodePtr TRegistryXML::findKey(xmlNodePtr start, const QStringList& parts, int index) const {
    if (index == parts.size())
        return start;
    // Depth first in child order: the first match in document order, as an XPath query would give.
    for (xmlNodePtr c = start->children; c; c = c->next) {
        if (!isNamedElement(c, "key", parts[index]))
            continue;
        if (xmlNodePtr found = findKey(c, parts, index + 1))
            return found;
    }
    return nullptr;
}

bool TRegistryXML::OpenKey(const QString& path, bool canCreate) {
    if (path.isEmpty())
        return current_ != nullptr;
    xmlNodePtr start = nullptr;
    QStringList parts;
    if (!resolveStart(path, start, parts)) {
        current_ = nullptr;
        return false;
    }
    if (xmlNodePtr found = findKey(start, parts, 0)) {
        current_ = found;
        return true;
    }
    if (!canCreate) {
        current_ = nullptr;
        return false;
    }
    // Reuse what exists, create the rest.
    xmlNodePtr e = start;
    // This walk takes the first key of each name and does not go back: if neither of two keys A
    // holds C, "A\C" is created in the first.
    for (const QString& part : parts) {
        xmlNodePtr next = firstChild(e, "key", part);
        e = next ? next : appendNamed(e, "key", part);
    }
    current_ = e;
    return true;
}

bool TRegistryXML::KeyExists(const QString& path) {
    if (path.isEmpty())
        return false;
    xmlNodePtr start = nullptr;
    QStringList parts;
    return resolveStart(path, start, parts) && findKey(start, parts, 0) != nullptr;
}

// An empty path clears the current key. The key's own attributes, its name among them, stay, and
// it remains current.
void TRegistryXML::ClearKey(const QString& path) {
    if (!OpenKey(path, true) || !current_)
        return;
    for (xmlNodePtr c = current_->children; c;) {
        // The next sibling is read before the node is freed, as its links are gone afterwards.
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
}

void TRegistryXML::DeleteKey(const QString& path) {
    // The root element is never removed, though the call still leaves no current key.
    if (OpenKey(path, false) && current_ && current_ != root()) {
        xmlUnlinkNode(current_);
        xmlFreeNode(current_);
    }
    current_ = nullptr;
}

void TRegistryXML::RenameKey(const QString& name) {
    if (current_)
        SetXMLAttribute(current_, QStringLiteral("name"), name);
}

xmlNodePtr TRegistryXML::GetDataNode(const QString& name, bool create) {
    if (!current_)
        return nullptr;
    if (xmlNodePtr found = firstChild(current_, "data", name))
        return found;
    return create ? appendNamed(current_, "data", name) : nullptr;
}

QString TRegistryXML::ReadValue(const QString& name) {
    return GetXMLNodeText(GetDataNode(name, false));
}

QString TRegistryXML::ReadString(const QString& name) {
    return ReadValue(name);
}

// Without a current key nothing is written and the caller is not told. An existing value is
// overwritten in place, its type included.
void TRegistryXML::WriteValue(const QString& name, const QString& text, int typeIndex) {
    xmlNodePtr e = GetDataNode(name, true);
    if (!e)
        return;
    SetXMLAttribute(e, QStringLiteral("type"), RegistryXMLTypeName(typeIndex));
    SetXMLNodeText(e, text);
}

void TRegistryXML::WriteString(const QString& name, const QString& text) {
    WriteValue(name, text, rxtString);
}

bool TRegistryXML::ReadBool(const QString& name, bool defaultValue) {
    const QString v = ReadValue(name);
    if (v.isEmpty())
        return defaultValue;
    // Longer words do not count: "true" and "10" both read as false, and the default is not used
    // for them.
    return v.size() == 1 && QStringLiteral("1TtYy").contains(v[0]);
}

void TRegistryXML::WriteBool(const QString& name, bool value) {
    WriteValue(name, value ? QStringLiteral("1") : QStringLiteral("0"), rxtBool);
}
