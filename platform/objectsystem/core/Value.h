#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace osys {

class Object;

enum class ValueType : quint8 { Null, Boolean, Integer, Double, String, Blob, DateTime, Object };

// One value of a member: null or a typed value. 16 bytes; texts, blobs and moments live on the heap
// (implicitly shared), so reading a member never allocates and copying shares the data.
class Value {
public:
    Value() noexcept {}
    Value(const Value& other) { copyFrom(other); }
    Value(Value&& other) noexcept : p_(other.p_), type_(other.type_) { other.type_ = ValueType::Null; }
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value tmp(other);
            swapPayload(tmp);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        swapPayload(other);
        return *this;
    }
    ~Value() { release(); }

    static Value null() { return {}; }
    static Value boolean(bool b) {
        Value v;
        v.type_ = ValueType::Boolean;
        v.p_.b = b;
        return v;
    }
    static Value integer(qint32 i) {
        Value v;
        v.type_ = ValueType::Integer;
        v.p_.i = i;
        return v;
    }
    static Value real(double d) {
        Value v;
        v.type_ = ValueType::Double;
        v.p_.d = d;
        return v;
    }
    static Value string(const QString& s) {
        Value v;
        v.type_ = ValueType::String;
        v.p_.s = new QString(s);
        return v;
    }
    static Value blob(const QByteArray& b) {
        Value v;
        v.type_ = ValueType::Blob;
        v.p_.bytes = new QByteArray(b);
        return v;
    }
    static Value dateTime(const QDateTime& dt) {
        Value v;
        v.type_ = ValueType::DateTime;
        v.p_.dt = new QDateTime(dt);
        return v;
    }
    // A null object gives the null value.
    static Value object(Object* o) {
        Value v;
        if (o) {
            v.type_ = ValueType::Object;
            v.p_.o = o;
        }
        return v;
    }
    // The empty value of an attribute type: false, 0, 0.0, "", empty blob, invalid moment.
    static Value defaultOf(AttributeType type);
    // Parses the model's text of an initial value; null when it does not parse.
    static Value fromText(AttributeType type, const QString& text);

    ValueType type() const { return type_; }
    bool isNull() const { return type_ == ValueType::Null; }
    // The typed content; null or another type gives the empty value of the asked type.
    bool asBoolean() const { return type_ == ValueType::Boolean && p_.b; }
    qint32 asInteger() const { return type_ == ValueType::Integer ? p_.i : 0; }
    double asDouble() const { return type_ == ValueType::Double ? p_.d : 0.0; }
    const QString& asString() const { return type_ == ValueType::String ? *p_.s : emptyString(); }
    const QByteArray& asBlob() const { return type_ == ValueType::Blob ? *p_.bytes : emptyBlob(); }
    const QDateTime& asDateTime() const { return type_ == ValueType::DateTime ? *p_.dt : emptyDateTime(); }
    Object* asObject() const { return type_ == ValueType::Object ? p_.o : nullptr; }

    // Whether the value may be held by an attribute of the type (null always may).
    bool fits(AttributeType type) const;

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    friend class Object;
    friend class ObjectSpace;
    friend class StoreAccess;
    friend class UndoLog;

    static const QString& emptyString();
    static const QByteArray& emptyBlob();
    static const QDateTime& emptyDateTime();

    void copyFrom(const Value& other);
    void release() noexcept;
    void swapPayload(Value& other) noexcept {
        std::swap(p_, other.p_);
        std::swap(type_, other.type_);
    }

    union Payload {
        bool b;
        qint32 i;
        double d;
        Object* o;
        QString* s;
        QByteArray* bytes;
        QDateTime* dt;
    } p_{};
    ValueType type_ = ValueType::Null;
    // State bits of the member slot that holds the value; copying or assigning a Value never
    // touches them.
    quint8 slotState_ = 0;
    quint16 slotFlags_ = 0;
    quint32 reserved_ = 0;
};

static_assert(sizeof(Value) == 16, "a member slot is 16 bytes");

} // namespace osys
