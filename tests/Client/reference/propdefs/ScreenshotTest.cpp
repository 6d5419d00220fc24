// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the wizard's values step of a set and the select window of defining sizes.
#include "tests/Client/reference/propdefs/PropDefTestSupport.h"

#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/ui/grids/GridViews.h"

#include <QDir>
#include <QTest>
#include <QTreeWidget>

using namespace propdeftest;

namespace {
// Saves pictures of two windows for visual checking and is skipped when no target folder is set.
// The test builds a set with three values, shows the wizard on its values step, then builds a
// group of numeric definitions and shows the select window. The pictures are taken inside the
// window handlers, while the windows are open.
class Screenshots : public PropDefFixture {};

TEST_F(Screenshots, ValuesStepAndSelectWindow) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // Hides the fixture's template of the same name, hence this->make in the body and further
    // down.
    auto make = [this](const QString& name, int type, TPropDefGroup* group) {
        auto* def = this->make<TPropDef>();
        def->SetName(name);
        def->SetPropType(type);
        def->SetPartOf(group);
        return def;
    };
    TPropDef* set = make(QStringLiteral("Исполнение поверхности"), 4, groups[0]);
    // Pairs of code and text; Item takes the text first, so the indexes are swapped below.
    const char* const items[][2] = {{"О", "Оцинкованная"}, {"П", "Полированная"}, {"Ш", "Шлифованная \"Ra 0,8\""}};
    for (const auto& item : items)
        Item(set, QString::fromUtf8(item[1]), QString::fromUtf8(item[0]));
    save();

    bool taken = false;
    windows.On("TqorWizardForm", [&](QWidget* w) {
        auto* form = qobject_cast<TkxWizardForm*>(w);
        form->resize(520, 420);
        form->Wizard()->Steps().SetCurrentIndex(3);
        HostOf(w)->tvEnums->ClearSelection();
        HostOf(w)->tvEnums->FocusRecord(1);
        // Keeps the event loop running for 200 ms so that layout and painting settle before the
        // grab.
        QTest::qWait(200);
        // save answers false if the file cannot be written, so the flag covers that too.
        taken = form->grab().save(dir + "/propdef-values-step.png");
    });
    ShowPropDefWizard(&space, Params(wmUpdate), set, {});
    EXPECT_TRUE(taken);

    auto* sizes = this->make<TPropDefGroup>();
    sizes->SetName(QStringLiteral("Размеры проката"));
    sizes->SetPartOf(groups[1]);
    make(QStringLiteral("Толщина"), 0, sizes);
    make(QStringLiteral("Ширина"), 0, sizes);
    TPropDef* length = make(QStringLiteral("Длина"), 0, sizes);
    // Reset so that the first picture cannot vouch for the second.
    taken = false;
    windows.On("TfrmSortamentPropDefSelect", [&](QWidget* w) {
        auto* p = static_cast<TfrmSortamentPropDefSelect*>(w);
        p->resize(640, 460);
        p->tree->expandAll();
        p->Locate(length);
        QTest::qWait(200);
        taken = p->grab().save(dir + "/sortament-propdef-select.png");
    });
    ShowSortamentPropDefSelect(&space, nullptr, [](TPropDef*, void*) {}, nullptr);
    EXPECT_TRUE(taken);
}

} // namespace
