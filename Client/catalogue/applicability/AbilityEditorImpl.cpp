/*
 * A modal dialog that switches the applicability of the materials and sortament instances found
 * under a root object, on or off, as one undoable change. ShowAbilityEditor builds the form, gives
 * it the object space and the root, opens the undo block and runs it; the first show loads the two
 * lists, OkClick changes their objects, and done ends the block. stop_ links these steps: once it
 * is set, the loops end and done rolls back instead of committing. running_ marks a run in
 * progress, during which attempts to close the window only ask it to stop.
 */
#include "Client/catalogue/applicability/AbilityEditorImpl.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectImageIndex.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* caption,
                      std::initializer_list<QString> items) {
    auto* group = new QGroupBox(LocalizeString(QString::fromUtf8(caption)), parent);
    group->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(group);
    int i = 0;
    for (const QString& text : items) {
        auto* button = new QRadioButton(LocalizeString(text), group);
        // Buttons are numbered in the order of the items, the same order in which ItemIndex finds
        // them: the second button of rgMatAbility is named rgMatAbility_1 and has index 1.
        button->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i++));
        layout->addWidget(button);
    }
    // With the first button checked from the start, ItemIndex does not meet a group without a
    // choice, for which it would give -1.
    TfrmAbilityEditor::SetItemIndex(group, 0);
    return group;
}

// Decides whether materials are loaded and changed in their own right. A null root gives false,
// since a dynamic_cast of null is null.
bool InMaterialScope(const osys::Object* root) {
    return dynamic_cast<const TMaterialGroup*>(root) || dynamic_cast<const TMaterial*>(root) ||
           dynamic_cast<const TGostMatGroup*>(root) || dynamic_cast<const TGOST_Mat*>(root);
}

// Null when the instance has no sortament-material pair or the pair has no material, so callers
// test the result. The instance itself must not be null.
TMaterial* MaterialOf(TSortamentEx* instance) {
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    return pair ? pair->GetMaterial() : nullptr;
}

} // namespace

TfrmAbilityEditor::TfrmAbilityEditor(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmAbilityEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Изменение применяемости материалов")));
    SetHelpContext(918);
    setMinimumSize(400, 330);
    resize(458, 328);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(18, 18);
    cxBoldLabel1 = DataLabel(new QLabel(this));
    cxBoldLabel1->setObjectName(QStringLiteral("cxBoldLabel1"));
    top->addWidget(Image);
    top->addWidget(cxBoldLabel1, 1);
    layout->addLayout(top);
    LabSortamentExCount = new QLabel(this);
    LabSortamentExCount->setObjectName(QStringLiteral("LabSortamentExCount"));
    LabMaterialCount = new QLabel(this);
    LabMaterialCount->setObjectName(QStringLiteral("LabMaterialCount"));
    layout->addWidget(LabSortamentExCount);
    layout->addWidget(LabMaterialCount);

    pnMain = new QWidget(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    auto* main = new QVBoxLayout(pnMain);
    main->setContentsMargins(0, 0, 0, 0);
    rgMatAbility =
        RadioGroup(pnMain, "rgMatAbility", "Для материалов",
                   {QStringLiteral("Включить применяемость"), QStringLiteral("Выключить применяемость")});
    main->addWidget(rgMatAbility);
    // Hidden tabs: the page follows the radio group.
    PageControl = new QStackedWidget(pnMain);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsYes = new QWidget(PageControl);
    tsYes->setObjectName(QStringLiteral("tsYes"));
    tsNo = new QWidget(PageControl);
    tsNo->setObjectName(QStringLiteral("tsNo"));
    // The item order carries meaning: OkClick passes the chosen index, 0 or 1, straight to
    // SetOptions. Reordering or inserting items changes the stored status.
    rgSortamentExAbilityYes = RadioGroup(tsYes, "rgSortamentExAbilityYes", "Для экземпляров сортаментов",
                                         {QStringLiteral("Установить статус \"Разрешен к применению\""),
                                          QStringLiteral("Установить статус \"Ограниченно разрешен\"")});
    (new QVBoxLayout(tsYes))->addWidget(rgSortamentExAbilityYes);
    rgSortamentExAbilityNo = RadioGroup(
        tsNo, "rgSortamentExAbilityNo", "Для экземпляров сортаментов",
        {QStringLiteral("Установить статус \"Запрещен к применению\""), QStringLiteral("Удалить")});
    (new QVBoxLayout(tsNo))->addWidget(rgSortamentExAbilityNo);
    for (QWidget* page : {tsYes, tsNo})
        page->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of the pages must match the items of rgMatAbility, whose index selects the page: 0
    // shows tsYes, 1 shows tsNo.
    PageControl->addWidget(tsYes);
    PageControl->addWidget(tsNo);
    PageControl->setCurrentWidget(tsYes);
    main->addWidget(PageControl);
    ProgressBar = new QProgressBar(pnMain);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 with the value 0 gives an
    // empty one.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    main->addWidget(ProgressBar);
    layout->addWidget(pnMain, 1);

    btnOK = DialogButton(this, "btnOK", "O&K");
    btnOK->setDefault(true);
    btnExit = DialogButton(this, "btnExit", "&Закрыть");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    layout->addLayout(ButtonRow({btnOK, btnExit, btnHelp}));

    // A change of choice emits toggled from both buttons, the one switched off and the one
    // switched on. The handler therefore ignores the signal's argument and reads the group again.
    for (QRadioButton* button : rgMatAbility->findChildren<QRadioButton*>())
        connect(button, &QRadioButton::toggled, this,
                [this] { PageControl->setCurrentIndex(ItemIndex(rgMatAbility) == 1 ? 1 : 0); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
}

TfrmAbilityEditor::~TfrmAbilityEditor() = default;

int TfrmAbilityEditor::ItemIndex(QGroupBox* group) {
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

void TfrmAbilityEditor::SetItemIndex(QGroupBox* group, int index) {
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    if (index >= 0 && index < buttons.size())
        buttons[index]->setChecked(true);
}

// Needs the object space to be set before, as the caption and the counters are evaluated through
// it; without one the caption is empty. The lists are not loaded here but at the first show.
void TfrmAbilityEditor::SetRoot(osys::Object* root) {
    root_ = root;
    materialScope_ = InMaterialScope(root);
    if (TdmCommonUtils* pictures = dmCommonUtils())
        Image->setPixmap(pictures->ImageListTreeView->Pixmap(GetObjectImageIndex(root)));
    QString text;
    if (root && ObjectSpace && ObjectSpace->Evaluator()) {
        try {
            const osys::ocl::Result value =
                ObjectSpace->Evaluator()->evaluate(QStringLiteral("displayValue"), root);
            text = ObjectSpace->Evaluator()->text(value.value());
        } catch (...) {
            TellLater(std::current_exception());
            // No text for a root the expression cannot read.
        }
    }
    cxBoldLabel1->setText(text);
    UpdateCounters();
}

void TfrmAbilityEditor::UpdateCounters() {
    const auto counter = [this](QLabel* label, const QString& expression, const osys::ObjectList& list) {
        osys::ocl::Evaluator* evaluator = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
        if (!evaluator)
            return;
        osys::ObjectList live;
        // The lists still hold the objects a run has deleted, so these are left out of the count:
        // after 4 of 10 instances are deleted the label shows 6.
        for (osys::Object* o : list)
            if (!o->isDeleted())
                live.add(o);
        try {
            label->setText(evaluator->text(evaluator->evaluate(expression, live).value()));
        } catch (const std::exception& e) {
            // A failure stays with its own label, which is emptied, so the other counter is still
            // evaluated and the caller goes on.
            TellLater(std::current_exception());
            label->setText(QString());
            if (ObjectSpace->Tracer())
                ObjectSpace->Tracer()->Trace(QString::fromUtf8(e.what()));
        }
    };
    counter(LabSortamentExCount,
            QStringLiteral("'Экземпляров сортаментов:'.translate +' ' + self->size.asString"), instances_);
    counter(LabMaterialCount, QStringLiteral("'Материалов:'.translate +' ' + self->size.asString"),
            materials_);
}

// Both lists are emptied before the check, so a missing root or persistence leaves nothing for
// OkClick to change. An error while loading passes to showEvent and skips the update of the
// counters.
void TfrmAbilityEditor::FillLists() {
    instances_.clear();
    materials_.clear();
    if (!root_ || !ObjectSpace || !ObjectSpace->SystemPersistence())
        return;
    TWaitCursor wait(crSQLWait);
    osys::persist::Persistence& system = *ObjectSpace->SystemPersistence();
    TFastSortamentEx(system, ObjectSpace->Connection())
        .LoadObjects(root_, instances_, QString(), nullptr, nullptr);
    // Under any other root materials_ stays empty, and OkClick goes straight to the instances.
    if (materialScope_)
        TFastMaterial(system, ObjectSpace->Connection())
            .LoadObjects(root_, materials_, QString(), nullptr, nullptr);
    UpdateCounters();
}

void TfrmAbilityEditor::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (filled_)
        return;
    // Set before loading, so a failed load is not repeated at the next show event; Qt sends one
    // again when a minimised window is restored.
    filled_ = true;
    try {
        FillLists();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
}

// The stop request; codes other than 1 do nothing. It doesn't interrupt the object being changed:
// the loops test stop_ before taking the next one. Outside a run it still counts, since done then
// cancels the block instead of committing it.
void TfrmAbilityEditor::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    stop_ = true;
    btnOK->setEnabled(false);
}

void TfrmAbilityEditor::Advance(int position) {
    ProgressBar->setValue(position);
    // Lets the window repaint and a close request arrive between two objects; without it stop_
    // could not be set by the user during a run. It also means other handlers run in the middle of
    // the loop, which running_ and the disabled controls allow for.
    QApplication::processEvents();
}

void TfrmAbilityEditor::OkClick() {
    if (running_)
        return;
    running_ = true;
    btnExit->setEnabled(false);
    btnOK->setEnabled(false);
    pnMain->setEnabled(false);
    // The choices are read before the loops and pnMain is disabled, so one run treats all its
    // objects by the same choice.
    const bool enabling = ItemIndex(rgMatAbility) == 0;
    try {
        if (!materials_.isEmpty()) {
            ProgressBar->setRange(0, materials_.count());
            int done = 0;
            // Runs from the last object to the first while done counts upwards; skipped objects
            // count as well, so an uninterrupted pass fills the bar.
            for (int i = materials_.count() - 1; i >= 0 && !stop_; --i) {
                if (auto* material = dynamic_cast<TMaterial*>(materials_.at(i));
                    material && !material->isDeleted()) {
                    material->SetAbility(enabling ? 1 : 0);
                    if (enabling)
                        material->TmpFlagOn(16);
                }
                Advance(++done);
            }
        }
        if (!stop_) {
            // The maximum keeps the range from becoming 0 to 0 when there are no instances.
            ProgressBar->setRange(0, std::max(instances_.count(), 1));
            const int yes = ItemIndex(rgSortamentExAbilityYes);
            const bool remove = ItemIndex(rgSortamentExAbilityNo) == 1;
            int done = 0;
            for (int i = instances_.count() - 1; i >= 0 && !stop_; --i) {
                auto* instance = dynamic_cast<TSortamentEx*>(instances_.at(i));
                if (instance && !instance->isDeleted()) {
                    // Fetched before the instance may be deleted below, because the way to the
                    // material leads through the instance.
                    TMaterial* material = MaterialOf(instance);
                    if (enabling) {
                        // The chosen index is the status: 0 for allowed, 1 for allowed with
                        // limits. The branch for switching off uses 2, forbidden.
                        instance->SetOptions(yes);
                        // Switching on reaches the instance's material under every root, as an
                        // allowed instance goes with an applicable material. Switching off touches
                        // the material only when materialScope_ is set, so under a sortament, for
                        // example, the material keeps its value.
                        if (material)
                            material->SetAbility(1);
                    } else {
                        if (remove)
                            instance->deleteObject();
                        else
                            instance->SetOptions(2);
                        if (materialScope_ && material)
                            material->SetAbility(0);
                    }
                }
                Advance(++done);
            }
        }
    } catch (const std::exception& e) {
        // What was changed goes back with the block.
        stop_ = true;
        ShowCommandFailure(e);
    }
    // Has to be cleared before accept, which ends in done: with running_ still true, done would
    // take the call for a stop request and leave the window open.
    running_ = false;
    UpdateCounters();
    accept();
}

void TfrmAbilityEditor::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Closing during the run is a stop request; the window closes when the loop ends.
        TrackedFormNotify(1);
        event->ignore();
        return;
    }
    TObjectSpaceForm::closeEvent(event);
}

void TfrmAbilityEditor::done(int result) {
    // Escape and reject come here without passing closeEvent, so the test for a run is needed in
    // both places.
    if (running_) {
        TrackedFormNotify(1);
        return;
    }
    if (!closed_) {
        // The block opened by ShowAbilityEditor must be ended once only; a second call of done
        // just passes the result on.
        closed_ = true;
        TUndoManager* undo = GetUndoManager();
        try {
            if (stop_) {
                if (undo)
                    undo->CancelChanges();
                if (Module)
                    Module->Rollback();
            } else {
                // The undo block is committed first and the module after it. When CommitChanges
                // throws, Module->Commit is not reached and the handler rolls the module back, so
                // it doesn't announce a change that was not saved.
                if (undo)
                    undo->CommitChanges();
                if (Module)
                    Module->Commit();
            }
        } catch (const std::exception& e) {
            // A refused save took the whole change back: the competition's module lets go too.
            if (Module)
                Module->Rollback();
            ShowCommandFailure(
                e, LocalizeString(QStringLiteral("применяемость «%1»")).arg(cxBoldLabel1->text()));
        }
    }
    TObjectSpaceForm::done(result);
}

// Gives Rejected without showing anything when the space, the root or the undo manager is missing.
// The form is deleted here on both ways out.
int ShowAbilityEditor(TObjectSpace* space, osys::Object* root) {
    if (!space || !root || !space->UndoManager())
        return QDialog::Rejected;
    auto* form = new TfrmAbilityEditor();
    // Must come before SetRoot, which evaluates the caption through the object space.
    form->SetObjectSpace(space);
    form->SetRoot(root);
    // Without a socket client or its competition Module stays null and the editor works alone;
    // that is why every use of Module elsewhere tests it first.
    if (TqorSocketClient* client = QorSocketClient())
        if (auto* competition = client->GetResourceCompetition()) {
            form->Module = std::make_unique<rc::TqorRCAbilityEditor>(competition->Manager());
            form->Module->LockObject(root);
            // A refused start does not stop the editor.
            (void)form->Module->Start();
        }
    form->btnOK->setEnabled(true);
    int result = QDialog::Rejected;
    try {
        space->UndoManager()->BeginChanges();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        // The dialog was not run, so done will not release the module; it has to be rolled back
        // here before the form goes.
        if (form->Module)
            form->Module->Rollback();
        delete form;
        return result;
    }
    result = form->exec();
    delete form;
    return result;
}

void RegisterAbilityEditor() {
    ClientServices().AbilityEditor = [](const TClientServices::TWindowArgs& args) {
        auto* owner = qobject_cast<TqorClientForm*>(args.owner);
        // The owner's object space is used when the owner is a client form, otherwise the one
        // found for the start object. A null result is handled by ShowAbilityEditor, which then
        // opens nothing.
        TObjectSpace* space = owner ? owner->GetObjectSpace() : FindObjectSpace(args.start);
        ShowAbilityEditor(space, args.start);
    };
}
