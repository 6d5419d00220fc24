#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

// Metadata of a business model: classes, their numbered members and the associations between them.
// A Model is built once by ModelLoader and never changes afterwards; everything here is read through
// const pointers that stay valid as long as the Model lives.
namespace osys {

struct ClassInfo;
struct MemberInfo;
struct AssociationInfo;

enum class AttributeType : quint8 { Boolean, Integer, Double, String, Blob, DateTime };

// What a member holds: a value, one object, or an ordered list of objects.
enum class MemberKind : quint8 { Attribute, SingleLink, MultiLink };

// What an association member stands for.
enum class LinkPart : quint8 {
    None,        // an attribute
    Role,        // an association end: the objects at the other end
    LinkObjects, // the link objects that accompany a role of an association with a link class
    LinkEnd      // on a link class: one of the two objects its pair joins
};

enum class DerivationKind : quint8 {
    None,
    Ocl,  // the model's expression, evaluated by the installed evaluator
    Code, // computed by the object's code class; subscribes to declared paths
    Flag, // a bit or a bit field of an Integer member of the same object, with write-back
    Held  // keeps what was last assigned; starts false / empty
};

enum class Aggregation : quint8 { None, Aggregate, Composite };
enum class DeleteAction : quint8 { Allow, Cascade };
enum class TableMapping : quint8 { Own, Parent, Children };

struct FlagSpec {
    QString word;          // name of the Integer member that holds the bits
    int wordMember = -1;   // its member number
    qint32 mask = 0;       // the bit, or the bits of the field (kept in place, not shifted)
    bool inverted = false; // Boolean flags: true while the bit is clear
    bool readOnly = false; // no write-back
};

struct Derivation {
    DerivationKind kind = DerivationKind::None;
    QString expression;             // Ocl
    bool pending = false;           // the OCL text or the code body is still to be written
    QStringList subscribes;         // Code: member paths from the object, e.g. "partOf.path"
    std::vector<QStringList> paths; // the same, split at the dots
    bool reverse = false;           // Code: the code class has a write-back
    FlagSpec flag;                  // Flag
};

struct MemberInfo {
    QString name;
    int index = -1;                   // member number, continuing the base class's numbering
    const ClassInfo* owner = nullptr; // the class that declares the member
    MemberKind kind = MemberKind::Attribute;
    LinkPart linkPart = LinkPart::None;

    // Attributes.
    AttributeType type = AttributeType::String;
    QString typeName; // the model's spelling ("ShortString", "Currency", "Date" ...)
    int length = 0;   // Strings: 255 unless the model says; -1 unbounded
    bool allowNull = false;
    bool indexed = false;                    // the database indexes its column in every table
    std::vector<const ClassInfo*> indexedIn; // or only in the tables that hold these classes' objects
    QString initial;                         // initial value as text; empty = none
    bool hasInitial = false;

    // Both.
    bool persistent = false; // declared persistent and the owner class is persistent
    bool external = false;   // kept outside the database by an external persistence layer
    QString column;          // column name hint; empty = derived from the member name
    Derivation derivation;

    // Association members.
    const AssociationInfo* association = nullptr;
    int end = -1;                      // Role/LinkObjects: the association end; LinkEnd: see AssociationInfo
    const ClassInfo* target = nullptr; // class of the referenced objects
    int lower = 0;
    int upper = 1; // -1: unbounded
    bool navigable = true;
    bool ordered = false;
    Aggregation aggregation = Aggregation::None;
    DeleteAction deleteAction = DeleteAction::Allow;
    bool embedded = false;                   // a single link kept as a column of the owner's table
    const MemberInfo* otherEnd = nullptr;    // Role: the opposite role (null when it is no member)
    const MemberInfo* linkObjects = nullptr; // Role of a link-class association: its link-object member
    const MemberInfo* role = nullptr;        // LinkObjects: the role it accompanies

    bool isAttribute() const { return kind == MemberKind::Attribute; }
    bool isLink() const { return kind != MemberKind::Attribute; }
    bool isMulti() const { return kind == MemberKind::MultiLink; }
    bool isDerived() const { return derivation.kind != DerivationKind::None; }
    // Changes of the member make a persistent object dirty: a persistent, non-derived attribute, an
    // embedded single link of a persistent association, or an end of a persistent link object.
    bool isStored() const { return stored_; }
    // Stored in a column of the database (stored and not kept outside).
    bool hasColumn() const { return stored_ && !external; }
    // May be assigned: not derived, or derived with a write-back (flag, held, reverse-derived code).
    bool isMutable() const;
    // The characters a stored string holds in its column; 0 when unbounded (a Text member, a member
    // without length, any other type).
    int textWidth() const;

    bool stored_ = false;
};

struct AssociationEnd {
    QString role;
    const ClassInfo* on = nullptr;      // the class that has the role as a member
    const MemberInfo* member = nullptr; // null for a non-navigable end of a derived association
};

struct AssociationInfo {
    QString name;
    QString nameSpace;
    QString key; // qualified key: "namespace::name", or the name alone without a namespace
    bool persistent = false;
    bool derived = false;
    const ClassInfo* linkClass = nullptr;
    AssociationEnd ends[2];
    // On the link class: linkEndMember[k] holds the object of class ends[k].on. The member holding
    // the object of ends[0].on is named after the second role and numbered first.
    const MemberInfo* linkEndMember[2] = {nullptr, nullptr};
    int order = -1; // position in model order
};

struct ClassInfo {
    QString name;
    QString nameSpace;
    const ClassInfo* base = nullptr;
    bool abstract = false;
    bool persistent = false;
    QString table; // table name hint; empty = derived from the class name
    TableMapping tableMapping = TableMapping::Own;
    int typeCode = -1;                        // fixed type code when the model gives one
    bool partiallyExternal = false;           // some stored members are kept outside the database
    int index = -1;                           // position in the top-sorted class order
    int depth = 0;                            // 0 for the root
    int firstOwnMember = 0;                   // number of the first member the class declares
    std::vector<const MemberInfo*> members;   // all members, inherited first, by member number
    std::vector<const ClassInfo*> subclasses; // direct subclasses, by name ignoring case
    const AssociationInfo* linkOf = nullptr;  // the association this class is the link class of
    // Where an object keeps each member's slot: k >= 0 is place k of the array every object has,
    // k < 0 place ~k of the array of computed members (derived, not held), made when the first of them
    // is needed. A loaded object whose derived members are never read so costs no memory for them.
    std::vector<int> slotOf; // by member number
    int plainSlots = 0;
    int computedSlots = 0;

    int memberCount() const { return int(members.size()); }
    const MemberInfo* member(int number) const { return members[size_t(number)]; }
    // Exact spelling first, then ignoring case. Null when the class has no such member.
    const MemberInfo* findMember(const QString& name) const;
    int memberIndex(const QString& name) const {
        const MemberInfo* m = findMember(name);
        return m ? m->index : -1;
    }
    // True for the class itself and every class below it; constant time.
    bool isA(const ClassInfo* other) const { return other && other->pre_ <= pre_ && pre_ <= other->last_; }
    // The model name with its first letter upper-cased: the name of the generated code class without
    // its "T" ("TmpCoatingEx" for "tmpCoatingEx").
    QString expressionName() const;

    // Filled by the loader.
    std::vector<std::unique_ptr<MemberInfo>> own_;
    QHash<QString, const MemberInfo*> byName_;
    QHash<QString, const MemberInfo*> byFoldedName_;
    int pre_ = 0;
    int last_ = 0;
};

class Model {
public:
    const QString& name() const { return name_; }
    // Checksum over classes, members and roles; generated code records it to detect a stale build.
    const QString& checksum() const { return checksum_; }
    const ClassInfo* root() const { return classes_.front(); }
    // Top-sorted: the root first, then breadth-first, the direct subclasses of each class by name
    // ignoring case. ClassInfo::index is the position here.
    const std::vector<const ClassInfo*>& classes() const { return classes_; }
    // Ignoring case.
    const ClassInfo* findClass(const QString& name) const;
    const std::vector<const AssociationInfo*>& associations() const { return associations_; }
    // By qualified key ("namespace::name", or the plain name of an association without namespace),
    // ignoring case; a plain name also finds a namespaced association when it is the only one so named.
    const AssociationInfo* findAssociation(const QString& key) const;
    int maxMemberCount() const { return maxMembers_; }

private:
    friend class ModelLoader;
    QString name_;
    QString checksum_;
    std::vector<const ClassInfo*> classes_;
    std::vector<std::unique_ptr<ClassInfo>> ownedClasses_;
    std::vector<const AssociationInfo*> associations_;
    std::vector<std::unique_ptr<AssociationInfo>> ownedAssociations_;
    QHash<QString, const ClassInfo*> classByFoldedName_;
    QHash<QString, const AssociationInfo*> associationByFoldedKey_;
    QHash<QString, QList<const AssociationInfo*>> associationsByFoldedName_;
    int maxMembers_ = 0;
};

QString attributeTypeName(AttributeType type);

// A text's length as its column counts it: in characters, a letter outside the basic plane (two UTF-16
// units) being one.
int charCount(const QString& text);

} // namespace osys
