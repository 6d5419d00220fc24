/*
 * Runs the wizards for codification templates, attributes, code tables, template items and groups,
 * all on one common form. An Edit function passes a form factory to RunCodificationWizard, which
 * gives it to ShowObjectWizard. The wizard's events then call the form's virtual methods: Setup
 * loads the fields from Root, StepComplete judges them, WriteCheckSum records them and Apply
 * writes back the values that differ. Template and Parent are context for the item and group forms
 * and must be set by the factory, before Setup reads them. RegisterCodificationWizards leads the
 * editor dispatch to the same Edit functions.
 */
#include "Client/reference/codifier/CodificationWizards.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The objects of an expression without a context; an expression that fails gives none (traced).
QList<osys::Object*> Objects(osys::ocl::Evaluator& ocl, const QString& text, osys::Object* self = nullptr,
                             const osys::ocl::Variables* variables = nullptr) {
    QList<osys::Object*> list;
    try {
        // The Setup methods cast these objects and read them at once, so null and deleted ones are
        // left out here.
        for (osys::Object* o : ocl.evaluate(text, self, variables).objects())
            if (o && !o->isDeleted())
                list << o;
    } catch (...) {
        // The caller goes on with an empty list: a combo box then offers nothing, and a step that
        // needs a choice from it stays incomplete.
        TellLater(std::current_exception());
    }
    return list;
}

// The item data is a bare address without a type, so T must be the class of the objects this box
// was filled with. No selection gives null.
template <class T> T* ComboObject(const QComboBox* combo) {
    const int i = combo->currentIndex();
    return i < 0 ? nullptr : static_cast<T*>(combo->itemData(i).value<void*>());
}

// An object that is not among the items makes findData answer -1, which leaves nothing selected,
// the same as for null. Signals are blocked so that loading a value does not count as an edit by
// the user.
void SelectComboObject(QComboBox* combo, const void* object) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(object ? combo->findData(QVariant::fromValue(const_cast<void*>(object))) : -1);
}

// Answers null without a space or without a system in it.
const osys::ClassInfo* ClassOf(TObjectSpace* space, const char* name) {
    return space && space->GetSystem() ? space->GetSystem()->model().findClass(QString::fromUtf8(name))
                                       : nullptr;
}

// Runs a form on a plain driver with the description page only; answers the driver's result.
osys::Object* RunCodificationWizard(TObjectSpace* space, osys::Object* object, int mode,
                                    std::function<TfrmCodificationWizard*()> makeForm,
                                    const QMetaObject* formClass, const char* className, int helpContext) {
    if (!space)
        return nullptr;
    TNewObjectParams params;
    params.Settings.Mode = quint8(mode);
    params.ObjectClass = ClassOf(space, className);
    TWizardEntry entry;
    // Refers to the parameter makeForm, so the callback may be used only until this function
    // returns.
    entry.MakeForm = [&] { return makeForm(); };
    entry.FormClass = formClass;
    entry.DriverKind = TWizardEntry::Plain;
    entry.Flags = wfDescription;
    entry.ObjectClass = params.ObjectClass;
    entry.HelpContext = helpContext;
    // In insert mode an object given by the caller is dropped; otherwise the wizard would work on
    // it instead of on a new one.
    return ShowObjectWizard(space, mode == wmInsert ? nullptr : object, params, entry);
}

} // namespace

// ---- The common form -----------------------------------------------------------------------------------

TfrmCodificationWizard::TfrmCodificationWizard(const QString& name, const QString& caption,
                                               const QSize& minSize, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(name);
    pnMain = new QWidget(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    auto* layout = new QVBoxLayout(pnMain);
    // The derived constructors fill this layout through AddLabel, AddEdit and Fields(). It stands
    // above the description panel, which takes the spare height.
    fields_ = new QVBoxLayout;
    layout->addLayout(fields_);
    pnDescription = new QWidget(pnMain);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    layout->addWidget(pnDescription, 1);

    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->Sizeable = true;
    Wizard->MinSize = minSize;
    Wizard->SetModeCaption(wmInsert, caption);
    Wizard->SetMode(wmInsert);
    TkxWizardStep* step = Wizard->Steps().Add();
    step->SetPanel(pnMain);
    step->SetModeCaption(wmInsert, caption);
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;

    // Set before the driver exists, so that the driver's parts run after the form's.
    Wizard->OnSetup = [this](TkxCustomWizard*) { Setup(); };
    // The handlers reach the derived form through virtual methods, so they must not run before its
    // constructor has made the fields.
    Wizard->OnShow = [this](TkxCustomWizard*) {
        if (QWidget* first = FirstField())
            first->setFocus();
    };
    Wizard->OnStepComplete = [this](TkxCustomWizard*, QVariant& value) { value = StepComplete(); };
    // A field that a form leaves out of WriteCheckSum does not show up as a change in the check
    // sum.
    Wizard->OnGetCheckSum = [this](TkxCustomWizard* w) { WriteCheckSum(w->CheckSumStream); };
    Wizard->OnApply = [this](TkxCustomWizard*, QVariant& value) {
        // A view changes nothing; a refusal of the form keeps the window open.
        value = Editable() ? Apply() : true;
    };
}

TfrmCodificationWizard::~TfrmCodificationWizard() = default;

// The change signals of the derived forms' fields end here, so that the wizard looks at the step
// again after each edit.
void TfrmCodificationWizard::FieldChanged() {
    Wizard->UpdateStep(true);
}

// False until the driver is set and there is a live object. OnApply then accepts without calling
// Apply, so nothing is written.
bool TfrmCodificationWizard::Editable() const {
    return Driver && Driver->Editable() && Root && !Root->isDeleted();
}

// Puts only the caption into the layout. The caller adds the buddy widget afterwards, which places
// it right below its caption.
QLabel* TfrmCodificationWizard::AddLabel(const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, pnMain);
    label->setBuddy(buddy);
    fields_->addWidget(label);
    return label;
}

// The pair in stored names the class and the attribute whose limit the edit takes over, so it has
// to match what Apply writes the text to.
QLineEdit* TfrmCodificationWizard::AddEdit(const QString& caption, const QString& name, TStoredText stored) {
    auto* edit = new QLineEdit(pnMain);
    edit->setObjectName(name);
    LimitToStoredText(edit, stored);
    AddLabel(caption, edit);
    fields_->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    return edit;
}

// ---- Template --------------------------------------------------------------------------------------------

TfrmCodificationTemplateWizard::TfrmCodificationTemplateWizard(QWidget* parent)
    : TfrmCodificationWizard(QStringLiteral("frmCodificationTemplateWizard"),
                             QStringLiteral("Новый шаблон кодификации"), QSize(350, 340), parent) {
    edName = AddEdit(QStringLiteral("Наименование"), QStringLiteral("edName"),
                     {TCodificationTemplate::ClassName, "name"});
}

void TfrmCodificationTemplateWizard::Setup() {
    auto* t = dynamic_cast<TCodificationTemplate*>(Root);
    LoadFieldText(edName, t ? t->GetName() : QString());
}

QWidget* TfrmCodificationTemplateWizard::FirstField() const {
    return edName;
}

// A name of spaces only counts as empty, because Apply stores the trimmed text.
bool TfrmCodificationTemplateWizard::StepComplete() const {
    return !edName->text().trimmed().isEmpty();
}

// Trimmed in the same way as in Apply: typing a space after "A" leaves the check sum unchanged, as
// it would leave the stored name.
void TfrmCodificationTemplateWizard::WriteCheckSum(TDataStream& stream) const {
    stream.WriteString(edName->text().trimmed());
}

bool TfrmCodificationTemplateWizard::Apply() {
    auto* t = dynamic_cast<TCodificationTemplate*>(Root);
    // The setter runs only for a real difference, so confirming without an edit does not touch the
    // object. A stored "A " does differ from the trimmed "A" and is rewritten.
    if (t && t->GetName() != edName->text().trimmed())
        t->SetName(edName->text().trimmed());
    return true;
}

// ---- Attribute -------------------------------------------------------------------------------------------

TfrmCodificationAttributeWizard::TfrmCodificationAttributeWizard(QWidget* parent)
    : TfrmCodificationWizard(QStringLiteral("frmCodificationAttributeWizard"),
                             QStringLiteral("Новый атрибут кодификации"), QSize(350, 340), parent) {
    edName = AddEdit(QStringLiteral("Наименование"), QStringLiteral("edName"),
                     {TCodificationAttribute::ClassName, "name"});
    cbTopic = new QComboBox(pnMain);
    cbTopic->setObjectName(QStringLiteral("cbTopic"));
    AddLabel(QStringLiteral("Тема кодификации"), cbTopic);
    Fields()->addWidget(cbTopic);
    // Connected for the user's choices; Setup blocks the box's signals while it fills the list.
    connect(cbTopic, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
}

void TfrmCodificationAttributeWizard::Setup() {
    // Without the block, clearing the box and adding the first item would both report a changed
    // index and run FieldChanged on a half-loaded form.
    const QSignalBlocker block(cbTopic);
    cbTopic->clear();
    // Only topics with needattribute=1 are offered. They are sorted by the stored name but shown
    // localized, so a translated list need not look alphabetical.
    if (ObjectSpace && ObjectSpace->Evaluator())
        for (osys::Object* o : Objects(
                 *ObjectSpace->Evaluator(),
                 QStringLiteral("CodificationTopic.allInstances->select(needattribute=1)->orderby(name)")))
            cbTopic->addItem(LocalizeString(static_cast<TCodificationTopic*>(o)->GetName()),
                             QVariant::fromValue(static_cast<void*>(o)));
    auto* a = dynamic_cast<TCodificationAttribute*>(Root);
    LoadFieldText(edName, a ? a->GetName() : QString());
    // Has to follow the filling: Qt makes the first item added to an empty box current. For a new
    // attribute without a topic this sets the index back to -1, so that the user must choose one.
    SelectComboObject(cbTopic, a ? a->GetCodificationTopic() : nullptr);
}

QWidget* TfrmCodificationAttributeWizard::FirstField() const {
    return edName;
}

bool TfrmCodificationAttributeWizard::StepComplete() const {
    return cbTopic->currentIndex() >= 0 && !edName->text().trimmed().isEmpty();
}

void TfrmCodificationAttributeWizard::WriteCheckSum(TDataStream& stream) const {
    stream.WriteString(edName->text().trimmed());
    // The topic goes in as its shown text, which is empty while none is selected.
    stream.WriteString(cbTopic->currentText());
}

bool TfrmCodificationAttributeWizard::Apply() {
    auto* a = dynamic_cast<TCodificationAttribute*>(Root);
    if (!a)
        return true;
    if (a->GetName() != edName->text().trimmed())
        a->SetName(edName->text().trimmed());
    auto* topic = ComboObject<TCodificationTopic>(cbTopic);
    // No selection keeps the present topic instead of clearing it; StepComplete asks for a
    // selection anyway.
    if (topic && a->GetCodificationTopic() != topic)
        a->SetCodificationTopic(topic);
    return true;
}

// ---- Code table ------------------------------------------------------------------------------------------

TfrmCodificationTableWizard::TfrmCodificationTableWizard(QWidget* parent)
    : TfrmCodificationWizard(QStringLiteral("frmCodificationTableWizard"),
                             QStringLiteral("Новая таблица кодификации"), QSize(350, 340), parent) {
    edName = AddEdit(QStringLiteral("Наименование"), QStringLiteral("edName"),
                     {TCodificationTable::ClassName, "name"});
    seCodeSize = new QSpinBox(pnMain);
    seCodeSize->setObjectName(QStringLiteral("seCodeSize"));
    // The box holds any value set to it within 1 to 50, so Apply cannot write a size outside that
    // range.
    seCodeSize->setRange(1, 50);
    // An emptied box goes back to the smallest size rather than keeping no value.
    seCodeSize->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    AddLabel(QStringLiteral("Размерность"), seCodeSize);
    Fields()->addWidget(seCodeSize);
    cbAttribute = new QComboBox(pnMain);
    cbAttribute->setObjectName(QStringLiteral("cbAttribute"));
    AddLabel(QStringLiteral("Тема кодификации - атрибут"), cbAttribute);
    Fields()->addWidget(cbAttribute);
    connect(seCodeSize, &QSpinBox::valueChanged, this, [this] { FieldChanged(); });
    // Sent on Enter or when the focus leaves, so the user may empty the box while typing a new
    // number.
    connect(seCodeSize, &QSpinBox::editingFinished, this, [this] {
        if (seCodeSize->text().trimmed().isEmpty())
            seCodeSize->setValue(1);
    });
    connect(cbAttribute, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
}

// Offers only attributes with status=0. A table whose attribute has another status opens with
// nothing selected, and its step stays incomplete until an attribute is chosen.
void TfrmCodificationTableWizard::Setup() {
    const QSignalBlocker block(cbAttribute);
    cbAttribute->clear();
    if (ObjectSpace && ObjectSpace->Evaluator())
        for (osys::Object* o : Objects(
                 *ObjectSpace->Evaluator(),
                 QStringLiteral("CodificationAttribute.allInstances->select(status=0)->orderby(fullName)")))
            cbAttribute->addItem(static_cast<TCodificationAttribute*>(o)->GetFullName(),
                                 QVariant::fromValue(static_cast<void*>(o)));
    auto* t = dynamic_cast<TCodificationTable*>(Root);
    LoadFieldText(edName, t ? t->GetName() : QString());
    // The size box needs a block of its own, since setValue reports a change just as typing does.
    const QSignalBlocker blockSize(seCodeSize);
    // A new table, or one with a stored size of 0, starts at 1, the lower end of the range.
    seCodeSize->setValue(t && t->GetCodeSize() > 0 ? t->GetCodeSize() : 1);
    SelectComboObject(cbAttribute, t ? t->GetAttribute() : nullptr);
}

QWidget* TfrmCodificationTableWizard::FirstField() const {
    return edName;
}

// All three values are needed: an attribute, a name that is not blank and a size.
bool TfrmCodificationTableWizard::StepComplete() const {
    return cbAttribute->currentIndex() >= 0 && !edName->text().trimmed().isEmpty() && seCodeSize->value() > 0;
}

// Takes the same three values that Apply writes. A field added to this form belongs in both, and
// in Setup.
void TfrmCodificationTableWizard::WriteCheckSum(TDataStream& stream) const {
    stream.WriteString(edName->text().trimmed());
    stream.WriteString(cbAttribute->currentText());
    stream.WriteInteger(seCodeSize->value());
}

bool TfrmCodificationTableWizard::Apply() {
    auto* t = dynamic_cast<TCodificationTable*>(Root);
    if (!t)
        return true;
    if (t->GetName() != edName->text().trimmed())
        t->SetName(edName->text().trimmed());
    if (t->GetCodeSize() != seCodeSize->value())
        t->SetCodeSize(seCodeSize->value());
    auto* attribute = ComboObject<TCodificationAttribute>(cbAttribute);
    // As with the topic of an attribute, a missing selection leaves the present link alone.
    if (attribute && t->GetAttribute() != attribute)
        t->SetAttribute(attribute);
    return true;
}

// ---- Template item ---------------------------------------------------------------------------------------

TfrmCodificationTemplateItemWizard::TfrmCodificationTemplateItemWizard(QWidget* parent)
    : TfrmCodificationWizard(QStringLiteral("frmCodificationTemplateItemWizard"),
                             QStringLiteral("Новый элемент шаблона кодификации"), QSize(350, 340), parent) {
    auto* group = new QGroupBox(QStringLiteral("Тип элемента"), pnMain);
    group->setObjectName(QStringLiteral("gbKind"));
    auto* layout = new QVBoxLayout(group);
    // Both buttons are children of the group box, so Qt keeps them exclusive. Switching from one
    // to the other toggles both, and KindChanged runs once for each.
    rbTable = new QRadioButton(QStringLiteral("Связан с таблицей кодификации"), group);
    rbTable->setObjectName(QStringLiteral("rbTable"));
    blhTables = new QListWidget(group);
    blhTables->setObjectName(QStringLiteral("blhTables"));
    rbTypoSize = new QRadioButton(QStringLiteral("Типоразмер"), group);
    rbTypoSize->setObjectName(QStringLiteral("rbTypoSize"));
    layout->addWidget(rbTable);
    layout->addWidget(blhTables, 1);
    layout->addWidget(rbTypoSize);
    Fields()->addWidget(group, 1);
    connect(rbTable, &QRadioButton::toggled, this, [this] { KindChanged(); });
    connect(rbTypoSize, &QRadioButton::toggled, this, [this] { KindChanged(); });
    connect(blhTables, &QListWidget::currentRowChanged, this, [this] { FieldChanged(); });
}

// Mode 0 offers the tables that are not hidden and not used by another item of the template. Mode
// 1 adds the item's own table, even a hidden one. Any other mode gives the item's own table alone.
// If the template uses A and B and the item holds B, only A counts as used, so in mode 1 B can
// still be chosen and A cannot.
QList<TCodificationTable*> TfrmCodificationTemplateItemWizard::OfferedTables(osys::ocl::Evaluator& ocl,
                                                                             TCodificationTemplateItem* item,
                                                                             TCodificationTemplate* owner,
                                                                             int mode) {
    // The mode and the tables in use reach the expression as variables; the text never changes.
    osys::ocl::Variables variables;
    variables.set(QStringLiteral("varMode"), osys::Value::integer(qint32(mode)));
    osys::ObjectList used;
    // Without a template nothing counts as used, and modes 0 and 1 offer every table that is not
    // hidden.
    if (owner)
        for (TCodificationTemplateItem* other : owner->GetItems())
            if (other && other != item && other->GetCodificationTable())
                used.add(other->GetCodificationTable());
    variables.setList(QStringLiteral("varAlreadyUsed"), used,
                      ocl.space().model().findClass(QStringLiteral("CodificationTable")));
    const QString text = QStringLiteral(
        "(if varMode = 0 then CodificationTable.allInstances->select(not hidden)->difference(varAlreadyUsed) "
        "else if varMode = 1 then CodificationTable.allInstances->select(not "
        "hidden)->difference(varAlreadyUsed)"
        "->union(self.codificationTable) else self.codificationTable->asSequence endif "
        "endif)->orderby(name)");
    QList<TCodificationTable*> tables;
    // The item is the expression's self, from which the branches for the item's own table start.
    for (osys::Object* o : Objects(ocl, text, item, &variables))
        tables << static_cast<TCodificationTable*>(o);
    return tables;
}

void TfrmCodificationTemplateItemWizard::Setup() {
    auto* item = dynamic_cast<TCodificationTemplateItem*>(Root);
    // Without a driver the form behaves as a view: the option buttons are disabled and the list
    // holds at most the item's own table.
    const int mode = Driver ? int(Driver->Mode()) : int(wmInform);
    {
        // Limited to this inner scope: loading the rows and choosing the item's table stay silent,
        // and the list reports again afterwards.
        const QSignalBlocker block(blhTables);
        blhTables->clear();
        if (ObjectSpace && ObjectSpace->Evaluator())
            for (TCodificationTable* table : OfferedTables(*ObjectSpace->Evaluator(), item, Template, mode)) {
                // Giving the list as the parent both adds the row and makes the list its owner, so
                // clear() deletes it.
                auto* row = new QListWidgetItem(table->GetName(), blhTables);
                row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(table)));
                if (item && item->GetCodificationTable() == table)
                    blhTables->setCurrentItem(row);
            }
    }
    // The template's typo-size item is its first item without a table; a second one cannot be made.
    TCodificationTemplateItem* typoSizeItem = nullptr;
    if (Template)
        for (TCodificationTemplateItem* other : Template->GetItems())
            if (other && !other->GetCodificationTable() && other != item) {
                // The item being edited was skipped in the search, so it does not block its own
                // option.
                typoSizeItem = other;
                break;
            }
    // A new item has no table either, so the mode has to tell it apart from an existing typo-size
    // item. A new one starts on the table option.
    const bool isTypoSize = item && !item->GetCodificationTable() && mode != wmInsert;
    const bool view = mode != wmInsert && mode != wmUpdate;
    {
        // With the signals blocked KindChanged does not run, which is why the list's visibility is
        // set separately at the end.
        const QSignalBlocker a(rbTable), b(rbTypoSize);
        rbTable->setChecked(!isTypoSize);
        rbTypoSize->setChecked(isTypoSize);
    }
    // If another item of the template already has no table, this option stays disabled, so the
    // template cannot get a second one.
    rbTypoSize->setEnabled(!view && !typoSizeItem);
    rbTable->setEnabled(!view);
    blhTables->setVisible(rbTable->isChecked());
}

// The list matters only for the table option. Hiding it leaves its current row as it was, so
// switching back finds the earlier choice again.
void TfrmCodificationTemplateItemWizard::KindChanged() {
    blhTables->setVisible(rbTable->isChecked());
    FieldChanged();
}

// May answer a table while the typo-size option is chosen, because the hidden list keeps its row.
// Callers have to look at the option first, as StepComplete and Apply do.
TCodificationTable* TfrmCodificationTemplateItemWizard::ChosenTable() const {
    const QListWidgetItem* row = blhTables->currentItem();
    return row ? static_cast<TCodificationTable*>(row->data(Qt::UserRole).value<void*>()) : nullptr;
}

QWidget* TfrmCodificationTemplateItemWizard::FirstField() const {
    // The option comes first: focusing the list would choose its first table for the user.
    return rbTable->isChecked() ? rbTable : rbTypoSize;
}

// The typo-size option needs nothing more; the table option also needs a chosen row.
bool TfrmCodificationTemplateItemWizard::StepComplete() const {
    return rbTypoSize->isChecked() || (rbTable->isChecked() && ChosenTable());
}

void TfrmCodificationTemplateItemWizard::WriteCheckSum(TDataStream& stream) const {
    stream.WriteBoolean(rbTable->isChecked());
    stream.WriteBoolean(rbTypoSize->isChecked());
    // The row's text is written for either option, so the check sum covers the list's state as
    // well as the buttons.
    const QListWidgetItem* row = blhTables->currentItem();
    stream.WriteString(row ? row->text() : QString());
}

bool TfrmCodificationTemplateItemWizard::Apply() {
    auto* item = dynamic_cast<TCodificationTemplateItem*>(Root);
    if (!item)
        return true;
    // An item opened without a template in the form keeps the one it has.
    if (Template && item->GetTemplate() != Template)
        item->SetTemplate(Template);
    // The typo-size kind is stored as an item with no table. Unlike the combo boxes of the other
    // forms, null is therefore a value to write: changing an item from table B to typo size clears
    // its link to B.
    TCodificationTable* table = rbTypoSize->isChecked() ? nullptr : ChosenTable();
    if (item->GetCodificationTable() != table)
        item->SetCodificationTable(table);
    return true;
}

// ---- Group -----------------------------------------------------------------------------------------------

TfrmCodificationGroupWizard::TfrmCodificationGroupWizard(QWidget* parent)
    : TfrmCodificationWizard(QStringLiteral("frmCodificationGroupWizard"),
                             QStringLiteral("Новая группа кодификации"), QSize(370, 340), parent) {
    edName = AddEdit(QStringLiteral("Наименование"), QStringLiteral("edName"),
                     {TCodificationGroup::ClassName, "name"});
    edCode =
        AddEdit(QStringLiteral("Код"), QStringLiteral("edCode"), {TCodificationGroup::ClassName, "code"});
    cbRoot = new QCheckBox(QStringLiteral("Корневая группа"), pnMain);
    cbRoot->setObjectName(QStringLiteral("cbRoot"));
    Fields()->addWidget(cbRoot);
    connect(cbRoot, &QCheckBox::toggled, this, [this] { FieldChanged(); });
}

void TfrmCodificationGroupWizard::Setup() {
    auto* g = dynamic_cast<TCodificationGroup*>(Root);
    LoadFieldText(edName, g ? g->GetName() : QString());
    LoadFieldText(edCode, g ? g->GetCode() : QString());
    const QSignalBlocker block(cbRoot);
    // Without a parent the group can only be a root group, so the box is ticked and locked. With
    // one it starts unticked, and the user may tick it to make a root group, unless the form is a
    // view.
    cbRoot->setChecked(!Parent);
    cbRoot->setEnabled(Parent && Editable());
}

QWidget* TfrmCodificationGroupWizard::FirstField() const {
    return edName;
}

// Both texts are required. A blank code must not reach Apply, since FindSiblingGroupByCode finds
// no clash for one.
bool TfrmCodificationGroupWizard::StepComplete() const {
    return !edName->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty();
}

void TfrmCodificationGroupWizard::WriteCheckSum(TDataStream& stream) const {
    stream.WriteString(edName->text().trimmed());
    stream.WriteString(edCode->text().trimmed());
    stream.WriteBoolean(cbRoot->isChecked());
}

bool TfrmCodificationGroupWizard::Apply() {
    auto* g = dynamic_cast<TCodificationGroup*>(Root);
    // With no evaluator the code cannot be checked for uniqueness, so nothing is written and the
    // window may close.
    if (!g || !ObjectSpace || !ObjectSpace->Evaluator())
        return true;
    // Decides both the level searched for a duplicate code and the place written below, so the
    // check always concerns the level the group ends up on.
    const bool root = cbRoot->isChecked() || !Parent;
    const QString code = edCode->text().trimmed();
    // Checked before the first setter, so a refusal leaves the object unchanged. The group itself
    // is excluded; otherwise its own stored code would be reported as a duplicate.
    if (FindSiblingGroupByCode(*ObjectSpace->Evaluator(), Parent, root, code, g)) {
        ShowError(LocalizeString(QStringLiteral("Ошибка!")) + QLatin1Char('\n') +
                  LocalizeString(QStringLiteral("Коды групп одного уровня должны быть уникальны!")));
        edCode->setFocus();
        // Goes back through OnApply as the refusal, and the user can correct the code that now has
        // the focus.
        return false;
    }
    if (g->GetName() != edName->text().trimmed())
        g->SetName(edName->text().trimmed());
    if (g->GetCode() != code)
        g->SetCode(code);
    TCodificationGroup* parent = root ? nullptr : Parent;
    // Ticking the box for a group that has a parent writes null here and so makes it a root group.
    if (g->GetPartOf() != parent)
        g->SetPartOf(parent);
    return true;
}

// Compares trimmed codes without regard to case, so " a1" clashes with "A1". An empty code clashes
// with nothing. The search covers one level only: the parent's direct members, or the groups
// without a parent when root is set or no parent is given.
TCodificationGroup* FindSiblingGroupByCode(osys::ocl::Evaluator& ocl, TCodificationGroup* parent, bool root,
                                           const QString& code, TCodificationGroup* except) {
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    QList<osys::Object*> siblings;
    if (root || !parent)
        siblings = Objects(ocl, QStringLiteral("CodificationGroup.allInstances->select(partOf=nil)"));
    else
        for (TCodificationGroup* member : parent->GetMembers())
            siblings << member;
    // The members of a parent come in unfiltered, unlike the result of Objects, so null and
    // deleted groups have to be passed over in this loop.
    for (osys::Object* o : siblings) {
        auto* g = dynamic_cast<TCodificationGroup*>(o);
        if (g && g != except && !g->isDeleted() &&
            g->GetCode().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return g;
    }
    return nullptr;
}

// ---- Entries ---------------------------------------------------------------------------------------------

TCodificationTemplate* EditCodificationTemplate(TObjectSpace* space, int mode,
                                                TCodificationTemplate* object) {
    // This function and the next two differ only in form, class and help number, as their forms
    // need no context beyond Root. An answer of another class, or none, comes back as null.
    return dynamic_cast<TCodificationTemplate*>(RunCodificationWizard(
        space, object, mode, [] { return new TfrmCodificationTemplateWizard; },
        &TfrmCodificationTemplateWizard::staticMetaObject, TCodificationTemplate::ClassName, 317));
}

TCodificationAttribute* EditCodificationAttribute(TObjectSpace* space, int mode,
                                                  TCodificationAttribute* object) {
    return dynamic_cast<TCodificationAttribute*>(RunCodificationWizard(
        space, object, mode, [] { return new TfrmCodificationAttributeWizard; },
        &TfrmCodificationAttributeWizard::staticMetaObject, TCodificationAttribute::ClassName, 313));
}

TCodificationTable* EditCodificationTable(TObjectSpace* space, int mode, TCodificationTable* object) {
    return dynamic_cast<TCodificationTable*>(RunCodificationWizard(
        space, object, mode, [] { return new TfrmCodificationTableWizard; },
        &TfrmCodificationTableWizard::staticMetaObject, TCodificationTable::ClassName, 314));
}

TCodificationTemplateItem* EditCodificationTemplateItem(TObjectSpace* space, int mode,
                                                        TCodificationTemplate* owner,
                                                        TCodificationTemplateItem* object) {
    // The template of the given item stands in for a missing owner, also in insert mode. The item
    // itself is dropped there, but the new one still goes into the same template.
    if (!owner && object)
        owner = object->GetTemplate();
    return dynamic_cast<TCodificationTemplateItem*>(RunCodificationWizard(
        space, object, mode,
        [owner] {
            // Set before the form is handed over, because Setup needs the template for the tables
            // in use and for the search for a typo-size item.
            auto* form = new TfrmCodificationTemplateItemWizard;
            form->Template = owner;
            return form;
        },
        &TfrmCodificationTemplateItemWizard::staticMetaObject, TCodificationTemplateItem::ClassName, 318));
}

// In insert mode the parent comes only from the argument: without one the new group is a root
// group, whatever object is given.
TCodificationGroup* EditCodificationGroup(TObjectSpace* space, int mode, TCodificationGroup* object,
                                          TCodificationGroup* parent) {
    // A group shown without a parent keeps its own: it must neither look like a root group nor move.
    if (!parent && object && mode != wmInsert)
        parent = object->GetPartOf();
    return dynamic_cast<TCodificationGroup*>(RunCodificationWizard(
        space, object, mode,
        [parent] {
            // Setup derives the state of the root box from Parent, so it has to be in place by
            // then.
            auto* form = new TfrmCodificationGroupWizard;
            form->Parent = parent;
            return form;
        },
        &TfrmCodificationGroupWizard::staticMetaObject, TCodificationGroup::ClassName, 331));
}

void RegisterCodificationWizards() {
    // A new object has no space of its own to ask for, so a missing object falls back to the
    // search without an argument. Each handler keeps a copy of this lambda, as it is called after
    // this function has returned.
    const auto space = [](osys::Object* object) {
        return object ? FindObjectSpace(object) : FindObjectSpace();
    };
    // The mode from the parameters is passed on unchanged. An object of another class reaches the
    // Edit function as null.
    RegisterEditor(TEditorKind::CodificationTemplateWizard,
                   [space](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       return EditCodificationTemplate(space(object), params.Settings.Mode,
                                                       dynamic_cast<TCodificationTemplate*>(object));
                   });
    RegisterEditor(TEditorKind::CodificationAttributeWizard,
                   [space](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       return EditCodificationAttribute(space(object), params.Settings.Mode,
                                                        dynamic_cast<TCodificationAttribute*>(object));
                   });
    RegisterEditor(TEditorKind::CodificationTableWizard,
                   [space](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       return EditCodificationTable(space(object), params.Settings.Mode,
                                                    dynamic_cast<TCodificationTable*>(object));
                   });
    // The template comes in params.Parent. If it is missing or of another class,
    // EditCodificationTemplateItem takes the template of the item instead.
    RegisterEditor(TEditorKind::CodificationTemplateItemWizard,
                   [space](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       return EditCodificationTemplateItem(
                           space(object), params.Settings.Mode,
                           dynamic_cast<TCodificationTemplate*>(params.Parent),
                           dynamic_cast<TCodificationTemplateItem*>(object));
                   });
    // The parent group also comes in params.Parent. For an existing group without one,
    // EditCodificationGroup fills in the group's present parent.
    RegisterEditor(TEditorKind::CodificationGroupWizard,
                   [space](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       return EditCodificationGroup(space(object), params.Settings.Mode,
                                                    dynamic_cast<TCodificationGroup*>(object),
                                                    dynamic_cast<TCodificationGroup*>(params.Parent));
                   });
}
