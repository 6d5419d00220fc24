/*
 * Opens a document's text or card from an outside document system, reached through an automation
 * object whose members are called by name. OpenDocumentCard logs in, searches by the document's
 * name and opens the address of a single exact match; otherwise it offers a search window, and if
 * the search throws a non-database error it asks the resolver for the address directly. The window
 * is modal and runs inside that login, which ends only after it closes. One lazily built
 * integrator serves the catalogue commands registered at the end and the search window alike.
 */
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/XMLElement.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/CardAccess.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace perlax {

namespace {

// The resolver's members, called by name.
const QString kLogIn = QStringLiteral("LogIn");
// The resolver answers through the argument list: the call returns a code, with 0 for success, and
// writes its results into the empty slots. The address is read from slot 1 and its error text from
// slot 2; a login puts its message in slot 3, and a search puts its XML in slot 2 and its error
// text in slot 3.
const QString kCardAddress = QStringLiteral("CardAddressByName");
const QString kLogOut = QStringLiteral("LogOut");
const QString kSearch = QStringLiteral("SearchCards");

QString Text(const char* text) {
    return LocalizeString(QString::fromUtf8(text));
}

void Warn(const QString& text) {
    ShowWarning(SystemMessage(text));
}

// How a page read ended.
enum class TPageRead { Read, NoCards, Broken };

// The resolver logged out again when the scope that logged in ends, whichever way.
struct TLogOut {
    // Only a reference is held, so the resolver must be declared before this object and outlive
    // it.
    const automation::Dispatch& resolver;
    ~TLogOut() {
        try {
            // A destructor that threw while another exception was on its way would end the
            // program, so whatever the call raises is swallowed.
            QVariantList out{QVariant()};
            resolver.callRef(kLogOut, out);
        } catch (...) {
        }
    }
};

} // namespace

QString SystemMessage(const QString& text) {
    // The text goes in by replacement and not through arg, so a "%1" inside a message from outside
    // stays as it is.
    return Text("Система Перлакс/Сантрел:\n%s").replace(QStringLiteral("%s"), text);
}

// Accepts only a strictly valid http or https address with a host. A file address, a bare path or
// an empty text answers false. Surrounding spaces are ignored, so callers must trim the text
// themselves before using it.
bool IsOpenableAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void TCardInfoList::Sort() {
    // A stable sort keeps cards whose names differ only in case in the order the system returned
    // them.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
}

// ---- TPerlaxIntegrator ----

TPerlaxIntegrator::TPerlaxIntegrator() {
    try {
        const automation::Dispatch resolver = CreateCardAccess();
        resolver.idOf(kSearch); // the card access: raises when the resolver has no search
        Available = true;
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        Available = false; // no resolver on this machine: the commands that use it stay hidden
    }
}

bool TPerlaxIntegrator::CanOpen(osys::Object* object) const {
    // The commands stay off for a null object and on a machine where the constructor found no
    // resolver with a search.
    return Available && object &&
           (object->isA(QStringLiteral("GOST")) || object->isA(QStringLiteral("GOST_Proxy")));
}

// The stored login comes from the user's configuration, through a class of the same name in the
// global namespace. Without a configuration nothing happens; without stored login data the call is
// made with an empty user name.
void TPerlaxIntegrator::OpenDocumentCard(TUserConfig* config, const QString& documentName) {
    if (!config)
        return;
    if (documentName.isEmpty()) {
        ShowWarning(Text("Не определено имя документа!"));
        return;
    }
    ::TPerlaxIntegrator* loginData = config->GetPerlaxIntegrator();
    try {
        const automation::Dispatch resolver = CreateCardAccess();
        QVariantList login{loginData ? loginData->GetLogin() : QString(), QString(), QVariant(), QVariant()};
        int code = 0;
        {
            TWaitCursor busy;
            // Decoded only for this call; the text goes nowhere else.
            login[1] = DecodeStoredPassword(loginData ? loginData->GetPassword() : QString());
            code = resolver.callRef(kLogIn, login).toInt();
            login[1] = QVariant();
        }
        const QString loginMessage = login.value(3).toString();
        // Code 5 still counts as logged in: its message is shown once, then the flag drops and
        // later logins pass silently. Any other code except 0 shows its message and ends the
        // command before anything needs logging out.
        if (code == 5) {
            if (ShowCode5Message) {
                ShowCode5Message = false;
                Warn(loginMessage);
            }
        } else if (code != 0) {
            Warn(loginMessage);
            return;
        }
        // Logged in: logged out again on every way out, its errors ignored.
        const TLogOut logOut{resolver};

        QString address;
        // True means the search has settled the matter, even with an empty address. False means it
        // threw, and only then is the address asked for by name.
        if (!FindDocumentAddress(resolver, documentName, address)) {
            QVariantList ask{documentName, QVariant(), QVariant()};
            {
                TWaitCursor busy;
                code = resolver.callRef(kCardAddress, ask).toInt();
            }
            if (code != 0)
                Warn(ask.value(2).toString());
            else
                address = ask.value(1).toString();
        }
        // An empty address opens nothing and says nothing. That is right here, because the user
        // has already seen the search window, declined it or been warned.
        OpenAddress(address, false);
    } catch (const automation::Error& e) {
        Warn(e.message());
    } catch (const std::exception& e) {
        Warn(QString::fromUtf8(e.what()));
    }
}

// Appends the cards of one page to the list without clearing it, so the pages add up. The page
// count is read only when asked for, and capped is set when the list is full while cards remain.
// False means that the text was not a page of cards.
bool TPerlaxIntegrator::ReadPage(const QString& xml, TCardInfoList& list, int* pages, bool& capped) {
    TXMLReadLimits limits;
    limits.MaxTextSize = Limits.MaxPageBytes;
    TXMLDocumentPtr doc;
    try {
        doc = LoadXMLDocument(xml, limits);
    } catch (const EXMLError& e) {
        Warn(e.Text());
        return false;
    }
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A well-formed document with another root element is refused without a message, unlike broken
    // XML, which is reported above.
    if (!root || QString::fromUtf8(reinterpret_cast<const char*>(root->name)) != QLatin1String("cards"))
        return false;
    if (pages) {
        bool ok = false;
        // A missing or non-numeric count becomes 0, which SearchCards takes as a failed search.
        const int count = GetXMLAttribute(root, QStringLiteral("pagesCount")).trimmed().toInt(&ok);
        *pages = ok ? count : 0;
    }
    for (xmlNodePtr node : SelectXMLNodes(root, QStringLiteral("CardInView"))) {
        // Tested before a card is added, so a list that is exactly full is not yet capped. With a
        // limit of 100, the hundredth card is added and only a hundred and first sets the flag.
        if (list.Count() >= Limits.MaxCards) {
            capped = true;
            break;
        }
        TCardInfo card;
        card.Name = GetXMLAttribute(node, QStringLiteral("favorite_name"));
        card.CardURL = GetXMLAttribute(node, QStringLiteral("cardURL"));
        const QList<xmlNodePtr> files = SelectXMLNodes(node, QStringLiteral("file"));
        // Only the first file of a card is looked at. If it is not marked as present, FileURL
        // stays empty, which later means that the card has no text to open.
        if (!files.isEmpty() &&
            GetXMLAttribute(files.first(), QStringLiteral("hasFile")) == QLatin1String("true"))
            card.FileURL = GetXMLAttribute(files.first(), QStringLiteral("url"));
        const QList<xmlNodePtr> names =
            SelectXMLNodes(node, QStringLiteral("val[@idCardFieldSpec='stName']"));
        if (!names.isEmpty())
            card.Designation = GetXMLNodeText(names.first());
        list.Add(std::move(card));
    }
    return true;
}

// Reads the first page for the page count, then the rest up to the limits. False means the first
// page gave nothing usable. A later page that fails only ends the reading: the cards gathered so
// far are sorted and the answer is still true.
bool TPerlaxIntegrator::SearchCards(const automation::Dispatch& access, const QString& query,
                                    TCardInfoList& list) {
    TWaitCursor busy;
    QVariantList first{query, 1, QVariant(), QVariant()};
    if (const int code = access.callRef(kSearch, first).toInt(); code != 0) {
        Warn(first.value(3).toString());
        return false;
    }
    int pages = 0;
    bool capped = false;
    if (!ReadPage(first.value(2).toString(), list, &pages, capped) || pages <= 0)
        return false;
    // If the limit were 10 and the system reported 12 pages, pages 2 to 10 would be read here and
    // the message below would say that more was found.
    const int last = std::min(pages, Limits.MaxPages);
    for (int page = 2; page <= last && !capped; ++page) {
        QVariantList next{query, page, QVariant(), QVariant()};
        if (const int code = access.callRef(kSearch, next).toInt(); code != 0) {
            Warn(next.value(3).toString());
            break;
        }
        if (!ReadPage(next.value(2).toString(), list, nullptr, capped))
            break;
    }
    // Either limit gives the same message, with the number of cards actually held.
    if (capped || pages > Limits.MaxPages)
        Warn(Text("Найдено больше документов, чем можно показать; показаны первые %1.").arg(list.Count()));
    list.Sort();
    return true;
}

// Answers whether the search ran to an end, not whether an address was found: true with an empty
// address means that the user was shown the window or declined it.
bool TPerlaxIntegrator::FindDocumentAddress(const automation::Dispatch& access, const QString& documentName,
                                            QString& address) {
    address.clear();
    try {
        TCardInfoList cards;
        // The result is not tested, since whatever cards were gathered are still worth matching
        // and showing.
        SearchCards(access, documentName, cards);
        const TCardInfo* match = nullptr;
        int matches = 0;
        for (int i = 0; i < cards.Count(); ++i)
            if (cards.Card(i).Name.compare(documentName, Qt::CaseInsensitive) == 0) {
                match = &cards.Card(i);
                ++matches;
            }
        // Only a single match is opened without asking. With two cards of the same name the choice
        // is left to the user in the window. The document's text is preferred, and the card is
        // opened when there is no text.
        if (matches == 1) {
            address = match->FileURL.isEmpty() ? match->CardURL : match->FileURL;
            return true;
        }
        if (cards.Count() == 0 && !ConfirmDlg(Text("Документ в системе не найден.\nОткрыть окно поиска?")))
            return true;
        ShowPerlaxSearch(access, documentName, cards);
        return true;
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        return false;
    }
}

void TPerlaxIntegrator::OpenAddress(const QString& address, bool reportMissing) {
    if (address.isEmpty()) {
        if (reportMissing)
            ShowInfo(SystemMessage(Text("Документ в системе не найден.")));
        return;
    }
    // The address comes from the outside system: only a web address reaches the desktop handler.
    if (!IsOpenableAddress(address)) {
        Warn(Text("Адрес не открыт: допускаются только адреса http и https.\n%1").arg(address));
        return;
    }
    try {
        // Trimmed again because the check above judged the trimmed text.
        DialogService().ExecuteFile(address.trimmed(), {}, QStringLiteral("open"));
    } catch (const EShellExecuteError& e) {
        Warn(e.Text());
    }
}

namespace {
std::unique_ptr<TPerlaxIntegrator>& Instance() {
    static std::unique_ptr<TPerlaxIntegrator> instance;
    return instance;
}
} // namespace

// Built at the first request, which looks for the resolver. If the constructor throws, nothing is
// stored and the next request tries again.
TPerlaxIntegrator& GetPerlaxIntegrator() {
    if (!Instance())
        Instance() = std::make_unique<TPerlaxIntegrator>();
    return *Instance();
}

void FreePerlaxIntegrator() {
    // A later request builds a new integrator and looks for the resolver anew.
    Instance().reset();
}

// ---- TfrmPerlaxSelect ----

TfrmPerlaxSelect::TfrmPerlaxSelect(const automation::Dispatch& access, QWidget* parent)
    : QDialog(parent), access_(access) {
    setObjectName(QStringLiteral("frmPerlaxSelect"));
    setWindowTitle(Text("Поиск документов в системе Перлакс/Сантрел"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Text("Найти"), this));
    edtFintText = new QLineEdit(this);
    edtFintText->setObjectName(QStringLiteral("edtFintText"));
    top->addWidget(edtFintText, 1);
    btnSearch = new QPushButton(Text("&Поиск"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    top->addWidget(btnSearch);
    layout->addLayout(top);

    tlCards = new QTreeWidget(this);
    tlCards->setObjectName(QStringLiteral("tlCards"));
    tlCards->setRootIsDecorated(false);
    tlCards->setColumnCount(2);
    tlCards->setHeaderLabels({Text("Обозначение"), Text("Наименование")});
    tlCards->header()->setStretchLastSection(true);
    tlCards->setColumnWidth(0, 220); // a designation with its ellipsis button
    layout->addWidget(tlCards, 1);

    auto* box = new QGroupBox(Text("Показывать"), this);
    box->setObjectName(QStringLiteral("rgShow"));
    auto* boxLayout = new QHBoxLayout(box);
    rgShow = new QButtonGroup(this);
    auto* text = new QRadioButton(Text("текст документа"), box);
    auto* card = new QRadioButton(Text("карточку документа"), box);
    text->setChecked(true);
    // The ids are what ShowOption answers and OpenRow tests: 0 for the text, 1 for the card.
    rgShow->addButton(text, 0);
    rgShow->addButton(card, 1);
    boxLayout->addWidget(text);
    boxLayout->addWidget(card);
    layout->addWidget(box);

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    resize(560, 380);
}

int TfrmPerlaxSelect::ShowOption() const {
    // The group answers -1 when nothing is checked, and that counts as the text.
    return rgShow->checkedId() == 1 ? 1 : 0;
}

// Takes over cards already found, so the window opens filled without a second search.
void TfrmPerlaxSelect::SetCards(const QString& query, const TCardInfoList& cards) {
    edtFintText->setText(query);
    cards_.Clear();
    for (int i = 0; i < cards.Count(); ++i)
        cards_.Add(cards.Card(i));
    FillList();
}

// Rebuilds the rows from cards_. Each button remembers the index of its card and not the card
// itself, so the rows must be rebuilt whenever cards_ changes.
void TfrmPerlaxSelect::FillList() {
    tlCards->clear();
    for (int i = 0; i < cards_.Count(); ++i) {
        const TCardInfo& card = cards_.Card(i);
        // The first column's own text is left empty, because the cell widget set below draws the
        // name and the button over it.
        auto* item = new QTreeWidgetItem(tlCards, {QString(), card.Designation});
        // Names come from the outside system: shown as plain text.
        auto* cell = new QWidget(tlCards);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(2, 0, 0, 0);
        auto* name = new QLabel(cell);
        name->setTextFormat(Qt::PlainText);
        name->setText(card.Name);
        auto* ellipsis = new QToolButton(cell);
        ellipsis->setObjectName(QStringLiteral("btnOpen"));
        ellipsis->setText(QStringLiteral("..."));
        cellLayout->addWidget(name, 1);
        cellLayout->addWidget(ellipsis);
        item->setToolTip(0, card.Name);
        tlCards->setItemWidget(item, 0, cell);
        ConnectGuarded(ellipsis, &QToolButton::clicked, this, [this, i] { OpenRow(i); });
    }
}

void TfrmPerlaxSelect::Search() {
    // SearchCards appends, so the cards of the previous search must be cleared first.
    cards_.Clear();
    tlCards->clear();
    try {
        const bool found = GetPerlaxIntegrator().SearchCards(access_, edtFintText->text().trimmed(), cards_);
        // The rows are filled even when the search answered false, but the message about no
        // results needs an answer of true, so a failed search is not reported as an empty one.
        FillList();
        if (found && cards_.Count() == 0)
            ShowInfo(Text("Поиск не дал результатов"));
    } catch (const automation::Error& e) {
        Warn(e.message());
    } catch (const std::exception& e) {
        Warn(QString::fromUtf8(e.what()));
    }
}

void TfrmPerlaxSelect::OpenRow(int row) {
    // Guards against a row index that no longer has a card.
    if (row < 0 || row >= cards_.Count())
        return;
    const TCardInfo& card = cards_.Card(row);
    const bool text = ShowOption() == 0;
    // There is no falling back from one kind to the other: a card without a text says so, even if
    // its card page could be opened.
    const QString address = text ? card.FileURL : card.CardURL;
    if (address.isEmpty()) {
        ShowInfo(SystemMessage(text ? Text("Текст документа отсутствует.")
                                    : Text("Карточка документа отсутствует.")));
        return;
    }
    GetPerlaxIntegrator().OpenAddress(address, false);
}

// Returns only when the user closes the window, so the access passed in must stay logged in until
// then.
void ShowPerlaxSearch(const automation::Dispatch& access, const QString& query, const TCardInfoList& cards) {
    TfrmPerlaxSelect form(access, QApplication::activeWindow());
    form.SetCards(query, cards);
    form.exec();
}

} // namespace perlax

namespace {

// The name of the document an element stands for: its own, or its document's for a document proxy.
QString DocumentNameOf(osys::Object* object) {
    if (auto* document = dynamic_cast<TGOST*>(object))
        return document->GetName();
    // A proxy without a document gives an empty name, as does any other object, and
    // OpenDocumentCard answers an empty name with a warning.
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(object))
        return proxy->GetGost() ? proxy->GetGost()->GetName() : QString();
    return {};
}

} // namespace

// Only fills the catalogue's slots. The resolver is not looked for until one of them is first
// called.
void RegisterDocumentSystem() {
    ClientServices().DocumentCardAvailable = [](osys::Object* element) {
        return perlax::GetPerlaxIntegrator().CanOpen(element);
    };
    ClientServices().DocumentCard = [](const TClientServices::TWindowArgs& args) {
        osys::Object* element = args.start;
        // The command checks again for itself and does not depend on the availability slot having
        // been asked first.
        if (!element || !perlax::GetPerlaxIntegrator().CanOpen(element))
            return;
        TObjectSpace* space = FindObjectSpace(element);
        // An element outside any space has no configuration, and OpenDocumentCard then returns
        // without a message.
        perlax::GetPerlaxIntegrator().OpenDocumentCard(space ? space->GetCurrentConfig() : nullptr,
                                                       DocumentNameOf(element));
    };
}
