// Operations and code-derived members of the codification model; the code rules themselves are the
// codifier's (Client/tools/CodificationCommon.h).
#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"

namespace {

// None when the instance has no material-sortament pair, so callers test the result before asking
// it for a shape.
TSortament* SortamentOf(TSortamentEx* instance) {
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    return pair ? pair->GetSortament() : nullptr;
}

// CodificationTopicSet and conformsTo both ask here, so they agree on which instances have a topic
// 1.
bool HasShape(TSortamentEx* instance) {
    TSortament* sortament = SortamentOf(instance);
    return sortament && sortament->GetShape();
}

// What the segments of an instance read beyond the template: whether its sortament has a shape, and
// the nil code of the sortament's typo-size table.
void SubscribeInstance(TCodificationObject* object, osys::DeriveContext& ctx) {
    // Each link is subscribed to before it is read, and the walk stops at the first empty one. The
    // empty link is then already followed: filling it derives the member again, and that run
    // subscribes one step further down.
    ctx.subscribe(object, TCodificationObject::M_nativeObject);
    auto* instance = osys::codeCast<TSortamentEx>(object->GetNativeObject());
    if (!instance)
        return;
    ctx.subscribe(instance, TSortamentEx::M_sortamentMaterial);
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    if (!pair)
        return;
    ctx.subscribe(pair, TSortamentMaterial::M_sortament);
    if (TSortament* sortament = pair->GetSortament()) {
        ctx.subscribe(sortament, TSortament::M_shape);
        ctx.subscribe(sortament, TSortament::M_nilCode);
    }
}

// The choice of an item is found through the link's templateItem, so that is followed as well.
void SubscribeCode(TCodificationObject* object, osys::DeriveContext& ctx) {
    SubscribeInstance(object, ctx);
    for (const char* path : {"template.itemsOrdered", "template.items.codificationTable.codeSize",
                             "codificationCode.code", "codificationObjectCode.templateItem"})
        ctx.subscribePath(QString::fromUtf8(path));
}

// Follows which items, tables and chosen codes there are. Unlike SubscribeCode it leaves out the
// order of the items, the text of a code and its size.
void SubscribeCompleteness(TCodificationObject* object, osys::DeriveContext& ctx) {
    SubscribeInstance(object, ctx);
    for (const char* path : {"template.items", "template.items.codificationTable", "codificationCode",
                             "codificationObjectCode.templateItem"})
        ctx.subscribePath(QString::fromUtf8(path));
}

} // namespace

// The topics an object can supply, as bit numbers that extractSubObject turns into objects: 0 the
// material, 1 the shape, 2 the typo-size value. A material gives {0}, an instance {0, 2}, or {0,
// 1, 2} when its sortament has a shape; other objects give an empty set.
TByteSet TNameAbleObject::CodificationTopicSet() {
    TByteSet set;
    if (osys::codeCast<TMaterial>(this))
        set.set(0);
    else if (auto* instance = osys::codeCast<TSortamentEx>(this)) {
        set.set(0);
        set.set(2);
        if (HasShape(instance))
            set.set(1);
    }
    return set;
}

// Stays within CodificationTopicSet for the same object. An instance must have topic 2 only; its
// material and shape are optional.
TByteSet TNameAbleObject::MandatoryCodificationTopicSet() {
    TByteSet set;
    if (osys::codeCast<TMaterial>(this))
        set.set(0);
    else if (osys::codeCast<TSortamentEx>(this))
        set.set(2);
    return set;
}

TByteSet TCodificationTemplate::TopicSet() {
    TByteSet set;
    for (TCodificationTemplateItem* item : GetItems()) {
        const qint32 topic = item->GetTopic();
        // A topic outside 0 to 255 is left out instead of being used as a bit number.
        if (topic >= 0 && topic < 256)
            set.set(topic);
    }
    return set;
}

bool TCodificationTemplateItem::conformsTo(TNameAbleObject* ANativeObject) {
    const qint32 topic = GetTopic();
    // Topic 0 fits whatever is passed, none included, because it is answered before the cast.
    // Topics 1 and 2 need an instance, and an unknown topic fits nothing.
    if (topic == 0)
        return true;
    auto* instance = osys::codeCast<TSortamentEx>(ANativeObject);
    return instance && (topic == 2 || (topic == 1 && HasShape(instance)));
}

// Follows the item's topic from the native object to the part it stands for. The result may be
// none even where conformsTo agrees, for example for topic 0 and an instance without a pair, so
// callers must test it.
TPropHavingObject* TCodificationTemplateItem::extractSubObject(TNameAbleObject* ANativeObject) {
    auto* instance = osys::codeCast<TSortamentEx>(ANativeObject);
    switch (GetTopic()) {
    case 0:
        // An instance reaches its material through its pair; only an object that is no instance is
        // tried as a material itself.
        if (instance)
            return instance->GetSortamentMaterial() ? instance->GetSortamentMaterial()->GetMaterial()
                                                    : nullptr;
        return osys::codeCast<TMaterial>(ANativeObject);
    case 1: {
        TSortament* sortament = instance ? SortamentOf(instance) : nullptr;
        return sortament ? sortament->GetShape() : nullptr;
    }
    case 2:
        return instance ? instance->GetTypoSizeValue() : nullptr;
    default:
        return nullptr;
    }
}

bool TCodificationGroup::CanPaste(TCodificationGroup* NewMember) {
    // Refuses the group itself and its ancestors, since pasting one of those would close a loop in
    // the group tree.
    return NewMember != this && !GetAllParents().Includes(NewMember);
}

void TCodificationAttribute::completeCreate() {
    TCodificationNamedObject::completeCreate();
    // A new attribute starts with one item of empty value, added once the base class has finished
    // its own part.
    GetItems().AddNew()->SetItemValue(QString());
}

void TCodificationObject::DeriveCode(osys::DeriveContext& ctx) {
    SubscribeCode(this, ctx);
    ctx.setValue(osys::Value::string(BuildCodificationCode(this, QString())));
}

// The same parts and subscriptions as DeriveCode; only the delimiter handed to
// BuildCodificationCode differs.
void TCodificationObject::DeriveDelimitedCode(osys::DeriveContext& ctx) {
    SubscribeCode(this, ctx);
    ctx.setValue(osys::Value::string(BuildCodificationCode(this, QStringLiteral("."))));
}

void TCodificationObject::DeriveHasNilMandatoryCode(osys::DeriveContext& ctx) {
    SubscribeCompleteness(this, ctx);
    bool nil = false;
    try {
        nil = CodificationObjectHasNilMandatoryCode(this);
    } catch (const std::exception& e) {
        // What the catalogue did not let be read says nothing of the codes.
        if (IsReadFailure(e))
            throw;
        // Any other standard exception counts as a missing mandatory code, so a failed check is
        // not taken for a complete one.
        nil = true;
    }
    ctx.setValue(osys::Value::boolean(nil));
}

void TCodificationObject::DeriveInComplete(osys::DeriveContext& ctx) {
    SubscribeCompleteness(this, ctx);
    // Nothing is caught here, so a failure of the check leaves the derivation as an exception.
    ctx.setValue(osys::Value::boolean(CodificationObjectIsIncomplete(this)));
}
