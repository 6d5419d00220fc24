/*
 * Runs the modal choice of one row from a size table, plus a second dialog that enters the table's
 * free values. The window wraps a table frame in a toolbar and result buttons: AssignPT hands over
 * the table, FillTableFromPT shows it, and the frame's signals come back as close codes, a tooltip
 * or the fill callback. Measuring passes a command to the main form and then closes the window.
 * The free-value dialog takes its rows as text, checks them against the ranges in the column names
 * and reloads the class, leaving the window to regenerate and redraw the table.
 */
#include "nuvrelclient/ui/ParamTableForm.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/MainFormIntf.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A terminator rather than a separator: freeValuesText writes it after each of the three fields of
// an entry, the last one included.
const QString FreeValueEnd = QStringLiteral("^%&");

QString measureHint(const char* what) {
    return TranslateInterfaceText(QStringLiteral("Измерить")) + QStringLiteral(": ") +
           TranslateInterfaceText(QString::fromUtf8(what));
}

// Rows not allowed for use are drawn in greys (a blue background when selected).
class TDisabledRowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Items keep the address of their table row as an integer in column 0, so a cell of
        // another column has to look there. An item without that data yields null and is painted
        // normally.
        const auto* row = reinterpret_cast<const TPTRow*>(
            index.siblingAtColumn(0).data(gridrole::RowData).value<quintptr>());
        if (!row || row->Enabled()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // The base painting is skipped for these rows, so background, text colour and alignment
        // are set by hand, and icons or a focus frame are not drawn.
        p->fillRect(option.rect, selected ? QColor(0x32, 0x87, 0xC8) : QColor(0xE6, 0xE6, 0xE6));
        p->setPen(selected ? QColor(Qt::black) : QColor(0xA0, 0xA0, 0xA0));
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    index.data().toString());
    }
};

// The bounds of "[lower upper]" or "[lower;upper]" in a column name, "." or "," as decimal separator.
bool readRange(const QString& name, double& lower, double& upper, QString& rangeText) {
    const qsizetype open = name.indexOf('[');
    const qsizetype close = open < 0 ? -1 : name.indexOf(']', open + 1);
    if (close < 0)
        return false;
    // Kept as written because Apply quotes it in its message; the comma replacement works on a
    // copy.
    rangeText = name.mid(open + 1, close - open - 1);
    QString text = rangeText;
    text.replace(',', '.');
    // "[0,5;12]" becomes "0.5;12" and gives 0.5 and 12. A comma cannot separate the bounds:
    // "[1,5]" becomes the single part "1.5" and is refused. Skipping empty parts lets "[1; 5]"
    // pass.
    const QStringList bounds = text.split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
    if (bounds.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    lower = bounds[0].toDouble(&ok1);
    upper = bounds[1].toDouble(&ok2);
    return ok1 && ok2;
}

} // namespace

// The session may be null: the pictures stay empty, the measure buttons are hidden and mainForm
// returns null. Pictures and ShowParams are read once here, so a session given later to AssignPT
// does not alter the toolbar.
TfrmParamTable::TfrmParamTable(QWidget* owner, TVXSystemState* session)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      fVXSystemState(session) {
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowTitle(TranslateInterfaceText(QStringLiteral("Выбор типоразмеров и параметров")));
    resize(703, 337);
    setMinimumSize(500, 300);
    auto* layout = new QVBoxLayout(this);

    tbParamTable = new QToolBar(this);
    const QList<QIcon> pictures = mainForm() ? mainForm()->ILToolbar() : QList<QIcon>();
    const auto addMeasure = [&](const char* what, int kind) {
        QAction* a = tbParamTable->addAction(measureHint(what));
        a->setToolTip(a->text());
        // Kinds start at 1 and picture indexes at 0. When the picture list is shorter, the action
        // keeps its text alone.
        if (kind - 1 < pictures.size())
            a->setIcon(pictures[kind - 1]);
        connect(a, &QAction::triggered, this, [this, kind] { measure(kind); });
        return a;
    };
    // The kind is both the picture number and the command sent to the main form. It does not
    // follow the button order: length sends 2, distance sends 1.
    tbMeasureLength = addMeasure("Длина", 2);
    tbMeasureWidth = addMeasure("Расстояние", 1);
    tbMeasureDiameter = addMeasure("Диаметр", 3);
    tbMeasureAngle = addMeasure("Угол", 4);
    tbMeasureThread = addMeasure("Резьба", 5);
    tbMeasureSeparator = tbParamTable->addSeparator();
    edMeasureValue = new QLineEdit(tbParamTable);
    edMeasureValue->setReadOnly(true);
    edMeasureValue->setFixedWidth(121);
    // A toolbar shows or hides an embedded widget through the action returned here, not through
    // the widget itself, so the action is kept.
    edMeasureValueAction = tbParamTable->addWidget(edMeasureValue);
    tbRecalAllFreeValue =
        tbParamTable->addAction(TranslateInterfaceText(QStringLiteral("Задать произвольные значения")));
    connect(tbRecalAllFreeValue, &QAction::triggered, this, &TfrmParamTable::SetAllFreeValues);
    layout->addWidget(tbParamTable);

    const quint32 show = session ? session->ShowParams() : 0;
    // The order is the bit order of ShowParams: a value of 5 (binary 101) shows the length and
    // diameter buttons and hides the other three.
    const QList<QAction*> measures = {tbMeasureLength, tbMeasureWidth, tbMeasureDiameter, tbMeasureAngle,
                                      tbMeasureThread};
    bool any = false;
    for (int bit = 0; bit < measures.size(); ++bit) {
        const bool on = (show >> bit) & 1u;
        measures[bit]->setVisible(on);
        any = any || on;
    }
    tbMeasureSeparator->setVisible(any);
    edMeasureValueAction->setVisible(any);
    tbMeasureThread->setEnabled(!session || session->DocumentID() != QLatin1String("2D"));

    // Window mode makes the frame refuse list values that are not choices, and leaves disabled
    // filters alone when the filters are cleared.
    fFrame = new TfrParamTable(this, session, true);
    fFrame->Grid()->tlRows->setSelectionMode(QAbstractItemView::SingleSelection);
    fFrame->Grid()->tlRows->setItemDelegate(new TDisabledRowsDelegate(fFrame->Grid()->tlRows));
    fFrame->Grid()->tlRows->installEventFilter(this);
    layout->addWidget(fFrame, 1);
    connect(fFrame, &TfrParamTable::InvalidValue, this, &TfrmParamTable::showInvalidValueTip);
    // The frame emits this after a fill that left at least one row, so an empty table does not
    // reach the callback. It is tested at each emission and may be set after construction.
    connect(fFrame, &TfrParamTable::Filled, this, [this] {
        if (OnFillTableFromPT)
            OnFillTableFromPT();
    });
    connect(fFrame->Grid(), &TFilterGrid::EscapePressed, this, [this] { done(mrEscape); });
    connect(fFrame->Grid(), &TFilterGrid::TabPressed, this, &TfrmParamTable::FillFilters);
    connect(fFrame->Grid()->tlRows, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!fFrame->Grid()->tlRows->selectedItems().isEmpty())
            done(mrDoubleClick);
    });

    auto* buttons = new QHBoxLayout;
    btnApply = new QPushButton(TranslateInterfaceText(QStringLiteral("OK")), this);
    btnCancel = new QPushButton(TranslateInterfaceText(QStringLiteral("Отмена")), this);
    btnHelp = new QPushButton(TranslateInterfaceText(QStringLiteral("Справка")), this);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    btnApply->setAutoDefault(false);
    // With no row selected the click does nothing, so a result of mrApply means that a row was
    // selected.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        if (!fFrame->Grid()->tlRows->selectedItems().isEmpty())
            done(mrApply);
    });
    // The code 2 differs from QDialog::Rejected (0), which closing the window by its title bar
    // gives.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(50); });

    HintTimer.setInterval(HintTime);
    HintTimer.setSingleShot(true);
    connect(&HintTimer, &QTimer::timeout, this, &TfrmParamTable::hideTip);
    if (mainForm())
        setWindowIcon(mainForm()->Icon());
}

// Looked up at each call, so a session replaced by AssignPT takes effect. Callers must handle
// null, which comes from a missing session or missing forms.
IMainForm* TfrmParamTable::mainForm() const {
    if (!fVXSystemState)
        return nullptr;
    TGUIForms* forms = TGUIForms::Of(*fVXSystemState);
    return forms ? forms->MainForm.get() : nullptr;
}

void TfrmParamTable::measure(int kind) {
    // The selection window closes for the measurement at its recovery timer's next tick, which may be
    // handled before this window's run has returned: it must find the measurement asked for already.
    if (IMainForm* main = mainForm()) {
        main->SetCommand(kind);
        main->SetIsAfterMeasure(false);
    }
    done(mrMeasure);
}

// A null session keeps the present one. A null table leaves the grid without columns and hides the
// free-value button.
void TfrmParamTable::AssignPT(TParamTable* APT, TVXSystemState* session, const TIndexSet& HiddenColumns) {
    if (session)
        fVXSystemState = session;
    fFrame->BuildColumns(APT, HiddenColumns);
    tbRecalAllFreeValue->setVisible(APT && APT->HasFreeValues());
}

TParamTable* TfrmParamTable::GetPT() const {
    return fFrame->GetPT();
}

void TfrmParamTable::FillTableFromPT() {
    const TWaitCursor wait;
    if (fFrame->FillView() == 0) {
        // FillView returns 0 for a missing table or when no row is visible, and does so before it
        // updates the total and the filters. Both are therefore brought up to date here; otherwise
        // they would still describe the previous fill.
        fFrame->Grid()->tlRows->clear();
        fFrame->lbTotal->setText(TranslateInterfaceText(QStringLiteral("Всего")) + QStringLiteral(": 0"));
        FillFilters();
        return;
    }
    ShowChess();
}

void TfrmParamTable::FillFilters() {
    fFrame->FillFilters();
}

void TfrmParamTable::ClearFilters() {
    fFrame->ClearFilters();
}

bool TfrmParamTable::DisableCol(int AIndex) {
    if (AIndex >= 0 && AIndex < fFrame->Grid()->ColumnCount())
        fFrame->Grid()->DisableCell(AIndex);
    return false;
}

bool TfrmParamTable::ShowChess() {
    return fFrame->Grid()->UpdateSpacer();
}

int TfrmParamTable::GetColByIndex(int APosition) const {
    return fFrame->Grid()->ColumnAt(APosition);
}

void TfrmParamTable::UnselectActiveFilter(bool ACancel) {
    // LastFilterIndex is a position on screen, while the grid's calls take logical columns; the
    // two differ once columns are reordered. It is -1 before any edit, which ends the method.
    const int column = GetColByIndex(fFrame->LastFilterIndex);
    if (column < 0)
        return;
    if (ACancel)
        fFrame->Grid()->DropEdit(column);
    else
        fFrame->Grid()->SetCellText(column, fFrame->Grid()->EditorText(column));
}

int TfrmParamTable::GetColByName(const QString& ACaption) const {
    const TFilterGrid* grid = fFrame->Grid();
    // The frame gives the grid translated names, so the caption must be the translated one. With
    // equal captions the first column wins.
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (grid->tlFilters->headerItem()->text(c) == ACaption)
            return c;
    return -1;
}

void TfrmParamTable::SetValueToColumn(int AColumn, const QString& AText) {
    if (AColumn >= 0 && AColumn < fFrame->Grid()->ColumnCount())
        fFrame->Grid()->SetCellText(AColumn, AText);
}

void TfrmParamTable::showInvalidValueTip() {
    hideTip();
    const TFilterGrid* grid = fFrame->Grid();
    const QWidget* row = grid->tlFilters;
    // At least 1, because the window width is divided by it.
    const int columns = std::max(1, grid->ColumnCount());
    const QPoint topLeft = row->mapToGlobal(QPoint(0, 0));
    // The horizontal place is an estimate that takes all columns as equally wide. With a width of
    // 703, five columns and position 2 it is 703 / 5 = 140, times 2, plus 6: 286 pixels from the
    // row's left edge.
    fTipPosition = QPoint(topLeft.x() + (width() / columns) * fFrame->LastFilterIndex + 6,
                          topLeft.y() + row->height() - 4);
    const QString text =
        QStringLiteral("<b>%1</b><br>%2")
            .arg(TranslateInterfaceText(QStringLiteral("Недопустимое значение")),
                 TranslateInterfaceText(QStringLiteral("Не удалось установить введенное значение")));
    QToolTip::showText(fTipPosition, text, grid->tlFilters, QRect(), HintTime);
    fTipShown = true;
    // The tooltip expires by itself after the same time; the timer is there to clear fTipShown
    // along with it.
    HintTimer.start();
}

void TfrmParamTable::hideTip() {
    HintTimer.stop();
    // Tooltips are shared by the whole application, so the text is hidden only while this window's
    // own tip is marked as shown.
    if (fTipShown)
        QToolTip::hideText();
    fTipShown = false;
}

bool TfrmParamTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fFrame->Grid()->tlRows && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_B && key->modifiers() == Qt::ControlModifier) {
            QTreeWidget* rows = fFrame->Grid()->tlRows;
            // Ctrl+B jumps to the middle row: five rows give index 2, four give index 1. With no
            // rows, -1 / 2 is 0 in integer division, topLevelItem(0) is null and nothing is
            // selected.
            if (QTreeWidgetItem* middle = rows->topLevelItem((rows->topLevelItemCount() - 1) / 2)) {
                rows->clearSelection();
                // Making the item current also tells the table about it, through the frame's
                // handler for the current item.
                rows->setCurrentItem(middle);
                middle->setSelected(true);
                rows->scrollToItem(middle);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmParamTable::SetAllFreeValues() {
    TParamTable* pt = GetPT();
    if (!pt)
        return;
    QString values;
    // The internal names are passed, not the translated ones, since the dialog reads ranges from
    // them and matches them to the class's columns.
    for (int c = 0; c < pt->ColCount(); ++c)
        if (pt->GetColKind(c) & colkind::FreeValue)
            values += pt->GetColName(c) + '|' + pt->GetFilter(c) + '\r';
    TfrmSetAllFreeValues dialog(this);
    dialog.SetValues(values, pt, fVXSystemState);
    if (dialog.exec() == QDialog::Accepted) {
        // By the time the dialog accepts, Apply has reloaded the class with the new values; the
        // rows must still be regenerated before they can be shown. A cancelled dialog skips both
        // steps.
        pt->GenerateTable();
        FillTableFromPT();
    }
}

TfrmSetAllFreeValues::TfrmSetAllFreeValues(QWidget* owner) : QDialog(owner) {
    setWindowTitle(TranslateInterfaceText(QStringLiteral("Задание произвольных значений")));
    setMinimumSize(325, 200);
    auto* layout = new QVBoxLayout(this);
    List = new QTreeWidget(this);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({TranslateInterfaceText(QStringLiteral("Название")),
                           QStringLiteral("(InternalName)"),
                           TranslateInterfaceText(QStringLiteral("Значение"))});
    // The hidden column holds the internal name, which the lookups use; the first column shows its
    // translation.
    List->setColumnHidden(1, true);
    layout->addWidget(List, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(TranslateInterfaceText(QStringLiteral("OK")), this);
    auto* cancel = new QPushButton(TranslateInterfaceText(QStringLiteral("Отмена")), this);
    auto* help = new QPushButton(TranslateInterfaceText(QStringLiteral("Справка")), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TfrmSetAllFreeValues::Apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(54); });
}

// The position in the result equals the row number in List, and callers index it that way.
// SetValues gives each row its spin box; a row without one would yield null here.
QList<QDoubleSpinBox*> TfrmSetAllFreeValues::Editors() const {
    QList<QDoubleSpinBox*> out;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        out << qobject_cast<QDoubleSpinBox*>(List->itemWidget(List->topLevelItem(i), 2));
    return out;
}

void TfrmSetAllFreeValues::SetValues(const QString& AValues, TParamTable* APT, TVXSystemState* session) {
    // Must be set before freeValuesText runs at the end, because that reads the class's columns
    // through PT.
    PT = APT;
    fVXSystemState = session;
    List->clear();
    for (const QString& line : AValues.split('\r', Qt::SkipEmptyParts)) {
        const qsizetype bar = line.indexOf('|');
        const QString name = bar < 0 ? line : line.left(bar);
        const QString value = bar < 0 ? QString() : line.mid(bar + 1);
        auto* item = new QTreeWidgetItem(List, {TranslateDataText(name), name});
        auto* spin = new QDoubleSpinBox;
        // Range and decimals have to precede setValue. With the spin box's defaults (0 to 99.99,
        // two decimals) a value of 120 would be cut to 99.99. The column's real range is checked
        // in Apply.
        spin->setRange(-1e12, 1e12);
        spin->setDecimals(3);
        spin->setSingleStep(0.1);
        // "12,5" is read as 12.5; text that is not a number, an empty value included, becomes 0.
        spin->setValue(QString(value).replace(',', '.').toDouble());
        // The tree takes ownership of the spin box. The item must already belong to the tree,
        // which its constructor sees to.
        List->setItemWidget(item, 2, spin);
    }
    // A snapshot of the starting values, taken once the rows exist; Apply sends it again when the
    // new values find nothing.
    fStartFreeValues = freeValuesText();
}

QString TfrmSetAllFreeValues::GetValues() const {
    QString text;
    const QList<QDoubleSpinBox*> editors = Editors();
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        text += List->topLevelItem(i)->text(1) + '|' + QString::number(editors[i]->value()) + '\r';
    return text;
}

// Builds the request text from the class's key arguments, not from the table alone. Each free
// column whose name has a row in List adds an entry, so one row can supply several orts; a column
// without a row is left out.
QString TfrmSetAllFreeValues::freeValuesText() const {
    const TKeyArguments* keys = PT && PT->NodeData() ? PT->NodeData()->KeyArguments() : nullptr;
    if (!keys)
        return {};
    const QList<QDoubleSpinBox*> editors = Editors();
    QString text;
    for (int i = 0; i < keys->Ortcount(); ++i) {
        const TOrt* ort = keys->GetOrt(i);
        for (int j = 0; j < ort->ColCount(); ++j) {
            if (!(ort->GetTypeCode(j) & colkind::FreeValue))
                continue;
            for (int r = 0; r < List->topLevelItemCount(); ++r)
                if (List->topLevelItem(r)->text(1) == ort->GetColName(j)) {
                    // Ort index, column index, value: ort 1, column 3 and 12.5 give
                    // "1^%&3^%&12.5^%&".
                    text += QString::number(i) + FreeValueEnd + QString::number(j) + FreeValueEnd +
                            QString::number(editors[r]->value()) + FreeValueEnd;
                    break;
                }
        }
    }
    return text;
}

void TfrmSetAllFreeValues::Apply() {
    const QList<QDoubleSpinBox*> editors = Editors();
    // All rows are checked before anything is requested, so a bad value leaves the class
    // unchanged. The first problem is reported and ends the attempt.
    for (int r = 0; r < List->topLevelItemCount(); ++r) {
        const QString name = List->topLevelItem(r)->text(1);
        double lower = 0, upper = 0;
        QString range;
        // A name without a readable range is reported; the dialog stays open.
        if (!readRange(name, lower, upper, range)) {
            ShowMessageDialogEx(windowTitle(),
                                QStringLiteral("Не удалось прочитать диапазон значений атрибута \"%1\".")
                                    .arg(TranslateDataText(name)),
                                TMsgDlgType::mtError, mb::OK);
            return;
        }
        const double v = editors[r]->value();
        // Both bounds belong to the range: with [5;10], 5 and 10 are accepted.
        if (v < lower || v > upper) {
            // The text is translated with its "%s" marks and only then given numbered places, so a
            // translation has to keep the quotes around the first mark and the brackets around the
            // second. Both values are inserted in one pass, so a percent sign in the name is not
            // taken for a place.
            ShowMessageDialogEx(
                windowTitle(),
                TranslateInterfaceText(QStringLiteral("Значение атрибута \"%s\" не может быть вне "
                                                      "диапазона [%s]."))
                    .replace(QStringLiteral("\"%s\""), QStringLiteral("\"%1\""))
                    .replace(QStringLiteral("[%s]"), QStringLiteral("[%2]"))
                    .arg(TranslateDataText(name), range),
                TMsgDlgType::mtError, mb::OK);
            return;
        }
    }
    if (!PT || !PT->NodeData() || !fVXSystemState)
        return;
    const QString text = freeValuesText();
    bool found = false;
    {
        // The inner block limits the wait cursor to the requests, so it is gone before the message
        // box appears.
        const TWaitCursor wait;
        // A successful request is not enough: the table must also have rows, or the user would
        // return to an empty choice.
        found = TContent::ReGetWholePartClass(PT->NodeData(), *fVXSystemState, text) && PT->RowCount() > 0;
        // The failed attempt may already have replaced the class's content, so the starting values
        // are requested again before the user goes on editing.
        if (!found)
            TContent::ReGetWholePartClass(PT->NodeData(), *fVXSystemState, fStartFreeValues);
    }
    if (found) {
        accept();
        return;
    }
    ShowMessageDialogEx(
        windowTitle(),
        TranslateInterfaceText(QStringLiteral("Нет экземпляров, соответствующих выбранным параметрам.")),
        TMsgDlgType::mtError, mb::OK);
}
