#include "platform/objectsystem/ocl/ExpressionCache.h"

#include "platform/objectsystem/ocl/Parser.h"

namespace osys::ocl {

ExpressionCache::ExpressionCache(int capacity) : cache_(capacity > 0 ? capacity : 1) {}

std::shared_ptr<const Expression> ExpressionCache::get(const QString& text) {
    Entry* entry = cache_.object(text);
    if (!entry) {
        entry = new Entry;
        try {
            entry->expression = parse(text);
        } catch (const ParseError& e) {
            entry->error = e;
        }
        // QCache takes the entry; it is still valid here because an entry of cost 1 always fits.
        cache_.insert(text, entry);
    }
    if (entry->error)
        throw *entry->error;
    return entry->expression;
}

} // namespace osys::ocl
