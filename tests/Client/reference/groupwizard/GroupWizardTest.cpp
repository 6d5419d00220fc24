// The group wizard: launch states by parent and class, blank and duplicate names, help contexts, the
// summary, the status text, the report button, the description page and the editor dispatch.
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/base/DialogService.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/richtext/Rtf.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/richtext/LargeDescriptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A properties page standing in for the catalogue window's properties zone.
class TestPropertiesPage : public QWidget, public IWizardPropertiesZone {
public:
    using QWidget::QWidget;
    // The page is both the widget and the zone interface, so it hands out itself and there is no
    // second object to keep in step.
    QWidget* Widget() override { return this; }
    void SetViewOptions(int) override {}
    void SetObjectSpace(TObjectSpace*) override {}
    void SetPropHavingObject(osys::Object*) override {}
    void SetEditable(bool) override {}
    void SetShowInherited(bool) override {}
    // A constant, so two readings compare equal and the page by itself never counts as a changed
    // value.
    quint64 GetValuesHash() override { return 7; }
};

using Act = std::function<void(TfrmGroupWizard*, TkxWizardForm*)>;

// Only compares pointers and never reads through w, so it may be asked after the window has
// closed. It is also false while another modal window lies on top of the wizard.
bool StillOpen(TkxWizardForm* w) {
    return QApplication::activeModalWidget() == w;
}

// The driver tests' seeded catalogue and space, with the real description editor, a test properties
// page, the group opener and a recording report opener.
class GroupWizard : public wizardtest::DriverFixture {
protected:
    // The base fixture goes first, because the groups below are made in the space it sets up. The
    // result is one root group with two children, which the name clash and parent checks build on.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallWizardDescriptionEditor();
        // The page gets the panel as its Qt parent, so the panel deletes it and nothing here has
        // to keep the pointer.
        WizardSlots().PropertiesZone = [](QWidget* panel) { return new TestPropertiesPage(panel); };
        RegisterGroupWizard();
        // The opener only records the object, so a click on the report button can be checked
        // without a report being opened.
        SetObjectReportOpener([this](osys::Object* o) { reported.push_back(o); });
        metals = named<TMaterialGroup>(QStringLiteral("Металлы"));
        steelGroup = leaf<TMaterialGroup>(QStringLiteral("Сталь"), metals);
        ironGroup = leaf<TMaterialGroup>(QStringLiteral("Чугун"), metals);
        // Saved before any wizard runs, so the runs start from stored groups and not from pending
        // changes of the set-up.
        space.SystemPersistence()->save();
    }
    // The report opener captures this fixture, so it is replaced by an empty one before the
    // fixture is destroyed. An opener left in place would point to a dead object in the next test.
    void TearDown() override {
        DriverFixture::TearDown();
        SetObjectReportOpener({});
    }

    // Hides the base version and calls it for the mode and parent, then adds the class of the
    // group to make or show. Without a parent the record describes a root group.
    static TNewObjectParams Params(quint8 mode, const osys::ClassInfo* cls, osys::Object* parent = nullptr) {
        TNewObjectParams p = DriverFixture::Params(mode, parent);
        p.ObjectClass = cls;
        return p;
    }
    // The run with the act; fails when the window never showed.
    osys::Object* Run(osys::Object* group, const TNewObjectParams& params, Act act) {
        // Set through the pointer once the act runs, so it tells a window that never showed from a
        // run that simply returned null.
        bool ran = false;
        // Has to be armed before ExecuteGroupWizard, which does not return until the modal window
        // has closed. For the same reason an act may capture the locals of its test by reference.
        testsupport::WhenWizardOf<TfrmGroupWizard>(std::move(act), &ran);
        osys::Object* result = ExecuteGroupWizard(&space, group, params);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(ran) << "the group wizard did not show";
        return result;
    }
    // Replaces the whole text and does not append, so an empty string clears the field. setText
    // emits textChanged as typing does, but not textEdited.
    static void Type(TfrmGroupWizard* f, const QString& name) { f->edName->setText(name); }
    // The help context the help button asks for now.
    static int HelpContext(TkxWizardForm* w) {
        // Stays -1 when the help action asks for nothing, so a missing request fails the
        // comparison with any of the expected contexts.
        int asked = -1;
        w->Wizard()->OnShowHelp = [&asked](int context) { asked = context; };
        w->ActionHelp->trigger();
        return asked;
    }

    // The root group, with the two below as its children. As siblings they give the duplicate name
    // test its clash, and the root's own name gives it a root clash.
    TMaterialGroup* metals = nullptr;
    TMaterialGroup* steelGroup = nullptr;
    TMaterialGroup* ironGroup = nullptr;
    // The objects a report was asked for, in order. It starts empty for each test, because gtest
    // builds a new fixture for each one.
    std::vector<osys::Object*> reported;
};

TEST_F(GroupWizard, LaunchStatesByParentAndClass) {
    // One row is one launch. The middle fields are what the window must show before anything is
    // typed; endsUnderParent is where the finished group must be. In the third row the launch has
    // a parent, the user checks the root box, and the group must end without one.
    const struct {
        const char* name;
        const char* className;
        bool underParent;
        bool checkRoot; // the user checks the root box
        bool rootChecked, rootEnabled, rootShown, reportShown;
        int firstHelp;
        int steps;
        bool endsUnderParent;
    } cases[] = {
        {"no parent: checked and disabled", "MaterialGroup", false, false, true, false, true, true, 932, 3,
         false},
        {"under a parent", "MaterialGroup", true, false, false, true, true, true, 932, 3, true},
        {"under a parent, made a root group", "MaterialGroup", true, true, false, true, true, true, 932, 3,
         false},
        {"document group: no root box", "GostMatGroup", false, false, true, false, false, true, 932, 3,
         false},
        {"context group: no report, help 22", "ContextGroup", false, false, true, false, true, false, 22, 1,
         false},
        {"coating group: description only", "CoatingGroup", false, false, true, false, true, false, 22, 1,
         false},
    };
    // Numbers the names so that no two rows make the same one. Rows one and three both leave a
    // root material group behind, "Новая 1" and "Новая 3"; with equal names the later row would
    // meet the duplicate question.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Новая %1").arg(++n);
        TMaterialGroup* parent = c.underParent ? metals : nullptr;
        osys::Object* result = Run(nullptr, Params(wmInsert, cls(c.className), parent),
                                   [&](TfrmGroupWizard* f, TkxWizardForm* w) {
                                       EXPECT_EQ(f->cbRootGroup->isChecked(), c.rootChecked);
                                       EXPECT_EQ(f->cbRootGroup->isEnabled(), c.rootEnabled);
                                       // isVisibleTo asks whether the panel would show if the step
                                       // page did, so the answer does not depend on the page
                                       // itself being on screen. The document group row expects
                                       // the box checked although its panel is hidden.
                                       EXPECT_EQ(f->pnRootGroup->isVisibleTo(f->pnStep0), c.rootShown);
                                       EXPECT_EQ(w->Wizard()->Additional().Visible(), c.reportShown);
                                       EXPECT_EQ(w->Wizard()->Steps().Count(), c.steps);
                                       EXPECT_EQ(HelpContext(w), c.firstHelp);
                                       EXPECT_EQ(w->Wizard()->Caption(), "Добавление группы");
                                       Type(f, name);
                                       if (c.checkRoot)
                                           f->cbRootGroup->setChecked(true);
                                       testsupport::FinishWizard(w);
                                   });
        // A cancelled or failed run gives null here too, and the ASSERT then ends the whole test,
        // not just this row.
        auto* group = dynamic_cast<TAbsTreeNode*>(result);
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->isA(QString::fromUtf8(c.className)));
        EXPECT_EQ(group->GetName(), name);
        // Compares identity with the parent group itself; null means the group was made a root
        // group.
        EXPECT_EQ(group->GetPartOf(), c.endsUnderParent ? metals : nullptr);
    }
    // Checked once after the loop, so it covers all rows: none of these launches may have raised a
    // message.
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("\n").toStdString();
}

TEST_F(GroupWizard, BlankNameKeepsNextAndOkDisabled) {
    for (quint8 mode : {quint8(wmInsert), quint8(wmUpdate)}) {
        SCOPED_TRACE(int(mode));
        const bool insert = mode == wmInsert;
        osys::Object* result = Run(insert ? nullptr : steelGroup, Params(mode, cls("MaterialGroup"), metals),
                                   [&](TfrmGroupWizard* f, TkxWizardForm* w) {
                                       // A new group goes on with Next and an edit is confirmed
                                       // with OK, so the same blank name rule is checked on the
                                       // button that matters in each mode.
                                       QAction* go = insert ? w->ActionNext : w->ActionOK;
                                       EXPECT_EQ(f->edName->text(), insert ? "" : "Сталь");
                                       EXPECT_EQ(go->isEnabled(), !insert);
                                       // Three spaces count as blank. Spaces around real text do
                                       // not, so " Сталь 2 " below enables the button again.
                                       Type(f, QStringLiteral("   "));
                                       EXPECT_FALSE(go->isEnabled());
                                       Type(f, QStringLiteral(" Сталь 2 "));
                                       EXPECT_TRUE(go->isEnabled());
                                       Type(f, QString());
                                       EXPECT_FALSE(go->isEnabled());
                                       // Set before the cancel, because the question comes up
                                       // while trigger() is still running and nothing could answer
                                       // it afterwards.
                                       dialogs.Answer(mrYes); // give up the changes
                                       w->ActionCancel->trigger();
                                   });
        // A cancelled run returns null in both modes, also for an edit that was started with an
        // existing group.
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(steelGroup->GetName(), "Сталь");
}

TEST_F(GroupWizard, DuplicateNamesAskAndKeepTheWizardOpen) {
    // Two domains with one root property group each. The last two table rows both launch in the
    // first domain, so "Общие" clashes there and "Размеры", which belongs to the second, does not.
    auto* domain = named<TPropDefDomain>(QStringLiteral("Домен 1"));
    auto* otherDomain = named<TPropDefDomain>(QStringLiteral("Домен 2"));
    auto* common = named<TPropDefGroup>(QStringLiteral("Общие"));
    common->SetPropDefDomainNative(domain);
    auto* otherCommon = named<TPropDefGroup>(QStringLiteral("Размеры"));
    otherCommon->SetPropDefDomainNative(otherDomain);
    // The whole question is compared, so the group and root wordings must each come up in their
    // own case. %1 takes the name as the message quotes it.
    const QString inGroup = QStringLiteral(
        "Группа \"%1\" уже присутствует в выбранной группе.\nПоказать указанную группу в справочнике?");
    const QString atRoot = QStringLiteral(
        "Корневая группа \"%1\" уже присутствует в справочнике.\nПоказать указанную группу в справочнике?");
    // A row holds the launch, what the user does and what must come of it. In the second row "
    // Чугун " is typed, the question quotes "Чугун" without the spaces, Yes is answered and the
    // sibling must be opened. In the first, "чугун" clashes although the case differs, and is
    // quoted as typed.
    const struct {
        const char* name;
        quint8 mode;
        const char* className;
        osys::Object* group;
        osys::Object* parent;
        osys::Object* domain;
        bool checkRoot;
        QString typed;
        QString question; // empty: no clash
        int answer;
        osys::Object* shown; // the group whose information opens
    } cases[] = {
        {"new, sibling's name in other case", wmInsert, "MaterialGroup", nullptr, metals, nullptr, false,
         QStringLiteral("чугун"), inGroup.arg("чугун"), mrNo, nullptr},
        {"new, Yes shows the sibling", wmInsert, "MaterialGroup", nullptr, metals, nullptr, false,
         QStringLiteral(" Чугун "), inGroup.arg("Чугун"), mrYes, ironGroup},
        {"new root group under a parent", wmInsert, "MaterialGroup", nullptr, metals, nullptr, true,
         QStringLiteral("Металлы"), atRoot.arg("Металлы"), mrNo, nullptr},
        {"a child's name is no root clash", wmInsert, "MaterialGroup", nullptr, metals, nullptr, true,
         QStringLiteral("Сталь"), QString(), 0, nullptr},
        {"edit: rename to a sibling", wmUpdate, "MaterialGroup", steelGroup, metals, nullptr, false,
         QStringLiteral("Чугун"), inGroup.arg("Чугун"), mrNo, nullptr},
        {"edit: own name again", wmUpdate, "MaterialGroup", steelGroup, metals, nullptr, false,
         QStringLiteral("Сталь"), QString(), 0, nullptr},
        {"property group: root of the same domain", wmInsert, "PropDefGroup", nullptr, nullptr, domain, false,
         QStringLiteral("Общие"), atRoot.arg("Общие"), mrNo, nullptr},
        {"property group: another domain's root", wmInsert, "PropDefGroup", nullptr, nullptr, domain, false,
         QStringLiteral("Размеры"), QString(), 0, nullptr},
    };
    // Filled by the editor registered below and emptied for each row, so it holds only what that
    // row opened.
    std::vector<osys::Object*> informed;
    // Takes the place of the real group editor in the dispatch, so that Yes records the group to
    // be shown and opens no second modal window inside the running one.
    RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object* o, const TNewObjectParams&) {
        informed.push_back(o);
        return o;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows leave their messages behind; without this the first message checked below
        // could belong to another row.
        dialogs.Clear();
        informed.clear();
        TNewObjectParams params = Params(c.mode, cls(c.className), c.parent);
        // Null for the material group rows. For property groups it decides which root groups the
        // new name is compared with.
        params.PropDefDomain = c.domain;
        bool open = false;
        osys::Object* result = Run(c.group, params, [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            Type(f, c.typed);
            if (c.checkRoot)
                f->cbRootGroup->setChecked(true);
            // An answer is prepared only where a question is expected. A question in any other row
            // is caught below, where the message list must be empty.
            if (!c.question.isEmpty())
                dialogs.Answer(c.answer);
            (c.mode == wmInsert ? w->ActionNext : w->ActionOK)->trigger();
            // A clash keeps the window on the name step; otherwise it closed or went on.
            open = StillOpen(w) && w->Wizard()->Steps().CurrentIndex() == 0;
            // The act ends with the window still open, and closing it raises the question about
            // the changes, so its answer is left ready here.
            if (open) {
                dialogs.Answer(mrYes); // give up the changes
            } else if (StillOpen(w)) {
                // Reached by a new group without a clash, which has only moved to its next step.
                // An edit without a clash has already closed on OK, so neither branch runs for it.
                testsupport::FinishWizard(w);
            }
        });
        const QStringList asked = dialogs.MessageTexts();
        if (c.question.isEmpty()) {
            EXPECT_FALSE(open);
            EXPECT_NE(result, nullptr);
            EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
        } else {
            EXPECT_TRUE(open);
            EXPECT_EQ(result, nullptr);
            ASSERT_FALSE(asked.isEmpty());
            // Only the first message is compared, because the question about giving up the changes
            // may follow it. The ASSERT above keeps front() off an empty list.
            EXPECT_EQ(asked.front(), c.question);
            // Exact comparison: Yes must open the clashing group once and nothing else, and No
            // must open nothing.
            EXPECT_EQ(informed, c.shown ? std::vector<osys::Object*>{c.shown} : std::vector<osys::Object*>{});
        }
        // Matches only the property group that was really made, in the last row. It must land in
        // the domain of its launch, not in the one whose root group has the same name.
        if (auto* group = dynamic_cast<TPropDefGroup*>(result)) {
            EXPECT_EQ(group->GetPropDefDomainNative(), domain);
        }
    }
    // Covers both edit rows: the refused rename and the confirmed own name must leave the group as
    // it was.
    EXPECT_EQ(steelGroup->GetName(), "Сталь");
}

// A name is data: typed with markup-like characters it is shown as typed in the status line and its
// tool tip.
TEST_F(GroupWizard, MarkupLikeNamesAreShownAsTyped) {
    // Holds a formatting tag, an ampersand, which can act as a mnemonic or start an entity, and an
    // image tag, so any place that reads the text as markup would change it.
    const QString name = QStringLiteral("уы <b>&1 <img src=x>");
    // Gives the text a reader would see, by applying Qt's own choice of format. A raw name under
    // AutoText would be taken for HTML because of <b>, lose its tags and no longer equal what was
    // typed; an escaped name comes back whole.
    const auto seen = [](const QString& text, Qt::TextFormat format) {
        const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
        return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    };
    osys::Object* result = Run(
        nullptr, Params(wmInsert, cls("MaterialGroup"), metals), [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            Type(f, name);
            EXPECT_EQ(seen(w->StatusPanel->text(), w->StatusPanel->textFormat()), "Группа: " + name);
            // A tool tip has no format property and Qt guesses from the text, hence AutoText here
            // instead of the label's own format.
            EXPECT_EQ(seen(w->dxStatusBar->toolTip(), Qt::AutoText), "Группа: " + name);
            // The window opens large enough for the description editor and the summary.
            EXPECT_GE(w->width(), 520);
            EXPECT_GE(w->height(), 400);
            // Pictures for a person (VD_SCREENSHOT_DIR set, under Xvfb): the first step and the summary.
            const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QStringLiteral("group-wizard-name.png"))));
            }
            // Two steps on from the name, over the properties, to the summary, which is the last
            // of the three steps.
            w->ActionNext->trigger();
            w->ActionNext->trigger();
            // Lets pending layout and paint events run, so that the picture shows the summary as
            // it settles.
            QCoreApplication::processEvents();
            if (!dir.isEmpty()) {
                EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QStringLiteral("group-wizard-summary.png"))));
            }
            testsupport::FinishWizard(w);
        });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(static_cast<TMaterialGroup*>(result)->GetName(), name);
}

TEST_F(GroupWizard, HelpSummaryStatusAndReport) {
    const QString name = QStringLiteral("Цветные");
    osys::Object* result = Run(
        nullptr, Params(wmInsert, cls("MaterialGroup"), metals), [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            Type(f, name);
            EXPECT_EQ(w->StatusText(), "Группа: Цветные");
            EXPECT_EQ(HelpContext(w), 932);
            w->ActionNext->trigger();
            EXPECT_EQ(w->LabTopCaption->text(), "Добавьте свойства группы");
            EXPECT_EQ(HelpContext(w), 933);
            w->ActionNext->trigger();
            EXPECT_EQ(HelpContext(w), 934);
            TframeSummaryPage* summary = f->Driver->GetSummaryPage();
            // An ASSERT inside an act returns from the lambda only. The run then ends and the test
            // goes on with the checks that follow it.
            ASSERT_TRUE(summary);
            ASSERT_EQ(summary->Sections().Count(), 2);
            EXPECT_EQ(summary->Sections().Name(0), "Основные параметры");
            // Names and Values run in parallel: the entry at an index in one belongs to the same
            // index in the other.
            EXPECT_EQ(summary->Sections().Section(0)->Names, QStringList{"Наименование"});
            EXPECT_EQ(summary->Sections().Section(0)->Values, QStringList{name});
            EXPECT_EQ(summary->Sections().Name(1), "Свойства");
            testsupport::FinishWizard(w);
        });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(static_cast<TMaterialGroup*>(result)->GetName(), name);

    // Outside new mode every step keeps 936.
    Run(steelGroup, Params(wmUpdate, cls("MaterialGroup"), metals),
        [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            EXPECT_EQ(w->Wizard()->Caption(), "Изменение");
            EXPECT_EQ(HelpContext(w), 936);
            // Moves the step list directly instead of through the Next action, so the window has
            // to be told to follow with UpdateStep before the help context is asked again.
            w->Wizard()->Steps().Next();
            w->UpdateStep(true);
            EXPECT_EQ(w->Wizard()->Steps().CurrentIndex(), 1);
            EXPECT_EQ(HelpContext(w), 936);
            EXPECT_EQ(w->StatusText(), "Группа: Сталь");
        });

    // The report button (the window shows it in information mode) asks for the group's report.
    Run(steelGroup, Params(wmInform, cls("MaterialGroup"), metals), [&](TfrmGroupWizard*, TkxWizardForm* w) {
        EXPECT_EQ(w->Buttons[0]->text(), "Показать отчет");
        ASSERT_TRUE(w->Buttons[0]->isVisible());
        w->Buttons[0]->click();
        // Compares the whole list, so one click must give exactly one request, and the two runs
        // before it must have given none.
        EXPECT_EQ(reported, std::vector<osys::Object*>{steelGroup});
        w->ActionCancel->trigger();
    });
}

TEST_F(GroupWizard, DescriptionPageStoresTheText) {
    osys::Object* result =
        Run(nullptr, Params(wmInsert, cls("ContextGroup")), [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            // The class has a single step, so the name and the description are on the same page
            // and no Next is needed between them.
            auto* editor = f->pnDescription->findChild<TfrmDescriptionEditor*>();
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->IsEditable());
            Type(f, QStringLiteral("Контекст"));
            // Written through a cursor on the document, so no key presses or focus are needed.
            QTextCursor(editor->RichEdit->document()).insertText(QStringLiteral("Описание группы"));
            testsupport::FinishWizard(w);
        });
    auto* group = dynamic_cast<TContextGroup*>(result);
    ASSERT_TRUE(group);
    // Read back from the group after the run, so it shows that the text was stored and not just
    // displayed.
    EXPECT_EQ(GetDescriptionPlainText(group), "Описание группы");

    // The view shows it read-only and closes without writing.
    Run(group, Params(wmInform, cls("ContextGroup")), [&](TfrmGroupWizard* f, TkxWizardForm* w) {
        auto* editor = f->pnDescription->findChild<TfrmDescriptionEditor*>();
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->IsEditable());
        EXPECT_EQ(editor->RichEdit->toPlainText(), "Описание группы");
        w->ActionCancel->trigger();
    });
}

// "Изменить" and the view of a group whose description is larger than a window lays out at once
// (4 MiB in one paragraph; 4 MiB of line breaks as a client's text was stored): the description page
// shows a bounded part of it, read-only, and the wizard's OK writes the group with its description
// byte for byte as it was.
TEST_F(GroupWizard, ALargeDescriptionIsShownInPartAndKeptByOk) {
    const struct {
        const char* what;
        QByteArray rtf;
    } rows[] = {
        {"one paragraph", testsupport::OneParagraphRtf()},
        {"line breaks", testsupport::LineBreaksRtf()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Made afresh for each row and filled with the raw RTF bytes, which are the yardstick for
        // the comparison at the end.
        auto* description = make<TDescription>();
        description->SetStrings(row.rtf);
        // When the second row starts, the group still holds the first row's description, so that
        // one is taken off before the new one is set.
        ReplaceDescription(steelGroup, nullptr);
        steelGroup->SetDescription(description);
        // Saved before the runs, so that the wizard opens on a stored description and not on one
        // still pending.
        space.SystemPersistence()->save();
        // The edit comes first, so the information window also has to show the text as the OK left
        // it. Both must leave the same bytes.
        for (const quint8 mode : {quint8(wmUpdate), quint8(wmInform)}) {
            SCOPED_TRACE(int(mode));
            Run(steelGroup, Params(mode, cls("MaterialGroup"), metals),
                [&](TfrmGroupWizard* f, TkxWizardForm* w) {
                    auto* editor = f->pnDescription->findChild<TfrmDescriptionEditor*>();
                    ASSERT_TRUE(editor);
                    QCoreApplication::processEvents();
                    const QTextDocument* shown = editor->RichEdit->document();
                    EXPECT_LE(shown->blockCount(), richtext::kShownBounds.paragraphs);
                    // characterCount counts one separator for each paragraph as well as the text:
                    // a lone paragraph "ab" counts 3. The paragraph limit is therefore added to
                    // the character limit.
                    EXPECT_LE(shown->characterCount(),
                              richtext::kShownBounds.chars + richtext::kShownBounds.paragraphs);
                    // Holds in edit mode too. The editor has only a part of the text, so writing
                    // its content back would cut off the rest.
                    EXPECT_FALSE(editor->IsEditable());
                    if (mode == wmUpdate)
                        testsupport::FinishWizard(w);
                    else
                        w->ActionCancel->trigger();
                });
            ASSERT_TRUE(steelGroup->GetDescription());
            // Compared inside EXPECT_TRUE, so a failure prints the short message and not megabytes
            // of RTF.
            EXPECT_TRUE(steelGroup->GetDescription()->GetStrings() == row.rtf) << "the stored text changed";
        }
    }
}

// The editor dispatch opens the group wizard: a new group from a tree's record, an edit, and an
// information window that leaves the group where it is.
TEST_F(GroupWizard, OpensThroughTheEditorDispatch) {
    TNewObjectParams record = Params(wmInsert, cls("MaterialGroup"), metals);
    // Shared by the three runs of this test, so it is set back to false before each later one; a
    // true left over from the run before would hide a window that never showed.
    bool ran = false;
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            Type(f, QStringLiteral("Латунь"));
            testsupport::FinishWizard(w);
        },
        &ran);
    // Blocks until the window closes, so the act had to be armed first. The dispatch finds the
    // wizard by itself; the test names only the record.
    auto* made = dynamic_cast<TMaterialGroup*>(NewGroupFromTree(&space, record));
    ASSERT_TRUE(ran);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPartOf(), metals);

    ran = false;
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            EXPECT_EQ(w->Wizard()->Mode(), wmUpdate);
            Type(f, QStringLiteral("Сталь углеродистая"));
            testsupport::FinishWizard(w);
        },
        &ran);
    // Takes just the group: the dispatch has to choose edit mode, which the act checks through
    // Mode().
    EXPECT_TRUE(EditObject(steelGroup));
    EXPECT_TRUE(ran);
    EXPECT_EQ(steelGroup->GetName(), "Сталь углеродистая");

    ran = false;
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* f, TkxWizardForm* w) {
            EXPECT_EQ(w->Wizard()->Mode(), wmInform);
            // The record of an information window has no parent: the group's own is shown.
            EXPECT_FALSE(f->cbRootGroup->isChecked());
            w->ActionCancel->trigger();
        },
        &ran);
    ShowObjectInfo(steelGroup);
    EXPECT_TRUE(ran);
    EXPECT_EQ(steelGroup->GetPartOf(), metals);
    // Looking at a group must not mark it as changed, even though the launch record named no
    // parent for it.
    EXPECT_FALSE(steelGroup->isDirty());
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the name step of a new group with a description.
TEST_F(GroupWizard, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    // Skipped, not passed, when no folder is given, so an ordinary run shows that no picture was
    // taken.
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    // Creates missing parent folders as well; a folder that already exists is no error.
    QDir().mkpath(dir);
    const QString file = dir + "/group-wizard.png";
    Run(nullptr, Params(wmInsert, cls("MaterialGroup"), metals), [&](TfrmGroupWizard* f, TkxWizardForm* w) {
        Type(f, QStringLiteral("Цветные металлы"));
        auto* editor = f->pnDescription->findChild<TfrmDescriptionEditor*>();
        ASSERT_TRUE(editor);
        QTextCursor cursor(editor->RichEdit->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("Медь, алюминий "), bold);
        // The plain format is passed explicitly, since text inserted without one would take over
        // the bold format of the text before it.
        cursor.insertText(QStringLiteral("и их сплавы."), QTextCharFormat());
        w->resize(560, 440);
        // Runs the event loop for a moment, so the new size is laid out and painted before the
        // grab.
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(file));
        // The typed name and text count as changes, so the cancel asks about them; the answer must
        // be ready beforehand.
        dialogs.Answer(mrYes);
        w->ActionCancel->trigger();
    });
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
