/*
 * Runs the client's small dialogs and checks their answers, texts and sizes, and what they hand on
 * to the shell. For a modal dialog the test first gives whenModal an action and then starts the
 * dialog; the action works on the open window and must close it, or the call that opened it would
 * not return. The About box is shown without a modal loop and its timer handler is called by hand.
 * The help router keeps its help file between calls, so tests that set one clear it at the end.
 */
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/ui/ClientDialogs.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The captions go to the buttons by position, so they must be listed in the order in which the box
// lays its buttons out, not in the order of the flags in the expression.
TMessageDialog dialogOf(TMsgDlgButtons buttons, QStringList captions, bool widen = false, int help = 0) {
    TMessageDialog d;
    d.Caption = "Поиск";
    d.Message = "Удалить выбранные элементы?";
    d.Type = TMsgDlgType::mtConfirmation;
    d.Buttons = buttons;
    d.ButtonCaptions = std::move(captions);
    d.WidenButtons = widen;
    d.HelpContext = help;
    return d;
}

// The texts keep their "&" shortcut marks, so they compare equal to the captions passed in.
QStringList texts(const QList<QPushButton*>& buttons) {
    QStringList out;
    for (const QPushButton* b : buttons)
        out << b->text();
    return out;
}

} // namespace

TEST(MessageBoxTest, ButtonsInBitOrderAnswerTheirResults) {
    struct Case {
        TMsgDlgButtons buttons;
        QStringList captions;
        QList<int> results;
    };
    const Case cases[] = {
        {mb::OK, {"OK"}, {mrOk}},
        {mb::Yes | mb::No, {"&Да", "&Нет"}, {mrYes, mrNo}},
        {mb::OK | mb::Cancel, {"OK", "Отмена"}, {mrOk, mrCancel}},
        {mb::Yes | mb::No | mb::Cancel, {"&Да", "&Нет", "Отмена"}, {mrYes, mrNo, mrCancel}},
        {mb::Abort | mb::Retry | mb::Ignore,
         {"&Прервать", "&Повтор", "П&ропустить"},
         {mrAbort, mrRetry, mrIgnore}},
        {mb::All | mb::NoToAll | mb::YesToAll | mb::Close,
         {"&Все", "Н&ет для всех", "Да для &всех", "&Закрыть"},
         {mrAll, mrNoToAll, mrYesToAll, mrClose}},
    };
    for (const Case& c : cases) {
        // A click ends the box, so each button gets a box of its own: a case with three buttons
        // runs three boxes, and button i must answer results[i].
        for (int i = 0; i < c.results.size(); ++i) {
            TNuvrelMessageBox box(dialogOf(c.buttons, c.captions));
            EXPECT_EQ(texts(box.Buttons()), c.captions);
            whenModal([&box, i](QDialog*) { box.Buttons()[i]->click(); });
            EXPECT_EQ(box.exec(), c.results[i]) << c.captions[i].toStdString();
        }
    }
    // Escape answers Cancel.
    TNuvrelMessageBox box(dialogOf(mb::Yes | mb::No, {"&Да", "&Нет"}));
    // This box has no Cancel button, yet Escape must still end it with mrCancel.
    whenModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(box.exec(), mrCancel);
}

TEST(MessageBoxTest, WidenedButtonsTakeTheWidestCaption) {
    const QStringList captions{"&Да", "Н&ет для всех, даже для очень длинных"};
    TNuvrelMessageBox narrow(dialogOf(mb::Yes | mb::NoToAll, captions));
    TNuvrelMessageBox wide(dialogOf(mb::Yes | mb::NoToAll, captions, true));
    // The caption is measured without its "&", which marks the shortcut and takes no room on the
    // button.
    const int longest = wide.fontMetrics().horizontalAdvance("Нет для всех, даже для очень длинных");
    EXPECT_EQ(wide.Buttons()[0]->width(), wide.Buttons()[1]->width());
    EXPECT_GE(wide.Buttons()[0]->width(), longest);
    // Without widening each button follows its own caption, but a short one such as "&Да" still
    // gets at least 75 pixels.
    EXPECT_LT(narrow.Buttons()[0]->width(), narrow.Buttons()[1]->width());
    EXPECT_GE(narrow.Buttons()[0]->width(), 75);
}

TEST(MessageBoxTest, HelpOpensTheContextAndKeepsTheBoxOpen) {
    QTemporaryDir dir;
    // The page is looked for in a folder named like the help file without its extension, under the
    // context number: nuvrel.chm and 42 give nuvrel/42.htm. Empty files are enough, as only the
    // path is compared.
    QDir().mkpath(dir.filePath("nuvrel"));
    QFile help(dir.filePath("nuvrel.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    QFile page(dir.filePath("nuvrel/42.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    HelpRouter().SetHelpFile(help.fileName());
    ShellRecorder shell;
    TNuvrelMessageBox box(dialogOf(mb::OK | mb::Help, {"OK", "&Справка"}, false, 42));
    whenModal([&box](QDialog*) {
        // Help must not end the box, so the OK click after it is what lets exec return, with mrOk.
        box.Button(mb::Help)->click();
        EXPECT_TRUE(box.isVisible());
        box.Button(mb::OK)->click();
    });
    EXPECT_EQ(box.exec(), mrOk);
    EXPECT_EQ(shell.calls, QStringList{page.fileName()});
    HelpRouter().SetHelpFile({});
}

TEST(InputWindowTest, HoldsAtMost255CharactersShowsTheHintAndOkCopiesTheText) {
    TClientDialogs dialogs;
    QString text = "старое";
    whenModal([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>();
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_EQ(edit->placeholderText(), "подсказка");
        EXPECT_EQ(edit->selectedText(), "старое");
        // The limit also cuts text set by code: 300 characters become 255.
        edit->setText(QString(300, 'x'));
        EXPECT_EQ(edit->text().size(), 255);
        edit->setText("новое");
        // The buttons are found by the captions passed to the call.
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == "Да")
                b->click();
    });
    EXPECT_TRUE(dialogs.InputTextDialog("Имя", "Введите имя", "подсказка", text, "Да", "Нет"));
    EXPECT_EQ(text, "новое");

    whenModal([](QDialog* d) {
        d->findChild<QLineEdit*>()->setText("брошено");
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == "Нет")
                b->click();
    });
    EXPECT_FALSE(dialogs.InputTextDialog("Имя", "Введите имя", "", text, "Да", "Нет"));
    // The refused window leaves the caller's text as the first call set it; "брошено" is dropped.
    EXPECT_EQ(text, "новое");
}

TEST(TextInputTest, TypedNameLosesTheRefusedCharactersOnly) {
    TfrmTextInput form;
    QTest::keyClicks(form.teText, "a:b[c]");
    EXPECT_EQ(form.teText->text(), "abc");
    // Text set by code is filtered like typed text: the quote, braces, bar and tab go, while
    // letters outside ASCII stay.
    form.teText->setText(QString("x\"y{z|w}v\tu") + QChar(0x416) + QChar(0x3A9) + QChar(0xFF));
    EXPECT_EQ(form.teText->text(), QString("xyzwvu") + QChar(0x416) + QChar(0x3A9) + QChar(0xFF));
    EXPECT_EQ(form.teText->maxLength(), 128);
    EXPECT_EQ(form.windowTitle(), "Библиотека Nuvrel");
}

TEST(TextInputTest, RunsThroughTheSessionsFormManagerAndGivesTheTextWhateverTheOutcome) {
    TVXSystemState session;
    TClientDialogs dialogs;
    QString text = "Набор";
    whenModal([](QDialog* d) {
        auto* form = static_cast<TfrmTextInput*>(d);
        EXPECT_EQ(form->lbMess->text(), "Имя папки");
        EXPECT_EQ(form->windowTitle(), "Новая папка");
        EXPECT_EQ(form->teText->text(), "Набор");
        form->teText->setText("Набор 2");
        form->btnCancel->click();
    });
    // Unlike InputTextDialog, this call hands the edited text back even when cancelled, so the
    // return value alone tells the two outcomes apart.
    EXPECT_FALSE(dialogs.TextInput(session, "Имя папки", "Новая папка", text));
    EXPECT_EQ(text, "Набор 2");
    auto* forms = dynamic_cast<TGUIForms*>(session.GUI.get());
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->TextInputForm, nullptr); // freed after its one use

    whenModal([](QDialog* d) { static_cast<TfrmTextInput*>(d)->btnOk->click(); });
    EXPECT_TRUE(dialogs.TextInput(session, "Имя папки", "", text));
    // The second run changes nothing in the field, so the text left by the cancelled run comes
    // back.
    EXPECT_EQ(text, "Набор 2");
}

TEST(AboutBoxTest, ShowsTheVersionAndCreditsWithBoldHeadingsThatRestartFromTheBottom) {
    TfrmAbout about;
    EXPECT_TRUE(about.lbRights->text().contains("Версия: 6.6\n\rПакет обновления 1"));
    EXPECT_EQ(about.lbCompany->text(), "Vornik");
    ASSERT_EQ(about.HeaderPictures.size(), 3);
    // The form is not shown yet, so isVisible would be false for all three pictures; isHidden
    // tells which one is meant to appear.
    EXPECT_TRUE(about.HeaderPictures[0]->isHidden());
    EXPECT_FALSE(about.HeaderPictures[1]->isHidden());
    EXPECT_TRUE(about.HeaderPictures[2]->isHidden());

    const QList<TCreditLine> lines = TfrmAbout::CreditLines(TfrmAbout::CreditsText());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].Text, " ");
    EXPECT_TRUE(lines[1].Bold);
    EXPECT_FALSE(lines[2].Bold);
    // Lines are split at "\r", and a line holding just a space makes the next one bold: "b"
    // follows such a line and is bold, "a" and "c" are not.
    EXPECT_EQ(TfrmAbout::CreditLines("a\r \rb\rc"),
              (QList<TCreditLine>{{"a", false}, {" ", false}, {"b", true}, {"c", false}}));

    about.resize(400, 400);
    about.show();
    about.btnDevelopers->click();
    EXPECT_FALSE(about.btnDevelopers->isEnabled());
    EXPECT_TRUE(about.lbRights->isHidden());
    EXPECT_TRUE(about.TimerDevelopers.isActive());
    EXPECT_EQ(about.TimerDevelopers.interval(), 40);
    const int height = about.PaintBox->height();
    // The bitmap is one line taller than the credits need.
    EXPECT_EQ(about.bmDevelopersList().height(), (lines.size() + 1) * TfrmAbout::LineHeight);
    EXPECT_EQ(about.fTopDeveloperList_coord_y(), height - TfrmAbout::LineHeight);
    // With the timer stopped, only the direct calls below move the list, one pixel up per call.
    about.TimerDevelopers.stop();
    about.TimerDevelopersTimer();
    EXPECT_EQ(about.fTopDeveloperList_coord_y(), height - TfrmAbout::LineHeight - 1);
    // Stops one pixel short of the end. For a bitmap 100 pixels high the loop leaves the top at
    // -99; the next call would bring it to -100, fully out of sight, and puts it back at the
    // bottom edge instead.
    while (about.fTopDeveloperList_coord_y() > -about.bmDevelopersList().height() + 1)
        about.TimerDevelopersTimer();
    about.TimerDevelopersTimer(); // the last line has left the top
    EXPECT_EQ(about.fTopDeveloperList_coord_y(), height);

    // A double click on the credits leads back to the first view and enables the button again.
    about.PaintBoxDblClick();
    EXPECT_TRUE(about.btnDevelopers->isEnabled());
    EXPECT_FALSE(about.lbRights->isHidden());
    EXPECT_TRUE(about.PaintBox->isHidden());
}

TEST(AdviceTest, ShowNextTimeFollowsTheBoxAndEachFormShowsItsButtons) {
    {
        TfrmAdvice advice;
        whenModal([&advice](QDialog*) {
            EXPECT_FALSE(advice.btnOk->isHidden());
            EXPECT_TRUE(advice.btnYes->isHidden());
            // The form's height depends on which Init call opened it: 210 with the OK button, 130
            // with Yes and No.
            EXPECT_EQ(advice.size(), QSize(385, 210));
            advice.btnOk->click();
        });
        EXPECT_EQ(advice.InitOK("Совет"), mrOk);
        EXPECT_TRUE(advice.ShowNextTime());
        EXPECT_EQ(advice.lbMessage->text(), "Совет");
    }
    TfrmAdvice advice;
    whenModal([&advice](QDialog*) {
        EXPECT_TRUE(advice.btnOk->isHidden());
        EXPECT_EQ(advice.size(), QSize(385, 130));
        // The box and the answer are independent: No is returned as usual, and ShowNextTime turns
        // false because of the tick.
        advice.cbNeverShowAgain->click();
        advice.btnNo->click();
    });
    EXPECT_EQ(advice.InitYesNo("Продолжить?"), mrNo);
    EXPECT_FALSE(advice.ShowNextTime());
    // ShowNextTime follows the box even after the dialog has closed, so a second click that clears
    // the tick turns it true again.
    advice.cbNeverShowAgain->click();
    EXPECT_TRUE(advice.ShowNextTime());
}

TEST(ClientDialogsTest, RegisteredWhenTheLibraryLoadsAndHandsHelpAndAddressesOn) {
    // The test registers nothing itself, so the dialogs must already be in place as the client's
    // user interface.
    EXPECT_EQ(&ClientUI(), &ClientDialogs());
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("help"));
    QFile help(dir.filePath("help.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    QFile page(dir.filePath("help/abc.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    HelpRouter().SetHelpFile(help.fileName());
    ShellRecorder shell;
    ClientUI().ShowHelpTopic("abc");
    EXPECT_TRUE(ClientUI().OpenAddress("https://example.org/a b"));
    // The topic name has become a page path beside the help file, while the address arrives
    // unchanged, its space included.
    EXPECT_EQ(shell.calls, QStringList({page.fileName(), "https://example.org/a b"}));
    HelpRouter().SetHelpFile({});
}
