/*
 * Lets the user edit one field of a designation or report pattern, and lists the sortament
 * instances that hold a field. The field editor loads the stored field into a stack of pages,
 * collects the choices in its widgets and in one scratch definition per type, and changes the
 * field itself only when the dialog closes with OK. Switching the type or the property goes
 * through SetFieldType and SetPropDef, which refresh the page, the units and the OK button. A
 * field opened as not free keeps its type, and the editor then offers the second window, which
 * shows the holders and can copy them into a favourites folder.
 */
#include "Client/reference/designation/FieldDefEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/grids/GridViews.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// These values are stored in the field and also index scratch_. The value 4 has no name here: Load
// and PageOf treat it, like an unknown type, as text.
constexpr int kAttribute = 0, kProperty = 1, kSymbol = 2, kText = 3, kAuxiliary = 5;
constexpr int kTextLimit = 255;
constexpr int kPrefixLimit = 50;
// Caption i labels the type Types[i], so this array, Types and the order in which Build adds the
// pages have to be changed together.
const char* const kTypeCaptions[] = {"Атри&бут", "Значение свойства", "Спе&ц.символ", "Т&екст",
                                     "Вспомогательное"};

// Translates a stored type into a page index by its position in Types. The two numbers can differ:
// kAuxiliary is 5, while the pages are numbered 0 to 4. A type that is not in Types gets page 3,
// the text page.
int PageOf(int type) {
    const auto& types = TfrmFieldDefEditor::Types;
    const auto at = std::find(types.begin(), types.end(), type);
    return at == types.end() ? 3 : int(at - types.begin());
}

} // namespace

// ---- the field editor -------------------------------------------------------------------------------

TfrmFieldDefEditor::TfrmFieldDefEditor(TObjectSpace* space, bool editable, bool free, TFieldDef* field,
                                       TDesignationEnvironment* environment, QWidget* parent)
    : TObjectSpaceForm(parent), field_(field), editable_(editable), free_(free), environment_(environment) {
    SetObjectSpace(space);
    setObjectName(QStringLiteral("frmFieldDefEditor"));
    // Without an environment the kind is 0. The attribute list then stays empty, because its
    // entries come from the environment.
    kind_ = environment_ ? environment_->GetKind() : 0;
    // The scratch definitions keep what each type shows while the user switches types; none is kept.
    for (int type = 0; type < 6; ++type) {
        // The scratch is created in the field's own space and so outlives this form unless it is
        // deleted explicitly. DeleteScratch has to run on every way out.
        auto* scratch =
            static_cast<TFieldDef*>(field_->space().create(QString::fromUtf8(TFieldDef::ClassName)));
        scratch->SetFieldType(type);
        scratch->SetExpression(field_->GetExpression());
        scratch->SetOptions(field_->GetOptions());
        scratch->SetPrefix(field_->GetPrefix());
        scratch->SetPropDef(field_->GetPropDef());
        scratch->SetMeasurementUnit(field_->GetMeasurementUnit());
        scratch_[type] = scratch;
    }
    // A constructor that throws never reaches the destructor, so the scratch definitions are
    // removed here before the exception goes on.
    try {
        Build();
        Load();
    } catch (...) {
        DeleteScratch();
        throw;
    }
    // From here on a widget signal counts as an edit by the user. Clearing the flag before Load
    // had finished would make an untouched form ask for confirmation on closing.
    loading_ = false;
}

TfrmFieldDefEditor::~TfrmFieldDefEditor() {
    DeleteScratch();
}

// May be called repeatedly: done calls it, and the destructor calls it again. Each pointer is
// cleared after use, and a scratch already deleted in the space is only forgotten, not deleted
// twice.
void TfrmFieldDefEditor::DeleteScratch() {
    for (TFieldDef*& scratch : scratch_)
        if (scratch) {
            if (!scratch->isDeleted())
                scratch->deleteObject();
            scratch = nullptr;
        }
}

// Both report kinds share the same caption, help page and hidden controls, so the rest of the form
// asks this method instead of comparing kinds.
bool TfrmFieldDefEditor::ReportKind() const {
    return kind_ == TDesignationEnvironment::ekReportWithMaterials ||
           kind_ == TDesignationEnvironment::ekReport;
}

void TfrmFieldDefEditor::Build() {
    setWindowTitle(LocalizeString(ReportKind() ? QStringLiteral("Поле шаблона отчета")
                                               : QStringLiteral("Поле шаблона обозначения")));
    SetHelpContext(ReportKind() ? 960 : 21);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    gbType_ = new QGroupBox(LocalizeString(QStringLiteral("Тип поля")), this);
    auto* typeLayout = new QVBoxLayout(gbType_);
    types_ = new QButtonGroup(this);
    for (int i = 0; i < int(Types.size()); ++i) {
        auto* button = new QRadioButton(LocalizeString(QString::fromUtf8(kTypeCaptions[i])), gbType_);
        // A type the kind does not allow is disabled rather than left out. A stored field of such
        // a type can therefore still be shown as checked, because SetFieldType checks the button
        // from code.
        button->setEnabled(IsFieldTypeAllowed(kind_, Types[i]));
        types_->addButton(button, Types[i]);
        typeLayout->addWidget(button);
    }
    top->addWidget(gbType_);

    // Pages are found by index, so the order of the addPage calls below is fixed: attribute,
    // property, symbol, text, auxiliary.
    pages_ = new QStackedWidget(this);
    // Attribute.
    auto* attributePage = new QWidget(pages_);
    auto* attributeLayout = new QVBoxLayout(attributePage);
    lbAttributes_ = new QListWidget(attributePage);
    attributeLayout->addWidget(lbAttributes_);
    cbMasked_ = new QCheckBox(LocalizeString(QStringLiteral("Применить &маску")), attributePage);
    attributeLayout->addWidget(cbMasked_);
    pages_->addWidget(attributePage);
    // Property: the docked catalogue, or a sortament's defining sizes; unit and separator beside them
    // stay editable when the choice of the definition is locked.
    auto* propertyPage = new QWidget(pages_);
    auto* pageLayout = new QVBoxLayout(propertyPage);
    pnProperty_ = new QWidget(propertyPage);
    pageLayout->addWidget(pnProperty_, 1);
    auto* propertyLayout = new QVBoxLayout(pnProperty_);
    propertyLayout->setContentsMargins(0, 0, 0, 0);
    chooserSite_ = new QWidget(pnProperty_);
    chooserSite_->setObjectName(QStringLiteral("ChooserSite"));
    auto* siteLayout = new QVBoxLayout(chooserSite_);
    siteLayout->setContentsMargins(0, 0, 0, 0);
    // This table and the chooser site share one place in the panel. Load hides one of them
    // according to the kind.
    gridSizes_ = new QTableWidget(0, 1, pnProperty_);
    gridSizes_->setHorizontalHeaderLabels({LocalizeString(QStringLiteral("Определяющий размер"))});
    gridSizes_->horizontalHeader()->setStretchLastSection(true);
    gridSizes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSizes_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridSizes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    propertyLayout->addWidget(chooserSite_, 1);
    propertyLayout->addWidget(gridSizes_, 1);
    auto* numberLayout = new QHBoxLayout;
    gbUnit_ = new QGroupBox(LocalizeString(QStringLiteral("Единица измерения")), propertyPage);
    auto* unitLayout = new QVBoxLayout(gbUnit_);
    cbUnits_ = new QComboBox(gbUnit_);
    unitLayout->addWidget(cbUnits_);
    gbSeparator_ = new QGroupBox(LocalizeString(QStringLiteral("Десятичный разделитель")), propertyPage);
    auto* separatorLayout = new QHBoxLayout(gbSeparator_);
    rbPoint_ = new QRadioButton(LocalizeString(QStringLiteral("Точка")), gbSeparator_);
    rbComma_ = new QRadioButton(LocalizeString(QStringLiteral("Запятая")), gbSeparator_);
    separatorLayout->addWidget(rbPoint_);
    separatorLayout->addWidget(rbComma_);
    numberLayout->addWidget(gbUnit_);
    numberLayout->addWidget(gbSeparator_);
    pageLayout->addLayout(numberLayout);
    pages_->addWidget(propertyPage);
    // Special symbol.
    auto* symbolPage = new QWidget(pages_);
    auto* symbolLayout = new QVBoxLayout(symbolPage);
    auto* fontLine = new QHBoxLayout;
    cbFont_ = new QFontComboBox(symbolPage);
    lblSample_ = new QLabel(symbolPage);
    lblSample_->setMinimumSize(40, 40);
    lblSample_->setAlignment(Qt::AlignCenter);
    fontLine->addWidget(cbFont_, 1);
    fontLine->addWidget(lblSample_);
    symbolLayout->addLayout(fontLine);
    // The cell position encodes the character: code = row * 16 + column, which covers 0 to 255.
    gridSymbols_ = new QTableWidget(16, 16, symbolPage);
    gridSymbols_->horizontalHeader()->hide();
    gridSymbols_->verticalHeader()->hide();
    gridSymbols_->horizontalHeader()->setDefaultSectionSize(22);
    gridSymbols_->verticalHeader()->setDefaultSectionSize(22);
    gridSymbols_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSymbols_->setSelectionMode(QAbstractItemView::SingleSelection);
    symbolLayout->addWidget(gridSymbols_, 1);
    pages_->addWidget(symbolPage);
    // Text.
    auto* textPage = new QWidget(pages_);
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->addWidget(new QLabel(LocalizeString(QStringLiteral("Значение")), textPage));
    edText_ = new QLineEdit(textPage);
    LimitToStoredText(edText_, {TFieldDef::ClassName, "expression"});
    textLayout->addWidget(edText_);
    textLayout->addStretch();
    pages_->addWidget(textPage);
    // Auxiliary: nothing to choose.
    pages_->addWidget(new QWidget(pages_));
    top->addWidget(pages_, 1);
    layout->addLayout(top, 1);

    gbPrefix_ = new QGroupBox(LocalizeString(QStringLiteral("Префикс")), this);
    auto* prefixLayout = new QHBoxLayout(gbPrefix_);
    edPrefix_ = new QLineEdit(gbPrefix_);
    LimitToStoredText(edPrefix_, {TFieldDef::ClassName, "prefix"});
    cbBlank_ = new QCheckBox(LocalizeString(QStringLiteral("Пробе&л")), gbPrefix_);
    prefixLayout->addWidget(edPrefix_, 1);
    prefixLayout->addWidget(cbBlank_);
    layout->addWidget(gbPrefix_);

    auto* buttons = new QHBoxLayout;
    btnDetails_ = new QPushButton(LocalizeString(QStringLiteral("Подробнее...")), this);
    btnOk_ = new QPushButton(QStringLiteral("OK"), this);
    btnCancel_ = new QPushButton(LocalizeString(QStringLiteral("Отмена")), this);
    buttons->addWidget(btnDetails_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    // Shared by the handlers below. It ignores signals raised while the form is filling its own
    // widgets.
    auto changed = [this] {
        if (!loading_)
            dirty_ = true;
    };
    // idClicked is raised by a click only. The setChecked call inside SetFieldType therefore does
    // not come back here.
    connect(types_, &QButtonGroup::idClicked, this, [this, changed](int type) {
        changed();
        SetFieldType(type);
    });
    // The row number serves directly as the index of the environment's item, so the list has to
    // keep the order in which FillStrings delivered the captions. Sorting it would attach the
    // wrong expression.
    connect(lbAttributes_, &QListWidget::currentRowChanged, this, [this, changed](int row) {
        changed();
        if (TFDAItem* item = environment_ ? environment_->GetItem(row) : nullptr)
            scratch_[kAttribute]->SetExpression(item->GetExpression());
        UpdateOk();
    });
    // Leaves at once during loading, because Load sets the definition itself and selects the
    // matching row only afterwards. A row without an item clears the definition, which disables
    // OK.
    connect(gridSizes_, &QTableWidget::currentCellChanged, this, [this, changed](int row) {
        if (loading_)
            return;
        changed();
        QTableWidgetItem* item = gridSizes_->item(row, 0);
        SetPropDef(item ? static_cast<TPropDef*>(item->data(Qt::UserRole).value<void*>()) : nullptr);
    });
    connect(cbFont_, &QFontComboBox::currentFontChanged, this, [this, changed] {
        changed();
        FillSymbols();
    });
    connect(gridSymbols_, &QTableWidget::cellClicked, this, [this, changed](int row, int column) {
        changed();
        PickSymbol(row, column);
    });
    // textEdited, unlike textChanged, is silent when the text is set from code, so filling the
    // boxes does not count as an edit.
    connect(edText_, &QLineEdit::textEdited, this, changed);
    connect(edPrefix_, &QLineEdit::textEdited, this, changed);
    connect(cbMasked_, &QCheckBox::toggled, this, changed);
    // One button is enough: the two exclude each other, so choosing the comma also toggles the
    // point.
    connect(rbPoint_, &QRadioButton::toggled, this, changed);
    connect(cbUnits_, &QComboBox::currentIndexChanged, this, changed);
    // Unticking clears the prefix altogether; a text that stood there before the tick is not
    // brought back.
    connect(cbBlank_, &QCheckBox::toggled, this, [this, changed](bool on) {
        changed();
        // A single blank as the prefix, locked while ticked.
        edPrefix_->setText(on ? QStringLiteral(" ") : QString());
        edPrefix_->setReadOnly(on || !editable_);
    });
    // The flag has to be set before accept, because accept calls done, and done decides by ok_
    // whether to write the field.
    ConnectGuarded(btnOk_, &QPushButton::clicked, this, [this] {
        ok_ = true;
        accept();
    });
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnDetails_, &QPushButton::clicked, this,
                   [this] { ShowDontDeleteFieldDef(ObjectSpace, field_); });
}

// Fills the widgets from the field and then applies the locks. The order matters: propDef_ has to
// be set before the matching row of the sizes table is sought, and SetFieldType comes after the
// data it checks for the OK button.
void TfrmFieldDefEditor::Load() {
    const int stored = field_->GetFieldType();
    // A marker or an unknown type shows as text.
    type_ = stored == kAttribute || stored == kProperty || stored == kSymbol || stored == kAuxiliary ? stored
                                                                                                     : kText;

    std::vector<std::pair<QString, TFDAItem*>> items;
    if (environment_)
        environment_->FillStrings(items);
    for (const auto& [caption, item] : items)
        lbAttributes_->addItem(caption);
    // Finds the row by the stored expression with outer blanks removed. Without a match the result
    // is -1: nothing is selected, and an attribute field cannot be confirmed until the user picks
    // a row.
    const int attribute = environment_ && stored == kAttribute
                              ? environment_->IndexOfExpression(field_->GetExpression().trimmed())
                              : -1;
    lbAttributes_->setCurrentRow(attribute);
    if (attribute < 0)
        scratch_[kAttribute]->SetExpression(QString());

    edPrefix_->setText(field_->GetPrefix());
    // Ticking the box raises toggled, which writes the same single blank again. For any other
    // prefix the box does not change, so the text set above survives.
    cbBlank_->setChecked(field_->GetPrefix() == QStringLiteral(" "));
    edPrefix_->setReadOnly(!editable_ || cbBlank_->isChecked());
    cbMasked_->setChecked(field_->GetMasked());
    (field_->GetDecimalSeparatorPoint() ? rbPoint_ : rbComma_)->setChecked(true);
    // Only a text field puts its expression here. For the other types the expression is an
    // identifier or a symbol code, so the box starts empty.
    edText_->setText(stored == kText ? field_->GetExpression().left(kTextLimit) : QString());

    QString font;
    quint8 code = 0;
    if (stored == kSymbol)
        ParseSymbolExpression(field_->GetExpression(), font, code);
    if (!font.isEmpty())
        cbFont_->setCurrentFont(QFont(font));
    // The stored font name is kept as it stands, even when no such font is installed here.
    cbFont_->setEditText(font.isEmpty() ? cbFont_->currentFont().family() : font);
    // Has to precede FillSymbols, which reads code_ for the sample and the current cell. Zero
    // stands for no symbol.
    code_ = stored == kSymbol ? code : 0;
    FillSymbols();

    // Sortament patterns choose among the sortament's defining sizes, others in the catalogue.
    if (kind_ == TDesignationEnvironment::ekSortament) {
        chooserSite_->hide();
        // The sizes come from the sortament that owns the pattern. A field without a pattern, or a
        // pattern with another kind of owner, leaves the table empty.
        auto* sortament = dynamic_cast<TSortament*>(
            field_->GetDesignationPattern() ? field_->GetDesignationPattern()->GetOwner() : nullptr);
        int row = 0;
        if (sortament)
            for (TPropDef* def : sortament->GetPropDef()) {
                // The table ignores an item set outside its rows, so the row is added first.
                gridSizes_->setRowCount(row + 1);
                auto* item = new QTableWidgetItem(def->GetName());
                item->setData(Qt::UserRole, QVariant::fromValue<void*>(def));
                gridSizes_->setItem(row++, 0, item);
            }
    } else {
        gridSizes_->hide();
        if (const auto& factory = ClientServices().PropDefChooser) {
            TClientServices::TPropDefManagerArgs args;
            args.owner = this;
            args.domains = kind_ == TDesignationEnvironment::ekCoating ? 8 : ReportKind() ? 7 : 4;
            args.selectMode = true;
            args.locate = field_->GetPropDef();
            chooser_ = factory(ObjectSpace, args, chooserSite_);
            if (chooser_) {
                // A widget the factory has placed in the site is put into its layout so that it
                // follows the size of the panel; a widget with another parent is left alone.
                if (QWidget* widget = chooser_->Widget(); widget && widget->parentWidget() == chooserSite_)
                    chooserSite_->layout()->addWidget(widget);
                // The chooser may report a change before the factory's result is assigned or while
                // it is being torn down, hence the test of chooser_.
                chooser_->SetOnChange([this] {
                    if (!chooser_)
                        return;
                    if (!loading_)
                        dirty_ = true;
                    SetPropDef(chooser_->CurrentPropDef());
                });
            }
        }
    }
    // Sets the stored definition after the chooser has been connected, so it replaces anything the
    // chooser reported during loading.
    SetPropDef(field_->GetPropDef());
    if (kind_ == TDesignationEnvironment::ekSortament)
        for (int row = 0; row < gridSizes_->rowCount(); ++row)
            if (gridSizes_->item(row, 0)->data(Qt::UserRole).value<void*>() == propDef_)
                gridSizes_->setCurrentCell(row, 0);

    SetFieldType(type_);
    // The type stays while instances hold the field; the rest follows editable.
    gbType_->setEnabled(editable_ && free_);
    // The choice of the definition is locked in one case only: editable true and free false. A
    // view-only form leaves the panel enabled, and its OK button is hidden below.
    pnProperty_->setEnabled(!editable_ || free_);
    gbPrefix_->setEnabled(editable_);
    edPrefix_->setReadOnly(!editable_ || cbBlank_->isChecked());
    cbMasked_->setEnabled(editable_);
    gbUnit_->setEnabled(editable_);
    gbSeparator_->setEnabled(editable_);
    // The list of holders is offered only where it explains a lock: the form is editable, but the
    // field is not free.
    btnDetails_->setVisible(editable_ && !free_);
    btnOk_->setVisible(editable_);
}

QRadioButton* TfrmFieldDefEditor::TypeButton(int type) const {
    return qobject_cast<QRadioButton*>(types_->button(type));
}

// Single entry for a change of type, used by Load and by the radio buttons. The widgets of the
// other types keep their contents, so switching back shows the earlier choice.
void TfrmFieldDefEditor::SetFieldType(int type) {
    type_ = type;
    if (QAbstractButton* button = types_->button(type))
        button->setChecked(true);
    pages_->setCurrentIndex(PageOf(type));
    UpdateVisibility();
    UpdateOk();
}

// Single entry for a change of definition. The scratch unit is dropped when the new definition is
// not measured; otherwise it stays, and FillUnits checks whether it belongs to the new entity.
void TfrmFieldDefEditor::SetPropDef(TPropDef* def) {
    propDef_ = def;
    scratch_[kProperty]->SetPropDef(def);
    if (!def || !def->GetMeasurementEntity())
        scratch_[kProperty]->SetMeasurementUnit(nullptr);
    FillUnits();
    UpdateVisibility();
    UpdateOk();
}

// Lists the units of the definition's measurement entity and selects the scratch unit, or the
// basic unit when the scratch unit is not among them. With units A, B, C, basic A and scratch unit
// C, index 2 is chosen; a scratch unit of another entity gives index 0. Without an entity the box
// stays empty.
void TfrmFieldDefEditor::FillUnits() {
    // Refilling the box raises currentIndexChanged, which must not mark the form dirty. The old
    // value is restored instead of false because Load also gets here while still loading.
    const bool wasLoading = loading_;
    loading_ = true;
    cbUnits_->clear();
    TMeasurementEntity* entity = propDef_ ? propDef_->GetMeasurementEntity() : nullptr;
    if (entity) {
        TMeasurementUnit* current = scratch_[kProperty]->GetMeasurementUnit();
        int chosen = -1, basic = -1;
        for (TMeasurementUnit* unit : entity->GetUnits()) {
            cbUnits_->addItem(unit->GetDesignation(), QVariant::fromValue<void*>(unit));
            if (unit == current)
                chosen = cbUnits_->count() - 1;
            if (unit == entity->GetBasicUnit())
                basic = cbUnits_->count() - 1;
        }
        cbUnits_->setCurrentIndex(chosen >= 0 ? chosen : basic);
    }
    loading_ = wasLoading;
}

// Rebuilds all 256 cells in the current font; setItem deletes the cell it replaces. The font name
// is taken from the edit text, so a stored name that is not installed is still the one requested.
void TfrmFieldDefEditor::FillSymbols() {
    const QFont font(cbFont_->currentText());
    for (int code = 0; code < 256; ++code) {
        auto* cell = new QTableWidgetItem(code == 0 ? QString() : QString(QChar(code)));
        cell->setFont(font);
        cell->setTextAlignment(Qt::AlignCenter);
        gridSymbols_->setItem(code / 16, code % 16, cell);
    }
    QFont big = font;
    big.setPointSize(20);
    lblSample_->setFont(big);
    lblSample_->setText(code_ > 0 ? QString(QChar(code_)) : QString());
    // Selecting from code raises no cellClicked, so PickSymbol is not called. Code 65, for
    // example, is found at row 4, column 1.
    if (code_ > 0)
        gridSymbols_->setCurrentCell(code_ / 16, code_ % 16);
}

// Turns the clicked cell into a code: row 11, column 0 gives 176. The first cell is refused
// because code 0 means that no symbol is chosen.
void TfrmFieldDefEditor::PickSymbol(int row, int column) {
    if (row < 0 || row > 15 || column < 0 || column > 15 || (row == 0 && column == 0))
        return;
    code_ = row * 16 + column;
    lblSample_->setText(QString(QChar(code_)));
    UpdateOk();
}

// Depends on both the type and the definition, so SetFieldType and SetPropDef each call it. Report
// patterns show no unit, separator, mask or prefix.
void TfrmFieldDefEditor::UpdateVisibility() {
    const bool measured = propDef_ && propDef_->GetMeasurementEntity();
    gbUnit_->setVisible(type_ == kProperty && measured && !ReportKind());
    gbSeparator_->setVisible(type_ == kProperty && measured && !ReportKind());
    cbMasked_->setVisible(type_ == kAttribute && !ReportKind());
    gbPrefix_->setVisible(!ReportKind());
}

// A property needs a definition and an attribute needs a selected row; the other types need no
// choice. A view-only form never enables the button.
void TfrmFieldDefEditor::UpdateOk() {
    bool ok = true;
    if (type_ == kProperty)
        ok = propDef_ != nullptr;
    else if (type_ == kAttribute)
        ok = lbAttributes_->currentRow() >= 0;
    btnOk_->setEnabled(ok && editable_);
}

// Writes the whole form into the field. Controls hidden for the current type or kind are written
// too, with the values they were loaded with or last given.
void TfrmFieldDefEditor::ApplyOk() {
    // The font name and the decimal code are joined by a colon, for example Arial:176, the form
    // Load reads back through ParseSymbolExpression.
    scratch_[kSymbol]->SetExpression(QStringLiteral("%1:%2").arg(cbFont_->currentText()).arg(code_));
    scratch_[kText]->SetExpression(edText_->text().left(kTextLimit));
    field_->SetPrefix(edPrefix_->text().left(kPrefixLimit));
    field_->SetFieldType(type_);
    field_->SetMasked(cbMasked_->isChecked());
    field_->SetDecimalSeparatorPoint(rbPoint_->isChecked());
    // Takes the expression belonging to the chosen type: the picked attribute, the symbol or the
    // text just stored above, or for an auxiliary field the expression it was opened with.
    field_->SetExpression(scratch_[type_]->GetExpression());
    if (type_ == kProperty && propDef_) {
        // For a property the expression is the definition's identifier and replaces the scratch
        // expression written above.
        field_->SetExpression(propDef_->GetObjectID());
        field_->SetPropDef(propDef_);
        auto* unit = propDef_->GetMeasurementEntity() && cbUnits_->currentIndex() >= 0
                         ? static_cast<TMeasurementUnit*>(cbUnits_->currentData().value<void*>())
                         : nullptr;
        field_->SetMeasurementUnit(unit);
    } else {
        // A field changed from a property to another type must not keep its old definition or
        // unit, since FieldDefHolders finds the holders through the definition.
        field_->SetPropDef(nullptr);
        field_->SetMeasurementUnit(nullptr);
    }
}

// OK, Cancel and closing the window all end here. Returning without QDialog::done keeps the dialog
// open, which is how a refused confirmation lets the user go on editing.
void TfrmFieldDefEditor::done(int result) {
    if (ok_) {
        ApplyOk();
    } else if (editable_ && dirty_ &&
               !ConfirmDiscardDlg(LocalizeString(QStringLiteral("Отказываетесь от внесенных изменений?")))) {
        return;
    }
    // The chooser goes first because its change handler writes into the scratch definitions
    // through SetPropDef.
    chooser_.reset();
    DeleteScratch();
    QDialog::done(result);
}

// Runs modally and answers nothing; a caller that needs to know whether the field changed has to
// compare it itself. Without an object space, the one the field belongs to is used.
void ShowFieldDefEditor(TObjectSpace* objectSpace, bool editable, bool free, TFieldDef* field,
                        TDesignationEnvironment* environment) {
    if (!field)
        return;
    TfrmFieldDefEditor form(objectSpace ? objectSpace : FindObjectSpace(field), editable, free, field,
                            environment);
    form.exec();
}

// ---- the instances that hold a field ----------------------------------------------------------------

std::vector<TFieldDefHolder> FieldDefHolders(TFieldDef* field) {
    std::vector<TFieldDefHolder> out;
    TPropDef* def = field ? field->GetPropDef() : nullptr;
    TDesignationPattern* pattern = field ? field->GetDesignationPattern() : nullptr;
    if (!def || !pattern)
        return out;
    for (TPropValue* value : def->GetValues()) {
        auto* instance = dynamic_cast<TSortamentEx*>(value->GetPropHavingObject());
        TGOST_TU* tu = instance ? instance->GetGost_tu() : nullptr;
        if (!tu || tu->GetDesignationPattern() != pattern)
            continue;
        // An instance with several values of the property is listed once, with the first value
        // found.
        if (std::any_of(out.begin(), out.end(),
                        [instance](const TFieldDefHolder& h) { return h.Instance == instance; }))
            continue;
        out.push_back({instance, PropValueDisplayText(value)});
    }
    // Sorted by name; instances with equal names stay in the order in which their values were met.
    std::stable_sort(out.begin(), out.end(), [](const TFieldDefHolder& a, const TFieldDefHolder& b) {
        return a.Instance->GetName() < b.Instance->GetName();
    });
    return out;
}

// The result is both the heading of the window and the name of the favourites folder in
// AddToFavorites, so changing the wording makes later additions go to a new folder. A translation
// has to keep the %1 for the owner's name.
QString FieldDefHoldersText(TFieldDef* field) {
    TDesignationPattern* pattern = field ? field->GetDesignationPattern() : nullptr;
    TBusinessClassesRoot* owner = pattern ? pattern->GetOwner() : nullptr;
    TPropDef* def = field ? field->GetPropDef() : nullptr;
    return LocalizeString(QStringLiteral("%1. Экземпляры сортаментов со значением свойства "))
               .arg(owner ? owner->GetDisplayValue() : QString()) +
           QLatin1Char('"') + (def ? def->GetName() : QString()) + QLatin1Char('"');
}

TfrmDontDeleteFieldDef::TfrmDontDeleteFieldDef(TObjectSpace* space, TFieldDef* field, QWidget* parent)
    : TObjectSpaceForm(parent), field_(field) {
    SetObjectSpace(space);
    setObjectName(QStringLiteral("frmDontDeleteFieldDef"));
    setWindowTitle(LocalizeString(QStringLiteral("Поле шаблона обозначения нельзя удалить или изменить")));
    auto* layout = new QVBoxLayout(this);
    lblContext_ = new QLabel(FieldDefHoldersText(field), this);
    lblContext_->setWordWrap(true);
    layout->addWidget(lblContext_);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels(
        {LocalizeString(QStringLiteral("Экземпляр сортамента")), LocalizeString(QStringLiteral("Значение"))});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const TFieldDefHolder& holder : FieldDefHolders(field)) {
        auto* item = new QTreeWidgetItem(list_, {holder.Instance->GetName(), holder.Value});
        // The row carries the instance itself, so the actions work on the object and do not search
        // for it by its displayed name.
        item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(holder.Instance));
    }
    FitColumnsToTexts(list_);
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    layout->addWidget(list_, 1);

    ActionInform = new QAction(LocalizeString(QStringLiteral("Подробнее...")), this);
    ActionInform->setShortcut(QKeySequence(Qt::Key_F3));
    ActionAddToFavorites = new QAction(LocalizeString(QStringLiteral("Включить в Избранное")), this);
    ActionExit = new QAction(LocalizeString(QStringLiteral("Выход")), this);
    auto* buttons = new QHBoxLayout;
    for (QAction* action : {ActionInform, ActionAddToFavorites, ActionExit}) {
        // The action is added to the window as well, because a shortcut such as F3 works only for
        // an action that belongs to a widget.
        addAction(action);
        auto* button = new QPushButton(action->text(), this);
        ConnectGuarded(button, &QPushButton::clicked, action, &QAction::trigger);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = list_->currentItem();
        if (item)
            ShowObjectInfo(static_cast<osys::Object*>(item->data(0, Qt::UserRole).value<void*>()));
    });
    ConnectGuarded(ActionAddToFavorites, &QAction::triggered, this, [this] { AddToFavorites(); });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
}

// Returns the first folder directly under the favourites root with exactly this name, or creates
// it. Without a configuration, a favourites root or a name the answer is null.
osys::Object* TfrmDontDeleteFieldDef::FavoritesFolder(TObjectSpace* space, const QString& name) {
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TFavorites* root = config ? config->GetFavorites() : nullptr;
    if (!root || name.isEmpty())
        return nullptr;
    // Names are compared here, never put into a query: a name comes from the catalogue's data.
    for (TSelElement* element : root->GetParts())
        if (auto* folder = dynamic_cast<TSelFolder*>(element); folder && folder->GetName() == name)
            return folder;
    TUndoManager* undo = space->UndoManager();
    // Only the creation of the folder is enclosed in nested changes; finding an existing folder
    // changes nothing and needs none.
    if (undo)
        undo->BeginNestedChanges();
    TSelFolder* folder = root->AddFolder(name);
    if (undo)
        undo->CommitNestedChanges();
    return folder;
}

// Works on all selected rows, whereas the details action takes only the current one. Instances
// already in the folder are skipped, so repeating the command adds no duplicates.
void TfrmDontDeleteFieldDef::AddToFavorites() {
    auto* folder = dynamic_cast<TSelElement*>(FavoritesFolder(ObjectSpace, lblContext_->text()));
    if (!folder)
        return;
    for (QTreeWidgetItem* item : list_->selectedItems()) {
        auto* instance = static_cast<osys::Object*>(item->data(0, Qt::UserRole).value<void*>());
        std::unique_ptr<TLocationObject> location =
            TLocationObject::CreateForObject(instance, nullptr, lkMaterials, &instance->space());
        // The reference is made from the location's text, so an instance without a location or
        // with an empty text is passed over.
        const QString text = location ? location->GetText() : QString();
        bool known = false;
        for (TSelElement* element : folder->GetParts())
            known |= element->asRefObject() == instance;
        if (known || text.isEmpty())
            continue;
        // The text may lead to another object than the selected one; in that case the reference is
        // pointed at the instance explicitly.
        if (TSelReference* reference = folder->AddReference(text);
            reference && reference->GetRefObject() != instance)
            reference->SetRefObject(dynamic_cast<TSelectedAbleObject*>(instance));
    }
}

void ShowDontDeleteFieldDef(TObjectSpace* objectSpace, TFieldDef* field) {
    if (!field)
        return;
    TfrmDontDeleteFieldDef form(objectSpace ? objectSpace : FindObjectSpace(field), field);
    form.exec();
}
