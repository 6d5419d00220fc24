/*
 * Builds the search page and runs its four kinds of search: by name, designation, part code and a
 * list of attribute conditions. StartSearch gathers conditions into a finder, whose callbacks
 * report progress and matches while the scan runs in the same call; events are processed in
 * between, so the controls are disabled and a flag carries the wish to stop. Matches gather in
 * fSR, and code matches also fill a tree whose designations a timer adds later. The choices are
 * kept in the registry, and fLoadingOptions stops them from being saved while the lists are being
 * filled.
 */
#include "nuvrelclient/ui/trees/SearchFrame.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/TypesManager.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "nuvrelclient/ui/trees/FindConditionDialog.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

const QString TfrFind::SettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");

using namespace nvtlb;

namespace {

// Under this role, column 0 of a condition row holds a plain pointer to a condition that
// fRowConditions owns.
constexpr int ConditionRole = Qt::UserRole + 20;
// This column is hidden; it holds the location that a double click opens and that DesignationTick
// looks up.
constexpr int byCodeLocation = 2;
constexpr int byCodeRestrictive = 3;

QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// A list that is filled when it drops down.
class TDropDownComboBox : public QComboBox {
public:
    TDropDownComboBox(QWidget* parent, std::function<void()> beforePopup)
        : QComboBox(parent), fBeforePopup(std::move(beforePopup)) {}
    // Filling comes before the base call, so the popup opens with the part types of the folder
    // chosen at that moment.
    void showPopup() override {
        fBeforePopup();
        QComboBox::showPopup();
    }

private:
    std::function<void()> fBeforePopup;
};

} // namespace

TfrFind* TfrFind::CreateFrame(QWidget* owner, TVXSystemState& session) {
    auto* frame = new TfrFind(owner, session);
    // The tree row is chosen before localize, which fills the lists and ends by loading the saved
    // options into them.
    frame->selectFirstTreeRow();
    frame->localize();
    return frame;
}

// Gives the main tree a current row when it has none, so that a search in the selected folder has
// a folder to start from. An existing choice stays.
void TfrFind::selectFirstTreeRow() {
    if (IMainForm* main = mainForm())
        if (QTreeView* tree = main->Tree(); tree && tree->model() && !tree->currentIndex().isValid())
            tree->setCurrentIndex(tree->model()->index(0, 0));
}

TfrFind::TfrFind(QWidget* owner, TVXSystemState& session) : QWidget(owner), fVXSystemState(session) {
    auto* layout = new QVBoxLayout(this);
    rgFindTypes = new QButtonGroup(this);
    auto* types = new QHBoxLayout;
    // The button ids 0 to 3 are the search kinds that SetFindType, MakeCondition and StartSearch
    // test for.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(this);
        rgFindTypes->addButton(button, i);
        types->addWidget(button);
    }
    rgFindTypes->button(0)->setChecked(true);
    layout->addLayout(types);
    cbFindWhere = new QComboBox(this);
    layout->addWidget(cbFindWhere);

    pnSimpleSearch = new QWidget(this);
    auto* simple = new QFormLayout(pnSimpleSearch);
    teSimpleSearch = new QLineEdit(pnSimpleSearch);
    cbFindWordsRule = new QComboBox(pnSimpleSearch);
    simple->addRow(teSimpleSearch);
    simple->addRow(cbFindWordsRule);
    pnSearchByDesignation = new QWidget(this);
    auto* des = new QFormLayout(pnSearchByDesignation);
    cbDesSearchPartType = new TDropDownComboBox(pnSearchByDesignation, [this] { FillDesPartTypes(); });
    teDesMask = new QLineEdit(pnSearchByDesignation);
    des->addRow(cbDesSearchPartType);
    des->addRow(teDesMask);
    pnSearchByCode = new QWidget(this);
    auto* code = new QFormLayout(pnSearchByCode);
    edCodeMask = new QLineEdit(pnSearchByCode);
    code->addRow(edCodeMask);
    pnSearchByAttrs = new QWidget(this);
    auto* attrs = new QVBoxLayout(pnSearchByAttrs);
    tbASP = new QToolBar(pnSearchByAttrs);
    tbAddSC = tbASP->addAction(QString(), this, [this] { AddCondition(); });
    tbEditSC = tbASP->addAction(QString(), this, [this] { EditCondition(); });
    tbDelSC = tbASP->addAction(QString(), this, [this] { DeleteCondition(); });
    pmASP = new QMenu(this);
    pmASP->addActions({tbAddSC, tbEditSC, tbDelSC});
    tlASP = new QTreeWidget(pnSearchByAttrs);
    tlASP->setRootIsDecorated(false);
    tlASP->setContextMenuPolicy(Qt::CustomContextMenu);
    attrs->addWidget(tbASP);
    attrs->addWidget(tlASP);
    // The four panels share the layout, and SetFindType shows the one that belongs to the chosen
    // kind.
    for (QWidget* panel : {pnSimpleSearch, pnSearchByDesignation, pnSearchByCode, pnSearchByAttrs})
        layout->addWidget(panel);

    lbTotalFind = new QLabel(this);
    pbSearch = new QProgressBar(this);
    pbSearch->setVisible(false);
    btnFind = new QPushButton(this);
    btnCancelSearch = new QPushButton(this);
    btnCancelSearch->setVisible(false);
    auto* run = new QHBoxLayout;
    run->addWidget(lbTotalFind, 1);
    run->addWidget(pbSearch);
    run->addWidget(btnFind);
    run->addWidget(btnCancelSearch);
    layout->addLayout(run);
    tlFindByCodeResults = new QTreeWidget(this);
    tlFindByCodeResults->setColumnCount(4);
    tlFindByCodeResults->setColumnHidden(byCodeLocation, true);
    layout->addWidget(tlFindByCodeResults, 1);
    timerDesignationUpdate = new QTimer(this);
    timerDesignationUpdate->setInterval(100);

    connect(rgFindTypes, &QButtonGroup::idClicked, this, [this](int id) { SetFindType(id); });
    connect(btnFind, &QPushButton::clicked, this, [this] { StartSearch(); });
    // The button only raises the flag; the scan learns of it at its next progress call.
    connect(btnCancelSearch, &QPushButton::clicked, this, [this] { CancelSearch = true; });
    for (QLineEdit* edit : {teSimpleSearch, teDesMask, edCodeMask})
        connect(edit, &QLineEdit::returnPressed, this, [this] { StartSearch(); });
    // Another search range makes the listed part types stale, so they are reset before the options
    // are saved. While options load, the reset is skipped here and SaveOptions returns by itself.
    connect(cbFindWhere, &QComboBox::currentIndexChanged, this, [this] {
        if (!fLoadingOptions)
            ResetDesPartTypes();
        SaveOptions();
    });
    connect(cbFindWordsRule, &QComboBox::currentIndexChanged, this, [this] { SaveOptions(); });
    connect(timerDesignationUpdate, &QTimer::timeout, this, [this] { DesignationTick(); });
    connect(tlFindByCodeResults, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Class rows have no location text, so a double click on them opens nothing.
        if (IMainForm* main = mainForm(); main && !item->text(byCodeLocation).isEmpty())
            main->GoToLocation(item->text(byCodeLocation), true);
    });
    connect(tlASP, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });
    connect(tlASP, &QTreeWidget::itemDoubleClicked, this, [this] { EditCondition(); });
    connect(tlASP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmASP->popup(tlASP->viewport()->mapToGlobal(at)); });
    // Comes after all panels exist, as it shows and hides them.
    SetFindType(0);
    updateActions();
    timerDesignationUpdate->start();
}

TfrFind::~TfrFind() = default;

// Null when the session has no forms or no main window yet; callers have to check.
IMainForm* TfrFind::mainForm() const {
    TGUIForms* forms = TGUIForms::Of(fVXSystemState);
    return forms ? forms->MainForm.get() : nullptr;
}

QString TfrFind::caption() const {
    IMainForm* main = mainForm();
    return main ? main->Caption() : QString();
}

void TfrFind::warn(const QString& text) {
    ShowMessageDialog(caption(), text, TMsgDlgType::mtWarning, mb::OK, 0);
}

void TfrFind::localize() {
    const char* typeNames[] = {"По названию", "По обозначению", "По коду изделия", "По атрибутам"};
    for (int i = 0; i < 4; ++i)
        rgFindTypes->button(i)->setText(tr_(typeNames[i]));
    // Clearing and filling the lists raises their change signals, which would overwrite the saved
    // options before LoadOptions has read them.
    fLoadingOptions = true;
    cbFindWhere->clear();
    // Position 1 means the selected folder; SearchFolder and FillDesPartTypes test for that
    // number.
    cbFindWhere->addItems({tr_("Все папки"), tr_("Выделенная папка")});
    cbFindWordsRule->clear();
    // The order must match the rules array in MakeCondition, which is indexed by the position in
    // this list.
    cbFindWordsRule->addItems(
        {tr_("Совпадение каждого слова"), tr_("Совпадение любого слова"), tr_("Точное совпадение")});
    teSimpleSearch->setToolTip(tr_("Введите строку поиска или набор слов, разделенных пробелами."));
    tlASP->setHeaderLabels({tr_("Условия"), QString()});
    tlFindByCodeResults->setHeaderLabels(
        {tr_("Изделие/Экземпляры"), tr_("Код изделия"), tr_("Внутренний идентификатор"), tr_("ОП")});
    btnFind->setText(tr_("Начать поиск"));
    btnCancelSearch->setText(tr_("Прервать"));
    // The pictures of the selection window's tool bar, with their grey forms for disabled commands.
    const QList<QIcon> images = mainForm() ? mainForm()->ILToolbar() : QList<QIcon>();
    const std::pair<QAction*, int> commands[] = {
        {tbAddSC, AddConditionImage}, {tbEditSC, EditConditionImage}, {tbDelSC, DeleteConditionImage}};
    for (const auto& [action, image] : commands) {
        // A picture number beyond the list, or an empty list without a main window, leaves the
        // command without an icon.
        if (image < images.size())
            action->setIcon(THaldmarkImageList::WithGreyDisabled(images[image], tbASP->iconSize()));
    }
    tbAddSC->setText(tr_("Добавить условие"));
    tbEditSC->setText(tr_("Редактировать условие"));
    tbDelSC->setText(tr_("Удалить условие"));
    for (QAction* action : {tbAddSC, tbEditSC, tbDelSC})
        action->setToolTip(action->text());
    teSimpleSearch->clear();
    teDesMask->clear();
    edCodeMask->clear();
    fLoadingOptions = false;
    refreshTotal();
    // The options are read last, once the lists have the entries that the saved positions point
    // to.
    LoadOptions();
}

void TfrFind::SetFindType(int index) {
    // Checking the button from code does not raise idClicked, so this does not call itself again.
    if (QAbstractButton* button = rgFindTypes->button(index))
        button->setChecked(true);
    pnSimpleSearch->setVisible(index == 0);
    pnSearchByDesignation->setVisible(index == 1);
    pnSearchByCode->setVisible(index == 2);
    pnSearchByAttrs->setVisible(index == 3);
    tlFindByCodeResults->setVisible(index == 2);
    // The code search starts with an empty result tree. The other kinds have no results of their
    // own here, so the page takes a fixed height.
    if (index == 2)
        tlFindByCodeResults->clear();
    else
        setFixedHeight(191);
    if (index == 2) {
        // A fixed height sets both limits to 191; both must be lifted for the result tree to grow.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void TfrFind::SaveOptions() {
    if (fLoadingOptions)
        return;
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, SettingsKey);
    // The key is created when missing. The chain stops at the first step that fails, so one
    // warning covers the failure and the later values are not written.
    if ((!key.exists() && !key.create()) ||
        !key.writeInteger(QStringLiteral("FindContext"), cbFindWhere->currentIndex()) ||
        !key.writeInteger(QStringLiteral("FindType"), cbFindWordsRule->currentIndex()) ||
        !key.writeInteger(QStringLiteral("DesPartType"), cbDesSearchPartType->currentIndex()))
        LogWarningTo(QStringLiteral("Error in SetLastSelectedSearchOptions: ") +
                     QStringLiteral("the settings key cannot be written"));
}

void TfrFind::LoadOptions() {
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, SettingsKey);
    // A missing value gives the default: the selected folder, a match of any word, and the first
    // part type.
    const auto read = [&](const char* name, int def) {
        return key.valueExists(QLatin1String(name)) ? int(key.readInteger(QLatin1String(name), def)) : def;
    };
    const int context = read("FindContext", 1), rule = read("FindType", 1), partType = read("DesPartType", 0);
    // Setting the positions below must neither save them again nor reset the part types.
    fLoadingOptions = true;
    // The remainders of the signed division; a negative one falls back as a failed read does.
    const int where = context % 2, words = rule % 3;
    if (where < 0 || words < 0) {
        cbFindWhere->setCurrentIndex(1);
        cbFindWordsRule->setCurrentIndex(1);
        cbDesSearchPartType->setCurrentIndex(0);
        LogWarningTo(QStringLiteral("Can't load last search params"));
    } else {
        // The remainder brings a stored number into the range of its list: a context of 3 becomes
        // 1 and a rule of 5 becomes 2, while -1 stays -1 and takes the branch above.
        cbFindWhere->setCurrentIndex(where);
        cbFindWordsRule->setCurrentIndex(words);
        const int n = cbDesSearchPartType->count();
        // The stored position is folded into the present list: with 5 entries, 7 gives 2 and -7
        // gives 2 as well. With fewer than two entries there is nothing to choose.
        cbDesSearchPartType->setCurrentIndex(n >= 2 ? qAbs(partType % n) : 0);
    }
    fLoadingOptions = false;
}

// Turns the user's wildcards into % and _ and allows other text on both sides: "12*4?" becomes
// "%12%4_%".
QString TfrFind::CodeMaskArgument(const QString& mask) {
    QString text = mask;
    text.replace('*', '%').replace('?', '_');
    return '%' + text + '%';
}

// Makes the one condition for the kinds that have a single input field. A null result tells
// StartSearch to stop; for an empty mask the user has been warned by then.
std::unique_ptr<TFindCondition> TfrFind::MakeCondition() {
    switch (rgFindTypes->checkedId()) {
    case 0: {
        static const int rules[] = {bcContainAllStr, bcContainAnyStr, bcContainStr};
        // The bounds matter for a list without a current entry, whose index of -1 becomes 0.
        const int rule = rules[qBound(0, cbFindWordsRule->currentIndex(), 2)];
        return std::make_unique<TFindCondition>(
            std::make_unique<TSearchAttribute>(0, satName, searchattr::ClassName), rule,
            teSimpleSearch->text());
    }
    case 1:
        if (teDesMask->text().isEmpty()) {
            warn(tr_("Маска обозначения не задана."));
            return nullptr;
        }
        return std::make_unique<TFindCondition>(
            std::make_unique<TSearchAttribute>(cbDesSearchPartType->currentData().toInt(), satDesignation,
                                               searchattr::Designation),
            bcMatchMask, teDesMask->text());
    case 2:
        if (edCodeMask->text().isEmpty()) {
            warn(tr_("Маска не задана."));
            return nullptr;
        }
        return std::make_unique<TFindCondition>(
            std::make_unique<TSearchAttribute>(0, satCode, searchattr::PartCode), bcMatchMask,
            CodeMaskArgument(edCodeMask->text()));
    // Attribute searches take their conditions from the rows in StartSearch and do not come
    // through here.
    default:
        return nullptr;
    }
}

void TfrFind::AddConditionRow(const QString& formulaText, std::unique_ptr<TFindCondition> condition) {
    auto* row = new QTreeWidgetItem(tlASP, QStringList{formulaText});
    // The pointer is taken before ownership moves to the list. The condition keeps its address
    // when the list grows, so the pointer in the row stays valid.
    row->setData(0, ConditionRole, QVariant::fromValue<void*>(condition.get()));
    // A new condition takes part in the search until the user clears its box.
    row->setCheckState(1, Qt::Checked);
    fRowConditions.push_back(std::move(condition));
}

TFindCondition* TfrFind::ConditionOf(const QTreeWidgetItem* row) const {
    return row ? static_cast<TFindCondition*>(row->data(0, ConditionRole).value<void*>()) : nullptr;
}

void TfrFind::updateActions() {
    const bool selected = !tlASP->selectedItems().isEmpty();
    tbEditSC->setEnabled(selected);
    tbDelSC->setEnabled(selected);
}

void TfrFind::clearResults() {
    fSR.clear();
    refreshTotal();
}

// False means that this frame was destroyed while the dialog ran, and the caller must return
// without touching its members. True with an empty chosen means that there is nothing to apply.
bool TfrFind::runConditionDialog(const TFindCondition* shown, std::unique_ptr<TFindCondition>& chosen,
                                 QString& formulaText) {
    TGUIForms* forms = TGUIForms::Of(fVXSystemState);
    if (!forms)
        return true;
    // The attribute tree is filled for the search folder, which may depend on a current row in the
    // main tree.
    selectFirstTreeRow();
    forms->CreateAddFindConditionForm(fVXSystemState);
    QPointer<TfrmAddFindCond> dialog = forms->AddFindConditionForm;
    QPointer<TfrFind> self = this;
    dialog->FillAttrTree(SearchFolder());
    if (shown)
        dialog->ShowCondition(*shown);
    const bool ok = dialog->exec() == QDialog::Accepted;
    // The frame, or the dialog with the form manager, may have gone while the dialog ran.
    if (!self)
        return false;
    if (!dialog)
        return true;
    // Nothing is taken when the dialog was cancelled or gave no attribute; chosen then stays
    // empty.
    if (std::unique_ptr<TSearchAttribute> attr = ok ? dialog->SelectedSearchAttribute() : nullptr) {
        chosen = std::make_unique<TFindCondition>(std::move(attr), dialog->GetVisibleBoolCondition(),
                                                  dialog->GetVisibleArgument());
        formulaText = dialog->FormulaText();
    }
    // Freed after the condition and its text have been read from it.
    forms->FreeAddFindConditionForm();
    return true;
}

void TfrFind::AddCondition() {
    std::unique_ptr<TFindCondition> chosen;
    QString formulaText;
    // The order of the tests matters: the dialog does not open during a search, and after it a
    // vanished frame leads straight out.
    if (fSearching || !runConditionDialog(nullptr, chosen, formulaText) || !chosen)
        return;
    // The old results no longer fit the changed conditions, so they go before the row is added.
    clearResults();
    AddConditionRow(formulaText, std::move(chosen));
}

void TfrFind::EditCondition() {
    QTreeWidgetItem* row = tlASP->currentItem();
    const TFindCondition* condition = ConditionOf(row);
    std::unique_ptr<TFindCondition> chosen;
    QString formulaText;
    if (!condition || fSearching || !runConditionDialog(condition, chosen, formulaText) || !chosen)
        return;
    // The row may have been deleted while the dialog ran.
    const auto own = std::find_if(fRowConditions.begin(), fRowConditions.end(),
                                  [&](const auto& c) { return c.get() == condition; });
    // The row is first looked for in the tree by its address, and its data is read after that; a
    // deleted row must not be followed.
    if (own == fRowConditions.end() || tlASP->indexOfTopLevelItem(row) < 0 || ConditionOf(row) != condition)
        return;
    *own = std::move(chosen);
    // Replacing the owner's content destroyed the old condition, so the row has to receive the new
    // address.
    row->setData(0, ConditionRole, QVariant::fromValue<void*>(own->get()));
    row->setText(0, formulaText);
}

void TfrFind::DeleteCondition() {
    QTreeWidgetItem* row = tlASP->currentItem();
    const TFindCondition* condition = ConditionOf(row);
    if (!condition || fSearching)
        return;
    if (ShowMessageDialog(caption(), tr_("Удалить условие?") + QStringLiteral("\r\n") + row->text(0),
                          TMsgDlgType::mtConfirmation, mb::Yes | mb::No, 0) != mrYes)
        return;
    // The row goes before its condition, so no row is left with a pointer to a destroyed one.
    delete row;
    std::erase_if(fRowConditions, [&](const auto& c) { return c.get() == condition; });
    updateActions();
}

QString TfrFind::focusedFolder() const {
    IMainForm* main = mainForm();
    const QTreeView* tree = main ? main->Tree() : nullptr;
    // The node is kept in column 0, while the current cell may be in another column of the same
    // row.
    const TAbstractNode* node =
        tree ? static_cast<const TAbstractNode*>(
                   tree->currentIndex().siblingAtColumn(0).data(treerole::Node).value<void*>())
             : nullptr;
    // An empty text means no folder; FillDesPartTypes then lists all types.
    return node ? node->OID() : QString();
}

void TfrFind::FillDesPartTypes() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString folder = cbFindWhere->currentIndex() == 1 ? focusedFolder() : nodeid::Root;
    // The root, or no folder at all, needs no scan: the set stays empty and the test in the loop
    // lets all classes through.
    const bool everyType = folder.isEmpty() || folder == nodeid::Root;
    TPartTypesSet used;
    if (!everyType)
        PartTypesInFolder(folder, {nodetype::PartFolder, nodetype::KTEFolder}, fVXSystemState, used);
    const TTypesManager& types = TContent::TypesManager(fVXSystemState);
    cbDesSearchPartType->clear();
    for (int i = 0; i < types.ClassCount(); ++i) {
        const TClassTypeObj* classType = types.getClassTypeObj(i);
        // The type number goes along as data, since the sort below separates positions from class
        // order.
        if (everyType || used.test(classType->clTypeID))
            cbDesSearchPartType->addItem(TranslateDataText(classType->clTypeName), int(classType->clTypeID));
    }
    cbDesSearchPartType->model()->sort(0);
    cbDesSearchPartType->setCurrentIndex(0);
    QApplication::restoreOverrideCursor();
}

// Leaves just the entry for type 0, which spares a scan of the folder until the list is opened.
void TfrFind::ResetDesPartTypes() {
    cbDesSearchPartType->clear();
    if (const TClassTypeObj* any = TContent::TypesManager(fVXSystemState).ClassTypesByPartType(0))
        cbDesSearchPartType->addItem(TranslateDataText(any->clTypeName), 0);
    cbDesSearchPartType->setCurrentIndex(0);
}

// The selected folder takes precedence. Otherwise the current catalogue tab decides which root is
// searched, with the general root for other tabs or when there is no main window.
QString TfrFind::SearchFolder() const {
    IMainForm* main = mainForm();
    if (!main)
        return nodeid::Root;
    if (cbFindWhere->currentIndex() == 1)
        return focusedFolder();
    switch (main->tcCurrentTree()) {
    case 1:
        return nodeid::KTERoot;
    case 2:
        return nodeid::FXCRoot;
    case 3:
        return nodeid::UserClassification;
    default:
        return nodeid::Root;
    }
}

void TfrFind::refreshTotal() {
    lbTotalFind->setText(tr_("Найдено изделий: ") + QString::number(fSR.size()));
}

// Events are processed during the scan, so the inputs are locked to keep the conditions alive and
// unchanged while the finder points to them. The cancel button is not in the list and stays
// usable.
void TfrFind::setBusy(bool busy) {
    fSearching = busy;
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnFind, cbFindWhere, pnSimpleSearch, pnSearchByDesignation,
                                         pnSearchByCode, pnSearchByAttrs, tlFindByCodeResults})
        w->setEnabled(!busy);
    for (QAbstractButton* b : rgFindTypes->buttons())
        b->setEnabled(!busy);
    pbSearch->setVisible(busy);
    btnCancelSearch->setVisible(busy);
    btnFind->setVisible(!busy);
}

void TfrFind::StartSearch() {
    if (fSearching)
        return;
    // A cancel from an earlier run, or from hiding the page, must not stop this one.
    CancelSearch = false;
    TFinder finder(fVXSystemState);
    finder.SetSCallBack([this](int max, int scanned, bool& stop) { SearchProgress(max, scanned, stop); },
                        [this](const QString& name, const QString& location, TAbstractPartNode* node) {
                            // The match is recorded even without a node, and the location is set
                            // on the node when there is one.
                            fSR.append({name, node});
                            if (node)
                                node->SetFindLocation(location);
                        });
    finder.SetFindByCodeCallBack([this](const QString& oid, const QString& ids) { FoundByCode(oid, ids); });
    // The finder receives a plain pointer, so this variable has to hold the condition until the
    // scan returns.
    std::unique_ptr<TFindCondition> own;
    if (rgFindTypes->checkedId() == 3) {
        // Rows whose box is cleared are left out; if none remains, the user is warned and no
        // search starts.
        for (int i = 0; i < tlASP->topLevelItemCount(); ++i)
            if (tlASP->topLevelItem(i)->checkState(1) == Qt::Checked)
                finder.AddCondition(static_cast<TFindCondition*>(
                    tlASP->topLevelItem(i)->data(0, ConditionRole).value<void*>()));
        if (finder.ConditionCount() == 0) {
            warn(tr_("Не заданы условия поиска."));
            return;
        }
    } else {
        own = MakeCondition();
        if (!own)
            return;
        finder.AddCondition(own.get());
    }
    // The earlier results are dropped here and not sooner, so a search refused for lack of input
    // leaves them as they were.
    fSR.clear();
    // An empty range shows a moving bar until the first progress report brings the real maximum.
    pbSearch->setRange(0, 0);
    pbSearch->setValue(0);
    tlFindByCodeResults->clear();
    refreshTotal();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setBusy(true);
    // Lets the window paint the busy state before the scan takes over.
    QApplication::processEvents();
    try {
        finder.StartScan(SearchFolder(), true, false);
    } catch (const ESearchInput& e) {
        // The cursor and the controls are restored before the message appears, because the user
        // has to work with it.
        QApplication::restoreOverrideCursor();
        setBusy(false);
        warn(QString::fromStdString(e.what()));
        if (OnSearchEnded)
            OnSearchEnded();
        return;
    } catch (const std::exception& e) {
        // Other errors are logged and the search ends in the normal way, with the matches found so
        // far.
        LogErrorTo(QStringLiteral("Error in search: ") + ExceptionMessage(e));
    }
    // Sorted by name without regard to case. Code matches were added with empty names and compare
    // as equal.
    std::sort(fSR.begin(), fSR.end(), [](const SRItem& a, const SRItem& b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    refreshTotal();
    QApplication::restoreOverrideCursor();
    setBusy(false);
    // Called on both ways out of a started scan, after the controls are usable again.
    if (OnSearchEnded)
        OnSearchEnded();
}

void TfrFind::SearchProgress(int MaxClasses, int Scanned, bool& Stop) {
    fMaxClasses = MaxClasses;
    fScannedClasses = Scanned;
    for (int i = 1; i <= 100; ++i) {
        // The bar and the count are refreshed on whole percent steps and not at each call. With
        // 250 classes the first steps are 2, 5 and 7, so 3 scanned classes change nothing on
        // screen. The 64-bit product keeps large totals from overflowing.
        if (Scanned == int(qint64(MaxClasses) * i / 100)) {
            pbSearch->setMaximum(MaxClasses);
            pbSearch->setValue(Scanned);
            pbSearch->setFormat(QStringLiteral("%1/%2").arg(Scanned).arg(MaxClasses));
            refreshTotal();
            QApplication::processEvents();
            break;
        }
    }
    // Read after the events were processed, so a click on the cancel button during this call stops
    // the scan at once.
    Stop = CancelSearch;
}

// Adds a class row with the number of found identifiers in brackets, and below it a row for each
// record the content model returns. A class without a node shows its identifier as its name and
// has no picture.
void TfrFind::FoundByCode(const QString& ClassOID, const QString& LocationIDs) {
    TAbstractNode* node = TContent::GetNodeByOID(ClassOID);
    const QStringList ids = LocationIDs.split(',', Qt::SkipEmptyParts);
    const QString info = TContent::GetPartInfoFromLocIDs(ids.join(','), fVXSystemState);
    auto* group = new QTreeWidgetItem(tlFindByCodeResults);
    group->setText(0, TranslateDataText(node ? node->InternalName() : ClassOID) + QStringLiteral(" [") +
                          QString::number(ids.size()) + ']');
    group->setBackground(0, QColor(Qt::lightGray));
    if (node)
        group->setIcon(0, DMnvTrees().SmallIcon(node->SImage()));
    // Character 1 separates the records and character 2 their fields: location, code and a flag. A
    // field that is missing reads as empty text.
    for (const QString& size : info.split(QChar(1), Qt::SkipEmptyParts)) {
        const QStringList fields = size.split(QChar(2));
        auto* row = new QTreeWidgetItem(group);
        row->setText(1, fields.value(1));
        row->setText(byCodeLocation, fields.value(0));
        // The half-checked box marks records whose flag is "1".
        row->setCheckState(byCodeRestrictive,
                           fields.value(2) == QLatin1String("1") ? Qt::PartiallyChecked : Qt::Unchecked);
        // The total counts these rows and not the classes, so one class with three records adds
        // three.
        fSR.append({QString(), node});
        refreshTotal();
    }
    group->setExpanded(true);
}

void TfrFind::DesignationTick() {
    // The processEvents call below can deliver the next tick while this one still runs; that inner
    // call returns here.
    if (isLoadingDesignation)
        return;
    isLoadingDesignation = true;
    for (QTreeWidgetItemIterator it(tlFindByCodeResults); *it; ++it) {
        QTreeWidgetItem* row = *it;
        // Class rows have no parent and are passed over, as are rows that already have a text.
        // FoundByCode leaves column 0 empty to ask for this step.
        if (!row->parent() || !row->text(0).isEmpty())
            continue;
        row->setText(0, TContent::GetDesignationForLocation(row->text(byCodeLocation), fVXSystemState));
        // A blank marks a row whose designation came back empty; otherwise each tick would ask for
        // it again and never reach the rows after it.
        if (row->text(0).isEmpty())
            row->setText(0, QStringLiteral(" "));
        QApplication::processEvents();
        // One lookup per tick. Handling events may also have changed the tree, so the walk does
        // not go on from here.
        break;
    }
    isLoadingDesignation = false;
}

// Raises the same flag as the cancel button. A running scan sees it in SearchProgress, and the
// next StartSearch lowers it.
void TfrFind::hideEvent(QHideEvent* event) {
    // A hidden page must not keep a search running.
    CancelSearch = true;
    QWidget::hideEvent(event);
}
