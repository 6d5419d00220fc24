#include "Client/model/ObjectImageIndex.h"

#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/model/designations/Designations.h"
#include "platform/sql/SqlEngine.h"

#include <QtDebug>
#include <exception>

namespace {

// A codification object shows its native object's picture, a pattern its owner's; the chain is
// short, the cap only guards against a damaged catalogue.
constexpr int kMaxImageHops = 8;

int ImageIndex(osys::Object* object, int hops, osys::DeriveContext* ctx);

void Subscribe(osys::DeriveContext* ctx, const osys::Object* object, int member) {
    if (ctx)
        ctx->subscribe(object, member);
}

int ImageIndexByClass(osys::Object* object, int hops, osys::DeriveContext* ctx) {
    if (auto* o = dynamic_cast<TCodificationObject*>(object)) {
        Subscribe(ctx, o, TCodificationObject::M_nativeObject);
        return ImageIndex(o->GetNativeObject(), hops + 1, ctx);
    }
    if (auto* o = dynamic_cast<TDesignationPattern*>(object)) {
        Subscribe(ctx, o, TDesignationPattern::M_owner);
        return ImageIndex(o->GetOwner(), hops + 1, ctx);
    }
    if (dynamic_cast<TAbsTreeNode*>(object) || dynamic_cast<TAdmCategoryGroup*>(object))
        return 1;
    if (auto* o = dynamic_cast<TFieldDef*>(object)) {
        // The picture is chosen by the field type and, for an attribute field, by its expression.
        Subscribe(ctx, o, TFieldDef::M_fieldType);
        Subscribe(ctx, o, TFieldDef::M_expression);
        return FieldDefImageIndex(o);
    }
    if (dynamic_cast<TAdmCategory*>(object))
        return 35;
    if (dynamic_cast<TMaterial*>(object))
        return 12;
    if (dynamic_cast<TShape*>(object))
        return 8;
    if (dynamic_cast<TProcessing*>(object))
        return 10;
    if (dynamic_cast<TGOST*>(object) || dynamic_cast<TGOST_Mat*>(object) ||
        dynamic_cast<TGOST_SORT*>(object) || dynamic_cast<TGOST_TU*>(object))
        return 6;
    if (dynamic_cast<TSortament*>(object))
        return 14;
    if (dynamic_cast<TSortamentEx*>(object))
        return 4;
    if (dynamic_cast<TCoating*>(object))
        return 22;
    if (dynamic_cast<TSupplier*>(object))
        return 29;
    if (dynamic_cast<TBinding1C*>(object))
        return 24;
    if (auto* o = dynamic_cast<TCodificationTemplateItem*>(object)) {
        Subscribe(ctx, o, TCodificationTemplateItem::M_topic);
        return o->GetTopic();
    }
    if (dynamic_cast<TClassificationNode*>(object))
        return 1;
    if (auto* leaf = dynamic_cast<TClassificationLeaf*>(object)) {
        Subscribe(ctx, leaf, TClassificationLeaf::M_protoType);
        if (ClassificationLeafIsMaterial(leaf))
            return leaf->GetProtoType() ? 5 : 6;
        if (ClassificationLeafIsSortamentEx(leaf))
            return leaf->GetProtoType() ? 8 : 10;
    }
    return -1;
}

int ImageIndex(osys::Object* object, int hops, osys::DeriveContext* ctx) {
    if (!object || object->isDeleted() || hops > kMaxImageHops)
        return -1;
    const int index = ImageIndexByClass(object, hops, ctx);
    if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(object)) {
        Subscribe(ctx, selectable, TSelectedAbleObject::M_categoriesPermited);
        if (!selectable->GetCategoriesPermited())
            return 20;
    }
    return index;
}

} // namespace

// The model's picture of every object follows the same rows.
void TBusinessClassesRoot::DeriveImageIndex(osys::DeriveContext& ctx) {
    int index = -1;
    try {
        index = ImageIndex(this, 0, &ctx);
        // A lock shows the picture of the object it locks, none without one; it follows the lock's
        // target and that object's own picture rule.
        if (auto* lock = dynamic_cast<TLock*>(this)) {
            ctx.subscribe(lock, TLock::M_lockedObject);
            index = ImageIndex(lock->GetLockedObject(), 1, &ctx);
        }
    } catch (const platform::sql::SqlError&) {
        // An object the catalogue did not let be read has no picture yet, not none: its reader (a view,
        // which shows nothing and tells it after the event) hears it, and the member is derived again
        // at the next read.
        throw;
    } catch (const std::exception& e) {
        qWarning("imageIndex: %s", e.what());
    }
    ctx.setValue(osys::Value::integer(index));
}

int GetObjectImageIndex(osys::Object* object) {
    try {
        return ImageIndex(object, 0, nullptr);
    } catch (const platform::sql::SqlError&) {
        throw; // told by the display (after the event) or the command that asked
    } catch (const std::exception& e) {
        qWarning("GetObjectImageIndex: %s", e.what());
        return -1;
    }
}
