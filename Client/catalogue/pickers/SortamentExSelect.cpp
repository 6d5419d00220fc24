#include "Client/catalogue/pickers/SortamentExSelect.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Groups, their sub-groups and sortaments; a sortament's pairs whose material is usable; a pair's
// instances the categories permit.
void BindSortamentTree(TcxBoldTreeView* tree, osys::SystemHandle* system) {
    osys::ObjectTreeModel* model = tree->GetBoldProperties();
    model->setNodeDescriptions(
        {TreeLevel("SortamentGroup", "name",
                   {TreePart("parts->filterOnType(SortamentGroup)->select(abilited)->orderby(name)",
                             "SortamentGroup"),
                    TreePart("parts->filterOnType(Sortament)->select(abilited)->orderby(displayValue)",
                             "Sortament")}),
         TreeLevel("Sortament", "displayValue",
                   {TreePart("sortamentMaterial->select(material.abilited and material.categoriesPermited)"
                             "->orderBy(material.displayValue)",
                             "SortamentMaterial")}),
         TreeLevel(
             "SortamentMaterial", "material.displayValue",
             {TreePart("sortamentEx->select(material.categoriesPermited)->orderby(name)", "SortamentEx")}),
         TreeLevel("SortamentEx", "displayValue")});
    model->setRootParts(
        {TreePart("SortamentGroup.allInstances->select(partOf=nil)->orderby(name)", "SortamentGroup")});
    tree->SetBoldHandle(system);
}

// The node of the object among the children of the node (loaded when needed); none when absent.
TBoldTreeNode ChildNode(TcxBoldTreeView* tree, const TBoldTreeNode& parent, osys::Object* object) {
    if (!parent || !object)
        return {};
    QAbstractItemModel* model = tree->model();
    const QModelIndex index = parent.Index();
    if (model->canFetchMore(index))
        model->fetchMore(index);
    tree->expand(index);
    for (int row = 0; row < model->rowCount(index); ++row) {
        const TBoldTreeNode child = tree->NodeOf(model->index(row, 0, index));
        if (child.Object() == object)
            return child;
    }
    return {};
}

void ShowFound(TcxBoldTreeView* tree, const TBoldTreeNode& node) {
    tree->setCurrentIndex(node.Index());
    tree->SetSelected(node);
    tree->scrollTo(node.Index());
}

bool Permitted(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable && !object->isDeleted() && selectable->GetCategoriesPermited();
}

} // namespace

TfrmSortamentExSelect::TfrmSortamentExSelect(TObjectSpace* space, osys::Object* preselected,
                                             TSortamentExChosenProc onChosen, void* data, QWidget* parent)
    : TObjectSpaceForm(parent), preselected_(preselected), onChosen_(std::move(onChosen)), data_(data) {
    setObjectName(QStringLiteral("frmSortamentExSelect"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор экземпляра сортамента")));
    SetHelpContext(943);
    SetObjectSpace(space);
    resize(466, 312);
    setMinimumSize(400, 280);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", QKeySequence(), this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch = AddPickerBars(this, layout, {ActionInform, ActionFullCollapse});
    // The search box finds its bar by name.
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    btv = AddPickerTree(this, layout, {ActionSelect, ActionInform, separator, ActionFullCollapse});
    btv->SetMultiSelect(true);
    btv->SetNodeExpansion(osys::NodeExpansion::neDemand);
    // A pair shows its material's picture.
    btv->SetOnGetImageIndex(TreeNodeImageHandler(false, [](const TBoldTreeNode& node) -> osys::Object* {
        auto* pair = dynamic_cast<TSortamentMaterial*>(node.Object());
        return pair ? pair->GetMaterial() : nullptr;
    }));
    auto* buttons = new QHBoxLayout;
    cbContinuedSelect = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinuedSelect->setObjectName(QStringLiteral("cbContinuedSelect"));
    buttons->addWidget(cbContinuedSelect);
    buttons->addStretch();
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnSelect->setDefault(true);
    btnCancel = DialogButton(this, "btnCancel", "&Закрыть");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    for (QPushButton* b : {btnSelect, btnCancel, btnHelp})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        BindSortamentTree(btv, system_.get());
    }

    sbSearch =
        AddContainsSearchBar(this, QStringLiteral("tbSearch"), 100, [this](int button) { Search(button); });

    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] { Inform(); });
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    connect(btv->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        selectionOrder_.Update(btv);
        UpdateActions();
    });
    UpdateActions();
}

TfrmSortamentExSelect::~TfrmSortamentExSelect() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

void TfrmSortamentExSelect::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The sortaments' documents and the documents' own records, each in one go rather than per node.
    osys::persist::Persistence* persistence = ObjectSpace ? ObjectSpace->SystemPersistence() : nullptr;
    if (persistence && ObjectSpace->Evaluator()) {
        const osys::Model& model = ObjectSpace->Evaluator()->space().model();
        for (const auto& [cls, link] :
             {std::pair{"Sortament", "gost_SORT"}, std::pair{"GOST_SORT", "gost"}}) {
            const osys::ClassInfo* info = model.findClass(QString::fromLatin1(cls));
            if (!info)
                continue;
            const osys::ObjectList& extent = persistence->loadExtent(info);
            const int member = info->memberIndex(QString::fromLatin1(link));
            if (member >= 0 && !extent.isEmpty())
                persistence->fetchLink(extent.items(), member);
        }
    }
    if (preselected_ && Permitted(preselected_)) {
        btv->DisplayAll();
        LocateSortamentEx(preselected_);
    }
    UpdateActions();
}

bool TfrmSortamentExSelect::LocateSortamentMaterial(osys::Object* object) {
    auto* pair = dynamic_cast<TSortamentMaterial*>(object);
    if (!pair || !pair->GetSortament())
        return false;
    const TBoldTreeNode sortament =
        TAbsTreeElementTreeViewManager::LocateNode(btv, pair->GetSortament(), false);
    if (!sortament || sortament.Object() != pair->GetSortament())
        return false;
    const TBoldTreeNode node = ChildNode(btv, sortament, pair);
    if (!node)
        return false;
    ShowFound(btv, node);
    return true;
}

bool TfrmSortamentExSelect::LocateSortamentEx(osys::Object* object) {
    auto* instance = dynamic_cast<TSortamentEx*>(object);
    if (!instance || !LocateSortamentMaterial(instance->GetSortamentMaterial()))
        return false;
    const TBoldTreeNode node = ChildNode(btv, btv->GetSelected(), instance);
    if (!node)
        return false;
    ShowFound(btv, node);
    return true;
}

std::vector<osys::Object*> TfrmSortamentExSelect::SelectedObjects() const {
    return selectionOrder_.Objects();
}

void TfrmSortamentExSelect::UpdateActions() {
    bool selectable = false;
    for (osys::Object* o : SelectedObjects()) {
        if (auto* pair = dynamic_cast<TSortamentMaterial*>(o))
            selectable = selectable || pair->GetSortamentEx().begin() != pair->GetSortamentEx().end();
        else if (dynamic_cast<TSortamentEx*>(o))
            selectable = selectable || Permitted(o);
    }
    ActionSelect->setEnabled(selectable);
    btnSelect->setEnabled(selectable);
    ActionInform->setEnabled(Permitted(btv->GetCurrentObject()));
    sbSearch->Controller()->UpdateActions();
}

void TfrmSortamentExSelect::Choose(osys::Object* instance) {
    result_ = instance;
    if (onChosen_)
        onChosen_(data_, instance);
}

void TfrmSortamentExSelect::Select() {
    if (!ActionSelect->isEnabled())
        return;
    QPointer<TfrmSortamentExSelect> self(this);
    for (osys::Object* o : SelectedObjects()) {
        if (auto* pair = dynamic_cast<TSortamentMaterial*>(o)) {
            // The list is taken before the callback runs: a caller may change the pair.
            std::vector<osys::Object*> instances;
            for (TSortamentEx* instance : pair->GetSortamentEx())
                instances.push_back(instance);
            for (osys::Object* instance : instances)
                Choose(instance);
        } else if (dynamic_cast<TSortamentEx*>(o)) {
            Choose(o);
        }
        if (!self)
            return;
    }
    if (!cbContinuedSelect->isChecked())
        accept();
}

void TfrmSortamentExSelect::Inform() {
    osys::Object* object = btv->GetCurrentObject();
    if (!ActionInform->isEnabled() || !object)
        return;
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        object = pair->GetMaterial();
    if (auto* having = dynamic_cast<TPropHavingObject*>(object))
        having->RunInform();
}

void TfrmSortamentExSelect::Search(int mode) {
    TTreeExplorer* explorer = ObjectSpace ? ObjectSpace->TreeExplorer() : nullptr;
    if (!explorer)
        return;
    TkxSearchBoxExplorerAdapter box(*sbSearch);
    TBoldTreeViewExplorerAdapter view(*btv);
    QPointer<TfrmSortamentExSelect> self(this);
    explorer->FindWithCallback(
        30, 0,
        [self](TTreeExplorer& e) {
            if (self)
                self->Found(e);
        },
        &view, mode, &box);
}

void TfrmSortamentExSelect::Found(TTreeExplorer& explorer) {
    osys::Object* hit = explorer.GetFoundObject(explorer.Current());
    if (dynamic_cast<TSortamentMaterial*>(hit))
        LocateSortamentMaterial(hit);
    else if (dynamic_cast<TAbsTreeElement*>(hit))
        explorer.LocateFound();
    UpdateActions();
}

osys::Object* ShowSortamentExSelect(TObjectSpace* space, osys::Object* preselected,
                                    TSortamentExChosenProc onChosen, void* data) {
    if (!space)
        return nullptr;
    TfrmSortamentExSelect form(space, preselected, std::move(onChosen), data);
    form.btv->setFocus();
    return form.exec() == QDialog::Accepted ? form.Result() : nullptr;
}

void RegisterSortamentExPickers() {
    ClientServices().ShowSortamentExSelect = &ShowSortamentExSelect;
}
