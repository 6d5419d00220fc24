/*
 * Keeps the program's single table of request errors and builds the texts sent to clients.
 * Registration functions add rows at start-up, and topics later format a message with its
 * arguments.
 */
#include "Client/automation/ComRequestErrors.h"

#include "Client/base/Localization.h"
#include "Client/base/PercentFormat.h"
#include "platform/objectsystem/model/Model.h"

namespace {

// Built on first use, so it exists whichever unit registers first.
std::vector<TComRequestError>& Table() {
    static std::vector<TComRequestError> table;
    return table;
}

} // namespace

// The resource group is shared state: it is set for the whole loop and reset to empty, not to its
// earlier value.
void AddComRequestErrors(const std::vector<TComRequestError>& rows) {
    auto& table = Table();
    SetResStringGroup(QStringLiteral("API"));
    for (const TComRequestError& row : rows) {
        bool known = false;
        // Code and message must both match, since one code may have several texts, as 109 and 1022
        // do.
        for (const TComRequestError& have : table)
            known = known || (have.Code == row.Code && have.Message == row.Message);
        if (known)
            continue;
        table.push_back(row);
        if (!row.Fixed)
            RegisterResString(row.Message);
    }
    SetResStringGroup({});
}

void RegisterComRequestFrameErrors() {
    using namespace comerr;
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    AddComRequestErrors({{ObjectNotFound, u(kObjectNotFound)},
                         {AttributeMissing, u(kAttributeMissing)},
                         {BadValue, u(kBadValue)},
                         {UnknownRequest, u(kUnknownRequest)},
                         {BadClass, u(kClassNotAllowed)},
                         {BadClass, u(kClassUnknown)},
                         {BadType, u(kBadType), true},
                         {CallNotPermitted, u(kCallNotPermitted)},
                         {CatalogueBusy, u(kCatalogueBusy)},
                         {DatabaseUnavailable, u(kDatabaseLocked)},
                         {DatabaseUnavailable, u(kDatabaseRefused)},
                         {ConnectionFailed, u(kConnectionFailed)}});
}

const std::vector<TComRequestError>& ComRequestErrors() {
    return Table();
}

// A text of 250 letters comes back as its first 199 plus the ellipsis, 200 in all. The size is
// compared first because it is never below the character count, which spares short texts the
// counting.
QString EchoedText(const QString& text) {
    if (text.size() <= kMaxEchoed || osys::charCount(text) <= kMaxEchoed)
        return text;
    // Cut between characters, never inside a pair of surrogates.
    qsizetype end = 0;
    for (int n = 0; n < kMaxEchoed - 1; ++n)
        end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end) + QChar(0x2026);
}

QString FormatComRequestError(const QString& message, const QStringList& args) {
    QStringList echoed;
    echoed.reserve(args.size());
    for (const QString& a : args)
        echoed << EchoedText(a);
    // Translation comes before filling, because the message is registered with its "%s" still in
    // place.
    return FillPercentS(LocalizeString(message), echoed);
}
