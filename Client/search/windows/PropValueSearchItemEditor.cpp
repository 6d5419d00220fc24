/*
 * Lets a user build a search condition on a property: pick the property, choose a comparison and
 * enter a value whose input page depends on the property's type. The shared base owns the widgets
 * and translates between them and operation codes, values, units and enum items, while two
 * subclasses supply type, name, enum entries and units from either catalogue definitions or
 * external legacy ones. SetPropDef has to run first, because the stored definition decides which
 * widgets the getters and setters touch. When a property is chosen, the condition object may be
 * swapped for one of another class, and the editor is then reloaded from it. The registration
 * function at the end makes the editors available by name.
 */
#include "Client/search/windows/PropValueSearchItemEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/search/windows/EnumSetEditor.h"
#include "Client/search/windows/TextSearchItemEditor.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// These values index the switches below and are compared with what TypeOf returns. -1, used for no
// definition or an unsupported one, matches no case, so such a property falls to the default
// branches.
enum PropType { ptNumber = 0, ptEnum = 1, ptText = 2, ptBoolean = 3, ptEnumSet = 4 };

// Builds a localized label tied to its input widget. Plain text format keeps Qt from interpreting
// a translated string as rich text.
QLabel* Caption(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(LocalizeString(QString::fromUtf8(text)), parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QWidget* Page(QStackedWidget* pc, const char* name) {
    auto* page = new QWidget(pc);
    page->setObjectName(QString::fromLatin1(name));
    pc->addWidget(page);
    return page;
}

} // namespace

// Gives null both for a null item and for an item whose search is not a TqorSearch, so callers
// have to check the result before using the space.
TObjectSpace* SearchSpaceOf(TCustomSearchItem* item) {
    auto* search = item ? dynamic_cast<TqorSearch*>(&item->GetSearch()) : nullptr;
    return search ? &search->ObjectSpace() : nullptr;
}

// ---- TPropValueSearchEditorBase ----

TPropValueSearchEditorBase::TPropValueSearchEditorBase(bool catalogue) : catalogue_(catalogue) {
    pnPropDef = new QWidget(this);
    pnPropDef->setObjectName(QStringLiteral("pnPropDef"));
    edPropDef = new QLineEdit(pnPropDef);
    edPropDef->setObjectName(QStringLiteral("edPropDef"));
    edPropDef->setReadOnly(true);
    // The field is read-only, so a mouse press on it is free to act as a second way to open the
    // property picker; eventFilter does that.
    edPropDef->installEventFilter(this);
    btnPropDef = new QToolButton(pnPropDef);
    btnPropDef->setObjectName(QStringLiteral("btnPropDef"));
    btnPropDef->setText(QStringLiteral("..."));
    auto* propRow = new QHBoxLayout(pnPropDef);
    propRow->setContentsMargins(0, 0, 0, 0);
    propRow->addWidget(Caption("Свойство", edPropDef, pnPropDef));
    propRow->addWidget(edPropDef, 1);
    propRow->addWidget(btnPropDef);

    pnOperation = new QWidget(this);
    pnOperation->setObjectName(QStringLiteral("pnOperation"));
    cbOperation = new QComboBox(pnOperation);
    cbOperation->setObjectName(QStringLiteral("cbOperation"));
    auto* opRow = new QHBoxLayout(pnOperation);
    opRow->setContentsMargins(0, 0, 0, 0);
    opRow->addWidget(Caption("Условие", cbOperation, pnOperation));
    opRow->addWidget(cbOperation, 1);
    // The row stays hidden until SetPropDef has operations to put in it. Text and boolean
    // properties leave it hidden because their pages carry the choice themselves.
    pnOperation->hide();

    pc = new QStackedWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    tsEnum = Page(pc, "tsEnum");
    cbEnum = new QComboBox(tsEnum);
    cbEnum->setObjectName(QStringLiteral("cbEnum"));
    cbEnum->setMaxVisibleItems(15);
    auto* enumLayout = new QVBoxLayout(tsEnum);
    enumLayout->addWidget(Caption("Значение", cbEnum, tsEnum));
    enumLayout->addWidget(cbEnum);
    enumLayout->addStretch(1);

    tsNumeric = Page(pc, "tsNumeric");
    cbMeasurementUnits = new QComboBox(tsNumeric);
    cbMeasurementUnits->setObjectName(QStringLiteral("cbMeasurementUnits"));
    cbMeasurementUnits->setMaxVisibleItems(18);
    edValueNum = new QLineEdit(tsNumeric);
    edValueNum->setObjectName(QStringLiteral("edValueNum"));
    cbRangeNotStrong = new QCheckBox(
        LocalizeString(QStringLiteral("Учитывать частичное вхождение значения в &диапазон")), tsNumeric);
    cbRangeNotStrong->setObjectName(QStringLiteral("cbRangeNotStrong"));
    // Visibility matters beyond looks here: GetRangeStrong ignores the tick whenever this box is
    // not visible within the editor.
    cbRangeNotStrong->setVisible(catalogue);
    auto* numLayout = new QVBoxLayout(tsNumeric);
    numLayout->addWidget(Caption("Ед.измерения", cbMeasurementUnits, tsNumeric));
    numLayout->addWidget(cbMeasurementUnits);
    numLayout->addWidget(Caption("Значение", edValueNum, tsNumeric));
    numLayout->addWidget(edValueNum);
    numLayout->addWidget(cbRangeNotStrong);
    numLayout->addStretch(1);

    tsText = Page(pc, "tsText");
    FrameTextCondition = new TFrameTextSearchItem(tsText);
    FrameTextCondition->setObjectName(QStringLiteral("FrameTextCondition"));
    // A negative choice means nothing is selected yet. The cbSQLLike handler further down tests
    // for exactly this state.
    FrameTextCondition->SetChoice(-1);
    auto* textLayout = new QVBoxLayout(tsText);
    textLayout->addWidget(FrameTextCondition);

    tsBoolean = Page(pc, "tsBoolean");
    rgBoolean = new QGroupBox(LocalizeString(QStringLiteral("Значение")), tsBoolean);
    rgBoolean->setObjectName(QStringLiteral("rgBoolean"));
    auto* yes = new QRadioButton(LocalizeString(QStringLiteral("Да")), rgBoolean);
    yes->setObjectName(QStringLiteral("rbYes"));
    auto* no = new QRadioButton(LocalizeString(QStringLiteral("Нет")), rgBoolean);
    no->setObjectName(QStringLiteral("rbNo"));
    auto* booleans = new QButtonGroup(rgBoolean);
    booleans->setObjectName(QStringLiteral("booleans"));
    // GetOperation turns these button ids into operation codes: id 0 (yes) becomes 1 and id 1 (no)
    // becomes 2. Changing an id here means changing that mapping too.
    booleans->addButton(yes, 0);
    booleans->addButton(no, 1);
    yes->setChecked(true);
    auto* boolBox = new QVBoxLayout(rgBoolean);
    boolBox->addWidget(yes);
    boolBox->addWidget(no);
    auto* boolLayout = new QVBoxLayout(tsBoolean);
    boolLayout->addWidget(rgBoolean);
    boolLayout->addStretch(1);

    tsEnumSet = Page(pc, "tsEnumSet");
    // The enum set page is left without a layout here; the catalogue subclass fills it in its own
    // constructor. The empty page is what shows until a property with a known type arrives.
    tsEmpty = Page(pc, "tsEmpty");
    pc->setCurrentWidget(tsEmpty);

    cbInherited = new QCheckBox(LocalizeString(QStringLiteral("Унаследованные свойства")), this);
    cbInherited->setObjectName(QStringLiteral("cbInherited"));
    cbInherited->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnPropDef);
    layout->addWidget(pnOperation);
    layout->addWidget(pc, 1);
    layout->addWidget(cbInherited);

    // ChooseProperty is implemented by the subclasses. Calling it from a lambda at click time,
    // after construction is over, ensures that the subclass version runs.
    ConnectGuarded(btnPropDef, &QToolButton::clicked, this, [this] { ChooseProperty(); });
    connect(edValueNum, &QLineEdit::textChanged, this, [this] { DoChanged(); });
    connect(cbEnum, &QComboBox::currentIndexChanged, this, [this] { DoChanged(); });
    connect(FrameTextCondition->edPattern, &QLineEdit::textChanged, this, [this] { DoChanged(); });
    connect(FrameTextCondition->cbSQLLike, &QCheckBox::toggled, this, [this] {
        // Ticking the box while no choice is made selects choice 2 first, so the change
        // notification goes out with a choice in place. An existing choice is left alone.
        if (FrameTextCondition->Choice() < 0)
            FrameTextCondition->SetChoice(2);
        DoChanged();
    });
}

// A press is swallowed only when the picker button is enabled, so SetMode controls both routes
// through that one button. Otherwise the event goes on to the base class and the field acts as a
// normal read-only edit.
bool TPropValueSearchEditorBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPropDef && event->type() == QEvent::MouseButtonPress && btnPropDef->isEnabled()) {
        ChooseProperty();
        return true;
    }
    return TCustomSearchItemEditor::eventFilter(watched, event);
}

int TPropValueSearchEditorBase::PropType() const {
    return propDef_ ? TypeOf(propDef_) : -1;
}

// The definition is stored before anything else because PropType and FillUnits read it. A null
// definition clears the shown name and returns, leaving the page and operation list as they were;
// PropType then reports -1, so the getters that switch on it give their defaults.
void TPropValueSearchEditorBase::SetPropDef(osys::Object* propDef) {
    propDef_ = propDef;
    ShowFieldText(edPropDef, propDef ? NameOf(propDef) : QString());
    if (!propDef)
        return;
    const int type = TypeOf(propDef);
    QList<int> codes;
    QWidget* page = nullptr;
    switch (type) {
    case ptNumber:
        page = tsNumeric;
        // These codes are what GetOperation returns for the chosen row. A number offers six
        // comparisons, an enum just the first two of them.
        codes = {1, 2, 3, 4, 5, 6};
        break;
    case ptEnum:
        page = tsEnum;
        codes = {1, 2};
        break;
    case ptText:
        page = tsText;
        break;
    case ptBoolean:
        page = tsBoolean;
        break;
    case ptEnumSet:
        // Only the catalogue editor has widgets on the enum set page, so for the other one this
        // type counts as unsupported and no page is selected.
        if (catalogue_) {
            page = tsEnumSet;
            codes = {1, 2, 10, 11};
        }
        break;
    default:
        break;
    }
    // An unsupported type leaves the current page and operations untouched, although the name
    // field already shows the new property.
    if (!page)
        return;
    cbOperation->clear();
    // Each row keeps its code as item data, so the order of rows is free to change. Qt makes the
    // first row added to an empty box current, which means a number property starts with code 1.
    for (int code : codes)
        cbOperation->addItem(SearchKindText(code), code);
    pc->setCurrentWidget(page);
    pnOperation->setVisible(!codes.isEmpty());
    if (type == ptEnum) {
        // Clearing and filling the box moves its current index, and each move would call DoChanged
        // through the constructor's connection. The blocker keeps a mere reload from counting as a
        // user edit.
        const QSignalBlocker block(cbEnum);
        cbEnum->clear();
        // The pointer is stored as osys::Object* turned into void*. GetEnumItem and SetEnumItem
        // must go through the same type, since casting a derived pointer straight to void* could
        // give another address.
        for (const auto& entry : EnumEntries(propDef))
            cbEnum->addItem(entry.second, QVariant::fromValue(static_cast<void*>(entry.first)));
        // Qt would otherwise preselect the first entry. With no selection, CanApply stays false
        // until the user picks a value on purpose.
        cbEnum->setCurrentIndex(-1);
    }
    if (type == ptNumber)
        FillUnits();
}

// Rebuilds the unit list for the current definition and resets the selection to the preferred
// unit. SetValue also ends up here for numbers, so a caller restoring a condition must call
// SetUnit after SetValue or the unit is lost.
void TPropValueSearchEditorBase::FillUnits() {
    const QSignalBlocker block(cbMeasurementUnits);
    cbMeasurementUnits->clear();
    TMeasurementUnit* first = nullptr;
    TMeasurementEntity* entity = propDef_ ? UnitEntity(propDef_, first) : nullptr;
    // Enabled doubles as a sign that the property has units at all, which GetUnit relies on. Mode
    // 2 disables the box even when there are units.
    cbMeasurementUnits->setEnabled(entity != nullptr && Mode() != 2);
    if (!entity)
        return;
    for (TMeasurementUnit* unit : entity->GetUnitsOrdered())
        cbMeasurementUnits->addItem(unit->GetUniqueDesignation(),
                                    QVariant::fromValue(static_cast<void*>(unit)));
    const int chosen = cbMeasurementUnits->findData(QVariant::fromValue(static_cast<void*>(first)));
    // If the preferred unit is null or not in the list, findData gives -1 and row 0 is taken; with
    // an empty list the index is -1.
    cbMeasurementUnits->setCurrentIndex(chosen >= 0 ? chosen : (cbMeasurementUnits->count() ? 0 : -1));
}

// The code comes from whichever widget expresses the comparison for this type. For a boolean, yes
// gives 1, no gives 2 and no checked button gives 0. An operation box without a current row also
// gives 0, since an empty variant converts to that.
int TPropValueSearchEditorBase::GetOperation() const {
    switch (PropType()) {
    case ptNumber:
    case ptEnum:
    case ptEnumSet:
        return cbOperation->currentData().toInt();
    case ptText:
        return FrameTextCondition->GetOperation();
    case ptBoolean: {
        const auto* group = rgBoolean->findChild<QButtonGroup*>(QStringLiteral("booleans"));
        const int id = group ? group->checkedId() : -1;
        return id == 0 ? 1 : id == 1 ? 2 : 0;
    }
    default:
        return 0;
    }
}

void TPropValueSearchEditorBase::SetOperation(int code) {
    switch (PropType()) {
    case ptNumber:
    case ptEnum:
    case ptEnumSet:
        SelectCodeEntry(cbOperation, code);
        break;
    case ptText:
        FrameTextCondition->SetOperation(code);
        break;
    case ptBoolean:
        // Codes other than 1 and 2 have no radio button, so they leave the current one checked.
        if (code == 1 || code == 2)
            rgBoolean->findChild<QRadioButton*>(code == 1 ? QStringLiteral("rbYes") : QStringLiteral("rbNo"))
                ->setChecked(true);
        break;
    default:
        break;
    }
}

// Text that does not parse as a number comes back as 0.0, so CanApply has to be consulted to tell
// it from a typed zero. Enum and enum set properties give an empty variant; their values travel
// through GetEnumItem and the sub-value list instead.
QVariant TPropValueSearchEditorBase::GetValue() const {
    switch (PropType()) {
    case ptNumber: {
        double value = 0;
        return TryTextToFloat(edValueNum->text(), value) ? value : 0.0;
    }
    case ptText:
        return FrameTextCondition->GetPattern();
    case ptBoolean:
        return GetOperation() == 1;
    default:
        return {};
    }
}

// Does nothing until a definition is set, because the type decides where the value goes. A boolean
// is stored as an operation: true becomes code 1, false code 2.
void TPropValueSearchEditorBase::SetValue(const QVariant& value) {
    switch (PropType()) {
    case ptNumber:
        edValueNum->setText(DisplayNumberText(value.toDouble()));
        FillUnits();
        break;
    case ptText:
        FrameTextCondition->SetPattern(value.toString());
        break;
    case ptBoolean:
        SetOperation(value.toBool() ? 1 : 2);
        break;
    default:
        break;
    }
}

TMeasurementUnit* TPropValueSearchEditorBase::GetUnit() const {
    // Outside mode 2, a disabled box means the property has no units. In mode 2 the box is always
    // disabled, so that test would hide a real unit and is skipped.
    if (!cbMeasurementUnits->isEnabled() && Mode() != 2)
        return nullptr;
    return static_cast<TMeasurementUnit*>(cbMeasurementUnits->currentData().value<void*>());
}

// A null unit, or one that does not belong to the listed entity, keeps the selection made by
// FillUnits.
void TPropValueSearchEditorBase::SetUnit(TMeasurementUnit* unit) {
    if (!unit)
        return;
    const int index = cbMeasurementUnits->findData(QVariant::fromValue(static_cast<void*>(unit)));
    if (index >= 0)
        cbMeasurementUnits->setCurrentIndex(index);
}

// With no current row the item data is an empty variant, which converts to a null pointer;
// CanApply uses that to detect a missing choice.
osys::Object* TPropValueSearchEditorBase::GetEnumItem() const {
    return static_cast<osys::Object*>(cbEnum->currentData().value<void*>());
}

// An item that is not in the list clears the selection, just as null does, because findData
// returns -1.
void TPropValueSearchEditorBase::SetEnumItem(osys::Object* item) {
    cbEnum->setCurrentIndex(item ? cbEnum->findData(QVariant::fromValue(static_cast<void*>(item))) : -1);
}

void TPropValueSearchEditorBase::FocusValue() {
    edValueNum->setFocus();
}

void TPropValueSearchEditorBase::FocusPattern() {
    FrameTextCondition->edPattern->setFocus();
}

// Decides whether the input is complete enough to use. Numbers must parse, an enum needs a chosen
// item, and text needs a pattern that is not empty and passes PatternFits. A boolean needs no
// check; enum sets are handled in the catalogue subclass.
bool TPropValueSearchEditorBase::CanApply() const {
    if (!propDef_)
        return false;
    switch (PropType()) {
    case ptNumber: {
        double value = 0;
        return TryTextToFloat(edValueNum->text(), value);
    }
    case ptEnum:
        return GetEnumItem() != nullptr;
    case ptText:
        return !FrameTextCondition->GetPattern().isEmpty() && FrameTextCondition->PatternFits();
    default:
        return true;
    }
}

// Mode 0 allows everything, mode 1 allows editing the condition but not choosing another property,
// and mode 2 only shows it.
void TPropValueSearchEditorBase::SetMode(int mode) {
    TCustomSearchItemEditor::SetMode(mode);
    const bool editable = mode != 2;
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbOperation, cbRangeNotStrong, cbInherited, cbEnum, rgBoolean})
        w->setEnabled(editable);
    // Read-only rather than disabled, so the number can still be selected and copied.
    edValueNum->setReadOnly(!editable);
    // SetPropDef may have run under another mode, so the enabled state is worked out again; an
    // empty list stands for a property without units.
    cbMeasurementUnits->setEnabled(editable && cbMeasurementUnits->count() > 0);
    btnPropDef->setEnabled(mode == 0);
    FrameTextCondition->SetEditable(mode == 0 || mode == 1);
}

// Swaps the condition for one of the class that fits the new definition. Nothing happens when the
// class is unknown, cannot create items or is already the current one, so callers compare Item
// before and after to learn whether a swap took place. The old pointer must not be used after this
// returns.
void TPropValueSearchEditorBase::ReplaceForDefinition(const TSearchItemClass* suited) {
    TCustomSearchItem* old = Item;
    if (!old || !suited || !suited->Create || suited == old->ItemClass())
        return;
    TCustomSearch& search = old->GetSearch();
    TCustomSearchItem* made = suited->Create(search, -1, old->IsNew());
    // The dialog holds the new condition before the old one is freed.
    Item = made;
    DoChanged();
    search.ReplaceItem(old, made);
}

// ---- TfrmPropValueSearchItemEditor ----

TfrmPropValueSearchItemEditor::TfrmPropValueSearchItemEditor() : TPropValueSearchEditorBase(true) {
    setObjectName(QStringLiteral("frmPropValueSearchItemEditor"));
    // The grid and buttons become children of the page the base class created, which is why the
    // base constructor had to run first.
    tvSubValues = new TcxBoldGridTableView(tsEnumSet);
    tvSubValues->setObjectName(QStringLiteral("tvSubValues"));
    btnAdd = new QPushButton(LocalizeString(QStringLiteral("Добавить")), tsEnumSet);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit = new QPushButton(LocalizeString(QStringLiteral("Изменить")), tsEnumSet);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(LocalizeString(QStringLiteral("Удалить")), tsEnumSet);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(tsEnumSet);
    layout->addWidget(tvSubValues, 1);
    layout->addLayout(buttons);
    ConnectGuarded(btnAdd, &QPushButton::clicked, this, [this] { EditSubValue(true); });
    ConnectGuarded(btnEdit, &QPushButton::clicked, this, [this] { EditSubValue(false); });
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, [this] { DeleteSubValue(); });
    connect(tvSubValues, &GridTableView::focusedRecordChanged, this, [this] { UpdateSubValueButtons(); });
    connect(tvSubValues, &QAbstractItemView::clicked, this, [this] { UpdateSubValueButtons(); });
    connect(tvSubValues, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click bypasses the button, so it checks both conditions the button would
        // impose: a focused sub-value (enabled) and an editable mode (visible).
        if (btnEdit->isEnabled() && btnEdit->isVisible())
            EditSubValue(false);
    });
    UpdateSubValueButtons();
}

// The grid is a child widget and is deleted by the QWidget base destructor, after this class's
// handle members are already gone. Detaching it here keeps it from holding a pointer to a
// destroyed list handle.
TfrmPropValueSearchItemEditor::~TfrmPropValueSearchItemEditor() {
    tvSubValues->SetBoldHandle(nullptr);
}

// The type is passed on unfiltered, so values outside PropType can come back; OnPropDefChosen
// turns away type 5 before it is loaded.
int TfrmPropValueSearchItemEditor::TypeOf(osys::Object* propDef) const {
    auto* def = dynamic_cast<TPropDef*>(propDef);
    return def ? def->GetPropType() : -1;
}

QString TfrmPropValueSearchItemEditor::NameOf(osys::Object* propDef) const {
    auto* def = dynamic_cast<TPropDef*>(propDef);
    return def ? def->GetName() : QString();
}

QList<QPair<osys::Object*, QString>> TfrmPropValueSearchItemEditor::EnumEntries(osys::Object* propDef) const {
    QList<QPair<osys::Object*, QString>> entries;
    if (auto* def = dynamic_cast<TPropDef*>(propDef))
        for (TPropDefEnumItem* item : def->GetItems())
            entries.append({item, item->GetItemValue()});
    // Sorted by QString's plain character code order, not by locale rules. The stable sort keeps
    // entries with equal text in the definition's own order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return entries;
}

TMeasurementEntity* TfrmPropValueSearchItemEditor::UnitEntity(osys::Object* propDef,
                                                              TMeasurementUnit*& first) const {
    auto* def = dynamic_cast<TPropDef*>(propDef);
    TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
    // The unit preselected for a catalogue property is the entity's user unit; without an entity
    // both results are null.
    first = entity ? entity->GetUserUnit() : nullptr;
    return entity;
}

// The tick counts only while the box would be visible inside this editor. A ticked box on the
// numeric page gives false, but the same tick with another page current gives true. isVisibleTo is
// used so the answer does not depend on the dialog itself being on screen.
bool TfrmPropValueSearchItemEditor::GetRangeStrong() const {
    return !(cbRangeNotStrong->isVisibleTo(this) && cbRangeNotStrong->isChecked());
}

void TfrmPropValueSearchItemEditor::SetRangeStrong(bool flag) {
    cbRangeNotStrong->setChecked(!flag);
}

bool TfrmPropValueSearchItemEditor::GetNativeOnly() const {
    return !cbInherited->isChecked();
}

void TfrmPropValueSearchItemEditor::SetNativeOnly(bool flag) {
    cbInherited->setChecked(!flag);
}

// The request is remembered because the box also needs a property to be set. OnPropDefChosen calls
// this again with the stored flag once there is one.
void TfrmPropValueSearchItemEditor::ShowInheritedChoice(bool flag) {
    inheritedChoice_ = flag;
    cbInherited->setVisible(flag && propDef_);
}

// Points the sub-value grid at the given value. The chain of handles from system to value to list
// is built on the first call that finds an object space with an evaluator, then reused; later
// calls only change the value at its root. Without an evaluator just the pointer is stored.
void TfrmPropValueSearchItemEditor::SetTmpPropValue(TPropValue* value) {
    tmpValue_ = value;
    if (!system_) {
        TObjectSpace* space = SearchSpaceOf(Item);
        if (!space || !space->Evaluator())
            return;
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        brhTmpPropValue_ =
            std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropValue"));
        subValues_ =
            std::make_unique<osys::ListHandle>(brhTmpPropValue_.get(), QStringLiteral("propSubValue"));
        tvSubValues->AddColumn(QStringLiteral("format"), LocalizeString(QStringLiteral("Набор значений")));
        tvSubValues->SetBoldHandle(subValues_.get());
    }
    // The list handle hangs off this reference, so replacing the value here is enough to switch
    // the grid to another set of sub-values.
    brhTmpPropValue_->setValue(value);
    tvSubValues->RefreshData();
    UpdateSubValueButtons();
}

// Null when no valid record is focused or the focused object is not a TPropSubValue; the edit and
// delete paths both depend on that.
TPropSubValue* TfrmPropValueSearchItemEditor::FocusedSubValue() const {
    return tvSubValues->GetFocusedRecord().isValid()
               ? dynamic_cast<TPropSubValue*>(tvSubValues->GetFocusedObject())
               : nullptr;
}

void TfrmPropValueSearchItemEditor::UpdateSubValueButtons() {
    const bool focused = FocusedSubValue() != nullptr;
    btnEdit->setEnabled(focused);
    btnDelete->setEnabled(focused);
    btnAdd->setEnabled(tmpValue_ != nullptr);
}

// Adding and editing share one path: a null sub-value tells the set editor to add. An edit request
// with nothing focused is dropped, so it cannot turn into an add.
void TfrmPropValueSearchItemEditor::EditSubValue(bool add) {
    auto* def = dynamic_cast<TPropDef*>(propDef_);
    if (!def || !tmpValue_)
        return;
    TPropSubValue* edited = add ? nullptr : FocusedSubValue();
    if (!add && !edited)
        return;
    // The ticks live on the definition's items, which are shared between runs, so every item is
    // written, not just the included ones. For an add, edited is null and all ticks are cleared.
    for (TPropDefEnumItem* item : def->GetItems())
        item->SetChecked(edited && edited->GetItem().Includes(item));
    ShowEnumSetEditor(tmpValue_, def, edited, false);
    tvSubValues->RefreshData();
    DoChanged();
    UpdateSubValueButtons();
}

void TfrmPropValueSearchItemEditor::DeleteSubValue() {
    if (TPropSubValue* sub = FocusedSubValue())
        sub->deleteObject();
    tvSubValues->RefreshData();
    DoChanged();
    UpdateSubValueButtons();
}

void TfrmPropValueSearchItemEditor::SetMode(int mode) {
    TPropValueSearchEditorBase::SetMode(mode);
    // Hiding the buttons, not just disabling them, matters because UpdateSubValueButtons enables
    // them again by focus alone, whatever the mode.
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete})
        b->setVisible(mode == 0 || mode == 1);
    // Without the definition catalogue's picker there is no way to choose a property.
    btnPropDef->setEnabled(mode == 0 && bool(ClientServices().SelectPropDef));
}

// An enum set is kept in the temporary value, not in the base widgets, so it is checked here. The
// value must exist, not be deleted and have a format text other than "[]".
bool TfrmPropValueSearchItemEditor::CanApply() const {
    if (PropType() == ptEnumSet)
        return tmpValue_ && !tmpValue_->isDeleted() && tmpValue_->GetFormat() != QStringLiteral("[]");
    return TPropValueSearchEditorBase::CanApply();
}

// Picks the selection kind handed to the property picker. The result is 1 without a condition or
// when the search is not of kind skSortamentEx, 2 when the condition is one of the four listed
// classes, and 5 for any other condition in such a search.
int TfrmPropValueSearchItemEditor::SelectionKind() const {
    if (!Item || SearchObjectKind(Item->GetSearch()) != skSortamentEx)
        return 1;
    const TSearchItemClass* own = Item->ItemClass();
    for (const TSearchItemClass* dsv :
         {TqorSearchSortamentExByDSV_Custom::StaticClass(), TqorSearchSortamentExByDSV_Number::StaticClass(),
          TqorSearchSortamentExByDSV_Enum::StaticClass(), TqorSearchSortamentExByDSV_Text::StaticClass()})
        if (own == dsv)
            return 2;
    return 5;
}

void TfrmPropValueSearchItemEditor::ChooseProperty() {
    const auto& select = ClientServices().SelectPropDef;
    if (!select || Mode() != 0 || !btnPropDef->isEnabled())
        return;
    TClientServices::TPropDefManagerArgs args;
    args.owner = this;
    args.selectMode = true;
    args.selectionKind = SelectionKind();
    args.locate = propDef_;
    if (auto* search = Item ? dynamic_cast<TqorSearch*>(&Item->GetSearch()) : nullptr)
        args.editing = search->WindowFlag();
    // The callback is handed to the picker and might be called after this editor is gone. The
    // guarded pointer turns null in that case and the callback returns without touching handled.
    QPointer<TfrmPropValueSearchItemEditor> guard(this);
    args.notifyTarget = this;
    args.onNotify = [guard](int kind, osys::Object* object, bool& handled) {
        if (!guard)
            return;
        // OnPropDefChosen works with an int answer while the picker expects a bool, so the value
        // is converted on the way in and back out.
        int answer = handled ? 1 : 0;
        guard->OnPropDefChosen(kind != 0, object, answer);
        handled = answer != 0;
    };
    try {
        select(SearchSpaceOf(Item), args);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
}

// Takes over the definition picked by the user. A call with the flag set is ignored and leaves the
// answer as it came; otherwise the answer is 0 on every path, whether the definition was accepted
// or refused.
void TfrmPropValueSearchItemEditor::OnPropDefChosen(bool flag, osys::Object* definition, int& answer) {
    if (flag)
        return;
    answer = 0;
    auto* def = dynamic_cast<TPropDef*>(definition);
    if (!def || def->isDeleted())
        return;
    const bool propertyCondition = dynamic_cast<TCustomSearchPropValueItem*>(Item) != nullptr;
    const TSearchItemClass* suited = GetPropValueItemClass(def);
    // Type 5 is refused for any condition. A missing condition class is a reason to refuse only
    // when the current item is a property condition, because only then would a replacement be
    // needed.
    if (def->GetPropType() == 5 || (propertyCondition && !suited)) {
        ShowError(LocalizeString(QStringLiteral("Данный тип свойства не применяется для поиска!")));
        return;
    }
    // A definition locked for deletion is not taken; the search's object space is notified instead
    // and the editor keeps its previous property.
    if (def->GetLockedDelete()) {
        if (TObjectSpace* space = SearchSpaceOf(Item))
            space->Notify(1);
        return;
    }
    TCustomSearchItem* before = Item;
    if (propertyCondition)
        ReplaceForDefinition(suited);
    // Item is read again because ReplaceForDefinition may have put a new object there and released
    // the old one. The definition is then set on the condition first, so that InitEditor finds it
    // when loading.
    auto* condition = dynamic_cast<TCustomSearchPropValueItem*>(Item);
    if (condition)
        condition->SetPropDef(def);
    if (condition && Item != before)
        condition->InitEditor(*this); // the new condition, with the definition, loads into this editor
    else
        SetPropDef(def);
    auto* set = dynamic_cast<TqorSearchPropValueEnumSet*>(Item);
    // Passing null for any other kind of condition drops the previous property's temporary value,
    // so its sub-values can no longer be edited from here.
    SetTmpPropValue(set ? set->GetSetValue() : nullptr);
    // Loading a definition refills the operation box and puts it on its first row, so the
    // condition's own operation is selected again afterwards.
    if (Item)
        SetOperation(Item->Operation());
    ShowInheritedChoice(inheritedChoice_);
    DoChanged();
}

// ---- TfrmLegacyPropValueSearchItemEditor ----

TfrmLegacyPropValueSearchItemEditor::TfrmLegacyPropValueSearchItemEditor()
    : TPropValueSearchEditorBase(false) {
    setObjectName(QStringLiteral("frmLegacyPropValueSearchItemEditor"));
}

// Only types 0 to 3 are supported for external definitions. A type of 4, for example, becomes -1,
// and SetPropDef then shows the name but selects no page.
int TfrmLegacyPropValueSearchItemEditor::TypeOf(osys::Object* propDef) const {
    auto* def = dynamic_cast<TExternalPropDef*>(propDef);
    const int type = def ? def->GetPropType() : -1;
    return type >= 0 && type <= 3 ? type : -1;
}

QString TfrmLegacyPropValueSearchItemEditor::NameOf(osys::Object* propDef) const {
    auto* def = dynamic_cast<TExternalPropDef*>(propDef);
    return def ? def->GetName() : QString();
}

QList<QPair<osys::Object*, QString>>
TfrmLegacyPropValueSearchItemEditor::EnumEntries(osys::Object* propDef) const {
    QList<QPair<osys::Object*, QString>> entries;
    if (auto* def = dynamic_cast<TExternalPropDef*>(propDef))
        for (TExternalEnum* item : def->GetExternalEnum())
            entries.append({item, item->GetValue()});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return entries;
}

TMeasurementEntity* TfrmLegacyPropValueSearchItemEditor::UnitEntity(osys::Object* propDef,
                                                                    TMeasurementUnit*& first) const {
    first = nullptr;
    auto* def = dynamic_cast<TExternalPropDef*>(propDef);
    TMeasurementUnit* unit = def ? def->GetMeasurementUnit() : nullptr;
    TMeasurementEntity* entity = unit ? unit->GetPartOf() : nullptr;
    // The definition's unit is matched by id, and the object from the entity's own list is
    // returned. FillUnits looks the unit up by pointer, so an equal unit held in a different
    // object would not be found there. With no match, first stays null and FillUnits falls back to
    // row 0.
    if (entity)
        for (TMeasurementUnit* u : entity->GetUnitsOrdered())
            if (!first && u->GetId() == unit->GetId())
                first = u;
    return entity;
}

void TfrmLegacyPropValueSearchItemEditor::ChooseProperty() {
    if (Mode() != 0 || !btnPropDef->isEnabled())
        return;
    // The result arrives as a return value here, not through a callback as in the catalogue
    // editor. A null result means there is nothing to apply, and the condition stays as it is.
    if (TExternalPropDef* chosen =
            SelectExternalPropDef(dynamic_cast<TExternalPropDef*>(propDef_), SearchSpaceOf(Item)))
        PropDefChosen(chosen);
}

// Follows the same order as the catalogue version: swap the condition if its class no longer fits,
// set the definition on it, load the editor, then restore the operation. When no replacement class
// is found, the current condition stays and receives the new definition.
void TfrmLegacyPropValueSearchItemEditor::PropDefChosen(TExternalPropDef* definition) {
    if (!definition)
        return;
    TCustomSearchItem* before = Item;
    if (dynamic_cast<TCustomSearchPropValueLegacyItem*>(Item))
        ReplaceForDefinition(GetLegacyItemClass(definition));
    auto* condition = dynamic_cast<TCustomSearchPropValueLegacyItem*>(Item);
    if (condition)
        condition->SetPropDef(definition);
    if (condition && Item != before)
        condition->InitEditor(*this);
    else
        SetPropDef(definition);
    if (Item)
        SetOperation(Item->Operation());
    DoChanged();
}

// ---- registration ----

void RegisterSearchItemEditors() {
    // Each editor is registered under a string key, so other code can create one without knowing
    // its type. The keys are plain text that the compiler cannot check against the class names.
    SetSearchItemEditorFactory(QStringLiteral("TfrmTextSearchItemEditor"),
                               SearchItemEditorFactory<TfrmTextSearchItemEditor>());
    SetSearchItemEditorFactory(QStringLiteral("TfrmSortamentExStatusSearchItemEditor"),
                               SearchItemEditorFactory<TfrmSortamentExStatusSearchItemEditor>());
    SetSearchItemEditorFactory(QStringLiteral("TfrmPropValueSearchItemEditor"),
                               SearchItemEditorFactory<TfrmPropValueSearchItemEditor>());
    SetSearchItemEditorFactory(QStringLiteral("TfrmLegacyPropValueSearchItemEditor"),
                               SearchItemEditorFactory<TfrmLegacyPropValueSearchItemEditor>());
    // Publishes the enum set editor through the shared services, so callers can open it without
    // depending on its header. EditSubValue calls the function directly and does not need this
    // hook.
    ClientServices().ShowEnumSetEditor = [](TPropValue* value, TPropDef* propDef, TPropSubValue* subValue,
                                            bool persistent) {
        ShowEnumSetEditor(value, propDef, subValue, persistent);
    };
}
