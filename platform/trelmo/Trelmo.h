#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>
#include <QUuid>

// The request/response objects that automation clients and servers exchange: a request (topic,
// attributes, objects), a response (attributes, objects, error), objects (class id, object id,
// display name, attributes, child objects), attributes (name, text value, child attributes), their
// collections and the call object (a request and a response together).
//
// Every object is reached early-bound through the interfaces below (their methods throw
// automation::Error on failure) and late-bound through IDispatch with the ids of trelmo::dispid.
// Items keep the order in which they were added. Every object offers automation::ISerializable, so it
// travels by value between processes (its CBOR form; see README.md).

namespace trelmo {

using automation::Ptr;

namespace clsid {
constexpr QUuid Request = automation::uuid("{188D189D-4ED7-404B-8DC4-F458B6F65076}");
constexpr QUuid Response = automation::uuid("{79059E91-42F5-4DD0-9A37-7BFC95C2E823}");
constexpr QUuid Call = automation::uuid("{802D6226-0030-4964-93E1-CEE4E1F32701}");
constexpr QUuid Object = automation::uuid("{4EB0DA4A-17FF-47E1-BCAD-93535DF25448}"); // standalone object
constexpr QUuid Attribute = automation::uuid("{AC41F001-7AE9-470A-8B5A-063258382DF5}");
constexpr QUuid AttributeCollection = automation::uuid("{8EB940EC-0C8D-40D7-9B86-5018CFFB16B9}");
constexpr QUuid ObjectCollection = automation::uuid("{31E0BE4B-24FD-49A1-9753-168B62EF0A27}");
} // namespace clsid

// The ProgID under which responses are created ("Trelmo.BOResponse"); the process's class table
// knows it as soon as this library is loaded.
QString responseProgId();

// Dispatch ids (late binding); names in comments are the member names for binding by name.
namespace dispid {
namespace request {
constexpr qint32 Attributes = 1; // get: attribute collection
constexpr qint32 Topic = 2;      // get/put: topic (the request's name)
constexpr qint32 Objects = 3;    // get: object collection
constexpr qint32 Attribute = 4;  // get (name): first attribute of that name, or empty
} // namespace request
namespace response {
constexpr qint32 Count = 1;      // get: number of objects
constexpr qint32 Attributes = 2; // get: attribute collection
constexpr qint32 Item = 3;       // get (index from 0): object
constexpr qint32 XML = 4;        // get: the whole response as XML text
constexpr qint32 Objects = 5;    // get: object collection
constexpr qint32 AddObject = 6;  // call (class id, object id, display name): the new object
constexpr qint32 Clear = 7;      // call: removes attributes and objects
constexpr qint32 SetError = 8;   // call (code, text): attributes "errorcode" and "errormessage"
} // namespace response
namespace object {
constexpr qint32 ObjectID = 1;     // get/put
constexpr qint32 DisplayName = 2;  // get/put
constexpr qint32 ClassID = 3;      // get/put
constexpr qint32 Objects = 4;      // get: child object collection
constexpr qint32 Attributes = 5;   // get: attribute collection
constexpr qint32 Attribute = 6;    // get (name): attribute of that name, created when missing
constexpr qint32 XML = 1610743808; // get: the object as XML text
} // namespace object
namespace attribute {
constexpr qint32 Name = 1;         // get
constexpr qint32 Value = 2;        // get/put: text
constexpr qint32 Attributes = 3;   // get: child attribute collection
constexpr qint32 AsFloat = 4;      // get/put
constexpr qint32 AsInteger = 5;    // get/put
constexpr qint32 AsBoolean = 6;    // get/put
constexpr qint32 Attribute = 7;    // get (name): child attribute of that name, created when missing
constexpr qint32 XML = 1610743808; // get: the attribute as XML text
} // namespace attribute
namespace collection {      // both collections
constexpr qint32 Count = 1; // get
constexpr qint32 Clear = 2; // call
constexpr qint32 Item = 3;  // get (index from 0)
} // namespace collection
namespace attributes {
constexpr qint32 ByName = 4;   // get (name): attribute of that name, created when missing
constexpr qint32 Remove = 5;   // call (name): removes the first of that name; whether one went
constexpr qint32 Exists = 6;   // get (name)
constexpr qint32 Find = 7;     // get (name): first attribute of that name, or empty
constexpr qint32 UnitMode = 8; // get/put: a Boolean the collection keeps for its readers
constexpr qint32 ListMode = 9; // get/put: likewise
constexpr qint32 Add = 201;    // call (name, value): the new attribute
} // namespace attributes
namespace objects {
constexpr qint32 Add = 6; // call (class id, object id, display name): the new object
} // namespace objects
namespace call {
constexpr qint32 Request = 1;  // get
constexpr qint32 Response = 2; // get
} // namespace call
} // namespace dispid

class IBOAttribute;
class IBOAttributeCollection;
class IBOObject;
class IBOObjectCollection;

// An attribute or an object.
class IBOItem : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{16D42597-F51E-46F8-A9D1-98D040DA5ED3}");
    virtual QString xml() const = 0;
};

// Attribute names are compared without regard to letter case; values are texts, read and written
// also as numbers and Booleans ("True"/"False"; reading accepts -1/0/1 and "," or "." as decimal mark).
class IBOAttribute : public IBOItem {
public:
    using Base = IBOItem;
    static constexpr QUuid iid = automation::uuid("{F262BEE6-DAA8-4EAB-958F-589253F8D3B3}");
    virtual QString name() const = 0;
    virtual QString value() const = 0;
    virtual void setValue(const QString& value) = 0;
    virtual double asFloat() const = 0; // throws hr::TypeMismatch for a text that is no number
    virtual void setAsFloat(double value) = 0;
    virtual qint32 asInteger() const = 0;
    virtual void setAsInteger(qint32 value) = 0;
    virtual bool asBoolean() const = 0;
    virtual void setAsBoolean(bool value) = 0;
    virtual Ptr<IBOAttributeCollection> attributes() = 0;
    virtual Ptr<IBOAttribute> attribute(const QString& name) = 0; // child, created when missing
};

class IBOItemCollection : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{231BE669-E7A5-4194-81B1-12F439570297}");
    virtual int count() const = 0;
    virtual void clear() = 0;
    virtual Ptr<IBOItem> itemAt(int index) = 0; // throws hr::BadIndex
};

class IBOAttributeCollection : public IBOItemCollection {
public:
    using Base = IBOItemCollection;
    static constexpr QUuid iid = automation::uuid("{FE05BB59-5F48-435D-8B21-705CA58C0EE3}");
    virtual Ptr<IBOAttribute> item(int index) = 0; // throws hr::BadIndex
    virtual Ptr<IBOAttribute> add(const QString& name, const QString& value) = 0;
    virtual Ptr<IBOAttribute> find(const QString& name) = 0;   // the first of that name, or empty
    virtual Ptr<IBOAttribute> byName(const QString& name) = 0; // the first of that name, created when missing
    virtual bool remove(const QString& name) = 0;              // the first of that name
    virtual bool exists(const QString& name) const = 0;
    // Two switches that writers set for the readers of a collection (a unit's attributes, a list of
    // entries); the collection keeps and carries them and does nothing else with them.
    virtual bool unitMode() const = 0;
    virtual void setUnitMode(bool on) = 0;
    virtual bool listMode() const = 0;
    virtual void setListMode(bool on) = 0;
};

class IBOObjectCollection : public IBOItemCollection {
public:
    using Base = IBOItemCollection;
    static constexpr QUuid iid = automation::uuid("{3B531410-3836-4243-B3A2-9D60026BAFF3}");
    virtual Ptr<IBOObject> item(int index) = 0; // throws hr::BadIndex
    virtual Ptr<IBOObject> add(const QString& classId, const QString& objectId,
                               const QString& displayName) = 0;
};

class IBOObject : public IBOItem {
public:
    using Base = IBOItem;
    static constexpr QUuid iid = automation::uuid("{85299E3F-6D6B-430B-9CBE-72F28E128D0E}");
    virtual Ptr<IBOAttributeCollection> attributes() = 0;
    virtual Ptr<IBOAttribute> attribute(const QString& name) = 0; // created when missing
    virtual Ptr<IBOObjectCollection> objects() = 0;
    virtual QString objectId() const = 0;
    virtual void setObjectId(const QString& id) = 0;
    virtual QString classId() const = 0;
    virtual void setClassId(const QString& id) = 0;
    virtual QString displayName() const = 0;
    virtual void setDisplayName(const QString& name) = 0;
};

class IBORequest : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{8FA91A6F-C560-452D-AF37-F1EA3456E961}");
    virtual Ptr<IBOAttributeCollection> attributes() = 0;
    virtual QString topic() const = 0;
    virtual void setTopic(const QString& topic) = 0;
    virtual Ptr<IBOAttribute> attribute(const QString& name) = 0; // the first of that name, or empty
    virtual Ptr<IBOObjectCollection> objects() = 0;
};

class IBOResponse : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{97AF12CB-8FF5-4DAF-94D0-2D9A65F64DE3}");
    virtual void clear() = 0;
    virtual int count() const = 0;                // number of objects
    virtual Ptr<IBOObject> object(int index) = 0; // throws hr::BadIndex
    virtual Ptr<IBOAttributeCollection> attributes() = 0;
    // Sets the attributes "errorcode" (the number) and "errormessage" (the text), each created when missing.
    virtual void setError(qint32 code, const QString& message) = 0;
    virtual Ptr<IBOObjectCollection> objects() = 0;
    virtual Ptr<IBOObject> addObject(const QString& classId, const QString& objectId,
                                     const QString& displayName) = 0;
    // <response><attributecollection>...</attributecollection><objectcollection>...</objectcollection></response>
    virtual QString xml() const = 0;
};

// A request and a response that go together.
class IBOCall : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{1F391262-7322-4806-8792-DFA83E15FCE9}");
    virtual Ptr<IBORequest> request() = 0;
    virtual Ptr<IBOResponse> response() = 0;
};

// New empty objects.
Ptr<IBORequest> newRequest();
Ptr<IBOResponse> newResponse();
Ptr<IBOObject> newObject();
Ptr<IBOCall> newCall();
Ptr<IBOAttributeCollection> newAttributeCollection();
Ptr<IBOObjectCollection> newObjectCollection();

// Enters the classes (and "Trelmo.BOResponse") into the process's class table. Loading the library
// does it already; calling it again is harmless.
void registerClasses();

namespace detail {
// Every program that includes this header keeps the library linked (and so its classes registered),
// even when it reaches the objects only late-bound: it may receive them by value from another process.
[[gnu::used]] inline void (*const keepLinked)() = &registerClasses;
} // namespace detail

// Trees deeper than this many levels of attributes or objects are refused when read from CBOR (a
// guard against hostile input; far beyond any real reply).
constexpr int maxNesting = 2000;

} // namespace trelmo
