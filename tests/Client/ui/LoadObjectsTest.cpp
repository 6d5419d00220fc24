// The gluing look-up and the loading of object lists behind the progress window.
#include "Client/ui/LoadObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// The two glued members count as an unordered pair, so both call orders must give the same
// pointer, while the adhesive has to match exactly. The same member passed twice, or a null one,
// gives null rather than a partial match.
TEST(FindGluing, EitherMemberOrderAndOnlyItsMaterial) {
    Catalogue c;
    auto* group = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* steel = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* glue = c.named<TMaterial>(QStringLiteral("Клей БФ-2"));
    auto* otherGlue = c.named<TMaterial>(QStringLiteral("Клей 88"));
    TGluing* gluing = c.gluing(steel, group, glue);
    EXPECT_EQ(FindGluing(&c.space(), steel, group, glue), gluing);
    EXPECT_EQ(FindGluing(&c.space(), group, steel, glue), gluing);
    EXPECT_EQ(FindGluing(&c.space(), steel, group, otherGlue), nullptr);
    EXPECT_EQ(FindGluing(&c.space(), steel, steel, glue), nullptr);
    EXPECT_EQ(FindGluing(&c.space(), steel, nullptr, glue), nullptr);
    // Stored gluings are found after a new session.
    c.save();
    // The identifiers are copied out before the reopening, because the new session is searched by
    // objectID and not through the old pointers.
    const QString left = steel->GetObjectID(), right = group->GetObjectID(), adhesive = glue->GetObjectID();
    c.reopen();
    const auto byId = [&c](const char* cls, const QString& id) {
        return c.persistence()
            .findByMember(c.model().findClass(QString::fromUtf8(cls)), QStringLiteral("objectID"),
                          osys::Value::string(id))
            .at(0);
    };
    // A failed cast would leave a null member, for which FindGluing returns null, so the assertion
    // below would catch it.
    auto* l = dynamic_cast<TAbsTreeElement*>(byId("Material", left));
    auto* r = dynamic_cast<TAbsTreeElement*>(byId("MaterialGroup", right));
    auto* m = dynamic_cast<TMaterial*>(byId("Material", adhesive));
    // The group goes first here although the gluing was created with the steel first, so the
    // either-order rule is checked on stored data too.
    TGluing* found = FindGluing(&c.space(), r, l, m);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetMaterial(), m);
}

// Watches the progress window of LoadObjects: its maximum when shown and every position it takes.
struct ProgressWatch : QObject {
    int shownMaximum = -1;
    QString caption;
    std::vector<int> positions;
    int shows = 0;
    // Installed on the application, the filter sees the events of other objects as well and picks
    // out the window by its type. It returns false so that each event still reaches its receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* form = qobject_cast<TfrmLoadObjects*>(o)) {
                ++shows;
                // Maximum and caption are read at the moment of showing, so LoadObjects has to set
                // both before it shows the window.
                shownMaximum = form->ProgressBar->maximum();
                caption = form->Label1->text();
                // Positions set before the showing are not recorded, and valueChanged is emitted
                // only when the value really changes.
                connect(form->ProgressBar, &QProgressBar::valueChanged, this,
                        [this](int v) { positions.push_back(v); });
            }
        return false;
    }
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
};

TEST(LoadObjects, AnEmptyListShowsMaximumZeroAndFreesTheWindow) {
    ProgressWatch watch;
    LoadObjects(nullptr, osys::ObjectList(), QStringLiteral("displayValue"), QString(), false, QString());
    EXPECT_EQ(watch.shows, 1);
    EXPECT_EQ(watch.shownMaximum, 0);
    EXPECT_EQ(watch.caption, QStringLiteral("Получение данных"));
    EXPECT_EQ(LoadObjectsForm(), nullptr);
}

TEST(LoadObjects, MembersAreLoadedOnlyWhenNamed) {
    Catalogue c;
    auto* left = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* right = c.named<TMaterialGroup>(QStringLiteral("Пластмассы"));
    for (int i = 0; i < 5; ++i)
        c.gluing(left, right, c.named<TMaterial>(QStringLiteral("Клей %1").arg(i)));
    c.save();
    c.reopen();
    // The gluings' adhesives are known by identity only, not loaded.
    c.space().extent(c.model().findClass(QStringLiteral("Gluing")));
    // This gives only objects the space already knows: the five adhesives it met while the gluings
    // were fetched above. Without that fetch the list would not hold them.
    const osys::ObjectList list = c.space().knownExtent(c.model().findClass(QStringLiteral("Material")));
    ASSERT_EQ(list.count(), 5);
    for (osys::Object* o : list.items())
        ASSERT_FALSE(o->isLoaded());
    int statements = 0;
    c.persistence().setStatementObserver([&statements](const QString&) { ++statements; });
    ProgressWatch watch;
    LoadObjects(nullptr, list, QString(), QString(), true, QStringLiteral("Загрузка"));
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(watch.caption, QStringLiteral("Загрузка"));
    // The bar advances once per object, so five objects give 1 to 5 even though no member is named
    // and no statement is run.
    EXPECT_EQ(watch.positions, (std::vector<int>{1, 2, 3, 4, 5}));
    for (osys::Object* o : list.items())
        EXPECT_FALSE(o->isLoaded());
    LoadObjects(nullptr, list, QStringLiteral("name"), QString(), false, QString());
    EXPECT_GT(statements, 0);
    for (osys::Object* o : list.items())
        EXPECT_TRUE(o->isLoaded());
    // The observer refers to the local counter, which is destroyed before the catalogue, so it is
    // taken off first.
    c.persistence().setStatementObserver({});
}

TEST(LoadObjects, ANestedCallKeepsTheOuterWindow) {
    Catalogue c;
    osys::ObjectList list;
    for (int i = 0; i < 3; ++i)
        list.add(c.named<TMaterial>(QStringLiteral("Материал %1").arg(i)));
    TfrmLoadObjects* outer = nullptr;
    TfrmLoadObjects* duringInner = nullptr;
    TfrmLoadObjects* afterInner = nullptr;
    // A delay of 0 runs the lambda as soon as events are processed, which happens inside the outer
    // LoadObjects below. The inner call therefore starts while the outer window is up.
    QTimer::singleShot(0, [&] {
        outer = LoadObjectsForm();
        LoadObjects(nullptr, list, QStringLiteral("name"), QString(), true, QStringLiteral("Внутри"));
        duringInner = LoadObjectsForm();
        afterInner = LoadObjectsForm();
        if (afterInner)
            afterInner->ProgressBar->setValue(afterInner->ProgressBar->value()); // touches the live window
    });
    LoadObjects(nullptr, list, QStringLiteral("name"), QStringLiteral("self"), true, QString());
    // Had the timer not fired during the call, all three pointers would still be null and the
    // comparisons below would prove nothing.
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(duringInner, outer);
    EXPECT_EQ(afterInner, outer);
    // The window goes away with the outermost call, not with the nested one.
    EXPECT_EQ(LoadObjectsForm(), nullptr);
}

} // namespace
