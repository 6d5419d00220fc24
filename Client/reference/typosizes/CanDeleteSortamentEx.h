// The confirmation of a deletion that takes sortament instances along: the instances are listed and
// the user confirms or keeps them. Nothing is shown when no instance is affected.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class TcxBoldGridTableView;
class TSortamentEx;
class TTypoSizeValue;

namespace osys {
class ListHandle;
class Object;
class OclVariables;
class SystemHandle;
} // namespace osys

// True when the rows have no instances or the user confirms that theirs go with them.
bool CanDeleteTypoSizes(const QList<TTypoSizeValue*>& rows);
// True for no instances or when the user confirms their deletion.
bool CanDeleteSortamentExList(const QList<TSortamentEx*>& instances);

// The list of the instances to be deleted ("Удаление объекта" for typo-sizes, "Удаление объектов" for
// instances given directly), by name, with their status picture, name and code.
class TfrmCanDeleteSortamentExList : public TObjectSpaceForm {
    Q_OBJECT
public:
    // items: typo-size rows (their instances are listed) or, with ofTypoSizes false, the instances.
    TfrmCanDeleteSortamentExList(TObjectSpace* space, const QList<osys::Object*>& items, bool ofTypoSizes,
                                 QWidget* parent = nullptr);
    ~TfrmCanDeleteSortamentExList() override;

    // The instances listed.
    int Count() const;
    // Shows the window when something is listed; true for nothing listed or OK.
    bool Execute();

    TcxBoldGridTableView* Grid() const { return grid_; }
    QLabel* Bar() const { return bar_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QAction* ActionInform = nullptr;

private:
    void UpdateActions();

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> list_;
    TcxBoldGridTableView* grid_ = nullptr;
    QLabel* bar_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};
