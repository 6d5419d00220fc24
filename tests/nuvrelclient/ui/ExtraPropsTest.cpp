/*
 * Checks how a list of four-line property records is filled from a template file, read for export
 * and edited through two dialogs. Tests write the list as raw bytes with fileBytes and writeFile,
 * run a TExtraProps function or a dialog, then compare the bytes left on disk, the rows given by
 * shown or the lines in the log. The list sits at the path the program itself uses, so the fixture
 * clears it around each test, while templates live in a temporary directory. Message answers and
 * modal callbacks must be queued before the call that opens the window.
 */
#include "nuvrelclient/ui/ExtraProps.h"
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/ui/ExtraPropsDialogs.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Four-line records as the file holds them, built by hand.
QByteArray fileBytes(const QStringList& lines) {
    // The two bytes are the UTF-16 little-endian byte order mark, and each line ends in CR LF. A
    // record is name, attribute, tick as 1 or 0, and an empty line, so leaving out the last string
    // gives a cut record.
    QByteArray out("\xFF\xFE", 2);
    for (const QString& l : lines)
        out += utf16le(l + "\r\n");
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Moves the modification time back instead of waiting, since files written one after another could
// carry times too close to compare. QFile can set a time only while the file is open.
void setAge(const QString& path, int secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// Gives one string per record, such as "Масса|mass|1", in the order the dialog holds them, so one
// comparison covers names, attributes, ticks and order.
QStringList shown(const TfrmExtraProps& dialog) {
    QStringList out;
    for (const TExtraPropRecord& r : dialog.Records())
        out << QString("%1|%2|%3").arg(r.Name, r.AttrName).arg(r.Checked);
    return out;
}

class ExtraPropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is closed before its file is removed, so that LogSubjects sees just the lines of
        // the current test.
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        list = TExtraProps::GetActualFileName();
        QFile::remove(list);
        QFile::remove(list + ".bad");
        templ = dir.filePath("templates/extraprops.swp");
    }
    void TearDown() override {
        QFile::remove(list);
        QFile::remove(list + ".bad");
        TSystemLog::Done();
    }
    QTemporaryDir dir;
    QString list;
    QString templ;
};

TEST_F(ExtraPropsTest, TemplateIsCopiedWhenTheListIsMissing) {
    const QByteArray bytes = fileBytes({"Масса", "mass", "1", ""});
    writeFile(templ, bytes);
    TExtraProps::CheckExtraPropFile(list, templ);
    EXPECT_EQ(readAll(list), bytes);
    // Without a template nothing happens.
    QFile::remove(list);
    TExtraProps::CheckExtraPropFile(list, dir.filePath("none.swp"));
    EXPECT_FALSE(QFile::exists(list));
    EXPECT_TRUE(LogSubjects().isEmpty());
}

// Records are matched by name without regard to case: "масса" is taken as already present, while
// "Покрытие" is appended although the user's renamed record has the same attribute. Existing
// records keep their ticks, and new ones go to the end with the template's tick.
TEST_F(ExtraPropsTest, NewerTemplateAppendsItsNewRecordsKeepingTheUsersTicksAndNames) {
    // The user unticked "Масса", ticked "Материал" and renamed "Покрытие" to "Покрытие детали".
    writeFile(list, fileBytes({"Масса", "mass", "0", "", "Материал", "material", "1", "", "Покрытие детали",
                               "covering", "1", ""}));
    writeFile(templ, fileBytes({"масса", "mass", "1", "", "Материал", "material", "0", "", "Покрытие",
                                "covering", "0", "", "Код ОКП", "okpcode", "1", ""}));
    setAge(list, 100);
    setAge(templ, 10);
    TExtraProps::CheckExtraPropFile(list, templ);
    EXPECT_EQ(readAll(list),
              fileBytes({"Масса",           "mass",     "0", "", "Материал", "material", "1", "",
                         "Покрытие детали", "covering", "1", "", "Покрытие", "covering", "0", "",
                         "Код ОКП",         "okpcode",  "1", ""}));
    // An older template changes nothing.
    const QByteArray now = readAll(list);
    // Appending has just rewritten the list, so a template aged 1000 seconds is the older file and
    // its new record must be ignored.
    writeFile(templ, fileBytes({"Новое", "new", "1", ""}));
    setAge(templ, 1000);
    TExtraProps::CheckExtraPropFile(list, templ);
    EXPECT_EQ(readAll(list), now);
    EXPECT_TRUE(LogSubjects().isEmpty());
}

// The list is checked before the template. With both missing only the list is named; once a list
// holding nothing but the byte order mark exists, the template is named.
TEST_F(ExtraPropsTest, SyncNamesTheMissingFile) {
    TExtraProps::SyncExtraPropFiles(list, templ);
    writeFile(list, fileBytes({}));
    TExtraProps::SyncExtraPropFiles(list, templ);
    EXPECT_EQ(LogSubjects("FATAL"),
              QStringList({"File \"" + list + "\" not found in TExtraProps.SyncExtraPropFiles",
                           "Etalon file \"" + templ + "\" not found in TExtraProps.SyncExtraPropFiles"}));
}

// Names and attributes are appended in pairs after whatever the caller's list already holds.
// "Обрезанная" is ticked but lacks its fourth line, so it is left out.
TEST_F(ExtraPropsTest, ExportAttrsAreTheTickedCompleteRecordsInFileOrder) {
    writeFile(list, fileBytes({"Масса", "mass", "1", "", "Материал", "material", "0", "", "Код", "okpcode",
                               "1", "", "Обрезанная", "cut", "1"}));
    QStringList attrs{"уже было"};
    TExtraProps::GetExportAttrs(attrs, list);
    EXPECT_EQ(attrs, QStringList({"уже было", "Масса", "mass", "Код", "okpcode"}));
    QFile::remove(list);
    EXPECT_THROW(TExtraProps::GetExportAttrs(attrs, list), EAbort);
}

// The step is four lines, so 0 gives 4. From 4 it would be 8, past the seven lines, so the result
// stops at 7, the line count, and the overrun is logged.
TEST_F(ExtraPropsTest, NextAttrIdxNeverRunsPastTheLastLine) {
    const QStringList lines{"a", "b", "1", "", "c", "d", "0"};
    EXPECT_EQ(TExtraProps::NextAttrIdx(lines, 0), 4);
    EXPECT_EQ(TExtraProps::NextAttrIdx(lines, 4), 7);
    EXPECT_EQ(LogSubjects("FATAL"),
              QStringList{"List index out of bounds (7) in TfrmExtraProps.NextAttrIdx"});
}

TEST_F(ExtraPropsTest, DialogSavesTheListByteExactSortedByName) {
    writeFile(list, fileBytes({"Материал", "material", "0", "", "Масса", "mass", "1", ""}));
    TfrmExtraProps dialog;
    EXPECT_EQ(shown(dialog), QStringList({"Масса|mass|1", "Материал|material|0"}));
    // Row 1 is "Материал" here, because the dialog has sorted the rows by name; in the file it
    // came first. The save then writes the sorted order.
    dialog.List->item(1)->setCheckState(Qt::Checked);
    dialog.OkClick();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(readAll(list), fileBytes({"Масса", "mass", "1", "", "Материал", "material", "1", ""}));
    EXPECT_FALSE(QFile::exists(list + ".bad"));
}

TEST_F(ExtraPropsTest, ListThatDidNotLoadWholeKeepsItsRecordsAndIsKeptAsBad) {
    const QByteArray cut = fileBytes({"Масса", "mass", "1", "", "Обрезанная", "cut", "1"});
    writeFile(list, cut);
    TfrmExtraProps dialog;
    EXPECT_EQ(shown(dialog), QStringList{"Масса|mass|1"});
    EXPECT_EQ(LogSubjects("FATAL"),
              QStringList{"Wrong extra props file structure in TfrmExtraProps.ReadExtraPropFile"});
    // The cut record is not among the dialog's rows, so saving would lose it. The original bytes
    // therefore go to the .bad file, and the list gets just the whole record.
    dialog.OkClick();
    EXPECT_EQ(readAll(list + ".bad"), cut);
    EXPECT_EQ(readAll(list), fileBytes({"Масса", "mass", "1", ""}));
}

TEST_F(ExtraPropsTest, SelectAllFollowsTheTicksAndTicksEverything) {
    writeFile(list, fileBytes({"А", "a", "0", "", "Б", "b", "0", "", "В", "c", "0", ""}));
    TfrmExtraProps dialog;
    EXPECT_EQ(dialog.cbSelectAll->checkState(), Qt::Unchecked);
    EXPECT_TRUE(dialog.cbSelectAll->isEnabled());
    EXPECT_FALSE(dialog.btnEdit->isEnabled());
    for (int i = 0; i < 3; ++i)
        dialog.List->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.cbSelectAll->checkState(), Qt::Checked);
    dialog.List->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.cbSelectAll->checkState(), Qt::PartiallyChecked);
    dialog.cbSelectAll->click(); // grey becomes checked, and so does every item
    EXPECT_EQ(dialog.cbSelectAll->checkState(), Qt::Checked);
    EXPECT_EQ(shown(dialog), QStringList({"А|a|1", "Б|b|1", "В|c|1"}));
    dialog.cbSelectAll->click();
    EXPECT_EQ(shown(dialog), QStringList({"А|a|0", "Б|b|0", "В|c|0"}));

    dialog.List->setCurrentRow(1);
    EXPECT_TRUE(dialog.btnEdit->isEnabled());
    EXPECT_TRUE(dialog.miDelete->isEnabled());
    QueuedClientUI ui;
    // Answers are used in order: the first DeleteClick is refused and leaves "Б" in place, the
    // second removes it, and the selection moves from row 1 to row 0.
    ui.messageAnswers = {mrNo, mrYes};
    dialog.DeleteClick();
    dialog.DeleteClick();
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].Caption, "Удаление передаваемого свойства");
    EXPECT_EQ(ui.messages[0].Message, "Удалить передаваемое свойство \"Б\"?");
    EXPECT_EQ(shown(dialog), QStringList({"А|a|0", "В|c|0"}));
    EXPECT_EQ(dialog.List->currentRow(), 0);
}

TEST_F(ExtraPropsTest, EntryDialogWithoutAPartShowsItsMessageAndAddsNothing) {
    TfrmExtraProps dialog;
    QueuedClientUI ui;
    ui.messageAnswers = {mrOk};
    dialog.AddClick();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Caption, "Добавление передаваемого свойства");
    EXPECT_EQ(ui.messages[0].Message,
              "Для отображения возможных передаваемых свойств необходимо выбрать конкретное изделие.");
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(dialog.List->count(), 0);
}

// The offered text is the innermost bracketed part, so "Код[Код ОКП[okpcode]]" gives "okpcode",
// and the choices are sorted rather than kept in the order they were added.
TEST_F(ExtraPropsTest, EntryDialogOffersThePartsDerivedAttributesAndAddsTheChosenOne) {
    TPartNode part("P1", 1, "F1", "Болт[bolt]");
    auto derived = std::make_unique<TDerivedData>();
    derived->AddAttr("Масса[mass]");
    derived->AddAttr("Код[Код ОКП[okpcode]]");
    derived->AddAttr("Материал[material]");
    part.SetDerivedData(std::move(derived));

    TfrmExtraProp entry;
    ASSERT_EQ(entry.Prepare("", "", &part), mrNone);
    EXPECT_EQ(entry.windowTitle(), "Добавление передаваемого свойства");
    QStringList items;
    for (int i = 0; i < entry.cbAttr->count(); ++i)
        items << entry.cbAttr->itemText(i);
    EXPECT_EQ(items, QStringList({"mass", "material", "okpcode"}));
    EXPECT_FALSE(entry.edName->isEnabled());
    EXPECT_FALSE(entry.btnOk->isEnabled());
    entry.cbAttr->setCurrentIndex(0);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand to make the dialog react.
    emit entry.cbAttr->activated(0);
    EXPECT_EQ(entry.edName->text(), "mass");
    EXPECT_TRUE(entry.btnOk->isEnabled());
    entry.edName->setText(" \t");
    EXPECT_FALSE(entry.btnOk->isEnabled());

    TfrmExtraProp edit;
    ASSERT_EQ(edit.Prepare("Вес", "material", &part), mrNone);
    EXPECT_EQ(edit.windowTitle(), "Изменение передаваемого свойства");
    EXPECT_EQ(edit.AttrName(), "material");
    EXPECT_EQ(edit.PropName(), "Вес");

    TfrmExtraProps dialog;
    dialog.SetPartNode(&part);
    // The callback is set before AddClick because that call does not return until the entry dialog
    // closes. Index 1 is "material" in the sorted choices, and the added record starts unticked.
    whenModal([](QDialog* d) {
        auto* e = static_cast<TfrmExtraProp*>(d);
        e->cbAttr->setCurrentIndex(1);
        emit e->cbAttr->activated(1);
        e->edName->setText("Материал детали");
        e->btnOk->click();
    });
    dialog.AddClick();
    EXPECT_EQ(shown(dialog), QStringList{"Материал детали|material|0"});
    EXPECT_EQ(dialog.List->currentRow(), 0);
}

} // namespace
