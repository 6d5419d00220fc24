// The selection window's test mode: the batch test over the catalogue tree, the diagnostics page, the
// hidden diagnostic commands and the tree's check column.
#include "nuvrelclient/ui/MainFormSelfTest.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/InstrumentTester.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

namespace {

// Wraps UTF-8 literals for the interface translation. The literal itself is the lookup text, so
// editing a Russian string here also changes what is passed to the translator.
QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

const QString TestLogFile = QStringLiteral("NV_Testlog.txt");
// SetTestCheck compares this with the first child's text to recognise a row whose real children
// are not in the tree yet.
const QString Unread = QStringLiteral("_Данные_не_доступны_");
const QString Ok = QStringLiteral("ОК"); // Cyrillic О and К

// The designation dump walks at most this many combinations: what the parameter tables allow.
constexpr qint64 MaxDesignationCombinations = 1000000;

// These two words are the stored state of the check column, not just its display. SetTestCheck and
// ToggleTestCheck compare the cell text with the same literals, so the spelling has to change in
// all of them together.
QString checkText(bool checked) {
    return checked ? QStringLiteral("True") : QStringLiteral("False");
}

// Runs its work when the watched widget is clicked.
class TClickCopier : public QObject {
public:
    TClickCopier(QObject* parent, std::function<void()> work) : QObject(parent), FWork(std::move(work)) {}
    // Acts on the release of any mouse button and returns false, so the event still reaches the
    // watched widget and its normal handling goes on.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            FWork();
        return false;
    }

private:
    std::function<void()> FWork;
};

} // namespace

namespace selftest {

// Walks the rows from startRow in strides of step and drops the hidden ones afterwards, so a
// hidden row does not shift the later ones. With 12 rows, startRow 4 and step 3 the candidates are
// 4, 7 and 10; if 7 is hidden the result is 4 and 10. A step below 1 is raised to 1, which keeps
// the loop advancing, and a negative start becomes 0. An empty predicate hides nothing.
QList<int> TestedRows(int rowCount, int startRow, int step, const std::function<bool(int)>& hidden) {
    QList<int> rows;
    step = qMax(1, step);
    for (int row = qMax(0, startRow); row < rowCount; row += step)
        if (!hidden || !hidden(row))
            rows.append(row);
    return rows;
}

// Advances the row numbers like an odometer whose last table turns fastest. With counts {2, 3} the
// rows {0, 1} become {0, 2}, then {1, 0}; after {1, 2} it returns false and leaves rows unchanged.
// Both lists need the same length, and the first combination is the caller's all-zero list.
bool NextCombination(QList<int>& rows, const QList<int>& counts) {
    for (int t = int(counts.size()) - 1; t >= 0; --t) {
        if (rows.value(t) < counts[t] - 1) {
            ++rows[t];
            // The places to the right of the advanced one were all at their last row, so they
            // start again from 0.
            for (int later = t + 1; later < rows.size(); ++later)
                rows[later] = 0;
            return true;
        }
    }
    return false;
}

// Multiplies the counts but caps the product after each factor, which keeps the intermediate value
// small enough for qint64 with the limit used here. Counts {2, 3, 4} give 24, or 10 with a limit
// of 10. No tables, or a table without rows, gives 0, since no combination can be formed then.
qint64 CombinationCount(const QList<int>& counts, qint64 limit) {
    qint64 total = counts.isEmpty() ? 0 : 1;
    for (int c : counts) {
        if (c <= 0)
            return 0;
        total = qMin(limit, total * c);
    }
    return total;
}

// Marks the row and its loaded descendants, then recomputes the ancestors from their children.
// Downward comes first because the parents' state is derived from the finished child cells.
void SetTestCheck(QTreeWidgetItem* item, bool checked) {
    if (!item)
        return;
    std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* row) {
        row->setText(1, checkText(checked));
        // The row itself is already marked at this point; the walk only stops short of the
        // placeholder child, which stands for no catalogue element.
        if (row->childCount() > 0 && row->child(0)->text(0) == Unread)
            return;
        for (int i = 0; i < row->childCount(); ++i)
            down(row->child(i));
    };
    down(item);
    // Works from the nearest parent upwards, so each level sees the updated state of the one
    // below. A hidden ancestor ends the climb and keeps its text.
    for (QTreeWidgetItem* parent = item->parent(); parent && !parent->isHidden(); parent = parent->parent()) {
        bool allTrue = true, allFalse = true;
        for (int i = 0; i < parent->childCount(); ++i) {
            const QString v = parent->child(i)->text(1);
            allTrue = allTrue && v == QLatin1String("True");
            allFalse = allFalse && v == QLatin1String("False");
        }
        // Children True, True, False make the parent Gray, and a Gray child makes its own parent
        // Gray in turn. A child with an empty cell counts as neither True nor False, so it leads
        // to Gray too. A parent here has at least one child, so both flags cannot be true
        // together.
        parent->setText(1, allFalse  ? QStringLiteral("False")
                           : allTrue ? QStringLiteral("True")
                                     : QStringLiteral("Gray"));
    }
}

// Turns a success line into a failure line by replacing its last ОК with FAILED, so one text
// serves both outcomes. The search runs from the end to leave earlier words alone: "... ...ОК"
// becomes "... ...FAILED". The text passed in has to contain the Cyrillic mark.
QString LocationCheckLine(const QString& successText, bool ok) {
    if (ok)
        return successText;
    QString text = successText;
    return text.replace(text.lastIndexOf(Ok), Ok.size(), QStringLiteral("FAILED"));
}

} // namespace selftest

// Fills pages 2 and 3 of FPages, registers the diagnostic commands and hooks the tree's check
// column. FPages with these pages and FTree must exist before the call, and FSelfTest is created
// first because the handlers below reach the controls through it.
void TfrmMain::buildSelfTest() {
    FSelfTest = std::make_unique<TSelfTestControls>();
    TSelfTestControls& c = *FSelfTest;
    // The many settings scroll, so that the page does not make the window's panels taller.
    auto* pageLayout = new QVBoxLayout(FPages->widget(2));
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(FPages->widget(2));
    scroll->setWidgetResizable(true);
    pageLayout->addWidget(scroll);
    auto* testPage = new QWidget;
    scroll->setWidget(testPage);
    auto* layout = new QVBoxLayout(testPage);
    c.lbElement = new QLabel(tr_("Элемент не выбран"), testPage);
    // The lambda looks Memo up when the label is clicked, which is why it may be installed before
    // Memo is created further down. The label owns the filter object, so both go away together.
    c.lbElement->installEventFilter(new TClickCopier(
        c.lbElement, [this] { FSelfTest->Memo->appendPlainText(FSelfTest->lbElement->text()); }));
    layout->addWidget(c.lbElement);
    auto* what = new QGroupBox(tr_("Тестировать"), testPage);
    auto* whatLayout = new QVBoxLayout(what);
    c.rbAll = new QRadioButton(tr_("Все элементы всей базы"), what);
    c.rbSelected = new QRadioButton(tr_("С выбранного элемента и ниже по дереву"), what);
    whatLayout->addWidget(c.rbAll);
    whatLayout->addWidget(c.rbSelected);
    layout->addWidget(what);
    auto* sizes = new QGroupBox(tr_("Типоразмеры и параметры"), testPage);
    auto* sizesLayout = new QVBoxLayout(sizes);
    c.SEStep = new QSpinBox(sizes);
    c.SEStep->setRange(1, 1000000);
    c.SEStep->setToolTip(tr_("При выборе шага 1 будет самая медленная скорость тестирования, так как будут "
                             "перебираться все типоразмеры (например, при выборе шага 2 будет перебираться "
                             "каждый второй, что ускорит работу в два раза)"));
    c.SEBeginFrom = new QSpinBox(sizes);
    // Sizes are numbered from 1 for the user; btnTestClick subtracts 1 to get the table row.
    c.SEBeginFrom->setRange(1, 1000000);
    c.clbTestParams = new QListWidget(sizes);
    sizesLayout->addWidget(new QLabel(tr_("Шаг при подстановке параметров"), sizes));
    sizesLayout->addWidget(c.SEStep);
    sizesLayout->addWidget(new QLabel(tr_("Номер начального типоразмера"), sizes));
    sizesLayout->addWidget(c.SEBeginFrom);
    sizesLayout->addWidget(c.clbTestParams);
    layout->addWidget(sizes);
    // Each call also appends the box to the page layout, so the order of the calls below is the
    // order on the page.
    auto box = [&](const char* text, bool checked) {
        auto* b = new QCheckBox(tr_(text), testPage);
        b->setChecked(checked);
        layout->addWidget(b);
        return b;
    };
    c.CBChangeViews = box("Перебирать представления(для 2D)", true);
    c.CBCheckMIP = box("Сравнивать МЦХ с эталоном", false);
    c.CBAddStandart = box("Создавать эталон МЦХ", false);
    c.CBOverwriteStandart = box(" Не перезаписывать существующие эталоны МЦХ", false);
    c.CBCheckBuild = box("Проверять построение", true);
    c.CBCheckGeometry = box("Проверять правильность вспомогательной геометрии, объектов спецификации", true);
    c.cbSaveToOtherFormats = box("Сохранять во все используемые форматы", false);
    c.CBDeleteFromCashModels = box("Удалять файлы из Cash_Models после генерации", false);
    c.CBCheckMass = box("Проверять массу", false);
    auto* mass = new QHBoxLayout;
    c.MassFrom = new QLineEdit(testPage);
    c.MassTo = new QLineEdit(testPage);
    mass->addWidget(new QLabel(tr_("От"), testPage));
    mass->addWidget(c.MassFrom);
    mass->addWidget(new QLabel(tr_("до"), testPage));
    mass->addWidget(c.MassTo);
    layout->addLayout(mass);
    c.CBShowPTRowCount = box("Показывать количество конструктивных размеров", false);
    c.CBInsertToCad = box("Вставлять", false);
    c.CBShowSucc = box("Показывать успешные", false);
    c.cbCheckFileNames = box("Проверять имя файла модели", false);
    auto* buttons = new QHBoxLayout;
    c.btnTest = new QPushButton(tr_("Тестировать"), testPage);
    c.btnStop = new QPushButton(tr_("Остановить"), testPage);
    c.btnStop->setEnabled(false);
    c.btnHalt = new QPushButton(tr_("Прервать"), testPage);
    buttons->addWidget(c.btnTest);
    buttons->addWidget(c.btnStop);
    buttons->addWidget(c.btnHalt);
    layout->addLayout(buttons);
    c.lbTested = new QLabel(testPage);
    layout->addWidget(c.lbTested);
    c.Memo = new QPlainTextEdit(testPage);
    c.Memo->setReadOnly(true);
    layout->addWidget(c.Memo, 1);

    // A disabled check box is unchecked; some enable others.
    auto follow = [](QCheckBox* master, QWidget* slave) {
        slave->setEnabled(master->isChecked() && master->isEnabled());
        QObject::connect(master, &QCheckBox::toggled, slave, [master, slave] {
            slave->setEnabled(master->isChecked() && master->isEnabled());
            // Only a dependent check box loses its mark. The mass limits are line edits, so the
            // cast gives null and their text stays for the next time they are enabled.
            if (auto* b = qobject_cast<QCheckBox*>(slave); b && !b->isEnabled())
                b->setChecked(false);
        });
    };
    follow(c.CBAddStandart, c.CBOverwriteStandart);
    follow(c.cbSaveToOtherFormats, c.CBDeleteFromCashModels);
    follow(c.CBCheckMass, c.MassFrom);
    follow(c.CBCheckMass, c.MassTo);

    connect(c.btnTest, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("btnTest"), [this] { btnTestClick(); }); });
    connect(c.btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    // The library runs inside the CAD system: the halt ends the test and closes the page, never the process.
    connect(c.btnHalt, &QPushButton::clicked, this, [this] {
        btnStopClick();
        FPages->setCurrentWidget(FListPage);
    });

    QWidget* checkPage = FPages->widget(3);
    auto* check = new QVBoxLayout(checkPage);
    // The edit and button parameters are references to pointers, so the lambda stores the new
    // widgets directly in the fields of TSelfTestControls; the connections below rely on those
    // fields being set.
    auto row = [&](const char* label, QLineEdit*& edit, QPushButton*& button) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(tr_(label), checkPage));
        edit = new QLineEdit(checkPage);
        button = new QPushButton(tr_("Найти"), checkPage);
        line->addWidget(edit, 1);
        line->addWidget(button);
        check->addLayout(line);
    };
    row("Найти класс по ID", c.edClassID, c.btnFindClass);
    row("Location", c.edLocation, c.btnFindLocation);
    c.btnCheckLocations = new QPushButton(tr_("Проверить Location-ы(3D)"), checkPage);
    c.btnGenerateLocation = new QPushButton(tr_("Сгенерировать Location"), checkPage);
    check->addWidget(c.btnCheckLocations);
    check->addWidget(c.btnGenerateLocation);
    check->addStretch();
    connect(c.btnFindClass, &QPushButton::clicked, this, [this] {
        guarded(QStringLiteral("FindClassByID"), [this] { FindClassByID(FSelfTest->edClassID->text()); });
    });
    connect(c.btnFindLocation, &QPushButton::clicked, this, [this] {
        guarded(QStringLiteral("GoToLocation"),
                [this] { GoToLocation(FSelfTest->edLocation->text(), true); });
    });
    connect(c.btnCheckLocations, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("CheckLocations"), [this] { CheckLocations(); }); });
    connect(c.btnGenerateLocation, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("GenerateLocation"), [this] { GenerateLocation(); }); });

    // The hidden menu: its shortcuts work in every mode.
    auto* hidden = new QMenu(QStringLiteral("_MAutotest"), this);
    hidden->setObjectName(QStringLiteral("_MAutotest"));
    // The menu has no visible entry. The shortcuts work because each action is also added to the
    // window itself in the lambda below.
    hidden->menuAction()->setVisible(false);
    auto command = [&](const char* name, const QKeySequence& keys, std::function<void()> work) {
        auto* a = new QAction(QString::fromLatin1(name), this);
        // setRunning finds the commands by their non-empty object name, so an action left without
        // one would stay usable during a run.
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        addAction(a);
        hidden->addAction(a);
        // The name pointer is captured as it is, which needs a string that outlives the window;
        // the callers pass literals. The work runs inside guarded under the command's name.
        connect(a, &QAction::triggered, this,
                [this, name, work] { guarded(QString::fromLatin1(name), work); });
    };
    command("ShowLocation", QKeySequence(QStringLiteral("Ctrl+Shift+F10")), [this] { ShowLocation(); });
    command("ShowIndexParams", QKeySequence(QStringLiteral("Ctrl+Shift+F12")), [this] { ShowIndexParams(); });
    command("GenerateAllDesignations", QKeySequence(QStringLiteral("Ctrl+Alt+D")),
            [this] { GenerateAllDesignations(); });
    command("CollapsTree", QKeySequence(QStringLiteral("Ctrl+F4")), [this] { FTree->collapseAll(); });
    const char* tabs[] = {"Main", "KTE", "FXC", "User"};
    // The tab index selects the key: 0 to 3 map to Ctrl+F5 to Ctrl+F8. TabVisible is asked when
    // the key is pressed, not here, so a tab hidden later is left alone.
    for (int i = 0; i < 4; ++i)
        command(tabs[i], QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F5 + i)), [this, i] {
            if (TabVisible(i))
                SetTcCurrentTree(i);
        });

    // The check column in test mode: a click in the column toggles the row (Space is in the key table).
    connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column == 1 && fVXSystemState && fVXSystemState->TestMode())
            ToggleTestCheck();
    });
}

// Called with true before a long loop and with false on every way out of it. Both long loops call
// processEvents, so without this the user could start commands or change the tree selection under
// the running loop.
void TfrmMain::setRunning(bool running) {
    // While the batch test or the designation dump runs, the window's other commands wait.
    FSelfTest->Running = running;
    FTreePanel->setEnabled(!running);
    // The loop covers the window's named actions, the diagnostic shortcuts included, so a second
    // dump cannot be started by key while one is running.
    for (QAction* a : findChildren<QAction*>())
        if (!a->objectName().isEmpty() && a->objectName() != QLatin1String("_MAutotest"))
            a->setEnabled(!running);
    FbtnPick->setEnabled(!running && FbtnPick->isEnabled());
    FbtnClose->setEnabled(!running);
    // The loop above has enabled the named actions without regard to the current selection;
    // SetControlsEnability then gets the last word on the controls.
    if (!running)
        SetControlsEnability();
}

// May be called at any time, even before buildSelfTest or when nothing runs. It only raises the
// stop flag; the loop itself ends later, at its next check.
void TfrmMain::StopSelfTest() {
    if (FSelfTest && FSelfTest->Running)
        btnStopClick();
}

// Dereferences the controls without a check, so buildSelfTest must have run before.
TSelfTestControls& TfrmMain::SelfTest() const {
    return *FSelfTest;
}

void TfrmMain::ToggleTestCheck() {
    QTreeWidgetItem* row = FTree->selectedItems().value(0);
    // Anything other than True, so also Gray or an empty cell, becomes True. A partly marked
    // branch is therefore marked completely by the first toggle and cleared by the second.
    if (row)
        selftest::SetTestCheck(row, row->text(1) != QLatin1String("True"));
}

// Writes the line to the page and to the log file. Only the file line is prefixed with the
// selected row's text and 14 spaces, so the test loop selects a node before logging about it.
// Without a selection the prefix is just the spaces.
void TfrmMain::TestLog(const QString& line) {
    FSelfTest->Memo->appendPlainText(line);
    const QTreeWidgetItem* selected = FTree->selectedItems().value(0);
    LogEventTo((selected ? selected->text(0) : QString()) + QString(14, ' ') + line, TestLogFile);
}

void TfrmMain::btnStopClick() {
    // The loops poll this flag between rows, nodes or combinations. Work on the current one is
    // finished first, and the click gets through because the loops call processEvents.
    FSelfTest->StOOOOp = true;
    FSelfTest->btnStop->setEnabled(false);
    FSelfTest->btnTest->setEnabled(true);
}

// Chooses the parameter table to test from the instantized node and leaves its name in
// FTestedOrtName, where testNode picks it up. The table with the most ctReal columns wins; with 0,
// 2 and 2 such columns it is the second, because a later table must have strictly more. The name
// is cleared first, so it stays empty when false is returned.
bool TfrmMain::GetTestOrt(bool fillList) {
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    TInstanceHolder* holder = part ? part->InstanceHolder() : nullptr;
    FTestedOrtName.clear();
    if (!holder)
        return false;
    // Starting below zero lets a table without any ctReal column be chosen when no other has one.
    int best = -1;
    TParamTable* chosen = nullptr;
    for (int i = 0; i < holder->PTCount(); ++i) {
        TParamTable* table = holder->GetPTI(i);
        int real = 0;
        for (int col = 0; col < table->ColCount(); ++col)
            real += table->GetColValueType(col) == ctReal;
        if (real > best) {
            best = real;
            chosen = table;
        }
    }
    if (!chosen)
        return false;
    FTestedOrtName = chosen->OrtName();
    // The batch test passes false here, so the check marks the user has set in the list survive
    // from node to node.
    if (fillList) {
        FSelfTest->clbTestParams->clear();
        for (int col = 0; col < chosen->ColCount(); ++col) {
            auto* item = new QListWidgetItem(chosen->GetColName(col), FSelfTest->clbTestParams);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    return true;
}

namespace {

// Whether the node is one the batch test walks to (not a folder, with data).
bool testable(const TAbstractNode* node) {
    if (!node)
        return false;
    const int t = node->NodeType();
    return t != nodetype::PartFolder && t != nodetype::KTEFolder && t != nodetype::FXCFolder &&
           t != nodetype::FXCContainer && dynamic_cast<const TAbstractPartNode*>(node);
}

// An item counts as being under itself, so the start row belongs to its own branch. The cost is
// one step per tree level.
bool under(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

// The CAD system's instrument library, loaded for one run.
class TTesterLibrary {
public:
    // The tester goes first because its Release function is code inside the library, and unloading
    // would remove that code. The unload is explicit because QLibrary does not unload in its
    // destructor.
    ~TTesterLibrary() {
        if (FTester)
            FTester->Release(FTester);
        if (FLibrary.isLoaded())
            FLibrary.unload();
    }
    QLibrary FLibrary;
    NvTester* FTester = nullptr;
};

} // namespace

// Prepares the settings, picks the start row, locks the window, loads the tester and then walks
// the tree, passing each instantized part to testNode. Returns before setRunning(true) need no
// clean-up; every exit after it has to go through restore.
void TfrmMain::btnTestClick() {
    TSelfTestControls& c = *FSelfTest;
    TVXSystemState& session = *fVXSystemState;
    // The settings the document kind allows; a disabled check box is unchecked.
    const bool solid = session.DocumentID() == QLatin1String("3DSolid");
    for (QCheckBox* b : {c.CBCheckMIP, c.CBAddStandart, c.CBCheckBuild, c.CBCheckGeometry})
        b->setEnabled(solid);
    c.CBChangeViews->setEnabled(session.DocumentID() == QLatin1String("2D"));
    // Memo's parent is the test page, so this reaches all its check boxes. Unchecking a box that
    // was checked emits toggled, which also switches off the controls tied to it by follow in
    // buildSelfTest.
    for (QCheckBox* b : c.Memo->parentWidget()->findChildren<QCheckBox*>())
        if (!b->isEnabled())
            b->setChecked(false);
    TestLog(QStringLiteral(" --- "));
    int successes = 0, withoutMethod = 0, notInsertable = 0;
    qint64 accumulatedRows = 0;
    int lastRowCount = 0;
    // Clears a stop left from the previous run; otherwise the loop below would end before its
    // first node.
    c.StOOOOp = false;
    const int startRow = c.SEBeginFrom->value() - 1;
    const bool selectedMode = c.rbSelected->isChecked();
    QTreeWidgetItem* start = nullptr;
    if (selectedMode) {
        start = FTree->selectedItems().value(0);
        if (!start)
            return;
        start->setExpanded(true);
        // The iterator goes through a branch without gaps, so the first row that is not under
        // start marks the end of the branch.
        for (QTreeWidgetItemIterator it(start); *it && under(*it, start); ++it)
            (*it)->setExpanded(true);
        TestLog(tr_("Элемент= ") + start->text(0));
    } else if (c.rbAll->isChecked()) {
        TestLog(tr_("Элемент= <все>"));
        FTree->expandAll();
        if (FTree->topLevelItemCount() > 0)
            TDMnvTrees::SelectTreeNode(FTree->topLevelItem(0), FTree);
    } else {
        return;
    }

    setRunning(true);
    c.btnTest->setEnabled(false);
    c.btnStop->setEnabled(true);
    const QList<QWidget*> settings = {c.rbAll, c.rbSelected, c.SEStep, c.SEBeginFrom, c.clbTestParams};
    for (QWidget* w : settings)
        w->setEnabled(false);
    // The counterpart of the locking above, shared by the early return and the normal end.
    auto restore = [&] {
        setRunning(false);
        c.btnTest->setEnabled(true);
        c.btnStop->setEnabled(false);
        for (QWidget* w : settings)
            w->setEnabled(true);
    };

    // The tester comes from the CAD system's instrument library: an absolute path, in test mode only.
    TTesterLibrary library;
    const QString path = session.InstrumentDllPath();
    TestLog(tr_("Загрузка библиотеки ") + path);
    // A bare or relative name would make the system search its library directories, so only a full
    // path is accepted. When the path is refused or loading fails, the run goes on with a null
    // tester and testNode leaves out the insertion.
    if (session.TestMode() && !path.isEmpty() && QFileInfo(path).isAbsolute()) {
        library.FLibrary.setFileName(path);
        if (library.FLibrary.load()) {
            auto get = reinterpret_cast<GetITesterProc>(library.FLibrary.resolve("GetITester"));
            if (!get) {
                TestLog(tr_("Ошибка при попытке получить указатель на функцию ") +
                        QStringLiteral("\"GetITester\"") + tr_(" из ") + path);
                restore();
                return;
            }
            library.FTester = get();
        }
    }

    // A leaf start node is tested itself in the first pass, because it has no children and nothing
    // has been tested yet. A start node with children, or none in the mode for the whole base,
    // goes straight to the search for the next testable node.
    QTreeWidgetItem* current = start;
    bool tested = false;
    while (!c.StOOOOp) {
        if (!current || current->childCount() > 0 || tested) {
            // The next testable node in display order after the previous one.
            QTreeWidgetItemIterator it =
                current ? QTreeWidgetItemIterator(current) : QTreeWidgetItemIterator(FTree);
            // Steps past the node just handled, or past the start folder. A fresh iterator over
            // the whole tree already stands on the first row and must not be moved.
            if (current)
                ++it;
            QTreeWidgetItem* found = nullptr;
            // In selected mode rows outside the start branch are passed over, so the search ends
            // without a result once the branch is used up.
            for (; *it && !found; ++it)
                if ((!selectedMode || under(*it, start)) && testable(TDMnvTrees::NodeOf(*it)))
                    found = *it;
            if (!found) {
                c.StOOOOp = true;
                break;
            }
            current = found;
            TDMnvTrees::SelectTreeNode(current, FTree);
            c.Memo->appendPlainText(QStringLiteral("...") + current->text(0));
        }
        // From the second pass on this forces the search for a new node, even though current is a
        // leaf.
        tested = true;
        auto* part = dynamic_cast<TAbstractPartNode*>(TDMnvTrees::NodeOf(current));
        if (!part)
            break; // a leaf start node that is no part
        // A part that needs placement is logged and skipped before any attempt to instantize it.
        // It enters none of the counters.
        if (NeedPlacement(part)) {
            TestLog(tr_("Пропущен") + QStringLiteral(": ") + current->text(0));
        } else if (!TContent::GetPartClass(part, session) ||
                   !TContent::InstantizeNode(part, session, false)) {
            TestLog(tr_("Ошибка при получении парткласса : ") + current->text(0));
        } else {
            // GetTestOrt and the other commands of this window take their part from
            // FInstantizedNode, so it must be set before testNode is called.
            FInstantizedNode = part;
            testNode(part, startRow, library.FTester, successes, withoutMethod, notInsertable,
                     accumulatedRows, lastRowCount);
        }
        // A leaf start node is tested once.
        if (start && start->childCount() == 0)
            break;
    }
    restore();
    TestLog(tr_("Тестирование окончено"));
    if (c.CBShowPTRowCount->isChecked() && start)
        TestLog('[' + start->text(0) + tr_("] Конструктивно различных элементов:") +
                QString::number(accumulatedRows - lastRowCount));
}

// Tests one instantized part: generates its tables, applies the parameter filters, then goes
// through the chosen rows once for each presentation. The counters are references and keep adding
// up over all nodes of the run. A part without a usable table is logged and left out of the
// successes.
void TfrmMain::testNode(TAbstractPartNode* part, int startRow, NvTester* tester, int& successes,
                        int& withoutMethod, int& notInsertable, qint64& accumulatedRows, int& lastRowCount) {
    TSelfTestControls& c = *FSelfTest;
    TVXSystemState& session = *fVXSystemState;
    TInstanceHolder* holder = part->InstanceHolder();
    GetTestOrt(false);
    TParamTable* table = holder ? holder->GetPT(FTestedOrtName) : nullptr;
    if (!table) {
        TestLog(tr_("Невозможно сформировать ТР таблицу") + '[' + FTestedOrtName + ']');
        return;
    }
    table->GenerateTable();
    if (c.CBShowPTRowCount->isChecked()) {
        TestLog(tr_("Конструктивных размеров[") + FTestedOrtName + QStringLiteral("]: ") +
                QString::number(table->RowCount()));
        accumulatedRows += table->RowCount();
    }
    lastRowCount = table->RowCount();
    TParamTable* views = holder->GetPresentationPT();
    if (!views) {
        TestLog(tr_("Невозможно сформировать ТР таблицу") + QStringLiteral("[Отображение]/[Представления]"));
        return;
    }
    views->GenerateTable();
    // Unchecked test parameters are fixed to their column's second value.
    bool filtered = false;
    // The list is matched by column name, so a name the current table does not have gives a
    // negative column and is ignored.
    for (int i = 0; i < c.clbTestParams->count(); ++i) {
        const QListWidgetItem* item = c.clbTestParams->item(i);
        const int col = table->ColByName(item->text());
        if (item->checkState() == Qt::Checked || col < 0 || (table->GetColKind(col) & 2))
            continue;
        // SetFilter stands on the left of the || so that it runs for each such column; the other
        // way round, the first filter that succeeds would stop the later ones from being set.
        filtered = table->SetFilter(col, table->GetPossibleFilters(col).value(1)) || filtered;
    }
    // The first generation had to come before the filters; the second rebuilds the rows with them
    // in force.
    if (filtered)
        table->GenerateTable();
    // Needs the final rows, so it follows the last GenerateTable. The row choice below reads the
    // result through GetRowVisibility.
    table->CalcVisibility();

    // With any of these boxes checked, each row asks for its method response. With none, a row
    // counts as a success as soon as its parameters are set.
    const bool anyCheck = c.CBInsertToCad->isChecked() || c.CBCheckBuild->isChecked() ||
                          c.CBAddStandart->isChecked() || c.CBCheckMass->isChecked() ||
                          c.CBCheckMIP->isChecked() || c.CBCheckGeometry->isChecked() ||
                          c.cbSaveToOtherFormats->isChecked() || c.cbCheckFileNames->isChecked();
    // With no presentation rows the view is -1: no presentation is set and the tested rows are
    // gone through once.
    int view = views->RowCount() > 0 ? 0 : -1;
    while (!c.StOOOOp) {
        if (view >= 0) {
            views->SetSelectedRow(views->GetRow(view));
            views->SetParamsToIH();
        }
        const QList<int> rows = selftest::TestedRows(table->RowCount(), startRow, c.SEStep->value(),
                                                     [table](int r) { return !table->GetRowVisibility(r); });
        for (int r : rows) {
            if (c.StOOOOp)
                break;
            TPTRow* row = table->GetRow(r);
            table->SetSelectedRow(row);
            // The selected row has to be set first, as its values are what goes to the instance
            // holder. The method calls below then work on this size.
            table->SetParamsToIH();
            QStringList values;
            QString valuesText = QStringLiteral("(");
            for (int col = 0; col < row->ColCount(); ++col) {
                values << row->GetValue(col);
                valuesText += ' ' + row->GetValue(col);
            }
            valuesText += ')';
            // The logged number counts from 1 like the start field on the page, so it can be typed
            // there to begin again at this size: row 4 is logged as [5].
            const QString rowText =
                '[' + QString::number(r + 1) + QStringLiteral("] Parameters(") + values.join(';') + ')';
            // Set when the row has been entered in one of the failure counters. It keeps the row
            // out of the successes, so each finished row is counted exactly once.
            bool counted = false;
            if (anyCheck) {
                if (c.cbSaveToOtherFormats->isChecked()) {
                    const QStringList formats = session.DocumentID() == QLatin1String("3DSolid")
                                                    ? QStringList{"STEP", "IGES", "VRML", "STL", "XT", "SAT"}
                                                    : QStringList{"BMP", "JPG", "DXF", "PREVGIF"};
                    // Missing format files are only logged; they change no counter. The file and
                    // its .dat companion are deleted only when the file was found.
                    for (const QString& format : formats) {
                        QString error;
                        const QString file = MethodFilePathFromResponseDisp(
                            TContent::GetMethod(holder, session, format, error));
                        if (file.isEmpty() || !QFileInfo::exists(file)) {
                            TestLog(QStringLiteral("No Such File: ") + file);
                        } else if (c.CBDeleteFromCashModels->isChecked()) {
                            QFile::remove(file);
                            QFile::remove(file + QStringLiteral(".dat"));
                        }
                    }
                }
                QString error;
                // Sorts out rows without a method before the tester is used, since the insertion
                // below works on the response of this call.
                if (!GetMethodResponse(QString(), error)) {
                    TestLog(QStringLiteral("    ") + tr_("Нет метода") + QStringLiteral(":  ") + rowText +
                            valuesText);
                    ++withoutMethod;
                    counted = true;
                } else if (tester) {
                    TestLog(tr_("Проверка ") + rowText + valuesText);
                    if (c.CBInsertToCad->isChecked()) {
                        // Zeroed before the call, so fields the tester leaves untouched read as no
                        // error and status 0.
                        NvTesterResult result{};
                        // The byte arrays are named variables because InsertReply receives raw
                        // pointers into them; they must live until the call returns. Without a
                        // response the XML is empty.
                        const QByteArray xml = FRetResponse ? FRetResponse->xml().toUtf8() : QByteArray();
                        const QByteArray file = MethodFilePathFromResponse(FRetResponse).toUtf8();
                        tester->InsertReply(tester, xml.constData(), file.constData(), &result);
                        // The text comes from another library in a fixed-size array. Ending it
                        // here by force keeps fromUtf8 from reading past the array when the text
                        // fills it completely.
                        result.errorText[sizeof result.errorText - 1] = 0;
                        if (result.errorNumber != 0)
                            TestLog(QStringLiteral("Error(") + QString::number(result.errorNumber) +
                                    QStringLiteral("): ") + QString::fromUtf8(result.errorText) +
                                    QStringLiteral("   ") + rowText + valuesText);
                        // The status alone decides the counter. An error number with status 0 is
                        // logged, and the row still counts as a success.
                        if (result.status != 0) {
                            TestLog(QStringLiteral("    ") + tr_("Невозможно вставить") +
                                    QStringLiteral(":  ") + rowText + valuesText);
                            ++notInsertable;
                            counted = true;
                        }
                    }
                }
            }
            if (!counted) {
                ++successes;
                if (c.CBShowSucc->isChecked())
                    TestLog(QStringLiteral("     ") + rowText + valuesText);
            }
            c.lbTested->setText(QStringLiteral("   ") + tr_("Всего") + ':' + QString::number(successes) +
                                QStringLiteral("   ") + tr_("Нет метода") + ':' +
                                QString::number(withoutMethod) + QStringLiteral("   ") +
                                tr_("Невозможно вставить") + ':' + QString::number(notInsertable));
            // Repaints the counters and lets the stop button through; the flag is looked at before
            // the next row.
            QApplication::processEvents();
        }
        // Further presentation rows for drawings.
        if (c.CBChangeViews->isChecked() && c.CBChangeViews->isEnabled() && view >= 0 &&
            view + 1 < views->RowCount() && session.DocumentID() == QLatin1String("2D")) {
            ++view;
            continue;
        }
        break;
    }
}

void TfrmMain::FindClassByID(const QString& id) {
    ShowMessageDialogEx(Caption(), TContent::GetObjectName(id, *fVXSystemState), TMsgDlgType::mtInformation,
                        mb::OK);
}

// Restores four fixed locations, one each for a part, a part with parameters, a favourite and a
// hole, and adds one result line per check. The tree selection is changed by this, as the restored
// node is read back from it.
void TfrmMain::CheckLocations() {
    // The favourites location of a node with seven attribute groups (construction and sizes, coverings,
    // vodudorud).
    const QString favorite = QStringLiteral(
        "FAVLOC:A86A9_EDBD84EA232B4653[Конструкция и размеры{[Исполнение]##@1##@}\rКонструкция и "
        "размеры{[d]##@10##@}\rКонструкция и размеры{[l]##@50##@}\rКонструкция и размеры{[Класс "
        "прочности]##@5.8##@}\rПокрытия{[Покрытие]##@Без "
        "покрытия##@}\rПокрытия{[Толщина]##@0##@}\rVodudorud{["
        "Материал]##@Сталь##@}\r]");
    const struct {
        QString location;
        QString line;
    } checks[] = {
        {QStringLiteral("PART:_E6A011FE02884732[]"), tr_("Восстановление на деталь ...ОК")},
        {QStringLiteral("PART:A_Root±Pac-16±GMC50±GMC28[a11;8;4;Стандартный;Ст2 ГОСТ 380-94]"),
         tr_("Восстановление на деталь с параметрами ...ОК")},
        {favorite, tr_("Восстановление на элемент избранного с параметрами ...ОК")},
        {QStringLiteral("KTE:A86A9_BDD2360AF786407F[20;3;1;1;45;0,25;Стандартный]{[L][32]\r}"),
         tr_("Восстановление на отверстие ...ОК")},
    };
    for (const auto& check : checks) {
        bool ok = false;
        // Only a location the tree could follow is instantized, so a line reports success when
        // both steps have worked.
        if (FillTreeAccordingToLocation(check.location))
            ok = TryToInstantize(firstSelectedNode());
        FSelfTest->Memo->appendPlainText(selftest::LocationCheckLine(check.line, ok));
    }
}

void TfrmMain::GenerateLocation() {
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    if (!part || !part->InstanceHolder()) {
        ShowMessageDialogEx(Caption(), tr_("Выберите элемент, дважды щелкнув по нему."),
                            TMsgDlgType::mtInformation, mb::OK);
        return;
    }
    FSelfTest->Memo->appendPlainText(part->InstanceHolder()->BigLocation());
    FSelfTest->Memo->appendPlainText(part->InstanceHolder()->SmallLocation());
}

void TfrmMain::ShowLocation() {
    // Unlike GenerateLocation, which explains what to do, this command simply does nothing when no
    // part is instantized.
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    if (!part || !part->InstanceHolder())
        return;
    TInstanceHolder* h = part->InstanceHolder();
    // The four locations take the place of the derived values in this list; the tree widget owns
    // the new rows and deletes them at the next clear.
    FDerived->clear();
    const QStringList rows[] = {{QStringLiteral("BigLocation"), h->BigLocation()},
                                {QStringLiteral("SmallLocation"), h->SmallLocation()},
                                {QStringLiteral("FavLocation"), h->FavLocation()},
                                {QStringLiteral("NewLocation"), h->NewLocation()}};
    for (const QStringList& r : rows)
        new QTreeWidgetItem(FDerived, r);
}

void TfrmMain::ShowIndexParams() {
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    if (!part || !part->InstanceHolder())
        return;
    const QTreeWidgetItem* row = findTreeItem(part);
    // The title falls back to the internal name when the part has no row in the tree at the
    // moment.
    QString text = (row ? row->text(0) : part->InternalName()) + QStringLiteral("\n\r");
    text += QStringLiteral("ТИП(part type): ................. ") + QString::number(int(part->PartType())) +
            QStringLiteral("\n\r\n\r");
    text += QStringLiteral("Принадлежность(nt): ................. ") + QString::number(part->NodeType()) +
            QStringLiteral("\n\r\n\r");
    text += QStringLiteral("КЛЮЧЕВЫЕ АТРИБУТЫ:\n\r");
    TInstanceHolder* h = part->InstanceHolder();
    for (int i = 0; i < h->AttrCount(); ++i) {
        const TAttribute* a = h->GetAttribute(i);
        text += a->InternalName() + QStringLiteral(" .... AttrType:") + QString::number(int(a->AttrType())) +
                QStringLiteral(" .... Code:") + a->AttrCode() + QStringLiteral(" .... Flags:") +
                QString::number(a->Kind()) + QStringLiteral("\n\r");
    }
    text += QStringLiteral("\n\rВЫЧИСЛЯЕМЫЕ АТРИБУТЫ:\n\r");
    // Derived data may be absent; the section then shows its heading only.
    if (const TDerivedData* derived = part->DerivedData())
        for (int i = 0; i < derived->AttrCount(); ++i) {
            const TAttribute* a = derived->GetAttribute(i);
            text += a->InternalName() + QStringLiteral(" ....................... ") +
                    QString::number(int(a->AttrType())) + QStringLiteral("\n\r");
        }
    ShowMessageDialogEx(Caption(), text, TMsgDlgType::mtInformation, mb::OK);
}

// Goes through all combinations of rows of the part's parameter tables, collects the designation
// of each and writes them to a text file. The file name is asked for first, so cancelling costs no
// calculation. A stopped run still writes the designations collected so far.
void TfrmMain::GenerateAllDesignations() {
    auto* part = dynamic_cast<TAbstractPartNode*>(FInstantizedNode);
    TInstanceHolder* holder = part ? part->InstanceHolder() : nullptr;
    if (!holder)
        return;
    const QString proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("Designation_Location.txt"));
    const QString fileName =
        ClientUI().SaveFileName(tr_("Сохранить"), proposed, QStringLiteral("Text (*.txt)"));
    if (fileName.isEmpty())
        return;
    QList<TParamTable*> tables;
    QList<int> counts;
    for (int i = 0; i < holder->PTCount(); ++i) {
        TParamTable* t = holder->GetPTI(i);
        t->GenerateTable();
        tables << t;
        // The counts are taken after each table is generated and stay fixed for the loop; counts,
        // tables and rows share one index.
        counts << t->RowCount();
    }
    // A table without rows makes the total 0, so the loop is not entered and the percentage never
    // divides by zero.
    const qint64 total = selftest::CombinationCount(counts, MaxDesignationCombinations);
    QList<int> rows(tables.size(), 0);
    QStringList designations;
    QTreeWidgetItem* header = FTLPartParam->headerItem();
    FSelfTest->StOOOOp = false;
    setRunning(true);
    for (qint64 counter = 1; counter <= total; ++counter) {
        // The first pass uses the all-zero rows as they are; advancing before it would lose the
        // first combination.
        if (counter > 1 && !selftest::NextCombination(rows, counts))
            break;
        for (int t = 0; t < tables.size(); ++t) {
            tables[t]->SetSelectedRow(tables[t]->GetRow(rows[t]));
            tables[t]->SetParamsToIH();
        }
        // The derived values have to be calculated after all tables have passed on their row and
        // before the designation is read, so that it belongs to this combination.
        DoGetDerived(part);
        designations << holder->Designation();
        // The third of 24 combinations shows as 3\24 (13%), as 12.5 is rounded up, followed by the
        // current row number of each table counted from 0.
        QString progress = QString::number(counter) + '\\' + QString::number(total) + QStringLiteral(" (") +
                           QString::number(qRound(100.0 * double(counter) / double(total))) +
                           QStringLiteral("%)");
        for (int r : rows)
            progress += QString::number(r) + QStringLiteral("  ");
        header->setText(0, progress);
        QApplication::processEvents();
        if (FSelfTest->StOOOOp)
            break;
    }
    setRunning(false);
    header->setText(0, QStringLiteral("Saving..."));
    // QSaveFile writes to a temporary file and replaces the target only in commit, so an existing
    // file keeps its content when writing fails. A failed write also makes commit return false,
    // which is why the write results are not checked one by one.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(designations.join(QStringLiteral("\r\n")).toUtf8());
        file.write("\r\n");
        if (file.commit()) {
            header->setText(0, QStringLiteral("Done!"));
            return;
        }
    }
    ShowMessageDialogEx(Caption(), tr_("Не удалось записать файл ") + fileName, TMsgDlgType::mtError, mb::OK);
}
