/*
 * Turns help requests into a THelpCall and passes it to a display, which by default opens plain
 * HTML pages from a folder beside the help file. Each request goes through hand(), which settles
 * the help file first and drops the call silently when there is none. One router serves the whole
 * process.
 */
#include "nuvrelclient/ui/HelpRouter.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "platform/system/HelpCommands.h"
#include "platform/system/ShellOpen.h"

#include <QDir>
#include <QFileInfo>

// The folder is named after the help file without its last suffix: for "/app/guide.v2.chm" and
// topic "intro" the page is "/app/guide.v2/intro.htm". Other commands, keyword searches included,
// lead to index.htm.
QString THtmlPageHelpDisplay::PageOf(const THelpCall& call) {
    const QFileInfo file(call.HelpFile);
    const QString folder = file.absolutePath() + '/' + file.completeBaseName() + '/';
    switch (call.Command) {
    case help::DisplayTopic:
        return folder + call.Topic + QStringLiteral(".htm");
    case help::HelpContext:
        return folder + QString::number(call.Context) + QStringLiteral(".htm");
    default:
        return folder + QStringLiteral("index.htm");
    }
}

void THtmlPageHelpDisplay::Show(const THelpCall& call) {
    const QString page = PageOf(call);
    if (!QFileInfo(page).isFile()) {
        LogWarningTo(QStringLiteral("Help page not found: %1").arg(page));
        return;
    }
    // The desktop may have no handler for the page, or its handler may fail after the wait: the user
    // hears of it either way, never a help command that does nothing.
    const auto notOpened = [page](int) {
        LogWarningTo(QStringLiteral("Help page not opened: %1").arg(page));
        ShowMessageDialog(NuvrelCaption(),
                          TranslateInterfaceText(QStringLiteral("Не удалось открыть страницу справки")) +
                              QLatin1Char('\n') + page,
                          TMsgDlgType::mtError, mb::OK, 0);
    };
    // Follows the ShellExecute convention that results up to 32 mean failure. The handler holds
    // its own copy of the page path, so it can still run after Show has returned.
    if (platform::shellOpen(page, {}, {}, notOpened) <= 32)
        notOpened(0);
}

// FDisplay points into this object, so it stays valid only while the router stays at its address.
THelpRouter::THelpRouter() : FDisplay(&FPages) {}

QStringList THelpRouter::GetHelpStrings(const QString& keyword) const {
    return {GetViewerName() + QStringLiteral(": ") + keyword};
}

// The fallbacks apply to empty names only: a given name that is not a file yields an empty result,
// without trying the next candidate.
QString THelpRouter::HelpFile(const QString& name) const {
    QString result = name;
    if (result.isEmpty())
        result = FHelpFile;
    if (result.isEmpty())
        result = FApplicationHelpFile;
    if (result.isEmpty() || !QFileInfo(result).isFile())
        return {};
    return result;
}

// Uses the same folder rule as PageOf, so the two must change together. One page is enough here;
// Show still checks for the page it needs.
bool THelpRouter::PagesInstalled() const {
    const QString file = HelpFile();
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    return !QDir(info.absolutePath() + '/' + info.completeBaseName())
                .entryList({QStringLiteral("*.htm")}, QDir::Files)
                .isEmpty();
}

// Takes the call by value because it completes it. Address is filled for topics only;
// THtmlPageHelpDisplay works from HelpFile and Topic instead.
void THelpRouter::hand(THelpCall call, const QString& fileName) {
    call.HelpFile = HelpFile(fileName);
    if (call.HelpFile.isEmpty())
        return;
    if (call.Command == help::DisplayTopic)
        call.Address = call.HelpFile + QStringLiteral(" ::/") + call.Topic + QStringLiteral(".htm");
    FDisplay->Show(call);
}

void THelpRouter::ShowTableOfContents() {
    hand(THelpCall{});
}

void THelpRouter::ShowHelp(const QString& keyword) {
    THelpCall call;
    call.Command = help::DisplayIndex;
    call.Keyword = keyword;
    hand(call);
}

void THelpRouter::DisplayTopic(const QString& topic) {
    THelpCall call;
    call.Command = help::DisplayTopic;
    call.Topic = topic;
    hand(call);
}

void THelpRouter::DisplayHelpByContext(int contextId, const QString& fileName) {
    THelpCall call;
    call.Command = help::HelpContext;
    call.Context = contextId;
    hand(call, fileName);
}

THelpRouter& HelpRouter() {
    static THelpRouter router;
    return router;
}

// The pages are looked for at the moment of the call, so a command marked earlier does not follow
// a later change of the help file.
void MarkHelpCommand(QObject* command) {
    platform::markHelpCommand(command, HelpRouter().PagesInstalled());
}
