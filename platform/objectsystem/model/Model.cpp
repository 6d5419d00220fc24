/*
 * Answers questions about the finished metadata: lookups by name, whether a member may be
 * assigned, and how wide a text may be. Lookups fold the case of the name and give null when
 * nothing fits.
 */
#include "platform/objectsystem/model/Model.h"

namespace osys {

// A ShortString of length 255 gives 255; a Text member gives 0 even with the same length, since
// its spelling in the model decides.
int MemberInfo::textWidth() const {
    if (type != AttributeType::String || length <= 0 || typeName.compare("Text", Qt::CaseInsensitive) == 0)
        return 0;
    return length;
}

// Counts each surrogate pair by its high half: a letter followed by an emoji is three UTF-16 units
// and gives 2.
int charCount(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

bool MemberInfo::isMutable() const {
    switch (derivation.kind) {
    case DerivationKind::None:
        // Link objects and the ends of a link object follow the pairs they stand for.
        return linkPart == LinkPart::None || linkPart == LinkPart::Role;
    case DerivationKind::Held:
        return true;
    case DerivationKind::Flag:
        return !derivation.flag.readOnly;
    case DerivationKind::Code:
        return derivation.reverse;
    case DerivationKind::Ocl:
        return false;
    }
    return false;
}

// When two members differ only in case, a spelling that matches neither finds the one with the
// lower number.
const MemberInfo* ClassInfo::findMember(const QString& name) const {
    if (const MemberInfo* m = byName_.value(name))
        return m;
    return byFoldedName_.value(name.toCaseFolded());
}

QString ClassInfo::expressionName() const {
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1);
}

const ClassInfo* Model::findClass(const QString& name) const {
    return classByFoldedName_.value(name.toCaseFolded());
}

const AssociationInfo* Model::findAssociation(const QString& key) const {
    const QString folded = key.toCaseFolded();
    if (const AssociationInfo* a = associationByFoldedKey_.value(folded))
        return a;
    // Two namespaces that share the plain name make it ambiguous, and the answer is null rather
    // than the first.
    const auto sameName = associationsByFoldedName_.value(folded);
    return sameName.size() == 1 ? sameName.front() : nullptr;
}

QString attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::Boolean:
        return QStringLiteral("Boolean");
    case AttributeType::Integer:
        return QStringLiteral("Integer");
    case AttributeType::Double:
        return QStringLiteral("Double");
    case AttributeType::String:
        return QStringLiteral("String");
    case AttributeType::Blob:
        return QStringLiteral("Blob");
    case AttributeType::DateTime:
        return QStringLiteral("DateTime");
    }
    return {};
}

} // namespace osys
