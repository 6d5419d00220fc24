// The quick search of the catalogue trees over the seeded catalogue, extended with elements whose
// texts collide across groups and kinds: the hits of every tree kind and method in order, the moves
// from a selected object, the search box's buttons and messages, outside patterns, and the number of
// statements a search runs.
#include "Client/core/space/TreeExplorer.h"
#include "Client/base/DialogService.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QSqlDatabase>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

const QString kNotFound = QStringLiteral("Не найдено ни одного объекта, удовлетворяющего условию поиска.");

class FakeBox : public ITreeExplorerSearchBox {
public:
    int method = 1;
    QString text;
    bool enabled[4] = {true, true, true, true};
    int focused = 0;
    int Method() const override { return method; }
    QString Text() const override { return text; }
    void SetButtonEnabled(int button, bool on) override { enabled[button] = on; }
    void FocusEdit() override { ++focused; }
};

class FakeView : public ITreeExplorerView {
public:
    osys::Object* current = nullptr;
    std::vector<osys::Object*> located;
    int cleared = 0;
    int focused = 0;
    osys::Object* CurrentObject() const override { return current; }
    void ClearSelection() override { ++cleared; }
    void Locate(osys::Object* object) override { located.push_back(object); }
    void Focus() override { ++focused; }
};

class TreeExplorerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        Extend();
        space.SystemPersistence()->save();
        // The searches read what was saved, nothing of it loaded yet.
        ASSERT_TRUE(space.Reconnect());
        explorer = space.TreeExplorer();
    }

    template <class T> T* make() {
        return static_cast<T*>(space.GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    template <class T> T* named(const QString& name) {
        T* o = make<T>();
        o->SetName(name);
        return o;
    }
    // A stored object of the class by its name (and its group, when given).
    template <class T> T* find(const QString& name, osys::Object* group = nullptr) {
        const osys::ClassInfo* cls = space.GetSystem()->model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(cls)) {
            auto* t = static_cast<T*>(o);
            if (t->GetName() == name && (!group || t->GetPartOf() == group))
                return t;
        }
        return nullptr;
    }

    // Texts that collide: one material name in two groups, a material twice in one place, names with
    // a quote, brackets and a plus, and "Сталь" in every tree.
    void Extend() {
        auto* metals = find<TMaterialGroup>(QStringLiteral("Металлы"));
        auto* steels = find<TMaterialGroup>(QStringLiteral("Стали"));
        auto* alloys = find<TMaterialGroup>(QStringLiteral("Цветные сплавы"));
        auto* gostMat = find<TGOST_Mat>(QStringLiteral("ГОСТ 1050-2013"));
        auto* roundBar = find<TSortament>(QStringLiteral("Круг горячекатаный"));
        ASSERT_TRUE(metals && steels && alloys && gostMat && roundBar);
        auto* special = named<TMaterialGroup>(QStringLiteral("Сталь+(спец)"));
        special->SetPartOf(metals);
        auto* steel45 = named<TMaterial>(QStringLiteral("Сталь 45"));
        steel45->SetPartOf(steels);
        steel45->SetGost_Mat(gostMat);
        named<TMaterial>(QStringLiteral("Сталь 45"))->SetPartOf(alloys);
        // The same name, group and document as the seed's "Сталь 20": one sort text.
        auto* twin = named<TMaterial>(QStringLiteral("Сталь 20"));
        twin->SetPartOf(steels);
        twin->SetGost_Mat(gostMat);
        named<TMaterial>(QStringLiteral("Сталь 'А' (особая)"))->SetPartOf(special);
        auto* tuGroup = named<TGostTUGroup>(QStringLiteral("Технические условия"));
        auto* tu = make<TGOST_TU>();
        tu->SetGost(named<TGOST>(QStringLiteral("ТУ 14-1-5432")));
        tu->SetName(QStringLiteral("ТУ 14-1-5432"));
        tu->SetPartOf(tuGroup);
        auto* pair = testsupport::Catalogue::pair(roundBar, steel45);
        pair->SetGost_TU(tu);
        auto* contexts = named<TContextGroup>(QStringLiteral("Контексты"));
        named<TContext>(QStringLiteral("Сталь в строительстве"))->SetPartOf(contexts);
        auto* coatings = named<TCoatingGroup>(QStringLiteral("Покрытия"));
        named<TCoating>(QStringLiteral("Цинк по стали"))->SetPartOf(coatings);
        auto* suppliers = named<TSupplierGroup>(QStringLiteral("Поставщики"));
        named<TSupplier>(QStringLiteral("Сталь-Трейд"))->SetPartOf(suppliers);
        named<TPropDef>(QStringLiteral("Марка стали"))
            ->SetPartOf(find<TPropDefGroup>(QStringLiteral("Физические свойства")));
    }

    Texts Hits() const {
        Texts out;
        for (const QString& t : explorer->Results())
            out.push_back(t.toStdString());
        return out;
    }

    bool Find(int kind, int method, const QString& text, int mode = TTreeExplorer::smFirst,
              osys::Object* from = nullptr, unsigned char flags = 0) {
        box.method = method;
        box.text = text;
        view.current = from;
        return explorer->FindWithCallback(kind, flags, nullptr, &view, mode, &box);
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    TObjectSpace space;
    TTreeExplorer* explorer = nullptr;
    FakeBox box;
    FakeView view;
};

TEST_F(TreeExplorerTest, HitsOfEveryKindAndMethod) {
    struct Case {
        int kind;
        int method;
        const char* text;
        Texts hits;
        unsigned char flags = 0;
    };
    const std::vector<Case> cases = {
        {0,
         0,
         "сталь",
         {" A|Металлы A|Стали Z|Сталь 20 ГОСТ 1050-2013", " A|Металлы A|Стали Z|Сталь 45 ГОСТ 1050-2013",
          " A|Металлы A|Сталь+(спец)", " A|Металлы A|Сталь+(спец) Z|Сталь 'А' (особая)",
          " A|Металлы A|Цветные сплавы Z|Сталь 45"}},
        {0,
         1,
         "45",
         {" A|Металлы A|Стали Z|Сталь 45 ГОСТ 1050-2013", " A|Металлы A|Цветные сплавы Z|Сталь 45"}},
        {0, 2, "сталь 45", {" A|Металлы A|Цветные сплавы Z|Сталь 45"}},
        {0,
         3,
         "*45*",
         {" A|Металлы A|Стали Z|Сталь 45 ГОСТ 1050-2013", " A|Металлы A|Цветные сплавы Z|Сталь 45"}},
        {1,
         1,
         "сталь",
         {" A|Виды обработки Z|Горячекатаный Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 20 ГОСТ 1050-2013",
          " A|Виды обработки Z|Горячекатаный Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 45 ГОСТ 1050-2013"}},
        {1, 0, "гор", {" A|Виды обработки Z|Горячекатаный"}},
        {2, 0, "кр", {" A|Профили Z|Круг", " A|Профили Z|Круг Z|Круг горячекатаный ГОСТ 2590-2006"}},
        {2, 2, "круг", {" A|Профили Z|Круг"}},
        {3,
         1,
         "1050",
         {" A|Документы на материал Z|ГОСТ 1050-2013",
          " A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 20 ГОСТ 1050-2013",
          " A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 45 ГОСТ 1050-2013"}},
        {3,
         0,
         "сталь",
         {" A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 20 ГОСТ 1050-2013",
          " A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 45 ГОСТ 1050-2013"}},
        {4,
         1,
         "2590",
         {" A|Документы на сортамент Z|ГОСТ 2590-2006",
          " A|Документы на сортамент Z|ГОСТ 2590-2006 Z|Круг горячекатаный ГОСТ 2590-2006"}},
        {4,
         3,
         "%сталь%",
         {" A|Документы на сортамент Z|ГОСТ 2590-2006",
          " A|Документы на сортамент Z|ГОСТ 2590-2006 Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 20 ГОСТ "
          "1050-2013",
          " A|Документы на сортамент Z|ГОСТ 2590-2006 Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 45 ГОСТ "
          "1050-2013"}},
        {5,
         1,
         "сталь",
         {" A|Технические условия Z|ТУ 14-1-5432 Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 45 ГОСТ "
          "1050-2013"}},
        {5, 1, "круг", {}},
        {5, 0, "ту", {" A|Технические условия Z|ТУ 14-1-5432"}},
        {6,
         1,
         "сталь",
         {" A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 20 ГОСТ 1050-2013",
          " A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 45 ГОСТ 1050-2013",
          " A|Прокат Z|Лист горячекатаный Z|Сталь 20 ГОСТ 1050-2013"}},
        {6, 0, "круг", {" A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006"}},
        {9, 1, "сталь", {" A|Контексты Z|Сталь в строительстве"}},
        {11, 1, "стал", {" A|Физические свойства Z|Марка стали"}},
        {11, 2, "диаметр", {" A|Размеры Z|Диаметр"}},
        {19, 1, "стал", {" A|Покрытия Z|Цинк по стали"}},
        {28, 0, "сталь", {" A|Поставщики Z|Сталь-Трейд"}},
        // Only groups; groups and elements without the pairs.
        {0, 0, "сталь", {" A|Металлы A|Сталь+(спец)"}, TTreeExplorer::efOnlyNodes},
        {6, 1, "сталь", {}, TTreeExplorer::efNoLinks},
        {6, 1, "круг", {" A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006"}, TTreeExplorer::efNoLinks},
        // A kind without a tree.
        {7, 1, "сталь", {}},
        {30, 1, "кр", {" A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006"}},
        {30, 3, "*сталь*", {" A|Прокат Z|Круг горячекатаный ГОСТ 2590-2006 Z|Сталь 20 ГОСТ 1050-2013"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", method " << c.method << ", " << c.text);
        Find(c.kind, c.method, QString::fromUtf8(c.text), TTreeExplorer::smFirst, nullptr, c.flags);
        const Texts hits = Hits();
        EXPECT_EQ(hits, c.hits);
    }
}

// The moves from a selected object, and the buttons they leave.
TEST_F(TreeExplorerTest, MovesFromTheSelectedObject) {
    TMaterial* steel45 =
        find<TMaterial>(QStringLiteral("Сталь 45"), find<TMaterialGroup>(QStringLiteral("Стали")));
    auto* special = find<TMaterialGroup>(QStringLiteral("Сталь+(спец)"));
    auto* plastics = find<TMaterialGroup>(QStringLiteral("Пластмассы"));
    ASSERT_TRUE(steel45 && special && plastics);
    // Hits: 0 Стали/Сталь 20, 1 Стали/Сталь 45, 2 Сталь+(спец), 3 its material, 4 Цветные сплавы/Сталь 45.
    const auto buttons = [this] { return std::vector<bool>(box.enabled, box.enabled + 4); };

    // Next from an object whose text equals a hit goes to the hit after it.
    EXPECT_TRUE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smNext, steel45));
    EXPECT_EQ(explorer->Current(), 2);
    ASSERT_EQ(view.located.size(), 1u);
    EXPECT_EQ(view.located.back(), special);
    EXPECT_EQ(view.cleared, 1);
    EXPECT_EQ(view.focused, 1);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, true}));
    // Previous from the same object goes to the hit before it.
    EXPECT_TRUE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smPrior, steel45));
    EXPECT_EQ(explorer->Current(), 0);
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, true, true}));
    // From past the last hit ("Пластмассы" sorts after "Металлы") next finds nothing.
    EXPECT_FALSE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smNext, plastics));
    EXPECT_EQ(explorer->Current(), explorer->Count());
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, true}));
    // ... and previous finds the last.
    EXPECT_TRUE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smPrior, plastics));
    EXPECT_EQ(explorer->Current(), 4);
    // Without a start object next finds the first hit and previous none.
    EXPECT_TRUE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smNext));
    EXPECT_EQ(explorer->Current(), 0);
    EXPECT_FALSE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smPrior));
    EXPECT_EQ(explorer->Current(), -1);
    EXPECT_TRUE(Find(0, 0, QStringLiteral("сталь"), TTreeExplorer::smLast));
    EXPECT_EQ(explorer->Current(), 4);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    // Two materials of one sort text count once.
    EXPECT_EQ(explorer->Count(), 5);
}

// Method 3 reads "*" and "?" as the wildcards of LIKE; the pattern is searched upper-cased.
TEST_F(TreeExplorerTest, WildcardsOfMethodThree) {
    EXPECT_TRUE(Find(0, 3, QStringLiteral("ст*4?")));
    EXPECT_EQ(explorer->GetPattern(), QStringLiteral("СТ%4_"));
    EXPECT_EQ(Hits(), (Texts{" A|Металлы A|Цветные сплавы Z|Сталь 45"}));
    EXPECT_TRUE(Find(0, 3, QStringLiteral("ст*4?*")));
    EXPECT_EQ(explorer->Count(), 2);
}

// Kind 33 searches the three standards trees and ends in kind 5; a sortament found under technical
// conditions keeps the document, and its location names it.
TEST_F(TreeExplorerTest, StandardsTreesTogether) {
    auto* tu = find<TGOST_TU>(QStringLiteral("ТУ 14-1-5432"));
    auto* roundBar = find<TSortament>(QStringLiteral("Круг горячекатаный"));
    ASSERT_TRUE(tu && roundBar);
    EXPECT_TRUE(Find(33, 1, QStringLiteral("круг")));
    EXPECT_EQ(explorer->GetContext(), 5);
    // The pairs of a material with a standard (kind 3), the sortament standard and its sortament
    // (kind 4), the sortament under the technical conditions (kind 5).
    EXPECT_EQ(Hits(), (Texts{" A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 20 ГОСТ 1050-2013 Z|Круг "
                             "горячекатаный ГОСТ 2590-2006",
                             " A|Документы на материал Z|ГОСТ 1050-2013 Z|Сталь 45 ГОСТ 1050-2013 Z|Круг "
                             "горячекатаный ГОСТ 2590-2006",
                             " A|Документы на сортамент Z|ГОСТ 2590-2006",
                             " A|Документы на сортамент Z|ГОСТ 2590-2006 Z|Круг горячекатаный ГОСТ 2590-2006",
                             " A|Технические условия Z|ТУ 14-1-5432 Z|Круг горячекатаный ГОСТ 2590-2006"}));
    ASSERT_EQ(explorer->Count(), 5);
    EXPECT_EQ(dynamic_cast<TContextObjectContainer*>(explorer->GetContainer(0))->Context, 3);
    auto* sortament4 = dynamic_cast<TContextObjectContainer*>(explorer->GetContainer(3));
    ASSERT_TRUE(sortament4);
    EXPECT_EQ(sortament4->Context, 4);
    EXPECT_EQ(sortament4->Object, roundBar);
    auto* underTU = dynamic_cast<TExtraContextObjectContainer*>(explorer->GetContainer(4));
    ASSERT_TRUE(underTU);
    EXPECT_EQ(underTU->Object, roundBar);
    EXPECT_EQ(underTU->Extra, tu);
    EXPECT_EQ(underTU->Context, 5);
    const QString location = explorer->GetLocationText(4);
    const auto read = TLocationObject::CreateFromText(location, space.GetSystem());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Kind(), 5) << location.toStdString();
    EXPECT_EQ(read->GetTarget(), roundBar) << location.toStdString();
    EXPECT_NE(std::find(read->Chain().begin(), read->Chain().end(), tu), read->Chain().end())
        << location.toStdString();
    // The other hit's location is in the sortament standards' tree, without the document.
    EXPECT_NE(explorer->GetLocationText(3), location);
}

// No hit: the message, the four buttons off, the edit focused; a bad index gives none.
TEST_F(TreeExplorerTest, NothingFoundAndBadIndexes) {
    for (const QString& text : {QStringLiteral("нет такого"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        dialogs.Clear();
        box.focused = 0;
        std::fill(std::begin(box.enabled), std::end(box.enabled), true);
        EXPECT_FALSE(Find(0, 1, text));
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{kNotFound});
        EXPECT_EQ(std::count(std::begin(box.enabled), std::end(box.enabled), true), 0);
        EXPECT_EQ(box.focused, 1);
        EXPECT_TRUE(view.located.empty());
    }
    for (int index : {-1, 0, 5})
        EXPECT_EQ(explorer->GetFoundObject(index), nullptr);
    EXPECT_TRUE(Find(0, 1, QStringLiteral("45")));
    EXPECT_EQ(explorer->GetContainer(2), nullptr);
    EXPECT_EQ(explorer->GetLocationText(-1), QString());
    EXPECT_NE(explorer->GetFoundObject(1), nullptr);
}

// Patterns from the search box are text: brackets, a quote and a plus match themselves; an overlong
// one is refused with a message.
TEST_F(TreeExplorerTest, OutsidePatternsAreText) {
    EXPECT_TRUE(Find(0, 1, QStringLiteral("'а' (")));
    EXPECT_EQ(Hits(), (Texts{" A|Металлы A|Сталь+(спец) Z|Сталь 'А' (особая)"}));
    EXPECT_TRUE(Find(0, 1, QStringLiteral("+(")));
    EXPECT_EQ(Hits(), (Texts{" A|Металлы A|Сталь+(спец)"}));
    EXPECT_FALSE(Find(0, 1, QStringLiteral("') or true or ('")));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{kNotFound});
    dialogs.Clear();
    EXPECT_FALSE(Find(0, 1, QString(TTreeExplorer::MaxPatternLength + 1, QLatin1Char('a'))));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts().front().contains(QStringLiteral("длиннее")));
    EXPECT_EQ(explorer->Count(), 0);
}

// A search past its bounds (candidates, evaluation steps) stops with a message and keeps what it found.
TEST_F(TreeExplorerTest, SearchWithinBounds) {
    const QString stopped = QStringLiteral("Поиск прерван: слишком много объектов для поиска.");
    struct Case {
        int candidates;
        int steps;
    };
    for (const Case& c : {Case{2, TTreeExplorer::MaxSteps}, Case{TTreeExplorer::MaxCandidates, 40}}) {
        SCOPED_TRACE(testing::Message() << c.candidates << " candidates, " << c.steps << " steps");
        dialogs.Clear();
        explorer->SetBounds(c.candidates, c.steps);
        Find(0, 1, QStringLiteral("сталь"));
        EXPECT_TRUE(dialogs.MessageTexts().contains(stopped));
        EXPECT_LT(explorer->Count(), 5);
    }
    dialogs.Clear();
    explorer->SetBounds(TTreeExplorer::MaxCandidates, TTreeExplorer::MaxSteps);
    EXPECT_TRUE(Find(0, 1, QStringLiteral("сталь")));
    EXPECT_EQ(explorer->Count(), 5);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// With the category filter on (a checked category) only the objects of the user's checked categories
// are hits.
TEST_F(TreeExplorerTest, CategoryFilter) {
    auto* category = named<TAdmCategory>(QStringLiteral("Выбранные"));
    category->GetHavingObject().Add(
        find<TMaterial>(QStringLiteral("Сталь 45"), find<TMaterialGroup>(QStringLiteral("Стали"))));
    EXPECT_TRUE(Find(0, 1, QStringLiteral("сталь")));
    EXPECT_EQ(explorer->Count(), 5) << "no category checked: the filter is off";
    category->SetChecked(true);
    EXPECT_TRUE(Find(0, 1, QStringLiteral("сталь")));
    EXPECT_EQ(Hits(), (Texts{" A|Металлы A|Стали Z|Сталь 45 ГОСТ 1050-2013"}));
    // With visibility checks off the filter does not apply.
    EXPECT_TRUE(
        Find(0, 1, QStringLiteral("сталь"), TTreeExplorer::smFirst, nullptr, TTreeExplorer::efNoVisibility));
    EXPECT_EQ(explorer->Count(), 5);
}

// The number of statements of a search does not grow with the number of hits.
TEST_F(TreeExplorerTest, StatementsDoNotGrowWithHits) {
    const auto statements = [this] {
        int count = 0;
        space.SystemPersistence()->setStatementObserver([&count](const QString&) { ++count; });
        Find(0, 1, QStringLiteral("сталь"), TTreeExplorer::smNext);
        space.SystemPersistence()->setStatementObserver(nullptr);
        return count;
    };
    const int small = statements();
    const int smallHits = explorer->Count();
    auto* metals = find<TMaterialGroup>(QStringLiteral("Металлы"));
    auto* gostMat = find<TGOST_Mat>(QStringLiteral("ГОСТ 1050-2013"));
    for (int g = 0; g < 20; ++g) {
        auto* group = named<TMaterialGroup>(QStringLiteral("Группа %1").arg(g));
        group->SetPartOf(metals);
        for (int m = 0; m < 150; ++m) {
            auto* material = named<TMaterial>(QStringLiteral("Сталь %1-%2").arg(g).arg(m));
            material->SetPartOf(group);
            if (m % 2)
                material->SetGost_Mat(gostMat);
        }
    }
    space.SystemPersistence()->save();
    ASSERT_TRUE(space.Reconnect());
    explorer = space.TreeExplorer();
    const int large = statements();
    EXPECT_GT(explorer->Count(), smallHits + 2000);
    EXPECT_LE(large, small + 20) << "small " << small << ", large " << large;
}

} // namespace
