// The program clipboard over a small catalogue: what it holds and counts, the tabs that show it, the
// commands and their state, the paste mode for designation patterns, the listeners it tells, and the
// paste of a clipboard instance onto typo-size rows.
#include "Client/ui/ClipBoard.h"
#include "Client/base/DialogService.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Answers Yes (6) or No (7) to the questions.
constexpr int kYes = 6;
constexpr int kNo = 7;
// A colour definition and the format its values are stored in.
constexpr int kColourType = 5;
constexpr int kColourFormat = 8;

// Each test gets a fresh fixture, so the catalogue objects below are built anew before SetUp runs.
// SetUp then makes the window and gives the two patterns their owners, which the field
// initialisers leave out.
class ClipBoardTest : public ::testing::Test {
protected:
    // Has to stay the first field: the initialisers below build their objects through it, and
    // members are initialised in declaration order. For the same reason the domains stand before
    // the definitions, and the definitions before their values.
    Catalogue c;
    TTestDialogService dialogs;
    // A plain pointer to what ClipBoard() returned. TearDown deletes it, so a test may close the
    // window but must not delete it.
    TfrmClipBoard* clip = nullptr;

    TPropDefGroup* common = domain("Общие");
    TPropDefGroup* sizes = domain("Размеры");
    TPropDef* hardness = definition("Твердость", common);
    TPropDef* width = definition("Ширина", sizes);
    TPropDef* colour = definition("Цвет", common, kColourType);
    TPropValue* hardnessValue = value(hardness, "HB 200");
    TPropValue* widthValue = value(width, "10");
    TPropValue* colourValue = value(colour, "255.0.0", kColourFormat);
    TMaterial* material = c.named<TMaterial>("Сталь 20");
    TSortament* sheet = c.named<TSortament>("Лист");
    // Belongs to the pair of sheet and material. The typo-size test depends on this when it takes
    // the pair back from the instance and pastes within it.
    TSortamentEx* instance = c.instance(Catalogue::pair(sheet, material));
    TDesignationPattern* pattern = c.make<TDesignationPattern>();
    TDesignationPattern* otherPattern = c.make<TDesignationPattern>();

    // A domain with a group of its own: a definition's domain is its group's.
    TPropDefGroup* domain(const char* name) {
        auto* d = c.make<TPropDefDomain>();
        d->SetName(QString::fromUtf8(name));
        auto* group = c.named<TPropDefGroup>(QString::fromUtf8(name));
        group->SetPropDefDomainNative(d);
        return group;
    }
    // The default type 2 here and the default format 4 in value() give plain definitions and
    // values that are not drawn as colours. A colour needs both arguments given, as for colour and
    // colourValue.
    TPropDef* definition(const char* name, TPropDefGroup* group, int type = 2) {
        auto* def = c.named<TPropDef>(QString::fromUtf8(name));
        def->SetPartOf(group);
        def->SetPropType(type);
        return def;
    }
    TPropValue* value(TPropDef* def, const char* text, int format = 4) {
        auto* v = c.make<TPropValue>();
        v->SetPropDef(def);
        v->SetFormatType(format);
        v->SetTextValue(QString::fromUtf8(text));
        return v;
    }

    void SetUp() override {
        // The clipboard is one per program, so one left by an earlier test would bring its objects
        // and tabs along. A failure here skips the test body, and TearDown then deletes a null
        // pointer, which does nothing.
        ASSERT_FALSE(ClipBoardExists());
        clip = ClipBoard();
        clip->Bind(&c.ocl());
        pattern->SetOwner(material);
        otherPattern->SetOwner(sheet);
    }
    void TearDown() override {
        delete clip; // before the catalogue it refers into
        // Deleting the window must also clear what ClipBoardExists() reads, or the check in the
        // next SetUp fails.
        EXPECT_FALSE(ClipBoardExists());
    }
    // Shows the window and lets the views catch up.
    void show() {
        clip->show();
        // Runs the event loop briefly so that pending show and layout events are handled.
        // displayAll() then brings the views up to date with the objects, and only after that are
        // the commands worked out from the focused row.
        QTest::qWait(1);
        osys::displayAll();
        clip->UpdateCommands();
    }
};

// A favourite is judged by the object it refers to: the one of hardness is accepted like hardness
// itself, the one of the material is refused like the material, and one that refers to nothing is
// refused like null.
TEST_F(ClipBoardTest, CanHold) {
    auto* folderRef = c.make<TSelReference>();
    auto* valueRef = c.make<TSelReference>();
    valueRef->SetRefObject(hardness);
    auto* materialRef = c.make<TSelReference>();
    materialRef->SetRefObject(material);
    const struct {
        const char* what;
        osys::Object* object;
        bool held;
    } rows[] = {
        {"none", nullptr, false},
        {"property value", hardnessValue, true},
        {"property definition", hardness, true},
        {"sortament instance", instance, true},
        {"designation pattern", pattern, true},
        {"material", material, false},
        {"favourite of a definition", valueRef, true},
        {"favourite of a material", materialRef, false},
        {"favourite without an object", folderRef, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TfrmClipBoard::CanHold(row.object), row.held);
    }
}

// The rows run in order against one clipboard, so each count includes what the rows before it
// added. Add takes the material although CanHold refuses it: CanHold is a question for the caller,
// not a check inside Add.
TEST_F(ClipBoardTest, AddCountsAndShowsTheTabOfTheClass) {
    EXPECT_EQ(clip->GetCount(), 0);
    for (int t = 0; t < TfrmClipBoard::TabCount; ++t)
        EXPECT_FALSE(clip->IsTabVisible(TfrmClipBoard::TTab(t))) << t;

    const struct {
        const char* what;
        osys::Object* object;
        int tab; // the tab made current; -1 leaves it
        int count;
    } rows[] = {
        {"value", hardnessValue, TfrmClipBoard::tsPropValue, 1},
        {"pattern", pattern, TfrmClipBoard::tsDesignationPattern, 2},
        {"instance", instance, TfrmClipBoard::tsSortamentEx, 3},
        {"definition", hardness, TfrmClipBoard::tsPropDef, 4},
        {"material: held, no tab", material, -1, 5},
        {"the value again: once", hardnessValue, -1, 5},
        {"none", nullptr, -1, 5},
    };
    // Carried from row to row: a row with tab -1 expects the tab of the last row that named one.
    // After the definition the current tab is tsPropDef, and it stays so for the material, the
    // repeated value and null.
    int current = clip->ActiveTab();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clip->Add(row.object);
        if (row.tab >= 0)
            current = row.tab;
        EXPECT_EQ(clip->ActiveTab(), current);
        EXPECT_TRUE(clip->IsTabVisible(TfrmClipBoard::TTab(current)));
        EXPECT_EQ(clip->GetCount(), row.count);
    }
    // The clipboard now holds six objects: two values, the pattern, the instance, the definition
    // and the material. CountOf takes a class name and includes descendants, which is why the root
    // class counts all six.
    clip->Add(widthValue);
    EXPECT_EQ(clip->CountOf("PropValue"), 2);
    EXPECT_EQ(clip->CountOf("PropHavingObject"), 3) << "instance, material and definition, by descent";
    EXPECT_EQ(clip->CountOf("BusinessClassesRoot"), 6);
    osys::ObjectList values;
    clip->GetObjectsOf("PropValue", values);
    // The order matters in this comparison: objects come back in the order they were added, and
    // adding hardnessValue a second time has not moved it.
    EXPECT_EQ(values.items(), (std::vector<osys::Object*>{hardnessValue, widthValue}));

    EXPECT_EQ(clip->Iterate(), 6);
    // Iterate returns how many objects the visitor accepted. The cast's pointer becomes true for a
    // value and false for anything else, so 2 of the 6 are counted.
    EXPECT_EQ(clip->Iterate([](osys::Object* o, bool& accept) { accept = dynamic_cast<TPropValue*>(o); }), 2);
    EXPECT_EQ(clip->Iterate([](osys::Object*, bool&) {}), 6) << "the flag is preset to true";

    // Remove reports whether the object was held, so the second call with the same instance gives
    // false and not an error.
    EXPECT_TRUE(clip->Remove(instance));
    EXPECT_FALSE(clip->Remove(instance));
    EXPECT_FALSE(clip->IsTabVisible(TfrmClipBoard::tsSortamentEx)) << "no instance is held any more";
}

TEST_F(ClipBoardTest, ADeletedObjectLeavesTheListAndTheViews) {
    clip->Add(hardnessValue);
    clip->Add(widthValue);
    clip->Add(instance);
    show();
    auto* grid = clip->Grid(TfrmClipBoard::tsSortamentEx);
    // A tab's index in the tab widget equals its TTab value, which lets the tests pass the
    // enumerator straight to setCurrentIndex.
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsSortamentEx);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // Nobody calls Remove here: the clipboard has to notice the deletion by itself, or it would
    // keep a pointer to an object that is gone.
    instance->deleteObject();
    // The grid's row count is read below, so the views must catch up with the deletion first.
    osys::displayAll();
    EXPECT_EQ(clip->GetCount(), 2);
    EXPECT_EQ(clip->CountOf("SortamentEx"), 0);
    EXPECT_FALSE(clip->IsTabVisible(TfrmClipBoard::tsSortamentEx));
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // This time without displayAll(): the held list must be right as soon as the deletion returns,
    // even though the views may lag behind.
    widthValue->deleteObject();
    osys::ObjectList values;
    clip->GetObjectsOf("PropValue", values);
    EXPECT_EQ(values.items(), (std::vector<osys::Object*>{hardnessValue}));
}

TEST_F(ClipBoardTest, ShowingGroupsByDomainAndClosingUngroups) {
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from values and definitions mixed.
    for (osys::Object* o : {static_cast<osys::Object*>(hardnessValue), static_cast<osys::Object*>(widthValue),
                            static_cast<osys::Object*>(colourValue), static_cast<osys::Object*>(hardness),
                            static_cast<osys::Object*>(width)})
        clip->Add(o);
    // Add made the definitions' tab current with the last object, so the values' tab has to be
    // chosen again before the focus is checked.
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsPropValue);
    show();
    EXPECT_EQ(clip->windowTitle(), "Буфер обмена");
    EXPECT_EQ(clip->GroupTexts(TfrmClipBoard::tsPropValue), (QStringList{"Общие", "Размеры"}))
        << "values ordered by the definition's name: Твердость, Цвет (Общие), Ширина (Размеры)";
    EXPECT_EQ(clip->GroupTexts(TfrmClipBoard::tsPropDef), (QStringList{"Общие", "Размеры"}));
    EXPECT_EQ(clip->FocusedObject(), hardnessValue) << "the first record is focused";
    EXPECT_TRUE(clip->ActionDelete()->isEnabled());
    EXPECT_TRUE(clip->ActionInform()->isEnabled());
    EXPECT_TRUE(clip->ActionDeleteAll()->isEnabled());

    // A group row is no object: delete and information are off, delete all stays.
    auto* grid = clip->Grid(TfrmClipBoard::tsPropValue);
    // With grouping on, the top-level rows are the domains and the objects lie one level below, so
    // index (0, 0) is the row of the first domain.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // The current row was moved directly in the view, so the command state is brought up to date
    // by hand before it is read.
    clip->UpdateCommands();
    EXPECT_EQ(clip->FocusedObject(), nullptr);
    EXPECT_FALSE(clip->ActionDelete()->isEnabled());
    EXPECT_FALSE(clip->ActionInform()->isEnabled());
    EXPECT_TRUE(clip->ActionDeleteAll()->isEnabled());

    // Closing drops the grouping on both tabs, not only on the one that was active. The objects
    // stay held, as only the group texts go.
    clip->close();
    EXPECT_TRUE(clip->GroupTexts(TfrmClipBoard::tsPropValue).isEmpty());
    EXPECT_TRUE(clip->GroupTexts(TfrmClipBoard::tsPropDef).isEmpty());
}

// Walks one clipboard down from four objects to none: one refused delete, one accepted, delete all
// on the values' tab, and the last pattern.
TEST_F(ClipBoardTest, DeleteCommands) {
    clip->Add(hardnessValue);
    clip->Add(colourValue);
    clip->Add(widthValue);
    clip->Add(pattern);
    // The pattern was added last and made its own tab current; the delete commands work on the
    // active tab, so the values' tab is chosen first.
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsPropValue);
    show();
    // Ordered by name: Твердость, Цвет (Общие), Ширина (Размеры).
    ASSERT_TRUE(clip->FocusObject(widthValue));

    // The answer has to be given before the trigger, because the command asks its question and
    // acts on the reply within that call.
    dialogs.Answer(kNo);
    clip->ActionDelete()->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить объект из буфера обмена?"});
    EXPECT_EQ(clip->GetCount(), 4) << "No keeps it";

    dialogs.Answer(kYes);
    clip->ActionDelete()->trigger();
    EXPECT_EQ(clip->GetCount(), 3);
    // widthValue was the last of the three ordered records, so the focus cannot pass to a
    // following one and goes to colourValue, which is now last.
    EXPECT_EQ(clip->FocusedObject(), colourValue) << "the last record again";
    EXPECT_TRUE(clip->isVisible());

    // Forgets the two delete questions asked so far; otherwise the list compared below would hold
    // them as well as the new one.
    dialogs.Clear();
    dialogs.Answer(kYes);
    clip->ActionDeleteAll()->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить все объекты?"});
    EXPECT_EQ(clip->CountOf("PropValue"), 0);
    EXPECT_EQ(clip->CountOf("DesignationPattern"), 1) << "only the active tab's class";
    // With no values left their tab has nothing to show, and the clipboard moves to the tab that
    // still holds an object.
    EXPECT_EQ(clip->ActiveTab(), TfrmClipBoard::tsDesignationPattern);

    // The last object: the window closes as it goes.
    osys::displayAll();
    // The active tab changed during the command, so views and commands are brought up to date
    // before the focus on the pattern is relied on.
    clip->UpdateCommands();
    ASSERT_EQ(clip->FocusedObject(), pattern);
    dialogs.Answer(kYes);
    clip->ActionDelete()->trigger();
    EXPECT_EQ(clip->GetCount(), 0);
    EXPECT_FALSE(clip->isVisible());
}

TEST_F(ClipBoardTest, PasteModeForDesignationPatterns) {
    clip->Add(hardnessValue);
    clip->Add(pattern);
    clip->Add(otherPattern);
    show();
    EXPECT_FALSE(clip->ActionPaste()->isVisible()) << "no callbacks";

    TDesignationPattern* pasted = nullptr;
    // The first callback receives the pattern to paste. The second decides whether the focused
    // pattern may be pasted: its result enables the action and the text it fills in goes to the
    // status bar, also when it refuses.
    clip->SetPasteCallbacks([&](TDesignationPattern* p) { pasted = p; },
                            [&](TDesignationPattern* p, QString& text) {
                                if (p == pattern) {
                                    text = "Шаблон можно вставить";
                                    return true;
                                }
                                // The second callback may be asked about a pattern that is neither
                                // of the two, or about none; the text is then left empty, so there
                                // is no reason to show.
                                text = p == otherPattern ? QString("Шаблон другого вида") : QString();
                                return false;
                            });
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsPropValue);
    EXPECT_FALSE(clip->ActionPaste()->isVisible()) << "only on the patterns' tab";
    EXPECT_FALSE(clip->StatusBar()->isVisible());

    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsDesignationPattern);
    const struct {
        const char* what;
        TDesignationPattern* focused;
        bool enabled;
        const char* status; // null: the status bar is hidden
    } rows[] = {
        {"accepted", pattern, true, "Шаблон можно вставить"},
        {"refused with a reason", otherPattern, false, "Шаблон другого вида"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(clip->FocusObject(row.focused));
        EXPECT_TRUE(clip->ActionPaste()->isVisible());
        EXPECT_EQ(clip->ActionPaste()->isEnabled(), row.enabled);
        // isVisibleTo(clip) asks whether the bar itself is shown within the window, so the answer
        // does not depend on the window being on the screen.
        EXPECT_EQ(clip->StatusBar()->isVisibleTo(clip), row.status != nullptr);
        if (row.status)
            EXPECT_EQ(clip->StatusText(), QString::fromUtf8(row.status));
    }
    ASSERT_TRUE(clip->FocusObject(pattern));
    clip->ActionPaste()->trigger();
    EXPECT_EQ(pasted, pattern);
    EXPECT_FALSE(clip->isVisible()) << "the window closes after the paste";

    // Empty callbacks end the paste mode, and the action disappears at once although the patterns
    // are still held.
    clip->SetPasteCallbacks({}, {});
    EXPECT_FALSE(clip->ActionPaste()->isVisible());
}

TEST_F(ClipBoardTest, InformAndDoubleClickOpenTheFocusedObject) {
    std::vector<osys::Object*> opened;
    // Takes the place of the value editor, so that opening an object only records it and no dialog
    // waits for input.
    RegisterEditor(TEditorKind::PropValueDialog, [&](osys::Object* o, const TNewObjectParams&) {
        opened.push_back(o);
        return o;
    });
    clip->Add(hardnessValue);
    clip->Add(widthValue);
    show();
    ASSERT_TRUE(clip->FocusObject(widthValue));
    clip->ActionInform()->trigger();
    QAbstractItemView* grid = clip->Grid(TfrmClipBoard::tsPropValue);
    // The signal is raised directly instead of by a simulated mouse. The command and the double
    // click must both lead to the editor, hence widthValue twice in the list below.
    emit grid->doubleClicked(grid->currentIndex());
    EXPECT_EQ(opened, (std::vector<osys::Object*>{widthValue, widthValue}));
    // The registered function refers to the local list, so it must not stay registered once this
    // test has returned.
    RegisterEditor(TEditorKind::PropValueDialog, {});
}

// ---- drawn cells ----

// The cell of the object's row in a grid (grouped or not); invalid when it is not shown.
QModelIndex CellOf(QAbstractItemView* grid, osys::Object* object, int column) {
    QAbstractItemModel* model = grid->model();
    // A lambda cannot name itself, so it is handed in as a parameter to recurse. The same search
    // then serves flat grids and grouped ones, where the objects are children of the group rows.
    const auto find = [&](const QModelIndex& parent, auto& self) -> QModelIndex {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, column, parent);
            if (i.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>() == object)
                return i;
            // Children hang on the index of column 0, whichever column was asked for, so the
            // descent uses column 0 and only the returned cell uses the wanted one.
            if (const QModelIndex inner = self(model->index(r, 0, parent), self); inner.isValid())
                return inner;
        }
        return {};
    };
    return find({}, find);
}

QHeaderView* HeaderOf(QAbstractItemView* grid) {
    if (auto* tree = qobject_cast<QTreeView*>(grid))
        return tree->header();
    // A grid that is no tree view is taken to be a table view without a check; a third kind of
    // view would need a branch of its own.
    return static_cast<QTableView*>(grid)->horizontalHeader();
}

// The captions of the columns a person sees.
QStringList VisibleCaptions(QAbstractItemView* grid) {
    QStringList captions;
    // Goes through the logical columns, so the captions come in the model's order even where the
    // header shows the columns rearranged.
    QHeaderView* header = HeaderOf(grid);
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    return captions;
}

int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    // QRect::right() and bottom() name the last pixel inside the rectangle, so both loops include
    // them. A fully matching area therefore gives width times height.
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            n += image.pixel(x, y) == colour;
    return n;
}

TEST_F(ClipBoardTest, ColourValuesAreDrawnAsSwatches) {
    // A text definition whose value reads as a colour, and a second colour.
    TPropValue* code = value(definition("Код", common), "0.0.255");
    TPropValue* blue = value(definition("Окраска", common, kColourType), "0.0.255", kColourFormat);
    for (TPropValue* v : {hardnessValue, colourValue, code, blue})
        clip->Add(v);
    show();
    QAbstractItemView* grid = clip->Grid(TfrmClipBoard::tsPropValue);
    EXPECT_EQ(VisibleCaptions(grid), (QStringList{"Наименование", "Значение", "Ед.изм."}));
    // The swatch checked below covers offsets 3 to 40 from the cell's left edge, so a width of 44
    // plus the text leaves room for both.
    EXPECT_GE(HeaderOf(grid)->sectionSize(1),
              44 + grid->fontMetrics().horizontalAdvance(colourValue->GetFormat()))
        << "the value column holds the swatch and the text after it";
    const QRgb red = QColor(Qt::red).rgba();
    const QRgb blueRgb = QColor(Qt::blue).rgba();
    const struct {
        const char* what;
        TPropValue* value;
        bool focused;
        // 0 can stand for no swatch because an opaque colour has 255 in its alpha part and is
        // never 0.
        QRgb swatch; // 0: none
    } rows[] = {
        {"colour value", colourValue, false, red}, {"focused colour value", colourValue, true, red},
        {"another colour", blue, false, blueRgb},  {"text that reads as a colour", code, false, 0},
        {"text", hardnessValue, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // No later row moves the focus, so the unfocused case of colourValue has to stand before
        // the focused one. The rows after it are about other values and are not disturbed by the
        // focus.
        if (row.focused)
            ASSERT_TRUE(clip->FocusObject(row.value));
        const QModelIndex cell = CellOf(grid, row.value, 1);
        ASSERT_TRUE(cell.isValid());
        const QRect rect = grid->visualRect(cell);
        // Taken anew for each row, after any change of focus, since the focused cell has a
        // different fill.
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect swatch(rect.left() + 3, rect.top() + 3, 38, rect.height() - 7);
        if (row.swatch) {
            // Every pixel of the area must have the colour. For a row 20 pixels high the area is
            // 38 by 13, which makes 494; text or a highlight painted over the swatch would lower
            // the count.
            EXPECT_EQ(CountPixels(shot, swatch, row.swatch), swatch.width() * swatch.height());
            const QColor background =
                grid->palette().color(row.focused ? QPalette::Highlight : QPalette::Base);
            // One pixel from the cell's left edge lies outside the swatch, so the fill around it
            // shows here: highlight when focused, base colour otherwise.
            EXPECT_EQ(shot.pixel(rect.left() + 1, rect.center().y()), background.rgba())
                << "the cell's own fill";
            EXPECT_EQ(cell.data().toString(), row.value->GetFormat());
        } else {
            EXPECT_EQ(CountPixels(shot, swatch, red) + CountPixels(shot, swatch, blueRgb), 0);
        }
    }
}

TEST_F(ClipBoardTest, PatternsShowTheirOwnersPicture) {
    TdmCommonUtils pictures;
    const TImageList* list = pictures.ImageListTreeView;
    // Without this the checks below would prove nothing: with equal pictures a wrong owner would
    // be drawn the same as the right one.
    ASSERT_NE(list->Image(12), list->Image(14)) << "a material's and a sortament's pictures differ";
    clip->Add(pattern);      // owner: the material
    clip->Add(otherPattern); // owner: the sortament
    show();
    QAbstractItemView* grid = clip->Grid(TfrmClipBoard::tsDesignationPattern);
    EXPECT_EQ(VisibleCaptions(grid).size(), 2) << "the picture and the owner; the row serial is hidden";
    // Paints the expected cell by hand, with the fill and the centred picture, and compares it
    // with the grid's own drawing pixel by pixel. The owner's name in the next column is checked
    // along with it.
    const auto expectPicture = [&](TDesignationPattern* p, int picture, const char* owner) {
        SCOPED_TRACE(owner);
        // Needed on each call, because the owner may just have changed and the grid would
        // otherwise still show the previous picture.
        osys::displayAll();
        const QModelIndex cell = CellOf(grid, p, 0);
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(cell.sibling(cell.row(), 1).data().toString(), QString::fromUtf8(owner));
        const QRect rect = grid->visualRect(cell).adjusted(0, 0, -1, -1); // less the grid line
        const bool selected = grid->selectionModel()->isSelected(cell);
        // Both images are brought to the same format, because QImage treats images of different
        // formats as unequal even when they look alike.
        QImage expected(rect.size(), QImage::Format_RGB32);
        expected.fill(grid->palette().color(selected ? QPalette::Highlight : QPalette::Base));
        {
            // The inner block ends the painting before the image is compared, as the painter must
            // be finished with it by then.
            QPainter painter(&expected);
            painter.drawImage(CenterOffsets(expected.rect(), list->Image(picture).size()),
                              list->Image(picture));
        }
        const QImage shot =
            grid->viewport()->grab().toImage().copy(rect).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot, expected);
    };
    expectPicture(pattern, 12, "Сталь 20");
    expectPicture(otherPattern, 14, "Лист");
    // The picture follows the owner.
    pattern->SetOwner(sheet);
    expectPicture(pattern, 14, "Лист");

    // Binding anew keeps the arrangement of the columns.
    clip->Bind(nullptr);
    clip->Bind(&c.ocl());
    clip->Add(pattern);
    EXPECT_EQ(VisibleCaptions(grid).size(), 2);
    // Binding builds on the same grid again, so a width or a hidden column set only the first time
    // would be lost here.
    EXPECT_LE(HeaderOf(grid)->sectionSize(0), 2 * list->Size().width()) << "the picture column stays narrow";
}

// A window that counts the clipboard's notifications.
class TfrmCounting : public TManagedForm, public IClipboardListener {
public:
    int told = 0;
    void ClipboardChanged() override { ++told; }
};

TEST_F(ClipBoardTest, EveryListenerIsToldOncePerChange) {
    // Holds the default locale as it was before the application object was set up, so that the
    // last line can put it back for the tests that follow.
    const QLocale locale;
    RegisterQorApplication();
    ASSERT_NE(dynamic_cast<TqorApplication*>(ApplicationInstance()), nullptr);
    clip->Bind(nullptr); // unbound, as the program starts
    {
        // The windows live in a block of their own so that they are gone before the application
        // instance is freed.
        TfrmCounting first, second;
        // A managed form that is no listener: the clipboard must pass over it without trouble
        // while telling the other two.
        TManagedForm bystander;
        const auto expectTold = [&](int n, const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(first.told, n);
            EXPECT_EQ(second.told, n);
        };
        clip->Bind(&c.ocl());
        expectTold(0, "binding an empty clipboard");
        clip->Add(hardnessValue);
        expectTold(1, "add");
        clip->Add(hardnessValue);
        // Adding an object already held changes nothing, so nobody is told and the count stays at
        // 1.
        expectTold(1, "an object already held");
        clip->Add(instance);
        expectTold(2, "add");
        clip->Remove(hardnessValue);
        expectTold(3, "remove");
        instance->deleteObject();
        expectTold(4, "deletion");
        // Meant for the question of the delete-all command further down; the two adds in between
        // ask nothing.
        dialogs.Answer(kYes);
        clip->Add(pattern);
        clip->Add(otherPattern);
        expectTold(6, "two adds");
        show();
        clip->ActionDeleteAll()->trigger();
        // Both patterns go in one command but the listeners hear of it once, so the count goes
        // from 6 to 7 and not to 8.
        expectTold(7, "delete all");
    }
    FreeApplicationInstance();
    RegisterApplicationClass(nullptr);
    QLocale::setDefault(locale);
}

// The duplicate check through the stand-in the tests give.
struct DuplicateStandIn {
    std::function<TSortamentEx*(TSortamentEx*)> answer;
    int asked = 0;
    DuplicateStandIn() {
        // The installed function holds this object's address, so the object must stay where it was
        // built. The destructor installs an empty function, which keeps later tests from calling
        // into a dead one.
        SetFindDuplicateSortamentEx([this](TSortamentEx* x) {
            ++asked;
            // With no answer set, every instance counts as having no duplicate, yet the question
            // is still counted.
            return answer ? answer(x) : nullptr;
        });
    }
    ~DuplicateStandIn() { SetFindDuplicateSortamentEx({}); }
};

struct EventRecords : TCustomEventJournalWriter {
    QList<TEventRecord> written;
    // open rises with each begin and falls with each end, so 0 afterwards means that no batch was
    // left unfinished.
    int batches = 0, open = 0;
    void WriteEvent(const TEventRecord& r) override { written.append(r); }
    void BeginWriteEvents() override {
        ++batches;
        ++open;
    }
    void EndWriteEvents() override { --open; }
};

TEST_F(ClipBoardTest, PasteTypoSizeValues) {
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    TTypoSizeValue* first = instance->GetTypoSizeValue();
    ASSERT_NE(first, nullptr);
    first->SetItemValue("1x100");
    auto* second = c.make<TTypoSizeValue>();
    second->SetItemValue("2x200");
    second->SetSortament(sheet);
    auto* third = c.make<TTypoSizeValue>();
    third->SetItemValue("3x300");
    third->SetSortament(sheet);
    // Not the material's state but the instance's own option; the pasted copy must carry it over,
    // and it also decides whether the material's ability is raised.
    instance->SetOptions(1);
    widthValue->SetPropHavingObject(instance);
    hardnessValue->SetPropHavingObject(instance);
    // Starts at 0 so that the change to 1 made by the paste can be seen.
    material->SetAbility(0);
    // The pair already has the source instance, so the checks compare with this count and not with
    // fixed numbers.
    const int before = pair->GetSortamentEx().Count();

    DuplicateStandIn duplicates;
    EventRecords events;

    // Another pair's instance creates nothing.
    TSortamentMaterial* otherPair = Catalogue::pair(sheet, c.named<TMaterial>("Сталь 45"));
    TSortamentEx* foreign = c.instance(otherPair);
    EXPECT_EQ(PasteTypoSizeValues(foreign, pair, {second, third}, &events), 0);
    EXPECT_EQ(pair->GetSortamentEx().Count(), before);
    // The mismatch is found before any row is tried: the duplicate check is not even asked.
    EXPECT_EQ(duplicates.asked, 0);

    // The second row would duplicate an existing instance: deleted again and skipped.
    duplicates.answer = [&](TSortamentEx* x) { return x->GetTypoSizeValue() == second ? instance : nullptr; };
    // Two rows are offered and one is made, so the result counts the instances kept. The check is
    // asked for both, and each new instance already has its typo-size when asked, as the answer
    // above reads it.
    EXPECT_EQ(PasteTypoSizeValues(instance, pair, {second, third}, &events), 1);
    EXPECT_EQ(duplicates.asked, 2);
    EXPECT_EQ(pair->GetSortamentEx().Count(), before + 1);
    TSortamentEx* made = nullptr;
    // The order within the pair is not relied on; the new instance is found by its typo-size.
    for (TSortamentEx* x : pair->GetSortamentEx())
        if (x->GetTypoSizeValue() == third)
            made = x;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOptions(), 1);
    EXPECT_EQ(made->GetName(), made->GetDerivedName());
    QStringList texts;
    for (TPropValue* v : made->GetPropValue())
        texts << v->GetTextValue();
    // Sorted because the copies may come in either order. The values are compared by text, since
    // they are objects of their own and not the source's.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"10", "HB 200"})) << "copies of the source's values";
    EXPECT_EQ(instance->GetPropValue().Count(), 2) << "the source keeps its own";
    EXPECT_EQ(material->GetAbility(), 1);
    EXPECT_EQ(events.batches, 2);
    EXPECT_EQ(events.open, 0);
    // Only the kept instance is recorded: neither the row skipped as a duplicate nor the refused
    // foreign paste leaves an event.
    ASSERT_EQ(events.written.size(), 1);
    EXPECT_EQ(events.written[0].Code, 2);
    EXPECT_EQ(events.written[0].Kind, GetRightsElementID(made->classInfo()));
    EXPECT_EQ(events.written[0].Object, made->GetDisplayValue());
    EXPECT_EQ(events.written[0].Details, "Материал \"Сталь 20\"\nСортамент \"Лист\"\nТипоразмер \"3x300\"");

    // A forbidden instance leaves the material's applicability alone.
    duplicates.answer = nullptr;
    // The same paste with option 2 in place of 1. The second row has no duplicate now and is made,
    // but the ability must remain 0, where option 1 raised it to 1.
    instance->SetOptions(2);
    material->SetAbility(0);
    EXPECT_EQ(PasteTypoSizeValues(instance, pair, {second}, &events), 1);
    EXPECT_EQ(material->GetAbility(), 0);
}

} // namespace

namespace {

// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: the clipboard
// window with property values grouped by domain (the colour value as a swatch), and its patterns' tab
// with the owners' pictures.
TEST_F(ClipBoardTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    TdmCommonUtils pictures;
    for (osys::Object* o : {static_cast<osys::Object*>(hardnessValue), static_cast<osys::Object*>(widthValue),
                            static_cast<osys::Object*>(colourValue), static_cast<osys::Object*>(instance),
                            static_cast<osys::Object*>(hardness), static_cast<osys::Object*>(pattern),
                            static_cast<osys::Object*>(otherPattern)})
        clip->Add(o);
    // The patterns were added last and their tab is current, so the values' tab is chosen before
    // the window is shown.
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsPropValue);
    show();
    // A window not yet exposed may be grabbed before its contents are laid out, so the picture
    // waits for it and then a little longer.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(clip));
    QTest::qWait(200);
    // save() gives false when the file cannot be written, so an unusable folder fails the test
    // instead of passing without pictures.
    EXPECT_TRUE(clip->grab().save(dir + "/clipboard.png"));
    clip->Tabs()->setCurrentIndex(TfrmClipBoard::tsDesignationPattern);
    QTest::qWait(100);
    EXPECT_TRUE(clip->grab().save(dir + "/clipboard-patterns.png"));
}

} // namespace
