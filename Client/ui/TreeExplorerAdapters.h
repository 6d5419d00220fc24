#pragma once

#include "Client/core/space/TreeExplorer.h"

class IkxSearchBoxController;
class TcxBoldTreeView;

// The tree explorer over the program's own search box and tree view.

class TkxSearchBoxExplorerAdapter : public ITreeExplorerSearchBox {
public:
    explicit TkxSearchBoxExplorerAdapter(IkxSearchBoxController& box) : box_(box) {}
    int Method() const override;
    QString Text() const override;
    void SetButtonEnabled(int button, bool enabled) override;
    void FocusEdit() override;

private:
    IkxSearchBoxController& box_;
};

class TBoldTreeViewExplorerAdapter : public ITreeExplorerView {
public:
    explicit TBoldTreeViewExplorerAdapter(TcxBoldTreeView& view) : view_(view) {}
    osys::Object* CurrentObject() const override;
    void ClearSelection() override;
    // Through the view's node locator (selects, focuses and shows the node, collapsed).
    void Locate(osys::Object* object) override;
    void Focus() override;

private:
    TcxBoldTreeView& view_;
};
