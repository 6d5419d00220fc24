#pragma once

#include "testsupport/catalogue/app/AppHarness.h"

#include <QSize>
#include <QTemporaryDir>
#include <functional>

class QAction;
namespace osys {
class Object;
}

// The catalogue window of the program as a whole: every slot and service table filled as the program's
// start fills them, so the window docks its real panes (properties, related objects, typo-sizes,
// instances) and its commands open the real wizards, pickers, tools, search and analogs windows.
class ProgramWindowTest : public CatalogueWindowTest {
protected:
    void SetUp() override;
    // A copy of the demo catalogue of this test alone (what a test deletes stays in the copy); the
    // connection string to open it with OpenWindow.
    QString OwnDemoCatalogue();
    // The window on a copy of the demo catalogue of this test alone, in edit mode with its commands
    // updated, at the size (an invalid size: where its first show put it).
    // prepare, when given, first changes the copy (the catalogue file) the window then opens.
    TfrmClient* OpenEditing(const QSize& size, const std::function<void(const QString& file)>& prepare = {});
    // The window's command of the name.
    QAction* A(const char* name);
    // Shows the object in its tree, as the window's look-up does, with the commands following.
    void ShowInTree(osys::Object* object);
    // Runs the window's command of the name, which must be enabled with the commands brought up to
    // date.
    void RunEnabled(const char* command);

private:
    QTemporaryDir folder_;
};
