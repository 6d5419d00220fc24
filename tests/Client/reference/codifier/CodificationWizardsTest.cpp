// The five codifier wizards run modally on the wizard driver and are driven through their controls and
// the window's actions: when "Готово"/OK may be pressed, which fields make the wizard changed, the
// template item's table list and typo-size rule, the group's sibling-code check, and what reaches the
// catalogue file after a finished or cancelled run.
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/base/DialogTools.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"
#include "testsupport/ui/WizardShown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

// The window's state as the user meets it.
bool CanFinish(TkxWizardForm* w) {
    // In insert mode the finishing button is ActionNext, in the other modes it is ActionOK. The
    // answer is simply whether that action is enabled, so it reflects the state the wizard has
    // reached after the last change of a field.
    return w->Wizard()->Mode() == wmInsert ? w->ActionNext->isEnabled() : w->ActionOK->isEnabled();
}

// Takes the same branch on the mode as CanFinish, so a test presses exactly the action whose
// enabled state it can ask about. When the wizard accepts, the window closes; when it refuses, the
// window is still modal after this returns.
void Finish(TkxWizardForm* w) {
    if (w->Wizard()->Mode() == wmInsert)
        w->ActionNext->trigger();
    else
        w->ActionOK->trigger();
}

// Looks a control up by type and object name together, so a control renamed or replaced by another
// class is reported with the name that was asked for. The check is EXPECT because a gtest ASSERT
// cannot be used in a function that returns a value. The name must exist in the window, since
// callers use the pointer directly.
template <class T> T* Find(TkxWizardForm* w, const char* name) {
    T* child = w->findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(child) << name;
    return child;
}

void Retype(TkxWizardForm* w, const char* name, const QString& text) {
    RetypeText(Find<QLineEdit>(w, name), text);
}

void ChooseCombo(TkxWizardForm* w, const char* name, const QString& text) {
    auto* combo = Find<QComboBox>(w, name);
    // findText gives -1 for a text that is not in the list, and index -1 clears the choice. A
    // misspelt text therefore shows up as an empty combo and not as the previous choice being
    // kept.
    combo->setCurrentIndex(combo->findText(text));
}

// Returns the rows from top to bottom, so comparing the result with an expected list checks the
// order of the tables as well as their presence.
QStringList ListTexts(TkxWizardForm* w) {
    QStringList texts;
    auto* list = Find<QListWidget>(w, "blhTables");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void ChooseTable(TkxWizardForm* w, const QString& name) {
    auto* list = Find<QListWidget>(w, "blhTables");
    const auto found = list->findItems(name, Qt::MatchExactly);
    // Exactly one match is required: with none there is no front element to take, and with two the
    // choice would be ambiguous. ASSERT leaves only this helper, so the calling act goes on after
    // a failure.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->setCurrentItem(found.front());
}

// Adds to the base fixture a way to run a modal entry from start to end. The entry blocks until
// its window closes, so what the user does is handed over beforehand as a callback, and results
// come back through variables the callback captures by reference.
class WizardsTest : public CodifierTest {
protected:
    // Runs an entry with the act on its window; the window the act leaves open is cancelled.
    template <class F> osys::Object* Run(F entry, std::function<void(TkxWizardForm*)> act) {
        dialogs.Clear();
        // Set once the callback has run. Without it a window that never showed would go unnoticed,
        // because the checks written inside the act would just not be executed.
        bool ran = false;
        // The window takes its first step once it has shown; the user acts after that.
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* w) {
                // Runs while the entry is still inside its modal loop, so references to locals of
                // the test and of Run stay valid here. The act may close the window itself with
                // Finish; otherwise the step below closes it.
                act(w);
                // A window still open is left without saving what changed.
                if (QApplication::activeModalWidget() == w)
                    dialogs.Answer(mrYes);
            },
            &ran);
        // The callback has to be in place before this call, because control returns here only
        // after the window is gone. The result is the edited or created object, or null after a
        // cancelled run.
        osys::Object* result = entry();
        EXPECT_TRUE(ran);
        return result;
    }
    // Opens the group wizard for a new group under the given parent; a null parent asks for a
    // group at the root level. The cast is sound because the entry is the group's own, and it
    // keeps a null result null.
    TCodificationGroup* NewGroup(TCodificationGroup* parent, std::function<void(TkxWizardForm*)> act) {
        return static_cast<TCodificationGroup*>(
            Run([&] { return EditCodificationGroup(&space, wmInsert, nullptr, parent); }, std::move(act)));
    }
};

// ---- Completeness --------------------------------------------------------------------------------------

TEST_F(WizardsTest, FinishIsOfferedOnlyForACompletePage) {
    using Act = std::function<void(TkxWizardForm*)>;
    const auto nothing = [](TkxWizardForm*) {};
    // In these rows fill brings the window to the state under test and complete is what CanFinish
    // must then answer. The rows leave out one required field at a time, so a page that ignores
    // one of them fails under its own label.
    const struct {
        const char* label;
        std::function<osys::Object*()> entry;
        Act fill;
        bool complete;
    } cases[] = {
        {"template: empty name", [&] { return EditCodificationTemplate(&space, wmInsert, nullptr); }, nothing,
         false},
        {"template: blank name", [&] { return EditCodificationTemplate(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edName", "   "); }, false},
        {"template: a name", [&] { return EditCodificationTemplate(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edName", "Трубы"); }, true},
        {"attribute: name, no topic", [&] { return EditCodificationAttribute(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) {
             Retype(w, "edName", "Сплав");
             // Clears the topic explicitly, so the row tests a missing topic whatever the combo
             // has selected when the window opens.
             Find<QComboBox>(w, "cbTopic")->setCurrentIndex(-1);
         },
         false},
        {"attribute: topic, no name", [&] { return EditCodificationAttribute(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) { ChooseCombo(w, "cbTopic", "Материал"); }, false},
        {"attribute: both", [&] { return EditCodificationAttribute(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) {
             Retype(w, "edName", "Сплав");
             ChooseCombo(w, "cbTopic", "Профиль");
         },
         true},
        {"table: name and size, no attribute",
         [&] { return EditCodificationTable(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) {
             Retype(w, "edName", "Т1");
             // Clears the attribute for the same reason as the topic above: the missing choice
             // must come from the row and not depend on how the combo starts.
             Find<QComboBox>(w, "cbAttribute")->setCurrentIndex(-1);
         },
         false},
        {"table: all three", [&] { return EditCodificationTable(&space, wmInsert, nullptr); },
         [](TkxWizardForm* w) {
             // The size is not touched here, so the value the spin box opens with has to count as
             // a filled field for this row to be complete.
             Retype(w, "edName", "Т1");
             ChooseCombo(w, "cbAttribute", "Материал.Марка");
         },
         true},
        {"item: table option, none chosen",
         [&] { return EditCodificationTemplateItem(&space, wmInsert, c.gradeOnly, nullptr); }, nothing,
         false},
        {"item: a table chosen",
         [&] { return EditCodificationTemplateItem(&space, wmInsert, c.gradeOnly, nullptr); },
         [](TkxWizardForm* w) { ChooseTable(w, "Профили"); }, true},
        {"item: typo-size",
         [&] { return EditCodificationTemplateItem(&space, wmInsert, c.gradeOnly, nullptr); },
         [](TkxWizardForm* w) { Find<QRadioButton>(w, "rbTypoSize")->click(); }, true},
        {"group: name only", [&] { return EditCodificationGroup(&space, wmInsert, nullptr, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edName", "Трубы"); }, false},
        {"group: code only", [&] { return EditCodificationGroup(&space, wmInsert, nullptr, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edCode", "05"); }, false},
        {"group: both", [&] { return EditCodificationGroup(&space, wmInsert, nullptr, nullptr); },
         [](TkxWizardForm* w) {
             Retype(w, "edName", "Трубы");
             Retype(w, "edCode", "05");
         },
         true},
    };
    for (const auto& k : cases) {
        // Starts from the opposite of the expected answer, so a callback that never ran cannot
        // pass by accident. For a row expecting true the variable begins as false and only
        // CanFinish can turn it.
        bool complete = !k.complete;
        // The act never presses Finish, so Run cancels the window afterwards. A row that fills a
        // complete page thus creates no object that a later row could meet.
        Run(k.entry, [&](TkxWizardForm* w) {
            k.fill(w);
            complete = CanFinish(w);
        });
        EXPECT_EQ(complete, k.complete) << k.label;
    }
}

// The status line names the kind of object in words, never a text key of the model; a new object, which
// has no name yet, is named by its kind alone, without a colon that nothing follows.
TEST_F(WizardsTest, TheStatusLineNamesTheKindInWords) {
    const struct {
        const char* label;
        std::function<osys::Object*()> entry;
        const char* kind;
    } cases[] = {
        {"template", [&] { return EditCodificationTemplate(&space, wmInsert, nullptr); },
         "Шаблон кодификации"},
        {"attribute", [&] { return EditCodificationAttribute(&space, wmInsert, nullptr); },
         "Атрибут кодификации"},
        {"table", [&] { return EditCodificationTable(&space, wmInsert, nullptr); }, "Таблица кодификации"},
        {"item", [&] { return EditCodificationTemplateItem(&space, wmInsert, c.gradeOnly, nullptr); },
         "Элемент шаблона кодификации"},
        {"group", [&] { return EditCodificationGroup(&space, wmInsert, nullptr, nullptr); },
         "Группа кодификации"},
    };
    for (const auto& k : cases) {
        QString status;
        // The status text is copied while the window is open, because the window pointer must not
        // be used after Run has returned.
        Run(k.entry, [&](TkxWizardForm* w) { status = w->StatusText(); });
        EXPECT_EQ(status, QString::fromUtf8(k.kind)) << k.label;
        // The exact comparison above already excludes a key; this separate check makes the failure
        // say plainly that an untranslated key was shown.
        EXPECT_FALSE(status.contains(QStringLiteral(".displayName"))) << k.label;
    }
}

// ---- Checksums -----------------------------------------------------------------------------------------

TEST_F(WizardsTest, OnlyTheListedFieldsMakeTheWizardChanged) {
    using Act = std::function<void(TkxWizardForm*)>;
    // All rows open existing objects in update mode. The rows expecting false retype a text that
    // is the same, or the same apart from surrounding blanks, so they pin that a name is trimmed
    // before it enters the checksum.
    const struct {
        const char* label;
        std::function<osys::Object*()> entry;
        Act change;
        bool changed;
    } cases[] = {
        {"template name", [&] { return EditCodificationTemplate(&space, wmUpdate, c.rolled); },
         [](TkxWizardForm* w) { Retype(w, "edName", "Прокат сортовой"); }, true},
        {"template name with blanks around",
         [&] { return EditCodificationTemplate(&space, wmUpdate, c.rolled); },
         [](TkxWizardForm* w) { Retype(w, "edName", " Прокат "); }, false},
        {"attribute topic", [&] { return EditCodificationAttribute(&space, wmUpdate, c.grade); },
         [](TkxWizardForm* w) { ChooseCombo(w, "cbTopic", "Профиль"); }, true},
        {"attribute name", [&] { return EditCodificationAttribute(&space, wmUpdate, c.grade); },
         [](TkxWizardForm* w) { Retype(w, "edName", "Сорт"); }, true},
        {"table size", [&] { return EditCodificationTable(&space, wmUpdate, c.gradeTable); },
         [](TkxWizardForm* w) { Find<QSpinBox>(w, "seCodeSize")->setValue(4); }, true},
        {"table attribute", [&] { return EditCodificationTable(&space, wmUpdate, c.gradeTable); },
         [](TkxWizardForm* w) { ChooseCombo(w, "cbAttribute", "Профиль.Форма"); }, true},
        {"item table",
         [&] { return EditCodificationTemplateItem(&space, wmUpdate, c.gradeOnly, c.gradeOnlyItem); },
         [](TkxWizardForm* w) { ChooseTable(w, "Профили"); }, true},
        {"item option",
         [&] { return EditCodificationTemplateItem(&space, wmUpdate, c.gradeOnly, c.gradeOnlyItem); },
         [](TkxWizardForm* w) { Find<QRadioButton>(w, "rbTypoSize")->click(); }, true},
        {"group code", [&] { return EditCodificationGroup(&space, wmUpdate, c.sheets, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edCode", "08"); }, true},
        {"group root flag", [&] { return EditCodificationGroup(&space, wmUpdate, c.sheets, nullptr); },
         [](TkxWizardForm* w) { Find<QCheckBox>(w, "cbRoot")->click(); }, true},
        {"group name retyped as it was",
         [&] { return EditCodificationGroup(&space, wmUpdate, c.sheets, nullptr); },
         [](TkxWizardForm* w) { Retype(w, "edName", "Листы"); }, false},
    };
    for (const auto& k : cases) {
        bool changed = !k.changed;
        Run(k.entry, [&](TkxWizardForm* w) {
            // Taken after the window has opened and loaded the object, so filling the controls
            // does not count as a change. Only what k.change does lies between the two checksums.
            const quint64 before = w->Wizard()->GetWizardCheckSum();
            // The change is never saved, as Run cancels the window. Later rows depend on this: the
            // last one retypes "Листы" and expects no change, although earlier rows altered the
            // code and root flag of the same group.
            k.change(w);
            changed = w->Wizard()->GetWizardCheckSum() != before;
        });
        EXPECT_EQ(changed, k.changed) << k.label;
    }
}

// ---- Apply and cancel, read back from the file ---------------------------------------------------------

TEST_F(WizardsTest, FinishedRunsReachTheFileAndCancelledOnesLeaveIt) {
    // Creates a table whose typed name has blanks at both ends and quotes inside. The blanks must
    // be gone and the quotes kept when the name is read back from the file.
    auto* made =
        static_cast<TCodificationTable*>(Run([&] { return EditCodificationTable(&space, wmInsert, nullptr); },
                                             [](TkxWizardForm* w) {
                                                 Retype(w, "edName", "  Трубы \"круглые\" ");
                                                 Find<QSpinBox>(w, "seCodeSize")->setValue(4);
                                                 ChooseCombo(w, "cbAttribute", "Профиль.Форма");
                                                 Finish(w);
                                             }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetAttribute(), c.shape);
    auto* attribute = static_cast<TCodificationAttribute*>(
        Run([&] { return EditCodificationAttribute(&space, wmUpdate, c.grade); },
            [](TkxWizardForm* w) {
                Retype(w, "edName", "Марка стали");
                Finish(w);
            }));
    // Updating returns the very object that was passed in, not a copy, so pointers held elsewhere
    // stay valid.
    EXPECT_EQ(attribute, c.grade);
    Save();
    // contains on a string list compares whole elements, so a stored name that still had its outer
    // blanks would not match.
    EXPECT_TRUE(Stored("select NAME from CODIFICATIONTABLE").contains("Трубы \"круглые\""));
    // Joining name and size in one column proves that both values stand in the same row; two
    // separate queries could be satisfied by different tables.
    EXPECT_TRUE(
        Stored("select NAME || ':' || CODESIZE from CODIFICATIONTABLE").contains("Трубы \"круглые\":4"));
    EXPECT_TRUE(Stored("select NAME from CODIFICATIONATTRIBUTE").contains("Марка стали"));

    // Both lists are taken after the first save, so they already include the finished runs.
    // Anything that differs at the end must come from the two cancelled runs below.
    const QStringList tables = Stored("select NAME from CODIFICATIONTABLE");
    const QStringList groups = Stored("select NAME || ':' || CODE from CODIFICATIONGROUP");
    // The act changes fields but does not call Finish, so Run leaves the window without saving and
    // the entry must answer null.
    EXPECT_EQ(Run([&] { return EditCodificationTable(&space, wmUpdate, c.gradeTable); },
                  [](TkxWizardForm* w) {
                      Retype(w, "edName", "Другое");
                      Find<QSpinBox>(w, "seCodeSize")->setValue(9);
                  }),
              nullptr);
    EXPECT_EQ(NewGroup(c.metals,
                       [](TkxWizardForm* w) {
                           Retype(w, "edName", "Трубы");
                           Retype(w, "edCode", "09");
                       }),
              nullptr);
    // Checks the object in memory as well, since the wizard must not write "Другое" and 9 into it
    // before the run is finished.
    EXPECT_EQ(c.gradeTable->GetName(), "Марки стали");
    EXPECT_EQ(c.gradeTable->GetCodeSize(), 2);
    // Saves again on purpose: a change or a new group left behind in memory by the cancelled runs
    // would be written now and make the lists differ.
    Save();
    EXPECT_EQ(Stored("select NAME from CODIFICATIONTABLE"), tables);
    EXPECT_EQ(Stored("select NAME || ':' || CODE from CODIFICATIONGROUP"), groups);
}

// ---- Template items ------------------------------------------------------------------------------------

TEST_F(WizardsTest, TemplateItemListOffersUnusedVisibleTablesByMode) {
    // A table that no template item uses, so it must be offered wherever a choice is possible. It
    // is created last but expected first in the lists, which pins the order by name.
    auto* spare = Make<TCodificationTable>();
    spare->SetName(QStringLiteral("Запасная"));
    spare->SetAttribute(c.grade);
    spare->SetCodeSize(1);
    // For example, c.rolled already uses both other tables, so a new item is offered only
    // "Запасная". Editing its c.gradeItem adds "Марки стали", the item's own table, while
    // "Профили" stays hidden because another item uses it.
    const struct {
        const char* label;
        int mode;
        TCodificationTemplate* owner;
        TCodificationTemplateItem* item;
        QStringList offered;
    } cases[] = {
        {"new item of a template using both", wmInsert, c.rolled, nullptr, {"Запасная"}},
        {"new item of a template using one", wmInsert, c.gradeOnly, nullptr, {"Запасная", "Профили"}},
        {"edited item gets its own table back", wmUpdate, c.rolled, c.gradeItem, {"Запасная", "Марки стали"}},
        {"viewed item: only its table", wmInform, c.rolled, c.profileItem, {"Профили"}},
        {"viewed typo-size item: nothing", wmInform, c.rolled, c.typoSizeItem, {}},
    };
    for (const auto& k : cases) {
        // Begins empty, which is also what the last row expects; for that row it is the check
        // inside Run that proves the window was really opened and read.
        QStringList offered;
        Run([&] { return EditCodificationTemplateItem(&space, k.mode, k.owner, k.item); },
            [&](TkxWizardForm* w) { offered = ListTexts(w); });
        EXPECT_EQ(offered, k.offered) << k.label << " (the sortament's typo-size table never)";
    }
}

TEST_F(WizardsTest, ATemplateHasAtMostOneTypoSizeItem) {
    // The typo-size option is locked when another item of the same template has it already. The
    // item being edited does not count against itself, so c.typoSizeItem keeps the option in
    // update mode, while in view mode both options are locked.
    const struct {
        const char* label;
        int mode;
        TCodificationTemplate* owner;
        TCodificationTemplateItem* item;
        bool typoSizeChosen;
        bool typoSizeEnabled;
        bool tableEnabled;
    } cases[] = {
        {"second typo-size item of a template", wmInsert, c.rolled, nullptr, false, false, true},
        {"first typo-size item", wmInsert, c.gradeOnly, nullptr, false, true, true},
        {"the typo-size item itself", wmUpdate, c.rolled, c.typoSizeItem, true, true, true},
        {"a table item beside the typo-size item", wmUpdate, c.rolled, c.gradeItem, false, false, true},
        {"view", wmInform, c.rolled, c.typoSizeItem, true, false, false},
    };
    for (const auto& k : cases) {
        // Each variable starts as the opposite of its expected value, so an act that did not run
        // would fail these comparisons too.
        bool chosen = !k.typoSizeChosen, enabled = !k.typoSizeEnabled, tableEnabled = !k.tableEnabled;
        Run([&] { return EditCodificationTemplateItem(&space, k.mode, k.owner, k.item); },
            [&](TkxWizardForm* w) {
                chosen = Find<QRadioButton>(w, "rbTypoSize")->isChecked();
                enabled = Find<QRadioButton>(w, "rbTypoSize")->isEnabled();
                tableEnabled = Find<QRadioButton>(w, "rbTable")->isEnabled();
            });
        EXPECT_EQ(chosen, k.typoSizeChosen) << k.label;
        EXPECT_EQ(enabled, k.typoSizeEnabled) << k.label;
        EXPECT_EQ(tableEnabled, k.tableEnabled) << k.label;
    }

    // A typo-size item made through the window belongs to its template, without a table.
    auto* item = static_cast<TCodificationTemplateItem*>(
        Run([&] { return EditCodificationTemplateItem(&space, wmInsert, c.gradeOnly, nullptr); },
            [](TkxWizardForm* w) {
                Find<QRadioButton>(w, "rbTypoSize")->click();
                // Has to be asked while the window is open: a child of a closed window is never
                // visible, so afterwards the check would hold no matter what the option did.
                EXPECT_FALSE(Find<QListWidget>(w, "blhTables")->isVisible());
                Finish(w);
            }));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetTemplate(), c.gradeOnly);
    // With the typo-size option chosen the item must hold no table, even though it was created by
    // the same wizard that otherwise requires one.
    EXPECT_EQ(item->GetCodificationTable(), nullptr);
    EXPECT_EQ(item->GetTopic(), 2);
}

// ---- Groups ---------------------------------------------------------------------------------------------

TEST_F(WizardsTest, SiblingGroupCodesMustDifferTrimmedAndIgnoringCase) {
    // A sibling with a Cyrillic code is needed because folding case for Latin letters alone would
    // take "лн" and "ЛН" for different codes.
    auto* cyrillic = Make<TCodificationGroup>();
    cyrillic->SetName(QStringLiteral("Ленты"));
    cyrillic->SetCode(QStringLiteral("ЛН"));
    cyrillic->SetPartOf(c.metals);
    const QString refusal = QStringLiteral("Ошибка!\nКоды групп одного уровня должны быть уникальны!");
    // Codes are compared within one level only. "02" is accepted under c.metals although a root
    // group has it, but the same code is refused once the root flag moves the new group to the
    // root level.
    const struct {
        const char* label;
        TCodificationGroup* parent;
        bool root;
        QString code;
        bool refused;
    } cases[] = {
        {"a member's code with blanks", c.metals, false, " 07 ", true},
        {"a member's Cyrillic code in small letters", c.metals, false, "лн", true},
        {"a root's code under a parent", c.metals, false, "02", false},
        {"a root's code with the root flag", c.metals, true, "02", true},
        {"a root's code without a parent", nullptr, true, "01", true},
        {"a new root code", nullptr, true, "03", false},
        {"quotes", c.metals, false, "0'\"", false},
    };
    for (const auto& k : cases) {
        dialogs.Clear();
        bool openAfterFinish = false;
        TCodificationGroup* made = NewGroup(k.parent, [&](TkxWizardForm* w) {
            Retype(w, "edName", "Новая");
            Retype(w, "edCode", k.code);
            auto* root = Find<QCheckBox>(w, "cbRoot");
            // The flag can be changed only when there is a parent to choose against. Without one
            // the group can only be a root, so the box is disabled.
            EXPECT_EQ(root->isEnabled(), k.parent != nullptr) << k.label;
            // Clicks only when the state differs, since a click toggles. In the rows without a
            // parent the disabled box ignores clicks, so it must already be checked when the
            // window opens.
            if (root->isChecked() != k.root)
                root->click();
            Finish(w);
            // Read right after Finish and before Run cancels what is left open. A refused code
            // must keep the window up so the user can correct it, and an accepted one must have
            // closed it.
            openAfterFinish = QApplication::activeModalWidget() == w;
        });
        EXPECT_EQ(openAfterFinish, k.refused) << k.label;
        // Filters by the error heading because leaving a refused window may ask further questions,
        // which are not part of this check. An accepted code must give no error, and a refused one
        // exactly one with the full text.
        EXPECT_EQ(dialogs.MessageTexts().filter(QStringLiteral("Ошибка!")),
                  k.refused ? QStringList{refusal} : QStringList{})
            << k.label;
        EXPECT_EQ(made != nullptr, !k.refused) << k.label;
        if (made) {
            // The code is stored trimmed but otherwise as typed, so the quotes in the last row
            // must survive unchanged.
            EXPECT_EQ(made->GetCode(), k.code.trimmed()) << k.label;
            EXPECT_EQ(made->GetPartOf(), k.root ? nullptr : k.parent) << k.label;
            // Removes the accepted group before the next row, so a later refusal can only come
            // from the groups set up before the loop and the rows do not depend on their order.
            made->deleteObject();
        }
    }
}

// The entry gets a null parent, yet the group must stay under c.metals: in update mode the parent
// comes from the group itself, and the root box therefore opens unchecked. Retyping its own code
// "07" must not be refused as a duplicate.
TEST_F(WizardsTest, EditingAGroupKeepsItsParentAndItsOwnCodeCountsNot) {
    auto* group = static_cast<TCodificationGroup*>(
        Run([&] { return EditCodificationGroup(&space, wmUpdate, c.sheets, nullptr); },
            [](TkxWizardForm* w) {
                EXPECT_FALSE(Find<QCheckBox>(w, "cbRoot")->isChecked());
                Retype(w, "edCode", "07");
                Retype(w, "edName", "Листы горячекатаные");
                Finish(w);
            }));
    EXPECT_EQ(group, c.sheets);
    EXPECT_EQ(c.sheets->GetPartOf(), c.metals);
    EXPECT_EQ(c.sheets->GetName(), "Листы горячекатаные");
}

// ---- The editor dispatch -------------------------------------------------------------------------------

TEST_F(WizardsTest, TheDispatchOpensTheWizardOfEachCodifierObject) {
    RegisterCodificationWizards();
    const struct {
        const char* label;
        osys::Object* object;
        const char* form;
    } cases[] = {
        {"group", c.sheets, "frmCodificationGroupWizard"},
        {"attribute", c.grade, "frmCodificationAttributeWizard"},
        {"table", c.gradeTable, "frmCodificationTableWizard"},
        {"template", c.rolled, "frmCodificationTemplateWizard"},
        {"template item", c.profileItem, "frmCodificationTemplateItemWizard"},
    };
    for (const auto& k : cases) {
        QString shown;
        QStringList offered;
        bool ran = false;
        // Waits for any modal dialog and casts it, because the test has yet to find out which
        // window the dispatch opens.
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TkxWizardForm*>(d);
                // ASSERT leaves only this lambda. The shown name then stays empty, so the
                // comparison of the form name after the call fails as well.
                ASSERT_TRUE(w);
                EXPECT_EQ(w->Wizard()->Mode(), wmInform) << k.label;
                shown = w->Wizard()->parent()->objectName();
                // Asks findChild directly and not through Find, which would report a failure for
                // the wizards that have no table list.
                if (w->findChild<QListWidget*>("blhTables"))
                    offered = ListTexts(w);
            },
            &ran);
        ShowObjectInfo(k.object);
        EXPECT_TRUE(ran) << k.label;
        EXPECT_EQ(shown, k.form) << k.label;
        // ShowObjectInfo receives only the item, so its template has to be taken from the item on
        // the way to the wizard.
        if (k.object == c.profileItem)
            EXPECT_EQ(offered, QStringList{"Профили"}) << "the item's template reached the wizard";
    }
    // Registers an empty editor for the five kinds, so that the wizards registered at the start do
    // not remain in the dispatch for tests run later in the same process.
    for (TEditorKind kind : {TEditorKind::CodificationGroupWizard, TEditorKind::CodificationAttributeWizard,
                             TEditorKind::CodificationTableWizard, TEditorKind::CodificationTemplateWizard,
                             TEditorKind::CodificationTemplateItemWizard})
        RegisterEditor(kind, {});
}

} // namespace
