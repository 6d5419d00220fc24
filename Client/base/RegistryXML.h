#pragma once

#include "Client/base/XMLElement.h"

#include <QString>
#include <QStringList>

// A store with the shape of a registry: nested keys holding named, typed values.
class TCustomRegistry {
public:
    virtual ~TCustomRegistry() = default;
    virtual QString ReadValue(const QString& name) = 0;
    virtual void WriteValue(const QString& name, const QString& text, int typeIndex) = 0;
    virtual QString ReadString(const QString& name) = 0;
    virtual void WriteString(const QString& name, const QString& text) = 0;
    virtual bool OpenKey(const QString& path, bool canCreate = true) = 0;
    virtual void ClearKey(const QString& path) = 0;
    virtual void DeleteKey(const QString& path) = 0;
    virtual void RenameKey(const QString& name) = 0;
    virtual bool KeyExists(const QString& path) = 0;
    virtual void Flush() = 0;
};

// Names of the value types, by index, as the "type" attribute holds them.
enum TRegistryXMLType {
    rxtUnknown = 0,
    rxtString = 1,
    rxtInteger = 2,
    rxtFloat = 3,
    rxtText = 4,
    rxtBool = 5,
    rxtDate = 6,
    rxtTime = 7,
    rxtDateTime = 8,
    rxtRefObject = 9,
};
QString RegistryXMLTypeName(int typeIndex);

// The registry over an XML document:
//   <config CRC="..."><key name="A"><key name="B"><data name="V" type="string">text</data>...
// Key paths are split at "\"; a path starting with "\" starts at the root, any other at the current
// key. Reading never changes the document.
class TRegistryXML : public TCustomRegistry {
public:
    // The document of a new or unreadable file.
    static QString EmptyDocumentText();

    // Loads the file (see LoadFromFile).
    explicit TRegistryXML(const QString& fileName);

    // A missing file gets the empty document, which is written to it at once. A file that cannot be
    // read or parsed is left as it is: the document in memory is the empty one and LoadError() tells
    // why. So is a file over MaxFileSize bytes, nested deeper than 64 elements, of more than 100,000
    // elements, or with a document type declaration. The current key becomes the root element.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    virtual void LoadFromFile(const QString& fileName);
    // Loads the empty document and writes it to the file.
    void ResetDocument();
    // Loads the document from text; on failure the empty document (not written) and LoadError().
    void LoadFromText(const QString& text);
    // Writes the document to its file, if it has one and the last load did not fail (LoadError()): the
    // file that could not be read stays as it is. Errors are ignored.
    void Flush() override;
    // Writes the document to another file, creating its folder; the kept file name does not change.
    void SaveToFile(const QString& fileName);

    // Makes the key of the path current. Parts that exist are reused; missing ones are created when
    // canCreate, otherwise the call fails and there is no current key. An empty path changes nothing.
    bool OpenKey(const QString& path, bool canCreate = true) override;
    bool KeyExists(const QString& path) override;
    // Opens (creating) the key and removes everything inside it.
    void ClearKey(const QString& path) override;
    // Removes the key when it exists; afterwards there is no current key.
    void DeleteKey(const QString& path) override;
    void RenameKey(const QString& name) override;

    // The data element of that name in the current key; null when there is none and !create.
    xmlNodePtr GetDataNode(const QString& name, bool create);
    // Empty for a missing value.
    QString ReadValue(const QString& name) override;
    QString ReadString(const QString& name) override;
    void WriteValue(const QString& name, const QString& text, int typeIndex) override;
    void WriteString(const QString& name, const QString& text) override;
    // True for a one-character "1", "T" or "Y" (either case); the default for an empty value.
    bool ReadBool(const QString& name, bool defaultValue);
    void WriteBool(const QString& name, bool value);

    const QString& FileName() const { return fileName_; }
    xmlDoc* Document() const { return doc_.get(); }
    xmlNodePtr CurrentKey() const { return current_; }
    // Why the last load fell back to the empty document; empty when it did not.
    const QString& LoadError() const { return loadError_; }

    // Splits a key path at every "\"; an empty part between two separators stays, a trailing
    // separator adds nothing.
    static QStringList SplitKeyPath(const QString& path);

private:
    void setEmptyDocument();
    xmlNodePtr root() const;
    // The first element in document order that the parts reach from start; null when none.
    xmlNodePtr findKey(xmlNodePtr start, const QStringList& parts, int index) const;
    bool resolveStart(const QString& path, xmlNodePtr& start, QStringList& parts) const;

    TXMLDocumentPtr doc_;
    QString fileName_;
    xmlNodePtr current_ = nullptr;
    QString loadError_;
};
