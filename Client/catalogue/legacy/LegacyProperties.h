#pragma once
// The external properties of an outside-classifier leaf: a grid of the leaf's properties with their
// values, the commands that change a value, show where an inherited one comes from and find the
// catalogue object mapped to the leaf. The catalogue window makes no zone of it; the leaf editor of
// the outside classifier docks it on its own (ClientServices().LegacyPropertiesPane).

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/ui/Zones.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TGroupedGridView;
class TClassificationLeaf;
class TExternalProp;
class TfrmLegacyProperties;
namespace osys {
class ListHandle;
class Object;
class ObjectListModel;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TLegacyPropertiesZone : public TCustomZone {
public:
    ~TLegacyPropertiesZone() override;
    TfrmLegacyProperties* Form() const { return form_; }

    // A leaf as the source's current object is shown; a node or nothing empties the pane; any other
    // object leaves it as it is.
    void SourceChanged(TCustomZone* source) override;
    bool OwnsControl(QWidget* control) override;
    void Initialize() override;
    QWidget* GetControl() override;
    void UpdateView() override;

private:
    friend class TZonesManager;
    TLegacyPropertiesZone() = default;
    // The panel a standalone form is docked into may free it first.
    QPointer<TfrmLegacyProperties> form_;
};

// The picture column: common picture 20 for an inherited property.
class TLegacyPictureModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class TfrmLegacyProperties : public TqorActiveZoneForm, public INotifyListener {
    Q_OBJECT
public:
    explicit TfrmLegacyProperties(TCustomZone* zone);
    ~TfrmLegacyProperties() override;

    // The leaf whose external properties are listed (none: nothing), bound on the object space the
    // leaf lives in.
    void SetLeaf(TClassificationLeaf* leaf);
    TClassificationLeaf* Leaf() const;
    // "Найти сопоставленный объект" shows only when on.
    void SetShowPrototype(bool on);
    bool ShowPrototype() const { return showPrototype_; }
    // The standalone look of the leaf editor: the property page alone, without tabs.
    void SetTabsVisible(bool on);
    void UpdateActions();

    // The focused property, or none.
    TExternalProp* FocusedProp() const;
    // The listed properties in list order.
    QList<TExternalProp*> Props() const;

    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;

    std::function<void(TExternalProp* prop)> OnValueChanged;
    std::function<void(const QString& text, int kind)> OnLocate;

    // The grid's columns.
    enum { colPicture, colName, colValue, colUnit, colCategory };

    QTabWidget* pcMain = nullptr;
    TGroupedGridView* tv = nullptr;
    QWidget* pnPrototype = nullptr;
    QPushButton* btnPrototype = nullptr;
    // The two pages of the mapped object: the instance viewer frame (when its factory is filled)
    // and a tree list.
    QWidget* tsViewer = nullptr;
    TClientServices::ISortamentExViewer* viewer = nullptr;
    QTreeWidget* tlPrototype = nullptr;
    QAction *ActionViewInherited = nullptr, *ActionInheritedSource = nullptr, *ActionChange = nullptr,
            *ActionGrouping = nullptr, *ActionFindPrototype = nullptr;

private:
    void Unbind();
    void ViewInherited(bool on);
    void Group(bool on);
    void ChangeValue();
    void InheritedSource();
    void FindPrototype();
    void Bind(TClassificationLeaf* leaf);

    std::unique_ptr<osys::SystemHandle> system_;
    QMetaObject::Connection closingHook_;
    std::unique_ptr<osys::ReferenceHandle> brhClassificationLeaf_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> blhExtProp_;
    osys::ObjectListModel* model_ = nullptr;
    TLegacyPictureModel* pictures_ = nullptr;
    bool showPrototype_ = false;
    bool savedViewInherited_ = true;
};

// Fills ClientServices().LegacyPropertiesPane.
void RegisterLegacyPropertiesPane();
