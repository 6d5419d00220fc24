// The sortament wizard over the seeded catalogue of the driver tests: captions, steps and their rules
// per mode, the duplicate question, the shape question with its dependents, the pairs step with the
// material picker, the document and typo-size cells, the codification clean-up at apply and the
// typo-size work after a run. Modal windows are driven through their actions and buttons; questions are
// answered from the dialog queue.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/base/DataStreams.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/typosizes/AllowedTypoSizes.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CodificationContent.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace wizardtest;
using testsupport::Catalogue;

namespace {

// Records the class of every window that shows, and the caption of every progress window, and closes
// none.
class ShownWindows : public QObject {
public:
    // Installed on the application object, so it sees the events of all widgets, whichever window
    // they belong to.
    ShownWindows() { qApp->installEventFilter(this); }
    // Removed with the object, so a test can limit the recording to a scope.
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Child widgets get Show events as well; isWindow leaves only top-level windows. The
        // widget check must come before the cast.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
            names << QString::fromLatin1(o->metaObject()->className());
            // The caption is read at the moment of showing, so a text set later is not recorded.
            if (auto* indicator = qobject_cast<TfrmIndicator*>(o))
                progress << indicator->lblCaption->text();
        }
        // Passing the event on is essential: returning true would keep it from the window.
        return false;
    }
    QStringList names;
    QStringList progress;
};

// The sortament "Лист г/к" (group "Листовой прокат", document "ГОСТ 19903-74", shape "Лист", processing
// "Горячекатаный") with the defining sizes "Толщина" and "Ширина" and 5 typo-size rows; the pair "Сталь 20"
// under "ТУ 14637" with instances on rows 1 and 2, the pair "Сталь 45" under "ТУ 16523" restricted to rows
// 1..3. Beside it: "Лист г/к" of the same document cold-rolled, "Полоса" without processing and "Лента"
// of the shape "Полоса" with an instance of its own.
class SortamentWizard : public DriverFixture {
protected:
    // Builds the whole catalogue anew for each test. The windows are registered first, then the
    // objects are made from the groups down to the instances, and everything is saved last.
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        InstallWizardDescriptionEditor();
        RegisterDocumWindows();
        RegisterMaterialWindows();
        // The applicability manager a save runs is not this window's business.
        PendingAbilityManagerSlot() = nullptr;
        RegisterSortamentMemberWindows();
        RegisterSortamentWizard();
        // A fixed resolution keeps the size limits independent of the screen; the update-mode test
        // expects those for 96. TearDown takes the source away again.
        SetLeafWizardDpiSource([] { return 96; });
        osys::ObjectSpace& system = *space.GetSystem();
        shapes = named<TShapeGroup>(QStringLiteral("Формы проката"));
        sheet = leaf<TShape>(QStringLiteral("Лист"), shapes);
        strip = leaf<TShape>(QStringLiteral("Полоса"), shapes);
        round = leaf<TShape>(QStringLiteral("Круг"), shapes);
        auto* processings = named<TProcessingGroup>(QStringLiteral("Обработки"));
        // Two processings of the same kind, told apart by identity in the duplicate search.
        hot = leaf<TProcessing>(QStringLiteral("Горячекатаный"), processings);
        cold = leaf<TProcessing>(QStringLiteral("Холоднокатаный"), processings);
        auto* sortDocs = named<TGostSortGroup>(QStringLiteral("Документы на сортаменты"));
        doc = document<TGOST_SORT>(QStringLiteral("ГОСТ 19903-74"), sortDocs);
        otherDoc = document<TGOST_SORT>(QStringLiteral("ГОСТ 103-2006"), sortDocs);
        auto* tuDocs = named<TGostTUGroup>(QStringLiteral("Документы на ТУ"));
        tuA = document<TGOST_TU>(QStringLiteral("ТУ 14637"), tuDocs);
        tuB = document<TGOST_TU>(QStringLiteral("ТУ 16523"), tuDocs);
        // The definitions sit in the sortament property domain, where the select window looks.
        sizes = named<TPropDefGroup>(QStringLiteral("Размеры проката"));
        sizes->SetPropDefDomainNative(space.GetPropDefDomain(1));
        thickness = def(QStringLiteral("Толщина"), 0);
        width = def(QStringLiteral("Ширина"), 0);
        // Type 2, while the other two definitions have type 0. The tests tell them apart by the
        // values a run makes: format type 4 for this one, 1 for type 0.
        grade = def(QStringLiteral("Класс"), 2);
        group = named<TSortamentGroup>(QStringLiteral("Листовой прокат"));
        // Made with 5 rows, which the loop below collects into rows.
        sortament = Catalogue::sortament(system, QStringLiteral("Лист г/к"), 5, group);
        sortament->SetGost_SORT(doc);
        sortament->SetShape(sheet);
        sortament->SetProcessing(hot);
        link(sortament, thickness, 1);
        link(sortament, width, 2);
        // The values made here keep format type 0, since value() sets none. A value made by a run
        // has 1 or 4 instead, so "Толщина:0" in an expectation means the original value survived
        // and "Толщина:1" means it was made by the client.
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue()) {
            rows << row;
            for (TPropDef* d : {thickness, width})
                value(row, d);
        }
        m20 = material(QStringLiteral("Сталь 20"));
        m45 = material(QStringLiteral("Сталь 45"));
        m10 = material(QStringLiteral("Сталь 10"));
        // This pair has no rows in its own collection, and its typo-size cell reads "Все".
        pairA = Catalogue::pair(sortament, m20);
        pairA->SetGost_TU(tuA);
        // The instances stand on the first two rows; they are what makes this pair ask for the
        // extra window on deletion or on a change of document.
        instances << Catalogue::instance(system, pairA, rows[0], QStringLiteral("Лист 1 Ст20"))
                  << Catalogue::instance(system, pairA, rows[1], QStringLiteral("Лист 2 Ст20"));
        pairB = Catalogue::pair(sortament, m45);
        pairB->SetGost_TU(tuB);
        // With rows in the pair's collection its cell reads "Ограниченный список"; selecting all
        // rows in the allowed typo-sizes window turns it back to "Все".
        pairB->GetTypoSizeValue().Add(rows[3]);
        pairB->GetTypoSizeValue().Add(rows[4]);
        // Shares name and document with sortament and differs in processing, so the duplicate
        // search must look at all three.
        twin = Catalogue::sortament(system, QStringLiteral("Лист г/к"), 1, group);
        twin->SetGost_SORT(doc);
        twin->SetProcessing(cold);
        // No processing, no shape and no pair: it serves the search without processing and the run
        // on a single row.
        bare = Catalogue::sortament(system, QStringLiteral("Полоса"), 1, group);
        bare->SetGost_SORT(doc);
        other = Catalogue::sortament(system, QStringLiteral("Лента"), 1, group);
        other->SetGost_SORT(otherDoc);
        other->SetShape(strip);
        // An instance outside the tested sortament, used to show that dependants elsewhere raise
        // no question.
        TSortamentMaterial* otherPair = Catalogue::pair(other, m10);
        otherPair->SetGost_TU(tuB);
        otherInstance = Catalogue::instance(system, otherPair, nullptr, QStringLiteral("Лента 1"));
        testsupport::SaveAsMade(*space.SystemPersistence());
    }
    // The DPI source and the services are process-wide, so they are put back here, before the base
    // class takes down its part.
    void TearDown() override {
        SetLeafWizardDpiSource({});
        // Assigning a fresh object drops all hooks at once, including any a test has installed.
        ClientServices() = TClientServices{};
        TdmAdmin::Create();
        DriverFixture::TearDown();
    }

    void save() { space.SystemPersistence()->save(); }
    // The name sits on a TGOST, and the returned proxy refers to it and holds the place in the
    // group. Comparisons in the tests are made on the proxy.
    template <class P> P* document(const QString& name, TAbsTreeNode* group) {
        P* proxy = make<P>();
        proxy->SetGost(named<TGOST>(name));
        proxy->SetPartOf(group);
        return proxy;
    }
    // Needs sizes to be set already, since the definition is placed there.
    TPropDef* def(const QString& name, int type) {
        auto* d = named<TPropDef>(name);
        d->SetPropType(type);
        d->SetPartOf(sizes);
        return d;
    }
    // The order is kept on the link object that Add brings into being, so the link has to be found
    // by its definition before the number can be set.
    static void link(TSortament* s, TPropDef* d, int order) {
        s->GetPropDef().Add(d);
        for (TSortamentPropDef* l : s->GetSortamentPropDef())
            if (l->GetPropDef() == d)
                l->SetOptions(order);
    }
    // Belongs to the row through its prop-having object; the format type is left alone, which
    // marks the value as made by the fixture.
    TPropValue* value(TTypoSizeValue* row, TPropDef* d) {
        auto* v = make<TPropValue>();
        v->SetPropDef(d);
        v->SetPropHavingObject(row);
        return v;
    }
    // All materials go under the same parent, which choosing several of them at once in the picker
    // needs.
    TMaterial* material(const QString& name) {
        TMaterial* m = leaf<TMaterial>(name, steels);
        m->SetAbility(1);
        return m;
    }
    // The definitions of a row's values, by name, sorted; with the format types.
    static QStringList Values(TTypoSizeValue* row) {
        // An entry reads "Толщина:0". Sorting makes the comparison independent of the collection's
        // order, and since duplicates are kept, a second value of one size would lengthen the list
        // and fail the test.
        QStringList list;
        for (TPropValue* v : row->GetPropValue())
            list << QStringLiteral("%1:%2").arg(v->GetPropDef()->GetName()).arg(v->GetFormatType());
        list.sort();
        return list;
    }
    // Takes the displayed texts from the grid's model, one string a record, such as "Сталь 20",
    // the document and "Все" joined by bars. The records stay in the grid's order.
    static QStringList PairTexts(TfrmSortamentWizard* f) {
        QStringList texts;
        TcxBoldGridTableView* grid = f->tvSortamentMaterial;
        for (int i = 0; i < grid->GetRecordCount(); ++i)
            texts << grid->model().index(i, f->colMaterial).data().toString() + "|" +
                         grid->model().index(i, f->colGost_TU).data().toString() + "|" +
                         grid->model().index(i, f->colAllowedTSV).data().toString();
        return texts;
    }
    // The current cell and the selection are set separately: the column of the current cell
    // decides what the inform action opens, while the selected row is what the delete action works
    // on.
    static void FocusPair(TfrmSortamentWizard* f, TSortamentMaterial* pair, int column) {
        TcxBoldGridTableView* grid = f->tvSortamentMaterial;
        const int record = grid->model().rowOf(pair);
        // Stops here when the pair has no record, before an index is built from -1.
        ASSERT_GE(record, 0);
        grid->setCurrentIndex(grid->model().index(record, column));
        grid->selectionModel()->select(grid->model().index(record, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A click on the button at the right end of the pair's cell, as the user presses it.
    static void ClickCellButton(TfrmSortamentWizard* f, TSortamentMaterial* pair, int column) {
        TcxBoldGridTableView* grid = f->tvSortamentMaterial;
        // visualRect gives viewport coordinates, so the click below has to go to the viewport and
        // not to the grid itself.
        const QRect cell = grid->visualRect(grid->model().index(grid->model().rowOf(pair), column));
        ASSERT_TRUE(cell.isValid());
        // Four pixels inside the right edge, at mid-height, where the cell's button is.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    }
    // Selects the vodudorud's nodes (siblings) in the picker's tree, the first one current.
    static void Choose(TfrmVodudoruDelect* p, std::initializer_list<osys::Object*> vodudorud) {
        // Persistent indexes stay correct if the tree's model changes while the remaining nodes
        // are being located; plain ones might not.
        QList<QPersistentModelIndex> indexes;
        for (osys::Object* m : vodudorud) {
            const TBoldTreeNode node = p->btv->LocateObject(m, false);
            ASSERT_TRUE(node) << "no node";
            indexes << QPersistentModelIndex(node.Index());
        }
        // The first node replaces the earlier selection and becomes current; the others are added
        // to it. Using ClearAndSelect for all would leave just the last one selected.
        QItemSelectionModel* selection = p->btv->selectionModel();
        for (int i = 0; i < indexes.size(); ++i)
            if (i == 0)
                selection->setCurrentIndex(indexes[i],
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            else
                selection->select(indexes[i], QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static void Choose(TfrmVodudoruDelect* p, osys::Object* material) { Choose(p, {material}); }
    // Jumps by index without going through ActionNext. The steps count from 0: main data,
    // description, defining sizes, materials.
    static void GoTo(TkxWizardForm* w, int step) { w->Wizard()->Steps().SetCurrentIndex(step); }

    // Opens the wizard modally and runs step inside it. A step that does not finish the wizard
    // leaves the run cancelled, which several tests use to check that everything comes back.
    // Values needed after the run must be copied out by the step.
    osys::Object* Run(osys::Object* s, quint8 mode,
                      std::function<void(TfrmSortamentWizard*, TkxWizardForm*)> step) {
        // Has to exist before the wizard is shown and to live until it closes.
        reftest::OnWizard<TfrmSortamentWizard> on(std::move(step));
        osys::Object* result =
            ShowSortamentWizard(&space, s, Params(mode, mode == wmInsert ? group : nullptr));
        // Without this check a wizard that never opened would skip the whole step, and the
        // expectations inside it, unnoticed.
        EXPECT_TRUE(on.ran);
        return result;
    }
    // The run's steps that add the defining size on the sizes step and press OK.
    static std::function<void(TfrmSortamentWizard*, TkxWizardForm*)> AddingSize(TPropDef* size) {
        // The size is captured by value because the returned function runs after AddingSize has
        // ended.
        return [size](TfrmSortamentWizard* f, TkxWizardForm* w) {
            GoTo(w, 2);
            // Created before the click, since the click does not return until the select window
            // has closed.
            reftest::OnShow<TfrmSortamentPropDefSelect> select([size](TfrmSortamentPropDefSelect* s) {
                s->Locate(size);
                s->ActionSelect->trigger();
            });
            f->btnInsertSortamentPropDef->click();
            w->ActionOK->trigger();
        };
    }
    // Picks in the shape picker when it shows.
    static std::unique_ptr<reftest::OnShow<TfrmShapeSelect>> PickShape(osys::Object* shape) {
        // The caller must hold the result across the click that opens the picker; a discarded
        // result would be destroyed before the window shows.
        return std::make_unique<reftest::OnShow<TfrmShapeSelect>>([shape](TfrmShapeSelect* p) {
            p->Locate(shape);
            p->ActionSelect->trigger();
        });
    }
    static std::unique_ptr<reftest::OnShow<TfrmDocumSelect>> PickDocument(osys::Object* document) {
        // Held by the caller in the same way. It also serves inside another window's handler, as
        // when the material picker asks for a document.
        return std::make_unique<reftest::OnShow<TfrmDocumSelect>>([document](TfrmDocumSelect* p) {
            p->Locate(document);
            p->ActionSelect->trigger();
        });
    }
    // The shape's code in the codifier for the instances.
    void CodeInstances(TShape* shape, std::vector<TSortamentEx*> coded) {
        // Ties the instances to the shape: one code is made for the shape, and each listed
        // instance gets its own codification object carrying that code. A later change of the
        // shape then has dependants to ask about.
        auto c = testsupport::CodificationContent::Build(*space.GetSystem());
        TCodificationCode* code = testsupport::CodificationContent::Code(
            *space.GetSystem(), c.profileTable, shape, c.angle, QStringLiteral("001"));
        for (TSortamentEx* instance : coded) {
            auto* o = make<TCodificationObject>();
            o->SetNativeObject(instance);
            o->SetCodificationGroup(c.thin);
            // Attaches the code to the object; from here on the instance counts as coded by the
            // shape.
            ChooseObjectCode(o, c.profileItem, code);
        }
    }
    // The technical-conditions document's pattern holds the shape.
    void PatternWithShape(TGOST_TU* tu) {
        TDesignationPattern* pattern = EnsureDesignationPattern(tu);
        // The old fields go first, so the pattern ends with the one field added next.
        Catalogue::clearFieldDefs(pattern);
        Catalogue::fieldDef(pattern, 0, QStringLiteral("9"));
    }

    TPropDefGroup* sizes = nullptr;
    TShapeGroup* shapes = nullptr;
    TShape* sheet = nullptr;
    TShape* strip = nullptr;
    TShape* round = nullptr;
    TProcessing* hot = nullptr;
    TProcessing* cold = nullptr;
    TGOST_SORT* doc = nullptr;
    TGOST_SORT* otherDoc = nullptr;
    TGOST_TU* tuA = nullptr;
    TGOST_TU* tuB = nullptr;
    TPropDef* thickness = nullptr;
    TPropDef* width = nullptr;
    TPropDef* grade = nullptr;
    TSortamentGroup* group = nullptr;
    TSortament* sortament = nullptr;
    // Counted from 0, so rows[0] is the row called 1 in the description of the fixture.
    QList<TTypoSizeValue*> rows;
    TMaterial* m20 = nullptr;
    TMaterial* m45 = nullptr;
    TMaterial* m10 = nullptr;
    TSortamentMaterial* pairA = nullptr;
    TSortamentMaterial* pairB = nullptr;
    // Both belong to pairA: [0] stands on rows[0], [1] on rows[1].
    QList<TSortamentEx*> instances;
    TSortament* twin = nullptr;
    TSortament* bare = nullptr;
    TSortament* other = nullptr;
    TSortamentEx* otherInstance = nullptr;
};

// ---- Pure parts ----

TEST_F(SortamentWizard, DefiningSizesHashFollowsTheSizesOnly) {
    // The changes pile up on one sortament, and each row compares the hash just before and just
    // after its own change.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool changes;
    };
    // The stored number itself counts, not just the sequence. After the reordering one link has 2
    // and the other 1; setting the 2 to 7 leaves the sequence as it was, and the hash must still
    // differ. The last two rows touch the name and a row's value, which are no part of it.
    const Case cases[] = {
        {"adding a size", [&] { link(sortament, grade, 3); }, true},
        {"removing a size",
         [&] {
             // Removes the link object; the definition itself remains.
             for (TSortamentPropDef* l : sortament->GetSortamentPropDef())
                 if (l->GetPropDef() == width)
                     l->deleteObject();
         },
         true},
        {"renaming a definition", [&] { thickness->SetName(QStringLiteral("Толщина листа")); }, true},
        {"reordering",
         [&] {
             // Two links are left at this point, as the row before took "Ширина" out after "Класс"
             // was added. They exchange their places here.
             TSortamentPropDefList links = sortament->GetSortamentPropDef();
             links[0]->SetOptions(2);
             links[1]->SetOptions(1);
         },
         true},
        {"re-flagging one", [&] { sortament->GetSortamentPropDef()[0]->SetOptions(7); }, true},
        {"the description", [&] { sortament->SetName(QStringLiteral("Лист новый")); }, false},
        {"a row's value", [&] { rows[0]->GetPropValue()[0]->SetBu_Origin(3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken again for each row, so a change made by an earlier row does not count.
        const quint64 before = DefiningSizesHash(sortament);
        c.change();
        EXPECT_EQ(DefiningSizesHash(sortament) != before, c.changes);
    }
    // The same input as the checksum's part.
    TDataStream stream;
    // Equal hashes keep the function and the wizard's checksum in step: what one sees as a change
    // of sizes, the other sees too.
    WriteDefiningSizes(stream, sortament);
    EXPECT_EQ(stream.GetHash(), DefiningSizesHash(sortament));
}

TEST_F(SortamentWizard, HelpContextsAndSizeLimits) {
    struct Case {
        bool inserting;
        int index, kind, help;
    };
    // The first four pages go by index, the later ones by kind. The run without a properties page
    // shows why: its summary is at index 4 and must still give 759. Outside insertion the rows
    // expect 0.
    const Case cases[] = {{true, 0, 0, 751},
                          {true, 1, 0, 752},
                          {true, 2, 0, 755},
                          {true, 3, 0, 757},
                          {true, 4, wkProperties, 758},
                          {true, 5, wkSummary, 759},
                          {false, 0, 0, 0},
                          {false, 4, wkProperties, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SortamentWizardHelpContext(c.inserting, c.index, c.kind), c.help) << c.index;
    // At 96 the flag makes no difference; at 120 it changes the height alone, 465 against 445.
    EXPECT_EQ(SortamentWizardMinSize(96, true), QSize(450, 400));
    EXPECT_EQ(SortamentWizardMinSize(96, false), QSize(450, 400));
    EXPECT_EQ(SortamentWizardMinSize(120, true), QSize(510, 465));
    EXPECT_EQ(SortamentWizardMinSize(120, false), QSize(510, 445));
}

TEST_F(SortamentWizard, DuplicatesCompareTheProcessingByIdentityAndNamesIgnoringCase) {
    // Quotes, apostrophes and %S are characters that would break a query, or match too much, if
    // the typed name were pasted into it.
    auto* quoted = Catalogue::sortament(*space.GetSystem(), QStringLiteral("Лист \"А\" %s 'x'"), 1, group);
    quoted->SetGost_SORT(doc);
    // Saved before fresh is made, so the object that searches is not among the stored ones.
    save();
    struct Case {
        const char* name;
        const char* typed;
        TProcessing* processing;
        TSortament* found;
    };
    // The name is trimmed and compared without case, the processing by identity, and null matches
    // only null. "Лист г/к" with no processing finds nothing although two sortaments carry the
    // name, while "полоса" with none finds bare.
    const Case cases[] = {
        {"same name, same processing", "ЛИСТ Г/К", hot, sortament},
        {"same name, the other processing", " лист г/к ", cold, twin},
        {"no processing against ones with", "Лист г/к", nullptr, nullptr},
        {"no processing against none", "полоса", nullptr, bare},
        {"a processing against none", "Полоса", hot, nullptr},
        {"quotes and a mark as typed", "лист \"а\" %S 'X'", nullptr, quoted},
        {"a quote alone", "'", nullptr, nullptr},
    };
    // One object serves all rows. Its name stays unset because the typed name is passed to the
    // search separately.
    auto* fresh = make<TSortament>();
    fresh->SetGost_SORT(doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh->SetProcessing(c.processing);
        EXPECT_EQ(FindDuplicateSortament(fresh, QString::fromUtf8(c.typed)), c.found);
    }
    // The sortament itself is no duplicate of itself; no document finds nothing.
    EXPECT_EQ(FindDuplicateSortament(sortament, QStringLiteral("Лист г/к")), nullptr);
    // bare would match by name and empty processing, so the absent document alone accounts for the
    // empty result.
    fresh->SetGost_SORT(nullptr);
    EXPECT_EQ(FindDuplicateSortament(fresh, QStringLiteral("Полоса")), nullptr);
}

// ---- Runs ----

TEST_F(SortamentWizard, NewSortamentThroughItsStepsOpensTheTypoSizeEditor) {
    // Walks through the insertion page by page with the same actions a user has, collects what is
    // seen on the way, and checks it after the run.
    QStringList captions, summary;
    std::vector<int> help;
    // Each flag starts with the opposite of what is expected, so a step that was skipped fails the
    // test.
    bool tsvHidden = false, nextWithoutDocument = true, nextWithoutPair = true, pickerPanel = false;
    int pickerHelp = 0;
    QString status;
    ShownWindows windows;
    // The typo-size editor follows a run that changed the sizes. The handler must therefore
    // outlive the wizard, and it closes the editor at once.
    reftest::OnShow<TfrmSortamentTypoSizes> editor([](TfrmSortamentTypoSizes* e) { e->reject(); });
    osys::Object* made = Run(nullptr, wmInsert, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        TkxCustomWizard* wizard = w->Wizard();
        // Collects the help contexts in place of showing help.
        wizard->OnShowHelp = [&help](int context) { help.push_back(context); };
        captions << wizard->Caption();
        for (int i = 0; i < wizard->Steps().Count(); ++i)
            captions << wizard->Steps().GetItem(i)->Caption();
        tsvHidden = f->tvSortamentMaterial->isColumnHidden(f->colAllowedTSV);
        // Typed with blanks on both sides; the stored name has none.
        f->edName->setEditText(QStringLiteral(" Лист х/к "));
        // The name is filled in but no document is chosen, so Next must still be off.
        nextWithoutDocument = w->ActionNext->isEnabled();
        {
            // Limited to this block, so that the document picker opened later from the material
            // picker meets its own handler.
            auto pick = PickDocument(doc);
            f->btnSelectDocument->click();
        }
        status = w->StatusText();
        // Help is asked for on each page just before leaving it, which gives the five contexts in
        // page order.
        w->ActionHelp->trigger();
        w->ActionNext->trigger();
        w->ActionHelp->trigger();
        w->ActionNext->trigger();
        w->ActionHelp->trigger();
        // A defining size through the select window.
        for (TPropDef* d : {grade, thickness}) {
            // "Класс" is picked first and takes order 1, "Толщина" order 2; the summary lists them
            // in this order.
            reftest::OnShow<TfrmSortamentPropDefSelect> select([&](TfrmSortamentPropDefSelect* s) {
                s->Locate(d);
                s->ActionSelect->trigger();
            });
            f->btnInsertSortamentPropDef->click();
        }
        w->ActionNext->trigger();
        w->ActionHelp->trigger();
        // Read before the picker opens: without a pair the materials page cannot be left.
        nextWithoutPair = w->ActionNext->isEnabled();
        {
            // The picker's document panel: its own document picker gives the pair's document.
            reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
                pickerHelp = p->GetHelpContext();
                pickerPanel = p->pnDocum && p->pnDocum->isVisible();
                // Two materials in one go give two pairs, and the document chosen below applies to
                // both.
                Choose(p, {m45, m10});
                // Opened from within the picker, so this handler is created while the picker's own
                // is still running.
                auto document = PickDocument(tuA);
                p->btnDocum->click();
                p->ActionSelect->trigger();
            });
            f->ActionInsertSortamentMaterial->trigger();
        }
        w->ActionNext->trigger();
        w->ActionHelp->trigger();
        // Read before the last Next, which finishes the run and closes the wizard.
        summary = SummaryRows(f->Driver()->GetSummaryPage());
        w->ActionNext->trigger();
    });
    // A finished insertion returns the new object; the remaining checks read it.
    ASSERT_TRUE(made);
    auto* s = dynamic_cast<TSortament*>(made);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetName(), QStringLiteral("Лист х/к"));
    EXPECT_EQ(s->GetPartOf(), group);
    EXPECT_EQ(s->GetGost_SORT(), doc);
    ASSERT_EQ(s->GetSortamentMaterial().Count(), 2);
    for (TSortamentMaterial* p : s->GetSortamentMaterial())
        EXPECT_EQ(p->GetGost_TU(), tuA);
    // Index 0 is the caption of the wizard, the next four are those of the fixed steps.
    EXPECT_EQ(captions.mid(0, 5),
              (QStringList{"Добавление сортамента", "Введите основные сведения о сортаменте",
                           "Введите описание сортамента", "Введите определяемые размеры",
                           "Введите материалы, из которых изготавливается сортамент"}));
    EXPECT_TRUE(tsvHidden);
    EXPECT_FALSE(nextWithoutDocument);
    EXPECT_FALSE(nextWithoutPair);
    EXPECT_EQ(pickerHelp, 40);
    EXPECT_TRUE(pickerPanel);
    // No properties page here (its slot is empty): the summary follows the pairs.
    EXPECT_EQ(help, (std::vector<int>{751, 752, 755, 757, 759}));
    EXPECT_TRUE(status.endsWith(DisplayValueOrEmpty(doc))) << status.toStdString();
    ASSERT_GE(summary.size(), 3);
    // The labels stand before the equals sign and the values after it, both joined by bars. Shape
    // and processing are empty, hence the two closing bars.
    EXPECT_EQ(summary[0], QStringLiteral("Наименование|Документ|Форма|Обработка=Лист х/к|") +
                              DisplayValueOrEmpty(doc) + QStringLiteral("||"));
    // The sizes by their order, the pairs by the material's name.
    EXPECT_EQ(summary[1], QStringLiteral("Класс|Толщина=|"));
    EXPECT_EQ(summary[2], QStringLiteral("Сталь 10|Сталь 45=") + DisplayValueOrEmpty(tuA) + "|" +
                              DisplayValueOrEmpty(tuA));
    // The editor opened on the new sortament; every row has the new size's value (a text: format 4).
    EXPECT_TRUE(editor.ran);
    // Format type 4 belongs to the text size, 1 to the number.
    for (TTypoSizeValue* row : s->GetTypoSizeValue())
        EXPECT_EQ(Values(row), (QStringList{"Класс:4", "Толщина:1"}));
}

TEST_F(SortamentWizard, DuplicateNameKeepsTheWizardOnItsStepAndYesShowsTheFoundOne) {
    // From here on an object opened for viewing is recorded in informed.
    RecordInformOpeners();
    dialogs.Answer(mrYes);
    // -1 is no step, so the check fails if the handler never ran.
    int step = -1;
    QStringList asked;
    Run(nullptr, wmInsert, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        // Document and processing are set directly, without their pickers. With "cold" the match
        // is twin, not sortament, although both have the name and the document.
        f->Sortament()->SetGost_SORT(doc);
        f->Sortament()->SetProcessing(cold);
        f->edName->setEditText(QStringLiteral("ЛИСТ Г/К"));
        // The duplicate question comes up here, and Next must not leave the page, whichever answer
        // is given to showing the found one.
        w->ActionNext->trigger();
        step = w->Wizard()->Steps().CurrentIndex();
        asked = dialogs.MessageTexts();
    });
    EXPECT_EQ(step, 0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
              QStringLiteral("Сортамент уже присутствует в справочнике.\n  Наименование: Лист г/к\n  "
                             "Документ: ") +
                  DisplayValueOrEmpty(doc) +
                  QStringLiteral("\n  Обработка: Холоднокатаный\n  Группа: Листовой прокат\nПоказать "
                                 "указанный сортамент в справочнике?"));
    ASSERT_FALSE(informed.empty());
    // Answering yes opens the sortament that was found, not the one being entered.
    EXPECT_EQ(informed.back(), twin);
}

TEST_F(SortamentWizard, UpdateKeepsTheRowsInStepWithTheDefiningSizes) {
    // Removing "Ширина" and adding "Класс" and a number: the rows follow, the editor opens.
    auto* length = def(QStringLiteral("Длина"), 0);
    // The additional definition is stored before the run, so the run itself adds nothing but the
    // links and values.
    save();
    reftest::OnShow<TfrmSortamentTypoSizes> editor([](TfrmSortamentTypoSizes* e) { e->reject(); });
    osys::Object* result = Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        GoTo(w, 2);
        // Record 1 is "Ширина", the size with order 2.
        f->frmSortamentPropDef->Grid()->FocusRecord(1);
        // The deletion asks first, so the answer is ready before the click.
        dialogs.Answer(mrYes);
        f->btnDeleteSortamentPropDef->click();
        for (TPropDef* d : {grade, length}) {
            reftest::OnShow<TfrmSortamentPropDefSelect> select([d](TfrmSortamentPropDefSelect* s) {
                s->Locate(d);
                s->ActionSelect->trigger();
            });
            f->btnInsertSortamentPropDef->click();
        }
        w->ActionOK->trigger();
    });
    EXPECT_EQ(result, sortament);
    EXPECT_TRUE(editor.ran);
    // "Толщина" keeps its original value, shown by the 0. "Длина" and "Класс" have values made by
    // the run, with 1 and 4, and the value of "Ширина" is gone along with its size.
    for (TTypoSizeValue* row : rows)
        EXPECT_EQ(Values(row), (QStringList{"Длина:1", "Класс:4", "Толщина:0"}));
    // Saved after each definition.
    for (TTypoSizeValue* row : rows)
        for (TPropValue* v : row->GetPropValue())
            EXPECT_FALSE(v->isDirty());
}

// The save that follows a change of the defining sizes rebuilds the designations of the sortament's rows,
// and a rebuilt row holds a value of every defining size. The values the run then adds for its new sizes
// never stand beside those: every row ends with one value of each size.
TEST_F(SortamentWizard, AddedSizesGiveEveryRowOneValueThoughTheRebuildMadeSomeFirst) {
    // Linked directly, so no wizard has made values for it yet.
    link(sortament, grade, 3);
    // Two of the five rows get a designation, so the call below meets rows with one and rows
    // without.
    rows[0]->EnsureValidDesignation();
    rows[1]->EnsureValidDesignation();
    save();
    // "Класс" is linked but not in this list, and the call must see for itself which rows already
    // have a value of it.
    SynchronizeTypoSizeValues(sortament, {thickness, width});
    // A second value would show as "Класс:4" twice. The fixture's own values keep their 0.
    for (TTypoSizeValue* row : rows)
        EXPECT_EQ(Values(row), (QStringList{"Класс:4", "Толщина:0", "Ширина:0"}));
}

TEST_F(SortamentWizard, UpdateWithoutSizeChangesOpensNoEditorAndFewRowsShowNoProgress) {
    // Present only to notice an opening; ran must stay false because the change concerns the name
    // alone.
    reftest::OnShow<TfrmSortamentTypoSizes> editor([](TfrmSortamentTypoSizes* e) { e->reject(); });
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        f->edName->setEditText(QStringLiteral("Лист горячекатаный"));
        w->ActionOK->trigger();
    });
    EXPECT_EQ(sortament->GetName(), QStringLiteral("Лист горячекатаный"));
    EXPECT_FALSE(editor.ran);
    // The run gave the sortament's unset pattern a field of each defining size: written with the run,
    // not left in memory for whichever save comes next.
    TDesignationPattern* pattern = sortament->GetDesignationPattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->isDirty());
    {
        // Asks the database, as the object in memory would show the fields even if they had not
        // been written.
        QSqlQuery q(space.Connection());
        ASSERT_TRUE(q.prepare(QStringLiteral("SELECT COUNT(*) FROM FIELDDEF WHERE PROPDEF IN (?, ?)")));
        q.addBindValue(thickness->id());
        q.addBindValue(width->id());
        ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        // One field for each of the two sizes.
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    // One row: the values are made without the progress window (the designation of the row, built
    // again at the save for the pattern the run made, shows its own, as it does from one row on).
    ShownWindows windows;
    // This run does add a size, so the editor is expected this time.
    reftest::OnShow<TfrmSortamentTypoSizes> second([](TfrmSortamentTypoSizes* e) { e->reject(); });
    Run(bare, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        GoTo(w, 2);
        reftest::OnShow<TfrmSortamentPropDefSelect> select([&](TfrmSortamentPropDefSelect* s) {
            s->Locate(thickness);
            s->ActionSelect->trigger();
        });
        f->btnInsertSortamentPropDef->click();
        // A pair is needed to finish.
        Catalogue::pair(bare, m10);
        // The pair was made behind the wizard's back, so the page has to be evaluated again before
        // OK becomes available.
        w->Wizard()->UpdateStep();
        w->ActionOK->trigger();
    });
    EXPECT_TRUE(second.ran);
    // Compares the complete list: exactly one progress window, the one for the designations, and
    // none for the values.
    EXPECT_EQ(windows.progress, QStringList{QStringLiteral("Формирование обозначений типоразмеров")});
    EXPECT_EQ(Values(testsupport::FirstTypoSize(bare)), QStringList{"Толщина:1"});
}

TEST_F(SortamentWizard, ShapeChangeAsksOnlyWhenItsInstancesDependOnTheOldShape) {
    // "Лист" codes an instance of this sortament, "Полоса" only the instance of "Лента".
    CodeInstances(sheet, {instances[0]});
    // The instance belongs to "Лента", so changing the tested sortament away from "Полоса" does
    // not concern it.
    CodeInstances(strip, {otherInstance});
    // The codes are stored before the first run looks for dependants.
    save();
    enum Act { Pick, Clear };
    struct Case {
        const char* name;
        TShape* start; // the sortament's shape at setup
        std::vector<int> answers;
        std::vector<std::pair<Act, TShape*>> acts;
        // Number of questions the whole run may ask, whatever the number of changes.
        int questions;
        TShape* result;
        bool dependents;
        // Run before the start shape is set; empty in the rows that need nothing extra.
        std::function<void()> setup;
    };
    // Round to strip appears twice: it asks nothing in the second row and once in the last, where
    // the pattern of pairA's document holds the shape. That row changes tuA for good, so it has to
    // stay last. In the row with two changes a single answer is queued: agreeing once covers the
    // rest of the run.
    const std::vector<Case> cases = {
        {"no old shape", nullptr, {}, {{Pick, round}}, 0, round, false, {}},
        {"old shape without dependants", round, {}, {{Pick, strip}}, 0, strip, false, {}},
        {"dependants that are not this sortament's instances",
         strip,
         {},
         {{Pick, round}},
         0,
         round,
         false,
         {}},
        {"dependants among them, Да", sheet, {mrYes}, {{Pick, round}}, 1, round, false, {}},
        {"dependants among them, Нет", sheet, {mrNo}, {{Pick, round}}, 1, sheet, false, {}},
        {"dependants among them, Подробнее", sheet, {mrMore}, {{Pick, round}}, 1, sheet, true, {}},
        {"a second change in the run asks nothing",
         sheet,
         {mrYes},
         {{Pick, round}, {Pick, strip}},
         1,
         strip,
         false,
         {}},
        {"clearing runs the same check", sheet, {mrNo}, {{Clear, nullptr}}, 1, sheet, false, {}},
        {"clearing, Да", sheet, {mrYes}, {{Clear, nullptr}}, 1, nullptr, false, {}},
        {"designated through a technical-conditions pattern with the shape",
         round,
         {mrNo},
         {{Pick, strip}},
         1,
         round,
         false,
         [&] { PatternWithShape(tuA); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling an empty std::function throws, hence the test.
        if (c.setup)
            c.setup();
        // Stored as the old shape against which the run compares.
        sortament->SetShape(c.start);
        save();
        dialogs.Clear();
        for (int a : c.answers)
            dialogs.Answer(a);
        TShape* shown = nullptr;
        bool dependents = false;
        QString caption;
        Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm*) {
            // Declared outside the condition so that the handler lives until the button is
            // clicked. The window may appear only when "Подробнее" was answered.
            std::unique_ptr<reftest::OnShow<TfrmShapeDependents>> more;
            if (c.dependents)
                more = std::make_unique<reftest::OnShow<TfrmShapeDependents>>(
                    [&](TfrmShapeDependents*) { dependents = true; });
            for (const auto& [act, shape] : c.acts) {
                if (act == Pick) {
                    auto pick = PickShape(shape);
                    f->btnSelectShape->click();
                } else {
                    // Clearing goes through the same question as picking, but opens no picker.
                    f->btnDeleteShape->click();
                }
            }
            // Read while the wizard is open, since the cancelled run puts the stored shape back.
            shown = f->Sortament()->GetShape();
            caption = f->edShape->text();
        });
        EXPECT_EQ(int(dialogs.Asked().size()), c.questions);
        // No row expects more than one question, so the front entry is the one to examine.
        if (c.questions > 0) {
            const TDialogRequest& asked = dialogs.Asked().front();
            EXPECT_EQ(asked.Caption, QStringLiteral("Qorvald"));
            EXPECT_EQ(asked.DialogType, mtWarning);
            EXPECT_EQ(asked.Buttons, mbYes | mbNo | mbMore);
            EXPECT_EQ(
                asked.Text,
                QStringLiteral("Изменение или удаление формы у сортамента приведет к изменению "
                               "в\nкодификации или обозначениях экземпляров сортамента.\n\nПродолжить?"));
        }
        EXPECT_EQ(shown, c.result);
        // A cleared shape leaves the field empty.
        EXPECT_EQ(caption, c.result ? c.result->GetName() : QString());
        EXPECT_EQ(dependents, c.dependents);
        // Cancelled: the stored shape is as it was.
        EXPECT_EQ(sortament->GetShape(), c.start);
    }
    // The dialog's buttons: Да by default, Escape is Нет.
    EXPECT_EQ(TfrmCustomDialog::DefaultBit(mbYes | mbNo | mbMore), 0);
    EXPECT_EQ(TfrmCustomDialog::EscapeResult(mbYes | mbNo | mbMore), mrNo);
}

TEST_F(SortamentWizard, ApplyInUpdateModeDeletesTheCodesBuiltFromTheOldShape) {
    // The first instance is coded by the sortament's own shape, the second by a different one, so
    // the clean-up has to choose by shape and not just empty all instances.
    CodeInstances(sheet, {instances[0]});
    CodeInstances(strip, {instances[1]});
    save();
    // -1 stands for no codification object, 0 for an object without codes. Expecting 0 after the
    // run therefore also shows that the object itself stays.
    auto codes = [](TSortamentEx* e) {
        return e->GetCodificationObject() ? e->GetCodificationObject()->GetCodificationObjectCode().Count()
                                          : -1;
    };
    ASSERT_EQ(codes(instances[0]), 1);
    // Changing the shape asks because of the coded instance; agreeing lets the run go on to apply.
    dialogs.Answer(mrYes);
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        auto pick = PickShape(round);
        f->btnSelectShape->click();
        w->ActionOK->trigger();
    });
    EXPECT_EQ(sortament->GetShape(), round);
    EXPECT_EQ(codes(instances[0]), 0);
    EXPECT_EQ(codes(instances[1]), 1) << "a code of another shape stays";
    // Unchanged shape: nothing goes.
    CodeInstances(round, {instances[0]});
    // The code now matches the current shape, so a clean-up running without a change of shape
    // would take it away.
    save();
    // Finished without touching anything, and no answer is queued because no question is expected.
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard*, TkxWizardForm* w) { w->ActionOK->trigger(); });
    EXPECT_EQ(codes(instances[0]), 1);
}

TEST_F(SortamentWizard, PairsAreAddedDeletedAndTheirCellsEdited) {
    // Counted in storage, to show at the end that exactly the two instances of pairA were deleted
    // there too.
    const int storedBefore = storedCount("SortamentEx");
    QStringList initial, afterAdd, afterTsv, asked;
    bool keptWithoutConfirm = false;
    quint64 sumBefore = 0, sumAfter = 0;
    int canDeleteWindows = 0;
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        GoTo(w, 3);
        initial = PairTexts(f);
        // Taken before the first edit, as the reference for the run having changes.
        sumBefore = w->Wizard()->GetWizardCheckSum();
        // Adding with the focused pair's document; a material already a pair is passed over.
        FocusPair(f, pairA, f->colMaterial);
        {
            // The pair for "Сталь 10" gets the document of the focused pairA, so none is chosen in
            // this picker.
            reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
                Choose(p, m10);
                p->ActionSelect->trigger();
            });
            f->ActionInsertSortamentMaterial->trigger();
        }
        {
            // "Сталь 20" already has a pair, and the selection is accepted without adding another:
            // the list below has three entries, not four.
            reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
                Choose(p, m20);
                p->ActionSelect->trigger();
            });
            f->ActionInsertSortamentMaterial->trigger();
        }
        // Three records, in the order of the material names.
        afterAdd = PairTexts(f);
        // The typo-size cell: every row allowed; the run has a change now.
        FocusPair(f, pairB, f->colAllowedTSV);
        {
            // Replaces the limited list by all rows, so the cell must change to "Все".
            reftest::OnShow<TfrmAllowedTSV> tsv([](TfrmAllowedTSV* a) {
                a->ActionSelectAll->trigger();
                a->btnOK->click();
            });
            ClickCellButton(f, pairB, f->colAllowedTSV);
            EXPECT_TRUE(tsv.ran);
        }
        afterTsv = PairTexts(f);
        // Another pair's window left unchanged keeps the run changed.
        FocusPair(f, pairA, f->colAllowedTSV);
        {
            reftest::OnShow<TfrmAllowedTSV> unchanged([](TfrmAllowedTSV* a) { a->btnOK->click(); });
            ClickCellButton(f, pairA, f->colAllowedTSV);
            EXPECT_TRUE(unchanged.ran);
        }
        sumAfter = w->Wizard()->GetWizardCheckSum();
        // The document cell of a pair with instances: the instance window must confirm.
        FocusPair(f, pairA, f->colGost_TU);
        {
            // One click leads through two windows, first the document picker and then the instance
            // window, so both handlers must be in place before it.
            auto pick = PickDocument(tuB);
            reftest::OnShow<TfrmCanDeleteSortamentMaterial> no([&](TfrmCanDeleteSortamentMaterial* d) {
                ++canDeleteWindows;
                // Declining keeps the old document, and the pair's instances with it.
                d->btnCancel->click();
            });
            ClickCellButton(f, pairA, f->colGost_TU);
        }
        // Evaluated between the two attempts, because the second one does change the document.
        keptWithoutConfirm = pairA->GetGost_TU() == tuA && !instances[0]->isDeleted();
        {
            auto pick = PickDocument(tuB);
            // The same path confirmed: the document changes and the instances made under the old
            // one go.
            reftest::OnShow<TfrmCanDeleteSortamentMaterial> yes([&](TfrmCanDeleteSortamentMaterial* d) {
                ++canDeleteWindows;
                d->btnOK->click();
            });
            ClickCellButton(f, pairA, f->colGost_TU);
        }
        // Deleting the pair without instances asks once.
        FocusPair(f, pairB, f->colMaterial);
        // pairB has no instances, so the simple question is enough and no further window opens.
        dialogs.Answer(mrYes);
        f->ActionDeleteSortamentMaterial->trigger();
        asked = dialogs.MessageTexts();
        w->ActionOK->trigger();
    });
    EXPECT_EQ(initial, (QStringList{"Сталь 20|" + DisplayValueOrEmpty(tuA) + "|Все",
                                    "Сталь 45|" + DisplayValueOrEmpty(tuB) + "|Ограниченный список"}));
    EXPECT_EQ(afterAdd, (QStringList{"Сталь 10|" + DisplayValueOrEmpty(tuA) + "|Все",
                                     "Сталь 20|" + DisplayValueOrEmpty(tuA) + "|Все",
                                     "Сталь 45|" + DisplayValueOrEmpty(tuB) + "|Ограниченный список"}));
    EXPECT_TRUE(afterTsv.contains("Сталь 45|" + DisplayValueOrEmpty(tuB) + "|Все"));
    EXPECT_NE(sumBefore, sumAfter);
    EXPECT_TRUE(keptWithoutConfirm);
    // One window for the declined change and one for the confirmed one.
    EXPECT_EQ(canDeleteWindows, 2);
    EXPECT_EQ(pairA->GetGost_TU(), tuB);
    // The new document took the pair's instances away.
    EXPECT_EQ(pairA->GetSortamentEx().Count(), 0);
    EXPECT_EQ(storedCount("SortamentEx"), storedBefore - 2);
    EXPECT_EQ(asked, QStringList{"Удалить связь с материалом: Сталь 45 " + DisplayValueOrEmpty(tuB) + "?"});
    // Sorted, so the order of the pairs in the collection does not matter.
    QStringList vodudorud;
    for (TSortamentMaterial* p : sortament->GetSortamentMaterial())
        vodudorud << p->GetMaterial()->GetName();
    vodudorud.sort();
    EXPECT_EQ(vodudorud, (QStringList{"Сталь 10", "Сталь 20"}));
}

// Deletes in two attempts inside one run, checks the state after each, and then leaves the run
// cancelled to see all of it restored.
TEST_F(SortamentWizard, DeletingPairsWithInstancesNeedsTheirWindowAndCancelRestoresAll) {
    QStringList asked;
    bool keptAfterCancel = false;
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        GoTo(w, 3);
        // Selects both pairs, one with instances and one without, which gives the plural question
        // with the count 2.
        f->tvSortamentMaterial->SelectAll();
        dialogs.Answer(mrYes);
        {
            // Cancelling this window spares just the pair it is about; the pair without instances
            // is deleted all the same.
            reftest::OnShow<TfrmCanDeleteSortamentMaterial> no(
                [](TfrmCanDeleteSortamentMaterial* d) { d->btnCancel->click(); });
            f->ActionDeleteSortamentMaterial->trigger();
        }
        asked = dialogs.MessageTexts();
        // The pair with instances stayed; the other went.
        keptAfterCancel = !pairA->isDeleted() && pairB->isDeleted() && !instances[0]->isDeleted();
        // A second deletion asks again, so it needs an answer of its own.
        dialogs.Answer(mrYes);
        FocusPair(f, pairA, f->colMaterial);
        {
            reftest::OnShow<TfrmCanDeleteSortamentMaterial> yes(
                [](TfrmCanDeleteSortamentMaterial* d) { d->btnOK->click(); });
            f->ActionDeleteSortamentMaterial->trigger();
        }
        // Checked inside the run, since afterwards the deletions have been taken back.
        EXPECT_TRUE(pairA->isDeleted());
        EXPECT_TRUE(instances[0]->isDeleted() && instances[1]->isDeleted());
        // No pair left: OK returns to the first step and writes nothing.
        EXPECT_FALSE(w->ActionOK->isEnabled());
        // Cancel closes; everything comes back.
    });
    EXPECT_EQ(asked, QStringList{"Удалить связи с выбранными материалами (2 шт.)?"});
    EXPECT_TRUE(keptAfterCancel);
    // The very same objects are alive again, so pointers taken before the run remain usable.
    EXPECT_FALSE(pairA->isDeleted());
    EXPECT_FALSE(pairB->isDeleted());
    EXPECT_FALSE(instances[0]->isDeleted());
    EXPECT_EQ(sortament->GetSortamentMaterial().Count(), 2);
}

TEST_F(SortamentWizard, InformModeShowsOnlyDetailsAndThePatternButton) {
    RecordInformOpeners();
    // Made beforehand so that the pattern button has an object to open, and saved because viewing
    // writes nothing.
    EnsureDesignationPattern(sortament);
    save();
    bool addHidden = false, patternShown = false, tsvShown = false, orderHidden = false, clearHidden = false;
    QStringList captions;
    std::vector<osys::Object*> before;
    Run(sortament, wmInform, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        // Viewing has short captions of its own, unlike the instructions shown when inserting.
        for (int i = 0; i < 4; ++i)
            captions << w->Wizard()->Steps().GetItem(i)->Caption();
        GoTo(w, 3);
        addHidden = !f->btnInsertSortamentMaterial->isVisible() &&
                    !f->btnDeleteSortamentMaterial->isVisible() && f->btnInformSortamentMaterial->isVisible();
        tsvShown = !f->tvSortamentMaterial->isColumnHidden(f->colAllowedTSV);
        orderHidden = !f->tbOrder->isVisible();
        clearHidden = !f->btnDeleteShape->isVisible() && !f->btnDeleteProcessing->isVisible();
        // isVisibleTo tells whether the button would show once pnName does, so the result does not
        // depend on which step is current.
        patternShown = f->btnDesignationPattern->isVisibleTo(f->pnName);
        // "Подробнее" by column: the material, the document, the allowed typo-sizes in view mode.
        FocusPair(f, pairA, f->colMaterial);
        // The same action opens different objects by the focused column: here the material, after
        // the next focus change the document.
        f->ActionInformSortamentMaterial->trigger();
        FocusPair(f, pairA, f->colGost_TU);
        f->ActionInformSortamentMaterial->trigger();
        FocusPair(f, pairB, f->colAllowedTSV);
        {
            // The third column opens a window instead of an object, and that window must not allow
            // editing.
            reftest::OnShow<TfrmAllowedTSV> view([](TfrmAllowedTSV* a) {
                EXPECT_FALSE(a->Editable());
                a->btnCancel->click();
            });
            f->ActionInformSortamentMaterial->trigger();
            EXPECT_TRUE(view.ran);
        }
        f->btnDesignationPattern->click();
        f->btnInformShape->click();
    });
    EXPECT_EQ(captions,
              (QStringList{"Основные сведения", "Описание", "Определяемые размеры", "Изготавливается из"}));
    EXPECT_TRUE(addHidden);
    EXPECT_TRUE(tsvShown);
    EXPECT_TRUE(orderHidden);
    EXPECT_TRUE(clearHidden);
    EXPECT_TRUE(patternShown);
    // Four recorded openings in the order of the clicks: material, document, pattern, shape. The
    // typo-size window has its own handler and is not among them.
    ASSERT_EQ(informed.size(), 4u);
    EXPECT_EQ(informed[0], m20);
    EXPECT_EQ(informed[1], tuA);
    EXPECT_EQ(informed[2], sortament->GetDesignationPattern());
    EXPECT_EQ(informed[3], sheet);
}

TEST_F(SortamentWizard, StepCompletionAndStatusPerMode) {
    // Update mode: OK needs the document and a pair; help stays at the default.
    bool okWithAll = false, okWithoutDocument = true, okWithoutPairs = true;
    QSize limits;
    QVariant help;
    QString status;
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        // The starting point with document and pairs present; the later checks take one of them
        // away at a time.
        okWithAll = w->ActionOK->isEnabled();
        limits = w->Wizard()->MinSize;
        // Called directly with an unset variant; it staying unset means that the handler leaves
        // the choice to the driver.
        w->Wizard()->OnGetHelpContext(w->Wizard(), help);
        status = w->StatusText();
        f->Sortament()->SetGost_SORT(nullptr);
        // The object was changed directly, not through the page, so the page has to be evaluated
        // again.
        w->Wizard()->UpdateStep();
        okWithoutDocument = w->ActionOK->isEnabled();
        // Put back, so that the pairs are the only thing lacking in the next check.
        f->Sortament()->SetGost_SORT(doc);
        for (TSortamentMaterial* p : f->Sortament()->GetSortamentMaterial())
            p->deleteObject();
        w->Wizard()->UpdateStep();
        okWithoutPairs = w->ActionOK->isEnabled();
    });
    EXPECT_TRUE(okWithAll);
    EXPECT_FALSE(okWithoutDocument);
    EXPECT_FALSE(okWithoutPairs);
    EXPECT_FALSE(help.isValid()) << "the default help of the driver";
    EXPECT_EQ(limits, QSize(450, 400)) << "at 96 dots per inch";
    EXPECT_TRUE(status.endsWith(QStringLiteral(" ") + DisplayValueOrEmpty(doc))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Лист г/к"))) << status.toStdString();
    // The run was not finished, so the pairs deleted within it are back.
    EXPECT_EQ(pairA->isDeleted(), false) << "cancelled";
}

TEST_F(SortamentWizard, FailuresAndVanishedObjectsNeverRaiseIntoAWindow) {
    // A material deleted while the picker is open is passed over.
    QStringList pairs;
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        GoTo(w, 3);
        FocusPair(f, pairA, f->colMaterial);
        reftest::OnShow<TfrmVodudoruDelect> pick([&](TfrmVodudoruDelect* p) {
            Choose(p, m10);
            // Deleted after being chosen but before the selection is confirmed, so the picker
            // hands over an object that is already gone.
            m10->deleteObject();
            p->ActionSelect->trigger();
        });
        f->ActionInsertSortamentMaterial->trigger();
        pairs = PairTexts(f);
    });
    // The two pairs of the fixture: nothing was added, and nothing was raised out of the action.
    EXPECT_EQ(pairs.size(), 2);
}

// The rows' values of a size added in the run are written with the run, in its block: the database
// refusing them refuses the run whole (the size is not added, no row has a value of it), the user is
// told, nothing stays dirty for a later save, and the next wizard opens.
TEST_F(SortamentWizard, RefusedRowValuesTakeTheAddedSizeBackAndTheNextWizardOpens) {
    // Reads through SQL, so it counts what was really written, apart from the objects in memory.
    const auto count = [this](const QString& sql) {
        QSqlQuery q(space.Connection());
        EXPECT_TRUE(q.exec(sql) && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toInt();
    };
    // Rows linking the definition to any sortament; 0 means that the size was not stored.
    const QString linked =
        QStringLiteral("SELECT COUNT(*) FROM SORTAMENTPROPDEF WHERE PROPDEF = %1").arg(grade->id());
    // Stored values of the definition; after a successful run there is one for each row.
    const QString values =
        QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE PROPDEF = %1").arg(grade->id());
    QSqlQuery refuse(space.Connection());
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so a link
    // written earlier in the same block vanishes only if the client rolls the block back.
    ASSERT_TRUE(refuse.exec(QStringLiteral("CREATE TRIGGER refuse_values BEFORE INSERT ON PropValue "
                                           "BEGIN SELECT RAISE(ABORT, 'values refused'); END")))
        << refuse.lastError().text().toStdString();
    dialogs.Clear();
    reftest::OnShow<TfrmSortamentTypoSizes> editor([](TfrmSortamentTypoSizes* e) { e->reject(); });
    bool raised = false;
    // A refused run may reach the caller as an exception or be told in a dialog; both are
    // accepted, silence is not.
    try {
        Run(sortament, wmUpdate, AddingSize(grade));
    } catch (const std::exception&) {
        // The wizard's caller shows a refused run's error.
        raised = true;
    }
    EXPECT_TRUE(raised || !dialogs.MessageTexts().isEmpty()) << "the refusal was told to nobody";
    // The user must be told of the refusal, but without the database's own wording.
    for (const QString& t : dialogs.MessageTexts())
        EXPECT_FALSE(t.contains(QStringLiteral("values refused")))
            << "the database's text shown: " << t.toStdString();
    EXPECT_FALSE(editor.ran) << "the typo-size editor opened after a refused run";
    // None was added: neither in the file nor in memory.
    EXPECT_EQ(count(linked), 0);
    EXPECT_EQ(count(values), 0);
    // The size has to be gone from memory as well; otherwise the object and the file would
    // disagree until the next load.
    EXPECT_FALSE(sortament->GetPropDef().Includes(grade));
    for (TTypoSizeValue* row : rows)
        EXPECT_EQ(Values(row), (QStringList{"Толщина:0", "Ширина:0"}));
    // Anything left dirty here would be written by whichever save comes next, or make that save
    // fail again.
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    // The next wizard opens while the values are still refused, and its edit is written.
    Run(sortament, wmUpdate, [&](TfrmSortamentWizard* f, TkxWizardForm* w) {
        // Changes the name alone, which inserts no value, so the trigger does not stand in the
        // way.
        f->edName->setEditText(QStringLiteral("Лист горячекатаный"));
        w->ActionOK->trigger();
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SORTAMENT WHERE BOLD_ID = %1 AND NAME = "
                                   "'Лист горячекатаный'")
                        .arg(sortament->id())),
              1);
    // And adds the size once the database takes the values.
    ASSERT_TRUE(refuse.exec(QStringLiteral("DROP TRIGGER refuse_values")));
    // A new handler, as the successful run now opens the editor.
    reftest::OnShow<TfrmSortamentTypoSizes> next([](TfrmSortamentTypoSizes* e) { e->reject(); });
    osys::Object* result = Run(sortament, wmUpdate, AddingSize(grade));
    EXPECT_EQ(result, sortament);
    EXPECT_EQ(count(linked), 1);
    // One value a row, 5 in all: the refused attempt left nothing behind that would be counted
    // twice.
    EXPECT_EQ(count(values), rows.size());
    for (TTypoSizeValue* row : rows)
        EXPECT_EQ(Values(row), (QStringList{"Класс:4", "Толщина:0", "Ширина:0"}));
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

} // namespace
