/*
 * Guards a plain pointer with two layers of connections. The space's signals are tied to guard_
 * and last as long as the reference; the deletion signal is tied to handle_ and is renewed by
 * Attach each time an object system opens. Set fills the pointer, and Forget empties it together
 * with the handles.
 */
#include "Client/core/space/search/SearchObjectReference.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QObject>

TSearchObjectReference::TSearchObjectReference(TCustomSearch& search, const QString& className,
                                               std::function<void()> onDeleted)
    : className_(className), onDeleted_(std::move(onDeleted)) {
    const auto* catalogue = dynamic_cast<const TqorSearch*>(&search);
    space_ = catalogue ? &catalogue->ObjectSpace() : nullptr;
    if (!space_)
        return;
    guard_ = std::make_unique<QObject>();
    QObject::connect(space_, &TObjectSpace::ObjectSystemClosing, guard_.get(), [this] {
        // Remembered before Forget clears object_, so that onDeleted_ runs only if something was
        // really lost.
        const bool held = object_ != nullptr;
        if (held && beforeLost_)
            beforeLost_();
        Forget();
        if (held && onDeleted_)
            onDeleted_();
    });
    QObject::connect(space_, &TObjectSpace::ObjectSystemOpened, guard_.get(), [this] { Attach(); });
    Attach();
}

TSearchObjectReference::~TSearchObjectReference() {
    // The handles go before the guard, whose end disconnects the space's signals.
    handle_.reset();
    system_.reset();
    guard_.reset();
}

void TSearchObjectReference::Attach() {
    Forget();
    osys::ocl::Evaluator* evaluator = space_ ? space_->Evaluator() : nullptr;
    if (!evaluator)
        return;
    system_ = std::make_unique<osys::SystemHandle>(*evaluator);
    handle_ = std::make_unique<osys::ReferenceHandle>(system_.get(), className_);
    QObject::connect(system_.get(), &osys::SystemHandle::objectDeleted, handle_.get(),
                     [this](osys::Object* object) {
                         // The signal reports deletions of other objects too; only the held one
                         // counts.
                         if (!object || object != object_)
                             return;
                         if (beforeLost_)
                             beforeLost_();
                         // Cleared before the callback, so Get() already returns null inside
                         // onDeleted_.
                         object_ = nullptr;
                         if (onDeleted_)
                             onDeleted_();
                     });
}

void TSearchObjectReference::Forget() {
    object_ = nullptr;
    // The reference handle was built on the system handle's raw pointer, so it goes first.
    handle_.reset();
    system_.reset();
}

void TSearchObjectReference::Set(osys::Object* object) {
    // An object of another object system than the space's current one is not held.
    if (object && system_ && &object->space() != &system_->space())
        object = nullptr;
    object_ = object;
    if (handle_)
        handle_->setValue(object);
}
