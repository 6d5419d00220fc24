/*
 * Keeps a material's applicability flag and the statuses of its instances in agreement, in both
 * directions. The two confirm functions serve a change of the flag: they ask first and rewrite the
 * instance statuses only after a Yes, leaving the flag itself to the caller. The manager part goes
 * the other way: queued vodudorud are filtered down to those still applicable without a usable
 * instance, and the user is asked to switch their flag off, by one question or in a grid. Counting
 * runs through OCL in the object's space, while the questions walk the object links directly.
 */
#include "Client/reference/materials/MaterialAbility.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Shown above the manager's grid and takes no marks, unlike the three question texts after it,
// whose marks FillMarks receives as a list in reading order.
const char* const kManagerText =
    "Все экземпляры сортаментов следующих материалов удалены либо имеют статус \"Запрещен к "
    "применению\".\nУкажите состояние \"Применяемость\" для этих материалов.";
// Marks in order: the material's name, the text of the forbidden status.
const char* const kOneMaterial = "Все экземпляры сортаментов материала %s удалены\nлибо имеют статус "
                                 "\"%s\".\n\nОтключить у материала признак \"Применяемость\"?";
// Marks in order: name, number of instances, the present status, the new status. The count is
// passed as text although its mark is %d.
const char* const kReallow =
    "Все экземпляры сортаментов материала %s (%d шт)\nимеют статус \"%s\".\n\nПоменять их статус на \"%s\"?";
// Marks in order: name, the two usable statuses, how many instances have them, the status they
// will get. A change of word order here must be matched in ConfirmForbidInstances.
const char* const kForbid =
    "Материал \"%s\" имеет экземпляры сортаментов со статусом\n\"%s\" или \"%s\" (%d "
    "шт)\n\nВ результате отключения у материала признака \"Применяемость\"\nих статус "
    "поменяется на \"%s\".\n\nПродолжить?";

// The instances of the material's sortament-material pairs (none for none).
std::vector<TSortamentEx*> InstancesOf(TMaterial* material) {
    // Goes material, pair, instance, and drops null or deleted links at each level, so callers can
    // use every returned pointer without testing it again.
    std::vector<TSortamentEx*> out;
    if (!material || material->isDeleted())
        return out;
    for (TSortamentMaterial* pair : material->GetSortamentMaterial())
        if (pair && !pair->isDeleted())
            for (TSortamentEx* instance : pair->GetSortamentEx())
                if (instance && !instance->isDeleted())
                    out.push_back(instance);
    return out;
}

// Builds an OCL text for the kind of object and lets the space's evaluator count. For a pair and
// "options<2" the text becomes "sortamentEx->select(options<2)->size".
int CountInstances(osys::Object* object, const QString& path, const char* condition) {
    // No object counts as zero instances, and this answer comes before the path is looked at.
    if (!object || object->isDeleted())
        return 0;
    // The path becomes part of the expression text, so it is compared with the fixed list before
    // anything is built from it.
    if (!path.isEmpty() && !InstanceCountPaths().contains(path))
        throw std::invalid_argument("the instance path is not one of the program's own");
    QString expression;
    // A pair holds its instances itself, so a path given along with a pair is checked but has no
    // effect on the expression.
    if (dynamic_cast<TSortamentMaterial*>(object))
        expression = QStringLiteral("sortamentEx->select(%1)->size");
    else if (!path.isEmpty())
        // The path is one of the program's fixed texts (checked above); the condition fills %2 below.
        expression = QStringLiteral("%1.sortamentMaterial.sortamentEx->select(%2)->size").arg(path);
    else
        expression = QStringLiteral("sortamentMaterial.sortamentEx->select(%1)->size");
    // QString::arg fills the lowest mark left. With the path "material", %1 is already replaced
    // and the condition lands in %2, giving
    // "material.sortamentMaterial.sortamentEx->select(options=2)->size"; in the other two texts it
    // fills %1.
    expression = expression.arg(QLatin1String(condition));
    // Without a space or evaluator nothing can be counted. The answer is -1 and not 0, so callers
    // must keep "unknown" apart from "none".
    TObjectSpace* space = FindObjectSpace(object);
    if (!space || !space->Evaluator())
        return -1;
    try {
        return space->Evaluator()->evaluate(expression, object).value().asInteger();
    } catch (const std::exception& e) {
        // An evaluation error does not leave this function: it is passed to TellLater, logged, and
        // turned into -1.
        TellLater(std::current_exception());
        qWarning("instance count: %s", e.what());
        return -1;
    }
}

// Applicable, and every instance forbidden (or none at all).
bool AllInstancesForbidden(TMaterial* material) {
    // A null pointer is accepted, which lets callers pass the result of a failed cast straight in.
    if (!material || material->isDeleted() || material->GetAbility() != 1)
        return false;
    // One instance with another status decides the answer. An empty list runs through the loop and
    // gives true, so a material without instances is proposed as well.
    for (TSortamentEx* instance : InstancesOf(material))
        if (instance->GetOptions() != ssForbidden)
            return false;
    return true;
}

} // namespace

const QStringList& InstanceCountPaths() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList paths{QStringLiteral("material")};
    return paths;
}

int CountInstancesNotForbidden(osys::Object* object, const QString& path) {
    // Below 2 means ssAllowed or ssRestricted; the literal has to follow the enum if its values
    // change.
    return CountInstances(object, path, "options<2");
}

int CountInstancesForbidden(osys::Object* object, const QString& path) {
    // Here 2 is ssForbidden, written as a number because the condition is OCL text.
    return CountInstances(object, path, "options=2");
}

bool ConfirmReallowInstances(TMaterial* material) {
    // The list is read once, so the instances counted in the question are the same ones changed
    // after a Yes.
    const std::vector<TSortamentEx*> instances = InstancesOf(material);
    if (instances.empty())
        return true;
    // A single instance that is not forbidden already makes the material usable, so there is
    // nothing to ask.
    for (TSortamentEx* instance : instances)
        if (instance->GetOptions() != ssForbidden)
            return true;
    if (!ConfirmWarningDlg(FillMarks(LocalizeString(QString::fromUtf8(kReallow)),
                                     {material->GetName(), QString::number(instances.size()),
                                      SortamentExStatusText(ssForbidden), SortamentExStatusText(ssAllowed)})))
        return false;
    // Reached only after a Yes, when every instance is known to be forbidden, so no other status
    // is overwritten.
    for (TSortamentEx* instance : instances)
        instance->SetOptions(ssAllowed);
    return true;
}

bool ConfirmForbidInstances(TMaterial* material) {
    const std::vector<TSortamentEx*> instances = InstancesOf(material);
    // Counts only what the change would affect. With statuses 0, 1 and 2 the question names 2
    // instances, and a Yes leaves all three at 2.
    int usable = 0;
    for (TSortamentEx* instance : instances)
        if (instance->GetOptions() == ssAllowed || instance->GetOptions() == ssRestricted)
            ++usable;
    if (usable == 0)
        return true;
    // A No returns before any status is written, so the material and its instances stay as they
    // were.
    if (!ConfirmWarningDlg(FillMarks(LocalizeString(QString::fromUtf8(kForbid)),
                                     {material->GetName(), SortamentExStatusText(ssAllowed),
                                      SortamentExStatusText(ssRestricted), QString::number(usable),
                                      SortamentExStatusText(ssForbidden)})))
        return false;
    for (TSortamentEx* instance : instances)
        instance->SetOptions(ssForbidden);
    return true;
}

// ---- The manager ----

TfrmMaterialAbilityManager::TfrmMaterialAbilityManager(TObjectSpace* space, const osys::ObjectList& vodudorud,
                                                       QWidget* parent)
    : TObjectSpaceForm(parent), vodudorud_(vodudorud) {
    setObjectName(QStringLiteral("frmMaterialAbilityManager"));
    setWindowTitle(QStringLiteral("Qorvald"));
    SetObjectSpace(space);
    resize(520, 380);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionAddToFavorites = NamedWindowAction("ActionAddToFavorites", "Включить в избранное",
                                             QKeySequence(Qt::SHIFT | Qt::Key_Insert), this);
    ActionEnableAll = NamedWindowAction("ActionEnableAll", "Включить все", QKeySequence(), this);
    ActionDisableAll = NamedWindowAction("ActionDisableAll", "Отключить все", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    lbText = new QLabel(LocalizeString(QString::fromUtf8(kManagerText)), this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setWordWrap(true);
    layout->addWidget(lbText);
    tvAbility = new TcxBoldGridTableView(this);
    tvAbility->setObjectName(QStringLiteral("tvAbility"));
    tvAbility->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvAbility->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the check box changes a value.
    tvAbility->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With ActionsContextMenu the view builds its context menu from its own action list, so adding
    // the actions here is what fills the menu.
    tvAbility->addActions({ActionInform, ActionAddToFavorites});
    tvAbility->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(tvAbility, 1);
    auto* buttons = new QHBoxLayout;
    btnEnableAll = new QPushButton(ActionEnableAll->text(), this);
    btnEnableAll->setObjectName(QStringLiteral("btnEnableAll"));
    btnDisableAll = new QPushButton(ActionDisableAll->text(), this);
    btnDisableAll->setObjectName(QStringLiteral("btnDisableAll"));
    btnClose = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnEnableAll);
    buttons->addWidget(btnDisableAll);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Without an evaluator the window still opens, but its grid has neither columns nor rows.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        // Publishes the proposed vodudorud under the name that the list expression below uses; the
        // two spellings must agree.
        variables_->setList(QStringLiteral("vodudorud"), vodudorud_,
                            space->GetSystem()->model().findClass(QString::fromUtf8(TMaterial::ClassName)));
        list_ = new osys::ListHandle(system_.get(), QStringLiteral("vodudorud->orderby(displayValue)"),
                                     variables_, this);
        // The columns are added in the order of the enum colPicture, colMaterial, colAbility. The
        // stretch setting below addresses colMaterial by number, so a column inserted before it
        // would shift the effect.
        tvAbility->SetColumnObjectPicture(tvAbility->AddColumn(QString()));
        tvAbility->AddColumn(QStringLiteral("displayValue"), LocalizeString(QStringLiteral("Материал")));
        tvAbility->SetColumnCheckBox(
            tvAbility->AddColumn(QStringLiteral("ability"), LocalizeString(QStringLiteral("Применяемость"))));
        tvAbility->horizontalHeader()->setSectionResizeMode(colMaterial, QHeaderView::Stretch);
        // The last column would otherwise take the spare width too, which is meant for the
        // material's name.
        tvAbility->horizontalHeader()->setStretchLastSection(false);
        tvAbility->SetBoldHandle(list_);
        KeepColumnsFitToTexts(tvAbility);
    }

    // The buttons only trigger the actions, so a button and its action share one handler.
    ConnectGuarded(btnEnableAll, &QPushButton::clicked, ActionEnableAll, &QAction::trigger);
    ConnectGuarded(btnDisableAll, &QPushButton::clicked, ActionDisableAll, &QAction::trigger);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(ActionEnableAll, &QAction::triggered, this, [this] { SetAll(1); });
    ConnectGuarded(ActionDisableAll, &QAction::triggered, this, [this] { SetAll(0); });
    // The focused material is read when the command runs, not when it was enabled, so one deleted
    // in between is ignored.
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* m = FocusedMaterial())
            ShowObjectInfo(m);
    });
    ConnectGuarded(ActionAddToFavorites, &QAction::triggered, this, [this] {
        osys::Object* m = FocusedMaterial();
        // The favourites service is optional and is tested before the call.
        const TClientServices& services = ClientServices();
        if (m && services.AddToFavorites)
            services.AddToFavorites(GetObjectLocationText(m), 2, this);
    });
    connect(tvAbility, &GridTableView::focusedRecordChanged, this, [this](int) { UpdateActions(); });
    UpdateActions();
}

TfrmMaterialAbilityManager::~TfrmMaterialAbilityManager() {
    // system_ is destroyed right after this body, while the grid, a child of the window, lives
    // until the base destructor. Detaching it here keeps it from using handles that are going
    // away.
    tvAbility->SetBoldHandle(nullptr);
}

osys::Object* TfrmMaterialAbilityManager::FocusedMaterial() const {
    // A deleted object counts as no focus, which also greys the two commands that depend on it.
    osys::Object* o = tvAbility->GetFocusedObject();
    return o && !o->isDeleted() ? o : nullptr;
}

void TfrmMaterialAbilityManager::UpdateActions() {
    const bool focused = FocusedMaterial() != nullptr;
    ActionInform->setEnabled(focused);
    ActionAddToFavorites->setEnabled(focused);
}

void TfrmMaterialAbilityManager::SetAll(qint32 ability) {
    // Writes only where the value differs: with flags 1, 0, 1 and a request for 0, the first and
    // third are set and the second is not touched.
    for (osys::Object* o : vodudorud_.items())
        if (auto* m = dynamic_cast<TMaterial*>(o); m && !m->isDeleted() && m->GetAbility() != ability)
            m->SetAbility(ability);
    tvAbility->RefreshData();
}

void TfrmMaterialAbilityManager::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    btnEnableAll->setToolTip(btnEnableAll->text());
    btnDisableAll->setToolTip(btnDisableAll->text());
    // Focuses the first row only when no row has the focus, so a window shown again keeps the
    // user's row.
    if (tvAbility->GetRecordCount() > 0 && tvAbility->GetFocusedRecordIndex() < 0)
        tvAbility->FocusRecord(0);
    UpdateActions();
}

void ShowMaterialAbilityManager(const osys::ObjectList& vodudorud) {
    if (vodudorud.isEmpty())
        return;
    osys::ObjectList chosen;
    for (osys::Object* o : vodudorud.items()) {
        auto* m = dynamic_cast<TMaterial*>(o);
        // Comes before the wizard mark is read: a material that would not be proposed anyway keeps
        // its mark, and objects of other classes drop out as null.
        if (!AllInstancesForbidden(m))
            continue;
        // Changed through a wizard (or a delete check), which asked already: not proposed this time.
        if (m->GetTmpOptions() & tmpChangedInWizard) {
            // Clears this one bit and keeps the other temporary options. The mark holds for one
            // pass, so the material can be proposed the next time.
            m->SetTmpOptions(m->GetTmpOptions() & ~tmpChangedInWizard);
            continue;
        }
        // The number of entries decides between a question and the manager, so a material listed
        // twice must count once.
        if (!chosen.contains(m))
            chosen.add(m);
    }
    if (chosen.isEmpty())
        return;
    if (chosen.count() == 1) {
        // The cast holds because only pointers that passed the TMaterial test were added to the
        // list.
        auto* m = static_cast<TMaterial*>(chosen.at(0));
        if (ConfirmWarningDlg(FillMarks(LocalizeString(QString::fromUtf8(kOneMaterial)),
                                        {m->GetName(), SortamentExStatusText(ssForbidden)})))
            m->SetAbility(0);
        return;
    }
    // The first material supplies the space in which the whole list is evaluated, so the vodudorud
    // have to share one space.
    TfrmMaterialAbilityManager form(FindObjectSpace(chosen.at(0)), chosen);
    form.exec();
}

void ShowPendingAbilityManager(TAbilityPMUpdateHook& hook) {
    // An inactive hook returns before the guard below exists, so the queue is left as it is.
    if (!hook.GetActive())
        return;
    const TMaterialList pending = ValidatedVodudorud();
    osys::ObjectList list;
    for (TMaterial* m : pending)
        list.add(m);
    // The queue is emptied afterwards whatever happens: what the manager changes is not queued again.
    struct Clear {
        // As a destructor this runs on a normal return and also when an exception leaves the
        // manager.
        ~Clear() { ClearValidateMaterialList(); }
    } clear;
    ShowMaterialAbilityManager(list);
}
