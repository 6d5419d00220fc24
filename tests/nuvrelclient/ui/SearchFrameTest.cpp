#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace nvtlb;

class SearchFrameTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(TfrFind::SettingsKey);
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        window()->setWindowTitle("Библиотека");
        frame = TfrFind::CreateFrame(window(), session);
    }
    void TearDown() override {
        delete frame;
        TGUIForms::SetMainFormFactory({});
        ContentTest::TearDown();
    }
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
        ui.messageAnswers.push_back(mrOk);
        ui.messages.clear();
        frame->btnFind->click();
        ASSERT_EQ(ui.messages.size(), 1) << c.message;
        EXPECT_EQ(ui.messages[0].Message, c.message);
        EXPECT_EQ(ui.messages[0].Caption, "Библиотека");
        EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtWarning);
        EXPECT_FALSE(frame->Searching());
        EXPECT_TRUE(frame->btnFind->isEnabled());
    }
    // Unchecked condition rows count as none.
    frame->SetFindType(3);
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
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, TfrFind::SettingsKey);
        ASSERT_TRUE(key.create());
        key.writeInteger("FindContext", 3);
        key.writeInteger("FindType", 5);
    }
    frame->localize();
    EXPECT_EQ(frame->cbFindWhere->currentText(), "Выделенная папка");
    EXPECT_EQ(frame->cbFindWordsRule->currentText(), "Точное совпадение");

    frame->cbFindWhere->setCurrentIndex(0);
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, TfrFind::SettingsKey);
    EXPECT_EQ(key.readInteger("FindContext"), 0);
    EXPECT_EQ(key.readInteger("FindType"), 2);
}

TEST_F(SearchFrameTest, FolderByTab) {
    const char* roots[] = {"rxFMPack", "BASE_DCEF9A662B9D4B6E", "A86A9_90A393C3458B476D",
                           "UserClassificationPack", "rxFMPack"};
    frame->cbFindWhere->setCurrentIndex(0);
    for (int tab = 0; tab < 5; ++tab) {
        window()->currentTree = tab;
        EXPECT_EQ(frame->SearchFolder(), roots[tab]) << tab;
    }
}

TEST_F(SearchFrameTest, ProgressMovesAtEveryTenthOfAThousand) {
    int moves = 0;
    int last = -1;
    bool stop = false;
    for (int scanned = 1; scanned <= 1000; ++scanned) {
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
    EXPECT_EQ(frame->SR().size(), 3);
}

} // namespace
