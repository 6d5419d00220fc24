// The pair search windows: the owners their queries find for a material, a group and a glue-only
// material, the message when nothing is found, and the gluing window driven from the gluing tool's
// commands (bold start cells, "Выбрать", "Показать в справочнике", the property panel, the clipboard).
#include "Client/tools/pairs/PairSearch.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "tests/Client/tools/pairs/PairOwnerCases.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSplitter>
#include <QStyledItemDelegate>

using namespace gluetest;

namespace {

class PairSearchTest : public GlueTest {
protected:
    void SetUp() override {
        GlueTest::SetUp();
        pairs = pairsearchtest::PairContent::Build(*space.GetSystem(), c);
        ceramics = pairs.ceramics;
        space.SystemPersistence()->save();
    }
    // The gluing tool with both trees at the members, the search run from the left tree's command, the
    // act run on the search window.
    void SearchFromTool(osys::Object* left, osys::Object* right, std::function<void(TfrmPartOfPairs*)> act,
                        TClientServices::TLocateCallback locate = {}) {
        Open(
            nullptr,
            [&](TfrmMainGlue* w) {
                Choose(w, left, right);
                Focus(w->Trees->Left());
                ASSERT_TRUE(w->ActionFindGluings->isEnabled());
                bool ran = false;
                WhenDialog(
                    QStringLiteral("frmPartOfGluing"),
                    [&](QDialog* d) {
                        QCoreApplication::processEvents();
                        act(static_cast<TfrmPartOfPairs*>(d));
                    },
                    &ran);
                w->ActionFindGluings->trigger();
                EXPECT_TRUE(ran);
            },
            std::move(locate));
    }

    pairsearchtest::PairContent pairs;
    TMaterialGroup* ceramics = nullptr;
};

// The queries, read back from the SQLite file, give the owners at or below the start element.
TEST_F(PairSearchTest, QueriesFindTheOwnersBelowTheStartElement) {
    pairsearchtest::ExpectOwners(space, c, pairs);
}

// Nothing found: the message with the start element's name, and no window.
TEST_F(PairSearchTest, NothingFoundGivesTheMessageAndNoWindow) {
    const struct {
        const char* name;
        bool couples;
        osys::Object* start;
        QString message;
    } cases[] = {
        {"material without gluings", false, c.steel45, "Объект \"Сталь 45\" не применяется для склеивания"},
        {"group without gluings below it", false, ceramics,
         "Объект \"Керамика\" не применяется для склеивания"},
        {"material without pairs", true, c.bf2, "Объект \"Клей БФ-2\" не имеет пар"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        dialogs.Clear();
        dialogs.Answer(QDialog::Accepted);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        const bool found =
            row.couples ? ShowCouplesOfObject(&space, row.start, {}) : ShowGluingsOfObject(&space, row.start);
        QCoreApplication::processEvents();
        EXPECT_FALSE(found);
        EXPECT_FALSE(shown);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{row.message});
    }
}

// The glue-only material lists its gluings; the start element's cells are bold, the others not; a
// group marks only the cells that hold the group itself.
TEST_F(PairSearchTest, ResultsListThePairsAndMarkTheStartElement) {
    const struct {
        const char* name;
        osys::Object* start;
        std::vector<TGluing*> results;
    } cases[] = {
        {"glue only", c.bf2, {c.own}},
        {"group", c.metals, {c.inherited, c.denied, c.own}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TfrmPartOfGluing window(nullptr, {});
        ASSERT_TRUE(window.Search(&space, row.start));
        std::vector<TAbsCouple*> expected(row.results.begin(), row.results.end());
        std::vector<TAbsCouple*> got = window.Results();
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
        for (int r = 0; r < window.ResultGrid->GetRecordCount(); ++r)
            for (int col = 0; col < 3; ++col) {
                auto* pair = dynamic_cast<TAbsCouple*>(window.ResultGrid->GetObject(r));
                EXPECT_EQ(window.StartCell(r, col), TfrmPartOfPairs::MemberOf(pair, col) == row.start)
                    << r << "," << col;
            }
    }
    // The group's own cell is bold, its member's cell is not.
    TfrmPartOfGluing window(nullptr, {});
    ASSERT_TRUE(window.Search(&space, c.metals));
    bool groupCell = false, memberCell = false;
    for (int r = 0; r < window.ResultGrid->GetRecordCount(); ++r)
        for (int col = 0; col < 2; ++col) {
            osys::Object* member =
                TfrmPartOfPairs::MemberOf(dynamic_cast<TAbsCouple*>(window.ResultGrid->GetObject(r)), col);
            if (member == c.metals)
                groupCell = window.StartCell(r, col);
            if (member == c.steel20)
                memberCell = memberCell || window.StartCell(r, col);
        }
    EXPECT_TRUE(groupCell);
    EXPECT_FALSE(memberCell);
}

// "Выбрать" (Ctrl+Enter) puts the two members into the tool's trees and leaves the search open.
TEST_F(PairSearchTest, SelectLocatesBothMembersInTheTool) {
    TfrmMainGlue* tool = nullptr;
    SearchFromTool(c.steel20, c.bf2, [&](TfrmPartOfPairs* s) {
        tool = ExistingMainGlue();
        s->ResultGrid->LocateObject(c.denied);
        s->UpdateActions();
        ASSERT_TRUE(s->ActionSelect->isEnabled());
        QTest::keyClick(s->ResultGrid, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(tool->Trees->LeftElement(), c.polyamide);
        EXPECT_EQ(tool->Trees->RightElement(), c.steel20);
    });
}

// "Показать в справочнике" with a locate that succeeds closes the search and the tool; one that fails
// closes nothing.
TEST_F(PairSearchTest, ShowInCatalogueClosesBothWindowsOnSuccess) {
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        QStringList located;
        bool searchOpen = false, toolOpen = false;
        SearchFromTool(
            c.steel20, c.polyamide,
            [&](TfrmPartOfPairs* s) {
                s->ResultGrid->LocateObject(c.own);
                s->ResultGrid->setCurrentIndex(s->ResultGrid->currentIndex().siblingAtColumn(1));
                s->UpdateActions();
                ASSERT_EQ(s->ColumnObject(), c.polyamide);
                s->ActionShowInCatalogue->trigger();
                QCoreApplication::processEvents();
                searchOpen = s->isVisible();
                toolOpen = ExistingMainGlue()->isVisible();
            },
            [&](const QString& text, int flags) {
                located << QStringLiteral("%1|%2").arg(text).arg(flags);
                return answer;
            });
        EXPECT_EQ(located, QStringList{c.polyamide->DefaultLocation() + QStringLiteral("|7")});
        EXPECT_EQ(searchOpen, !answer);
        EXPECT_EQ(toolOpen, !answer);
    }
}

// The commands' enabling over the focused row, the column object's permission, the property grid's
// focus and the panel.
TEST_F(PairSearchTest, CommandsFollowRowFocusAndPanel) {
    SearchFromTool(
        c.steel20, c.polyamide,
        [&](TfrmPartOfPairs* s) {
            enum Focused { Results, Properties };
            const struct {
                const char* name;
                TGluing* row;
                int column;
                Focused focus;
                bool panel;
                // Select, ShowInCatalogue, CopyProps, ShowClipboard; then CopyProps and ShowClipboard visible
                const char* state;
            } cases[] = {
                {"result focused", c.own, 0, Results, true, "110111"},
                {"property grid focused", c.own, 0, Properties, true, "001111"},
                {"panel hidden", c.own, 0, Results, false, "110000"},
                {"panel hidden, property grid was focused", c.own, 2, Properties, false, "110000"},
            };
            for (const auto& row : cases) {
                SCOPED_TRACE(row.name);
                if (s->ActionPropPanel->isChecked() != row.panel)
                    s->ActionPropPanel->trigger();
                s->ResultGrid->LocateObject(row.row);
                s->ResultGrid->setCurrentIndex(s->ResultGrid->currentIndex().siblingAtColumn(row.column));
                Focus(row.focus == Results || !row.panel ? static_cast<QWidget*>(s->ResultGrid)
                                                         : static_cast<QWidget*>(s->PropGrid));
                if (row.focus == Properties && row.panel && s->PropGrid->GetRecordCount() > 0)
                    s->PropGrid->FocusRecord(0);
                s->UpdateActions();
                QString state;
                for (QAction* a :
                     {s->ActionSelect, s->ActionShowInCatalogue, s->ActionCopyProps, s->ActionShowClipboard})
                    state += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
                for (QAction* a : {s->ActionCopyProps, s->ActionShowClipboard})
                    state += a->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
                EXPECT_EQ(state, QString::fromLatin1(row.state));
                EXPECT_EQ(s->PropGrid->isVisibleTo(s), row.panel);
                EXPECT_EQ(s->Splitter->handle(1)->isVisibleTo(s), row.panel);
            }
        },
        [](const QString&, int) { return false; });
}

// "Копировать свойства" (Ctrl+C in the property grid) adds the focused result's values to the tool's
// clipboard.
TEST_F(PairSearchTest, CopyPropertiesFillsTheToolsClipboard) {
    SearchFromTool(c.steel20, c.polyamide, [&](TfrmPartOfPairs* s) {
        s->ResultGrid->LocateObject(c.own);
        Focus(s->PropGrid);
        ASSERT_GT(s->PropGrid->GetRecordCount(), 0);
        s->PropGrid->FocusRecord(0);
        s->UpdateActions();
        ASSERT_TRUE(s->ActionCopyProps->isEnabled());
        QTest::keyClick(s->PropGrid, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(ExistingMainGlue()->Clipboard->Count(), 1);
        EXPECT_EQ(ExistingMainGlue()->Clipboard->Values().front(), s->ShownValues().front());
    });
}

namespace {
// The point of a result cell: its text part, or its ellipsis button at the right end.
QPoint CellPoint(TfrmPartOfPairs* s, int row, int column, bool button) {
    const QRect cell = s->ResultGrid->visualRect(s->ResultGrid->model().index(row, column));
    return button ? QPoint(cell.right() - 3, cell.center().y()) : QPoint(cell.left() + 4, cell.center().y());
}
} // namespace

// "Выбрать" reached by a double click on a result and from the result grid's context menu: both
// members go into the tool's trees and the search stays open.
TEST_F(PairSearchTest, DoubleClickAndMenuSelectTheMembers) {
    enum Way { DoubleClick, ContextMenu };
    for (Way way : {DoubleClick, ContextMenu}) {
        SCOPED_TRACE(way == DoubleClick ? "double click" : "context menu");
        SearchFromTool(c.steel20, c.bf2, [&](TfrmPartOfPairs* s) {
            TfrmMainGlue* tool = ExistingMainGlue();
            s->ResultGrid->LocateObject(c.denied);
            const int row = s->ResultGrid->currentIndex().row();
            ASSERT_GE(row, 0);
            Focus(s->ResultGrid);
            const QPoint at = CellPoint(s, row, 0, false);
            if (way == DoubleClick) {
                QTest::mouseClick(s->ResultGrid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(s->ResultGrid->viewport(), Qt::LeftButton, {}, at);
            } else {
                QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                        s->ResultGrid->viewport()->mapToGlobal(at));
                QApplication::sendEvent(s->ResultGrid->viewport(), &event);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                ASSERT_TRUE(menu->actions().contains(s->ActionSelect));
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(s->ActionSelect).center());
            }
            QCoreApplication::processEvents();
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(tool->Trees->LeftElement(), c.polyamide);
            EXPECT_EQ(tool->Trees->RightElement(), c.steel20);
        });
    }
}

// The ellipsis button of a cell opens the information of that cell's object: the left member, the
// right member or the glue; a click on the text beside it opens nothing.
TEST_F(PairSearchTest, EllipsisButtonShowsTheCellsObject) {
    SearchFromTool(c.steel20, c.polyamide, [&](TfrmPartOfPairs* s) {
        std::vector<osys::Object*> shown;
        s->ShowInformation = [&](osys::Object* o) { shown.push_back(o); };
        s->ResultGrid->LocateObject(c.own);
        const int row = s->ResultGrid->currentIndex().row();
        ASSERT_GE(row, 0);
        const struct {
            int column;
            bool button;
            osys::Object* expected;
        } cases[] = {
            {0, true, TfrmPartOfPairs::MemberOf(c.own, 0)},
            {1, true, TfrmPartOfPairs::MemberOf(c.own, 1)},
            {2, true, TfrmPartOfPairs::MemberOf(c.own, 2)},
            {1, false, nullptr},
        };
        for (const auto& cell : cases) {
            SCOPED_TRACE(testing::Message()
                         << "column " << cell.column << (cell.button ? " button" : " text"));
            shown.clear();
            QTest::mouseClick(s->ResultGrid->viewport(), Qt::LeftButton, {},
                              CellPoint(s, row, cell.column, cell.button));
            EXPECT_EQ(shown, cell.expected ? std::vector<osys::Object*>{cell.expected}
                                           : std::vector<osys::Object*>{});
        }
    });
}

// The keys of the search window: Alt+F shows the focused cell's object in the catalogue (both windows
// close when it was found), Escape closes the search alone.
TEST_F(PairSearchTest, KeysShowInCatalogueAndClose) {
    const struct {
        const char* name;
        QKeyCombination key;
        QStringList located;
        bool searchOpen, toolOpen;
    } cases[] = {
        {"Alt+F", QKeyCombination(Qt::AltModifier, Qt::Key_F), {"polyamide|7"}, false, false},
        {"Escape", QKeyCombination(Qt::Key_Escape), {}, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QStringList located;
        bool searchOpen = true, toolOpen = true;
        SearchFromTool(
            c.steel20, c.polyamide,
            [&](TfrmPartOfPairs* s) {
                s->ResultGrid->LocateObject(c.own);
                s->ResultGrid->setCurrentIndex(s->ResultGrid->currentIndex().siblingAtColumn(1));
                Focus(s->ResultGrid);
                QTest::keyClick(s->ResultGrid, row.key.key(), row.key.keyboardModifiers());
                QCoreApplication::processEvents();
                searchOpen = s->isVisible();
                toolOpen = ExistingMainGlue()->isVisible();
            },
            [&](const QString& text, int flags) {
                located << QStringLiteral("%1|%2")
                               .arg(text == c.polyamide->DefaultLocation() ? QStringLiteral("polyamide")
                                                                           : text)
                               .arg(flags);
                return true;
            });
        EXPECT_EQ(located, row.located);
        EXPECT_EQ(searchOpen, row.searchOpen);
        EXPECT_EQ(toolOpen, row.toolOpen);
    }
}

// A locate that destroys the tool window (the catalogue taking over) leaves the search to close alone:
// neither the search nor the tool's command touches the freed tool.
TEST_F(PairSearchTest, ToolDestroyedByTheLocateIsNotTouched) {
    int located = 0;
    bool searchOpen = true;
    SearchFromTool(
        c.steel20, c.polyamide,
        [&](TfrmPartOfPairs* s) {
            s->ResultGrid->LocateObject(c.own);
            s->UpdateActions();
            ASSERT_TRUE(s->ActionShowInCatalogue->isEnabled());
            s->ActionShowInCatalogue->trigger();
            QCoreApplication::processEvents();
            searchOpen = s->isVisible();
        },
        [&](const QString&, int) {
            ++located;
            delete ExistingMainGlue();
            return true;
        });
    EXPECT_EQ(located, 1);
    EXPECT_FALSE(searchOpen);
    EXPECT_EQ(ExistingMainGlue(), nullptr);
}

// The start element's cells are drawn in a bold font: wider than the plain drawing of the same text,
// the other cells as wide.
TEST_F(PairSearchTest, StartCellsAreDrawnBold) {
    TfrmPartOfGluing window(nullptr, {});
    ASSERT_TRUE(window.Search(&space, c.metals));
    QStyleOptionViewItem option;
    option.initFrom(window.ResultGrid->viewport());
    QStyledItemDelegate plain;
    int bold = 0;
    for (int r = 0; r < window.ResultGrid->GetRecordCount(); ++r)
        for (int col = 0; col < 3; ++col) {
            const QModelIndex index = window.ResultGrid->model().index(r, col);
            const int drawn = window.ResultGrid->itemDelegateForColumn(col)->sizeHint(option, index).width();
            const int normal = plain.sizeHint(option, index).width();
            if (window.StartCell(r, col)) {
                ++bold;
                EXPECT_GT(drawn, normal) << r << "," << col;
            } else {
                EXPECT_EQ(drawn, normal) << r << "," << col;
            }
        }
    EXPECT_GT(bold, 0);
}

} // namespace
