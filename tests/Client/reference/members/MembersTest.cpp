// Shapes and processings driven through their windows: the wizard's class by the group, captions, help
// and the duplicate check at next, prior and apply; the two pickers; the shape dependents window with
// its two headers per fixture and the one-pass fetch of the codification objects.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/core/space/TreeExplorer.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CodificationContent.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace wizardtest;

namespace {

// Shapes "Круг", "Квадрат" in "Формы проката" (sub-group "Фасонные": "Уголок"); processings "Шлифование"
// in "Обработки".
class Members : public DriverFixture {
protected:
    // The base fixture goes first, since everything below works on the space it prepares. The
    // angle lies in the sub-group and not beside the round and the square, which gives the
    // duplicate test a name that exists, but in another group.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterSortamentMemberWindows();
        shapes = named<TShapeGroup>(QStringLiteral("Формы проката"));
        shaped = leaf<TShapeGroup>(QStringLiteral("Фасонные"), shapes);
        processings = named<TProcessingGroup>(QStringLiteral("Обработки"));
        round = leaf<TShape>(QStringLiteral("Круг"), shapes);
        square = leaf<TShape>(QStringLiteral("Квадрат"), shapes);
        angle = leaf<TShape>(QStringLiteral("Уголок"), shaped);
        grinding = leaf<TProcessing>(QStringLiteral("Шлифование"), processings);
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        TdmAdmin::Create();
        DriverFixture::TearDown();
    }

    // Opens the wizard and runs the step inside that call, so the runner has to exist before the
    // wizard is shown. The check of ran matters: without it a wizard that never showed would skip
    // the expectations inside the step and the test could still pass.
    osys::Object* RunWizard(osys::Object* member, quint8 mode, osys::Object* parent,
                            std::function<void(TfrmSortamentMemberWizard*, TkxWizardForm*)> step) {
        reftest::OnWizard<TfrmSortamentMemberWizard> on(std::move(step));
        osys::Object* result = ShowSortamentMemberWizard(&space, member, Params(mode, parent));
        EXPECT_TRUE(on.ran);
        return result;
    }
    static void Type(TfrmSortamentMemberWizard* f, const QString& text) {
        static_cast<QComboBox*>(f->edName)->setEditText(text);
    }

    TShapeGroup* shapes = nullptr;
    TShapeGroup* shaped = nullptr;
    TProcessingGroup* processings = nullptr;
    TShape* round = nullptr;
    TShape* square = nullptr;
    TShape* angle = nullptr;
    TProcessing* grinding = nullptr;
};

// No member is passed, so the class of the new object has to come from the group. Captions and
// topics are gathered inside the step and compared after the wizard has returned. The name with
// quotes and %s must come through unchanged, which fails if it is ever used as a format string.
TEST_F(Members, WizardMakesTheGroupsKindWithItsCaptionsAndHelp) {
    struct Case {
        const char* name;
        osys::Object* group;
        const char* className;
        QStringList captions;
        std::vector<int> help;
    };
    const std::vector<Case> cases = {
        {"shape group",
         shaped,
         "Shape",
         {"Добавление формы", "Введите наименование и описание формы"},
         {31, 931}},
        {"processing group",
         processings,
         "Processing",
         {"Добавление обработки", "Введите наименование и описание обработки"},
         {25, 929}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList captions;
        std::vector<int> help;
        osys::Object* made =
            RunWizard(nullptr, wmInsert, c.group, [&](TfrmSortamentMemberWizard* f, TkxWizardForm* w) {
                // Replaces the help handler, so that triggering help records the topic number. The
                // list is declared outside the wizard call and outlives it, which keeps the
                // captured reference valid.
                w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
                captions << w->Wizard()->Caption() << w->Wizard()->Steps().GetItem(0)->Caption();
                Type(f, QStringLiteral("Новый \"%s\""));
                w->ActionHelp->trigger();
                // The second help request must follow this move: for the shape group the list then
                // holds 31 from the first step and 931 from the next.
                w->ActionNext->trigger();
                w->ActionHelp->trigger();
                Confirm(w);
            });
        ASSERT_TRUE(made);
        EXPECT_EQ(made->classInfo()->name, QString::fromLatin1(c.className));
        EXPECT_EQ(static_cast<TAbsTreeElement*>(made)->GetName(), QStringLiteral("Новый \"%s\""));
        EXPECT_EQ(static_cast<TAbsTreeElement*>(made)->GetPartOf(), c.group);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(help, c.help);
    }
    // Other modes keep the default topic.
    std::vector<int> help;
    // Both runs append to the same list, so the expected value depends on their order: 712 from
    // updating the processing, then 713 from informing on the shape.
    RunWizard(grinding, wmUpdate, nullptr, [&](TfrmSortamentMemberWizard*, TkxWizardForm* w) {
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        w->ActionHelp->trigger();
    });
    RunWizard(round, wmInform, nullptr, [&](TfrmSortamentMemberWizard*, TkxWizardForm* w) {
        w->Wizard()->OnShowHelp = [&help](int context) { help.push_back(context); };
        w->ActionHelp->trigger();
    });
    EXPECT_EQ(help, (std::vector<int>{712, 713}));
}

// Refusal shows in three ways: the wizard stays on step 0, the window is still visible after
// apply, and the call returns null. Prior is tried only when Next has moved on, so it is exercised
// with the accepted names and must lead back to step 0 without a question.
TEST_F(Members, DuplicateNameIsRefusedAtNextPriorAndApply) {
    const QString question = QStringLiteral(
        "Объект \"%1\" уже присутствует в выбранной группе.\nПоказать указанный объект в справочнике?");
    struct Case {
        const char* name;
        const char* typed;
        bool refused;
    };
    // "кВАДРАТ" matches "Квадрат", so case is ignored for Cyrillic letters too. "Уголок" exists in
    // the sub-group, so the check does not reach into groups below. An accepted case adds its
    // shape to the group, so accepted names have to differ from each other.
    const Case cases[] = {
        {"same name", "Круг", true},
        {"letter case", "кВАДРАТ", true},
        {"another group's name", "Уголок", false},
        {"quotes", "Круг \"%s\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // One "No" for each of Next, Prior and apply, queued beforehand because the questions come
        // up while the wizard call is still running.
        for (int i = 0; i < 3; ++i)
            dialogs.Answer(mrNo);
        // Minus one means the action was not reached, which must stay distinct from step 0.
        int afterNext = -1, afterPrior = -1;
        bool stayed = false;
        osys::Object* made =
            RunWizard(nullptr, wmInsert, shapes, [&](TfrmSortamentMemberWizard* f, TkxWizardForm* w) {
                Type(f, QString::fromUtf8(c.typed));
                w->ActionNext->trigger();
                afterNext = w->Wizard()->Steps().CurrentIndex();
                if (afterNext > 0) {
                    w->ActionPrior->trigger();
                    afterPrior = w->Wizard()->Steps().CurrentIndex();
                }
                w->ActionOK->trigger();
                // Read inside the step, right after apply: once the wizard call has returned, the
                // window no longer tells a refusal from an acceptance.
                stayed = w->isVisible();
            });
        EXPECT_EQ(made == nullptr, c.refused);
        EXPECT_EQ(stayed, c.refused);
        if (c.refused) {
            EXPECT_EQ(afterNext, 0);
            ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
            // The question quotes the name as typed, so the second case expects "кВАДРАТ" and not
            // the stored "Квадрат".
            EXPECT_EQ(dialogs.MessageTexts().first(), question.arg(QString::fromUtf8(c.typed)));
        } else {
            EXPECT_EQ(afterPrior, 0);
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
    }
}

// Both pickers share one step, written against their common base class. It starts on the given
// member, tries a group, searches, and then accepts the start member by a double click, so the
// result has to equal the object passed in.
TEST_F(Members, PickersChooseOnlyAMember) {
    struct Case {
        const char* name;
        bool shape;
        osys::Object* start;
        osys::Object* group;
        int help;
        int kind;
    };
    const Case cases[] = {
        {"shapes", true, angle, shaped, 701, 2},
        {"processings", false, grinding, processings, 702, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto step = [&](TfrmSortamentMemberSelect* w) {
            EXPECT_EQ(w->GetHelpContext(), c.help);
            EXPECT_EQ(w->SelectedMember(), c.start);
            EXPECT_TRUE(w->ActionSelect->isEnabled());
            // A group: no choice, neither by the action nor by a double click.
            w->Locate(c.group);
            EXPECT_FALSE(w->ActionSelect->isEnabled());
            EXPECT_FALSE(w->btnSelect->isEnabled());
            // The signal is emitted by hand with the current index, so the window's handler runs
            // without a real mouse event.
            emit w->btv->doubleClicked(w->btv->currentIndex());
            EXPECT_TRUE(w->isVisible());
            w->sbSearch->SetText(QStringLiteral("а"));
            w->sbSearch->ButtonItem(btNext)->trigger();
            EXPECT_EQ(space.TreeExplorer()->GetContext(), c.kind);
            // The search may have moved the current row, so the start member is located again
            // before the double click that accepts it.
            w->Locate(c.start);
            emit w->btv->doubleClicked(w->btv->currentIndex());
        };
        osys::Object* chosen = nullptr;
        if (c.shape) {
            reftest::OnShow<TfrmShapeSelect> on([&](TfrmShapeSelect* w) { step(w); });
            chosen = SelectShape(&space, c.start);
        } else {
            reftest::OnShow<TfrmProcessingSelect> on([&](TfrmProcessingSelect* w) { step(w); });
            chosen = SelectProcessing(&space, c.start);
        }
        EXPECT_EQ(chosen, c.start);
    }
    // Cancel answers nothing.
    reftest::OnShow<TfrmShapeSelect> on([](TfrmShapeSelect* w) { w->btnCancel->click(); });
    // Opened on a valid shape, so the null comes from Cancel and not from an empty selection.
    EXPECT_EQ(SelectShape(&space, round), nullptr);
}

namespace {

// A sortament of the shape "Круг" with two pairs under a technical-conditions document whose pattern uses
// the shape, three instances of which two are coded through the shape's code.
class ShapeDependents : public Members {
protected:
    // The base fixture runs first because its round shape is used here. The first pair gets two
    // instances and the second gets one, so the expected trees have uneven branches. No pattern
    // field or codification is set yet: a fresh fixture gives an empty dependents tree, and each
    // test adds what it needs.
    void SetUp() override {
        Members::SetUp();
        sortament = testsupport::Catalogue::sortament(*space.GetSystem(), QStringLiteral("Круг г/к"), 1);
        sortament->SetShape(round);
        auto* m1 = leaf<TMaterial>(QStringLiteral("Сталь 10"), steels);
        auto* m2 = leaf<TMaterial>(QStringLiteral("Сталь 35"), steels);
        tu = make<TGOST_TU>();
        auto* document = named<TGOST>(QStringLiteral("ТУ 1-1"));
        document->SetTitle(QStringLiteral("Круги"));
        tu->SetGost(document);
        pairs[0] = testsupport::Catalogue::pair(sortament, m1);
        pairs[1] = testsupport::Catalogue::pair(sortament, m2);
        for (TSortamentMaterial* p : pairs)
            p->SetGost_TU(tu);
        instances[0] = testsupport::Catalogue::instance(*space.GetSystem(), pairs[0], nullptr,
                                                        QStringLiteral("Круг 10"));
        instances[1] = testsupport::Catalogue::instance(*space.GetSystem(), pairs[0], nullptr,
                                                        QStringLiteral("Круг 12"));
        instances[2] = testsupport::Catalogue::instance(*space.GetSystem(), pairs[1], nullptr,
                                                        QStringLiteral("Круг 20"));
        space.SystemPersistence()->save();
    }
    // Old field definitions are cleared first, so that the single one added here decides the
    // outcome. This call is what makes the designation header appear.
    void UsePatternOfShape() {
        TDesignationPattern* pattern = EnsureDesignationPattern(tu);
        testsupport::Catalogue::clearFieldDefs(pattern);
        testsupport::Catalogue::fieldDef(pattern, 0, QStringLiteral("9"));
    }
    // Each listed instance gets its own codification object, while all of them choose the same
    // code, made for the round shape; that code links them to it. Nothing is saved here, so a test
    // that needs the objects in the database saves afterwards.
    void CodeInstances(std::vector<TSortamentEx*> coded) {
        auto c = testsupport::CodificationContent::Build(*space.GetSystem());
        TCodificationCode* code = testsupport::CodificationContent::Code(
            *space.GetSystem(), c.profileTable, round, c.angle, QStringLiteral("001"));
        for (TSortamentEx* instance : coded) {
            auto* o = make<TCodificationObject>();
            o->SetNativeObject(instance);
            o->SetCodificationGroup(c.thin);
            ChooseObjectCode(o, c.profileItem, code);
        }
    }
    // The tree's text lines, indented by level, fully expanded.
    QStringList Lines(TfrmShapeDependents* w) {
        // Expansion precedes the walk, which only counts the rows the model already has; children
        // loaded on expansion would otherwise be missed.
        w->ActionExpandAll->trigger();
        QStringList lines;
        // A std::function, because the lambda has to call itself by name. It lists a parent before
        // its children.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            auto* model = w->btv->model();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // Two spaces per level: a material at level 2 becomes "    Сталь 10".
                lines << QString(level * 2, ' ') + index.data().toString();
                walk(index, level + 1);
            }
        };
        walk({}, 0);
        return lines;
    }
    // Passes all three instances, coded or not, so the window itself has to work out which ones
    // belong under a header. The lines are collected before the extra step runs, so that step may
    // change the selection or the size without affecting the result.
    QStringList Run(std::function<void(TfrmShapeDependents*)> more = {}) {
        osys::ObjectList list;
        for (TSortamentEx* i : instances)
            list.add(i);
        QStringList lines;
        reftest::OnShow<TfrmShapeDependents> on([&](TfrmShapeDependents* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Связи объекта \"Круг\""));
            EXPECT_EQ(w->GetHelpContext(), 10000);
            lines = Lines(w);
            if (more)
                more(w);
        });
        ShowShapeDependents(round, sortament, list);
        EXPECT_TRUE(on.ran);
        return lines;
    }

    TSortament* sortament = nullptr;
    TGOST_TU* tu = nullptr;
    TSortamentMaterial* pairs[2] = {};
    TSortamentEx* instances[3] = {};
};

} // namespace

// The three runs build on one another in one object space: nothing set, then the pattern, then the
// codes. Nothing is undone in between, so their order matters.
TEST_F(ShapeDependents, HeadersPerFixture) {
    const QString design = TfrmShapeDependents::DesignationHeader();
    const QString codes = TfrmShapeDependents::CodificationHeader();
    // Neither: an empty tree.
    EXPECT_EQ(Run(), QStringList{});
    // The pattern uses the shape: only the designation header.
    UsePatternOfShape();
    // Four levels: header, document, material, instance. All three instances appear, since this
    // part does not depend on their being coded.
    EXPECT_EQ(Run(), (QStringList{design, "  ТУ 1-1 Круги", "    Сталь 10", "      Круг 10", "      Круг 12",
                                  "    Сталь 35", "      Круг 20"}));
    // Coded instances: the codification header with their pairs.
    CodeInstances({instances[1], instances[2]});
    const QStringList lines = Run([&](TfrmShapeDependents* w) {
        // "Подробнее...": nothing on a header, the material for a pair, the instance itself.
        w->btv->setCurrentIndex(w->btv->model()->index(0, 0));
        EXPECT_FALSE(w->ActionInform->isEnabled());
        // Row 0 at each level, read from the inside out: the designation header, the document,
        // then the row of "Сталь 10", which is pairs[0].
        const QModelIndex pair =
            w->btv->model()->index(0, 0, w->btv->model()->index(0, 0, w->btv->model()->index(0, 0)));
        w->btv->setCurrentIndex(pair);
        EXPECT_EQ(w->InformObject(), pairs[0]->GetMaterial());
        EXPECT_TRUE(w->ActionInform->isEnabled());
    });
    EXPECT_EQ(lines.mid(7), (QStringList{codes, "  Сталь 10", "    Круг 12", "  Сталь 35", "    Круг 20"}));
}

// Compares the number of statements naming CodificationObject for 3 instances and for 33. A fetch
// per instance would add about 30 to the second count.
TEST_F(ShapeDependents, CodificationObjectsAreFetchedInStatementsThatDoNotGrowWithTheInstances) {
    UsePatternOfShape();
    CodeInstances({instances[0]});
    space.SystemPersistence()->save();
    // Added instances stay in the space, so a later call works on the earlier ones too. The list
    // comes from the extent and not from the fixture's array, which would lack the extra ones.
    auto count = [this](int extra) {
        for (int i = 0; i < extra; ++i)
            testsupport::Catalogue::instance(*space.GetSystem(), pairs[1], nullptr,
                                             QStringLiteral("Доп %1").arg(i));
        space.SystemPersistence()->save();
        osys::ObjectList list;
        for (osys::Object* o : space.GetSystem()->extent(cls("SortamentEx")).items())
            list.add(o);
        // A fresh session reads everything from the database.
        int statements = 0;
        // Installed after the save, so the statements that write the instances are not counted.
        space.SystemPersistence()->setStatementObserver([&statements](const QString& sql) {
            if (sql.contains(QLatin1String("CodificationObject"), Qt::CaseInsensitive))
                ++statements;
        });
        // Expanding the whole tree brings any loading done on expansion into the count.
        reftest::OnShow<TfrmShapeDependents> on(
            [](TfrmShapeDependents* w) { w->ActionExpandAll->trigger(); });
        ShowShapeDependents(round, sortament, list);
        // The observer holds a reference to the local counter, so it must be removed before the
        // lambda returns; a later statement would write to a dead variable.
        space.SystemPersistence()->setStatementObserver({});
        return statements;
    };
    // The small count has to come first, because the thirty instances of the second call are not
    // removed.
    const int few = count(0);
    const int many = count(30);
    // One extra statement is tolerated: with few at 4, for example, 5 passes and 34 fails.
    EXPECT_LE(many, few + 1);
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the dependents window with both headers.
TEST_F(ShapeDependents, ScreenshotOfTheWindow) {
    // An unset variable and an empty one both give an empty string, so either skips the test.
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    const QString file = dir + "/shape-dependents.png";
    UsePatternOfShape();
    CodeInstances({instances[1], instances[2]});
    // Run expands the tree before calling this step, so the picture is taken with the branches
    // open.
    Run([&](TfrmShapeDependents* w) {
        w->resize(460, 420);
        // Keeps the event loop running for 200 ms, so the new size can be laid out and painted
        // before the grab.
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(file));
    });
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
