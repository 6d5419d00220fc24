#pragma once

// One session over the search fixture with the property content of the condition tables, shared by a
// suite (connecting is what costs); each test makes its own searches. The editors are registered as at
// the program's start.
#include "Client/search/windows/CustomSearchItemEditor.h"
#include "Client/search/windows/PropValueSearchItemEditor.h"
#include "Client/ui/TreeElementLocator.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class SearchWindowsTest : public ::testing::Test {
protected:
    struct Session : SearchSpace {
        conditioncases::SearchContent content;
        conditioncases::Properties props;
    };
    static void SetUpTestSuite() {
        SearchSpace::RegisterClasses();
        RegisterCatalogueSearchItemClasses();
        RegisterSearchItemEditors();
        InstallTreeElementLocator();
        shared = std::make_unique<Session>();
        ASSERT_NO_FATAL_FAILURE(shared->Connect());
        shared->content = testsupport::BuildSearchContent(*shared->space.GetSystem());
        shared->props = conditioncases::BuildConditionContent(shared->space, shared->content);
        shared->system().save();
    }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override {
        ASSERT_NE(shared, nullptr);
        shared->dialogs.Clear();
    }

    // A search of the kind with one new condition of the class after its scope.
    std::unique_ptr<TqorSearch> Search(int kind) {
        auto search = std::make_unique<TqorSearch>(space, 0);
        search->SetObjectKind(kind);
        return search;
    }
    template <class T> static T* Add(TqorSearch& search) { return conditioncases::Add<T>(search); }

public:
    // The entry texts of the dialog's choice.
    static QStringList Entries(const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    // The condition dialog on the condition, shown as EditSearchItem shows it (not modal).
    static std::unique_ptr<TfrmCustomSearchItemEditor> OpenDialog(TObjectSpace& space, TCustomSearchItem* item,
                                                                  int mode) {
        auto dialog = std::make_unique<TfrmCustomSearchItemEditor>();
        dialog->SetObjectSpace(&space);
        dialog->SetMode(mode);
        dialog->SetItem(item);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Types the text into the widget key by key (any letters, Cyrillic included).
    static void TypeText(QWidget* widget, const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Chooses an entry with the keyboard, as the user does on the closed list.
    static void ChooseEntry(QComboBox* box, int index) {
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }
    // Runs the step once a modal window is up (the dialog under test); the step ends its exec. The
    // watch is answered; deleting it stops the wait.
    static QTimer* WhenModal(std::function<void(QWidget*)> step) {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                step(modal);
            }
        });
        timer->start();
        return timer;
    }

protected:
    static inline std::unique_ptr<Session> shared;
    TObjectSpace& space = shared->space;
    const conditioncases::SearchContent& c = shared->content;
    const conditioncases::Properties& p = shared->props;
    TTestDialogService& dialogs = shared->dialogs;
};
