/*
 * Checks the message box and the dialog helpers built around it. Most of the box tests build a
 * TfrmCustomDialog from a record made by Rec, show it without blocking, and let keys or clicks
 * decide its result. Two tests go through the real dialog service instead and first assert that no
 * test service is in place; there the call blocks while the box is up, so timers set beforehand
 * must act on it from inside. The DialogToolsTest tests keep a TTestDialogService alive, which
 * takes answers from a queue and records each request for later checks.
 */
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"

#include "platform/objectsystem/persist/Errors.h"
#include "platform/system/ShellOpen.h"

#include "UiTestHelpers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {
// Sorts by x position because the order in Buttons() is not the order on the screen. The sort
// works on a local vector, so the list held by the box keeps its own order, which other tests rely
// on.
QStringList CaptionsLeftToRight(const TfrmCustomDialog& dlg) {
    std::vector<QPushButton*> buttons = dlg.Buttons();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList captions;
    for (auto* b : buttons)
        captions << b->text();
    return captions;
}

// InitDialogRec runs first, so the fields not set here keep its defaults. A test that needs more,
// such as a default button, a help handler or a picture, changes the returned record before
// building the box from it.
TDialogRec Rec(quint16 buttons, quint8 type = mtInformation, const QString& text = "Текст") {
    TDialogRec rec;
    InitDialogRec(rec);
    rec.Buttons = buttons;
    rec.DialogType = type;
    rec.Caption = "Qorvald";
    rec.Text = text;
    return rec;
}
} // namespace

// Each row gives a button set with its captions from left to right, the button Enter would press
// and the answer of Escape. Escape picks Cancel where the set has it, otherwise No, and a lone OK
// answers itself. With Abort, Retry and Ignore there is no such choice, so Escape does nothing.
// The row 0x1FF sets nine bits and expects nine captions; there OK, not Yes, is the default.
TEST(MessageBox, ButtonSetsReadInFixedOrderWithTheirDefaultAndEscape) {
    struct Row {
        quint16 buttons;
        QStringList leftToRight;
        QString defaultCaption; // empty: none
        int escape;             // -1: Escape leaves the box open
    } rows[] = {
        {mbOK, {"OK"}, "OK", mrOk},
        {mbYesNo, {"Да", "Нет"}, "Да", mrNo},
        {131, {"Да", "Нет", "Подробнее"}, "Да", mrNo},
        {mbOKCancel, {"OK", "Отмена"}, "OK", mrCancel},
        {mbYes | mbNo | mbCancel, {"Да", "Нет", "Отмена"}, "Да", mrCancel},
        {mbAbort | mbRetry | mbIgnore, {"Стоп", "Повторить", "Пропустить"}, "Повторить", -1},
        {0x1FF,
         {"Да", "Нет", "OK", "Отмена", "Стоп", "Повторить", "Пропустить", "Подробнее", "Справка"},
         "OK",
         mrCancel},
        {0, {}, "", -1},
    };
    for (const Row& r : rows) {
        // Names the button set in a failure message, since the rows share the same checks.
        SCOPED_TRACE(r.buttons);
        TfrmCustomDialog dlg(Rec(r.buttons));
        dlg.open();
        EXPECT_EQ(CaptionsLeftToRight(dlg), r.leftToRight);
        EXPECT_EQ(dlg.DefaultButton() ? dlg.DefaultButton()->text() : QString(), r.defaultCaption);
        // Every button lies inside the box, none over another.
        int previousRight = 0;
        // Walks the captions in the expected screen order and carries the right edge of the last
        // button along, so each button has to start no further left than where its neighbour
        // ended.
        for (const QString& caption : r.leftToRight) {
            auto it = std::find_if(dlg.Buttons().begin(), dlg.Buttons().end(),
                                   [&](auto* b) { return b->text() == caption; });
            const QRect g = (*it)->geometry();
            EXPECT_GE(g.left(), previousRight);
            EXPECT_LE(g.right(), dlg.width());
            previousRight = g.right();
        }
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // A negative value stands for a box that ignores Escape. Such a box is still open here and
        // has to be closed by hand before its result can be read.
        if (r.escape < 0) {
            EXPECT_TRUE(dlg.isVisible());
            dlg.close(); // the close box answers Cancel even without a Cancel button
            EXPECT_EQ(dlg.result(), mrCancel);
        } else {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), r.escape);
        }
        // The static function has no "stays open" answer: for sets that ignore the key it gives
        // mrCancel, the same result the close box gave above.
        EXPECT_EQ(TfrmCustomDialog::EscapeResult(r.buttons), r.escape < 0 ? mrCancel : r.escape);
    }
}

// A question whose Yes throws work away names No as its default: Enter then keeps the work. A default
// the set does not hold leaves the usual one.
TEST(MessageBox, AChosenDefaultIsWhatEnterPresses) {
    // The last row asks for Cancel in a Yes/No box. Cancel is not in the set, so Yes stays the
    // default and Enter answers mrYes, just as in the second row, where 0 names no button.
    const struct {
        quint16 buttons, chosen;
        QString defaultCaption;
        int enter;
    } rows[] = {
        {mbYesNo, mbNo, "Нет", mrNo},
        {mbYesNo, 0, "Да", mrYes},
        {mbOKCancel, mbCancel, "Отмена", mrCancel},
        {mbYesNo, mbCancel, "Да", mrYes},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.defaultCaption.toStdString());
        TDialogRec rec = Rec(r.buttons, mtWarning);
        rec.Default = r.chosen;
        TfrmCustomDialog dlg(rec);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        // Stops the test here when there is no default button, because the next line reads through
        // the pointer.
        ASSERT_TRUE(dlg.DefaultButton());
        EXPECT_EQ(dlg.DefaultButton()->text(), r.defaultCaption);
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), r.enter);
    }
}

// The table leaves Help out because it is the one button that must not close the box; it is
// checked separately below the loop.
TEST(MessageBox, EachButtonClosesWithItsResultButHelpStaysOpen) {
    const struct {
        QString caption;
        int result;
    } rows[] = {{"Да", mrYes},
                {"Нет", mrNo},
                {"OK", mrOk},
                {"Отмена", mrCancel},
                {"Стоп", mrAbort},
                {"Повторить", mrRetry},
                {"Пропустить", mrIgnore},
                {"Подробнее", mrMore}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption.toStdString());
        // A new box for each row, as a click ends the one before. The full set is used so that
        // every caption of the table can be found in it.
        TfrmCustomDialog dlg(Rec(0x1FF));
        dlg.open();
        for (auto* b : dlg.Buttons())
            if (b->text() == r.caption)
                b->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), r.result);
    }

    TDialogRec rec = Rec(mbHelp | mbOK);
    rec.HelpContext = 417;
    QList<int> helpCalls;
    // The handler receives the HelpContext of the record, so the list must hold 417 exactly once
    // after one click.
    rec.OnHelp = [&](int context) { helpCalls << context; };
    TfrmCustomDialog dlg(rec);
    dlg.open();
    dlg.Buttons().front()->click(); // Help is created first
    EXPECT_EQ(helpCalls, QList<int>{417});
    EXPECT_TRUE(dlg.isVisible());
    // A help handler that fails leaves the box usable, and its failure is told after the click.
    QStringList told;
    // An exception thrown by the help handler must not escape from the click. It arrives at this
    // application-wide handler instead, which notes its text.
    SetApplicationExceptionEvent(
        [&](QObject*, const std::exception& e) { told << QString::fromUtf8(e.what()); });
    rec.OnHelp = [](int) { throw std::runtime_error("no help viewer"); };
    TfrmCustomDialog failing(rec);
    failing.open();
    failing.Buttons().front()->click();
    EXPECT_TRUE(failing.isVisible());
    // The failure is reported from the event loop and not during the click, so the events have to
    // be processed before the list is checked.
    QCoreApplication::processEvents();
    // The handler refers to the local list, so it has to be taken out before the test returns; a
    // later report would otherwise write to a list that no longer exists.
    SetApplicationExceptionEvent({});
    EXPECT_EQ(told, QStringList{QStringLiteral("no help viewer")});
}

// The keys go to the default button and not to the box itself, so the shortcut must also work when
// a child widget receives the key.
TEST(MessageBox, CtrlCCopiesTheBoxAsText) {
    TfrmCustomDialog dlg(Rec(mbYesNo, mtConfirmation, "Первая строка\nВторая"));
    dlg.open();
    // A known text is put on the clipboard first, so that a key combination that wrongly copies
    // shows up as a change.
    QGuiApplication::clipboard()->setText("прежнее");

    // Only exactly Ctrl+C copies.
    QTest::keyClick(dlg.DefaultButton(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "прежнее");

    QTest::keyClick(dlg.DefaultButton(), Qt::Key_C, Qt::ControlModifier);
    // Six letters, a space and six letters make 13, so each rule is 13 dashes long. The rules
    // frame the caption, the text and the buttons. Line breaks in the text become CR LF, and the
    // buttons are listed as "Нет Да", the reverse of their order on the screen.
    const QString dashes(13, '-'); // "Первая строка" is the longest line
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dashes + "\r\nQorvald\r\n" + dashes +
                                                        "\r\n\r\nПервая строка\r\nВторая\r\n" + dashes +
                                                        "\r\nНет Да\r\n" + dashes);
    EXPECT_TRUE(dlg.isVisible());
}

// The text must start at least 8 pixels to the right of the picture, whatever width the picture of
// that type has.
TEST(MessageBox, PictureByTypeAndTextShownAsWritten) {
    for (quint8 type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
        TfrmCustomDialog dlg(Rec(mbOK, type));
        EXPECT_GT(dlg.ImageLabel()->width(), 0) << int(type);
        EXPECT_GE(dlg.TextLabel()->x(), dlg.ImageLabel()->x() + dlg.ImageLabel()->width() + 8);
    }
    // The custom type brings no picture of its own. Without one in the record the picture label
    // shrinks to nothing and the text moves to x = 24.
    TfrmCustomDialog none(Rec(mbOK, mtCustom));
    EXPECT_EQ(none.ImageLabel()->size(), QSize(0, 0));
    EXPECT_EQ(none.TextLabel()->x(), 24);

    TDialogRec rec = Rec(mbOK, mtCustom, "<b>Болт</b>");
    rec.Picture = QPixmap(20, 60);
    // A new QPixmap of a given size has undefined contents, so it is filled before use. Only its
    // size, 20 by 60, is checked: the box must not scale it.
    rec.Picture.fill(Qt::red);
    TfrmCustomDialog custom(rec);
    EXPECT_EQ(custom.ImageLabel()->size(), QSize(20, 60));
    // Names from data are never read as markup.
    EXPECT_EQ(custom.TextLabel()->text(), "\n<b>Болт</b>\n");
    EXPECT_EQ(custom.TextLabel()->textFormat(), Qt::PlainText);
}

// A refused save naming an object of the longest name (255 characters, no space to wrap at): the box
// and its buttons stay on the screen (run on a 1280x800 one as well as on offscreen's own), the name
// keeps its start and end where the box shortens it, and Ctrl+C copies it whole. Short lines are shown
// as written.
TEST(MessageBox, ALongNameKeepsTheBoxAndItsButtonsOnTheScreen) {
    // 120 letters, the 10 characters of the middle part and 125 letters make 255. The two ends use
    // different letters, so the checks can tell which end of the shortened name survived.
    const QString name = QString(120, QChar(u'Ж')) + QStringLiteral("-середина-") + QString(125, QChar(u'Щ'));
    ASSERT_EQ(name.size(), 255);
    const osys::persist::SaveError refused(osys::persist::SaveError::Reason::Database,
                                           QStringLiteral("disk is full"));
    // Goes through FailureText, so the test covers the message as a refused save words it, with
    // the name in quotes inside a longer sentence.
    const QString text = FailureText(refused, QStringLiteral("«%1»").arg(name));
    TfrmCustomDialog dlg(Rec(mbOK, mtError, text));
    dlg.show();
    // The frame around a window is known only once the window system has shown it, and the frame
    // is part of what has to fit on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect screen = dlg.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(dlg.frameGeometry()))
        << "box " << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y() << " "
        << dlg.frameGeometry().width() << "x" << dlg.frameGeometry().height() << " on a screen "
        << screen.width() << "x" << screen.height();
    ASSERT_FALSE(dlg.Buttons().empty());
    // A button's position is relative to its parent, so it is mapped to global coordinates before
    // it is compared with the screen.
    for (QPushButton* b : dlg.Buttons())
        EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
            << b->text().toStdString();
    const QString shown = dlg.TextLabel()->text();
    // Three letters next to each quote are enough to show that both ends were kept. The sentence
    // after the name must still be there too, so the shortening may cost only the middle of the
    // name.
    EXPECT_TRUE(shown.contains(QStringLiteral("Не сохранено: «ЖЖЖ"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ЩЩЩ».")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Внесенные изменения отменены.")));
    EXPECT_TRUE(dlg.CopyText().contains(name));
    dlg.close();

    TfrmCustomDialog plain(Rec(mbOK, mtError, QStringLiteral("Не сохранено: «Сталь 20».")));
    EXPECT_EQ(plain.TextLabel()->text(), QStringLiteral("\nНе сохранено: «Сталь 20».\n"));
}

TEST(MessageBox, RealServiceShowsTheBoxModally) {
    ASSERT_EQ(dynamic_cast<TTestDialogService*>(&DialogService()), nullptr);
    QString seenCaption;
    // Set up before the blocking call, this runs once the box's own loop is turning. The click on
    // "Нет" ends that loop, and ExecuteDialogRec then returns mrNo.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfrmCustomDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seenCaption = dlg->windowTitle();
        for (auto* b : dlg->Buttons())
            if (b->text() == "Нет")
                b->click();
    });
    EXPECT_EQ(ExecuteDialogRec(Rec(mbYesNo, mtConfirmation)), mrNo);
    EXPECT_EQ(seenCaption, "Qorvald");
    EXPECT_TRUE(TopLevels<TfrmCustomDialog>(false).isEmpty()); // freed after the call
}

// News handed on while the user reads a box (the box's loop runs the program's timers) is shown once that box
// is closed, one box at a time and in the order given; news whose sender is gone by then is dropped.
TEST(MessageBox, NewsArrivingWhileABoxIsReadComesAfterItOneAtATime) {
    ASSERT_EQ(dynamic_cast<TTestDialogService*>(&DialogService()), nullptr);
    // One entry per box shown: its text without the surrounding line breaks, and how many boxes
    // were up at that moment, itself included.
    struct TSeen {
        QString text;
        int boxesUp;
    };
    std::vector<TSeen> seen;
    QObject sender;
    // Held by a pointer so that this sender can be destroyed while its news is still waiting.
    auto gone = std::make_unique<QObject>();
    // Each box, as it shows, is noted with the boxes drawn then, and closed a moment later with Enter.
    class TReader : public QObject {
    public:
        explicit TReader(std::vector<TSeen>* seen) : seen_(seen) {}
        std::function<void()> whileFirstIsUp;

    protected:
        // Installed on the application object, the filter sees the events of its widgets and needs
        // no pointer to the boxes. It returns false so that they are still handled as usual.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show)
                if (auto* box = qobject_cast<TfrmCustomDialog*>(o)) {
                    seen_->push_back(
                        {box->TextLabel()->text().trimmed(), int(TopLevels<TfrmCustomDialog>().size())});
                    // The exchange empties the member as it hands the function over, so it runs
                    // for the first box only and not again for those that follow.
                    if (whileFirstIsUp)
                        QTimer::singleShot(0, box, std::exchange(whileFirstIsUp, nullptr));
                    // With the box as context the timer is dropped if the box is gone by then. The
                    // delay of 100 ms leaves time for the news to arrive while the first box is
                    // still up.
                    QTimer::singleShot(100, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
                }
            return false;
        }

    private:
        std::vector<TSeen>* seen_;
    } reader(&seen);
    // Queues three pieces of news from inside the first box's loop, then destroys the sender of
    // the second. Only the first and third may still be shown.
    reader.whileFirstIsUp = [&] {
        AfterMessageBoxes(&sender, [] { ShowInfo("Соединение восстановлено."); });
        AfterMessageBoxes(gone.get(), [] { ShowInfo("Не для этого окна."); });
        AfterMessageBoxes(&sender, [] { ShowInfo("Изменения сохранены."); });
        gone.reset();
    };
    qApp->installEventFilter(&reader);
    // The ASSERT below can leave the test early; the guard takes the filter off in that case as
    // well.
    const auto removed = qScopeGuard([&] { qApp->removeEventFilter(&reader); });
    // Blocks until the reader has closed this first box, so the news is already waiting when the
    // call returns.
    ShowError("Соединение потеряно.");
    // Waits up to 100 times 50 ms, that is 5 seconds, but stops as soon as three boxes have been
    // seen.
    for (int turn = 0; turn < 100 && seen.size() < 3; ++turn)
        QTest::qWait(50);
    // Gives the third box time to close and an unwanted fourth one time to appear; without this
    // wait the exact count below would prove little.
    QTest::qWait(300);
    ASSERT_EQ(seen.size(), 3u);
    const char* const order[] = {"Соединение потеряно.", "Соединение восстановлено.", "Изменения сохранены."};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(seen[i].text, QString::fromUtf8(order[i]));
        EXPECT_EQ(seen[i].boxesUp, 1) << "drawn over another box";
    }
}

// The caption is state shared by the whole program, so SetUp sets it and TearDown clears it again
// for the tests that follow.
class DialogToolsTest : public ::testing::Test {
protected:
    void SetUp() override { SetDialogCaption("Qorvald"); }
    void TearDown() override { SetDialogCaption({}); }
    // Takes over as the current dialog service while it lives. The helpers under test then reach
    // it without being passed a pointer.
    TTestDialogService dialogs;
};

TEST_F(DialogToolsTest, ConfirmDeleteAsksYesNoAndAnswersFromTheQueue) {
    // Answers are used up in the order they are queued: the first question gets Yes, the second
    // No.
    dialogs.Answer(mrYes);
    dialogs.Answer(mrNo);
    EXPECT_TRUE(ConfirmDelete());
    EXPECT_FALSE(ConfirmDelete("Болт М10"));
    ASSERT_EQ(dialogs.Asked().size(), 2u);
    const TDialogRequest& first = dialogs.Asked()[0];
    EXPECT_EQ(first.Kind, TDialogRequest::Message);
    EXPECT_EQ(first.Text, "Удалить?");
    EXPECT_EQ(first.Buttons, mbYesNo);
    EXPECT_EQ(first.DialogType, mtConfirmation);
    EXPECT_EQ(first.Caption, "Qorvald");
    EXPECT_EQ(dialogs.Asked()[1].Text, "Удалить объект\n\n\"Болт М10\"?");
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(DialogToolsTest, MessagesCarryTheirPictureAndOnlyOK) {
    const struct {
        void (*show)(const QString&);
        quint8 type;
    } rows[] = {{ShowError, mtError}, {ShowWarning, mtWarning}, {ShowInfo, mtInformation}};
    for (const auto& r : rows)
        r.show("Сообщение");
    // No answer is queued and the result is ignored, because only the recorded request matters
    // here.
    ConfirmWarningDlg("Продолжить?");
    ASSERT_EQ(dialogs.Asked().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs.Asked()[i].DialogType, rows[i].type);
        EXPECT_EQ(dialogs.Asked()[i].Buttons, mbOK);
    }
    EXPECT_EQ(dialogs.Asked()[3].DialogType, mtWarning);
    EXPECT_EQ(dialogs.Asked()[3].Buttons, mbYesNo);
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Сообщение", "Сообщение", "Сообщение", "Продолжить?"}));
}

// An empty queue does not block the test. The question gets what Escape would answer, which is No
// for a Yes/No box, and the counter lets a test notice a question it did not expect.
TEST_F(DialogToolsTest, UnqueuedQuestionGetsTheEscapeAnswerAndIsCounted) {
    EXPECT_FALSE(ConfirmDlg("Сохранить?"));
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Result, mrNo);
    EXPECT_EQ(dialogs.Unanswered(), 1);
}

TEST_F(DialogToolsTest, FileChoosersAndProcessStartsGoThroughTheService) {
    // One file name for two choosers: the open dialog takes it, and the save dialog finds the
    // queue empty and returns an empty name, as if cancelled.
    dialogs.AnswerFile("/tmp/materials.xml");
    EXPECT_EQ(DialogService().GetOpenFileName(nullptr, "Импорт", "/tmp", "XML (*.xml)"),
              "/tmp/materials.xml");
    EXPECT_EQ(DialogService().GetSaveFileName(nullptr, "Экспорт", "/tmp", "XML (*.xml)"), ""); // cancelled
    ASSERT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_EQ(dialogs.Asked()[0].Kind, TDialogRequest::OpenFile);
    EXPECT_EQ(dialogs.Asked()[0].Filter, "XML (*.xml)");
    EXPECT_EQ(dialogs.Asked()[1].Kind, TDialogRequest::SaveFile);
    EXPECT_FALSE(dialogs.Asked()[1].Answered);

    // With no result queued the start counts as successful, so nothing is thrown and only the
    // request is recorded.
    DialogService().ExecuteFile("/usr/bin/viewer", "--page 2");
    EXPECT_EQ(dialogs.Asked().back().Kind, TDialogRequest::Execute);
    EXPECT_EQ(dialogs.Asked().back().Parameters, "--page 2");

    // Makes the next start fail with this code. The catch block then checks that the error keeps
    // the code and adds the file's path on a second line.
    dialogs.AnswerExecute(platform::shell::NoAssociation);
    try {
        DialogService().ExecuteFile("/tmp/report.xyz");
        ADD_FAILURE() << "a failed start must raise";
    } catch (const EShellExecuteError& e) {
        EXPECT_EQ(e.Code(), platform::shell::NoAssociation);
        EXPECT_EQ(e.Text(), "Нет приложения, ассоциированного с данным типом файлов.\n/tmp/report.xyz");
    }
}

// Test services nest: the inner one takes the requests while it lives, and its destructor puts the
// outer one back. The outer list must therefore hold only the message sent after the inner scope.
TEST_F(DialogToolsTest, InnerTestServiceHandsBackToTheOuterOne) {
    {
        TTestDialogService inner;
        ShowInfo("внутри");
        EXPECT_EQ(inner.MessageTexts(), QStringList{"внутри"});
    }
    ShowInfo("снаружи");
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"снаружи"});
}

TEST_F(DialogToolsTest, CheckTextLengthTrimsAndReportsTheRange) {
    // The length is counted after trimming, and both limits belong to the range. "  ab  " counts
    // as 2 and fits 1 to 2, blanks alone count as 0, and "Сталь" with 5 letters falls short of 6.
    const struct {
        QString text;
        int minimum, maximum;
        bool ok;
    } rows[] = {
        {"  ab  ", 1, 2, true}, {"", 1, 2, false},   {"abc", 1, 2, false},
        {" \t ", 0, 0, true},   {" a ", 1, 1, true}, {"Сталь", 6, 80, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CheckTextLength(r.text, r.minimum, r.maximum, false), r.ok) << r.text.toStdString();
    EXPECT_TRUE(dialogs.Asked().empty());

    // The last argument turns the error box on. The accepted text must stay silent even then, so
    // two calls leave a single request.
    EXPECT_TRUE(CheckTextLength("ab", 1, 2, true));
    EXPECT_FALSE(CheckTextLength("abc", 1, 2, true));
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Text, "Количество символов должно лежать в диапазоне 1 - 2");
    EXPECT_EQ(dialogs.Asked()[0].DialogType, mtError);
}

// The caption is changed in place. Mode 3 has no caption of its own, so the text passed in comes
// back as it was.
TEST(DialogTools, EditModeCaptions) {
    const struct {
        int mode;
        QString text;
    } rows[] = {{dmAdd, "Добавление"}, {dmEdit, "Изменение"}, {dmInform, "Информация"}, {3, "прежний"}};
    for (const auto& r : rows) {
        QString text = "прежний";
        GetEditModeCaption(r.mode, text);
        EXPECT_EQ(text, r.text) << r.mode;
    }
}
