#pragma once

#include <QString>
#include <QStringList>

class QObject;

// The help of the library's windows. Every window asks this one router for help by context, keyword,
// topic or table of contents; the router resolves the help file and hands the call to the help display.
// No compiled help reader exists here: the display opens the HTML page of the call from the help
// folder beside the help file (the file's name without its extension) with the desktop's handler.

namespace help {
// The commands of a help call, numbered as the help files' reader numbers them.
constexpr int DisplayTopic = 0;
constexpr int DisplayTOC = 1;
constexpr int DisplayIndex = 2;
constexpr int HelpContext = 15;
} // namespace help

// One call as the router hands it on: the resolved help file and what to show of it.
struct THelpCall {
    int Command = help::DisplayTOC;
    QString HelpFile;
    QString Address; // display topic: help file + " ::/" + topic + ".htm"
    QString Topic;
    QString Keyword;
    int Context = 0;
};

class IHelpDisplay {
public:
    virtual ~IHelpDisplay() = default;
    virtual void Show(const THelpCall& call) = 0;
};

// Opens "<topic>.htm", "<context id>.htm" or "index.htm" (contents and keywords) of the help folder
// when that page exists; otherwise logs a line and shows nothing.
class THtmlPageHelpDisplay final : public IHelpDisplay {
public:
    void Show(const THelpCall& call) override;
    // The page a call opens (whether or not it exists).
    static QString PageOf(const THelpCall& call);
};

class THelpRouter {
public:
    THelpRouter();

    QString GetViewerName() const { return QStringLiteral("HtmlHelp"); }
    int UnderstandsKeyword(const QString&) const { return 1; }
    QStringList GetHelpStrings(const QString& keyword) const;
    bool CanShowTableOfContents() const { return true; }
    bool UnderstandsTopic(const QString&) const { return true; }
    bool UnderstandsContext(int, const QString&) const { return true; }

    // The given name; else the router's help file; else the application's. Empty when the file chosen
    // so does not exist.
    QString HelpFile(const QString& name = {}) const;
    void SetHelpFile(const QString& fileName) { FHelpFile = fileName; }
    const QString& ApplicationHelpFile() const { return FApplicationHelpFile; }
    void SetApplicationHelpFile(const QString& fileName) { FApplicationHelpFile = fileName; }

    // Whether the help folder of the help file (HelpFile()) holds any page. While none is installed
    // the windows' help commands are off and say so (MarkHelpCommand).
    bool PagesInstalled() const;

    // Each does nothing when no help file resolves.
    void ShowTableOfContents();
    void ShowHelp(const QString& keyword);
    void DisplayTopic(const QString& topic);
    void DisplayHelpByContext(int contextId, const QString& fileName = {});

    // Not owned; nullptr restores the HTML page display.
    void SetDisplay(IHelpDisplay* display) { FDisplay = display ? display : &FPages; }

private:
    void hand(THelpCall call, const QString& fileName = {});

    QString FHelpFile;
    QString FApplicationHelpFile;
    THtmlPageHelpDisplay FPages;
    IHelpDisplay* FDisplay;
};

// The library's one router.
THelpRouter& HelpRouter();

// A help command of a window (an action or a button) as the installed pages allow: off, with a tool tip
// that says the help is not installed, while there are none.
void MarkHelpCommand(QObject* command);
