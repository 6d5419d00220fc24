// The link to the outside document system against a fake resolver: logging in (codes 0, 5 and 7), the
// card search over pages with its caps and bad input, choosing the address, the addresses refused, the
// search window, and the commands of the catalogue window and the favourites that open a card.
#include "Client/base/ConfigFile.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "Client/base/IdleExecutor.h"
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/CardAccess.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/Fake1C.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kPassword = QStringLiteral("s3cret-Пароль-42");

class DocumentSystemTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterDocumentSystem();
        system = std::make_shared<testsupport::FakeDocumentSystem>();
        testsupport::RegisterFakeResolver(system);
        perlax::FreePerlaxIntegrator();
        ASSERT_NE(OpenWindow(), nullptr);
        config = space->GetCurrentConfig();
        ASSERT_NE(config->GetPerlaxIntegrator(), nullptr);
        config->GetPerlaxIntegrator()->SetLogin(QStringLiteral("engineer"));
        // Kept scrambled, as the settings store hands it over.
        config->GetPerlaxIntegrator()->SetPassword(ScramblePassword(kPassword));
        for (TGOST* g : extentOf<TGOST>(*space->GetSystem()))
            if (g->GetName() == QStringLiteral("ГОСТ 1050-2013"))
                gost1050 = g;
        ASSERT_NE(gost1050, nullptr);
        ASSERT_NE(gost1050->GetGost_Mat(), nullptr);
        baseDepth = CursorManager().Depth();
    }
    void TearDown() override {
        testsupport::RevokeFakeResolver();
        perlax::FreePerlaxIntegrator();
        CatalogueWindowTest::TearDown();
    }

    static QString Page(const QString& name) {
        QFile file(QStringLiteral(VD_CARD_PAGES "/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(file.readAll());
    }
    void Pages(const QString& query, const QStringList& files) {
        QStringList pages;
        for (const QString& f : files)
            pages << Page(f);
        system->pages[query] = pages;
    }
    QStringList Executed() const {
        QStringList files;
        for (const TDialogRequest& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Execute)
                files << r.File;
        return files;
    }
    void Open(const QString& name) { perlax::GetPerlaxIntegrator().OpenDocumentCard(config, name); }
    QStringList Names(const perlax::TCardInfoList& list) const {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Card(i).Name;
        return names;
    }
    automation::Dispatch Resolver() { return CreateCardAccess(); }

    std::shared_ptr<testsupport::FakeDocumentSystem> system;
    TUserConfig* config = nullptr;
    TGOST* gost1050 = nullptr;
    int baseDepth = 0; // the cursors the window's start left pushed
};

const QString kWarnPrefix = QStringLiteral("Система Перлакс/Сантрел:\n");

// The address of a name: the one card of exactly that name (letter case aside) gives its document text,
// or its card when it has no file; log-in with the decoded password first and log-out last.
TEST_F(DocumentSystemTest, OneCardOpensItsTextOrItsCard) {
    Pages(QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("one-with-file.xml")});
    Pages(QStringLiteral("ГОСТ 2590-2006"), {QStringLiteral("one-without-file.xml")});
    struct Case {
        const char* name;
        const char* opened;
    } cases[] = {
        {"ГОСТ 1050-2013", "https://docs.example.org/files/1050.pdf"},
        {"ГОСТ 2590-2006", "https://docs.example.org/cards/2590"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        system->calls.clear();
        Open(QString::fromUtf8(c.name));
        EXPECT_EQ(Executed(), QStringList{QString::fromUtf8(c.opened)});
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(system->calls.first(), QStringLiteral("LogIn engineer"));
        EXPECT_EQ(system->calls.last(), QStringLiteral("LogOut"));
        EXPECT_EQ(system->lastPassword, kPassword);
        EXPECT_EQ(CursorManager().Depth(), baseDepth);
    }
}

// Log-in codes: 5 warns once per run and goes on; 7 warns and ends before any search; a new run warns
// again.
TEST_F(DocumentSystemTest, LogInCodes) {
    Pages(QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("one-with-file.xml")});
    system->loginCodes[QStringLiteral("engineer")] = 5;
    system->loginMessage = QStringLiteral("Лицензия истекает через 3 дня.");
    Open(QStringLiteral("ГОСТ 1050-2013"));
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{kWarnPrefix + QStringLiteral("Лицензия истекает через 3 дня.")});
    EXPECT_EQ(Executed().size(), 2);
    perlax::FreePerlaxIntegrator();
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(dialogs.MessageTexts().size(), 2) << "a new run warns again";

    dialogs.Clear();
    system->calls.clear();
    system->loginCodes[QStringLiteral("engineer")] = 7;
    system->loginMessage = QStringLiteral("Неверный пароль.");
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{kWarnPrefix + QStringLiteral("Неверный пароль.")});
    EXPECT_TRUE(Executed().isEmpty());
    EXPECT_EQ(system->calls, QStringList{QStringLiteral("LogIn engineer")});
    EXPECT_EQ(CursorManager().Depth(), baseDepth);
}

// No card: the question; No ends there (and logs out). Empty name: the warning, no log-in.
TEST_F(DocumentSystemTest, NoCardAsksAndNoDoesNothing) {
    Pages(QStringLiteral("ГОСТ 9999-99"), {QStringLiteral("none.xml")});
    dialogs.Answer(mrNo);
    Open(QStringLiteral("ГОСТ 9999-99"));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Документ в системе не найден.\nОткрыть окно поиска?")});
    EXPECT_TRUE(Executed().isEmpty());
    EXPECT_EQ(system->calls.last(), QStringLiteral("LogOut"));

    dialogs.Clear();
    system->calls.clear();
    Open(QString());
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Не определено имя документа!")});
    EXPECT_TRUE(system->calls.isEmpty());
    // Without a configuration nothing at all happens.
    perlax::GetPerlaxIntegrator().OpenDocumentCard(nullptr, QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_TRUE(system->calls.isEmpty());
}

// Two cards of one name, and a name found in no card answered Yes, open the search window with the
// cards found; the address stays empty.
TEST_F(DocumentSystemTest, SeveralCardsOpenTheSearchWindow) {
    Pages(QStringLiteral("ГОСТ 8732-78"), {QStringLiteral("two-of-one-name.xml")});
    Pages(QStringLiteral("ГОСТ 9999-99"), {QStringLiteral("none.xml")});
    struct Case {
        const char* name;
        bool answerYes;
        int rows;
    } cases[] = {{"ГОСТ 8732-78", false, 2}, {"ГОСТ 9999-99", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        if (c.answerYes)
            dialogs.Answer(mrYes);
        bool ran = false;
        int rows = -1;
        QString query;
        WhenModal(
            [&](QDialog* dialog) {
                auto* window = qobject_cast<perlax::TfrmPerlaxSelect*>(dialog);
                ASSERT_NE(window, nullptr);
                rows = window->tlCards->topLevelItemCount();
                query = window->edtFintText->text();
                EXPECT_EQ(window->windowTitle(),
                          QStringLiteral("Поиск документов в системе Перлакс/Сантрел"));
            },
            &ran);
        Open(QString::fromUtf8(c.name));
        EXPECT_TRUE(ran);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(query, QString::fromUtf8(c.name));
        EXPECT_TRUE(Executed().isEmpty());
        EXPECT_EQ(CursorManager().Depth(), baseDepth);
    }
}

// The resolver's card address serves when the search fails; its failure warns with its message.
TEST_F(DocumentSystemTest, CardAddressWhenTheSearchFails) {
    ASSERT_TRUE(perlax::GetPerlaxIntegrator().Available);
    system->withCardAccess = false; // the search member gone after the link was made
    system->cardAddresses[QStringLiteral("ГОСТ 1050-2013")] =
        QStringLiteral("https://docs.example.org/cards/1050");
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(Executed(), QStringList{QStringLiteral("https://docs.example.org/cards/1050")});
    Open(QStringLiteral("ГОСТ 9999-99"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{kWarnPrefix + QStringLiteral("Карточка не найдена.")});
    EXPECT_EQ(Executed().size(), 1);
    EXPECT_EQ(system->calls.last(), QStringLiteral("LogOut"));
    // A log-out that fails is not the user's concern.
    system->failLogOut = true;
    dialogs.Clear();
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    EXPECT_EQ(CursorManager().Depth(), baseDepth);
}

// Addresses come from the outside system: only http and https reach the desktop handler; the others
// are named in a warning and not opened.
TEST_F(DocumentSystemTest, RefusedAddressKinds) {
    const char* addresses[] = {"file:///etc/passwd",
                               "javascript:alert(1)",
                               "/usr/bin/xterm",
                               "C:\\Windows\\System32\\cmd.exe",
                               "ftp://docs.example.org/a.pdf",
                               "https://"};
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        dialogs.Clear();
        QString page = Page(QStringLiteral("refused-addresses.xml"));
        page.replace(QStringLiteral("@name@"), QStringLiteral("ГОСТ 1-1"));
        page.replace(QStringLiteral("@address@"), QString::fromUtf8(address).toHtmlEscaped());
        system->pages[QStringLiteral("ГОСТ 1-1")] = {page};
        Open(QStringLiteral("ГОСТ 1-1"));
        EXPECT_TRUE(Executed().isEmpty());
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(kWarnPrefix));
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QString::fromUtf8(address)));
    }
    EXPECT_TRUE(perlax::IsOpenableAddress(QStringLiteral("HTTPS://docs.example.org/x")));
}

// The password is decoded for the log-in call only: the trace and the messages never hold it.
TEST_F(DocumentSystemTest, TraceHoldsNoPassword) {
    ICustomTracerPtr tracer = ApplicationInstance()->Tracer();
    ASSERT_TRUE(tracer);
    tracer->SetEnabled(true);
    system->loginCodes[QStringLiteral("engineer")] = 7;
    system->loginMessage = QStringLiteral("Отказано.");
    Open(QStringLiteral("ГОСТ 1050-2013"));
    system->loginCodes.clear();
    Pages(QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("one-with-file.xml")});
    Open(QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(system->lastPassword, kPassword);
    EXPECT_FALSE(tracer->GetText().contains(kPassword));
    for (const QString& text : dialogs.MessageTexts())
        EXPECT_FALSE(text.contains(kPassword));
    for (const TDialogRequest& r : dialogs.Asked())
        EXPECT_FALSE(r.File.contains(kPassword) || r.Parameters.contains(kPassword));
}

// The card search: every page in order, sorted by name; the failures and bad input of the outside
// system end with false or with the cards read so far and a warning, never with an exception.
TEST_F(DocumentSystemTest, SearchCardsOverPages) {
    const QString big = QStringLiteral("<cards pagesCount=\"1\">") +
                        QString(16 * 1024 * 1024, QLatin1Char(' ')) + QStringLiteral("</cards>");
    struct Case {
        const char* label;
        QStringList pages; // texts of the pages
        int maxPages, maxCards;
        bool result;
        QStringList names;
        int warnings;
    } cases[] = {
        {"three pages",
         {Page("page3-of-3.xml"), Page("page2-of-3.xml"), Page("page1-of-3.xml")},
         200,
         10000,
         true,
         {"ОСТ 1 91-2001", "ОСТ 1 92-2001", "ОСТ 1 93-2001"},
         0},
        {"failing second page", {Page("first-of-two.xml")}, 200, 10000, true, {"ГОСТ 380-2005"}, 1},
        {"pagesCount is no number",
         {Page("pages-not-a-number.xml")},
         200,
         10000,
         false,
         {"ГОСТ 1050-2013"},
         0},
        {"no cards", {Page("none.xml")}, 200, 10000, false, {}, 0},
        {"malformed",
         {QStringLiteral("<cards pagesCount=\"1\"><CardInView favorite_name=")},
         200,
         10000,
         false,
         {},
         1},
        {"no cards element", {QStringLiteral("<documents pagesCount=\"1\"/>")}, 200, 10000, false, {}, 0},
        {"entity declarations",
         {QStringLiteral("<!DOCTYPE cards [<!ENTITY a \"aaaa\">]><cards pagesCount=\"1\">&a;</cards>")},
         200,
         10000,
         false,
         {},
         1},
        {"oversized page", {big}, 200, 10000, false, {}, 1},
        {"first search fails", {}, 200, 10000, false, {}, 1},
        {"page cap",
         {Page("page1-of-3.xml"), Page("page2-of-3.xml"), Page("page3-of-3.xml")},
         2,
         10000,
         true,
         {"ОСТ 1 91-2001", "ОСТ 1 92-2001"},
         1},
        {"card cap", {Page("one-with-file.xml")}, 200, 1, true, {"ГОСТ 1050-2013"}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.Clear();
        system->pages[QStringLiteral("q")] = c.pages;
        perlax::TPerlaxIntegrator& link = perlax::GetPerlaxIntegrator();
        link.Limits.MaxPages = c.maxPages;
        link.Limits.MaxCards = c.maxCards;
        perlax::TCardInfoList list;
        bool result = false;
        EXPECT_NO_THROW(result = link.SearchCards(Resolver(), QStringLiteral("q"), list));
        EXPECT_EQ(result, c.result);
        if (c.result) {
            EXPECT_EQ(Names(list), c.names);
        }
        EXPECT_EQ(dialogs.MessageTexts().size(), c.warnings)
            << dialogs.MessageTexts().join('|').toStdString();
        for (const QString& text : dialogs.MessageTexts())
            EXPECT_TRUE(text.startsWith(kWarnPrefix)) << text.toStdString();
        EXPECT_EQ(CursorManager().Depth(), baseDepth);
    }
    // The fields of a card.
    system->pages[QStringLiteral("q")] = {Page("one-with-file.xml")};
    perlax::FreePerlaxIntegrator();
    perlax::TCardInfoList list;
    ASSERT_TRUE(perlax::GetPerlaxIntegrator().SearchCards(Resolver(), QStringLiteral("q"), list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Card(0).Name, QStringLiteral("ГОСТ 1050-2013"));
    EXPECT_EQ(list.Card(0).FileURL, QStringLiteral("https://docs.example.org/files/1050.pdf"));
    EXPECT_EQ(list.Card(0).CardURL, QStringLiteral("https://docs.example.org/cards/1050"));
    EXPECT_TRUE(list.Card(0).Designation.startsWith(QStringLiteral("Металлопродукция")));
    EXPECT_TRUE(list.Card(1).FileURL.isEmpty()) << "hasFile false keeps no file address";
}

// The search window through its controls: "&Поиск" fills the list from the trimmed text, "no results"
// informs, the ellipsis opens the text or the card by the choice and informs when it is missing.
TEST_F(DocumentSystemTest, SearchWindow) {
    Pages(QStringLiteral("ГОСТ 8732-78"), {QStringLiteral("two-of-one-name.xml")});
    system->pages[QStringLiteral("ничего")] = {QStringLiteral("<cards pagesCount=\"1\"/>")};
    perlax::TfrmPerlaxSelect window(Resolver());
    window.show();
    window.edtFintText->setText(QStringLiteral("  ГОСТ 8732-78 "));
    window.btnSearch->click();
    EXPECT_EQ(system->calls.last(), QStringLiteral("SearchCards ГОСТ 8732-78 1"));
    ASSERT_EQ(window.tlCards->topLevelItemCount(), 2);
    EXPECT_EQ(window.tlCards->topLevelItem(0)->text(1),
              QStringLiteral("Трубы стальные бесшовные горячедеформированные"));
    auto ellipsis = [&](int row) {
        QWidget* cell = window.tlCards->itemWidget(window.tlCards->topLevelItem(row), 0);
        return cell ? cell->findChild<QToolButton*>(QStringLiteral("btnOpen")) : nullptr;
    };
    ASSERT_NE(ellipsis(1), nullptr);
    // Text of the document (option 0): the first row has one, the second none.
    ellipsis(0)->click();
    ellipsis(1)->click();
    EXPECT_EQ(Executed(), QStringList{QStringLiteral("https://docs.example.org/files/8732-a.pdf")});
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{kWarnPrefix + QStringLiteral("Текст документа отсутствует.")});
    // The card (option 1).
    window.findChildren<QRadioButton*>().at(1)->click();
    EXPECT_EQ(window.ShowOption(), 1);
    ellipsis(1)->click();
    EXPECT_EQ(Executed().last(), QStringLiteral("https://docs.example.org/cards/8732-b"));
    // A search that finds nothing says so and empties the list.
    dialogs.Clear();
    window.edtFintText->setText(QStringLiteral("ничего"));
    window.btnSearch->click();
    EXPECT_EQ(window.tlCards->topLevelItemCount(), 0);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Поиск не дал результатов")});
    // A resolver that fails during the search is reported, not raised.
    dialogs.Clear();
    system->withCardAccess = false;
    EXPECT_NO_THROW(window.btnSearch->click());
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
}

// The catalogue window and the favourites open a document's card through the link; without the
// resolver their commands stay hidden.
TEST_F(DocumentSystemTest, CommandsOfTheWindowAndTheFavourites) {
    Pages(QStringLiteral("ГОСТ 1050-2013"), {QStringLiteral("one-with-file.xml")});
    TGOST_Mat* proxy = gost1050->GetGost_Mat();
    // The window offers the card where it offers the document's details: a document opener is there.
    RegisterEditor(TEditorKind::DocumentWizard, [](osys::Object* o, const TNewObjectParams&) { return o; });
    struct TForget {
        ~TForget() { RegisterEditor(TEditorKind::DocumentWizard, {}); }
    } forget;
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(proxy), 0));
    form->TreeZone()->UpdateView();
    QAction* windowCommand = form->Action(QStringLiteral("ActionPerlax"));
    osys::Object* element = form->TreeZone()->GetCurrentElement();
    ASSERT_TRUE(windowCommand->isVisible())
        << (element ? element->classInfo()->name.toStdString() : std::string("none")) << " active "
        << form->TreeZone()->IsActive() << " inform "
        << form->Action(QStringLiteral("ActionInform"))->isEnabled();
    ASSERT_TRUE(windowCommand->isEnabled());
    windowCommand->trigger();
    EXPECT_EQ(Executed(), QStringList{QStringLiteral("https://docs.example.org/files/1050.pdf")});

    // The favourites window on a reference to the document.
    QPointer<TfrmFavorites> favorites = FavoritesOfClient(form);
    ASSERT_NE(favorites.data(), nullptr);
    favorites->SetObjectSpace(space);
    TSelReference* reference = favorites->Root()->AddReference(GetObjectLocationText(gost1050));
    ASSERT_NE(reference, nullptr);
    favorites->Tree()->DisplayAll();
    favorites->SelectElement(reference);
    favorites->UpdateActions();
    QAction* favouriteCommand = favorites->Action(QStringLiteral("ActionPerlax"));
    ASSERT_TRUE(favouriteCommand->isVisible());
    favouriteCommand->trigger();
    EXPECT_EQ(Executed().size(), 2);

    // Without the resolver (a new run): hidden in both.
    testsupport::RevokeFakeResolver();
    perlax::FreePerlaxIntegrator();
    EXPECT_FALSE(perlax::GetPerlaxIntegrator().CanOpen(proxy));
    form->TreeZone()->UpdateView();
    EXPECT_FALSE(windowCommand->isVisible());
    favorites->UpdateActions();
    EXPECT_FALSE(favouriteCommand->isVisible());
    favorites->hide();
}

} // namespace
