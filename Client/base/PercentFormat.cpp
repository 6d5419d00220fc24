/*
 * Fills the format in one left-to-right pass that never rescans inserted text: "%s%%" with the
 * argument "a%s" gives "a%s%".
 */
#include "Client/base/PercentFormat.h"

QString FillPercentS(const QString& format, const QStringList& args) {
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'%' && i + 1 < format.size()) {
            if (format.at(i + 1) == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (format.at(i + 1) == u's' && next < args.size()) {
                out += args.at(next++);
                ++i;
                continue;
            }
        }
        // A "%" at the very end also lands here.
        out += format.at(i);
    }
    return out;
}
