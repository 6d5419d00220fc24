/*
 * Runs the wizard that inserts, edits or shows a sortament, and computes what it needs: checksums,
 * duplicates, the effect of a shape change and the typo-size values that follow the defining
 * sizes. ShowSortamentWizard hands over factories for the form and its driver and keeps one run
 * record on its stack. SetRootObject stores the starting state in that record, so it has to run
 * before the user edits anything. The button handlers change the sortament directly and then
 * refresh the fields, the step and the buttons. On apply, the form checks the data, calls the
 * handler installed before its own, and then brings rows and codification codes into line with the
 * changes. After the window closes, the same record decides whether the typo-size editor opens.
 */
#include "Client/reference/sortaments/SortamentWizard.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/reference/typosizes/AllowedTypoSizes.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/TypoSizeRoutines.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The marks are filled by position in CheckDuplicateSortament: name, document, processing, group.
// A change of their order here needs the same change there.
const char* const kDuplicate =
    "Сортамент уже присутствует в справочнике.\n  Наименование: %s\n  Документ: %s\n  "
    "Обработка: %s\n  Группа: %s\nПоказать указанный сортамент в справочнике?";
const char* const kShapeQuestion =
    "Изменение или удаление формы у сортамента приведет к изменению в\nкодификации "
    "или обозначениях экземпляров сортамента.\n\nПродолжить?";
// Takes the display values of the pair's material and of its document, in this order; a missing
// one is passed on as none to DisplayValueOrEmpty.
const char* const kDeleteOne = "Удалить связь с материалом: %s %s?";
const char* const kDeleteMany = "Удалить связи с выбранными материалами (%d шт.)?";
// Evaluated from the bound sortament. While varSwitchAbility is false, only pairs whose material
// is `abilited` are listed; when it is true, the condition holds for each pair. WizardShow sets
// the variable from the administrator right.
const char* const kPairs =
    "sortamentMaterial->select(varSwitchAbility or material.abilited)->orderby(material.name)";
// Summary, properties, description, name list.
constexpr int kSortamentFlags = 46;
// Caps the read-only shape and processing fields. QLineEdit applies its maximum length also to
// text set by code, so a longer name would be shown cut.
constexpr int kMemberLength = 50;
// The index follows from the order of the AddModeStep calls in BuildPages: main data 0,
// description 1, defining sizes 2, pairs 3. A page put in before the pairs has to move this number
// and the help contexts too.
constexpr int kPairsStep = 3;
// The width of the button at the right end of a button cell.
constexpr int kCellButtonWidth = 20;

const TWizardSizeLimits kLimits{{450, 400}, {450, 400}, {510, 465}, {510, 445}};

// Joins id and session serial, so id 17 with serial 2 gives "17.2". Two objects that share an id
// but differ in serial still give different text; no object gives an empty string.
QString Identity(osys::Object* object) {
    return object ? QStringLiteral("%1.%2").arg(object->id()).arg(object->sessionSerial()) : QString();
}

// Answers null when the space or its system is missing, and the callers pass that result on
// unchecked.
const osys::ClassInfo* ClassOf(TObjectSpace* space, const char* name) {
    return space && space->GetSystem() ? space->GetSystem()->model().findClass(QString::fromUtf8(name))
                                       : nullptr;
}

// A cell that shows its text with a button at its right end.
class ButtonCellDelegate : public QStyledItemDelegate {
public:
    // The predicate is asked at each paint, so a change of mode shows with the next repaint
    // without a new delegate. The delegate only draws: the click is recognised by the grid's
    // clicked handler in BuildPages, which uses the same button width.
    ButtonCellDelegate(std::function<bool()> withButton, QObject* parent)
        : QStyledItemDelegate(parent), withButton_(std::move(withButton)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!withButton_()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // A narrowed copy of the option makes the text end before the button. With a right edge at
        // 169, the text ends at 149 and the button covers 150 to 167.
        QStyleOptionViewItem text = option;
        text.rect.setRight(option.rect.right() - kCellButtonWidth);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton button;
        button.rect = QRect(option.rect.right() - kCellButtonWidth + 1, option.rect.top() + 1,
                            kCellButtonWidth - 2, option.rect.height() - 2);
        button.text = QStringLiteral("...");
        // The state is built by hand because no real button stands behind the drawing; without
        // State_Enabled the style would paint it greyed.
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

private:
    std::function<bool()> withButton_;
};

// The leaf driver with the sortament's own setup, checksum and summary.
class TSortamentWizardDriver : public TAbsTreeLeafWizard {
public:
    // The base class receives the form's wizard, name field and group label here, so the form must
    // have built its pages before the driver is made. The form is kept as a plain pointer and has
    // to outlive the driver's calls into it.
    TSortamentWizardDriver(TfrmSortamentWizard* form, TObjectSpace* space, const TNewObjectParams& params,
                           const osys::ClassInfo* cls)
        : TAbsTreeLeafWizard(form->Wizard, space, params, &TfrmSortamentWizard::staticMetaObject,
                             kSortamentFlags, cls, QString::fromUtf8(TSortament::ClassName), form->edName,
                             form->lbPartOf),
          form_(form) {}

    // The form's setup runs after the base class has done its part, and again with each call, so
    // whatever WizardSetup does must bear repeating.
    void UpdateButtons() override {
        TAbsTreeLeafWizard::UpdateButtons();
        form_->WizardSetup();
    }
    // The form appends its values after those of the base class. The checksum covers a sequence,
    // so this order has to stay the same between two sums that are compared.
    void CommitPages() override {
        TAbsTreeLeafWizard::CommitPages();
        form_->WizardGetCheckSum();
    }
    void FillSummary() override { form_->FillSummary(); }

private:
    TfrmSortamentWizard* form_;
};

} // namespace

// ---- What the wizard computes ----

void WriteDefiningSizes(TDataStream& stream, TSortament* sortament) {
    // No sortament writes nothing, which makes its hash that of an empty stream.
    if (!sortament)
        return;
    // Name and number are both written, so a mere reordering counts as a change: swapping sizes 1
    // and 2 keeps the names but pairs them with other numbers. Renaming a definition changes the
    // result as well.
    for (TSortamentPropDef* link : sortament->GetSortamentPropDef()) {
        TPropDef* def = link->GetPropDef();
        // A link without a definition still writes an empty name and its number, so adding or
        // removing such a link is noticed too.
        stream.WriteString(def ? def->GetName() : QString());
        stream.WriteInteger(link->GetOptions());
    }
}

// Taken at the start of a run and again after the wizard closes; a difference means the defining
// sizes changed. It shares its writer with the wizard's checksum, so both see the same kinds of
// change.
quint64 DefiningSizesHash(TSortament* sortament) {
    TDataStream stream;
    WriteDefiningSizes(stream, sortament);
    return stream.GetHash();
}

// A duplicate has the same document, the same processing and the same name, with outer blanks and
// case ignored: "Лист " matches "лист". Without a document or with a blank name nothing can match.
// The first match is returned, and the sortament itself and deleted ones are passed over.
TSortament* FindDuplicateSortament(TSortament* sortament, const QString& name) {
    const QString trimmed = name.trimmed();
    TGOST_SORT* document = sortament ? sortament->GetGost_SORT() : nullptr;
    if (!document || trimmed.isEmpty())
        return nullptr;
    // Compared by pointer, and none equals none: two sortaments without processing can be
    // duplicates, while one with and one without cannot.
    TProcessing* processing = sortament->GetProcessing();
    for (TSortament* other : document->GetSortament()) {
        if (other == sortament || other->isDeleted() || other->GetProcessing() != processing)
            continue;
        // Compared ignoring case, as the catalogue's text columns compare.
        if (other->GetName().trimmed().compare(trimmed, Qt::CaseInsensitive) == 0)
            return other;
    }
    return nullptr;
}

// Only insert mode has contexts of its own; 0 means none, and the caller then leaves the wizard's
// value alone. The index is looked at before the kind, so step 2 gives 755 whatever its kind,
// while step 5 gives 759 if it is the summary.
int SortamentWizardHelpContext(bool inserting, int stepIndex, int stepKind) {
    if (!inserting)
        return 0;
    switch (stepIndex) {
    case 0:
        return 751;
    case 1:
        return 752;
    case 2:
        return 755;
    case 3:
        return 757;
    default:
        break;
    }
    if (stepKind == wkSummary)
        return 759;
    if (stepKind == wkProperties)
        return 758;
    return 0;
}

QSize SortamentWizardMinSize(int dpi, bool inserting) {
    return kLimits.At(dpi, inserting);
}

// Finds the sortament's instances that a change of `shape` touches. Candidates come from two
// sources: instances that depend on the shape directly, and instances found under documents whose
// designation pattern contains the shape. They are then matched with the sortament's own
// instances. The result is empty when the object space, the shape or the persistence is missing.
osys::ObjectList ShapeChangeAffectedInstances(TSortament* sortament, TShape* shape) {
    osys::ObjectList affected;
    TObjectSpace* space = sortament ? FindObjectSpace(sortament) : nullptr;
    if (!space || !shape || !space->SystemPersistence())
        return affected;
    ShowWaitForm(LocalizeString(QStringLiteral("Получение данных...")));
    // The destructor takes the wait window down on each way out, including an exception from the
    // database queries below.
    struct Hide {
        ~Hide() { HideWaitForm(); }
    } hide;
    TObjectIdList ids;
    // The shape's dependents can be of several classes; the cast keeps the sortament instances and
    // drops the rest.
    for (TNameAbleObject* o : shape->GetDependedObjects())
        if (dynamic_cast<TSortamentEx*>(o))
            ids.AddUnique(o->id());
    TFastSortamentEx fast(*space->SystemPersistence(), space->Connection());
    // Patterns owned by anything other than a TGOST_TU are passed over. The ids found for each
    // document go into the same list as the direct dependents.
    for (TDesignationPattern* pattern : shape->GetMemberOfDesignationPattern())
        if (auto* document = dynamic_cast<TGOST_TU*>(pattern->GetOwner()))
            fast.FillIds(document, ids, {}, ClassOf(space, TGOST_TU::ClassName));
    TObjectIdList own;
    fast.FillIds(sortament, own, {}, ClassOf(space, TSortament::ClassName));
    IntersectIdLists(ids, own);
    // Turns ids back into objects. The test reads `own`, so that list decides what is reported,
    // and an instance deleted in memory is left out even if its id was found.
    for (TSortamentEx* instance : sortament->GetSortamentEx())
        if (!instance->isDeleted() && own.Contains(instance->id()))
            affected.add(instance);
    return affected;
}

// Only "yes" lets the change go on. "More" opens the list of dependents and still answers false,
// so the user has to start the change again after looking at it.
bool ConfirmShapeChange(TSortament* sortament, TShape* oldShape, const osys::ObjectList& instances) {
    TDialogRec rec;
    InitDialogRec(rec);
    rec.Buttons = mbYes | mbNo | mbMore;
    rec.DialogType = mtWarning;
    rec.Caption = QStringLiteral("Qorvald");
    rec.Text = LocalizeString(QString::fromUtf8(kShapeQuestion));
    const int answer = ExecuteDialogRec(rec);
    if (answer == mrYes)
        return true;
    if (answer == mrMore)
        ShowShapeDependents(oldShape, sortament, instances);
    return false;
}

// ---- Typo-size values ----

TPropValuesIndicator::TPropValuesIndicator(TSortament* sortament, TPropDef* def) : def_(def) {
    // The rows are copied before the job starts, so each item index keeps meaning the same row
    // while values are created or deleted. Without a sortament there are no rows to process.
    if (sortament)
        for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
            rows_ << row;
}

QString TDeletePropValuesIndicator::GetCaption() {
    return FillMarks(LocalizeString(QStringLiteral("Удаление свойств \"%s\"")),
                     {def_ ? def_->GetName() : QString()});
}

// Handles one row: removes each value it holds for the definition and leaves the values of other
// definitions in place.
void TDeletePropValuesIndicator::ExecuteItem(int index, bool&) {
    // value() answers null for an index outside the list, so a bad index and a deleted row end in
    // the same early return.
    TTypoSizeValue* row = rows_.value(index);
    if (!row || row->isDeleted())
        return;
    const TPropValueList values = row->GetPropValue();
    // Goes from the end so that a deletion cannot shift the entries still to be visited: with
    // matches at 1 and 3, removing 3 first leaves 1 where it was.
    for (int i = values.Count() - 1; i >= 0; --i)
        if (TPropValue* value = values[i]; !value->isDeleted() && value->GetPropDef() == def_)
            value->deleteObject();
}

QString TAddPropValuesIndicator::GetCaption() {
    return FillMarks(LocalizeString(QStringLiteral("Создание свойств \"%s\"")),
                     {def_ ? def_->GetName() : QString()});
}

// Gives one row a value for the definition. A row that already has one is left as it is, which
// makes a repeated run harmless to the values the user entered.
void TAddPropValuesIndicator::ExecuteItem(int index, bool&) {
    TTypoSizeValue* row = rows_.value(index);
    if (!row || row->isDeleted() || !def_)
        return;
    // A row the save's designation rebuild completed holds its value already: never a second one.
    if (row->HasPropValue(def_, nullptr))
        return;
    // The value is created in the row's own space and is then tied to both its definition and its
    // row. TDeletePropValuesIndicator later finds it through exactly these two links.
    auto* value = static_cast<TPropValue*>(row->space().create(QString::fromUtf8(TPropValue::ClassName)));
    value->SetPropDef(def_);
    value->SetPropHavingObject(row);
    // A negative answer means that the property type has no format of its own to set; 0 is a real
    // format and is stored.
    if (const int format = NewTypoSizeFormatType(def_->GetPropType()); format >= 0)
        value->SetFormatType(format);
}

// Compares the definitions the run started with to the present ones and treats only the
// difference. With {a, b} remembered and {b, c} now, the values of a are deleted, those of c are
// created, and b keeps what the user entered.
void SynchronizeTypoSizeValues(TSortament* sortament, const std::vector<TPropDef*>& remembered) {
    if (!sortament || sortament->isDeleted())
        return;
    // Copied before any job runs, so both loops work on one fixed list while the jobs change the
    // model.
    std::vector<TPropDef*> current;
    for (TPropDef* def : sortament->GetPropDef())
        current.push_back(def);
    // Definitions are compared by pointer, so one replaced by another of the same name counts as a
    // deletion and an addition.
    auto contains = [](const std::vector<TPropDef*>& list, TPropDef* def) {
        return std::find(list.begin(), list.end(), def) != list.end();
    };
    for (TPropDef* def : remembered) {
        if (!def || contains(current, def))
            continue;
        TDeletePropValuesIndicator job(sortament, def);
        ExecuteIndicator(job);
    }
    for (TPropDef* def : current) {
        if (contains(remembered, def))
            continue;
        TAddPropValuesIndicator job(sortament, def);
        ExecuteIndicator(job);
    }
}

// ---- The form ----

TfrmSortamentWizard::TfrmSortamentWizard(TSortamentWizardRun* run, QWidget* parent)
    : TObjectSpaceForm(parent), run_(run) {
    setObjectName(QStringLiteral("frmSortamentWizard"));
    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->WizardClass = QStringLiteral("Sortament");
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard->StatusBar().SetVisible(true);
    Wizard->SetModeCaption(wmInsert, LocalizeString(QStringLiteral("Добавление сортамента")));
    Wizard->Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));
    // The pages come before the form's own events because those handlers read the grid, the fields
    // and the steps.
    BuildPages();

    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) {
        ShowErrorsOf([this] { WizardAdditionalClick(); });
    };
    Wizard->OnShow = [this](TkxCustomWizard*) { WizardShow(); };
    Wizard->OnStepChange = [this](TkxCustomWizard*) { WizardStepChange(); };
    // Before a driver is bound the step kind is -1. A context of 0 leaves `value` untouched, so
    // the help context the wizard already had stays in force.
    Wizard->OnGetHelpContext = [this](TkxCustomWizard* w, QVariant& value) {
        const int context = SortamentWizardHelpContext(w->Mode() == wmInsert, w->Steps().CurrentIndex(),
                                                       driver_ ? driver_->GetCurrentStepKind() : -1);
        if (context)
            value = context;
    };
    Wizard->OnGetConstraints = [](TkxCustomWizard* w) {
        w->MinSize = SortamentWizardMinSize(LeafWizardScreenDpi(), w->Mode() == wmInsert);
    };
}

TfrmSortamentWizard::~TfrmSortamentWizard() {
    // The grid and the list handle are both children of the form and are destroyed one after the
    // other. Letting go of the handle here keeps the grid from referring to it during that time.
    tvSortamentMaterial->SetBoldHandle(nullptr);
}

// Builds the form's own pages in the order on which the step indexes rely, then connects the
// controls. Nothing here depends on the wizard's mode: WizardSetup and UpdateButtons hide and
// disable things once the mode and the sortament are known.
void TfrmSortamentWizard::BuildPages() {
    auto label = [](const char* text, QWidget* parent) {
        return new QLabel(LocalizeString(QString::fromUtf8(text)), parent);
    };
    auto toolButton = [](const char* name, const char* text, const char* hint, QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        // Set as source text here; WizardSetup passes the hint through LocalizeString.
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    auto pickerField = [](const char* name, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    // The first widget takes the spare width and the others keep their own size, so a field grows
    // while the buttons beside it do not.
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* r = new QHBoxLayout;
        bool first = true;
        for (QWidget* w : widgets) {
            r->addWidget(w, first ? 1 : 0);
            first = false;
        }
        return r;
    };
    // The button has no handler of its own; it triggers the action, and the action's handler does
    // the work. Its visibility and enabled state are copied from the action by the connection made
    // further down.
    auto pushButton = [](const char* name, QAction* action, QWidget* parent) {
        auto* b = new QPushButton(action->text(), parent);
        b->setObjectName(QString::fromLatin1(name));
        ConnectGuarded(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    auto makeAction = [this](const char* name, const char* caption) {
        auto* a = new QAction(LocalizeString(QString::fromUtf8(caption)), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    // 0: the main data.
    pnName = new QWidget(this);
    pnName->setObjectName(QStringLiteral("pnName"));
    auto* form = new QFormLayout(pnName);
    edName = new QComboBox(pnName);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setEditable(true);
    // Without this, pressing Enter in the editable field would add the typed name to the drop-down
    // list.
    edName->setInsertPolicy(QComboBox::NoInsert);
    LimitToStoredText(edName, {TSortament::ClassName, "name"});
    lbPartOf = new QLabel(pnName);
    lbPartOf->setObjectName(QStringLiteral("lbPartOf"));
    // Keeps a group name that happens to contain markup characters from being read as rich text.
    lbPartOf->setTextFormat(Qt::PlainText);
    edDocum = pickerField("edDocum", pnName);
    btnSelectDocument = toolButton("btnSelectDocument", "...", "Выбор документа", pnName);
    btnInformDocument = toolButton("btnInformDocument", "?", "Подробнее", pnName);
    edShape = pickerField("edShape", pnName);
    edShape->setMaxLength(kMemberLength);
    btnSelectShape = toolButton("btnSelectShape", "...", "Выбор формы", pnName);
    btnDeleteShape = toolButton("btnDeleteShape", "X", "Очистить", pnName);
    btnInformShape = toolButton("btnInformShape", "?", "Подробнее", pnName);
    edProcessing = pickerField("edProcessing", pnName);
    edProcessing->setMaxLength(kMemberLength);
    btnSelectProcessing = toolButton("btnSelectProcessing", "...", "Выбор обработки", pnName);
    btnDeleteProcessing = toolButton("btnDeleteProcessing", "X", "Очистить", pnName);
    btnInformProcessing = toolButton("btnInformProcessing", "?", "Подробнее", pnName);
    btnDesignationPattern = new QPushButton(LocalizeString(QStringLiteral("Шаблон обозначения")), pnName);
    btnDesignationPattern->setObjectName(QStringLiteral("btnDesignationPattern"));
    form->addRow(label("Наименование", pnName), edName);
    form->addRow(label("Входит в группу", pnName), lbPartOf);
    form->addRow(label("Документ на сортамент", pnName),
                 row({edDocum, btnSelectDocument, btnInformDocument}));
    form->addRow(label("Форма", pnName), row({edShape, btnSelectShape, btnDeleteShape, btnInformShape}));
    form->addRow(label("Обработка", pnName),
                 row({edProcessing, btnSelectProcessing, btnDeleteProcessing, btnInformProcessing}));
    form->addRow(btnDesignationPattern);
    AddModeStep(Wizard, pnName, "Введите основные сведения о сортаменте", "Основные сведения");

    // 1: the description page (docked by the driver).
    pnDescription = MakeDescriptionPanel(this, pnDescriptionEditor);
    AddModeStep(Wizard, pnDescription, "Введите описание сортамента", "Описание");

    // 2: the defining sizes.
    pnSortamentPropDef = new QWidget(this);
    pnSortamentPropDef->setObjectName(QStringLiteral("pnSortamentPropDef"));
    auto* sizes = new QVBoxLayout(pnSortamentPropDef);
    tbOrder = new QToolBar(pnSortamentPropDef);
    tbOrder->setObjectName(QStringLiteral("tbOrder"));
    ActionOrderABC = makeAction("ActionOrderABC", "По алфавиту");
    ActionOrderABC->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    ActionMoveUp = makeAction("ActionMoveUp", "На позицию вверх");
    ActionMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ActionMoveDown = makeAction("ActionMoveDown", "На позицию вниз");
    ActionMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    tbOrder->addActions({ActionOrderABC, ActionMoveUp, ActionMoveDown});
    sizes->addWidget(tbOrder);
    frmSortamentPropDef = new TfrmSortamentPropDef(pnSortamentPropDef);
    frmSortamentPropDef->setObjectName(QStringLiteral("frmSortamentPropDef"));
    // The actions have to belong to the frame as well as to the toolbar: with the shortcut context
    // set below, a shortcut works only while the focus is in a widget that has the action, and the
    // focus is usually in the frame's grid.
    frmSortamentPropDef->addActions({ActionOrderABC, ActionMoveUp, ActionMoveDown});
    // Confines Alt+A, Ctrl+Up and Ctrl+Down to this page's widgets, so that they do not act while
    // the focus is on another page.
    for (QAction* a : {ActionOrderABC, ActionMoveUp, ActionMoveDown})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    sizes->addWidget(frmSortamentPropDef, 1);
    auto* sizeButtons = new QHBoxLayout;
    btnInsertSortamentPropDef =
        new QPushButton(LocalizeString(QStringLiteral("Добавить")), pnSortamentPropDef);
    btnInsertSortamentPropDef->setObjectName(QStringLiteral("btnInsertSortamentPropDef"));
    btnDeleteSortamentPropDef =
        new QPushButton(LocalizeString(QStringLiteral("Удалить")), pnSortamentPropDef);
    btnDeleteSortamentPropDef->setObjectName(QStringLiteral("btnDeleteSortamentPropDef"));
    btnInformSortamentPropDef =
        new QPushButton(LocalizeString(QStringLiteral("Подробнее")), pnSortamentPropDef);
    btnInformSortamentPropDef->setObjectName(QStringLiteral("btnInformSortamentPropDef"));
    sizeButtons->addWidget(btnInsertSortamentPropDef);
    sizeButtons->addWidget(btnDeleteSortamentPropDef);
    sizeButtons->addWidget(btnInformSortamentPropDef);
    sizeButtons->addStretch();
    sizes->addLayout(sizeButtons);
    AddModeStep(Wizard, pnSortamentPropDef, "Введите определяемые размеры", "Определяемые размеры");

    // 3: the pairs.
    pnSortamentMaterial = new QWidget(this);
    pnSortamentMaterial->setObjectName(QStringLiteral("pnSortamentMaterial"));
    auto* pairs = new QVBoxLayout(pnSortamentMaterial);
    tvSortamentMaterial = new TcxBoldGridTableView(pnSortamentMaterial);
    tvSortamentMaterial->setObjectName(QStringLiteral("tvSortamentMaterial"));
    tvSortamentMaterial->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be marked because the delete command works on the whole selection.
    tvSortamentMaterial->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvSortamentMaterial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSortamentMaterial->verticalHeader()->hide();
    // The column numbers are kept because clicks, "Подробнее" and the hiding of a column compare
    // against them; that way the columns can be rearranged without touching those places.
    colMaterial = tvSortamentMaterial->AddColumn(QStringLiteral("material.displayValue"),
                                                 LocalizeString(QStringLiteral("Материал")));
    colGost_TU = tvSortamentMaterial->AddColumn(QStringLiteral("gost_TU.displayValue"),
                                                LocalizeString(QStringLiteral("Документ на ТУ")));
    // An empty list on the pair stands for no restriction, so it reads "all" and not "nothing
    // allowed". The two texts are OCL variables that BindDriver supplies to this column.
    colAllowedTSV = tvSortamentMaterial->AddColumn(
        QStringLiteral("if typoSizeValue->isEmpty then varAll else varRestricted endif"),
        LocalizeString(QStringLiteral("Типоразмеры")));
    // In inform mode the document cannot be exchanged, so the cell shows plain text without a
    // button.
    tvSortamentMaterial->setItemDelegateForColumn(
        colGost_TU, new ButtonCellDelegate([this] { return !InformMode(); }, tvSortamentMaterial));
    // This button is shown in each mode, since the allowed list can be opened for viewing when it
    // cannot be edited.
    tvSortamentMaterial->setItemDelegateForColumn(
        colAllowedTSV, new ButtonCellDelegate([] { return true; }, tvSortamentMaterial));
    tvSortamentMaterial->setColumnWidth(colMaterial, 170);
    tvSortamentMaterial->setColumnWidth(colGost_TU, 170);
    tvSortamentMaterial->horizontalHeader()->setStretchLastSection(true);
    // Fetched when the step is entered the first time.
    tvSortamentMaterial->setEnabled(false);
    pairs->addWidget(tvSortamentMaterial, 1);
    ActionInsertSortamentMaterial = makeAction("ActionInsertSortamentMaterial", "Добавить");
    ActionDeleteSortamentMaterial = makeAction("ActionDeleteSortamentMaterial", "Удалить");
    ActionInformSortamentMaterial = makeAction("ActionInformSortamentMaterial", "Подробнее");
    auto* pairButtons = new QHBoxLayout;
    btnInsertSortamentMaterial =
        pushButton("btnInsertSortamentMaterial", ActionInsertSortamentMaterial, pnSortamentMaterial);
    btnDeleteSortamentMaterial =
        pushButton("btnDeleteSortamentMaterial", ActionDeleteSortamentMaterial, pnSortamentMaterial);
    btnInformSortamentMaterial =
        pushButton("btnInformSortamentMaterial", ActionInformSortamentMaterial, pnSortamentMaterial);
    pairButtons->addWidget(btnInsertSortamentMaterial);
    pairButtons->addWidget(btnDeleteSortamentMaterial);
    pairButtons->addWidget(btnInformSortamentMaterial);
    pairButtons->addStretch();
    pairs->addLayout(pairButtons);
    AddModeStep(Wizard, pnSortamentMaterial, "Введите материалы, из которых изготавливается сортамент",
                "Изготавливается из...");
    Wizard->Steps()
        .GetItem(kPairsStep)
        ->SetModeCaption(wmInform, LocalizeString(QStringLiteral("Изготавливается из")));

    Wizard->ManagedControls().Add(edName);

    // Wraps a handler so that its errors are shown to the user and do not escape into Qt's event
    // loop. The wrapper captures by value, since it is stored in the connection and outlives this
    // method.
    auto guarded = [this](void (TfrmSortamentWizard::*handler)()) {
        return [this, handler] { ShowErrorsOf([this, handler] { (this->*handler)(); }); };
    };
    ConnectGuarded(btnSelectDocument, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::edDocumPropertiesButtonClick));
    ConnectGuarded(btnInformDocument, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnInformDocumentClick));
    ConnectGuarded(btnSelectShape, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::edShapePropertiesButtonClick));
    ConnectGuarded(btnDeleteShape, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnDeleteShapeClick));
    ConnectGuarded(btnInformShape, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnInformShapeClick));
    ConnectGuarded(btnSelectProcessing, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::edProcessingPropertiesButtonClick));
    ConnectGuarded(btnDeleteProcessing, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnDeleteProcessingClick));
    ConnectGuarded(btnInformProcessing, &QToolButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnInformProcessingClick));
    ConnectGuarded(btnDesignationPattern, &QPushButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnDesignationPatternClick));
    ConnectGuarded(btnInsertSortamentPropDef, &QPushButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnInsertSortamentPropDefClick));
    ConnectGuarded(btnDeleteSortamentPropDef, &QPushButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnDeleteSortamentPropDefClick));
    ConnectGuarded(btnInformSortamentPropDef, &QPushButton::clicked, this,
                   guarded(&TfrmSortamentWizard::btnInformSortamentPropDefClick));
    // An action runs only while it is enabled (a shortcut may reach a disabled one's handler otherwise).
    auto bind = [this](QAction* action, void (TfrmSortamentWizard::*handler)()) {
        ConnectGuarded(action, &QAction::triggered, this, [this, action, handler] {
            if (action->isEnabled())
                ShowErrorsOf([this, handler] { (this->*handler)(); });
        });
    };
    bind(ActionOrderABC, &TfrmSortamentWizard::ActionOrderABCExecute);
    bind(ActionMoveUp, &TfrmSortamentWizard::ActionMoveUpExecute);
    bind(ActionMoveDown, &TfrmSortamentWizard::ActionMoveDownExecute);
    bind(ActionInsertSortamentMaterial, &TfrmSortamentWizard::ActionInsertSortamentMaterialExecute);
    bind(ActionDeleteSortamentMaterial, &TfrmSortamentWizard::ActionDeleteSortamentMaterialExecute);
    bind(ActionInformSortamentMaterial, &TfrmSortamentWizard::ActionInformSortamentMaterialExecute);
    for (QAction* a :
         {ActionInsertSortamentMaterial, ActionDeleteSortamentMaterial, ActionInformSortamentMaterial}) {
        QPushButton* b = a == ActionInsertSortamentMaterial   ? btnInsertSortamentMaterial
                         : a == ActionDeleteSortamentMaterial ? btnDeleteSortamentMaterial
                                                              : btnInformSortamentMaterial;
        // A plain push button does not follow an action by itself. UpdateButtons therefore sets
        // only the actions, and this connection carries visibility and enabled state over to the
        // buttons.
        connect(a, &QAction::changed, b, [a, b] {
            b->setVisible(a->isVisible());
            b->setEnabled(a->isEnabled());
        });
    }
    // The button at the right end of a button cell.
    connect(tvSortamentMaterial, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The clicked signal tells the cell but not the position, so the point comes from
        // eventFilter. Both are in viewport coordinates and can be compared directly.
        const QRect cell = tvSortamentMaterial->visualRect(index);
        // Only the right end of the cell counts as the button: with a right edge at 340, a click
        // at x = 319 is ignored and one at 320 is taken.
        if (lastClick_.x() < cell.right() - kCellButtonWidth)
            return;
        // In inform mode a click in the document column matches neither branch and does nothing;
        // the document can still be opened with "Подробнее".
        if (index.column() == colGost_TU && !InformMode())
            ShowErrorsOf([this] { erGostTUEditPropertiesButtonClick(); });
        else if (index.column() == colAllowedTSV)
            ShowErrorsOf([this] { erTSVEditPropertiesButtonClick(); });
    });
    // The filter sits on the viewport because an item view receives its mouse events there and not
    // on the view itself.
    tvSortamentMaterial->viewport()->installEventFilter(this);
    // Two signals are needed: this one reports a change of row, the next one also a move between
    // columns of the same row, on which the state of "Подробнее" depends.
    connect(tvSortamentMaterial, &GridTableView::focusedRecordChanged, this,
            [this](int) { UpdateButtons(); });
    connect(tvSortamentMaterial->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateButtons(); });
    connect(frmSortamentPropDef, &TfrmSortamentPropDef::focusChanged, this, [this] { UpdateButtons(); });
    // Runs after each change the frame makes, including those made while its select window is
    // open, so that the buttons and the step's completeness stay current.
    frmSortamentPropDef->OnChanged = [this] {
        UpdateButtons();
        Wizard->UpdateStep();
    };
}

// Only notes where the mouse was and passes the event on to the base class, so selection and
// double clicks in the grid work as usual. The release is noted too, because the clicked signal
// follows it.
bool TfrmSortamentWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvSortamentMaterial->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        lastClick_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    return TObjectSpaceForm::eventFilter(watched, event);
}

// The driver's object goes before the root object, which serves while no driver is bound or it has
// no object yet. A deleted sortament is answered as none, so the callers only need to test for
// null.
TSortament* TfrmSortamentWizard::Sortament() const {
    auto* s = dynamic_cast<TSortament*>(driver_ && driver_->Object() ? driver_->Object() : root_);
    return s && !s->isDeleted() ? s : nullptr;
}

// The shape found by the latest WizardSetup. It is not the same thing as ShapeAtStart in the run
// record, which is taken by SetRootObject and used on apply.
osys::Object* TfrmSortamentWizard::OldShape() const {
    return brhOldShape_ ? brhOldShape_->value().object() : nullptr;
}

bool TfrmSortamentWizard::Editable() const {
    return driver_ && driver_->Editable();
}

// True in insert and update mode too when the driver does not allow editing. The handlers test
// this and not the bare mode before they change anything.
bool TfrmSortamentWizard::InformMode() const {
    return Wizard->Mode() == wmInform || !Editable();
}

// Binds the form to its object: hands it to the reference handle that feeds the pair list, claims
// the related objects unless in inform mode, records the starting state and fills the frame and
// the fields.
void TfrmSortamentWizard::SetRootObject(osys::Object* object) {
    root_ = object;
    if (brhSortament_)
        brhSortament_->setValue(object);
    TSortament* sortament = Sortament();
    if (sortament && ObjectSpace && Wizard->Mode() != wmInform) {
        // The sortament's node with its group, its document, its shape and its processing are claimed.
        osys::ObjectList claimed;
        for (osys::Object* o : {static_cast<osys::Object*>(sortament->GetPartOf()),
                                static_cast<osys::Object*>(sortament->GetGost_SORT()),
                                static_cast<osys::Object*>(sortament->GetShape()),
                                static_cast<osys::Object*>(sortament->GetProcessing())})
            if (o)
                claimed.add(o);
        if (!claimed.isEmpty())
            ObjectSpace->LockObjectList(sortament, claimed);
    }
    // This is the state that apply and ShowSortamentWizard compare with. It is taken anew with
    // each call, so a call in the middle of a run would make the edits done so far look like the
    // starting point.
    if (run_ && sortament) {
        run_->PropDefs.clear();
        for (TPropDef* def : sortament->GetPropDef())
            run_->PropDefs.push_back(def);
        run_->ShapeAtStart = sortament->GetShape();
        run_->DefiningSizesHash = DefiningSizesHash(sortament);
        // Fetched once here, so the checks of the run read them from memory.
        (void)sortament->GetSortamentEx().Count();
        run_->AllowedTSVChanged = false;
    }
    frmSortamentPropDef->SetSortament(sortament);
    ShowFields();
}

// Connects the events that need a driver and creates the handles behind the pair list. A driver of
// another class is treated as none, and then nothing is connected.
void TfrmSortamentWizard::BindDriver(TqorWizard* driver) {
    driver_ = dynamic_cast<TAbsTreeLeafWizard*>(driver);
    if (!driver_)
        return;
    Wizard->OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) { value = WizardGetStatusBar(); };
    Wizard->OnCanNext = [this](TkxCustomWizard*, QVariant& value) { value = WizardCanNext(); };
    Wizard->OnGetIncompleteHint = [this](TkxCustomWizard*, QVariant& value) {
        value = WizardIncompleteHint();
    };
    Wizard->OnStepComplete = [this](TkxCustomWizard*, QVariant& value) {
        // Steps with no rule of their own keep the state they were given.
        const int index = Wizard->Steps().CurrentIndex();
        // In insert mode only the main page and the pair page are judged here; in the other modes
        // each step is.
        if (Wizard->Mode() != wmInsert || index == 0 || index == kPairsStep)
            value = WizardStepComplete();
    };
    // The handler installed so far is kept and called between the form's checks and its follow-up
    // work. Binding again without a fresh OnApply would wrap the wrapper and repeat that work.
    TkxWizardGetValueEvent apply = Wizard->OnApply;
    Wizard->OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        // The checks come first, so nothing is handed to the kept handler while the document, a
        // pair or a unique name is missing.
        value = WizardApply();
        if (!value.toBool())
            return;
        // The kept handler may overrule the result; if it answers false, the rows and codes below
        // stay untouched.
        if (apply)
            apply(w, value);
        if (!value.toBool())
            return;
        TSortament* sortament = Sortament();
        if (!sortament || (w->Mode() != wmInsert && w->Mode() != wmUpdate))
            return;
        // The rows follow the defining sizes in the run's own block: written with the sortament, or
        // taken back with it when the database refuses either, so that no row is left without a size
        // the sortament has. A pattern nobody set up yet designates the rows by the sizes just chosen.
        MakeDefaultDesignationPattern(sortament);
        // Without a run record nothing is remembered, so each present size counts as new. Rows
        // that already hold a value are then skipped by the adding job.
        SynchronizeTypoSizeValues(sortament, run_ ? run_->PropDefs : std::vector<TPropDef*>{});
        auto* shapeAtStart = run_ ? run_->ShapeAtStart : nullptr;
        // Codes have to go only when an existing sortament had a shape at the start and has a
        // different one, or none, now.
        if (w->Mode() != wmUpdate || !shapeAtStart || sortament->GetShape() == shapeAtStart)
            return;
        // The instances lose the codification codes built from the old shape (compared by identity).
        std::vector<osys::Object*> codes;
        // The codes are gathered before any is deleted, because deleting inside the loops would
        // change the lists being walked.
        for (TSortamentEx* instance : sortament->GetSortamentEx()) {
            TCodificationObject* codification =
                instance->isDeleted() ? nullptr : instance->GetCodificationObject();
            if (!codification)
                continue;
            for (TCodificationObjectCode* code : codification->GetCodificationObjectCode()) {
                // The way from a code to the shape leads through the codification code and its
                // table to the table's sub-object. If a link on that way is missing, the code
                // cannot be traced to the old shape and stays.
                TCodificationCode* c = code->GetCodificationCode();
                TSubObjectInTable* inTable = c ? c->GetInTable() : nullptr;
                if (inTable && inTable->GetSubObject() == shapeAtStart)
                    codes.push_back(code);
            }
        }
        // An earlier deletion may have taken a later entry with it, so each one is tested again
        // before it is deleted.
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            if (!(*it)->isDeleted())
                (*it)->deleteObject();
    };
    if (osys::SystemHandle* system = driver_->SystemHandle()) {
        // These handles are children of the form and go with it. The list handle created below
        // starts from this one, so setting the sortament here is what fills the pair list.
        brhSortament_ = new osys::ReferenceHandle(system, QString::fromUtf8(TSortament::ClassName), this);
        brhOldShape_ = new osys::ReferenceHandle(system, QString::fromUtf8(TShape::ClassName), this);
        variables_ = new osys::OclVariables(system, this);
        // Starts as false so that the pair expression can be evaluated at once; WizardShow puts in
        // the actual right.
        variables_->setValue(QStringLiteral("varSwitchAbility"), osys::Value::boolean(false));
        variables_->setValue(QStringLiteral("varAll"),
                             osys::Value::string(LocalizeString(QStringLiteral("Все"))));
        variables_->setValue(QStringLiteral("varRestricted"),
                             osys::Value::string(LocalizeString(QStringLiteral("Ограниченный список"))));
        blhSortamentMaterial_ =
            new osys::ListHandle(brhSortament_, QString::fromLatin1(kPairs), variables_, this);
        // The list handle uses the variables for its own expression only; the column's expression
        // needs them as well to find varAll and varRestricted.
        tvSortamentMaterial->ColumnProperties(colAllowedTSV).setVariables(variables_);
    }
}

// Brings the controls into line with the mode and the present sortament. The driver calls it from
// its UpdateButtons, so it may run more than once in a run.
void TfrmSortamentWizard::WizardSetup() {
    TSortament* sortament = Sortament();
    const bool inform = Wizard->Mode() == wmInform;
    // Re-read at each setup. CheckShapeChange asks its question only while the sortament still has
    // this shape.
    if (brhOldShape_)
        brhOldShape_->setValue(sortament ? sortament->GetShape() : nullptr);
    // The fields are read-only in each mode; in inform mode they also take the window's colour, so
    // that they do not look like something to fill in.
    if (inform) {
        for (QLineEdit* e : {edDocum, edShape, edProcessing}) {
            QPalette palette = e->palette();
            palette.setColor(QPalette::Base, pnName->palette().color(QPalette::Window));
            e->setPalette(palette);
        }
    }
    // The frame takes its object space from the owning wizard, so the wizard is set before the
    // sortament is bound.
    frmSortamentPropDef->SetOwnerWizard(driver_);
    frmSortamentPropDef->SetEditable(!inform && Editable());
    frmSortamentPropDef->SetSortament(sortament);
    tbOrder->setVisible(!inform);
    // In insert mode the typo-size editor opens only after the wizard has closed, so the
    // restriction of sizes is left to later edits.
    tvSortamentMaterial->setColumnHidden(colAllowedTSV, Wizard->Mode() == wmInsert);
    for (QToolButton* b : {btnSelectDocument, btnInformDocument, btnSelectShape, btnDeleteShape,
                           btnInformShape, btnSelectProcessing, btnDeleteProcessing, btnInformProcessing})
        b->setToolTip(LocalizeString(b->toolTip()));
    // The pattern can only be looked at from here, so its button belongs to inform mode, where the
    // select buttons disappear.
    btnDesignationPattern->setVisible(inform);
    for (QToolButton* b : {btnSelectDocument, btnSelectShape, btnSelectProcessing})
        b->setVisible(!inform);
    ShowFields();
    UpdateButtons();
}

void TfrmSortamentWizard::WizardShow() {
    // For an administrator the condition in the pair expression becomes true for each pair, so the
    // list also shows pairs whose material is not `abilited`.
    if (variables_ && ObjectSpace)
        variables_->setValue(QStringLiteral("varSwitchAbility"),
                             osys::Value::boolean(ObjectSpace->HasAdminRight()));
    // The popup is taken away where nothing may be changed: in a read-only space or in inform
    // mode.
    if ((ObjectSpace && ObjectSpace->ReadOnly()) || Wizard->Mode() == wmInform)
        frmSortamentPropDef->SetPopupMenu(nullptr);
    if (Wizard->Mode() != wmInform && edName->isEnabled())
        edName->setFocus();
    UpdateButtons();
}

// True means that a duplicate exists and the caller must stop, whatever the user answers; "yes"
// only opens the sortament that was found. WizardCanNext and WizardApply both call this, so the
// question comes up again until the name, document or processing differs.
bool TfrmSortamentWizard::CheckDuplicateSortament() {
    TSortament* sortament = Sortament();
    if (!sortament || !driver_)
        return false;
    // The name comes from the driver and not from the sortament, so the check uses the name as the
    // wizard has it at that moment.
    TSortament* found = FindDuplicateSortament(sortament, driver_->GetName());
    if (!found)
        return false;
    const QString question =
        FillMarks(LocalizeString(QString::fromUtf8(kDuplicate)),
                  {found->GetName(), DisplayValueOrEmpty(found->GetGost_SORT()),
                   found->GetProcessing() ? found->GetProcessing()->GetName() : QString(),
                   found->GetPartOf() ? found->GetPartOf()->GetName() : QString()});
    if (ConfirmWarningDlg(question))
        ShowObjectInfo(found);
    return true;
}

// Counts the pairs of the sortament and not the rows of the grid. Pairs the list hides because of
// their material count too, so the grid can look empty while this is above 0.
int TfrmSortamentWizard::PairCount() const {
    TSortament* sortament = Sortament();
    if (!sortament)
        return 0;
    int count = 0;
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (!pair->isDeleted())
            ++count;
    return count;
}

// The document is checked first because without one no duplicate can be found. The duplicate check
// may open a dialog, so this is not a silent test. On the pair page at least one pair is needed as
// well.
bool TfrmSortamentWizard::WizardCanNext() {
    TSortament* sortament = Sortament();
    if (!sortament || !sortament->GetGost_SORT())
        return false;
    if (CheckDuplicateSortament())
        return false;
    if (Wizard->Steps().CurrentIndex() == kPairsStep)
        return PairCount() > 0;
    return true;
}

// In insert mode each step answers for its own data; in the other modes each step demands
// everything at once. Duplicates are left to WizardCanNext and WizardApply, so this method never
// opens a dialog itself.
bool TfrmSortamentWizard::WizardStepComplete() {
    TSortament* sortament = Sortament();
    const bool document = sortament && sortament->GetGost_SORT();
    if (Wizard->Mode() != wmInsert)
        return driver_ && driver_->CanFinish() && document && PairCount() > 0;
    const int index = Wizard->Steps().CurrentIndex();
    if (index == 0)
        return driver_ && driver_->CanFinish() && document;
    if (index == kPairsStep)
        return PairCount() > 0;
    return true;
}

// Tells what WizardStepComplete misses, so the conditions of the two have to be changed together.
// In update mode, a sortament with neither document nor pairs gets both lines at once; in insert
// mode only the line that belongs to the current page appears.
QString TfrmSortamentWizard::WizardIncompleteHint() {
    TSortament* sortament = Sortament();
    const int index = Wizard->Steps().CurrentIndex();
    const bool insert = Wizard->Mode() == wmInsert;
    QStringList missing;
    if (!insert || index == 0) {
        if (driver_ && !driver_->CanFinish())
            missing << driver_->IncompleteHint();
        if (!sortament || !sortament->GetGost_SORT())
            missing << LocalizeString(QStringLiteral("Выберите документ на сортамент"));
    }
    if ((!insert || index == kPairsStep) && PairCount() == 0)
        missing << LocalizeString(QStringLiteral("Добавьте материалы, из которых изготавливается сортамент"));
    return missing.join(QLatin1Char('\n'));
}

// The last check before saving. Without a document the duplicate search finds nothing, so no
// question is asked in that case. Whatever fails, the wizard goes back to its first page, also
// when pairs are what is missing.
bool TfrmSortamentWizard::WizardApply() {
    TSortament* sortament = Sortament();
    const bool ok = sortament && !CheckDuplicateSortament() && sortament->GetGost_SORT() && PairCount() > 0;
    if (!ok)
        Wizard->Steps().SetCurrentIndex(0);
    return ok;
}

void TfrmSortamentWizard::WizardAdditionalClick() {
    if (TSortament* sortament = Sortament())
        ShowObjectReport(sortament);
}

QString TfrmSortamentWizard::WizardGetStatusBar() const {
    if (!driver_)
        return {};
    const QString status = driver_->GetStatusText(QString());
    TSortament* sortament = Sortament();
    if (sortament && sortament->GetGost_SORT())
        return FillMarks(QStringLiteral("%s %s"), {status, DisplayValueOrEmpty(sortament->GetGost_SORT())});
    return status;
}

// Adds the form's part to the stream after the base class has written its own. The same state must
// give the same sequence of writes, otherwise the wizard would see changes where there are none.
void TfrmSortamentWizard::WizardGetCheckSum() {
    // The pair list itself is not part of it; a changed allowed list of any pair is.
    TDataStream& stream = Wizard->CheckSumStream;
    TSortament* sortament = Sortament();
    if (!sortament)
        return;
    // Identities are written and not names, so exchanging a shape for another of the same name is
    // still a change. An absent object writes nothing.
    for (osys::Object* o : {static_cast<osys::Object*>(sortament->GetGost_SORT()),
                            static_cast<osys::Object*>(sortament->GetShape()),
                            static_cast<osys::Object*>(sortament->GetProcessing())})
        if (o)
            stream.WriteString(Identity(o));
    WriteDefiningSizes(stream, sortament);
    stream.WriteBoolean(run_ && run_->AllowedTSVChanged);
}

// Reloads the grid and moves to `focus` if one is given. When no row has the focus afterwards, the
// first one gets it, so that the pair commands have something to work on.
void TfrmSortamentWizard::RefreshPairs(osys::Object* focus) {
    tvSortamentMaterial->RefreshData();
    if (focus)
        tvSortamentMaterial->LocateObject(focus);
    if (tvSortamentMaterial->GetFocusedRecordIndex() < 0 && tvSortamentMaterial->GetRecordCount() > 0)
        tvSortamentMaterial->FocusRecord(0);
    UpdateButtons();
}

// The pairs are loaded on the first visit to their page, so a run that never goes there skips that
// work. Later visits only update the buttons.
void TfrmSortamentWizard::WizardStepChange() {
    TkxWizardStep* step = Wizard->Steps().GetCurrent();
    if (step && step->Panel() == pnSortamentMaterial && !pairsFetched_) {
        pairsFetched_ = true;
        // UpdateButtons reads the enabled state of the grid as the sign that the pairs are loaded,
        // so this also releases the "Добавить" command.
        tvSortamentMaterial->setEnabled(true);
        {
            TWaitCursor wait;
            // Count() is called for its fetch: the pairs are in memory before the grid is bound
            // and begins to read them one by one.
            if (TSortament* sortament = Sortament())
                (void)sortament->GetSortamentMaterial().Count();
            tvSortamentMaterial->SetBoldHandle(blhSortamentMaterial_);
        }
        RefreshPairs(nullptr);
    }
    UpdateButtons();
}

// Rebuilds the page from nothing at each call, so that sections of an earlier visit do not pile
// up. The name is read from the field, the rest from the sortament.
void TfrmSortamentWizard::FillSummary() {
    TframeSummaryPage* page = driver_ ? driver_->GetSummaryPage() : nullptr;
    TSortament* sortament = Sortament();
    if (!page || !sortament)
        return;
    page->Clear();
    TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
    main->Add(LocalizeString(QStringLiteral("Наименование")), edName->currentText().trimmed());
    main->Add(LocalizeString(QStringLiteral("Документ")), DisplayValueOrEmpty(sortament->GetGost_SORT()));
    main->Add(LocalizeString(QStringLiteral("Форма")), DisplayValueOrEmpty(sortament->GetShape()));
    main->Add(LocalizeString(QStringLiteral("Обработка")), DisplayValueOrEmpty(sortament->GetProcessing()));
    TSummarySection* sizes = page->Sections().Add(LocalizeString(QStringLiteral("Определяемые размеры")));
    std::vector<TSortamentPropDef*> links;
    for (TSortamentPropDef* link : sortament->GetSortamentPropDef())
        links.push_back(link);
    // Sorted by order number, and stable so that equal numbers keep the order of the list: A, B, C
    // with the numbers 2, 1, 2 come out as B, A, C.
    std::stable_sort(links.begin(), links.end(), [](TSortamentPropDef* a, TSortamentPropDef* b) {
        return a->GetOptions() < b->GetOptions();
    });
    for (TSortamentPropDef* link : links)
        sizes->Add(link->GetPropDef() ? link->GetPropDef()->GetName() : QString(), QString());
    TSummarySection* pairs = page->Sections().Add(LocalizeString(QStringLiteral("Изготавливается из")));
    std::vector<TSortamentMaterial*> list;
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (!pair->isDeleted())
            list.push_back(pair);
    // Sorted by the shown material text, ignoring case. Pairs with the same text keep their order,
    // so one material under two documents does not jump about between visits.
    std::stable_sort(list.begin(), list.end(), [](TSortamentMaterial* a, TSortamentMaterial* b) {
        return DisplayValueOrEmpty(a->GetMaterial())
                   .compare(DisplayValueOrEmpty(b->GetMaterial()), Qt::CaseInsensitive) < 0;
    });
    for (TSortamentMaterial* pair : list)
        pairs->Add(DisplayValueOrEmpty(pair->GetMaterial()), DisplayValueOrEmpty(pair->GetGost_TU()));
    // The driver appends its properties after the form's sections, and the page is refreshed only
    // when all of them are there.
    driver_->FillSummaryProperties();
    page->Refresh();
}

// The fields are not bound to the model, so each handler that changes the document, shape or
// processing has to call this for the change to show.
void TfrmSortamentWizard::ShowFields() {
    TSortament* sortament = Sortament();
    ShowFieldText(edDocum, sortament ? DisplayValueOrEmpty(sortament->GetGost_SORT()) : QString());
    ShowFieldText(edShape, sortament && sortament->GetShape() ? sortament->GetShape()->GetName() : QString());
    ShowFieldText(edProcessing, sortament && sortament->GetProcessing()
                                    ? sortament->GetProcessing()->GetName()
                                    : QString());
}

// A pair deleted while the grid still shows it is answered as none.
TSortamentMaterial* TfrmSortamentWizard::FocusedPair() const {
    auto* pair = dynamic_cast<TSortamentMaterial*>(tvSortamentMaterial->GetFocusedObject());
    return pair && !pair->isDeleted() ? pair : nullptr;
}

// Derives each state anew from the sortament, the mode, the focus and the frame, so it can be
// called after any change and in any order. It changes no model data.
void TfrmSortamentWizard::UpdateButtons() {
    TSortament* sortament = Sortament();
    const bool inform = InformMode();
    btnInformDocument->setEnabled(sortament && sortament->GetGost_SORT());
    btnInformShape->setEnabled(sortament && sortament->GetShape());
    btnInformProcessing->setEnabled(sortament && sortament->GetProcessing());
    btnDeleteShape->setEnabled(sortament && sortament->GetShape() && !inform);
    btnDeleteProcessing->setEnabled(sortament && sortament->GetProcessing() && !inform);
    btnDeleteShape->setVisible(!inform);
    btnDeleteProcessing->setVisible(!inform);
    for (QToolButton* b : {btnSelectDocument, btnSelectShape, btnSelectProcessing})
        b->setEnabled(!inform);

    // The pairs: in inform mode "Подробнее" takes the place of the hidden "Добавить".
    TSortamentMaterial* pair = FocusedPair();
    const bool pairsReady = tvSortamentMaterial->isEnabled();
    ActionInsertSortamentMaterial->setVisible(!inform);
    ActionDeleteSortamentMaterial->setVisible(!inform);
    // Adding also needs the client's material selection to be installed; without it the command
    // stays visible but disabled.
    ActionInsertSortamentMaterial->setEnabled(!inform && pairsReady &&
                                              bool(ClientServices().SelectMaterialOrGroup));
    ActionDeleteSortamentMaterial->setEnabled(!inform && pair);
    auto* material = pair ? pair->GetMaterial() : nullptr;
    // "Подробнее" opens what the focused column shows, so its condition depends on the column and
    // not only on the row.
    const int column = tvSortamentMaterial->currentIndex().column();
    ActionInformSortamentMaterial->setEnabled(
        pair &&
        (column == colGost_TU || (material && !material->isDeleted() && material->GetCategoriesPermited())));

    // The defining sizes: the frame says what it can do.
    const bool sizesEditable = !inform && frmSortamentPropDef->IsEditable();
    btnInsertSortamentPropDef->setVisible(sizesEditable);
    btnDeleteSortamentPropDef->setVisible(sizesEditable);
    btnInsertSortamentPropDef->setEnabled(sizesEditable);
    btnDeleteSortamentPropDef->setEnabled(sizesEditable && frmSortamentPropDef->CanDeleteDefiningSize());
    // Looking at a definition changes nothing, so this does not depend on whether the sizes can be
    // edited.
    btnInformSortamentPropDef->setEnabled(frmSortamentPropDef->HasFocused());
    ActionOrderABC->setEnabled(sizesEditable && frmSortamentPropDef->CanSortByName());
    ActionMoveUp->setEnabled(sizesEditable && frmSortamentPropDef->CanMoveUp());
    ActionMoveDown->setEnabled(sizesEditable && frmSortamentPropDef->CanMoveDown());
}

// Announces an exchange to the object space and claims the newly chosen object. Callers do this
// before they set the new link, while the sortament still refers to the previous object. When a
// link is being cleared, `chosen` is null and the selection handed over is empty.
void TfrmSortamentWizard::TellHooks(osys::Object* previous, osys::Object* chosen) {
    TSortament* sortament = Sortament();
    if (!ObjectSpace || !sortament)
        return;
    osys::ObjectList selection, objects;
    if (chosen)
        selection.add(chosen);
    if (previous)
        objects.add(previous);
    ObjectSpace->PrepareSelection(selection, sortament, objects);
    if (!selection.isEmpty())
        ObjectSpace->LockObjectList(sortament, selection);
}

// ---- Document, shape, processing ----

void TfrmSortamentWizard::edDocumPropertiesButtonClick() {
    TSortament* sortament = Sortament();
    if (sortament && ObjectSpace && !InformMode()) {
        // The window is limited to documents of the sortament class. A cancelled window and an
        // object of another class both become null through the cast and leave the document as it
        // was.
        auto* chosen = dynamic_cast<TGOST_SORT*>(ShowDocumSelect(
            ObjectSpace, sortament->GetGost_SORT(), ClassOf(ObjectSpace, TGOST_SORT::ClassName),
            LocalizeString(QStringLiteral("Выбор документа"))));
        if (chosen) {
            TellHooks(sortament->GetGost_SORT(), chosen);
            sortament->SetGost_SORT(chosen);
        }
    }
    ShowFields();
    Wizard->UpdateStep();
    UpdateButtons();
}

void TfrmSortamentWizard::ShowDocumentInfo(osys::Object* document) {
    // The editor dispatch opens a document proxy in the document wizard, in inform mode, under its group.
    if (document && !document->isDeleted())
        ShowObjectInfo(document);
}

void TfrmSortamentWizard::btnInformDocumentClick() {
    if (TSortament* sortament = Sortament())
        ShowDocumentInfo(sortament->GetGost_SORT());
}

// True when the shape may be changed. The quick tests come first and the database search last, and
// the user is asked only if instances are really affected.
bool TfrmSortamentWizard::CheckShapeChange() {
    TSortament* sortament = Sortament();
    auto* old = dynamic_cast<TShape*>(OldShape());
    // No shape at setup, or the question was answered already in this run.
    if (!sortament || !old || old->isDeleted() || sortament->GetShape() != old)
        return true;
    // Both lists are the sources that ShapeChangeAffectedInstances searches. If both are empty it
    // could find nothing, so its wait window and queries are spared.
    if (old->GetDependedObjects().IsEmpty() && old->GetMemberOfDesignationPattern().IsEmpty())
        return true;
    const osys::ObjectList affected = ShapeChangeAffectedInstances(sortament, old);
    if (affected.isEmpty())
        return true;
    return ConfirmShapeChange(sortament, old, affected);
}

// The question about affected instances comes before the select window. A user who agrees and then
// cancels the selection has changed nothing.
void TfrmSortamentWizard::edShapePropertiesButtonClick() {
    TSortament* sortament = Sortament();
    if (!sortament || InformMode() || !CheckShapeChange())
        return;
    if (auto* chosen = dynamic_cast<TShape*>(SelectShape(ObjectSpace, sortament->GetShape()))) {
        TellHooks(sortament->GetShape(), chosen);
        sortament->SetShape(chosen);
    }
    ShowFields();
    Wizard->UpdateStep();
    UpdateButtons();
}

void TfrmSortamentWizard::btnDeleteShapeClick() {
    TSortament* sortament = Sortament();
    if (!sortament || InformMode() || !sortament->GetShape() || !CheckShapeChange())
        return;
    // Must come before the link is cleared, since the previous shape is read from the sortament.
    TellHooks(sortament->GetShape(), nullptr);
    sortament->SetShape(nullptr);
    ShowFields();
    Wizard->UpdateStep();
    UpdateButtons();
}

void TfrmSortamentWizard::btnInformShapeClick() {
    if (TSortament* sortament = Sortament(); sortament && sortament->GetShape())
        ShowObjectInfo(sortament->GetShape());
}

// Unlike a shape, processing is exchanged without a question. It is part of what makes a
// duplicate, though, so a new choice can be stopped later by WizardCanNext or WizardApply.
void TfrmSortamentWizard::edProcessingPropertiesButtonClick() {
    TSortament* sortament = Sortament();
    if (!sortament || InformMode())
        return;
    if (auto* chosen =
            dynamic_cast<TProcessing*>(SelectProcessing(ObjectSpace, sortament->GetProcessing()))) {
        TellHooks(sortament->GetProcessing(), chosen);
        sortament->SetProcessing(chosen);
    }
    ShowFields();
    Wizard->UpdateStep();
    UpdateButtons();
}

void TfrmSortamentWizard::btnDeleteProcessingClick() {
    TSortament* sortament = Sortament();
    if (!sortament || InformMode() || !sortament->GetProcessing())
        return;
    TellHooks(sortament->GetProcessing(), nullptr);
    sortament->SetProcessing(nullptr);
    ShowFields();
    Wizard->UpdateStep();
    UpdateButtons();
}

void TfrmSortamentWizard::btnInformProcessingClick() {
    if (TSortament* sortament = Sortament(); sortament && sortament->GetProcessing())
        ShowObjectInfo(sortament->GetProcessing());
}

void TfrmSortamentWizard::btnDesignationPatternClick() {
    if (TSortament* sortament = Sortament(); sortament && sortament->GetDesignationPattern())
        ShowObjectInfo(sortament->GetDesignationPattern());
}

// ---- Defining sizes ----

void TfrmSortamentWizard::btnInsertSortamentPropDefClick() {
    // The enabled state set by UpdateButtons serves as the permission, so a call that arrives by
    // another way than a click cannot add a size in inform mode.
    if (!btnInsertSortamentPropDef->isEnabled())
        return;
    // The select window starts at the definition now focused in the frame.
    frmSortamentPropDef->AddDefiningSize(frmSortamentPropDef->FocusedPropDef());
    frmSortamentPropDef->setFocus();
    UpdateButtons();
    Wizard->UpdateStep();
}

void TfrmSortamentWizard::btnDeleteSortamentPropDefClick() {
    if (btnDeleteSortamentPropDef->isEnabled())
        frmSortamentPropDef->DeleteDefiningSize();
    UpdateButtons();
    Wizard->UpdateStep();
}

void TfrmSortamentWizard::btnInformSortamentPropDefClick() {
    if (btnInformSortamentPropDef->isEnabled())
        frmSortamentPropDef->ShowDefiningSizeInfo();
}

// The frame does the sorting and renumbering. Its OnChanged, set in BuildPages, updates the step,
// so the order commands need not do it themselves.
void TfrmSortamentWizard::ActionOrderABCExecute() {
    frmSortamentPropDef->SortDefiningSizesByName();
    UpdateButtons();
}

void TfrmSortamentWizard::ActionMoveUpExecute() {
    frmSortamentPropDef->MoveDefiningSizeUp();
    UpdateButtons();
}

void TfrmSortamentWizard::ActionMoveDownExecute() {
    frmSortamentPropDef->MoveDefiningSizeDown();
    UpdateButtons();
}

// ---- Pairs ----

void TfrmSortamentWizard::AddChosenVodudorud(const std::vector<osys::Object*>& chosen, osys::Object* document,
                                             osys::Object*& last, bool& refused) {
    // Takes the materials chosen in the select window into the sortament. `last` and `refused`
    // belong to the caller and are only ever set here, not cleared, so their values carry over
    // when the window reports several picks.
    TSortament* sortament = Sortament();
    if (!sortament)
        return;
    for (osys::Object* o : chosen) {
        auto* material = dynamic_cast<TMaterial*>(o);
        // A material deleted meanwhile, or one the sortament is made from already, is passed over.
        if (!material || material->isDeleted() || sortament->GetMaterial().Includes(material))
            continue;
        // Adding the material to the association is what brings the pair into being, but the pair
        // is not handed back, so it is looked up by its material afterwards.
        sortament->GetMaterial().Add(material);
        TSortamentMaterial* pair = nullptr;
        for (TSortamentMaterial* p : sortament->GetSortamentMaterial())
            if (!p->isDeleted() && p->GetMaterial() == material)
                pair = p;
        if (!pair)
            continue;
        // The document is the one chosen for the whole pick. If there is none, the cast gives null
        // and the pair stays without a document.
        pair->SetGost_TU(dynamic_cast<TGOST_TU*>(document));
        last = pair;
        osys::ObjectList told;
        told.add(material);
        if (document)
            told.add(document);
        // A refusal does not take the pair back; it is remembered so that the caller can report it
        // once for all materials.
        if (!ObjectSpace->LockObjectList(sortament, told))
            refused = true;
        // Lets the windows repaint during a long pick. User input stays in the queue, so no click
        // can start another command in the middle of the loop.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TfrmSortamentWizard::ActionInsertSortamentMaterialExecute() {
    TSortament* sortament = Sortament();
    const auto& select = ClientServices().SelectMaterialOrGroup;
    if (!sortament || !ObjectSpace || InformMode() || !select)
        return;
    osys::Object* last = nullptr;
    bool refused = false;
    TVodudoruDelectParams record;
    // The callback refers to local variables of this method, so it may only be called while
    // select() is still running.
    InitVodudoruDelectParams(record, [&](TVodudoruDelectParams& chosen) {
        AddChosenVodudorud(*chosen.Result, chosen.Document, last, refused);
    });
    record.DocumentPanel = true;
    record.HelpContext = 40;
    // The window opens at the focused pair's material and proposes its document, which suits
    // adding several materials under one document.
    if (TSortamentMaterial* focused = FocusedPair()) {
        record.Document = focused->GetGost_TU();
        record.StartObject = focused->GetMaterial();
    }
    select(ObjectSpace, record);
    // One notice for the whole pick, however many materials were refused.
    if (refused)
        ObjectSpace->Notify(1);
    // Focuses the last pair added. If nothing was added, `last` is null and the focus stays where
    // it was.
    RefreshPairs(last);
    Wizard->UpdateStep();
}

// Goes backwards over the list so that deletions do not disturb the indexes still to come. Callers
// ask CanDeleteSortamentMaterial first; nothing is asked here.
void TfrmSortamentWizard::DeleteInstances(TSortamentMaterial* pair) {
    const TSortamentExList instances = pair->GetSortamentEx();
    for (int i = instances.Count() - 1; i >= 0; --i)
        if (TSortamentEx* instance = instances[i]; !instance->isDeleted())
            instance->deleteObject();
}

void TfrmSortamentWizard::ActionDeleteSortamentMaterialExecute() {
    TSortament* sortament = Sortament();
    if (!sortament || InformMode())
        return;
    osys::ObjectList selected;
    tvSortamentMaterial->GetSelectedObjectList(selected);
    // Without a marked row the focused one is meant, so the command also works after moving with
    // the keyboard alone.
    if (selected.isEmpty())
        if (TSortamentMaterial* focused = FocusedPair())
            selected.add(focused);
    if (selected.isEmpty())
        return;
    QString question;
    if (selected.count() == 1) {
        auto* pair = dynamic_cast<TSortamentMaterial*>(selected.at(0));
        question = FillMarks(LocalizeString(QString::fromUtf8(kDeleteOne)),
                             {DisplayValueOrEmpty(pair ? pair->GetMaterial() : nullptr),
                              DisplayValueOrEmpty(pair ? pair->GetGost_TU() : nullptr)});
    } else {
        question =
            FillMarks(LocalizeString(QString::fromUtf8(kDeleteMany)), {QString::number(selected.count())});
    }
    if (!ConfirmDlg(question))
        return;
    {
        TWaitCursor wait;
        // Works on a copy of the selection, because deleting pairs changes what the grid shows and
        // selects.
        const std::vector<osys::Object*> pairs = selected.items();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            auto* pair = dynamic_cast<TSortamentMaterial*>(*it);
            if (!pair || pair->isDeleted())
                continue;
            // A pair without instances goes at once; one with instances needs consent. A refusal
            // skips only this pair, and the others are still handled.
            if (!pair->GetSortamentEx().IsEmpty() && !CanDeleteSortamentMaterial(pair))
                continue;
            // The instances go before the pair, because afterwards they could no longer be reached
            // through it.
            DeleteInstances(pair);
            // The pair's material and document are reported as the objects being left, with an
            // empty selection. This has to happen before the deletion, while the pair still refers
            // to them.
            osys::ObjectList selection, objects;
            for (osys::Object* o : {static_cast<osys::Object*>(pair->GetMaterial()),
                                    static_cast<osys::Object*>(pair->GetGost_TU())})
                if (o)
                    objects.add(o);
            ObjectSpace->PrepareSelection(selection, sortament, objects);
            pair->deleteObject();
        }
    }
    RefreshPairs(nullptr);
    Wizard->UpdateStep();
}

void TfrmSortamentWizard::ActionInformSortamentMaterialExecute() {
    TSortamentMaterial* pair = FocusedPair();
    if (!pair)
        return;
    // The document column opens the document, the sizes column the allowed list for viewing only,
    // and the remaining column the material, provided that its categories permit it.
    const int column = tvSortamentMaterial->currentIndex().column();
    if (column == colGost_TU)
        ShowDocumentInfo(pair->GetGost_TU());
    else if (column == colAllowedTSV)
        ShowAllowedTSV(pair, false);
    else if (TMaterial* material = pair->GetMaterial(); material && material->GetCategoriesPermited())
        ShowObjectInfo(material);
}

void TfrmSortamentWizard::erGostTUEditPropertiesButtonClick() {
    TSortamentMaterial* pair = FocusedPair();
    TSortament* sortament = Sortament();
    if (!pair || !sortament)
        return;
    if (InformMode()) {
        ShowDocumentInfo(pair->GetGost_TU());
        return;
    }
    auto* chosen = dynamic_cast<TGOST_TU*>(
        ShowDocumSelect(ObjectSpace, pair->GetGost_TU(), ClassOf(ObjectSpace, TGOST_TU::ClassName),
                        LocalizeString(QStringLiteral("Выбор документа"))));
    // Choosing the document the pair already has ends here; otherwise the pair would lose its
    // instances without any change.
    if (!chosen || chosen == pair->GetGost_TU())
        return;
    osys::ObjectList told;
    told.add(chosen);
    // The new document is claimed before anything is deleted, so a refusal leaves the pair and its
    // instances as they were.
    if (!ObjectSpace->LockObjectList(sortament, told))
        return;
    // Another document takes the pair's instances away: they were designated by the old one.
    if (!pair->GetSortamentEx().IsEmpty()) {
        // If the deletion of the instances is refused, the pair keeps both its old document and
        // its instances.
        if (!CanDeleteSortamentMaterial(pair))
            return;
        DeleteInstances(pair);
    }
    pair->SetGost_TU(chosen);
    RefreshPairs(pair);
}

void TfrmSortamentWizard::erTSVEditPropertiesButtonClick() {
    TSortamentMaterial* pair = FocusedPair();
    if (!pair)
        return;
    // The list is compared by its hash before and after, so opening the window and leaving the
    // list as it was does not count as a change.
    const quint64 before = AllowedTSVHash(pair);
    ShowAllowedTSV(pair, !InformMode());
    // Once any pair's list changed in the run, the run has changes (a later unchanged edit keeps it so).
    if (run_ && AllowedTSVHash(pair) != before)
        run_->AllowedTSVChanged = true;
    RefreshPairs(pair);
    Wizard->UpdateStep();
}

// ---- The entry ----

osys::Object* ShowSortamentWizard(TObjectSpace* space, osys::Object* object, const TNewObjectParams& params) {
    // Without an object space or its system there is nothing to edit, and the caller gets null
    // without a message.
    if (!space || !space->GetSystem())
        return nullptr;
    const int mode = params.Settings.Mode;
    const bool inserting = mode == wmInsert;
    // Updating and viewing need a live sortament; inserting ignores `object`, which is then passed
    // on as null.
    if (!inserting && (!dynamic_cast<TSortament*>(object) || object->isDeleted()))
        return nullptr;
    TNewObjectParams record = params;
    // The caller may leave out the group of an existing sortament; it is then taken from the
    // sortament. The class was checked above, so the static cast holds.
    if (!inserting && !record.Parent)
        record.Parent = static_cast<TSortament*>(object)->GetPartOf();
    const osys::ClassInfo* cls = ClassOf(space, TSortament::ClassName);
    // Shared with the form by pointer and read again after the wizard has closed, so it has to
    // live in this function. The typo-size editor opens after an insertion, and after an update
    // whose sizes hash to something else than at the start; an update that only exchanges the
    // shape does not open it.
    TSortamentWizardRun run;
    TWizardEntry e;
    e.MakeForm = [&run] { return new TfrmSortamentWizard(&run); };
    e.FormClass = &TfrmSortamentWizard::staticMetaObject;
    e.ClassName = QString::fromUtf8(TSortament::ClassName);
    e.ObjectClass = cls;
    e.Flags = kSortamentFlags;
    e.HelpContext = 32;
    e.InsertCaption = LocalizeString(QStringLiteral("Добавление сортамента"));
    e.InsertStepCaptions = {{wkProperties, LocalizeString(QStringLiteral("Добавьте свойства сортамента"))}};
    e.ModuleFactory = [](rc::TCustomRCManager& m) { return std::make_unique<rc::TqorRCModuleSortament>(m); };
    // The static cast relies on MakeForm above creating exactly this form class, so the two
    // factories belong together.
    e.MakeDriver = [cls](IWizardHostForm* form, TObjectSpace* s,
                         const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        return std::make_unique<TSortamentWizardDriver>(static_cast<TfrmSortamentWizard*>(form), s, p, cls);
    };
    auto* result =
        dynamic_cast<TSortament*>(ShowObjectWizard(space, inserting ? nullptr : object, record, e));
    // No result, or one deleted meanwhile, is passed on as it is, and the typo-size editor does
    // not open for it.
    if (!result || result->isDeleted())
        return result;
    // The editor writes what is pending before it opens: a failure is shown, not raised into the caller.
    if (mode == wmInsert || (mode == wmUpdate && DefiningSizesHash(result) != run.DefiningSizesHash))
        ShowErrorsOf([space, result] { ShowTypoSizesEditor(space, result, nullptr, true); });
    return result;
}

void RegisterSortamentWizard() {
    RegisterEditor(TEditorKind::SortamentWizard, [](osys::Object* object, const TNewObjectParams& params) {
        // The object space is found through the object itself or, when inserting, through the
        // future parent. With neither of them, FindObjectSpace() without an argument decides.
        osys::Object* anchor = object ? object : params.Parent;
        return ShowSortamentWizard(anchor ? FindObjectSpace(anchor) : FindObjectSpace(), object, params);
    });
}
