#pragma once

#include "platform/objectsystem/ocl/Error.h"
#include "platform/objectsystem/ocl/Expression.h"

#include <QCache>
#include <QString>
#include <memory>
#include <optional>

namespace osys::ocl {

// Parsed expressions by their exact text. Derivations and list expressions are evaluated over and
// over, and many are built at run time from the same few texts; parsing each once is enough. A text
// that does not parse is remembered too and throws the same ParseError again. The least recently
// used entries go when the capacity is reached. Not thread-safe: one cache per object space, used
// on its thread.
class ExpressionCache {
public:
    explicit ExpressionCache(int capacity = 4096);

    // Throws ParseError.
    std::shared_ptr<const Expression> get(const QString& text);

    int size() const { return cache_.count(); }
    int capacity() const { return static_cast<int>(cache_.maxCost()); }
    void clear() { cache_.clear(); }

private:
    struct Entry {
        std::shared_ptr<const Expression> expression;
        std::optional<ParseError> error;
    };
    QCache<QString, Entry> cache_;
};

} // namespace osys::ocl
