/*
 * Turns edited text into a typed value and writes values into the member an expression led to;
 * input that does not fit raises an Error.
 */
#include "platform/objectsystem/handles/WriteBack.h"

#include "platform/objectsystem/core/Errors.h"

namespace osys {

void writeMember(const ocl::MemberTarget& target, const Value& value) {
    if (!target)
        throw Error(ErrorCode::NotMutable, QStringLiteral("The expression leads to no member"));
    const MemberInfo* mi = target.object->memberInfo(target.member);
    if (value.isNull() && mi->isAttribute() && mi->type == AttributeType::String)
        target.object->setValue(target.member, Value::string(QString()));
    else
        target.object->setValue(target.member, value);
}

Value valueFromText(const MemberInfo* member, const QString& text) {
    if (!member->isAttribute())
        throw Error(ErrorCode::TypeMismatch, QStringLiteral("%1 holds objects").arg(member->name));
    // Tested before parsing, so that a null from fromText below can only mean unreadable text. For
    // a String member writeMember turns this null into an empty string.
    if (text.isEmpty())
        return Value();
    Value v = Value::fromText(member->type, text);
    if (v.isNull())
        throw Error(ErrorCode::TypeMismatch, QStringLiteral("'%1' is no value of %2 (%3)")
                                                 .arg(text, member->name, attributeTypeName(member->type)));
    return v;
}

} // namespace osys
