/*
 * Implements the attributes, objects, collections, requests, responses and calls that clients and
 * servers exchange, with their CBOR form, XML text where offered, late binding and class
 * registration. Containers write and read their children by recursion, and a depth counter travels
 * along to bound the nesting. Decoding fills a fresh object and swaps it in at the end, so a
 * target changes completely or not at all. Children are held by Ptr and handed out as interface
 * pointers to the same objects, so a caller's change shows up in the tree. The dispatch tables
 * convert arguments and results around the early-bound methods.
 */
#include "platform/trelmo/Trelmo.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Serializable.h"
#include "platform/trelmo/TrelmoCodec.h"

#include <QLocale>
#include <QtGlobal>

namespace trelmo {

using namespace automation;

namespace {

Error badIndex(int index, int count) {
    return Error(hr::BadIndex,
                 QStringLiteral("Индекс %1 вне границ списка из %2 элементов.").arg(index).arg(count));
}

template <class T> QByteArray cborOf(const T& object) {
    codec::Writer w;
    object.write(w);
    return w.bytes();
}

template <class T> QString xmlOf(const T& object) {
    codec::XmlWriter x;
    object.writeXml(x);
    return x.text();
}

// Reads a whole CBOR form into a fresh object and swaps the content in only when all of it was read,
// so a failure leaves the target as it was.
template <class T> HResult readFresh(T& target, const QByteArray& bytes, ErrorInfo* error) {
    return codec::readWhole(bytes, error, [&](codec::Reader& r) {
        // fresh.read() throws on damaged data and on bytes after the outermost container, and the
        // swap is then not reached. After a swap, fresh holds the old content and releases it at
        // the end of the scope.
        T fresh;
        fresh.read(r, 0);
        target.swap(fresh);
    });
}

// The ordered items of a collection, with the CBOR array and the XML element they make.
template <class Item> class ItemList : public QList<Ptr<Item>> {
public:
    // QList's own operator[] only asserts its range, so access by a caller's index goes through
    // here; -1 and size() are both refused.
    const Ptr<Item>& checkedAt(int index) const {
        if (index < 0 || index >= this->size())
            throw badIndex(index, int(this->size()));
        return (*this)[index];
    }
    void write(codec::Writer& w) const {
        w.startArray();
        for (const auto& item : *this)
            item->write(w);
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        // Items are appended to whatever the list holds, so reading belongs on a fresh list. An
        // item counts as one level deeper than its owner: a root attribute at depth 0 has children
        // at 1 and grandchildren at 2.
        r.readItems([&] {
            const Ptr<Item> item = make<Item>();
            item->read(r, depth + 1);
            this->append(item);
        });
    }
    // The element is written for an empty list as well, just without content.
    void writeXml(codec::XmlWriter& x, const char* tag) const {
        x.open(tag);
        for (const auto& item : *this)
            item->writeXml(x);
        x.close(tag);
    }
};

// AttributeImpl holds a Ptr to its child collection, whose items are again AttributeImpl; the
// methods that look into the children are therefore defined after the collection class.
class AttributeCollectionImpl;
class ObjectCollectionImpl;

// ---- attribute -------------------------------------------------------------------------------------------

class AttributeImpl final : public DispatchObject<AttributeImpl, IBOAttribute, ISerializable> {
public:
    AttributeImpl() = default;
    AttributeImpl(const QString& name, const QString& value) : name_(name), value_(value) {}

    QString name() const override { return name_; }
    QString value() const override { return value_; }
    void setValue(const QString& value) override { value_ = value; }
    double asFloat() const override { return variantToDouble(value_); }
    void setAsFloat(double value) override {
        // The C locale writes a point as decimal mark whatever the user's settings, and the
        // shortest form still reads back as the same double: 2.50 becomes "2.5".
        value_ = QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    }
    qint32 asInteger() const override { return variantToInt(value_); }
    void setAsInteger(qint32 value) override { value_ = QString::number(value); }
    bool asBoolean() const override { return variantToBool(value_); }
    void setAsBoolean(bool value) override {
        value_ = value ? QStringLiteral("True") : QStringLiteral("False");
    }
    Ptr<IBOAttributeCollection> attributes() override;
    Ptr<IBOAttribute> attribute(const QString& name) override;
    QString xml() const override { return xmlOf(*this); }

    // The same id that registerClasses() enters for this class; the two must stay equal if an
    // attribute sent by value is to be recreated as the right class.
    QUuid cborClassId() const override { return clsid::Attribute; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }

    void write(codec::Writer& w) const;
    void read(codec::Reader& r, int depth);
    void writeXml(codec::XmlWriter& x) const;
    // Exchanges the child collection by pointer: one that a caller got from attributes() before
    // fromCbor() stays alive in the caller's hands but no longer belongs to this attribute.
    void swap(AttributeImpl& o) {
        std::swap(name_, o.name_);
        std::swap(value_, o.value_);
        std::swap(children_, o.children_);
    }
    bool hasChildren() const;

    static const DispatchTable<AttributeImpl>& dispatchTable();

private:
    QString name_;
    QString value_;
    Ptr<AttributeCollectionImpl> children_; // made on first use
};

// ---- attribute collection
// ----------------------------------------------------------------------------------

class AttributeCollectionImpl final
    : public DispatchObject<AttributeCollectionImpl, IBOAttributeCollection, ISerializable> {
public:
    int count() const override { return int(items_.size()); }
    // Removes the attributes only; unitMode and listMode keep their values, so isEmpty() can be
    // false while count() is 0.
    void clear() override { items_.clear(); }
    Ptr<IBOItem> itemAt(int index) override { return Ptr<IBOItem>(items_.checkedAt(index).get()); }
    Ptr<IBOAttribute> item(int index) override { return Ptr<IBOAttribute>(items_.checkedAt(index).get()); }
    Ptr<IBOAttribute> add(const QString& name, const QString& value) override {
        // Appends without looking for the name, so a collection can hold the same name twice; the
        // lookups then see the first one.
        items_.append(make<AttributeImpl>(name, value));
        return Ptr<IBOAttribute>(items_.last().get());
    }
    // Looks without creating: a missing name gives an empty Ptr, which the caller must test.
    Ptr<IBOAttribute> find(const QString& name) override {
        const int i = indexOf(name);
        return i < 0 ? Ptr<IBOAttribute>() : Ptr<IBOAttribute>(items_[i].get());
    }
    // Finds or creates, so even a read of a missing name adds an attribute with an empty value.
    // With "SIZE" present, byName("Size") returns that one and its spelling stays.
    Ptr<IBOAttribute> byName(const QString& name) override {
        const int i = indexOf(name);
        return i < 0 ? add(name, {}) : Ptr<IBOAttribute>(items_[i].get());
    }
    bool remove(const QString& name) override {
        const int i = indexOf(name);
        if (i < 0)
            return false;
        // Only the first match goes; with "a" and "A" in the list, in this order, "A" is left.
        // Removing a name entirely means calling until the answer is false.
        items_.removeAt(i);
        return true;
    }
    bool exists(const QString& name) const override { return indexOf(name) >= 0; }
    bool unitMode() const override { return flags_ & unitFlag; }
    // Changes its own bit alone: with both modes on, flags_ is 3, and switching unit mode off
    // gives 3 & ~1 = 2, which leaves list mode on.
    void setUnitMode(bool on) override { flags_ = on ? flags_ | unitFlag : flags_ & ~unitFlag; }
    bool listMode() const override { return flags_ & listFlag; }
    void setListMode(bool on) override { flags_ = on ? flags_ | listFlag : flags_ & ~listFlag; }

    QUuid cborClassId() const override { return clsid::AttributeCollection; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }

    // Set modes count as content: owners that skip an empty collection when writing CBOR would
    // otherwise lose a mode set on a collection without attributes.
    bool isEmpty() const { return items_.isEmpty() && flags_ == 0; }
    void write(codec::Writer& w) const {
        w.startMap();
        // Zero flags are left out; the reader's fresh collection starts at 0, so nothing is lost.
        // The item array is written even when empty.
        if (flags_)
            w.field("f", qint64(flags_));
        w.key("i");
        items_.write(w);
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        // Keys may come in any order. Returning false makes readFields() skip the value, so a form
        // with additional keys can still be read.
        r.readFields([&](const QString& k) {
            if (k == QLatin1String("f"))
                flags_ = int(r.integer());
            else if (k == QLatin1String("i"))
                items_.read(r, depth);
            else
                return false;
            return true;
        });
    }
    // The modes have no place in the XML; only CBOR carries them.
    void writeXml(codec::XmlWriter& x) const { items_.writeXml(x, "attributecollection"); }
    // Exchanges content, not identity: Content::swap() relies on this to refill a collection that
    // callers already hold.
    void swap(AttributeCollectionImpl& o) {
        items_.swap(o.items_);
        std::swap(flags_, o.flags_);
    }

    static const DispatchTable<AttributeCollectionImpl>& dispatchTable();

private:
    static constexpr int unitFlag = 1;
    static constexpr int listFlag = 2;

    // All lookups by name end here, in a scan from the front that ignores letter case, which is
    // what makes the first of several equal names win. -1 stands for none.
    int indexOf(const QString& name) const {
        for (int i = 0; i < items_.size(); ++i) {
            if (items_[i]->name().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    ItemList<AttributeImpl> items_;
    int flags_ = 0;
};

Ptr<IBOAttributeCollection> AttributeImpl::attributes() {
    // Merely asking creates the collection, and it stays. hasChildren() treats it as absent while
    // it is empty, so asking does not change the CBOR form.
    if (!children_)
        children_ = make<AttributeCollectionImpl>();
    return Ptr<IBOAttributeCollection>(children_.get());
}

Ptr<IBOAttribute> AttributeImpl::attribute(const QString& name) {
    return attributes()->byName(name);
}

bool AttributeImpl::hasChildren() const {
    return children_ && !children_->isEmpty();
}

void AttributeImpl::write(codec::Writer& w) const {
    w.startMap();
    w.field("n", name_);
    w.field("v", value_);
    // Name and value are written even when empty, children only when there are some: an attribute
    // size with value 5 becomes a map with n "size" and v "5" and no key c.
    if (hasChildren()) {
        w.key("c");
        children_->write(w);
    }
    w.end();
}

void AttributeImpl::read(codec::Reader& r, int depth) {
    // Checked before the fields, so too deep a tree fails before the recursion goes further. With
    // maxNesting at 2000, depth 2000 is still read and 2001 refused.
    r.checkDepth(depth);
    r.readFields([&](const QString& k) {
        if (k == QLatin1String("n")) {
            name_ = r.text();
        } else if (k == QLatin1String("v")) {
            value_ = r.text();
        } else if (k == QLatin1String("c")) {
            children_ = make<AttributeCollectionImpl>();
            // The depth is passed on unchanged, because the collection is no level of its own;
            // ItemList::read() adds one for its items.
            children_->read(r, depth);
        } else {
            return false;
        }
        return true;
    });
}

void AttributeImpl::writeXml(codec::XmlWriter& x) const {
    x.open("attribute");
    x.element("name", name_);
    x.element("value", value_);
    // Tests count() and not hasChildren(): the XML has no modes, so a child collection with
    // nothing but a mode set would give an empty element here, though CBOR keeps it.
    if (children_ && children_->count() > 0)
        children_->writeXml(x);
    x.close("attribute");
}

// ---- object and object collection
// ---------------------------------------------------------------------------

class ObjectImpl;

// Ordered objects without any lookup by id or name; duplicates are accepted. The CBOR form is the
// bare array, as there are no modes that would need a map around it. The methods that need the
// complete ObjectImpl are defined after that class.
class ObjectCollectionImpl final
    : public DispatchObject<ObjectCollectionImpl, IBOObjectCollection, ISerializable> {
public:
    int count() const override { return int(items_.size()); }
    void clear() override { items_.clear(); }
    Ptr<IBOItem> itemAt(int index) override;
    Ptr<IBOObject> item(int index) override;
    Ptr<IBOObject> add(const QString& classId, const QString& objectId, const QString& displayName) override;

    QUuid cborClassId() const override { return clsid::ObjectCollection; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override;

    bool isEmpty() const { return items_.isEmpty(); }
    void write(codec::Writer& w) const { items_.write(w); }
    void read(codec::Reader& r, int depth) { items_.read(r, depth); }
    void writeXml(codec::XmlWriter& x) const { items_.writeXml(x, "objectcollection"); }
    void swap(ObjectCollectionImpl& o) { items_.swap(o.items_); }

    static const DispatchTable<ObjectCollectionImpl>& dispatchTable();

private:
    ItemList<ObjectImpl> items_;
};

// A node of the object tree. Both collections are made on first use, so attrs_ and objs_ can be
// null. The const methods write() and writeXml() cannot create them and test for null; the
// accessors and read() go through attrs() and objs(), which do create them.
class ObjectImpl final : public DispatchObject<ObjectImpl, IBOObject, ISerializable> {
public:
    ObjectImpl() = default;
    ObjectImpl(const QString& classId, const QString& objectId, const QString& displayName)
        : classId_(classId), objectId_(objectId), displayName_(displayName) {}

    Ptr<IBOAttributeCollection> attributes() override { return Ptr<IBOAttributeCollection>(attrs().get()); }
    // Adds the attribute when it is missing, unlike RequestImpl::attribute(), which only looks.
    Ptr<IBOAttribute> attribute(const QString& name) override { return attrs()->byName(name); }
    Ptr<IBOObjectCollection> objects() override { return Ptr<IBOObjectCollection>(objs().get()); }
    QString objectId() const override { return objectId_; }
    void setObjectId(const QString& id) override { objectId_ = id; }
    QString classId() const override { return classId_; }
    void setClassId(const QString& id) override { classId_ = id; }
    QString displayName() const override { return displayName_; }
    void setDisplayName(const QString& name) override { displayName_ = name; }
    QString xml() const override { return xmlOf(*this); }

    QUuid cborClassId() const override { return clsid::Object; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }

    void write(codec::Writer& w) const {
        w.startMap();
        w.field("c", classId_);
        w.field("o", objectId_);
        w.field("d", displayName_);
        // An empty collection is omitted just like one that was never made; an attribute
        // collection with a mode set is not empty and is written.
        if (attrs_ && !attrs_->isEmpty()) {
            w.key("a");
            attrs_->write(w);
        }
        if (objs_ && !objs_->isEmpty()) {
            w.key("s");
            objs_->write(w);
        }
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        // Objects and attributes share one count: the attributes of an object at depth 5 are read
        // at depth 6, and so are its child objects.
        r.checkDepth(depth);
        r.readFields([&](const QString& k) {
            if (k == QLatin1String("c"))
                classId_ = r.text();
            else if (k == QLatin1String("o"))
                objectId_ = r.text();
            else if (k == QLatin1String("d"))
                displayName_ = r.text();
            else if (k == QLatin1String("a"))
                attrs()->read(r, depth);
            else if (k == QLatin1String("s"))
                objs()->read(r, depth);
            else
                return false;
            return true;
        });
    }
    void writeXml(codec::XmlWriter& x) const {
        x.open("object");
        x.element("classid", classId_);
        x.element("objectid", objectId_);
        x.element("displayname", displayName_);
        // An object's XML has both collection elements even when there is nothing in them, whereas
        // an attribute leaves its child element out.
        if (attrs_)
            attrs_->writeXml(x);
        else
            x.empty("attributecollection");
        if (objs_)
            objs_->writeXml(x);
        else
            x.empty("objectcollection");
        x.close("object");
    }
    void swap(ObjectImpl& o) {
        std::swap(classId_, o.classId_);
        std::swap(objectId_, o.objectId_);
        std::swap(displayName_, o.displayName_);
        std::swap(attrs_, o.attrs_);
        std::swap(objs_, o.objs_);
    }

    static const DispatchTable<ObjectImpl>& dispatchTable();

private:
    // Returns a reference to the member, valid while the object lives; it is not const because it
    // may create the collection.
    const Ptr<AttributeCollectionImpl>& attrs() {
        if (!attrs_)
            attrs_ = make<AttributeCollectionImpl>();
        return attrs_;
    }
    const Ptr<ObjectCollectionImpl>& objs() {
        if (!objs_)
            objs_ = make<ObjectCollectionImpl>();
        return objs_;
    }

    QString classId_;
    QString objectId_;
    QString displayName_;
    Ptr<AttributeCollectionImpl> attrs_;
    Ptr<ObjectCollectionImpl> objs_;
};

Ptr<IBOItem> ObjectCollectionImpl::itemAt(int index) {
    return Ptr<IBOItem>(items_.checkedAt(index).get());
}
Ptr<IBOObject> ObjectCollectionImpl::item(int index) {
    return Ptr<IBOObject>(items_.checkedAt(index).get());
}
Ptr<IBOObject> ObjectCollectionImpl::add(const QString& classId, const QString& objectId,
                                         const QString& displayName) {
    items_.append(make<ObjectImpl>(classId, objectId, displayName));
    return Ptr<IBOObject>(items_.last().get());
}
HResult ObjectCollectionImpl::fromCbor(const QByteArray& bytes, ErrorInfo* error) {
    return readFresh(*this, bytes, error);
}

// ---- request, response, call
// -----------------------------------------------------------------------------------

// The attributes and objects a request and a response both carry. The collections live as long as
// their owner, so references handed out stay valid; reading and swapping change only their content.
struct Content {
    // Both pointers are set at construction and, being const, are not replaced later, so the
    // owners use them without a null test.
    const Ptr<AttributeCollectionImpl> attrs = make<AttributeCollectionImpl>();
    const Ptr<ObjectCollectionImpl> objs = make<ObjectCollectionImpl>();

    void writeFields(codec::Writer& w) const {
        w.key("a");
        attrs->write(w);
        w.key("s");
        objs->write(w);
    }
    // Returns false for a key it does not know and has then read nothing, so the owner can hand
    // the answer on and readFields() skips the value.
    bool readField(const QString& k, codec::Reader& r, int depth) {
        if (k == QLatin1String("a"))
            attrs->read(r, depth);
        else if (k == QLatin1String("s"))
            objs->read(r, depth);
        else
            return false;
        return true;
    }
    void swap(Content& o) {
        // Swaps what the collections hold; the const pointers themselves could not be swapped.
        attrs->swap(*o.attrs);
        objs->swap(*o.objs);
    }
};

class RequestImpl final : public DispatchObject<RequestImpl, IBORequest, ISerializable> {
public:
    Ptr<IBOAttributeCollection> attributes() override {
        return Ptr<IBOAttributeCollection>(content_.attrs.get());
    }
    QString topic() const override { return topic_; }
    void setTopic(const QString& topic) override { topic_ = topic; }
    // Uses find(), not byName(): a missing attribute gives an empty Ptr and the request stays
    // unchanged.
    Ptr<IBOAttribute> attribute(const QString& name) override { return content_.attrs->find(name); }
    Ptr<IBOObjectCollection> objects() override { return Ptr<IBOObjectCollection>(content_.objs.get()); }

    QUuid cborClassId() const override { return clsid::Request; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }
    void swap(RequestImpl& o) {
        std::swap(topic_, o.topic_);
        content_.swap(o.content_);
    }
    void write(codec::Writer& w) const {
        w.startMap();
        w.field("t", topic_);
        content_.writeFields(w);
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        // The request's own key is tried first and the rest goes to Content. The depth is passed
        // on as given, so the top attributes and objects are read at depth + 1.
        r.readFields([&](const QString& k) {
            if (k == QLatin1String("t")) {
                topic_ = r.text();
                return true;
            }
            return content_.readField(k, r, depth);
        });
    }

    static const DispatchTable<RequestImpl>& dispatchTable();

private:
    QString topic_;
    Content content_;
};

class ResponseImpl final : public DispatchObject<ResponseImpl, IBOResponse, ISerializable> {
public:
    // Empties the collections in place, so callers holding them see them empty rather than
    // detached. The modes are reset one by one because AttributeCollectionImpl::clear() leaves
    // them.
    void clear() override {
        content_.attrs->clear();
        content_.attrs->setUnitMode(false);
        content_.attrs->setListMode(false);
        content_.objs->clear();
    }
    int count() const override { return content_.objs->count(); }
    Ptr<IBOObject> object(int index) override { return content_.objs->item(index); }
    Ptr<IBOAttributeCollection> attributes() override {
        return Ptr<IBOAttributeCollection>(content_.attrs.get());
    }
    void setError(qint32 code, const QString& message) override {
        // Going through byName() makes a second error overwrite the first instead of adding
        // another pair. The code is stored as text, -5 as "-5". Objects already in the response
        // stay.
        content_.attrs->byName(QStringLiteral("errorcode"))->setAsInteger(code);
        content_.attrs->byName(QStringLiteral("errormessage"))->setValue(message);
    }
    Ptr<IBOObjectCollection> objects() override { return Ptr<IBOObjectCollection>(content_.objs.get()); }
    Ptr<IBOObject> addObject(const QString& classId, const QString& objectId,
                             const QString& displayName) override {
        return content_.objs->add(classId, objectId, displayName);
    }
    QString xml() const override { return xmlOf(*this); }

    QUuid cborClassId() const override { return clsid::Response; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }
    void swap(ResponseImpl& o) { content_.swap(o.content_); }
    void write(codec::Writer& w) const {
        w.startMap();
        content_.writeFields(w);
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        r.readFields([&](const QString& k) { return content_.readField(k, r, depth); });
    }
    void writeXml(codec::XmlWriter& x) const {
        x.open("response");
        content_.attrs->writeXml(x);
        content_.objs->writeXml(x);
        x.close("response");
    }

    static const DispatchTable<ResponseImpl>& dispatchTable();

private:
    Content content_;
};

// Owns one request and one response, made together with it and not replaced later, and nests their
// maps under q and r.
class CallImpl final : public DispatchObject<CallImpl, IBOCall, ISerializable> {
public:
    Ptr<IBORequest> request() override { return Ptr<IBORequest>(request_.get()); }
    Ptr<IBOResponse> response() override { return Ptr<IBOResponse>(response_.get()); }

    QUuid cborClassId() const override { return clsid::Call; }
    QByteArray toCbor() const override { return cborOf(*this); }
    HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) override {
        return readFresh(*this, bytes, error);
    }
    // The caller's request and response stay the same objects; only their content changes.
    void swap(CallImpl& o) {
        request_->swap(*o.request_);
        response_->swap(*o.response_);
    }
    void write(codec::Writer& w) const {
        w.startMap();
        w.key("q");
        request_->write(w);
        w.key("r");
        response_->write(w);
        w.end();
    }
    void read(codec::Reader& r, int depth) {
        // A missing key leaves that half of the fresh call empty, and the swap then empties the
        // target's half as well.
        r.readFields([&](const QString& k) {
            if (k == QLatin1String("q"))
                request_->read(r, depth);
            else if (k == QLatin1String("r"))
                response_->read(r, depth);
            else
                return false;
            return true;
        });
    }

    static const DispatchTable<CallImpl>& dispatchTable();

private:
    const Ptr<RequestImpl> request_ = make<RequestImpl>();
    const Ptr<ResponseImpl> response_ = make<ResponseImpl>();
};

// ---- late binding
// ----------------------------------------------------------------------------------------------

template <class I> QVariant var(const Ptr<I>& p) {
    return toVariant(p);
}

const DispatchTable<AttributeImpl>& AttributeImpl::dispatchTable() {
    namespace id = dispid::attribute;
    using T = AttributeImpl;
    // Built once, on first use. An entry with a single lambda can only be read, like Name; a
    // second lambda takes the value of a put. Putting "1,50" to AsFloat converts it to 1.5 and
    // stores "1.5", while the same put to Value stores the text as given.
    static const auto table =
        DispatchTable<T>()
            .property(id::Name, "Name", 0, [](T& a, QVariantList&) { return QVariant(a.name()); })
            .property(
                id::Value, "Value", 0, [](T& a, QVariantList&) { return QVariant(a.value()); },
                [](T& a, QVariantList&, const QVariant& v) { a.setValue(variantToString(v)); })
            .property(id::Attributes, "Attributes", 0,
                      [](T& a, QVariantList&) { return var(a.attributes()); })
            .property(
                id::AsFloat, "AsFloat", 0, [](T& a, QVariantList&) { return QVariant(a.asFloat()); },
                [](T& a, QVariantList&, const QVariant& v) { a.setAsFloat(variantToDouble(v)); })
            .property(
                id::AsInteger, "AsInteger", 0, [](T& a, QVariantList&) { return QVariant(a.asInteger()); },
                [](T& a, QVariantList&, const QVariant& v) { a.setAsInteger(variantToInt(v)); })
            .property(
                id::AsBoolean, "AsBoolean", 0, [](T& a, QVariantList&) { return QVariant(a.asBoolean()); },
                [](T& a, QVariantList&, const QVariant& v) { a.setAsBoolean(variantToBool(v)); })
            .property(id::Attribute, "Attribute", 1,
                      [](T& a, QVariantList& args) { return var(a.attribute(argString(args, 0))); })
            .property(id::XML, "XML", 0, [](T& a, QVariantList&) { return QVariant(a.xml()); });
    return table;
}

// Adds the members both collections share and returns the table, so that a collection's own
// entries can be chained on. T needs count(), clear() and item(). Ids 1 to 3 are taken here; the
// collections' own ids start at 4 and 6 and must not reuse these.
template <class T> DispatchTable<T>& collectionMembers(DispatchTable<T>& t) {
    namespace id = dispid::collection;
    return t.property(id::Count, "Count", 0, [](T& c, QVariantList&) { return QVariant(c.count()); })
        .method(id::Clear, "Clear", 0, 0,
                [](T& c, QVariantList&) {
                    c.clear();
                    return QVariant();
                })
        .property(id::Item, "Item", 1, [](T& c, QVariantList& args) { return var(c.item(argInt(args, 0))); });
}

const DispatchTable<AttributeCollectionImpl>& AttributeCollectionImpl::dispatchTable() {
    namespace id = dispid::attributes;
    using T = AttributeCollectionImpl;
    // The lambda runs at once and gives collectionMembers() a named table to work on; that
    // function takes a non-const reference, which a temporary could not bind to.
    static const auto table = [] {
        DispatchTable<T> t;
        // ByName, although a property read, adds a missing attribute, while Exists and Find do
        // not.
        collectionMembers(t)
            .property(id::ByName, "ByName", 1,
                      [](T& c, QVariantList& args) { return var(c.byName(argString(args, 0))); })
            .method(id::Remove, "Remove", 1, 1,
                    [](T& c, QVariantList& args) { return QVariant(c.remove(argString(args, 0))); })
            .property(id::Exists, "Exists", 1,
                      [](T& c, QVariantList& args) { return QVariant(c.exists(argString(args, 0))); })
            .property(id::Find, "Find", 1,
                      [](T& c, QVariantList& args) { return var(c.find(argString(args, 0))); })
            .property(
                id::UnitMode, "UnitMode", 0, [](T& c, QVariantList&) { return QVariant(c.unitMode()); },
                [](T& c, QVariantList&, const QVariant& v) { c.setUnitMode(variantToBool(v)); })
            .property(
                id::ListMode, "ListMode", 0, [](T& c, QVariantList&) { return QVariant(c.listMode()); },
                [](T& c, QVariantList&, const QVariant& v) { c.setListMode(variantToBool(v)); })
            .method(id::Add, "Add", 2, 2, [](T& c, QVariantList& args) {
                return var(c.add(argString(args, 0), argString(args, 1)));
            });
        return t;
    }();
    return table;
}

const DispatchTable<ObjectCollectionImpl>& ObjectCollectionImpl::dispatchTable() {
    using T = ObjectCollectionImpl;
    static const auto table = [] {
        DispatchTable<T> t;
        collectionMembers(t).method(dispid::objects::Add, "Add", 3, 3, [](T& c, QVariantList& args) {
            return var(c.add(argString(args, 0), argString(args, 1), argString(args, 2)));
        });
        return t;
    }();
    return table;
}

const DispatchTable<ObjectImpl>& ObjectImpl::dispatchTable() {
    namespace id = dispid::object;
    using T = ObjectImpl;
    static const auto table =
        DispatchTable<T>()
            .property(
                id::ObjectID, "ObjectID", 0, [](T& o, QVariantList&) { return QVariant(o.objectId()); },
                [](T& o, QVariantList&, const QVariant& v) { o.setObjectId(variantToString(v)); })
            .property(
                id::DisplayName, "DisplayName", 0,
                [](T& o, QVariantList&) { return QVariant(o.displayName()); },
                [](T& o, QVariantList&, const QVariant& v) { o.setDisplayName(variantToString(v)); })
            .property(
                id::ClassID, "ClassID", 0, [](T& o, QVariantList&) { return QVariant(o.classId()); },
                [](T& o, QVariantList&, const QVariant& v) { o.setClassId(variantToString(v)); })
            .property(id::Objects, "Objects", 0, [](T& o, QVariantList&) { return var(o.objects()); })
            .property(id::Attributes, "Attributes", 0,
                      [](T& o, QVariantList&) { return var(o.attributes()); })
            .property(id::Attribute, "Attribute", 1,
                      [](T& o, QVariantList& args) { return var(o.attribute(argString(args, 0))); })
            .property(id::XML, "XML", 0, [](T& o, QVariantList&) { return QVariant(o.xml()); });
    return table;
}

const DispatchTable<RequestImpl>& RequestImpl::dispatchTable() {
    namespace id = dispid::request;
    using T = RequestImpl;
    // Only Topic can be put. Attribute does not create a missing name, where the same member of an
    // object would.
    static const auto table =
        DispatchTable<T>()
            .property(id::Attributes, "Attributes", 0,
                      [](T& r, QVariantList&) { return var(r.attributes()); })
            .property(
                id::Topic, "Topic", 0, [](T& r, QVariantList&) { return QVariant(r.topic()); },
                [](T& r, QVariantList&, const QVariant& v) { r.setTopic(variantToString(v)); })
            .property(id::Objects, "Objects", 0, [](T& r, QVariantList&) { return var(r.objects()); })
            .property(id::Attribute, "Attribute", 1,
                      [](T& r, QVariantList& args) { return var(r.attribute(argString(args, 0))); });
    return table;
}

const DispatchTable<ResponseImpl>& ResponseImpl::dispatchTable() {
    namespace id = dispid::response;
    using T = ResponseImpl;
    // Item and Count concern the objects, not the attributes. An index out of range throws
    // hr::BadIndex from the object collection.
    static const auto table =
        DispatchTable<T>()
            .property(id::Count, "Count", 0, [](T& r, QVariantList&) { return QVariant(r.count()); })
            .property(id::Attributes, "Attributes", 0,
                      [](T& r, QVariantList&) { return var(r.attributes()); })
            .property(id::Item, "Item", 1,
                      [](T& r, QVariantList& args) { return var(r.object(argInt(args, 0))); })
            .property(id::XML, "XML", 0, [](T& r, QVariantList&) { return QVariant(r.xml()); })
            .property(id::Objects, "Objects", 0, [](T& r, QVariantList&) { return var(r.objects()); })
            .method(id::AddObject, "AddObject", 3, 3,
                    [](T& r, QVariantList& args) {
                        return var(r.addObject(argString(args, 0), argString(args, 1), argString(args, 2)));
                    })
            .method(id::Clear, "Clear", 0, 0,
                    [](T& r, QVariantList&) {
                        r.clear();
                        return QVariant();
                    })
            .method(id::SetError, "SetError", 2, 2, [](T& r, QVariantList& args) {
                r.setError(argInt(args, 0), argString(args, 1));
                return QVariant();
            });
    return table;
}

const DispatchTable<CallImpl>& CallImpl::dispatchTable() {
    using T = CallImpl;
    static const auto table = DispatchTable<T>()
                                  .property(dispid::call::Request, "Request", 0,
                                            [](T& c, QVariantList&) { return var(c.request()); })
                                  .property(dispid::call::Response, "Response", 0,
                                            [](T& c, QVariantList&) { return var(c.response()); });
    return table;
}

template <class T> void registerClass(const QUuid& id, const QString& progId) {
    registerClassObject(id, progId, makeClassFactory([] {
                            const Ptr<T> object = make<T>();
                            // The object has several interface bases, so the cast names the one
                            // through which it becomes an IUnknown. The local Ptr holds the object
                            // until the returned one has taken it over.
                            return Ptr<IUnknown>(static_cast<ISerializable*>(object.get()));
                        }));
}

// The classes are in the process's class table as soon as the library is loaded.
[[maybe_unused]] const bool registeredAtLoad = (registerClasses(), true);

} // namespace

QString responseProgId() {
    return QStringLiteral("Trelmo.BOResponse");
}

Ptr<IBORequest> newRequest() {
    // as() gives the interface pointer while the temporary Ptr from make() still holds the object;
    // the temporary goes at the end of the statement.
    return make<RequestImpl>()->as<IBORequest>();
}
Ptr<IBOResponse> newResponse() {
    return make<ResponseImpl>()->as<IBOResponse>();
}
Ptr<IBOObject> newObject() {
    return make<ObjectImpl>()->as<IBOObject>();
}
Ptr<IBOCall> newCall() {
    return make<CallImpl>()->as<IBOCall>();
}
Ptr<IBOAttributeCollection> newAttributeCollection() {
    return make<AttributeCollectionImpl>()->as<IBOAttributeCollection>();
}
Ptr<IBOObjectCollection> newObjectCollection() {
    return make<ObjectCollectionImpl>()->as<IBOObjectCollection>();
}

// Each id pairs with the class whose cborClassId() returns it; a further serialisable class needs
// a line here too. Only the response has a ProgID; the others pass an empty one.
void registerClasses() {
    registerClass<RequestImpl>(clsid::Request, {});
    registerClass<ResponseImpl>(clsid::Response, responseProgId());
    registerClass<CallImpl>(clsid::Call, {});
    registerClass<ObjectImpl>(clsid::Object, {});
    registerClass<AttributeImpl>(clsid::Attribute, {});
    registerClass<AttributeCollectionImpl>(clsid::AttributeCollection, {});
    registerClass<ObjectCollectionImpl>(clsid::ObjectCollection, {});
}

} // namespace trelmo
