// The codes of a code table and the typo-size codes: opening in both modes, the entry rules of the code
// cells typed as the user does, the commands by mode and right, grouping, the typo-size list with its
// filters, propagation of a first typo-size code and the size spin.
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "Client/ui/kxLocator.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/tools/codifier/CodeEntryTestSupport.h"
#include "testsupport/ui/ShownText.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

// The fixture extends CodeEntryTest with three readers. Count looks at the stored tables, so tests
// call Save before comparing counts, while RowOf and Values look at the objects and models in
// memory.
class CodificationCodesTest : public CodeEntryTest {
protected:
    // The table name is placed in the SQL text as it stands, so callers pass literal table names.
    // The result is the first column of the row the query returns.
    int Count(const char* table) {
        return Stored(QStringLiteral("select count(*) from %1").arg(table)).value(0).toInt();
    }
    // The index belongs to the model passed in. That fits tvObjectCodes and the typo-size grid,
    // which take it directly, but tvAllCodes shows its rows through a grouping proxy and needs an
    // index of view->model() instead. Pending display updates are run first, so the row number is
    // looked up in a current list.
    static QModelIndex RowOf(osys::ObjectListModel* model, osys::Object* object, int column) {
        osys::displayAll();
        return model->index(model->rowOf(object), column);
    }
    // The order of the list is kept, so comparing the result with expected texts also checks the
    // sorting.
    static QStringList Values(const QList<TTypoSizeValue*>& values) {
        QStringList texts;
        for (TTypoSizeValue* v : values)
            texts << v->GetItemValue();
        return texts;
    }
};

// Two ways in are compared. Setup without a sub-object opens the page with the codes of the whole
// table, and ShowCodificationTable with a sub-object opens the page with that object's values,
// under another caption and help context.
TEST_F(CodificationCodesTest, OpeningChoosesPageCaptionAndHelpByMode) {
    TfrmCodificationObjectAll all(&space);
    all.Setup(true, c.gradeTable, nullptr, nullptr);
    EXPECT_EQ(all.windowTitle(), "Таблица кодификации");
    EXPECT_EQ(all.GetHelpContext(), 315);
    EXPECT_EQ(all.pcPages->currentWidget(), all.tvAllCodes);
    EXPECT_EQ(all.AllCodes()->rowCount(), 1);
    EXPECT_EQ(all.AllCodes()->headerData(1, Qt::Horizontal).toString(), "Марка");

    // A sub-object the table does not code yet gets its entry, even when nothing is chosen.
    auto* other = Make<TMaterial>();
    other->SetName(QStringLiteral("Сталь 45"));
    Save();
    // Taken after Save and before the window opens, so the later difference is due to the window
    // alone.
    const int entries = Count("CODIFICATIONOBJECTINTABLE");
    // The expectations inside the handler run only if a dialog appears. Without this flag, a call
    // that opened no window and returned null would pass unnoticed.
    bool shown = false;
    // The handler has to be set before the call below, because that call does not return until the
    // window is closed. For the same reason the handler must end by closing the window.
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmCodificationObjectAll*>(d);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->windowTitle(), "Выбор значения атрибута");
            EXPECT_EQ(w->GetHelpContext(), 903);
            EXPECT_EQ(w->pcPages->currentWidget(), w->tvObjectCodes);
            EXPECT_EQ(w->Focused(), c.grade20) << "the given value is focused";
            w->actClose->trigger();
        },
        &shown);
    // The window is left through its close command, so no code is chosen and the answer is null
    // although a value with a code was focused.
    EXPECT_EQ(ShowCodificationTable(&space, true, c.gradeTable, c.grade20, other), nullptr);
    EXPECT_TRUE(shown);
    Save();
    EXPECT_EQ(Count("CODIFICATIONOBJECTINTABLE"), entries + 1);
}

// An attribute value left empty is not used: both grids draw it as "[не используется]" in red, the
// other values as they are (the grab of the value cell is read, not the model).
TEST_F(CodificationCodesTest, AnEmptyValueIsDrawnAsNotUsedInBothGrids) {
    // This value carries the fixture's one code. Emptying it therefore gives an unused row in both
    // modes: the single row of the code list, and one of the values listed for the steel.
    c.grade20->SetItemValue(QString());
    Save();
    // Counts clearly red pixels inside one cell of the grabbed viewport. The cell is cut to the
    // picture first, so pixelColor is not asked for a point outside it. The limits skip blended
    // glyph edges: half red on white is about (255, 128, 128), and its green of 128 is not below
    // 80.
    const auto redIn = [](QAbstractItemView* view, const QModelIndex& index) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(index).intersected(shot.rect());
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                red += p.red() > 200 && p.green() < 80 && p.blue() < 80;
            }
        return red;
    };
    for (const bool objectMode : {false, true}) {
        SCOPED_TRACE(objectMode ? "object mode" : "all codes");
        TfrmCodificationObjectAll all(&space);
        // The fourth argument decides the mode: a sub-object opens its values, null opens the
        // codes of the whole table.
        all.Setup(true, c.gradeTable, nullptr, objectMode ? c.steel : nullptr);
        all.resize(560, 420);
        // The window must be shown and its events processed before the cell rectangles are read,
        // since the layout is settled only then.
        all.show();
        QCoreApplication::processEvents();
        QAbstractItemView* view =
            objectMode ? static_cast<QAbstractItemView*>(all.tvObjectCodes) : all.tvAllCodes;
        // A current cell may be painted in highlight colours, which would disturb the count of red
        // pixels.
        view->setCurrentIndex({});
        // The attribute value is the first column in object mode. In the list of codes the
        // sub-object comes first and the value second.
        const int column = objectMode ? 0 : 1;
        QAbstractItemModel* model = view->model();
        int unused = -1, used = -1;
        // The rows are sorted by the model's own text, which stays empty for an unused value: the
        // words in brackets come from the painter, not from the data.
        for (int r = 0; r < model->rowCount(); ++r)
            (model->index(r, column).data().toString().isEmpty() ? unused : used) = r;
        ASSERT_GE(unused, 0);
        EXPECT_GT(redIn(view, model->index(unused, column)), 10) << "the not-used text";
        // The list of codes has a single row and it is the unused one, so a used row to compare
        // with exists in object mode only.
        if (used >= 0)
            EXPECT_EQ(redIn(view, model->index(used, column)), 0);
        // Pictures are written only when the environment variable names a directory. An ordinary
        // run leaves no files.
        if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(all.grab().save(
                dir + (objectMode ? "/codifier-values-not-used.png" : "/codifier-codes-not-used.png")));
        }
    }
}

// The table's and the attribute's names head the window as typed, markup included.
TEST_F(CodificationCodesTest, TheHeadShowsNamesAsTyped) {
    const QString name = QStringLiteral("Марки <b>стали</b>");
    c.gradeTable->SetName(name);
    TfrmCodificationObjectAll all(&space);
    all.Setup(true, c.gradeTable, nullptr, nullptr);
    // Both checks are needed. The first proves that some label shows the name; without it, a name
    // shown nowhere would also give an empty list of labels that treat it as markup.
    const testsupport::TShownText shown = testsupport::ShownText(&all, name);
    EXPECT_FALSE(shown.labels.isEmpty());
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(',').toStdString();
}

TEST_F(CodificationCodesTest, ChoosingAValuesCodeAnswersIt) {
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmCodificationObjectAll*>(d);
            ASSERT_TRUE(w);
            EXPECT_FALSE(w->actSelect->isEnabled()) << "Ст3 has no code";
            w->tvObjectCodes->setCurrentIndex(RowOf(w->ObjectCodes(), c.grade20, 0));
            EXPECT_TRUE(w->actSelect->isEnabled());
            w->actSelect->trigger();
        },
        &shown);
    // The window opens on Ст3, yet the answer is the code of the row chosen inside it. The value
    // passed in sets the starting focus and does not limit the choice.
    EXPECT_EQ(ShowCodificationTable(&space, true, c.gradeTable, c.st3, c.steel), c.code12);
}

// Each row opens a fresh window, types one text into one code cell and reads the outcome back
// through another window. The rows share the stored data, so their order matters: "exact" gives
// Ст3 the code 13, which the later rows expect, and the row that deletes code12 comes last because
// the earlier ones still look that code up.
TEST_F(CodificationCodesTest, EntryRulesOfBothGrids) {
    // A stored code of the entry with letters, for the duplicate that differs in letter case only.
    c.code12->SetCode(QStringLiteral("Аб"));
    Save();
    const struct {
        const char* label;
        bool objectMode;
        TCodificationAttributeItem* value; // object mode: the row
        bool onlyAssigned;
        int deletion; // all-codes mode, empty text: 0 none asked, 1 refused, 2 confirmed
        const char* text;
        const char* error; // "" none
        const char* st3;   // the code of Ст3 for the steel afterwards ("-" none)
        const char* grade20;
    } rows[] = {
        {"one short", true, c.st3, false, 0, "1", "Недопустимая размерность кода!", "-", "Аб"},
        {"duplicate in other case", true, c.st3, false, 0, "аБ", "Дубликаты кода недопустимы!", "-", "Аб"},
        {"empty in object mode", true, c.grade20, false, 0, "", "Удаление кода недопустимо!", "-", "Аб"},
        {"exact", true, c.st3, false, 0, "13", "", "13", "Аб"},
        {"all codes: one short", false, nullptr, false, 0, "1", "Недопустимая размерность кода!", "13", "Аб"},
        {"all codes: empty with the filter on", false, nullptr, true, 0, "", "", "13", "Аб"},
        {"all codes: empty, deletion refused", false, nullptr, false, 1, "", "", "13", "Аб"},
        {"all codes: empty, deleted", false, nullptr, false, 2, "", "", "13", "-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        dialogs.Clear();
        // Counted anew for each row, because an earlier row may have added a code to the stored
        // data.
        const int codes = Count("CODIFICATIONCODE");
        TfrmCodificationObjectAll w(&space);
        w.Setup(true, c.gradeTable, nullptr, row.objectMode ? c.steel : nullptr);
        w.show();
        // The filter is set before the cell is looked up, since it may change which rows are
        // listed.
        w.actOnlyAssigned->setChecked(row.onlyAssigned);
        QModelIndex cell;
        QAbstractItemView* view = nullptr;
        if (row.objectMode) {
            view = w.tvObjectCodes;
            cell = RowOf(w.ObjectCodes(), row.value, TfrmCodificationObjectAll::kObjectCodeColumn);
        } else {
            view = w.tvAllCodes;
            // The row number found in the source list is reused in the view's model. This holds
            // because no grouping is on in a new window, so the proxy adds no group rows.
            const int source = w.AllCodes()->rowOf(c.code12);
            ASSERT_GE(source, 0);
            cell = w.tvAllCodes->model()->index(source, TfrmCodificationObjectAll::kAllCodeColumn);
        }
        bool shown = false;
        // The handler is set only where a question is expected. In the other rows shown has to
        // stay false, which proves that no deletion window came up.
        if (row.deletion)
            WhenModal(
                [&](QDialog* d) {
                    auto* deletion = qobject_cast<TfrmCodificationDelete*>(d);
                    ASSERT_TRUE(deletion);
                    if (row.deletion == 2)
                        deletion->actDelete->trigger();
                    else
                        deletion->actCancel->trigger();
                },
                &shown);
        EnterCell(view, cell, QString::fromUtf8(row.text));
        EXPECT_EQ(shown, row.deletion != 0);
        // An empty expected text means that no message may appear at all, so the whole list of
        // messages is compared and not just its last entry.
        EXPECT_EQ(Errors(), *row.error ? QStringList(QString::fromUtf8(row.error)) : QStringList());
        Save();
        // A second window without the editing right reads the result for the steel, so the check
        // does not depend on what the edited grid still displays. It opens in object mode even
        // after a row that typed into the list of codes.
        TfrmCodificationObjectAll check(&space);
        check.Setup(false, c.gradeTable, nullptr, c.steel);
        const auto code = [&](TCodificationAttributeItem* item) {
            TCodificationCode* found = check.ItemCode(item);
            return found ? found->GetCode() : QStringLiteral("-");
        };
        EXPECT_EQ(code(c.st3), QString::fromUtf8(row.st3));
        EXPECT_EQ(code(c.grade20), QString::fromUtf8(row.grade20));
        // A refused entry leaves no code object behind.
        if (*row.error) {
            EXPECT_EQ(Count("CODIFICATIONCODE"), codes);
        }
    }
}

TEST_F(CodificationCodesTest, CommandsFollowModeAndRight) {
    // The rows spell out the rule: choosing and adding need object mode together with the right,
    // deleting needs the list of codes together with the right, the filter for assigned values
    // depends on object mode alone, and grouping on the list of codes alone.
    const struct {
        bool objectMode, editable;
        bool selectShown, deleteShown, addShown, onlyAssignedShown, groupingShown;
    } rows[] = {
        {true, true, true, false, true, true, false},
        {true, false, false, false, false, true, false},
        {false, true, false, true, false, false, true},
        {false, false, false, false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "object mode " << row.objectMode << ", editing " << row.editable);
        TfrmCodificationObjectAll w(&space);
        w.Setup(row.editable, c.gradeTable, c.grade20, row.objectMode ? c.steel : nullptr);
        EXPECT_EQ(w.actSelect->isVisible(), row.selectShown);
        EXPECT_EQ(w.actSelect->isEnabled(), row.selectShown) << "the focused value has a code";
        EXPECT_EQ(w.actDelete->isVisible(), row.deleteShown);
        EXPECT_EQ(w.actAddItem->isVisible(), row.addShown);
        EXPECT_EQ(w.actAddItem->isEnabled(), row.addShown);
        EXPECT_EQ(w.actOnlyAssigned->isVisible(), row.onlyAssignedShown);
        EXPECT_EQ(w.actGrouping->isVisible(), row.groupingShown);
        if (!row.objectMode && row.editable) {
            // The code column focused: "Удалить код" waits for another column.
            w.tvAllCodes->setCurrentIndex(
                w.tvAllCodes->model()->index(0, TfrmCodificationObjectAll::kAllCodeColumn));
            EXPECT_FALSE(w.actDelete->isEnabled());
            // The row stays the same and only the column changes, so the command depends on the
            // focused column. In the code column the code can be removed by emptying the cell.
            w.tvAllCodes->setCurrentIndex(w.tvAllCodes->model()->index(0, 0));
            EXPECT_TRUE(w.actDelete->isEnabled());
            // The notification reaches a window already set up for editing, and the command
            // disappears without a second Setup.
            w.TrackedFormNotify(1);
            EXPECT_FALSE(w.actDelete->isVisible()) << "code 1 withdraws the right";
        }
    }
}

TEST_F(CodificationCodesTest, GroupingOnEachEntryAndOff) {
    // A second code for the same steel but another value makes the two groupings differ: one group
    // by sub-object, two groups by value.
    testsupport::CodificationContent::Code(*space.GetSystem(), c.gradeTable, c.steel, c.st3,
                                           QStringLiteral("13"));
    TfrmCodificationObjectAll w(&space);
    w.Setup(true, c.gradeTable, nullptr, nullptr);
    GroupingProxyModel& proxy = w.tvAllCodes->proxy();
    // The first trigger only brings up the box, with nothing selected. The rows stay ungrouped
    // until a column is picked in it.
    w.actGrouping->trigger();
    // The window is never shown, so isVisible would be false in either state. isVisibleTo asks
    // whether the box would appear together with its window.
    EXPECT_TRUE(w.cbGrouping->isVisibleTo(&w));
    EXPECT_EQ(w.cbGrouping->currentIndex(), -1);
    EXPECT_EQ(proxy.groupColumn(), -1);
    // The signal is emitted by hand because QComboBox sends activated for a user's choice and not
    // when the index is set from code.
    emit w.cbGrouping->activated(0);
    EXPECT_EQ(proxy.groupColumn(), 0);
    EXPECT_EQ(proxy.groupTexts(), QStringList{"Сталь 20"});
    EXPECT_TRUE(w.tvAllCodes->isColumnHidden(1));
    // Changing the grouping hides the column now grouped on and has to bring the previous one
    // back.
    emit w.cbGrouping->activated(1);
    EXPECT_EQ(proxy.groupColumn(), 1);
    EXPECT_EQ(proxy.groupTexts(), (QStringList{"20", "Ст3"}));
    EXPECT_TRUE(w.tvAllCodes->isColumnHidden(0));
    EXPECT_FALSE(w.tvAllCodes->isColumnHidden(1));
    // The same command switches grouping off. Both columns must return, whichever of them was
    // hidden last.
    w.actGrouping->trigger();
    EXPECT_EQ(proxy.groupColumn(), -1);
    EXPECT_FALSE(w.tvAllCodes->isColumnHidden(0));
    EXPECT_FALSE(w.tvAllCodes->isColumnHidden(1));
    EXPECT_FALSE(w.cbGrouping->isVisibleTo(&w));
}

TEST_F(CodificationCodesTest, CodesOfAnotherSizeArePaintedRed) {
    TfrmCodificationObjectAll w(&space);
    w.Setup(true, c.gradeTable, nullptr, nullptr);
    // The delegate is asked directly for its decision, so the window need not be shown and no
    // pixels are read.
    auto* delegate = qobject_cast<TCodificationCodeDelegate*>(
        w.tvAllCodes->itemDelegateForColumn(TfrmCodificationObjectAll::kAllCodeColumn));
    ASSERT_TRUE(delegate);
    const QModelIndex cell = w.tvAllCodes->model()->index(0, TfrmCodificationObjectAll::kAllCodeColumn);
    EXPECT_FALSE(delegate->Red(cell));
    // The code itself is untouched. It has two characters, which fits size 2 but not size 3, so
    // raising the size is enough to change the delegate's answer.
    c.gradeTable->SetCodeSize(3);
    EXPECT_TRUE(delegate->Red(cell)) << "older codes stay red until re-entered";
}

// The sub-object's "..." button sits on the focused row and opens the sub-object's information, also
// without the editing right; a sub-object the user's categories do not permit keeps it disabled.
TEST_F(CodificationCodesTest, TheSubObjectButtonOpensTheInformationOfTheFocusedRow) {
    auto* other = Make<TMaterial>();
    other->SetName(QStringLiteral("Сталь 45"));
    // Gives the second sub-object a row of its own, so the list has one permitted and one closed
    // sub-object.
    testsupport::CodificationContent::Code(*space.GetSystem(), c.gradeTable, other, c.st3,
                                           QStringLiteral("13"));
    TAdmCategory* closed = nullptr;
    // The lambda holds closed by reference. While it is null the answer is yes to every question,
    // so the objects below can be made freely; once the category exists, viewing that one category
    // is refused and everything else stays allowed.
    TdmAdmin::TRightsSource previous = TdmAdmin::Instance()->SetRightsSource(
        [&closed](int id, int kind) { return !(closed && id == closed->id() && kind == TdmAdmin::akView); });
    // A failed ASSERT leaves the test early, so the rights source and the editor are put back by a
    // destructor. This matters because both registered lambdas refer to local variables of this
    // test.
    struct Restore {
        TdmAdmin::TRightsSource& previous;
        ~Restore() {
            TdmAdmin::Instance()->SetRightsSource(std::move(previous));
            RegisterEditor(TEditorKind::MaterialWizard, {});
        }
    } restore{previous};
    closed = Make<TAdmCategory>();
    closed->SetName(QStringLiteral("Закрытые"));
    closed->GetHavingObject().Add(other);
    Save();
    closed->SetIsNew(false);
    // Confirms the precondition. If the object were still permitted, the last click case would not
    // test a closed sub-object at all.
    ASSERT_FALSE(other->GetCategoriesPermited());
    std::vector<osys::Object*> opened;
    // The handler notes which object it was asked to open and checks that the request is for
    // information only. Returning null means no editor window appears during the clicks.
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        EXPECT_EQ(params.Settings.Mode, dmInform);
        opened.push_back(object);
        return nullptr;
    });

    TfrmCodificationObjectAll w(&space);
    w.Setup(false, c.gradeTable, nullptr, nullptr);
    w.show();
    // The clicks go to positions inside the viewport, so the window has to be exposed and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* button = qobject_cast<TGridEllipsisDelegate*>(w.tvAllCodes->itemDelegateForColumn(0));
    ASSERT_TRUE(button);
    QAbstractItemModel* rows = w.tvAllCodes->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // A row holds a code, not the sub-object, so the match goes from the code through its table
    // entry to the sub-object. Without a match the index is invalid, and the caller checks for
    // that.
    const auto rowOf = [&](osys::Object* sub) {
        for (int r = 0; r < rows->rowCount(); ++r) {
            auto* code = osys::codeCast<TCodificationCode>(
                rows->index(r, 0).data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
            if (code && code->GetInTable() && code->GetInTable()->GetSubObject() == sub)
                return rows->index(r, 0);
        }
        return QModelIndex();
    };
    // The click point is a function of the cell's rectangle, because the rectangle is known only
    // once the row has been found in the shown grid.
    const struct {
        const char* label;
        osys::Object* focused;
        QPoint (*at)(const QRect& cell);
        std::vector<osys::Object*> opened;
    } clicks[] = {
        {"the button",
         c.steel,
         [](const QRect& cell) { return TGridEllipsisDelegate::ButtonRect(cell).center(); },
         {c.steel}},
        {"beside the button", c.steel, [](const QRect& cell) { return cell.topLeft() + QPoint(3, 3); }, {}},
        {"a sub-object not permitted",
         other,
         [](const QRect& cell) { return TGridEllipsisDelegate::ButtonRect(cell).center(); },
         {}},
    };
    for (const auto& click : clicks) {
        opened.clear();
        const QModelIndex cell = rowOf(click.focused);
        ASSERT_TRUE(cell.isValid()) << click.label;
        w.tvAllCodes->setCurrentIndex(cell);
        // The button belongs to the focused row alone and is present for the closed sub-object as
        // well. In that case the click is what shows the difference, since it opens nothing.
        EXPECT_TRUE(button->HasButton(cell)) << click.label;
        EXPECT_FALSE(button->HasButton(rowOf(click.focused == c.steel ? other : c.steel))) << click.label;
        QTest::mouseClick(w.tvAllCodes->viewport(), Qt::LeftButton, {},
                          click.at(w.tvAllCodes->visualRect(cell)));
        EXPECT_EQ(opened, click.opened) << click.label;
    }
}

// ---- typo-size codes ----

TEST_F(CodificationCodesTest, TypoSizeListForEveryFilter) {
    TframeTSVCodes frame(&space, QKeySequence(Qt::Key_Delete));
    frame.SetEditable(true);
    // Quote and percent are text to look for, never part of the condition.
    size3->SetItemValue(QStringLiteral("3'%"));
    frame.SetSortament(c.sortament);
    // The expectations follow from the content: sizes 1 and 2 have instances, size 1 alone has a
    // code, and the third has neither. The filters narrow each other, so "2" together with only
    // assigned leaves nothing. The underscore would match one character in an SQL pattern, but
    // here it finds nothing because no value contains it.
    const struct {
        bool withInstances, onlyAssigned;
        const char* filter;
        QStringList listed;
    } rows[] = {
        {false, false, "", {"1", "2", "3'%"}},
        {true, false, "", {"1", "2"}},
        {false, true, "", {"1"}},
        {true, true, "", {"1"}},
        {false, false, "2", {"2"}},
        {true, false, "2", {"2"}},
        {false, true, "2", {}},
        {true, true, "2", {}},
        {false, false, "'%", {"3'%"}},
        {false, false, "_", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.withInstances << row.onlyAssigned << " \"" << row.filter << '"');
        frame.actAbility->setChecked(row.withInstances);
        frame.actOnlyAssigned->setChecked(row.onlyAssigned);
        frame.actLocator->setChecked(*row.filter != 0);
        if (*row.filter) {
            // Typing adds to what the field holds, so the text of the previous row has to go
            // first. Otherwise "2" followed by "'%" would search for "2'%".
            frame.Locator->Edit()->clear();
            TypeText(frame.Locator->Edit(), QString::fromUtf8(row.filter));
        }
        EXPECT_EQ(Values(frame.Listed()), row.listed);
        EXPECT_EQ(frame.lbCount->text(), QString::number(row.listed.size()));
    }
    // Typed text reaches the condition in upper case, as a variable.
    frame.Locator->Edit()->clear();
    // The locator is still switched on from the last row of the loop, so the field accepts typing
    // without further preparation.
    TypeText(frame.Locator->Edit(), QStringLiteral("ст"));
    EXPECT_EQ(frame.FilterArgument(), "СТ");
    // With both filters on, their conditions are joined by "and". The text condition stands in its
    // own parentheses, so an "or" inside it could not weaken the others, and the result is ordered
    // by itemOrder.
    EXPECT_EQ(TframeTSVCodes::ListExpression(true, true, "c"),
              "sortamentMaterial.sortamentEx.typoSizeValue->asSet->select(((subObjectInTable->notEmpty)and("
              "codificationCode.code <> ''))and(c))->orderby(itemOrder)");
}

TEST_F(CodificationCodesTest, AFirstTypoSizeCodeCompletesTheCodedInstances) {
    // The five marks are two for the grade table's size and three for the size of the typo-size
    // table.
    EXPECT_EQ(instance2Coded->GetCode(), "?????") << "grade and typo-size placeholders, no profile";
    TframeTSVCodes frame(&space, QKeySequence(Qt::Key_Delete));
    frame.SetEditable(true);
    frame.SetSortament(c.sortament);
    frame.show();
    EnterCell(frame.tvCodes, RowOf(frame.Codes(), size2, TframeTSVCodes::kCodeColumn), QStringLiteral("b02"));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
    // This has to be checked first: if entering the text had created no code, the comparison below
    // could succeed with null on both sides.
    ASSERT_TRUE(size2->GetCodificationCode());
    EXPECT_EQ(ChooseObjectCode(instance2Coded, c.typoSizeItem), size2->GetCodificationCode());
    Save();
    // The typo-size part is now filled while the grade part keeps its two marks. The letter stays
    // lower case, so the code is stored as typed although duplicates are judged without regard to
    // case.
    EXPECT_EQ(instance2Coded->GetCode(), "??b02");
    EXPECT_TRUE(Stored("select CODE from CODIFICATIONCODE").contains("b02"));
}

TEST_F(CodificationCodesTest, TypoSizeEntryRules) {
    TframeTSVCodes frame(&space, QKeySequence(Qt::Key_Delete));
    frame.SetEditable(true);
    frame.SetSortament(c.sortament);
    frame.show();
    // None of these entries may change anything, so the same four facts are checked after every
    // row. Emptying the cell while the filter is on is dropped silently, without even the deletion
    // question.
    const struct {
        const char* label;
        TTypoSizeValue* value;
        bool onlyAssigned;
        const char* text;
        const char* error;
    } rows[] = {
        {"wrong length", size2, false, "B2", "Недопустимая размерность кода!"},
        {"duplicate in other case", size2, false, "a01", "Дубликаты кода недопустимы!"},
        {"empty while only assigned are listed", size1, true, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        dialogs.Clear();
        // Switching the filter rebuilds the list, so it is done before the row of the value is
        // looked up.
        frame.actOnlyAssigned->setChecked(row.onlyAssigned);
        EnterCell(frame.tvCodes, RowOf(frame.Codes(), row.value, TframeTSVCodes::kCodeColumn),
                  QString::fromUtf8(row.text));
        EXPECT_EQ(Errors(), *row.error ? QStringList(QString::fromUtf8(row.error)) : QStringList());
        EXPECT_EQ(size1->GetCodificationCode(), size1Code);
        EXPECT_EQ(size1Code->GetCode(), "A01");
        EXPECT_EQ(size2->GetCodificationCode(), nullptr);
    }
    // Emptying goes through the deletion with its question: No keeps the code.
    frame.actOnlyAssigned->setChecked(false);
    dialogs.Clear();
    // The answer is queued beforehand, since the question comes up while the entry is still being
    // processed.
    dialogs.Answer(mrNo);
    EnterCell(frame.tvCodes, RowOf(frame.Codes(), size1, TframeTSVCodes::kCodeColumn), QString());
    // Errors reports the texts of questions too, so this proves that the user was asked exactly
    // once.
    EXPECT_EQ(Errors(), QStringList{"Удалить код?"});
    EXPECT_EQ(size1->GetCodificationCode(), size1Code);
}

TEST_F(CodificationCodesTest, LoweringTheSizeTurnsCodesRedAndShortensPlaceholders) {
    EXPECT_EQ(instance2Coded->GetCode(), "?????");
    TframeTSVCodes frame(&space, QKeySequence(Qt::Key_Delete));
    frame.SetEditable(true);
    frame.SetSortament(c.sortament);
    EXPECT_EQ(frame.seSize->value(), 3);
    auto* delegate = qobject_cast<TCodificationCodeDelegate*>(
        frame.tvCodes->itemDelegateForColumn(TframeTSVCodes::kCodeColumn));
    const QModelIndex cell = RowOf(frame.Codes(), size1, TframeTSVCodes::kCodeColumn);
    EXPECT_FALSE(delegate->Red(cell));
    // One step down changes the size from 3 to 2, and the table gets the new value at once. The
    // three characters of "A01" no longer fit, and the instance's placeholders shrink from 2 + 3
    // to 2 + 2 marks.
    frame.seSize->stepDown();
    EXPECT_EQ(c.typoSizeTable->GetCodeSize(), 2);
    EXPECT_TRUE(delegate->Red(cell));
    EXPECT_EQ(instance2Coded->GetCode(), "????");
    // Without the right the spin writes nothing.
    frame.SetEditable(false);
    EXPECT_FALSE(frame.seSize->isEnabled());
}

TEST_F(CodificationCodesTest, TheWindowFocusesTheObjectsTypoSizeAndFixesTheSortament) {
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmCodificationTSV*>(d);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->windowTitle(), "Кодификация типоразмеров");
            // The window is opened for a sortament instance, and the row focused is that
            // instance's typo-size. The sortament follows from the instance as well, so its picker
            // is disabled.
            EXPECT_EQ(w->Frame->Focused(), size2);
            EXPECT_FALSE(w->Frame->btnSortament->isEnabled());
            EXPECT_TRUE(w->Frame->actDeleteCode->isVisible());
            w->TrackedFormNotify(1);
            EXPECT_FALSE(w->Frame->actDeleteCode->isVisible());
            w->actExit->trigger();
        },
        &shown);
    ShowTypoSizeCodes(instance2Coded, true);
    EXPECT_TRUE(shown);
}

TEST_F(CodificationCodesTest, ThePickerSetsTheSortament) {
    TframeTSVCodes frame(&space, QKeySequence(Qt::Key_Delete));
    frame.SetEditable(true);
    // A non-null marker that is never dereferenced. Finding null in start afterwards proves that
    // the picker was called and was given no starting object.
    osys::Object* start = reinterpret_cast<osys::Object*>(1);
    ClientServices().ShowSelectSortament = [&](TObjectSpace*, osys::Object* s, bool) -> osys::Object* {
        start = s;
        return c.sortament;
    };
    frame.btnSortament->click();
    // The service is shared beyond this test and the lambda refers to local variables, so it must
    // be taken out before they go.
    ClientServices().ShowSelectSortament = nullptr;
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(frame.Sortament(), c.sortament);
    EXPECT_EQ(frame.Listed().size(), 3);
}

} // namespace
