/*
 * Shows the objects that depend on given codifier objects and, once the user confirms, runs one
 * operation on them in turn. The entry functions meet in Show, which evaluates an expression over
 * the roots, answers true at once if it gives nothing, and otherwise opens the form with the
 * operation and its data pointer. In the form the objects pass from the varObjects variable
 * through an ordering list handle and a model into the tree; RunOperation takes them from that
 * list and works under the running_ lock, since it processes events between steps.
 */
#include "Client/tools/codifier/CodificationDependentObjects.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/LoadObjects.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

osys::ObjectList ToList(const QList<osys::Object*>& objects) {
    osys::ObjectList list;
    for (osys::Object* o : objects)
        if (o && !o->isDeleted())
            list.add(o);
    return list;
}

} // namespace

// Makes the button row shared by the codifier windows. The buttons come back through the reference
// parameters and belong to owner as their Qt parent; connecting them is left to the caller.
void AddCodifierButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& info, QPushButton*& ok,
                        QPushButton*& cancel) {
    auto* buttons = new QHBoxLayout;
    info = new QPushButton(LocalizeString(QStringLiteral("Подробнее...")), owner);
    info->setObjectName(QStringLiteral("btnInfo"));
    ok = new QPushButton(LocalizeString(QStringLiteral("O&K")), owner);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), owner);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(info);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// The operation may be empty: the list can then be viewed, but OK stays disabled. The data pointer
// is passed to the operation untouched and is not owned, so it must stay valid as long as the form
// can run.
TfrmCodificationDependentObjects::TfrmCodificationDependentObjects(TObjectSpace* space,
                                                                   TCodificationOperation operation,
                                                                   void* data, QWidget* parent)
    : TManagedForm(parent), operation_(std::move(operation)), data_(data) {
    setObjectName(QStringLiteral("frmCodificationDependentObjects"));
    setWindowTitle(LocalizeString(QStringLiteral("Зависимые объекты")));
    SetHelpContext(902);
    auto* layout = new QVBoxLayout(this);
    tvObjects = new QTreeView(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->setRootIsDecorated(false);
    tvObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tvObjects, 1);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    layout->addWidget(lbCount);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setVisible(false);
    layout->addWidget(pbProgress);
    QPushButton* btnInfo = nullptr;
    AddCodifierButtons(layout, this, btnInfo, btnOK, btnCancel);

    actOK = new QAction(LocalizeString(QStringLiteral("O&K")), this);
    actCancel = new QAction(LocalizeString(QStringLiteral("О&тмена")), this);
    actInfo = new QAction(LocalizeString(QStringLiteral("Подробнее...")), this);
    actInfo->setShortcut(Qt::Key_F3);
    addAction(actInfo);
    ConnectGuarded(actOK, &QAction::triggered, this, [this] { RunOperation(); });
    ConnectGuarded(actCancel, &QAction::triggered, this, [this] { reject(); });
    ConnectGuarded(actInfo, &QAction::triggered, this, [this] { ShowInfo(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, actOK, &QAction::trigger);
    ConnectGuarded(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    ConnectGuarded(btnInfo, &QPushButton::clicked, actInfo, &QAction::trigger);
    // btnInfo is a local of this constructor, so UpdateActions cannot reach it as it does the
    // other two buttons. This connection is what keeps it in step with its action.
    connect(actInfo, &QAction::changed, btnInfo,
            [this, btnInfo] { btnInfo->setEnabled(actInfo->isEnabled()); });

    // Each link is built on the one before: system handle, variables, list, model, view. Without
    // an evaluator none is made, and the methods below test the pointers before use.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        variables_->setList(QStringLiteral("varObjects"), osys::ObjectList(),
                            space->GetSystem()->model().findClass(QStringLiteral("BusinessClassesRoot")));
        list_ = new osys::ListHandle(system_.get(), QStringLiteral("varObjects->orderby(displayValue)"),
                                     variables_, this);
        model_ = new osys::ObjectListModel(this);
        model_->addColumn(QStringLiteral("displayValue"), LocalizeString(QStringLiteral("Объект")));
        model_->addColumn(QStringLiteral("codificationObject.fullCode"),
                          LocalizeString(QStringLiteral("Код")));
        model_->setListHandle(list_);
        tvObjects->setModel(model_);
        KeepColumnsFitToTexts(tvObjects);
        // Has to follow setModel, which gives the view a new selection model; a connection made
        // earlier would listen to the old one.
        connect(tvObjects->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateActions(); });
    }
    resize(520, 380);
    UpdateActions();
}

// Takes the chain apart from the view back to its source. Left to Qt, the child objects would be
// destroyed by the base class, after the member system_ they are built on had already gone.
TfrmCodificationDependentObjects::~TfrmCodificationDependentObjects() {
    tvObjects->setModel(nullptr);
    delete model_;
    delete list_;
    delete variables_;
    system_.reset();
}

void TfrmCodificationDependentObjects::SetObjects(const QList<osys::Object*>& objects) {
    if (variables_)
        variables_->setList(QStringLiteral("varObjects"), ToList(objects),
                            system_->space().model().findClass(QStringLiteral("BusinessClassesRoot")));
    // The rows are there when the window shows, not at the next display pass.
    osys::displayAll();
    // Relies on the display pass above having made the rows. With the first one current, the
    // information command has an object as soon as the window opens.
    if (model_ && model_->rowCount() > 0)
        tvObjects->setCurrentIndex(model_->index(0, 0));
    // Counts what the list holds and not the argument, from which ToList drops null and deleted
    // objects.
    lbCount->setText(LocalizeString(QStringLiteral("Объектов:")) + QLatin1Char(' ') +
                     QString::number(Objects().size()));
    UpdateActions();
}

QList<osys::Object*> TfrmCodificationDependentObjects::Objects() const {
    QList<osys::Object*> objects;
    if (list_)
        for (osys::Object* o : list_->list())
            objects << o;
    return objects;
}

// While an operation runs, running_ disables the commands; they come back when RunOperation clears
// the flag and calls this again.
void TfrmCodificationDependentObjects::UpdateActions() {
    actOK->setEnabled(bool(operation_) && !running_);
    btnOK->setEnabled(actOK->isEnabled());
    actCancel->setEnabled(!running_);
    btnCancel->setEnabled(!running_);
    osys::Object* focused = model_ ? model_->objectAt(tvObjects->currentIndex().row()) : nullptr;
    actInfo->setEnabled(!running_ && focused);
}

void TfrmCodificationDependentObjects::reject() {
    // The run processes events: closing in the middle would leave half the objects done unseen.
    if (running_)
        return;
    TManagedForm::reject();
}

void TfrmCodificationDependentObjects::ShowInfo() {
    if (osys::Object* focused = model_ ? model_->objectAt(tvObjects->currentIndex().row()) : nullptr)
        ShowObjectInfo(focused);
}

void TfrmCodificationDependentObjects::RunOperation() {
    // The second test matters because the events processed in the loop could start the command
    // again in the middle of a run.
    if (!operation_ || running_)
        return;
    // The objects are taken first: the operation changes what the list's expression gives.
    const QList<osys::Object*> objects = Objects();
    // A second holder of the same objects. The loop looks a pointer up here by identity before it
    // reads the object's deleted flag through it, so the order of those two tests has to stay.
    osys::ObjectList keep = ToList(objects);
    running_ = true;
    failure_.clear();
    UpdateActions();
    pbProgress->setRange(0, int(objects.size()));
    pbProgress->setValue(0);
    pbProgress->setVisible(true);
    int done = 0;
    // The exception is kept and not shown on the spot, so that the message appears after the
    // progress bar is hidden and the lock released.
    std::exception_ptr failed;
    // Goes from the last object to the first with a signed index: three objects give 2, 1, 0 while
    // the bar goes 1, 2, 3, passed objects included. An empty list skips the loop and is accepted.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        osys::Object* object = objects[i];
        // An object deleted meanwhile (by the events processed below, or by an earlier step) is passed.
        if (keep.indexOf(object) >= 0 && !object->isDeleted()) {
            try {
                operation_(data_, object);
            } catch (const std::exception& e) {
                // In the program's words: a read the database turned down is no driver's sentence.
                failure_ = FailureText(e);
                failed = std::current_exception();
                break;
            }
        }
        pbProgress->setValue(++done);
        // Lets the bar repaint during the run. It also lets in user input, which is why closing
        // and restarting are barred by running_ and deleted objects are tested for in each step.
        QApplication::processEvents();
    }
    pbProgress->setVisible(false);
    running_ = false;
    UpdateActions();
    if (failed) {
        // Rethrown so that ShowCommandFailure receives the original exception. The window then
        // closes as rejected, which makes Show answer false; the loop stopped at the failure, and
        // nothing here undoes the objects handled before it.
        try {
            std::rethrow_exception(failed);
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
        }
        TManagedForm::reject();
        return;
    }
    accept();
}

// ---- Entries ---------------------------------------------------------------------------------------------

namespace {

// Evaluates the expression once over the whole list of roots, not root by root, and keeps the
// first occurrence of each result: X, Y, Y, Z becomes X, Y, Z.
QList<osys::Object*> DependentObjects(TObjectSpace* space, const QList<osys::Object*>& list,
                                      const QString& expression) {
    QList<osys::Object*> objects;
    if (!space || !space->Evaluator() || list.isEmpty())
        return objects;
    const osys::ObjectList roots = ToList(list);
    // The expression is the caller's code, never user text.
    for (osys::Object* o : space->Evaluator()->evaluate(expression, roots).objects())
        if (o && !o->isDeleted() && !objects.contains(o))
            objects << o;
    return objects;
}

bool Show(const QList<osys::Object*>& list, const QString& expression, TCodificationOperation operation,
          void* data) {
    TObjectSpace* space = nullptr;
    // The first object that yields a space decides for the whole list, so the objects are expected
    // to share one space.
    for (osys::Object* o : list)
        if (o && (space = FindObjectSpace(o)))
            break;
    QList<osys::Object*> objects;
    try {
        objects = DependentObjects(space, list, expression);
        // Nothing dependent counts as consent: the caller gets true without a window, and the
        // operation is not called.
        if (objects.isEmpty())
            return true;
        // The display values the list is ordered by are fetched behind the progress window.
        LoadObjects(nullptr, ToList(objects), QStringLiteral("displayValue"), QString(), true,
                    LocalizeString(QStringLiteral("Зависимые объекты")));
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return false;
    }
    // exec blocks until the window closes, so the caller's data only has to live as long as this
    // call.
    TfrmCodificationDependentObjects form(space, std::move(operation), data);
    form.SetObjects(objects);
    return form.exec() == QDialog::Accepted;
}

} // namespace

bool ShowDependentObjects(const QList<osys::Object*>& groups, const QString& expression, osys::Object* root,
                          TCodificationOperation operation, void* data) {
    // A root takes precedence: groups and expression are then ignored, and the expression self
    // makes the root the one object listed. The operation is moved in just one of the two
    // branches.
    if (root)
        return Show({root}, QStringLiteral("self"), std::move(operation), data);
    return Show(groups, expression, std::move(operation), data);
}

bool ShowDependentObjectsOfList(const QList<osys::Object*>& list, const QString& expression,
                                TCodificationOperation operation, void* data) {
    return Show(list, expression, std::move(operation), data);
}

// Has the shape of an operation, called with the data pointer and an object; the data is not used.
// It deletes the object's codification object and not the object itself. An object of another
// kind, or one without a codification object, is passed over silently.
void DeleteCodificationObjectOf(void*, osys::Object* object) {
    auto* native = dynamic_cast<TNameAbleObject*>(object);
    if (!native)
        return;
    if (TCodificationObject* coded = native->GetCodificationObject())
        coded->deleteObject();
}
