// The picker of a classifier leaf's prototype, run through the window services' slot over the search
// fixture's material tree and leaves of the test classification library: the tree for each leaf kind,
// the choice (through the pair picker with a recording instance pane for the non-material leaves),
// the instance prototype opening the pair picker at once, the favourites with the kinds the leaf
// takes, the renderer's colours, the search bar, the keys, and a second call after a refresh.
#include "tests/Client/catalogue/legacy/LegacyFixture.h"
#include "tests/Client/catalogue/pickers/PaneDoubles.h"
#include "tests/Client/reference/suppliers/WindowRun.h"

#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/legacy/LegacySelectPrototype.h"
#include "Client/catalogue/legacy/LegacyWindows.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/pickers/SelectSortamentEx.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ModelSlots.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using pickertest::TPaneZone;
using pickertest::TRecordingSortamentEx;

QString NameOf(osys::Object* o) {
    return o ? static_cast<TBusinessClassesRoot*>(o)->GetDisplayValue() : QStringLiteral("<none>");
}

// The search fixture's material tree (testsupport/catalogue/SearchFixture.h) beside the classifier's
// elements: M1 to M3 applicable, and the group "Неприменяемые" with "Капролон" (M5), visible but not
// applicable; the pair S2-M3 with a second instance E23b. Leaves: the library's material leaf (10) and
// instance leaf (11), both without a prototype, and a catalogue-only leaf of another class.
class LegacySelectPrototypeTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        if (HasFatalFailure())
            return;
        InstallTreeElementLocator();
        InstallLocationServices(space.GetSystem());
        RegisterLegacyWindows();
        osys::ObjectSpace& system = *space.GetSystem();
        s = testsupport::BuildSearchContent(system);
        for (TMaterial* m : {s.M1, s.M2, s.M3})
            m->SetAbility(1);
        MG5 = static_cast<TMaterialGroup*>(system.create(QStringLiteral("MaterialGroup")));
        MG5->SetName(QStringLiteral("Неприменяемые"));
        M5 = static_cast<TMaterial*>(system.create(QStringLiteral("Material")));
        M5->SetName(QStringLiteral("Капролон"));
        M5->SetPartOf(MG5);
        E23b = static_cast<TSortamentEx*>(system.create(QStringLiteral("SortamentEx")));
        E23b->SetSortamentMaterial(s.E23->GetSortamentMaterial());
        E23b->SetTypoSizeValue(s.E23->GetTypoSizeValue());
        c.material->SetProtoType(nullptr);
        c.sortament->SetProtoType(nullptr);
        space.SystemPersistence()->save();
        // The applicability lists are read from the stored catalogue.
        TUserConfig* config = space.GetCurrentConfig();
        config->SetAbilityTriggered(!config->GetAbilityTriggered());
        other = NewLeaf("OTHER");
        ClientServices().SortamentExZone = [this](TZonesManager& manager) -> TCustomZone* {
            auto* zone = manager.AddZone<TPaneZone<TRecordingSortamentEx>>(&log);
            instances = zone->pane;
            return zone;
        };
    }
    void TearDown() override {
        FreeLegacySelectPrototype();
        ClientServices().SortamentExZone = nullptr;
        ClientServices().SelectLegacyPrototype = nullptr;
        LegacyTest::TearDown();
    }

    // A leaf the catalogue alone knows, of the class.
    TClassificationLeaf* NewLeaf(const char* classID) {
        auto* leaf = static_cast<TClassificationLeaf*>(
            space.GetSystem()->create(QStringLiteral("ClassificationLeaf")));
        leaf->SetExtClassID(QString::fromLatin1(classID));
        return leaf;
    }

    // Runs the picker through the services slot; the step runs once the after-show timer has run.
    // A window the step leaves open is closed with "В&ыход".
    osys::Object* Run(osys::Object* leaf, std::function<void(TfrmLegacySelectPrototype*)> step) {
        reftest::OnShow<TfrmLegacySelectPrototype> on([step](TfrmLegacySelectPrototype* w) {
            QTRY_VERIFY_WITH_TIMEOUT(!w->TimerAfterShow->isActive(), 2000);
            QTest::qWait(20);
            step(w);
        });
        osys::Object* result = ClientServices().SelectLegacyPrototype(&space, leaf);
        EXPECT_TRUE(on.ran);
        closedByStep = on.closedByStep;
        return result;
    }
    // The node of the object (its ancestors loaded on the way); invalid when the tree does not show it.
    static TBoldTreeNode Node(TfrmLegacySelectPrototype* w, osys::Object* object) {
        const TBoldTreeNode node = w->btvMaterial->LocateObject(object, false);
        return node && node.Object() == object ? node : TBoldTreeNode();
    }
    // The pair's node under its material's node.
    static TBoldTreeNode PairNode(TfrmLegacySelectPrototype* w, TSortamentMaterial* pair) {
        const TBoldTreeNode material = Node(w, pair->GetMaterial());
        if (!material)
            return {};
        QAbstractItemModel* model = w->btvMaterial->model();
        if (model->canFetchMore(material.Index()))
            model->fetchMore(material.Index());
        for (int row = 0; row < model->rowCount(material.Index()); ++row) {
            const TBoldTreeNode child = w->btvMaterial->NodeOf(model->index(row, 0, material.Index()));
            if (child.Object() == pair)
                return child;
        }
        return {};
    }
    static void Focus(TfrmLegacySelectPrototype* w, const TBoldTreeNode& node) {
        ASSERT_TRUE(node);
        w->btvMaterial->ShowNode(node, false);
        ASSERT_EQ(w->btvMaterial->GetCurrentObject(), node.Object());
    }
    static void Key(TfrmLegacySelectPrototype* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->btvMaterial->setFocus();
        QTest::keyClick(w->btvMaterial, Qt::Key(key), modifiers);
    }

    testsupport::SearchContent s{};
    TMaterialGroup* MG5 = nullptr;
    TMaterial* M5 = nullptr;
    TSortamentEx* E23b = nullptr;
    TClassificationLeaf* other = nullptr;
    QStringList log;
    TRecordingSortamentEx* instances = nullptr;
    bool closedByStep = false;
};

// For each leaf kind: how deep the tree goes, whether the vodudorud that are not applicable show, which
// node "Выбрать" takes and what Ctrl+Enter answers (an instance through the pair picker).
TEST_F(LegacySelectPrototypeTest, TreeAndChoiceByLeafKind) {
    struct Case {
        const char* name;
        TClassificationLeaf* leaf;
        bool materialLeaf;
        bool chooseMaterialNode; // "Выбрать" on M1's node; otherwise on the pair S1-M1
        osys::Object* result;
    };
    const std::vector<Case> cases = {{"material leaf", c.material, true, true, s.M1},
                                     {"instance leaf", c.sortament, false, false, s.E11},
                                     {"other leaf", other, false, false, s.E11}};
    TSortamentMaterial* pair = s.E11->GetSortamentMaterial();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reftest::OnShow<TfrmSelectSortamentEx> pairPicker([&](TfrmSelectSortamentEx* p) {
            QTRY_VERIFY_WITH_TIMEOUT(!p->Timer1->isActive(), 2000);
            EXPECT_EQ(instances->bound, pair);
            instances->focused = s.E11;
            instances->select->trigger();
        });
        osys::Object* result = Run(k.leaf, [&](TfrmLegacySelectPrototype* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Выбор материала/сортамента"));
            EXPECT_EQ(w->GetHelpContext(), 309);
            EXPECT_EQ(w->IsMaterialLeaf(), k.materialLeaf);
            // Vodudorud that are not applicable (and their groups) only for a material leaf.
            EXPECT_EQ(bool(Node(w, M5)), k.materialLeaf);
            EXPECT_EQ(bool(Node(w, MG5)), k.materialLeaf);
            // A material leaf's tree ends at the vodudorud.
            const TBoldTreeNode m1 = Node(w, s.M1);
            ASSERT_TRUE(m1);
            EXPECT_EQ(w->btvMaterial->model()->hasChildren(m1.Index()), !k.materialLeaf);
            EXPECT_EQ(bool(PairNode(w, pair)), !k.materialLeaf);
            // A group offers nothing; the material offers itself to a material leaf only.
            Focus(w, Node(w, s.MG1));
            EXPECT_FALSE(w->ActionSelect->isEnabled());
            EXPECT_TRUE(w->ActionInform->isEnabled());
            Focus(w, m1);
            EXPECT_EQ(w->ActionSelect->isEnabled(), k.materialLeaf);
            EXPECT_EQ(w->btnSelect->isEnabled(), k.materialLeaf);
            EXPECT_EQ(w->ChosenMaterial(), s.M1);
            if (!k.chooseMaterialNode) {
                Focus(w, PairNode(w, pair));
                EXPECT_TRUE(w->ActionSelect->isEnabled());
                EXPECT_EQ(w->ChosenMaterial(), s.M1);
                EXPECT_EQ(w->ChosenSortament(), s.S1);
            }
            Key(w, Qt::Key_Return, Qt::ControlModifier);
        });
        EXPECT_TRUE(closedByStep);
        EXPECT_EQ(pairPicker.ran, !k.materialLeaf);
        EXPECT_EQ(NameOf(result), NameOf(k.result));
        EXPECT_EQ(result, k.result);
    }
}

// Closing the picker, by Escape or "В&ыход", answers the leaf's present prototype; a material
// prototype is located when the window is up. The window is the same for every call.
TEST_F(LegacySelectPrototypeTest, ExitAnswersThePresentPrototype) {
    c.material->SetProtoType(s.M2);
    TfrmLegacySelectPrototype* first = nullptr;
    osys::Object* result = Run(c.material, [&](TfrmLegacySelectPrototype* w) {
        first = w;
        EXPECT_EQ(w->btvMaterial->GetCurrentObject(), s.M2) << "the prototype is located";
        EXPECT_TRUE(w->ActionSelect->isEnabled());
        Key(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(closedByStep);
    EXPECT_EQ(result, s.M2);
    result = Run(c.sortament, [&](TfrmLegacySelectPrototype* w) {
        EXPECT_EQ(w, first) << "one window per program";
        EXPECT_EQ(w->Leaf(), c.sortament);
        w->btnExit->click();
    });
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(LegacySelectPrototypeWindow(), nullptr);
    EXPECT_EQ(LegacySelectPrototypeWindow()->Leaf(), nullptr) << "the leaf is kept for one call only";
    EXPECT_EQ(LegacySelectPrototypeWindow()->Result(), nullptr);
    // No leaf: nothing to pick for.
    EXPECT_EQ(ClientServices().SelectLegacyPrototype(&space, nullptr), nullptr);
}

// An instance prototype opens the pair picker on its pair right after the window is shown; a choice
// there closes both windows with it, while leaving the pair picker keeps the window on the pair.
TEST_F(LegacySelectPrototypeTest, InstancePrototypeOpensThePairPickerAtOnce) {
    c.sortament->SetProtoType(s.E23);
    TSortamentMaterial* pair = s.E23->GetSortamentMaterial();
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen in the pair picker" : "pair picker left");
        QPointer<TfrmLegacySelectPrototype> behind;
        bool pairShownFirst = false;
        reftest::OnShow<TfrmSelectSortamentEx> pairPicker([&](TfrmSelectSortamentEx* p) {
            QTRY_VERIFY_WITH_TIMEOUT(!p->Timer1->isActive(), 2000);
            behind = LegacySelectPrototypeWindow();
            pairShownFirst = behind && behind->isVisible();
            EXPECT_EQ(instances->bound, pair);
            EXPECT_EQ(p->Preselected(), s.E23);
            EXPECT_EQ(instances->focused, s.E23) << "the prototype is located in the pane";
            ASSERT_TRUE(behind);
            EXPECT_EQ(behind->btvMaterial->GetCurrentObject(), pair) << "its pair is shown in the tree";
            if (choose) {
                instances->focused = E23b;
                instances->select->trigger();
            } else {
                p->btnExit->click();
            }
        });
        // Once the pair picker is gone: when the choice closed both, nothing is left open; otherwise
        // the window stays on the pair.
        QTimer guard;
        guard.setInterval(100);
        bool stayed = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (!pairPicker.ran || qobject_cast<TfrmSelectSortamentEx*>(QApplication::activeModalWidget()))
                return;
            guard.stop();
            if (TfrmLegacySelectPrototype* w = LegacySelectPrototypeWindow(); w && w->isVisible()) {
                stayed = true;
                EXPECT_EQ(w->btvMaterial->GetCurrentObject(), pair);
                EXPECT_TRUE(w->ActionSelect->isEnabled());
                w->btnExit->click();
            }
        });
        guard.start();
        osys::Object* result = ClientServices().SelectLegacyPrototype(&space, c.sortament);
        EXPECT_TRUE(pairPicker.ran);
        EXPECT_TRUE(pairShownFirst);
        EXPECT_EQ(stayed, !choose);
        EXPECT_EQ(result, choose ? static_cast<osys::Object*>(E23b) : s.E23);
    }
}

// "Избранное..." (F6): the favourites window of the picker, restricted to the kinds the leaf takes;
// the chosen reference's object is the answer and closes the picker. An object the leaf cannot take is
// no answer.
TEST_F(LegacySelectPrototypeTest, FavoritesOfferTheKindsOfTheLeaf) {
    struct Case {
        const char* name;
        TClassificationLeaf* leaf;
        bool material, instance, document; // available kinds (none restricted: all)
        osys::Object* chosen;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"material leaf", c.material, true, true, false, s.M1, true},
        {"instance leaf", c.sortament, false, true, false, s.E11, true},
        {"other leaf: nothing restricted", other, true, true, true, s.E11, true},
        {"other leaf, a document: no answer", other, true, true, true, s.DM1->GetGost(), false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bool offered = false;
        reftest::OnShow<TfrmFavorites> favorites([&](TfrmFavorites* f) {
            TfrmLegacySelectPrototype* w = LegacySelectPrototypeWindow();
            ASSERT_TRUE(w);
            EXPECT_EQ(f, w->Favorites()) << "the picker's own favourites window";
            EXPECT_EQ(f->OwnerForm, w);
            EXPECT_EQ(f->parent(), nullptr);
            EXPECT_TRUE(w->ActionFavorites->isChecked());
            TAPIElements* allowed = f->Options().AllowedClasses;
            ASSERT_NE(allowed, nullptr);
            EXPECT_NE(allowed, &DefaultObjectKinds()) << "a copy";
            EXPECT_EQ(allowed->IsAvailable(QStringLiteral("Material")), k.material);
            EXPECT_EQ(allowed->IsAvailable(QStringLiteral("SortamentEx")), k.instance);
            EXPECT_EQ(allowed->IsAvailable(QStringLiteral("GOST")), k.document);
            EXPECT_EQ(f->Options().ObjectSpace, &space);
            f->Root()->AddReference(GetObjectLocationText(k.chosen));
            f->Tree()->DisplayAll();
            TSelReference* reference = nullptr;
            for (TSelElement* e : f->Root()->GetParts())
                reference = dynamic_cast<TSelReference*>(e);
            ASSERT_NE(reference, nullptr);
            f->SelectElement(reference);
            f->UpdateActions();
            offered = f->Action(QStringLiteral("ActionSelect"))->isEnabled();
            QTest::keyClick(f->Tree(), Qt::Key_Return, Qt::ControlModifier);
        });
        bool stayed = false;
        osys::Object* result = Run(k.leaf, [&](TfrmLegacySelectPrototype* w) {
            Key(w, Qt::Key_F6);
            stayed = w->isVisible();
            if (stayed) {
                EXPECT_FALSE(w->ActionFavorites->isChecked()) << "unchecked once the favourites closed";
                w->btnExit->click();
            }
        });
        EXPECT_TRUE(favorites.ran);
        EXPECT_TRUE(offered);
        EXPECT_EQ(stayed, !k.closes);
        EXPECT_EQ(result, k.closes ? k.chosen : nullptr);
        // The next case starts with empty favourites.
        TSelElement* root = LegacySelectPrototypeWindow()->Favorites()->Root();
        while (root && root->GetParts().Count() > 0)
            (*root->GetParts().begin())->deleteObject();
    }
}

// The renderer colours nodes by applicability with the colours of font page 1 while it is checked;
// the tree takes the page's font.
TEST_F(LegacySelectPrototypeTest, RendererColoursByFontPageOne) {
    TFontManagedPage* page = space.GetCurrentConfig()->EnsureFontManagedPage(1);
    page->GetFont().setPointSize(13);
    const TColor abilited = 0x0000C0, notAbilited = 0x808080;
    page->SetColorAbilited(qint32(abilited));
    page->SetColorNotAbilited(qint32(notAbilited));
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "not checked");
        page->SetChecked(checked);
        Run(c.material, [&](TfrmLegacySelectPrototype* w) {
            EXPECT_EQ(w->btvMaterial->font().pointSize(), 13);
            const QVariant m1 = Node(w, s.M1).Index().data(Qt::ForegroundRole);
            const QVariant m5 = Node(w, M5).Index().data(Qt::ForegroundRole);
            if (checked) {
                EXPECT_EQ(m1.value<QColor>(), ColorToQColor(abilited));
                EXPECT_EQ(m5.value<QColor>(), ColorToQColor(notAbilited));
            } else {
                EXPECT_FALSE(m1.isValid());
                EXPECT_FALSE(m5.isValid());
            }
            // A material becoming applicable is drawn again in the other colour.
            M5->SetAbility(1);
            w->btvMaterial->DisplayAll();
            const QVariant now = Node(w, M5).Index().data(Qt::ForegroundRole);
            if (checked) {
                EXPECT_EQ(now.value<QColor>(), ColorToQColor(abilited));
            }
            M5->SetAbility(0);
        });
    }
}

// The bar, the menu and the keys: the search bar steps through the material tree's elements with
// "contains"; F5 collapses, F3 informs of the material or, for a pair, of its sortament.
TEST_F(LegacySelectPrototypeTest, ToolBarContextMenuSearchAndKeys) {
    std::vector<osys::Object*> informed;
    ModelSlots().ShowObjectInfo = [&](osys::Object* o, const TDialogSettings*) { informed.push_back(o); };
    Run(c.sortament, [&](TfrmLegacySelectPrototype* w) {
        QStringList menu;
        for (QAction* a : w->pmTree->actions())
            menu << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        EXPECT_EQ(menu, (QStringList{"ActionSelect", "|", "ActionCollapse", "|", "ActionFavorites", "|",
                                     "ActionInform", "|", "ActionExit"}));
        const QList<QAction*> bar = w->tbMain->actions();
        ASSERT_GE(bar.size(), 6);
        EXPECT_EQ(bar.mid(0, 4),
                  (QList<QAction*>{w->ActionSelect, w->ActionCollapse, w->ActionFavorites, w->ActionInform}));
        EXPECT_EQ(bar.last(), w->ActionExit);
        EXPECT_EQ(w->ActionSelect->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        EXPECT_EQ(w->ActionFavorites->shortcut(), QKeySequence(Qt::Key_F6));

        TkxSearchBoxController* box = w->sbSearch->Controller();
        EXPECT_EQ(w->sbSearch->GetCaption(), QStringLiteral("Найти"));
        EXPECT_FALSE(w->sbSearch->Item(QStringLiteral("ComboBox"))->isVisible()) << "only \"contains\"";
        for (TkxButtonType hidden : {btFirst, btLast})
            EXPECT_FALSE(w->sbSearch->ButtonItem(hidden)->isVisible());
        for (TkxButtonType shown : {btPrior, btNext})
            EXPECT_TRUE(w->sbSearch->ButtonItem(shown)->isVisible());
        EXPECT_EQ(box->SearchEdit.Width(), 80);
        // "Сталь 4" is held by M2 ("Сталь 45") and M3 ("Сталь 40Х").
        w->sbSearch->SetText(QStringLiteral("Сталь 4"));
        QList<osys::Object*> hits;
        for (int i = 0; i < 2; ++i) {
            w->sbSearch->ButtonItem(btNext)->trigger();
            hits << w->btvMaterial->GetCurrentObject();
        }
        EXPECT_EQ(space.TreeExplorer()->GetContext(), 0);
        EXPECT_TRUE(hits.contains(s.M2)) << NameOf(hits.value(0)).toStdString();
        EXPECT_TRUE(hits.contains(s.M3)) << NameOf(hits.value(1)).toStdString();
        w->sbSearch->ButtonItem(btPrior)->trigger();
        EXPECT_EQ(w->btvMaterial->GetCurrentObject(), hits.first());

        for (auto [object, expected] :
             {std::pair<osys::Object*, osys::Object*>{s.M1, s.M1}, {s.E11->GetSortamentMaterial(), s.S1}}) {
            informed.clear();
            Focus(w, object == s.M1 ? Node(w, s.M1) : PairNode(w, s.E11->GetSortamentMaterial()));
            Key(w, Qt::Key_F3);
            EXPECT_EQ(informed, (std::vector<osys::Object*>{expected}));
        }
        w->btvMaterial->expand(Node(w, s.MG1).Index());
        ASSERT_TRUE(w->btvMaterial->isExpanded(w->btvMaterial->model()->index(0, 0)));
        Key(w, Qt::Key_F5);
        EXPECT_FALSE(w->btvMaterial->isExpanded(w->btvMaterial->model()->index(0, 0)));
        w->btnExit->click();
    });
    ModelSlots().ShowObjectInfo = nullptr;
}

// The program's font reaches the favourites tree through the picker.
TEST_F(LegacySelectPrototypeTest, FontListenerPassesTheFontToItsFavourites) {
    Run(c.material, [&](TfrmLegacySelectPrototype* w) {
        QFont font = w->font();
        font.setPointSize(17);
        static_cast<IFontListener*>(w)->SetFont(font);
        EXPECT_EQ(w->Favorites()->Tree()->font().pointSize(), 17);
        w->btnExit->click();
    });
}

// The window outlives a refresh of the catalogue: the next call binds it to the new object system and
// keeps nothing of the old (run under ASan).
TEST_F(LegacySelectPrototypeTest, SecondCallAfterARefreshBindsTheNewObjectSpace) {
    osys::Object* result = Run(c.material, [&](TfrmLegacySelectPrototype* w) {
        Focus(w, Node(w, s.M3));
        w->btnSelect->click();
    });
    EXPECT_EQ(result, s.M3);
    c.Close();
    ASSERT_TRUE(space.Reconnect());
    TMaterial* m3 = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space.GetSystem()))
        if (m->GetName() == QStringLiteral("Сталь 40Х"))
            m3 = m;
    ASSERT_NE(m3, nullptr);
    TClassificationLeaf* leaf = NewLeaf("MATERIAL");
    result = Run(leaf, [&](TfrmLegacySelectPrototype* w) {
        EXPECT_EQ(w->btvMaterial->GetCurrentObject(), m3) << "the last node is found again by its ids";
        EXPECT_TRUE(w->ActionSelect->isEnabled());
        Key(w, Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_EQ(result, m3);
}

// VD_SCREENSHOT=<png>: a picture of the picker for an instance leaf with a pair selected and coloured
// nodes (run under Xvfb with QT_QPA_PLATFORM=xcb to see the real look).
TEST_F(LegacySelectPrototypeTest, Screenshot) {
    const QString file = qEnvironmentVariable("VD_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT not set";
    TFontManagedPage* page = space.GetCurrentConfig()->EnsureFontManagedPage(1);
    page->SetChecked(true);
    page->SetColorAbilited(qint32(RGBToColor(0, 0, 160)));
    page->SetColorNotAbilited(qint32(RGBToColor(128, 128, 128)));
    Run(c.sortament, [&](TfrmLegacySelectPrototype* w) {
        Focus(w, PairNode(w, s.E23->GetSortamentMaterial()));
        w->btvMaterial->expandAll();
        w->sbSearch->SetText(QStringLiteral("Сталь"));
        QTest::qWait(50);
        EXPECT_TRUE(w->grab().save(file));
        w->btnExit->click();
    });
}

} // namespace
