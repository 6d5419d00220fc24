/*
 * Renders five client windows with sample content and stores each as a PNG in the chosen folder.
 * Each window is built, filled and handed to one lambda, which shows it, waits for it to be
 * exposed and grabs it. No picture is compared with another: a window that is never exposed or a
 * file that cannot be written fails the test, and the look is left to the viewer. The wait window
 * is reached through WaitForm() between its show and hide calls.
 */
#include "Client/base/DialogToolsForm.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/Waiting.h"
#include "Client/base/kxIndicator.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

// Pictures of the windows for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder
// (run under Xvfb with QT_QPA_PLATFORM=xcb for the real platform's look).
TEST(Screenshots, MessageBoxProgressAndWaitWindows) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    auto save = [&](QWidget& w, const QString& name) {
        w.show();
        // A failed ASSERT here returns from the lambda and not from the test, so the remaining
        // windows are still pictured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(300);
        EXPECT_TRUE(w.grab().save(dir + "/" + name + ".png"));
    };

    TDialogRec rec;
    rec.Buttons = mbYes | mbNo | mbCancel | mbHelp;
    rec.DialogType = mtConfirmation;
    rec.Caption = "Qorvald";
    rec.Text = "Удалить объект\n\n\"Сталь 45 ГОСТ 1050-2013\"?";
    TfrmCustomDialog box(rec);
    save(box, "message-box");

    TDialogRec error;
    error.DialogType = mtError;
    error.Caption = "Qorvald";
    error.Text = "Количество символов должно лежать в диапазоне 1 - 80";
    TfrmCustomDialog errorBox(error);
    save(errorBox, "message-error");

    std::unique_ptr<TfrmIndicator> progress(CreateIndicatorForm(nullptr, true));
    progress->SetSubcaptionVisible(true);
    progress->Notify(peStart, 100);
    progress->Notify(peCaption, 0, "Копирование свойств");
    progress->lblSubcaption->setText("Круг 20 ГОСТ 2590-2006");
    progress->Notify(peStep, 40);
    save(*progress, "progress-window");

    ShowWaitForm("Загрузка каталога...");
    save(*WaitForm(), "wait-window");
    HideWaitForm();

    TkxIndicator steps;
    steps.SetCount(6);
    steps.SetStep(2);
    steps.SetStepVisible(4, false);
    save(steps, "step-indicator");
}
