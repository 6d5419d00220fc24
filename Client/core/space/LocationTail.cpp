/*
 * Copies out the class and key of a parsed location text's last item.
 */
#include "Client/core/space/LocationTail.h"

#include "Client/core/space/LocationObjects.h"

void SplitLocationTail(const QString& text, QString& className, QString& key) {
    // Cleared before text is parsed, so text must not alias either output.
    className.clear();
    key.clear();
    const TBOLocationParser parser(text);
    if (const TBOLocationItem* last = parser.Last()) {
        className = last->ClassName();
        key = last->Key();
    }
}
