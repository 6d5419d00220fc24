/*
 * Passes the tree explorer's calls on to the search box controller and the tree view. The adapters
 * hold plain references, so both must outlive them.
 */
#include "Client/ui/TreeExplorerAdapters.h"

#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/kxCommon.h"

int TkxSearchBoxExplorerAdapter::Method() const {
    return int(box_.GetMethod());
}
QString TkxSearchBoxExplorerAdapter::Text() const {
    return box_.GetText();
}
void TkxSearchBoxExplorerAdapter::SetButtonEnabled(int button, bool enabled) {
    // The number is cast without a range check, so callers must pass a TkxButtonType value.
    box_.SetButtonEnabled(TkxButtonType(button), enabled);
}
void TkxSearchBoxExplorerAdapter::FocusEdit() {
    box_.SetFocus(true);
}

osys::Object* TBoldTreeViewExplorerAdapter::CurrentObject() const {
    return view_.GetCurrentObject();
}
void TBoldTreeViewExplorerAdapter::ClearSelection() {
    view_.clearSelection();
}
void TBoldTreeViewExplorerAdapter::Locate(osys::Object* object) {
    view_.LocateObject(object, false);
}
void TBoldTreeViewExplorerAdapter::Focus() {
    view_.setFocus();
}
