#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;
class TCustomSearch;
class TObjectSpace;
namespace osys {
class Object;
class SystemHandle;
class ReferenceHandle;
} // namespace osys

// An object a condition refers to (a property definition, an enumeration item, the scope's group):
// held through a reference handle of the search's object space, and forgotten (with a call to
// onDeleted) when the object is deleted or when the object system it belongs to closes (a refresh of
// the catalogue, a reconnect). The handles follow the space's object system: they are let go before it
// closes and made anew when the next one opens, so no condition keeps a freed object or a handle on a
// freed evaluator.
class TSearchObjectReference {
public:
    // className: the class the object must be of (empty: any).
    TSearchObjectReference(TCustomSearch& search, const QString& className, std::function<void()> onDeleted);
    ~TSearchObjectReference();
    TSearchObjectReference(const TSearchObjectReference&) = delete;
    TSearchObjectReference& operator=(const TSearchObjectReference&) = delete;

    osys::Object* Get() const { return object_; }
    void Set(osys::Object* object);
    // Called while the object is still held, just before it is forgotten (deleted, or its object system
    // closing): the condition takes what it shows of it.
    void SetBeforeLost(std::function<void()> beforeLost) { beforeLost_ = std::move(beforeLost); }

private:
    void Attach();
    void Forget();

    TObjectSpace* space_ = nullptr;
    QString className_;
    std::function<void()> onDeleted_;
    std::function<void()> beforeLost_;
    // The receiver of the space's signals; goes with the reference.
    std::unique_ptr<QObject> guard_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> handle_;
    osys::Object* object_ = nullptr;
};
