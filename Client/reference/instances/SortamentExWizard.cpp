/*
 * Builds and runs the wizard window for one sortament instance: it chooses the values that form
 * the designation, sets code and status, docks a description page and lists related objects. The
 * entry functions at the end fill a wizard entry whose MakeForm creates the window. A driver is
 * then bound, which supplies the system handle, the editable state and the common pages.
 * SetRootObject puts the instance into a reference handle, and the window's methods read it back
 * through Instance(), so they have to cope with null. Own values are edited by grid row: the grid,
 * the delegate and ChooseValue share the row number as an index into rowDefs_. BindDriver has to
 * come before SetRootObject, because without the driver's system handle no instance is bound.
 */
#include "Client/reference/instances/SortamentExWizard.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/TypoSizeEntry.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/reference/instances/SortamentExViewer.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/handles/Handles.h"

#include "Client/ui/PlainText.h"
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// An instance whose designation its patterns cannot form yet (its document has no pattern, or the
// placeholder of a pattern nobody set up shows) is named so only when the user says so.
bool ConfirmUnsetDesignation(TSortamentEx* instance) {
    // An empty text and the localized placeholder both count as not set up. Any other text passes
    // without a question, so the dialog's answer becomes the result in just those two cases.
    const QString designation = BuildDesignation(instance, DesignationMode);
    if (!designation.isEmpty() && !designation.contains(LocalizeString(QStringLiteral("Не настроен шаблон"))))
        return true;
    return ConfirmWarningDlg(LocalizeString(QStringLiteral("Шаблон обозначения экземпляра сортамента не "
                                                           "настроен.\nОбозначение: \"%1\"\nСохранить "
                                                           "экземпляр сортамента?"))
                                 .arg(designation));
}

constexpr int kHelpContext = 33;
constexpr int kHintMilliseconds = 10000;

// The source lives in a function-local static, created on first use, so setting it does not depend
// on the initialization order of other files. The reference lets the setter and ScreenDpi share
// one object.
TScreenDpiSource& dpiSource() {
    static TScreenDpiSource source;
    return source;
}

// The fields of a sequence in the order the pattern lays them out (nil numbers first).
std::vector<TFieldDef*> nativeOrdered(const TFieldDefList& list) {
    // Sorts a copy, so the pattern's own list keeps its order.
    std::vector<TFieldDef*> fields(list.begin(), list.end());
    // The nil key is computed in 64 bits, one below INT_MIN, so it cannot overflow and still sorts
    // before a field numbered INT_MIN.
    auto key = [](TFieldDef* f) {
        const osys::Value& v = f->value(TFieldDef::M_nativeNumb);
        return v.isNull() ? qint64(INT_MIN) - 1 : qint64(v.asInteger());
    };
    // The stable sort keeps fields with equal numbers in list order. Numbers 3, nil, 1, nil come
    // out as nil, nil, 1, 3, with the two nil fields in their original order.
    std::stable_sort(fields.begin(), fields.end(),
                     [&](TFieldDef* a, TFieldDef* b) { return key(a) < key(b); });
    return fields;
}

// The drop-down of a value cell: it opens at once, and choosing an entry applies it.
class ValueDelegate : public QStyledItemDelegate {
public:
    explicit ValueDelegate(TfrmSortamentExWizard* form) : QStyledItemDelegate(form), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // Returning no editor keeps the property name column read-only even if editing is
        // requested there.
        if (index.column() != TfrmSortamentExWizard::colValue)
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cbValue"));
        const int row = index.row();
        // The list can start with a null entry, which stands for removing the value. It is shown
        // below as a blank line and carries a null pointer as its data.
        const std::vector<osys::Object*> choices = form_->ValueChoices(row);
        TPropDefEnumItem* current = nullptr;
        // The row is checked against the definitions because it is used as a plain index. Without
        // an instance or a matching definition, current stays null and no entry is preselected
        // explicitly.
        if (row < int(form_->RowPropDefs().size()) && form_->Instance())
            current = form_->Instance()->GetEnumPropValue(form_->RowPropDefs()[row]);
        for (osys::Object* choice : choices) {
            auto* item = static_cast<TPropDefEnumItem*>(choice);
            combo->addItem(item ? item->GetItemValue() : QString(),
                           QVariant::fromValue<osys::Object*>(choice));
            // The entry just added is the last one, hence count - 1: with blank, A, B and B as the
            // current value, the index becomes 2. The test for a non-null item keeps the blank
            // entry from matching when there is no current value.
            if (item && item == current)
                combo->setCurrentIndex(combo->count() - 1);
        }
        // The activated signal comes from a user's choice and not from the setCurrentIndex call
        // above, so filling the list does not write to the instance. The cast is needed because
        // createEditor is const while emitting closeEditor is not. The chosen pointer is read out
        // before the editor is closed.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo, row](int i) {
            auto* self = const_cast<ValueDelegate*>(this);
            osys::Object* chosen = combo->itemData(i).value<osys::Object*>();
            // The form refills the grid; the editor closes first so that nothing reads it meanwhile.
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
            form_->ChooseValue(row, chosen);
        });
        // The view places and shows the editor after this function returns, so the popup waits for
        // the next turn of the event loop. With the combo as context, the call is dropped if the
        // editor is destroyed first.
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible())
                combo->showPopup();
        });
        return combo;
    }
    // Both overrides are empty on purpose: createEditor already fills the combo, and a choice
    // reaches the instance through ChooseValue. The base versions would copy data between the cell
    // and the editor, past the instance.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    TfrmSortamentExWizard* form_;
};

} // namespace

// The status numbers double as combo indexes: Setup adds the texts for 0, 1 and 2 in that order,
// and the combo's index is stored as the status. A new status needs a case here and a higher bound
// in Setup. Other numbers give an empty string.
QString SortamentExStatusText(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("Разрешен к применению");
    case 1:
        return QStringLiteral("Ограниченно разрешен");
    case 2:
        return QStringLiteral("Запрещен к применению");
    default:
        return {};
    }
}

// Replaces the reading of the real screen for all later ScreenDpi calls. Passing an empty function
// goes back to the primary screen.
void SetScreenDpiSource(TScreenDpiSource source) {
    dpiSource() = std::move(source);
}

// A set source wins. Otherwise the primary screen's logical vertical resolution is rounded to an
// integer, and 96 is the answer when there is no screen.
int ScreenDpi() {
    if (dpiSource())
        return dpiSource()();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// ---------------------------------------------------------------------------------------------------

TfrmSortamentExWizard::TfrmSortamentExWizard() : kxWizard(this) {
    // The constructor creates the widgets and the four own steps without touching an instance or
    // the driver, since neither exists yet. Handlers set here may run before or after binding, so
    // they test driver_ and Instance() where they need them.
    setObjectName(QStringLiteral("frmSortamentExWizard"));
    kxWizard.WizardClass = QStringLiteral("SortamentEx");
    kxWizard.Options = woUseStdCloseQuery | woUseCheckSum;
    kxWizard.Additional().SetCaption(QStringLiteral("Показать отчет"));

    // Step 0: the own values, the designation and its pattern.
    pnDesignation = new QWidget(this);
    pnDesignation->setObjectName(QStringLiteral("pnDesignation"));
    auto* designationLayout = new QVBoxLayout(pnDesignation);
    gridValues = new QTableWidget(0, 2, pnDesignation);
    gridValues->setObjectName(QStringLiteral("gridValues"));
    gridValues->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    gridValues->horizontalHeader()->setStretchLastSection(true);
    gridValues->verticalHeader()->hide();
    gridValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridValues->setSelectionMode(QAbstractItemView::SingleSelection);
    gridValues->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    // A view does not take ownership of its delegate, so the form is made its parent and deletes
    // it.
    gridValues->setItemDelegateForColumn(colValue, new ValueDelegate(this));
    designationLayout->addWidget(gridValues, 1);
    lblPropDefDescription = new QLabel(pnDesignation);
    lblPropDefDescription->setObjectName(QStringLiteral("lblPropDefDescription"));
    lblPropDefDescription->setTextFormat(Qt::PlainText);
    lblPropDefDescription->setWordWrap(true);
    designationLayout->addWidget(lblPropDefDescription);
    tabsDesignation = new QTabWidget(pnDesignation);
    tabsDesignation->setObjectName(QStringLiteral("tabsDesignation"));
    Viewer = new TfrmSortamentExViewer;
    tabsDesignation->addTab(Viewer, QStringLiteral("Обозначение"));
    pnPattern = new QScrollArea;
    pnPattern->setObjectName(QStringLiteral("pnPattern"));
    tabsDesignation->addTab(pnPattern, QStringLiteral("Шаблон обозначения"));
    designationLayout->addWidget(tabsDesignation, 1);
    Pattern = new TkxDesignationPattern(this);
    Pattern->SetEditable(false);
    Pattern->SetDesignPanel(pnPattern);
    Pattern->OnGetCaption = [](TkxFieldDef* box) { return FieldDefCaption(box->FieldDef()); };
    Pattern->OnMouseEnter = [this](TkxFieldDef* box) { PatternBoxEntered(box); };
    Pattern->OnMouseLeave = [](TkxFieldDef*) { QToolTip::hideText(); };
    // Has to follow the creation of Pattern and pnPattern, since eventFilter uses both without a
    // check.
    Pattern->Canvas()->installEventFilter(this);
    // The row is -1 when the grid has no current cell, and then the description is emptied.
    // FillRows renews rowDefs_ before it changes the row count, so a signal raised by the refill
    // already finds the new definitions.
    connect(gridValues, &QTableWidget::currentCellChanged, this, [this](int row) {
        TPropDef* def = row >= 0 && row < int(rowDefs_.size()) ? rowDefs_[row] : nullptr;
        bool more = false;
        const QString text = def ? GetDescriptionShownText(def, &more) : QString();
        lblPropDefDescription->setText(ShownPlainText(text, more));
    });

    // Step 1: code and status.
    pnCode = new QWidget(this);
    pnCode->setObjectName(QStringLiteral("pnCode"));
    auto* codeLayout = new QVBoxLayout(pnCode);
    auto* codeRow = new QHBoxLayout;
    auto* codeLabel = new QLabel(QStringLiteral("Код"), pnCode);
    edCode = new QLineEdit(pnCode);
    edCode->setObjectName(QStringLiteral("edCode"));
    LimitToStoredText(edCode, {TSortamentEx::ClassName, "code"});
    codeLabel->setBuddy(edCode);
    btnUnlink = new QToolButton(pnCode);
    btnUnlink->setObjectName(QStringLiteral("btnUnlink"));
    btnInfo = new QToolButton(pnCode);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(edCode, 1);
    codeRow->addWidget(btnUnlink);
    codeRow->addWidget(btnInfo);
    codeLayout->addLayout(codeRow);
    auto* statusLabel = new QLabel(QStringLiteral("Статус"), pnCode);
    cbStatus = new QComboBox(pnCode);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    statusLabel->setBuddy(cbStatus);
    codeLayout->addWidget(statusLabel);
    codeLayout->addWidget(cbStatus);
    codeLayout->addStretch(1);
    // This signal also comes from changes made in code, so filling_ keeps ShowInstance from
    // writing back the status it is just displaying. An index of -1 means nothing is selected and
    // must not be stored. The index itself is the status number.
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this](int index) {
        TSortamentEx* instance = Instance();
        if (filling_ || !instance || index < 0 || !driver_ || !driver_->Editable())
            return;
        instance->SetOptions(index);
        kxWizard.UpdateStep();
    });

    // Step 2: the description page is docked into pnDescription.
    pnDescriptionStep = new QWidget(this);
    pnDescriptionStep->setObjectName(QStringLiteral("pnDescriptionStep"));
    auto* descriptionLayout = new QVBoxLayout(pnDescriptionStep);
    pnDescription = new QWidget(pnDescriptionStep);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    // The layout installs itself on the panel, which owns it from then on, so the pointer need not
    // be kept.
    new QVBoxLayout(pnDescription);
    descriptionLayout->addWidget(pnDescription, 1);

    // Step 3: the related objects.
    pnRelated = new QWidget(this);
    pnRelated->setObjectName(QStringLiteral("pnRelated"));
    auto* relatedLayout = new QVBoxLayout(pnRelated);
    btnRelatedInfo = new QPushButton(QStringLiteral("Подробнее"), pnRelated);
    btnRelatedInfo->setObjectName(QStringLiteral("btnRelatedInfo"));
    btnRelatedInfo->setEnabled(false);
    relatedLayout->addStretch(1);
    relatedLayout->addWidget(btnRelatedInfo, 0, Qt::AlignRight);
    ConnectGuarded(btnRelatedInfo, &QPushButton::clicked, this, [this] {
        if (osys::Object* related = summaryFrame_ ? summaryFrame_->FocusedObject() : nullptr)
            ShowObjectInfo(related);
    });

    // The order of the rows decides the step indexes, which other code compares with the st
    // constants: stDesignation, stCode, stDescription, stRelated. Moving a row here without
    // changing those constants would attach checks and help topics to the wrong step.
    const struct {
        QWidget* panel;
        const char* insert;
        const char* shortCaption;
    } steps[] = {
        {pnDesignation, "Сформируйте обозначение экземпляра сортамента", "Обозначение"},
        {pnCode, "Задайте код и статус экземпляра сортамента", "Код и статус"},
        {pnDescriptionStep, "Добавьте описание экземпляра сортамента", "Описание"},
        {pnRelated, nullptr, "Связанные объекты"},
    };
    for (const auto& s : steps) {
        TkxWizardStep* step = kxWizard.Steps().Add();
        step->SetPanel(s.panel);
        step->Key = -1; // own steps: no page kind
        const QString shortCaption = QString::fromUtf8(s.shortCaption);
        // A row without an insert text uses its short caption in insert mode too, as the related
        // objects step does.
        step->SetModeCaption(wmInsert, s.insert ? QString::fromUtf8(s.insert) : shortCaption);
        step->SetModeCaption(wmUpdate, shortCaption);
        step->SetModeCaption(wmInform, shortCaption);
    }
    kxWizard.ManagedControls().Add(edCode);
    kxWizard.ManagedControls().Add(cbStatus);
    kxWizard.ManagedControls().Add(btnUnlink);

    // The events the driver chains its own calls after.
    kxWizard.OnSetup = [this](TkxCustomWizard*) { Setup(); };
    kxWizard.OnShow = [this](TkxCustomWizard*) { ShowInstance(); };
    // The checks return true when a duplicate exists, so the result is inverted to mean that the
    // user may go on. On other steps the value is left as it came in.
    kxWizard.OnCanNext = [this](TkxCustomWizard*, QVariant& value) {
        const int step = kxWizard.Steps().CurrentIndex();
        if (step == stDesignation)
            value = !CheckDuplicate();
        else if (step == stCode && driver_)
            value = !driver_->CheckDuplicateCode();
    };
    kxWizard.OnGetHelpContext = [this](TkxCustomWizard*, QVariant& value) {
        value = StepHelpContext(value.toInt());
    };
    kxWizard.OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) {
        TSortamentEx* instance = Instance();
        value = instance
                    ? QStringLiteral("%1: %2").arg(instance->GetDisplayName(), instance->GetDerivedName())
                    : QString();
    };
    kxWizard.OnGetConstraints = [this](TkxCustomWizard*) {
        // The minimum height depends on the screen resolution: 500 at 96 dots per inch, 520 at any
        // other value. The width stays 550.
        kxWizard.MinSize = QSize(550, ScreenDpi() == 96 ? 500 : 520);
    };
    kxWizard.OnAdditionalClick = [this](TkxCustomWizard*) {
        if (TSortamentEx* instance = Instance())
            ShowObjectReport(instance);
    };
}

TfrmSortamentExWizard::~TfrmSortamentExWizard() {
    // The handle goes first, while the other members are still alive, because its changed handler
    // reads boundInstance_ and driver_.
    instance_.reset();
}

TSortamentEx* TfrmSortamentExWizard::Instance() const {
    // Gives null before SetRootObject has made the handle, when the handle holds no object, and
    // when the object is of another class. Callers ask again each time instead of keeping the
    // pointer, since the instance can be deleted while the window is open.
    return instance_ ? dynamic_cast<TSortamentEx*>(instance_->object()) : nullptr;
}

void TfrmSortamentExWizard::SetNewInstanceLinks(TSortamentMaterial* pair, TTypoSizeValue* typoSize) {
    // The links are just remembered here and written by SetRootObject in insert mode, so this call
    // has to come earlier. CreateSortamentEx makes it while the form is being created.
    newPair_ = pair;
    newTypoSize_ = typoSize;
}

// Connects the form to its driver and wraps events the driver has already chained itself into. It
// must therefore run after that chaining, and once per form: a second call would wrap the wrappers
// and repeat the checks.
void TfrmSortamentExWizard::BindDriver(TqorWizard* driver) {
    driver_ = driver;
    driver->BindCodeEditor(edCode, btnUnlink, btnInfo, [this] { kxWizard.UpdateStep(); });
    Viewer->SetSystemHandle(driver->SystemHandle());
    if (const TSummaryFrameFactory& factory = WizardSlots().SummaryFrame) {
        summaryFrame_ = factory(pnRelated, driver->SystemHandle());
        if (summaryFrame_) {
            // Position 0 puts the frame above the stretch and the button that the constructor
            // added. The cast relies on the panel's layout being the QVBoxLayout made there.
            static_cast<QVBoxLayout*>(pnRelated->layout())->insertWidget(0, summaryFrame_->Widget(), 1);
            summaryFrame_->OnFocusChanged = [this] { UpdateRelatedButton(); };
        }
    } else {
        // With no factory the window still works: summaryFrame_ stays null, its users test for
        // that, and the details button remains disabled.
        TraceEmptyWizardSlot("SummaryFrame");
    }

    // These run around the driver's own calls, which it chained after the form's handlers.
    TkxWizardGetValueEvent apply = kxWizard.OnApply;
    // The previous handler is captured by value before OnApply is overwritten; calling
    // kxWizard.OnApply from inside would recurse. The order is own checks, then the earlier
    // handler, then the question about an unset designation, and a false value at any stage ends
    // the apply.
    kxWizard.OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        value = ApplyChecks();
        if (!value.toBool())
            return;
        if (apply)
            apply(w, value);
        // A read-only run ends here, so it neither asks about the designation nor changes the
        // name.
        if (!value.toBool() || !driver_->Editable())
            return;
        TSortamentEx* instance = Instance();
        // Refusing turns the result to false and returns the user to the designation step, even
        // though the earlier handler has already succeeded.
        if (instance && !ConfirmUnsetDesignation(instance)) {
            value = false;
            kxWizard.Steps().SetCurrentIndex(stDesignation);
            kxWizard.UpdateStep();
            return;
        }
        // A designation longer than the name column gives the name its first characters.
        if (instance)
            instance->EnsureValidDesignation();
    };
    TkxWizardNotifyEvent checkSum = kxWizard.OnGetCheckSum;
    // The earlier part is written first and the form's fields after it. Two checksums can be
    // compared only if the parts go into the stream in the same order each time.
    kxWizard.OnGetCheckSum = [this, checkSum](TkxCustomWizard* w) {
        if (checkSum)
            checkSum(w);
        WriteCheckSum();
    };
    TkxWizardNotifyEvent stepChange = kxWizard.OnStepChange;
    kxWizard.OnStepChange = [this, stepChange](TkxCustomWizard* w) {
        // The summary step is filled by the form itself, and the earlier handler is skipped there.
        // For other steps that handler runs first.
        const int kind = driver_->GetCurrentStepKind();
        if (kind == wkSummary) {
            FillOwnSummary();
            return;
        }
        if (stepChange)
            stepChange(w);
        // Selects the first supplier once the earlier handler has run. An empty list or a missing
        // view is left alone, as there is no row 0 to select.
        if (kind == wkSuppliers)
            if (TcxBoldGridTableView* view = driver_->GetSuppliersView();
                view && view->model().rowCount() > 0)
                view->setCurrentIndex(view->model().index(0, 0));
    };
}

void TfrmSortamentExWizard::SetRootObject(osys::Object* object) {
    auto* instance = dynamic_cast<TSortamentEx*>(object);
    // The remembered links go in before the handle is set, so whatever reacts to the handle
    // already sees them. In other modes they are ignored, and an existing instance keeps its own
    // links.
    if (instance && kxWizard.Mode() == wmInsert) {
        if (newPair_)
            instance->SetSortamentMaterial(newPair_);
        if (newTypoSize_)
            instance->SetTypoSizeValue(newTypoSize_);
    }
    // Without a bound driver there is no system handle, and the method returns with the instance
    // unbound, so Instance() keeps giving null.
    osys::SystemHandle* system = driver_ ? driver_->SystemHandle() : nullptr;
    if (!system)
        return;
    if (!instance_) {
        // The handle is created and connected once; later calls just change its value, so the
        // handler is not connected twice.
        instance_ = std::make_unique<osys::ReferenceHandle>(system, QStringLiteral("SortamentEx"));
        // An instance deleted under the window (an undo, another window) leaves the description
        // editor with nothing to write into.
        connect(instance_.get(), &osys::ElementHandle::changed, this, [this] {
            // boundInstance_ records that an instance was there, which separates losing one from
            // never having had one. Clearing it first makes the handler act once for each loss.
            if (boundInstance_ && !Instance()) {
                boundInstance_ = nullptr;
                if (IWizardDescriptionEditor* editor = driver_ ? driver_->GetDescriptionPage() : nullptr)
                    editor->SetOwnerObject(nullptr);
            }
        });
    }
    instance_->setValue(instance);
    boundInstance_ = instance;
}

void TfrmSortamentExWizard::Setup() {
    {
        // Adding the first entry to an empty combo selects it, which would signal index 0 and
        // could store status 0 in the instance. The blocker covers just this block, so later
        // choices by the user are signalled.
        const QSignalBlocker blocker(cbStatus);
        cbStatus->clear();
        for (int status = 0; status < 3; ++status)
            cbStatus->addItem(SortamentExStatusText(status));
    }
    btnUnlink->setToolTip(QStringLiteral("Удалить связь с кодификатором"));
    btnInfo->setToolTip(QStringLiteral("Подробнее"));
}

void TfrmSortamentExWizard::ShowInstance() {
    TSortamentEx* instance = Instance();
    // While the flag is up, the combo's change handler ignores the new index. It has to be lowered
    // before the user can touch the combo, or choices would be lost.
    filling_ = true;
    edCode->setText(instance ? instance->GetCode() : QString());
    cbStatus->setCurrentIndex(instance ? instance->GetOptions() : -1);
    filling_ = false;
    Viewer->SetSortamentEx(instance);
    if (summaryFrame_)
        summaryFrame_->SetCurrentObject(instance);
    UpdateRelatedButton();
    LoadPattern();
    // The rows must be filled before the search below, which looks in rowDefs_.
    FillRows();
    // The row of the definition asked for, found by identity.
    const auto it = std::find(rowDefs_.begin(), rowDefs_.end(), propDefToFocus_);
    if (!rowDefs_.empty())
        gridValues->setCurrentCell(it == rowDefs_.end() ? 0 : int(it - rowDefs_.begin()), colProperty);
}

void TfrmSortamentExWizard::LoadPattern() {
    TSortamentEx* instance = Instance();
    TDesignationPattern* pattern = instance ? instance->GetDerivedDesignationPattern() : nullptr;
    // The old boxes are cleared before the pattern is tested, so an instance without a pattern
    // shows an empty area and not the previous pattern.
    Pattern->BeginUpdate();
    Pattern->Clear();
    if (pattern) {
        // The order left, top, bottom, right must match the block numbers 0 to 3 used in the loop,
        // or fields would land on the wrong side.
        const TFieldDefList sequences[] = {pattern->GetLeftSequence(), pattern->GetTopSequence(),
                                           pattern->GetBottomSequence(), pattern->GetRightSequence()};
        for (int kind = 0; kind < 4; ++kind)
            for (TFieldDef* field : nativeOrdered(sequences[kind]))
                (new TkxFieldDef(Pattern->Block(kind)))->SetFieldDef(field);
    }
    Pattern->EndUpdate();
    // Every load shows the captions again, undoing a double click that had hidden them.
    Pattern->SetShowCaptions(true);
}

// Rebuilds the grid and rowDefs_ together so that row n and rowDefs_[n] describe the same
// property. Fields without a property definition get no row, so a row number is not a position in
// the pattern. It can be called repeatedly.
void TfrmSortamentExWizard::FillRows() {
    TSortamentEx* instance = Instance();
    rowDefs_.clear();
    std::vector<TFieldDef*> fields;
    if (TDesignationPattern* pattern = instance ? instance->GetDpGost_TU() : nullptr)
        for (TFieldDef* field : pattern->GetFieldDefNativeOrdered())
            if (field->GetPropDef()) {
                fields.push_back(field);
                rowDefs_.push_back(field->GetPropDef());
            }
    // Taken before the row count changes, because shrinking the grid can move or clear the current
    // cell.
    const int current = gridValues->currentRow();
    gridValues->setRowCount(int(fields.size()));
    for (int row = 0; row < int(fields.size()); ++row) {
        auto* name = new QTableWidgetItem(fields[row]->GetShortName());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        gridValues->setItem(row, colProperty, name);
        // The instance needs no test here: fields is empty without one, so the loop body does not
        // run.
        TPropDefEnumItem* item = instance->GetEnumPropValue(rowDefs_[row]);
        // A property without a value still gets a cell, with empty text, so that the user has
        // something to open and choose from.
        auto* value = new QTableWidgetItem(item ? item->GetItemValue() : QString());
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        gridValues->setItem(row, colValue, value);
    }
    // The selection is restored if the row still exists. A current column of -1 is replaced by 0,
    // since setCurrentCell needs a real column.
    if (current >= 0 && current < gridValues->rowCount())
        gridValues->setCurrentCell(current,
                                   gridValues->currentColumn() < 0 ? 0 : gridValues->currentColumn());
    // The properties page leaves the designation values to this step.
    if (IWizardPropertiesZone* zone = driver_ ? driver_->GetPropertiesPage() : nullptr) {
        // Collects the definitions of the instance's values whose domain is marked as a
        // designation one. The list is passed on even when empty, so a refresh hands over the
        // present state.
        std::vector<osys::Object*> fixed;
        if (instance)
            for (TPropValue* value : instance->GetPropValue())
                if (TPropDef* def = value->GetPropDef())
                    if (TPropDefDomain* domain = def->GetPropDefDomain();
                        domain && domain->GetIsDesignation())
                        fixed.push_back(def);
        zone->SetNotEditablePropDefs(fixed);
    }
}

// Brings the grid and the picture up to date after a value change. The pattern boxes are not
// reloaded.
void TfrmSortamentExWizard::RefreshValues() {
    FillRows();
    Viewer->Redraw();
}

std::vector<osys::Object*> TfrmSortamentExWizard::ValueChoices(int row) const {
    std::vector<osys::Object*> choices;
    TSortamentEx* instance = Instance();
    if (!instance || row < 0 || row >= int(rowDefs_.size()))
        return choices;
    TPropDef* def = rowDefs_[row];
    // The null entry means removing the value, so it is offered just when there is a value and it
    // may be edited. For items A and B, a property that has a value gives null, A, B; one without
    // gives A, B.
    if (instance->GetEnumPropValue(def) && driver_ && driver_->Editable())
        choices.push_back(nullptr);
    for (TPropDefEnumItem* item : def->GetItemsOrdered())
        choices.push_back(item);
    return choices;
}

// Called by the delegate with a row number, so the bounds and the editable state are tested again
// before anything is written.
void TfrmSortamentExWizard::ChooseValue(int row, osys::Object* item) {
    TSortamentEx* instance = Instance();
    if (!instance || !driver_ || !driver_->Editable() || row < 0 || row >= int(rowDefs_.size()))
        return;
    // An enum item is added as the value. Null, the blank entry, fails the cast and removes the
    // row's value instead.
    if (auto* enumItem = dynamic_cast<TPropDefEnumItem*>(item))
        instance->AddEnumPropValue(enumItem);
    else
        instance->DeleteEnumPropValue(rowDefs_[row]);
    RefreshValues();
    kxWizard.UpdateStep();
}

void TfrmSortamentExWizard::UpdateRelatedButton() {
    // A missing frame and a frame with nothing focused both disable the button. ShowInstance and
    // the frame's focus event both call this.
    btnRelatedInfo->setEnabled(summaryFrame_ && summaryFrame_->FocusedObject());
}

void TfrmSortamentExWizard::PatternBoxEntered(TkxFieldDef* box) {
    QLabel* label = box ? box->Label() : nullptr;
    if (!label || !box->FieldDef())
        return;
    // The hint appears under the box, 5 pixels in from its left edge, and stays for up to
    // kHintMilliseconds, that is 10 seconds.
    QToolTip::showText(label->mapToGlobal(QPoint(5, label->height())), box->FieldDef()->GetFullName(), label,
                       {}, kHintMilliseconds);
}

// Returns true when a duplicate exists, whatever the user answers. The question merely offers to
// open the duplicate; it is no permission to continue.
bool TfrmSortamentExWizard::CheckDuplicate() {
    TSortamentEx* instance = Instance();
    TSortamentEx* duplicate = instance ? FindDuplicateSortamentEx(instance) : nullptr;
    if (!duplicate)
        return false;
    const QString question = QStringLiteral("Экземпляр сортамента уже присутствует в справочнике.\n"
                                            "Обозначение: %1\nПоказать указанный объект в справочнике?")
                                 .arg(duplicate->GetName());
    if (ConfirmWarningDlg(question)) {
        // The permission is tested before opening, so a duplicate the user may not see produces a
        // message instead of a window.
        if (!duplicate->GetCategoriesPermited())
            ShowError(QStringLiteral("[Объект недоступен]"));
        else
            duplicate->RunInform();
    }
    return true;
}

bool TfrmSortamentExWizard::ApplyChecks() {
    // A read-only run has nothing to save and passes without checks, as does a form with no
    // driver.
    if (!driver_ || !driver_->Editable())
        return true;
    // A new instance is not made on a typo-size row the user never filled in: its designation would
    // lack the size it stands for.
    TSortamentEx* instance = Instance();
    TTypoSizeValue* row = instance ? instance->GetTypoSizeValue() : nullptr;
    // The size row is checked for new instances alone; an existing one can be saved without this
    // test. An empty fault text means the row is in order.
    if (kxWizard.Mode() == wmInsert && row) {
        if (const QString fault = TypoSizeEntryFault(row); !fault.isEmpty()) {
            ShowError(
                LocalizeString(QStringLiteral("Невозможно создать экземпляр сортамента.\n%1")).arg(fault));
            return false;
        }
    }
    // The code is checked first, and a duplicate there skips the second check, so the user does
    // not face both messages in one attempt.
    if (driver_->CheckDuplicateCode() || CheckDuplicate()) {
        kxWizard.Steps().SetCurrentIndex(stDesignation);
        kxWizard.UpdateStep();
        return false;
    }
    return true;
}

// Adds name, code and status to the checksum stream. The order is part of the result, so changing
// it alters the sum of an unchanged instance.
void TfrmSortamentExWizard::WriteCheckSum() {
    TSortamentEx* instance = Instance();
    if (!instance)
        return;
    TDataStream& stream = kxWizard.CheckSumStream;
    stream.WriteString(instance->GetName());
    stream.WriteString(instance->GetCode());
    stream.WriteInteger(instance->GetOptions());
}

void TfrmSortamentExWizard::FillOwnSummary() {
    TframeSummaryPage* page = driver_->GetSummaryPage();
    TSortamentEx* instance = Instance();
    if (!page || !instance)
        return;
    // Cleared on each visit; otherwise returning to the summary would add the same section again.
    page->Clear();
    TSummarySection* section = page->Sections().Add(QStringLiteral("Основные параметры"));
    section->Add(QStringLiteral("Обозначение экземпляра сортамента"), instance->GetDerivedName());
    section->Add(QStringLiteral("Код"), instance->GetCode());
    // The text comes from the combo and not from the instance, so it relies on ShowInstance and
    // the change handler keeping the two in step.
    section->Add(QStringLiteral("Статус"), cbStatus->currentText());
    // Flags is a bit set, so the test is a mask: properties are summarized just when the run was
    // started with that page.
    if (driver_->Flags() & wfProperties)
        driver_->FillSummaryProperties();
    if (driver_->CommonPages() && driver_->CommonPages()->SuppliersShown())
        driver_->FillSummarySuppliers();
    page->Refresh();
}

// Own steps are recognized by index and common pages by kind, in that order. For example, stCode
// gives 938 at once, while the suppliers page falls through the first switch and gives 941. The
// related objects step matches neither and gets the fallback, as do all steps outside insert mode.
int TfrmSortamentExWizard::StepHelpContext(int fallback) {
    if (kxWizard.Mode() != wmInsert)
        return fallback;
    const int index = kxWizard.Steps().CurrentIndex();
    switch (index) {
    case stDesignation:
        return 937;
    case stCode:
        return 938;
    case stDescription:
        return 939;
    default:
        break;
    }
    switch (driver_ ? driver_->GetCurrentStepKind() : -1) {
    case wkSummary:
        return 942;
    case wkProperties:
        return 940;
    case wkSuppliers:
        return 941;
    default:
        return fallback;
    }
}

bool TfrmSortamentExWizard::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the empty design area goes back to the start and shows or hides the captions.
    if (watched == Pattern->Canvas() && event->type() == QEvent::MouseButtonDblClick) {
        // Returning true below ends the handling of the double click, so the canvas itself does
        // not receive it.
        pnPattern->horizontalScrollBar()->setValue(0);
        Pattern->SetShowCaptions(!Pattern->ShowCaptions());
        return true;
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Describes the wizard for both viewing or editing and creating. The prepare function is copied
// into MakeForm and runs on the new form before it is handed out, which is the place for settings
// needed before binding. The space must not be null, since it is used at once; both callers test
// it.
TWizardEntry SortamentExEntry(TObjectSpace* space, int flags,
                              std::function<void(TfrmSortamentExWizard*)> prepare) {
    TWizardEntry e;
    e.MakeForm = [prepare] {
        auto* form = new TfrmSortamentExWizard;
        if (prepare)
            prepare(form);
        return form;
    };
    e.FormClass = &TfrmSortamentExWizard::staticMetaObject;
    e.DriverKind = TWizardEntry::Plain;
    e.Flags = flags;
    e.ObjectClass = space->GetSystem()->model().findClass(QStringLiteral("SortamentEx"));
    e.ClassName = QStringLiteral("SortamentEx");
    e.HelpContext = kHelpContext;
    e.InsertCaption = QStringLiteral("Добавление экземпляра сортамента");
    e.InsertStepCaptions = {{wkProperties, QStringLiteral("Добавьте свойства экземпляра сортамента")}};
    return e;
}

osys::Object* RunSortamentExWizard(TObjectSpace* space, const TNewObjectParams& params,
                                   TSortamentEx* instance, TPropDef* propDefToFocus) {
    if (!space)
        return nullptr;
    // This run has no summary flag, unlike CreateSortamentEx, and passes on the caller's
    // parameters unchanged.
    const TWizardEntry entry = SortamentExEntry(
        space, wfProperties | wfDescription | wfSuppliers,
        [propDefToFocus](TfrmSortamentExWizard* form) { form->SetPropDefToFocus(propDefToFocus); });
    // The instance's values follow their sources: a cancelled run that restored them is read anew by
    // whatever shows them, so nothing needs to be invalidated here.
    return ShowObjectWizard(space, instance, params, entry);
}

// The viewer frame as the window-services table hands it out; it lives as long as the frame.
class TSortamentExViewerSlot : public QObject, public TClientServices::ISortamentExViewer {
public:
    // The frame is the QObject parent, so deleting the frame deletes this adapter and frame_
    // cannot outlive its target.
    explicit TSortamentExViewerSlot(TfrmSortamentExViewer* frame) : QObject(frame), frame_(frame) {}
    QWidget* Widget() override { return frame_; }
    void SetSortamentEx(osys::Object* instance) override {
        frame_->SetSortamentEx(dynamic_cast<TSortamentEx*>(instance));
    }
    osys::Object* GetSortamentEx() const override { return frame_->GetSortamentEx(); }

private:
    TfrmSortamentExViewer* frame_;
};

} // namespace

bool ShowSortamentExWizard(TObjectSpace* space, const TNewObjectParams& params, TSortamentEx* instance,
                           TPropDef* propDefToFocus) {
    // A null result, including the one for a missing space, is reported as false.
    return RunSortamentExWizard(space, params, instance, propDefToFocus) != nullptr;
}

// Starts the wizard without an instance and gives back the one it returns, or null. The pair and
// the size row travel through the prepare function to SetNewInstanceLinks and are written when the
// new object is bound.
TSortamentEx* CreateSortamentEx(TObjectSpace* space, TSortamentMaterial* pair, TTypoSizeValue* typoSize,
                                const TAcceptedProc& accepted) {
    if (!space)
        return nullptr;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings = DialogSettingsNew;
    params.Accepted = accepted;
    TWizardEntry entry = SortamentExEntry(
        space, wfSummary | wfProperties | wfDescription | wfSuppliers,
        [pair, typoSize](TfrmSortamentExWizard* form) {
            form->SetNewInstanceLinks(pair, typoSize);
            // The step is hidden and not removed, so the indexes of the steps stay equal to the st
            // constants.
            form->kxWizard.Steps().GetItem(TfrmSortamentExWizard::stRelated)->SetVisible(false);
        });
    // Added to the properties caption already in the entry, because assigning a new list would
    // drop that one.
    entry.InsertStepCaptions.push_back(
        {wkSuppliers,
         QStringLiteral("Добавьте информацию о производителях и поставщиках экземпляра сортамента")});
    return dynamic_cast<TSortamentEx*>(ShowObjectWizard(space, nullptr, params, entry));
}

// Must run before the editor dispatch or the window services are asked for these windows. Objects
// arrive as the base class and are cast; one of another class becomes null.
void RegisterSortamentExWindows() {
    RegisterEditor(TEditorKind::SortamentExWizard, [](osys::Object* object, const TNewObjectParams& params) {
        auto* instance = dynamic_cast<TSortamentEx*>(object);
        return RunSortamentExWizard(FindObjectSpace(object), params, instance, nullptr);
    });
    ClientServices().ShowSortamentExWizard = [](TObjectSpace* space, const TNewObjectParams& params,
                                                osys::Object* instance, osys::Object* propDef) {
        return ShowSortamentExWizard(space, params, dynamic_cast<TSortamentEx*>(instance),
                                     dynamic_cast<TPropDef*>(propDef));
    };
    ClientServices().SortamentExViewer = [](QWidget* parent) -> TClientServices::ISortamentExViewer* {
        auto* frame = new TfrmSortamentExViewer(parent);
        // The caller receives the adapter, but the frame owns it. A frame created without a parent
        // has to be deleted through its widget, and the adapter then goes with it.
        return new TSortamentExViewerSlot(frame);
    };
}
