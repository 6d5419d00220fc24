// The catalogue window's commands "Склеиваемые материалы" open the gluing tool: from the tools menu
// without a start element, from "Показать в" with the current element, whose locate callback shows an
// element in the catalogue and closes the tool.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/ui/BoldTreeView.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>

using gluetest::Focus;
using gluetest::WhenDialog;

TEST_F(CatalogueWindowTest, CatalogueCommandsOpenTheGluingTool) {
    ASSERT_NE(OpenWindow(), nullptr);
    SelectNode(QStringLiteral("btvMaterial"), {0});
    auto* tree = form->findChild<TcxBoldTreeView*>(QStringLiteral("btvMaterial"));
    ASSERT_TRUE(tree);
    osys::Object* element = tree->GetCurrentObject();
    ASSERT_TRUE(element);
    for (const char* command : {"ActionGlue", "ActionShowAtToolGlue"}) {
        SCOPED_TRACE(command);
        const bool withStart = QByteArray(command) == "ActionShowAtToolGlue";
        QAction* action = form->Action(QString::fromLatin1(command));
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled());
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmMainGlue"),
            [&](QDialog* d) {
                auto* w = static_cast<TfrmMainGlue*>(d);
                if (!withStart) {
                    d->reject();
                    return;
                }
                EXPECT_EQ(w->Trees->LeftElement(), element);
                EXPECT_EQ(w->Trees->RightElement(), element);
                // Showing the element in the catalogue closes the tool.
                Focus(w->Trees->Left());
                ASSERT_TRUE(w->ActionShowInCatalogue->isEnabled());
                w->ActionShowInCatalogue->trigger();
                EXPECT_FALSE(w->isVisible());
            },
            &ran);
        action->trigger();
        EXPECT_TRUE(ran);
        delete ExistingMainGlue();
    }
    EXPECT_EQ(tree->GetCurrentObject(), element);
}
