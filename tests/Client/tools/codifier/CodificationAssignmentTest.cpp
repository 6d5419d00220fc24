// The code assignment dialog and the codifier setup window: pages per applicable item, OK as pages
// fill, what OK, Cancel and the close box leave in the catalogue file, the transient rows, the setup's
// commands, renumbering, moving and its one undo block.
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationObjectForm.h"
#include "Client/tools/codifier/CodificationObjectFormBase.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/tools/codifier/CodeEntryTestSupport.h"
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/WizardShown.h"

#include "Client/model/designations/DesignationPictures.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace {

class CodificationAssignmentTest : public CodeEntryTest {
protected:
    size_t Dummies() { return extentOf<TDummy>(*space.GetSystem()).size(); }
    // Runs the dialog for the object in the group with the act on it; answers the result.
    bool Assign(TNameAbleObject* native, TCodificationGroup* group,
                std::function<void(TfrmCodificationObjectForm*)> act) {
        bool shown = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmCodificationObjectForm*>(d);
                ASSERT_TRUE(w);
                act(w);
            },
            &shown);
        const bool result = ExecuteCodeAssignment(&space, native, group, QString());
        EXPECT_TRUE(shown);
        return result;
    }
    static QStringList Rows(TfrmCodificationObjectFormBase* page) {
        QStringList rows;
        for (int i = 0; i < page->tvRows->topLevelItemCount(); ++i)
            rows << page->tvRows->topLevelItem(i)->text(0) + "=" + page->tvRows->topLevelItem(i)->text(1);
        return rows;
    }
};

TEST_F(CodificationAssignmentTest, PagesFollowTheApplicableItems) {
    const size_t dummies = Dummies();
    // The instance's sortament has no shape: the profile item has no page.
    Assign(c.instance, c.thin, [&](TfrmCodificationObjectForm* w) {
        ASSERT_EQ(w->Pages().size(), 2);
        EXPECT_TRUE(w->pcPages->tabBar()->isVisibleTo(w));
        EXPECT_EQ(w->Pages()[0]->TemplateItem(), c.gradeItem);
        EXPECT_EQ(w->Pages()[1]->TemplateItem(), c.typoSizeItem);
        // The typo-size's own code is the object's as soon as the page is built.
        EXPECT_EQ(w->Pages()[1]->ObjectCode(), size1Code);
        EXPECT_EQ(Rows(w->Pages()[1]).mid(0, 4),
                  (QStringList{"Код=A01", "Атрибут кодификации=-",
                               "Сортамент=" + c.sortament->GetNameAndDocument(), "Типоразмер=1"}));
        EXPECT_GT(Dummies(), dummies);
        // The look is checked by eye: the dialog with its two pages, when a folder for pictures is given.
        if (const QString folder = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !folder.isEmpty())
            w->grab().save(folder + "/code-assignment.png");
        w->reject();
    });
    EXPECT_EQ(Dummies(), dummies) << "the rows go with the panels";

    // A template with one item shows no tabs.
    c.plastics->SetTemplate(c.gradeOnly);
    Assign(c.steel, c.plastics, [&](TfrmCodificationObjectForm* w) {
        EXPECT_EQ(w->Pages().size(), 1);
        EXPECT_FALSE(w->pcPages->tabBar()->isVisibleTo(w));
        w->btnCancel->click();
    });
    EXPECT_EQ(Dummies(), dummies);

    // A profile item over a sortament without a shape: "Нет" and no choice.
    {
        TfrmCodificationObjectFormBase panel(&space, c.instance, c.profileItem);
        EXPECT_TRUE(Rows(&panel).contains("Профиль=Нет"));
        EXPECT_FALSE(panel.CanChoose());
        EXPECT_EQ(panel.SubObject(), nullptr);
    }
    EXPECT_EQ(Dummies(), dummies);
}

TEST_F(CodificationAssignmentTest, OkIsEnabledAsPagesFill) {
    const bool ok = Assign(instance2, c.thin, [&](TfrmCodificationObjectForm* w) {
        EXPECT_FALSE(w->btnOK->isEnabled()) << "no page has its code";
        // The grade page: the table in object mode, the value with a code chosen.
        bool chose = false;
        WhenModal(
            [&](QDialog* d) {
                auto* table = qobject_cast<TfrmCodificationObjectAll*>(d);
                ASSERT_TRUE(table);
                osys::displayAll();
                table->tvObjectCodes->setCurrentIndex(
                    table->ObjectCodes()->index(table->ObjectCodes()->rowOf(c.grade20), 0));
                table->actSelect->trigger();
            },
            &chose);
        w->pcPages->setCurrentIndex(0);
        w->actChoose->trigger();
        EXPECT_TRUE(chose);
        EXPECT_EQ(w->Pages()[0]->ObjectCode(), c.code12);
        EXPECT_FALSE(w->btnOK->isEnabled()) << "the typo-size page is still empty";
        // The typo-size page: a code given to the typo-size in its window.
        WhenModal(
            [&](QDialog* d) {
                auto* tsv = qobject_cast<TfrmCodificationTSV*>(d);
                ASSERT_TRUE(tsv);
                tsv->Frame->EnterCode(size2, QStringLiteral("B02"));
                tsv->actExit->trigger();
            },
            &chose);
        w->pcPages->setCurrentIndex(1);
        w->actChoose->trigger();
        EXPECT_TRUE(w->btnOK->isEnabled());
        w->btnOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(instance2->GetCode(), "0107112B02");
    EXPECT_TRUE(Stored(QStringLiteral("select CODE from SORTAMENTEX")).contains("0107112B02"));
}

TEST_F(CodificationAssignmentTest, OkCommitsAndSetsTheNativeCode) {
    EXPECT_TRUE(Assign(c.steel, c.sheets, [&](TfrmCodificationObjectForm* w) {
        EXPECT_TRUE(w->btnOK->isEnabled());
        EXPECT_EQ(w->lbGroupCode->text(), "0107");
        w->btnOK->click();
    }));
    EXPECT_EQ(c.steel->GetCodificationObject(), c.steelCoded) << "kept with its codes";
    EXPECT_TRUE(Stored(QStringLiteral("select CODE from MATERIAL")).contains("010712"));
}

TEST_F(CodificationAssignmentTest, CancelAndTheCloseBoxRestoreEverything) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "cancel");
        // From another group: the old codification object goes while the dialog shows.
        EXPECT_FALSE(Assign(c.steel, c.metals, [&](TfrmCodificationObjectForm* w) {
            EXPECT_TRUE(c.steelCoded->isDeleted());
            ASSERT_TRUE(c.steel->GetCodificationObject());
            EXPECT_EQ(c.steel->GetCodificationObject()->GetCodificationGroup(), c.metals);
            if (closeBox)
                w->close();
            else
                w->btnCancel->click();
        }));
        EXPECT_FALSE(c.steelCoded->isDeleted());
        EXPECT_EQ(c.steel->GetCodificationObject(), c.steelCoded);
        EXPECT_EQ(ChooseObjectCode(c.steelCoded, c.gradeItem), c.code12);
        EXPECT_EQ(Stored(QStringLiteral("select count(*) from CODIFICATIONOBJECT")), QStringList{"3"});
    }
    // A new codification object made at opening is gone after Cancel.
    auto* other = Make<TMaterial>();
    other->SetName(QStringLiteral("Сталь 45"));
    Save();
    EXPECT_FALSE(Assign(other, c.sheets, [&](TfrmCodificationObjectForm* w) {
        EXPECT_TRUE(other->GetCodificationObject());
        w->reject();
    }));
    EXPECT_EQ(other->GetCodificationObject(), nullptr);
}

// ---- the setup window ----

class CodificationSetupTest : public CodeEntryTest {
protected:
    // The window outlives a call, not the test's catalogue.
    void TearDown() override { delete ExistingCodificationSetup(); }
    // Runs the window with the act on it; answers the modal result.
    int Run(bool editable, std::function<void(TfrmCodificationSetup*)> act) {
        bool shown = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmCodificationSetup*>(d);
                ASSERT_TRUE(w);
                act(w);
            },
            &shown);
        const int result = ShowCodificationSetup(&space, editable);
        EXPECT_TRUE(shown);
        return result;
    }
    static void Click(TfrmCodificationSetup* w, TfrmCodificationSetup::TGrid grid, osys::Object* object) {
        osys::displayAll();
        QTreeView* view = w->Grid(grid);
        const QModelIndex index = w->Model(grid)->index(w->Model(grid)->rowOf(object), 0);
        ASSERT_TRUE(index.isValid());
        view->setCurrentIndex(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    static QList<int> Nums(TCodificationTemplate* t) {
        QList<int> nums;
        for (TCodificationTemplateItem* item : t->GetItemsOrdered())
            nums << item->GetNum();
        return nums;
    }
};

TEST_F(CodificationSetupTest, PagesListsAndCommandsByGridAndRight) {
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editing" : "viewing");
        Run(editable, [&](TfrmCodificationSetup* w) {
            // The window outlives a run: back on the first page, as a user would go.
            w->pcPages->setCurrentIndex(0);
            EXPECT_FALSE(w->pcPages->isTabVisible(3)) << "\"Опции\" never shows";
            EXPECT_EQ(w->pcPages->count(), 5);
            EXPECT_EQ(w->btnOK->isVisible(), editable);
            EXPECT_EQ(w->btnCancel->text(), editable ? "О&тмена" : "&Закрыть");
            osys::displayAll();
            EXPECT_EQ(w->Model(TfrmCodificationSetup::gTables)->rowCount(), 2) << "no typo-size tables";
            Click(w, TfrmCodificationSetup::gAttributes, c.grade);
            EXPECT_EQ(w->Model(TfrmCodificationSetup::gValues)->rowCount(), 2)
                << "the empty value is not listed";
            EXPECT_EQ(w->ActionUpdateAttribute->isEnabled(), editable);
            EXPECT_EQ(w->ActionNewAttribute->isVisible(), editable);
            EXPECT_TRUE(w->ActionInformAttribute->isEnabled());
            EXPECT_FALSE(w->ActionUpdateTable->isEnabled()) << "another grid has the focus";
            Click(w, TfrmCodificationSetup::gValues, c.st3);
            EXPECT_EQ(w->ActionDeleteAttributeItem->isEnabled(), editable);
            EXPECT_FALSE(w->ActionInformAttribute->isEnabled());
            w->pcPages->setCurrentIndex(2);
            Click(w, TfrmCodificationSetup::gTemplates, c.rolled);
            Click(w, TfrmCodificationSetup::gItems, c.gradeItem);
            EXPECT_FALSE(w->ActionMoveUp->isEnabled()) << "the first item";
            EXPECT_EQ(w->ActionMoveDown->isEnabled(), editable);
            Click(w, TfrmCodificationSetup::gItems, c.typoSizeItem);
            EXPECT_FALSE(w->ActionMoveDown->isEnabled()) << "the last item";
            EXPECT_EQ(w->ActionMoveUp->isEnabled(), editable);
            EXPECT_TRUE(w->ActionTableTemplateItem->isEnabled());
            w->btnCancel->click();
        });
    }
}

// The catalogue is read again (a refresh, the data check) between two calls: the window kept hidden
// goes with the closed catalogue and the next call lists the reloaded catalogue's attributes.
TEST_F(CodificationSetupTest, ACatalogueReadAgainGivesTheNextCallANewWindow) {
    int before = -1, after = -1;
    Run(false, [&](TfrmCodificationSetup* w) {
        osys::displayAll();
        before = w->Model(TfrmCodificationSetup::gAttributes)->rowCount();
        w->reject();
    });
    QPointer<TfrmCodificationSetup> first = ExistingCodificationSetup();
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(space.Reconnect());
    EXPECT_TRUE(first.isNull());
    Run(false, [&](TfrmCodificationSetup* w) {
        osys::displayAll();
        after = w->Model(TfrmCodificationSetup::gAttributes)->rowCount();
        w->reject();
    });
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, before);
}

// Each page's commands are on the window's bar while the page is chosen (by a click on its tab), those
// of the other pages are not; at the window's width of 720 px every command of the page is drawn inside
// the bar as a picture with its tool tip, enabled as its command, with a row of each grid chosen by a
// click: "Новая таблица..." is seen and enabled on the tables page.
TEST_F(CodificationSetupTest, TheBarShowsThePagesCommandsAndTheyFit) {
    using G = TfrmCodificationSetup;
    Run(true, [&](TfrmCodificationSetup* w) {
        auto* bar = w->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(bar, nullptr);
        w->resize(720, w->height());
        QCoreApplication::processEvents();
        ASSERT_EQ(w->width(), 720);
        const struct {
            int page;
            QAction* first; // a command of the page that must show
            QAction* other; // one of another page that must not
            std::vector<std::pair<G::TGrid, osys::Object*>> clicks;
        } pages[] = {
            {0, w->ActionNewAttribute, w->ActionNewTable, {{G::gAttributes, c.grade}}},
            {0,
             w->ActionNewAttributeItem,
             w->ActionNewTable,
             {{G::gAttributes, c.grade}, {G::gValues, c.st3}}},
            {1, w->ActionNewTable, w->ActionNewAttribute, {{G::gTables, c.gradeTable}}},
            {2, w->ActionNewTemplate, w->ActionNewTable, {{G::gTemplates, c.rolled}}},
            {2,
             w->ActionNewTemplateItem,
             w->ActionNewTable,
             {{G::gTemplates, c.rolled}, {G::gItems, c.gradeItem}}},
        };
        QTabBar* tabs = w->pcPages->tabBar();
        for (const auto& p : pages) {
            SCOPED_TRACE(p.first->objectName().toStdString());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(p.page).center());
            QCoreApplication::processEvents();
            ASSERT_EQ(w->pcPages->currentIndex(), p.page);
            for (const auto& [grid, object] : p.clicks)
                Click(w, grid, object);
            QCoreApplication::processEvents();
            const testsupport::TBarCommands drawn = testsupport::BarCommands(bar);
            EXPECT_TRUE(drawn.inside.contains(p.first->objectName())) << drawn.inside.join(',').toStdString();
            EXPECT_TRUE(p.first->isEnabled());
            EXPECT_FALSE(drawn.inside.contains(p.other->objectName()));
            testsupport::ExpectEveryCommandDrawn(drawn);
        }
        // The typo-size page has a bar of its own.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
        QCoreApplication::processEvents();
        auto* typoBar = w->pcPages->currentWidget()->findChild<QToolBar*>();
        ASSERT_NE(typoBar, nullptr);
        const testsupport::TBarCommands typo = testsupport::BarCommands(typoBar);
        EXPECT_EQ(typo.outside, QStringList()) << "pushed out of the typo-size bar";
        EXPECT_FALSE(typo.overflow);
        w->btnCancel->click();
    });
}

TEST_F(CodificationSetupTest, MovingAndRenumberingAndOkCommitsOneBlock) {
    EXPECT_EQ(Run(true,
                  [&](TfrmCodificationSetup* w) {
                      w->pcPages->setCurrentIndex(2);
                      Click(w, TfrmCodificationSetup::gTemplates, c.rolled);
                      Click(w, TfrmCodificationSetup::gItems, c.typoSizeItem);
                      w->ActionMoveUp->trigger();
                      EXPECT_EQ(c.typoSizeItem->GetNum(), 1);
                      EXPECT_EQ(c.profileItem->GetNum(), 2);
                      // Deleting the table two templates use renumbers both.
                      w->pcPages->setCurrentIndex(1);
                      Click(w, TfrmCodificationSetup::gTables, c.gradeTable);
                      bool asked = false;
                      WhenModal(
                          [](QDialog* d) { qobject_cast<TfrmCodificationDelete*>(d)->actDelete->trigger(); },
                          &asked);
                      w->ActionDeleteTable->trigger();
                      EXPECT_TRUE(asked);
                      EXPECT_EQ(Nums(c.rolled), (QList<int>{0, 1}));
                      EXPECT_EQ(c.rolled->GetItemsOrdered()[0], c.typoSizeItem);
                      EXPECT_TRUE(c.gradeOnly->GetItems().Count() == 0);
                      // Deleting an item renumbers the rest of its template.
                      w->pcPages->setCurrentIndex(2);
                      Click(w, TfrmCodificationSetup::gTemplates, c.rolled);
                      Click(w, TfrmCodificationSetup::gItems, c.typoSizeItem);
                      dialogs.Answer(mrYes);
                      w->ActionDeleteTemplateItem->trigger();
                      EXPECT_TRUE(c.typoSizeItem->isDeleted());
                      EXPECT_EQ(Nums(c.rolled), QList<int>{0});
                      w->btnOK->click();
                  }),
              QDialog::Accepted);
    EXPECT_EQ(Stored(QStringLiteral("select NUM from CODIFICATIONTEMPLATEITEM")), QStringList{"0"});
}

// "Новое значение" of an attribute, as the user types it: a value one past the column's 80 characters is
// held to 80 by the field, and OK writes it; a refusal at the save would take the whole visit back.
TEST_F(CodificationSetupTest, AValueTypedPastItsColumnIsHeldToItAndSaved) {
    const QString typed(81, QChar(0x0416));
    QString held;
    dialogs.Clear();
    EXPECT_EQ(Run(true,
                  [&](TfrmCodificationSetup* w) {
                      w->pcPages->setCurrentIndex(0);
                      Click(w, TfrmCodificationSetup::gAttributes, c.grade);
                      Click(w, TfrmCodificationSetup::gValues, c.st3);
                      ASSERT_TRUE(w->ActionNewAttributeItem->isEnabled());
                      bool shown = false;
                      WhenModal(
                          [&](QDialog* d) {
                              auto* edit = d->findChild<QLineEdit*>("edValue");
                              ASSERT_NE(edit, nullptr);
                              TypeText(edit, typed);
                              held = edit->text();
                              d->findChild<QPushButton*>("btnOk")->click();
                          },
                          &shown);
                      w->ActionNewAttributeItem->trigger();
                      EXPECT_TRUE(shown);
                      w->btnOK->click();
                  }),
              QDialog::Accepted);
    EXPECT_EQ(held, typed.left(80));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(
        Stored(QStringLiteral("select ITEMVALUE from CODIFICATIONATTRIBUTEITEM")).contains(typed.left(80)));
}

TEST_F(CodificationSetupTest, ClosingWithChangesAsksAndNoKeepsTheWindow) {
    Run(true, [&](TfrmCodificationSetup* w) {
        w->pcPages->setCurrentIndex(2);
        Click(w, TfrmCodificationSetup::gTemplates, c.rolled);
        Click(w, TfrmCodificationSetup::gItems, c.gradeItem);
        w->ActionMoveDown->trigger();
        dialogs.Answer(mrNo);
        w->btnCancel->click();
        EXPECT_TRUE(w->isVisible()) << "No keeps the window";
        dialogs.Answer(mrYes);
        w->btnCancel->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(c.gradeItem->GetNum(), 0) << "the block was dropped";
    EXPECT_EQ(Stored(QStringLiteral("select NUM from CODIFICATIONTEMPLATEITEM")),
              (QStringList{"0", "0", "1", "2"}));
}

TEST_F(CodificationSetupTest, CodeOneWithdrawsEditingAlsoOnTheTypoSizePage) {
    Run(true, [&](TfrmCodificationSetup* w) {
        EXPECT_TRUE(w->Frame->Editable());
        w->TrackedFormNotify(1);
        EXPECT_FALSE(w->btnOK->isVisible());
        EXPECT_FALSE(w->Frame->Editable());
        EXPECT_FALSE(w->ActionNewAttribute->isVisible());
        w->btnCancel->click();
    });
}

TEST_F(CodificationSetupTest, ANewTypoSizeItemGivesTheTypoSizeCodesAtOnce) {
    RegisterCodificationWizards();
    // The instance whose typo-size has the code "A01", coded under a template without a typo-size item.
    c.plastics->SetTemplate(c.gradeOnly);
    c.instanceCoded->SetCodificationGroup(c.plastics);
    Save();
    TCodificationTemplateItem* made = nullptr;
    Run(true, [&](TfrmCodificationSetup* w) {
        w->pcPages->setCurrentIndex(2);
        Click(w, TfrmCodificationSetup::gTemplates, c.gradeOnly);
        Click(w, TfrmCodificationSetup::gItems, c.gradeOnlyItem);
        ASSERT_TRUE(w->ActionNewTemplateItem->isEnabled());
        bool wizard = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* form) {
                form->findChild<QRadioButton*>(QStringLiteral("rbTypoSize"))->click();
                form->ActionNext->trigger();
            },
            &wizard);
        w->ActionNewTemplateItem->trigger();
        EXPECT_TRUE(wizard);
        made = osys::codeCast<TCodificationTemplateItem>(w->Focused(TfrmCodificationSetup::gItems));
        w->btnOK->click();
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetNum(), 1) << "the last place";
    EXPECT_EQ(ChooseObjectCode(c.instanceCoded, made), size1Code);
    RegisterEditor(TEditorKind::CodificationTemplateItemWizard, {});
    RegisterEditor(TEditorKind::CodificationTemplateWizard, {});
    RegisterEditor(TEditorKind::CodificationTableWizard, {});
    RegisterEditor(TEditorKind::CodificationAttributeWizard, {});
    RegisterEditor(TEditorKind::CodificationGroupWizard, {});
}

// A property value of the typo-size is drawn on its page as the property grids draw it (main value and
// deviations), not as the text of its kind.
TEST_F(CodificationAssignmentTest, ATypoSizesPropertyValuesAreDrawnAsPropertyCells) {
    auto* thickness = Make<TPropDef>();
    thickness->SetName(QStringLiteral("Толщина"));
    auto* value = Make<TPropValue>();
    value->SetPropDef(thickness);
    value->SetPropHavingObject(size1);
    value->SetFormatType(3);
    value->SetBu_Origin(5);
    value->SetBu_Min(4.9);
    value->SetBu_Max(5.2);
    TfrmCodificationObjectFormBase panel(&space, c.instance, c.typoSizeItem);
    panel.resize(400, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < panel.tvRows->topLevelItemCount(); ++i)
        if (panel.tvRows->topLevelItem(i)->text(0) == QStringLiteral("Толщина"))
            row = panel.tvRows->topLevelItem(i);
    ASSERT_NE(row, nullptr) << Rows(&panel).join('|').toStdString();
    panel.tvRows->setCurrentItem(nullptr);
    panel.tvRows->clearSelection();
    const QRect cell = panel.tvRows->visualItemRect(row).intersected(
        panel.tvRows->visualRect(panel.tvRows->indexFromItem(row, 1)));
    ASSERT_FALSE(cell.isEmpty());
    const QImage shown = panel.tvRows->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected(shown.size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.setFont(panel.tvRows->font());
        painter.setBrush(panel.tvRows->palette().brush(QPalette::Base));
        painter.setPen(panel.tvRows->palette().color(QPalette::Text));
        DrawPropValueCell(painter, expected.rect(), value);
    }
    EXPECT_EQ(shown, expected) << "the cell is the property painter's";
    // The text of the kind stays the row's text.
    EXPECT_EQ(row->text(1), value->GetDerivedFormatType());
}

// Opening reads every document proxy's document and every sortament's document at once, so that the
// lists need no further reads.
TEST_F(CodificationSetupTest, OpeningReadsTheDocumentsOfProxiesAndSortaments) {
    auto* proxy = Make<TGOST_SORT>();
    auto* standard = Make<TGOST>();
    standard->SetName(QStringLiteral("ГОСТ 8509-93"));
    proxy->SetGost(standard);
    c.sortament->SetGost_SORT(proxy);
    auto* tu = Make<TGOST_TU>();
    auto* tuDocument = Make<TGOST>();
    tuDocument->SetName(QStringLiteral("ТУ 14-1-1"));
    tu->SetGost(tuDocument);
    Save();
    // The catalogue opened again by a session of its own: nothing of it is read yet.
    TObjectSpace fresh;
    fresh.SetConnectionStringSource([this] { return file.connectionString(); });
    ASSERT_TRUE(fresh.ConnectDatabase());
    osys::ObjectSpace& system = *fresh.GetSystem();
    QStringList reads, documents;
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            fresh.SystemPersistence()->setStatementObserver([&](const QString& sql) { reads << sql; });
            for (osys::Object* o : system.knownExtent(system.model().findClass(QStringLiteral("Sortament"))))
                if (TGOST_SORT* document = static_cast<TSortament*>(o)->GetGost_SORT())
                    documents << document->GetGost()->GetName();
            for (osys::Object* o : system.knownExtent(system.model().findClass(QStringLiteral("GOST_Proxy"))))
                documents << static_cast<TGOST_Proxy*>(o)->GetGost()->GetName();
            fresh.SystemPersistence()->setStatementObserver({});
            d->reject();
        },
        &shown);
    ShowCodificationSetup(&fresh, false);
    delete ExistingCodificationSetup();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(reads.isEmpty()) << reads.join('\n').toStdString();
    documents.sort();
    EXPECT_EQ(documents, (QStringList{"ГОСТ 8509-93", "ГОСТ 8509-93", "ТУ 14-1-1"}));
}

// Attributes, tables and template items show the picture of their codification topic; an item without
// a place shows none.
TEST_F(CodificationSetupTest, RowsShowTheirTopicsPicture) {
    TCodificationDM dm(&space);
    const auto topic = [&dm](int number) { return dm.ImageListTopic->Icon(number).pixmap(16, 16).toImage(); };
    ASSERT_NE(topic(0), topic(1));
    ASSERT_NE(topic(1), topic(2));
    c.profileItem->SetNum(-1);
    Run(false, [&](TfrmCodificationSetup* w) {
        using G = TfrmCodificationSetup;
        w->pcPages->setCurrentIndex(2);
        Click(w, G::gTemplates, c.rolled);
        const struct {
            G::TGrid grid;
            osys::Object* row;
            int topic; // -1: no picture
        } rows[] = {
            {G::gAttributes, c.grade, 0},       {G::gAttributes, c.shape, 1},
            {G::gAttributes, sizeAttribute, 2}, {G::gTables, c.gradeTable, 0},
            {G::gTables, c.profileTable, 1},    {G::gItems, c.gradeItem, 0},
            {G::gItems, c.typoSizeItem, 2},     {G::gItems, c.profileItem, -1},
        };
        osys::displayAll();
        for (const auto& r : rows) {
            const int at = w->Model(r.grid)->rowOf(r.row);
            ASSERT_GE(at, 0) << r.grid << "/" << r.topic;
            auto* pictures = qobject_cast<TGridPictureDelegate*>(w->Grid(r.grid)->itemDelegateForColumn(0));
            ASSERT_TRUE(pictures) << r.grid;
            const QIcon icon = pictures->Picture(w->Model(r.grid)->index(at, 0));
            if (r.topic < 0) {
                EXPECT_TRUE(icon.isNull()) << r.grid << "/" << at;
            } else {
                EXPECT_EQ(icon.pixmap(16, 16).toImage(), topic(r.topic)) << r.grid << "/" << at;
            }
        }
        // The place and the caption of an item follow the picture.
        const int typoSize = w->Model(G::gItems)->rowOf(c.typoSizeItem);
        EXPECT_EQ(w->Model(G::gItems)->index(typoSize, 1).data().toString(),
                  QString::number(c.typoSizeItem->GetNum() + 1));
        EXPECT_EQ(w->Model(G::gItems)->index(typoSize, 2).data().toString(),
                  c.typoSizeItem->GetDerivedCaption());
        EXPECT_TRUE(w->Model(G::gItems)->index(typoSize, 0).data().toString().isEmpty());
        w->btnCancel->click();
    });
}

} // namespace
