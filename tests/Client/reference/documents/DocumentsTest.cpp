// The document wizard and picker driven through their windows: a new document and its proxy, the kind
// boxes (the group picker asked, cancel, unticking), the designation pattern button, the designation
// check with its two questions and the runs it opens, the lists of steps 3 to 5, help, sizes, summary,
// status line and checksum, the location's viewer and the outside card, bad input.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/DialogTools.h"
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/system/ShellOpen.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/Fake1C.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>
#include <array>

using namespace wizardtest;

namespace {

// Groups of each kind; "ГОСТ 7777-2001" with all three kinds, "ТУ 14-1-1" with the material kind only,
// "ОСТ Аб-7" with the sortament kind only (typed in another letter case by the tests), a material of
// the full document's material proxy.
class Documents : public DriverFixture {
protected:
    // The order matters: the base fixture builds the object space first, then the windows register
    // themselves, then the test data is made. SelectGroup is assigned last, so the stub replaces
    // whatever the group picker's registration put there.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterDocumWindows();
        RegisterGroupSelect();
        matGroup = named<TGostMatGroup>(QStringLiteral("Документы на материалы"));
        matSub = leaf<TGostMatGroup>(QStringLiteral("Стали"), matGroup);
        sortGroup = named<TGostSortGroup>(QStringLiteral("Документы на сортаменты"));
        tuGroup = named<TGostTUGroup>(QStringLiteral("Технические условия"));
        // The three slots stand for the material, sortament and ТУ kinds in that order. The
        // material proxy lies in the subgroup, so tests on it work one level below a root group.
        full = document(QStringLiteral("ГОСТ 7777-2001"), QStringLiteral("Прокат"),
                        {matSub, sortGroup, tuGroup});
        single = document(QStringLiteral("ТУ 14-1-1"), QStringLiteral("Листы"), {matGroup, nullptr, nullptr});
        lettered =
            document(QStringLiteral("ОСТ Аб-7"), QStringLiteral("Прутки"), {nullptr, sortGroup, nullptr});
        // Links the steel to the document through its material proxy. The materials list of step 3
        // gets its single row from this link.
        steel->SetGost_Mat(full->GetGost_Mat());
        space.SystemPersistence()->save();
        // Stands in for the group picker: it notes what it was asked and answers groupAnswer as it
        // is at the moment of the call, so a test can change the answer between two clicks. A null
        // class is noted as an empty name.
        ClientServices().SelectGroup = [this](TObjectSpace*, osys::Object*, const osys::ClassInfo* cls,
                                              const TDialogSettings*, int, int kind, const QString& roots,
                                              const QString& caption) -> osys::Object* {
            asked.push_back({cls ? cls->name : QString(), kind, roots, caption});
            return groupAnswer;
        };
    }
    // Undoes the process-wide settings that tests change: the resolution source, the rights and
    // the client services. The service lambdas capture this fixture or locals of a test, so they
    // must not outlive it.
    void TearDown() override {
        SetLeafWizardDpiSource({});
        TdmAdmin::Create();
        ClientServices() = TClientServices{};
        DriverFixture::TearDown();
    }

    // A document with a proxy in each given group (none: no proxy of that kind).
    TGOST* document(const QString& name, const QString& title, std::array<TAbsTreeNode*, 3> groups) {
        auto* d = named<TGOST>(name);
        d->SetTitle(title);
        // The index ties the three arrays of the call together: groups[1] gets a TGOST_SORT proxy,
        // for example. A new kind would need its class here and its group at the same position in
        // every caller.
        const char* classes[3] = {TGOST_Mat::ClassName, TGOST_SORT::ClassName, TGOST_TU::ClassName};
        for (int k = 0; k < 3; ++k)
            if (groups[k]) {
                auto* p = static_cast<TGOST_Proxy*>(space.GetSystem()->create(QString::fromUtf8(classes[k])));
                // Both links are needed: SetGost makes the proxy reachable from the document
                // through GetGost_Mat and its siblings, SetPartOf puts it under its group in the
                // tree.
                p->SetGost(d);
                p->SetPartOf(groups[k]);
            }
        return d;
    }
    int documents() { return storedCount("GOST"); }

    // Runs the document wizard with the step on its window; answers what it answered.
    osys::Object* Run(osys::Object* proxy, quint8 mode, osys::Object* parent,
                      std::function<void(TfrmDocumWizard*, TkxWizardForm*)> step) {
        // The step must be armed before the call below, which answers only when the wizard is
        // done. Checking ran afterwards matters because the expectations inside a step would
        // otherwise be skipped silently if no window came up. A step that does not confirm leaves
        // the wizard cancelled.
        reftest::OnWizard<TfrmDocumWizard> on(std::move(step));
        osys::Object* result = ShowDocumWizard(&space, proxy, Params(mode, parent));
        EXPECT_TRUE(on.ran);
        return result;
    }
    // Triggers the action as the button would, without checking that the wizard moved. The
    // designation check can hold it on step 0, so tests that care read CurrentIndex themselves.
    static void Next(TkxWizardForm* w, int times = 1) {
        for (int i = 0; i < times; ++i)
            w->ActionNext->trigger();
    }

    // One call of the group picker. The roots are kept as the wizard passed them, with %s still in
    // place, because filling in the class name is the picker's part.
    struct Asked {
        QString groupClass;
        int kind;
        QString roots, caption;
    };
    std::vector<Asked> asked;
    // What the stubbed picker answers; null plays the user's cancel.
    osys::Object* groupAnswer = nullptr;
    TGostMatGroup* matGroup = nullptr;
    TGostMatGroup* matSub = nullptr;
    TGostSortGroup* sortGroup = nullptr;
    TGostTUGroup* tuGroup = nullptr;
    TGOST* full = nullptr;
    TGOST* single = nullptr;
    TGOST* lettered = nullptr;
};

// Walks the whole insert path with help asked on each page, confirms, then checks the stored
// objects. Values seen inside the window are copied to locals and compared after it has closed.
TEST_F(Documents, NewDocumentMakesItsProxyUnderTheParentAndCancelLeavesNeither) {
    const int before = documents();
    std::vector<int> help;
    QStringList summary, captions;
    QString status;
    bool matFixed = false, tuEnabled = true;
    osys::Object* made = Run(nullptr, wmInsert, matSub, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        // Replaces the display of help by a list of contexts. Four requests follow, on steps 0, 1
        // and 2 and on the summary, and the order of the numbers expected below is the order of
        // those pages.
        wizard->OnShowHelp = [&help](int context) { help.push_back(context); };
        captions << wizard->Caption() << wizard->Steps().GetItem(0)->Caption();
        f->edName->setText(QStringLiteral("  ГОСТ 380-2005  "));
        f->edTitle->setText(QStringLiteral(" Сталь углеродистая "));
        f->edURL->setText(QStringLiteral(" /doc/a b.pdf"));
        // At once in the document, trimmed; the location as typed.
        EXPECT_EQ(f->Document()->GetName(), QStringLiteral("ГОСТ 380-2005"));
        EXPECT_EQ(f->Document()->GetUrl(), QStringLiteral(" /doc/a b.pdf"));
        EXPECT_EQ(f->edName->toolTip(), QStringLiteral("ГОСТ 380-2005"));
        status = w->StatusText();
        w->ActionHelp->trigger();
        Next(w);
        w->ActionHelp->trigger();
        Next(w);
        w->ActionHelp->trigger();
        // The parent is a material group, so the material kind is given by the place of insertion:
        // its box is ticked and cannot be changed. The ТУ box stays free, and without a ТУ proxy
        // there is no pattern to edit.
        matFixed = f->cbMat->isChecked() && !f->cbMat->isEnabled();
        tuEnabled = f->cbTU->isEnabled() && !f->btnPattern->isEnabled();
        Next(w); // the summary (no lists in insert mode, no properties zone here)
        w->ActionHelp->trigger();
        TframeSummaryPage* page = f->Driver()->GetSummaryPage();
        ASSERT_TRUE(page);
        summary << SummaryRows(page);
        // Needed for a result: a run whose step ends without confirming answers null, which the
        // cancelled run further down relies on. An ASSERT failing above leaves only the lambda, so
        // made is then null and the test stops at its own check.
        Confirm(w);
    });
    ASSERT_TRUE(made);
    auto* proxy = dynamic_cast<TGOST_Mat*>(made);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->GetPartOf(), matSub);
    ASSERT_TRUE(proxy->GetGost());
    EXPECT_EQ(proxy->GetGost()->GetName(), QStringLiteral("ГОСТ 380-2005"));
    EXPECT_EQ(proxy->GetGost()->GetTitle(), QStringLiteral("Сталь углеродистая"));
    // The proxy carries the designation as its own name, as the trees and look-ups by name read it.
    space.SystemPersistence()->save();
    EXPECT_EQ(proxy->GetName(), QStringLiteral("ГОСТ 380-2005"));
    // Counted after the save, since storedCount looks at what is stored. Exactly one more means
    // that the wizard made no spare document beside the one linked to the proxy.
    EXPECT_EQ(documents(), before + 1);
    EXPECT_TRUE(matFixed);
    EXPECT_TRUE(tuEnabled);
    EXPECT_EQ(help, (std::vector<int>{731, 732, 734, 735}));
    EXPECT_EQ(captions, (QStringList{"Добавление документа", "Введите основные сведения о документе"}));
    EXPECT_EQ(status, QStringLiteral("Документ: ГОСТ 380-2005 Сталь углеродистая"));
    ASSERT_GE(summary.size(), 2);
    // A summary row is the headings joined by bars, an equals sign, then the values joined the
    // same way. The location keeps its leading blank here while the designation and the title have
    // lost theirs.
    EXPECT_EQ(summary[0], QStringLiteral("Обозначение|Наименование|Местоположение=ГОСТ 380-2005|Сталь "
                                         "углеродистая| /doc/a b.pdf"));
    EXPECT_EQ(summary[1], QStringLiteral("Материалы="));

    // Cancelled: neither a document nor a proxy stays.
    const int proxies = storedCount("GOST_Proxy");
    EXPECT_EQ(Run(nullptr, wmInsert, matGroup,
                  [](TfrmDocumWizard* f, TkxWizardForm*) { f->edName->setText(QStringLiteral("ГОСТ 1-1")); }),
              nullptr);
    // Saving after the cancel gives any object left behind the chance to reach the store, so the
    // two counts below would show it.
    space.SystemPersistence()->save();
    EXPECT_EQ(documents(), before + 1);
    EXPECT_EQ(storedCount("GOST_Proxy"), proxies);
}

TEST_F(Documents, SizesAtTwoResolutionsAndHelpOutsideInsert) {
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        // Captures the number by value because the source stays installed after the loop variable
        // is gone. The last one, 120, remains in force for the rest of the test, until TearDown
        // clears it.
        SetLeafWizardDpiSource([dpi] { return dpi; });
        QSize insertSize, editSize;
        Run(nullptr, wmInsert, matGroup,
            [&](TfrmDocumWizard*, TkxWizardForm* w) { insertSize = w->minimumSize(); });
        Run(full->GetGost_Mat(), wmUpdate, nullptr,
            [&](TfrmDocumWizard*, TkxWizardForm* w) { editSize = w->minimumSize(); });
        // The sizes are not a plain scaling: 450 times 120/96 would be 562, while 510 is expected.
        // Insert mode is the taller one at both resolutions, by 15 and by 25, with the same width.
        EXPECT_EQ(insertSize, dpi == 96 ? QSize(450, 405) : QSize(510, 485));
        EXPECT_EQ(editSize, dpi == 96 ? QSize(450, 390) : QSize(510, 460));
    }
    std::vector<int> help;
    Run(full->GetGost_Sort(), wmUpdate, nullptr, [&](TfrmDocumWizard*, TkxWizardForm* w) {
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        w->ActionHelp->trigger();
        w->Wizard()->Steps().SetCurrentIndex(2);
        w->ActionHelp->trigger();
    });
    // Outside insert mode steps 0 and 2 give the same context, unlike insert mode, where each page
    // has its own.
    EXPECT_EQ(help, (std::vector<int>{18, 18}));
    EXPECT_EQ(DocumWizardHelpContext(true, 0, wkProperties), 935);
}

// Each case types a designation into a new document under the sortament group and presses Next
// once. The outcome is read from three places: the questions asked, the step the first window
// stands on and whether another wizard window came up.
TEST_F(Documents, DesignationCheckEdgeCases) {
    struct Case {
        const char* name;
        const char* typed;
        // Queued before the run and used up in the order of the questions, so their number must
        // match the questions of the case.
        std::vector<int> answers;
        QStringList questions; // the first words of each question asked
        bool secondRun;        // the existing document opened on step 2 in a second run
    };
    const QString show = QStringLiteral("Документ уже присутствует");
    const QString others = QStringLiteral("Добавить документ в другие разделы?");
    // The second question depends on how many kinds the found document has. With all three there
    // is nothing to add, so it is left out. "ОСТ Аб-7" has only the sortament kind, the very kind
    // being inserted, and the question still comes.
    const std::vector<Case> cases = {
        {"all three kinds: only the first question", "гост 7777-2001", {mrNo}, {show}, false},
        {"one kind, No then No: stays", "ТУ 14-1-1", {mrNo, mrNo}, {show, others}, false},
        {"one kind, No then Yes: the second run", "ту 14-1-1", {mrNo, mrYes}, {show, others}, true},
        {"letter case only (Cyrillic)", "ост аБ-7", {mrNo, mrNo}, {show, others}, false},
        {"quotes and %s are plain text", "ГОСТ \"%s\"", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the answers and recorded messages of the case before, which would otherwise be
        // mixed into this one.
        dialogs.Clear();
        for (int a : c.answers)
            dialogs.Answer(a);
        // Starting values that differ from the expected ones, so a second window that never came
        // up cannot pass for one on step 2 in update mode.
        int secondStep = -1;
        bool matFixed = false, sortFree = false;
        TkxWizardMode secondMode = wmInsert;
        // Made once the first window is up: it waits for the next wizard window.
        std::unique_ptr<reftest::OnWizard<TfrmDocumWizard>> second;
        int stepAfter = -1;
        osys::Object* result = Run(nullptr, wmInsert, sortGroup, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
            // The pointer is declared outside the step because the watcher has to live on after
            // the first step returns, up to the check of ran below.
            second = std::make_unique<reftest::OnWizard<TfrmDocumWizard>>(
                [&](TfrmDocumWizard* s, TkxWizardForm* sw) {
                    secondStep = sw->Wizard()->Steps().CurrentIndex();
                    secondMode = sw->Wizard()->Mode();
                    matFixed = s->cbMat->isChecked() && !s->cbMat->isEnabled();
                    sortFree = !s->cbSort->isChecked() && s->cbSort->isEnabled();
                });
            f->edName->setText(QString::fromUtf8(c.typed));
            Next(w);
            stepAfter = w->Wizard()->Steps().CurrentIndex();
        });
        // Null in all the cases, the second run included: the first wizard is not confirmed, and
        // opening the existing document does not count as a new proxy.
        EXPECT_EQ(result, nullptr);
        QStringList heads;
        // The first question goes on with the details of the found document, so it is cut to its
        // opening words; the other is compared in full.
        for (const QString& text : dialogs.MessageTexts())
            heads << (text.startsWith(show) ? show : text);
        EXPECT_EQ(heads, c.questions);
        // Without a duplicate the wizard goes on to step 1; with one that is not opened it stays
        // on step 0, so the user can correct the designation. With a second run the first window's
        // step is not checked.
        if (c.questions.isEmpty()) {
            EXPECT_EQ(stepAfter, 1);
        } else if (!c.secondRun) {
            EXPECT_EQ(stepAfter, 0);
        }
        // The watcher exists in every case, so a false ran proves that no second window opened
        // where none is expected.
        EXPECT_EQ(second && second->ran, c.secondRun);
        if (c.secondRun) {
            EXPECT_EQ(secondStep, 2);
            EXPECT_EQ(secondMode, wmUpdate);
            // The second run edits the found document through its material proxy: that box is
            // ticked and locked, while the sortament box is empty and free, ready for the kind the
            // user wanted to add.
            EXPECT_TRUE(matFixed);
            EXPECT_TRUE(sortFree);
        }
    }
    // The question names the found document.
    dialogs.Clear();
    dialogs.Answer(mrNo);
    Run(nullptr, wmInsert, matGroup, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        f->edName->setText(QStringLiteral("ГОСТ 7777-2001"));
        w->ActionNext->trigger();
    });
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    // The kinds are taken from the document itself and put in for %1, so this checks the layout of
    // the message and not the wording of the kinds.
    EXPECT_EQ(
        dialogs.MessageTexts().first(),
        QStringLiteral("Документ уже присутствует в справочнике.\nОбозначение: ГОСТ 7777-2001\nНаименование: "
                       "Прокат\nДокумент на: \"%1\"\nПоказать указанный документ в справочнике?")
            .arg(full->GetTypes()));
    // No document has this name. A hit would mean that the text had been used as a format or a
    // pattern instead of a literal value.
    EXPECT_EQ(FindDocumentByDesignation(&space, QStringLiteral("%s"), nullptr), nullptr);
}

TEST_F(Documents, ShowingTheFoundDocumentFirstStillOpensTheSecondRun) {
    // Yes: the found document in view mode on step 0; then Yes: the second run on step 2.
    dialogs.Answer(mrYes);
    // The first Yes answers the offer to show the found document, the second the offer to add it
    // to other sections.
    dialogs.Answer(mrYes);
    int viewStep = -1, secondStep = -1;
    TkxWizardMode viewMode = wmInsert;
    osys::Object* viewed = nullptr;
    std::unique_ptr<reftest::OnWizard<TfrmDocumWizard>> view, second;
    Run(nullptr, wmInsert, sortGroup, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        // The watchers are nested because each one takes the next wizard window. Arming both at
        // once would leave open which of them gets the viewing window.
        view =
            std::make_unique<reftest::OnWizard<TfrmDocumWizard>>([&](TfrmDocumWizard* v, TkxWizardForm* vw) {
                viewStep = vw->Wizard()->Steps().CurrentIndex();
                viewMode = vw->Wizard()->Mode();
                viewed = v->Proxy();
                // The next wizard window after this one is the second run.
                second = std::make_unique<reftest::OnWizard<TfrmDocumWizard>>(
                    [&](TfrmDocumWizard* s, TkxWizardForm* sw) {
                        secondStep = sw->Wizard()->Steps().CurrentIndex();
                        EXPECT_EQ(s->Document(), single);
                    });
            });
        f->edName->setText(QStringLiteral("ТУ 14-1-1"));
        Next(w);
        // Checked while the first window is still up: the viewing run opened and closed within the
        // Next above.
        EXPECT_TRUE(view->ran);
    });
    EXPECT_EQ(viewStep, 0);
    EXPECT_EQ(viewMode, wmInform);
    EXPECT_EQ(viewed, single->GetGost_Mat());
    // Made only inside the viewing step, so it is still null if that step never ran; the check
    // must come before it is dereferenced.
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ran);
    EXPECT_EQ(secondStep, 2);
}

TEST_F(Documents, TickingAKindAsksTheGroupPicker) {
    // Cancel: the new proxy goes and the box is unticked.
    osys::Object* mat = single->GetGost_Mat();
    Run(mat, wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        w->Wizard()->Steps().SetCurrentIndex(2);
        EXPECT_FALSE(f->cbMat->isEnabled()); // the edited proxy
        groupAnswer = nullptr;
        // Taken before both clicks. The lock list is expected to be just one longer after the
        // second click, which also shows that the cancelled first click locked nothing.
        const size_t prepared = space.preparedLists.size(), locked = space.lockedLists.size();
        f->cbTU->click();
        EXPECT_FALSE(f->cbTU->isChecked());
        EXPECT_TRUE(f->cbTU->isEnabled());
        // The box alone is not enough: a proxy left without a group would still be linked to the
        // document.
        EXPECT_EQ(single->GetGost_TU(), nullptr);
        EXPECT_EQ(space.preparedLists.size(), prepared + 1);
        // A group: the proxy goes there, the lock hook hears of the group and its parents.
        const quint64 before = w->Wizard()->GetWizardCheckSum();
        groupAnswer = sortGroup;
        f->cbSort->click();
        ASSERT_TRUE(single->GetGost_Sort());
        EXPECT_EQ(single->GetGost_Sort()->GetPartOf(), sortGroup);
        EXPECT_TRUE(f->cbSort->isChecked());
        EXPECT_EQ(f->lbSortGroup->text(), QStringLiteral("Документы на сортаменты"));
        EXPECT_NE(w->Wizard()->GetWizardCheckSum(), before);
        ASSERT_EQ(space.lockedLists.size(), locked + 1);
        // The group has no parent, so the list holds it alone.
        EXPECT_EQ(space.lockedLists.back(), std::vector<osys::Object*>{sortGroup});
        w->ActionOK->trigger();
    });
    // One call for each click, in the order of the clicks: the ТУ kind first, then the sortament
    // kind.
    ASSERT_EQ(asked.size(), 2u);
    for (const Asked& a : asked)
        EXPECT_EQ(a.roots, QStringLiteral("GostGroup.allInstances->select(partOf=nil)->filterOnType(%s)"));
    EXPECT_EQ(asked[0].groupClass, QStringLiteral("GostTUGroup"));
    EXPECT_EQ(asked[0].kind, 5);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Выбор группы документов"));
    EXPECT_EQ(asked[1].groupClass, QStringLiteral("GostSortGroup"));
    EXPECT_EQ(asked[1].kind, 4);
    EXPECT_TRUE(single->GetGost_Sort());
    // The picker fills the roots with the class's model name only.
    EXPECT_EQ(GroupRootsExpression(&space, asked[0].roots, cls("GostTUGroup")),
              QStringLiteral("GostGroup.allInstances->select(partOf=nil)->filterOnType(GostTUGroup)"));
}

TEST_F(Documents, UntickingAsksToDeleteTheLinkAndNoKeepsIt) {
    dialogs.Answer(mrNo);
    Run(full->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        w->Wizard()->Steps().SetCurrentIndex(2);
        ASSERT_TRUE(f->cbTU->isEnabled());
        f->cbTU->click();
        // Answering No has to put the tick back, since the click itself has already cleared it,
        // and leave the proxy linked.
        EXPECT_TRUE(f->cbTU->isChecked());
        EXPECT_TRUE(full->GetGost_TU());
    });
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить связь?"});
    dialogs.Clear();
    dialogs.Answer(mrYes);
    Run(full->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        w->Wizard()->Steps().SetCurrentIndex(2);
        f->cbTU->click();
        EXPECT_FALSE(f->cbTU->isChecked());
        EXPECT_FALSE(f->btnPattern->isEnabled());
        // The proxy goes at once, before OK; the check after the run shows that confirming does
        // not bring it back.
        EXPECT_EQ(full->GetGost_TU(), nullptr);
        w->ActionOK->trigger();
    });
    EXPECT_EQ(full->GetGost_TU(), nullptr);
}

TEST_F(Documents, PatternButtonGivesAPatternAndOpensTheEditorByRights) {
    struct Opened {
        int access;
        TDesignationPattern* pattern;
    };
    std::vector<Opened> opened;
    // Stands in for the pattern editor: it records the access and the pattern and answers false.
    // It holds a reference to a local of this test, so it is valid only until TearDown resets the
    // services.
    ClientServices().ShowDesignationPatternEditor = [&opened](TObjectSpace*, int access,
                                                              TDesignationPattern* p, int) {
        opened.push_back({access, p});
        return false;
    };
    auto* tu = full->GetGost_TU();
    // A proxy without a pattern (a new one gets one; older catalogues have proxies without).
    if (TDesignationPattern* old = tu->GetDesignationPattern())
        old->deleteObject();
    space.SystemPersistence()->save();
    ASSERT_EQ(tu->GetDesignationPattern(), nullptr);
    struct Case {
        const char* name;
        quint8 mode;
        bool row20;
        int access;
    };
    // The order of the cases matters: the first starts without a pattern and confirms, so the two
    // later ones find one already there. Access 1 is expected only for update mode with the right
    // granted; losing either one gives 2.
    const Case cases[] = {
        {"update", wmUpdate, true, 1},
        {"update without row 20", wmUpdate, false, 2},
        {"view", wmInform, true, 2},
    };
    const int row20 = RightsRow(20).id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Refuses one single thing, the change right on that row, and only when the case says so.
        // All other rights stay granted, so a difference in access can come only from this row.
        TdmAdmin::Create().SetRightsSource(
            [c, row20](int id, int kind) { return c.row20 || !(id == row20 && kind == TdmAdmin::akChange); });
        Run(full->GetGost_Mat(), c.mode, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
            w->Wizard()->Steps().SetCurrentIndex(2);
            ASSERT_TRUE(f->btnPattern->isEnabled());
            f->btnPattern->click();
            if (c.mode == wmUpdate)
                w->ActionOK->trigger();
        });
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].access, c.access);
        EXPECT_EQ(opened[0].pattern, tu->GetDesignationPattern());
        // Needed besides the comparison above, which would also hold if both pointers were null.
        EXPECT_TRUE(opened[0].pattern);
    }
}

// Opened through the sortament proxy although the material list is read: which list steps are
// visible follows from the document's kinds, not from the proxy being edited.
TEST_F(Documents, ListsOfStepsThreeToFiveLoadOnFirstEntryOnly) {
    int loads = -1;
    QStringList names;
    bool visible[3] = {};
    Run(full->GetGost_Sort(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        for (int k = 0; k < 3; ++k)
            visible[k] = w->Wizard()->Steps().GetItem(3 + k)->Visible();
        EXPECT_EQ(f->ListLoads, 0);
        // Enters step 3, leaves it and enters it again. One load in all is expected, and the names
        // are read after the second entry, so the rows must also have survived the leaving.
        w->Wizard()->Steps().SetCurrentIndex(3);
        w->Wizard()->Steps().SetCurrentIndex(0);
        w->Wizard()->Steps().SetCurrentIndex(3);
        for (int i = 0; i < f->tvVodudorud->GetRecordCount(); ++i)
            names << static_cast<TAbsTreeElement*>(f->tvVodudorud->GetObject(i))->GetName();
        EXPECT_EQ(f->tvVodudorud->GetFocusedRecordIndex(), 0);
        loads = f->ListLoads;
    });
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(names, QStringList{"Сталь тестовая"});
    EXPECT_TRUE(visible[0] && visible[1] && visible[2]);
    // Only the kinds the document has, and never in insert mode.
    Run(single->GetGost_Mat(), wmInform, nullptr, [&](TfrmDocumWizard*, TkxWizardForm* w) {
        for (int k = 0; k < 3; ++k)
            visible[k] = w->Wizard()->Steps().GetItem(3 + k)->Visible();
    });
    EXPECT_TRUE(visible[0]);
    EXPECT_FALSE(visible[1] || visible[2]);
    Run(nullptr, wmInsert, matGroup, [&](TfrmDocumWizard* f, TkxWizardForm* w) {
        for (int k = 0; k < 3; ++k)
            visible[k] = w->Wizard()->Steps().GetItem(3 + k)->Visible();
        Next(w, 0);
        EXPECT_EQ(f->ListLoads, 0);
    });
    EXPECT_FALSE(visible[0] || visible[1] || visible[2]);
}

TEST_F(Documents, LocationViewerAndOutsideCard) {
    struct Case {
        const char* name;
        const char* location;
        int shellAnswer; // 0: success
        bool error;
    };
    // The zero of the first case queues no answer and leaves the shell call to succeed. The second
    // queues the shell's own error code, so the message comes from the failed opening.
    const Case cases[] = {
        {"blanks, ';' and $(x) go as one argument", "/tmp/a b;rm -rf $(x).pdf", 0, false},
        {"not an existing file: the viewer's error", "/нет/такого файла.pdf", platform::shell::FileNotFound,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        if (c.shellAnswer)
            dialogs.AnswerExecute(c.shellAnswer);
        Run(full->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm*) {
            f->edURL->setText(QString::fromUtf8(c.location));
            ASSERT_TRUE(f->btnView->isEnabled());
            f->btnView->click();
        });
        std::vector<TDialogRequest> executes, errors;
        // Sorts the recorded requests: shell calls to one list, everything else to the other, so
        // an unexpected question would be counted as an error too.
        for (const TDialogRequest& r : dialogs.Asked())
            (r.Kind == TDialogRequest::Execute ? executes : errors).push_back(r);
        ASSERT_EQ(executes.size(), 1u);
        // The whole text must arrive as the file, with empty parameters. Splitting it at a blank
        // or at ';' would show up in one of these two checks.
        EXPECT_EQ(executes[0].File, QString::fromUtf8(c.location));
        EXPECT_EQ(executes[0].Parameters, QString());
        EXPECT_EQ(executes[0].Verb, QStringLiteral("open"));
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(errors[0].DialogType, mtError);
            EXPECT_TRUE(errors[0].Text.contains(QString::fromUtf8(c.location)))
                << errors[0].Text.toStdString();
        }
    }
    // An empty location disables the viewer; the browse button starts at an existing file only.
    dialogs.Clear();
    dialogs.AnswerFile(QStringLiteral("/tmp/выбран.pdf"));
    // The file gets its name and exists on disk only once it is open, and it is removed when this
    // object goes, so it has to outlive the run below.
    QTemporaryFile existing;
    ASSERT_TRUE(existing.open());
    Run(full->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm*) {
        f->edURL->setText(QString());
        EXPECT_FALSE(f->btnView->isEnabled());
        f->edURL->setText(existing.fileName());
        f->btnURL->click();
        EXPECT_EQ(f->edURL->text(), QStringLiteral("/tmp/выбран.pdf"));
    });
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Directory, existing.fileName());

    // The card: hidden while the outside system is unavailable; the document's trimmed designation.
    bool hidden = false;
    // isVisibleTo asks whether the button would show if its panel did, so the answer does not
    // depend on which step is on screen.
    Run(full->GetGost_Mat(), wmInform, nullptr,
        [&](TfrmDocumWizard* f, TkxWizardForm*) { hidden = !f->btnPerlax->isVisibleTo(f->pnName); });
    EXPECT_TRUE(hidden);
    QStringList cards;
    ClientServices().DocumentCardAvailable = [](osys::Object* o) {
        return dynamic_cast<TGOST*>(o) != nullptr;
    };
    ClientServices().DocumentCard = [&cards](const TClientServices::TWindowArgs& args) {
        // The cast relies on the availability hook above, which offers the card for documents
        // only.
        cards << static_cast<TGOST*>(args.start)->GetName();
    };
    Run(full->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm*) {
        ASSERT_TRUE(f->btnPerlax->isVisibleTo(f->pnName));
        f->edName->setText(QStringLiteral("  ГОСТ 7777-2001 \"изм\"  "));
        f->btnPerlax->click();
    });
    EXPECT_EQ(cards, QStringList{"ГОСТ 7777-2001 \"изм\""});
}

// The card button with the outside system's own link behind it: the card of the document's designation
// is searched and its file opened.
TEST_F(Documents, CardButtonOpensTheCardThroughTheOutsideSystem) {
    RegisterDocumentSystem();
    auto system = std::make_shared<testsupport::FakeDocumentSystem>();
    // The fake answers a search for this designation with a single page holding one card. The
    // card's address and its file's address differ on purpose, so the last check can tell which
    // was opened.
    system->pages[QStringLiteral("ГОСТ 7777-2001")] = {QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cards pagesCount=\"1\">"
        "<CardInView favorite_name=\"ГОСТ 7777-2001\" cardURL=\"https://docs.example.org/cards/7777\">"
        "<file hasFile=\"true\" url=\"https://docs.example.org/files/7777.pdf\"/></CardInView></cards>")};
    testsupport::RegisterFakeResolver(system);
    // Dropped before the run so that the next use makes a link with the fake resolver, and again
    // afterwards so that later tests do not inherit it.
    perlax::FreePerlaxIntegrator();
    dialogs.Clear();
    bool shown = false;
    Run(full->GetGost_Mat(), wmInform, nullptr, [&](TfrmDocumWizard* f, TkxWizardForm*) {
        shown = f->btnPerlax->isVisibleTo(f->pnName);
        if (shown)
            f->btnPerlax->click();
    });
    testsupport::RevokeFakeResolver();
    perlax::FreePerlaxIntegrator();
    // Checked only after the clean-up: a failing ASSERT leaves the test at once and would
    // otherwise leave the fake resolver registered. For the same reason the step merely notes the
    // visibility.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(system->calls.contains(QStringLiteral("SearchCards ГОСТ 7777-2001 1")))
        << system->calls.join('|').toStdString();
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Kind, TDialogRequest::Execute);
    EXPECT_EQ(dialogs.Asked()[0].File, QStringLiteral("https://docs.example.org/files/7777.pdf"));
}

TEST_F(Documents, PickerShowsTheKindsProxiesAndChoosesOne) {
    reftest::OnShow<TfrmDocumSelect> on([&](TfrmDocumSelect* w) {
        EXPECT_EQ(w->GetHelpContext(), 19);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Выбор документа"));
        EXPECT_EQ(w->FocusedElement(), full->GetGost_Sort());
        const TBoldTreeNode node = w->btv->GetSelected();
        EXPECT_EQ(node.Text(), QStringLiteral("ГОСТ 7777-2001 Прокат"));
        EXPECT_TRUE(w->ActionSelect->isEnabled());
        // A group is not chosen.
        w->Locate(sortGroup);
        EXPECT_FALSE(w->ActionSelect->isEnabled());
        EXPECT_TRUE(w->ActionNewDocument->isEnabled());
        // Triggering a disabled action does nothing in Qt, so the window must still be open
        // afterwards.
        w->ActionSelect->trigger();
        EXPECT_TRUE(w->isVisible());
        // Picks another proxy than the one the picker started on, so the result proves that the
        // selection is answered and not the starting element.
        w->Locate(lettered->GetGost_Sort());
        w->btnSelect->click();
    });
    ASSERT_TRUE(ClientServices().ShowDocumSelect);
    osys::Object* chosen = ClientServices().ShowDocumSelect(&space, full->GetGost_Sort(), cls("GOST_SORT"),
                                                            QStringLiteral("Выбор документа"));
    EXPECT_TRUE(on.ran);
    EXPECT_EQ(chosen, lettered->GetGost_Sort());
    EXPECT_EQ(DocumSearchKind(cls("GOST_TU")), 5);
    EXPECT_EQ(DocumGroupClass(&space, cls("GOST_Mat")), cls("GostMatGroup"));
}

// The document itself is passed, not a proxy, so the dispatch has to find one. This document has
// only a sortament proxy, which means the empty material place must be passed over.
TEST_F(Documents, EditorDispatchOpensTheWizardOnTheDocumentsFirstProxy) {
    QString seen;
    reftest::OnWizard<TfrmDocumWizard> on([&seen](TfrmDocumWizard* f, TkxWizardForm*) {
        seen = f->edName->text() + "|" + f->Proxy()->classInfo()->name;
    });
    ShowObjectInfo(lettered);
    EXPECT_TRUE(on.ran);
    EXPECT_EQ(seen, QStringLiteral("ОСТ Аб-7|GOST_SORT"));
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): step 2 of a document with two kinds.
TEST_F(Documents, ScreenshotOfTheKindsStep) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    const QString file = dir + "/document-kinds.png";
    document(QStringLiteral("ГОСТ 8888-2002"), QStringLiteral("Прокат сортовой"),
             {matSub, sortGroup, nullptr});
    TGOST* two = FindDocumentByDesignation(&space, QStringLiteral("ГОСТ 8888-2002"), nullptr);
    ASSERT_TRUE(two);
    Run(two->GetGost_Mat(), wmUpdate, nullptr, [&](TfrmDocumWizard*, TkxWizardForm* w) {
        w->resize(560, 420);
        w->Wizard()->Steps().SetCurrentIndex(2);
        // Lets the event loop run so that the resized window is laid out and painted before it is
        // grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(file));
    });
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
