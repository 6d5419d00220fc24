#pragma once

#include "Client/ui/Zones.h"

class TfrmClient;
class TcxBoldTreeView;

namespace mainwindow {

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

private:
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
};

} // namespace mainwindow
