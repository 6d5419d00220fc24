#pragma once

#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/ui/Zones.h"
#include "platform/objectsystem/core/Object.h"

#include <memory>

class TfrmClient;
class TLocationObject;
class TcxBoldTreeView;
class TLocationObject;

namespace mainwindow {

// The object is of the model class named (or of a class below it); none is of no class.
inline bool IsA(const osys::Object* object, const char* className) {
    return object && object->isA(QString::fromLatin1(className));
}

// The zone of the catalogue trees: everything it shows comes from the window's current tree.
class TTreeViewZone : public TCustomZone {
public:
    explicit TTreeViewZone(TfrmClient* form) : form_(form) {}

    osys::Object* GetCurrentObject() override;
    osys::Object* GetCurrentElement() override;
    bool OwnsControl(QWidget* control) override;
    void Activated() override;
    int GetLocationKind() override;
    void ShowTab(int kind) override;
    QWidget* GetControl() override;

    // The object of the root node of the selected node (none without selection).
    osys::Object* RootObject();
    // The object of the node `levels` above the selected node; none above the root.
    osys::Object* AncestorObject(int levels);
    // The location of the current object in the tab of its kind, with the technical-conditions
    // document it hangs under; none without a tree or a current object.
    std::unique_ptr<TLocationObject> GetLocation();
    // The window's status after a selection change, locate, edit or tab change.
    void UpdateStatus();

    // ---- Commands, their enabling and locating ----
    // Enabling and captions of the tree commands by the current element; nothing while disabled.
    void UpdateView() override;
    // Flags: 1 explain a failure to the user, 2 retry with the object's default location. Never
    // raises.
    bool LocateText(const QString& text, int flags) override;

    void NewObject();
    void NewGroup();
    void Edit();
    void Inform();
    void Delete();
    void Copy();
    void Cut();
    void Paste();
    void Collapse();

    // The leaf and group class of a location kind (none for other kinds).
    static const char* LeafClassOf(int kind);
    static const char* GroupClassOf(int kind);

private:
    void UpdateCommands();
    bool LocateLocation(TLocationObject& location);
    bool LocateInTab(TLocationObject& location);
    osys::Object* NearestGroup();
    bool SelectInTree(osys::Object* object, bool expand);

    TfrmClient* form_;
};

// The zones of the catalogue window: the tree zone, then the panes of the services table.
class TqorZonesManager : public TZonesManager {
public:
    TqorZonesManager(TfrmClient* form, ICustomTracerPtr tracer);

    void BuildDependencies() override;

    TTreeViewZone* TreeZone = nullptr;
    TCustomZone* PropertiesZone = nullptr;
    TCustomZone* PartnersZone = nullptr;
    TCustomZone* TypoSizesZone = nullptr;
    TCustomZone* SortamentExZone = nullptr;
    // The forms of the pane zones, as the window calls them (none when absent).
    IPropertiesPane* PropertiesForm = nullptr;
    IPartnersPane* PartnersForm = nullptr;
    ITypoSizesPane* TypoSizesForm = nullptr;
    ISortamentExPane* SortamentExForm = nullptr;
};

} // namespace mainwindow
