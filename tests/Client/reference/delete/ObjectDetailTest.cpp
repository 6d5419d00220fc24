// The dependants of an object, group by group, and the progress window's side: the groups by class
// (two objects at least), the order, the panel text, the bar's steps and a stop.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include <QLabel>
#include <QProgressBar>

using namespace deletetest;
using testsupport::Catalogue;

namespace {

struct RecordingProgress : IDeleteProgress {
    QStringList calls;
    int stopAfter = -1; // ShouldContinue turns false after this many Progress calls
    int progressed = 0;
    void BeginDeletion() override { calls << "begin"; }
    void EndDeletion() override { calls << "end"; }
    void GroupStarted(const TObjectDetailGroup& g) override {
        calls << QStringLiteral("group %1 (%2)").arg(g.Caption()).arg(g.Count());
    }
    void GroupFinished(const TObjectDetailGroup& g) override {
        calls << QStringLiteral("done %1").arg(g.Caption());
    }
    void Progress(int done) override {
        ++progressed;
        calls << QString::number(done);
    }
    bool ShouldContinue() override { return stopAfter < 0 || progressed < stopAfter; }
};

// The progress window keeping the panel text of each group it started.
class PanelRecorder : public TfrmDeleteObject {
public:
    QStringList panels;
    void GroupStarted(const TObjectDetailGroup& group) override {
        TfrmDeleteObject::GroupStarted(group);
        panels << Panel()->text();
    }
};

class ObjectDetail : public DeleteFixture {};

// A sortament with one pair holding one instance and two typo-sizes: only "Типоразмеры" is a group;
// the pair and the instance go with the sortament itself.
TEST_F(ObjectDetail, SingleDependantsGoWithTheObject) {
    TSortament* s = Catalogue::sortament(system(), QStringLiteral("Круг"), 2);
    TMaterial* m = named<TMaterial>(QStringLiteral("Сталь круглая"), steels);
    TSortamentEx* e = Catalogue::instance(system(), Catalogue::pair(s, m), nullptr, QStringLiteral("Круг 1"));
    save();
    TObjectDetail detail;
    detail.SetObject(s);
    detail.Options = odDeleteDependants;
    RecordingProgress progress;
    detail.DeleteAll(progress);
    EXPECT_EQ(progress.calls,
              (QStringList{"begin", "group Типоразмеры (2)", "1", "2", "done Типоразмеры", "end"}));
    EXPECT_TRUE(s->isDeleted());
    EXPECT_TRUE(e->isDeleted());
    EXPECT_EQ(detail.Object(), nullptr);
    EXPECT_FALSE(detail.Collected());
}

TEST_F(ObjectDetail, GroupsByClassAndWithoutTheOption) {
    TMaterial* fat = Catalogue::fatMaterial(system(), QStringLiteral("Сталь толстая"), steels);
    auto* def = named<TPropDef>(QStringLiteral("Цвет"));
    struct Case {
        const char* name;
        osys::Object* object;
        QStringList groups;
    };
    const Case cases[] = {
        {"material with two instances on one pair", fat, {"Экземпляры сортаментов"}},
        {"property definition without values", def, {}},
        {"supplier", named<TSupplier>(QStringLiteral("Завод")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectDetail detail;
        detail.SetObject(c.object);
        detail.Collect();
        QStringList captions;
        for (int i = 0; i < detail.Groups().Count(); ++i)
            captions << detail.Groups().At(i)->Caption();
        EXPECT_EQ(captions, c.groups);
    }
    // Without the option nothing happens.
    TObjectDetail detail;
    detail.SetObject(fat);
    RecordingProgress progress;
    detail.DeleteAll(progress);
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_FALSE(fat->isDeleted());
}

// A stop between objects: the rest stays, the object itself too; an object a cascade took already is
// skipped.
TEST_F(ObjectDetail, StopAndCascade) {
    TSortament* s = Catalogue::sortament(system(), QStringLiteral("Шестигранник"), 5);
    TObjectDetail detail;
    detail.SetObject(s);
    detail.Options = odDeleteDependants;
    detail.Collect();
    s->GetTypoSizeValue()[1]->deleteObject(); // gone before the run
    RecordingProgress progress;
    progress.stopAfter = 2;
    detail.DeleteAll(progress);
    EXPECT_FALSE(s->isDeleted());
    EXPECT_EQ(s->GetTypoSizeValue().Count(), 2) << "5 rows, one gone before, two deleted";
    EXPECT_EQ(progress.calls.last(), QStringLiteral("end"));
}

// The panel names each group with its size; the bar of 250 moves at multiples of 2 only, of 50 at
// every step.
TEST_F(ObjectDetail, PanelTextAndBarSteps) {
    for (const auto& [sizes, step] : {std::pair{250, 2}, {50, 1}}) {
        SCOPED_TRACE(sizes);
        TSortament* s = Catalogue::sortament(system(), QStringLiteral("Полоса %1").arg(sizes), sizes);
        save();
        const int cursors = CursorManager().Depth();
        space.UndoManager()->BeginChanges();
        PanelRecorder window;
        EXPECT_TRUE(window.Run(s));
        EXPECT_EQ(window.panels, QStringList{QStringLiteral("Удаление \"Типоразмеры\": (%1)").arg(sizes)});
        ASSERT_EQ(window.Positions().size(), sizes / step);
        for (int p : window.Positions())
            EXPECT_EQ(p % step, 0);
        EXPECT_TRUE(window.Panel()->text().isEmpty());
        EXPECT_EQ(CursorManager().Depth(), cursors);
        space.UndoManager()->CancelChanges();
        EXPECT_FALSE(s->isDeleted());
    }
}

} // namespace
