/*
 * Answers what the catalogue window's selected tree node stands for, and builds the window's
 * zones. Queries about the selection go to the window's current tree and walk up from its selected
 * node, so a tab change alters the answers. The class of the root object settles the location kind
 * on the documents tree, and with it the location that is built. The manager adds the tree zone
 * first, then docks the optional panes made by the services table, which therefore has to be
 * filled before the manager is constructed.
 */
#include "Client/catalogue/mainwindow/ClientZones.h"

#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QTabWidget>

// One table serves the whole process, built on the first call. The reference is mutable so that
// slots can be filled in; an empty slot means the feature is absent, and callers here test it
// first.
TClientServices& ClientServices() {
    static TClientServices services;
    return services;
}

void InitVodudoruDelectParams(TVodudoruDelectParams& record,
                              std::function<void(TVodudoruDelectParams& record)> callback) {
    // The record is cleared before the two assignments below, since a later reset would wipe them.
    // The fresh list keeps results of an earlier use out of this one.
    record = TVodudoruDelectParams{};
    record.Callback = std::move(callback);
    record.Result = std::make_shared<std::vector<osys::Object*>>();
}

namespace mainwindow {

osys::Object* TTreeViewZone::GetCurrentObject() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    return tree ? tree->GetCurrentObject() : nullptr;
}

osys::Object* TTreeViewZone::RootObject() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree)
        return nullptr;
    TBoldTreeNode node = tree->GetSelected();
    if (!node)
        return nullptr;
    // A selected root skips the loop and answers with its own object.
    while (node.Parent())
        node = node.Parent();
    return node.Object();
}

osys::Object* TTreeViewZone::AncestorObject(int levels) {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree)
        return nullptr;
    TBoldTreeNode node = tree->GetSelected();
    // Running past the root ends the walk with an empty node. From a child of the root, levels 2
    // steps to the root, then to nothing, and the answer is null; levels 0 gives the selected node
    // itself.
    for (int i = 0; i < levels && node; ++i)
        node = node.Parent();
    return node ? node.Object() : nullptr;
}

std::unique_ptr<TLocationObject> TTreeViewZone::GetLocation() {
    osys::Object* object = nullptr;
    try {
        object = GetCurrentObject();
    } catch (...) {
        // A failed read is passed on to be told later and then counts as no current object, so
        // callers get no location instead of an exception.
        TellLater(std::current_exception());
        object = nullptr;
    }
    if (!object)
        return nullptr;
    // Under a technical-conditions group the document the node hangs under goes along.
    osys::Object* related = nullptr;
    if (IsA(RootObject(), "GostTUGroup")) {
        // The step counts follow the nesting document, sortament, pair: one level up from a
        // sortament, two from a pair.
        if (IsA(object, "Sortament"))
            related = AncestorObject(1);
        else if (IsA(object, "SortamentMaterial"))
            related = AncestorObject(2);
    }
    return TLocationObject::CreateForObject(object, related, GetLocationKind(), &object->space());
}

void TTreeViewZone::UpdateStatus() {
    form_->UpdateStatus();
}

osys::Object* TTreeViewZone::GetCurrentElement() {
    osys::Object* object = GetCurrentObject();
    if (!IsA(object, "SortamentMaterial"))
        return object;
    // A pair node stands for the object it shows.
    const int kind = form_->CurrentKind();
    bool sortament = kind == 0;
    if (kind == 33)
        sortament = IsA(RootObject(), "GostMatGroup");
    const char* end = sortament ? "sortament" : "material";
    // The link followed depends on the tree: kind 0 shows a pair's sortament, kind 6 its material.
    // If the class has no such member the pair itself is returned; an empty link gives null.
    const int member = object->classInfo()->memberIndex(QString::fromLatin1(end));
    return member >= 0 ? object->link(member) : object;
}

bool TTreeViewZone::OwnsControl(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget()) {
        // The nearest enclosing tree decides. It counts only if the form holds this very widget
        // under that name, so a tree of the same name elsewhere is not claimed.
        if (auto* tree = qobject_cast<TcxBoldTreeView*>(w))
            return form_->Tree(tree->objectName()) == tree;
        if (w == form_->PageControl())
            return true;
    }
    return false;
}

void TTreeViewZone::Activated() {
    TCustomZone::Activated();
    static const char* const captions[][3] = {
        {"btvMaterial", "Новая группа материалов...", "Новый материал..."},
        {"btvGOST", "Новая группа документов...", "Новый документ..."},
        {"btvSortament", "Новая группа сортаментов...", "Новый сортамент..."},
        {"btvShape", "Новая группа форм...", "Новая форма..."},
        {"btvProcessing", "Новая группа обработок...", "Новая обработка..."},
        {"btvLegacy", "Новая группа классификации...", "Новый объект классификации..."},
    };
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (tree) {
        for (const auto& row : captions)
            if (tree->objectName() == QLatin1String(row[0])) {
                // Pass 0 puts the second column on the group command, pass 1 the third on the leaf
                // command.
                for (int i = 0; i < 2; ++i) {
                    QAction* action = form_->Action(i ? "ActionNewTreeLeaf" : "ActionNewTreeNode");
                    action->setText(QString::fromUtf8(row[i + 1]));
                    action->setToolTip(action->text());
                }
            }
    }
}

int TTreeViewZone::GetLocationKind() {
    const int kind = form_->CurrentKind();
    if (kind != 33)
        return kind;
    // The documents tree reports the kind of the document group at the root of the selected node.
    osys::Object* root = RootObject();
    if (IsA(root, "GostMatGroup"))
        return 3;
    if (IsA(root, "GostSortGroup"))
        return 4;
    if (IsA(root, "GostTUGroup"))
        return 5;
    return kind;
}

// Kinds 3, 4 and 5 share the documents page. A kind without a case keeps the page shown, although
// the base class has already been told of it.
void TTreeViewZone::ShowTab(int kind) {
    TCustomZone::ShowTab(kind);
    const char* tab = nullptr;
    switch (kind) {
    case 0:
        tab = "tsMaterial";
        break;
    case 1:
        tab = "tsProcessing";
        break;
    case 2:
        tab = "tsShape";
        break;
    case 3:
    case 4:
    case 5:
        tab = "tsGOST";
        break;
    case 6:
        tab = "tsSortament";
        break;
    case 7:
        tab = "tsLegacy";
        break;
    default:
        return;
    }
    if (QWidget* page = form_->PageControl()->findChild<QWidget*>(QString::fromLatin1(tab)))
        form_->ShowSheet(page);
}

QWidget* TTreeViewZone::GetControl() {
    return form_->PageControl();
}

TqorZonesManager::TqorZonesManager(TfrmClient* form, ICustomTracerPtr tracer)
    : TZonesManager(form, std::move(tracer)) {
    TreeZone = AddZone<TTreeViewZone>(form);
    const TClientServices& services = ClientServices();
    // Yields null when the slot is empty or the factory makes nothing. A zone whose panel is not
    // found is still kept, just not docked.
    auto make = [this, form](const TClientServices::TZoneFactory& factory, const char* site) -> TCustomZone* {
        if (!factory)
            return nullptr;
        TCustomZone* zone = factory(*this);
        if (zone)
            if (QWidget* panel = form->findChild<QWidget*>(QString::fromLatin1(site)))
                zone->DockInto(panel);
        return zone;
    };
    PropertiesZone = make(services.PropertiesZone, "tsProperties");
    PartnersZone = make(services.PartnersZone, "pnPartners");
    TypoSizesZone = make(services.TypoSizesZone, "pnTyposizes");
    SortamentExZone = make(services.SortamentExZone, "pnSortamentEx");
    PropertiesForm = PaneOf<IPropertiesPane>(PropertiesZone);
    PartnersForm = PaneOf<IPartnersPane>(PartnersZone);
    TypoSizesForm = PaneOf<ITypoSizesPane>(TypoSizesZone);
    SortamentExForm = PaneOf<ISortamentExPane>(SortamentExZone);
}

void TqorZonesManager::BuildDependencies() {
    // Absent panes drop out here, so the branches below can name zones without checking them.
    auto link = [this](TCustomZone* from, TCustomZone* to) {
        if (from && to)
            AddDependant(from, to);
    };
    TCustomZone* active = ActiveZone();
    if (!active)
        return;
    // With the tree active, the instance pane follows both the tree and the typo-size pane, and
    // the properties follow the tree. In the other two branches the properties and partners follow
    // the instance pane instead.
    if (active == TreeZone) {
        link(TreeZone, PropertiesZone);
        link(TreeZone, PartnersZone);
        link(TreeZone, TypoSizesZone);
        link(TreeZone, SortamentExZone);
        link(TypoSizesZone, SortamentExZone);
    } else if (active == TypoSizesZone) {
        link(TypoSizesZone, SortamentExZone);
        link(SortamentExZone, PropertiesZone);
        link(SortamentExZone, PartnersZone);
    } else if (active == SortamentExZone) {
        link(SortamentExZone, PropertiesZone);
        link(SortamentExZone, PartnersZone);
    }
}

} // namespace mainwindow
