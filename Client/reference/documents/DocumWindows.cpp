/*
 * Runs the wizard that adds, edits or shows a document and the tree window that picks one. A
 * document stands in the trees through its proxies, one for each kind of content it covers, and
 * the wizard works on one proxy while its pages show the document behind it. RunDocumWizard hands
 * ShowObjectWizard the makers of the form and of the driver; the form writes typed text straight
 * into the document, and the driver reloads the form from the document whenever the wizard updates
 * its buttons. A TDocumWizardRun carries values between the form and the caller, so that
 * ShowDocumWizard can start a second run for an existing document once the first was given up.
 * RegisterDocumWindows has to run before either window can be reached through the editor registry
 * or the client services.
 */
#include "Client/reference/documents/DocumWindows.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The marks are filled in CheckDesignation, in this order: the found document's name, its title,
// its types.
const char* const kDuplicate =
    "Документ уже присутствует в справочнике.\nОбозначение: %s\nНаименование: %s\nДокумент "
    "на: \"%s\"\nПоказать указанный документ в справочнике?";
const char* const kAddToOthers = "Добавить документ в другие разделы?";
// The rights-table row of designation patterns.
constexpr int kPatternRightsRow = 20;
// Summary, properties, description.
constexpr int kDocumFlags = wfSummary | wfProperties | wfDescription;

const TWizardSizeLimits kLimits{{450, 405}, {450, 390}, {510, 485}, {510, 460}};

// The kinds by index: the proxy class, the group class, the search kind, the summary row.
struct TKindInfo {
    const char* proxyClass;
    const char* groupClass;
    int searchKind;
    const char* summaryName;
};
// The row order is the kind index: KindProxy, KindBox and the arrays of boxes and path labels
// count in the same order, so a row moved here has to move there too.
const TKindInfo kKinds[3] = {
    {"GOST_Mat", "GostMatGroup", 3, "Материалы"},
    {"GOST_SORT", "GostSortGroup", 4, "Сортаменты"},
    {"GOST_TU", "GostTUGroup", 5, "Технические условия"},
};

// A null object falls back to the call without arguments, so callers may pass a parent or an
// object that is not there.
TObjectSpace* SpaceOf(osys::Object* object) {
    return object ? FindObjectSpace(object) : FindObjectSpace();
}

// One run of the wizard with the values of its call.
osys::Object* RunDocumWizard(TObjectSpace* space, osys::Object* proxy, const TNewObjectParams& params,
                             TDocumWizardRun& run);

// The group and every group above it.
osys::ObjectList SelfAndParents(osys::Object* group) {
    // Starts with the group itself: for C inside B inside A the list is C, B, A. The contains test
    // ends the walk if the chain of parents ever comes back to a listed group. Null, or an object
    // that is no tree element, gives an empty list.
    osys::ObjectList list;
    for (auto* e = dynamic_cast<TAbsTreeElement*>(group); e && !list.contains(e); e = e->GetPartOf())
        list.add(e);
    return list;
}

// Empty for null and for an object that is no tree element, so a top element's missing parent
// needs no test by the caller.
QString PathOf(osys::Object* element) {
    auto* e = dynamic_cast<TAbsTreeElement*>(element);
    return e ? e->GetPath() : QString();
}

// The leaf driver with the document's own designation, apply, status text, checksum and summary.
class TDocumWizardDriver : public TAbsTreeLeafWizard {
public:
    // The form's edName is handed to the base driver as the name field, although the text typed
    // there belongs to the document and not to the proxy.
    TDocumWizardDriver(TfrmDocumWizard* form, TObjectSpace* space, const TNewObjectParams& params,
                       const osys::ClassInfo* cls)
        : TAbsTreeLeafWizard(form->Wizard, space, params, &TfrmDocumWizard::staticMetaObject, kDocumFlags,
                             cls, cls ? cls->name : QString(), form->edName, nullptr),
          form_(form) {}

    // The base class supplies the proxy, made or given. A proxy without a document counts as new
    // and gets one here, before the pages are pointed at the document below.
    osys::Object* Start(osys::Object* object) override {
        osys::Object* proxy = TAbsTreeLeafWizard::Start(object);
        auto* p = dynamic_cast<TGOST_Proxy*>(proxy);
        if (p && !p->GetGost()) {
            // A new document: its proxy is the only one and may not be unticked.
            auto* document =
                static_cast<TGOST*>(ObjectSpace()->GetSystem()->create(QString::fromUtf8(TGOST::ClassName)));
            // The document is attached first, because from here on the form's Document() finds it
            // through the proxy.
            p->SetGost(document);
            // UpdateKindBoxes looks proxies up in this list and keeps their boxes disabled.
            form_->run().fixedProxies = {p};
            if (auto* parent = dynamic_cast<TAbsTreeNode*>(Params().Parent);
                parent && p->GetPartOf() != parent)
                p->SetPartOf(parent);
        }
        // The pages show the document (its description and properties), not the proxy.
        if (CommonPages() && p)
            CommonPages()->SetRootObject(p->GetGost());
        // The pages were prepared for the proxy, so the owner is changed only after the document
        // exists; for a new one that is after SetGost above.
        if (GetDescriptionPage() && p)
            GetDescriptionPage()->SetOwnerObject(p->GetGost());
        return proxy;
    }
    // The designation belongs to the document: the proxy's own name is left alone, and a new document
    // shows in the trees by the designation typed so far.
    void ShowTypedName(const QString& name) override {
        // Outside insertion, or when the run is not editable, the document stays null and nothing
        // is written. The comparison of names spares the document a change when the text is the
        // same.
        TGOST* document = Mode() == wmInsert && Editable() ? form_->Document() : nullptr;
        if (document && document->isNew() && !document->isDeleted() && document->GetName() != name)
            document->SetName(name);
    }
    // WizardSetup refills the fields from the document, so typed text must already have reached
    // it; NameChanged, TitleChanged and URLChanged see to that on each change of text.
    void UpdateButtons() override {
        TqorWizard::UpdateButtons();
        form_->WizardSetup();
    }
    // Answers false only when the base step refuses. The call goes to TqorWizard and passes over
    // TAbsTreeLeafWizard, since the name is to be written to the document here and not to the
    // proxy.
    bool ApplyPages() override {
        if (!TqorWizard::ApplyPages())
            return false;
        // A run that may not edit counts as applied, with nothing written.
        if (!Editable())
            return true;
        TGOST* document = form_->Document();
        if (!document)
            return true;
        const QString name = GetName();
        const QString title = form_->edTitle->text().trimmed();
        // Each value is compared first, so applying an untouched page does not mark the document
        // as changed.
        if (document->GetName() != name)
            document->SetName(name);
        if (document->GetTitle() != title)
            document->SetTitle(title);
        // A technical-conditions document nobody set a pattern up for designates its instances by the
        // usual layout, not by the placeholder of a new pattern.
        if (auto* tu = document->GetGost_TU()) {
            // The pattern has to exist before it can be given the usual layout, hence this order;
            // EditPattern makes the same two calls.
            EnsureDesignationPattern(tu);
            MakeDefaultDesignationPattern(tu);
        }
        return true;
    }
    // The form's values join the check sum stream after the base class has committed its pages.
    void CommitPages() override {
        TAbsTreeLeafWizard::CommitPages();
        form_->WriteCheckSum();
    }
    void FillSummary() override { form_->FillSummary(this); }

private:
    TfrmDocumWizard* form_;
};

} // namespace

// ---- Free functions ----

QSize DocumWizardMinSize(int dpi, bool inserting) {
    // The limits hold separate sizes for insertion and for the other modes, and the screen's dpi
    // takes part in the choice.
    return kLimits.At(dpi, inserting);
}

// The kind of step is tested before its index, so the summary and properties pages keep their own
// topics wherever they stand. In insertion, index 1 with another kind gives 732 and index 3 gives
// 18; any other mode gives 18 at once.
int DocumWizardHelpContext(bool inserting, int stepIndex, int stepKind) {
    if (!inserting)
        return 18;
    if (stepKind == wkSummary)
        return 735;
    if (stepKind == wkProperties)
        return 935;
    switch (stepIndex) {
    case 0:
        return 731;
    case 1:
        return 732;
    case 2:
        return 734;
    default:
        return 18;
    }
}

// Goes through all documents of the space and answers the first whose name is equal apart from
// outer spaces and letter case: " ab 1" finds "AB 1". Null means no match, an empty designation or
// no system. The document under edit is passed as except so that it does not find itself.
TGOST* FindDocumentByDesignation(TObjectSpace* space, const QString& designation, TGOST* except) {
    const QString name = designation.trimmed();
    if (!space || !space->GetSystem() || name.isEmpty())
        return nullptr;
    const osys::ClassInfo* cls = space->GetSystem()->model().findClass(QString::fromUtf8(TGOST::ClassName));
    if (!cls)
        return nullptr;
    // The cost grows with the number of documents, and the wizard asks on every step forward and
    // again on applying.
    for (osys::Object* o : space->GetSystem()->extent(cls).items()) {
        auto* document = dynamic_cast<TGOST*>(o);
        // A deleted document may still be in the extent; its designation is free to be used again.
        if (!document || document == except || document->isDeleted())
            continue;
        if (document->GetName().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return document;
    }
    return nullptr;
}

// ---- The wizard form ----

TfrmDocumWizard::TfrmDocumWizard(TDocumWizardRun& run, QWidget* parent)
    : TObjectSpaceForm(parent), run_(run) {
    setObjectName(QStringLiteral("frmDocumWizard"));
    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->WizardClass = QStringLiteral("Gost");
    // The check sum option goes with WriteCheckSum, which feeds the form's values into the
    // wizard's stream.
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard->StatusBar().SetVisible(true);
    Wizard->SetModeCaption(wmInsert, LocalizeString(QStringLiteral("Добавление документа")));
    Wizard->Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));
    // The pages come first, as the handlers below use their controls.
    BuildPages();

    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) { ShowObjectReport(Document()); };
    // Runs when the window appears, with the mode already known, which the constructor cannot rely
    // on.
    Wizard->OnShow = [this](TkxCustomWizard* w) {
        if (run_.openedFor) {
            // A run opened for an existing document starts at index 2, the page of kinds, since
            // that is what the user came to change; in view mode it starts at the first page.
            w->Steps().SetCurrentIndex(w->Mode() == wmInform ? 0 : 2);
        } else if (edName->isEnabled() && !edName->isReadOnly()) {
            edName->setFocus();
        }
        UpdateKindBoxes();
    };
    Wizard->OnStepChange = [this](TkxCustomWizard*) { StepChanged(); };
    Wizard->OnGetHelpContext = [](TkxCustomWizard* w, QVariant& value) {
        TkxWizardStep* step = w->Steps().GetCurrent();
        // The key of the current step serves as the step kind; with no current step it is 0, and
        // the choice falls to the index.
        value =
            DocumWizardHelpContext(w->Mode() == wmInsert, w->Steps().CurrentIndex(), step ? step->Key : 0);
    };
    Wizard->OnGetConstraints = [](TkxCustomWizard* w) {
        // Asked for anew each time, as the mode decides which of the sizes applies.
        w->MinSize = DocumWizardMinSize(LeafWizardScreenDpi(), w->Mode() == wmInsert);
    };
}

TfrmDocumWizard::~TfrmDocumWizard() {
    // Grids and list handles are both children of the form, and QObject deletes children after
    // this body. Letting go of the handles here keeps a grid from referring to a handle that is
    // already gone.
    for (TcxBoldGridTableView* grid : {tvVodudorud, tvSortaments, tvSortamentExs})
        grid->SetBoldHandle(nullptr);
}

// Builds the pages and adds the steps in a fixed order. The indexes are used as plain numbers
// elsewhere: 0 and 2 in OnShow, 0 to 2 in DocumWizardHelpContext, 3 to 5 in ListGrid, StepChanged
// and WizardSetup. A page inserted in between shifts all of them.
void TfrmDocumWizard::BuildPages() {
    auto addStep = [this](QWidget* panel, const char* insert, const char* other) {
        AddModeStep(Wizard, panel, insert, other);
    };
    auto label = [](const char* text, QWidget* parent) {
        return new QLabel(LocalizeString(QString::fromUtf8(text)), parent);
    };

    // 0: the designation, the title and the location.
    pnName = new QWidget(this);
    pnName->setObjectName(QStringLiteral("pnName"));
    auto* nameLayout = new QFormLayout(pnName);
    // Makes an edit on the first page and ties its limit to the member of TGOST that it fills, so
    // a new field here needs the name of its member.
    auto edit = [this](const char* name, const char* member) {
        auto* e = new QLineEdit(pnName);
        e->setObjectName(QString::fromLatin1(name));
        LimitToStoredText(e, {TGOST::ClassName, member});
        return e;
    };
    edName = edit("edName", "name");
    edTitle = edit("edTitle", "title");
    edURL = edit("edURL", "url");
    btnURL = new QToolButton(pnName);
    btnURL->setObjectName(QStringLiteral("btnURL"));
    btnURL->setText(QStringLiteral("..."));
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(edURL, 1);
    urlRow->addWidget(btnURL);
    nameLayout->addRow(label("Обозначение", pnName), edName);
    nameLayout->addRow(label("Наименование", pnName), edTitle);
    nameLayout->addRow(label("Местоположение", pnName), urlRow);
    auto* buttonsRow = new QHBoxLayout;
    btnView = new QPushButton(LocalizeString(QStringLiteral("Просмотр")), pnName);
    btnView->setObjectName(QStringLiteral("btnView"));
    btnPerlax = new QPushButton(LocalizeString(QStringLiteral("Открыть в системе Перлакс/Сантрел")), pnName);
    btnPerlax->setObjectName(QStringLiteral("btnPerlax"));
    buttonsRow->addWidget(btnView);
    buttonsRow->addWidget(btnPerlax);
    buttonsRow->addStretch();
    nameLayout->addRow(buttonsRow);
    addStep(pnName, "Введите основные сведения о документе", "Основные сведения");

    // 1: the description page (docked by the driver).
    pnDescription = MakeDescriptionPanel(this, pnDescriptionEditor);
    addStep(pnDescription, "Введите описание документа", "Описание");

    // 2: the kinds.
    pnDocum = new QWidget(this);
    pnDocum->setObjectName(QStringLiteral("pnDocum"));
    auto* documLayout = new QGridLayout(pnDocum);
    const char* boxNames[3] = {"cbMat", "cbSort", "cbTU"};
    const char* boxTexts[3] = {"Материал", "Сортамент", "Технические условия"};
    // Addresses of the form's members, so that the loop below can create the controls and store
    // them in one go.
    QCheckBox** boxes[3] = {&cbMat, &cbSort, &cbTU};
    QLabel** paths[3] = {&lbMatGroup, &lbSortGroup, &lbTUGroup};
    // The label's object name is built from the box's name without its first two letters: "cbMat"
    // gives "lbMatGroup".
    for (int k = 0; k < 3; ++k) {
        *boxes[k] = new QCheckBox(LocalizeString(QString::fromUtf8(boxTexts[k])), pnDocum);
        (*boxes[k])->setObjectName(QString::fromLatin1(boxNames[k]));
        *paths[k] = new QLabel(pnDocum);
        (*paths[k])->setObjectName(QStringLiteral("lb%1Group").arg(QString::fromLatin1(boxNames[k] + 2)));
        // A group's path is data: shown as typed.
        (*paths[k])->setTextFormat(Qt::PlainText);
        // Each kind takes two rows, the box in row 2k and its group's path in row 2k + 1. The last
        // kind, k = 2, ends at row 5, which leaves row 6 for the pattern button.
        documLayout->addWidget(*boxes[k], k * 2, 0, 1, 2);
        documLayout->addWidget(label("Входит в группу", pnDocum), k * 2 + 1, 0);
        documLayout->addWidget(*paths[k], k * 2 + 1, 1);
        // The clicked signal comes from the user only. Setting the box in UpdateKindBoxes does not
        // raise it, so a refresh never makes or deletes a proxy.
        ConnectGuarded(*boxes[k], &QCheckBox::clicked, this,
                       [this, k](bool checked) { KindClicked(k, checked); });
    }
    btnPattern = new QPushButton(LocalizeString(QStringLiteral("Шаблон обозначения")), pnDocum);
    btnPattern->setObjectName(QStringLiteral("btnPattern"));
    documLayout->addWidget(btnPattern, 6, 0, 1, 2, Qt::AlignLeft);
    documLayout->setRowStretch(7, 1);
    addStep(pnDocum, "Укажите содержание документа", "Документ на...");

    // 3 to 5: the lists.
    auto listPage = [this, &label](QWidget*& page, const char* pageName, TcxBoldGridTableView*& grid,
                                   const char* gridName, QPushButton*& inform, const char* informName) {
        // The page, grid and button are references to the form's pointers, so each call fills
        // three members.
        page = new QWidget(this);
        page->setObjectName(QString::fromLatin1(pageName));
        auto* layout = new QVBoxLayout(page);
        grid = new TcxBoldGridTableView(page);
        grid->setObjectName(QString::fromLatin1(gridName));
        // Whole single rows and no editing: the list is for looking, and the button below acts on
        // the one focused row.
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(grid, 1);
        inform = new QPushButton(LocalizeString(QStringLiteral("Подробнее")), page);
        inform->setObjectName(QString::fromLatin1(informName));
        layout->addWidget(inform, 0, Qt::AlignLeft);
        Q_UNUSED(label);
    };
    listPage(pnVodudorud, "pnVodudorud", tvVodudorud, "tvVodudorud", btnInformMaterial, "btnInformMaterial");
    listPage(pnSortaments, "pnSortaments", tvSortaments, "tvSortaments", btnInformSortament,
             "btnInformSortament");
    listPage(pnSortamentExs, "pnSortamentExs", tvSortamentExs, "tvSortamentExs", btnInformSortamentEx,
             "btnInformSortamentEx");
    // A name shows only where the user's categories permit the object.
    const QString permittedName = QStringLiteral(
        "if safeCast(SelectedAbleObject).categoriesPermited then name else displayValue endif");
    // Materials and sortament instances show displayValue where the categories forbid the name;
    // UpdateInformButtons applies the same permission to their buttons.
    tvVodudorud->AddColumn(permittedName, LocalizeString(QStringLiteral("Наименование")));
    tvSortaments->AddColumn(QStringLiteral("name"), LocalizeString(QStringLiteral("Наименование")));
    tvSortamentExs->AddColumn(permittedName, LocalizeString(QStringLiteral("Наименование")));
    tvSortamentExs->AddColumn(QStringLiteral("code"), LocalizeString(QStringLiteral("Код")));
    addStep(pnVodudorud, "Материалы", "Материалы");
    addStep(pnSortaments, "Сортаменты", "Сортаменты");
    addStep(pnSortamentExs, "Экземпляры сортамента", "Экземпляры сортамента");

    // The location is not in this list; WizardSetup sets its read-only state itself.
    for (QWidget* control : {static_cast<QWidget*>(edName), static_cast<QWidget*>(edTitle)})
        Wizard->ManagedControls().Add(control);

    // The signal also fires when code sets the text. BrowseURL relies on that to store the chosen
    // file, and WizardSetup blocks it while loading.
    connect(edTitle, &QLineEdit::textChanged, this, [this](const QString& t) { TitleChanged(t); });
    connect(edURL, &QLineEdit::textChanged, this, [this](const QString& t) { URLChanged(t); });
    ConnectGuarded(btnURL, &QToolButton::clicked, this, [this] { BrowseURL(); });
    ConnectGuarded(btnView, &QPushButton::clicked, this, [this] { ViewURL(); });
    ConnectGuarded(btnPerlax, &QPushButton::clicked, this, [this] { OpenCard(); });
    ConnectGuarded(btnPattern, &QPushButton::clicked, this, [this] { EditPattern(); });
    // The focused object is read at the click, so the button needs no update of its own target
    // when the focus moves.
    ConnectGuarded(btnInformMaterial, &QPushButton::clicked, this,
                   [this] { ShowObjectInfo(tvVodudorud->GetFocusedObject()); });
    ConnectGuarded(btnInformSortament, &QPushButton::clicked, this,
                   [this] { ShowObjectInfo(tvSortaments->GetFocusedObject()); });
    ConnectGuarded(btnInformSortamentEx, &QPushButton::clicked, this,
                   [this] { ShowObjectInfo(tvSortamentExs->GetFocusedObject()); });
    for (TcxBoldGridTableView* grid : {tvVodudorud, tvSortaments, tvSortamentExs})
        connect(grid, &GridTableView::focusedRecordChanged, this, [this](int) { UpdateInformButtons(); });
}

// The stored object answers for Proxy() as long as the driver has none. The handle exists only
// after BindDriver; the three list expressions start from its value.
void TfrmDocumWizard::SetRootObject(osys::Object* object) {
    root_ = object;
    if (brhProxy_)
        brhProxy_->setValue(object);
}

// Hooks the form to its driver. A driver of another type leaves the form without these handlers
// and lists, and Editable() then stays false.
void TfrmDocumWizard::BindDriver(TqorWizard* driver) {
    driver_ = dynamic_cast<TAbsTreeLeafWizard*>(driver);
    if (!driver_)
        return;
    driver_->OnNameChanged = [this](const QString& text) { NameChanged(text); };
    // After the driver's own handler, which hints the text as typed: the hint is the trimmed text.
    connect(edName, &QLineEdit::textChanged, this,
            [this](const QString& text) { edName->setToolTip(text.trimmed()); });
    // The status line names the document, not the proxy.
    Wizard->OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) { value = StatusText(); };
    // A designation already in use keeps the wizard on its page; CheckDesignation has by then told
    // the user why.
    Wizard->OnCanNext = [this](TkxCustomWizard*, QVariant& value) { value = !CheckDesignation(); };
    // The handler already installed is copied and called from the new one. Plain replacement would
    // drop its work, so it has to be in place before this method runs.
    TkxWizardGetValueEvent apply = Wizard->OnApply;
    Wizard->OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        if (CheckDesignation()) {
            value = false;
            return;
        }
        // With no earlier handler the answer stays true; otherwise that handler may still refuse.
        value = true;
        if (apply)
            apply(w, value);
    };
    // Without a system handle the lists stay unset, and StepChanged tests for that before loading.
    if (osys::SystemHandle* system = driver_->SystemHandle()) {
        brhProxy_ = new osys::ReferenceHandle(system, QStringLiteral("GOST_Proxy"), this);
        // One expression for each list step, in the order of the grids below: entry i belongs to
        // step 3 + i. The first two leave out objects not yet saved; the third reaches the
        // instances through the materials of the technical conditions.
        const char* expressions[3] = {
            "gost.gost_Mat.material->select(not boldObjectIsNew)->orderby(displayValue)",
            "gost.gost_Sort.sortament->select(not boldObjectIsNew)->orderby(displayValue)",
            "gost.gost_TU.sortamentMaterial.sortamentEx->orderby(name)",
        };
        TcxBoldGridTableView* grids[3] = {tvVodudorud, tvSortaments, tvSortamentExs};
        for (int i = 0; i < 3; ++i) {
            // Loaded on the step's first entry only.
            lists_[i] = new osys::ListHandle(brhProxy_, QString::fromUtf8(expressions[i]), nullptr, this);
            // A disabled handle asks the database for nothing while the user stays on the other
            // pages; StepChanged enables it.
            lists_[i]->setEnabled(false);
            grids[i]->SetBoldHandle(lists_[i]);
            // A name beside its code reads whole once the step loads the list.
            KeepColumnsFitToTexts(grids[i]);
        }
    }
}

// The driver's object goes first, as in insertion it is the one made by Start; the root object
// stands in before that.
osys::Object* TfrmDocumWizard::Proxy() const {
    return driver_ && driver_->Object() ? driver_->Object() : root_;
}

// Looked up afresh on each call and null for a deleted proxy, so callers test the answer and do
// not keep it.
TGOST* TfrmDocumWizard::Document() const {
    auto* proxy = dynamic_cast<TGOST_Proxy*>(Proxy());
    return proxy && !proxy->isDeleted() ? proxy->GetGost() : nullptr;
}

// The proxy of the given kind, null when the document has none. A deleted proxy counts as none, so
// a kind just unticked shows as absent while the document still refers to it.
osys::Object* TfrmDocumWizard::KindProxy(int kind) const {
    TGOST* document = Document();
    if (!document)
        return nullptr;
    osys::Object* proxy = nullptr;
    switch (kind) {
    case kMat:
        proxy = document->GetGost_Mat();
        break;
    case kSort:
        proxy = document->GetGost_Sort();
        break;
    case kTU:
        proxy = document->GetGost_TU();
        break;
    default:
        break;
    }
    return proxy && !proxy->isDeleted() ? proxy : nullptr;
}

// Any index other than the first two answers the box of technical conditions, so the result is
// never null once the pages are built.
QCheckBox* TfrmDocumWizard::KindBox(int kind) const {
    switch (kind) {
    case kMat:
        return cbMat;
    case kSort:
        return cbSort;
    default:
        return cbTU;
    }
}

bool TfrmDocumWizard::Editable() const {
    return driver_ && driver_->Editable();
}

// Brings all pages in line with the document and the mode. The driver calls it with each update of
// the buttons, so it must be repeatable and must not change the document.
void TfrmDocumWizard::WizardSetup() {
    TGOST* document = Document();
    const bool inserting = Wizard->Mode() == wmInsert;
    {
        // Loading the fields writes nothing back.
        const QSignalBlocker n(edName), t(edTitle), u(edURL);
        LoadFieldText(edName, document ? document->GetName() : QString());
        LoadFieldText(edTitle, document ? document->GetTitle() : QString());
        LoadFieldText(edURL, document ? document->GetUrl() : QString());
    }
    // The blocked signals would have set the hints and the view button, so that is done by hand
    // here and just below.
    edName->setToolTip(edName->text().trimmed());
    edTitle->setToolTip(edTitle->text().trimmed());
    btnView->setEnabled(!edURL->text().isEmpty());
    const TClientServices& services = ClientServices();
    // The button shows only when there is a document, both hooks are installed and the second one
    // accepts this document.
    btnPerlax->setVisible(document && services.DocumentCard && services.DocumentCardAvailable &&
                          services.DocumentCardAvailable(document));
    const bool inform = Wizard->Mode() == wmInform;
    edURL->setReadOnly(inform);
    if (inform) {
        // A read-only field in view mode takes the page's background and so looks like plain text.
        QPalette palette = edURL->palette();
        palette.setColor(QPalette::Base, pnName->palette().color(QPalette::Window));
        edURL->setPalette(palette);
    }
    btnURL->setVisible(!inform);
    // A list step is seen only outside insertion and only for a kind the document has. With just a
    // technical-conditions proxy, steps 3 and 4 are hidden and step 5 is shown.
    for (int k = 0; k < 3; ++k)
        if (TkxWizardStep* step = Wizard->Steps().GetItem(3 + k))
            step->SetVisible(!inserting && KindProxy(k));
    UpdateKindBoxes();
    UpdateInformButtons();
}

// The document gets the trimmed text while the field keeps what was typed, so a space between two
// words can still be entered. Duplicates are not looked for here but on leaving the page.
void TfrmDocumWizard::NameChanged(const QString& text) {
    const QString trimmed = text.trimmed();
    if (Editable())
        if (TGOST* document = Document(); document && document->GetName() != trimmed)
            document->SetName(trimmed);
}

void TfrmDocumWizard::TitleChanged(const QString& text) {
    const QString trimmed = text.trimmed();
    if (Editable())
        if (TGOST* document = Document(); document && document->GetTitle() != trimmed)
            document->SetTitle(trimmed);
    edTitle->setToolTip(trimmed);
    // The step is judged again, since the title may decide whether the user can go on.
    Wizard->UpdateStep();
}

// Unlike name and title the location is not trimmed, and WriteCheckSum takes it untrimmed as well.
void TfrmDocumWizard::URLChanged(const QString& text) {
    // The location is kept as typed.
    if (Editable())
        if (TGOST* document = Document(); document && document->GetUrl() != text)
            document->SetUrl(text);
    btnView->setEnabled(!text.isEmpty());
}

void TfrmDocumWizard::BrowseURL() {
    if (Wizard->Mode() == wmInform)
        return;
    const QString current = edURL->text();
    // The dialog starts at the present location only if that is an existing file; a web address or
    // a vanished file gives an empty start.
    const QString start = !current.isEmpty() && QFileInfo(current).isFile() ? current : QString();
    const QString chosen =
        DialogService().GetOpenFileName(this, LocalizeString(QStringLiteral("Местоположение")), start,
                                        LocalizeString(QStringLiteral("Все файлы (*)")));
    // An empty answer leaves the location as it was. A chosen file goes through setText, whose
    // signal runs URLChanged and so stores it in the document.
    if (!chosen.isEmpty())
        edURL->setText(chosen);
}

void TfrmDocumWizard::ViewURL() {
    const QString location = edURL->text();
    if (location.isEmpty())
        return;
    // The stored location goes to the desktop's handler as one argument, never through a shell.
    try {
        DialogService().ExecuteFile(location, {}, QStringLiteral("open"));
    } catch (const std::exception& e) {
        // A location that cannot be opened is reported to the user, and the wizard goes on.
        ShowCommandFailure(e);
    }
}

void TfrmDocumWizard::OpenCard() {
    TGOST* document = Document();
    const TClientServices& services = ClientServices();
    // The hook is optional, so the click does nothing where no card window is installed.
    if (!document || !services.DocumentCard)
        return;
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.start = document;
    services.DocumentCard(args);
}

// Sets the boxes from the proxies that really exist, not from the last click, so a choice given up
// halfway leaves no false tick.
void TfrmDocumWizard::UpdateKindBoxes() {
    const bool inform = Wizard->Mode() == wmInform;
    QLabel* paths[3] = {lbMatGroup, lbSortGroup, lbTUGroup};
    for (int k = 0; k < 3; ++k) {
        osys::Object* proxy = KindProxy(k);
        QCheckBox* box = KindBox(k);
        const QSignalBlocker block(box);
        box->setChecked(proxy != nullptr);
        const bool fixed = proxy && std::find(run_.fixedProxies.begin(), run_.fixedProxies.end(), proxy) !=
                                        run_.fixedProxies.end();
        // Three cases lock a box: it stands for the proxy the wizard was opened on, the wizard
        // only shows, or the proxy is listed as fixed for this run.
        box->setEnabled(!(proxy && proxy == Proxy()) && !inform && !fixed);
        auto* element = dynamic_cast<TAbsTreeElement*>(proxy);
        // The path shown is that of the group holding the proxy; a kind without a proxy has an
        // empty line.
        paths[k]->setText(element ? PathOf(element->GetPartOf()) : QString());
    }
    // Only technical conditions have a designation pattern.
    btnPattern->setEnabled(cbTU->isChecked());
}

// The tick is only a wish until the work is done: the user may leave the group dialog or refuse
// the deletion. The refresh afterwards puts the box back to what the document has.
void TfrmDocumWizard::KindClicked(int kind, bool checked) {
    if (checked)
        TickKind(kind);
    else
        UntickKind(kind);
    UpdateKindBoxes();
    Wizard->UpdateStep();
}

// Gives the document a proxy of this kind and asks for the group to put it in. Without a group the
// proxy does not stay.
void TfrmDocumWizard::TickKind(int kind) {
    TGOST* document = Document();
    if (!document || !ObjectSpace || !Editable())
        return;
    const TKindInfo& info = kKinds[kind];
    const osys::Model& model = ObjectSpace->GetSystem()->model();
    auto* proxy = dynamic_cast<TGOST_Proxy*>(KindProxy(kind));
    const bool made = proxy == nullptr;
    if (made) {
        proxy = dynamic_cast<TGOST_Proxy*>(
            ObjectSpace->GetSystem()->create(QString::fromLatin1(info.proxyClass)));
        if (!proxy)
            return;
        // Linked at once, so that KindProxy finds the new proxy from here on.
        proxy->SetGost(document);
    }
    // A proxy that already stands in a group needs no question.
    if (proxy->GetPartOf())
        return;
    QCheckBox* box = KindBox(kind);
    // Disabled while the group dialog is open, so that a second click cannot start the same work
    // again.
    box->setEnabled(false);
    osys::Object* group = nullptr;
    // With no group window installed the group stays null, and the case is treated like a choice
    // given up. The filter text is handed over with its mark unfilled.
    if (const auto& select = ClientServices().SelectGroup)
        group = select(ObjectSpace, nullptr, model.findClass(QString::fromLatin1(info.groupClass)), nullptr,
                       0, info.searchKind,
                       QStringLiteral("GostGroup.allInstances->select(partOf=nil)->filterOnType(%s)"),
                       LocalizeString(QStringLiteral("Выбор группы документов")));
    auto* node = dynamic_cast<TAbsTreeNode*>(group);
    if (node && !node->isDeleted()) {
        proxy->SetPartOf(node);
        // The lock takes in the chosen group and all groups above it, as listed by SelfAndParents.
        ObjectSpace->LockObjectList(Proxy(), SelfAndParents(node));
    } else {
        // No group was chosen, or it has been deleted meanwhile. The proxy is removed, since
        // otherwise the document would keep a link that stands nowhere in the tree.
        osys::ObjectList taken;
        taken.add(proxy);
        ObjectSpace->PrepareSelection(osys::ObjectList(), Proxy(), taken);
        proxy->deleteObject();
    }
    box->setEnabled(true);
}

// The deletion asks first. If the user refuses, the proxy stays and UpdateKindBoxes ticks the box
// again.
void TfrmDocumWizard::UntickKind(int kind) {
    osys::Object* proxy = KindProxy(kind);
    if (!proxy || !Editable())
        return;
    DeleteObjectWithCheck(proxy, dofDelete | dofAsk | dofInteractive | dofRecord | dofUnlockFirst,
                          LocalizeString(QStringLiteral("Удалить связь?")));
}

// Opens the pattern of the technical conditions; without a proxy of that kind there is nothing to
// open.
void TfrmDocumWizard::EditPattern() {
    auto* tu = dynamic_cast<TGOST_TU*>(KindProxy(kTU));
    if (!tu || !ObjectSpace)
        return;
    const bool inform = Wizard->Mode() == wmInform;
    // The editor shows the pattern the document gets at "Готово": a pattern nobody set up yet (the
    // placeholder a new pattern starts with) is given the usual layout first.
    if (!inform) {
        EnsureDesignationPattern(tu);
        MakeDefaultDesignationPattern(tu);
    }
    TDesignationPattern* pattern = tu->GetDesignationPattern();
    // In view mode no pattern is made, so a document may well have none; the editor is then not
    // opened.
    if (!pattern)
        return;
    // View only in view mode and without the right to change patterns.
    const int access = inform || !TdmAdmin::Rights().CanChange(kPatternRightsRow) ? 2 : 1;
    // An installed hook takes the place of the built-in editor and gets the same access value.
    if (const auto& editor = ClientServices().ShowDesignationPatternEditor)
        editor(ObjectSpace, access, pattern, dpmDesign);
    else
        ShowDesignationPatternEditor(ObjectSpace, TDesignationPatternEditorParams{quint8(access)}, pattern,
                                     dpmDesign);
}

// Answers true when another document already has the designation, whatever the user then replies;
// the callers turn that into a refusal to go on. It is more than a test: it asks questions, may
// open the found document and may cancel this wizard.
bool TfrmDocumWizard::CheckDesignation() {
    if (!Editable() || !driver_)
        return false;
    // The wizard's own document is left out, otherwise every document would be its own duplicate.
    TGOST* found = FindDocumentByDesignation(ObjectSpace, driver_->GetName(), Document());
    // Recorded for ShowDocumWizard, which reads it after the run. With no match it is set back to
    // null, so an earlier find is not left behind.
    run_.foundDocument = found;
    if (!found)
        return false;
    if (ConfirmDlg(FillMarks(LocalizeString(QString::fromUtf8(kDuplicate)),
                             {found->GetName(), found->GetTitle(), found->GetTypes()}))) {
        // The wizard is opened on a proxy, so a document without one cannot be shown. With
        // several, the first will do, since the pages show the shared document.
        if (found->GetGost_Proxy().Count() > 0) {
            osys::Object* first = found->GetGost_Proxy()[0];
            TNewObjectParams params;
            InitNewObjectParams(params);
            params.Settings.Mode = wmInform;
            params.Parent = dynamic_cast<TAbsTreeElement*>(first)->GetPartOf();
            // A run of its own: its end leaves this run's values alone.
            TDocumWizardRun view;
            view.openedFor = found;
            RunDocumWizard(ObjectSpace, first, params, view);
        }
    }
    // Offered in insertion only, and only while the found document covers fewer than the three
    // kinds, as otherwise there is no section left to add.
    if (Wizard->Mode() == wmInsert && found->GetGost_Proxy().Count() < 3 &&
        ConfirmDlg(LocalizeString(QString::fromUtf8(kAddToOthers)))) {
        // The flag is set before cancelling; once this run has ended, ShowDocumWizard sees it and
        // opens the found document for editing.
        run_.addToOthers = true;
        Wizard->Cancel();
    }
    return true;
}

// Ties the list steps to their grids by step index; null tells StepChanged that the page has no
// list.
TcxBoldGridTableView* TfrmDocumWizard::ListGrid(int step) const {
    switch (step) {
    case 3:
        return tvVodudorud;
    case 4:
        return tvSortaments;
    case 5:
        return tvSortamentExs;
    default:
        return nullptr;
    }
}

void TfrmDocumWizard::StepChanged() {
    const int index = Wizard->Steps().CurrentIndex();
    TcxBoldGridTableView* grid = ListGrid(index);
    if (!grid)
        return;
    // Steps 3 to 5 become positions 0 to 2 in the arrays of lists and flags: step 4, the
    // sortaments, gives 1.
    const int i = index - 3;
    // The query runs at the first visit only; later visits reuse the loaded list. A missing handle
    // leaves the step without data but does no harm.
    if (!loaded_[i] && lists_[i]) {
        ShowWaitForm(LocalizeString(QStringLiteral("Получение данных...")), this);
        // The handle must be enabled before its list is asked for; the request at once makes the
        // loading happen while the waiting window is up.
        lists_[i]->setEnabled(true);
        lists_[i]->list();
        HideWaitForm();
        loaded_[i] = true;
        ++ListLoads;
    }
    grid->RefreshData();
    grid->setFocus();
    // Puts the focus on the first row when none has it, so that the button below has an object to
    // act on. An empty list is left alone.
    if (grid->GetFocusedRecordIndex() < 0 && grid->GetRecordCount() > 0)
        grid->FocusRecord(0);
    UpdateInformButtons();
}

// Materials and sortament instances need the user's categories to permit them, as with their names
// in the grid; for a sortament a focused row is enough. Nothing focused disables the button.
void TfrmDocumWizard::UpdateInformButtons() {
    auto permitted = [](osys::Object* o) {
        auto* s = dynamic_cast<TSelectedAbleObject*>(o);
        return s && !s->isDeleted() && s->GetCategoriesPermited();
    };
    btnInformMaterial->setEnabled(permitted(tvVodudorud->GetFocusedObject()));
    btnInformSortament->setEnabled(tvSortaments->GetFocusedObject() != nullptr);
    btnInformSortamentEx->setEnabled(permitted(tvSortamentExs->GetFocusedObject()));
}

// Empty until the form has a document, which is the case before the driver has started.
QString TfrmDocumWizard::StatusText() const {
    TGOST* document = Document();
    if (!document)
        return {};
    return FillMarks(QStringLiteral("%s: %s"), {document->GetDisplayName(), document->GetNameAndTitle()});
}

// Writes the values whose change should count as a change of the wizard. The order and number of
// writes must be the same each time, or equal contents would give different sums.
void TfrmDocumWizard::WriteCheckSum() {
    TDataStream& stream = Wizard->CheckSumStream;
    stream.WriteString(edURL->text());
    // Trimmed like the stored title, so an added space at the end is no change.
    stream.WriteString(edTitle->text().trimmed());
    for (int k = 0; k < 3; ++k) {
        // Each kind writes two numbers whether ticked or not, six in all, so ticking or unticking
        // a box changes the sum and not its layout.
        const osys::ObjectIdentity identity = osys::ObjectIdentity::of(KindProxy(k));
        stream.WriteInteger(identity.id);
        stream.WriteInteger(identity.serial);
    }
}

// Rebuilds the summary from the fields and the present proxies. The page is cleared first, so
// coming back to it does not double the sections.
void TfrmDocumWizard::FillSummary(TqorWizard* driver) {
    TframeSummaryPage* page = driver->GetSummaryPage();
    if (!page)
        return;
    page->Clear();
    TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
    main->Add(LocalizeString(QStringLiteral("Обозначение")), edName->text().trimmed());
    main->Add(LocalizeString(QStringLiteral("Наименование")), edTitle->text().trimmed());
    main->Add(LocalizeString(QStringLiteral("Местоположение")), edURL->text());
    TSummarySection* kinds = page->Sections().Add(LocalizeString(QStringLiteral("Документ на")));
    // The name of the kind is the whole message, so the value beside it stays empty.
    for (int k = 0; k < 3; ++k)
        if (KindProxy(k))
            kinds->Add(LocalizeString(QString::fromUtf8(kKinds[k].summaryName)), QString());
    driver->FillSummaryProperties();
    page->Refresh();
}

// ---- The entry ----

namespace {

// One run from start to end. It answers null without opening anything when there is no system or
// the given objects do not fit the mode.
osys::Object* RunDocumWizard(TObjectSpace* space, osys::Object* proxy, const TNewObjectParams& params,
                             TDocumWizardRun& run) {
    if (!space || !space->GetSystem())
        return nullptr;
    const bool inserting = params.Settings.Mode == wmInsert;
    const osys::ClassInfo* cls = nullptr;
    if (inserting) {
        auto* parent = dynamic_cast<TAbsTreeNode*>(params.Parent);
        // In insertion the parent group decides which kind of proxy is made. A group whose leaves
        // are not document proxies is refused, and the proxy argument is not looked at.
        cls = parent ? parent->LeafClass() : nullptr;
        if (!cls ||
            !cls->isA(space->GetSystem()->model().findClass(QString::fromUtf8(TGOST_Proxy::ClassName))))
            return nullptr;
    } else {
        // The other modes need a living proxy, and its own class is used.
        if (!dynamic_cast<TGOST_Proxy*>(proxy) || proxy->isDeleted())
            return nullptr;
        cls = proxy->classInfo();
    }
    TNewObjectParams record = params;
    // Only a copy of the parameters is completed, with the proxy's own group as parent, so the
    // caller's record is left alone.
    if (!inserting && !record.Parent)
        record.Parent = static_cast<TGOST_Proxy*>(proxy)->GetPartOf();
    TWizardEntry e;
    // The run is captured by reference: what the form records there is what the caller reads when
    // the wizard has closed.
    e.MakeForm = [&run] { return new TfrmDocumWizard(run); };
    e.FormClass = &TfrmDocumWizard::staticMetaObject;
    e.ClassName = cls->name;
    e.ObjectClass = cls;
    // The same flags as the driver passes to its base class; the two have to agree on which common
    // pages exist.
    e.Flags = kDocumFlags;
    e.HelpContext = 18;
    e.InsertStepCaptions = {{wkProperties, LocalizeString(QStringLiteral("Введите свойства документа"))}};
    e.MakeDriver = [cls](IWizardHostForm* form, TObjectSpace* s,
                         const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        // The cast relies on MakeForm above, which makes no other type of form.
        return std::make_unique<TDocumWizardDriver>(static_cast<TfrmDocumWizard*>(form), s, p, cls);
    };
    // In insertion no object is passed on; the driver's Start supplies the proxy and its document.
    return ShowObjectWizard(space, inserting ? nullptr : proxy, record, e);
}

} // namespace

// Shows the wizard and answers the result of the first run. That also holds when a second run
// follows, whose own result is not passed on.
osys::Object* ShowDocumWizard(TObjectSpace* space, osys::Object* proxy, const TNewObjectParams& params) {
    TDocumWizardRun run;
    osys::Object* result = RunDocumWizard(space, proxy, params, run);
    TGOST* found = run.foundDocument;
    // Both values come from CheckDesignation. The found document is tested again, because it may
    // have been deleted or have lost its proxies since.
    if (run.addToOthers && found && !found->isDeleted() && found->GetGost_Proxy().Count() > 0) {
        // The run was given up for the existing document: it is edited in a second run, its kinds fixed.
        TDocumWizardRun second;
        // The links the document already has may not be unticked in this run; new ones can be
        // added.
        for (osys::Object* p : found->GetGost_Proxy())
            second.fixedProxies.push_back(p);
        // Makes OnShow start at the page of kinds.
        second.openedFor = found;
        osys::Object* first = found->GetGost_Proxy()[0];
        TNewObjectParams update = params;
        update.Settings.Mode = wmUpdate;
        update.Parent = static_cast<TGOST_Proxy*>(first)->GetPartOf();
        RunDocumWizard(space, first, update, second);
    }
    return result;
}

// ---- The picker ----

const osys::ClassInfo* DocumGroupClass(TObjectSpace* space, const osys::ClassInfo* proxyClass) {
    // Translates a proxy class into the class of its groups by the table of kinds: GOST_TU gives
    // GostTUGroup. Null for a class not in the table, and the picker then shows no tree.
    if (!space || !space->GetSystem() || !proxyClass)
        return nullptr;
    for (const TKindInfo& info : kKinds)
        if (proxyClass->name.compare(QLatin1String(info.proxyClass), Qt::CaseInsensitive) == 0)
            return space->GetSystem()->model().findClass(QString::fromLatin1(info.groupClass));
    return nullptr;
}

// GOST_SORT gives 4. A null or unknown class gives -1.
int DocumSearchKind(const osys::ClassInfo* proxyClass) {
    if (proxyClass)
        for (const TKindInfo& info : kKinds)
            if (proxyClass->name.compare(QLatin1String(info.proxyClass), Qt::CaseInsensitive) == 0)
                return info.searchKind;
    return -1;
}

TfrmDocumSelect::TfrmDocumSelect(TObjectSpace* space, osys::Object* current,
                                 const osys::ClassInfo* proxyClass, const QString& caption, QWidget* parent)
    : TObjectSpaceForm(parent), proxyClass_(proxyClass), current_(current) {
    setObjectName(QStringLiteral("frmDocumSelect"));
    setWindowTitle(caption);
    SetHelpContext(19);
    SetObjectSpace(space);
    resize(440, 480);
    // Set before the tree is described and before the action for a new group, both of which use
    // it.
    groupClass_ = DocumGroupClass(space, proxyClass);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionNewDocument = NamedWindowAction("ActionNewDocument", "Создать новый документ...",
                                          QKeySequence(Qt::Key_Insert), this);
    ActionNewGroup = NamedWindowAction("ActionNewGroup", "Создать новую группу...",
                                       QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", QKeySequence(), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch =
        AddPickerBars(this, layout, {ActionNewDocument, ActionNewGroup, ActionInform, ActionFullCollapse});
    btv = AddPickerTree(this, layout,
                        {ActionSelect, ActionNewDocument, ActionNewGroup, ActionInform, ActionFullCollapse});
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    btnCancel = DialogButton(this, "btnCancel", "О&тмена");
    layout->addLayout(ButtonRow({btnSelect, btnHelp, btnCancel}));

    // Without an evaluator or a known group class the window still opens, with an empty tree.
    if (space && space->Evaluator() && groupClass_ && proxyClass_) {
        // Proxies and documents are read at once: the tree's texts then need no query per node.
        try {
            space->Evaluator()->evaluate(QStringLiteral("GOST_Proxy.allInstances"),
                                         static_cast<osys::Object*>(nullptr));
            space->Evaluator()->evaluate(QStringLiteral("GOST.allInstances"),
                                         static_cast<osys::Object*>(nullptr));
        } catch (const std::exception& e) {
            // Reading ahead only saves time, so a failure is reported later and logged, and the
            // tree is built all the same.
            TellLater(std::current_exception());
            qWarning("document picker: %s", e.what());
        }
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        const QString group = groupClass_->name;
        const QString leaf = proxyClass_->name;
        osys::NodeDescription groupNode;
        groupNode.name = QStringLiteral("Group");
        groupNode.contextClass = group;
        groupNode.textExpression = QStringLiteral("name");
        // Below a group come its subgroups by name and then its proxies by the name of their
        // document. The part names "Group" and "Proxy" must match the descriptions' own names,
        // which is how a group can nest to any depth.
        groupNode.parts = {{QStringLiteral("parts->filterOnType(%1)->orderby(name)").arg(group),
                            QStringLiteral("Group"),
                            {},
                            {}},
                           {QStringLiteral("parts->filterOnType(%1)->orderby(gost.name)").arg(leaf),
                            QStringLiteral("Proxy"),
                            {},
                            {}}};
        osys::NodeDescription proxyNode;
        proxyNode.name = QStringLiteral("Proxy");
        proxyNode.contextClass = leaf;
        proxyNode.textExpression = QStringLiteral("gost.nameAndTitle");
        osys::ObjectTreeModel* model = btv->GetBoldProperties();
        model->setNodeDescriptions({groupNode, proxyNode});
        // The roots are the groups without a parent, limited to the group class of this kind.
        model->setRootParts({{QStringLiteral("%1.allInstances->select(partOf=nil)->orderby(name)").arg(group),
                              QStringLiteral("Group"),
                              {},
                              {}}});
        // Set last, when the descriptions and roots are complete.
        btv->SetBoldHandle(system_.get());
    }
    sbSearch = AddTreeSearchBox(
        this, tbSearch, btv, [this] { return ObjectSpace; }, DocumSearchKind(proxyClass), 18);

    // The button only triggers the action, so button, shortcut and double click share one rule for
    // when a choice is allowed.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (ActionSelect->isEnabled())
            accept();
    });
    ConnectGuarded(ActionNewDocument, &QAction::triggered, this, [this] {
        if (!ActionNewDocument->isEnabled())
            return;
        // The space comes from the parent group, since there is no object yet when a document is
        // being created.
        const TEditorOpener wizard = [](osys::Object* object,
                                        const TNewObjectParams& params) -> osys::Object* {
            return ShowDocumWizard(SpaceOf(params.Parent), object, params);
        };
        NewLeafInTree(ObjectSpace, btv, wizard, true);
        UpdateActions();
    });
    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] {
        if (!ActionNewGroup->isEnabled() || !groupClass_)
            return;
        // The byte array is kept in a variable because the call takes a bare pointer into it.
        const QByteArray name = groupClass_->name.toLatin1();
        NewGroupInTree(ObjectSpace, btv, name.constData(), true);
        UpdateActions();
    });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(FocusedElement());
    });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    // On a group the action is disabled, so a double click there does not close the window.
    connect(btv, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// The member system_ is destroyed before the base class deletes the tree, so the model has to let
// go of it first.
TfrmDocumSelect::~TfrmDocumSelect() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

// A deleted object can still be the current one in the tree; it counts as nothing focused.
osys::Object* TfrmDocumSelect::FocusedElement() const {
    osys::Object* o = btv->GetCurrentObject();
    return o && !o->isDeleted() ? o : nullptr;
}

// Null when a group is focused, which is what keeps a group from being picked as a document.
osys::Object* TfrmDocumSelect::SelectedProxy() const {
    osys::Object* o = FocusedElement();
    return o && proxyClass_ && o->isA(proxyClass_) ? o : nullptr;
}

// The actions are refreshed even when the element was not found, as the focus may have moved all
// the same.
bool TfrmDocumSelect::Locate(osys::Object* element) {
    const bool found = LocateTreeElement(btv, element);
    UpdateActions();
    return found;
}

// Choosing needs a proxy; the details need any focused element; the two creating actions need a
// focused element and the right to create.
void TfrmDocumSelect::UpdateActions() {
    const bool focused = FocusedElement() != nullptr;
    const bool proxy = SelectedProxy() != nullptr;
    ActionSelect->setEnabled(proxy);
    btnSelect->setEnabled(proxy);
    ActionInform->setEnabled(focused);
    const osys::ClassInfo* proxies = nullptr;
    const osys::ClassInfo* groups = nullptr;
    if (ObjectSpace && ObjectSpace->GetSystem()) {
        proxies = ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGOST_Proxy::ClassName));
        groups = ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGostMatGroup::ClassName));
    }
    ActionNewDocument->setEnabled(focused && TdmAdmin::Rights().CanCreateObjectOfClass(proxies));
    ActionNewGroup->setEnabled(focused && TdmAdmin::Rights().CanCreateObjectOfClass(groups));
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

void TfrmDocumSelect::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Only the first showing moves to the given element. Hiding and showing the window again keeps
    // the user's place.
    if (shown_)
        return;
    shown_ = true;
    Locate(current_);
}

osys::Object* ShowDocumSelect(TObjectSpace* space, osys::Object* current, const osys::ClassInfo* proxyClass,
                              const QString& caption) {
    if (!space)
        return nullptr;
    TfrmDocumSelect form(space, current, proxyClass, caption);
    form.btv->setFocus();
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    // Read while the form still exists, as the choice is known only to its tree. Cancelling gives
    // null, and so does a missing space.
    return form.SelectedProxy();
}

void RegisterDocumWindows() {
    RegisterEditor(TEditorKind::DocumentWizard,
                   [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       // In insertion there is no object, so the parent group names the space.
                       return ShowDocumWizard(SpaceOf(object ? object : params.Parent), object, params);
                   });
    ClientServices().ShowDocumSelect = &ShowDocumSelect;
}
