// The one-line text dialogs: the history dialog of prefixes and suffixes and the validated editor.
#include "Client/base/DialogService.h"
#include "Client/ui/EditString.h"
#include "Client/ui/StringEditor.h"

#include "tests/Client/base/ui/UiTestHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the step on the dialog of that type once its modal loop is running.
template <typename T> void WhenShown(std::function<void(T*)> step) {
    QTimer::singleShot(0, [step] {
        const QList<T*> shown = TopLevels<T>();
        ASSERT_EQ(shown.size(), 1);
        step(shown.front());
    });
}

} // namespace

TEST(EditStringDialog, HistoryProposesTheLastTextAndLearnsConfirmedOnes) {
    QStringList* prefixes = EditStringHistory(0);
    ASSERT_NE(prefixes, nullptr);
    EXPECT_EQ(*prefixes, QStringList({"0", ",0", ",00"}));
    EXPECT_EQ(EditStringHistory(2), nullptr);

    // The first dialog of the run proposes ",00", not the given text.
    QString seen;
    QString text = "given";
    WhenShown<TfrmEditString>([&](TfrmEditString* dlg) {
        seen = dlg->edtName->text();
        EXPECT_EQ(dlg->windowTitle(), "Префикс для \"Размер\"");
        EXPECT_EQ(dlg->ComboBox->count(), 3);
        EXPECT_EQ(dlg->edtName->maxLength(), 50);
        dlg->edtName->setText("  M  ");
        dlg->btnOk->click();
    });
    EXPECT_TRUE(ExecuteEditString("Префикс для \"Размер\"", 0, text, 50));
    EXPECT_EQ(seen, ",00");
    EXPECT_EQ(text, "M");
    EXPECT_EQ(prefixes->last(), "M");

    // The confirmed text is proposed next time; picking an entry copies it into the field.
    WhenShown<TfrmEditString>([&](TfrmEditString* dlg) {
        seen = dlg->edtName->text();
        dlg->ComboBox->activated(1);
        EXPECT_EQ(dlg->edtName->text(), ",0");
        dlg->btnOk->click();
    });
    EXPECT_TRUE(ExecuteEditString("Префикс", 0, text, 50));
    EXPECT_EQ(seen, "M");
    EXPECT_EQ(text, ",0");
    EXPECT_EQ(prefixes->size(), 4); // already there: not added twice

    // The suffix history is a list of its own.
    EXPECT_EQ(EditStringHistory(1)->last(), ",00");
}

TEST(EditStringDialog, CancelReturnsTheTrimmedTextAndFalse) {
    QString text;
    WhenShown<TfrmEditString>([](TfrmEditString* dlg) {
        dlg->edtName->setText("  мм ");
        dlg->btnCancel->click();
    });
    EXPECT_FALSE(ExecuteEditString("Суффикс", 1, text, 50));
    EXPECT_EQ(text, "мм");
    EXPECT_EQ(EditStringHistory(1)->last(), "мм");
}

TEST(StringEditorDialog, BlankTextTrimmingAndValidation) {
    TTestDialogService dialogs;
    // Without allow-empty a text of blanks keeps OK disabled.
    QString text = "  ";
    WhenShown<TfrmStringEditor>([](TfrmStringEditor* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Ввод значения");
        EXPECT_EQ(dlg->LabelParam->text(), "Обозначение");
        EXPECT_EQ(dlg->edValue->maxLength(), 255);
        EXPECT_FALSE(dlg->btnOk->isEnabled());
        dlg->btnOk->click(); // nothing happens
        EXPECT_TRUE(dlg->isVisible());
        dlg->edValue->setText(" x ");
        EXPECT_TRUE(dlg->btnOk->isEnabled());
        dlg->edValue->setText("   ");
        EXPECT_FALSE(dlg->btnOk->isEnabled());
        dlg->btnCancel->click();
    });
    EXPECT_FALSE(ShowStringEditor(0, "Обозначение", text, false));
    EXPECT_EQ(text, "  "); // cancel: unchanged

    // Leading and trailing blanks come back trimmed; allow-empty accepts blanks.
    WhenShown<TfrmStringEditor>([](TfrmStringEditor* dlg) {
        EXPECT_TRUE(dlg->btnOk->isEnabled());
        dlg->edValue->setText("  ГОСТ 1050  ");
        dlg->btnOk->click();
    });
    EXPECT_TRUE(ShowStringEditor(0, "Обозначение", text, true));
    EXPECT_EQ(text, "ГОСТ 1050");

    // A validator's error keeps the dialog open with the text unchanged, and shows the warning.
    QList<std::pair<int, QString>> checked;
    auto validator = [&](quint8 tag, const QString& value, QString& error) {
        checked << std::make_pair(int(tag), value);
        if (value.contains(' '))
            error = "Пробелы недопустимы";
    };
    WhenShown<TfrmStringEditor>([&](TfrmStringEditor* dlg) {
        dlg->edValue->setText(" a b ");
        dlg->btnOk->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->edValue->text(), " a b ");
        dlg->edValue->setText("ab");
        dlg->btnOk->click();
    });
    EXPECT_TRUE(ShowStringEditor(7, "Код", text, false, validator));
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(checked, (QList<std::pair<int, QString>>{{7, "a b"}, {7, "ab"}}));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Пробелы недопустимы"}));
}
