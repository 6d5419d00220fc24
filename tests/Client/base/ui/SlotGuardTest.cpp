#include "Client/base/CustomApplication.h"
#include "Client/base/SlotGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The program's handler as a list of what it was told.
struct TToldErrors {
    QStringList told;
    TToldErrors() {
        SetApplicationExceptionEvent(
            [this](QObject*, const std::exception& e) { told << QString::fromUtf8(e.what()); });
    }
    ~TToldErrors() { SetApplicationExceptionEvent({}); }
};

} // namespace

// A command's slot that fails: the error never goes up through Qt's handling of the click or the action
// (whose frames have no cleanup), it is told once the press is over, and the slots connected after it to
// the same press do not run (a refused check on OK leaves the window open). The next press runs them all.
TEST(GuardedCommands, AFailedSlotIsToldAfterThePressAndEndsIt) {
    struct Case {
        const char* label;
        std::function<void(QDialog&, QObject*&, std::function<void()>&)> make;
    };
    const Case cases[] = {
        {"a button clicked",
         [](QDialog& dialog, QObject*& command, std::function<void()>& press) {
             auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
             command = ok;
             press = [ok] { QTest::mouseClick(ok, Qt::LeftButton); };
         }},
        {"an action triggered",
         [](QDialog& dialog, QObject*& command, std::function<void()>& press) {
             auto* ok = new QAction(QStringLiteral("OK"), &dialog);
             dialog.addAction(ok);
             command = ok;
             press = [ok] { ok->trigger(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TToldErrors handler;
        QDialog dialog;
        QObject* command = nullptr;
        std::function<void()> press;
        c.make(dialog, command, press);
        bool refuse = true;
        int accepted = 0;
        const auto check = [&] {
            if (refuse)
                throw std::runtime_error("Пустые значения недопустимы!");
        };
        const auto accept = [&] { ++accepted; };
        if (auto* button = qobject_cast<QPushButton*>(command)) {
            ConnectGuarded(button, &QPushButton::clicked, &dialog, check);
            ConnectGuarded(button, &QPushButton::clicked, &dialog, accept);
        } else {
            auto* action = qobject_cast<QAction*>(command);
            ConnectGuarded(action, &QAction::triggered, &dialog, check);
            ConnectGuarded(action, &QAction::triggered, &dialog, accept);
        }
        dialog.show();

        EXPECT_NO_THROW(press());
        EXPECT_EQ(accepted, 0) << "the slot after the failed check ran";
        EXPECT_TRUE(handler.told.isEmpty()) << "told inside the press";
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told, QStringList{"Пустые значения недопустимы!"});

        refuse = false;
        press();
        EXPECT_EQ(accepted, 1) << "the next press was still refused";
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told.size(), 1);
    }
}
