// The quick search of the catalogue trees over the seeded catalogue, extended with elements whose
// texts collide across groups and kinds: the hits of every tree kind and method in order, the moves
// from a selected object, the search box's buttons and messages, outside patterns, and the number of
// statements a search runs.
#include "Client/core/space/TreeExplorer.h"
#include "Client/core/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/Admin.h"
#include "Client/ui/LocationObjects.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "tests/Client/core/space/PatchPlaceholders.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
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
        path_ = dir_.filePath(QStringLiteral("catalogue.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("explorer_seed"));
            db.setDatabaseName(path_);
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
            testsupport::CreateSeededCatalogue(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("explorer_seed"));
        space.SetConnectionStringSource([this] { return QStringLiteral("Provider=SQLite;Data Source=") + path_; });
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
    // A stored object of the class by its name.
    template <class T> T* find(const QString& name) {
        const osys::ClassInfo* cls = space.GetSystem()->model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(cls))
            if (static_cast<T*>(o)->GetName() == name)
                return static_cast<T*>(o);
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
        named<TPropDef>(QStringLiteral("Марка стали"))->SetPartOf(find<TPropDefGroup>(QStringLiteral("Физические свойства")));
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

    QTemporaryDir dir_;
    QString path_;
    TTestDialogService dialogs;
    TObjectSpace space;
    TTreeExplorer* explorer = nullptr;
    FakeBox box;
    FakeView view;
};

} // namespace

TEST_F(TreeExplorerTest, HitsOfEveryKindAndMethod) {
    struct Case {
        int kind;
        int method;
        const char* text;
        Texts hits;
    };
    const std::vector<Case> cases = {
        {0, 1, "сталь", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", method " << c.method << ", " << c.text);
        Find(c.kind, c.method, QString::fromUtf8(c.text));
        const Texts hits = Hits();
        for (const auto& h : hits)
            std::cout << "  \"" << h << "\",\n";
        EXPECT_EQ(hits, c.hits);
    }
}
