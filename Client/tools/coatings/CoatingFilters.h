// The dialog "Добавление/Удаление свойств": which enumeration properties the coatings tool offers as
// coating properties. The built-in property of operating conditions always stays listed.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <memory>

class QAction;
class QPushButton;
class TcxBoldGridTableView;
class TCoatingFilter;
class TPropDef;
namespace osys {
class ListHandle;
class SystemHandle;
} // namespace osys

// The property-definition catalogue's domain mask of the coating properties.
inline constexpr int kCoatingPropDefDomains = 8;

class TfrmCoatingFilters : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmCoatingFilters(QWidget* parent = nullptr);
    ~TfrmCoatingFilters() override;

    void SetObjectSpace(TObjectSpace* space) override;
    // Reading never fails: none when no filter is focused.
    TCoatingFilter* FocusedFilter() const;
    // The filters the grid lists, in its order.
    std::vector<TCoatingFilter*> ListedFilters() const;
    void UpdateActions();
    // The property chosen in the catalogue becomes a coating property (found by the property object,
    // made when missing) and is focused; a property locked against deletion is refused and the space
    // is notified with kind 1.
    void AddProperty(TPropDef* propDef);

    TcxBoldGridTableView* Grid = nullptr;
    QPushButton *btnAdd = nullptr, *btnDelete = nullptr, *btnExit = nullptr;
    QAction *ActionAdd, *ActionDelete, *ActionExit;

private:
    void Add();
    void Delete();

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ListHandle> filters_;
};

// Opens the dialog modally on the space.
void ShowCoatingFilters(TObjectSpace* space, QWidget* owner = nullptr);
