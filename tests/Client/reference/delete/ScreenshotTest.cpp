// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the group window in progress mode and the links view of a material.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/reference/delete/ObjectLinks.h"
#include "Client/ui/BoldTreeView.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace deletetest;
using testsupport::Catalogue;

namespace {
class DeleteScreenshots : public DeleteFixture {};

TEST_F(DeleteScreenshots, GroupWindowInProgressAndLinksOfAMaterial) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    auto* root = named<TMaterialGroup>(QStringLiteral("Удаляемые"), steels);
    std::vector<TMaterial*> materials = Catalogue::materialTree(system(), root, 25, {5, 17});
    TMaterial* steel = materials[5];
    auto* other = named<TMaterial>(QStringLiteral("Сталь 40Х"), steels);
    steel->GetSubstitutedby().Add(other);
    auto* couple = make<TCouple>();
    couple->SetLeftMember(steel);
    couple->SetRightMember(other);
    save();

    TfrmObjectExInfo links;
    links.SetObject(steel);
    links.resize(460, 340);
    links.show();
    links.Tree()->FullExpand();
    QTest::qWait(200);
    EXPECT_TRUE(links.grab().save(dir + "/delete-links-material.png"));

    bool taken = false;
    windows.steps["TfrmCanDeleteGroup"] = [&](QWidget* w) {
        auto* form = static_cast<TfrmCanDeleteGroup*>(w);
        form->resize(480, 420);
        // Inside the deletion loop: the window in progress mode, then stopped.
        QTimer::singleShot(0, form, [&, form] {
            QTest::qWait(200);
            taken = form->grab().save(dir + "/delete-group-progress.png");
            form->TrackedFormNotify(1);
        });
        form->OkButton()->click();
    };
    EXPECT_FALSE(DeleteGroupWithCheck(root, 3));
    EXPECT_TRUE(taken);
}

} // namespace
