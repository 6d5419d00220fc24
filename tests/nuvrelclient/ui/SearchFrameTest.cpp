/*
 * Exercises the library's search frame against a fixture server and a test main window, from typed
 * masks and condition rows to the conditions built, the requests sent and the results drawn. The
 * fixture clears the stored settings and creates a new window and frame for each test, so tests
 * share no options. Controls are driven through their own clicks, triggers and signals, while
 * message boxes take their answers from a queue that must be filled before the command runs. Modal
 * dialogs are handled by a callback registered beforehand, because the triggering call does not
 * return until the dialog closes. Results are then read from the frame's widgets, the server's
 * recorded calls and the window's recorded calls.
 */
#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/trees/FindConditionDialog.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace nvtlb;
namespace ids = nvserver::dispid;

// Owns the frame under test and borrows the forms from the session. The base fixture supplies the
// session and the server, so its SetUp runs first and its TearDown last.
class SearchFrameTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // The stored options must go before the frame is created, or a choice left by another test
        // could become this one's starting state.
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(TfrFind::SettingsKey);
        // The factory has to be in place before CreateMainForm, because window() casts the created
        // form to TestMainForm without a check.
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        // The refusal and confirmation boxes are expected to carry this title as their caption.
        window()->setWindowTitle("Библиотека");
        frame = TfrFind::CreateFrame(window(), session);
    }
    void TearDown() override {
        // The frame is deleted by hand while its window and session still exist; the base tears
        // the session down afterwards.
        delete frame;
        TGUIForms::SetMainFormFactory({});
        ContentTest::TearDown();
    }
    // The unchecked cast holds just because SetUp installed a factory that makes a TestMainForm.
    TestMainForm* window() { return static_cast<TestMainForm*>(forms->MainForm.get()); }
    QueuedClientUI ui;
    TGUIForms* forms = nullptr;
    TfrFind* frame = nullptr;
};

TEST_F(SearchFrameTest, RefusalsAreWarningBoxesWithTheWindowCaption) {
    struct Case {
        int type;
        const char* mask;
        const char* message;
    };
    // One mask goes into both edit fields, so a single table serves types 1 and 2. Type 3 ignores
    // the masks and is refused because no condition row exists yet. The last two masks hold an
    // apostrophe and a control character, the two kinds of forbidden character tried here.
    const Case cases[] = {
        {1, "", "Маска обозначения не задана."},
        {2, "", "Маска не задана."},
        {3, "", "Не заданы условия поиска."},
        {1, "A'1", "Маска обозначения содержит недопустимые символы."},
        {1, "A\x01", "Маска обозначения содержит недопустимые символы."},
    };
    for (const Case& c : cases) {
        frame->SetFindType(c.type);
        frame->teDesMask->setText(c.mask);
        frame->edCodeMask->setText(c.mask);
        // The answer is queued before the click because the box is opened and answered inside
        // click().
        ui.messageAnswers.push_back(mrOk);
        ui.messages.clear();
        frame->btnFind->click();
        // This has to be an ASSERT: the lines below index the first message.
        ASSERT_EQ(ui.messages.size(), 1) << c.message;
        EXPECT_EQ(ui.messages[0].Message, c.message);
        EXPECT_EQ(ui.messages[0].Caption, "Библиотека");
        EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtWarning);
        // A refusal must leave the frame ready for another attempt: no search running and the find
        // button still enabled.
        EXPECT_FALSE(frame->Searching());
        EXPECT_TRUE(frame->btnFind->isEnabled());
    }
    // Unchecked condition rows count as none.
    frame->SetFindType(3);
    // This gives type 3 a complete condition, d = 8, so that the refusal below can come just from
    // its cleared check box in column 1.
    frame->AddConditionRow(
        "(Болт)d = 8",
        std::make_unique<TFindCondition>(std::make_unique<TSearchAttribute>(0, satName, 101), bcEq, "8"));
    frame->tlASP->topLevelItem(0)->setCheckState(1, Qt::Unchecked);
    ui.messageAnswers.push_back(mrOk);
    ui.messages.clear();
    frame->btnFind->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message, "Не заданы условия поиска.");
}

TEST_F(SearchFrameTest, CodeMaskAndConditionsBySearchType) {
    // The star becomes %, the question mark becomes _, and the whole is wrapped in %, so M*8?
    // turns into %M%8_%. A code mask therefore matches anywhere inside a code.
    EXPECT_EQ(TfrFind::CodeMaskArgument("M*8?"), "%M%8_%");
    frame->SetFindType(2);
    frame->edCodeMask->setText("12*?");
    auto condition = frame->MakeCondition();
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->Argument(), "%12%_%");
    EXPECT_EQ(condition->BoolCondition(), bcMatchMask);
    EXPECT_EQ(condition->SearchAttr()->SearchAttrType(), satCode);

    frame->SetFindType(0);
    frame->teSimpleSearch->setText("болт м8");
    // The codes stand in the order of the word rule list: index 0 asks for all words, 1 for any
    // word and 2 for the text as typed. The argument stays unsplit in all three cases.
    const int rules[] = {bcContainAllStr, bcContainAnyStr, bcContainStr};
    for (int i = 0; i < 3; ++i) {
        frame->cbFindWordsRule->setCurrentIndex(i);
        condition = frame->MakeCondition();
        EXPECT_EQ(condition->BoolCondition(), rules[i]);
        EXPECT_EQ(condition->SearchAttr()->SearchAttrType(), satName);
        EXPECT_EQ(condition->Argument(), "болт м8");
    }
}

TEST_F(SearchFrameTest, StoredOptionsAreReadModuloTheirLists) {
    {
        // The inner block closes the key before localize() reads the values back.
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, TfrFind::SettingsKey);
        ASSERT_TRUE(key.create());
        // Both values lie beyond their lists. With two search areas 3 becomes index 1, and with
        // three word rules 5 becomes index 2.
        key.writeInteger("FindContext", 3);
        key.writeInteger("FindType", 5);
    }
    frame->localize();
    EXPECT_EQ(frame->cbFindWhere->currentText(), "Выделенная папка");
    EXPECT_EQ(frame->cbFindWordsRule->currentText(), "Точное совпадение");

    // Changing the area stores the options again, so FindType now reads as the reduced 2 and no
    // longer as the 5 written above.
    frame->cbFindWhere->setCurrentIndex(0);
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, TfrFind::SettingsKey);
    EXPECT_EQ(key.readInteger("FindContext"), 0);
    EXPECT_EQ(key.readInteger("FindType"), 2);
}

TEST_F(SearchFrameTest, FolderByTab) {
    // Indexed by the window's current tab; the first and the last tab search the same root.
    const char* roots[] = {"rxFMPack", "BASE_DCEF9A662B9D4B6E", "A86A9_90A393C3458B476D",
                           "UserClassificationPack", "rxFMPack"};
    // Area 0 searches from the tab's root, so the folder depends on the tab alone and no selected
    // row is needed.
    frame->cbFindWhere->setCurrentIndex(0);
    for (int tab = 0; tab < 5; ++tab) {
        window()->currentTree = tab;
        EXPECT_EQ(frame->SearchFolder(), roots[tab]) << tab;
    }
}

TEST_F(SearchFrameTest, ProgressMovesAtEveryTenthOfAThousand) {
    int moves = 0;
    // A QProgressBar that has not started yet reports -1, so this start value keeps the untouched
    // bar from counting as a move at the first call.
    int last = -1;
    bool stop = false;
    for (int scanned = 1; scanned <= 1000; ++scanned) {
        // With 1000 items one percent is 10 items: calls 1 to 9 leave the bar alone and call 10
        // moves it. That makes 100 moves over the loop.
        frame->SearchProgress(1000, scanned, stop);
        if (frame->pbSearch->value() != last) {
            last = frame->pbSearch->value();
            ++moves;
            EXPECT_EQ(scanned % 10, 0) << scanned;
        }
    }
    EXPECT_EQ(moves, 100);
    EXPECT_EQ(frame->pbSearch->format(), "1000/1000");
    EXPECT_FALSE(stop);
    // The cancel flag is passed on through the stop argument. The count 5 is no multiple of ten,
    // which shows that cancelling does not wait for the next move of the bar.
    frame->CancelSearch = true;
    frame->SearchProgress(1000, 5, stop);
    EXPECT_TRUE(stop);
}

TEST_F(SearchFrameTest, NoSecondSearchWhileOneRuns) {
    for (int i = 0; i < 3; ++i)
        TContent::AddNode(QString("C%1").arg(i), QString("Болт %1").arg(i), i, 1, "rxFMPack");
    frame->SetFindType(0);
    frame->cbFindWhere->setCurrentIndex(0);
    frame->teSimpleSearch->setText("Болт");
    QStringList seen;
    // A zero timer fires when events are processed, so this body runs inside the StartSearch call
    // below. If the search stopped processing events, the list would stay empty and the comparison
    // would fail.
    QTimer::singleShot(0, frame, [&] {
        seen << QString("searching %1 find enabled %2 cancel visible %3")
                    .arg(frame->Searching())
                    .arg(frame->btnFind->isEnabled())
                    .arg(frame->btnCancelSearch->isVisibleTo(frame));
        frame->StartSearch(); // ignored
    });
    frame->StartSearch();
    EXPECT_EQ(seen, QStringList{"searching 1 find enabled 0 cancel visible 1"});
    EXPECT_FALSE(frame->Searching());
    EXPECT_TRUE(frame->btnFind->isEnabled());
    // Three matching nodes give three results, so the nested call neither added them twice nor
    // cleared them.
    EXPECT_EQ(frame->SR().size(), 3);
}

// The attribute row of the condition dialog's tree under its part type.
QTreeWidgetItem* attributeRow(TfrmAddFindCond* dialog, const QString& type, const QString& attr) {
    // The same attribute name can stand under several part types, so the match is by name at any
    // depth and then narrowed by the parent's caption.
    for (QTreeWidgetItem* row : dialog->tlAttributes->findItems(attr, Qt::MatchExactly | Qt::MatchRecursive))
        if (row->parent() && row->parent()->text(0) == type)
            return row;
    ADD_FAILURE() << "no row " << type.toStdString() << "/" << attr.toStdString();
    return nullptr;
}

TEST_F(SearchFrameTest, AttributeConditionsAreAddedEditedAndDeletedThroughTheDialog) {
    // The Russian locale makes the decimal separator a comma, which the texts "8,5" below depend
    // on.
    LocaleScope locale(QLocale(QLocale::Russian, QLocale::Russia));
    QStandardItemModel catalogue;
    catalogue.appendRow(new QStandardItem("Крепёж"));
    catalogue.appendRow(new QStandardItem("Штифты"));
    window()->tree->setModel(&catalogue);
    frame->SetFindType(3);
    // Results are put in first so that the test can see them cleared when a condition is added.
    frame->FoundByCode("C_BOLT7798", "1,2");
    ASSERT_EQ(frame->SR().size(), 2);
    EXPECT_FALSE(frame->tbEditSC->isEnabled());
    EXPECT_FALSE(frame->tbDelSC->isEnabled());

    // The handler is registered before the trigger because the trigger blocks while the dialog is
    // open.
    whenModal([](QDialog* d) {
        auto* dialog = static_cast<TfrmAddFindCond*>(d);
        EXPECT_EQ(dialog->lbCurentFolder->text(), "Атрибуты изделий в контексте \"Хранилище\":");
        dialog->tlAttributes->setCurrentItem(attributeRow(dialog, "Болты", "Диаметр резьбы"));
        dialog->cbIntConditions->setCurrentIndex(1);
        dialog->seIntVal->setValue(8.5);
        dialog->btnOK->click();
    });
    frame->tbAddSC->trigger();
    // No row was selected beforehand, so the command itself picks the first one.
    EXPECT_EQ(window()->tree->currentIndex().row(), 0) << "the catalogue's first row is selected";
    EXPECT_EQ(forms->AddFindConditionForm, nullptr) << "the dialog is freed";
    // A changed set of conditions makes the earlier results stale: both the list and its counter
    // are reset.
    EXPECT_TRUE(frame->SR().isEmpty());
    EXPECT_EQ(frame->lbTotalFind->text(), "Найдено изделий: 0");
    ASSERT_EQ(frame->tlASP->topLevelItemCount(), 1);
    QTreeWidgetItem* row = frame->tlASP->topLevelItem(0);
    EXPECT_EQ(row->text(0), "(Болты)Диаметр резьбы < 8,5");
    EXPECT_EQ(row->checkState(1), Qt::Checked);
    // The condition is fetched from the row again at each check, so the check stays valid if an
    // edit replaces the condition object. The ASSERT leaves just this lambda, not the test.
    const auto conditionIs = [&](int code, const QString& argument) {
        const TFindCondition* c = frame->ConditionOf(row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->BoolCondition(), code);
        EXPECT_EQ(c->Argument(), argument);
        EXPECT_EQ(c->SearchAttr()->SearchAttrType(), satIndexAttr);
        EXPECT_EQ(c->SearchAttr()->PartType(), 12);
        EXPECT_EQ(c->SearchAttr()->GetAttrType(), 1);
    };
    conditionIs(bcLess, "8,5");

    // Edit and delete act on the current row, so they become enabled once there is one.
    frame->tlASP->setCurrentItem(row);
    EXPECT_TRUE(frame->tbEditSC->isEnabled());
    EXPECT_TRUE(frame->tbDelSC->isEnabled());
    // A double click edits: the dialog shows the condition, OK changes it.
    whenModal([](QDialog* d) {
        auto* dialog = static_cast<TfrmAddFindCond*>(d);
        EXPECT_EQ(dialog->tlAttributes->currentItem(), attributeRow(dialog, "Болты", "Диаметр резьбы"));
        EXPECT_EQ(dialog->cbIntConditions->currentText(), "<");
        EXPECT_EQ(dialog->seIntVal->cleanText(), "8,5");
        dialog->cbIntConditions->setCurrentIndex(2);
        dialog->seIntVal->setValue(10);
        dialog->btnOK->click();
    });
    // The signal is emitted directly, which needs no visible row to click on.
    emit frame->tlASP->itemDoubleClicked(row, 0);
    EXPECT_EQ(row->text(0), "(Болты)Диаметр резьбы > 10");
    conditionIs(bcMore, "10");
    // Cancel changes nothing.
    whenModal([](QDialog* d) {
        auto* dialog = static_cast<TfrmAddFindCond*>(d);
        dialog->seIntVal->setValue(3);
        dialog->btnCancel->click();
    });
    frame->tbEditSC->trigger();
    EXPECT_EQ(row->text(0), "(Болты)Диаметр резьбы > 10");
    conditionIs(bcMore, "10");

    // Delete asks first.
    ui.messageAnswers = {mrNo, mrYes};
    // The first queued answer, No, keeps the row; the second trigger further down takes the Yes
    // and removes it.
    frame->tbDelSC->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message, "Удалить условие?\r\n(Болты)Диаметр резьбы > 10");
    EXPECT_EQ(ui.messages[0].Caption, "Библиотека");
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui.messages[0].Buttons, mb::Yes | mb::No);
    EXPECT_EQ(frame->tlASP->topLevelItemCount(), 1);
    frame->tbDelSC->trigger();
    EXPECT_EQ(frame->tlASP->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->tbEditSC->isEnabled());
    EXPECT_FALSE(frame->tbDelSC->isEnabled());
}

TEST_F(SearchFrameTest, DesignationPartTypesFollowTheSearchedFolder) {
    // The content has to be loaded before a node can be looked up by its identifier below.
    ASSERT_TRUE(TContent::InitContent(session));
    QStandardItemModel catalogue;
    auto* fasteners = new QStandardItem("Крепёж");
    // The row carries its node as a void pointer under this role, and the value must be stored as
    // exactly that type to be read back.
    fasteners->setData(QVariant::fromValue<void*>(TContent::GetNodeByOID("F_FASTENERS")), treerole::Node);
    catalogue.appendRow(fasteners);
    window()->tree->setModel(&catalogue);
    window()->tree->setCurrentIndex(catalogue.index(0, 0));
    // The canned answer names just type 14, so of the two known part types only that one may be
    // offered for the selected folder.
    server.setResult(
        ids::GetIndexClassTypesForFolders,
        R"(<DATAPACKET Version="2.0"><METADATA/><ROWDATA><ROW c0="14"/></ROWDATA></DATAPACKET>)");
    // Joins caption and stored type number as "caption=type", so that one comparison covers both
    // and their order.
    const auto offered = [&] {
        QStringList items;
        for (int i = 0; i < frame->cbDesSearchPartType->count(); ++i)
            items << frame->cbDesSearchPartType->itemText(i) + "=" +
                         frame->cbDesSearchPartType->itemData(i).toString();
        return items;
    };

    // All folders: every part type, when the list drops down.
    frame->cbFindWhere->setCurrentIndex(0);
    server.clearRecords();
    // Opening the list is what fills it; it is hidden again at once because just the items matter.
    frame->cbDesSearchPartType->showPopup();
    frame->cbDesSearchPartType->hidePopup();
    EXPECT_EQ(offered(), (QStringList{"<Любое изделие>=0", "Болты=12", "Штифты=14"}));
    EXPECT_EQ(frame->cbDesSearchPartType->currentIndex(), 0);
    // Searching everywhere needs no question to the server, as no folder narrows the types.
    EXPECT_TRUE(callsOf(ids::GetIndexClassTypesForFolders).isEmpty());

    // Another area resets the list to any part.
    frame->cbFindWhere->setCurrentIndex(1);
    EXPECT_EQ(offered(), QStringList{"<Любое изделие>=0"});

    // The selected folder: the part types used in it and in its part and design-element folders.
    frame->FillDesPartTypes();
    EXPECT_EQ(callsOf(ids::GetIndexClassTypesForFolders), (QList<QVariantList>{{"3, 2, 4, 15, 14"}}));
    EXPECT_EQ(offered(), (QStringList{"<Любое изделие>=0", "Штифты=14"}));
    frame->SetFindType(1);
    frame->teDesMask->setText("*6x10*");
    // Index 1 is now the pin entry, whose stored number is 14. The condition must take that number
    // and not the index.
    frame->cbDesSearchPartType->setCurrentIndex(1);
    const std::unique_ptr<TFindCondition> condition = frame->MakeCondition();
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->SearchAttr()->PartType(), 14);
}

TEST_F(SearchFrameTest, ConditionToolBarTakesTheWindowsPicturesWithGreyDisabledForms) {
    // Colours, greys, actions and captions are matched by index: the window's first picture
    // belongs to adding, the second to editing and the third to deleting.
    const QColor colours[] = {Qt::white, Qt::red, QColor(0, 0, 128)};
    const int greys[] = {223, 138, 117};
    for (const QColor& colour : colours) {
        QPixmap picture(16, 16);
        picture.fill(colour);
        window()->toolbar << QIcon(picture);
    }
    // The pictures are taken over in localize(), so it is called again after the window has
    // received them.
    frame->localize();
    const QAction* actions[] = {frame->tbAddSC, frame->tbEditSC, frame->tbDelSC};
    const char* captions[] = {"Добавить условие", "Редактировать условие", "Удалить условие"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->text(), captions[i]);
        EXPECT_EQ(actions[i]->toolTip(), captions[i]);
        // The pictures are filled with one colour, so a single pixel stands for the whole icon.
        EXPECT_EQ(actions[i]->icon().pixmap(16, QIcon::Normal).toImage().pixel(0, 0), colours[i].rgb());
        EXPECT_EQ(actions[i]->icon().pixmap(16, QIcon::Disabled).toImage().pixel(0, 0),
                  qRgb(greys[i], greys[i], greys[i]))
            << captions[i];
    }
}

TEST_F(SearchFrameTest, ByCodeResultsAreGroupedPerClassWithTheRestrictiveFlagGrey) {
    ASSERT_TRUE(TContent::InitContent(session));
    frame->timerDesignationUpdate->stop(); // ticks are driven by the test
    // The loaded class gets a picture so that its group can show an icon. The class that is not
    // loaded has no node, so its group shows the bare identifier and no icon.
    TContent::GetNodeByOID("C_BOLT7798")->SetSImage(nodeimage::Item);
    // This one answer serves both requests below, so both groups get two rows although the second
    // asked for one part.
    server.setResult(ids::GetPartsByIDs, QString::fromUtf8(R"(<DATAPACKET Version="2.0"><METADATA/><ROWDATA>
<ROW c0="1" c1="PART:C_BOLT7798[10;40]" c2="C_BOLT7798" c3="1001" c4="1"/>
<ROW c0="2" c1="PART:C_BOLT7798[12;50]" c2="C_BOLT7798" c3="1002" c4="0"/>
</ROWDATA></DATAPACKET>)"));
    frame->SetFindType(2);
    frame->FoundByCode("C_BOLT7798", "1,2");
    frame->FoundByCode("C_NOT_LOADED", "7");
    EXPECT_EQ(callsOf(ids::GetPartsByIDs), (QList<QVariantList>{{"1,2"}, {"7"}}));
    QTreeWidget* results = frame->tlFindByCodeResults;
    ASSERT_EQ(results->topLevelItemCount(), 2);
    // The hidden column keeps the part's location, which the double click at the end needs.
    EXPECT_TRUE(results->isColumnHidden(2));
    struct Group {
        const char* text;
        bool icon;
    };
    // The number in brackets counts the requested identifiers: "1,2" gives 2 and "7" gives 1,
    // whatever number of rows came back.
    const Group groups[] = {{"Болт ГОСТ 7798-70 [2]", true}, {"C_NOT_LOADED [1]", false}};
    for (int g = 0; g < 2; ++g) {
        const QTreeWidgetItem* group = results->topLevelItem(g);
        EXPECT_EQ(group->text(0), groups[g].text);
        EXPECT_EQ(group->background(0).color(), QColor(192, 192, 192));
        EXPECT_EQ(!group->icon(0).isNull(), groups[g].icon) << groups[g].text;
        ASSERT_EQ(group->childCount(), 2);
        const QTreeWidgetItem* restricted = group->child(0);
        const QTreeWidgetItem* free = group->child(1);
        EXPECT_EQ(restricted->text(1), "1001");
        EXPECT_EQ(restricted->text(2), "PART:C_BOLT7798[10;40]");
        EXPECT_EQ(restricted->checkState(3), Qt::PartiallyChecked) << "grey: in the restrictive list";
        EXPECT_EQ(free->text(1), "1002");
        EXPECT_EQ(free->checkState(3), Qt::Unchecked);
        EXPECT_TRUE(restricted->text(0).isEmpty() && free->text(0).isEmpty()) << "fetched later";
    }
    // The total counts the rows received, 2 + 2, and not the numbers in the group captions.
    EXPECT_EQ(frame->SR().size(), 4);
    EXPECT_EQ(frame->lbTotalFind->text(), "Найдено изделий: 4");

    // One designation per tick, from the top.
    const auto filled = [&] {
        QStringList texts;
        for (QTreeWidgetItemIterator it(results); *it; ++it)
            if ((*it)->parent())
                texts << ((*it)->text(0).isEmpty() ? "-" : "+");
        return texts.join("");
    };
    frame->DesignationTick();
    EXPECT_EQ(filled(), "+---");
    frame->DesignationTick();
    EXPECT_EQ(filled(), "++--");
    // The cell must hold visible text, since blanks alone would also count as filled above.
    EXPECT_FALSE(results->topLevelItem(0)->child(0)->text(0).trimmed().isEmpty());

    // The second part's location reaches the window from the hidden column, although the click is
    // reported for column 0.
    emit results->itemDoubleClicked(results->topLevelItem(0)->child(1), 0);
    EXPECT_EQ(window()->calls, QStringList{"GoToLocation PART:C_BOLT7798[12;50] 1"});
}

} // namespace
