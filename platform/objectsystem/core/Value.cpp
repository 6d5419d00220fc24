/*
 * Holds the parts of a tagged value that depend on its type: copying and freeing the payload,
 * default values, parsing, the type check and equality. The type tag says which member of the
 * union is valid, so each function switches on it before touching the payload. Texts, blobs and
 * moments are owned heap copies; copying and releasing must agree on these three, or a payload
 * leaks or is freed twice. Everything else lies in the union itself.
 */
#include "platform/objectsystem/core/Value.h"

namespace osys {

// The accessors return references, so a value of another type needs an object to refer to that
// outlives the call; the function-local static provides it. The blob and moment versions work
// alike.
const QString& Value::emptyString() {
    static const QString s;
    return s;
}

const QByteArray& Value::emptyBlob() {
    static const QByteArray b;
    return b;
}

const QDateTime& Value::emptyDateTime() {
    static const QDateTime dt;
    return dt;
}

// Overwrites the payload without freeing it, so the target must own nothing yet. The copy
// constructor meets this; assignment copies into a temporary and swaps.
void Value::copyFrom(const Value& other) {
    type_ = other.type_;
    switch (type_) {
    case ValueType::String:
        p_.s = new QString(*other.p_.s);
        break;
    case ValueType::Blob:
        p_.bytes = new QByteArray(*other.p_.bytes);
        break;
    case ValueType::DateTime:
        p_.dt = new QDateTime(*other.p_.dt);
        break;
    default:
        // An object pointer is copied as it is: both values then refer to the same object and
        // neither owns it.
        p_ = other.p_;
    }
}

void Value::release() noexcept {
    switch (type_) {
    case ValueType::String:
        delete p_.s;
        break;
    case ValueType::Blob:
        delete p_.bytes;
        break;
    case ValueType::DateTime:
        delete p_.dt;
        break;
    default:
        break;
    }
    // With the tag back at Null, a second release frees nothing.
    type_ = ValueType::Null;
}

Value Value::defaultOf(AttributeType type) {
    switch (type) {
    case AttributeType::Boolean:
        return boolean(false);
    case AttributeType::Integer:
        return integer(0);
    case AttributeType::Double:
        return real(0.0);
    case AttributeType::String:
        return string(QString());
    case AttributeType::Blob:
        return blob(QByteArray());
    case AttributeType::DateTime:
        return dateTime(QDateTime());
    }
    return {};
}

// Numbers and moments are trimmed before parsing, booleans are compared as given. For Integer, "
// 42 " gives 42, while "4x" and the too large "3000000000" give null. A string or blob never
// fails: empty text gives an empty value, not null.
Value Value::fromText(AttributeType type, const QString& text) {
    bool ok = true;
    switch (type) {
    case AttributeType::Boolean:
        if (text.compare("true", Qt::CaseInsensitive) == 0 || text == "1")
            return boolean(true);
        if (text.compare("false", Qt::CaseInsensitive) == 0 || text == "0")
            return boolean(false);
        return {};
    case AttributeType::Integer: {
        const int i = text.trimmed().toInt(&ok);
        return ok ? integer(i) : Value();
    }
    case AttributeType::Double: {
        const double d = text.trimmed().toDouble(&ok);
        return ok ? real(d) : Value();
    }
    case AttributeType::String:
        return string(text);
    case AttributeType::Blob:
        return blob(text.toUtf8());
    case AttributeType::DateTime: {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        return dt.isValid() ? dateTime(dt) : Value();
    }
    }
    return {};
}

// Types must match exactly, without conversion: an integer 3 does not fit a Double attribute. An
// object reference fits no attribute type.
bool Value::fits(AttributeType type) const {
    switch (type_) {
    case ValueType::Null:
        return true;
    case ValueType::Boolean:
        return type == AttributeType::Boolean;
    case ValueType::Integer:
        return type == AttributeType::Integer;
    case ValueType::Double:
        return type == AttributeType::Double;
    case ValueType::String:
        return type == AttributeType::String;
    case ValueType::Blob:
        return type == AttributeType::Blob;
    case ValueType::DateTime:
        return type == AttributeType::DateTime;
    case ValueType::Object:
        return false;
    }
    return false;
}

// Values of different types are unequal even when their numbers agree: integer 1 differs from real
// 1.0. Objects compare by identity, and a NaN is unequal even to itself.
bool operator==(const Value& a, const Value& b) {
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case ValueType::Null:
        return true;
    case ValueType::Boolean:
        return a.p_.b == b.p_.b;
    case ValueType::Integer:
        return a.p_.i == b.p_.i;
    case ValueType::Double:
        return a.p_.d == b.p_.d;
    case ValueType::String:
        // Case matters: a change of letter case is a change.
        return *a.p_.s == *b.p_.s;
    case ValueType::Blob:
        return *a.p_.bytes == *b.p_.bytes;
    case ValueType::DateTime:
        return *a.p_.dt == *b.p_.dt;
    case ValueType::Object:
        return a.p_.o == b.p_.o;
    }
    return false;
}

} // namespace osys
