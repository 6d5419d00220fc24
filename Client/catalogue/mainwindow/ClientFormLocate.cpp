// The catalogue window: locating, the selection loop of automation clients, the bookmark results and
// the quick search.
#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/TreeElementLocator.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QToolBar>

namespace {

// Wakes the selection loop when the window is asked to close or is hidden; the loop then looks at
// the window's flags once the event is done. It never touches the window, which may be in its
// destruction.
class TCloseWatch : public QObject {
public:
    TCloseWatch(QObject* watched, QEventLoop* loop) : loop_(loop) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && loop_)
            loop_->quit();
        return false;
    }

private:
    QPointer<QEventLoop> loop_;
};

} // namespace

TAPIElements* TfrmClient::ApiElements() const {
    // A table set for the window first, then the session's own, then the program's.
    if (apiElements_)
        return apiElements_;
    if (TAPIElements* session = GetAPIElements())
        return session;
    return &DefaultObjectKinds();
}

bool TfrmClient::LocateInCatalogue(const QString& text, int flags) {
    return TreeZone() && TreeZone()->Locate(text, flags);
}

TClientServices::TLocateCallback TfrmClient::LocateCallback() {
    QPointer<TfrmClient> self(this);
    // The other window's command reads the object's place: a read the database did not answer is said
    // here, and the other window stays as it was.
    return [self](const QString& text, int flags) {
        bool located = false;
        RunReadingCommand([&] { located = self && self->LocateInCatalogue(text, flags); });
        return located;
    };
}

bool TfrmClient::LocateFavourite(const QString& text) {
    TObjectSpace* space = Space();
    if (!space || !space->GetSystem() || !TreeZone())
        return false;
    try {
        std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(text, space->GetSystem());
        if (!location || location->Kind() == lkInvalid || location->GetCount() == 0)
            return false;
        if (location->Kind() == lkCoatingEx) {
            const TClientServices& services = ClientServices();
            if (!services.Coating)
                return false;
            services.Coating(WindowArgs(location->GetTarget(), Action("ActionSelectExt")->isVisible()));
            return true;
        }
        TreeZone()->ShowTab(location->Kind());
        TcxBoldTreeView* tree = CurrentTree();
        if (!tree)
            return false;
        tree->DisplayAll();
        const TBoldTreeNode node = tree->LocateBookMark(location->SelectInTree());
        UpdateStatus();
        return bool(node);
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        if (GetTracer())
            GetTracer()->Trace(QStringLiteral("LocateFavourite: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool TfrmClient::TakeCommand(const QString& text) {
    chosenLocation_ = text;
    chosen_ = true;
    if (selectLoop_)
        selectLoop_->quit();
    return true;
}

bool TfrmClient::SelectLocation(QString& text) {
    QPointer<TfrmClient> self(this);
    // 1, 2
    if (!isVisible())
        show();
    ForceForegroundWindow(this);
    closed_ = selected_ = chosen_ = false;
    // 3
    const bool offered = StateFlags & sfSelect1;
    Action("ActionSelectExt")->setVisible(offered);
    Action("ActionSelectSortamentEx")->setVisible(offered);
    if (TreeZone())
        TreeZone()->UpdateView();
    UpdateCommands();
    // 4, 5: the text is outside input; only the location parser reads it.
    if (!text.isEmpty())
        LocateFavourite(text);
    barSearch_->update();
    // 6: until a flag is set, the window is closed or it is destroyed (a client that leaves the bus
    // frees its session and window under the loop).
    while (!closed_ && !selected_ && !chosen_) {
        QEventLoop loop;
        selectLoop_ = &loop;
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        TCloseWatch watch(this, &loop);
        loop.exec();
        if (!self)
            return false;
    }
    selectLoop_ = nullptr;
    // 7
    Action("ActionSelectExt")->setVisible(false);
    Action("ActionSelectExt")->setEnabled(false);
    Action("ActionSelectSortamentEx")->setVisible(false);
    // 8
    bool result = false;
    if (selected_) {
        std::unique_ptr<TLocationObject> location = TreeZone() ? TreeZone()->GetLocation() : nullptr;
        if (location) {
            text = location->GetText();
            result = true;
        }
    } else if (chosen_) {
        text = chosenLocation_;
        result = true;
    }
    // 9
    selected_ = chosen_ = false;
    if (!closed_)
        close();
    closed_ = false;
    return result;
}

void TfrmClient::RunSelectSortamentEx() {
    // The instance focused in the instance pane, in the tree zone's location kind; without one the
    // loop goes on.
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    ISortamentExPane* pane = zones ? zones->SortamentExForm : nullptr;
    osys::Object* instance = pane ? pane->GetFocusedSortamentEx() : nullptr;
    if (!instance || !TreeZone())
        return;
    TObjectSpace* space = Space();
    std::unique_ptr<TLocationObject> location = TLocationObject::CreateForObject(
        instance, nullptr, TreeZone()->GetLocationKind(), space ? space->GetSystem() : nullptr);
    const QString text = location ? location->GetText() : QString();
    if (text.isEmpty())
        return;
    TakeCommand(text);
}

void TfrmClient::AddPaneObjects(osys::TreeBookMark& mark) {
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    if (!zones)
        return;
    auto active = [](TCustomZone* zone) { return zone && zone->IsActive(); };
    if (active(zones->SortamentExZone) && zones->SortamentExForm) {
        if (auto* instance = dynamic_cast<TSortamentEx*>(zones->SortamentExForm->GetFocusedSortamentEx())) {
            if (instance->GetTypoSizeValue())
                mark.extra << osys::ObjectIdentity::of(instance->GetTypoSizeValue());
            mark.extra << osys::ObjectIdentity::of(instance);
            return;
        }
    }
    if (active(zones->TypoSizesZone) && zones->TypoSizesForm)
        if (osys::Object* row = zones->TypoSizesForm->GetFocusedTypoSize())
            mark.extra << osys::ObjectIdentity::of(row);
}

void TfrmClient::BookMarkLocated(TcxBoldTreeView* tree, const TBoldTreeNode& node,
                                 const osys::TreeBookMark& mark) {
    if (!tree || mark.isEmpty())
        return;
    if (!node) {
        // The object that was not found, when it still exists (one deleted meanwhile has nothing to
        // explain).
        TObjectSpace* space = Space();
        osys::ObjectSpace* system = space ? space->GetSystem() : nullptr;
        osys::Object* object =
            system && mark.path.last().id > 0 ? system->findById(mark.path.last().id) : nullptr;
        if (!object || object->isDeleted())
            return;
        int modes = 0;
        if (TUserConfig* config = space->GetCurrentConfig()) {
            if (config->GetAbilityChecked())
                modes |= vmAbility;
            if (config->GetCategoriesFilterOn())
                modes |= vmCategories;
        }
        ExplainObjectNotFound(object, modes);
        return;
    }
    // Each extra object is shown in its pane; a pane that fails leaves the tree's position as it is.
    TObjectSpace* space = Space();
    osys::ObjectSpace* system = space ? space->GetSystem() : nullptr;
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    if (!system || !zones)
        return;
    for (const osys::ObjectIdentity& identity : mark.extra) {
        if (identity.id <= 0)
            continue;
        try {
            // After a refresh the reloaded catalogue has not loaded the pane objects yet.
            osys::Object* object = system->findById(identity.id);
            if (!object && space->SystemPersistence())
                object = space->SystemPersistence()->fetchId(identity.id);
            if (!object || object->isDeleted())
                continue;
            if (object->isA(QStringLiteral("TypoSizeValue"))) {
                if (zones->TypoSizesForm)
                    zones->TypoSizesForm->LocateTypoSize(object);
                // The pane focuses the row quietly: the instance pane is told to list its instances.
                if (zones->TypoSizesZone)
                    zones->TypoSizesZone->NotifyDependants();
            } else if (object->isA(QStringLiteral("SortamentEx"))) {
                if (zones->SortamentExForm) {
                    zones->SortamentExForm->LocateSortamentEx(object);
                    if (zones->SortamentExZone)
                        zones->SortamentExZone->Activate();
                }
            } else if (object->isA(QStringLiteral("Binding1C"))) {
                if (zones->PartnersForm)
                    zones->PartnersForm->LocateObject(object);
            }
        } catch (const std::exception& e) {
            TellLater(std::current_exception());
            if (GetTracer())
                GetTracer()->Trace(QStringLiteral("BookMarkLocated: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void TfrmClient::RestoreTreePosition() {
    TcxBoldTreeView* tree = CurrentTree();
    if (!tree)
        return;
    osys::TreeBookMark mark = tree->BookMark(false);
    AddPaneObjects(mark);
    mark.expand = false;
    tree->DisplayAll();
    BookMarkLocated(tree, tree->LocateBookMark(mark), mark);
}

namespace {

// The search box of the quick-search bar as the explorer's text source.
class TQuickSearchBox : public ITreeExplorerSearchBox {
public:
    TQuickSearchBox(QLineEdit* edit, QAction* const (&buttons)[4], int method)
        : edit_(edit), buttons_(buttons), method_(method) {}
    int Method() const override { return method_; }
    QString Text() const override { return edit_->text(); }
    void SetButtonEnabled(int button, bool enabled) override {
        if (button >= 0 && button < 4 && buttons_[button])
            buttons_[button]->setEnabled(enabled);
    }
    void FocusEdit() override { edit_->setFocus(); }

private:
    QLineEdit* edit_;
    QAction* const (&buttons_)[4];
    int method_;
};

// The start element of the search as the explorer's view.
class TQuickSearchView : public ITreeExplorerView {
public:
    explicit TQuickSearchView(osys::Object* start) : start_(start) {}
    osys::Object* CurrentObject() const override { return start_; }
    void ClearSelection() override {}
    void Locate(osys::Object*) override {}
    void Focus() override {}

private:
    osys::Object* start_;
};

} // namespace

osys::Object* TfrmClient::QuickSearchStart() {
    TcxBoldTreeView* tree = CurrentTree();
    if (!tree || !TreeZone())
        return nullptr;
    const TBoldTreeNode node = tree->GetSelected();
    osys::Object* object = node.Object();
    if (!object)
        return nullptr;
    const int kind = TreeZone()->GetLocationKind();
    if (object->isA(QStringLiteral("Sortament"))) {
        if (kind == 5)
            return node.Parent().Object();
        if (kind == 4) {
            auto* sortament = dynamic_cast<TSortament*>(object);
            return sortament ? sortament->GetGost_SORT() : nullptr;
        }
    } else if (object->isA(QStringLiteral("SortamentMaterial"))) {
        return node.Parent() ? node.Parent().Parent().Object() : nullptr;
    }
    return object;
}

bool TfrmClient::QuickSearch(int mode) {
    TObjectSpace* space = Space();
    TTreeExplorer* explorer = space ? space->TreeExplorer() : nullptr;
    if (!explorer || !TreeZone())
        return false;
    int kind = TreeZone()->GetLocationKind();
    if (kind >= 3 && kind <= 5)
        kind = 33;
    TQuickSearchBox box(searchBox_, searchButtons_, explorer->GetMethod());
    TQuickSearchView view(QuickSearchStart());
    QPointer<TfrmClient> self(this);
    // OnSearchBoxFound: each hit is shown through the catalogue's locating.
    auto found = [self](TTreeExplorer& e) {
        if (self)
            self->LocateInCatalogue(e.GetLocationText(e.Current()), 7);
    };
    return explorer->FindWithCallback(kind, 0, found, &view, mode, &box);
}
