#include "Client/tools/coatings/SetCoating.h"

#include "Client/core/DialogButtons.h"
#include "Client/core/DialogTools.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/coatings/CoatingCells.h"
#include "Client/tools/coatings/CoatingValueGrammar.h"
#include "Client/tools/common/ToolWindow.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kHelpContext = 822;
constexpr int kNumeric = 0, kEnumeration = 1, kText = 2;
// The row's object behind the item cell of a grid row.
constexpr int kRowRole = Qt::UserRole + 1;

QString itemValue(TTmpCoatingEx* row) {
    return row->GetEnumItem() ? row->GetEnumItem()->GetItemValue() : QString();
}

// The editors of the designation cells, by the property type of the column's field.
class TCoatingCellDelegate : public QStyledItemDelegate {
public:
    TCoatingCellDelegate(TfrmSetCoating* dialog, bool view)
        : QStyledItemDelegate(dialog), dialog_(dialog), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        TFieldDef* field = fieldOf(index);
        if (!field)
            return nullptr;
        switch (field->GetPropDef()->GetPropType()) {
        case kNumeric: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("NumberEditor"));
            // An empty text passes too: it clears the cell.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("|") + CoatingNumberPattern()), edit));
            edit->setReadOnly(view_);
            return edit;
        }
        case kText: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("TextEditor"));
            edit->setReadOnly(view_);
            return edit;
        }
        case kEnumeration: {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("ListEditor"));
            box->addItem(QString(), QVariant::fromValue<void*>(nullptr));
            for (TPropDefEnumItem* item : field->GetPropDef()->GetItemsOrdered())
                box->addItem(item->GetItemValue(), QVariant::fromValue<void*>(item));
            box->setEnabled(!view_);
            return box;
        }
        default:
            return nullptr;
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            if (pending_.isValid() && pending_ == index) {
                edit->setText(pendingText_);
                pending_ = QPersistentModelIndex();
                return;
            }
            edit->setText(index.data().toString());
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (view_)
            return;
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = edit->text();
            if (!dialog_->CommitCell(index.row(), index.column(), text)) {
                // The refused text stays in an editor on the same cell.
                pending_ = QPersistentModelIndex(index);
                pendingText_ = text;
                QPointer<TfrmSetCoating> dialog(dialog_);
                QTimer::singleShot(0, dialog_, [dialog, index = QPersistentModelIndex(index)] {
                    if (dialog && index.isValid())
                        dialog->Grid->edit(index);
                });
            }
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            auto* item = static_cast<TPropDefEnumItem*>(box->currentData().value<void*>());
            dialog_->CommitCell(index.row(), index.column(), box->currentText(), item);
        }
    }

private:
    TFieldDef* fieldOf(const QModelIndex& index) const {
        const int at = index.column() - TfrmSetCoating::FixedColumns;
        return at >= 0 && at < int(dialog_->Columns().size()) ? dialog_->Columns()[size_t(at)] : nullptr;
    }
    TfrmSetCoating* dialog_;
    bool view_;
    mutable QPersistentModelIndex pending_;
    mutable QString pendingText_;
};

} // namespace

TfrmSetCoating::TfrmSetCoating(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSetCoating"));
    setWindowTitle(QStringLiteral("Назначение покрытия"));
    SetHelpContext(kHelpContext);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout;
    auto line = [&](const char* name, const char* caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setReadOnly(true);
        header->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    CoatingName = line("CoatingName", "Вид покрытия");
    PatternText = line("PatternText", "Шаблон обозначения покрытия");
    MaterialName = line("MaterialName", "Материал");
    layout->addLayout(header);
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(Grid, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        accepted_ = true;
        accept();
    });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == ColCheck)
            CheckClicked(item->row());
    });
}

TfrmSetCoating::~TfrmSetCoating() = default;

void TfrmSetCoating::RefreshAfterChange() {
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_)
            RefreshCells();
    });
}

void TfrmSetCoating::Bind(TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
                          const std::vector<TTmpCoatingEx*>& rows, bool view) {
    leftMember_ = leftMember;
    kind_ = kind;
    propDef_ = propDef;
    view_ = view;
    accepted_ = false;
    rows_ = rows;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](TTmpCoatingEx* a, TTmpCoatingEx* b) { return itemValue(a) < itemValue(b); });
    CoatingName->setText(kind ? kind->GetName() : QString());
    MaterialName->setText(leftMember ? leftMember->GetDisplayValue() : QString());
    TDesignationPattern* pattern = kind ? kind->GetDesignationPattern() : nullptr;
    PatternText->setText(pattern ? pattern->GetShema() : QString());
    if (view) {
        setWindowTitle(QStringLiteral("Информация"));
        btnOK->hide();
        btnCancel->setText(QStringLiteral("Закрыть"));
    }
    if (ObjectSpace && ObjectSpace->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
        connect(system_.get(), &osys::SystemHandle::changesDelivered, this, [this] {
            if (refreshPending_)
                QTimer::singleShot(0, this, [this] { RefreshCells(); });
        });
    }
    BuildColumns();
}

void TfrmSetCoating::BuildColumns() {
    columns_ = CoatingDesignationColumns(kind_);
    Grid->setItemDelegate(new TCoatingCellDelegate(this, view_));
    Grid->setColumnCount(FixedColumns + int(columns_.size()));
    QStringList captions{QString(), QString(), propDef_ ? propDef_->GetName() : QString()};
    for (TFieldDef* field : columns_)
        captions << CoatingColumnCaption(field);
    Grid->setHorizontalHeaderLabels(captions);
    Grid->setRowCount(int(rows_.size()));
    RefreshCells();
}

void TfrmSetCoating::RefreshCells() {
    filling_ = true;
    refreshPending_ = false;
    for (int r = 0; r < int(rows_.size()); ++r) {
        TTmpCoatingEx* row = rows_[size_t(r)];
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        const int state = row->GetCheckState();
        check->setCheckState(state == 0 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        Grid->setItem(r, ColCheck, check);
        auto* inherited = new QTableWidgetItem;
        inherited->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        inherited->setData(Qt::UserRole, row->GetIsInherited());
        Grid->setItem(r, ColInherited, inherited);
        auto* item = new QTableWidgetItem(itemValue(row));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grid->setItem(r, ColItem, item);
        for (int c = 0; c < int(columns_.size()); ++c) {
            auto* cell = new QTableWidgetItem(CoatingCellText(row, columns_[size_t(c)]));
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            Grid->setItem(r, FixedColumns + c, cell);
        }
    }
    filling_ = false;
}

void TfrmSetCoating::CheckClicked(int row) {
    // The box shows the row again afterwards, never what the click made of it: the cell is replaced
    // once its own change signal is over.
    RefreshAfterChange();
    if (view_ || row < 0 || row >= int(rows_.size()))
        return;
    // The user never picks the grey state: a click on an unchecked or grey box checks it.
    TTmpCoatingEx* r = rows_[size_t(row)];
    SetCoatingRowChecked(r, r->GetCheckState() != 0);
}

bool TfrmSetCoating::CommitCell(int row, int column, const QString& text, osys::Object* item) {
    const int at = column - FixedColumns;
    if (view_ || row < 0 || row >= int(rows_.size()) || at < 0 || at >= int(columns_.size()))
        return false;
    TTmpCoatingEx* r = rows_[size_t(row)];
    TFieldDef* field = columns_[size_t(at)];
    switch (field->GetPropDef()->GetPropType()) {
    case kNumeric:
        if (!StoreCoatingNumber(r, field, text)) {
            ShowError(CoatingNumberError(text, CoatingColumnCaption(field)));
            return false;
        }
        break;
    case kText:
        StoreCoatingText(r, field, text);
        break;
    case kEnumeration:
        StoreCoatingItem(r, field, static_cast<TPropDefEnumItem*>(item));
        break;
    default:
        return false;
    }
    RefreshAfterChange();
    return true;
}

void TfrmSetCoating::Execute() {
    if (!view_ && kind_ && !kind_->GetDesignationPattern())
        ShowInfo(QStringLiteral("Шаблон обозначения покрытия не существует."));
    ExecInUndoBlock(*this, view_ ? nullptr : GetUndoManager(), [this] { return accepted_; });
}

void TfrmSetCoating::done(int result) {
    if (!accepted_ && !view_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

void EditCoatingList(TObjectSpace* space, TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
                     const std::vector<TTmpCoatingEx*>& rows) {
    TfrmSetCoating dialog;
    dialog.SetObjectSpace(space);
    dialog.Bind(leftMember, kind, propDef, rows, false);
    dialog.Execute();
}

void ShowSetCoating(TObjectSpace* space, TCoatingEx* assignment) {
    if (!assignment || !assignment->GetEnumItem())
        return;
    TPropDef* propDef = assignment->GetEnumItem()->GetPropDef();
    std::vector<TTmpCoatingEx*> rows;
    // The rows are this call's: they go however the dialog ends.
    struct Cleanup {
        std::vector<TTmpCoatingEx*>& rows;
        ~Cleanup() {
            for (TTmpCoatingEx* row : rows)
                row->deleteObject();
        }
    } cleanup{rows};
    for (TPropDefEnumItem* item : propDef->GetItemsOrdered()) {
        auto* row = static_cast<TTmpCoatingEx*>(
            assignment->space().create(QString::fromUtf8(TTmpCoatingEx::ClassName)));
        rows.push_back(row);
        row->SetLeftMember(assignment->GetLeftMember());
        row->SetCoating(assignment->GetCoating());
        row->SetEnumItem(item);
    }
    TfrmSetCoating dialog;
    dialog.SetObjectSpace(space);
    dialog.Bind(assignment->GetLeftMember(), assignment->GetCoating(), propDef, rows, true);
    dialog.Execute();
}
