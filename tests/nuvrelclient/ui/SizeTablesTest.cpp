/*
 * Checks the size tables of a part in the places where they are shown: the filter row over its
 * rows, the stored column orders, the restrictive list, the size choice window and the
 * restrictive-list editor. A part node is added and instantiated first; its tables or its list
 * then feed a frame or a form, and the checks compare the widgets with the model behind them. The
 * server's answers are set before the list is loaded, and message answers before the command that
 * asks. Column orders live in global state backed by a file, so tests that write that file first
 * free the state and initialise it again afterwards.
 */
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TextFiles.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/FilteredTableFrame.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MultiUsageAdd.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

namespace ids = nvserver::dispid;
namespace topic = nvserver::topic;
using partsfixture::Fault;

// Separators of the restrictive list's text form: character 2 stands between the fields of a row
// and character 1 ends the row.
const QChar c1(1);
const QChar c2(2);

// A data packet of part information rows: location, code and flag.
QString partsPacket(const QStringList& locations, const QStringList& codes = {}) {
    // The locations go into the XML as they are, so they must not contain characters that need
    // escaping. Missing codes become empty, because value() returns an empty string past the end
    // of the list.
    QString rows;
    for (qsizetype i = 0; i < locations.size(); ++i)
        rows += QStringLiteral("<ROW c0=\"%1\" c1=\"%2\" c2=\"C_SIZES\" c3=\"%3\" c4=\"0\"/>")
                    .arg(i + 1)
                    .arg(locations[i], codes.value(i));
    return QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA/><ROWDATA>") + rows +
           QStringLiteral("</ROWDATA></DATAPACKET>");
}

// n distinct sizes of the class with three tables: its real rows first, then made-up ones.
QStringList sizes(int n) {
    // The first ten are [1;10] to [10;100] with исп. 1. From index 10 on the pair (i % 100 + 1, i
    // / 100 + 1) with исп. 2 keeps the sizes distinct: 10 gives [11;1] and 6000 gives [1;61].
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << (i < 10
                    ? QStringLiteral("SHORTLOC:C_SIZES[%1;%2;исп. 1;Ст1]").arg(i + 1).arg((i + 1) * 10)
                    : QStringLiteral("SHORTLOC:C_SIZES[%1;%2;исп. 2;Ст1]").arg(i % 100 + 1).arg(i / 100 + 1));
    return out;
}

// Sends just the press, straight to the widget, so its handler has run when this returns. The
// tests use it on the filter row, where it resets filters.
void middleClick(QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                      Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The filter column with that caption.
int columnOf(TFilterGrid* grid, const QString& caption) {
    // Columns are searched by logical index, so the result stays the same after a column has been
    // dragged. An unknown caption gives -1.
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (grid->tlFilters->headerItem()->text(c) == caption)
            return c;
    return -1;
}

// Types the text into a filter cell and applies it as the user would (Enter).
void typeFilter(TFilterGrid* grid, int column, const QString& text) {
    // A column's editor is either a combo box or a widget with a line edit inside; both end in a
    // line edit that takes the text. Setting text does not emit returnPressed, so Enter is emitted
    // separately.
    QWidget* editor = grid->Editor(column);
    QLineEdit* edit = qobject_cast<QComboBox*>(editor) ? qobject_cast<QComboBox*>(editor)->lineEdit()
                                                       : editor->findChild<QLineEdit*>();
    edit->setText(text);
    emit edit->returnPressed();
}

QStringList rowTexts(QTreeWidget* tree, int column) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(column);
    return out;
}

// Adds to the content fixture a main form, the global column orders and helpers that make a part
// or serve its list.
class SizeTablesTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        TAttributeSequenceManager::GlobalInit();
    }
    void TearDown() override {
        // Freeing the orders writes their file, so the file is removed afterwards; the other way
        // round the next test would start with this one's orders.
        TAttributeSequenceManager::GlobalFree();
        QFile::remove(GetLogFolder() + TAttributeSequenceManager::FileName());
        // The session's forms are dropped before the factory and the session they depend on; the
        // forms pointer must not be used after this.
        session.GUI.reset();
        TGUIForms::SetMainFormFactory({});
        ContentTest::TearDown();
    }
    TestMainForm* window() { return static_cast<TestMainForm*>(forms->MainForm.get()); }
    // Tests that add several parts pass a different index for each. The result is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    TAbstractPartNode* part(const QString& id, int index = 10) {
        auto* node = dynamic_cast<TAbstractPartNode*>(
            TContent::AddNode(id, id, index, nodetype::PartClass, QStringLiteral("rxFMPack")));
        node->SetMethodCode3D("M3D");
        node->SetMethodCode2D("M2D");
        EXPECT_TRUE(TContent::InstantizeNode(node, session, false));
        return node;
    }
    // The three answers belong to one load: the count, the identifiers and the rows. The count
    // follows the rows, while the identifiers may stay fixed because the canned rows do not depend
    // on them.
    void serveUsage(const QStringList& locations) {
        server.setResult(ids::GetUsedPartsCount, int(locations.size()));
        server.setResult(ids::GetUsedParts, QStringLiteral("1,2,3"));
        server.setResult(ids::GetPartsByIDs, partsPacket(locations));
    }
    QStringList log(const QString& level) {
        TSystemLog::Done();
        return LogSubjects(level);
    }

    QueuedClientUI ui;
    TGUIForms* forms = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// The filter row over its rows list

TEST_F(SizeTablesTest, RowsListFollowsTheFilterRowsOrderAndWidthsAndTheSpacerFollowsTheScrollBar) {
    TAbstractPartNode* node = part("C_SIZES");
    TfrParamTable frame(nullptr, &session);
    frame.Init(node->InstanceHolder()->GetPT("Размеры"), false, {});
    TFilterGrid* grid = frame.Grid();
    ASSERT_EQ(grid->ColumnCount(), 2);
    // moveSection takes visual positions, whereas resizeSection on the next line takes the logical
    // column, so the width goes to "Диаметр" in its new place.
    grid->tlFilters->header()->moveSection(0, 1); // the user drags "Диаметр" behind "Длина"
    grid->tlFilters->header()->resizeSection(0, 123);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(grid->tlRows->header()->visualIndex(c), grid->tlFilters->header()->visualIndex(c));
        EXPECT_EQ(grid->tlRows->header()->sectionSize(c), grid->tlFilters->header()->sectionSize(c));
    }
    // ColumnAt translates a visual position into a column: after the drag, column 1 comes first.
    EXPECT_EQ(grid->ColumnAt(0), 1);
    // The spacer column cannot be dragged in among the columns.
    grid->tlFilters->header()->moveSection(2, 0);
    // Index 2 is the spacer: it follows the two data columns and is not included in ColumnCount.
    EXPECT_EQ(grid->tlFilters->header()->visualIndex(2), 2);

    // At a height of 150 the rows need a scroll bar and the spacer must appear over it; at 900
    // they fit and it must go. Events are processed after each resize so that the layout has
    // settled.
    frame.resize(400, 150); // ten rows need 182 pixels
    frame.show();
    QApplication::processEvents();
    EXPECT_TRUE(grid->SpacerVisible());
    frame.resize(400, 900);
    QApplication::processEvents();
    EXPECT_FALSE(grid->SpacerVisible());
}

// ---------------------------------------------------------------------------------------------------
// Column orders

class ColumnOrdersTest : public SizeTablesTest {
protected:
    QString userFile() const { return GetLogFolder() + TAttributeSequenceManager::FileName(); }
    // Writes a file with a chosen age. The data is flushed before the time is set, because a later
    // write would replace that time with the current one.
    void write(const QString& path, const QByteArray& bytes, const QDateTime& when) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush();
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
    QString templateFile() const {
        return QFileInfo(GetLibraryFileName()).absolutePath() + "/Templates/SwapFile.SWP";
    }
    void TearDown() override {
        // The template folder lies beside the library itself, so one left behind would be picked
        // up by later tests.
        QDir(QFileInfo(templateFile()).absolutePath()).removeRecursively();
        SizeTablesTest::TearDown();
    }
};

TEST_F(ColumnOrdersTest, FileWithoutMarkIsReadAsWindows1251AndWrittenBackWithTheMark) {
    // The orders held in memory are freed before the file is written, since freeing writes them
    // out and would overwrite the prepared file.
    TAttributeSequenceManager::GlobalFree();
    QStringEncoder cp1251("windows-1251");
    // An entry is the class, the table and the columns. %$# separates the parts, $$& ends a column
    // name and a line break ends the entry.
    write(userFile(), cp1251.encode(QStringLiteral("C_A%$#Размеры%$#Длина$$&Диаметр$$&\r\n")),
          QDateTime::currentDateTime());
    TAttributeSequenceManager::GlobalInit();
    EXPECT_TRUE(TAttributeSequenceManager::PTHasCustomAttrSequence("C_A", "Размеры"));
    // Positions count from 1. An unknown class or column gives -1, and so does a name in another
    // letter case.
    EXPECT_EQ(TAttributeSequenceManager::GetColPosIndex("C_A", "Размеры", "Длина"), 1);
    EXPECT_EQ(TAttributeSequenceManager::GetColPosIndex("C_A", "Размеры", "Диаметр"), 2);
    EXPECT_EQ(TAttributeSequenceManager::GetColPosIndex("C_A", "Размеры", "диаметр"), -1);
    EXPECT_EQ(TAttributeSequenceManager::GetColPosIndex("C_B", "Размеры", "Длина"), -1);
    TAttributeSequenceManager::GlobalFree();
    QFile f(userFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The rewritten file starts with the UTF-16 little-endian byte order mark, which tells the
    // next reader that it is no longer in the Windows code page.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(DecodeTextBytes(bytes), "C_A%$#Размеры%$#Длина$$&Диаметр$$&\r\n");
    // TearDown frees the orders once more, so the test leaves them initialised.
    TAttributeSequenceManager::GlobalInit();
}

TEST_F(ColumnOrdersTest, NewerTemplateReplacesTheUsersOrders) {
    TAttributeSequenceManager::GlobalFree();
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        int templateAge; // seconds before now
        const char* kept;
    } cases[] = {{-60, "C_TPL"}, {3600, "C_USER"}};
    for (const auto& c : cases) {
        write(userFile(), "\xFF\xFE" + EncodeUtf16LE("C_USER%$#Т%$#a$$&\r\n"), now.addSecs(-600));
        // The template's time is the user file's time minus templateAge. With -60 it is a minute
        // newer and replaces the user's orders; with 3600 it is an hour older and they stay.
        write(templateFile(), "\xFF\xFE" + EncodeUtf16LE("C_TPL%$#Т%$#a$$&\r\n"),
              now.addSecs(-600 - c.templateAge));
        TAttributeSequenceManager::GlobalInit();
        EXPECT_EQ(TAttributeSequenceManager::Entries(), QStringList{QString(c.kept) + "%$#Т%$#a$$&"})
            << c.kept;
        // Freed inside the loop, so that writing the orders out cannot disturb the files prepared
        // for the next case.
        TAttributeSequenceManager::GlobalFree();
    }
    TAttributeSequenceManager::GlobalInit();
}

// A newer template that cannot be copied (here: its name is a folder, which no read gets bytes from)
// leaves the user's orders as they were, and no file half written beside them.
TEST_F(ColumnOrdersTest, ATemplateThatCannotBeCopiedKeepsTheUsersFile) {
    TAttributeSequenceManager::GlobalFree();
    const QByteArray users = "\xFF\xFE" + EncodeUtf16LE("C_USER%$#Т%$#a$$&\r\n");
    // The logged text tells the two situations apart: the one ending in 2 replaces an existing
    // user file, the one ending in 1 would create the first.
    const struct {
        bool userHasFile;
        const char* logged;
    } cases[] = {{true, "FAILED COPY SWAPFILE2: "}, {false, "FAILED COPY SWAPFILE1: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        QTemporaryDir dir;
        const QString userFile = dir.filePath("swapfile.swp");
        if (c.userHasFile)
            write(userFile, users, QDateTime::currentDateTime().addSecs(-600));
        const QString unreadable = dir.filePath("templates/swapfile.swp");
        ASSERT_TRUE(QDir().mkpath(unreadable)); // newer than the user's file
        TSystemLog::Done();
        // The log is emptied for each case, so the comparison at the end sees just the entry of
        // this call.
        QFile::remove(LibraryLogPath());
        TAttributeSequenceManager::TakeTemplate(unreadable, userFile);
        EXPECT_EQ(QFileInfo::exists(userFile), c.userHasFile);
        if (c.userHasFile) {
            QFile f(userFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), users);
        }
        // Only plain files are listed, so the folder posing as the template does not count, while
        // a leftover partial copy would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  c.userHasFile ? QStringList{"swapfile.swp"} : QStringList{});
        EXPECT_EQ(log("EVENT"), QStringList{c.logged + unreadable});
    }
    TAttributeSequenceManager::GlobalInit();
}

TEST_F(ColumnOrdersTest, StoredOrderMovesBothListsAndTheParameterTree) {
    TAbstractPartNode* node = part("C_SIZES");
    TParamTable* pt = node->InstanceHolder()->GetPT("Размеры");
    {
        TfrParamTable frame(nullptr, &session);
        frame.Init(pt, false, {});
        // Puts "Длина" before "Диаметр", the reverse of the table's own order, so that a default
        // order cannot pass for the stored one.
        frame.Grid()->tlFilters->header()->moveSection(1, 0);
        // The order is taken from the grid's current column positions. This frame is gone before
        // the next one is built, so the second can know the order just from the store.
        TAttributeSequenceManager::ChangeAttrSequence("Размеры", "C_SIZES", *frame.Grid(), *pt);
    }
    EXPECT_EQ(TAttributeSequenceManager::Entries(), QStringList{"C_SIZES%$#Размеры%$#Длина$$&Диаметр$$&"});
    TfrParamTable frame(nullptr, &session);
    frame.Init(pt, false, {}); // applies the stored order
    for (QTreeWidget* list : {frame.Grid()->tlFilters, frame.Grid()->tlRows})
        EXPECT_EQ(list->header()->logicalIndex(0), 1);

    // Stands in for the parameter tree: a row for the table with its attributes below it, in the
    // table's own order.
    QTreeWidget tree;
    tree.setColumnCount(3);
    auto* ort = new QTreeWidgetItem(&tree, {"Размеры", "Размеры"});
    for (const char* name : {"Диаметр", "Длина"})
        (new QTreeWidgetItem(ort, {name}))->setData(0, Qt::UserRole, QString(name));
    TAttributeSequenceManager::SetAttrSequence("C_SIZES", &tree);
    EXPECT_EQ(QStringList({ort->child(0)->text(0), ort->child(1)->text(0)}),
              QStringList({"Длина", "Диаметр"}));
    // The data must move with the caption, so whole rows change places and not just their texts.
    EXPECT_EQ(ort->child(0)->data(0, Qt::UserRole).toString(), "Длина");

    // An order naming a row the tree does not have is dropped.
    delete ort->takeChild(0);
    TAttributeSequenceManager::SetAttrSequence("C_SIZES", &tree);
    EXPECT_FALSE(TAttributeSequenceManager::PTHasCustomAttrSequence("C_SIZES", "Размеры"));
    EXPECT_EQ(log("WARNG").filter("Can't swap").size(), 1); // the entry's second line holds the OID
}

// ---------------------------------------------------------------------------------------------------
// The restrictive list in its frame

class FilteredFrameTest : public SizeTablesTest {
protected:
    // The server's answers have to be set before the first FT() call, which may fetch the list.
    void load(const QStringList& locations) {
        node = part("C_SIZES");
        serveUsage(locations);
        frame = std::make_unique<TfrFilteredTable>(nullptr, &session);
        frame->Init(node, node->FT(), -1);
    }
    TAbstractPartNode* node = nullptr;
    std::unique_ptr<TfrFilteredTable> frame;
};

TEST_F(FilteredFrameTest, WithoutListSaysSo) {
    load({});
    EXPECT_EQ(frame->lbTotal->text(), "Ограничительный перечень не задан.");
    EXPECT_TRUE(frame->Grid()->isHidden());
}

TEST_F(FilteredFrameTest, LongListsLoadBehindTheProgressPanel) {
    // The counts lie on both sides of the limit: 6000 is the longest list loaded directly and 6001
    // the shortest that uses the panel. Once loaded, all of them must look alike, with the panel
    // hidden again.
    const struct {
        int count;
        bool panel;
    } cases[] = {{3, false}, {6000, false}, {6001, true}};
    for (const auto& c : cases) {
        load(sizes(c.count));
        EXPECT_EQ(frame->GetItemsCount(), c.count);
        EXPECT_EQ(frame->lbTotal->text(), QStringLiteral("Всего: %1").arg(c.count));
        EXPECT_TRUE(frame->pnProgress->isHidden());
        // The node's list is dropped so that the next round fetches its own count and does not
        // reuse this one.
        node->FreeFT();
    }
    // The panel while loading: four steps, "ОК" for the list once the parsing reports.
    node->FreeFT();
    serveUsage(sizes(6001));
    // The frame is built here and not through load(), because the signal must be connected before
    // Init starts loading.
    frame = std::make_unique<TfrFilteredTable>(nullptr, &session);
    bool panelShown = false;
    QObject::connect(frame.get(), &TfrFilteredTable::LoadingChanged, [&](bool loading) {
        // The state is taken inside the signal, as Init hides the panel again before it returns.
        // isHidden works although the frame itself is never shown.
        if (loading)
            panelShown = !frame->pnProgress->isHidden() && frame->Grid()->isHidden();
    });
    frame->Init(node, node->FT(), -1);
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(frame->lbGettingListProgress->text(), "ОК");
    for (QLabel* l : {frame->lbParseLocsProgress, frame->lbAddingRowsProgress, frame->lbFillingFtProgress})
        EXPECT_EQ(l->text(), "100.0%");
    for (QLabel* l : {frame->lbGettingList, frame->lbParseLocs, frame->lbAddingRows, frame->lbFillingFT})
        EXPECT_TRUE(l->isEnabled() && !l->font().bold());
    EXPECT_FALSE(frame->Loading());
}

TEST_F(FilteredFrameTest, NonNumberInARealColumnDropsTheSizeWithOneWarning) {
    QStringList list = sizes(2);
    // "abc" stands in the first field, the diameter, which has to be a number.
    list << "SHORTLOC:C_SIZES[abc;1;исп. 1;Ст1]";
    load(list);
    EXPECT_EQ(frame->GetItemsCount(), 2);
    // Filling the view again must not report the bad size a second time; the single warning
    // expected below covers both fills.
    frame->FillView();
    EXPECT_EQ(frame->GetItemsCount(), 2);
    const int d = frame->Grid()->TagOf(columnOf(frame->Grid(), "Диаметр"));
    // The rejected size must not leave its value among the filter choices either.
    EXPECT_EQ(node->FT()->GetPossibleFilters(d), QStringList({"*", "1", "2"}));
    const QStringList warnings = log("WARNG").filter("Invalid data in FTRow: ");
    EXPECT_EQ(
        warnings,
        QStringList{"Invalid data in FTRow: SHORTLOC:C_SIZES[abc;1;исп. 1;Ст1]  LocID: 0  NodeOID: C_SIZES"});
}

TEST_F(FilteredFrameTest, FiltersTakeOnlyKnownValues) {
    load(sizes(3));
    const int column = columnOf(frame->Grid(), "Диаметр");
    // The grid's column and the table's attribute are numbered separately; the tag leads from one
    // to the other.
    const int d = frame->Grid()->TagOf(column);
    // 999 occurs in no row, so the filter must stay at * and all three rows remain.
    typeFilter(frame->Grid(), column, "999");
    EXPECT_EQ(node->FT()->GetFilter(d), "*");
    EXPECT_EQ(frame->GetItemsCount(), 3);
    typeFilter(frame->Grid(), column, "2");
    EXPECT_EQ(node->FT()->GetFilter(d), "2");
    EXPECT_EQ(rowTexts(frame->Grid()->tlRows, column), QStringList{"2"});
    EXPECT_EQ(frame->lbTotal->text(), "Всего: 1");
    middleClick(frame->Grid()->tlFilters->viewport());
    EXPECT_EQ(frame->GetItemsCount(), 3);
}

TEST_F(FilteredFrameTest, SelectionBurstGivesOneNotificationAfterHalfASecond) {
    load(sizes(3));
    QSignalSpy spy(frame.get(), &TfrFilteredTable::SelectionChange);
    QTreeWidget* rows = frame->Grid()->tlRows;
    // Two changes in quick succession have to restart one timer and not queue two notifications.
    rows->setCurrentItem(rows->topLevelItem(1));
    rows->setCurrentItem(rows->topLevelItem(2));
    EXPECT_EQ(frame->SelectionChangeTimer.interval(), 500);
    EXPECT_TRUE(frame->SelectionChangeTimer.isActive());
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(spy.wait(2000));
    // Waits longer than the 500 ms interval, so a second notification would have arrived by now.
    QTest::qWait(600);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(FilteredFrameTest, DesignationsOnePerTickAndPartCodesOfUnknownLocations) {
    load(sizes(3));
    EXPECT_EQ(frame->DesignationUpdateTimer.interval(), 100);
    frame->resize(600, 400);
    frame->show();
    QApplication::processEvents();
    frame->UpdateOneDesignation();
    EXPECT_EQ(rowTexts(frame->Grid()->tlRows, 0), QStringList({"Втулка 1x10", "", ""}));
    frame->UpdateOneDesignation();
    EXPECT_EQ(rowTexts(frame->Grid()->tlRows, 0), QStringList({"Втулка 1x10", "Втулка 2x20", ""}));

    // This size is not in the list. Its code is still kept, in a row marked as deleted, so the
    // code can be looked up while the visible count stays at 3.
    const QString unknown = "SHORTLOC:C_SIZES[9;9;исп. 1;Ст1]";
    frame->UpdatePartCode(unknown, "P-9");
    const TFTRow* row = node->FT()->RowByLocation(unknown);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsDeleted());
    EXPECT_EQ(row->PartCode(), "P-9");
    EXPECT_EQ(frame->GetItemsCount(), 3);
}

// ---------------------------------------------------------------------------------------------------
// One size table in its frame

TEST_F(SizeTablesTest, HiddenColumnSetNamesOnlyColumnsBelow256) {
    // The set holds indexes up to 255. 256 and -1 are given to show that values outside are left
    // out and do not wrap round to another column.
    TIndexSet set{1, 255, 256, -1};
    EXPECT_TRUE(set.Contains(1));
    EXPECT_TRUE(set.Contains(255));
    EXPECT_FALSE(set.Contains(256));
    TfrParamTable frame(nullptr, &session);
    frame.Init(part("C_SIZES")->InstanceHolder()->GetPT("Размеры"), false, set);
    // Both lists have to hide the column, or the filters would no longer stand over their rows.
    EXPECT_TRUE(frame.Grid()->tlFilters->isColumnHidden(1) && frame.Grid()->tlRows->isColumnHidden(1));
    EXPECT_FALSE(frame.Grid()->tlRows->isColumnHidden(0));
}

TEST_F(SizeTablesTest, FreeValuesSurviveAMiddleClickAndOutOfRangeValuesAreRestored) {
    TParamTable* pt = part("C_PIN3128")->InstanceHolder()->GetPT("Размеры");
    TfrParamTable frame(nullptr, &session);
    frame.Init(pt, false, {});
    // Column 1 takes a free value within a range, so its editor is a button cell and not a list of
    // choices.
    ASSERT_EQ(frame.Grid()->EditorOf(1), TFilterGrid::ekButton);
    typeFilter(frame.Grid(), 1, "20");
    EXPECT_EQ(pt->GetFilter(1), "20");
    typeFilter(frame.Grid(), 1, "200"); // out of [10;100]
    // A refused value brings back the last accepted one, 20, in both the model and the cell, and
    // not the empty filter *.
    EXPECT_EQ(pt->GetFilter(1), "20");
    EXPECT_EQ(frame.Grid()->CellText(1), "20");
    typeFilter(frame.Grid(), 0, "8");
    EXPECT_EQ(pt->GetFilter(0), "8");
    middleClick(frame.Grid()->tlFilters->viewport());
    // The middle click resets the list filter of column 0 but leaves the free value, which the
    // part needs in order to have a size.
    EXPECT_EQ(pt->GetFilter(0), "*");
    EXPECT_EQ(pt->GetFilter(1), "20");
}

TEST_F(SizeTablesTest, SelectedRowStaysSelectedAfterAFilterThatKeepsIt) {
    TParamTable* pt = part("C_WASHER11371")->InstanceHolder()->GetPT("Размеры");
    TfrParamTable frame(nullptr, &session);
    frame.Init(pt, false, {});
    QTreeWidget* rows = frame.Grid()->tlRows;
    ASSERT_EQ(rows->topLevelItemCount(), 6);
    rows->setCurrentItem(rows->topLevelItem(4)); // 12 | 1,5
    // The filter leaves three of the six rows and the chosen one moves from index 4 to index 1, so
    // the selection has to follow the row and not its position.
    typeFilter(frame.Grid(), 0, "12");
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->currentItem(), rows->topLevelItem(1));
    // The visible selection and the table's own selected row must not drift apart, since they are
    // kept separately.
    EXPECT_EQ(TfrParamTable::RowOf(rows->currentItem()), pt->SelectedRow());
}

// ---------------------------------------------------------------------------------------------------
// The size choice window

class SizeWindowTest : public SizeTablesTest {
protected:
    // The table is assigned before it is generated and generated before the form is filled from
    // it. open() returns at once, unlike exec(), so the test can act on the window.
    TfrmParamTable* open(TParamTable* pt) {
        forms->CreatePTForm(session);
        TfrmParamTable* form = forms->PTForm;
        form->AssignPT(pt, &session, {});
        pt->GenerateTable();
        form->FillTableFromPT();
        form->open();
        return form;
    }
    // A local table of four rows.
    TParamTable* fourRows() {
        // One column with the four values 1 to 4. The returned table belongs to the node kept in
        // local; the next call replaces that node, so a form using the old table must be freed
        // first.
        local = nodeWithOrts({{"Т", {"1", "4", column("d", "Диаметр", 1), "1", "2", "3", "4"}}});
        return holderOf(*local, nullptr)->GetPTI(0);
    }
    std::unique_ptr<TPartNode> local;
};

TEST_F(SizeWindowTest, ResultsOfTheWindow) {
    // The window opens with a row selected, so the cases without a row clear the selection. A
    // double click passes a null item in both cases: the outcome depends on the selection and not
    // on the item reported.
    const struct {
        const char* name;
        bool selected;
        std::function<void(TfrmParamTable*)> act;
        int result; // 0: stays open
    } cases[] = {
        {"OK without row", false, [](TfrmParamTable* f) { f->btnApply->click(); }, 0},
        {"OK", true, [](TfrmParamTable* f) { f->btnApply->click(); }, 43},
        {"double click without row", false,
         [](TfrmParamTable* f) { emit f->Frame()->Grid()->tlRows->itemDoubleClicked(nullptr, 0); }, 0},
        {"double click", true,
         [](TfrmParamTable* f) { emit f->Frame()->Grid()->tlRows->itemDoubleClicked(nullptr, 0); }, 42},
        {"cancel", false, [](TfrmParamTable* f) { f->btnCancel->click(); }, 2},
        {"Esc in the filter row", true,
         [](TfrmParamTable* f) {
             // The key goes to the editor inside the filter cell, which must not swallow it: the
             // window closes from there as well.
             QTest::keyClick(qobject_cast<QComboBox*>(f->Frame()->Grid()->Editor(0))->lineEdit(),
                             Qt::Key_Escape);
         },
         -1},
    };
    for (const auto& c : cases) {
        TfrmParamTable* form = open(fourRows());
        if (!c.selected)
            form->Frame()->Grid()->tlRows->clearSelection();
        // The spy is attached before the action, because the window finishes within it.
        QSignalSpy finished(form, &QDialog::finished);
        c.act(form);
        if (c.result == 0) {
            EXPECT_EQ(finished.count(), 0) << c.name;
        } else {
            ASSERT_EQ(finished.count(), 1) << c.name;
            EXPECT_EQ(finished.first().first().toInt(), c.result) << c.name;
        }
        forms->FreePTForm();
    }
}

// The session's bits and the document context are read when the form is created, so each case sets
// them first and makes a new form.
TEST_F(SizeWindowTest, MeasureButtonsFollowTheSessionsShowParams) {
    // The lowest bit is length, the third diameter, the fourth angle and the fifth thread: 0b00101
    // shows length and diameter. The separator and the value field appear as soon as one button
    // does. In a 2D document the thread button is shown but disabled.
    const struct {
        quint32 bits;
        QString doc;
        QList<bool> shown; // length, width, diameter, angle, thread, separator, value field
        bool threadEnabled;
    } cases[] = {{0b00101, "3DSolid", {true, false, true, false, false, true, true}, true},
                 {0, "3DSolid", {false, false, false, false, false, false, false}, true},
                 {0b10000, "2D", {false, false, false, false, true, true, true}, false},
                 {0b11000, "3DSolid", {false, false, false, true, true, true, true}, true}};
    for (const auto& c : cases) {
        session.SetGUIShowParams(c.bits);
        session.SetDocContext(c.doc, "3");
        forms->CreatePTForm(session);
        TfrmParamTable* f = forms->PTForm;
        const QList<QAction*> actions = {f->tbMeasureLength,     f->tbMeasureWidth,  f->tbMeasureDiameter,
                                         f->tbMeasureAngle,      f->tbMeasureThread, f->tbMeasureSeparator,
                                         f->edMeasureValueAction};
        QList<bool> shown;
        for (QAction* a : actions)
            shown << a->isVisible();
        EXPECT_EQ(shown, c.shown) << c.bits;
        if (c.shown[4]) // a hidden action reports itself disabled
            EXPECT_EQ(f->tbMeasureThread->isEnabled(), c.threadEnabled) << c.bits;
        forms->FreePTForm();
    }
    session.SetGUIShowParams(0b00100);
    TfrmParamTable* form = open(fourRows());
    QSignalSpy finished(form, &QDialog::finished);
    // Measuring needs the CAD window, so the button hands its command to the main form and closes
    // this window with a result of its own, distinct from OK and cancel.
    form->tbMeasureDiameter->trigger();
    EXPECT_EQ(window()->command, 3);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 17);
}

TEST_F(SizeWindowTest, ListValueThatIsNoChoiceShowsTheTooltipForThreeAndAHalfSeconds) {
    TfrmParamTable* form = open(fourRows());
    // 77 is not among the values 1 to 4, so the filter falls back to * and the user is told why.
    typeFilter(form->Frame()->Grid(), 0, "77");
    EXPECT_EQ(form->GetPT()->GetFilter(0), "*");
    EXPECT_EQ(form->Frame()->Grid()->CellText(0), "*");
    EXPECT_TRUE(form->TipShown());
    EXPECT_TRUE(QToolTip::text().contains("Недопустимое значение"));
    EXPECT_TRUE(QToolTip::text().contains("Не удалось установить введенное значение"));
    // The tip is expected 6 pixels in from the left edge of the filter row and 4 pixels above its
    // lower edge.
    const QPoint filterRow = form->Frame()->Grid()->tlFilters->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(form->TipPosition(),
              QPoint(filterRow.x() + 6, filterRow.y() + form->Frame()->Grid()->tlFilters->height() - 4));
    EXPECT_TRUE(form->HintTimer.isActive());
    EXPECT_EQ(form->HintTimer.interval(), 3500);
    // Fires the timer by name, which hides the tip without waiting out the three and a half
    // seconds.
    QMetaObject::invokeMethod(&form->HintTimer, "timeout");
    EXPECT_FALSE(form->TipShown());
    typeFilter(form->Frame()->Grid(), 0, "3");
    EXPECT_EQ(form->GetPT()->GetFilter(0), "3");
    EXPECT_EQ(form->Frame()->lbTotal->text(), "Всего: 1");
}

TEST_F(SizeWindowTest, DisabledFilterColumnKeepsItsFilterOnAMiddleClick) {
    TAbstractPartNode* node = part("C_WASHER11371");
    TfrmParamTable* form = open(node->InstanceHolder()->GetPT("Размеры"));
    typeFilter(form->Frame()->Grid(), 0, "12");
    typeFilter(form->Frame()->Grid(), 1, "2");
    // The result is false both for the existing column and for one that does not exist; that
    // column 0 is now disabled shows in CellEnabled.
    EXPECT_FALSE(form->DisableCol(0));
    EXPECT_FALSE(form->DisableCol(99));
    EXPECT_FALSE(form->Frame()->Grid()->CellEnabled(0));
    EXPECT_EQ(form->Frame()->Grid()->ChoiceCount(0), 0);
    // The middle click resets column 1, but a filter in a disabled column is fixed for the user
    // and has to survive.
    middleClick(form->Frame()->Grid()->tlFilters->viewport());
    EXPECT_EQ(form->GetPT()->GetFilter(0), "12");
    EXPECT_EQ(form->GetPT()->GetFilter(1), "*");
    EXPECT_EQ(form->Frame()->Grid()->ChoiceCount(0), 0); // refilling leaves a disabled list empty
}

TEST_F(SizeWindowTest, CtrlBSelectsTheMiddleRowAndDisabledRowsAreGrey) {
    TParamTable* pt = fourRows();
    // The row is disabled before the window opens, so the list is filled with it already grey.
    pt->GetRow(2)->SetEnabled(false);
    TfrmParamTable* form = open(pt);
    QTreeWidget* rows = form->Frame()->Grid()->tlRows;
    QTest::keyClick(rows, Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(rows->selectedItems().size(), 1);
    // For four rows the middle is index 1, the lower of the two central ones.
    EXPECT_EQ(rows->selectedItems().first(), rows->topLevelItem(1));
    QTest::keyClick(rows, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rows->selectedItems().size(), 1); // one row at a time in this window
    // A selected row would be painted in the highlight colour, so nothing may be selected when the
    // picture is taken.
    rows->clearSelection();
    form->resize(703, 337);
    QApplication::processEvents();
    const QImage picture = rows->viewport()->grab().toImage();
    const QRect grey = rows->visualItemRect(rows->topLevelItem(2));
    // Measured near the right edge, away from the cell's text, so that the background colour is
    // read.
    EXPECT_EQ(picture.pixelColor(grey.right() - 2, grey.center().y()), QColor(0xE6, 0xE6, 0xE6));
}

TEST_F(SizeWindowTest, FreeValuesDialogChecksRangesAndFetchesBackWhenNoSizeRemains) {
    // 100 is the upper bound and still allowed, with one fetch. 150 is refused before the server
    // is asked. 13 is in range but leaves no size, so a second fetch brings the former table back.
    const struct {
        const char* id;
        double value;
        bool accepted;
        QString message;
        int requests;
    } cases[] = {
        {"C_PIN3128", 100, true, {}, 1},
        {"C_PIN3128", 150, false,
         "Значение атрибута \"Длина [10;100]\" не может быть вне диапазона [10;100].", 0},
        {"C_STUD22032", 13, false, "Нет экземпляров, соответствующих выбранным параметрам.", 2},
    };
    int index = 20;
    for (const auto& c : cases) {
        TParamTable* pt = part(c.id, ++index)->InstanceHolder()->GetPT("Размеры");
        server.clearRecords();
        ui.messages.clear();
        if (!c.message.isEmpty())
            ui.messageAnswers.push_back(mrOk);
        TfrmSetAllFreeValues dialog(nullptr);
        // The values come as "name|value" with a carriage return after each entry; the allowed
        // range is part of the name.
        dialog.SetValues(pt->GetColName(1) + "|" + pt->GetFilter(1) + "\r", pt, &session);
        dialog.Editors().first()->setValue(c.value);
        // Apply is called without running the dialog, so the result stays unaccepted unless Apply
        // accepts it.
        dialog.Apply();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.id << c.value;
        EXPECT_EQ(requestsOf(topic::ReGetPartClass), c.requests) << c.id << c.value;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.isEmpty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages.first().Message, c.message);
            EXPECT_EQ(ui.messages.first().Type, TMsgDlgType::mtError);
        }
        // Even a refused value must leave the table with rows, so the caller still has a size to
        // offer.
        EXPECT_GT(pt->RowCount(), 0) << c.id;
    }
    // A name without a readable range is reported and the dialog stays.
    ui.messageAnswers.push_back(mrOk);
    ui.messages.clear();
    TfrmSetAllFreeValues dialog(nullptr);
    // No table is given: the unreadable range has to be noticed from the name alone, before a
    // table would be needed.
    dialog.SetValues("Длина [10;x]|5\r", nullptr, &session);
    dialog.Apply();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().Message,
              "Не удалось прочитать диапазон значений атрибута \"Длина [10;x]\".");
    EXPECT_EQ(dialog.GetValues(), "Длина [10;x]|5\r");
}

// ---------------------------------------------------------------------------------------------------
// The restrictive-list editor

class EditorTest : public SizeTablesTest {
protected:
    // The list answers are set before Init, which loads the part's list along with its size
    // tables.
    TfrmMultiUsageAdd* open(const QString& id, const QStringList& list) {
        node = part(id);
        serveUsage(list);
        forms->CreateMultiUsageAddForm();
        forms->MultiUsageAddForm->Init(node, &session);
        return forms->MultiUsageAddForm;
    }
    // Selects the first counts[i] rows of table i after clearing the earlier selection. There may
    // be at most as many counts as there are table frames.
    void select(TfrmMultiUsageAdd* f, const QList<int>& counts) {
        for (int i = 0; i < counts.size(); ++i) {
            QTreeWidget* rows = f->PTFrames[i]->Grid()->tlRows;
            rows->clearSelection();
            for (int r = 0; r < counts[i]; ++r)
                rows->topLevelItem(r)->setSelected(true);
        }
    }
    TAbstractPartNode* node = nullptr;
};

TEST_F(EditorTest, CombinationCountsAndTheSizeCheck) {
    TfrmMultiUsageAdd* f = open("C_SIZES", {});
    ASSERT_EQ(f->PTFrames.size(), 3);
    EXPECT_FALSE(f->pn1->isHidden() || f->pn2->isHidden());
    // The tables combine with each other: 10 × 10 × 10 makes 1000 sizes, enough for the question
    // about a slow list. Answering No adds nothing.
    select(f, {10, 10, 10});
    EXPECT_EQ(f->lbPTsInfo->text(), "Выделенные строки образуют сочетаний: 1000.");
    ui.messageAnswers.push_back(mrNo);
    f->btnAdd->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().Message,
              "Количество изделий в ограничительном перечне превышает 1000.\r\nЭто "
              "может замедлить работу Справочника.\r\nПродолжить?");
    EXPECT_EQ(ui.messages.first().HelpContext, 1245);
    EXPECT_EQ(f->FTFrame->BasisFT()->RowCount(), 0);

    // One table without a selected row gives 2 × 0 × 1 = 0 sizes, so nothing is added and no
    // question is asked.
    select(f, {2, 0, 1});
    f->btnAdd->click();
    EXPECT_EQ(f->FTFrame->BasisFT()->RowCount(), 0);
    EXPECT_EQ(ui.messages.size(), 1);

    select(f, {2, 1, 1});
    f->btnAdd->click();
    EXPECT_EQ(f->FTFrame->GetItemsCount(), 2);
    EXPECT_TRUE(f->btnRemoveFromFT->isEnabled());
    select(f, {1, 2, 1}); // one of these two is listed, the other is not
    f->btnMultiRemove->click();
    EXPECT_EQ(f->FTFrame->GetItemsCount(), 1);
    // The one size left uses the second row of the first table. These nine combinations all use
    // its first row, so none of them is listed.
    select(f, {1, 3, 3});
    f->btnMultiRemove->click(); // nothing listed
    EXPECT_EQ(f->FTFrame->GetItemsCount(), 1);

    ui.messages.clear();
    ui.messageAnswers.push_back(mrOk);
    // 100000 is refused outright with a box that offers no choice. 99999 is still allowed after a
    // Yes, and 999 passes without a question, hence two messages in all.
    EXPECT_FALSE(f->SizeCheck(100000));
    EXPECT_EQ(
        ui.messages.first().Message,
        "Количество изделий в ограничительном перечне больше предельно доупустимого 100000.\r\nДальнейшая "
        "работа Справочника невозможна.\r\nДля продолжения работы сократите ограничительный перечень.");
    ui.messageAnswers.push_back(mrYes);
    EXPECT_TRUE(f->SizeCheck(99999));
    EXPECT_TRUE(f->SizeCheck(999));
    EXPECT_EQ(ui.messages.size(), 2);
}

TEST_F(EditorTest, PartWithOnlyItsMainTableShowsNoSidePanels) {
    TfrmMultiUsageAdd* f = open("C_PIN3128", {});
    EXPECT_EQ(f->PTFrames.size(), 1);
    EXPECT_TRUE(f->pn1->isHidden() && f->pn2->isHidden() && f->pnNotMainPT->isHidden());
}

TEST_F(EditorTest, OkSendsExactlyTheDifferences) {
    const QString a = "SHORTLOC:C_SIZES[1;10;исп. 1;Ст1]";
    const QString b = "SHORTLOC:C_SIZES[2;20;исп. 1;Ст1]";
    const QString c = "SHORTLOC:C_SIZES[1;10;исп. 2;Ст1]";
    TfrmMultiUsageAdd* f = open("C_SIZES", {a, b});
    TFilteredTable* own = node->FT();
    // Gives the node's own list a as listed and b as deleted, each with two empty fields after the
    // location. OK later compares the edited list with this one.
    own->AddRows(a + c2 + c2 + c1 + b + c2 + c2 + c1);
    own->RowByLocation(b)->SetDeleted(true);
    // First size row, both versions and one material: this combines to a and c, and a must not be
    // entered twice.
    select(f, {1, 2, 1}); // a (listed already) and c
    f->btnAdd->click();
    f->FTFrame->RemoveMultiLocation({a});
    // The calls made while loading are forgotten, so that just those sent by OK are compared.
    server.clearRecords();
    QSignalSpy finished(f, &QDialog::finished);
    f->btnOK->click();
    // The edited list now holds b and c. a was listed and is gone, so it is sent with 0; b was
    // deleted and is back, and c is new, so both are sent with 1.
    const QList<QVariantList> expected = {{a, 0}, {b, 1}, {c, 1}};
    EXPECT_EQ(callsOf(ids::SetUsed), expected);
    // After a successful send the node's own list is brought into line: the removed size stays as
    // a deleted row and does not vanish.
    EXPECT_TRUE(own->RowByLocation(a)->IsDeleted());
    EXPECT_FALSE(own->RowByLocation(b)->IsDeleted());
    ASSERT_NE(own->RowByLocation(c), nullptr);
    EXPECT_TRUE(f->ProgressBar->isHidden());
    EXPECT_EQ(f->ProgressBar->maximum(), 3);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Accepted);
}

TEST_F(EditorTest, ServerErrorWhileSendingIsShownAndTheWindowStays) {
    const QString a = "SHORTLOC:C_SIZES[1;10;исп. 1;Ст1]";
    TfrmMultiUsageAdd* f = open("C_SIZES", {a});
    // The editor lists a while the node's own list does not, so OK has one change to send, and
    // that call fails.
    server.injectFault(Fault::Fail, ids::SetUsed);
    ui.messageAnswers.push_back(mrOk);
    QSignalSpy finished(f, &QDialog::finished);
    f->btnOK->click();
    EXPECT_EQ(finished.count(), 0);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().Type, TMsgDlgType::mtError);
    EXPECT_TRUE(log("FATAL").last().startsWith("ERROR IN SetInstanceUsage: "));
    EXPECT_EQ(node->FT()->RowByLocation(a), nullptr); // the node keeps what the server has
    // A failed send must undo everything the sending set up: the buttons work again, the progress
    // bar is hidden and the wait cursor is gone.
    EXPECT_TRUE(f->btnOK->isEnabled() && f->btnCancel->isEnabled());
    EXPECT_TRUE(f->ProgressBar->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(EditorTest, CommandsWaitWhileALongListLoadsAndTheGeometryIsKept) {
    node = part("C_SIZES");
    serveUsage(sizes(6001));
    forms->CreateMultiUsageAddForm();
    TfrmMultiUsageAdd* f = forms->MultiUsageAddForm;
    QSignalSpy finished(f, &QDialog::finished);
    // Starts with the value that must not come out, so the test also fails if the probe never
    // meets a loading list.
    bool okWhileLoading = true;
    bool finishedWhileLoading = false;
    QTimer probe;
    // An interval of zero fires whenever events are processed, which lets the probe look in while
    // Init is still loading.
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Init creates the list frame, so at the first ticks there may be none yet.
        if (f->FTFrame && f->FTFrame->Loading()) {
            probe.stop();
            okWhileLoading = f->btnOK->isEnabled();
            // Closing during the load would take the frame away from under the running Init, so
            // the request has to be remembered and carried out afterwards.
            f->reject(); // the user closes the window while the list loads
            finishedWhileLoading = finished.count() > 0;
        }
    });
    probe.start();
    f->Init(node, &session);
    EXPECT_FALSE(okWhileLoading);
    EXPECT_FALSE(finishedWhileLoading);
    EXPECT_EQ(finished.count(), 1); // closed once the loading ended
    // The early close does not cut the loading short: all 6001 sizes arrive.
    EXPECT_EQ(f->FTFrame->GetItemsCount(), 6001);

    f->resize(700, 500);
    // Freeing the form stores its size in the registry, and the next form created takes it from
    // there.
    forms->FreeMultiUsageAddForm();
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    EXPECT_EQ(key.readInteger("OPWIDTH"), 700);
    forms->CreateMultiUsageAddForm();
    EXPECT_EQ(forms->MultiUsageAddForm->size(), QSize(700, 500));
}

} // namespace
