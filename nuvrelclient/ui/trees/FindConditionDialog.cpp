/*
 * Lets the user pick a key attribute of a part type and build one comparison on it for a search.
 * FillAttrTree builds a two-level tree, part types above their attributes, and stores on the
 * attribute rows the data that later decides the panel and the search attribute. A change of row
 * goes through attributeChanged, which sets fPanel; a change of comparison or value goes through
 * conditionChanged, which rebuilds the formula, the argument and the OK state from that panel. The
 * system state must be set and the tree filled before ShowCondition can find a row.
 */
#include "nuvrelclient/ui/trees/FindConditionDialog.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/NvTypeLibrary.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/TypesManager.h"
#include "nuvrelclient/ui/FXCConsts.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/HelpRouter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace nvtlb;

namespace {

// What an attribute row of the tree carries: its search attribute and its value type.
constexpr int PartTypeRole = Qt::UserRole + 30;
// Holds satIndexAttr or satName. It is stored rather than worked out again, so attributeChanged
// and SelectedSearchAttribute agree on the kind.
constexpr int KindRole = Qt::UserRole + 31;
constexpr int AttrTypeRole = Qt::UserRole + 32;
// A TColValueType as an int; attributeChanged picks the panel by it unless the kind is satName.
constexpr int ValueTypeRole = Qt::UserRole + 33;

QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// Takes the first character of the locale's decimal point, since FloatToText is given a single
// QChar here.
QChar decimalSeparator() {
    return QLocale().decimalPoint().front();
}

// A real-number editor that shows its value as the argument is written (shortest form, the locale's
// decimal separator) rather than with a fixed number of decimals.
class TRealSpinEdit : public QDoubleSpinBox {
public:
    explicit TRealSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
        // Nine decimals are the precision to which the spin box rounds a value, not the number of
        // digits shown; textFromValue decides the display.
        setDecimals(9);
        setRange(-1e12, 1e12);
        setSingleStep(0.1); // the page step (ten single steps) is 1
    }
    // The spin box calls this whenever it turns its value into text, so 0.5 appears as 0.5 and not
    // as 0.500000000.
    QString textFromValue(double value) const override { return FloatToText(decimalSeparator(), value); }
};

// A read-only name field, a comparison list and the value editor in one row of a panel.
QWidget* conditionPanel(QWidget* parent, QLineEdit*& name, QComboBox*& conditions, QWidget* value) {
    // Hands the new name field and comparison list back through the reference parameters and moves
    // the given editor from the dialog into the panel, which owns all three from then on. The
    // panel starts hidden; attributeChanged shows it when a row needs it.
    auto* panel = new QWidget(parent);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    name = new QLineEdit(panel);
    name->setReadOnly(true);
    conditions = new QComboBox(panel);
    value->setParent(panel);
    layout->addWidget(name, 2);
    layout->addWidget(conditions);
    layout->addWidget(value, 1);
    panel->setVisible(false);
    return panel;
}

} // namespace

// Gathers the index identifiers of the loaded, undeleted nodes of the wanted kinds under the
// folder and asks for their part types in one call, with the identifiers joined as in "12, 57".
// PTS is added to and not cleared here, so a caller that wants just this folder's types must pass
// an empty set.
bool PartTypesInFolder(const QString& AFolderOID, std::initializer_list<int> AFolderKinds,
                       TVXSystemState& State, TPartTypesSet& PTS) {
    QStringList ids;
    for (int i = 0, n = TContent::GetNodesCount(); i < n; ++i) {
        const TAbstractNode* node = TContent::GetNode(i);
        if (node && !node->Deleted() &&
            std::find(AFolderKinds.begin(), AFolderKinds.end(), node->NodeType()) != AFolderKinds.end())
            if (IsNodeUnderNode(AFolderOID, node))
                ids.append(QString::number(node->IndexID()));
    }
    // Type 0 goes in before the request, so it does not depend on the answer.
    PTS.set(0);
    return TContent::GetPartTypesInFolders(ids.join(QStringLiteral(", ")), State, PTS);
}

TfrmAddFindCond::TfrmAddFindCond(QWidget* parent) : QDialog(parent) {
    resize(486, 412);
    setMinimumSize(402, 398);
    lbCurentFolder = new QLabel(this);
    tlAttributes = new QTreeWidget(this);
    tlAttributes->setHeaderHidden(true);
    tlAttributes->setSortingEnabled(true);
    tlAttributes->sortByColumn(0, Qt::AscendingOrder);

    seIntVal = new TRealSpinEdit(this);
    pnIntCondition = conditionPanel(this, teIntAttrName, cbIntConditions, seIntVal);
    teStrVal = new QLineEdit(this);
    pnStringCondition = conditionPanel(this, teStrAttrName, cbStrConditions, teStrVal);
    // The dialog offers no values of its own: the user types the item of the list.
    cbStringListVal = new QComboBox(this);
    cbStringListVal->setEditable(true);
    pnStringListCondition = conditionPanel(this, teStrListAttrName, cbStringListConditions, cbStringListVal);

    btnOK = new QPushButton(this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnHelp = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lbCurentFolder);
    layout->addWidget(tlAttributes, 1);
    for (QWidget* panel : {pnIntCondition, pnStringCondition, pnStringListCondition})
        layout->addWidget(panel);
    layout->addLayout(buttons);

    // The connections come after all widgets are made, because the slots read the tree, the three
    // panels and the OK button together.
    connect(tlAttributes, &QTreeWidget::currentItemChanged, this, [this] { attributeChanged(); });
    for (QComboBox* box : {cbIntConditions, cbStrConditions, cbStringListConditions})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { conditionChanged(); });
    connect(seIntVal, &QDoubleSpinBox::textChanged, this, [this] { conditionChanged(); });
    // Emptying the editor (no value) changes no number: its own text tells.
    connect(seIntVal->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this] { conditionChanged(); });
    connect(teStrVal, &QLineEdit::textChanged, this, [this] { conditionChanged(); });
    connect(cbStringListVal, &QComboBox::currentTextChanged, this, [this] { conditionChanged(); });
    // Accepting checks nothing by itself; the rule that a condition needs a panel and a value is
    // kept by conditionChanged disabling this button.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(18); });
    MarkHelpCommand(btnHelp);
    // The standard help key opens topic 17, while the Help button opens topic 18.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { HelpRouter().DisplayHelpByContext(17); });
    // Filling the lists moves their index from -1 to 0 and so already runs conditionChanged, which
    // finds no panel yet.
    localize();
    conditionChanged();
}

TfrmAddFindCond::~TfrmAddFindCond() = default;

void TfrmAddFindCond::localize() {
    setWindowTitle(tr_("Условие поиска"));
    // Refills a list without losing the user's choice: clear() drops the index, so it is read
    // first and put back afterwards. On the first call it is -1, which becomes 0, the first item.
    const auto fill = [](QComboBox* box, const QStringList& items) {
        const int index = box->currentIndex();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(qMax(index, 0));
    };
    // The order of the items is fixed by GetVisibleBoolCondition and ShowCondition, which work
    // with positions and not with texts. A new or moved item must be changed in all three places.
    fill(cbIntConditions, {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")});
    fill(cbStrConditions, {tr_("Содержит"), tr_("Не содержит"), tr_("Совпадает с")});
    fill(cbStringListConditions, {tr_("Совпадает с"), tr_("Не совпадает с")});
    btnOK->setText(tr_("OK"));
    btnCancel->setText(tr_("Отмена"));
    btnHelp->setText(tr_("Справка"));
}

void TfrmAddFindCond::FillAttrTree(const QString& AFolderOID) {
    tlAttributes->clear();
    // Clearing a spin box empties its text but leaves its number, which is why valueText looks at
    // the text to tell that there is no value.
    seIntVal->clear();
    teStrVal->clear();
    cbStringListVal->setCurrentText(QString());
    if (!fVXSystemState)
        return;
    // An empty folder is the whole catalogue, as the search engine takes it.
    const bool everyType = AFolderOID.isEmpty() || AFolderOID == nodeid::Root;
    QString folderName = tr_("Хранилище");
    TPartTypesSet listed;
    if (!everyType) {
        const TAbstractNode* folder = TContent::GetNodeByOID(AFolderOID);
        folderName = TranslateDataText(folder ? folder->InternalName() : AFolderOID);
        // The set starts empty, so the tree is limited to type 0 and the types found for these
        // three folder kinds.
        PartTypesInFolder(AFolderOID, {nodetype::PartFolder, nodetype::KTEFolder, nodetype::FXCFolder},
                          *fVXSystemState, listed);
    }
    lbCurentFolder->setText(tr_("Атрибуты изделий в контексте ") + '"' + folderName + QStringLiteral("\":"));

    const TTypesManager& types = TContent::TypesManager(*fVXSystemState);
    for (int i = 0; i < types.ClassCount(); ++i) {
        const TClassTypeObj* classType = types.getClassTypeObj(i);
        if (!everyType && !listed.test(classType->clTypeID))
            continue;
        auto* row = new QTreeWidgetItem(tlAttributes, QStringList{TranslateDataText(classType->clTypeName)});
        // The bits of clTypeAttrs are attribute indexes, not attribute type identifiers;
        // GetAttrTypeObjByInd turns an index into the attribute, whose atTypeID is what the row
        // stores.
        for (int a = 0; a < 256; ++a) {
            const TAttrTypeObj* attr =
                classType->clTypeAttrs.test(size_t(a)) ? types.GetAttrTypeObjByInd(a) : nullptr;
            // Attributes that are not key arguments get no row, so no condition can be set on
            // them.
            if (!attr || !attr->atIsKeyArg)
                continue;
            auto* child = new QTreeWidgetItem(QStringList{TranslateDataText(attr->atTypeName)});
            // Type identifiers 1 to 99 are searched as satIndexAttr and the rest as satName: 42
            // gives satIndexAttr, 100 gives satName.
            const bool sizeAttr = attr->atTypeID >= 1 && attr->atTypeID <= 99;
            child->setData(0, PartTypeRole, int(classType->clTypeID));
            child->setData(0, KindRole, int(sizeAttr ? satIndexAttr : satName));
            child->setData(0, AttrTypeRole, int(attr->atTypeID));
            child->setData(0, ValueTypeRole, int(attr->atValueType));
            row->insertChild(0, child);
        }
        // A part type without key attributes offers nothing to choose. Deleting the item also
        // takes it out of the tree.
        if (row->childCount() == 0)
            delete row;
        else
            row->setBackground(0, QColor(Qt::lightGray));
    }
    // Clearing the tree resets its model without reporting a change of the current item, so the
    // panel of the previously chosen row has to be hidden by this call.
    attributeChanged();
}

// Chooses the panel for the current row. Part type rows have no parent and get none. A satName
// attribute takes the string panel whatever its value type; a satIndexAttr one goes by value type,
// and a type other than string, real or string list leaves fPanel null, which keeps OK disabled.
void TfrmAddFindCond::attributeChanged() {
    const QTreeWidgetItem* row = tlAttributes->currentItem();
    fPanel = nullptr;
    QLineEdit* name = nullptr;
    if (row && row->parent() && row->childCount() == 0) {
        const auto valueType = TColValueType(row->data(0, ValueTypeRole).toInt());
        if (row->data(0, KindRole).toInt() == satName || valueType == ctString) {
            fPanel = pnStringCondition;
            name = teStrAttrName;
        } else if (valueType == ctReal) {
            fPanel = pnIntCondition;
            name = teIntAttrName;
        } else if (valueType == ctStringList) {
            fPanel = pnStringListCondition;
            name = teStrListAttrName;
        }
        if (name)
            name->setText('(' + row->parent()->text(0) + QStringLiteral(") ") + row->text(0));
    }
    for (QWidget* panel : {pnIntCondition, pnStringCondition, pnStringListCondition})
        panel->setVisible(panel == fPanel);
    // The value shown may now come from another editor, so the formula and the OK button are
    // worked out again.
    conditionChanged();
}

// Reads the editor of the chosen panel; empty means no value. For a number the text is built from
// the value and not copied from the editor, so the argument has one form however it was typed:
// 2,50 in a comma locale gives 2,5.
QString TfrmAddFindCond::valueText() const {
    if (fPanel == pnIntCondition)
        return seIntVal->cleanText().isEmpty() ? QString()
                                               : FloatToText(decimalSeparator(), seIntVal->value());
    if (fPanel == pnStringCondition)
        return teStrVal->text();
    if (fPanel == pnStringListCondition)
        return cbStringListVal->currentText();
    return {};
}

QString TfrmAddFindCond::conditionText() const {
    if (fPanel == pnIntCondition)
        return cbIntConditions->currentText();
    if (fPanel == pnStringCondition)
        return cbStrConditions->currentText();
    if (fPanel == pnStringListCondition)
        return cbStringListConditions->currentText();
    return {};
}

void TfrmAddFindCond::conditionChanged() {
    const QTreeWidgetItem* row = tlAttributes->currentItem();
    const QString value = valueText();
    // Both tests are needed: while FillAttrTree runs, the tree is already empty but fPanel still
    // points to the old panel, and clearing the editors calls this method.
    if (fPanel && row) {
        // For the attribute Length of the part type Bolt this gives "(Bolt)Length > 20". The text
        // is for display; the search takes the codes and FValueString.
        fFormulaText =
            '(' + row->parent()->text(0) + ')' + row->text(0) + ' ' + conditionText() + ' ' + value;
        FValueString = value;
    } else {
        fFormulaText.clear();
        FValueString.clear();
    }
    btnOK->setEnabled(fPanel && !value.isEmpty());
}

// Turns the position in the visible list into a condition code, so ">" at position 2 gives bcMore.
// qBound keeps an unset index of -1 inside the table by taking the first code.
int TfrmAddFindCond::GetVisibleBoolCondition() const {
    if (fPanel == pnIntCondition) {
        static const int codes[] = {bcEq, bcLess, bcMore};
        return codes[qBound(0, cbIntConditions->currentIndex(), 2)];
    }
    if (fPanel == pnStringCondition) {
        static const int codes[] = {bcContainStr, bcNotContainStr, bcStrEq};
        return codes[qBound(0, cbStrConditions->currentIndex(), 2)];
    }
    // The string list panel uses the contain codes for its match and no-match items. This line
    // also answers when no panel is chosen.
    return cbStringListConditions->currentIndex() == 1 ? bcNotContainStr : bcContainStr;
}

// Builds a new object from the row's stored data, owned by the caller. A part type row has no such
// data and gives null.
std::unique_ptr<TSearchAttribute> TfrmAddFindCond::SelectedSearchAttribute() const {
    const QTreeWidgetItem* row = tlAttributes->currentItem();
    if (!row || !row->parent())
        return nullptr;
    return std::make_unique<TSearchAttribute>(row->data(0, PartTypeRole).toInt(),
                                              TSearchAttrType(row->data(0, KindRole).toInt()),
                                              row->data(0, AttrTypeRole).toInt());
}

// Selects the first matching row, then sets the comparison and the value. If no row matches, the
// current row and panel stay as they were.
void TfrmAddFindCond::ShowCondition(const TFindCondition& ACondition) {
    const TSearchAttribute* attr = ACondition.SearchAttr();
    if (!attr)
        return;
    // For other kinds GetAttrType is not compared, and the first attribute row of the part type is
    // taken.
    const bool sameAttrType = attr->SearchAttrType() == satName || attr->SearchAttrType() == satIndexAttr;
    for (QTreeWidgetItemIterator it(tlAttributes); *it; ++it) {
        QTreeWidgetItem* row = *it;
        if (!row->parent() || row->data(0, PartTypeRole).toInt() != attr->PartType() ||
            (sameAttrType && row->data(0, AttrTypeRole).toInt() != attr->GetAttrType()))
            continue;
        // This runs attributeChanged at once, so fPanel is right by the time the value is set
        // below.
        tlAttributes->setCurrentItem(row);
        tlAttributes->scrollToItem(row);
        break;
    }
    switch (ACondition.BoolCondition()) {
    case bcLess:
        cbIntConditions->setCurrentIndex(1);
        break;
    case bcEq:
        cbIntConditions->setCurrentIndex(0);
        break;
    case bcMore:
        cbIntConditions->setCurrentIndex(2);
        break;
    case bcContainStr:
        // Both string lists are set because the code does not tell which panel is in use; the
        // hidden one does no harm. bcStrEq has no item in the string list panel, so it sets one
        // list.
        cbStrConditions->setCurrentIndex(0);
        cbStringListConditions->setCurrentIndex(0);
        break;
    case bcNotContainStr:
        cbStrConditions->setCurrentIndex(1);
        cbStringListConditions->setCurrentIndex(1);
        break;
    case bcStrEq:
        cbStrConditions->setCurrentIndex(2);
        break;
    default:
        break;
    }
    if (fPanel == pnIntCondition)
        seIntVal->setValue(ParseDecimalText(ACondition.Argument()));
    else if (fPanel == pnStringCondition)
        teStrVal->setText(ACondition.Argument());
    else if (fPanel == pnStringListCondition)
        cbStringListVal->setCurrentText(ACondition.Argument());
    // Setting an index or text that was already there sends no signal, so the formula and the OK
    // state are refreshed here.
    conditionChanged();
}
