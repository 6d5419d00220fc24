// The progress windows of the designation runs, offscreen: the typo-size run shows its window from
// one row on, with each row's sortament under the caption; the renaming run only from two instances.
#include "Client/base/IndicatorFormImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Records each progress window as it closes: its caption and its item caption line.
class WindowWatch : public QObject {
public:
    WindowWatch() { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            if (auto* form = qobject_cast<TfrmIndicator*>(watched))
                shown.push_back({form->lblCaption->text(), form->lblSubcaption->isVisibleTo(form)
                                                               ? form->lblSubcaption->text()
                                                               : QString()});
        return false;
    }
    std::vector<std::pair<QString, QString>> shown;
};

// A sortament "Лист" of "Сталь 20" under "ТУ 1" with one typo-size row and as many instances as asked.
struct Scene {
    Catalogue c;
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    std::vector<TSortamentEx*> instances;

    explicit Scene(int count) {
        testsupport::FirstTypoSize(sortament);
        auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
        auto* tu = c.make<TGOST_TU>();
        tu->SetGost(c.named<TGOST>(QStringLiteral("ТУ 1")));
        material->GetSortament().Add(sortament);
        TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        Catalogue::clearFieldDefs(tu->GetDesignationPattern());
        c.fieldDef(tu->GetDesignationPattern(), 0, QStringLiteral("6"));
        for (int i = 0; i < count; ++i) {
            instances.push_back(c.make<TSortamentEx>());
            instances.back()->SetSortamentMaterial(pair);
        }
        Catalogue::clearFieldDefs(sortament->GetDesignationPattern());
        c.fieldDef(sortament->GetDesignationPattern(), 3, QStringLiteral("10"));
    }
};

} // namespace

TEST(DesignationRebuildWindows, TypoSizeWindowFromOneRow) {
    Scene s(0);
    WindowWatch watch;
    TypoSizesDesignationBuilder().RebuildFor(s.sortament);
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(watch.shown[0].first, QStringLiteral("Формирование обозначений типоразмеров"));
    EXPECT_EQ(watch.shown[0].second, s.sortament->GetDisplayValue());
    EXPECT_EQ(testsupport::FirstTypoSize(s.sortament)->GetItemValue(), QStringLiteral("10"));
}

TEST(DesignationRebuildWindows, RenamingWindowFromTwoInstances) {
    for (int count : {1, 2}) {
        Scene s(count);
        WindowWatch watch;
        for (TSortamentEx* instance : s.instances)
            RenameSortamentExQueue().Add(instance);
        RenameSortamentExQueue().Execute(nullptr);
        for (TSortamentEx* instance : s.instances)
            EXPECT_EQ(instance->GetName(), QStringLiteral("Лист")) << count;
        ASSERT_EQ(watch.shown.size(), count == 1 ? 0u : 1u) << count;
        if (count == 2)
            EXPECT_EQ(watch.shown[0].first,
                      QStringLiteral("Синхронизация обозначений экземпляров сортаментов..."));
    }
}
