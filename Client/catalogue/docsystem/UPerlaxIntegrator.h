#pragma once
// The link to the outside normative-document system: logging in with the user's login data, searching
// its document cards by a document's name, opening a card or the document text, and the search window
// offered when a name does not identify one card. The system is reached through its resolver, an
// automation class installed with it; its members are called by name.

#include "platform/automation/Dispatch.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TUserConfig;
namespace osys {
class Object;
}

namespace perlax {

// One document card of a search.
struct TCardInfo {
    QString Name;        // favorite_name
    QString FileURL;     // the document text; empty when the card has no file
    QString CardURL;     // the card itself
    QString Designation; // the text of the "stName" field
};

// Cards keyed by name (several may share one), owned by the list.
class TCardInfoList {
public:
    int Count() const { return int(items_.size()); }
    const TCardInfo& Card(int index) const { return *items_[size_t(index)]; }
    void Add(TCardInfo card) { items_.push_back(std::make_unique<TCardInfo>(std::move(card))); }
    void Clear() { items_.clear(); }
    // By name, ignoring letter case; cards of one name keep their order.
    void Sort();

private:
    std::vector<std::unique_ptr<TCardInfo>> items_;
};

// What one search reads at most: the text of a page, the pages and the cards. Past a cap the reading
// ends with a warning and keeps the cards read so far.
struct TSearchLimits {
    qint64 MaxPageBytes = 16 * 1024 * 1024;
    int MaxPages = 200;
    int MaxCards = 10000;
};

// "Система Перлакс/Сантрел:\n%s" with the text.
QString SystemMessage(const QString& text);
// Only http and https addresses with a host are opened; anything else (a file, "file:", a script, a
// program) is refused.
bool IsOpenableAddress(const QString& address);

// The link; one per program run (GetPerlaxIntegrator).
class TPerlaxIntegrator {
public:
    TPerlaxIntegrator();

    // The resolver could be created and offers the card search (asked once, at creation).
    bool Available = false;
    // Log-in code 5 is shown only the first time in a run.
    bool ShowCode5Message = true;
    TSearchLimits Limits;

    // A document or a document proxy, with the resolver available.
    bool CanOpen(osys::Object* object) const;
    // Logs in with the configuration's login data, finds the document's address (by the card search,
    // else by the resolver's card address), opens it and logs out. Nothing without a configuration.
    void OpenDocumentCard(TUserConfig* config, const QString& documentName);
    // Every page of the cards the query finds, sorted by name; false on a failed first search, a result
    // without cards or a result that cannot be read.
    bool SearchCards(const automation::Dispatch& access, const QString& query, TCardInfoList& list);
    // The address of the one card named so: its document text, else the card. Without a card the user
    // may open the search window; several cards open it. The address stays empty then. False on a
    // failure of the resolver.
    bool FindDocumentAddress(const automation::Dispatch& access, const QString& documentName,
                             QString& address);
    // Opens a non-empty address with the desktop handler; an empty one is reported when asked.
    void OpenAddress(const QString& address, bool reportMissing);

private:
    // One page of search XML into the list; false (after the warning) when it cannot be read. pages is
    // set from the first page.
    bool ReadPage(const QString& xml, TCardInfoList& list, int* pages, bool& capped);
};

TPerlaxIntegrator& GetPerlaxIntegrator();
// Frees the link (the program's end); the next GetPerlaxIntegrator makes a new one, asking for the
// resolver again.
void FreePerlaxIntegrator();

// The search window: a query, its cards in a list, and the document text or card of a row opened by its
// ellipsis button.
class TfrmPerlaxSelect : public QDialog {
    Q_OBJECT
public:
    TfrmPerlaxSelect(const automation::Dispatch& access, QWidget* parent = nullptr);

    // Shows the cards (copied into the window's own list).
    void SetCards(const QString& query, const TCardInfoList& cards);
    const TCardInfoList& Cards() const { return cards_; }
    // "&Поиск": the list is cleared and filled anew from the trimmed text of the field.
    void Search();
    // The ellipsis of a row: the document text (option 0) or the card (option 1).
    void OpenRow(int row);
    // 0: the document text, 1: the card.
    int ShowOption() const;

    QLineEdit* edtFintText = nullptr;
    QPushButton* btnSearch = nullptr;
    QTreeWidget* tlCards = nullptr;
    QButtonGroup* rgShow = nullptr;

private:
    void FillList();

    automation::Dispatch access_;
    TCardInfoList cards_;
};

// The search window, modal, filled with the cards of the query.
void ShowPerlaxSearch(const automation::Dispatch& access, const QString& query, const TCardInfoList& cards);

} // namespace perlax

// Fills ClientServices().DocumentCardAvailable and DocumentCard (the catalogue window, its related-objects
// pane and the favourites open a document's card through them).
void RegisterDocumentSystem();
