// What the program's handler tells a user of an error that no window of the command caught (the
// program's application object hands every error of an event to it), driven through windows of the
// window table.
#include "Client/base/CustomApplication.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/app/WindowTable.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

using RefusedSaveWindowTest = WindowTableTest;

// A refused save that no window of the command catches reaches the program's handler, as the program's
// application object hands it on: the user is told in the program's words, never the database's. Here
// the coatings edit's first opening, whose built-in property is saved as it opens, with that save refused.
TEST_F(RefusedSaveWindowTest, ARefusalTheProgramsHandlerTellsIsInTheProgramsWords) {
    const TWindowCase* coating = nullptr;
    for (const TWindowCase& c : CatalogueWindows())
        if (QString::fromUtf8(c.window) == QLatin1String("TfrmSetCoating"))
            coating = &c;
    ASSERT_NE(coating, nullptr);
    osys::persist::faults::refuseNextSave();
    try {
        InCaseWindow(*coating, [](QDialog*) {});
    } catch (const std::exception& e) {
        HandleApplicationException(form, e);
    }
    osys::persist::faults::clear();
    const QStringList told = dialogs.MessageTexts();
    ASSERT_FALSE(told.isEmpty()) << "the refusal was not told";
    for (const QString& text : told) {
        EXPECT_FALSE(text.contains(QStringLiteral("database"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("не сохранен"))) << text.toStdString();
    }
}

} // namespace
