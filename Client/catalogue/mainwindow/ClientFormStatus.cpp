// The catalogue window's status: the current-object path, the description boxes, the substitutes of
// the current material, the captions and the commands; the fonts, the applicability trigger and the
// work the trees need before their children load.
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientForm.h"

#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Captions of the edit, delete and information commands by the class of the current element; the
// first row the element is an instance of decides.
struct TCaptionRow {
    // Rows naming fewer than three classes leave the remaining entries null by aggregate
    // initialization, and ApplyCommandCaptions skips those nulls. A fourth class name in a row
    // needs a larger array.
    const char* classes[3];
    const char* update;
    const char* remove;
    const char* inform;
};
// Row order matters only where an element is an instance of classes in two rows. The texts are
// UTF-8 and must be read with QString::fromUtf8, as ApplyCommandCaptions does.
const TCaptionRow kCaptions[] = {
    {{"MaterialGroup"},
     "Изменить группу материалов...",
     "Удалить группу материалов",
     "Подробнее о группе материалов..."},
    {{"Material"}, "Изменить материал...", "Удалить материал", "Подробнее о материале..."},
    {{"SortamentGroup"},
     "Изменить группу сортаментов...",
     "Удалить группу сортаментов",
     "Подробнее о группе сортаментов..."},
    {{"Sortament"}, "Изменить сортамент...", "Удалить сортамент", "Подробнее о сортаменте..."},
    {{"SortamentEx"},
     "Изменить экземпляр сортамента...",
     "Удалить экземпляр сортамента",
     "Подробнее об экземпляре сортамента..."},
    {{"ProcessingGroup"},
     "Изменить группу обработок...",
     "Удалить группу обработок",
     "Подробнее о группе обработок..."},
    {{"Processing"}, "Изменить обработку...", "Удалить обработку", "Подробнее об обработке..."},
    {{"Shape"}, "Изменить форму...", "Удалить форму", "Подробнее о форме..."},
    {{"ShapeGroup"}, "Изменить группу форм...", "Удалить группу форм", "Подробнее о группе форм..."},
    {{"GOST", "GOST_Proxy"}, "Изменить документ...", "Удалить документ", "Подробнее о документе..."},
    {{"GostMatGroup", "GostSortGroup", "GostTUGroup"},
     "Изменить группу документов...",
     "Удалить группу документов",
     "Подробнее о группе документов..."},
};

} // namespace

// The caller's condition can only narrow the result: a command for which CommandWorks answers
// false stays disabled even when on is true. The name must be one that Action() resolves, because
// the result is used at once.
void TfrmClient::EnableCommand(const char* name, bool on) {
    QAction* action = Action(QString::fromLatin1(name));
    action->setEnabled(on && CommandWorks(name));
}

// A null object, or one that is not a TBusinessClassesRoot, gives an empty text, so the editor is
// cleared instead of keeping the description of the previous object.
void TfrmClient::ShowDescription(QTextEdit* editor, osys::Object* object) {
    // Descriptions are rich text of their own services; what they give is shown as plain text, of any
    // length without holding the window.
    auto* described = dynamic_cast<TBusinessClassesRoot*>(object);
    // Starts as false because the branch for objects without a description never sets it;
    // otherwise GetDescriptionShownText reports through it and ShowLongPlainText receives the
    // answer.
    bool more = false;
    const QString text = described ? GetDescriptionShownText(described, &more) : QString();
    ShowLongPlainText(editor, text, more);
}

// The steps depend on each other: the material handle is set before the substitutes are counted,
// and the focused substitute is described after that. Without a tree zone nothing is touched, so
// the previous status stays.
void TfrmClient::UpdateStatus() {
    mainwindow::TTreeViewZone* zone = TreeZone();
    if (!zone)
        return;
    // 1. The path of the current location.
    std::unique_ptr<TLocationObject> location = zone->GetLocation();
    currentObjectBar_->SetPanelText(1, location ? location->GetPathText() : QString());
    osys::Object* element = zone->GetCurrentElement();
    // 2. The description of the current element (of its document for a document proxy).
    osys::Object* described = element;
    // A proxy stands in the tree for a document and the text is taken from that document. If
    // GetGost gives null, the description box is emptied.
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(element))
        described = proxy->GetGost();
    // Holds the object whose text is in the box, which for a proxy is the document and not the
    // tree's element.
    describedElement_ = described;
    ShowDescription(additionalDescription_, described);
    // 3. The material of the substitutes box.
    osys::Object* material = nullptr;
    // A material counts directly and a material-sortament pair through its material. Any other
    // element leaves null, which clears the handle below and hides the substitutes box.
    if (mainwindow::IsA(element, "Material"))
        material = element;
    else if (auto* pair = dynamic_cast<TSortamentMaterial*>(element))
        material = pair->GetMaterial();
    // The handle is set only when the material differs, so repeated status updates on the same
    // material do not reset the list of substitutes that is rooted in it.
    if (brhMaterial_ && brhMaterial_->object() != material)
        brhMaterial_->setValue(material);
    // Must be read after brhMaterial_ is set: blhSubs_ is derived from that handle, and an earlier
    // count would belong to the previous material. Both handles are null until BindHandles has
    // run, and the box is then hidden.
    const bool substitutes = material && blhSubs_ && blhSubs_->count() > 0;
    gbSubstitutions_->setVisible(substitutes);
    spSubstitutions_->setVisible(substitutes);
    UpdateSubDescription();
    // 4. The captions by class, then the commands.
    ApplyCommandCaptions(element);
    UpdateCommands();
}

// The whole table is walked and the check on match keeps the first hit. A null element matches
// nothing, so all three commands return to their own captions.
void TfrmClient::ApplyCommandCaptions(osys::Object* element) {
    const TCaptionRow* match = nullptr;
    for (const TCaptionRow& row : kCaptions)
        for (const char* cls : row.classes)
            if (!match && element && cls && mainwindow::IsA(element, cls))
                match = &row;
    // With nothing chosen, or an element the table does not name (a classification node), the commands
    // read their own captions: "Удалить материал" must not outlive the material it was shown for.
    const char* const names[] = {"ActionUpdate", "ActionDelete", "ActionInform"};
    // The order must be that of names, since both arrays are read with one index. For a Material,
    // index 1 pairs ActionDelete with "Удалить материал".
    const char* const captions[] = {match ? match->update : nullptr, match ? match->remove : nullptr,
                                    match ? match->inform : nullptr};
    for (int i = 0; i < 3; ++i) {
        QAction* action = Action(QString::fromLatin1(names[i]));
        // The design caption is a dynamic property of the action; an action without it would get
        // an empty text, because an invalid QVariant converts to an empty string.
        action->setText(captions[i] ? QString::fromUtf8(captions[i])
                                    : action->property(kDesignCaption).toString());
        // Copied after the text is set. A tooltip once set explicitly no longer follows the text
        // in Qt, so without this line it would keep the caption of the previous element.
        action->setToolTip(action->text());
    }
}

// Works the states out anew from the session, the rights and the edit mode at each call, so it can
// be called whenever one of them changes. Visibility and enabling are separate: some commands stay
// visible but disabled when the right is missing.
void TfrmClient::UpdateCommands() {
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    if (zones && zones->SortamentExForm) {
        // The session's automation client restricts nothing here: no kinds are passed.
        zones->SortamentExForm->SetAPIElements(nullptr);
        zones->SortamentExForm->UpdateActions();
    }
    // Without an object space the window does not count as read-only, so the edit mode command
    // stays visible.
    const bool readOnly = Space() && Space()->ReadOnly();
    Action("ActionEditMode")->setVisible(!readOnly);
    Action("ActionCodificator")->setVisible(true);
    EnableCommand("ActionCodificator", TdmAdmin::Rights().CanChange(39));
    for (const char* name : {"ActionCodification2", "ActionRefreshSystem"}) {
        Action(QString::fromLatin1(name))->setVisible(true);
        EnableCommand(name, true);
    }
    EnableCommand("ActionReports", TdmAdmin::Rights().CanExecute(46));
    // Shown only while editing and with the right to execute it, whereas enabling follows the next
    // line's own condition.
    Action("ActionDataDoctor")->setVisible(IsEditing() && TdmAdmin::Rights().CanExecute(52));
    // Reads the visibility given to ActionEditMode earlier in this method, so that line must run
    // first. In a read-only session ActionEditMode is hidden and this command is therefore
    // disabled.
    EnableCommand("ActionDataDoctor", Action("ActionEditMode")->isVisible());
    UpdateClipboardStatus();
    // These four are switched off whatever the state, so a change made to them elsewhere lasts
    // only until the next update.
    for (const char* name :
         {"ActionLockInfoOld", "ActionSortamentExamples", "ActionMELockInfo", "Action1cReports"}) {
        Action(QString::fromLatin1(name))->setVisible(false);
        Action(QString::fromLatin1(name))->setEnabled(false);
    }
}

// No space, no configuration or a filter that is off all give the same result: a hidden panel of
// width 0. Visibility and width are set together so that they always agree.
void TfrmClient::UpdateCategoryFilterPanel() {
    TUserConfig* config = Space() ? Space()->GetCurrentConfig() : nullptr;
    const bool on = config && config->GetCategoriesFilterOn();
    statusBar_->SetPanelVisible(spCategoryFilter, on);
    statusBar_->SetPanelWidth(spCategoryFilter, on ? 240 : 0);
}

// Builds the widgets that BindHandles, UpdateStatus and UpdateSubDescription use without checking,
// so it must run before them. The widgets are created without a parent; adding them to the layouts
// and the splitter gives them one, and Qt then deletes them with the tab.
void TfrmClient::CreateSubstitutions(QWidget* tab) {
    // Side by side: the properties pane is low (193 at design), and stacked boxes left the grid of
    // substitutes one row high.
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    gbSubstitutions_ = new QGroupBox(QStringLiteral("Заменители и условия замены"));
    gbSubstitutions_->setObjectName(QStringLiteral("gbSubstitutions"));
    auto* subsLayout = new QVBoxLayout(gbSubstitutions_);
    subsLayout->setContentsMargins(4, 4, 4, 4);
    spSubstitutions_ = new QSplitter(Qt::Horizontal);
    spSubstitutions_->setObjectName(QStringLiteral("spSubstitutions"));
    tvSubs_ = new TcxBoldGridTableView;
    tvSubs_->setObjectName(QStringLiteral("tvSubs"));
    // The path starts at the row's object, a substitution, and goes through its substitute to the
    // display value.
    tvSubs_->AddColumn(QStringLiteral("substitutes.displayValue"), QStringLiteral("Заменитель"));
    tvSubs_->horizontalHeader()->setStretchLastSection(true);
    tvSubs_->verticalHeader()->hide();
    tvSubs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSubs_->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSubs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSubs_->setDragEnabled(true);
    spSubstitutions_->addWidget(tvSubs_);
    subDescription_ = new QTextEdit;
    subDescription_->setObjectName(QStringLiteral("SubDescription"));
    subDescription_->setReadOnly(true);
    spSubstitutions_->addWidget(subDescription_);
    subsLayout->addWidget(spSubstitutions_);
    // Stretch 3 here against 2 for the description: of 500 free pixels about 300 go to the
    // substitutes and 200 to the description. When UpdateStatus hides this box, the description
    // takes the whole width.
    layout->addWidget(gbSubstitutions_, 3);
    auto* gbDescription = new QGroupBox(QStringLiteral("Описание"));
    gbDescription->setObjectName(QStringLiteral("gbDescription"));
    auto* descriptionLayout = new QVBoxLayout(gbDescription);
    descriptionLayout->setContentsMargins(4, 4, 4, 4);
    additionalDescription_ = new QTextEdit;
    additionalDescription_->setObjectName(QStringLiteral("frameAdditionalDescription"));
    additionalDescription_->setReadOnly(true);
    descriptionLayout->addWidget(additionalDescription_);
    layout->addWidget(gbDescription, 2);

    popupMenuSubs_ = new QMenu(this);
    popupMenuSubs_->setObjectName(QStringLiteral("PopupMenuSubs"));
    // The same three names are listed in UpdateSubsCommands; a command added here needs adding
    // there too, or its state will not follow the focused row.
    FillMenu(popupMenuSubs_, {"ActionSubsInform", "ActionSubsFind", "ActionSubsAddToFavorites"});
    tvSubs_->SetPopupMenu(popupMenuSubs_);
    // The states are computed again when the menu is asked for, since a substitute's permission
    // may have changed while the row stayed focused. Neither argument is used, so the popup itself
    // goes on as usual.
    tvSubs_->OnContextPopup = [this](const QPoint&, bool&) { UpdateSubsCommands(); };
    connect(tvSubs_, &GridTableView::focusedRecordChanged, this, [this] {
        UpdateSubDescription();
        UpdateSubsCommands();
    });
    // Shows the substitute and not the substitution that links to it. With no substitution focused
    // nothing happens; UpdateSubsCommands enables the action only for a row that has a substitute.
    ConnectGuarded(Action("ActionSubsInform"), &QAction::triggered, this, [this] {
        if (auto* substitution = dynamic_cast<TSubstitution*>(tvSubs_->GetFocusedObject()))
            ShowObjectInfo(substitution->GetSubstitutes());
    });
}

// The grid has no handle until BindHandles attaches one; up to then the focused object counts as
// null and the box is emptied.
void TfrmClient::UpdateSubDescription() {
    osys::Object* focused = tvSubs_->GetBoldHandle() ? tvSubs_->GetFocusedObject() : nullptr;
    describedSubstitution_ = focused;
    ShowDescription(subDescription_, focused);
}

// Needs a focused substitution, a substitute behind it and that substitute's category permission.
// The checks run in this order because each one uses the object the previous one found.
void TfrmClient::UpdateSubsCommands() {
    auto* substitution = dynamic_cast<TSubstitution*>(tvSubs_->GetFocusedObject());
    const bool on = substitution && substitution->GetSubstitutes() &&
                    substitution->GetSubstitutes()->GetCategoriesPermited();
    for (const char* name : {"ActionSubsInform", "ActionSubsFind", "ActionSubsAddToFavorites"})
        EnableCommand(name, on);
}

// Each handle takes a plain pointer to the one it is rooted in, so the root must be created first
// and must outlive the dependent. The chain here runs from systemHandle_ through brhMaterial_ and
// blhSubs_ to the grid tvSubs_.
void TfrmClient::BindHandles() {
    brhMaterial_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("Material"));
    // Changing the object in brhMaterial_ is enough to change this list: it follows the material's
    // substitutions and orders them by the name of the substitute.
    blhSubs_ = std::make_unique<osys::ListHandle>(
        brhMaterial_.get(), QStringLiteral("substitutesSubstitution->orderby(substitutes.name)"));
    tvSubs_->SetBoldHandle(blhSubs_.get());
    brhClassificationLeaf_ =
        std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("ClassificationLeaf"));
    edProtoType_->setBoldHandle(brhClassificationLeaf_.get());
    edProtoType_->BoldProperties().setExpression(QStringLiteral("protoType.displayValue"));
    // Every change of the applicability trigger repaints the trees; the handle is read again after
    // the change was delivered, which follows it anew.
    brhConfig_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("UserConfig"));
    bpsAbilityTriggered_ =
        std::make_unique<osys::ExpressionHandle>(brhConfig_.get(), QStringLiteral("abilityTriggered"));
    // Done before the signal is connected, so a change signalled by this first reading schedules
    // no repaint.
    BindAbilityTriggered();
    connect(bpsAbilityTriggered_.get(), &osys::ElementHandle::changed, this, [this] {
        // A zero timer runs from the event loop, after the current signal has returned. With the
        // window as its context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // The handle may have been released between the signal and the timer; the trees are
            // repainted either way.
            if (bpsAbilityTriggered_)
                bpsAbilityTriggered_->value();
            RepaintTrees();
        });
    });
}

// Points the trigger at the configuration current at the time of the call and reads it once so
// that the expression is evaluated for that object. Before BindHandles there is no handle and the
// call does nothing; bpsAbilityTriggered_ needs no check of its own because it is created right
// after brhConfig_.
void TfrmClient::BindAbilityTriggered() {
    if (!brhConfig_)
        return;
    brhConfig_->setValue(Space() ? Space()->GetCurrentConfig() : nullptr);
    bpsAbilityTriggered_->value();
}

// Space() is read anew at each call and passed on even when null, so the panes follow the window
// when its space changes or goes away. Absent panes are skipped.
void TfrmClient::BindPanes() {
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    if (!zones)
        return;
    TObjectSpace* space = Space();
    if (zones->PropertiesForm)
        zones->PropertiesForm->SetObjectSpace(space);
    if (zones->SortamentExForm)
        zones->SortamentExForm->SetObjectSpace(space);
    if (zones->TypoSizesForm)
        zones->TypoSizesForm->SetObjectSpace(space);
}

// The update goes to the viewport because that is where Qt item views paint. It only schedules a
// repaint, and several requests before the next paint are merged; nodes are not reloaded.
void TfrmClient::RepaintTrees() {
    for (const char* name : {"btvMaterial", "btvSortament", "btvProcessing", "btvShape", "btvGOST"})
        if (TcxBoldTreeView* tree = Tree(QString::fromLatin1(name)))
            tree->viewport()->update();
}

// Pages 1 to 5 belong to the trees, 6 and 8 to 11 to the panes, and 7 to the program. Without a
// configuration all fonts stay as they are.
void TfrmClient::ApplyFonts() {
    TObjectSpace* space = Space();
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    if (!config)
        return;
    auto font = [config](int page) { return config->EnsureFontManagedPage(page)->GetFont(); };
    // The numbers are page keys in the configuration and must stay with their tree: btvGOST takes
    // page 3 and btvProcessing page 4, unlike the order used in RepaintTrees. All five trees must
    // exist when the loop runs.
    const std::pair<int, const char*> trees[] = {
        {1, "btvMaterial"}, {2, "btvSortament"}, {3, "btvGOST"}, {4, "btvProcessing"}, {5, "btvShape"}};
    for (const auto& [page, name] : trees)
        Tree(QString::fromLatin1(name))->setFont(font(page));
    // Grids of absent panes are skipped.
    mainwindow::TqorZonesManager* zones = zonesManager_.get();
    if (zones && zones->PartnersForm)
        zones->PartnersForm->SetGridFont(font(9));
    if (zones && zones->PropertiesForm)
        zones->PropertiesForm->SetGridFont(font(8));
    if (zones && zones->TypoSizesForm)
        zones->TypoSizesForm->SetGridFont(font(10));
    if (zones && zones->SortamentExForm) {
        // The instance pane uses two pages, 11 for dimensions and 6 for the grid. Setting the
        // single-line mode to its present value below is done for its effect on the rows, so it
        // must come after the grid font.
        zones->SortamentExForm->SetDimensionsFont(font(11));
        zones->SortamentExForm->SetGridFont(font(6));
        // The row height follows the font.
        zones->SortamentExForm->SetSingleLine(zones->SortamentExForm->GetSingleLine());
    }
    // Page 7 is the program's font, told to every window.
    if (auto* application = dynamic_cast<TqorApplication*>(GetClientData()))
        application->SetFont(font(7));
}

// Chooses what to load by the object name of the current tab page. Tabs other than documents and
// sortaments, or no current page, load nothing here.
void TfrmClient::PreloadTabLinks() {
    TObjectSpace* space = Space();
    osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr;
    if (!persistence || !space->Evaluator())
        return;
    const osys::Model& model = space->Evaluator()->space().model();
    const QString tab = pcTreeView_->currentWidget() ? pcTreeView_->currentWidget()->objectName() : QString();
    if (tab == QLatin1String("tsGOST")) {
        space->PreloadDocuments(model.findClass(QStringLiteral("GOST_Proxy")));
    } else if (tab == QLatin1String("tsSortament")) {
        const osys::ClassInfo* sortament = model.findClass(QStringLiteral("Sortament"));
        // The whole extent is loaded first because the link is then fetched for all its objects in
        // one call; the proxies' documents follow. An empty extent, or a class without the member,
        // skips the link.
        const osys::ObjectList& sortaments = persistence->loadExtent(sortament);
        const int member = sortament->memberIndex(QStringLiteral("gost_SORT"));
        if (member >= 0 && !sortaments.isEmpty())
            persistence->fetchLink(sortaments.items(), member);
        space->PreloadDocuments(model.findClass(QStringLiteral("GOST_Proxy")));
    }
}

// Takes one of two paths: the document tree only records which document is being expanded, for
// DocumentElementFilter to read, while other trees fetch links ahead. Nodes without an object need
// neither.
void TfrmClient::TreeBeforeLoadChildren(TcxBoldTreeView* tree, const TBoldTreeNode& node) {
    osys::Object* object = node.Object();
    if (!object)
        return;
    const QString name = tree->objectName();
    if (name == QLatin1String("btvGOST")) {
        // The technical-conditions document whose pairs a sortament lists.
        osys::Object* tu = nullptr;
        // The root decides the branch, since a sortament can also be listed under another kind of
        // document group. Expanding a Sortament below a GOST_TU in a GostTUGroup branch gives the
        // parent document; the same sortament under another root gives null.
        TBoldTreeNode root = node;
        while (root.Parent())
            root = root.Parent();
        if (mainwindow::IsA(root.Object(), "GostTUGroup")) {
            if (mainwindow::IsA(object, "GOST_TU"))
                tu = object;
            else if (mainwindow::IsA(object, "Sortament") && node.Parent())
                tu = node.Parent().Object();
        }
        // Set in every case, null included, so that a document from an earlier expansion does not
        // stay in force for another branch.
        brhGost_TU_->setValue(tu);
        return;
    }
    // A material's or sortament's pairs come with their other end in one pass each.
    osys::persist::Persistence* persistence = Space() ? Space()->SystemPersistence() : nullptr;
    if (!persistence)
        return;
    // The pair is reached from one end, so the end still to be fetched is the opposite one: a
    // material needs the sortaments and a sortament the materials.
    const char* otherEnd = mainwindow::IsA(object, "Material")    ? "sortament"
                           : mainwindow::IsA(object, "Sortament") ? "material"
                                                                  : nullptr;
    if (!otherEnd)
        return;
    const int pairs = object->classInfo()->memberIndex(QStringLiteral("sortamentMaterial"));
    if (pairs < 0)
        return;
    try {
        // Two passes: first the object's pairs, then the other end of all of them together. A
        // material with 40 pairs takes two fetchLink calls here instead of a read for each pair.
        persistence->fetchLink({object}, pairs);
        const osys::ClassInfo* pairClass =
            object->space().model().findClass(QStringLiteral("SortamentMaterial"));
        const int end = pairClass ? pairClass->memberIndex(QString::fromLatin1(otherEnd)) : -1;
        std::vector<osys::Object*> list;
        for (osys::Object* pair : object->list(pairs))
            list.push_back(pair);
        if (end >= 0 && !list.empty())
            persistence->fetchLink(list, end);
    } catch (...) {
        // The exception is kept for later telling and goes no further, so a failed fetch does not
        // stop the node from expanding.
        TellLater(std::current_exception());
        // The children load one by one as the expressions read them.
    }
}

std::function<osys::ocl::Result(osys::Object*, osys::Subscriber&)>
TfrmClient::DocumentElementFilter(const QString& expression) {
    // The pairs under a technical-conditions document: the document is the one the list was first
    // loaded for, kept with the list, whatever is expanded later.
    return VisibleElementFilter(systemHandle_.get(), expression, [this](osys::Subscriber& list) {
        // The list's subscriber address is the key. A list seen for the first time gets an empty
        // pointer from operator[], and because own is a reference, the assignment below stores the
        // new variables in the map.
        std::shared_ptr<osys::OclVariables>& own = tuOfList_[&list];
        // While children are loading, the document is taken afresh from brhGost_TU_; at other
        // times the stored one is kept. If document A's list was loaded first and B is then
        // expanded, a later evaluation of A's list outside loading still uses A.
        if (!own || loadingChildren_ > 0) {
            own = std::make_shared<osys::OclVariables>(systemHandle_.get());
            const osys::ClassInfo* tuClass =
                systemHandle_->space().model().findClass(QStringLiteral("GOST_TU"));
            // The handle may hold null here, outside a technical-conditions branch; the class is
            // passed separately, so the variable's type does not depend on the object.
            own->setObject(QStringLiteral("varGost_TU"), brhGost_TU_->object(), tuClass);
        }
        // The pointer leads into an object owned by tuOfList_, so the entry must stay in place
        // while the filter uses it. The lambda also holds this, so the filter must not outlive the
        // window.
        return &own->variables();
    });
}
