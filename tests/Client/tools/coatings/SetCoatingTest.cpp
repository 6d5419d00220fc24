// The coating assignment dialog over a seeded SQLite catalogue: its rows and designation columns, cells
// typed into through their editors, refused numbers, the check box, closing with and without keeping
// the changes, the information mode that writes nothing, and a kind without a pattern.
#include "Client/tools/coatings/SetCoating.h"
#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/coatings/CoatingCells.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "tests/Client/tools/coatings/CoatingFixture.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using gluetest::WhenDialog;

namespace {

class SetCoatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = CoatingContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
        // The program's pictures: the inherited rows show one of them.
        if (!dmCommonUtils())
            pictures = std::make_unique<TdmCommonUtils>();
    }
    void TearDown() override {
        ClientServices().ShowPropValueEditor = nullptr;
        for (TEditorKind kind :
             {TEditorKind::CoatingWizard, TEditorKind::MaterialWizard, TEditorKind::CoatingAssignment})
            RegisterEditor(kind, {});
    }
    osys::ObjectSpace& system() { return *space.GetSystem(); }
    std::vector<TTmpCoatingEx*> Rows(TAbsTreeElement* left, TCoating* kind) {
        std::vector<TTmpCoatingEx*> rows;
        for (TPropDefEnumItem* item : c.conditions->GetItemsOrdered())
            rows.push_back(CoatingContent::Row(system(), left, kind, item));
        return rows;
    }
    int Count(const char* cls) {
        return int(system().extent(system().model().findClass(QString::fromUtf8(cls))).count());
    }
    // The dialog in edit mode with the act run while it is shown.
    void Edit(TAbsTreeElement* left, TCoating* kind, std::function<void(TfrmSetCoating*)> act) {
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmSetCoating"), [&](QDialog* d) { act(static_cast<TfrmSetCoating*>(d)); }, &ran);
        EditCoatingList(&space, left, kind, c.conditions, Rows(left, kind));
        EXPECT_TRUE(ran);
    }
    static int RowOf(TfrmSetCoating* w, TPropDefEnumItem* item) {
        for (int r = 0; r < int(w->Rows().size()); ++r)
            if (w->Rows()[size_t(r)]->GetEnumItem() == item)
                return r;
        return -1;
    }
    // Opens the cell's editor by the key, types the keys and commits with Enter; answers the editor.
    static QWidget* Type(TfrmSetCoating* w, int row, int column, const QString& keys) {
        QTableWidget* grid = w->Grid;
        grid->setCurrentCell(row, column);
        gluetest::Focus(grid);
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, keys);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        return editor;
    }
    // Space on the row's check box, as the user switches it.
    static void Toggle(TfrmSetCoating* w, int row) {
        w->Grid->setCurrentCell(row, TfrmSetCoating::ColCheck);
        gluetest::Focus(w->Grid);
        QTest::keyClick(w->Grid, Qt::Key_Space);
        QCoreApplication::processEvents();
    }
    static TPropValue* ValueOf(TCoatingEx* a, TPropDef* d) {
        for (TPropValue* v : a->GetPropValue())
            if (v->GetPropDef() == d)
                return v;
        return nullptr;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    CoatingContent c;
    std::unique_ptr<TdmCommonUtils> pictures;
};

// One row per item in item order with the check states of own, inherited and missing assignments;
// the fixed columns, then one designation column per property, the unit in its caption; the header.
TEST_F(SetCoatingTest, RowsColumnsAndHeader) {
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        ASSERT_EQ(w->Grid->rowCount(), 8);
        ASSERT_EQ(w->Grid->columnCount(), TfrmSetCoating::FixedColumns + 4);
        EXPECT_EQ(w->Grid->horizontalHeaderItem(TfrmSetCoating::ColItem)->text(), c.conditions->GetName());
        EXPECT_EQ(w->Grid->horizontalHeaderItem(3)->text(), QStringLiteral("Толщина (мкм)"));
        EXPECT_EQ(w->Grid->horizontalHeaderItem(4)->text(), QStringLiteral("Твердость"));
        for (int r = 0; r < 8; ++r) {
            TTmpCoatingEx* row = w->Rows()[size_t(r)];
            SCOPED_TRACE(row->GetEnumItem()->GetItemValue().toStdString());
            EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColItem)->text(), QStringLiteral("УЭ%1").arg(r + 1));
            const Qt::CheckState shown = w->Grid->item(r, TfrmSetCoating::ColCheck)->checkState();
            const Qt::CheckState expected = row->GetEnumItem() == c.ue1   ? Qt::PartiallyChecked
                                            : row->GetEnumItem() == c.ue2 ? Qt::Checked
                                                                          : Qt::Unchecked;
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColInherited)->data(Qt::UserRole).toBool(),
                      row->GetEnumItem() == c.ue1);
            EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColInherited)->icon().isNull(),
                      row->GetEnumItem() != c.ue1);
        }
        EXPECT_EQ(w->CoatingName->text(), QStringLiteral("Цинковое"));
        EXPECT_EQ(w->MaterialName->text(), c.steel20->GetDisplayValue());
        EXPECT_EQ(w->PatternText->text(), c.zinc->GetDesignationPattern()->GetShema());
        EXPECT_TRUE(w->btnOK->isVisible());
    });
}

// A number typed on a row that only inherits lands on the material's own copy; "OK" keeps it, and
// the group's assignment is as it was, read back from the file.
TEST_F(SetCoatingTest, TypedNumberOnInheritingRowIsKeptByOk) {
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        const int r = RowOf(w, c.ue1);
        Type(w, r, TfrmSetCoating::FixedColumns + 1, QStringLiteral("10 - 20"));
        TCoatingEx* mine = w->Rows()[size_t(r)]->GetNearest();
        ASSERT_NE(mine, c.groupZinc);
        EXPECT_EQ(mine->GetLeftMember(), c.steel20);
        EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColCheck)->checkState(), Qt::Checked);
        w->btnOK->click();
    });
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_EQ(Count(TCoatingEx::ClassName), 3);
    EXPECT_DOUBLE_EQ(ValueOf(c.groupZinc, c.hardness)->GetBu_Origin(), 5);
}

// Refused numbers: the grammar keeps letters out of the editor; a reversed range or a number beyond
// a double shows the error with the text and the column caption and the cell stays in editing with
// the text; nothing is written.
TEST_F(SetCoatingTest, RefusedNumbersShowErrorAndKeepEditing) {
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        const int r = RowOf(w, c.ue3);
        for (const char* text : {"20 - 10", "1e999"}) {
            SCOPED_TRACE(text);
            const size_t asked = dialogs.Asked().size();
            Type(w, r, TfrmSetCoating::FixedColumns, QString::fromUtf8(text));
            ASSERT_EQ(dialogs.Asked().size(), asked + 1);
            EXPECT_EQ(dialogs.Asked().back().Text,
                      QStringLiteral("\"%1\" - Недопустимое значение свойства Толщина (мкм)").arg(text));
            QCoreApplication::processEvents();
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), QString::fromUtf8(text));
            QTest::keyClick(editor, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        auto* editor =
            qobject_cast<QLineEdit*>(Type(w, r, TfrmSetCoating::FixedColumns, QStringLiteral("abc")));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(w->Rows()[size_t(r)]->GetNearest(), nullptr);
        EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::FixedColumns)->text(), QString());
    });
}

// A number typed halfway ("12 -", which the grammar lets the editor hold while the user types) is
// refused when the user leaves the cell, by Enter, Tab or a click on another cell: the message names
// the text and the column, the cell is edited again with the text, and nothing is written.
TEST_F(SetCoatingTest, HalfTypedNumberIsRefusedWhenTheCellIsLeft) {
    enum Way { Enter, Tab, Click };
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        const int r = RowOf(w, c.ue3);
        const int column = TfrmSetCoating::FixedColumns;
        QTableWidget* grid = w->Grid;
        for (Way way : {Enter, Tab, Click}) {
            SCOPED_TRACE(int(way));
            const size_t asked = dialogs.Asked().size();
            grid->setCurrentCell(r, column);
            gluetest::Focus(grid);
            QTest::keyClick(grid, Qt::Key_F2);
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QStringLiteral("12 -"));
            ASSERT_EQ(edit->text(), QStringLiteral("12 -")) << "the grammar lets the editor hold it";
            switch (way) {
            case Enter:
                QTest::keyClick(edit, Qt::Key_Return);
                break;
            case Tab:
                QTest::keyClick(edit, Qt::Key_Tab);
                break;
            case Click: {
                const QRect other = grid->visualItemRect(grid->item(r + 1, column));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
                break;
            }
            }
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_EQ(dialogs.Asked().size(), asked + 1) << "left without a word";
            EXPECT_EQ(dialogs.Asked().back().Text,
                      QStringLiteral("\"12 -\" - Недопустимое значение свойства Толщина (мкм)"));
            auto* again = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(again, nullptr) << "the cell is no longer edited";
            EXPECT_EQ(again->text(), QStringLiteral("12 -"));
            EXPECT_EQ(grid->currentRow(), r);
            EXPECT_EQ(w->Rows()[size_t(r)]->GetNearest(), nullptr);
            QTest::keyClick(again, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_EQ(grid->item(r, column)->text(), QString());
        }
    });
}

// Closing with changes asks first: "No" keeps the dialog open, "Yes" drops everything done in it.
TEST_F(SetCoatingTest, CancelAsksAndDropsChanges) {
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        const int own = RowOf(w, c.ue2);
        // Unchecking the material's own assignment deletes it.
        Toggle(w, own);
        EXPECT_EQ(w->Rows()[size_t(own)]->GetNearest(), nullptr);
        EXPECT_EQ(w->Grid->item(own, TfrmSetCoating::ColCheck)->checkState(), Qt::Unchecked);
        dialogs.Answer(mrNo);
        w->btnCancel->click();
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(dialogs.Asked().size(), 1u);
        EXPECT_EQ(dialogs.Asked()[0].Text, QStringLiteral("Отказываетесь от внесенных изменений?"));
        dialogs.Answer(mrYes);
        w->btnCancel->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Count(TCoatingEx::ClassName), 2);
    EXPECT_EQ(CoatingContent::Row(system(), c.steel20, c.zinc, c.ue2)->GetCheckState(), 0);
}

// The information mode: "Информация", no "OK", "Закрыть"; read-only editors, a check box that ignores
// clicks; nothing becomes dirty and the rows it made are gone afterwards.
TEST_F(SetCoatingTest, InformationModeWritesNothing) {
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmSetCoating"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmSetCoating*>(d);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Информация"));
            EXPECT_FALSE(w->btnOK->isVisible());
            EXPECT_EQ(w->btnCancel->text(), QStringLiteral("Закрыть"));
            const int r = RowOf(w, c.ue1);
            Toggle(w, r);
            EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColCheck)->checkState(), Qt::Checked);
            auto* editor =
                qobject_cast<QLineEdit*>(Type(w, r, TfrmSetCoating::FixedColumns + 1, QStringLiteral("9")));
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->isReadOnly());
            EXPECT_FALSE(w->CommitCell(r, TfrmSetCoating::FixedColumns + 1, QStringLiteral("9")));
            EXPECT_TRUE(system().dirtyObjects().empty());
        },
        &ran);
    ShowSetCoating(&space, c.groupZinc);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_TRUE(system().dirtyObjects().empty());
    EXPECT_EQ(Count(TTmpCoatingEx::ClassName), 0);
    EXPECT_DOUBLE_EQ(ValueOf(c.groupZinc, c.hardness)->GetBu_Origin(), 5);
}

// A kind without a designation pattern: the information message, then the dialog without designation
// columns.
TEST_F(SetCoatingTest, KindWithoutPatternHasNoColumns) {
    Edit(c.steel20, c.bare, [&](TfrmSetCoating* w) {
        EXPECT_EQ(w->Grid->columnCount(), TfrmSetCoating::FixedColumns);
        ASSERT_EQ(dialogs.Asked().size(), 1u);
        EXPECT_EQ(dialogs.Asked()[0].Text, QStringLiteral("Шаблон обозначения покрытия не существует."));
    });
}

// The information on an assignment, as the catalogue asks for it, opens the dialog in information mode.
TEST_F(SetCoatingTest, AssignmentInformationOpensDialog) {
    RegisterCoatingTools();
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmSetCoating"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmSetCoating*>(d);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Информация"));
            EXPECT_EQ(w->MaterialName->text(), c.steels->GetDisplayValue());
        },
        &ran);
    ShowObjectInfo(c.groupZinc);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Count(TTmpCoatingEx::ClassName), 0);
}

// The ellipses: on a number cell of a row that only inherits, the property value dialog opens in edit
// mode on the value of the column's property on the material's own copy, with the column's unit and
// without the property and context panels; on the header, the information of the kind (also
// "Информация о покрытии..." of the grid) and of the material. No number ellipsis in information mode.
TEST_F(SetCoatingTest, EllipsesOpenTheValueDialogAndInformation) {
    InstallEditorDispatch();
    std::vector<osys::Object*> informed;
    for (TEditorKind kind : {TEditorKind::CoatingWizard, TEditorKind::MaterialWizard})
        RegisterEditor(kind, [&informed](osys::Object* o, const TNewObjectParams&) {
            informed.push_back(o);
            return o;
        });
    struct Call {
        int mode;
        TPropValue* value;
        TMeasurementUnit* unit;
        quint8 flags;
        TPropHavingObject* owner;
    };
    std::vector<Call> calls;
    ClientServices().ShowPropValueEditor = [&](TObjectSpace*, const TPropValueDialogMode& mode,
                                               TPropValue* value, TPropValueEditorSettings& settings,
                                               TPropHavingObject* owner) {
        calls.push_back({mode.Mode, value, settings.MeasurementUnit, settings.Flags, owner});
        return value;
    };
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        const int r = RowOf(w, c.ue1);
        w->Grid->setCurrentCell(r, TfrmSetCoating::FixedColumns);
        gluetest::Focus(w->Grid);
        QTest::keyClick(w->Grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        auto* more = editor->findChild<QAction*>(QStringLiteral("EllipsisAction"));
        ASSERT_NE(more, nullptr);
        more->trigger();
        QCoreApplication::processEvents();
        TCoatingEx* mine = w->Rows()[size_t(r)]->GetNearest();
        ASSERT_NE(mine, c.groupZinc);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].mode, 1);
        EXPECT_EQ(calls[0].owner, mine);
        EXPECT_EQ(calls[0].value, ValueOf(mine, c.thickness));
        EXPECT_EQ(calls[0].value->GetFormatType(), 1);
        EXPECT_EQ(calls[0].unit, c.micron);
        EXPECT_EQ(calls[0].flags, 12);
        // The copy took the group's values with it.
        EXPECT_DOUBLE_EQ(ValueOf(mine, c.hardness)->GetBu_Origin(), 5);
        EXPECT_EQ(w->Grid->item(r, TfrmSetCoating::ColCheck)->checkState(), Qt::Checked);
        EXPECT_TRUE(w->Grid->actions().contains(w->ActionCoatingInfo));
        w->ActionCoatingInfo->trigger();
        w->ActionMaterialInfo->trigger();
        w->btnOK->click();
    });
    EXPECT_EQ(informed, (std::vector<osys::Object*>{c.zinc, c.steel20}));
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmSetCoating"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmSetCoating*>(d);
            w->Grid->setCurrentCell(RowOf(w, c.ue1), TfrmSetCoating::FixedColumns);
            gluetest::Focus(w->Grid);
            QTest::keyClick(w->Grid, Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->findChild<QAction*>(QStringLiteral("EllipsisAction")), nullptr);
        },
        &ran);
    ShowSetCoating(&space, c.groupZinc);
    EXPECT_TRUE(ran);
    EXPECT_EQ(calls.size(), 1u);
}

// A picture of the dialog with its designation columns, taken when VD_SCREENSHOT_DIR is set (under Xvfb
// with the xcb platform, to be looked at).
TEST_F(SetCoatingTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    bool taken = false;
    Edit(c.steel20, c.zinc, [&](TfrmSetCoating* w) {
        w->resize(820, 420);
        w->Grid->resizeColumnsToContents();
        w->Grid->setCurrentCell(RowOf(w, c.ue1), TfrmSetCoating::FixedColumns + 1);
        QTest::qWait(300);
        taken = w->grab().save(dir + "/set-coating.png");
    });
    EXPECT_TRUE(taken);
}

} // namespace
