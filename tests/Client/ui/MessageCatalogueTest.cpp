#include "Client/base/MessageCatalogue.h"
#include "Client/base/Localization.h"

#include <gtest/gtest.h>

namespace {

// Installs an active localizer for one test and puts a fresh default one back afterwards.
class ActiveLocalizer : public ::testing::Test {
protected:
    void SetUp() override { InstallLocalizer(std::make_unique<TDefaultLocalizer>())->SetActive(true); }
    void TearDown() override { InstallLocalizer(std::make_unique<TDefaultLocalizer>()); }
};

// One test, because registering changes the program-wide catalogue: the counts come first.
TEST(MessageCatalogue, CountsAfterStartUpAndLaterRegistrations) {
    EXPECT_EQ(ResStringList().Count(), 416); // "Вид поиска" and the other repeats count once
    const QStringList groups = ResStringGroups();
    EXPECT_EQ(groups.size(), 34);
    EXPECT_EQ(groups.first(), "Common");
    EXPECT_EQ(groups.last(), "API");
    EXPECT_EQ(groups.count("Common"), 1); // the glossary returns to "Common" rather than adding it

    // A repeat keeps its first group, whatever the case of the repeat.
    SetResStringGroup("LaterGroup");
    RegisterResString("КОД");
    RegisterResString("Текст более поздней группы");
    SetResStringGroup("common"); // an existing group in another case is that group
    RegisterResString("Текст общей группы");
    SetResStringGroup({});
    RegisterResString("Текст вне групп");

    EXPECT_EQ(ResStringGroup("Код"), "CommonWizardPages");
    EXPECT_EQ(ResStringGroup("текст более поздней группы"), "LaterGroup");
    EXPECT_EQ(ResStringGroup("Текст общей группы"), "Common");
    EXPECT_EQ(ResStringGroup("Текст вне групп"), "");
    EXPECT_EQ(ResStringList().Count(), 416 + 3);
    EXPECT_EQ(ResStringGroups().size(), 35);
}

TEST(MessageCatalogue, GroupOfRegisteredTexts) {
    const struct {
        QString text, group;
    } rows[] = {
        {"Код", "CommonWizardPages"}, // registered again under "PropDef", "Designations" and "html"
        {"код", "CommonWizardPages"},
        {"Материал", "Designations"},
        {"Да", ""},
        {"Операция выполнена успешно", ""},
        {"Вид поиска", "kxCommon"},
        {"Добавление", "Common"},
        {"Описание свойства", "Common"},
        {"Удалить?", "DialogTools"},
        {"Удаление \"%s\": (%d)", "Common"},
        {"Потеряно соединение с базой данных!\nПриложение будет закрыто.", "qorApplication"},
        {"Условие поиска в режиме SQL LIKE не должно содержать следующие символы:\n'  \"",
         "VodudorudGlossary"},
        {"Ошибка в структуре базы данных.", "API"},
        {"Текст, которого нет в каталоге", ""},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ResStringGroup(r.text), r.group) << r.text.toStdString();
}

TEST(MessageCatalogue, NewObjectCaptions) {
    const struct {
        QStringList classChain;
        QString caption;
    } rows[] = {
        {{"TGOST_Mat", "TGOST_Proxy", "TGOSTBase"}, "Новый документ..."},
        {{"TGOST"}, "Новый документ..."},
        {{"TGostTUGroup"}, "Новая группа документов..."},
        {{"TMaterialGroup"}, "Новая группа материалов..."},
        {{"TCoating"}, "Новое покрытие..."},
        {{"TUserConfig"}, "TUserConfig"},
        {{"TSpecialMaterial", "TMaterial"}, "TSpecialMaterial"}, // other rows match the exact class
        {{}, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NewObjectCaption(r.classChain), r.caption) << r.classChain.join(',').toStdString();
    EXPECT_EQ(NewObjectCaption(QString("TSortamentEx")), "Новый экземпляр сортамента...");
}

TEST(MessageCatalogue, SearchTexts) {
    EXPECT_EQ(SearchKindText(5), "Не больше");
    EXPECT_EQ(SearchConditionText(5), "<=");
    EXPECT_EQ(SearchConditionText(0), "");
    EXPECT_EQ(SearchConditionText(7), "SQLLike");
    EXPECT_EQ(SearchConditionText(11), "Не содержит");
    EXPECT_EQ(SearchKindText(1), "Равно");
    for (int outside : {-1, 12}) {
        EXPECT_EQ(SearchConditionText(outside), "");
        EXPECT_EQ(SearchKindText(outside), "");
    }
    EXPECT_EQ(SearchButtonCaption(btFirst), "Найти первый");
    EXPECT_EQ(SearchButtonCaption(btPrior), "Найти предыдущий");
    EXPECT_EQ(SearchButtonCaption(btNext), "Найти следующий");
    EXPECT_EQ(SearchButtonCaption(btLast), "Найти последний");
    EXPECT_EQ(SearchButtonCaption(TkxButtonType(4)), "");
}

// Which captions pass through the localizer shows only once it translates.
TEST_F(ActiveLocalizer, SearchTextsThatPassTheLocalizer) {
    EXPECT_EQ(SearchConditionText(5), "<=");
    EXPECT_EQ(SearchConditionText(8), "##Полностью совпадает с##");
    EXPECT_EQ(SearchKindText(0), "");
    EXPECT_EQ(SearchKindText(7), "SQLLike");
    EXPECT_EQ(SearchKindText(5), "##Не больше##");
    EXPECT_EQ(SearchButtonCaption(btNext), "##Найти следующий##");
    EXPECT_EQ(NewObjectCaption(QString("TMaterial")), "Новый материал...");
}

} // namespace
