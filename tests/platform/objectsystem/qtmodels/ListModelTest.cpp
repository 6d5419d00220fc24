#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/platform/objectsystem/qtmodels/MaterialListFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>

namespace osys::test {

namespace {

// Materials of the test model in a list handle ordered by name, shown with three columns: a name, a
// code and one navigation step.
class ListModelTest : public MaterialListTest {
protected:
    void SetUp() override {
        MaterialListTest::SetUp();
        model = std::make_unique<ObjectListModel>();
        model->addColumn("name", "Наименование");
        model->addColumn("code");
        model->addColumn("partOf.name");
        model->setListHandle(list.get());
        displayAll();
    }
    void TearDown() override {
        model.reset();
        MaterialListTest::TearDown();
    }

    QString cell(int row, int column) { return model->data(model->index(row, column)).toString(); }
    QStringList column0() {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << cell(r, 0);
        return out;
    }
    Object* at(int row) {
        return model->data(model->index(row, 0), ObjectListModel::ObjectRole).value<Object*>();
    }
    // Reads every cell, as a view that shows every row would.
    void readAll() {
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                cell(r, c);
    }

    std::unique_ptr<ObjectListModel> model;
};

// Every signal a model sends, in order, as one line each.
struct SignalLog {
    explicit SignalLog(QAbstractItemModel* m) {
        QObject::connect(m, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             lines << QString("changed %1-%2").arg(a.row()).arg(b.row());
                         });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int f, int l) {
            lines << QString("inserted %1-%2").arg(f).arg(l);
        });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int f, int l) {
            lines << QString("removed %1-%2").arg(f).arg(l);
        });
        QObject::connect(m, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int f, int l, const QModelIndex&, int to) {
                             lines << QString("moved %1-%2 to %3").arg(f).arg(l).arg(to);
                         });
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { lines << "reset"; });
        QObject::connect(m, &QAbstractItemModel::layoutChanged, [this] { lines << "layout"; });
    }
    QStringList lines;
};

TEST_F(ListModelTest, ShowsTheListWithItsColumns) {
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(column0(), QStringList({"Бронза", "Латунь", "Медь"}));
    EXPECT_EQ(cell(1, 1), "c-Латунь");
    EXPECT_EQ(cell(1, 2), "Металлы");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Наименование");
    EXPECT_EQ(at(2)->getString(name), "Медь");
    EXPECT_EQ(model->rowOf(at(1)), 1);
    // The column that grids drawing objects carry holds the session serial, never an address.
    const int self = model->addColumn("addrAsInteger");
    EXPECT_EQ(cell(2, self), QString::number(at(2)->sessionSerial()));
    EXPECT_TRUE(traces.isEmpty()) << traces.join('\n').toStdString();
}

TEST_F(ListModelTest, ItemModelTesterOverInsertRemoveMoveAndRename) {
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    readAll();
    Object* zinc = make("Material", "Цинк", group); // insert at the end
    displayAll();
    readAll();
    make("Material", "Алюминий", group); // insert at the top
    displayAll();
    EXPECT_EQ(column0(), QStringList({"Алюминий", "Бронза", "Латунь", "Медь", "Цинк"}));
    at(1)->setString(name, "Яшма"); // moves to the end
    at(0)->setString(code, "x");    // a rename in place
    displayAll();
    EXPECT_EQ(column0(), QStringList({"Алюминий", "Латунь", "Медь", "Цинк", "Яшма"}));
    zinc->deleteObject();
    at(0)->deleteObject();
    displayAll();
    EXPECT_EQ(column0(), QStringList({"Латунь", "Медь", "Яшма"}));
    for (const char* n : {"Б", "Ж", "А", "Щ"})
        make("Material", n, group);
    at(2)->setString(name, "Аа"); // "Яшма": the rows are those of the last pass
    displayAll();
    EXPECT_EQ(column0(), QStringList({"А", "Аа", "Б", "Ж", "Латунь", "Медь", "Щ"}));
    space->releaseDeleted();
}

// A column's renderer makes its cells' text even over a plain member, which the model otherwise reads
// by member number; what the renderer subscribes to redraws the row.
TEST_F(ListModelTest, ARendererMakesTheTextOfAPlainMemberColumn) {
    model->column(1).setRenderer([this](const ocl::Result& element, Subscriber& subscriber) {
        Object* o = element.object();
        subscriber.subscribe(o, code);
        return QStringLiteral("[%1]").arg(o->getString(code));
    });
    displayAll();
    EXPECT_EQ(cell(1, 1), "[c-Латунь]");
    SignalLog log(model.get());
    at(1)->setString(code, "new");
    displayAll();
    EXPECT_EQ(log.lines, QStringList({"changed 1-1"}));
    EXPECT_EQ(cell(1, 1), "[new]");
    EXPECT_EQ(cell(1, 0), "Латунь") << "the other columns as before";
}

TEST_F(ListModelTest, OneMemberChangeGivesOneDataChangedForItsRowOnly) {
    readAll();
    SignalLog log(model.get());
    at(1)->setString(code, "new");
    at(1)->setString(code, "newer"); // twice in one turn: still one
    EXPECT_TRUE(log.lines.isEmpty()) << "before the display pass";
    displayAll();
    EXPECT_EQ(log.lines, QStringList({"changed 1-1"}));
    EXPECT_EQ(cell(1, 1), "newer");

    // A change read through a navigation step marks every row that read it; adjacent rows go together.
    log.lines.clear();
    group->setString(name, "Сплавы");
    displayAll();
    EXPECT_EQ(log.lines, QStringList({"changed 0-2"}));
    EXPECT_EQ(cell(2, 2), "Сплавы");

    // Rows never read have no subscriber and give nothing.
    model->setListHandle(list.get());
    displayAll();
    log.lines.clear();
    at(0); // the object role reads no cell
    group->setString(name, "x");
    displayAll();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(", ").toStdString();
}

// A view repaints a single changed cell, but everything it shows for a range of cells: a row changed
// alone names only the cells that show something else.
TEST_F(ListModelTest, ARowChangedAloneNamesOnlyTheCellsThatShowSomethingElse) {
    const int partOf = no("TreeElement.partOf");
    Object* twin = make("Group", "Металлы"); // another group of the same name
    Object* other = make("Group", "Сплавы");
    struct Case {
        const char* what;
        std::function<void(Object*)> change;
        QString cells; // "row: first column-last column"
    };
    const Case cases[] = {
        {"renamed in place", [&](Object* o) { o->setString(name, "Латунь 2"); }, "1: 0-0"},
        {"code changed", [&](Object* o) { o->setString(code, "new"); }, "1: 1-1"},
        {"nothing shown differs: the whole row", [&](Object* o) { o->setLink(partOf, twin); }, "1: 0-2"},
        {"moved to another group", [&](Object* o) { o->setLink(partOf, other); }, "1: 2-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        readAll();
        QStringList signalled;
        const auto connection = QObject::connect(
            model.get(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
                signalled << QString("%1: %2-%3").arg(a.row()).arg(a.column()).arg(b.column());
            });
        c.change(at(1));
        displayAll();
        QObject::disconnect(connection);
        EXPECT_EQ(signalled, QStringList({c.cells}));
        readAll();
    }
    EXPECT_EQ(cell(1, 0), "Латунь 2");
    EXPECT_EQ(cell(1, 1), "new");
    EXPECT_EQ(cell(1, 2), "Сплавы");
}

TEST_F(ListModelTest, ListChangesBecomeRowSignalsNeverAReset) {
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList signals_;
        QStringList names;
    };
    const Case cases[] = {
        {"added in the middle",
         [this] { make("Material", "Кобальт", group); },
         {"inserted 1-1"},
         {"Бронза", "Кобальт", "Латунь", "Медь"}},
        {"renamed to the end",
         [this] { at(0)->setString(name, "Олово"); },
         {"moved 0-0 to 3"},
         {"Латунь", "Медь", "Олово"}},
        {"renamed to the top",
         [this] { at(2)->setString(name, "Алюминий"); },
         {"moved 2-2 to 0"},
         {"Алюминий", "Бронза", "Латунь"}},
        {"deleted", [this] { at(1)->deleteObject(); }, {"removed 1-1"}, {"Бронза", "Медь"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        readAll();
        SignalLog log(model.get());
        c.change();
        displayAll();
        // The renamed row's own cells changed too: that dataChanged may come as well.
        log.lines.removeIf([](const QString& l) { return l.startsWith("changed"); });
        EXPECT_EQ(log.lines, c.signals_);
        EXPECT_EQ(column0(), c.names);
    }
}

TEST_F(ListModelTest, CellEdgeCases) {
    // An empty or disabled column shows empty cells, which OnGetElementValue fills without done.
    const int empty = model->addColumn("");
    const int off = model->addColumn("code");
    model->setColumnEnabled(off, false);
    EXPECT_EQ(cell(0, empty), "");
    EXPECT_EQ(cell(0, off), "");
    model->setOnGetElementValue([&](Object* o, int column, bool& done) -> QVariant {
        if (column == empty || column == off)
            return "hook:" + o->getString(name);
        if (column == 1) {
            done = true;
            return "done";
        }
        return {};
    });
    EXPECT_EQ(cell(0, empty), "hook:Бронза");
    EXPECT_EQ(cell(0, off), "hook:Бронза");
    EXPECT_EQ(cell(0, 1), "done");
    EXPECT_EQ(cell(0, 0), "Бронза") << "an expression's value replaces what the hook gave without done";
    EXPECT_FALSE(model->flags(model->index(0, off)) & Qt::ItemIsEditable);

    // Nil on the way shows the nil text.
    model->column(2).setNilText("<нет>");
    displayAll();
    at(0)->setLink(partOf, nullptr);
    displayAll();
    EXPECT_EQ(cell(0, 2), "<нет>");
}

TEST_F(ListModelTest, UnreadableListGivesNoRowsAndATrace) {
    ListHandle bad(system.get(), "Material.allInstances->orderby(");
    model->setListHandle(&bad);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(traces.size(), 1);
    model->setListHandle(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(ListModelTest, BadExpressionsGiveEmptyCellsAndOneTraceLinePerColumn) {
    const QStringList bad = {"name +", "noSuchMember.x", "name.size / 0 + 'x'"};
    for (const QString& e : bad) {
        SCOPED_TRACE(e.toStdString());
        traces.clear();
        model->removeColumns();
        model->addColumn(e);
        readAll();
        model->refreshAll();
        readAll();
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_EQ(cell(r, 0), "");
        EXPECT_EQ(traces.size(), 1) << traces.join('\n').toStdString();
    }
}

TEST_F(ListModelTest, WritesThroughTheColumnsMember) {
    readAll();
    SignalLog log(model.get());
    struct Case {
        const char* what;
        int column;
        QVariant value;
        bool written;
        QString code;
    };
    const Case cases[] = {
        {"text", 1, "k-1", true, "k-1"},
        {"Null writes ''", 1, QVariant(), true, ""},
        {"not writable (derived display name)", 3, "zzz", false, ""},
        {"disabled column", 4, "zzz", false, ""},
    };
    model->addColumn("displayName");
    model->addColumn("code");
    model->setColumnEnabled(4, false);
    Object* o = at(0);
    o->setString(code, "start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o->setString(code, c.written ? "before" : "");
        displayAll();
        log.lines.clear();
        const int before = traces.size();
        EXPECT_EQ(model->setData(model->index(0, c.column), c.value), c.written);
        EXPECT_EQ(o->getString(code), c.code);
        EXPECT_FALSE(o->isNull(code));
        if (c.column != 4) {
            EXPECT_EQ(log.lines.value(0), "changed 0-0") << "the row is re-read";
            EXPECT_EQ(traces.size(), before + (c.written ? 0 : 1));
        }
    }
    // A value the member cannot take changes nothing and raises nothing.
    const int ability = model->addColumn("ability");
    Object* m = at(1);
    m->setInteger(no("Material.ability"), 7);
    EXPECT_FALSE(model->setData(model->index(1, ability), "семь"));
    EXPECT_EQ(m->getInteger(no("Material.ability")), 7);
    EXPECT_EQ(cell(1, ability), "7");
}

TEST_F(ListModelTest, DeletedObjectsStayUntilTheDisplayPassRemovesTheirRows) {
    readAll();
    Object* a = at(0);
    Object* b = at(1);
    a->deleteObject();
    b->deleteObject();
    space->releaseDeleted(); // the rows still show them: kept
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(at(0), nullptr) << "the object role answers no deleted object";
    readAll(); // a repaint before the display pass reads nothing of them
    EXPECT_EQ(cell(0, 0), "");
    displayAll();
    EXPECT_EQ(column0(), QStringList({"Медь"}));
    space->releaseDeleted();
    readAll();
    group->setString(name, "после");
    displayAll();
    EXPECT_EQ(cell(0, 2), "после");
}

TEST_F(ListModelTest, RebindingResetsOnce) {
    SignalLog log(model.get());
    ListHandle other(system.get(), "Group.allInstances");
    model->setListHandle(&other);
    displayAll();
    EXPECT_EQ(log.lines, QStringList({"reset"}));
    EXPECT_EQ(column0(), QStringList({"Металлы"}));
}

} // namespace osys::test

} // namespace
