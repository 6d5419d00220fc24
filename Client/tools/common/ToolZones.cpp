#include "Client/tools/common/ToolZones.h"

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/ImageList.h"

osys::Object* TToolTreeZone::GetCurrentObject() {
    return TTwoTreeFrame::ElementOf(tree_);
}

bool TToolTreeZone::OwnsControl(QWidget* control) {
    return control && control == tree_;
}

void TToolTreeZone::Activated() {
    if (!tree_->hasFocus())
        tree_->setFocus();
    TCustomZone::Activated();
}

void TToolTreeZone::UpdateView() {
    if (updateView_)
        updateView_();
}

QWidget* TToolTreeZone::GetControl() {
    return tree_;
}

void TToolDescriptionZone::SourceChanged(TCustomZone* source) {
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (described_)
        object = described_(object);
    shown_ = object;
    editor_->SetOwnerObject(dynamic_cast<TBusinessClassesRoot*>(object));
}

QWidget* TToolDescriptionZone::GetControl() {
    return editor_;
}

TCustomZone* AddToolPropertiesZone(TZonesManager& manager, QWidget* site) {
    const auto& factory = ClientServices().PropertiesZone;
    TCustomZone* zone = factory ? factory(manager) : nullptr;
    if (zone && site)
        zone->DockInto(site);
    return zone;
}
