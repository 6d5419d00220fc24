/*
 * Splits and joins the marked text that holds a prefix and a suffix.
 */
#include "Client/model/values/PrefixSuffix.h"

#include "platform/objectsystem/ocl/Operations.h"

namespace {
const QString kPrefix = QStringLiteral("Prefix:");
const QString kSuffix = QStringLiteral("Suffix:");
constexpr qsizetype kMaxLength = 255;
} // namespace

void ParsePrefixSuffix(const QString& text, QString& prefix, QString& suffix) {
    prefix.clear();
    suffix.clear();
    const qsizetype p = text.indexOf(kPrefix);
    const qsizetype s = text.indexOf(kSuffix);
    if (p < 0 || s < 0)
        return;
    const qsizetype start = p + kPrefix.size();
    // When the suffix marker comes first, the length would be negative, which mid can take as "up
    // to the end"; the prefix stays empty instead.
    if (s > start)
        prefix = text.mid(start, std::min(s - start, kMaxLength));
    suffix = text.mid(s + kSuffix.size(), kMaxLength);
}

void FormatPrefixSuffix(const QString& prefix, const QString& suffix, QString& text) {
    // The cut comes before the trim, so leading blanks use up part of the 255 characters.
    const QString p = osys::ocl::trimControl(prefix.left(kMaxLength));
    const QString s = osys::ocl::trimControl(suffix.left(kMaxLength));
    text = p.isEmpty() && s.isEmpty() ? QString() : kPrefix + p + kSuffix + s;
}
