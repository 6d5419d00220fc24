// The settings dialog over a connected session: its pages, its closing steps with the synchronisation
// question, and the undo block that keeps or throws away one opening.
#include "Client/ui/Setup.h"
#include "Client/base/ConfigFile.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/ui/SetupTools.h"
#include "Client/ui/StringEditor.h"
#include "Client/ui/kxImageSelect.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/ui/setup/SetupFixture.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Dialog tests drive modal windows: a step is queued with WhenShown first, then the call that
// shows the window blocks until the step has closed it. A window opened from inside a step follows
// the same rule, so its own step has to be queued before the action that opens it is triggered.
class Setup : public SetupSession {
protected:
    using SetupSession::SetupSession;
    // The settings window survives its closing and is reused by the next opening, so it has to go
    // here, while the session it was opened on still exists. The base TearDown and the destruction
    // of the space come after it. A test that left no window deletes null, which does nothing.
    void TearDown() override {
        delete SetupDialog();
        SetupSession::TearDown();
    }

    // Opens the dialog, runs the step in it and closes it with "Закрыть".
    bool open(const std::function<void(TfrmSetup*)>& step, bool editMode = true) {
        // Queued before ShowSetup, because ShowSetup returns only after the modal loop has ended.
        // A failed ASSERT inside the step leaves just the step's lambda, so the click below still
        // closes the dialog and the test does not hang.
        WhenShown<TfrmSetup>([step](TfrmSetup* dialog) {
            step(dialog);
            dialog->btnOK->click();
        });
        return ShowSetup(&space, editMode);
    }
    // The mask is created in the object system but not saved. Tests that need it as part of the
    // state before an opening call save() afterwards.
    TDesignationPatternMask* mask(const QString& value) {
        auto* m = make<TDesignationPatternMask>();
        m->SetValue(value);
        return m;
    }
    void save() { space.UndoManager()->SaveChanges(0); }
    QStringList masks() { return space.GetDesignationPatternMasks(); }
    TMeasurementEntity* entity(const char* id) {
        return config->GetMeasurementManager()->GetMeasurementEntityByID(QString::fromLatin1(id));
    }
    TMeasurementUnit* unit(const char* id) {
        return config->GetMeasurementManager()->GetMeasurementUnitByID(QString::fromLatin1(id));
    }
    // The string editor of a mask: the steps fill it and press OK, one step per showing.
    static void maskEditor(QStringList texts, QStringList* labels = nullptr) {
        // Ends the recursion and lets a caller pass an empty list without queuing a step that
        // would find no editor.
        if (texts.isEmpty())
            return;
        // The lambda runs after maskEditor has returned, so the texts are copied into it, while
        // labels must point to a list that outlives the editor. The label is recorded at the first
        // showing and not again, since the list is no longer empty then.
        WhenShown<TfrmStringEditor>([texts, labels](TfrmStringEditor* editor) {
            if (labels && labels->isEmpty())
                *labels << editor->LabelParam->text();
            editor->edValue->setText(texts.front());
            // A refused text keeps the editor open for the next step.
            if (texts.size() > 1)
                maskEditor(texts.mid(1), labels);
            // The step for the next text is already queued at this point. If OK refuses the text,
            // the editor's loop goes on and runs that step. With {"", "гост", "ТУ"} the first two
            // are refused and the third closes the editor. Every text but the last must therefore
            // be one that is refused.
            editor->btnOk->click();
            // A last text that is refused would leave the modal loop running with no step to end
            // it, so the editor is cancelled.
            if (texts.size() == 1 && editor->isVisible())
                editor->btnCancel->click();
        });
    }
};

// A row outside the grid, including the -1 that rowOf returns for a missing text, gives an empty
// string instead of a null access.
QString cell(QTreeWidget* grid, int row, int column) {
    QTreeWidgetItem* item = grid->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// Looks at top-level items and returns the first exact match, or -1 when there is none.
int rowOf(QTreeWidget* grid, int column, const QString& text) {
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        if (grid->topLevelItem(i)->text(column) == text)
            return i;
    return -1;
}

// A square of one colour, so that reading pixel (0, 0) is enough to tell which picture was stored.
QImage picture(int size, QRgb color) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST_F(Setup, OpeningTwiceReusesTheWindowAndItsLastPage) {
    TfrmSetup* first = nullptr;
    QStringList defaultsShown;
    // Starts as true so that the check after the closing fails if the step never ran.
    bool perlaxShown = true;
    open([&](TfrmSetup* dialog) {
        first = dialog;
        EXPECT_EQ(dialog->windowTitle(), "Настройка");
        EXPECT_EQ(dialog->PageControl->currentWidget(), dialog->tsMeasurement);
        perlaxShown = dialog->PageControl->isTabVisible(dialog->PageControl->indexOf(dialog->tsPerlax));
        // Walks through the pages and notes the tab titles on which the reset button shows. The
        // button's visibility follows the current page, so it has to be read after the switch.
        for (int i = 0; i < dialog->PageControl->count(); ++i) {
            dialog->PageControl->setCurrentIndex(i);
            if (dialog->btnDefaultSettings->isVisible())
                defaultsShown << dialog->PageControl->tabText(i);
        }
        // The dialog is left on a page other than its first one. Otherwise the second opening
        // could not tell a remembered page from the default.
        dialog->PageControl->setCurrentWidget(dialog->tsTools);
    });
    EXPECT_FALSE(perlaxShown) << "the outside document system is not enabled";
    EXPECT_EQ(defaultsShown, QStringList({"Единицы измерения", "Шрифты"}));
    EXPECT_FALSE(space.UndoManager()->InChanges());
    open([&](TfrmSetup* dialog) {
        EXPECT_EQ(dialog, first);
        EXPECT_EQ(dialog->PageControl->currentWidget(), dialog->tsTools);
        EXPECT_TRUE(dialog->ActionToolInsert->isEnabled());
        EXPECT_FALSE(dialog->ActionToolUpdate->isEnabled()) << "no tool selected";
        // The dialog is in edit mode here, so the action is disabled because of the page alone.
        EXPECT_FALSE(dialog->ActionMaskInsert->isEnabled()) << "the masks page is not active";
    });
}

TEST_F(Setup, UnitsShowTheirStatusAndTheUserChoosesOne) {
    open([&](TfrmSetup* dialog) {
        EXPECT_EQ(dialog->SelectedEntity(), entity("LENGTH")) << "the first node is selected";
        QTreeWidget* units = dialog->tvUnits;
        EXPECT_EQ(units->headerItem()->text(0), "Статус");
        // Before: a new user reads lengths in the millimetre, not in the basic metre.
        struct Row {
            const char* designation;
            const char* status;
        };
        // Column 2 holds the designation and column 0 the status: "Б" marks the basic unit, "П"
        // the unit the user reads in, and the hectometre has neither.
        for (const Row& r : {Row{"м", "Б"}, Row{"мм", "П"}, Row{"гм", ""}})
            EXPECT_EQ(cell(units, rowOf(units, 2, QString::fromUtf8(r.designation)), 0),
                      QString::fromUtf8(r.status))
                << r.designation;
        EXPECT_FALSE(dialog->ActionBindUserUnit->isEnabled()) << "no unit selected";
        dialog->SelectUnit(entity("LENGTH"), unit("HM"));
        ASSERT_TRUE(dialog->ActionBindUserUnit->isEnabled());
        dialog->ActionBindUserUnit->trigger();
        // Binding moves "П" from the millimetre to the hectometre, while the metre keeps "Б",
        // because the user's choice does not change the basic unit.
        for (const Row& r : {Row{"м", "Б"}, Row{"мм", ""}, Row{"гм", "П"}})
            EXPECT_EQ(cell(units, rowOf(units, 2, QString::fromUtf8(r.designation)), 0),
                      QString::fromUtf8(r.status))
                << r.designation;
        EXPECT_EQ(entity("LENGTH")->GetUserUnit(), unit("HM"));
        // "Сброс настроек": each entity takes the unit a new user starts with (the engineer's unit of
        // its nature, or of its parent's).
        entity("LENGTH_SMALL")->SetUserUnit(unit("UM"));
        entity("TEMPERATURE")->SetUserUnit(unit("K"));
        // Three entities are off their starting units now: LENGTH in HM, LENGTH_SMALL in UM and
        // TEMPERATURE in K. One click has to bring them back to MM, MM and C, not just the entity
        // selected in the tree.
        dialog->btnDefaultSettings->click();
        EXPECT_EQ(entity("LENGTH")->GetUserUnit(), unit("MM"));
        EXPECT_EQ(entity("LENGTH_SMALL")->GetUserUnit(), unit("MM"));
        EXPECT_EQ(entity("TEMPERATURE")->GetUserUnit(), unit("C"));
        dialog->SelectUnit(entity("TEMPERATURE"), unit("K"));
        // The signal is emitted directly instead of simulating the mouse. It needs the current
        // item that SelectUnit has just set. As this comes after the reset, K is the value that
        // the closing has to keep and save.
        emit dialog->tvUnits->itemDoubleClicked(dialog->tvUnits->currentItem(), 0);
    });
    EXPECT_EQ(entity("TEMPERATURE")->GetUserUnit(), unit("K")) << "a double click binds too";
    EXPECT_TRUE(settingsText().contains("userunit=\"K\"")) << "the closing saves the user's settings";
}

TEST_F(Setup, MasksRefuseEmptyAndDuplicateTextsAndTheDialogStays) {
    // Saved before the opening, so it is the existing text that "гост" collides with: duplicates
    // are found ignoring case.
    mask("ГОСТ");
    save();
    QStringList labels;
    open([&](TfrmSetup* dialog) {
        dialog->PageControl->setCurrentWidget(dialog->tsDP);
        ASSERT_TRUE(dialog->barMasks->isVisibleTo(dialog));
        ASSERT_TRUE(dialog->ActionMaskInsert->isEnabled());
        // The answer is set inside the step because the question comes from the click on btnOK in
        // open(), after the step has returned.
        dialogs.Answer(mrNo); // the synchronisation question when closing
        maskEditor({"", "гост", "ТУ"}, &labels);
        dialog->ActionMaskInsert->trigger();
        ASSERT_NE(dialog->SelectedMask(), nullptr) << "the new mask is focused";
        EXPECT_EQ(dialog->SelectedMask()->GetValue(), "ТУ");
    });
    EXPECT_EQ(labels, QStringList{"Маска"});
    // Read after the closing, since the third message does not exist before it. The order is the
    // empty text, the duplicate, then the synchronisation question.
    const QStringList texts = dialogs.MessageTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join("|").toStdString();
    EXPECT_EQ(texts[0], "Пустые значения недопустимы!");
    EXPECT_EQ(texts[1], "Дубликаты значений недопустимы!");
    EXPECT_EQ(texts[2], "Необходимо выполнить синхронизацию обозначений экземпляров сортаментов.\n\n"
                        "Выполнить ее сейчас?");
    EXPECT_EQ(dialogs.Asked()[2].DialogType, mtWarning);
    // Answering "No" declines the synchronisation, not the edit: the new mask stays.
    EXPECT_EQ(masks(), QStringList({"ГОСТ", "ТУ"}));
}

// Whether the closing asks the synchronisation question: only when the masks differ from those at the
// opening, compared ignoring case.
TEST_F(Setup, TheSynchronisationQuestionFollowsRealMaskChanges) {
    TDesignationPatternMask* gost = mask("ГОСТ");
    save();
    struct Row {
        const char* name;
        std::function<void(TfrmSetup*)> change;
        bool asked;
    };
    // The rows share one mask and run in this order, each on what the previous one left: "ГОСТ"
    // becomes "гост", then "ГОСТ Р", and is deleted at last. The gost pointer is used up to that
    // deletion, so no row that needs it may follow.
    const Row rows[] = {
        {"nothing", [](TfrmSetup*) {}, false},
        {"added and deleted again",
         [&](TfrmSetup* dialog) {
             // The new mask is the selected one after the insertion, so the deletion hits it
             // without a SelectMask. The list ends as it began, and the closing has nothing to ask
             // about.
             maskEditor({"ОСТ"});
             dialog->ActionMaskInsert->trigger();
             dialogs.Answer(mrYes); // the deletion question
             dialog->ActionMaskDelete->trigger();
         },
         false},
        {"case changed only",
         [&](TfrmSetup* dialog) {
             dialog->SelectMask(gost);
             maskEditor({"гост"});
             dialog->ActionMaskUpdate->trigger();
         },
         false},
        {"text changed",
         [&](TfrmSetup* dialog) {
             dialog->SelectMask(gost);
             maskEditor({"ГОСТ Р"});
             dialog->ActionMaskUpdate->trigger();
         },
         true},
        {"deleted",
         [&](TfrmSetup* dialog) {
             dialog->SelectMask(gost);
             // The same deletion is tried with both answers. After "No" the mask must still be
             // there to be selected again; after "Yes" it is gone and the masks differ from the
             // opening.
             dialogs.Answer(mrNo); // the deletion question: kept
             dialog->ActionMaskDelete->trigger();
             dialog->SelectMask(gost);
             dialogs.Answer(mrYes);
             dialog->ActionMaskDelete->trigger();
         },
         true},
    };
    for (const Row& r : rows) {
        // Messages of the previous row would otherwise count as asked in this one.
        dialogs.Clear();
        open([&](TfrmSetup* dialog) {
            dialog->PageControl->setCurrentWidget(dialog->tsDP);
            r.change(dialog);
        });
        // Searches for the question's text instead of counting messages, because the rows that
        // delete a mask also record deletion questions.
        const bool asked =
            dialogs.MessageTexts().contains("Необходимо выполнить синхронизацию обозначений экземпляров "
                                            "сортаментов.\n\nВыполнить ее сейчас?");
        EXPECT_EQ(asked, r.asked) << r.name;
    }
    EXPECT_TRUE(masks().isEmpty()) << "the last row deleted the mask";
}

TEST_F(Setup, WithoutEditModeTheMasksCannotBeChanged) {
    open(
        [&](TfrmSetup* dialog) {
            // The masks page is made active first, so the disabled action is due to the missing
            // edit mode and not to another page being current.
            dialog->PageControl->setCurrentWidget(dialog->tsDP);
            EXPECT_FALSE(dialog->barMasks->isVisibleTo(dialog));
            EXPECT_FALSE(dialog->ActionMaskInsert->isEnabled());
        },
        false);
}

// The same dialog session on a catalogue with content, needed where closing the dialog has
// instances to rename.
class SetupSeeded : public Setup {
protected:
    SetupSeeded() : Setup(testsupport::CatalogueFile::Seeded) {}
    // Reads the name by SQL from the catalogue file, past the objects in memory, so a change that
    // was not written shows up. The code goes into the statement as it is, so it must not contain
    // a quote.
    QString storedName(const char* code) {
        return file.value(
            QStringLiteral("SELECT NAME FROM SORTAMENTEX WHERE CODE = '%1'").arg(QString::fromUtf8(code)));
    }
};

// "Yes" renames every sortament instance after its designation at once; "No" leaves the names.
TEST_F(SetupSeeded, YesSynchronisesTheInstanceNames) {
    // The names are derived from the designations, so the instances get and save theirs before the
    // first round.
    testsupport::GiveInstancesDesignations(*space.GetSystem());
    space.SystemPersistence()->save();
    // "No" goes first and "Yes" second, and both rounds start from the same old name. The answer's
    // number is part of the mask text, which makes the two masks different, so the second round is
    // a real change as well and not a refused duplicate.
    for (const int answer : {mrNo, mrYes}) {
        QSqlQuery(space.Connection()).exec("UPDATE SORTAMENTEX SET NAME = 'старое имя'");
        // The UPDATE above goes past the object system, so the persistence layer is told which
        // table was written directly.
        space.SystemPersistence()->directWrite(QStringLiteral("SORTAMENTEX"));
        dialogs.Clear();
        open([&](TfrmSetup* dialog) {
            dialog->PageControl->setCurrentWidget(dialog->tsDP);
            maskEditor({QStringLiteral("Маска %1").arg(answer)});
            dialog->ActionMaskInsert->trigger();
            dialogs.Answer(answer);
        });
        ASSERT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join("|").toStdString();
        if (answer == mrNo) {
            EXPECT_EQ(storedName("КР20-20"), "старое имя");
            continue;
        }
        for (const char* code : {"КР20-20", "КР25-20"}) {
            const osys::ObjectList found =
                space.SystemPersistence()->findByMember(space.GetSystem()->model().findClass("SortamentEx"),
                                                        "code", osys::Value::string(QString::fromUtf8(code)));
            ASSERT_EQ(found.count(), 1) << code;
            auto* instance = static_cast<TSortamentEx*>(found.at(0));
            // Without this check the comparison below would also pass with an empty stored name
            // and an empty derived one.
            EXPECT_FALSE(instance->GetDerivedName().isEmpty()) << code;
            // The stored name is cut to 255 characters: a derived name of 300 would keep its first
            // 255, a shorter one is stored whole.
            EXPECT_EQ(storedName(code), instance->GetDerivedName().left(255)) << code;
            EXPECT_EQ(instance->GetName(), instance->GetDerivedName().left(255))
                << "the object reads the new name";
        }
    }
}

TEST_F(Setup, TheFontPageListAndItsControls) {
    // The settings are made before the opening, so the dialog has to load them. Page 1 appears as
    // list row 0 and page 6 as row 5.
    TFontManagedPage* materials = config->EnsureFontManagedPage(1);
    materials->GetFont().setPointSize(11);
    materials->SetChecked(true);
    TFontManagedPage* instances = config->EnsureFontManagedPage(6);
    open([&](TfrmSetup* dialog) {
        dialog->PageControl->setCurrentWidget(dialog->tsFonts);
        QListWidget* list = dialog->lbFontManagedPages;
        // The list leaves out two of the configuration's pages, so its length is tied to their
        // count instead of a fixed number.
        const int pages = config->GetDrawPages()->GetElement().Count();
        ASSERT_EQ(list->count(), pages - 2);
        EXPECT_EQ(list->item(0)->text(), "Объекты вкладки Материалы");
        EXPECT_EQ(list->item(5)->text(), "Экземпляры сортаментов");
        list->setCurrentRow(0);
        EXPECT_EQ(dialog->SelectedPage(), materials);
        EXPECT_EQ(dialog->pnTitle->text(), "Объекты вкладки Материалы");
        // 11 is not in the list: it goes in before 12 and is selected.
        QStringList sizes;
        for (int i = 0; i < dialog->cbFontSize->count(); ++i)
            sizes << dialog->cbFontSize->itemText(i);
        EXPECT_EQ(sizes, QStringList({"8", "9", "10", "11", "12", "14", "18", "24"}));
        EXPECT_EQ(dialog->cbFontSize->currentText(), "11");
        // The applicability panel; the font colour follows its box.
        EXPECT_TRUE(dialog->pnAbility->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->pnStatus->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->cbFontColor->isEnabled());
        // While the box is checked, the page's colours come from the applicability and the single
        // font colour is locked. Clearing it swaps the two: the font colour opens and cbAbilited
        // closes.
        dialog->cbColorAbility->setChecked(false);
        EXPECT_FALSE(materials->GetChecked());
        EXPECT_TRUE(dialog->cbFontColor->isEnabled());
        EXPECT_FALSE(dialog->cbAbilited->isEnabled());
        // Changes go to the page at once and the list draws the item in the new font.
        dialog->cbBold->setChecked(true);
        dialog->cbFontSize->setCurrentIndex(dialog->cbFontSize->findText("14"));
        EXPECT_TRUE(materials->GetFont().bold());
        EXPECT_EQ(materials->GetFont().pointSize(), 14);
        EXPECT_TRUE(list->item(0)->font().bold());
        EXPECT_EQ(list->item(0)->font().pointSize(), 14);
        // The colour is picked by the number kept as the item's data, so the check does not depend
        // on the order or names of the colours.
        dialog->cbFontColor->setCurrentIndex(dialog->cbFontColor->findData(QVariant::fromValue<uint>(255)));
        EXPECT_EQ(materials->GetFontColor(), 255);
        // The defaults of a page with applicability.
        dialog->btnDefaults->click();
        // Each value differs from what was set above (14, bold, 255, unchecked), so the button
        // must have reset them all.
        EXPECT_EQ(materials->GetFont().pointSize(), 8);
        EXPECT_FALSE(materials->GetFont().bold());
        EXPECT_EQ(materials->GetFontColor(), 0);
        EXPECT_EQ(materials->GetColorNotAbilited(), 8421504);
        EXPECT_TRUE(materials->GetChecked());
        // The page of the sortament instances shows the status panel.
        list->setCurrentRow(5);
        EXPECT_EQ(dialog->SelectedPage(), instances);
        EXPECT_FALSE(dialog->pnAbility->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->pnStatus->isVisibleTo(dialog));
        // Clearing the box disables the picture choice. The colour chosen next is still expected
        // in the settings, since switching the display off does not drop its details.
        dialog->cbStatus->setChecked(false);
        EXPECT_FALSE(dialog->ImageSelect[1]->isEnabled());
        dialog->cbColorStatus[2]->setCurrentIndex(
            dialog->cbColorStatus[2]->findData(QVariant::fromValue<uint>(255)));
    });
    // Checked after open() has returned, because the status display reaches the configuration when
    // the dialog closes.
    EXPECT_FALSE(config->GetDrawSortamentEx()->GetEnabled()) << "the status display is stored at closing";
    EXPECT_EQ(config->EnsureSortamentExDrawing(2)->GetColor(), 255);
}

TEST_F(Setup, APictureThatIsNot16x16IsRefusedAndTheOldOneStays) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png"), small = dir.filePath("small.png");
    ASSERT_TRUE(picture(32, qRgb(255, 0, 0)).save(big));
    ASSERT_TRUE(picture(16, qRgb(0, 0, 255)).save(small));
    // Three colours tell the pictures apart: green is the old one, red the one of the wrong size,
    // blue the accepted one.
    const QImage old = picture(16, qRgb(0, 255, 0));
    config->EnsureSortamentExDrawing(1)->SetBitmap(&old);
    open([&](TfrmSetup* dialog) {
        dialog->PageControl->setCurrentWidget(dialog->tsFonts);
        dialog->lbFontManagedPages->setCurrentRow(5);
        // The picture buttons are disabled while the status display is off, and a click on a
        // disabled button does nothing.
        dialog->cbStatus->setChecked(true);
        dialogs.AnswerFile(big); // refused; the chooser is asked again and cancelled
        dialog->ImageSelect[1]->ButtonSelect()->click();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Размер изображения должен быть 16x16!"});
        // The last request being another file chooser shows that the refusal led back to the
        // choice instead of ending it.
        EXPECT_EQ(dialogs.Asked().back().Kind, TDialogRequest::OpenFile);
        EXPECT_EQ(config->EnsureSortamentExDrawing(1)->GetBitmap()->pixel(0, 0), qRgb(0, 255, 0));
        dialogs.AnswerFile(small);
        dialog->ImageSelect[1]->ButtonSelect()->click();
        EXPECT_EQ(config->EnsureSortamentExDrawing(1)->GetBitmap()->pixel(0, 0), qRgb(0, 0, 255))
            << "stored at once";
        // Clearing is tried on another status than the one just loaded, so the checks after the
        // closing show that the two do not affect each other.
        dialog->ImageSelect[0]->ButtonClear()->click();
    });
    EXPECT_EQ(config->EnsureSortamentExDrawing(0)->GetBitmap(), nullptr);
    EXPECT_EQ(config->EnsureSortamentExDrawing(1)->GetBitmap()->pixel(0, 0), qRgb(0, 0, 255));
}

// The form manager told the dialog to throw the opening away: units, masks, tools, fonts and pictures
// are as before, no question is asked, and the settings file keeps the old values.
TEST_F(Setup, TheDiscardPathRestoresEverySetting) {
    // The mask and the tool are saved before the opening, which makes them part of the state to
    // come back to.
    mask("ГОСТ");
    TExternalTool* calc = tool("Калькулятор", "calc.sh");
    save();
    TFontManagedPage* page = config->EnsureFontManagedPage(2);
    page->GetFont().setPointSize(10);
    const QImage old = picture(16, qRgb(0, 255, 0));
    config->EnsureSortamentExDrawing(0)->SetBitmap(&old);
    open([&](TfrmSetup* dialog) {}); // the file now holds the settings before the opening
    const QString before = settingsText();
    // One change of each kind: a unit, a mask, a tool added and another deleted, a font and a
    // picture. The discard has to undo them all together.
    open([&](TfrmSetup* dialog) {
        dialog->SelectUnit(entity("LENGTH"), unit("HM"));
        dialog->ActionBindUserUnit->trigger();
        dialog->PageControl->setCurrentWidget(dialog->tsDP);
        maskEditor({"ТУ"});
        dialog->ActionMaskInsert->trigger();
        dialog->PageControl->setCurrentWidget(dialog->tsTools);
        WhenShown<TfrmSetupTools>([](TfrmSetupTools* editor) {
            editor->edCaption->setText("Новый");
            editor->edProgram->setText("new.sh");
            editor->btnOK->click();
        });
        dialog->ActionToolInsert->trigger();
        dialog->SelectTool(calc);
        dialogs.Answer(mrYes);
        dialog->ActionToolDelete->trigger();
        dialog->PageControl->setCurrentWidget(dialog->tsFonts);
        // Row 1 is page 2, whose point size was set to 10 above.
        dialog->lbFontManagedPages->setCurrentRow(1);
        dialog->cbItalic->setChecked(true);
        dialog->cbFontSize->setCurrentIndex(dialog->cbFontSize->findText("24"));
        dialog->ImageSelect[0]->ButtonClear()->click();
        // Comes last, when all changes are made. open() still clicks the closing button
        // afterwards, and that click must not turn the discard into a normal closing.
        dialog->TrackedFormNotify(1);
    });
    // The deletion question is the single message. An ordinary closing with the added mask would
    // also have asked about the synchronisation.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить \"Калькулятор\"?"})
        << "no synchronisation question";
    EXPECT_EQ(entity("LENGTH")->GetUserUnit(), unit("MM"));
    EXPECT_EQ(masks(), QStringList{"ГОСТ"});
    QStringList captions;
    for (TExternalTool* t : config->GetExternalTools())
        captions << t->GetCaption();
    EXPECT_EQ(captions, QStringList{"Калькулятор"});
    EXPECT_FALSE(page->GetFont().italic());
    EXPECT_EQ(page->GetFont().pointSize(), 10);
    // Fatal, because the next line reads a pixel through this pointer.
    ASSERT_NE(config->EnsureSortamentExDrawing(0)->GetBitmap(), nullptr);
    EXPECT_EQ(config->EnsureSortamentExDrawing(0)->GetBitmap()->pixel(0, 0), qRgb(0, 255, 0));
    // The whole text is compared, so a changed value anywhere in the file would fail the test,
    // including settings not checked above.
    EXPECT_EQ(settingsText(), before);
    EXPECT_FALSE(space.UndoManager()->InChanges());
}

// The outside system's password: shown masked, kept in the secret store (in the form the login object
// holds), never in the settings file; with the system disabled neither shown nor stored.
TEST_F(Setup, ThePasswordGoesThroughTheSecretStoreOnly) {
    TPerlaxIntegrator* perlax = config->GetPerlaxIntegrator();
    perlax->SetEnabled(false);
    // The fields can be filled from code even though the page is hidden, so this shows that the
    // closing itself skips them while the system is disabled.
    open([&](TfrmSetup* dialog) {
        dialog->edPerlaxLogin->setText("скрытый");
        dialog->edPerlaxPassword->setText("скрытый");
    });
    EXPECT_TRUE(perlax->GetLogin().isEmpty());
    EXPECT_TRUE(perlax->GetPassword().isEmpty());

    perlax->SetEnabled(true);
    open([&](TfrmSetup* dialog) {
        EXPECT_TRUE(dialog->PageControl->isTabVisible(dialog->PageControl->indexOf(dialog->tsPerlax)));
        EXPECT_EQ(dialog->edPerlaxPassword->echoMode(), QLineEdit::Password);
        dialog->edPerlaxLogin->setText("anna");
        // Non-Latin letters, a space, a semicolon and quotes have to come back unchanged from the
        // stored form.
        dialog->edPerlaxPassword->setText("пароль 1;\"x\"");
    });
    EXPECT_EQ(perlax->GetLogin(), "anna");
    EXPECT_EQ(DecodeStoredPassword(perlax->GetPassword()), "пароль 1;\"x\"");
    const QString saved = settingsText();
    EXPECT_TRUE(saved.contains("login=\"anna\""));
    // The file is searched for both forms: the encoded password that the login object holds and a
    // piece of the plain one.
    EXPECT_FALSE(saved.contains(perlax->GetPassword()));
    EXPECT_FALSE(saved.contains("пароль"));
    QString stored;
    // The entry is found by a name built from the configuration's id and the login object, so each
    // configuration has its own password entry.
    ASSERT_EQ(platform::secrets::read(SecretStoreService(),
                                      SettingsSecretName(config->GetId(), "perlaxIntegrator"), stored),
              platform::secrets::Status::Found);
    EXPECT_EQ(DecodeStoredPassword(stored), "пароль 1;\"x\"");
    QString shown;
    // A later opening has to fill the field with the decoded password, not with its stored form.
    open([&](TfrmSetup* dialog) { shown = dialog->edPerlaxPassword->text(); });
    EXPECT_EQ(shown, "пароль 1;\"x\"");
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder.
TEST_F(Setup, ScreenshotOfTheFontsPage) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    // Bold, coloured and italic entries make the list's own drawing visible, and row 5 below
    // brings up the status panel.
    config->EnsureFontManagedPage(2)->GetFont().setBold(true);
    config->EnsureFontManagedPage(3)->SetFontColor(255);
    config->EnsureFontManagedPage(4)->GetFont().setItalic(true);
    open([&](TfrmSetup* dialog) {
        dialog->PageControl->setCurrentWidget(dialog->tsFonts);
        dialog->lbFontManagedPages->setCurrentRow(5);
        const QImage shot = dialog->grab().toImage();
        EXPECT_TRUE(shot.save(dir + "/setup-fonts.png"));
    });
}

} // namespace
