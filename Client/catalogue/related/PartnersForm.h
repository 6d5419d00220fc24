#pragma once
// The related-objects pane of the catalogue window: for the object selected in its source zone, the
// objects related to it (material, sortament, documents, instances, 1C bindings), one row each, from
// which the user opens, changes, adds to the favourites, shows on another tab or opens in the outside
// document system.

#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/ui/Zones.h"
#include "Client/ui/grids/GridViews.h"

#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QMimeData;
class TfrmPartners;
namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TPartnersZone : public TCustomZone {
public:
    ~TPartnersZone() override;
    TfrmPartners* Form() const { return form_; }

    // The zone that shows a row's object on its tab (the window's tree zone); none: the commands that
    // need it stay hidden.
    void SetBackLink(TCustomZone* zone) { backLink_ = zone; }
    TCustomZone* BackLink() const { return backLink_; }

    void SourceChanged(TCustomZone* source) override;
    osys::Object* GetCurrentObject() override;
    void SetEnabled(bool value) override;
    bool OwnsControl(QWidget* control) override;
    void Initialize() override;
    QWidget* GetControl() override;
    void UpdateView() override;

private:
    friend class TZonesManager;
    friend class TfrmPartners;
    TPartnersZone() = default;
    TfrmPartners* form_ = nullptr;
    TCustomZone* backLink_ = nullptr;
};

// The grid of the pane: a row is dragged as its object's default location.
class TPartnersGrid : public TcxBoldGridTableView {
    Q_OBJECT
public:
    using TcxBoldGridTableView::TcxBoldGridTableView;
    // The drag data of the focused row: its default location text; none for a row without one.
    QMimeData* CreateDragData();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

class TfrmPartners : public TqorActiveZoneForm, public IPartnersPane {
    Q_OBJECT
public:
    explicit TfrmPartners(TPartnersZone* zone);
    ~TfrmPartners() override;

    // IPartnersPane
    void SetRoot(osys::Object* object) override;
    osys::Object* GetRoot() override;
    void LocateObject(osys::Object* object) override;
    void SetGridFont(const QFont& font) override;
    void ApplySplitter() override {}

    // The focused row's object; none when no row is focused.
    osys::Object* FocusedPartner();
    // The listed objects, in row order.
    QList<osys::Object*> Partners() const;
    void UpdateActions();

    // ---- Commands ----
    void DetailsExecute();
    void ChangeExecute();
    void DoubleClicked();
    void ShowOnTab(int kind);
    void AddToFavoritesExecute();
    void OpenInSystemExecute();
    void DeleteBindingExecute();
    // The location text the favourites get for the focused row; empty for none.
    QString FavoriteLocationText();

    TPartnersGrid* tv = nullptr;
    QMenu* ppm = nullptr;
    QMenu* mnShowOnTab = nullptr;
    QAction *ActionDetails = nullptr, *ActionChange = nullptr, *ActionAddToFavorites = nullptr,
            *ActionPerlax = nullptr, *ActionDelete1C = nullptr;
    // "Показать на вкладке": Материалы, Сортаменты, Обработки, Формы, the three document kinds.
    QAction *ActionShowMaterials = nullptr, *ActionShowSortaments = nullptr, *ActionShowProcessings = nullptr,
            *ActionShowShapes = nullptr, *ActionShowGostMat = nullptr, *ActionShowGostSort = nullptr,
            *ActionShowGostTU = nullptr;

private:
    friend class TPartnersZone;
    void Bind(osys::Object* object);
    void Unbind();
    void FocusChanged();
    bool ZoneActive() const;
    bool ZoneEditMode() const;
    TCustomZone* BackLink() const;

    TPartnersZone* zone_;
    osys::ObjectSpace* system_ = nullptr;
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::ReferenceHandle> brhRoot_;
    std::unique_ptr<class TObjectListHandle> brhPartners_;
    std::unique_ptr<osys::ListHandle> blhPartners_;
    QMetaObject::Connection deletedHook_;
    QMetaObject::Connection closingHook_;
};

// Fills ClientServices().PartnersZone: the zone in its window's manager, with the window's tree zone
// (the manager's first zone) as its back-link.
void RegisterPartnersPane();
