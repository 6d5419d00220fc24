// Zones over real widgets with real focus (offscreen): who is active, who follows whom, what each
// zone hears, and the focus hook.
#include "Client/ui/Zones.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// What every zone was told, in order, across the manager.
std::vector<std::string>* journal = nullptr;

// Records each callback as "name: event" in the shared journal, so a test can compare the exact
// order of calls across several zones. Every zone these tests create derives from this class, and
// the cast in SourceChanged relies on that.
class Zone : public TCustomZone {
public:
    explicit Zone(std::string name) : name_(std::move(name)) {}
    void Initialize() override {
        control_ = new QWidget;
        edits_[0] = new QLineEdit(control_);
        edits_[1] = new QLineEdit(control_);
        auto* layout = new QVBoxLayout(control_);
        layout->addWidget(edits_[0]);
        layout->addWidget(edits_[1]);
    }
    // Deletes the control only while it has no parent. Once a layout or panel has adopted it, the
    // Qt parent owns it and frees it with its other children.
    void Finalize() override {
        log("finalize");
        if (control_ && !control_->parentWidget())
            delete control_;
    }
    QWidget* GetControl() override { return control_; }
    // Null is answered with false, as focus can also move to no widget at all.
    bool OwnsControl(QWidget* control) override { return control && control_->isAncestorOf(control); }
    void SourceChanged(TCustomZone* source) override { log("source " + static_cast<Zone*>(source)->name_); }
    // Logs before calling the base, so this entry precedes whatever the base call sets off.
    void Activated() override {
        log("activated");
        TCustomZone::Activated();
    }
    void Deactivated() override {
        log("deactivated");
        TCustomZone::Deactivated();
    }
    void UpdateView() override { log("update"); }
    QLineEdit* Edit(int i) const { return edits_[i]; }
    const std::string& Name() const { return name_; }

private:
    void log(const std::string& what) {
        if (journal)
            journal->push_back(name_ + ": " + what);
    }
    std::string name_;
    QWidget* control_ = nullptr;
    QLineEdit* edits_[2] = {};
};
// The subclasses differ only in type and name. Separate types are needed because FindZone and
// AddDependency pick zones by class.
class TreeZone : public Zone {
public:
    TreeZone() : Zone("tree") {}
};
class PropsZone : public Zone {
public:
    PropsZone() : Zone("props") {}
};
class RelatedZone : public Zone {
public:
    RelatedZone() : Zone("related") {}
};
class SizesZone : public Zone {
public:
    SizesZone() : Zone("sizes") {}
};
class NeverAddedZone : public Zone {
public:
    NeverAddedZone() : Zone("never") {}
};

// tree -> props -> related, tree -> sizes; built whenever the tree is active.
class Manager : public TZonesManager {
public:
    explicit Manager(QWidget* host, bool links) : TZonesManager(host, nullptr), links_(links) {}
    // With links off, or with a zone other than the tree active, no links are added. The order of
    // the calls matters: props is linked to tree before sizes, so the whole props branch is
    // notified before sizes.
    void BuildDependencies() override {
        if (!links_ || !dynamic_cast<TreeZone*>(ActiveZone()))
            return;
        AddDependency<TreeZone, PropsZone>();
        AddDependency<PropsZone, RelatedZone>();
        AddDependency<TreeZone, SizesZone>();
        AddDependency<TreeZone, NeverAddedZone>();
    }
    bool links_;
};

// Members are destroyed in reverse order, so the manager goes before the host widget that holds
// the zones' controls.
struct Window {
    QWidget host;
    QLineEdit* neutral = new QLineEdit(&host); // owned by no zone
    std::unique_ptr<Manager> manager;
    std::vector<std::string> log;
    TreeZone* tree;
    PropsZone* props;
    RelatedZone* related;
    SizesZone* sizes;

    // Zones are created before the layout, which then reparents their controls to the host.
    // Journal is set last, so nothing logged during setup reaches the log.
    explicit Window(bool links = true) {
        manager = std::make_unique<Manager>(&host, links);
        tree = manager->AddZone<TreeZone>();
        props = manager->AddZone<PropsZone>();
        related = manager->AddZone<RelatedZone>();
        sizes = manager->AddZone<SizesZone>();
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(neutral);
        for (TCustomZone* z : manager->Zones().items())
            layout->addWidget(z->GetControl());
        host.show();
        // Qt reports focus changes only within an active window, so the fixture waits for
        // activation before any test moves focus.
        QApplication::setActiveWindow(&host);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        // Starts from a widget outside all zones, so the first move into a zone is a real focus
        // change.
        focus(neutral);
        journal = &log;
    }
    // The log is destroyed before the manager, whose zones still log "finalize" on the way out.
    // Clearing journal first keeps them from writing to a dead vector.
    ~Window() { journal = nullptr; }
    // Processes pending events so that the effects of the focus change are in place before the
    // caller checks them.
    void focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
};

TEST(Zones, TheLastZoneCreatedIsActiveAndFocusMovesIt) {
    Window w;
    EXPECT_EQ(w.manager->ActiveZone(), w.sizes);
    // Turns on focus following; until then the active zone is simply the last one added.
    w.manager->Activate(true);
    w.focus(w.tree->Edit(0));
    EXPECT_EQ(w.manager->ActiveZone(), w.tree);
    EXPECT_TRUE(w.tree->IsActive());
    EXPECT_EQ(w.manager->FindZone<Zone>(), w.tree); // a descendant counts, first in creation order
    EXPECT_EQ(w.manager->FindZone<NeverAddedZone>(), nullptr);
}

TEST(Zones, ActivationWithoutLinksStillUpdatesAndActivates) {
    Window w(false);
    w.manager->Activate(true);
    w.log.clear();
    w.focus(w.props->Edit(0));
    // The zone being left is deactivated and updated first. The entered zone is updated both
    // before and after its activation, and no "source" entry appears because nothing is linked.
    const std::vector<std::string> expected{"sizes: deactivated", "sizes: update", "props: update",
                                            "props: activated", "props: update"};
    EXPECT_EQ(w.log, expected);
    for (TCustomZone* z : w.manager->Zones().items())
        EXPECT_TRUE(z->Dependants().empty());
}

TEST(Zones, PropagationIsDepthFirstAndADependencyOnAMissingClassAddsNothing) {
    Window w;
    w.manager->Activate(true);
    w.log.clear();
    w.focus(w.tree->Edit(0));
    // After tree updates, props hears its source and updates, then passes the call on to related
    // before sizes gets its turn. Tree is marked activated only once all its dependants have been
    // told.
    const std::vector<std::string> expected{
        "sizes: deactivated", "sizes: update",         "tree: update",    "props: source tree",
        "props: update",      "related: source props", "related: update", "sizes: source tree",
        "sizes: update",      "tree: activated",       "tree: update"};
    EXPECT_EQ(w.log, expected);
    EXPECT_EQ(w.tree->Dependants().size(), 2u); // the class without a zone added nothing
}

TEST(Zones, FocusInsideTheActiveZoneNotifiesAgainAndForeignFocusChangesNothing) {
    Window w;
    QLineEdit& outside = *w.neutral;
    w.manager->Activate(true);
    w.focus(w.tree->Edit(0));
    w.log.clear();
    // Moves from one edit to the other inside tree. Dependants are told again, exactly once each,
    // so rebuilding the links does not double them, and tree is never deactivated.
    w.focus(w.tree->Edit(1));
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "props: source tree"), 1);
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "related: source props"), 1);
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "tree: deactivated"), 0);

    w.log.clear();
    // No zone owns this widget, so tree stays active, keeps its two links and nothing is logged.
    w.focus(&outside);
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(w.manager->ActiveZone(), w.tree);
    EXPECT_EQ(w.tree->Dependants().size(), 2u);
}

TEST(Zones, ADisabledDependantCutsItsBranch) {
    Window w;
    w.manager->Activate(true);
    // Related is reachable only through props, so disabling props silences both, while sizes,
    // linked directly to tree, still hears it.
    w.props->SetEnabled(false);
    w.log.clear();
    w.focus(w.tree->Edit(0));
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "props: source tree"), 0);
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "related: source props"), 0);
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "sizes: source tree"), 1);
}

TEST(Zones, SwitchingTheHookOffStopsFollowingAndKeepsOtherListeners) {
    Window w;
    int others = 0;
    // An independent listener on the same signal. Its count must still grow after the manager's
    // hook is off, which shows that only the manager's own connection was removed.
    QObject::connect(qApp, &QApplication::focusChanged, &w.host, [&others] { ++others; });
    w.manager->Activate(true);
    w.manager->Activate(true); // a second switch-on installs nothing twice
    w.manager->Activate(false);
    EXPECT_FALSE(w.manager->FocusFollowed());
    w.focus(w.tree->Edit(0));
    EXPECT_EQ(w.manager->ActiveZone(), w.sizes);
    EXPECT_GT(others, 0);
}

TEST(Zones, ALinkClosingACycleIsRefusedDiamondsStay) {
    // Automatic links are off, so the graph holds only what is added by hand below.
    Window w(false);
    TZonesManager& m = *w.manager;
    m.AddDependant(w.tree, w.props);
    m.AddDependant(w.props, w.related);
    m.AddDependant(w.related, w.tree); // would close tree -> props -> related -> tree
    m.AddDependant(w.props, w.props);  // a zone following itself
    EXPECT_TRUE(w.related->Dependants().empty());
    EXPECT_TRUE(w.props->Dependants().size() == 1);
    m.AddDependant(w.tree, w.sizes);
    m.AddDependant(w.sizes, w.related); // a diamond: related follows both
    EXPECT_EQ(w.sizes->Dependants().size(), 1u);
    m.AddDependant(nullptr, w.props);
    m.AddDependant(w.tree, w.tree);
    // Only props and sizes count; the null source and the self-link added nothing.
    EXPECT_EQ(w.tree->Dependants().size(), 2u);
    w.log.clear();
    w.tree->NotifyDependants(); // ends
    // Related is reached once through props and once through sizes. Propagation does not merge
    // repeated visits, so it ends only because the graph has no cycle.
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "related: update"), 2);
}

TEST(Zones, StandaloneZoneIsDockedAndFreedWithItsManager) {
    QWidget panel;
    std::vector<std::string> log;
    journal = &log;
    {
        auto manager = CreateStandalone<PropsZone>(&panel, nullptr);
        auto* zone = manager->FindZone<PropsZone>();
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(manager->ActiveZone(), zone);
        EXPECT_EQ(zone->GetControl()->parentWidget(), &panel);
        EXPECT_EQ(manager->HostForm(), nullptr);
        // A second zone makes the order of finalizing visible when the manager leaves the scope.
        // The log and panel are declared outside it and outlive the manager.
        manager->AddZone<SizesZone>();
        log.clear();
    }
    const std::vector<std::string> expected{"sizes: finalize", "props: finalize"}; // last to first
    EXPECT_EQ(log, expected);
    journal = nullptr;
}

} // namespace
