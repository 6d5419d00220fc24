/*
 * Drives the search condition dialog without a user: a canned attribute table from the fixture
 * server becomes a tree of part types and attributes, the row chosen there decides which value
 * panel shows, and the panel's comparison and value become a formula, a code and an argument. The
 * fixture builds the form manager, a test main form and the dialog in that order, and the tests
 * then work on the dialog's own widgets. Tests that look at rows must fill the tree first, because
 * selecting, editing and reading back all work on its current row. The last test goes the opposite
 * way, from a finished condition back to row, panel and formula.
 */
#include "nuvrelclient/ui/trees/FindConditionDialog.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace nvtlb;
namespace ids = nvserver::dispid;

// Attribute types of every value type: 0 real, 1 logical, 2 text, 3 string list. Of the nuts only a
// length that is no key argument: the type is left out.
const char* const AttrTypesReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<DATAPACKET Version="2.0"><METADATA/><ROWDATA>
<ROW c0="12" c1="Болты" c2="1" c3="Диаметр резьбы" c4="0" c5="1"/>
<ROW c0="12" c1="Болты" c2="2" c3="Длина" c4="0" c5="0"/>
<ROW c0="12" c1="Болты" c2="3" c3="Исполнение" c4="2" c5="1"/>
<ROW c0="12" c1="Болты" c2="4" c3="Класс прочности" c4="3" c5="1"/>
<ROW c0="12" c1="Болты" c2="6" c3="С гайкой" c4="1" c5="1"/>
<ROW c0="14" c1="Штифты" c2="1" c3="Диаметр резьбы" c4="0" c5="1"/>
<ROW c0="14" c1="Штифты" c2="102" c3="Обозначение" c4="2" c5="1"/>
<ROW c0="16" c1="Гайки" c2="2" c3="Длина" c4="0" c5="0"/>
<ROW c0="20" c1="Отверстия" c2="1" c3="Диаметр резьбы" c4="0" c5="1"/>
</ROWDATA></DATAPACKET>)";

// Fixture with one dialog per test. The session's form manager owns the forms, so the pointers
// kept here are borrowed and the order of set-up and tear-down matters.
class FindConditionTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // The attribute table must be in place before a test fills the tree, since the rows
        // expected below are built from it.
        server.setResult(ids::GetIndexAttrTypes, QString::fromUtf8(AttrTypesReply));
        // The factory is static and thus outlives this fixture: it has to be set before
        // CreateMainForm so that the test form is made, and TearDown has to clear it for later
        // tests.
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        // The main form gets an icon before the dialog is created, so that the first test can
        // expect the dialog to have one too.
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        forms->MainForm->Widget()->setWindowIcon(QIcon(icon));
        forms->CreateAddFindConditionForm(session);
        dialog = forms->AddFindConditionForm;
    }
    void TearDown() override {
        // Ends the form manager, and with it the dialog, while the base fixture still stands;
        // forms and dialog dangle from here on. The first test has already reset it by now, and
        // resetting again does nothing.
        session.GUI.reset();
        TGUIForms::SetMainFormFactory({});
        ContentTest::TearDown();
    }
    // The rows as "type: attribute, attribute" in tree order.
    QStringList treeText() const {
        // Flattens both tree levels so that one comparison checks the rows, their grouping and
        // their order; a type without attributes would still show as its name and a colon.
        QStringList rows;
        for (int i = 0; i < dialog->tlAttributes->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* type = dialog->tlAttributes->topLevelItem(i);
            QStringList attrs;
            for (int j = 0; j < type->childCount(); ++j)
                attrs << type->child(j)->text(0);
            rows << type->text(0) + ": " + attrs.join(", ");
        }
        return rows;
    }
    // Finds a row by its texts: the type row when attr is empty, otherwise the attribute below
    // that type. The type is needed because the same attribute text occurs under several types. A
    // miss is recorded as a failure that does not stop the test, and null is returned.
    QTreeWidgetItem* row(const QString& type, const QString& attr = {}) const {
        for (int i = 0; i < dialog->tlAttributes->topLevelItemCount(); ++i) {
            QTreeWidgetItem* t = dialog->tlAttributes->topLevelItem(i);
            if (t->text(0) != type)
                continue;
            if (attr.isEmpty())
                return t;
            for (int j = 0; j < t->childCount(); ++j)
                if (t->child(j)->text(0) == attr)
                    return t->child(j);
        }
        ADD_FAILURE() << "no row " << type.toStdString() << "/" << attr.toStdString();
        return nullptr;
    }
    // Which panel shows: "int", "string", "list" or "none".
    QString panel() const {
        // The name comes from the pointer the dialog reports, and anything but the three panels
        // counts as "none".
        const QWidget* p = dialog->ConditionPanel();
        const QString name = p == dialog->pnIntCondition          ? "int"
                             : p == dialog->pnStringCondition     ? "string"
                             : p == dialog->pnStringListCondition ? "list"
                                                                  : "none";
        // Checks that the widgets agree with the reported panel: it alone may be shown, and for
        // "none" all three must be hidden. isHidden is used because isVisible would be false for
        // each of them as long as the dialog itself is not on screen.
        for (const QWidget* w :
             {dialog->pnIntCondition, dialog->pnStringCondition, dialog->pnStringListCondition})
            EXPECT_EQ(!w->isHidden(), w == p) << name.toStdString();
        return name;
    }

    // Numbers are written with the program's (the locale's) decimal separator.
    LocaleScope locale{QLocale(QLocale::Russian, QLocale::Russia)};
    QueuedClientUI ui;
    TGUIForms* forms = nullptr;
    TfrmAddFindCond* dialog = nullptr;
};

TEST_F(FindConditionTest, TheFormManagerMakesOneDialogWithTheSession) {
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), forms->MainForm->Widget());
    EXPECT_FALSE(dialog->windowIcon().isNull());
    EXPECT_EQ(dialog->windowTitle(), "Условие поиска");
    // A second request must keep the existing dialog and not make another.
    forms->CreateAddFindConditionForm(session);
    EXPECT_EQ(forms->AddFindConditionForm, dialog);
    // QPointer turns null when its object is destroyed, so it can prove the deletion; the
    // fixture's plain dialog pointer dangles after the next call and must not be used.
    QPointer<TfrmAddFindCond> made = dialog;
    forms->FreeAddFindConditionForm();
    EXPECT_EQ(forms->AddFindConditionForm, nullptr);
    EXPECT_TRUE(made.isNull());

    // The form manager's end frees a dialog still open.
    forms->CreateAddFindConditionForm(session);
    made = forms->AddFindConditionForm;
    session.GUI.reset();
    EXPECT_TRUE(made.isNull());
}

TEST_F(FindConditionTest, TreeOfTheCatalogueRootListsEveryPartTypeWithItsKeyAttributes) {
    dialog->FillAttrTree(nodeid::Root);
    EXPECT_EQ(dialog->lbCurentFolder->text(), "Атрибуты изделий в контексте \"Хранилище\":");
    // The types come out sorted by name behind the row for any part, not in the reply's order,
    // where 14 precedes 20. An attribute needs c5 = 1 to be listed, so the bolts lose their
    // length, and type 16, which has nothing else, gets no row.
    EXPECT_EQ(treeText(), (QStringList{"<Любое изделие>: Название изделия",
                                       "Болты: Диаметр резьбы, Исполнение, Класс прочности, С гайкой",
                                       "Отверстия: Диаметр резьбы", "Штифты: Диаметр резьбы, Обозначение"}));
    for (int i = 0; i < dialog->tlAttributes->topLevelItemCount(); ++i)
        EXPECT_EQ(dialog->tlAttributes->topLevelItem(i)->background(0).color(), QColor(192, 192, 192));
    // The root covers the whole attribute table, so the server is not asked which types its
    // folders use.
    EXPECT_TRUE(callsOf(ids::GetIndexClassTypesForFolders).isEmpty());

    // Key attributes 1 to 99 are size attributes, the others compare as names; each row has its own
    // part type.
    struct Case {
        const char* type;
        const char* attr;
        int partType;
        TSearchAttrType kind;
        int attrType;
    };
    // Attribute 1 appears under types 12 and 14, so the number alone does not identify a row.
    // Number 102 lies above 99 and becomes satName; the row for any part has part type 0 and
    // attribute 101, which is not in the server's table.
    const Case cases[] = {
        {"Болты", "Диаметр резьбы", 12, satIndexAttr, 1},
        {"Штифты", "Диаметр резьбы", 14, satIndexAttr, 1},
        {"Штифты", "Обозначение", 14, satName, 102},
        {"<Любое изделие>", "Название изделия", 0, satName, 101},
    };
    for (const Case& c : cases) {
        dialog->tlAttributes->setCurrentItem(row(c.type, c.attr));
        const std::unique_ptr<TSearchAttribute> attr = dialog->SelectedSearchAttribute();
        ASSERT_TRUE(attr) << c.attr;
        EXPECT_EQ(attr->PartType(), c.partType) << c.type << "/" << c.attr;
        EXPECT_EQ(attr->SearchAttrType(), c.kind) << c.type << "/" << c.attr;
        EXPECT_EQ(attr->GetAttrType(), c.attrType) << c.type << "/" << c.attr;
    }
    // A type row is only a heading: with it current there is no search attribute to return.
    dialog->tlAttributes->setCurrentItem(row("Болты"));
    EXPECT_FALSE(dialog->SelectedSearchAttribute());
}

TEST_F(FindConditionTest, TreeOfAFolderListsThePartTypesUsedBelowIt) {
    // The folder's index numbers are gathered from the loaded content, so it is loaded first; the
    // calls made by loading are then cleared, which leaves the one call of FillAttrTree to
    // compare.
    ASSERT_TRUE(TContent::InitContent(session));
    server.clearRecords();
    dialog->FillAttrTree("F_FASTENERS");
    EXPECT_EQ(dialog->lbCurentFolder->text(), "Атрибуты изделий в контексте \"Крепёж\":");
    // The index numbers of the folder and of the loaded folders below it (the server answers 12, 14).
    EXPECT_EQ(callsOf(ids::GetIndexClassTypesForFolders), (QList<QVariantList>{{"3, 2, 4, 15, 14"}}));
    // With the answer 12, 14 the holes, type 20, drop out although the attribute table still has
    // them.
    EXPECT_EQ(treeText(), (QStringList{"<Любое изделие>: Название изделия",
                                       "Болты: Диаметр резьбы, Исполнение, Класс прочности, С гайкой",
                                       "Штифты: Диаметр резьбы, Обозначение"}));

    // A server failure leaves the part type of any part.
    server.injectFault(partsfixture::Fault::Fail, ids::GetIndexClassTypesForFolders);
    dialog->FillAttrTree("F_FASTENERS");
    // The earlier rows must be gone as well: a failed refill may not leave the types of the
    // previous answer standing.
    EXPECT_EQ(treeText(), QStringList{"<Любое изделие>: Название изделия"});
}

TEST_F(FindConditionTest, PanelsByValueTypeAndTheOkRule) {
    dialog->FillAttrTree(nodeid::Root);
    EXPECT_EQ(panel(), "none");
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    // The name field is the line edit that repeats the chosen row in its panel, and is null where
    // no panel shows. The last case, with an empty attribute, selects the type row itself.
    struct Case {
        const char* type;
        const char* attr;
        const char* panel;
        QLineEdit* name;
    };
    const Case cases[] = {
        {"Болты", "Диаметр резьбы", "int", dialog->teIntAttrName},
        {"Болты", "Исполнение", "string", dialog->teStrAttrName},
        {"Болты", "Класс прочности", "list", dialog->teStrListAttrName},
        {"Болты", "С гайкой", "none", nullptr},
        {"Штифты", "Обозначение", "string", dialog->teStrAttrName},
        {"<Любое изделие>", "Название изделия", "string", dialog->teStrAttrName},
        {"Болты", "", "none", nullptr},
    };
    // No value is entered during this loop, so OK has to stay disabled for each row, whichever
    // panel it brings up.
    for (const Case& c : cases) {
        dialog->tlAttributes->setCurrentItem(row(c.type, c.attr));
        EXPECT_EQ(panel(), c.panel) << c.type << "/" << c.attr;
        if (c.name)
            EXPECT_EQ(c.name->text(), QString("(%1) %2").arg(c.type, c.attr));
        // No value chosen yet.
        EXPECT_FALSE(dialog->btnOK->isEnabled()) << c.type << "/" << c.attr;
    }
    // A logical attribute has no value: it can never be chosen.
    dialog->teStrVal->setText("x");
    dialog->seIntVal->setValue(1);
    dialog->tlAttributes->setCurrentItem(row("Болты", "С гайкой"));
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    // An emptied value disables OK again.
    dialog->tlAttributes->setCurrentItem(row("Болты", "Диаметр резьбы"));
    // The 1 entered before the logical row was chosen still counts once a numeric row is current,
    // so OK is enabled without a new entry.
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    // clear() removes the spin box's text, so the rule has to notice an empty field and not just
    // ask for a number.
    dialog->seIntVal->clear();
    EXPECT_FALSE(dialog->btnOK->isEnabled());
}

TEST_F(FindConditionTest, FormulaTextAndComparisonOfEachPanel) {
    dialog->FillAttrTree(nodeid::Root);
    struct Case {
        const char* attr;
        int condition;
        const char* value;
        const char* formula;
        int code;
        const char* argument;
    };
    // The condition is an index into the current panel's own comparison list, so the same index
    // means different codes: 0 is bcEq, bcContainStr or bcContainStr again. The wording differs
    // too: "Совпадает с" stands for bcStrEq on the string panel but for bcContainStr on the list
    // panel.
    const Case cases[] = {
        {"Диаметр резьбы", 0, "8.5", "(Болты)Диаметр резьбы = 8,5", bcEq, "8,5"},
        {"Диаметр резьбы", 1, "-2", "(Болты)Диаметр резьбы < -2", bcLess, "-2"},
        {"Диаметр резьбы", 2, "10", "(Болты)Диаметр резьбы > 10", bcMore, "10"},
        {"Исполнение", 0, "исп. 2", "(Болты)Исполнение Содержит исп. 2", bcContainStr, "исп. 2"},
        {"Исполнение", 1, "исп. 2", "(Болты)Исполнение Не содержит исп. 2", bcNotContainStr, "исп. 2"},
        {"Исполнение", 2, "исп. 2", "(Болты)Исполнение Совпадает с исп. 2", bcStrEq, "исп. 2"},
        {"Класс прочности", 0, "8.8", "(Болты)Класс прочности Совпадает с 8.8", bcContainStr, "8.8"},
        {"Класс прочности", 1, "8.8", "(Болты)Класс прочности Не совпадает с 8.8", bcNotContainStr, "8.8"},
    };
    for (const Case& c : cases) {
        dialog->tlAttributes->setCurrentItem(row("Болты", c.attr));
        if (dialog->ConditionPanel() == dialog->pnIntCondition) {
            dialog->cbIntConditions->setCurrentIndex(c.condition);
            dialog->seIntVal->setValue(QString(c.value).toDouble());
        } else if (dialog->ConditionPanel() == dialog->pnStringCondition) {
            dialog->cbStrConditions->setCurrentIndex(c.condition);
            dialog->teStrVal->setText(c.value);
        } else {
            dialog->cbStringListConditions->setCurrentIndex(c.condition);
            dialog->cbStringListVal->setCurrentText(c.value);
        }
        EXPECT_EQ(dialog->FormulaText(), c.formula);
        EXPECT_EQ(dialog->GetVisibleBoolCondition(), c.code) << c.formula;
        EXPECT_EQ(dialog->GetVisibleArgument(), c.argument) << c.formula;
        EXPECT_TRUE(dialog->btnOK->isEnabled()) << c.formula;
    }
}

TEST_F(FindConditionTest, EditingReselectsTheConditionsRowComparisonAndValue) {
    dialog->FillAttrTree(nodeid::Root);
    struct Case {
        int partType;
        TSearchAttrType kind;
        int attrType;
        int code;
        const char* argument;
        const char* row;
        const char* panel;
        const char* formula;
    };
    // Numeric arguments are given with a point and with a comma, and both must be understood:
    // "10.5" shows as 10,5 and "1,5" stays as it is. Code bcNotContainStr must read "Не содержит"
    // for attribute 3 but "Не совпадает с" for attribute 4, so the panel has to be settled before
    // the comparison is.
    const Case cases[] = {
        {12, satIndexAttr, 1, bcMore, "10.5", "Болты/Диаметр резьбы", "int", "(Болты)Диаметр резьбы > 10,5"},
        {14, satIndexAttr, 1, bcEq, "6", "Штифты/Диаметр резьбы", "int", "(Штифты)Диаметр резьбы = 6"},
        {12, satIndexAttr, 1, bcLess, "1,5", "Болты/Диаметр резьбы", "int", "(Болты)Диаметр резьбы < 1,5"},
        {12, satIndexAttr, 3, bcStrEq, "исп. 2", "Болты/Исполнение", "string",
         "(Болты)Исполнение Совпадает с исп. 2"},
        {12, satIndexAttr, 3, bcNotContainStr, "исп. 2", "Болты/Исполнение", "string",
         "(Болты)Исполнение Не содержит исп. 2"},
        {12, satIndexAttr, 4, bcNotContainStr, "8.8", "Болты/Класс прочности", "list",
         "(Болты)Класс прочности Не совпадает с 8.8"},
        {12, satIndexAttr, 4, bcContainStr, "10.9", "Болты/Класс прочности", "list",
         "(Болты)Класс прочности Совпадает с 10.9"},
        {14, satName, 102, bcContainStr, "ГОСТ", "Штифты/Обозначение", "string",
         "(Штифты)Обозначение Содержит ГОСТ"},
    };
    for (const Case& c : cases) {
        // The condition takes over the search attribute and lives for one round of the loop, so
        // all checks on the dialog are made while it still exists.
        const TFindCondition condition(std::make_unique<TSearchAttribute>(c.partType, c.kind, c.attrType),
                                       c.code, c.argument);
        dialog->ShowCondition(condition);
        const QTreeWidgetItem* current = dialog->tlAttributes->currentItem();
        // The current row must be an attribute below a type; this check is fatal because the next
        // line reads both the row and its parent.
        ASSERT_TRUE(current && current->parent()) << c.formula;
        EXPECT_EQ(current->parent()->text(0) + "/" + current->text(0), c.row);
        EXPECT_EQ(panel(), c.panel) << c.formula;
        EXPECT_EQ(dialog->FormulaText(), c.formula);
        // Reading the code back after the formula shows that the comparison survives the round
        // trip through the panel's list, not just its wording.
        EXPECT_EQ(dialog->GetVisibleBoolCondition(), c.code) << c.formula;
        EXPECT_TRUE(dialog->btnOK->isEnabled()) << c.formula;
    }
}

} // namespace
