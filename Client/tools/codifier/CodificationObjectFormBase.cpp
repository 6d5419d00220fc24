/*
 * Shows and changes the code that one template item has for one object. The constructor walks from
 * the object to its sub-object (a typo-size, a shape or a material, depending on the item's topic)
 * and describes the result as rows of transient objects, which Refresh copies into the tree.
 * Choose opens the matching code window and passes the outcome to Assign, which stores it in the
 * codification object and then points the code and attribute rows at it. ObjectCode reads the
 * stored choice back, so the rows merely mirror it.
 */
#include "Client/tools/codifier/CodificationObjectFormBase.h"

#include "Client/base/Localization.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

// A row standing for a property value shows it as the property grids do (deviations included); any
// other row as text.
class TPropValueRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Refresh sets the object role just for rows that refer to a property value. For other
        // rows the role is empty, the cast gives null and the cell is painted as plain text.
        if (!dynamic_cast<TPropValue*>(
                index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Works on a copy because the option is const; initStyleOption then fills in the index's
        // text, font and colours before the cell is drawn.
        QStyleOptionViewItem look = option;
        initStyleOption(&look, index);
        DrawPropValueGridCell(*painter, look, index);
    }
};

} // namespace

TfrmCodificationObjectFormBase::TfrmCodificationObjectFormBase(TObjectSpace* space,
                                                               TNameAbleObject* nativeObject,
                                                               TCodificationTemplateItem* item,
                                                               QWidget* parent)
    : QGroupBox(parent), space_(space), native_(nativeObject), item_(item) {
    setObjectName(QStringLiteral("frmCodificationObjectFormBase"));
    auto* layout = new QVBoxLayout(this);
    tvRows = new QTreeWidget(this);
    tvRows->setObjectName(QStringLiteral("tvRows"));
    tvRows->setColumnCount(2);
    tvRows->setHeaderHidden(true);
    tvRows->setRootIsDecorated(false);
    tvRows->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column 1 holds the values; column 0 keeps the default delegate, since captions are plain
    // text.
    tvRows->setItemDelegateForColumn(1, new TPropValueRowDelegate(tvRows));
    layout->addWidget(tvRows);
    connect(tvRows, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (OnContextMenu)
            OnContextMenu(tvRows->viewport()->mapToGlobal(at));
    });
    connect(tvRows, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (tvRows->indexOfTopLevelItem(row) == 0)
            Choose();
    });

    setTitle(item_->GetDerivedCodeCaption());
    codeRow_ = AddRow(Text("Код"), nullptr);
    // The row's visible flag does not hide the line; CanChoose reads it as permission to choose a
    // code. AddRow leaves it off, so it is switched on here and may be changed again below.
    codeRow_->SetChecked(true);
    codeRow_->SetVisible(true);
    attributeRow_ = AddRow(Text("Атрибут кодификации"), nullptr);
    auto* instance = osys::codeCast<TSortamentEx>(native_);
    // The chain ends in null as soon as one link is missing, for instance when the object is a
    // material and has no instance. The rows below are added all the same, with an empty value and
    // no reference.
    TSortamentMaterial* pair = instance ? instance->GetSortamentMaterial() : nullptr;
    TSortament* sortament = pair ? pair->GetSortament() : nullptr;
    if (item_->GetTopic() == 2) {
        TTypoSizeValue* value = instance ? instance->GetTypoSizeValue() : nullptr;
        // Kept so that Choose can ask the typo-size for its code after the codes window has
        // closed.
        subObject_ = value;
        AddRow(Text("Сортамент"), sortament, sortament ? sortament->GetNameAndDocument() : QString());
        AddRow(Text("Типоразмер"), value, value ? value->GetItemValue() : QString());
        // The property rows come in derivedOrder; a value without a definition has no caption and
        // is left out. A definition named L with a user unit designated mm gives the caption "L
        // (mm)".
        if (value && space_ && space_->Evaluator())
            for (osys::Object* o : space_->Evaluator()
                                       ->evaluate(QStringLiteral("propValue->orderby(derivedOrder)"), value)
                                       .objects()) {
                auto* propValue = osys::codeCast<TPropValue>(o);
                TPropDef* def = propValue ? propValue->GetPropDef() : nullptr;
                if (!def)
                    continue;
                QString caption = def->GetName();
                TMeasurementUnit* unit = propValue->GetUserUnit();
                if (unit && !unit->GetDesignation().isEmpty())
                    caption += QStringLiteral(" (%1)").arg(unit->GetDesignation());
                AddRow(caption, propValue, propValue->GetDerivedFormatType());
            }
        // The nil code is a fallback text: ValueText shows it while the row refers to no code, and
        // Assign setting a reference makes the real code appear instead.
        codeRow_->SetValue(sortament ? sortament->GetNilCode() : QString());
        // The typo-size's own code needs no choice: it is the object's at once.
        if (TCodificationCode* code = value ? value->GetCodificationCode() : nullptr)
            Assign(code);
    } else {
        TCodificationTable* table = item_->GetCodificationTable();
        AddRow(Text("Таблица кодификации"), table, table ? table->GetName() : QString());
        if (item_->GetTopic() == 1) {
            TShape* shape = sortament ? sortament->GetShape() : nullptr;
            subObject_ = shape;
            AddRow(Text("Профиль"), shape, shape ? shape->GetName() : Text("Нет"));
            // A table coded by shape has nothing to look up for an object without one, so choosing
            // is switched off and Choose returns at once.
            codeRow_->SetVisible(shape != nullptr);
        } else {
            // For a sortament instance the material comes from its sortament-material pair;
            // otherwise the object itself has to be the material.
            auto* material =
                instance ? (pair ? pair->GetMaterial() : nullptr) : osys::codeCast<TMaterial>(native_);
            subObject_ = material;
            AddRow(Text("Материал"), material, material ? material->GetNameAndDocument() : QString());
        }
        codeRow_->SetValue(table ? table->GetNilCode() : QString());
        // A choice stored earlier is put into the rows directly. Assign is not needed, since it
        // would store the same code again.
        if (TCodificationCode* code = ObjectCode()) {
            codeRow_->SetRefObject(code);
            attributeRow_->SetRefObject(code->GetAttributeItem());
        }
    }
    Refresh();
}

TfrmCodificationObjectFormBase::~TfrmCodificationObjectFormBase() {
    // The rows are transient objects of the space: they go with the panel, whatever closed it.
    for (TDummy* row : rows_)
        if (row && !row->isDeleted())
            row->deleteObject();
}

// Appends a row to rows_, whose order is the order of the lines. An object that is no
// TBusinessClassesRoot, or a null one, leaves the row without a reference, and Refresh then paints
// the line red unless it is the code row.
TDummy* TfrmCodificationObjectFormBase::AddRow(const QString& caption, osys::Object* object,
                                               const QString& value) {
    auto* row = static_cast<TDummy*>(space_->GetSystem()->create(QString::fromUtf8(TDummy::ClassName)));
    rows_.push_back(row);
    row->SetName(caption);
    row->SetValue(value);
    row->SetRefObject(dynamic_cast<TBusinessClassesRoot*>(object));
    row->SetChecked(false);
    row->SetVisible(false);
    return row;
}

TCodificationObject* TfrmCodificationObjectFormBase::Coded() const {
    return native_ ? native_->GetCodificationObject() : nullptr;
}

// Asks the codification object anew on each call instead of trusting the rows, so the answer is
// also right after the choice was changed elsewhere. Without a codification object there is no
// code.
TCodificationCode* TfrmCodificationObjectFormBase::ObjectCode() const {
    TCodificationObject* coded = Coded();
    return coded ? ChooseObjectCode(coded, item_) : nullptr;
}

bool TfrmCodificationObjectFormBase::CanChoose() const {
    return codeRow_ && codeRow_->GetVisible();
}

// A referenced code or attribute value supplies its current text, so an edit in the codes window
// shows up at the next Refresh; rows with other references keep the text given to AddRow.
QString TfrmCodificationObjectFormBase::ValueText(TDummy* row) const {
    TBusinessClassesRoot* object = row->GetRefObject();
    if (auto* code = osys::codeCast<TCodificationCode>(object))
        return code->GetCode();
    if (auto* value = osys::codeCast<TCodificationAttributeItem>(object))
        return value->GetItemValue();
    return row->GetValue();
}

void TfrmCodificationObjectFormBase::Refresh() {
    tvRows->clear();
    for (TDummy* row : rows_) {
        // What the line shows is read before it is made: a read turned down leaves no line behind.
        osys::Object* reference = row->GetRefObject();
        auto* line = new QTreeWidgetItem(QStringList{row->GetName(), ValueText(row)});
        tvRows->addTopLevelItem(line);
        // This marks the value cell for TPropValueRowDelegate, which then draws it as a property
        // value.
        if (auto* value = osys::codeCast<TPropValue>(reference))
            line->setData(1, osys::ObjectListModel::ObjectRole, QVariant::fromValue<osys::Object*>(value));
        if (row == codeRow_) {
            QFont bold = line->font(0);
            bold.setBold(true);
            line->setFont(0, bold);
            // The code row is exempt from the red marking below, because having no code yet is its
            // normal starting state and it shows the nil code then.
            line->setFont(1, bold);
        } else if (!reference) {
            line->setForeground(0, Qt::red);
            line->setForeground(1, Qt::red);
        }
    }
    tvRows->resizeColumnToContents(0);
}

// Stores first and updates the two rows after, so a store that throws leaves the rows as they
// were. It neither redraws the tree nor calls OnChanged; the constructor and Choose do what is
// needed of that themselves.
void TfrmCodificationObjectFormBase::Assign(TCodificationCode* code) {
    TCodificationObject* coded = Coded();
    if (!coded || !code)
        return;
    ChooseObjectCode(coded, item_, code);
    codeRow_->SetRefObject(code);
    attributeRow_->SetRefObject(code->GetAttributeItem());
}

void TfrmCodificationObjectFormBase::Choose() {
    if (!CanChoose())
        return;
    TCodificationCode* candidate = nullptr;
    if (item_->GetTopic() == 2) {
        ShowTypoSizeCodes(Coded(), true);
        // The typo-size window's outcome is read from the sub-object itself, as the code now
        // belonging to the typo-size.
        auto* value = osys::codeCast<TTypoSizeValue>(subObject_);
        candidate = value ? value->GetCodificationCode() : nullptr;
    } else {
        // The row's current attribute value is passed as the one to focus, and the sub-object puts
        // the window into object mode, where it answers a chosen code.
        candidate = ShowCodificationTable(
            space_, true, item_->GetCodificationTable(),
            osys::codeCast<TCodificationAttributeItem>(attributeRow_->GetRefObject()), subObject_);
    }
    // Closing the window without a choice gives null and leaves the earlier code in place.
    if (candidate)
        Assign(candidate);
    // Runs even without a candidate: the window was opened for editing, so texts shown here may
    // have changed although nothing was chosen. The owner is told for the same reason.
    Refresh();
    if (OnChanged)
        OnChanged();
}
