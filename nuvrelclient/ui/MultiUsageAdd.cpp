/*
 * Lets the user build a restrictive list of part variants by combining selected rows of several
 * parameter tables. The selected rows are multiplied into locations, which are added to or removed
 * from a temporary filtered table, so the part's own table stays unchanged until OK. OK checks the
 * size of the list, sends the differences to the server row by row and copies into the part's
 * table what the server accepted. While a list is loaded or sent the dialog is busy, and a request
 * to close it waits until that ends. Init has to run before the dialog is of use, since it creates
 * the table frames and the temporary table.
 */
#include "nuvrelclient/ui/MultiUsageAdd.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/FilteredTableFrame.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/ParamTableFrame.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString tr(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// Callers add their frames through layout(), so the panel needs a layout from the start.
QWidget* panel(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

TfrmMultiUsageAdd::TfrmMultiUsageAdd(QWidget* owner) : QDialog(owner) {
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowTitle(tr("Настройка ограничительного перечня"));
    resize(630, 440);
    setMinimumWidth(650);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    Splitter = new QSplitter(Qt::Vertical, this);
    // Children created with the splitter as parent join it in order of creation, so the tables
    // stand above the list.
    gbPTs = new QGroupBox(tr("Типоразмерные таблицы"), Splitter);
    gbPTs->setMinimumHeight(100);
    auto* ptsLayout = new QVBoxLayout(gbPTs);
    auto* splitter1 = new QSplitter(Qt::Horizontal, gbPTs);
    pnMainPT = panel(splitter1);
    pnMainPT->setMinimumWidth(100);
    pnNotMainPT = panel(splitter1);
    pnNotMainPT->setMinimumWidth(200);
    auto* splitter2 = new QSplitter(Qt::Horizontal, pnNotMainPT);
    pnNotMainPT->layout()->addWidget(splitter2);
    pn1 = panel(splitter2);
    pn2 = panel(splitter2);
    pn1->setMinimumWidth(60);
    pn2->setMinimumWidth(60);
    ptsLayout->addWidget(splitter1, 1);
    auto* ptsButtons = new QHBoxLayout;
    lbPTsInfo = new QLabel(gbPTs);
    btnAdd = new QPushButton(tr("Добавить в перечень"), gbPTs);
    btnMultiRemove = new QPushButton(tr("Удалить из перечня"), gbPTs);
    ptsButtons->addWidget(lbPTsInfo, 1);
    ptsButtons->addWidget(btnAdd);
    ptsButtons->addWidget(btnMultiRemove);
    ptsLayout->addLayout(ptsButtons);

    gbFT = new QGroupBox(tr("Ограничительный перечень"), Splitter);
    gbFT->setMinimumHeight(100);
    auto* ftLayout = new QVBoxLayout(gbFT);
    pnFT = panel(gbFT);
    ftLayout->addWidget(pnFT, 1);
    btnRemoveFromFT = new QPushButton(tr("Удалить из перечня"), gbFT);
    auto* ftButtons = new QHBoxLayout;
    ftButtons->addStretch(1);
    ftButtons->addWidget(btnRemoveFromFT);
    ftLayout->addLayout(ftButtons);
    Splitter->setSizes({224, 180});
    layout->addWidget(Splitter, 1);

    ProgressBar = new QProgressBar(this);
    ProgressBar->hide();
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(tr("ОК"), this);
    btnCancel = new QPushButton(tr("Отмена"), this);
    btnHelp = new QPushButton(tr("Справка"), this);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    // Keeps OK from becoming the dialog's default button by itself when Enter is pressed.
    btnOK->setAutoDefault(false);

    connect(btnAdd, &QPushButton::clicked, this, [this] {
        // The result is empty when a table has no selected row or the user declines the size
        // warning, and the list then stays as it is.
        const QStringList locations = Combinations();
        if (FTFrame && !locations.isEmpty())
            FTFrame->AddMultiLocation(locations);
        updateRemoveButton();
    });
    connect(btnMultiRemove, &QPushButton::clicked, this, [this] {
        const QStringList locations = Combinations();
        if (FTFrame && !locations.isEmpty())
            FTFrame->RemoveMultiLocation(locations);
        updateRemoveButton();
    });
    connect(btnRemoveFromFT, &QPushButton::clicked, this, [this] {
        if (FTFrame)
            FTFrame->RemoveSelectedRows();
        updateRemoveButton();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // SendList can close the dialog itself when a close was asked for during sending. The flag
        // then keeps accept from finishing it a second time with another result. If a check or the
        // sending fails, the dialog stays open.
        fClosedWhileBusy = false;
        if (fTempFT && SizeCheck(fTempFT->NonDeletedRowCount()) && SendList() && !fClosedWhileBusy)
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(HelpContext); });
    MarkHelpCommand(btnHelp);
}

TfrmMultiUsageAdd::~TfrmMultiUsageAdd() {
    // The frames show rows of the temporary table: they go first.
    delete FTFrame;
    // Left to Qt, child widgets would be deleted by the base class destructor, which runs only
    // after members such as fTempFT are gone.
    qDeleteAll(PTFrames);
}

void TfrmMultiUsageAdd::Init(TAbstractPartNode* ANode, TVXSystemState* session) {
    fAbsPN = ANode;
    fVXSystemState = session;
    fOldUsage = 0;
    TInstanceHolder* holder = ANode ? ANode->InstanceHolder() : nullptr;
    if (!holder)
        return;
    fPTs.clear();
    // The main table goes first because the position in fPTs picks the panel: 0 is pnMainPT, 1 is
    // pn1 and 2 is pn2. The loop below skips it when it comes up again, and leaves out the
    // presentation table.
    if (TParamTable* main = holder->getMainPT())
        fPTs << main;
    for (int i = 0; i < holder->PTCount(); ++i) {
        TParamTable* pt = holder->GetPTI(i);
        if (pt != holder->GetPresentationPT() && !fPTs.contains(pt))
            fPTs << pt;
    }
    const QList<QWidget*> panels = {pnMainPT, pn1, pn2};
    for (int i = 0; i < fPTs.size(); ++i) {
        // Only three tables have panels; a further one takes part through its current row.
        QWidget* parent = i < panels.size() ? panels[i] : this;
        auto* frame = new TfrParamTable(parent, session);
        frame->setObjectName(QStringLiteral("PTFrame") + QString::number(i));
        frame->lbTotal->hide();
        frame->Grid()->tlRows->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (i < panels.size())
            parent->layout()->addWidget(frame);
        else
            frame->hide();
        connect(frame, &TfrParamTable::SelectionChanged, this, &TfrmMultiUsageAdd::updateInfo);
        frame->Init(fPTs[i], false, {});
        PTFrames << frame;
    }
    // pn1 and pn2 lie inside pnNotMainPT, so with a single table the whole right side is hidden.
    pn1->setVisible(fPTs.size() >= 2);
    pn2->setVisible(fPTs.size() >= 3);
    pnNotMainPT->setVisible(fPTs.size() >= 2);

    fTempFT = std::make_unique<TFilteredTable>(ANode);
    delete FTFrame;
    FTFrame = new TfrFilteredTable(pnFT, session);
    pnFT->layout()->addWidget(FTFrame);
    FTFrame->Clear();
    // Connected before Init, so the first loading locks the dialog's controls as well.
    connect(FTFrame, &TfrFilteredTable::LoadingChanged, this, &TfrmMultiUsageAdd::setBusy);
    FTFrame->Grid()->tlRows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTFrame->Init(ANode, fTempFT.get(), -1);
    FTFrame->EnableDesignationUpdate();
    updateRemoveButton();
    updateInfo();
}

void TfrmMultiUsageAdd::updateRemoveButton() {
    btnRemoveFromFT->setEnabled(FTFrame && FTFrame->GetItemsCount() > 0);
}

// The product of the selected row counts: 2, 3 and 4 rows give 24. One table without a selection
// makes it 0. The case without frames is handled apart, since the empty product would be 1.
qint64 TfrmMultiUsageAdd::CombinationCount() const {
    if (PTFrames.isEmpty())
        return 0;
    qint64 n = 1;
    for (const TfrParamTable* f : PTFrames)
        n *= f->Grid()->tlRows->selectedItems().size();
    return n;
}

void TfrmMultiUsageAdd::updateInfo() {
    lbPTsInfo->setText(tr("Выделенные строки образуют сочетаний: %d.")
                           .replace(QStringLiteral("%d"), QString::number(CombinationCount())));
}

// Serves both the combinations about to be built and the finished list on OK. Both limits are
// inclusive: n equal to MaxCount is refused, and from WarnCount up to just below MaxCount the user
// decides.
bool TfrmMultiUsageAdd::SizeCheck(qint64 n) {
    if (n >= MaxCount) {
        ShowMessageDialog(windowTitle(),
                          tr("Количество изделий в ограничительном перечне больше предельно доупустимого "
                             "%d.\r\nДальнейшая работа Справочника невозможна.\r\nДля продолжения работы "
                             "сократите ограничительный перечень.")
                              .replace(QStringLiteral("%d"), QString::number(MaxCount)),
                          TMsgDlgType::mtError, mb::OK | mb::Help, HelpContext);
        return false;
    }
    if (n >= WarnCount)
        return ShowMessageDialog(windowTitle(),
                                 tr("Количество изделий в ограничительном перечне превышает %d.\r\nЭто может "
                                    "замедлить работу Справочника.\r\nПродолжить?")
                                     .replace(QStringLiteral("%d"), QString::number(WarnCount)),
                                 TMsgDlgType::mtWarning, mb::Yes | mb::No | mb::Help, HelpContext) == mrYes;
    return true;
}

QStringList TfrmMultiUsageAdd::Combinations() {
    const qint64 n = CombinationCount();
    if (n == 0 || !SizeCheck(n) || !fAbsPN || !fAbsPN->InstanceHolder())
        return {};
    QList<qint64> counts;
    for (const TfrParamTable* f : PTFrames)
        counts << f->Grid()->tlRows->selectedItems().size();
    QStringList locations;
    // k is read as a number with mixed bases, one digit for each table, the first table changing
    // fastest. With 2 and 3 selected rows, k = 3 gives 3 % 2 = 1 for the first table and (3 / 2) %
    // 3 = 1 for the second.
    for (qint64 k = 0; k < n; ++k) {
        qint64 divisor = 1;
        for (int f = 0; f < PTFrames.size(); ++f) {
            PTFrames[f]->SetPartParamsFromSelectedRowWithIndex(int((k / divisor) % counts[f]));
            divisor *= counts[f];
        }
        // The location is read only after each table has put its row into the part, since it
        // stands for the whole combination.
        locations << fAbsPN->InstanceHolder()->ShortLocation();
    }
    // Different combinations can lead to the same location, which should reach the list once.
    locations.removeDuplicates();
    locations.sort();
    return locations;
}

bool TfrmMultiUsageAdd::SendList() {
    if (!fTempFT || !fAbsPN || !fVXSystemState)
        return false;
    TFilteredTable* own = fAbsPN->FT();
    const TWaitCursor wait;
    setBusy(true);
    ProgressBar->setRange(0, fTempFT->RowCount());
    ProgressBar->setValue(0);
    ProgressBar->show();
    bool ok = true;
    // Stops at the first refusal. Rows sent before it are already updated in the part's table, so
    // another OK sends only what still differs.
    for (int r = 0; r < fTempFT->RowCount() && ok; ++r) {
        const TFTRow* temp = fTempFT->GetFTRow(r);
        TFTRow* row = own->RowByLocation(temp->Location());
        // The server hears of a change first; the node's table follows only what the server took.
        if (temp->IsDeleted() && row && !row->IsDeleted()) {
            ok = TContent::SetInstanceUsage(fAbsPN, temp->Location(), 0, *fVXSystemState);
            if (ok)
                row->SetDeleted(true);
        } else if (!temp->IsDeleted() && row && row->IsDeleted()) {
            ok = TContent::SetInstanceUsage(fAbsPN, temp->Location(), 1, *fVXSystemState);
            if (ok)
                row->SetDeleted(false);
        } else if (!temp->IsDeleted() && !row) {
            ok = TContent::SetInstanceUsage(fAbsPN, temp->Location(), 1, *fVXSystemState);
            if (ok)
                own->AddRow(temp->Location() + QChar(2) + temp->PartCode() + QChar(2));
        }
        ProgressBar->setValue(r + 1);
        // Keeps the progress bar moving. A close request that arrives here ends up in done, which
        // puts it off.
        QApplication::processEvents();
    }
    ProgressBar->hide();
    setBusy(false);
    if (!ok)
        ShowMessageDialog(windowTitle(), tr("Не удалось передать ограничительный перечень серверу."),
                          TMsgDlgType::mtError, mb::OK, HelpContext);
    return ok;
}

void TfrmMultiUsageAdd::setBusy(bool busy) {
    fBusy = busy;
    for (QPushButton* b : {btnAdd, btnMultiRemove, btnRemoveFromFT, btnOK, btnCancel, btnHelp})
        b->setEnabled(!busy);
    if (!busy)
        MarkHelpCommand(btnHelp);
    for (TfrParamTable* f : PTFrames)
        f->setEnabled(!busy);
    if (!busy) {
        // The loop above enabled each button, so the remove button is set again according to
        // whether the list has rows.
        updateRemoveButton();
        // A close asked for while the list was loaded or sent comes now.
        if (fPendingResult != -1000) {
            // The value -1000 means that no close is waiting. It is restored before done is
            // called, and fBusy is already false, so done closes the dialog this time.
            const int result = fPendingResult;
            fPendingResult = -1000;
            fClosedWhileBusy = true;
            done(result);
        }
    }
}

// Escape and the window's close button come here through reject even while the Cancel button is
// disabled. During work only the result is kept, and setBusy delivers it later.
void TfrmMultiUsageAdd::done(int result) {
    if (fBusy) {
        fPendingResult = result;
        return;
    }
    QDialog::done(result);
}

int TfrmMultiUsageAdd::SplitterPosition() const {
    return Splitter->sizes().value(0);
}

void TfrmMultiUsageAdd::SetSplitterPosition(int height) {
    const QList<int> sizes = Splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The lower part takes what is left of the total: with 224 and 180, a height of 300 leaves
    // 104, and a height above 404 leaves 0 and not a negative size.
    Splitter->setSizes({height, std::max(0, total - height)});
}
