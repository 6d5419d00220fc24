// The ordering dialog, the filter window with its name dialog and the inherited value's source, each
// opened from the panel's command and driven through its controls.
#include "Client/catalogue/properties/InheritedPropValueInfo.h"
#include "Client/catalogue/properties/OrderingProperties.h"
#include "Client/catalogue/properties/PropDefFilter.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "tests/Client/catalogue/properties/PropertiesFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class OrderingTest : public PropertiesFixture {};
class FilterTest : public PropertiesFixture {
protected:
    // Runs the act on the filter window once the panel's "Изменить фильтр..." opens it.
    void OnFilterWindow(std::function<void(TfrmPropDefFilter*)> act) {
        WhenModal(
            [act](QDialog* d) {
                auto* window = qobject_cast<TfrmPropDefFilter*>(d);
                ASSERT_NE(window, nullptr);
                act(window);
            },
            &ran);
    }
    // Answers the name dialog the action opens with the text, then OK.
    static void NameDialog(QAction* action, const QString& name) {
        bool named = false;
        WhenModal(
            [name](QDialog* d) {
                auto* editor = qobject_cast<TfrmPropDefFilterEditor*>(d);
                ASSERT_NE(editor, nullptr);
                editor->edName->setText(name);
                editor->btnOK->click();
            },
            &named);
        action->trigger();
        EXPECT_TRUE(named);
    }
    QModelIndex GroupIndex(TfrmPropDefFilter* w, TPropDefGroup* group) {
        w->btv->expandAll();
        w->btv->GetBoldProperties()->displayAll();
        return w->btv->GetBoldProperties()->indexOf(group);
    }
    int Picture(TfrmPropDefFilter* w, TPropDefGroup* group) {
        w->btv->GetBoldProperties()->displayAll();
        return GroupIndex(w, group).data(osys::ObjectTreeModel::ImageIndexRole).toInt();
    }
    // The check picture the tree draws on the group's row (its index in the tree's picture list), found
    // in a grab of the tree where the picture's opaque pixels match; -1 when none of them shows. The
    // row is read unselected (a selected picture is drawn tinted).
    static int Drawn(TfrmPropDefFilter* w, TPropDefGroup* group) {
        QCoreApplication::processEvents();
        const QModelIndex index = w->btv->GetBoldProperties()->indexOf(group);
        if (!index.isValid())
            return -1;
        w->btv->selectionModel()->clearSelection();
        const QImage shot = w->btv->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect row = w->btv->visualRect(index).intersected(shot.rect());
        TImageList* pictures = w->btv->Images();
        for (int picture = 0; pictures && picture < pictures->Count(); ++picture) {
            const QImage image = pictures->Image(picture).convertToFormat(QImage::Format_ARGB32);
            for (int y = row.top(); y + image.height() <= row.bottom() + 1; ++y)
                for (int x = row.left(); x + image.width() <= row.right() + 1; ++x) {
                    bool same = true;
                    for (int j = 0; same && j < image.height(); ++j)
                        for (int i = 0; same && i < image.width(); ++i) {
                            const QRgb p = image.pixel(i, j);
                            same = qAlpha(p) < 255 || shot.pixel(x + i, y + j) == p;
                        }
                    if (same)
                        return picture;
                }
        }
        return -1;
    }
    static bool Checked(TPropDefGroup* group, TPropDefFilter* filter) {
        return TfrmPropDefFilter::GroupChecked(group, filter);
    }
    bool ran = false;
};
class InheritedInfoTest : public PropertiesFixture {};

// Every readable text comes back as it was; what cannot be read takes the default "AIOD+" parts, so
// the dialog opens and OK writes a valid text.
TEST_F(OrderingTest, TextRoundTripAndMalformedTexts) {
    for (const char* type : {"A", "U"})
        for (const char* blocks : {"DIO", "DOI", "IDO", "IOD", "ODI", "OID"})
            for (const char* tmpl : {"+", "-"}) {
                const QString text =
                    QString::fromLatin1(type) + QString::fromLatin1(blocks) + QString::fromLatin1(tmpl);
                SCOPED_TRACE(text.toStdString());
                EXPECT_TRUE(TPropertiesOrdering::IsValid(text));
                EXPECT_EQ(TPropertiesOrdering::Read(text).Text(), text);
            }
    const struct {
        const char* stored;
        const char* read;
    } bad[] = {
        {"", "AIOD+"},    {"X", "AIOD+"},          {"UDDD+", "UIOD+"},
        {"UIO", "UIOD+"}, {"UODI*", "UODI+"},      {"uodi-", "AIOD-"},
        {"UOD", "UIOD+"}, {"UOID+extra", "UOID+"}, {"'; drop", "AIOD+"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.stored);
        EXPECT_FALSE(TPropertiesOrdering::IsValid(QString::fromLatin1(b.stored)));
        const QString text = TPropertiesOrdering::Read(QString::fromLatin1(b.stored)).Text();
        EXPECT_EQ(text, QString::fromLatin1(b.read));
        EXPECT_TRUE(TPropertiesOrdering::IsValid(text));
    }
}

// From the panel (Alt+S): a text that begins with "A" shows the alphabetical choice with the user
// panel hidden; switching to user-defined shows the stored order; moving the inherited row up over
// the designation row turns U,D,I,O,+ into U,I,D,O,+; "По шаблону" shows only on the designation row.
TEST_F(OrderingTest, DialogFromThePanelMovesBlocks) {
    TUserConfig* config = space.GetCurrentConfig();
    config->SetSortProperties(QStringLiteral("ADIO+"));
    Panel(steel20);
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* dialog = qobject_cast<TfrmOrderingProperties*>(d);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Сортировка свойств объектов"));
            EXPECT_TRUE(dialog->rbAlphabetical->isChecked());
            EXPECT_FALSE(dialog->pnUserSettings->isVisible());
            dialog->rbUser->click();
            EXPECT_TRUE(dialog->pnUserSettings->isVisible());
            EXPECT_EQ(dialog->ShownBlocks(), QStringLiteral("DIO"));
            EXPECT_TRUE(dialog->ActionByTemplate->isVisible()); // D focused
            EXPECT_FALSE(dialog->ActionUp->isEnabled());
            dialog->tlBlocks->setCurrentItem(dialog->tlBlocks->topLevelItem(1));
            EXPECT_FALSE(dialog->ActionByTemplate->isVisible());
            dialog->ActionUp->trigger();
            EXPECT_EQ(dialog->ShownBlocks(), QStringLiteral("IDO"));
            EXPECT_EQ(dialog->tlBlocks->currentItem()->text(0), QStringLiteral("I"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        },
        &ran);
    Press(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(ran);
    EXPECT_EQ(config->GetSortProperties(), QStringLiteral("UIDO+"));

    // Cancel writes nothing; the alphabetical type keeps the block order when written.
    config->SetSortProperties(QStringLiteral("UODI-"));
    WhenModal([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); }, &ran);
    panel->ActionOrdering->trigger();
    EXPECT_EQ(config->GetSortProperties(), QStringLiteral("UODI-"));
    WhenModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<TfrmOrderingProperties*>(d);
            dialog->rbAlphabetical->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        },
        &ran);
    panel->ActionOrdering->trigger();
    EXPECT_EQ(config->GetSortProperties(), QStringLiteral("AODI-"));

    // A stored text that cannot be read opens with the default blocks and OK writes a valid text.
    config->SetSortProperties(QStringLiteral("U?X"));
    WhenModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<TfrmOrderingProperties*>(d);
            EXPECT_EQ(dialog->ShownBlocks(), QStringLiteral("IOD"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        },
        &ran);
    panel->ActionOrdering->trigger();
    EXPECT_EQ(config->GetSortProperties(), QStringLiteral("UIOD+"));
}

// A new filter (Ins) starts with every group unchecked; a name that exists already (compared as it
// stands: an apostrophe is an ordinary letter) is refused with the warning; a name differing only in
// letter case is another filter. Renaming to an existing name switches to that filter.
TEST_F(FilterTest, NewAndRenameCompareNamesInCode) {
    Panel(steel20);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Фильтр свойств"));
        dialogs.Answer(mrOk);
        NameDialog(w->ActionNew, QStringLiteral("Д'Артаньян"));
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{QStringLiteral("Фильтр \"Д'Артаньян\" уже существует")});
        const int before = w->Filters().size();
        NameDialog(w->ActionNew, QStringLiteral("д'артаньян"));
        ASSERT_EQ(w->Filters().size(), before + 1);
        TPropDefFilter* made = w->CurrentFilter();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetName(), QStringLiteral("д'артаньян"));
        EXPECT_FALSE(Checked(mechanical, made));
        EXPECT_FALSE(Checked(filterRoot, made));
        EXPECT_EQ(Picture(w, filterRoot), 0);

        dialogs.Clear();
        dialogs.Answer(mrOk);
        NameDialog(w->ActionRename, QStringLiteral("Механика"));
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Фильтр \"Механика\" уже существует")});
        EXPECT_EQ(w->CurrentFilter(), mechanicsFilter)
            << (w->CurrentFilter() ? w->CurrentFilter()->GetName().toStdString() : "none");
        EXPECT_EQ(w->cbFilters->currentText(), QStringLiteral("Механика"));
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
}

// Reversing a group flips it and gives its subgroups the same state; the pictures follow (2 checked,
// 1 partly below, 0 not). Select all and unselect all cover every group; the "all" filter allows
// nothing of it.
TEST_F(FilterTest, ReverseSelectAllAndTheAllFilter) {
    ShowPropDefFilters(nullptr, nullptr); // no space: nothing opens
    Panel(steel20);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        w->SetCurrentFilter(mechanicsFilter);
        w->btv->setCurrentIndex(GroupIndex(w, mechanical));
        w->UpdateActions();
        ASSERT_TRUE(w->ActionReverse->isEnabled());
        w->ActionReverse->trigger();
        EXPECT_TRUE(Checked(mechanical, mechanicsFilter));
        EXPECT_EQ(Picture(w, mechanical), 2);
        EXPECT_EQ(Picture(w, filterRoot), 1);
        w->btv->setCurrentIndex(GroupIndex(w, filterRoot));
        w->ActionReverse->trigger(); // checks the root and both subgroups
        EXPECT_TRUE(Checked(filterRoot, mechanicsFilter));
        EXPECT_TRUE(Checked(thermal, mechanicsFilter));
        w->ActionReverse->trigger(); // unchecks all three
        EXPECT_FALSE(Checked(filterRoot, mechanicsFilter));
        EXPECT_FALSE(Checked(mechanical, mechanicsFilter));
        EXPECT_FALSE(Checked(thermal, mechanicsFilter));
        w->ActionSelectAll->trigger();
        EXPECT_TRUE(Checked(thermal, mechanicsFilter));
        EXPECT_TRUE(Checked(mechanical, mechanicsFilter));
        w->ActionUnselectAll->trigger();
        EXPECT_FALSE(Checked(mechanical, mechanicsFilter));

        w->SetCurrentFilter(allFilter);
        w->UpdateActions();
        for (QAction* a :
             {w->ActionDelete, w->ActionRename, w->ActionSelectAll, w->ActionUnselectAll, w->ActionReverse})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_EQ(Picture(w, thermal), 2);
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
}

// What the tree draws follows every command as the user gives it (the picture list: 0 not checked,
// 1 partly checked below, 2 checked): the grab is read, not the model behind it.
TEST_F(FilterTest, DrawnCheckPicturesFollowEveryCommand) {
    Panel(steel20);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        w->SetCurrentFilter(mechanicsFilter);
        w->btv->expandAll();
        QCoreApplication::processEvents();
        const auto drawn = [&] {
            return QList<int>{Drawn(w, filterRoot), Drawn(w, mechanical), Drawn(w, thermal)};
        };
        const auto focus = [&](TPropDefGroup* group) {
            w->btv->setCurrentIndex(w->btv->GetBoldProperties()->indexOf(group));
            w->UpdateActions();
        };
        EXPECT_EQ(drawn(), (QList<int>{0, 0, 0}));
        focus(mechanical);
        w->ActionReverse->trigger();
        EXPECT_EQ(drawn(), (QList<int>{1, 2, 0})) << "Изменить выделение";
        w->ActionSelectAll->trigger();
        EXPECT_EQ(drawn(), (QList<int>{2, 2, 2})) << "Выделить все";
        w->ActionUnselectAll->trigger();
        EXPECT_EQ(drawn(), (QList<int>{0, 0, 0})) << "Отменить выделение";
        focus(filterRoot);
        w->ActionReverse->trigger();
        EXPECT_EQ(drawn(), (QList<int>{2, 2, 2})) << "the root with its subgroups";
        focus(filterRoot);
        w->ActionReverse->trigger();
        EXPECT_EQ(drawn(), (QList<int>{0, 0, 0})) << "and back";
        // The "all" filter draws every group checked.
        w->SetCurrentFilter(allFilter);
        EXPECT_EQ(drawn(), (QList<int>{2, 2, 2})) << "the all filter";
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
}

// A double click on a row, on the row as the tree draws it, reverses it as "Изменить выделение" does:
// an unticked group is ticked (with its subgroups), a ticked one unticked; read from the grab.
TEST_F(FilterTest, DoubleClickOnARowReversesIt) {
    Panel(steel20);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        w->SetCurrentFilter(mechanicsFilter);
        w->btv->expandAll();
        QCoreApplication::processEvents();
        const auto drawn = [&] {
            return QList<int>{Drawn(w, filterRoot), Drawn(w, mechanical), Drawn(w, thermal)};
        };
        const auto doubleClick = [&](TPropDefGroup* group) {
            const QModelIndex index = w->btv->GetBoldProperties()->indexOf(group);
            ASSERT_TRUE(index.isValid());
            const QPoint at = w->btv->visualRect(index).center();
            QTest::mouseClick(w->btv->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(w->btv->viewport(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
        };
        const struct {
            TPropDefGroup* group;
            QList<int> drawn;
            bool mechanicalTicked;
        } steps[] = {
            {mechanical, {1, 2, 0}, true},  // ticked
            {mechanical, {0, 0, 0}, false}, // and unticked again
            {filterRoot, {2, 2, 2}, true},  // the root with its subgroups
            {thermal, {2, 2, 0}, true},     // a subgroup unticked alone
            {filterRoot, {0, 0, 0}, false}, // the root unticked with all below it
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.group->GetName().toStdString());
            doubleClick(step.group);
            EXPECT_EQ(drawn(), step.drawn);
            EXPECT_EQ(Checked(mechanical, mechanicsFilter), step.mechanicalTicked);
        }
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
}

// With only the "all" filter the combo is disabled and nothing of the filter can be edited.
TEST_F(FilterTest, OnlyTheAllFilterOffersNothingToEdit) {
    for (TPropDefFilter* f : {mechanicsFilter, quoteFilter, emptyFilter})
        f->deleteObject();
    Panel(steel20);
    EXPECT_FALSE(panel->cbFilters->isEnabled());
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        EXPECT_EQ(w->Filters().size(), 1);
        EXPECT_EQ(w->CurrentFilter(), allFilter);
        EXPECT_FALSE(w->cbFilters->isEnabled());
        w->btv->setCurrentIndex(GroupIndex(w, mechanical));
        w->UpdateActions();
        for (QAction* a :
             {w->ActionDelete, w->ActionRename, w->ActionSelectAll, w->ActionUnselectAll, w->ActionReverse})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_TRUE(w->ActionNew->isEnabled());
        EXPECT_TRUE(w->ActionInform->isEnabled());
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
}

// Cancel after changes asks before discarding them and undoes them; No keeps the window open.
TEST_F(FilterTest, CancelAfterChangesAsksAndUndoes) {
    Panel(steel20);
    panel->SetShowInherited(true);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        w->SetCurrentFilter(mechanicsFilter);
        w->ActionSelectAll->trigger();
        ASSERT_TRUE(Checked(thermal, mechanicsFilter));
        dialogs.Answer(mrNo);
        w->btnCancel->click();
        EXPECT_TRUE(w->isVisible());
        dialogs.Answer(mrYes);
        w->btnCancel->click();
        EXPECT_FALSE(w->isVisible());
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{QStringLiteral("Отказываетесь от внесенных изменений?"),
                                                   QStringLiteral("Отказываетесь от внесенных изменений?")}));
    EXPECT_FALSE(Checked(thermal, mechanicsFilter));
    EXPECT_EQ(space.UndoManager()->Level(), 0);
}

// Delete asks, then 500 ms later the first filter becomes current; a window closed within that time
// runs nothing afterwards.
TEST_F(FilterTest, DeleteWaitsForItsTimerAndClosingStopsIt) {
    Panel(steel20);
    OnFilterWindow([&](TfrmPropDefFilter* w) {
        w->SetCurrentFilter(emptyFilter);
        dialogs.Answer(mrYes);
        w->ActionDelete->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Удалить фильтр \"пустой\"?")});
        EXPECT_FALSE(w->Filters().contains(emptyFilter));
        EXPECT_TRUE(w->Timer.isActive());
        EXPECT_FALSE(w->cbFilters->isEnabled());
        QTest::qWait(TfrmPropDefFilter::DeleteDelayMs + 200);
        EXPECT_EQ(w->CurrentFilter(), allFilter);
        EXPECT_TRUE(w->cbFilters->isEnabled());

        w->SetCurrentFilter(quoteFilter);
        dialogs.Answer(mrYes);
        w->ActionDelete->trigger();
        EXPECT_TRUE(w->Timer.isActive());
        w->btnOK->click();
    });
    panel->ActionChangeFilter->trigger();
    EXPECT_TRUE(ran);
    QTest::qWait(TfrmPropDefFilter::DeleteDelayMs + 200); // nothing left to run, nothing crashes
    QStringList names;
    for (TPropDefFilter* f : space.GetCurrentConfig()->GetPropDefFilter())
        names << f->GetName();
    EXPECT_FALSE(names.contains(QStringLiteral("Д'Артаньян")));
    EXPECT_TRUE(names.contains(QStringLiteral("Механика")));
}

// The name dialog: captions by mode, OK only with a non-empty trimmed name.
TEST_F(FilterTest, NameDialogModes) {
    for (const auto& [mode, caption] : {std::pair{0, "Добавление"}, {1, "Изменение"}, {2, "Информация"}}) {
        SCOPED_TRACE(caption);
        bool ran = false;
        WhenModal(
            [&, mode = mode, caption = caption](QDialog* d) {
                auto* editor = qobject_cast<TfrmPropDefFilterEditor*>(d);
                ASSERT_NE(editor, nullptr);
                EXPECT_EQ(editor->windowTitle(), QString::fromUtf8(caption));
                EXPECT_EQ(editor->edName->isReadOnly(), mode == 2);
                editor->edName->setText(QStringLiteral("   "));
                EXPECT_FALSE(editor->btnOK->isEnabled());
                editor->edName->setText(QStringLiteral("  Тепло "));
                EXPECT_TRUE(editor->btnOK->isEnabled());
                editor->btnOK->click();
            },
            &ran);
        QString name;
        EXPECT_TRUE(EditFilterName(mode, name));
        EXPECT_EQ(name, QStringLiteral("Тепло"));
    }
}

// The source of an inherited value (Alt+F3 on an inherited row): the owner's class and display value;
// the button opens the owner's information where its class has one, and is disabled otherwise.
TEST_F(InheritedInfoTest, ShowsTheOwnerAndItsInformationButton) {
    RegisterPropertiesPanel();
    Panel(steel20);
    Focus(inheritedValue);
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* dialog = qobject_cast<TfrmInheritedPropValueInfo*>(d);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Информация об источнике свойства"));
            EXPECT_EQ(dialog->lbClass->text(), steels->GetDisplayName());
            EXPECT_EQ(dialog->btnObject->text(), steels->GetDisplayValue());
            EXPECT_EQ(dialog->btnObject->isEnabled(), steels->CanRunInform());
            EXPECT_GE(dialog->width(), 250) << "as shown, whatever its texts ask for";
        },
        &ran);
    Press(Qt::Key_F3, Qt::AltModifier);
    EXPECT_TRUE(ran);

    // An object whose class has no information dialog.
    auto* filterOwner = mechanicsFilter;
    TfrmInheritedPropValueInfo dialog;
    dialog.SetObject(filterOwner);
    EXPECT_FALSE(dialog.btnObject->isEnabled());
    // A display value with '&' is shown as it stands.
    steels->SetName(QStringLiteral("Стали & сплавы"));
    dialog.SetObject(steels);
    EXPECT_EQ(dialog.btnObject->text(),
              QString(steels->GetDisplayValue()).replace(QStringLiteral("&"), QStringLiteral("&&")));
}

} // namespace
