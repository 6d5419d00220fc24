// The catalogue objects an operation of the codifier will touch, shown before it runs ("Зависимые
// объекты"): OK runs the operation for each of them, from the last to the first, with a progress bar.
#pragma once

#include "Client/base/CustomApplication.h"

#include <QList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;
class TObjectSpace;

namespace osys {
class ListHandle;
class Object;
class ObjectListModel;
class OclVariables;
class SystemHandle;
} // namespace osys

class QVBoxLayout;

// The codifier windows' button row: "Подробнее..." on the left, "O&K" and "О&тмена" on the right.
void AddCodifierButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& info, QPushButton*& ok,
                        QPushButton*& cancel);

// The operation run for one listed object, with the caller's data. It may raise: the run stops there.
using TCodificationOperation = std::function<void(void* data, osys::Object* object)>;

class TfrmCodificationDependentObjects : public TManagedForm {
    Q_OBJECT
public:
    TfrmCodificationDependentObjects(TObjectSpace* space, TCodificationOperation operation, void* data,
                                     QWidget* parent = nullptr);
    ~TfrmCodificationDependentObjects() override;

    // The objects shown, ordered by display value.
    void SetObjects(const QList<osys::Object*>& objects);
    QList<osys::Object*> Objects() const;

    QTreeView* tvObjects = nullptr;
    QLabel* lbCount = nullptr; // "Объектов: n"
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actOK = nullptr;
    QAction* actCancel = nullptr;
    QAction* actInfo = nullptr; // "Подробнее..." (F3)

    // The message of the operation that failed; empty when none did.
    const QString& Failure() const { return failure_; }

protected:
    void reject() override;

private:
    void RunOperation();
    void ShowInfo();
    void UpdateActions();

    TCodificationOperation operation_;
    void* data_;
    bool running_ = false;
    QString failure_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    osys::ListHandle* list_ = nullptr;
    osys::ObjectListModel* model_ = nullptr;
};

// The objects of the expression over the groups (or the root object itself when one is given) are
// shown; none: true at once, without a window. Otherwise the window runs modally; OK runs the
// operation for every object from the last to the first and answers true; cancel answers false, and so
// does a failing operation (after its message; what was done before it stays for the caller's undo).
bool ShowDependentObjects(const QList<osys::Object*>& groups, const QString& expression, osys::Object* root,
                          TCodificationOperation operation, void* data);
bool ShowDependentObjectsOfList(const QList<osys::Object*>& list, const QString& expression,
                                TCodificationOperation operation, void* data);
// The operation that deletes the catalogue object's codification object (nothing when it has none).
void DeleteCodificationObjectOf(void* data, osys::Object* object);
