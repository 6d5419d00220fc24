#include "Client/automation/UTrelmo.h"

using automation::Ptr;
using namespace trelmo;

void CopyRequest(const Ptr<IBORequest>& source, const Ptr<IBORequest>& target) {
    target->setTopic(source->topic());
    CopyAttributes(source->attributes(), target->attributes());
}

void CopyResponse(const Ptr<IBOResponse>& source, const Ptr<IBOResponse>& target) {
    CopyObjects(source->objects(), target->objects());
    CopyAttributes(source->attributes(), target->attributes());
}

void CopyAttributes(const Ptr<IBOAttributeCollection>& source, const Ptr<IBOAttributeCollection>& target) {
    target->clear();
    if (!source)
        return;
    // The switches belong to the collection its writer filled; a copy without them would tell the
    // caller's reader something else than the writer meant.
    target->setUnitMode(source->unitMode());
    target->setListMode(source->listMode());
    // Trees come from the library, whose readers refuse more than trelmo::maxNesting levels, so the
    // recursion is bounded.
    const int n = source->count();
    for (int i = 0; i < n; ++i) {
        const Ptr<IBOAttribute> from = source->item(i);
        const Ptr<IBOAttribute> to = target->add(from->name(), from->value());
        CopyAttributes(from->attributes(), to->attributes());
    }
}

void CopyObjects(const Ptr<IBOObjectCollection>& source, const Ptr<IBOObjectCollection>& target) {
    target->clear();
    if (!source)
        return;
    const int n = source->count();
    for (int i = 0; i < n; ++i) {
        const Ptr<IBOObject> from = source->item(i);
        const Ptr<IBOObject> to = target->add(from->classId(), from->objectId(), from->displayName());
        CopyAttributes(from->attributes(), to->attributes());
        CopyObjects(from->objects(), to->objects());
    }
}

void SetNumberAttribute(const Ptr<IBOAttributeCollection>& attributes, int number) {
    attributes->add(kNumberAttributeName, QString::number(number));
}

void SetCaptionMarked(const Ptr<IBOObject>& object, const QString& caption) {
    object->setClassId(caption + kCaptionMarker);
}
