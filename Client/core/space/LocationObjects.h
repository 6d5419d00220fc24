#pragma once

#include "Client/model/LocationKinds.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QMimeData>
#include <QString>
#include <memory>
#include <vector>

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys
class TSelectedAbleObject;

// Where an object sits in the catalogue window: a tab kind and the chain of objects from the tree's
// top object down to the object. Locations travel as text (favourites, drag and drop, the program
// clipboard, automation clients), so every reader here takes outside input: texts longer than
// kMaxLocationText or with more than kMaxLocationItems items are refused, and no reader throws. A
// text that cannot be read gives kind -1 with the objects read so far; callers test the kind and the
// chain before use and tell the user what they see fit.

// The object of a key of a class. Keys of the forms "P<database id>", "EK_<library key>" (qualified
// by the active classification routine), the fixed-width composite keys of TypoSizeValue, Gluing,
// Couple and CoatingEx, a Binding1C code, a measurement element's id, or an objectID. Keys are looked
// up with bound values, never as OCL text; an unknown class, an "M" key (an in-process address, which
// nothing writes) and every failure give none. A measurement element's exact id is tried before the
// "P" and "M" forms, and a "P" key gives only an object of the class or a descendant. system: none for
// the first registered object space.
osys::Object* FindObjectByKey(osys::ObjectSpace* system, const QString& className, const QString& key);
osys::Object* FindPropDefByKey(const QString& key, osys::ObjectSpace* system = nullptr);
osys::Object* FindMaterialByKey(const QString& key, osys::ObjectSpace* system = nullptr);
// The object a stored location text names. When the object has moved since the text was written,
// the text is rewritten with the object's default location.
osys::Object* ResolveLocationText(osys::ObjectSpace* system, QString& text);

// Installs what other subsystems call of the locations: the favourites' location texts of the
// per-user settings file (written in the context form, read in either). Called once at start-up;
// system: none for the first registered object space at each call.
void InstallLocationServices(osys::ObjectSpace* system = nullptr);

class TLocationObject {
public:
    enum TextForm { tfPlain = 0, tfContext = 1 };

    // An empty location of the kind in the system (none: the first registered object space's).
    explicit TLocationObject(int kind = lkInvalid, osys::ObjectSpace* system = nullptr);
    // The location of an object in a tab kind (33: decided from the classes); related: the document
    // that a document kind was asked through.
    static std::unique_ptr<TLocationObject> CreateForObject(osys::Object* object, osys::Object* related,
                                                            int kind, osys::ObjectSpace* system = nullptr);
    // Reads a text of either form; kind -1 when it cannot be read.
    static std::unique_ptr<TLocationObject> CreateFromText(const QString& text,
                                                           osys::ObjectSpace* system = nullptr);

    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }
    TextForm Form() const { return form_; }
    // The form GetText writes from now on.
    void SetForm(TextForm form) { form_ = form; }
    osys::ObjectSpace* System() const { return system_; }
    osys::Object* GetTarget() const { return chain_.empty() ? nullptr : chain_.back(); }
    osys::Object* GetObject(int index) const;
    int GetCount() const { return int(chain_.size()); }
    const std::vector<osys::Object*>& Chain() const { return chain_; }
    void Add(osys::Object* object) { chain_.push_back(object); }
    // The first chain object of the model class or a descendant; none when there is none.
    osys::Object* FindObjectOfClass(const QString& className) const;
    // Puts replacement where object stands; nothing when it is not in the chain.
    void ReplaceObject(osys::Object* object, osys::Object* replacement);
    // The pair replaces the sortament (kinds 0 and 3) or the material (1, 2, 4, 5, 6) where the tree
    // has a pair node; none when the two are not linked.
    void Normalize();
    // The text in the form the location was made with; empty for an empty chain.
    QString GetText() const;
    // "\" + displayValue of each chain object, behind the first object's partOfPath.
    QString GetPathText() const;
    // The bookmark that selects the location in its tab's tree (root level first).
    osys::TreeBookMark SelectInTree() const;

private:
    void ReadPlain(const QString& text);
    void ReadContext(const QString& text);
    QString FormatPlain() const;
    QString FormatContext() const;

    std::vector<osys::Object*> chain_;
    int kind_;
    osys::ObjectSpace* system_;
    TextForm form_ = tfPlain;
};

// Drag data carrying a location: its text under a MIME type of its own.
class TLocationDragObject : public QMimeData {
    Q_OBJECT
public:
    static QString MimeType();
    explicit TLocationDragObject(std::unique_ptr<TLocationObject> location);
    explicit TLocationDragObject(const QString& text, osys::ObjectSpace* system = nullptr);
    TLocationObject* Location() const { return location_.get(); }
    // The location text of drag data from anywhere; empty when it carries none.
    static QString LocationText(const QMimeData* data);

private:
    std::unique_ptr<TLocationObject> location_;
};

// The parser of outside location texts (automation requests). Side sections marked by the
// characters 2, 3 and 4 are taken out first, the tail after character 1 is kept apart, then the kind
// and the class:key items are read. Nothing here resolves an object.
class TBOLocationParser;
class TBOLocationItem {
public:
    TBOLocationItem(const TBOLocationParser* parser, const QString& className, const QString& key)
        : parser_(parser), className_(className), key_(key) {}
    const QString& ClassName() const { return className_; }
    const QString& Key() const { return key_; }
    // The key with the sections 3 and 4 put back around it, each between two of its marks.
    QString GetText() const;

private:
    const TBOLocationParser* parser_;
    QString className_;
    QString key_;
};

class TBOLocationParser {
public:
    explicit TBOLocationParser(const QString& text);
    int Kind() const { return kind_; }
    const QString& Section(int mark) const; // mark 2, 3 or 4
    const QString& Tail() const { return tail_; }
    int Count() const { return int(items_.size()); }
    // None for an index out of range.
    const TBOLocationItem* Items(int index) const;
    const TBOLocationItem* Last() const { return items_.empty() ? nullptr : &items_.back(); }

private:
    int kind_ = -1;
    QString sections_[3];
    QString tail_;
    std::vector<TBOLocationItem> items_;
};

// The sections 3 and 4 of an outside text and what is left of it before the character 1.
void SplitLocationText(const QString& text, QString& section3, QString& section4, QString& rest);
// Class and key text of the last item; both empty when there is none.
void GetLocationClassAndID(const QString& text, QString& className, QString& key);
// The same; when either is empty, the text before the first ":" is the class and the next at most
// 255 characters the key, or without ":" the whole text is the key.
void GetLocationClassAndIDEx(const QString& text, QString& className, QString& key);
