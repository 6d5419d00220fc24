#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <memory>

class QAction;
class TcxBoldGridTableView;
class TCoupleFilter;
namespace osys {
class ListHandle;
class SystemHandle;
} // namespace osys

// The pair filters "Добавление/Удаление групп свойств": the property groups whose properties the
// material-pairs tool shows. A group has at most one filter; deleting a filter asks first.
class TfrmCoupleFilters : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmCoupleFilters(QWidget* parent, TObjectSpace* space, bool editable);
    ~TfrmCoupleFilters() override;

    TCoupleFilter* FocusedFilter() const;
    void UpdateActions();

    TcxBoldGridTableView* Grid = nullptr;
    QAction *ActionAdd, *ActionDelete, *ActionExit;

private:
    void Add();
    void Delete();
    void Refresh(osys::Object* focus);

    bool editable_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ListHandle> filters_;
};

// Opens the dialog modally.
void ShowCoupleFilters(TObjectSpace* space, bool editable, QWidget* owner = nullptr);
