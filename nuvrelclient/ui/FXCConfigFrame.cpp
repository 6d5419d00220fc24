/*
 * Runs the page on which a set of joined parts is assembled: a tree of selectable parts on the
 * left, the set's content in the middle, the connection parameters and a preview on the right. The
 * set itself lives in fFXCManager; the rows, inputs and warnings mirror it and are read back from
 * it after a change. CreateFXCConfig has to run before work on a set, as it resets the manager,
 * builds the group rows and installs the callbacks; GoToFXCLocation builds on it to restore a set
 * from its location text. FFilling silences the list handlers while code fills them, and
 * FFiltering blocks commands during the filter scan, which pumps events.
 */
#include "nuvrelclient/ui/FXCConfigFrame.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/NvTypeLibrary.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "nuvrelclient/ui/SizeListRows.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace ent = nvserver::entity;

namespace {

// Written into the hidden second column of a folder once tbFilterTreeClick has run on it.
// prepareNode reads it from the parent row to decide on the advice, and DischargeFilter blanks it
// in the whole tree.
const QString FilteredMark = QStringLiteral("FILTERED");
// The folder with this id is marked as filtered without a scan, so its children stay enabled.
const QString FilterFreeFolder = QStringLiteral("A86A9_C1D458E5C9A2462A");

QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// One row per joining type: it decides which group rows the content tree gets, which part types
// the left tree offers and where the user's default set is stored.
struct TJoiningTypeInfo {
    // Name of the registry value that holds the default set; the document type picks the key it
    // lies under.
    const char* defaultsName;
    // Group kinds in creation order: 't' top, 'b' bottom, '1' first hole, '2' second hole.
    const char* groups;
    // Becomes the filter of the left tree through PartTypesOf. The numbers are the ones PartType()
    // returns.
    std::initializer_list<int> partTypes;
};

// The enum value is the index into the table, so the rows must stay in the order of TJoiningType
// and a new type needs its row at the matching place. For example, a row with groups "t12" yields
// the top group, the first hole and the second hole, and no bottom group.
const TJoiningTypeInfo& infoOf(TJoiningType type) {
    static const TJoiningTypeInfo infos[JoiningTypeCount] = {
        {"EYEBOLTAPR_JOIN_DEFAULT_CONFIG", "", {}},
        {"BOLT_JOIN_DEFAULT_CONFIG", "tb", {1, 2, 4, 5, 6, 21}},
        {"BOLTAPR_JOIN_DEFAULT_CONFIG", "t1b", {1, 2, 4, 5, 6, 9, 21}},
        {"SCREW_JOIN_DEFAULT_CONFIG", "t", {1, 2, 5, 6, 21}},
        {"SCREWAPR_JOIN_DEFAULT_CONFIG", "t12", {1, 2, 5, 6, 9, 10, 12, 21}},
        {"STUD_JOIN_DEFAULT_CONFIG", "b", {3, 4, 5, 6, 21}},
        {"STUDAPR_JOIN_DEFAULT_CONFIG", "21b", {3, 4, 5, 6, 9, 10, 12, 21}},
        {"EYEBOLT_JOIN_DEFAULT_CONFIG", "t", {5, 6, 14, 21}},
        {"EYEBOLTAPR_JOIN_DEFAULT_CONFIG", "t2", {5, 6, 14, 15, 21}},
    };
    return infos[type];
}

// Part types 9 to 12 and 15 go through bbAddApertureClick instead of addElement. Which of the two
// hole groups takes them is decided there, by joining type.
bool isHolePart(int partType) {
    return (partType >= 9 && partType <= 12) || partType == 15;
}

// Rows of part types 1 to 3 are kept at the front of their group: MakeTLParamNodes inserts them at
// position 0 and addElement looks there for the one to replace. Type 14 is not counted here,
// although some sets accept it.
bool isPivotPart(int partType) {
    return partType >= 1 && partType <= 3;
}

// Gives null for a row whose node is of another class, so callers have to test the result before
// using it.
TAbstractPartNode* partNodeOf(const QTreeWidgetItem* item) {
    return dynamic_cast<TAbstractPartNode*>(TDMnvTrees::NodeOf(item));
}

// 0 stands for "no part here". The double click has no branch for it, and the selection handler
// keeps both add buttons off.
int partTypeOf(const QTreeWidgetItem* item) {
    const TAbstractPartNode* node = partNodeOf(item);
    return node ? node->PartType() : 0;
}

// The look of a content row by its depth: the root and the groups bold on grey, elements and their
// tables on lighter greys, deeper rows as they are.
void styleContentRow(QTreeWidgetItem* item, int level) {
    static const int greys[] = {220, 220, 230, 238};
    if (level < 0 || level > 3)
        return;
    for (int c = 0; c < 3; ++c) {
        item->setBackground(c, QColor(greys[level], greys[level], greys[level]));
        // The grey background is fixed, so the text colour is fixed too; with a dark palette the
        // light default text would be hard to read on it.
        item->setForeground(c, QBrush(Qt::black));
        if (level <= 1) {
            QFont font = item->font(c);
            font.setBold(true);
            item->setFont(c, font);
        }
    }
}

// Six decimals in the default locale: 1.25 gives "1.250000", or "1,250000" where the locale has a
// decimal comma. The filter hands these texts to its equality conditions.
QString fixedText(double value) {
    return QLocale().toString(value, 'f', 6);
}

} // namespace

// Builds the widgets, then connects them, and creates the manager last, in init(). The handlers
// work on fFXCManager, so nothing before that call may raise their signals; the lists are
// therefore still empty when they are connected. Captions are not set here but in Localize, and
// the step lists are filled when a set is started.
TfrFXCConfig::TfrFXCConfig(QWidget* parent) : QWidget(parent) {
    resize(739, 495);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    main->addWidget(splitter);

    // Left: the parts the set type accepts.
    pnFXCElements = new QWidget(splitter);
    pnFXCElements->setMinimumWidth(180);
    auto* left = new QVBoxLayout(pnFXCElements);
    left->setContentsMargins(0, 0, 0, 0);
    auto* leftBar = new QToolBar(pnFXCElements);
    // The buttons appear on the bar in the order of the calls below.
    auto tool = [](QToolBar* bar) {
        auto* b = new QToolButton(bar);
        bar->addWidget(b);
        return b;
    };
    tbBack = tool(leftBar);
    tbAddElementTop = tool(leftBar);
    tbAddElementBottom = tool(leftBar);
    tbFilterTree = tool(leftBar);
    tbAddElementTop->setEnabled(false);
    tbAddElementBottom->setEnabled(false);
    tbFilterTree->setEnabled(false);
    left->addWidget(leftBar);
    tlFXCElements = new QTreeWidget(pnFXCElements);
    // Scripts and tests of the CAD side find both trees by these names.
    tlFXCElements->setObjectName(QStringLiteral("tlFXCElements"));
    tlFXCElements->setColumnCount(2);
    tlFXCElements->setHeaderHidden(true);
    // The hidden column holds FilteredMark for folders that went through the filter.
    tlFXCElements->setColumnHidden(1, true);
    tlFXCElements->setSortingEnabled(true);
    tlFXCElements->sortByColumn(0, Qt::AscendingOrder);
    left->addWidget(tlFXCElements, 1);
    pbFilteringProgress = new QProgressBar(pnFXCElements);
    pbFilteringProgress->setVisible(false);
    left->addWidget(pbFilteringProgress);
    imPicture = new QLabel(pnFXCElements);
    imPicture->setMinimumHeight(96);
    imPicture->setAlignment(Qt::AlignCenter);
    left->addWidget(imPicture);

    // Centre: the set's content.
    auto* centre = new QWidget(splitter);
    auto* mid = new QVBoxLayout(centre);
    mid->setContentsMargins(0, 0, 0, 0);
    auto* midBar = new QToolBar(centre);
    tbSaveFXCConfig = tool(midBar);
    tbSaveFXCConfigEx = tool(midBar);
    tbMoveFXCElementUp = tool(midBar);
    tbMoveFXCElementDown = tool(midBar);
    tbRotateFXCElement = tool(midBar);
    tbDeleteFXCElement = tool(midBar);
    mid->addWidget(midBar);
    tlFXCContent = new QTreeWidget(centre);
    tlFXCContent->setObjectName(QStringLiteral("tlFXCContent"));
    tlFXCContent->setColumnCount(3);
    tlFXCContent->setHeaderHidden(true);
    // Column 1 stays hidden. On an element row column 0 carries the caption and the instance
    // pointer, and column 2 the warning icon.
    tlFXCContent->setColumnHidden(1, true);
    tlFXCContent->header()->setMinimumSectionSize(40);
    tlFXCContent->setColumnWidth(0, 220);
    tlFXCContent->setUniformRowHeights(true);
    mid->addWidget(tlFXCContent, 1);
    auto* pnWarnigs = new QWidget(centre);
    auto* warn = new QHBoxLayout(pnWarnigs);
    ImageWarning = new QLabel(pnWarnigs);
    ImageWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    ImageWarning->setVisible(false);
    mmWarnings = new QLabel(pnWarnigs);
    mmWarnings->setWordWrap(true);
    mmWarnings->setMinimumHeight(60);
    warn->addWidget(ImageWarning, 0, Qt::AlignTop);
    warn->addWidget(mmWarnings, 1);
    mid->addWidget(pnWarnigs);

    // Right: the connection parameters and the preview.
    auto* pnRight = new QWidget(splitter);
    auto* right = new QVBoxLayout(pnRight);
    btnPositioning = new QPushButton(pnRight);
    right->addWidget(btnPositioning);
    lbPackLenght = new QLabel(pnRight);
    right->addWidget(lbPackLenght);
    auto* packRow = new QHBoxLayout;
    beFXCPackLength = new QLineEdit(pnRight);
    beFXCPackLengthButton = new QToolButton(pnRight);
    beFXCPackLengthButton->setText(QStringLiteral("√"));
    packRow->addWidget(beFXCPackLength, 1);
    packRow->addWidget(beFXCPackLengthButton);
    right->addLayout(packRow);
    // A caption over its list, in a panel of its own (hidden together).
    const auto listPanel = [right, pnRight](QLabel*& label, QComboBox*& list) {
        auto* panel = new QWidget(pnRight);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(panel);
        list = new QComboBox(panel);
        column->addWidget(label);
        column->addWidget(list);
        right->addWidget(panel);
        return panel;
    };
    // The diameter and first step lists are shown for each joining type, so their panels are not
    // kept. The other two panels are: the second step is hidden unless the set is a stud set, and
    // the views are hidden outside 2D.
    listPanel(lbFXCThreadDiameter, cbFXCThreadDiameter);
    listPanel(lbFXCThreadStep, cbFXCThreadStep);
    pnSecondThreadStep = listPanel(lbFXCSecondThreadStep, cbFXCSecondThreadStep);
    pn2DViews = listPanel(lbFXCView2D, cbFXCView2D);
    gb2dCutMask = new QGroupBox(pnRight);
    auto* cut = new QVBoxLayout(gb2dCutMask);
    cbDrawLeftSide = new QCheckBox(gb2dCutMask);
    cbDrawMiddle = new QCheckBox(gb2dCutMask);
    cbDrawRightSide = new QCheckBox(gb2dCutMask);
    // All three ticked corresponds to a cut mask of 0, since UpdateCutMask sets a bit for each box
    // that is not ticked.
    for (QCheckBox* box : {cbDrawLeftSide, cbDrawMiddle, cbDrawRightSide}) {
        box->setChecked(true);
        cut->addWidget(box);
    }
    right->addWidget(gb2dCutMask);
    btnRepaintPreview = new QPushButton(pnRight);
    right->addWidget(btnRepaintPreview);
    pnPreviewImage = new QWidget(pnRight);
    pnPreviewImage->setMinimumSize(160, 160);
    auto* previewLayout = new QVBoxLayout(pnPreviewImage);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    pbPreview = new QWidget(pnPreviewImage);
    pbPreview->setMouseTracking(true);
    previewLayout->addWidget(pbPreview);
    // pbPreview is a plain QWidget, so its painting and mouse handling are done in eventFilter.
    // The panel around it is watched as well, because the viewer is created in the panel and has
    // to follow its size.
    pbPreview->installEventFilter(this);
    pnPreviewImage->installEventFilter(this);
    right->addWidget(pnPreviewImage, 1);
    splitter->setStretchFactor(1, 1);
    // The widths add up to the 739 pixels set at the top of the constructor. The middle pane has
    // the stretch factor and takes the extra room when the page grows.
    splitter->setSizes({180, 360, 199});

    // The tool bars show pictures; their texts are the hints (Localize).
    const struct {
        QToolButton* button;
        QStyle::StandardPixmap picture;
    } pictures[] = {
        {tbBack, QStyle::SP_ArrowBack},
        {tbAddElementTop, QStyle::SP_ArrowUp},
        {tbAddElementBottom, QStyle::SP_ArrowDown},
        {tbFilterTree, QStyle::SP_FileDialogContentsView},
        {tbSaveFXCConfig, QStyle::SP_DialogSaveButton},
        {tbSaveFXCConfigEx, QStyle::SP_DriveFDIcon},
        {tbMoveFXCElementUp, QStyle::SP_TitleBarShadeButton},
        {tbMoveFXCElementDown, QStyle::SP_TitleBarUnshadeButton},
        {tbRotateFXCElement, QStyle::SP_BrowserReload},
        {tbDeleteFXCElement, QStyle::SP_TrashIcon},
    };
    for (const auto& p : pictures) {
        p.button->setIcon(style()->standardIcon(p.picture));
        p.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    connect(tbAddElementTop, &QToolButton::clicked, this, [this] { tbAddElementTopClick(); });
    connect(tbAddElementBottom, &QToolButton::clicked, this, [this] { tbAddElementBottomClick(); });
    connect(tbFilterTree, &QToolButton::clicked, this, [this] { tbFilterTreeClick(); });
    connect(tbBack, &QToolButton::clicked, this, [this] { tbBackClick(); });
    connect(tlFXCElements, &QTreeWidget::itemSelectionChanged, this,
            [this] { tlFXCElementsSelectionChanged(); });
    connect(tlFXCElements, &QTreeWidget::itemDoubleClicked, this, [this] { tlFXCElementsDblClick(); });
    connect(tlFXCContent, &QTreeWidget::itemSelectionChanged, this,
            [this] { tlFXCContentSelectionChanged(); });
    connect(tlFXCContent, &QTreeWidget::itemDoubleClicked, this, [this] { tlFXCContentDblClick(); });
    connect(tbMoveFXCElementUp, &QToolButton::clicked, this, [this] { tbMoveUpClick(); });
    connect(tbMoveFXCElementDown, &QToolButton::clicked, this, [this] { tbMoveDownClick(); });
    connect(tbRotateFXCElement, &QToolButton::clicked, this, [this] { tbRotateClick(); });
    connect(tbDeleteFXCElement, &QToolButton::clicked, this, [this] { tbDeleteClick(); });
    connect(tbSaveFXCConfig, &QToolButton::clicked, this, [this] { tbSaveClick(); });
    connect(tbSaveFXCConfigEx, &QToolButton::clicked, this, [this] { tbSaveAsClick(); });
    connect(btnPositioning, &QPushButton::clicked, this, [this] { btnPositioningClick(); });
    connect(btnRepaintPreview, &QPushButton::clicked, this, [this] { btnRepaintPreviewClick(); });
    connect(beFXCPackLengthButton, &QToolButton::clicked, this, [this] { PackLengthButtonClick(); });
    // The value is applied before the focus moves: losing the focus raises editingFinished, whose
    // handler rewrites the field from the manager. In the other order the typed number would be
    // lost.
    connect(beFXCPackLength, &QLineEdit::returnPressed, this, [this] {
        PackLengthButtonClick();
        tlFXCContent->setFocus();
    });
    // Leaving the field without confirming puts the manager's value back, so the field does not go
    // on showing a number that was not applied. While the field still has the focus its text is
    // left alone.
    connect(beFXCPackLength, &QLineEdit::editingFinished, this, [this] {
        if (!beFXCPackLength->hasFocus())
            beFXCPackLength->setText(FloatToText('.', fFXCManager->FXCPackWidth()));
    });
    // clear(), addItems() and setCurrentIndex() raise this signal just as the user does. Without
    // the FFilling test, filling the lists would push half-set values into the manager; the same
    // holds for the three lists below.
    connect(cbFXCThreadDiameter, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            ThreadDiameterChange();
    });
    connect(cbFXCThreadStep, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            ThreadStepChange();
    });
    connect(cbFXCSecondThreadStep, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            SecondThreadStepChange();
    });
    connect(cbFXCView2D, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            View2DChange();
    });
    // clicked is raised by the user and not by setChecked(), so FillParamsAccordingFXCMgr can set
    // the boxes one by one and then call UpdateCutMask once itself.
    for (QCheckBox* box : {cbDrawLeftSide, cbDrawMiddle, cbDrawRightSide})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateCutMask(); });
    init();
}

// The running scan is told to stop and the viewer goes before the panel it draws in. The rows are
// cleared while the manager still exists: they hold bare pointers to its instances, and dropping
// the selection can call tlFXCContentSelectionChanged, which asks the manager.
TfrFXCConfig::~TfrFXCConfig() {
    FStopFilter = true;
    DoneViewer();
    tlFXCContent->clear();
    if (fFXCManager)
        fFXCManager->Done();
}

// Gives the frame a fresh manager, lowers the mode flags and refills the diameter list under
// FFilling. The new manager has no callbacks and no joining type yet; CreateFXCConfig supplies
// both.
void TfrFXCConfig::init() {
    fFXCManager = std::make_unique<TFXCManager>();
    FInEditMode = FWasPositioning = FInSlaveSpcMode = FPositioningClose = FDontCloseConfig = false;
    FFilling = true;
    cbFXCThreadDiameter->clear();
    cbFXCThreadDiameter->addItems(ThreadDiameters());
    FFilling = false;
    // One pixel is enough for paintPreview to have a valid image until the first preview is
    // fetched.
    FPreviewBMP = QImage(1, 1, QImage::Format_RGB32);
    beFXCPackLengthButton->setText(QStringLiteral("√"));
}

// Binds the frame to a system state. init() comes first and replaces the manager, so a set in
// progress does not survive this call. Without a main form the method stops after storing the
// state, and the watched page stays as it was.
void TfrFXCConfig::SetSSS(TVXSystemState* AVXSystemState) {
    init();
    fVXSystemState = AVXSystemState;
    IMainForm* main = mainForm();
    if (!main)
        return;
    btnPositioning->setEnabled(main->btnPick() && main->btnPick()->isVisible());
    // The event filter moves from the former page to the new one, since eventFilter compares the
    // sender with fWatchedPage and calls OnFrameHide for that page alone.
    if (fWatchedPage)
        fWatchedPage->removeEventFilter(this);
    fWatchedPage = main->FXCConfigPage();
    if (fWatchedPage)
        fWatchedPage->installEventFilter(this);
}

// Looked up anew on each call instead of being stored. The result is null without a system state,
// with a GUI object of another class or before the main form exists, so each caller tests it.
IMainForm* TfrFXCConfig::mainForm() const {
    if (!fVXSystemState)
        return nullptr;
    TGUIForms* forms = dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get());
    return forms ? forms->MainForm.get() : nullptr;
}

// The document type of the session, empty without a system state. FDocType, in contrast, is the
// type the current set was created with.
QString TfrFXCConfig::sessionDocType() const {
    return fVXSystemState ? fVXSystemState->DocumentID() : QString();
}

// The tools are icon-only, so their text matters mainly as the hint. CreateFXCConfig later
// replaces the first step caption and the preview button's text according to joining type and
// document, and btnRepaintPreviewClick changes the button's text once more.
void TfrFXCConfig::Localize() {
    const struct {
        QToolButton* button;
        const char* text;
    } tools[] = {
        {tbAddElementTop, "Добавить над скрепляемыми деталями"},
        {tbAddElementBottom, "Добавить под скрепляемые детали"},
        {tbFilterTree, "Фильтр по параметрам соединения"},
        {tbMoveFXCElementUp, "Переместить вверх"},
        {tbMoveFXCElementDown, "Переместить вниз"},
        {tbRotateFXCElement, "Перевернуть изделие"},
        {tbDeleteFXCElement, "Удалить"},
        {tbBack, "Вернуться к выбору наборов"},
        {tbSaveFXCConfig, "Сохранить"},
        {tbSaveFXCConfigEx, "Сохранить как..."},
    };
    for (const auto& t : tools) {
        t.button->setText(tr_(t.text));
        t.button->setToolTip(tr_(t.text));
    }
    btnPositioning->setText(tr_("Указать опорные объекты"));
    btnRepaintPreview->setText(tr_("Показать модель"));
    lbPackLenght->setText(tr_("Толщина скрепления:"));
    lbPackLenght->setToolTip(tr_("Суммарная толщина скрепляемых деталей"));
    beFXCPackLength->setToolTip(lbPackLenght->toolTip());
    lbFXCThreadDiameter->setText(tr_("Диаметр резьбы:"));
    lbFXCThreadStep->setText(tr_("Шаг первой резьбы:"));
    lbFXCSecondThreadStep->setText(tr_("Шаг второй резьбы:"));
    lbFXCView2D->setText(tr_("Вид:"));
    cbDrawLeftSide->setText(tr_("Над скрепляемыми деталями"));
    cbDrawMiddle->setText(tr_("Внутри скрепляемых деталей"));
    cbDrawRightSide->setText(tr_("Под скрепляемыми деталями"));
    gb2dCutMask->setTitle(tr_("Отрисовывать изделия"));
}

// ---------------------------------------------------------------------------------------------------
// Starting a set

QString TfrFXCConfig::DefaultsValueName(const QString& typeOID) {
    // Reading in CreateFXCConfig and writing in OnFrameHide both take the value name from here;
    // they find the same entry because of that.
    return QString::fromLatin1(infoOf(JoiningTypeByOID(typeOID)).defaultsName);
}

// The part type number is the position in the set: a bolt set without holes gets positions 1, 2,
// 4, 5, 6 and 21. TPartTypesSet therefore has to be large enough for the highest number in the
// table.
TPartTypesSet TfrFXCConfig::PartTypesOf(TJoiningType type) {
    TPartTypesSet set;
    for (int t : infoOf(type).partTypes)
        set.set(t);
    return set;
}

// Opens the set type selected in the main tree. The user's stored default for that type and
// document is restored when there is one; otherwise an empty set is started by the other overload.
bool TfrFXCConfig::CreateFXCConfig(const QString& DocType) {
    TWaitCursor wait;
    IMainForm* main = mainForm();
    QTreeView* tree = main ? main->Tree() : nullptr;
    const TAbstractNode* node =
        tree ? static_cast<const TAbstractNode*>(
                   tree->currentIndex().siblingAtColumn(0).data(treerole::Node).value<void*>())
             : nullptr;
    const QString oid = node ? node->OID() : QString();
    const QString key = DocType == QLatin1String("3DSolid") ? FXCDefaults3DKey : FXCDefaults2DKey;
    platform::RegistryKey reg(platform::Registry::root(platform::RegistryRoot::CurrentUser), key);
    QString value = reg.exists() ? reg.readString(DefaultsValueName(oid), QString()) : QString();
    // A stored value counts as a location when it contains "FXC". A missing key, a missing value
    // or an empty text all arrive here as text without it and lead to an empty set.
    if (value.contains(QLatin1String("FXC"))) {
        if (FInEditMode)
            fFXCManager->ParametrizeLocation(value);
        if (!GoToFXCLocation(value, sessionDocType()))
            return false;
        // Has to follow GoToFXCLocation, because the CreateFXCConfig call inside it resets the
        // saved location to an empty text.
        fFXCManager->SetSavedLocation(value);
        return true;
    }
    return CreateFXCConfig(oid, DocType);
}

// Starts a set of the given joining type and drops the previous one. The order is: flags from the
// main form's parameter, clearing of rows and manager, group rows, part tree, lists, callbacks,
// and last the values, either restored in edit mode or the defaults. False is returned for an
// unknown joining type; the old set is gone by then.
bool TfrFXCConfig::CreateFXCConfig(const QString& typeOID, const QString& DocType) {
    fFXCManager->SetSavedLocation(QString());
    const TAbstractNode* typeNode = TContent::GetNodeByOID(typeOID);
    FCurrJTName = typeNode ? TranslateDataText(typeNode->InternalName()) : typeOID;
    pnPreviewImage->setAutoFillBackground(true);
    QPalette pal = pnPreviewImage->palette();
    // White for drawings and black for everything else. The preview image is later filled with
    // this same palette colour, so image and panel blend.
    pal.setColor(QPalette::Window, DocType == QLatin1String("2D") ? Qt::white : Qt::black);
    pnPreviewImage->setPalette(pal);

    IMainForm* main = mainForm();
    FParameter = main ? main->Parametr() : QString();
    // Returns the text between the first opening tag and the next closing one. With
    // "<SLAVESPC>TRUE</SLAVESPC>" a is 0, the tag has 10 characters and b is 14, so 4 characters
    // from position 10 are taken. found tells an empty pair of tags from a missing one, as both
    // give an empty text.
    auto between = [this](const QString& open, const QString& close, bool* found) {
        const qsizetype a = FParameter.indexOf(open);
        const qsizetype b = a < 0 ? -1 : FParameter.indexOf(close, a + open.size());
        if (found)
            *found = b >= 0;
        return b < 0 ? QString() : FParameter.mid(a + open.size(), b - a - open.size());
    };
    FInSlaveSpcMode = between("<SLAVESPC>", "</SLAVESPC>", nullptr) == QLatin1String("TRUE");
    bool hasLoc = false;
    between("<FXCLOC>", "</FXCLOC>", &hasLoc);
    // A position in the parameter raises edit mode but its absence does not lower it. The flag is
    // lowered by init and MainFormClosed, and GoToFXCLocation sets it from the location.
    if (hasLoc)
        FInEditMode = true;

    // The left pane takes over the width of the main form's tree, so the switch between them does
    // not shift the page. OnFrameHide hands the width back.
    if (main && main->pnTree())
        pnFXCElements->resize(main->pnTree()->width(), pnFXCElements->height());
    FPreviewBMP.fill(pnPreviewImage->palette().color(QPalette::Window));
    FWasPositioning = FInEditMode;
    cbFXCView2D->clear();
    tbBack->setEnabled(true);
    const bool canSave = main && main->User_Can_Change_FXC();
    tbSaveFXCConfig->setEnabled(canSave);
    tbSaveFXCConfigEx->setEnabled(canSave);
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the window around it is not shown yet.
    const bool pickVisible = main && main->btnPick() && !main->btnPick()->isHidden();
    // UpdateWarnings uses the same three conditions when it asks for reference objects. They must
    // stay alike, or the user would be asked for something no button offers.
    btnPositioning->setVisible(DocType == QLatin1String("3DSolid") && !FInSlaveSpcMode && pickVisible);

    FJoiningType = JoiningTypeByOID(typeOID);
    // A size window kept open for measuring shows a table of the set that goes now.
    if (FFXCContentDblClicked && fVXSystemState)
        if (TGUIForms* forms = TGUIForms::Of(*fVXSystemState))
            forms->FreePTForm();
    FFXCContentDblClicked = false;
    // The rows go before Done() because they point at the manager's instances and the selection
    // handler may still ask the manager. Clearing also deletes the group rows, so the four
    // pointers to them are reset before Init.
    tlFXCContent->clear();
    fFXCManager->Done();
    fFXCManager->TopElementsNode = fFXCManager->BottomElementsNode = nullptr;
    fFXCManager->FirstHoleElementsNode = fFXCManager->SecondHoleElementsNode = nullptr;
    fFXCManager->Init(fVXSystemState, FJoiningType, DocType, FInEditMode);
    fRootFXCContent = new QTreeWidgetItem(tlFXCContent, {FCurrJTName});
    styleContentRow(fRootFXCContent, 0);
    pnSecondThreadStep->setVisible(isStudSet());

    if (FJoiningType == jtUnknown) {
        ShowMessageDialog(NuvrelCaption(), tr_("Неизвестный тип соединения"), TMsgDlgType::mtWarning, mb::OK,
                          0);
        return false;
    }
    // A group the type does not have leaves its pointer null. That is why the loops over the four
    // groups in this code test each pointer before using it.
    for (const char* g = infoOf(FJoiningType).groups; *g; ++g) {
        auto* group = new QTreeWidgetItem(fRootFXCContent);
        styleContentRow(group, 1);
        switch (*g) {
        case 't':
            group->setText(0, tr_("Изделия над скрепляемыми деталями"));
            fFXCManager->TopElementsNode = group;
            break;
        case 'b':
            group->setText(0, tr_("Изделия под скрепляемыми деталями"));
            fFXCManager->BottomElementsNode = group;
            break;
        case '1':
            group->setText(0, tr_("Отверстие упорного конца"));
            fFXCManager->FirstHoleElementsNode = group;
            break;
        default:
            group->setText(0, tr_("Отверстие ввинчиваемого конца"));
            fFXCManager->SecondHoleElementsNode = group;
            break;
        }
    }
    FillFXCPartsTree(PartTypesOf(FJoiningType));
    fRootFXCContent->setExpanded(true);

    const bool is2D = DocType == QLatin1String("2D");
    pn2DViews->setVisible(is2D);
    gb2dCutMask->setVisible(is2D);
    // The list shows the translated name and keeps the untranslated one as item data. View2DChange
    // and FillViews go by the data, so their comparisons do not depend on the interface language.
    FFilling = true;
    if (is2D)
        for (int v = 0; v < StViewCount; ++v)
            cbFXCView2D->addItem(TranslateInterfaceText(QString::fromUtf8(StViewNames[v])),
                                 QString::fromUtf8(StViewNames[v]));
    FFilling = false;
    FDocType = DocType;
    // A compatibility message refreshes the warnings. A changed parameter undoes the filter marks,
    // as they were worked out for the former diameter, steps and pack width.
    fFXCManager->SetOnCheckCompatibility(
        [this](TInstanceHolder* IH, int flags) { RiseFXCWarning(IH, flags); });
    fFXCManager->SetOnChangeParameter([this] { DischargeFilter(); });
    if (cbFXCView2D->count() > 0)
        cbFXCView2D->setCurrentIndex(0);

    // In edit mode the values come from the position in the parameter or, without one, from the
    // location the manager received. FillParamsAccordingFXCMgr then copies them into the inputs.
    if (FInEditMode) {
        const QString loc = between("<FXCLOC>", "</FXCLOC>", &hasLoc);
        fFXCManager->RestoreByPosParams(hasLoc ? loc : fFXCManager->ReceivedLocation());
        FillParamsAccordingFXCMgr();
    } else {
        // A new set starts with thread 10, pack width 50 and the last entry of each step list. The
        // inputs are filled under FFilling, and the manager then gets all values in one call
        // instead of one call per list.
        FFilling = true;
        cbFXCThreadDiameter->setCurrentIndex(cbFXCThreadDiameter->findText(QStringLiteral("10")));
        beFXCPackLength->setText(QStringLiteral("50"));
        refillSteps(QStringLiteral("10"));
        cbFXCThreadStep->setCurrentIndex(cbFXCThreadStep->count() - 1);
        cbFXCSecondThreadStep->setCurrentIndex(cbFXCSecondThreadStep->count() - 1);
        FFilling = false;
        fFXCManager->SetParametrs(cbFXCView2D->currentData().toString(), 50, 10,
                                  TextToFloat(cbFXCThreadStep->currentText()),
                                  TextToFloat(cbFXCSecondThreadStep->currentText()), false);
    }
    lbFXCThreadStep->setText(isStudSet() ? tr_("Шаг первой резьбы:") : tr_("Шаг резьбы:"));
    btnRepaintPreview->setText(DocType == QLatin1String("3DSolid") ? tr_("Показать модель")
                                                                   : tr_("Показать чертеж"));
    btnRepaintPreview->setEnabled(true);
    UpdateCutMask();
    UpdateWarnings();
    return true;
}

// Leaves both step lists on their first entry, so callers choose the wanted step afterwards. The
// former FFilling value is put back instead of false, because some callers are themselves in the
// middle of filling and must stay silenced after this call.
void TfrFXCConfig::refillSteps(const QString& diameter) {
    QStringList first, second;
    TFXCManager::GetStepsForDiameter(diameter, &first, &second);
    const bool was = FFilling;
    FFilling = true;
    cbFXCThreadStep->clear();
    cbFXCThreadStep->addItems(first);
    cbFXCSecondThreadStep->clear();
    cbFXCSecondThreadStep->addItems(second);
    FFilling = was;
}

// The type id stands between the first colon and the next square bracket: in "FXC:ABC[..." the
// colon is at 3 and the bracket at 7, which gives the 3 characters "ABC". A text without these
// marks is turned down before the current set is touched. Once CreateFXCConfig has been called,
// the previous set is gone.
bool TfrFXCConfig::GoToFXCLocation(QString Location, const QString& DocType) {
    const qsizetype colon = Location.indexOf(':');
    const qsizetype bracket = colon < 0 ? -1 : Location.indexOf('[', colon + 1);
    if (bracket < 0)
        return false;
    const QString oid = Location.mid(colon + 1, bracket - colon - 1);
    if (!CreateFXCConfig(oid, DocType))
        return false;
    // source is the text with the positioned values. A position in the main form's parameter comes
    // first; without one, edit mode takes the location the manager holds. The 8 added below is the
    // length of "<FXCLOC>".
    QString source;
    const qsizetype a = FParameter.indexOf(QLatin1String("<FXCLOC>"));
    const qsizetype b = a < 0 ? -1 : FParameter.indexOf(QLatin1String("</FXCLOC>"), a);
    if (b >= 0) {
        source = FParameter.mid(a + 8, b - a - 8);
        if (fFXCManager->FXCLocInfo())
            fFXCManager->FXCLocInfo()->ParametrizeLocation(Location, source);
    } else if (FInEditMode) {
        fFXCManager->ParametrizeLocation(Location);
        source = fFXCManager->FXCLocInfo() ? fFXCManager->FXCLocInfo()->FXCLocation() : QString();
    }
    // From here on the location itself decides on edit mode, overriding what CreateFXCConfig
    // derived from the parameter. FWasPositioning follows it, so a set with reference objects
    // warns before a change that loses them.
    FWasPositioning = FInEditMode = fFXCManager->IsPosLocation(Location);
    // The parts come from the location first and the positioned values are laid over them. Rows
    // and inputs are built last, since both are read from the manager.
    fFXCManager->RestoreOnFXCLocation(Location);
    if (FInEditMode && !source.isEmpty()) {
        fFXCManager->RestoreByPosParams(source);
        fFXCManager->SetParameters2();
        tlFXCContentSelectionChanged();
        FillFXCtlParamsFromPT();
    }
    FillFXCContentAccordingFXCMgr();
    FillParamsAccordingFXCMgr();
    return true;
}

// The flag is lowered first, so that the next hiding of the window is treated as leaving the page
// again. The answer is true whether or not the location could be restored.
bool TfrFXCConfig::ReturnFromFXCPositioning(const QString& Location) {
    FPositioningClose = false;
    GoToFXCLocation(Location, sessionDocType());
    return true;
}

// The page takes the place of the main form's tree panel. FXCConfigHide does the reverse.
void TfrFXCConfig::FXCConfigShow() {
    IMainForm* main = mainForm();
    if (!main)
        return;
    if (main->pnTree())
        main->pnTree()->setVisible(false);
    if (main->FXCConfigPage())
        main->FXCConfigPage()->setVisible(true);
    setVisible(true);
}

// Hiding a visible page raises the Hide event that eventFilter passes to OnFrameHide, so a changed
// set is stored as the default on the way. The main form recomputes its controls last, when page
// and tree have changed places.
void TfrFXCConfig::FXCConfigHide() {
    DoneViewer();
    IMainForm* main = mainForm();
    if (!main)
        return;
    if (main->FXCConfigPage())
        main->FXCConfigPage()->setVisible(false);
    if (main->pnTree())
        main->pnTree()->setVisible(true);
    main->SetControlsVisibility();
}

QString TfrFXCConfig::UnAttachLocation(const QString& Location) {
    // Fields are counted from 0, so this is the seventh. From "a;b;c;d;e;f;CODE;h" it takes
    // "CODE", and the result is "a;b;c;d;e;f;;h": the separators stay and the fields after it keep
    // their numbers.
    const QString field = Location.section(';', 6, 6);
    QString out = Location;
    // An empty pattern would be found before every character.
    if (!field.isEmpty())
        out.remove(out.indexOf(field), field.size());
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The content tree

void TfrFXCConfig::FillFXCPartsTree(const TPartTypesSet& APartTypesSet) {
    if (!fVXSystemState)
        return;
    DMnvTrees().SetSSS(fVXSystemState);
    DMnvTrees().FillTreeWithClasses(tlFXCElements, treemask::Parts | treemask::KTE, APartTypesSet, false,
                                    false, nodeid::Root, *fVXSystemState);
    tlFXCElements->sortByColumn(0, Qt::AscendingOrder);
}

// Element rows are the direct children of a group; the root, the groups and the table rows are
// not. The parent is tested first because a missing group is null as well, and the parentless root
// would otherwise match it.
bool TfrFXCConfig::isElementNode(const QTreeWidgetItem* item) const {
    if (!item || !item->parent())
        return false;
    const QTreeWidgetItem* p = item->parent();
    return p == fFXCManager->TopElementsNode || p == fFXCManager->BottomElementsNode ||
           p == fFXCManager->FirstHoleElementsNode || p == fFXCManager->SecondHoleElementsNode;
}

// The row keeps the holder as a bare pointer and does not own it. Rows without that data give
// null.
TInstanceHolder* TfrFXCConfig::instanceOf(const QTreeWidgetItem* item) const {
    return item ? static_cast<TInstanceHolder*>(item->data(0, fxcrole::Instance).value<void*>()) : nullptr;
}

// The reverse of instanceOf, by a search through the groups that exist. It gives null while an
// element has no row, for example when its attributes change before MakeTLParamNodes has inserted
// one.
QTreeWidgetItem* TfrFXCConfig::elementNodeOf(TInstanceHolder* IH) const {
    for (QTreeWidgetItem* group : {fFXCManager->TopElementsNode, fFXCManager->BottomElementsNode,
                                   fFXCManager->FirstHoleElementsNode, fFXCManager->SecondHoleElementsNode}) {
        for (int i = 0; group && i < group->childCount(); ++i)
            if (instanceOf(group->child(i)) == IH)
                return group->child(i);
    }
    return nullptr;
}

// Designation first, then the translated class name in brackets, such as "M10     [Bolt]".
QString TfrFXCConfig::elementCaption(TInstanceHolder* IH) const {
    const TAbstractPartNode* node = IH ? IH->AbsNode() : nullptr;
    return (IH ? IH->Designation() : QString()) + QStringLiteral("     [") +
           (node ? TranslateDataText(node->InternalName()) : QString()) + QStringLiteral("]");
}

// Adds a row for one element with a row for each of its size tables below. The node must be the
// one the manager works with, because the element is looked up by its instance holder. False means
// no row was added.
bool TfrFXCConfig::MakeTLParamNodes(TAbstractPartNode* ANodeD, QTreeWidgetItem* ARootNode) {
    TInstanceHolder* IH = ANodeD ? ANodeD->InstanceHolder() : nullptr;
    if (!IH || !ARootNode || IH->PTCount() == 0)
        return false;
    // One table without sizes is enough to keep the whole element out of the tree.
    for (int i = 0; i < IH->PTCount(); ++i)
        if (IH->GetPTI(i)->RowCount() == 0)
            return false;
    TElement* element = fFXCManager->GetElementByIH(IH);
    if (!element)
        return false;
    // The row is searched when the callback runs and is not captured, as it may have been deleted
    // by then.
    element->SetOnChangeAttrs([this](TInstanceHolder* h, const QString&) {
        if (QTreeWidgetItem* node = elementNodeOf(h))
            node->setText(0, elementCaption(h));
    });
    auto* item = new QTreeWidgetItem;
    styleContentRow(item, 2);
    // Types 1 to 3 go to the front of the group, where addElement expects to find the one it
    // replaces; the others are appended.
    if (isPivotPart(IH->PartType()))
        ARootNode->insertChild(0, item);
    else
        ARootNode->addChild(item);
    item->setData(0, fxcrole::Instance, QVariant::fromValue<void*>(IH));
    item->setIcon(2, element->Compatibility() != 0 ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                                   : QIcon());
    for (int t = 0; t < IH->PTCount(); ++t) {
        TParamTable* table = IH->GetPTI(t);
        QTreeWidgetItem* tableItem = sizelist::MakeTableRow(table, fxcrole::Table);
        styleContentRow(tableItem, 3);
        // A table row without children is not shown. It has no parent yet, so it must be deleted
        // here or it would leak.
        if (tableItem->childCount() == 0) {
            delete tableItem;
            continue;
        }
        // A table whose first column has the lowest bit set in its kind goes to the front. Each
        // such table is inserted at 0, so several of them end up in reverse order.
        if (table->ColCount() > 0 && (table->GetColKind(0) & 1))
            item->insertChild(0, tableItem);
        else
            item->addChild(tableItem);
    }
    TAttributeSequenceManager::SetAttrSequence(ANodeD->OID(), item);
    // The view holds the expanded state, so it can be set only now that the row is in the tree.
    // The element is opened and its tables are closed.
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setExpanded(false);
    // The holder gets the element's designation before the caption is made, since elementCaption
    // reads it from the holder.
    IH->SetDesignation(element->GetDesignation());
    item->setText(0, elementCaption(IH));
    // Which views are on offer is asked of the manager anew after each added element, as the
    // answer may differ from the one for the former content.
    FillViews();
    return true;
}

// Expects empty groups, as CreateFXCConfig leaves them, and adds a row for each element of the
// manager. With a packet index of 2, elements 0 and 1 go above and the later ones below; in a stud
// set all go below. Entries without an instance or a node get no row.
void TfrFXCConfig::FillFXCContentAccordingFXCMgr() {
    const bool stud = isStudSet();
    for (int i = 0; i < fFXCManager->ElementCount(); ++i) {
        TElement* e = fFXCManager->GetElement(i);
        if (!e || !e->InstanceHolder() || !e->Node())
            continue;
        QTreeWidgetItem* group = i < fFXCManager->PacketIndex() && !stud ? fFXCManager->TopElementsNode
                                                                         : fFXCManager->BottomElementsNode;
        MakeTLParamNodes(e->Node(), group);
    }
    if (TExternalElement* h = fFXCManager->FirstAperture(); h && h->Node())
        MakeTLParamNodes(h->Node(), fFXCManager->FirstHoleElementsNode);
    if (TExternalElement* h = fFXCManager->SecondAperture(); h && h->Node())
        MakeTLParamNodes(h->Node(), fFXCManager->SecondHoleElementsNode);
    for (QTreeWidgetItem* group : {fFXCManager->TopElementsNode, fFXCManager->BottomElementsNode,
                                   fFXCManager->FirstHoleElementsNode, fFXCManager->SecondHoleElementsNode})
        if (group)
            group->setExpanded(true);
    FillFXCtlParamsFromPT();
}

void TfrFXCConfig::FillFXCtlParamsFromPT() {
    TFXCChangeList* list = fFXCManager->ChangeList();
    if (!list)
        return;
    // A copy is walked because handled tables are taken off the manager's list inside the loop. A
    // table whose row is not found stays on the list and is tried again on the next call.
    const TFXCChangeList tables = *list;
    for (TParamTable* table : tables) {
        QTreeWidgetItem* tableItem = nullptr;
        // The test for children picks the table's own row: the size rows below it carry the same
        // pointer, which is where the double click reads it.
        for (QTreeWidgetItemIterator it(tlFXCContent); *it && !tableItem; ++it)
            if ((*it)->childCount() > 0 && (*it)->data(0, fxcrole::Table).value<void*>() == table)
                tableItem = *it;
        if (!tableItem)
            continue;
        sizelist::RefreshTableRow(tableItem, table);
        list->removeAll(table);
    }
}

bool TfrFXCConfig::InstantizeFXCNode(TAbstractPartNode* ANodeD) {
    if (!ANodeD || !IsItemKind(ANodeD->NodeType()))
        return false;
    TWaitCursor wait;
    return fFXCManager->InstantizeFXCNode(ANodeD);
}

// ---------------------------------------------------------------------------------------------------
// Adding parts

void TfrFXCConfig::addElement(bool top) {
    QTreeWidgetItem* current = tlFXCElements->currentItem();
    TAbstractPartNode* node = partNodeOf(current);
    if (!node)
        return;
    const int nodeType = node->NodeType();
    const bool partClass = nodeType == nodetype::PartClass || nodeType == nodetype::KTEClass ||
                           nodeType == nodetype::FXCSet || (!top && nodeType == nodetype::Favorite);
    if (!partClass)
        return;
    if (!prepareNode(current, node))
        return;
    QTreeWidgetItem* group = top ? fFXCManager->TopElementsNode : fFXCManager->BottomElementsNode;
    if (!group)
        return;
    // A group shows one part of types 1 to 3, and its row is the first one, so looking at row 0 is
    // enough. The old row goes before showAdded inserts the new one.
    if (isPivotPart(node->PartType()) && group->childCount() > 0) {
        TInstanceHolder* first = instanceOf(group->child(0));
        if (first && isPivotPart(first->PartType()))
            delete group->child(0);
    }
    showAdded(fFXCManager->AddElement(node, top ? pOnPacket : pUnderPacket), group);
}

// The advice for a part of a filtered folder, then the part's class.
bool TfrFXCConfig::prepareNode(QTreeWidgetItem* item, TAbstractPartNode* node) {
    if (item->parent() && item->parent()->text(1) == FilteredMark)
        ShowAdvice();
    return InstantizeFXCNode(node);
}

void TfrFXCConfig::tbAddElementTopClick() {
    // The top button is also enabled for hole parts, which do not belong in the top group, so they
    // are sent on to the hole groups.
    if (isHolePart(partTypeOf(tlFXCElements->currentItem())))
        return bbAddApertureClick();
    addElement(true);
}

void TfrFXCConfig::tbAddElementBottomClick() {
    addElement(false);
}

void TfrFXCConfig::bbAddApertureClick() {
    QTreeWidgetItem* current = tlFXCElements->currentItem();
    TAbstractPartNode* node = partNodeOf(current);
    if (!node || !IsItemKind(node->NodeType()))
        return;
    if (!prepareNode(current, node))
        return;
    const int partType = node->PartType();
    if (!isHolePart(partType))
        return;
    // A bolt set with holes puts the part into the first hole and an eye bolt set into the second.
    // Screw and stud sets go by part type: 9 and 10 belong to the first hole, 11, 12 and 15 to the
    // second. Sets without holes ignore the request.
    QTreeWidgetItem* group = nullptr;
    switch (FJoiningType) {
    case jtBoltAperture:
        group = fFXCManager->FirstHoleElementsNode;
        break;
    case jtScrewAperture:
    case jtStudAperture:
        group = partType == 9 || partType == 10 ? fFXCManager->FirstHoleElementsNode
                                                : fFXCManager->SecondHoleElementsNode;
        break;
    case jtEyeBoltAperture:
        group = fFXCManager->SecondHoleElementsNode;
        break;
    default:
        return;
    }
    if (!group)
        return;
    // A hole group shows a single part, so the former row is removed first. The manager is told 0
    // for the first hole and 1 for the second.
    while (group->childCount() > 0)
        delete group->child(0);
    showAdded(fFXCManager->AddAperture(node, group == fFXCManager->FirstHoleElementsNode ? 0 : 1), group);
}

// Takes the node the manager returned, not the one selected in the left tree, because
// MakeTLParamNodes finds the element by its holder. The changed tables are refreshed once their
// rows exist, and the warnings come last since they also set icons on the rows. Null means nothing
// was added.
void TfrFXCConfig::showAdded(TAbstractPartNode* copy, QTreeWidgetItem* group) {
    if (!copy)
        return;
    MakeTLParamNodes(copy, group);
    group->setExpanded(true);
    FillFXCtlParamsFromPT();
    UpdateWarnings();
}

void TfrFXCConfig::tlFXCElementsDblClick() {
    if (FFiltering)
        return;
    // Chooses the group from the part type. Type 3 goes below, and type 4 does too but in bolt and
    // stud sets alone. Types 5, 6 and 21 go above, or below in a stud set; 1, 2 and 14 go above
    // and hole parts to their own group. Other types are ignored, and so is a double click during
    // a scan, when the buttons are off.
    const int a = partTypeOf(tlFXCElements->currentItem());
    const bool boltOrStud = FJoiningType == jtBolt || FJoiningType == jtBoltAperture ||
                            FJoiningType == jtStud || FJoiningType == jtStudAperture;
    if (a == 3)
        tbAddElementBottomClick();
    else if (a == 4) {
        if (boltOrStud)
            tbAddElementBottomClick();
    } else if (a == 5 || a == 6 || a == 21) {
        if (isStudSet())
            tbAddElementBottomClick();
        else
            tbAddElementTopClick();
    } else if (a == 1 || a == 2 || a == 14)
        tbAddElementTopClick();
    else if (isHolePart(a))
        bbAddApertureClick();
}

void TfrFXCConfig::tlFXCElementsSelectionChanged() {
    QTreeWidgetItem* current = tlFXCElements->currentItem();
    const int a = partTypeOf(current);
    const bool boltOrStud = FJoiningType == jtBolt || FJoiningType == jtBoltAperture ||
                            FJoiningType == jtStud || FJoiningType == jtStudAperture;
    // Top needs a part other than type 3 and a set that is not a stud set; bottom needs a bolt or
    // stud set and one of the listed types. In a bolt set, type 21 therefore enables both buttons
    // and type 1 the top one alone.
    tbAddElementTop->setEnabled(!FFiltering && current && !isStudSet() && a != 0 && a != 3);
    tbAddElementBottom->setEnabled(!FFiltering && current && boltOrStud &&
                                   ((a >= 3 && a <= 8) || a == 13 || a >= 16));
    // Filtering makes sense for a folder that holds at least one class; the loop ends at the first
    // one found.
    bool hasClasses = false;
    for (int i = 0; current && i < current->childCount() && !hasClasses; ++i) {
        const TAbstractNode* n = TDMnvTrees::NodeOf(current->child(i));
        hasClasses = n && (n->NodeType() == nodetype::PartClass || n->NodeType() == nodetype::KTEClass ||
                           n->NodeType() == nodetype::FXCSet);
    }
    tbFilterTree->setEnabled(!FFiltering && hasClasses);
    const TAbstractNode* node = TDMnvTrees::NodeOf(current);
    QImage picture;
    if (node && !node->ImageFile().isEmpty()) {
        // The small picture lies beside the large one: "bolt.jpg" becomes "bolts96.jpg". Unless
        // both files exist the picture area is cleared, so it does not go on showing the former
        // part.
        QString small = node->ImageFile();
        small.replace(QLatin1String(".jpg"), QLatin1String("s96.jpg"), Qt::CaseInsensitive);
        if (QFileInfo::exists(node->ImageFile()) && QFileInfo::exists(small))
            picture.load(small, "JPG");
    }
    imPicture->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

// ---------------------------------------------------------------------------------------------------
// The filter by connection parameters

void TfrFXCConfig::setEnabledWhileFiltering(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             tbBack, tbSaveFXCConfig, tbSaveFXCConfigEx, tbMoveFXCElementUp, tbMoveFXCElementDown,
             tbRotateFXCElement, tbDeleteFXCElement, tlFXCContent, btnPositioning, beFXCPackLength,
             beFXCPackLengthButton, cbFXCThreadDiameter, cbFXCThreadStep, cbFXCSecondThreadStep, cbFXCView2D,
             gb2dCutMask, btnRepaintPreview})
        w->setEnabled(enabled);
    // These three are switched off here but not on again, because their state depends on the
    // selected part. tbFilterTreeClick calls tlFXCElementsSelectionChanged afterwards to settle
    // them.
    if (!enabled) {
        tbAddElementTop->setEnabled(false);
        tbAddElementBottom->setEnabled(false);
        tbFilterTree->setEnabled(false);
    }
}

// Greys out all classes directly in the selected folder, then runs one scan per part type and
// brings back each class a scan reports. Classes that no scan has reported stay grey, also when
// the run was stopped early.
void TfrFXCConfig::tbFilterTreeClick() {
    QTreeWidgetItem* folder = tlFXCElements->currentItem();
    const TAbstractNode* folderNode = TDMnvTrees::NodeOf(folder);
    if (!folder || !folderNode || !fVXSystemState || FFiltering)
        return;
    if (folderNode->OID() != FilterFreeFolder) {
        QList<QTreeWidgetItem*> leaves;
        for (int i = 0; i < folder->childCount(); ++i)
            if (folder->child(i)->childCount() == 0)
                leaves << folder->child(i);
        // Colour and node state change together, so a class that looks grey is also disabled as a
        // node.
        auto setMatching = [](QTreeWidgetItem* item, bool on) {
            item->setForeground(0, on ? QBrush(Qt::black) : QBrush(QColor(192, 192, 192)));
            if (TAbstractNode* n = TDMnvTrees::NodeOf(item))
                n->SetEnabled(on);
        };
        for (QTreeWidgetItem* leaf : leaves)
            setMatching(leaf, false);

        const QString second = fixedText(fFXCManager->FXCSecondThreadStep());
        const QString step = fixedText(fFXCManager->FXCThreadStep());
        const QString diameter = fixedText(fFXCManager->FXCThreadDiameter());
        const QString width = QLocale().toString(fFXCManager->FXCPackWidth(), 'g', 15);
        struct Cond {
            int partType, code, bc;
            QString arg;
        };
        // The diameter is attribute 3 and the step 5 for types 1 to 3, but 8 and 9 for the others.
        // Types 1 to 3 are also tested on length, where more is accepted: with a pack width of 50
        // the condition asks for 50 or more. Type 3 has the second thread step as well, and 5, 6,
        // 9, 11 and 21 are tested on the diameter alone.
        const QList<QList<Cond>> scans = {
            {{3, 3, nvtlb::bcEq, diameter},
             {3, 5, nvtlb::bcEq, step},
             {3, 1, nvtlb::bcMoreOrEq, width},
             {3, 7, nvtlb::bcEq, second}},
            {{1, 3, nvtlb::bcEq, diameter}, {1, 5, nvtlb::bcEq, step}, {1, 1, nvtlb::bcMoreOrEq, width}},
            {{2, 3, nvtlb::bcEq, diameter}, {2, 5, nvtlb::bcEq, step}, {2, 1, nvtlb::bcMoreOrEq, width}},
            {{4, 8, nvtlb::bcEq, diameter}, {4, 9, nvtlb::bcEq, step}},
            {{10, 8, nvtlb::bcEq, diameter}, {10, 9, nvtlb::bcEq, step}},
            {{12, 8, nvtlb::bcEq, diameter}, {12, 9, nvtlb::bcEq, step}},
            {{5, 8, nvtlb::bcEq, diameter}},
            {{6, 8, nvtlb::bcEq, diameter}},
            {{21, 8, nvtlb::bcEq, diameter}},
            {{9, 8, nvtlb::bcEq, diameter}},
            {{11, 8, nvtlb::bcEq, diameter}},
        };
        // Raised before the first scan, because the scan pumps events: a second click or a double
        // click arriving meanwhile has to find it set.
        FFiltering = true;
        FStopFilter = false;
        setEnabledWhileFiltering(false);
        pbFilteringProgress->setVisible(true);
        try {
            for (const QList<Cond>& scan : scans) {
                if (FStopFilter)
                    break;
                // The finder receives bare pointers to the conditions. The vector is declared
                // first so that it is destroyed after the finder.
                std::vector<std::unique_ptr<TFindCondition>> conds;
                TFinder finder(*fVXSystemState);
                for (const Cond& c : scan) {
                    conds.push_back(std::make_unique<TFindCondition>(
                        std::make_unique<TSearchAttribute>(c.partType, satIndexAttr, c.code), c.bc, c.arg));
                    finder.AddCondition(conds.back().get());
                }
                finder.SetSCallBack(
                    [this](int maxClasses, int scanned, bool& stop) {
                        // processEvents keeps the progress bar moving and lets the page be hidden
                        // during the scan. Hiding sets FStopFilter, which is passed on here to end
                        // the scan, and the outer loop then starts no further one.
                        pbFilteringProgress->setMaximum(maxClasses);
                        pbFilteringProgress->setValue(scanned);
                        QApplication::processEvents();
                        stop = FStopFilter;
                    },
                    [&](const QString&, const QString&, TAbstractPartNode* found) {
                        // The finder reports nodes, so the matching row is found by comparing
                        // pointers. One hit is enough to bring a class back.
                        for (QTreeWidgetItem* leaf : leaves)
                            if (TDMnvTrees::NodeOf(leaf) == found)
                                setMatching(leaf, true);
                        tlFXCElements->viewport()->update();
                    });
                finder.StartScan(folderNode->OID(), false, false);
            }
        } catch (const std::exception& e) {
            LogWarningTo(QStringLiteral("Error in FXC filter: ") + QString::fromUtf8(e.what()));
        }
        pbFilteringProgress->setVisible(false);
        // Sets each column filter of the classes' tables back to "*" and rebuilds the tables, so
        // that no narrowed list of sizes is left when one of the classes is added. Being after the
        // try block, it also runs when a scan failed.
        for (QTreeWidgetItem* leaf : leaves)
            if (auto* n = partNodeOf(leaf); n && n->InstanceHolder())
                for (int t = 0; t < n->InstanceHolder()->PTCount(); ++t) {
                    TParamTable* table = n->InstanceHolder()->GetPTI(t);
                    for (int c = 0; c < table->ColCount(); ++c)
                        table->SetFilter(c, QStringLiteral("*"));
                    table->GenerateTable();
                }
        // Lowered before the selection handler runs, which would otherwise keep the add and filter
        // buttons off.
        FFiltering = false;
        setEnabledWhileFiltering(true);
        tlFXCElementsSelectionChanged();
    }
    // The mark is also set on the folder that is exempt from scanning, so its parts bring up the
    // advice too.
    folder->setText(1, FilteredMark);
}

// Undoes the filter over the whole tree and not just one folder: marks, colours and node states.
// The manager calls it when a parameter changes, because the marks then no longer fit the
// connection.
void TfrFXCConfig::DischargeFilter() {
    for (QTreeWidgetItemIterator it(tlFXCElements); *it; ++it) {
        (*it)->setText(1, QString());
        (*it)->setForeground(0, QBrush(Qt::black));
        if (TAbstractNode* n = TDMnvTrees::NodeOf(*it))
            n->SetEnabled(true);
    }
    tlFXCElements->viewport()->update();
}

// Shown before a part from a marked folder is added, unless the user has switched it off:
// "ShowingAdvice" counts as 1 when it is missing, and 0 suppresses the dialog. Errors are logged
// and go no further, so a problem with the registry does not keep the part from being added.
void TfrFXCConfig::ShowAdvice() {
    try {
        platform::RegistryKey reg(platform::Registry::root(platform::RegistryRoot::CurrentUser),
                                  FXCRecentItemsKey);
        if (reg.readInteger(QStringLiteral("ShowingAdvice"), 1) == 0)
            return;
        TGUIForms* forms = fVXSystemState ? TGUIForms::Of(*fVXSystemState) : nullptr;
        if (!forms)
            return;
        forms->CreateAdviceForm();
        const QString text =
            tr_("У выбранного изделия могут отсутствовать типоразмеры, соответствующие текущим параметрам "
                "соединения.") +
            QStringLiteral("\r\n\r\n") +
            tr_("Чтобы осуществлять выбор только среди тех изделий, которые удовлетворяют параметрам "
                "соединения, укажите папку и нажмите кнопку ") +
            '"' + tr_("Фильтр по параметрам соединения") + QStringLiteral("\".");
        forms->AdviceForm->InitOK(text);
        // The answer is read while the form still exists; it is freed a few lines below.
        const bool next = forms->AdviceForm->ShowNextTime();
        reg.create();
        reg.writeInteger(QStringLiteral("ShowingAdvice"), next ? 1 : 0);
        forms->FreeAdviceForm();
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Error in ShowFXCAdvice: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------------
// Connection parameters

void TfrFXCConfig::applyInputs() {
    // Hands all inputs to the manager at once. The second step is passed as 0 when its panel is
    // hidden. isVisibleTo(this) looks at hiding inside the frame, so the answer is right even
    // while the frame itself is not on screen.
    fFXCManager->SetParametrs(
        cbFXCView2D->currentData().toString(), TextToFloat(beFXCPackLength->text().trimmed()),
        TextToFloat(cbFXCThreadDiameter->currentText()), TextToFloat(cbFXCThreadStep->currentText()),
        pnSecondThreadStep->isVisibleTo(this) ? TextToFloat(cbFXCSecondThreadStep->currentText()) : 0, true);
}

// Buttons and warnings are settled first, then the rows of the size tables the manager has put on
// its change list are refreshed.
void TfrFXCConfig::afterParameterChange() {
    tlFXCContentSelectionChanged();
    FillFXCtlParamsFromPT();
}

// Applies the typed pack width. An empty field gets the current value back and changes nothing.
// When reference objects were chosen, the user is asked first; a yes lowers FWasPositioning, so
// the question is not repeated and UpdateWarnings asks for the objects again where they are
// needed.
void TfrFXCConfig::PackLengthButtonClick() {
    const QString restore = FloatToText('.', fFXCManager->FXCPackWidth());
    if (beFXCPackLength->text().trimmed().isEmpty()) {
        beFXCPackLength->setText(restore);
        return;
    }
    if (FWasPositioning) {
        if (ShowMessageDialog(
                NuvrelCaption(),
                tr_("Изменение этого параметра приведет к потере опорных объектов. Продолжить?"),
                TMsgDlgType::mtWarning, mb::Yes | mb::No, 0) != mrYes) {
            beFXCPackLength->setText(restore);
            return;
        }
        FWasPositioning = false;
    }
    applyInputs();
    afterParameterChange();
}

void TfrFXCConfig::ThreadDiameterChange() {
    const QString diameter = cbFXCThreadDiameter->currentText();
    // Choosing the current diameter again must not refill the steps or bring up the question about
    // the reference objects.
    if (TextToFloat(diameter) == fFXCManager->FXCThreadDiameter())
        return;
    if (FWasPositioning && (FJoiningType == jtScrew || FJoiningType == jtStud || FJoiningType == jtEyeBolt)) {
        if (ShowMessageDialog(
                NuvrelCaption(),
                tr_("Изменение этого параметра приведет к потере опорных объектов. Продолжить?"),
                TMsgDlgType::mtWarning, mb::Yes | mb::No, 0) != mrYes) {
            // Puts the list back to the manager's diameter. FFilling keeps this from being taken
            // for a new choice by the user.
            FFilling = true;
            cbFXCThreadDiameter->setCurrentIndex(
                cbFXCThreadDiameter->findText(FloatToText('.', fFXCManager->FXCThreadDiameter())));
            FFilling = false;
            return;
        }
        FWasPositioning = false;
    }
    refillSteps(diameter);
    FFilling = true;
    const int first = cbFXCThreadStep->findText(FloatToText('.', fFXCManager->FXCThreadStep()));
    // The current step is kept when the new diameter offers it, otherwise the last entry is taken.
    // With an empty list count() - 1 is -1, which selects nothing.
    cbFXCThreadStep->setCurrentIndex(first >= 0 ? first : cbFXCThreadStep->count() - 1);
    const int second = cbFXCSecondThreadStep->findText(FloatToText('.', fFXCManager->FXCThreadStep()));
    cbFXCSecondThreadStep->setCurrentIndex(second >= 0 ? second : cbFXCSecondThreadStep->count() - 1);
    FFilling = false;
    applyInputs();
    afterParameterChange();
}

void TfrFXCConfig::ThreadStepChange() {
    fFXCManager->SetFXCThreadStep(TextToFloat(cbFXCThreadStep->currentText()));
    afterParameterChange();
}

void TfrFXCConfig::SecondThreadStepChange() {
    fFXCManager->SetFXCSecondThreadStep(TextToFloat(cbFXCSecondThreadStep->currentText()));
    afterParameterChange();
}

void TfrFXCConfig::View2DChange() {
    const QString view = cbFXCView2D->currentData().toString();
    fFXCManager->SetFXCView2D(view);
    // The two side views have no cut mask, so the box is disabled for them. The comparison uses
    // the untranslated names kept as item data.
    const bool side = view == QStringLiteral("Слева") || view == QStringLiteral("Справа");
    gb2dCutMask->setEnabled(!side);
    afterParameterChange();
}

void TfrFXCConfig::UpdateCutMask() {
    QCheckBox* boxes[3] = {cbDrawLeftSide, cbDrawMiddle, cbDrawRightSide};
    // A bit stands for a section that is not drawn: 1 above the joined parts, 2 inside them, 4
    // below. With only the first box ticked the mask is 2 + 4 = 6. A box is enabled while one of
    // the other two is ticked, so that last ticked box is locked and the drawing cannot be
    // emptied.
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setEnabled(boxes[(i + 1) % 3]->isChecked() || boxes[(i + 2) % 3]->isChecked());
        if (!boxes[i]->isChecked())
            mask |= 1 << i;
    }
    fCutFlags = mask;
    fFXCManager->SetCutMask(mask);
    btnRepaintPreview->setEnabled(true);
}

// Copies the manager's values into the inputs, the opposite direction of applyInputs. FFilling
// stays up meanwhile, so the list handlers do not write half the values back.
void TfrFXCConfig::FillParamsAccordingFXCMgr() {
    FFilling = true;
    beFXCPackLength->setText(FloatToText('.', fFXCManager->FXCPackWidth()));
    const QString diameter = FloatToText('.', fFXCManager->FXCThreadDiameter());
    // The step lists belong to a diameter and are refilled when it differs or when they are still
    // empty. The last entry stands in for a step the list does not contain.
    if (cbFXCThreadDiameter->currentText() != diameter || cbFXCThreadStep->count() == 0) {
        cbFXCThreadDiameter->setCurrentIndex(cbFXCThreadDiameter->findText(diameter));
        refillSteps(diameter);
    }
    const int first = cbFXCThreadStep->findText(FloatToText('.', fFXCManager->FXCThreadStep()));
    cbFXCThreadStep->setCurrentIndex(first >= 0 ? first : cbFXCThreadStep->count() - 1);
    const int second = cbFXCSecondThreadStep->findText(FloatToText('.', fFXCManager->FXCSecondThreadStep()));
    cbFXCSecondThreadStep->setCurrentIndex(second >= 0 ? second : cbFXCSecondThreadStep->count() - 1);
    if (pn2DViews->isVisibleTo(this)) {
        const int mask = fFXCManager->CutMask();
        // The reverse of UpdateCutMask: a mask of 6 ticks the first box and leaves the other two
        // empty.
        cbDrawLeftSide->setChecked(!(mask & 1));
        cbDrawMiddle->setChecked(!(mask & 2));
        cbDrawRightSide->setChecked(!(mask & 4));
        const int view = cbFXCView2D->findData(fFXCManager->FXCView2D());
        cbFXCView2D->setCurrentIndex(view >= 0 ? view : 0);
    }
    FFilling = false;
    // View2DChange was silenced above, so the state of the cut mask box has to be set here.
    if (pn2DViews->isVisibleTo(this)) {
        const QString view = cbFXCView2D->currentData().toString();
        gb2dCutMask->setEnabled(view != QStringLiteral("Слева") && view != QStringLiteral("Справа"));
    }
    afterParameterChange();
    UpdateCutMask();
}

// Rebuilds the list from the views the manager offers for the current content, keeping the
// selected one if it is still there and taking the first otherwise. FFilling silences the list
// meanwhile, so View2DChange is called by hand to bring the manager in line. Nothing is done
// outside 2D.
void TfrFXCConfig::FillViews() {
    if (FDocType != QLatin1String("2D"))
        return;
    const QString selected = cbFXCView2D->currentData().toString();
    const TViewArray views = fFXCManager->AvailableViews();
    FFilling = true;
    cbFXCView2D->clear();
    for (int v = 0; v < StViewCount; ++v)
        if (views[v])
            cbFXCView2D->addItem(TranslateInterfaceText(QString::fromUtf8(StViewNames[v])),
                                 QString::fromUtf8(StViewNames[v]));
    const int keep = cbFXCView2D->findData(selected);
    cbFXCView2D->setCurrentIndex(keep >= 0 ? keep : 0);
    FFilling = false;
    View2DChange();
}

// ---------------------------------------------------------------------------------------------------
// Content tree commands

void TfrFXCConfig::tlFXCContentSelectionChanged() {
    // All four start disabled, so each early return below leaves them off. They are enabled for an
    // element row alone, and not during a scan.
    for (QToolButton* b : {tbMoveFXCElementUp, tbMoveFXCElementDown, tbRotateFXCElement, tbDeleteFXCElement})
        b->setEnabled(false);
    // Comes before the early return, since the warning text depends on whether an element is
    // selected and must change when it is not.
    UpdateWarnings();
    QTreeWidgetItem* item = tlFXCContent->currentItem();
    if (!isElementNode(item) || FFiltering)
        return;
    TInstanceHolder* IH = instanceOf(item);
    TElement* e = fFXCManager->GetElementByIH(IH);
    if (!IH)
        return;
    tbMoveFXCElementUp->setEnabled(fFXCManager->CanMoveUp(IH));
    tbMoveFXCElementDown->setEnabled(fFXCManager->CanMoveDown(IH));
    tbRotateFXCElement->setEnabled(e && e->Rotateble());
    tbDeleteFXCElement->setEnabled(true);
}

// Opens the size table for a row without children. The row is not used after ShowPT, which may
// rebuild the rows of that table.
void TfrFXCConfig::tlFXCContentDblClick() {
    QTreeWidgetItem* item = tlFXCContent->currentItem();
    if (!item || !item->parent() || item->childCount() > 0)
        return;
    if (auto* table = static_cast<TParamTable*>(item->data(0, fxcrole::Table).value<void*>())) {
        ShowPT(table, false);
        tlFXCContentSelectionChanged();
    }
}

void TfrFXCConfig::tbMoveUpClick() {
    moveElement(true);
}

void TfrFXCConfig::tbMoveDownClick() {
    moveElement(false);
}

// Within its group the row changes places with its neighbour; past the group's edge it goes to the end
// of the top group (up) or the front of the bottom group (down), as the element crosses the packet.
void TfrFXCConfig::moveElement(bool up) {
    QTreeWidgetItem* item = tlFXCContent->currentItem();
    TInstanceHolder* IH = instanceOf(item);
    // The manager moves the element first, and the row follows when it reports a position of 0 or
    // more. Tree and manager thus stay in the same order when a move is refused.
    if (!isElementNode(item) || !(up ? fFXCManager->CanMoveUp(IH) : fFXCManager->CanMoveDown(IH)) ||
        (up ? fFXCManager->MoveUp(IH) : fFXCManager->MoveDown(IH)) < 0)
        return;
    QTreeWidgetItem* group = item->parent();
    const int at = group->indexOfChild(item);
    // Worked out before the row is taken from its group, while position and count still belong
    // together. Moving row 1 of 3 down: 1 < 2, so it stays inside; after the removal 2 rows are
    // left and inserting at 2 makes it the last.
    const bool inside = up ? at > 0 : at < group->childCount() - 1;
    group->takeChild(at);
    if (inside) {
        group->insertChild(up ? at - 1 : at + 1, item);
    } else if (QTreeWidgetItem* other = up ? fFXCManager->TopElementsNode : fFXCManager->BottomElementsNode) {
        other->insertChild(up ? other->childCount() : 0, item);
        other->setExpanded(true);
    }
    // Taking the row out of the tree lost its selection. It is selected again so that the user can
    // press the same button repeatedly, and the buttons are then settled for the new place.
    tlFXCContent->setCurrentItem(item);
    tlFXCContentSelectionChanged();
}

void TfrFXCConfig::tbRotateClick() {
    if (TElement* e = fFXCManager->GetElementByIH(instanceOf(tlFXCContent->currentItem())))
        e->Rotate();
    btnRepaintPreview->setEnabled(true);
}

void TfrFXCConfig::tbDeleteClick() {
    QTreeWidgetItem* item = tlFXCContent->currentItem();
    if (!isElementNode(item))
        return;
    TInstanceHolder* IH = instanceOf(item);
    // Blanked before the manager drops the element: a compatibility message during the removal
    // runs UpdateWarnings, which reads the holder from each element row and would otherwise find
    // one that is going away.
    item->setData(0, fxcrole::Instance, QVariant());
    // Has to be found out while the row still hangs in its group, as holes and other elements are
    // removed by different calls.
    const bool hole = item->parent() == fFXCManager->FirstHoleElementsNode ||
                      item->parent() == fFXCManager->SecondHoleElementsNode;
    if (hole)
        fFXCManager->RemoveAperture(IH);
    else
        fFXCManager->RemoveElement(IH);
    delete item;
    FillViews();
    tlFXCContentSelectionChanged();
}

// ---------------------------------------------------------------------------------------------------
// Size tables

void TfrFXCConfig::ShowPT(TParamTable* APT, bool AfterMeasure) {
    TGUIForms* forms = fVXSystemState ? TGUIForms::Of(*fVXSystemState) : nullptr;
    if (!APT || !forms)
        return;
    // The first call builds the form. After a measurement the same form is still there and is
    // simply run again, so the user's state in it is kept.
    if (!AfterMeasure) {
        APT->GenerateTable();
        forms->CreatePTForm(*fVXSystemState);
        forms->PTForm->AssignPT(APT, fVXSystemState, {});
        // Raised before the table is filled, because FillFiltersAccordingFXCConfig runs from that
        // filling and does nothing while the flag is down.
        FFXCContentDblClicked = true;
        forms->PTForm->OnFillTableFromPT = [this] { FillFiltersAccordingFXCConfig(); };
        forms->PTForm->FillTableFromPT();
    }
    TfrmParamTable* form = forms->PTForm;
    if (!form)
        return;
    if (AfterMeasure) {
        const QString parameter = mainForm() ? mainForm()->Parametr() : QString();
        // The measured value comes back in the main form's parameter, and the input for it is
        // shown only when the tag pair is there. The 9 added below is the length of "<MEASURE>".
        const qsizetype a = parameter.indexOf(QLatin1String("<MEASURE>"));
        const qsizetype b = a < 0 ? -1 : parameter.indexOf(QLatin1String("</MEASURE>"), a);
        form->edMeasureValueAction->setVisible(b >= 0);
        if (b >= 0)
            form->edMeasureValue->setText(parameter.mid(a + 9, b - a - 9));
    }
    // On result 17 the form is neither freed nor the flag lowered, so that ShowPT with
    // AfterMeasure can continue with it. If another set is started instead, CreateFXCConfig frees
    // it.
    const int result = form->exec();
    if (result == 17)
        return; // the selection window closes for the measurement
    // For these results the chosen size is taken over: the holder gets the values from the table
    // before the manager is told of the new selection. Other results leave both as they are.
    if (result == 42 || result == 43 || result == 44) {
        if (TInstanceHolder* IH = APT->NodeData() ? APT->NodeData()->InstanceHolder() : nullptr)
            IH->SetAttrValuesFromPT();
        fFXCManager->ChangeSelection();
        form->OnFillTableFromPT = nullptr;
        FFXCContentDblClicked = false;
    }
    forms->FreePTForm();
    FFXCContentDblClicked = false;
    // The table is listed for the other results too, so its row is refreshed after each way of
    // closing except the one for the measurement. The test keeps it from being listed twice.
    if (TFXCChangeList* list = fFXCManager->ChangeList())
        if (!list->contains(APT))
            list->append(APT);
    FillFXCtlParamsFromPT();
}

// Runs each time the size form fills its table, and disables the columns whose values the page's
// own inputs determine. A size that contradicts the connection parameters can then not be picked
// through them.
void TfrFXCConfig::FillFiltersAccordingFXCConfig() {
    if (!FFXCContentDblClicked || !fVXSystemState)
        return;
    TGUIForms* forms = TGUIForms::Of(*fVXSystemState);
    TfrmParamTable* form = forms ? forms->PTForm : nullptr;
    TParamTable* table = form ? form->GetPT() : nullptr;
    if (!table)
        return;
    const int partType = table->NodeData() ? table->NodeData()->PartType() : 0;
    for (int c = 0; c < table->ColCount(); ++c) {
        const TAttribute* attr = nullptr;
        int code = 0;
        if (TInstanceHolder* IH = table->NodeData() ? table->NodeData()->InstanceHolder() : nullptr) {
            attr = IH->GetAttrByCode(table->GetColCode(c));
            code = attr ? attr->AttrType() : 0;
        }
        // 3, 5, 7, 8 and 9 are also the numbers the filter compares with diameter, step and second
        // step. 12 and 13 are locked as well, except for part type 12. Number 1, which the filter
        // compares with the pack width, is not locked, so the length can be chosen here.
        const bool connection = code == 3 || code == 5 || code == 7 || code == 8 || code == 9 ||
                                ((code == 12 || code == 13) && partType != 12);
        // The view column is locked too, because the view is chosen in the page's own list.
        const bool view = table->OrtName() == QStringLiteral("Отображение") &&
                          table->GetColName(c) == QStringLiteral("Вид");
        if (connection || view)
            form->DisableCol(c);
    }
}

// ---------------------------------------------------------------------------------------------------
// Warnings

void TfrFXCConfig::RiseFXCWarning(TInstanceHolder*, int) {
    // The instance and the flags are not needed: the warnings are worked out anew for the whole
    // set. The preview may be outdated as well, so its button is enabled.
    UpdateWarnings();
    btnRepaintPreview->setEnabled(true);
}

// Works out from the manager whether the set is complete, and from that the message, the icons on
// the rows and the state of the main form's pick button. It keeps no state of its own, so it can
// be called after each change and in any order with the other refreshes.
void TfrFXCConfig::UpdateWarnings() {
    mmWarnings->clear();
    const bool compatible = fFXCManager->Compatible();
    const bool pivot = fFXCManager->Pivot() && fFXCManager->Pivot()->InstanceHolder();
    IMainForm* main = mainForm();
    const bool pickVisible = main && main->btnPick() && !main->btnPick()->isHidden();
    // Asked for only where btnPositioning is offered, and until reference objects have been
    // chosen.
    const bool needReferences =
        FDocType == QLatin1String("3DSolid") && !FInSlaveSpcMode && !FWasPositioning && pickVisible;
    const bool holeType = FJoiningType == jtBoltAperture || FJoiningType == jtScrewAperture ||
                          FJoiningType == jtStudAperture || FJoiningType == jtEyeBoltAperture;
    // A bolt set with holes asks for the first hole, screw and stud sets with holes for both.
    const bool needFirstHole = holeType && FJoiningType != jtEyeBoltAperture && !fFXCManager->FirstAperture();
    const bool needSecondHole =
        (FJoiningType == jtScrewAperture || FJoiningType == jtStudAperture) && !fFXCManager->SecondAperture();
    // The sign means a conflict between parts. While the pivot is missing the set is merely
    // unfinished, and the text alone says so.
    ImageWarning->setVisible(pivot && !compatible);
    const bool notReady = !compatible || !pivot || needReferences || needFirstHole || needSecondHole;
    if (notReady) {
        QStringList lines;
        QTreeWidgetItem* selected = tlFXCContent->currentItem();
        const QString warning = isElementNode(selected) && pivot
                                    ? fFXCManager->GetElementWarningString(instanceOf(selected))
                                    : QString();
        // The manager joins messages with "|", and a lone "|" means there are none. "A|B" gives
        // two lines, and empty pieces are skipped. The faults of the selected element take the
        // place of the list of steps still to do.
        if (!warning.isEmpty() && warning != QLatin1String("|")) {
            lines << tr_("Ошибки в выбранном изделии:");
            for (const QString& w : warning.split('|', Qt::SkipEmptyParts))
                lines << TranslateInterfaceText(w);
        } else {
            lines << tr_("Необходимые действия:");
            if (needReferences)
                lines << tr_("- укажите опорные объекты;");
            if (!pivot) {
                const char* what = isStudSet() ? "шпильку"
                                   : FJoiningType == jtEyeBolt || FJoiningType == jtEyeBoltAperture
                                       ? "рым-болт"
                                       : "болт или винт";
                // The sentence and the part's name are translated separately and then put
                // together.
                lines << tr_("- добавьте %s;").replace(QLatin1String("%s"), tr_(what));
            }
            if (needFirstHole)
                lines << tr_("- добавьте отверстие упорного конца;");
            if (needSecondHole)
                lines << tr_("- добавьте отверстие ввинчиваемого конца;");
            if (pivot && !compatible)
                lines << tr_("- устраните ошибки в изделиях;") + QStringLiteral("\r\n") +
                             tr_("Выделите изделие для более подробного описания проблемы.");
        }
        mmWarnings->setText(lines.join(QStringLiteral("\r\n")));
    }
    // Each element row gets its icon whatever row is selected. An empty icon is set as well, so
    // that a sign disappears once the fault is gone.
    for (QTreeWidgetItem* group : {fFXCManager->TopElementsNode, fFXCManager->BottomElementsNode,
                                   fFXCManager->FirstHoleElementsNode, fFXCManager->SecondHoleElementsNode})
        for (int i = 0; group && i < group->childCount(); ++i) {
            const QString w = fFXCManager->GetElementWarningString(instanceOf(group->child(i)));
            group->child(i)->setIcon(2, !w.isEmpty() && w != QLatin1String("|")
                                            ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                            : QIcon());
        }
    // The set can be picked only when nothing in the checks above is left open.
    if (main && main->btnPick())
        main->btnPick()->setEnabled(!notReady);
}

// ---------------------------------------------------------------------------------------------------
// Leaving the page

void TfrFXCConfig::tbBackClick() {
    DoneViewer();
    setVisible(false);
    IMainForm* main = mainForm();
    if (!main)
        return;
    // Hiding a visible page raises the event that leads to OnFrameHide, so a changed set is stored
    // as the default before the main form switches its tree.
    if (main->FXCConfigPage())
        main->FXCConfigPage()->setVisible(false);
    main->tcCurrentTreeChange();
    if (FInEditMode || FWasPositioning)
        main->FilterFXCConfigTree();
}

void TfrFXCConfig::writeDefault(const QString& location) {
    // The same choice of key as in CreateFXCConfig. The text is written as it was given, without
    // cutting the seventh field as SaveFXCConfig does.
    const QString key = sessionDocType() == QLatin1String("3DSolid") ? FXCDefaults3DKey : FXCDefaults2DKey;
    platform::RegistryKey reg(platform::Registry::root(platform::RegistryRoot::CurrentUser), key);
    reg.create();
    reg.writeString(DefaultsValueName(fFXCManager->FXCOID()), location);
}

// Stores a changed set as the user's default in the registry; the server is not written here, as
// that takes one of the save buttons. It then hands the pane's width to the main form, the
// counterpart of the resize in CreateFXCConfig.
void TfrFXCConfig::OnFrameHide() {
    if (FJoiningType != jtUnknown && fFXCManager->ConfigIsChanged())
        SaveFXCConfig(DefaultsValueName(fFXCManager->FXCOID()), stSaveToReg, QString());
    IMainForm* main = mainForm();
    if (!main)
        return;
    main->SetTreePanelWidth(pnFXCElements->width());
    main->SetControlsVisibility();
}

bool TfrFXCConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWatchedPage && event->type() == QEvent::Hide) {
        // A scan in progress notices this at its next progress call and ends.
        FStopFilter = true;
        // The window going away for the CAD system to point the reference objects keeps the page as it is
        // for the way back; the page itself being hidden always leaves it.
        if (!FPositioningClose || fWatchedPage->isHidden())
            OnFrameHide();
    } else if (watched == pbPreview) {
        // Returning true keeps the widget's own painting from following. The mouse events below
        // are passed on after previewMouse has seen them.
        if (event->type() == QEvent::Paint) {
            QPainter painter(pbPreview);
            paintPreview(painter);
            return true;
        }
        previewMouse(event);
    } else if (watched == pnPreviewImage && event->type() == QEvent::Resize && fViewer) {
        fViewer->Resize(pnPreviewImage->width(), pnPreviewImage->height());
    }
    return QWidget::eventFilter(watched, event);
}

// When the window closes for pointing at the reference objects, the frame is left as it is for the
// way back. The flags are lowered in either case, so the exception holds for one closing only.
void TfrFXCConfig::MainFormClosed() {
    if (!FPositioningClose && !FDontCloseConfig) {
        setVisible(false);
        if (IMainForm* main = mainForm(); main && main->btnPick())
            main->btnPick()->setEnabled(false);
    }
    FInEditMode = FPositioningClose = FDontCloseConfig = false;
}

void TfrFXCConfig::btnPositioningClick() {
    IMainForm* main = mainForm();
    if (!main)
        return;
    // Command and location are handed over before the window closes. FPositioningClose must be
    // raised by then too, because the closing raises the Hide event in which eventFilter tests it.
    main->SetCommand(fFXCManager->FXCCommand());
    main->SetLocation(fFXCManager->GetFXCLocation(false, fFXCManager->FirstAperture() == nullptr));
    FPositioningClose = true;
    // done() ends a modal dialog and gives its caller the accepted result, which close() would
    // not. A main form that is no dialog is just closed.
    if (auto* dialog = qobject_cast<QDialog*>(main->Widget()))
        dialog->done(QDialog::Accepted);
    else if (main->Widget())
        main->Widget()->close();
}

// ---------------------------------------------------------------------------------------------------
// Saved sets

namespace {

const QString FXCPackage = QStringLiteral("Base_FXC");
const QString FXCMethodsPackID = QStringLiteral("FXCMethodsPackOID");
const QString FXCMethodsPackName = QStringLiteral("FXCMethodsPack");
const QString FXCParentClass = QStringLiteral("SYS_SUPERPART");

// Throws instead of returning null, so callers can use the connection directly and the failure
// ends in the log of their catch block.
TServerConnect& serverOf(TVXSystemState* state) {
    if (!state || !state->ServerConnect || !state->ServerConnect->ServerIsAssigned())
        throw std::runtime_error("no server connection");
    return *state->ServerConnect;
}

// The method, made when missing, linked to the class.
void ensureMethod(TServerConnect& server, const QString& id, const QString& base, const QString& path,
                  const automation::Dispatch& cls, const automation::Dispatch& pack) {
    // Looked up before ForceMethod, since afterwards the method exists in both cases. One that was
    // there already gets the link to the class by a separate call; a new one receives the class
    // when it is made.
    const automation::Dispatch existing = server.MethodByID(id);
    const automation::Dispatch method = server.ForceMethod(id, id, path, cls, base, true, pack);
    if (!existing.isNull())
        method.call(ent::LinkMethodClass, {cls.get(ent::Handle)});
}

} // namespace

void TfrFXCConfig::SaveFXCConfig(const QString& nCode, TFXCSavingType SavingType, const QString& ClassName) {
    // The meaning of nCode depends on the kind of saving: the registry value name for stSaveToReg,
    // the class id for stSaveExisting, and for stSaveAsNew it is merely logged, as a new id is
    // made. Failures are thrown inside and logged at the end, without telling the caller.
    LogEventTo(QStringLiteral("Saving FXC configuration with code: '") + nCode + QStringLiteral("'..."));
    TWaitCursor wait;
    try {
        switch (SavingType) {
        case stSaveToReg: {
            // The default is stored without the text of the seventh field. The separators stay, so
            // the fields behind it keep their numbers.
            QString location = fFXCManager->GetFXCLocation(false, false);
            const QString code = location.section(';', 6, 6);
            // An empty pattern would be inserted between every character.
            if (!code.isEmpty())
                location.remove(code);
            const QString key =
                sessionDocType() == QLatin1String("3DSolid") ? FXCDefaults3DKey : FXCDefaults2DKey;
            platform::RegistryKey reg(platform::Registry::root(platform::RegistryRoot::CurrentUser), key);
            if (!reg.create() || !reg.writeString(nCode, location))
                throw std::runtime_error("the registry cannot be written");
            break;
        }
        case stSaveExisting: {
            TServerConnect& server = serverOf(fVXSystemState);
            server.PackageByID(FXCPackage);
            server.ClassificationNodeByID(fFXCManager->FXCOID());
            const automation::Dispatch entity = server.GMClassByID(nCode);
            if (entity.isNull())
                throw std::runtime_error("no saved set " + nCode.toStdString());
            // An empty ClassName leaves the name on the server as it is.
            if (!ClassName.isEmpty())
                entity.put(ent::Name, TFXCInstances::GenerateFXCName(ClassName));
            const QString description = fFXCManager->FXCDescription();
            entity.put(ent::FXCLocationText, fFXCManager->GetFXCLocation(false, false));
            entity.put(ent::Description, description);
            server.SaveModelChanges();
            // The local node follows after the server has been asked to save, and its name is read
            // back from the server's object, not taken from the argument.
            if (TAbstractNode* node = TContent::GetNodeByOID(nCode)) {
                node->SetDescription(description);
                TContent::SetClassName(node, TServerDispAdapter::VarText(entity.get(ent::Name)),
                                       *fVXSystemState);
            }
            break;
        }
        case stSaveAsNew: {
            TServerConnect& server = serverOf(fVXSystemState);
            QString name = fFXCManager->FXCDesignation();
            // Cancelling leaves the method at once and skips SetSavedLocation at the end, so the
            // set does not count as saved.
            if (!InputText(tr_("Введите имя нового набора"), *fVXSystemState, name, tr_("Сохранение набора")))
                return;
            // Longer names are cut to 255 characters.
            if (name.size() >= 256)
                name.truncate(255);
            const QString code = NewGUIDName();
            if (code.isEmpty())
                throw std::runtime_error("no class code");
            // With the code in the manager, the next press of the save button finds this set's
            // node and overwrites it instead of asking for a name again.
            fFXCManager->SetFXCCode(code);
            const QString typeOID = fFXCManager->FXCOID();
            const automation::Dispatch parent = server.GMClassByID(FXCParentClass);
            const automation::Dispatch pack = server.PackageByID(FXCPackage);
            const automation::Dispatch classif = server.ClassificationNodeByID(typeOID);
            // Checked before the class is created, so a server that lacks one of the three is left
            // without a half-made set.
            if (parent.isNull() || pack.isNull() || classif.isNull())
                throw std::runtime_error("the server has no place for saved sets");
            const QString picture = fFXCManager->ConfigPicture();
            const QString className = TFXCInstances::GenerateFXCName(name);
            const automation::Dispatch cls =
                server.CreateGMClass(code, className, picture, classif, pack, parent);
            if (fRootFXCContent)
                fRootFXCContent->setText(0, FCurrJTName + QStringLiteral(": ") + name);
            const QString description = fFXCManager->FXCDescription();
            cls.put(ent::FXCLocationText, fFXCManager->GetFXCLocation(false, false));
            cls.put(ent::Description, description);
            const automation::Dispatch methods =
                server.ForcePackage(FXCMethodsPackID, FXCMethodsPackName, pack);
            ensureMethod(server, QStringLiteral("FXC_AbstractMethod_3D"),
                         QStringLiteral("BASE_AFB2BAC5DFC04ACB"),
                         QStringLiteral("\"userdata/methods/teskar/3D/\""), cls, methods);
            ensureMethod(server, QStringLiteral("FXC_AbstractMethod_2D_lfr"),
                         QStringLiteral("BASE_BA4CFE41109C4F83"),
                         QStringLiteral("\"userdata/methods/teskar/2D/\""), cls, methods);
            // The order matters: the model is saved first, then the index entry is made, whose id
            // the local node needs. The node comes last, and with it the set appears in the
            // content.
            server.SaveModelChanges();
            const int indexID = server.AddIndexClass(code, className, description, typeOID, picture);
            if (TAbstractNode* node =
                    TContent::AddNode(code, className, indexID, nodetype::FXCSet, typeOID)) {
                node->SetImageFile(fFXCManager->GetConfigImagePath());
                node->SetHasLoadedImage(false);
                node->SetDescription(description);
            }
            break;
        }
        default:
            LogFatalTo(QStringLiteral("Unknown FXC Saving Type: ") + QString::number(int(SavingType)));
            return;
        }
        // Reached when saving went through; an exception, a cancelled name and an unknown kind all
        // pass it by. The location is taken again here because stSaveAsNew has changed the code.
        fFXCManager->SetSavedLocation(fFXCManager->GetFXCLocation(false, false));
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Can't save FXC configuration: ") + ExceptionMessage(e));
    }
}

bool TfrFXCConfig::LoadFXCConfig(const QString& nCode) {
    TWaitCursor wait;
    LogEventTo(QStringLiteral("Loading FXC configuration with code: '") + nCode + QStringLiteral("'..."));
    try {
        TServerConnect& server = serverOf(fVXSystemState);
        const automation::Dispatch entity = server.GMClassByID(nCode);
        if (entity.isNull())
            return false;
        // Caption and saved location are set after this call, because the CreateFXCConfig inside
        // it resets both.
        GoToFXCLocation(TServerDispAdapter::VarText(entity.get(ent::FXCLocationText)), sessionDocType());
        if (fRootFXCContent)
            fRootFXCContent->setText(0, FCurrJTName + QStringLiteral(": ") +
                                            TServerDispAdapter::VarText(entity.get(ent::Name)));
        fFXCManager->SetSavedLocation(fFXCManager->GetFXCLocation(false, false));
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Can't load FXC configuration.") + ExceptionMessage(e));
    }
    return false;
}

void TfrFXCConfig::DeleteFXCConfig() {
    TWaitCursor wait;
    try {
        if (!fVXSystemState || !fVXSystemState->ServerConnect ||
            !fVXSystemState->ServerConnect->ServerIsAssigned())
            return;
        IMainForm* main = mainForm();
        QTreeView* tree = main ? main->Tree() : nullptr;
        const QModelIndex current = tree ? tree->currentIndex().siblingAtColumn(0) : QModelIndex();
        auto* node = static_cast<TAbstractNode*>(current.data(treerole::Node).value<void*>());
        if (!node)
            return;
        // The question names the row as the tree shows it, and nothing has been changed up to this
        // point.
        if (ShowMessageDialog(NuvrelCaption(),
                              tr_("Удалить набор") + ' ' + current.data(Qt::DisplayRole).toString() + '?',
                              TMsgDlgType::mtConfirmation, mb::Yes | mb::No, 0) != mrYes)
            return;
        TServerConnect& server = serverOf(fVXSystemState);
        // The server goes first. If it keeps the class, the exception skips the rest, and the
        // local content, the index and the row stay in place.
        if (!server.DeleteFXCGMClass(node->OID()))
            throw std::runtime_error("the server kept the class");
        // Read before DelNode, after which the node is not touched again.
        const int indexID = node->IndexID();
        TContent::DelNode(node, *fVXSystemState);
        LogEventTo(QStringLiteral("Deleting FXC configuration. Class was deleted from base"));
        server.DelIndexClass(indexID);
        LogEventTo(QStringLiteral("Deleting FXC configuration. Class was deleted from Indexbase"));
        tree->model()->removeRow(current.row(), current.parent());
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Can't to delete FXC configuration. Message: ") + ExceptionMessage(e));
    }
}

// Overwrites the saved set when the set has a code and its node is still there and not marked as
// deleted. Otherwise the set is stored as a new one, which asks for a name.
void TfrFXCConfig::tbSaveClick() {
    const QString code = fFXCManager->FXCCode();
    const TAbstractNode* node = code.isEmpty() ? nullptr : TContent::GetNodeByOID(code);
    if (node && !node->Deleted())
        SaveFXCConfig(code, stSaveExisting, QString());
    else
        SaveFXCConfig(code, stSaveAsNew, QString());
    FXCConfigShow();
}

void TfrFXCConfig::tbSaveAsClick() {
    SaveFXCConfig(fFXCManager->FXCCode(), stSaveAsNew, QString());
    FXCConfigShow();
}

// ---------------------------------------------------------------------------------------------------
// Method response and preview

namespace {

// The first object of that class among the response's objects.
automation::Ptr<trelmo::IBOObject> GetObjectByClassID(const automation::Ptr<trelmo::IBOResponse>& response,
                                                      const QString& classID) {
    // A missing object and an error both give a null pointer; the error is also logged.
    try {
        if (!response)
            throw std::runtime_error("Response is nil");
        if (classID.isEmpty())
            throw std::runtime_error("Empty class ID");
        for (int i = 0; i < response->count(); ++i)
            if (const automation::Ptr<trelmo::IBOObject> o = response->object(i); o->classId() == classID)
                return o;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Error in TfrFXCConfig.GetObjectByClassID with message: \"") +
                   QString::fromUtf8(e.what()) + '"');
    }
    return {};
}

} // namespace

automation::Ptr<trelmo::IBOResponse> TfrFXCConfig::GetFXCMethodResponse(const QString& FileFormat) {
    try {
        const automation::Ptr<trelmo::IBOResponse> response =
            automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
        // The objects and the FORMAT attribute must be there before the first addPartMethod, which
        // looks up "Method" and "AssyPartsMethods" by class id and reads the format from the
        // response.
        const auto method = response->addObject(QStringLiteral("Method"), QString(), QString());
        response->addObject(QStringLiteral("AssyPartsMethods"), QString(), QString());
        const auto roles = response->addObject(QStringLiteral("BaseRoles"), QString(), QString());
        const auto params = response->addObject(QStringLiteral("MethodParameters"), QString(), QString());
        response->attributes()->add(QStringLiteral("FORMAT"), FileFormat);
        params->attributes()->add(QStringLiteral("PackLength"),
                                  FloatToText('.', fFXCManager->FXCPackWidth()));
        params->attributes()->add(QStringLiteral("CutFlags"), QString::number(fCutFlags));
        const TAbstractNode* typeNode = TContent::GetNodeByOID(fFXCManager->FXCOID());
        roles->attributes()->add(QStringLiteral("Designation"),
                                 typeNode ? TranslateDataText(typeNode->InternalName())
                                          : fFXCManager->FXCDesignation());
        method->attributes()->add(QStringLiteral("NV_IID"), fFXCManager->GetFXCLocation(false, false));
        // The view is sent for drawings alone, as a number found from the translated name in the
        // list.
        if (pn2DViews->isVisibleTo(this)) {
            const auto extra =
                response->addObject(QStringLiteral("AdditionalMethodParameters"), QString(), QString());
            extra->attributes()->add(
                QStringLiteral("BASE_DF140A40AB3446B8"),
                QString::number(TFXCManager::GetViewIndexFromName(cbFXCView2D->currentText(), true)));
        }
        // Elements pass their place in the manager's order and hole number 0. The holes pass -1,
        // as they have no place in that order, and their number 1 or 2. An exception for one part
        // ends the whole response, and the caller gets null.
        for (int i = 0; i < fFXCManager->ElementCount(); ++i)
            if (TElement* e = fFXCManager->GetElement(i); e && e->InstanceHolder())
                addPartMethod(response, e, i, 0);
        if (TExternalElement* h = fFXCManager->FirstAperture(); h && h->InstanceHolder())
            addPartMethod(response, h, -1, 1);
        if (TExternalElement* h = fFXCManager->SecondAperture(); h && h->InstanceHolder())
            addPartMethod(response, h, -1, 2);
        return response;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Can't generate FXC MethodResponse: ") + ExceptionMessage(e));
    }
    return {};
}

// Adds one part to the response in two places: a copy of its own method under "AssyPartsMethods"
// and its placement as a "PartAttrs" object under "Method". A part without a method throws and
// ends the whole response; one whose method has no body is skipped with a warning.
void TfrFXCConfig::addPartMethod(const automation::Ptr<trelmo::IBOResponse>& response, TElement* element,
                                 int index, int holeIndex) {
    const double base = 0;
    TInstanceHolder* IH = element->InstanceHolder();
    // The holder takes over the values of the selected size first, as the method is fetched for
    // the holder.
    IH->SetAttrValuesFromPT();
    QString error;
    const automation::Dispatch own = TContent::GetMethod(
        IH, *fVXSystemState, response->attributes()->find(QStringLiteral("FORMAT"))->value(), error);
    if (own.isNull())
        throw std::runtime_error(error.toStdString());
    const automation::Ptr<trelmo::IBOResponse> copy =
        automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
    CopyResponseThroughXML(own, automation::Dispatch(copy));
    const automation::Ptr<trelmo::IBOObject> ownMethod = GetObjectByClassID(copy, QStringLiteral("Method"));
    const automation::Ptr<trelmo::IBOAttribute> body =
        ownMethod ? ownMethod->attributes()->find(QStringLiteral("MethodBody"))
                  : automation::Ptr<trelmo::IBOAttribute>();
    // Tested before anything is added to the response, so a skipped part leaves no half entry
    // behind.
    if (!body || body->value().isEmpty()) {
        LogWarningTo(QStringLiteral("Can't find MethodBody for part ") + IH->Designation());
        return;
    }
    // PartAttrs and PartMethod are added as a pair, so the two lists keep the same order and
    // length.
    const auto partAttrs = GetObjectByClassID(response, QStringLiteral("Method"))
                               ->objects()
                               ->add(QStringLiteral("PartAttrs"), QString(), QString());
    const auto partMethod = GetObjectByClassID(response, QStringLiteral("AssyPartsMethods"))
                                ->objects()
                                ->add(QStringLiteral("PartMethod"), IH->NodeOID(), QString());
    // Takes over the top-level objects of the part's response and their attributes; objects nested
    // below them are not copied.
    for (int i = 0; i < copy->count(); ++i) {
        const automation::Ptr<trelmo::IBOObject> o = copy->object(i);
        const auto child = partMethod->objects()->add(o->classId(), o->objectId(), o->displayName());
        const automation::Ptr<trelmo::IBOAttributeCollection> attrs = o->attributes();
        for (int a = 0; a < attrs->count(); ++a)
            child->attributes()->add(attrs->item(a)->name(), attrs->item(a)->value());
    }
    const auto attrs = partAttrs->attributes();
    TPacket* packet = fFXCManager->Packet();
    const double packetStart = packet ? packet->DistanceToOrigin() : 0;
    // Holes sit at the two faces of the packet: with the packet starting at 12 and a pack width of
    // 50, the first lies at 12 and the second at 62. Other elements give their own distance.
    if (holeIndex == 1) {
        attrs->add(QStringLiteral("Index"), QStringLiteral("1"));
        attrs->add(QStringLiteral("Distance"), FloatToText('.', packetStart - base));
    } else if (holeIndex == 2) {
        attrs->add(QStringLiteral("Index"), QStringLiteral("2"));
        attrs->add(QStringLiteral("Distance"),
                   FloatToText('.', fFXCManager->FXCPackWidth() + packetStart - base));
    } else {
        attrs->add(QStringLiteral("Index"), QString::number(index));
        attrs->add(QStringLiteral("Distance"), FloatToText('.', element->DistanceToOrigin() - base));
    }
    const auto boolText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    attrs->add(QStringLiteral("Orientation"), boolText(element->Orientation()));
    attrs->add(QStringLiteral("Hole"), boolText(holeIndex != 0));
    // True for elements before the packet, following the rule FillFXCContentAccordingFXCMgr uses
    // for the top group: not for holes and not in stud sets.
    attrs->add(QStringLiteral("OnPacket"),
               boolText(holeIndex == 0 && index < fFXCManager->PacketIndex() && !isStudSet()));
    attrs->add(QStringLiteral("PartType"), QString::number(element->PartType()));
    const int type = element->ElementType();
    // Element types 1 to 3 and 14 send no width. For the others it is read from TExternalElement;
    // an element of another class loses this attribute with a warning, and the part itself stays
    // in the response.
    if (!((type >= 1 && type <= 3) || type == 14)) {
        try {
            auto* external = dynamic_cast<TExternalElement*>(element);
            if (!external)
                throw std::runtime_error("no width");
            attrs->add(QStringLiteral("Width"), FloatToText('.', external->Width()));
        } catch (const std::exception&) {
            LogWarningTo(QStringLiteral("Can't obtain part width"));
        }
    }
}

// Makes the viewer on first use and does nothing while there is one, so repeated previews share
// it. The start angle is a quarter turn about the first axis.
void TfrFXCConfig::InitViewer() {
    if (fViewer)
        return;
    fViewer = std::make_unique<TOGLViewer>();
    fViewer->Init(pnPreviewImage, pnPreviewImage->width(), pnPreviewImage->height());
    fViewer->SetAngles(float(-M_PI / 2), 0, 0);
}

void TfrFXCConfig::DoneViewer() {
    fViewer.reset();
}

void TfrFXCConfig::btnRepaintPreviewClick() {
    TWaitCursor wait;
    RepaintPreview();
    // Stays off until something makes the picture outdated: UpdateCutMask, RiseFXCWarning and
    // tbRotateClick switch it on again.
    btnRepaintPreview->setEnabled(false);
    btnRepaintPreview->setText(FDocType == QLatin1String("3DSolid") ? tr_("Перерисовать модель")
                                                                    : tr_("Перерисовать чертеж"));
}

// Sends the set as a method response to the server and shows the reply: a PNG drawn into
// FPreviewBMP for drawings, or a VRML model loaded into the viewer for 3D. Failures are logged as
// warnings and leave the plain background.
void TfrFXCConfig::RepaintPreview() {
    const QColor background = pnPreviewImage->palette().color(QPalette::Window);
    // A size of at least one pixel keeps the image valid for filling and painting even when the
    // widget has no area yet.
    FPreviewBMP = QImage(pbPreview->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    FPreviewBMP.fill(background);
    const bool solid = FDocType == QLatin1String("3DSolid");
    // Without a viewer previewMouse and the resize handling do nothing, which is what a flat
    // picture needs.
    if (!solid)
        DoneViewer();
    try {
        TServerConnect* server = fVXSystemState ? fVXSystemState->ServerConnect : nullptr;
        if (!server || !server->ServerIsAssigned())
            return;
        const automation::Ptr<trelmo::IBOResponse> response =
            GetFXCMethodResponse(solid ? QStringLiteral("WRL") : QStringLiteral("PREVPNG"));
        if (!response)
            return;
        const QVariant reply = server->GetFXCPrew2(response->xml());
        const QByteArray bytes = reply.toByteArray();
        // The size of the reply is checked before it is decoded, and the sides of the picture are
        // checked after.
        if (bytes.size() > MaxPreviewBytes) {
            LogWarningTo(QStringLiteral("FXC preview refused: ") + QString::number(bytes.size()) +
                         QStringLiteral(" bytes"));
            return;
        }
        if (!solid) {
            QImage picture;
            if (!picture.loadFromData(bytes, "PNG") || picture.width() > MaxPreviewSide ||
                picture.height() > MaxPreviewSide) {
                LogWarningTo(QStringLiteral("FXC preview is no picture: ") + QString::number(bytes.size()) +
                             QStringLiteral(" bytes"));
                return;
            }
            // The smaller ratio lets the whole picture fit with its proportions kept. A picture of
            // 800 x 200 in a field of 320 x 160 has the ratios 0.4 and 0.8, becomes 320 x 80 and
            // is drawn 40 pixels from the top. The lower limit of 1 keeps a very flat picture from
            // shrinking to nothing.
            const double ratio = std::min(double(FPreviewBMP.width()) / picture.width(),
                                          double(FPreviewBMP.height()) / picture.height());
            const QImage scaled = picture.scaled(std::max(1, int(std::lround(picture.width() * ratio))),
                                                 std::max(1, int(std::lround(picture.height() * ratio))),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPainter painter(&FPreviewBMP);
            painter.drawImage((FPreviewBMP.width() - scaled.width()) / 2,
                              (FPreviewBMP.height() - scaled.height()) / 2, scaled);
        } else {
            InitViewer();
            // A model that cannot be read is cleared, so no partly loaded scene remains. The empty
            // scene is then drawn in place of the former model.
            try {
                fViewer->Clear();
                fViewer->LoadVRMLFromVariant(bytes);
            } catch (const std::exception& e) {
                fViewer->Clear();
                LogWarningTo(QStringLiteral("FXC preview is no model: ") + ExceptionMessage(e));
            }
            fViewer->ZoomToFit();
            fViewer->DrawScene();
        }
    } catch (const std::exception& e) {
        LogWarningTo(QStringLiteral("FXC preview failed: ") + ExceptionMessage(e));
    }
    pbPreview->update();
}

void TfrFXCConfig::paintPreview(QPainter& painter) {
    // The image has the size the widget had at the last preview, so after a resize it is centred
    // and not scaled. A widget 300 wide and an image of 200 give an offset of 50; the other way
    // round it is -50, which cuts both sides equally.
    painter.drawImage(int(std::lround((pbPreview->width() - FPreviewBMP.width()) / 2.0)),
                      int(std::lround((pbPreview->height() - FPreviewBMP.height()) / 2.0)), FPreviewBMP);
}

// Controls the 3D viewer: the left button rotates, the right one moves, the middle one zooms and a
// double click fits the model. Without a viewer, as with drawings, nothing happens.
void TfrFXCConfig::previewMouse(QEvent* event) {
    if (!fViewer)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // The scale follows from the panel's proportions; a height of 0 is counted as 1 to avoid
        // dividing by zero.
        fViewer->Zoom(TFXCManager::GetOptimalScale(float(pnPreviewImage->width()) /
                                                   float(std::max(1, pnPreviewImage->height()))));
        fViewer->Centralize();
        fViewer->DrawScene();
        return;
    case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(event);
        FMouseDowned = true;
        FMouseButton = m->button();
        FMouseDownX = int(m->position().x());
        FMouseDownY = int(m->position().y());
        if (FMouseButton == Qt::LeftButton)
            fViewer->BeginRotate(FMouseDownX, FMouseDownY);
        return;
    }
    case QEvent::MouseMove: {
        const auto* m = static_cast<QMouseEvent*>(event);
        // Mouse tracking also delivers moves without a pressed button, and these are ignored.
        if (!FMouseDowned || FDocType == QLatin1String("2D"))
            return;
        const int x = int(m->position().x()), y = int(m->position().y());
        if (FMouseButton == Qt::LeftButton) {
            fViewer->Rotate(x, y);
        } else if (FMouseButton == Qt::RightButton) {
            // The start point is moved along after each step, so the next event hands over just
            // the way since the last one. Rotating keeps the start given to BeginRotate instead.
            fViewer->Move(FMouseDownX, FMouseDownY, x, y);
            FMouseDownX = x;
            FMouseDownY = y;
        } else if (FMouseButton == Qt::MiddleButton) {
            // 100 pixels upwards add 1 to the scale: from 1.0, a drag of 50 pixels up gives 1.5.
            // The scale is kept between 0.5 and 4.
            fViewer->Zoom(std::clamp(fViewer->GetScale() + float(FMouseDownY - y) / 100.0f, 0.5f, 4.0f));
            FMouseDownY = y;
        }
        fViewer->DrawScene();
        return;
    }
    // Leaving the preview ends the drag as a release does, so no button is taken for held when the
    // pointer comes back.
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        FMouseDowned = false;
        FMouseButton = Qt::NoButton;
        return;
    default:
        return;
    }
}
