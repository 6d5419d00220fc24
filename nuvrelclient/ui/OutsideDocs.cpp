/*
 * Looks a document up in an outside system through an automation object and opens the address it
 * returns in the browser. OpenPerlaxDocument logs in, searches, checks the address and logs out,
 * and reports failures in message boxes. The calls return their results through the argument list,
 * from which replyOf takes the code and the text. Texts from the outside system and from
 * exceptions have the password masked before they are shown or logged.
 */
#include "nuvrelclient/ui/OutsideDocs.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "platform/system/SecretStore.h"
#include "platform/system/ShellOpen.h"

#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace {

// Empty until the first question; afterwards it holds the answer until ForgetAvailability clears
// it.
std::optional<bool> available;

const QString crlf = QStringLiteral("\n\r");

struct Reply {
    int Code = 0;
    QString Text;
};

// The outputs of a by-reference call: the code and the text are the last two arguments.
Reply replyOf(const QVariantList& args) {
    // Counted from the end because the calls differ in length: a log in has five arguments with
    // the code at 3, a search has four with the code at 2.
    return {automation::variantToInt(args.value(args.size() - 2, 0)),
            automation::variantToString(args.value(args.size() - 1))};
}

QString readPassword() {
    const QString stored = platform::RegistryKey(platform::RegistryRoot::CurrentUser, perlax::SettingsKey)
                               .readString(QStringLiteral("Perlax_Passw"));
    // The setting holds either the password itself or a reference such as "{secret:name}", for
    // which the password is read from the secret store under that name. A reference that cannot be
    // resolved gives an empty password, not the reference text. Trimming serves the match alone; a
    // plain password is returned unchanged.
    static const QRegularExpression ref(QStringLiteral("^\\{secret:(.+)\\}$"));
    const QRegularExpressionMatch m = ref.match(stored.trimmed());
    if (!m.hasMatch())
        return stored;
    QString secret;
    if (platform::secrets::read(perlax::SecretService, m.captured(1).trimmed(), secret) !=
        platform::secrets::Status::Found)
        return {};
    return secret;
}

void errorBox(const QString& text, TMsgDlgType type = TMsgDlgType::mtError) {
    ShowMessageDialog(NuvrelCaption(), text, type, mb::OK, 0);
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

} // namespace

void perlax::ForgetAvailability() {
    available.reset();
}

bool IsPerlaxAvailable() {
    if (!available) {
        try {
            // Creating the object is the test itself. An exception counts as not available, and
            // that answer is remembered too, so a failed attempt is not repeated on each call.
            available = static_cast<bool>(automation::createObject(perlax::ResolverClassId));
        } catch (...) {
            available = false;
        }
    }
    return *available;
}

void OpenPerlaxDocument(const QString& designation) {
    const QString login = platform::RegistryKey(platform::RegistryRoot::CurrentUser, perlax::SettingsKey)
                              .readString(QStringLiteral("Perlax_Login"));
    const QString password = readPassword();
    // A text of the outside system may repeat what it was given; the password never goes further.
    const auto hidden = [&password](QString text) {
        // An empty search text would match between all the characters and scatter asterisks
        // through the message.
        if (!password.isEmpty())
            text.replace(password, QStringLiteral("***"));
        return text;
    };
    // The latest reply text, already masked. The handler at the end prefers it to the exception's
    // own message.
    QString known;
    bool loggedIn = false;
    automation::Dispatch resolver;
    try {
        resolver = automation::Dispatch(automation::createObject(perlax::ResolverClassId));
        Reply reply;
        // A refused log in is tried once more. The arguments are built anew each time because the
        // call writes its outputs into them.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVariantList args{login, password, QString(), 0, QString()};
            resolver.callRef(perlax::DispLogIn, args);
            reply = replyOf(args);
            known = hidden(reply.Text);
            if (reply.Code == 0)
                break;
        }
        if (reply.Code != 0) {
            const QString text =
                TranslateInterfaceText(QStringLiteral("Ошибка при подключении к системе Перлакс/Сантрел")) +
                crlf + known + QStringLiteral(" (") + QString::number(reply.Code) + ')';
            errorBox(text);
            LogFatalTo(text);
            return;
        }
        // From here on the session has to be closed, also when a later call throws. A refused log
        // in returns above without logging out.
        loggedIn = true;

        QVariantList args{designation, QString(), 0, QString()};
        resolver.callRef(perlax::DispFind, args);
        reply = replyOf(args);
        known = hidden(reply.Text);
        // The search writes the address into the second argument. The code is judged first, and an
        // empty address with code 0 means that nothing was found.
        const QString address = automation::variantToString(args.value(1));
        if (reply.Code != 0) {
            errorBox(TranslateInterfaceText(
                         QStringLiteral("Ошибка при поиске документа в системе Перлакс/Сантрел")) +
                     crlf + known);
        } else if (address.isEmpty()) {
            errorBox(TranslateInterfaceText(QStringLiteral("Документ в системе Перлакс/Сантрел не найден")) +
                         crlf + known,
                     TMsgDlgType::mtInformation);
        } else if (!isWebAddress(address)) {
            // Only a web address goes to the browser: anything else could name a program or a file.
            LogWarningTo(QStringLiteral("Perlax/Santrel address refused (not http or https): ") + address);
            errorBox(TranslateInterfaceText(
                         QStringLiteral("Ошибка при поиске документа в системе Перлакс/Сантрел")) +
                     crlf + address);
        } else {
            // A browser that cannot be started is reported as the address that cannot be shown.
            const auto notOpened = [address](int) {
                errorBox(TranslateInterfaceText(
                             QStringLiteral("Ошибка при поиске документа в системе Перлакс/Сантрел")) +
                         crlf + address);
            };
            // Results up to 32 mean failure by the ShellExecute convention. The handler holds its
            // own copy of the address, so it does not depend on the locals of this function.
            if (platform::shellOpen(address, {}, QStringLiteral("open"), notOpened) <= 32)
                notOpened(0);
        }
        // Cleared before the call, so that a log out that throws is not tried a second time in the
        // handler below.
        loggedIn = false;
        QVariantList out{0, QString()};
        resolver.callRef(perlax::DispLogOut, out);
    } catch (const std::exception& e) {
        // Closes a session left open, then reports. The second log out has its own try, so its
        // failure cannot replace the first.
        if (loggedIn) {
            try {
                QVariantList out{0, QString()};
                resolver.callRef(perlax::DispLogOut, out);
            } catch (...) {
                // The error box below reports the first failure.
            }
        }
        // Masked here as well, since an exception's message has not passed through hidden yet.
        errorBox(TranslateInterfaceText(QStringLiteral("Ошибка при работе с системой Перлакс/Сантрел")) +
                 crlf + hidden(known.isEmpty() ? ExceptionMessage(e) : known));
    }
}
