#pragma once
// The filters of the active external-classification routine switched on and off. A check box writes
// the filter at once; the window undoes the switches unless the user applied a real change.

#include "Client/base/CustomApplication.h"

#include <QList>
#include <cstdint>
#include <memory>

class QPushButton;
class TcxBoldGridTableView;
class TClassificationFilter;
class TObjectSpace;
namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmLegacyFilters : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmLegacyFilters(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmLegacyFilters() override;

    // The filters of the active routine as the grid lists them (none without an active routine).
    QList<TClassificationFilter*> Filters() const;

    // "При&менить" was pressed.
    bool Applied = false;

    TcxBoldGridTableView* tvFilters = nullptr;
    QPushButton *btnOK = nullptr, *btnExit = nullptr, *btnHelp = nullptr;
    // The columns of tvFilters.
    enum { colSelfObj, colActive, colName };

private:
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> config_;
    std::unique_ptr<osys::ListHandle> blhFilters_;
};

// The codes and switches of the filters in list order, reduced to one number: two lists give the same
// number when they switch the same codes the same way.
uint64_t LegacyFiltersFingerprint(const QList<TClassificationFilter*>& filters);

// The window, modal: true when the user applied a change of the filters. Otherwise every filter is
// switched back to what it was when the window opened.
bool ShowLegacyFilters(TObjectSpace* space);
